/*
 * Keeps a tree of windows in memory and runs the Win32 window calls over it. One shared state
 * holds the windows, classes, focus, capture and active window, under a recursive lock.
 * SendMessage takes the lock only to fetch a handler and runs it on the calling thread. Methods
 * therefore copy what they need under the lock, release it, send their messages and look the
 * window up again, since a handler may have changed or destroyed it. Creating, showing and hiding
 * lead through SetWindowPos, whose messages DefWindowProc turns into moves and sizes.
 */
#include "platform/os/Window.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/os/WindowKernel.h"
#include "platform/rtl/Locale.h"

namespace zv_kernel {

// Hands out the state without locking it; the caller takes S().Lock around its use.
TState& S() {
    // Built on first use, so that it is ready whatever runs first.
    static TState state;
    return state;
}

// A handle is a number that serves as the key in Windows, not an address, so it must not be
// dereferenced.
HWND H(uintptr_t value) {
    return reinterpret_cast<HWND>(value);
}

// Makes the upper-case key by which class names, titles and property names are compared without
// case; nil gives an empty key.
AnsiString Fold(const char* s) {
    AnsiString u(s ? s : "");
    for (char& c : u) c = AnsiUpperChar(c);
    return u;
}

// Answers nullptr for nil and for a window already destroyed. The pointer leads into the map, so
// hold the lock while using it and call Find again after sending a message.
TWindow* Find(HWND wnd) {
    auto it = S().Windows.find(reinterpret_cast<uintptr_t>(wnd));
    return it == S().Windows.end() ? nullptr : &it->second;
}

// Adds up the corner and inset of the window and of each parent. A top-level window at (100, 50)
// with insets 4 and 23 that holds a frameless child at (10, 10) gives the child (114, 83).
TPoint ClientOrigin(HWND wnd) {
    TPoint p;
    for (TWindow* w = Find(wnd); w; w = Find(w->Up)) {
        p.X += w->Rect.Left + w->Inset.Left;
        p.Y += w->Rect.Top + w->Inset.Top;
    }
    return p;
}

// Climbs from wnd through the parents; owners are not followed. With childrenOnly the climb ends
// at the first window without WS_CHILD, which is itself still compared with root.
bool IsSelfOrBelow(HWND root, HWND wnd, bool childrenOnly) {
    for (TWindow* w = Find(wnd); w; wnd = w->Up, w = Find(wnd)) {
        if (wnd == root) return true;
        if (childrenOnly && !(w->Style & WS_CHILD)) return false;
    }
    return false;
}

}  // namespace zv_kernel

using namespace zv_kernel;

namespace {

using TGuard = std::lock_guard<std::recursive_mutex>;

DWORD CurrentThreadId() {
    return DWORD(::syscall(SYS_gettid));
}

// Builds the desktop window on first use and puts it straight into the map: Create cannot do it,
// because it needs the desktop as the parent of top-level windows. No messages are sent for it.
HWND Desktop() {
    TGuard g(S().Lock);
    if (!S().Desktop) {
        TWindow w;
        w.ClassName = "#32769";
        w.ClassKey = Fold("#32769");
        w.Style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
        w.Rect = {0, 0, S().ScreenWidth, S().ScreenHeight};
        uintptr_t h = S().Next;
        S().Next += 2;
        S().Windows.emplace(h, std::move(w));
        S().Desktop = H(h);
    }
    return S().Desktop;
}

// Only compares and does not build the desktop; until Desktop has run, no handle counts as it.
bool IsDesktop(HWND wnd) {
    return wnd && wnd == S().Desktop;
}

// Takes the window out of its parent's list but leaves Up as it is, so a caller that changes the
// parent must unlink first.
void Unlink(HWND wnd) {
    TWindow* w = Find(wnd);
    if (!w) return;
    if (TWindow* up = Find(w->Up)) {
        auto& v = up->Children;
        v.erase(std::remove(v.begin(), v.end(), wnd), v.end());
    }
}

// Puts wnd among its siblings: at the top, the bottom, or after another one; topmost
// top-level windows stay above the others.
void Place(HWND wnd, HWND after) {
    TWindow* w = Find(wnd);
    TWindow* up = w ? Find(w->Up) : nullptr;
    if (!up) return;
    auto& v = up->Children;
    // The window leaves the list before positions are counted, so it cannot stand there twice or
    // count itself as a sibling.
    v.erase(std::remove(v.begin(), v.end(), wnd), v.end());
    bool topmost = (w->ExStyle & WS_EX_TOPMOST) != 0;
    auto isTopmost = [](HWND h) {
        TWindow* x = Find(h);
        return x && !(x->Style & WS_CHILD) && (x->ExStyle & WS_EX_TOPMOST);
    };
    // The band of siblings this window may go into.
    size_t first = 0, last = v.size();
    // Children run from the top down, topmost windows first. With three siblings of which one is
    // topmost, a topmost window may go to 0..1 and another to 1..3. Windows with WS_CHILD have no
    // such bands.
    if (!(w->Style & WS_CHILD)) {
        size_t n = 0;
        while (n < v.size() && isTopmost(v[n])) ++n;
        if (topmost)
            last = n;
        else
            first = n;
    }
    size_t at = first;
    if (after == HWND_BOTTOM) {
        at = last;
    } else if (after && after != HWND_TOP && after != HWND_TOPMOST && after != HWND_NOTOPMOST) {
        auto it = std::find(v.begin(), v.end(), after);
        // The place just below the given sibling, kept within the band. A sibling that is not in
        // the list leaves the window at the top of its band.
        if (it != v.end()) at = std::clamp(size_t(it - v.begin()) + 1, first, last);
    }
    v.insert(v.begin() + long(at), wnd);
}

// Works out how far the frame reaches in on each side. Just one kind of border counts, the thick
// one first; caption, edges and scroll bars then add to it.
TRect FrameInset(DWORD style, DWORD exStyle) {
    TRect r;
    auto add = [&r](int n) {
        r.Left += n;
        r.Top += n;
        r.Right += n;
        r.Bottom += n;
    };
    if (style & WS_THICKFRAME) {
        add(GetSystemMetrics(SM_CXFRAME));
    } else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME) ||
               (exStyle & WS_EX_DLGMODALFRAME)) {
        add(GetSystemMetrics(SM_CXDLGFRAME));
    } else if (style & WS_BORDER) {
        add(GetSystemMetrics(SM_CXBORDER));
    }
    // WS_CAPTION consists of the bits of WS_BORDER and WS_DLGFRAME, so both must be set; testing
    // for any bit would give a merely bordered window a caption.
    if ((style & WS_CAPTION) == WS_CAPTION)
        r.Top += GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
    if (exStyle & WS_EX_CLIENTEDGE) add(GetSystemMetrics(SM_CXEDGE));
    if (exStyle & WS_EX_STATICEDGE) add(GetSystemMetrics(SM_CXBORDER));
    if (style & WS_VSCROLL) r.Right += GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL) r.Bottom += GetSystemMetrics(SM_CYHSCROLL);
    return r;
}

// Asks the window for its client rectangle within a proposed window rectangle.
TRect CalcInset(HWND wnd, const TRect& rect) {
    TRect client = rect;
    SendMessage(wnd, WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&client));
    // Keeps the client area from turning inside out. A window 4 wide with borders of 4 gets Left 4
    // and Right 0; Right is raised to 4, and the client width is 0 instead of -4.
    client.Right = std::max(client.Right, client.Left);
    client.Bottom = std::max(client.Bottom, client.Top);
    return {client.Left - rect.Left, client.Top - rect.Top, rect.Right - client.Right,
            rect.Bottom - client.Bottom};
}

// An unregistered class answers an empty handler and leaves style untouched, so the caller sets
// style beforehand.
TWindowHandler ClassProc(const char* className, UINT* style) {
    TGuard g(S().Lock);
    auto it = S().Classes.find(Fold(className));
    if (it == S().Classes.end()) return nullptr;
    if (style) *style = it->second.Style;
    return it->second.Proc;
}

