// Statics: record order, locate and key searches, SetKey/GotoKey, ranges and the master
// link (the filter, views, positioning and trimming are in StaticsNavView.cpp).
//
// The data list does the work (its order, search, range, view and filter code); the set
// keeps the platform's cursor in step: a search that moves the list's cursor scrolls the set
// to it, a search that only answers an index leaves both cursors alone. Searches on a closed
// set answer not found.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/db/DataLinks.h"
#include "relation/Statics.h"

// ---- order -------------------------------------------------------------------------------

AnsiString TStaticSet::IndexFieldNames() const {
    // With Sorted_ on or the set closed, the stored text is the answer. Only an open set in field
    // order asks the list, which then reports the order really in force.
    if (!DataList_ || !DataList_->Active() || Sorted_) return IndexFieldNames_;
    return DataList_->GetOrder();
}

void TStaticSet::SetIndexFieldNames(const AnsiString& Value) {
    AnsiString old = IndexFieldNames_;
    // Stored before it is applied, because CheckDataListOrder reads the field and takes no
    // argument.
    IndexFieldNames_ = Value;
    try {
        CheckDataOrder();
    } catch (...) {
        // An order the data list refuses is not kept: the next open would fail on it.
        IndexFieldNames_ = old;
        // The refused order may have failed halfway, so the list, IndexFields_ and the caches are
        // all rebuilt from the old text before the exception goes on. A closed set needs only the
        // text put back.
        if (Active() && DataList_) {
            DataList_->SetOrder(old);
            UpdateIndexFields();
            ResetRecordCaches();
            Resync(TResyncMode{});
        }
        throw;
    }
}

void TStaticSet::SetSorted(bool Value) {
    Sorted_ = Value;
    CheckDataOrder();
}

// Reordering changes record positions, so the current record is remembered as a bookmark and found
// again afterwards. On a closed set this does nothing, and SetSorted and SetIndexFieldNames then
// merely store their values.
void TStaticSet::CheckDataOrder() {
    if (!Active()) return;
    DoBeforeOperation(roOrder);
    CheckBrowseMode();
    TBookmarkStr mark = Bookmark();
    CheckDataListOrder();
    ResyncToBookmark(mark);
    DoAfterOperation(roOrder);
}

void TStaticSet::CheckDataListOrder() {
    if (!DataList_) return;
    if (Sorted_) {
        // The field order is cleared before the records are sorted through SortedCompare. This
        // branch does not look at the master range.
        DataList_->SetOrder(AnsiString());
        auto compare = [this](const void* Rec1, const void* Rec2) {
            return SortedCompare(Rec1, Rec2);
        };
        DataList_->SortRecords(TRecordCompare::OfCallable(compare));
        UpdateIndexFields();
    } else {
        DataList_->SetOrder(IndexFieldNames_);
        // IndexFields_ must be current before CheckMasterRange runs, since the range pairs master
        // fields with index fields by position.
        UpdateIndexFields();
        CheckMasterRange();
    }
    ResetRecordCaches();
}

// The handler's boolean says whether it decided, and res carries the decision. If it sets res to
// -1 and returns true, the answer is -1; if it returns false, res is ignored and the list compares
// the two records itself.
Integer TStaticSet::SortedCompare(const void* Rec1, const void* Rec2) {
    Integer res = 0;
    if (OnCompareRecords && OnCompareRecords(this, Rec1, Rec2, res)) return res;
    return DataList_->CompareRecords(Rec1, Rec2);
}

// Keeps the fields in key order. A key whose Data is null adds nothing, so the result can be
// shorter than Keys.
void TStaticSet::UpdateIndexFields() {
    IndexFields_.clear();
    if (!DataList_) return;
    for (TSector* s : DataList_->Keys)
        if (auto* f = static_cast<TField*>(s->Data)) IndexFields_.push_back(f);
}

// Tests membership only, not order or completeness: with keys A and B, both "B" and "B;A" answer
// true. Empty names are skipped, and a text holding no name at all answers false because of the
// any flag.
bool TStaticSet::IsIndexFields(const AnsiString& Names) const {
    if (!DataList_ || DataList_->Keys.empty()) return false;
    Integer pos = 1;
    bool any = false;
    while (pos <= Integer(Names.size())) {
        AnsiString name = ExtractFieldName(Names, pos);
        if (name.empty()) continue;
        TField* f = FindField(name);
        TSector* s = f ? FieldSector(f) : nullptr;
        if (!s || DataList_->KeySectorIndex(s) < 0) return false;
        any = true;
    }
    return any;
}

