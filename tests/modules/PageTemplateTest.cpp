// The page template: its actions, menu merging, rights, close queries, the project hand-over
// and late-bound calls by action name; the DB template's local connection.
#include <memory>

#include "FakeModules.h"
#include "RecordingLog.h"
#include "core/zvCom.h"
#include "modules/ax_BaseTemplate.h"
#include "modules/ax_BaseTemplateDB.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Provider.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/EditCtrls.h"
#include "platform/os/MessageLoop.h"
#include "platform/rtl/CodePage.h"

namespace {

// A page that records the actions it carries out and can fail on request.
class TTestPage : public TaxTemplate {
public:
    ZV_COMPONENT(TTestPage, TaxTemplate)
    explicit TTestPage(TComponent* owner) : TaxTemplate(owner) {}
    Variant ExecAction(Integer Id, const Variant& Params) override {
        if (log) log->push_back("Exec" + std::to_string(Id) + " " + Describe(Params));
        return TaxTemplate::ExecAction(Id, Params);
    }
    // The failure comes after the inherited work: the connections are closed and then the step
    // raises, which lets the tests see whether the steps after it still run.
    void CloseConnections() override {
        TaxTemplate::CloseConnections();
        if (failClose) throw Exception("close failed");
    }
    // Empty values show as "-" and arrays as "[1,2]". The comma depends on i being nonzero, so
    // arrays are taken to start at 0; with a lower bound of 1 the list would begin with a comma.
    static std::string Describe(const Variant& v) {
        if (v.IsEmpty()) return "-";
        if (VarIsArray(v)) {
            std::string s = "[";
            for (Integer i = VarArrayLowBound(v, 1); i <= VarArrayHighBound(v, 1); ++i)
                s += (i ? "," : "") + VarArrayGet(v, {i}).AsString();
            return s + "]";
        }
        return v.AsString();
    }
    void WndProc(TMessage& Message) override {
        if (Message.Msg == WM_ACTIVATE) activations.push_back(Integer(Message.WParam & 0xFFFF));
        TaxTemplate::WndProc(Message);
    }
    TCallLog* log = nullptr;
    bool failClose = false;
    std::vector<Integer> activations;
};

const TCLSID kTestPageId = MakeGUID("{3B1D0F0E-1111-4A4A-9C9C-0123456789AB}");

IAxObject* Ax(TaxTemplate* p) {
    return static_cast<IAxObject*>(static_cast<TaxBaseForm*>(p));
}

// Fetches the text behind a failed raw call. GetErrorInfo hands the error object over and clears
// it for the thread, so the text can be fetched once per failure, and the reference it gives has
// to be released here.
AnsiString FailureText(HRESULT hr) {
    if (Succeeded(hr)) return "ok";
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return "no info";
    WideString d;
    info->GetDescription(&d);
    info->Release();
    return AnsiOf(d);
}

TEST(PageTemplate, ActionsTable) {
    TTestPage page(nullptr);
    struct Row {
        Integer id;
        bool enabled;
    };
    const Row rows[] = {{0, true},    {-5, true},  {1, true},    {2, false},  {3, true},
                        {4, true},    {5, true},   {6, false},   {20, false}, {100, true},
                        {101, true},  {102, true}, {103, false}, {106, true}, {107, true},
                        {108, false}, {109, true}, {800, false}};
    for (const Row& r : rows) EXPECT_EQ(page.CanAction(r.id, Variant()), r.enabled) << r.id;

    Variant out;
    // CanAction says yes to -5, but carrying it out is refused with a message. The raw form is
    // used because it gives the failure as an HRESULT with error info instead of an exception.
    EXPECT_EQ(FailureText(Ax(&page)->ExecActionRaw(-5, Variant(), &out)),
              "Действие (-5) не поддерживается объектом"_a);
    const AnsiString doc = page.ExecAction(0, Variant(1)).AsString();
    EXPECT_NE(doc.find("CanClose([mr:i4]):str; id 100\r\n"), AnsiString::npos);
    EXPECT_NE(doc.find("ItfType:=i4; id 109\r\n"), AnsiString::npos);
    EXPECT_EQ(page.ExecAction(0, Variant()).AsString().find("; id "), AnsiString::npos);

    EXPECT_EQ(page.ExecAction(106, Null).AsInteger(), 0);
    EXPECT_EQ(page.ExecAction(106, Variant(5)).AsInteger(), 5);
    EXPECT_EQ(page.AxItfId(), 5);
    EXPECT_EQ(page.ExecAction(106, Variant()).AsInteger(), 5);
    EXPECT_EQ(page.ExecAction(109, Variant()).AsInteger(), -1);
    EXPECT_EQ(page.ExecAction(107, Variant(3)).AsInteger(), 3);
    // CanAction answered no to 108 above, yet it is carried out here: ExecAction does not insist
    // that an action is enabled, so a caller that cares has to ask first.
    EXPECT_FALSE(page.ExecAction(108, Variant()).AsBoolean());
    page.SetInplaceParams(true);
    EXPECT_TRUE(page.ExecAction(108, Variant()).AsBoolean());
    EXPECT_FALSE(page.ExecAction(101, Variant()).AsBoolean());
    EXPECT_TRUE(page.ActionParams().IsEmpty());
    // A failing action keeps its parameters.
    EXPECT_THROW(page.ExecAction(6, Variant(9)), Exception);
    EXPECT_EQ(page.ActionParams().AsInteger(), 9);
}

TEST(PageTemplate, MenuCommands) {
    TTestPage page(nullptr);
    EXPECT_FALSE(page.ExecAction(20, Variant(7)).AsBoolean());  // no menu
    EXPECT_EQ(page.FindMenu(-1), 0);
    auto* menu = new TMainMenu(&page);
    auto* file = new TMenuItem(menu);
    menu->Items()->Add(file);
    auto* open = new TMenuItem(menu);
    file->Add(open);
    open->SetShortCut(ShortCut('O', false, true, false));
    int clicks = 0;
    open->OnClick = [&](TObject*) { ++clicks; };
    page.SetMenu(menu);
    const Integer cmd = Integer(open->Command());
    EXPECT_TRUE(page.ExecAction(20, Variant(cmd)).AsBoolean());
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(page.ExecAction(20, Variant(cmd + 100)).AsBoolean());
    // The second argument says how the number is to be read: 2 as a shortcut, 1 as a menu handle.
    // A valid command with the unknown kind 3 is refused.
    EXPECT_TRUE(page.MenuCommand(Integer(ShortCut('O', false, true, false)), 2));
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(page.MenuCommand(Integer(reinterpret_cast<uintptr_t>(file->Handle())), 1));
    EXPECT_FALSE(page.MenuCommand(cmd, 3));
    // -1 asks for the handle of the whole menu. A command gives a nonzero value when an item has
    // it and 0 when none does; a page without a menu answered -1 with 0 above.
    EXPECT_EQ(page.FindMenu(-1), Integer(reinterpret_cast<uintptr_t>(menu->Handle())));
    EXPECT_NE(page.FindMenu(cmd), 0);
    EXPECT_EQ(page.FindMenu(cmd + 100), 0);
    delete menu;  // the page hears of it
    EXPECT_EQ(page.GetMenu(), nullptr);
}

TEST(PageTemplate, ActivationMergesTheMenu) {
    TCallLog log;
    ComPtr<TFakeProject> project(new TFakeProject(log));
    project->withMenu = true;
    TTestPage page(nullptr);
    int activations = 0, deactivations = 0;
    page.OnActivateInterface = [&](TObject*) { ++activations; };
    page.OnDeactivateInterface = [&](TObject*) { ++deactivations; };
    page.Set_Project(static_cast<IResources*>(project.Get()));
    // Without a menu nothing merges; removing is asked all the same.
    page.ActivateInterface(Variant(1));
    page.DeactivateInterface();
    EXPECT_EQ(log, (TCallLog{"RemoveMenu"}));
    log.clear();
    auto* menu = new TMainMenu(&page);
    // Setting a menu merges it at once, although the page was deactivated just before; no new
    // activation is needed.
    page.SetMenu(menu);
    EXPECT_EQ(log, (TCallLog{"MergeMenu"}));
    log.clear();
    EXPECT_TRUE(DoActivate(Ax(&page), Variant(2)));
    EXPECT_TRUE(DoDeActivate(Ax(&page), 0));
    EXPECT_EQ(log, (TCallLog{"MergeMenu", "RemoveMenu"}));
    // One activation was called directly and one came through the action; the merge caused by
    // SetMenu did not raise the event.
    EXPECT_EQ(activations, 2);
    EXPECT_EQ(deactivations, 2);
    EXPECT_TRUE(page.ActionParams().IsEmpty());
}

// ---- rights

TEST(Rights, DefaultsResetAndMerge) {
    TTestPage page(nullptr);
    TStringList defaults;
    defaults.SetText("Edit=1\r\nDelete=-1\r\nView=0");
    page.SetDefAccess(&defaults);
    page.SetDefAccess(nullptr);  // ignored
    EXPECT_EQ(page.DefAccess()->Count(), 3);
    IAxAccess* acc = static_cast<IAxAccess*>(&page);
    // Reset takes the defaults over in sorted order and leaves out View=0, so three lines become
    // two. The defaults themselves keep their order and the zero line.
    ASSERT_EQ(acc->ResetAccessRaw(), S_OK);
    WideString text;
    acc->Get_AccessTextRaw(&text);
    EXPECT_EQ(AnsiOf(text), "Delete=-1\r\nEdit=1\r\n");
    acc->Get_DefAccessRaw(&text);
    EXPECT_EQ(AnsiOf(text), "Edit=1\r\nDelete=-1\r\nView=0\r\n");

    struct Row {
        const char* right;
        bool granted;
    };
    for (const Row& r : {Row{"edit", true}, Row{"EDIT", true}, Row{"Delete", false},
                         Row{"View", false}, Row{"Missing", false}})
        EXPECT_EQ(acc->CanAccess(WideOf(r.right)), r.granted) << r.right;
    EXPECT_TRUE(page.NoAccess("delete"));
    EXPECT_TRUE(DoAction(Ax(&page), 102, Variant("Edit")));
    EXPECT_TRUE(RetAction(Ax(&page), 102, Variant("Edit")).AsBoolean());

    // The new text is merged in by name: Edit changes from 1 to -1 on its one line, and Delete=-1,
    // which the text does not mention, stays.
    acc->Set_AccessTextRaw(u"Edit=-1");
    acc->Get_AccessTextRaw(&text);
    EXPECT_EQ(AnsiOf(text), "Delete=-1\r\nEdit=-1\r\n");
    EXPECT_FALSE(acc->CanAccess(u"Edit"));
}

TEST(Rights, EmptyTextKeepsAMarkerLine) {
    TTestPage page(nullptr);
    IAxAccess* acc = static_cast<IAxAccess*>(&page);
    // An empty text leaves one empty line instead of an empty list. ActivateInterface loads the
    // defaults when there are no rights lines, so the marker keeps "set to nothing" apart from
    // "not set yet".
    acc->Set_AccessTextRaw(u"");
    WideString text;
    acc->Get_AccessTextRaw(&text);
    EXPECT_EQ(AnsiOf(text), "\r\n");
    // The next activation does not reset the rights to the (now changed) defaults.
    page.DefAccess()->Add("Edit=1");
    page.ActivateInterface();
    acc->Get_AccessTextRaw(&text);
    EXPECT_EQ(AnsiOf(text), "\r\n");
    // With no rights at all, activation takes the defaults.
    TTestPage fresh(nullptr);
    fresh.DefAccess()->Add("Edit=1");
    fresh.ActivateInterface();
    EXPECT_TRUE(fresh.CanAccess("Edit"));
}

TEST(Rights, GrantedAndDeniedIsDenied) {
    struct Row {
        const char* lines;
        const char* right;
        bool granted;
    };
    // A denial wins over a grant in either order, so the order of the lines does not decide. A
    // line must match name and value as a whole: neither "Editor=1" nor "Edit=1 " with its
    // trailing space grants Edit.
    const Row rows[] = {
        {"Edit=1", "Edit", true},
        {"Edit=-1", "Edit", false},
        {"Edit=1\r\nEdit=-1", "Edit", false},
        {"Edit=-1\r\nEdit=1", "Edit", false},
        {"Edit=0", "Edit", false},
        {"Edit=1 ", "Edit", false},
        {"Editor=1", "Edit", false},
        {"", "Edit", false},
    };
    for (const Row& r : rows) {
        TStringList l;
        l.SetText(r.lines);
        EXPECT_EQ(AxRightGranted(&l, r.right), r.granted) << r.lines;
    }
    EXPECT_FALSE(AxRightGranted(nullptr, "Edit"));
}

TEST(Rights, OleStringCollections) {
    TStringList defaults;
    defaults.SetText("A=1\r\nB=-1");
    TAxAccess access(&defaults);
    ComPtr<IStrings> def;
    ASSERT_EQ(access.GetDefAccessStrings(def.Put()), S_OK);
    Integer n = 0;
    def->Count(&n);
    EXPECT_EQ(n, 2);
    TStringList mine;
    mine.SetText("C=1\r\nA=-1\r\nD=0");
    ComPtr<IStrings> in = GetOleStrings(&mine);
    // The collection is merged over the defaults, though no reset came before: A turns from 1 to
    // -1, B=-1 is kept from the defaults, C=1 is added and D=0 is dropped. The result is sorted by
    // name.
    ASSERT_EQ(access.SetAccessStrings(in.Get()), S_OK);
    EXPECT_EQ(access.AccessText(), "A=-1\r\nB=-1\r\nC=1\r\n");
    EXPECT_EQ(access.SetAccessStrings(nullptr), E_FAIL);
    EXPECT_EQ(access.GetAccessStrings(nullptr), E_FAIL);
    EXPECT_EQ(access.AccessText(), "A=-1\r\nB=-1\r\nC=1\r\n");
}

// ---- close queries

TEST(CloseQuery, AnsweredByScript) {
    struct Row {
        const char* name;
        bool assigned;
        bool answer;
        const char* msg;
        Integer modalResult;
        AnsiString expected;
    };
    // The reason counts just when the script refuses; a text beside a yes is ignored. A refusal
    // without a reason gets the standard message, because an empty text would mean that the page
    // may close.
    const Row rows[] = {
        {"no query", false, false, "", 1, ""},
        {"may close", true, true, "", 2, ""},
        {"may close with a text", true, true, "ignored", 1, ""},
        {"refused with a reason", true, false, "unsaved data", 2, "unsaved data"},
        {"refused without a reason", true, false, "", 1, "Невозможно закрыть страницу"_a},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TTestPage page(nullptr);
        Integer seenResult = -1;
        if (r.assigned)
            page.CanClosePageQuery = [&](TObject* sender, AnsiString& msg) {
                // The page carries the caller's modal result while the handler runs, so the script
                // can take into account how the form is being closed.
                seenResult = static_cast<TTestPage*>(sender)->ModalResult();
                EXPECT_EQ(msg, "");
                msg = r.msg;
                return r.answer;
            };
        EXPECT_EQ(page.CanCloseStr(r.modalResult), r.expected);
        // Has to be checked before the next two calls, which run the handler again and overwrite
        // seenResult.
        if (r.assigned) {
            EXPECT_EQ(seenResult, r.modalResult);
        }
        EXPECT_EQ(CanClosePage(Ax(&page)), r.expected);
        WideString msg;
        WordBool can = 0;
        ASSERT_EQ(static_cast<IAxPage*>(&page)->CanClosePageRaw(&msg, r.modalResult, &can), S_OK);
        EXPECT_EQ(AnsiOf(msg), r.expected);
        EXPECT_EQ(can != 0, r.expected.empty());
    }
}

// A page that asks the user before closing; the modal script answers the question.
TEST(CloseQuery, UserAnswersAMessageBox) {
    struct Row {
        TModalResult answer;
        AnsiString expected;
    };
    const Row rows[] = {
        {mrYes, ""}, {mrNo, "Невозможно закрыть страницу"_a}, {mrCancel, "cancelled"}};
    // The message box needs the form system running, and the test clock replaces the real one;
    // both are undone after the loop, so the tests that follow do not inherit them.
    InitForms();
    UseTestClock(10000);
    for (const Row& r : rows) {
        TTestPage page(nullptr);
        page.CanClosePageQuery = [](TObject*, AnsiString& msg) {
            // No leaves msg empty and so ends in the standard message; Cancel brings its own text.
            // Both refuse.
            int answer =
                MessageDlg("Закрыть страницу?"_a, mtConfirmation, {mbYes, mbNo, mbCancel}, 0);
            if (answer == mrCancel) msg = "cancelled";
            return answer == mrYes;
        };
        // Taken before the box opens; exactly one more run afterwards shows that the question was
        // asked once and not skipped.
        const int runs = Application->ModalScriptRuns();
        Application->SetModalScript("TMessageForm",
                                    [&](TCustomForm& f) { f.SetModalResult(r.answer); });
        EXPECT_EQ(CanClosePage(Ax(&page)), r.expected) << r.answer;
        Application->SetModalScript("TMessageForm", nullptr);
        EXPECT_EQ(Application->ModalScriptRuns(), runs + 1);
    }
    DoneForms();
    UseSystemClock();
}

// ---- the project

class TInitComp : public TComponent, public ISysInit {
public:
    ZV_COMPONENT(TInitComp, TComponent)
    explicit TInitComp(TComponent* owner) : TComponent(owner) {}
    ZV_COMPONENT_IUNKNOWN
    bool GetInterface(const TIID& iid, void** obj) override {
        if (iid == ISysInit::IID()) {
            *obj = static_cast<ISysInit*>(this);
            return true;
        }
        return TComponent::GetInterface(iid, obj);
    }
    // Kept as a plain pointer without a reference: it serves for comparison alone and must not
    // disturb the project's reference count.
    void InitProject(IUnknown* project) override { got = project; }
    IUnknown* got = nullptr;
};

TEST(PageProject, TuningOncePerDistinctProject) {
    TCallLog log;
    ComPtr<TFakeProject> project(new TFakeProject(log));
    project->withTuner = true;
    project->onTune = [](ISysObject* obj) { obj->SetProp(u"Tag", Variant(4)); };
    TTestPage page(nullptr);
    auto* first = new TInitComp(&page);
    auto* second = new TComponent(&page);
    int inits = 0;
    page.OnInitializeItf = [&](TObject*) { ++inits; };
    IUnknown* p = static_cast<IResources*>(project.Get());
    ASSERT_TRUE(ConnectItf(Ax(&page), p, p));
    // The plain TComponent was created last and is tuned first, so the components are visited from
    // the last to the first.
    EXPECT_EQ(log, (TCallLog{"Tune TComponent Null", "Tune TInitComp Null"}));
    EXPECT_EQ(first->got, p);
    EXPECT_EQ(second->Tag(), 4);
    EXPECT_EQ(inits, 1);
    page.Set_Project(p);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(inits, 1);
    // Null is no project to initialize with, but it makes the page forget the old one, so the same
    // pointer afterwards counts as new: two more tunings, 4 in all, and a second event.
    page.Set_Project(nullptr);
    EXPECT_EQ(inits, 1);
    EXPECT_FALSE(page.Get_Project());
    page.Set_Project(p);
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(inits, 2);
}

TEST(PageProject, DoneReleasesEveryReference) {
    for (bool failClose : {false, true}) {
        TCallLog log;
        ComPtr<TFakeProject> project(new TFakeProject(log));
        TTestPage page(nullptr);
        page.failClose = failClose;
        IUnknown* p = static_cast<IResources*>(project.Get());
        ConnectItf(Ax(&page), p, p);
        // One reference is the test's own, and the page holds one as project and one as parent,
        // since p is passed for both.
        EXPECT_EQ(project->RefCount(), 3);
        Variant r;
        // Action 3 closes the page down. The raw call turns an exception into a failed HRESULT;
        // even then both references must be gone, or the project would stay held by a page that is
        // finished.
        HRESULT hr = Ax(&page)->ExecActionRaw(3, Variant(), &r);
        EXPECT_EQ(Succeeded(hr), !failClose);
        EXPECT_FALSE(page.Get_Project());
        EXPECT_FALSE(page.Get_Parent());
        EXPECT_EQ(project->RefCount(), 1);
        // Disconnecting still clears, and passes the failure of Done on.
        if (failClose) {
            EXPECT_THROW(DisconnectItf(Ax(&page)), Exception);
        } else {
            EXPECT_TRUE(DisconnectItf(Ax(&page)));
        }
        EXPECT_FALSE(page.Get_Project());
    }
}

// ---- properties by name

void GetTestPageInfo(TCLSID& id) {
    id = kTestPageId;
}

TEST(PageProperties, ByName) {
    RegisterAxInfo(TTestPage::StaticClass(), &GetTestPageInfo);
    TTestPage page(nullptr);
    page.SetHelpUrl("help.htm");
    IAxInfo* info = static_cast<IAxInfo*>(static_cast<TaxBaseForm*>(&page));
    EXPECT_EQ(info->Get_Prop(Variant(WideString(u"axclsid"))).AsString(),
              GUIDToString(kTestPageId));
    EXPECT_EQ(info->Get_Prop(Variant("HelpUrl")).AsString(), "help.htm");
    EXPECT_EQ(info->Get_Prop(Variant("AxItfKind")).AsInteger(), -1);
    EXPECT_FALSE(info->Get_Prop(Variant("InplaceParams")).AsBoolean());
    // Properties are asked for by text. A number as id gives an empty value, and on writing is
    // ignored, while an unknown name is an error in both directions.
    EXPECT_TRUE(info->Get_Prop(Variant(5)).IsEmpty());
    Variant v;
    EXPECT_TRUE(Failed(info->Get_PropRaw(Variant("NoSuch"), &v)));
    ResetSafeError();

    info->Set_Prop(Variant("HelpUrl"), Variant("other.htm"));
    EXPECT_EQ(page.HelpUrl(), "other.htm");
    info->Set_Prop(Variant("Tag"), Variant(6));
    EXPECT_EQ(page.Tag(), 6);
    info->Set_Prop(Variant(1), Variant("ignored"));
    struct Row {
        const char* name;
        Variant value;
    };
    // Project, Parent, Menu and DefAccess belong to the page, but setting them by name is refused
    // just like a name that does not exist.
    const Row refused[] = {
        {"NoSuch", Variant(1)}, {"Project", Variant(1)},  {"Parent", Variant()},
        {"Menu", Variant()},    {"DefAccess", Variant()},
    };
    for (const Row& r : refused) {
        EXPECT_TRUE(Failed(info->Set_PropRaw(Variant(r.name), r.value))) << r.name;
        ResetSafeError();
    }
    // A handler that answers wins.
    page.OnGetAxProperty = [](TObject*, const Variant& id, Variant& value) {
        // False hands the request back to the page, which then looks among its own properties;
        // that is why HelpUrl still answers while the handler is set.
        if (id.AsString() != "Special") return false;
        value = Variant(99);
        return true;
    };
    EXPECT_EQ(info->Get_Prop(Variant("Special")).AsInteger(), 99);
    EXPECT_EQ(info->Get_Prop(Variant("HelpUrl")).AsString(), "other.htm");
}

TEST(PageActions, MapUserAction) {
    TTestPage page(nullptr);
    const Integer before = page.ActionList()->Count();
    // The name is already mapped to 100, so its line is replaced, not added: the count stays and
    // the old signature is gone. A name with a new id, like Recalc, gets a line of its own, and
    // CanAction then says yes to 300.
    page.MapUserAction("CanClose(reason):str", 100);
    EXPECT_EQ(page.ActionList()->Count(), before);
    EXPECT_GE(page.ActionList()->IndexOf("CanClose(reason):str"), 0);
    EXPECT_EQ(page.ActionList()->IndexOf("CanClose([mr:i4]):str"), -1);
    page.MapUserAction("Recalc", 300);
    EXPECT_TRUE(page.CanAction(300, Variant()));
}

// ---- late-bound calls

class TInnerDisp : public TDispatchObject {
public:
    TInnerDisp() {
        AddMember("InnerMember", 5, [](TDispCall&) { return Variant(55); });
    }
};

struct TDispFixture {
    // Declared before the page and so destroyed after it: the page holds a plain pointer to this
    // list.
    TCallLog log;
    TTestPage page{nullptr};
    ComPtr<TInnerDisp> inner{new TInnerDisp};
    IDispatch* disp;
    explicit TDispFixture(bool withInner) {
        page.log = &log;
        disp = page.GetDispatchImpl();
        if (withInner)
            static_cast<TActionDisp*>(disp)->SetInner(static_cast<IDispatch*>(inner.Get()));
    }
    HRESULT Ids(std::vector<WideString> names, DISPID& id) {
        // Filled with -99, which no lookup in these tests gives, so an id that was not written can
        // be told apart. names must not be empty, as the first id is read below.
        std::vector<DISPID> ids(names.size(), -99);
        HRESULT hr = disp->GetIDsOfNames(IID_NULL, names.data(), UINT(names.size()), 0, ids.data());
        id = ids[0];
        return hr;
    }
    // Arguments in call order; DISPPARAMS holds them last first.
    HRESULT Call(DISPID id, std::vector<Variant> args, Variant& result, EXCEPINFO* info = nullptr) {
        std::vector<Variant> reversed(args.rbegin(), args.rend());
        DISPPARAMS p;
        p.rgvarg = reversed.data();
        p.cArgs = UINT(reversed.size());
        EXCEPINFO local;
        return disp->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &p, &result, info ? info : &local,
                            nullptr);
    }
};

