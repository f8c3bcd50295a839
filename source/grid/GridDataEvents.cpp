// The grid's data link and what the grid does when the data side speaks: opening and
// closing (default columns built from the fields, explicit ones re-bound), data, record and
// edit-state changes, and posting the editor's text.
#include "grid/CoolGrid.h"
#include "grid/GridEditor.h"
#include "grid/GridShared.h"
#include "grid/GridToolButton.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/rtl/ScopeExit.h"

namespace {
// The map never holds more entries than this.
constexpr size_t MaxMappedFields = 268435455;
}  // namespace

// ---- the link ----

TGridDataLink::TGridDataLink(TCustomCoolGrid* Grid) : grid_(Grid) {
    SetVisualControl(true);
}

TGridDataLink::~TGridDataLink() {
    ClearMapping();
}

void TGridDataLink::Modified() {
    modified_ = true;
}

// Takes two calls to undo everything. With the modified mark up, RecordChanged(nullptr) only
// redraws the record and lowers the mark, leaving the dataset in edit state; the next call finds
// the mark down and cancels the dataset.
void TGridDataLink::Reset() {
    if (modified_)
        RecordChanged(nullptr);
    else if (TDataSet* ds = DataSet())
        ds->Cancel();
}

bool TGridDataLink::AddMapping(const AnsiString& FieldName) {
    if (fieldMap_.size() >= MaxMappedFields - 1) RaiseGridError("Слишком много колонок");
    TDataSet* ds = DataSet();
    if (!ds) return false;
    TField* f = ds->FieldByName(FieldName);  // raises for a name the dataset lacks
    if (fieldMap_.capacity() < 8) fieldMap_.reserve(8);
    // The position is stored, not the field, so an entry can outlive the field it was made for;
    // GetMappedField therefore checks it again on each call.
    fieldMap_.push_back(f->Index());
    f->FreeNotification(grid_);
    return true;
}

void TGridDataLink::ClearMapping() {
    fieldMap_.clear();
}

Integer TGridDataLink::GetMappedIndex(Integer Index) const {
    if (Index < 0 || size_t(Index) >= fieldMap_.size()) return -1;
    return fieldMap_[size_t(Index)];
}

// Resolves the entry against the dataset of the moment: an entry of 5 gives nil once the dataset
// has only 4 fields, and so does a link without a dataset.
TField* TGridDataLink::GetMappedField(Integer Index) const {
    const Integer i = GetMappedIndex(Index);
    TDataSet* ds = DataSet();
    if (i < 0 || !ds || i >= ds->FieldCount()) return nullptr;
    return ds->Fields()->Fields(i);
}

bool TGridDataLink::DefaultFields() const {
    TDataSet* ds = DataSet();
    return ds ? ds->DefaultFields() : true;
}

void TGridDataLink::LimitHigh(Integer N) {
    SetBufferCount(BufferCount() - N);
}

// Moving the start and shrinking the count by the same N leaves the end of the window where it
// was: first 2, count 10 and N 3 ask for first 5, count 7, both ending before record 12.
void TGridDataLink::LimitLow(Integer N) {
    SetFirstRecord(FirstRecord() + N);
    SetBufferCount(BufferCount() - N);
}

void TGridDataLink::ActiveChanged() {
    grid_->LinkActive(Active());
}

void TGridDataLink::DataSetChanged() {
    // An editor whose column may no longer be edited goes before the redraw, and its text is not
    // stored.
    if (grid_->EditorMode() && !grid_->CanModifyColumn(grid_->GetSelectedColumn(), mfEdit))
        grid_->HideEditor(false);
    grid_->DataChanged();
    modified_ = false;
}

void TGridDataLink::DataSetScrolled(Integer Distance) {
    grid_->Scroll(Distance);
}

void TGridDataLink::LayoutChanged() {
    // The former value is put back instead of false, so a nested call does not lower the flag
    // while the outer one still runs. The base handler runs after the flag is restored.
    const bool old = grid_->dataLayoutChanging_;
    grid_->dataLayoutChanging_ = true;
    {
        TScopeExit restore([&] { grid_->dataLayoutChanging_ = old; });
        grid_->LayoutChanged();
    }
    TDataLink::LayoutChanged();
}

// Setting *Field to nil reports the request as served. It stays untouched when the grid cannot
// take the focus or has no column for the field, so the request stays open for others.
void TGridDataLink::FocusControl(TField** Field) {
    if (!Field || !*Field || !grid_->AcquireFocus()) return;
    TGridColumn* c = grid_->ColumnByField(*Field);
    if (!c) return;
    // The column is hidden although its own Visible and coHidden settings do not hide it, so its
    // parents are expanded. A failure there is swallowed and the column is still edited.
    if (c->Visible() && !c->Options().Contains(coHidden) && c->GetHidden()) {
        bool first = false;
        try {
            c->Title()->SetCollapsed(true);
            first = true;
        } catch (const Exception&) {
        }
        if (first) try {
                c->DoForParents(&TGridColumn::ExpandParents, nullptr);
            } catch (const Exception&) {
            }
    }
    *Field = nullptr;
    grid_->EditColumn(c);
}

