/*
 * Implements a growable array of pointers that reports changes, and an object list that frees what
 * is deleted from it. The operations work through store_, which points at the list's own store or
 * at one shared with another list. The vector's size is the capacity and count is the used part,
 * so slots from count up are spare. Removing, extracting and shrinking go through Delete, which
 * passes a non-nil pointer to Notify, and TObjectList frees the object there.
 */
#include "platform/classes/Lists.h"

#include <algorithm>

#include "platform/rtl/Format.h"
#include "platform/rtl/ResStrings.h"

namespace {
constexpr Integer kMaxListSize = MaxInt / 16;
}

TList::~TList() {
    // Only the base Notify is reachable here; descendants that care call Clear() themselves.
    if (SharesStore()) return;
    Clear();
}

// The list's own items are dropped without Notify, so coming back later finds an empty store.
// Taking Source->store_ means that sharing from a list which itself shares reaches the same array.
void TList::ShareStore(TList* Source) {
    if (Source == this) Source = nullptr;
    TStore* target = Source ? Source->store_ : &own_;
    if (target == store_) return;
    if (!SharesStore()) {
        own_.items.clear();
        own_.items.shrink_to_fit();
        own_.count = 0;
    }
    store_ = target;
}

void TList::Error(const char* Msg, NativeInt Data) {
    throw EListError(Format(Msg, {Int64(Data)}));
}

void TList::Notify(Pointer, TListNotification) {}

void TList::Grow() {
    Integer cap = Capacity();
    // From empty the capacity runs 4, 8, 12, 28, 44, 60, 76, and then grows by a quarter (76 + 19
    // = 95).
    Integer delta = cap > 64 ? cap / 4 : cap > 8 ? 16 : 4;
    SetCapacity(cap + delta);
}

Integer TList::Add(Pointer Item) {
    Integer result = store_->count;
    if (result == Capacity()) Grow();
    store_->items[size_t(result)] = Item;
    ++store_->count;
    if (Item) Notify(Item, lnAdded);
    return result;
}

void TList::Insert(Integer Index, Pointer Item) {
    if (Index < 0 || Index > store_->count) Error(SListIndexError, Index);
    if (store_->count == Capacity()) Grow();
    // Moves from the back because the ranges overlap and a forward copy would overwrite items not
    // yet moved. An Index equal to count moves nothing and appends.
    std::move_backward(store_->items.begin() + Index, store_->items.begin() + store_->count,
                       store_->items.begin() + store_->count + 1);
    store_->items[size_t(Index)] = Item;
    ++store_->count;
    if (Item) Notify(Item, lnAdded);
}

void TList::Delete(Integer Index) {
    if (Index < 0 || Index >= store_->count) Error(SListIndexError, Index);
    Pointer temp = store_->items[size_t(Index)];
    // With count already lowered, count + 1 below is the old end. Notify comes last, when the slot
    // no longer holds the pointer.
    --store_->count;
    std::move(store_->items.begin() + Index + 1, store_->items.begin() + store_->count + 1,
              store_->items.begin() + Index);
    store_->items[size_t(store_->count)] = nullptr;
    if (temp) Notify(temp, lnDeleted);
}

Integer TList::Remove(Pointer Item) {
    Integer result = IndexOf(Item);
    if (result >= 0) Delete(result);
    return result;
}

Pointer TList::Extract(Pointer Item) {
    Integer i = IndexOf(Item);
    if (i < 0) return nullptr;
    store_->items[size_t(i)] = nullptr;  // so that Delete announces nothing
    Delete(i);
    Notify(Item, lnExtracted);
    return Item;
}

Integer TList::IndexOf(Pointer Item) const {
    for (Integer i = 0; i < store_->count; ++i)
        if (store_->items[size_t(i)] == Item) return i;
    return -1;
}

void TList::Clear() {
    // The count goes first, since SetCapacity rejects a capacity below it.
    SetCount(0);
    SetCapacity(0);
}

void TList::Exchange(Integer Index1, Integer Index2) {
    if (Index1 < 0 || Index1 >= store_->count) Error(SListIndexError, Index1);
    if (Index2 < 0 || Index2 >= store_->count) Error(SListIndexError, Index2);
    std::swap(store_->items[size_t(Index1)], store_->items[size_t(Index2)]);
}

