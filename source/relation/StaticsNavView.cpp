// Statics: the filter with its expression and event, the view stack and the view lock,
// positioning by bookmarks and row cursors, and clearing, trimming and resetting the data.
#include <algorithm>
#include <cstring>

#include "platform/rtl/CodePage.h"
#include "relation/StaticsSave.h"

namespace {

// Keeps what the set shows in step with its data list: which records pass, which one is current
// and which are dropped. The filter setters store a value in the base dataset and then run
// CheckDataFilter, which hands it to the data list and returns to the old row by bookmark. The
// list calls FilterRecord back to put a record to the set's event. PushView and PopView run two
// stacks side by side, the list's own and Views_. The trimming methods remove the pending save
// entries of changed records along with the records and finish with a resync.
const char* const kChangesPending = "Операция недопустима при наличии изменений"_z;

// Bytes are copied out because a string's data need not be aligned for the struct. A string that
// is too short gives index -1, ID -1 and a null record.
TStaticSet::TStaticBookmark ReadMark(const AnsiString& Bookmark) {
    TStaticSet::TStaticBookmark b{-1, -1, nullptr};
    if (Bookmark.size() >= sizeof b) std::memcpy(&b, Bookmark.data(), sizeof b);
    return b;
}

// Runs Body with the data list's list operations locked; unlocks also when Body raises.
template <class F>
void WithListLocked(TRelation* List, F&& Body) {
    List->LockListOperation();
    try {
        Body();
    } catch (...) {
        List->UnlockListOperation();
        throw;
    }
    List->UnlockListOperation();
}

}  // namespace

// ---- the filter ----------------------------------------------------------------------------

void TStaticSet::SetFilterText(const AnsiString& Value) {
    // With Filtered() off, UpdateFilter hands the data list an empty text, so on this path a new
    // text is not tried by the list until the filter is switched on.
    if (Value == Filter()) return;
    if (Active()) CheckBrowseMode();
    AnsiString old = Filter();
    TDataSet::SetFilterText(Value);
    try {
        CheckDataFilter();
    } catch (...) {
        // A text that does not compile leaves the set and its data list as they were.
        TDataSet::SetFilterText(old);
        throw;
    }
}

void TStaticSet::SetFiltered(bool Value) {
    if (Value == Filtered()) return;
    if (Active()) CheckBrowseMode();
    TDataSet::SetFiltered(Value);
    try {
        CheckDataFilter();
    } catch (...) {
        // The early return proved that Value differs from the old setting, so its negation is the
        // old setting.
        TDataSet::SetFiltered(!Value);
        throw;
    }
}

void TStaticSet::SetOnFilterRecord(TFilterRecordEvent Value) {
    if (!Value && !OnFilterRecord()) return;
    TDataSet::SetOnFilterRecord(std::move(Value));
    CheckDataFilter();
}

// The bookmark is taken before the list is filtered anew, since the current record's visibility
// can change. If the record can no longer be reached, ResyncToBookmark falls back to a loose
// resync.
void TStaticSet::CheckDataFilter() {
    if (!Active() || !DataList_) return;
    DoBeforeOperation(roFilter);
    TBookmarkStr mark = Bookmark();
    UpdateFilter(Filtered());
    ResetRecordCaches();
    ResyncToBookmark(mark);
    DoAfterOperation(roFilter);
}

void TStaticSet::CheckDataListFilter() {
    if (Filtered()) UpdateFilter(true);
}

// Text and callback are set under one lock, and the list is asked to re-evaluate after the unlock,
// when both are in place. Switching off also clears them in the list, while the set's own Filter()
// and event stay for the next switch-on.
void TStaticSet::UpdateFilter(bool On) {
    if (!DataList_) return;
    WithListLocked(DataList_, [&] {
        DataList_->SetStaticFilter(Options_.Contains(sdoStaticFilter));
        if (On) {
            if (!FilterBuffer_) FilterBuffer_ = AllocRecordBuffer();
            DataList_->SetFilter(Filter());
            if (OnFilterRecord())
                DataList_->SetOnFilter([this](Pointer Rec) { return FilterRecord(Rec); });
        } else {
            DataList_->SetOnFilter(nullptr);
            DataList_->SetFilter(AnsiString());
            if (FilterBuffer_) FreeRecordBuffer(FilterBuffer_);
        }
    });
    DataList_->UpdateFilter();
}

