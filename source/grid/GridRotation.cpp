/*
 * Turns the grid on its side: a rotated grid shows one record as a card, with a row for each user
 * column that is not filtered out, a title on the left and a value on the right. InternalRotate
 * swaps the grid's columns and data source for a card pair and keeps the user's in viewInfo_, so
 * the way back must run before that object is freed. The card records hold element ids, through
 * which the title and value columns find the user column of the current row and forward to it.
 * Meanwhile TViewDataLink listens to the user's dataset and passes its changes to the grid. When
 * several records are selected, their bookmarks form MultiList, and UpdateDataList merges their
 * values and editing rights into the user columns.
 */
#include "grid/GridRotation.h"

#include "controls/Maps.h"
#include "grid/CoolGrid.h"
#include "grid/GridShared.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/rtl/ScopeExit.h"
#include "relation/Statics.h"

namespace {

// Card set fields.
constexpr Integer kIndexField = 0, kTitleField = 1, kValueField = 2;

// The user column of the card record shown now (its element id is kept in "Value", never the
// column's address: an address does not fit a 32-bit integer field).
TGridColumn* CardColumnOf(TCustomCoolGrid* Grid) {
    // An inactive or empty set has no current record to read, and a null id or one whose column is
    // gone also gives nullptr, so callers must expect no column.
    TStaticSet* set = Grid ? Grid->CardSet() : nullptr;
    if (!set || !set->Active() || set->IsEmpty()) return nullptr;
    TField* f = set->Fields()->Fields(kValueField);
    return f->IsNull() ? nullptr : Grid->PlaneColumn(f->AsInteger());
}

}  // namespace

// Deletes the card columns only when they are parked here. While the card shows, the pointer is
// null and the grid's columns_ holds them, hence the need to rotate back before this object goes.
TPlaneViewInfo::~TPlaneViewInfo() {
    delete CardColumns;
}

// ---- the grid's side ----

TGridColumn* TCustomCoolGrid::PlaneColumn(Integer Id) const {
    // While the card shows, columns_ holds the two card columns, so an id must be looked up in the
    // saved user columns instead.
    TCoolGridColumns* cols = viewInfo_ && planeView_ ? viewInfo_->SavedColumns : columns_;
    return static_cast<TGridColumn*>(cols->FindElementID(Id));
}

TStaticSet* TCustomCoolGrid::CardSet() const {
    return viewInfo_ ? viewInfo_->CardSet.get() : nullptr;
}

// Without rotation data a shared empty list is returned, so the reference is valid in either case.
const std::vector<TBookmark>& TCustomCoolGrid::MultiAssignList() const {
    static const std::vector<TBookmark> none;
    return viewInfo_ ? viewInfo_->MultiList : none;
}

void TCustomCoolGrid::Rotate(bool Value) {
    if (planeView_ == Value) return;
    InternalRotate(Value);
    // Laid out and told once the rotation locks are down: a layout asked for inside them is
    // dropped, and notices are held back while they are up.
    if (!IsDestroying()) LayoutChanged();
    NotifyGrid(nfChangeView);
}

