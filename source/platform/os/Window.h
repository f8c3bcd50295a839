// Windows of this process: the window kernel in place of the system's windows.
//
// A window is an object with a class, a title, styles, a place in a tree of windows, a
// rectangle, a property list and a handler (its window procedure). Top-level windows have
// no parent (their "parent" argument at creation is their owner, as for the platform's
// popups: GetParent answers it, GetWindow(GW_OWNER) too); child windows (WS_CHILD) live in
// their parent's client area and are positioned in its client coordinates, top-level ones in
// screen coordinates. Siblings are kept in z-order, the topmost first.
//
// Modules of one process meet through it as well: FindWindow finds a window by class and
// title, properties carry pointer-sized values, SendMessage calls the window's handler at
// once on the calling thread (no lock is held during the call, so a handler may send,
// create or destroy windows) and answers its result; a window without a handler behaves as
// DefWindowProc. WM_COPYDATA passes a COPYDATASTRUCT whose block is valid only during the
// call. Windows of other processes are not visible.
//
// The messages a change sends follow the platform: SetWindowPos sends WM_WINDOWPOSCHANGING
// and WM_WINDOWPOSCHANGED (whose default handling sends WM_MOVE and WM_SIZE), ShowWindow
// sends WM_SHOWWINDOW first, focus changes send WM_KILLFOCUS to the old window and then
// WM_SETFOCUS to the new one, activation WM_NCACTIVATE and WM_ACTIVATE, capture changes
// WM_CAPTURECHANGED, DestroyWindow WM_DESTROY (the window, then its children) and then
// WM_NCDESTROY (children first). The frame (borders, caption, client edge, scroll bars) is
// what DefWindowProc's WM_NCCALCSIZE leaves of the window rectangle, with the metrics of
// GetSystemMetrics.
//
// Class names, titles and property names compare without case (the 1251 case map), as on
// Windows. A handle stays invalid after DestroyWindow: handle values are not reused. The
// creator owns a window until DestroyWindow; windows left at exit are dropped with the
// registry. All routines are thread-safe; the tree is meant to be used from one thread.
#pragma once

#include <functional>

#include "platform/os/Messages.h"
#include "platform/os/WinTypes.h"

struct COPYDATASTRUCT {
    uintptr_t dwData;
    DWORD cbData;
    void* lpData;
};

using TWindowHandler = std::function<LRESULT(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)>;

// Window classes: the class's handler becomes the handler of each window created with it;
// CS_DBLCLKS lets mouse input turn a second click into a double click. A class registered
// twice answers 0 (the first stays). Unregistered class names are allowed: their windows
// start without a handler.
struct WNDCLASS {
    UINT style = 0;
    TWindowHandler lpfnWndProc;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr;
    const char* lpszClassName = nullptr;
};
ATOM RegisterClass(const WNDCLASS& wc);
BOOL UnregisterClass(const char* className, void* instance);
BOOL GetClassInfo(void* instance, const char* className, WNDCLASS* wc);
// The class style of a window's class (0 for an unregistered class).
UINT GetClassStyle(HWND wnd);

// Creates a window: sends WM_NCCREATE (0 answered stops the creation), WM_NCCALCSIZE and
// WM_CREATE (-1 stops it); a window made with WS_VISIBLE is then shown, a child one is placed
// on top of its siblings. The menu argument of a child window is its id (GWL_ID); menu and
// instance of top-level windows are kept and not used. Answers nullptr for an empty class
// name, a parent that is not a window, or a stopped creation.
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                    int x, int y, int width, int height, HWND parent, void* menu, void* instance,
                    void* param);
// Same, with the handler given here instead of the class's (the window then has it before
// WM_NCCREATE, as a class procedure would).
HWND CreateWindowWithHandler(DWORD exStyle, const char* className, const char* windowName,
                             DWORD style, int x, int y, int width, int height, HWND parent,
                             void* menu, TWindowHandler handler, void* param);
// Destroys the window, its children and the windows it owns; false for an unknown handle.
BOOL DestroyWindow(HWND wnd);
BOOL IsWindow(HWND wnd);
// The first window (in creation order) with that class and title; nil for either matches any.
HWND FindWindow(const char* className, const char* windowName);
// The same, among the windows with the given parent (nil: top-level windows), after
// childAfter (nil: from the first).
HWND FindWindowEx(HWND parent, HWND childAfter, const char* className, const char* windowName);

