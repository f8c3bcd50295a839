/*
 * Puts this control's handler and control property on a foreign window, keeping the previous ones
 * for GiveBackWindow to restore.
 */
#include "platform/gui/AdoptedWindow.h"

void TAdoptedWinControl::AdoptWindow(HWND Wnd) {
    // Adopting the same window again would save this control's own handler as the default, and
    // unhandled messages would go round in a circle.
    if (adopted_ && handle_ == Wnd) return;
    defWndProc_ = GetWindowHandler(Wnd);
    handle_ = Wnd;
    adopted_ = true;
    SetWindowHandler(Wnd, [this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        TMessage m;
        m.Msg = msg;
        m.WParam = w;
        m.LParam = l;
        MainWndProc(m);
        return m.Result;
    });
    previousControl_ = GetProp(Wnd, ControlWindowProp);
    SetProp(Wnd, ControlWindowProp, this);
}

void TAdoptedWinControl::GiveBackWindow() {
    if (!adopted_) return;
    HWND h = handle_;
    adopted_ = false;
    handle_ = nullptr;
    if (IsWindow(h)) {
        SetWindowHandler(h, defWndProc_);
        if (previousControl_)
            SetProp(h, ControlWindowProp, previousControl_);
        else
            RemoveProp(h, ControlWindowProp);
    }
    defWndProc_ = nullptr;
    previousControl_ = nullptr;
}
