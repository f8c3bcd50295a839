// The notification area of the shell (Shell_NotifyIcon) and the system's stock icons
// (LoadIcon with IDI_*).
//
// There is no notification area here: the service keeps the icons added by window and id,
// records every call with a copy of its record, and can be told to refuse calls (as the shell
// does when it is not running), so that callers and tests see what reached it.
#pragma once

#include <vector>

#include "platform/gui/Graphics.h"
#include "platform/os/DynLib.h"

constexpr DWORD NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2;
constexpr UINT NIF_MESSAGE = 0x01, NIF_ICON = 0x02, NIF_TIP = 0x04, NIF_STATE = 0x08,
               NIF_INFO = 0x10;
constexpr DWORD NIIF_NONE = 0, NIIF_INFO = 1, NIIF_WARNING = 2, NIIF_ERROR = 3;

// The record of the shell's second version (488 bytes in the 32-bit layout; the pointer-sized
// window and icon make it larger here, and cbSize is this layout's size).
struct NOTIFYICONDATA {
    DWORD cbSize = sizeof(NOTIFYICONDATA);
    HWND hWnd = nullptr;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    HICON hIcon = nullptr;
    char szTip[128] = {};
    DWORD dwState = 0;
    DWORD dwStateMask = 0;
    char szInfo[256] = {};
    UINT uTimeout = 0;  // shared with uVersion on the platform
    char szInfoTitle[64] = {};
    DWORD dwInfoFlags = 0;
};

// False when refused: a record of another size, an unknown message, an id added twice, a
// modify or delete of an icon that is not there, or the service refusing (below).
BOOL Shell_NotifyIcon(DWORD Message, const NOTIFYICONDATA* Data);

// What the service holds and heard (for tests and hosts).
struct TShellNotifyCall {
    DWORD Message;
    NOTIFYICONDATA Data;
    bool Result;
};
const std::vector<NOTIFYICONDATA>& ShellNotifyIcons();
const std::vector<TShellNotifyCall>& ShellNotifyCalls();
void ClearShellNotifyCalls();
// Every call fails while set (no shell).
void SetShellNotifyRefused(bool Refused);

// The stock icons: IDI_APPLICATION and IDI_WINLOGO (32 x 32), a new icon the caller owns.
inline const char* const IDI_APPLICATION = reinterpret_cast<const char*>(uintptr_t(32512));
inline const char* const IDI_WINLOGO = reinterpret_cast<const char*>(uintptr_t(32517));
HICON LoadIcon(HMODULE Instance, const char* Name);
