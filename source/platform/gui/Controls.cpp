/*
 * Implements two kinds of controls: plain ones that live as a rectangle in their parent's window,
 * and windowed ones that own a handle and a list of children. A message enters at WndProc, is
 * looked up in the chained message tables, and falls to DefaultHandler when no handler takes it.
 * Bounds changes travel up through RequestAlign to the parent, whose AlignControls places the
 * children by calling SetBounds on them; the flags scaling_, realigning_ and alignLevel_ keep that
 * loop from feeding itself. parent_ and controls_ must agree, so InsertControl and RemoveControl
 * change both together. The mouse holder is one global shared by the controls.
 */
#include "platform/gui/Controls.h"

#include <algorithm>

#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/rtl/ScopeExit.h"

// Both hooks may stay null, and callers test them before use. The factory is asked once, in a
// control's constructor, so a control built before it is set keeps a null canvas. The control
// deletes what the factory returns, so each call has to hand over an object of its own.
TCanvas* (*ControlCanvasFactory)(TControl* Control) = nullptr;
void (*ControlCanvasSetDC)(TCanvas* Canvas, HDC DC) = nullptr;

namespace {

// The control that holds the mouse (a graphic control through its parent's window).
TControl* gCaptureControl = nullptr;
constexpr const char* kControlProp = ControlWindowProp;

// The old capture is given up before the new one is set, and the global is cleared in between, so
// a null control or a graphic control without a parent leaves nobody holding the mouse. Asking for
// the handle may create the window.
void SetCaptureControl(TControl* Control) {
    ReleaseCapture();
    gCaptureControl = nullptr;
    if (!Control) return;
    TWinControl* w = dynamic_cast<TWinControl*>(Control);
    if (!w) w = Control->Parent();
    if (!w) return;
    gCaptureControl = Control;
    SetCapture(w->Handle());
}

// The range includes the wheel message, which is why TWinControl::WndProc excludes WM_MOUSEWHEEL
// itself before it looks for a child under the point.
bool IsMouseMsg(UINT m) {
    return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST;
}

}  // namespace

// Shift and Ctrl come from the key state at the time of the message, but Alt comes from bit 29 of
// the key message's own data. Pass the LPARAM of a key message here, not that of a mouse message.
TShiftState KeyDataToShiftState(LPARAM KeyData) {
    TShiftState s;
    if (GetKeyState(VK_SHIFT) < 0) s << ssShift;
    if (GetKeyState(VK_CONTROL) < 0) s << ssCtrl;
    if (KeyData & 0x20000000) s << ssAlt;
    return s;
}

// GetKeyState returns a signed short with the top bit set while the key is down, so "< 0" tests
// for held. The low toggle bit does not matter here.
TShiftState KeyboardStateToShiftState() {
    TShiftState s;
    if (GetKeyState(VK_SHIFT) < 0) s << ssShift;
    if (GetKeyState(VK_CONTROL) < 0) s << ssCtrl;
    if (GetKeyState(VK_MENU) < 0) s << ssAlt;
    if (GetKeyState(VK_LBUTTON) < 0) s << ssLeft;
    if (GetKeyState(VK_RBUTTON) < 0) s << ssRight;
    if (GetKeyState(VK_MBUTTON) < 0) s << ssMiddle;
    return s;
}

// The key flags of a mouse message have no bit for Alt, so that one is taken from the keyboard
// state instead.
TShiftState KeysToShiftState(WPARAM Keys) {
    TShiftState s;
    if (Keys & MK_SHIFT) s << ssShift;
    if (Keys & MK_CONTROL) s << ssCtrl;
    if (Keys & MK_LBUTTON) s << ssLeft;
    if (Keys & MK_RBUTTON) s << ssRight;
    if (Keys & MK_MBUTTON) s << ssMiddle;
    if (GetKeyState(VK_MENU) < 0) s << ssAlt;
    return s;
}

// ---- the streamed properties of fonts (controls and forms stream their Font) ----

namespace {
const char* const kFontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
const char* const kFontPitchNames[] = {"fpDefault", "fpVariable", "fpFixed"};
// Keeps Size out of what is written while leaving it settable by name. Height is listed without
// such a condition.
bool NeverStoredSize(const TObject*) {
    return false;
}
}  // namespace

// The table is built on the first call and then shared, and it links to the table of the base
// class. The counts 3 and 4 must match the lengths of the name arrays, whose order has to follow
// the enumerators.
const TPropTable& TFont::StaticPropTable() {
    static const TPropTable t{
        &TPersistent::StaticPropTable(),
        {PublishedProp<&TFont::Charset, &TFont::SetCharset>("Charset"),
         PublishedProp<&TFont::Color, &TFont::SetColor>("Color"),
         PublishedProp<&TFont::Height, &TFont::SetHeight>("Height"),
         PublishedProp<&TFont::Name, &TFont::SetName>("Name"),
         PublishedProp<&TFont::Pitch, &TFont::SetPitch>("Pitch", 0, nullptr, kFontPitchNames, 3),
         PublishedProp<&TFont::Size, &TFont::SetSize>("Size", NoDefault, &NeverStoredSize),
         PublishedProp<&TFont::Style, &TFont::SetStyle>("Style", 0, nullptr, kFontStyleNames, 4)}};
    return t;
}

// ---- TSizeConstraints ----

const TPropTable& TSizeConstraints::StaticPropTable() {
    static const TPropTable t{
        &TPersistent::StaticPropTable(),
        {PublishedProp<&TSizeConstraints::MaxHeight, &TSizeConstraints::SetMaxHeight>("MaxHeight",
                                                                                      0),
         PublishedProp<&TSizeConstraints::MaxWidth, &TSizeConstraints::SetMaxWidth>("MaxWidth", 0),
         PublishedProp<&TSizeConstraints::MinHeight, &TSizeConstraints::SetMinHeight>("MinHeight",
                                                                                      0),
         PublishedProp<&TSizeConstraints::MinWidth, &TSizeConstraints::SetMinWidth>("MinWidth",
                                                                                    0)}};
    return t;
}