TEST(ActionDispatch, NamesTable) {
    struct Row {
        std::vector<WideString> names;
        bool withInner;
        HRESULT hr;
        DISPID id;
    };
    // An action's id is 12000 plus its number: CanClose, 100, gives 12100. Names that are no
    // action go to the inner dispatch. What stays unknown fails with DISP_E_UNKNOWNNAME when there
    // is an inner object and with DISP_E_BADINDEX when there is none; an argument name after the
    // action name fails the same way.
    const Row rows[] = {
        {{u"canclose"}, true, S_OK, 12100},
        {{u"CanClose([mr:i4]):str"}, true, S_OK, 12100},
        {{u"XDOC"}, false, S_OK, 12000},
        {{u"DoPrimary"}, false, S_OK, 12001},
        {{u"Выполнить"}, false, S_OK, 12001},
        {{u"ItfId"}, false, S_OK, 12106},
        {{u"InnerMember"}, true, S_OK, 5},
        {{u"CanClose", u"mr"}, true, DISP_E_UNKNOWNNAME, -99},
        {{u"Missing"}, true, DISP_E_UNKNOWNNAME, -99},
        {{u"Missing"}, false, DISP_E_BADINDEX, -99},
        {{u"CanClose", u"mr"}, false, DISP_E_BADINDEX, -99},
    };
    for (const Row& r : rows) {
        TDispFixture f(r.withInner);
        DISPID id = -99;
        EXPECT_EQ(f.Ids(r.names, id), r.hr) << AnsiOf(r.names[0]) << " " << r.withInner;
        if (r.hr == S_OK) {
            EXPECT_EQ(id, r.id) << AnsiOf(r.names[0]);
        }
    }
}

