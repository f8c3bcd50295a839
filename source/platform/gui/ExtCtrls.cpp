/*
 * Draws and lays out four kinds of control with plain GDI calls: panels, bevels, radio groups and
 * splitters. Painting goes through two helpers, one filling a rectangle and one drawing edge rings
 * that shrink the rectangle passed in, so the order of calls decides what lies inside what.
 * Property setters store a value and then repaint, realign or rearrange as far as that value has
 * an effect. The radio group keeps its list of items, its buttons and the chosen index in step,
 * with a flag that mutes clicks caused by its own updates. The splitter picks its target and
 * limits at mouse down, works out sizes on each move and applies them during the drag or at its
 * end, depending on the resize style.
 */
#include "platform/gui/ExtCtrls.h"

#include <algorithm>

namespace {

// These name arrays are indexed by enumerator value, so their order has to follow the enum
// declarations. Their lengths are passed by hand in the property tables and have to change with
// them.
const char* const kAlignmentNames[] = {"taLeftJustify", "taRightJustify", "taCenter"};
const char* const kBevelCutNames[] = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
const char* const kBevelShapeNames[] = {"bsBox",      "bsFrame",     "bsTopLine", "bsBottomLine",
                                        "bsLeftLine", "bsRightLine", "bsSpacer"};
const char* const kBevelStyleNames[] = {"bsLowered", "bsRaised"};
const char* const kResizeStyleNames[] = {"rsNone", "rsLine", "rsUpdate", "rsPattern"};

// FillRect leaves out the right and bottom edges, so {0, 0, w, 1} is exactly one row of w pixels.
// ColorToRGB comes first because a GDI brush needs a real RGB value, not a system colour such as
// clBtnFace.
void FillColor(HDC dc, const TRect& r, TColor c) {
    HBRUSH b = CreateSolidBrush(ColorToRGB(c));
    RECT rr = r;
    FillRect(dc, &rr, b);
    DeleteObject(b);
}

// A raised or lowered edge of width w (the platform's Frame3D) around r, which shrinks.
void Frame3D(HDC dc, TRect& r, TColor topLeft, TColor bottomRight, int w) {
    // Each pass paints a ring one pixel thick and moves r inside it: {0, 0, 10, 10} with w = 2
    // ends as {2, 2, 8, 8}. The top-right and bottom-left corner pixels get bottomRight. A width
    // of 0 paints nothing and leaves r alone.
    for (int i = 0; i < w; ++i) {
        FillColor(dc, {r.Left, r.Top, r.Right - 1, r.Top + 1}, topLeft);
        FillColor(dc, {r.Left, r.Top, r.Left + 1, r.Bottom - 1}, topLeft);
        FillColor(dc, {r.Left, r.Bottom - 1, r.Right, r.Bottom}, bottomRight);
        FillColor(dc, {r.Right - 1, r.Top, r.Right, r.Bottom}, bottomRight);
        r.Left += 1;
        r.Top += 1;
        r.Right -= 1;
        r.Bottom -= 1;
    }
}

}  // namespace

// ---- TCustomPanel ---------------------------------------------------------------------

const TPropTable& TCustomPanel::StaticPropTable() {
    // The number after each name matches the initial value of the member in the class: 2 is
    // taCenter for Alignment and bvRaised for BevelOuter. Change both together.
    static const TPropTable t{
        &TCustomControl::StaticPropTable(),
        {PublishedProp<&TCustomPanel::Alignment, &TCustomPanel::SetAlignment>(
             "Alignment", 2, nullptr, kAlignmentNames, 3),
         PublishedProp<&TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner>(
             "BevelInner", 0, nullptr, kBevelCutNames, 4),
         PublishedProp<&TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter>(
             "BevelOuter", 2, nullptr, kBevelCutNames, 4),
         PublishedProp<&TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth>("BevelWidth", 1),
         PublishedProp<&TCustomPanel::BorderWidth, &TCustomPanel::SetBorderWidth>("BorderWidth", 0),
         PublishedProp<&TCustomPanel::FullRepaint, &TCustomPanel::SetFullRepaint>("FullRepaint",
                                                                                  1)}};
    return t;
}

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
    // This assignment replaces the inherited style set instead of adding to it. csOpaque holds
    // because Paint covers the whole rectangle, edges and middle.
    controlStyle_ = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption,
                     csOpaque,          csDoubleClicks, csReplicatable};
    parentColor_ = false;
    color_ = clBtnFace;
    SetBounds(0, 0, 185, 41);
}

