// Text metrics and layouts against the DejaVu faces (package fonts-dejavu-core).
#include <cstring>

#include "platform/gui/Gdi.h"
#include "platform/gui/GdiLog.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255), kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);

// A 200 x 100 white bitmap with an 8-point sans font selected. Many expected numbers in the tests
// follow from that font: lines are 13 pixels high and "Hello" is 28 wide.
struct TTextSurface : testing::Test {
    TDrawLogSession drawLog;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(200, 100, 1, 32, nullptr);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    HGDIOBJ oldFont = nullptr;
    HFONT font = nullptr;
    // Use must run before the log is cleared and after the DC exists. Clearing comes last so that
    // the tests count only their own records.
    TTextSurface() {
        Clear();
        Use(-11, "MS Sans Serif");
        ClearDrawLog();
    }
    ~TTextSurface() override {
        // Bitmap and font are taken out of the DC first, since a selected object would not be
        // deleted.
        SelectObject(dc, oldBmp);
        if (oldFont) SelectObject(dc, oldFont);
        if (font) DeleteObject(font);
        DeleteDC(dc);
        DeleteObject(bmp);
    }
    void Clear() {
        RECT r{0, 0, 200, 100};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    // The escapement is in tenths of a degree, so 900 turns the text by 90. The new font is
    // selected before the previous one is deleted, which frees that one from the DC. A test may
    // call this as often as it likes.
    void Use(int height, const char* face, int weight = FW_NORMAL, int escapement = 0) {
        HFONT f = CreateFont(height, 0, escapement, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                             face);
        HGDIOBJ prev = SelectObject(dc, f);
        // Only the first call sees the DC's own font. Later calls get back a font made here, which
        // is deleted below and must not be remembered for the destructor.
        if (!oldFont) oldFont = prev;
        if (font) DeleteObject(font);
        font = f;
    }
    int Width(const AnsiString& s) {
        SIZE size{};
        GetTextExtentPoint32(dc, s.data(), static_cast<int>(s.size()), &size);
        return size.cx;
    }
    // The bounding box of the pixels that are not white.
    RECT Ink() {
        RECT box{1000, 1000, -1, -1};
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                if (GetPixel(dc, x, y) != kWhite) {
                    box.Left = std::min<LONG>(box.Left, x);
                    box.Top = std::min<LONG>(box.Top, y);
                    box.Right = std::max<LONG>(box.Right, x + 1);
                    box.Bottom = std::max<LONG>(box.Bottom, y + 1);
                }
        return box;
    }
};

// The cells follow the faces' Windows ascent and descent (DejaVu Sans 1901 and 483 of 2048
// units, Serif 1901 and 483, Sans Mono 1901 and 483), rounded at the em size; a positive
// height asks for the cell itself.
TEST_F(TTextSurface, MetricsOfTheMappedFaces) {
    // For -11 the ascent is 1901 * 11 / 2048 = 10.2, so 10, and the descent 483 * 11 / 2048 = 2.6,
    // so 3: a cell of 13. Asking for a cell of 16 gives 16 * 2048 / 2384 = 13.7, an em of 14,
    // which yields 13 + 3.
    struct {
        const char* name;
        int height;
        const char* face;
        int weight;
        int tmHeight, ascent, descent, hello, iiii, wwww;
    } cases[] = {
        {"sans 8 pt", -11, "MS Sans Serif", FW_NORMAL, 13, 10, 3, 28, 12, 44},
        {"sans 8 pt bold", -11, "MS Sans Serif", FW_BOLD, 13, 10, 3, 32, 16, 48},
        {"serif", -13, "Times New Roman", FW_NORMAL, 15, 12, 3, 35, 16, 52},
        {"mono", -12, "Courier New", FW_NORMAL, 14, 11, 3, 35, 28, 28},
        {"cell 13", 13, "Tahoma", FW_NORMAL, 13, 10, 3, 28, 12, 44},
        {"cell 16", 16, "Arial", FW_NORMAL, 16, 13, 3, 37, 16, 56},
        {"small", -8, "Arial", FW_NORMAL, 9, 7, 2, 20, 8, 32},
    };
    for (const auto& c : cases) {
        Use(c.height, c.face, c.weight);
        TEXTMETRIC tm{};
        ASSERT_TRUE(GetTextMetrics(dc, &tm)) << c.name;
        EXPECT_EQ(tm.tmHeight, c.tmHeight) << c.name;
        EXPECT_EQ(tm.tmAscent, c.ascent) << c.name;
        EXPECT_EQ(tm.tmDescent, c.descent) << c.name;
        EXPECT_EQ(tm.tmOverhang, 0) << c.name;
        EXPECT_EQ(Width("Hello"), c.hello) << c.name;
        EXPECT_EQ(Width("iiii"), c.iiii) << c.name;
        EXPECT_EQ(Width("WWWW"), c.wwww) << c.name;
        SIZE s{};
        // An empty string has no width but still reports the line height; layout code needs that
        // for blank lines.
        GetTextExtentPoint32(dc, "", 0, &s);
        EXPECT_EQ(s, (SIZE{0, c.tmHeight})) << c.name;
    }
}

TEST_F(TTextSurface, WidthsAddUpAndCyrillicIsMeasured) {
    AnsiString ru = "Привет"_a;
    int sum = 0;
    // Each char is measured alone. The sum equals the whole only if one byte is one letter and no
    // kerning is applied between neighbours.
    for (char ch : ru) sum += Width(AnsiString(1, ch));
    EXPECT_EQ(Width(ru), sum);
    EXPECT_GT(Width(ru), 6 * 4);
    int widths[3] = {};
    // Both ends of the range are included, so 'a' to 'c' writes three values and the array must
    // have room for them.
    ASSERT_TRUE(GetCharWidth32(dc, 'a', 'c', widths));
    EXPECT_EQ(widths[0] + widths[1] + widths[2], Width("abc"));
}

TEST_F(TTextSurface, TextOutLogsAndPaints) {
    SetTextColor(dc, kRed);
    SetBkColor(dc, kBlue);
    // In transparent mode just the glyphs leave ink, so the box below belongs to the letters. It
    // may exceed the measured width of 28 by one pixel.
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, 10, 20, "Hello", 5);
    RECT ink = Ink();
    EXPECT_GE(ink.Left, 10);
    EXPECT_LE(ink.Right, 10 + 28 + 1);
    EXPECT_GE(ink.Top, 20);
    EXPECT_LE(ink.Bottom, 20 + 13);
    auto texts = DrawLogOf(TDrawKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Text, "Hello");
    EXPECT_EQ(texts[0].Points[0], (POINT{10, 20}));
    EXPECT_EQ(texts[0].FontFace, "MS Sans Serif");
    EXPECT_EQ(texts[0].FontHeight, -11);
    EXPECT_EQ(texts[0].Color, kRed);
    // The background colour is recorded even though transparent text does not use it.
    EXPECT_EQ(texts[0].Color2, kBlue);
    EXPECT_EQ(texts[0].BkMode, TRANSPARENT);
    // Opaque text fills its cell with the background colour.
    Clear();
    SetBkMode(dc, OPAQUE);
    TextOut(dc, 10, 20, "Hello", 5);
    // The cell runs from 10 to 10 + 28 - 1 = 37 across and from 20 to 20 + 13 - 1 = 32 down, so
    // (37, 32) is its last pixel and the two points after it lie just outside.
    EXPECT_EQ(GetPixel(dc, 10, 20), kBlue);
    EXPECT_EQ(GetPixel(dc, 37, 32), kBlue);
    EXPECT_EQ(GetPixel(dc, 38, 32), kWhite);
    EXPECT_EQ(GetPixel(dc, 10, 33), kWhite);
}