TEST(ActionDispatch, InvokeTable) {
    struct Row {
        const char* name;
        DISPID id;
        std::vector<Variant> args;
        bool withInner;
        HRESULT hr;
        TCallLog log;
    };
    // One argument is passed on as it is, two are packed into an array in call order, and none
    // becomes an empty value. 12020 stands for action 20, which is not enabled, so it is refused
    // with DISP_E_MEMBERNOTFOUND; its empty log shows that the action was not tried.
    const Row rows[] = {
        {"one argument", 12100, {Variant(1)}, true, S_OK, {"Exec100 1"}},
        {"two arguments become an array",
         12100,
         {Variant(1), Variant(2)},
         true,
         S_OK,
         {"Exec100 [1,2]"}},
        {"no argument", 12001, {}, true, S_OK, {"Exec1 -"}},
        {"menu command is not enabled", 12020, {Variant(7)}, true, DISP_E_MEMBERNOTFOUND, {}},
        {"menu command without inner", 12020, {Variant(7)}, false, DISP_E_MEMBERNOTFOUND, {}},
        {"an inner member", 5, {}, true, S_OK, {}},
        {"an id of nothing", 4711, {}, false, DISP_E_MEMBERNOTFOUND, {}},
        {"a right without a name", 12102, {}, true, S_OK, {"Exec102 -"}},
    };
    for (const Row& r : rows) {
        TDispFixture f(r.withInner);
        Variant result;
        EXPECT_EQ(f.Call(r.id, r.args, result), r.hr) << r.name;
        EXPECT_EQ(f.log, r.log) << r.name;
    }
    TDispFixture f(true);
    Variant result;
    EXPECT_EQ(f.Call(5, {}, result), S_OK);
    EXPECT_EQ(result.AsInteger(), 55);
}

