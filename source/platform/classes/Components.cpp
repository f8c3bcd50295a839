/*
 * Implements the ownership tree of components and the ordered collections of items. A component
 * joins its owner through InsertComponent, and its destructor frees what it owns and tells linked
 * components with Notification. Components under different owners are linked in both directions by
 * FreeNotification, while components of one owner hear through that owner. A collection item moves
 * by SetCollection, which runs RemoveItem on the old collection and InsertItem on the new, and
 * both end in Changed. updateCount_ holds Update back while it is above zero. Owner pointers and
 * lists change together, so a detached object's destructor does not call back into its former
 * holder.
 */
#include "platform/classes/Components.h"

#include <memory>

#include "platform/classes/Filer.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/ResStrings.h"
#include "platform/rtl/ScopeExit.h"

namespace {
// The platform's identifier rule: a letter or '_' first, then letters, digits and '_'
// (ASCII only).
bool IsIdent(const AnsiString& s) {
    if (s.empty()) return false;
    auto alpha = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    // The first character is tested apart because digits are legal only after it: "_1" passes,
    // "1a" fails.
    if (!alpha(s[0])) return false;
    for (char c : s)
        if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}
}  // namespace

// ---- TComponent -----------------------------------------------------------------------

TComponent::TComponent(TComponent* AOwner) {
    // This runs before any descendant's constructor, so the owner's Notification receives a
    // component of which only the TComponent part exists.
    if (AOwner) AOwner->InsertComponent(this);
}

// The order matters: the whole tree is marked csDestroying before anything is freed, linked
// components hear while the owned ones still exist, and the owner is left last. When
// DestroyComponents of the owner started this, owner_ is already null and the owner is not called
// again.
TComponent::~TComponent() {
    if (state_.Contains(csFixups)) RemoveFixups(this);
    Destroying();
    RemoveFreeNotifications();
    DestroyComponents();
    if (owner_) owner_->RemoveComponent(this);
    delete freeNotifies_;
}

TComponent* CreateComponent(TComponentClass cls, TComponent* AOwner) {
    if (!cls || !cls->Create || !ClassInheritsFrom(cls, TComponent::StaticClass()))
        throw EComponentError(AnsiString("Cannot create a component of class ") +
                              (cls ? cls->Name : "nil"));
    // The factory casts its untyped argument straight back to TComponent*, so exactly that pointer
    // type must be passed; the class check above makes the downcast valid.
    return static_cast<TComponent*>(cls->Create(AOwner));
}

void TComponent::DestroyComponents() {
    // The list is read anew each round because removing its last entry frees it and sets
    // components_ to null.
    while (components_) {
        auto* instance = static_cast<TComponent*>(components_->Last());
        // RemoveComponent tells this component and its remaining components with opRemove; Remove
        // only unlinks. Either way owner_ is null before the delete.
        if (instance->state_.Contains(csFreeNotification) ||
            (state_.Contains(csDesigning) && state_.Contains(csInline)))
            RemoveComponent(instance);
        else
            Remove(instance);
        delete instance;
    }
}

void TComponent::Destroying() {
    if (state_.Contains(csDestroying)) return;
    state_ << csDestroying;
    for (Integer i = 0; i < ComponentCount(); ++i) Components(i)->Destroying();
}

TComponent* TComponent::FindComponent(const AnsiString& AName) const {
    // Unnamed components never match, so an owner can hold several of them.
    if (AName.empty() || !components_) return nullptr;
    for (Integer i = 0; i < components_->Count(); ++i) {
        auto* c = static_cast<TComponent*>(components_->Get(i));
        if (SameText(c->name_, AName)) return c;
    }
    return nullptr;
}

