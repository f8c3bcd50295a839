// zvSys: the core service routines every unit uses (conversions, dates, strings, text
// forms, files). This header gathers the unit's parts.
#pragma once

#include "core/zvSysConv.h"
#include "core/zvSysDate.h"
#include "core/zvSysFile.h"
#include "core/zvSysStr.h"
#include "core/zvSysText.h"
