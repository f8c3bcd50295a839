#include "controls/ControlsUnits.h"

namespace {
const TUnitInfo kUnits[] = {
    {"Elements", nullptr, nullptr},
};
}  // namespace

// Each unit of the layer adds its row (name, init, done) here.
TUnitTable ControlsUnits() {
    return {kUnits, sizeof kUnits / sizeof kUnits[0]};
}
