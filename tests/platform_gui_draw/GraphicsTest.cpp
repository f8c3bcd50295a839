// Fonts, pens, brushes, the canvas, bitmaps with BMP files (checked by another reader and
// writer, Python's PIL) and PNG snapshots.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/GdiLog.h"
#include "platform/gui/Graphics.h"

namespace {

// The system colours go through GetSysColor, so their expected values are looked up at run time.
// clNone and clDefault are no real colours: each comes out as a value wider than 24 bits, which no
// RGB() result can equal.
TEST(Graphics, ColorToRGB) {
    struct {
        const char* name;
        TColor in;
        COLORREF out;
    } cases[] = {{"plain", clRed, RGB(255, 0, 0)},
                 {"olive", clOlive, RGB(128, 128, 0)},
                 {"teal", clTeal, RGB(0, 128, 128)},
                 {"sky blue", clSkyBlue, RGB(0xA6, 0xCA, 0xF0)},
                 {"button face", clBtnFace, GetSysColor(COLOR_BTNFACE)},
                 {"window", clWindow, RGB(255, 255, 255)},
                 {"highlight", clHighlight, GetSysColor(COLOR_HIGHLIGHT)},
                 {"info", clInfoBk, RGB(255, 255, 225)},
                 {"none", clNone, 0x1FFFFFFFu},
                 {"default", clDefault, 0x20000000u}};
    for (const auto& c : cases) EXPECT_EQ(ColorToRGB(c.in), c.out) << c.name;
}

// The checkered pattern of pressed buttons: one shared bitmap per colour pair.
TEST(Graphics, PatternBitmapIsSharedPerPair) {
    // The test never deletes this pointer, because later calls with the same pair hand out the
    // same object.
    TBitmap* a = AllocPatternBitmap(clBtnFace, clBtnHighlight);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Width(), 8);
    EXPECT_EQ(a->Height(), 8);
    EXPECT_EQ(AllocPatternBitmap(clBtnFace, clBtnHighlight), a);
    EXPECT_NE(AllocPatternBitmap(clBtnFace, clBlack), a);
    HDC dc = a->Canvas()->Handle();
    // The parity of x + y picks the colour: (0,0) sums to 0 and shows the highlight colour, (1,0)
    // sums to 1 and shows the face colour.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(GetPixel(dc, x, y),
                      (x + y) % 2 ? ColorToRGB(clBtnFace) : ColorToRGB(clBtnHighlight))
                << x << "," << y;
    // As a brush it tiles from the brush origin.
    TBitmap target;
    // Ten columns are two more than the pattern has, so the fill must wrap around. Column 9
    // repeats column 1: (9,0) is pattern cell (1,0), odd and face coloured, and (9,1) is cell
    // (1,1), even and highlighted.
    target.SetSize(10, 3);
    HBRUSH brush = CreatePatternBrush(a->Handle());
    RECT r{0, 0, 10, 3};
    FillRect(target.Canvas()->Handle(), &r, brush);
    // Only the brush belongs to the test; the shared bitmap behind it stays.
    DeleteObject(brush);
    EXPECT_EQ(target.Canvas()->Pixel(9, 0), TColor(ColorToRGB(clBtnFace)));
    EXPECT_EQ(target.Canvas()->Pixel(9, 1), TColor(ColorToRGB(clBtnHighlight)));
}

