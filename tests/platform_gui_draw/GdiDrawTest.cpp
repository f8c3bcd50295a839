// Objects, device contexts, clipping and the pixel primitives, checked through pixels and
// the drawing log.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "platform/gui/Gdi.h"
#include "platform/gui/GdiLog.h"

namespace {

// Black is not named here, so the tests compare a black pixel with plain 0u, which is what RGB(0,
// 0, 0) yields.
constexpr COLORREF kWhite = RGB(255, 255, 255), kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);

// A 20 x 20 white bitmap in a memory DC.
struct TSurface : testing::Test {
    // Members are initialised in the order they are declared, so the log session exists before the
    // first device call, dc and bmp exist before SelectObject uses them, and the session is the
    // last member destroyed. Reordering these fields would break the setup.
    TDrawLogSession drawLog;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(20, 20, 1, 32, nullptr);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    // Tests read kWhite as "nothing was drawn here", so the surface must be painted first. The log
    // is cleared after the fill; otherwise that fill would be counted among the records of the
    // test itself.
    TSurface() {
        RECT r{0, 0, 20, 20};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ClearDrawLog();
    }
    ~TSurface() override {
        // The bitmap has to leave the DC before it is deleted, because an object that is still
        // selected is not deleted, as the font case in LifetimeAndTypes shows.
        SelectObject(dc, oldBmp);
        DeleteDC(dc);
        DeleteObject(bmp);
    }
    // GetPixel takes logical coordinates, so a shifted window origin moves what is read and a clip
    // hides pixels. Tests that change either one reset it before they call this.
    COLORREF At(int x, int y) { return GetPixel(dc, x, y); }
};

TEST(GdiObjects, LifetimeAndTypes) {
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HBRUSH brush = CreateSolidBrush(kRed);
    HFONT font = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
    HBITMAP bmp = CreateBitmap(4, 4, 1, 32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    // Stock objects must report the same type as created ones, and a null handle must give type 0
    // rather than fail in some other way.
    struct {
        const char* name;
        HGDIOBJ obj;
        DWORD type;
    } cases[] = {{"pen", pen, OBJ_PEN},
                 {"brush", brush, OBJ_BRUSH},
                 {"font", font, OBJ_FONT},
                 {"bitmap", bmp, OBJ_BITMAP},
                 {"memory dc", dc, OBJ_MEMDC},
                 {"stock pen", GetStockObject(BLACK_PEN), OBJ_PEN},
                 {"system font", GetStockObject(SYSTEM_FONT), OBJ_FONT},
                 {"nil", nullptr, 0u}};
    for (const auto& c : cases) EXPECT_EQ(GetObjectType(c.obj), c.type) << c.name;
    // A selected object is not deleted; once deselected it is, and its handle is unknown.
    HGDIOBJ old = SelectObject(dc, font);
    EXPECT_FALSE(DeleteObject(font));
    EXPECT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
    // Putting the previous font back releases the test's font, which lets the loop below expect
    // DeleteObject to succeed on it.
    SelectObject(dc, old);
    // Each handle is deleted twice. The first call succeeds and the type drops to 0; the second
    // must report failure. Nothing is created in between, so a handle value cannot have been
    // reused for a new object.
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(pen), static_cast<HGDIOBJ>(brush),
                      static_cast<HGDIOBJ>(font), static_cast<HGDIOBJ>(bmp)}) {
        EXPECT_TRUE(DeleteObject(o));
        EXPECT_EQ(GetObjectType(o), 0u);
        EXPECT_FALSE(DeleteObject(o));
    }
    // Deleting a stock object answers success but must leave it alive, since the fixtures keep
    // asking for the same white brush.
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(GetObjectType(dc), 0u);
}

TEST(GdiObjects, LogFontFaceIsZeroPadded) {
    LOGFONT in{};
    in.lfHeight = -13;
    in.lfWeight = FW_BOLD;
    in.lfEscapement = 900;
    // The name is set up with rubbish behind its terminator: 13 bytes cover "Arial" (5), the null
    // (1) and "garbage" (7), and the rest of the field stays 'x'. Copying the field byte by byte
    // would carry all that along, and the loop at the end would notice it.
    std::memset(in.lfFaceName, 'x', sizeof in.lfFaceName);
    std::memcpy(in.lfFaceName, "Arial\0garbage", 13);
    HFONT f = CreateFontIndirect(&in);
    LOGFONT out;
    // Prefilling with 0x55 proves that the zeros found later were written by GetObject and were
    // not there already.
    std::memset(&out, 0x55, sizeof out);
    // A null buffer asks for the size needed. A buffer one byte too short gets 0 as the answer, so
    // a partial LOGFONT is not reported as success.
    EXPECT_EQ(GetObject(f, 0, nullptr), static_cast<int>(sizeof(LOGFONT)));
    EXPECT_EQ(GetObject(f, sizeof(LOGFONT) - 1, &out), 0);
    ASSERT_EQ(GetObject(f, sizeof out, &out), static_cast<int>(sizeof(LOGFONT)));
    EXPECT_EQ(out.lfHeight, -13);
    EXPECT_EQ(out.lfWeight, FW_BOLD);
    EXPECT_EQ(out.lfEscapement, 900);
    EXPECT_STREQ(out.lfFaceName, "Arial");
    // Index 5 is the terminator right after "Arial"; from there to the end of the field every byte
    // must be zero.
    for (size_t i = 5; i < sizeof out.lfFaceName; ++i) EXPECT_EQ(out.lfFaceName[i], 0) << i;
    DeleteObject(f);
}