// Swaps the two sides by moving pointers and saving the displaced state; the branch for false
// undoes the other one. The locks are lowered by a scope guard, so an exception on the way does
// not leave them up.
void TCustomCoolGrid::InternalRotate(bool Value) {
    ++rotationLock_;
    ++layoutLock_;
    TScopeExit unlock([this] {
        --layoutLock_;
        --rotationLock_;
    });
    if (!IsDestroying()) HideEditor(false);
    ClearDrawInfoCache(-1, -1);
    TPlaneViewInfo* v = viewInfo_.get();
    if (Value) {
        // The card set, its columns and its links are built at the first rotation and reused by
        // later ones, until FreeViewInfo drops them.
        if (!v) {
            viewInfo_ = std::make_unique<TPlaneViewInfo>();
            v = viewInfo_.get();
            v->CardSet = std::make_unique<TStaticSet>(nullptr);
            TStaticSet* set = v->CardSet.get();
            // The order of creation fixes the field numbers: Index, Title and Value must come out
            // as 0, 1 and 2, as kIndexField, kTitleField and kValueField expect.
            auto* index = new TIntegerField(set);
            index->SetFieldName("Index");
            index->SetDataSet(set);
            auto* title = new TStringField(set);
            title->SetFieldName("Title");
            title->SetSize(255);
            title->SetDataSet(set);
            auto* value = new TIntegerField(set);
            value->SetFieldName("Value");
            value->SetDataSet(set);
            set->SetIndexFieldNames("Index");
            set->SetOnFilterRecord(
                [this](TDataSet* D, bool& Accept) { FilterPlaneSet(D, Accept); });
            TStaticDataOptions o = set->Options();
            set->SetOptions(o << sdoCalcRecNoOnFilter);
            v->CardColumns = new TCoolGridColumns(this, TGridColumn::StaticClass());
            auto* tc =
                static_cast<TGridColumn*>(v->CardColumns->AddElement(TTitleColumn::StaticClass()));
            tc->SetFieldName("Title");
            tc->SetOptions({coEditing, coSizing, coInactive});
            auto* vc =
                static_cast<TGridColumn*>(v->CardColumns->AddElement(TValueColumn::StaticClass()));
            vc->SetFieldName("Value");
            vc->SetOptions({coEditing});
            // The room between the indicator and the marker is split about one to two. A span of
            // 300 gives the title 100 and the value 300 - 100 - 2 = 198. Before the first layout
            // the span may be 0 or less, and the widths are then left alone.
            const Integer span = drawInfo_.Marker.Rect.Left - drawInfo_.Indicator.Rect.Right;
            if (span > 0) {
                tc->SetWidth(span / 3);
                vc->SetWidth(span - span / 3 - 2);
            }
            v->ViewLink = std::make_unique<TViewDataLink>(this);
            v->CardSource = std::make_unique<TDataSource>(nullptr);
            v->CardSource->SetDataSet(set);
            // Fill: one record per user column.
            set->Open();
            for (Integer i = 0; i < columns_->GetCount(); ++i) {
                TGridColumn* c = columns_->GetColumn(i);
                set->AppendRecord({Variant(i), Variant(c->Title()->Caption().substr(0, 255)),
                                   Variant(c->ElementID())});
                // Bit 1 of MultiAssignFlags means "no row on the card"; FilterPlaneSet reads it,
                // so it has to be right before the filter is switched on below.
                if (c->GetHidden())
                    c->MultiAssignFlags |= 1;
                else
                    c->MultiAssignFlags &= ~1;
            }
            set->SetFiltered(true);
        }
        v->SavedSource = GetActiveDataSource();
        v->SavedColumns = columns_;
        v->SavedSelectedIndex = selectedIndex_;
        for (TBookmark b : v->MultiList) GetActiveDataSet()->FreeBookmark(b);
        v->MultiList.clear();
        // The selected records of the bookmark relation, as bookmarks of the list's own (the
        // selection may change while the card shows).
        TDataSet* user = GetActiveDataSet();
        if (user && HasSelection())
            ForSelection(
                true,
                [&](Pointer, Pointer) {
                    v->MultiList.push_back(user->GetBookmark());
                    return true;
                },
                nullptr);
        // A single selected record is no multiple edit, so its bookmark is given back and the card
        // follows the current record. Two or more stay in the list.
        if (v->MultiList.size() == 1) {
            user->FreeBookmark(v->MultiList[0]);
            v->MultiList.clear();
        }
        // Refresh the card: the cached fields, and the row of the selected column.
        TStaticSet* set = v->CardSet.get();
        // The walk needs the filter off, or the records of hidden columns would be skipped.
        // Switching it on again applies the present flags.
        set->SetFiltered(false);
        for (set->First(); !set->Eof(); set->Next()) {
            TField* f = set->Fields()->Fields(kValueField);
            if (TGridColumn* c = PlaneColumn(f->AsInteger())) (void)c->Field();
        }
        set->SetFiltered(true);
        set->First();
        // columns_ still holds the user's columns here, so the selected index can be turned into
        // an element id. If that column has no row, the card stays on its first one.
        if (selectedIndex_ >= 0 && selectedIndex_ < columns_->GetCount())
            set->Locate("Value", Variant(columns_->GetColumn(selectedIndex_)->ElementID()), {});
        v->SavedTitles = options_.Contains(goTitles);
        v->SavedLeftCol = leftCol_;
        v->SavedTitleSize = titleSize_;
        v->SavedBottomTitles = options_.Contains(goBottomTitles);
        if (!options_.Contains(goShowTitleOnRotation)) titleSize_ = 0;
        options_ >> goTitles >> goBottomTitles;
        // The card columns pass from viewInfo_ to the grid; clearing the pointer keeps a single
        // owner, so they are not deleted twice.
        columns_ = v->CardColumns;
        v->CardColumns = nullptr;
        // The user's source moves to the view link, since the grid's own link is about to serve
        // the card set. The link's ActiveChanged does nothing now because rotationLock_ is up.
        v->ViewLink->SetDataSource(v->SavedSource);
        leftCol_ = 0;
        planeView_ = true;  // the accessors answer the user's side from here on
        dataLink_->SetDataSource(v->CardSource.get());
        // The card's rows are one unit higher than the user's; the way back takes that one off
        // again, so 20 becomes 21 and then 20.
        SetRowHeight(rowHeight_ + 1);
        // Column 0 is the title and column 1 the value, so the selection starts where values are
        // edited.
        selectedIndex_ = 1;
    } else {
        // The records edited together are the card's only: their bookmarks go with it, while
        // the user's dataset is still at hand.
        if (TDataSet* user = GetActiveDataSet())
            for (TBookmark b : v->MultiList) user->FreeBookmark(b);
        v->MultiList.clear();
        SetRowHeight(rowHeight_ - 1);
        v->CardColumns = columns_;
        columns_ = v->SavedColumns;
        v->SavedColumns = nullptr;
        // The titles were switched off for the card, so they come back only if they were on
        // before.
        if (v->SavedTitles) options_ << goTitles;
        if (v->SavedBottomTitles) options_ << goBottomTitles;
        titleSize_ = v->SavedTitleSize;
        leftCol_ = v->SavedLeftCol;
        planeView_ = false;
        // A grid being destroyed must not attach to the user's source again, so its link is simply
        // cleared.
        if (IsDestroying())
            dataLink_->SetDataSource(nullptr);
        else if (dataLink_->DataSource())
            dataLink_->SetDataSource(v->SavedSource);
        v->ViewLink->SetDataSource(nullptr);
        // The user's selected column is the one from before the rotation, whatever row was current
        // on the card.
        selectedIndex_ = v->SavedSelectedIndex;
    }
    if (IsDestroying()) return;
    CheckTitleSize(true);
    // The rotation tool buttons are refreshed once the grid's tool buttons exist (none can
    // be inserted yet, and their kinds are not declared).
}

