// The units of database access and SQL text, for the package's unit order.
#pragma once

#include "platform/rtl/Units.h"

TUnitTable DataUnits();
