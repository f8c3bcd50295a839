// Statics: the component, its options and properties, the data list, open and close.
#include "relation/Statics.h"

#include <algorithm>
#include <cstring>

#include "core/zvHash.h"
#include "core/zvSysStr.h"
#include "data/zvDBUtils.h"
#include "platform/classes/Filer.h"
#include "relation/StaticsSave.h"
#include "relation/uSqlGen.h"

// ---- TDataList -------------------------------------------------------------------------

void TDataList::CheckListOperation(Pointer Item, Integer Index, TListOperation Operation) {
    // The event replaces the inherited handling completely: once the handler has run,
    // TRelation::CheckListOperation is not called for this operation.
    if (staticSet_ && staticSet_->OnListOperation) {
        staticSet_->OnListOperation(staticSet_, Item, Index, Operation);
        return;
    }
    TRelation::CheckListOperation(Item, Index, Operation);
}

void TDataList::CheckDeletedRecord(Pointer Rec) {
    // A list used alone, or one that InternalClose has already detached, has no set whose pointers
    // need cleaning.
    if (!staticSet_ || !Rec) return;
    staticSet_->ClearBufferRecord(Rec);
    staticSet_->DropSaveEntry(Rec);
    auto& marks = staticSet_->RefreshMarks_;
    // remove plus erase takes out every occurrence of the address, so a record marked twice leaves
    // no dangling pointer for a later refresh.
    marks.erase(std::remove(marks.begin(), marks.end(), Rec), marks.end());
    staticSet_->ResetRecordCaches();
}

// The set lets go of its record pointers before the inherited call frees the records. In the
// opposite order the buffers, save list and refresh marks would point at freed memory for a while.
void TDataList::DoneRelation() {
    if (staticSet_) {
        staticSet_->ClearDataBuffers();
        if (staticSet_->SaveList_) staticSet_->SaveList_->Clear();
        staticSet_->RefreshMarks_.clear();
        staticSet_->ResetRecordCaches();
    }
    TRelation::DoneRelation();
}

// ---- TStaticSet: life ------------------------------------------------------------------

namespace {

// TStaticSet's own vtable, taken by the first constructor (whose object is a TStaticSet then).
const void* StaticSetVtable = nullptr;

}  // namespace

TStaticSet::TStaticSet(TComponent* AOwner)
    : TDataSet(AOwner),
      SQLScript_(std::make_unique<TStringList>()),
      FieldAliases_(std::make_unique<TStringList>()),
      Macroses_(std::make_unique<TStringList>()),
      StdParams_(std::make_unique<TParams>(this)) {
    // The static initializer runs once, for the first set constructed. While this constructor
    // runs, the object's vtable is TStaticSet's even if a descendant is being built, so the
    // pointer is a valid base for the override test in InitDirectSlots.
    static const bool ownTaken = [this] {
        StaticSetVtable = VtableOf(this);
        return true;
    }();
    (void)ownTaken;
    MasterLink_ = new TMasterDataLink(this);
    // Alias edits reach an open list at once. While the set is closed there is no list, and
    // OpenDataList copies the aliases at the next open.
    FieldAliases_->OnChange = [this](TObject*) {
        if (DataList_) DataList_->Aliases.Assign(FieldAliases_.get());
    };
    SQLScript_->OnChange = [this](TObject* Sender) { SQLScriptChange(Sender); };
}

TStaticSet::~TStaticSet() {
    Destroying();
    // An exception leaving a destructor would end the program, so a failure while leaving the
    // storage is dropped and the teardown goes on.
    try {
        SetFileStorage(nullptr);
    } catch (...) {
    }
    // Closing has to happen here: once the TDataSet destructor runs, virtual calls no longer reach
    // this class's InternalClose and the data list would not be released.
    Close();
    delete MasterLink_;
    DoneSQLList();
    delete SqlGen_;
    FreeFieldHash();
}

// ---- properties ------------------------------------------------------------------------

