// Sectors: scanning search, ranges and scopes, the view stack, filters and the expressions
// over sectors.
#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "platform/rtl/Locale.h"
#include "relation/Parsers.h"
#include "relation/Sectors.h"
#include "relation/SectorsInline.h"

using sectors_detail::TTempBufferScope;

namespace {
// The search state of one scanning search, cleared afterwards (also on an exception).
struct TScanScope {
    TRelation* r;
    std::vector<TSector*>& sectors;
    Pointer& inUse;
    bool& searching;
    // Runs on every way out of a search. The members are references to the relation's own fields,
    // so clearing them here resets the relation itself. The key record is only let go of, not
    // released: searchRecord_ still holds the one GetSearchRec made, and a caller's KeyRec stays
    // the caller's.
    ~TScanScope() {
        sectors.clear();
        inUse = nullptr;
        r->TempBuffer = nullptr;
        searching = false;
    }
};
}  // namespace

// ---- scanning search ---------------------------------------------------------------------

bool TRelation::InitSearch(const AnsiString& Names, Integer Options) {
    // With no sector to compare, it returns before any other search state is set, and the callers
    // report not found.
    SetSectorList(searchSectors_, Names);
    if (searchSectors_.empty()) return false;
    Pointer rec = GetSearchRec();
    searchInUse_ = rec;
    // Points value setting at the key record, so the SetVarValues or SetSectorValues call that
    // follows fills the key. The callers set TempBuffer back to null before they scan.
    TempBuffer = rec;
    searchOptions_ = Options;
    return true;
}

Pointer TRelation::GetSearchRec() {
    // Made on first use and then kept, so one record serves search after search.
    if (!searchRecord_) searchRecord_ = InitTempRecord();
    return searchRecord_;
}

// Returns the index of the first match in the scan direction, or -1. With visible indexes 2 to 8
// and recordIndex_ 5, loForward starts at 6 and loBackward at 4; adding loFromEdge starts them at
// 2 and 8. Without a direction it starts at 2 and goes up.
Integer TRelation::FindMatchIn(Integer Options, const TRecordFilter& Match) {
    if (!Match) return -1;
    // loAllRecords ignores both the range and the filter: the bounds become the whole list and
    // CheckRecord is skipped below.
    bool whole = (Options & loAllRecords) != 0;
    Integer lo = whole ? 0 : GetFirstIndex(), hi = whole ? Count() - 1 : GetLastIndex();
    Integer start, step = (Options & loBackward) ? -1 : 1;
    if (Options & loForward)
        start = (Options & loFromEdge) ? lo : recordIndex_ + 1;
    else if (Options & loBackward)
        start = (Options & loFromEdge) ? hi : recordIndex_ - 1;
    else
        start = lo;
    // Clamps just the side the scan enters by, so a current index before the range still begins at
    // its first record. A start beyond the far side is left alone and the loop then does not run,
    // which gives -1.
    if (step > 0)
        start = std::max(start, lo);
    else
        start = std::min(start, hi);
    for (Integer i = start; i >= lo && i <= hi; i += step) {
        // A handler may delete records: the bounds are read again on every step.
        if (i >= Count()) break;
        Pointer rec = List()[i];
        // Match comes first, so the filter and its handler run just for records that already
        // match.
        if (Match(rec) && (whole || CheckRecord(rec))) return i;
        // hi can shrink but not grow, so positions past the old end, filled while the scan runs,
        // are not visited.
        if (!whole)
            hi = std::min(hi, GetLastIndex());
        else
            hi = std::min(hi, Count() - 1);
    }
    return -1;
}

Integer TRelation::FindMatch(Integer Options, const TRecordFilter& Match) {
    return FindMatchIn(Options, Match);
}

