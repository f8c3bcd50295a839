// Statics: TStaticSet, the dataset that keeps all its rows in memory in a relation (its
// data list, a TDataList), and the unit routines around it.
//
// The set is a TDataSet descendant that follows the platform's record-buffer protocol: a
// dataset buffer never copies row data, it points at a relation record. One sector of the
// data list belongs to each bound field: stored fields get stored sectors, calculated and
// lookup fields (under sdoUseCalcFields) calculated sectors that the set fills itself.
//
// Dataset record buffer (AllocRecordBuffer: header plus CalcFieldsSize, zero-filled):
//   | RecNo        | int32    | the record number shown for this buffer                    |
//   | Record       | pointer  | the relation record shown (nil when cleared)               |
//   | Index        | int32    | the record's index in the data list                        |
//   | BookmarkFlag | byte     | TBookmarkFlag                                              |
//   | PostMark     | byte     | 0; 1 after a modified record was posted from it, 2 inserted |
//   then the calculated-field area: per calculated or lookup field, at the field's Offset,
//   one has-data byte followed by the field's data.
// Bookmark (BookmarkSize bytes): | Index int32 | record ID int32 | Record pointer |. A
// bookmark is honoured only while its Record is still in the data list and still carries
// that ID, so a freed record whose address is reused never revives a stale bookmark.
//
// Field flag word: the DesignInfo word of each field of the set holds two flags: value 1 =
// modified since the last reset (FieldModified), value 2 = the Required flag parked while
// a post suspends it.
//
// Every record the data list frees goes through TDataList::CheckDeletedRecord first, which
// clears the dataset buffers that show it and drops it from the refresh marks; a list that
// closes or resets clears all buffers first. So no buffer keeps a freed record. Field
// writes outside a temporary record need one of the platform's write states.
//
// The rows come from the sections of the set's SQL script and are written back through
// them, recorded in the save list under cached updates (SaveList_, the cache's). With a
// query source the field definitions come from the first [PumpData] section's result;
// without one the set opens from its persistent fields or its field definitions.
//
// Ownership: the set owns its data list (created at open, released at close), its lists,
// buffers, master link and generator; fields are owned as the platform owns them. The unit
// state is the performance statistics (below). Everything runs on the caller's thread.
#pragma once

#include <memory>
#include <vector>

#include "core/WinUtils.h"
#include "data/QueryMan.h"
#include "data/zvDBUtils.h"
#include "platform/db/DataLinks.h"
#include "platform/db/DataSet.h"
#include "platform/db/Params.h"
#include "relation/Parsers.h"
#include "relation/Sectors.h"

class TStaticSet;
class THash;
class TSqlGen;
class TFileStorage;
class TSaveList;
class TSQLList;

// Strings longer than this get a long-string sector.
constexpr Integer MinStringSectorSize = 32;

// The options, held in one 32-bit word: member n = bit n.
enum TStaticDataOption : Byte {
    sdoUseTransaction,
    sdoKeepDataInFile,
    sdoLookupAll,
    sdoCheckMaster,
    sdoForceEditMode,
    sdoValidateFields,
    sdoLeaveDeletedRecords,
    sdoUseCalcFields,
    sdoForceUpdates,
    sdoCaseSensitive,
    sdoAutoFetch,
    sdoCalcRecNoOnFilter,
    sdoFastString,
    sdoIgnoreInc,
    sdoSqlGen,
    sdoAutoSql,
    sdoMultiRefresh,
    sdoDefaultFields,
    sdoNormNo,
    sdoNoOld,
    sdoKeepPrevValue,
    sdoSmallint,
    sdoStaticFilter,
    sdoNativeCompare,
    sdoEnumOrder,
    sdoKeepSize
};
using TStaticDataOptions = TSet<TStaticDataOption>;

// The operations reported by BeforeOperation and AfterOperation (hosts switch on the values).
enum TRecordOperation : Byte {
    roCancel,
    roOpen,
    roClose,
    roInsert,
    roEdit,
    roDelete,
    roRange,
    roPost,
    roScroll,
    roPump,
    roApplyUpdates,
    roCancelUpdates,
    roUpdate,
    roFilter,
    roOrder,
    roRefresh,
    roRevert,
    roFetch,
    roInit
};

// The kinds of event that DisableEvents suppresses.
enum TEventVacancy : Byte {
    evCalcFields,
    evDataChanged,
    evDataScrolled,
    evNewRecord,
    evBeforeOperation,
    evAfterOperation,
    evInternalUse,
    evFieldChange,
    evValidate
};
constexpr Integer EventVacancyCount = Integer(evValidate) + 1;

// InitTempBuffer / DoneTempBuffer: tfReset starts (or empties) the override stack; tfCalc
// recomputes the calculated fields into the temporary buffer.
enum TTempFlag : Byte { tfReset, tfCalc };
using TTempFlags = TSet<TTempFlag>;

// The record status kinds the status mask of UpdateRecordTypes filters on.
enum : Byte { usmUnmodified = 1, usmInserted = 2, usmModified = 4, usmDeleted = 8 };

using TRecordOperationEvent = std::function<void(TDataSet* DataSet, TRecordOperation Operation)>;
using TCompareRecordsEvent =
    std::function<bool(TStaticSet* Sender, const void* Rec1, const void* Rec2, Integer& Res)>;
using TCompareSectorsEvent = std::function<bool(TStaticSet* Sender, TSector* Sector,
                                                const void* Rec1, const void* Rec2, Integer& Res)>;
using TPumpRecordEvent = std::function<void(TDataSet* Sender, Integer Index, Integer Count)>;
using TComingRecordEvent = std::function<bool(TStaticSet* Sender, TDataSet* Source)>;
using TGenerateKeyEvent = std::function<Integer(TStaticSet* StaticSet)>;
using TListOperationEvent = std::function<void(TStaticSet* StaticSet, Pointer Item, Integer Index,
                                               TListOperation Operation)>;
using TDataListEvent = std::function<void(TRelation* DataList)>;
using TModifyQueryEvent = std::function<void(TObject* Sender, bool& CanModify)>;
using TBindSectorEvent = std::function<void(TStaticSet* Sender, TField* Field, bool& Handled)>;

// ---- SQL script and section runs ----------------------------------------------------------
//
// The SQL script is a text of sections: "[" ident "]", optionally "$R n" (the rows the
// statements of the following bodies must affect), then one or more "{" body "}"; inside a
// body "/* */" comments and quoted strings may hold braces. The set keeps it parsed as the
// section list (TSQLList). Reading SQLScript rebuilds the text from the section list, so text
// outside the bodies (comments, other "$" directives) is not kept.
//
// Macro values: names of fields, "EQ_"/"EQT_"/"OLD_"/"MAS_" forms and StdParams go into the
// statement as bound parameters ("?" through the query manager) or, where a section asks
// for text, as SQL literals (FieldToSQL: numbers as numbers, everything else quoted); the
// "_MultiID" list holds integer IDs only. Macroses values and OnGetSQLParameter answers are
// the host's own SQL fragments and are pasted as they stand, by design: a host must never
// put outside input into them.
//
// Performance statistics (unit state): with the components ini's [statics] perf not 0,
// every section run is timed per key; with bit value 2 the table is appended to
// "Zelvan.log" in the application's folder when the unit unloads.

