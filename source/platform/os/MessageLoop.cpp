/*
 * Runs one message queue for the windows in the kernel state S(), where queues, timers, update
 * areas, clock, key tables, cursor and caret are shared under a recursive lock. keybd_event and
 * mouse_event turn device events into queued input, and PostMessage fills the posted queue. Take,
 * behind PeekMessage and GetMessage, looks at posted messages first, then input, quit, paint and
 * timers; the last three are made up on request from flags, update rectangles and the timer list.
 * TranslateMessage adds characters and DispatchMessage calls the window. Messages are sent to
 * windows only after the lock taken here is released, since handlers call back into this code.
 */
#include "platform/os/MessageLoop.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/os/Process.h"
#include "platform/os/WindowKernel.h"

using namespace zv_kernel;

namespace {

using TGuard = std::lock_guard<std::recursive_mutex>;

// The monotonic clock is not disturbed when the wall clock is set. The count wraps after 2^32 ms,
// about 49.7 days, so ticks must be compared by unsigned subtraction.
DWORD SystemTicks() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return DWORD(uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000);
}

bool Matches(const MSG& m, HWND wnd, UINT lo, UINT hi) {
    // The filter -1 accepts only messages without a window, null accepts all, and a real window
    // excludes messages that have none.
    if (wnd == reinterpret_cast<HWND>(-1)) {
        if (m.hwnd) return false;
    } else if (wnd) {
        if (!m.hwnd || !IsSelfOrBelow(wnd, m.hwnd, true)) return false;
    }
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

bool InRange(UINT msg, UINT lo, UINT hi) {
    return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi);
}

bool IsKeyMessage(UINT m) {
    return m >= WM_KEYFIRST && m <= WM_KEYLAST;
}

// Makes the thread's key state what it was when the message was made.
void TakeInputState(const MSG& m) {
    // Take calls this only when it removes input, so KeyState follows the messages already read
    // while AsyncKeyState follows the device. Character messages are skipped because their wParam
    // is a character, not a key code.
    if (IsKeyMessage(m.message) && m.message != WM_CHAR && m.message != WM_SYSCHAR) {
        BYTE vk = BYTE(m.wParam);
        // Bit 31 marks a release; keybd_event sets it.
        bool up = (m.lParam >> 31) & 1;
        BYTE& k = S().KeyState[vk];
        if (up) {
            k &= ~0x80;
        } else {
            // Bit 0x80 means down and bit 1 is the toggle, which flips only on the change from up
            // to down. Caps Lock goes from 0x00 to 0x81, stays 0x81 while it repeats, and is 0x01
            // after the release.
            if (!(k & 0x80)) k ^= 1;
            k |= 0x80;
        }
        // The side-neutral key is down while either side is down; its own toggle bit is kept.
        auto pair = [](BYTE a, BYTE b, BYTE both) {
            BYTE& s = S().KeyState[both];
            s = BYTE((s & 1) | ((S().KeyState[a] | S().KeyState[b]) & 0x80));
        };
        // A side-neutral code counts as the left key. Without this copy the pair calls below,
        // which look only at the two sides, would undo the press just recorded.
        if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) {
            BYTE l = vk == VK_SHIFT ? VK_LSHIFT : vk == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
            S().KeyState[l] = k;
        }
        pair(VK_LSHIFT, VK_RSHIFT, VK_SHIFT);
        pair(VK_LCONTROL, VK_RCONTROL, VK_CONTROL);
        pair(VK_LMENU, VK_RMENU, VK_MENU);
    } else if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST &&
               m.message != WM_MOUSEWHEEL) {
        // The flags tell which buttons were down when the message was made, so moves bring the
        // button state up to date as well.
        WPARAM keys = m.wParam;
        auto set = [](BYTE vk, bool down) {
            BYTE& k = S().KeyState[vk];
            k = BYTE(down ? (k | 0x80) : (k & ~0x80));
        };
        set(VK_LBUTTON, keys & MK_LBUTTON);
        set(VK_RBUTTON, keys & MK_RBUTTON);
        set(VK_MBUTTON, keys & MK_MBUTTON);
    }
}

// Takes (or peeks) one message in the platform's order; false when none matches.
bool Take(MSG* out, HWND wnd, UINT lo, UINT hi, bool remove) {
    HWND paint = nullptr;
    TTimer timer;
    bool haveTimer = false;
    {
        TGuard g(S().Lock);
        TState& s = S();
        // Posted messages are searched before input, so input waits while a matching posted
        // message is there.
        for (auto* q : {&s.Posted, &s.Input}) {
            for (auto it = q->begin(); it != q->end();) {
                // A key goes to the window that has the focus when it is taken, once the
                // input before it (a click that moves the focus) has gone; with nothing
                // focused, to the active window as a system key, and with no window at all
                // nowhere.
                if (q == &s.Input && !it->hwnd && IsKeyMessage(it->message)) {
                    // Only the key at the front may be given a window. A key behind other input
                    // ends the search of this queue, and what follows it waits too, even if it
                    // would match the filter.
                    if (it != q->begin()) break;
                    if (s.Focus) {
                        // Written into the queued message itself, so a peek already settles the
                        // window that a later removal will see.
                        it->hwnd = s.Focus;
                    } else if (s.Active) {
                        it->hwnd = s.Active;
                        if (it->message == WM_KEYDOWN) it->message = WM_SYSKEYDOWN;
                        if (it->message == WM_KEYUP) it->message = WM_SYSKEYUP;
                    } else {
                        // The key is dropped even on a peek.
                        it = q->erase(it);
                        continue;
                    }
                }
                if (!Matches(*it, wnd, lo, hi)) {
                    ++it;
                    continue;
                }
                *out = *it;
                if (remove) {
                    q->erase(it);
                    if (q == &s.Input) TakeInputState(*out);
                }
                // Kept for GetMessageTime and GetMessagePos; a peek updates them too.
                s.LastTime = LONG(out->time);
                s.LastPos = DWORD(MAKELONG(WORD(out->pt.X), WORD(out->pt.Y)));
                return true;
            }
        }
        if (s.QuitPosted && InRange(WM_QUIT, lo, hi) && wnd != nullptr &&
            wnd != reinterpret_cast<HWND>(-1)) {
            // A window filter still lets WM_QUIT through on the platform.
        }
        // Quit is a flag, not a queue entry, so it is reported only once no matching posted or
        // input message is left. The window filter does not matter, and a peek leaves it pending.
        if (s.QuitPosted && InRange(WM_QUIT, lo, hi)) {
            *out = MSG{};
            out->message = WM_QUIT;
            out->wParam = WPARAM(s.QuitCode);
            out->time = Now();
            if (remove) s.QuitPosted = false;
            return true;
        }
        if (InRange(WM_PAINT, lo, hi)) {
            for (auto& [h, w] : s.Windows) {
                // An empty rectangle means nothing to paint. Taking WM_PAINT does not clear the
                // area, so the same window is found again until the area is validated.
                if (w.Update.Right <= w.Update.Left || w.Update.Bottom <= w.Update.Top) continue;
                HWND hw = H(h);
                if (wnd && wnd != reinterpret_cast<HWND>(-1) && !IsSelfOrBelow(wnd, hw, true))
                    continue;
                if (wnd == reinterpret_cast<HWND>(-1)) continue;
                if (!IsWindowVisible(hw)) continue;
                paint = hw;
                break;
            }
        }
        // Timers come last: while a matching visible window has something to paint, no WM_TIMER is
        // made.
        if (!paint && InRange(WM_TIMER, lo, hi)) {
            DWORD now = Now();
            for (TTimer& t : s.Timers) {
                // The unsigned difference is right across the wrap: Last 0xFFFFFFF0 and now 0x10
                // give 32 ms.
                if (DWORD(now - t.Last) < t.Elapse) continue;
                if (wnd == reinterpret_cast<HWND>(-1) ? t.Wnd != nullptr
                                                      : (wnd && !IsSelfOrBelow(wnd, t.Wnd, true)))
                    continue;
                // Last moves to now rather than on by one period, so a late timer fires once and
                // missed periods are not made up. A peek leaves the timer due.
                if (remove) t.Last = now;
                // Copied, because the fields are read below after the lock is gone.
                timer = t;
                haveTimer = true;
                break;
            }
        }
        if (paint || haveTimer) {
            *out = MSG{};
            out->time = Now();
            out->pt = s.Cursor;
            s.LastTime = LONG(out->time);
            s.LastPos = DWORD(MAKELONG(WORD(out->pt.X), WORD(out->pt.Y)));
        }
    }
    if (paint) {
        out->hwnd = paint;
        out->message = WM_PAINT;
        return true;
    }
    if (haveTimer) {
        out->hwnd = timer.Wnd;
        out->message = WM_TIMER;
        out->wParam = timer.Id;
        out->lParam = reinterpret_cast<LPARAM>(timer.Proc);
        return true;
    }
    return false;
}

