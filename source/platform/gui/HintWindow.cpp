#include "platform/gui/HintWindow.h"

#include <algorithm>

#include "platform/gui/Forms.h"

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
    controlStyle_ << csOpaque;
    parentColor_ = false;
    parentFont_ = false;
    color_ = clInfoBk;
    font_->SetColor(clInfoText);
    visible_ = false;
}

void THintWindow::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    Params.Style = WS_POPUP | WS_BORDER;
    Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    Params.WndParent = nullptr;
    Params.WindowClassStyle |= CS_SAVEBITS;
}

TRect THintWindow::CalcHintRect(int MaxWidth, const AnsiString& AHint, void*) {
    RECT r{0, 0, MaxWidth, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font_->Handle());
    DrawText(dc, AHint.c_str(), int(AHint.size()), &r, kTextFlags | DT_CALCRECT);
    SelectObject(dc, old);
    DeleteDC(dc);
    // The margins inside the border: 2 pixels left and right, 1 above and below, and the border.
    r.Right += 6;
    r.Bottom += 4;
    return r;
}

void THintWindow::ActivateHintData(TRect Rect, const AnsiString& AHint, void*) {
    ActivateHint(Rect, AHint);
}

void THintWindow::ActivateHint(TRect Rect, const AnsiString& AHint) {
    SetCaption(AHint);
    int w = Rect.Width(), h = Rect.Height();
    TRect desk = Screen ? Screen->DesktopRect() : TRect{0, 0, GetSystemMetrics(SM_CXSCREEN),
                                                         GetSystemMetrics(SM_CYSCREEN)};
    int x = Rect.Left, y = Rect.Top;
    if (x + w > desk.Right) x = desk.Right - w;
    if (y + h > desk.Bottom) y = desk.Bottom - h;
    x = std::max(x, int(desk.Left));
    y = std::max(y, int(desk.Top));
    UpdateBoundsRect({x, y, x + w, y + h});
    HWND wnd = Handle();
    SetWindowPos(wnd, HWND_TOPMOST, x, y, w, h, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    visible_ = true;
    Invalidate();
}

bool THintWindow::IsHintMsg(const MSG& Msg) {
    switch (Msg.message) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN: case WM_LBUTTONDOWN: case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: case WM_MOUSEWHEEL: case WM_ACTIVATE: case WM_NCLBUTTONDOWN:
        return true;
    default:
        return false;
    }
}

void THintWindow::ReleaseHandle() {
    visible_ = false;
    DestroyHandle();
}

bool THintWindow::Shown() const { return handle_ && IsWindowVisible(handle_); }

void THintWindow::Paint() {
    TCanvas* c = Canvas();
    if (!c) return;
    HDC dc = c->Handle();
    RECT all{0, 0, ClientWidth(), ClientHeight()};
    HBRUSH b = CreateSolidBrush(ColorToRGB(color_));
    FillRect(dc, &all, b);
    DeleteObject(b);
    RECT r{2, 1, all.Right - 2, all.Bottom - 1};
    HGDIOBJ old = SelectObject(dc, font_->Handle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(font_->Color()));
    AnsiString text = Caption();
    DrawText(dc, text.c_str(), int(text.size()), &r, kTextFlags);
    SelectObject(dc, old);
}

bool THintWindow::HandleMessage(TMessage& Message) {
    switch (Message.Msg) {
    case WM_NCHITTEST:
        Message.Result = HTTRANSPARENT;
        return true;
    case WM_MOUSEACTIVATE:
        Message.Result = 3;  // MA_NOACTIVATE
        return true;
    case WM_SETTEXT:
        DefaultHandler(Message);
        Invalidate();
        return true;
    default:
        return TCustomControl::HandleMessage(Message);
    }
}
