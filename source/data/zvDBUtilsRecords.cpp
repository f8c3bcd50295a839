// zvDBUtils: copying and pasting records, setting values under options, appending records.
#include <memory>

#include "core/zvSysStr.h"
#include "core/zvUtils.h"
#include "data/zvDBUtils.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// Calling Edit only outside the edit modes keeps a record already being edited or inserted as it
// is, with its pending values.
void PutInEdit(TDataSet* DataSet) {
    if (!dsEditModes.Contains(DataSet->State())) DataSet->Edit();
}

}  // namespace

// The tests on Options come before PutInEdit, so a refused write leaves the dataset in the state
// it was in. svoOverNull fills only fields that are null, and svoByNotNull ignores a null or empty
// Value.
void FieldSetValue(TField* Field, const Variant& Value, TSetValOptions Options) {
    if (!Field || !Field->DataSet()) return;
    const bool valueNull = VarIsNull(Value) || VarIsEmpty(Value);
    if (Options.Contains(svoOverNull) && !Field->IsNull()) return;
    if (Options.Contains(svoByNotNull) && valueNull) return;
    // Both handlers are saved whatever the options say, so the scope exit can put them back
    // unconditionally, also when Edit, Clear or SetValue raises.
    TFieldNotifyEvent change = Field->OnChange;
    TFieldNotifyEvent validate = Field->OnValidate;
    if (Options.Contains(svoNoChange)) Field->OnChange = nullptr;
    if (Options.Contains(svoNoValidate)) Field->OnValidate = nullptr;
    TScopeExit restore([&] {
        Field->OnChange = change;
        Field->OnValidate = validate;
    });
    TDataSet* ds = Field->DataSet();
    if (valueNull) {
        if (Options.Contains(svoCheckEq) && Field->IsNull()) return;
        PutInEdit(ds);
        Field->Clear();
        return;
    }
    // The null test comes first because a null field always differs from the non-null Value here.
    // A field holding 5 that is given 5 returns before the dataset enters edit mode.
    if (Options.Contains(svoCheckEq) && !Field->IsNull() && VarSameValue(Field->Value(), Value))
        return;
    PutInEdit(ds);
    Field->SetValue(Value);
}

void FieldSetWOEvent(TField* Field, const Variant& Value, TSetValOptions Options) {
    FieldSetValue(Field, Value, Options);
}

// The result has two shapes. Without a map it is a plain array with one value per field, in field
// order. With a map it is an outer array holding the mapped names at index -1 and the values at
// index 0; PasteRecord tells them apart by that lower bound.
Variant CopyRecord(TDataSet* DataSet, const AnsiString& Map) {
    if (!DataSet) return Variant();
    std::unique_ptr<TStringList> map = CommaMap(Map);
    std::vector<Variant> names, values;
    for (Integer i = 0; i < DataSet->FieldCount(); ++i) {
        TField* f = DataSet->Fields()->Fields(i);
        AnsiString name = f->FieldName();
        if (map) {
            name = SeekMap(map.get(), name, AnsiString());
            // A skipped field adds to neither list, so names[k] and values[k] stay a pair.
            if (name.empty()) continue;
        }
        names.push_back(Variant(name));
        values.push_back(f->IsBlob() && f->IsNull() ? Null : f->Value());
    }
    if (!map) return VarArrayOf(values);
    Variant r = VarArrayCreate({-1, 0}, varVariant);
    VarArrayPut(r, VarArrayOf(names), {-1});
    VarArrayPut(r, VarArrayOf(values), {0});
    return r;
}