void QueueInput(const MSG& m) {
    TGuard g(S().Lock);
    S().Input.push_back(m);
}

// The window that gets mouse input at a screen point, and the hit-test code there.
HWND MouseTarget(TPoint screen, LRESULT* hit) {
    HWND capture = GetCapture();
    // The capture window gets the input as client input without a hit test. Otherwise WM_NCHITTEST
    // runs the window's handler, so this is called without the lock.
    if (capture) {
        *hit = HTCLIENT;
        return capture;
    }
    HWND wnd = WindowFromPoint(screen);
    *hit = wnd ? SendMessage(wnd, WM_NCHITTEST, 0, PointToLParam(screen)) : HTNOWHERE;
    return wnd;
}

WPARAM MouseKeys() {
    TGuard g(S().Lock);
    // The device state already includes the event being reported, since mouse_event changes it
    // before calling MouseMessage: WM_LBUTTONDOWN carries MK_LBUTTON and WM_LBUTTONUP does not.
    const BYTE* k = S().AsyncKeyState;
    WPARAM w = 0;
    if (k[VK_LBUTTON] & 0x80) w |= MK_LBUTTON;
    if (k[VK_RBUTTON] & 0x80) w |= MK_RBUTTON;
    if (k[VK_MBUTTON] & 0x80) w |= MK_MBUTTON;
    if (k[VK_SHIFT] & 0x80) w |= MK_SHIFT;
    if (k[VK_CONTROL] & 0x80) w |= MK_CONTROL;
    return w;
}

// Turns one device event at the cursor into messages: find the target, report a leave, activate,
// set the cursor shape, then queue the client message. The lock is taken in short pieces because
// window code runs in between.
void MouseMessage(UINT msg, int wheel) {
    TPoint screen;
    {
        TGuard g(S().Lock);
        screen = S().Cursor;
    }
    LRESULT hit;
    HWND wnd = MouseTarget(screen, &hit);
    // Leaving the tracked window posts WM_MOUSELEAVE once.
    HWND leave = nullptr;
    {
        TGuard g(S().Lock);
        if (S().LeaveTrack && S().LeaveTrack != wnd) {
            leave = S().LeaveTrack;
            S().LeaveTrack = nullptr;
        }
        // TrackMouseEvent compares with this to learn whether the cursor is over a window.
        S().MouseWindow = wnd;
    }
    if (leave) PostMessage(leave, WM_MOUSELEAVE, 0, 0);
    if (!wnd) return;
    if (msg == WM_MOUSEWHEEL) {
        // The wheel belongs to the focused window, and to the one under the cursor only when
        // nothing has the focus. The amount is the high word of wParam: 120 with no keys down
        // gives 0x00780000. The position stays in screen coordinates.
        HWND focus = GetFocus();
        MSG m;
        m.hwnd = focus ? focus : wnd;
        m.message = WM_MOUSEWHEEL;
        m.wParam = MAKEWPARAM(int(MouseKeys()), wheel);
        m.lParam = PointToLParam(screen);
        m.time = Now();
        m.pt = screen;
        QueueInput(m);
        return;
    }
    if (msg != WM_MOUSEMOVE && GetCapture() != wnd) {
        // A click on a window that is not the active one activates its top-level window.
        HWND top = GetAncestor(wnd, GA_ROOT);
        if (top && top != GetActiveWindow() &&
            !(GetWindowLongPtr(top, GWL_EXSTYLE) & WS_EX_NOACTIVATE))
            SetActiveWindow(top);
    }
    // Under capture the cursor shape is left alone. The window learns the hit code from the low
    // word and the mouse message from the high one.
    if (GetCapture() != wnd)
        SendMessage(wnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(wnd),
                    MAKELPARAM(int(hit), int(msg)));
    // Outside the client area events end here, apart from a left press on a scroll bar, which is
    // queued with screen coordinates.
    if (hit != HTCLIENT && GetCapture() != wnd) {
        // The frame has no client messages here; a press on a scroll bar is the window's.
        if (msg == WM_LBUTTONDOWN && (hit == HTVSCROLL || hit == HTHSCROLL)) {
            MSG m;
            m.hwnd = wnd;
            m.message = WM_NCLBUTTONDOWN;
            m.wParam = WPARAM(hit);
            m.lParam = PointToLParam(screen);
            m.time = Now();
            m.pt = screen;
            QueueInput(m);
        }
        return;
    }
    UINT out = msg;
    {
        TGuard g(S().Lock);
        TState& s = S();
        if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) {
            // The second press must come from the same button on the same window, within the time
            // limit and at most 4 / 2 = 2 pixels away in each direction.
            bool dbl =
                s.LastClickMsg == msg && s.LastClickWnd == wnd &&
                DWORD(Now() - s.LastClickTime) <= s.DoubleClickTime &&
                std::abs(screen.X - s.LastClickPos.X) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                std::abs(screen.Y - s.LastClickPos.Y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
            TWindow* w = Find(wnd);
            if (dbl && w && (w->ClassStyle & CS_DBLCLKS)) {
                // For each of the three buttons the double-click message is the press plus 2:
                // 0x201 becomes 0x203 for the left one.
                out = msg + 2;
                // Forgets the press, so a third quick click starts a new pair instead of making a
                // second double click.
                s.LastClickMsg = 0;
            } else {
                s.LastClickMsg = msg;
                s.LastClickWnd = wnd;
                s.LastClickTime = Now();
                s.LastClickPos = screen;
            }
        }
    }
    // lParam carries the client position while pt keeps the screen position.
    TPoint client = screen;
    ScreenToClient(wnd, &client);
    MSG m;
    m.hwnd = wnd;
    m.message = out;
    m.wParam = MouseKeys();
    m.lParam = PointToLParam(client);
    m.time = Now();
    m.pt = screen;
    QueueInput(m);
}

