// The units of the relation engine and static datasets, for the package's unit order.
#pragma once

#include "platform/rtl/Units.h"

TUnitTable RelationUnits();