bool TStaticSet::CanUseIndex(const AnsiString& IndexNames, const AnsiString& Names) const {
    return IsSeekIndex(IndexNames, Names);
}

void TStaticSet::SortRange(const AnsiString& Names) {
    // A last index below the first one, such as 0 and -1, means there is nothing to sort.
    if (!Active() || !DataList_ || DataList_->GetLastIndex() < DataList_->GetFirstIndex()) return;
    CheckBrowseMode();
    TBookmarkStr mark = Bookmark();
    DataList_->SortRange(Names);
    ResetRecordCaches();
    ResyncToBookmark(mark);
}

// ---- locating ------------------------------------------------------------------------------

Integer TStaticSet::GetLocateOptions(TLocateOptions Options) {
    // Only the two lowest option bits pass as search flags: bits 5 (binary 101) give 1.
    return Integer(Options.Bits() & 3);
}

// Call it after a search has already moved the list's cursor, because Resync reads the rows around
// that cursor. A before-scroll handler therefore runs with the list already on the found record.
void TStaticSet::ScrollToCursor() {
    DoBeforeScroll();
    Resync(TResyncMode{rmExact, rmCenter});
    DoAfterScroll();
}

bool TStaticSet::Locate(const AnsiString& Names, const Variant& Values, TLocateOptions Options) {
    if (!Active() || !DataList_) return false;
    CheckBrowseMode();
    if (!DataList_->Locate(Names, Values, GetLocateOptions(Options))) return false;
    ScrollToCursor();
    return true;
}

bool TStaticSet::LocateEx(const AnsiString& Names, const Variant& Values, Integer Flags) {
    if (!Active() || !DataList_) return false;
    // A hit becomes the current record, so loAllRecords is dropped here. LocateIndex, which only
    // answers an index, passes it on.
    Flags &= ~loAllRecords;
    CheckBrowseMode();
    bool found;
    // With no flags and names that fit the current order, the key search replaces the record scan.
    if (Flags == 0 && IsSeekIndex(DataList_->GetOrder(), Names)) {
        Integer index = DataList_->RecordIndex();
        TRelationStatus status = DataList_->Status();
        found = DataList_->FindKeyVar(Values, 0);
        // A key search that misses may still have moved the list's cursor, so both index and
        // status are put back.
        if (!found) DataList_->SetCursor(index, status);
    } else {
        // A directional search starts at the list's cursor, which can differ from the set's active
        // record because the set buffers rows. CursorPosChanged drops the remembered position so
        // that UpdateCursorPos really moves the list. A search from the edge does not need this.
        if ((Flags & (loForward | loBackward)) && !(Flags & loFromEdge)) {
            CursorPosChanged();
            UpdateCursorPos();
        }
        found = DataList_->Locate(Names, Values, Flags);
    }
    if (found) ScrollToCursor();
    return found;
}

bool TStaticSet::AdvLocate(const AnsiString& Names, const Variant& Values, TLocateOptions Options) {
    return LocateEx(Names, Values, GetLocateOptions(Options));
}

bool TStaticSet::LocateNext(const AnsiString& Names, const Variant& Values,
                            TLocateOptions Options) {
    Integer flags = GetLocateOptions(Options) | loForward;
    // A forward search starts after the current record, so at the beginning it would pass over the
    // first one. Starting from the edge includes it.
    if (Bof()) flags |= loFromEdge;
    return LocateEx(Names, Values, flags);
}

Integer TStaticSet::LocateIndex(const AnsiString& Names, const Variant& Values, Integer Skip,
                                Integer Flags) {
    if (!Active() || !DataList_) return -1;
    Integer i = DataList_->LocateRecord(Names, Values, Flags);
    // The first hit is the answer unless it is the record to skip. With Skip 4 and hits at 4 and
    // 7, the first search gives 4 and the second, started from 4, gives 7. With no further hit the
    // answer is negative.
    if (i < 0 || i != Skip) return i;
    // Once more from the record after the skipped one, the cursor there meanwhile.
    Integer index = DataList_->RecordIndex();
    TRelationStatus status = DataList_->Status();
    DataList_->SetCursor(i, lsCurrent);
    try {
        // The backward and from-edge flags must go, or the second search could turn round or meet
        // the skipped record again.
        i = DataList_->LocateRecord(Names, Values,
                                    (Flags & ~(loBackward | loFromEdge)) | loForward);
    } catch (...) {
        DataList_->SetCursor(index, status);
        throw;
    }
    // The cursor was borrowed only for the search, so it goes back on success as well as on an
    // exception.
    DataList_->SetCursor(index, status);
    return i;
}

