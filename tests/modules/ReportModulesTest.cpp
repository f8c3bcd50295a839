// Server report modules: the action and rights tables, the menu taken from the module's own
// components, the project's tuner once per project, properties by name, the view object, and
// the DB template's connection and closing.
#include "FakeModules.h"
#include "modules/dmSrvReportTemplateDB.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Provider.h"
#include "platform/gui/MainMenu.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"

namespace {

// PropertiesAndView registers this id for TTestReport and expects it back from the class id
// property. The same value then serves as a well-formed GUID for ViewGUID.
const TCLSID kReportId = MakeGUID("{7C2F4D81-3B5E-4F60-9BAC-1D2E3F405B01}");

// A report whose closing can be made to fail on request, so that a test can see what the done
// action still does after an exception. With failClose left false it closes just as its base does.
class TTestReport : public TSrvReportTemplate {
public:
    ZV_COMPONENT(TTestReport, TSrvReportTemplate)
    explicit TTestReport(TComponent* owner) : TSrvReportTemplate(owner) {}
    // The base closing runs first, so the exception comes after the ordinary work. What a test
    // then observes is how the caller goes on when CloseConnections throws.
    void CloseConnections() override {
        TSrvReportTemplate::CloseConnections();
        if (failClose) throw Exception("close failed");
    }
    bool failClose = false;
};

// Selects the IAxObject base, through which the tests call the Raw methods that answer with an
// HRESULT. It is a plain upcast: no reference is added and the report still belongs to the test.
IAxObject* Ax(TSrvReportTemplate* r) {
    return static_cast<IAxObject*>(r);
}

// Asks every id whether it is enabled, then runs only the disabled ones inside the loop. Running
// the enabled ones there would fire the handlers and spoil the exact list of events compared
// afterwards.
TEST(ReportModule, ActionsTable) {
    TTestReport r(nullptr);
    std::vector<std::string> events;
    r.DoPrimary = [&](TObject*) { events.push_back("primary"); };
    r.OnActivateInterface = [&](TObject*) { events.push_back("activate"); };
    struct Row {
        Integer id;
        bool enabled;
    };
    const Row rows[] = {{-1, false}, {0, false},   {1, true},    {2, false},   {3, true},
                        {4, true},   {5, false},   {20, true},   {100, false}, {101, false},
                        {102, true}, {103, false}, {800, false}, {900, false}};
    for (const Row& row : rows) {
        WordBool e = 0;
        ASSERT_EQ(Ax(&r)->CanActionRaw(row.id, Variant(), &e), S_OK);
        EXPECT_EQ(e != 0, row.enabled) << row.id;
        if (!row.enabled) {
            try {
                r.ExecAction(row.id, Variant());
                // Reached only if ExecAction returned without throwing. ADD_FAILURE records the
                // failure and goes on, so the remaining rows are still checked.
                ADD_FAILURE() << row.id;
            } catch (const Exception& ex) {
                EXPECT_EQ(ex.Message(), Format(_err_NoAction, {row.id})) << row.id;
            }
        }
    }
    // Action 1 ends in DoPrimary and action 4 in OnActivateInterface, which gives the two events
    // in this order. ActivateInterfaceRaw reaches the second handler too, making three.
    r.ExecAction(1, Variant());
    r.ExecAction(4, Variant(Integer(5)));
    EXPECT_EQ(events, (std::vector<std::string>{"primary", "activate"}));
    EXPECT_EQ(static_cast<IAxReport*>(&r)->ActivateInterfaceRaw(Variant()), S_OK);
    EXPECT_EQ(events.size(), 3u);
    // Without a menu, a menu command finds nothing.
    EXPECT_FALSE(r.ExecAction(20, Variant(Integer(7))).AsBoolean());
    Variant res;
    // The Raw form turns the exception of a disabled id into a negative HRESULT instead of letting
    // it out.
    EXPECT_LT(Ax(&r)->ExecActionRaw(0, Variant(), &res), 0);
}

// Loads each rights text into a fresh report and asks about the right in two ways, through action
// 102 and through CanAccess, which must agree. Names match whole and without regard to case; only
// the value 1 grants, and -1 refuses even after an earlier 1.
TEST(ReportModule, RightsTable) {
    struct Row {
        const char* rights;
        const char* right;
        bool granted;
    };
    const Row rows[] = {
        {"Print=1", "Print", true},
        {"Print=1", "print", true},
        {"Print=-1", "Print", false},
        {"Print=1\r\nPrint=-1", "Print", false},  // denied wins, as for pages
        {"Print=0", "Print", false},
        {"PrintAll=1", "Print", false},
        {"Print=1", "PrintAll", false},
        {"", "Print", false},
        {"Export=1\r\nPrint=1", "Print", true},
    };
    for (const Row& row : rows) {
        TSrvReportTemplate r(nullptr);
        IAxAccess* a = static_cast<IAxAccess*>(&r);
        ASSERT_EQ(a->Set_AccessTextRaw(WideOf(row.rights)), S_OK);
        EXPECT_EQ(r.ExecAction(102, Variant(row.right)).AsBoolean(), row.granted) << row.rights;
        EXPECT_EQ(a->CanAccess(WideOf(row.right)), row.granted) << row.rights;
        // Starts as a true value, so the zero expected below can come only from IsAdminRaw writing
        // its answer.
        WordBool admin = -1;
        a->IsAdminRaw(&admin);
        EXPECT_EQ(admin, 0);
    }
    // The defaults come back on a reset.
    TSrvReportTemplate r(nullptr);
    TStringList defs;
    defs.Add("View=1");
    r.SetDefAccess(&defs);
    IAxAccess* a = static_cast<IAxAccess*>(&r);
    // The new text says nothing about View, so the default still grants it. Nope is in neither
    // list and is refused.
    a->Set_AccessTextRaw(u"Other=1");
    EXPECT_FALSE(r.CanAccess("Nope"));
    EXPECT_TRUE(r.CanAccess("View"));
    // An explicit -1 in the text outweighs the default View=1. The reset removes that entry and
    // the default counts again.
    a->Set_AccessTextRaw(u"View=-1");
    EXPECT_FALSE(r.CanAccess("View"));
    a->ResetAccessRaw();
    EXPECT_TRUE(r.CanAccess("View"));
    WideString text;
    a->Get_DefAccessRaw(&text);
    EXPECT_EQ(AnsiOf(text), "View=1\r\n");
}

// Ownership alone connects the menu: a TMainMenu created with the report as owner is returned by
// GetMenu without any call to SetMenu.
TEST(ReportModule, MenuFromTheModulesOwnComponents) {
    TSrvReportTemplate r(nullptr);
    auto* menu = new TMainMenu(&r);
    EXPECT_EQ(r.GetMenu(), menu);
    auto* item = new TMenuItem(menu);
    menu->Items()->Add(item);
    int clicks = 0;
    item->OnClick = [&](TObject*) { ++clicks; };
    // Action 20 looks for the item with this command and clicks it. The next number belongs to no
    // item, so that call answers False.
    const Integer cmd = Integer(item->Command());
    EXPECT_TRUE(r.ExecAction(20, Variant(cmd)).AsBoolean());
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(r.ExecAction(20, Variant(cmd + 1)).AsBoolean());
    Integer h = 0;
    // Here -1 stands for the menu itself rather than one of its items, so the answer is the main
    // menu's handle, narrowed to Integer as in the expected value.
    ASSERT_EQ(static_cast<IAxMenu*>(&r)->FindMenuRaw(-1, &h), S_OK);
    EXPECT_EQ(h, Integer(reinterpret_cast<uintptr_t>(menu->Handle())));
    // A second menu does not replace the first; freeing the first clears it, and a menu
    // owned by someone else is not taken.
    auto* second = new TMainMenu(&r);
    EXPECT_EQ(r.GetMenu(), menu);
    // The second menu is still alive and owned by the report, yet it does not move up into the
    // free place. It is used only once SetMenu names it, and its own deletion clears the reference
    // again.
    delete menu;
    EXPECT_EQ(r.GetMenu(), nullptr);
    TMainMenu foreign(nullptr);
    EXPECT_EQ(r.GetMenu(), nullptr);
    r.SetMenu(second);
    delete second;
    EXPECT_EQ(r.GetMenu(), nullptr);
}

// The tuner writes one log line per component, so the log size counts the tunings: two components
// give 2 after the first project and 4 after the second. Setting the same project again must add
// no line and fire no OnInitializeItf.
TEST(ReportModule, TunedOncePerProject) {
    TCallLog log;
    TSrvReportTemplate r(nullptr);
    auto* a = new TClientDataSet(&r);
    a->SetName("First");
    auto* b = new TMainMenu(&r);
    b->SetName("Second");
    int initialized = 0;
    r.OnInitializeItf = [&](TObject*) { ++initialized; };
    ComPtr<TFakeProject> p1 = new TFakeProject(log), p2 = new TFakeProject(log);
    p1->withTuner = p2->withTuner = true;
    // TFakeProject implements several interfaces, so the cast names the one through which IUnknown
    // is reached.
    IUnknown* u1 = static_cast<IObjTuner*>(p1.Get());
    ASSERT_EQ(Ax(&r)->Set_ProjectRaw(u1), S_OK);
    // The menu was created last and is tuned first: the components are visited from the last to
    // the first.
    EXPECT_EQ(log, (TCallLog{"Tune TMainMenu Null", "Tune TClientDataSet Null"}));
    EXPECT_EQ(initialized, 1);
    Ax(&r)->Set_ProjectRaw(u1);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(initialized, 1);
    Ax(&r)->Set_ProjectRaw(static_cast<IObjTuner*>(p2.Get()));
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(initialized, 2);
    // Nil stores nothing else and fires nothing.
    Ax(&r)->Set_ProjectRaw(nullptr);
    EXPECT_EQ(initialized, 2);
    EXPECT_EQ(r.Get_Project(), nullptr);
}

// Runs the done action once with a normal closing and once with one that throws. In both cases the
// project, parent and view must lose the report's reference, or they would outlive their use.
TEST(ReportModule, DoneReleasesEveryReferenceEvenWhenClosingFails) {
    for (bool fail : {false, true}) {
        TCallLog log;
        TTestReport r(nullptr);
        r.failClose = fail;
        ComPtr<TFakeProject> project = new TFakeProject(log);
        ComPtr<TFakePlain> parent = new TFakePlain, view = new TFakePlain;
        Ax(&r)->Set_ProjectRaw(static_cast<IResources*>(project.Get()));
        Ax(&r)->Set_ParentRaw(static_cast<IUnknown*>(parent.Get()));
        static_cast<IAxReport*>(&r)->Set_ViewObjectItfRaw(static_cast<IUnknown*>(view.Get()));
        // One reference is held by the ComPtr and one by the report. A count of 1 after the action
        // therefore means that the report has let go.
        EXPECT_EQ(view->RefCount(), 2);
        Variant res;
        // Action 3 closes the module. An exception from CloseConnections comes back as a failed
        // HRESULT, but only after the references are dropped.
        HRESULT hr = Ax(&r)->ExecActionRaw(3, Variant(), &res);
        EXPECT_EQ(Failed(hr), fail);
        EXPECT_EQ(project->RefCount(), 1) << fail;
        EXPECT_EQ(parent->RefCount(), 1) << fail;
        EXPECT_EQ(view->RefCount(), 1) << fail;
        EXPECT_EQ(r.ViewObject(), nullptr);
    }
}

// Reads and writes properties by name through IAxInfo and checks them against the typed accessors,
// then adds handlers that take precedence. The order matters: once a handler is assigned it
// affects all later calls on the same report.
TEST(ReportModule, PropertiesAndView) {
    RegisterAxInfo(TTestReport::StaticClass(), [](TCLSID& id) { id = kReportId; });
    TTestReport r(nullptr);
    IAxInfo* info = static_cast<IAxInfo*>(&r);
    IAxReport* rep = static_cast<IAxReport*>(&r);
    WideString view;
    rep->Get_ViewObjectIdRaw(&view);
    EXPECT_EQ(AnsiOf(view), GUIDToString(GUID_NULL));
    // The name is given in lower case on purpose: property names are found without regard to case.
    EXPECT_EQ(info->Get_Prop(Variant(u"axclsid")).AsString(), GUIDToString(kReportId));
    info->Set_Prop(Variant(u"ViewGUID"), Variant(WideOf(GUIDToString(kReportId))));
    rep->Get_ViewObjectIdRaw(&view);
    EXPECT_EQ(AnsiOf(view), GUIDToString(kReportId));
    // A text that is not a GUID fails and leaves the value.
    EXPECT_LT(info->Set_PropRaw(Variant(u"ViewGUID"), Variant(u"{not a guid}")), 0);
    EXPECT_EQ(r.ViewGUID(), GUIDToString(kReportId));
    r.SetHelpUrl("help.htm");
    EXPECT_EQ(info->Get_Prop(Variant(u"HelpURL")).AsString(), "help.htm");
    info->Set_Prop(Variant("AboutStr"), Variant("about"));
    EXPECT_EQ(r.AboutStr(), "about");
    EXPECT_FALSE(info->Get_Prop(Variant(u"InplaceParams")).AsBoolean());
    // Unknown names and object properties fail; other ids answer Unassigned.
    Variant v;
    EXPECT_LT(info->Get_PropRaw(Variant(u"NoSuchProperty"), &v), 0);
    EXPECT_LT(info->Set_PropRaw(Variant(u"Menu"), Variant()), 0);
    EXPECT_TRUE(info->Get_Prop(Variant(Integer(3))).IsEmpty());
    // The events settle first.
    r.OnGetAxProperty = [](TObject*, const Variant& id, Variant& value) {
        if (id.AsString() != "HelpURL") return false;
        value = Variant("from event");
        return true;
    };
    EXPECT_EQ(info->Get_Prop(Variant(u"HelpURL")).AsString(), "from event");
    EXPECT_EQ(info->Get_Prop(Variant(u"AboutStr")).AsString(), "about");
    // Returning true tells the module that the write is dealt with, so nothing is stored and
    // AboutStr keeps its former text.
    r.OnSetAxProperty = [](TObject*, const Variant&, const Variant&) { return true; };
    info->Set_Prop(Variant("AboutStr"), Variant("ignored"));
    EXPECT_EQ(r.AboutStr(), "about");
    EXPECT_TRUE(info->GetResult(Variant(), nullptr).IsEmpty());
    r.OnGetResult = [](TObject*, const Variant&, void*) { return Variant(Integer(42)); };
    EXPECT_EQ(info->GetResult(Variant(), nullptr).AsInteger(), 42);
}

// Setting the project binds the module's own data sets to its LocalConnection, but only those
// without a server. The done action then undoes the connection and closes the data set.
TEST(ReportModuleDB, ConnectionKeepsAServerBoundElsewhere) {
    TSrvReportTemplateDB r(nullptr);
    auto* own = new TClientDataSet(&r);
    auto* named = new TClientDataSet(&r);
    TLocalConnection elsewhere(nullptr);
    named->SetRemoteServer(&elsewhere);
    own->FieldDefs()->Add("ID", ftInteger);
    own->CreateDataSet();
    TClientDataSet source(nullptr);
    source.FieldDefs()->Add("ID", ftInteger);
    source.CreateDataSet();
    ComPtr<TLocalAppServer> server(new TLocalAppServer(&source));
    bool serverBeforeInit = false;
    // Takes the state inside the event, because handlers may open data there: the connection must
    // have its server before OnInitializeItf fires.
    r.OnInitializeItf = [&](TObject*) { serverBeforeInit = bool(r.LocalConnection()->Server); };
    Ax(&r)->Set_ProjectRaw(static_cast<IAppServer*>(server.Get()));
    EXPECT_EQ(own->RemoteServer(), r.LocalConnection());
    EXPECT_EQ(named->RemoteServer(), &elsewhere);
    EXPECT_TRUE(serverBeforeInit);
    EXPECT_TRUE(own->Active());
    Variant res;
    // The done action closes the data set and clears both the connection's server and the project.
    ASSERT_EQ(Ax(&r)->ExecActionRaw(3, Variant(), &res), S_OK);
    EXPECT_FALSE(own->Active());
    EXPECT_FALSE(r.LocalConnection()->Server);
    EXPECT_FALSE(r.Get_Project());
    // Locals go in reverse order, so elsewhere is destroyed before the report that owns this data
    // set. The link is cut while both ends still exist.
    named->SetRemoteServer(nullptr);
}

}  // namespace
