#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/os/MessageLoop.h"
#include "platform/os/Process.h"
#include "platform/os/Window.h"

namespace {

// Windows that record the messages they get, destroyed at the end of the test; the test
// clock is on and the queue empty for each test.
struct TKernelTest : ::testing::Test {
    struct TRecord {
        HWND wnd;
        UINT msg;
        WPARAM w;
        LPARAM l;
    };
    std::vector<TRecord> log;
    std::vector<HWND> made;

    void SetUp() override {
        UseTestClock(1000);
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        BYTE keys[256] = {};
        SetKeyboardState(keys);
        ReleaseCapture();
        SetFocus(nullptr);
        SetActiveWindow(nullptr);
    }
    void TearDown() override {
        for (auto it = made.rbegin(); it != made.rend(); ++it) DestroyWindow(*it);
        UseSystemClock();
    }
    HWND Make(const char* cls, DWORD style, DWORD ex, TRect r, HWND parent = nullptr) {
        HWND h = CreateWindowWithHandler(
            ex, cls, "", style, r.Left, r.Top, r.Width(), r.Height(), parent, nullptr,
            [this](HWND wnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
                log.push_back({wnd, msg, w, l});
                return DefWindowProc(wnd, msg, w, l);
            },
            nullptr);
        made.push_back(h);
        return h;
    }
    std::vector<UINT> MessagesOf(HWND wnd, std::vector<UINT> only = {}) const {
        std::vector<UINT> out;
        for (const TRecord& r : log)
            if (r.wnd == wnd &&
                (only.empty() || std::find(only.begin(), only.end(), r.msg) != only.end()))
                out.push_back(r.msg);
        return out;
    }
    // Takes and dispatches what is queued; answers the messages taken.
    std::vector<MSG> Pump() {
        std::vector<MSG> out;
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            out.push_back(m);
            if (m.message == WM_QUIT) break;
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        return out;
    }
};

TEST_F(TKernelTest, ClientAreaFollowsTheFrameStyles) {
    struct Case {
        const char* name;
        DWORD style, ex;
        TRect client;  // of a 200 x 100 window
    };
    const Case cases[] = {
        {"plain popup", WS_POPUP, 0, {0, 0, 200, 100}},
        {"border", WS_POPUP | WS_BORDER, 0, {0, 0, 198, 98}},
        {"client edge", WS_POPUP, WS_EX_CLIENTEDGE, {0, 0, 196, 96}},
        {"dialog frame and caption", WS_POPUP | WS_CAPTION, 0, {0, 0, 194, 75}},
        {"sizing frame and caption", WS_OVERLAPPEDWINDOW, 0, {0, 0, 192, 73}},
        {"tool window caption", WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW, {0, 0, 194, 79}},
        {"vertical scroll bar", WS_POPUP | WS_VSCROLL, 0, {0, 0, 184, 100}},
        {"both scroll bars and border",
         WS_POPUP | WS_BORDER | WS_VSCROLL | WS_HSCROLL,
         0,
         {0, 0, 182, 82}},
    };
    for (const Case& c : cases) {
        HWND h = Make("FRAME", c.style, c.ex, {10, 20, 210, 120});
        RECT client, window;
        ASSERT_TRUE(GetClientRect(h, &client)) << c.name;
        EXPECT_EQ(client, c.client) << c.name;
        GetWindowRect(h, &window);
        EXPECT_EQ(window, (TRect{10, 20, 210, 120})) << c.name;
    }
}

TEST_F(TKernelTest, TreeAndCoordinates) {
    HWND top = Make("TOP", WS_POPUP | WS_BORDER | WS_VISIBLE, 0, {100, 50, 400, 350});
    HWND a = Make("A", WS_CHILD | WS_VISIBLE, 0, {10, 10, 110, 60}, top);
    HWND b = Make("B", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, {20, 30, 120, 80}, top);
    HWND inner = Make("IN", WS_CHILD | WS_VISIBLE, 0, {5, 5, 25, 25}, b);
    EXPECT_EQ(GetParent(a), top);
    EXPECT_EQ(GetParent(top), nullptr);
    EXPECT_EQ(GetAncestor(inner, GA_ROOT), top);
    EXPECT_TRUE(IsChild(top, inner));
    EXPECT_FALSE(IsChild(inner, top));
    // The newest child is on top.
    EXPECT_EQ(GetWindow(top, GW_CHILD), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetWindow(a, GW_HWNDPREV), b);
    // Screen position of inner's client origin: top (100 + border 1) + b (20 + border 1) +
    // inner 5, and the same down.
    POINT p{0, 0};
    ClientToScreen(inner, &p);
    EXPECT_EQ(p, (TPoint{127, 87}));
    POINT q{0, 0};
    EXPECT_EQ(MapWindowPoints(inner, a, &q, 1), MAKELONG(WORD(16), WORD(26)));
    EXPECT_EQ(q, (TPoint{16, 26}));
    struct Case {
        const char* name;
        TPoint screen;
        HWND want;
    };
    const Case cases[] = {
        {"inner, first pixel", {127, 87}, inner},
        {"inner, last pixel", {146, 106}, inner},
        {"b past inner's right edge", {147, 106}, b},
        {"overlap goes to the upper sibling", {125, 85}, b},
        {"a alone", {112, 62}, a},
        {"top's client", {300, 300}, top},
        {"top's border", {100, 50}, top},
        {"outside", {99, 50}, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(WindowFromPoint(c.screen), c.want) << c.name;
    // Hidden and disabled windows are passed over.
    ShowWindow(inner, SW_HIDE);
    EXPECT_EQ(WindowFromPoint({127, 87}), b);
    EnableWindow(b, false);
    EXPECT_EQ(WindowFromPoint({127, 87}), a);           // the sibling below it
    EXPECT_EQ(ChildWindowFromPoint(top, {25, 35}), b);  // disabled windows count here
    // SetParent moves a window with its children.
    EXPECT_EQ(SetParent(b, a), top);
    EXPECT_TRUE(IsChild(a, inner));
    EXPECT_EQ(SetParent(a, inner), nullptr);  // no loops
}

TEST_F(TKernelTest, SetWindowPosSendsItsMessagesWithPackedSizes) {
    HWND top = Make("TOP", WS_POPUP | WS_BORDER, 0, {0, 0, 100, 100});
    log.clear();
    SetWindowPos(top, nullptr, 5, 6, 150, 80, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(MessagesOf(top), (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_NCCALCSIZE,
                                                  WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
    for (const TRecord& r : log) {
        if (r.msg == WM_SIZE) {
            EXPECT_EQ(r.w, SIZE_RESTORED);
            EXPECT_EQ(GET_X_LPARAM(r.l), 148);
            EXPECT_EQ(GET_Y_LPARAM(r.l), 78);
        }
        if (r.msg == WM_MOVE) {  // the client area's origin
            EXPECT_EQ(GET_X_LPARAM(r.l), 6);
            EXPECT_EQ(GET_Y_LPARAM(r.l), 7);
        }
    }
    // Only moving sends no WM_SIZE; nothing changing sends neither.
    log.clear();
    SetWindowPos(top, nullptr, 9, 9, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(MessagesOf(top, {WM_MOVE, WM_SIZE}), (std::vector<UINT>{WM_MOVE}));
    log.clear();
    SetWindowPos(top, nullptr, 9, 9, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(MessagesOf(top, {WM_MOVE, WM_SIZE}), (std::vector<UINT>{}));
    // Deferred positions are applied together at the end.
    HWND c1 = Make("C", WS_CHILD, 0, {0, 0, 10, 10}, top);
    HWND c2 = Make("C", WS_CHILD, 0, {0, 0, 10, 10}, top);
    HDWP d = BeginDeferWindowPos(2);
    d = DeferWindowPos(d, c1, nullptr, 1, 2, 3, 4, SWP_NOZORDER);
    d = DeferWindowPos(d, c2, nullptr, 5, 6, 7, 8, SWP_NOZORDER);
    RECT r;
    GetWindowRect(c1, &r);
    EXPECT_EQ(r, (TRect{10, 10, 20, 20}));
    EXPECT_TRUE(EndDeferWindowPos(d));
    GetClientRect(c2, &r);
    EXPECT_EQ(r, (TRect{0, 0, 7, 8}));
    // The placement record keeps the restored rectangle while maximised.
    ShowWindow(top, SW_SHOWMAXIMIZED);
    WINDOWPLACEMENT wp;
    ASSERT_TRUE(GetWindowPlacement(top, &wp));
    EXPECT_EQ(wp.showCmd, UINT(SW_SHOWMAXIMIZED));
    EXPECT_EQ(wp.rcNormalPosition, (TRect{9, 9, 159, 89}));
    GetWindowRect(top, &r);
    EXPECT_EQ(r, (TRect{0, 0, 1024, 768}));
    ShowWindow(top, SW_RESTORE);
    GetWindowRect(top, &r);
    EXPECT_EQ(r, (TRect{9, 9, 159, 89}));
    // A hidden window's placement says "normal", never SW_HIDE.
    ShowWindow(top, SW_HIDE);
    ASSERT_TRUE(GetWindowPlacement(top, &wp));
    EXPECT_EQ(wp.showCmd, UINT(SW_SHOWNORMAL));
    // A position near the integer limit (a stored placement may hold one) keeps its right
    // and bottom edges at the limit instead of overflowing.
    SetWindowPos(top, nullptr, 0x7FFFFFF0, 0x7FFFFFF0, 0x20, 0x30, SWP_NOZORDER | SWP_NOACTIVATE);
    GetWindowRect(top, &r);
    EXPECT_EQ(r, (TRect{0x7FFFFFF0, 0x7FFFFFF0, INT32_MAX, INT32_MAX}));
}

TEST_F(TKernelTest, ShowActivateFocusAndDestroyOrder) {
    HWND f1 = Make("F1", WS_POPUP, 0, {0, 0, 100, 100});
    HWND e1 = Make("E", WS_CHILD | WS_VISIBLE, 0, {0, 0, 10, 10}, f1);
    HWND f2 = Make("F2", WS_POPUP, 0, {0, 0, 100, 100});
    log.clear();
    ShowWindow(f1, SW_SHOW);
    EXPECT_EQ(MessagesOf(f1, {WM_SHOWWINDOW, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS}),
              (std::vector<UINT>{WM_SHOWWINDOW, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(GetActiveWindow(), f1);
    EXPECT_EQ(GetFocus(), f1);
    log.clear();
    EXPECT_EQ(SetFocus(e1), f1);
    EXPECT_EQ(MessagesOf(f1, {WM_KILLFOCUS}), (std::vector<UINT>{WM_KILLFOCUS}));
    EXPECT_EQ(MessagesOf(e1, {WM_SETFOCUS}), (std::vector<UINT>{WM_SETFOCUS}));
    // Focus into another form activates it first.
    log.clear();
    ShowWindow(f2, SW_SHOWNOACTIVATE);
    EXPECT_EQ(GetActiveWindow(), f1);
    SetFocus(f2);
    EXPECT_EQ(GetActiveWindow(), f2);
    EXPECT_EQ(MessagesOf(e1, {WM_KILLFOCUS}), (std::vector<UINT>{WM_KILLFOCUS}));
    EXPECT_EQ(MessagesOf(f1, {WM_ACTIVATE}), (std::vector<UINT>{WM_ACTIVATE}));
    // Disabling the focused window takes its focus; hiding the active one activates another.
    SetFocus(e1);
    EnableWindow(e1, false);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_FALSE(IsWindowEnabled(e1));
    ShowWindow(f1, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(e1));
    EXPECT_EQ(GetActiveWindow(), f2);
    // WM_DESTROY goes parent first, WM_NCDESTROY children first.
    log.clear();
    made.erase(std::remove(made.begin(), made.end(), e1), made.end());
    made.erase(std::remove(made.begin(), made.end(), f1), made.end());
    DestroyWindow(f1);
    std::vector<std::pair<HWND, UINT>> order;
    for (const TRecord& r : log)
        if (r.msg == WM_DESTROY || r.msg == WM_NCDESTROY) order.push_back({r.wnd, r.msg});
    EXPECT_EQ(order,
              (std::vector<std::pair<HWND, UINT>>{
                  {f1, WM_DESTROY}, {e1, WM_DESTROY}, {e1, WM_NCDESTROY}, {f1, WM_NCDESTROY}}));
    EXPECT_FALSE(IsWindow(e1));
}

TEST_F(TKernelTest, QueueOrderAndFilters) {
    HWND w = Make("W", WS_POPUP | WS_VISIBLE, 0, {0, 0, 50, 50});
    HWND c = Make("C", WS_CHILD | WS_VISIBLE, 0, {0, 0, 10, 10}, w);
    HWND other = Make("O", WS_POPUP, 0, {0, 0, 50, 50});
    Pump();
    SetTimer(w, 7, 100, nullptr);
    AdvanceTestClock(100);
    InvalidateRect(w, nullptr, true);
    PostQuitMessage(3);
    SetFocus(c);
    keybd_event(VK_F5, 0, 0, 0);
    PostMessage(other, WM_USER + 1, 1, 2);
    PostMessage(c, WM_USER + 2, 3, 4);
    PostMessage(nullptr, WM_USER + 3, 0, 0);
    MSG m;
    // Filters: by window (children included), by range, thread messages only.
    ASSERT_TRUE(PeekMessage(&m, w, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 2u);
    ASSERT_TRUE(PeekMessage(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 3u);
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_KEYDOWN);
    EXPECT_EQ(m.wParam, VK_F5);
    // Posted first, then input, then quit, then paint, then the timer.
    std::vector<UINT> order;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(m.message);
        if (m.message == WM_QUIT) {
            EXPECT_EQ(m.wParam, 3u);
        }
        DispatchMessage(&m);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_KEYDOWN, WM_QUIT,
                                        WM_PAINT, WM_TIMER}));
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(GetMessageTime(), 1100);
    // A registered message has one number per name, in any case.
    UINT a = RegisterWindowMessage("GridToolButtonEndDragDrop");
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage("GRIDTOOLBUTTONENDDRAGDROP"), a);
    EXPECT_NE(RegisterWindowMessage("Other"), a);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
    // Posting to a destroyed window fails, and its queued messages go with it.
    PostMessage(other, WM_USER, 0, 0);
    made.erase(std::remove(made.begin(), made.end(), other), made.end());
    DestroyWindow(other);
    EXPECT_EQ(QueuedMessageCount(nullptr), 0);
    EXPECT_FALSE(PostMessage(other, WM_USER, 0, 0));
}

TEST_F(TKernelTest, TimersOnTheTestClock) {
    HWND w = Make("W", WS_POPUP, 0, {0, 0, 50, 50});
    struct Case {
        const char* name;
        UINT elapse;
        DWORD advance;
        bool due;
    };
    const Case cases[] = {
        {"one short of the interval", 100, 99, false},
        {"the interval", 100, 100, true},
        {"below the minimum is raised to it", 1, 9, false},
        {"the minimum", 1, 10, true},
    };
    for (const Case& c : cases) {
        SetTimer(w, 1, c.elapse, nullptr);
        AdvanceTestClock(c.advance);
        MSG m;
        bool got = PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE);
        EXPECT_EQ(got, c.due) << c.name;
        if (got) {
            EXPECT_EQ(m.hwnd, w) << c.name;
            EXPECT_EQ(m.wParam, 1u) << c.name;
        }
        KillTimer(w, 1);
    }
    // A long jump fires once; the next tick is an interval after the firing.
    SetTimer(w, 2, 50, nullptr);
    AdvanceTestClock(500);
    MSG m;
    EXPECT_TRUE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    AdvanceTestClock(49);
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    AdvanceTestClock(1);
    EXPECT_TRUE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    // Setting the same id again restarts it; GetMessage waits by moving the clock.
    DWORD before = GetTickCount();
    SetTimer(w, 2, 300, nullptr);
    ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(GetTickCount() - before, 300u);
    KillTimer(w, 2);
    EXPECT_FALSE(KillTimer(w, 2));
    EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), -1);  // nothing could ever come
    // A timer procedure is called instead of the window.
    static int calls = 0;
    calls = 0;
    UINT_PTR id = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) { ++calls; });
    EXPECT_NE(id, 0u);
    AdvanceTestClock(20);
    Pump();
    EXPECT_EQ(calls, 1);
    KillTimer(nullptr, id);
}

TEST_F(TKernelTest, KeyboardMessagesAndTranslation) {
    HWND w = Make("W", WS_POPUP | WS_VISIBLE, 0, {0, 0, 50, 50});
    SetFocus(w);
    Pump();
    keybd_event('A', 0, 0, 0);
    // The asynchronous state changes at once, the thread's when the message is taken.
    EXPECT_TRUE(GetAsyncKeyState('A') & 0x8000);
    EXPECT_FALSE(GetKeyState('A') & 0x8000);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(GetKeyState('A') & 0x8000);
    EXPECT_EQ(m.message, WM_KEYDOWN);
    EXPECT_EQ(m.lParam & 0xFFFF, 1);           // repeat count
    EXPECT_EQ((m.lParam >> 16) & 0xFF, 0x1E);  // scan code of A
    EXPECT_EQ((m.lParam >> 30) & 3, 0);        // was up, pressed
    keybd_event('A', 0, 0, 0);                 // auto-repeat
    keybd_event('A', 0, KEYEVENTF_KEYUP, 0);
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ((m.lParam >> 30) & 3, 1);  // was down
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_KEYUP);
    EXPECT_EQ(uint32_t(m.lParam) >> 30, 3u);  // was down, released
    // Translation to characters with the modifiers held.
    struct Case {
        const char* name;
        std::vector<BYTE> held;
        BYTE vk;
        int ch;  // -1: no character
    };
    const Case cases[] = {
        {"letter", {}, 'Q', 'q'},
        {"shifted letter", {VK_SHIFT}, 'Q', 'Q'},
        {"Ctrl+A", {VK_CONTROL}, 'A', 1},
        {"Ctrl+Z", {VK_CONTROL}, 'Z', 26},
        {"digit", {}, '7', '7'},
        {"shifted digit", {VK_SHIFT}, '1', '!'},
        {"Enter", {}, VK_RETURN, 13},
        {"Escape", {}, VK_ESCAPE, 27},
        {"Backspace", {}, VK_BACK, 8},
        {"Tab", {}, VK_TAB, 9},
        {"space", {}, VK_SPACE, ' '},
        {"arrow", {}, VK_LEFT, -1},
        {"F2", {}, VK_F2, -1},
    };
    for (const Case& c : cases) {
        for (BYTE k : c.held) keybd_event(k, 0, 0, 0);
        keybd_event(c.vk, 0, 0, 0);
        std::vector<int> chars;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_CHAR) chars.push_back(int(m.wParam));
            TranslateMessage(&m);
        }
        for (BYTE k : c.held) keybd_event(k, 0, KEYEVENTF_KEYUP, 0);
        keybd_event(c.vk, 0, KEYEVENTF_KEYUP, 0);
        Pump();
        EXPECT_EQ(chars, c.ch < 0 ? std::vector<int>{} : std::vector<int>{c.ch}) << c.name;
    }
    // The character comes before what was posted after the key, so KeyDown can remove it.
    keybd_event('B', 0, 0, 0);
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    PostMessage(w, WM_USER, 0, 0);
    TranslateMessage(&m);
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE));
    EXPECT_EQ(m.wParam, WPARAM('b'));
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER);
    // Alt makes system keys.
    keybd_event(VK_MENU, 0, 0, 0);
    keybd_event('X', 0, 0, 0);
    std::vector<UINT> kinds;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) kinds.push_back(m.message);
    EXPECT_EQ(kinds, (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSKEYDOWN}));
    EXPECT_TRUE((m.lParam >> 29) & 1);  // context code
    keybd_event('X', 0, KEYEVENTF_KEYUP, 0);
    keybd_event(VK_MENU, 0, KEYEVENTF_KEYUP, 0);
    Pump();
}

