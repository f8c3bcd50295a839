/*
 * Routes dataset operations to the adapter registered for the dataset's class, and converts
 * between fields, raw buffers, SQL text, parameters and log text. The free functions find the
 * adapter through DsUtil on each call and pass the dataset on. The registry is a shared list kept
 * in an order that makes the first match the nearest ancestor; zvDBUtils_Init puts the base
 * adapter in and zvDBUtils_Done frees the list. The parameter and log routines do not use the
 * registry.
 */
#include "data/zvDBUtils.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/zvSysStr.h"
#include "core/zvSysText.h"
#include "platform/rtl/Format.h"

// ---- the base adapter -------------------------------------------------------------------

TDSUtil* TDSUtil::Instance() {
    // Constructed at the first call and kept until the program ends, so the registry can hold its
    // address without owning it.
    static TDSUtil adapter;
    return &adapter;
}

TClass TDSUtil::DSClass() const {
    return TDataSet::StaticClass();
}
// The base adapter keeps no cached updates: applying answers 0, the other update operations do
// nothing and both queries answer false. An adapter for a class that caches updates overrides
// them.
Integer TDSUtil::ApplyUpdates(TDataSet*, Integer) const {
    return 0;
}
void TDSUtil::CommitUpdates(TDataSet*) const {}
void TDSUtil::CancelUpdates(TDataSet*) const {}
void TDSUtil::RevertRecord(TDataSet*) const {}
bool TDSUtil::UpdatesPending(TDataSet*) const {
    return false;
}
bool TDSUtil::CachedUpdates(TDataSet*) const {
    return false;
}

TUpdateRecordTypes TDSUtil::GetUpdateRecordTypes(TDataSet*) const {
    return TUpdateRecordTypes{rtModified, rtInserted, rtUnmodified};
}

void TDSUtil::SetUpdateRecordTypes(TDataSet*, TUpdateRecordTypes) const {}
AnsiString TDSUtil::GetCommandText(TDataSet*) const {
    return AnsiString();
}

// Here and in the operations below a nil dataset is tolerated, unlike in the free functions, which
// read its class first.
void TDSUtil::SetCommandText(TDataSet* DataSet, const AnsiString& Text) const {
    if (DataSet) DataSet->PSSetCommandText(Text);
}

void TDSUtil::ExecSql(TDataSet* DataSet) const {
    if (DataSet) DataSet->PSExecute();
}

void TDSUtil::SetIndexFields(TDataSet*, const AnsiString&) const {}

void TDSUtil::StartTransaction(TDataSet* DataSet) const {
    if (DataSet) DataSet->PSStartTransaction();
}

void TDSUtil::EndTransaction(TDataSet* DataSet, bool Commit) const {
    if (DataSet) DataSet->PSEndTransaction(Commit);
}

bool TDSUtil::InTransaction(TDataSet* DataSet) const {
    return DataSet && DataSet->PSInTransaction();
}

void TDSUtil::SetParams(TDataSet* DataSet, TParams* Params) const {
    if (DataSet) DataSet->PSSetParams(Params);
}

TParams* TDSUtil::GetParams(TDataSet* DataSet) const {
    return DataSet ? DataSet->PSGetParams() : nullptr;
}

// Needs a matching EndBatch, or the controls stay disabled. The base has no state to carry across,
// so it answers an empty Variant that its EndBatch ignores.
Variant TDSUtil::BeginBatch(TDataSet* DataSet, bool) const {
    if (DataSet) DataSet->DisableControls();
    return Variant();
}

void TDSUtil::EndBatch(TDataSet* DataSet, const Variant&) const {
    if (DataSet) DataSet->EnableControls();
}

// ---- the registry -----------------------------------------------------------------------

namespace {

// Ordered so that an adapter stands before every adapter of an ancestor class.
std::vector<TDSUtil*>* gAdapters = nullptr;

}  // namespace

void RegisterDSUtil(TDSUtil* Adapter) {
    if (!Adapter) return;
    if (!gAdapters) gAdapters = new std::vector<TDSUtil*>();
    TClass cls = Adapter->DSClass();
    // Finds the first adapter this one must precede. With adapters for D and TDataSet listed in
    // that order, one for a class derived from D goes before D, and one for another TDataSet
    // descendant goes between them. For the same class the later registration goes first and so
    // wins.
    auto it = std::find_if(gAdapters->begin(), gAdapters->end(),
                           [&](TDSUtil* a) { return ClassInheritsFrom(cls, a->DSClass()); });
    // When nothing was found, it is the end position and the adapter is appended.
    gAdapters->insert(it, Adapter);
}

