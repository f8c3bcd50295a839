// SectorsX: the safecall bodies of ISector (on TSector) and IRelation (on TRelation).
#include "relation/SectorsX.h"

#include <climits>
#include <vector>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "relation/Sectors.h"
#include "relation/SectorsInline.h"

namespace {
// Lets COM callers read, write and navigate relations and their sectors by wrapping the native
// methods of TSector and TRelation. Each raw method runs its work as a lambda inside SafeCallBody,
// so an exception thrown by the native code leaves as a failed HRESULT, and results go through out
// pointers. Text, booleans and Variants are converted on the way by the small helpers here.
// Sectors keep no reference count of their own but share the relation's, so holding either
// interface keeps the same count up. The longer bodies move BLOB values through streams and build
// key ranges from Variants, using temporary records and the relation's shared TempBuffer.
const char* const kStreamFailed = "Ошибка потока при обмене значением сектора %s"_z;
const char* const kStreamTooLarge = "Поток слишком велик для значения сектора %s"_z;

WideString Wide(const AnsiString& s) {
    return WideOf(s);
}
AnsiString Ansi(const WideString& s) {
    return AnsiOf(s);
}
// True is -1, all bits set, so that a script's bitwise Not turns it into 0; with 1 the result
// would be -2, which still counts as true.
WordBool Bool(bool v) {
    return v ? WordBool(-1) : WordBool(0);
}

// Only failure codes throw. A success code such as S_FALSE passes, so callers must also compare
// the byte counts after a read or write.
void StreamCheck(HRESULT hr, const TSector* s) {
    if (Failed(hr)) throw Exception(Format(kStreamFailed, {s->Name}));
}
}  // namespace

// Recurses into one-dimensional arrays of Variants, so nested key or value lists are converted at
// every depth. The source is left alone and a converted copy is returned.
Variant ToOleVariant(const Variant& Value) {
    TVarType t = VarType(Value);
    if (t == varString) return Variant(WideOf(VarToStr(Value)));
    // The type must match exactly: typed arrays, and Variant arrays with two or more dimensions,
    // fall through to the plain copy at the end.
    if (t == (varArray | varVariant) && VarArrayDimCount(Value) == 1) {
        Integer lo = VarArrayLowBound(Value, 1), hi = VarArrayHighBound(Value, 1);
        // The copy keeps the source's bounds, so an array indexed 2..4 stays 2..4 and callers can
        // use the same indexes. With bounds 0..-1 the loop below runs no times.
        Variant out = VarArrayCreate({lo, hi}, varVariant);
        for (Integer i = lo; i <= hi; ++i)
            VarArrayPut(out, ToOleVariant(VarArrayGet(Value, {i})), {i});
        return out;
    }
    return Value;
}

// ---- ISector -------------------------------------------------------------------------------

HRESULT TSector::QueryInterface(const TIID& iid, void** obj) {
    return QueryInterfaceOf<TSector, ISector>(this, iid, obj);
}
// Counts on the relation, so a host holding the relation and two of its sectors has added three
// references to one counter. The returned number is therefore the relation's total, not the
// sector's.
uint32_t TSector::AddRef() {
    return uint32_t(Relation->_AddRef());
}
// This may be the last reference to the relation, so nothing of the sector may be touched after
// the call.
uint32_t TSector::Release() {
    return uint32_t(Relation->_Release());
}
int32_t TSector::SafeCallException(const TObject* exceptObject) {
    return HandleSafeCallException(exceptObject, ISector::IID(), WideString(), WideString());
}