TEST(Graphics, FontSizeHeightAndChanges) {
    TFont f;
    int changes = 0;
    f.OnChange = [&](TObject*) { ++changes; };
    EXPECT_EQ(f.Name(), "MS Sans Serif");
    EXPECT_EQ(f.Size(), 8);
    // A negative height counts pixels of the character without its internal leading. At 96 pixels
    // per inch 8 points give 8 * 96 / 72 = 10.67, rounded to 11.
    EXPECT_EQ(f.Height(), -11);
    struct {
        const char* name;
        int size, height;
    } sizes[] = {{"8 pt", 8, -11},
                 {"9 pt", 9, -12},
                 {"10 pt", 10, -13},
                 {"12 pt", 12, -16},
                 {"1 pt", 1, -1}};
    // Both directions round to the nearest whole number, so each size survives the trip through
    // pixels: 10 pt becomes 13.33, stored as 13, and 13 * 72 / 96 = 9.75 reads back as 10.
    for (const auto& s : sizes) {
        f.SetSize(s.size);
        EXPECT_EQ(f.Height(), s.height) << s.name;
        EXPECT_EQ(f.Size(), s.size) << s.name;
    }
    f.SetSize(12);
    // Zeroed so that the next check counts only the repeated SetSize(12).
    changes = 0;
    f.SetSize(12);  // unchanged: no event
    EXPECT_EQ(changes, 0);
    f.SetStyle({fsBold, fsItalic});
    f.SetColor(clRed);
    EXPECT_EQ(changes, 2);
    LOGFONT lf{};
    // GetObject returns the number of bytes it filled in. Stopping here on a mismatch keeps the
    // checks below from reading the zeroed structure.
    ASSERT_EQ(GetObject(f.Handle(), sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(lf.lfHeight, -16);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_STREQ(lf.lfFaceName, "MS Sans Serif");
    // Assign between resolutions keeps the point size.
    TFont printer;
    // The resolution has to be set before Assign, which then works out the height anew for it: 12
    // * 300 / 72 = 50 pixels.
    printer.SetPixelsPerInch(300);
    printer.Assign(&f);
    EXPECT_EQ(printer.Height(), -50);
    EXPECT_EQ(printer.Size(), 12);
    EXPECT_TRUE(printer.Style().Contains(fsBold));
    EXPECT_EQ(printer.Color(), clRed);
    // A handle's description comes back as properties.
    HFONT other = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 1, 0, RUSSIAN_CHARSET, 0, 0, 0,
                             FIXED_PITCH, "Courier New");
    // The font takes on everything the handle describes, so the bold set earlier must disappear.
    // The underline comes from the 1 after the italic argument of CreateFont. The test still
    // deletes its own handle at the end.
    f.SetHandle(other);
    EXPECT_EQ(f.Name(), "Courier New");
    EXPECT_EQ(f.Height(), -20);
    EXPECT_EQ(f.Pitch(), fpFixed);
    EXPECT_EQ(f.Charset(), RUSSIAN_CHARSET);
    EXPECT_TRUE(f.Style().Contains(fsUnderline));
    EXPECT_FALSE(f.Style().Contains(fsBold));
    DeleteObject(other);
}

// Each row sets the properties and then reads the brush back through its GDI handle, so the check
// covers what Windows would draw with and not just the stored properties.
TEST(Graphics, BrushHandles) {
    TBrush b;
    LOGBRUSH lb{};
    struct {
        const char* name;
        TColor color;
        TBrushStyle style;
        UINT lbStyle;
        COLORREF lbColor;
    } cases[] = {{"solid", clRed, bsSolid, BS_SOLID, RGB(255, 0, 0)},
                 {"system", clBtnFace, bsSolid, BS_SOLID, GetSysColor(COLOR_BTNFACE)},
                 {"clear", clRed, bsClear, BS_NULL, 0},
                 {"hatched", clBlue, bsCross, BS_HATCHED, RGB(0, 0, 255)}};
    for (const auto& c : cases) {
        // The colour goes first, since setting a colour turns a clear brush solid. In the other
        // order the "clear" row would end up with a solid red brush.
        b.SetColor(c.color);
        b.SetStyle(c.style);
        ASSERT_EQ(GetObject(b.Handle(), sizeof lb, &lb), static_cast<int>(sizeof lb)) << c.name;
        EXPECT_EQ(lb.lbStyle, c.lbStyle) << c.name;
        // A null brush has no colour to compare; the 0 in that row only fills the column.
        if (c.lbStyle != BS_NULL) {
            EXPECT_EQ(lb.lbColor, c.lbColor) << c.name;
        }
    }
    EXPECT_EQ(b.Style(), bsCross);
    b.SetStyle(bsClear);
    b.SetColor(clWhite);  // a colour makes a clear brush solid again
    EXPECT_EQ(b.Style(), bsSolid);
}

// Gives each test a 40 x 30 bitmap, a drawing log and a temporary directory. The log session is
// declared first, so it is there before the bitmap and goes after it. Tests count on untouched
// pixels being white and on (39,29) being the last valid one.
struct TBitmapFixture : testing::Test {
    TDrawLogSession drawLog;
    TTempDir dir;
    TBitmap bmp;
    TBitmapFixture() {
        bmp.SetSize(40, 30);
        // Whatever the setup has logged is dropped, so tests can check exact entry counts.
        ClearDrawLog();
    }
    AnsiString Path(const char* name) { return AnsiFromUtf8((dir.Path() / name).string()); }
};

TEST_F(TBitmapFixture, CanvasDrawsAndLogs) {
    TCanvas* c = bmp.Canvas();
    c->Brush()->SetColor(clBlue);
    // The right and bottom edges are outside the rectangle: pixel (9,9) is filled and (10,9) stays
    // white.
    c->FillRect(RECT{0, 0, 10, 10});
    c->Pen()->SetColor(clRed);
    c->MoveTo(0, 20);
    // The end point of a line is not drawn, so 9 is the last red column and 10 stays white.
    c->LineTo(10, 20);
    c->Font()->SetColor(clGreen);
    // The clear brush is what makes the text background transparent, as the logged BkMode shows
    // below.
    c->Brush()->SetStyle(bsClear);
    c->TextOut(12, 2, "Ab");
    EXPECT_EQ(c->Pixel(0, 0), clBlue);
    EXPECT_EQ(c->Pixel(9, 9), clBlue);
    EXPECT_EQ(c->Pixel(10, 9), clWhite);
    EXPECT_EQ(c->Pixel(9, 20), clRed);
    EXPECT_EQ(c->Pixel(10, 20), clWhite);
    auto texts = DrawLogOf(TDrawKind::Text);
    // Must stop here on a mismatch, because texts[0] would not exist in an empty log.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Color, ColorToRGB(clGreen));
    EXPECT_EQ(texts[0].BkMode, TRANSPARENT);
    EXPECT_EQ(texts[0].FontFace, "MS Sans Serif");
    EXPECT_EQ(texts[0].Target, bmp.Handle());
    // TextOut leaves the pen at the end of the text, on the same y: 12 plus the width of "Ab".
    EXPECT_EQ(c->PenPos(), (POINT{12 + c->TextWidth("Ab"), 2}));
    EXPECT_EQ(c->TextHeight("Ab"), 13);
    // TextRect fills its rectangle unless the brush is clear, and clips to it.
    c->Brush()->SetColor(clYellow);
    // Setting the yellow has made the clear brush solid again, so the rectangle is filled. The
    // text is 13 pixels high in a rectangle of 5, so without clipping it would reach below y = 25;
    // the two white checks lie just past the right and bottom edges.
    c->TextRect(RECT{20, 20, 30, 25}, 20, 20, "WWWW");
    EXPECT_EQ(c->Pixel(21, 20), clYellow);  // the cell's internal leading has no ink
    EXPECT_EQ(c->Pixel(30, 22), clWhite);
    EXPECT_EQ(c->Pixel(25, 25), clWhite);
    auto fills = DrawLogOf(TDrawKind::Fill);
    // TextRect has painted a background too, yet the log holds just the one FillRect: the
    // background of a text does not count as a Fill entry.
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].Rect, (RECT{0, 0, 10, 10}));
}

