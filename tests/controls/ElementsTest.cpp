// Element collections: identifiers, order, change reports, the creation hook, lookups,
// property names and name paths, design-time renames and re-attaching streamed elements.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/Elements.h"
#include "platform/classes/Filer.h"
#include "platform/classes/TypInfo.h"

namespace {

// An element with a value that Assign copies.
class TValueElement : public TElement {
public:
    ZV_COMPONENT(TValueElement, TElement)
    using TElement::TElement;
    // Starts at 0, so a test can tell an element that was copied or set up by a hook from a
    // freshly made one.
    Integer Value = 0;
    // Copies Value alone from another TValueElement; name and identifier are left as they are in
    // the target. Any other source goes to the inherited Assign, so its handling of foreign
    // sources stays in force.
    void Assign(const TPersistent* Source) override {
        if (auto* e = dynamic_cast<const TValueElement*>(Source)) {
            Value = e->Value;
            return;
        }
        TElement::Assign(Source);
    }
};

// A control-like owner whose published properties hold its collection.
class THolder : public TComponent {
public:
    ZV_COMPONENT(THolder, TComponent)
    ZV_PUBLISHED()
    explicit THolder(TComponent* AOwner) : TComponent(AOwner) {}
    TElementCollection* Blocks() const { return blocks; }
    TElementCollection* Other() const { return other; }
    // Both pointers are public and start null because a collection needs its owner when it is
    // built. The tests therefore create the holder first, then the collections, and only then
    // point these fields at them.
    TElementCollection* blocks = nullptr;
    TElementCollection* other = nullptr;
};

// The table links to the one of TComponent, so inherited published properties are still found
// through it. With nullptr in place of a setter both entries can only be read. It is a
// function-local static, built on the first call.
const TPropTable& THolder::StaticPropTable() {
    static const TPropTable table{&TComponent::StaticPropTable(),
                                  {PublishedProp<&THolder::Blocks, nullptr>("Blocks"),
                                   PublishedProp<&THolder::Other, nullptr>("Other")}};
    return table;
}

// One collection held by two published properties.
class TTwice : public TComponent {
public:
    ZV_COMPONENT(TTwice, TComponent)
    ZV_PUBLISHED()
    explicit TTwice(TComponent* AOwner) : TComponent(AOwner) {}
    // Both getters return the same pointer, so a search for the property that holds the collection
    // has two matches and the order of the table below decides between them.
    TElementCollection* Columns() const { return coll; }
    TElementCollection* Extra() const { return coll; }
    TElementCollection* coll = nullptr;
};

const TPropTable& TTwice::StaticPropTable() {
    static const TPropTable table{&TComponent::StaticPropTable(),
                                  {PublishedProp<&TTwice::Columns, nullptr>("Columns"),
                                   PublishedProp<&TTwice::Extra, nullptr>("Extra")}};
    return table;
}

// A collection that records its reports and can change itself while reporting.
class TRecording : public TElementCollection {
public:
    using TElementCollection::TElementCollection;
    // One entry for each call of Update, in order. A null entry is a report about the whole
    // collection, any other entry names the one changed element.
    std::vector<TElement*> Updates;
    std::function<void()> DuringUpdate;

protected:
    // The element is recorded before DuringUpdate runs, so the entry exists even if the callback
    // changes the collection or throws.
    void Update(TElement* Element) override {
        Updates.push_back(Element);
        if (DuringUpdate) DuringUpdate();
    }
};

// Lists the identifiers in index order, so that one comparison with a literal checks the count,
// the order and the numbers together.
std::vector<Integer> Ids(const TElementCollection& c) {
    std::vector<Integer> v;
    for (Integer i = 0; i < c.GetCount(); ++i) v.push_back(c.GetElement(i)->ElementID());
    return v;
}

TEST(Elements, IdentifiersAreNeverGivenTwice) {
    TElementCollection c(nullptr, TValueElement::StaticClass());
    for (int i = 0; i < 3; ++i) c.Add();
    EXPECT_EQ(Ids(c), (std::vector<Integer>{0, 1, 2}));
    // Clear empties the collection but does not restart the numbering: after 0, 1 and 2 the next
    // element gets 3.
    c.Clear();
    EXPECT_EQ(c.GetCount(), 0);
    EXPECT_EQ(c.Add()->ElementID(), 3);
    TElementCollection src(nullptr, TValueElement::StaticClass());
    for (int i = 0; i < 2; ++i) static_cast<TValueElement*>(src.Add())->Value = 10 + i;
    // Assign replaces the content with new elements numbered by the target. Element 3 goes, and
    // the copies of 0 and 1 in src become 4 and 5 here. Their values come along through
    // TValueElement::Assign, hence 11 in the second.
    c.Assign(&src);
    EXPECT_EQ(Ids(c), (std::vector<Integer>{4, 5}));
    EXPECT_EQ(static_cast<TValueElement*>(c.GetElement(1))->Value, 11);
    c.Assign(&c);  // onto itself: nothing is lost
    EXPECT_EQ(Ids(c), (std::vector<Integer>{4, 5}));
    // Identifier 5 sits at index 1, which shows that the lookup goes by number and not by
    // position.
    EXPECT_EQ(c.FindElementID(5), c.GetElement(1));
    EXPECT_EQ(c.FindElementID(0), nullptr);
    // A moved element keeps its number.
    TElement* e = c.GetElement(0);
    e->SetCollection(&src);
    // The number now comes from the new collection: src has already given out 0 and 1, so the
    // element that was 4 in c becomes 2.
    EXPECT_EQ(e->ElementID(), 2);
    EXPECT_EQ(c.GetCount(), 1);
    EXPECT_EQ(e->Collection(), &src);
}

TEST(Elements, WrongClassStaysOut) {
    TElementCollection c(nullptr, TValueElement::StaticClass());
    auto* plain = new TElement(nullptr);
    // The class is checked before anything is changed. The element stays without a collection, the
    // count stays 0, and NextID stays 0 because no number was used up.
    EXPECT_THROW(plain->SetCollection(&c), EListError);
    EXPECT_EQ(plain->Collection(), nullptr);
    EXPECT_EQ(c.GetCount(), 0);
    EXPECT_EQ(c.NextID(), 0);
    // The refused element was never taken in, so it still belongs to the test and has to be freed
    // here.
    delete plain;
    // The base class is refused as well: the collection takes TValueElement, and a plain TElement
    // is not one.
    EXPECT_THROW(c.AddElement(TElement::StaticClass()), EListError);
    EXPECT_EQ(c.GetCount(), 0);
    // Any other source of Assign is the platform's conversion error.
    TValueElement other(nullptr);
    EXPECT_THROW(c.Assign(&other), EConvertError);
}

TEST(Elements, SetIndexMovesWithinBounds) {
    struct Case {
        const char* name;
        Integer from, to;
        std::vector<Integer> ids;  // the order afterwards
        bool reported;
    };
    const Case cases[] = {
        {"to front", 2, 0, {2, 0, 1}, true},
        {"same place", 1, 1, {0, 1, 2}, false},
        {"at the count", 0, 3, {1, 2, 0}, true},
        {"past the end", 0, 99, {1, 2, 0}, true},
    };
    for (const Case& k : cases) {
        TRecording c(nullptr, TElement::StaticClass());
        for (int i = 0; i < 3; ++i) c.Add();
        // The three calls of Add have already left reports; without this the count below would
        // include them.
        c.Updates.clear();
        // A target beyond the last index is brought down to the last one. With three elements,
        // moving index 0 to 3 or to 99 both end at index 2 and give the order 1, 2, 0.
        c.GetElement(k.from)->SetIndex(k.to);
        EXPECT_EQ(Ids(c), k.ids) << k.name;
        // Moving an element to the place it already has produces no report at all.
        EXPECT_EQ(c.Updates.size(), k.reported ? 1u : 0u) << k.name;
        if (k.reported) {
            // A move shifts other elements too, so it is reported for the whole collection, with
            // null, and not for the moved element.
            EXPECT_EQ(c.Updates[0], nullptr) << k.name;
        }
    }
    TElementCollection c(nullptr, TElement::StaticClass());
    c.Add();
    c.Add();
    // Only the upper side is clamped. A negative index raises the list error and leaves the order
    // untouched.
    EXPECT_THROW(c.GetElement(1)->SetIndex(-1), EListError);
    EXPECT_EQ(Ids(c), (std::vector<Integer>{0, 1}));
    EXPECT_THROW(c.GetElement(2), EListError);
    TElement free(nullptr);
    // Without a collection there is no position: setting the index does nothing and reading it
    // gives -1.
    free.SetIndex(3);
    EXPECT_EQ(free.GetIndex(), -1);
}

TEST(Elements, ReportsAreHeldAndNeverNest) {
    TRecording c(nullptr, TElement::StaticClass());
    std::vector<TElement*> reported;
    c.OnChange = [&](TElementCollection* sender, TElement* e) {
        EXPECT_EQ(sender, &c);
        reported.push_back(e);
    };
    TElement* a = c.Add();
    // Adding is reported with null, since it changes the collection as a whole.
    EXPECT_EQ(reported, (std::vector<TElement*>{nullptr}));
    // Changed(false) reports the element itself; Changed(true), used at the end of this test,
    // reports null.
    a->Changed(false);
    EXPECT_EQ(reported.back(), a);
    reported.clear();
    c.Updates.clear();

    // The calls nest. The inner EndUpdate only lowers the depth, and the outer one sends a single
    // null report that stands for both the added element and the change of a.
    c.BeginUpdate();
    c.BeginUpdate();
    c.Add();
    a->Changed(false);
    c.EndUpdate();
    EXPECT_TRUE(reported.empty());
    c.EndUpdate();
    EXPECT_EQ(reported, (std::vector<TElement*>{nullptr}));
    // EndUpdate reports also when nothing changed.
    c.BeginUpdate();
    c.EndUpdate();
    // The list was not cleared since the nested block, so 2 is its one report plus the one from
    // this empty pair.
    EXPECT_EQ(reported.size(), 2u);

    // Changes made while reporting are not reported again.
    reported.clear();
    c.Updates.clear();
    c.DuringUpdate = [&] {
        c.DuringUpdate = nullptr;
        c.Add();
    };
    c.OnChange = [&](TElementCollection*, TElement* e) {
        reported.push_back(e);
        c.GetElement(0)->SetIndex(1);
    };
    // Both listeners change the collection while it reports: DuringUpdate adds an element and
    // OnChange moves the first one. Each list still holds just the entry for a, while the count of
    // 3 proves that the added element did go in.
    a->Changed(false);
    EXPECT_EQ(c.Updates, (std::vector<TElement*>{a}));
    EXPECT_EQ(reported, (std::vector<TElement*>{a}));
    EXPECT_EQ(c.GetCount(), 3);
    // An error inside a report does not leave the guard set.
    c.OnChange = [](TElementCollection*, TElement*) { throw EAbort(""); };
    // The exception passes through to the caller of Changed. If the guard stayed set after it, the
    // next report would be swallowed.
    EXPECT_THROW(a->Changed(false), EAbort);
    // The throwing handler has to go first, or the following report would throw again.
    c.OnChange = nullptr;
    c.Updates.clear();
    a->Changed(true);
    EXPECT_EQ(c.Updates, (std::vector<TElement*>{nullptr}));
}

TEST(Elements, CreationHook) {
    TElementCollection c(nullptr, TValueElement::StaticClass());
    std::vector<TElementClass> asked;
    // The hook attaches the element itself, and the final count of 2 shows that AddElement does
    // not put it in a second time.
    c.OnCreateElement = [&](TElementClass cls) -> TElement* {
        asked.push_back(cls);
        auto* e = new TValueElement(nullptr);
        e->Value = 42;
        e->SetCollection(&c);
        return e;
    };
    TElement* own = c.Add();
    EXPECT_TRUE(asked.empty());  // UseCreateElement is off
    EXPECT_EQ(own->ClassType(), TValueElement::StaticClass());
    EXPECT_EQ(static_cast<TValueElement*>(own)->Value, 0);
    c.UseCreateElement = true;
    // The null class reaches the hook unchanged, so a hook has to be ready to choose the class on
    // its own, as this one does.
    TElement* hooked = c.AddElement(nullptr);
    EXPECT_EQ(asked, (std::vector<TElementClass>{nullptr}));
    EXPECT_EQ(static_cast<TValueElement*>(hooked)->Value, 42);
    EXPECT_EQ(c.GetCount(), 2);
}

TEST(Elements, FindByNameWithoutCase) {
    TComponent form(nullptr);
    TElementCollection c(nullptr, TElement::StaticClass());
    TElement* unnamed = c.Add();
    TElement* a = c.Add();
    a->SetName("ColumnAlpha");
    // Upper and lower case differ between the stored and the wanted name, so a match means that
    // case is ignored.
    EXPECT_EQ(c.FindElement("COLUMNalpha"), a);
    EXPECT_EQ(c.FindElement(""), nullptr);  // not the unnamed element
    EXPECT_EQ(unnamed->Name(), "");
    EXPECT_EQ(c.FindElement("Other"), nullptr);
}

TEST(Elements, PropertyNamesAndNamePaths) {
    THolder holder(nullptr);
    holder.SetName("Tree1");
    TElementCollection blocks(&holder, TElement::StaticClass());
    TElementCollection other(&holder, TElement::StaticClass());
    holder.blocks = &blocks;
    holder.other = &other;
    // The name is found by looking through the published properties of the owner for one whose
    // value is this collection. This is why holder.blocks must be set before the first call.
    EXPECT_EQ(blocks.GetPropName(), "Blocks");
    EXPECT_EQ(blocks.GetNamePath(), "Tree1.Blocks");
    // An element takes the name of its collection's property without the final s: "Blocks" gives
    // "Block".
    EXPECT_EQ(blocks.Add()->GetPropName(), "Block");
    EXPECT_EQ(other.Add()->GetPropName(), "Other");  // no final s: unchanged
    TElement free(nullptr);
    // An element outside any collection has a fixed fallback name.
    EXPECT_EQ(free.GetPropName(), "Element");
    // The name is cached once found.
    holder.other = nullptr;
    // The name was found and stored when the element of this collection asked for it above. A
    // fresh search would now fail and give an empty string, as it does for loose further down.
    EXPECT_EQ(other.GetPropName(), "Other");

    // Held by "Columns" and the later "Extra": the later one wins.
    TTwice twice(nullptr);
    TElementCollection cols(&twice, TElement::StaticClass());
    twice.coll = &cols;
    EXPECT_EQ(cols.GetPropName(), "Extra");
    EXPECT_EQ(cols.GetNamePath(), "TElementCollection");  // the owner has no name
    twice.SetName("Grid1");
    // The path is put together at each call, so naming the owner later takes effect at once,
    // although the property name was already known.
    EXPECT_EQ(cols.GetNamePath(), "Grid1.Extra");

    THolder bare(nullptr);
    bare.SetName("Bare");
    TElementCollection loose(&bare, TElement::StaticClass());
    // Both properties of bare are null, so neither matches loose. Without a property name the path
    // falls back to the class name, even though this owner has a name.
    EXPECT_EQ(loose.GetPropName(), "");
    EXPECT_EQ(loose.GetNamePath(), "TElementCollection");
    EXPECT_EQ(loose.Add()->GetPropName(), "");
    TElementCollection orphan(nullptr, TElement::StaticClass());
    EXPECT_EQ(orphan.GetPropName(), "");
    EXPECT_EQ(orphan.GetNamePath(), "TElementCollection");
}

TEST(Elements, RenameFollowsTheControl) {
    TComponent form(nullptr);
    form.SetName("Form1");
    auto* grid = new THolder(&form);
    grid->SetName("Grid1");
    // Declared after form, so it is destroyed before it. Its owner grid is freed by form and is
    // therefore still alive at that moment.
    TElementCollection cols(grid, TElement::StaticClass());
    // The owner is passed in because a rename depends on it: an element is renamed only if it
    // belongs to the same owner as the control, here form.
    auto make = [&](const char* name, TComponent* owner) {
        auto* e = static_cast<TElement*>(CreateComponent(TElement::StaticClass(), owner));
        e->SetName(name);
        e->SetCollection(&cols);
        return e;
    };
    // The prefix is written in lower case to show that it is compared without regard to case. The
    // new prefix replaces it as given, so the result is "Grid2Column1".
    TElement* c1 = make("grid1Column1", &form);
    TElement* c3 = make("Grid1Column3", nullptr);  // not the form's
    TElement* c4 = make("Other1", &form);
    TElement* c5 = make("Grid1Column5", &form);
    // Already holds the name that c5 would get, within the same owner, where two components cannot
    // share a name.
    TElement* taken = make("Grid2Column5", &form);

    cols.RenameElements("Grid1", "Grid2");  // not in design state
    EXPECT_EQ(c1->Name(), "grid1Column1");

    // The design state of the collection's owner is what counts; form itself is not switched.
    grid->SetDesigning(true, false);
    cols.RenameElements("Grid1", "Grid2");
    EXPECT_EQ(c1->Name(), "Grid2Column1");
    EXPECT_EQ(c3->Name(), "Grid1Column3");
    EXPECT_EQ(c4->Name(), "Other1");
    EXPECT_EQ(c5->Name(), "Grid1Column5");  // the new name is taken: kept, loop goes on
    EXPECT_EQ(taken->Name(), "Grid2Column5");
    // "Other1" equals the prefix, so nothing would be left after it; the name has to be longer
    // than the prefix to be changed.
    cols.RenameElements("Other1", "Renamed");  // a name not longer than the prefix stays
    EXPECT_EQ(c4->Name(), "Other1");
    delete c3;
}

TEST(Elements, RenameInDesignStateReports) {
    THolder grid(nullptr);
    TRecording cols(&grid, TElement::StaticClass());
    TElement* e = cols.Add();
    cols.Updates.clear();
    e->SetName("A");
    EXPECT_TRUE(cols.Updates.empty());
    grid.SetDesigning(true, false);
    e->SetName("B");
    // In design state a new name is reported for the element itself, not for the whole collection.
    EXPECT_EQ(cols.Updates, (std::vector<TElement*>{e}));
    e->SetDisplayName("ignored");
    EXPECT_EQ(e->Name(), "B");
    EXPECT_EQ(e->GetDisplayName(), "B");
    EXPECT_EQ(e->GetNamePath(), "B");
    // Setting the display name leaves the name alone but still sends a report, which makes the
    // second entry.
    EXPECT_EQ(cols.Updates.size(), 2u);
}

TEST(Elements, StreamedElementsFindTheirCollection) {
    // The list of collections exists only while at least one collection is alive, so this also
    // requires that earlier tests left none behind.
    EXPECT_EQ(ElementCollections(), nullptr);
    THolder grid(nullptr), other(nullptr);
    {
        TElementCollection first(&grid, TElement::StaticClass());
        TElementCollection second(&grid, TElement::StaticClass());
        TElementCollection foreign(&other, TElement::StaticClass());
        ASSERT_NE(ElementCollections(), nullptr);
        EXPECT_EQ(ElementCollections()->Count(), 3);
        // Declared after the collections, so it goes first when the block ends.
        TElement e(nullptr);
        // A streamed element is told only its parent component, so the collection is looked up by
        // owner. Both first and second belong to grid, and the one created last is taken.
        e.SetParentComponent(&grid);  // the newest collection of that owner
        EXPECT_EQ(e.Collection(), &second);
        // The parent of an element is the owner of its collection, not the collection.
        EXPECT_EQ(e.GetParentComponent(), &grid);
        EXPECT_TRUE(e.HasParent());
        e.SetParentComponent(&other);
        EXPECT_EQ(e.Collection(), &foreign);
        e.SetParentComponent(nullptr);  // no collection of that owner: out of any
        EXPECT_EQ(e.Collection(), nullptr);
        EXPECT_EQ(e.GetParentComponent(), nullptr);
    }
    EXPECT_EQ(ElementCollections(), nullptr);  // freed with the last collection
}

TEST(Elements, ChildrenOwnedByTheRoot) {
    TComponent form(nullptr);
    TElementCollection c(nullptr, TElement::StaticClass());
    TElement* owned = static_cast<TElement*>(CreateComponent(TElement::StaticClass(), &form));
    owned->SetCollection(&c);
    // This element has no owner, so GetChildren must leave it out when it asks for the elements
    // owned by form.
    c.Add();
    TElement* owned2 = static_cast<TElement*>(CreateComponent(TElement::StaticClass(), &form));
    owned2->SetCollection(&c);
    std::vector<TComponent*> children;
    c.GetChildren([&](TComponent* child) { children.push_back(child); }, &form);
    EXPECT_EQ(children, (std::vector<TComponent*>{owned, owned2}));
    EXPECT_EQ(owned->GetIndex(), 0);
    // Freeing an element takes it out; freeing the collection frees the rest.
    delete owned;
    // The unowned element and owned2 remain; owned2 has moved up from index 2 to 1.
    EXPECT_EQ(c.GetCount(), 2);
    EXPECT_EQ(c.GetElement(1), owned2);
}

TEST(Elements, CollectionDiesQuietly) {
    int reports = 0;
    TComponent form(nullptr);
    TElement* kept = nullptr;
    {
        TElementCollection c(nullptr, TElement::StaticClass());
        c.OnChange = [&](TElementCollection*, TElement*) { ++reports; };
        kept = static_cast<TElement*>(CreateComponent(TElement::StaticClass(), &form));
        kept->SetCollection(&c);
        c.Add();
        // Attaching and adding have reported already. Resetting the counter here leaves only what
        // the destructor would send.
        reports = 0;
    }
    EXPECT_EQ(reports, 0);
    // The element was owned by form as well, and its destruction took it off that list, so form
    // will not free it again. From here on kept points to a freed object.
    EXPECT_EQ(form.ComponentCount(), 0);  // the collection freed its element
}

TEST(Elements, IndexIsPublished) {
    TElementCollection c(nullptr, TElement::StaticClass());
    c.Add();
    TElement* e = c.Add();
    EXPECT_EQ(GetPropValue(e, "Index").AsInteger(), 1);
    // Writing the property by name moves the element, just as a call of SetIndex does: from index
    // 1 to 0.
    SetPropValue(e, "Index", Variant(0));
    EXPECT_EQ(c.GetElement(0), e);
}

}  // namespace

