// The record-list framework of zvLists: TRecIndexList, TRecIndex, TRecList.
#include <algorithm>

#include "core/zvCmp.h"
#include "core/zvLists.h"

namespace {
// Sets a flag for a scope and puts the old value back.
class TFlagGuard {
public:
    TFlagGuard(bool& flag, bool value) : flag_(flag), old_(flag) { flag_ = value; }
    // Runs on an exception too, so a failed insertion cannot leave an index silent.
    ~TFlagGuard() { flag_ = old_; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& flag_;
    bool old_;
};
}  // namespace

// ---- TRecIndexList --------------------------------------------------------------------

void TRecIndexList::RegIndex(TRecIndex* Index) {
    if (indexes_.IndexOf(Index) < 0) indexes_.Add(Index);
}

void TRecIndexList::UnRegIndex(TRecIndex* Index) {
    indexes_.Remove(Index);
    // The list must come from new, and the caller must not touch it after this call.
    if (indexes_.Count() == 0) delete this;
}

TRecIndex* TRecIndexList::FindIndex(const std::vector<Integer>& Fields) const {
    for (Integer i = 0; i < indexes_.Count(); ++i) {
        auto* idx = static_cast<TRecIndex*>(indexes_.Get(i));
        if (idx->IsKey(Fields)) return idx;
    }
    return nullptr;
}

void TRecIndexList::AddRecord(TRecIndex* Except, Pointer Rec) {
    for (Integer i = 0; i < indexes_.Count(); ++i)
        if (auto* idx = static_cast<TRecIndex*>(indexes_.Get(i)); idx != Except) idx->InnerAdd(Rec);
}

void TRecIndexList::RemoveRecord(TRecIndex* Except, Pointer Rec) {
    for (Integer i = 0; i < indexes_.Count(); ++i)
        if (auto* idx = static_cast<TRecIndex*>(indexes_.Get(i)); idx != Except)
            idx->InnerRemove(Rec);
}

void TRecIndexList::UpdateRecord(TRecIndex* Except, Pointer Rec) {
    for (Integer i = 0; i < indexes_.Count(); ++i)
        if (auto* idx = static_cast<TRecIndex*>(indexes_.Get(i)); idx != Except)
            idx->InnerUpdate(Rec);
}

// ---- TRecIndex ------------------------------------------------------------------------

TRecIndex::TRecIndex(IRowHandler* Handler, TRecIndexList* IndexList)
    : indexList_(IndexList), handler_(Handler) {
    indexList_->RegIndex(this);
}

TRecIndex::~TRecIndex() {
    // The records have to go here, while the object is still a TRecIndex: in a base destructor
    // Notify would no longer reach this class and its handler.
    DoneIndex();
}

void TRecIndex::DoneIndex() {
    if (!indexList_) return;
    if (indexList_->Count() > 1) {
        // The other indexes still hold the records: forget them without releasing.
        for (Integer i = 0; i < Count(); ++i) List()[i] = nullptr;
    }
    // With one index left, each deletion reaches Notify, which releases the record. With several,
    // the slots are nil by now and the records keep their use.
    Clear();
    // The field is cleared first because UnRegIndex may free the list; a nil field also makes a
    // second DoneIndex do nothing.
    TRecIndexList* list = std::exchange(indexList_, nullptr);
    list->UnRegIndex(this);
}

// keyCount_ may be less than the key, which turns the compare into one on a prefix: with key_ {2,
// 0} and keyCount_ 1 only field 2 counts. With keyCount_ 0 all records are equal.
Integer TRecIndex::CompareData(const void* Rec1, const void* Rec2) {
    for (Integer i = 0; i < keyCount_ && size_t(i) < key_.size(); ++i) {
        Integer r = handler_->CompareField(const_cast<Pointer>(Rec1), const_cast<Pointer>(Rec2),
                                           key_[size_t(i)]);
        if (r != 0) return r;
    }
    return 0;
}

Integer TRecIndex::CompareRecords(const void* Rec1, const void* Rec2) {
    Integer r = CompareData(Rec1, Rec2);
    // Ties go by address: a compare of full pointers, never their difference, which does
    // not fit an Integer on 64-bit.
    return r != 0 ? r : ComparePointer(Rec1, Rec2);
}

bool TRecIndex::IsKey(const std::vector<Integer>& Fields) const {
    return Fields == key_;
}

bool TRecIndex::FindRecord(Pointer Rec, Integer& Index) {
    if (ordered_) {
        // FindKey and CheckRange may have left a shorter count. The list is ordered by the full
        // key and then by address, so a search on a prefix plus the address could go the wrong
        // way. The search also needs Rec to have the key values it was placed by.
        keyCount_ = Integer(key_.size());
        return ListFindObj(List(), 0, Count() - 1, Index, RecordsCompare(), Rec);
    }
    Index = IndexOf(Rec);
    return Index >= 0;
}

Integer TRecIndex::Add(Pointer Rec) {
    if (!ordered_) return TList::Add(Rec);
    Integer i;
    if (FindRecord(Rec, i)) return -1;
    Insert(i, Rec);
    return i;
}

void TRecIndex::SetKey(const std::vector<Integer>& Fields) {
    key_ = Fields;
    keyCount_ = Integer(key_.size());
    SortRecords();
}

void TRecIndex::SetOrdered(bool Value) {
    if (ordered_ == Value) return;
    ordered_ = Value;
    if (Value) SortRecords();
}

void TRecIndex::SortRecords() {
    keyCount_ = Integer(key_.size());
    // The sort moves pointers within the array without Notify, so no use is taken or released and
    // the other indexes are not told.
    if (Count() > 1) ListQSortObj(List(), 0, Count() - 1, RecordsCompare());
    ordered_ = true;
}

TRecIndex* TRecIndex::SwitchToIndex(const std::vector<Integer>& Fields) {
    if (IsKey(Fields)) return this;
    // A sole user may re-key the index in place. Otherwise that would change the order under the
    // other users, so an index with the wanted key is found or built beside this one.
    if (useCount_ == 1) {
        SetKey(Fields);
        return this;
    }
    TRecIndex* result = indexList_->FindIndex(Fields);
    if (!result) {
        result = new TRecIndex(handler_.Get(), indexList_);
        {
            // The other indexes already hold these records; unless silent, each addition would be
            // passed on to them again.
            TFlagGuard quiet(result->silent_, true);
            result->SetCapacity(Count());
            for (Integer i = 0; i < Count(); ++i) result->TList::Add(List()[i]);
        }
        result->SetKey(Fields);
    }
    result->UseIndex();
    UnUseIndex();
    return result;
}

void TRecIndex::UnUseIndex() {
    // The destructor also takes the index out of its list. The caller must drop its pointer unless
    // it knows of another use.
    if (--useCount_ <= 0) delete this;
}

void TRecIndex::Notify(Pointer Ptr, TListNotification Action) {
    if (Action == lnAdded) {
        if (!silent_ && indexList_ && indexList_->Count() > 1) indexList_->AddRecord(this, Ptr);
    } else if (Action == lnDeleted) {
        // The other indexes search by the record's values, so they let go before the
        // release can free it.
        if (indexList_ && indexList_->Count() > 1) indexList_->RemoveRecord(this, Ptr);
        // The records have one use for the whole set of indexes, not one per index. Only the index
        // where the deletion starts releases it; the others empty their slot first and so announce
        // nothing.
        handler_->DoneRecord(Ptr);
    }
}

void TRecIndex::InnerAdd(Pointer Rec) {
    // Without the flag this index would pass Rec back to the one that sent it.
    TFlagGuard quiet(silent_, true);
    Add(Rec);
}

void TRecIndex::InnerRemove(Pointer Rec) {
    Integer i = -1;
    // If the key values changed since Rec was placed, the binary search can miss it, so a search
    // by pointer follows. The slot is read only after a hit, when i is in range.
    if (!FindRecord(Rec, i) || List()[i] != Rec) i = IndexOf(Rec);
    if (i < 0) return;
    List()[i] = nullptr;  // so that Delete announces nothing
    TList::Delete(i);
}

void TRecIndex::InnerUpdate(Pointer Rec) {
    if (!ordered_) return;
    // The key values changed, so the old place is found by the pointer.
    Integer i = IndexOf(Rec);
    if (i < 0) return;
    // An empty slot keeps Delete from releasing the record, which goes back in just below.
    List()[i] = nullptr;
    TList::Delete(i);
    InnerAdd(Rec);
}

Integer TRecIndex::UpdateRecord(Integer Index) {
    Pointer rec = Get(Index);
    if (!ordered_) {
        // This order does not depend on the values, but the other indexes' may.
        if (indexList_->Count() > 1) indexList_->UpdateRecord(this, rec);
        return Index;
    }
    // The record must be out before the search: with its new values in the old slot the list would
    // not be in order. Taken out through an empty slot, it keeps its use.
    List()[Index] = nullptr;
    TList::Delete(Index);
    Integer at;
    // The record is not in the list now, so the result is false and at is the insertion point,
    // counted without it. If the first of 10, 20, 30 becomes 25, at is 1 among 20, 30.
    FindRecord(rec, at);
    {
        // The other indexes still hold the record, so they must be told of a move, not of an
        // addition.
        TFlagGuard quiet(silent_, true);
        Insert(at, rec);
    }
    if (indexList_->Count() > 1) indexList_->UpdateRecord(this, rec);
    return at;
}

// ---- TRecList -------------------------------------------------------------------------

TRecList::TRecList(IRowHandler* Handler) : handler_(Handler) {
    // A new index starts with no uses, hence the UseIndex below. The index list needs no owner
    // here, as it goes with its last index.
    index_ = new TRecIndex(Handler, new TRecIndexList);
    index_->UseIndex();
}

TRecList::TRecList(TRecList* Source, TCloneOptions Options) : handler_(Source->handler_) {
    // A copy gets its own index, list and records, and starts without a current record, scope or
    // filter. Without cloCopy both lists share one index, so a record added or deleted through one
    // shows in the other.
    if (Options.Contains(cloCopy)) {
        TRecIndex* src = Source->index_;
        index_ = new TRecIndex(handler_.Get(), new TRecIndexList);
        index_->UseIndex();
        // The key is set directly, since SetKey would mark the index ordered even when the source
        // is not; one sort at the end then does for all records.
        index_->key_ = src->key_;
        index_->keyCount_ = Integer(src->key_.size());
        Integer first = 0, last = Source->GetCount() - 1;
        if (Options.Contains(cloRange)) {
            first = Source->FirstIndex();
            last = Source->LastIndex();
        }
        for (Integer i = first; i <= last; ++i) {
            Pointer rec = src->Get(i);
            if (Options.Contains(cloFilter) && !Source->CheckRecord(rec)) continue;
            // No UseRecord follows, because the use a new record comes with passes to the index.
            index_->TList::Add(CopyRecord(rec, 0));
        }
        if (src->Ordered()) index_->SortRecords();
        return;
    }
    index_ = Source->index_;
    index_->UseIndex();
    current_ = Source->current_;
    if (Options.Contains(cloFilter)) filter_ = Source->filter_;
    if (Options.Contains(cloRange)) {
        // The destructor of each list releases its own scope record, so the clone needs a use or a
        // copy of its own.
        if (Source->scopeRecord_) scopeRecord_ = CloneCopy(Source->scopeRecord_);
        scopeCount_ = Source->scopeCount_;
        rangeFirst_ = Source->rangeFirst_;
        rangeTail_ = Source->rangeTail_;
    }
}

TRecList::~TRecList() {
    if (index_) index_->UnUseIndex();
    if (keyRecord_) handler_->DoneRecord(keyRecord_);
    if (scopeRecord_) handler_->DoneRecord(scopeRecord_);
}

TRecList* TRecList::CloneList(TCloneOptions Options) {
    return new TRecList(this, Options);
}

Pointer TRecList::CopyRecord(Pointer Rec, Integer Flags) {
    Pointer rec = handler_->InitRecord(handler_->RecordKind(Rec));
    handler_->CopyRecord(Rec, rec, Flags);
    return rec;
}

Pointer TRecList::CloneCopy(Pointer Rec) {
    // Either way the caller gets one use, to be given back with DoneRecord.
    return handler_->UseRecord(Rec) > 0 ? Rec : CopyRecord(Rec, 0);
}

Pointer TRecList::KeyRecord() {
    // Made on first need and reused by FindKey and FindData. Values from earlier searches stay in
    // it, so a search may compare only the fields it has just written.
    if (!keyRecord_) keyRecord_ = handler_->InitRecord(0);
    return keyRecord_;
}

Integer TRecList::Add(Pointer Rec) {
    Integer i = index_->Add(Rec);
    // The use is taken only once the index has accepted the record, so a refused one is left as it
    // was.
    if (i >= 0) handler_->UseRecord(Rec);
    return i;
}

Integer TRecList::SetKeyValues(Pointer Rec, const std::vector<Variant>& Values) {
    // Surplus values are ignored. With key {3, 1} the single value 7 goes into field 3 and the
    // result is 1.
    Integer count = Integer(std::min(Values.size(), index_->key_.size()));
    for (Integer i = 0; i < count; ++i)
        handler_->SetFieldValue(Rec, index_->key_[size_t(i)], Values[size_t(i)]);
    return count;
}

bool TRecList::FindKey(const std::vector<Variant>& Values) {
    if (!index_->Ordered()) return false;
    Integer count = SetKeyValues(KeyRecord(), Values);
    index_->SetKeyCount(count);
    if (count == 0) return false;
    // DataCompare leaves out the address, so all records sharing the prefix count as equal and the
    // leftmost is found. current_ moves even on a miss and may then equal GetCount(), where
    // Current gives nil.
    return ListFindObj(index_->List(), 0, GetCount() - 1, current_, index_->DataCompare(),
                       keyRecord_);
}

Integer TRecList::SetScope(const std::vector<Variant>& Values) {
    if (scopeRecord_) handler_->DoneRecord(std::exchange(scopeRecord_, nullptr));
    scopeCount_ = 0;
    scopeRecord_ = handler_->InitRecord(0);
    scopeCount_ = SetKeyValues(scopeRecord_, Values);
    CheckRange();
    return RecordCount();
}

// The end of the range is kept as a distance from the end of the list. With 10 records and matches
// at 3 to 5, rangeFirst_ is 3 and rangeTail_ is 4, so LastIndex is 10 - 1 - 4 = 5. Without a match
// LastIndex is one below FirstIndex, and RecordCount gives 0.
void TRecList::CheckRange() {
    rangeFirst_ = 0;
    rangeTail_ = 0;
    if (!scopeRecord_ || scopeCount_ <= 0 || !index_->Ordered()) return;
    index_->SetKeyCount(scopeCount_);
    Integer count = GetCount(), first;
    ListFindObj(index_->List(), 0, count - 1, first, index_->DataCompare(), scopeRecord_);
    Integer end = first;
    while (end < count && index_->CompareData(index_->List()[end], scopeRecord_) == 0) ++end;
    rangeFirst_ = first;
    rangeTail_ = count - end;
}

Integer TRecList::RecordCount() {
    Integer first = FirstIndex(), last = LastIndex();
    if (last < first) return 0;
    if (!Filtered()) return last - first + 1;
    Integer n = 0;
    for (Integer i = first; i <= last; ++i)
        if (CheckRecord(index_->Get(i))) ++n;
    return n;
}

Integer TRecList::FindData(const std::vector<Integer>& Fields, const std::vector<Variant>& Values,
                           Pointer& Rec, TSeekOptions Options) {
    Rec = nullptr;
    if (Fields.size() != Values.size() || Integer(Values.size()) > handler_->FieldCount())
        return -1;
    Pointer key = KeyRecord();
    for (size_t i = 0; i < Fields.size(); ++i) handler_->SetFieldValue(key, Fields[i], Values[i]);
    Integer first = 0, last = GetCount() - 1;
    if (Options.Contains(soRange)) {
        first = FirstIndex();
        last = LastIndex();
    }
    // With no current record current_ is -1, so the search starts at 0.
    if (Options.Contains(soNext)) first = std::max(first, current_ + 1);
    for (Integer i = std::max(first, 0); i <= last; ++i) {
        Pointer rec = index_->Get(i);
        if (Options.Contains(soFilter) && !CheckRecord(rec)) continue;
        // With no fields given, the first record that passes the options matches.
        bool match = true;
        for (size_t f = 0; f < Fields.size() && match; ++f)
            match = handler_->CompareField(rec, key, Fields[f]) == 0;
        if (match) {
            Rec = rec;
            return i;
        }
    }
    return -1;
}

Integer TRecList::FindData(const std::vector<Integer>& Fields, const std::vector<Variant>& Values,
                           TSeekOptions Options) {
    Pointer rec;
    return FindData(Fields, Values, rec, Options);
}

Integer TRecList::AppendRecord(const std::vector<Variant>& Values) {
    Pointer rec = handler_->InitRecord(0);
    // The blank record goes to the end even in an ordered index, which puts it out of order until
    // UpdateRecord. The values are written before that call, so it moves once, to its final place.
    current_ = index_->TList::Add(rec);
    Integer n = std::min(Integer(Values.size()), handler_->FieldCount());
    for (Integer i = 0; i < n; ++i) handler_->SetFieldValue(rec, i, Values[size_t(i)]);
    return UpdateRecord();
}

Integer TRecList::UpdateRecord() {
    current_ = index_->UpdateRecord(current_);
    return current_;
}

void TRecList::SetKey(const std::vector<Integer>& Fields) {
    // The old index has lost a use, so this list must go on with the one returned.
    index_ = index_->SwitchToIndex(Fields);
}

void TRecList::SetFilter(const AnsiString& Text) {
    filter_ = nullptr;
    handler_->CreateFilter(Text, filter_);
}

bool TRecList::CheckRecord(Pointer Rec) {
    // Both filters must accept; one that is not set lets the record through.
    if (filter_ && !filter_->Accept(Rec)) return false;
    return !OnFilter || OnFilter(Rec);
}

Pointer TRecList::Current() const {
    return current_ >= 0 && current_ < GetCount() ? index_->Get(current_) : nullptr;
}

void TRecList::Delete() {
    // current_ keeps its number, so the following record becomes current, or none when the last
    // was deleted.
    index_->Delete(current_);
}

void TRecList::Put(Integer Index, Pointer Rec) {
    // Putting the same pointer again must not add a use that no deletion would release.
    if (index_->Get(Index) == Rec) return;
    // The slot is replaced where it is, without a sort, so in an ordered index Rec has to fit that
    // place.
    index_->Put(Index, Rec);
    if (Rec) handler_->UseRecord(Rec);
}