namespace {
// The code page's upper case of every byte.
const unsigned char* UpperTable() {
    // Built once, on the first call, and kept for the life of the program, so the returned pointer
    // stays valid. A locale change after that does not alter the table.
    static const auto table = [] {
        std::array<unsigned char, 256> t{};
        for (int c = 0; c < 256; ++c) {
            AnsiString u = AnsiUpperCase(AnsiString(1, char(c)));
            // A byte whose upper case is not exactly one byte maps to itself. Folding therefore
            // keeps the length of a text, which the in-place comparison in MatchLocate relies on.
            t[size_t(c)] =
                u.size() == 1 ? static_cast<unsigned char>(u[0]) : static_cast<unsigned char>(c);
        }
        return t;
    }();
    return table.data();
}

// The text a stored fixed or long string sector holds in Rec, without copying.
std::string_view StoredText(TSector* s, const Byte* Rec) {
    // A slot is SlotSize value bytes followed by a status byte. The view returned points into the
    // record or its long buffer, so it must not be used after either changes.
    const Byte* slot = Rec + s->Offset;
    if (!(slot[s->SlotSize] & ssPresent)) return {};
    if (s->DataType == sdtString) {
        const char* p = reinterpret_cast<const char*>(slot);
        const void* z = std::memchr(p, 0, size_t(s->SlotSize));
        // The text ends at the first zero byte or fills the slot without one: with SlotSize 10,
        // "abc" and a zero give length 3, while ten characters give 10.
        return {p, z ? size_t(static_cast<const char*>(z) - p) : size_t(s->SlotSize)};
    }
    // A long string slot holds a handle to a separate buffer, whose length counts one byte more
    // than the text. No handle, or a length of 1 or less, reads as empty text.
    Pointer h = sectors_detail::HandleAt(slot);
    if (!h) return {};
    Integer n = LongBufLength(h) - 1;
    const char* p = static_cast<const char*>(h);
    if (n <= 0) return {};
    return {p, size_t(n)};
}
}  // namespace

// A partial Locate on stored texts folds its key once and looks for it in each record's text
// in place; every other search sector compares through CompareDataEx.
void TRelation::PrepareLocateKeys() {
    searchKeys_.clear();
    // Without loPartial the key list stays empty, and MatchLocate then sends each sector to
    // CompareDataEx.
    if (!(searchOptions_ & loPartial)) return;
    for (TSector* s : searchSectors_) {
        // The shortcut reads slot bytes directly, so it needs a stored value at a real offset. The
        // exact class test keeps out descendants, whose own reading or comparing would be
        // bypassed.
        bool fast = directSlots_ && !s->IsCalculated() && s->Offset >= 0 &&
                    s->NullOrder == nulNone &&
                    (s->DataType == sdtString || s->DataType == sdtLongString) &&
                    s->ClassType() == TStrSector::StaticClass() && searchInUse_;
        if (!fast) {
            // A null entry keeps searchKeys_ in step with searchSectors_, since MatchLocate uses
            // one index for both.
            searchKeys_.push_back(nullptr);
            continue;
        }
        std::string_view key = StoredText(s, static_cast<const Byte*>(searchInUse_));
        // A copy, because the view points into the key record and folding must not change the key
        // stored there.
        auto folded = std::make_unique<AnsiString>(key);
        if (searchOptions_ & loCaseless) {
            const unsigned char* up = UpperTable();
            for (char& c : *folded) c = char(up[static_cast<unsigned char>(c)]);
        }
        searchKeys_.push_back(std::move(folded));
    }
}

bool TRelation::MatchLocate(Pointer Rec) {
    for (size_t i = 0; i < searchSectors_.size(); ++i) {
        TSector* s = searchSectors_[i];
        if (i < searchKeys_.size() && searchKeys_[i]) {
            const AnsiString& key = *searchKeys_[i];
            // An empty key is contained in any text, so this sector accepts the record even when
            // its value is absent.
            if (key.empty()) continue;
            std::string_view text = StoredText(s, static_cast<const Byte*>(Rec));
            if (searchOptions_ & loCaseless) {
                // The folded key somewhere in the text folded as it is read.
                const unsigned char* up = UpperTable();
                // Unsigned bytes are needed for the table index: a plain char above 127 could be
                // negative.
                const auto* t = reinterpret_cast<const unsigned char*>(text.data());
                const auto* k = reinterpret_cast<const unsigned char*>(key.data());
                size_t n = text.size(), m = key.size();
                bool found = false;
                // Written as p + m <= n because n - m would wrap around when the key is longer
                // than the text. For key "STR" in "Main Street", n is 11 and m is 3, so p may
                // reach 8; the match is found at p = 5.
                for (size_t p = 0; !found && p + m <= n; ++p) {
                    if (up[t[p]] != k[0]) continue;
                    size_t j = 1;
                    while (j < m && up[t[p + j]] == k[j]) ++j;
                    found = j == m;
                }
                if (!found) return false;
                continue;
            }
            if (text.find(key) == std::string_view::npos) return false;
            continue;
        }
        // Any sector that differs rejects the record; a match needs all of them to agree.
        if (s->CompareDataEx(searchInUse_, Rec, searchOptions_) != 0) return false;
    }
    return true;
}

