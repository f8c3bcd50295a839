// The relation: the library's in-memory table, a list of flat record buffers with a list
// of sectors (SectorClasses.h) laid out over them.
//
// Record buffer (one malloc'ed block of RecordSize bytes, no alignment):
//   | for each stored sector, in list order | SlotSize bytes | the value               |
//   |                                       | 1 byte         | status: bit 0 present,  |
//   |                                       |                | bit 1 modified          |
//   | record ID                             | 4 bytes        | int32                   |
//   | record status                         | 1 byte         | 1 after creation        |
// IdOffset is the sum of SlotSize + 1 over the stored sectors; RecordSize = IdOffset + 5.
// Calculated sectors have the same value/status pairs in the relation's calculation buffers.
// Record blocks come from the C heap: a record may move to another relation of the same layout.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/zvIntf.h"
#include "platform/classes/Lists.h"
#include "platform/classes/Streams.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/Methods.h"
#include "platform/rtl/ResStrings.h"
#include "platform/rtl/Sets.h"
#include "relation/SectorClasses.h"

enum TListOperation : Byte { loInsert, loRemove, loChange };
enum TRelationStatus : Byte { lsEmpty, lsBof, lsEof, lsDisabled, lsCurrent };

// The edit state of a relation.
enum TEditState : Byte { esBrowse, esEdit, esAppend, esInsert };

// The record status byte: 1 after creation; setting exactly rsCreated also clears the
// modified bit of every stored value.
constexpr Byte rsCreated = 1;
// The bytes after the stored values: the 32-bit record ID and the record status byte.
constexpr Integer kRecordTailSize = 5;
// The largest sector Size: one such sector and the record tail still fit 32 bits.
constexpr Integer kMaxSectorSize = 0x7FFFFFFF - 1 - kRecordTailSize;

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
using TCompareSectorsProc =
    std::function<Integer(TSector* Sector, const void* Rec1, const void* Rec2)>;
using TRecordFilter = std::function<bool(Pointer Rec)>;
// A three-way compare of two records (or of a record and a key record).
using TRecordCompare = TMethod<Integer(const void* Rec1, const void* Rec2)>;

class TExpressionList;
struct TNumberCompare;
class TLongBufSectorStream;
struct TValRec;
namespace sectors_detail {
struct TKeyPlan;
struct TKeyStep;
}  // namespace sectors_detail

// The 12-byte label before each section of a relation file.
struct TSectionLabel {
    Integer SectionSize = 0;  // bytes of the body after the label
    Integer SectionId = 0;    // 1 Information, 2 SectorInfo, 3 ConstData, 4 VarData
    Integer FixedSize = 0;    // bytes of the body's fixed part before its items
};
// The information block of a relation file: the hook fills it on save and gets it on load.
using TGetInformationProc = std::function<void(TRelation* Relation, std::vector<Byte>& Block)>;
using TSetInformationProc =
    std::function<void(TRelation* Relation, const Byte* Block, Integer Size)>;
using TPumpRecordProc =
    std::function<void(TRelation* Relation, Pointer Rec, Integer Index, Integer Count)>;

// How values are assigned to a list of sectors: test each value first; raise on a refused
// value instead of giving -1; raise on more values than sectors; raise on fewer.
enum TAssignOption : Byte { aoCheckData, aoError, aoHiError, aoLoError };
using TAssignOptions = TSet<TAssignOption>;

// What a saved view keeps.
enum TViewLimit : Byte { vlOrder, vlRange, vlFilter, vlStatusFilter, vlOnFilter };
using TViewLimits = TSet<TViewLimit>;

// One saved view.
struct TStateInfo {
    Pointer RangeStart = nullptr;
    Pointer RangeEnd = nullptr;
    Integer StartCount = 0;
    Integer EndCount = 0;
    Integer RangeFirst = 0;
    Integer RangeTail = 0;
    AnsiString Order;
    AnsiString Filter;
    Byte StatusFilter = 0;
    TRecordFilter OnFilter;
    Integer RecordIndex = 0;
    TViewLimits Limits;
    TRelationStatus Status = lsEmpty;
    bool RangeSaved = false;
};

