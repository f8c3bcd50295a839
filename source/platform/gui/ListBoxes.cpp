/*
 * Shows strings as equal-height rows, keeps at most one of them selected, and turns clicks and the
 * Up, Down, Home and End keys into selection moves. A change in the string list runs ItemsChanged,
 * which repairs the selection and first visible row before repainting. Painting, hit testing and
 * scrolling to the selection all use topIndex_ and ItemHeight, so the row drawn at a point is the
 * row found there. The check list puts a box before each row by overriding the drawing and input
 * methods and handing the rest to the base versions.
 */
#include "platform/gui/ListBoxes.h"

#include <algorithm>

#include "platform/gui/Gdi.h"

TCustomListBox::TCustomListBox(TComponent* AOwner)
    : TCustomControl(AOwner), items_(std::make_unique<TStringList>()) {
    controlStyle_ = {csCaptureMouse, csClickEvents, csDoubleClicks};
    tabStop_ = true;
    parentColor_ = false;
    color_ = clWindow;
    items_->OnChange = [this](TObject*) { ItemsChanged(); };
    SetBounds(0, 0, 121, 97);
}

TCustomListBox::~TCustomListBox() {
    // The handler captures this, and items_ is destroyed only after this body, so it is detached
    // first.
    items_->OnChange = nullptr;
}

const TMessageTable& TCustomListBox::ClassMessages() {
    static const TMessageTable table(&TCustomControl::ClassMessages(),
                                     {OnMessage<&TCustomListBox::WMGetDlgCode>(WM_GETDLGCODE)});
    return table;
}

void TCustomListBox::ItemsChanged() {
    // The selection is a position, not a string: after a row above it is deleted, the same index
    // names the next string.
    if (itemIndex_ >= items_->Count()) itemIndex_ = -1;
    // The inner max keeps the upper bound at 0 for an empty list, since clamp needs it not below
    // the lower one.
    topIndex_ = std::clamp(topIndex_, 0, std::max(0, int(items_->Count()) - 1));
    Invalidate();
}

void TCustomListBox::SetItemIndex(int v) {
    if (v < -1 || v >= items_->Count()) v = -1;
    itemIndex_ = v;
    if (v >= 0) {
        // With a client height of 97 and rows of 15 a page is 6 rows, so selecting row 10 from the
        // top scrolls to row 5. The minimum of 1 covers a control lower than one row.
        int page = std::max(1, ClientHeight() / ItemHeight());
        if (v < topIndex_)
            topIndex_ = v;
        else if (v >= topIndex_ + page)
            topIndex_ = v - page + 1;
    }
    Invalidate();
}

// Measures the font in a temporary memory DC, so no window is needed; the old object goes back
// before the DC is deleted.
int TCustomListBox::ItemHeight() const {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font_->Handle());
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    return tm.tmHeight + 2;
}

TRect TCustomListBox::ItemRect(int Index) const {
    int h = ItemHeight(), y = (Index - topIndex_) * h;
    return TRect{0, y, ClientWidth(), y + h};
}

int TCustomListBox::ItemAtPos(TPoint Pos, bool Existing) const {
    if (Pos.Y < 0 || Pos.X < 0 || Pos.X >= ClientWidth()) return -1;
    int i = topIndex_ + Pos.Y / ItemHeight();
    if (i < items_->Count()) return i;
    // Below the last row, Existing false answers the count, which is the position for appending.
    return Existing ? -1 : int(items_->Count());
}

void TCustomListBox::Paint() {
    if (!canvas_) return;
    canvas_->Brush()->SetColor(color_);
    canvas_->FillRect(GetClientRect());
    canvas_->Font()->Assign(font_.get());
    for (int i = topIndex_; i < items_->Count(); ++i) {
        TRect r = ItemRect(i);
        if (r.Top >= ClientHeight()) break;
        DrawRow(i, r);
    }
}

void TCustomListBox::DrawRow(int Index, const TRect& R) {
    bool sel = Index == itemIndex_;
    canvas_->Brush()->SetColor(sel ? clHighlight : color_);
    canvas_->Font()->SetColor(sel ? clHighlightText : font_->Color());
    canvas_->TextRect(R, R.Left + 2, R.Top + 1, items_->Strings(Index));
}

void TCustomListBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (CanFocus() && !Focused()) SetFocus();
    if (Button == mbLeft) {
        int i = ItemAtPos(TPoint{X, Y}, true);
        if (i >= 0) SetItemIndex(i);
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomListBox::KeyDown(Word& Key, TShiftState Shift) {
    // The base runs first and takes Key by reference, so the switch sees whatever it leaves there.
    TCustomControl::KeyDown(Key, Shift);
    int n = int(items_->Count());
    if (!n) return;
    int to = itemIndex_;
    switch (Key) {
        case VK_UP:
            to = std::max(itemIndex_ - 1, 0);
            break;
        case VK_DOWN:
            to = std::min(itemIndex_ + 1, n - 1);
            break;
        case VK_HOME:
            to = 0;
            break;
        case VK_END:
            to = n - 1;
            break;
        default:
            return;
    }
    // Click runs only when the selection moves, but the key is consumed even at either end.
    if (to != itemIndex_) {
        SetItemIndex(to);
        Click();
    }
    Key = 0;
}

void TCustomListBox::WMGetDlgCode(TMessage& Message) {
    Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
}

// ---- TCheckListBox --------------------------------------------------------------------

bool TCheckListBox::Checked(int Index) const {
    // Rows may have come or gone since the last call, so the flags are fitted to the count here;
    // new rows start unchecked.
    checked_.resize(size_t(Items()->Count()));
    return Index >= 0 && size_t(Index) < checked_.size() && checked_[size_t(Index)];
}

void TCheckListBox::SetChecked(int Index, bool v) {
    checked_.resize(size_t(Items()->Count()));
    if (Index < 0 || size_t(Index) >= checked_.size()) return;
    checked_[size_t(Index)] = v;
    Invalidate();
}

void TCheckListBox::ClickCheck() {
    if (OnClickCheck) OnClickCheck(this);
}

void TCheckListBox::Toggle(int Index) {
    SetChecked(Index, !Checked(Index));
    ClickCheck();
}

void TCheckListBox::DrawRow(int Index, const TRect& R) {
    // A row 15 high gets a box of 13, and its text area starts 16 pixels in.
    int box = R.Height() - 2;
    RECT b{R.Left + 1, R.Top + 1, R.Left + 1 + box, R.Top + 1 + box};
    canvas_->Brush()->SetColor(color_);
    canvas_->FillRect(TRect{R.Left, R.Top, R.Left + box + 3, R.Bottom});
    DrawFrameControl(canvas_->Handle(), &b, DFC_BUTTON,
                     DFCS_BUTTONCHECK | (Checked(Index) ? DFCS_CHECKED : 0));
    TCustomListBox::DrawRow(Index, TRect{R.Left + box + 3, R.Top, R.Right, R.Bottom});
}

void TCheckListBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomListBox::MouseDown(Button, Shift, X, Y);
    int i = ItemAtPos(TPoint{X, Y}, true);
    // The base call has already selected the row, so OnClickCheck sees it as ItemIndex. The box's
    // zone is as wide as a row is high.
    if (Button == mbLeft && i >= 0 && X < ItemHeight()) Toggle(i);
}

void TCheckListBox::KeyDown(Word& Key, TShiftState Shift) {
    if (Key == VK_SPACE && ItemIndex() >= 0) {
        Toggle(ItemIndex());
        Key = 0;
        return;
    }
    TCustomListBox::KeyDown(Key, Shift);
}