void TStaticSet::SetOptions(TStaticDataOptions Value) {
    // The lambda reads Value by reference, so it also sees options added or removed further down.
    // Example: going from no options to sdoAutoSql, the second test adds sdoSqlGen, the third then
    // finds sdoSqlGen changed and creates the generator.
    TStaticDataOptions old = Options_;
    auto changed = [&](TStaticDataOption o) { return old.Contains(o) != Value.Contains(o); };
    // This check comes before anything is altered, so when it raises on an open set the old
    // options and the generator stay as they were.
    if (changed(sdoUseCalcFields)) CheckInactive();
    if (changed(sdoAutoSql) && Value.Contains(sdoAutoSql)) Value << sdoSqlGen;
    if (changed(sdoSqlGen)) {
        if (!Value.Contains(sdoSqlGen)) {
            delete SqlGen_;
            SqlGen_ = nullptr;
            // Automatic SQL cannot stay on without the generator, so taking out sdoSqlGen takes
            // out sdoAutoSql as well.
            Value >> sdoAutoSql;
        } else if (!SqlGen_) {
            SqlGen_ = new TSqlGen(this, KeyFieldNames_);
            // The new generator starts with the old multi-refresh setting; the test below then
            // corrects it if that option changes in the same call. If it does not change, old and
            // new are equal.
            SqlGen_->SetMultiRefresh(old.Contains(sdoMultiRefresh));
        }
    }
    if (changed(sdoMultiRefresh) && SqlGen_)
        SqlGen_->SetMultiRefresh(Value.Contains(sdoMultiRefresh));
    // sdoForceEditMode is accepted in Value but never stored by this setter, so reading Options
    // afterwards does not show it.
    Value >> sdoForceEditMode;
    Options_ = Value;
    if ((old.Contains(sdoCaseSensitive) != Value.Contains(sdoCaseSensitive)) ||
        (old.Contains(sdoNativeCompare) != Value.Contains(sdoNativeCompare)))
        InitCaseSectors();
}

void TStaticSet::SetNullOrder(TNullOrder Value) {
    NullOrder_ = Value;
    InitNumberSectors();
}

void TStaticSet::SetNumberFields(const AnsiString& Value) {
    NumberFields_ = Value;
    InitNumberSectors();
}

void TStaticSet::SetCaseFields(const AnsiString& Value) {
    CaseFields_ = Value;
    InitCaseSectors();
}

void TStaticSet::SetQueryManager(TQueryManager* Value) {
    if (QueryManager_ == Value) return;
    // The notification is moved from the old manager to the new one, so that Notification can
    // clear the pointer when the manager held at that time is freed.
    if (QueryManager_) QueryManager_->RemoveFreeNotification(this);
    QueryManager_ = Value;
    if (Value) Value->FreeNotification(this);
}

void TStaticSet::DefineProperties(TFiler* Filer) {
    TDataSet::DefineProperties(Filer);
    // Written when it differs from the ancestor's, or without an ancestor when it has items.
    auto* ancestor = dynamic_cast<TStaticSet*>(Filer->Ancestor());
    const bool hasData =
        ancestor ? !StdParams_->IsEqual(ancestor->StdParams_.get()) : StdParams_->Count() > 0;
    Filer->DefineProperty(
        "StdParams", [this](TReader& Reader) { Reader.ReadCollection(StdParams_.get()); },
        [this](TWriter& Writer) { Writer.WriteCollection(StdParams_.get()); }, hasData);
}

void TStaticSet::Notification(TComponent* AComponent, TOperation Operation) {
    TDataSet::Notification(AComponent, Operation);
    // The components referred to below are not owned by the set. When one is removed its pointer
    // must be cleared, or a later open or close would use a freed object.
    if (Operation != opRemove) return;
    if (AComponent == QueryManager_) QueryManager_ = nullptr;
    ForgetBatchManager(AComponent);
    if (AComponent == FileStorage_) FileStorage_ = nullptr;
    if (AComponent == MasterLink_->DataSource()) MasterLink_->SetDataSource(nullptr);
}

TUpdateRecordTypes TStaticSet::UpdateRecordTypes() const {
    TUpdateRecordTypes r;
    if (StatusMask_ & usmUnmodified) r << rtUnmodified;
    if (StatusMask_ & usmInserted) r << rtInserted;
    if (StatusMask_ & usmModified) r << rtModified;
    if (StatusMask_ & usmDeleted) r << rtDeleted;
    return r;
}