// Zero means no limit, and negative values become zero. A minimum above an existing maximum pushes
// the maximum up, so the last value set wins: with limits 50 to 80, setting the minimum to 100
// gives 100 to 100. A maximum of 0 is left alone, as it limits nothing.
void TSizeConstraints::SetMinWidth(int v) {
    if (v == minWidth_) return;
    minWidth_ = std::max(v, 0);
    if (maxWidth_ > 0 && maxWidth_ < minWidth_) maxWidth_ = minWidth_;
    Changed();
}
void TSizeConstraints::SetMinHeight(int v) {
    if (v == minHeight_) return;
    minHeight_ = std::max(v, 0);
    if (maxHeight_ > 0 && maxHeight_ < minHeight_) maxHeight_ = minHeight_;
    Changed();
}
// The mirror of SetMinWidth: with limits 100 to 200, setting the maximum to 60 lowers the minimum
// to 60 as well. Setting it to 0 lifts the upper limit and keeps the minimum.
void TSizeConstraints::SetMaxWidth(int v) {
    if (v == maxWidth_) return;
    maxWidth_ = std::max(v, 0);
    if (maxWidth_ > 0 && maxWidth_ < minWidth_) minWidth_ = maxWidth_;
    Changed();
}
void TSizeConstraints::SetMaxHeight(int v) {
    if (v == maxHeight_) return;
    maxHeight_ = std::max(v, 0);
    if (maxHeight_ > 0 && maxHeight_ < minHeight_) minHeight_ = maxHeight_;
    Changed();
}
// Copies the fields directly instead of going through the setters, so the four values arrive as
// one set, without a half-copied pair pushing its partner, and Changed runs once. A source of
// another type is left to the base class.
void TSizeConstraints::Assign(const TPersistent* Source) {
    if (auto* s = dynamic_cast<const TSizeConstraints*>(Source)) {
        minWidth_ = s->minWidth_;
        minHeight_ = s->minHeight_;
        maxWidth_ = s->maxWidth_;
        maxHeight_ = s->maxHeight_;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}
// Setting the control's present bounds again sends them through CanResize, which applies the new
// limits. If the size already fits, SetBounds finds nothing changed and returns early. control_
// may be null for constraints that belong to no control.
void TSizeConstraints::Changed() {
    if (control_)
        control_->SetBounds(control_->Left(), control_->Top(), control_->Width(),
                            control_->Height());
    if (OnChange) OnChange(this);
}

// ---- TControl ----

namespace {
// The position of a name stands for the enumerator's value, so these arrays have to be kept in
// step with the enums. The Anchors default of 3 in the table below sets bits 0 and 1, the first
// two names: akLeft and akTop.
const char* const kAlignNames[] = {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"};
const char* const kAnchorNames[] = {"akLeft", "akTop", "akRight", "akBottom"};
// An inherited colour is not stored, since the control takes it from its parent again. The same
// holds for the font and the hint flag below. The casts are unchecked, so these functions may only
// be listed for properties of TControl and its descendants.
bool StoreColor(const TObject* o) {
    return !static_cast<const TControl*>(o)->ParentColor();
}
bool StoreFont(const TObject* o) {
    return !static_cast<const TControl*>(o)->ParentFont();
}
bool StoreShowHint(const TObject* o) {
    return !static_cast<const TControl*>(o)->ParentShowHint();
}
}  // namespace

// Constraints and Font have no setter: the control owns these objects for its whole life, and they
// are changed through their own properties.
const TPropTable& TControl::StaticPropTable() {
    static const TPropTable t{
        &TComponent::StaticPropTable(),
        {PublishedProp<&TControl::Left, &TControl::SetLeft>("Left"),
         PublishedProp<&TControl::Top, &TControl::SetTop>("Top"),
         PublishedProp<&TControl::Width, &TControl::SetWidth>("Width"),
         PublishedProp<&TControl::Height, &TControl::SetHeight>("Height"),
         PublishedProp<&TControl::Align, &TControl::SetAlign>("Align", 0, nullptr, kAlignNames, 6),
         PublishedProp<&TControl::Anchors, &TControl::SetAnchors>("Anchors", 3, nullptr,
                                                                  kAnchorNames, 4),
         PublishedProp<&TControl::Constraints, nullptr>("Constraints"),
         PublishedProp<&TControl::Caption, &TControl::SetCaption>("Caption"),
         PublishedProp<&TControl::Color, &TControl::SetColor>("Color", NoDefault, &StoreColor),
         PublishedProp<&TControl::Font, nullptr>("Font", NoDefault, &StoreFont),
         PublishedProp<&TControl::ParentColor, &TControl::SetParentColor>("ParentColor", 1),
         PublishedProp<&TControl::ParentFont, &TControl::SetParentFont>("ParentFont", 1),
         PublishedProp<&TControl::Hint, &TControl::SetHint>("Hint"),
         PublishedProp<&TControl::ShowHint, &TControl::SetShowHint>("ShowHint", NoDefault,
                                                                    &StoreShowHint),
         PublishedProp<&TControl::ParentShowHint, &TControl::SetParentShowHint>("ParentShowHint",
                                                                                1),
         PublishedProp<&TControl::Cursor, &TControl::SetCursor>("Cursor", 0),
         PublishedProp<&TControl::PopupMenu, &TControl::SetPopupMenu>("PopupMenu"),
         PublishedProp<&TControl::Enabled, &TControl::SetEnabled>("Enabled", 1),
         PublishedProp<&TControl::Visible, &TControl::SetVisible>("Visible", 1),
         PublishedEvent<&TControl::OnClick>("OnClick"),
         PublishedEvent<&TControl::OnDblClick>("OnDblClick"),
         PublishedEvent<&TControl::OnResize>("OnResize"),
         PublishedEvent<&TControl::OnMouseDown>("OnMouseDown"),
         PublishedEvent<&TControl::OnMouseUp>("OnMouseUp"),
         PublishedEvent<&TControl::OnMouseMove>("OnMouseMove"),
         PublishedEvent<&TControl::OnMouseEnter>("OnMouseEnter"),
         PublishedEvent<&TControl::OnMouseLeave>("OnMouseLeave"),
         PublishedEvent<&TControl::OnCanResize>("OnCanResize")}};
    return t;
}

// The handler captures this, which is sound because the font is owned by the control and goes with
// it. From here on a change to the font reaches FontChanged, which ends the inheritance of the
// parent's font.
TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
    constraints_ = std::make_unique<TSizeConstraints>(this);
    font_ = std::make_unique<TFont>();
    font_->OnChange = [this](TObject*) { FontChanged(); };
}

// The application and the mouse capture let go first, then the parent. For a windowed control
// parent_ is already null here, because its own destructor has left the parent while the object
// still was a TWinControl.
TControl::~TControl() {
    if (Application) Application->ControlDestroyed(this);
    if (gCaptureControl == this) SetCaptureControl(nullptr);
    if (parent_) parent_->RemoveControl(this);
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // The menu is not owned. SetPopupMenu asks for this notice, and clearing the pointer here
    // keeps it from outliving the menu.
    if (Operation == opRemove && AComponent == popupMenu_) popupMenu_ = nullptr;
}

void TControl::WndProc(TMessage& Message) {
    if (IsMouseMsg(Message.Msg)) {
        // A control without csDoubleClicks sees the second press as an ordinary one. The distance
        // between press and double click is 2 for all three buttons, so one subtraction serves
        // them: WM_RBUTTONDBLCLK, 0x206, becomes WM_RBUTTONDOWN, 0x204.
        if (!(controlStyle_.Contains(csDoubleClicks)) &&
            (Message.Msg == WM_LBUTTONDBLCLK || Message.Msg == WM_RBUTTONDBLCLK ||
             Message.Msg == WM_MBUTTONDBLCLK))
            Message.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
        if (Message.Msg == WM_MOUSEMOVE && !mouseInside_ && Parent()) {
            // The platform's CM_MOUSEENTER/CM_MOUSELEAVE come from the application's idle
            // check; here the move itself notices the control under the mouse.
        }
    }
    Dispatch(Message);
}

// A handler found in the table has the message to itself: DefaultHandler does not run after it, so
// a handler that wants the default action must call for it.
void TControl::Dispatch(TMessage& Message) {
    if (!HandleMessage(Message)) DefaultHandler(Message);
}

// Answers the text messages from text_, so a control without a window can be asked for its text in
// the same way as one with a window.
void TControl::DefaultHandler(TMessage& Message) {
    switch (Message.Msg) {
        case WM_GETTEXT: {
            char* buf = reinterpret_cast<char*>(Message.LParam);
            if (!buf || Message.WParam == 0) return;
            // WParam is the size of the buffer with the closing zero included. For the text
            // "Hello" and a WParam of 4, three characters and the zero are copied and the result
            // is 3.
            size_t n = std::min<size_t>(text_.size(), Message.WParam - 1);
            std::copy(text_.begin(), text_.begin() + long(n), buf);
            buf[n] = 0;
            Message.Result = LRESULT(n);
            return;
        }
        case WM_GETTEXTLENGTH:
            Message.Result = LRESULT(text_.size());
            return;
        case WM_SETTEXT:
            text_ = Message.LParam ? reinterpret_cast<const char*>(Message.LParam) : "";
            Message.Result = 1;
            return;
        default:
            Message.Result = 0;
    }
}

// Runs the message at once, without a queue or a window, so it also works for graphic controls and
// before a handle exists. It starts at WndProc, so overrides see it. An exception goes to the
// caller, since MainWndProc is not on this path.
LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
    TMessage m;
    m.Msg = Msg;
    m.WParam = WParam;
    m.LParam = LParam;
    WndProc(m);
    return m.Result;
}

bool TControl::HandleMessage(TMessage& Message) {
    TMessageThunk handler = FindMessageHandler(MessageTable(), Message.Msg);
    if (!handler) return false;
    handler(this, Message);
    return true;
}

// Starts the search at the given table rather than at the object's own, which lets a handler pass
// a message on to its base class without finding itself again.
void TControl::InheritedMessage(const TMessageTable* Table, TMessage& Message) {
    if (TMessageThunk handler = FindMessageHandler(Table, Message.Msg))
        handler(this, Message);
    else
        DefaultHandler(Message);
}

// The root of the message table chain, hence the null link. The three buttons and their double
// clicks share a handler, which tells them apart by Message.Msg.
const TMessageTable& TControl::ClassMessages() {
    static const TMessageTable table(
        nullptr, {
                     OnMessage<&TControl::WMMouseDown>(WM_LBUTTONDOWN),
                     OnMessage<&TControl::WMMouseDown>(WM_RBUTTONDOWN),
                     OnMessage<&TControl::WMMouseDown>(WM_MBUTTONDOWN),
                     OnMessage<&TControl::WMMouseDown>(WM_LBUTTONDBLCLK),
                     OnMessage<&TControl::WMMouseDown>(WM_RBUTTONDBLCLK),
                     OnMessage<&TControl::WMMouseDown>(WM_MBUTTONDBLCLK),
                     OnMessage<&TControl::WMMouseUp>(WM_LBUTTONUP),
                     OnMessage<&TControl::WMMouseUp>(WM_RBUTTONUP),
                     OnMessage<&TControl::WMMouseUp>(WM_MBUTTONUP),
                     OnMessage<&TControl::WMMouseMove>(WM_MOUSEMOVE),
                     OnMessage<&TControl::WMCancelMode>(WM_CANCELMODE),
                     OnMessage<&TControl::WMCancelMode>(CM_CANCELMODE),
                     OnMessage<&TControl::CMMouseEnter>(CM_MOUSEENTER),
                     OnMessage<&TControl::CMMouseLeave>(CM_MOUSELEAVE),
                     OnMessage<&TControl::CMHitTest>(CM_HITTEST),
                     OnMessage<&TControl::CMParentFontChanged>(CM_PARENTFONTCHANGED),
                     OnMessage<&TControl::CMParentColorChanged>(CM_PARENTCOLORCHANGED),
                     OnMessage<&TControl::CMParentShowHintChanged>(CM_PARENTSHOWHINTCHANGED),
                     OnMessage<&TControl::CMEnabledChanged>(CM_ENABLEDCHANGED),
                     OnMessage<&TControl::CMColorChanged>(CM_COLORCHANGED),
                     OnMessage<&TControl::CMFontChanged>(CM_FONTCHANGED),
                     OnMessage<&TControl::CMTextChanged>(CM_TEXTCHANGED),
                     OnMessage<&TControl::CMVisibleChanged>(CM_VISIBLECHANGED),
                 });
    return table;
}

// Default handling comes before the events, so an event handler sees the control after it has
// reacted to the press. The subtraction of 2 turns a double click into its plain press, so that
// one comparison finds the button.
void TControl::WMMouseDown(TWMMouse& Message) {
    const bool dbl = Message.Msg == WM_LBUTTONDBLCLK || Message.Msg == WM_RBUTTONDBLCLK ||
                     Message.Msg == WM_MBUTTONDBLCLK;
    const UINT down = dbl ? Message.Msg - 2 : Message.Msg;
    TMouseButton b = down == WM_LBUTTONDOWN ? mbLeft : down == WM_RBUTTONDOWN ? mbRight : mbMiddle;
    CallDefault(Message);
    if (b == mbLeft) {
        // With the capture taken, the release reaches this control even when the mouse has left
        // it. The press only arms csClicked, and Click waits for the release. A double click calls
        // DblClick and does not arm, so its release brings no further Click.
        if (controlStyle_.Contains(csCaptureMouse)) SetMouseCapture(true);
        if (controlStyle_.Contains(csClickEvents) && !dbl) controlState_ << csClicked;
        if (dbl && controlStyle_.Contains(csClickEvents)) DblClick();
    }
    TShiftState s = KeysToShiftState(Message.Keys);
    if (dbl) s << ssDouble;
    if (!controlStyle_.Contains(csNoStdEvents)) MouseDown(b, s, Message.XPos, Message.YPos);
}

void TControl::WMMouseUp(TWMMouse& Message) {
    const TPoint pos = Message.Pos();
    TMouseButton b = Message.Msg == WM_LBUTTONUP   ? mbLeft
                     : Message.Msg == WM_RBUTTONUP ? mbRight
                                                   : mbMiddle;
    CallDefault(Message);
    if (b == mbLeft) {
        if (controlStyle_.Contains(csCaptureMouse)) SetMouseCapture(false);
        if (controlState_.Contains(csClicked)) {
            // The flag is cleared before Click runs, so messages handled inside the event cannot
            // click a second time. The release must fall inside the client area, with the right
            // and bottom edges excluded: at a width of 75, X = 74 clicks and X = 75 does not.
            // Click comes before MouseUp.
            controlState_ >> csClicked;
            TRect r = GetClientRect();
            if (pos.X >= r.Left && pos.X < r.Right && pos.Y >= r.Top && pos.Y < r.Bottom) Click();
        }
    }
    if (!controlStyle_.Contains(csNoStdEvents))
        MouseUp(b, KeysToShiftState(Message.Keys), pos.X, pos.Y);
    // A nonzero result means that the release has been dealt with already, and then no menu
    // appears. Showing the menu sets the result in turn, so the same click is not answered twice.
    if (b == mbRight && Message.Result == 0) {
        // A right click shows the control's popup menu (WM_CONTEXTMENU on the platform).
        TPopupMenu* menu = GetPopupMenu();
        if (menu && menu->AutoPopup()) {
            TPoint s = ClientToScreen(pos);
            menu->SetPopupComponent(this);
            menu->Popup(s.X, s.Y);
            Message.Result = 1;
        }
    }
}

