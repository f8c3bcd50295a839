#include "controls/ControlsUnits.h"

#include "controls/ExtPrint.h"

// Each unit of the layer adds its row (name, init, done) here.
namespace {
const TUnitInfo kUnits[] = {
    {"ExtPrint", &ExtPrint_Init, &ExtPrint_Done},
};
}  // namespace

TUnitTable ControlsUnits() {
    return {kUnits, sizeof kUnits / sizeof kUnits[0]};
}
