// TList and TObjectList: the platform's growable arrays of pointers.
//
// TList tells its descendants about every pointer that enters or leaves through the virtual
// Notify (lnAdded, lnExtracted, lnDeleted; nil items are never announced). Index errors
// raise EListError through the class method Error with the platform's messages. List()
// gives the raw item array (Capacity() slots, Count() in use) for routines that sort and
// search in place.
//
// A C++ destructor does not reach a descendant's override, so a descendant whose Notify
// must see the items that go with the list (TObjectList frees them) calls Clear() in its
// own destructor.
#pragma once

#include <vector>

#include "platform/rtl/Exceptions.h"

enum TListNotification { lnAdded, lnExtracted, lnDeleted };

// Three-way compare of two items for TList::Sort.
using TListSortCompare = Integer (*)(Pointer Item1, Pointer Item2);

class TList : public TObject {
public:
    ZV_CLASS(TList, TObject)
    TList() = default;
    TList(const TList&) = delete;
    TList& operator=(const TList&) = delete;
    ~TList() override;

    Integer Add(Pointer Item);
    void Insert(Integer Index, Pointer Item);
    void Delete(Integer Index);
    Integer Remove(Pointer Item);
    // Takes Item out without deleting it: Notify sees lnExtracted. Returns nil when absent.
    Pointer Extract(Pointer Item);
    Integer IndexOf(Pointer Item) const;
    virtual void Clear();
    void Exchange(Integer Index1, Integer Index2);
    // Moves an item to a new place without notifications.
    void Move(Integer CurIndex, Integer NewIndex);
    // Removes the nil items.
    void Pack();
    void Sort(TListSortCompare Compare);
    TList* Expand();
    Pointer First() const { return Get(0); }
    Pointer Last() const { return Get(Count() - 1); }

    Pointer Get(Integer Index) const;
    void Put(Integer Index, Pointer Item);
    Pointer operator[](Integer Index) const { return Get(Index); }
    Pointer Items(Integer Index) const { return Get(Index); }
    void SetItems(Integer Index, Pointer Item) { Put(Index, Item); }

    Integer Count() const { return store_->count; }
    // A larger count adds nil slots; a smaller one deletes the items past it (last first).
    void SetCount(Integer NewCount);
    Integer Capacity() const { return Integer(store_->items.size()); }
    void SetCapacity(Integer NewCapacity);
    Pointer* List() { return store_->items.data(); }
    Pointer const* List() const { return store_->items.data(); }

    // Raises EListError with Msg formatted with Data ("%d" or "%x").
    [[noreturn]] static void Error(const char* Msg, NativeInt Data);

protected:
    virtual void Notify(Pointer Ptr, TListNotification Action);
    virtual void Grow();
    // Makes this list a view of Source's item store (nil: back to its own, empty store).
    // Both lists then see one array and one count, so growth on either side is seen by the
    // other. Source must outlive the sharing; a sharing list never clears the store itself.
    void ShareStore(TList* Source);
    bool SharesStore() const { return store_ != &own_; }

private:
    struct TStore {
        std::vector<Pointer> items;  // size() is the capacity
        Integer count = 0;
    };
    TStore own_;
    TStore* store_ = &own_;
};

// A list of objects that, while OwnsObjects, frees the objects it deletes.
class TObjectList : public TList {
public:
    ZV_CLASS(TObjectList, TList)
    explicit TObjectList(bool AOwnsObjects = true) : ownsObjects_(AOwnsObjects) {}
    ~TObjectList() override { Clear(); }

    Integer Add(TObject* AObject) { return TList::Add(AObject); }
    void Insert(Integer Index, TObject* AObject) { TList::Insert(Index, AObject); }
    Integer Remove(TObject* AObject) { return TList::Remove(AObject); }
    TObject* Extract(TObject* Item) { return static_cast<TObject*>(TList::Extract(Item)); }
    Integer IndexOf(TObject* AObject) const { return TList::IndexOf(AObject); }
    // The first index from AStartAt of an object of class AClass (exactly, or a descendant
    // unless AExact); -1 when none.
    Integer FindInstanceOf(TClass AClass, bool AExact = true, Integer AStartAt = 0) const;
    TObject* Get(Integer Index) const { return static_cast<TObject*>(TList::Get(Index)); }
    TObject* operator[](Integer Index) const { return Get(Index); }
    TObject* Items(Integer Index) const { return Get(Index); }
    void SetItems(Integer Index, TObject* AObject) { Put(Index, AObject); }
    TObject* First() const { return Get(0); }
    TObject* Last() const { return Get(Count() - 1); }

    bool OwnsObjects() const { return ownsObjects_; }
    void SetOwnsObjects(bool Value) { ownsObjects_ = Value; }

protected:
    void Notify(Pointer Ptr, TListNotification Action) override;

private:
    bool ownsObjects_;
};
