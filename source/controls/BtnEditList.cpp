// The edit list: a self-drawn list over a searched or filtered view of a string list, its
// drop-down form under a button edit and its form-placed form.
#include <algorithm>

#include "controls/BtnEdit.h"
#include "controls/zvGraph.h"
#include "core/zvSysConv.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WindowDC.h"
#include "platform/rtl/Locale.h"

namespace {
// The popup form returns this for WM_MOUSEACTIVATE, so a click on the dropped list leaves the
// active window as it was.
constexpr LRESULT kNoActivate = 3;  // MA_NOACTIVATE

// Both styles reserve a square cell to the left of the text. DrawItem and RowWidth share this test
// so that the painted layout and the measured width agree.
bool HasCellStyle(const TEditorButtonStyles& S) {
    return S.Contains(ebsCheck) || S.Contains(ebsDrawList);
}
}  // namespace

// ---- TCustomEditList ----

TCustomEditList::TCustomEditList(TComponent* AOwner)
    : TCustomControl(AOwner), view_(std::make_unique<TMapStrings>()) {
    // csOpaque goes with the WM_ERASEBKGND answer in HandleMessage: nothing erases the background
    // first, so Paint has to cover the whole client area itself.
    SetControlStyle(ControlStyle() << csFramed << csOpaque);
    SetBounds(left_, top_, 150, 200);
    SetColor(clWindow);
    SetParentColor(false);
    // With no list given this creates an empty one that the control owns, so items_ is set from
    // here on and later methods use it without a null test.
    LinkItems(nullptr, false);
    UpdateItemHeight();
    readOnly_ = true;
    SetShowHint(true);
    // The editor comes last because it copies the list's style and check set. The setters test
    // editor_ for null, so calls made before this point do no harm.
    CreateEditor();
}

// The editor goes first because its handlers capture this list. The view is then detached from its
// source before an owned list is deleted, so it never holds a pointer to freed items.
TCustomEditList::~TCustomEditList() {
    DestroyEditor();
    view_->SetSource(nullptr);
    if (ownsItems_) delete items_;
}

void TCustomEditList::CreateEditor() {
    editor_ = new TCustomButtonEdit(this);
    editor_->SetVisible(false);
    editor_->SetParentColor(false);
    // The editor joins the list's window when it first opens (see ShowEditor): a child
    // window cannot be made before the list has a window of its own.
    editor_->SetEditStyle(editStyle_);
    editor_->SetMultiCheckSet(multiCheckSet_);
    // The editor's check box shows and changes the current row's state.
    editor_->OnGetCheckState = [this](TObject*, TMultiCheckState& State) {
        if (ViewIndexValid()) State = CheckState(viewIndex_);
    };
    editor_->OnSetCheckState = [this](TObject*, TMultiCheckState State) {
        if (ViewIndexValid()) SetCheckState(viewIndex_, State);
    };
}

// Clearing the pointer matters as much as the delete: the other methods take a null editor_ to
// mean that there is no in-place editing.
void TCustomEditList::DestroyEditor() {
    delete editor_;
    editor_ = nullptr;
    editing_ = false;
}

// The editor gets a window only once it has been opened, so the HandleAllocated test makes an
// editor that was never shown answer false.
bool TCustomEditList::EditorFocused() const {
    return editor_ && editor_->HandleAllocated() && GetFocus() == editor_->Handle();
}

TStrings* TCustomEditList::PickList() const {
    return editor_ ? editor_->PickList() : nullptr;
}
void TCustomEditList::SetPickList(const TStrings* Value) {
    if (editor_) editor_->SetPickList(Value);
}
TStrings* TCustomEditList::EditHints() const {
    return editor_ ? editor_->EditHints() : nullptr;
}
void TCustomEditList::SetEditHints(const TStrings* Value) {
    if (editor_) editor_->SetEditHints(Value);
}

// The editor's events; without an editor they read as unassigned and writes are dropped.
#define ZV_EDITOR_EVENT(Name, Type)                    \
    const Type& TCustomEditList::Name() const {        \
        static const Type none;                        \
        return editor_ ? editor_->Name : none;         \
    }                                                  \
    void TCustomEditList::Set##Name(Type Value) {      \
        if (editor_) editor_->Name = std::move(Value); \
    }
// The getters return a reference, so each one keeps a static empty event to refer to when there is
// no editor; a local one would be gone by the time the caller reads it.
ZV_EDITOR_EVENT(OnDropDownList, TDropDownEvent)
ZV_EDITOR_EVENT(OnCloseUpList, TCloseUpListEvent)
ZV_EDITOR_EVENT(OnEditButtonClick, TNotifyEvent)
ZV_EDITOR_EVENT(OnUpDownButtonClick, TUpDownButtonEvent)
ZV_EDITOR_EVENT(OnGetListCheckState, TGetListCheckStateEvent)
ZV_EDITOR_EVENT(OnSetListCheckState, TSetListCheckStateEvent)
ZV_EDITOR_EVENT(OnDeleteListItem, TListItemEvent)
ZV_EDITOR_EVENT(OnModifyListItem, TListItemEvent)
#undef ZV_EDITOR_EVENT

void TCustomEditList::SetOnItem(TGetStringsEvent Value) {
    // Row texts are read through the view, so a new handler can change any visible row and the
    // whole list is repainted.
    view_->OnGetString = std::move(Value);
    Invalidate();
}

