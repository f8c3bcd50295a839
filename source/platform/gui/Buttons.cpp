/*
 * Draws and runs two kinds of push button that carry a glyph beside a caption. TBitBtn builds on
 * TButton and turns a Kind into caption, modal result and roles; TSpeedButton tracks the mouse
 * itself and keeps its group exclusive by a broadcast through the parent. Both paint their own
 * frame, then hand glyph, state and caption to DrawButtonGlyphAndCaption for the layout. In a
 * speed button down_ is the lasting state and state_ the look, so a change to down_ needs a
 * matching state_ and a repaint.
 */
#include "platform/gui/Buttons.h"

#include <algorithm>

namespace {

// Indexed by the enumerator's value, so the order must follow TBitBtnKind; the length, 11, is
// passed by hand in the property table and must grow with it.
const char* const kKindNames[] = {"bkCustom", "bkOK",    "bkCancel", "bkHelp",   "bkYes", "bkNo",
                                  "bkClose",  "bkAbort", "bkRetry",  "bkIgnore", "bkAll"};
const char* const kLayoutNames[] = {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"};

// The brush is a GDI object owned here and must be deleted after the fill, or each repaint would
// leak one.
void FillColor(HDC dc, const TRect& r, TColor c) {
    HBRUSH b = CreateSolidBrush(ColorToRGB(c));
    RECT rr = r;
    FillRect(dc, &rr, b);
    DeleteObject(b);
}

}  // namespace

// Kind is used as an index without a range check, so it must be one of the enumerators, and the
// table must keep their order. The ampersand marks the access key.
AnsiString BitBtnCaption(TBitBtnKind Kind) {
    static const char* const captions[] = {"",       "OK",    "Cancel", "&Help",   "&Yes", "&No",
                                           "&Close", "Abort", "&Retry", "&Ignore", "&All"};
    return captions[int(Kind)];
}

// Same indexing as BitBtnCaption. Custom, help and close kinds yield mrNone, so they set no modal
// result of their own.
TModalResult BitBtnModalResult(TBitBtnKind Kind) {
    static const TModalResult results[] = {mrNone, mrOk,    mrCancel, mrNone,   mrYes, mrNo,
                                           mrNone, mrAbort, mrRetry,  mrIgnore, mrAll};
    return results[int(Kind)];
}

// Works in three steps: measure the caption, place glyph and text along the layout's axis, then
// draw both. Each is centred on the other axis by its own size. A missing glyph or an empty
// caption counts as size zero and is not drawn.
void DrawButtonGlyphAndCaption(HDC DC, TBitmap* Glyph, int NumGlyphs, TButtonState State,
                               const AnsiString& Caption, TFont* Font, TRect R,
                               TButtonLayout Layout, int Margin, int Spacing) {
    int gw = 0, gh = 0;
    bool hasGlyph = Glyph && !Glyph->Empty();
    if (hasGlyph) {
        // The clamp also keeps the division below from dividing by zero. A 64 pixel wide strip of
        // 4 cells gives gw = 16.
        NumGlyphs = std::clamp(NumGlyphs, 1, 4);
        gw = Glyph->Width() / NumGlyphs;
        gh = Glyph->Height();
    }
    HDC measure = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(measure, Font->Handle());
    SIZE ts{};
    if (!Caption.empty()) {
        RECT c{0, 0, 0, 0};
        // DT_CALCRECT draws nothing and only sizes the rectangle; as it starts at 0,0, its right
        // and bottom are the text's width and height.
        DrawText(measure, Caption.c_str(), int(Caption.size()), &c, DT_CALCRECT | DT_SINGLELINE);
        ts = {c.Right, c.Bottom};
    }
    // The old font goes back first, because the DC must not be deleted with the caller's font
    // still selected.
    SelectObject(measure, old);
    DeleteDC(measure);
    bool horz = Layout == blGlyphLeft || Layout == blGlyphRight;
    // Spacing counts only between two things, so a glyph or caption alone is centred exactly.
    int space = hasGlyph && !Caption.empty() ? Spacing : 0;
    int total = horz ? gw + space + ts.cx : gh + space + ts.cy;
    int avail = horz ? R.Width() : R.Height();
    // A negative margin centres glyph and caption as one block. With R from 2 to 73, a 16 pixel
    // glyph, spacing 4 and 20 pixels of text, total is 40 and margin (71 - 40) / 2 = 15;
    // blGlyphLeft then puts the glyph at 17 and the text at 37.
    int margin = Margin < 0 ? (avail - total) / 2 : Margin;
    TPoint g, t;
    switch (Layout) {
        case blGlyphLeft:
            g = {R.Left + margin, R.Top + (R.Height() - gh) / 2};
            t = {g.X + gw + space, R.Top + (R.Height() - ts.cy) / 2};
            break;
        case blGlyphRight:
            // Here the margin is measured from the right edge and the text is placed back from the
            // glyph; blGlyphBottom does the same from the bottom.
            g = {R.Right - margin - gw, R.Top + (R.Height() - gh) / 2};
            t = {g.X - space - ts.cx, R.Top + (R.Height() - ts.cy) / 2};
            break;
        case blGlyphTop:
            g = {R.Left + (R.Width() - gw) / 2, R.Top + margin};
            t = {R.Left + (R.Width() - ts.cx) / 2, g.Y + gh + space};
            break;
        case blGlyphBottom:
            g = {R.Left + (R.Width() - gw) / 2, R.Bottom - margin - gh};
            t = {R.Left + (R.Width() - ts.cx) / 2, g.Y - space - ts.cy};
            break;
    }
    if (hasGlyph) {
        // A strip with too few cells falls back to one it has: exclusive takes cell 3, else the
        // down cell 2, else the up cell 0.
        int cell = 0;
        switch (State) {
            case TButtonState::bsDisabled:
                cell = NumGlyphs > 1 ? 1 : 0;
                break;
            case TButtonState::bsDown:
                cell = NumGlyphs > 2 ? 2 : 0;
                break;
            case TButtonState::bsExclusive:
                cell = NumGlyphs > 3 ? 3 : NumGlyphs > 2 ? 2 : 0;
                break;
            default:
                break;
        }
        HDC src = CreateCompatibleDC(nullptr);
        HGDIOBJ ob = SelectObject(src, Glyph->Handle());
        COLORREF key = ColorToRGB(Glyph->TransparentColor());
        // The cell is cut out by its x offset: cell 2 of 16 pixel cells starts at 32. Pixels in
        // the key colour are left out, so the face shows through.
        TransparentBlt(DC, g.X, g.Y, gw, gh, src, cell * gw, 0, gw, gh, key);
        SelectObject(src, ob);
        DeleteDC(src);
    }
    if (!Caption.empty())
        DrawControlText(DC, Font, Caption, TRect{t.X, t.Y, t.X + ts.cx, t.Y + ts.cy},
                        DT_LEFT | DT_SINGLELINE, State != TButtonState::bsDisabled);
}

// ---- TBitBtn --------------------------------------------------------------------------

const TPropTable& TBitBtn::StaticPropTable() {
    static const TPropTable t{
        &TButton::StaticPropTable(),
        {PublishedProp<&TBitBtn::Glyph, &TBitBtn::SetGlyph>("Glyph"),
         PublishedProp<&TBitBtn::Kind, &TBitBtn::SetKind>("Kind", 0, nullptr, kKindNames, 11),
         PublishedProp<&TBitBtn::Layout, &TBitBtn::SetLayout>("Layout", 0, nullptr, kLayoutNames,
                                                              4),
         PublishedProp<&TBitBtn::Margin, &TBitBtn::SetMargin>("Margin", -1),
         PublishedProp<&TBitBtn::NumGlyphs, &TBitBtn::SetNumGlyphs>("NumGlyphs", 1),
         PublishedProp<&TBitBtn::Spacing, &TBitBtn::SetSpacing>("Spacing", 4)}};
    return t;
}

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner), glyph_(std::make_unique<TBitmap>()) {
    // Edits made to the bitmap in place repaint the button too, not just SetGlyph.
    glyph_->OnChange = [this](TObject*) { Invalidate(); };
}