void TControl::WMMouseMove(TWMMouse& Message) {
    CallDefault(Message);
    if (!controlStyle_.Contains(csNoStdEvents))
        MouseMove(KeysToShiftState(Message.Keys), Message.XPos, Message.YPos);
}

// Drops the capture and the armed click together. If csClicked stayed set, a later release over
// the control would click it although the press had been cancelled.
void TControl::WMCancelMode(TMessage& Message) {
    if (gCaptureControl == this) SetCaptureControl(nullptr);
    controlState_ >> csClicked;
    DefaultHandler(Message);
}

void TControl::CMMouseEnter(TMessage&) {
    mouseInside_ = true;
    if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::CMMouseLeave(TMessage&) {
    mouseInside_ = false;
    if (OnMouseLeave) OnMouseLeave(this);
}

// The whole rectangle counts as hit. ControlAtPos takes a zero answer as "not here" and looks
// further down, so a control with holes can answer zero for them.
void TControl::CMHitTest(TCMHitTest& Message) {
    Message.Result = HTCLIENT;
}

void TControl::CMParentFontChanged(TMessage&) {
    ParentFontChanged();
}

void TControl::CMParentColorChanged(TMessage&) {
    ParentColorChanged();
}

// Writes showHint_ directly, because SetShowHint would end the inheritance that is being followed
// here.
void TControl::CMParentShowHintChanged(TMessage&) {
    if (parentShowHint_ && parent_) {
        showHint_ = parent_->ShowHint();
        parentShowHint_ = true;
    }
}

void TControl::CMEnabledChanged(TMessage&) {
    Invalidate();
}
void TControl::CMColorChanged(TMessage&) {
    Invalidate();
}
void TControl::CMFontChanged(TMessage&) {
    Invalidate();
}
void TControl::CMTextChanged(TMessage&) {
    Invalidate();
}
void TControl::CMVisibleChanged(TMessage&) {}

// InsertControl comes first because the inherited font and colour are read through parent_. A null
// parent only detaches the control, which keeps the font, colour and hint flag it last had.
void TControl::SetParent(TWinControl* AParent) {
    if (parent_ == AParent) return;
    if (AParent == this) throw EInvalidOperation("A control cannot have itself as its parent");
    if (parent_) parent_->RemoveControl(this);
    if (AParent) {
        AParent->InsertControl(this);
        ParentFontChanged();
        ParentColorChanged();
        if (parentShowHint_) showHint_ = AParent->ShowHint();
    }
}

TComponent* TControl::GetParentComponent() const {
    return parent_;
}

// A component that is not a windowed control cannot be a parent and is ignored, so the present
// parent stays.
void TControl::SetParentComponent(TComponent* Value) {
    if (auto* w = dynamic_cast<TWinControl*>(Value)) SetParent(w);
}

// A refused size falls back to the old one, but the new position is still taken. CanResize may
// also alter the size in place, so the comparison with the present bounds has to come after it.
void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    if (!CanResize(AWidth, AHeight)) {
        AWidth = width_;
        AHeight = height_;
    }
    if (ALeft == left_ && ATop == top_ && AWidth == width_ && AHeight == height_) return;
    // The old area has to be invalidated before the fields change, since the rectangle is worked
    // out from them. The second call, after the change, covers the new area.
    InvalidateControl(visible_, false);
    left_ = ALeft;
    top_ = ATop;
    width_ = AWidth;
    height_ = AHeight;
    // While scaling_ is set, the reference for the anchors stays as it was. Otherwise a move made
    // by the parent's own layout would become the new starting point for the next one.
    if (!scaling_) UpdateAnchorRules();
    Invalidate();
    RequestAlign();
    if (!ComponentState().Contains(csLoading)) Resize();
}

// The event speaks first and the constraints have the last word: if a handler asks for a width of
// 300 and MaxWidth is 200, the result is 200. Returning false rejects the size altogether, while a
// clamped size still counts as accepted.
bool TControl::CanResize(int& NewWidth, int& NewHeight) {
    bool ok = true;
    if (OnCanResize) OnCanResize(this, NewWidth, NewHeight, ok);
    if (!ok) return false;
    const TSizeConstraints* c = constraints_.get();
    if (c->MinWidth() > 0 && NewWidth < c->MinWidth()) NewWidth = c->MinWidth();
    if (c->MaxWidth() > 0 && NewWidth > c->MaxWidth()) NewWidth = c->MaxWidth();
    if (c->MinHeight() > 0 && NewHeight < c->MinHeight()) NewHeight = c->MinHeight();
    if (c->MaxHeight() > 0 && NewHeight > c->MaxHeight()) NewHeight = c->MaxHeight();
    return true;
}

void TControl::Resize() {
    if (OnResize) OnResize(this);
}

// Only records bounds that have already taken effect elsewhere. It does not repaint, align or
// raise an event; WMWindowPosChanged does what is needed after it.
void TControl::UpdateBoundsRect(const TRect& r) {
    left_ = r.Left;
    top_ = r.Top;
    width_ = r.Width();
    height_ = r.Height();
}

// Stores the control's bounds together with the parent's client size at the same moment.
// AlignControls works out later positions from this pair, so both halves must be taken together.
// Asking for the parent's client rectangle can create the parent's window.
void TControl::UpdateAnchorRules() {
    anchorRules_ = BoundsRect();
    if (parent_) {
        TRect pr = parent_->ClientRect();
        anchorParentWidth_ = pr.Width();
        anchorParentHeight_ = pr.Height();
    }
}

TRect TControl::GetClientRect() const {
    return {0, 0, width_, height_};
}

// Adds the wanted change to the outer width, so the frame keeps its thickness: with a width of
// 200, a client width of 192 and v = 100, the new width is 108.
void TControl::SetClientWidth(int v) {
    SetWidth(width_ - ClientWidth() + v);
}
void TControl::SetClientHeight(int v) {
    SetHeight(height_ - ClientHeight() + v);
}

// Adds up the offsets along the graphic part of the chain until a windowed parent gives its true
// origin on the screen. Without a parent, the control's own position serves as the origin.
TPoint TControl::GetClientOrigin() const {
    if (!parent_) return {left_, top_};
    TPoint p = parent_->ClientOrigin();
    return {p.X + left_, p.Y + top_};
}

TPoint TControl::ClientToScreen(TPoint p) const {
    TPoint o = ClientOrigin();
    return {p.X + o.X, p.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint p) const {
    TPoint o = ClientOrigin();
    return {p.X - o.X, p.Y - o.Y};
}

// Changing the alignment puts the anchors back to left and top. The anchor reference is taken
// again only when alNone is entered or left, because AlignControls uses it for alNone controls
// alone.
void TControl::SetAlign(TAlign v) {
    if (align_ == v) return;
    TAlign old = align_;
    align_ = v;
    anchors_ = TAnchors{akLeft, akTop};
    if (old == alNone || v == alNone) UpdateAnchorRules();
    RequestAlign();
}

void TControl::SetAnchors(TAnchors v) {
    if (anchors_ == v) return;
    anchors_ = v;
    UpdateAnchorRules();
}

void TControl::RequestAlign() {
    if (parent_) parent_->AlignControl(this);
}

// Rounds halves away from zero, for negative positions too: at 120/96, 10 becomes 13 and -10
// becomes -13. The width is the distance between the scaled edges, so neighbours keep touching:
// left 1 and width 1 give edges 1 and 3, hence width 2, and a neighbour at 2 also moves to 3.
void TControl::ChangeScale(int M, int D) {
    if (M == D || D == 0) return;
    scaling_ = true;
    auto mul = [M, D](int v) { return int((int64_t(v) * M + (v >= 0 ? D / 2 : -D / 2)) / D); };
    SetBounds(mul(left_), mul(top_), mul(left_ + width_) - mul(left_),
              mul(top_ + height_) - mul(top_));
    // The anchor reference was held back during the scaled SetBounds and is now taken once from
    // the result. An inherited font is not scaled here, as it follows the parent's.
    scaling_ = false;
    UpdateAnchorRules();
    if (!parentFont_) font_->SetSize(mul(font_->Size()));
}

// VisibleChanging runs while the old state still holds. The parent then aligns again, because
// hidden controls take no space in its layout.
void TControl::SetVisible(bool v) {
    if (visible_ == v) return;
    VisibleChanging();
    visible_ = v;
    Perform(CM_VISIBLECHANGED, v ? 1 : 0, 0);
    RequestAlign();
    // Passes true instead of visible_: after hiding, visible_ is false, yet the area the control
    // leaves must still be repainted.
    InvalidateControl(true, false);
}

// Goes up the chain first, so every ancestor is made visible too; a visible child in a hidden
// parent would not be seen.
void TControl::Show() {
    if (parent_) parent_->Show();
    SetVisible(true);
}

void TControl::Hide() {
    SetVisible(false);
}

void TControl::SetEnabled(bool v) {
    if (enabled_ == v) return;
    enabled_ = v;
    Perform(CM_ENABLEDCHANGED, 0, 0);
}

bool TControl::IsEnabledChain() const {
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->enabled_) return false;
    return true;
}

bool TControl::MouseCapture() const {
    return gCaptureControl == this;
}

// Releasing works only for the present holder, so a control cannot take the capture away from
// another one by passing false.
void TControl::SetMouseCapture(bool v) {
    if (MouseCapture() == v) return;
    SetCaptureControl(v ? this : nullptr);
}

// Setting a colour ends the inheritance, even when the value equals the inherited one. That is why
// the early return also asks for parentColor_ to be off.
void TControl::SetColor(TColor v) {
    if (color_ == v && !parentColor_) return;
    color_ = v;
    parentColor_ = false;
    Perform(CM_COLORCHANGED, 0, 0);
}

void TControl::SetParentColor(bool v) {
    if (parentColor_ == v) return;
    parentColor_ = v;
    if (v) ParentColorChanged();
}

// Writes color_ directly, since SetColor would switch parentColor_ off. The message then lets a
// windowed control hand the colour on to its own children.
void TControl::ParentColorChanged() {
    if (!parentColor_ || !parent_) return;
    color_ = parent_->Color();
    Perform(CM_COLORCHANGED, 0, 0);
}

void TControl::SetParentFont(bool v) {
    if (parentFont_ == v) return;
    parentFont_ = v;
    if (v) ParentFontChanged();
}

void TControl::ParentFontChanged() {
    if (!parentFont_ || !parent_) return;
    font_->Assign(parent_->Font());
    parentFont_ = true;  // assigning the parent's font is not a change of one's own
}

void TControl::FontChanged() {
    // A font set on the control itself ends the inheritance; the parent's, assigned in
    // ParentFontChanged, does not (it sets the flag back right after).
    parentFont_ = false;
    Perform(CM_FONTCHANGED, 0, 0);
}

