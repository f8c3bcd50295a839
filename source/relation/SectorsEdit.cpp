// Sectors: editing, record insertion and removal, and the cursor of a relation.
#include "platform/rtl/CodePage.h"
#include "relation/Sectors.h"

namespace {
// A clone shows its source's records: records are added and deleted on the source.
const char* const kCloneRecords = "Копия отношения не может добавлять и удалять записи"_z;
}  // namespace

// Watches a record while an operation hands it to notification handlers, which may free it.
class TRelation::TRecordWatch {
public:
    TRecordWatch(TRelation* Relation, Pointer Rec)
        : relation_(Relation), slot_(Relation->watched_.size()) {
        Relation->watched_.push_back(Rec);
    }
    ~TRecordWatch() { relation_->watched_.resize(slot_); }
    TRecordWatch(const TRecordWatch&) = delete;
    TRecordWatch& operator=(const TRecordWatch&) = delete;

    // The record's list index (Hint tried first); -1 when it was freed or left the list.
    Integer IndexOf(Integer Hint) const {
        Pointer rec = relation_->watched_[slot_];
        if (!rec) return -1;
        if (relation_->RecordIndexValid(Hint) && relation_->List()[Hint] == rec) return Hint;
        return relation_->TList::IndexOf(rec);
    }

private:
    TRelation* relation_;
    size_t slot_;
};

// ---- editing ---------------------------------------------------------------------------

void TRelation::Append() {
    if (CloneSource) throw Exception(kCloneRecords);
    CheckModified();
    editRecord_ = InitRecord();
    editSource_ = nullptr;
    TempBuffer = editRecord_;
    editState_ = esAppend;
}

void TRelation::Insert() {
    if (CloneSource) throw Exception(kCloneRecords);
    CheckModified();
    editRecord_ = InitRecord();
    editSource_ = nullptr;
    TempBuffer = editRecord_;
    editState_ = esInsert;
}

void TRelation::Edit() {
    if (editRecord_ || !RecordIndexValid()) return;
    Pointer source = Get(recordIndex_);
    Pointer copy = InitTempRecord();
    try {
        MoveRecord(source, copy, true);
    } catch (...) {
        DoneTempRecord(copy);
        throw;
    }
    editRecord_ = copy;
    editSource_ = source;
    TempBuffer = editRecord_;
    editState_ = esEdit;
}

void TRelation::Post() {
    if (!editRecord_) return;
    TempBuffer = nullptr;
    Pointer rec = editRecord_;
    Integer index = recordIndex_;
    switch (editState_) {
        case esEdit: {
            // The copy goes back to the record it was taken from, wherever the cursor is now.
            Pointer target = editSource_;
            editRecord_ = nullptr;
            editSource_ = nullptr;
            editState_ = esBrowse;
            if (!target) {  // the record left the list during the edit
                DoneTempRecord(rec);
                return;
            }
            try {
                MoveRecord(rec, target, true);
            } catch (...) {
                DoneTempRecord(rec);
                throw;
            }
            DoneTempRecord(rec);
            index = RecordIndexValid(recordIndex_) && Get(recordIndex_) == target ? recordIndex_
                                                                                  : IndexOf(target);
            rec = target;
            // A changed key moves the record to its new place.
            if (index >= 0 && !Keys.empty() && !CloneSource) {
                index = MoveToKeyPlace(index);
                if (IsRanged()) CheckRange();
            }
            break;
        }
        default: {
            bool insert = editState_ == esInsert;
            editRecord_ = nullptr;
            editState_ = esBrowse;
            TRecordWatch watch(this, rec);
            // With keys set the record goes to its key place, else where it was asked to.
            index = PlaceRecord(rec, insert && RecordIndexValid(recordIndex_) ? recordIndex_ : -1);
            // A loInsert handler may have deleted the record or moved it.
            index = watch.IndexOf(index);
            if (index < 0) {
                lastCalculated_ = nullptr;
                Resync();
                return;
            }
            SetRecordIndex(index);
            break;
        }
    }
    lastCalculated_ = nullptr;
    if (!GetLocked()) CheckListOperation(rec, index, loChange);
    Resync();
}

void TRelation::Cancel() {
    TempBuffer = nullptr;
    editState_ = esBrowse;
    Pointer rec = editRecord_;
    editRecord_ = nullptr;
    editSource_ = nullptr;
    if (rec) DoneRecord(rec);
}

void TRelation::RecordChanged() {
    // The current record may have a new key: it moves to its place in the order.
    if (!Keys.empty() && !CloneSource && RecordIndexValid()) {
        recordIndex_ = MoveToKeyPlace(recordIndex_);
        if (IsRanged()) CheckRange();
    }
    Resync();
}

