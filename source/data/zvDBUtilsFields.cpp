// zvDBUtils: field creation and copying, dataset helpers, Variants and parameters, required
// fields, raw buffers, attributes, categories and SQL literals.
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/zvErr.h"
#include "core/zvStm.h"
#include "core/zvSysStr.h"
#include "core/zvSysText.h"
#include "core/zvUtils.h"
#include "data/zvDBUtils.h"
#include "platform/classes/Streams.h"
#include "platform/com/ComStream.h"
#include "platform/db/AppServer.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// Reaches the field's protected type setter through a pointer to the member, as a copy of a
// field must take the source's data type.
struct TFieldTypeAccess : TField {
    static void Set(TField* f, TFieldType t) { (f->*(&TFieldTypeAccess::SetDataType))(t); }
};

// Without a map a name stays as it is. With one, an empty result tells CopyFields and AddFields to
// leave the field out.
AnsiString MappedName(const TStrings* map, const AnsiString& name) {
    return map ? SeekMap(map, name, AnsiString()) : name;
}

}  // namespace

// ---- field creation and copying ----------------------------------------------------------

void FieldCopyAtrs(TField* Source, TField* Dest, TFieldCopies Copies) {
    // Size, name, type and key names are copied whatever Copies holds; the remaining groups depend
    // on its flags. Dest is not attached to a dataset here, which CopyField does afterwards.
    if (!Source || !Dest) return;
    Dest->SetSize(Source->Size());
    Dest->SetFieldName(Source->FieldName());
    TFieldType t = Source->DataType();
    // With fcAnsiStr a wide type becomes ftString, unless Dest itself is a wide string field,
    // whose class would not fit the narrower type.
    if (t == ftWideString && Copies.Contains(fcAnsiStr) &&
        !Dest->InheritsFrom(TWideStringField::StaticClass()))
        t = ftString;
    TFieldTypeAccess::Set(Dest, t);
    Dest->SetKeyFields(Source->KeyFields());
    Dest->SetLookupKeyFields(Source->LookupKeyFields());
    // The kind travels together with the lookup dataset and result field, because a lookup field
    // cannot work out its value without them.
    if (Copies.Contains(fcCalc)) {
        Dest->SetFieldKind(Source->FieldKind());
        Dest->SetLookupDataSet(Source->LookupDataSet());
        Dest->SetLookupResultField(Source->LookupResultField());
    }
    if (Copies.Contains(fcRequired)) Dest->SetRequired(Source->Required());
    if (Copies.Contains(fcVisual)) {
        Dest->SetDisplayLabel(Source->DisplayLabel());
        Dest->SetEditMask(Source->EditMask());
        Dest->SetDisplayWidth(Source->DisplayWidth());
        Dest->SetAlignment(Source->Alignment());
        Dest->SetValidChars(Source->ValidChars());
        auto* sn = dynamic_cast<TNumericField*>(Source);
        auto* dn = dynamic_cast<TNumericField*>(Dest);
        // The formats exist in numeric fields, so both sides must be numeric; a number copied into
        // a text field goes without them.
        if (sn && dn) {
            dn->SetDisplayFormat(sn->DisplayFormat());
            dn->SetEditFormat(sn->EditFormat());
        }
    }
    if (Copies.Contains(fcOnChange)) Dest->OnChange = Source->OnChange;
    if (Copies.Contains(fcOnValidate)) Dest->OnValidate = Source->OnValidate;
    if (Copies.Contains(fcOnText)) {
        Dest->OnGetText = Source->OnGetText;
        Dest->OnSetText = Source->OnSetText;
    }
}

// Makes one field like Source and attaches it to DataSet when one is given. The class comes from
// Source itself with fcClass, otherwise from the data type. Null means that there was no source or
// no class for the type. An empty NewName keeps the source's name.
TField* CopyField(TDataSet* DataSet, TField* Source, const AnsiString& NewName,
                  TFieldCopies Copies) {
    if (!Source) return nullptr;
    TFieldClass cls = nullptr;
    const bool ansi = Copies.Contains(fcAnsiStr);
    if (Copies.Contains(fcClass)) {
        cls = Source->ClassType();
        if (ansi && ClassInheritsFrom(cls, TWideStringField::StaticClass()))
            cls = TStringField::StaticClass();
    } else {
        TFieldType t = Source->DataType();
        if (ansi && t == ftWideString) t = ftString;
        cls = DataSet ? DataSet->GetFieldClass(t) : DefaultFieldClass(t);
    }
    if (!cls) return nullptr;
    // The field is created without an owner, so it must be deleted here if a later step throws.
    // When DataSet is null, the caller receives a free-standing field and has to delete it.
    TField* f = static_cast<TField*>(CreateComponent(cls, nullptr));
    try {
        FieldCopyAtrs(Source, f, Copies);
        if (!NewName.empty()) f->SetFieldName(NewName);
        // Attaching comes last, so the field joins the dataset with its final name, size and type.
        if (DataSet) f->SetDataSet(DataSet);
    } catch (...) {
        delete f;
        throw;
    }
    return f;
}

