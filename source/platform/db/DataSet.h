// TDataSet: the platform's dataset, the abstract cursor every data component stands on.
//
// The base keeps the state machine, the window of record buffers and the events; a
// descendant supplies the records through the virtual protocol (AllocRecordBuffer,
// GetRecord, InternalOpen, GetFieldData ...). The window: Buffers(0..BufferCount-1) hold
// RecordCount records in cursor order, ActiveRecord is the current one, and one spare
// buffer (Buffers(RecordCount) while filling) takes the record being fetched. BufferCount
// is the largest BufferCount of the attached data links (at least 1). The calculated-fields
// area of each buffer is the descendant's: BindFields gives every calculated and lookup
// field an Offset there (one has-data byte, then DataSize bytes) and CalcFieldsSize.
//
// Sequences (each before/after hook is a virtual Do... that calls the event):
//   Open    DoBeforeOpen, OpenCursor (InternalOpen, buffers, first records), dsBrowse,
//           DoAfterOpen
//   Close   DoBeforeClose, dsInactive, CloseCursor, DoAfterClose
//   Scroll  DoBeforeScroll, buffers moved, deDataSetScroll (or deDataSetChange), DoAfterScroll
//   Edit    (empty: Insert) CheckBrowseMode, CheckCanModify, DoBeforeEdit, InternalEdit,
//           calculated fields, dsEdit, deRecordChange, DoAfterEdit
//   Insert  CheckBrowseMode, CheckCanModify, DoBeforeInsert, DoBeforeScroll, InitRecord,
//           InternalInsert, dsInsert, DoOnNewRecord, deDataSetChange, DoAfterInsert,
//           DoAfterScroll (Append: the same at the end of the data)
//   Post    UpdateRecord, deCheckBrowseMode, DoBeforePost, InternalPost, FreeFieldBuffers,
//           dsBrowse, Resync, DoAfterPost
//   Cancel  deCheckBrowseMode, DoBeforeCancel, UpdateCursorPos, InternalCancel,
//           FreeFieldBuffers, dsBrowse, Resync, DoAfterCancel
//   Delete  (insert or set-key: Cancel) deCheckBrowseMode, DoBeforeDelete, DoBeforeScroll,
//           InternalDelete, FreeFieldBuffers, dsBrowse, Resync, DoAfterDelete, DoAfterScroll
// InternalEdit, InternalPost and InternalDelete run under CheckOperation: an EDatabaseError
// goes to OnEditError/OnPostError/OnDeleteError, whose Action fails (re-raises), aborts
// (EAbort) or retries.
//
// Data events go to the attached data sources unless controls are disabled or a temporary
// state is held (SetTempState/RestoreState count as a disable). While DisableControls is
// in force they are dropped; EnableControls at zero sends deUpdateState when the state
// changed meanwhile, and then deDataSetChange (deLayoutChange when the layout changed or the
// dataset closed meanwhile).
//
// A descendant that overrides the record or cursor protocol must Close in its own
// destructor: the base destructor cannot reach the descendant's overrides.
#pragma once

#include <vector>

#include "platform/classes/Components.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "platform/rtl/VtableEntries.h"

class TDataSource;
class TDataLink;
class TParams;
class TStream;

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TDataSetErrorEvent =
    std::function<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;
using TFilterRecordEvent = std::function<void(TDataSet* DataSet, bool& Accept)>;

class TDataSet : public TComponent {
public:
    ZV_COMPONENT(TDataSet, TComponent)
    explicit TDataSet(TComponent* AOwner);
    ~TDataSet() override;

    // ---- opening and state
    bool Active() const { return State_ != dsInactive && State_ != dsOpening; }
    void SetActive(bool Value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return State_; }
    void CheckActive() const {
        if (State_ == dsInactive) RaiseClosed();
    }
    void CheckInactive() const;
    void CheckBrowseMode();
    bool Modified() const { return Modified_; }
    // Clears Modified after values were set that are not the user's (defaults, copies).
    void ResetModified() { Modified_ = false; }
    bool CanModify() const { return GetCanModify(); }
    bool IsUniDirectional() const { return UniDirectional_; }
    bool DefaultFields() const { return DefaultFields_; }
    // A positive size puts a browsing dataset in dsBlockRead (data events held, controls
    // not told) until it is set back to 0.
    Integer BlockReadSize() const { return BlockReadSize_; }
    virtual void SetBlockReadSize(Integer Value);
    bool AutoCalcFields() const { return AutoCalcFields_; }
    void SetAutoCalcFields(bool Value) { AutoCalcFields_ = Value; }
    void Loaded() override;

