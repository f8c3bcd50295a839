// The control canvas.
#include "platform/gui/CanvasControl.h"

#include <mutex>
#include <set>

namespace {
TControlDCSource& Source() {
    static auto* s = new TControlDCSource;
    return *s;
}
std::set<TControlCanvas*>& Canvases() {
    static auto* s = new std::set<TControlCanvas*>;
    return *s;
}
}  // namespace

void SetControlDCSource(TControlDCSource source) { Source() = std::move(source); }

TControlCanvas::~TControlCanvas() { FreeHandle(); }

void TControlCanvas::SetControl(TControl* control) {
    if (control_ == control) return;
    FreeHandle();
    control_ = control;
}

void TControlCanvas::FreeHandle() {
    if (!dc_) return;
    HDC dc = dc_;
    DeselectHandles();
    ReleaseDC(wnd_, dc);
    dc_ = nullptr;
    wnd_ = nullptr;
    Canvases().erase(this);
}

void TControlCanvas::FreeDeviceContexts() {
    for (TControlCanvas* c : std::set<TControlCanvas*>(Canvases()))
        if (!IsWindow(c->wnd_)) c->FreeHandle();
}

void TControlCanvas::CreateHandle() {
    if (!control_ || !Source()) return;
    TControlDC info = Source()(control_);
    if (!info.Wnd) return;
    dc_ = GetDC(info.Wnd);
    if (!dc_) return;
    wnd_ = info.Wnd;
    SetWindowOrgEx(dc_, -info.Origin.X, -info.Origin.Y, nullptr);
    if (info.Clip.Right > info.Clip.Left && info.Clip.Bottom > info.Clip.Top)
        IntersectClipRect(dc_, info.Clip.Left, info.Clip.Top, info.Clip.Right, info.Clip.Bottom);
    Canvases().insert(this);
    SetHandle(dc_);
}