// Serves MapVirtualKey, and keybd_event when its caller gives no scan code. A key outside the
// table answers 0.
BYTE ScanCode(BYTE vk) {
    // The scan codes of the US keyboard for the keys the library uses.
    static const struct {
        BYTE vk, scan;
    } table[] = {
        {VK_ESCAPE, 0x01},  {VK_BACK, 0x0E},   {VK_TAB, 0x0F},    {VK_RETURN, 0x1C},
        {VK_CONTROL, 0x1D}, {VK_SHIFT, 0x2A},  {VK_MENU, 0x38},   {VK_SPACE, 0x39},
        {VK_CAPITAL, 0x3A}, {VK_F1, 0x3B},     {VK_F2, 0x3C},     {VK_F3, 0x3D},
        {VK_F4, 0x3E},      {VK_F5, 0x3F},     {VK_F6, 0x40},     {VK_F7, 0x41},
        {VK_F8, 0x42},      {VK_F9, 0x43},     {VK_F10, 0x44},    {VK_F11, 0x57},
        {VK_F12, 0x58},     {VK_HOME, 0x47},   {VK_UP, 0x48},     {VK_PRIOR, 0x49},
        {VK_LEFT, 0x4B},    {VK_RIGHT, 0x4D},  {VK_END, 0x4F},    {VK_DOWN, 0x50},
        {VK_NEXT, 0x51},    {VK_INSERT, 0x52}, {VK_DELETE, 0x53}, {VK_APPS, 0x5D},
        {'1', 0x02},        {'2', 0x03},       {'3', 0x04},       {'4', 0x05},
        {'5', 0x06},        {'6', 0x07},       {'7', 0x08},       {'8', 0x09},
        {'9', 0x0A},        {'0', 0x0B},       {'Q', 0x10},       {'W', 0x11},
        {'E', 0x12},        {'R', 0x13},       {'T', 0x14},       {'Y', 0x15},
        {'U', 0x16},        {'I', 0x17},       {'O', 0x18},       {'P', 0x19},
        {'A', 0x1E},        {'S', 0x1F},       {'D', 0x20},       {'F', 0x21},
        {'G', 0x22},        {'H', 0x23},       {'J', 0x24},       {'K', 0x25},
        {'L', 0x26},        {'Z', 0x2C},       {'X', 0x2D},       {'C', 0x2E},
        {'V', 0x2F},        {'B', 0x30},       {'N', 0x31},       {'M', 0x32},
    };
    for (const auto& t : table)
        if (t.vk == vk) return t.scan;
    return 0;
}

struct TStockCursor {
    HCURSOR Handle;
    uintptr_t Id;
};

// Stock cursors are fixed addresses of a table, so their handles never clash with others.
const uintptr_t kCursorIds[] = {
    IDC_ARROW,  IDC_IBEAM,  IDC_WAIT,    IDC_CROSS, IDC_UPARROW, IDC_SIZENWSE,    IDC_SIZENESW,
    IDC_SIZEWE, IDC_SIZENS, IDC_SIZEALL, IDC_NO,    IDC_HAND,    IDC_APPSTARTING, IDC_HELP};
// Only the addresses are used: slot i is the handle of kCursorIds[i]. LoadCursor and CursorId
// translate between the two by index.
char gCursorSlots[sizeof(kCursorIds) / sizeof(kCursorIds[0])];

}  // namespace

namespace zv_kernel {

// Time stamps and timer checks read the time here, so the test clock governs them all. Callers
// that hold the lock may call it, as the mutex is recursive.
DWORD Now() {
    TGuard g(S().Lock);
    return S().TestClock ? S().TestTicks : SystemTicks();
}

// Takes no lock of its own, so the caller has to hold it. Once the window's queue entries and
// timers are gone, Take cannot hand them out any more.
void ForgetWindowMessages(HWND wnd) {
    TState& s = S();
    for (auto* q : {&s.Posted, &s.Input})
        q->erase(
            std::remove_if(q->begin(), q->end(), [wnd](const MSG& m) { return m.hwnd == wnd; }),
            q->end());
    s.Timers.erase(std::remove_if(s.Timers.begin(), s.Timers.end(),
                                  [wnd](const TTimer& t) { return t.Wnd == wnd; }),
                   s.Timers.end());
}

}  // namespace zv_kernel

Cardinal GetTickCount() {
    return Now();
}

BOOL PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TGuard g(S().Lock);
    // A null window is accepted and makes a message without a window; an unknown handle is
    // refused.
    if (wnd && !Find(wnd)) return false;
    MSG m;
    m.hwnd = wnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = Now();
    m.pt = S().Cursor;
    S().Posted.push_back(m);
    return true;
}

// The thread id is not looked at: the message joins the same posted queue without a window.
BOOL PostThreadMessage(DWORD, UINT msg, WPARAM wParam, LPARAM lParam) {
    return PostMessage(nullptr, msg, wParam, lParam);
}

// Only raises the flag that Take reports after posted messages and input. A second call replaces
// the exit code.
void PostQuitMessage(int exitCode) {
    TGuard g(S().Lock);
    S().QuitPosted = true;
    S().QuitCode = exitCode;
}

BOOL PeekMessage(MSG* msg, HWND wnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return false;
    return Take(msg, wnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0);
}