// Puts the window into the tree first and then sends WM_NCCREATE, WM_NCCALCSIZE and WM_CREATE, so
// its handler can already use the handle. 0 from the first or -1 from the last destroys the window
// and answers nil. The class need not be registered: a window without a handler is served by
// DefWindowProc.
HWND Create(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
            int width, int height, HWND parent, void* menu, TWindowHandler handler, bool useClass,
            void* param) {
    if (!className || !*className) return nullptr;
    HWND desktop = Desktop();
    UINT classStyle = 0;
    TWindowHandler classProc = ClassProc(className, &classStyle);
    if (useClass) handler = classProc;
    HWND h;
    {
        TGuard g(S().Lock);
        if (parent && !Find(parent)) return nullptr;
        if ((style & WS_CHILD) && !parent) return nullptr;
        TWindow w;
        w.ClassName = className;
        w.Title = windowName ? windowName : "";
        w.ClassKey = Fold(className);
        w.TitleKey = Fold(windowName);
        // WS_VISIBLE waits for ShowWindow at the end, which would otherwise take the window as
        // already shown. The minimized and maximized states are kept in Iconic and Zoomed, not in
        // Style.
        w.Style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
        w.ExStyle = exStyle;
        w.ClassStyle = classStyle;
        if (style & WS_CHILD) {
            w.Up = parent;
            // For a child the menu argument carries its control id.
            w.Id = reinterpret_cast<intptr_t>(menu);
        } else {
            w.Up = desktop;
            // The owner of a popup is the top-level window of the parent given.
            HWND owner = parent;
            while (TWindow* o = Find(owner)) {
                if (!(o->Style & WS_CHILD)) break;
                owner = o->Up;
            }
            w.Owner = IsDesktop(owner) ? nullptr : owner;
        }
        // A negative size counts as 0, so Right and Bottom do not come before Left and Top.
        w.Rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
        w.Normal = w.Rect;
        w.ThreadId = CurrentThreadId();
        if (handler) w.Handler = std::make_shared<TWindowHandler>(std::move(handler));
        h = H(S().Next);
        S().Next += 2;
        S().Windows.emplace(reinterpret_cast<uintptr_t>(h), std::move(w));
        // A new window goes on top of its siblings, or below the topmost ones.
        Place(h, HWND_TOP);
    }
    // The handlers get the caller's own arguments, WS_VISIBLE and a negative size included, not
    // the adjusted values in the record.
    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = LONG(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    if (!SendMessage(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(h);
        return nullptr;
    }
    TRect rect;
    {
        TGuard g(S().Lock);
        rect = Find(h)->Rect;
    }
    // The inset is settled before WM_CREATE, so a handler that lays out its children there finds
    // the right client area.
    TRect inset = CalcInset(h, rect);
    {
        TGuard g(S().Lock);
        if (TWindow* w = Find(h)) w->Inset = inset;
    }
    if (SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    // A WM_CREATE handler may destroy the window and still answer success.
    if (!IsWindow(h)) return nullptr;
    if (style & WS_CHILD) {
        if (!(exStyle & WS_EX_NOPARENTNOTIFY))
            SendMessage(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, int(cs.hMenu != nullptr)),
                        reinterpret_cast<LPARAM>(h));
    }
    // A child is shown without activation, so adding one does not move the active window.
    if (style & WS_VISIBLE) ShowWindow(h, (style & WS_CHILD) ? SW_SHOWNA : SW_SHOW);
    return h;
}

// Sends WM_DESTROY to the window before those below it and WM_NCDESTROY after them; the record
// goes last, so handlers can use the handle until then.
void DestroyTree(HWND wnd) {
    std::vector<HWND> below;
    {
        TGuard g(S().Lock);
        TWindow* w = Find(wnd);
        if (!w || w->Destroying) return;
        // Set before the first message, so a handler that destroys the window again finds the work
        // already under way.
        w->Destroying = true;
        // A copy, because each call for a child takes that child out of the parent's list.
        below = w->Children;
        // Owned popups go with their owner.
        for (auto& [h, o] : S().Windows)
            if (o.Owner == wnd) below.push_back(H(h));
    }
    SendMessage(wnd, WM_DESTROY, 0, 0);
    for (HWND c : below) DestroyTree(c);
    SendMessage(wnd, WM_NCDESTROY, 0, 0);
    {
        TGuard g(S().Lock);
        // Shared references to the window are cleared and its waiting messages dropped before the
        // record goes, so that later calls do not work with a dead handle.
        TState& s = S();
        if (s.Focus && IsSelfOrBelow(wnd, s.Focus, false)) s.Focus = nullptr;
        if (s.Capture == wnd) s.Capture = nullptr;
        if (s.Active == wnd) s.Active = nullptr;
        if (s.MouseWindow == wnd) s.MouseWindow = nullptr;
        if (s.LeaveTrack == wnd) s.LeaveTrack = nullptr;
        if (s.LastClickWnd == wnd) s.LastClickWnd = nullptr;
        if (s.CaretWnd == wnd) s.CaretWnd = nullptr;
        ForgetWindowMessages(wnd);
        Unlink(wnd);
        s.Windows.erase(reinterpret_cast<uintptr_t>(wnd));
    }
}

// The window rectangle in screen coordinates.
TRect ScreenRect(HWND wnd) {
    TWindow* w = Find(wnd);
    if (!w) return {};
    // Rect is relative to the parent's client area, so the parent's client origin brings it to the
    // screen.
    TPoint o = ClientOrigin(w->Up);
    if (!Find(w->Up)) o = {};
    return {w->Rect.Left + o.X, w->Rect.Top + o.Y, w->Rect.Right + o.X, w->Rect.Bottom + o.Y};
}

// The right and bottom edges lie outside: a rectangle from 0 to 10 holds 9 but not 10, so two
// adjoining windows do not both claim a point.
bool InRect(const TRect& r, TPoint p) {
    return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

// The window's own visible bit.
bool OwnVisible(HWND wnd) {
    TWindow* w = Find(wnd);
    return w && (w->Style & WS_VISIBLE);
}

// Declared ahead, as HitIn and HitChild call each other on the way down the tree.
HWND HitChild(HWND parent, TPoint screen, bool enabledOnly);

// Finds the deepest window at the point within wnd. A hidden window, or a disabled one when
// enabledOnly is set, is passed over with everything inside it.
HWND HitIn(HWND wnd, TPoint screen, bool enabledOnly) {
    std::vector<HWND> children;
    {
        TGuard g(S().Lock);
        TWindow* w = Find(wnd);
        if (!w || !(w->Style & WS_VISIBLE)) return nullptr;
        if (!InRect(ScreenRect(wnd), screen)) return nullptr;
        if (enabledOnly && (w->Style & WS_DISABLED)) return nullptr;
    }
    // Children cover their parent, so they are asked first and the window answers only for what
    // they leave.
    if (HWND c = HitChild(wnd, screen, enabledOnly)) return c;
    LRESULT hit = SendMessage(wnd, WM_NCHITTEST, 0, PointToLParam(screen));
    // HTTRANSPARENT makes the window answer nil, and HitChild goes on to the sibling beneath it.
    return hit == HTTRANSPARENT ? nullptr : wnd;
}

HWND HitChild(HWND parent, TPoint screen, bool enabledOnly) {
    std::vector<HWND> children;
    TRect client;
    {
        TGuard g(S().Lock);
        TWindow* w = Find(parent);
        if (!w) return nullptr;
        // The list is copied because the hit test runs handlers, which may change the children.
        children = w->Children;
        TPoint o = ClientOrigin(parent);
        client = {o.X, o.Y, o.X + w->Rect.Width() - w->Inset.Left - w->Inset.Right,
                  o.Y + w->Rect.Height() - w->Inset.Top - w->Inset.Bottom};
    }
    // Children show only inside the client area, so a point on the frame cannot hit one. The
    // desktop is exempt: its windows may reach beyond the screen.
    if (!IsDesktop(parent) && !InRect(client, screen)) return nullptr;
    for (HWND c : children) {
        bool child;
        {
            TGuard g(S().Lock);
            TWindow* cw = Find(c);
            child = cw && (cw->Style & WS_CHILD);
        }
        // Under the desktop only windows without WS_CHILD are tried, and under any other window
        // only those with it.
        if (IsDesktop(parent) == child) continue;
        if (HWND hit = HitIn(c, screen, enabledOnly)) return hit;
    }
    return nullptr;
}

void SendActivate(HWND wnd, WORD state, HWND other) {
    SendMessage(wnd, WM_NCACTIVATE, state != WA_INACTIVE, 0);
    SendMessage(wnd, WM_ACTIVATE, MAKEWPARAM(state, 0), reinterpret_cast<LPARAM>(other));
}

// Climbs to the first window without WS_CHILD. If that is the desktop the answer is nil, so a
// child hung directly under the desktop cannot be activated.
HWND TopLevelOf(HWND wnd) {
    TGuard g(S().Lock);
    while (TWindow* w = Find(wnd)) {
        if (!(w->Style & WS_CHILD)) return IsDesktop(wnd) ? nullptr : wnd;
        wnd = w->Up;
    }
    return nullptr;
}

// The moves gathered between BeginDeferWindowPos and EndDeferWindowPos; an HDWP is a pointer to
// this record.
struct TDeferred {
    std::vector<WINDOWPOS> Items;
};

}  // namespace

ATOM RegisterClass(const WNDCLASS& wc) {
    if (!wc.lpszClassName || !*wc.lpszClassName) return 0;
    TGuard g(S().Lock);
    AnsiString key = Fold(wc.lpszClassName);
    // Names are compared folded, so "Edit" after "EDIT" is refused and the first registration
    // stays.
    if (S().Classes.count(key)) return 0;
    TWndClass info;
    info.Style = wc.style;
    info.Proc = wc.lpfnWndProc;
    info.Cursor = wc.hCursor;
    info.Background = wc.hbrBackground;
    info.Name = wc.lpszClassName;
    S().Classes.emplace(key, std::move(info));
    return ATOM(0xC000 + S().Classes.size());
}

// A window already being destroyed does not hold its class, so a WM_DESTROY handler may unregister
// the class of its own last window.
BOOL UnregisterClass(const char* className, void*) {
    TGuard g(S().Lock);
    AnsiString key = Fold(className);
    for (auto& [h, w] : S().Windows)
        if (w.ClassKey == key && !w.Destroying) return false;  // in use
    return S().Classes.erase(key) > 0;
}

BOOL GetClassInfo(void*, const char* className, WNDCLASS* wc) {
    TGuard g(S().Lock);
    auto it = S().Classes.find(Fold(className));
    if (it == S().Classes.end() || !wc) return false;
    wc->style = it->second.Style;
    wc->lpfnWndProc = it->second.Proc;
    wc->hCursor = it->second.Cursor;
    wc->hbrBackground = it->second.Background;
    // The text belongs to the class entry, so the pointer is good only until the class is
    // unregistered.
    wc->lpszClassName = it->second.Name.c_str();
    return true;
}

// The style was copied when the window was made, so the answer outlives the class.
UINT GetClassStyle(HWND wnd) {
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    return w ? w->ClassStyle : 0;
}

// Takes the handler from the registered class.
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                    int x, int y, int width, int height, HWND parent, void* menu, void*,
                    void* param) {
    return Create(exStyle, className, windowName, style, x, y, width, height, parent, menu, nullptr,
                  true, param);
}

// Uses the given handler in place of the class's own; the class style still applies when the class
// is registered.
HWND CreateWindowWithHandler(DWORD exStyle, const char* className, const char* windowName,
                             DWORD style, int x, int y, int width, int height, HWND parent,
                             void* menu, TWindowHandler handler, void* param) {
    return Create(exStyle, className, windowName, style, x, y, width, height, parent, menu,
                  std::move(handler), false, param);
}

// Hides the window, tells its parent, gives up activation and then destroys the tree. It refuses
// the desktop and a window already being destroyed, so a second call from a WM_DESTROY handler
// does nothing.
BOOL DestroyWindow(HWND wnd) {
    {
        TGuard g(S().Lock);
        TWindow* w = Find(wnd);
        if (!w || IsDesktop(wnd) || w->Destroying) return false;
    }
    // A visible window is hidden first, which moves activation and focus away from it.
    if (OwnVisible(wnd))
        SetWindowPos(wnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    HWND parent = nullptr;
    bool notify = false;
    intptr_t id = 0;
    {
        // Read only now, because hiding has sent messages and a handler may have changed or
        // destroyed the window.
        TGuard g(S().Lock);
        if (TWindow* w = Find(wnd)) {
            notify = (w->Style & WS_CHILD) && !(w->ExStyle & WS_EX_NOPARENTNOTIFY);
            parent = w->Up;
            id = w->Id;
        }
    }
    if (notify)
        SendMessage(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, int(id)),
                    reinterpret_cast<LPARAM>(wnd));
    // Hiding has already moved activation from a visible window; this covers one that was active
    // while hidden.
    if (GetActiveWindow() == wnd) SetActiveWindow(nullptr);
    DestroyTree(wnd);
    return true;
}

BOOL IsWindow(HWND wnd) {
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    return w != nullptr && (!w->Destroying || true);
}

// With a parent it looks through that window's children and the popups it owns, without one
// through top-level windows. A nil name matches every window, while "" as the title matches only
// an empty title.
HWND FindWindowEx(HWND parent, HWND childAfter, const char* className, const char* windowName) {
    TGuard g(S().Lock);
    const AnsiString cls = Fold(className), title = Fold(windowName);
    if (IsDesktop(parent)) parent = nullptr;
    // Windows are visited in handle order, which is the order of creation, not the order on
    // screen. The search goes on at the next higher handle, so it works even if childAfter has
    // been destroyed meanwhile.
    auto it = childAfter ? S().Windows.upper_bound(reinterpret_cast<uintptr_t>(childAfter))
                         : S().Windows.begin();
    for (; it != S().Windows.end(); ++it) {
        const TWindow& w = it->second;
        if (IsDesktop(H(it->first))) continue;
        const bool child = (w.Style & WS_CHILD) != 0;
        if (parent ? (child ? w.Up != parent : w.Owner != parent) : child) continue;
        if (className && w.ClassKey != cls) continue;
        if (windowName && w.TitleKey != title) continue;
        return H(it->first);
    }
    return nullptr;
}

HWND FindWindow(const char* className, const char* windowName) {
    return FindWindowEx(nullptr, nullptr, className, windowName);
}

// An empty handler hands the window to DefWindowProc, not back to the procedure of its class.
BOOL SetWindowHandler(HWND wnd, TWindowHandler handler) {
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    if (!w) return false;
    w->Handler = handler ? std::make_shared<TWindowHandler>(std::move(handler)) : nullptr;
    return true;
}

TWindowHandler GetWindowHandler(HWND wnd) {
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    return w && w->Handler ? *w->Handler : TWindowHandler();
}

// An empty proc goes to DefWindowProc, so the result of GetWindowHandler can be passed on without
// a test.
LRESULT CallWindowProc(const TWindowHandler& proc, HWND wnd, UINT msg, WPARAM wParam,
                       LPARAM lParam) {
    return proc ? proc(wnd, msg, wParam, lParam) : DefWindowProc(wnd, msg, wParam, lParam);
}

// Calls the handler at once on the calling thread, whichever thread made the window; an unknown
// window answers 0. A caller that still holds the lock holds it throughout the handler, so release
// it first.
LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<TWindowHandler> handler;
    {
        TGuard g(S().Lock);
        TWindow* w = Find(wnd);
        if (!w) return 0;
        // The shared pointer keeps the handler alive while it runs, even if it replaces itself or
        // destroys its window.
        handler = w->Handler;
    }
    return handler ? (*handler)(wnd, msg, wParam, lParam) : DefWindowProc(wnd, msg, wParam, lParam);
}