// Has no early return: setting the value it already has still makes the flag the control's own and
// tells the children.
void TControl::SetShowHint(bool v) {
    showHint_ = v;
    parentShowHint_ = false;
    Perform(CM_SHOWHINTCHANGED, 0, 0);
}

void TControl::SetParentShowHint(bool v) {
    if (parentShowHint_ == v) return;
    parentShowHint_ = v;
    if (v && parent_) showHint_ = parent_->ShowHint();
}

// The request for a notice pairs with Notification, which clears the pointer when the menu goes
// away.
void TControl::SetPopupMenu(TPopupMenu* v) {
    popupMenu_ = v;
    if (v) v->FreeNotification(this);
}

void TControl::SetCursor(TCursor v) {
    if (cursor_ == v) return;
    cursor_ = v;
    Perform(CM_CURSORCHANGED, 0, 0);
}

// The comparison uses GetText rather than text_, because the text of a control with a window may
// have been changed in the window itself.
void TControl::SetText(const AnsiString& v) {
    if (GetText() == v) return;
    SetTextImpl(v);
    Perform(CM_TEXTCHANGED, 0, 0);
}

void TControl::SetTextImpl(const AnsiString& v) {
    Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(v.c_str()));
}

// A graphic control has no window, so its rectangle is invalidated in the parent's.
// HandleAllocated only looks and does not create a window just to repaint it. An opaque control
// covers its whole area, so the erasing of the background is left out.
void TControl::InvalidateControl(bool IsVisible, bool) {
    if (!parent_ || !IsVisible || !parent_->HandleAllocated()) return;
    TRect r = BoundsRect();
    InvalidateRect(parent_->WindowHandle(), &r, !controlStyle_.Contains(csOpaque));
}

void TControl::Invalidate() {
    InvalidateControl(visible_, controlStyle_.Contains(csOpaque));
}

void TControl::Repaint() {
    Invalidate();
    Update();
}

// Passes the request up until a windowed ancestor repaints its window at once.
void TControl::Update() {
    if (parent_) parent_->Update();
}

// The last entry of the parent's list is the top one: it is painted last and hit first. The index
// counts the control itself, which is removed before it is put back.
void TControl::BringToFront() {
    if (parent_) parent_->SetZOrderPosition(this, parent_->ControlCount() - 1);
}

void TControl::SendToBack() {
    if (parent_) parent_->SetZOrderPosition(this, 0);
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
    if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

// ---- TWinControl ----

const TPropTable& TWinControl::StaticPropTable() {
    static const TPropTable t{
        &TControl::StaticPropTable(),
        {PublishedProp<&TWinControl::TabOrder, &TWinControl::SetTabOrder>("TabOrder", -1),
         PublishedProp<&TWinControl::TabStop, &TWinControl::SetTabStop>("TabStop", 0),
         PublishedProp<&TWinControl::Ctl3D, &TWinControl::SetCtl3D>("Ctl3D", 1),
         PublishedProp<&TWinControl::ParentCtl3D, &TWinControl::SetParentCtl3D>("ParentCtl3D", 1),
         PublishedEvent<&TWinControl::OnKeyDown>("OnKeyDown"),
         PublishedEvent<&TWinControl::OnKeyUp>("OnKeyUp"),
         PublishedEvent<&TWinControl::OnKeyPress>("OnKeyPress"),
         PublishedEvent<&TWinControl::OnEnter>("OnEnter"),
         PublishedEvent<&TWinControl::OnExit>("OnExit"),
         PublishedEvent<&TWinControl::OnMouseWheel>("OnMouseWheel")}};
    return t;
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
    // This flag comes first because AlignControl and GetClientRect both check it. Without it, the
    // removal of each child would lay out the dying control again or create a window for it. The
    // children are only detached here, not deleted.
    SetState(csDestroying, true);
    // The children let go of this parent first (their windows go with this one).
    while (!controls_.empty()) {
        TControl* c = controls_.back();
        RemoveControl(c);
    }
    DestroyHandle();
    // Has to happen here and not be left to the base destructor: by then the object is no longer a
    // TWinControl, the cast in RemoveControl would fail, and the entry in the parent's tab list
    // would stay behind.
    if (parent_) parent_->RemoveControl(this);
}

// Reads back the pointer that CreateHandle attached to the window. A window without that property
// gives null.
TWinControl* TWinControl::FromHandle(HWND Wnd) {
    return static_cast<TWinControl*>(GetProp(Wnd, kControlProp));
}

TWinControl* FindControl(HWND Wnd) {
    return Wnd ? TWinControl::FromHandle(Wnd) : nullptr;
}

// Creates the window on first use, with the parents' windows made first. The second test is there
// in case making those has already given this control its own.
HWND TWinControl::Handle() {
    if (!handle_) {
        if (parent_) parent_->HandleNeeded();
        if (!handle_) CreateHandle();
    }
    return handle_;
}

// Collects from the stored fields what a new window needs, which is how a recreated window gets
// its old text, place and state back. Asking for the parent's handle creates the windows up the
// chain.
void TWinControl::CreateParams(TCreateParams& Params) {
    Params = TCreateParams{};
    Params.Caption = text_;
    Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (controlStyle_.Contains(csAcceptsControls)) {
        Params.Style |= WS_CLIPCHILDREN;
        Params.ExStyle |= WS_EX_CONTROLPARENT;
    }
    if (tabStop_) Params.Style |= WS_TABSTOP;
    if (!enabled_) Params.Style |= WS_DISABLED;
    Params.X = left_;
    Params.Y = top_;
    Params.Width = width_;
    Params.Height = height_;
    Params.WndParent = parent_ ? parent_->Handle() : nullptr;
    Params.WindowClassStyle = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    Params.WinClassName = ClassName();
}

// The property is attached after CreateWnd, so FindControl does not know the window during the
// messages of its creation. The children's anchor reference is then renewed, as the client size
// now comes from a real window.
void TWinControl::CreateHandle() {
    if (handle_) return;
    CreateWnd();
    SetProp(handle_, kControlProp, this);
    for (TControl* c : controls_) c->UpdateAnchorRules();
}

void TWinControl::CreateWnd() {
    TCreateParams params;
    CreateParams(params);
    if (parent_ == nullptr && !(params.Style & WS_CHILD)) {
        // A top-level window.
    } else if (!params.WndParent) {
        throw EInvalidOperation("Control '" + Name() + "' has no parent window");
    }
    WNDCLASS wc;
    // A window class that exists already lends its procedure, which DefaultHandler later calls for
    // whatever the control does not handle. Otherwise the class is registered under the control's
    // class name and defWndProc_ stays null.
    if (!GetClassInfo(nullptr, params.WinClassName.c_str(), &wc)) {
        WNDCLASS n;
        n.style = params.WindowClassStyle;
        n.lpszClassName = params.WinClassName.c_str();
        RegisterClass(n);
        defWndProc_ = nullptr;
    } else {
        defWndProc_ = wc.lpfnWndProc;
    }
    CreateWindowHandle(params);
    // handle_ is not set from a return value but by the first message inside the handler of
    // CreateWindowHandle. If it is still null here, no window came into being.
    if (!handle_) throw EInvalidOperation("Error creating window of " + Name());
    if (!savedText_.empty()) savedText_.clear();
}

// The handler keeps a plain pointer to the control, so the window must not outlive it; the
// destructor sees to that with DestroyHandle. handle_ is set at the first message, because
// DefaultHandler needs it to pass messages on while the window is still being created.
void TWinControl::CreateWindowHandle(const TCreateParams& Params) {
    CreateWindowWithHandler(
        Params.ExStyle, Params.WinClassName.c_str(), Params.Caption.c_str(), Params.Style, Params.X,
        Params.Y, Params.Width, Params.Height, Params.WndParent, nullptr,
        [this](HWND wnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            if (!handle_) handle_ = wnd;  // the first message of a new window
            TMessage m;
            m.Msg = msg;
            m.WParam = w;
            m.LParam = l;
            MainWndProc(m);
            return m.Result;
        },
        Params.Param);
}

// Exceptions end here, so they do not run through the window procedure into the system. Only
// Exception and its descendants are caught and reported.
void TWinControl::MainWndProc(TMessage& Message) {
    try {
        WndProc(Message);
    } catch (const Exception& e) {
        Application->HandleException(this, e);
    }
}

// Saves the text before the window goes, because the window may hold a newer one than text_.
// CreateParams uses it for the next window.
void TWinControl::DestroyWnd() {
    text_ = GetText();
    DestroyWindowHandle();
}

// The flag keeps GetClientRect from creating a new window in the middle of this. The property goes
// first, so FindControl stops finding the control, while handle_ stays set until the end because
// the window still receives messages during DestroyWindow.
void TWinControl::DestroyWindowHandle() {
    controlState_ << csDestroyingHandle;
    HWND h = handle_;
    if (h) {
        RemoveProp(h, kControlProp);
        DestroyWindow(h);
    }
    handle_ = nullptr;
    controlState_ >> csDestroyingHandle;
}

// The children go first, so that each one saves its text and clears its handle. Destroying the
// parent's window alone would take their windows too and leave them with dead handles. showing_ is
// reset so that a later UpdateShowing starts from a hidden state.
void TWinControl::DestroyHandle() {
    if (!handle_) return;
    for (TControl* c : controls_)
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
    DestroyWnd();
    showing_ = false;
}

// The focus has to be asked for before the window goes, since a destroyed window cannot have it.
// UpdateControlState then creates the new window if the control is to be seen; otherwise it is
// made when first needed.
void TWinControl::RecreateWnd() {
    if (!handle_) return;
    bool focused = Focused();
    DestroyHandle();
    UpdateControlState();
    if (focused && CanFocus()) SetFocus();
}

void TWinControl::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_SETFOCUS: {
            TCustomForm* form = GetParentForm(this);
            // The form may refuse the change of focus, and then the message stops here without
            // reaching a handler. The form itself is left out, as it has no need to ask itself.
            if (form && form != this && !form->SetFocusedControl(this)) return;
            break;
        }
        case WM_KILLFOCUS:
            if (controlState_.Contains(csFocusing)) return;
            break;
        default:
            // The wheel is excluded because its position is in screen coordinates, unlike that of
            // the other mouse messages. WMMouseWheel handles it and passes it up the parents.
            if (IsMouseMsg(Message.Msg) && Message.Msg != WM_MOUSEWHEEL) {
                // Mouse messages over a graphic child (or held by one) go to it.
                TControl* target = nullptr;
                TPoint p = LParamToPoint(Message.LParam);
                // A graphic child that holds the mouse gets the message wherever the pointer is.
                // Otherwise the graphic child under the point gets it, unless another control
                // holds the mouse. Windowed children are not sought, as they have windows of their
                // own to receive messages.
                if (gCaptureControl && gCaptureControl->Parent() == this &&
                    !dynamic_cast<TWinControl*>(gCaptureControl)) {
                    target = gCaptureControl;
                } else if (!gCaptureControl || gCaptureControl == this) {
                    TControl* c = ControlAtPos(p, false);
                    if (c && !dynamic_cast<TWinControl*>(c)) target = c;
                }
                if (target) {
                    TMessage m = Message;
                    // The position is moved into the child's own coordinates: (50, 40) over a
                    // child at (30, 10) becomes (20, 30). A copy is sent so that the original
                    // message keeps its coordinates, and only the result is brought back.
                    m.LParam = MAKELPARAM(p.X - target->Left(), p.Y - target->Top());
                    target->Perform(m.Msg, m.WParam, m.LParam);
                    Message.Result = m.Result;
                    return;
                }
            }
    }
    TControl::WndProc(Message);
}

