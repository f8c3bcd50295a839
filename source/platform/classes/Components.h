// TComponent, TCollection/TCollectionItem and TInterfacedObject.
//
// A component owns the components created with it as owner: they are freed with it, last
// first. Names are identifiers, unique (without case) among the components of one owner.
// A component that must hear of the destruction of a component outside its owner asks
// for it with FreeNotification; the owner and its components hear of every component of
// theirs that goes (Notification with opRemove). Component classes carry a factory that
// takes the owner, so a TComponentClass value creates instances (CreateComponent).
//
// A collection owns its items; an item created with a collection joins it, and freeing
// an item takes it out. Add creates the item first and then joins it, so Notify and Update
// see a whole item; an item constructed directly with a collection joins from the base
// constructor, before its own part exists. Each item gets the next id of its collection. Changes
// reach the virtual Update unless held back by BeginUpdate/EndUpdate.
//
// C++ destructors run from the most derived class down, so overrides of Notification,
// Notify and Update are not reached while the base destructor frees owned objects; a
// descendant that must see them frees its components (DestroyComponents) or items
// (Clear) in its own destructor.
#pragma once

#include "platform/classes/Lists.h"
#include "platform/classes/Persistent.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/ComBase.h"
#include "platform/rtl/Sets.h"

class TComponent;

enum TOperation { opInsert, opRemove };

enum TComponentStateItem {
    csLoading,
    csReading,
    csWriting,
    csDestroying,
    csDesigning,
    csAncestor,
    csUpdating,
    csFixups,
    csFreeNotification,
    csInline,
    csDesignInstance
};
using TComponentState = TSet<TComponentStateItem>;

using TComponentClass = TClass;

// Declares the class info of a component class with a factory taking the owner.
#define ZV_COMPONENT(Name, Parent)                                           \
    static TObject* CreateWithOwner_(const void* owner) {                    \
        return new Name(static_cast<TComponent*>(const_cast<void*>(owner))); \
    }                                                                        \
    ZV_CLASS_F(Name, Parent, &Name::CreateWithOwner_)

class TComponent : public TPersistent {
public:
    ZV_COMPONENT(TComponent, TPersistent)
    ZV_PUBLISHED()
    explicit TComponent(TComponent* AOwner);
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    ~TComponent() override;

    void DestroyComponents();
    void Destroying();
    TComponent* FindComponent(const AnsiString& AName) const;
    // Asks to be told (Notification, opRemove) when AComponent is freed, and the other way.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);
    AnsiString GetNamePath() const override;
    virtual TComponent* GetParentComponent() const { return nullptr; }
    virtual bool HasParent() const { return false; }
    // The streaming tree: the children a writer writes under this component (those owned
    // by Root), and the parent a reader gives a component it created.
    using TGetChildProc = std::function<void(TComponent* Child)>;
    virtual void GetChildren(const TGetChildProc& Proc, TComponent* Root) const;
    virtual void SetParentComponent(TComponent*) {}
    // The interface with the IID when this component implements it (no reference counting).
    virtual bool GetInterface(const TIID& IID, void** Obj);

    TComponent* Owner() const { return owner_; }
    Integer ComponentCount() const { return components_ ? components_->Count() : 0; }
    TComponent* Components(Integer Index) const;
    Integer ComponentIndex() const;
    void SetComponentIndex(Integer Value);
    TComponentState ComponentState() const { return state_; }
    const AnsiString& Name() const { return name_; }
    virtual void SetName(const AnsiString& NewName);
    NativeInt Tag() const { return tag_; }
    void SetTag(NativeInt Value) { tag_ = Value; }
    LongInt DesignInfo() const { return designInfo_; }
    // The COM object that lends the component its identity (not counted; nil = none).
    IUnknown* VCLComObject() const { return vclComObject_; }
    void SetVCLComObject(IUnknown* Value) { vclComObject_ = Value; }
    void SetDesignInfo(LongInt Value) { designInfo_ = Value; }

    // The platform's loading protocol: csLoading is set by Loading and cleared by Loaded.
    virtual void Loading();
    virtual void Loaded();
    void SetDesigning(bool Value, bool SetChildren = true);
    void SetInline(bool Value);
    void SetAncestor(bool Value);
    virtual void Updating();
    virtual void Updated();

protected:
    virtual void Notification(TComponent* AComponent, TOperation Operation);
    virtual void ValidateRename(TComponent* AComponent, const AnsiString& CurName,
                                const AnsiString& NewName);
    virtual void ValidateContainer(TComponent*) {}
    virtual void ChangeName(const AnsiString& NewName) { name_ = NewName; }
    TPersistent* GetOwner() const override { return owner_; }
    void SetState(TComponentStateItem Item, bool On) {
        if (On)
            state_ << Item;
        else
            state_ >> Item;
    }

private:
    friend struct TFixupState;  // the reader's csFixups (Filer.cpp)
    void Insert(TComponent* AComponent);
    void Remove(TComponent* AComponent);
    void RemoveNotification(TComponent* AComponent);
    void RemoveFreeNotifications();

    TComponent* owner_ = nullptr;
    AnsiString name_;
    NativeInt tag_ = 0;
    TList* components_ = nullptr;
    TList* freeNotifies_ = nullptr;
    LongInt designInfo_ = 0;
    TComponentState state_;
    IUnknown* vclComObject_ = nullptr;
};