// The hook that draws window frames; while it is nil, WM_NCPAINT draws nothing.
void (*NonClientPainter)(HWND Wnd, bool Active) = nullptr;

LRESULT DefWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_NCCREATE:
            // Nonzero lets Create go on; 0 would make it destroy the new window.
            return 1;
        case WM_NCCALCSIZE: {
            // CalcInset sends 0 and one rectangle, which is reduced in place; for any other wParam
            // the data is left alone.
            if (wParam) return 0;
            RECT* r = reinterpret_cast<RECT*>(lParam);
            DWORD style = 0, ex = 0;
            {
                TGuard g(S().Lock);
                TWindow* w = Find(wnd);
                if (!w || !r) return 0;
                style = w->Style;
                ex = w->ExStyle;
            }
            TRect in = FrameInset(style, ex);
            r->Left += in.Left;
            r->Top += in.Top;
            r->Right -= in.Right;
            r->Bottom -= in.Bottom;
            return 0;
        }
        case WM_NCHITTEST: {
            TPoint p = LParamToPoint(lParam);
            TGuard g(S().Lock);
            TWindow* w = Find(wnd);
            if (!w) return HTNOWHERE;
            TRect sr = ScreenRect(wnd);
            if (!InRect(sr, p)) return HTNOWHERE;
            TPoint o = ClientOrigin(wnd);
            TRect client{o.X, o.Y, o.X + w->Rect.Width() - w->Inset.Left - w->Inset.Right,
                         o.Y + w->Rect.Height() - w->Inset.Top - w->Inset.Bottom};
            // The client area is tested first, so the tests below need to tell apart only the
            // parts of the frame.
            if (InRect(client, p)) return HTCLIENT;
            // The bars are the strips right of and below the client area. The corner where both
            // meet belongs to neither and ends as HTBORDER.
            if ((w->Style & WS_VSCROLL) && p.X >= client.Right && p.Y >= client.Top &&
                p.Y < client.Bottom)
                return HTVSCROLL;
            if ((w->Style & WS_HSCROLL) && p.Y >= client.Bottom && p.X >= client.Left &&
                p.X < client.Right)
                return HTHSCROLL;
            if ((w->Style & WS_CAPTION) == WS_CAPTION && p.Y < client.Top) return HTCAPTION;
            return HTBORDER;
        }
        case WM_WINDOWPOSCHANGED: {
            const WINDOWPOS* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
            if (!wp) return 0;
            TPoint origin;
            TSize client;
            WPARAM kind = SIZE_RESTORED;
            {
                TGuard g(S().Lock);
                TWindow* w = Find(wnd);
                if (!w) return 0;
                origin = {w->Rect.Left + w->Inset.Left, w->Rect.Top + w->Inset.Top};
                client = {w->Rect.Width() - w->Inset.Left - w->Inset.Right,
                          w->Rect.Height() - w->Inset.Top - w->Inset.Bottom};
                kind = w->Iconic ? SIZE_MINIMIZED : w->Zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED;
            }
            // WM_MOVE and WM_SIZE come from here alone, so a handler that keeps
            // WM_WINDOWPOSCHANGED to itself gets neither. SetWindowPos has set the flags by what
            // really changed.
            if (!(wp->flags & SWP_NOMOVE))
                SendMessage(wnd, WM_MOVE, 0, MAKELPARAM(origin.X, origin.Y));
            if (!(wp->flags & SWP_NOSIZE))
                SendMessage(wnd, WM_SIZE, kind, MAKELPARAM(client.cx, client.cy));
            return 0;
        }
        case WM_NCLBUTTONDOWN:
            if (wParam == WPARAM(HTVSCROLL) || wParam == WPARAM(HTHSCROLL))
                ScrollBarPress(wnd, LRESULT(wParam), LParamToPoint(lParam));
            return 0;
        case WM_PAINT:
            // Marks the window as painted; otherwise the same area would ask for WM_PAINT again.
            ValidateRect(wnd, nullptr);
            return 0;
        case WM_ERASEBKGND:
            return 0;
        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(lParam);
            {
                TGuard g(S().Lock);
                TWindow* w = Find(wnd);
                if (!w) return 0;
                // The title and its folded key change together, since FindWindowEx compares only
                // the key.
                w->Title = text ? text : "";
                w->TitleKey = Fold(text);
                w->FrameDirty = true;  // the caption shows the text at once
            }
            // Called after the lock is released, as painting the frame may run handlers.
            PaintDirtyFrame(wnd);
            return 1;
        }
        case WM_GETTEXT: {
            char* buffer = reinterpret_cast<char*>(lParam);
            if (!buffer || wParam == 0) return 0;
            TGuard g(S().Lock);
            TWindow* w = Find(wnd);
            if (!w) {
                buffer[0] = 0;
                return 0;
            }
            // Leaves room for the terminator: a buffer of 5 gets "Hell" out of "Hello", and the
            // result is 4.
            size_t n = std::min<size_t>(w->Title.size(), wParam - 1);
            std::memcpy(buffer, w->Title.data(), n);
            buffer[n] = 0;
            return LRESULT(n);
        }
        case WM_GETTEXTLENGTH: {
            TGuard g(S().Lock);
            TWindow* w = Find(wnd);
            return w ? LRESULT(w->Title.size()) : 0;
        }
        case WM_CLOSE:
            // Closing destroys the window, so a handler that wants to keep it open must not pass
            // WM_CLOSE on.
            DestroyWindow(wnd);
            return 0;
        case WM_ACTIVATE:
            // An activated window takes the focus itself unless it is minimized. Its handler can
            // keep the message and focus a child instead.
            if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(wnd)) SetFocus(wnd);
            return 0;
        case WM_NCACTIVATE: {
            // The frame shows the new look at once.
            {
                TGuard g(S().Lock);
                TWindow* w = Find(wnd);
                if (!w) return 1;
                // Only a change of look marks the frame, so a repeated message does not paint it
                // again.
                if (w->NcActive != (wParam != 0)) w->FrameDirty = true;
                w->NcActive = wParam != 0;
            }
            PaintDirtyFrame(wnd);
            return 1;
        }
        case WM_NCPAINT: {
            bool active = false;
            {
                TGuard g(S().Lock);
                TWindow* w = Find(wnd);
                if (!w) return 0;
                active = w->NcActive;
            }
            if (NonClientPainter) NonClientPainter(wnd, active);
            return 0;
        }
        case WM_CANCELMODE:
            if (GetCapture() == wnd) ReleaseCapture();
            return 0;
        case WM_SETCURSOR: {
            // The parent decides first; then the class cursor over the client area.
            HWND parent = nullptr;
            HCURSOR cursor = nullptr;
            {
                TGuard g(S().Lock);
                TWindow* w = Find(wnd);
                if (!w) return 0;
                if (w->Style & WS_CHILD) parent = w->Up;
                auto it = S().Classes.find(w->ClassKey);
                if (it != S().Classes.end()) cursor = it->second.Cursor;
            }
            // The question climbs to the top-level window first, and a nonzero answer on the way
            // ends it for the windows below.
            if (parent && SendMessage(parent, WM_SETCURSOR, wParam, lParam)) return 1;
            if (LOWORD(uintptr_t(lParam)) == HTCLIENT && cursor) {
                SetCursor(cursor);
                return 1;
            }
            // Only a window without a parent falls back to the arrow; a child without a class
            // cursor leaves what its parent chose.
            if (!parent) SetCursor(LoadCursor(nullptr, IDC_ARROW));
            return 0;
        }
        case WM_MOUSEWHEEL:
        case WM_CONTEXTMENU: {
            HWND parent = nullptr;
            {
                TGuard g(S().Lock);
                TWindow* w = Find(wnd);
                if (w && (w->Style & WS_CHILD)) parent = w->Up;
            }
            // These messages climb from child to parent until a handler keeps them; a top-level
            // window answers 0.
            return parent ? SendMessage(parent, msg, wParam, lParam) : 0;
        }
        case WM_GETMINMAXINFO:
        case WM_SHOWWINDOW:
        case WM_GETDLGCODE:
        default:
            return 0;
    }
}