// The kinds of section, in the order of their idents.
enum TSwapDataStatus : Byte {
    swPumpData,
    swInsertData,
    swModifyData,
    swDeleteData,
    swRefreshData,
    swGroupData,
    swSelectData,
    swRepumpData,
    swMapData
};
constexpr Integer SwapDataCount = Integer(swMapData) + 1;
extern const char* const SwapDataIdents[SwapDataCount];
// The update status of the execution bracket, and the generator's statement kind (TSQLKind).
extern const TUpdateStatus Swap2UpdateStatus[SwapDataCount];
extern const Byte Swap2SqlKind[SwapDataCount];

// Which record a bound value is read from: the current one, the relation's stored one, or
// the save list's copy.
enum TNeedOld : Byte { neoNone, neoOld, neoCache };
enum TEqOp : Byte { eqNone, eqEQ, eqEQT };
enum TParamAccept : Byte { paIgnore, paAccept, paDefault };

struct TPreparedParamRec {
    AnsiString Name;  // "OLD_" in front for a previous value
    const TPersistent* Source = nullptr;
    Smallint Count = 1;  // 2 for a time range
    TNeedOld OldMode = neoNone;
};
using TPreparedList = std::vector<TPreparedParamRec>;

// A section's expanded text and its bindings in order, kept for the records after the first
// of one apply while everything the expansion read is as it was (see ExpandSection).
struct TExpandedSection {
    AnsiString Source;  // the section's text it was expanded from
    AnsiString Text;
    TPreparedList Binds;
    Integer Run = 0;  // the apply it belongs to
    TSwapDataStatus Status = swPumpData;
    TStaticDataOptions Options;
    TMacroOptions MacroOptions;
    char MacroChar = 0;
    bool CacheOld = false;
    const void* Manager = nullptr;
};

struct TSQLRec {
    AnsiString Ident;
    Integer RowsToAffect = -1;
    AnsiString Text;
    Integer Handle = 0;  // the query manager's prepared handle; 0 = not prepared
    std::unique_ptr<TPreparedList> Params;
    bool OwnRows = false;
    std::unique_ptr<TExpandedSection> Expanded;
};

// The sections in script order, plus the spare record of generated statements.
class TSQLList {
public:
    Integer Count() const { return Integer(items_.size()); }
    TSQLRec* Items(Integer Index) const { return items_.at(size_t(Index)).get(); }
    TSQLRec* AddRecord();
    // A new record of Ident after the (Pos-1)-th section of Ident (Pos > 0 and present), at
    // the end when that one is missing, at the front for Pos <= 0; answers its index.
    Integer InsRecord(const AnsiString& Ident, Integer Pos);
    TSQLRec* IdentRec(const AnsiString& Ident, Integer N) const;
    Integer IdentIndex(const AnsiString& Ident, Integer N) const;
    Integer IdentCount(const AnsiString& Ident) const;
    // The next section of Ident from list position Pos (advanced past it); it becomes current.
    TSQLRec* NextRec(Integer& Pos, const AnsiString& Ident);
    // Takes the record out (the caller unprepares it first).
    void Delete(Integer Index) { items_.erase(items_.begin() + Index); }
    void Clear() {
        items_.clear();
        current_ = nullptr;
    }
    TSQLRec* Current() const { return current_; }
    void SetCurrent(TSQLRec* Value) { current_ = Value; }
    TSQLRec& Spare() { return spare_; }

private:
    std::vector<std::unique_ptr<TSQLRec>> items_;
    TSQLRec* current_ = nullptr;
    TSQLRec spare_;
};

// What OnGetSQLParameter is asked and answers.
struct TParamInfo {
    AnsiString Name;
    AnsiString Value;
    Integer Index = 0;
    TSwapDataStatus Status = swPumpData;
    TSQLParamType ParamType = sptSimple;
    TParamAccept Accept = paIgnore;
};

using TGetSQLParameterEvent = std::function<void(TStaticSet* Sender, TParamInfo* Info)>;
using TProcessSectionEvent = std::function<bool(TStaticSet* Sender, TSwapDataStatus Status,
                                                Integer Index, AnsiString& Text, Pointer Buffer)>;

// One line of the performance statistics.
struct TSSPerf {
    AnsiString Ident;
    Integer HitCount = 0;
    Integer Parse = 0;  // ms
    Integer Run = 0;    // ms
};
// The statistics flag: bit value 1 times section runs, 2 writes the log block at unit end.
extern Integer SSPerfFlag;
const std::vector<TSSPerf>& SSPerfRecords();
void SSPerfClear();
// Appends the statistics block to FileName; failures are ignored.
void SSPerfWriteLog(const AnsiString& FileName);
// Sets QueryManager of every TStaticSet directly owned by Owner (nothing for nil).
void LinkStaticSets(TComponent* Owner, TQueryManager* Manager);
// The unit's start and end: the dataset adapter of TStaticSet (TSSUtil, StaticsEnum.h) is
// registered and the statistics flag read; the end writes the statistics block.
void Statics_Init();
void Statics_Done();
// ---- end of SQL script and section runs ---------------------------------------------------

// ---- fetching, pumping and re-pumping rows --------------------------------------------------
//
// A pump copies the rows of a source dataset into relation records through a pump list that
// pairs each stored sector with a source field: pairs of the same layout are copied as raw
// bytes, others through a Variant or text. Records a refresh frees (rows the server no
// longer returns) go through the data list's CheckDeletedRecord first; a refresh never
// touches a record that is a pending insert (status 2): the server cannot know it.

class TClientDataSet;
enum TPumpKind : Byte { pkValue, pkSetData, pkBlob, pkRaw, pkRaw2 };
enum TAggrListKind : Byte { alkSimple, alkUnique };

struct TPumpInfo {
    Integer Offset = 0;  // the sector's data position; the has-data byte follows
    Integer Size = 0;
    std::vector<char> Buffer;  // the work buffer of truncated and long strings
    TField* Field = nullptr;
    TSector* Sector = nullptr;
    // Grouping's own parts (group maps).
    std::unique_ptr<TExpressionList> Expression;
    AnsiString Delimiter;
    TAggrListKind ListKind = alkSimple;
    TAggregation Aggregation = agNone;
    bool Converted = false;
    bool Truncate = false;
    bool Transliterate = false;
    TPumpKind Kind = pkValue;
    // The source is a client dataset whose stored values this item may read directly.
    TClientDataSet* Stored = nullptr;
};
using TPumpList = std::vector<std::unique_ptr<TPumpInfo>>;
// ---- end of fetching, pumping and re-pumping rows -------------------------------------------

// ---- cached updates: scopes and events of the save list ------------------------------------
// Which cached changes CancelUpdates and RollBackCache restore.
enum TRecordScope : Byte { rsAll, rsRange, rsView, rsCurrent };
using TSQLErrorEvent = std::function<void(TStaticSet* Sender, Exception* E, TSwapDataStatus Status,
                                          Integer Index, TQueryAction& Action)>;
// Status 2 inserted, 4 modified, 8 deleted; the data are relation records.
using TUpdateDataEvent =
    std::function<void(TStaticSet* Sender, Integer Status, Pointer OldData, Pointer NewData)>;
using TDataRestoreEvent = std::function<void(TStaticSet* Sender, Integer Status, Pointer Data)>;
class TStaticDeltaSet;
// ---- end of cached updates: section kinds, scopes and events ---------------------------------

// The relation that holds a static dataset's rows; usable alone (StaticSet nil).
class TDataList : public TRelation {
public:
    ZV_CLASS(TDataList, TRelation)
    TDataList() = default;
    TStaticSet* GetStaticSet() const { return staticSet_; }
    void SetStaticSet(TStaticSet* Value) { staticSet_ = Value; }