void TStaticSet::SetUpdateRecordTypes(TUpdateRecordTypes Value) {
    // A pending edit is settled under the old mask first, because the edited record may drop out
    // of view under the new one.
    if (Active()) CheckBrowseMode();
    Byte mask = 0;
    if (Value.Contains(rtUnmodified)) mask |= usmUnmodified;
    if (Value.Contains(rtInserted)) mask |= usmInserted;
    if (Value.Contains(rtModified)) mask |= usmModified;
    if (Value.Contains(rtDeleted)) {
        mask |= usmDeleted;
        // Showing deleted records needs them kept in the list, so the option is switched on
        // directly, without SetOptions. It is not switched off again when a later value leaves out
        // rtDeleted.
        Options_ << sdoLeaveDeletedRecords;
    }
    StatusMask_ = mask;
    if (Active()) {
        // The cached record count and number were computed under the old mask, so they are dropped
        // before the list is filtered again and the buffers are rebuilt.
        ResetRecordCaches();
        CheckStatusMask();
        Resync(TResyncMode{});
    }
}

void TStaticSet::CheckStatusMask() {
    if (!DataList_) return;
    // Deleted records are present only when they are left in the list; the save list adds
    // its own deleted rows when it holds any.
    Byte all = LeaveDeletedRecords() ? 15 : 7;
    // 0 means no status filter. Example: the default mask 1+2+4 = 7 gives 0 while deleted records
    // are not kept; once they are, 7 differs from 15, so 7 is set and the deleted ones are hidden.
    DataList_->SetStatusFilter(StatusMask_ == all ? 0 : StatusMask_);
}

TDataSet* TStaticSet::GetQuerySource() const {
    return QueryManager_ ? QueryManager_->GetSource() : nullptr;
}

// ---- keys, names and parameters --------------------------------------------------------

Integer TStaticSet::GenerateKey() {
    if (OnGenerateKey) return OnGenerateKey(this);
    return InternalGenerateKey();
}

Integer TStaticSet::InternalGenerateKey() {
    if (QueryManager_) return QueryManager_->GenerateKey(Name());
    // Without a query manager keys come from the set's own counter; it starts at 0 and is
    // incremented first, so the first key is 1.
    return ++KeyCounter_;
}

void TStaticSet::FreeFieldHash() {
    delete FieldHash_;
    FieldHash_ = nullptr;
}

TField* TStaticSet::FindField(const AnsiString& Name) const {
    TField* f = nullptr;
    if (Active() || IsCursorOpen()) {
        // The hash is built on the first lookup while open and holds plain field pointers. It is
        // not updated for fields added later; those are still found, because a miss falls through
        // to the inherited search and then to the aliases.
        if (!FieldHash_) {
            FieldHash_ = new THash(TStrHashOptions{soText});
            for (Integer i = 0; i < FieldCount(); ++i) {
                TField* field = Fields()->Fields(i);
                FieldHash_->SetObject(field->FieldName(), field);
            }
        }
        f = static_cast<TField*>(FieldHash_->GetObject(Name));
    }
    if (!f) f = TDataSet::FindField(Name);
    if (!f) f = FindFieldByAlias(Name);
    return f;
}

TField* TStaticSet::FindFieldByAlias(const AnsiString& Name) const {
    Integer i = FieldAliases_->IndexOfName(Name);
    if (i < 0) return nullptr;
    AnsiString target = FieldAliases_->ValueFromIndex(i);
    // An alias that names itself is refused, and the target is looked up with the inherited
    // FindField, so aliases do not chain. Example: with A=B and B=C, looking up A finds only a
    // field really called B.
    if (target.empty() || TextEqual(target, Name)) return nullptr;
    return TDataSet::FindField(target);
}

std::vector<TField*> TStaticSet::CreateFieldList(const AnsiString& Names) const {
    std::vector<TField*> list;
    Integer pos = 1;
    while (pos <= Integer(Names.size())) {
        // ExtractFieldName moves pos past the separator, and empty names are skipped: "ID;;Name"
        // gives two fields. An unknown name raises in FieldByName.
        AnsiString name = ExtractFieldName(Names, pos);
        if (!name.empty()) list.push_back(FieldByName(name));
    }
    return list;
}

Integer TStaticSet::CreateFieldList(const AnsiString& Names, TField** Fields,
                                    Integer Capacity) const {
    Integer n = 0, pos = 1;
    // The loop stops quietly when the array is full. With "A;B;C" and a Capacity of 2 the answer
    // is 2 and C is not even looked up.
    while (n < Capacity && pos <= Integer(Names.size())) {
        AnsiString name = ExtractFieldName(Names, pos);
        if (!name.empty()) Fields[n++] = FieldByName(name);
    }
    return n;
}

