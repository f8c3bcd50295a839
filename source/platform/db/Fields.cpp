// TField (the common part), TFields and the native size table. The field classes are in
// FieldTypes.cpp.
#include "platform/db/Fields.h"

#include <cstring>

#include "platform/db/DataSet.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/StrBasics.h"

// Moves field values between callers and the dataset that stores them, and keeps a dataset's
// ordered list of fields. Reads pass through GetData and writes through SetData to the dataset,
// except that while Validate runs, reads see the buffer under validation. TFields sets and clears
// a field's DataSet_ pointer, so attaching, detaching and freeing work through its list. Lookup
// fields are checked in Bind and later filled by CalcLookupValue, from a cached list of pairs or
// by asking the lookup dataset. Properties that shape the record need a closed dataset; display
// properties send events to an open one.
Integer NativeDataSize(TFieldType t, Integer Size) {
    switch (t) {
        case ftString:
        case ftFixedChar:
            return Size + 1;
        case ftWideString:
            return (Size + 1) * 2;
        case ftGuid:
            return 39;
        case ftSmallint:
        case ftWord:
        case ftBoolean:
            return 2;
        case ftInteger:
        case ftAutoInc:
        case ftDate:
        case ftTime:
            return 4;
        case ftLargeint:
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftDateTime:
            return 8;
        case ftBytes:
            return Size;
        case ftVarBytes:
            return Size + 2;
        case ftVariant:
            return Integer(sizeof(Variant));
        case ftInterface:
        case ftIDispatch:
            return Integer(sizeof(void*));
        default:
            return 0;
    }
}

// Meant to be called in a loop until Pos exceeds the length. For "ID;Name" (7 characters) Pos 1
// gives "ID" and moves to 4, then 4 gives "Name" and moves to 9, which ends the loop.
AnsiString ExtractFieldName(const AnsiString& Fields, Integer& Pos) {
    Integer len = Integer(Fields.size());
    Integer start = Pos < 1 ? 1 : Pos;
    if (start > len) {
        Pos = start + 1;
        return AnsiString();
    }
    Integer i = start;
    while (i <= len && Fields[size_t(i - 1)] != ';') ++i;
    AnsiString name = Trim(Fields.substr(size_t(start - 1), size_t(i - start)));
    Pos = i + 1;
    return name;
}

// ---- TField -----------------------------------------------------------------------------

TField::TField(TComponent* AOwner) : TComponent(AOwner) {
    // A bitset starts with no bits set, and IsValidChar would then refuse every character.
    ValidChars_.set();
}

TField::~TField() {
    // TFields::Clear resets DataSet_ before it deletes a field, so the destructor stops here and
    // neither closes the dataset nor searches the list being emptied.
    if (!DataSet_) return;
    try {
        if (DataSet_->Active()) DataSet_->Close();
    } catch (...) {
        // A close that fails here leaves the dataset open; the field still goes.
    }
    // Tested again because closing runs dataset code that may already have detached this field.
    if (DataSet_) DataSet_->Fields()->Remove(this);
}

void TField::AccessError(const AnsiString& TypeName) const {
    DatabaseErrorFmt(SFieldAccessError, {DisplayName(), TypeName});
}

void TField::CheckInactive() const {
    if (DataSet_) DataSet_->CheckInactive();
}

// Copies only the value of another field, through a Variant, and none of its properties. A nil
// source clears the field, as does a source that is Null.
void TField::Assign(const TPersistent* Source) {
    if (!Source) {
        Clear();
        return;
    }
    if (const TField* f = dynamic_cast<const TField*>(Source)) {
        SetAsVariant(f->AsVariant());
        return;
    }
    TComponent::Assign(Source);
}

void TField::SetDataSet(TDataSet* ADataSet) {
    if (ADataSet == DataSet_) return;
    // The checks come before any change: if either dataset is open, or the name is empty or taken
    // in the new one, the exception leaves the field attached where it was.
    if (DataSet_) DataSet_->CheckInactive();
    if (ADataSet) {
        ADataSet->CheckInactive();
        ADataSet->Fields()->CheckFieldName(FieldName_);
    }
    if (DataSet_) DataSet_->Fields()->Remove(this);
    if (ADataSet) {
        ADataSet->Fields()->Add(this);
        // SetLookupDataSet makes the same request when the field is already attached, so the two
        // properties may be set in either order.
        if (LookupDataSet_) LookupDataSet_->FreeNotification(ADataSet);
    }
}

