/*
 * Creates, streams and renames a lazily made element collection that its component owns.
 */
#include "modules/Wrappers.h"

TCustomElements::~TCustomElements() {
    delete elements_;
    elements_ = nullptr;
}

TElementCollection* TCustomElements::Elements() const {
    if (!elements_) elements_ = CreateElements();
    return elements_;
}

TElementCollection* TCustomElements::CreateElements() const {
    return new TElementCollection(const_cast<TCustomElements*>(this), TElement::StaticClass());
}

void TCustomElements::GetChildren(const TGetChildProc& Proc, TComponent* Root) const {
    TComponent::GetChildren(Proc, Root);
    // Tests the field instead of calling Elements(), so that streaming does not create an empty
    // collection.
    if (elements_) elements_->GetChildren(Proc, Root);
}

void TCustomElements::SetName(const AnsiString& NewName) {
    const AnsiString old = Name();
    TComponent::SetName(NewName);
    // Compares with Name() after the base call, so only a name that really changed is passed on;
    // the first naming, from an empty name, renames nothing.
    if (elements_ && old != Name() && !old.empty()) elements_->RenameElements(old, Name());
}

const TPropTable& TElements::StaticPropTable() {
    static const TPropTable table{&TCustomElements::StaticPropTable(),
                                  {
                                      PublishedProp<&TElements::Elements, nullptr>("Elements"),
                                  }};
    return table;
}
