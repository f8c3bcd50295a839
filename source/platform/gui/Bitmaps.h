// BMP bytes to and from bitmap handles (the layout is written out in Bitmaps.cpp).
#pragma once

#include <cstddef>
#include <vector>

#include "platform/gui/Gdi.h"

// A new bitmap of the BMP file in data (the caller's to delete); raises EInvalidGraphic
// for data that is not a BMP this reader knows, or is cut short. Sizes and counts are
// checked before anything is allocated.
HBITMAP BitmapFromBmp(const void* data, size_t size);
// The bytes of a BMP file of the bitmap: 24 bits per pixel, or 1 for a monochrome one;
// empty for an unknown handle.
std::vector<uint8_t> BmpOfBitmap(HBITMAP bitmap);
