// The column: field binding, look defaults, text and check-state round trips, multi-record
// assignment, search and sort strings, and the title hierarchy rules.
#include "grid/GridColumns.h"

#include <algorithm>

#include "controls/BrxCtrls.h"
#include "core/zvSysConv.h"
#include "core/zvSysDate.h"
#include "core/zvSysStr.h"
#include "core/zvSysText.h"
#include "core/zvUtils.h"
#include "grid/BevelColumn.h"
#include "grid/CoolGrid.h"
#include "grid/GridEditor.h"
#include "platform/classes/Filer.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/ScopeExit.h"
#include "relation/Statics.h"

namespace {

// The dataset a column's field comes from: the card set for the rotated view's own columns,
// the user's dataset for every other column.
TDataSet* FieldSourceOf(const TGridColumn* Column, const TCustomCoolGrid* Grid) {
    if (Grid->PlaneView() && Column->InheritsFrom(TBevelColumn::StaticClass()))
        return Grid->DataLink()->DataSet();
    return Grid->GetActiveDataSet();
}

// Lets Font() skip the copy when the six attributes compared here already match, since it runs on
// every read of an unassigned font.
bool SameFont(const TFont* A, const TFont* B) {
    return A->Name() == B->Name() && A->Height() == B->Height() && A->Style() == B->Style() &&
           A->Color() == B->Color() && A->Charset() == B->Charset() && A->Pitch() == B->Pitch();
}

// Copies Source into Target without raising Target's change hook.
void CopyFontQuietly(TFont* Target, const TFont* Source) {
    // The guard puts the hook back even if Assign() throws. The explicit null keeps the target
    // silent during the copy, whatever state the move leaves behind.
    auto hook = std::move(Target->OnChange);
    Target->OnChange = nullptr;
    TScopeExit restore([&] { Target->OnChange = std::move(hook); });
    Target->Assign(Source);
}

bool EditState(TDataSet* DataSet) {
    return dsEditModes.Contains(DataSet->State());
}

// Payload for the list operations, passed through DoMultiAssign() as an untyped pointer. It lives
// on the caller's stack, so it is valid just for that call. Result starts true and carries the
// combined answer of the handlers back to CloseUpList().
struct TListInfo {
    TStrings* List;
    Integer Index;
    TMultiCheckState State;
    bool Result;
};

}  // namespace

TGridColumn::TGridColumn(TComponent* AOwner) : TElement(AOwner) {
    font_ = std::make_unique<TFont>();
    // From here on a direct change to font_ runs FontChanged(), which dereferences both titles and
    // fixedRows_. Nothing may therefore change font_ until those are created below.
    font_->OnChange = [this](TObject*) { FontChanged(); };
    drawFont_ = std::make_unique<TFont>();
    title_.reset(CreateTitle());
    bottomTitle_.reset(CreateBottomTitle());
    summary_.reset(CreateSummary());
    fixedRows_ = std::make_unique<TColumnFixedRows>(this, TColumnFixedRow::StaticClass());
    SetMultiCheckSet(DefaultMultiCheckSet);
}

TGridColumn::~TGridColumn() {
    // A grid that is itself being destroyed is left alone; the repairs below call back into it.
    if (grid_ && !grid_->IsDestroying()) {
        TCustomCoolGrid* g = grid_;
        // Repairs of the view and the title links before the column goes.
        if (title_->HasChildren) {
            TCoolGridColumns* cols = g->GetActiveColumns();
            const Integer level = title_->Level();
            // Children are expected right after their parent, so the walk goes forward and stops
            // at the first title that is no deeper than this one. A GetIndex() of -1 makes i start
            // at 0, and the i >= 1 test then skips the loop.
            for (Integer i = GetIndex() + 1; i >= 1 && i < cols->GetCount(); ++i) {
                TColumnTitle* t = cols->GetColumn(i)->Title();
                if (t->Level() <= level) break;
                if (t->Level() == level + 1) t->ParentTitle = nullptr;
            }
        }
        fixed_ = false;
        title_->SetSortDirect(sdNotSorted);
        g->DeleteGroupColumn(this);
        if (g->EditorColumn() == this) g->HideEditor(false);
    }
    // Leaves the collection while the titles, fonts and other members still exist, because they
    // are destroyed after this body ends.
    SetCollection(nullptr);
}

// ---- field binding and defaults ----

TField* TGridColumn::Field() const {
    // The field is bound on first use and then cached. A failed lookup is not cached, so the next
    // call tries again, for example once the dataset has been opened. Binding goes through
    // SetField(), so even this const getter can end in a Changed() call.
    if (!field_ && grid_) {
        auto* self = const_cast<TGridColumn*>(this);
        TField* f = GetFieldFromDataSet(FieldSourceOf(this, grid_));
        if (f) {
            const bool defaults = grid_->DefaultColumns();
            self->SetField(f);
            (void)defaults;
        }
    }
    return field_;
}

TField* TGridColumn::GetFieldFromDataSet(TDataSet* DataSet) const {
    if (fieldName_.empty() || !DataSet) return nullptr;
    // With default fields the field objects exist just while the dataset is open. Persistent
    // fields can be found on a closed dataset too.
    if (!DataSet->Active() && DataSet->DefaultFields()) return nullptr;
    return DataSet->FindField(fieldName_);
}

// A null Value drops the cached field but keeps fieldName_, so Field() can bind again by name
// later.
void TGridColumn::SetField(TField* Value) {
    if (field_ == Value) return;
    field_ = Value;
    if (Value) {
        // Asks for the removal notice that lets Notification() clear field_; without it the
        // pointer would dangle once the field is freed.
        Value->FreeNotification(this);
        fieldName_ = Value->FieldName();
    }
    // Without an assigned width GetWidth() comes from DefaultWidth(), so a new field is reported
    // with true in that case.
    Changed(!assigned_.Contains(cvWidth));
}

void TGridColumn::Notification(TComponent* AComponent, TOperation Operation) {
    TElement::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == field_) field_ = nullptr;
    if (AComponent == popupMenu_) popupMenu_ = nullptr;
}

// The cached field came from the previous grid's dataset, so it is dropped and Field() looks it up
// again on demand. The default font comes from the grid as well and is copied afresh.
void TGridColumn::SetGrid(TCustomCoolGrid* Value) {
    grid_ = Value;
    field_ = nullptr;
    RefreshDefaultFont();
}