// Without a window the text messages are answered from text_ by the base class. With one, the
// message goes to the procedure that CreateWnd remembered, so a native control acts as usual.
void TWinControl::DefaultHandler(TMessage& Message) {
    if (!handle_) {
        TControl::DefaultHandler(Message);
        return;
    }
    Message.Result =
        CallWindowProc(defWndProc_, handle_, Message.Msg, Message.WParam, Message.LParam);
}

AnsiString TWinControl::GetText() const {
    if (!handle_) return text_;
    return GetWindowTextOf(handle_);
}

// Both places are set: the window shows the text, and text_ serves while there is no window.
void TWinControl::SetTextImpl(const AnsiString& v) {
    if (handle_) SetWindowText(handle_, v.c_str());
    text_ = v;
}

// Several messages share a handler, so a change to it touches them all: CMFontChanged also serves
// CM_COLORCHANGED, WMSetFocus also serves WM_KILLFOCUS, and CMDialogKey passes on CM_DIALOGCHAR
// and CM_FOCUSCHANGED too. Messages listed nowhere here are sought in the table of TControl.
const TMessageTable& TWinControl::ClassMessages() {
    static const TMessageTable table(
        &TControl::ClassMessages(),
        {
            OnMessage<&TWinControl::WMPaint>(WM_PAINT),
            OnMessage<&TWinControl::WMEraseBkgnd>(WM_ERASEBKGND),
            OnMessage<&TWinControl::WMWindowPosChanged>(WM_WINDOWPOSCHANGED),
            OnMessage<&TWinControl::WMSetFocus>(WM_SETFOCUS),
            OnMessage<&TWinControl::WMSetFocus>(WM_KILLFOCUS),
            OnMessage<&TWinControl::CMEnter>(CM_ENTER),
            OnMessage<&TWinControl::CMExit>(CM_EXIT),
            OnMessage<&TWinControl::CNKeyDown>(CN_KEYDOWN),
            OnMessage<&TWinControl::CNKeyDown>(CN_SYSKEYDOWN),
            OnMessage<&TWinControl::CMChildKey>(CM_CHILDKEY),
            OnMessage<&TWinControl::CMDialogKey>(CM_DIALOGKEY),
            OnMessage<&TWinControl::CMDialogKey>(CM_DIALOGCHAR),
            OnMessage<&TWinControl::CMDialogKey>(CM_FOCUSCHANGED),
            OnMessage<&TWinControl::CNChar>(CN_CHAR),
            OnMessage<&TWinControl::CNChar>(CN_SYSCHAR),
            OnMessage<&TWinControl::WMKeyDown>(WM_KEYDOWN),
            OnMessage<&TWinControl::WMKeyDown>(WM_SYSKEYDOWN),
            OnMessage<&TWinControl::WMKeyUp>(WM_KEYUP),
            OnMessage<&TWinControl::WMKeyUp>(WM_SYSKEYUP),
            OnMessage<&TWinControl::WMChar>(WM_CHAR),
            OnMessage<&TWinControl::WMMouseWheel>(WM_MOUSEWHEEL),
            OnMessage<&TWinControl::WMSetCursor>(WM_SETCURSOR),
            OnMessage<&TWinControl::CMShowingChanged>(CM_SHOWINGCHANGED),
            OnMessage<&TWinControl::CMVisibleChanged>(CM_VISIBLECHANGED),
            OnMessage<&TWinControl::CMEnabledChanged>(CM_ENABLEDCHANGED),
            OnMessage<&TWinControl::CMFontChanged>(CM_FONTCHANGED),
            OnMessage<&TWinControl::CMFontChanged>(CM_COLORCHANGED),
            OnMessage<&TWinControl::CMShowHintChanged>(CM_SHOWHINTCHANGED),
            OnMessage<&TWinControl::CMCtl3DChanged>(CM_CTL3DCHANGED),
            OnMessage<&TWinControl::CMParentCtl3DChanged>(CM_PARENTCTL3DCHANGED),
            OnMessage<&TWinControl::WMGetDlgCode>(WM_GETDLGCODE),
            OnMessage<&TWinControl::WMCommand>(WM_COMMAND),
            OnMessage<&TWinControl::WMCtlColor>(WM_CTLCOLOREDIT),
            OnMessage<&TWinControl::WMCtlColor>(WM_CTLCOLORSTATIC),
            OnMessage<&TWinControl::WMCtlColor>(WM_CTLCOLORLISTBOX),
            OnMessage<&TWinControl::WMCtlColor>(WM_CTLCOLORBTN),
            OnMessage<&TWinControl::WMDrawItem>(WM_DRAWITEM),
            OnMessage<&TWinControl::WMMeasureItem>(WM_MEASUREITEM),
            OnMessage<&TWinControl::WMNotify>(WM_NOTIFY),
            OnMessage<&TWinControl::WMScroll>(WM_HSCROLL),
            OnMessage<&TWinControl::WMScroll>(WM_VSCROLL),
        });
    return table;
}

void TWinControl::WMPaint(TMessage& Message) {
    PaintHandler(Message);
}

// Reports the background as erased without drawing anything, so the filling is left to the
// painting itself.
void TWinControl::WMEraseBkgnd(TWMEraseBkgnd& Message) {
    Message.Result = 1;
}

// Takes over the bounds the window really has, whoever moved it. The window's rectangle is in
// screen coordinates and is turned into the parent's for a child window. When nothing differs
// nothing follows, which ends the circle of SetBounds, message and SetBounds.
void TWinControl::WMWindowPosChanged(TMessage& Message) {
    DefaultHandler(Message);
    RECT r;
    GetWindowRect(handle_, &r);
    TPoint o{r.Left, r.Top};
    if (parent_) {
        HWND up = GetParent(handle_);
        if (up && (GetWindowLongPtr(handle_, GWL_STYLE) & WS_CHILD)) ::ScreenToClient(up, &o);
    }
    TRect nb{o.X, o.Y, o.X + r.Width(), o.Y + r.Height()};
    if (!(nb == BoundsRect())) {
        // Has to be worked out before UpdateBoundsRect overwrites the old size. A mere move does
        // not lay out the children again and raises no OnResize.
        bool sized = nb.Width() != width_ || nb.Height() != height_;
        UpdateBoundsRect(nb);
        if (!realigning_) RequestAlign();
        if (sized) {
            Realign();
            if (!ComponentState().Contains(csLoading)) Resize();
        }
    }
}

void TWinControl::WMSetFocus(TMessage& Message) {
    DefaultHandler(Message);
}

void TWinControl::CMEnter(TMessage&) {
    DoEnter();
}

void TWinControl::CMExit(TMessage&) {
    DoExit();
}

// Offers a key to others before the control gets it: first to the popup menus up the chain, then
// to the parents through CM_CHILDKEY, then to the form as a dialog key. The result is 1 from the
// start, so each early return means "used up"; only a key that nobody took reaches the 0 at the
// end.
void TWinControl::CNKeyDown(TWMKey& Message) {
    Message.Result = 1;
    const Word key = Message.CharCode;
    if (!ComponentState().Contains(csDesigning)) {
        // A shortcut of a popup menu of this control or of a parent runs its item.
        TShiftState shift = KeyDataToShiftState(Message.KeyData);
        for (TControl* c = this; c; c = c->Parent())
            if (c->PopupMenu() && c->PopupMenu()->IsShortCut(key, shift)) return;
        if (Perform(CM_CHILDKEY, key, LPARAM(reinterpret_cast<intptr_t>(this))) != 0) return;
        // The mask is the answer by which a control claims such a key for itself. A control that
        // reports DLGC_WANTTAB keeps Tab; for any other the form is asked and may move the focus.
        // Keys outside this list have a mask of 0 and skip the form.
        LRESULT mask = 0;
        switch (key) {
            case VK_TAB:
                mask = DLGC_WANTTAB;
                break;
            case VK_LEFT:
            case VK_RIGHT:
            case VK_UP:
            case VK_DOWN:
                mask = DLGC_WANTARROWS;
                break;
            case VK_RETURN:
            case VK_EXECUTE:
            case VK_ESCAPE:
            case VK_CANCEL:
                mask = DLGC_WANTALLKEYS;
                break;
            default:
                break;
        }
        if (mask != 0 && Perform(CM_WANTSPECIALKEY, key, 0) == 0 &&
            (Perform(WM_GETDLGCODE, 0, 0) & mask) == 0) {
            TCustomForm* form = GetParentForm(this);
            if (form && form->Perform(CM_DIALOGKEY, key, Message.KeyData) != 0) return;
        }
    }
    Message.Result = 0;
}

// Climbs from parent to parent until one answers with a nonzero result. At the top, where there is
// no parent, the answer is 0 and the key stays free.
void TWinControl::CMChildKey(TCMChildKey& Message) {
    Message.Result =
        parent_ ? parent_->Perform(CM_CHILDKEY, Message.Raw->WParam, Message.Raw->LParam) : 0;
}

void TWinControl::CMDialogKey(TMessage& Message) {
    Broadcast(Message);
}

void TWinControl::CNChar(TWMChar& Message) {
    // A character the control does not take may be a dialog character (an accelerator).
    Message.Result = 0;
    // A system character goes to the form in any case, a plain one only when the control does not
    // ask for characters. Otherwise typing into an edit field would set off accelerators.
    if (!ComponentState().Contains(csDesigning) &&
        (Message.Msg == CN_SYSCHAR || (Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS) == 0))
        if (TCustomForm* form = GetParentForm(this))
            Message.Result = form->Perform(CM_DIALOGCHAR, Message.CharCode, Message.KeyData) != 0;
}

// When DoKeyDown returns true, the key has been swallowed and the native control does not see it.
// Key up and characters work in the same way.
void TWinControl::WMKeyDown(TMessage& Message) {
    if (!DoKeyDown(Message)) DefaultHandler(Message);
}

void TWinControl::WMKeyUp(TMessage& Message) {
    if (!DoKeyUp(Message)) DefaultHandler(Message);
}

