// Modal modules and the modal container: the template's actions and project hand-over, the
// DB template's connection, and the container's navigation among OLE-hosted child modules
// (a recording OLE object that also answers the module contracts), its current id, object
// lookups, captions, automatic primary actions and failed children.
#include "FakeModules.h"
#include "FakeOleObject.h"
#include "common/UiFixture.h"
#include "modules/ax_BaseTemplate.h"
#include "modules/ax_ModalAggr.h"
#include "modules/ax_ModalTemplateDB.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"

namespace {

using Lines = std::vector<std::string>;

// The fixture's SetUp registers a factory for kChildA and kChildB. kNobody gets none, so creating
// an object of that class must fail, which the lookup and failure tests depend on.
const TCLSID kChildA = MakeGUID("{6B1E3C70-2A4D-4E5F-8A9B-0C1D2E3F4A01}");
const TCLSID kChildB = MakeGUID("{6B1E3C70-2A4D-4E5F-8A9B-0C1D2E3F4A02}");
const TCLSID kNobody = MakeGUID("{6B1E3C70-2A4D-4E5F-8A9B-0C1D2E3F4AFF}");

// An OLE object that is also a module: actions 1..5 enabled, properties from a table.
class TFakeOleModule : public TFakeOleObject, public IAxObject, public IAxInfo {
public:
    ZV_CLASS(TFakeOleModule, TFakeOleObject)
    ZV_IUNKNOWN_IMPL
    TFakeOleModule(Lines& log, std::string name) : TFakeOleObject(log), name_(std::move(name)) {}
    // The two module contracts are answered here and anything else goes to the OLE object's own
    // table. Each contract is a separate base with its own address, so the cast must name the base
    // before the pointer is stored through void**. The caller receives a counted reference.
    bool GetInterface(const TIID& iid, void** obj) override {
        IUnknown* p = nullptr;
        if (iid == IAxObject::IID()) p = static_cast<IAxObject*>(this);
        if (iid == IAxInfo::IID()) p = static_cast<IAxInfo*>(this);
        if (!p) return TFakeOleObject::GetInterface(iid, obj);
        p->AddRef();
        *obj = p;
        return true;
    }
    // COM out-parameters carry a counted reference, so the stored pointer is AddRef'ed for the
    // caller. With no project set, the answer is a null pointer and still S_OK.
    HRESULT Get_ProjectRaw(IUnknown** p) override {
        *p = project.Get();
        if (*p) (*p)->AddRef();
        return S_OK;
    }
    HRESULT Set_ProjectRaw(IUnknown* p) override {
        // The log tells connecting from disconnecting: "A1 Set_Project" for a project, "A1
        // Set_Project(nil)" for null. Tests compare these strings exactly, so the wording is part
        // of their contract.
        Log(name_ + (p ? " Set_Project" : " Set_Project(nil)"));
        project = p;
        return S_OK;
    }
    HRESULT Get_ParentRaw(IUnknown** p) override {
        *p = parent.Get();
        if (*p) (*p)->AddRef();
        return S_OK;
    }
    // Logged separately from the project, because a test checks that the parent arrives before the
    // project.
    HRESULT Set_ParentRaw(IUnknown* p) override {
        Log(name_ + (p ? " Set_Parent" : " Set_Parent(nil)"));
        parent = p;
        return S_OK;
    }
    // The range is inclusive: id 5 gives -1, the COM form of true, and id 6 gives 0.
    HRESULT CanActionRaw(Integer id, const Variant&, WordBool* e) override {
        *e = id >= 1 && id <= 5 ? -1 : 0;
        return S_OK;
    }
    HRESULT ExecActionRaw(Integer id, const Variant&, Variant* r) override {
        // Gives entries such as "A1 Exec1", which the automatic action test counts to see how
        // often a child ran.
        Log(name_ + " Exec" + std::to_string(id));
        *r = Variant();
        return S_OK;
    }
    // The table is read at each call, so a test may change a property after the child was made and
    // see whether the container asks again. An unknown name answers Unassigned with S_OK, not an
    // error.
    HRESULT Get_PropRaw(const Variant& id, Variant* v) override {
        auto it = info.find(id.AsString());
        *v = it == info.end() ? Variant() : it->second;
        return S_OK;
    }
    HRESULT Set_PropRaw(const Variant&, const Variant&) override { return S_OK; }
    HRESULT GetResultRaw(const Variant&, void*, Variant* r) override {
        *r = result;
        return S_OK;
    }
    // Keyed by property name, such as "Caption" or "AxSize". Values the container reads while
    // making the child have to be put in from onMake; later ones can be set through the made list.
    std::map<AnsiString, Variant> info;
    Variant result;
    // Counted references. Tests read them to see what the container handed over, and setting null
    // releases them.
    ComPtr<IUnknown> project, parent;
    const std::string& Name() const { return name_; }

private:
    std::string name_;
};

// A project with the host's child initialiser.
class TInitProject : public TInterfacedObject, public IAxInit {
public:
    ZV_CLASS(TInitProject, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    explicit TInitProject(Lines& log) : log_(log) {}
    // Only IAxInit is added to the base's answers. This is what sets the project apart from
    // TFakeProject, whose children are expected to stay unconnected.
    bool GetInterface(const TIID& iid, void** obj) override {
        if (iid != IAxInit::IID()) return TInterfacedObject::GetInterface(iid, obj);
        *obj = static_cast<IAxInit*>(this);
        AddRef();
        return true;
    }
    // The key must be an array whose element 0 is the class id text and element 1 the child's own
    // id. An Unassigned id is logged as "-"; id 4 gives "InitObject {...} 4 " followed by the
    // flags. The entry is written before the result is chosen, so a failed call is logged too.
    HRESULT InitObjectRaw(IUnknown*, const Variant& key, Integer flags, Integer* r) override {
        std::string k = VarArrayGet(key, {0}).AsString();
        Variant id = VarArrayGet(key, {1});
        log_.push_back("InitObject " + k + " " + (id.IsEmpty() ? "-" : id.AsString()) + " " +
                       std::to_string(flags));
        *r = 0;
        // Read at each call, so one project can refuse a child and accept the next after the test
        // flips the flag.
        return fail ? E_FAIL : S_OK;
    }
    bool fail = false;

private:
    // Held by reference: the list has to outlive the project and whoever still holds a reference
    // to it.
    Lines& log_;
};

// A container that logs its activation hooks.
class TTestAggr : public TaxModalAggr {
public:
    ZV_COMPONENT(TTestAggr, TaxModalAggr)
    explicit TTestAggr(TComponent* owner) : TaxModalAggr(owner) {}
    // Replaces the base hook without calling it. Nothing is recorded until a test points log at a
    // list.
    void InternalActivateObject(TAxControlX*, Integer flags) override {
        if (log) log->push_back("activate " + std::to_string(flags));
    }
    void InternalDeactivateObject(Integer flags) override {
        if (log) log->push_back("deactivate " + std::to_string(flags));
    }
    Lines* log = nullptr;
};

// Each test gets a fresh container under Application and two registered child classes. Factories
// record the objects they create in made, and the helpers translate the container's state into
// names such as "A1", so expectations can be written as plain text.
struct ModalFixture : TUiFixture {
    Lines log;
    // Borrowed pointers in order of creation, never removed, so made[0] stays the first object
    // even after a child is destroyed. Code that walks the whole list should only compare the
    // pointers until one matches a live child.
    std::vector<TFakeOleModule*> made;
    std::map<TCLSID, std::string, bool (*)(const TCLSID&, const TCLSID&)> names{
        [](const TCLSID& a, const TCLSID& b) { return GUIDToString(a) < GUIDToString(b); }};
    std::vector<DWORD> cookies;
    std::vector<ComPtr<TSimpleClassFactory>> factories;
    TTestAggr* aggr = nullptr;
    // Runs inside the factory after the object is recorded and before the container receives it.
    // That is the one moment to prepare properties the container reads during creation.
    std::function<void(TFakeOleModule*)> onMake;