TEST(ActionDispatch, DocumentationAndErrors) {
    TDispFixture f(false);
    Variant result;
    // 12000 asks for the documentation. It is answered without going through ExecAction, as the
    // empty log below shows, and a single argument of 1 adds the ids.
    ASSERT_EQ(f.Call(12000, {Variant(1)}, result), S_OK);
    EXPECT_NE(result.AsString().find("DoPrimary; id 1\r\n"), AnsiString::npos);
    ASSERT_EQ(f.Call(12000, {}, result), S_OK);
    EXPECT_EQ(result.AsString().find("; id "), AnsiString::npos);
    EXPECT_NE(result.AsString().find("DoPrimary\r\n"), AnsiString::npos);
    // A wrong count of arguments documents the names only.
    ASSERT_EQ(f.Call(12000, {Variant(1), Variant(1)}, result), S_OK);
    EXPECT_EQ(result.AsString().find("; id "), AnsiString::npos);
    EXPECT_TRUE(f.log.empty());
    // An action that raises answers DISP_E_EXCEPTION with its message.
    f.page.failClose = true;
    EXCEPINFO info;
    EXPECT_EQ(f.Call(12003, {}, result, &info), DISP_E_EXCEPTION);
    EXPECT_EQ(AnsiOf(info.bstrDescription), "close failed");
    // A single argument that is no number raises, whereas a wrong count of arguments falls back to
    // the names.
    EXPECT_EQ(f.Call(12000, {Variant("x")}, result, &info), DISP_E_EXCEPTION);
}