void TWinControl::WMChar(TMessage& Message) {
    if (!DoKeyPress(Message)) DefaultHandler(Message);
}

// A wheel turn that no event handles moves up to the parent, so turning it over a small control
// can still scroll the panel around it.
void TWinControl::WMMouseWheel(TWMMouseWheel& Message) {
    if (DoMouseWheel(KeysToShiftState(Message.Keys), Message.WheelDelta, Message.Pos())) {
        Message.Result = 1;
    } else if (parent_) {
        Message.Result = parent_->Perform(WM_MOUSEWHEEL, Message.Raw->WParam, Message.Raw->LParam);
    }
}

void TWinControl::WMSetCursor(TWMSetCursor& Message) {
    // The cursor of the control under the mouse, else the screen's, else the default.
    if (Message.HitTest == HTCLIENT && Screen) {
        TCursor c = Screen->Cursor();
        // A cursor set on the screen object comes before those of the controls. Otherwise the
        // child under the mouse decides, and a child with crDefault takes this control's cursor.
        // If that is crDefault too, the default handling picks one.
        if (c == crDefault) {
            TPoint p;
            GetCursorPos(&p);
            TControl* under = ControlAtPos(ScreenToClient(p), false);
            c = under ? under->Cursor() : cursor_;
            if (c == crDefault) c = cursor_;
        }
        if (c != crDefault) {
            ::SetCursor(Screen->Cursors(c));
            Message.Result = 1;
            return;
        }
    }
    CallDefault(Message);
}

// The flags leave size, place, order and activation alone, so only the visibility changes and
// showing a control does not take the focus away.
void TWinControl::CMShowingChanged(TMessage&) {
    if (handle_)
        SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE |
                         (showing_ ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void TWinControl::CMVisibleChanged(TMessage&) {
    UpdateControlState();
}

void TWinControl::CMEnabledChanged(TMessage&) {
    // A disabled control cannot keep the form's active control inside it, so the form is told to
    // drop it, whether that is this control or one below it.
    if (!enabled_ && parent_) {
        TCustomForm* form = GetParentForm(this);
        if (form && form->ActiveControl() && ContainsControl(form->ActiveControl()))
            form->SetActiveControlDirect(nullptr);
    }
    if (handle_) EnableWindow(handle_, enabled_);
}

// Tells the children that a font or colour of their parent has changed, and each one decides by
// its own flag whether to follow. The loop runs over a copy, because handlers may add or remove
// controls meanwhile.
void TWinControl::CMFontChanged(TMessage& Message) {
    Invalidate();
    const UINT msg = Message.Msg == CM_FONTCHANGED ? CM_PARENTFONTCHANGED : CM_PARENTCOLORCHANGED;
    for (TControl* c : std::vector<TControl*>(controls_)) c->Perform(msg, 0, 0);
}

void TWinControl::CMShowHintChanged(TMessage&) {
    for (TControl* c : std::vector<TControl*>(controls_))
        c->Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
}

void TWinControl::CMCtl3DChanged(TMessage&) {
    for (TControl* c : std::vector<TControl*>(controls_)) c->Perform(CM_PARENTCTL3DCHANGED, 0, 0);
}

void TWinControl::CMParentCtl3DChanged(TMessage&) {
    if (parentCtl3D_ && parent_) {
        ctl3D_ = parent_->Ctl3D();
        Perform(CM_CTL3DCHANGED, 0, 0);
    }
}

void TWinControl::WMGetDlgCode(TMessage& Message) {
    DefaultHandler(Message);
}

// Windows sends many notices to the parent although they concern a child. They are given back to
// that child with CN_BASE added to the number, so it can tell them from its own messages. A null,
// own or unknown window returns false, and the caller then uses the inherited handling.
bool TWinControl::ReflectToChild(HWND From, TMessage& Message) {
    TWinControl* child = From && From != handle_ ? FindControl(From) : nullptr;
    if (!child) return false;
    Message.Result = child->Perform(CN_BASE + Message.Msg, Message.WParam, Message.LParam);
    return true;
}

// The result is written to the raw message, behind the back of the typed view, so the view is
// loaded again afterwards. The other reflecting handlers below follow the same pattern.
void TWinControl::WMCommand(TWMCommand& Message) {
    if (!ReflectToChild(Message.Ctl, *Message.Raw)) Inherited(*Message.Raw);
    Message.Load();
}

void TWinControl::WMNotify(TWMNotify& Message) {
    if (!ReflectToChild(Message.NMHdr->hwndFrom, *Message.Raw)) Inherited(*Message.Raw);
    Message.Load();
}

void TWinControl::WMCtlColor(TWMCtlColor& Message) {
    if (!ReflectToChild(Message.ChildWnd, *Message.Raw)) Inherited(*Message.Raw);
    Message.Load();
}

// For a menu item, the field holds a menu and not a window, so it is not looked up.
void TWinControl::WMDrawItem(TWMDrawItem& Message) {
    HWND from =
        Message.DrawItemStruct->CtlType != ODT_MENU ? Message.DrawItemStruct->hwndItem : nullptr;
    if (!ReflectToChild(from, *Message.Raw)) Inherited(*Message.Raw);
    Message.Load();
}

// This message carries no window handle, only the number of the control, so the child is found by
// comparing that number with the ID of each child window.
void TWinControl::WMMeasureItem(TWMMeasureItem& Message) {
    HWND from = nullptr;
    if (Message.MeasureItemStruct->CtlType != ODT_MENU)
        for (TControl* c : controls_) {
            auto* w = dynamic_cast<TWinControl*>(c);
            if (w && w->handle_ &&
                GetWindowLongPtr(w->handle_, GWL_ID) == intptr_t(Message.MeasureItemStruct->CtlID))
                from = w->handle_;
        }
    if (!ReflectToChild(from, *Message.Raw)) Inherited(*Message.Raw);
    Message.Load();
}

void TWinControl::WMScroll(TWMScroll& Message) {
    if (!ReflectToChild(Message.ScrollBar, *Message.Raw)) Inherited(*Message.Raw);
    Message.Load();
}

// A form with KeyPreview sees the key first and may end it there. The handler gets the key by
// reference: setting it to 0 swallows it, and another value is written back so that the default
// handling works with the replaced key.
bool TWinControl::DoKeyDown(TMessage& Message) {
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview() && form->DoKeyDown(Message)) return true;
    Word key = Word(Message.WParam);
    if (!controlStyle_.Contains(csNoStdEvents)) {
        KeyDown(key, KeyDataToShiftState(Message.LParam));
        Message.WParam = key;
        if (key == 0) return true;
    }
    return false;
}

bool TWinControl::DoKeyUp(TMessage& Message) {
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview() && form->DoKeyUp(Message)) return true;
    Word key = Word(Message.WParam);
    if (!controlStyle_.Contains(csNoStdEvents)) {
        KeyUp(key, KeyDataToShiftState(Message.LParam));
        Message.WParam = key;
        if (key == 0) return true;
    }
    return false;
}

bool TWinControl::DoKeyPress(TMessage& Message) {
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview() && form->DoKeyPress(Message)) return true;
    char ch = char(Message.WParam);
    if (!controlStyle_.Contains(csNoStdEvents)) {
        KeyPress(ch);
        // The cast to BYTE matters where char is signed: the character 0xE9 is -23 there and would
        // fill the upper bits of WParam, whereas the byte gives 233.
        Message.WParam = WPARAM(BYTE(ch));
        if (ch == 0) return true;
    }
    return false;
}

void TWinControl::KeyDown(Word& Key, TShiftState Shift) {
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
}
void TWinControl::KeyUp(Word& Key, TShiftState Shift) {
    if (OnKeyUp) OnKeyUp(this, Key, Shift);
}
void TWinControl::KeyPress(char& Key) {
    if (OnKeyPress) OnKeyPress(this, Key);
}
void TWinControl::DoEnter() {
    if (OnEnter) OnEnter(this);
}
void TWinControl::DoExit() {
    if (OnExit) OnExit(this);
}
bool TWinControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    bool handled = false;
    if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
    return handled;
}

// Both links are set before anything else runs, since the later steps read parent_. The anchor
// reference must be taken before RequestAlign, as the layout measures from it. A windowed child
// then gets its window if this control is showing; a graphic one only needs painting.
void TWinControl::InsertControl(TControl* AControl) {
    if (!AControl || AControl->parent_ == this) return;
    if (AControl->parent_) AControl->parent_->RemoveControl(AControl);
    AControl->parent_ = this;
    controls_.push_back(AControl);
    if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
        tabList_.push_back(w);
        if (w->parentCtl3D_) w->ctl3D_ = ctl3D_;
    }
    Perform(CM_CONTROLLISTCHANGE, WPARAM(reinterpret_cast<uintptr_t>(AControl)), 1);
    AControl->UpdateAnchorRules();
    AControl->RequestAlign();
    if (auto* w = dynamic_cast<TWinControl*>(AControl))
        w->UpdateControlState();
    else
        AControl->Invalidate();
}

// The list change is announced while the child is still linked, and the form is told before the
// child's window goes, so that it can let go of it. A graphic child is invalidated while parent_
// still leads to the window it is drawn in.
void TWinControl::RemoveControl(TControl* AControl) {
    auto it = std::find(controls_.begin(), controls_.end(), AControl);
    if (it == controls_.end()) return;
    Perform(CM_CONTROLLISTCHANGE, WPARAM(reinterpret_cast<uintptr_t>(AControl)), 0);
    if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
        TCustomForm* form = GetParentForm(this);
        if (form) form->ControlRemoved(w);
        w->DestroyHandle();
        tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), w), tabList_.end());
    } else {
        AControl->Invalidate();
    }
    if (gCaptureControl == AControl) SetCaptureControl(nullptr);
    // The position is looked up again, because the messages and notices above may have changed the
    // list and made the first iterator stale. Once the child is out, the remaining ones are laid
    // out over the freed space.
    controls_.erase(std::find(controls_.begin(), controls_.end(), AControl));
    AControl->parent_ = nullptr;
    Realign();
}

// A control counts as containing itself. Null gives false.
bool TWinControl::ContainsControl(const TControl* Control) const {
    for (const TControl* c = Control; c; c = c->parent_)
        if (c == this) return true;
    return false;
}

// Searches from the last control to the first, so the top one wins where they overlap. Only direct
// children are looked at, and disabled ones are passed over unless allowed, so the point then
// falls on whatever lies beneath them.
TControl* TWinControl::ControlAtPos(TPoint Pos, bool AllowDisabled) const {
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TControl* c = *it;
        if (!c->Visible() || (!AllowDisabled && !c->Enabled())) continue;
        TRect r = c->BoundsRect();
        if (Pos.X >= r.Left && Pos.X < r.Right && Pos.Y >= r.Top && Pos.Y < r.Bottom) {
            TMessage m;
            if (c->Perform(CM_HITTEST, 0, MAKELPARAM(Pos.X - r.Left, Pos.Y - r.Top)) != 0) return c;
        }
    }
    return nullptr;
}