void TGridColumn::SetFieldName(const AnsiString& Value) {
    // copyFields_ follows the field name as long as it is empty or equal to it. With both at
    // "Name", setting "Code" changes both; a list such as "Name;Code" stays as it is. The test
    // needs the old fieldName_, so it must come before the assignment further down.
    if (SameText(copyFields_, fieldName_) || copyFields_.empty()) copyFields_ = Value;
    TField* f = nullptr;
    if (grid_ && !grid_->IsLoading()) {
        // Looked up by the new name (the stored one is still the old name here).
        TDataSet* d = FieldSourceOf(this, grid_);
        // Repeats the conditions of GetFieldFromDataSet(), which can't be called here because it
        // searches by the stored name.
        if (!Value.empty() && d && (d->Active() || !d->DefaultFields())) f = d->FindField(Value);
        if (grid_->IsDesigning()) {
            // The component name follows the field.
            const AnsiString oldPart = fieldName_.empty() ? GetPropName() : fieldName_;
            const AnsiString newPart = Value.empty() ? GetPropName() : Value;
            AnsiString name = Name();
            // The search ignores case and replaces the first occurrence. With the name
            // "GridName1", old part "Name" and new part "Code", the result is "GridCode1", and
            // dropping the trailing digits gives "GridCode".
            const size_t at = UpperCase(name).find(UpperCase(oldPart));
            if (!oldPart.empty() && at != AnsiString::npos) {
                name.replace(at, oldPart.size(), newPart);
                size_t end = name.size();
                while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') --end;
                // A name made up of digits alone is kept whole, since trimming would leave it
                // empty.
                if (end > 0) name.resize(end);
                // A rejected name is tried once more with the element id appended. If that fails
                // too, the old component name stays and the field change still goes through.
                try {
                    SetName(name);
                } catch (const Exception&) {
                    try {
                        SetName(name + IntToStr(ElementID()));
                    } catch (const Exception&) {
                    }
                }
            }
        }
    }
    fieldName_ = Value;
    if (f || field_) {
        // Clearing first makes SetField() treat f as new even when it is the field already bound.
        // If f is null, SetField() finds nothing to change and returns at once.
        field_ = nullptr;
        SetField(f);
    }
    Changed(false);
}

// Reading a default may bind the field, because Field() performs the lookup.
TAlignment TGridColumn::DefaultAlignment() const {
    TField* f = Field();
    return f ? f->Alignment() : taLeftJustify;
}

TColor TGridColumn::DefaultColor() const {
    return grid_ ? grid_->Color() : clWindow;
}

// Without a grid this returns the column's own font, so callers compare the pointers before
// copying, to avoid assigning the font to itself.
TFont* TGridColumn::DefaultFont() const {
    return grid_ ? grid_->Font() : font_.get();
}

TImeMode TGridColumn::DefaultImeMode() const {
    return grid_ ? grid_->ImeMode() : imeMode_;
}

AnsiString TGridColumn::DefaultImeName() const {
    return grid_ ? grid_->ImeName() : imeName_;
}

bool TGridColumn::DefaultReadOnly() const {
    TField* f = Field();
    return f ? f->ReadOnly() : false;
}

// The pattern for the look properties: the stored value counts only while its flag is in
// assigned_. Otherwise the default is worked out at each read and so follows the field or the
// grid.
TAlignment TGridColumn::Alignment() const {
    return assigned_.Contains(cvAlignment) ? alignment_ : DefaultAlignment();
}

void TGridColumn::SetAlignment(TAlignment Value) {
    // An equal value is skipped only if it is already assigned. Setting a value that happens to
    // equal the default still pins it, and later changes of the default no longer reach this
    // column.
    if (assigned_.Contains(cvAlignment) && alignment_ == Value) return;
    alignment_ = Value;
    assigned_ << cvAlignment;
    Changed(false);
}

TColor TGridColumn::Color() const {
    return assigned_.Contains(cvColor) ? color_ : DefaultColor();
}

void TGridColumn::SetColor(TColor Value) {
    if (assigned_.Contains(cvColor) && color_ == Value) return;
    color_ = Value;
    assigned_ << cvColor;
    Changed(false);
}

bool TGridColumn::ReadOnly() const {
    return assigned_.Contains(cvReadOnly) ? readOnly_ : DefaultReadOnly();
}

void TGridColumn::SetReadOnly(bool Value) {
    if (assigned_.Contains(cvReadOnly) && readOnly_ == Value) return;
    readOnly_ = Value;
    assigned_ << cvReadOnly;
    Changed(false);
}

Integer TGridColumn::GetWidth() const {
    return assigned_.Contains(cvWidth) ? width_ : DefaultWidth();
}

void TGridColumn::SetWidth(Integer Value) {
    // Widths below 18 are raised to it: SetWidth(5) stores 18.
    Value = std::max<Integer>(Value, 18);
    if (assigned_.Contains(cvWidth) && width_ == Value) return;
    // Must be read before the flag is set; afterwards GetWidth() would return the stale width_
    // instead of the default that was in effect.
    const Integer old = GetWidth();
    assigned_ << cvWidth;
    // FixedWidth is a running total, so just the difference is added: going from 60 to 100 adds
    // 40. Columns that are not fixed, or are hidden, leave it untouched.
    if (grid_ && GetFixed() && !GetHidden()) grid_->DrawInfo().FixedWidth += Value - old;
    width_ = Value;
    Changed(true);
}

TImeMode TGridColumn::ImeMode() const {
    return assigned_.Contains(cvImeMode) ? imeMode_ : DefaultImeMode();
}

void TGridColumn::SetImeMode(TImeMode Value) {
    // Unlike the alignment and colour setters, a value equal to the current default does not pin
    // the property while it is unassigned.
    if (assigned_.Contains(cvImeMode) || Value != DefaultImeMode()) {
        imeMode_ = Value;
        assigned_ << cvImeMode;
        Changed(false);
    }
}

AnsiString TGridColumn::ImeName() const {
    return assigned_.Contains(cvImeName) ? imeName_ : DefaultImeName();
}

void TGridColumn::SetImeName(const AnsiString& Value) {
    if (assigned_.Contains(cvImeName) || Value != DefaultImeName()) {
        imeName_ = Value;
        assigned_ << cvImeName;
        Changed(false);
    }
}

