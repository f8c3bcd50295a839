// Sectors: the relation, the library's in-memory table, and its typed columns, the sectors.
//
// A relation (TRelation) is a list of flat record buffers plus a list of sectors. A sector
// holds no data: it knows where its value sits in a record, how wide it is and what type it
// has, and it reads and writes the value of the relation's current record (the record in
// TempBuffer when that is set, else the record at the cursor) with conversions between types.
//
// Record buffer (one malloc'ed block of RecordSize bytes, no alignment):
//   | for each stored sector, in list order | SlotSize bytes | the value               |
//   |                                       | 1 byte         | status: bit 0 present,  |
//   |                                       |                | bit 1 modified          |
//   | record ID                             | 4 bytes        | int32                   |
//   | record status                         | 1 byte         | 1 after creation        |
// IdOffset is the sum of SlotSize + 1 over the stored sectors; RecordSize = IdOffset + 5.
// Calculated sectors have the same value/status pairs in the relation's calculation buffers.
// The in-memory slots are native: long strings and BLOBs keep an 8-byte long-buffer handle,
// interface and pointer sectors an 8-byte pointer, a Variant sector one Variant (16 bytes).
// Values are read and written with memcpy, so slots need no alignment. The stored (file)
// form of a record keeps 32-bit slots in the same order: 4 bytes for the 0x4000 codes, 13
// and 0x101, 16 for 12, Size for the rest; a writer packs and a reader unpacks. Record blocks come
// from the C heap: a record may move to another relation of the same layout.
//
// Long buffer: a heap block of a 32-bit length followed by that many bytes, handled by the
// address of its first byte (the length sits in the 4 bytes before it); nil is no buffer.
//
// Ownership: a relation owns its sectors, every record in its list, its edit record, its
// search record and its calculation buffers; a record owns its long buffers and the
// references held by its Variant and interface slots. No unit state.
// A relation is used on one thread.
#pragma once

#include <cstring>
#include <functional>
#include <vector>

#include "core/zvSysStr.h"
#include "platform/classes/Lists.h"
#include "platform/classes/Streams.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/ResStrings.h"
#include "platform/rtl/VarRec.h"
#include "platform/variant/Variant.h"

class TRelation;
class TSector;

// Sector data type codes (16-bit Variant type codes with flag bits).
enum : Word {
    sdtInteger = 3,
    sdtFloat = 5,
    sdtCurrency = 6,
    sdtDateTime = 7,
    sdtBoolean = 11,
    sdtVariant = 12,
    sdtInterface = 13,
    sdtInt64 = 20,
    sdtString = 0x100,
    sdtPointer = 0x101,
    sdtDate = 0x118,
    sdtTime = 0x119,
    sdtLongString = 0x4100,
    sdtBlob = 0x6011,
    sdtArrayFlag = 0x2000,
    sdtIndirectFlag = 0x4000,
    sdtCalculatedFlag = 0x8000,  // only as an argument of TRelation::AddSector
};

enum TNullOrder : Byte { nulNone, nulLow, nulHigh };
enum TListOperation : Byte { loInsert, loRemove, loChange };
enum TRelationStatus : Byte { lsEmpty, lsBof, lsEof, lsDisabled, lsCurrent };

// ---- unit routines -----------------------------------------------------------------------

// The name from the 1-based Pos up to the next ";" or the end, trimmed; Pos moves past ";".
AnsiString ExtractFieldName(const AnsiString& Text, Integer& Pos);
// True when every name of the ";"-list Fields equals (without case, "+"/"-" removed) the
// name at the same position of Index; an empty Fields gives True.
bool IsSeekIndex(const AnsiString& Index, const AnsiString& Fields);
TClass DefaultSectorClass(Word DataType);
Integer DefaultSectorSize(Word DataType);

