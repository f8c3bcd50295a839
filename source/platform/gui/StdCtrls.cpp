/*
 * Draws the standard controls (labels, static text, buttons, check and radio boxes, group frames,
 * combo boxes) with GDI calls from their own fields, and turns input into changes of those fields
 * followed by events. A setter that alters the look stores the value and asks for a repaint. A
 * click or a combo choice goes to the parent as WM_COMMAND and returns to the control as
 * CN_COMMAND, where the event is raised, so parent and control both hear it. The combo keeps the
 * chosen item, the highlighted row of its open list and the shown text as separate values. Its
 * list is a popup that just paints: the combo itself holds the focus and the mouse capture while
 * the list is open.
 */
#include "platform/gui/StdCtrls.h"

#include <algorithm>

#include "platform/gui/WindowDC.h"
#include "platform/rtl/Locale.h"

namespace {

// The property tables below pass each array with its length (3, or 5 for the combo styles), so a
// name added here needs the count changed there too.
const char* const kAlignmentNames[] = {"taLeftJustify", "taRightJustify", "taCenter"};
const char* const kLayoutNames[] = {"tlTop", "tlCenter", "tlBottom"};
const char* const kCheckStateNames[] = {"cbUnchecked", "cbChecked", "cbGrayed"};
const char* const kComboStyleNames[] = {"csDropDown", "csSimple", "csDropDownList",
                                        "csOwnerDrawFixed", "csOwnerDrawVariable"};
const char* const kStaticBorderNames[] = {"sbsNone", "sbsSingle", "sbsSunken"};

// Grows a rectangle by dx, dy on each side, or moves it by a shift.
void Inflate(TRect& r, int dx, int dy, int shift = 0) {
    // The shift is added to all four sides, so it moves without resizing. Inflate(r, -1, -1) turns
    // {0, 0, 75, 25} into {1, 1, 74, 24}; Inflate(t, 0, 0, 1) turns it into {1, 1, 76, 26}.
    r.Left -= dx - shift;
    r.Top -= dy - shift;
    r.Right += dx + shift;
    r.Bottom += dy + shift;
}

// Makes a new brush on each call, which the caller must delete, as FillColor does. ColorToRGB
// comes first because system colours such as clBtnFace are not RGB values.
HBRUSH ColorBrush(TColor c) {
    return CreateSolidBrush(ColorToRGB(c));
}

void FillColor(HDC dc, const TRect& r, TColor c) {
    HBRUSH b = ColorBrush(c);
    RECT rr = r;
    FillRect(dc, &rr, b);
    DeleteObject(b);
}

// The alignment as DT_ flags.
UINT AlignFlags(TAlignment a) {
    return a == taRightJustify ? DT_RIGHT : a == taCenter ? DT_CENTER : DT_LEFT;
}

// A check box or radio box of 13 pixels, vertically centred in R at its left or right.
TRect BoxRect(const TRect& r, bool right) {
    // In a control 17 pixels high the box starts at row 2 and ends before row 15. The callers
    // place their text 4 pixels from this square.
    int y = r.Top + (r.Height() - 13) / 2;
    int x = right ? r.Right - 13 : r.Left;
    return {x, y, x + 13, y + 13};
}

// The classic round box, 12 by 12 pixels: 'o' the outer ring (shadow above and left of the
// anti-diagonal, highlight below and right), 'i' the inner ring (dark shadow, light), 'w'
// the inside, '*' the dot of a checked box (centred: columns and rows 4 to 7).
const char* const kRadioBox[12] = {
    "....oooo....", "..ooiiiioo..", ".oiiwwwwiio.", ".oiwwwwwwio.", "oiwww**wwwio", "oiww****wwio",
    "oiww****wwio", "oiwww**wwwio", ".oiwwwwwwio.", ".oiiwwwwiio.", "..ooiiiioo..", "....oooo....",
};

// Paints the round box at (x, y), run by run of one colour.
void RadioBox(HDC dc, int x, int y, TColor inside, TColor dot, bool checked) {
    for (int row = 0; row < 12; ++row) {
        const char* line = kRadioBox[row];
        int col = 0;
        while (col < 12) {
            auto colour = [&](int c) -> TColor {
                // Cells on the anti-diagonal itself (c + row equal to 11) count as lower right. In
                // row 3 the outer ring is at columns 1 and 10: 1 + 3 is below 11 and gives shadow,
                // 10 + 3 is not and gives highlight.
                bool topLeft = c + row < 11;
                switch (line[c]) {
                    case 'o':
                        return topLeft ? clBtnShadow : clBtnHighlight;
                    case 'i':
                        return topLeft ? cl3DDkShadow : cl3DLight;
                    case 'w':
                        return inside;
                    case '*':
                        return checked ? dot : inside;
                    default:
                        return clNone;
                }
            };
            TColor c = colour(col);
            // Neighbours are joined by colour, not by letter. In row 5 of a checked box, columns
            // 2-3, 4-7 and 8-9 are separate runs; unchecked, the dot takes the inside colour and
            // columns 2-9 are filled at once.
            int end = col + 1;
            while (end < 12 && colour(end) == c) ++end;
            // The '.' corners give clNone and are skipped, so the background the caller has
            // painted shows around the circle.
            if (c != clNone) FillColor(dc, TRect{x + col, y + row, x + end, y + row + 1}, c);
            col = end;
        }
    }
}

}  // namespace

// Draws Text in R with the DT_ flags given and returns what DrawText returns for the main copy.
// The device context gets its font and background mode back, but the text colour stays as last set
// here, so a caller that draws more text must set its own.
int DrawControlText(HDC DC, TFont* Font, const AnsiString& Text, TRect R, UINT Flags,
                    bool Enabled) {
    HGDIOBJ old = SelectObject(DC, Font->Handle());
    int mode = SetBkMode(DC, TRANSPARENT);
    int h;
    if (Enabled) {
        SetTextColor(DC, ColorToRGB(Font->Color()));
        h = DrawText(DC, Text.c_str(), int(Text.size()), &R, Flags);
    } else {
        // The platform's disabled text: a highlight copy one pixel down-right, grey over it.
        TRect r2 = R;
        r2.Left += 1;
        r2.Top += 1;
        r2.Right += 1;
        r2.Bottom += 1;
        // The highlight copy has to come first: the grey text then covers most of it and leaves a
        // light edge at the lower right.
        SetTextColor(DC, ColorToRGB(clBtnHighlight));
        DrawText(DC, Text.c_str(), int(Text.size()), &r2, Flags);
        SetTextColor(DC, ColorToRGB(clBtnShadow));
        h = DrawText(DC, Text.c_str(), int(Text.size()), &R, Flags);
    }
    SetBkMode(DC, mode);
    SelectObject(DC, old);
    return h;
}

// Tells whether Key is the accelerator of Caption, ignoring case. The first '&' that is not
// doubled decides: in "Save && &Close" the pair is skipped as a literal ampersand and C is the
// accelerator. An '&' at the very end marks nothing.
bool IsAccel(char Key, const AnsiString& Caption) {
    // Written as i + 1 < size() because size() - 1 would wrap round to a huge number for an empty
    // caption.
    for (size_t i = 0; i + 1 < Caption.size(); ++i) {
        if (Caption[i] != '&') continue;
        if (Caption[i + 1] == '&') {
            ++i;
            continue;
        }
        return AnsiUpperCase(AnsiString(1, Caption[i + 1])) == AnsiUpperCase(AnsiString(1, Key));
    }
    return false;
}

// ---- TCustomLabel ---------------------------------------------------------------------