    // The list index of Rec, or -1: Hint when Rec stands there, else the last index (where
    // appended records are), else a scan of the list.
    Integer FindRecordIndex(Pointer Rec, Integer Hint) {
        if (RecordIndexValid(Hint) && List()[Hint] == Rec) return Hint;
        const Integer last = Count() - 1;
        if (last >= 0 && List()[last] == Rec) return last;
        return IndexOf(Rec);
    }

    // The set fills calculated sectors itself: it keeps TRelation's CheckCalcSectors, which does
    // nothing (so a walk passes over filtered-out records without calling it).
    // A freed record: buffers that show it lose it, and it leaves the refresh marks.
    void CheckDeletedRecord(Pointer Rec) override;
    // Closing (or resetting) frees every record at once: the set's buffers let go first.
    void DoneRelation() override;
    // Puts the cursor on Index with Status as they stand (the dataset's first and last).
    void SetCursor(Integer Index, TRelationStatus Status) {
        recordIndex_ = Index;
        status_ = Status;
    }

protected:
    // With the set's OnListOperation that event decides instead of the relation.
    void CheckListOperation(Pointer Item, Integer Index, TListOperation Operation) override;

private:
    TStaticSet* staticSet_ = nullptr;
};

class TStaticSet : public TDataSet {
public:
    ZV_COMPONENT(TStaticSet, TDataSet)
    explicit TStaticSet(TComponent* AOwner);
    ~TStaticSet() override;

    // ---- the dataset buffer header, and the bookmark (see the unit comment)
    struct TRecHeader {
        Integer RecNo;
        Pointer Record;
        Integer Index;
        Byte BookmarkFlag;
        Byte PostMark;
    };
    struct TStaticBookmark {
        Integer Index;
        Integer ID;
        Pointer Record;
    };
    static TRecHeader* Header(char* Buffer) { return reinterpret_cast<TRecHeader*>(Buffer); }
    static const TRecHeader* Header(const char* Buffer) {
        return reinterpret_cast<const TRecHeader*>(Buffer);
    }

    // ---- published properties
    char MacroChar() const { return MacroChar_; }
    void SetMacroChar(char Value) { MacroChar_ = Value; }
    Integer RowsToAffect() const { return RowsToAffect_; }
    // Also the count of every section without its own "$R".
    void SetRowsToAffect(Integer Value);
    const AnsiString& MasterFields() const { return MasterLink_->FieldNames(); }
    void SetMasterFields(const AnsiString& Value) { MasterLink_->SetFieldNames(Value); }
    TDataSource* MasterSource() const { return MasterLink_->DataSource(); }
    void SetMasterSource(TDataSource* Value);
    // The stored text while closed or Sorted, else the data list's current order.
    AnsiString IndexFieldNames() const;
    void SetIndexFieldNames(const AnsiString& Value);
    const AnsiString& KeyFieldNames() const { return KeyFieldNames_; }
    void SetKeyFieldNames(const AnsiString& Value) { KeyFieldNames_ = Value; }
    bool Sorted() const { return Sorted_; }
    void SetSorted(bool Value);
    TNullOrder NullOrder() const { return NullOrder_; }
    void SetNullOrder(TNullOrder Value);
    const AnsiString& NumberFields() const { return NumberFields_; }
    void SetNumberFields(const AnsiString& Value);
    const AnsiString& CaseFields() const { return CaseFields_; }
    void SetCaseFields(const AnsiString& Value);
    TQueryManager* QueryManager() const { return QueryManager_; }
    void SetQueryManager(TQueryManager* Value);
    // Rebuilt from the section list on every read (see the script format above).
    TStrings* SQLScript() const;
    TStrings* FieldAliases() const { return FieldAliases_.get(); }
    void SetFieldAliases(const TStrings* Value);
    TStrings* Macroses() const { return Macroses_.get(); }
    TParams* StdParams() const { return StdParams_.get(); }
    bool CachedUpdates() const { return CachedUpdates_; }
    void SetCachedUpdates(bool Value) { CachedUpdates_ = Value; }
    bool ReadOnly() const { return ReadOnly_; }
    void SetReadOnly(bool Value) { ReadOnly_ = Value; }
    TStaticDataOptions Options() const { return Options_; }
    void SetOptions(TStaticDataOptions Value);
    TMacroOptions MacroOptions() const { return MacroOptions_; }
    void SetMacroOptions(TMacroOptions Value) { MacroOptions_ = Value; }
    const AnsiString& FileName() const { return FileName_; }
    void SetFileName(const AnsiString& Value) { FileName_ = Value; }
    TFileStorage* FileStorage() const { return FileStorage_; }
    Integer BlobPageSize() const { return BlobPageSize_; }
    void SetBlobPageSize(Integer Value) { BlobPageSize_ = Value; }
    Integer TableId() const { return TableId_; }
    void SetTableId(Integer Value) { TableId_ = Value; }
    TUpdateRecordTypes UpdateRecordTypes() const;
    void SetUpdateRecordTypes(TUpdateRecordTypes Value);
    // The status mask UpdateRecordTypes is held as (1 unmodified, 2 inserted, 4 modified,
    // 8 deleted).
    Byte StatusMask() const { return StatusMask_; }

    // ---- published events (the platform's are inherited)
    TRecordOperationEvent BeforeOperation, AfterOperation;
    TCompareRecordsEvent OnCompareRecords;
    TCompareSectorsEvent OnCompareSectors;
    TPumpRecordEvent OnPumpRecord;
    TComingRecordEvent OnComingRecord;
    TGenerateKeyEvent OnGenerateKey;
    TListOperationEvent OnListOperation;
    TDataListEvent OnInternalCalc;
    TDataSetNotifyEvent OnDataChanged, OnDataScrolled;
    TModifyQueryEvent OnModifyQuery;
    TBindSectorEvent OnBindSector;

    // ---- the model
    TDataList* DataList() const { return DataList_; }
    TQueryManager* GetHasManager() const { return QueryManager_; }
    // The query manager's source dataset, or nil.
    TDataSet* GetQuerySource() const;
    bool KeepDataInFile() const {
        return Options_.Contains(sdoKeepDataInFile) && !FileName_.empty();
    }
    bool LeaveDeletedRecords() const { return Options_.Contains(sdoLeaveDeletedRecords); }
    bool ForceUpdates() const { return Options_.Contains(sdoForceUpdates); }
    // OnGenerateKey, else InternalGenerateKey.
    Integer GenerateKey();
    Integer KeyCounter() const { return KeyCounter_; }
    void SetKeyCounter(Integer Value) { KeyCounter_ = Value; }
    // The field by name (through the name hash while open), else by FieldAliases; nil.
    TField* FindField(const AnsiString& Name) const override;
    TField* FindFieldByAlias(const AnsiString& Name) const;
    // The fields of a ';'-separated list (FieldByName for each).
    std::vector<TField*> CreateFieldList(const AnsiString& Names) const;
    // Fills up to Capacity fields of the list into Fields; answers how many.
    Integer CreateFieldList(const AnsiString& Names, TField** Fields, Integer Capacity) const;
    void NeedRefresh();
    void ResetFieldModified(bool Value);
    // Finds or creates the StdParams parameter and sets its value.
    TParam* NeedParam(const AnsiString& Name, const Variant& Value, TFieldType FieldType,
                      TParamType ParamType);
    // Rebuilds the order map of a TStringsField's map sector from its item order.
    void EnumChanged(TField* Field);
    // Copies Source's fields (map FieldNames) into this closed set, then takes Source's
    // Active.
    void AssignFields(TDataSet* Source, const AnsiString& FieldNames);
    // From a dataset: its fields, then all its rows as stored (unmodified) records.
    void Assign(const TPersistent* Source) override;
    // True when data changed since it was last saved or loaded.
    bool DataModified() const { return DataModified_; }
    void SetDataModified(bool Value) { DataModified_ = Value; }

