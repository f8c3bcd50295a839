#include "grid/GridUnits.h"

// Each unit of the layer adds its row (name, init, done) here.
TUnitTable GridUnits() { return {nullptr, 0}; }
