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

// Plain three-way compare of two items (or of an item and a key).
using TItemCompare = Integer (*)(const void* Item1, const void* Item2);
// The same as a method: its code is a CmpP*Obj-style routine.
using TRecordCompare = TMethod<Integer(const void* Rec1, const void* Rec2)>;
using TRecordFilter = TMethod<bool(Pointer Rec)>;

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
    Integer ScanRange(Integer Index, const TRecordFilter& Filter) const;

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

    Integer Get(Integer Index) const { return Integer(reinterpret_cast<intptr_t>(TList::Get(Index))); }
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