// Attaches an outside list, or with null goes back to a private one holding a copy of the current
// items. OwnsList decides whether this control deletes the outside list later. Either way the
// search is dropped and the current row is brought back into the new range.
void TCustomEditList::LinkItems(TStrings* List, bool OwnsList) {
    searchText_.clear();
    TStrings* old = items_;
    const bool ownedOld = ownsItems_;
    if (List) {
        items_ = List;
        ownsItems_ = OwnsList;
    } else {
        auto* l = new TStringList();
        if (old) l->Assign(old);
        // Hooked up after Assign, so the copying itself does not call ItemChange while items_
        // still points to the old list. An outside list gets no such hook here.
        l->OnChange = [this](TObject* Sender) { ItemChange(Sender); };
        items_ = l;
        ownsItems_ = true;
    }
    view_->SetSearchText("");
    view_->SetSource(items_);
    // Deleted only after the view has moved to the new source. The comparison covers linking the
    // list already held: it must survive, and only the ownership flag changes.
    if (ownedOld && old != items_) delete old;
    viewIndex_ = Mid(0, view_->Count() - 1, viewIndex_);
    UpdateItems();
}

// Copies the strings into the list already linked instead of replacing it, so an outside list is
// changed too and ownership stays as it was. Null empties the list.
void TCustomEditList::SetItems(const TStrings* Value) {
    if (Value)
        items_->Assign(Value);
    else
        items_->Clear();
    searchText_.clear();
    view_->SetSearchText("");
    viewIndex_ = Mid(0, view_->Count() - 1, viewIndex_);
    UpdateItems();
}

void TCustomEditList::SetItemsKind(TStrKind Value) {
    if (view_->Kind == Value) return;
    view_->Kind = Value;
    // Rows are read through the view's map, so it has to be rebuilt for the new kind before the
    // repaint.
    view_->UpdateMap();
    Invalidate();
}

void TCustomEditList::ItemChange(TObject*) {
    UpdateItems();
}

void TCustomEditList::SetItemHeight(Integer Value) {
    itemHeight_ = Value;
    UpdateItemHeight();
}

// Treats itemHeight_ as a lower bound: a row is at least the font height plus 2. With a 13 pixel
// font, a request for 10 gives 15 and a text offset of 15 - 13 - 1 = 1; a request for 20 stays 20
// with an offset of 6. A smaller font later does not shrink the rows, because the earlier height
// is kept as the minimum.
void TCustomEditList::UpdateItemHeight() {
    const Integer h = CharXSize(HandleAllocated() ? handle_ : nullptr, Font()).cy;
    itemHeight_ = std::max(h + 2, itemHeight_);
    textTop_ = std::max(itemHeight_ - h - 1, 0);
}

// Kept in two places: the list uses its own copy for clicks and the space key in its check cells,
// the editor uses the other while a row is being edited.
void TCustomEditList::SetMultiCheckSet(TMultiCheckSet Value) {
    multiCheckSet_ = Value;
    if (editor_) editor_->SetMultiCheckSet(Value);
}

void TCustomEditList::SetEditStyle(TEditorButtonStyles Value) {
    editStyle_ = Value;
    if (editor_) editor_->SetEditStyle(Value);
    Invalidate();
}

void TCustomEditList::SetHasFocus(bool v) {
    hasFocus_ = v;
    Invalidate();
}

AnsiString TCustomEditList::Text() const {
    return ViewIndexValid() ? view_->Get(viewIndex_) : AnsiString();
}

// Selects the first visible row whose text matches without regard to case. Rows hidden by a filter
// are not found, and without a match -1 goes on to SetViewIndex.
void TCustomEditList::SetText(const AnsiString& Value) {
    Integer found = -1;
    for (Integer i = 0; i < view_->Count() && found < 0; ++i)
        if (AnsiSameText(view_->Get(i), Value)) found = i;
    SetViewIndex(found);
}

// Turns an index in the source list into a row of the view. Without a map the two are the same and
// the index comes back unchecked. With a filter that shows source items 2 and 5, item 5 gives row
// 1 and item 3 gives -1 because it is hidden.
Integer TCustomEditList::ViewIndexOf(Integer SourceIndex) const {
    const TList* map = view_->Map();
    if (!map) return SourceIndex;
    for (Integer i = 0; i < map->Count(); ++i)
        if (view_->GetSourceIndex(i) == SourceIndex) return i;
    return -1;
}

// The reverse of ViewIndexOf. Events that receive items_ need this index, since a view row means
// nothing in the unfiltered list.
Integer TCustomEditList::ItemIndexOf(Integer ViewIndex) const {
    return ViewIndexValid(ViewIndex) ? view_->GetSourceIndex(ViewIndex) : -1;
}

bool TCustomEditList::ViewIndexValid(Integer Index) const {
    return Index >= 0 && Index < view_->Count();
}

void TCustomEditList::SetViewIndex(Integer Index) {
    Index = Mid(0, view_->Count() - 1, Index);
    if (Index == viewIndex_) return;
    // Must run before viewIndex_ changes: HideEditor stores the edited text in the row viewIndex_
    // names, so a later call would write it to the wrong item.
    HideEditor(true);
    const Integer old = viewIndex_;
    viewIndex_ = Index;
    if (Index == -1) {
        InvalidateItem(old);
        // Losing the selection neither scrolls nor fires OnChangeItemIndex.
        return;
    }
    if (itemHeight_ > 0) {
        // Scrolls just far enough to show the row. With a client height of 100, rows of 20 and
        // scrollIndex_ 0, the last full row is 4; choosing row 7 scrolls to 7 - 5 + 1 = 3, so rows
        // 3 to 7 are shown.
        const Integer last = scrollIndex_ + ClientHeight() / itemHeight_ - 1;
        if (Index < scrollIndex_)
            SetScrollIndex(Index);
        else if (Index > last)
            SetScrollIndex(Index - ClientHeight() / itemHeight_ + 1);
    }
    InvalidateItem(old);
    InvalidateItem(viewIndex_);
    // Fired last, so a handler that reads the list sees the new row and scroll position.
    if (OnChangeItemIndex) OnChangeItemIndex(this, viewIndex_);
}

