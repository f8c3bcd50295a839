// Win32 scalar types as this layer's Win32-style routines use them; the error codes
// are in Win32Error.h.
//
// Widths are the platform's: DWORD and LONG are 32 bits on every build; the message
// parameters and results (WPARAM, LPARAM, LRESULT) are pointer-sized, so an address fits.
#pragma once

#include <cstdint>

#include "platform/os/Win32Error.h"
#include "platform/rtl/Types.h"

using DWORD = uint32_t;
using LONG = int32_t;
using UINT = uint32_t;
using BOOL = int32_t;
using BYTE = uint8_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