intptr_t GetWindowLongPtr(HWND wnd, int index) {
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    if (!w) return 0;
    switch (index) {
        case GWL_STYLE:
            // Style does not hold the minimized and maximized bits, so they are added here from
            // Iconic and Zoomed.
            return intptr_t(w->Style | (w->Iconic ? WS_MINIMIZE : 0) |
                            (w->Zoomed ? WS_MAXIMIZE : 0));
        case GWL_EXSTYLE:
            return intptr_t(w->ExStyle);
        case GWL_ID:
            return w->Id;
        case GWLP_USERDATA:
            return w->UserData;
        default:
            return 0;
    }
}

// Returns the old value; 0 may be that value or a failure. A new style does not recalculate the
// frame: that takes a SetWindowPos with SWP_FRAMECHANGED afterwards, as SetBarStyle does.
intptr_t SetWindowLongPtr(HWND wnd, int index, intptr_t value) {
    struct STYLESTRUCT {
        DWORD styleOld, styleNew;
    };
    intptr_t old = GetWindowLongPtr(wnd, index);
    if (!IsWindow(wnd)) return 0;
    if (index == GWL_STYLE || index == GWL_EXSTYLE) {
        STYLESTRUCT ss{DWORD(old), DWORD(value)};
        // The handler may change styleNew in the record, and what it leaves there is stored.
        SendMessage(wnd, WM_STYLECHANGING, WPARAM(index), reinterpret_cast<LPARAM>(&ss));
        {
            TGuard g(S().Lock);
            TWindow* w = Find(wnd);
            if (!w) return 0;
            if (index == GWL_STYLE) {
                // A caller that reads the style, changes a bit and writes it back passes the state
                // bits along; they are removed, since Iconic and Zoomed decide them.
                w->Style = ss.styleNew & ~(WS_MINIMIZE | WS_MAXIMIZE);
            } else {
                w->ExStyle = ss.styleNew;
            }
        }
        SendMessage(wnd, WM_STYLECHANGED, WPARAM(index), reinterpret_cast<LPARAM>(&ss));
        return old;
    }
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    if (!w) return 0;
    if (index == GWL_ID)
        w->Id = value;
    else if (index == GWLP_USERDATA)
        w->UserData = value;
    else
        return 0;
    return old;
}