TEST_F(TBitmapFixture, CopyRectScalesThroughTheCopyMode) {
    TBitmap src;
    src.SetSize(2, 1);
    src.Canvas()->SetPixel(0, 0, clRed);
    src.Canvas()->SetPixel(1, 0, clBlue);
    TCanvas* c = bmp.Canvas();
    // A 2 x 1 source stretched to 4 x 2 turns each pixel into a 2 x 2 block, so red covers columns
    // 0 and 1, blue covers 2 and 3, and column 4 is outside.
    c->CopyRect(RECT{0, 0, 4, 2}, src.Canvas(), RECT{0, 0, 2, 1});
    EXPECT_EQ(c->Pixel(1, 1), clRed);
    EXPECT_EQ(c->Pixel(2, 0), clBlue);
    EXPECT_EQ(c->Pixel(4, 0), clWhite);
    // NOTSRCCOPY inverts the source bits: red (255, 0, 0) becomes (0, 255, 255). TColor keeps blue
    // in the high byte, hence 0xFFFF00 for cyan.
    c->SetCopyMode(NOTSRCCOPY);
    c->CopyRect(RECT{0, 5, 2, 6}, src.Canvas(), RECT{0, 0, 2, 1});
    EXPECT_EQ(c->Pixel(0, 5), TColor(0xFFFF00));  // not red: cyan
    auto blits = DrawLogOf(TDrawKind::Blit);
    ASSERT_EQ(blits.size(), 2u);
    // Entries come in call order, so index 1 is the inverted copy.
    EXPECT_EQ(blits[1].Rop, NOTSRCCOPY);
    EXPECT_EQ(blits[1].Source, src.Handle());
}

