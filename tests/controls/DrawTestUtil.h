// Helpers of the drawing tests: a bitmap to paint into, its pixels as COLORREFs, and golden
// PNG comparisons.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/UiFixture.h"
#include "platform/gui/GdiLog.h"
#include "platform/gui/Graphics.h"
#include "platform_gui/GuiTestUtil.h"

// A 32-bit bitmap of w x h filled with a colour no drawing routine uses.
constexpr COLORREF kBackdrop = RGB(255, 0, 255);

struct TPaintBox {
    TBitmap bmp;
    HDC dc = nullptr;
    TPaintBox(int w, int h, COLORREF fill = kBackdrop) {
        bmp.SetSize(w, h);
        dc = bmp.Canvas()->Handle();
        uint32_t* px = BitmapPixels(bmp.Handle());
        const uint32_t v = (GetRValue(fill) << 16) | (GetGValue(fill) << 8) | GetBValue(fill);
        for (int i = 0; i < w * h; ++i) px[i] = v;
        ClearDrawLog();
    }
    COLORREF Px(int x, int y) const {
        const uint32_t p = BitmapPixels(bmp.Handle())[y * bmp.Width() + x];
        return RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p));
    }
    // Every pixel of the rectangle is the colour.
    bool All(const RECT& r, COLORREF c) const {
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                if (Px(x, y) != c) return false;
        return true;
    }
};

// Compares the bitmap with tests/data_files/golden/controls/<name>.png (the common
// comparison: pixel-exact, the actual picture and a diff written beside it on failure).
inline void ExpectGolden(HBITMAP bitmap, const std::string& name) {
    EXPECT_TRUE(BitmapMatchesGolden(bitmap, "controls/" + name + ".png"));
}
