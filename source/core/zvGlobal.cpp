/*
 * Connects the modules of one process through a shared window and wraps the messages and
 * properties used on it. zvGlobal_Init must run first to set ZVWindow, and zvGlobal_Done undoes
 * only what this module created. The query routines pass addresses of their own locals to the
 * host, which works because GlobalSendMessage waits for the answer.
 */
#include "core/zvGlobal.h"

#include <cstring>

#include "platform/os/DynLib.h"
#include "platform/os/Process.h"

HWND ZVWindow = nullptr;
bool IsZVWindowOwner = false;

// Fills the eight question marks from the highest hexadecimal digit down: process id 4660 (0x1234)
// gives '00001234_PID_Zelvan'.
AnsiString ZVWindowTitle(Cardinal processId) {
    AnsiString title = ZVWindowId;
    for (int i = 0; i < 8; ++i) title[size_t(i)] = HexTable[(processId >> (28 - 4 * i)) & 15];
    return title;
}

// Searching before creating lets later modules share the first one's window. A repeated call
// returns at once, and ownership is recorded only if creation succeeded.
void zvGlobal_Init() {
    if (ZVWindow) return;
    const AnsiString title = ZVWindowTitle(GetCurrentProcessId());
    ZVWindow = FindWindow("STATIC", title.c_str());
    if (ZVWindow || IsLibrary) return;
    ZVWindow = CreateWindowEx(0, "STATIC", title.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              nullptr, nullptr);
    IsZVWindowOwner = ZVWindow != nullptr;
}

// A module that merely found the window leaves it alone, since others may still use it.
void zvGlobal_Done() {
    if (IsZVWindowOwner && ZVWindow) DestroyWindow(ZVWindow);
    if (IsZVWindowOwner) ZVWindow = nullptr;
    IsZVWindowOwner = false;
}

LRESULT GlobalSendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ZVWindow ? SendMessage(ZVWindow, msg, wParam, lParam) : 0;
}

// A result of 0 can mean no window, no such property or a stored zero.
NativeInt GlobalGetProp(const AnsiString& name) {
    return ZVWindow ? reinterpret_cast<NativeInt>(GetProp(ZVWindow, name.c_str())) : 0;
}

void GlobalSetProp(const AnsiString& name, NativeInt value) {
    if (ZVWindow) SetProp(ZVWindow, name.c_str(), reinterpret_cast<void*>(value));
}

void GlobalRemoveProp(const AnsiString& name) {
    if (ZVWindow) RemoveProp(ZVWindow, name.c_str());
}

AnsiString GlobalName(NativeInt id) {
    if (!ZVWindow) return AnsiString();
    TGlobalNameBlock block;
    block.Capacity = GlobalNameCapacity;
    // Leaves an empty text to return if nobody answers the message.
    block.Text[0] = 0;
    GlobalSendMessage(zvmGetName, WPARAM(id), reinterpret_cast<LPARAM>(&block));
    // The host may fill the block to the end without a terminator.
    return AnsiString(block.Text, strnlen(block.Text, GlobalNameCapacity));
}

AnsiString GlobalName(const char* name) {
    return GlobalName(reinterpret_cast<NativeInt>(name));
}

HRESULT GlobalQueryItf(const TIID& iid, void** obj) {
    if (!obj) return E_POINTER;
    *obj = nullptr;
    // The host writes its HRESULT over the start of the IID, so it gets a copy and the caller's
    // constant stays intact.
    TIID copy = iid;
    if (GlobalSendMessage(zvmQueryItf, reinterpret_cast<WPARAM>(&copy),
                          reinterpret_cast<LPARAM>(obj)) != 1) {
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT hr;
    // Copying the bytes reads the HRESULT without accessing the TIID through a pointer of another
    // type.
    std::memcpy(&hr, &copy, sizeof hr);
    return hr;
}

Integer GlobalAlert(const AnsiString& text, Integer kind) {
    return Integer(
        GlobalSendMessage(zvmAlert, WPARAM(kind), reinterpret_cast<LPARAM>(text.c_str())));
}

// The answer arrives through the local variable, not the message result; it stays 0 if the host
// does not fill it.
Integer GlobalGetHandle(const AnsiString& name) {
    Integer handle = 0;
    GlobalSendMessage(zvmGetHandle, reinterpret_cast<WPARAM>(&handle),
                      reinterpret_cast<LPARAM>(name.c_str()));
    return handle;
}