// NewIndex is the place after the move: for A B C D, Move(0, 2) gives B C D, then B C nil D, then
// B C A D. The nil keeps Delete and Insert from notifying; otherwise an owning list would free the
// object being moved.
void TList::Move(Integer CurIndex, Integer NewIndex) {
    if (CurIndex == NewIndex) return;
    if (NewIndex < 0 || NewIndex >= store_->count) Error(SListIndexError, NewIndex);
    Pointer item = Get(CurIndex);
    store_->items[size_t(CurIndex)] = nullptr;
    Delete(CurIndex);
    Insert(NewIndex, nullptr);
    store_->items[size_t(NewIndex)] = item;
}

void TList::Pack() {
    auto end = std::remove(store_->items.begin(), store_->items.begin() + store_->count, nullptr);
    Integer n = Integer(end - store_->items.begin());
    // Clears the stale pointers std::remove leaves behind the kept items; the capacity stays as it
    // was.
    std::fill(end, store_->items.begin() + store_->count, nullptr);
    store_->count = n;
}

namespace {
// The platform's quicksort (not stable), kept so that equal items land where callers of
// the platform expect them.
void QuickSort(Pointer* list, Integer L, Integer R, TListSortCompare compare) {
    Integer I, J;
    do {
        I = L;
        J = R;
        // The unsigned sum cannot overflow. P holds the item, not its index, so swaps do not
        // change the pivot; compare must return 0 for an item against itself, or the scans can run
        // past the array.
        Pointer P = list[(unsigned(L) + unsigned(R)) >> 1];
        do {
            while (compare(list[I], P) < 0) ++I;
            while (compare(list[J], P) > 0) --J;
            if (I <= J) {
                std::swap(list[I], list[J]);
                ++I;
                --J;
            }
        } while (I <= J);
        // Recurses into the left part only; the outer loop goes on with the right one.
        if (L < J) QuickSort(list, L, J, compare);
        L = I;
    } while (I < R);
}
}  // namespace

void TList::Sort(TListSortCompare Compare) {
    if (store_->count > 1 && Compare)
        QuickSort(store_->items.data(), 0, store_->count - 1, Compare);
}

TList* TList::Expand() {
    if (store_->count == Capacity()) Grow();
    return this;
}

Pointer TList::Get(Integer Index) const {
    if (Index < 0 || Index >= store_->count) Error(SListIndexError, Index);
    return store_->items[size_t(Index)];
}

void TList::Put(Integer Index, Pointer Item) {
    if (Index < 0 || Index >= store_->count) Error(SListIndexError, Index);
    Pointer temp = store_->items[size_t(Index)];
    // Putting the same pointer back must do nothing, or an owning list would free the object it
    // still holds.
    if (Item == temp) return;
    store_->items[size_t(Index)] = Item;
    if (temp) Notify(temp, lnDeleted);
    if (Item) Notify(Item, lnAdded);
}

void TList::SetCount(Integer NewCount) {
    if (NewCount < 0 || NewCount > kMaxListSize) Error(SListCountError, NewCount);
    if (NewCount > Capacity()) SetCapacity(NewCount);
    if (NewCount > store_->count) {
        std::fill(store_->items.begin() + store_->count, store_->items.begin() + NewCount, nullptr);
        store_->count = NewCount;
    } else {
        for (Integer i = store_->count - 1; i >= NewCount; --i) Delete(i);
    }
}

void TList::SetCapacity(Integer NewCapacity) {
    if (NewCapacity < store_->count || NewCapacity > kMaxListSize)
        Error(SListCapacityError, NewCapacity);
    if (NewCapacity == 0) {
        // Swapping with an empty vector releases the memory, which shrinking by resize would not.
        std::vector<Pointer>().swap(store_->items);
    } else {
        store_->items.resize(size_t(NewCapacity), nullptr);
    }
}

Integer TObjectList::FindInstanceOf(TClass AClass, bool AExact, Integer AStartAt) const {
    // Passing the last result + 1 as AStartAt continues a search. A start past the end gives -1, a
    // negative one raises in Get.
    for (Integer i = AStartAt; i < Count(); ++i) {
        TObject* o = Get(i);
        if (!o) continue;
        if (AExact ? o->ClassType() == AClass : o->InheritsFrom(AClass)) return i;
    }
    return -1;
}

void TObjectList::Notify(Pointer Ptr, TListNotification Action) {
    // An extracted object is not freed and is left to the caller.
    if (ownsObjects_ && Action == lnDeleted) delete static_cast<TObject*>(Ptr);
    TList::Notify(Ptr, Action);
}