void TComponent::FreeNotification(TComponent* AComponent) {
    if (!AComponent) return;
    // Components of one owner need no link, only the flag that makes DestroyComponents notify. Two
    // components without an owner would compare equal, hence the separate test of owner_.
    if (!owner_ || AComponent->owner_ != owner_) {
        if (!freeNotifies_) freeNotifies_ = new TList;
        if (freeNotifies_->IndexOf(AComponent) < 0) {
            freeNotifies_->Add(AComponent);
            // The call back builds the other half of the link. It ends because the third call
            // finds AComponent already listed and only sets the flag.
            AComponent->FreeNotification(this);
        }
    }
    state_ << csFreeNotification;
}

void TComponent::RemoveNotification(TComponent* AComponent) {
    if (!freeNotifies_) return;
    freeNotifies_->Remove(AComponent);
    if (freeNotifies_->Count() == 0) {
        delete freeNotifies_;
        freeNotifies_ = nullptr;
    }
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    RemoveNotification(AComponent);
    AComponent->RemoveNotification(this);
}

void TComponent::RemoveFreeNotifications() {
    // Each link is dropped on both sides before the other component hears, so an override
    // of Notification that forgets the inherited call cannot loop here.
    while (freeNotifies_ && freeNotifies_->Count() > 0) {
        // Fetched before the link is dropped, since dropping the last link frees the list.
        auto* other = static_cast<TComponent*>(freeNotifies_->Last());
        RemoveFreeNotification(other);
        other->Notification(this, opRemove);
    }
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
    if (!components_) return;
    Integer i = components_->Count() - 1;
    // A handler may remove components during the walk, so the list and index are checked again
    // after each call. With 5 components, i is 3 after the first call; if only 2 remain, it
    // becomes 1.
    while (i >= 0) {
        static_cast<TComponent*>(components_->Get(i))->Notification(AComponent, Operation);
        --i;
        if (components_ == nullptr) break;
        if (i >= components_->Count()) i = components_->Count() - 1;
    }
}

void TComponent::Insert(TComponent* AComponent) {
    if (!components_) components_ = new TList;
    components_->Add(AComponent);
    AComponent->owner_ = this;
}

void TComponent::Remove(TComponent* AComponent) {
    AComponent->owner_ = nullptr;
    components_->Remove(AComponent);
    if (components_->Count() == 0) {
        delete components_;
        components_ = nullptr;
    }
}

void TComponent::InsertComponent(TComponent* AComponent) {
    // The checks that may raise come before Insert, so a refused component leaves the list and its
    // owner unchanged.
    AComponent->ValidateContainer(this);
    ValidateRename(AComponent, AnsiString(), AComponent->name_);
    Insert(AComponent);
    if (state_.Contains(csDesigning)) AComponent->SetDesigning(true);
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
    ValidateRename(AComponent, AComponent->name_, AnsiString());
    // Sent before the unlinking, so the departing component is still listed and receives the
    // notification too.
    Notification(AComponent, opRemove);
    Remove(AComponent);
}

void TComponent::ValidateRename(TComponent* AComponent, const AnsiString& CurName,
                                const AnsiString& NewName) {
    // A change of case alone, "button1" to "Button1", is let through; otherwise the component
    // would clash with itself.
    if (AComponent && !SameText(CurName, NewName) && AComponent->owner_ == this &&
        FindComponent(NewName)) {
        throw EComponentError(Format(SDuplicateName, {NewName}));
    }
    // At design time the request climbs the owner chain, so an override in an outer owner can
    // refuse the name by raising.
    if (state_.Contains(csDesigning) && owner_)
        owner_->ValidateRename(AComponent, CurName, NewName);
}

void TComponent::SetName(const AnsiString& NewName) {
    // The comparison is exact, so a change of case is still stored. ChangeName comes last, and an
    // exception before it keeps the old name.
    if (name_ == NewName) return;
    if (!NewName.empty() && !IsIdent(NewName)) {
        throw EComponentError(Format(SInvalidName, {NewName}));
    }
    if (owner_)
        owner_->ValidateRename(this, name_, NewName);
    else
        ValidateRename(nullptr, name_, NewName);
    ChangeName(NewName);
}

AnsiString TComponent::GetNamePath() const {
    return name_;
}

bool TComponent::GetInterface(const TIID&, void** Obj) {
    if (Obj) *Obj = nullptr;
    return false;
}