// Appends copies to the fields Dest already has; AssignFields clears them first. Dest is closed
// because the field set of an open dataset cannot be changed, and it is left closed.
void CopyFields(TDataSet* Source, TDataSet* Dest, const AnsiString& Map, TFieldCopies Copies) {
    if (!Source || !Dest) return;
    Dest->Close();
    std::unique_ptr<TStringList> map = CommaMap(Map);
    for (Integer i = 0; i < Source->FieldCount(); ++i) {
        TField* f = Source->Fields()->Fields(i);
        AnsiString name = MappedName(map.get(), f->FieldName());
        if (!name.empty()) CopyField(Dest, f, name, Copies);
    }
}

// Replaces the fields of Dest. With a null Source the old fields are still removed, so Dest ends
// up closed and without fields.
void AssignFields(TDataSet* Source, TDataSet* Dest, const AnsiString& Map, TFieldCopies Copies) {
    if (!Dest) return;
    Dest->Close();
    Dest->Fields()->Clear();
    CopyFields(Source, Dest, Map, Copies);
}

// Builds in Dest the union of the fields of several datasets, matched by their mapped names. The
// first source to bring a name decides its type and required flag. Null sources are skipped.
void AddFields(TDataSet* Dest, const std::vector<TDataSet*>& Sources, const AnsiString& Map) {
    if (!Dest) return;
    Dest->Close();
    Dest->Fields()->Clear();
    TFieldDefs* defs = Dest->FieldDefs();
    defs->Clear();
    std::unique_ptr<TStringList> map = CommaMap(Map);
    for (TDataSet* src : Sources) {
        if (!src) continue;
        for (Integer i = 0; i < src->FieldCount(); ++i) {
            TField* f = src->Fields()->Fields(i);
            AnsiString name = MappedName(map.get(), f->FieldName());
            if (name.empty()) continue;
            Integer at = defs->IndexOf(name);
            if (at < 0) {
                FieldDefsAdd(defs, name, f->DataType(), f->Size(), f->Required());
            } else {
                TFieldDef* d = defs->Items(at);
                // A shared string column grows to the widest source: NAME of 20 in one and 30 in
                // another ends at 30, so no source's text is cut. Other types keep the size of the
                // first.
                if (d->DataType() == ftString && f->Size() > d->Size()) d->SetSize(f->Size());
            }
        }
    }
    // Fields are created after all sources have been read, because a later source may still widen
    // a definition.
    for (Integer i = 0; i < defs->Count(); ++i) defs->Items(i)->CreateField(Dest);
}

// Creates a data field owned by DataSet. Null is returned for a missing class or dataset, which
// also covers the overload below when a type has no default class.
TField* AddField(TDataSet* DataSet, TFieldClass FieldClass, const AnsiString& Name, Integer Size) {
    if (!FieldClass || !DataSet) return nullptr;
    TField* f = static_cast<TField*>(CreateComponent(FieldClass, DataSet));
    try {
        // Size 0 means that the class default stays, as the integer helper needs: an integer field
        // has no size to set.
        if (Size != 0) f->SetSize(Size);
        f->SetFieldKind(fkData);
        f->SetFieldName(Name);
        f->SetDataSet(DataSet);
    } catch (...) {
        delete f;
        throw;
    }
    return f;
}

TField* AddField(TDataSet* DataSet, TFieldType DataType, const AnsiString& Name, Integer Size) {
    return AddField(DataSet, DefaultFieldClass(DataType), Name, Size);
}

TField* AddIntField(TDataSet* DataSet, const AnsiString& Name) {
    return AddField(DataSet, TIntegerField::StaticClass(), Name, 0);
}

TField* AddStrField(TDataSet* DataSet, const AnsiString& Name, Integer Size) {
    return AddField(DataSet, TStringField::StaticClass(), Name, Size);
}

// Adds one definition and fills it in. If a setter throws, the half-filled definition is deleted,
// so the collection is left as it was before the call.
TFieldDef* FieldDefsAdd(TFieldDefs* Defs, const AnsiString& Name, TFieldType DataType, Integer Size,
                        bool Required) {
    if (!Defs) return nullptr;
    TFieldDef* d = Defs->AddFieldDef();
    try {
        d->SetName(Name);
        d->SetDataType(DataType);
        d->SetSize(Size);
        d->SetRequired(Required);
    } catch (...) {
        delete d;
        throw;
    }
    return d;
}

// ---- dataset helpers ---------------------------------------------------------------------

bool IsEmptyDataSet(const TDataSet* DataSet) {
    // A missing or closed dataset counts as empty. An open one with both Bof and Eof set is not
    // empty while its first record is being inserted; IsFirstInsert detects exactly that state.
    if (!DataSet || !DataSet->Active()) return true;
    return DataSet->Bof() && DataSet->Eof() && DataSet->State() != dsInsert;
}