// Answers 1 for a message and 0 for WM_QUIT. It does not block: with nothing to take and no test
// clock with timers to move on, it answers -1, as it does for a null msg. A plain truth test would
// therefore loop on -1.
BOOL GetMessage(MSG* msg, HWND wnd, UINT filterMin, UINT filterMax) {
    if (!msg) return -1;
    for (;;) {
        if (Take(msg, wnd, filterMin, filterMax, true)) return msg->message == WM_QUIT ? 0 : 1;
        // Nothing queued: a test clock moves on to the next due timer.
        TGuard g(S().Lock);
        TState& s = S();
        if (!s.TestClock || s.Timers.empty()) return -1;
        // The clock jumps straight to the earliest due time. With periods of 100 and 250 ms
        // started at 0 and the clock at 30, the waits are 70 and 220, so it moves to 100 and the
        // next Take finds the first timer due.
        DWORD wait = ~DWORD(0);
        for (const TTimer& t : s.Timers) {
            DWORD passed = s.TestTicks - t.Last;
            wait = std::min(wait, passed >= t.Elapse ? 0 : t.Elapse - passed);
        }
        s.TestTicks += wait;
    }
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return false;
    BYTE vk = BYTE(msg->wParam);
    BYTE state[256];
    {
        // KeyState was brought up to date when the key was taken, so Shift counts as it was at
        // that key even if it has been released since.
        TGuard g(S().Lock);
        std::memcpy(state, S().KeyState, sizeof(state));
    }
    bool shift = state[VK_SHIFT] & 0x80, ctrl = state[VK_CONTROL] & 0x80,
         caps = state[VK_CAPITAL] & 1;
    // Stays -1 for a key that gives no character; nothing is queued then and the answer is false.
    int ch = -1;
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl makes a control code: Ctrl+C is 'C' - 'A' + 1 = 3. Without it, Shift and Caps Lock
        // cancel each other, so both together give a small letter.
        if (ctrl)
            ch = vk - 'A' + 1;
        else
            ch = (shift != caps) ? vk : vk - 'A' + 'a';
    } else if (vk >= '0' && vk <= '9' && !ctrl) {
        // Indexed by the digit, in US layout: Shift+1 gives '!' and Shift+0 gives ')'.
        static const char shifted[] = ")!@#$%^&*(";
        ch = shift ? shifted[vk - '0'] : vk;
    } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9 && !ctrl) {
        ch = '0' + (vk - VK_NUMPAD0);
    } else {
        switch (vk) {
            case VK_SPACE:
                ch = ' ';
                break;
            case VK_RETURN:
                // Ctrl+Enter gives a line feed instead of a carriage return.
                ch = ctrl ? 10 : 13;
                break;
            case VK_ESCAPE:
                ch = 27;
                break;
            case VK_BACK:
                ch = ctrl ? 127 : 8;
                break;
            case VK_TAB:
                if (!ctrl) ch = 9;
                break;
            // The punctuation keys follow the US layout and give no character while Ctrl is down.
            case VK_OEM_MINUS:
                if (!ctrl) ch = shift ? '_' : '-';
                break;
            case VK_OEM_PLUS:
                if (!ctrl) ch = shift ? '+' : '=';
                break;
            case VK_OEM_COMMA:
                if (!ctrl) ch = shift ? '<' : ',';
                break;
            case VK_OEM_PERIOD:
                if (!ctrl) ch = shift ? '>' : '.';
                break;
            case VK_OEM_2:
                if (!ctrl) ch = shift ? '?' : '/';
                break;
            case VK_OEM_1:
                if (!ctrl) ch = shift ? ':' : ';';
                break;
            case VK_MULTIPLY:
                ch = '*';
                break;
            case VK_ADD:
                ch = '+';
                break;
            case VK_SUBTRACT:
                ch = '-';
                break;
            case VK_DECIMAL:
                ch = '.';
                break;
            case VK_DIVIDE:
                ch = '/';
                break;
            default:
                break;
        }
    }
    if (ch < 0) return false;
    {
        TGuard g(S().Lock);
        // Copied from the key message, so the character keeps its window, time, position and
        // lParam.
        MSG m = *msg;
        m.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
        m.wParam = WPARAM(BYTE(ch));
        // The character is taken before anything posted after the key (the platform puts it
        // at the head of the queue).
        S().Posted.push_front(m);
    }
    return true;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    // Take puts the callback into lParam. Such a timer is served here, and no window gets the
    // message.
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, Now());
        return 0;
    }
    if (!msg->hwnd) return 0;
    // The frame goes first, as BeginPaint sends WM_NCPAINT on the platform.
    if (msg->message == WM_PAINT) PaintDirtyFrame(msg->hwnd);
    LRESULT r = SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT) {
        // A handler that neither painted nor validated would be asked again at once; the
        // platform validates for it then, and so does this queue.
        ValidateRect(msg->hwnd, nullptr);
    }
    return r;
}

// Does not wait: it only tells whether a message could be taken now, and leaves it there.
BOOL WaitMessage() {
    MSG m;
    return PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
}

LONG GetMessageTime() {
    TGuard g(S().Lock);
    return S().LastTime;
}

DWORD GetMessagePos() {
    TGuard g(S().Lock);
    return S().LastPos;
}

UINT RegisterWindowMessage(const char* name) {
    if (!name || !*name) return 0;
    TGuard g(S().Lock);
    // The folded name is the key, so spellings that Fold makes equal share one id. New ids stop
    // after 0xFFFF, and 0 then reports the failure.
    AnsiString key = Fold(name);
    auto it = S().Registered.find(key);
    if (it != S().Registered.end()) return it->second;
    if (S().NextRegistered > 0xFFFF) return 0;
    UINT id = S().NextRegistered++;
    S().Registered.emplace(key, id);
    return id;
}

// Counts stored messages only, so pending quit, paint and timers are not included. A key that has
// not been given a window yet is counted only when wnd is null.
int QueuedMessageCount(HWND wnd) {
    TGuard g(S().Lock);
    int n = 0;
    for (auto* q : {&S().Posted, &S().Input})
        for (const MSG& m : *q)
            if (!wnd || m.hwnd == wnd) ++n;
    return n;
}

namespace {
// Atomic because it is changed and read without the state's lock. MessageBeep only counts.
std::atomic<int> gBeeps{0};
}  // namespace

BOOL MessageBeep(UINT) {
    ++gBeeps;
    return true;
}

int MessageBeepCount() {
    return gBeeps.load();
}