const TPropTable& TCustomLabel::StaticPropTable() {
    static const TPropTable t{
        &TGraphicControl::StaticPropTable(),
        {PublishedProp<&TCustomLabel::Alignment, &TCustomLabel::SetAlignment>(
             "Alignment", 0, nullptr, kAlignmentNames, 3),
         PublishedProp<&TCustomLabel::AutoSize, &TCustomLabel::SetAutoSize>("AutoSize", 1),
         PublishedProp<&TCustomLabel::FocusControl, &TCustomLabel::SetFocusControl>("FocusControl"),
         PublishedProp<&TCustomLabel::Layout, &TCustomLabel::SetLayout>("Layout", 0, nullptr,
                                                                        kLayoutNames, 3),
         PublishedProp<&TCustomLabel::ShowAccelChar, &TCustomLabel::SetShowAccelChar>(
             "ShowAccelChar", 1),
         PublishedProp<&TCustomLabel::Transparent, &TCustomLabel::SetTransparent>("Transparent", 0),
         PublishedProp<&TCustomLabel::WordWrap, &TCustomLabel::SetWordWrap>("WordWrap", 0)}};
    return t;
}

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
    controlStyle_ = {csSetCaption, csReplicatable, csClickEvents, csDoubleClicks, csCaptureMouse};
    SetBounds(0, 0, 65, 17);
}

// Paint and AdjustBounds both take their flags from here, so the size measured for an auto-sized
// label matches the text as it is drawn.
UINT TCustomLabel::DrawTextFlags() const {
    UINT f = AlignFlags(alignment_) | DT_EXPANDTABS;
    if (wordWrap_)
        f |= DT_WORDBREAK;
    else
        f |= DT_SINGLELINE;
    if (!showAccelChar_) f |= DT_NOPREFIX;
    return f;
}

void TCustomLabel::Paint() {
    TCanvas* c = Canvas();
    if (!c) return;
    HDC dc = c->Handle();
    TRect r = GetClientRect();
    if (!transparent_) FillColor(dc, r, color_);
    AnsiString text = Caption();
    // At design time an uncaptioned label shows its name, as it would otherwise be invisible on
    // the form.
    if (text.empty() && ComponentState().Contains(csDesigning)) text = Name();
    UINT flags = DrawTextFlags();
    // DrawText places text vertically only for a single line, and this label may wrap, so the
    // height is measured and the top moved by hand. For a label 40 high with text 13 high,
    // tlCenter moves the top by 13 and tlBottom by 27.
    if (layout_ != tlTop) {
        // Measured in a copy, since DT_CALCRECT overwrites the rectangle and r is still needed for
        // drawing.
        RECT m = r;
        HGDIOBJ old = SelectObject(dc, font_->Handle());
        DrawText(dc, text.c_str(), int(text.size()), &m, flags | DT_CALCRECT);
        SelectObject(dc, old);
        int h = m.Bottom - m.Top;
        r.Top += layout_ == tlCenter ? (r.Height() - h) / 2 : r.Height() - h;
    }
    DrawControlText(dc, font_.get(), text, r, flags, IsEnabledChain());
}

// Resizes an auto-sized label to its text. Called after a change of caption, font, wrapping or
// prefix handling; it does nothing when autoSize_ is off, so its callers need not test for that.
void TCustomLabel::AdjustBounds() {
    // While the form is loading, properties arrive one at a time, and measuring with half of them
    // set would overwrite the loaded bounds.
    if (!autoSize_ || ComponentState().Contains(csLoading)) return;
    // A memory context is enough for measuring, so the label can be sized before it has a parent
    // window to draw on.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font_->Handle());
    AnsiString text = Caption();
    // A space keeps an empty label one text line high instead of letting it collapse to nothing.
    if (text.empty()) text = " ";
    // With wrapping, the present width is the limit at which lines break; without it the zero
    // width is simply extended by DT_CALCRECT.
    RECT r{0, 0, wordWrap_ ? width_ : 0, 0};
    DrawText(dc, text.c_str(), int(text.size()), &r, DrawTextFlags() | DT_CALCRECT);
    SelectObject(dc, old);
    DeleteDC(dc);
    // The edge the text is aligned to stays where it was. For a label at 100, 65 wide, whose text
    // now needs 45, right alignment moves the left side to 120, centring moves it to 110, and left
    // alignment keeps 100.
    int x = left_;
    if (alignment_ == taRightJustify)
        x = left_ + width_ - r.Right;
    else if (alignment_ == taCenter)
        x = left_ + (width_ - r.Right) / 2;
    SetBounds(x, top_, r.Right, r.Bottom);
}

void TCustomLabel::SetAlignment(TAlignment v) {
    if (alignment_ == v) return;
    alignment_ = v;
    Invalidate();
}
void TCustomLabel::SetAutoSize(bool v) {
    if (autoSize_ == v) return;
    autoSize_ = v;
    AdjustBounds();
}
void TCustomLabel::SetLayout(TTextLayout v) {
    if (layout_ == v) return;
    layout_ = v;
    Invalidate();
}
void TCustomLabel::SetWordWrap(bool v) {
    if (wordWrap_ == v) return;
    wordWrap_ = v;
    AdjustBounds();
    // Needed besides AdjustBounds, which leaves the label alone when autoSize_ is off although the
    // text now breaks differently.
    Invalidate();
}
void TCustomLabel::SetTransparent(bool v) {
    if (transparent_ == v) return;
    transparent_ = v;
    Invalidate();
}
void TCustomLabel::SetShowAccelChar(bool v) {
    if (showAccelChar_ == v) return;
    showAccelChar_ = v;
    AdjustBounds();
    Invalidate();
}
void TCustomLabel::SetFocusControl(TWinControl* v) {
    if (focusControl_ == v) return;
    // The label holds a bare pointer to a control it does not own. It registers for notice of that
    // control's destruction, and must first withdraw from the old one so that notices come just
    // for the current target.
    if (focusControl_) focusControl_->RemoveFreeNotification(this);
    focusControl_ = v;
    if (v) v->FreeNotification(this);
}
void TCustomLabel::Notification(TComponent* AComponent, TOperation Operation) {
    TGraphicControl::Notification(AComponent, Operation);
    // The target is being destroyed, so the pointer is dropped; otherwise the next accelerator
    // would call into a freed control.
    if (Operation == opRemove && AComponent == focusControl_) focusControl_ = nullptr;
}
void TCustomLabel::SetTextImpl(const AnsiString& v) {
    // The inherited call stores the new caption before AdjustBounds reads it back through
    // Caption(). FontChanged keeps the same order for the font.
    TGraphicControl::SetTextImpl(v);
    AdjustBounds();
}
void TCustomLabel::FontChanged() {
    TGraphicControl::FontChanged();
    AdjustBounds();
}

const TMessageTable& TCustomLabel::ClassMessages() {
    static const TMessageTable table(&TGraphicControl::ClassMessages(),
                                     {
                                         OnMessage<&TCustomLabel::CMDialogChar>(CM_DIALOGCHAR),
                                     });
    return table;
}

void TCustomLabel::CMDialogChar(TCMDialogChar& Message) {
    // The accelerator of the caption focuses FocusControl.
    if (showAccelChar_ && focusControl_ && IsAccel(char(Message.CharCode), Caption()) &&
        IsEnabledChain() && focusControl_->CanFocus()) {
        focusControl_->SetFocus();
        // A non-zero result marks the character as used. Without a match, or when the target
        // cannot take the focus, Result is left untouched.
        Message.Result = 1;
    }
}

// ---- TStaticText ----------------------------------------------------------------------

const TPropTable& TStaticText::StaticPropTable() {
    static const TPropTable t{
        &TWinControl::StaticPropTable(),
        {PublishedProp<&TStaticText::Alignment, &TStaticText::SetAlignment>("Alignment", 0, nullptr,
                                                                            kAlignmentNames, 3),
         PublishedProp<&TStaticText::BorderStyle, &TStaticText::SetBorderStyle>(
             "BorderStyle", 0, nullptr, kStaticBorderNames, 3),
         PublishedProp<&TStaticText::ShowAccelChar, &TStaticText::SetShowAccelChar>("ShowAccelChar",
                                                                                    1)}};
    return t;
}

TStaticText::TStaticText(TComponent* AOwner) : TWinControl(AOwner) {
    controlStyle_ = {csCaptureMouse, csClickEvents, csSetCaption, csReplicatable, csDoubleClicks};
    color_ = clBtnFace;
    SetBounds(0, 0, 65, 17);
}

void TStaticText::SetAlignment(TAlignment v) {
    if (alignment_ == v) return;
    alignment_ = v;
    Invalidate();
}
void TStaticText::SetBorderStyle(TStaticBorderStyle v) {
    if (borderStyle_ == v) return;
    borderStyle_ = v;
    Invalidate();
}
void TStaticText::SetShowAccelChar(bool v) {
    if (showAccelChar_ == v) return;
    showAccelChar_ = v;
    Invalidate();
}