HWND GetParent(HWND wnd) {
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    if (!w) return nullptr;
    // A top-level window answers its owner, or nil without one, and not the desktop that is its
    // Up.
    return (w->Style & WS_CHILD) ? w->Up : w->Owner;
}

// Returns the former parent. Nil may mean a refusal or that the window stood under the desktop, so
// it does not prove a failure.
HWND SetParent(HWND child, HWND newParent) {
    HWND desktop = Desktop();
    if (!newParent) newParent = desktop;
    bool visible;
    HWND old;
    {
        TGuard g(S().Lock);
        TWindow* w = Find(child);
        if (!w || !Find(newParent) || IsDesktop(child)) return nullptr;
        // A window under itself would make every climb through Up, such as the one in
        // ClientOrigin, run without end.
        if (IsSelfOrBelow(child, newParent, false)) return nullptr;  // no loops
        old = w->Up;
        visible = (w->Style & WS_VISIBLE) != 0;
    }
    // A visible window is hidden under the old parent and shown again under the new one, so that
    // both changes go through the usual messages.
    if (visible) ShowWindow(child, SW_HIDE);
    {
        TGuard g(S().Lock);
        TWindow* w = Find(child);
        // Must come before Up changes, since Unlink finds the old list through it.
        Unlink(child);
        w->Up = newParent;
        // A window moved under the desktop keeps the style it has; WS_CHILD decides how it
        // is placed, as on the platform.
        Place(child, HWND_TOP);
    }
    if (visible) ShowWindow(child, SW_SHOWNA);
    return IsDesktop(old) ? nullptr : old;
}

HWND GetAncestor(HWND wnd, UINT flags) {
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    if (!w || IsDesktop(wnd)) return nullptr;
    // Unlike GetParent this answers the desktop for a top-level window, and not its owner.
    if (flags == GA_PARENT) return w->Up;
    if (flags == GA_ROOT) {
        while (w && (w->Style & WS_CHILD)) {
            wnd = w->Up;
            w = Find(wnd);
        }
        return wnd;
    }
    return nullptr;
}

// Siblings are kept from the top down: GW_HWNDNEXT is the one beneath, GW_CHILD the topmost child.
// The desktop has no parent and so answers nil for the sibling commands.
HWND GetWindow(HWND wnd, UINT cmd) {
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    if (!w) return nullptr;
    if (cmd == GW_CHILD) return w->Children.empty() ? nullptr : w->Children.front();
    if (cmd == GW_OWNER) return (w->Style & WS_CHILD) ? nullptr : w->Owner;
    TWindow* up = Find(w->Up);
    if (!up) return nullptr;
    const auto& v = up->Children;
    auto it = std::find(v.begin(), v.end(), wnd);
    switch (cmd) {
        case GW_HWNDFIRST:
            return v.front();
        case GW_HWNDLAST:
            return v.back();
        case GW_HWNDNEXT:
            return (it == v.end() || it + 1 == v.end()) ? nullptr : *(it + 1);
        case GW_HWNDPREV:
            return (it == v.begin() || it == v.end()) ? nullptr : *(it - 1);
        default:
            return nullptr;
    }
}

HWND GetTopWindow(HWND parent) {
    return GetWindow(parent ? parent : Desktop(), GW_CHILD);
}

// The climb starts at the parent and stays among WS_CHILD windows, so a popup is not a child of
// its owner, nor a top-level window a child of the desktop.
BOOL IsChild(HWND parent, HWND wnd) {
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    if (!w || wnd == parent || !(w->Style & WS_CHILD)) return false;
    return IsSelfOrBelow(parent, w->Up, true) || (w->Up == parent);
}

HWND GetDesktopWindow() {
    return Desktop();
}

// Gathers the whole subtree under the lock and calls proc afterwards without it. The result is
// false as soon as proc stops the walk.
BOOL EnumChildWindows(HWND parent, const std::function<BOOL(HWND)>& proc) {
    std::vector<HWND> all;
    {
        TGuard g(S().Lock);
        std::vector<HWND> todo{parent ? parent : Desktop()};
        while (!todo.empty()) {
            HWND h = todo.back();
            todo.pop_back();
            TWindow* w = Find(h);
            if (!w) continue;
            // Pushed in reverse, as the last one in is taken first: children A and B go in as B,
            // A, so A and all below it come before B.
            for (auto it = w->Children.rbegin(); it != w->Children.rend(); ++it)
                todo.push_back(*it);
            if (h != (parent ? parent : S().Desktop)) all.push_back(h);
        }
    }
    // Each handle is tested again, since proc may have destroyed windows later in the list.
    for (HWND h : all)
        if (IsWindow(h) && !proc(h)) return false;
    return true;
}

// Visits a copy of the top-level windows from the top down, so proc may reorder or destroy them.
BOOL EnumWindows(const std::function<BOOL(HWND)>& proc) {
    std::vector<HWND> top;
    {
        TGuard g(S().Lock);
        top = Find(Desktop())->Children;
    }
    for (HWND h : top)
        if (IsWindow(h) && !proc(h)) return false;
    return true;
}