bool TRelation::MatchKeys(Pointer Rec) {
    for (TSector* s : searchSectors_) {
        if (s->SortCompare(searchInUse_, Rec) != 0) return false;
        // Reached when SortCompare already reported equality. With loNullExact, a null and a
        // present value that sort as equal are still told apart, for non-character sectors without
        // a null order of their own.
        if ((searchOptions_ & loNullExact) && s->NullOrder == nulNone && !s->IsCharSector() &&
            s->BufIsNull(searchInUse_) != s->BufIsNull(Rec))
            return false;
    }
    return true;
}

Integer TRelation::LocateRecord(const AnsiString& Names, const Variant& Values, Integer Options) {
    // Must come before the scope below is built: if it threw with the scope in place, the
    // destructor would wipe the state of the search already running.
    CheckNotSearching();
    struct TKeysScope {
        TRelation* r;
        ~TKeysScope() { r->searchKeys_.clear(); }
    } keys{this};
    TScanScope scope{this, searchSectors_, searchInUse_, searching_};
    // Set after the scope exists, so an exception from here on still clears the flag.
    searching_ = true;
    if (!InitSearch(Names, Options)) return -1;
    if (SetVarValues(&searchSectors_, Values, {aoCheckData, aoHiError, aoLoError}) == -1) return -1;
    // The key is complete and stays reachable through searchInUse_. TempBuffer is dropped so that
    // filters and handlers running during the scan are not pointed at the key record.
    TempBuffer = nullptr;
    // Has to follow SetVarValues, since the folded keys are copied from the values just written to
    // the key record.
    PrepareLocateKeys();
    return FindMatchIn(Options, [this](Pointer Rec) { return MatchLocate(Rec); });
}

bool TRelation::Locate(const AnsiString& Names, const Variant& Values, Integer Options) {
    Integer i = LocateRecord(Names, Values, Options);
    if (i < 0) return false;
    // Done once a target is known and before the index moves; a failed search leaves the current
    // record alone.
    CheckModified();
    SetRecordIndex(i);
    return true;
}

Integer TRelation::FindData(const AnsiString& Names, TVarRecs Values, Integer Options,
                            Pointer& Rec) {
    // Cleared first, so every failing path leaves the caller with a null record.
    Rec = nullptr;
    CheckNotSearching();
    TScanScope scope{this, searchSectors_, searchInUse_, searching_};
    searching_ = true;
    if (!InitSearch(Names, Options)) return -1;
    if (SetSectorValues(&searchSectors_, Values, {aoCheckData, aoHiError, aoLoError}) == -1)
        return -1;
    TempBuffer = nullptr;
    Integer i = FindMatchIn(Options, [this](Pointer R) { return MatchKeys(R); });
    if (i >= 0) Rec = List()[i];
    return i;
}

// Searches with a key record the caller has already filled, so InitSearch and value setting are
// not needed. KeyRec must stay valid for the whole scan and is not released here.
Integer TRelation::FindData(const std::vector<TSector*>* List, Pointer KeyRec, Integer Options,
                            Pointer& Rec) {
    Rec = nullptr;
    if (!List || !KeyRec || List->empty()) return -1;
    CheckNotSearching();
    TScanScope scope{this, searchSectors_, searchInUse_, searching_};
    searching_ = true;
    searchSectors_ = *List;
    searchInUse_ = KeyRec;
    searchOptions_ = Options;
    Integer i = FindMatchIn(Options, [this](Pointer R) { return MatchKeys(R); });
    // Qualified because the parameter List hides the method of that name.
    if (i >= 0) Rec = TList::List()[i];
    return i;
}

void TRelation::_FindData(const AnsiString& Fields, const Variant& Values, Pointer& Rec,
                          Integer& Index) {
    Rec = nullptr;
    Index = -1;
    CheckNotSearching();
    TScanScope scope{this, searchSectors_, searchInUse_, searching_};
    searching_ = true;
    // Looks through the whole list regardless of range and filter. As loNullExact is not given,
    // nulls match by SortCompare alone.
    if (!InitSearch(Fields, loAllRecords)) return;
    if (SetVarValues(&searchSectors_, Values, {aoCheckData, aoHiError, aoLoError}) == -1) return;
    TempBuffer = nullptr;
    Index = FindMatchIn(loAllRecords, [this](Pointer R) { return MatchKeys(R); });
    if (Index >= 0) Rec = List()[Index];
}