void TField::SetFieldName(const AnsiString& Value) {
    CheckInactive();
    // A name that differs only in case skips the check, since the search ignores case and would
    // report this very field as the duplicate.
    if (DataSet_ && !AnsiSameText(Value, FieldName_)) DataSet_->Fields()->CheckFieldName(Value);
    FieldName_ = Value;
    if (DataSet_) DataSet_->DataEvent(deFieldListChange, 0);
}

void TField::SetSize(Integer Value) {
    CheckInactive();
    CheckTypeSize(Value);
    Size_ = Value;
}

// The base rule admits only size 0; a class whose values have a declared size must override this,
// or SetSize raises.
void TField::CheckTypeSize(Integer Value) {
    if (Value != 0) DatabaseError(SInvalidFieldSize);
}

void TField::SetFieldKind(TFieldKind Value) {
    if (FieldKind_ == Value) return;
    CheckInactive();
    FieldKind_ = Value;
}

Integer TField::Index() const {
    return DataSet_ ? DataSet_->Fields()->IndexOf(this) : -1;
}

void TField::SetIndex(Integer Value) {
    if (DataSet_) DataSet_->Fields()->SetFieldIndex(this, Value);
}

void TField::PropertyChanged(bool LayoutAffected) {
    if (DataSet_ && DataSet_->Active())
        DataSet_->DataEvent(LayoutAffected ? deLayoutChange : deDataSetChange, 0);
}

void TField::SetAlignment(TAlignment Value) {
    if (Alignment_ == Value) return;
    Alignment_ = Value;
    PropertyChanged(false);
}

// A label equal to the field name is stored as empty, so it follows a later rename: with name "ID"
// and label "ID", renaming the field to "Code" makes DisplayLabel answer "Code".
void TField::SetDisplayLabel(const AnsiString& Value) {
    AnsiString v = Value == FieldName_ ? AnsiString() : Value;
    if (DisplayLabel_ == v) return;
    DisplayLabel_ = v;
    PropertyChanged(true);
}

void TField::SetDisplayWidth(Integer Value) {
    if (DisplayWidth_ == Value) return;
    DisplayWidth_ = Value;
    PropertyChanged(true);
}

void TField::SetEditMask(const AnsiString& Value) {
    EditMask_ = Value;
    PropertyChanged(false);
}

void TField::SetReadOnly(bool Value) {
    if (ReadOnly_ == Value) return;
    ReadOnly_ = Value;
    PropertyChanged(true);
}

void TField::SetVisible(bool Value) {
    if (Visible_ == Value) return;
    Visible_ = Value;
    PropertyChanged(true);
}

void TField::SetLookupDataSet(TDataSet* Value) {
    CheckInactive();
    // The nil test comes first because an unattached field has a nil DataSet_ too, and clearing
    // the property would otherwise look like a circular link.
    if (Value && Value == DataSet_) DatabaseError(SCircularDataLink, this);
    LookupDataSet_ = Value;
    if (Value && DataSet_) Value->FreeNotification(DataSet_);
}

void TField::SetKeyFields(const AnsiString& Value) {
    CheckInactive();
    KeyFields_ = Value;
}

void TField::SetLookupKeyFields(const AnsiString& Value) {
    CheckInactive();
    LookupKeyFields_ = Value;
}

void TField::SetLookupResultField(const AnsiString& Value) {
    CheckInactive();
    LookupResultField_ = Value;
}

// Releasing a field, or binding one that is not a lookup field, needs no work here. A lookup field
// must have its dataset and all three name properties set, or binding raises.
void TField::Bind(bool Binding) {
    if (!Binding || FieldKind_ != fkLookup) return;
    if (!LookupDataSet_ || KeyFields_.empty() || LookupKeyFields_.empty() ||
        LookupResultField_.empty())
        DatabaseErrorFmt(SLookupInfoError, {DisplayName()});
    // A missing key field raises here, at binding, instead of at the first calculated record. The
    // field lists fetched below are not kept; values are later read by name.
    DataSet_->Fields()->CheckFieldNames(KeyFields_);
    std::vector<TField*> keys;
    DataSet_->GetFieldList(keys, KeyFields_);
    // Must come before the cache is filled, because RefreshLookupList leaves the list empty and
    // invalid when the lookup dataset is closed.
    LookupDataSet_->Open();
    std::vector<TField*> lookupKeys;
    LookupDataSet_->GetFieldList(lookupKeys, LookupKeyFields_);
    LookupDataSet_->FieldByName(LookupResultField_);
    if (LookupCache_) RefreshLookupList();
}