// Long buffers.
void CreateLongBuf(Pointer& P, Integer Size);  // Size 0 frees and sets P to nil
void FreeLongBuf(Pointer P);
inline Integer LongBufLength(const void* P) {
    if (!P) return 0;
    Integer n;
    std::memcpy(&n, static_cast<const Byte*>(P) - 4, 4);
    return n;
}
void NewLongBuf(const void* Source, Integer Size, Pointer& P);
// Size counts the terminating zero: copies Size - 1 bytes and ends them with a zero.
void NewLongStr(const void* Source, Integer Size, Pointer& P);
// An empty buffer sorts first; otherwise CmpChars over both lengths with Flags.
Integer CompareLongStr(const void* P1, const void* P2, Integer Flags);
// Number-aware compare of leading digit runs; -999 when the texts do not compare as
// numbers. A length of -1 means zero-terminated.
Integer CompareNumberStr(const char* P1, const char* P2, Integer L1, Integer L2);

// ---- sectors -----------------------------------------------------------------------------

// A raw compare of two value addresses: code and object.
struct TDataCompare {
    Integer (*Code)(void* Obj, const void* P1, const void* P2);
    void* Obj;
};

class TSector : public TObject {
public:
    static TObject* Factory(const void* relation);
    ZV_CLASS_F(TSector, TObject, &TSector::Factory)

    explicit TSector(TRelation* ARelation);
    ~TSector() override = default;
    TSector(const TSector&) = delete;
    TSector& operator=(const TSector&) = delete;

    AnsiString Name;
    TRelation* Relation;
    Integer CompareFlags;  // CmpChars flags; bit 31 = ordinal compare
    TDataCompare DataCompare;
    Integer (TSector::*SectorCompare)(const void* Rec1, const void* Rec2);
    bool NumberCompare = false;
    bool Desc = false;
    TNullOrder NullOrder = nulNone;
    Pointer Data = nullptr;
    // Offset of the value in the record; bit 31 set: in the calculation buffer; -1: no place.
    Integer Offset = -1;
    Integer SlotSize = 0;
    Integer Size = 0;
    Word DataType = 0;
    bool Indirect = false;
    char OrderPrefix = 0;

    // Typed accessors of the current record (virtual slots 0..17).
    virtual double GetAsFloat();
    virtual void SetAsFloat(double Value);
    virtual Currency GetAsCurrency();
    virtual void SetAsCurrency(Currency Value);
    virtual AnsiString GetAsString();
    virtual void SetAsString(const AnsiString& Value);
    virtual Integer GetAsInteger();
    virtual void SetAsInteger(Integer Value);
    virtual Int64 GetAsInt64();
    virtual void SetAsInt64(Int64 Value);
    virtual bool GetAsBoolean();
    virtual void SetAsBoolean(bool Value);
    virtual Pointer GetAsPointer();
    virtual void SetAsPointer(Pointer Value);
    virtual Variant GetAsVariant();
    virtual void SetAsVariant(const Variant& Value);
    virtual bool GetStatus(Byte Mask);
    virtual void SetStatus(Byte Mask, bool On);
    // Indirect sectors only: release / copy the value of the current record.
    virtual void DoneData() {}
    virtual void MoveData(Pointer Source, Pointer Dest);
    virtual void CheckDataType();
    virtual void InitSector();
    virtual void InitData(const void* Value, Integer ASize);

    // SlotSize bytes of the value (nil = only test); returns whether it is present.
    bool GetData(void* Buffer);
    // Stores SlotSize bytes with status 3; nil zero-fills with status 2.
    void SetData(const void* Buffer);
    virtual bool GetSectorData(void* Buffer);
    virtual Integer GetSectorDataSize();
    virtual void SetSectorData(const void* Buffer);
    virtual void SetSectorDataSize(const void* Buffer, Integer ASize);
    virtual AnsiString Get_AsString() { return GetAsString(); }
    // Folds Value into the current record's value (the sector is the accumulator).
    virtual void AggrVal(TAggregation Aggregation, const Variant& Value);
    virtual bool IsNull();
    virtual void Clear();
    virtual Integer CompareData(const void* Rec1, const void* Rec2);
    virtual Integer CompareDataCalc(const void* Rec1, const void* Rec2);