HRESULT TSector::raw_Get_AsInteger(Integer* Value) {
    return SafeCallBody(this, [&] { *Value = GetAsInteger(); });
}
HRESULT TSector::raw_Set_AsInteger(Integer Value) {
    return SafeCallBody(this, [&] { SetAsInteger(Value); });
}
HRESULT TSector::raw_Get_AsFloat(double* Value) {
    return SafeCallBody(this, [&] { *Value = GetAsFloat(); });
}
HRESULT TSector::raw_Set_AsFloat(double Value) {
    return SafeCallBody(this, [&] { SetAsFloat(Value); });
}
HRESULT TSector::raw_Get_AsString(WideString* Value) {
    return SafeCallBody(this, [&] { *Value = Wide(Get_AsString()); });
}
HRESULT TSector::raw_Set_AsString(const WideString& Value) {
    return SafeCallBody(this, [&] { SetAsString(Ansi(Value)); });
}
HRESULT TSector::raw_Get_AsBoolean(WordBool* Value) {
    return SafeCallBody(this, [&] { *Value = Bool(GetAsBoolean()); });
}
HRESULT TSector::raw_Set_AsBoolean(WordBool Value) {
    // Any nonzero value counts as true, so callers that pass 1 and callers that pass -1 are
    // treated alike.
    return SafeCallBody(this, [&] { SetAsBoolean(Value != 0); });
}
HRESULT TSector::raw_Get_AsVariant(Variant* Value) {
    // The conversion is needed only on the way out; the setter hands the incoming Variant to
    // SetAsVariant unchanged.
    return SafeCallBody(this, [&] { *Value = ToOleVariant(GetAsVariant()); });
}
HRESULT TSector::raw_Set_AsVariant(const Variant& Value) {
    return SafeCallBody(this, [&] { SetAsVariant(Value); });
}
HRESULT TSector::raw_Get_BufInteger(Pointer Buffer, Integer* Value) {
    return SafeCallBody(this, [&] { *Value = GetBufInteger(Buffer); });
}
HRESULT TSector::raw_Set_BufInteger(Pointer Buffer, Integer Value) {
    return SafeCallBody(this, [&] { SetBufInteger(Buffer, Value); });
}
HRESULT TSector::raw_Get_BufFloat(Pointer Buffer, double* Value) {
    return SafeCallBody(this, [&] { *Value = GetBufFloat(Buffer); });
}
HRESULT TSector::raw_Set_BufFloat(Pointer Buffer, double Value) {
    return SafeCallBody(this, [&] { SetBufFloat(Buffer, Value); });
}
HRESULT TSector::raw_Get_BufString(Pointer Buffer, WideString* Value) {
    return SafeCallBody(this, [&] {
        // While the scope lives, Get_AsString reads from Buffer instead of the current record. It
        // must stay a named local, because an unnamed temporary would end, and put the old
        // TempBuffer back, before the read.
        sectors_detail::TTempBufferScope scope(Relation, Buffer);
        *Value = Wide(Get_AsString());
    });
}
HRESULT TSector::raw_Set_BufString(Pointer Buffer, const WideString& Value) {
    return SafeCallBody(this, [&] { SetBufString(Buffer, Ansi(Value)); });
}
HRESULT TSector::raw_Get_BufBoolean(Pointer Buffer, WordBool* Value) {
    return SafeCallBody(this, [&] { *Value = Bool(GetBufBoolean(Buffer)); });
}
HRESULT TSector::raw_Set_BufBoolean(Pointer Buffer, WordBool Value) {
    return SafeCallBody(this, [&] { SetBufBoolean(Buffer, Value != 0); });
}
HRESULT TSector::raw_Get_BufVariant(Pointer Buffer, Variant* Value) {
    return SafeCallBody(this, [&] { *Value = ToOleVariant(GetBufVariant(Buffer)); });
}
HRESULT TSector::raw_Set_BufVariant(Pointer Buffer, const Variant& Value) {
    return SafeCallBody(this, [&] { SetBufVariant(Buffer, Value); });
}
HRESULT TSector::raw_Get_Relation(IRelation** Value) {
    return SafeCallBody(this, [&] {
        *Value = Relation;
        // The caller receives its own reference and must release it; the ComPtr in the
        // Get_Relation wrapper does that.
        Relation->_AddRef();
    });
}
HRESULT TSector::raw_IsNull(WordBool* Value) {
    return SafeCallBody(this, [&] { *Value = Bool(IsNull()); });
}
HRESULT TSector::raw_Clear() {
    return SafeCallBody(this, [&] { Clear(); });
}
HRESULT TSector::raw_BufIsNull(Pointer Buffer, WordBool* Value) {
    return SafeCallBody(this, [&] { *Value = Bool(BufIsNull(Buffer)); });
}
HRESULT TSector::raw_BufClear(Pointer Buffer) {
    return SafeCallBody(this, [&] { BufClear(Buffer); });
}
HRESULT TSector::raw_Get_Name(WideString* Value) {
    return SafeCallBody(this, [&] { *Value = Wide(Name); });
}
HRESULT TSector::raw_Get_Size(Integer* Value) {
    return SafeCallBody(this, [&] { *Value = Size; });
}
HRESULT TSector::raw_Get_DataType(Integer* Value) {
    return SafeCallBody(this, [&] { *Value = DataType; });
}

