// The units of the data-aware views, inspectors and accounting fields layer, for the package's unit
// order.
#pragma once

#include "platform/rtl/Units.h"

TUnitTable ViewsUnits();
