/*
 * Keeps components and the collections they belong to in step. Membership changes go through
 * TElement::SetCollection, which has the old collection remove the element before the new one
 * inserts it; the element's destructor takes the same way, so deleting an element also unlists it.
 * Both steps end in TElementCollection::Changed, which calls Update and then OnChange unless an
 * update bracket is open or a report is already running. A shared list of live collections lets a
 * streamed element find its collection from the owner alone.
 */
#include "controls/Elements.h"

#include "platform/classes/Filer.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/ResStrings.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// The live collections in creation order: made with the first, freed with the last.
TList* gCollections = nullptr;

}  // namespace

// The list is deleted with the last collection, so callers should ask again and not keep the
// pointer.
const TList* ElementCollections() {
    return gCollections;
}

void Elements_Register() {
    RegisterClass(TElement::StaticClass());
}

// ---- TElement --------------------------------------------------------------------------

TElement::TElement(TComponent* AOwner) : TComponent(AOwner) {}

TElement::~TElement() {
    SetCollection(nullptr);
}

const TPropTable& TElement::StaticPropTable() {
    static const TPropTable table{
        &TComponent::StaticPropTable(),
        {PublishedProp<&TElement::GetIndex, &TElement::SetIndex>("Index")}};
    return table;
}

Integer TElement::GetIndex() const {
    return collection_ ? collection_->list_->IndexOf(const_cast<TElement*>(this)) : -1;
}

void TElement::SetIndex(Integer Value) {
    if (!collection_) return;
    const Integer cur = GetIndex();
    if (cur == Value) return;
    const Integer count = collection_->GetCount();
    // With 4 elements, SetIndex(9) moves to place 3. If the element is already there, the move
    // changes nothing but is still reported.
    if (Value >= count) Value = count - 1;
    collection_->list_->Move(cur, Value);  // a negative Value raises the index error
    // A move shifts the neighbours' positions too, hence the report for the whole collection.
    Changed(true);
}

void TElement::Changed(bool AllItems) {
    if (collection_) collection_->Changed(AllItems ? nullptr : this);
}

void TElement::SetCollection(TElementCollection* Value) {
    if (Value == collection_) return;
    // Removal comes first, so an element the new collection refuses ends up in none.
    if (collection_) collection_->RemoveElement(this);
    if (Value) Value->InsertElement(this);
}

AnsiString TElement::GetPropName() const {
    if (!collection_) return "Element";
    AnsiString name = collection_->GetPropName();
    // The test for empty protects back(); a collection that no property holds gives an empty stem.
    if (!name.empty() && (name.back() == 's' || name.back() == 'S')) name.pop_back();
    return name;
}

AnsiString TElement::GetDisplayName() const {
    return Name();
}

void TElement::SetDisplayName(const AnsiString&) {
    Changed(false);
}

void TElement::SetName(const AnsiString& NewName) {
    TComponent::SetName(NewName);
    TComponent* parent = GetParentComponent();
    // Renaming is reported only while the collection's owner is being designed.
    if (parent && parent->ComponentState().Contains(csDesigning)) Changed(false);
}

TComponent* TElement::GetParentComponent() const {
    return collection_ ? collection_->Owner() : nullptr;
}

void TElement::SetParentComponent(TComponent* Value) {
    TElementCollection* found = nullptr;
    // Searched from the end, so the newest collection wins when one component owns several.
    if (gCollections)
        for (Integer i = gCollections->Count() - 1; i >= 0 && !found; --i) {
            auto* c = static_cast<TElementCollection*>(gCollections->Get(i));
            if (c->Owner() == Value) found = c;
        }
    SetCollection(found);
}

AnsiString TElement::GetNamePath() const {
    return Name();
}

// ---- TElementCollection ----------------------------------------------------------------

TElementCollection::TElementCollection(TComponent* AOwner, TElementClass ElementClass)
    : elementClass_(ElementClass), list_(new TList), owner_(AOwner) {
    if (!gCollections) gCollections = new TList;
    gCollections->Add(this);
}

TElementCollection::~TElementCollection() {
    if (gCollections) {
        // Taken off the shared list first, so that no element can be streamed into a dying
        // collection.
        gCollections->Remove(this);
        if (gCollections->Count() == 0) {
            delete gCollections;
            gCollections = nullptr;
        }
    }
    updateCount_ = 1;  // nothing is reported while the collection dies
    // Clear raises the count to 2 and brings it back to 1, so it never reaches the 0 that would
    // report. The list is deleted last, because each element's destructor still removes itself
    // from it.
    Clear();
    delete list_;
}

TElement* TElementCollection::AddElement(TElementClass ElemClass) {
    // The hook receives ElemClass unchanged, and its result is returned without being inserted
    // here.
    if (OnCreateElement && UseCreateElement) return OnCreateElement(ElemClass);
    TElementClass cls = ElemClass ? ElemClass : elementClass_;
    auto* element = static_cast<TElement*>(CreateComponent(cls, nullptr));
    try {
        element->SetCollection(this);
    } catch (...) {
        delete element;  // refused (a class the collection does not take): not kept
        throw;
    }
    return element;
}