// The first child that sets a nonzero result ends the round. They all work on the same message
// object, so a change made by one is seen by the next.
void TWinControl::Broadcast(TMessage& Message) {
    for (TControl* c : std::vector<TControl*>(controls_)) {
        c->WndProc(Message);
        if (Message.Result != 0) return;
    }
}

void TWinControl::GetChildren(const TGetChildProc& Proc, TComponent* Root) const {
    for (TControl* c : controls_)
        if (c->Owner() == Root) Proc(c);
}

void TWinControl::SetZOrderPosition(TControl* Control, int Position) {
    auto it = std::find(controls_.begin(), controls_.end(), Control);
    if (it == controls_.end()) return;
    controls_.erase(it);
    // The position counts in the list without the control. With three controls, position 2 is the
    // end of the remaining two and therefore the top.
    Position = std::clamp(Position, 0, int(controls_.size()));
    controls_.insert(controls_.begin() + Position, Control);
    if (auto* w = dynamic_cast<TWinControl*>(Control); w && w->handle_) {
        // The windows follow: the last of controls_ is on top.
        HWND after = HWND_TOP;
        // Walks down from the top to the control and remembers the last window passed, which is
        // its nearest windowed neighbour above. The window is placed right behind that one. If
        // there is none above, HWND_TOP remains.
        for (auto j = controls_.rbegin(); j != controls_.rend(); ++j) {
            if (*j == Control) break;
            if (auto* o = dynamic_cast<TWinControl*>(*j); o && o->handle_) after = o->handle_;
        }
        SetWindowPos(w->handle_, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    Control->Invalidate();
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    if (!CanResize(AWidth, AHeight)) {
        AWidth = width_;
        AHeight = height_;
    }
    if (ALeft == left_ && ATop == top_ && AWidth == width_ && AHeight == height_) return;
    // With a window the fields are not written here: SetWindowPos moves the window, and its
    // message brings the real bounds back through WMWindowPosChanged, along with alignment and
    // OnResize. Without a window, or with a minimized one, the lines below do that work
    // themselves.
    if (handle_ && !IsIconic(handle_)) {
        SetWindowPos(handle_, nullptr, ALeft, ATop, AWidth, AHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        // The window's WM_WINDOWPOSCHANGED has taken the bounds.
        if (!scaling_) UpdateAnchorRules();
        return;
    }
    bool sized = AWidth != width_ || AHeight != height_;
    left_ = ALeft;
    top_ = ATop;
    width_ = AWidth;
    height_ = AHeight;
    if (!scaling_) UpdateAnchorRules();
    if (!realigning_) RequestAlign();
    if (sized) {
        Realign();
        if (!ComponentState().Contains(csLoading)) Resize();
    }
}

void TWinControl::UpdateBoundsRect(const TRect& r) {
    TControl::UpdateBoundsRect(r);
}

// A window is made only for a control that has a parent or is a form, since CreateWnd would throw
// for others. Without a window the whole size counts as client area, because no frame is known
// yet.
TRect TWinControl::GetClientRect() const {
    // The window is made for the answer, as on the platform, once there is a place for it.
    if (!handle_ && !ComponentState().Contains(csDestroying) &&
        !controlState_.Contains(csDestroyingHandle) &&
        (parent_ || dynamic_cast<const TCustomForm*>(this)))
        const_cast<TWinControl*>(this)->HandleNeeded();
    if (!handle_) return {0, 0, width_, height_};
    RECT r;
    ::GetClientRect(handle_, &r);
    return r;
}

// Needs a real window and creates it if necessary, so even a plain conversion of coordinates can
// do so.
TPoint TWinControl::GetClientOrigin() const {
    POINT p{0, 0};
    HWND h = const_cast<TWinControl*>(this)->Handle();
    ::ClientToScreen(h, &p);
    return p;
}

// Calls may be nested, and each one needs its EnableAlign. Requests made meanwhile are remembered
// as one flag, and only the outermost EnableAlign carries them out.
void TWinControl::DisableAlign() {
    ++alignLevel_;
}

void TWinControl::EnableAlign() {
    if (--alignLevel_ == 0) {
        if (controlState_.Contains(csAlignmentNeeded)) Realign();
    }
}

void TWinControl::Realign() {
    AlignControl(nullptr);
}

// Requests during loading or while alignment is disabled are only noted. A dying control lays out
// nothing. AControl is the child that asked, or null for a general pass.
void TWinControl::AlignControl(TControl* AControl) {
    if (ComponentState().Contains(csDestroying)) return;
    if (alignLevel_ > 0 || ComponentState().Contains(csLoading)) {
        controlState_ << csAlignmentNeeded;
        return;
    }
    if (realigning_) return;
    realigning_ = true;
    DisableAlign();
    TRect r = GetClientRect();
    AdjustClientRect(r);
    AlignControls(AControl, r);
    // Moving the children has raised new requests, which were noted because alignment was
    // disabled. They are the echo of this pass, so the flag is cleared, and the counter is lowered
    // directly because EnableAlign could start another pass.
    controlState_ >> csAlignmentNeeded;
    --alignLevel_;
    realigning_ = false;
}

// Rect comes in as the free client area and is cut down with each aligned control. It belongs to
// the caller, so afterwards it holds what was left over.
void TWinControl::AlignControls(TControl* AControl, TRect& Rect) {
    // Anchored controls (alNone) first keep their distances to the parent's edges.
    TRect client = GetClientRect();
    for (TControl* c : controls_) {
        // The control that asked is left out, so it stays where it was just put. Controls held at
        // the left and top need no move, and a reference width of 0 means that there is nothing to
        // measure from.
        if (c->Align() != alNone || !c->Visible() || c == AControl) continue;
        TAnchors a = c->Anchors();
        if (a == TAnchors{akLeft, akTop} || c->anchorParentWidth_ == 0) continue;
        const TRect& o = c->anchorRules_;
        // The difference is taken against the stored reference, not the last size, so rounding
        // does not add up over many steps. If the parent grows from 300 to 400, a control anchored
        // on both sides gets 100 wider, and one anchored only on the right moves 100 to the right.
        int dw = client.Width() - c->anchorParentWidth_,
            dh = client.Height() - c->anchorParentHeight_;
        int l = o.Left, t = o.Top, w = o.Width(), h = o.Height();
        if (a.Contains(akRight)) {
            if (a.Contains(akLeft))
                w += dw;
            else
                l += dw;
        } else if (!a.Contains(akLeft)) {
            // Without either side anchor, the middle of the control keeps its share of the parent.
            // With left 100, width 50 and a parent going from 300 to 600, the middle moves from
            // 125 to 250 and the new left is 225.
            l = int((int64_t(o.Left + o.Width() / 2) * client.Width()) /
                    std::max(c->anchorParentWidth_, 1)) -
                o.Width() / 2;
        }
        if (a.Contains(akBottom)) {
            if (a.Contains(akTop))
                h += dh;
            else
                t += dh;
        } else if (!a.Contains(akTop)) {
            t = int((int64_t(o.Top + o.Height() / 2) * client.Height()) /
                    std::max(c->anchorParentHeight_, 1)) -
                o.Height() / 2;
        }
        c->scaling_ = true;  // keeps the anchor rules of the original layout
        c->SetBounds(l, t, std::max(w, 0), std::max(h, 0));
        c->scaling_ = false;
    }
    // Then the aligned ones, side by side in the order of the platform.
    for (TAlign al : {alTop, alBottom, alLeft, alRight, alClient}) {
        std::vector<TControl*> list;
        for (TControl* c : controls_)
            if (c->Align() == al && c->Visible()) list.push_back(c);
        // The control being placed wins its place among the others at its position.
        auto before = [al, AControl](TControl* x, TControl* y) {
            // The control nearest its edge comes first. For bottom and right the far edge is
            // negated: bottoms at 300 and 280 give -300 and -280, so the one at 300 is placed
            // first and stays outermost.
            auto key = [al](TControl* c) {
                switch (al) {
                    case alTop:
                        return c->Top();
                    case alBottom:
                        return -(c->Top() + c->Height());
                    case alLeft:
                        return c->Left();
                    case alRight:
                        return -(c->Left() + c->Width());
                    default:
                        return 0;
                }
            };
            int kx = key(x), ky = key(y);
            if (kx != ky) return kx < ky;
            return x == AControl && y != AControl;
        };
        // A stable sort keeps the order of controls_ for controls at the same position. For
        // alClient each key is 0, so there only the asking control is preferred.
        std::stable_sort(list.begin(), list.end(), before);
        for (TControl* c : list) {
            int l = Rect.Left, t = Rect.Top, w = Rect.Width(), h = Rect.Height();
            switch (al) {
                case alTop:
                    h = c->Height();
                    break;
                case alBottom:
                    h = c->Height();
                    t = Rect.Bottom - h;
                    break;
                case alLeft:
                    w = c->Width();
                    break;
                case alRight:
                    w = c->Width();
                    l = Rect.Right - w;
                    break;
                default:
                    break;
            }
            // A control keeps its own size across its edge and is stretched along it. Several
            // alClient controls get the same rectangle and lie on top of each other, since they do
            // not cut it down.
            c->SetBounds(l, t, std::max(w, 0), std::max(h, 0));
            // Constraints may have refused part of it: the rest of the rectangle follows
            // what the control took.
            switch (al) {
                case alTop:
                    Rect.Top += c->Height();
                    break;
                case alBottom:
                    Rect.Bottom -= c->Height();
                    break;
                case alLeft:
                    Rect.Left += c->Width();
                    break;
                case alRight:
                    Rect.Right -= c->Width();
                    break;
                default:
                    break;
            }
        }
    }
}

// Alignment waits until the children and the control itself have been scaled. A pass in between
// would mix old and new sizes. EnableAlign then makes up for it once.
void TWinControl::ChangeScale(int M, int D) {
    if (M == D || D == 0) return;
    DisableAlign();
    for (TControl* c : std::vector<TControl*>(controls_)) c->ChangeScale(M, D);
    TControl::ChangeScale(M, D);
    EnableAlign();
}

// A control shows when it is visible and its parent is showing. Without a parent only a form can
// show. The window is created before the flag changes, because CM_SHOWINGCHANGED needs a handle to
// show or hide.
void TWinControl::UpdateShowing() {
    bool show = visible_ && (parent_                                       ? parent_->Showing()
                             : dynamic_cast<TCustomForm*>(this) == nullptr ? false
                                                                           : visible_);
    if (show && !handle_) CreateHandle();
    if (show) {
        for (TControl* c : std::vector<TControl*>(controls_))
            if (auto* w = dynamic_cast<TWinControl*>(c)) w->UpdateShowing();
    }
    if (handle_ && showing_ != show) {
        showing_ = show;
        Perform(CM_SHOWINGCHANGED, 0, 0);
        // The children follow now that this one shows or hides (those asked above still saw
        // it hidden when it was coming into view).
        for (TControl* c : std::vector<TControl*>(controls_))
            if (auto* w = dynamic_cast<TWinControl*>(c)) w->UpdateShowing();
    }
}

// Does nothing when the chain ends in something hidden that is not a form. Under a hidden parent a
// control can only go from showing to hidden; it appears later, when the parent does and calls
// UpdateShowing for its children.
void TWinControl::UpdateControlState() {
    for (TWinControl* c = this; c; c = c->parent_)
        if (!c->Showing() && c->parent_ == nullptr && !dynamic_cast<TCustomForm*>(c)) return;
    if (parent_ && !parent_->Showing()) {
        if (showing_) UpdateShowing();
        return;
    }
    UpdateShowing();
}

void TWinControl::SetParent(TWinControl* AParent) {
    if (parent_ == AParent) return;
    if (AParent && AParent->ContainsControl(this) && AParent != this && ContainsControl(AParent))
        throw EInvalidOperation("A control cannot be its own parent's parent");
    if (handle_ && AParent == nullptr) DestroyHandle();
    TControl::SetParent(AParent);
    // A window that exists after the move is hung under the new parent's window. If that parent
    // has none yet, the window is dropped and made again when needed.
    if (handle_ && AParent && AParent->HandleAllocated())
        ::SetParent(handle_, AParent->Handle());
    else if (handle_ && AParent)
        DestroyHandle();
}

// Every control from this one up to the form must be visible and enabled. A tree that does not end
// in a form cannot take the focus.
bool TWinControl::CanFocus() const {
    TCustomForm* form = GetParentForm(this);
    if (!form) return false;
    // The form itself may still be hidden: it shows with its active control.
    for (const TWinControl* c = this; c && c != form; c = c->parent_)
        if (!c->visible_ || !c->enabled_) return false;
    return true;
}

bool TWinControl::Focused() const {
    return handle_ && GetFocus() == handle_;
}

// Goes through the form where there is one, so that the form decides and can keep its active
// control in step. Only a control without a form sets the system's focus directly.
void TWinControl::SetFocus() {
    TCustomForm* form = GetParentForm(this);
    if (form)
        form->FocusControl(this);
    else
        ::SetFocus(Handle());
}

// The tab order is a list of its own, so bringing a control to the front does not change it. The
// answer is the position there, or -1 without a parent.
int TWinControl::TabOrder() const {
    if (!parent_) return -1;
    auto& v = parent_->tabList_;
    auto it = std::find(v.begin(), v.end(), this);
    return it == v.end() ? -1 : int(it - v.begin());
}

void TWinControl::SetTabOrder(int v) {
    if (!parent_) return;
    auto& list = parent_->tabList_;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    list.erase(it);
    // The control has been taken out already, so the value counts in the shorter list: for A, B,
    // C, moving A to 2 gives B, C, A. A negative or too large value puts it at the end.
    v = (v < 0 || v > int(list.size())) ? int(list.size()) : v;
    list.insert(list.begin() + v, this);
}

void TWinControl::SetTabStop(bool v) {
    if (tabStop_ == v) return;
    tabStop_ = v;
    if (handle_) {
        LONG s = GetWindowLong(handle_, GWL_STYLE);
        SetWindowLong(handle_, GWL_STYLE, v ? (s | LONG(WS_TABSTOP)) : (s & ~LONG(WS_TABSTOP)));
    }
}

// Each control is followed by everything inside it before its next neighbour comes. Hidden and
// disabled ones are included, and FindNextControl sorts them out.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) const {
    for (TWinControl* c : tabList_) {
        List.push_back(c);
        c->GetTabOrderList(List);
    }
}

TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward,
                                          bool CheckTabStop, bool CheckParent) const {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty()) return nullptr;
    int n = int(list.size());
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (list[size_t(i)] == CurControl) start = i;
    // For an unknown control the start is set one step before the wanted end: with 4 entries,
    // going forward starts at 3 and first looks at 0, while going back starts at 0 and first looks
    // at 3.
    if (start < 0) start = GoForward ? n - 1 : 0;
    int i = start;
    // Goes round the list once at most and stops on coming back to the starting control, which is
    // not its own successor. If nothing else qualifies, the result is null.
    for (int step = 0; step < n; ++step) {
        i = GoForward ? (i + 1) % n : (i - 1 + n) % n;
        TWinControl* c = list[size_t(i)];
        if (c == CurControl) break;
        if ((!CheckTabStop || c->TabStop()) && (!CheckParent || c->parent_ == this) &&
            c->CanFocus())
            return c;
    }
    return nullptr;
}