TEST(GdiObjects, BitmapInOneDcAtATime) {
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(2, 2, 1, 32, nullptr);
    // SelectObject answers the bitmap selected before, and a memory DC starts out with one, so a
    // non-null answer means success and null means refusal.
    HGDIOBJ oldA = SelectObject(a, bmp);
    EXPECT_NE(oldA, nullptr);
    // The bitmap is still held by the first DC, so the second one is refused. After the first DC
    // gets its old bitmap back, the same call succeeds.
    EXPECT_EQ(SelectObject(b, bmp), nullptr);
    SelectObject(a, oldA);
    HGDIOBJ oldB = SelectObject(b, bmp);
    EXPECT_NE(oldB, nullptr);
    // Released from the second DC as well, so that the DeleteObject at the end can answer true.
    SelectObject(b, oldB);
    DeleteDC(a);
    DeleteDC(b);
    EXPECT_TRUE(DeleteObject(bmp));
}

TEST(GdiObjects, DeviceCaps) {
    HDC mem = CreateCompatibleDC(nullptr);
    HDC prn = CreateDC("WINSPOOL", "Printer", nullptr, nullptr);
    // The printer's figures agree with one another as an A4 page at 300 dpi: 210 mm / 25.4 * 300
    // is 2480.3, given as 2480 pixels across, and 297 mm gives 3507.9, given as 3508 down.
    struct {
        const char* name;
        HDC dc;
        int index, value;
    } cases[] = {{"screen dpi x", mem, LOGPIXELSX, 96},
                 {"screen dpi y", mem, LOGPIXELSY, 96},
                 {"screen kind", mem, TECHNOLOGY, DT_RASDISPLAY},
                 {"printer dpi", prn, LOGPIXELSY, 300},
                 {"printer kind", prn, TECHNOLOGY, DT_RASPRINTER},
                 {"printer width", prn, HORZRES, 2480},
                 {"printer height", prn, VERTRES, 3508},
                 {"printer mm", prn, HORZSIZE, 210}};
    for (const auto& c : cases) EXPECT_EQ(GetDeviceCaps(c.dc, c.index), c.value) << c.name;
    // A printer DC records what is drawn and keeps no pixels.
    TDrawLogSession drawLog;
    TextOut(prn, 100, 100, "x", 1);
    EXPECT_EQ(DrawLogOf(TDrawKind::Text).size(), 1u);
    // With no bitmap behind it, a printer DC can be checked through the log alone; there are no
    // pixels to read back.
    EXPECT_EQ(DCBitmap(prn), nullptr);
    DeleteDC(prn);
    DeleteDC(mem);
}

TEST_F(TSurface, SaveAndRestoreState) {
    SetTextColor(dc, kRed);
    SetWindowOrgEx(dc, 3, 4, nullptr);
    // SaveDC answers the depth of the stack after the push. Level 1 holds red text, the origin (3,
    // 4) and the unrestricted clip.
    int first = SaveDC(dc);
    EXPECT_EQ(first, 1);
    SetTextColor(dc, kBlue);
    // The origin is still (3, 4) here, so this rectangle lies at (-3, -4) to (-1, -2) on the
    // device, off the surface. From now on nothing is visible until the clip is restored.
    IntersectClipRect(dc, 0, 0, 2, 2);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    EXPECT_EQ(SaveDC(dc), 2);
    SetTextColor(dc, kWhite);
    // A negative number counts back from the top: -1 pops level 2, which was saved with blue text.
    // The white set afterwards is lost.
    EXPECT_TRUE(RestoreDC(dc, -1));
    EXPECT_EQ(GetTextColor(dc), kBlue);
    // A positive number names a level. Restoring level 1 also removes it from the stack, which is
    // why both calls at the end of the test fail.
    EXPECT_TRUE(RestoreDC(dc, first));
    EXPECT_EQ(GetTextColor(dc), kRed);
    POINT org{};
    GetWindowOrgEx(dc, &org);
    EXPECT_EQ(org, (POINT{3, 4}));
    // With the origin back at (3, 4) this is device pixel (7, 6). It is visible only if the clip
    // came back together with the colour and the origin.
    EXPECT_TRUE(PtVisible(dc, 10, 10));
    EXPECT_FALSE(RestoreDC(dc, -1));
    EXPECT_FALSE(RestoreDC(dc, 1));
}

