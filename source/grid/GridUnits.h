// The units of the data grid layer, for the package's unit order.
#pragma once

#include "platform/rtl/Units.h"

TUnitTable GridUnits();