// Keyed search flags.
enum : Integer {
    sfLastEqual = 4,        // of equal records take the last that passes
    sfFirstEqual = 8,       // of equal records take the first that passes
    sfWholeList = 0x10,     // ignore the range and the filter
    sfCalcSearch = 0x10000  // compute the searched record's calculated sectors first
};
// Scanning search (Locate) options.
enum : Integer {
    loCaseless = 1,       // texts compare without case
    loPartial = 2,        // a text key matches where it occurs anywhere in the value
    loForward = 4,        // start after the current record
    loBackward = 8,       // start before the current record, step backwards
    loAllRecords = 0x10,  // the whole list, the filter ignored
    loFromEdge = 0x20,    // with loForward / loBackward: start at the range's first / last record
    loNullExact = 0x40  // a null key matches only a null value (non-text sectors without NullOrder)
};
// How many records ahead a walk over the list starts loading.
constexpr Integer kWalkAhead = 16;
// The deepest view stack.
constexpr Integer kMaxViewDepth = 255;
// The record status bit of the static filter cache: set when the record fails the filter.
constexpr Byte rsFilteredOut = 0x20;

class TRelation : public TCheckList, public IRelation {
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
    TEditState EditState() const { return editState_; }
    Pointer EditRecord() const { return editRecord_; }

    // Life.
    void Open();
    void Close();
    void Reset() { Open(); }
    void SetActive(bool Value);

    // Sectors.
    TSector* AddSector(const AnsiString& Name, Word DataType, Integer Size = 0,
                       Pointer Data = nullptr, TClass SectorClass = nullptr);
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
    // Called on every record a cursor move visits; does nothing here. While a class keeps this
    // one, a move passes over records the filter hides without calling it.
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
    // Whether a record passes the filters (status mask, expression, OnFilter, or the cache).
    virtual bool CheckRecord(Pointer Rec);

    // Value access (the sectors call these for every value). A descendant may override them;
    // while none is overridden the sectors reach the slots directly (SectorsInline.h).
    virtual Byte* GetSectorDataPtr(Pointer Rec, Integer AOffset);
    virtual bool ReadSector(void* Buffer, Integer AOffset, Integer ASize);
    virtual bool WriteSector(const void* Buffer, Integer AOffset, Integer ASize);
    virtual Byte ReadSectorStatus(Integer AOffset, Integer ASize);
    virtual void WriteSectorStatus(Integer AOffset, Integer ASize, Byte AStatus);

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

    // The list's own operations keep the record life cycle on a relation: a record that
    // leaves the list is reported (loRemove) and, unless extracted, freed with DoneRecord; a
    // record that enters it is reported (loInsert). Clear() deletes every record.
    void Clear() override;
    Integer Remove(Pointer Item);
    Pointer Extract(Pointer Item);
    void Put(Integer Index, Pointer Item);
    void Exchange(Integer Index1, Integer Index2);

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
        Integer last = GetLastIndex();
        if (to >= GetFirstIndex() && to <= last) {
            recordIndex_ = to;
            status_ = lsCurrent;
            // A walk in key order reads records scattered over the heap: the one a few steps
            // ahead starts loading now.
            if (to + kWalkAhead <= last) {
                const Byte* ahead = static_cast<const Byte*>(List()[to + kWalkAhead]);
                __builtin_prefetch(ahead);
                __builtin_prefetch(ahead + recordSize_ - 1);
            }
            // The long value of the record half as far ahead, whose record has loaded by now
            // (a prefetch of a stale handle in a null slot does no harm).
            if (walkIndirectOfs_ >= 0 && to + kWalkAhead / 2 <= last) {
                if (const Byte* near = static_cast<const Byte*>(List()[to + kWalkAhead / 2])) {
                    const Byte* h;
                    std::memcpy(&h, near + walkIndirectOfs_, sizeof h);
                    if (h) __builtin_prefetch(h - 4);
                }
            }
            bool visible = PassesUnchecked() || CheckRecord(List()[to]);
            if (!visible) status_ = lsDisabled;
            if (!keepsCalcCheck_) CheckCalcSectors();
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
        return Count() == 0 || status_ == lsEmpty || status_ == lsBof ||
               GetLastIndex() < GetFirstIndex();
    }
    bool Eof() const {
        return Count() == 0 || status_ == lsEmpty || status_ == lsEof ||
               GetLastIndex() < GetFirstIndex();
    }
    void Resync();
    Integer GetFirstIndex() const { return RangeFirst; }
    Integer GetLastIndex() const { return Count() - 1 - RangeTail; }
    Integer GetRecordCount();
    bool GetFiltered() const {
        return statusFilter_ != 0 || filterExp_ != nullptr || bool(OnFilter);
    }