BOOL InvalidateRect(HWND wnd, const RECT* rect, BOOL erase) {
    // Stays locked through the calls for each window below, which lock again; that needs the
    // recursive mutex.
    TGuard g(S().Lock);
    if (!wnd) {
        // The platform repaints every window then.
        for (auto& [h, w] : S().Windows) InvalidateRect(H(h), nullptr, erase);
        return true;
    }
    TWindow* w = Find(wnd);
    if (!w) return false;
    // Client coordinates start at 0,0 and the size is the window less its insets: 100 x 80 with 4
    // on each side leaves 92 x 72. Cutting to it keeps the update area within the client.
    TRect client{0, 0, w->Rect.Width() - w->Inset.Left - w->Inset.Right,
                 w->Rect.Height() - w->Inset.Top - w->Inset.Bottom};
    TRect r = rect ? *rect : client;
    r.Left = std::max(r.Left, client.Left);
    r.Top = std::max(r.Top, client.Top);
    r.Right = std::min(r.Right, client.Right);
    r.Bottom = std::min(r.Bottom, client.Bottom);
    // An area entirely outside the client adds nothing and still counts as success.
    if (r.Right <= r.Left || r.Bottom <= r.Top) return true;
    TRect& u = w->Update;
    // One rectangle stands for the whole area, so it grows to the box around both: (0,0,10,10) and
    // (50,50,60,60) give (0,0,60,60). An empty one is replaced, or its zero corner would be drawn
    // into the box.
    if (u.Right <= u.Left || u.Bottom <= u.Top) {
        u = r;
    } else {
        u = {std::min(u.Left, r.Left), std::min(u.Top, r.Top), std::max(u.Right, r.Right),
             std::max(u.Bottom, r.Bottom)};
    }
    // A later call without erase does not withdraw an earlier request.
    if (erase) w->UpdateErase = true;
    return true;
}

BOOL ValidateRect(HWND wnd, const RECT* rect) {
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    if (!w) return false;
    TRect& u = w->Update;
    if (!rect || (rect->Left <= u.Left && rect->Top <= u.Top && rect->Right >= u.Right &&
                  rect->Bottom >= u.Bottom)) {
        u = {};
        w->UpdateErase = false;
        return true;
    }
    // One rectangle holds the area: a band cut off a side shrinks it; any other part stays.
    if (rect->Top <= u.Top && rect->Bottom >= u.Bottom) {
        if (rect->Left <= u.Left && rect->Right > u.Left)
            u.Left = rect->Right;
        else if (rect->Right >= u.Right && rect->Left < u.Right)
            u.Right = rect->Left;
    } else if (rect->Left <= u.Left && rect->Right >= u.Right) {
        if (rect->Top <= u.Top && rect->Bottom > u.Top)
            u.Top = rect->Bottom;
        else if (rect->Bottom >= u.Bottom && rect->Top < u.Bottom)
            u.Bottom = rect->Top;
    }
    if (u.Right <= u.Left || u.Bottom <= u.Top) {
        u = {};
        w->UpdateErase = false;
    }
    return true;
}

BOOL GetUpdateRect(HWND wnd, RECT* rect, BOOL erase) {
    bool any, sendErase = false;
    {
        TGuard g(S().Lock);
        TWindow* w = Find(wnd);
        if (!w) return false;
        const TRect& u = w->Update;
        any = u.Right > u.Left && u.Bottom > u.Top;
        if (rect) *rect = any ? u : TRect{};
        sendErase = any && erase && w->UpdateErase;
    }
    if (sendErase) {
        // The background is erased through a device context the drawing layer provides;
        // here the message goes with none and its answer clears the flag.
        if (SendMessage(wnd, WM_ERASEBKGND, 0, 0)) {
            TGuard g(S().Lock);
            // Looked up again, because the handler may have destroyed the window.
            if (TWindow* w = Find(wnd)) w->UpdateErase = false;
        }
    }
    return any;
}

BOOL GetUpdateErase(HWND wnd) {
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    return w && w->UpdateErase && w->Update.Right > w->Update.Left;
}

void zv_kernel::PaintDirtyFrame(HWND wnd) {
    // A hidden window keeps its mark, so the frame is still painted once the window shows.
    if (!IsWindowVisible(wnd)) return;
    {
        TGuard g(S().Lock);
        TWindow* w = Find(wnd);
        if (!w || !w->FrameDirty) return;
        // Cleared before the message goes out, so a mark made by the handler itself is not lost.
        w->FrameDirty = false;
    }
    SendMessage(wnd, WM_NCPAINT, 1, 0);
}

// Paints at once without the queue, in the same order as DispatchMessage: frame, WM_PAINT, then
// validation, so that a handler that did not validate is not asked again. Without an update area
// no WM_PAINT is sent.
BOOL UpdateWindow(HWND wnd) {
    if (!IsWindow(wnd)) return false;
    if (!IsWindowVisible(wnd)) return true;
    PaintDirtyFrame(wnd);
    if (GetUpdateRect(wnd, nullptr, false)) {
        SendMessage(wnd, WM_PAINT, 0, 0);
        ValidateRect(wnd, nullptr);
    }
    return true;
}

BOOL RedrawWindow(HWND wnd, const RECT* rect, void*, UINT flags) {
    if (!wnd) wnd = GetDesktopWindow();
    if (!IsWindow(wnd)) return false;
    // The windows are collected first, as the painting at the end runs handlers that may change
    // the window tree.
    std::vector<HWND> targets{wnd};
    if (flags & RDW_ALLCHILDREN)
        EnumChildWindows(wnd, [&targets](HWND h) -> BOOL {
            if (GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD) targets.push_back(h);
            return BOOL(true);
        });
    for (HWND h : targets) {
        // The rectangle is in the coordinates of wnd, so it applies to that window alone; children
        // are treated whole.
        const RECT* r = h == wnd ? rect : nullptr;
        if (flags & RDW_INVALIDATE) InvalidateRect(h, r, (flags & RDW_ERASE) != 0);
        if (flags & RDW_VALIDATE) ValidateRect(h, r);
        if (flags & RDW_NOERASE) {
            TGuard g(S().Lock);
            if (TWindow* w = Find(h)) w->UpdateErase = false;
        }
    }
    // Painting starts only after the areas of all targets are set.
    if (flags & RDW_UPDATENOW)
        for (HWND h : targets) UpdateWindow(h);
    return true;
}

UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    TGuard g(S().Lock);
    TState& s = S();
    if (wnd && !Find(wnd)) return 0;
    // A period of 0 would be due at each look, and Take would hand out the same timer without end.
    elapse = std::max(elapse, USER_TIMER_MINIMUM);
    if (!wnd) {
        // A thread timer gets a new id unless it names one of its own.
        auto it = std::find_if(s.Timers.begin(), s.Timers.end(),
                               [id](const TTimer& t) { return !t.Wnd && t.Id == id; });
        // A thread timer with id 0 or an unknown id gets the next number, so the caller must keep
        // the answer for KillTimer.
        if (id == 0 || it == s.Timers.end()) id = s.NextThreadTimer++;
    }
    // Window and id together name a timer. Setting it again restarts it with the new period and
    // callback instead of adding a second.
    for (TTimer& t : s.Timers)
        if (t.Wnd == wnd && t.Id == id) {
            t.Elapse = elapse;
            t.Last = Now();
            t.Proc = proc;
            return wnd ? (id ? id : 1) : id;
        }
    TTimer t;
    t.Wnd = wnd;
    t.Id = id;
    t.Elapse = elapse;
    t.Last = Now();
    t.Proc = proc;
    s.Timers.push_back(t);
    // An answer of 0 means failure, so a window timer with id 0 reports 1, though it stays stored
    // under 0.
    return wnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND wnd, UINT_PTR id) {
    TGuard g(S().Lock);
    auto& v = S().Timers;
    auto it = std::find_if(v.begin(), v.end(),
                           [wnd, id](const TTimer& t) { return t.Wnd == wnd && t.Id == id; });
    if (it == v.end()) return false;
    v.erase(it);
    // A WM_TIMER of it that is already queued stays, as on the platform; ours are never queued.
    return true;
}

