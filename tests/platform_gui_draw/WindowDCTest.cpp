// Window device contexts: children paint into their form's surface at their offset, clipped
// to their own and their parents' client areas; BeginPaint clips to the update area.
#include <fstream>

#include "platform/gui/CanvasControl.h"
#include "platform/gui/Forms.h"
#include "platform/gui/GdiLog.h"
#include "platform/gui/GdiObjects.h"
#include "platform/gui/WindowDC.h"
#include "platform/os/MessageLoop.h"
#include "platform/os/Messages.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);

struct TWindows : testing::Test {
    TDrawLogSession drawLog;
    HWND form = CreateWindowEx(0, "TestForm", "Form", WS_POPUP | WS_BORDER, 100, 50, 80, 60,
                               nullptr, nullptr, nullptr, nullptr);
    // The form's client area starts at (1, 1) of its window rectangle (the border).
    HWND panel = CreateWindowEx(0, "TestPanel", "", WS_CHILD | WS_VISIBLE, 10, 10, 40, 30, form,
                                nullptr, nullptr, nullptr);
    HWND inner = CreateWindowEx(0, "TestInner", "", WS_CHILD | WS_VISIBLE, 30, 20, 20, 20, panel,
                                nullptr, nullptr, nullptr);
    ~TWindows() override { DestroyWindow(form); }
    COLORREF SurfaceAt(int x, int y) {
        HBITMAP s = WindowSurface(form);
        SIZE size = GetBitmapSize(s);
        return BitmapPixels(s)[static_cast<size_t>(y) * size.cx + x] == 0xFF0000u   ? kRed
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
    } cases[] = {{"top-left", 41, 31, true},        {"panel's last column", 50, 40, true},
                 {"past the panel", 51, 35, false}, {"below the panel", 45, 41, false},
                 {"left of it", 40, 35, false},     {"above it", 45, 30, false}};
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
    HWND below = CreateWindowEx(0, "TestBelow", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                                30, 30, form, nullptr, nullptr, nullptr);
    SetWindowPos(below, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_EQ(GetWindow(below, GW_HWNDPREV), panel);
    Paint(panel, kRed);
    Paint(below, kBlue);
    EXPECT_EQ(SurfaceAt(1 + 5, 1 + 5), kBlue);   // below alone
    EXPECT_EQ(SurfaceAt(1 + 15, 1 + 15), kRed);  // under the panel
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
    HWND child = CreateWindowEx(0, "TestErased", "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, form,
                                nullptr, nullptr, nullptr);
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
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" +
                           Utf8Of(file) +
                           "').convert('RGB'); assert im.size == (40, 30), im.size; "
                           "assert im.getpixel((0, 0)) == (255, 0, 0)\"")
                              .c_str()),
              0);
    EXPECT_TRUE(SaveWindowToPng(form, file));
    EXPECT_FALSE(SaveWindowToPng(nullptr, file));
}

// Controls paint through the hooks: a custom control on its own window, a graphic control
// at its corner of its parent's window, clipped to its rectangle.
class TFiller : public TCustomControl {
public:
    TFiller(TComponent* owner, TColor color) : TCustomControl(owner), color_(color) {}
    void Paint() override {
        Canvas()->Brush()->SetColor(color_);
        Canvas()->FillRect(RECT{-50, -50, 500, 500});
    }

private:
    TColor color_;
};

class TMark : public TGraphicControl {
public:
    explicit TMark(TComponent* owner) : TGraphicControl(owner) {}
    void Paint() override {
        Canvas()->Brush()->SetColor(clRed);
        Canvas()->FillRect(RECT{-50, -50, 500, 500});
    }
};

TEST(ControlCanvas, ControlsPaintThroughTheHooks) {
    InstallCanvasHooks();
    InitForms();
    auto* form = new TForm(Application);
    form->SetBorderStyle(TFormBorderStyle::bsNone);
    form->SetBounds(0, 0, 100, 80);
    auto* panel = new TFiller(form, clBlue);
    panel->SetBounds(10, 10, 60, 40);
    panel->SetParent(form);
    auto* mark = new TMark(form);
    mark->SetBounds(5, 6, 8, 4);
    mark->SetParent(panel);
    form->Show();
    Application->ProcessMessages();
    HWND top = form->Handle();
    HBITMAP s = WindowSurface(top);
    auto at = [&](int x, int y) {
        return gdi::ToColorRef(BitmapPixels(s)[static_cast<size_t>(y) * 100 + x]);
    };
    // The panel's client is at (10, 10) of the form; the mark at (5, 6) of the panel.
    EXPECT_EQ(at(10, 10), kBlue);
    EXPECT_EQ(at(69, 49), kBlue);
    EXPECT_EQ(at(70, 49), ColorToRGB(clBtnFace));
    EXPECT_EQ(at(15, 16), kRed);
    EXPECT_EQ(at(22, 19), kRed);
    EXPECT_EQ(at(23, 19), kBlue);
    EXPECT_EQ(at(15, 20), kBlue);
    // Outside a paint the canvas gets a DC of its own, placed the same way.
    auto* canvas = dynamic_cast<TControlCanvas*>(mark->Canvas());
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(WindowFromDC(canvas->Handle()), panel->Handle());
    EXPECT_FALSE(PtVisible(canvas->Handle(), 8, 0));
    EXPECT_TRUE(PtVisible(canvas->Handle(), 7, 3));
    canvas->FreeHandle();
    EXPECT_FALSE(canvas->HandleAllocated());
    DoneForms();
}

}  // namespace
