// The per-process window: every module of a process finds the others through one hidden
// window, whose title names the process ("0000XXXX_PID_Zelvan", the process id in eight
// upper-case hexadecimal digits). The host answers a few numbered messages on it and hangs
// process-wide objects on it as window properties (the host's log as "APP_LOG").
//
// The unit's start-up finds the window or, unless the main program is a library, creates it
// (then it owns it and destroys it at unload). Without a window every Global... routine
// answers 0, '' or E_NOINTERFACE. Messages are sent synchronously (SendMessage).
#pragma once

#include "platform/os/Window.h"
#include "platform/rtl/ComBase.h"

// The messages the host answers on the window.
constexpr UINT zvmGetName = 8024;    // WParam: id or name address; LParam: TGlobalNameBlock*
constexpr UINT zvmQueryItf = 8025;   // WParam: a copy of the IID; LParam: void** for the result
constexpr UINT zvmAlert = 8026;      // WParam: kind; LParam: zero-terminated text
constexpr UINT zvmGetHandle = 8027;  // WParam: Int32* (0 on entry); LParam: zero-terminated name

constexpr Integer GlobalNameCapacity = 2048;
// The block of zvmGetName: the host writes a zero-terminated text into Text.
struct TGlobalNameBlock {
    Integer Capacity;  // GlobalNameCapacity
    char Text[GlobalNameCapacity];
};

extern HWND ZVWindow;         // nil when there is none
extern bool IsZVWindowOwner;  // this package created ZVWindow
// The title template; the question marks take the process id.
constexpr const char ZVWindowId[] = "????????_PID_Zelvan";
constexpr const char HexTable[] = "0123456789ABCDEF";

// The window title of a process id.
AnsiString ZVWindowTitle(Cardinal processId);

LRESULT GlobalSendMessage(UINT msg, WPARAM wParam, LPARAM lParam);
// Window properties of the per-process window (pointer-sized values).
NativeInt GlobalGetProp(const AnsiString& name);
void GlobalSetProp(const AnsiString& name, NativeInt value);
void GlobalRemoveProp(const AnsiString& name);
// The host's text for an id, or for a name (the name's address goes as the id).
AnsiString GlobalName(NativeInt id);
AnsiString GlobalName(const char* name);
// An interface of the host: on the answer 1 the host stored it in obj (with a reference)
// and its HRESULT in the IID copy; any other answer gives E_NOINTERFACE.
HRESULT GlobalQueryItf(const TIID& iid, void** obj);
Integer GlobalAlert(const AnsiString& text, Integer kind);
Integer GlobalGetHandle(const AnsiString& name);

void zvGlobal_Init();
void zvGlobal_Done();
