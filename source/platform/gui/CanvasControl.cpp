// The control canvas and the painting hooks of the control classes.
#include "platform/gui/CanvasControl.h"

#include <map>
#include <mutex>
#include <set>

#include "platform/gui/Controls.h"
#include "platform/gui/WindowDC.h"

namespace {
// The canvases that hold a DC from GetDC: CreateHandle adds one and FreeHandle takes it out. The
// set is not deleted, so a canvas destroyed during static destruction can still erase itself.
std::set<TControlCanvas*>& Canvases() {
    static auto* s = new std::set<TControlCanvas*>;
    return *s;
}
// The PAINTSTRUCT of each paint between WindowPaintBegin and WindowPaintEnd, keyed by DC because
// the hooks pass on just the DC while EndPaint needs the structure BeginPaint filled.
std::map<HDC, PAINTSTRUCT>& Paints() {
    static auto* m = new std::map<HDC, PAINTSTRUCT>;
    return *m;
}
}  // namespace

TControlCanvas::~TControlCanvas() {
    PaintWith(nullptr);
    FreeHandle();
}

void TControlCanvas::SetControl(TControl* control) {
    if (control_ == control) return;
    FreeHandle();
    control_ = control;
}

void TControlCanvas::FreeHandle() {
    if (!own_) return;
    HDC dc = own_;
    // Comes while the DC is still held; after ReleaseDC the handle is no longer the canvas's to
    // touch.
    DeselectHandles();
    ReleaseDC(wnd_, dc);
    own_ = nullptr;
    wnd_ = nullptr;
    Canvases().erase(this);
}

void TControlCanvas::FreeDeviceContexts() {
    // Walks a copy, because FreeHandle erases from the set itself.
    for (TControlCanvas* c : std::set<TControlCanvas*>(Canvases()))
        if (!IsWindow(c->wnd_)) c->FreeHandle();
}

// A graphic control draws in its parent's window at its corner, within its rectangle.
void TControlCanvas::Place(HDC dc) {
    if (dynamic_cast<TWinControl*>(control_)) return;
    TRect b = control_->BoundsRect();
    // For a control at (10, 20) the origin moves by (-10, -20), so drawing at (0, 0) lands on (10,
    // 20) of the parent. The clip is given in the moved coordinates and therefore starts at 0, 0.
    OffsetWindowOrgEx(dc, -b.Left, -b.Top, nullptr);
    IntersectClipRect(dc, 0, 0, b.Width(), b.Height());
}

void TControlCanvas::PaintWith(HDC dc) {
    // An earlier paint is ended first, so its saved state is restored even when a new DC follows
    // without a nil in between.
    if (borrowed_) {
        DeselectHandles();
        RestoreDC(borrowed_, saved_);
        borrowed_ = nullptr;
    }
    if (!dc) return;
    FreeHandle();
    borrowed_ = dc;
    saved_ = SaveDC(dc);
    if (control_) Place(dc);
    SetHandle(dc);
}

void TControlCanvas::CreateHandle() {
    if (!control_) return;
    auto* win = dynamic_cast<TWinControl*>(control_);
    if (!win) win = control_->Parent();
    if (!win || !win->HandleAllocated()) return;
    HWND wnd = win->Handle();
    own_ = GetDC(wnd);
    if (!own_) return;
    wnd_ = wnd;
    Place(own_);
    Canvases().insert(this);
    SetHandle(own_);
}

void InstallCanvasHooks() {
    ControlCanvasFactory = [](TControl* control) -> TCanvas* {
        auto* canvas = new TControlCanvas;
        canvas->SetControl(control);
        return canvas;
    };
    ControlCanvasSetDC = [](TCanvas* canvas, HDC dc) {
        if (auto* c = dynamic_cast<TControlCanvas*>(canvas)) c->PaintWith(dc);
    };
    WindowPaintBegin = [](HWND wnd) -> HDC {
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(wnd, &ps);
        if (dc) Paints()[dc] = ps;
        return dc;
    };
    NonClientPainter = &PaintWindowFrame;
    WindowPaintEnd = [](HWND wnd, HDC dc) {
        auto it = Paints().find(dc);
        if (it == Paints().end()) return;
        EndPaint(wnd, &it->second);
        Paints().erase(it);
    };
}