    // Calculated sectors.
    void CalculateSectors(Pointer Rec);
    Byte* CheckCalcBuffer();
    void AssignCompareSectors(TCompareSectorsProc Proc);
    void InitCompares();

    // ---- order and keys (SectorsOrder.cpp) ---------------------------------------------
    // Key sectors in order of significance.
    std::vector<TSector*> Keys;
    // The leading keys a keyed search, the range start and the range end compare.
    Integer SearchCount = 0;
    Integer StartCount = 0;
    Integer EndCount = 0;

    void SetOrder(const AnsiString& Order);
    AnsiString GetOrder() { return GetSectorList(Keys); }
    void SortRange(const AnsiString& Order);
    void CompareRange(const TRecordCompare& Compare);
    void SortRecords(const TRecordCompare& Compare);
    void QuickSort(Integer L, Integer R, const TRecordCompare& Compare);
    AnsiString GetSectorList(const std::vector<TSector*>& List) const;
    void SetSectorList(std::vector<TSector*>& List, const AnsiString& Names);
    Integer GetKeyCount() const { return Integer(Keys.size()); }
    TSector* GetKeySector(Integer Index) const { return Keys.at(size_t(Index)); }
    Integer KeySectorIndex(TSector* Sector) const;
    TSector* KeySectorFind(const AnsiString& Names) const;
    Integer CompareRecords(const void* Rec1, const void* Rec2);
    Integer SearchRecords(const void* Rec1, const void* Rec2);
    Integer CompareStartRecords(const void* Rec1, const void* Rec2);
    Integer CompareEndRecords(const void* Rec1, const void* Rec2);
    void AjustCurrentRecord(const TRecordCompare& Compare);

    Integer SetSectorValues(const std::vector<TSector*>* List, TVarRecs Values,
                            TAssignOptions Options);
    Integer SetKeyValues(TVarRecs Values, TAssignOptions Options) {
        return SetSectorValues(&Keys, Values, Options);
    }
    Integer SetVarValues(const std::vector<TSector*>* List, const Variant& Values,
                         TAssignOptions Options);
    void CheckSearchCount(Integer KeyCount, Integer ValueCount, TAssignOptions Options);
    Variant GetSectorValues(const AnsiString& Names);

    bool FindKey(TVarRecs Values) { return FindKey(Values, sfWholeList); }
    bool FindKey(TVarRecs Values, Integer Flags);
    bool FindKeyVar(const Variant& Values, Integer Flags);
    bool FindIndex(Pointer Rec, Integer& Index, Integer Flags, const TRecordCompare& Compare);
    bool FindRecord(Pointer Rec, Integer Flags, const TRecordCompare& Compare);
    bool CheckNearIndex(Pointer Rec, Integer& Index, Integer Flags, const TRecordCompare& Compare);
    void CheckIn(Integer& Index, Pointer Rec);
    void CheckOut(Integer& Index, Pointer Rec);