// Leaves both cursors alone. Null can mean a closed set, no match, or a found field that is itself
// null, so callers cannot tell these apart by the result.
Variant TStaticSet::Lookup(const AnsiString& Names, const Variant& Values,
                           const AnsiString& ResultFields) {
    if (!Active() || !DataList_) return Null;
    Integer flags = Options_.Contains(sdoLookupAll) ? loAllRecords : 0;
    Integer i = DataList_->LocateRecord(Names, Values, flags);
    if (i < 0) return Null;
    return BufFieldValues(DataList_->RecordAt(i), ResultFields);
}

bool TStaticSet::FindRecord(bool Restart, bool GoForward) {
    if (!Active() || !DataList_) return false;
    CheckBrowseMode();
    // The search is relative to the active record, so the list's cursor is brought there first.
    CursorPosChanged();
    UpdateCursorPos();
    Integer flags = (GoForward ? loForward : loBackward) | (Restart ? loFromEdge : 0);
    Integer i;
    // Without Filtered the filter text still decides which record is found.
    if (!Filtered() && !Filter().empty()) {
        // The expression is owned here and must outlive FindMatch, whose predicate uses the raw
        // pointer. A null expression accepts every record offered.
        std::unique_ptr<TExpressionList> exp(DataList_->CreateExp(Filter(), true));
        TExpressionList* e = exp.get();
        i = DataList_->FindMatch(flags, [e](Pointer Rec) { return !e || e->TestRecord(Rec); });
    } else {
        i = DataList_->FindMatch(flags, [](Pointer) { return true; });
    }
    // Set for both outcomes, before the early return, so a miss clears the result of an earlier
    // find.
    SetFound(i >= 0);
    if (i < 0) return false;
    DoBeforeScroll();
    // FindMatch answered only an index. Moving the cursor after the before-scroll event means that
    // an exception raised there leaves the list where it was.
    DataList_->SetRecordIndex(i);
    Resync(TResyncMode{rmExact, rmCenter});
    DoAfterScroll();
    return true;
}

// ---- key searches --------------------------------------------------------------------------

bool TStaticSet::Search(const AnsiString& Names, TVarRecs Values) {
    if (!Active() || !DataList_) return false;
    CheckBrowseMode();
    if (!DataList_->Search(Names, Values)) return false;
    ScrollToCursor();
    return true;
}

// The set follows the data list's cursor after a keyed search: its record when the search
// left it on one of the range, else the nearest end.
void TStaticSet::Synchronize() {
    if (!Active() || !DataList_) return;
    Integer i = DataList_->RecordIndex();
    // An index at or past Count goes to the last record: with 5 records, index 5 calls Last. A
    // negative index or an empty list leaves the set as it is.
    if (!DataList_->RecordIndexValid(i)) {
        if (DataList_->Count() > 0 && i >= DataList_->Count()) Last();
        return;
    }
    Pointer rec = DataList_->RecordAt(i);
    TStaticBookmark b{i, DataList_->GetRecordID(rec), rec};
    // The bookmark of the record the list stands on is valid when the record is visible.
    if (!rec || !DataList_->CheckIndex(i)) {
        // Outside the range or filtered out: the nearest visible record from there.
        TBookmarkStr mark(sizeof b, '\0');
        // The bookmark string carries the raw bytes of the structure, so its length must be
        // exactly sizeof b.
        std::memcpy(mark.data(), &b, sizeof b);
        GotoNearBookmark(mark);
        return;
    }
    // GotoBookmark(&b) with its own check of the bookmark left out while the cursor stays put.
    CheckBrowseMode();
    DoBeforeScroll();
    // The order of the tests matters: RecordAt is reached only when the index is still valid.
    if (DataList_->RecordIndex() != i || !DataList_->RecordIndexValid(i) ||
        DataList_->RecordAt(i) != rec)
        InternalGotoBookmark(&b);  // the before-scroll event moved the list's cursor
    Resync(TResyncMode{rmExact, rmCenter});
    DoAfterScroll();
}