// Sets the window's handler (its window procedure); an empty handler means DefWindowProc.
// Subclassing takes the old handler with GetWindowHandler, sets a new one and passes what
// it does not handle on with CallWindowProc.
BOOL SetWindowHandler(HWND wnd, TWindowHandler handler);
TWindowHandler GetWindowHandler(HWND wnd);
LRESULT CallWindowProc(const TWindowHandler& proc, HWND wnd, UINT msg, WPARAM wParam,
                       LPARAM lParam);
LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The platform's default handling of a message (see the header's opening).
LRESULT DefWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// What paints a window's frame and caption for DefWindowProc's WM_NCPAINT (the drawing
// layer sets it; nil paints nothing). Active tells the look WM_NCACTIVATE last asked for.
extern void (*NonClientPainter)(HWND Wnd, bool Active);

// Styles, id and user data (GWL_STYLE, GWL_EXSTYLE, GWL_ID, GWLP_USERDATA). Setting a style
// sends WM_STYLECHANGING/WM_STYLECHANGED; the frame follows at the next SetWindowPos with
// SWP_FRAMECHANGED, as on the platform. WS_VISIBLE and WS_DISABLED set here change the state
// without messages.
intptr_t GetWindowLongPtr(HWND wnd, int index);
intptr_t SetWindowLongPtr(HWND wnd, int index, intptr_t value);
inline LONG GetWindowLong(HWND wnd, int index) {
    return LONG(GetWindowLongPtr(wnd, index));
}
inline LONG SetWindowLong(HWND wnd, int index, LONG value) {
    return LONG(SetWindowLongPtr(wnd, index, value));
}

// The tree. GetParent answers the parent of a child window and the owner of a top-level one;
// SetParent answers the old parent (nil for a top-level window) and takes nil as the
// desktop; GetDesktopWindow answers the one desktop window, the root of the tree, which
// covers the screen.
HWND GetParent(HWND wnd);
HWND SetParent(HWND child, HWND newParent);
HWND GetAncestor(HWND wnd, UINT flags);  // GA_PARENT, GA_ROOT
HWND GetWindow(HWND wnd, UINT cmd);      // GW_*: z-order among siblings, owner, first child
HWND GetTopWindow(HWND parent);          // the first child (nil: the first top-level window)
BOOL IsChild(HWND parent, HWND wnd);     // wnd is a descendant child window of parent
HWND GetDesktopWindow();
BOOL EnumChildWindows(HWND parent, const std::function<BOOL(HWND)>& proc);  // all descendants
BOOL EnumWindows(const std::function<BOOL(HWND)>& proc);                    // top-level ones

// Visibility and enabled state. ShowWindow answers whether the window was visible before;
// IsWindowVisible is true when the window and all its parents are visible. EnableWindow
// answers whether the window was disabled before; disabling sends WM_CANCELMODE and takes
// the focus from the window and its children.
BOOL ShowWindow(HWND wnd, int cmd);
BOOL IsWindowVisible(HWND wnd);
BOOL IsWindowEnabled(HWND wnd);
BOOL EnableWindow(HWND wnd, BOOL enable);
BOOL IsIconic(HWND wnd);
BOOL IsZoomed(HWND wnd);

// Position, size and z-order. insertAfter is a sibling or HWND_TOP, HWND_BOTTOM,
// HWND_TOPMOST, HWND_NOTOPMOST; coordinates are in the parent's client area (screen for
// top-level windows).
inline HWND const HWND_TOP = reinterpret_cast<HWND>(0);
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(-3);
BOOL SetWindowPos(HWND wnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND wnd, int x, int y, int width, int height, BOOL repaint);
BOOL BringWindowToTop(HWND wnd);
// Deferred positioning: the positions are gathered and applied in order by EndDeferWindowPos.
struct HDWP__;
using HDWP = HDWP__*;
HDWP BeginDeferWindowPos(int count);
HDWP DeferWindowPos(HDWP info, HWND wnd, HWND insertAfter, int x, int y, int cx, int cy,
                    UINT flags);
BOOL EndDeferWindowPos(HDWP info);
// The normal (restored) rectangle, shown state and minimised/maximised positions.
BOOL GetWindowPlacement(HWND wnd, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND wnd, const WINDOWPLACEMENT* placement);