    // ---- scanning search, ranges, views and filters (SectorsSearch.cpp) ----------------
    bool InitSearch(const AnsiString& Names, Integer Options);
    Pointer GetSearchRec();
    bool Locate(const AnsiString& Names, const Variant& Values, Integer Options);
    Integer LocateRecord(const AnsiString& Names, const Variant& Values, Integer Options);
    Integer FindData(const AnsiString& Names, TVarRecs Values, Integer Options, Pointer& Rec);
    Integer FindData(const std::vector<TSector*>* List, Pointer KeyRec, Integer Options,
                     Pointer& Rec);
    bool Search(const AnsiString& Names, TVarRecs Values);
    Integer FindMatch(Integer Options, const TRecordFilter& Match);
    bool MatchLocate(Pointer Rec);
    bool MatchKeys(Pointer Rec);
    bool MatchStub(Pointer Rec) {
        (void)Rec;
        return true;
    }
    Integer FindFilter(const AnsiString& Text, Integer Options);
    Integer FindIDBuffer(Integer ID, Pointer& Rec);

    void SetRange(TVarRecs StartValues, TVarRecs EndValues);
    Integer SetScope(TVarRecs Values);
    void ApplyRange(Pointer StartRec, Pointer EndRec, Integer AStartCount, Integer AEndCount);
    void ResetRange();
    void DoneRange();
    void CheckRange();
    bool BufInRange(Pointer Rec);
    bool IsRanged() const { return rangeStartRecord_ != nullptr || rangeEndRecord_ != nullptr; }
    Pointer RangeStartRecord() const { return rangeStartRecord_; }
    Pointer RangeEndRecord() const { return rangeEndRecord_; }

    void PushView(TViewLimits Limits);
    bool PopView();
    void ResetView(TViewLimits Limits);
    void SaveRange() { PushView({vlRange}); }
    void RestoreRange();
    void SaveStateInfo(TStateInfo& Info);
    void LoadStateInfo(const TStateInfo& Info);
    Integer ViewDepth() const { return Integer(views_.size()); }

    void SetFilter(const AnsiString& Text);
    const AnsiString& GetFilter() const { return filterText_; }
    void SetOnFilter(const TRecordFilter& Proc);
    void SetStatusFilter(Byte Mask);
    Byte GetStatusFilter() const { return statusFilter_; }
    void SetStaticFilter(bool Value);
    bool GetStaticFilter() const { return staticFilter_; }
    bool FilterCacheValid() const { return filterCacheValid_; }
    void UpdateFilter();
    TExpressionList* CreateExp(const AnsiString& Text, bool OnBuffer);
    void ExpBind(TValRec& Value, const AnsiString& Name);
    void ExpEval(TValRec& Value);

    // ---- clones (SectorsClone.cpp) -------------------------------------------------------
    // The relation whose records this one shares (one reference is held on it), or nil.
    TRelation* CloneSource = nullptr;
    // Makes this relation a clone of Source (of Source's own source when Source is a clone)
    // and opens it; nil makes it an ordinary relation again.
    void CloneFrom(TRelation* Source);
    // Registers (Add) or unregisters a clone of this relation.
    void CloneNotify(TRelation* Clone, bool Add);
    // Closes every clone, the last registered first.
    void DoneClones();
    // A sharing clone takes its own copy of the source's record list.
    void AllocIndex();
    // Shares Source's record list (its list object, so Source's growth is seen here); an own
    // copy is dropped first. Nil drops the list reference.
    void SetToIndex(TRelation* Source);
    bool OwnIndex() const { return CloneSource != nullptr && !SharesStore(); }
    Integer CloneCount() const { return Integer(clones_.size()); }
    TRelation* GetClone(Integer Index) const { return clones_.at(size_t(Index)); }
    Integer _AddRef() { return ++RefCount; }
    // Frees the relation when the last reference goes (never one made with RefCounted false).
    Integer _Release();

