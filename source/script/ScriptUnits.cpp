/*
 * Hands the package a static table of the script units in order, each with its Init and Done;
 * ZARRuss has no Done.
 */
#include "script/ScriptUnits.h"

#include "script/ZARProcs.h"
#include "script/ZARTools.h"
#include "script/ZarProf.h"

namespace {
const TUnitInfo kUnits[] = {
    {"ZARProcs", &ZARProcs_Init, &ZARProcs_Done},
    {"ZARTools", &ZARTools_Init, &ZARTools_Done},
    {"ZARRuss", &ZARRuss_Init, nullptr},
    {"ZarProf", &ZarProf_Init, &ZarProf_Done},
};
}  // namespace

TUnitTable ScriptUnits() {
    return {kUnits, sizeof kUnits / sizeof kUnits[0]};
}
