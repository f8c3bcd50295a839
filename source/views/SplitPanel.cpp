/*
 * Implements a thin bar between two controls that resizes them, either by dragging or by a click
 * on a small arrow button painted on the bar. The panel receives the mouse events and offers them
 * to the button first; only a press outside the button starts a drag. Both ways move the same
 * amount out of one neighbour and into the other while the parent's alignment is suspended, then
 * raise OnNewPosition. A drag also takes over two things outside the panel, the cursor's clip
 * rectangle and the application's deactivate handler, and EndDrag must give both back.
 */
#include "views/SplitPanel.h"

#include <algorithm>

#include "platform/gui/Forms.h"
#include "platform/gui/Gdi.h"
#include "platform/os/MessageLoop.h"
#include "platform/rtl/ScopeExit.h"

namespace {

const char* const kSplitNames[] = {"stVertical", "stHorizontal"};
const char* const kVectorNames[] = {"sbtTop", "sbtLeft", "sbtBottom", "sbtRight"};
const char* const kOrientationNames[] = {"toBefore", "toAfter",  "toUnder",
                                         "toAbove",  "toHigher", "toLower"};

// Tells the axis of an arrow: top and bottom belong to a panel of type stVertical, left and right
// to stHorizontal.
bool Vertical(TSplitButtonType v) {
    return v == sbtTop || v == sbtBottom;
}

// Changes one edge measure of a control: its top (or left) by Move and its height (or width)
// by Grow.
void Shift(TControl* c, bool vertical, int Move, int Grow) {
    if (vertical)
        c->SetBounds(c->Left(), c->Top() + Move, c->Width(), c->Height() + Grow);
    else
        c->SetBounds(c->Left() + Move, c->Top(), c->Width() + Grow, c->Height());
}

// Parent alignment suspended for the scope.
struct TNoAlign {
    // A null parent is accepted and makes the guard do nothing. The destructor pairs each
    // DisableAlign with an EnableAlign on early returns and exceptions too.
    TWinControl* P;
    explicit TNoAlign(TWinControl* p) : P(p) {
        if (P) P->DisableAlign();
    }
    ~TNoAlign() {
        if (P) P->EnableAlign();
    }
};

}  // namespace

void ReleaseClipCursor() {
    // A null rectangle lifts the restriction entirely, so a clip set by other code is lost as
    // well.
    ClipCursor(nullptr);
}

// ---- TSplitButtonColors, TSplitButtonText ---------------------------------------------

const TPropTable& TSplitButtonColors::StaticPropTable() {
    using C = TSplitButtonColors;
    static const TPropTable t{
        &TPersistent::StaticPropTable(),
        {PublishedProp<&C::Border, &C::SetBorder>("Border", clGray),
         PublishedProp<&C::DownState, &C::SetDownState>("DownState", clBlue),
         PublishedProp<&C::NormalState, &C::SetNormalState>("NormalState", clSilver),
         PublishedProp<&C::UpState, &C::SetUpState>("UpState", clTeal)}};
    return t;
}

// Valid indices are 0 to 3, the four entries that Assign copies. The colours may exist without a
// button, in which case there is nothing to repaint.
void TSplitButtonColors::Set(int i, TColor v) {
    colors_[i] = v;
    if (button_) button_->Changed();
}

void TSplitButtonColors::Assign(const TPersistent* Source) {
    // Only the colour values are copied; button_ stays, so the target keeps repainting its own
    // button. Sources of another type go to the base class.
    if (auto* c = dynamic_cast<const TSplitButtonColors*>(Source)) {
        for (int i = 0; i < 4; ++i) colors_[i] = c->colors_[i];
        if (button_) button_->Changed();
        return;
    }
    TPersistent::Assign(Source);
}