bool TStaticSet::FindKey(TVarRecs Values) {
    if (!Active() || !DataList_) return false;
    CheckBrowseMode();
    bool found = DataList_->FindKey(Values, 0);
    // Runs after a miss too, so the set moves to wherever the search left the list. LocateEx, by
    // contrast, stays put on a miss.
    Synchronize();
    return found;
}

bool TStaticSet::FindKeyVar(const Variant& Value) {
    if (!Active() || !DataList_) return false;
    CheckBrowseMode();
    bool found = DataList_->FindKeyVar(Value, 0);
    Synchronize();
    return found;
}

// Uses the same key search as FindKey but gives the cursor back, so only the index comes out and
// no scroll events run.
Integer TStaticSet::FindKeyIndex(TVarRecs Values) {
    if (!Active() || !DataList_) return -1;
    Integer index = DataList_->RecordIndex();
    TRelationStatus status = DataList_->Status();
    bool found;
    try {
        found = DataList_->FindKey(Values, 0);
    } catch (...) {
        DataList_->SetCursor(index, status);
        throw;
    }
    Integer at = found ? DataList_->RecordIndex() : -1;
    DataList_->SetCursor(index, status);
    return at;
}

Integer TStaticSet::SearchBuffer(const AnsiString& Names, TVarRecs Values, Pointer& Record) {
    // Cleared first, so a caller never reads an old pointer after a closed set answers -1.
    Record = nullptr;
    if (!Active() || !DataList_) return -1;
    return DataList_->FindData(Names, Values, 0, Record);
}

Integer TStaticSet::FindKeyBuffer(TVarRecs Values, Pointer& Record) {
    // Searches by KeyFieldNames_, which is separate from the order held in IndexFieldNames_.
    return SearchBuffer(KeyFieldNames_, Values, Record);
}

Integer TStaticSet::FindFilterIndex(const AnsiString& FilterText, Integer Flags) {
    if (!Active() || !DataList_) return -1;
    return DataList_->FindFilter(FilterText, Flags);
}

// ---- SetKey / GotoKey ----------------------------------------------------------------------

void TStaticSet::InitKeyBuffer(char*& Buffer, bool WithRecord) {
    // Overwrites the pointer without freeing what it held, so callers run DoneKeyBuffer first, or
    // make sure another pointer still owns the buffer.
    Buffer = AllocRecordBuffer();
    if (WithRecord && DataList_) Header(Buffer)->Record = DataList_->InitTempRecord();
    KeyBuffer_ = Buffer;
}

void TStaticSet::DoneKeyBuffer(char*& Buffer, bool WithRecord) {
    if (!Buffer) return;
    // WithRecord is false once the temporary record has been handed on, as in ApplyRange. The
    // buffer alone is then released.
    if (WithRecord && DataList_ && Header(Buffer)->Record)
        DataList_->DoneTempRecord(Header(Buffer)->Record);
    if (KeyBuffer_ == Buffer) KeyBuffer_ = nullptr;
    // The range end may share the start's buffer after CheckMasterRange. Freeing through the start
    // clears the end as well, so it is not freed twice. The address test leaves out the case where
    // the end pointer itself was passed, which is cleared below.
    if (RangeEndBuffer_ == Buffer && &Buffer != &RangeEndBuffer_) RangeEndBuffer_ = nullptr;
    FreeRecordBuffer(Buffer);
    Buffer = nullptr;
}

void TStaticSet::EnterSetKey() {
    // Entering twice must not overwrite KeyState_ with dsSetKey, or the state to return to would
    // be lost.
    if (State() == dsSetKey) return;
    KeyState_ = SetTempState(dsSetKey);
    KeyStateHeld_ = true;
}

void TStaticSet::LeaveSetKey() {
    // The held flag makes a repeated call harmless: CheckMasterRange leaves the state and then
    // calls ApplyRange, which leaves it again.
    if (!KeyStateHeld_) return;
    KeyStateHeld_ = false;
    RestoreState(KeyState_);
}

void TStaticSet::SetKey() {
    CheckActive();
    CheckBrowseMode();
    DoneKeyBuffer(SearchKeyBuffer_, true);
    // All index fields take part in the key comparison from the start.
    DataList_->SearchCount = Integer(IndexFields_.size());
    InitKeyBuffer(SearchKeyBuffer_, true);
    EnterSetKey();
}