void TElementCollection::InsertElement(TElement* Element) {
    // Checked before anything is changed, so a refusal leaves the list and the element untouched.
    if (!Element->InheritsFrom(elementClass_)) throw EListError(SInvalidPropertyValue);
    list_->Add(Element);
    Element->collection_ = this;
    // The counter only rises: after 0, 1 and 2 the next element gets 3, even if 2 was removed. An
    // element arriving from another collection is numbered anew.
    Element->elementID_ = nextID_++;
    Changed(nullptr);
}

void TElementCollection::RemoveElement(TElement* Element) {
    list_->Remove(Element);
    Element->collection_ = nullptr;
    Changed(nullptr);
}

void TElementCollection::EndUpdate() {
    --updateCount_;
    // In nested brackets the inner calls find the count above 0 and report nothing; only the
    // outermost one reports, as a change of the whole collection.
    Changed(nullptr);
}

void TElementCollection::Changed(TElement* Element) {
    // A change made inside Update or OnChange is dropped, not queued for later.
    if (updateCount_ != 0 || changing_) return;
    changing_ = true;
    // The flag is reset even when a handler throws; otherwise the collection would stay silent
    // from then on.
    TScopeExit done([this] { changing_ = false; });
    Update(Element);
    if (OnChange) OnChange(this, Element);
}

void TElementCollection::Clear() {
    if (list_->Count() == 0) return;
    BeginUpdate();
    // The loop below ends because each deleted element takes itself off the list. The bracket
    // turns all the removals into one report.
    TScopeExit end([this] { EndUpdate(); });
    while (list_->Count() > 0) delete static_cast<TElement*>(list_->Last());
}

void TElementCollection::Assign(const TPersistent* Source) {
    const auto* src = dynamic_cast<const TElementCollection*>(Source);
    if (!src) {
        TPersistent::Assign(Source);
        return;
    }
    if (src == this) return;  // clearing first would lose the elements being copied
    // Clearing and refilling are reported once, at the end, and the bracket is closed even if
    // copying an element throws.
    BeginUpdate();
    TScopeExit end([this] { EndUpdate(); });
    Clear();
    for (Integer i = 0; i < src->GetCount(); ++i) Add()->Assign(src->GetElement(i));
}

void TElementCollection::GetChildren(const TComponent::TGetChildProc& Proc,
                                     TComponent* Root) const {
    for (Integer i = 0; i < GetCount(); ++i) {
        TElement* e = GetElement(i);
        // Elements made by AddElement without the hook have no component owner, so they are passed
        // on only after being given Root as owner.
        if (e->Owner() == Root) Proc(e);
    }
}

void TElementCollection::SetElement(Integer Index, TElement* Value) {
    GetElement(Index)->Assign(Value);
}

TElement* TElementCollection::FindElement(const AnsiString& Name) const {
    if (Name.empty()) return nullptr;
    for (Integer i = 0; i < GetCount(); ++i)
        if (AnsiSameText(GetElement(i)->Name(), Name)) return GetElement(i);
    return nullptr;
}

TElement* TElementCollection::FindElementID(Integer ID) const {
    for (Integer i = 0; i < GetCount(); ++i)
        if (GetElement(i)->ElementID() == ID) return GetElement(i);
    return nullptr;
}

AnsiString TElementCollection::GetPropName() const {
    // Only a name that was found is cached; an empty result is searched for again at the next
    // call.
    if (!propName_.empty() || !owner_) return propName_;
    for (const TPropInfo* p : GetPropList(owner_, {tkClass})) {
        Variant v = GetPropValue(owner_, *p);
        // Compares object identity, not content: the property must hold this very collection.
        if (v.VType() == varAny &&
            static_cast<const TObject*>(v.Data().VAny) == static_cast<const TObject*>(this))
            propName_ = p->Name;
    }
    return propName_;
}

AnsiString TElementCollection::GetNamePath() const {
    // An owner "Grid1" with the property "Columns" gives "Grid1.Columns"; if either part is empty,
    // the class name stands in.
    if (owner_) {
        const AnsiString path = owner_->GetNamePath();
        if (!path.empty()) {
            const AnsiString prop = GetPropName();
            if (!prop.empty()) return path + "." + prop;
        }
    }
    return ClassName();
}

void TElementCollection::RenameElements(const AnsiString& OldPrefix, const AnsiString& NewPrefix) {
    if (!owner_ || !owner_->ComponentState().Contains(csDesigning)) return;
    TComponent* form = owner_->Owner();
    const size_t n = OldPrefix.size();
    for (Integer i = 0; i < GetCount(); ++i) {
        TElement* e = GetElement(i);
        const AnsiString& name = e->Name();
        // The name must be longer than the prefix. With "Grid1" changed to "Main", "Grid1Column2"
        // becomes "MainColumn2", while an element named just "Grid1" is skipped.
        if (e->Owner() != form || name.size() <= n || !AnsiSameText(name.substr(0, n), OldPrefix))
            continue;
        // Caught for each element, so one refused name does not stop the others from being
        // renamed.
        try {
            e->SetName(NewPrefix + name.substr(n));
        } catch (const EComponentError&) {
            // a duplicate or invalid name keeps the old one
        }
    }
}
