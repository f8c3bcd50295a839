// The message queue of the windows (Window.h), invalidation and WM_PAINT, timers, the clock,
// keyboard and mouse input and state, the caret and the system metrics.
//
// One queue serves the process (the user interface runs on one thread). GetMessage and
// PeekMessage take, in the platform's order: posted messages (first in, first out), then
// input messages, then WM_QUIT once PostQuitMessage was called, then WM_PAINT for a visible
// window with a non-empty update rectangle, then WM_TIMER for a due timer. WM_PAINT and
// WM_TIMER are not queued: they are made when asked for, so PM_NOREMOVE leaves them pending.
//
// The clock: GetTickCount (Process.h) is the system's clock until UseTestClock; then it
// stands still and moves only when AdvanceTestClock moves it, so timers, message times and
// double clicks depend only on what a test does. A timer is due once its interval has passed
// since it was set or last fired; however far the clock jumps, it fires once (the platform
// does not queue missed ticks). Headless, nothing can arrive while waiting: GetMessage on an
// empty queue moves a test clock on to the next due timer, and answers -1 when there is no
// timer to wait for (instead of blocking for ever).
//
// Input enters as a display would send it: keybd_event and mouse_event (or SetCursorPos)
// queue WM_KEYDOWN/WM_KEYUP (WM_SYSKEYDOWN/UP with Alt or F10) for the window focused when
// the key is taken, after the input queued before it (the active window when nothing has the
// focus; dropped without either), and the mouse messages for the capture window
// or else the window under the cursor, with client coordinates, the MK_ flags and, for a
// class with CS_DBLCLKS, double clicks within the double-click time and rectangle. The
// asynchronous key state (GetAsyncKeyState) changes when the input is made, the thread's
// (GetKeyState) when the message is taken from the queue. The keyboard is the US layout:
// TranslateMessage posts WM_CHAR for letters, digits, space, Enter, Esc, Backspace, Tab and
// control characters (Ctrl+A = 1 ... Ctrl+Z = 26); other characters, Cyrillic ones too, are
// posted as WM_CHAR by the test.
#pragma once

#include <functional>

#include "platform/os/Messages.h"
#include "platform/os/WinTypes.h"
#include "platform/os/Window.h"

// Posting: a nil window posts a message of the thread (MSG.hwnd = nil). False for a window
// that does not exist.
BOOL PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Filters: a window (and its children) or nil for all; HWND(-1) for thread messages only;
// first and last message numbers, both 0 for all.
BOOL PeekMessage(MSG* msg, HWND wnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Answers 0 for WM_QUIT, -1 when nothing can arrive (see above), else 1.
BOOL GetMessage(MSG* msg, HWND wnd, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
// Calls the window's handler; WM_TIMER with a timer procedure in lParam calls that instead.
LRESULT DispatchMessage(const MSG* msg);
// True when something is queued or due; never blocks.
BOOL WaitMessage();
// The time and cursor position (packed as a point) of the last message taken.
LONG GetMessageTime();
DWORD GetMessagePos();
// A message number from 0xC000 to 0xFFFF per name (compared without case); 0 for an empty
// name.
UINT RegisterWindowMessage(const char* name);
// Counts queued messages for a window (or all with nil); a test helper, not the platform's.
int QueuedMessageCount(HWND wnd);

// The sound of a refusal (MB_OK = 0, MB_ICONHAND = 0x10 ...): headless there is none, it
// is counted; MessageBeepCount answers how many were asked for (a test helper).
BOOL MessageBeep(UINT type);
int MessageBeepCount();

// Invalidation. The update area of a window is one rectangle (the union of what was
// invalidated) in client coordinates, with a flag saying the background is to be erased.
// Showing a window and changing its client size invalidate it whole. DefWindowProc's WM_PAINT
// validates the window, so a handler that does not paint still clears its WM_PAINT.
BOOL InvalidateRect(HWND wnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND wnd, const RECT* rect);
// The bounding rectangle of the update area (empty when none); answers whether there is
// one. With erase true, WM_ERASEBKGND is sent (the handler's nonzero answer clears the flag).
BOOL GetUpdateRect(HWND wnd, RECT* rect, BOOL erase);
// Whether the update area asks for the background to be erased (BeginPaint's fErase).
BOOL GetUpdateErase(HWND wnd);
// Sends WM_PAINT at once when the update area is not empty.
BOOL UpdateWindow(HWND wnd);
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_NOFRAME = 0x0800;
BOOL RedrawWindow(HWND wnd, const RECT* rect, void* region, UINT flags);

// Timers. A nil window makes a timer of the thread with a new id (answered); for a window,
// the same id replaces its timer. Intervals below USER_TIMER_MINIMUM are raised to it.
using TIMERPROC = void (*)(HWND wnd, UINT msg, UINT_PTR id, DWORD time);
constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND wnd, UINT_PTR id);

// The test clock.
void UseTestClock(DWORD start);
void UseSystemClock();
BOOL TestClockOn();
void AdvanceTestClock(DWORD milliseconds);
UINT GetDoubleClickTime();
BOOL SetDoubleClickTime(UINT milliseconds);  // 0 restores 500

// Keyboard state: bit 0x8000 of the answer is "down", bit 1 "toggled" (Caps Lock and the
// like). VK_SHIFT, VK_CONTROL and VK_MENU follow either of their left and right keys.
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);
BOOL GetKeyboardState(BYTE* state);        // 256 bytes, bit 0x80 down, bit 1 toggled
BOOL SetKeyboardState(const BYTE* state);  // both the thread's and the asynchronous state
constexpr DWORD KEYEVENTF_EXTENDEDKEY = 0x0001;
constexpr DWORD KEYEVENTF_KEYUP = 0x0002;
void keybd_event(BYTE vk, BYTE scan, DWORD flags, uintptr_t extraInfo);
// The scan code of a virtual key (MapVirtualKey with MAPVK_VK_TO_VSC = 0); 0 when unknown.
UINT MapVirtualKey(UINT code, UINT mapType);