Integer TRelation::EntryPlace(Pointer Rec, Integer Index) {
    if (Keys.empty()) return Index < 0 || Index >= Count() ? Count() : Index;
    Integer at = 0;
    FindIndexIn(Rec, at, sfCalcSearch | sfWholeList,
                TRecordCompare::Of<&TRelation::CompareRecords>(this));
    return at;
}

Integer TRelation::PlaceRecord(Pointer Rec, Integer Index) {
    lastCalculated_ = nullptr;
    Integer at = EntryPlace(Rec, Index);
    if (at >= Count()) {
        at = TCheckList::Add(Rec);
    } else {
        TCheckList::Insert(at, Rec);
    }
    // The range holds the records between its bounds: a record entering before or after it
    // moves its ends.
    if (IsRanged()) CheckRange();
    return at;
}

Integer TRelation::MoveToKeyPlace(Integer Index) {
    Integer cursor = recordIndex_;
    recordIndex_ = Index;
    AjustCurrentRecord(TRecordCompare::Of<&TRelation::CompareRecords>(this));
    Integer at = recordIndex_;
    // The other records between the two places shift by one.
    if (cursor != Index) {
        if (Index < cursor) --cursor;
        if (at <= cursor) ++cursor;
        recordIndex_ = cursor;
    }
    return at;
}

void TRelation::Delete() {
    CheckModified();
    DeleteRecord(recordIndex_);
    Resync();
}

void TRelation::DeleteRecord(Integer Index) {
    if (CloneSource) throw Exception(kCloneRecords);
    Pointer rec = Get(Index);
    TakeRecord(Index);
    CheckDeletedRecord(rec);
    DoneRecord(rec);
}

void TRelation::TakeRecord(Integer Index) {
    struct Taking {
        Integer& n;
        ~Taking() { --n; }
    } taking{++taking_};
    TCheckList::Delete(Index);
}

// ---- the list's own operations ---------------------------------------------------------

void TRelation::Notify(Pointer Ptr, TListNotification Action) {
    TCheckList::Notify(Ptr, Action);
    if (Action != lnAdded)
        for (TRelation* c : clones_) c->SourceRemoved(Ptr);
    // A clone never frees records: they are its source's.
    if (taking_ > 0 || CloneSource) return;
    if (Action == lnDeleted) {
        CheckDeletedRecord(Ptr);
        DoneRecord(Ptr);
    } else if (Action == lnExtracted) {
        ForgetRecord(Ptr);
    }
}

void TRelation::Clear() {
    CheckModified();
    for (Integer i = Count() - 1; i >= 0; --i)
        if (i < Count()) DeleteRecord(i);
    Resync();
}

Integer TRelation::Remove(Pointer Item) {
    CheckModified();
    Integer i = IndexOf(Item);
    if (i >= 0) {
        DeleteRecord(i);
        Resync();
    }
    return i;
}

Pointer TRelation::Extract(Pointer Item) {
    CheckModified();
    Integer i = IndexOf(Item);
    if (i < 0) return nullptr;
    TakeRecord(i);
    CheckDeletedRecord(Item);
    ForgetRecord(Item);
    Resync();
    return Item;
}

// The record at Index goes (reported and freed) and Item takes its place (reported); a nil
// Item only removes, as a relation keeps no empty places.
void TRelation::Put(Integer Index, Pointer Item) {
    CheckModified();
    if (Get(Index) == Item) return;
    DeleteRecord(Index);
    if (Item) InsertRecord(Item, Index);
    Resync();
}

void TRelation::Exchange(Integer Index1, Integer Index2) {
    CheckModified();
    // A sharing clone reorders a copy, never its source's list.
    AllocIndex();
    TList::Exchange(Index1, Index2);
    Resync();
}

Integer TRelation::InsertRecord(Pointer Rec, Integer Index) {
    if (CloneSource) throw Exception(kCloneRecords);
    return PlaceRecord(Rec, Index);
}

Integer TRelation::AppendRecord(TVarRecs Values) {
    if (CloneSource) throw Exception(kCloneRecords);
    CheckModified();
    Pointer rec = InitRecord();
    Pointer saved = TempBuffer;
    try {
        TempBuffer = rec;
        size_t n = std::min(Values.size(), SectorItems.size());
        for (size_t i = 0; i < n; ++i) SectorItems[i]->AssignValue(Values[i]);
    } catch (...) {
        TempBuffer = saved;
        DoneRecord(rec);
        throw;
    }
    TempBuffer = nullptr;
    TRecordWatch watch(this, rec);
    Integer index = watch.IndexOf(InsertRecord(rec, -1));
    if (index < 0) {  // a loInsert handler deleted it
        Resync();
        return -1;
    }
    SetRecordIndex(index);
    if (!GetLocked()) CheckListOperation(rec, index, loChange);
    return index;
}