const TPropTable& TSplitButtonText::StaticPropTable() {
    using T = TSplitButtonText;
    static const TPropTable t{&TPersistent::StaticPropTable(),
                              {PublishedProp<&T::Caption, &T::SetCaption>("Caption"),
                               PublishedProp<&T::Font, &T::SetFont>("Font"),
                               PublishedProp<&T::Orientation, &T::SetOrientation>(
                                   "Orientation", 1, nullptr, kOrientationNames, 6)}};
    return t;
}

TSplitButtonText::TSplitButtonText(TSplitButton* AButton)
    : button_(AButton), font_(std::make_unique<TFont>()) {
    // Edits made directly on the font object repaint the panel through this handler, which is why
    // SetFont can do without a Changed call of its own.
    font_->OnChange = [this](TObject*) { Changed(); };
}

TSplitButtonText::~TSplitButtonText() {
    // The handler captures this object, so it is detached before the members are destroyed.
    font_->OnChange = nullptr;
}

void TSplitButtonText::Changed() {
    if (button_ && button_->Panel()) button_->Panel()->Invalidate();
}

void TSplitButtonText::SetFont(TFont* v) {
    font_->Assign(v);
}

void TSplitButtonText::SetCaption(const AnsiString& v) {
    caption_ = v;
    Changed();
}

void TSplitButtonText::SetOrientation(TTextOrientation v) {
    orientation_ = v;
    Changed();
}

