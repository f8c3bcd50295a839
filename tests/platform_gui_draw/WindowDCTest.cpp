// Window device contexts: children paint into their form's surface at their offset, clipped
// to their own and their parents' client areas; BeginPaint clips to the update area.
#include <fstream>

#include "platform/gui/CanvasControl.h"
#include "platform/gui/GdiLog.h"
#include "platform/gui/WindowDC.h"
#include "platform/os/MessageLoop.h"
#include "platform/os/Messages.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);

struct TWindows : testing::Test {
    HWND form = CreateWindowEx(0, "TestForm", "Form", WS_POPUP | WS_BORDER, 100, 50, 80, 60, nullptr,
                               nullptr, nullptr, nullptr);
    // The form's client area starts at (1, 1) of its window rectangle (the border).
    HWND panel = CreateWindowEx(0, "TestPanel", "", WS_CHILD | WS_VISIBLE, 10, 10, 40, 30, form,
                                nullptr, nullptr, nullptr);
    HWND inner = CreateWindowEx(0, "TestInner", "", WS_CHILD | WS_VISIBLE, 30, 20, 20, 20, panel,
                                nullptr, nullptr, nullptr);
    ~TWindows() override { DestroyWindow(form); }
    COLORREF SurfaceAt(int x, int y) {
        HBITMAP s = WindowSurface(form);
        SIZE size = GetBitmapSize(s);
        return BitmapPixels(s)[static_cast<size_t>(y) * size.cx + x] == 0xFF0000u ? kRed
               : BitmapPixels(s)[static_cast<size_t>(y) * size.cx + x] == 0x0000FFu ? kBlue
                                                                                   : 0x1u;
    }
    void Paint(HWND wnd, COLORREF c) {
        HDC dc = GetDC(wnd);
        HBRUSH b = CreateSolidBrush(c);
        RECT r{-100, -100, 1000, 1000};
        FillRect(dc, &r, b);
        DeleteObject(b);
        ReleaseDC(wnd, dc);
    }
};

TEST_F(TWindows, ChildrenDrawAtTheirOffsetWithinTheirParents) {
    ASSERT_NE(WindowSurface(form), nullptr);
    EXPECT_EQ(WindowSurface(panel), WindowSurface(form));
    EXPECT_EQ(GetBitmapSize(WindowSurface(form)), (SIZE{80, 60}));
    ClearDrawLog();
    Paint(inner, kRed);
    auto fills = DrawLogOf(TDrawKind::Fill);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].Window, inner);
    EXPECT_EQ(fills[0].Target, WindowSurface(form));
    EXPECT_EQ(fills[0].Rect, (RECT{-100, -100, 1000, 1000}));
    // inner's client area: panel client (11, 11) + (30, 20) in the form's surface, 20 x 20,
    // cut by the panel's right (51) and bottom (41) edges.
    struct {
        const char* name;
        int x, y;
        bool red;
    } cases[] = {{"top-left", 41, 31, true},    {"panel's last column", 50, 40, true},
                 {"past the panel", 51, 35, false}, {"below the panel", 45, 41, false},
                 {"left of it", 40, 35, false},   {"above it", 45, 30, false}};
    for (const auto& c : cases) EXPECT_EQ(SurfaceAt(c.x, c.y) == kRed, c.red) << c.name;
    // A child's DC answers points in its own client coordinates.
    HDC dc = GetDC(inner);
    EXPECT_EQ(GetPixel(dc, 0, 0), kRed);
    EXPECT_TRUE(PtVisible(dc, 9, 9));
    EXPECT_FALSE(PtVisible(dc, 10, 5));
    EXPECT_EQ(WindowFromDC(dc), inner);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    ReleaseDC(inner, dc);
}