    // ---- record buffers and field access
    void InitTempBuffer(Pointer Record, TTempFlags Flags);
    void DoneTempBuffer(TTempFlags Flags);
    // The record the temporary buffer shows, or nil.
    Pointer TempRecord() const { return TempActive_ ? TempRecord_ : nullptr; }
    Variant GetFieldValues(const std::vector<TField*>& Fields);
    Variant BufFieldValue(Pointer Record, TField* Field);
    Variant BufFieldValues(Pointer Record, const std::vector<TField*>& Fields);
    Variant BufFieldValues(Pointer Record, const AnsiString& Names);
    Variant PrevFieldValue(TField* Field);
    // Takes a record out of the set (Remove) and/or frees it (Free), keeping the buffers safe.
    void DoneRecord(Pointer Record, bool Free, bool Remove);
    Pointer GetDataBuffer() const;
    void SetDataBuffer(Pointer Record);
    Byte GetDataStatus() const;
    void SetDataStatus(Byte Status);
    Integer GetDataID() const;
    Integer GetRecordIndex() const;
    void SetRecordIndex(Integer Index);
    void SetRecNo(Integer Value) override;
    bool BookmarkValid(TBookmark Bookmark) const override;
    Integer CompareBookmarks(TBookmark Bookmark1, TBookmark Bookmark2) const override;
    bool GetFieldData(TField* Field, void* Buffer) const override;
    using TDataSet::GetFieldData;
    void SetFieldData(TField* Field, const void* Buffer) override;
    using TDataSet::SetFieldData;
    TFieldClass GetFieldClass(TFieldType FieldType) const override;
    // The sector bound to Field (nil when none).
    TSector* FieldSector(const TField* Field) const;
    // Resets the cached record count and record number.
    void ResetRecordCaches();

    // ---- events and the update bracket
    void DisableEvents(std::initializer_list<TEventVacancy> Events);
    void EnableEvents(std::initializer_list<TEventVacancy> Events);
    bool EventDisabled(TEventVacancy Event) const { return Vacancy_[Event] != 0; }
    Integer EventCounter(TEventVacancy Event) const { return Vacancy_[Event]; }
    void BeginUpdate();
    void EndUpdate();
    Integer UpdateCount() const { return UpdateCount_; }
    Integer LastScrolledID() const { return LastScrolledID_; }
    void SetLastScrolledID(Integer Value) { LastScrolledID_ = Value; }
    virtual void DoOnDataChanged();
    virtual void DoOnDataScrolled();
    void DoBeforeOperation(TRecordOperation Operation);
    void DoAfterOperation(TRecordOperation Operation);

    TUpdateStatus UpdateStatus() const override;

    // ---- navigation, search, ranges, views, filters and master links (StaticsNav*.cpp)
    // Order.
    void CheckDataOrder();
    void CheckDataListOrder();
    // The order of a Sorted set: the compare event when it answers, else the relation's.
    Integer SortedCompare(const void* Rec1, const void* Rec2);
    void UpdateIndexFields();
    const std::vector<TField*>& IndexFields() const { return IndexFields_; }
    bool IsIndexFields(const AnsiString& Names) const;
    bool CanUseIndex(const AnsiString& IndexNames, const AnsiString& Names) const;
    void SortRange(const AnsiString& Names);
    // Search. Flags are the data list's scanning flags; the option bits loCaseInsensitive
    // 1 and loPartialKey 2.
    static Integer GetLocateOptions(TLocateOptions Options);
    bool Locate(const AnsiString& Names, const Variant& Values, TLocateOptions Options) override;
    bool LocateEx(const AnsiString& Names, const Variant& Values, Integer Flags);
    bool AdvLocate(const AnsiString& Names, const Variant& Values, TLocateOptions Options);
    bool LocateNext(const AnsiString& Names, const Variant& Values, TLocateOptions Options);
    Integer LocateIndex(const AnsiString& Names, const Variant& Values, Integer Skip,
                        Integer Flags);
    Integer LocateIndex(const AnsiString& Names, const Variant& Values, Integer Flags) {
        return LocateIndex(Names, Values, -1, Flags);
    }
    Variant Lookup(const AnsiString& Names, const Variant& Values,
                   const AnsiString& ResultFields) override;
    bool FindRecord(bool Restart, bool GoForward) override;
    bool Search(const AnsiString& Names, TVarRecs Values);
    bool FindKey(TVarRecs Values);
    bool FindKeyVar(const Variant& Value);
    Integer FindKeyIndex(TVarRecs Values);
    Integer SearchBuffer(const AnsiString& Names, TVarRecs Values, Pointer& Record);
    Integer FindKeyBuffer(TVarRecs Values, Pointer& Record);
    Integer FindFilterIndex(const AnsiString& FilterText, Integer Flags);
    void SetKey();
    bool GotoKey();
    void GotoNearest();
    void InitKeyBuffer(char*& Buffer, bool WithRecord);
    void DoneKeyBuffer(char*& Buffer, bool WithRecord);
    // Ranges and the master link.
    void SetRangeStart();
    void SetRangeEnd();
    void ApplyRange();
    void CancelRange();
    void SetRange(TVarRecs StartValues, TVarRecs EndValues);
    Integer SetScope(TVarRecs Values);
    bool IsRanged() const { return DataList_ && DataList_->IsRanged(); }
    virtual void CheckMasterRange();
    void MasterChanged();
    void MasterDisabled();
    TDataSource* GetDataSource() const override { return MasterLink_->DataSource(); }
    // Filter.
    void SetFilterText(const AnsiString& Value) override;
    void SetFiltered(bool Value) override;
    void SetOnFilterRecord(TFilterRecordEvent Value) override;
    void CheckDataFilter();
    void CheckDataListFilter();
    void UpdateFilter(bool On);
    bool FilterRecord(Pointer Record);
    // Views and positioning.
    void PushView();
    void PopView();
    Integer GetPushCount() const { return DataList_ ? DataList_->ViewDepth() : 0; }
    void ResetView(TViewLimits Limits);
    void SetViewLock(bool Lock);
    bool ViewLocked() const { return ViewLocked_; }
    void Synchronize();
    bool ResyncToBookmark(const TBookmarkStr& Bookmark);
    void ResyncToRecord(char* Buffer);
    void GotoNearBookmark(const TBookmarkStr& Bookmark);
    bool NextRow(AnsiString& Cursor);
    bool CanCalc(const TField* Field) const;
    // Data.
    void Clear();
    void ClearHide();
    void Reset();
    void ResetRecordsId();
    void Reopen();

private:
    // Scrolls to the data list's current record (scroll events, exact and centred).
    void ScrollToCursor();
    // Frees the key, range and filter buffers and drops held temporary states (at close).
    void DoneNavBuffers();
    void EnterSetKey();
    void LeaveSetKey();
    TDataSetState KeyState_ = dsInactive;  // the state dsSetKey was entered from
    bool KeyStateHeld_ = false;
    char* KeyBuffer_ = nullptr;        // the buffer field writes reach in dsSetKey
    char* SearchKeyBuffer_ = nullptr;  // SetKey's
    char* RangeStartBuffer_ = nullptr;
    char* RangeEndBuffer_ = nullptr;
    Integer RangeStartCount_ = 0;
    Integer RangeEndCount_ = 0;
    char* FilterBuffer_ = nullptr;  // the buffer of dsFilter
    bool ViewLocked_ = false;
    TDataSetState ViewLockState_ = dsInactive;
    struct TSetView {
        TFilterRecordEvent OnFilterRecord;
        Pointer Record;
        bool Filtered;
    };
    std::vector<TSetView> Views_;

public:
    // ---- row enumerators, value lists, provider support and detached batches (StaticsEnum.cpp)
    // Nil while closed; a filter text that does not compile raises.
    ComPtr<IEnumPointer> NewRowsEnum(Integer Status, const AnsiString& Filter);
    Variant ListRows(const std::vector<AnsiString>& Names,
                     const std::vector<TAggregation>& Aggregations, IEnumPointer* Rows);
    Variant ListValues(const std::vector<AnsiString>& Names,
                       const std::vector<TAggregation>& Aggregations, Integer Status,
                       const AnsiString& Filter);
    Integer FillValues(const std::vector<AnsiString>& Names, TVarRecs Values, Integer Status,
                       const AnsiString& Filter);
    // The list record the active buffer edits in dsEdit, else nil.
    Pointer EditSourceRecord() const;
    void PSEndTransaction(bool Commit) override;
    TParams* PSGetParams() override { return StdParams_.get(); }
    bool PSInTransaction() const override;
    void PSSetParams(TParams* AParams) override;
    void PSStartTransaction() override;
    // A detached batch keeps the query manager it took off the set: the set watches it, so
    // a manager freed meanwhile is known. Ref is the manager's address as the batch state
    // holds it; TakeBatchManager answers the manager (nil for Ref 0) and raises when it was
    // freed or never held.
    void HoldBatchManager(TQueryManager* Manager);
    TQueryManager* TakeBatchManager(Int64 Ref);

private:
    void ForgetBatchManager(TComponent* Component);
    struct TBatchHold {
        Int64 Ref;
        TQueryManager* Manager;  // nil once freed
    };
    std::vector<TBatchHold> BatchHolds_;

public:
    // ==== group maps ====================================================================
    // Groups Source's rows into the set by the group map Map (nil Source: GroupSelfData).
    void GroupData(TDataSet* Source, const AnsiString& Map);
    // Recomputes sectors of the set's own records by Map.
    void GroupSelfData(const AnsiString& Map);
    // The identifier binding and evaluation of group-map expressions (and of a pump map's
    // filter) over the source being grouped: "dest.X" is sector X of the record being
    // filled, "X.text" the edit text of source field X, any other name source field X.
    void ExpGroupBind(TValRec& Value, const AnsiString& Name);
    void ExpGroupEval(TValRec& Value);
    // The dataset a grouping reads (nil outside one).
    TDataSet* GroupSource() const { return GroupSource_; }

protected:
    // Record's save-list entry takes Status (ChangeUpdateStatus).
    virtual void GroupChangeUpdateStatus(Pointer Record, TUpdateStatus Status);

private:
    TDataSet* GroupSource_ = nullptr;

public:
    // ==== end of group maps =============================================================