void TStaticText::PaintWindow(HDC DC) {
    TRect r = GetClientRect();
    FillColor(DC, r, color_);
    if (borderStyle_ == sbsSingle) {
        HBRUSH b = CreateSolidBrush(ColorToRGB(clWindowFrame));
        RECT rr = r;
        FrameRect(DC, &rr, b);
        DeleteObject(b);
        // FrameRect does not change the rectangle it is given, so the text area is shrunk by the
        // one-pixel frame here. In the sunken case BF_ADJUST makes DrawEdge do this itself.
        Inflate(r, -1, -1);
    } else if (borderStyle_ == sbsSunken) {
        RECT rr = r;
        DrawEdge(DC, &rr, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
        r = rr;
    }
    UINT f = AlignFlags(alignment_) | DT_WORDBREAK | DT_EXPANDTABS;
    if (!showAccelChar_) f |= DT_NOPREFIX;
    DrawControlText(DC, font_.get(), Text(), r, f, IsEnabledChain());
}

const TMessageTable& TStaticText::ClassMessages() {
    static const TMessageTable table(&TWinControl::ClassMessages(),
                                     {
                                         OnMessage<&TStaticText::WMSetText>(WM_SETTEXT),
                                     });
    return table;
}

void TStaticText::WMSetText(TMessage& Message) {
    // The default handler takes the new text before the repaint is asked for, so the paint that
    // follows shows it.
    DefaultHandler(Message);
    Invalidate();
}

// ---- TButtonControl -------------------------------------------------------------------

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner) {
    controlStyle_ = {csSetCaption, csDoubleClicks, csCaptureMouse};
    tabStop_ = true;
}

void TButtonControl::SetPressed(bool v) {
    if (pressed_ == v) return;
    pressed_ = v;
    Invalidate();
}

// Common end of every way to click: mouse, space bar, accelerator, BM_CLICK and the dialog keys of
// TButton. For a child window the parent gets BN_CLICKED and reflects it, and CNCommand then calls
// ButtonClicked.
void TButtonControl::ClickButton() {
    HWND h = Handle();
    HWND parent = GetParent(h);
    // GetParent also returns the owner of a window that is not a child, so the style is tested as
    // well. Such a window has no parent to reflect the message, and ButtonClicked is called
    // directly.
    if (parent && (GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD))
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(int(GetWindowLongPtr(h, GWL_ID)), BN_CLICKED),
                    LPARAM(reinterpret_cast<intptr_t>(h)));
    else
        ButtonClicked();
}

const TMessageTable& TButtonControl::ClassMessages() {
    // A double click is handled as another press, so quick clicking loses no clicks. Losing the
    // focus cancels a press just as WM_CANCELMODE does, and a change of the enabled state shares
    // the focus handler because both need a repaint.
    static const TMessageTable table(
        &TWinControl::ClassMessages(),
        {
            OnMessage<&TButtonControl::WMLButtonDown>(WM_LBUTTONDOWN),
            OnMessage<&TButtonControl::WMLButtonDown>(WM_LBUTTONDBLCLK),
            OnMessage<&TButtonControl::WMMouseMove>(WM_MOUSEMOVE),
            OnMessage<&TButtonControl::WMLButtonUp>(WM_LBUTTONUP),
            OnMessage<&TButtonControl::WMCancelMode>(WM_CANCELMODE),
            OnMessage<&TButtonControl::WMCancelMode>(CM_CANCELMODE),
            OnMessage<&TButtonControl::WMCancelMode>(WM_KILLFOCUS),
            OnMessage<&TButtonControl::WMKeyDown>(WM_KEYDOWN),
            OnMessage<&TButtonControl::WMKeyUp>(WM_KEYUP),
            OnMessage<&TButtonControl::WMGetDlgCode>(WM_GETDLGCODE),
            OnMessage<&TButtonControl::BMClick>(BM_CLICK),
            OnMessage<&TButtonControl::CMDialogChar>(CM_DIALOGCHAR),
            OnMessage<&TButtonControl::BMGetCheck>(BM_GETCHECK),
            OnMessage<&TButtonControl::BMSetCheck>(BM_SETCHECK),
            OnMessage<&TButtonControl::BMGetState>(BM_GETSTATE),
            OnMessage<&TButtonControl::BMSetState>(BM_SETSTATE),
            OnMessage<&TButtonControl::CNCommand>(CN_COMMAND),
            OnMessage<&TButtonControl::WMSetText>(WM_SETTEXT),
            OnMessage<&TButtonControl::WMSetFocus>(WM_SETFOCUS),
            OnMessage<&TButtonControl::WMSetFocus>(CM_ENABLEDCHANGED),
        });
    return table;
}

void TButtonControl::WMLButtonDown(TWMMouse& Message) {
    if (CanFocus() && !Focused()) SetFocus();
    // tracking_ says that the press began on this button, pressed_ that it currently looks pushed.
    // A click needs both at the release.
    tracking_ = true;
    SetPressed(true);
    Inherited(Message);
}

void TButtonControl::WMMouseMove(TWMMouse& Message) {
    if (tracking_) {
        TRect r = GetClientRect();
        // Dragging off the button pops it up and dragging back pushes it down again. The right and
        // bottom edges are outside: on a button 75 wide, x = 74 is in and x = 75 is out.
        SetPressed(Message.XPos >= r.Left && Message.XPos < r.Right && Message.YPos >= r.Top &&
                   Message.YPos < r.Bottom);
    }
    Inherited(Message);
}

void TButtonControl::WMLButtonUp(TWMMouse& Message) {
    // Read before the two fields are reset below. The click itself comes last, so that its event
    // handlers find the button released and the inherited mouse handling finished.
    bool click = tracking_ && pressed_;
    tracking_ = false;
    SetPressed(false);
    Inherited(Message);
    if (click) ClickButton();
}

void TButtonControl::WMCancelMode(TMessage& Message) {
    // Clearing both flags makes a later button or space release count for nothing.
    tracking_ = spaceDown_ = false;
    SetPressed(false);
    Inherited(Message);
}

void TButtonControl::WMKeyDown(TWMKey& Message) {
    if (Message.CharCode == VK_SPACE) {
        spaceDown_ = true;
        SetPressed(true);
    }
    Inherited(Message);
}

void TButtonControl::WMKeyUp(TWMKey& Message) {
    // spaceDown_ makes sure that the key went down on this button; a release that follows a press
    // in some other control must not click here.
    if (Message.CharCode == VK_SPACE && spaceDown_) {
        spaceDown_ = false;
        SetPressed(false);
        Inherited(Message);
        ClickButton();
        return;
    }
    Inherited(Message);
}

void TButtonControl::WMGetDlgCode(TMessage& Message) {
    Message.Result = DLGC_BUTTON;
}

void TButtonControl::BMClick(TMessage&) {
    ClickButton();
}

void TButtonControl::CMDialogChar(TCMDialogChar& Message) {
    if (IsAccel(char(Message.CharCode), Caption()) && CanFocus()) {
        // A push button clicks; a check box or radio button takes the focus and clicks.
        if (!dynamic_cast<TButton*>(this)) SetFocus();
        ClickButton();
        Message.Result = 1;
    }
}

void TButtonControl::BMGetCheck(TMessage& Message) {
    Message.Result = LRESULT(GetCheckValue());
}

void TButtonControl::BMSetCheck(TMessage& Message) {
    SetCheckValue(Message.WParam);
}

void TButtonControl::BMGetState(TMessage& Message) {
    // The parts are separate bits and may occur together: a checked, pushed and focused button
    // gives 1 + 4 + 8 = 13.
    Message.Result = (GetChecked() ? BST_CHECKED : 0) | (pressed_ ? BST_PUSHED : 0) |
                     (Focused() ? BST_FOCUS : 0);
}

void TButtonControl::BMSetState(TMessage& Message) {
    // Changes the look alone. As tracking_ is not set, a mouse release afterwards does not turn
    // this into a click.
    SetPressed(Message.WParam != 0);
}

