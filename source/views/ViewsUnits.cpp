#include "views/ViewsUnits.h"

// Each unit of the layer adds its row (name, init, done) here.
TUnitTable ViewsUnits() { return {nullptr, 0}; }