bool IsFirstInsert(const TDataSet* DataSet) {
    return DataSet && DataSet->Active() && DataSet->Bof() && DataSet->Eof() &&
           DataSet->State() == dsInsert;
}

Integer DSGetActiveRecord(const TDataSet* DataSet) {
    return DataSet ? DataSet->ActiveRecord() : 0;
}

// Scrolls the window so that the current record shows at row Index, and returns the row it had
// before, which can be passed back to restore the view.
Integer DSSetActiveRecord(TDataSet* DataSet, Integer Index) {
    if (!DataSet) return 0;
    const Integer p = DataSet->ActiveRecord();
    if (Index == p) return p;
    if (Index < p) {
        // Going past the bottom edge and back shifts the window. With 10 rows, the record at row 6
        // and Index 2, it moves 7 ahead, which scrolls by 4 and stops at row 9, then 7 back to row
        // 2. Using the count really moved returns to the same record even when the end of the data
        // cuts the move short.
        const Integer moved = DataSet->MoveBy(DataSet->BufferCount() - Index - 1);
        DataSet->MoveBy(-moved);
    } else {
        // The mirror case uses the top edge: from row 2 to Index 6 it moves 6 back, which scrolls
        // by 4 and stops at row 0, then 6 forward to row 6.
        const Integer moved = DataSet->MoveBy(-Index);
        DataSet->MoveBy(-moved);
    }
    return p;
}

// Refreshes the data and tries to return to the same record by its key. A closed dataset is simply
// opened.
void ReopenDataSet(TDataSet* DataSet, const AnsiString& KeyField) {
    if (!DataSet) return;
    Variant key;
    bool hasKey = false;
    if (DataSet->Active() && !KeyField.empty()) {
        if (TField* f = DataSet->FindField(KeyField)) {
            // The value must be saved before Close, since the current record is gone afterwards.
            key = f->Value();
            hasKey = true;
        }
    }
    DataSet->Close();
    DataSet->Open();
    // The key field is looked up again because reopening may bring other columns. The result of
    // Locate is not reported, so callers cannot tell whether the record was found.
    if (hasKey && DataSet->FindField(KeyField)) DataSet->Locate(KeyField, key, {});
}

AnsiString AllFieldNames(const TDataSet* DataSet, char Delim) {
    AnsiString s;
    if (!DataSet) return s;
    for (Integer i = 0; i < DataSet->FieldCount(); ++i) {
        if (i) s += Delim;
        s += DataSet->Fields()->Fields(i)->FieldName();
    }
    return s;
}

void GetFieldList(const TDataSet* DataSet, const AnsiString& Names, TFieldArray& Fields) {
    Fields.clear();
    if (!DataSet) return;
    // Blank Names means every field, in the dataset's order; otherwise the dataset itself parses
    // the list.
    if (Trim(Names).empty()) {
        for (Integer i = 0; i < DataSet->FieldCount(); ++i)
            Fields.push_back(DataSet->Fields()->Fields(i));
        return;
    }
    DataSet->GetFieldList(Fields, Names);
}

// One field gives its bare value, other counts give an array. A null pointer takes an Empty slot,
// so that values stay at the same positions as their fields.
Variant GetFieldValues(const std::vector<TField*>& Fields) {
    if (Fields.size() == 1) return Fields[0] ? Fields[0]->Value() : Variant();
    std::vector<Variant> values;
    for (TField* f : Fields) values.push_back(f ? f->Value() : Variant());
    return VarArrayOf(values);
}

namespace {

// Greater under the Variant comparison; a pair that does not compare (a text beside a
// number) is compared by its texts.
bool VarGreater(const Variant& a, const Variant& b) {
    try {
        return VarCompare(a, b, opCmpGT);
    } catch (const Exception&) {
        return AnsiCompareText(VarToStr(a), VarToStr(b)) > 0;
    }
}

}  // namespace

// Finds one maximum over all the named fields and all records, not one for each field. Null and
// Empty values are skipped, and Null is returned when nothing remains. The scan moves the
// dataset's cursor and leaves it at the end.
Variant MaxOfField(TDataSet* DataSet, const AnsiString& Names) {
    if (!DataSet) return Null;
    TFieldArray fields;
    GetFieldList(DataSet, Names, fields);
    Variant best = Null;
    DataSet->First();
    while (!DataSet->Eof()) {
        for (TField* f : fields) {
            Variant v = f->Value();
            if (VarIsNull(v) || VarIsEmpty(v)) continue;
            if (VarIsNull(best) || VarGreater(v, best)) best = v;
        }
        DataSet->Next();
    }
    return best;
}

