// zvLists: sorting and binary search over arrays of pointers, sorted pointer lists, and a
// small record-list framework for hosts.
//
// ListQSortObj sorts List[L..R] (inclusive) with a median-of-three quicksort that leaves
// runs of at most 18 items, then one straight insertion pass, which is stable: after the
// quicksort pass items equal by Compare come out in an order the algorithm fixes, and for
// ranges of 18 items or fewer (insertion only) equal items keep their order. ListFind and
// ListFindObj return the leftmost item equal to Key, or the insertion point.
//
// TSList keeps a TList sorted by a compare routine, with a duplicates rule; TIntList keeps
// 32-bit integers in the item slots. The record-list framework (TRecList over TRecIndex
// over TRecIndexList) sorts and searches records that a caller's IRowHandler owns; records
// are held through the handler's uses. No unit state.
#pragma once

#include <vector>

#include "core/zvListsX.h"
#include "platform/classes/Lists.h"
#include "platform/rtl/Methods.h"
#include "platform/rtl/Sets.h"
#include "platform/variant/Variant.h"

// Plain three-way compare of two items (or of an item and a key).
using TItemCompare = Integer (*)(const void* Item1, const void* Item2);
// The same as a method: its code is a CmpP*Obj-style routine.
using TRecordCompare = TMethod<Integer(const void* Rec1, const void* Rec2)>;
// Accepts an item (ScanRange) or a record (TRecList::OnFilter); the relation's own
// TRecordFilter (Relation.h) is another type.
using TItemFilter = TMethod<bool(Pointer Rec)>;

void ListQSortObj(Pointer* List, Integer L, Integer R, const TRecordCompare& Compare);
// The partitioning pass: leaves every item within a run of at most 18 of its place.
void ListFQSortObj(Pointer* List, Integer L, Integer R, const TRecordCompare& Compare);
// Straight insertion; equal items keep their order.
void ListInsSortObj(Pointer* List, Integer L, Integer R, const TRecordCompare& Compare);
// Binary search of List[L..R] sorted by Compare(Item, Key): true when an item equals Key,
// Index the leftmost such item; otherwise Index is where Key would be inserted.
bool ListFind(Pointer const* List, Integer L, Integer R, Integer& Index, TItemCompare Compare,
              const void* Key);
bool ListFindObj(Pointer const* List, Integer L, Integer R, Integer& Index,
                 const TRecordCompare& Compare, const void* Key);
// A method that calls the plain routine.
TRecordCompare RecordCompareOf(TItemCompare Compare);

// A pointer list kept in Compare order while Sorted.
class TSList : public TList {
public:
    ZV_CLASS(TSList, TList)
    // Duplicates rules.
    static constexpr Byte dupReplace = 0, dupKeep = 1, dupFail = 2;

    explicit TSList(bool ASorted);

    // Stores the routine and sorts again while Sorted.
    virtual void SetCompare(TItemCompare ACompare);
    // Sorts with ACompare (nil: the list's own); the list counts as sorted only when its
    // own routine was used.
    virtual void Sort(TItemCompare ACompare);
    virtual bool Find(const void* Item, Integer& Index) const;

    Integer Add(Pointer Item);
    Integer IndexOf(const void* Item) const;
    void SetSorted(bool Value);
    // The first item accepted by Filter among Index and the items equal to it: Index, then
    // forwards, then backwards; -1 when none or without a compare.
    Integer ScanRange(Integer Index, const TItemFilter& Filter) const;

    TItemCompare Compare() const { return compare_; }
    bool Sorted() const { return sorted_; }
    Byte Duplicates() const { return duplicates_; }
    void SetDuplicates(Byte Value) { duplicates_ = Value; }

private:
    TItemCompare compare_;
    bool sorted_;
    Byte duplicates_ = dupReplace;
};

// 32-bit integers in the item slots of a TSList.
class TIntList : public TSList {
public:
    ZV_CLASS(TIntList, TSList)
    using TSList::TSList;