TEST_F(TTextSurface, ExtTextOutClipsFillsAndSpaces) {
    SetBkColor(dc, kBlue);
    SetBkMode(dc, TRANSPARENT);
    RECT r{10, 10, 20, 30};
    // The text is 44 wide and starts at x = 5, so it sticks out of the rectangle at the left and
    // the right. Ink equal to the rectangle therefore proves both the fill and the clip.
    ExtTextOut(dc, 5, 10, ETO_OPAQUE | ETO_CLIPPED, &r, "WWWW", 4, nullptr);
    RECT ink = Ink();
    EXPECT_EQ(ink, r);  // the rectangle is filled and nothing is drawn outside it
    Clear();
    // These advances replace the font's own widths: the letters start at 0, 20 and 40 although an
    // i is only 3 pixels wide.
    int dx[3] = {20, 20, 20};
    ExtTextOut(dc, 0, 0, 0, nullptr, "iii", 3, dx);
    ink = Ink();
    EXPECT_GE(ink.Right, 41);  // the third i starts at 40
    EXPECT_LE(ink.Right, 45);
    auto texts = DrawLogOf(TDrawKind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].Rect, r);
    EXPECT_EQ(texts[0].Flags, ETO_OPAQUE | ETO_CLIPPED);
}

TEST_F(TTextSurface, AlignmentMovesTheCell) {
    // The point (50, 40) is the anchor and the cell moves around it: right gives 50 - 28 = 22,
    // center 50 - 14 = 36, baseline 40 - 10 = 30 and bottom 40 - 13 = 27.
    struct {
        const char* name;
        UINT align;
        int left, top;  // where the cell of "Hello" (28 x 13, ascent 10) starts
    } cases[] = {{"left top", TA_LEFT | TA_TOP, 50, 40},
                 {"right", TA_RIGHT, 22, 40},
                 {"center", TA_CENTER, 36, 40},
                 {"baseline", TA_BASELINE, 50, 30},
                 {"bottom", TA_BOTTOM, 50, 27}};
    // The DC is still in its default opaque mode, so the blue background fills the whole cell and
    // Ink measures the cell instead of the letters.
    SetBkColor(dc, kBlue);
    for (const auto& c : cases) {
        Clear();
        SetTextAlign(dc, c.align);
        TextOut(dc, 50, 40, "Hello", 5);
        EXPECT_EQ(Ink(), (RECT{c.left, c.top, c.left + 28, c.top + 13})) << c.name;
    }
    // With TA_UPDATECP the coordinates passed to TextOut are ignored. The text starts at the
    // current position, which then advances by its width: 5 + 28 = 33, with y unchanged.
    SetTextAlign(dc, TA_LEFT | TA_UPDATECP);
    MoveToEx(dc, 5, 5, nullptr);
    TextOut(dc, 0, 0, "Hello", 5);
    POINT pos{};
    GetCurrentPositionEx(dc, &pos);
    EXPECT_EQ(pos, (POINT{33, 5}));
}