// Saves the current filter in Stack and sets a new one. Each level is {text, flag} with the older
// level nested as a third element: two pushes give {B, true, {A, true}}. Each push needs one
// PopFilter with the same Stack.
void PushFilter(TDataSet* DataSet, Variant& Stack, const AnsiString& Filter, bool Filtered) {
    if (!DataSet) return;
    Variant text(DataSet->Filter());
    Variant flag(DataSet->Filtered());
    if (VarIsEmpty(Stack) || VarIsNull(Stack))
        Stack = VarArrayOf({text, flag});
    else
        Stack = VarArrayOf({text, flag, Stack});
    // Filtering is switched off while the text changes, so the new text takes effect once,
    // together with the requested flag.
    DataSet->SetFiltered(false);
    DataSet->SetFilter(Filter);
    DataSet->SetFiltered(Filtered);
}

void PopFilter(TDataSet* DataSet, Variant& Stack) {
    if (!DataSet || !VarIsArray(Stack)) return;
    const Integer lo = VarArrayLowBound(Stack, 1), hi = VarArrayHighBound(Stack, 1);
    if (hi - lo < 1) return;
    Variant text = VarArrayGet(Stack, {lo});
    Variant flag = VarArrayGet(Stack, {lo + 1});
    // The bottom level has two elements, so removing it leaves Stack Empty, the state PushFilter
    // takes as a new stack. A further pop then does nothing.
    Variant rest = hi - lo >= 2 ? VarArrayGet(Stack, {lo + 2}) : Variant();
    DataSet->SetFiltered(false);
    DataSet->SetFilter(VarToStr(text));
    DataSet->SetFiltered(flag.AsBoolean());
    Stack = rest;
}

// ---- Variants and parameters -------------------------------------------------------------

Variant Bytes2Var(const AnsiString& Bytes) {
    Variant a = VarArrayCreate({0, Integer(Bytes.size()) - 1}, varByte);
    if (!Bytes.empty()) {
        void* p = VarArrayLock(a);
        std::memcpy(p, Bytes.data(), Bytes.size());
        VarArrayUnlock(a);
    }
    return a;
}

AnsiString Var2Bytes(const Variant& V) {
    // Other Variant types and arrays of several dimensions give an empty string, so callers that
    // must tell these from an empty array check the type first.
    if (V.VType() != (varArray | varByte) || VarArrayDimCount(V) != 1) return AnsiString();
    const Integer n = VarArrayHighBound(V, 1) - VarArrayLowBound(V, 1) + 1;
    if (n <= 0) return AnsiString();
    AnsiString s(size_t(n), '\0');
    const void* p = VarArrayLock(V);
    std::memcpy(s.data(), p, size_t(n));
    VarArrayUnlock(V);
    return s;
}

namespace {

bool IsByteArray(const Variant& v) {
    return v.VType() == (varArray | varByte);
}

// Reads a whole COM stream from its start, wherever its position was. The isStream flag separates
// an object that is not a stream from a stream that is empty, as both return no bytes.
AnsiString StreamBytes(IUnknown* unk, bool& isStream) {
    ComPtr<IStream> stm = QueryTo<IStream>(unk);
    isStream = bool(stm);
    if (!stm) return AnsiString();
    TAxStream s(stm);
    s.SetPosition(0);
    const Int64 size = s.Size();
    // ReadBuffer takes its count as an Integer, so a larger size has to be refused before the
    // cast.
    if (size < 0 || size > Int64(INT32_MAX)) throw EReadError("Слишком большой поток"_a);
    AnsiString bytes(size_t(size), '\0');
    if (size) s.ReadBuffer(bytes.data(), Integer(size));
    return bytes;
}

}  // namespace

// Brings binary data in its various forms, streams and byte arrays, to one byte string in the
// parameter. References are resolved first, so that the type tests below see the value's own type.
void Var2Param(const Variant& V, TParam* Param) {
    if (!Param) return;
    Variant v = VarCopyInd(V);
    // Wide text for a blob parameter is converted to a byte string, so the parameter's data type
    // has to be set before this call.
    if (v.VType() == varOleStr &&
        (IsRawBlobType(Param->DataType()) || IsBlobType(Param->DataType()))) {
        Param->SetValue(Variant(VarToStr(v)));
        return;
    }
    if (v.VType() == varUnknown || v.VType() == varDispatch) {
        bool isStream = false;
        AnsiString bytes = StreamBytes(v.AsUnknown(), isStream);
        // An object that is not a stream is passed on unchanged.
        Param->SetValue(isStream ? Variant(bytes) : v);
        return;
    }
    if (IsByteArray(v)) {
        Param->SetValue(Variant(Var2Bytes(v)));
        return;
    }
    Param->SetValue(v);
}