TEST_F(TBitmapFixture, LockCounts) {
    TCanvas* c = bmp.Canvas();
    c->Lock();
    c->Lock();
    EXPECT_EQ(c->LockCount(), 2);
    // The thread that already holds the lock gets it again. TryLock counts as a third lock, which
    // is why three Unlock calls follow.
    EXPECT_TRUE(c->TryLock());
    c->Unlock();
    c->Unlock();
    c->Unlock();
    EXPECT_EQ(c->LockCount(), 0);
}

TEST_F(TBitmapFixture, ResizeKeepsPixelsAndTellsListeners) {
    int changes = 0;
    bmp.OnChange = [&](TObject*) { ++changes; };
    bmp.Canvas()->SetPixel(39, 29, clRed);
    bmp.Canvas()->SetPixel(5, 5, clBlue);
    // The SetPixel calls above may have raised events of their own; only the resize is to be
    // counted.
    changes = 0;
    // Width and height change together and raise a single event. The bitmap gets wider but lower:
    // (39,29) is cut off, (5,5) keeps its colour and the new columns up to 59 are white.
    bmp.SetSize(60, 10);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(bmp.Width(), 60);
    EXPECT_EQ(bmp.Canvas()->Pixel(5, 5), clBlue);
    EXPECT_EQ(bmp.Canvas()->Pixel(59, 9), clWhite);
    // A side of zero makes the bitmap empty, and an empty bitmap has no handle at all.
    bmp.SetWidth(0);
    EXPECT_TRUE(bmp.Empty());
    EXPECT_EQ(bmp.Handle(), nullptr);
    TBitmap copy;
    bmp.SetSize(3, 3);
    bmp.Canvas()->SetPixel(1, 1, clRed);
    copy.Assign(&bmp);
    EXPECT_NE(copy.Handle(), bmp.Handle());
    EXPECT_EQ(copy.Canvas()->Pixel(1, 1), clRed);
    // Painting the source after Assign shows that the copy has pixels of its own.
    bmp.Canvas()->SetPixel(1, 1, clBlue);
    EXPECT_EQ(copy.Canvas()->Pixel(1, 1), clRed);
}

TEST_F(TBitmapFixture, TransparentDraw) {
    TBitmap glyph;
    glyph.SetSize(3, 1);
    glyph.Canvas()->SetPixel(0, 0, clOlive);
    glyph.Canvas()->SetPixel(1, 0, clRed);
    glyph.Canvas()->SetPixel(2, 0, clOlive);
    // The glyph is one row high, so its bottom-left pixel is (0,0), which is olive.
    EXPECT_EQ(glyph.TransparentColor(), clOlive);  // the bottom-left pixel
    glyph.SetTransparent(true);
    bmp.Canvas()->Brush()->SetColor(clBlue);
    bmp.Canvas()->FillRect(RECT{0, 0, 40, 30});
    // Both olive pixels are skipped and the blue below them shows through; only the red middle one
    // is painted, at x = 5 + 1.
    bmp.Canvas()->Draw(5, 5, &glyph);
    EXPECT_EQ(bmp.Canvas()->Pixel(5, 5), clBlue);
    EXPECT_EQ(bmp.Canvas()->Pixel(6, 5), clRed);
    EXPECT_EQ(bmp.Canvas()->Pixel(7, 5), clBlue);
    glyph.SetTransparent(false);
    // With transparency off the olive is painted like any colour. Stretched from 3 x 1 to 6 x 2,
    // each pixel is two wide: olive in 0 and 1, red in 2 and 3, olive in 4 and 5.
    bmp.Canvas()->StretchDraw(RECT{0, 10, 6, 12}, &glyph);
    EXPECT_EQ(bmp.Canvas()->Pixel(0, 10), clOlive);
    EXPECT_EQ(bmp.Canvas()->Pixel(2, 11), clRed);
    EXPECT_EQ(bmp.Canvas()->Pixel(5, 11), clOlive);
}