TEST_F(TWindows, ClipChildrenAndSiblings) {
    // Without the styles a parent paints over its children, as on the platform.
    Paint(inner, kBlue);
    Paint(panel, kRed);
    EXPECT_EQ(SurfaceAt(45, 35), kRed);
    SetWindowLongPtr(panel, GWL_STYLE, GetWindowLongPtr(panel, GWL_STYLE) | WS_CLIPCHILDREN);
    Paint(inner, kBlue);
    Paint(panel, kRed);
    EXPECT_EQ(SurfaceAt(45, 35), kBlue);  // inner's part is left out
    EXPECT_EQ(SurfaceAt(40, 35), kRed);   // the panel next to it
    // A sibling put below the panel leaves out, with WS_CLIPSIBLINGS, the part the panel
    // covers.
    HWND below = CreateWindowEx(0, "TestBelow", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 30, 30, form,
                                nullptr, nullptr, nullptr);
    SetWindowPos(below, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_EQ(GetWindow(below, GW_HWNDPREV), panel);
    Paint(panel, kRed);
    Paint(below, kBlue);
    EXPECT_EQ(SurfaceAt(1 + 5, 1 + 5), kBlue);     // below alone
    EXPECT_EQ(SurfaceAt(1 + 15, 1 + 15), kRed);    // under the panel
}

TEST_F(TWindows, BeginPaintClipsToTheUpdateArea) {
    ShowWindow(form, SW_SHOWNOACTIVATE);
    Paint(panel, kBlue);
    ValidateRect(panel, nullptr);
    RECT part{5, 5, 10, 8};
    InvalidateRect(panel, &part, false);
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(panel, &ps);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(ps.rcPaint, part);
    EXPECT_FALSE(ps.fErase);
    HBRUSH red = CreateSolidBrush(kRed);
    RECT all{0, 0, 40, 30};
    FillRect(dc, &all, red);
    DeleteObject(red);
    EndPaint(panel, &ps);
    RECT left{};
    EXPECT_FALSE(GetUpdateRect(panel, &left, false));
    // Panel client (11, 11) in the surface: the update part is red, the rest stays blue.
    EXPECT_EQ(SurfaceAt(11 + 5, 11 + 5), kRed);
    EXPECT_EQ(SurfaceAt(11 + 9, 11 + 7), kRed);
    EXPECT_EQ(SurfaceAt(11 + 10, 11 + 7), kBlue);
    EXPECT_EQ(SurfaceAt(11 + 4, 11 + 5), kBlue);
}

TEST_F(TWindows, BeginPaintErasesWithTheClassBrush) {
    WNDCLASS wc{};
    wc.lpszClassName = "TestErased";
    wc.hbrBackground = CreateSolidBrush(kBlue);
    RegisterClass(wc);
    HWND child = CreateWindowEx(0, "TestErased", "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, form, nullptr,
                                nullptr, nullptr);
    InvalidateRect(child, nullptr, true);
    PAINTSTRUCT ps{};
    BeginPaint(child, &ps);
    EXPECT_FALSE(ps.fErase);
    EXPECT_EQ(GetPixel(ps.hdc, 4, 4), kBlue);
    EndPaint(child, &ps);
    // A window of a class without a brush leaves the erasing to its painter.
    InvalidateRect(panel, nullptr, true);
    BeginPaint(panel, &ps);
    EXPECT_TRUE(ps.fErase);
    EndPaint(panel, &ps);
    DestroyWindow(child);
    UnregisterClass("TestErased", nullptr);
    DeleteObject(wc.hbrBackground);
}

TEST_F(TWindows, PngOfAWindow) {
    TTempDir dir;
    Paint(panel, kRed);
    AnsiString file = AnsiFromUtf8((dir.Path() / "panel.png").string());
    ASSERT_TRUE(SaveWindowToPng(panel, file));
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + Utf8Of(file) +
                           "').convert('RGB'); assert im.size == (40, 30), im.size; "
                           "assert im.getpixel((0, 0)) == (255, 0, 0)\"").c_str()),
              0);
    EXPECT_TRUE(SaveWindowToPng(form, file));
    EXPECT_FALSE(SaveWindowToPng(nullptr, file));
}

TEST_F(TWindows, ControlCanvasMapsItsControl) {
    // Two stand-in controls: one windowed (its own window), one graphic (a rectangle of the
    // panel at (4, 6), 8 x 5).
    auto* windowed = reinterpret_cast<TControl*>(1);
    auto* graphic = reinterpret_cast<TControl*>(2);
    SetControlDCSource([&](TControl* c) {
        if (c == windowed) return TControlDC{inner, {0, 0}, {}};
        return TControlDC{panel, {4, 6}, {0, 0, 8, 5}};
    });
    Paint(panel, kBlue);
    TControlCanvas canvas;
    canvas.SetControl(graphic);
    canvas.Brush()->SetColor(clRed);
    canvas.FillRect(RECT{0, 0, 100, 100});
    EXPECT_EQ(SurfaceAt(11 + 4, 11 + 6), kRed);
    EXPECT_EQ(SurfaceAt(11 + 11, 11 + 10), kRed);
    EXPECT_EQ(SurfaceAt(11 + 12, 11 + 10), kBlue);
    EXPECT_EQ(SurfaceAt(11 + 3, 11 + 6), kBlue);
    canvas.SetControl(windowed);
    EXPECT_EQ(WindowFromDC(canvas.Handle()), inner);
    canvas.FreeHandle();
    EXPECT_FALSE(canvas.HandleAllocated());
    SetControlDCSource(nullptr);
}

}  // namespace