    // ---- navigation
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves by up to Distance records; answers the distance moved.
    Integer MoveBy(Integer Distance);
    bool Bof() const { return Bof_; }
    bool Eof() const { return Eof_; }
    bool IsEmpty() const { return ActiveRecord_ >= RecordCount_; }
    Integer RecNo() const { return GetRecNo(); }
    virtual void SetRecNo(Integer Value) { (void)Value; }
    Integer RecordCount() const { return GetRecordCount(); }
    Integer RecordSize() const { return GetRecordSize(); }
    void Resync(TResyncMode Mode);
    void Refresh();
    void UpdateCursorPos();
    void CursorPosChanged() { CurrentRecord_ = -1; }

    // ---- editing
    void Edit();
    void Insert();
    void Append();
    virtual void Post();
    virtual void Cancel();
    void Delete();
    void UpdateRecord();
    void ClearFields();
    // A whole record in one step: the values go to the fields in order (Unassigned skips
    // one) and the descendant's InternalAddRecord stores it. Events: BeforeInsert,
    // BeforeScroll, BeforePost, AfterPost, AfterScroll.
    void InsertRecord(std::initializer_list<Variant> Values);
    void AppendRecord(std::initializer_list<Variant> Values);
    void SetFields(std::initializer_list<Variant> Values);
    virtual TUpdateStatus UpdateStatus() const { return usUnmodified; }