// Writes a BMP by hand, byte by byte, as the format's table lays it out.
std::vector<uint8_t> HandMadeBmp() {
    // 2 x 2, 24 bits, bottom-up: bottom row blue, green; top row red, white.
    const uint8_t bytes[] = {
        'B',  'M',  70,  0,   0,    0,    0, 0, 0, 0, 54, 0, 0, 0,  // file header
        40,   0,    0,   0,   2,    0,    0, 0, 2, 0, 0,  0, 1, 0, 24, 0,
        0,    0,    0,   0,   16,   0,    0, 0,                            // info header
        0xC4, 0x0E, 0,   0,   0xC4, 0x0E, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0,  // 96 DPI
        255,  0,    0,   0,   255,  0,    0, 0,                            // bottom row + pad
        0,    0,    255, 255, 255,  255,  0, 0,                            // top row + pad
    };
    // The 70 bytes are 14 + 40 of headers and two rows of 8: two pixels take 6 bytes and rows are
    // padded to a multiple of 4. Pixels are stored blue, green, red, so 255, 0, 0 is blue. The
    // resolution 0x0EC4 is 3780 pixels per metre, or 96 per inch.
    return std::vector<uint8_t>(bytes, bytes + sizeof bytes);
}

TEST_F(TBitmapFixture, BmpReadFromHandMadeBytes) {
    auto bytes = HandMadeBmp();
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
    // Writing leaves the position at the end, and loading starts from the current position.
    s.SetPosition(0);
    bmp.LoadFromStream(&s);
    EXPECT_EQ(bmp.Width(), 2);
    EXPECT_EQ(bmp.Height(), 2);
    // The file's first row is the bottom one, so blue and green must land at y = 1 and red and
    // white at y = 0. Full green is clLime; clGreen is the half-bright one.
    EXPECT_EQ(bmp.Canvas()->Pixel(0, 0), clRed);
    EXPECT_EQ(bmp.Canvas()->Pixel(1, 0), clWhite);
    EXPECT_EQ(bmp.Canvas()->Pixel(0, 1), clBlue);
    EXPECT_EQ(bmp.Canvas()->Pixel(1, 1), clLime);
    // Writing it back gives the same bytes.
    TMemoryStream out;
    bmp.SaveToStream(&out);
    // The sizes must agree first, or memcmp could read past the shorter buffer.
    ASSERT_EQ(out.Size(), static_cast<Int64>(bytes.size()));
    EXPECT_EQ(std::memcmp(out.Memory(), bytes.data(), bytes.size()), 0);
}

TEST_F(TBitmapFixture, BadBmpDataIsRefusedAndTheImageKept) {
    bmp.Canvas()->SetPixel(0, 0, clRed);
    HBITMAP before = bmp.Handle();
    auto good = HandMadeBmp();
    // Each row damages one field of the good file by its offset: 10 is the pixel offset, 14 the
    // header size, 18 the width, 22 the height, 28 the bit depth, 30 the compression and 46 the
    // number of palette colours. A cut at 30 falls inside the info header, a cut at 60 leaves 6 of
    // the 16 pixel bytes.
    struct {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"not BM", [](auto& b) { b[0] = 'X'; }},
        {"cut in the header", [](auto& b) { b.resize(30); }},
        {"cut in the pixels", [](auto& b) { b.resize(60); }},
        {"zero width", [](auto& b) { b[18] = 0; }},
        {"huge height",
         [](auto& b) {
             // Little-endian, these bytes make a height of 0x7FFFFF, over eight million rows, in a
             // file that holds two.
             b[22] = 0xFF;
             b[23] = 0xFF;
             b[24] = 0x7F;
         }},
        {"odd header size", [](auto& b) { b[14] = 41; }},
        {"bad depth", [](auto& b) { b[28] = 7; }},
        {"compressed", [](auto& b) { b[30] = 1; }},
        {"palette past the end",
         [](auto& b) {
             // An 8-bit image with 200 colours needs 800 bytes of palette after the headers, and
             // only 16 bytes follow them.
             b[28] = 8;
             b[46] = 200;
         }},
        {"pixels offset past the end", [](auto& b) { b[10] = 200; }},
    };
    for (const auto& c : cases) {
        // Every case spoils a fresh copy, so the damage does not add up from row to row.
        auto bytes = good;
        c.spoil(bytes);
        TMemoryStream s;
        s.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
        s.SetPosition(0);
        EXPECT_THROW(bmp.LoadFromStream(&s), EInvalidGraphic) << c.name;
        // The same handle after the exception means that a failed load leaves the old image in
        // place, which requires checking the data before replacing anything.
        EXPECT_EQ(bmp.Handle(), before) << c.name;
        EXPECT_EQ(bmp.Canvas()->Pixel(0, 0), clRed) << c.name;
    }
}

