// The units of the script engine, for the package's unit order.
#pragma once

#include "platform/rtl/Units.h"

TUnitTable ScriptUnits();