void TCustomEditList::SetScrollIndex(Integer Index) {
    const Integer count = view_->Count(), ch = ClientHeight(), ih = std::max(1, itemHeight_);
    const Integer over = count * ih - ch;
    // Rounds up so that the last row can be seen in full. Ten rows of 20 in a height of 90 leave
    // 110 pixels over, and (110 + 19) / 20 = 6, so rows 6 to 9 fit with a small gap below. When
    // everything fits, the only position is 0.
    const Integer maxFirst = over > 0 ? (over + ih - 1) / ih : 0;
    Index = std::clamp<Integer>(Index, 0, maxFirst);
    if (Index != scrollIndex_) {
        scrollIndex_ = Index;
        // The whole client area repaints at the new offset.
        Invalidate();
    }
    // Checked even when the index did not change, because the bar may stand elsewhere, for
    // instance after a request that was cut back to the limit.
    if (HandleAllocated() && GetScrollPos(handle_, SB_VERT) != scrollIndex_)
        SetScrollPos(handle_, SB_VERT, scrollIndex_, 1);
}

void TCustomEditList::UpdateScrollBar() {
    if (!HandleAllocated()) return;
    const Integer count = view_->Count(), ih = std::max(1, itemHeight_);
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // A range of 0 to 0 stands for a list that fits without scrolling.
    si.nMax = count * ih > ClientHeight() ? count - 1 : 0;
    si.nPage = UINT(ClientHeight() / ih);
    si.nPos = scrollIndex_;
    SetScrollInfo(handle_, SB_VERT, &si, 1);
    // Without a scroll bar there is no way to scroll back with it, so the list returns to its
    // first row.
    if (!(GetWindowLong(handle_, GWL_STYLE) & WS_VSCROLL)) scrollIndex_ = 0;
    // Puts the position through the limits again, since removed rows or a taller window can leave
    // the old one past the end.
    SetScrollIndex(scrollIndex_);
}

void TCustomEditList::UpdateItems() {
    UpdateScrollBar();
    Invalidate();
}

// The position is relative to the first visible row: with scrollIndex_ 3 and rows of 20, row 5
// starts at 40. Rows scrolled out of sight still get a rectangle, above or below the client area;
// an invalid index gets an empty one.
TRect TCustomEditList::ItemRect(Integer Index) const {
    if (!ViewIndexValid(Index)) return {};
    const Integer top = (Index - scrollIndex_) * itemHeight_;
    return {0, top, ClientWidth(), top + itemHeight_};
}

void TCustomEditList::InvalidateItem(Integer Index) {
    if (!ViewIndexValid(Index) || !HandleAllocated()) return;
    const TRect r = ItemRect(Index);
    RECT rc{r.Left, r.Top, r.Right, r.Bottom};
    InvalidateRect(handle_, &rc, 0);
}

// Only the upper end is limited: a point below the last row gives the last row, and an empty list
// gives -1. With rows of 20 and scrollIndex_ 3, Y = 45 gives 2 + 3 = 5. A Y far enough above the
// client area can give a row before the first visible one or a negative number, so callers check
// the result.
Integer TCustomEditList::ItemAtPos(TPoint P) const {
    return std::min<Integer>(view_->Count() - 1, P.Y / std::max(1, itemHeight_) + scrollIndex_);
}

Integer TCustomEditList::GetCheckItemIndexAt(int X, int Y) const {
    // The check cell is a square at the left edge, so the row height also serves as its width.
    if (!editStyle_.Contains(ebsCheck) || X < 0 || X > itemHeight_) return -1;
    return ItemAtPos({X, Y});
}

// A handler takes the place of the state kept with the list and gets the source index, not the
// view row. SetCheckState follows the same rule, so the two events belong together: with only one
// assigned, reading and writing would use different stores.
TMultiCheckState TCustomEditList::CheckState(Integer ViewIndex) {
    if (!ViewIndexValid(ViewIndex)) return mcsUnchecked;
    const Integer src = ItemIndexOf(ViewIndex);
    if (OnGetCheckState) return OnGetCheckState(this, items_, src);
    return GetObjCheckState(items_, src);
}

void TCustomEditList::SetCheckState(Integer ViewIndex, TMultiCheckState State) {
    if (!ViewIndexValid(ViewIndex)) return;
    const Integer src = ItemIndexOf(ViewIndex);
    if (OnSetCheckState)
        OnSetCheckState(this, items_, src, State);
    else
        SetObjCheckState(items_, src, State);
    InvalidateItem(ViewIndex);
}

// ---- painting ----