bool TRelation::Search(const AnsiString& Names, TVarRecs Values) {
    Pointer rec;
    // Options 0 means a forward scan from the first index of the range, with the filter applied,
    // wherever the current record is.
    Integer i = FindData(Names, Values, 0, rec);
    if (i < 0) return false;
    CheckModified();
    SetRecordIndex(i);
    return true;
}

Integer TRelation::FindFilter(const AnsiString& Text, Integer Options) {
    std::unique_ptr<TExpressionList> exp(CreateExp(Text, true));
    // An empty text gives no expression and any record matches, though the range and the
    // relation's own filter still apply unless loAllRecords is given.
    if (!exp) return FindMatchIn(Options, [](Pointer) { return true; });
    TExpressionList* e = exp.get();
    return FindMatchIn(Options, [e](Pointer Rec) { return e->TestRecord(Rec); });
}

Integer TRelation::FindIDBuffer(Integer ID, Pointer& Rec) {
    // A linear pass over the whole list, so records outside the range or hidden by the filter are
    // found too.
    for (Integer i = 0; i < Count(); ++i)
        if (GetRecordID(List()[i]) == ID) {
            Rec = List()[i];
            return i;
        }
    Rec = nullptr;
    return -1;
}

// ---- ranges ------------------------------------------------------------------------------

void TRelation::SetRange(TVarRecs StartValues, TVarRecs EndValues) {
    DoneRange();
    // True when both arguments are the same array, as SetScope passes it. One record then serves
    // as both ends, and DoneRange takes care to release it once.
    bool same = StartValues.begin() == EndValues.begin() && StartValues.size() == EndValues.size();
    try {
        rangeStartRecord_ = InitTempRecord();
        rangeEndRecord_ = same ? rangeStartRecord_ : InitTempRecord();
        TTempBufferScope scope(this, rangeStartRecord_);
        // A negative result from SetKeyValues is stored as 0, so the counts are not negative.
        StartCount = std::max(SetKeyValues(StartValues, {aoCheckData, aoError, aoHiError}), 0);
        if (same) {
            EndCount = StartCount;
        } else {
            TempBuffer = rangeEndRecord_;
            EndCount = std::max(SetKeyValues(EndValues, {aoCheckData, aoError, aoHiError}), 0);
        }
    } catch (...) {
        TempBuffer = nullptr;
        // Releases the records made so far and zeroes the counts, so a failed call leaves no
        // half-set range.
        ResetRange();
        throw;
    }
    TempBuffer = nullptr;
    CheckRange();
    First();
}

Integer TRelation::SetScope(TVarRecs Values) {
    SetRange(Values, Values);
    return GetRecordCount();
}

void TRelation::ApplyRange(Pointer StartRec, Pointer EndRec, Integer AStartCount,
                           Integer AEndCount) {
    if (Keys.empty()) return;
    // StartRec and EndRec become the relation's own below, and a later DoneRange releases them.
    // They must not be the present range's records, as this call may release those first.
    DoneRange();
    rangeStartRecord_ = StartRec;
    rangeEndRecord_ = EndRec;
    StartCount = AStartCount;
    EndCount = AEndCount;
    CheckRange();
    First();
}

// Turns the range records into two counts: records before the range and records after it. It
// relies on the list being sorted by the key. For keys 10, 20, 20, 30 and scope 20, RangeFirst
// becomes 1 and RangeTail 1, leaving indexes 1 and 2.
void TRelation::CheckRange() {
    Integer n = Count();
    Integer first = 0, startAt = 0;
    bool startFound = false;
    if (rangeStartRecord_) {
        startFound = FindIndexIn(rangeStartRecord_, startAt, sfWholeList,
                                 TRecordCompare::Of<&TRelation::CompareStartRecords>(this));
        first = startAt;
    }
    Integer tail = 0;
    if (rangeEndRecord_) {
        Integer at;
        bool found;
        // The start's result can be reused only if the counts agree as well as the record, since
        // the two ends may compare a different number of keys.
        if (rangeEndRecord_ == rangeStartRecord_ && EndCount == StartCount) {
            at = startAt;
            found = startFound;
        } else {
            found = FindIndexIn(rangeEndRecord_, at, sfWholeList,
                                TRecordCompare::Of<&TRelation::CompareEndRecords>(this));
        }
        // When nothing equals the end record, at is already the place where it would go. Otherwise
        // a binary search moves past the equal run: in the example above, a = 1 and b = 4 close in
        // on 3, so the tail is 4 - 3 = 1.
        if (found) {
            // The position after the last equal record.
            Integer a = at, b = n;
            Pointer* list = List();
            while (a < b) {
                Integer mid = a + (b - a) / 2;
                if (CompareEndRecords(list[mid], rangeEndRecord_) <= 0)
                    a = mid + 1;
                else
                    b = mid;
            }
            at = a;
        }
        tail = n - at;
    }
    RangeFirst = first;
    RangeTail = tail;
}

