#include "controls/ControlsUnits.h"

// Each unit of the layer adds its row (name, init, done) here.
TUnitTable ControlsUnits() { return {nullptr, 0}; }