// A key goes to the window focused when it is taken from the queue: keys the display sends
// right behind a click reach the window the click focused, not the one focused before.
TEST_F(TKernelTest, KeysGoToTheFocusOfTheirTurn) {
    HWND top = Make("TOP", WS_POPUP | WS_VISIBLE, 0, {100, 100, 300, 300});
    HWND first = Make("FIRST", WS_CHILD | WS_VISIBLE, 0, {0, 0, 100, 50}, top);
    HWND second = CreateWindowWithHandler(
        0, "SECOND", "", WS_CHILD | WS_VISIBLE, 0, 100, 100, 50, top, nullptr,
        [this](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            log.push_back({h, msg, w, l});
            if (msg == WM_LBUTTONDOWN) SetFocus(h);  // as an edit control does
            return DefWindowProc(h, msg, w, l);
        },
        nullptr);
    made.push_back(second);
    auto keysOf = [this](HWND wnd) { return MessagesOf(wnd, {WM_KEYDOWN, WM_KEYUP}); };
    auto press = [](BYTE vk) {
        keybd_event(vk, 0, 0, 0);
        keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
    };
    SetActiveWindow(top);
    SetFocus(first);
    Pump();
    // Queued while the first has the focus, taken after a click gave it to the second.
    SetCursorPos(150, 220);
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    press('K');
    log.clear();
    Pump();
    EXPECT_EQ(GetFocus(), second);
    EXPECT_EQ(keysOf(second), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
    EXPECT_TRUE(keysOf(first).empty());
    // The focus moved by the program between the key and its turn.
    press('L');
    SetFocus(first);
    log.clear();
    Pump();
    EXPECT_EQ(keysOf(first), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
    EXPECT_TRUE(keysOf(second).empty());
    // Nothing focused at its turn: the active window gets it as a system key.
    press('M');
    SetFocus(nullptr);
    log.clear();
    Pump();
    EXPECT_EQ(MessagesOf(top, {WM_KEYDOWN, WM_SYSKEYDOWN, WM_SYSKEYUP}),
              (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSKEYUP}));
    // No window at all: the key is dropped, and the queue is empty.
    press('N');
    SetActiveWindow(nullptr);
    log.clear();
    std::vector<MSG> taken = Pump();
    EXPECT_TRUE(std::none_of(taken.begin(), taken.end(),
                             [](const MSG& m) { return m.message == WM_KEYDOWN; }));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(QueuedMessageCount(nullptr), 0);
}

TEST_F(TKernelTest, MouseRoutingCaptureDoubleClickAndLeave) {
    WNDCLASS wc;
    wc.style = CS_DBLCLKS;
    wc.lpszClassName = "DblClickClass";
    RegisterClass(wc);
    HWND top = Make("TOP", WS_POPUP | WS_VISIBLE, 0, {100, 100, 300, 300});
    HWND dbl = CreateWindowWithHandler(
        0, "DblClickClass", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top, nullptr,
        [this](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            log.push_back({h, msg, w, l});
            return DefWindowProc(h, msg, w, l);
        },
        nullptr);
    made.push_back(dbl);
    HWND plain = Make("PLAIN", WS_CHILD | WS_VISIBLE, 0, {100, 10, 150, 60}, top);
    Pump();
    auto clicks = [&](int x, int y, DWORD gap) {
        SetCursorPos(x, y);
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        AdvanceTestClock(gap);
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        std::vector<UINT> out;
        for (const MSG& m : Pump())
            if (m.message != WM_MOUSEMOVE) out.push_back(m.message);
        AdvanceTestClock(1000);  // the next pair starts afresh
        return out;
    };
    const std::vector<UINT> dblSeq{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    const std::vector<UINT> twoSeq{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP};
    EXPECT_EQ(clicks(120, 120, 500), dblSeq) << "within the double-click time";
    EXPECT_EQ(clicks(120, 120, 501), twoSeq) << "one past the double-click time";
    EXPECT_EQ(clicks(210, 120, 100), twoSeq) << "a class without CS_DBLCLKS";
    // Client coordinates and key flags of a click.
    SetCursorPos(125, 131);
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    std::vector<MSG> got = Pump();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().hwnd, dbl);
    EXPECT_EQ(LParamToPoint(got.back().lParam), (TPoint{15, 21}));
    EXPECT_EQ(got.back().wParam, MK_LBUTTON);
    EXPECT_TRUE(GetKeyState(VK_LBUTTON) & 0x8000);
    // Captured, the mouse goes to the capture window wherever it is, with coordinates
    // relative to it (negative ones too).
    SetCapture(dbl);
    mouse_event(MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP, DWORD(-30), 0, 0, 0);
    got = Pump();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].hwnd, dbl);
    EXPECT_EQ(LParamToPoint(got[0].lParam), (TPoint{-15, 21}));
    log.clear();
    ReleaseCapture();
    EXPECT_EQ(MessagesOf(dbl, {WM_CAPTURECHANGED}), (std::vector<UINT>{WM_CAPTURECHANGED}));
    // Leave tracking: one WM_MOUSELEAVE when the cursor goes elsewhere.
    SetCursorPos(120, 120);
    Pump();
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = dbl;
    ASSERT_TRUE(TrackMouseEvent(&tme));
    SetCursorPos(121, 121);
    EXPECT_EQ(QueuedMessageCount(nullptr), 1);  // the move only
    SetCursorPos(210, 120);
    SetCursorPos(211, 120);
    got = Pump();
    int leaves = 0;
    for (const MSG& m : got)
        if (m.message == WM_MOUSELEAVE) {
            ++leaves;
            EXPECT_EQ(m.hwnd, dbl);
        }
    EXPECT_EQ(leaves, 1);
    // The wheel goes to the focus window with the delta in the high word.
    SetFocus(plain);
    mouse_event(MOUSEEVENTF_WHEEL, 0, 0, DWORD(-WHEEL_DELTA), 0);
    got = Pump();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hwnd, plain);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(got[0].wParam), -WHEEL_DELTA);
    EXPECT_EQ(LParamToPoint(got[0].lParam), (TPoint{211, 120}));
    UnregisterClass("DblClickClass", nullptr);
}