void TCustomEditList::Paint() {
    HDC dc = Canvas() ? Canvas()->Handle() : nullptr;
    if (!dc) return;
    if (editing_ && editor_) {
        const TRect e = editor_->BoundsRect();
        // Keeps the row painting from drawing over the open editor.
        ExcludeClipRect(dc, e.Left, e.Top, e.Right, e.Bottom);
    }
    HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
    const Integer cw = ClientWidth(), ch = ClientHeight();
    Integer top = 0;
    // Draws from the first visible row and stops once past the bottom, so the cost depends on the
    // window height and not on the number of items.
    for (Integer i = scrollIndex_; i < view_->Count(); ++i) {
        DrawItem(dc, {0, top, cw, top + itemHeight_}, i);
        top += itemHeight_;
        if (top > Height()) break;
    }
    SelectObject(dc, oldFont);
    // The area below the last row is filled here because the background is never erased.
    if (top < ch) {
        HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
        RECT rest{0, top, cw, ch};
        FillRect(dc, &rest, brush);
        DeleteObject(brush);
    }
}

void TCustomEditList::DrawItem(HDC DC, const TRect& R, Integer Index) {
    if (!ViewIndexValid(Index)) return;
    TRect text = R;
    if (HasCellStyle(editStyle_)) {
        // The cell is one pixel wider than the row is high: a row of 20 at the left edge gets a
        // cell from 0 to 21, and the text area starts at 21.
        TRect cell{R.Left, R.Top, R.Left + R.Bottom - R.Top + 1, R.Bottom};
        HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
        RECT rc{cell.Left, cell.Top, cell.Right, cell.Bottom};
        FillRect(DC, &rc, brush);
        DeleteObject(brush);
        text.Left = cell.Right;
        if (editStyle_.Contains(ebsCheck)) {
            TColor color = clDefault;
            // With this style the item's object slot holds a colour number, not a pointer to an
            // object, and must not be dereferenced.
            if (editStyle_.Contains(ebsColorBox))
                color = TColor(reinterpret_cast<intptr_t>(view_->GetObject(Index)));
            DrawMultiCheck(DC, {cell.Left + 2, cell.Top + 1, cell.Right, cell.Bottom - 1},
                           CheckState(Index), color);
        } else if (OnDrawImage) {
            OnDrawImage(this, DC, cell, PickList(), Index);
        }
    }
    TColor fore = Font()->Color(), back = Color();
    // The current row stays marked without focus but in the button colours, which is also how it
    // looks while the in-place editor has the focus.
    if (Index == viewIndex_) {
        fore = hasFocus_ ? clHighlightText : clBtnText;
        back = hasFocus_ ? clHighlight : clBtnFace;
    }
    SetTextColor(DC, ColorToRGB(fore));
    SetBkColor(DC, ColorToRGB(back));
    const AnsiString s = view_->Get(Index);
    RECT rc{text.Left, text.Top, text.Right, text.Bottom};
    // ETO_OPAQUE fills the whole text area with the background colour in the same call, so no
    // separate fill is needed, and ETO_CLIPPED cuts long text at the row's edge.
    ExtTextOut(DC, text.Left + 1, text.Top + textTop_, ETO_OPAQUE | ETO_CLIPPED, &rc, s.c_str(),
               UINT(s.size()), nullptr);
}

// ---- search ----

bool TCustomEditList::LocateMode() const {
    // Chooses between the two ways of searching: jumping to a match while all rows stay visible,
    // or filtering the view down to the matches.
    return editStyle_.Contains(ebsCheck) || editStyle_.Contains(ebsFixedPickList);
}

// When the list hangs under an edit the user can type in, that edit's text is the search text. A
// read-only edit counts as none, and the list then collects the typed characters itself.
TCustomButtonEdit* TCustomEditList::ParentEdit() const {
    auto* edit = dynamic_cast<TCustomButtonEdit*>(Parent());
    return edit && !edit->ReadOnly() ? edit : nullptr;
}

void TCustomEditList::SetSearchText(const AnsiString& Text) {
    // An unchanged text is skipped, so moving the selection away and searching for the same text
    // again needs ResetSearch in between.
    if (Text == searchText_ || !items_ || items_->Count() == 0) return;
    searchText_ = Text;
    if (LocateMode()) {
        // Finds the text anywhere in a row, ignoring case, and takes the first match from the top.
        // Without a match the current row stays.
        const AnsiString want = AnsiUpperCase(Text);
        for (Integer i = 0; i < view_->Count(); ++i)
            if (AnsiUpperCase(view_->Get(i)).find(want) != AnsiString::npos) {
                SetViewIndex(i);
                return;
            }
        return;
    }
    const bool had = ViewIndexValid();
    // Filtering renumbers the rows, so the selection is remembered by its source index and set
    // again from that afterwards.
    const Integer source = ItemIndex();
    view_->SearchKind = searchKind_;
    view_->SetSearchText(Text);
    UpdateItems();
    // The old row number means nothing in the new view. Clearing it also keeps SetViewIndex from
    // taking an equal number for the same row and returning early.
    viewIndex_ = -1;
    if (had) SetItemIndex(source);
}

void TCustomEditList::ResetSearch(bool Force) {
    // When locating, only the typed text is forgotten, so the next key starts a new search. A
    // filter is lifted only on Force; otherwise moving through the results would bring back all
    // the hidden rows.
    if (LocateMode())
        searchText_.clear();
    else if (Force)
        SetSearchText("");
}

// ---- keyboard ----

void TCustomEditList::MoveTo(Integer Index, TShiftState) {
    ResetSearch(false);
    SetViewIndex(Index);
}