// Returns whether the window was visible before, not whether the call worked. A child is shown
// without activation whatever the command.
BOOL ShowWindow(HWND wnd, int cmd) {
    bool was, child;
    {
        TGuard g(S().Lock);
        TWindow* w = Find(wnd);
        if (!w || IsDesktop(wnd)) return false;
        was = (w->Style & WS_VISIBLE) != 0;
        child = (w->Style & WS_CHILD) != 0;
    }
    UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
    bool activate = !child;
    switch (cmd) {
        case SW_HIDE:
            if (!was) return false;
            SendMessage(wnd, WM_SHOWWINDOW, 0, 0);
            SetWindowPos(wnd, nullptr, 0, 0, 0, 0, flags | SWP_HIDEWINDOW | SWP_NOACTIVATE);
            return true;
        case SW_SHOWNOACTIVATE:
        case SW_SHOWNA:
        case SW_SHOWMINNOACTIVE:
            activate = false;
            break;
        default:
            break;
    }
    if (cmd == SW_SHOWMINIMIZED || cmd == SW_MINIMIZE || cmd == SW_SHOWMINNOACTIVE ||
        cmd == SW_SHOWMAXIMIZED || cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) {
        TRect target;
        bool change = false;
        {
            TGuard g(S().Lock);
            TWindow* w = Find(wnd);
            bool iconic =
                cmd == SW_SHOWMINIMIZED || cmd == SW_MINIMIZE || cmd == SW_SHOWMINNOACTIVE;
            bool zoomed = cmd == SW_SHOWMAXIMIZED;
            // Both states are set together, so maximizing a minimized window also ends the
            // minimized state. With no change the call falls through to a plain show.
            if (w->Iconic != iconic || w->Zoomed != zoomed) {
                // Saved only on leaving the normal state; going from minimized to maximized must
                // not replace it with the temporary rectangle.
                if (!w->Iconic && !w->Zoomed) w->Normal = w->Rect;
                w->Iconic = iconic;
                w->Zoomed = zoomed;
                change = true;
                // A maximized window covers the whole screen, a minimized one shrinks to an empty
                // rectangle, and a restored one returns to the one saved.
                if (zoomed)
                    target = {0, 0, S().ScreenWidth, S().ScreenHeight};
                else if (iconic)
                    target = {0, 0, 0, 0};
                else
                    target = w->Normal;
            }
        }
        if (change) {
            // The state change brings its own rectangle, so moving and sizing are allowed again.
            flags &= ~(SWP_NOMOVE | SWP_NOSIZE);
            if (!was) SendMessage(wnd, WM_SHOWWINDOW, 1, 0);
            SetWindowPos(
                wnd, nullptr, target.Left, target.Top, target.Width(), target.Height(),
                flags | SWP_SHOWWINDOW | SWP_FRAMECHANGED | (activate ? 0 : SWP_NOACTIVATE));
            return was;
        }
    }
    if (!was) SendMessage(wnd, WM_SHOWWINDOW, 1, 0);
    SetWindowPos(wnd, nullptr, 0, 0, 0, 0,
                 flags | SWP_SHOWWINDOW | (activate ? 0 : SWP_NOACTIVATE));
    return was;
}

// A child shows only if each parent up to its top-level window does; the owner of a popup is not
// asked.
BOOL IsWindowVisible(HWND wnd) {
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    if (!w) return false;
    while (w) {
        if (!(w->Style & WS_VISIBLE)) return false;
        if (!(w->Style & WS_CHILD)) return true;
        w = Find(w->Up);
    }
    return true;
}

BOOL IsWindowEnabled(HWND wnd) {
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    return w && !(w->Style & WS_DISABLED);
}

BOOL EnableWindow(HWND wnd, BOOL enable) {
    bool wasDisabled;
    {
        TGuard g(S().Lock);
        TWindow* w = Find(wnd);
        if (!w) return false;
        wasDisabled = (w->Style & WS_DISABLED) != 0;
        // Already in the wanted state, so no messages are sent.
        if (wasDisabled == !enable) return wasDisabled;
    }
    // Sent while the window is still enabled, so that it can give up the capture before it stops
    // taking input.
    if (!enable) SendMessage(wnd, WM_CANCELMODE, 0, 0);
    {
        TGuard g(S().Lock);
        TWindow* w = Find(wnd);
        if (!w) return wasDisabled;
        if (enable)
            w->Style &= ~WS_DISABLED;
        else
            w->Style |= WS_DISABLED;
    }
    HWND focus = GetFocus();
    if (!enable && focus) {
        bool below;
        {
            TGuard g(S().Lock);
            // Covers the window and its children but not popups it owns, which may keep the focus.
            below = IsSelfOrBelow(wnd, focus, true);
        }
        if (below) SetFocus(nullptr);
    }
    SendMessage(wnd, WM_ENABLE, enable ? 1 : 0, 0);
    return wasDisabled;
}

BOOL IsIconic(HWND wnd) {
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    return w && w->Iconic;
}

BOOL IsZoomed(HWND wnd) {
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    return w && w->Zoomed;
}

