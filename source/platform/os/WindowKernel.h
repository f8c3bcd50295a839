// The state of the window kernel shared by Window.cpp and MessageLoop.cpp; not for callers.
//
// Every field is guarded by Lock (recursive, so that helpers nest); no handler is ever called
// with it held.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/os/MessageLoop.h"
#include "platform/os/Window.h"

namespace zv_kernel {

// The state of one of a window's scroll bars.
struct TScrollBar {
    int Min = 0, Max = 0, Page = 0, Pos = 0, TrackPos = 0;
    bool Tracking = false, Set = false, Disabled = false;
};

struct TWindow {
    AnsiString ClassName, Title, ClassKey, TitleKey;
    DWORD Style = 0, ExStyle = 0;
    intptr_t Id = 0, UserData = 0;
    UINT ClassStyle = 0;
    HWND Up = nullptr;           // the tree parent: the desktop for top-level windows
    HWND Owner = nullptr;        // top-level windows only
    std::vector<HWND> Children;  // child and top-level windows below this one, topmost first
    TRect Rect;                  // in Up's client coordinates
    TRect Inset;                 // the frame: client = Rect less these on each side
    bool Iconic = false, Zoomed = false;
    TRect Normal;  // the restored rectangle while iconic or zoomed
    TRect Update;  // client coordinates; empty when nothing is invalid
    bool UpdateErase = false;
    bool FrameDirty = true;  // the frame is to be painted (WM_NCPAINT) at the next update
    bool NcActive = false;   // the frame shows the active look (WM_NCACTIVATE)
    bool Destroying = false;
    DWORD ThreadId = 0;
    std::shared_ptr<TWindowHandler> Handler;  // shared, so a call survives a change
    std::map<AnsiString, void*> Props;        // by folded name
    TScrollBar HBar, VBar;
};

struct TWndClass {
    UINT Style = 0;
    TWindowHandler Proc;
    HCURSOR Cursor = nullptr;
    HBRUSH Background = nullptr;
    AnsiString Name;
};

struct TTimer {
    HWND Wnd = nullptr;
    UINT_PTR Id = 0;
    UINT Elapse = 0;
    DWORD Last = 0;  // set or last fired
    TIMERPROC Proc = nullptr;
};

struct TState {
    std::recursive_mutex Lock;
    std::map<uintptr_t, TWindow> Windows;  // by handle value, which grows: creation order
    // Handle values look like the system's: small, even, never 0 and never reused.
    uintptr_t Next = 0x10010;
    HWND Desktop = nullptr;
    HWND Active = nullptr, Focus = nullptr, Capture = nullptr;
    std::map<AnsiString, TWndClass> Classes;  // by folded name
    // The queue.
    std::deque<MSG> Posted, Input;
    bool QuitPosted = false;
    int QuitCode = 0;
    LONG LastTime = 0;
    DWORD LastPos = 0;
    std::map<AnsiString, UINT> Registered;
    UINT NextRegistered = 0xC000;
    std::vector<TTimer> Timers;
    UINT_PTR NextThreadTimer = 0x7FF0;
    // The clock.
    bool TestClock = false;
    DWORD TestTicks = 0;
    UINT DoubleClickTime = 500;
    // Input state.
    BYTE KeyState[256] = {};
    BYTE AsyncKeyState[256] = {};
    TPoint Cursor;
    bool CursorClipped = false;  // ClipCursor: the cursor stays inside CursorClip
    TRect CursorClip;
    HCURSOR CursorShape = nullptr;
    HWND MouseWindow = nullptr;  // the window last under the cursor
    HWND LeaveTrack = nullptr;   // TrackMouseEvent(TME_LEAVE)
    UINT LastClickMsg = 0;
    HWND LastClickWnd = nullptr;
    DWORD LastClickTime = 0;
    TPoint LastClickPos;
    // The caret.
    HWND CaretWnd = nullptr;
    TRect CaretRect;
    int CaretHide = 1;
    // The screen.
    int ScreenWidth = 1024, ScreenHeight = 768;
};

TState& S();
TWindow* Find(HWND wnd);  // REQUIRES: Lock held
HWND H(uintptr_t value);
AnsiString Fold(const char* s);
// The client rectangle's origin in screen coordinates.
TPoint ClientOrigin(HWND wnd);  // REQUIRES: Lock held
// Whether wnd is wnd itself or below it (through child windows only when childrenOnly).
bool IsSelfOrBelow(HWND root, HWND wnd, bool childrenOnly);
// Drops the queue entries and timers of a window being destroyed.
void ForgetWindowMessages(HWND wnd);
DWORD Now();
// A left press on a window's scroll bar (hit is HTVSCROLL or HTHSCROLL).
void ScrollBarPress(HWND wnd, LRESULT hit, TPoint screen);
// Sends WM_NCPAINT to a visible window whose frame is to be painted (FrameDirty).
void PaintDirtyFrame(HWND wnd);

}  // namespace zv_kernel