    // The same on a given record buffer; TempBuffer is restored afterwards.
    AnsiString GetBufString(Pointer Rec);
    Integer GetBufInteger(Pointer Rec);
    Int64 GetBufInt64(Pointer Rec);
    double GetBufFloat(Pointer Rec);
    Currency GetBufCurrency(Pointer Rec);
    bool GetBufBoolean(Pointer Rec);
    Pointer GetBufPointer(Pointer Rec);
    Variant GetBufVariant(Pointer Rec);
    void SetBufString(Pointer Rec, const AnsiString& Value);
    void SetBufInteger(Pointer Rec, Integer Value);
    void SetBufInt64(Pointer Rec, Int64 Value);
    void SetBufFloat(Pointer Rec, double Value);
    void SetBufBoolean(Pointer Rec, bool Value);
    void SetBufPointer(Pointer Rec, Pointer Value);
    void SetBufVariant(Pointer Rec, const Variant& Value);
    bool BufIsNull(Pointer Rec);
    void BufClear(Pointer Rec);
    bool GetBufStatus(Pointer Rec, Byte Mask);
    void SetBufStatus(Pointer Rec, Byte Mask, bool On);

    void AssignValue(const TVarRec& V);
    bool CanAcceptVal(const TVarRec& V);
    bool CanAcceptVar(const Variant& V);

    bool IsCharSector() const {
        Word b = GetBaseType();
        return b == 0x100 || b == 0x2011;
    }
    bool IsCalculated() const { return calculated_; }
    Word GetBaseType() const { return DataType & 0x2FFF; }
    Integer GetIndex() const;
    void SetDesc(bool Value);
    // The counter as the offset (bit 31 for a calculated sector); advances it by SlotSize + 1.
    Integer SetupOfs(Integer& Counter);

    // Comparison.
    virtual void InitCompares();
    Integer Compare(const void* Rec1, const void* Rec2);
    Integer CompareExternal(const void* Rec1, const void* Rec2);
    Integer CompareStatus(const void* Rec1, const void* Rec2);
    Integer CompareDataEx(const void* Rec1, const void* Rec2, Integer Flags);
    Integer CmpChars(const char* P1, const char* P2, Integer L1, Integer L2);
    Integer CmpPChar(const void* A, const void* B);
    Integer CmpPLongStr(const void* A, const void* B);
    Integer CmpPLongBuf(const void* A, const void* B);
    Integer CmpCalcPChar(const void* Rec1, const void* Rec2);
    Integer CmpStubRec(const void* Rec1, const void* Rec2);  // always 0
    Integer SortCompare(const void* Rec1, const void* Rec2) { return (this->*SectorCompare)(Rec1, Rec2); }

    // Releases an indirect value held at the slot address P (a calculation buffer slot).
    virtual void ReleaseSlot(Byte* P) { (void)P; }

protected:
    friend class TRelation;
    Integer ReadIntegerRaw();  // the stored bytes of code 3, zero-extended
    inline Byte* Present();
    Byte* PresentSlow();  // Present for calculated sectors, no place and list errors
    inline Byte* Writable();
    template <typename T>
    T ReadAs() {
        T v{};
        if (Byte* p = Present()) std::memcpy(&v, p, sizeof(T));
        return v;
    }
    template <typename T>
    void WriteAs(T v) {
        if (Byte* p = Writable()) std::memcpy(p, &v, sizeof(T));
    }
    bool calculated_ = false;
};

// An integer sector whose listed values sort by their place in OrderMap.
class TMapSector : public TSector {
public:
    static TObject* Factory(const void* relation);
    ZV_CLASS_F(TMapSector, TSector, &TMapSector::Factory)
    using TSector::TSector;

    std::vector<Integer> OrderMap;

    void CheckDataType() override;
    Integer CompareData(const void* Rec1, const void* Rec2) override;
    Integer CompareDataCalc(const void* Rec1, const void* Rec2) override;
    Integer Rank(Integer Value) const;
};

