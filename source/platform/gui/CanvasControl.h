// TControlCanvas: the canvas of a control, over a DC of the control's window, and the hooks
// through which the control classes paint (InstallCanvasHooks).
//
// Outside painting a windowed control's canvas gets its own window's DC; a graphic
// control's canvas gets its parent's window DC with the origin moved to the control's
// corner and the clip set to its rectangle. While a window paints (WM_PAINT), the canvas
// uses the paint's DC instead, moved and clipped the same way for a graphic control.
#pragma once

#include "platform/gui/Graphics.h"
#include "platform/gui/WindowDC.h"

class TControl;

class TControlCanvas : public TCanvas {
public:
    ZV_CLASS(TControlCanvas, TCanvas)
    TControlCanvas() = default;
    ~TControlCanvas() override;
    TControl* Control() const { return control_; }
    void SetControl(TControl* control);
    // Gives back the DC the canvas got itself; the next drawing call gets a fresh one.
    void FreeHandle();
    // Paints with a DC of someone else's paint (nil ends it): the DC's state is saved and
    // restored around it.
    void PaintWith(HDC dc);
    // Lets go of the DCs of canvases whose windows are gone.
    static void FreeDeviceContexts();

protected:
    void CreateHandle() override;

private:
    void Place(HDC dc);
    TControl* control_ = nullptr;
    HWND wnd_ = nullptr;
    HDC own_ = nullptr;       // from GetDC, released by FreeHandle
    HDC borrowed_ = nullptr;  // a paint's DC
    int saved_ = 0;
};

// Sets the control classes' hooks (ControlCanvasFactory, ControlCanvasSetDC,
// WindowPaintBegin, WindowPaintEnd) to this unit's canvas and BeginPaint / EndPaint.
void InstallCanvasHooks();
