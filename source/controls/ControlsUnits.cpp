#include "controls/ControlsUnits.h"

#include "controls/BtnEdit.h"
#include "controls/zvGraph.h"

namespace {
const TUnitInfo kUnits[] = {
    {"zvGraph", zvGraph_Init, zvGraph_Done},
    {"BtnEdit", BtnEdit_Init, BtnEdit_Done},
    {"Elements", nullptr, nullptr},
    {"Maps", nullptr, nullptr},
};
}  // namespace

// Each unit of the layer adds its row (name, init, done) here.
TUnitTable ControlsUnits() {
    return {kUnits, sizeof kUnits / sizeof kUnits[0]};
}