// Fixed strings (0x100), long strings (0x4100) and BLOBs (0x6011).
class TStrSector : public TSector {
public:
    static TObject* Factory(const void* relation);
    ZV_CLASS_F(TStrSector, TSector, &TStrSector::Factory)
    using TSector::TSector;

    double GetAsFloat() override;
    void SetAsFloat(double Value) override;
    AnsiString GetAsString() override;
    void SetAsString(const AnsiString& Value) override;
    Integer GetAsInteger() override;
    void SetAsInteger(Integer Value) override;
    Int64 GetAsInt64() override;
    void SetAsInt64(Int64 Value) override;
    bool GetAsBoolean() override;
    void SetAsBoolean(bool Value) override;
    Pointer GetAsPointer() override;
    void SetAsPointer(Pointer Value) override;
    void DoneData() override;
    void MoveData(Pointer Source, Pointer Dest) override;
    void CheckDataType() override;
    void InitData(const void* Value, Integer ASize) override;
    bool GetSectorData(void* Buffer) override;
    Integer GetSectorDataSize() override;
    void SetSectorData(const void* Buffer) override;
    void SetSectorDataSize(const void* Buffer, Integer ASize) override;
    void Clear() override;
    void AggrVal(TAggregation Aggregation, const Variant& Value) override;

    // The long-buffer handle of the current record (nil when none or not indirect).
    Pointer GetHandle();
};

// Date-time (7, double milliseconds since 01.01.0001), date (0x118, int32 days since
// 01.01.0001) and time (0x119, int32 milliseconds since midnight).
class TDBSector : public TSector {
public:
    static TObject* Factory(const void* relation);
    ZV_CLASS_F(TDBSector, TSector, &TDBSector::Factory)
    using TSector::TSector;

    double GetAsFloat() override;
    void SetAsFloat(double Value) override;
    AnsiString GetAsString() override;
    void SetAsString(const AnsiString& Value) override;
    Integer GetAsInteger() override;
    void SetAsInteger(Integer Value) override;
    void SetAsInt64(Int64 Value) override;
    bool GetAsBoolean() override;
    void SetAsBoolean(bool Value) override;
    Pointer GetAsPointer() override;
    void SetAsPointer(Pointer Value) override;
    Variant GetAsVariant() override;
    void CheckDataType() override;
};

// Variant (12, one Variant) and interface (13, one IUnknown*); each slot holds a reference.
class TVarSector : public TSector {
public:
    static TObject* Factory(const void* relation);
    ZV_CLASS_F(TVarSector, TSector, &TVarSector::Factory)
    using TSector::TSector;

    double GetAsFloat() override;
    void SetAsFloat(double Value) override;
    AnsiString GetAsString() override;
    void SetAsString(const AnsiString& Value) override;
    Integer GetAsInteger() override;
    void SetAsInteger(Integer Value) override;
    void SetAsInt64(Int64 Value) override;
    bool GetAsBoolean() override;
    void SetAsBoolean(bool Value) override;
    Pointer GetAsPointer() override;
    void SetAsPointer(Pointer Value) override;
    Variant GetAsVariant() override;
    void SetAsVariant(const Variant& Value) override;
    void DoneData() override;
    void MoveData(Pointer Source, Pointer Dest) override;
    void CheckDataType() override;
    void InitData(const void* Value, Integer ASize) override;
    bool GetSectorData(void* Buffer) override;
    void SetSectorData(const void* Buffer) override;
    void Clear() override;
    void ReleaseSlot(Byte* P) override;
};

// A stream over the long buffer of one indirect sector in one record.
class TLongBufSectorStream : public TStream {
public:
    ZV_CLASS(TLongBufSectorStream, TStream)
    TLongBufSectorStream(TSector* ASector, Pointer ARecord);

    Integer Read(void* Buffer, Integer Count) override;
    Integer Write(const void* Buffer, Integer Count) override;
    Int64 Seek(Int64 AOffset, Word Origin) override;
    void SetSize(Int64 NewSize) override;

private:
    Pointer Handle();
    void Store(Pointer H);
    TStrSector* sector_;
    Pointer record_;
    Int64 position_ = 0;
};