TBitBtn::~TBitBtn() {
    // The handler holds this, so it is cut before the members are torn down.
    glyph_->OnChange = nullptr;
}

// Choosing a kind overwrites caption, modal result, default and cancel; bkOK gives "OK", mrOk,
// default on and cancel off. Going to bkCustom leaves all four as they were, and setting the same
// kind again does not restore edited values.
void TBitBtn::SetKind(TBitBtnKind v) {
    if (kind_ == v) return;
    kind_ = v;
    if (v == bkCustom) return;
    SetCaption(BitBtnCaption(v));
    SetModalResult(BitBtnModalResult(v));
    SetDefault(v == bkOK || v == bkYes);
    SetCancel(v == bkCancel || v == bkNo);
}

void TBitBtn::SetGlyph(TBitmap* v) {
    glyph_->Assign(v);
    // A strip of square cells tells its own count: 32 by 16 gives 2. Other shapes keep the old
    // count. This replaces an earlier NumGlyphs, so a differing count must be set after the glyph.
    if (!glyph_->Empty() && glyph_->Width() % glyph_->Height() == 0)
        numGlyphs_ = std::clamp(glyph_->Width() / glyph_->Height(), 1, 4);
    Invalidate();
}
void TBitBtn::SetNumGlyphs(int v) {
    numGlyphs_ = std::clamp(v, 1, 4);
    Invalidate();
}
void TBitBtn::SetLayout(TButtonLayout v) {
    layout_ = v;
    Invalidate();
}
void TBitBtn::SetMargin(int v) {
    // Anything below -1 becomes -1, the value that centres.
    margin_ = std::max(-1, v);
    Invalidate();
}
void TBitBtn::SetSpacing(int v) {
    spacing_ = v;
    Invalidate();
}