// Works in steps: it notes the present state, lets the handler alter the plan in
// WM_WINDOWPOSCHANGING, works out the inset, stores all under the lock and then sends
// WM_WINDOWPOSCHANGED. Activation changes follow from hiding or showing.
BOOL SetWindowPos(HWND wnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    WINDOWPOS wp;
    TRect old, oldInset;
    bool wasVisible, child;
    {
        TGuard g(S().Lock);
        TWindow* w = Find(wnd);
        if (!w || IsDesktop(wnd)) return false;
        old = w->Rect;
        oldInset = w->Inset;
        wasVisible = (w->Style & WS_VISIBLE) != 0;
        child = (w->Style & WS_CHILD) != 0;
        wp.hwnd = wnd;
        wp.hwndInsertAfter = insertAfter;
        // Fields the caller left out are filled with present values, so the handler sees a
        // complete rectangle.
        wp.x = (flags & SWP_NOMOVE) ? old.Left : x;
        wp.y = (flags & SWP_NOMOVE) ? old.Top : y;
        wp.cx = (flags & SWP_NOSIZE) ? old.Width() : std::max(cx, 0);
        wp.cy = (flags & SWP_NOSIZE) ? old.Height() : std::max(cy, 0);
        wp.flags = flags;
        // Showing a visible window or hiding a hidden one is no change, so the flag goes and
        // nothing is repainted or activated for it.
        if (wasVisible) wp.flags &= ~SWP_SHOWWINDOW;
        if (!wasVisible) wp.flags &= ~SWP_HIDEWINDOW;
    }
    if (!(flags & SWP_NOSENDCHANGING))
        SendMessage(wnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    // A handler may refuse the size (or the move) by setting the flag.
    if (wp.flags & SWP_NOSIZE) {
        wp.cx = old.Width();
        wp.cy = old.Height();
    }
    if (wp.flags & SWP_NOMOVE) {
        wp.x = old.Left;
        wp.y = old.Top;
    }
    // Right and bottom stop at the integer limit (a stored placement may hold any position
    // and size), so the edges never overflow.
    const auto end = [](int from, int extent) {
        // With x 2147483000 and a width of 1000 the right edge stops at 2147483647, which leaves a
        // width of 647.
        return static_cast<int>(std::min<int64_t>(int64_t(from) + std::max(extent, 0), INT32_MAX));
    };
    TRect rect{wp.x, wp.y, end(wp.x, wp.cx), end(wp.y, wp.cy)};
    TRect inset = oldInset;
    // Asks the handler, so it runs without the lock. A mere move keeps the old inset.
    if (!(wp.flags & SWP_NOSIZE) || (wp.flags & SWP_FRAMECHANGED)) inset = CalcInset(wnd, rect);
    bool moved, sized;
    {
        TGuard g(S().Lock);
        TWindow* w = Find(wnd);
        if (!w) return false;
        w->Rect = rect;
        w->Inset = inset;
        // Only the normal state updates Normal. ShowWindow sets Iconic or Zoomed before it calls
        // here, so the saved rectangle survives.
        if (!w->Iconic && !w->Zoomed) w->Normal = rect;
        if (!(wp.flags & SWP_NOZORDER)) {
            // The topmost bit must be right before Place runs, since Place picks the band of
            // siblings by it.
            if (wp.hwndInsertAfter == HWND_TOPMOST) w->ExStyle |= WS_EX_TOPMOST;
            if (wp.hwndInsertAfter == HWND_NOTOPMOST) w->ExStyle &= ~WS_EX_TOPMOST;
            Place(wnd, wp.hwndInsertAfter);
        }
        if (wp.flags & SWP_SHOWWINDOW) w->Style |= WS_VISIBLE;
        if (wp.flags & SWP_HIDEWINDOW) w->Style &= ~WS_VISIBLE;
        moved = rect.Left != old.Left || rect.Top != old.Top;
        // A changed inset counts as a new size, because the client area differs even where the
        // outer rectangle does not.
        sized =
            rect.Width() != old.Width() || rect.Height() != old.Height() || !(inset == oldInset);
        // The flags now tell what really changed; DefWindowProc reads them to decide on WM_MOVE
        // and WM_SIZE.
        if (!moved)
            wp.flags |= SWP_NOMOVE;
        else
            wp.flags &= ~SWP_NOMOVE;
        if (!sized)
            wp.flags |= SWP_NOSIZE;
        else
            wp.flags &= ~SWP_NOSIZE;
        // What shows anew, or at a new size, is to be painted whole.
        if ((wp.flags & SWP_SHOWWINDOW) || (sized && !(wp.flags & SWP_NOREDRAW))) {
            // The area is in client coordinates, so it starts at 0, 0 and leaves out the frame.
            w->Update = {0, 0, rect.Width() - inset.Left - inset.Right,
                         rect.Height() - inset.Top - inset.Bottom};
            w->UpdateErase = true;
        }
        // The frame is marked apart from the client area, as it may need painting when the client
        // area does not.
        if ((wp.flags & (SWP_SHOWWINDOW | SWP_FRAMECHANGED)) || sized) w->FrameDirty = true;
    }
    if (wp.flags & SWP_HIDEWINDOW) {
        // Hidden windows lose capture, focus and activation.
        HWND focus = GetFocus();
        bool takeFocus;
        {
            TGuard g(S().Lock);
            takeFocus = focus && IsSelfOrBelow(wnd, focus, true);
            if (S().Capture && IsSelfOrBelow(wnd, S().Capture, true)) S().Capture = nullptr;
        }
        if (takeFocus) SetFocus(child ? nullptr : nullptr);
        if (!child && GetActiveWindow() == wnd) {
            // The owner (or else the next visible top-level window) becomes active.
            HWND next = GetWindow(wnd, GW_OWNER);
            // A hidden or disabled owner cannot take over, so the others are tried from the top
            // down. If none fits, no window is active.
            if (!next || !IsWindowVisible(next) || !IsWindowEnabled(next)) {
                next = nullptr;
                for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT))
                    if (h != wnd && IsWindowVisible(h) && IsWindowEnabled(h)) {
                        next = h;
                        break;
                    }
            }
            SetActiveWindow(next);
        }
    }
    SendMessage(wnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    // The flag is left only when the window was hidden before, so moving or raising a visible
    // window does not activate it.
    if ((wp.flags & SWP_SHOWWINDOW) && !child && !(wp.flags & SWP_NOACTIVATE) &&
        IsWindowEnabled(wnd))
        SetActiveWindow(wnd);
    return true;
}