// ---- lists and the relation --------------------------------------------------------------

// A pointer list that reports insertions and removals unless locked.
class TCheckList : public TList {
public:
    ZV_CLASS(TCheckList, TList)
    Integer Add(Pointer Item);
    void Insert(Integer Index, Pointer Item);
    void Delete(Integer Index);
    void LockListOperation() { ++lock_; }
    void UnlockListOperation() { --lock_; }
    bool GetLocked() const { return lock_ != 0; }

protected:
    virtual void CheckListOperation(Pointer Item, Integer Index, TListOperation Operation) = 0;

private:
    Integer lock_ = 0;
};

using TRelationEvent = std::function<void(TRelation* Relation)>;
using TListOperationProc =
    std::function<void(TRelation* Relation, Pointer Item, Integer Index, TListOperation Operation)>;
using TCompareSectorsProc = std::function<Integer(TSector* Sector, const void* Rec1, const void* Rec2)>;
using TRecordFilter = std::function<bool(Pointer Rec)>;

class TRelation : public TCheckList {
public:
    ZV_CLASS(TRelation, TCheckList)
    explicit TRelation(bool RefCounted = false);
    // Closes through TRelation's own DoneRelation: a descendant overriding it closes first.
    ~TRelation() override;

    // Sectors: after Open the stored ones first, then the calculated ones.
    std::vector<TSector*> SectorItems;
    TStringList Aliases;  // alias=sector name

    TRelationEvent OnCalcSectors;
    TListOperationProc OnListOperation;
    TCompareSectorsProc OnCompareSectors;
    TRecordFilter OnFilter;

    // The range [RangeFirst, Count - 1 - RangeTail].
    Integer RangeFirst = 0;
    Integer RangeTail = 0;
    Integer LastID = 0;
    Integer RefCount = 0;
    // The current-record override of every sector accessor.
    Pointer TempBuffer = nullptr;

    bool Active() const { return active_; }
    Integer RecordSize() const { return recordSize_; }
    Integer IdOffset() const { return idOffset_; }
    Integer CalcSize() const { return calcSize_; }
    Integer SectorCount() const { return sectorCount_; }
    Integer IndirectCount() const { return indirectCount_; }
    Integer RecordIndex() const { return recordIndex_; }
    TRelationStatus Status() const { return status_; }
    Integer EditState() const { return editState_; }
    Pointer EditRecord() const { return editRecord_; }

    // Life.
    void Open();
    void Close();
    void Reset() { Open(); }
    void SetActive(bool Value);

    // Sectors.
    TSector* AddSector(const AnsiString& Name, Word DataType, Integer Size = 0, Pointer Data = nullptr,
                       TClass SectorClass = nullptr);
    TSector* AddSectorCopy(TSector* Sector, const AnsiString& Name);
    TSector* GetSector(Integer Index) const { return SectorItems.at(size_t(Index)); }
    Integer SectorListCount() const { return Integer(SectorItems.size()); }
    TSector* FindSector(const AnsiString& Name);
    Integer FindSectorIndex(const AnsiString& Name);
    TSector* SectorByName(const AnsiString& Name);
    TStream* CreateBlobStream(TSector* Sector);

    // Virtual slots.
    virtual void InitRelation();
    virtual void DoneRelation();
    virtual void CheckCalcSectors() {}
    virtual Integer CompareRecordId(const void* Rec1, const void* Rec2);
    virtual Integer GetRecordID(const void* Rec);
    virtual void SetRecordID(Pointer Rec, Integer ID);
    virtual Byte GetRecordStatus(const void* Rec);
    virtual void SetRecordStatus(Pointer Rec, Byte AStatus);
    virtual Integer GetNextID() { return ++LastID; }
    virtual void CheckDeletedRecord(Pointer Rec) { (void)Rec; }
    virtual Pointer InitRecord();
    virtual void DoneRecord(Pointer Rec);
    virtual Pointer CopyRecord(Pointer Rec, bool Full);
    virtual void MoveRecord(Pointer Source, Pointer Dest, bool Full);
    virtual Pointer InitTempRecord();
    virtual void DoneTempRecord(Pointer Rec) { DoneRecord(Rec); }
    virtual bool IsEqualRecords(const void* Rec1, const void* Rec2);
    virtual void ResetRecordsId();
    virtual bool CheckRecord(Pointer Rec) { return !OnFilter || OnFilter(Rec); }