bool TStaticSet::GotoKey() {
    if (!Active() || !DataList_ || !SearchKeyBuffer_) return false;
    LeaveSetKey();
    CheckBrowseMode();
    // Unlike FindKey, a miss here puts the list's cursor back, so index and status are kept.
    Integer index = DataList_->RecordIndex();
    TRelationStatus status = DataList_->Status();
    bool found = false;
    try {
        found = DataList_->FindRecord(Header(SearchKeyBuffer_)->Record, 0,
                                      TRecordCompare::Of<&TRelation::SearchRecords>(DataList_));
    } catch (...) {
        DataList_->SetCursor(index, status);
        DoneKeyBuffer(SearchKeyBuffer_, true);
        throw;
    }
    // The key buffer serves one search. Another GotoKey needs a new SetKey and otherwise answers
    // false.
    DoneKeyBuffer(SearchKeyBuffer_, true);
    if (found)
        Synchronize();
    else
        DataList_->SetCursor(index, status);
    return found;
}

void TStaticSet::GotoNearest() {
    if (!Active() || !DataList_ || !SearchKeyBuffer_) return;
    LeaveSetKey();
    CheckBrowseMode();
    try {
        // The result is ignored on purpose: hit or miss, Synchronize takes the set to where the
        // search stopped.
        DataList_->FindRecord(Header(SearchKeyBuffer_)->Record, 0,
                              TRecordCompare::Of<&TRelation::SearchRecords>(DataList_));
    } catch (...) {
        DoneKeyBuffer(SearchKeyBuffer_, true);
        throw;
    }
    DoneKeyBuffer(SearchKeyBuffer_, true);
    Synchronize();
}

// ---- ranges --------------------------------------------------------------------------------

void TStaticSet::SetRangeStart() {
    if (!Active() || !DataList_) return;
    CheckBrowseMode();
    DoneKeyBuffer(RangeStartBuffer_, true);
    InitKeyBuffer(RangeStartBuffer_, true);
    // Counts all index fields at first. CheckMasterRange lowers the count when the master supplies
    // fewer values.
    RangeStartCount_ = Integer(IndexFields_.size());
    EnterSetKey();
}

void TStaticSet::SetRangeEnd() {
    if (!Active() || !DataList_) return;
    CheckBrowseMode();
    // When both ends share one buffer it still belongs to the start, so the end simply lets go of
    // it and gets its own below.
    if (RangeEndBuffer_ != RangeStartBuffer_) DoneKeyBuffer(RangeEndBuffer_, true);
    InitKeyBuffer(RangeEndBuffer_, true);
    RangeEndCount_ = Integer(IndexFields_.size());
    EnterSetKey();
}

void TStaticSet::ApplyRange() {
    if (!Active() || !DataList_ || !RangeStartBuffer_ || !RangeEndBuffer_) return;
    DoBeforeOperation(roRange);
    LeaveSetKey();
    // Both records are read before either header is cleared. With a shared buffer, clearing first
    // would make the end read null.
    Pointer start = Header(RangeStartBuffer_)->Record;
    Pointer end = Header(RangeEndBuffer_)->Record;
    // The records go to the data list with the range; without keys it takes none.
    Header(RangeStartBuffer_)->Record = nullptr;
    Header(RangeEndBuffer_)->Record = nullptr;
    if (DataList_->Keys.empty()) {
        if (start) DataList_->DoneTempRecord(start);
        // A shared buffer gives the same record for both ends, and it must be released once.
        if (end && end != start) DataList_->DoneTempRecord(end);
    } else {
        DataList_->ApplyRange(start, end, RangeStartCount_, RangeEndCount_);
    }
    DoneKeyBuffer(RangeStartBuffer_, false);
    // If the buffer was shared, the call above has already cleared this pointer and nothing
    // happens here.
    DoneKeyBuffer(RangeEndBuffer_, false);
    ResetRecordCaches();
    Resync(TResyncMode{});
    DoAfterOperation(roRange);
}

void TStaticSet::SetRange(TVarRecs StartValues, TVarRecs EndValues) {
    // A range needs a field order, so a set without index names or with Sorted_ on ignores the
    // call.
    if (IndexFieldNames_.empty() || Sorted_ || !Active() || !DataList_) return;
    CheckBrowseMode();
    DoBeforeOperation(roRange);
    DataList_->SetRange(StartValues, EndValues);
    ResetRecordCaches();
    Resync(TResyncMode{});
    DoAfterOperation(roRange);
}

Integer TStaticSet::SetScope(TVarRecs Values) {
    SetRange(Values, Values);
    // When SetRange ignores the call, this is the count of the unchanged set, not of a scope.
    return RecordCount();
}

