// The units of the core services, for the package's unit order.
#pragma once

#include "platform/rtl/Units.h"

TUnitTable CoreUnits();