void TCustomCoolGrid::DoneViewInfo() {
    // Called from within a rotation, this does nothing: InternalRotate is still using the object
    // that would be freed.
    if (rotationLock_ > 0) return;
    ++rotationLock_;
    TScopeExit lower([this] { --rotationLock_; });
    FreeViewInfo();
}

void TCustomCoolGrid::FreeViewInfo() {
    // Returns the user's columns and source first; on a grid that is not rotated this does
    // nothing.
    Rotate(false);
    if (!viewInfo_) return;
    TDataSet* ds = GetActiveDataSet();
    for (TBookmark b : viewInfo_->MultiList)
        if (ds) ds->FreeBookmark(b);
    viewInfo_->MultiList.clear();
    viewInfo_.reset();
}

// Drops the card altogether, so the next rotation builds it anew from the columns as they are
// then.
void TCustomCoolGrid::ResetPlaneView() {
    DoneViewInfo();
}

void TCustomCoolGrid::CheckCardSet() {
    if (!viewInfo_ || !viewInfo_->CardSet) return;
    TStaticSet* set = viewInfo_->CardSet.get();
    TCoolGridColumns* cols = GetActiveColumns();
    const bool relaxed = options_.Contains(goRelaxedMultiEditing);
    const bool multi = !viewInfo_->MultiList.empty();
    set->DisableControls();
    {
        // The guards run in reverse order: the filter comes back on first, then the controls are
        // enabled, so what is linked to the set does not see the unfiltered rows.
        TScopeExit enable([set] { set->EnableControls(); });
        set->SetFiltered(false);
        TScopeExit filter([set] { set->SetFiltered(true); });
        // The records are rewritten from the columns; the set is kept sorted by "Index", so
        // they are made afresh rather than edited in place (an edit would move them).
        TField* value = set->Fields()->Fields(kValueField);
        // The current row is remembered by element id, since its record is about to be deleted; -1
        // stands for no row.
        const Integer current = set->IsEmpty() || value->IsNull() ? -1 : value->AsInteger();
        set->First();
        while (!set->IsEmpty()) set->Delete();
        for (Integer i = 0; i < cols->GetCount(); ++i) {
            TGridColumn* c = cols->GetColumn(i);
            // Fixed columns get negative numbers and so sort ahead of the rest: with 5 columns of
            // which the first two are fixed, the numbers are -5, -4, 2, 3, 4.
            set->AppendRecord({Variant(c->GetFixed() ? i - cols->GetCount() : i),
                               Variant(c->Title()->Caption().substr(0, 255)),
                               Variant(c->ElementID())});
            // Bits 2 and 4 are the editing rights; strict editing starts with both and relaxed
            // editing with none. While several records are edited, a column without coMultiAssign
            // also loses its row.
            c->MultiAssignFlags = relaxed ? 0 : 6;
            if (c->GetHidden() || (multi && !c->Options().Contains(coMultiAssign)))
                c->MultiAssignFlags |= 1;
        }
        if (current >= 0) set->Locate("Value", Variant(current), {});
        set->CheckDataOrder();
    }
    UpdateDataList(true);
}

