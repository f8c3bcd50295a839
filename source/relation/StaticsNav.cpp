// Statics: record order, locate and key searches, SetKey/GotoKey, ranges and the master
// link, the filter, the view stack, positioning and trimming the data.
//
// The data list does the work (its order, search, range, view and filter code); the set
// keeps the platform's cursor in step: a search that moves the list's cursor scrolls the set
// to it, a search that only answers an index leaves both cursors alone. Searches on a closed
// set answer not found.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/db/DataLinks.h"
#include "platform/rtl/CodePage.h"
#include "relation/Statics.h"

namespace {

const char* const kChangesPending = "Операция недопустима при наличии изменений"_z;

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

// ---- order -------------------------------------------------------------------------------

AnsiString TStaticSet::IndexFieldNames() const {
    if (!DataList_ || !DataList_->Active() || Sorted_) return IndexFieldNames_;
    return DataList_->GetOrder();
}

void TStaticSet::SetIndexFieldNames(const AnsiString& Value) {
    IndexFieldNames_ = Value;
    CheckDataOrder();
}

void TStaticSet::SetSorted(bool Value) {
    Sorted_ = Value;
    CheckDataOrder();
}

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
        DataList_->SetOrder(AnsiString());
        auto compare = [this](const void* Rec1, const void* Rec2) -> Integer {
            Integer res = 0;
            if (OnCompareRecords && OnCompareRecords(this, Rec1, Rec2, res)) return res;
            return DataList_->CompareRecords(Rec1, Rec2);
        };
        DataList_->SortRecords(TRecordCompare::OfCallable(compare));
        UpdateIndexFields();
    } else {
        DataList_->SetOrder(IndexFieldNames_);
        UpdateIndexFields();
        CheckMasterRange();
    }
    ResetRecordCaches();
}

void TStaticSet::UpdateIndexFields() {
    IndexFields_.clear();
    if (!DataList_) return;
    for (TSector* s : DataList_->Keys)
        if (auto* f = static_cast<TField*>(s->Data)) IndexFields_.push_back(f);
}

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
    if (!Active() || !DataList_ || DataList_->GetLastIndex() < DataList_->GetFirstIndex()) return;
    CheckBrowseMode();
    TBookmarkStr mark = Bookmark();
    DataList_->SortRange(Names);
    ResetRecordCaches();
    ResyncToBookmark(mark);
}

// ---- locating ------------------------------------------------------------------------------

Integer TStaticSet::GetLocateOptions(TLocateOptions Options) {
    return Integer(Options.Bits() & 3);
}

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
    Flags &= ~loAllRecords;
    CheckBrowseMode();
    bool found;
    if (Flags == 0 && IsSeekIndex(DataList_->GetOrder(), Names)) {
        Integer index = DataList_->RecordIndex();
        TRelationStatus status = DataList_->Status();
        found = DataList_->FindKeyVar(Values, 0);
        if (!found) DataList_->SetCursor(index, status);
    } else {
        if ((Flags & (loForward | loBackward)) && !(Flags & loFromEdge)) {
            CursorPosChanged();
            UpdateCursorPos();
        }
        found = DataList_->Locate(Names, Values, Flags);
    }
    if (found) ScrollToCursor();
    return found;
}

bool TStaticSet::AdvLocate(const AnsiString& Names, const Variant& Values,
                           TLocateOptions Options) {
    return LocateEx(Names, Values, GetLocateOptions(Options));
}

bool TStaticSet::LocateNext(const AnsiString& Names, const Variant& Values,
                            TLocateOptions Options) {
    Integer flags = GetLocateOptions(Options) | loForward;
    if (Bof()) flags |= loFromEdge;
    return LocateEx(Names, Values, flags);
}