// ---- the DB template

// A control that counts the windows made for it and notes whether it was told it is going
// before its destructor ran.
class TNotedControl : public TWinControl {
public:
    ZV_COMPONENT(TNotedControl, TWinControl)
    explicit TNotedControl(TComponent* owner) : TWinControl(owner) {}
    // Evaluated in the body of the destructor, before the base destructors run, so 1 means that
    // the control had been told earlier and not by its own destruction.
    ~TNotedControl() override { told = ComponentState().Contains(csDestroying) ? 1 : 0; }
    void CreateWnd() override {
        ++windows;
        TWinControl::CreateWnd();
    }
    int& windows = *new int(0);  // outlives the control: the test frees it
    int& told = *new int(-1);
};

// The page's components are told they are going before the first of them goes: a host may
// take the page's window down first, and a control removed from a windowless parent that
// is not going would make that parent a window again while the page is half destroyed.
TEST(PageTemplateDB, OwnedComponentsAreToldBeforeTheyGo) {
    InitForms();
    auto* page = new TaxTemplateDB(nullptr);
    auto* holder = new TNotedControl(page);
    holder->SetParent(page);
    auto* inner = new TNotedControl(page);
    inner->SetParent(holder);
    // Making the inner window makes those of its parents first, so the holder gets one too.
    inner->HandleNeeded();
    ASSERT_TRUE(holder->HandleAllocated());
    page->DestroyHandle();
    ASSERT_FALSE(holder->HandleAllocated());
    // Takes over the counters while the controls still exist; after the delete there is no control
    // left through which to reach them.
    std::unique_ptr<int> holderWindows(&holder->windows), innerWindows(&inner->windows);
    std::unique_ptr<int> holderTold(&holder->told), innerTold(&inner->told);
    const int before = *holderWindows;
    // The inner control goes first (made last) and leaves the windowless holder.
    delete page;
    EXPECT_EQ(*holderWindows, before) << "the holder was made a window while going";
    EXPECT_EQ(*innerWindows, 1);
    EXPECT_EQ(*holderTold, 1);
    EXPECT_EQ(*innerTold, 1);
    DoneForms();
}