// Sets Key to 0 for each key it has used. The inherited handler runs first and may use the key up
// itself, in which case nothing more is done here.
void TCustomEditList::KeyDown(Word& Key, TShiftState Shift) {
    TCustomControl::KeyDown(Key, Shift);
    if (Key == 0) return;
    const bool ctrl = Shift.Contains(ssCtrl);
    const Integer page = ClientHeight() / std::max(1, itemHeight_);
    switch (Key) {
        case VK_RETURN:
        case VK_ESCAPE:
            if (editor_) {
                // Enter keeps the edited text and Escape drops it. The key is used up even when no
                // row is being edited, as HideEditor then simply returns.
                HideEditor(Key == VK_RETURN);
                Key = 0;
            }
            break;
        case VK_SPACE:
            // In an editable list a plain space is text that opens the editor (see WM_CHAR), so
            // changing the check there takes Ctrl. A read-only list needs no such distinction.
            if (editStyle_.Contains(ebsCheck) && ViewIndexValid() && (readOnly_ || ctrl)) {
                ResetSearch(false);
                SetCheckState(viewIndex_, TrackMultiCheck(Shift.Contains(ssShift),
                                                          CheckState(viewIndex_), multiCheckSet_));
                Key = 0;
            }
            break;
        case VK_PRIOR:
        case VK_NEXT:
            // May point past either end; SetViewIndex brings it back into range.
            MoveTo(viewIndex_ + (Key == VK_PRIOR ? -page : page), Shift);
            Key = 0;
            break;
        case VK_HOME:
        case VK_END:
            if (ctrl) {
                MoveTo(Key == VK_HOME ? 0 : view_->Count() - 1, Shift);
                Key = 0;
            }
            break;
        case VK_UP:
        case VK_DOWN: {
            const Integer to = viewIndex_ + (Key == VK_UP ? -1 : 1);
            // With Ctrl the item itself moves one place and the selection follows it through
            // MoveTo below. The editor closes first, while the row number still belongs to the
            // edited item.
            if (moveList_ && ctrl && ViewIndexValid() && ViewIndexValid(to)) {
                HideEditor(true);
                view_->Move(viewIndex_, to);
                InvalidateItem(viewIndex_);
            }
            MoveTo(to, Shift);
            Key = 0;
            break;
        }
        case VK_INSERT:
            // Inserts before the current row, or with Ctrl after the last one.
            InsertItem(ctrl ? view_->Count() : viewIndex_);
            Key = 0;
            break;
        case VK_DELETE:
            if (ctrl) {
                DeleteItem(viewIndex_);
                Key = 0;
            }
            break;
        case VK_F2:
            if (editing_)
                HideEditor(true);
            else
                ShowEditor(true);
            Key = 0;
            break;
        default:
            break;
    }
}

void TCustomEditList::KeyPress(char& Key) {
    TCustomControl::KeyPress(Key);
    // Taken as unsigned so that characters above 127 pass the c >= 32 test; a signed char would
    // make them negative.
    const unsigned char c = static_cast<unsigned char>(Key);
    TCustomButtonEdit* edit = ParentEdit();
    if (c == 8) {
        if (edit)
            SetSearchText(edit->Text());
        else if (!searchText_.empty())
            SetSearchText(searchText_.substr(0, searchText_.size() - 1));
    } else if (c == 27) {
        SetSearchText("");
    } else if (c >= 32 && !(c == ' ' && editStyle_.Contains(ebsCheck))) {
        SetSearchText(edit ? edit->Text() : searchText_ + Key);
        Key = 0;
    }
}

// ---- mouse ----

void TCustomEditList::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft) {
        const Integer row = ItemAtPos({X, Y});
        // A click in the check cell changes that row's state without moving the selection.
        if (editStyle_.Contains(ebsCheck) && X >= 0 && X <= itemHeight_) {
            if (ViewIndexValid(row))
                SetCheckState(
                    row, TrackMultiCheck(Shift.Contains(ssShift), CheckState(row), multiCheckSet_));
        } else if (Shift.Contains(ssCtrl)) {
            // Remembers the row for a Ctrl drag; MouseMove swaps rows from here when moveList_ is
            // on.
            dragIndex_ = row;
            SetViewIndex(row);
            Screen->SetCursor(crDrag);
        } else if (row != viewIndex_) {
            SetViewIndex(row);
        } else if (hasFocus_) {
            // A click on the row that is already current opens the editor, but only if the list
            // had the focus before the click.
            ShowEditor(true);
        }
        ResetSearch(false);
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomEditList::MouseMove(TShiftState Shift, int X, int Y) {
    const Integer row = ItemAtPos({X, Y});
    if (Shift.Contains(ssLeft)) {
        if (moveList_ && Shift.Contains(ssCtrl)) {
            if (ViewIndexValid(row) && ViewIndexValid(dragIndex_) && row != dragIndex_) {
                // The dragged item trades places with the row under the pointer, and dragIndex_
                // follows it. A quick move from row 2 straight to row 4 swaps those two and leaves
                // row 3 alone. viewIndex_ is set directly, so OnChangeItemIndex does not fire
                // during a drag.
                view_->Exchange(row, dragIndex_);
                InvalidateItem(row);
                InvalidateItem(dragIndex_);
                dragIndex_ = row;
                viewIndex_ = row;
            }
        } else {
            SetViewIndex(row);
        }
    } else if (!Shift.Contains(ssRight) && !Shift.Contains(ssMiddle) && trackMouse_) {
        ResetSearch(false);
        SetViewIndex(row);
    }
    TCustomControl::MouseMove(Shift, X, Y);
}

void TCustomEditList::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // -1 is not a valid row, so a later move cannot carry on with the old drag.
    dragIndex_ = -1;
    Screen->SetCursor(crDefault);
    TCustomControl::MouseUp(Button, Shift, X, Y);
}

// ---- editing ----