void TStaticSet::CancelRange() {
    CheckActive();
    CheckBrowseMode();
    DoBeforeOperation(roRange);
    DataList_->ResetRange();
    RangeStartCount_ = 0;
    RangeEndCount_ = 0;
    ResetRecordCaches();
    // Puts the list's cursor back on the set's active record before Resync reads around it, now
    // without the range.
    CursorPosChanged();
    UpdateCursorPos();
    Resync(TResyncMode{});
    DoAfterOperation(roRange);
}

// ---- the master link -----------------------------------------------------------------------

void TStaticSet::SetMasterSource(TDataSource* Value) {
    // A master whose own masters lead back here would loop.
    for (TDataSource* s = Value; s;) {
        TDataSet* d = s->DataSet();
        if (!d) break;
        if (d == this) DatabaseError(SCircularDataLink, this);
        s = d->GetDataSource();
    }
    // The handlers are in place before the source is linked, so a notification during
    // SetDataSource reaches them.
    MasterLink_->OnMasterChange = [this](TObject*) { MasterChanged(); };
    MasterLink_->OnMasterDisable = [this](TObject*) { MasterDisabled(); };
    // The first check after linking always builds the range.
    bool check = Options_.Contains(sdoCheckMaster);
    // CheckMasterRange reads this option and could otherwise keep an existing range. It is off
    // only during the call and is restored on both paths.
    Options_ >> sdoCheckMaster;
    try {
        MasterLink_->SetDataSource(Value);
    } catch (...) {
        if (check) Options_ << sdoCheckMaster;
        throw;
    }
    if (check) Options_ << sdoCheckMaster;
}

void TStaticSet::MasterChanged() {
    CheckMasterRange();
}

void TStaticSet::MasterDisabled() {
    // CancelRange raises on a closed set, hence the test for Active first.
    if (Active() && DataList_ && DataList_->IsRanged()) CancelRange();
}

void TStaticSet::CheckMasterRange() {
    if (!DataList_ || !MasterLink_->Active()) return;
    const std::vector<TField*>& master = MasterLink_->Fields();
    if (master.empty()) return;
    // Fields are paired by position up to the shorter list: three master fields and two index
    // fields give n = 2.
    size_t n = std::min(master.size(), IndexFields_.size());
    if (!Active()) {
        // Opening: the range goes to the data list directly; the cursor starts inside it.
        if (!IsCursorOpen() || n == 0) return;
        std::vector<Variant> values;
        for (size_t i = 0; i < n; ++i) values.push_back(master[i]->AsVariant());
        Variant keys = VarArrayOf(values);
        // The same values at both ends make an equality range on the leading n keys.
        DataList_->SetRangeVar(keys, keys);
        ResetRecordCaches();
        return;
    }
    // With this option, an existing range stays while the current record's index fields equal the
    // master's values. A master going from 7 to 7 changes nothing; going to 8 rebuilds the range.
    if (Options_.Contains(sdoCheckMaster) && DataList_->IsRanged()) {
        bool same = true;
        for (size_t i = 0; i < n && same; ++i)
            same = VarSameValue(IndexFields_[i]->AsVariant(), master[i]->AsVariant());
        if (same) return;
    }
    // Resets the list directly instead of through CancelRange, so the range events and the resync
    // happen once, in ApplyRange.
    DataList_->ResetRange();
    SetRangeStart();
    try {
        // SetRangeStart has put the set in dsSetKey, so these writes fill the range buffer and not
        // the current record.
        for (size_t i = 0; i < n; ++i) IndexFields_[i]->SetAsVariant(master[i]->AsVariant());
    } catch (...) {
        LeaveSetKey();
        DoneKeyBuffer(RangeStartBuffer_, true);
        throw;
    }
    // Replaces the count of all index fields: with three index fields and one master field, only
    // the first is compared.
    RangeStartCount_ = Integer(n);
    LeaveSetKey();
    if (RangeEndBuffer_ && RangeEndBuffer_ != RangeStartBuffer_)
        DoneKeyBuffer(RangeEndBuffer_, true);
    // Both ends use one buffer, since start and end are equal. ApplyRange and DoneKeyBuffer allow
    // for this sharing.
    RangeEndBuffer_ = RangeStartBuffer_;
    RangeEndCount_ = RangeStartCount_;
    ApplyRange();
}