void PasteRecord(TDataSet* DataSet, const Variant& Values, const AnsiString& Map,
                 TSetValOptions Options) {
    if (!DataSet || !VarIsArray(Values)) return;
    Variant values = Values;
    Variant names;
    std::unique_ptr<TStringList> map = CommaMap(Map);
    // Named data pasted without a map leaves names unset, and the values then go in by position.
    if (VarArrayLowBound(Values, 1) == -1) {
        values = VarArrayGet(Values, {0});
        if (map) names = VarArrayGet(Values, {-1});
        if (!VarIsArray(values)) return;
    }
    const bool byNames = map && VarIsArray(names);
    const Integer lo = VarArrayLowBound(values, 1), hi = VarArrayHighBound(values, 1);
    bool changedState = false;
    if (!dsEditModes.Contains(DataSet->State())) {
        if (Options.Contains(svoEdit))
            DataSet->Edit();
        else
            DataSet->Insert();
        // Only an edit or insert begun here is posted at the end; one the caller had open stays
        // pending.
        changedState = true;
    }
    for (Integer i = 0; i < DataSet->FieldCount(); ++i) {
        TField* f = DataSet->Fields()->Fields(i);
        // Skipped fields still use up their index, which keeps positional values in step with
        // CopyRecord, where each field has its slot.
        if (f->ReadOnly() || (f->FieldKind() != fkData && f->FieldKind() != fkInternalCalc))
            continue;
        Integer at = -1;
        if (byNames) {
            AnsiString name = SeekMap(map.get(), f->FieldName(), AnsiString());
            if (name.empty()) continue;
            for (Integer j = VarArrayLowBound(names, 1), h = VarArrayHighBound(names, 1); j <= h;
                 ++j)
                if (TextEqual(VarToStr(VarArrayGet(names, {j})), name)) {
                    // The offset within names is carried over to values, whose lower bound may
                    // differ: with names from 0 and values from 1, a match at j = 2 gives 3. The
                    // first matching name wins.
                    at = lo + (j - VarArrayLowBound(names, 1));
                    break;
                }
        } else {
            at = lo + i;
        }
        if (at < lo || at > hi) continue;
        FieldSetValue(f, VarArrayGet(values, {at}), Options);
    }
    if (changedState && dsEditModes.Contains(DataSet->State())) DataSet->Post();
}

// Fields receives one entry per Dest field, null where Source has no match, so an entry's index is
// the Dest field's index. AssignFieldValues depends on that. A name not in the map stands for
// itself.
Integer ProcessMap(const AnsiString& Map, TDataSet* Dest, TDataSet* Source, TFieldArray& Fields) {
    Fields.clear();
    if (!Dest || !Source) return 0;
    std::unique_ptr<TStringList> map = CommaMap(Map);
    Integer found = 0;
    for (Integer i = 0; i < Dest->FieldCount(); ++i) {
        const AnsiString& name = Dest->Fields()->Fields(i)->FieldName();
        AnsiString mapped = map ? SeekMap(map.get(), name, name) : name;
        TField* f = mapped.empty() ? nullptr : Source->FindField(mapped);
        Fields.push_back(f);
        if (f) ++found;
    }
    return found;
}

void AssignFieldValues(TDataSet* DataSet, const TFieldArray& Fields) {
    if (!DataSet) return;
    const Integer n = std::min(DataSet->FieldCount(), Integer(Fields.size()));
    for (Integer i = 0; i < n; ++i)
        if (Fields[size_t(i)]) DataSet->Fields()->Fields(i)->SetValue(Fields[size_t(i)]->Value());
}

void AppendRecord(TDataSet* DataSet, const TFieldArray& Fields) {
    if (!DataSet) return;
    DataSet->Append();
    try {
        AssignFieldValues(DataSet, Fields);
        DataSet->Post();
    } catch (...) {
        // Cancel drops the half-filled record before the error goes on to the caller.
        DataSet->Cancel();
        throw;
    }
}

// A Count of zero or less rewinds Source and copies it all. A positive Count starts at the current
// record and stops early at the end: 3 asked with 2 left returns 2. Since fields points at
// Source's live fields, one mapping serves every record.
Integer AppendRecords(TDataSet* Dest, TDataSet* Source, const AnsiString& Map, Integer Count) {
    if (!Dest || !Source) return 0;
    if (Count <= 0) Source->First();
    TFieldArray fields;
    if (ProcessMap(Map, Dest, Source, fields) == 0) return 0;
    Dest->DisableControls();
    Source->DisableControls();
    TScopeExit enable([&] {
        Source->EnableControls();
        Dest->EnableControls();
    });
    Integer n = 0;
    while (!Source->Eof() && (Count <= 0 || n < Count)) {
        AppendRecord(Dest, fields);
        ++n;
        Source->Next();
    }
    return n;
}