// A bkClose button on a form closes it and then calls TButtonControl::Click, passing over
// TButton::Click; without a parent form it clicks like the other kinds.
void TBitBtn::Click() {
    if (kind_ == bkClose) {
        if (TCustomForm* f = GetParentForm(this)) {
            f->Close();
            TButtonControl::Click();
            return;
        }
    }
    TButton::Click();
}

void TBitBtn::PaintFace(HDC DC, TRect R) {
    RECT rr = R;
    DrawFrameControl(DC, &rr, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed_ ? DFCS_PUSHED : 0));
    TRect inner{R.Left + 2, R.Top + 2, R.Right - 2, R.Bottom - 2};
    // Shifting the content by one pixel right and down, at unchanged size, makes the face look
    // pushed in.
    if (pressed_) {
        inner.Left += 1;
        inner.Top += 1;
        inner.Right += 1;
        inner.Bottom += 1;
    }
    TButtonState st = !IsEnabledChain() ? TButtonState::bsDisabled
                      : pressed_        ? TButtonState::bsDown
                                        : TButtonState::bsUp;
    DrawButtonGlyphAndCaption(DC, glyph_.get(), numGlyphs_, st, Caption(), font_.get(), inner,
                              layout_, margin_, spacing_);
    if (Focused()) {
        RECT f{R.Left + 3, R.Top + 3, R.Right - 3, R.Bottom - 3};
        DrawFocusRect(DC, &f);
    }
}

// ---- TSpeedButton ---------------------------------------------------------------------

const TPropTable& TSpeedButton::StaticPropTable() {
    static const TPropTable t{
        &TGraphicControl::StaticPropTable(),
        {PublishedProp<&TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp>("AllowAllUp", 0),
         PublishedProp<&TSpeedButton::Down, &TSpeedButton::SetDown>("Down", 0),
         PublishedProp<&TSpeedButton::Flat, &TSpeedButton::SetFlat>("Flat", 0),
         PublishedProp<&TSpeedButton::Glyph, &TSpeedButton::SetGlyph>("Glyph"),
         PublishedProp<&TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex>("GroupIndex", 0),
         PublishedProp<&TSpeedButton::Layout, &TSpeedButton::SetLayout>("Layout", 0, nullptr,
                                                                        kLayoutNames, 4),
         PublishedProp<&TSpeedButton::Margin, &TSpeedButton::SetMargin>("Margin", -1),
         PublishedProp<&TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs>("NumGlyphs", 1),
         PublishedProp<&TSpeedButton::Spacing, &TSpeedButton::SetSpacing>("Spacing", 4)}};
    return t;
}