// Rebuilds Params from an array of packets {name, value, type, kind}, the last two being optional.
// Reading stops at the first element that is not an array or has fewer than two items, and the
// parameters already added stay. A Variant that is not an array just clears the list.
void Var2Params(const Variant& V, TParams* Params) {
    if (!Params) return;
    Params->BeginUpdate();
    // Runs on every way out, including the exceptions below, so BeginUpdate is never left
    // unmatched.
    TScopeExit done([&] { Params->EndUpdate(); });
    Params->Clear();
    if (!VarIsArray(V)) return;
    for (Integer i = VarArrayLowBound(V, 1), h = VarArrayHighBound(V, 1); i <= h; ++i) {
        Variant e = VarArrayGet(V, {i});
        if (!VarIsArray(e)) break;
        const Integer lo = VarArrayLowBound(e, 1), n = VarArrayHighBound(e, 1) - lo + 1;
        if (n < 2) break;
        TParam* p = static_cast<TParam*>(Params->Add());
        if (n > 2) {
            Integer t = VarArrayGet(e, {lo + 2}).AsInteger();
            // The number comes from the caller's data, so it is checked before it is cast to the
            // enumeration.
            if (t < 0 || t >= FieldTypeCount)
                throw EConvertError(Format("Неверный тип параметра %d"_a, {t}));
            p->SetDataType(TFieldType(t));
        }
        if (n > 3) {
            Integer t = VarArrayGet(e, {lo + 3}).AsInteger();
            if (t < 0 || t > Integer(ptResult))
                throw EConvertError(Format("Неверный вид параметра %d"_a, {t}));
            p->SetParamType(TParamType(t));
        }
        p->SetName(VarToStr(VarArrayGet(e, {lo})));
        // The value goes in last because Var2Param looks at the data type to decide how to store
        // text.
        Var2Param(VarArrayGet(e, {lo + 1}), p);
    }
}

// The reverse of Var2Params, limited to parameters of the given kinds. Null is returned when none
// match.
Variant Params2Var(const TParams* Params, TParamTypes Types) {
    if (!Params) return Null;
    Integer count = 0;
    for (Integer i = 0; i < Params->Count(); ++i)
        if (Types.Contains(static_cast<const TParam*>(Params->Items(i))->ParamType())) ++count;
    if (count == 0) return Null;
    // The array is allocated at the counted size and then filled through a moving pointer, so both
    // loops must apply the same filter; otherwise the pointer would run past the end or leave
    // slots empty.
    Variant* items = nullptr;
    Variant r = VariantArray(count, items);
    for (Integer i = 0; i < Params->Count(); ++i) {
        const TParam* p = static_cast<const TParam*>(Params->Items(i));
        if (!Types.Contains(p->ParamType())) continue;
        Variant value = p->Value();
        // Blob text is sent as a byte array, so its bytes are not treated as characters on the
        // way; Var2Param turns it back into a string.
        if (IsRawBlobType(p->DataType()) || IsBlobType(p->DataType())) value = Blob2Var(value);
        *items++ = ParamPacketItem(p->Name(), std::move(value), p->DataType(), p->ParamType());
    }
    return r;
}

// Strings become byte arrays. Other values, Null among them, are returned as they came.
Variant Blob2Var(const Variant& V) {
    Variant v = VarCopyInd(V);
    if (v.VType() == varString || v.VType() == varOleStr) return Bytes2Var(VarToStr(v));
    return V;
}

// Ordinary fields give their value. A blob gives either a COM stream or a byte array with its
// whole content, and needs a dataset to read from.
Variant Field2Var(TField* Field, bool AsStream) {
    if (!Field) return Variant();
    if (!Field->IsBlob()) return Field->Value();
    TDataSet* ds = Field->DataSet();
    if (!ds) DatabaseErrorFmt(SDataSetMissing, {Field->DisplayName()});
    std::unique_ptr<TStream> s(ds->CreateBlobStream(Field, bmRead));
    if (!s) return Null;
    if (AsStream) {
        // The adapter takes over the stream and frees it with its last reference; release() keeps
        // the unique_ptr from freeing it as well.
        ComPtr<IStream> stm(new TStreamAdapter(s.release(), soOwned));
        return Variant(static_cast<IUnknown*>(stm.Get()));
    }
    const Int64 size = s->Size();
    AnsiString bytes(size_t(size), '\0');
    s->SetPosition(0);
    if (size) s->ReadBuffer(bytes.data(), Integer(size));
    return Bytes2Var(bytes);
}

// Stores a value as Field2Var returns it. For a blob field, byte arrays and streams are written
// through a blob stream, and everything else goes through SetValue.
void Var2Field(TField* Field, const Variant& V) {
    if (!Field) return;
    Variant v = VarCopyInd(V);
    if (Field->IsBlob()) {
        AnsiString bytes;
        bool take = false;
        if (IsByteArray(v)) {
            bytes = Var2Bytes(v);
            take = true;
        } else if (v.VType() == varUnknown || v.VType() == varDispatch) {
            bytes = StreamBytes(v.AsUnknown(), take);
        }
        // The flag, not the length, says that the value is binary, so an empty array or stream
        // still opens the blob for writing instead of falling through to SetValue.
        if (take) {
            TDataSet* ds = Field->DataSet();
            if (!ds) DatabaseErrorFmt(SDataSetMissing, {Field->DisplayName()});
            std::unique_ptr<TStream> s(ds->CreateBlobStream(Field, bmWrite));
            if (s && !bytes.empty()) s->WriteBuffer(bytes.data(), Integer(bytes.size()));
            return;
        }
    }
    Field->SetValue(v);
}