namespace {

// A streamed element with a published value.
class TStreamElement : public TElement {
public:
    ZV_COMPONENT(TStreamElement, TElement)
    ZV_PUBLISHED()
    using TElement::TElement;
    Integer Value() const { return value_; }
    void SetValue(Integer v) { value_ = v; }

private:
    Integer value_ = 0;
};

// Links to the table of TElement, so the inherited published properties, Index among them, remain
// available to the streaming code.
const TPropTable& TStreamElement::StaticPropTable() {
    static const TPropTable table{
        &TElement::StaticPropTable(),
        {PublishedProp<&TStreamElement::Value, &TStreamElement::SetValue>("Value", 0)}};
    return table;
}

// A control whose elements are written as its children.
class TStreamHolder : public TComponent {
public:
    ZV_COMPONENT(TStreamHolder, TComponent)
    explicit TStreamHolder(TComponent* AOwner)
        : TComponent(AOwner), Columns(this, TStreamElement::StaticClass()) {}
    // The collection hands on only elements owned by Root. A column created without the form as
    // owner would be missing from the text.
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) const override {
        Columns.GetChildren(Proc, Root);
    }
    // Built with this holder as its owner, which is how a streamed element finds it again when it
    // is given the holder as parent.
    TElementCollection Columns;
};