Integer TStaticSet::LocateIndex(const AnsiString& Names, const Variant& Values, Integer Skip,
                                Integer Flags) {
    if (!Active() || !DataList_) return -1;
    Integer i = DataList_->LocateRecord(Names, Values, Flags);
    if (i < 0 || i != Skip) return i;
    // Once more from the record after the skipped one, the cursor there meanwhile.
    Integer index = DataList_->RecordIndex();
    TRelationStatus status = DataList_->Status();
    DataList_->SetCursor(i, lsCurrent);
    try {
        i = DataList_->LocateRecord(Names, Values,
                                    (Flags & ~(loBackward | loFromEdge)) | loForward);
    } catch (...) {
        DataList_->SetCursor(index, status);
        throw;
    }
    DataList_->SetCursor(index, status);
    return i;
}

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
    CursorPosChanged();
    UpdateCursorPos();
    Integer flags = (GoForward ? loForward : loBackward) | (Restart ? loFromEdge : 0);
    Integer i;
    // Without Filtered the filter text still decides which record is found.
    if (!Filtered() && !Filter().empty()) {
        std::unique_ptr<TExpressionList> exp(DataList_->CreateExp(Filter(), true));
        TExpressionList* e = exp.get();
        i = DataList_->FindMatch(flags, [e](Pointer Rec) { return !e || e->TestRecord(Rec); });
    } else {
        i = DataList_->FindMatch(flags, [](Pointer) { return true; });
    }
    SetFound(i >= 0);
    if (i < 0) return false;
    DoBeforeScroll();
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
    if (!DataList_->RecordIndexValid(i)) {
        if (DataList_->Count() > 0 && i >= DataList_->Count()) Last();
        return;
    }
    TStaticBookmark b{i, DataList_->GetRecordID(DataList_->RecordAt(i)), DataList_->RecordAt(i)};
    if (!BookmarkValid(&b)) {
        // Outside the range or filtered out: the nearest visible record from there.
        TBookmarkStr mark(sizeof b, '\0');
        std::memcpy(mark.data(), &b, sizeof b);
        GotoNearBookmark(mark);
        return;
    }
    GotoBookmark(&b);
}

bool TStaticSet::FindKey(TVarRecs Values) {
    if (!Active() || !DataList_) return false;
    CheckBrowseMode();
    bool found = DataList_->FindKey(Values, 0);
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
    Record = nullptr;
    if (!Active() || !DataList_) return -1;
    return DataList_->FindData(Names, Values, 0, Record);
}

Integer TStaticSet::FindKeyBuffer(TVarRecs Values, Pointer& Record) {
    return SearchBuffer(KeyFieldNames_, Values, Record);
}

Integer TStaticSet::FindFilterIndex(const AnsiString& FilterText, Integer Flags) {
    if (!Active() || !DataList_) return -1;
    return DataList_->FindFilter(FilterText, Flags);
}

// ---- SetKey / GotoKey ----------------------------------------------------------------------

void TStaticSet::InitKeyBuffer(char*& Buffer, bool WithRecord) {
    Buffer = AllocRecordBuffer();
    if (WithRecord && DataList_) Header(Buffer)->Record = DataList_->InitTempRecord();
    KeyBuffer_ = Buffer;
}

void TStaticSet::DoneKeyBuffer(char*& Buffer, bool WithRecord) {
    if (!Buffer) return;
    if (WithRecord && DataList_ && Header(Buffer)->Record)
        DataList_->DoneTempRecord(Header(Buffer)->Record);
    if (KeyBuffer_ == Buffer) KeyBuffer_ = nullptr;
    if (RangeEndBuffer_ == Buffer && &Buffer != &RangeEndBuffer_) RangeEndBuffer_ = nullptr;
    FreeRecordBuffer(Buffer);
    Buffer = nullptr;
}

void TStaticSet::EnterSetKey() {
    if (State() == dsSetKey) return;
    KeyState_ = SetTempState(dsSetKey);
    KeyStateHeld_ = true;
}

void TStaticSet::LeaveSetKey() {
    if (!KeyStateHeld_) return;
    KeyStateHeld_ = false;
    RestoreState(KeyState_);
}

void TStaticSet::SetKey() {
    CheckActive();
    CheckBrowseMode();
    DoneKeyBuffer(SearchKeyBuffer_, true);
    DataList_->SearchCount = Integer(IndexFields_.size());
    InitKeyBuffer(SearchKeyBuffer_, true);
    EnterSetKey();
}