// Rectangles and coordinates: GetWindowRect in screen coordinates, GetClientRect from (0, 0).
BOOL GetWindowRect(HWND wnd, RECT* rect);
BOOL GetClientRect(HWND wnd, RECT* rect);
BOOL ClientToScreen(HWND wnd, POINT* point);
BOOL ScreenToClient(HWND wnd, POINT* point);
// Maps points from one window's client coordinates to another's (nil: the screen); answers
// the horizontal offset in the low word and the vertical one in the high word.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
// The deepest visible, enabled window under a point of the screen (topmost first; a window
// answering HTTRANSPARENT to WM_NCHITTEST is passed through); nil when none.
HWND WindowFromPoint(POINT point);
// The visible child of parent under a point of parent's client area, parent itself when
// none, nil when the point is outside parent.
HWND ChildWindowFromPoint(HWND parent, POINT point);

// Titles through the window's handler (WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH).
BOOL SetWindowText(HWND wnd, const char* text);
int GetWindowText(HWND wnd, char* buffer, int maxCount);
int GetWindowTextLength(HWND wnd);

// Activation and focus. SetActiveWindow and SetFocus answer the previous window; SetFocus
// activates the focus window's top-level window first, and SetFocus(nil) takes the focus
// away. Focus is not given to a window of another thread here (there are none).
HWND GetActiveWindow();
HWND SetActiveWindow(HWND wnd);
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND wnd);
HWND GetFocus();
HWND SetFocus(HWND wnd);
// Mouse capture: all mouse input goes to the capture window until it is released.
HWND GetCapture();
HWND SetCapture(HWND wnd);
BOOL ReleaseCapture();

// Window properties: pointer-sized values by name. SetProp answers false for an unknown
// window or an empty name; GetProp answers nil when the property is not set; RemoveProp
// removes it and answers its value.
BOOL SetProp(HWND wnd, const char* name, void* data);
void* GetProp(HWND wnd, const char* name);
void* RemoveProp(HWND wnd, const char* name);

// The class name and title of a window ('' for an unknown handle).
AnsiString GetClassNameOf(HWND wnd);
AnsiString GetWindowTextOf(HWND wnd);
// The id of the thread that created the window (0 for an unknown handle); the process id
// goes to processId when it is not nil.
DWORD GetWindowThreadProcessId(HWND wnd, DWORD* processId);

// Window scroll bars (WS_HSCROLL and WS_VSCROLL): a range, a page, a position and, while the
// thumb is dragged, a track position. SetScrollInfo keeps the page within the range and the
// position within [Min, Max - max(Page - 1, 0)] and answers the position; a bar whose range
// is not needed (Max <= Min, or the page covers the range) is removed from the window, unless
// SIF_DISABLENOSCROLL asks to keep it disabled, and a needed one is added, so the client area
// follows (WM_SIZE). A press on a bar (WM_NCLBUTTONDOWN) sends WM_VSCROLL or WM_HSCROLL to the
// window: SB_LINEUP/SB_LINEDOWN on the arrows (16 pixels at each end), SB_PAGEUP/SB_PAGEDOWN
// before and after the thumb, then SB_ENDSCROLL. Redraw asks nothing more here: the frame is
// not painted.
constexpr int SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;
constexpr UINT SIF_RANGE = 0x0001, SIF_PAGE = 0x0002, SIF_POS = 0x0004,
               SIF_DISABLENOSCROLL = 0x0008, SIF_TRACKPOS = 0x0010,
               SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
struct SCROLLINFO {
    UINT cbSize = sizeof(SCROLLINFO);
    UINT fMask = 0;
    int nMin = 0, nMax = 0;
    UINT nPage = 0;
    int nPos = 0, nTrackPos = 0;
};
int SetScrollInfo(HWND wnd, int bar, const SCROLLINFO* info, BOOL redraw);
// Fills the parts fMask asks for; the track position is the position unless the thumb is
// being dragged. False for an unknown window, another bar or a bad record.
BOOL GetScrollInfo(HWND wnd, int bar, SCROLLINFO* info);
BOOL ShowScrollBar(HWND wnd, int bar, BOOL show);
int GetScrollPos(HWND wnd, int bar);
int SetScrollPos(HWND wnd, int bar, int pos, BOOL redraw);  // answers the old position
BOOL GetScrollRange(HWND wnd, int bar, int* minPos, int* maxPos);
BOOL SetScrollRange(HWND wnd, int bar, int minPos, int maxPos, BOOL redraw);
// A test helper, not the platform's: drags the thumb of a bar to pos as the user does
// (SB_THUMBTRACK, SB_THUMBPOSITION with the track position, then SB_ENDSCROLL; the
// position itself is the window's to set).
void DragScrollThumb(HWND wnd, int bar, int pos);