void TStaticSet::NeedRefresh() {
    if (State() == dsBrowse) Refresh();
}

void TStaticSet::ResetFieldModified(bool Value) {
    for (Integer i = 0; i < FieldCount(); ++i) SetFieldModified(Fields()->Fields(i), Value);
}

TParam* TStaticSet::NeedParam(const AnsiString& Name, const Variant& Value, TFieldType FieldType,
                              TParamType ParamType) {
    TParam* p = StdParams_->FindParam(Name);
    // FieldType and ParamType matter only when the parameter is created; an existing one keeps its
    // own types and just takes the new value.
    if (!p) p = StdParams_->CreateParam(FieldType, Name, ParamType);
    p->SetValue(Value);
    return p;
}

void TStaticSet::AssignFields(TDataSet* Source, const AnsiString& FieldNames) {
    CheckInactive();
    ::AssignFields(Source, this, FieldNames,
                   TFieldCopies{fcClass, fcRequired, fcVisual, fcAnsiStr});
    if (auto* ss = dynamic_cast<TStaticSet*>(Source)) NullOrder_ = ss->NullOrder_;
    // Activation comes last, because opening binds sectors to the fields just copied. Assign
    // relies on this step to have the set open before it pumps rows.
    SetActive(Source->Active());
}

void TStaticSet::Assign(const TPersistent* Source) {
    if (auto* ds = dynamic_cast<const TDataSet*>(Source)) {
        // Copying the rows walks the source's cursor.
        auto* src = const_cast<TDataSet*>(ds);
        AssignFields(src, "");
        PumpData(src, 0);
        return;
    }
    TDataSet::Assign(Source);
}

// ---- open and close --------------------------------------------------------------------

TDataList* TStaticSet::CreateDataList() {
    // A descendant may return its own list class. The set owns the result and deletes it in
    // InternalClose; OpenDataList allows direct slot reads only for a plain TDataList.
    return new TDataList();
}

void TStaticSet::OpenCursor(bool InfoQuery) {
    TDataSet::OpenCursor(InfoQuery);
    if (InfoQuery) return;
    // The rows: stored data, then the script's pump sections, the order and the filter; the
    // cursor then starts on the first record.
    try {
        LoadStoredData();
        FetchData();
    } catch (...) {
        // The inherited call has already opened the cursor, so a failed load or fetch must close
        // it here before the error is passed on.
        CloseCursor();
        throw;
    }
    CheckDataListOrder();
    CheckDataListFilter();
    DataList_->First();
    // Loading and pumping may have marked the data as modified. Clearing the flag keeps a set that
    // was only opened from being saved again at close.
    SetDataModified(false);
    if (DataList_->Count() > 0) Resync(TResyncMode{});
}

void TStaticSet::InternalOpen() {
    try {
        OpenDataList();
    } catch (...) {
        // The platform closes only a cursor that opened: what was built goes here.
        InternalClose();
        throw;
    }
}