TEST(PageTemplateDB, RemoteServerAndClosing) {
    TaxTemplateDB page(nullptr);
    auto* own = new TClientDataSet(&page);
    auto* named = new TClientDataSet(&page);
    TLocalConnection elsewhere(nullptr);
    // Already has a server, so the page must leave it alone; own has none and gets the page's
    // local connection.
    named->SetRemoteServer(&elsewhere);
    own->FieldDefs()->Add("ID", ftInteger);
    own->CreateDataSet();

    TClientDataSet source(nullptr);
    source.FieldDefs()->Add("ID", ftInteger);
    source.CreateDataSet();
    ComPtr<TLocalAppServer> server(new TLocalAppServer(&source));
    bool serverBeforeInit = false;
    // A handler may want to open data, so the server has to be in the local connection before the
    // event fires; the flag keeps what the handler found.
    page.OnInitializeItf = [&](TObject*) {
        serverBeforeInit = bool(page.LocalConnection()->Server);
    };
    page.Set_Project(static_cast<IAppServer*>(server.Get()));
    EXPECT_EQ(own->RemoteServer(), page.LocalConnection());
    EXPECT_EQ(named->RemoteServer(), &elsewhere);
    EXPECT_TRUE(serverBeforeInit);
    EXPECT_TRUE(own->Active());

    Variant r;
    ASSERT_EQ(Ax(&page)->ExecActionRaw(3, Variant(), &r), S_OK);
    EXPECT_FALSE(own->Active());
    EXPECT_FALSE(page.LocalConnection()->Server);
    EXPECT_FALSE(page.Get_Project());
    // elsewhere is declared after the page and destroyed before it, while named lives until the
    // page goes. Without this line named would still point at a connection that is gone.
    named->SetRemoteServer(nullptr);
}