    void SetUp() override {
        TUiFixture::SetUp();
        Register(kChildA, "A");
        Register(kChildB, "B");
        aggr = new TTestAggr(Application);
        // A known starting size: the sizing test checks that 300 by 200 is kept or replaced.
        aggr->SetBounds(50, 50, 300, 200);
    }
    // The container goes first, while its children's classes are still registered and the UI
    // environment still exists. Then the class registrations are revoked, and the base fixture is
    // torn down last.
    void TearDown() override {
        delete aggr;
        for (DWORD c : cookies) CoRevokeClassObject(c);
        TUiFixture::TearDown();
    }
    void Register(const TCLSID& id, const std::string& name) {
        // The name is captured by value because the factory outlives this call. The number counts
        // all objects made, not those of one class, so a B child made after A1 is B2. It is
        // computed before push_back, hence the + 1.
        ComPtr<TSimpleClassFactory> f = new TSimpleClassFactory([this, name]() -> IUnknown* {
            auto* m = new TFakeOleModule(log, name + std::to_string(made.size() + 1));
            made.push_back(m);
            if (onMake) onMake(m);
            // The object has several IUnknown bases at different addresses. Going through
            // IOleObject fixes which one is returned, and the helpers cast the same way before
            // comparing.
            return static_cast<IOleObject*>(m);
        });
        DWORD cookie = 0;
        // REGCLS_MULTIPLEUSE lets one registration serve any number of creations. The cookie is
        // the only handle for revoking it, so it is kept for TearDown.
        CoRegisterClassObject(id, static_cast<IClassFactory*>(f.Get()), CLSCTX_INPROC_SERVER,
                              REGCLS_MULTIPLEUSE, &cookie);
        cookies.push_back(cookie);
        factories.push_back(f);
    }
    // Builds the two-element form of an id, [class id text, child id]. Text below builds the short
    // form, with the class alone.
    static Variant Key(const TCLSID& g, const Variant& id) {
        return VarArrayOf({Variant(WideOf(GUIDToString(g))), id});
    }
    static Variant Text(const TCLSID& g) { return Variant(WideOf(GUIDToString(g))); }
    // The child whose object is m (nil when none).
    TAxControlX* ChildOf(TFakeOleModule* m) {
        for (TAxControlX* c : aggr->Children())
            if (c->OleObject() == static_cast<IOleObject*>(m)) return c;
        return nullptr;
    }
    // Which made objects' children are visible, as names.
    std::string Visible() {
        // Names are joined with commas in the order of the container's children. Expecting just
        // "A2" therefore also proves that A1 is hidden.
        std::string s;
        for (TAxControlX* c : aggr->Children())
            for (TFakeOleModule* m : made)
                if (c->OleObject() == static_cast<IOleObject*>(m) && c->Visible())
                    s += (s.empty() ? "" : ",") + m->Name();
        return s;
    }
    // "-" stands for no current child, and also for one whose object did not come from the
    // fixture's factories.
    std::string Current() {
        TAxControlX* c = aggr->CurrentChild();
        for (TFakeOleModule* m : made)
            if (c && c->OleObject() == static_cast<IOleObject*>(m)) return m->Name();
        return "-";
    }
};

// The steps share one container and build on each other, so their order matters. The count tells
// whether a step made a child or found one: A with 1 and 2 makes two, the 16-bit 2 and the double
// 1.0 match those, and the text "1" makes a third.
TEST_F(ModalFixture, NavigationAmongChildren) {
    struct Step {
        const char* what;
        Variant id;
        Variant param;  // action 105 before the step (Unassigned: untouched)
        size_t count;
        const char* current;
        const char* visible;
    };
    const Variant none;
    const Step steps[] = {
        {"[A,1] makes the first child", Key(kChildA, Variant(Integer(1))), none, 1, "A1", "A1"},
        {"[A,2] makes a second, the first hidden", Key(kChildA, Variant(Integer(2))), none, 2, "A2",
         "A2"},
        {"[A,1] shows the first again", Key(kChildA, Variant(Integer(1))), none, 2, "A1", "A1"},
        {"the same id as a 16-bit integer", Key(kChildA, Variant(int16_t(2))), none, 2, "A2", "A2"},
        {"the same id as a double", Key(kChildA, Variant(1.0)), none, 2, "A1", "A1"},
        {"a text id is another id", Key(kChildA, Variant("1")), none, 3, "A3", "A3"},
        {"the class id text with Param 7 looks for (A,7)", Text(kChildA), Variant(Integer(7)), 4,
         "A4", "A4"},
        {"[B, Null] makes a B child", Key(kChildB, Null), none, 5, "B5", "B5"},
        {"[B, Unassigned] finds the child with a Null id", Key(kChildB, Variant()), none, 5, "B5",
         "B5"},
        {"Null navigates again to the current id", Null, none, 5, "B5", "B5"},
        {"[A,7] finds the child made by the text", Key(kChildA, Variant(Integer(7))), none, 5, "A4",
         "A4"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // The parameter stays set for later steps, which is why the value 7 is given only once.
        // Later steps name their ids in full or navigate to the current one.
        if (!s.param.IsEmpty()) aggr->ExecAction(105, s.param);
        ComPtr<IUnknown> obj = aggr->Navigate(s.id);
        EXPECT_EQ(aggr->ObjectsCount(), Integer(s.count));
        EXPECT_EQ(Current(), s.current);
        EXPECT_EQ(Visible(), s.visible);
        ASSERT_TRUE(obj);
        // Navigate must return the object of the child it made current, not merely some object of
        // the right class.
        EXPECT_EQ(obj.Get(), static_cast<IUnknown*>(aggr->CurrentChild()->OleObject()));
    }
}

// The id has two shapes: plain class text when the child has no id of its own, and a two-element
// array when it has one.
TEST_F(ModalFixture, CurrentIdShapes) {
    EXPECT_TRUE(aggr->CurrentId().IsEmpty());
    aggr->Navigate(Text(kChildA));
    Variant id = aggr->CurrentId();
    EXPECT_EQ(id.VType(), varOleStr);
    EXPECT_EQ(id.AsString(), GUIDToString(kChildA));
    aggr->Navigate(Key(kChildA, Variant(Integer(5))));
    id = aggr->CurrentId();
    ASSERT_TRUE(VarIsArray(id));
    // Bounds 0 and 1 are part of the contract: readers such as InitObjectRaw index the elements as
    // 0 and 1.
    EXPECT_EQ(VarArrayLowBound(id, 1), 0);
    EXPECT_EQ(VarArrayHighBound(id, 1), 1);
    EXPECT_EQ(VarArrayGet(id, {0}).AsString(), GUIDToString(kChildA));
    EXPECT_EQ(VarArrayGet(id, {1}).AsInteger(), 5);
    // An error variant (an omitted parameter) counts as no id.
    aggr->Navigate(Key(kChildB, Variant::OfError(Integer(DISP_E_PARAMNOTFOUND))));
    EXPECT_EQ(aggr->CurrentId().VType(), varOleStr);
    // Through the contract, as a host sees it.
    Variant viaItf;
    ASSERT_EQ(static_cast<IAxContainer*>(aggr)->CurrentIdRaw(&viaItf), S_OK);
    EXPECT_EQ(viaItf.AsString(), GUIDToString(kChildB));
}

// The three children are A with 1, B with 1 and A with 2, and the last is current. Two children of
// class A let the test see which one a lookup by class alone picks.
TEST_F(ModalFixture, ObjectLookups) {
    aggr->Navigate(Key(kChildA, Variant(Integer(1))));
    aggr->Navigate(Key(kChildB, Variant(Integer(1))));
    aggr->Navigate(Key(kChildA, Variant(Integer(2))));
    ASSERT_EQ(made.size(), 3u);
    auto is = [](const ComPtr<IUnknown>& u, TFakeOleModule* m) {
        // Compares through the same base the factory returned; another IUnknown base of the same
        // object would have a different address.
        return u.Get() == static_cast<IUnknown*>(static_cast<IOleObject*>(m));
    };
    EXPECT_TRUE(is(aggr->GetObject(Variant(Integer(0))), made[0]));
    EXPECT_TRUE(is(aggr->GetObject(Variant(Integer(1))), made[1]));
    EXPECT_TRUE(is(aggr->GetObject(Variant(int16_t(2))), made[2]));
    // With three children the valid indexes are 0 to 2. The first one past the end, a larger one
    // and a negative one all answer an empty pointer and do not raise.
    EXPECT_FALSE(aggr->GetObject(Variant(Integer(3))));
    EXPECT_FALSE(aggr->GetObject(Variant(Integer(5))));
    EXPECT_FALSE(aggr->GetObject(Variant(Integer(-1))));
    // The class alone gives A1, the earlier A child, even though the other A child is the current
    // one.
    EXPECT_TRUE(is(aggr->GetObject(Text(kChildA)), made[0]));
    EXPECT_TRUE(is(aggr->GetObject(Text(kChildB)), made[1]));
    EXPECT_FALSE(aggr->GetObject(Text(kNobody)));
    // Null and Unassigned both mean the current child, here the third.
    EXPECT_TRUE(is(aggr->GetObject(Null), made[2]));
    EXPECT_TRUE(is(aggr->GetObject(Variant()), made[2]));
    // Text that cannot be read as a class id raises, unlike a well-formed id that matches no
    // child.
    EXPECT_THROW(aggr->GetObject(Variant(WideString(u"not a GUID"))), EConvertError);
    // Actions 120 and 121 answer interfaces; the container's own query reaches the object.
    Variant v = aggr->ExecAction(120, Variant(Integer(1)));
    EXPECT_EQ(v.VType(), varUnknown);
    EXPECT_TRUE(is(VarToInterface(v), made[1]));
    v = aggr->ExecAction(121, Key(kChildB, Variant(Integer(1))));
    EXPECT_TRUE(is(VarToInterface(v), made[1]));
    void* p = nullptr;
    HRESULT res = E_FAIL;
    // Two results are involved: the call's own HRESULT, and in res the outcome of the query on the
    // current object.
    ASSERT_EQ(aggr->CurrentObjectQueryInterfaceRaw(IOleControl::IID(), &p, &res), S_OK);
    EXPECT_EQ(res, S_OK);
    ASSERT_NE(p, nullptr);
    // A successful query hands over a reference, so it must be released or the child would outlive
    // its container.
    static_cast<IUnknown*>(p)->Release();
    Integer n = 0;
    aggr->ObjectsCountRaw(&n);
    EXPECT_EQ(n, 3);
}

TEST_F(ModalFixture, NoCurrentObject) {
    // Starts as a non-null value so that the later check proves the call clears it. With no
    // current child the call itself succeeds and res becomes S_FALSE.
    void* p = reinterpret_cast<void*>(1);
    HRESULT res = E_FAIL;
    ASSERT_EQ(aggr->CurrentObjectQueryInterfaceRaw(IOleControl::IID(), &p, &res), S_OK);
    EXPECT_EQ(res, S_FALSE);
    EXPECT_EQ(p, nullptr);
    EXPECT_FALSE(aggr->CurrentObject());
    EXPECT_EQ(aggr->GetAxControl(), nullptr);
}

TEST_F(ModalFixture, CaptionFollowsTheChildUnlessFixed) {
    aggr->Navigate(Key(kChildA, Variant(Integer(1))));
    made[0]->info["Caption"] = Variant("first");
    // The caption was asked (empty) at the first showing; it is asked again next time.
    aggr->Navigate(Key(kChildB, Variant(Integer(1))));
    made[1]->info["Caption"] = Variant("second");
    aggr->Navigate(Key(kChildA, Variant(Integer(1))));
    EXPECT_EQ(aggr->Caption(), "first");
    aggr->Navigate(Key(kChildB, Variant(Integer(1))));
    EXPECT_EQ(aggr->Caption(), "second");
    // Cached once not empty.
    made[1]->info["Caption"] = Variant("changed");
    // Navigating to the current child again does not replace the caption already read, so
    // "changed" must not appear.
    aggr->Navigate(Null);
    EXPECT_EQ(aggr->Caption(), "second");
    aggr->SetCaption("Fixed");
    EXPECT_TRUE(aggr->CaptionFixed());
    aggr->Navigate(Key(kChildA, Variant(Integer(1))));
    EXPECT_EQ(aggr->Caption(), "Fixed");
    // Action 103 without a value only reads the caption. With a value, as further down, it sets
    // and fixes it, so the next navigation leaves "By action" in place.
    EXPECT_EQ(aggr->ExecAction(103, Variant()).AsString(), "Fixed");
    // An empty caption lets it follow the child again, at once.
    aggr->SetCaption("");
    EXPECT_FALSE(aggr->CaptionFixed());
    // Child A is current, so its caption appears without another navigation.
    EXPECT_EQ(aggr->Caption(), "first");
    EXPECT_EQ(aggr->ExecAction(103, Variant("By action")).AsString(), "By action");
    aggr->Navigate(Key(kChildB, Variant(Integer(1))));
    EXPECT_EQ(aggr->Caption(), "By action");
}

TEST_F(ModalFixture, SizeFromTheChild) {
    // Not an array: the form keeps its size.
    onMake = [](TFakeOleModule* m) { m->info["AxSize"] = Variant(Integer(640)); };
    aggr->Navigate(Key(kChildA, Variant(Integer(1))));
    EXPECT_EQ(aggr->Width(), 300);
    EXPECT_EQ(aggr->Height(), 200);
    // An array sizes the form when the child is made (not when it is shown again).
    onMake = [](TFakeOleModule* m) {
        m->info["AxSize"] = VarArrayOf({Variant(Integer(500)), Variant(Integer(400))});
    };
    aggr->Navigate(Key(kChildB, Variant(Integer(9))));
    EXPECT_EQ(aggr->Width(), 500);
    EXPECT_EQ(aggr->Height(), 400);
    // Puts back 300 by 200 so a second sizing would show: if AxSize were applied again when B
    // returns, the width would be 500.
    aggr->SetBounds(50, 50, 300, 200);
    aggr->Navigate(Key(kChildA, Variant(Integer(1))));
    aggr->Navigate(Key(kChildB, Variant(Integer(9))));
    EXPECT_EQ(aggr->Width(), 300);
    // The child fills the client area.
    EXPECT_EQ(aggr->CurrentChild()->Align(), alClient);
    EXPECT_EQ(aggr->CurrentChild()->Parent(), aggr);
}

// The action belongs to the first show after a child is made, not to navigation. The log is
// cleared before each show so that only entries from that show are counted.
TEST_F(ModalFixture, AutoExecRunsEachChildOnce) {
    aggr->Navigate(Key(kChildA, Variant(Integer(1))));
    log.clear();
    aggr->Show();
    EXPECT_EQ(std::count(log.begin(), log.end(), "A1 Exec1"), 1);
    aggr->Hide();
    log.clear();
    aggr->Show();
    EXPECT_EQ(std::count(log.begin(), log.end(), "A1 Exec1"), 0);
    aggr->Hide();
    // Off: a new child does not run; on again, it runs at the next show, once.
    EXPECT_FALSE(aggr->ExecAction(900, Variant(false)).AsBoolean());
    aggr->Navigate(Key(kChildB, Variant(Integer(1))));
    log.clear();
    aggr->Show();
    aggr->Hide();
    EXPECT_EQ(std::count(log.begin(), log.end(), "B2 Exec1"), 0);
    WordBool on = 0;
    aggr->Set_AutoExecRaw(-1);
    aggr->Get_AutoExecRaw(&on);
    EXPECT_NE(on, 0);
    // B2 was made and shown while the flag was off, so its run is still owed. Two shows follow,
    // and the count of 1 proves the second adds nothing.
    aggr->Show();
    aggr->Hide();
    aggr->Show();
    EXPECT_EQ(std::count(log.begin(), log.end(), "B2 Exec1"), 1);
    // The child control's Tag is 1 once its automatic action has run.
    EXPECT_EQ(aggr->CurrentChild()->Tag(), 1);
}

TEST_F(ModalFixture, ChildrenAreInitialisedThroughTheProject) {
    ComPtr<TInitProject> project = new TInitProject(log);
    // The hooks, the project and the modules all write to one list, which makes the order between
    // them testable.
    aggr->log = &log;
    aggr->Set_Project(static_cast<IAxInit*>(project.Get()));
    log.clear();
    aggr->Navigate(Key(kChildA, Variant(Integer(4))));
    const std::string key = GUIDToString(kChildA);
    // The expected order is activation, the project's initialiser, the parent, the project, then
    // deactivation. A child therefore already knows its parent when the project reaches it.
    const Lines expected{"activate -2147483648", "InitObject " + key + " 4 16776960",
                         "A1 Set_Parent", "A1 Set_Project", "deactivate -2147483648"};
    Lines seen;
    // The OLE object also logs its own hosting calls to this list. Only the entries whose order
    // matters here are kept.
    for (const std::string& l : log)
        if (l.rfind("activate", 0) == 0 || l.rfind("deactivate", 0) == 0 ||
            l.rfind("InitObject", 0) == 0 || l.rfind("A1 Set_", 0) == 0)
            seen.push_back(l);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(made[0]->parent.Get(), static_cast<IUnknown*>(static_cast<IModalAggrForm*>(aggr)));

    // A new project connects every child anew and navigates again; nil disconnects them.
    aggr->Navigate(Key(kChildB, Variant(Integer(1))));
    ComPtr<TInitProject> other = new TInitProject(log);
    log.clear();
    aggr->Set_Project(static_cast<IAxInit*>(other.Get()));
    // A1 is hidden at this point, so checking both objects shows that the new project reaches
    // every child and not just the current one.
    EXPECT_EQ(made[0]->project.Get(), static_cast<IUnknown*>(static_cast<IAxInit*>(other.Get())));
    EXPECT_EQ(made[1]->project.Get(), static_cast<IUnknown*>(static_cast<IAxInit*>(other.Get())));
    EXPECT_EQ(Current(), "B2");
    aggr->Set_Project(nullptr);
    EXPECT_EQ(made[0]->project, nullptr);
    EXPECT_EQ(made[1]->project, nullptr);
}

TEST_F(ModalFixture, WithoutAnInitialiserChildrenAreNotConnected) {
    Lines plog;
    ComPtr<TFakeProject> project = new TFakeProject(plog);
    // This project is handed over without IAxInit. The child is still created, but receives
    // neither project nor parent.
    aggr->Set_Project(static_cast<IResources*>(project.Get()));
    log.clear();
    aggr->Navigate(Key(kChildA, Variant(Integer(4))));
    EXPECT_EQ(made[0]->project, nullptr);
    EXPECT_EQ(made[0]->parent, nullptr);
}

TEST_F(ModalFixture, FailedChildrenAreForgotten) {
    // A class nobody registered: navigation fails and the current id is none again.
    aggr->Navigate(Key(kChildA, Variant(Integer(1))));
    // The failed request drops the current id as well as the current child, so a later Null does
    // not retry it. A1 stays in the list, which keeps the count at 1.
    EXPECT_THROW(aggr->Navigate(Key(kNobody, Variant(Integer(1)))), EOleSysError);
    EXPECT_TRUE(aggr->CurrentId().IsEmpty());
    EXPECT_EQ(aggr->ObjectsCount(), 1);
    EXPECT_EQ(aggr->CurrentChild(), nullptr);
    EXPECT_THROW(aggr->Navigate(Variant(WideString(u"{bad"))), EConvertError);

    // The host fails to initialise a child: its control goes, the next request makes a new
    // one.
    ComPtr<TInitProject> project = new TInitProject(log);
    project->fail = true;
    aggr->Set_Project(static_cast<IAxInit*>(project.Get()));
    bool failedAlive = true;
    // The flag is a local captured by reference, so onMake is reset before the next child is made.
    // It is expected to turn false when the refused object is destroyed.
    onMake = [&](TFakeOleModule* m) { m->alive = &failedAlive; };
    EXPECT_THROW(aggr->Navigate(Key(kChildB, Variant(Integer(1)))), Exception);
    onMake = nullptr;
    EXPECT_FALSE(failedAlive);  // its control freed, the object let go
    EXPECT_EQ(aggr->ObjectsCount(), 1);
    EXPECT_TRUE(aggr->CurrentId().IsEmpty());
    project->fail = false;
    aggr->Navigate(Key(kChildB, Variant(Integer(1))));
    EXPECT_EQ(aggr->ObjectsCount(), 2);
    // made also counts the refused object, so the replacement is the third one and is called B3,
    // although the container holds only two children.
    EXPECT_EQ(made.size(), 3u);
    EXPECT_EQ(Current(), "B3");
    // Through the contract the failure is an HRESULT with the error's text.
    IUnknown* obj = nullptr;
    // A negative HRESULT means failure. Unlike Navigate, the contract call must not let an
    // exception out, and the out pointer stays null.
    EXPECT_LT(aggr->NavigateRaw(Key(kNobody, Null), &obj), 0);
    EXPECT_EQ(obj, nullptr);
}

TEST_F(ModalFixture, RemovedCurrentChildIsCleared) {
    aggr->Navigate(Key(kChildA, Variant(Integer(1))));
    TAxControlX* c = aggr->CurrentChild();
    ASSERT_NE(c, nullptr);
    // The control is destroyed without going through the container. The container must drop it
    // from both its list and its current child, or CurrentChild would point at freed memory.
    delete c;
    EXPECT_EQ(aggr->CurrentChild(), nullptr);
    EXPECT_EQ(aggr->ObjectsCount(), 0);
    // The current id still names it: the next request makes it again.
    EXPECT_TRUE(aggr->CurrentObject());
    EXPECT_EQ(aggr->ObjectsCount(), 1);
}

TEST_F(ModalFixture, DoneDisconnectsAndFreesEveryChild) {
    ComPtr<TInitProject> project = new TInitProject(log);
    aggr->Set_Project(static_cast<IAxInit*>(project.Get()));
    aggr->Navigate(Key(kChildA, Variant(Integer(1))));
    aggr->Navigate(Key(kChildB, Variant(Integer(1))));
    bool aliveA = true, aliveB = true;
    // Flags are attached after creation, since nothing is destroyed before the disconnect. They
    // tell destruction of the objects from mere removal from the list.
    made[0]->alive = &aliveA;
    made[1]->alive = &aliveB;
    log.clear();
    EXPECT_TRUE(DisconnectItf(static_cast<IModalAggrForm*>(aggr)));
    EXPECT_EQ(aggr->ObjectsCount(), 0);
    EXPECT_EQ(aggr->CurrentChild(), nullptr);
    EXPECT_FALSE(aliveA);
    EXPECT_FALSE(aliveB);
    // Each child, hidden or current, has to be told to let go of the project before it is freed.
    EXPECT_NE(std::find(log.begin(), log.end(), "A1 Set_Project(nil)"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "B2 Set_Project(nil)"), log.end());
}

// Covers both the actions shared with the plain template and the container's own, such as 105,
// 120, 121 and 900, which the plain template refuses.
TEST_F(ModalFixture, ContainerActions) {
    struct Row {
        Integer id;
        bool enabled;
    };
    const Row rows[] = {{-1, true},  {0, true},   {1, true},   {2, false},
                        {3, true},   {4, true},   {5, true},   {6, false},
                        {100, true}, {103, true}, {105, true}, {120, true},
                        {121, true}, {800, true}, {900, true}, {901, false}};
    for (const Row& r : rows) EXPECT_EQ(aggr->CanAction(r.id), r.enabled) << r.id;
    // The answer is Unassigned and not Null, so a Null argument is not stored. After 3 is set, an
    // Unassigned argument likewise only reads it back.
    EXPECT_TRUE(aggr->ExecAction(105, Null).IsEmpty());
    EXPECT_EQ(aggr->ExecAction(105, Variant(Integer(3))).AsInteger(), 3);
    EXPECT_EQ(aggr->ExecAction(105, Variant()).AsInteger(), 3);
    EXPECT_TRUE(aggr->Param() == Variant(Integer(3)));
    // The late-bound names reach the container's own actions.
    ComPtr<IDispatch> d = QueryTo<IDispatch>(static_cast<IModalAggrForm*>(aggr));
    ASSERT_TRUE(d);
    // Called without an argument, the name only reads the value; a new container has it switched
    // on.
    Variant r = DispatchInvoke(d.Get(), "АвтоЗапуск"_z, DISPATCH_METHOD);
    EXPECT_TRUE(r.AsBoolean());
}

// ---- the modal template

class TTestModal : public TaxModalTemplateDB {
public:
    ZV_COMPONENT(TTestModal, TaxModalTemplateDB)
    explicit TTestModal(TComponent* owner) : TaxModalTemplateDB(owner) {}
    // Records each component the template formats, then lets the base do its work. The list shows
    // which components were visited and in what order.
    void SetCompFormat(TComponent* c) override {
        formatted.push_back(c->Name());
        TaxModalTemplateDB::SetCompFormat(c);
    }
    std::vector<AnsiString> formatted;
};

struct ModalTemplateFixture : TUiFixture {
    TaxModalTemplate* m = nullptr;
    void SetUp() override {
        TUiFixture::SetUp();
        m = new TaxModalTemplate(Application);
        // The name matters: modal scripts are looked up by it in the show test.
        m->SetName("Modal1");
    }
    void TearDown() override {
        delete m;
        TUiFixture::TearDown();
    }
};

TEST_F(ModalTemplateFixture, ActionsTable) {
    Lines events;
    m->DoPrimary = [&](TObject*) { events.push_back("primary"); };
    m->OnActivateInterface = [&](TObject*) { events.push_back("activate"); };
    m->OnDeactivateInterface = [&](TObject*) { events.push_back("deactivate"); };
    struct Row {
        Integer id;
        bool enabled;
        const char* event;
    };
    // A null event means the action must succeed without firing any of the three handlers. Events
    // are cleared per row, so an extra handler call fails the row that caused it.
    const Row rows[] = {{1, true, "primary"},    {3, true, nullptr},   {4, true, "activate"},
                        {5, true, "deactivate"}, {100, true, nullptr}, {103, true, nullptr}};
    for (const Row& r : rows) {
        events.clear();
        EXPECT_EQ(m->CanAction(r.id), r.enabled) << r.id;
        Variant v = m->ExecAction(r.id, Variant());
        EXPECT_EQ(events, r.event ? Lines{r.event} : Lines{}) << r.id;
        if (r.id == 100) {
            EXPECT_TRUE(v.AsBoolean());
        }
    }
    EXPECT_TRUE(m->CanAction(0));
    EXPECT_TRUE(m->CanAction(-5));
    EXPECT_TRUE(m->CanAction(800));
    for (Integer id : {2, 6, 101, 105, 120, 900}) EXPECT_FALSE(m->CanAction(id)) << id;
    // Id 0 is reported as enabled above and yet has no handler, so CanAction alone does not
    // promise that ExecAction works. All four ids must raise the same message, formatted with
    // their number.
    for (Integer id : {0, 2, 105, 900}) {
        try {
            m->ExecAction(id, Variant());
            // Reached only when no exception was raised. It records a failure but does not stop
            // the loop, so the remaining ids are still checked.
            ADD_FAILURE() << id;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), Format(_err_NoAction, {id})) << id;
        }
    }
    // 103 sets the caption from a given value only.
    EXPECT_EQ(m->ExecAction(103, Variant("Заголовок"_z)).AsString(), "Заголовок"_z);
    EXPECT_EQ(m->ExecAction(103, Null).AsString(), "Заголовок"_z);
    EXPECT_EQ(m->Caption(), "Заголовок"_z);
    // The contract answers no properties.
    Variant p("x");
    // p starts as "x", so an empty result shows that the call overwrote it. Setting a property
    // also answers S_OK but leaves the caption as it was.
    EXPECT_EQ(m->Get_PropRaw(Variant("Caption"), &p), S_OK);
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_EQ(m->Set_PropRaw(Variant("Caption"), Variant("y")), S_OK);
    EXPECT_EQ(m->Caption(), "Заголовок"_z);
    // The failure reaches a host as an HRESULT.
    Variant r;
    EXPECT_LT(m->ExecActionRaw(0, Variant(), &r), 0);
    // The late-bound xDoc still works.
    ComPtr<IDispatch> d = QueryTo<IDispatch>(static_cast<IModalForm*>(m));
    ASSERT_TRUE(d);
    EXPECT_NE(DispatchInvoke(d.Get(), "xDoc", DISPATCH_METHOD).AsString().find("ShowModal"),
              AnsiString::npos);
}

TEST_F(ModalTemplateFixture, ShowModalAndClose) {
    // The script stands in for the user: it runs when the form called Modal1 is shown modally and
    // sets the result that ends the call. It is cleared before another is installed.
    Application->SetModalScript("Modal1", [](TCustomForm& f) { f.SetModalResult(mrRetry); });
    EXPECT_EQ(m->ExecAction(800, Variant()).AsInteger(), mrRetry);
    Integer mr = 0;
    EXPECT_EQ(m->ShowModalRaw(&mr), S_OK);
    EXPECT_EQ(mr, mrRetry);
    Application->SetModalScript("Modal1", nullptr);
    // Named calls reach action 800 too.
    Application->SetModalScript("Modal1", [](TCustomForm& f) { f.SetModalResult(mrOk); });
    ComPtr<IDispatch> d = QueryTo<IDispatch>(static_cast<IModalForm*>(m));
    EXPECT_EQ(DispatchInvoke(d.Get(), "ПоказатьМодально"_z, DISPATCH_METHOD).AsInteger(), mrOk);
    Application->SetModalScript("Modal1", nullptr);
    EXPECT_EQ(m->ShowRaw(), S_OK);
    EXPECT_TRUE(m->Visible());
    // The form was shown without a modal loop here. Closing it must still hide it and keep the
    // result it was given.
    EXPECT_EQ(m->CloseModalRaw(mrAbort), S_OK);
    EXPECT_FALSE(m->Visible());
    EXPECT_EQ(m->ModalResult(), mrAbort);
    EXPECT_EQ(m->ShowRaw(), S_OK);
    EXPECT_EQ(m->HideRaw(), S_OK);
    EXPECT_FALSE(m->Visible());
    WideString msg(u"x");
    WordBool can = 0;
    // Both outputs start with the opposite of the expected values, so the call has to write the
    // empty message and the permission itself.
    EXPECT_EQ(m->CanClosePageRaw(&msg, mrCancel, &can), S_OK);
    EXPECT_TRUE(msg.empty());
    EXPECT_NE(can, 0);
}

TEST_F(ModalTemplateFixture, ProjectHandOver) {
    Lines plog;
    auto* t = new TTestModal(Application);
    auto* a = new TClientDataSet(t);
    a->SetName("Data1");
    auto* b = new TClientDataSet(t);
    b->SetName("Data2");
    TLocalConnection elsewhere(nullptr);
    // Data1 starts on another connection and Data2 on none, so the two cover replacing a server
    // and filling in an empty one.
    a->SetRemoteServer(&elsewhere);
    int initialized = 0;
    t->OnInitializeItf = [&](TObject*) { ++initialized; };
    ComPtr<TFakeProject> p1 = new TFakeProject(plog), p2 = new TFakeProject(plog);
    IUnknown* u1 = static_cast<IResources*>(p1.Get());
    t->Set_Project(u1);
    EXPECT_EQ(initialized, 1);
    // The data sets are formatted in the order they were created under the template.
    EXPECT_EQ(t->formatted, (std::vector<AnsiString>{"Data1", "Data2"}));
    // The DB template replaces a server bound elsewhere.
    EXPECT_EQ(a->RemoteServer(), t->LocalConnection());
    EXPECT_EQ(b->RemoteServer(), t->LocalConnection());
    // The same project again: the DB template does nothing.
    t->formatted.clear();
    // The second hand-over of the same project is recognised by its pointer: no event fires and no
    // component is formatted again. A different project below repeats the whole work.
    t->Set_Project(u1);
    EXPECT_EQ(initialized, 1);
    EXPECT_TRUE(t->formatted.empty());
    t->Set_Project(static_cast<IResources*>(p2.Get()));
    EXPECT_EQ(initialized, 2);
    EXPECT_EQ(t->formatted.size(), 2u);
    // Done closes the data and keeps no reference beyond the project's own.
    EXPECT_TRUE(DisconnectItf(static_cast<IModalForm*>(t)));
    EXPECT_EQ(t->Get_Project(), nullptr);
    // Deleted here and not left to Application: the template and its data sets must go before the
    // local connection and projects declared above them leave scope.
    delete t;

    // The plain template fires once for the same project given twice.
    auto* c = new TClientDataSet(m);
    c->SetName("Data3");
    int fired = 0;
    m->OnInitializeItf = [&](TObject*) { ++fired; };
    m->Set_Project(u1);
    m->Set_Project(u1);
    EXPECT_EQ(fired, 1);
    // Taking the project away fires no event. It also gives the reference back inside the test,
    // since m lives until TearDown while the project's log list does not.
    m->Set_Project(nullptr);
    EXPECT_EQ(fired, 1);
}

}  // namespace

