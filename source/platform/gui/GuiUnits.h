// The graphic platform's units: they run with the platform's own units, before every unit of
// the library (the control classes paint through the canvas hooks from the start).
#pragma once

#include "platform/rtl/Units.h"

TUnitTable GuiPlatformUnits();