TEST_F(TSurface, Clipping) {
    // Right and bottom edges are exclusive. The clip 2, 3, 10, 10 holds columns 2 to 9 and rows 3
    // to 9, and the hole 4, 4, 7, 7 takes out 4 to 6, so x = 7 is visible again.
    struct {
        const char* name;
        int x, y;
        bool visible;
    } afterIntersect[] = {{"inside top-left", 2, 3, true},  {"inside bottom-right", 9, 9, true},
                          {"right edge", 10, 5, false},     {"bottom edge", 5, 10, false},
                          {"left of it", 1, 5, false},      {"excluded hole", 5, 5, false},
                          {"hole's right edge", 7, 5, true}};
    EXPECT_EQ(IntersectClipRect(dc, 2, 3, 10, 10), SIMPLEREGION);
    // Cutting a hole out of the middle leaves a region that is no longer one rectangle, hence
    // COMPLEXREGION in place of SIMPLEREGION.
    EXPECT_EQ(ExcludeClipRect(dc, 4, 4, 7, 7), COMPLEXREGION);
    for (const auto& c : afterIntersect)
        EXPECT_EQ(PtVisible(dc, c.x, c.y) != 0, c.visible) << c.name;
    // The hole touches no edge of the clip, so the bounding box is still the whole intersected
    // rectangle. The return value is what tells that the region is not solid.
    RECT box{};
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
    EXPECT_EQ(box, (RECT{2, 3, 10, 10}));
    // Fills obey the clip: the hole and the outside keep their white.
    RECT all{0, 0, 20, 20};
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(dc, &all, red);
    // A null region removes the clip. This must come before the reads, because some of the points
    // checked lie in the hole or outside the clip.
    EXPECT_EQ(SelectClipRgn(dc, nullptr), SIMPLEREGION);
    EXPECT_EQ(At(2, 3), kRed);
    EXPECT_EQ(At(9, 9), kRed);
    EXPECT_EQ(At(5, 5), kWhite);
    EXPECT_EQ(At(10, 9), kWhite);
    EXPECT_EQ(At(1, 3), kWhite);
    EXPECT_TRUE(PtVisible(dc, 19, 19));
    // Without a clip the surface still sets the limit: column 19 is the last of 20.
    EXPECT_FALSE(PtVisible(dc, 20, 19));
    // Equal left and right edges make an empty rectangle, so the clip becomes NULLREGION and no
    // point of the surface is visible afterwards.
    EXPECT_EQ(IntersectClipRect(dc, 5, 5, 5, 9), NULLREGION);
    DeleteObject(red);
}

TEST_F(TSurface, WindowOriginShiftsDrawing) {
    // The device position is the logical one minus the origin: 0 - (-5) = 5 and 0 - (-6) = 6. The
    // 2 x 2 fill therefore lands on columns 5 and 6, rows 6 and 7.
    SetWindowOrgEx(dc, -5, -6, nullptr);
    RECT r{0, 0, 2, 2};
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(dc, &r, red);
    // At reads in logical coordinates too, so the origin returns to zero first; otherwise the
    // reads would shift along with the fill and the test would prove nothing.
    SetWindowOrgEx(dc, 0, 0, nullptr);
    EXPECT_EQ(At(5, 6), kRed);
    EXPECT_EQ(At(6, 7), kRed);
    EXPECT_EQ(At(4, 6), kWhite);
    EXPECT_EQ(At(7, 8), kWhite);
    // The log keeps the caller's coordinates.
    auto fills = DrawLogOf(TDrawKind::Fill);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].Rect, r);
    EXPECT_EQ(fills[0].Color, kRed);
    EXPECT_EQ(fills[0].Target, bmp);
    DeleteObject(red);
}