void TButtonControl::CNCommand(TWMCommand& Message) {
    if (Message.NotifyCode == BN_CLICKED) ButtonClicked();
}

void TButtonControl::WMSetText(TMessage& Message) {
    DefaultHandler(Message);
    Invalidate();
}

void TButtonControl::WMSetFocus(TMessage& Message) {
    Invalidate();
    Inherited(Message);
}

// ---- TButton --------------------------------------------------------------------------

const TPropTable& TButton::StaticPropTable() {
    static const TPropTable t{
        &TWinControl::StaticPropTable(),
        {PublishedProp<&TButton::Cancel, &TButton::SetCancel>("Cancel", 0),
         PublishedProp<&TButton::Default, &TButton::SetDefault>("Default", 0),
         PublishedProp<&TButton::ModalResult, &TButton::SetModalResult>("ModalResult", 0)}};
    return t;
}

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) {
    SetBounds(0, 0, 75, 25);
}

void TButton::SetDefault(bool v) {
    if (default_ == v) return;
    default_ = v;
    TCustomForm* f = GetParentForm(this);
    TWinControl* focused = f ? f->FocusedControl() : nullptr;
    // active_ marks the button that Enter presses and that has the black frame: the focused
    // button, or the default one while no TButton has the focus. With no form or no focused
    // control, focused is null, the cast gives null as well, and the result is simply v.
    active_ = focused == this || (v && !dynamic_cast<TButton*>(focused));
    Invalidate();
}

void TButton::Click() {
    // The form's modal result is set before the inherited Click, so an event handler raised there
    // can still change it, for example back to 0 to keep the dialog open. A modalResult_ of 0 is
    // written too.
    if (TCustomForm* f = GetParentForm(this)) f->SetModalResult(modalResult_);
    TButtonControl::Click();
}

const TMessageTable& TButton::ClassMessages() {
    static const TMessageTable table(&TButtonControl::ClassMessages(),
                                     {
                                         OnMessage<&TButton::CMDialogKey>(CM_DIALOGKEY),
                                         OnMessage<&TButton::CMFocusChanged>(CM_FOCUSCHANGED),
                                         OnMessage<&TButton::WMGetDlgCode>(WM_GETDLGCODE),
                                     });
    return table;
}

void TButton::CMDialogKey(TCMDialogKey& Message) {
    const Word k = Message.CharCode;
    // Enter belongs to the active button, Escape to one marked Cancel. Either counts just without
    // Shift, Ctrl or Alt, and not while the button is unable to take the focus, as when it is
    // disabled.
    if (((k == VK_RETURN && active_) || (k == VK_ESCAPE && cancel_)) &&
        KeyDataToShiftState(Message.KeyData).Empty() && CanFocus()) {
        ClickButton();
        Message.Result = 1;
    }
}

void TButton::CMFocusChanged(TCMFocusChanged& Message) {
    TWinControl* focused = Message.Sender;
    // The same rule as in SetDefault. With a default OK button and the focus in an edit field, OK
    // is active; when the focus moves to a Cancel button, Cancel becomes active and OK loses its
    // frame.
    bool a = focused == this || (default_ && !dynamic_cast<TButton*>(focused));
    if (a != active_) {
        active_ = a;
        Invalidate();
    }
}

void TButton::WMGetDlgCode(TMessage& Message) {
    Message.Result = DLGC_BUTTON | (active_ ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
}

void TButton::PaintWindow(HDC DC) {
    TRect r = GetClientRect();
    FillColor(DC, r, clBtnFace);
    if (active_) {
        // The default button's extra black frame.
        HBRUSH b = CreateSolidBrush(ColorToRGB(clWindowFrame));
        RECT rr = r;
        FrameRect(DC, &rr, b);
        DeleteObject(b);
        // The face gives way to the frame: a 75 by 25 button that is active paints its face in {1,
        // 1, 74, 24}.
        Inflate(r, -1, -1);
    }
    PaintFace(DC, r);
}

void TButton::PaintFace(HDC DC, TRect R) {
    RECT rr = R;
    DrawFrameControl(DC, &rr, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed_ ? DFCS_PUSHED : 0));
    TRect t = R;
    // The caption moves one pixel right and down with the pushed face. The focus rectangle below
    // is taken from R and stays in place.
    if (pressed_) Inflate(t, 0, 0, 1);
    DrawControlText(DC, font_.get(), Caption(), t, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                    IsEnabledChain());
    if (Focused()) {
        RECT f = R;
        Inflate(f, -4, -4);
        DrawFocusRect(DC, &f);
    }
}

// ---- TCustomCheckBox ------------------------------------------------------------------

const TPropTable& TCustomCheckBox::StaticPropTable() {
    static const TPropTable t{
        &TWinControl::StaticPropTable(),
        {PublishedProp<&TCustomCheckBox::Alignment, &TCustomCheckBox::SetAlignment>(
             "Alignment", 1, nullptr, kAlignmentNames, 3),
         PublishedProp<&TCustomCheckBox::AllowGrayed, &TCustomCheckBox::SetAllowGrayed>(
             "AllowGrayed", 0),
         PublishedProp<&TCustomCheckBox::Checked, &TCustomCheckBox::SetChecked>("Checked", 0),
         PublishedProp<&TCustomCheckBox::State, &TCustomCheckBox::SetState>("State", 0, nullptr,
                                                                            kCheckStateNames, 3)}};
    return t;
}

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner) : TButtonControl(AOwner) {
    SetBounds(0, 0, 97, 17);
}

void TCustomCheckBox::SetState(TCheckBoxState v) {
    if (state_ == v) return;
    state_ = v;
    Invalidate();
    // A new state set by code raises Click just as a user's toggle does, so a handler that sets
    // the state is entered again, until the value no longer changes. Loading a form raises
    // nothing.
    if (!ComponentState().Contains(csLoading)) Click();
}

void TCustomCheckBox::SetAlignment(TAlignment v) {
    if (alignment_ == v) return;
    alignment_ = v;
    Invalidate();
}

void TCustomCheckBox::Toggle() {
    // As the platform's check box goes: checked, unchecked, grayed (when allowed), checked.
    switch (state_) {
        case cbUnchecked:
            SetState(allowGrayed_ ? cbGrayed : cbChecked);
            break;
        case cbChecked:
            SetState(cbUnchecked);
            break;
        case cbGrayed:
            // Works also when allowGrayed_ is off, since SetState accepts cbGrayed regardless and
            // the box must have a way out of it.
            SetState(cbChecked);
            break;
    }
}

void TCustomCheckBox::PaintWindow(HDC DC) {
    TRect r = GetClientRect();
    FillColor(DC, r, color_);
    // The alignment is that of the text, so taLeftJustify puts the box on the right.
    bool right = alignment_ == taLeftJustify;
    TRect box = BoxRect(r, right);
    RECT rr = box;
    // The grayed state is drawn as a tick on an inactive box, so it differs from both other
    // states. A disabled box uses the same inactive look.
    UINT st = DFCS_BUTTONCHECK | (state_ != cbUnchecked ? DFCS_CHECKED : 0) |
              (pressed_ ? DFCS_PUSHED : 0) |
              (!IsEnabledChain() || state_ == cbGrayed ? DFCS_INACTIVE : 0);
    DrawFrameControl(DC, &rr, DFC_BUTTON, st);
    // The text gets what the box leaves, less a gap of 4. In a control 97 wide the text runs from
    // 17 to 97 with the box at the left, and from 0 to 80 with the box at the right.
    TRect t = r;
    if (right)
        t.Right = box.Left - 4;
    else
        t.Left = box.Right + 4;
    DrawControlText(DC, font_.get(), Caption(), t, DT_LEFT | DT_VCENTER | DT_SINGLELINE,
                    IsEnabledChain());
    if (Focused()) {
        RECT f = t;
        DrawFocusRect(DC, &f);
    }
}

// ---- TRadioButton ---------------------------------------------------------------------

const TPropTable& TRadioButton::StaticPropTable() {
    static const TPropTable t{
        &TWinControl::StaticPropTable(),
        {PublishedProp<&TRadioButton::Alignment, &TRadioButton::SetAlignment>(
             "Alignment", 1, nullptr, kAlignmentNames, 3),
         PublishedProp<&TRadioButton::Checked, &TRadioButton::SetChecked>("Checked", 0)}};
    return t;
}

TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner) {
    SetBounds(0, 0, 113, 17);
}

// Checks or unchecks the button and keeps at most one checked among the radio buttons directly on
// the same parent. Buttons that should form separate groups therefore need separate parents.
void TRadioButton::SetChecked(bool v) {
    if (checked_ == v) return;
    checked_ = v;
    // The tab stop follows the check, so Tab enters a group at its chosen button.
    SetTabStop(v);
    Invalidate();
    // Unchecking ends here, without a Click and without touching the siblings. This is also what
    // stops the loop below from calling back and forth between the buttons.
    if (!v) return;
    if (TWinControl* p = Parent())
        for (int i = 0; i < p->ControlCount(); ++i)
            if (auto* rb = dynamic_cast<TRadioButton*>(p->Controls(i)); rb && rb != this)
                rb->SetChecked(false);
    // Raised after the siblings are cleared, so a handler that looks at the group finds exactly
    // this one checked.
    if (!ComponentState().Contains(csLoading)) Click();
}

void TRadioButton::SetAlignment(TAlignment v) {
    if (alignment_ == v) return;
    alignment_ = v;
    Invalidate();
}

void TRadioButton::ButtonClicked() {
    // A click checks it; clicking a checked radio button changes nothing.
    SetChecked(true);
}

void TRadioButton::PaintWindow(HDC DC) {
    TRect r = GetClientRect();
    FillColor(DC, r, color_);
    bool right = alignment_ == taLeftJustify;
    TRect box = BoxRect(r, right);
    // The circle is 12 pixels wide within the 13-pixel square, whose last row and column stay
    // background. A pressed or disabled button has its inside in the face colour, and a disabled
    // one has a grey dot.
    RadioBox(DC, box.Left, box.Top, pressed_ || !IsEnabledChain() ? clBtnFace : clWindow,
             IsEnabledChain() ? clWindowText : clBtnShadow, checked_);
    TRect t = r;
    if (right)
        t.Right = box.Left - 4;
    else
        t.Left = box.Right + 4;
    DrawControlText(DC, font_.get(), Caption(), t, DT_LEFT | DT_VCENTER | DT_SINGLELINE,
                    IsEnabledChain());
    if (Focused()) {
        RECT f = t;
        DrawFocusRect(DC, &f);
    }
}

// ---- TCustomGroupBox ------------------------------------------------------------------

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
    controlStyle_ = {csAcceptsControls, csCaptureMouse, csClickEvents,
                     csSetCaption,      csDoubleClicks, csReplicatable};
    SetBounds(0, 0, 185, 105);
}

void TCustomGroupBox::AdjustClientRect(TRect& Rect) {
    // The caption's band: a font height of -11 (character height in pixels, stored negative) gives
    // 14, and the minimum is 8. Paint works out the same value, and the two must stay equal or
    // aligned children would overlap the caption.
    int h = std::max(8, int(-font_->Height()) + 3);
    Rect.Top += h;
    Rect.Left += 2;
    // The limits keep the rectangle from turning inside out in a very small box. At 185 by 105
    // with a band of 14, the children get {2, 14, 183, 103}.
    Rect.Right = std::max(Rect.Left, Rect.Right - 2);
    Rect.Bottom = std::max(Rect.Top, Rect.Bottom - 2);
}

void TCustomGroupBox::PaintWindow(HDC DC) {
    // The frame covers the whole window; the client rectangle is only the inner part.
    TCustomControl::PaintWindow(DC);
}

void TCustomGroupBox::Paint() {
    TCanvas* c = Canvas();
    if (!c) return;
    HDC dc = c->Handle();
    RECT all{0, 0, width_, height_};
    FillColor(dc, all, color_);
    int th = std::max(8, int(-font_->Height()) + 3);
    // The frame starts at half the band, row 7 for a band of 14, so that its top line runs through
    // the middle of the caption.
    RECT frame{0, th / 2, width_, height_};
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    AnsiString text = Caption();
    if (!text.empty()) {
        HGDIOBJ old = SelectObject(dc, font_->Handle());
        SIZE sz{};
        GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &sz);
        SelectObject(dc, old);
        // Filling this strip cuts the gap in the frame line for the caption. A text 50 wide gets a
        // strip from 8 to 60 and is drawn from 9, which leaves one pixel free on either side.
        TRect t{8, 0, 8 + sz.cx + 2, th};
        FillColor(dc, t, color_);
        t.Left += 1;
        DrawControlText(dc, font_.get(), text, t, DT_LEFT | DT_SINGLELINE, IsEnabledChain());
    }
}

const TMessageTable& TCustomGroupBox::ClassMessages() {
    static const TMessageTable table(&TCustomControl::ClassMessages(),
                                     {
                                         OnMessage<&TCustomGroupBox::WMSetText>(WM_SETTEXT),
                                         OnMessage<&TCustomGroupBox::WMSetText>(CM_TEXTCHANGED),
                                     });
    return table;
}

void TCustomGroupBox::WMSetText(TMessage& Message) {
    // CM_TEXTCHANGED shares this handler but is just a notice without text to store, so it is kept
    // from the default handler.
    if (Message.Msg == WM_SETTEXT) DefaultHandler(Message);
    Invalidate();
    Realign();
}

// ---- TCustomComboBox ------------------------------------------------------------------

const TPropTable& TCustomComboBox::StaticPropTable() {
    static const TPropTable t{
        &TWinControl::StaticPropTable(),
        {PublishedProp<&TCustomComboBox::DropDownCount, &TCustomComboBox::SetDropDownCount>(
             "DropDownCount", 8),
         PublishedProp<&TCustomComboBox::ItemHeight, &TCustomComboBox::SetItemHeight>("ItemHeight",
                                                                                      16),
         PublishedProp<&TCustomComboBox::ItemIndex, &TCustomComboBox::SetItemIndex>("ItemIndex",
                                                                                    -1),
         PublishedProp<&TCustomComboBox::Items, &TCustomComboBox::SetItems>("Items"),
         PublishedProp<&TCustomComboBox::MaxLength, &TCustomComboBox::SetMaxLength>("MaxLength", 0),
         PublishedProp<&TCustomComboBox::Style, &TCustomComboBox::SetStyle>("Style", 0, nullptr,
                                                                            kComboStyleNames, 5)}};
    return t;
}

TCustomComboBox::TCustomComboBox(TComponent* AOwner)
    : TWinControl(AOwner),
      items_(std::make_unique<TStringList>()),
      canvas_(std::make_unique<TCanvas>()) {
    controlStyle_ = {csCaptureMouse, csSetCaption, csDoubleClicks, csFixedHeight, csReplicatable};
    tabStop_ = true;
    // Otherwise the parent's colour would replace the window colour set on the next line.
    parentColor_ = false;
    color_ = clWindow;
    SetBounds(0, 0, 145, 21);
    items_->OnChange = [this](TObject*) {
        // A shortened list may leave the index past its end, and then nothing is selected. An
        // index still in range is kept, even if another string now stands there; text_ is not
        // changed here.
        if (itemIndex_ >= items_->Count()) itemIndex_ = -1;
        Invalidate();
        if (listWnd_) InvalidateRect(listWnd_, nullptr, true);
    };
}

TCustomComboBox::~TCustomComboBox() {
    // The list window's procedure and the OnChange handler both capture this, so both are removed
    // before the members go.
    DestroyList();
    items_->OnChange = nullptr;
}

void TCustomComboBox::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    Params.Style |= WS_TABSTOP;
}

// Selects an item, or none for any value out of range, and sets the text to match. There is no
// early return for the same index, so a text typed over the item is put back. No event follows:
// choices by the user go through ChooseIndex, which adds the notification.
void TCustomComboBox::SetItemIndex(int v) {
    if (v < -1 || v >= items_->Count()) v = -1;
    itemIndex_ = v;
    listIndex_ = v;
    text_ = v >= 0 ? items_->Strings(v) : AnsiString();
    if (HandleAllocated()) SetWindowText(handle_, text_.c_str());
    Invalidate();
}