// Builds the list, field definitions, fields, sectors and lookup tables, in that order, since each
// step uses the one before. It loads no rows; OpenCursor does that afterwards. If a step raises,
// InternalOpen calls InternalClose on the half-built state.
void TStaticSet::OpenDataList() {
    DataList_ = CreateDataList();
    DataList_->SetStaticSet(this);
    DataList_->SetStaticFilter(Options_.Contains(sdoStaticFilter));
    CheckStatusMask();
    DataList_->OnPumpRecord = [this](TRelation*, Pointer Rec, Integer Index, Integer Count) {
        if (!OnPumpRecord) return;
        // The temporary buffer makes field reads inside the handler show the record being pumped.
        // It must be released on both paths, or later field access would stay on that record.
        InitTempBuffer(Rec, {});
        try {
            OnPumpRecord(this, Index, Count);
        } catch (...) {
            DoneTempBuffer({});
            throw;
        }
        DoneTempBuffer({});
    };
    DataList_->OnCalcSectors = [this](TRelation* r) { DataListCalcSectors(r); };
    DataList_->OnGetInformation = [this](TRelation*, std::vector<Byte>& Block) {
        SaveInformation(Block);
    };
    DataList_->OnSetInformation = [this](TRelation*, const Byte* Block, Integer Size) {
        LoadInformation(Block, Size);
    };
    // This hook is installed only if a handler is set at this point, unlike OnPumpRecord, which is
    // tested at each call. The handler answers in ascending terms: for a descending sector its -1
    // is returned as 1. When it answers false, the sector's own comparison decides.
    if (OnCompareSectors)
        DataList_->OnCompareSectors = [this](TSector* s, const void* r1, const void* r2) {
            Integer res = 0;
            if (OnCompareSectors(this, s, r1, r2, res)) return s->Desc ? -res : res;
            return s->Compare(r1, r2);
        };
    DataList_->Aliases.Assign(FieldAliases_.get());

    // Lookup datasets that read through the same query source open first.
    if (TDataSet* source = GetQuerySource())
        for (Integer i = 0; i < FieldCount(); ++i) {
            TField* f = Fields()->Fields(i);
            auto* ss = dynamic_cast<TStaticSet*>(f->LookupDataSet());
            // The test against this keeps a set that looks up in itself from opening recursively.
            // The others open before the field definitions are read, because that step can leave
            // this set's first pump result in the shared source, which their own queries would
            // replace.
            if (f->FieldKind() == fkLookup && ss && ss != this && ss->GetQuerySource() == source)
                ss->Open();
        }

    FieldDefs()->BeginUpdate();
    try {
        InternalInitFieldDefs();
    } catch (...) {
        FieldDefs()->EndUpdate();
        throw;
    }
    FieldDefs()->EndUpdate();
    FieldDefs()->SetUpdated(true);

    // Remembers whether the fields are default ones, so that InternalClose destroys only those.
    // Fields created merely because of sdoDefaultFields beside persistent ones are not destroyed
    // at close.
    FieldsCreated_ = DefaultFields();
    if (DefaultFields() || Options_.Contains(sdoDefaultFields)) CreateFields();
    BindSectors();
    BindFields(true);

    if (TDataSet* source = GetQuerySource(); source && source->Active())
        for (Integer i = 0; i < FieldCount(); ++i) {
            TField* f = Fields()->Fields(i);
            if (TField* sf = source->FindField(f->FieldName())) f->SetOrigin(sf->Origin());
        }

    InitNumberSectors();
    InitCaseSectors();
    SetBookmarkSize(Integer(sizeof(TStaticBookmark)));
    DataList_->Open();
    OpenSaveList();
    // The sector of each bound field: stored ones by field number, calculated ones by field.
    FieldSectors_.assign(size_t(FieldDefs()->Count()), nullptr);
    CalcSectors_.clear();
    for (TSector* s : DataList_->SectorItems) {
        // BindSectors is expected to have left the bound field in Data. Field numbers start at 1,
        // so field number 3 goes to index 2; a stored field with a number outside the definitions
        // gets no entry.
        auto* f = static_cast<TField*>(s->Data);
        if (!f) continue;
        if (s->IsCalculated())
            CalcSectors_.emplace_back(f, s);
        else if (f->FieldNo() >= 1 && size_t(f->FieldNo()) <= FieldSectors_.size())
            FieldSectors_[size_t(f->FieldNo() - 1)] = s;
    }
    DirectSectors_.assign(FieldSectors_.size(), nullptr);
    // The class tests are exact, not "is a": a descendant list or sector may store or read values
    // differently, so its entry stays null and is not read directly.
    if (DataList_->ClassType() == TDataList::StaticClass())
        for (size_t i = 0; i < FieldSectors_.size(); ++i)
            if (TSector* s = FieldSectors_[i];
                s && s->Offset >= 0 && s->ClassType() == TSector::StaticClass())
                DirectSectors_[i] = s;
    InitDirectSlots();
    ResetRecordCaches();
    LastScrolledID_ = -1;
    TempDSBuffer_ = AllocRecordBuffer();
    // roInit is reported when the structure is complete but before OpenCursor loads any rows.
    DoAfterOperation(roInit);
}