// Has to add up to what Paint draws, or children would overlap the edges. With both bevels on, a
// bevel width of 2 and a border of 3, each side takes 2 + 3 + 2 = 7 pixels. bvSpace counts like a
// visible bevel.
int TCustomPanel::FrameWidth() const {
    return (bevelOuter_ != bvNone ? bevelWidth_ : 0) + borderWidth_ +
           (bevelInner_ != bvNone ? bevelWidth_ : 0);
}

// The frame is not subtracted here; AdjustClientRect does that, so the two must not both apply it.
TRect TCustomPanel::GetClientRect() const {
    return TCustomControl::GetClientRect();
}

void TCustomPanel::AdjustClientRect(TRect& Rect) {
    int w = FrameWidth();
    Rect.Left += w;
    Rect.Top += w;
    // The far edges never pass the near ones: a rectangle 10 wide with a frame of 7 goes from Left
    // = 7 to Right = max(7, 3) = 7, empty but not inverted.
    Rect.Right = std::max(Rect.Left, Rect.Right - w);
    Rect.Bottom = std::max(Rect.Top, Rect.Bottom - w);
}

void TCustomPanel::SetAlignment(TAlignment v) {
    alignment_ = v;
    Invalidate();
}
// Turning a bevel on or off changes FrameWidth and with it the room for children, hence Realign as
// well as a repaint. SetAlignment moves only the caption and can do without it.
void TCustomPanel::SetBevelInner(TBevelCut v) {
    bevelInner_ = v;
    Realign();
    Invalidate();
}
void TCustomPanel::SetBevelOuter(TBevelCut v) {
    bevelOuter_ = v;
    Realign();
    Invalidate();
}
void TCustomPanel::SetBevelWidth(int v) {
    // A bevel is hidden with bvNone, not with a width of 0, so the smallest width is 1. The border
    // has no such switch and may be 0.
    bevelWidth_ = std::max(1, v);
    Realign();
    Invalidate();
}
void TCustomPanel::SetBorderWidth(int v) {
    borderWidth_ = std::max(0, v);
    Realign();
    Invalidate();
}

void TCustomPanel::Paint() {
    TCanvas* c = Canvas();
    if (!c) return;
    HDC dc = c->Handle();
    TRect r{0, 0, width_, height_};
    // The lambda works on r by reference, so every edge starts where the previous one stopped.
    // Outer bevel, border, inner bevel and fill must therefore keep this order.
    auto edge = [&](TBevelCut cut) {
        if (cut == bvNone) return;
        // Light falls from the top left: a lowered edge is dark there and bright at the bottom
        // right, a raised one the reverse. bvSpace uses the panel's own colour on both sides,
        // which takes up the width without showing an edge.
        TColor tl = cut == bvLowered ? clBtnShadow : cut == bvRaised ? clBtnHighlight : color_;
        TColor br = cut == bvLowered ? clBtnHighlight : cut == bvRaised ? clBtnShadow : color_;
        Frame3D(dc, r, tl, br, bevelWidth_);
    };
    edge(bevelOuter_);
    Frame3D(dc, r, color_, color_, borderWidth_);
    edge(bevelInner_);
    FillColor(dc, r, color_);
    // DT_VCENTER has effect only together with DT_SINGLELINE. The caption is centred in what is
    // left of r inside the edges.
    UINT flags = DT_VCENTER | DT_SINGLELINE | DT_EXPANDTABS |
                 (alignment_ == taLeftJustify    ? DT_LEFT
                  : alignment_ == taRightJustify ? DT_RIGHT
                                                 : DT_CENTER);
    DrawControlText(dc, font_.get(), Caption(), r, flags, IsEnabledChain());
}

const TMessageTable& TCustomPanel::ClassMessages() {
    static const TMessageTable table(&TCustomControl::ClassMessages(),
                                     {
                                         OnMessage<&TCustomPanel::WMSetText>(WM_SETTEXT),
                                         OnMessage<&TCustomPanel::WMSetText>(CM_TEXTCHANGED),
                                     });
    return table;
}

// Handles two messages: only WM_SETTEXT is passed on to DefaultHandler, while both repaint, since
// the caption is part of what Paint draws.
void TCustomPanel::WMSetText(TMessage& Message) {
    if (Message.Msg == WM_SETTEXT) DefaultHandler(Message);
    Invalidate();
}

