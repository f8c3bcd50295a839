#include "script/ScriptUnits.h"

#include "script/ZARProcs.h"

namespace {
const TUnitInfo kUnits[] = {
    {"ZARProcs", &ZARProcs_Init, &ZARProcs_Done},
};
}  // namespace

TUnitTable ScriptUnits() { return {kUnits, sizeof kUnits / sizeof kUnits[0]}; }
