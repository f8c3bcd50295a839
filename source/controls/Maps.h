// Maps: two glyphs drawn pixel by pixel: the round mark of grid and inspector rows and the
// plus/minus box of collapsible rows. No state.
#pragma once

#include "platform/gui/Gdi.h"
#include "platform/gui/Graphics.h"

// One pixel of a map: the offset from the glyph's origin and its colours when active and
// when not (the same for the plus/minus maps).
struct TMapPixel {
    Byte X, Y;
    TColor Active, Inactive;
};

extern const TMapPixel MarkMap[12];
extern const TMapPixel PlusMap[20];
extern const TMapPixel MinusMap[12];

// The 4 x 4 mark at (X, Y). A Color other than clNone and clBlue recolours it: clNavy
// becomes ChangeBrightness(Color, -50), clBlue Color and clAqua ChangeBrightness(Color, 75).
void DrawMark(HDC DC, Integer X, Integer Y, bool Active, TColor Color);
// The 6 x 6 plus (Collapsed) or minus at (X, Y).
void DrawCollapsed(HDC DC, Integer X, Integer Y, bool Collapsed);