namespace {

// Key equality for the lookup list: arrays (several key fields) element by element, Null
// equal only to Null.
bool SameKey(const Variant& a, const Variant& b) {
    if (VarIsArray(a) || VarIsArray(b)) {
        if (!VarIsArray(a) || !VarIsArray(b)) return false;
        Integer lo = VarArrayLowBound(a, 1), hi = VarArrayHighBound(a, 1);
        // Equal bounds are required before the loop, which uses one index for both arrays.
        if (VarArrayLowBound(b, 1) != lo || VarArrayHighBound(b, 1) != hi) return false;
        for (Integer i = lo; i <= hi; ++i)
            if (!SameKey(VarArrayGet(a, {i}), VarArrayGet(b, {i}))) return false;
        return true;
    }
    // Settled before VarCompareValue, so that it sees only real values. Unassigned likewise
    // matches only Unassigned, and Null against Unassigned is false.
    if (VarIsNull(a) || VarIsNull(b) || VarIsEmpty(a) || VarIsEmpty(b))
        return VarIsNull(a) == VarIsNull(b) && VarIsEmpty(a) == VarIsEmpty(b);
    return VarCompareValue(a, b) == vrEqual;
}

}  // namespace

// Drops the cached pairs even when the value does not change; with the cache on, the next
// CalcLookupValue reads them again.
void TField::SetLookupCache(bool Value) {
    LookupCache_ = Value;
    LookupList_.clear();
    LookupListValid_ = false;
}