TFont* TGridColumn::Font() const {
    if (!assigned_.Contains(cvFont)) {
        TFont* def = DefaultFont();
        // The copy must be quiet. A normal Assign() would run FontChanged(), mark the font as
        // assigned and cut it off from the grid's font.
        if (def != font_.get() && !SameFont(def, font_.get())) CopyFontQuietly(font_.get(), def);
    }
    return font_.get();
}

void TGridColumn::SetFont(TFont* Value) {
    // The flag and the refresh come from the font's change hook, which runs FontChanged(). The
    // same happens when a caller edits the object returned by Font() directly.
    font_->Assign(Value);
}

// Runs for each font change that is not made quietly, and so marks the font as the column's own.
// The titles and fixed rows are refreshed here as well, so that their default fonts can follow.
void TGridColumn::FontChanged() {
    assigned_ << cvFont;
    if (grid_) grid_->InvalidateRowHeight();
    title_->RefreshDefaultFont();
    bottomTitle_->RefreshDefaultFont();
    fixedRows_->RefreshDefaultFont();
    Changed(true);
}

void TGridColumn::RefreshDefaultFont() {
    if (assigned_.Contains(cvFont)) return;
    TFont* def = DefaultFont();
    if (def != font_.get()) CopyFontQuietly(font_.get(), def);
}

Integer TGridColumn::DropDownRows() const {
    // Just a negative value selects the default; zero is returned as it stands.
    return dropDownRows_ < 0 ? DefaultDropDownRows : dropDownRows_;
}

TStrings* TGridColumn::PickList() const {
    // Created on first access, so a plain read allocates the list. The column owns it, and
    // SetPickList(nullptr) destroys it, which invalidates pointers handed out earlier.
    if (!pickList_) pickList_ = std::make_unique<TStringList>();
    return pickList_.get();
}

void TGridColumn::SetPickList(TStrings* Value) {
    if (!Value)
        pickList_.reset();
    else
        PickList()->Assign(Value);
}

TStrings* TGridColumn::EditHints() const {
    if (!editHints_) editHints_ = std::make_unique<TStringList>();
    return editHints_.get();
}

void TGridColumn::SetEditHints(TStrings* Value) {
    if (!Value)
        editHints_.reset();
    else
        EditHints()->Assign(Value);
}

void TGridColumn::SetPopupMenu(TPopupMenu* Value) {
    popupMenu_ = Value;
    if (Value) Value->FreeNotification(grid_ ? static_cast<TComponent*>(grid_) : this);
}

void TGridColumn::SetEditStyle(TEditorButtonStyles Value) {
    if (editStyle_ == Value) return;
    editStyle_ = Value;
    Changed(true);
}

void TGridColumn::SetWordWrap(bool Value) {
    wordWrap_ = Value;
    Changed(true);
}

void TGridColumn::SetCopyFields(const AnsiString& Value) {
    copyFields_ = Value;
    if (grid_) grid_->CheckFieldValues(true);
}

AnsiString TGridColumn::SortedFields() const {
    return sortedFields_.empty() ? fieldName_ : sortedFields_;
}

void TGridColumn::SetSortedFields(const AnsiString& Value) {
    // A list equal to the field name is stored as empty, so sorting keeps following the field.
    // With field "Code", setting "code" stores nothing; after a rename to "Name", SortedFields()
    // returns "Name".
    sortedFields_ = SameText(Value, fieldName_) ? AnsiString() : Value;
}

// ---- text ----

AnsiString TGridColumn::GetFieldText(bool Display) {
    TField* f = Field();
    if (!f) return AnsiString();
    return Display ? f->DisplayText() : f->Text();
}

AnsiString TGridColumn::GetText(TCoolTextFlags Flags) {
    // In multi-record mode the shared text stands in for the record's own. An edit request gets an
    // empty string while the shared text is empty; otherwise it falls through and reads the
    // current record. ctSingle bypasses all of this.
    if (!Flags.Contains(ctSingle) && InMultiAssignMode()) {
        if (!Flags.Contains(ctEdit)) return MultiAssignText;
        if (MultiAssignText.empty()) return AnsiString();
    }
    if (OnGetText) return OnGetText(this);
    return GetFieldText(!Flags.Contains(ctEdit));
}

// Callback for DoMultiAssign(), run once per written record. It passes no ctSingle, yet cannot
// recurse: multiAssignBusy_ makes the inner DoMultiAssign() return false, and SetText() takes the
// single-record path.
void TGridColumn::AssignText(Pointer Info) {
    SetText(*static_cast<const AnsiString*>(Info), {});
}

void TGridColumn::SetText(const AnsiString& Text, TCoolTextFlags Flags) {
    // Declared first so that it runs on each way out, including the early return after a
    // multi-record assignment and an exception.
    TScopeExit refresh([&] {
        // The in-place editor of this column shows what the column now holds.
        if (Flags.Contains(ctEdit) && grid_ && grid_->EditorColumn() == this && grid_->Editor())
            grid_->Editor()->SetText(GetText({ctEdit}));
    });
    if (!Flags.Contains(ctSingle)) {
        AnsiString copy = Text;
        if (DoMultiAssign(&copy, false, &TGridColumn::AssignText, this)) {
            // The shared text is read back rather than copied from Text, so it shows the value as
            // the column displays it. By now DoMultiAssign() has gone back to the record it
            // started from.
            MultiAssignText = GetText({ctSingle});
            if (grid_->GetOptions().Contains(goMultiUpdateOnChange))
                grid_->UpdateDataList(grid_->GetOptions().Contains(goMultiFullUpdate));
            return;
        }
    }
    // Just the stored value has its spaces reduced. The checks for emptiness and accumulation
    // below use the raw Text.
    const AnsiString text = options_.Contains(coSpaceReduce) ? SpaceReduce(Text) : Text;
    if (OnSetText)
        OnSetText(this, text);
    else
        SetFieldText(text);
    if (Text.empty() || options_.Contains(coClearFieldsOnChange)) ClearFieldsOf();
    CheckAccumulating(Text);
    // This is a hint, not a validation: the value has already been stored and stays.
    if (editStyle_.Contains(ebsCalendar) && grid_ && !DateLooksPlausible())
        grid_->ShowToolTip("Возможно, введена некорректная дата \"" + Text + "\"", 0, 0);
}

