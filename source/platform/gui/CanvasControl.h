// TControlCanvas: the canvas of a control, over a DC of the control's window.
//
// The control classes live above this unit, so a control's window and the part of it the
// control covers come through one seam, SetControlDCSource, which the control unit sets.
// A windowed control paints its own client area; a graphic control paints its rectangle
// of its parent's window, with the origin moved to its corner and the clip set to it.
#pragma once

#include <functional>

#include "platform/gui/Graphics.h"
#include "platform/gui/WindowDC.h"

class TControl;

struct TControlDC {
    HWND Wnd = nullptr;   // the window to paint in
    POINT Origin{};       // the control's corner in that window's client area
    RECT Clip{};          // what the control covers, in its own coordinates; empty: all
};
using TControlDCSource = std::function<TControlDC(TControl* control)>;
void SetControlDCSource(TControlDCSource source);

class TControlCanvas : public TCanvas {
public:
    ZV_CLASS(TControlCanvas, TCanvas)
    TControlCanvas() = default;
    ~TControlCanvas() override;
    TControl* Control() const { return control_; }
    void SetControl(TControl* control);
    // Gives the DC back; the next drawing call gets a fresh one.
    void FreeHandle();
    // Clears the canvas's handle after a control's window is destroyed.
    static void FreeDeviceContexts();

protected:
    void CreateHandle() override;

private:
    TControl* control_ = nullptr;
    HWND wnd_ = nullptr;
    HDC dc_ = nullptr;
};