void TGridDataLink::EditingChanged() {
    grid_->EditingChanged();
}

void TGridDataLink::RecordChanged(TField* Field) {
    grid_->RecordChanged(Field);
    // Read after the grid has reacted, because the grid may have reloaded the editor from the
    // field and cleared its modified state. A nil Field lowers the mark in any case.
    modified_ = Field && grid_->EditorMode() && grid_->Editor()->Modified();
}

void TGridDataLink::UpdateData() {
    inUpdateData_ = true;
    TScopeExit done([this] { inUpdateData_ = false; });
    // If storing throws, the mark stays up and the text is offered again at the next update; only
    // inUpdateData_ is lowered by the guard.
    if (modified_) grid_->UpdateData();
    modified_ = false;
}

// ---- the grid's reactions ----

void TCustomCoolGrid::AddAllFields(TColumnClassFunc ColumnClassFunc) {
    TDataSet* ds = dataLink_->DataSet();
    if (!ds) return;
    const bool wasPlane = planeView_;
    if (wasPlane) SetPlaneView(false);
    BeginLayout();
    {
        TScopeExit done([this] { EndLayout(); });
        columns_->Clear();
        // A nil argument falls back to GetColumnClassFromField; when that is nil too, columns_
        // makes its plain column.
        TColumnClassFunc func = ColumnClassFunc ? ColumnClassFunc : GetColumnClassFromField;
        for (Integer i = 0; i < ds->FieldCount(); ++i) {
            TField* f = ds->Fields()->Fields(i);
            if (!f->Visible()) continue;
            TGridColumn* c =
                static_cast<TGridColumn*>(func ? columns_->AddElement(func(f)) : columns_->Add());
            c->SetFieldName(f->FieldName());
            // Typing into a lookup field's column is closed, but picking is not: the editor's
            // SetPopupListValue writes the key field instead of this one.
            if (c->Field() && c->Field()->Lookup()) {
                c->SetEditStyle(TEditorButtonStyles{ebsPickList});
                c->SetReadOnly(true);
            }
            TColumnTitleOptions to = c->Title()->Options();
            if (OnSortByColumns) to << toSortable;
            if (options_.Contains(goDuplicateOnInsert)) to << toMarkable;
            c->Title()->SetOptions(to);
            const Integer best = c->Title()->GetBestWidth();
            if (c->Width() < best) c->SetWidth(best);
            // Only unnamed columns are named, and only at run time: field PRICE in grid Grid1
            // gives Grid1PRICE. A field name with a space makes an invalid identifier, and the
            // column stays unnamed.
            if (!IsDesigning() && c->Name().empty()) {
                const AnsiString name = Name() + f->FieldName();
                try {
                    c->SetName(name);  // refused when not a valid identifier
                } catch (const Exception&) {
                }
            }
        }
    }
    // From here the columns count as explicit. LinkActive and PlaneLinkActive, which build default
    // columns through this method, put the flag back themselves.
    defaultColumns_ = false;
    if (wasPlane) SetPlaneView(true);
}

void TCustomCoolGrid::LinkActive(bool Value) {
    if (IsDestroying()) return;
    // AddAllFields lowers the flag on the way; without the restore, default columns would be taken
    // for explicit ones at the next closing and would not be cleared.
    const bool keepDefault = defaultColumns_;
    TScopeExit restoreDefault([&] { defaultColumns_ = keepDefault; });
    if (Value) {
        rowHeightValid_ = false;
        rowTopsValid_ = false;
        linkedDataSet_ = dataLink_->DataSet();
        // Columns are built only when default ones are in force, none exist yet and no rotation is
        // running; otherwise the existing ones are bound to the fields again.
        if (!defaultColumns_ || columns_->GetCount() > 0 || rotationLock_ > 0) {
            RefreshFields();
        } else {
            Rotate(false);
            AddAllFields(nullptr);
        }
        DoneViewInfo();
        leftCol_ = ClampInto(leftCol_, 0, columns_->GetCount() - 1);
        selectedIndex_ = FirstVisibleColumnIndex();
        linkedDataSet_->CursorPosChanged();
        if (layoutLock_ == 0) NotifyGrid(nfActivate);
    } else {
        // Sent first, while the editor, the bookmarks, the columns and linkedDataSet_ are still in
        // place for whoever listens.
        if (layoutLock_ == 0) NotifyGrid(nfDeactivate);
        HideEditor(false);
        if (rotationLock_ == 0) {
            if (bookmarks_) ClearBookmarks();
            if (defaultColumns_) {
                Rotate(false);
                columns_->Clear();
            } else {
                RefreshFields();
            }
        }
        linkedDataSet_ = nullptr;
        selectedIndex_ = -1;
        currentRow_ = -1;
        DoneViewInfo();
    }
    ClearDrawInfoCache(-1, -1);
    LayoutChanged();
}

