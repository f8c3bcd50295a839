#include "core/CoreUnits.h"

#include "core/zvErr.h"
#include "core/zvName.h"
#include "core/zvSysFile.h"
#include "core/zvUtils.h"
#include "core/zvVar.h"

namespace {
const TUnitInfo kUnits[] = {
    {"zvName", nullptr, &zvName_Done},
    {"zvSys", &zvSys_Init, &zvSys_Done},
    {"zvUtils", nullptr, &zvUtils_Done},
    {"zvErr", &zvErr_Init, nullptr},
    {"zvVar", &zvVar_Init, &zvVar_Done},
};
}  // namespace

TUnitTable CoreUnits() { return {kUnits, sizeof kUnits / sizeof kUnits[0]}; }
