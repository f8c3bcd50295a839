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
using WORD = uint16_t;
using SHORT = int16_t;
using UINT_PTR = uintptr_t;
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
    // In the platform's 32-bit arithmetic: an extent past the range wraps.
    LONG Width() const { return static_cast<LONG>(uint32_t(Right) - uint32_t(Left)); }
    LONG Height() const { return static_cast<LONG>(uint32_t(Bottom) - uint32_t(Top)); }
    bool operator==(const TRect&) const = default;
};
struct TSize {
    LONG cx = 0, cy = 0;
    bool operator==(const TSize&) const = default;
};
using POINT = TPoint;
using RECT = TRect;
using SIZE = TSize;

// Handles of windows (Window.h), menus, cursors and the drawing objects; nil is none. Each is
// a distinct opaque type, so a handle of one kind cannot be passed for another.
struct HWND__;
using HWND = HWND__*;
struct HMENU__;
using HMENU = HMENU__*;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
struct HICON__;
using HICON = HICON__*;
struct HDC__;
using HDC = HDC__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HFONT__;
using HFONT = HFONT__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HMONITOR__;
using HMONITOR = HMONITOR__*;
using HGDIOBJ = void*;
using ATOM = uint16_t;