void TCustomCoolGrid::FilterPlaneSet(TDataSet* DataSet, bool& Accept) {
    TField* f = DataSet->Fields()->Fields(kValueField);
    TGridColumn* c = f->IsNull() ? nullptr : PlaneColumn(f->AsInteger());
    // A record whose column no longer exists is rejected as well, so the card never shows a row
    // without a column.
    Accept = c && !(c->MultiAssignFlags & 1);
}

// With several records, visits each valid bookmark and merges the results into the columns;
// otherwise it just refreshes the card. Without Reset the merged texts and check states stay and
// the rights alone are worked out again.
void TCustomCoolGrid::UpdateDataList(bool Reset) {
    TDataSet* ds = GetActiveDataSet();
    if (GetMultiAssignMode()) {
        TCoolGridColumns* cols = GetActiveColumns();
        const bool relaxed = options_.Contains(goRelaxedMultiEditing);
        for (Integer i = 0; i < cols->GetCount(); ++i) {
            TGridColumn* c = cols->GetColumn(i);
            if (relaxed)
                c->MultiAssignFlags &= ~6;
            else
                c->MultiAssignFlags |= 6;
            if (Reset) {
                c->MultiAssignText = AnsiString();
                c->MultiAssignCheckState = mcsUnchecked;
            }
        }
        TStaticSet* set = viewInfo_->CardSet.get();
        if (set->State() == dsEdit) set->Post();
        // The walk moves the user's dataset from bookmark to bookmark. With controls disabled, the
        // view link is not told of each move, which would otherwise empty the very list being
        // walked.
        ds->DisableControls();
        multiAssign_ = true;
        Integer valid = 0;
        TScopeExit done([&] {
            // With at most one valid record left there is nothing to edit together, so the list is
            // released. The guard does this after the loop, never while the list is being walked.
            if (valid <= 1) {
                for (TBookmark b : viewInfo_->MultiList) ds->FreeBookmark(b);
                viewInfo_->MultiList.clear();
            }
            multiAssign_ = false;
            ds->EnableControls();
        });
        for (TBookmark b : viewInfo_->MultiList) {
            if (!ds->BookmarkValid(b)) continue;
            ds->GotoBookmark(b);
            ++valid;
            for (Integer i = 0; i < cols->GetCount(); ++i) {
                TGridColumn* c = cols->GetColumn(i);
                if (Reset) {
                    const AnsiString text = c->GetText({ctSingle});
                    const TMultiCheckState check =
                        c->OnGetCheckState ? c->OnGetCheckState(c) : c->GetFieldCheckState();
                    if (valid == 1) {
                        c->MultiAssignText = text;
                        c->MultiAssignCheckState = check;
                    } else {
                        // The first valid record sets the text and a different one empties it. It
                        // then stays empty: "A", "B", "B" ends as empty, because "B" differs from
                        // the emptied text too.
                        if (c->MultiAssignText != text) c->MultiAssignText = AnsiString();
                        if (c->MultiAssignCheckState != check)
                            c->MultiAssignCheckState = mcsUnchecked;
                    }
                }
                const bool hasField = c->Field() != nullptr;
                // Relaxed editing adds a right as soon as one record grants it; strict editing
                // removes it as soon as one refuses. If CanModify answers yes, yes, no over three
                // records, relaxed keeps bit 4 and strict loses it.
                if (relaxed) {
                    if (hasField && c->Options().Contains(coEditing)) c->MultiAssignFlags |= 2;
                    if (c->CanModify(mfEdit)) c->MultiAssignFlags |= 4;
                } else {
                    if (hasField && !c->Options().Contains(coEditing)) c->MultiAssignFlags &= ~2;
                    if (!c->CanModify(mfEdit)) c->MultiAssignFlags &= ~4;
                }
            }
        }
        return;
    }
    if (planeView_ && viewInfo_ && viewInfo_->CardSet->Active()) viewInfo_->CardSet->Refresh();
}