// ---- the library's own page modules as children

namespace {

// A real page module created through COM by its class id. The test never holds a pointer to the
// page itself, so what it needs to know is counted in static members.
class TChildPage : public TaxTemplate {
public:
    ZV_COMPONENT(TChildPage, TaxTemplate)
    explicit TChildPage(TComponent* owner) : TaxTemplate(owner) {
        SetCaption("Страница"_z);
        SetBounds(0, 0, 240, 120);
        // The handler captures nothing and counts in a static, so it does not depend on the
        // lifetime of any one page.
        DoPrimary = [](TObject*) { ++primaries; };
        ++alive;
    }
    ~TChildPage() override { --alive; }
    static inline int primaries = 0;
    static inline int alive = 0;
};

TEST_F(ModalFixture, HostsTheLibrarysPageModules) {
    TComServer server;
    // A fresh id for each run cannot collide with the classes the fixture registers.
    const TCLSID pageId = CreateGUID();
    RegisterAxBase(&server, TChildPage::StaticClass(), pageId, tmApartment);
    ComPtr<TInitProject> project = new TInitProject(log);
    aggr->Set_Project(static_cast<IAxInit*>(project.Get()));
    // Statics keep their values between tests in one process, so the count is reset before the
    // page is made.
    TChildPage::primaries = 0;
    aggr->Navigate(Key(pageId, Variant(Integer(1))));
    TAxControlX* child = aggr->CurrentChild();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(TChildPage::alive, 1);
    EXPECT_EQ(aggr->Caption(), "Страница"_z);
    // The page is connected to the container's project and parent.
    ComPtr<IAxObject> page = QueryTo<IAxObject>(child->Object());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Get_Project().Get(),
              static_cast<IUnknown*>(static_cast<IAxInit*>(project.Get())));