TEST_F(TKernelTest, InvalidationMakesOnePaint) {
    HWND w = Make("W", WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
    HWND hidden = Make("H", WS_POPUP, 0, {0, 0, 100, 100});
    Pump();
    RECT u;
    EXPECT_FALSE(GetUpdateRect(w, &u, false));
    RECT a{10, 10, 20, 20}, b{50, 5, 60, 15}, outside{90, 90, 200, 200};
    InvalidateRect(w, &a, false);
    InvalidateRect(w, &b, false);
    InvalidateRect(w, &outside, false);
    InvalidateRect(hidden, nullptr, true);
    ASSERT_TRUE(GetUpdateRect(w, &u, false));
    EXPECT_EQ(u, (TRect{10, 5, 100, 100}));
    EXPECT_FALSE(GetUpdateErase(w));
    // A band validated off one side shrinks the area.
    RECT band{0, 0, 100, 50};
    ValidateRect(w, &band);
    GetUpdateRect(w, &u, false);
    EXPECT_EQ(u, (TRect{10, 50, 100, 100}));
    log.clear();
    std::vector<MSG> got = Pump();
    ASSERT_EQ(got.size(), 1u);  // one WM_PAINT, none for the hidden window
    EXPECT_EQ(got[0].message, WM_PAINT);
    EXPECT_EQ(got[0].hwnd, w);
    EXPECT_FALSE(GetUpdateRect(w, &u, false));
    // Showing the hidden window paints it whole, with the background erased.
    ShowWindow(hidden, SW_SHOWNOACTIVATE);
    ASSERT_TRUE(GetUpdateRect(hidden, &u, false));
    EXPECT_EQ(u, (TRect{0, 0, 100, 100}));
    EXPECT_TRUE(GetUpdateErase(hidden));
    UpdateWindow(hidden);
    EXPECT_EQ(MessagesOf(hidden, {WM_PAINT}), (std::vector<UINT>{WM_PAINT}));
    EXPECT_FALSE(GetUpdateRect(hidden, &u, false));
}

TEST_F(TKernelTest, CaretAndThreadInfo) {
    HWND w = Make("W", WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
    ASSERT_TRUE(CreateCaret(w, nullptr, 1, 13));
    SetCaretPos(7, 3);
    GUITHREADINFO info;
    GetGUIThreadInfo(0, &info);
    EXPECT_EQ(info.hwndCaret, w);
    EXPECT_EQ(info.rcCaret, (TRect{7, 3, 8, 16}));
    EXPECT_EQ(info.flags & GUI_CARETBLINKING, 0u);  // a new caret is hidden
    ShowCaret(w);
    HideCaret(w);
    HideCaret(w);
    ShowCaret(w);
    GetGUIThreadInfo(0, &info);
    EXPECT_EQ(info.flags & GUI_CARETBLINKING, 0u);  // hidden twice, shown back once
    ShowCaret(w);
    GetGUIThreadInfo(0, &info);
    EXPECT_EQ(info.flags & GUI_CARETBLINKING, GUI_CARETBLINKING);
    EXPECT_EQ(info.hwndActive, w);
    DestroyCaret();
    GetGUIThreadInfo(0, &info);
    EXPECT_EQ(info.hwndCaret, nullptr);
}

TEST_F(TKernelTest, SubclassingPassesTheRestOn) {
    HWND w = Make("W", WS_POPUP, 0, {0, 0, 10, 10});
    TWindowHandler old = GetWindowHandler(w);
    int seen = 0;
    SetWindowHandler(w, [&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg == WM_USER + 5) return 42;
        ++seen;
        return CallWindowProc(old, h, msg, wp, lp);
    });
    EXPECT_EQ(SendMessage(w, WM_USER + 5, 0, 0), 42);
    log.clear();
    SetWindowText(w, "Заголовок"_z);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(MessagesOf(w), (std::vector<UINT>{WM_SETTEXT}));
    char buf[4];
    EXPECT_EQ(GetWindowText(w, buf, 4), 3);
    EXPECT_EQ(GetWindowTextLength(w), 9);
    EXPECT_EQ(GetWindowTextOf(w), "Заголовок"_z);
    SetWindowHandler(w, old);  // the subclass's state ends with this test
}

}  // namespace
