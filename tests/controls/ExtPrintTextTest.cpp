// Wrapped and aligned text output against the real font metrics, through the drawing log:
// WriteText, PrintText onto the printer's canvas, SplitText, AdjustTextWidth and the list
// text of grid cells with its highlight.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "controls/ExtPrint.h"
#include "platform/gui/GdiLog.h"
#include "platform/gui/Printers.h"
#include "platform/rtl/CodePage.h"

namespace {

// A memory DC over a 32-bit bitmap with a cached 13-pixel font selected.
struct TTextDC {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp;
    HGDIOBJ oldBmp, oldFont;
    HFONT font;
    explicit TTextDC(LONG escapement = 0, int w = 400, int h = 300) {
        bmp = CreateBitmap(w, h, 1, 32, nullptr);
        // The objects selected before are kept because the destructor has to put them back: a
        // bitmap cannot be deleted while a DC still holds it.
        oldBmp = SelectObject(dc, bmp);
        LOGFONT lf{};
        // A negative height asks for the character height without internal leading, so a line is
        // usually taller than 13 pixels. The tests take it from L() instead of assuming it.
        lf.lfHeight = -13;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = RUSSIAN_CHARSET;
        // Tenths of a degree: 900 turns the text a quarter so that it runs upwards. Both fields
        // get the same angle, as GDI's default graphics mode expects.
        lf.lfEscapement = lf.lfOrientation = escapement;
        std::strcpy(lf.lfFaceName, "Arial");
        font = InitFontHandle(lf);
        oldFont = SelectObject(dc, font);
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, RGB(255, 255, 255));
        // ListDrawn reads white on opaque black as a highlight, so the plain state must be black,
        // transparent and over white.
        SetBkMode(dc, TRANSPARENT);
        // The log is shared by the DCs, so this also wipes what an earlier TTextDC of the same
        // test has drawn; check those records before building a second one.
        ClearDrawLog();
    }
    ~TTextDC() {
        // Deselect first, delete afterwards. The font goes through DeleteFontHandle, the
        // counterpart of InitFontHandle, not through DeleteObject.
        SelectObject(dc, oldFont);
        SelectObject(dc, oldBmp);
        DeleteFontHandle(font);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    TTextDC(const TTextDC&) = delete;
    TTextDC& operator=(const TTextDC&) = delete;
    int W(const AnsiString& s) const {
        SIZE z{};
        GetTextExtentPoint32(dc, s.data(), int(s.size()), &z);
        return z.cx;
    }
    int L() const {
        SIZE z{};
        GetTextExtentPoint32(dc, "x", 1, &z);
        return z.cy;
    }
};

struct TDrawn {
    std::string Text;
    POINT At;
    bool operator==(const TDrawn&) const = default;
};
void PrintTo(const TDrawn& d, std::ostream* os) {
    *os << Utf8Of(d.Text) << "@" << d.At.X << "," << d.At.Y;
}

// Keeps log order, so comparing the result also checks the order in which the lines were drawn.
// The DC filter leaves out records of other canvases.
std::vector<TDrawn> Drawn(HDC dc) {
    std::vector<TDrawn> out;
    for (const TDrawRecord& r : DrawLogOf(TDrawKind::Text))
        if (r.DC == dc) out.push_back({r.Text, r.Points[0]});
    return out;
}

TEST(ExtPrintWriteText, EmptyTextMeasuresTheSample) {
    TTextDC t;
    RECT r{0, 0, 100, 50};
    // With no text the size is that of "x" plus one pixel each way; psVertical swaps the two, and
    // neither call may draw.
    EXPECT_EQ(WriteText(t.dc, r, "", {}, alHorzLeft, alVertTop), (SIZE{t.W("x") + 1, t.L() + 1}));
    EXPECT_EQ(WriteText(t.dc, r, "", {psVertical}, alHorzLeft, alVertTop),
              (SIZE{t.L() + 1, t.W("x") + 1}));
    EXPECT_TRUE(Drawn(t.dc).empty());
}

TEST(ExtPrintWriteText, WrapsAndAlignsInTheCell) {
    TTextDC t;
    const int L = t.L();
    const AnsiString aaa = "aaa", bbb = "bbb";
    const int cellW = t.W("aaa bbb") - 1;  // "aaa bbb" does not fit, "aaa" and "bbb" do
    // In each row `size` is the widest line plus 1 by the number of lines times L plus 1, whatever
    // the alignment. With L = 15, two lines give a height of 31.
    struct Row {
        const char* name;
        AnsiString text;
        THorzAlignment ha;
        TVertAlignment va;
        int width, height;
        std::vector<TDrawn> drawn;
        SIZE size;
    };
    RECT r{10, 5, 10 + cellW, 5 + 4 * L};
    // Room for four lines. Bottom alignment of two lines then starts at 5 + 4L - 2L, and the
    // centre of one line at 5 + (4L - L) / 2.
    const int H = 4 * L;
    Row rows[] = {
        {"wrapped at blanks",
         "aaa aaa aaa",
         alHorzLeft,
         alVertTop,
         cellW,
         H,
         {{"aaa", {10, 5}}, {"aaa", {10, 5 + L}}, {"aaa", {10, 5 + 2 * L}}},
         {t.W(aaa) + 1, 3 * L + 1}},
        {"right: one pixel before the edge",
         "aaa",
         alHorzRight,
         alVertTop,
         cellW,
         H,
         {{"aaa", {10 + cellW - t.W(aaa) - 1, 5}}},
         {t.W(aaa) + 1, L + 1}},
        {"centre",
         "aaa",
         alHorzCenter,
         alVertTop,
         cellW,
         H,
         {{"aaa", {10 + (cellW - t.W(aaa)) / 2, 5}}},
         {t.W(aaa) + 1, L + 1}},
        {"bottom",
         "aaa bbb",
         alHorzLeft,
         alVertBottom,
         cellW,
         H,
         {{"aaa", {10, 5 + H - 2 * L}}, {"bbb", {10, 5 + H - L}}},
         {std::max(t.W(aaa), t.W(bbb)) + 1, 2 * L + 1}},
        {"vertical centre",
         "aaa",
         alHorzLeft,
         alVertCenter,
         cellW,
         H,
         {{"aaa", {10, 5 + (H - L) / 2}}},
         {t.W(aaa) + 1, L + 1}},
        {"CR LF, LF CR and LF LF are one break each",
         "aaa\r\nbbb\n\rccc\n\nddd",
         alHorzLeft,
         alVertTop,
         cellW,
         H,
         {{"aaa", {10, 5}},
          {"bbb", {10, 5 + L}},
          {"ccc", {10, 5 + 2 * L}},
          {"ddd", {10, 5 + 3 * L}}},
         {std::max({t.W(aaa), t.W(bbb), t.W("ccc"), t.W("ddd")}) + 1, 4 * L + 1}},
        {"a trailing break makes no line",
         "aaa\r\n",
         alHorzLeft,
         alVertTop,
         cellW,
         H,
         {{"aaa", {10, 5}}},
         {t.W(aaa) + 1, L + 1}},
        {"a word wider than the line is cut at the width",
         "aaaaaaaaaa",
         alHorzLeft,
         alVertTop,
         t.W("aaaa") - 1,
         H,
         {{"aaa", {10, 5}}, {"aaa", {10, 5 + L}}, {"aaa", {10, 5 + 2 * L}}, {"a", {10, 5 + 3 * L}}},
         {t.W(aaa) + 1, 4 * L + 1}},
    };
    for (const Row& row : rows) {
        ClearDrawLog();
        // Only the width differs between rows: the cut word gets W("aaaa") - 1, which holds three
        // letters, so ten of them fall into 3 + 3 + 3 + 1.
        RECT cell{r.Left, r.Top, r.Left + row.width, r.Top + row.height};
        SIZE got = WriteText(t.dc, cell, row.text, {}, row.ha, row.va);
        EXPECT_EQ(Drawn(t.dc), row.drawn) << row.name;
        EXPECT_EQ(got, row.size) << row.name;
    }
}

TEST(ExtPrintWriteText, StylesClipFillMeasureAndTurn) {
    TTextDC t;
    RECT r{0, 0, 200, 40};
    WriteText(t.dc, r, "aaa", {psClipped}, alHorzLeft, alVertTop);
    auto texts = DrawLogOf(TDrawKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    // The whole cell r is the clipping rectangle, not the box of the text; psOpaque below passes
    // the box of the line instead.
    EXPECT_EQ(texts[0].Flags, ETO_CLIPPED);
    EXPECT_EQ(texts[0].Rect, r);

    ClearDrawLog();
    WriteText(t.dc, r, "aaa", {psOpaque}, alHorzLeft, alVertTop);
    texts = DrawLogOf(TDrawKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Flags, ETO_OPAQUE);
    EXPECT_EQ(texts[0].Rect, (RECT{0, 0, t.W("aaa"), t.L()})) << "the line's own cell is filled";
    EXPECT_EQ(GetPixel(t.dc, 0, 0), RGB(255, 255, 255)) << "the cell is filled";
    EXPECT_EQ(GetPixel(t.dc, t.W("aaa") + 2, 2), RGB(0, 0, 0)) << "beyond the cell nothing is";

    ClearDrawLog();
    SIZE s = WriteText(t.dc, r, "aaa bbb", {psCalcOnly}, alHorzLeft, alVertTop);
    EXPECT_EQ(s, (SIZE{t.W("aaa bbb") + 1, t.L() + 1}));
    EXPECT_TRUE(DrawLogOf(TDrawKind::Text).empty());

    // Vertical text: from the bottom upwards, lines advancing to the right.
    TTextDC v(900);
    // The column's height is the line width here, one pixel short of both words, so the text wraps
    // into two lines. The column is three lines wide.
    RECT col{20, 10, 20 + 3 * v.L(), 10 + v.W("aaa bbb") - 1};
    s = WriteText(v.dc, col, "aaa bbb", {psVertical}, alHorzRight, alVertTop);
    // Right alignment moves the text up from the bottom edge. With a height of 50 and a text of 20
    // it starts 50 - 20 - 1 = 29 above the bottom and ends one pixel short of the top.
    const int W = col.Height();
    EXPECT_EQ(Drawn(v.dc),
              (std::vector<TDrawn>{{"aaa", {20, col.Bottom - (W - v.W("aaa") - 1)}},
                                   {"bbb", {20 + v.L(), col.Bottom - (W - v.W("bbb") - 1)}}}));
    // Width and height trade places: two lines side by side make cx, the longer line makes cy.
    EXPECT_EQ(s, (SIZE{2 * v.L() + 1, std::max(v.W("aaa"), v.W("bbb")) + 1}));
}

// Measured on the screen, drawn on the printer: widths and heights scale by the ratio of
// the resolutions (300 / 96).
TEST(ExtPrintPrintText, OntoThePrinterCanvas) {
    ClearPrintedDocuments();
    TTextDC screen;
    TPrinter printer;
    printer.BeginDoc();
    HDC pdc = printer.Canvas()->Handle();
    // The printer font has to be the screen font enlarged by the ratio that the expected widths
    // use, 300 / 96 = 3.125.
    HFONT pf = CopyScaleFont(screen.font, 300.0 / 96);
    HGDIOBJ old = SelectObject(pdc, pf);
    const double k = 300.0 / 96;
    // Each character is scaled and cut to an integer on its own before adding up. Three characters
    // of 7 pixels give 21 + 21 + 21 = 63, while scaling their sum gives 65.
    auto scaled = [&](const AnsiString& s) {
        int w = 0;
        for (char c : s) w += int(screen.W(AnsiString(1, c)) * k);
        return w;
    };
    // The line height is rounded, not cut: 15 pixels become 46.875 and so 47.
    const int L = int(Round(screen.L() * k));
    RECT r{100, 200, 100 + scaled("aaa bbb") - 1, 200 + 10 * L};
    SIZE s = PrintText(screen.dc, pdc, r, "aaa bbb", {}, alHorzRight, alVertTop);
    // The printer DC gets its old font back before the document ends, and only then is the scaled
    // one deleted.
    SelectObject(pdc, old);
    printer.EndDoc();
    DeleteFontHandle(pf);

    ASSERT_EQ(PrintedDocuments().size(), 1u);
    const TPrintedPage& page = PrintedDocuments()[0].Pages[0];
    EXPECT_EQ(page.Text(), "aaa\nbbb\n");
    std::vector<POINT> at;
    for (const TDrawRecord& rec : page.Records)
        if (rec.Kind == TDrawKind::Text) at.push_back(rec.Points[0]);
    ASSERT_EQ(at.size(), 2u);
    // Right alignment keeps Round(3.125) = 3 device pixels from the edge.
    EXPECT_EQ(at[0], (POINT{r.Right - scaled("aaa") - 3, 200}));
    EXPECT_EQ(at[1], (POINT{r.Right - scaled("bbb") - 3, 200 + L}));
    // The margin of 3 also stands in the size, in place of the single pixel that WriteText adds on
    // the screen.
    EXPECT_EQ(s, (SIZE{std::max(scaled("aaa"), scaled("bbb")) + 3, 2 * L + 3}));
    ClearPrintedDocuments();
}

struct TSplitRow {
    const char* name;
    AnsiString text;
    AnsiString widthOf;  // the width: this text's, plus extra
    int extra;
    // A fraction of a line does not count: int(2.5 * L) leaves room for two lines, and height 0
    // still yields one.
    double lines;  // the height in lines
    std::vector<std::string> out;
    AnsiString widest;  // Size.cx is this text's width ("": the widest line's)
};

TEST(ExtPrintSplitText, WrapsShortensAndMeasures) {
    TTextDC t;
    const int L = t.L();
    TSplitRow rows[] = {
        {"empty", "", "aaa", 0, 3, {}, ""},
        {"fits", "aaa aaa", "aaa aaa", 0, 3, {"aaa aaa"}, ""},
        {"breaks at the last blank", "aaa aaa aaa", "aaa aaa", 0, 3, {"aaa aaa", "aaa"}, ""},
        {"CR LF ends a line, blanks after it are skipped",
         "aaa\r\n   bbb",
         "aaa aaa",
         0,
         3,
         {"aaa", "bbb"},
         ""},
        {"blanks after a break are skipped", "aaa     bbb", "aaa", 0, 3, {"aaa", "bbb"}, ""},
        {"a word wider than the width ends in dots",
         "Абракадабра"_a,
         "Абра"_a,
         0,
         3,
         {"Абр..."_a},
         "Абракадабра"_a},
        {"two and a half lines make two, the rest shortened",
         "aaa aaa aaa aaa aaa",
         "aaa aaa",
         0,
         2.5,
         {"aaa aaa", "aaa aa..."},
         "aaa aaa aaa"},
        {"no height still makes one line",
         "aaa aaa aaa",
         "aaa aaa",
         0,
         0,
         {"aaa aa..."},
         "aaa aaa aaa"},
        {"trailing blanks are trimmed", "aaa   ", "aaa aaa", 0, 3, {"aaa"}, ""},
        {"the word is kept whole, the next one wraps",
         "aaaaaaa bb",
         "aaa",
         0,
         3,
         {"aa...", "bb"},
         "aaaaaaa"},
        {"k of 2 or less replaces one character", "ШШШ"_a, "Ш"_a, 1, 3, {"Ш.."_a}, "ШШШ"_a},
    };
    for (const TSplitRow& r : rows) {
        const int width = t.W(r.widthOf) + r.extra;
        TStringList lines;
        // The stale line and the 99s in the size show that SplitText empties the list and writes
        // the size even for an empty text.
        lines.Add("old");
        SIZE size{99, 99};
        SplitText(t.dc, width, int(r.lines * L), r.text, &lines, size);
        std::vector<std::string> got;
        int widest = 0;
        for (Integer i = 0; i < lines.Count(); ++i) {
            got.push_back(lines[i]);
            widest = std::max(widest, t.W(lines[i]));
            // The width asked from the list must agree with measuring the line again, dots
            // included.
            EXPECT_EQ(GetLineWidth(&lines, i), t.W(lines[i])) << r.name << " line " << i;
        }
        EXPECT_EQ(got, r.out) << r.name;
        if (r.text.empty()) {
            EXPECT_EQ(size, (SIZE{0, 0})) << r.name;
            continue;
        }
        // cy is the height of one line, not of the block; the number of lines comes from the list.
        EXPECT_EQ(size.cy, L) << r.name;
        // For a shortened line cx keeps the width of the text before the dots went in, so a cx
        // above the width tells that something was cut. "Абр..." still reports the whole
        // "Абракадабра".
        EXPECT_EQ(size.cx, r.widest.empty() ? widest : t.W(r.widest)) << r.name;
        if (!r.widest.empty()) {
            EXPECT_GT(size.cx, width) << r.name;
        }
    }
}

TEST(ExtPrintSplitText, AdjustTextWidthFindsTheNarrowestBlock) {
    TTextDC t;
    const AnsiString text = "aaa aaa aaa aaa";
    const int full = t.W(text);
    EXPECT_EQ(AdjustTextWidth(t.dc, 10 * t.L(), full + 5, 0, text), full)
        << "narrower than the minimum";
    EXPECT_EQ(AdjustTextWidth(t.dc, 10 * t.L(), full + 5, 7, text), 7)
        << "a given width below the minimum";
    EXPECT_EQ(AdjustTextWidth(t.dc, 10 * t.L(), 1, 0, text), t.W("aaa")) << "one word a line";
    // Four words in at most two lines need two words a line, while ten lines of room let the width
    // fall to a single word.
    EXPECT_EQ(AdjustTextWidth(t.dc, 2 * t.L(), 1, 0, text), t.W("aaa aaa")) << "two lines at most";
}

struct TListDrawn {
    std::string Text;
    POINT At;
    bool Inverted;
    bool operator==(const TListDrawn&) const = default;
};
void PrintTo(const TListDrawn& d, std::ostream* os) {
    *os << Utf8Of(d.Text) << "@" << d.At.X << "," << d.At.Y << (d.Inverted ? " inverted" : "");
}

std::vector<TListDrawn> ListDrawn(HDC dc) {
    std::vector<TListDrawn> out;
    for (const TDrawRecord& r : DrawLogOf(TDrawKind::Text))
        if (r.DC == dc) {
            // A highlighted piece needs both swapped colours and the opaque mode; any one missing
            // reads as plain.
            bool inv =
                r.Color == RGB(255, 255, 255) && r.Color2 == RGB(0, 0, 0) && r.BkMode == OPAQUE;
            out.push_back({r.Text, r.Points[0], inv});
        }
    return out;
}

TEST(ExtPrintListText, HighlightSpanningTwoLines) {
    TTextDC t;
    const int L = t.L();
    RECT r{10, 20, 10 + t.W("aaa bbb"), 20 + 3 * L};
    TListTextInfo info;
    // Matched without regard to case over the unwrapped text. Its four characters cover "bb", the
    // blank lost at the wrap and the first "c", so the highlight ends one line and opens the next.
    info.Highlight = "BB C";
    TStringList lines;
    DrawListTextEx(t.dc, "aaa bbb ccc  \r\n", &lines, r, false, alHorzLeft, alVertTop, &info);
    const int x = 10, y2 = 20 + L;
    EXPECT_EQ(ListDrawn(t.dc), (std::vector<TListDrawn>{{"aaa b", {x, 20}, false},
                                                        {"bb", {x + t.W("aaa b"), 20}, true},
                                                        {"c", {x, y2}, true},
                                                        {"cc", {x + t.W("c"), y2}, false}}));
    EXPECT_EQ(lines.Count(), 2);
    EXPECT_EQ(info.TextWidth, t.W("aaa bbb"));
    EXPECT_EQ(info.LineHeight, L);
    EXPECT_FALSE(info.Overflow);
    for (const TDrawRecord& rec : DrawLogOf(TDrawKind::Text)) {
        EXPECT_EQ(rec.Flags, ETO_CLIPPED);
        EXPECT_EQ(rec.Rect, r);
    }
    EXPECT_EQ(GetTextColor(t.dc), RGB(0, 0, 0)) << "the colours come back";
    EXPECT_EQ(GetBkMode(t.dc), TRANSPARENT);
}

TEST(ExtPrintListText, AlignmentWrapWidthAndVertical) {
    TTextDC t;
    const int L = t.L();
    // One line in this height leaves 3L + 4 - L = 2L + 4 pixels free: the offset for the bottom,
    // and half of it for the centre.
    RECT r{0, 0, 100, 3 * L + 4};
    struct Row {
        const char* name;
        THorzAlignment ha;
        TVertAlignment va;
        POINT at;
    } rows[] = {
        {"left top", alHorzLeft, alVertTop, {0, 0}},
        {"right bottom", alHorzRight, alVertBottom, {100 - t.W("aaa") - 1, 2 * L + 4}},
        {"centre centre", alHorzCenter, alVertCenter, {(100 - t.W("aaa")) / 2, (2 * L + 4) / 2}},
    };
    for (const Row& row : rows) {
        ClearDrawLog();
        DrawListText(t.dc, "aaa", nullptr, r, false, row.ha, row.va);
        EXPECT_EQ(ListDrawn(t.dc), (std::vector<TListDrawn>{{"aaa", row.at, false}})) << row.name;
    }
    // A text wider than the cell, right-aligned: the offset stays at 0 and Overflow tells.
    ClearDrawLog();
    RECT narrow{0, 0, t.W("aaa aaa") - 1, L};
    TListTextInfo info;
    // The text wraps at this width rather than at the cell's, so it stays one line that sticks
    // out; a plain right alignment would start at a negative x.
    info.WrapWidth = 1000;
    DrawListTextEx(t.dc, "aaa aaa aaa", nullptr, narrow, false, alHorzRight, alVertBottom, &info);
    EXPECT_EQ(ListDrawn(t.dc), (std::vector<TListDrawn>{{"aaa aaa aaa", {0, 0}, false}}));
    EXPECT_TRUE(info.Overflow);
    EXPECT_EQ(info.TextWidth, t.W("aaa aaa aaa"));

    TTextDC v(900);
    ClearDrawLog();
    // The text starts at 100 - (100 - w - 1) = w + 1: 20 pixels of text start at y 21 and end one
    // pixel below the top.
    RECT col{5, 0, 5 + 2 * v.L(), 100};
    DrawListText(v.dc, "aaa", nullptr, col, true, alHorzRight, alVertTop);
    EXPECT_EQ(ListDrawn(v.dc),
              (std::vector<TListDrawn>{{"aaa", {5, 100 - (100 - v.W("aaa") - 1)}, false}}));
}

}  // namespace
