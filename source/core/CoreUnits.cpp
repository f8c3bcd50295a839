#include "core/CoreUnits.h"

#include "core/zvErr.h"
#include "core/zvName.h"

namespace {
const TUnitInfo kUnits[] = {
    {"zvName", nullptr, &zvName_Done},
    {"zvErr", &zvErr_Init, nullptr},
};
}  // namespace

TUnitTable CoreUnits() { return {kUnits, sizeof kUnits / sizeof kUnits[0]}; }