bool TRelation::BufInRange(Pointer Rec) {
    if (!Rec) return false;
    // The range record is the first argument here, so a positive result means Rec lies before the
    // start. Both ends are inclusive, and a missing end does not limit.
    if (rangeStartRecord_ && CompareStartRecords(rangeStartRecord_, Rec) > 0) return false;
    if (rangeEndRecord_ && CompareEndRecords(rangeEndRecord_, Rec) < 0) return false;
    return true;
}

void TRelation::ResetRange() {
    RangeFirst = 0;
    RangeTail = 0;
    StartCount = 0;
    EndCount = 0;
    DoneRange();
}

void TRelation::DoneRange() {
    // rangeSaved_ means a saved view holds these records, so they are forgotten here without being
    // released; releasing them would leave that view with dead pointers.
    if (rangeSaved_) {
        rangeSaved_ = false;
    } else {
        // The fields are emptied before the records are released, so nothing run by the release
        // can reach them through the range.
        Pointer start = rangeStartRecord_, end = rangeEndRecord_;
        rangeStartRecord_ = nullptr;
        rangeEndRecord_ = nullptr;
        if (start) DoneTempRecord(start);
        if (end && end != start) DoneTempRecord(end);
    }
    rangeStartRecord_ = nullptr;
    rangeEndRecord_ = nullptr;
}

// ---- views -------------------------------------------------------------------------------

void TRelation::PushView(TViewLimits Limits) {
    // Checked before anything is captured, so a refused push changes nothing.
    if (Integer(views_.size()) >= kMaxViewDepth)
        throw EInvalidOperation("TRelation.PushView: too many saved views");
    TStateInfo info;
    info.Limits = Limits;
    SaveStateInfo(info);
    views_.push_back(std::move(info));
    // From here the view holds the range records. The flag is set after SaveStateInfo, which
    // stored its former value: of two nested pushes on a fresh range, the first stores false and
    // the second true, and popping undoes them in turn.
    if (Limits.Contains(vlRange)) rangeSaved_ = true;
}

void TRelation::SaveStateInfo(TStateInfo& Info) {
    Info.RecordIndex = recordIndex_;
    Info.Status = status_;
    if (Info.Limits.Contains(vlRange)) {
        // Range positions mean something only in the order they were computed in, so saving a
        // range saves the order too. This must precede the vlOrder test below.
        Info.Limits << vlOrder;
        Info.RangeStart = rangeStartRecord_;
        Info.RangeEnd = rangeEndRecord_;
        Info.StartCount = StartCount;
        Info.EndCount = EndCount;
        Info.RangeFirst = RangeFirst;
        Info.RangeTail = RangeTail;
        Info.RangeSaved = rangeSaved_;
    }
    if (Info.Limits.Contains(vlOrder)) Info.Order = GetOrder();
    if (Info.Limits.Contains(vlFilter)) Info.Filter = filterText_;
    if (Info.Limits.Contains(vlStatusFilter)) Info.StatusFilter = statusFilter_;
    if (Info.Limits.Contains(vlOnFilter)) Info.OnFilter = OnFilter;
}