void TCustomComboBox::SetStyle(TComboBoxStyle v) {
    if (style_ == v) return;
    style_ = v;
    // A style without an edit field can show items alone, so a typed text is replaced by the
    // selected item or cleared.
    if (!HasEdit()) text_ = itemIndex_ >= 0 ? items_->Strings(itemIndex_) : AnsiString();
    Invalidate();
}

void TCustomComboBox::SetItemHeight(int v) {
    // ItemAtPos divides by itemHeight_, so it must not drop below 1.
    if (v < 1 || itemHeight_ == v) return;
    itemHeight_ = v;
    // The 6 pixels are what PaintWindow takes away: 2 for the sunken edge and 1 for the inset, at
    // top and bottom. Items 16 high need a control 22 high.
    if (IsOwnerDraw()) SetHeight(v + 6);
    Invalidate();
}

void TCustomComboBox::SetTextImpl(const AnsiString& v) {
    // A maxLength_ of 0 means no limit. The text is cut before the search below, so the cut form
    // is what has to match an item.
    AnsiString s =
        maxLength_ > 0 && int(v.size()) > maxLength_ ? v.substr(0, size_t(maxLength_)) : v;
    text_ = s;
    if (HandleAllocated()) SetWindowText(handle_, s.c_str());
    int i = items_->IndexOf(s);
    if (!HasEdit()) {
        // A list-only combo shows items only: an unknown text selects nothing.
        itemIndex_ = i;
        // The item's own string is taken rather than the given one, so text_ is identical to an
        // entry of the list.
        text_ = i >= 0 ? items_->Strings(i) : AnsiString();
    } else {
        itemIndex_ = i;
    }
    listIndex_ = itemIndex_;
    Invalidate();
}

void TCustomComboBox::Change() {
    if (OnChange) OnChange(this);
}
// A choice from the list raises OnSelect when it is assigned and OnChange otherwise, not both.
// Typing reaches Change directly.
void TCustomComboBox::Select() {
    if (OnSelect)
        OnSelect(this);
    else
        Change();
}
void TCustomComboBox::DropDown() {
    if (OnDropDown) OnDropDown(this);
}
void TCustomComboBox::CloseUp() {
    if (OnCloseUp) OnCloseUp(this);
}

void TCustomComboBox::Notify(WORD Code) {
    // The combo's notifications go to the parent and come back as CN_COMMAND.
    HWND h = Handle();
    // Without a parent to reflect the code, the combo sends itself the CN_COMMAND, so CNCommand
    // raises the same events in both cases.
    HWND parent = GetParent(h);
    if (parent && (GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD))
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(int(GetWindowLongPtr(h, GWL_ID)), Code),
                    LPARAM(reinterpret_cast<intptr_t>(h)));
    else
        Perform(CN_COMMAND, MAKEWPARAM(0, Code), LPARAM(reinterpret_cast<intptr_t>(h)));
}

void TCustomComboBox::ChooseIndex(int Index) {
    // Choosing the current item again is no change and raises no event. The range test lets the
    // keyboard code pass an index without checking it against an empty list.
    if (Index < 0 || Index >= items_->Count() || Index == itemIndex_) return;
    // The index is set before the notification, so the handler reads the new selection.
    SetItemIndex(Index);
    Notify(CBN_SELCHANGE);
}

TRect TCustomComboBox::ItemRect(int Index) const {
    // Rows are counted from the first visible item, in the list's client coordinates; the width
    // leaves out the two border pixels. With topIndex_ 5 and items 16 high, item 7 covers rows 32
    // to 48.
    int row = Index - topIndex_;
    int w = width_ - 2;
    return {0, row * itemHeight_, w, (row + 1) * itemHeight_};
}

int TCustomComboBox::ItemAtPos(TPoint P) const {
    if (P.Y < 0 || P.X < 0 || P.X >= width_) return -1;
    // The reverse of ItemRect: y = 40 with topIndex_ 5 and items 16 high gives 5 + 2 = 7. A point
    // below the last shown row gives -1.
    int i = topIndex_ + P.Y / itemHeight_;
    int shown = std::min(dropDownCount_, items_->Count());
    return i < topIndex_ + shown && i < items_->Count() ? i : -1;
}

void TCustomComboBox::DestroyList() {
    if (!listWnd_) return;
    HWND w = listWnd_;
    // Cleared before the window is destroyed, so that code entered again while it goes down sees
    // no list and does not destroy it twice.
    listWnd_ = nullptr;
    DestroyWindow(w);
}

void TCustomComboBox::SetDroppedDown(bool v) {
    if (v == droppedDown_) return;
    if (v) {
        // Sent before the items are counted below, so an OnDropDown handler can still fill the
        // list and have it sized for the new items.
        Notify(CBN_DROPDOWN);
        droppedDown_ = true;
        listIndex_ = itemIndex_;
        // An empty list still opens one row high.
        int shown = std::max(1, std::min(dropDownCount_, items_->Count()));
        // Puts the selected item on the last visible row, as far as the list's ends allow. With 20
        // items and 8 shown, item 12 gives top 5, item 3 gives 0 and item 19 gives 12.
        topIndex_ = std::clamp(itemIndex_ - shown + 1, 0, std::max(0, items_->Count() - shown));
        if (itemIndex_ < 0) topIndex_ = 0;
        // A popup is placed in screen coordinates; this is the point just below the combo's lower
        // left corner.
        TPoint o = ClientToScreen(TPoint{0, height_});
        listWnd_ = CreateWindowWithHandler(
            WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "ComboLBox", "", WS_POPUP | WS_BORDER, o.X, o.Y,
            width_, shown * itemHeight_ + 2, Handle(), nullptr,
            [this](HWND w, UINT m, WPARAM wp, LPARAM lp) { return ListProc(w, m, wp, lp); },
            nullptr);
        // Shown without activation, so the focus stays with the combo; losing it would close the
        // list through WMKillFocus.
        ShowWindow(listWnd_, SW_SHOWNA);
        // With the capture, mouse messages over the list arrive at the combo, whose MouseMove and
        // MouseUp convert the position. ListProc therefore handles no mouse input.
        SetCapture(handle_);
    } else {
        // Cleared first, so that a focus or cancel message arriving during the steps below finds
        // the list already closed.
        droppedDown_ = false;
        if (GetCapture() == handle_) ReleaseCapture();
        DestroyList();
        Notify(CBN_CLOSEUP);
    }
    Invalidate();
}