    // ==== streams and file storage ======================================================
    // The set stream: the data list in the relation format, its information block (key
    // counter, updates-pending flag, current record ID: 3 x int32); with changes and
    // pending updates, then the cache list (int32 "KeyID", "Index", "Status", "Skip") and
    // the old values (the stored sectors; one Pocket record per entry). A stream starting
    // with the int32 0x00717E25 is the legacy relation form.
    virtual void SaveToStream(TStream* Stream, bool WithChanges);
    // Reads everything into temporaries first: the set's rows and cached changes are
    // replaced only when the whole stream read; a damaged stream raises and changes nothing.
    virtual void LoadFromStream(TStream* Stream, bool WithChanges);
    void SaveToFile(const AnsiString& FileName);
    // Nothing when the file does not exist.
    void LoadFromFile(const AnsiString& FileName);
    // The information hooks of the data list (12 bytes; a shorter block read is ignored).
    void SaveInformation(std::vector<Byte>& Block);
    void LoadInformation(const Byte* Block, Integer Size);
    // FileName when not empty, else Name: the set's stream in a file storage.
    AnsiString GetIdentName() const;
    TStream* CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
    // Copies the whole BLOB value into Stream (nothing for a nil field or stream).
    void SaveBlobToStream(TField* Field, TStream* Stream);
    // Leaves the old storage (RemoveStaticSet) and joins the new one (InsertStaticSet).
    void SetFileStorage(TFileStorage* Value);

    // One save-list entry as the stream reads and writes it.
    struct TStreamChange {
        Integer KeyID = 0;
        Pointer Buffer = nullptr;  // the data record; nil for a deletion taken out of the list
        Integer Index = 0;
        Byte Status = 0;           // 2 inserted, 4 modified, 8 deleted
        Pointer Pocket = nullptr;  // the record's former values (a data-list record)
        bool Skip = false;
    };

protected:
    // The save list as the stream sees it. StreamChanges: the save-list entries in KeyID
    // order (their Pockets stay theirs). AddStreamChange: appends an entry, which takes
    // Pocket (freed when the entry cannot be made); the record gets the entry's status.
    // CancelStreamChanges: all cached changes are cancelled (CancelUpdates), and entries
    // left by a set whose cached updates are off are dropped. Without a save list there are
    // no entries and appending raises.
    virtual std::vector<TStreamChange> StreamChanges();
    virtual void AddStreamChange(const TStreamChange& Change);
    virtual void CancelStreamChanges();
    // Whether loaded changes have a save list to go to.
    virtual bool StreamSaveListReady() const { return SaveList_ != nullptr; }
    // The stored data at open (the file storage, else FileName under KeepDataInFile), and
    // the save at close when modified.
    void LoadStoredData();
    void SaveStoredData();
    // Saves the set to its file storage under the ident name when the storage has a file
    // name; answers whether it did.
    bool SaveToFileStorage();

private:
    friend class TFileStorage;
    friend class TStaticBlobStream;
    // Data modified or updates pending.
    bool StoredModified();
    // A loaded information block's key counter, pending flag and current record ID.
    bool StreamPending_ = false;

public:
    // ==== end of streams and file storage ===============================================

protected:
    // ---- new virtual operations
    virtual TDataList* CreateDataList();
    virtual void ClearDataBuffers();
    virtual Integer InternalGenerateKey();

