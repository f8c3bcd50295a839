// A grid of 40 x 20 text cells painted through the drawing layer (FillRect and DrawText on a
// memory DC) beside plain cairo doing the same fills and texts on an image surface.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>

#include "platform/gui/Gdi.h"

namespace {

// Paints the same checkerboard of labelled cells with the drawing layer and with cairo, each onto
// a 32-bit memory image of 2560 x 360 pixels. For each cell both sides format the text
// "row,column", fill the background and draw the text over it. Images are created before the timed
// loop and freed after it, so an iteration repaints the same surface.
constexpr int kCols = 40, kRows = 20, kCellW = 64, kCellH = 18;

void Grid_zv(benchmark::State& state) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(kCols * kCellW, kRows * kCellH, 1, 32, nullptr);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    // The negative height asks for a character height of 11 pixels, not a cell height; the cairo
    // side sets its font size to 11 too.
    HFONT font =
        CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    HGDIOBJ oldFont = SelectObject(dc, font);
    HBRUSH light = CreateSolidBrush(RGB(255, 255, 255)),
           dark = CreateSolidBrush(RGB(192, 192, 192));
    // Without this DrawText would paint a background box behind each text, work that cairo's text
    // call does not do.
    SetBkMode(dc, TRANSPARENT);
    for (auto _ : state) {
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) {
                // FillRect leaves out the right and bottom edges, so each fill is 63 x 17 and a
                // one-pixel line stays between cells. Row 1, column 2 gives 128, 18, 191, 35.
                RECT cell{c * kCellW, r * kCellH, c * kCellW + kCellW - 1, r * kCellH + kCellH - 1};
                FillRect(dc, &cell, (r + c) % 2 ? light : dark);
                char text[16];
                // The longest text, "19,39", is 5 characters, so n is always the full length and
                // the buffer is never cut.
                int n = std::snprintf(text, sizeof text, "%d,%d", r, c);
                DrawText(dc, text, n, &cell, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
            }
    }
    // The old objects go back first, because a font or bitmap must not be deleted while it is
    // selected into a DC.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBmp);
    DeleteObject(font);
    DeleteObject(light);
    DeleteObject(dark);
    DeleteObject(bmp);
    DeleteDC(dc);
}

void Grid_cairo(benchmark::State& state) {
    state.SetLabel(
        "plain cairo: the same fills and texts on an image surface; ours: FillRect and DrawText "
        "through the drawing layer on a memory DC");
    cairo_surface_t* s =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kCols * kCellW, kRows * kCellH);
    for (auto _ : state) {
        // The context is made and destroyed inside the timed loop, while the DC on the other side
        // lives across iterations.
        cairo_t* cr = cairo_create(s);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                               CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 11);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) {
                // Same pattern as the brushes: white where row plus column is odd, grey where it
                // is even, 0.75 being close to 192 of 255.
                double v = (r + c) % 2 ? 1.0 : 0.75;
                cairo_set_source_rgb(cr, v, v, v);
                // One pixel less than the cell each way, the same 63 x 17 area that FillRect
                // covers.
                cairo_rectangle(cr, c * kCellW, r * kCellH, kCellW - 1, kCellH - 1);
                cairo_fill(cr);
                char text[16];
                std::snprintf(text, sizeof text, "%d,%d", r, c);
                // Cairo uses one source colour for fills and text, so it must be set back to black
                // after every cell's fill.
                cairo_set_source_rgb(cr, 0, 0, 0);
                // cairo_move_to sets the baseline, not the top of the text: 13 pixels down in a
                // cell of 18.
                cairo_move_to(cr, c * kCellW, r * kCellH + 13);
                cairo_show_text(cr, text);
            }
        cairo_destroy(cr);
    }
    cairo_surface_destroy(s);
}

}  // namespace

BENCHMARK(Grid_zv)->Name("GridCells_40x20/zv")->Unit(benchmark::kMillisecond);
BENCHMARK(Grid_cairo)->Name("GridCells_40x20/cairo")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