void TRelation::LoadStateInfo(const TStateInfo& Info) {
    // The present range goes before the order changes, and the saved one is put back after,
    // because its positions belong to the saved order.
    if (Info.Limits.Contains(vlRange)) DoneRange();
    if (Info.Limits.Contains(vlOrder) && GetOrder() != Info.Order) SetOrder(Info.Order);
    if (Info.Limits.Contains(vlRange)) {
        rangeStartRecord_ = Info.RangeStart;
        rangeEndRecord_ = Info.RangeEnd;
        StartCount = Info.StartCount;
        EndCount = Info.EndCount;
        RangeFirst = Info.RangeFirst;
        RangeTail = Info.RangeTail;
        // Hands back the ownership that held at the push: false makes the relation responsible for
        // releasing the records again, true leaves them to an outer view.
        rangeSaved_ = Info.RangeSaved;
    }
    // A valid index, or 0 in an empty list.
    recordIndex_ = std::max<Integer>(0, std::min<Integer>(Info.RecordIndex, Count() - 1));
    status_ = Count() == 0 ? lsEmpty : Info.Status;
    bool filters = Info.Limits.Contains(vlFilter) || Info.Limits.Contains(vlStatusFilter) ||
                   Info.Limits.Contains(vlOnFilter);
    if (!filters) return;
    // While locked, FilterChanged just marks the filter as pending, so up to three setters lead to
    // one UpdateFilter below instead of one each.
    LockListOperation();
    try {
        if (Info.Limits.Contains(vlFilter)) SetFilter(Info.Filter);
        if (Info.Limits.Contains(vlStatusFilter)) SetStatusFilter(Info.StatusFilter);
        if (Info.Limits.Contains(vlOnFilter)) SetOnFilter(Info.OnFilter);
    } catch (...) {
        // The lock must be undone on this path too, or later filter changes would stay pending.
        UnlockListOperation();
        throw;
    }
    UnlockListOperation();
    if (filterPending_) UpdateFilter();
}

bool TRelation::PopView() {
    if (views_.empty()) return false;
    // Taken off the stack before it is applied, so code run by LoadStateInfo sees the stack
    // without this view.
    TStateInfo info = std::move(views_.back());
    views_.pop_back();
    LoadStateInfo(info);
    return true;
}

void TRelation::ResetView(TViewLimits Limits) {
    if (Limits.Contains(vlRange)) ResetRange();
    if (Limits.Contains(vlOrder)) SetOrder(AnsiString());
    if (!(Limits.Contains(vlFilter) || Limits.Contains(vlStatusFilter) ||
          Limits.Contains(vlOnFilter)))
        return;
    // The same batching as in LoadStateInfo: the setters mark, and one update follows.
    LockListOperation();
    try {
        if (Limits.Contains(vlFilter)) SetFilter(AnsiString());
        if (Limits.Contains(vlStatusFilter)) SetStatusFilter(0);
        if (Limits.Contains(vlOnFilter)) SetOnFilter(nullptr);
    } catch (...) {
        UnlockListOperation();
        throw;
    }
    UnlockListOperation();
    if (filterPending_) UpdateFilter();
}

void TRelation::RestoreRange() {
    // Drops the present range even if the view popped next carries none. With an empty stack the
    // relation simply ends up without a range.
    ResetRange();
    PopView();
}

void TRelation::ReleaseViewRanges() {
    // Nested views and the two ends of a scope can share one record. After SetScope and two range
    // pushes, four pointers name the same record, and this list makes sure it is released once.
    std::vector<Pointer> freed;
    for (TStateInfo& v : views_) {
        for (Pointer* p : {&v.RangeStart, &v.RangeEnd}) {
            if (*p && std::find(freed.begin(), freed.end(), *p) == freed.end()) {
                freed.push_back(*p);
                DoneTempRecord(*p);
            }
            *p = nullptr;
        }
        v.RangeSaved = false;
        v.StartCount = v.EndCount = v.RangeFirst = v.RangeTail = 0;
    }
}

// ---- filters -----------------------------------------------------------------------------

void TRelation::FilterChanged() {
    if (GetLocked())
        filterPending_ = true;
    else
        UpdateFilter();
}

void TRelation::SetFilter(const AnsiString& Text) {
    if (Text == filterText_) return;
    // Compiled first: a text that does not compile leaves the old filter in place.
    TExpressionList* exp =
        Text.empty() ? nullptr
                     : CreateExpressionList(Text, TExpBindEvent::Of<&TRelation::ExpBind>(this));
    delete filterExp_;
    filterExp_ = exp;
    delete filterCompare_;
    // The comparison is derived from the expression, so the two are replaced together and an old
    // one is not left behind when the new text has no such simple form.
    filterCompare_ = nullptr;
    if (TNumberCompare c; NumberCompareOf(exp, c)) filterCompare_ = new TNumberCompare(c);
    filterText_ = Text;
    FilterChanged();
}

