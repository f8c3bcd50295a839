/*
 * Exercises a component tree, item collections and two kinds of interface lifetime through small
 * test subclasses that append text to a log. A test sets up its objects, clears the log, performs
 * one step and compares the log with the exact expected sequence, so both the content and the
 * order of the notifications are fixed. Owners free their children, so most objects are made with
 * new and have no matching delete in the test. The interface tests set a reference-counted object,
 * which goes with its last reference, against a component, which goes with its owner.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "platform/classes/Components.h"

namespace {

// A component that records the notifications it hears and its own end.
class TProbe : public TComponent {
public:
    ZV_COMPONENT(TProbe, TComponent)
    explicit TProbe(TComponent* AOwner, std::vector<std::string>* log = nullptr)
        : TComponent(AOwner), log_(log) {}
    // This entry is written before the base destructor runs, so "free X" comes ahead of the
    // removal messages that the others log about X. The log has to outlive the probe: an owner on
    // the stack still writes here at the end of its test, so the vector is declared first.
    ~TProbe() override {
        if (log_) log_->push_back("free " + Name());
    }
    // A plain pointer that owns nothing. It is reset only by the removal notice in Notification,
    // so a target under another owner needs a FreeNotification link first.
    TComponent* watched = nullptr;

protected:
    // Logs the receiver's name, the direction and the sender's name, as in "A -B". Messages about
    // the probe itself are left out, which keeps a probe's own removal from adding a line.
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        if (log_ && AComponent != this)
            log_->push_back(Name() + (Operation == opInsert ? " +" : " -") + AComponent->Name());
        // Compares the address alone. Without this reset the pointer would dangle once the removed
        // component is gone.
        if (Operation == opRemove && AComponent == watched) watched = nullptr;
    }

private:
    // Borrowed from the test; null switches recording off.
    std::vector<std::string>* log_;
};

// The owner's destructor body runs first, then the children go from the highest index down: B at
// 1, then A at 0. The exact comparison also shows that no removal messages are logged while the
// whole tree goes down.
TEST(TComponentTest, OwnedComponentsGoWithTheOwnerLastFirst) {
    std::vector<std::string> log;
    auto* owner = new TProbe(nullptr, &log);
    owner->SetName("Owner");
    auto* a = new TProbe(owner, &log);
    a->SetName("A");
    auto* b = new TProbe(owner, &log);
    b->SetName("B");
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(1), b);
    EXPECT_EQ(b->ComponentIndex(), 1);
    EXPECT_EQ(a->Owner(), owner);
    // The lookup ignores case: "b" finds the component named "B".
    EXPECT_EQ(owner->FindComponent("b"), b);
    // Drops whatever the set-up logged, so that only the destruction is compared.
    log.clear();
    delete owner;
    EXPECT_EQ(log, (std::vector<std::string>{"free Owner", "free B", "free A"}));
}

// When one child is deleted, its own destructor speaks first, then the remaining sibling hears of
// it, and the owner comes last.
TEST(TComponentTest, OwnerAndSiblingsHearOfARemovedComponent) {
    std::vector<std::string> log;
    TProbe owner(nullptr, &log);
    owner.SetName("Owner");
    auto* a = new TProbe(&owner, &log);
    a->SetName("A");
    auto* b = new TProbe(&owner, &log);
    b->SetName("B");
    log.clear();
    delete b;
    EXPECT_EQ(log, (std::vector<std::string>{"free B", "A -B", "Owner -B"}));
    EXPECT_EQ(owner.ComponentCount(), 1);
    log.clear();
    owner.RemoveComponent(a);  // taken out, not freed
    EXPECT_EQ(a->Owner(), nullptr);
    EXPECT_EQ(owner.ComponentCount(), 0);
    // With no owner left, nobody else would free this component.
    delete a;
}

// Two forms own the two probes, so the watcher is no sibling of the source and hears of its end
// only through the explicit link made by FreeNotification.
TEST(TComponentTest, FreeNotificationAcrossOwners) {
    std::vector<std::string> log;
    // The forms get no log, so their own notifications do not show up among the expected entries.
    TProbe form1(nullptr), form2(nullptr);
    auto* watcher = new TProbe(&form1, &log);
    watcher->SetName("Watcher");
    auto* source = new TProbe(&form2, &log);
    source->SetName("Source");
    watcher->watched = source;
    watcher->FreeNotification(source);
    EXPECT_TRUE(watcher->ComponentState().Contains(csFreeNotification));
    log.clear();
    delete source;
    EXPECT_EQ(watcher->watched, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"free Source", "Watcher -Source"}));

    // A removed link is not followed.
    auto* other = new TProbe(&form2, &log);
    other->SetName("Other");
    watcher->FreeNotification(other);
    watcher->RemoveFreeNotification(other);
    log.clear();
    delete other;
    EXPECT_EQ(log, (std::vector<std::string>{"free Other"}));

    // The watcher going first leaves no dangling link in the source.
    auto* source2 = new TProbe(&form2, &log);
    source2->SetName("Source2");
    watcher->FreeNotification(source2);
    delete watcher;
    // Cleared after the watcher's deletion, which logs its own "free Watcher" line; what is left
    // to compare comes from source2 alone.
    log.clear();
    delete source2;
    EXPECT_EQ(log, (std::vector<std::string>{"free Source2"}));
}

// Every case renames the same component b next to a sibling called Edit1. A null message means
// that the name must be accepted and read back unchanged; otherwise the exact error text is
// compared.
TEST(TComponentTest, NamesAreIdentifiersUniqueWithoutCase) {
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    a->SetName("Edit1");
    auto* b = new TComponent(&owner);
    struct Case {
        const char* name;
        const char* newName;
        const char* message;  // nullptr: accepted
    };
    const Case cases[] = {
        {"duplicate other case", "EDIT1", "A component named EDIT1 already exists"},
        {"leading digit", "1Edit", "''1Edit'' is not a valid component name"},
        {"space", "My Edit", "''My Edit'' is not a valid component name"},
        {"Russian letters", "Поле", "''Поле'' is not a valid component name"},
        {"underscore and digits", "_Edit_2", nullptr},
        {"empty is allowed", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnsiString newName = AnsiFromUtf8(c.newName);
        // The expected text is converted like the name, because the message quotes the name and
        // the Russian case would not match in UTF-8.
        AnsiString message = c.message ? AnsiFromUtf8(c.message) : AnsiString();
        try {
            b->SetName(newName);
            // Reached only when SetName did not throw, so a case that should have been refused
            // fails here.
            EXPECT_EQ(c.message, nullptr) << "accepted";
            EXPECT_EQ(b->Name(), newName);
        } catch (const EComponentError& e) {
            // An assertion rather than an expectation: an unexpected exception ends the test with
            // its text.
            ASSERT_NE(c.message, nullptr) << e.what();
            EXPECT_EQ(e.Message(), message);
        }
    }
    a->SetName("edit1");  // its own name in another case is fine
    EXPECT_EQ(owner.FindComponent("EDIT1"), a);
}

TEST(TComponentTest, StateAndClassFactory) {
    TComponent owner(nullptr);
    // Set before the child exists, so the check below sees the state that the child gets at
    // creation.
    owner.SetDesigning(true);
    TComponent* c = CreateComponent(TProbe::StaticClass(), &owner);
    EXPECT_TRUE(c->Is<TProbe>());
    EXPECT_EQ(c->Owner(), &owner);
    EXPECT_TRUE(c->ComponentState().Contains(csDesigning));  // a designed owner's children are too
    c->Loading();
    EXPECT_TRUE(c->ComponentState().Contains(csLoading));
    c->Loaded();
    EXPECT_FALSE(c->ComponentState().Contains(csLoading));
    // TPersistent is not a component class, so the factory throws instead of returning an object.
    EXPECT_THROW(CreateComponent(TPersistent::StaticClass(), &owner), EComponentError);
    owner.SetName("Form1");
    c->SetName("Btn");
    // The path is the bare component name, without the owner's "Form1" in front.
    EXPECT_EQ(c->GetNamePath(), "Btn");
}

// ---- collections ----

class TLogCollection;

// A collection item with one text value. SetValue reports the change to the collection, while a
// direct write to the value field stays silent, which the tests use to fill items without extra
// log lines.
class TNamedItem : public TCollectionItem {
public:
    ZV_COLLECTION_ITEM(TNamedItem, TCollectionItem)
    explicit TNamedItem(TCollection* c) : TCollectionItem(c) {}
    AnsiString value;
    void SetValue(const AnsiString& v) {
        value = v;
        // False marks a change of this item alone, so the collection logs "update 0" for item 0
        // rather than "update all".
        Changed(false);
    }
    // Copies the value without calling Changed, so copying items adds no update per item. A source
    // of another type, or null, goes on to the base class.
    void Assign(const TPersistent* Source) override {
        if (auto* s = dynamic_cast<const TNamedItem*>(Source)) {
            value = s->value;
            return;
        }
        TCollectionItem::Assign(Source);
    }
};

class TLogCollection : public TCollection {
public:
    ZV_CLASS(TLogCollection, TCollection)
    TLogCollection() : TCollection(TNamedItem::StaticClass()) {}
    // Clearing has to happen here: after this body ends the log is destroyed and virtual calls no
    // longer reach the overrides of this class.
    ~TLogCollection() override { Clear(); }
    std::vector<std::string> log;

protected:
    void Notify(TCollectionItem* Item, TCollectionNotification Action) override {
        // Indexed by the action's numeric value, so the order of the texts has to match the
        // enumeration: 0 added, 1 extracting, 2 deleting.
        static const char* names[] = {"added ", "extracting ", "deleting "};
        log.push_back(names[Action] + std::to_string(Item->ID()));
    }
    // A null item means that the collection changed as a whole.
    void Update(TCollectionItem* Item) override {
        log.push_back(Item ? "update " + std::to_string(Item->ID()) : "update all");
    }
};

// Each case starts from a fresh collection holding ids 0 and 1, which is why the next item added
// is number 2. Delete logs "deleting" and then "extracting", whereas freeing an item directly or
// calling Clear logs only "extracting", and Clear works from the last item back. A move changes no
// membership and gives just an update.
TEST(TCollectionTest, UpdatesAndNotifications) {
    struct Case {
        const char* name;
        void (*run)(TLogCollection& c);
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"add", [](TLogCollection& c) { c.Add(); }, {"added 2", "update all"}},
        {"item change",
         [](TLogCollection& c) { static_cast<TNamedItem*>(c.Items(0))->SetValue("x"); },
         {"update 0"}},
        {"delete",
         [](TLogCollection& c) { c.Delete(0); },
         {"deleting 0", "extracting 0", "update all"}},
        {"free an item",
         [](TLogCollection& c) { delete c.Items(1); },
         {"extracting 1", "update all"}},
        {"move", [](TLogCollection& c) { c.Items(0)->SetIndex(1); }, {"update all"}},
        {"held back",
         [](TLogCollection& c) {
             // Between these calls the updates are held back but the notifications are not. Three
             // changes, among them one that would give "update 0", end in a single "update all"
             // from EndUpdate.
             c.BeginUpdate();
             c.Add();
             static_cast<TNamedItem*>(c.Items(0))->SetValue("x");
             c.Delete(1);
             c.EndUpdate();
         },
         {"added 2", "deleting 1", "extracting 1", "update all"}},
        {"clear",
         [](TLogCollection& c) { c.Clear(); },
         {"extracting 1", "extracting 0", "update all"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLogCollection coll;
        coll.Add();
        coll.Add();
        coll.log.clear();
        c.run(coll);
        EXPECT_EQ(coll.log, c.expected);
    }
}

// Three items get ids 0, 1 and 2. Deleting index 1 and inserting at the front leaves the ids 3, 0,
// 2, so id 2 is found at index 2 and id 1 is not found.
TEST(TCollectionTest, IdsIndexesAndAssign) {
    TLogCollection a;
    for (const char* v : {"x", "y", "z"}) static_cast<TNamedItem*>(a.Add())->value = v;
    a.Delete(1);
    auto* added = a.Insert(0);
    EXPECT_EQ(added->ID(), 3);  // ids are never reused
    EXPECT_EQ(added->Index(), 0);
    EXPECT_EQ(a.FindItemID(2), a.Items(2));
    EXPECT_EQ(a.FindItemID(1), nullptr);
    EXPECT_EQ(a.Items(2)->GetNamePath(), "TLogCollection[2]");

    TLogCollection b;
    // The target starts with an item of its own, so the count of 3 after Assign shows that the
    // content is replaced, not appended to.
    b.Add();
    b.log.clear();
    b.Assign(&a);
    ASSERT_EQ(b.Count(), 3);
    EXPECT_EQ(static_cast<TNamedItem*>(b.Items(2))->value, "z");
    EXPECT_EQ(b.log.back(), "update all");
    // Assign clears and adds several items but reports the whole change once.
    EXPECT_EQ(std::count(b.log.begin(), b.log.end(), "update all"), 1);

    // An item can exist without a collection. After SetCollection it belongs to b, so the test
    // does not delete it.
    auto* loose = new TNamedItem(nullptr);
    loose->SetCollection(&b);
    EXPECT_EQ(b.Count(), 4);
    EXPECT_EQ(loose->Collection(), &b);
}

// ---- TInterfacedObject ----

struct ITestThing : IUnknown {
    ZV_INTERFACE_IID("{6B1A2C3D-0000-4000-8000-000000000001}")
    virtual Integer Value() = 0;
};

// Keeps a count of living objects in an integer of the caller, which lets a test see when the last
// reference frees the object. That integer must outlive the object.
class TThing : public TInterfacedObject, public ITestThing {
public:
    explicit TThing(int& alive) : alive_(alive) { ++alive_; }
    ~TThing() override { --alive_; }
    ZV_IUNKNOWN_IMPL
    Integer Value() override { return 42; }
    bool GetInterface(const TIID& iid, void** obj) override {
        if (iid == ITestThing::IID() || iid == IUnknown::IID()) {
            *obj = static_cast<ITestThing*>(this);
            // The pointer handed out counts as a reference, which the receiver later releases.
            // Without this step the object would be freed while a caller still held it.
            AddRefImpl();
            return true;
        }
        return TInterfacedObject::GetInterface(iid, obj);
    }

private:
    int& alive_;
};

// An interface on a component whose life is ruled by its owner. GetInterface hands out the pointer
// without adding a reference, unlike TThing.
class TServiceComponent : public TComponent, public ITestThing {
public:
    explicit TServiceComponent(TComponent* owner) : TComponent(owner) {}
    ZV_COMPONENT_IUNKNOWN
    Integer Value() override { return 7; }
    bool GetInterface(const TIID& iid, void** obj) override {
        if (iid == ITestThing::IID()) {
            *obj = static_cast<ITestThing*>(this);
            return true;
        }
        return TComponent::GetInterface(iid, obj);
    }
};

TEST(TComponentTest, InterfacesWithoutCounting) {
    auto* owner = new TComponent(nullptr);
    auto* c = new TServiceComponent(owner);
    {
        // The block ends p before the owner is deleted; otherwise p would release an object that
        // is already gone.
        ComPtr<ITestThing> p = QueryTo<ITestThing>(static_cast<ITestThing*>(c));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Value(), 7);
        // Starts out non-null, so the check below proves that a failed query clears the output.
        // IUnknown is not among the interfaces this class answers itself, and the base refuses it.
        void* none = &none;
        EXPECT_EQ(c->QueryInterface(IUnknown::IID(), &none), E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
    }
    EXPECT_EQ(owner->ComponentCount(), 1);  // releasing the interface freed nothing
    delete owner;                           // the owner frees it (ASan checks)
}

// The first pointer and the queried one each hold a reference. The object survives until both
// leave the block, when the count of living objects drops from 1 to 0.
TEST(TInterfacedObjectTest, LastReleaseFrees) {
    int alive = 0;
    {
        ComPtr<ITestThing> p(new TThing(alive));
        EXPECT_EQ(alive, 1);
        ComPtr<ITestThing> q = QueryTo<ITestThing>(p.Get());
        EXPECT_EQ(q->Value(), 42);
        ComPtr<ITestThing> none;
        // An unknown interface id leaves the output pointer empty, so it has nothing to release at
        // the end of the block.
        EXPECT_EQ(
            p->QueryInterface(MakeGUID("{6B1A2C3D-0000-4000-8000-000000000002}"), none.PutVoid()),
            E_NOINTERFACE);
    }
    EXPECT_EQ(alive, 0);
}

}  // namespace