    // Value access (the sectors call these for every value).
    Byte* GetSectorDataPtr(Pointer Rec, Integer AOffset) {
        return static_cast<Byte*>(Rec ? Rec : GetRecord()) + AOffset;
    }
    bool ReadSector(void* Buffer, Integer AOffset, Integer ASize) {
        Byte* p = SlotAddress(AOffset);
        if (!p) return false;
        bool present = (p[ASize] & 1) != 0;
        if (present && Buffer) std::memcpy(Buffer, p, size_t(ASize));
        return present;
    }
    bool WriteSector(const void* Buffer, Integer AOffset, Integer ASize) {
        Byte* p = SlotAddress(AOffset);
        if (!p) return false;
        if (!moving_) p[ASize] = Buffer ? 3 : 2;
        if (Buffer) std::memcpy(p, Buffer, size_t(ASize));
        else std::memset(p, 0, size_t(ASize));
        return Buffer != nullptr;
    }
    Byte ReadSectorStatus(Integer AOffset, Integer ASize) {
        Byte* p = SlotAddress(AOffset);
        return p ? p[ASize] : 0;
    }
    void WriteSectorStatus(Integer AOffset, Integer ASize, Byte AStatus) {
        if (Byte* p = SlotAddress(AOffset)) p[ASize] = AStatus;
    }
    // The slot of a value about to be written in place: status 3 is set (unless moving).
    Byte* WriteSlot(Integer AOffset, Integer ASize) {
        Byte* p = SlotAddress(AOffset);
        if (p && !moving_) p[ASize] = 3;
        return p;
    }
    // The slot of a present value, or nil.
    Byte* PresentSlot(Integer AOffset, Integer ASize) {
        Byte* p = SlotAddress(AOffset);
        return p && (p[ASize] & 1) ? p : nullptr;
    }
    // The address of a value slot in the current record or calculation buffer; nil for -1.
    Byte* SlotAddress(Integer AOffset) {
        if (AOffset >= 0) return static_cast<Byte*>(GetRecord()) + AOffset;
        if (AOffset == -1) return nullptr;
        return CheckCalcBuffer() + (AOffset & 0x7FFFFFFF);
    }

    // Records.
    Pointer GetRecord() {
        if (TempBuffer) return TempBuffer;
        return RecordAt(recordIndex_);
    }
    // The list record at Index; EListError when there is none.
    Pointer RecordAt(Integer Index) const {
        if (Cardinal(Index) >= Cardinal(Count())) TList::Error(SListIndexError, Index);
        return List()[Index];
    }
    Integer GetDataID() { return GetRecordID(GetRecord()); }
    Byte GetDataStatus() { return GetRecordStatus(GetRecord()); }
    Integer InsertRecord(Pointer Rec, Integer Index);
    Integer AppendRecord(TVarRecs Values);
    void Clear(bool All);

    // Editing.
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void DeleteRecord(Integer Index);
    void CheckModified() {
        if (editRecord_) Post();
    }
    void RecordChanged();