TSpeedButton::TSpeedButton(TComponent* AOwner)
    : TGraphicControl(AOwner), glyph_(std::make_unique<TBitmap>()) {
    controlStyle_ = {csCaptureMouse, csDoubleClicks};
    glyph_->OnChange = [this](TObject*) { Invalidate(); };
    SetBounds(0, 0, 23, 22);
}

TSpeedButton::~TSpeedButton() {
    glyph_->OnChange = nullptr;
}

// Group 0 means no group, so nothing is sent. The message carries the group and this button;
// CMButtonPressed in the siblings does the rest.
void TSpeedButton::UpdateExclusive() {
    if (groupIndex_ == 0 || !parent_) return;
    TMessage m;
    m.Msg = CM_BUTTONPRESSED;
    m.WParam = WPARAM(groupIndex_);
    m.LParam = LPARAM(reinterpret_cast<intptr_t>(this));
    parent_->Broadcast(m);
}

void TSpeedButton::SetDown(bool v) {
    // Without a group a button cannot be put down.
    if (groupIndex_ == 0) v = false;
    if (v == down_) return;
    // The one button down in a group without AllowAllUp stays down.
    if (down_ && !allowAllUp_) return;
    down_ = v;
    state_ = v ? TButtonState::bsExclusive : TButtonState::bsUp;
    if (!Enabled()) state_ = TButtonState::bsDisabled;
    Invalidate();
    // Sent last, because the receivers read this button's Down and come up only if it is already
    // true.
    if (v) UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool v) {
    if (allowAllUp_ == v) return;
    allowAllUp_ = v;
    UpdateExclusive();
}

void TSpeedButton::SetGroupIndex(int v) {
    if (groupIndex_ == v) return;
    groupIndex_ = v;
    // On joining a group, a button that is down lifts the one down there, and its AllowAllUp is
    // taken over by the new group.
    UpdateExclusive();
}

void TSpeedButton::SetFlat(bool v) {
    flat_ = v;
    Invalidate();
}
void TSpeedButton::SetGlyph(TBitmap* v) {
    glyph_->Assign(v);
    if (!glyph_->Empty() && glyph_->Width() % glyph_->Height() == 0)
        numGlyphs_ = std::clamp(glyph_->Width() / glyph_->Height(), 1, 4);
    Invalidate();
}
void TSpeedButton::SetNumGlyphs(int v) {
    numGlyphs_ = std::clamp(v, 1, 4);
    Invalidate();
}
void TSpeedButton::SetLayout(TButtonLayout v) {
    layout_ = v;
    Invalidate();
}
void TSpeedButton::SetMargin(int v) {
    margin_ = std::max(-1, v);
    Invalidate();
}
void TSpeedButton::SetSpacing(int v) {
    spacing_ = v;
    Invalidate();
}

void TSpeedButton::Click() {
    TGraphicControl::Click();
}

void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    if (Button == mbLeft && Enabled()) {
        // A button already down keeps its exclusive look, but the drag still starts so that
        // MouseUp can handle the click.
        if (!down_) {
            state_ = TButtonState::bsDown;
            Invalidate();
        }
        dragging_ = true;
    }
}