// Removes one entry and does not delete the adapter. Datasets it served then fall to the next
// match in the list.
void UnRegisterDSUtil(TDSUtil* Adapter) {
    if (!gAdapters) return;
    auto it = std::find(gAdapters->begin(), gAdapters->end(), Adapter);
    if (it != gAdapters->end()) gAdapters->erase(it);
}

// The first match is the nearest ancestor only because RegisterDSUtil keeps derived classes ahead
// of their ancestors.
TDSUtil* DsUtil(TClass DataSetClass) {
    if (!gAdapters || !DataSetClass) return nullptr;
    for (TDSUtil* a : *gAdapters)
        if (ClassInheritsFrom(DataSetClass, a->DSClass())) return a;
    return nullptr;
}

namespace {
// Uses the class of the object at run time, and reads it without a nil check.
TDSUtil* AdapterOf(TDataSet* DataSet) {
    return DsUtil(DataSet->ClassType());
}
}  // namespace

Integer ApplyUpdates(TDataSet* DataSet, Integer MaxErrors) {
    TDSUtil* u = AdapterOf(DataSet);
    return u ? u->ApplyUpdates(DataSet, MaxErrors) : 0;
}

void CommitUpdates(TDataSet* DataSet) {
    if (TDSUtil* u = AdapterOf(DataSet)) u->CommitUpdates(DataSet);
}

void CancelUpdates(TDataSet* DataSet) {
    if (TDSUtil* u = AdapterOf(DataSet)) u->CancelUpdates(DataSet);
}

void SetCommandText(TDataSet* DataSet, const AnsiString& Text) {
    if (TDSUtil* u = AdapterOf(DataSet)) u->SetCommandText(DataSet, Text);
}

void ExecSql(TDataSet* DataSet) {
    if (TDSUtil* u = AdapterOf(DataSet)) u->ExecSql(DataSet);
}

void RevertRecord(TDataSet* DataSet) {
    if (TDSUtil* u = AdapterOf(DataSet)) u->RevertRecord(DataSet);
}

bool UpdatesPending(TDataSet* DataSet) {
    TDSUtil* u = AdapterOf(DataSet);
    return u && u->UpdatesPending(DataSet);
}

bool CachedUpdates(TDataSet* DataSet) {
    TDSUtil* u = AdapterOf(DataSet);
    return u && u->CachedUpdates(DataSet);
}

// ---- parameters from fields and buffers --------------------------------------------------

bool IsRawBlobType(TFieldType t) {
    switch (t) {
        case ftBlob:
        case ftGraphic:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
            return true;
        default:
            return false;
    }
}

void SetParamData(TParam* Param, const TPersistent* Source) {
    // A field goes through the conversions below; any other source is left to the parameter's own
    // Assign.
    const TField* f = dynamic_cast<const TField*>(Source);
    if (!f) {
        Param->Assign(Source);
        return;
    }
    Variant v = f->AsVariant();
    // A Boolean field stored as a small integer travels as its number.
    if (v.VType() == varBoolean && f->DataType() == ftSmallint) v = Variant(f->AsInteger());
    // Only blobs are treated this way: an empty text from an ordinary string field stays an empty
    // text.
    if (f->IsBlob() && v.VType() == varString && v.AsString().empty()) v = Null;
    Param->AssignFieldValue(f, v);
    // Set after the value, so the parameter ends up with the field's name.
    Param->SetName(f->FieldName());
}

void SetParamData(TParam* Param, const void* Data, Integer Size) {
    if (!Data || Size <= 0) {
        Param->Clear();
        return;
    }
    // The type already set on the parameter decides how the bytes are read, so it must be set
    // before this call.
    const TFieldType t = Param->DataType();
    if (IsRawBlobType(t)) {
        // The explicit length keeps NUL bytes inside the data.
        Param->SetValue(Variant(AnsiString(static_cast<const char*>(Data), size_t(Size))));
    } else if (t == ftBCD && Size == 8) {
        // Copied with memcpy because Data need not be aligned for a 64-bit read. A raw value of
        // 123400 stands for 12.34.
        Int64 raw;
        std::memcpy(&raw, Data, 8);
        Param->SetValue(Variant::OfCurrencyRaw(raw));
    } else {
        Param->SetData(Data, Size);
    }
}

// ---- ":name" parameters ----------------------------------------------------------------

namespace {

bool EndsName(char c) {
    switch (c) {
        case '\0':
        case '\n':
        case '\r':
        case ' ':
        case ')':
        case ',':
        case ';':
            return true;
        default:
            return false;
    }
}

// These marks share one variable with the open quote character, which works because neither equals
// ' or ".
constexpr char kBlockComment = '*';
constexpr char kLineComment = '-';

}  // namespace

