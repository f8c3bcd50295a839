// Wrappers: a component that keeps its own copy of another control's collection (a status
// bar's panels, a header control's sections, a data grid's columns), exchanges it with the
// control and saves it as a component file. The wrapped control is only referenced.
#pragma once

#include <memory>

#include "platform/classes/Components.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/DBGrids.h"

class TWrapper : public TComponent {
public:
    ZV_COMPONENT(TWrapper, TComponent)
    ZV_PUBLISHED()
    explicit TWrapper(TComponent* AOwner);
    ~TWrapper() override;

    TCollection* Collection() const { return collection_; }
    void SetCollection(TCollection* Value);
    TComponent* Component() const { return component_; }
    // A component of another class than the wrapper's raises "Неверный класс компонента".
    void SetComponent(TComponent* Value);
    void SaveToFile(const AnsiString& FileName);
    void LoadFromFile(const AnsiString& FileName);
    // Dest takes Source; both must be of the wrapper's collection class.
    void AssignCollection(TCollection* Source, TCollection* Dest);

    virtual TCollection* CreateCollection() { return nullptr; }
    virtual TCollection* GetComponentCollection() const { return nullptr; }
    virtual void Exchange();
    virtual void AssignToWrapper();
    virtual void AssignToComponent();
    virtual void ClearWrapper();
    void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
    // The classes a wrapper fixes.
    virtual TClass ComponentClass() const { return TComponent::StaticClass(); }
    virtual TClass CollectionClass() const { return TCollection::StaticClass(); }
    // Made by the constructor of the final class (virtual calls do not reach it earlier).
    void Init();

private:
    TCollection* collection_ = nullptr;
    TComponent* component_ = nullptr;
};

// A status bar's panels, owned by a hidden bar that it frees; item updates are ignored.
class TStatusPanelsEnh : public TStatusPanels {
public:
    ZV_CLASS(TStatusPanelsEnh, TStatusPanels)
    TStatusPanelsEnh();
    ~TStatusPanelsEnh() override;

protected:
    void Update(TCollectionItem*) override {}

private:
    TStatusBar* hidden_;
};

// A header control's sections, owned by a hidden header that it frees; item updates are
// ignored.
class THeaderSectionsWr : public THeaderSections {
public:
    ZV_CLASS(THeaderSectionsWr, THeaderSections)
    THeaderSectionsWr();
    ~THeaderSectionsWr() override;

protected:
    void Update(TCollectionItem*) override {}

private:
    THeaderControl* hidden_;
};

class TStatusBarWrapper : public TWrapper {
public:
    ZV_COMPONENT(TStatusBarWrapper, TWrapper)
    explicit TStatusBarWrapper(TComponent* AOwner) : TWrapper(AOwner) { Init(); }
    TCollection* CreateCollection() override { return new TStatusPanelsEnh(); }
    TCollection* GetComponentCollection() const override;

protected:
    TClass ComponentClass() const override { return TStatusBar::StaticClass(); }
    TClass CollectionClass() const override { return TStatusPanels::StaticClass(); }
};

class THeaderControlWrapper : public TWrapper {
public:
    ZV_COMPONENT(THeaderControlWrapper, TWrapper)
    explicit THeaderControlWrapper(TComponent* AOwner) : TWrapper(AOwner) { Init(); }
    TCollection* CreateCollection() override { return new THeaderSectionsWr(); }
    TCollection* GetComponentCollection() const override;

protected:
    TClass ComponentClass() const override { return THeaderControl::StaticClass(); }
    TClass CollectionClass() const override { return THeaderSections::StaticClass(); }
};

// A data grid's columns, owned by a hidden data grid that it frees.
class TDBGridCols : public TDBGridColumns {
public:
    ZV_CLASS(TDBGridCols, TDBGridColumns)
    TDBGridCols();
    ~TDBGridCols() override;

private:
    TDBGrid* hidden_;
};

class TDBGridColumnsWrapper : public TWrapper {
public:
    ZV_COMPONENT(TDBGridColumnsWrapper, TWrapper)
    explicit TDBGridColumnsWrapper(TComponent* AOwner) : TWrapper(AOwner) { Init(); }
    TCollection* CreateCollection() override { return new TDBGridCols(); }
    TCollection* GetComponentCollection() const override;

protected:
    TClass ComponentClass() const override { return TDBGrid::StaticClass(); }
    TClass CollectionClass() const override { return TDBGridColumns::StaticClass(); }
};

void Wrapers_Init();