    // ---- model and fields
    // "StdParams": the standard parameters as a collection.
    void DefineProperties(TFiler* Filer) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void ClearBuffers() override;
    void OpenCursor(bool InfoQuery) override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return DataList_ && DataList_->Active(); }
    void InternalInitFieldDefs() override;
    // Rebuilds the field definitions from Source's (may be nil), renaming by Map.
    void InitFieldDefsFrom(TFieldDefs* Source, const TStrings* Map);
    void CreateFields() override;
    void BindSectors();
    void InitNumberSectors();
    void InitCaseSectors();
    void CheckStatusMask();
    void DataConvert(const TField* Field, const void* Source, void* Dest,
                     bool ToNative) const override;
    void FreeFieldBuffers() override;
    bool GetCanModify() const override;
    bool GetIsIndexField(const TField* Field) const override;
    void InternalHandleException() override {}
    void InternalRefresh() override;
    void DoOnNewRecord() override;

    // ---- the record-buffer protocol
    char* AllocRecordBuffer() override;
    void FreeRecordBuffer(char*& Buffer) override;
    Integer GetRecordSize() const override { return Integer(sizeof(TRecHeader)); }
    TGetResult GetRecord(char* Buffer, TGetMode GetMode, bool DoCheck) override;
    void InternalInitRecord(char* Buffer) override;
    void ClearCalcFields(char* Buffer) override;
    void CalculateFields(char* Buffer) override;
    Integer GetRecordCount() const override;
    Integer GetRecNo() const override;
    void GetBookmarkData(char* Buffer, void* Data) const override;
    void SetBookmarkData(char* Buffer, const void* Data) override;
    TBookmarkFlag GetBookmarkFlag(char* Buffer) const override;
    void SetBookmarkFlag(char* Buffer, TBookmarkFlag Value) override;
    void InternalGotoBookmark(void* Bookmark) override;
    void InternalSetToRecord(char* Buffer) override;
    void InternalFirst() override;
    void InternalLast() override;
    // The buffer a field access reads or writes, with the relation's current-record
    // override set to its record; nil when none resolves.
    char* GetActiveRecBuf(Pointer& Record) const;
    // GetFieldData past its in-place read of a browsed or filtered stored value.
    bool GetFieldDataGeneral(TField* Field, void* Buffer) const;
    void DataListCalcSectors(TRelation* Relation);

    // ---- editing: the direct path (the cached-update code records changes on it)
    void InternalEdit() override;
    void InternalPost() override;
    void InternalCancel() override;
    void InternalDelete() override;
    void InternalAddRecord(const void* Buffer, bool Append) override;

    // ---- notifications
    void DoBeforeOpen() override;
    void DoAfterOpen() override;
    void DoBeforeClose() override;
    void DoAfterClose() override;
    void DoBeforeInsert() override;
    void DoAfterInsert() override;
    void DoBeforeEdit() override;
    void DoAfterEdit() override;
    void DoBeforeScroll() override;
    void DoAfterScroll() override;
    void DoBeforeCancel() override;
    void DoAfterCancel() override;
    void DoBeforeDelete() override;
    void DoAfterDelete() override;
    void DoBeforePost() override;
    void DoAfterPost() override;

private:
    friend class TDataList;
    friend Variant GetCacheValue(TField* Field);
    void OpenDataList();
    void OpenFieldSource(AnsiString& MapText);
    void DoneEditBuf();
    void RestoreUpdateRow(bool& Valid);
    void ClearBufferRecord(Pointer Record);
    void FreeFieldHash();
    void SetFieldFlag(TField* Field, LongInt Bit, bool Value);
    Integer CountFilteredOut(Integer From, Integer To);

    // ---- properties
    char MacroChar_ = '@';
    Integer RowsToAffect_ = -1;
    AnsiString IndexFieldNames_;
    AnsiString KeyFieldNames_;
    bool Sorted_ = false;
    TNullOrder NullOrder_ = nulNone;
    AnsiString NumberFields_;
    AnsiString CaseFields_;
    TQueryManager* QueryManager_ = nullptr;
    std::unique_ptr<TStringList> SQLScript_;
    std::unique_ptr<TStringList> FieldAliases_;
    std::unique_ptr<TStringList> Macroses_;
    std::unique_ptr<TParams> StdParams_;
    bool CachedUpdates_ = false;
    bool ReadOnly_ = false;
    TStaticDataOptions Options_{sdoUseCalcFields};
    TMacroOptions MacroOptions_{moSkipComment, moSections};
    AnsiString FileName_;
    TFileStorage* FileStorage_ = nullptr;
    Integer BlobPageSize_ = 64;
    Integer TableId_ = -1;
    Byte StatusMask_ = usmUnmodified | usmInserted | usmModified;

    // ---- the model
    TDataList* DataList_ = nullptr;
    TMasterDataLink* MasterLink_ = nullptr;
    // The set's fields of the current order's key sectors, in key order: the detail fields
    // of the master link.
    std::vector<TField*> IndexFields_;
    // Owned by the script, cached-update and generator code of the set; nil until it runs.
    TSaveList* SaveList_ = nullptr;
    TSQLList* SQLList_ = nullptr;
    TSqlGen* SqlGen_ = nullptr;
    // Records marked for re-reading.
    std::vector<Pointer> RefreshMarks_;
    mutable THash* FieldHash_ = nullptr;
    // Sector per field number (FieldNo - 1), and per calculated field.
    std::vector<TSector*> FieldSectors_;
    // Per field number, the sector when a field read may copy its slot directly (a stored
    // sector of the plain sector class in a plain data list), else nil.
    std::vector<TSector*> DirectSectors_;
    void InitDirectSlots();
    std::vector<std::pair<TField*, TSector*>> CalcSectors_;
    bool FieldsCreated_ = false;
    // The query source holds the result of the first pump section, opened for the field
    // definitions: the first fetch pumps it instead of running the section again.
    bool FirstPumpOpen_ = false;

    // ---- cursor state
    mutable Integer RecordCountCache_ = 0;
    mutable bool RecordCountValid_ = false;
    Integer RecNoIndex_ = -1;    // the index the filtered-out count belongs to
    Integer RecNoFiltered_ = 0;  // records failing the check from the first index to it
    Integer LastScrolledID_ = -1;
    bool DataModified_ = false;
    Pointer EditRecord_ = nullptr;
    char* EditBuffer_ = nullptr;
    Pointer PrevRecord_ = nullptr;
    Integer KeyCounter_ = 0;
    bool Calculating_ = false;

    // The temporary-record override and its stack.
    char* TempDSBuffer_ = nullptr;
    Pointer TempRecord_ = nullptr;
    bool TempActive_ = false;
    struct TTempEntry {
        Pointer Record;
        bool Active;
    };
    std::vector<TTempEntry> TempStack_;

    // Event suppression counters: full Integers, so nesting never wraps.
    Integer Vacancy_[EventVacancyCount] = {};
    // The update bracket.
    Integer UpdateCount_ = 0;
    bool UpdateCalcRecNo_ = false;
    TBookmarkStr UpdateBookmark_;
    Integer UpdateRow_ = 0;
    // ---- cached updates: posting, the save list, applying and cancelling -------------------
    // Changes go to the save list while CachedUpdates is on (else they are written at once
    // under sdoForceUpdates, or stay in memory). ApplyUpdates writes the entries through the
    // [InsertData], [ModifyData] and [DeleteData] sections. Under sdoUseTransaction it runs in
    // a transaction of the query manager, and any failure there (a failed statement, a lost
    // connection, a row changed by another user under qaFail, an abort) rolls it back and
    // leaves the save list, its Skip marks, the records and their statuses exactly as before
    // the call. Outside a transaction each written entry is committed at once, so a failure
    // keeps the entries not yet written. After a statement affected another number of rows
    // than its section expects, OnSQLError answers: qaSkip marks the entry skipped (it stays,
    // and ApplyUpdates counts it), qaFail raises "Запись изменена другим пользователем",
    // qaAbort and qaRetry abort silently (the apply is not retried). An entry is applied with
    // its Skip mark cleared, so a skipped entry written by a later apply is committed.