// Scans a copy once and edits it in place: "a = :x and b = ':y'" becomes "a = ? and b = ':y'" with
// the single parameter x. With nil Params the text is still rewritten.
AnsiString ParamsParse(const AnsiString& SQL, TParams* Params) {
    if (Params) Params->Clear();
    AnsiString s = SQL;
    char quote = 0;  // the open quote, kBlockComment or kLineComment; 0 outside
    // The last character never starts anything.
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            if (quote == kLineComment) {
                if (c == '\n' || c == '\r') quote = 0;
            } else if (quote == kBlockComment) {
                if (c == '*' && s[i + 1] == '/') {
                    quote = 0;
                    ++i;
                }
            } else if (c == quote) {
                // A doubled quote closes here and opens again at the next character, so the colon
                // in 'it''s :x' stays hidden.
                quote = 0;
            }
            continue;
        }
        switch (c) {
            case '"':
            case '\'':
                quote = c;
                break;
            case '/':
                if (s[i + 1] == '*') {
                    quote = kBlockComment;
                    ++i;
                }
                break;
            case '-':
                if (s[i + 1] == '-') {
                    quote = kLineComment;
                    ++i;
                }
                break;
            case ':': {
                if (s[i + 1] == ':') {
                    // Steps over the second colon, which would otherwise start a name on the next
                    // turn.
                    ++i;
                    break;
                }
                size_t end = i + 1;
                while (end < s.size() && !EndsName(s[end])) ++end;
                // The name is taken before the replacement overwrites it. In ":id, :x" i is 0 and
                // end is 3, so "id" is stored and the text becomes "?, :x"; the scan goes on at
                // the comma.
                if (Params) Params->CreateParam(ftUnknown, s.substr(i + 1, end - i - 1), ptUnknown);
                s.replace(i, end - i, "?");
                break;
            }
            default:
                break;
        }
    }
    return s;
}

// ---- log texts ----------------------------------------------------------------------------

namespace {

constexpr Integer kCutLength = 64;

// Cuts before quoting, so the limit counts characters of the content and not the added quotes.
AnsiString BlobInfo(const AnsiString& text, Byte Flags) {
    AnsiString t = (Flags & diFullBlob) ? text : CutStr(text, kCutLength);
    return Str2DStr(t, '\'');
}

}  // namespace

AnsiString DBObj2Info(const TObject* Obj, Byte Flags) {
    if (const TParam* p = dynamic_cast<const TParam*>(Obj)) {
        if (p->IsNull()) return "NULL";
        const AnsiString text = p->AsString();
        if (p->DataType() >= ftBlob && p->DataType() <= ftOraClob) {
            if (Flags & diShowBlob) return BlobInfo(text, Flags);
            // Without diShowBlob a parameter shows only its length, so a five-byte value gives
            // "[5]".
            return Format("[%d]", {Integer(text.size())});
        }
        return (Flags & diCutText) ? CutStr(text, kCutLength) : text;
    }
    if (const TField* f = dynamic_cast<const TField*>(Obj)) {
        if (f->IsNull()) return "NULL";
        if (f->IsBlob())
            return (Flags & diShowBlob) ? BlobInfo(f->AsString(), Flags) : AnsiString("BLOB");
        const AnsiString text = f->AsString();
        return (Flags & diCutText) ? CutStr(text, kCutLength) : text;
    }
    return AnsiString();
}

AnsiString Params2Info(const TParams* Params) {
    AnsiString out;
    if (!Params) return out;
    for (Integer i = 0; i < Params->Count(); ++i) {
        const TParam* p = Params->Items(i);
        // Written before each line but the first, so the text does not end in a line break.
        if (i > 0) out += "\r\n";
        // Keeps the index inside FieldTypeNames: a type ordinal beyond the table is shown under
        // the name of ftUnknown.
        const TFieldType t = p->DataType() < FieldTypeCount ? p->DataType() : ftUnknown;
        // Flags of 0 leave ordinary text uncut and show blobs by length alone.
        out += Format("p%d(%s): %s = %s", {i, p->Name(), FieldTypeNames[t], DBObj2Info(p, 0)});
    }
    return out;
}

// ---- unit ---------------------------------------------------------------------------------

void zvDBUtils_Init() {
    // Registers for TDataSet itself, which gives DsUtil an answer for every dataset class without
    // an adapter of its own.
    RegisterDSUtil(TDSUtil::Instance());
}

void zvDBUtils_Done() {
    UnRegisterDSUtil(TDSUtil::Instance());
    // Frees the list alone, not the adapters in it. The nil that follows makes DsUtil answer nil
    // and lets a later registration create a new list.
    delete gAdapters;
    gAdapters = nullptr;
}