TEST_F(TTextSurface, VerticalTextRunsUpwards) {
    Use(-20, "Arial", FW_NORMAL, 900);
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, 20, 90, "HHHH", 4);
    // Turned by 90 degrees, the text climbs from its start point: the ink ends above row 90, lies
    // to the right of column 20 and is much taller than wide.
    RECT ink = Ink();
    EXPECT_GT(ink.Height(), 3 * ink.Width());
    EXPECT_LE(ink.Bottom, 90);
    EXPECT_GE(ink.Left, 20);
}

TEST_F(TTextSurface, DrawTextLayouts) {
    // Widths at this font: "one" 21, "two" 20, "three" 30, "one two" 45, space 4.
    ASSERT_EQ(Width("one"), 21);
    ASSERT_EQ(Width("one two"), 45);
    // At width 50, "one two" (45) fits but with " three" it needs 79, so two lines of 13 give 26
    // and the widest line gives 45. At 33 each word stands alone. A word wider than the line is
    // not split, and the calculated rectangle grows beyond the given one.
    struct {
        const char* name;
        const char* text;
        UINT format;
        RECT in;
        RECT calc;  // the rectangle DT_CALCRECT answers
        int lines;  // text records when drawn
        const char* first;
    } cases[] = {
        {"single line",
         "one two three",
         DT_SINGLELINE,
         {0, 0, 200, 50},
         {0, 0, 79, 13},
         1,
         "one two three"},
        {"word break", "one two three", DT_WORDBREAK, {0, 0, 50, 50}, {0, 0, 45, 26}, 2, "one two"},
        {"break at each word",
         "one two three",
         DT_WORDBREAK,
         {0, 0, 33, 50},
         {0, 0, 30, 39},
         3,
         "one"},
        {"word wider than the line",
         "three",
         DT_WORDBREAK,
         {0, 0, 10, 50},
         {0, 0, 30, 13},
         1,
         "three"},
        {"line feeds", "one\r\ntwo\nthree", 0, {0, 0, 200, 50}, {0, 0, 30, 39}, 3, "one"},
        {"prefix", "&one", DT_SINGLELINE, {0, 0, 200, 50}, {0, 0, 21, 13}, 1, "one"},
        {"no prefix",
         "&one",
         DT_SINGLELINE | DT_NOPREFIX,
         {0, 0, 200, 50},
         {0, 0, 30, 13},
         1,
         "&one"},
        {"doubled prefix",
         "a&&b",
         DT_SINGLELINE,
         {0, 0, 200, 50},
         {0, 0, Width("a&b"), 13},
         1,
         "a&b"},
        {"prefix marks are not measured for the break",
         "&one two",
         DT_WORDBREAK,
         {0, 0, 45, 50},
         {0, 0, 45, 13},
         1,
         "one two"},
        {"a doubled mark is one character wide",
         "a&&b c",
         DT_WORDBREAK,
         {0, 0, Width("a&b c"), 50},
         {0, 0, Width("a&b c"), 13},
         1,
         "a&b c"},
        {"with DT_NOPREFIX the mark is text",
         "&one two",
         DT_WORDBREAK | DT_NOPREFIX,
         {0, 0, 45, 50},
         {0, 0, Width("&one"), 26},
         2,
         "&one"},
        {"end ellipsis",
         "one two three",
         DT_SINGLELINE | DT_END_ELLIPSIS,
         {0, 0, 50, 50},
         {0, 0, Width("one tw..."), 13},
         1,
         "one tw..."},
        {"empty", "", DT_SINGLELINE, {5, 5, 50, 50}, {5, 5, 5, 18}, 1, ""},
    };
    for (const auto& c : cases) {
        RECT r = c.in;
        // DT_CALCRECT rewrites r with the measured size, so r is set back to the input before the
        // drawing call below; otherwise that call would wrap within the result and not within the
        // given width.
        int h = DrawText(dc, c.text, -1, &r, c.format | DT_CALCRECT);
        EXPECT_EQ(r, c.calc) << c.name;
        EXPECT_EQ(h, c.calc.Height()) << c.name;
        // Drops whatever was logged so far, so that the line count covers the drawing call alone.
        ClearDrawLog();
        r = c.in;
        DrawText(dc, c.text, -1, &r, c.format);
        auto texts = DrawLogOf(TDrawKind::Text);
        // One record is logged per line, even for the empty string, which still takes one line of
        // 13.
        ASSERT_EQ(static_cast<int>(texts.size()), c.lines) << c.name;
        EXPECT_EQ(texts[0].Text, c.first) << c.name;
        EXPECT_EQ(texts[0].Points[0].Y, c.in.Top) << c.name;
        if (c.lines > 1) {
            EXPECT_EQ(texts[1].Points[0].Y, c.in.Top + 13) << c.name;
        }
    }
}