// ---- window procedure, log and parent

class TKeyEdit : public TEdit {
public:
    ZV_COMPONENT(TKeyEdit, TEdit)
    explicit TKeyEdit(TComponent* owner) : TEdit(owner) {}
    void WndProc(TMessage& Message) override {
        if (Message.Msg == WM_KEYDOWN || Message.Msg == WM_CHAR || Message.Msg == WM_GETDLGCODE)
            seen.push_back(Message.Msg);
        TEdit::WndProc(Message);
    }
    std::vector<UINT> seen;
};

TEST(PageWindow, KeysGoToTheActiveControlAndClicksActivate) {
    TTestPage page(nullptr);
    auto* edit = new TKeyEdit(&page);
    edit->SetParent(&page);
    page.Perform(WM_KEYDOWN, 'A', 0);  // no active control: the form's own handling
    EXPECT_TRUE(edit->seen.empty());
    page.SetActiveControlDirect(edit);
    page.Perform(WM_KEYDOWN, 'A', 0);
    page.Perform(WM_CHAR, 'a', 0);
    page.Perform(WM_GETDLGCODE, 0, 0);
    EXPECT_EQ(edit->seen, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_GETDLGCODE}));
    page.activations.clear();
    // WM_PARENTNOTIFY tells a parent what happened to a child, with the event in the low word of
    // WParam. The creation of a child must not activate the page, a mouse click must.
    page.Perform(WM_PARENTNOTIFY, WM_CREATE, 0);
    EXPECT_TRUE(page.activations.empty());
    page.Perform(WM_PARENTNOTIFY, WM_LBUTTONDOWN, 0);
    // Checked first, because the loop after it would pass on an empty list.
    ASSERT_FALSE(page.activations.empty());
    for (Integer a : page.activations) EXPECT_EQ(a, WA_ACTIVE);
}