void TField::RefreshLookupList() {
    LookupList_.clear();
    // Stays false until the whole walk has succeeded, so a list left half filled by an exception
    // is never searched and the next calculation starts it afresh.
    LookupListValid_ = false;
    if (!LookupDataSet_ || !LookupDataSet_->Active()) return;
    TDataSet* ds = LookupDataSet_;
    // The walk below moves the lookup dataset's current record; attached controls are held still
    // meanwhile and released on both the normal and the failing path.
    ds->DisableControls();
    TBookmarkStr place = ds->Bookmark();
    try {
        ds->First();
        while (!ds->Eof()) {
            LookupList_.emplace_back(ds->FieldValues(LookupKeyFields_),
                                     ds->FieldValues(LookupResultField_));
            ds->Next();
        }
        // Returns to the record that was current before the walk, provided there was one and its
        // bookmark still holds.
        if (!place.empty() && ds->BookmarkValid(place.data())) ds->SetBookmark(place);
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
    LookupListValid_ = true;
}

// The field must be attached, as its key is read from its own dataset. A closed lookup dataset or
// a key without a match in the cache gives Null.
void TField::CalcLookupValue() {
    if (!LookupDataSet_ || !LookupDataSet_->Active()) {
        SetAsVariant(Null);
        return;
    }
    Variant key = DataSet_->FieldValues(KeyFields_);
    if (LookupCache_) {
        if (!LookupListValid_) RefreshLookupList();
        // A linear search in the order the records were read, so with duplicate keys the first
        // record wins.
        for (const auto& entry : LookupList_)
            if (SameKey(entry.first, key)) {
                SetAsVariant(entry.second);
                return;
            }
        SetAsVariant(Null);
        return;
    }
    SetAsVariant(LookupDataSet_->Lookup(LookupKeyFields_, key, LookupResultField_));
}

bool TField::GetCanModify() const {
    if (ReadOnly_ || !DataSet_) return false;
    // While a search key is being entered, a numbered field is writable even if it is not a data
    // field, and the dataset's own CanModify is not asked. ReadOnly still refuses.
    if (DataSet_->State() == dsSetKey) return FieldNo_ > 0 || FieldKind_ == fkData;
    return FieldKind_ == fkData && DataSet_->CanModify();
}

bool TField::GetData(void* Buffer, bool NativeFormat) const {
    if (DataSet_ && !Validating_) {
        // A nil buffer asks only for presence, so the format does not matter and the quick path
        // serves it. An external-format read with a buffer must go through the dataset to be
        // converted.
        if (NativeFormat || !Buffer) {
            const Byte* p;
            Integer size;
            switch (ReadInPlace(p, size)) {
                case 0:
                    return false;
                case 1:
                    if (Buffer) std::memcpy(Buffer, p, size_t(size));
                    return true;
                default:
                    break;
            }
        }
        return DataSet_->GetFieldData(const_cast<TField*>(this), Buffer, NativeFormat);
    }
    return GetDataUnbound(Buffer, NativeFormat);
}

bool TField::GetDataUnbound(void* Buffer, bool NativeFormat) const {
    if (!DataSet_) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    if (Validating_) {
        // A nil buffer under validation means the field is being set to Null.
        if (!ValueBuffer_) return false;
        if (Buffer) {
            // The validated buffer is in native form and must hold GetDataSize() bytes: 11 for an
            // ftString of Size 10, its NUL included.
            if (NativeFormat)
                std::memcpy(Buffer, ValueBuffer_, size_t(GetDataSize()));
            else
                DataSet_->DataConvert(this, ValueBuffer_, Buffer, false);
        }
        return true;
    }
    return DataSet_->GetFieldData(const_cast<TField*>(this), Buffer, NativeFormat);
}

void TField::SetData(const void* Buffer, bool NativeFormat) {
    if (!DataSet_) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    DataSet_->SetFieldData(this, Buffer, NativeFormat);
}

void TField::Validate(const void* Buffer) {
    if (!OnValidate) return;
    // The previous state is saved, not just reset, because a handler may assign the field again
    // and so nest a second Validate. It is restored on an exception too, or later reads would use
    // a dead buffer.
    bool savedValidating = Validating_;
    const void* savedBuffer = ValueBuffer_;
    Validating_ = true;
    ValueBuffer_ = Buffer;
    try {
        OnValidate(this);
    } catch (...) {
        Validating_ = savedValidating;
        ValueBuffer_ = savedBuffer;
        throw;
    }
    Validating_ = savedValidating;
    ValueBuffer_ = savedBuffer;
}

void TField::Change() {
    if (OnChange) OnChange(this);
}

void TField::FocusControl() {
    if (!DataSet_ || !DataSet_->Active()) return;
    TField* self = this;
    // Passes the address of a local pointer, so a receiver must use it before DataEvent returns
    // and must not keep it.
    DataSet_->DataEvent(deFocusControl, reinterpret_cast<NativeInt>(&self));
}

void TField::SetAsVariant(const Variant& v) {
    if (VarIsNull(v) || VarIsEmpty(v))
        Clear();
    else
        SetVarValue(v);
}

void TField::SetAsLargeIntImpl(Int64 v) {
    // Raises instead of cutting the value to 32 bits: 3000000000 exceeds 2147483647 and is
    // refused. Classes with wider storage override this.
    if (v < INT32_MIN || v > INT32_MAX) AccessError("LargeInt");
    SetAsIntegerImpl(Integer(v));
}

// Without a dataset the state values answer Null, and SetNewValue does nothing, whereas GetData
// raises.
Variant TField::OldValue() const {
    return DataSet_ ? DataSet_->GetStateFieldValue(dsOldValue, this) : Null;
}

Variant TField::NewValue() const {
    return DataSet_ ? DataSet_->GetStateFieldValue(dsNewValue, this) : Null;
}

void TField::SetNewValue(const Variant& v) {
    if (DataSet_) DataSet_->SetStateFieldValue(dsNewValue, this, v);
}

Variant TField::CurValue() const {
    return DataSet_ ? DataSet_->GetStateFieldValue(dsCurValue, this) : Null;
}

void TField::GetText(AnsiString& Text, bool) const {
    Text = GetAsString();
}

AnsiString TField::Text() const {
    AnsiString r;
    // The handler replaces GetText entirely and starts from an empty string, so one that assigns
    // nothing yields empty text.
    if (OnGetText)
        OnGetText(const_cast<TField*>(this), r, false);
    else
        GetText(r, false);
    return r;
}

AnsiString TField::DisplayText() const {
    AnsiString r;
    if (OnGetText)
        OnGetText(const_cast<TField*>(this), r, true);
    else
        GetText(r, true);
    return r;
}

void TField::SetText(const AnsiString& Value) {
    if (OnSetText)
        OnSetText(this, Value);
    else
        SetTextImpl(Value);
}

// ---- TFields ----------------------------------------------------------------------------

TFields::~TFields() {
    Clear();
}

void TFields::Changed() {
    // A dataset being destroyed is sent no event, as its fields are also removed during teardown.
    if (DataSet_ && !DataSet_->ComponentState().Contains(csDestroying))
        DataSet_->DataEvent(deFieldListChange, 0);
}

// Checks neither the name nor an earlier attachment; SetDataSet does both before calling it.
// DataSet_ is set before the event so that receivers find the field attached.
void TFields::Add(TField* Field) {
    List_.push_back(Field);
    Field->DataSet_ = DataSet_;
    Changed();
}

// Detaches the field without freeing it. A field not in the list is left untouched and no event is
// sent.
void TFields::Remove(TField* Field) {
    for (size_t i = 0; i < List_.size(); ++i)
        if (List_[i] == Field) {
            List_.erase(List_.begin() + Integer(i));
            Field->DataSet_ = nullptr;
            Changed();
            return;
        }
}

void TFields::Clear() {
    while (!List_.empty()) {
        TField* f = List_.back();
        List_.pop_back();
        // Must precede the delete, or the field's destructor would close the dataset and call
        // Remove on this list. One event follows for the whole list.
        f->DataSet_ = nullptr;
        delete f;
    }
    Changed();
}

void TFields::CheckFieldName(const AnsiString& FieldName) const {
    if (FieldName.empty()) DatabaseError(SFieldNameMissing, DataSet_);
    if (FindField(FieldName)) DatabaseErrorFmt(SDuplicateFieldName, {FieldName}, DataSet_);
}

// Raises at the first name not found; an empty list passes.
void TFields::CheckFieldNames(const AnsiString& FieldNames) const {
    Integer pos = 1;
    while (pos <= Integer(FieldNames.size())) FieldByName(ExtractFieldName(FieldNames, pos));
}

namespace {

// Equal without case through the 1251 upper-case table, without building upper-cased copies.
bool SameName(const AnsiString& a, const AnsiString& b) {
    // The code page has one byte per character, so names of different length cannot match.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && AnsiUpperChar(a[i]) != AnsiUpperChar(b[i])) return false;
    return true;
}

}  // namespace

TField* TFields::FindField(const AnsiString& FieldName) const {
    for (TField* f : List_)
        if (SameName(f->FieldName_, FieldName)) return f;
    return nullptr;
}

TField* TFields::FieldByName(const AnsiString& FieldName) const {
    TField* f = FindField(FieldName);
    if (!f) DatabaseErrorFmt(SFieldNotFound, {FieldName}, DataSet_);
    return f;
}

// Field numbers start at 0, so asking for 0 finds the first field that has not been numbered.
TField* TFields::FieldByNumber(Integer FieldNo) const {
    for (TField* f : List_)
        if (f->FieldNo_ == FieldNo) return f;
    return nullptr;
}

Integer TFields::IndexOf(const TField* Field) const {
    for (size_t i = 0; i < List_.size(); ++i)
        if (List_[i] == Field) return Integer(i);
    return -1;
}

// Value is the final position, and out-of-range values are clamped to the ends. Moving A to 2 in A
// B C D first leaves B C D, then gives B C A D.
void TFields::SetFieldIndex(TField* Field, Integer Value) {
    Integer cur = IndexOf(Field);
    if (cur < 0) return;
    if (Value < 0) Value = 0;
    if (Value >= Count()) Value = Count() - 1;
    if (Value == cur) return;
    List_.erase(List_.begin() + cur);
    List_.insert(List_.begin() + Value, Field);
    Field->PropertyChanged(true);
    Changed();
}

TField* TFields::Fields(Integer Index) const {
    // IndexOf's -1 for an absent field therefore raises here if passed on unchecked.
    if (Index < 0 || Index >= Count()) DatabaseError(SFieldIndexError, DataSet_);
    return List_[size_t(Index)];
}