void TCustomCoolGrid::PlaneLinkActive(bool Value) {
    // The switch itself attaches and detaches the view's link: nothing to follow then.
    if (rotationLock_ > 0) return;
    if (!Value && bookmarks_) ClearBookmarks();
    // Default columns are rebuilt with the view rotated back, then it is rotated again. The flag
    // is set once more because AddAllFields has lowered it.
    if (defaultColumns_) {
        Rotate(false);
        if (Value)
            AddAllFields(nullptr);
        else
            columns_->Clear();
        Rotate(true);
        defaultColumns_ = true;
    }
    TDataSet* ds = GetActiveDataSet();
    if (ds && ds->Active()) RefreshFields();
}

void TCustomCoolGrid::RefreshFields() {
    TCoolGridColumns* cols = GetActiveColumns();
    TDataSet* ds = GetActiveDataSet();
    for (Integer i = 0; i < cols->GetCount(); ++i) {
        TGridColumn* c = cols->GetColumn(i);
        const bool keep = defaultColumns_;
        TScopeExit restore([&] { defaultColumns_ = keep; });
        // Detached first, so the column holds no field of the former dataset while its own is
        // looked up; the guard keeps defaultColumns_ whatever binding does to it.
        c->SetField(nullptr);
        c->SetField(c->GetFieldFromDataSet(ds));
    }
}

void TCustomCoolGrid::DataChanged() {
    if (!HandleAllocated() || scrollPending_) return;
    if (!keepDrawCache_) ClearDrawInfoCache(-1, -1);
    rowTopsValid_ = false;
    TDataSet* ds = dataLink_->DataSet();
    if (ds && ds->State() == dsInsert) {
        UpdateActive();
        // While records are pasted, neither defaults nor copies are loaded. Otherwise defaults go
        // first and fill only what is empty, then the copied values overwrite them, so a
        // duplicated value wins over a default.
        if (pasteNesting_ == 0) {
            if (options_.Contains(goUseDefaultValues)) LoadDefaultValues();
            if (options_.Contains(goDuplicateOnInsert)) LoadCurrentValues();
        }
    } else if (options_.Contains(goDuplicateOnInsert)) {
        SaveCurrentValues();
    }
    UpdateNavButtons(true);
    UpdateRowCount();
    UpdateScrollBar();
    // Drops what is already waiting to be painted, then asks for one repaint of the whole client
    // area without erasing the background.
    ValidateRect(WindowHandle(), nullptr);
    InvalidateRect(WindowHandle(), nullptr, false);
    CheckToolButtons(TGridToolKinds{tkUpdates});
}

void TCustomCoolGrid::UpdateActive() {
    if (!dataLink_->Active() || !HandleAllocated()) return;
    // Turns the record's place in the link's buffer into a row on screen: active record 7 with
    // TopOffset 5 is row 2. IsCurrentRecord does the reverse.
    const Integer row = dataLink_->ActiveRecord() - drawInfo_.TopOffset;
    if (row != currentRow_) {
        currentRow_ = row;
        HideEditor(true);
        InvalidateEditor();
    }
    if (TField* f = GetSelectedField())
        if (f->DataSet() && f->DataSet()->Active() && f->Text() != editTextCache_)
            InvalidateEditor();
}

void TCustomCoolGrid::EditingChanged() {
    TDataSet* ds = dataLink_->DataSet();
    if (!ds) return;
    if (!dataLink_->Editing()) HideEditor(false);
    if (options_.Contains(goIndicator) &&
        (ds->State() == dsEdit || ds->State() == dsInsert || ds->State() == dsSetKey) &&
        HandleAllocated()) {
        TRect r = GetRowBounds(currentRow_);
        r.Right = r.Left + indicatorSize_;
        InvalidateRect(WindowHandle(), &r, false);
    }
    if (!options_.Contains(goTitles)) {
        if (options_.Contains(goNavigator)) UpdateNavButtons(true);
        InvalidateSector(TDrawSector::dsTitle);
    }
}

void TCustomCoolGrid::RecordChanged(TField* Field) {
    // A change of the editor's field by someone else shows in the editor.
    if (Field && EditorMode() && !editorEditing_ && Field == EditorColumn()->Field()) {
        editor_->SetText(EditorColumn()->EditText());
        editor_->SetModified(false);
    }
    // In the plane view one record spreads over the rows of column 1, so that column is redrawn
    // whole; in the ordinary view the current row is enough.
    if (planeView_) {
        ClearDrawInfoCache(1, -1);
        if (columns_->GetCount() > 1) InvalidateCol(columns_->GetColumn(1));
        InvalidateSector(TDrawSector::dsTitle);
    } else {
        ClearDrawInfoCache(-1, currentRow_);
        InvalidateRow(currentRow_);
    }
}

void TCustomCoolGrid::UpdateData() {
    if (!EditorMode() || !editor_->Modified()) return;
    EditorColumn()->SetViewText(editor_->ResultText());
    // Reached only when the column took the value; if SetViewText throws, the editor stays
    // modified and keeps the typed text.
    editor_->SetModified(false);
    InvalidateRow(currentRow_);
}