TEST(PageLog, ClassLines) {
    // Created before the page and kept after it, so that the lines written by constructor and
    // destructor are caught as well.
    TLogCapture capture;
    {
        TTestPage page(nullptr);
        EXPECT_TRUE(page.CanLog(8));
        page.Log("hello");
        Variant r;
        Ax(&page)->ExecActionRaw(3, Variant(), &r);
    }
    std::vector<std::string> texts;
    for (auto& rec : capture.Records()) texts.push_back(rec.first);
    // The four are Create, hello, Done and Destroy: destroying the page after Done does not log a
    // second Done line.
    ASSERT_EQ(texts.size(), 4u);
    // A constructor and a destructor see their own class: those two lines name the template.
    EXPECT_EQ(texts[0].rfind("TaxTemplate(", 0), 0u);
    EXPECT_EQ(texts[2].rfind("TTestPage(", 0), 0u);
    EXPECT_EQ(texts[3].rfind("TaxTemplate(", 0), 0u);
    EXPECT_NE(texts[0].find(") Class.Create"), std::string::npos);
    EXPECT_EQ(texts[1], "hello");
    EXPECT_NE(texts[2].find(") Class.Done"), std::string::npos);
    EXPECT_NE(texts[3].find(") Class.Destroy"), std::string::npos);
    // The same address in every line.
    auto address = [](const std::string& t) {
        // Cuts from '(' up to but not including ')': "TaxTemplate(1A2B) Class.Create" gives
        // "(1A2B".
        return t.substr(t.find('('), t.find(')') - t.find('('));
    };
    EXPECT_EQ(address(texts[0]), address(texts[2]));
    EXPECT_EQ(address(texts[0]), address(texts[3]));
}

class TFakeModalParent : public TInterfacedObject, public IModalForm {
public:
    ZV_CLASS(TFakeModalParent, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    bool GetInterface(const TIID& iid, void** obj) override {
        if (iid == IModalForm::IID()) {
            *obj = static_cast<IModalForm*>(this);
            // A COM interface pointer that is handed out carries a reference for its receiver;
            // without this one the receiver's release would take away a reference that belongs to
            // somebody else.
            AddRef();
            return true;
        }
        return TInterfacedObject::GetInterface(iid, obj);
    }
    HRESULT Get_ProjectRaw(IUnknown**) override { return E_NOTIMPL; }
    HRESULT Set_ProjectRaw(IUnknown*) override { return E_NOTIMPL; }
    HRESULT Get_ParentRaw(IUnknown**) override { return E_NOTIMPL; }
    HRESULT Set_ParentRaw(IUnknown*) override { return E_NOTIMPL; }
    HRESULT CanActionRaw(Integer, const Variant&, WordBool*) override { return E_NOTIMPL; }
    HRESULT ExecActionRaw(Integer, const Variant&, Variant*) override { return E_NOTIMPL; }
    HRESULT ActivateInterfaceRaw(const Variant&) override { return E_NOTIMPL; }
    HRESULT DeactivateInterfaceRaw() override { return E_NOTIMPL; }
    HRESULT CanClosePageRaw(WideString*, Integer, WordBool*) override { return E_NOTIMPL; }
    HRESULT ShowRaw() override { return S_OK; }
    HRESULT HideRaw() override { return S_OK; }
    HRESULT ShowModalRaw(Integer* r) override {
        *r = 6;
        return S_OK;
    }
    HRESULT CloseModalRaw(Integer) override { return S_OK; }
};

TEST(PageParent, ParentShowModal) {
    TTestPage page(nullptr);
    // 3 is the answer when there is no modal form to show: with no parent, and with a parent that
    // is no IModalForm. With the modal parent the 6 of its ShowModalRaw comes through unchanged.
    EXPECT_EQ(page.ParentShowModal(), 3);
    ComPtr<TFakePlain> plain(new TFakePlain);
    page.Set_Parent(plain.Get());
    EXPECT_EQ(page.ParentShowModal(), 3);
    ComPtr<TFakeModalParent> modal(new TFakeModalParent);
    page.Set_Parent(static_cast<IModalForm*>(modal.Get()));
    EXPECT_EQ(page.ParentShowModal(), 6);
    page.Set_Parent(nullptr);
}

}  // namespace
