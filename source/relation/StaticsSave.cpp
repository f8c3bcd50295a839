// Statics: the save list, recording changes in it (SaveUpdatedData, CacheUpdatedData and
// the merge of a change with the entry already there), committing and restoring entries,
// the update statuses and the delta set.
#include "relation/StaticsSave.h"

#include <cstring>

#include "data/zvDBUtils.h"

// ---- TSaveList ---------------------------------------------------------------------------

TSaveList::TSaveList(TDataList* Companion) : companion_(Companion) {
    keyID_ = AddSector("KeyID", sdtInteger);
    buffer_ = AddSector("Buffer", sdtPointer);
    index_ = AddSector("Index", sdtInteger);
    status_ = AddSector("Status", sdtInteger);
    pocket_ = AddSector("Pocket", sdtPointer);
    skip_ = AddSector("Skip", sdtBoolean);
    Open();
}

TSaveList::~TSaveList() {
    // The base destructor no longer reaches DoneRecord: the Pockets go here.
    DoneRelation();
}

// Binary search over entries kept in ascending KeyID order; gives the index, or -1 when the ID has
// no entry. Insert, if passed, gets the first position whose KeyID is not below ID. With IDs 3, 7,
// 9 and ID 8, lo goes 0 to 2, hi drops from 3 to 2, so the result is -1 and *Insert is 2.
Integer TSaveList::FindEntry(Integer ID, Integer* Insert) const {
    Integer lo = 0, hi = Count();
    auto* self = const_cast<TSaveList*>(this);
    while (lo < hi) {
        Integer mid = lo + (hi - lo) / 2;
        if (self->KeyID(RecordAt(mid)) < ID)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (Insert) *Insert = lo;
    return lo < Count() && self->KeyID(RecordAt(lo)) == ID ? lo : -1;
}

// Inserts at the position FindEntry reports, which keeps the KeyID order the search depends on. A
// second entry for the same ID is refused with an exception, before any record is allocated.
// Pocket, Buffer, Status and Index are left for the caller to fill.
Pointer TSaveList::AddEntry(Integer ID) {
    Integer at = 0;
    if (FindEntry(ID, &at) >= 0)
        throw EInvalidOperation("TSaveList.AddEntry: the record has an entry");
    Pointer e = InitRecord();
    keyID_->SetBufInteger(e, ID);
    skip_->SetBufBoolean(e, false);
    InsertRecord(e, at);
    return e;
}

void TSaveList::DeleteEntry(Pointer Entry) {
    Integer i = IndexOf(Entry);
    if (i >= 0) DeleteRecord(i);
}

// An entry owns its Pocket, but the Pocket is a record of companion_, so it must be released there
// and not by this list. Clearing the field first leaves no pointer to a freed record in the entry.
void TSaveList::DoneRecord(Pointer Entry) {
    if (!Entry) return;
    if (companion_ && companion_->Active())
        if (Pointer p = Pocket(Entry)) {
            SetPocket(Entry, nullptr);
            companion_->DoneRecord(p);
        }
    TDataList::DoneRecord(Entry);
}

// Copies an entry so that Source and Dest never end up sharing one Pocket. The Pocket Dest held is
// released first, since the base copy would overwrite the only pointer to it.
void TSaveList::MoveRecord(Pointer Source, Pointer Dest, bool Full) {
    if (!Source || !Dest || Source == Dest) return;
    Pointer saved = TempBuffer;
    if (Pointer p = Pocket(Dest)) {
        SetPocket(Dest, nullptr);
        companion_->DoneRecord(p);
    }
    TDataList::MoveRecord(Source, Dest, Full);
    if (Pointer p = Pocket(Dest)) {
        // The pointer just copied still belongs to Source. It is cleared before CopyRecord so
        // that, if the copy throws, Dest does not later release Source's Pocket.
        SetPocket(Dest, nullptr);
        SetPocket(Dest, companion_->CopyRecord(p, true));
    }
    TempBuffer = saved;
}

// ---- the save list of the set --------------------------------------------------------------

void TStaticSet::OpenSaveList() {
    CloseSaveList();
    SaveList_ = new TSaveList(DataList_);
    SkipCount_ = 0;
}

void TStaticSet::CloseSaveList() {
    // The delta set reads its rows out of the save list, so it goes first.
    delete DeltaSet_;
    DeltaSet_ = nullptr;
    delete SaveList_;
    SaveList_ = nullptr;
    EditCounter_ = 0;
}

// Removes the entry only when its Buffer is this very record. An entry for a deletion whose Buffer
// is already null therefore survives and can still be applied or restored from its Pocket.
void TStaticSet::DropSaveEntry(Pointer Record) {
    if (!SaveList_ || !DataList_ || !Record) return;
    Pointer e = SaveList_->EntryOf(DataList_->GetRecordID(Record));
    if (e && SaveList_->Buffer(e) == Record) SaveList_->DeleteEntry(e);
}

// Only one handler is told: the set's own, or the list's when the set has none. A record not in
// the list is ignored.
void TStaticSet::ReportChanged(Pointer Record) {
    Integer i = DataList_->IndexOf(Record);
    if (i < 0) return;
    if (OnListOperation)
        OnListOperation(this, Record, i, loChange);
    else if (DataList_->OnListOperation)
        DataList_->OnListOperation(DataList_, Record, i, loChange);
}

bool TStaticSet::UpdatesPending() const {
    return SaveList_ && SaveList_->Count() > 0;
}

void TStaticSet::SetUpdateStatus(Pointer Record, Byte Status) {
    if (!Record || !DataList_) return;
    Byte st = DataList_->GetRecordStatus(Record);
    // Only the low four bits hold the update status; the high four are kept. A stored 0xA1 given
    // Status 0x02 becomes 0xA2.
    DataList_->SetRecordStatus(Record, Byte((st & 0xF0) | (Status & 0x0F)));
}

// ---- recording a change --------------------------------------------------------------------

void TStaticSet::SaveUpdatedData(Pointer Record, Integer Status) {
    DataModified_ = true;
    DoBeforeOperation(roUpdate);
    if (CachedUpdates_) {
        // The index comes from the list's current position, so DataList_ must stand on the changed
        // record when this is called.
        CacheUpdatedData(Record, Status, DataList_->RecordIndex());
    } else {
        // If ApplyData throws, the two steps below are skipped and the record keeps its present
        // status.
        if (ForceUpdates() && GetQuerySource()) ApplyData(Status, Record, Record);
        SetUpdateStatus(Record, usmUnmodified);
    }
    DoAfterOperation(roUpdate);
}

// The Pocket is a copy of Live as it stands at the call, so this has to run before new values are
// written into Live. Those saved values are what RestoreEntry later puts back.
Pointer TStaticSet::AddSaveEntry(Pointer Live, Integer Status, Integer Index) {
    Pointer pocket = DataList_->CopyRecord(Live, true);
    Pointer e;
    try {
        e = SaveList_->AddEntry(DataList_->GetRecordID(Live));
    } catch (...) {
        // No entry owns the copy yet, so it has to be released here.
        DataList_->DoneRecord(pocket);
        throw;
    }
    SaveList_->SetPocket(e, pocket);
    // A null Buffer marks a record that is leaving the list, and RestoreEntry takes it as the sign
    // to insert the Pocket again. With LeaveDeletedRecords the record stays, and so does the
    // pointer.
    SaveList_->SetBuffer(e, Status == usmDeleted && !LeaveDeletedRecords() ? nullptr : Live);
    SaveList_->SetStatus(e, Status);
    SaveList_->SetIndex(e, Index);
    SetUpdateStatus(Live, Byte(Status));
    return e;
}

// Records a change, or merges it with the entry the record already has, so that one record never
// has two entries. The entry is looked up by the ID of the record at Index, not by Record. Pairs
// without a branch below, such as a modification of an inserted record, leave the entry as it is.
void TStaticSet::CacheUpdatedData(Pointer Record, Integer Status, Integer Index) {
    if (!Active() || !DataList_ || !SaveList_ || !DataList_->RecordIndexValid(Index)) return;
    DataModified_ = true;
    Pointer live = DataList_->RecordAt(Index);
    Pointer e = SaveList_->EntryOf(DataList_->GetRecordID(live));
    if (!e) {
        // Posting an edit that changed nothing creates no entry. The test is skipped when Record
        // is the live record itself, since comparing it with itself would say nothing about a
        // change.
        if (Status == usmModified && Record != live && DataList_->IsEqualRecords(Record, live))
            return;
        AddSaveEntry(live, Status, Index);
        return;
    }
    const Integer old = SaveList_->Status(e);
    // An insertion followed by a deletion cancels out, leaving nothing to apply. The event comes
    // first because DeleteEntry frees the Pocket passed to it.
    if (old == usmInserted && Status == usmDeleted) {
        if (OnDataRestore) OnDataRestore(this, usmInserted, SaveList_->Pocket(e));
        SaveList_->DeleteEntry(e);
    } else if (old == usmModified && Status == usmModified) {
        // The new values are compared with the Pocket, the state before the first edit. Changing a
        // value from 5 to 8 and later back to 5 thus drops the entry and the record counts as
        // unmodified again.
        if (DataList_->IsEqualRecords(Record, SaveList_->Pocket(e))) {
            SetUpdateStatus(live, usmUnmodified);
            SaveList_->DeleteEntry(e);
        }
    } else if (old == usmModified && Status == usmDeleted) {
        // The Pocket is not taken again, so undoing the deletion brings back the values from
        // before the first edit, not the edited ones.
        SaveList_->SetStatus(e, usmDeleted);
        SaveList_->SetIndex(e, Index);
        if (LeaveDeletedRecords())
            SetUpdateStatus(live, usmDeleted);
        else
            SaveList_->SetBuffer(e, nullptr);
    } else if (old == usmDeleted && Status == usmModified) {
        SaveList_->SetStatus(e, usmModified);
        SaveList_->SetIndex(e, Index);
        SetUpdateStatus(live, usmModified);
    }
}

// ---- committing and restoring entries --------------------------------------------------------

void TStaticSet::CommitEntry(Pointer Entry) {
    Pointer rec = SaveList_->Buffer(Entry);
    if (SaveList_->Status(Entry) == usmDeleted) {
        // Cleared before the record is released, so the entry never points at freed memory.
        SaveList_->SetBuffer(Entry, nullptr);
        if (rec) DoneRecord(rec, true, true);
    } else if (rec) {
        SetUpdateStatus(rec, usmUnmodified);
    }
}

// Undoes one entry and removes it. An inserted record is released, a record still present gets its
// Pocket values copied back, and a null Buffer means the Pocket itself returns to the list as the
// record.
void TStaticSet::RestoreEntry(Pointer e) {
    Pointer rec = SaveList_->Buffer(e);
    Pointer pocket = SaveList_->Pocket(e);
    const Integer st = SaveList_->Status(e);
    if (st == usmInserted) {
        if (OnDataRestore) OnDataRestore(this, usmInserted, rec);
        // The entry is detached and deleted before the record it describes is released; rec keeps
        // the pointer for that last step.
        SaveList_->SetBuffer(e, nullptr);
        SaveList_->DeleteEntry(e);
        if (rec) DoneRecord(rec, true, true);
        return;
    }
    if (rec) {
        if (OnDataRestore) OnDataRestore(this, usmModified, pocket);
        if (pocket) DataList_->MoveRecord(pocket, rec, false);
        ReportChanged(rec);
        // Set after the copy, so a status carried over from the Pocket cannot remain.
        SetUpdateStatus(rec, usmUnmodified);
        SaveList_->DeleteEntry(e);
        return;
    }
    if (OnDataRestore) OnDataRestore(this, usmDeleted, pocket);
    if (pocket) {
        // Ownership passes to DataList_ here. Without clearing the field, DeleteEntry would free
        // the very record about to be inserted. Index has to be read before the entry goes as
        // well.
        SaveList_->SetPocket(e, nullptr);
        Integer index = SaveList_->Index(e);
        SaveList_->DeleteEntry(e);
        SetUpdateStatus(pocket, usmUnmodified);
        try {
            // The list may have shrunk since the deletion: a saved Index of 7 with 5 records left
            // is replaced by -1, while 5 is still accepted.
            DataList_->InsertRecord(pocket, index < 0 || index > DataList_->Count() ? -1 : index);
        } catch (...) {
            // The entry is gone and the insertion failed, so nothing else owns the record at this
            // point.
            DataList_->DoneRecord(pocket);
            throw;
        }
        ResetRecordCaches();
        return;
    }
    SaveList_->DeleteEntry(e);
}

void TStaticSet::RollBackInCache() {
    // Works on the save list's current position, which RollBackCache sets before each call.
    if (!SaveList_ || !SaveList_->RecordIndexValid()) return;
    RestoreEntry(SaveList_->RecordAt(SaveList_->RecordIndex()));
}

// Restores the entries in Scope and returns how many it handled. A range scope on a list without a
// range is treated as rsAll.
Integer TStaticSet::RollBackCache(TRecordScope Scope) {
    if (!UpdatesPending()) return 0;
    if (Scope == rsRange && !DataList_->IsRanged()) Scope = rsAll;
    Integer count = 0;
    DataList_->LockListOperation();
    struct Unlock {
        TDataList* l;
        // Runs on every way out, including the early return below and an exception from an event
        // handler, so the list cannot stay locked.
        ~Unlock() { l->UnlockListOperation(); }
    } unlock{DataList_};
    if (Scope == rsCurrent) {
        Pointer rec = GetDataBuffer();
        Integer i = rec ? SaveList_->FindEntry(DataList_->GetRecordID(rec)) : -1;
        if (i >= 0) {
            SaveList_->SetRecordIndex(i);
            RollBackInCache();
            count = 1;
        }
    } else {
        // Taken before any entry is restored, because insertions and removals shift record
        // positions.
        TBookmarkStr bm = (Active() && !IsEmpty()) ? Bookmark() : TBookmarkStr();
        auto inScope = [&](Pointer e) {
            if (Scope == rsAll) return true;
            Pointer rec = SaveList_->Buffer(e);
            // An entry without a Buffer has no live record to test, so deletions of that kind are
            // restored only under rsAll.
            if (!rec || !DataList_->BufInRange(rec)) return false;
            return Scope == rsRange || DataList_->CheckRecord(rec);
        };
        // Runs backwards because restoring deletes the entry at i; going forwards would skip the
        // one that moves into its place.
        for (Integer i = SaveList_->Count() - 1; i >= 0; --i) {
            // One restore may remove more than one entry, for example through an event handler. If
            // 4 entries shrink to 2 after i = 3, then i = 2 is passed over.
            if (i >= SaveList_->Count()) continue;
            Pointer e = SaveList_->RecordAt(i);
            if (!inScope(e)) continue;
            SaveList_->SetRecordIndex(i);
            RollBackInCache();
            ++count;
        }
        // The bookmarked record may have been an insertion that was just undone, hence the
        // validity check before going back to it.
        if (!bm.empty() && BookmarkValid(bm.data())) {
            DataModified_ = UpdatesPending();
            if (Active()) {
                GotoBookmark(bm.data());
                Resync(TResyncMode{});
            }
            return count;
        }
    }
    // A narrower scope can leave entries behind, and the set then still counts as modified.
    DataModified_ = UpdatesPending();
    ResetRecordCaches();
    if (Active()) Resync(TResyncMode{});
    return count;
}

Integer TStaticSet::CancelUpdates(TRecordScope Scope) {
    if (!CachedUpdates_ || !UpdatesPending()) return 0;
    TUpdateStatus us = usUnmodified;
    if (Scope == rsAll) {
        DoBeforeOperation(roCancelUpdates);
    } else if (Scope == rsCurrent) {
        // Read before the rollback, which changes the status; the same value decides below whether
        // the delete events are completed.
        us = UpdateStatus();
        if (us == usUnmodified) return 0;
        DoBeforeOperation(roRevert);
        if (us == usInserted) TDataSet::DoBeforeDelete();
    }
    // An edit in progress is abandoned first, so the rollback works on stored records only.
    Cancel();
    Integer n = RollBackCache(Scope);
    if (n == 0) return 0;
    DoOnDataChanged();
    DoOnDataScrolled();
    if (Scope == rsAll) {
        DoAfterOperation(roCancelUpdates);
    } else if (Scope == rsCurrent) {
        if (us == usInserted) TDataSet::DoAfterDelete();
        DoAfterOperation(roRevert);
    }
    return n;
}

// ---- statuses and counts --------------------------------------------------------------------

void TStaticSet::ChangeUpdateStatus(Pointer Record, TUpdateStatus UpdateStatus) {
    if (!SaveList_ || !Record) return;
    // Indexed by TUpdateStatus, so the order here must follow that enumeration.
    static const Byte kStatus[] = {usmUnmodified, usmModified, usmInserted, usmDeleted};
    Pointer e = SaveList_->EntryOf(DataList_->GetRecordID(Record));
    if (e) {
        if (UpdateStatus == usUnmodified) {
            SetUpdateStatus(Record, usmUnmodified);
            SaveList_->DeleteEntry(e);
        } else {
            SaveList_->SetStatus(e, kStatus[UpdateStatus]);
            SetUpdateStatus(Record, kStatus[UpdateStatus]);
        }
        return;
    }
    if (UpdateStatus == usUnmodified) return;
    Integer index = DataList_->FindRecordIndex(Record, DataList_->RecordIndex());
    if (index >= 0) AddSaveEntry(Record, kStatus[UpdateStatus], index);
}

void TStaticSet::SetUpdateStatus(TUpdateStatus UpdateStatus) {
    if (!CachedUpdates_ || !SaveList_ || IsEmpty()) return;
    ChangeUpdateStatus(GetDataBuffer(), UpdateStatus);
}

// Mask combines usm status bits. Zero counts nothing and a negative value counts the whole save
// list, whatever the statuses.
Integer TStaticSet::ChangeCount(Integer Mask) const {
    if (!SaveList_) return 0;
    Integer count = 0;
    if (Mask > 0 && (Mask & usmUnmodified)) {
        // Unmodified records have no entries, so they are counted by subtraction: 10 records and 3
        // entries give 7. The bit is then cleared, and a mask holding nothing else ends at the
        // next test.
        count = DataList_->Count() - SaveList_->Count();
        Mask &= ~Integer(usmUnmodified);
    }
    if (Mask == 0 || SaveList_->Count() == 0) return count;
    if (Mask < 0) return SaveList_->Count();
    for (Integer i = 0; i < SaveList_->Count(); ++i)
        if (SaveList_->Status(SaveList_->RecordAt(i)) & Mask) ++count;
    return count;
}

bool TStaticSet::GetRecordSkiped() const {
    if (!SaveList_) return false;
    Pointer rec = GetDataBuffer();
    // The status in the record itself settles the common case without searching the save list.
    if (!rec || (DataList_->GetRecordStatus(rec) & 0x0F) == usmUnmodified) return false;
    Pointer e = SaveList_->EntryOf(DataList_->GetRecordID(rec));
    return e && SaveList_->Skip(e);
}

// ---- nested editing and forced writes ---------------------------------------------------------

namespace {
bool Editing(TDataSetState st) {
    return st == dsEdit || st == dsInsert || st == dsSetKey;
}
}  // namespace

// Pairs with NeedPost so that nested callers share one edit. Two NeedEdit calls bring the counter
// to 2, the first NeedPost only lowers it to 1, and the second one posts. An edit started
// elsewhere has counter 0, and neither method touches it.
void TStaticSet::NeedEdit() {
    if (!Editing(State())) {
        EditCounter_ = 1;
        Edit();
    } else if (EditCounter_ != 0) {
        ++EditCounter_;
    }
}

void TStaticSet::NeedPost() {
    if (!Editing(State())) {
        EditCounter_ = 0;
    } else if (EditCounter_ != 0) {
        // Posting comes before the decrement, so if Post throws, the count still shows an edit to
        // be finished.
        if (EditCounter_ == 1) Post();
        --EditCounter_;
    }
}

namespace {
// Runs Op with the change written at once (sdoForceUpdates on, cached updates off), then
// puts both back whichever way Op ends.
template <typename F>
void Forced(TStaticDataOptions& Options, bool& Cached, F Op) {
    TStaticDataOptions saved = Options;
    bool cached = Cached;
    Options << sdoForceUpdates;
    Cached = false;
    try {
        Op();
    } catch (...) {
        Options = saved;
        Cached = cached;
        throw;
    }
    Options = saved;
    Cached = cached;
}
}  // namespace

void TStaticSet::ForcePost() {
    // The members are passed by reference, so a SaveUpdatedData call made while Post runs sees
    // CachedUpdates_ off and takes its direct branch.
    Forced(Options_, CachedUpdates_, [this] { Post(); });
}

void TStaticSet::ForceDelete() {
    Forced(Options_, CachedUpdates_, [this] { Delete(); });
}

// ---- the delta set -------------------------------------------------------------------------

TStaticDeltaSet* TStaticSet::DeltaSet(bool Current) {
    if (!Active() || !SaveList_) return nullptr;
    if (!DeltaSet_) {
        DeltaSet_ = new TStaticDeltaSet(this);
        DeltaSet_->Open();
    }
    if (Current && State() == dsEdit && EditRecord_)
        DeltaSet_->InitTempRec(Header(ActiveBuffer())->Record, EditRecord_);
    else if (Current && State() == dsInsert)
        DeltaSet_->InitTempRec(nullptr, GetDataBuffer());
    else
        DeltaSet_->DoneTempRec();
    return DeltaSet_;
}

TStaticDeltaSet::TStaticDeltaSet(TStaticSet* Source) : TCustomDeltaSet(Source) {}

TFieldClass TStaticDeltaSet::GetFieldClass(TFieldType FieldType) const {
    if (FieldType == ftString) return TLongStringField::StaticClass();
    return TCustomDeltaSet::GetFieldClass(FieldType);
}

Integer TStaticDeltaSet::GetRecordCount() const {
    if (HasTempRec()) return 1;
    TSaveList* sl = StaticSet()->SaveList();
    return sl ? sl->Count() : 0;
}

TGetResult TStaticDeltaSet::GetRec(Integer Index, TDeltaRec& R) {
    if (HasTempRec()) return TCustomDeltaSet::GetRec(Index, R);
    TSaveList* sl = StaticSet()->SaveList();
    if (Index < 0) return grBOF;
    if (!sl || Index >= sl->Count()) return grEOF;
    Pointer e = sl->RecordAt(Index);
    R.OldBuf = sl->Pocket(e);
    // A deletion may have no live record, in which case the saved copy stands in for the new
    // values too.
    R.NewBuf = sl->Buffer(e) ? sl->Buffer(e) : R.OldBuf;
    switch (sl->Status(e)) {
        case usmInserted:
            R.Status = usInserted;
            break;
        case usmModified:
            R.Status = usModified;
            break;
        case usmDeleted:
            R.Status = usDeleted;
            break;
        default:
            R.Status = usUnmodified;
            break;
    }
    return grOK;
}

bool TStaticDeltaSet::GetRecData(const TDeltaRec& R, TField* Field, void* Buffer) const {
    if (Field->FieldKind() == fkCalculated || Field->FieldKind() == fkLookup) return false;
    Pointer rec = ChooseBuf(R);
    TStaticSet* ss = StaticSet();
    TField* sf = ss->FindField(Field->FieldName());
    if (!rec || !sf || !ss->FieldSector(sf)) return false;
    // The source set's own field code does the reading, with rec put in place as its temporary
    // buffer. Each InitTempBuffer needs its DoneTempBuffer, on the exception path too, or the
    // source set would go on reading from rec.
    ss->InitTempBuffer(rec, {});
    try {
        bool has = ss->GetFieldData(sf, Buffer);
        ss->DoneTempBuffer({});
        return has;
    } catch (...) {
        ss->DoneTempBuffer({});
        throw;
    }
}

TStream* TStaticDeltaSet::CreateBlobStream(TField* Field, TBlobStreamMode) {
    auto* st = new TMemoryStream();
    if (!Active() || IsEmpty()) return st;
    // The active buffer of a delta set holds a TDeltaRec, not field data.
    const TDeltaRec* r = reinterpret_cast<const TDeltaRec*>(ActiveBuffer());
    Pointer rec = ChooseBuf(*r);
    TStaticSet* ss = StaticSet();
    TField* sf = ss->FindField(Field->FieldName());
    TSector* s = sf ? ss->FieldSector(sf) : nullptr;
    if (rec && s && !s->BufIsNull(rec)) {
        AnsiString v = s->GetBufString(rec);
        st->WriteBuffer(v.data(), Integer(v.size()));
        // Writing leaves the position at the end; the reader has to start from the first byte.
        st->SetPosition(0);
    }
    return st;
}

// ---- the pump's and the macros' view of the save list -------------------------------------

void TStaticSet::WriteRecordCache(Pointer Record, Byte Status) {
    // A record that already has an entry is left alone, which preserves its first Pocket and
    // status.
    if (!SaveList_ || !Record || SaveList_->EntryOf(DataList_->GetRecordID(Record))) return;
    // A pumped record was just appended: no scan of the list per row.
    Integer index = DataList_->FindRecordIndex(Record, DataList_->RecordIndex());
    if (index >= 0) AddSaveEntry(Record, Status, index);
}

// Forgets the recorded change without touching the record's values or its status bits; the result
// tells whether there was an entry.
bool TStaticSet::DropRecordCache(Pointer Record) {
    if (!SaveList_ || !Record) return false;
    Pointer e = SaveList_->EntryOf(DataList_->GetRecordID(Record));
    if (!e) return false;
    SaveList_->DeleteEntry(e);
    return true;
}

// The returned Pocket still belongs to the entry: the caller must not free it, and it is gone once
// the entry is deleted.
Pointer TStaticSet::SaveListCopy(Pointer Record) {
    if (!SaveList_ || !Record) return nullptr;
    Pointer e = SaveList_->EntryOf(DataList_->GetRecordID(Record));
    return e ? SaveList_->Pocket(e) : nullptr;
}