// The slots a field's native read may copy from the record being filtered: the direct
// sectors, while the class reads field data as this one does.
void TStaticSet::InitDirectSlots() {
    using TRead2 = bool (TDataSet::*)(TField*, void*) const;
    using TRead3 = bool (TDataSet::*)(TField*, void*, bool) const;
    // Equal vtable entries for both GetFieldData overloads mean that the object's class has not
    // overridden them. With an override, copying slots directly would bypass it, so an empty slot
    // list is set instead.
    const void* own = VtableOf(this);
    const bool keeps =
        VtableEntryIn(own, static_cast<TRead2>(&TDataSet::GetFieldData)) ==
            VtableEntryIn(StaticSetVtable, static_cast<TRead2>(&TDataSet::GetFieldData)) &&
        VtableEntryIn(own, static_cast<TRead3>(&TDataSet::GetFieldData)) ==
            VtableEntryIn(StaticSetVtable, static_cast<TRead3>(&TDataSet::GetFieldData));
    std::vector<TDirectSlot> slots;
    if (keeps && std::any_of(DirectSectors_.begin(), DirectSectors_.end(),
                             [](const TSector* s) { return s != nullptr; })) {
        slots.resize(DirectSectors_.size());
        // The slot size is held in 16 bits, so larger sectors are left out: 70000 would be cut to
        // 4464.
        for (size_t i = 0; i < DirectSectors_.size(); ++i)
            if (const TSector* s = DirectSectors_[i]; s && s->SlotSize > 0 && s->SlotSize <= 0xFFFF)
                slots[i] = TDirectSlot{s->Offset, uint16_t(s->SlotSize), Byte(ssPresent)};
    }
    SetDirectSlots(std::move(slots));
}

// This also runs after a failed open, when any member may still be null, hence the tests. The
// order matters: data is saved while the list is intact, everything that holds list records is
// released next, and only then is the list deleted.
void TStaticSet::InternalClose() {
    // Modified data is saved to its storage or file; freeing the save list and the delta
    // set is the cached-update code's; the data goes with the list here.
    SaveStoredData();
    SetDataModified(false);
    DoneEditBuf();
    DoneNavBuffers();
    if (PrevRecord_ && DataList_) DataList_->DoneTempRecord(PrevRecord_);
    PrevRecord_ = nullptr;
    TempStack_.clear();
    TempActive_ = false;
    TempRecord_ = nullptr;
    if (TempDSBuffer_) FreeRecordBuffer(TempDSBuffer_);
    RefreshMarks_.clear();
    FieldSectors_.clear();
    DirectSectors_.clear();
    SetDirectSlots({});
    CalcSectors_.clear();
    CloseSaveList();
    // No buffer is left to clear: the records go without the set's bookkeeping.
    if (DataList_) DataList_->SetStaticSet(nullptr);
    delete DataList_;
    DataList_ = nullptr;
    // The hash holds raw field pointers, so it goes before DestroyFields can free the fields.
    FreeFieldHash();
    BindFields(false);
    if (FieldsCreated_) DestroyFields();
    FieldsCreated_ = false;
    ResetRecordCaches();
}

void TStaticSet::ClearBuffers() {
    ClearDataBuffers();
    TDataSet::ClearBuffers();
}

void TStaticSet::InternalRefresh() {
    // Only the in-memory view is renewed here: buffers and cached counts are dropped and the range
    // is checked again. The script is not run.
    ClearDataBuffers();
    ResetRecordCaches();
    if (DataList_) DataList_->CheckRange();
}

bool TStaticSet::GetCanModify() const {
    bool can = !ReadOnly_;
    // The handler starts from the ReadOnly answer and has the last word, so it can forbid changes
    // or allow them on a read-only set.
    if (OnModifyQuery) OnModifyQuery(const_cast<TStaticSet*>(this), can);
    return can;
}

bool TStaticSet::GetIsIndexField(const TField* Field) const {
    TSector* s = FieldSector(Field);
    return s && DataList_ && DataList_->KeySectorIndex(s) >= 0;
}

void TStaticSet::FreeFieldBuffers() {
    TDataSet::FreeFieldBuffers();
    DoneEditBuf();
}

void TStaticSet::DataConvert(const TField* Field, const void* Source, void* Dest,
                             bool ToNative) const {
    // An 8-byte ftBCD value is copied unchanged in both directions, so ToNative plays no part;
    // other values take the inherited conversion.
    if (Field->DataType() == ftBCD && Field->DataSize() == 8) {
        std::memcpy(Dest, Source, 8);
        return;
    }
    TDataSet::DataConvert(Field, Source, Dest, ToNative);
}