void TGridColumn::ClearFieldsOf() {
    if (clearFields_.empty() || !grid_) return;
    TDataSet* ds = grid_->GetActiveDataSet();
    if (!ds || !ds->Active()) return;
    // The dataset must be in an edit state before its fields can be cleared. The edit is not
    // posted here.
    ds->Edit();
    Integer pos = 1;
    while (pos <= Integer(clearFields_.size())) {
        const AnsiString name = Trim(ExtractFieldName(clearFields_, pos));
        // ExtractFieldName() has already moved pos past the separator, so skipping an empty item,
        // as in "A;;B", still makes progress.
        if (name.empty()) continue;
        TField* f = ds->FindField(name);
        // Fields named earlier in the list have been cleared by then: with "A;X;B" and no field X,
        // A is empty and B is untouched.
        if (!f) throw Exception("Не удается найти поле \"" + name + "\" из ClearFields");
        f->Clear();
    }
}

// A missing field counts as plausible and text that cannot be parsed does not. The first part must
// lie strictly within 100 of the current year: in 2024 that means 1925 to 2123 for the years just
// inside, with 1924 and 2124 refused.
bool TGridColumn::DateLooksPlausible() {
    try {
        TField* f = Field();
        if (!f) return true;
        TDateParts parts{};
        DateStr2Parts(f->Text(), parts, AnsiString());
        Word y, m, d;
        DecodeDate(Date(), y, m, d);
        return Integer(y) - 100 < parts[0] && parts[0] < Integer(y) + 100 && parts[1] <= 13 &&
               parts[2] <= 32;
    } catch (const Exception&) {
        return false;
    }
}

void TGridColumn::SetFieldText(const AnsiString& Text) {
    bool started = false;
    // Without a field, or when the column may not fill a new record, the text is dropped silently.
    if (!CheckFieldEditMode(started)) return;
    TField* f = Field();
    if (!Text.empty()) {
        f->SetText(Text);
    } else {
        // Empty text is stored as null, not as an empty string. The field's own handler is then
        // called with the empty text, so it still learns of the change.
        f->Clear();
        if (f->OnSetText) f->OnSetText(f, AnsiString());
    }
    // Just an edit begun here is posted. A record the user was already editing stays open, and so
    // does one opened by DoMultiAssign(), which posts it itself. The state is tested again because
    // a handler may already have ended the edit.
    if (started && EditState(f->DataSet())) f->DataSet()->Post();
}

// Returns whether the field may be written; StartedEdit tells the caller whether the edit was
// opened here and so is the caller's to post.
bool TGridColumn::CheckFieldEditMode(bool& StartedEdit) {
    TField* f = Field();
    StartedEdit = f && f->DataSet() && !EditState(f->DataSet());
    // Covers two cases: no field gives false, while a field whose dataset is already being edited,
    // or which has no dataset, gives true.
    if (!StartedEdit) return f != nullptr;
    TDataSet* ds = f->DataSet();
    // Edit() on an empty dataset starts an insert, so emptiness has to be noted before the call.
    const bool wasEmpty = ds->Eof() && ds->Bof() && Editing();
    ds->Edit();
    // The insert that Edit() began may meet a column that cannot be modified in a new record. The
    // write is refused, and the in-place editor is closed if it belongs to this column.
    if (wasEmpty && grid_ && ds->State() == dsInsert && !CanModify(mfEdit)) {
        if (grid_->EditorColumn() == this) grid_->HideEditor(false);
        return false;
    }
    return true;
}

void TGridColumn::CheckAccumulating(const AnsiString& Text) {
    if (options_.Contains(coAccumulating) && !Text.empty()) Accumulate(PickList(), Text, 32);
}

AnsiString TGridColumn::GetEditMask() {
    TField* f = Field();
    AnsiString mask = f ? f->EditMask() : AnsiString();
    if (OnCheckEditMask) OnCheckEditMask(this, mask);
    return mask;
}

Integer TGridColumn::MaxEditLength() {
    // An explicit limit wins. The size of a string field applies just when the field has no
    // OnSetText, since such a handler may turn longer input into something that fits. Zero means
    // neither source gives a limit.
    if (maxTextLength_ != 0) return maxTextLength_;
    TField* f = Field();
    if (f && f->DataType() == ftString && !f->OnSetText) return f->Size();
    return 0;
}

// ---- check states ----

void TGridColumn::SetMultiCheckSet(TMultiCheckSet Value) {
    multiCheckSet_ = Value;
    checkedState_ = GetCheckedState(Value);
    uncheckedState_ = GetUncheckedState(Value);
}

TMultiCheckState TGridColumn::GetCheckState() {
    // The order of precedence is the shared state of multi-record mode, then the handler, then the
    // field.
    if (InMultiAssignMode()) return MultiAssignCheckState;
    if (OnGetCheckState) return OnGetCheckState(this);
    return GetFieldCheckState();
}

TMultiCheckState TGridColumn::GetFieldCheckState() {
    TField* f = Field();
    if (!f) return uncheckedState_;
    return Var2Bool(f->Value(), false) ? checkedState_ : uncheckedState_;
}

void TGridColumn::AssignCheckState(Pointer Info) {
    SetCheckState(*static_cast<const TMultiCheckState*>(Info));
}

void TGridColumn::SetCheckState(TMultiCheckState State) {
    TMultiCheckState s = State;
    // Forced is true, so under goRelaxedMultiEditing a record needs just CanModify(). Check boxes
    // can thus be set in columns that do not allow text editing.
    if (DoMultiAssign(&s, true, &TGridColumn::AssignCheckState, this)) {
        MultiAssignCheckState = State;
        if (grid_->GetOptions().Contains(goMultiUpdateOnChange))
            grid_->UpdateDataList(grid_->GetOptions().Contains(goMultiFullUpdate));
        return;
    }
    if (OnSetCheckState)
        OnSetCheckState(this, State);
    else
        SetFieldCheckState(State);
}