void TCustomEditList::ShowEditor(bool CopyText) {
    // Opening can be refused, so callers that go on to use the editor have to look at editing_
    // afterwards.
    if (readOnly_ || !ViewIndexValid() || !editor_) return;
    // The focus window and caret position are saved before the editor takes them over; HideEditor
    // puts them back.
    savedFocus_ = GetFocus();
    POINT caret{};
    GetCaretPos(&caret);
    savedCaret_ = caret;
    if (editor_->Parent() != this) editor_->LinkToParent(this);
    // Without CopyText the editor keeps its previous text, and the caller has to set it, as the
    // WM_CHAR branch does.
    if (CopyText) editor_->SetText(view_->Get(viewIndex_));
    const TRect r = ItemRect(viewIndex_);
    editor_->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    editor_->SetVisible(true);
    editor_->Repaint();
    if (editor_->CanFocus()) editor_->SetFocus();
    editor_->SelectAll();
    editing_ = true;
}

// Closes the editor and, with Accept, stores a changed text. It does nothing when no row is being
// edited, so other methods call it freely before they change rows or the selection.
void TCustomEditList::HideEditor(bool Accept) {
    if (!editing_ || !ViewIndexValid() || !editor_) return;
    editor_->SetVisible(false);
    InvalidateItem(viewIndex_);
    if (Accept && editor_->Modified()) {
        const AnsiString text = editor_->Text();
        // An assigned handler takes over the storing: it gets the list, source index and new text,
        // and nothing is written to the view here.
        if (OnModifyItem)
            OnModifyItem(this, items_, ItemIndex(), text);
        else
            view_->Put(viewIndex_, text);
        InvalidateItem(viewIndex_);
    }
    // Cleared on both paths, so a discarded edit does not count as a change the next time the
    // editor opens.
    editor_->SetModified(false);
    editing_ = false;
    // The saved window may have been destroyed during the edit, hence the IsWindow test. editing_
    // is already false here, so messages caused by the focus change find the editor closed.
    if (savedFocus_ && IsWindow(savedFocus_)) ::SetFocus(savedFocus_);
    SetCaretPos(savedCaret_.X, savedCaret_.Y);
}

void TCustomEditList::InsertItem(Integer Index) {
    if (readOnly_) return;
    // Makes room for the new row first, so that the editor is placed in a window of the final
    // height.
    CheckHeight(1);
    HideEditor(true);
    // An empty list may have no current row; its -1 becomes 0, the first place.
    Index = std::clamp<Integer>(Index, 0, view_->Count());
    view_->Insert(Index, "");
    // Brings the scroll range up to date with the new count before SetViewIndex scrolls to the
    // row.
    UpdateItems();
    SetViewIndex(Index);
    ShowEditor(true);
}

void TCustomEditList::DeleteItem(Integer Index) {
    if (readOnly_ || !ViewIndexValid(Index)) return;
    // Called while the item still exists, so a handler can read it or release what belongs to it.
    // The editor then closes before the rows below move up.
    if (OnDeleteItem) OnDeleteItem(this, items_, ItemIndexOf(Index), view_->Get(Index));
    HideEditor(true);
    view_->Delete(Index);
    UpdateItems();
    SetViewIndex(Index - 1);
}

// Grows the window when it shows fewer rows than it needs, up to maxRows_, and never shrinks it.
// With 3 rows of 20 visible, 3 items, one extra row and a maxRows_ of 8, 3 is less than 4 and the
// height becomes 4 * 20 + 2 = 82.
void TCustomEditList::CheckHeight(Integer ExtraRows) {
    const Integer ih = std::max(1, itemHeight_);
    const Integer rows = ClientHeight() / ih;
    if (rows < std::min<Integer>(maxRows_, ExtraRows + view_->Count()))
        SetHeight((rows + ExtraRows) * ih + 2);
}

// Needs the list's font already selected into DC. A text 50 pixels wide in rows of 20 gives 54, or
// 74 with a check or image cell.
Integer TCustomEditList::RowWidth(HDC DC, const AnsiString& S) const {
    SIZE sz{};
    GetTextExtentPoint32(DC, S.c_str(), int(S.size()), &sz);
    return sz.cx + 4 + (HasCellStyle(editStyle_) ? itemHeight_ : 0);
}

// Finds the width that shows the longest item, up to MaxWidth; zero or less means half the screen.
// It measures the source list, so a filter does not change the result, and stops at the first item
// over the limit. The screen's device context lets it work before the list has a window.
Integer TCustomEditList::ItemsWidth(Integer MaxWidth) {
    if (MaxWidth <= 0) MaxWidth = Screen->Width() / 2;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    Integer result = 0;
    for (Integer i = 0; i < items_->Count() && result <= MaxWidth; ++i)
        result = std::max(result, RowWidth(dc, items_->Get(i)));
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return std::min(result, MaxWidth);
}

AnsiString TCustomEditList::HintTextAt(TPoint P) {
    const Integer row = ItemAtPos(P);
    // The Y test is needed because ItemAtPos rounds a point just above the client area to the
    // first visible row.
    if (!ViewIndexValid(row) || P.Y < 0) return {};
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    const AnsiString s = view_->Get(row);
    const Integer w = RowWidth(dc, s);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // A hint is given only for text that is cut off; a row that fits returns an empty string.
    return w > ClientWidth() ? s : AnsiString();
}

// ---- messages ----