HRESULT TSector::raw_LoadFromStream(IStream* Stream) {
    return SafeCallBody(this, [&] {
        if (DataType != sdtBlob) return;
        UInt64 size = 0;
        // Seeking to the end is how the length is found, since the new position is the size in
        // bytes.
        StreamCheck(Stream->Seek(0, STREAM_SEEK_END, &size), this);
        // SetSectorDataSize takes the size as an Integer, so 2147483647 bytes is the largest
        // accepted length and 2147483648 is refused. The test comes before the allocation and
        // before the record is changed.
        if (size > UInt64(INT_MAX)) throw Exception(Format(kStreamTooLarge, {Name}));
        // The size query left the position at the end, and without this rewind the read would
        // return nothing. The caller's earlier position is not put back.
        StreamCheck(Stream->Seek(0, STREAM_SEEK_SET, nullptr), this);
        if (size == 0) {
            Clear();
            return;
        }
        // The whole stream is collected here first, so a failed or short read throws while the
        // sector still has its old value.
        std::vector<Byte> data(static_cast<size_t>(size));
        ULONG got = 0;
        StreamCheck(Stream->Read(data.data(), ULONG(size), &got), this);
        // A short read would store bytes that were never read.
        if (got != ULONG(size)) StreamCheck(E_FAIL, this);
        SetSectorDataSize(data.data(), Integer(size));
    });
}

HRESULT TSector::raw_SaveToStream(IStream* Stream) {
    return SafeCallBody(this, [&] {
        // For a null value or a sector of another type the call succeeds and the stream is not
        // touched.
        if (DataType != sdtBlob || IsNull()) return;
        Integer n = GetSectorDataSize();
        if (n <= 0) return;
        // GetSectorData receives no length, so the buffer must already have the full size reported
        // by GetSectorDataSize.
        std::vector<Byte> data(static_cast<size_t>(n));
        GetSectorData(data.data());
        ULONG written = 0;
        StreamCheck(Stream->Write(data.data(), ULONG(n), &written), this);
        // A stream can accept fewer bytes and still report success, so the count is compared too.
        // E_FAIL is passed just to raise the same message as other stream errors.
        if (written != ULONG(n)) StreamCheck(E_FAIL, this);
    });
}

HRESULT TSector::raw_Get_AsInt64(Int64* Value) {
    return SafeCallBody(this, [&] { *Value = GetAsInt64(); });
}
HRESULT TSector::raw_Set_AsInt64(Int64 Value) {
    return SafeCallBody(this, [&] { SetAsInt64(Value); });
}
HRESULT TSector::raw_Get_BufInt64(Pointer Buffer, Int64* Value) {
    return SafeCallBody(this, [&] { *Value = GetBufInt64(Buffer); });
}
HRESULT TSector::raw_Set_BufInt64(Pointer Buffer, Int64 Value) {
    return SafeCallBody(this, [&] { SetBufInt64(Buffer, Value); });
}
HRESULT TSector::raw_Get_Index(Integer* Value) {
    return SafeCallBody(this, [&] { *Value = GetIndex(); });
}
HRESULT TSector::raw_GetSectorData(Pointer Buffer, WordBool* Value) {
    return SafeCallBody(this, [&] { *Value = Bool(GetSectorData(Buffer)); });
}

// ---- IRelation -----------------------------------------------------------------------------

HRESULT TRelation::QueryInterface(const TIID& iid, void** obj) {
    return QueryInterfaceOf<TRelation, IRelation>(this, iid, obj);
}
int32_t TRelation::SafeCallException(const TObject* exceptObject) {
    return HandleSafeCallException(exceptObject, IRelation::IID(), WideString(), WideString());
}

