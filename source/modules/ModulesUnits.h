// The units of the module framework layer, for the package's unit order.
#pragma once

#include "platform/rtl/Units.h"

TUnitTable ModulesUnits();