    Integer Get(Integer Index) const {
        return Integer(reinterpret_cast<intptr_t>(TList::Get(Index)));
    }
    void Put(Integer Index, Integer Value) { TList::Put(Index, AsItem(Value)); }
    Integer operator[](Integer Index) const { return Get(Index); }
    Integer Add(Integer Value) { return TSList::Add(AsItem(Value)); }
    Integer IndexOf(Integer Value) const { return TSList::IndexOf(AsItem(Value)); }
    // Adds the integers of a comma-separated text; a field that is not one raises
    // EConvertError.
    void FromString(const AnsiString& Text);

private:
    static Pointer AsItem(Integer v) { return reinterpret_cast<Pointer>(intptr_t(v)); }
};

// ---- record lists ---------------------------------------------------------------------

enum TSeekOption { soRange, soFilter, soNext };
using TSeekOptions = TSet<TSeekOption>;
enum TCloneOption { cloCopy, cloRange, cloFilter };
using TCloneOptions = TSet<TCloneOption>;

class TRecIndex;

// The indexes over one set of records: each holds every record exactly once. The list
// frees itself when its last index leaves.
class TRecIndexList : public TObject {
public:
    ZV_CLASS(TRecIndexList, TObject)
    TRecIndexList() = default;
    void RegIndex(TRecIndex* Index);
    // Takes Index out; deletes this list when it was the last one.
    void UnRegIndex(TRecIndex* Index);
    // An index keyed on exactly those fields, or nil.
    TRecIndex* FindIndex(const std::vector<Integer>& Fields) const;
    // Tell every index but Except, silently.
    void AddRecord(TRecIndex* Except, Pointer Rec);
    void RemoveRecord(TRecIndex* Except, Pointer Rec);
    void UpdateRecord(TRecIndex* Except, Pointer Rec);
    Integer Count() const { return indexes_.Count(); }

private:
    TList indexes_;
};

// The records in key order (or in insertion order while not ordered). Records enter and
// leave through the TList protocol: a deletion releases one use of the record through the
// handler and takes it out of the other indexes of the list; an addition puts it into them.
class TRecIndex : public TList {
public:
    ZV_CLASS(TRecIndex, TList)
    TRecIndex(IRowHandler* Handler, TRecIndexList* IndexList);
    ~TRecIndex() override;

    // The first non-zero CompareField over the leading KeyCount key fields; 0 when equal.
    virtual Integer CompareData(const void* Rec1, const void* Rec2);
    virtual bool IsKey(const std::vector<Integer>& Fields) const;
    // CompareData, then the record addresses, so that no two records compare equal.
    Integer CompareRecords(const void* Rec1, const void* Rec2);
    Integer Add(Pointer Rec);
    bool FindRecord(Pointer Rec, Integer& Index);
    void SetKey(const std::vector<Integer>& Fields);
    void SetOrdered(bool Value);
    bool Ordered() const { return ordered_; }
    void SortRecords();
    // The index to use for that key; it gains a use and this one loses one.
    TRecIndex* SwitchToIndex(const std::vector<Integer>& Fields);
    void UseIndex() { ++useCount_; }
    // Drops a use; the last one frees the index.
    void UnUseIndex();
    Integer UseCount() const { return useCount_; }
    // Moves the record at Index to its place after its key values changed; the other
    // indexes move it too. Returns the new position (Index itself while not ordered).
    Integer UpdateRecord(Integer Index);
    // Takes Rec out without releasing it or telling the other indexes.
    void InnerRemove(Pointer Rec);
    // Puts Rec in again at its place, silently.
    void InnerUpdate(Pointer Rec);
    // Adds Rec at its place, silently.
    void InnerAdd(Pointer Rec);
    Pointer Records(Integer Index) const { return Get(Index); }
    // Leaves the index list; releases the records unless other indexes still hold them.
    void DoneIndex();

    IRowHandler* Handler() const { return handler_.Get(); }
    TRecIndexList* IndexList() const { return indexList_; }
    const std::vector<Integer>& Key() const { return key_; }
    Integer KeyCount() const { return keyCount_; }
    void SetKeyCount(Integer Value) { keyCount_ = Value; }
    TRecordCompare DataCompare() { return TRecordCompare::Of<&TRecIndex::CompareData>(this); }
    TRecordCompare RecordsCompare() { return TRecordCompare::Of<&TRecIndex::CompareRecords>(this); }

protected:
    void Notify(Pointer Ptr, TListNotification Action) override;

private:
    friend class TRecList;
    TRecIndexList* indexList_;
    Integer useCount_ = 0;
    ComPtr<IRowHandler> handler_;
    std::vector<Integer> key_;
    Integer keyCount_ = 0;
    bool ordered_ = false;
    bool silent_ = false;  // additions are not passed on to the other indexes
};