public:
    // A Post inside a Post of the same set runs the platform's post; its failure passes on.
    void Post() override;
    bool UpdatesPending() const;
    bool GetIsModified() const { return DataModified_ || UpdatesPending(); }
    Integer ChangeCount(Integer Mask) const;
    bool GetRecordSkiped() const;
    void SetUpdateStatus(TUpdateStatus UpdateStatus);
    void ChangeUpdateStatus(Pointer Record, TUpdateStatus UpdateStatus);
    // Writes the low four bits of Record's status, keeping the others.
    void SetUpdateStatus(Pointer Record, Byte Status);
    // Answers the number of entries skipped.
    Integer ApplyUpdates(bool Commit);
    bool CommitCache(bool All);
    void CommitUpdates();
    void CancelUpdates() { CancelUpdates(rsAll); }
    Integer CancelUpdates(TRecordScope Scope);
    bool RevertRecord() { return CancelUpdates(rsCurrent) == 1; }
    Integer RollBackCache(TRecordScope Scope);
    void StartTransaction();
    void Commit();
    void RollBack();
    void NeedEdit();
    void NeedPost();
    void ForcePost();
    void ForceDelete();
    // Nil while closed; Current shows only the record being edited or inserted.
    TStaticDeltaSet* DeltaSet(bool Current);
    TSaveList* SaveList() const { return SaveList_; }
    Integer SkipCount() const { return SkipCount_; }

    TSQLErrorEvent OnSQLError;
    TUpdateDataEvent OnCheckUpdate, OnDataApplied;
    TDataSetNotifyEvent OnCacheApplied;
    TDataRestoreEvent OnDataRestore;

protected:
    void CheckRequiredFields() override;
    virtual void SaveUpdatedData(Pointer Record, Integer Status);
    virtual void CacheUpdatedData(Pointer Record, Integer Status, Integer Index);
    void ApplyCache(bool InTransaction);
    void ApplyData(Integer Status, Pointer NewData, Pointer OldData);
    void RollBackInCache();
    // The result of running the sections of one kind for one record.
    struct TSectionRun {
        Integer Index = -1;       // the index of the last section run within its kind
        bool RowsDiffer = false;  // a statement affected another number of rows than expected
    };
    // Runs the sections of Kind (swInsertData, swModifyData, swDeleteData) with Record's
    // values for the macros. The script's section runner fills it in; without one it raises.
    virtual TSectionRun RunUpdateSections(TSwapDataStatus Kind, Pointer Record);
    // Re-reads a written record through the [RepumpData] sections; answers whether the
    // script has them. Without a section runner nothing is re-read.
    virtual bool RepumpWrittenRecord(Pointer Record);

private:
    friend class TSaveList;
    void OpenSaveList();
    void CloseSaveList();
    void DropSaveEntry(Pointer Record);
    Pointer AddSaveEntry(Pointer Live, Integer Status, Integer Index);
    void CommitEntry(Pointer Entry);
    void RestoreEntry(Pointer Entry);
    // Reports loChange for Record to the list-operation handlers.
    void ReportChanged(Pointer Record);
    Integer SkipCount_ = 0;
    bool OwnTransaction_ = false;
    Integer EditCounter_ = 0;
    bool Posting_ = false;
    bool Repumped_ = false;
    TStaticDeltaSet* DeltaSet_ = nullptr;
    // Records re-read during an apply in a transaction, with their values before, so that
    // a rollback puts them back.
    std::vector<std::pair<Pointer, Pointer>>* ApplyUndo_ = nullptr;
    // ---- end of cached updates ------------------------------------------------------------

    // ---- SQL script and section runs ----------------------------------------------------
public:
    TGetSQLParameterEvent OnGetSQLParameter;
    TProcessSectionEvent OnProcessSection;

    // The parsed script (created on first use).
    TSQLList* SQLList();
    // Parses SQLScript into the section list; SaveSQLScript writes the list back as text.
    void LoadSQLScript();
    void SaveSQLScript() const;
    AnsiString GetSQL(TSwapDataStatus Status, Integer Index);
    Integer GetSQLCount(TSwapDataStatus Status);
    AnsiString GetInfo(const AnsiString& Ident, Integer Index);
    void SetInfo(const AnsiString& Ident, Integer Index, const AnsiString& Text);
    void SetSQL(TSwapDataStatus Status, Integer Index, const AnsiString& Text) {
        SetInfo(SwapDataIdents[Status], Index, Text);
    }
    Integer SQLInsert(TSwapDataStatus Status, Integer Pos, const AnsiString& Text);
    Integer SQLDelete(TSwapDataStatus Status, Integer Index);
    // The section's text macro-substituted while the running kind is Status.
    AnsiString LookupSql(TSwapDataStatus Status, Integer Index);
    // The macro names of GetSQL(Status, Index) in order; into Strings, else a new list.
    TStrings* ScanMacroParams(TSwapDataStatus Status, Integer Index, TStrings* Strings);
    // nil clears the macro list.
    void SetMacroses(const TStrings* Value);
    AnsiString GetMacro(const AnsiString& Name) const;
    void SetMacro(const AnsiString& Name, const AnsiString& Value);
    bool CanProcessSection(TSwapDataStatus Status, Integer Index, AnsiString& Text, Pointer Buffer);
    // Runs every section of a kind; Buffer (a relation record) feeds the macros.
    void ProcessSQLIdent(TSwapDataStatus Status, Pointer Buffer, bool NeedResult);
    // Sends one text; the affected rows when CheckRows, else -1 (-1 when nothing was sent).
    Integer ProcessSQLQuery(bool NeedResult, const AnsiString& Text, bool CheckRows,
                            Pointer Buffer);
    TQueryAction SQLErrorHandler(Exception& E);
    void Prepare(TSwapDataStatus Status, Integer Index);
    void UnPrepare(TSwapDataStatus Status, Integer Index);
    // The expanded text of section (Flags and 0xFF) without running it; without 0x20000 the
    // parameters appear as ":name"; Flags and 0xF0000 join the annotation flags.
    void PrepareSQL(TSwapDataStatus Status, Integer Flags, AnsiString& Text);
    void GetPreparedSQLValue(const TPreparedParamRec& Param);
    // The macro resolver of the section texts.
    AnsiString GetSQLValue(const AnsiString& Name, TSQLParamType ParamType);
    // The record an OLD_ name reads its previous values from.
    Pointer OldValueRecord() const;
    // Set when the last ProcessSQLIdent had a statement affect another number of rows.
    bool RowsDiffer() const { return RowsDiffer_; }
    TSwapDataStatus RunningStatus() const { return RunStatus_; }
    Integer RunningIndex() const { return RunIndex_; }
    TSqlGen* SqlGen() const { return SqlGen_; }

protected:
    // The save list's copy of Record (the cached-update code answers it); nil when none.
    virtual Pointer SaveListCopy(Pointer Record);

private:
    void RunSection(TSQLRec* Rec, Pointer Buffer, bool NeedResult);
    void RunSectionText(TSQLRec* Rec, Pointer Buffer, bool NeedResult);
    void CheckAutoSql(TSwapDataStatus Status, Pointer Buffer, bool NeedResult);
    AnsiString ExpandText(const AnsiString& Text);
    // The section's text expanded for the record a change runs for: within one apply, a
    // section whose every macro binds a field of the set is expanded once and its bindings
    // made again for each later record.
    AnsiString ExpandSection(TSQLRec* Rec);
    AnsiString BindParam(const TPersistent* Source, AnsiString Name, TNeedOld Old, Integer Count);
    void UnPrepareRec(TSQLRec* Rec);
    void DoneSQLList();
    void SQLScriptChange(TObject* Sender);
    AnsiString PerfKey(const TSQLRec* Rec) const;
    void PerfAdd(const TSQLRec* Rec, Integer ParseMs, Integer RunMs, bool Hit);

    TSwapDataStatus RunStatus_ = swPumpData;
    Integer RunIndex_ = 0;
    bool RowsDiffer_ = false;
    bool Preparing_ = false;
    Integer AnnotFlags_ = 0;
    bool SavingScript_ = false;
    // The expanded text of the last section run (the generator's select).
    AnsiString LastExpanded_;
    // The query source's open hook is this set's pump while it is set.
    bool SourceHookOwned_ = false;
    // The section being run (its prepared-parameter list gets the bindings while preparing).
    TSQLRec* RunRec_ = nullptr;
    // While a section's expansion is recorded: its bindings, and whether every macro bound
    // a field of the set.
    struct TExpandRecording {
        TPreparedList Binds;
        bool Pure = true;
    };
    TExpandRecording* Recording_ = nullptr;
    // The apply running (0: none) and the count of applies so far.
    Integer ExpandRun_ = 0;
    Integer ApplyRuns_ = 0;
    // ---- end of SQL script and section runs ---------------------------------------------

    // ---- fetching, pumping and re-pumping rows ----------------------------------------------