void TRelation::SetOnFilter(const TRecordFilter& Proc) {
    // Two handlers cannot be compared, so only clearing an already empty one is skipped; setting
    // the same handler again filters anew.
    if (!Proc && !OnFilter) return;
    OnFilter = Proc;
    FilterChanged();
}

void TRelation::SetStatusFilter(Byte Mask) {
    if (Mask == statusFilter_) return;
    statusFilter_ = Mask;
    FilterChanged();
}

void TRelation::SetStaticFilter(bool Value) {
    if (Value == staticFilter_) return;
    staticFilter_ = Value;
    FilterChanged();
}

bool TRelation::CheckRecord(Pointer Rec) {
    // With a valid cache the stored bit answers alone, and neither the expression nor OnFilter
    // runs.
    if (filterCacheValid_) return (GetRecordStatus(Rec) & rsFilteredOut) == 0;
    // One shared bit is enough: with mask 6, status 2 passes and status 1 fails. Mask 0 turns this
    // test off.
    if (statusFilter_ != 0 && (statusFilter_ & GetRecordStatus(Rec)) == 0) return false;
    if (filterCompare_ && filterCompare_->Var->Data) {
        // What evaluating the list does: the sector's number of Rec against the literal.
        TValRec* var = filterCompare_->Var;
        var->Number = static_cast<TSector*>(var->Data)->GetBufFloat(Rec);
        if (!filterCompare_->Test(var->Number)) return false;
    } else if (filterExp_) {
        // ExpEval reads sectors without naming a record, so TempBuffer has to point at Rec while
        // the expression is evaluated.
        TTempBufferScope scope(this, Rec);
        const TValRec* v = filterExp_->Evaluate(TExpEvent::Of<&TRelation::ExpEval>(this));
        // Exactly 1.0 counts as true; any other number, such as 2, rejects the record.
        if (!v || v->Number != 1.0) return false;
    }
    if (OnFilter && !OnFilter(Rec)) return false;
    return true;
}

// Tests records starting with From itself and stops at the first that passes. The answer is left
// in recordIndex_ and status_: lsCurrent for a hit, lsBof or lsEof with the index on the edge, or
// lsEmpty.
void TRelation::NextVisible(Integer From, Integer Step) {
    Integer first = GetFirstIndex(), last = GetLastIndex();
    TSector* number = filterCompare_ && filterCompare_->Var->Data
                          ? static_cast<TSector*>(filterCompare_->Var->Data)
                          : nullptr;
    // Each condition rules out something the fast scan would not honour: a replaced CheckRecord,
    // cached bits, a status mask or a handler. As no handler can change the list, the bounds and
    // list pointer are read once.
    if (number && keepsCheckRecord_ && !filterCacheValid_ && statusFilter_ == 0 && !OnFilter &&
        ReadsNumberSlot(number) && Count() > 0 && last >= first) {
        // The filter is one comparison of a number slot and nothing runs outside code: the
        // records are tested in one scan, as CheckRecord tests them.
        Pointer* list = List();
        const TNumberCompare test = *filterCompare_;
        const Integer ofs = number->Offset, slot = number->SlotSize, size = number->Size;
        const bool sign = number->Signed, isDouble = number->DataType == sdtFloat;
        Integer i = From;
        bool tested = false;
        double x = 0;
        for (; i >= first && i <= last; i += Step) {
            Integer ahead = i + Step * kWalkAhead;
            if (ahead >= first && ahead <= last)
                __builtin_prefetch(static_cast<const Byte*>(list[ahead]) + ofs);
            const Byte* rec = static_cast<const Byte*>(list[i]);
            // An empty entry has no slot to read, so it goes through CheckRecord with the same
            // state the general loop would set.
            if (!rec) {
                recordIndex_ = i;
                status_ = lsCurrent;
                if (CheckRecord(nullptr)) return;
                status_ = lsDisabled;
                continue;
            }
            const Byte* p = rec + ofs;
            // An absent value counts as 0, so a filter such as "less than 5" lets it through.
            x = !(p[slot] & ssPresent) ? 0
                : isDouble             ? sectors_detail::At<double>(p)
                                       : double(sectors_detail::RawInt(p, size, sign));
            tested = true;
            if (test.Test(x)) break;
        }
        // Leaves the variable holding the last number tested, as CheckRecord would have done.
        if (tested) filterCompare_->Var->Number = x;
        if (i < first || i > last) {
            recordIndex_ = i < first ? first : last;
            status_ = i < first ? lsBof : lsEof;
            return;
        }
        recordIndex_ = i;
        status_ = lsCurrent;
        return;
    }
    // Bounds are read again for each record, because a filter handler may change the list or the
    // range.
    for (Integer i = From;; i += Step) {
        first = GetFirstIndex();
        last = GetLastIndex();
        if (Count() == 0 || last < first) {
            status_ = lsEmpty;
            return;
        }
        if (i < first || i > last) {
            recordIndex_ = i < first ? first : last;
            status_ = i < first ? lsBof : lsEof;
            return;
        }
        Integer ahead = i + Step * kWalkAhead;
        if (ahead >= first && ahead <= last) {
            // Both lines a record may span.
            const Byte* rec = static_cast<const Byte*>(List()[ahead]);
            __builtin_prefetch(rec);
            __builtin_prefetch(rec + recordSize_ - 1);
        }
        // The candidate is made current before it is tested, so a handler that looks at the
        // current record sees this one.
        recordIndex_ = i;
        status_ = lsCurrent;
        if (CheckRecord(List()[i])) return;
        status_ = lsDisabled;
    }
}