// ---- TBevel ---------------------------------------------------------------------------

const TPropTable& TBevel::StaticPropTable() {
    static const TPropTable t{
        &TGraphicControl::StaticPropTable(),
        {PublishedProp<&TBevel::Shape, &TBevel::SetShape>("Shape", 0, nullptr, kBevelShapeNames, 7),
         PublishedProp<&TBevel::Style, &TBevel::SetStyle>("Style", 0, nullptr, kBevelStyleNames,
                                                          2)}};
    return t;
}

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {
    // Adds to the inherited style set, unlike the panel, which replaces it.
    controlStyle_ << csReplicatable;
    SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape v) {
    shape_ = v;
    Invalidate();
}
void TBevel::SetStyle(TBevelStyle v) {
    style_ = v;
    Invalidate();
}

void TBevel::Paint() {
    TCanvas* c = Canvas();
    if (!c) return;
    HDC dc = c->Handle();
    // c1 is the colour of the upper or left line and c2 that of the lower or right one, so
    // swapping them turns a groove into a ridge.
    TColor c1 = style_ == bsLowered ? clBtnShadow : clBtnHighlight;
    TColor c2 = style_ == bsLowered ? clBtnHighlight : clBtnShadow;
    int w = width_, h = height_;
    switch (shape_) {
        case bsBox: {
            TRect r{0, 0, w, h};
            Frame3D(dc, r, c1, c2, 1);
            break;
        }
        case bsFrame: {
            // Two offset rectangles: the etched frame.
            TRect r{0, 0, w - 1, h - 1};
            // The two outlines cross at two pixels, (8, 1) and (1, 8) in a 10 by 10 bevel. The c1
            // outline is drawn second and wins there.
            TRect r2{1, 1, w, h};
            Frame3D(dc, r2, c2, c2, 1);
            Frame3D(dc, r, c1, c1, 1);
            break;
        }
        case bsTopLine:
            FillColor(dc, {0, 0, w, 1}, c1);
            FillColor(dc, {0, 1, w, 2}, c2);
            break;
        case bsBottomLine:
            FillColor(dc, {0, h - 2, w, h - 1}, c1);
            FillColor(dc, {0, h - 1, w, h}, c2);
            break;
        case bsLeftLine:
            FillColor(dc, {0, 0, 1, h}, c1);
            FillColor(dc, {1, 0, 2, h}, c2);
            break;
        case bsRightLine:
            FillColor(dc, {w - 2, 0, w - 1, h}, c1);
            FillColor(dc, {w - 1, 0, w, h}, c2);
            break;
        // A spacer takes up room in the layout and paints nothing.
        case bsSpacer:
            break;
    }
}

// ---- TCustomRadioGroup ----------------------------------------------------------------

const TPropTable& TCustomRadioGroup::StaticPropTable() {
    static const TPropTable t{
        &TCustomGroupBox::StaticPropTable(),
        {PublishedProp<&TCustomRadioGroup::Columns, &TCustomRadioGroup::SetColumns>("Columns", 1),
         PublishedProp<&TCustomRadioGroup::ItemIndex, &TCustomRadioGroup::SetItemIndex>("ItemIndex",
                                                                                        -1),
         PublishedProp<&TCustomRadioGroup::Items, &TCustomRadioGroup::SetItems>("Items")}};
    return t;
}

TCustomRadioGroup::TCustomRadioGroup(TComponent* AOwner)
    : TCustomGroupBox(AOwner), items_(std::make_unique<TStringList>()) {
    controlStyle_ = {csSetCaption, csDoubleClicks, csCaptureMouse, csClickEvents};
    // Runs on changes to the list. An index past the end falls back to the last item: index 3 with
    // 2 items left becomes 1, and an emptied list gives -1. The number is otherwise kept, so after
    // an earlier item is removed it points at a different text.
    items_->OnChange = [this](TObject*) {
        if (!reading_) {
            if (itemIndex_ >= items_->Count()) itemIndex_ = items_->Count() - 1;
            UpdateButtons();
        }
    };
}

TCustomRadioGroup::~TCustomRadioGroup() {
    // The handler captures this, so it is detached before the members go away. The buttons were
    // created without an owner, which leaves deleting them to the group.
    items_->OnChange = nullptr;
    for (TRadioButton* b : buttons_) delete b;
}