namespace {
// The sector's ISector with one reference (the relation's count), or nil.
ISector* FaceOf(TSector* s) {
    // The test is needed because FindSector yields nil for an unknown name, which must reach the
    // caller as a nil interface and not as an error.
    if (s) s->AddRef();
    return s;
}
}  // namespace

HRESULT TRelation::raw_InitRecord(Pointer* Rec) {
    return SafeCallBody(this, [&] { *Rec = InitRecord(); });
}
HRESULT TRelation::raw_DoneRecord(Pointer Rec) {
    return SafeCallBody(this, [&] { DoneRecord(Rec); });
}
HRESULT TRelation::raw_Get_TempBuffer(Pointer* Value) {
    return SafeCallBody(this, [&] { *Value = TempBuffer; });
}
HRESULT TRelation::raw_Set_TempBuffer(Pointer Value) {
    // The pointer stays set until someone changes it, and sector reads go through it meanwhile.
    // Unlike the buffer methods of ISector, nothing here restores the previous one.
    return SafeCallBody(this, [&] { TempBuffer = Value; });
}
HRESULT TRelation::raw_Get_Item(Integer Index, Pointer* Value) {
    return SafeCallBody(this, [&] { *Value = RecordAt(Index); });
}
HRESULT TRelation::raw_Get_Count(Integer* Value) {
    return SafeCallBody(this, [&] { *Value = Count(); });
}
HRESULT TRelation::raw_Insert() {
    // The qualified name binds directly to TRelation's own method, so an override in a derived
    // class is not reached from here. IRelation's wrapper of the same name would call raw_Insert
    // again and recurse. The same holds for the other qualified calls below.
    return SafeCallBody(this, [&] { TRelation::Insert(); });
}
HRESULT TRelation::raw_Append() {
    return SafeCallBody(this, [&] { TRelation::Append(); });
}
HRESULT TRelation::raw_Edit() {
    return SafeCallBody(this, [&] { TRelation::Edit(); });
}
HRESULT TRelation::raw_Post() {
    return SafeCallBody(this, [&] { TRelation::Post(); });
}
HRESULT TRelation::raw_Delete() {
    return SafeCallBody(this, [&] { TRelation::Delete(); });
}
HRESULT TRelation::raw_Reset() {
    return SafeCallBody(this, [&] { TRelation::Reset(); });
}
HRESULT TRelation::raw_First() {
    return SafeCallBody(this, [&] { TRelation::First(); });
}
HRESULT TRelation::raw_Prior() {
    return SafeCallBody(this, [&] { TRelation::Prior(); });
}
HRESULT TRelation::raw_Next() {
    return SafeCallBody(this, [&] { TRelation::Next(); });
}
HRESULT TRelation::raw_Last() {
    return SafeCallBody(this, [&] { TRelation::Last(); });
}
HRESULT TRelation::raw_Locate(const WideString& Fields, const Variant& Values, Integer Options,
                              WordBool* Found) {
    return SafeCallBody(this,
                        [&] { *Found = Bool(TRelation::Locate(Ansi(Fields), Values, Options)); });
}
HRESULT TRelation::raw_Bof(WordBool* Value) {
    return SafeCallBody(this, [&] { *Value = Bool(TRelation::Bof()); });
}
HRESULT TRelation::raw_Eof(WordBool* Value) {
    return SafeCallBody(this, [&] { *Value = Bool(TRelation::Eof()); });
}
HRESULT TRelation::raw_Get_RecordCount(Integer* Value) {
    return SafeCallBody(this, [&] { *Value = GetRecordCount(); });
}
HRESULT TRelation::raw_Get_Sector(Integer Index, ISector** Value) {
    return SafeCallBody(this, [&] {
        // With three sectors, indexes 0 to 2 pass. A negative index must be stopped here, since
        // the cast to size_t would turn it into a huge one.
        if (Index < 0 || Index >= SectorListCount()) TList::Error(SListIndexError, Index);
        *Value = FaceOf(SectorItems[size_t(Index)]);
    });
}
HRESULT TRelation::raw_Get_Order(WideString* Value) {
    return SafeCallBody(this, [&] { *Value = Wide(GetOrder()); });
}
HRESULT TRelation::raw_Set_Order(const WideString& Value) {
    return SafeCallBody(this, [&] { SetOrder(Ansi(Value)); });
}
HRESULT TRelation::raw_SectorByName(const WideString& Name, ISector** Value) {
    return SafeCallBody(this, [&] { *Value = FaceOf(TRelation::SectorByName(Ansi(Name))); });
}
HRESULT TRelation::raw_FindSector(const WideString& Name, ISector** Value) {
    return SafeCallBody(this, [&] { *Value = FaceOf(TRelation::FindSector(Ansi(Name))); });
}
HRESULT TRelation::raw_Get_SectorCount(Integer* Value) {
    return SafeCallBody(this, [&] { *Value = SectorCount(); });
}
HRESULT TRelation::raw_Get_DataID(Integer* Value) {
    return SafeCallBody(this, [&] { *Value = GetDataID(); });
}
HRESULT TRelation::raw_FindKey(const Variant& Values, WordBool* Found) {
    return SafeCallBody(this, [&] { *Found = Bool(FindKeyVar(Values, sfWholeList)); });
}
HRESULT TRelation::raw_SetRange(const Variant& StartValues, const Variant& EndValues) {
    return SafeCallBody(this, [&] { SetRangeVar(StartValues, EndValues); });
}
HRESULT TRelation::raw_SetScope(const Variant& Values, Integer* Count) {
    return SafeCallBody(this, [&] {
        // Using one key list for both ends narrows the relation to records matching it: a value of
        // 5 gives the range 5 to 5. The count is taken afterwards so that it reflects the new
        // range.
        SetRangeVar(Values, Values);
        *Count = GetRecordCount();
    });
}
HRESULT TRelation::raw_ResetRange() {
    return SafeCallBody(this, [&] { TRelation::ResetRange(); });
}
HRESULT TRelation::raw_SaveRange() {
    return SafeCallBody(this, [&] { TRelation::SaveRange(); });
}
HRESULT TRelation::raw_RestoreRange() {
    return SafeCallBody(this, [&] { TRelation::RestoreRange(); });
}
HRESULT TRelation::raw_Get_DataBuffer(Pointer* Value) {
    return SafeCallBody(this, [&] { *Value = GetRecord(); });
}

