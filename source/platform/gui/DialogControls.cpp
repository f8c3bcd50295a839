/*
 * Paints and drives a text, a push button and a message icon. Setters that alter the look store
 * the value and invalidate; Paint then works the whole picture out again from caption, focus,
 * default and pressed state. The button's messages come in through its message table, and its
 * handlers for Enter, Esc and Space end in Click, which hands the button's result to the parent
 * form.
 */
#include "platform/gui/DialogControls.h"

#include <cmath>

namespace dlgctl {

// ---- TDlgStaticText ----

TDlgStaticText::TDlgStaticText(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 65, 13);
}

void TDlgStaticText::SetWordWrap(bool v) {
    if (wordWrap_ == v) return;
    wordWrap_ = v;
    Invalidate();
}

void TDlgStaticText::SetTextImpl(const AnsiString& v) {
    TGraphicControl::SetTextImpl(v);
    Invalidate();
}

void TDlgStaticText::Paint() {
    TCanvas* c = Canvas();
    if (!c) return;
    RECT r = ClientRect();
    c->Brush()->SetColor(Color());
    c->FillRect(r);
    c->SetFont(Font());
    // Clear only after the fill, so that the text is drawn without a background box of its own.
    c->Brush()->SetStyle(bsClear);
    UINT flags = DT_EXPANDTABS | DT_LEFT | (wordWrap_ ? DT_WORDBREAK : DT_SINGLELINE);
    AnsiString text = Caption();
    DrawText(c->Handle(), text.c_str(), -1, &r, flags);
}

// ---- TDlgButton ----

TDlgButton::TDlgButton(TComponent* AOwner, const AnsiString& WindowClass)
    : TCustomControl(AOwner), windowClass_(WindowClass) {
    SetBounds(0, 0, 75, 25);
    SetTabStop(true);
    SetControlStyle(TControlStyle{csSetCaption, csDoubleClicks, csCaptureMouse, csClickEvents});
    SetParentColor(false);
    SetColor(clBtnFace);
}

void TDlgButton::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    Params.Style |= WS_TABSTOP;
    if (!windowClass_.empty()) Params.WinClassName = windowClass_;
}

void TDlgButton::CreateWnd() {
    TCustomControl::CreateWnd();
    // SetControlId only stores the number, so it has to be called before the window is created.
    // Zero leaves the window's id alone.
    if (controlId_) SetWindowLongPtr(WindowHandle(), GWL_ID, controlId_);
}

void TDlgButton::SetDefault(bool v) {
    if (default_ == v) return;
    default_ = v;
    Invalidate();
}

void TDlgButton::Click() {
    TCustomForm* form = GetParentForm(this);
    // Set before the inherited Click, so that whatever runs there already finds the form's result
    // and can still change it.
    if (form) form->SetModalResult(modalResult_);
    TCustomControl::Click();
}

// With the focus on an edit, the default button answers true; with it on another TDlgButton, that
// one answers instead. No focused control counts as no button.
bool TDlgButton::TakesEnter() {
    if (Focused()) return true;
    if (!default_) return false;
    // Another button with the focus takes Enter itself.
    return !dynamic_cast<TDlgButton*>(FindControl(GetFocus()));
}

const TMessageTable& TDlgButton::ClassMessages() {
    static const TMessageTable table(&TCustomControl::ClassMessages(),
                                     {
                                         OnMessage<&TDlgButton::CMDialogKey>(CM_DIALOGKEY),
                                         OnMessage<&TDlgButton::WMGetDlgCode>(WM_GETDLGCODE),
                                         OnMessage<&TDlgButton::WMLButtonDown>(WM_LBUTTONDOWN),
                                         OnMessage<&TDlgButton::WMLButtonUp>(WM_LBUTTONUP),
                                         OnMessage<&TDlgButton::WMLButtonUp>(WM_CANCELMODE),
                                         OnMessage<&TDlgButton::WMSetFocus>(WM_SETFOCUS),
                                         OnMessage<&TDlgButton::WMSetFocus>(WM_KILLFOCUS),
                                     });
    return table;
}

void TDlgButton::CMDialogKey(TCMDialogKey& Message) {
    const Word key = Message.CharCode;
    // Enter or Esc with Shift, Ctrl or Alt held goes on to the inherited handler, as does either
    // key when the button can't take the focus.
    if (((key == VK_RETURN && TakesEnter()) || (key == VK_ESCAPE && cancel_)) &&
        KeyDataToShiftState(Message.KeyData).Empty() && CanFocus()) {
        Click();
        Message.Result = 1;
        return;
    }
    Inherited(Message);
}