// The system's Python, where Debian's python3-pil installs (a python3 earlier on PATH may be
// another installation without it).
int RunPython(const std::string& script) {
    // The script stands between double quotes on a shell command line, so it may use only single
    // quotes itself and no characters that the shell expands there.
    std::string cmd = "/usr/bin/python3 -c \"" + script + "\"";
    // The result is 0 only if Python ends normally; a failed assert or an exception in the script
    // gives another value.
    return std::system(cmd.c_str());
}

TEST_F(TBitmapFixture, BmpFilesOpenInAnotherTool) {
    ASSERT_EQ(RunPython("import PIL"), 0) << "Python's PIL is missing (package python3-pil)";
    bmp.SetSize(5, 3);
    bmp.Canvas()->SetPixel(0, 0, clRed);
    bmp.Canvas()->SetPixel(4, 2, clBlue);
    // The three channels differ so that swapped ones are noticed: TColor 0x123456 has blue 0x12,
    // green 0x34 and red 0x56, and PIL reports them red first.
    bmp.Canvas()->SetPixel(2, 1, TColor(0x123456));
    AnsiString ours = Path("ours.bmp");
    bmp.SaveToFile(ours);
    std::string check = "from PIL import Image; im = Image.open('" + Utf8Of(ours) +
                        "').convert('RGB'); assert im.size == (5, 3), im.size; "
                        "assert im.getpixel((0, 0)) == (255, 0, 0); "
                        "assert im.getpixel((4, 2)) == (0, 0, 255); "
                        "assert im.getpixel((2, 1)) == (0x56, 0x34, 0x12); "
                        "assert im.getpixel((1, 1)) == (255, 255, 255)";
    EXPECT_EQ(RunPython(check), 0);
    // And the other way: 8-bit palette, 24-bit, 32-bit and 1-bit files written by PIL.
    struct {
        const char* name;
        const char* mode;
    } modes[] = {{"p8.bmp", "P"}, {"rgb.bmp", "RGB"}, {"rgba.bmp", "RGBA"}, {"mono.bmp", "1"}};
    // Seven pixels do not fill a multiple of four bytes in the 1-bit, 8-bit and 24-bit files, so
    // row padding is covered. The black pixels sit in two opposite corners, so an image flipped
    // one way would fail. Black and white are the only colours, as the 1-bit mode can hold no
    // others.
    for (const auto& m : modes) {
        AnsiString theirs = Path(m.name);
        std::string make =
            std::string(
                "from PIL import Image; im = Image.new('RGB', (7, 4), (255, 255, 255)); "
                "im.putpixel((0, 0), (0, 0, 0)); im.putpixel((6, 3), (0, 0, 0)); ") +
            "im.convert('" + m.mode + "').save('" + Utf8Of(theirs) + "')";
        ASSERT_EQ(RunPython(make), 0) << m.name;
        TBitmap b;
        b.LoadFromFile(theirs);
        EXPECT_EQ(b.Width(), 7) << m.name;
        EXPECT_EQ(b.Height(), 4) << m.name;
        EXPECT_EQ(b.Canvas()->Pixel(0, 0), clBlack) << m.name;
        EXPECT_EQ(b.Canvas()->Pixel(6, 3), clBlack) << m.name;
        EXPECT_EQ(b.Canvas()->Pixel(3, 2), clWhite) << m.name;
    }
}