// ---- the title column ----

TGridColumn* TTitleColumn::RowColumn() {
    return CardColumnOf(Grid());
}

AnsiString TTitleColumn::GetText(TCoolTextFlags) {
    TField* f = Field();
    return f ? f->AsString() : AnsiString();
}

TMultiCheckState TTitleColumn::GetCheckState() {
    TGridColumn* c = RowColumn();
    return c && c->Title()->GetMarked() ? mcsChecked : mcsUnchecked;
}

void TTitleColumn::SetCheckState(TMultiCheckState State) {
    // A title is either marked or not, so any state other than mcsUnchecked counts as marked.
    if (TGridColumn* c = RowColumn()) c->Title()->SetMarked(State != mcsUnchecked);
    if (Grid()) Grid()->Invalidate();
}

void TTitleColumn::CheckDrawInfo(PCellDrawInfo Info) {
    // The inherited values go in first, so that a row without a column still has something to draw
    // with; the title's own settings then replace them.
    TBevelColumn::CheckDrawInfo(Info);
    TGridColumn* c = RowColumn();
    if (!c) return;
    TColumnTitle* t = c->Title();
    Info->Color = t->Color();
    Info->Font->Assign(t->Font());
    TField* f = c->Field();
    if (f && f->Required() && Grid()->GetOptions().Contains(goHighlightRequired)) {
        TFontStyles s = Info->Font->Style();
        Info->Font->SetStyle(s << fsBold);
    }
    Info->ImageIndex = t->ImageIndex();
    Info->Images = Grid()->RecordImages();
    Info->ShowCheckBox = t->Options().Contains(toMarkable);
    Info->ShowCollapsed = t->HasChildren && !t->Options().Contains(toNotCollapsable);
    Info->CheckState = Byte(Info->ShowCheckBox ? GetCheckState() : mcsUnchecked);
    Info->Level = t->Level();
}