void TSpeedButton::MouseMove(TShiftState Shift, int X, int Y) {
    TGraphicControl::MouseMove(Shift, X, Y);
    if (!dragging_) return;
    // The right and bottom edges are outside: a width of 23 accepts X from 0 to 22.
    bool inside = X >= 0 && X < width_ && Y >= 0 && Y < height_;
    TButtonState s = down_    ? TButtonState::bsExclusive
                     : inside ? TButtonState::bsDown
                              : TButtonState::bsUp;
    if (s != state_) {
        state_ = s;
        Invalidate();
    }
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TGraphicControl::MouseUp(Button, Shift, X, Y);
    if (!dragging_ || Button != mbLeft) return;
    dragging_ = false;
    bool inside = X >= 0 && X < width_ && Y >= 0 && Y < height_;
    if (groupIndex_ == 0) {
        // The look is reset before Click, so a click handler finds the button already up.
        state_ = TButtonState::bsUp;
        Invalidate();
        if (inside) Click();
        return;
    }
    if (inside) {
        // Down it goes; a down button comes up only when the group allows all up.
        SetDown(!down_);
        // Taken from down_ again because SetDown may have refused the change. Click follows in
        // either case, with Down final.
        state_ = down_ ? TButtonState::bsExclusive : TButtonState::bsUp;
        Invalidate();
        Click();
    } else {
        state_ = down_ ? TButtonState::bsExclusive : TButtonState::bsUp;
        Invalidate();
    }
}

const TMessageTable& TSpeedButton::ClassMessages() {
    static const TMessageTable table(
        &TGraphicControl::ClassMessages(),
        {
            OnMessage<&TSpeedButton::CMButtonPressed>(CM_BUTTONPRESSED),
            OnMessage<&TSpeedButton::CMEnabledChanged>(CM_ENABLEDCHANGED),
            OnMessage<&TSpeedButton::CMMouseEnter>(CM_MOUSEENTER),
            OnMessage<&TSpeedButton::CMMouseEnter>(CM_MOUSELEAVE),
        });
    return table;
}

void TSpeedButton::CMButtonPressed(TCMButtonPressed& Message) {
    auto* sender = static_cast<TSpeedButton*>(Message.Control);
    // Parent broadcasts reach other groups and the sender itself; both are ignored here.
    if (int(Message.Index) == groupIndex_ && sender != this && groupIndex_ != 0) {
        if (sender->Down() && down_) {
            // Cleared directly, since SetDown would refuse to lift a down button without
            // AllowAllUp. With A down and B clicked, B's broadcast brings A up here.
            down_ = false;
            state_ = TButtonState::bsUp;
            Invalidate();
        }
        // Written to the field, not through the setter, so the receiver sends no broadcast of its
        // own.
        allowAllUp_ = sender->AllowAllUp();
    }
}

void TSpeedButton::CMEnabledChanged(TMessage&) {
    // down_ is untouched by disabling, so a down button looks down again once enabled.
    state_ = !Enabled() ? TButtonState::bsDisabled
             : down_    ? TButtonState::bsExclusive
                        : TButtonState::bsUp;
    Invalidate();
}

void TSpeedButton::CMMouseEnter(TMessage& Message) {
    Inherited(Message);
    if (flat_) Invalidate();
}

void TSpeedButton::Paint() {
    TCanvas* c = Canvas();
    if (!c) return;
    HDC dc = c->Handle();
    TRect r{0, 0, width_, height_};
    bool pushed = state_ == TButtonState::bsDown || state_ == TButtonState::bsExclusive;
    // A button that stays down has a lighter face until the mouse is over it.
    FillColor(dc, r,
              state_ == TButtonState::bsExclusive && !mouseInside_ ? clBtnHighlight : clBtnFace);
    if (!flat_) {
        RECT e = r;
        DrawEdge(dc, &e, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    } else if (pushed || (mouseInside_ && Enabled())) {
        RECT e = r;
        DrawEdge(dc, &e, pushed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    }
    TRect inner{2, 2, width_ - 2, height_ - 2};
    if (pushed) {
        inner.Left += 1;
        inner.Top += 1;
        inner.Right += 1;
        inner.Bottom += 1;
    }
    // Enabling is checked again at paint time and overrides state_ for glyph and caption, while
    // the edge still follows state_.
    TButtonState st = IsEnabledChain() ? state_ : TButtonState::bsDisabled;
    DrawButtonGlyphAndCaption(dc, glyph_.get(), numGlyphs_, st, Caption(), font_.get(), inner,
                              layout_, margin_, spacing_);
}