namespace {

// The index of the pair named Name, -1 when none.
Integer PairIndex(const Variant& Pairs, const AnsiString& Name) {
    if (!VarIsArray(Pairs) || VarArrayDimCount(Pairs) != 1) return -1;
    for (Integer i = VarArrayLowBound(Pairs, 1), h = VarArrayHighBound(Pairs, 1); i <= h; ++i) {
        Variant e = VarArrayGet(Pairs, {i});
        // Elements that are not arrays of at least two items are skipped, so one malformed entry
        // does not hide the pairs after it. Names match without regard to case, and the first
        // match wins.
        if (!VarIsArray(e) || VarArrayHighBound(e, 1) - VarArrayLowBound(e, 1) < 1) continue;
        if (SameText(VarToStr(VarArrayGet(e, {VarArrayLowBound(e, 1)})), Name)) return i;
    }
    return -1;
}

}  // namespace

// Empty is returned for a missing name, which looks the same as a pair whose stored value is
// Empty.
Variant VarParamsGet(const Variant& Pairs, const AnsiString& Name) {
    Integer i = PairIndex(Pairs, Name);
    if (i < 0) return Variant();
    Variant e = VarArrayGet(Pairs, {i});
    return VarArrayGet(e, {VarArrayLowBound(e, 1) + 1});
}

// Replaces the value of an existing pair and adds nothing: false means that the name was not found
// and Pairs is unchanged.
bool VarParamsSet(Variant& Pairs, const AnsiString& Name, const Variant& Value) {
    Integer i = PairIndex(Pairs, Name);
    if (i < 0) return false;
    Variant e = VarArrayGet(Pairs, {i});
    VarArrayPut(e, Value, {VarArrayLowBound(e, 1) + 1});
    // The pair was taken out into its own Variant, so the changed pair has to be put back into the
    // outer array.
    VarArrayPut(Pairs, e, {i});
    return true;
}

// ---- required fields ---------------------------------------------------------------------

void FieldError(TField* Field, const AnsiString& Text) {
    if (!Field) throw ETyped(Text);
    // Focus moves before the throw, so the user is already at the right control when the message
    // appears.
    Field->FocusControl();
    throw ETyped(Text + " Поле "_a + "\"" + Field->DisplayLabel() + "\"");
}

// Does not return. A null Field gives a message with an empty name.
void FieldErrorRequired(TField* Field) {
    AnsiString name = Field ? Field->DisplayName() : AnsiString();
    if (Field) Field->FocusControl();
    throw EDatabaseError(Format("Поле '%s' должно иметь значение"_a, {name}));
}

// Requires a value whatever the field's own Required flag says; the caller chooses which fields to
// check. Read-only fields and fields that are not plain data are exempt. CheckText also rejects a
// value that is not null but shows as empty text.
void FieldCheckRequired(TField* Field, bool CheckText) {
    if (!Field || Field->ReadOnly() || Field->FieldKind() != fkData) return;
    if (CheckText && Field->Text().empty()) FieldErrorRequired(Field);
    if (Field->IsNull()) FieldErrorRequired(Field);
}

// Checks the fields that are marked Required, in dataset order, and stops with an error at the
// first null one.
void FieldsCheckRequired(TDataSet* DataSet) {
    if (!DataSet) return;
    for (Integer i = 0; i < DataSet->FieldCount(); ++i) {
        TField* f = DataSet->Fields()->Fields(i);
        if (f->Required() && f->IsNull()) FieldErrorRequired(f);
    }
}

// ---- raw buffers, attributes and categories ----------------------------------------------

Integer FieldGetBuf(TField* Field, void*& Buffer, Integer Capacity) {
    // Returns the value's size in bytes, with FieldBufNull added when the field is null, so a null
    // value differs from an empty one. Buffer may be replaced by a larger block; the caller then
    // owns the new one and frees it with delete[].
    if (!Field) return 0;
    auto ensure = [&](Integer size) {
        // A positive Capacity says that Buffer came from new char[] and may be freed here; with
        // zero or less the old pointer is dropped without deleting it. With Capacity 10 and a
        // 25-byte value, the old block is freed and one of 25 bytes takes its place.
        if (Capacity <= 0 || !Buffer || Capacity < size) {
            if (Capacity > 0) delete[] static_cast<char*>(Buffer);
            Buffer = new char[size_t(std::max(size, 1))]();
            Capacity = std::max(size, 1);
        }
    };
    if (Field->IsBlob()) {
        TDataSet* ds = Field->DataSet();
        if (!ds) DatabaseErrorFmt(SDataSetMissing, {Field->DisplayName()});
        const bool null = Field->IsNull();
        std::unique_ptr<TStream> s(ds->CreateBlobStream(Field, bmRead));
        const Int64 size64 = s ? s->Size() : 0;
        if (size64 > Int64(0x7FFFFFFF)) throw EReadError("Слишком большое значение поля"_a);
        const Integer size = Integer(size64);
        ensure(size);
        if (size) {
            s->SetPosition(0);
            s->ReadBuffer(Buffer, size);
        }
        return null ? (size | FieldBufNull) : size;
    }
    const Integer size = Field->DataSize();
    ensure(size);
    // A reused buffer may still hold the previous value, so it is cleared in case the field is
    // null or fills just part of it.
    std::memset(Buffer, 0, size_t(std::max(size, 1)));
    // With no data size there is nothing to read, so null is decided by IsNull instead.
    const bool has = size > 0 ? Field->GetData(Buffer) : !Field->IsNull();
    return has ? size : (size | FieldBufNull);
}