bool TCustomEditList::HandleMessage(TMessage& Message) {
    switch (Message.Msg) {
        case WM_GETDLGCODE:
            // Asks for the arrow keys, which a dialog would otherwise use to move the focus
            // between controls.
            Message.Result = DLGC_WANTARROWS;
            return true;
        case WM_ERASEBKGND:
            Message.Result = 1;
            return true;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            TCustomControl::HandleMessage(Message);
            SetHasFocus(Message.Msg == WM_SETFOCUS);
            return true;
        case WM_SIZE:
            TCustomControl::HandleMessage(Message);
            UpdateScrollBar();
            Invalidate();
            return true;
        case CM_FONTCHANGED:
            TCustomControl::HandleMessage(Message);
            // The row height has to be renewed first, because the scroll range is computed from
            // it.
            UpdateItemHeight();
            UpdateScrollBar();
            return true;
        case WM_CHAR: {
            const unsigned char c = static_cast<unsigned char>(Message.WParam);
            const TShiftState shift = KeyboardStateToShiftState();
            // Typing in an editable list starts an edit that replaces the row's text. Ctrl and Alt
            // combinations are left out, and in a read-only list the character goes on to the
            // inherited handling.
            if ((c == 8 || c >= 32) && !shift.Contains(ssAlt) && !shift.Contains(ssCtrl) &&
                !readOnly_ && !editing_ && ViewIndexValid()) {
                ShowEditor(false);
                if (editing_ && editor_->HandleAllocated()) {
                    editor_->SetText("");
                    // The typed character is posted to the editor so that it becomes the first one
                    // of the new, emptied text.
                    PostMessage(editor_->Handle(), WM_CHAR, Message.WParam, Message.LParam);
                }
                return true;
            }
            return TCustomControl::HandleMessage(Message);
        }
        case WM_VSCROLL: {
            const Integer page = ClientHeight() / std::max(1, itemHeight_);
            switch (LOWORD(Message.WParam)) {
                case SB_LINEUP:
                    SetScrollIndex(scrollIndex_ - 1);
                    break;
                case SB_LINEDOWN:
                    SetScrollIndex(scrollIndex_ + 1);
                    break;
                case SB_PAGEUP:
                    SetScrollIndex(scrollIndex_ - page);
                    break;
                case SB_PAGEDOWN:
                    SetScrollIndex(scrollIndex_ + page);
                    break;
                case SB_TOP:
                    SetScrollIndex(0);
                    break;
                case SB_BOTTOM:
                    // One past the last row on purpose; SetScrollIndex cuts it back to the last
                    // allowed position.
                    SetScrollIndex(view_->Count());
                    break;
                case SB_THUMBPOSITION:
                case SB_THUMBTRACK: {
                    SCROLLINFO si;
                    si.fMask = SIF_TRACKPOS;
                    if (GetScrollInfo(handle_, SB_VERT, &si)) SetScrollIndex(si.nTrackPos);
                    break;
                }
                default:
                    break;
            }
            Message.Result = 0;
            return true;
        }
        case WM_MOUSEWHEEL:
            // The upper word is signed, positive when the wheel turns away from the user. Each
            // message moves one row, however large the turn.
            SetScrollIndex(scrollIndex_ + (short(HIWORD(Message.WParam)) > 0 ? -1 : 1));
            Message.Result = 0;
            return true;
        case CM_HINTSHOW: {
            auto* info = reinterpret_cast<THintInfo*>(Message.LParam);
            if (info) {
                info->HintStr = HintTextAt(info->CursorPos);
                // A result of 1 keeps the hint from showing when the row's text already fits.
                Message.Result = info->HintStr.empty() ? 1 : 0;
            }
            return true;
        }
        default:
            return TCustomControl::HandleMessage(Message);
    }
}

// ---- TPopupEditList ----

void TPopupEditList::CreateParams(TCreateParams& Params) {
    TCustomEditList::CreateParams(Params);
    // WS_CHILD has to go because it cannot be combined with WS_POPUP. The extended style is
    // replaced as a whole: the window stays above others and gets no taskbar button.
    Params.Style = (Params.Style & ~DWORD(WS_CHILD)) | WS_POPUP | WS_BORDER | WS_THICKFRAME;
    Params.ExStyle = WS_EX_CLIENTEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
}

void TPopupEditList::CreateWnd() {
    // A popup window is top-level here already (its parent only owns it).
    TCustomEditList::CreateWnd();
}

bool TPopupEditList::HandleMessage(TMessage& Message) {
    switch (Message.Msg) {
        // Names the in-place editor's window as the target for keys while a row is being edited,
        // and answers 0 at other times.
        case PM_KEYTARGET:
            Message.Result = editing_ && Editor() && Editor()->HandleAllocated()
                                 ? LRESULT(reinterpret_cast<intptr_t>(Editor()->Handle()))
                                 : 0;
            return true;
        case WM_MOUSEACTIVATE:
            Message.Result = kNoActivate;
            return true;
        default:
            return TCustomEditList::HandleMessage(Message);
    }
}

// ---- TEditList ----