    // ---- controls and data events
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return DisableCount_ != 0; }
    // Sends Event to the data sources (subject to the disable rules above).
    virtual void DataEvent(TDataEvent Event, NativeInt Info);

    // ---- fields
    TFields* Fields() const { return Fields_; }
    TFieldDefs* FieldDefs() const { return FieldDefs_; }
    Integer FieldCount() const { return Fields_->Count(); }
    TField* FieldByName(const AnsiString& FieldName) const;
    virtual TField* FindField(const AnsiString& FieldName) const;
    TField* FieldByNumber(Integer FieldNo) const { return Fields_->FieldByNumber(FieldNo); }
    // The fields named in a ';'-separated list (FieldByName for each).
    void GetFieldList(std::vector<TField*>& List, const AnsiString& FieldNames) const;
    void GetFieldNames(std::vector<AnsiString>& List) const;
    // One field's value, or a Variant array (0..n-1) of several fields' values.
    Variant FieldValues(const AnsiString& FieldNames) const;
    void SetFieldValues(const AnsiString& FieldNames, const Variant& Value);
    virtual TFieldClass GetFieldClass(TFieldType FieldType) const;
    // Field data: with NativeFormat false the buffer holds the external form (DataConvert).
    virtual bool GetFieldData(TField* Field, void* Buffer) const;
    virtual bool GetFieldData(TField* Field, void* Buffer, bool NativeFormat) const {
        if (NativeFormat || !Buffer) return GetFieldData(Field, Buffer);
        return GetExternalFieldData(Field, Buffer);
    }
    virtual void SetFieldData(TField* Field, const void* Buffer);
    virtual void SetFieldData(TField* Field, const void* Buffer, bool NativeFormat);
    // A new stream over a blob field's value in the active record; the caller owns it. The
    // base has none (nil).
    virtual TStream* CreateBlobStream(TField* Field, TBlobStreamMode Mode);
    virtual Variant GetStateFieldValue(TDataSetState State, const TField* Field) const;
    virtual void SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value);
    // Copies Src to Dest through the code page; answers the length. The base copies.
    virtual Integer Translate(const char* Src, char* Dest, bool ToOem);
    const TCheckConstraints* Constraints() const { return Constraints_; }
    TCheckConstraints* Constraints() { return Constraints_; }
    void SetConstraints(const TCheckConstraints* Value) { Constraints_->Assign(Value); }

    // ---- bookmarks
    TBookmark GetBookmark() const;
    void GotoBookmark(TBookmark Bookmark);
    void FreeBookmark(TBookmark Bookmark) const;
    TBookmarkStr Bookmark() const;
    void SetBookmark(const TBookmarkStr& Value);
    bool BookmarkAvailable() const;
    virtual bool BookmarkValid(TBookmark Bookmark) const {
        (void)Bookmark;
        return false;
    }
    virtual Integer CompareBookmarks(TBookmark Bookmark1, TBookmark Bookmark2) const;
    Integer BookmarkSize() const { return BookmarkSize_; }

    // ---- filter and search
    // The base keeps Filter, Filtered, FilterOptions and OnFilterRecord; a descendant
    // applies them to its records and overrides the setters to refresh.
    const AnsiString& Filter() const { return FilterText_; }
    void SetFilter(const AnsiString& Value) { SetFilterText(Value); }
    virtual void SetFilterText(const AnsiString& Value) { FilterText_ = Value; }
    bool Filtered() const { return Filtered_; }
    virtual void SetFiltered(bool Value) { Filtered_ = Value; }
    TFilterOptions FilterOptions() const { return FilterOptions_; }
    virtual void SetFilterOptions(TFilterOptions Value) { FilterOptions_ = Value; }
    const TFilterRecordEvent& OnFilterRecord() const { return OnFilterRecord_; }
    virtual void SetOnFilterRecord(TFilterRecordEvent Value) { OnFilterRecord_ = std::move(Value); }
    bool Found() const { return Found_; }
    // Scans the records from the first for one whose KeyFields equal KeyValues (a single
    // value, or a Variant array for several fields); text compares by the options. A hit
    // becomes the current record; otherwise the cursor stays. The scan reads each record
    // into the spare buffer under the temporary state dsCalcFields with CalcBuffer set to
    // it, so a descendant's field access must resolve dsCalcFields to CalcBuffer for data
    // fields too.
    virtual bool Locate(const AnsiString& KeyFields, const Variant& KeyValues,
                        TLocateOptions Options);
    // The ResultFields of the record Locate would find, without moving; Null when none.
    virtual Variant Lookup(const AnsiString& KeyFields, const Variant& KeyValues,
                           const AnsiString& ResultFields);
    virtual bool IsSequenced() const { return true; }
    // The next record from the active one (or from the first/last with Restart) that
    // passes the filter; the base finds none.
    virtual bool FindRecord(bool Restart, bool GoForward) {
        (void)Restart;
        (void)GoForward;
        return false;
    }
    bool FindFirst() { return FindRecord(true, true); }
    bool FindLast() { return FindRecord(true, false); }
    bool FindNext() { return FindRecord(false, true); }
    bool FindPrior() { return FindRecord(false, false); }
    // Copies the active record into Buffer; the base has none to give.
    virtual bool GetCurrentRecord(char* Buffer) {
        (void)Buffer;
        return false;
    }
    // The master source of a detail dataset (nil here); used to refuse circular links.
    virtual TDataSource* GetDataSource() const { return nullptr; }

    // ---- provider support: the platform's defaults
    virtual void PSEndTransaction(bool Commit) { (void)Commit; }
    virtual void PSExecute();
    virtual Integer PSExecuteStatement(const AnsiString& ASQL, TParams* AParams,
                                       TDataSet** ResultSet);
    virtual AnsiString PSGetKeyFields() const;
    virtual TParams* PSGetParams() { return nullptr; }
    virtual AnsiString PSGetQuoteChar() const { return "\""; }
    virtual AnsiString PSGetTableName() const { return AnsiString(); }
    virtual bool PSInTransaction() const { return false; }
    virtual bool PSIsSQLBased() const { return false; }
    virtual bool PSIsSQLSupported() const { return false; }
    virtual void PSReset() {}
    virtual void PSSetCommandText(const AnsiString& CommandText) { (void)CommandText; }
    virtual void PSSetParams(TParams* AParams) { (void)AParams; }
    virtual void PSStartTransaction() {}
    virtual bool PSUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta);

    // ---- the window, for data links and descendants
    Integer ActiveRecord() const { return ActiveRecord_; }
    Integer BufferCount() const { return BufferCount_; }
    Integer CalcFieldsSize() const { return CalcFieldsSize_; }
    void UpdateBufferCount();

    // ---- events
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnCalcFields, OnNewRecord;
    TDataSetErrorEvent OnDeleteError, OnEditError, OnPostError;