class TStreamForm : public TComponent {
public:
    ZV_COMPONENT(TStreamForm, TComponent)
    using TComponent::TComponent;
    // Components that have a parent are left to that parent. The columns are owned by the form
    // too, and without this test they would be written once under the form and once under the
    // grid.
    void GetChildren(const TGetChildProc& Proc, TComponent*) const override {
        for (Integer i = 0; i < ComponentCount(); ++i)
            if (!Components(i)->HasParent()) Proc(Components(i));
    }
};

TEST(ElementsStreaming, ElementsComeBackAsChildrenOfTheirControl) {
    // Reading creates objects from the class names in the text, so both classes must be registered
    // before TextToComponent runs. They are taken out again at the end so that later tests do not
    // see them.
    RegisterClasses({TStreamElement::StaticClass(), TStreamHolder::StaticClass()});
    AnsiString text;
    {
        TStreamForm form(nullptr);
        form.SetName("Form1");
        auto* grid = new TStreamHolder(&form);
        grid->SetName("Grid1");
        for (Integer i = 0; i < 3; ++i) {
            // The form is the owner and the grid's collection only holds the element. Both are
            // needed: the owner lets it be written, the collection makes it a child of the grid.
            auto* e =
                static_cast<TStreamElement*>(CreateComponent(TStreamElement::StaticClass(), &form));
            e->SetName("Grid1Column" + IntToStr(i + 1));
            e->SetValue(10 * (i + 1));
            e->SetCollection(&grid->Columns);
        }
        // Moves the third column to the front, so the written order 3, 1, 2 differs from the order
        // of creation and of the form's component list.
        grid->Columns.GetElement(2)->SetIndex(0);
        text = ComponentToText(&form);
    }
    EXPECT_NE(text.find("object Grid1Column3: TStreamElement"), AnsiString::npos) << text;
    // The first form is already gone, so everything checked from here on comes from the text
    // alone.
    TStreamForm back(nullptr);
    TextToComponent(text, &back);
    auto* grid = static_cast<TStreamHolder*>(back.FindComponent("Grid1"));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->Columns.GetCount(), 3);
    std::vector<AnsiString> names;
    for (Integer i = 0; i < 3; ++i) names.push_back(grid->Columns.GetElement(i)->Name());
    EXPECT_EQ(names, (std::vector<AnsiString>{"Grid1Column3", "Grid1Column1", "Grid1Column2"}));
    // The third column was given 10 * 3, so 30 at index 0 shows that the value travelled with its
    // element.
    EXPECT_EQ(static_cast<TStreamElement*>(grid->Columns.GetElement(0))->Value(), 30);
    // The elements read back are owned by the root, not by the grid, as they were when written.
    EXPECT_EQ(grid->Columns.GetElement(0)->Owner(), &back);
    UnRegisterClass(TStreamElement::StaticClass());
    UnRegisterClass(TStreamHolder::StaticClass());
}

}  // namespace