Integer TTitleColumn::DrawCheckBox(TCanvas* Canvas, HDC DC, const TRect& Rect, PCellDrawInfo Info) {
    TRect box{Rect.Left, Rect.Top, Rect.Left + 16, Rect.Bottom};
    FillRect(DC, &box, Canvas->Brush()->Handle());
    // When a collapse sign shares the strip, the mark moves down by 4: for a top of 100 it is
    // drawn at 111 instead of 107, below the sign at 102.
    if (Info->ShowCollapsed) {
        const Integer top = box.Top;
        box.Top = top + 4;
        box.Bottom = top + 20;
    }
    DrawMark(DC, box.Left + 7, box.Top + 7, GetCheckState() == mcsChecked, clNone);
    return 16;
}

Integer TTitleColumn::DrawCollapsed(TCanvas* Canvas, HDC DC, PCellDrawInfo Info,
                                    const TRect& Rect) {
    TRect box{Rect.Left, Rect.Top, Rect.Left + 16, Rect.Bottom};
    // Beside a check box just the upper 8 pixels are cleared, which leaves the mark's centre below
    // them untouched.
    if (Info->ShowCheckBox) box.Bottom = box.Top + 8;
    FillRect(DC, &box, Canvas->Brush()->Handle());
    box.Top -= 4;
    TGridColumn* c = RowColumn();
    ::DrawCollapsed(DC, box.Left + 6, box.Top + 6, c && c->Title()->Collapsed());
    return 16;
}

Integer TTitleColumn::DrawSpace(TCanvas* Canvas, HDC DC, PCellDrawInfo Info, const TRect& Rect) {
    // Indents by 10 per level, and a nested title with neither mark nor sign gets a further row
    // height. At level 2 in a row 20 high that makes 40, or 20 if a mark is shown.
    Integer w = 10 * Info->Level;
    if (!Info->ShowCheckBox && !Info->ShowCollapsed && Info->Level > 0) w += Rect.Bottom - Rect.Top;
    if (w > 0) {
        TRect r{Rect.Left, Rect.Top, Rect.Left + w, Rect.Bottom};
        FillRect(DC, &r, Canvas->Brush()->Handle());
    }
    return w;
}

// ---- the value column ----

TGridColumn* TValueColumn::GetEditColumn() {
    return CardColumnOf(Grid());
}

Integer TValueColumn::GetWidth() const {
    // The value column always reaches the grid's right edge.
    return Grid() ? Grid()->Width() : TBevelColumn::GetWidth();
}

AnsiString TValueColumn::GetText(TCoolTextFlags Flags) {
    // The text comes from the user column, not from this column's own field, which holds the
    // element id.
    TGridColumn* c = GetEditColumn();
    return c ? c->GetText(Flags) : AnsiString();
}

void TValueColumn::SetText(const AnsiString& Text, TCoolTextFlags Flags) {
    if (TGridColumn* c = GetEditColumn()) c->SetText(Text, Flags);
}

TMultiCheckState TValueColumn::GetCheckState() {
    TGridColumn* c = GetEditColumn();
    return c ? c->GetCheckState() : mcsUnchecked;
}

void TValueColumn::SetCheckState(TMultiCheckState State) {
    if (TGridColumn* c = GetEditColumn()) c->SetCheckState(State);
}

void TValueColumn::CheckDrawInfo(PCellDrawInfo Info) {
    // Set before forwarding, so the user column's CheckDrawInfo has the last word on the colour.
    Info->Color = Color();
    if (TGridColumn* c = GetEditColumn())
        c->CheckDrawInfo(Info);
    else
        TBevelColumn::CheckDrawInfo(Info);
}

void TValueColumn::CheckHintInfo(PCellHintInfo Info) {
    if (TGridColumn* c = GetEditColumn())
        c->CheckHintInfo(Info);
    else
        TBevelColumn::CheckHintInfo(Info);
}

// ---- the view link ----

