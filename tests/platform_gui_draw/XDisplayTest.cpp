// The X display under Xvfb: a form with a few controls is shown on the display, text is
// typed into it through XTest (xdotool), and what the server shows is compared with the
// form's offscreen surface. The case starts itself again under xvfb-run; without xvfb-run
// or xdotool it fails, saying which package is missing.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/gui/CanvasControl.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/WindowDC.h"
#include "platform/gui/XDisplay.h"
#include "platform/os/MessageLoop.h"
#include "platform/os/Messages.h"

namespace {

// Runs a small window tree in a second process that has a real X server, and compares pixels
// there. The outer case builds a command from the path of its own executable and sets
// ZV_XSMOKE_INNER, which sends the new process into InnerRun. InnerRun creates a form with two
// children, then alternates between pumping messages and checking the result until a deadline
// passes. The result comes back to the outer case as the exit code of the command.
std::string SelfPath() {
    char buf[4096];
    // readlink writes no terminating zero, so the string is built from the returned length. A
    // failure gives an empty path.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Takes in what the X connection holds before emptying the message queue, so that input posted by
// the first step is dispatched in the same pass. It does not wait for more input, so callers
// repeat it. TranslateMessage is what turns key messages into the WM_CHAR that the edit's handler
// collects.
void Pump() {
    PumpXDisplay();
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
}

// Shared painter of the form and the edit: messages other than WM_PAINT get the default handling.
// A null text gives a plain fill, otherwise a sunken edge and the text are drawn over it.
LRESULT PaintFill(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, COLORREF color,
                  const AnsiString* text) {
    if (msg != WM_PAINT) return DefWindowProc(wnd, msg, wp, lp);
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(wnd, &ps);
    RECT r{};
    GetClientRect(wnd, &r);
    HBRUSH b = CreateSolidBrush(color);
    FillRect(dc, &r, b);
    DeleteObject(b);
    if (text) {
        RECT edge = r;
        DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
        SetBkMode(dc, TRANSPARENT);
        TextOut(dc, 4, 3, text->data(), static_cast<int>(text->size()));
    }
    EndPaint(wnd, &ps);
    return 0;
}

void InnerRun() {
    ASSERT_TRUE(OpenXDisplay(nullptr))
        << "no X display at DISPLAY=" << (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    InstallCanvasHooks();  // the frame's painter among them
    AnsiString typed;
    HWND form = CreateWindowWithHandler(
        0, "XForm", "Form", WS_POPUP | WS_CAPTION | WS_SYSMENU, 20, 20, 200, 100, nullptr, nullptr,
        [](HWND w, UINT m, WPARAM wp, LPARAM lp) {
            return PaintFill(w, m, wp, lp, GetSysColor(COLOR_BTNFACE), nullptr);
        },
        nullptr);
    // The handler holds a reference to typed, so typed has to live longer than the window.
    HWND edit = CreateWindowWithHandler(
        0, "XEdit", "", WS_CHILD | WS_VISIBLE, 10, 10, 120, 21, form, nullptr,
        [&typed](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_CHAR) {
                typed += static_cast<char>(wp);
                InvalidateRect(w, nullptr, false);
                return 0;
            }
            return PaintFill(w, m, wp, lp, RGB(255, 255, 255), &typed);
        },
        nullptr);
    CreateWindowWithHandler(
        0, "XButton", "", WS_CHILD | WS_VISIBLE, 10, 50, 75, 25, form, nullptr,
        [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m != WM_PAINT) return DefWindowProc(w, m, wp, lp);
            PAINTSTRUCT ps{};
            HDC dc = BeginPaint(w, &ps);
            RECT r{};
            GetClientRect(w, &r);
            DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH);
            EndPaint(w, &ps);
            return 0;
        },
        nullptr);
    ShowWindow(form, SW_SHOWNORMAL);
    SetActiveWindow(form);
    SetFocus(edit);
    Pump();
    SyncXDisplay();
    ASSERT_NE(XWindowOf(form), 0u);
    // Both waiting loops below share this one deadline, so time spent on the typing is taken from
    // the wait for the picture.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The form covers 20 to 219 across and 20 to 119 down on the screen, so the pointer at (100,
    // 70) is over it.
    std::string cmd = "xdotool mousemove 100 70 && xdotool type --delay 30 abc";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "xdotool failed (package xdotool)";
    while (typed != "abc" && std::chrono::steady_clock::now() < deadline) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(typed, "abc");
    Pump();
    SyncXDisplay();
    HBITMAP shot = nullptr;
    HBITMAP surface = WindowSurface(form);
    while (std::chrono::steady_clock::now() < deadline) {
        shot = CaptureXWindow(form);
        if (shot && std::memcmp(BitmapPixels(shot), BitmapPixels(surface), 200 * 100 * 4) == 0)
            break;
        // A capture that differs is freed and the pointer cleared, so after the loop a non-null
        // shot means a full match.
        if (shot) DeleteObject(shot);
        shot = nullptr;
        Pump();
        SyncXDisplay();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(shot, nullptr) << "the server never showed the form's surface";
    EXPECT_EQ(GetBitmapSize(shot), (SIZE{200, 100}));
    // The server shows the frame and the active caption too.
    auto at = [&](int x, int y) {
        // A surface pixel has red in bits 16 to 23 and a COLORREF has it in the low byte: 0xFF0000
        // becomes 0x0000FF.
        uint32_t p = BitmapPixels(shot)[static_cast<size_t>(y) * 200 + x];
        return RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p));
    };
    EXPECT_EQ(at(1, 1), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(at(3, 3), GetSysColor(COLOR_ACTIVECAPTION));
    EXPECT_EQ(at(199, 99), GetSysColor(COLOR_3DDKSHADOW));
    DeleteObject(shot);
    DestroyWindow(form);
    SyncXDisplay();
    EXPECT_EQ(XWindowOf(form), 0u);
    CloseXDisplay();
}

TEST(XDisplay, FormUnderXvfb) {
    // Without this branch the process started below would start yet another one, and so on.
    if (std::getenv("ZV_XSMOKE_INNER")) {
        InnerRun();
        return;
    }
    ASSERT_EQ(access("/usr/bin/xvfb-run", X_OK), 0) << "xvfb-run is missing (package xvfb)";
    ASSERT_EQ(std::system("command -v xdotool > /dev/null"), 0)
        << "xdotool is missing (package xdotool)";
    EXPECT_FALSE(XDisplayOpen());  // headless unless asked
    // The -a switch lets xvfb-run pick a free display number. The filter limits the inner run to
    // this case, and a failed expectation there makes the exit code non-zero.
    std::string cmd = "ZV_XSMOKE_INNER=1 /usr/bin/xvfb-run -a -s '-screen 0 640x480x24' '" +
                      SelfPath() + "' --gtest_filter=XDisplay.FormUnderXvfb --gtest_brief=1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(XDisplay, RequestedThroughTheEnvironment) {
    const char* old = std::getenv("ZV_DISPLAY");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    std::string keep = old ? old : "";
    setenv("ZV_DISPLAY", "x11", 1);
    EXPECT_TRUE(XDisplayRequested());
    setenv("ZV_DISPLAY", "none", 1);
    EXPECT_FALSE(XDisplayRequested());
    if (old)
        setenv("ZV_DISPLAY", keep.c_str(), 1);
    else
        unsetenv("ZV_DISPLAY");
    EXPECT_FALSE(OpenXDisplay("no-such-host:99"));
}

}  // namespace
