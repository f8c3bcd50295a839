/*
 * Lists the core units in the package's unit order with their start and stop routines, nullptr
 * where a unit has none.
 */
#include "core/CoreUnits.h"

#include "core/WinUtils.h"
#include "core/zvCom.h"
#include "core/zvErr.h"
#include "core/zvGlobal.h"
#include "core/zvLog.h"
#include "core/zvName.h"
#include "core/zvSysFile.h"
#include "core/zvUtils.h"
#include "core/zvVar.h"

namespace {
const TUnitInfo kUnits[] = {
    {"zvName", nullptr, &zvName_Done},
    {"zvSys", &zvSys_Init, &zvSys_Done},
    {"zvUtils", nullptr, &zvUtils_Done},
    {"WinUtils", nullptr, &WinUtils_Done},
    {"zvErr", &zvErr_Init, nullptr},
    {"zvCom", &zvCom_Init, &zvCom_Done},
    {"zvGlobal", &zvGlobal_Init, &zvGlobal_Done},
    {"zvLog", &zvLog_Init, &zvLog_Done},
    {"zvVar", &zvVar_Init, &zvVar_Done},
};
}  // namespace

TUnitTable CoreUnits() {
    // The count is taken from the array, so a new row needs no change here.
    return {kUnits, sizeof kUnits / sizeof kUnits[0]};
}