// When tab stops are not asked for, the search is limited to direct children, so the focus stays
// in this group instead of entering nested controls.
void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
    TWinControl* next = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop);
    if (next) next->SetFocus();
}

// Works as SetColor does: a value set here ends the inheritance, even if it equals the parent's.
void TWinControl::SetCtl3D(bool v) {
    if (ctl3D_ == v && !parentCtl3D_) return;
    ctl3D_ = v;
    parentCtl3D_ = false;
    Perform(CM_CTL3DCHANGED, 0, 0);
}

void TWinControl::SetParentCtl3D(bool v) {
    if (parentCtl3D_ == v) return;
    parentCtl3D_ = v;
    if (v && parent_) {
        ctl3D_ = parent_->Ctl3D();
        Perform(CM_CTL3DCHANGED, 0, 0);
    }
}

void TWinControl::Invalidate() {
    if (handle_) InvalidateRect(handle_, nullptr, !controlStyle_.Contains(csOpaque));
}

void TWinControl::Repaint() {
    Invalidate();
    Update();
}

void TWinControl::Update() {
    if (handle_) UpdateWindow(handle_);
}

void TWinControl::SetEnabled(bool v) {
    TControl::SetEnabled(v);
}

void TWinControl::PaintHandler(TMessage& Message) {
    // A DC in WParam asks for the control to be drawn into it, for instance into a bitmap. Then
    // the window's update area does not apply, and paintingInto_ makes PaintControls draw all
    // children. The old value is put back even if painting throws or was nested.
    if (HDC given = reinterpret_cast<HDC>(Message.WParam)) {
        const bool outer = paintingInto_;
        paintingInto_ = true;
        TScopeExit restore([this, outer] { paintingInto_ = outer; });
        PaintWindow(given);
        PaintControls(given, nullptr);
        return;
    }
    HDC dc = nullptr;
    if (WindowPaintBegin) dc = WindowPaintBegin(handle_);
    // The control's own surface comes first and the graphic children on top of it. The window is
    // declared valid at the end, as an area left invalid would bring WM_PAINT again and again.
    PaintWindow(dc);
    PaintControls(dc, nullptr);
    if (WindowPaintEnd) WindowPaintEnd(handle_, dc);
    ValidateRect(handle_, nullptr);
}

void TWinControl::PaintWindow(HDC) {}

// Draws the graphic children in list order, so later ones cover earlier ones; windowed children
// paint themselves. Those outside the update area are skipped, and an edge that merely touches it
// counts as outside. The DC is handed over as it is, without moving its origin to the child.
void TWinControl::PaintControls(HDC DC, TControl* First) {
    RECT update;
    if (paintingInto_ || !handle_ || !GetUpdateRect(handle_, &update, false))
        update = GetClientRect();
    auto it = First ? std::find(controls_.begin(), controls_.end(), First) : controls_.begin();
    for (; it != controls_.end(); ++it) {
        TControl* c = *it;
        if (dynamic_cast<TWinControl*>(c) || !c->Visible()) continue;
        TRect r = c->BoundsRect();
        if (r.Right <= update.Left || r.Left >= update.Right || r.Bottom <= update.Top ||
            r.Top >= update.Bottom)
            continue;
        c->Perform(WM_PAINT, WPARAM(reinterpret_cast<uintptr_t>(DC)), 0);
    }
}

// Both hooks may be null. Without the first one, painting goes on with a null DC.
HDC (*WindowPaintBegin)(HWND Wnd) = nullptr;
void (*WindowPaintEnd)(HWND Wnd, HDC DC) = nullptr;

// ---- TGraphicControl and TCustomControl ----

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner) {
    // The factory runs while the object is still being built, so it may keep the pointer but
    // cannot count on anything a derived class sets up later.
    if (ControlCanvasFactory) canvas_ = ControlCanvasFactory(this);
}

TGraphicControl::~TGraphicControl() {
    delete canvas_;
}

const TMessageTable& TGraphicControl::ClassMessages() {
    static const TMessageTable table(&TControl::ClassMessages(),
                                     {OnMessage<&TGraphicControl::WMPaint>(WM_PAINT)});
    return table;
}

// The canvas borrows the DC only for this one paint. The scope guard takes it away again even when
// Paint throws, so the canvas does not hold on to a DC that is no longer valid.
void TGraphicControl::WMPaint(TWMPaint& Message) {
    if (canvas_ && ControlCanvasSetDC) ControlCanvasSetDC(canvas_, Message.DC);
    TScopeExit done([this] {
        if (canvas_ && ControlCanvasSetDC) ControlCanvasSetDC(canvas_, nullptr);
    });
    Paint();
}

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {
    if (ControlCanvasFactory) canvas_ = ControlCanvasFactory(this);
}

TCustomControl::~TCustomControl() {
    delete canvas_;
}

// Gives the canvas the DC that PaintHandler chose, its own or a given one, so Paint draws in the
// same way in both cases.
void TCustomControl::PaintWindow(HDC DC) {
    if (canvas_ && ControlCanvasSetDC) ControlCanvasSetDC(canvas_, DC);
    Paint();
    if (canvas_ && ControlCanvasSetDC) ControlCanvasSetDC(canvas_, nullptr);
}

// The system finds the window under the screen position, and ControlAtPos then looks for a child
// inside it. When no child is hit, the windowed control itself is the target. A window without a
// control gives null.
TControl* FindDragTarget(TPoint Pos, bool AllowDisabled) {
    TWinControl* w = FindControl(WindowFromPoint(Pos));
    if (!w) return nullptr;
    TControl* c = w->ControlAtPos(w->ScreenToClient(Pos), AllowDisabled);
    return c ? c : w;
}

// Climbs to the topmost control and returns it if it is a form. A form without a parent therefore
// returns itself, which is why callers compare the result with this. A form placed inside another
// yields the outer one, and a tree without a form at its top yields null.
TCustomForm* GetParentForm(const TControl* Control) {
    const TControl* c = Control;
    while (c && c->Parent()) c = c->Parent();
    return const_cast<TCustomForm*>(dynamic_cast<const TCustomForm*>(c));
}