bool TStaticSet::GotoKey() {
    if (!Active() || !DataList_ || !SearchKeyBuffer_) return false;
    LeaveSetKey();
    CheckBrowseMode();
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
    RangeStartCount_ = Integer(IndexFields_.size());
    EnterSetKey();
}

void TStaticSet::SetRangeEnd() {
    if (!Active() || !DataList_) return;
    CheckBrowseMode();
    if (RangeEndBuffer_ != RangeStartBuffer_) DoneKeyBuffer(RangeEndBuffer_, true);
    InitKeyBuffer(RangeEndBuffer_, true);
    RangeEndCount_ = Integer(IndexFields_.size());
    EnterSetKey();
}

void TStaticSet::ApplyRange() {
    if (!Active() || !DataList_ || !RangeStartBuffer_ || !RangeEndBuffer_) return;
    DoBeforeOperation(roRange);
    LeaveSetKey();
    Pointer start = Header(RangeStartBuffer_)->Record;
    Pointer end = Header(RangeEndBuffer_)->Record;
    // The records go to the data list with the range; without keys it takes none.
    Header(RangeStartBuffer_)->Record = nullptr;
    Header(RangeEndBuffer_)->Record = nullptr;
    if (DataList_->Keys.empty()) {
        if (start) DataList_->DoneTempRecord(start);
        if (end && end != start) DataList_->DoneTempRecord(end);
    } else {
        DataList_->ApplyRange(start, end, RangeStartCount_, RangeEndCount_);
    }
    DoneKeyBuffer(RangeStartBuffer_, false);
    DoneKeyBuffer(RangeEndBuffer_, false);
    ResetRecordCaches();
    Resync(TResyncMode{});
    DoAfterOperation(roRange);
}

void TStaticSet::SetRange(TVarRecs StartValues, TVarRecs EndValues) {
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
    MasterLink_->OnMasterChange = [this](TObject*) { MasterChanged(); };
    MasterLink_->OnMasterDisable = [this](TObject*) { MasterDisabled(); };
    // The first check after linking always builds the range.
    bool check = Options_.Contains(sdoCheckMaster);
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
    if (Active() && DataList_ && DataList_->IsRanged()) CancelRange();
}

void TStaticSet::CheckMasterRange() {
    if (!DataList_ || !MasterLink_->Active()) return;
    const std::vector<TField*>& master = MasterLink_->Fields();
    if (master.empty()) return;
    size_t n = std::min(master.size(), IndexFields_.size());
    if (!Active()) {
        // Opening: the range goes to the data list directly; the cursor starts inside it.
        if (!IsCursorOpen() || n == 0) return;
        std::vector<Variant> values;
        for (size_t i = 0; i < n; ++i) values.push_back(master[i]->AsVariant());
        Variant keys = VarArrayOf(values);
        DataList_->SetRangeVar(keys, keys);
        ResetRecordCaches();
        return;
    }
    if (Options_.Contains(sdoCheckMaster) && DataList_->IsRanged()) {
        bool same = true;
        for (size_t i = 0; i < n && same; ++i)
            same = VarSameValue(IndexFields_[i]->AsVariant(), master[i]->AsVariant());
        if (same) return;
    }
    DataList_->ResetRange();
    SetRangeStart();
    try {
        for (size_t i = 0; i < n; ++i) IndexFields_[i]->SetAsVariant(master[i]->AsVariant());
    } catch (...) {
        LeaveSetKey();
        DoneKeyBuffer(RangeStartBuffer_, true);
        throw;
    }
    RangeStartCount_ = Integer(n);
    LeaveSetKey();
    if (RangeEndBuffer_ && RangeEndBuffer_ != RangeStartBuffer_) DoneKeyBuffer(RangeEndBuffer_, true);
    RangeEndBuffer_ = RangeStartBuffer_;
    RangeEndCount_ = RangeStartCount_;
    ApplyRange();
}

// ---- the filter ----------------------------------------------------------------------------

