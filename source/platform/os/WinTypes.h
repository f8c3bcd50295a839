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

// Points, rectangles and sizes as the platform lays them out (four or two 32-bit integers;
// a rectangle's right and bottom edges are outside it). Win32 calls take the same records.
struct TPoint {
    LONG X = 0, Y = 0;
    bool operator==(const TPoint&) const = default;
};
struct TRect {
    LONG Left = 0, Top = 0, Right = 0, Bottom = 0;
    LONG Width() const { return Right - Left; }
    LONG Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};
struct TSize {
    LONG cx = 0, cy = 0;
    bool operator==(const TSize&) const = default;
};
using POINT = TPoint;
using RECT = TRect;
using SIZE = TSize;