public:
    // Runs the [PumpData] sections with the pump as the query source's open hook, then sorts.
    void FetchData();
    // The open hook while fetching: the running section's [GroupData], else its [MapData].
    void PumpQueryData(TDataSet* Source);
    // Count -1: every row from the first; else up to Count rows from Source's current row.
    // UpdateStatus (1 modified, 2 inserted, 3 deleted) enters the rows in the save list under
    // cached updates. Pumping the set into itself raises.
    void PumpMappedData(TDataSet* Source, const TStrings* Map, Integer Count, Integer UpdateStatus);
    void PumpMappedData(TDataSet* Source, const AnsiString& Map, Integer Count,
                        Integer UpdateStatus);
    void PumpData(TDataSet* Source, Integer UpdateStatus) {
        PumpMappedData(Source, nullptr, -1, UpdateStatus);
    }
    // The pump list of Source's fields for the stored sectors (Map may be changed: a first
    // "$default=0" line is taken out). The caller frees it with DonePumpList.
    TPumpList* InitPumpList(TDataSet* Source, TStrings* Map);
    void DonePumpList(TPumpList* List) { delete List; }
    // Fills Record from the source's current row.
    virtual void PumpRawRecord(Pointer Record, const TPumpList& List);
    void PumpRawItem(Pointer Record, TPumpInfo& Info);
    static bool StoredReadable(const TPumpInfo& Info);
    void PumpStoredItem(TPumpInfo& Info, const std::vector<Variant>& Row);
    // Completes a record once through [RefreshData] (sdoAutoFetch); true when it did.
    bool FetchRecord(Pointer Record);
    void FetchQueryData(TDataSet* Source);
    // Reads a written record again through [RepumpData].
    void RepumpRecord(Pointer Record);
    // Runs Section for Record with the source's rows read into that record.
    void PumpOneRecord(TDataSet* Source, TSwapDataStatus Section, Pointer Record);
    // All false: the active buffer again from its record; true: the records again from the
    // server (the marked ones in batches under sdoMultiRefresh, else the active one).
    void RefreshRecord(bool All);
    void RefreshQueryData(TDataSet* Source);
    void MultiRefreshQueryData(TDataSet* Source);
    // Adds (Mark) or removes the active record in the refresh marks; answers their number.
    Integer RefreshMark(bool Mark);
    void ClearRefreshList() { RefreshMarks_.clear(); }
    Integer RefreshMarkCount() const { return Integer(RefreshMarks_.size()); }
    // Keeps the current record in the relation's order after its values changed.
    void AjustCurrentRecord();
    // Moves the data list's record at Index to its place in the set's order and rechecks
    // the range; the data list's cursor ends on the record, also outside the range.
    void PlaceInOrder(Integer Index);
    // The dataset being pumped, while a pump runs.
    TDataSet* PumpSource() const { return PumpSource_; }

protected:
    // Enters a pumped record in the save list with status 2, 4 or 8 (nothing without a save
    // list).
    virtual void WriteRecordCache(Pointer Record, Byte Status);
    // Drops the save-list entry of a record read again; true when there was one.
    virtual bool DropRecordCache(Pointer Record);

private:
    void SingleRefresh();
    void MarkedRefresh();
    void SetPumpedStatus(Pointer Record, bool Fetched);
    TDataSet* PumpSource_ = nullptr;
    Pointer PumpRecord_ = nullptr;
    std::vector<Pointer> BatchList_;
    // ---- end of fetching, pumping and re-pumping rows ---------------------------------------
};

// ---- unit routines --------------------------------------------------------------------

// The sector data type for a field type and data size; Exception for the unsupported types.
Word ConvertSectorDataType(TFieldType FieldType, Integer Size);
bool FieldModified(const TField* Field);
void SetFieldModified(TField* Field, bool Value);
// The value Field had in the saved copy of its set's current record; Null when none.
Variant GetCacheValue(TField* Field);
// Field's sector; Exception when its dataset is not a TStaticSet; nil when closed or unbound.
TSector* SectorOf(TField* Field);
// Msg with each {Name} replaced by the display label of DataSet's field of that name, {*} by
// Field's; without {*}, Field becomes the last field found.
AnsiString FieldsMsg(TDataSet* DataSet, TField*& Field, const AnsiString& Msg);

// ==== streams and file storage: the BLOB stream and the file storage ====================

// A stream over one BLOB field's value in the record it was opened on. Every operation
// checks that the set is still on that record (else raises the not-in-edit-mode text);
// Close checks it once more and reports a modified value as a field change. The destructor
// closes without raising.
class TStaticBlobStream : public TStream {
public:
    ZV_CLASS(TStaticBlobStream, TStream)
    TStaticBlobStream(TBlobField* Field, TBlobStreamMode Mode);
    ~TStaticBlobStream() override;
    void SetSize(Int64 NewSize) override;
    Integer Read(void* Buffer, Integer Count) override;
    Integer Write(const void* Buffer, Integer Count) override;
    Int64 Seek(Int64 Offset, Word Origin) override;
    // Ends the stream: the record check, then the field-change notice when modified.
    void Close();
    bool Opened() const { return Opened_; }

private:
    void CheckCurrentRecord() const;
    void CheckEditMode() const;
    TBlobField* Field_;
    TStaticSet* DataSet_;
    Integer RecordID_ = -1;
    std::unique_ptr<TStream> Inner_;
    TBlobStreamMode Mode_;
    bool Opened_ = false;
    bool Modified_ = false;
};

// A structured-storage file whose named streams hold static sets (one per ident name).
class TFileStorage : public TCustomFileStorage {
public:
    ZV_COMPONENT(TFileStorage, TCustomFileStorage)
    explicit TFileStorage(TComponent* AOwner) : TCustomFileStorage(AOwner) {}
    ~TFileStorage() override;
    void InsertStaticSet(TStaticSet* Set);
    void RemoveStaticSet(TStaticSet* Set);
    void LoadStaticSet(TStaticSet* Set, const AnsiString& Name);
    void SaveStaticSet(TStaticSet* Set, const AnsiString& Name);
    void LoadData();
    void SaveData();
    void ClearData();
    bool IsModified() const;
    // Opening: an active set is only unmarked (True); else it is marked and opened (False).
    // Not Opening: a set the storage opened is closed (False); else True.
    bool CheckActive(TStaticSet* Set, bool Opening);
    Integer SetCount() const { return Integer(Sets_.size()); }
    TStaticSet* Sets(Integer Index) const { return Sets_.at(size_t(Index)); }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    std::vector<TStaticSet*> Sets_;
};

// ==== group maps: unit routine ==========================================================
// The next item of a group map from the 1-based Pos, trimmed; Pos moves past its ";". A ";"
// inside an apostrophe- or double-quote-delimited part does not end the item. An open quote
// at the end raises Exception "ExtractGroupMap: Незаконченная строка".
AnsiString ExtractGroupMap(const AnsiString& Text, Integer& Pos);
