/*
 * Carries collection items between a wrapper's own copy and the collection of the control it
 * points at, and streams the wrapper to and from a file. The base class holds the transfer logic;
 * the concrete wrappers supply the two classes to check against, the copy, and the way to reach
 * the control's collection. The copy has to exist before a transfer, so the concrete constructors
 * call Init. The hidden controls behind the copies live exactly as long as the copies do.
 */
#include "grid/Wrapers.h"

#include "platform/classes/Filer.h"
#include "platform/classes/Streams.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeExit.h"

TWrapper::TWrapper(TComponent* AOwner) : TComponent(AOwner) {}

TWrapper::~TWrapper() {
    // Only the copy is owned; the wrapped component is left alone.
    delete collection_;
}

void TWrapper::Init() {
    collection_ = CreateCollection();
}

void TWrapper::SetCollection(TCollection* Value) {
    // Copies the items into the existing collection, so the wrapper's pointer never changes here.
    // A null on either side makes the call do nothing.
    if (collection_ && Value) collection_->Assign(Value);
}

void TWrapper::SetComponent(TComponent* Value) {
    // The check comes before any change, so a refused component leaves the former reference and
    // its notification in place.
    if (Value && !Value->InheritsFrom(ComponentClass()))
        throw Exception("Неверный класс компонента"_a);
    if (component_) component_->RemoveFreeNotification(this);
    component_ = Value;
    if (Value) Value->FreeNotification(this);
}

void TWrapper::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // Drops the reference when the wrapped component is removed; the transfers then do nothing.
    if (Operation == opRemove && AComponent == component_) component_ = nullptr;
}

void TWrapper::AssignCollection(TCollection* Source, TCollection* Dest) {
    if (!Dest) return;
    // A null Dest was passed over above, but a null Source raises.
    if (!Dest->InheritsFrom(CollectionClass()) || !Source ||
        !Source->InheritsFrom(CollectionClass()))
        throw EConvertError("Invalid class typecast");
    Dest->Assign(Source);
}

void TWrapper::AssignToWrapper() {
    if (component_) AssignCollection(GetComponentCollection(), collection_);
}

void TWrapper::AssignToComponent() {
    if (component_) AssignCollection(collection_, GetComponentCollection());
}

void TWrapper::Exchange() {
    if (!component_) return;
    // If the control holds A and the wrapper B, temp takes A, the control takes B, and the wrapper
    // takes A from temp.
    std::unique_ptr<TCollection> temp(CreateCollection());
    AssignCollection(GetComponentCollection(), temp.get());
    AssignCollection(collection_, GetComponentCollection());
    AssignCollection(temp.get(), collection_);
}

void TWrapper::ClearWrapper() {
    if (collection_) collection_->Clear();
}

void TWrapper::SaveToFile(const AnsiString& FileName) {
    TFileStream f(FileName, fmCreate);
    TWriter w(f);
    w.WriteRootComponent(this);
}

void TWrapper::LoadFromFile(const AnsiString& FileName) {
    TFileStream f(FileName, fmOpenRead);
    TReader r(f);
    r.ReadRootComponent(this);
}

const TPropTable& TWrapper::StaticPropTable() {
    static const TPropTable t{
        &TComponent::StaticPropTable(),
        {PublishedProp<&TWrapper::Collection, &TWrapper::SetCollection>("Collection"),
         PublishedProp<&TWrapper::Component, &TWrapper::SetComponent>("Component")}};
    return t;
}

TStatusPanelsEnh::TStatusPanelsEnh() : TStatusPanels(new TStatusBar(nullptr)) {
    hidden_ = static_cast<TStatusBar*>(Owner());
}

TStatusPanelsEnh::~TStatusPanelsEnh() {
    // The items go while their hidden owner still exists, because the base destructor runs only
    // after this body has deleted it.
    Clear();
    delete hidden_;
}

THeaderSectionsWr::THeaderSectionsWr() : THeaderSections(new THeaderControl(nullptr)) {
    hidden_ = static_cast<THeaderControl*>(Owner());
}

THeaderSectionsWr::~THeaderSectionsWr() {
    Clear();
    delete hidden_;
}

TCollection* TStatusBarWrapper::GetComponentCollection() const {
    // The cast also gives null when no component is set.
    auto* bar = dynamic_cast<TStatusBar*>(Component());
    return bar ? bar->Panels() : nullptr;
}

TCollection* THeaderControlWrapper::GetComponentCollection() const {
    auto* header = dynamic_cast<THeaderControl*>(Component());
    return header ? header->Sections() : nullptr;
}

TDBGridCols::TDBGridCols() : TDBGridColumns(new TDBGrid(nullptr), TColumn::StaticClass()) {
    hidden_ = Grid();
}

TDBGridCols::~TDBGridCols() {
    Clear();
    delete hidden_;
}

TCollection* TDBGridColumnsWrapper::GetComponentCollection() const {
    auto* grid = dynamic_cast<TDBGrid*>(Component());
    return grid ? grid->Columns() : nullptr;
}

void Wrapers_Init() {
    RegisterClasses({TStatusBarWrapper::StaticClass(), THeaderControlWrapper::StaticClass(),
                     TDBGridColumnsWrapper::StaticClass()});
}