    // ---- walks over rows (SectorsEnum.cpp) -----------------------------------------------
    // A row enumerator (TRelRowsEnum) over the range, or the whole list with status bit 4;
    // the low four bits are a record status mask; SkipRecord is never returned; a non-empty
    // Filter is compiled and must hold for every row returned.
    ComPtr<IEnumPointer> NewRowsEnum(Integer Status, Pointer SkipRecord, const AnsiString& Filter);
    // Calls Proc with each row Enum gives (nil: the range's visible rows) as TempBuffer;
    // TempBuffer is put back afterwards, also when Proc raises. Returns the rows visited.
    Integer ListRows(const std::function<void()>& Proc, IEnumPointer* Enum);
    // The aggregates of the named sectors over the rows (agList past the aggregations given):
    // Null without names, the value for one name, else an array in name order.
    Variant ListValues(const std::vector<AnsiString>& Names,
                       const std::vector<TAggregation>& Aggregations, IEnumPointer* Enum);
    // Assigns Values to the named sectors on every row (a sector without a value is
    // cleared); returns the rows handled.
    Integer FillValues(const std::vector<AnsiString>& Names, TVarRecs Values, IEnumPointer* Enum);

    // ---- the relation file and pumping (SectorsFile.cpp) --------------------------------
    TGetInformationProc OnGetInformation;
    TSetInformationProc OnSetInformation;
    TPumpRecordProc OnPumpRecord;

    void SaveData(TStream* Stream);
    void SaveToFile(const AnsiString& FileName);
    // False when the stream is not a relation file of a version this reader knows (nothing
    // is loaded); a damaged file raises and leaves the relation open and empty.
    bool LoadData(TStream* Stream, Integer Flags);
    bool LoadFromFile(const AnsiString& FileName);
    void ReadSectorInfo(Integer Version, const TSectionLabel& Label, TStream* Stream);
    void ReadConstData(Integer FixedSize, Integer SectionSize, Integer Flags, TStream* Stream);
    void ReadVarData(Integer FixedSize, Integer SectionSize, TStream* Stream);
    void InternalPumpData(TRelation* Source, bool KeepIDs);
    void PumpData(TRelation* Source) { InternalPumpData(Source, false); }
    // The older fixed-header format, read into this relation's sectors; false when the header
    // is not one (nothing is loaded).
    bool LoadOldData(TStream* Stream, Integer ChunkSize, bool KeepIDs);
    // Bytes of one record in the file form (32-bit slots).
    Integer WireRecordSize() const;

    // ---- IRelation (SectorsX.cpp) -------------------------------------------------------
    HRESULT QueryInterface(const TIID& iid, void** obj) override;
    uint32_t AddRef() override { return uint32_t(_AddRef()); }
    uint32_t Release() override { return uint32_t(_Release()); }
    int32_t SafeCallException(const TObject* exceptObject) override;
    HRESULT raw_InitRecord(Pointer* Rec) override;
    HRESULT raw_DoneRecord(Pointer Rec) override;
    HRESULT raw_Get_TempBuffer(Pointer* Value) override;
    HRESULT raw_Set_TempBuffer(Pointer Value) override;
    HRESULT raw_Get_Item(Integer Index, Pointer* Value) override;
    HRESULT raw_Get_Count(Integer* Value) override;
    HRESULT raw_Insert() override;
    HRESULT raw_Append() override;
    HRESULT raw_Edit() override;
    HRESULT raw_Post() override;
    HRESULT raw_Delete() override;
    HRESULT raw_Reset() override;
    HRESULT raw_First() override;
    HRESULT raw_Prior() override;
    HRESULT raw_Next() override;
    HRESULT raw_Last() override;
    HRESULT raw_Locate(const WideString& Fields, const Variant& Values, Integer Options,
                       WordBool* Found) override;
    HRESULT raw_Bof(WordBool* Value) override;
    HRESULT raw_Eof(WordBool* Value) override;
    HRESULT raw_Get_RecordCount(Integer* Value) override;
    HRESULT raw_Get_Sector(Integer Index, ISector** Value) override;
    HRESULT raw_Get_Order(WideString* Value) override;
    HRESULT raw_Set_Order(const WideString& Value) override;
    HRESULT raw_SectorByName(const WideString& Name, ISector** Value) override;
    HRESULT raw_FindSector(const WideString& Name, ISector** Value) override;
    HRESULT raw_Get_SectorCount(Integer* Value) override;
    HRESULT raw_Get_DataID(Integer* Value) override;
    HRESULT raw_FindKey(const Variant& Values, WordBool* Found) override;
    HRESULT raw_SetRange(const Variant& StartValues, const Variant& EndValues) override;
    HRESULT raw_SetScope(const Variant& Values, Integer* Count) override;
    HRESULT raw_ResetRange() override;
    HRESULT raw_SaveRange() override;
    HRESULT raw_RestoreRange() override;
    HRESULT raw_Get_DataBuffer(Pointer* Value) override;
    // A range from two Variant key lists: two new bound records (separate even for a
    // scope); a refused value or too many values drops the range and raises.
    void SetRangeVar(const Variant& StartValues, const Variant& EndValues);
    // The first record of the whole list (the filter ignored) whose Fields match Values:
    // Rec and Index, or nil and -1.
    void _FindData(const AnsiString& Fields, const Variant& Values, Pointer& Rec, Integer& Index);

protected:
    void CheckListOperation(Pointer Item, Integer Index, TListOperation Operation) override;
    // A record taken out of the list by the platform list's own operations (through a TList
    // reference) is forgotten and, when deleted rather than extracted, freed.
    void Notify(Pointer Ptr, TListNotification Action) override;
    // Frees the calculation buffers, releasing the indirect values they hold.
    void FreeCalcBuffers();

