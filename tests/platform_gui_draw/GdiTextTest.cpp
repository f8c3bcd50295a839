// Text metrics and layouts against the DejaVu faces.
#include "platform/gui/Gdi.h"
#include "platform/gui/GdiLog.h"

namespace {

struct TDcFixture : testing::Test {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(200, 100, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    HFONT font = nullptr;
    void Font(int height, const char* face = "MS Sans Serif", int weight = FW_NORMAL) {
        HFONT f = CreateFont(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
        HGDIOBJ prev = SelectObject(dc, f);
        if (font) DeleteObject(font);
        else if (prev) {}
        font = f;
    }
    ~TDcFixture() override {
        SelectObject(dc, old);
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        if (font) DeleteObject(font);
        DeleteDC(dc);
        DeleteObject(bmp);
    }
};

TEST_F(TDcFixture, Probe) {
    Font(-11);
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    SIZE s{};
    GetTextExtentPoint32(dc, "Hello", 5, &s);
    printf("tm %d %d %d ave %d max %d; Hello %d x %d\n", tm.tmHeight, tm.tmAscent, tm.tmDescent, tm.tmAveCharWidth, tm.tmMaxCharWidth, s.cx, s.cy);
    TextOut(dc, 5, 5, "Hello", 5);
    EXPECT_EQ(DrawLogOf(TDrawKind::Text).size(), 1u);
}

}  // namespace