void TRelation::Clear(bool All) {
    if (!active_) return;
    // Only records that pass the filter go, unless All.
    for (Integer i = GetLastIndex(); i >= GetFirstIndex() && i < Count(); --i)
        if (All || CheckRecord(RecordAt(i))) DeleteRecord(i);
    SetRecordIndex(GetFirstIndex());
    Resync();
}

// ---- cursor ----------------------------------------------------------------------------

void TRelation::SetRecordIndex(Integer Index) {
    Integer first = GetFirstIndex(), last = GetLastIndex();
    if (Count() == 0 || last < first) {
        status_ = lsEmpty;
        return;
    }
    status_ = lsCurrent;
    if (Index != recordIndex_) {
        if (Index < first)
            status_ = lsBof;
        else if (Index > last)
            status_ = lsEof;
    }
    recordIndex_ = Index < first ? first : (Index > last ? last : Index);
    if (status_ == lsCurrent && !CheckRecord(RecordAt(recordIndex_))) status_ = lsDisabled;
    CheckCalcSectors();
}

bool TRelation::SetToRecord(Integer Index) {
    if (!RecordIndexValid(Index)) return false;
    recordIndex_ = Index;
    status_ = lsCurrent;
    return true;
}

bool TRelation::CheckIndex(Integer Index) {
    return Index >= GetFirstIndex() && Index <= GetLastIndex() && RecordIndexValid(Index) &&
           CheckRecord(Get(Index));
}

void TRelation::MoveBy(Integer N) {
    if (N == 0) {
        SetRecordIndex(recordIndex_);
        return;
    }
    ContinueMove(N, recordIndex_);
}

void TRelation::ContinueMove(Integer N, Integer LastGood) {
    Integer step = N > 0 ? 1 : -1;
    Integer lastGood = LastGood;
    while (N != 0) {
        if (keepsCalcCheck_)
            NextVisible(recordIndex_ + step, step);
        else
            SetRecordIndex(recordIndex_ + step);
        if (status_ == lsEmpty || status_ == lsBof || status_ == lsEof) break;
        if (status_ == lsCurrent) {
            lastGood = recordIndex_;
            N -= step;
        }
    }
    if (status_ == lsBof || status_ == lsEof) recordIndex_ = lastGood;
}

void TRelation::First() {
    CheckModified();
    Integer first = GetFirstIndex();
    SetRecordIndex(first);
    if (status_ == lsDisabled) {
        MoveBy(1);
        if (status_ != lsCurrent) {
            recordIndex_ = first;
            status_ = lsEmpty;
        }
    }
    if (status_ != lsEmpty) status_ = lsBof;
}

void TRelation::Last() {
    CheckModified();
    Integer last = GetLastIndex();
    SetRecordIndex(last);
    if (status_ == lsDisabled) {
        MoveBy(-1);
        if (status_ != lsCurrent) {
            recordIndex_ = last < 0 ? 0 : last;
            status_ = lsEmpty;
        }
    }
    if (status_ != lsEmpty) status_ = lsEof;
}

void TRelation::Resync() {
    if (Count() == 0 || GetLastIndex() < GetFirstIndex()) {
        status_ = lsEmpty;
        return;
    }
    if (status_ == lsEmpty) return;
    if (status_ != lsDisabled && recordIndex_ >= GetFirstIndex() &&
        recordIndex_ <= GetLastIndex() && CheckRecord(RecordAt(recordIndex_)))
        return;
    Integer at = recordIndex_;
    MoveBy(1);
    if (status_ != lsCurrent) {
        recordIndex_ = at;
        MoveBy(-1);
        if (status_ != lsCurrent) {
            // No visible record on either side: empty, on a valid index of the range.
            Integer first = GetFirstIndex(), last = GetLastIndex();
            recordIndex_ = at < first ? first : (at > last ? last : at);
            status_ = lsEmpty;
        }
    }
}

Integer TRelation::GetRecordCount() {
    Integer first = GetFirstIndex(), last = GetLastIndex();
    if (!GetFiltered()) return last < first ? 0 : last - first + 1;
    Integer n = 0;
    for (Integer i = first; i <= last; ++i)
        if (CheckRecord(RecordAt(i))) ++n;
    return n;
}