// The underline of a prefix follows its character to the line the break puts it on.
TEST_F(TTextSurface, DrawTextUnderlinesThePrefixOnItsLine) {
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    // The underline lies one row below the baseline: 13 for the first line, 10 of ascent and 1
    // more make row 24. The words used have no descenders, so anything other than white in that
    // row is the underline.
    const int underline = 13 + tm.tmAscent + 1;  // the second line's underline row
    struct {
        const char* name;
        const char* text;
        int from, to;  // the underlined columns on the second line
    } cases[] = {
        {"the first character of the second line", "one &two", 0, Width("t")},
        {"inside the second line's word", "one tw&o", Width("tw"), Width("two")},
    };
    for (const auto& c : cases) {
        Clear();
        // At width 30 "one two" (45) does not fit, so the second word moves to the next line and
        // the prefix mark's position has to be counted from the start of that line.
        RECT r{0, 0, 30, 50};
        DrawText(dc, c.text, -1, &r, DT_WORDBREAK);
        int first = -1, last = -1;
        for (int x = 0; x < 60; ++x)
            if (GetPixel(dc, x, underline) != kWhite) {
                if (first < 0) first = x;
                last = x;
            }
        EXPECT_EQ(first, c.from) << c.name;
        // The scan keeps the last column that is not white, while the table gives the column after
        // it, hence the added one.
        EXPECT_EQ(last + 1, c.to) << c.name;
        // No underline on the first line.
        for (int x = 0; x < 60; ++x)
            EXPECT_EQ(GetPixel(dc, x, underline - 13), kWhite) << c.name << " " << x;
    }
}

