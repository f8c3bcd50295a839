// What the tests on a real display (Xvfb) share: the case starts its own binary again under
// xvfb-run with an environment mark and runs its body there; the body pumps the display and
// the message queue and waits until the server shows a window's surface. Without xvfb-run
// or xdotool the outer case fails, saying which package is missing.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/gui/Forms.h"
#include "platform/gui/WindowDC.h"
#include "platform/gui/XDisplay.h"

namespace xdisplay_test {

using Clock = std::chrono::steady_clock;

inline std::string SelfPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

inline void Pump(HWND wnd) {
    PumpXDisplay();
    Application->ProcessMessages();
    PaintWindowTree(wnd);
    SyncXDisplay();
}

// Waits until the server shows exactly the window's surface.
inline bool ServerShows(HWND wnd, Clock::time_point deadline) {
    HBITMAP surface = WindowSurface(wnd);
    const SIZE size = GetBitmapSize(surface);
    while (Clock::now() < deadline) {
        Pump(wnd);
        HBITMAP shot = CaptureXWindow(wnd);
        bool same = shot && GetBitmapSize(shot) == size &&
                    std::memcmp(BitmapPixels(shot), BitmapPixels(surface),
                                size_t(size.cx) * size_t(size.cy) * 4) == 0;
        if (shot) DeleteObject(shot);
        if (same) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// True inside the run under xvfb-run (Mark set); outside, runs the test Filter of this binary
// under xvfb-run with Mark set (an X screen of Screen, e.g. "1024x768x24") and checks it passed.
inline bool InsideXvfb(const char* Mark, const char* Filter, const char* Screen) {
    if (std::getenv(Mark)) return true;
    EXPECT_EQ(access("/usr/bin/xvfb-run", X_OK), 0) << "xvfb-run is missing (package xvfb)";
    EXPECT_EQ(std::system("command -v xdotool > /dev/null"), 0)
        << "xdotool is missing (package xdotool)";
    std::string cmd = std::string(Mark) + "=1 /usr/bin/xvfb-run -a -s '-screen 0 " + Screen +
                      "' '" + SelfPath() + "' --gtest_filter=" + Filter + " --gtest_brief=1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return false;
}

}  // namespace xdisplay_test