// Without repaint a new size does not mark the client area for painting; the caller then has to
// see to it.
BOOL MoveWindow(HWND wnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(wnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Raises the window within its band only: an ordinary one stays below the topmost ones, and
// activation does not change.
BOOL BringWindowToTop(HWND wnd) {
    return SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

HDWP BeginDeferWindowPos(int count) {
    if (count < 0) return nullptr;
    auto* d = new TDeferred;
    // count only reserves room; more moves may be added.
    d->Items.reserve(size_t(count));
    return reinterpret_cast<HDWP>(d);
}

// Only records the move; nothing happens until EndDeferWindowPos. After a nil result the earlier
// moves are lost and info must not be used again.
HDWP DeferWindowPos(HDWP info, HWND wnd, HWND insertAfter, int x, int y, int cx, int cy,
                    UINT flags) {
    if (!info) return nullptr;
    auto* d = reinterpret_cast<TDeferred*>(info);
    if (!IsWindow(wnd)) {
        delete d;  // the platform frees the structure when a call fails
        return nullptr;
    }
    WINDOWPOS wp;
    wp.hwnd = wnd;
    wp.hwndInsertAfter = insertAfter;
    wp.x = x;
    wp.y = y;
    wp.cx = cx;
    wp.cy = cy;
    wp.flags = flags;
    d->Items.push_back(wp);
    return info;
}

BOOL EndDeferWindowPos(HDWP info) {
    if (!info) return false;
    // Takes over the record and frees it on return, so the handle is spent whatever the result.
    std::unique_ptr<TDeferred> d(reinterpret_cast<TDeferred*>(info));
    bool ok = true;
    // The call stands before "&& ok", so one failed move does not keep the later ones from
    // running.
    for (const WINDOWPOS& wp : d->Items)
        ok = SetWindowPos(wp.hwnd, wp.hwndInsertAfter, wp.x, wp.y, wp.cx, wp.cy, wp.flags) && ok;
    return ok;
}

BOOL GetWindowPlacement(HWND wnd, WINDOWPLACEMENT* placement) {
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    if (!w || !placement) return false;
    placement->length = sizeof(WINDOWPLACEMENT);
    placement->flags = 0;
    // The state the window shows in, as on the platform: a hidden window answers
    // SW_SHOWNORMAL, so a placement taken from it does not hide the window it is applied to.
    placement->showCmd = w->Iconic   ? SW_SHOWMINIMIZED
                         : w->Zoomed ? SW_SHOWMAXIMIZED
                                     : SW_SHOWNORMAL;
    placement->ptMinPosition = {-1, -1};
    placement->ptMaxPosition = {-1, -1};
    // While minimized or maximized, Rect holds a temporary rectangle, so the saved one is given.
    placement->rcNormalPosition = (w->Iconic || w->Zoomed) ? w->Normal : w->Rect;
    return true;
}

BOOL SetWindowPlacement(HWND wnd, const WINDOWPLACEMENT* placement) {
    if (!placement || placement->length != sizeof(WINDOWPLACEMENT) || !IsWindow(wnd)) return false;
    const TRect& r = placement->rcNormalPosition;
    {
        TGuard g(S().Lock);
        TWindow* w = Find(wnd);
        w->Normal = r;
    }
    // A minimized or maximized window does not move now; it takes the new rectangle when
    // ShowWindow restores it.
    if (!IsIconic(wnd) && !IsZoomed(wnd))
        SetWindowPos(wnd, nullptr, r.Left, r.Top, r.Width(), r.Height(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(wnd, int(placement->showCmd));
    return true;
}

BOOL GetWindowRect(HWND wnd, RECT* rect) {
    TGuard g(S().Lock);
    if (!Find(wnd) || !rect) return false;
    *rect = ScreenRect(wnd);
    return true;
}

// The client rectangle starts at 0, 0 by definition; only its size tells something. A size below
// zero is answered as 0.
BOOL GetClientRect(HWND wnd, RECT* rect) {
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    if (!w || !rect) return false;
    *rect = {0, 0, std::max(0, w->Rect.Width() - w->Inset.Left - w->Inset.Right),
             std::max(0, w->Rect.Height() - w->Inset.Top - w->Inset.Bottom)};
    return true;
}

BOOL ClientToScreen(HWND wnd, POINT* point) {
    TGuard g(S().Lock);
    if (!Find(wnd) || !point) return false;
    TPoint o = ClientOrigin(wnd);
    point->X += o.X;
    point->Y += o.Y;
    return true;
}

BOOL ScreenToClient(HWND wnd, POINT* point) {
    TGuard g(S().Lock);
    if (!Find(wnd) || !point) return false;
    TPoint o = ClientOrigin(wnd);
    point->X -= o.X;
    point->Y -= o.Y;
    return true;
}

// Nil stands for the screen. From a client origin of (100, 50) to one of (30, 20) each point moves
// by (70, 30). The result packs the low 16 bits of both shifts, and 0 may mean no shift as well as
// an unknown window.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    TGuard g(S().Lock);
    if ((from && !Find(from)) || (to && !Find(to))) return 0;
    TPoint a = from ? ClientOrigin(from) : TPoint{};
    TPoint b = to ? ClientOrigin(to) : TPoint{};
    int dx = a.X - b.X, dy = a.Y - b.Y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].X += dx;
        points[i].Y += dy;
    }
    return int(MAKELONG(WORD(dx), WORD(dy)));
}

// Finds the deepest visible and enabled window at a screen point. The desktop itself is not an
// answer; where no window lies the result is nil.
HWND WindowFromPoint(POINT point) {
    return HitChild(Desktop(), point, true);
}

// Takes a point in the parent's client area and looks just one level down, without messages.
// Disabled children count, hidden ones do not; without a match the parent is the answer, and
// outside its client area nil.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
    std::vector<HWND> children;
    TPoint screen = point;
    {
        TGuard g(S().Lock);
        TWindow* w = Find(parent);
        if (!w) return nullptr;
        TRect client{0, 0, w->Rect.Width() - w->Inset.Left - w->Inset.Right,
                     w->Rect.Height() - w->Inset.Top - w->Inset.Bottom};
        if (!InRect(client, point)) return nullptr;
        children = w->Children;
        TPoint o = ClientOrigin(parent);
        screen = {point.X + o.X, point.Y + o.Y};
        for (HWND c : children) {
            TWindow* cw = Find(c);
            if (cw && (cw->Style & WS_CHILD) && (cw->Style & WS_VISIBLE) &&
                InRect(ScreenRect(c), screen))
                return c;
        }
    }
    return parent;
}

// Goes through WM_SETTEXT, so a handler can keep or change the text; nil is sent as "".
BOOL SetWindowText(HWND wnd, const char* text) {
    if (!IsWindow(wnd)) return false;
    return SendMessage(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
}

int GetWindowText(HWND wnd, char* buffer, int maxCount) {
    if (!buffer || maxCount <= 0) return 0;
    // Emptied first, so the caller has a valid text even if the window is gone or its handler
    // writes nothing.
    buffer[0] = 0;
    return int(SendMessage(wnd, WM_GETTEXT, WPARAM(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND wnd) {
    return int(SendMessage(wnd, WM_GETTEXTLENGTH, 0, 0));
}

HWND GetActiveWindow() {
    TGuard g(S().Lock);
    return S().Active;
}

// A child activates its top-level window. Returns the window that was active before, and nil also
// when the given one has no top-level window.
HWND SetActiveWindow(HWND wnd) {
    HWND top = wnd ? TopLevelOf(wnd) : nullptr;
    if (wnd && !top) return nullptr;
    HWND old = GetActiveWindow();
    if (old == top) return old;
    {
        TGuard g(S().Lock);
        // Stored before the messages, so that handlers asking for the active window get the new
        // one, and a repeated call for it ends early.
        S().Active = top;
    }
    if (old) SendActivate(old, WA_INACTIVE, top);
    if (top) {
        {
            TGuard g(S().Lock);
            // A topmost window keeps its place; another comes to the top of the band below the
            // topmost ones.
            if (TWindow* w = Find(top); w && !(w->ExStyle & WS_EX_TOPMOST)) Place(top, HWND_TOP);
        }
        SendActivate(top, WA_ACTIVE, old);
    } else if (GetFocus()) {
        // Without an active window no window may keep the focus.
        SetFocus(nullptr);
    }
    return old;
}

// There is no foreground window apart from the active one.
HWND GetForegroundWindow() {
    return GetActiveWindow();
}

BOOL SetForegroundWindow(HWND wnd) {
    if (!IsWindow(wnd)) return false;
    SetActiveWindow(wnd);
    return true;
}

HWND GetFocus() {
    TGuard g(S().Lock);
    return S().Focus;
}

// Makes the window's top-level window active first, then moves the focus and tells the old window
// before the new one. Nil takes the focus away from all windows.
HWND SetFocus(HWND wnd) {
    HWND old = GetFocus();
    if (wnd) {
        if (!IsWindow(wnd)) return nullptr;
        if (old == wnd) return old;
        HWND top = TopLevelOf(wnd);
        if (top && GetActiveWindow() != top) {
            SetActiveWindow(top);
            // Activation may already have put the focus somewhere.
            if (GetFocus() == wnd) return old;
            // Activation may have moved the focus, so WM_KILLFOCUS must go to the window that has
            // it now.
            old = GetFocus();
        }
    }
    {
        TGuard g(S().Lock);
        S().Focus = wnd;
    }
    if (old) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(wnd), 0);
    // A WM_KILLFOCUS handler may have moved the focus on; the window then must not be told that it
    // has it.
    if (wnd && GetFocus() == wnd) SendMessage(wnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetCapture() {
    TGuard g(S().Lock);
    return S().Capture;
}

HWND SetCapture(HWND wnd) {
    if (!IsWindow(wnd)) return nullptr;
    HWND old;
    {
        TGuard g(S().Lock);
        old = S().Capture;
        S().Capture = wnd;
    }
    // The loser learns who took the capture; a window that captures again gets no message.
    if (old && old != wnd) SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(wnd));
    return old;
}

BOOL ReleaseCapture() {
    HWND old;
    {
        TGuard g(S().Lock);
        old = S().Capture;
        S().Capture = nullptr;
    }
    // The capture is cleared before this is sent, so a handler that calls ReleaseCapture again
    // causes no further message.
    if (old) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

// Keeps only the pointer, under a name compared without case. Destroying the window does not free
// what it points to; that stays with the caller.
BOOL SetProp(HWND wnd, const char* name, void* data) {
    if (!name || !*name) return false;
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    if (!w) return false;
    w->Props[Fold(name)] = data;
    return true;
}

// Nil may mean a missing property or one stored as nil.
void* GetProp(HWND wnd, const char* name) {
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    if (!w) return nullptr;
    auto it = w->Props.find(Fold(name));
    return it == w->Props.end() ? nullptr : it->second;
}

// Returns the pointer it drops, so the caller can free what it leads to.
void* RemoveProp(HWND wnd, const char* name) {
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    if (!w) return nullptr;
    auto it = w->Props.find(Fold(name));
    if (it == w->Props.end()) return nullptr;
    void* v = it->second;
    w->Props.erase(it);
    return v;
}

AnsiString GetClassNameOf(HWND wnd) {
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    return w ? w->ClassName : AnsiString();
}

// Reads the stored title without WM_GETTEXT, so a handler that answers with a text of its own is
// not asked.
AnsiString GetWindowTextOf(HWND wnd) {
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    return w ? w->Title : AnsiString();
}

DWORD GetWindowThreadProcessId(HWND wnd, DWORD* processId) {
    TGuard g(S().Lock);
    TWindow* w = Find(wnd);
    if (!w) return 0;
    // Windows live in this process's memory, so its own id holds for each; the returned thread is
    // the one that created the window.
    if (processId) *processId = DWORD(::getpid());
    return w->ThreadId;
}
