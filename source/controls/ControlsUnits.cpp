#include "controls/ControlsUnits.h"

#include "controls/BrxCtrls.h"

namespace {
const TUnitInfo kUnits[] = {
    {"BrxCtrls", BrxCtrls_Init, BrxCtrls_Done},
};
}  // namespace

// Each unit of the layer adds its row (name, init, done) here.
TUnitTable ControlsUnits() {
    return {kUnits, sizeof kUnits / sizeof kUnits[0]};
}
