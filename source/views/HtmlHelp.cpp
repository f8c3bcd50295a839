/*
 * Loads the viewer's library and looks up its export, then sends calls through one function
 * pointer, which HtmlHelp_Done clears before freeing the library so that no later call reaches
 * unloaded code.
 */
#include "views/HtmlHelp.h"

HMODULE HHCtrlHandle = nullptr;
THtmlHelpA HtmlHelpA = nullptr;

void HtmlHelp_Init() {
    HHCtrlHandle = LoadLibrary("HHCtrl.OCX");
    if (HHCtrlHandle)
        HtmlHelpA = reinterpret_cast<THtmlHelpA>(GetProcAddress(HHCtrlHandle, "HtmlHelpA"));
}

void HtmlHelp_Done() {
    HtmlHelpA = nullptr;
    if (HHCtrlHandle) FreeLibrary(HHCtrlHandle);
    HHCtrlHandle = nullptr;
}

HWND HH(HWND Caller, const char* File, UINT Command, uintptr_t Data) {
    return HtmlHelpA ? HtmlHelpA(Caller, File, Command, Data) : nullptr;
}

bool HtmlHelpInstalled() {
    return HtmlHelpA != nullptr;
}
