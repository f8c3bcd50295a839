// The pixel tables of the glyph resources, written at build time by resources/glyphs
// (zv_glyphart): each a strip of Count cells, 0x00RRGGBB, rows top-down. Not for callers
// outside the gui folder.
#pragma once

#include <cstddef>
#include <cstdint>

struct TGlyphData {
    const char* Name;
    int CellWidth, CellHeight, Count;
    uint32_t MaskColor;  // COLORREF
    const uint32_t* Pixels;
};

extern const TGlyphData kGlyphData[];
extern const size_t kGlyphDataCount;