void TCustomRadioGroup::Loaded() {
    // The inherited call comes first because UpdateButtons does nothing as long as csLoading is
    // set.
    TCustomGroupBox::Loaded();
    UpdateButtons();
}

// Brings the buttons in line with the items by growing or cutting only the end of the vector;
// going from 5 items to 3 deletes buttons 4 and 3. The survivors keep their positions, so the
// index captured in each OnClick stays right. updating_ makes ButtonClicked ignore clicks that
// SetChecked may raise meanwhile.
void TCustomRadioGroup::UpdateButtons() {
    if (ComponentState().Contains(csLoading)) return;
    updating_ = true;
    while (int(buttons_.size()) > items_->Count()) {
        delete buttons_.back();
        buttons_.pop_back();
    }
    while (int(buttons_.size()) < items_->Count()) {
        // The buttons belong to the group, not to its owner: they are not streamed.
        auto* b = new TRadioButton(nullptr);
        // Taken before push_back, so it equals the position the button is about to get.
        int index = int(buttons_.size());
        b->SetParent(this);
        b->OnClick = [this, index](TObject*) { ButtonClicked(index); };
        buttons_.push_back(b);
    }
    for (int i = 0; i < int(buttons_.size()); ++i) {
        buttons_[size_t(i)]->SetCaption(items_->Strings(i));
        // An itemIndex_ of -1 matches no button and leaves them all unchecked.
        buttons_[size_t(i)]->SetChecked(i == itemIndex_);
        buttons_[size_t(i)]->SetEnabled(Enabled());
    }
    updating_ = false;
    ArrangeButtons();
}

void TCustomRadioGroup::ArrangeButtons() {
    int n = int(buttons_.size());
    // Without buttons rows would be 0 and the division for rowHeight would fail.
    if (n == 0) return;
    TRect r = GetClientRect();
    AdjustClientRect(r);
    int cols = std::max(1, columns_);
    // Rounds up and fills column by column: 7 items in 3 columns give (7 + 2) / 3 = 3 rows, with
    // items 0 to 2 in the first column, 3 to 5 in the second and 6 in the third.
    int rows = (n + cols - 1) / cols;
    int colWidth = (r.Width() - 6) / cols;
    int rowHeight = std::max(1, r.Height() / rows);
    for (int i = 0; i < n; ++i) {
        int col = i / rows, row = i % rows;
        // With 186 pixels of width and 3 columns, colWidth is (186 - 6) / 3 = 60, so the buttons
        // start at 6, 66 and 126 and are 56 wide. A row of 25 pixels puts the 17-pixel button 4
        // below its top.
        buttons_[size_t(i)]->SetBounds(r.Left + 6 + col * colWidth,
                                       r.Top + row * rowHeight + (rowHeight - 17) / 2,
                                       std::max(1, colWidth - 4), 17);
    }
}

void TCustomRadioGroup::SetItemIndex(int v) {
    // UpdateButtons creates nothing while loading, so there may be no button to check yet; the
    // value is only stored, and Loaded applies it.
    if (ComponentState().Contains(csLoading)) {
        itemIndex_ = v;
        return;
    }
    if (v < -1 || v >= items_->Count()) v = -1;
    if (v == itemIndex_) return;
    itemIndex_ = v;
    // Setting the index from code mutes ButtonClicked and so does not call Click. Checking one
    // radio button lets it clear its siblings, but for -1 no button takes over and each has to be
    // cleared here.
    updating_ = true;
    if (v >= 0)
        buttons_[size_t(v)]->SetChecked(true);
    else
        for (TRadioButton* b : buttons_) b->SetChecked(false);
    updating_ = false;
}

void TCustomRadioGroup::SetColumns(int v) {
    v = std::clamp(v, 1, 16);
    if (v == columns_) return;
    columns_ = v;
    ArrangeButtons();
    Invalidate();
}

// By the time this runs the clicked button already shows as checked, so a refusal has to undo it:
// with item 1 chosen and item 3 clicked, button 1 is checked again; with nothing chosen, the
// clicked button is cleared.
void TCustomRadioGroup::ButtonClicked(int Index) {
    if (updating_) return;
    if (Index == itemIndex_) return;
    if (!CanModify()) {
        // Refused: the old choice comes back.
        updating_ = true;
        if (itemIndex_ >= 0)
            buttons_[size_t(itemIndex_)]->SetChecked(true);
        else
            buttons_[size_t(Index)]->SetChecked(false);
        updating_ = false;
        return;
    }
    // Stored before Click, so that a handler reading ItemIndex sees the new choice.
    itemIndex_ = Index;
    Click();
}