    // Shown, the page's form lives in the container's window in place of the child control.
    aggr->Show();
    // Window handles are examined only after Show, when the child's window has been created.
    ASSERT_TRUE(child->HandleAllocated());
    HWND w = child->Handle();
    // The window answers to the child control and sits directly in the container, even though the
    // page's form is what it displays.
    EXPECT_EQ(TWinControl::FromHandle(w), child);
    EXPECT_EQ(GetParent(w), aggr->Handle());
    EXPECT_TRUE(IsWindowVisible(w));
    RECT r;
    GetClientRect(aggr->Handle(), &r);
    RECT pr;
    GetWindowRect(w, &pr);
    // One rectangle is in screen coordinates and the other in client coordinates, so only the
    // widths are compared, which do not depend on position.
    EXPECT_EQ(pr.Right - pr.Left, r.Right - r.Left);  // aligned to the client area
    // The automatic primary action ran once.
    EXPECT_EQ(TChildPage::primaries, 1);
    ComPtr<IAxInfo> info = QueryTo<IAxInfo>(child->Object());
    ASSERT_TRUE(info);
    // A second show must not run the page's primary action again.
    aggr->Hide();
    aggr->Show();
    EXPECT_EQ(TChildPage::primaries, 1);
    Variant c = info->Get_Prop(Variant(u"Caption"));
    EXPECT_EQ(c.AsString(), "Страница"_z);

    // Done disconnects and frees the child; the page goes with its control.
    page = nullptr;
    info = nullptr;
    EXPECT_TRUE(DisconnectItf(static_cast<IModalAggrForm*>(aggr)));
    EXPECT_EQ(aggr->ObjectsCount(), 0);
    EXPECT_EQ(TChildPage::alive, 0);
    EXPECT_FALSE(IsWindow(w));
    // A count of 1 shows that both the container and the page gave back their references to the
    // project.
    EXPECT_EQ(project->RefCount(), 1);  // nothing but the test keeps the project
}

}  // namespace