LRESULT TCustomComboBox::ListProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    switch (Msg) {
        case WM_PAINT: {
            // Into the DC in WParam when there is one, else into the update area.
            PAINTSTRUCT ps{};
            HDC given = reinterpret_cast<HDC>(WParam);
            HDC dc = given ? given : BeginPaint(Wnd, &ps);
            RECT all;
            ::GetClientRect(Wnd, &all);
            FillColor(dc, all, color_);
            // Not raised to 1 as in SetDroppedDown: an empty list shows its background and no
            // item.
            int shown = std::min(dropDownCount_, items_->Count());
            for (int i = topIndex_; i < topIndex_ + shown; ++i) {
                UINT st = i == listIndex_ ? ODS_SELECTED | ODS_FOCUS : 0;
                PaintItem(dc, i, ItemRect(i), st);
            }
            if (!given) EndPaint(Wnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // WM_PAINT fills the whole client area, so erasing is reported as done to avoid
            // flicker.
            return 1;
        default:
            return DefWindowProc(Wnd, Msg, WParam, LParam);
    }
}

void TCustomComboBox::PaintItem(HDC DC, int Index, TRect Rect, UINT State) {
    // An owner-drawn item goes to the parent as WM_DRAWITEM and is reflected to CNDrawItem, which
    // calls DrawItem. The structure may live on the stack because SendMessage returns after the
    // drawing is finished.
    if (IsOwnerDraw() && Parent()) {
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_COMBOBOX;
        dis.CtlID = UINT(GetWindowLongPtr(Handle(), GWL_ID));
        dis.itemID = UINT(Index);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = State;
        dis.hwndItem = Handle();
        dis.hDC = DC;
        dis.rcItem = Rect;
        SendMessage(Parent()->Handle(), WM_DRAWITEM, dis.CtlID,
                    LPARAM(reinterpret_cast<intptr_t>(&dis)));
        return;
    }
    // Without an owner-draw style the combo draws its items itself (OnDrawItem is not asked).
    TCanvas* c = canvas_.get();
    c->SetHandle(DC);
    // Copied afresh for each item, since the selected branch below recolours the canvas font.
    c->Font()->Assign(font_.get());
    if (State & ODS_SELECTED) {
        c->Brush()->SetColor(clHighlight);
        c->Font()->SetColor(clHighlightText);
    } else {
        c->Brush()->SetColor(color_);
    }
    c->FillRect(Rect);
    // The text is centred in the row by the height of "Wg": 13 in a row of 16 starts 1 pixel down.
    // Text taller than the row starts at its top.
    if (Index >= 0 && Index < items_->Count())
        c->TextOut(Rect.Left + 2, Rect.Top + std::max(0, (Rect.Height() - c->TextHeight("Wg")) / 2),
                   items_->Strings(Index));
    // The context belongs to the caller, so the canvas must let go of it before the caller ends
    // its painting.
    canvas_->SetHandle(nullptr);
}

void TCustomComboBox::DrawItem(int Index, TRect Rect, TOwnerDrawState State) {
    TCanvas* c = canvas_.get();
    // A handler replaces the default drawing entirely. CNDrawItem has already given the canvas its
    // context, font and colours.
    if (OnDrawItem) {
        OnDrawItem(this, Index, Rect, State);
        return;
    }
    c->FillRect(Rect);
    if (Index >= 0 && Index < items_->Count())
        c->TextOut(Rect.Left + 2, Rect.Top, items_->Strings(Index));
}

void TCustomComboBox::PaintWindow(HDC DC) {
    TRect r = GetClientRect();
    RECT rr = r;
    FillColor(DC, r, clBtnFace);
    DrawEdge(DC, &rr, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    TRect inner = rr;
    // For a combo of 145 by 21 the edge leaves {2, 2, 143, 19}, the button starts at 127 and the
    // field ends there. MouseDown finds the button with width_ - 18, which is these 16 pixels and
    // the edge of 2, so the numbers must change together.
    TRect button{inner.Right - 16, inner.Top, inner.Right, inner.Bottom};
    TRect field{inner.Left, inner.Top, button.Left, inner.Bottom};
    FillColor(DC, field, IsEnabledChain() ? color_ : clBtnFace);
    RECT br = button;
    if (style_ != csSimple)
        DrawFrameControl(DC, &br, DFC_SCROLL,
                         DFCS_SCROLLCOMBOBOX | (droppedDown_ ? DFCS_PUSHED | DFCS_FLAT : 0));
    TRect item = field;
    Inflate(item, -1, -1);
    // Without an edit field the highlight shows the focus. While the list is open the highlight is
    // on its row instead.
    bool focusedList = Focused() && !HasEdit() && !droppedDown_;
    if (IsOwnerDraw()) {
        UINT st = ODS_COMBOBOXEDIT | (focusedList ? ODS_SELECTED | ODS_FOCUS : 0);
        if (itemIndex_ >= 0) PaintItem(DC, itemIndex_, item, st);
    } else {
        if (focusedList) FillColor(DC, item, clHighlight);
        // A local copy takes the highlight colour, so the control's own font is not changed by
        // painting.
        TFont f;
        f.Assign(font_.get());
        if (focusedList) f.SetColor(clHighlightText);
        TRect t = item;
        t.Left += 1;
        // DT_NOPREFIX shows an '&' in an item as it is, rather than underlining the next letter.
        DrawControlText(DC, &f, text_, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
                        IsEnabledChain());
    }
}

void TCustomComboBox::KeyDown(Word& Key, TShiftState Shift) {
    TWinControl::KeyDown(Key, Shift);
    // The inherited call runs first and may set Key to 0, which means the key has been used up.
    // The branches below do the same for the keys they take.
    if (Key == 0) return;
    int count = items_->Count();
    if ((Key == VK_F4 && Shift.Empty()) ||
        ((Key == VK_DOWN || Key == VK_UP) && Shift.Contains(ssAlt))) {
        SetDroppedDown(!droppedDown_);
        Key = 0;
        return;
    }
    // While the list is open the arrows move just the highlight, listIndex_. The selection changes
    // on Return, and Escape closes the list without choosing.
    if (droppedDown_) {
        switch (Key) {
            case VK_DOWN:
                listIndex_ = std::min(count - 1, listIndex_ + 1);
                break;
            case VK_UP:
                listIndex_ = std::max(0, listIndex_ - 1);
                break;
            case VK_RETURN: {
                // Saved before closing, because closing notifies CBN_CLOSEUP and a handler that
                // sets the index would overwrite listIndex_.
                int i = listIndex_;
                SetDroppedDown(false);
                if (i >= 0 && i != itemIndex_) ChooseIndex(i);
                Key = 0;
                return;
            }
            case VK_ESCAPE:
                SetDroppedDown(false);
                Key = 0;
                return;
            default:
                return;
        }
        int shown = std::min(dropDownCount_, count);
        // Scrolls by just enough to show the highlighted row. With 8 rows from top 5, moving to
        // item 13 gives top 6.
        if (listIndex_ < topIndex_) topIndex_ = listIndex_;
        if (listIndex_ >= topIndex_ + shown) topIndex_ = listIndex_ - shown + 1;
        if (listWnd_) InvalidateRect(listWnd_, nullptr, true);
        Key = 0;
        return;
    }
    // -2 stands for a key that does not navigate. -1 would not do, as count - 1 gives it for an
    // empty list.
    int next = -2;
    switch (Key) {
        case VK_DOWN:
        case VK_RIGHT:
            next = std::min(count - 1, itemIndex_ + 1);
            break;
        case VK_UP:
        case VK_LEFT:
            // With nothing selected, Up and Left go to the first item, as Down and Right do.
            next = itemIndex_ < 0 ? 0 : std::max(0, itemIndex_ - 1);
            break;
        case VK_HOME:
            next = 0;
            break;
        case VK_END:
            next = count - 1;
            break;
        default:
            break;
    }
    if (next != -2) {
        // On an empty list the key is still used up, but nothing is chosen.
        if (count > 0) ChooseIndex(next);
        Key = 0;
    }
}

void TCustomComboBox::KeyPress(char& Key) {
    TWinControl::KeyPress(Key);
    // Return, Escape and Tab are left unhandled in Key, as are all characters when there is no
    // edit field.
    if (Key == 0 || !HasEdit() || Key == '\r' || Key == 27 || Key == '\t') return;
    AnsiString t = text_;
    // Editing works at the end of the text alone: Backspace removes the last byte and other
    // characters are appended.
    if (Key == '\b') {
        if (t.empty()) return;
        t.pop_back();
    } else if (BYTE(Key) >= 32) {
        // maxLength_ counts bytes. Once it is reached, characters are ignored but Backspace still
        // works.
        if (maxLength_ > 0 && int(t.size()) >= maxLength_) return;
        t += Key;
    } else {
        return;
    }
    text_ = t;
    // Typing an item's text in full selects it, and any other text leaves nothing selected. All
    // fields are up to date before CBN_EDITCHANGE reaches a handler.
    itemIndex_ = items_->IndexOf(t);
    listIndex_ = itemIndex_;
    if (HandleAllocated()) SetWindowText(handle_, t.c_str());
    Invalidate();
    Notify(CBN_EDITCHANGE);
    Key = 0;
}

void TCustomComboBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft) {
        if (droppedDown_) {
            // A press outside the list (the combo holds the capture while open) closes it.
            TPoint s = ClientToScreen(TPoint{X, Y});
            RECT lr;
            GetWindowRect(listWnd_, &lr);
            if (!(s.X >= lr.Left && s.X < lr.Right && s.Y >= lr.Top && s.Y < lr.Bottom))
                SetDroppedDown(false);
        } else if (style_ != csSimple && (!HasEdit() || X >= width_ - 18)) {
            // The focus is taken before the list opens. With an edit field a press opens the list
            // over the button alone; elsewhere it just sets the focus.
            if (CanFocus() && !Focused()) SetFocus();
            SetDroppedDown(true);
        } else if (CanFocus() && !Focused()) {
            SetFocus();
        }
    }
    TWinControl::MouseDown(Button, Shift, X, Y);
}