namespace {

// An event of the in-place editor published by the list: Field is the editor's member.
template <auto Field>
TPropInfo EditorEvent(const char* Name) {
    using namespace typinfo_detail;
    using F = typename FieldOf<decltype(Field)>::Value;
    using Sig = typename EventSig<F>::Type;
    TPropInfo info{};
    info.Name = Name;
    info.Kind = tkMethod;
    info.Default = NoDefault;
    // Records the event's signature type, so a handler can be matched against it.
    info.Signature = &typeid(Sig);
    // Reads the event from the editor, not the list. A handler that is not a MethodThunk, such as
    // a lambda set in code, reads as empty, just as a missing editor does. The unchecked cast
    // means that this entry belongs only in tables of classes derived from TCustomEditList.
    info.GetMethod = [](const TObject* obj) {
        const TCustomButtonEdit* e = static_cast<const TCustomEditList*>(obj)->Editor();
        const auto* thunk = e ? (e->*Field).template target<MethodThunk<Sig>>() : nullptr;
        return thunk ? thunk->Method : TBoundMethod{};
    };
    info.SetMethod = [](TObject* obj, const TBoundMethod& m) {
        TCustomButtonEdit* e = static_cast<TCustomEditList*>(obj)->Editor();
        if (!e) return;
        // A method without code clears the event; storing an empty thunk would leave it looking
        // assigned.
        if (m.Code)
            e->*Field = MethodThunk<Sig>{m};
        else
            e->*Field = nullptr;
    };
    info.GetVariant = [](const TObject* obj, const TPropInfo& i) {
        TBoundMethod m = i.GetMethod(obj);
        return m.Code ? Variant(AnsiString(m.Code->Name)) : Variant();
    };
    info.GetText = [](const TObject* obj, const TPropInfo& i) {
        TBoundMethod m = i.GetMethod(obj);
        return m.Code ? AnsiString(m.Code->Name) : AnsiString();
    };
    return info;
}

// Names are found by position, so the order must follow the enumerators, and the count of 13
// passed in the property table must grow with the array. kListCheckNames works the same way with
// 11.
const char* const kListStyleNames[] = {
    "ebsCheck",         "ebsPickList", "ebsEllipsis", "ebsUpDown",   "ebsCheckList",
    "ebsAutoSearch",    "ebsEditList", "ebsCalendar", "ebsColorBox", "ebsDrawList",
    "ebsFixedPickList", "ebsMoveList", "ebsNameList"};
const char* const kListCheckNames[] = {
    "mcsUnchecked",  "mcsChecked",   "mcsLeftArrow", "mcsUpArrow",  "mcsHorizontal", "mcsVertical",
    "mcsRightArrow", "mcsDownArrow", "mcsBullet",    "mcsRequired", "mcsCancel"};

}  // namespace

const TPropTable& TEditList::StaticPropTable() {
    using C = TEditList;
    using B = TCustomButtonEdit;
    // Built once on the first call and chained to the base class's table. The defaults should
    // match what the constructor sets: ReadOnly is 1 here because the list starts read-only.
    static const TPropTable t{
        &TCustomEditList::StaticPropTable(),
        {PublishedProp<&C::Items, &C::SetItems>("Items"),
         PublishedProp<&C::ItemIndex, &C::SetItemIndex>("ItemIndex"),
         PublishedProp<&C::ReadOnly, &C::SetReadOnly>("ReadOnly", 1),
         PublishedProp<&C::TrackMouse, &C::SetTrackMouse>("TrackMouse", 0),
         PublishedProp<&C::MoveList, &C::SetMoveList>("MoveList", 0),
         PublishedProp<&C::MultiCheckSet, &C::SetMultiCheckSet>(
             "MultiCheckSet", 0x3 /* mcsUnchecked, mcsChecked */, nullptr, kListCheckNames, 11),
         PublishedProp<&C::EditStyle, &C::SetEditStyle>("EditStyle", 0, nullptr, kListStyleNames,
                                                        13),
         PublishedProp<&C::PickList, &C::SetPickList>("PickList"),
         PublishedProp<&C::EditHints, &C::SetEditHints>("EditHints"),
         PublishedEvent<&C::OnDeleteItem>("OnDeleteItem"),
         PublishedEvent<&C::OnModifyItem>("OnModifyItem"),
         PublishedEvent<&C::OnChangeItemIndex>("OnChangeItemIndex"),
         EditorEvent<&B::OnDropDownList>("OnDropDownList"),
         EditorEvent<&B::OnCloseUpList>("OnCloseUpList"),
         EditorEvent<&B::OnEditButtonClick>("OnEditButtonClick"),
         EditorEvent<&B::OnUpDownButtonClick>("OnUpDownButtonClick"),
         PublishedEvent<&C::OnGetCheckState>("OnGetCheckState"),
         PublishedEvent<&C::OnSetCheckState>("OnSetCheckState"),
         EditorEvent<&B::OnGetListCheckState>("OnGetListCheckState"),
         EditorEvent<&B::OnSetListCheckState>("OnSetListCheckState"),
         EditorEvent<&B::OnDeleteListItem>("OnDeleteListItem"),
         EditorEvent<&B::OnModifyListItem>("OnModifyListItem"),
         PublishedEvent<&C::OnDrawImage>("OnDrawImage")}};
    return t;
}

TEditList::TEditList(TComponent* AOwner) : TCustomEditList(AOwner) {}

void TEditList::KeyDown(Word& Key, TShiftState Shift) {
    // While a row is being edited, Enter goes to the inherited handler, which accepts the text, so
    // the same key opens and closes the editor.
    if (Key == VK_RETURN && !ReadOnly() && !Editing()) {
        ShowEditor(true);
        Key = 0;
        return;
    }
    TCustomEditList::KeyDown(Key, Shift);
}

void TEditList::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomEditList::MouseDown(Button, Shift, X, Y);
    // The focus is taken after the inherited handler on purpose. That handler opens the editor
    // only if hasFocus_ is already set, so the click that brings the focus merely selects, and
    // another one on the same row starts the edit. At design time the list takes no focus.
    if (Button == mbLeft && !ComponentState().Contains(csDesigning) && CanFocus()) SetFocus();
}