void TGridColumn::SetFieldCheckState(TMultiCheckState State) {
    bool started = false;
    if (!CheckFieldEditMode(started)) return;
    TField* f = Field();
    // The unchecked state is stored as null, not as 0. Each other state is stored as 1, so a plain
    // field cannot tell further states apart; that takes the check-state handlers.
    if (State == uncheckedState_)
        f->Clear();
    else
        f->SetAsInteger(1);
    // Only an edit begun here on a browsed record is posted (not an insert).
    if (started && f->DataSet()->State() == dsEdit) f->DataSet()->Post();
}

void TGridColumn::SwitchCheckState(bool Forward) {
    // The set of states comes from the edit column, which can differ from this one, as when the
    // rotated view's value column stands for a user column.
    SetCheckState(TrackMultiCheck(!Forward, GetCheckState(), GetEditColumn()->MultiCheckSet()));
}

void TGridColumn::SwitchCheckState(bool Forward, bool AsEdit) {
    if (!AsEdit) {
        SwitchCheckState(Forward);
        return;
    }
    const bool had = assigned_.Contains(cvEdit);
    // While cvEdit is set, Editing() returns true even with no editor open, and
    // CheckFieldEditMode() consults it on an empty dataset. The guard removes the flag afterwards,
    // unless it was set before the call.
    assigned_ << cvEdit;
    TScopeExit restore([&] {
        if (!had) assigned_ >> cvEdit;
    });
    SwitchCheckState(Forward);
}

bool TGridColumn::Checkable() {
    if (!grid_) return false;
    if (ReadOnly() && !CanEditing()) return false;
    TCellDrawInfo info;
    // The full draw info is needed because drawing handlers can show or hide the check box for
    // individual records.
    CheckDrawInfo(&info);
    if (!info.ShowCheckBox) return false;
    // The first of the grid's own columns in the rotated view skips the CanModify() test.
    if (grid_->PlaneView() && GetIndex() == 0 && Collection() == grid_->Columns()) return true;
    return CanModify(mfEdit);
}

bool TGridColumn::Editing() {
    if (assigned_.Contains(cvEdit)) return true;
    return grid_ && grid_->EditorMode() && grid_->EditorColumn() == this;
}

TMultiCheckState TGridColumn::GetListCheckState(TStrings* List, Integer Index) {
    if (OnGetListCheckState) return OnGetListCheckState(this, List, Index);
    return GetFieldListCheckState(List, Index);
}

TMultiCheckState TGridColumn::GetFieldListCheckState(TStrings* List, Integer Index) {
    return GetObjCheckState(List, Index);
}

void TGridColumn::SetFieldListCheckState(TStrings* List, Integer Index, TMultiCheckState State) {
    SetObjCheckState(List, Index, State);
}

void TGridColumn::AssignListCheckState(Pointer Info) {
    auto* i = static_cast<TListInfo*>(Info);
    SetListCheckState(i->List, i->Index, i->State);
}

void TGridColumn::SetListCheckState(TStrings* List, Integer Index, TMultiCheckState State) {
    TListInfo info{List, Index, State, true};
    // Forced is false here, so under goRelaxedMultiEditing records also have to pass CanEditing(),
    // unlike in SetCheckState().
    if (DoMultiAssign(&info, false, &TGridColumn::AssignListCheckState, this)) return;
    if (OnSetListCheckState)
        OnSetListCheckState(this, List, Index, State);
    else
        SetFieldListCheckState(List, Index, State);
}

void TGridColumn::AssignListValue(Pointer Info) {
    auto* i = static_cast<TListInfo*>(Info);
    // After the first false the handler is no longer called, though DoMultiAssign() still visits
    // the remaining records. The overall result is true just when each call returned true.
    if (i->Result) i->Result = HandleListValue(i->List, i->Index);
}

bool TGridColumn::HandleListValue(TStrings* List, Integer Index) {
    return OnCloseUpList ? OnCloseUpList(this, List, Index) : false;
}

bool TGridColumn::CloseUpList(TStrings* List, Integer Index) {
    TListInfo info{List, Index, mcsUnchecked, true};
    bool result;
    if (DoMultiAssign(&info, false, &TGridColumn::AssignListValue, this)) {
        MultiAssignText = GetText({ctSingle});
        grid_->UpdateDataList(grid_->GetOptions().Contains(goMultiFullUpdate));
        result = info.Result;
    } else {
        result = HandleListValue(List, Index);
    }
    // Keeps the edited entries for the next drop-down. The pointer comparison avoids assigning the
    // pick list to itself.
    if (editStyle_.Contains(ebsEditList) && List && List != pickList_.get())
        PickList()->Assign(List);
    return result;
}

bool TGridColumn::InMultiAssignMode() const {
    return grid_ && grid_->GetMultiAssignMode();
}

// Runs Proc on Column once for each marked record. False means that nothing was done and the
// caller must write the single record itself. True means the operation was handled, even if each
// record was skipped, so callers must not write again. Of three marked records whose second
// bookmark is no longer valid, the first and third are written.
bool TGridColumn::DoMultiAssign(Pointer Info, bool Forced, TColumnAssignProc Proc,
                                TGridColumn* Column) {
    if (multiAssignBusy_ || !grid_ || !grid_->GetMultiAssignMode()) return false;
    grid_->NotifyGrid(nfBeforeMultiAssign);
    // Marks the nested calls: Proc re-enters the public setters, and this flag sends them to their
    // single-record path.
    multiAssignBusy_ = true;
    TCustomCoolGrid* g = grid_;
    // The guards run in reverse order: the position is restored while controls are still disabled,
    // then controls are enabled, and last the flag drops and the grid is notified. They also run
    // when a post or a handler throws.
    TScopeExit busy([&] {
        multiAssignBusy_ = false;
        g->NotifyGrid(nfAfterMultiAssign);
    });
    TDataSet* ds = g->GetActiveDataSet();
    // Drops a pending edit of the current record; moving to another record would otherwise post
    // it.
    ds->Cancel();
    ds->DisableControls();
    TScopeExit enable([&] { ds->EnableControls(); });
    TBookmark saved = ds->GetBookmark();
    TScopeExit back([&] {
        // The starting record may be gone by now, so the bookmark is checked before the jump, but
        // it is freed either way.
        if (saved && ds->BookmarkValid(saved)) ds->GotoBookmark(saved);
        ds->FreeBookmark(saved);
    });
    const bool relaxed = g->GetOptions().Contains(goRelaxedMultiEditing);
    for (TBookmark b : g->MultiAssignList()) {
        if (!ds->BookmarkValid(b)) continue;
        ds->GotoBookmark(b);
        // Permissions are checked record by record just under goRelaxedMultiEditing, after the
        // move, so the answer can depend on the record.
        if (relaxed && (!CanModify(mfEdit) || (!Forced && !CanEditing()))) continue;
        // Opened before Proc so that CheckFieldEditMode() finds an edit in progress and leaves
        // posting to this loop, giving one post per record however many fields change.
        ds->Edit();
        (Column->*Proc)(Info);
        if (EditState(ds)) ds->Post();
    }
    return true;
}

