// A windowed control whose window is made by someone else (an object hosted in place, say):
// the control adopts that window as its handle and puts its own window procedure in front
// of the window's, which stays the default procedure its unhandled messages go to. Giving
// the window back puts the window's own procedure back and forgets the handle; the window
// itself is its maker's to destroy.
//
// Reflected notifications: a parent reflects a child's notification back to the child as
// CN_BASE + the message; OLE controls expect them as OCM_BASE + the message.
#pragma once

#include "platform/gui/Controls.h"

constexpr UINT OCM_BASE = WM_USER + 0x1C00;
// The reflected range a parent sends (CN_BASE up to, not including, CN_BASE + WM_USER).
inline bool IsReflectedMessage(UINT Msg) {
    return Msg >= CN_BASE && Msg < CN_BASE + WM_USER;
}
// A reflected message in the OLE control notification range.
inline UINT ReflectedToOleControl(UINT Msg) {
    return Msg - (CN_BASE - OCM_BASE);
}

class TAdoptedWinControl : public TWinControl {
public:
    ZV_COMPONENT(TAdoptedWinControl, TWinControl)
    using TWinControl::TWinControl;
    // Whether the handle is an adopted window.
    bool WindowAdopted() const { return adopted_; }

protected:
    // Wnd becomes the handle: its procedure becomes the default one and the control's
    // procedure goes in front of it. Nothing when Wnd already is the adopted handle.
    void AdoptWindow(HWND Wnd);
    // The window's own procedure and control go back and the handle is forgotten (nothing
    // without an adopted window).
    void GiveBackWindow();
    // The default procedure of the adopted window (empty: DefWindowProc).
    const TWindowHandler& AdoptedDefProc() const { return defWndProc_; }

private:
    bool adopted_ = false;
    void* previousControl_ = nullptr;  // the window's control before (a form's own window)
};