// A host's view of records: an index in use, an optional scope (the range of records
// equal to the scope keys), a filter, and a current record.
class TRecList : public TObject {
public:
    static TObject* CreateWithHandler_(const void* handler) {
        return new TRecList(static_cast<IRowHandler*>(const_cast<void*>(handler)));
    }
    ZV_CLASS_F(TRecList, TObject, &TRecList::CreateWithHandler_)

    explicit TRecList(IRowHandler* Handler);
    TRecList(TRecList* Source, TCloneOptions Options);
    TRecList(const TRecList&) = delete;
    TRecList& operator=(const TRecList&) = delete;
    ~TRecList() override;

    virtual TRecList* CloneList(TCloneOptions Options);
    // Adds Rec (one use more) at its place; -1 when it is there already.
    Integer Add(Pointer Rec);
    // A new record with the values in fields 0, 1, ..., at its ordered place; it becomes
    // current. Returns its position.
    Integer AppendRecord(const std::vector<Variant>& Values);
    // Positions on the first record whose leading key fields equal Values (or the
    // insertion point); false on an unordered index or without values.
    bool FindKey(const std::vector<Variant>& Values);
    // Writes the values into the leading key fields of Rec; returns how many.
    Integer SetKeyValues(Pointer Rec, const std::vector<Variant>& Values);
    // Limits the range to the records equal to Values on the leading key fields (an empty
    // list lifts the scope); returns RecordCount.
    Integer SetScope(const std::vector<Variant>& Values);
    // A linear search for the record whose Fields equal Values; -1 (Rec nil) when none or
    // when the arguments do not fit.
    Integer FindData(const std::vector<Integer>& Fields, const std::vector<Variant>& Values,
                     Pointer& Rec, TSeekOptions Options);
    Integer FindData(const std::vector<Integer>& Fields, const std::vector<Variant>& Values,
                     TSeekOptions Options);
    void SetKey(const std::vector<Integer>& Fields);
    void SetOrdered(bool Value) { index_->SetOrdered(Value); }
    bool GetOrdered() const { return index_->Ordered(); }
    void SetFilter(const AnsiString& Text);
    bool Filtered() const { return bool(filter_) || bool(OnFilter); }
    bool CheckRecord(Pointer Rec);
    void CheckRange();
    Integer FirstIndex() const { return rangeFirst_; }
    Integer LastIndex() const { return GetCount() - 1 - rangeTail_; }
    Integer RecordCount();
    Integer GetCount() const { return index_->Count(); }
    Integer GetFieldCount() const { return handler_->FieldCount(); }
    // The current record, or nil when the position is out of bounds.
    Pointer Current() const;
    Integer CurrentIndex() const { return current_; }
    void SetCurrentIndex(Integer Value) { current_ = Value; }
    // Re-places the current record after its key values changed; returns its position.
    Integer UpdateRecord();
    // Deletes the current record (one use released).
    void Delete();
    Pointer Get(Integer Index) const { return index_->Get(Index); }
    void Put(Integer Index, Pointer Rec);
    Pointer InitRecord(Integer Kind) { return handler_->InitRecord(Kind); }
    Integer UseRecord(Pointer Rec) { return handler_->UseRecord(Rec); }
    void DoneRecord(Pointer Rec) { handler_->DoneRecord(Rec); }
    Pointer CopyRecord(Pointer Rec, Integer Flags);
    // Rec itself when it may be shared, else a copy.
    Pointer CloneCopy(Pointer Rec);
    IRowHandler* RowHandler() const { return handler_.Get(); }
    TRecIndex* Index() const { return index_; }
    IRowFilter* Filter() const { return filter_.Get(); }
    Integer ScopeCount() const { return scopeCount_; }

    TItemFilter OnFilter;

private:
    Pointer KeyRecord();

    ComPtr<IRowHandler> handler_;
    ComPtr<IRowFilter> filter_;
    TRecIndex* index_ = nullptr;
    Pointer keyRecord_ = nullptr;
    Pointer scopeRecord_ = nullptr;
    Integer scopeCount_ = 0;
    Integer rangeFirst_ = 0;
    Integer rangeTail_ = 0;
    Integer current_ = -1;
};