void TSplitButtonText::Assign(const TPersistent* Source) {
    if (auto* t = dynamic_cast<const TSplitButtonText*>(Source)) {
        font_->Assign(t->font_.get());
        caption_ = t->caption_;
        orientation_ = t->orientation_;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

// ---- TSplitButton ---------------------------------------------------------------------

const TPropTable& TSplitButton::StaticPropTable() {
    using B = TSplitButton;
    // The 18 and 11 given for Width and Height equal the size ApplyFixedSize sets for a vertical
    // panel.
    static const TPropTable t{
        &TPersistent::StaticPropTable(),
        {PublishedProp<&B::Centered, &B::SetCentered>("Centered", 1),
         PublishedProp<&B::Colors, &B::SetColors>("Colors"),
         PublishedProp<&B::FixedSize, &B::SetFixedSize>("FixedSize", 1),
         PublishedProp<&B::Height, &B::SetHeight>("Height", 11),
         PublishedProp<&B::Left, &B::SetLeft>("Left", 0),
         PublishedProp<&B::StoreControlSize, &B::SetStoreControlSize>("StoreControlSize", 1),
         PublishedProp<&B::Text, &B::SetText>("Text"), PublishedProp<&B::Top, &B::SetTop>("Top", 0),
         PublishedProp<&B::Vector, &B::SetVector>("Vector", 0, nullptr, kVectorNames, 4),
         PublishedProp<&B::Visible, &B::SetVisible>("Visible", 0),
         PublishedProp<&B::Width, &B::SetWidth>("Width", 18)}};
    return t;
}

TSplitButton::TSplitButton(TSplitPanel* APanel)
    : panel_(APanel),
      colors_(std::make_unique<TSplitButtonColors>(this)),
      text_(std::make_unique<TSplitButtonText>(this)) {}

TSplitButton::~TSplitButton() = default;

void TSplitButton::Changed() {
    if (panel_) panel_->Invalidate();
}

void TSplitButton::SetState(TSplitButtonState v) {
    // Mouse moves arrive in quick succession; an unchanged state must not repaint the panel each
    // time.
    if (state_ == v) return;
    state_ = v;
    Changed();
}

void TSplitButton::SetVisible(bool v) {
    visible_ = v;
    Changed();
}

void TSplitButton::SetVector(TSplitButtonType v) {
    // The arrow points along the panel's movement only.
    bool vertical = !panel_ || panel_->SplitType() == stVertical;
    // An arrow across the movement is dropped silently and the old one stays. A button without a
    // panel counts as vertical.
    if (Vertical(v) != vertical) return;
    vector_ = v;
    Changed();
}

void TSplitButton::SetCentered(bool v) {
    centered_ = v;
    Changed();
}

void TSplitButton::SetStoreControlSize(bool v) {
    storeControlSize_ = v;
    // -1 means that no size is remembered, so the next click collapses a side completely instead
    // of restoring one.
    if (!v) stored_ = -1;
}

// bounds_ holds left, top, width and height in that order. The long side follows the bar: 18 by 11
// on a vertical split, 11 by 18 on a horizontal one. Switching the fixed size off leaves the
// current measures as they are.
void TSplitButton::ApplyFixedSize() {
    if (!fixedSize_) return;
    bool vertical = !panel_ || panel_->SplitType() == stVertical;
    bounds_[2] = vertical ? 18 : 11;
    bounds_[3] = vertical ? 11 : 18;
}

void TSplitButton::SetFixedSize(bool v) {
    fixedSize_ = v;
    ApplyFixedSize();
    Changed();
}

void TSplitButton::SetConstraint(int Index, int Value) {
    if (Index < 0 || Index > 3) return;
    if (Index >= 2 && fixedSize_) return;  // fixed sizes ignore writes
    // Positions keep their low 16 bits, so 70000 becomes 4464; sizes are only held at zero or
    // above, so -5 becomes 0.
    bounds_[Index] = Index < 2 ? int(Word(Value)) : std::max(Value, 0);
    Changed();
}

// Centres along the bar only and leaves the other coordinate alone. An 18 wide button on a 50 wide
// panel gets left (50 - 18) / 2 = 16; a button longer than the panel starts at 0.
void TSplitButton::Center() {
    if (!centered_ || !panel_) return;
    if (Vertical(vector_))
        bounds_[0] = std::max(0, (panel_->Width() - bounds_[2]) / 2);
    else
        bounds_[1] = std::max(0, (panel_->Height() - bounds_[3]) / 2);
}

bool TSplitButton::CheckMouseOver(int X, int Y) const {
    // Right and bottom edges are outside: left 16 with width 18 covers 16 to 33. A hidden button
    // is not hit, so presses there can start a drag.
    return visible_ && X >= bounds_[0] && X < bounds_[0] + bounds_[2] && Y >= bounds_[1] &&
           Y < bounds_[1] + bounds_[3];
}

bool TSplitButton::MouseDown(int X, int Y) {
    if (!CheckMouseOver(X, Y)) return false;
    SetState(sbsDown);
    return true;
}

// Sliding off a pressed button cancels the press: the state falls back to normal, and returning
// gives sbsUp, which MouseUp does not act on.
bool TSplitButton::MouseMove(int X, int Y) {
    bool on = CheckMouseOver(X, Y);
    if (on && state_ == sbsNormal) SetState(sbsUp);
    if (!on && state_ != sbsNormal) SetState(sbsNormal);
    return on;
}

bool TSplitButton::MouseUp(int X, int Y) {
    bool on = CheckMouseOver(X, Y);
    if (on && state_ == sbsDown) {
        // The state is reset before acting, so a handler of OnNewPosition already finds the button
        // released.
        SetState(sbsNormal);
        Act();
    }
    return on;
}

// Collapses the side the arrow points at, or restores the size remembered by the previous click,
// then turns the arrow round. With sides of 200 and 300 and an upward arrow, the first click gives
// 0 and 500 and stores 200; the second gives 200 and 300 again and clears the store. The panel's
// minimum sizes play no part here.
void TSplitButton::Act() {
    // Both neighbours are used below without a null test, so CanAct has to come first.
    if (!panel_ || !panel_->CanAct()) return;
    TWinControl* l = panel_->LeftControl();
    TWinControl* r = panel_->RightControl();
    // Lives until the end of the method, so OnNewPosition runs while the parent's alignment is
    // still suspended.
    TNoAlign na(panel_->Parent());
    bool vertical = Vertical(vector_);
    auto size = [vertical](TControl* c) { return vertical ? c->Height() : c->Width(); };
    int s = 0;
    bool towardsLeft = vector_ == sbtTop || vector_ == sbtLeft;
    // The size moved: never negative and never more than the shrinking side has.
    if (towardsLeft) {
        // The remembered size belongs to the side that grows now, so only the difference is moved.
        // If a drag has meanwhile made that side larger than the stored size, the result is
        // negative and the clamp turns it into no movement.
        s = stored_ >= 0 ? stored_ - size(r) : size(l);
        s = std::clamp(s, 0, size(l));
        Shift(l, vertical, 0, -s);
        Shift(panel_, vertical, -s, 0);
        Shift(r, vertical, -s, s);
        vector_ = vector_ == sbtTop ? sbtBottom : sbtRight;
    } else {
        s = stored_ >= 0 ? stored_ - size(l) : size(r);
        s = std::clamp(s, 0, size(r));
        Shift(r, vertical, s, -s);
        Shift(panel_, vertical, s, 0);
        Shift(l, vertical, 0, s);
        vector_ = vector_ == sbtBottom ? sbtTop : sbtLeft;
    }
    // Alternate clicks store and forget. What is stored is the amount actually moved, after the
    // clamp; zero is a valid stored size.
    if (storeControlSize_) stored_ = stored_ == -1 ? s : -1;
    Changed();
    if (panel_->OnNewPosition) panel_->OnNewPosition(panel_);
}

void TSplitButton::Paint(TCanvas* C) {
    if (!visible_ || bounds_[2] == 0 || bounds_[3] == 0 || !C) return;
    // Recomputed at each painting so that the button follows a resized panel; CheckMouseOver then
    // tests against these same bounds.
    Center();
    TRect r{bounds_[0], bounds_[1], bounds_[0] + bounds_[2], bounds_[1] + bounds_[3]};
    C->Brush()->SetColor(panel_->Color());
    C->FillRect(r);
    if (state_ != sbsNormal) {
        // Light on the left and top with dark on the right and bottom looks raised; swapping the
        // two pens gives the pressed look.
        bool up = state_ == sbsUp;
        C->Pen()->SetColor(up ? clWhite : clGray);
        C->MoveTo(r.Left, r.Bottom - 1);
        C->LineTo(r.Left, r.Top);
        C->LineTo(r.Right - 1, r.Top);
        C->Pen()->SetColor(up ? clGray : clWhite);
        C->LineTo(r.Right - 1, r.Bottom - 1);
        C->LineTo(r.Left, r.Bottom - 1);
    }
    // A pressed arrow shifts by one pixel to the right and down.
    int d = state_ == sbsDown ? 1 : 0;
    int w = bounds_[2] / 2, h = bounds_[3] / 2;
    // The arrow fills half of the button and starts about a quarter in. For an 18 by 11 button at
    // 0,0 that is w 9, h 5, x 5, y 3, and an upward arrow has the corners 5,8 and 14,8 and 9,3.
    int x = bounds_[0] + (bounds_[2] + 2) / 4 + d, y = bounds_[1] + (bounds_[3] + 2) / 4 + d;
    std::vector<POINT> tri;
    switch (vector_) {
        case sbtTop:
            tri = {{x, y + h}, {x + w, y + h}, {x + w / 2, y}};
            break;
        case sbtBottom:
            tri = {{x, y}, {x + w, y}, {x + w / 2, y + h}};
            break;
        case sbtLeft:
            tri = {{x + w, y}, {x + w, y + h}, {x, y + h / 2}};
            break;
        case sbtRight:
            tri = {{x, y}, {x, y + h}, {x + w, y + h / 2}};
            break;
    }
    TColor fill = state_ == sbsDown ? colors_->DownState()
                  : state_ == sbsUp ? colors_->UpState()
                                    : colors_->NormalState();
    C->Brush()->SetColor(fill);
    C->Pen()->SetColor(state_ == sbsDown ? fill : colors_->Border());
    C->Polygon(tri);
    const AnsiString& caption = text_->Caption();
    if (caption.empty()) return;
    // The font has to be set before TextExtent, since the position is computed from the measured
    // size. The brush goes back to the panel's colour, or the text background would take the
    // arrow's fill.
    C->Font()->Assign(text_->Font());
    C->Brush()->SetColor(panel_->Color());
    SIZE ts = C->TextExtent(caption);
    int cx = r.Left + (r.Width() - ts.cx) / 2, cy = r.Top + (r.Height() - ts.cy) / 2;
    switch (text_->Orientation()) {
        case toBefore:
            C->TextOut(r.Left - ts.cx - 2, cy, caption);
            break;
        case toAfter:
            C->TextOut(r.Right + 2, cy, caption);
            break;
        case toUnder:
            C->TextOut(cx, r.Bottom + 1, caption);
            break;
        case toAbove:
            C->TextOut(cx, r.Top - ts.cy - 1, caption);
            break;
        case toHigher: {
            // Upwards from the top, the last character lowest.
            int yy = r.Top;
            // The test precedes the decrement, so the unsigned index stops after 0 without
            // wrapping. For "AB" and a text height of 13, B is drawn 13 above the button's top and
            // A 26 above it.
            for (size_t i = caption.size(); i-- > 0;) {
                yy -= ts.cy;
                C->TextOut(r.Left + (r.Width() - C->TextWidth(caption.substr(i, 1))) / 2, yy,
                           caption.substr(i, 1));
            }
            break;
        }
        // Mirrors the case above: the first character starts at the button's bottom edge and each
        // next one lies a text height lower.
        case toLower: {
            int yy = r.Bottom;
            for (size_t i = 0; i < caption.size(); ++i, yy += ts.cy)
                C->TextOut(r.Left + (r.Width() - C->TextWidth(caption.substr(i, 1))) / 2, yy,
                           caption.substr(i, 1));
            break;
        }
    }
}

// ---- TSplitPanel ----------------------------------------------------------------------

const TPropTable& TSplitPanel::StaticPropTable() {
    using P = TSplitPanel;
    static const TPropTable t{
        &TCustomPanel::StaticPropTable(),
        {PublishedProp<&P::FixedSize, &P::SetFixedSize>("FixedSize", 1),
         PublishedProp<&P::LeftControl, &P::SetLeftControl>("LeftControl"),
         PublishedProp<&P::Locked, &P::SetLocked>("Locked", 0),
         PublishedProp<&P::MinLeftConrolSize, &P::SetMinLeftConrolSize>("MinLeftConrolSize", 0),
         PublishedProp<&P::MinRightConrolSize, &P::SetMinRightConrolSize>("MinRightConrolSize", 0),
         PublishedProp<&P::RightControl, &P::SetRightControl>("RightControl"),
         PublishedProp<&P::SplitButton, &P::SetSplitButton>("SplitButton"),
         PublishedProp<&P::SplitType, &P::SetSplitType>("SplitType", 0, nullptr, kSplitNames, 2)}};
    return t;
}

TSplitPanel::TSplitPanel(TComponent* AOwner) : TCustomPanel(AOwner) {
    button_ = std::make_unique<TSplitButton>(this);
    color_ = clBtnFace;
    SetCaption("");
    SetBevelInner(bvRaised);
    SetBevelOuter(bvLowered);
    SetBounds(0, 0, 50, 3);
    SetCursor(crVSplit);
    // The button is shaped by the panel's split type, so this runs once the panel owns it.
    button_->ApplyFixedSize();
}

TSplitPanel::~TSplitPanel() {
    // A drag cut short by the panel's end gives the cursor and the handler back.
    if (dragging_) EndDrag();
}

void TSplitPanel::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomPanel::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    // Keeps no pointer to a destroyed neighbour. The two tests are independent, so a control set
    // on both sides is cleared from both.
    if (AComponent == left_) left_ = nullptr;
    if (AComponent == right_) right_ = nullptr;
}

void TSplitPanel::SetLeftControl(TWinControl* v) {
    // The old request is withdrawn before the new one is made, so assigning the same control again
    // still ends with a notification in place.
    if (left_) left_->RemoveFreeNotification(this);
    left_ = v;
    if (v) v->FreeNotification(this);
}

void TSplitPanel::SetRightControl(TWinControl* v) {
    if (right_) right_->RemoveFreeNotification(this);
    right_ = v;
    if (v) v->FreeNotification(this);
}

// Copies the settings into the panel's own button and takes no ownership of v; null is ignored.
// SetFixedSize precedes the bounds because SetConstraint refuses sizes while the size is fixed. A
// vector that does not suit this panel's split type is not taken over.
void TSplitPanel::SetSplitButton(TSplitButton* v) {
    if (!v) return;
    button_->SetVisible(v->Visible());
    button_->SetCentered(v->Centered());
    button_->SetStoreControlSize(v->StoreControlSize());
    button_->SetFixedSize(v->FixedSize());
    for (int i = 0; i < 4; ++i) button_->SetConstraint(i, v->bounds_[i]);
    button_->SetVector(v->Vector());
    button_->SetColors(v->Colors());
    button_->SetText(v->Text());
}

void TSplitPanel::SetFixedSize(bool v) {
    fixedSize_ = v;
    // Passing the current type reapplies only the bounds; the cursor and the button stay untouched
    // because the type has not changed.
    SetSplitType(splitType_);
}

// A fixed panel becomes 50 by 3 or 3 by 50. Otherwise width and height are swapped only when the
// shape contradicts the type: 200 by 3 turned horizontal becomes 3 by 200. A square counts as
// vertical.
void TSplitPanel::SetSplitType(TSplitType v) {
    bool changed = v != splitType_;
    splitType_ = v;
    if (fixedSize_)
        SetBounds(Left(), Top(), v == stVertical ? 50 : 3, v == stVertical ? 3 : 50);
    else if ((v == stVertical) != (Width() >= Height()))
        SetBounds(Left(), Top(), Height(), Width());
    if (!changed) return;
    SetCursor(v == stVertical ? crVSplit : crHSplit);
    button_->ApplyFixedSize();
    if (v == stVertical) {
        // The arrow must match the new type, because Center and Act take their axis from it. The
        // button also moves to the edge across the bar, while Center handles the position along
        // it.
        button_->vector_ = sbtTop;
        button_->bounds_[1] = 0;
    } else {
        button_->vector_ = sbtLeft;
        button_->bounds_[0] = 0;
    }
    button_->Center();
    Invalidate();
}

// Null stands for the parent, and without a parent the result is an empty rectangle. Only the
// client area is measured, in screen coordinates.
TRect TSplitPanel::ClientToScreenRect(TWinControl* Control) const {
    TWinControl* c = Control ? Control : Parent();
    if (!c) return TRect{0, 0, 0, 0};
    TPoint o = c->ClientToScreen(TPoint{0, 0});
    return TRect{o.X, o.Y, o.X + c->ClientWidth(), o.Y + c->ClientHeight()};
}

void TSplitPanel::Paint() {
    TCustomPanel::Paint();
    if (!canvas_) return;
    button_->Paint(canvas_);
    if (dragging_) {
        RECT r = GetClientRect();
        // The inverted bar marks a running drag; starting and ending one therefore both need an
        // Invalidate.
        InvertRect(canvas_->Handle(), &r);
    }
}

void TSplitPanel::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomPanel::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft || dragging_) return;
    // The button comes before the lock test, so a locked panel can still be collapsed by a click.
    if (button_->MouseDown(X, Y)) return;
    if (locked_ || !CanAct()) return;
    savedDeactivate_ = Application->OnDeactivate;
    Application->OnDeactivate = [this](TObject* s) { OnDeactivate(s); };
    SetMouseCapture(true);
    dragging_ = true;
    press_ = TPoint{X, Y};
    Invalidate();
    // Example for a vertical split: left top 100, right bottom 500, press at Y 1, height 3,
    // minimums 20 and 30. The clip runs from 121 to 469, so the cursor reaches 468 at most; the
    // panel then starts at 467 and ends at 470, which is 30 before 500.
    TRect l = ClientToScreenRect(left_), r = ClientToScreenRect(right_);
    // The panel's far edge stops MinRightConrolSize before the right control's end, its near
    // edge MinLeftConrolSize after the left control's start (Right and Bottom are outside).
    RECT clip{l.Left + X + minLeft_, l.Top + Y + minLeft_, r.Right + X - minRight_ - Width() + 1,
              r.Bottom + Y - minRight_ - Height() + 1};
    RECT screen{};
    // The clip is lifted first so that GetClipCursor returns the full screen area. Its edges
    // replace the clip's edges across the movement, leaving the cursor free in that direction.
    ReleaseClipCursor();
    GetClipCursor(&screen);
    if (splitType_ == stVertical) {
        clip.Left = screen.Left;
        clip.Right = screen.Right;
    } else {
        clip.Top = screen.Top;
        clip.Bottom = screen.Bottom;
    }
    ClipCursor(&clip);
}