void UseTestClock(DWORD start) {
    TGuard g(S().Lock);
    S().TestClock = true;
    S().TestTicks = start;
    // Start times taken from the other clock would mean nothing here; each timer begins a full
    // period anew.
    for (TTimer& t : S().Timers) t.Last = start;
}

void UseSystemClock() {
    TGuard g(S().Lock);
    S().TestClock = false;
    DWORD now = SystemTicks();
    for (TTimer& t : S().Timers) t.Last = now;
}

BOOL TestClockOn() {
    TGuard g(S().Lock);
    return S().TestClock;
}

// Only moves the time. Due timers show up at the next Take, once each however many periods have
// passed.
void AdvanceTestClock(DWORD milliseconds) {
    TGuard g(S().Lock);
    S().TestTicks += milliseconds;
}

UINT GetDoubleClickTime() {
    TGuard g(S().Lock);
    return S().DoubleClickTime;
}

BOOL SetDoubleClickTime(UINT milliseconds) {
    TGuard g(S().Lock);
    // 0 restores the default of 500 ms.
    S().DoubleClickTime = milliseconds ? milliseconds : 500;
    return true;
}

SHORT GetKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    TGuard g(S().Lock);
    BYTE k = S().KeyState[vk];
    // 0x8000 makes the result negative while the key is down, and bit 0 is the toggle: 0x81 gives
    // 0x8001.
    return SHORT(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

SHORT GetAsyncKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    TGuard g(S().Lock);
    BYTE k = S().AsyncKeyState[vk];
    // The device state, ahead of the messages still queued; the toggle bit is left out.
    return SHORT((k & 0x80) ? 0x8000 : 0);
}

BOOL GetKeyboardState(BYTE* state) {
    if (!state) return false;
    TGuard g(S().Lock);
    std::memcpy(state, S().KeyState, 256);
    return true;
}

BOOL SetKeyboardState(const BYTE* state) {
    if (!state) return false;
    TGuard g(S().Lock);
    std::memcpy(S().KeyState, state, 256);
    // The device table is set too, so the next keybd_event judges repeats and Alt from the same
    // state.
    std::memcpy(S().AsyncKeyState, state, 256);
    return true;
}

UINT MapVirtualKey(UINT code, UINT mapType) {
    // Only type 0, from key code to scan code, is served.
    if (mapType != 0 || code > 255) return 0;
    return ScanCode(BYTE(code));
}

void keybd_event(BYTE vk, BYTE scan, DWORD flags, uintptr_t) {
    const bool up = (flags & KEYEVENTF_KEYUP) != 0;
    bool wasDown, alt;
    {
        TGuard g(S().Lock);
        BYTE* k = S().AsyncKeyState;
        // Read before the change: it tells a repeat from a first press, for the toggle here and
        // for bit 30 of lParam below.
        wasDown = (k[vk] & 0x80) != 0;
        if (up)
            k[vk] &= ~0x80;
        else
            k[vk] |= 0x80;
        if (!up && !wasDown) S().AsyncKeyState[vk] ^= 1;
        // Keeps the left and right keys in step with the side-neutral one: a press with neither
        // side down counts as the left key, a release lets go of both.
        auto side = [k](BYTE both, BYTE l, BYTE r) {
            if (k[both] & 0x80) {
                if (!(k[l] & 0x80) && !(k[r] & 0x80)) k[l] |= 0x80;
            } else {
                k[l] &= ~0x80;
                k[r] &= ~0x80;
            }
        };
        if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU)
            side(vk,
                 vk == VK_SHIFT     ? VK_LSHIFT
                 : vk == VK_CONTROL ? VK_LCONTROL
                                    : VK_LMENU,
                 vk == VK_SHIFT     ? VK_RSHIFT
                 : vk == VK_CONTROL ? VK_RCONTROL
                                    : VK_RMENU);
        alt = (k[VK_MENU] & 0x80) != 0;
    }
    // alt is read after the change, so it is already off when Alt itself goes up; naming VK_MENU
    // still makes that a system key. F10 is one without Alt.
    bool sys = alt || vk == VK_F10 || vk == VK_MENU;
    // Ctrl+Alt together are not a menu key (AltGr on the platform's layouts).
    if (alt && (GetAsyncKeyState(VK_CONTROL) & 0x8000) && vk != VK_MENU) sys = false;
    MSG m;
    // The window is the focus when the key is taken from the queue (see Take).
    m.hwnd = nullptr;
    m.message = sys ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN);
    m.wParam = vk;
    // Repeat count 1 in the low word and the scan code from bit 16: pressing Q (scan 0x10) gives
    // 0x00100001, releasing it 0xC0100001.
    DWORD lp = 1 | (DWORD(scan ? scan : ScanCode(vk)) << 16);
    if (flags & KEYEVENTF_EXTENDEDKEY) lp |= 1u << 24;
    if (alt && m.message != WM_KEYDOWN && m.message != WM_KEYUP) lp |= 1u << 29;
    if (wasDown || up) lp |= 1u << 30;
    if (up) lp |= 1u << 31;
    // Going through int32_t carries bit 31 on as the sign where LPARAM is wider than 32 bits.
    m.lParam = LPARAM(int32_t(lp));
    m.time = Now();
    {
        TGuard g(S().Lock);
        m.pt = S().Cursor;
    }
    QueueInput(m);
}

namespace {
// The point kept inside the cursor's clip rectangle (called under the lock).
TPoint ClipPoint(const TState& s, TPoint p) {
    if (!s.CursorClipped) return p;
    // Right and bottom are exclusive, hence the - 1. ClipCursor keeps the rectangle at least one
    // pixel wide and high, so the lower bound of clamp does not pass the upper.
    return {std::clamp<LONG>(p.X, s.CursorClip.Left, s.CursorClip.Right - 1),
            std::clamp<LONG>(p.Y, s.CursorClip.Top, s.CursorClip.Bottom - 1)};
}
}  // namespace

void mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, uintptr_t) {
    // The move comes before buttons and wheel, so a single call that moves and presses clicks at
    // the new place.
    if (flags & MOUSEEVENTF_MOVE) {
        TPoint p;
        {
            TGuard g(S().Lock);
            TState& s = S();
            if (flags & MOUSEEVENTF_ABSOLUTE) {
                // Absolute positions divide the screen into 65536 steps: 32768 on a width of 1024
                // gives 512. The product is made in 64 bits so that it cannot overflow.
                p = {LONG(int64_t(dx) * s.ScreenWidth / 65536),
                     LONG(int64_t(dy) * s.ScreenHeight / 65536)};
            } else {
                // The unsigned argument is read as signed: 0xFFFFFFFF moves one pixel to the left.
                p = {s.Cursor.X + int32_t(dx), s.Cursor.Y + int32_t(dy)};
            }
            p.X = std::clamp<LONG>(p.X, 0, s.ScreenWidth - 1);
            p.Y = std::clamp<LONG>(p.Y, 0, s.ScreenHeight - 1);
            s.Cursor = ClipPoint(s, p);
        }
        MouseMessage(WM_MOUSEMOVE, 0);
    }
    struct {
        DWORD flag;
        BYTE vk;
        bool down;
        UINT msg;
    } const buttons[] = {
        {MOUSEEVENTF_LEFTDOWN, VK_LBUTTON, true, WM_LBUTTONDOWN},
        {MOUSEEVENTF_LEFTUP, VK_LBUTTON, false, WM_LBUTTONUP},
        {MOUSEEVENTF_RIGHTDOWN, VK_RBUTTON, true, WM_RBUTTONDOWN},
        {MOUSEEVENTF_RIGHTUP, VK_RBUTTON, false, WM_RBUTTONUP},
        {MOUSEEVENTF_MIDDLEDOWN, VK_MBUTTON, true, WM_MBUTTONDOWN},
        {MOUSEEVENTF_MIDDLEUP, VK_MBUTTON, false, WM_MBUTTONUP},
    };
    // The table order decides when flags are combined: a press and a release of one button in the
    // same call come out in that order.
    for (const auto& b : buttons) {
        if (!(flags & b.flag)) continue;
        {
            TGuard g(S().Lock);
            BYTE& k = S().AsyncKeyState[b.vk];
            k = BYTE(b.down ? (k | 0x80) : (k & ~0x80));
        }
        MouseMessage(b.msg, 0);
    }
    // Read as signed, since turning the wheel back gives a negative amount.
    if (flags & MOUSEEVENTF_WHEEL) MouseMessage(WM_MOUSEWHEEL, int(int32_t(data)));
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return false;
    TGuard g(S().Lock);
    *point = S().Cursor;
    return true;
}

BOOL SetCursorPos(int x, int y) {
    {
        TGuard g(S().Lock);
        TState& s = S();
        s.Cursor = ClipPoint(
            s, {std::clamp(x, 0, s.ScreenWidth - 1), std::clamp(y, 0, s.ScreenHeight - 1)});
    }
    // Takes the same path as a device move, so leave reports and the cursor shape follow.
    MouseMessage(WM_MOUSEMOVE, 0);
    return true;
}

BOOL ClipCursor(const RECT* rect) {
    bool moved = false;
    {
        TGuard g(S().Lock);
        TState& s = S();
        if (!rect) {
            s.CursorClipped = false;
            return true;
        }
        // Within the screen, at least one pixel wide and high.
        TRect r{std::clamp<LONG>(rect->Left, 0, s.ScreenWidth - 1),
                std::clamp<LONG>(rect->Top, 0, s.ScreenHeight - 1),
                std::clamp<LONG>(rect->Right, 0, s.ScreenWidth),
                std::clamp<LONG>(rect->Bottom, 0, s.ScreenHeight)};
        // A rectangle off the screen shrinks to a pixel at the edge: with a width of 800, 900 to
        // 950 becomes 799 to 800.
        if (r.Right <= r.Left) r.Right = r.Left + 1;
        if (r.Bottom <= r.Top) r.Bottom = r.Top + 1;
        s.CursorClip = r;
        s.CursorClipped = true;
        TPoint p = ClipPoint(s, s.Cursor);
        moved = p.X != s.Cursor.X || p.Y != s.Cursor.Y;
        s.Cursor = p;
    }
    // Sent after the lock is released, and only if the new clip pushed the cursor.
    if (moved) MouseMessage(WM_MOUSEMOVE, 0);
    return true;
}

BOOL GetClipCursor(RECT* rect) {
    if (!rect) return false;
    TGuard g(S().Lock);
    TState& s = S();
    *rect = s.CursorClipped ? RECT(s.CursorClip) : RECT{0, 0, s.ScreenWidth, s.ScreenHeight};
    return true;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
    if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) return false;
    TGuard g(S().Lock);
    // Requests without TME_LEAVE are accepted and have no effect.
    if (!(track->dwFlags & TME_LEAVE)) return true;
    if (track->dwFlags & TME_CANCEL) {
        if (S().LeaveTrack == track->hwndTrack) S().LeaveTrack = nullptr;
        return true;
    }
    if (!Find(track->hwndTrack)) return false;
    // Tracking a window the cursor is not over reports the leave at once.
    if (S().MouseWindow != track->hwndTrack) {
        PostMessage(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
        return true;
    }
    // One window is tracked at a time, so this replaces an earlier request. MouseMessage clears it
    // when it reports the leave.
    S().LeaveTrack = track->hwndTrack;
    return true;
}

HCURSOR LoadCursor(void* instance, uintptr_t id) {
    if (instance) return nullptr;
    for (size_t i = 0; i < sizeof(kCursorIds) / sizeof(kCursorIds[0]); ++i)
        if (kCursorIds[i] == id) return reinterpret_cast<HCURSOR>(&gCursorSlots[i]);
    return nullptr;
}

uintptr_t CursorId(HCURSOR cursor) {
    for (size_t i = 0; i < sizeof(kCursorIds) / sizeof(kCursorIds[0]); ++i)
        if (reinterpret_cast<HCURSOR>(&gCursorSlots[i]) == cursor) return kCursorIds[i];
    return 0;
}

HCURSOR SetCursor(HCURSOR cursor) {
    TGuard g(S().Lock);
    HCURSOR old = S().CursorShape;
    S().CursorShape = cursor;
    return old;
}

HCURSOR GetCursor() {
    TGuard g(S().Lock);
    return S().CursorShape;
}

BOOL CreateCaret(HWND wnd, HBITMAP, int width, int height) {
    TGuard g(S().Lock);
    if (!Find(wnd)) return false;
    S().CaretWnd = wnd;
    // A new caret keeps the place of the last one and takes only its size from the arguments, at
    // least one pixel each way.
    TPoint at{S().CaretRect.Left, S().CaretRect.Top};
    S().CaretRect = {at.X, at.Y, at.X + std::max(width, 1), at.Y + std::max(height, 1)};
    S().CaretHide = 1;  // a new caret starts hidden
    return true;
}

