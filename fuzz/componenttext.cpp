// libFuzzer target: the component reader over arbitrary text, into a root with published
// methods, a collection of items (text, number, reference, event) and a reference property.
#include <cstdint>

#include "platform/classes/Filer.h"

namespace {

// Reads text into a TFuzzRoot, writes the tree out, reads that into a second root and traps if the
// two written texts differ. The property and method tables supply the names the text may use.
// SetParentComponent and GetChildren carry the nesting: one links a component to its parent, the
// other hands a parent's children to the writer. These links own nothing, so the list class keeps
// parent_ and children_ in step, also on destruction. Classes are registered before the first
// read.
class TFuzzItem : public TCollectionItem {
public:
    ZV_COLLECTION_ITEM(TFuzzItem, TCollectionItem)
    ZV_PUBLISHED()
    explicit TFuzzItem(TCollection* C) : TCollectionItem(C) {}
    AnsiString Caption() const { return caption_; }
    void SetCaption(AnsiString v) { caption_ = std::move(v); }
    int Width() const { return width_; }
    void SetWidth(int v) { width_ = v; }
    TComponent* Link() const { return link_; }
    void SetLink(TComponent* v) { link_ = v; }
    TNotifyEvent OnClick;

private:
    AnsiString caption_;
    int width_ = 0;
    TComponent* link_ = nullptr;
};

// The 0 given for Width is its default and matches width_'s initial value; the two have to change
// together, or an omitted Width would read back as another number.
const TPropTable& TFuzzItem::StaticPropTable() {
    static const TPropTable t{
        &TCollectionItem::StaticPropTable(),
        {PublishedProp<&TFuzzItem::Caption, &TFuzzItem::SetCaption>("Caption"),
         PublishedProp<&TFuzzItem::Width, &TFuzzItem::SetWidth>("Width", 0),
         PublishedProp<&TFuzzItem::Link, &TFuzzItem::SetLink>("Link"),
         PublishedEvent<&TFuzzItem::OnClick>("OnClick")}};
    return t;
}

class TFuzzList : public TComponent {
public:
    ZV_COMPONENT(TFuzzList, TComponent)
    ZV_PUBLISHED()
    explicit TFuzzList(TComponent* AOwner)
        : TComponent(AOwner), items_(this, TFuzzItem::StaticClass()) {}
    TOwnedCollection* Items() const { return const_cast<TOwnedCollection*>(&items_); }
    TComponent* Buddy() const { return buddy_; }
    void SetBuddy(TComponent* v) { buddy_ = v; }
    TNotifyEvent OnChange;
    // Owned components are its children in the stream, so trees nest.
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) const override {
        for (TComponent* c : children_)
            if (c->Owner() == Root) Proc(c);
    }
    // Looks for a cycle before changing anything, so a refused move leaves both links as they
    // were. If A lies under B, giving B the parent A walks A, then B, finds this and throws. A
    // null Value only detaches; setting the same parent again moves the component to the end of
    // children_ without a duplicate.
    void SetParentComponent(TComponent* Value) override {
        for (auto* up = dynamic_cast<TFuzzList*>(Value); up;
             up = dynamic_cast<TFuzzList*>(up->parent_))
            if (up == this) throw EComponentError("A component cannot be its own parent");
        if (auto* old = dynamic_cast<TFuzzList*>(parent_)) std::erase(old->children_, this);
        if (auto* p = dynamic_cast<TFuzzList*>(Value)) p->children_.push_back(this);
        parent_ = Value;
    }
    bool HasParent() const override { return parent_ != nullptr; }
    // Unlinks both ways: the parent drops its pointer to this list, and child lists that outlive
    // it lose theirs, so their own destructors don't reach a destroyed parent.
    ~TFuzzList() override {
        if (auto* p = dynamic_cast<TFuzzList*>(parent_)) std::erase(p->children_, this);
        for (TComponent* c : children_)
            if (auto* l = dynamic_cast<TFuzzList*>(c)) l->parent_ = nullptr;
    }

private:
    TOwnedCollection items_;
    TComponent* buddy_ = nullptr;
    TComponent* parent_ = nullptr;
    std::vector<TComponent*> children_;
};

// Items has no setter, so the collection made in the constructor is filled in place, not replaced.
const TPropTable& TFuzzList::StaticPropTable() {
    static const TPropTable t{&TComponent::StaticPropTable(),
                              {PublishedProp<&TFuzzList::Items, nullptr>("Items"),
                               PublishedProp<&TFuzzList::Buddy, &TFuzzList::SetBuddy>("Buddy"),
                               PublishedEvent<&TFuzzList::OnChange>("OnChange")}};
    return t;
}

// The root: a list whose root-level components are its children.
class TFuzzRoot : public TFuzzList {
public:
    ZV_COMPONENT(TFuzzRoot, TFuzzList)
    ZV_PUBLISHED_METHODS()
    explicit TFuzzRoot(TComponent* AOwner) : TFuzzList(AOwner) {}
    // Parentless components come first, then the base class adds those parented to the root. The
    // HasParent test keeps the latter from being reported twice.
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) const override {
        for (Integer i = 0; i < ComponentCount(); ++i)
            if (!Components(i)->HasParent()) Proc(Components(i));
        TFuzzList::GetChildren(Proc, Root);
    }
    void Handler(TObject*) {}
    void Other(TObject*) {}
};

const TMethodTable& TFuzzRoot::StaticMethodTable() {
    static const TMethodTable t{&TComponent::StaticMethodTable(),
                                {PublishedMethod<&TFuzzRoot::Handler>("Handler"),
                                 PublishedMethod<&TFuzzRoot::Other>("Other")}};
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        // TFuzzItem isn't listed: the collection gets its item class through its constructor.
        RegisterClasses(
            {TComponent::StaticClass(), TFuzzList::StaticClass(), TFuzzRoot::StaticClass()});
        return true;
    }();
    (void)registered;
    const AnsiString text(reinterpret_cast<const char*>(data), size);
    TFuzzRoot root(nullptr);
    try {
        TextToComponent(text, &root);
        // What was read writes out and reads back the same, whole and against an ancestor
        // read from the same text.
        const AnsiString again = ComponentToText(&root);
        TFuzzRoot copy(nullptr);
        TextToComponent(again, &copy);
        if (ComponentToText(&copy) != again) __builtin_trap();
        // Against an ancestor only named components can be matched.
        bool named = true;
        for (Integer i = 0; i < copy.ComponentCount(); ++i)
            named = named && !copy.Components(i)->Name().empty();
        if (named) {
            const AnsiString diff = ComponentToText(&copy, &root);
            TFuzzRoot over(nullptr);
            TextToComponent(again, &over);
            // The difference is laid over a full copy, so it must leave that copy's text
            // unchanged.
            TextToComponent(diff, &over);
            if (ComponentToText(&over) != again) __builtin_trap();
        }
    } catch (const Exception&) {
    }
    return 0;
}