// Mouse input and the cursor. Coordinates of mouse_event are relative moves in pixels, or
// with MOUSEEVENTF_ABSOLUTE 0..65535 across the primary screen; MOUSEEVENTF_WHEEL takes the
// delta in data. SetCursorPos moves the cursor and sends a mouse move as the platform does.
constexpr DWORD MOUSEEVENTF_MOVE = 0x0001;
constexpr DWORD MOUSEEVENTF_LEFTDOWN = 0x0002;
constexpr DWORD MOUSEEVENTF_LEFTUP = 0x0004;
constexpr DWORD MOUSEEVENTF_RIGHTDOWN = 0x0008;
constexpr DWORD MOUSEEVENTF_RIGHTUP = 0x0010;
constexpr DWORD MOUSEEVENTF_MIDDLEDOWN = 0x0020;
constexpr DWORD MOUSEEVENTF_MIDDLEUP = 0x0040;
constexpr DWORD MOUSEEVENTF_WHEEL = 0x0800;
constexpr DWORD MOUSEEVENTF_ABSOLUTE = 0x8000;
void mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, uintptr_t extraInfo);
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
// Keeps the cursor inside a screen rectangle (nil: the whole screen again); the cursor moves
// into it at once. GetClipCursor answers the rectangle (the screen when not clipped).
BOOL ClipCursor(const RECT* rect);
BOOL GetClipCursor(RECT* rect);
// Asks for WM_MOUSELEAVE when the cursor leaves the window (posted once, then the tracking
// ends); TME_CANCEL ends it.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
// Cursors: the stock ones by id (IDC_*), set and read back; there is no cursor image.
constexpr uintptr_t IDC_ARROW = 32512;
constexpr uintptr_t IDC_IBEAM = 32513;
constexpr uintptr_t IDC_WAIT = 32514;
constexpr uintptr_t IDC_CROSS = 32515;
constexpr uintptr_t IDC_UPARROW = 32516;
constexpr uintptr_t IDC_SIZENWSE = 32642;
constexpr uintptr_t IDC_SIZENESW = 32643;
constexpr uintptr_t IDC_SIZEWE = 32644;
constexpr uintptr_t IDC_SIZENS = 32645;
constexpr uintptr_t IDC_SIZEALL = 32646;
constexpr uintptr_t IDC_NO = 32648;
constexpr uintptr_t IDC_HAND = 32649;
constexpr uintptr_t IDC_APPSTARTING = 32650;
constexpr uintptr_t IDC_HELP = 32651;
HCURSOR LoadCursor(void* instance, uintptr_t id);
// The id a cursor from LoadCursor was loaded by (0 for nil or another handle).
uintptr_t CursorId(HCURSOR cursor);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// The caret: one per thread, owned by a window; ShowCaret and HideCaret count, and the caret
// shows when the count is back at zero.
BOOL CreateCaret(HWND wnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
BOOL ShowCaret(HWND wnd);
BOOL HideCaret(HWND wnd);
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* point);
// Active, focus, capture and caret windows of the (one) user-interface thread; the caret
// rectangle is in its window's client coordinates; GUI_CARETBLINKING when it shows.
BOOL GetGUIThreadInfo(DWORD threadId, GUITHREADINFO* info);

// System metrics of the classic look at 96 pixels per inch (SM_*), and the screen, which a
// test may resize. One monitor, the primary one, covers the screen; the work area is the
// screen less nothing (there is no task bar).
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CXFIXEDFRAME = 7;
constexpr int SM_CYFIXEDFRAME = 8;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_MOUSEPRESENT = 19;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_SWAPBUTTON = 23;
constexpr int SM_CXMIN = 28;
constexpr int SM_CYMIN = 29;
constexpr int SM_CXSIZE = 30;
constexpr int SM_CYSIZE = 31;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXSIZEFRAME = 32;
constexpr int SM_CYSIZEFRAME = 33;
constexpr int SM_CXMINTRACK = 34;
constexpr int SM_CYMINTRACK = 35;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CYSMCAPTION = 51;
constexpr int SM_CXSMSIZE = 52;
constexpr int SM_CYSMSIZE = 53;
constexpr int SM_CXMENUSIZE = 54;
constexpr int SM_CYMENUSIZE = 55;
constexpr int SM_CXMENUCHECK = 71;
constexpr int SM_CYMENUCHECK = 72;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;
int GetSystemMetrics(int index);
void SetScreenSize(int width, int height);  // 1024 x 768 until a test or display sets it
constexpr UINT SPI_GETWORKAREA = 0x0030;
// SPI_GETWORKAREA fills a RECT; other actions go to the extension a higher layer installs
// (the forms answer SPI_GETNONCLIENTMETRICS, which needs fonts), else answer false.
BOOL SystemParametersInfo(UINT action, UINT param, void* data, UINT winIni);
using TSystemParametersProc = BOOL (*)(UINT action, UINT param, void* data, UINT winIni);
void SetSystemParametersExtension(TSystemParametersProc proc);
constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
constexpr DWORD MONITORINFOF_PRIMARY = 1;
struct MONITORINFO {
    DWORD cbSize = sizeof(MONITORINFO);
    TRect rcMonitor, rcWork;
    DWORD dwFlags = 0;
};
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
HMONITOR MonitorFromWindow(HWND wnd, DWORD flags);
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);
BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info);