TEST_F(TSurface, LinesLeaveOutTheEndPixel) {
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HGDIOBJ old = SelectObject(dc, pen);
    // The four directions cover both step signs and both axes. In each case the pixel before the
    // end is drawn and the end itself is not, so joined lines touch each corner once.
    struct {
        const char* name;
        POINT from, to, lastDrawn, end;
    } cases[] = {{"horizontal", {2, 2}, {8, 2}, {7, 2}, {8, 2}},
                 {"vertical", {3, 4}, {3, 9}, {3, 8}, {3, 9}},
                 {"leftwards", {15, 12}, {10, 12}, {11, 12}, {10, 12}},
                 {"diagonal", {1, 14}, {5, 18}, {4, 17}, {5, 18}}};
    for (const auto& c : cases) {
        MoveToEx(dc, c.from.X, c.from.Y, nullptr);
        LineTo(dc, c.to.X, c.to.Y);
        EXPECT_EQ(At(c.from.X, c.from.Y), kRed) << c.name;
        EXPECT_EQ(At(c.lastDrawn.X, c.lastDrawn.Y), kRed) << c.name;
        EXPECT_EQ(At(c.end.X, c.end.Y), kWhite) << c.name;
        // The current position moves to the full end point, although that pixel stays white, so
        // that the next LineTo starts there and draws it.
        POINT pos{};
        GetCurrentPositionEx(dc, &pos);
        EXPECT_EQ(pos, c.to) << c.name;
    }
    POINT poly[] = {{10, 1}, {14, 1}, {14, 5}};
    Polyline(dc, poly, 3);
    EXPECT_EQ(At(13, 1), kRed);
    EXPECT_EQ(At(14, 1), kRed);  // the corner is the start of the second segment
    EXPECT_EQ(At(14, 4), kRed);
    EXPECT_EQ(At(14, 5), kWhite);
    auto lines = DrawLogOf(TDrawKind::Line);
    // Four LineTo calls and one Polyline make five records. MoveToEx adds none, and the Polyline
    // counts as a single record carrying its three points.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4].Points.size(), 3u);
    EXPECT_EQ(lines[0].Color, kRed);
    EXPECT_EQ(lines[0].Width, 1);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The pixels of a line as the step-by-step walk sets them (the end pixel left out): the
// oracle of the clipped walk.
std::vector<POINT> WalkedLine(POINT a, POINT b) {
    std::vector<POINT> out;
    // The operands are widened before the subtraction, since the distance between two LONG values
    // may not fit in a LONG.
    long long dx = std::llabs(static_cast<long long>(b.X) - a.X);
    long long dy = -std::llabs(static_cast<long long>(b.Y) - a.Y);
    int sx = a.X < b.X ? 1 : -1, sy = a.Y < b.Y ? 1 : -1;
    long long err = dx + dy, x = a.X, y = a.Y;
    while (!(x == b.X && y == b.Y)) {
        out.push_back(POINT{static_cast<LONG>(x), static_cast<LONG>(y)});
        // Both tests below use the error as it was before this step. Taking it once lets x and y
        // move together on a diagonal step; recomputing it after the x move would change the path.
        long long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    return out;
}

// Lines that start or end far outside the surface set the same pixels inside it as the
// whole walk would, and cost no more than one across it.
TEST_F(TSurface, LinesAreClippedBeforeTheyAreWalked) {
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HGDIOBJ old = SelectObject(dc, pen);
    // Some lines cross the surface and others miss it. The one "passing below" keeps to rows 21 to
    // 25, so nothing may be drawn. The one going "up and leftwards" follows y = x - 10 and enters
    // only at (10, 0) to (19, 9). A clip that restarted the walk with the wrong error term would
    // shift pixels by one.
    struct {
        const char* name;
        POINT from, to;
    } cases[] = {
        {"inside", {1, 2}, {17, 9}},
        {"steep, inside", {3, 1}, {7, 19}},
        {"in from the left", {-3000, -700}, {15, 11}},
        {"out to the right", {2, 3}, {4000, 1500}},
        {"across, shallow", {-5000, 30}, {5000, -20}},
        {"across, steep", {-37, -4000}, {41, 4100}},
        {"passing below", {-100, 25}, {300, 21}},
        {"up and leftwards", {3000, 2990}, {-3000, -3010}},
        {"one pixel", {5, 5}, {6, 6}},
    };
    for (const auto& c : cases) {
        RECT all{0, 0, 20, 20};
        // The comparison covers the whole surface, so red left from the previous case would count
        // as an error.
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        MoveToEx(dc, c.from.X, c.from.Y, nullptr);
        LineTo(dc, c.to.X, c.to.Y);
        // Marks are stored row first, as want[y][x]. Points of the walk outside the surface are
        // dropped before indexing, because the far lines run thousands of pixels beyond the array.
        bool want[20][20] = {};
        for (POINT p : WalkedLine(c.from, c.to))
            if (p.X >= 0 && p.X < 20 && p.Y >= 0 && p.Y < 20) want[p.Y][p.X] = true;
        // Checking all 400 pixels catches extra pixels as well as missing ones; the assertion ends
        // the test at the first difference.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(At(x, y) == kRed, want[y][x]) << c.name << " at " << x << "," << y;
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Coordinates, extents and heights at the ends of the integer range draw what fits and
// stop: no step of the arithmetic overflows (the sanitizers' build checks it).
TEST_F(TSurface, ExtremeCoordinatesAndExtents) {
    const int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HBRUSH blue = CreateSolidBrush(kBlue);
    HGDIOBJ oldBrush = SelectObject(dc, blue);
    HDC src = CreateCompatibleDC(nullptr);
    HBITMAP sb = CreateBitmap(4, 4, 1, 32, nullptr);
    HGDIOBJ oldSrc = SelectObject(src, sb);
    // The cases only have to run to the end; no pixels are compared. They share dc, src and the
    // brushes and run in order, so a case that changes the origin or the font must put it back
    // itself.
    struct {
        const char* name;
        std::function<void()> draw;
    } cases[] = {
        {"a line over the whole range",
         [&] {
             // The two ends lie 4294967295 apart on each axis, twice what an int can hold, so the
             // distance cannot be computed in 32 bits.
             MoveToEx(dc, kMin, kMin, nullptr);
             LineTo(dc, kMax, kMax);
         }},
        {"a line from the top end",
         [&] {
             MoveToEx(dc, kMax, 3, nullptr);
             LineTo(dc, 0, 3);
         }},
        {"a line with the window origin at the end",
         [&] {
             // Taking away an origin of kMin adds 2147483648: for x = kMax the device position is
             // 4294967295, already out of the int range before any clipping is done.
             SetWindowOrgEx(dc, kMin, kMin, nullptr);
             MoveToEx(dc, kMax, 0, nullptr);
             LineTo(dc, 0, kMax);
             SetWindowOrgEx(dc, 0, 0, nullptr);
         }},
        {"a polygon at the corners",
         [&] {
             POINT pts[] = {{kMin, kMin}, {kMax, kMin}, {kMax, kMax}, {kMin, kMax}};
             Polygon(dc, pts, 4);
         }},
        {"a rectangle over the range", [&] { Rectangle(dc, kMin, kMin, kMax, kMax); }},
        {"a fill over the range",
         [&] {
             // Its width does not fit in an int either, so the fill has to be cut to the surface
             // by comparing edges and not by multiplying out an extent.
             RECT r{kMin, kMin, kMax, kMax};
             FillRect(dc, &r, blue);
         }},
        {"stretching from huge extents",
         [&] { StretchBlt(dc, 0, 0, 20, 20, src, kMin, kMin, kMax, kMax, SRCCOPY); }},
        {"stretching to huge extents",
         [&] { StretchBlt(dc, kMin, kMin, kMax, kMax, src, 0, 0, 4, 4, SRCCOPY); }},
        {"mirrored stretching at the ends",
         [&] { StretchBlt(dc, kMax, 0, kMin, 20, src, 0, 0, kMax, 4, SRCCOPY); }},
        {"a font of the largest height",
         [&] {
             // A negative height gives the em size by its magnitude, and the magnitude of kMin is
             // one more than kMax, so simply negating it would overflow.
             HFONT f = CreateFont(kMin, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                                  "Arial");
             HGDIOBJ o = SelectObject(dc, f);
             TextOut(dc, 0, 0, "A", 1);
             RECT r{0, 0, 20, 20};
             DrawText(dc, "A b", 3, &r, DT_WORDBREAK);
             SelectObject(dc, o);
             DeleteObject(f);
             // A positive height asks for the cell, so this call takes the other path, where the
             // em size is derived from the cell height.
             f = CreateFont(kMax, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                            "Arial");
             o = SelectObject(dc, f);
             TextOut(dc, 0, 0, "A", 1);
             SelectObject(dc, o);
             DeleteObject(f);
         }},
        {"text at the ends", [&] { TextOut(dc, kMax, kMin, "AB", 2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.draw();
    }
    // kMax - kMin is 2^32 - 1, which wraps to -1; in the next line kMin - kMax wraps to 1. Callers
    // must not take the sign of Width or Height as proof of order for such rectangles.
    EXPECT_EQ((RECT{kMin, 0, kMax, 0}).Width(), -1);  // as the platform's 32-bit arithmetic
    EXPECT_EQ((RECT{0, kMax, 0, kMin}).Height(), 1);
    SelectObject(src, oldSrc);
    DeleteDC(src);
    DeleteObject(sb);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(blue);
    DeleteObject(pen);
}

TEST_F(TSurface, FillsFramesAndPatBlt) {
    HBRUSH blue = CreateSolidBrush(kBlue);
    RECT frame{2, 2, 8, 6};
    // The frame is one pixel thick and lies inside the rectangle: the last column is 7 and the
    // last row 5, while (3, 3) is interior and stays white.
    FrameRect(dc, &frame, blue);
    EXPECT_EQ(At(2, 2), kBlue);
    EXPECT_EQ(At(7, 5), kBlue);
    EXPECT_EQ(At(3, 3), kWhite);
    EXPECT_EQ(At(8, 5), kWhite);
    // A system-colour index plus one stands for its brush.
    RECT sys{10, 10, 12, 12};
    FillRect(dc, &sys, reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1)));
    EXPECT_EQ(At(10, 10), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(At(11, 11), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(At(12, 11), kWhite);
    // PatBlt takes a size and not a right and bottom edge: 3 x 2 from (14, 14) covers columns 14
    // to 16 and rows 14 and 15.
    PatBlt(dc, 14, 14, 3, 2, BLACKNESS);
    EXPECT_EQ(At(14, 14), 0u);
    EXPECT_EQ(At(16, 15), 0u);
    EXPECT_EQ(At(17, 15), kWhite);
    EXPECT_EQ(At(16, 16), kWhite);
    auto fills = DrawLogOf(TDrawKind::Fill);
    // FillRect and PatBlt both log as Fill, the second with its raster operation. FrameRect has a
    // kind of its own and is not counted here.
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[1].Rop, BLACKNESS);
    EXPECT_EQ(DrawLogOf(TDrawKind::Frame).size(), 1u);
    DeleteObject(blue);
}

// Solid fills, copied whole or combined pixel by pixel, on colour and monochrome bitmaps and
// through a clip of two rectangles: every pixel of the clipped rectangle and none outside.
TEST_F(TSurface, SolidFillsCoverExactlyTheClippedRectangle) {
    // PATINVERT combines brush and pixel by exclusive or: red 255 ^ 255 = 0 and green and blue 0 ^
    // 255 = 255, so a red brush over white gives cyan. On a monochrome bitmap a solid colour turns
    // black or white by its brightness; the greys 100 and 200 lie on either side of the limit.
    struct {
        const char* name;
        bool mono;
        DWORD rop;
        COLORREF brush, inside;  // the brush, the pixel inside over white
    } cases[] = {
        {"copy", false, PATCOPY, RGB(10, 200, 30), RGB(10, 200, 30)},
        {"invert with the pattern", false, PATINVERT, RGB(255, 0, 0), RGB(0, 255, 255)},
        {"copy on monochrome, dark", true, PATCOPY, RGB(100, 100, 100), RGB(0, 0, 0)},
        {"copy on monochrome, light", true, PATCOPY, RGB(200, 200, 200), RGB(255, 255, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HDC mdc = CreateCompatibleDC(nullptr);
        HBITMAP b = CreateBitmap(20, 20, 1, c.mono ? 1 : 32, nullptr);
        HGDIOBJ old = SelectObject(mdc, b);
        RECT all{0, 0, 20, 20};
        FillRect(mdc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // The clip: two rectangles side by side, with a gap between them.
        IntersectClipRect(mdc, 2, 2, 18, 18);
        ExcludeClipRect(mdc, 8, 0, 11, 20);
        HBRUSH brush = CreateSolidBrush(c.brush);
        HGDIOBJ oldBrush = SelectObject(mdc, brush);
        // The blit is wider than the clip on both sides and spans the gap, so a fill that ignored
        // the clip's separate rectangles would show in the gap or at the margins. Its rows are 4
        // to 13.
        PatBlt(mdc, 0, 4, 20, 10, c.rop);
        SelectClipRgn(mdc, nullptr);  // GetPixel answers only inside the clip
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                // The expected area is worked out here from the numbers alone, without asking the
                // clip, so an error in the region code cannot hide itself.
                bool in = y >= 4 && y < 14 && x >= 2 && x < 18 && !(x >= 8 && x < 11);
                ASSERT_EQ(GetPixel(mdc, x, y), in ? c.inside : kWhite) << x << "," << y;
            }
        // Brush and bitmap are both deselected before they are deleted; otherwise they would
        // outlive the case.
        SelectObject(mdc, oldBrush);
        SelectObject(mdc, old);
        DeleteObject(brush);
        DeleteObject(b);
        DeleteDC(mdc);
    }
}

TEST_F(TSurface, CheckeredPatternBrush) {
    // The platform's checkered brush: an 8 x 8 monochrome bitmap of alternating pixels,
    // painted in the text (black bits) and background (white bits) colours.
    uint16_t rows[8];
    // The leftmost pixel is the highest bit of a byte. 0xAA is 10101010, so even rows begin with a
    // white bit, and 0x55 shifts odd rows by one. Rows are 16 bits wide because CreateBitmap
    // expects each row padded to a word; the low byte holds the eight pixels.
    for (int y = 0; y < 8; ++y) rows[y] = static_cast<uint16_t>(y % 2 ? 0x55 : 0xAA);
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(pattern);
    DeleteObject(pattern);  // the brush keeps its own copy
    SetTextColor(dc, kRed);
    SetBkColor(dc, kBlue);
    RECT r{0, 0, 10, 10};
    FillRect(dc, &r, brush);
    EXPECT_EQ(At(0, 0), kBlue);
    EXPECT_EQ(At(1, 0), kRed);
    EXPECT_EQ(At(0, 1), kRed);
    // Pixel (9, 9) wraps to (1, 1) of the pattern; row 1 is 0x55, whose second bit from the left
    // is set, so it shows the background colour.
    EXPECT_EQ(At(9, 9), kBlue);
    EXPECT_EQ(At(8, 0), kBlue);  // the pattern repeats every 8 pixels
    DeleteObject(brush);
}

TEST_F(TSurface, BlitsWithRasterOperations) {
    HDC src = CreateCompatibleDC(nullptr);
    HBITMAP sb = CreateBitmap(2, 1, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(src, sb);
    SetPixel(src, 0, 0, RGB(0xF0, 0x0F, 0x33));
    SetPixel(src, 1, 0, RGB(0, 0, 0));
    // Each channel is combined separately. For "and" the last one is 0x33 & 0x0F = 0x03, for
    // "paint" 0x33 | 0x0C = 0x3F, for "invert" 0x33 ^ 0xFF = 0xCC. The last two operations ignore
    // the source.
    struct {
        const char* name;
        DWORD rop;
        COLORREF dest, expect;
    } cases[] = {{"copy", SRCCOPY, RGB(1, 2, 3), RGB(0xF0, 0x0F, 0x33)},
                 {"and", SRCAND, RGB(0xFF, 0xFF, 0x0F), RGB(0xF0, 0x0F, 0x03)},
                 {"paint", SRCPAINT, RGB(0x0F, 0x00, 0x0C), RGB(0xFF, 0x0F, 0x3F)},
                 {"invert", SRCINVERT, RGB(0xFF, 0xFF, 0xFF), RGB(0x0F, 0xF0, 0xCC)},
                 {"not copy", NOTSRCCOPY, RGB(1, 2, 3), RGB(0x0F, 0xF0, 0xCC)},
                 {"dest invert", DSTINVERT, RGB(0x10, 0x20, 0x30), RGB(0xEF, 0xDF, 0xCF)},
                 {"whiteness", WHITENESS, RGB(1, 2, 3), kWhite}};
    for (const auto& c : cases) {
        // The target pixel is set afresh for each case, since the result depends on it and the
        // previous blit has changed it.
        SetPixel(dc, 5, 5, c.dest);
        BitBlt(dc, 5, 5, 1, 1, src, 0, 0, c.rop);
        EXPECT_EQ(At(5, 5), c.expect) << c.name;
    }
    // Stretching doubles each source pixel; the last destination column is the last
    // source pixel.
    StretchBlt(dc, 0, 10, 4, 1, src, 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(At(0, 10), RGB(0xF0, 0x0F, 0x33));
    EXPECT_EQ(At(1, 10), RGB(0xF0, 0x0F, 0x33));
    EXPECT_EQ(At(2, 10), 0u);
    EXPECT_EQ(At(3, 10), 0u);
    EXPECT_EQ(At(4, 10), kWhite);
    // A negative width runs left from its start pixel, mirroring.
    StretchBlt(dc, 1, 12, -2, 1, src, 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(At(0, 12), 0u);
    EXPECT_EQ(At(1, 12), RGB(0xF0, 0x0F, 0x33));
    EXPECT_EQ(At(2, 12), kWhite);
    auto blits = DrawLogOf(TDrawKind::Blit);
    ASSERT_FALSE(blits.empty());
    // Record 0 is the "copy" case, the first blit of the loop; SetPixel does not log as a blit.
    EXPECT_EQ(blits[0].Source, sb);
    EXPECT_EQ(blits[0].Rop, SRCCOPY);
    SelectObject(src, old);
    DeleteDC(src);
    DeleteObject(sb);
}

TEST_F(TSurface, MonochromeConversions) {
    // Colour to monochrome: the source's background colour becomes white, the rest black;
    // monochrome to colour: white becomes the destination's background, black its text colour.
    HDC mono = CreateCompatibleDC(nullptr);
    HBITMAP mb = CreateBitmap(3, 1, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(mono, mb);
    SetPixel(dc, 0, 0, kRed);
    SetPixel(dc, 1, 0, kBlue);
    SetPixel(dc, 2, 0, kRed);
    // In the first blit dc is the source, so its background colour decides what becomes white:
    // red, blue, red turns into white, black, white.
    SetBkColor(dc, kRed);
    BitBlt(mono, 0, 0, 3, 1, dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(mono, 0, 0), kWhite);
    EXPECT_EQ(GetPixel(mono, 1, 0), 0u);
    EXPECT_EQ(GetPixel(mono, 2, 0), kWhite);
    // Now dc is the destination and its two colours are what the bits turn into. They are changed
    // to values not used before, so pixels left from the first half cannot pass for a result.
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkColor(dc, RGB(4, 5, 6));
    BitBlt(dc, 0, 5, 3, 1, mono, 0, 0, SRCCOPY);
    EXPECT_EQ(At(0, 5), RGB(4, 5, 6));
    EXPECT_EQ(At(1, 5), RGB(1, 2, 3));
    // Compatibility follows the bitmap selected in the DC, which is monochrome here, so this must
    // run before the old one is put back.
    HBITMAP compatible = CreateCompatibleBitmap(mono, 2, 2);
    EXPECT_TRUE(IsMonochromeBitmap(compatible));
    DeleteObject(compatible);
    SelectObject(mono, old);
    DeleteDC(mono);
    DeleteObject(mb);
}

TEST_F(TSurface, GradientRectangles) {
    // Vertex colours have 16 bits per channel and the upper byte is the pixel value. At column 5
    // of 10, red is 0xFF00 * 5 / 10 = 0x7F80, hence 127; at column 9, red is 58752 / 256 = 229 and
    // blue 6528 / 256 = 25, both cut and not rounded. The second vertex is exclusive.
    TRIVERTEX v[2] = {{0, 0, 0x0000, 0x0000, 0xFF00, 0}, {10, 4, 0xFF00, 0x0000, 0x0000, 0}};
    GRADIENT_RECT mesh{0, 1};
    ASSERT_TRUE(GradientFill(dc, v, 2, &mesh, 1, GRADIENT_FILL_RECT_H));
    EXPECT_EQ(At(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(At(5, 2), RGB(127, 0, 127));
    EXPECT_EQ(At(9, 3), RGB(229, 0, 25));
    EXPECT_EQ(At(10, 0), kWhite);
    EXPECT_EQ(At(0, 4), kWhite);
    TRIVERTEX w[2] = {{0, 10, 0, 0, 0, 0}, {2, 20, 0xFF00, 0xFF00, 0xFF00, 0}};
    ASSERT_TRUE(GradientFill(dc, w, 2, &mesh, 1, GRADIENT_FILL_RECT_V));
    EXPECT_EQ(At(1, 10), RGB(0, 0, 0));
    EXPECT_EQ(At(1, 19), RGB(229, 229, 229));
    // Index 2 is past the end of a two-vertex array. The call must fail, and the count of two
    // records below shows that the refused mesh is not logged.
    GRADIENT_RECT bad{0, 2};
    EXPECT_FALSE(GradientFill(dc, v, 2, &bad, 1, GRADIENT_FILL_RECT_H));
    auto log = DrawLogOf(TDrawKind::Gradient);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].Rect, (RECT{0, 0, 10, 4}));
    EXPECT_EQ(log[0].Color, RGB(0, 0, 255));
    EXPECT_EQ(log[0].Color2, RGB(255, 0, 0));
}

TEST_F(TSurface, EdgesInTheClassicColours) {
    const COLORREF light = GetSysColor(COLOR_3DLIGHT), hi = GetSysColor(COLOR_BTNHIGHLIGHT),
                   shadow = GetSysColor(COLOR_BTNSHADOW), dark = GetSysColor(COLOR_3DDKSHADOW),
                   face = GetSysColor(COLOR_BTNFACE);
    // The columns name the two one-pixel rings: the outer and inner line at the top and left, then
    // the inner and outer line at the bottom and right. The etched case omits BF_MIDDLE, so its
    // middle keeps the white background.
    struct {
        const char* name;
        UINT edge, flags;
        COLORREF outerTL, innerTL, innerBR, outerBR, middle;
    } cases[] = {
        {"raised", EDGE_RAISED, BF_RECT | BF_MIDDLE, light, hi, shadow, dark, face},
        {"sunken", EDGE_SUNKEN, BF_RECT | BF_MIDDLE, shadow, dark, light, hi, face},
        {"etched", EDGE_ETCHED, BF_RECT, shadow, hi, shadow, hi, kWhite},
        {"flat", EDGE_SUNKEN, BF_RECT | BF_FLAT | BF_MIDDLE, shadow, face, face, shadow, face}};
    for (const auto& c : cases) {
        RECT all{0, 0, 20, 20};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        RECT r{2, 2, 12, 12};
        // BF_ADJUST shrinks r past the two rings, from 2, 2, 12, 12 to 4, 4, 10, 10. The rectangle
        // is therefore declared anew for each case.
        DrawEdge(dc, &r, c.edge, c.flags | BF_ADJUST);
        EXPECT_EQ(At(2, 5), c.outerTL) << c.name;
        EXPECT_EQ(At(3, 5), c.innerTL) << c.name;
        EXPECT_EQ(At(10, 5), c.innerBR) << c.name;
        EXPECT_EQ(At(11, 5), c.outerBR) << c.name;
        EXPECT_EQ(At(11, 2), c.outerBR)
            << c.name;  // the top-right corner belongs to the right side
        EXPECT_EQ(At(6, 6), c.middle) << c.name;
        EXPECT_EQ(At(12, 5), kWhite) << c.name;
        EXPECT_EQ(r, (RECT{4, 4, 10, 10})) << c.name;
    }
    // Only the sides asked for.
    RECT all{0, 0, 20, 20};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT r{2, 2, 12, 12};
    // With one inner border and only BF_BOTTOM, a single line is drawn at row 11, the last row of
    // the rectangle; the other sides stay untouched.
    DrawEdge(dc, &r, BDR_RAISEDINNER, BF_BOTTOM);
    EXPECT_EQ(At(5, 11), shadow);
    EXPECT_EQ(At(5, 2), kWhite);
    EXPECT_EQ(At(2, 5), kWhite);
    auto edges = DrawLogOf(TDrawKind::Edge);
    ASSERT_EQ(edges.size(), 5u);
    // The log packs both arguments into one value: the edge in the upper 16 bits and the side
    // flags in the lower.
    EXPECT_EQ(edges[4].Flags, (BDR_RAISEDINNER << 16) | BF_BOTTOM);
}

TEST_F(TSurface, FrameControlsAndFocusRect) {
    struct {
        const char* name;
        UINT state;
        COLORREF topLeft, arrowAt;
    } cases[] = {
        {"up", DFCS_SCROLLUP, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_BTNTEXT)},
        {"combo", DFCS_SCROLLCOMBOBOX, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_BTNTEXT)},
        {"pushed flat", DFCS_SCROLLDOWN | DFCS_PUSHED | DFCS_FLAT, GetSysColor(COLOR_BTNSHADOW),
         GetSysColor(COLOR_BTNTEXT)},
        {"inactive", DFCS_SCROLLDOWN | DFCS_INACTIVE, GetSysColor(COLOR_3DLIGHT),
         GetSysColor(COLOR_BTNSHADOW)}};
    for (const auto& c : cases) {
        RECT r{0, 0, 16, 16};
        DrawFrameControl(dc, &r, DFC_SCROLL, c.state);
        EXPECT_EQ(At(0, 0), c.topLeft) << c.name;
        // Any pixel in the arrow colour within the central 8 x 8 square will do, so the test ties
        // down the arrow's colour without fixing its exact shape.
        bool found = false;
        for (int y = 4; y < 12; ++y)
            for (int x = 4; x < 12; ++x) found = found || At(x, y) == c.arrowAt;
        EXPECT_TRUE(found) << c.name;
    }
    auto controls = DrawLogOf(TDrawKind::FrameControl);
    ASSERT_EQ(controls.size(), 4u);
    EXPECT_EQ(controls[1].Flags, (DFC_SCROLL << 16) | DFCS_SCROLLCOMBOBOX);
    RECT all{0, 0, 20, 20};
    // The focus rectangle inverts what it finds, so the expected black and white hold only on a
    // white background; the controls have to be painted over first.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT f{2, 2, 9, 7};
    // Every other border pixel is inverted: (2, 2) and (4, 2) turn black while (3, 2) stays white.
    // The interior, such as (4, 4), is not touched.
    DrawFocusRect(dc, &f);
    EXPECT_EQ(At(2, 2), 0u);
    EXPECT_EQ(At(3, 2), kWhite);
    EXPECT_EQ(At(4, 2), 0u);
    EXPECT_EQ(At(4, 4), kWhite);
    // Inverting the same pixels again restores them. Callers rely on this to erase the mark, so
    // the second call needs exactly the same rectangle.
    DrawFocusRect(dc, &f);
    EXPECT_EQ(At(2, 2), kWhite);
    EXPECT_EQ(At(4, 2), kWhite);
}

TEST_F(TSurface, AlphaBlendThroughTheLookup) {
    using TAlpha = TAlphaBlendProc;
    auto blend = reinterpret_cast<TAlpha>(GetImageLibraryProc("AlphaBlend"));
    ASSERT_NE(blend, nullptr);
    HDC src = CreateCompatibleDC(nullptr);
    HBITMAP sb = CreateBitmap(1, 1, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(src, sb);
    SetPixel(src, 0, 0, RGB(0, 0, 0));
    // A constant alpha of 210 leaves 255 - 210 = 45 parts of the target. Black adds nothing, so
    // white becomes 255 * 45 / 255 = 45 in each channel.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 210, 0};
    EXPECT_TRUE(blend(dc, 3, 3, 1, 1, src, 0, 0, 1, 1, bf));
    EXPECT_EQ(At(3, 3), RGB(45, 45, 45));
    // Per-pixel alpha is refused with FALSE and is not drawn as something else.
    bf.AlphaFormat = AC_SRC_ALPHA;
    EXPECT_FALSE(blend(dc, 4, 4, 1, 1, src, 0, 0, 1, 1, bf));
    // The switch works by entry name, so GradientFill must still be found. It is not tied to any
    // DC, which is why it has to be turned back before the test ends.
    SetImageLibraryProcMissing("AlphaBlend", true);
    EXPECT_EQ(GetImageLibraryProc("AlphaBlend"), nullptr);
    EXPECT_NE(GetImageLibraryProc("GradientFill"), nullptr);
    SetImageLibraryProcMissing("AlphaBlend", false);
    EXPECT_NE(GetImageLibraryProc("AlphaBlend"), nullptr);
    EXPECT_EQ(GetImageLibraryProc("NoSuchEntry"), nullptr);
    SelectObject(src, old);
    DeleteDC(src);
    DeleteObject(sb);
}

}  // namespace
