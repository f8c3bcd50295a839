/*
 * Exercises the platform's window functions: lookup by class and title, properties kept under a
 * name, and messages sent straight to a handler set on the window. Each test makes its windows
 * through a local TWindows, whose destructor also runs when an ASSERT leaves the test early, so no
 * leftover window can turn up in a later test's search.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/os/Window.h"

namespace {

// Destroys the windows a test made, whatever happens.
struct TWindows {
    std::vector<HWND> made;
    HWND Make(const char* cls, const char* title, HWND parent = nullptr) {
        HWND h =
            CreateWindowEx(0, cls, title, WS_POPUP, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
        made.push_back(h);
        return h;
    }
    // Handles go in creation order, parent before child. A test may have destroyed one already;
    // DestroyWindow then just returns false, as the last test checks.
    ~TWindows() {
        for (HWND h : made) DestroyWindow(h);
    }
};

TEST(Window, FindByClassAndTitleWithoutCase) {
    TWindows w;
    HWND a = w.Make("STATIC", "00001A2B_PID_Zelvan");
    HWND b = w.Make("TDebugWindow", "Просмотр"_z);
    HWND c = w.Make("static", "other");
    HWND child = w.Make("STATIC", "00001A2B_PID_Zelvan", a);
    ASSERT_TRUE(a && b && c && child);
    struct Case {
        const char* name;
        const char* cls;
        const char* title;
        HWND want;
    };
    // A null class or title matches anything, so "OTHER" alone is enough to find c.
    const Case cases[] = {
        {"class and title", "STATIC", "00001A2B_PID_Zelvan", a},
        {"other case", "Static", "00001a2b_pid_zelvan", a},
        {"Cyrillic title", "TDEBUGWINDOW", "ПРОСМОТР"_z, b},
        {"any title", "TDebugWindow", nullptr, b},
        {"any class", nullptr, "OTHER", c},
        {"no such title", "STATIC", "nope", nullptr},
        {"no such class", "BUTTON", nullptr, nullptr},
    };
    for (const Case& t : cases) EXPECT_EQ(FindWindow(t.cls, t.title), t.want) << t.name;
    // The top-level search skips children; FindWindowEx goes on after a given window.
    EXPECT_EQ(FindWindowEx(nullptr, a, "STATIC", nullptr), c);
    EXPECT_EQ(FindWindowEx(a, nullptr, nullptr, nullptr), child);
    EXPECT_EQ(GetClassNameOf(b), "TDebugWindow");
    EXPECT_EQ(GetWindowTextOf(b), "Просмотр"_a);
    DWORD pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(a, &pid), 0u);
    EXPECT_NE(pid, 0u);
}

TEST(Window, PropertiesByNameWithoutCase) {
    TWindows w;
    HWND h = w.Make("STATIC", "props");
    int obj = 0;
    EXPECT_TRUE(SetProp(h, "APP_LOG", &obj));
    EXPECT_EQ(GetProp(h, "app_log"), &obj);
    EXPECT_EQ(GetProp(h, "OTHER"), nullptr);
    // An empty name is refused.
    EXPECT_FALSE(SetProp(h, "", &obj));
    // Removal hands back the stored pointer, so a second removal gives null.
    EXPECT_EQ(RemoveProp(h, "App_Log"), &obj);
    EXPECT_EQ(GetProp(h, "APP_LOG"), nullptr);
    EXPECT_EQ(RemoveProp(h, "APP_LOG"), nullptr);
}

TEST(Window, SendMessageCallsTheHandler) {
    TWindows w;
    HWND h = w.Make("TDebugWindow", "viewer");
    EXPECT_EQ(SendMessage(h, WM_USER, 1, 2), 0);  // no handler yet
    std::string received;
    std::vector<UINT> seen;
    SetWindowHandler(h, [&](HWND wnd, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        seen.push_back(msg);
        EXPECT_EQ(wnd, h);
        if (msg == WM_COPYDATA) {
            EXPECT_EQ(wp, 0u);
            const auto* cd = reinterpret_cast<const COPYDATASTRUCT*>(lp);
            // The explicit length keeps the zero byte inside the block: all 3 bytes arrive, not
            // just "a".
            received.assign(static_cast<const char*>(cd->lpData), cd->cbData);
            return 8;
        }
        return LRESULT(wp + 100);
    });
    // The handler adds 100 to wp: 5 gives 105.
    EXPECT_EQ(SendMessage(h, 8024, 5, 0), 105);
    const char block[] = {'a', 0, 'b'};
    COPYDATASTRUCT cd{0, sizeof block, const_cast<char*>(block)};
    EXPECT_EQ(SendMessage(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cd)), 8);
    EXPECT_EQ(received, std::string(block, 3));
    // A handler may destroy its own window while it runs.
    SetWindowHandler(h, [](HWND wnd, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_USER) DestroyWindow(wnd);
        return 1;
    });
    // The handler's result still reaches the sender although the window is gone by then.
    EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 1);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);  // a destroyed window answers nothing
    EXPECT_FALSE(DestroyWindow(h));
    EXPECT_EQ(FindWindow("TDebugWindow", "viewer"), nullptr);
    EXPECT_FALSE(SetProp(h, "X", nullptr));
}

}  // namespace