TComponent* TComponent::Components(Integer Index) const {
    if (!components_) TList::Error(SListIndexError, Index);
    return static_cast<TComponent*>(components_->Get(Index));
}

Integer TComponent::ComponentIndex() const {
    if (owner_ && owner_->components_)
        return owner_->components_->IndexOf(const_cast<TComponent*>(this));
    return -1;
}

void TComponent::SetComponentIndex(Integer Value) {
    if (!owner_) return;
    Integer i = owner_->components_->IndexOf(this);
    if (i < 0) return;
    Integer count = owner_->components_->Count();
    // Out-of-range positions are clamped: with 3 components, 7 becomes 2 and -1 becomes 0.
    if (Value < 0) Value = 0;
    if (Value >= count) Value = count - 1;
    if (Value != i) owner_->components_->Move(i, Value);
}

void TComponent::GetChildren(const TGetChildProc&, TComponent*) const {}

void TComponent::Loading() {
    state_ << csLoading;
}

void TComponent::Loaded() {
    state_ >> csLoading;
}

void TComponent::SetDesigning(bool Value, bool SetChildren) {
    SetState(csDesigning, Value);
    // SetChildren applies to this level only; the calls below use its default, true, and reach the
    // whole subtree.
    if (SetChildren)
        for (Integer i = 0; i < ComponentCount(); ++i) Components(i)->SetDesigning(Value);
}

void TComponent::SetInline(bool Value) {
    SetState(csInline, Value);
}

void TComponent::SetAncestor(bool Value) {
    SetState(csAncestor, Value);
    for (Integer i = 0; i < ComponentCount(); ++i) Components(i)->SetAncestor(Value);
}

void TComponent::Updating() {
    state_ << csUpdating;
}

void TComponent::Updated() {
    state_ >> csUpdating;
}

// ---- TCollectionItem ------------------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection* Collection) {
    // The class check must wait: ClassType() answers TCollectionItem while this runs.
    if (Collection) Collection->InsertItem(this, false);
}

TCollectionItem::~TCollectionItem() {
    RemoveFixups(this);
    SetCollection(nullptr);
}

void TCollectionItem::SetCollection(TCollection* Value) {
    if (collection_ == Value) return;
    // RemoveItem clears collection_ before the new collection is asked. If that one refuses the
    // item's class, the item is left in no collection.
    if (collection_) collection_->RemoveItem(this);
    if (Value) Value->InsertItem(this, true);
}

void TCollectionItem::Changed(bool AllItems) {
    if (collection_ && collection_->updateCount_ == 0)
        collection_->Update(AllItems ? nullptr : this);
}

Integer TCollectionItem::Index() const {
    return collection_ ? collection_->items_.IndexOf(const_cast<TCollectionItem*>(this)) : -1;
}

void TCollectionItem::SetIndex(Integer Value) {
    Integer cur = Index();
    if (cur >= 0 && cur != Value) {
        // Value goes to the list as it is, without the clamping SetComponentIndex does.
        collection_->items_.Move(cur, Value);
        Changed(true);
    }
}

AnsiString TCollectionItem::GetNamePath() const {
    // The number is the current position, not the id, so the path changes when items are
    // reordered.
    if (collection_) return collection_->GetNamePath() + "[" + std::to_string(Index()) + "]";
    return ClassName();
}

TPersistent* TCollectionItem::GetOwner() const {
    return collection_;
}

// ---- TCollection ----------------------------------------------------------------------

TCollection::TCollection(TCollectionItemClass ItemClass) : itemClass_(ItemClass) {}

TCollection::~TCollection() {
    // Clear raises the count to 2 and brings it back to 1, so it never reaches 0 and Update stays
    // silent during destruction.
    updateCount_ = 1;
    Clear();
}

