// The fonts behind HFONT: a DejaVu face at one em size with its cell metrics and the
// advances of the 256 characters of code page 1251. Not for callers outside the gui folder.
#pragma once

#include <cairo.h>

#include "platform/gui/Gdi.h"

namespace gdi {

struct TFontFace {
    cairo_font_face_t* Face = nullptr;
    cairo_scaled_font_t* Scaled = nullptr;
    void* FtFace = nullptr;  // the FreeType face, kept for the life of the process
    AnsiString Family;       // "DejaVu Sans", "DejaVu Serif" or "DejaVu Sans Mono"
    int Em = 0;              // pixels
    int Ascent = 0, Descent = 0, AveWidth = 0, MaxWidth = 0, Underline = 1;
    double CellRatio = 1;  // (ascent + descent) / em of the face's design
    unsigned long Glyph[256] = {};
    int Advance[256] = {};
    TFontFace() = default;
    ~TFontFace();
    TFontFace(const TFontFace&) = delete;
    TFontFace& operator=(const TFontFace&) = delete;
};

// The DejaVu family that stands for a face name of the platform.
const char* DejaVuFamily(const char* face, BYTE pitchAndFamily);
// Cached for the process; raises EInvalidOperation when the DejaVu fonts are missing.
const TFontFace& ResolveFont(const LOGFONT& lf);
int TextWidthOf(const TFontFace& f, const char* text, int count);

}  // namespace gdi