const TMessageTable& TCustomRadioGroup::ClassMessages() {
    static const TMessageTable table(
        &TCustomGroupBox::ClassMessages(),
        {
            OnMessage<&TCustomRadioGroup::WMSize>(WM_SIZE),
            OnMessage<&TCustomRadioGroup::WMSize>(CM_FONTCHANGED),
            OnMessage<&TCustomRadioGroup::CMEnabledChanged>(CM_ENABLEDCHANGED),
        });
    return table;
}

// The inherited handling runs first, so the buttons are laid out in the client area it leaves
// behind.
void TCustomRadioGroup::WMSize(TMessage& Message) {
    Inherited(Message);
    ArrangeButtons();
}

void TCustomRadioGroup::CMEnabledChanged(TMessage& Message) {
    Inherited(Message);
    // The buttons carry their own copy of the group's enabled state; UpdateButtons sets the same
    // for buttons added later.
    for (TRadioButton* b : buttons_) b->SetEnabled(Enabled());
}

// ---- TSplitter ------------------------------------------------------------------------

const TPropTable& TSplitter::StaticPropTable() {
    static const TPropTable t{
        &TGraphicControl::StaticPropTable(),
        {PublishedProp<&TSplitter::AutoSnap, &TSplitter::SetAutoSnap>("AutoSnap", 1),
         PublishedProp<&TSplitter::Beveled, &TSplitter::SetBeveled>("Beveled", 0),
         PublishedProp<&TSplitter::MinSize, &TSplitter::SetMinSize>("MinSize", 30),
         PublishedProp<&TSplitter::ResizeStyle, &TSplitter::SetResizeStyle>(
             "ResizeStyle", 3, nullptr, kResizeStyleNames, 4)}};
    return t;
}

TSplitter::TSplitter(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 3, 100);
    SetAlign(alLeft);
    cursor_ = crHSplit;
}

void TSplitter::RequestAlign() {
    // A splitter aligned to the top or bottom is a horizontal bar dragged up and down, so the
    // cursor follows the alignment each time it is requested.
    cursor_ = align_ == alTop || align_ == alBottom ? crVSplit : crHSplit;
    TGraphicControl::RequestAlign();
}

void TSplitter::SetBeveled(bool v) {
    beveled_ = v;
    Invalidate();
}

int TSplitter::ControlSize(const TControl* Control, TAlign Align) {
    if (!Control) return 0;
    return Align == alLeft || Align == alRight ? Control->Width() : Control->Height();
}

// Probes one point just outside the splitter: aligned left at x = 100 it looks at x = 99, aligned
// right at x = 200 with width 3 at x = 203. The first matching sibling in the parent's order wins,
// and disabled ones are passed over. Alignments other than the four sides give null.
TControl* TSplitter::ResizeControl() const {
    if (!parent_) return nullptr;
    TPoint p{left_, top_};
    switch (align_) {
        case alLeft:
            p.X = left_ - 1;
            break;
        case alRight:
            p.X = left_ + width_;
            break;
        case alTop:
            p.Y = top_ - 1;
            break;
        case alBottom:
            p.Y = top_ + height_;
            break;
        default:
            return nullptr;
    }
    for (int i = 0; i < parent_->ControlCount(); ++i) {
        TControl* c = parent_->Controls(i);
        if (c == this || !c->Visible() || !c->Enabled()) continue;
        TRect r = c->BoundsRect();
        // A control squeezed to nothing is still found at its edge.
        if (r.Width() == 0) {
            // The empty rectangle grows towards the probe: a control at x = 100 with width 0
            // becomes 99 to 100, which contains the 99 probed by a left splitter at 100.
            if (align_ == alLeft)
                --r.Left;
            else
                ++r.Right;
        }
        if (r.Height() == 0) {
            if (align_ == alTop)
                --r.Top;
            else
                ++r.Bottom;
        }
        if (p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom) return c;
    }
    return nullptr;
}

