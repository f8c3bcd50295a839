// Helpers of the drawing tests: a bitmap to paint into, its pixels as COLORREFs, and golden
// PNG comparisons (pixel-exact; a failing one writes the actual image and a diff into the
// artefacts folder for a person to look at).
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

inline std::filesystem::path GoldenDir() {
    const char* env = std::getenv("ZV_TEST_DATA");
    std::filesystem::path base =
        env && *env ? std::filesystem::path(env) : std::filesystem::path(ZV_CONTROLS_TEST_DATA);
    return base / "controls";
}

// Compares the bitmap with tests/data_files/controls/<name>.png. ZV_UPDATE_GOLDEN=1 writes
// the golden instead (to be looked at before it is kept).
inline void ExpectGolden(HBITMAP bitmap, const std::string& name) {
    const std::filesystem::path golden = GoldenDir() / (name + ".png");
    const std::filesystem::path actual = ArtefactDir() / (name + ".actual.png");
    if (const char* up = std::getenv("ZV_UPDATE_GOLDEN"); up && *up == '1') {
        std::filesystem::create_directories(golden.parent_path());
        ASSERT_TRUE(SaveBitmapToPng(bitmap, golden.string()));
        return;
    }
    SIZE s = GetBitmapSize(bitmap);
    const uint32_t* px = BitmapPixels(bitmap);
    ASSERT_NE(px, nullptr);
    cairo_surface_t* g = cairo_image_surface_create_from_png(golden.string().c_str());
    const bool loaded = cairo_surface_status(g) == CAIRO_STATUS_SUCCESS;
    int diffs = -1;
    if (loaded && cairo_image_surface_get_width(g) == s.cx &&
        cairo_image_surface_get_height(g) == s.cy) {
        cairo_surface_flush(g);
        const unsigned char* data = cairo_image_surface_get_data(g);
        const int stride = cairo_image_surface_get_stride(g);
        TBitmap diff;
        diff.SetSize(s.cx, s.cy);
        uint32_t* dp = BitmapPixels(diff.Handle());
        diffs = 0;
        for (int y = 0; y < s.cy; ++y)
            for (int x = 0; x < s.cx; ++x) {
                const uint32_t want =
                    reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
                const uint32_t got = px[y * s.cx + x] & 0xFFFFFF;
                dp[y * s.cx + x] = want == got ? 0xFFFFFF : 0xFF0000;
                if (want != got) ++diffs;
            }
        if (diffs) SaveBitmapToPng(diff.Handle(), (ArtefactDir() / (name + ".diff.png")).string());
    }
    cairo_surface_destroy(g);
    if (diffs != 0) SaveBitmapToPng(bitmap, actual.string());
    if (!loaded) {
        ADD_FAILURE() << "no golden image " << golden << "; actual in " << actual;
    } else if (diffs < 0) {
        ADD_FAILURE() << name << ": the size differs from " << golden << "; actual in " << actual;
    } else {
        EXPECT_EQ(diffs, 0) << name << ": pixels differ from " << golden << "; actual and diff in "
                            << ArtefactDir();
    }
}