TEST_F(TBitmapFixture, MonochromeBmpRoundTrip) {
    bmp.SetMonochrome(true);
    bmp.SetSize(9, 2);
    // The ninth pixel of a row is the first one in its second byte, so this covers the step across
    // a byte boundary.
    bmp.Canvas()->SetPixel(8, 1, clBlack);
    TMemoryStream s;
    bmp.SaveToStream(&s);
    // Two headers, a palette of two 4-byte entries, and two rows whose 9 bits take 2 bytes, padded
    // to 4.
    EXPECT_EQ(s.Size(), 14 + 40 + 8 + 2 * 4);
    s.SetPosition(0);
    TBitmap back;
    back.LoadFromStream(&s);
    EXPECT_TRUE(back.Monochrome());
    EXPECT_EQ(back.Canvas()->Pixel(8, 1), clBlack);
    EXPECT_EQ(back.Canvas()->Pixel(7, 1), clWhite);
}

TEST_F(TBitmapFixture, PngSnapshot) {
    bmp.Canvas()->Brush()->SetColor(clRed);
    bmp.Canvas()->FillRect(RECT{0, 0, 40, 30});
    AnsiString png = Path("snap.png");
    bmp.SaveToPng(png);
    std::ifstream in(Utf8Of(png), std::ios::binary);
    char sig[8] = {};
    in.read(sig, 8);
    // These eight bytes open every PNG file. They include line ends, which is why the stream is
    // opened as binary.
    EXPECT_EQ(std::memcmp(sig, "\x89PNG\r\n\x1a\n", 8), 0);
    ASSERT_EQ(RunPython("import PIL"), 0) << "Python's PIL is missing (package python3-pil)";
    EXPECT_EQ(RunPython("from PIL import Image; im = Image.open('" + Utf8Of(png) +
                        "').convert('RGB'); assert im.size == (40, 30); assert im.getpixel((39, "
                        "29)) == (255, 0, 0)"),
              0);
    TBitmap empty;
    // A bitmap without a size has no pixels to write, so saving raises an error.
    EXPECT_THROW(empty.SaveToPng(png), EInvalidGraphic);
}

// BitmapPixels gives one 32-bit value per pixel, even for the 1-bit mask, with red in the high
// byte. That is the reverse of COLORREF, so 0xFF0000 is red here.
TEST(Graphics, IconsDrawMasked) {
    HBITMAP mask = CreateBitmap(2, 1, 1, 1, nullptr);
    HBITMAP color = CreateBitmap(2, 1, 1, 32, nullptr);
    BitmapPixels(mask)[0] = 0;          // opaque
    BitmapPixels(mask)[1] = 0xFFFFFF;   // transparent
    BitmapPixels(color)[0] = 0xFF0000;  // red
    BitmapPixels(color)[1] = 0;
    ICONINFO info{true, 0, 0, mask, color};
    TIcon icon;
    icon.SetHandle(CreateIconIndirect(&info));
    // CreateIconIndirect makes its own copies of both bitmaps, so the originals can go at once and
    // the icon must still draw.
    DeleteObject(mask);
    DeleteObject(color);
    EXPECT_EQ(icon.Width(), 2);
    EXPECT_EQ(icon.Height(), 1);
    TBitmap b;
    b.SetSize(4, 2);
    b.Canvas()->Brush()->SetColor(clBlue);
    b.Canvas()->FillRect(RECT{0, 0, 4, 2});
    // The icon covers (1,1) and (2,1). The first pixel is opaque and comes out red; the second is
    // masked and keeps the blue.
    b.Canvas()->Draw(1, 1, &icon);
    EXPECT_EQ(b.Canvas()->Pixel(1, 1), clRed);
    EXPECT_EQ(b.Canvas()->Pixel(2, 1), clBlue);
    TIcon copy;
    copy.Assign(&icon);
    EXPECT_NE(copy.Handle(), icon.Handle());
    EXPECT_EQ(copy.Width(), 2);
    // An icon's size comes from its image and cannot be set.
    EXPECT_THROW(copy.SetWidth(5), EInvalidGraphic);
}

}  // namespace
