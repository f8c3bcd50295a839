/*
 * Paints two small glyphs from tables of pixels, one SetPixel call per entry, so a position
 * missing from a table keeps what the device context already shows there. DrawMark and
 * DrawCollapsed only choose the table and the colour mode; Put does the colour substitution and
 * the drawing.
 */
#include "controls/Maps.h"

#include "controls/zvGraph.h"

// The four corners, such as (0, 0) and (3, 3), have no entry, which is what rounds the 4 x 4
// square.
const TMapPixel MarkMap[12] = {
    {1, 0, clAqua, clGray},   {2, 0, clNavy, clGray},   {0, 1, clAqua, clGray},
    {1, 1, clBlue, clSilver}, {2, 1, clBlue, clSilver}, {3, 1, clNavy, clGray},
    {0, 2, clNavy, clGray},   {1, 2, clBlue, clSilver}, {2, 2, clBlue, clSilver},
    {3, 2, clNavy, clWhite},  {1, 3, clNavy, clGray},   {2, 3, clNavy, clWhite},
};

const TMapPixel PlusMap[20] = {
    {2, 0, clWhite, clWhite}, {3, 0, clBlack, clBlack}, {2, 1, clWhite, clWhite},
    {3, 1, clBlack, clBlack}, {0, 2, clWhite, clWhite}, {1, 2, clWhite, clWhite},
    {2, 2, clWhite, clWhite}, {3, 2, clWhite, clWhite}, {4, 2, clWhite, clWhite},
    {5, 2, clBlack, clBlack}, {0, 3, clBlack, clBlack}, {1, 3, clBlack, clBlack},
    {2, 3, clWhite, clWhite}, {3, 3, clBlack, clBlack}, {4, 3, clBlack, clBlack},
    {5, 3, clBlack, clBlack}, {2, 4, clWhite, clWhite}, {3, 4, clBlack, clBlack},
    {2, 5, clBlack, clBlack}, {3, 5, clBlack, clBlack},
};

const TMapPixel MinusMap[12] = {
    {0, 2, clWhite, clWhite}, {1, 2, clWhite, clWhite}, {2, 2, clWhite, clWhite},
    {3, 2, clWhite, clWhite}, {4, 2, clWhite, clWhite}, {5, 2, clBlack, clBlack},
    {0, 3, clBlack, clBlack}, {1, 3, clBlack, clBlack}, {2, 3, clBlack, clBlack},
    {3, 3, clBlack, clBlack}, {4, 3, clBlack, clBlack}, {5, 3, clBlack, clBlack},
};

namespace {

template <size_t N>
void Put(HDC dc, Integer x, Integer y, const TMapPixel (&map)[N], bool active, TColor color) {
    // clNone and clBlue keep the table's own three blues, so ChangeBrightness runs only for a real
    // recolouring.
    const bool recolour = color != clNone && color != clBlue;
    const TColor navy = recolour ? ChangeBrightness(color, -50) : clNavy;
    const TColor aqua = recolour ? ChangeBrightness(color, 75) : clAqua;
    const TColor blue = recolour ? TColor(ColorToRGB(color)) : clBlue;
    for (const TMapPixel& p : map) {
        TColor c = active ? p.Active : p.Inactive;
        // The tests use the table's colour constants, before ColorToRGB. Grey, silver, white and
        // black pass through, so an inactive mark looks the same whatever colour is asked for.
        if (c == clNavy)
            c = navy;
        else if (c == clBlue)
            c = blue;
        else if (c == clAqua)
            c = aqua;
        SetPixel(dc, x + p.X, y + p.Y, ColorToRGB(c));
    }
}

}  // namespace

void DrawMark(HDC DC, Integer X, Integer Y, bool Active, TColor Color) {
    Put(DC, X, Y, MarkMap, Active, Color);
}

void DrawCollapsed(HDC DC, Integer X, Integer Y, bool Collapsed) {
    if (Collapsed)
        Put(DC, X, Y, PlusMap, true, clNone);
    else
        Put(DC, X, Y, MinusMap, true, clNone);
}