// Builds the two bounds as temporary records, filled from the Variants in the order of Keys, and
// passes them to ApplyRange. An earlier range is dropped first, so it is gone even when the new
// values turn out to be invalid.
void TRelation::SetRangeVar(const Variant& StartValues, const Variant& EndValues) {
    TRelation::ResetRange();
    Pointer start = nullptr, end = nullptr;
    Integer startCount = 0, endCount = 0;
    try {
        start = InitTempRecord();
        end = InitTempRecord();
        // SetVarValues is given no record; it writes through TempBuffer, which must therefore
        // point to the right bound before each call.
        TempBuffer = start;
        startCount = SetVarValues(&Keys, StartValues, {aoCheckData, aoError, aoHiError});
        TempBuffer = end;
        endCount = SetVarValues(&Keys, EndValues, {aoCheckData, aoError, aoHiError});
    } catch (...) {
        // Cleared before the records are released, so that TempBuffer never points to a released
        // one. The null tests cover a failure in InitTempRecord: if the second call throws, only
        // start exists.
        TempBuffer = nullptr;
        if (start) DoneTempRecord(start);
        if (end) DoneTempRecord(end);
        TRelation::ResetRange();
        // Rethrown so that SafeCallBody can report the original error to the caller.
        throw;
    }
    // From here on sector access must use the current record again, not the end bound.
    TempBuffer = nullptr;
    if (Keys.empty()) {
        // Without keys there is no range to bound: the records are not kept.
        DoneTempRecord(start);
        DoneTempRecord(end);
        return;
    }
    // The two counts may differ: a start of 5 and an end of [5, 9] give 1 and 2. A negative count
    // becomes 0. On this path the records go to ApplyRange and are not released here.
    ApplyRange(start, end, std::max(startCount, 0), std::max(endCount, 0));
}
