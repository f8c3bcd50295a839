#include "core/CoreUnits.h"

TUnitTable CoreUnits() { return {nullptr, 0}; }