void TSplitPanel::MouseMove(TShiftState Shift, int X, int Y) {
    TCustomPanel::MouseMove(Shift, X, Y);
    if (dragging_) {
        UpdatePosition(X, Y);
        return;
    }
    bool on = button_->MouseMove(X, Y);
    SetCursor(on ? crArrow : splitType_ == stVertical ? crVSplit : crHSplit);
}

// X and Y are relative to the panel, which moves along with the cursor, so each call sees only the
// newest step and press_ stays constant. Pressed at Y 1 and now at 6, the panel moves by 5 and the
// cursor is over 1 again. The limits come from the cursor clip, not from here.
void TSplitPanel::UpdatePosition(int X, int Y) {
    // Tested on every move, since Notification can clear a neighbour in the middle of a drag.
    if (!CanAct()) return;
    TNoAlign na(Parent());
    bool vertical = splitType_ == stVertical;
    int d = vertical ? Y - press_.Y : X - press_.X;
    if (d == 0) return;
    // The growing control changes first, so the controls never overlap.
    if (d > 0) {
        Shift(left_, vertical, 0, d);
        Shift(this, vertical, d, 0);
        Shift(right_, vertical, d, -d);
    } else {
        Shift(right_, vertical, d, -d);
        Shift(this, vertical, d, 0);
        Shift(left_, vertical, 0, d);
    }
}

