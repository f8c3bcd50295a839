// The library's glyph resources: the pixel tables that the build draws from
// resources/glyphs (GlyphData.h), served by name.
#include "platform/gui/Glyphs.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/gui/GlyphData.h"

// Turns the built-in pixel tables into a list of descriptions searched by name, and into bitmaps
// on request. The list is built once, on the first call, and is not altered afterwards, so the
// pointers FindGlyphResource returns stay valid. MakeGlyphBitmap goes back to the tables for the
// pixels.
const std::vector<TGlyphResource>& GlyphResources() {
    static const std::vector<TGlyphResource> list = [] {
        std::vector<TGlyphResource> v;
        for (size_t i = 0; i < kGlyphDataCount; ++i) {
            const TGlyphData& d = kGlyphData[i];
            v.push_back(TGlyphResource{d.Name, d.CellWidth, d.CellHeight, d.Count, d.MaskColor});
        }
        return v;
    }();
    return list;
}

const TGlyphResource* FindGlyphResource(const char* name) {
    if (!name) return nullptr;
    for (const TGlyphResource& r : GlyphResources())
        if (!strcasecmp(r.Name, name)) return &r;
    return nullptr;
}

HBITMAP MakeGlyphBitmap(const TGlyphResource& resource) {
    for (size_t i = 0; i < kGlyphDataCount; ++i) {
        const TGlyphData& d = kGlyphData[i];
        if (std::strcmp(d.Name, resource.Name) != 0) continue;
        // Four cells of 16 x 16 make a 64 x 16 bitmap, 1024 pixels to copy.
        int w = d.CellWidth * d.Count, h = d.CellHeight;
        HBITMAP bmp = CreateBitmap(w, h, 1, 32, nullptr);
        std::copy(d.Pixels, d.Pixels + static_cast<size_t>(w) * h, BitmapPixels(bmp));
        return bmp;
    }
    return nullptr;
}