    bool active_ = false;
    bool calculating_ = false;
    bool settingOrder_ = false;
    bool moving_ = false;
    TEditState editState_ = esBrowse;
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

    // ---- order, search, ranges, views and filters: state --------------------------------
    std::vector<TSector*> searchSectors_;
    Integer searchOptions_ = 0;
    // Per search sector of a partial Locate: the key folded once (nil entries: no fast path).
    std::vector<std::unique_ptr<AnsiString>> searchKeys_;
    void PrepareLocateKeys();
    bool searching_ = false;   // a search that uses the search record runs
    bool rangeSaved_ = false;  // the range records belong to a saved view
    std::vector<TStateInfo> views_;
    AnsiString filterText_;
    TExpressionList* filterExp_ = nullptr;
    // The filter as one comparison of a number sector, read straight from the record (nil:
    // the filter is evaluated as a whole). Owned; made and freed with filterExp_.
    TNumberCompare* filterCompare_ = nullptr;
    Byte statusFilter_ = 0;
    bool staticFilter_ = false;
    bool filterCacheValid_ = false;
    bool filterPending_ = false;
    // The calculated-key sort buffer: entries of (record address, key values), by address.
    std::vector<Byte> sortBuffer_;
    Integer sortEntrySize_ = 0;
    Integer sortEntryCount_ = 0;
    // The sort buffer entry of a record, or nil.
    Byte* SortBufferEntry(const void* Rec);
    // Sorts List[L..R] by CompareRecords, with the sort buffer when the keys call for it.
    void SortByKeys(Integer L, Integer R);
    void LayoutCalcSectors();
    bool SortByEntries(Integer L, Integer R);
    void BuildKeyPlan(sectors_detail::TKeyPlan& Plan, Integer N, bool WithId);
    bool FindIndexIn(Pointer Rec, Integer& Index, Integer Flags, const TRecordCompare& Compare);
    // The first key of every list record as an ordered number, in list order: a keyed search
    // bisects it in one cache line per probe and checks the place it gives against the records
    // on both sides, so a column that went out of step is found out, dropped and rebuilt once
    // enough searches have run since. Built for the key at KeyOfs of the given step kind.
    std::vector<uint64_t> keyColumn_;
    // Above the column, levels of every kKeyBlock-th entry of the level below (the last one of
    // at most four blocks): a search reads the top whole and one block of each level.
    static constexpr size_t kKeyBlock = 16;
    std::vector<std::vector<uint64_t>> keyLevels_;
    Integer keyColumnOfs_ = -1;
    Integer keyColumnKind_ = -1;
    // Searches made since the column was dropped (it is rebuilt when they reach a share of the
    // record count, so a list that changes between searches is not rebuilt for each).
    Integer keyColumnPending_ = 0;
    bool KeyColumnReady(const sectors_detail::TKeyStep& First);
    void DropKeyColumn();
    Integer FindMatchIn(Integer Options, const TRecordFilter& Match);
    void FilterChanged();
    // Frees the range records that saved views hold (the layout is about to go).
    void ReleaseViewRanges();
    void CheckNotSearching();
    Integer AddLoaded(Pointer Rec);

private:
    friend class TSector;
    // The slot helpers of the value access, defined in SectorsInline.h.
    inline Byte* SlotAddress(Integer AOffset);
    inline Byte* WriteSlot(Integer AOffset, Integer ASize);
    inline Byte* PresentSlot(Integer AOffset, Integer ASize);
    // Whether this class keeps every value-access slot of TRelation (set by InitRelation).
    bool KeepsValueAccess() const;
    // Sets each sector's read kind for the layout just made (Open), or General for all.
    void SetReadKinds(bool Open);
    // None of the value-access slots is overridden: sectors may reach slots directly.
    bool directSlots_ = false;
    // Set while LoadData empties the relation: the list keeps its array for the records to come.
    bool keepListCapacity_ = false;
    // This class keeps TRelation's CheckRecord (set by InitRelation).
    bool keepsCheckRecord_ = false;
    // The slot of the first stored long value (a handle), whose buffer a walk loads ahead;
    // -1 for none.
    Integer walkIndirectOfs_ = -1;
    // This class keeps TRelation's CheckCalcSectors (set by InitRelation).
    bool keepsCalcCheck_ = false;
    // SetRecordIndex on From, From + Step, ... until the cursor is on a record that passes the
    // filter, runs off the range or the range is empty (CheckCalcSectors left out: the caller
    // calls this only while it does nothing).
    void NextVisible(Integer From, Integer Step);
    // Whether Sector's numbers read straight from a record's slot (a stored integer or double
    // whose reads nothing overrides), as GetBufFloat reads them.
    bool ReadsNumberSlot(const TSector* Sector) const;
    // Every record passes CheckRecord: it is TRelation's and no filter is set.
    bool PassesUnchecked() const {
        return keepsCheckRecord_ && !GetFiltered() && !filterCacheValid_;
    }
    void ForgetRecord(Pointer Rec);
    // Removes the record at Index from the list (reporting loRemove) without freeing it.
    void TakeRecord(Integer Index);
    // The list position a record entering the list takes: its key place in the whole list
    // while keys are set, else Index (negative or past the end: the end).
    Integer EntryPlace(Pointer Rec, Integer Index);
    // Puts Rec into the list at EntryPlace (reporting loInsert) and returns its position.
    Integer PlaceRecord(Pointer Rec, Integer Index);
    // Moves the listed record at Index to its key place, the cursor staying on its record;
    // returns the record's new position.
    Integer MoveToKeyPlace(Integer Index);
    // Records whose freeing an operation in progress watches for (nil once freed).
    class TRecordWatch;
    std::vector<Pointer> watched_;
    // Above 0 while the relation itself takes records out of the list.
    Integer taking_ = 0;
    // The long-buffer streams open on records of this relation.
    friend class TLongBufSectorStream;
    std::vector<TLongBufSectorStream*> streams_;
    // The walk of MoveBy from the current index, N visible records to go.
    void ContinueMove(Integer N, Integer LastGood);
    Integer FindSectorIndexDepth(const AnsiString& Name, Integer Depth);
    // Clones of this relation, in registration order.
    std::vector<TRelation*> clones_;
    // A clone's side of InitRelation: the layout mirrors the source's.
    void InitCloneLayout();
    // The source removed Rec from its list: forget it, and drop it from an own list.
    void SourceRemoved(Pointer Rec);
};

// Fills an expression element from the sector in its Data on the record Rec (the evaluation
// code of an expression made by CreateExp with OnBuffer).
void ExpEvalBuf(Pointer Rec, TValRec& Value);