// Restores the clip and the application's handler but does not release the mouse capture; MouseUp
// and OnDeactivate do that before calling it.
void TSplitPanel::EndDrag() {
    dragging_ = false;
    ReleaseClipCursor();
    Application->OnDeactivate = savedDeactivate_;
    savedDeactivate_ = nullptr;
}

void TSplitPanel::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft && dragging_) {
        // Cleared before the repaint and the events, so Paint no longer inverts the bar, and a
        // deactivation during OnNewPosition merely passes on to the saved handler.
        dragging_ = false;
        SetMouseCapture(false);
        Invalidate();
        TCustomPanel::MouseUp(Button, Shift, X, Y);
        if (OnNewPosition) OnNewPosition(this);
        dragging_ = true;
        EndDrag();
        return;
    }
    if (Button == mbLeft) button_->MouseUp(X, Y);
    TCustomPanel::MouseUp(Button, Shift, X, Y);
}

void TSplitPanel::OnDeactivate(TObject* Sender) {
    // Copied first because EndDrag clears the member. The earlier handler is still called, after
    // the drag has ended; the controls keep their last sizes and OnNewPosition is not raised.
    TNotifyEvent saved = savedDeactivate_;
    if (dragging_) {
        SetMouseCapture(false);
        Invalidate();
        EndDrag();
    }
    if (saved) saved(Sender);
}