bool TGridColumn::CanEditing() {
    // In multi-record mode bit 2 of MultiAssignFlags decides, so a value of 3 allows editing and 1
    // does not. The option and OnEditQuery are not consulted.
    if (InMultiAssignMode()) return (MultiAssignFlags & 2) != 0;
    bool can = options_.Contains(coEditing);
    if (OnEditQuery) OnEditQuery(this, can);
    return can;
}

bool TGridColumn::CanModify(TModifyFlag Flag) {
    return grid_ ? grid_->CanModifyColumn(this, Flag) : false;
}

bool TGridColumn::EditButtonClick() {
    if (!OnEditButtonClick) return false;
    OnEditButtonClick(this);
    return true;
}

void TGridColumn::CheckEditor(TWinControl* Editor) {
    if (OnCheckEditor) OnCheckEditor(this, Editor);
}

void TGridColumn::CheckHideEditor() {
    if (grid_) grid_->HideEditor(true);
}

// ---- paint support ----

TDrawCacheEntry* TGridColumn::GetDrawCacheInfo() {
    // Without buffered rows there is nothing to cache.
    if (!grid_ || !grid_->DataLink()->Active()) return &dummyCache_;
    if (grid_->PlaneView() && !InheritsFrom(TBevelColumn::StaticClass())) {
        // A user column shown in the rotated view draws into the value column's cache while
        // it is the current card row's column.
        TCoolGridColumns* card = grid_->Columns();
        TGridColumn* value = card->GetCount() > 1 ? card->GetColumn(1) : nullptr;
        // Two columns share one entry here, and value != this stops the call from recursing into
        // itself.
        return value && value != this && value->GetEditColumn() == this ? value->GetDrawCacheInfo()
                                                                        : &dummyCache_;
    }
    // Rows are the grid's own link's buffer (the card set's in the rotated view).
    const Integer index = grid_->DataLink()->ActiveRecord() - grid_->DrawInfo().TopOffset;
    // The cache holds one entry per buffered row, counted from TopOffset. An active record of 1
    // with an offset of 3 gives -2, which falls back to the dummy.
    if (index < 0 || index >= Integer(DrawCache.size())) return &dummyCache_;
    return &DrawCache[index];
}

// The caller must set Info->State first, because it is part of the cache test. Info->Font points
// to drawFont_, which the next call overwrites, so it must be used before then.
void TGridColumn::CheckDrawInfo(PCellDrawInfo Info) {
    Info->CheckState = CheckStateUnknown;
    Info->Text = ViewText();
    if (maxTextLength_ > 0 && Integer(Info->Text.size()) > maxTextLength_)
        Info->Text.resize(maxTextLength_);
    Info->Alignment = Alignment();
    Info->ShowCheckBox = editStyle_.Contains(ebsCheck);
    // Handlers get a copy to change, so colouring a cell neither alters the column's font nor runs
    // FontChanged().
    drawFont_->Assign(Font());
    Info->Font = drawFont_.get();
    Info->Images = nullptr;
    Info->ImageIndex = -1;
    TDrawCacheEntry* cache = GetDrawCacheInfo();
    // A hit needs the same State and skips both handlers. It restores colours, font style and
    // check box visibility; text, alignment and images keep the values set above.
    if (cache->Valid && cache->State == Info->State) {
        Info->Color = cache->Color;
        Info->Color2 = cache->Color2;
        drawFont_->SetColor(cache->FontColor);
        if (drawFont_->Style() != cache->FontStyle) drawFont_->SetStyle(cache->FontStyle);
        Info->ShowCheckBox = cache->ShowCheckBox;
    } else {
        Info->Color = Color();
        // The grid's handler runs first, so the column's handler sees its result and can override
        // it.
        if (grid_ && grid_->OnDrawRecord) grid_->OnDrawRecord(grid_, Info);
        if (OnCheckDrawInfo) OnCheckDrawInfo(this, Info);
        if (cache != &dummyCache_) {
            cache->State = Info->State;
            cache->Color = Info->Color;
            cache->Color2 = Info->Color2;
            cache->FontColor = drawFont_->Color();
            cache->FontStyle = drawFont_->Style();
            cache->ShowCheckBox = Info->ShowCheckBox;
            // With coNotCacheDrawInfo the entry never becomes valid, so the handlers run on each
            // call.
            cache->Valid = !options_.Contains(coNotCacheDrawInfo);
        }
    }
    // CheckState is still unknown unless a handler supplied one; a value of 10 or less is kept.
    // The state is read just for cells that show a check box.
    if (Info->ShowCheckBox && Info->CheckState > 10) Info->CheckState = Byte(GetCheckState());
}

void TGridColumn::CheckHintInfo(PCellHintInfo Info) {
    TCellDrawInfo draw;
    draw.State = 1024;
    CheckDrawInfo(&draw);
    // Applied after CheckDrawInfo(), so the hint colour replaces whatever colour the cell handlers
    // chose.
    drawFont_->SetColor(clInfoText);
    Info->Font = drawFont_.get();
    Info->Text = draw.Text;
    Info->OverCell = true;
    Info->Color = clInfoBk;
    if (OnCheckHintInfo) {
        // A handler receives the whole text and decides its length itself; the cut to 1024
        // characters applies just without one.
        OnCheckHintInfo(this, Info);
    } else if (Info->Text.size() > 1024) {
        Info->Text = Info->Text.substr(0, 1024) + " ...";
    }
    const Integer h = Info->Rect.Bottom - Info->Rect.Top;
    if (!Info->OverCell) {
        // The height is taken before the shift, so the hint keeps its size just below the cell:
        // top 10 and bottom 30 become 31 and 51.
        Info->Rect.Top += h + 1;
        Info->Rect.Bottom += h + 1;
    } else if (draw.ShowCheckBox) {
        // Moves the left edge by one cell height, so the check box area stays uncovered.
        Info->Rect.Left += h;
    }
}