void TStaticSet::SetFilterText(const AnsiString& Value) {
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
        TDataSet::SetFiltered(!Value);
        throw;
    }
}

void TStaticSet::SetOnFilterRecord(TFilterRecordEvent Value) {
    if (!Value && !OnFilterRecord()) return;
    TDataSet::SetOnFilterRecord(std::move(Value));
    CheckDataFilter();
}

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
    if (!OnFilterRecord()) return true;
    if (!FilterBuffer_) FilterBuffer_ = AllocRecordBuffer();
    Header(FilterBuffer_)->Record = Record;
    // A temporary record in force would shadow the one tested.
    bool temp = TempActive_;
    TempActive_ = false;
    TDataSetState saved = SetTempState(dsFilter);
    bool accept = true;
    try {
        OnFilterRecord()(this, accept);
    } catch (...) {
        RestoreState(saved);
        TempActive_ = temp;
        throw;
    }
    RestoreState(saved);
    TempActive_ = temp;
    return accept;
}

// ---- views ---------------------------------------------------------------------------------

void TStaticSet::PushView() {
    CheckActive();
    CursorPosChanged();
    UpdateCursorPos();
    DataList_->PushView({vlOrder, vlRange, vlFilter, vlStatusFilter, vlOnFilter});
    Views_.push_back({OnFilterRecord(), GetDataBuffer(), Filtered()});
}

void TStaticSet::PopView() {
    if (!Active() || !DataList_ || !DataList_->PopView()) return;
    TSetView view{};
    if (!Views_.empty()) {
        view = std::move(Views_.back());
        Views_.pop_back();
    }
    if (Filter() != DataList_->GetFilter()) TDataSet::SetFilterText(DataList_->GetFilter());
    Byte all = LeaveDeletedRecords() ? 15 : 7;
    StatusMask_ = DataList_->GetStatusFilter() ? DataList_->GetStatusFilter() : all;
    TDataSet::SetOnFilterRecord(view.OnFilterRecord);
    TDataSet::SetFiltered(view.Filtered);
    UpdateIndexFields();
    ResetRecordCaches();
    DataList_->Resync();
    if (view.Record && GetDataBuffer() == view.Record)
        Resync(TResyncMode{});
    else
        Synchronize();
}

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

bool TStaticSet::NextRow(AnsiString& Cursor) {
    if (!Active() || !DataList_) return false;
    if (Cursor.size() != sizeof(TStaticBookmark)) {
        First();
        Cursor.assign(sizeof(TStaticBookmark), '\0');
    } else {
        TStaticBookmark c = ReadMark(Cursor);
        Pointer active = IsEmpty() ? nullptr : Header(ActiveBuffer())->Record;
        if (active != c.Record || !c.Record || DataList_->GetRecordID(active) != c.ID) {
            Integer at = GetRecordIndex();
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
    std::vector<char> keep(size_t(DataList_->Count()), 0);
    for (Integer i = first; i <= last; ++i) keep[size_t(i)] = DataList_->CheckIndex(i) ? 1 : 0;
    for (Integer i = DataList_->Count() - 1; i >= 0; --i)
        if (i < Integer(keep.size()) && !keep[size_t(i)]) DataList_->DeleteRecord(i);
    DataList_->CheckRange();
    Pointer rec = nullptr;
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
    Views_.clear();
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
    // The save list refers to records by their IDs: while it exists nothing is renumbered.
    if (DataModified_ || SaveList_) throw Exception(kChangesPending);
    DataList_->ResetRecordsId();
}

void TStaticSet::Reopen() {
    DisableControls();
    try {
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
    if (RangeEndBuffer_ == RangeStartBuffer_) RangeEndBuffer_ = nullptr;
    DoneKeyBuffer(RangeStartBuffer_, true);
    DoneKeyBuffer(RangeEndBuffer_, true);
    if (FilterBuffer_) FreeRecordBuffer(FilterBuffer_);
    KeyBuffer_ = nullptr;
    RangeStartCount_ = RangeEndCount_ = 0;
    Views_.clear();
    IndexFields_.clear();
}