BOOL DestroyCaret() {
    TGuard g(S().Lock);
    if (!S().CaretWnd) return false;
    S().CaretWnd = nullptr;
    S().CaretHide = 1;
    return true;
}

BOOL ShowCaret(HWND wnd) {
    TGuard g(S().Lock);
    // CaretHide counts the hides and the caret shows at 0, so each HideCaret needs its own
    // ShowCaret. At 0 the call fails, which keeps the count from going negative. A null wnd means
    // the caret's owner.
    if (!S().CaretWnd || (wnd && wnd != S().CaretWnd) || S().CaretHide == 0) return false;
    --S().CaretHide;
    return true;
}

BOOL HideCaret(HWND wnd) {
    TGuard g(S().Lock);
    if (!S().CaretWnd || (wnd && wnd != S().CaretWnd)) return false;
    ++S().CaretHide;
    return true;
}

BOOL SetCaretPos(int x, int y) {
    TGuard g(S().Lock);
    if (!S().CaretWnd) return false;
    TRect& r = S().CaretRect;
    r = {x, y, x + r.Width(), y + r.Height()};
    return true;
}

BOOL GetCaretPos(POINT* point) {
    if (!point) return false;
    TGuard g(S().Lock);
    *point = {S().CaretRect.Left, S().CaretRect.Top};
    return true;
}

BOOL GetGUIThreadInfo(DWORD, GUITHREADINFO* info) {
    if (!info || info->cbSize != sizeof(GUITHREADINFO)) return false;
    TGuard g(S().Lock);
    TState& s = S();
    info->flags = (s.CaretWnd && s.CaretHide == 0) ? GUI_CARETBLINKING : 0;
    info->hwndActive = s.Active;
    info->hwndFocus = s.Focus;
    info->hwndCapture = s.Capture;
    info->hwndMenuOwner = nullptr;
    info->hwndMoveSize = nullptr;
    info->hwndCaret = s.CaretWnd;
    info->rcCaret = s.CaretWnd ? s.CaretRect : TRect{};
    return true;
}

// Only the screen size comes from the state. The other values are fixed, so layouts do not depend
// on the desktop in use, and an unknown index answers 0.
int GetSystemMetrics(int index) {
    int w, h;
    {
        TGuard g(S().Lock);
        w = S().ScreenWidth;
        h = S().ScreenHeight;
    }
    switch (index) {
        case SM_CXSCREEN:
        case SM_CXVIRTUALSCREEN:
            return w;
        case SM_CYSCREEN:
        case SM_CYVIRTUALSCREEN:
            return h;
        case SM_XVIRTUALSCREEN:
        case SM_YVIRTUALSCREEN:
            return 0;
        case SM_CXFULLSCREEN:
            return w;
        case SM_CYFULLSCREEN:
            // The screen height less the 19 of SM_CYCAPTION: 600 gives 581.
            return h - 19;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
            return 16;
        case SM_CYVTHUMB:
        case SM_CXHTHUMB:
            return 16;
        case SM_CYCAPTION:
            return 19;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return 3;
        case SM_CXFRAME:
        case SM_CYFRAME:
            return 4;
        case SM_CXEDGE:
        case SM_CYEDGE:
            return 2;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            return 32;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        case SM_CYMENU:
            return 19;
        case SM_CYSMCAPTION:
            return 15;
        case SM_CXSIZE:
        case SM_CYSIZE:
            return 18;
        case SM_CXSMSIZE:
        case SM_CYSMSIZE:
            return 12;
        case SM_CXMENUSIZE:
        case SM_CYMENUSIZE:
            return 18;
        case SM_CXMENUCHECK:
        case SM_CYMENUCHECK:
            return 13;
        case SM_CXMIN:
            return 112;
        case SM_CYMIN:
            return 27;
        case SM_CXMINTRACK:
            return 112;
        case SM_CYMINTRACK:
            return 27;
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK:
            return 4;
        case SM_MOUSEPRESENT:
            return 1;
        case SM_SWAPBUTTON:
            return 0;
        case SM_CMONITORS:
            return 1;
        default:
            return 0;
    }
}

void SetScreenSize(int width, int height) {
    TGuard g(S().Lock);
    // At least 1, because the cursor code clamps to the range from 0 to size - 1.
    S().ScreenWidth = std::max(width, 1);
    S().ScreenHeight = std::max(height, 1);
    if (TWindow* d = Find(S().Desktop)) d->Rect = {0, 0, S().ScreenWidth, S().ScreenHeight};
}

namespace {
std::atomic<TSystemParametersProc> gParametersExtension{nullptr};
}  // namespace

void SetSystemParametersExtension(TSystemParametersProc proc) {
    gParametersExtension = proc;
}

BOOL SystemParametersInfo(UINT action, UINT param, void* data, UINT winIni) {
    if (action == SPI_GETWORKAREA && data) {
        TGuard g(S().Lock);
        *static_cast<RECT*>(data) = {0, 0, S().ScreenWidth, S().ScreenHeight};
        return true;
    }
    // Copied once, so the null test and the call see the same function even if it is replaced
    // meanwhile.
    TSystemParametersProc ext = gParametersExtension;
    return ext ? ext(action, param, data, winIni) : false;
}

namespace {
// Only the address is used, as the handle of the single monitor.
char gPrimaryMonitor;
HMONITOR Primary() {
    return reinterpret_cast<HMONITOR>(&gPrimaryMonitor);
}
}  // namespace

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    TGuard g(S().Lock);
    bool in =
        point.X >= 0 && point.Y >= 0 && point.X < S().ScreenWidth && point.Y < S().ScreenHeight;
    // There is one monitor, so the nearest and the primary are the same; only
    // MONITOR_DEFAULTTONULL can give null.
    return (in || flags != MONITOR_DEFAULTTONULL) ? Primary() : nullptr;
}

HMONITOR MonitorFromWindow(HWND wnd, DWORD flags) {
    RECT r;
    if (!GetWindowRect(wnd, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : Primary();
    return MonitorFromRect(&r, flags);
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
    if (!rect) return nullptr;
    TGuard g(S().Lock);
    // Strict comparisons: a rectangle that merely touches an edge of the screen does not meet it.
    bool meets = rect->Right > 0 && rect->Bottom > 0 && rect->Left < S().ScreenWidth &&
                 rect->Top < S().ScreenHeight;
    return (meets || flags != MONITOR_DEFAULTTONULL) ? Primary() : nullptr;
}

BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info) {
    // A larger structure is accepted, but only the fields of MONITORINFO are filled in.
    if (monitor != Primary() || !info || info->cbSize < sizeof(MONITORINFO)) return false;
    TGuard g(S().Lock);
    info->rcMonitor = {0, 0, S().ScreenWidth, S().ScreenHeight};
    info->rcWork = info->rcMonitor;
    info->dwFlags = MONITORINFOF_PRIMARY;
    return true;
}