    // Cursor.
    void SetRecordIndex(Integer Index);
    bool SetToRecord(Integer Index);
    bool RecordIndexValid() const { return RecordIndexValid(recordIndex_); }
    bool RecordIndexValid(Integer Index) const { return Index >= 0 && Index < Count(); }
    bool CheckIndex(Integer Index);
    bool CheckRecordAt(Integer Index) { return CheckRecord(Get(Index)); }
    void MoveBy(Integer N);
    void First();
    void Next() {
        CheckModified();
        // The common step onto the next record of the range, as MoveBy(1) takes it.
        Integer from = recordIndex_, to = from + 1;
        if (to >= GetFirstIndex() && to <= GetLastIndex()) {
            recordIndex_ = to;
            status_ = lsCurrent;
            bool visible = CheckRecord(List()[to]);
            if (!visible) status_ = lsDisabled;
            CheckCalcSectors();
            if (visible) return;
            ContinueMove(1, from);
            return;
        }
        MoveBy(1);
    }
    void Prior() {
        CheckModified();
        MoveBy(-1);
    }
    void Last();
    bool Bof() const {
        return Count() == 0 || status_ == lsEmpty || status_ == lsBof || GetLastIndex() < GetFirstIndex();
    }
    bool Eof() const {
        return Count() == 0 || status_ == lsEmpty || status_ == lsEof || GetLastIndex() < GetFirstIndex();
    }
    void Resync();
    Integer GetFirstIndex() const { return RangeFirst; }
    Integer GetLastIndex() const { return Count() - 1 - RangeTail; }
    Integer GetRecordCount();
    bool GetFiltered() const { return bool(OnFilter); }

    // Calculated sectors.
    void CalculateSectors(Pointer Rec);
    Byte* CheckCalcBuffer();
    void AssignCompareSectors(TCompareSectorsProc Proc);
    void InitCompares();

protected:
    void CheckListOperation(Pointer Item, Integer Index, TListOperation Operation) override;
    // Frees the calculation buffers, releasing the indirect values they hold.
    void FreeCalcBuffers();

    bool active_ = false;
    bool calculating_ = false;
    bool settingOrder_ = false;
    bool moving_ = false;
    Integer editState_ = 0;
    Integer recordSize_ = 0;
    Integer idOffset_ = 0;
    Integer calcSize_ = 0;
    Integer sectorCount_ = 0;
    Integer indirectCount_ = 0;
    Integer recordIndex_ = 0;
    TRelationStatus status_ = lsEmpty;
    Pointer editRecord_ = nullptr;
    // The list record an edit copies and writes back to (nil after it left the list).
    Pointer editSource_ = nullptr;
    Pointer searchRecord_ = nullptr;
    Pointer searchInUse_ = nullptr;
    Pointer rangeStartRecord_ = nullptr;
    Pointer rangeEndRecord_ = nullptr;
    Pointer lastCalculated_ = nullptr;
    Byte* calcMain_ = nullptr;
    Byte* calcSearch_ = nullptr;
    Byte* calcRangeStart_ = nullptr;
    Byte* calcRangeEnd_ = nullptr;
    Byte* calcCurrent_ = nullptr;

private:
    void ForgetRecord(Pointer Rec);
    // The walk of MoveBy from the current index, N visible records to go.
    void ContinueMove(Integer N, Integer LastGood);
    Integer FindSectorIndexDepth(const AnsiString& Name, Integer Depth);
};

// The common case inline: a stored sector read from TempBuffer or the cursor's list record.
inline Byte* TSector::Present() {
    Integer ofs = Offset;
    if (ofs >= 0) {
        TRelation* r = Relation;
        Byte* rec = static_cast<Byte*>(r->TempBuffer);
        Integer at = r->RecordIndex();
        if (!rec && Cardinal(at) < Cardinal(r->Count())) rec = static_cast<Byte*>(r->List()[at]);
        if (rec) {
            Byte* p = rec + ofs;
            return (p[SlotSize] & 1) ? p : nullptr;
        }
    }
    return PresentSlow();
}
inline Byte* TSector::Writable() { return Relation->WriteSlot(Offset, SlotSize); }
inline bool TSector::GetData(void* Buffer) { return Relation->ReadSector(Buffer, Offset, SlotSize); }
inline void TSector::SetData(const void* Buffer) { Relation->WriteSector(Buffer, Offset, SlotSize); }
