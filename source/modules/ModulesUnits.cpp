#include "modules/ModulesUnits.h"

// Each unit of the layer adds its row (name, init, done) here.
TUnitTable ModulesUnits() { return {nullptr, 0}; }