TEST_F(TTextSurface, DrawTextPlacement) {
    // The rectangle is 100 x 40 and the text 21 x 13. Center starts at 10 + 79 / 2 = 49, and
    // vcenter at 10 + 27 / 2 = 23. The answer is the distance from the rectangle's top to the
    // bottom of the text, so it is 13 + 13 = 26 for vcenter and 40 for bottom.
    struct {
        const char* name;
        UINT format;
        POINT at;
        int answer;
    } cases[] = {
        {"left", DT_SINGLELINE, {10, 10}, 13},
        {"right", DT_SINGLELINE | DT_RIGHT, {110 - 21, 10}, 13},
        {"center", DT_SINGLELINE | DT_CENTER, {10 + (100 - 21) / 2, 10}, 13},
        {"vcenter", DT_SINGLELINE | DT_VCENTER, {10, 10 + (40 - 13) / 2}, (40 - 13) / 2 + 13},
        {"bottom", DT_SINGLELINE | DT_BOTTOM, {10, 50 - 13}, 40}};
    for (const auto& c : cases) {
        ClearDrawLog();
        RECT r{10, 10, 110, 50};
        EXPECT_EQ(DrawText(dc, "one", 3, &r, c.format), c.answer) << c.name;
        auto texts = DrawLogOf(TDrawKind::Text);
        ASSERT_EQ(texts.size(), 1u) << c.name;
        EXPECT_EQ(texts[0].Points[0], c.at) << c.name;
        // The log keeps the rectangle and format that were passed in; the computed start is found
        // in Points alone.
        EXPECT_EQ(texts[0].Rect, (RECT{10, 10, 110, 50})) << c.name;
        EXPECT_EQ(texts[0].Flags, c.format) << c.name;
    }
    // Text is clipped to the rectangle unless DT_NOCLIP.
    Clear();
    SetBkColor(dc, kBlue);
    // Smaller than the text in both directions: 10 x 10 against 44 x 13.
    RECT small{10, 10, 20, 20};
    DrawText(dc, "WWWW", 4, &small, DT_SINGLELINE);
    RECT ink = Ink();
    EXPECT_LE(ink.Right, 20);
    EXPECT_LE(ink.Bottom, 20);
    Clear();
    DrawText(dc, "WWWW", 4, &small, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(Ink().Right, 20);
}

TEST_F(TTextSurface, DrawTextExpandsTabs) {
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    RECT r{0, 0, 300, 50};
    DrawText(dc, "a\tb", 3, &r, DT_SINGLELINE | DT_EXPANDTABS | DT_CALCRECT);
    // Tab stops lie eight average character widths apart. The "a" ends before the first stop, so
    // "b" begins exactly there.
    EXPECT_EQ(r.Right, 8 * tm.tmAveCharWidth + Width("b"));
}

TEST_F(TTextSurface, FontFamilies) {
    std::vector<AnsiString> seen;
    EnumFontFamilies(dc, nullptr, [&](const LOGFONT* lf, const TEXTMETRIC*, DWORD type) {
        seen.push_back(lf->lfFaceName);
        EXPECT_EQ(type, TRUETYPE_FONTTYPE);
        // A result other than zero asks for the next family; returning zero would end the listing
        // after the first one.
        return 1;
    });
    for (const char* face : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), face), seen.end()) << face;
    int calls = 0;
    // The callback's zero stops the enumeration and becomes the result of the call, so it has run
    // exactly once.
    EXPECT_EQ(EnumFontFamilies(dc, "DejaVu Serif",
                               [&](const LOGFONT*, const TEXTMETRIC*, DWORD) {
                                   ++calls;
                                   return 0;
                               }),
              0);
    EXPECT_EQ(calls, 1);
    calls = 0;
    // An unknown family is not replaced by a similar one here: the callback is not called at all.
    EnumFontFamilies(dc, "No Such Family", [&](const LOGFONT*, const TEXTMETRIC*, DWORD) {
        ++calls;
        return 1;
    });
    EXPECT_EQ(calls, 0);
    char face[LF_FACESIZE];
    // The count includes the terminating null: 13 characters plus 1. The name is the one the font
    // was created with, not that of the face it is mapped to.
    EXPECT_EQ(GetTextFace(dc, sizeof face, face), 14);
    EXPECT_STREQ(face, "MS Sans Serif");
}

}  // namespace