bool TViewDataLink::Windowed() const {
    // The link's handlers check this first, because the grid has nothing to repaint or edit before
    // its window exists.
    return grid_->HandleAllocated();
}

void TViewDataLink::ActiveChanged() {
    if (!Windowed()) return;
    if (grid_->rotationLock_ > 0) return;  // the grid's side does nothing while it rotates
    if (DataSet()) DataSetScrolled(0);
    grid_->PlaneLinkActive(Active());
}

void TViewDataLink::DataSetChanged() {
    if (!Windowed()) return;
    grid_->ClearDrawInfoCache(-1, -1);
    grid_->UpdateNavButtons(true);
    if (grid_->rowHeightValid_) grid_->UpdateRowCount();
    grid_->Invalidate();
    grid_->InvalidateEditor();
    // The updates tool buttons are refreshed once the grid's tool buttons exist.
    TDataSet* ds = DataSet();
    const TCoolGridOptions o = grid_->GetOptions();
    // On a new record the defaults are loaded first and the duplicated values after them. At other
    // times the current values are saved, ready for the next insert.
    if (ds && ds->State() == dsInsert) {
        if (o.Contains(goUseDefaultValues)) grid_->LoadDefaultValues();
        if (o.Contains(goDuplicateOnInsert)) grid_->LoadCurrentValues();
    } else if (o.Contains(goDuplicateOnInsert)) {
        grid_->SaveCurrentValues();
    }
}

void TViewDataLink::DataSetScrolled(Integer Distance) {
    TDataLink::DataSetScrolled(Distance);
    if (!Windowed()) return;
    TDataSet* ds = DataSet();
    if (grid_->GetOptions().Contains(goDuplicateOnInsert) && ds && ds->State() == dsBrowse)
        grid_->SaveCurrentValues();
    // Moving to another record ends the editing of several: the bookmarks are freed and
    // CheckCardSet, now finding the list empty, gives back the rows of columns without
    // coMultiAssign.
    if (grid_->GetMultiAssignMode()) {
        for (TBookmark b : grid_->viewInfo_->MultiList) ds->FreeBookmark(b);
        grid_->viewInfo_->MultiList.clear();
        grid_->CheckCardSet();
    }
    grid_->InvalidateEditor();
}

void TViewDataLink::EditingChanged() {
    if (!Windowed()) return;
    grid_->UpdateNavButtons(false);
    grid_->InvalidateSector(TDrawSector::dsTitle);
    // When the dataset leaves its editing state, the cell editor closes with it.
    if (!Editing()) grid_->HideEditor(false);
}

void TViewDataLink::LayoutChanged() {
    if (Windowed()) {
        // A new field layout may change which columns exist, so the card records are rebuilt from
        // the columns before the inherited handling.
        grid_->ClearSelection();
        grid_->CheckCardSet();
    }
    TDataLink::LayoutChanged();
}

void TViewDataLink::RecordChanged(TField* Field) {
    if (Windowed() && Field) grid_->RecordChanged(Field);
}

void TViewDataLink::UpdateData() {
    if (Windowed()) grid_->UpdateData();
}

void TViewDataLink::FocusControl(TField** Field) {
    // Field stays set on each early return and is cleared once a column is found, which by the VCL
    // convention tells the caller that the request was handled.
    if (!Windowed() || !*Field || !grid_->AcquireFocus()) return;
    TGridColumn* c = grid_->ColumnByField(*Field);
    if (!c) return;
    if (c->Visible() && !c->Options().Contains(coHidden) && c->GetHidden()) {
        if (c->Title()->Level() == 0) {
            try {
                c->Title()->SetCollapsed(true);
            } catch (const Exception&) {
            }
        }
        // A column still hidden inside a group cannot take the editor, so the search climbs to the
        // nearest parent that shows, or stops at the top level.
        while (c->GetHidden() && c->Title()->Level() > 0 && c->ParentColumn())
            c = c->ParentColumn();
    }
    *Field = nullptr;
    grid_->EditColumn(c);
}
