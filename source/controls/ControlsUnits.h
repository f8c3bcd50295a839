// The units of the controls and dialogs layer, for the package's unit order.
#pragma once

#include "platform/rtl/Units.h"

TUnitTable ControlsUnits();
