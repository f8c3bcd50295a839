// Elements: components that are also the items of a collection.
//
// A TElement is a full component (named, streamed with its form as a child of the control
// that owns its collection) and, at the same time, a member of at most one
// TElementCollection, which gives it an ElementID that never changes while it lives and is
// never given again by that collection. Grid columns, blocks and toolbar buttons derive
// from these classes.
//
// Ownership: a collection owns its elements and frees them on Clear and with itself; an
// element's component owner (the form) is independent of its collection, and freeing the
// element takes it out of its collection first. Change reports (Update, then OnChange)
// never nest and are held while BeginUpdate brackets are open.
//
// Unit state: the list of live collections, made with the first collection and freed with
// the last; streamed elements find their collection there by its owner. Nothing at load or
// unload; Elements_Register makes TElement known to component streaming.
#pragma once

#include <functional>

#include "platform/classes/Components.h"
#include "platform/classes/Lists.h"

class TElementCollection;
class TElement;

using TElementClass = TClass;
// A nil Element means the whole collection changed.
using TElementChangeEvent = std::function<void(TElementCollection* Collection, TElement* Element)>;
// The creation hook: makes the element and inserts it itself (ElemClass may be nil).
using TCreateElementFunc = std::function<TElement*(TElementClass ElemClass)>;

class TElement : public TComponent {
public:
    ZV_COMPONENT(TElement, TComponent)
    ZV_PUBLISHED()
    explicit TElement(TComponent* AOwner);
    ~TElement() override;

    TElementCollection* Collection() const { return collection_; }
    // Moves the element from its collection into Value (nil: out of any).
    void SetCollection(TElementCollection* Value);
    Integer ElementID() const { return elementID_; }
    // The position in the collection, -1 without one.
    Integer GetIndex() const;
    // Reports the element (AllItems false) or the whole collection to the collection.
    void Changed(bool AllItems);
    // The stem of default names: the collection's property name without one final "s"
    // ("Columns" gives "Column"); "Element" without a collection.
    AnsiString GetPropName() const;

    virtual AnsiString GetDisplayName() const;
    // Moves to Value; Value at or past the end takes the last place, a negative one raises
    // the list's index error.
    virtual void SetIndex(Integer Value);
    virtual void SetDisplayName(const AnsiString& Value);

    void SetName(const AnsiString& NewName) override;
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    // Joins the most recently created live collection owned by Value (none: leaves its own).
    void SetParentComponent(TComponent* Value) override;
    AnsiString GetNamePath() const override;

private:
    friend class TElementCollection;
    TElementCollection* collection_ = nullptr;
    Integer elementID_ = 0;
};

class TElementCollection : public TPersistent {
public:
    ZV_CLASS(TElementCollection, TPersistent)
    TElementCollection(TComponent* AOwner, TElementClass ElementClass);
    ~TElementCollection() override;
    TElementCollection(const TElementCollection&) = delete;
    TElementCollection& operator=(const TElementCollection&) = delete;

    TElement* Add() { return AddElement(nullptr); }
    // Through OnCreateElement while UseCreateElement is set; else a new element of ElemClass
    // (ElementClass when nil) without component owner, inserted here.
    TElement* AddElement(TElementClass ElemClass);
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    void Changed(TElement* Element);
    void Clear();
    // Another element collection: its elements copied in order (Add, then Assign).
    void Assign(const TPersistent* Source) override;
    // The elements whose component owner is Root, in list order.
    void GetChildren(const TComponent::TGetChildProc& Proc, TComponent* Root) const;

    Integer GetCount() const { return list_->Count(); }
    TElement* GetElement(Integer Index) const { return static_cast<TElement*>(list_->Get(Index)); }
    // Assigns Value into the element at Index.
    void SetElement(Integer Index, TElement* Value);
    // The first element of that name, without case; nil for an empty name.
    TElement* FindElement(const AnsiString& Name) const;
    TElement* FindElementID(Integer ID) const;
    // The name of the owner's published property that holds this collection (the last one
    // when several do), cached once found; "" when none does.
    AnsiString GetPropName() const;
    AnsiString GetNamePath() const override;
    // In design state only: elements of the owner's form named OldPrefix + rest become
    // NewPrefix + rest; a name the component layer refuses is left as it was.
    void RenameElements(const AnsiString& OldPrefix, const AnsiString& NewPrefix);

    TComponent* Owner() const { return owner_; }
    TElementClass ElementClass() const { return elementClass_; }
    TList* List() const { return list_; }
    Integer UpdateCount() const { return updateCount_; }
    Integer NextID() const { return nextID_; }

    TElementChangeEvent OnChange;
    TCreateElementFunc OnCreateElement;
    bool UseCreateElement = false;

protected:
    virtual void InsertElement(TElement* Element);
    virtual void RemoveElement(TElement* Element);
    // Reacts to a change (nil: the whole collection); nothing here.
    virtual void Update(TElement*) {}
    // Creates the elements a control can make by itself; nothing here.
    virtual void AddAllElements() {}
    TPersistent* GetOwner() const override { return owner_; }

private:
    friend class TElement;
    TElementClass elementClass_;
    TList* list_;
    Integer updateCount_ = 0;
    Integer nextID_ = 0;
    mutable AnsiString propName_;
    TComponent* owner_;
    bool changing_ = false;
};

// The live collections in creation order; nil while there is none.
const TList* ElementCollections();
// Makes TElement a class component streaming can create.
void Elements_Register();