bool TStaticSet::FilterRecord(Pointer Record) {
    // The list may still hold the callback after the event has been unassigned; the record then
    // passes.
    if (!OnFilterRecord()) return true;
    if (!FilterBuffer_) FilterBuffer_ = AllocRecordBuffer();
    // An event that filters records itself (a lookup in the set) tests them in the same
    // buffer: the record tested by the outer call is put back afterwards.
    TRecHeader* h = Header(FilterBuffer_);
    const Pointer outer = h->Record;
    h->Record = Record;
    // A temporary record in force would shadow the one tested.
    bool temp = TempActive_;
    TempActive_ = false;
    TDataSetState saved = SetTempState(dsFilter);
    // The event's field reads of stored values copy the slots of Record (what GetFieldData
    // reads in dsFilter while the list holds records).
    const TDirectRead direct = DirectRead();
    if (HasDirectSlots() && DataList_->Count() > 0) SetDirectRead(TDirectRead{Record, dsFilter});
    // Undoes the changes in one place for both the normal and the raising path. The state, the
    // temporary flag and the direct read must all go back, or later field reads would still act as
    // if in dsFilter.
    auto restore = [&] {
        SetDirectRead(direct);
        RestoreState(saved);
        TempActive_ = temp;
        // The buffer may have been freed or cleared meanwhile (the set closed, the record
        // deleted): only a buffer still showing Record takes the outer one back.
        if (FilterBuffer_ && Header(FilterBuffer_)->Record == Record)
            Header(FilterBuffer_)->Record = outer;
    };
    bool accept = true;
    try {
        OnFilterRecord()(this, accept);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return accept;
}

// ---- views ---------------------------------------------------------------------------------

void TStaticSet::PushView() {
    CheckActive();
    // Brings the data list's cursor to the set's active record before the list stores its view.
    // The entry in Views_ is added after the list's push, so a push that raises leaves no entry of
    // the set's without a partner.
    CursorPosChanged();
    UpdateCursorPos();
    DataList_->PushView({vlOrder, vlRange, vlFilter, vlStatusFilter, vlOnFilter});
    Views_.push_back({OnFilterRecord(), GetDataBuffer(), Filtered()});
}

void TStaticSet::PopView() {
    if (!Active() || !DataList_ || !DataList_->PopView()) return;
    // A view pushed on the data list directly kept nothing of the set's.
    TSetView view{OnFilterRecord(), nullptr, Filtered()};
    if (!Views_.empty()) {
        view = std::move(Views_.back());
        Views_.pop_back();
    }
    // The list has already restored its own text and status filter, so the set copies them back.
    // The base class setters are called directly because the overrides would filter the list
    // again.
    if (Filter() != DataList_->GetFilter()) TDataSet::SetFilterText(DataList_->GetFilter());
    Byte all = LeaveDeletedRecords() ? 15 : 7;
    // A status filter of 0 means that none is set; the mask then falls back to the default chosen
    // by LeaveDeletedRecords().
    StatusMask_ = DataList_->GetStatusFilter() ? DataList_->GetStatusFilter() : all;
    TDataSet::SetOnFilterRecord(view.OnFilterRecord);
    TDataSet::SetFiltered(view.Filtered);
    UpdateIndexFields();
    ResetRecordCaches();
    DataList_->Resync();
    // The stored record serves as an address to compare and is not read, so it does no harm if
    // that record has gone meanwhile.
    if (view.Record && GetDataBuffer() == view.Record)
        Resync(TResyncMode{});
    else
        Synchronize();
}

// Without an open data list only the set's own properties are cleared. Otherwise list and set are
// cleared together under the lock, and CheckDataFilter runs once at the end if something was
// really in force. Resetting vlOnFilter alone leaves Filtered() and the text untouched, so that
// final pass applies them again.
void TStaticSet::ResetView(TViewLimits Limits) {
    DisableControls();
    struct TEnable {
        TStaticSet* s;
        ~TEnable() { s->EnableControls(); }
    } enable{this};
    if (Limits.Contains(vlRange) && Active()) CancelRange();
    if (Limits.Contains(vlOrder)) SetIndexFieldNames(AnsiString());
    Byte all = LeaveDeletedRecords() ? 15 : 7;
    if (!Active() || !DataList_) {
        if (Limits.Contains(vlFilter)) {
            TDataSet::SetFiltered(false);
            TDataSet::SetFilterText(AnsiString());
        }
        if (Limits.Contains(vlStatusFilter)) StatusMask_ = all;
        if (Limits.Contains(vlOnFilter)) TDataSet::SetOnFilterRecord(nullptr);
        return;
    }
    bool changed = false;
    WithListLocked(DataList_, [&] {
        if (Limits.Contains(vlFilter)) {
            // Tested before the values are cleared; afterwards nothing would show that a filter
            // had been in force.
            changed = changed || Filtered() || !DataList_->GetFilter().empty();
            TDataSet::SetFiltered(false);
            TDataSet::SetFilterText(AnsiString());
            DataList_->SetFilter(AnsiString());
        }
        if (Limits.Contains(vlStatusFilter)) {
            changed = changed || DataList_->GetStatusFilter() != 0;
            StatusMask_ = all;
            DataList_->SetStatusFilter(0);
        }
        if (Limits.Contains(vlOnFilter)) {
            changed = changed || bool(OnFilterRecord()) || bool(DataList_->OnFilter);
            TDataSet::SetOnFilterRecord(nullptr);
            DataList_->SetOnFilter(nullptr);
        }
    });
    if (changed) CheckDataFilter();
}

void TStaticSet::SetViewLock(bool Lock) {
    if (Lock == ViewLocked_) return;
    ViewLocked_ = Lock;
    if (Lock) {
        // A temporary state equal to the current one: the state itself does not change, but, as in
        // the VCL, data events are held back until RestoreState. The two events sent on unlocking
        // let linked controls catch up.
        ViewLockState_ = SetTempState(State());
        return;
    }
    RestoreState(ViewLockState_);
    DataEvent(deUpdateState, 0);
    DataEvent(deDataSetScroll, 0);
}

// ---- positioning ---------------------------------------------------------------------------

bool TStaticSet::ResyncToBookmark(const TBookmarkStr& Bookmark) {
    if (!Active() || !DataList_) return false;
    TBookmarkStr mark = Bookmark;
    bool valid = mark.size() == sizeof(TStaticBookmark) && BookmarkValid(mark.data());
    if (valid) {
        InternalGotoBookmark(mark.data());
        // An exact resync raises when the record cannot be read, so it is asked for only when the
        // list reports that it stands on a record.
        Resync(DataList_->Status() == lsCurrent ? TResyncMode{rmExact} : TResyncMode{});
    } else {
        Resync(TResyncMode{});
    }
    return valid;
}

void TStaticSet::ResyncToRecord(char* Buffer) {
    if (!Buffer) return;
    TBookmarkStr mark(sizeof(TStaticBookmark), '\0');
    GetBookmarkData(Buffer, mark.data());
    ResyncToBookmark(mark);
}

// Goes to the bookmark if it is valid, otherwise to the nearest visible row at or after its old
// index. With a range of 3 to 9, a stale index 5 and rows 5 and 6 hidden, it stops at 7. An index
// at or before the first row gives First(), and with no visible row left it gives Last().
void TStaticSet::GotoNearBookmark(const TBookmarkStr& Bookmark) {
    if (!Active() || !DataList_) return;
    TBookmarkStr mark = Bookmark;
    if (mark.size() == sizeof(TStaticBookmark) && BookmarkValid(mark.data())) {
        GotoBookmark(mark.data());
        return;
    }
    // Only the index of a stale bookmark is used: its record may be gone.
    Integer index = ReadMark(mark).Index;
    if (index <= DataList_->GetFirstIndex()) {
        First();
        return;
    }
    for (Integer i = index; i <= DataList_->GetLastIndex(); ++i)
        if (DataList_->CheckIndex(i)) {
            CheckBrowseMode();
            DoBeforeScroll();
            DataList_->SetRecordIndex(i);
            Resync(TResyncMode{rmExact, rmCenter});
            DoAfterScroll();
            return;
        }
    Last();
}

// Cursor describes the row to deliver next, not the current one. The first call, with a cursor of
// another size, goes to row 0 and stores index 1 with that record. The second finds index 1 right
// after the active row and calls Next(). Past the end the stored record is null, so the following
// call ends in Last(), whose Eof makes the result false.
bool TStaticSet::NextRow(AnsiString& Cursor) {
    if (!Active() || !DataList_) return false;
    if (Cursor.size() != sizeof(TStaticBookmark)) {
        First();
        Cursor.assign(sizeof(TStaticBookmark), '\0');
    } else {
        TStaticBookmark c = ReadMark(Cursor);
        Pointer active = IsEmpty() ? nullptr : Header(ActiveBuffer())->Record;
        // The ID is compared as well as the address, because a freed record's address can be taken
        // by a new one.
        if (active != c.Record || !c.Record || DataList_->GetRecordID(active) != c.ID) {
            Integer at = GetRecordIndex();
            // The order of the tests matters: the cursor's record is read for its ID only after
            // the list is known to hold it at that index.
            if (c.Index == at + 1 && DataList_->RecordIndexValid(c.Index) &&
                DataList_->List()[c.Index] == c.Record && c.Record &&
                DataList_->GetRecordID(c.Record) == c.ID)
                Next();
            else
                GotoNearBookmark(Cursor);
        }
    }
    TStaticBookmark n{GetRecordIndex() + 1, -1, nullptr};
    if (!IsEmpty() && DataList_->RecordIndexValid(n.Index)) {
        n.Record = DataList_->List()[n.Index];
        n.ID = DataList_->GetRecordID(n.Record);
    }
    std::memcpy(Cursor.data(), &n, sizeof n);
    return !Eof();
}

bool TStaticSet::CanCalc(const TField* Field) const {
    TSector* s = FieldSector(Field);
    return s && s->IsCalculated() && s->Offset != kNoOffset;
}

// ---- trimming and resetting ----------------------------------------------------------------

void TStaticSet::Clear() {
    if (!Active() || !DataList_) return;
    Cancel();
    // The entries of the changed records go with them; a deletion whose record already left
    // the data list stays pending.
    for (Integer i = 0; i < DataList_->Count() && UpdatesPending(); ++i) {
        Pointer rec = DataList_->RecordAt(i);
        if ((DataList_->GetRecordStatus(rec) & 0x0F) != usmUnmodified) DropSaveEntry(rec);
    }
    DataList_->Clear();
    DataList_->CheckRange();
    ResetRecordCaches();
    Resync(TResyncMode{});
}

void TStaticSet::ClearHide() {
    if (!Active() || !DataList_ || IsEmpty()) return;
    DataList_->CheckModified();
    Integer id = GetDataID();
    Integer first = DataList_->GetFirstIndex(), last = DataList_->GetLastIndex();
    // Visibility is recorded before anything is deleted, because deletions shift the indexes. With
    // five records, a range of 1 to 3 and record 2 hidden, the flags are 0,1,0,1,0, and the loop
    // deletes 4, 2 and 0. Going backwards keeps the lower indexes right.
    std::vector<char> keep(size_t(DataList_->Count()), 0);
    for (Integer i = first; i <= last; ++i) keep[size_t(i)] = DataList_->CheckIndex(i) ? 1 : 0;
    for (Integer i = DataList_->Count() - 1; i >= 0; --i) {
        if (i >= Integer(keep.size()) || keep[size_t(i)]) continue;
        Pointer rec = DataList_->RecordAt(i);
        if ((DataList_->GetRecordStatus(rec) & 0x0F) != usmUnmodified) DropSaveEntry(rec);
        DataList_->DeleteRecord(i);
    }
    DataList_->CheckRange();
    Pointer rec = nullptr;
    // The current record is found again by its ID, since its index may have dropped with the
    // deletions before it.
    Integer at = DataList_->FindIDBuffer(id, rec);
    if (at >= 0) DataList_->SetRecordIndex(at);
    ResetRecordCaches();
    Resync(TResyncMode{});
}

void TStaticSet::Reset() {
    if (!Active() || !DataList_) return;
    Cancel();
    LeaveSetKey();
    DoneKeyBuffer(SearchKeyBuffer_, true);
    DoneKeyBuffer(RangeStartBuffer_, true);
    DoneKeyBuffer(RangeEndBuffer_, true);
    // The pushed views and the save entries refer to records of the old contents, so they go
    // before the list is reset.
    Views_.clear();
    if (SaveList_) SaveList_->Clear();
    DataList_->Reset();
    ResetRecordCaches();
    RecordCountCache_ = 0;
    RecordCountValid_ = true;
    DataEvent(deLayoutChange, 0);
    Resync(TResyncMode{});
}

void TStaticSet::ResetRecordsId() {
    if (!Active() || !DataList_) return;
    CheckBrowseMode();
    // The save list refers to records by their IDs: with entries nothing is renumbered.
    if (DataModified_ || UpdatesPending()) throw Exception(kChangesPending);
    DataList_->ResetRecordsId();
}

void TStaticSet::Reopen() {
    DisableControls();
    try {
        // Controls stay disabled across the close and open, and are enabled again if either
        // raises, which keeps the disable count balanced.
        Close();
        Open();
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

void TStaticSet::DoneNavBuffers() {
    if (KeyStateHeld_) {
        // Closing: the state stays what the close made it; only the hold goes.
        KeyStateHeld_ = false;
        RestoreState(State());
    }
    if (ViewLocked_) {
        ViewLocked_ = false;
        RestoreState(State());
    }
    DoneKeyBuffer(SearchKeyBuffer_, true);
    // Both bounds may share one buffer; forgetting the second pointer keeps it from being released
    // twice.
    if (RangeEndBuffer_ == RangeStartBuffer_) RangeEndBuffer_ = nullptr;
    DoneKeyBuffer(RangeStartBuffer_, true);
    DoneKeyBuffer(RangeEndBuffer_, true);
    if (FilterBuffer_) FreeRecordBuffer(FilterBuffer_);
    KeyBuffer_ = nullptr;
    RangeStartCount_ = RangeEndCount_ = 0;
    Views_.clear();
    IndexFields_.clear();
}