int TSplitter::NewSize(int X, int Y) const {
    // The sign makes moving away from the aligned side count as growth: aligned left, pressing at
    // 1 and moving to 21 turns 150 into 170, while aligned right the same move shrinks it by 20.
    int delta = align_ == alLeft    ? X - down_.X
                : align_ == alRight ? down_.X - X
                : align_ == alTop   ? Y - down_.Y
                                    : down_.Y - Y;
    // std::clamp requires the lower bound not to exceed the upper. With MinSize 30 and only 10
    // available, both bounds become 10 and the limit of the room wins.
    return std::clamp(oldSize_ + delta, std::min(minSize_, maxSize_), maxSize_);
}

void TSplitter::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft || !parent_) return;
    // The target is chosen once and kept for the whole drag. Without one, dragging_ stays false
    // and later moves are ignored.
    control_ = ResizeControl();
    if (!control_) return;
    down_ = {X, Y};
    oldSize_ = newSize_ = ControlSize(control_, align_);
    // The largest size leaves MinSize of the parent's client area to the rest.
    bool horz = align_ == alLeft || align_ == alRight;
    // The target is left out of the sum because its size is what changes, while the splitter
    // itself counts. A client width of 500 less a splitter of 3 and a right-aligned panel of 100
    // leaves 397, so with MinSize 30 the largest size is 367.
    int room = horz ? parent_->ClientWidth() : parent_->ClientHeight();
    for (int i = 0; i < parent_->ControlCount(); ++i) {
        TControl* c = parent_->Controls(i);
        if (c == control_ || !c->Visible()) continue;
        TAlign a = c->Align();
        if (horz && (a == alLeft || a == alRight)) room -= c->Width();
        if (!horz && (a == alTop || a == alBottom)) room -= c->Height();
    }
    maxSize_ = std::max(0, room - minSize_);
    dragging_ = true;
}

void TSplitter::MouseMove(TShiftState Shift, int X, int Y) {
    TGraphicControl::MouseMove(Shift, X, Y);
    if (!dragging_) return;
    int s = NewSize(X, Y);
    bool accept = true;
    // The handler gets the size by reference and may change it as well as refuse it. A refusal
    // keeps the last accepted size.
    if (OnCanResize) OnCanResize(this, s, accept);
    if (!accept) return;
    newSize_ = s;
    // Only rsUpdate resizes during the drag; MouseUp applies the size for the other styles except
    // rsNone.
    if (resizeStyle_ == rsUpdate) ApplySize(newSize_);
}

void TSplitter::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TGraphicControl::MouseUp(Button, Shift, X, Y);
    if (Button != mbLeft || !dragging_) return;
    dragging_ = false;
    // A press without a move leaves newSize_ at the old size, and ApplySize then returns at once.
    // OnMoved fires even so, and with rsNone too, after control_ has been dropped.
    if (resizeStyle_ != rsNone) ApplySize(newSize_);
    control_ = nullptr;
    if (OnMoved) OnMoved(this);
}

void TSplitter::ApplySize(int Size) {
    if (!control_ || Size == ControlSize(control_, align_)) return;
    switch (align_) {
        case alLeft:
            control_->SetWidth(Size);
            break;
        case alRight:
            // The outer edge stays in place: a control at 300 with width 100 resized to 120 moves
            // to 280 and still ends at 400. The alBottom case does the same vertically.
            control_->SetBounds(control_->Left() + control_->Width() - Size, control_->Top(), Size,
                                control_->Height());
            break;
        case alTop:
            control_->SetHeight(Size);
            break;
        case alBottom:
            control_->SetBounds(control_->Left(), control_->Top() + control_->Height() - Size,
                                control_->Width(), Size);
            break;
        default:
            break;
    }
    // Moves the splitter and the other aligned siblings to fit the new size.
    if (parent_) parent_->Realign();
}

void TSplitter::Paint() {
    TCanvas* c = Canvas();
    if (!c) return;
    HDC dc = c->Handle();
    TRect r{0, 0, width_, height_};
    // With ParentColor on and a colour of clWindow the parent's colour is used, so the bar blends
    // into its surroundings.
    FillColor(dc, r, color_ == clWindow && parentColor_ && parent_ ? parent_->Color() : color_);
    if (beveled_) {
        // horz means dragged sideways, so the bar is upright. A bar 3 pixels wide keeps column 0
        // flat, with the highlight in column 1 and the shadow in column 2.
        bool horz = align_ == alLeft || align_ == alRight;
        if (horz)
            r.Left += 1;
        else
            r.Top += 1;
        TRect e = r;
        Frame3D(dc, e, clBtnHighlight, clBtnShadow, 1);
    }
}