TCollectionItem* TCollection::Add() {
    if (!itemClass_ || !itemClass_->Create ||
        !ClassInheritsFrom(itemClass_, TCollectionItem::StaticClass()))
        throw EListError(AnsiString("Cannot create an item of class ") +
                         (itemClass_ ? itemClass_->Name : "nil"));
    // Created outside and then joined, so that Notify and Update see a whole item.
    std::unique_ptr<TCollectionItem> item(
        static_cast<TCollectionItem*>(itemClass_->Create(nullptr)));
    // Until release the pointer owns the item, so an exception while joining frees it, and its
    // destructor takes it out of the collection if it had got in.
    item->SetCollection(this);
    return item.release();
}

void TCollection::Assign(const TPersistent* Source) {
    if (auto* src = dynamic_cast<const TCollection*>(Source)) {
        // Clearing and adding are folded into a single Update when the scope ends, also when an
        // item's Assign raises.
        BeginUpdate();
        TScopeExit endUpdate([&] { EndUpdate(); });
        Clear();
        for (Integer i = 0; i < src->Count(); ++i) Add()->Assign(src->Items(i));
        return;
    }
    TPersistent::Assign(Source);
}

void TCollection::BeginUpdate() {
    ++updateCount_;
}

void TCollection::EndUpdate() {
    --updateCount_;
    // Reports a whole-collection change once the count is back at 0, even if nothing changed in
    // between. Calls must pair with BeginUpdate.
    Changed();
}

void TCollection::Changed() {
    if (updateCount_ == 0) Update(nullptr);
}

void TCollection::Clear() {
    if (items_.Count() == 0) return;
    BeginUpdate();
    TScopeExit endUpdate([&] { EndUpdate(); });
    while (items_.Count() > 0) {
        auto* item = static_cast<TCollectionItem*>(items_.Last());
        item->SetCollection(nullptr);  // leaves while the item is whole
        delete item;
    }
}

void TCollection::Delete(Integer Index) {
    auto* item = Items(Index);
    // Notify hears cnDeleting here and then cnExtracting from RemoveItem, both while the item is
    // still whole.
    Notify(item, cnDeleting);
    item->SetCollection(nullptr);
    delete item;
}

TCollectionItem* TCollection::Insert(Integer Index) {
    TCollectionItem* result = Add();
    // The item is first appended and then moved, so outside BeginUpdate a position before the end
    // causes two Update calls.
    result->SetIndex(Index);
    return result;
}

TCollectionItem* TCollection::FindItemID(Integer ID) const {
    for (Integer i = 0; i < Count(); ++i)
        if (Items(i)->id_ == ID) return Items(i);
    return nullptr;
}

AnsiString TCollection::GetNamePath() const {
    // "Owner.Property" when the collection knows the property that holds it.
    TPersistent* owner = GetOwner();
    if (!owner || propName_.empty()) return ClassName();
    AnsiString s = owner->GetNamePath();
    // An owner "Form1" and property "Columns" give "Form1.Columns"; an owner without a path falls
    // back to the class name.
    return s.empty() ? ClassName() : s + "." + propName_;
}

void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}

void TCollection::InsertItem(TCollectionItem* Item, bool CheckClass) {
    if (CheckClass && !Item->InheritsFrom(itemClass_)) throw EListError("Invalid property value");
    items_.Add(Item);
    Item->collection_ = this;
    // The counter only goes up, so removing an item does not free its id, and an item that joins
    // again gets a new one.
    Item->id_ = nextID_++;
    Notify(Item, cnAdded);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
    // Sent before the removal, so the item's Index is still valid in Notify, while Update later
    // sees the list without it.
    Notify(Item, cnExtracting);
    // Taking the last item by position spares the search; Clear empties from the end and uses this
    // path each time.
    if (items_.Count() > 0 && items_.Last() == Item)
        items_.Delete(items_.Count() - 1);
    else
        items_.Remove(Item);
    Item->collection_ = nullptr;
    Changed();
}

// ---- TInterfacedObject ----------------------------------------------------------------

bool TInterfacedObject::GetInterface(const TIID&, void** Obj) {
    if (Obj) *Obj = nullptr;
    return false;
}