void TDlgButton::WMGetDlgCode(TMessage& Message) {
    Message.Result = DLGC_BUTTON;
}

void TDlgButton::WMLButtonDown(TWMMouse& Message) {
    // Set before SetFocus, whose focus message repaints too, so the face is drawn sunken from the
    // start.
    pressed_ = true;
    if (CanFocus()) SetFocus();
    Invalidate();
    Inherited(Message);
}

// Also bound to WM_CANCELMODE, so a press that is broken off doesn't leave the face sunken.
void TDlgButton::WMLButtonUp(TMessage& Message) {
    pressed_ = false;
    Invalidate();
    Inherited(Message);
}

void TDlgButton::WMSetFocus(TMessage& Message) {
    Invalidate();
    Inherited(Message);
}

void TDlgButton::KeyUp(Word& Key, TShiftState Shift) {
    TCustomControl::KeyUp(Key, Shift);
    // The inherited call comes first and gets Key by reference: if it changes Key, Space no longer
    // clicks.
    if (Key == VK_SPACE && Shift.Empty()) Click();
}

void TDlgButton::Paint() {
    TCanvas* c = Canvas();
    if (!c) return;
    RECT r = ClientRect();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(r);
    // The frame takes one pixel on each side and the rest moves inward: a focused 75 x 25 button
    // has its edge at 1,1-74,24 and its focus rectangle at 4,4-71,21.
    if (default_ || Focused()) {
        c->Brush()->SetColor(clWindowFrame);
        c->FrameRect(r);
        r.Left += 1;
        r.Top += 1;
        r.Right -= 1;
        r.Bottom -= 1;
    }
    DrawEdge(c->Handle(), &r, pressed_ ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    c->SetFont(Font());
    // Has to follow SetFont, which would otherwise bring back the control's own text colour.
    c->Font()->SetColor(Enabled() ? clBtnText : clGrayText);
    c->Brush()->SetStyle(bsClear);
    RECT t = r;
    // The rectangle is moved, not shrunk, so the caption shifts by one pixel right and down with
    // the press.
    if (pressed_) {
        t.Left += 1;
        t.Top += 1;
        t.Right += 1;
        t.Bottom += 1;
    }
    AnsiString text = Caption();
    DrawText(c->Handle(), text.c_str(), -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (Focused()) {
        RECT f{r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3};
        c->DrawFocusRect(f);
    }
}

// ---- TDlgIcon ----

TDlgIcon::TDlgIcon(TComponent* AOwner, int IconId) : TGraphicControl(AOwner), iconId_(IconId) {
    SetBounds(0, 0, 32, 32);
}

namespace {
// A polygon of 32 points, pi/16 apart. Circle(16, 16, 14) starts at (30, 16) and reaches (16, 30)
// at i = 8, so it stays inside the 32 x 32 icon.
std::vector<POINT> Circle(int cx, int cy, int radius) {
    std::vector<POINT> p;
    for (int i = 0; i < 32; ++i) {
        double a = i * 3.14159265358979 / 16;
        p.push_back({LONG(std::lround(cx + radius * std::cos(a))),
                     LONG(std::lround(cy + radius * std::sin(a)))});
    }
    return p;
}
}  // namespace

void TDlgIcon::Paint() {
    TCanvas* c = Canvas();
    if (!c) return;
    c->Pen()->SetColor(clBlack);
    const char* mark = "";
    switch (iconId_) {
        case IDI_EXCLAMATION:
            c->Brush()->SetColor(clYellow);
            c->Polygon({{16, 1}, {31, 29}, {1, 29}});
            mark = "!";
            break;
        case IDI_HAND:
            c->Brush()->SetColor(clRed);
            c->Polygon(Circle(16, 16, 14));
            mark = "X";
            break;
        case IDI_ASTERISK:
            c->Brush()->SetColor(clBlue);
            c->Polygon(Circle(16, 16, 14));
            mark = "i";
            break;
        case IDI_QUESTION:
            c->Brush()->SetColor(clBlue);
            c->Polygon(Circle(16, 16, 14));
            mark = "?";
            break;
        default:
            return;
    }
    c->Font()->SetName("Arial");
    // A negative height asks for the character height without the internal leading.
    c->Font()->SetHeight(-18);
    c->Font()->SetStyle(TFontStyles{fsBold});
    c->Font()->SetColor(iconId_ == IDI_EXCLAMATION ? clBlack : clWhite);
    c->Brush()->SetStyle(bsClear);
    // The triangle is widest at its base, so its mark is centred on y = 19 instead of 16.
    RECT r{0, iconId_ == IDI_EXCLAMATION ? 6 : 0, 32, 32};
    DrawText(c->Handle(), mark, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace dlgctl
