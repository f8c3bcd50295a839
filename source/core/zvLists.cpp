/*
 * Sorts arrays of pointers, finds items in them by halving the range, and builds on both a list
 * that can hold itself in compare order. A sort is two passes over the same bounds: partitioning
 * leaves short unsorted runs, then insertion finishes them. Adding to a sorted list and looking up
 * in it go through Find, which is right only while the items really stand in the order of
 * compare_, so a sort by another routine clears sorted_.
 */
#include "core/zvLists.h"

#include <utility>

#include "core/zvCmp.h"
#include "core/zvSys.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ResStrings.h"

namespace {
// Runs of up to this many items (R - L <= kRun - 1) are left to the insertion pass.
constexpr Integer kRun = 18;

inline Integer Mid(Integer L, Integer R) {
    // The sum is taken unsigned because two large non-negative positions can exceed the signed
    // range; halving brings it back.
    return Integer((unsigned(L) + unsigned(R)) >> 1);
}

Pointer MedianOfThree(Pointer a, Pointer b, Pointer c, const TRecordCompare& cmp) {
    if (cmp(a, b) < 0) {
        if (cmp(b, c) < 0) return b;
        return cmp(a, c) < 0 ? c : a;
    }
    if (cmp(a, c) < 0) return a;
    return cmp(b, c) < 0 ? c : b;
}
}  // namespace

void ListFQSortObj(Pointer* List, Integer L, Integer R, const TRecordCompare& Compare) {
    // The two parts of a partition are independent, so the smaller one is sorted by
    // recursion and the larger one by the loop: the stack stays logarithmic.
    while (R - L > kRun - 1) {
        Integer M = Mid(L, R);
        // The pivot is a copy of the pointer, so the swaps below cannot change what the items are
        // compared with. For L = 0 and R = 20 the samples come from 5, 10 and 15.
        Pointer pivot = MedianOfThree(List[Mid(L, M)], List[M], List[Mid(M, R)], Compare);
        Integer I = L, J = R;
        do {
            // The bounds only matter for a compare routine that is not a consistent order.
            while (I < R && Compare(List[I], pivot) < 0) ++I;
            while (J > L && Compare(List[J], pivot) > 0) --J;
            if (I <= J) {
                // Items equal to the pivot stop both scans and are swapped too, which can reorder
                // equals. When I == J the swap changes nothing, but the steps after it let the
                // loop end.
                std::swap(List[I], List[J]);
                ++I;
                --J;
            }
        } while (I <= J);
        bool right = R - I > kRun - 1, left = J - L > kRun - 1;
        if (right && left) {
            if (R - I < J - L) {
                ListFQSortObj(List, I, R, Compare);
                R = J;
            } else {
                ListFQSortObj(List, L, J, Compare);
                L = I;
            }
        } else if (right) {
            L = I;
        } else if (left) {
            R = J;
        } else {
            break;
        }
    }
}

void ListInsSortObj(Pointer* List, Integer L, Integer R, const TRecordCompare& Compare) {
    for (Integer i = L + 1; i <= R; ++i) {
        Pointer t = List[i];
        Integer j = i;
        while (j > L && Compare(List[j - 1], t) > 0) {
            List[j] = List[j - 1];
            --j;
        }
        List[j] = t;
    }
}

void ListQSortObj(Pointer* List, Integer L, Integer R, const TRecordCompare& Compare) {
    ListFQSortObj(List, L, R, Compare);
    ListInsSortObj(List, L, R, Compare);
}

namespace {
// A match does not end the search: R moves below it to look for an earlier one, so L ends at the
// leftmost. In 1, 3, 3, 5 key 3 gives Index 1, and key 4 gives Index 3 with false. An empty range
// gives Index = L.
template <typename Cmp>
bool LowerBound(Pointer const* List, Integer L, Integer R, Integer& Index, const Cmp& cmp,
                const void* Key) {
    bool found = false;
    while (L <= R) {
        Integer M = Mid(L, R);
        Integer c = cmp(List[M], Key);
        if (c < 0) {
            L = M + 1;
        } else {
            R = M - 1;
            if (c == 0) found = true;
        }
    }
    Index = L;
    return found;
}
}  // namespace

bool ListFind(Pointer const* List, Integer L, Integer R, Integer& Index, TItemCompare Compare,
              const void* Key) {
    return LowerBound(List, L, R, Index, Compare, Key);
}

bool ListFindObj(Pointer const* List, Integer L, Integer R, Integer& Index,
                 const TRecordCompare& Compare, const void* Key) {
    return LowerBound(List, L, R, Index, Compare, Key);
}

TRecordCompare RecordCompareOf(TItemCompare Compare) {
    return TRecordCompare([](void* data, const void* a,
                             const void* b) { return reinterpret_cast<TItemCompare>(data)(a, b); },
                          reinterpret_cast<void*>(Compare));
}

// ---- TSList ---------------------------------------------------------------------------

TSList::TSList(bool ASorted) : compare_(&ComparePointer), sorted_(ASorted) {}

void TSList::SetCompare(TItemCompare ACompare) {
    compare_ = ACompare;
    if (sorted_) Sort(nullptr);
}

void TSList::Sort(TItemCompare ACompare) {
    TItemCompare routine = ACompare ? ACompare : compare_;
    if (!routine) {
        sorted_ = false;
        return;
    }
    sorted_ = routine == compare_;
    if (Count() > 1) ListQSortObj(List(), 0, Count() - 1, RecordCompareOf(routine));
}

bool TSList::Find(const void* Item, Integer& Index) const {
    if (!compare_) {
        // The end is a valid insertion point, so Add then appends.
        Index = Count();
        return false;
    }
    return ListFind(List(), 0, Count() - 1, Index, compare_, Item);
}

Integer TSList::Add(Pointer Item) {
    if (!sorted_) return TList::Add(Item);
    Integer index;
    if (Find(Item, index)) {
        switch (duplicates_) {
            case dupReplace:
                if (TList::Get(index) == Item) return index;
                // The new item goes into the slot just freed, so index stays right. With dupKeep
                // it lands in front of its equals, since Find gives the leftmost.
                Delete(index);
                break;
            case dupKeep:
                break;
            default:
                Error(SDuplicateItem, reinterpret_cast<NativeInt>(Item));
        }
    }
    Insert(index, Item);
    return index;
}

Integer TSList::IndexOf(const void* Item) const {
    if (!sorted_) return TList::IndexOf(const_cast<Pointer>(Item));
    Integer index;
    return Find(Item, index) ? index : -1;
}

void TSList::SetSorted(bool Value) {
    if (sorted_ == Value) return;
    sorted_ = Value;
    if (Value) Sort(nullptr);
}

Integer TSList::ScanRange(Integer Index, const TItemFilter& Filter) const {
    if (!compare_) return -1;
    Pointer const* list = List();
    Pointer base = TList::Get(Index);
    if (Filter(base)) return Index;
    // Equal items stand together in a sorted list, so each walk stops at the first one that
    // differs.
    for (Integer i = Index + 1; i < Count() && compare_(list[i], base) == 0; ++i)
        if (Filter(list[i])) return i;
    for (Integer i = Index - 1; i >= 0 && compare_(list[i], base) == 0; --i)
        if (Filter(list[i])) return i;
    return -1;
}

// ---- TIntList -------------------------------------------------------------------------

void TIntList::FromString(const AnsiString& Text) {
    // Each integer is added as it is read, so those before a bad field stay in the list.
    Integer pos = 0;
    while (!Text.empty() && pos <= Integer(Text.size())) Add(StrToInt(UnDelim(Text, pos, ',')));
}