protected:
    friend class TDataSource;
    friend class TDataLink;
    friend class TField;
    friend class TFields;
    friend class TFieldDefs;

    // ---- the record-buffer protocol
    virtual char* AllocRecordBuffer();
    virtual void FreeRecordBuffer(char*& Buffer);
    virtual TGetResult GetRecord(char* Buffer, TGetMode GetMode, bool DoCheck);
    virtual Integer GetRecordSize() const { return 0; }
    virtual void InternalInitRecord(char* Buffer) { (void)Buffer; }
    virtual void InitRecord(char* Buffer);
    virtual void ClearCalcFields(char* Buffer) { (void)Buffer; }
    virtual void CalculateFields(char* Buffer);
    virtual void GetCalcFields(char* Buffer);
    virtual void DoOnCalcFields();
    virtual void ClearBuffers();
    char* ActiveBuffer() const { return Buffers_[ActiveRecord_]; }
    char* Buffers(Integer Index) const { return Buffers_[Index]; }
    char* CalcBuffer() const { return CalcBuffer_; }
    // The spare buffer: the one after the records of the window.
    char* TempBuffer() const { return Buffers_[RecordCount_]; }
    Integer RecordCountInBuffers() const { return RecordCount_; }
    Integer CurrentRecord() const { return CurrentRecord_; }
    // Puts the cursor on the record of Buffers(Index); nothing when it is there already.
    void SetCurrentRecord(Integer Index) {
        if (CurrentRecord_ != Index) MoveCursorTo(Index);
    }
    bool GetNextRecord();
    bool GetPriorRecord();
    Integer GetNextRecords();
    Integer GetPriorRecords();
    virtual void SetBufferCount(Integer Value);
    void MoveBuffer(Integer CurIndex, Integer NewIndex);
    void ActivateBuffers();

    // ---- cursor
    virtual void OpenCursor(bool InfoQuery);
    virtual void CloseCursor();
    virtual void DoInternalOpen();
    virtual bool IsCursorOpen() const { return false; }
    virtual void InternalOpen() {}
    virtual void InternalClose() {}
    virtual void InternalInitFieldDefs() {}
    virtual void InternalFirst() {}
    virtual void InternalLast() {}
    virtual void InternalSetToRecord(char* Buffer) { (void)Buffer; }
    virtual void InternalAddRecord(const void* Buffer, bool Append) {
        (void)Buffer;
        (void)Append;
    }
    virtual void InternalInsert() {}
    virtual void InternalDelete() {}
    virtual void InternalEdit() {}
    virtual void InternalPost();
    virtual void InternalCancel() {}
    virtual void InternalRefresh() {}
    virtual void InternalGotoBookmark(void* Bookmark) { (void)Bookmark; }
    virtual void InternalHandleException();
    virtual void InitFieldDefs();
    virtual bool GetCanModify() const { return true; }
    virtual Integer GetRecordCount() const { return -1; }
    virtual Integer GetRecNo() const { return -1; }
    virtual void DataConvert(const TField* Field, const void* Source, void* Dest,
                             bool ToNative) const;
    virtual void CheckRequiredFields();
    void CheckCanModify() const;
    void CheckBiDirectional() const;
    void SetUniDirectional(bool Value) { UniDirectional_ = Value; }
    void SetModified(bool Value) { Modified_ = Value; }

    // ---- bookmark protocol
    virtual void GetBookmarkData(char* Buffer, void* Data) const {
        (void)Buffer;
        (void)Data;
    }
    virtual void SetBookmarkData(char* Buffer, const void* Data) {
        (void)Buffer;
        (void)Data;
    }
    virtual TBookmarkFlag GetBookmarkFlag(char* Buffer) const {
        (void)Buffer;
        return bfCurrent;
    }
    virtual void SetBookmarkFlag(char* Buffer, TBookmarkFlag Value) {
        (void)Buffer;
        (void)Value;
    }
    void SetBookmarkSize(Integer Value) { BookmarkSize_ = Value; }

    // ---- fields
    virtual void CreateFields();
    virtual void DestroyFields();
    virtual void BindFields(bool Binding);
    virtual void FreeFieldBuffers();
    virtual bool GetIsIndexField(const TField* Field) const {
        (void)Field;
        return false;
    }
    bool InternalCalcFields() const { return InternalCalcFields_; }

    void SetFound(bool Value) { Found_ = Value; }

    // ---- state
    void SetState(TDataSetState Value);
    TDataSetState SetTempState(TDataSetState Value) {
        TDataSetState old = State_;
        State_ = Value;
        ++DisableCount_;
        return old;
    }
    void RestoreState(TDataSetState Value) {
        State_ = Value;
        --DisableCount_;
    }

    // ---- stored values read in place
    // A descendant that keeps a field's value in its records as Size bytes followed by a flag
    // byte (PresentMask set when the value is not null) may let the field's native reads
    // (TField::GetData) take it from there without GetFieldData: DirectSlots by field number
    // (index FieldNo - 1; an Offset below 0 leaves that field to GetFieldData), read from the
    // direct record while the state is the one given with it. The descendant answers for both
    // giving what its GetFieldData would: it sets the record only around the reads it covers.
    struct TDirectSlot {
        Integer Offset = -1;
        uint16_t Size = 0;
        Byte PresentMask = 0;
    };
    struct TDirectRead {
        const void* Record = nullptr;
        TDataSetState State = dsInactive;
    };
    void SetDirectSlots(std::vector<TDirectSlot> Slots) {
        DirectSlots_ = std::move(Slots);
        Direct_ = TDirectRead{};
    }
    TDirectRead DirectRead() const { return Direct_; }
    void SetDirectRead(TDirectRead Value) { Direct_ = Value; }
    bool HasDirectSlots() const { return !DirectSlots_.empty(); }
    void CheckOperation(void (TDataSet::*Operation)(), const TDataSetErrorEvent& ErrorEvent);

    // ---- hooks
    virtual void DoAfterCancel() { Call(AfterCancel); }
    virtual void DoAfterClose() { Call(AfterClose); }
    virtual void DoAfterDelete() { Call(AfterDelete); }
    virtual void DoAfterEdit() { Call(AfterEdit); }
    virtual void DoAfterInsert() { Call(AfterInsert); }
    virtual void DoAfterOpen() { Call(AfterOpen); }
    virtual void DoAfterPost() { Call(AfterPost); }
    virtual void DoAfterRefresh() { Call(AfterRefresh); }
    virtual void DoAfterScroll() { Call(AfterScroll); }
    virtual void DoBeforeCancel() { Call(BeforeCancel); }
    virtual void DoBeforeClose() { Call(BeforeClose); }
    virtual void DoBeforeDelete() { Call(BeforeDelete); }
    virtual void DoBeforeEdit() { Call(BeforeEdit); }
    virtual void DoBeforeInsert() { Call(BeforeInsert); }
    virtual void DoBeforeOpen() { Call(BeforeOpen); }
    virtual void DoBeforePost() { Call(BeforePost); }
    virtual void DoBeforeRefresh() { Call(BeforeRefresh); }
    virtual void DoBeforeScroll() { Call(BeforeScroll); }
    virtual void DoOnNewRecord() { Call(OnNewRecord); }

    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void Call(const TDataSetNotifyEvent& e) {
        if (e) e(this);
    }

    // The hot paths of scrolling skip a call of one of these virtuals where the object's
    // class keeps TDataSet's own and the call would do nothing the class could see. The
    // answer is kept for the vtable it was read from and read again whenever the object's
    // vtable differs (during construction and destruction it does).
    enum : unsigned {
        kvDataEvent = 1,
    };
    [[gnu::always_inline]] unsigned KeptVirtuals() const {
        const void* vtable = VtableOf(this);
        if (vtable != KeptVtable_) ReadKeptVirtuals(vtable);
        return Kept_;
    }
    void ReadKeptVirtuals(const void* Vtable) const;
    // Whether DataEvent would do nothing: the class keeps DataEvent and no source is
    // attached. Only for the events the base passes on to sources and nothing else
    // (deCheckBrowseMode, deDataSetScroll, deDataSetChange, deRecordChange).
    bool SilentEvent(unsigned Kept) const { return (Kept & kvDataEvent) && DataSources_.empty(); }
    // DataEvent for one of those events, skipped when it would do nothing.
    [[gnu::always_inline]] void PassOn(TDataEvent Event, NativeInt Info) {
        if (!SilentEvent(KeptVirtuals())) DataEvent(Event, Info);
    }
    mutable const void* KeptVtable_ = nullptr;
    mutable unsigned Kept_ = 0;
    void SetBufListSize(Integer Value);
    void BeginInsertAppend();
    void EndInsertAppend();
    void MoveCursorTo(Integer Index);
    [[noreturn]] void RaiseClosed() const;
    void FieldEvent(TDataEvent Event, NativeInt Info);
    // GetFieldData in the external form: the native value converted by DataConvert.
    bool GetExternalFieldData(TField* Field, void* Buffer) const;
    void NotifySources(TDataEvent Event, NativeInt Info);
    void AddDataSource(TDataSource* DataSource);
    void RemoveDataSource(TDataSource* DataSource);
    void FieldsToRecord(std::initializer_list<Variant> Values);
    // Scans from the first record for KeyFields = KeyValues; on a hit the cursor rests on
    // the record, which is also in the spare buffer.
    bool LocateRecord(const AnsiString& KeyFields, const Variant& KeyValues,
                      TLocateOptions Options);
    void DoInsertAppendRecord(std::initializer_list<Variant> Values, bool Append);
    void AddActiveRecord() { InternalAddRecord(ActiveBuffer(), AddAppend_); }
    bool AddAppend_ = false;

    TFields* Fields_;
    TFieldDefs* FieldDefs_;
    TCheckConstraints* Constraints_;
    std::vector<TDataSource*> DataSources_;
    std::vector<char*> Buffers_;
    char* CalcBuffer_ = nullptr;
    Integer BufferCount_ = 0;
    Integer RecordCount_ = 0;
    Integer ActiveRecord_ = 0;
    Integer CurrentRecord_ = -1;
    Integer CalcFieldsSize_ = 0;
    Integer BlobFieldCount_ = 0;
    Integer BookmarkSize_ = 0;
    Integer DisableCount_ = 0;
    Integer BlockReadSize_ = 0;
    TDataSetState State_ = dsInactive;
    TDataSetState DisableState_ = dsInactive;
    TDataEvent EnableEvent_ = deDataSetChange;
    bool Bof_ = true;
    bool Eof_ = true;
    bool Modified_ = false;
    bool StreamedActive_ = false;
    bool DefaultFields_ = false;
    bool AutoCalcFields_ = true;
    bool InternalCalcFields_ = false;
    bool Filtered_ = false;
    bool Found_ = false;
    bool UniDirectional_ = false;
    bool InternalOpenComplete_ = false;
    AnsiString FilterText_;
    TFilterOptions FilterOptions_;
    TFilterRecordEvent OnFilterRecord_;
    std::vector<TDirectSlot> DirectSlots_;
    TDirectRead Direct_;
};

inline int TField::ReadInPlace(const Byte*& Data, Integer& Size) const {
    const TDataSet* ds = DataSet_;
    if (!ds || Validating_ || !ds->Direct_.Record || ds->State_ != ds->Direct_.State) return -1;
    const size_t no = size_t(FieldNo_) - 1;  // field number 0 wraps past every slot
    if (no >= ds->DirectSlots_.size()) return -1;
    const TDataSet::TDirectSlot& slot = ds->DirectSlots_[no];
    if (slot.Offset < 0) return -1;
    const Byte* p = static_cast<const Byte*>(ds->Direct_.Record) + slot.Offset;
    if (!(p[slot.Size] & slot.PresentMask)) return 0;
    Data = p;
    Size = slot.Size;
    return 1;
}