void TRelation::UpdateFilter() {
    filterPending_ = false;
    // Must be off before the loop, otherwise CheckRecord would return the old bits instead of
    // testing the records.
    filterCacheValid_ = false;
    if (staticFilter_ && GetFiltered()) {
        // Covers the whole list and not just the range, so the bits stay usable when the range
        // changes.
        for (Integer i = 0; i < Count(); ++i) {
            Byte* rec = static_cast<Byte*>(List()[i]);
            bool pass = CheckRecord(rec);
            // The status byte is written directly: setting it through SetRecordStatus to
            // exactly 1 would also clear the values' modified bits.
            Byte& st = rec[idOffset_ + 4];
            st = pass ? Byte(st & ~rsFilteredOut) : Byte(st | rsFilteredOut);
        }
        filterCacheValid_ = true;
    }
    Resync();
}

// ---- expressions over sectors ------------------------------------------------------------

void TRelation::ExpBind(TValRec& Value, const AnsiString& Name) {
    TSector* s = SectorByName(Name);
    // The expression keeps a bare sector pointer, so it must not outlive the sectors it names.
    Value.Data = s;
    // Only a number request is switched to text for character sectors; a vtNull request keeps its
    // type, so null tests work on them too.
    if (Value.ValType == vtNumber && s->IsCharSector()) Value.ValType = vtChars;
}

void TRelation::ExpEval(TValRec& Value) {
    TSector* s = static_cast<TSector*>(Value.Data);
    if (!s) return;
    switch (Value.ValType) {
        case vtNumber:
            // No record is passed, so the value comes from whichever record the relation currently
            // points its sectors at; CheckRecord sets that through TempBuffer.
            Value.Number = s->GetAsFloat();
            break;
        case vtChars:
            Value.Text = s->GetAsString();
            break;
        case vtNull:
            Value.Number = s->IsNull() ? 1 : 0;
            break;
        default:
            break;
    }
}

// The counterpart of ExpEval that takes its record as an argument, so evaluating it needs neither
// TempBuffer nor a move of the current record.
void ExpEvalBuf(Pointer Rec, TValRec& Value) {
    TSector* s = static_cast<TSector*>(Value.Data);
    if (!s) return;
    switch (Value.ValType) {
        case vtNumber:
            Value.Number = s->GetBufFloat(Rec);
            break;
        case vtChars:
            Value.Text = s->GetBufString(Rec);
            break;
        case vtNull:
            Value.Number = s->BufIsNull(Rec) ? 1 : 0;
            break;
        default:
            break;
    }
}

// The caller owns the list returned; an empty text gives null, which FindFilter treats as no
// condition.
TExpressionList* TRelation::CreateExp(const AnsiString& Text, bool OnBuffer) {
    if (Text.empty()) return nullptr;
    TExpressionList* list =
        CreateExpressionList(Text, TExpBindEvent::Of<&TRelation::ExpBind>(this));
    if (!list) return nullptr;
    // The buffer form suits scans such as FindFilter, which hand each record to TestRecord; the
    // other form reads through the relation.
    if (OnBuffer)
        list->DefaultEval =
            TExpEvent([](void* Rec, TValRec& Value) { ExpEvalBuf(Rec, Value); }, nullptr);
    else
        list->DefaultEval = TExpEvent::Of<&TRelation::ExpEval>(this);
    return list;
}
