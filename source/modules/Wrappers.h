// Wrappers: TCustomElements, a component that owns one element collection (made by
// CreateElements on first use, freed with the component) and streams its elements as its
// children after its own; renaming it renames its elements. TElements publishes the
// collection as Elements.
#pragma once

#include "controls/Elements.h"

class TCustomElements : public TComponent {
public:
    ZV_COMPONENT(TCustomElements, TComponent)
    explicit TCustomElements(TComponent* AOwner) : TComponent(AOwner) {}
    ~TCustomElements() override;

    // The collection, made on first use by CreateElements.
    TElementCollection* Elements() const;
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) const override;
    // Elements named after the old name are renamed after the new one.
    void SetName(const AnsiString& NewName) override;

protected:
    // The collection this component owns: a TElementCollection of TElement here.
    virtual TElementCollection* CreateElements() const;

private:
    mutable TElementCollection* elements_ = nullptr;
};

class TElements : public TCustomElements {
public:
    ZV_COMPONENT(TElements, TCustomElements)
    ZV_PUBLISHED()
    using TCustomElements::TCustomElements;
};
