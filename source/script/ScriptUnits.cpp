#include "script/ScriptUnits.h"

#include "script/ZARProcs.h"
#include "script/ZarProf.h"

namespace {
const TUnitInfo kUnits[] = {
    {"ZARProcs", &ZARProcs_Init, &ZARProcs_Done},
    {"ZarProf", &ZarProf_Init, &ZarProf_Done},
};
}  // namespace

TUnitTable ScriptUnits() { return {kUnits, sizeof kUnits / sizeof kUnits[0]}; }