void FieldGetBufInc(TField* Field, void*& Buffer, Integer& Capacity) {
    // The null flag is masked out first, so the capacity follows the size alone. It can grow but
    // not shrink: after a 25-byte value, an 8-byte one leaves it at 25, and the next call reuses
    // the block.
    Integer size = FieldGetBuf(Field, Buffer, Capacity) & ~FieldBufNull;
    if (size > Capacity) Capacity = size;
}

Byte FieldGetAttr(const TField* Field) {
    if (!Field) return 0;
    Byte a = 0;
    if (Field->ReadOnly()) a |= fatReadOnly;
    if (Field->Required()) a |= fatRequired;
    // The fixed-length bit can be set for string fields only; other classes have no such property.
    if (auto* s = dynamic_cast<const TStringField*>(Field); s && s->FixedChar()) a |= fatFixed;
    return a;
}

// The counterpart of FieldGetAttr. A bit that is not set switches its property off, so to change
// one attribute, read the byte first and pass the other bits back.
void FieldSetAttr(TField* Field, Byte Attributes) {
    if (!Field) return;
    Field->SetRequired((Attributes & fatRequired) != 0);
    Field->SetReadOnly((Attributes & fatReadOnly) != 0);
    if (auto* s = dynamic_cast<TStringField*>(Field);
        s && s->FixedChar() != ((Attributes & fatFixed) != 0))
        s->SetFixedChar((Attributes & fatFixed) != 0);
}

// KeyFields is looked up as a single field name. Null means no field, no dataset, no key or no
// field of that name.
TField* Field2KeyField(const TField* Field) {
    if (!Field || !Field->DataSet() || Field->KeyFields().empty()) return nullptr;
    return Field->DataSet()->FindField(Field->KeyFields());
}

namespace {

// The category part: the attribute-set text before its first ';'.
AnsiString CatPart(const AnsiString& s) {
    size_t p = s.find(';');
    return p == AnsiString::npos ? s : s.substr(0, p);
}

}  // namespace

// Returns the first category, cut at the first comma, point or semicolon: "num,money;x" gives
// "num".
AnsiString FieldGetCat(const TField* Field) {
    if (!Field) return AnsiString();
    const AnsiString& s = Field->AttributeSet();
    size_t p = s.find_first_of(",.;");
    return p == AnsiString::npos ? s : s.substr(0, p);
}

// Tests Cat against each category before the semicolon. For "a.b,c;d" the items are a, b and c,
// while d belongs to the rest of the text. Items are compared as written, with no trimming of
// spaces.
bool FieldIsCat(const TField* Field, const AnsiString& Cat) {
    if (!Field) return false;
    AnsiString part = CatPart(Field->AttributeSet());
    size_t start = 0;
    for (;;) {
        size_t p = part.find_first_of(",.", start);
        AnsiString item = part.substr(start, p == AnsiString::npos ? AnsiString::npos : p - start);
        if (TextEqual(item, Cat)) return true;
        if (p == AnsiString::npos) return false;
        start = p + 1;
    }
}

// Replaces the categories and keeps what follows the first semicolon: "a,b;x" with the category
// "c" becomes "c;x". When nothing follows, the semicolon is dropped too.
void FieldSetCat(TField* Field, const AnsiString& Cat) {
    if (!Field) return;
    const AnsiString& s = Field->AttributeSet();
    size_t p = s.find(';');
    AnsiString rest = p == AnsiString::npos ? AnsiString() : s.substr(p + 1);
    Field->SetAttributeSet(rest.empty() ? Cat : Cat + ";" + rest);
}

// ---- SQL literals ------------------------------------------------------------------------