void TGridColumn::Invalidate() {
    if (grid_) grid_->InvalidateCol(this);
}

bool TGridColumn::DoMouseEvent(Integer Kind, TMouseButton Button, TShiftState Shift, Integer X,
                               Integer Y) {
    // Handlers get coordinates relative to the cell: with DrawnRect.Left at 100, an X of 130
    // arrives as 30.
    return HandleMouseEvent(Kind, Button, Shift, X - DrawnRect.Left, Y - DrawnRect.Top);
}

bool TGridColumn::ShowViewer() {
    if (!grid_ || !grid_->GetOptions().Contains(goShowText)) return false;
    const AnsiString text = ViewText();
    if (text.empty()) return false;
    ShowText(Title()->Caption(), text, true);
    return true;
}

// ---- search and sort strings ----

bool TGridColumn::SearchText(const AnsiString& Text, Integer& Index) {
    TField* f = Field();
    if (!grid_ || !f) return false;
    SearchString = Text;
    if (Text.empty()) {
        Invalidate();
        return false;
    }
    TDataSet* ds = f->DataSet();
    auto* ss = dynamic_cast<TStaticSet*>(ds);
    if (!ss) {
        // Other datasets are searched with Locate(), which needs a stored field. Index plays no
        // part on this path.
        if (f->FieldKind() != fkData) return false;
        return ds->Locate(fieldName_, Variant(Text), {loCaseInsensitive, loPartialKey});
    }
    // The records of the set's list are read through its temporary buffer, without moving
    // the set, until one shows the text.
    TCustomCoolGrid* g = grid_;
    g->NotifyGrid(nfBeforeSearch);
    TScopeExit after([g] { g->NotifyGrid(nfAfterSearch); });
    TDataList* list = ss->DataList();
    if (!list) return false;
    const Integer first = list->GetFirstIndex();
    const Integer last = list->GetLastIndex();
    if (last < first) return false;
    const Integer maskLength = MaskLength(GetEditMask());
    // Fields that are not plain data need their calculated values filled into the temporary buffer
    // as well.
    const TTempFlags flags = f->FieldKind() == fkData ? TTempFlags{} : TTempFlags{tfCalc};
    if (Index < first || Index > last) Index = first;
    Integer wraps = 0;
    for (;;) {
        if (list->CheckRecordAt(Index)) {
            Pointer rec = list->RecordAt(Index);
            AnsiString view, plain;
            {
                // While the temporary buffer is active, ViewText() and the field read from rec.
                // The inner scope ends it before SetRecordIndex() moves the set.
                ss->InitTempBuffer(rec, flags);
                TScopeExit done([&] { ss->DoneTempBuffer(flags); });
                view = ViewText();
                plain = f->AsString();
            }
            bool hit = TextPos(Text, view) > 0;
            // Lets a search match leading zeros missing from the stored value. With a mask length
            // of 6, "42" is padded to "000042", so "0042" is found.
            if (!hit && maskLength > 0 && plain != view) {
                AnsiString padded = plain;
                if (Integer(padded.size()) < maskLength)
                    padded.insert(0, maskLength - padded.size(), '0');
                hit = TextPos(Text, padded) > 0;
            }
            if (hit) {
                ss->SetRecordIndex(Index);
                return true;
            }
        }
        ++Index;
        if (Index > last) {
            Index = first;
            // The second wrap ends the search. With records 0 to 9 and a start at 4, it tests 4 to
            // 9, then 0 to 9, then returns false.
            if (++wraps == 2) return false;
        }
        // Messages are processed when Index reaches 15, 31, 47 and so on. Index is a reference, so
        // code run by those messages can set it to -1 to cancel the search.
        if ((Index & 15) == 15) {
            if (Application) Application->ProcessMessages();
            if (Index == -1) return false;
        }
    }
}

AnsiString TGridColumn::GetSortStr() {
    if (!title_->Sorted()) return AnsiString();
    return GetSortStr(title_->SortDirect() == sdSortDown ? AnsiString("-") : AnsiString());
}

AnsiString TGridColumn::GetSortStr(const AnsiString& Prefix) {
    const AnsiString fields = SortedFields();
    AnsiString result;
    size_t start = 0;
    // Splits at semicolons, trims the items and drops empty ones. "Code; Name" with the prefix "-"
    // gives "-Code;-Name". The step past the last item makes start exceed the size, which ends the
    // loop.
    while (start <= fields.size()) {
        size_t end = fields.find(';', start);
        if (end == AnsiString::npos) end = fields.size();
        const AnsiString item = Trim(fields.substr(start, end - start));
        if (!item.empty()) {
            if (!result.empty()) result += ";";
            result += Prefix + item;
        }
        start = end + 1;
    }
    return result;
}

// Tries to consume this column's part from the front of a sort string. On success P moves past the
// part and one semicolon; on failure it stays put, so another column can try. For "-Code;Name" the
// column with field "Code" matches with "-", becomes sorted down and leaves "Name".
bool TGridColumn::ParseSortStr(const char*& P) {
    if (!title_->Options().Contains(toSortable) || !P || !*P) return false;
    static const char* const kPrefixes[] = {"", "-", "+"};
    for (const char* prefix : kPrefixes) {
        const AnsiString s = GetSortStr(prefix);
        if (s.empty()) continue;
        const size_t n = s.size();
        if (strlen(P) < n || !SameText(AnsiString(P, n), s)) continue;
        // The match must end at a separator or at the end of the string; otherwise "Code" would
        // match the start of "CodeName".
        if (P[n] != '\0' && P[n] != ';') continue;
        P += n;
        if (*P == ';') ++P;
        title_->SetSortDirect(prefix[0] == '-' ? sdSortDown : sdSortUp);
        return true;
    }
    return false;
}

void TGridColumn::NotifyGrid(TGridNotifyFlag Flag) {
    if (grid_) grid_->NotifyGrid(Flag);
}

bool TGridColumn::Selected() const {
    return grid_ && grid_->GetSelectedColumn() == this;
}

void TGridColumn::SetSelected(bool Value) {
    // False is ignored: this setter can select the column but not deselect it.
    if (Value && grid_) grid_->SetSelectedColumn(this);
}

