// Windows of this process: an in-process window registry in place of the system's windows.
//
// A window is an object with a class name, a title, a property list and a handler (its
// window procedure). Modules of one process meet through it: FindWindow finds a window by
// class and title, properties carry pointer-sized values, SendMessage calls the window's
// handler at once on the calling thread (the registry holds no lock during the call, so a
// handler may send, create or destroy windows) and answers its result; a window without a
// handler answers 0 to every message. WM_COPYDATA passes a COPYDATASTRUCT whose block is
// valid only during the call. Windows of other processes are not visible.
//
// Class names, titles and property names compare without case (the 1251 case map), as on
// Windows. A handle stays invalid after DestroyWindow: handle values are not reused. The
// creator owns a window until DestroyWindow; windows left at exit are dropped with the
// registry. All routines are thread-safe.
#pragma once

#include <functional>

#include "platform/os/WinTypes.h"

struct HWND__;
using HWND = HWND__*;

constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_USER = 0x0400;

constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;

struct COPYDATASTRUCT {
    uintptr_t dwData;
    DWORD cbData;
    void* lpData;
};

using TWindowHandler = std::function<LRESULT(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)>;

// Registers a window; position, size, menu, instance and param are accepted and not used.
// Answers nullptr for an empty class name.
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                    int x, int y, int width, int height, HWND parent, void* menu, void* instance,
                    void* param);
// Sends WM_DESTROY to the window, then removes it; false for an unknown handle.
BOOL DestroyWindow(HWND wnd);
BOOL IsWindow(HWND wnd);
// The first window (in creation order) with that class and title; nil for either matches any.
HWND FindWindow(const char* className, const char* windowName);
// The same, among the windows with the given parent (nil: top-level windows), after
// childAfter (nil: from the first).
HWND FindWindowEx(HWND parent, HWND childAfter, const char* className, const char* windowName);

// Sets the window's handler (its window procedure); an empty handler answers 0.
BOOL SetWindowHandler(HWND wnd, TWindowHandler handler);
LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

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