namespace {

// Doubles each apostrophe, so O'Neil becomes 'O''Neil' and the text cannot end the literal early.
AnsiString Quote(const AnsiString& s) {
    AnsiString r;
    r.reserve(s.size() + 2);
    r += '\'';
    for (char c : s) {
        if (c == '\'') r += '\'';
        r += c;
    }
    r += '\'';
    return r;
}

// Infinity and NaN have no numeric literal, so they raise an error. The conversion gives the
// shortest text that reads back as the same double, with a point as separator in every locale.
AnsiString DoubleText(double v) {
    if (!std::isfinite(v)) throw EConvertError("Число вне допустимого диапазона"_a);
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return AnsiString(buf, r.ptr);
}

AnsiString CurrencyText(Currency c) {
    Int64 raw = c.Raw();
    const bool neg = raw < 0;
    // Negating in unsigned arithmetic also works for the smallest Int64, whose positive value does
    // not fit the signed type.
    unsigned long long u =
        neg ? 0ull - static_cast<unsigned long long>(raw) : static_cast<unsigned long long>(raw);
    // The raw value counts ten-thousandths. For 12.5 it is 125000, giving 12 and 5000, then
    // ".5000", trimmed to ".5". The sign is kept apart, so -0.05 does not lose it when the whole
    // part is 0.
    AnsiString s = std::to_string(u / 10000);
    unsigned frac = unsigned(u % 10000);
    if (frac) {
        char f[8];
        std::snprintf(f, sizeof f, ".%04u", frac);
        AnsiString fs(f);
        while (fs.back() == '0') fs.pop_back();
        s += fs;
    }
    return neg ? "-" + s : s;
}

// 'YYYY-MM-DD', 'HH:MM:SS.ssss' and their join, to the ten-thousandth of a second Firebird
// keeps.
AnsiString DateText(TDateTime v, bool date, bool time) {
    // The day is the integer part and the time of day its fraction, whatever the sign.
    double days = std::trunc(v);
    // One tick is a ten-thousandth of a second, 864000000 to the day, so a fraction of 0.5 gives
    // 432000000, which is noon.
    Int64 ticks = std::llround(std::fabs(v - days) * 864000000.0);
    if (ticks >= 864000000) {
        ticks -= 864000000;
        days += v < 0 ? -1 : 1;
    }
    AnsiString s;
    if (date) {
        Word y, m, d;
        DecodeDate(days, y, m, d);
        s = Format("%.4d-%.2d-%.2d", {Integer(y), Integer(m), Integer(d)});
    }
    if (time) {
        // For example, 452965000 ticks are 45296 seconds and a part of 5000, written as
        // 12:34:56.5000.
        const Int64 secs = ticks / 10000, part = ticks % 10000;
        if (!s.empty()) s += ' ';
        s += Format("%.2d:%.2d:%.2d.%.4d", {secs / 3600, secs / 60 % 60, secs % 60, part});
    }
    return s;
}

}  // namespace

// Writes the field's value as an SQL literal. A missing field counts as null, and IsNull reports
// it separately because a comparison with null needs another operator.
AnsiString FieldToSQL(TField* Field, bool& IsNull) {
    IsNull = !Field || Field->IsNull();
    if (IsNull) return "null";
    const TFieldType t = Field->DataType();
    switch (t) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
            return IntToStr(Field->AsInteger());
        case ftLargeint:
            return IntToStr(Field->AsLargeInt());
        case ftBoolean:
            // The server's BOOLEAN literals: a BOOLEAN column refuses 1 and 0.
            return Field->AsBoolean() ? "TRUE" : "FALSE";
        case ftFloat:
        case ftCurrency:
            return DoubleText(Field->AsFloat());
        case ftBCD:
            // Goes through Currency rather than double, so the four decimals are written exactly.
            return CurrencyText(Field->AsCurrency());
        case ftDate:
            return Quote(DateText(Field->AsDateTime(), true, false));
        case ftTime:
            return Quote(DateText(Field->AsDateTime(), false, true));
        case ftDateTime:
            return Quote(DateText(Field->AsDateTime(), true, true));
        case ftBytes:
        case ftVarBytes:
        case ftBlob:
        case ftGraphic:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob: {
            // Bytes as a binary string literal: a NUL or an apostrophe inside stays data.
            static const char hex[] = "0123456789ABCDEF";
            const AnsiString bytes = Field->AsString();
            AnsiString r = "X'";
            for (char c : bytes) {
                // Each byte becomes two digits, so byte 10 gives 0A. The cast to unsigned keeps
                // bytes above 127 from giving a negative index.
                r += hex[static_cast<unsigned char>(c) >> 4];
                r += hex[static_cast<unsigned char>(c) & 15];
            }
            return r + "'";
        }
        default:
            // Types not listed above are written as quoted text.
            return Quote(Field->AsString());
    }
}

// Builds a condition: the prefix ID gives "ID = 5" for a value and "ID is null" for a null, since
// "= null" is not true for any row in SQL.
AnsiString FieldToSQL(TField* Field, const AnsiString& Prefix) {
    bool null = false;
    AnsiString literal = FieldToSQL(Field, null);
    return null ? Prefix + " is null" : Prefix + " = " + literal;
}