// ---- restoring and copying ----

void TGridColumn::RestoreDefaults() {
    // Noted before the flags are cleared, because Changed() needs it at the end.
    const bool hadFont = assigned_.Contains(cvFont);
    title_->RestoreDefaults();
    bottomTitle_->RestoreDefaults();
    fixedRows_->RestoreDefaults();
    assigned_ = {};
    // Must follow the clearing of assigned_, since it does nothing while the font counts as
    // assigned.
    RefreshDefaultFont();
    pickList_.reset();
    editStyle_ = {};
    editOptions_ = DefaultEditOptions;
    Changed(hadFont);
}

void TGridColumn::Assign(const TPersistent* Source) {
    auto* s = dynamic_cast<const TGridColumn*>(Source);
    if (!s) {
        TElement::Assign(Source);
        return;
    }
    TElementCollection* c = Collection();
    // Groups the many Changed() calls below into one collection update; the guard closes it even
    // if a setter throws.
    if (c) c->BeginUpdate();
    TScopeExit end([&] {
        if (c) c->EndUpdate();
    });
    // Clears the old assigned flags, so that just the properties pinned in the source end up
    // pinned here. The rest keep following this column's own field and grid.
    RestoreDefaults();
    SetFieldName(s->fieldName_);
    if (s->assigned_.Contains(cvWidth)) SetWidth(s->width_);
    if (s->assigned_.Contains(cvColor)) SetColor(s->color_);
    if (s->assigned_.Contains(cvFont)) SetFont(s->font_.get());
    if (s->assigned_.Contains(cvImeMode)) SetImeMode(s->imeMode_);
    if (s->assigned_.Contains(cvImeName)) SetImeName(s->imeName_);
    if (s->assigned_.Contains(cvAlignment)) SetAlignment(s->alignment_);
    if (s->assigned_.Contains(cvReadOnly)) SetReadOnly(s->readOnly_);
    title_->Assign(s->title_.get());
    bottomTitle_->Assign(s->bottomTitle_.get());
    summary_->Assign(s->summary_.get());
    // Copied after SetFieldName(), which may overwrite copyFields_ with the field name.
    copyFields_ = s->copyFields_;
    clearFields_ = s->clearFields_;
    SetMultiCheckSet(s->multiCheckSet_);
    SetOptions(s->options_);
    dropDownRows_ = s->dropDownRows_;
    SetEditStyle(s->editStyle_);
    editOptions_ = s->editOptions_;
    // The raw pointer is passed so that a source without a list stays without one; PickList()
    // would create it. A null drops this column's list.
    SetPickList(s->pickList_.get());
    SetPopupMenu(s->popupMenu_);
    SetEditHints(s->editHints_.get());
    information_ = s->information_;
    SetTag(s->Tag());
    SetVisible(s->visible_);
    maxTextLength_ = s->maxTextLength_;
    SetWordWrap(s->wordWrap_);
    fixedRows_->Assign(s->fixedRows_.get());
    // Copied as stored, so an empty value keeps meaning that sorting follows the field name.
    sortedFields_ = s->sortedFields_;
    defaultTextValue_ = s->defaultTextValue_;
    defaultCheckValue_ = s->defaultCheckValue_;
    // The handlers themselves are copied, so both columns call the same code and the column passed
    // as argument tells them apart.
    OnCheckDrawInfo = s->OnCheckDrawInfo;
    OnCheckHintInfo = s->OnCheckHintInfo;
    OnCloseUpList = s->OnCloseUpList;
    OnDeleteListItem = s->OnDeleteListItem;
    OnDropDownList = s->OnDropDownList;
    OnEditButtonClick = s->OnEditButtonClick;
    OnEditQuery = s->OnEditQuery;
    OnGetCheckState = s->OnGetCheckState;
    OnGetListCheckState = s->OnGetListCheckState;
    OnGetMarked = s->OnGetMarked;
    OnGetText = s->OnGetText;
    OnModifyListItem = s->OnModifyListItem;
    OnSetCheckState = s->OnSetCheckState;
    OnSetListCheckState = s->OnSetListCheckState;
    OnSetMarked = s->OnSetMarked;
    OnSetText = s->OnSetText;
    OnUpDownButtonClick = s->OnUpDownButtonClick;
    OnEditing = s->OnEditing;
    OnCheckEditMask = s->OnCheckEditMask;
    OnCheckEditor = s->OnCheckEditor;
    OnCheckBoxColor = s->OnCheckBoxColor;
    // The name is not copied at design time, nor when the source has none or the names already
    // match.
    if (!(grid_ && grid_->IsDesigning()) && !s->Name().empty() && s->Name() != Name()) {
        try {
            SetName(s->Name());
        } catch (const Exception&) {
            // A name taken in this owner stays with its holder.
        }
    }
}

AnsiString TGridColumn::GetDisplayName() const {
    // With a field the result looks like "Code [Caption]"; without one it is the caption alone, or
    // the base class's name if the caption is empty.
    AnsiString caption = title_->Caption();
    if (caption.empty()) caption = TElement::GetDisplayName();
    return fieldName_.empty() ? caption : fieldName_ + " [" + caption + "]";
}

void TGridColumn::SetIndex(Integer Value) {
    TElement::SetIndex(Value);
    // Runs after the base class has moved the column, so the grid works with the new order.
    if (grid_) grid_->UpdateFixedColumns();
}

void TGridColumn::DefineProperties(TFiler* Filer) {
    TElement::DefineProperties(Filer);
    // Older layouts kept a position; it is read and dropped.
    auto drop = [](TReader& R) { (void)R.ReadInteger(); };
    // No writer is given and the last argument is false, so the property is accepted on loading
    // but never saved again.
    Filer->DefineProperty("Left", drop, nullptr, false);
    Filer->DefineProperty("Top", drop, nullptr, false);
}

// The caller owns the new object; the constructor puts it into title_. The two factories below
// work the same way.
TColumnTitle* TGridColumn::CreateTitle() {
    return new TColumnTitle(this);
}

TBottomColumnTitle* TGridColumn::CreateBottomTitle() {
    return new TBottomColumnTitle(this);
}

TColumnSummary* TGridColumn::CreateSummary() {
    return new TColumnSummary(this);
}