void TCustomComboBox::MouseMove(TShiftState Shift, int X, int Y) {
    if (droppedDown_ && listWnd_) {
        // The open list follows the mouse.
        POINT p = ClientToScreen(TPoint{X, Y});
        ::ScreenToClient(listWnd_, &p);
        RECT lr;
        ::GetClientRect(listWnd_, &lr);
        int i =
            p.X >= 0 && p.Y >= 0 && p.X < lr.Right && p.Y < lr.Bottom ? ItemAtPos(TPoint(p)) : -1;
        // Off the list the index is -1 and the last highlighted row stays. The test against
        // listIndex_ avoids a repaint for movement within one row.
        if (i >= 0 && i != listIndex_) {
            listIndex_ = i;
            InvalidateRect(listWnd_, nullptr, true);
        }
    }
    TWinControl::MouseMove(Shift, X, Y);
}

void TCustomComboBox::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft && droppedDown_ && listWnd_) {
        // A release over an item of the open list chooses it.
        TPoint s = ClientToScreen(TPoint{X, Y});
        POINT p = s;
        ::ScreenToClient(listWnd_, &p);
        RECT lr;
        ::GetClientRect(listWnd_, &lr);
        int i =
            p.X >= 0 && p.Y >= 0 && p.X < lr.Right && p.Y < lr.Bottom ? ItemAtPos(TPoint(p)) : -1;
        // A release elsewhere, such as on the button that opened the list, leaves it open. So both
        // press, drag and release and two separate clicks can choose an item.
        if (i >= 0) {
            // The list is closed before the choice is notified, so handlers run without the popup
            // and without the combo holding the mouse.
            SetDroppedDown(false);
            if (i != itemIndex_) ChooseIndex(i);
            Notify(CBN_SELENDOK);
        }
    }
    TWinControl::MouseUp(Button, Shift, X, Y);
}

const TMessageTable& TCustomComboBox::ClassMessages() {
    static const TMessageTable table(
        &TWinControl::ClassMessages(),
        {
            OnMessage<&TCustomComboBox::CNCommand>(CN_COMMAND),
            OnMessage<&TCustomComboBox::CNDrawItem>(CN_DRAWITEM),
            OnMessage<&TCustomComboBox::WMGetDlgCode>(WM_GETDLGCODE),
            OnMessage<&TCustomComboBox::CBGetCount>(CB_GETCOUNT),
            OnMessage<&TCustomComboBox::CBGetCurSel>(CB_GETCURSEL),
            OnMessage<&TCustomComboBox::CBSetCurSel>(CB_SETCURSEL),
            OnMessage<&TCustomComboBox::CBShowDropDown>(CB_SHOWDROPDOWN),
            OnMessage<&TCustomComboBox::CBGetDroppedState>(CB_GETDROPPEDSTATE),
            OnMessage<&TCustomComboBox::CBGetItemHeight>(CB_GETITEMHEIGHT),
            OnMessage<&TCustomComboBox::CBSetItemHeight>(CB_SETITEMHEIGHT),
            OnMessage<&TCustomComboBox::WMLButtonUp>(WM_LBUTTONUP),
            OnMessage<&TCustomComboBox::WMKillFocus>(WM_KILLFOCUS),
            OnMessage<&TCustomComboBox::WMKillFocus>(WM_CANCELMODE),
            OnMessage<&TCustomComboBox::WMSetFocus>(WM_SETFOCUS),
            OnMessage<&TCustomComboBox::WMDestroy>(WM_DESTROY),
        });
    return table;
}

void TCustomComboBox::CNCommand(TWMCommand& Message) {
    // CBN_SELENDOK falls to the default branch: it is sent for the parent and raises no event
    // here.
    switch (Message.NotifyCode) {
        case CBN_SELCHANGE:
            Select();
            break;
        case CBN_EDITCHANGE:
            Change();
            break;
        case CBN_DROPDOWN:
            DropDown();
            break;
        case CBN_CLOSEUP:
            CloseUp();
            break;
        default:
            break;
    }
}

void TCustomComboBox::CNDrawItem(TWMDrawItem& Message) {
    DRAWITEMSTRUCT* dis = Message.DrawItemStruct;
    TOwnerDrawState s;
    if (dis->itemState & ODS_SELECTED) s << odSelected;
    if (dis->itemState & ODS_FOCUS) s << odFocused;
    if (dis->itemState & ODS_COMBOBOXEDIT) s << odComboBoxEdit;
    // canvas_ is shared with PaintItem, which returns from its owner-draw branch before touching
    // it. The colours are prepared here so that a handler can draw a selected item without setting
    // them itself.
    canvas_->SetHandle(dis->hDC);
    canvas_->Font()->Assign(font_.get());
    if (s.Contains(odSelected)) {
        canvas_->Brush()->SetColor(clHighlight);
        canvas_->Font()->SetColor(clHighlightText);
    } else {
        canvas_->Brush()->SetColor(color_);
    }
    DrawItem(int(dis->itemID), dis->rcItem, s);
    canvas_->SetHandle(nullptr);
    Message.Result = 1;
}

void TCustomComboBox::WMGetDlgCode(TMessage& Message) {
    // While the list is open the combo asks for all keys, so that Return and Escape reach KeyDown
    // instead of pressing the form's default or cancel button.
    Message.Result =
        DLGC_WANTARROWS | (HasEdit() ? DLGC_WANTCHARS : 0) | (droppedDown_ ? DLGC_WANTALLKEYS : 0);
}

void TCustomComboBox::CBGetCount(TMessage& Message) {
    Message.Result = items_->Count();
}

void TCustomComboBox::CBGetCurSel(TMessage& Message) {
    Message.Result = itemIndex_;
}

void TCustomComboBox::CBSetCurSel(TMessage& Message) {
    // The cast through intptr_t brings back a negative index sent in the unsigned WParam. An index
    // out of range clears the selection and returns -1, which equals CB_ERR. No CBN_SELCHANGE is
    // sent.
    SetItemIndex(int(intptr_t(Message.WParam)));
    Message.Result = itemIndex_;
}

void TCustomComboBox::CBShowDropDown(TMessage& Message) {
    SetDroppedDown(Message.WParam != 0);
    Message.Result = 1;
}

void TCustomComboBox::CBGetDroppedState(TMessage& Message) {
    Message.Result = droppedDown_ ? 1 : 0;
}

void TCustomComboBox::CBGetItemHeight(TMessage& Message) {
    Message.Result = itemHeight_;
}

void TCustomComboBox::CBSetItemHeight(TMessage& Message) {
    // SetItemHeight ignores such a value silently, so the error is reported to the sender here.
    if (int(Message.LParam) < 1) {
        Message.Result = CB_ERR;
    } else {
        SetItemHeight(int(Message.LParam));
    }
}

void TCustomComboBox::WMLButtonUp(TWMMouse& Message) {
    // The inherited handling runs MouseUp, which may close the list, and ends the capture taken at
    // the press. It must come before the test below.
    Inherited(Message);
    // The open list keeps the mouse, so that a press outside it closes it.
    if (droppedDown_ && handle_ && GetCapture() != handle_) SetCapture(handle_);
}

void TCustomComboBox::WMKillFocus(TMessage& Message) {
    // Closed before the inherited handling, so the popup is gone and CBN_CLOSEUP has been sent by
    // the time the loss of focus is passed on.
    if (droppedDown_) SetDroppedDown(false);
    Invalidate();
    Inherited(Message);
}

void TCustomComboBox::WMSetFocus(TMessage& Message) {
    Invalidate();
    Inherited(Message);
}

void TCustomComboBox::WMDestroy(TMessage& Message) {
    // The list goes with the combo's window, directly and not through SetDroppedDown, so no
    // CBN_CLOSEUP is sent from a window that is being destroyed. Clearing droppedDown_ lets a
    // recreated window start closed.
    DestroyList();
    droppedDown_ = false;
    Inherited(Message);
}