// QueryInterface, AddRef and Release for a component that implements interfaces: answered
// through GetInterface, with no reference counting (the component's owner frees it). A
// component lent a COM identity (SetVCLComObject) answers through that object instead, so
// its interfaces count on it.
#define ZV_COMPONENT_IUNKNOWN                                                     \
    HRESULT QueryInterface(const TIID& iid, void** obj) override {                \
        if (IUnknown* com = VCLComObject()) return com->QueryInterface(iid, obj); \
        return GetInterface(iid, obj) ? S_OK : E_NOINTERFACE;                     \
    }                                                                             \
    uint32_t AddRef() override {                                                  \
        IUnknown* com = VCLComObject();                                           \
        return com ? com->AddRef() : uint32_t(-1);                                \
    }                                                                             \
    uint32_t Release() override {                                                 \
        IUnknown* com = VCLComObject();                                           \
        return com ? com->Release() : uint32_t(-1);                               \
    }

// A new component of class cls (a class declared with ZV_COMPONENT) owned by AOwner.
TComponent* CreateComponent(TComponentClass cls, TComponent* AOwner);

// ---- Collections ----------------------------------------------------------------------

class TCollection;

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

using TCollectionItemClass = TClass;

// Declares the class info of a collection item class with a factory taking the collection.
#define ZV_COLLECTION_ITEM(Name, Parent)                                  \
    static TObject* CreateInCollection_(const void* c) {                  \
        return new Name(static_cast<TCollection*>(const_cast<void*>(c))); \
    }                                                                     \
    ZV_CLASS_F(Name, Parent, &Name::CreateInCollection_)

class TCollectionItem : public TPersistent {
public:
    ZV_COLLECTION_ITEM(TCollectionItem, TPersistent)
    explicit TCollectionItem(TCollection* Collection);
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;
    ~TCollectionItem() override;

    AnsiString GetNamePath() const override;
    TCollection* Collection() const { return collection_; }
    void SetCollection(TCollection* Value);
    Integer ID() const { return id_; }
    Integer Index() const;
    virtual void SetIndex(Integer Value);
    AnsiString DisplayName() const { return GetDisplayName(); }
    void SetDisplayName(const AnsiString& Value) { SetDisplayNameImpl(Value); }

protected:
    // Tells the collection: AllItems for a change that touches the others too.
    void Changed(bool AllItems);
    virtual AnsiString GetDisplayName() const { return ClassName(); }
    virtual void SetDisplayNameImpl(const AnsiString&) { Changed(false); }
    TPersistent* GetOwner() const override;

private:
    friend class TCollection;
    TCollection* collection_ = nullptr;
    Integer id_ = 0;
};

class TCollection : public TPersistent {
public:
    ZV_CLASS(TCollection, TPersistent)
    explicit TCollection(TCollectionItemClass ItemClass);
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;
    ~TCollection() override;

    TCollectionItem* Add();
    void Assign(const TPersistent* Source) override;
    virtual void BeginUpdate();
    virtual void EndUpdate();
    void Clear();
    void Delete(Integer Index);
    TCollectionItem* Insert(Integer Index);
    TCollectionItem* FindItemID(Integer ID) const;
    AnsiString GetNamePath() const override;

    Integer Count() const { return items_.Count(); }
    TCollectionItemClass ItemClass() const { return itemClass_; }
    TCollectionItem* Items(Integer Index) const {
        return static_cast<TCollectionItem*>(items_.Get(Index));
    }
    TCollectionItem* operator[](Integer Index) const { return Items(Index); }
    // Assigns Value to the item at Index.
    void SetItems(Integer Index, const TCollectionItem* Value) { Items(Index)->Assign(Value); }
    Integer UpdateCount() const { return updateCount_; }
    TPersistent* Owner() const { return GetOwner(); }
    // The name of the owner's property that holds this collection (for GetNamePath).
    const AnsiString& PropName() const { return propName_; }
    void SetPropName(const AnsiString& Value) { propName_ = Value; }

protected:
    void Changed();
    virtual void Notify(TCollectionItem* Item, TCollectionNotification Action);
    // Item is the changed item, or nil when the whole collection changed.
    virtual void Update(TCollectionItem*) {}

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* Item, bool CheckClass);
    void RemoveItem(TCollectionItem* Item);

    TCollectionItemClass itemClass_;
    TList items_;
    Integer updateCount_ = 0;
    Integer nextID_ = 0;
    AnsiString propName_;
};

// A collection with an owner (its name path starts at the owner's).
class TOwnedCollection : public TCollection {
public:
    ZV_CLASS(TOwnedCollection, TCollection)
    TOwnedCollection(TPersistent* AOwner, TCollectionItemClass ItemClass)
        : TCollection(ItemClass), owner_(AOwner) {}

protected:
    TPersistent* GetOwner() const override { return owner_; }

private:
    TPersistent* owner_;
};

// ---- TInterfacedObject ----------------------------------------------------------------

// An object of the object model that implements interfaces with reference counting: derive
// from it and from the interfaces, and add ZV_IUNKNOWN_IMPL to answer QueryInterface through
// GetInterface. The count starts at 0; the last Release frees the object.
class TInterfacedObject : public TObject, public TInterfacedObjectBase {
public:
    ZV_CLASS(TInterfacedObject, TObject)
    Integer RefCount() const { return Integer(TInterfacedObjectBase::RefCount()); }
    // The interface with the IID, with one reference added; false when not implemented.
    virtual bool GetInterface(const TIID& IID, void** Obj);
};

// QueryInterface, AddRef and Release for a TInterfacedObject descendant.
#define ZV_IUNKNOWN_IMPL                                           \
    HRESULT QueryInterface(const TIID& iid, void** obj) override { \
        return GetInterface(iid, obj) ? S_OK : E_NOINTERFACE;      \
    }                                                              \
    uint32_t AddRef() override {                                   \
        return AddRefImpl();                                       \
    }                                                              \
    uint32_t Release() override {                                  \
        return ReleaseImpl();                                      \
    }
