// The library's own bitmap resources: small glyphs drawn by code, each a strip of equal
// cells filled with its mask colour where the glyph is transparent. LoadBitmap and
// ImageList_LoadImage find them by name (without case).
#pragma once

#include <functional>
#include <vector>

#include "platform/gui/Gdi.h"

struct TGlyphResource {
    const char* Name;
    int CellWidth, CellHeight, Count;
    COLORREF MaskColor;
};

// Every resource, in a fixed order.
const std::vector<TGlyphResource>& GlyphResources();
const TGlyphResource* FindGlyphResource(const char* name);
// A new 32-bit bitmap of the whole strip (the caller's to delete).
HBITMAP MakeGlyphBitmap(const TGlyphResource& resource);
