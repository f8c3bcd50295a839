// Indicators: painting by image index at both ends of the list, the raised edge under the
// mouse, automatic size, the private menu, an image following a numeric field of a static
// dataset on a real embedded Firebird database; and the report chooser over a pre-filled
// registry store: listing, the default report, registering (refused titles and writes),
// deleting with the confirmation answered by script.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/fInputStr.h"
#include "platform/gui/GdiLog.h"
#include "platform/gui/WindowDC.h"
#include "platform/os/Win32Error.h"
#include "platform_gui/GuiFixture.h"
#include "relation/StaticsFbDb.h"
#include "relation/StaticsTestSupport.h"
#include "views/Indicators.h"

namespace {

// Provides a list of three equal images, so 0 to 2 are the valid indexes and -1 and 3 lie just
// outside.
struct TIndicatorTest : TControlsFixture {
    std::unique_ptr<TCustomImageList> list = std::make_unique<TCustomImageList>(nullptr, 24, 24);
    void SetUp() override {
        TControlsFixture::SetUp();
        TBitmap bmp;
        bmp.SetSize(24, 24);
        for (int i = 0; i < 3; ++i) list->Add(&bmp, nullptr);
    }
    void TearDown() override {
        list.reset();
        TControlsFixture::TearDown();
    }
    // The image-list draws and raised edges of a paint of c.
    static std::pair<std::vector<int>, int> Painted(TControl* c, HWND w) {
        ClearDrawLog();
        c->Invalidate();
        PaintWindowTree(w);
        std::vector<int> images;
        for (const TDrawRecord& r : UiDrawLog::Of(TDrawKind::Image)) images.push_back(r.Index);
        int edges = int(UiDrawLog::Of(TDrawKind::Edge).size());
        return {images, edges};
    }
};

TEST_F(TIndicatorTest, PaintsItsImageWhenInTheList) {
    auto* ind = Add<TIndicator>(form, "Ind", 10, 10, 16, 16);
    ind->HandleNeeded();
    EXPECT_EQ(ind->Width(), 16);
    ind->SetImageList(list.get());
    EXPECT_EQ(ind->Width(), 24);  // AutoSize takes the list's size
    EXPECT_EQ(ind->Height(), 24);
    struct Case {
        int index;
        bool drawn;
    };
    for (Case c : {Case{-1, false}, Case{0, true}, Case{2, true}, Case{3, false}}) {
        ind->SetImageIndex(c.index);
        auto [images, edges] = Painted(ind, form->Handle());
        EXPECT_EQ(images, c.drawn ? std::vector<int>{c.index} : std::vector<int>{}) << c.index;
        EXPECT_EQ(edges, 0) << c.index;
    }
    // Under the mouse the edge is raised; MouseRaise off keeps it as set.
    ind->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_TRUE(ind->Raised());
    EXPECT_EQ(Painted(ind, form->Handle()).second, 1);
    ind->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(ind->Raised());
    // With MouseRaise off, entering no longer changes Raised, and a value set by hand is kept
    // until MouseRaise is turned on again.
    ind->SetMouseRaise(false);
    ind->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_FALSE(ind->Raised());
    ind->SetRaised(true);
    ind->SetMouseRaise(true);  // turning it on clears Raised
    EXPECT_FALSE(ind->Raised());
    // Without AutoSize a new list leaves the size.
    ind->SetAutoSize(false);
    // Declared after the indicator and gone at the end of the test, while the indicator lives on
    // with the form. That is why the list is detached in the last line.
    TCustomImageList small(nullptr, 8, 8);
    ind->SetImageList(&small);
    EXPECT_EQ(ind->Width(), 24);
    ind->SetImageList(nullptr);
}

TEST_F(TIndicatorTest, AClickPopsUpThePrivateMenu) {
    auto* ind = Add<TIndicator>(form, "Ind", 30, 40, 16, 16);
    auto* menu = new TPopupMenu(form);
    auto* item = new TMenuItem(menu);
    item->SetCaption("x");
    menu->Items()->Add(item);
    int clicks = 0;
    ind->OnClick = [&](TObject*) { ++clicks; };
    ind->SetPrivateMenu(menu);
    // Without a script the menu would wait for a choice; this one cancels it as soon as it is
    // tracked.
    SetMenuScript([](TMenuTracker& t) { t.Cancel(); });
    // The count runs on across tests, so it is compared with its value at this point.
    int tracked = TrackedMenuCount();
    ClickCentre(ind);
    // The click event and the menu both happen on one click; having a menu does not swallow
    // OnClick.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(TrackedMenuCount(), tracked + 1);
    EXPECT_EQ(LastMenuPoint(), ind->ClientToScreen(TPoint{0, 0}));
    // The indicator has to forget a deleted menu, so the next click must not add to the tracked
    // count.
    delete menu;
    EXPECT_EQ(ind->PrivateMenu(), nullptr);
    ClickCentre(ind);
    EXPECT_EQ(TrackedMenuCount(), tracked + 1);
    SetMenuScript(nullptr);
}

TEST_F(TIndicatorTest, ARecordIndicatorFollowsANumericField) {
    // Declared first so that it is destroyed last, after the query manager and the dataset that
    // use it.
    TFbTestDb fb("indicator.fdb");
    fb.Db.ExecuteImmediate(
        "create table T (ID integer not null primary key, N integer, S varchar(5))");
    fb.Db.ExecuteImmediate("insert into T values (1, 2, '1')");
    fb.Db.ExecuteImmediate("insert into T values (2, null, '2')");
    fb.Db.ExecuteImmediate("insert into T values (3, 1, '0')");
    TFbTestManager qm(fb.Db);
    TTestStaticSet ss(nullptr);
    ss.SetQueryManager(&qm);
    // The order by ID fixes the walk below: N is 2, then null, then 1.
    ss.SQLScript()->SetText("[PumpData]{select ID, N, S from T order by ID}");
    ss.Open();
    TDataSource src(nullptr);
    src.SetDataSet(&ss);
    auto* ind = Add<TDBRecordIndicator>(form, "Rec", 10, 10, 16, 16);
    ind->SetImageList(list.get());
    ind->SetDataSource(&src);
    // The dataset is open already, so the first value must be taken at once, without a move to
    // another record.
    ind->SetDataField("N");
    EXPECT_EQ(ind->ImageIndex(), 2);
    ss.Next();
    EXPECT_EQ(ind->ImageIndex(), 0);  // null
    ss.Next();
    EXPECT_EQ(ind->ImageIndex(), 1);
    // The message returns the link as an integer, so it is cast back to compare it with the
    // indicator's own.
    EXPECT_EQ(reinterpret_cast<TDataLink*>(ind->Perform(CM_GETDATALINK, 0, 0)), ind->DataLink());
    // A text field leaves the image alone.
    ind->SetDataField("S");
    ss.First();
    EXPECT_EQ(ind->ImageIndex(), 1);
    // The form would delete the indicator only after the local data source and dataset are gone,
    // so it is removed while they still exist.
    delete ind;
}

// ---- the report chooser -----------------------------------------------------------------

constexpr const char kPath[] = "Software\\Zelvan\\Reports";

// Drives the chooser over the registry store. The form owns both controls; a test that calls Make
// a second time deletes them first.
struct TReestrTest : TControlsFixture {
    TReestrIndicator* r = nullptr;
    TLabel* label = nullptr;
    // Creates the key when it is absent and opens it otherwise. The size leaves out a closing
    // zero, so the chooser must go by the stored length. A failed ASSERT leaves this helper only,
    // not the test.
    void Put(HKEY root, const AnsiString& name, const AnsiString& value) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyEx(root, kPath, 0, nullptr, 0, 0, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueEx(k, name.c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(value.data()), DWORD(value.size())),
                  ERROR_SUCCESS);
        RegCloseKey(k);
    }
    // The value's text, or "-" when it is missing.
    std::string Get(HKEY root, const AnsiString& name) {
        // A missing key and a missing value both read as "-", which differs from a value that is
        // present but empty.
        HKEY k = nullptr;
        if (RegOpenKeyEx(root, kPath, 0, 0, &k) != ERROR_SUCCESS) return "-";
        char buf[2048] = {};
        // One byte stays free for a closing zero; 2047 bytes are enough for the longest path used
        // here, which has 1000.
        DWORD size = sizeof buf - 1, type = 0;
        DWORD res =
            RegQueryValueEx(k, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
        RegCloseKey(k);
        return res == ERROR_SUCCESS ? std::string(buf, size) : "-";
    }
    void Make(TRegKeysEnum Key = HkeyCurrentUser) {
        r = Add<TReestrIndicator>(form, "Chooser", 10, 10, 16, 16);
        label = Add<TLabel>(form, "Out", 10, 40, 200, 16);
        // Key, path and label have to be set before LoadParams, which reads the store and shows
        // the result in the label.
        r->SetReestrKey(Key);
        r->SetReestrPath(kPath);
        r->SetOutLabel(label);
        r->LoadParams();
    }
    // Joins the menu captions with commas and adds a star to a checked one, so "A,B*" means two
    // reports with the second checked.
    std::string Titles() const {
        std::string s;
        for (auto* m : r->ReportItems())
            s += (s.empty() ? "" : ",") + std::string(m->Caption()) + (m->Checked() ? "*" : "");
        return s;
    }
    static void AnswerTitle(const AnsiString& Title, bool Ok = true) {
        // The script runs later, when the box is shown, so the title and the answer are captured
        // by value.
        Application->SetModalScript("frmInputStr", [Title, Ok](TCustomForm& f) {
            auto& box = dynamic_cast<TfrmInputStr&>(f);
            box.eStr->SetText(Title);
            (Ok ? box.bOK : box.bCancel)->Click();
        });
    }
    // Answers the confirmation by setting the form's result directly, without clicking a button.
    static void Confirm(bool Yes) {
        Application->SetModalScript(
            "TMessageForm", [Yes](TCustomForm& f) { f.SetModalResult(Yes ? mrYes : mrNo); });
    }
};

TEST_F(TReestrTest, ListsTheRegisteredReports) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> values;
        const char* titles;
        const char* current;
        const char* path;
    };
    // Kept in its own variable because a row below stores a pointer into it.
    const std::string longPath(1000, 'p');
    // The row with no key has to stay first: the clean-up deletes values only and leaves the key
    // behind. DefaultReport is a marker, not a report, so it is not listed. It is matched without
    // regard to case, "b" finding B, and a marker naming an unregistered report selects nothing.
    const Case cases[] = {
        {"no key", {}, "", "", ""},
        {"only the default marker", {{"DefaultReport", "A"}}, "", "", ""},
        {"second is the default",
         {{"A", "/r/a.rep"}, {"B", "/r/b.rep"}, {"DefaultReport", "b"}},
         "A,B*",
         "B",
         "/r/b.rep"},
        {"no default", {{"A", "/r/a.rep"}}, "A", "", ""},
        {"a long path is read whole",
         {{"Long", longPath}, {"DefaultReport", "Long"}},
         "Long*",
         "Long",
         longPath.c_str()},
    };
    for (const Case& c : cases) {
        for (auto& [n, v] : c.values) Put(HKEY_CURRENT_USER, n, v);
        Make();
        EXPECT_EQ(Titles(), c.titles) << c.name;
        EXPECT_EQ(r->ReportTitle(), c.current) << c.name;
        EXPECT_EQ(r->ReportPath(), c.path) << c.name;
        // The label shows the current report; a key that could not give one clears it.
        if (*c.current) {
            EXPECT_EQ(label->Caption(), c.current) << c.name;
        } else if (c.values.empty()) {
            EXPECT_EQ(label->Caption(), "Отчет не выбран"_a) << c.name;
        }
        // Loading again lists them once.
        r->LoadParams();
        EXPECT_EQ(Titles(), c.titles) << c.name;
        // The controls and the values go after each row, so the next one starts with a fresh
        // chooser and an empty key.
        delete r;
        delete label;
        HKEY k = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, kPath, 0, 0, &k) == ERROR_SUCCESS) {
            for (auto& [n, v] : c.values) RegDeleteValue(k, n.c_str());
            RegCloseKey(k);
        }
    }
}

TEST_F(TReestrTest, AChooserNeverToldItsKeyUsesTheCurrentUser) {
    // A form leaves the default ReestrKey out, so its setter never runs.
    Put(HKEY_CURRENT_USER, "A", "/r/a.rep");
    Put(HKEY_CURRENT_USER, "DefaultReport", "A");
    auto* c = Add<TReestrIndicator>(form, "Fresh", 10, 10, 16, 16);
    c->SetReestrPath(kPath);
    c->LoadParams();
    EXPECT_EQ(c->ReestrKey(), HkeyCurrentUser);
    EXPECT_EQ(c->ReportTitle(), "A");
    EXPECT_EQ(c->ReportPath(), "/r/a.rep");
}

TEST_F(TReestrTest, ChoosingAReport) {
    Put(HKEY_CURRENT_USER, "A", "/r/a.rep");
    Put(HKEY_CURRENT_USER, "B", "/r/b.rep");
    Make();
    // With this on, the label shows the title followed by the path instead of the title alone.
    r->SetLabelPath(true);
    int changes = 0;
    r->OnChangeReport = [&](TObject*) { ++changes; };
    r->ReportItems()[1]->Click();
    EXPECT_EQ(r->ReportTitle(), "B");
    EXPECT_EQ(r->ReportPath(), "/r/b.rep");
    EXPECT_EQ(label->Caption(), "B /r/b.rep");
    EXPECT_EQ(r->PathItem()->Caption(), "Путь /r/b.rep"_a);
    EXPECT_EQ(changes, 1);
    // The chooser must drop its label when that is deleted; the click that follows has to work
    // without one.
    delete label;
    EXPECT_EQ(r->OutLabel(), nullptr);
    r->ReportItems()[0]->Click();
    EXPECT_EQ(r->ReportTitle(), "A");
}

TEST_F(TReestrTest, RegisteringAndTheDefault) {
    Make();
    // Registering asks for the file first; a cancelled dialog registers nothing.
    Application->SetModalScript("TOpenDialog", [](TCustomForm& f) { f.SetModalResult(mrCancel); });
    r->SaveLabelToParam();
    EXPECT_EQ(Titles(), "");
    // With a path already set the file is not asked for again, so the steps below meet only the
    // title box.
    r->SetCurrentReportPath("/r/new.rep");
    struct Case {
        const char* title;
        bool ok;
        const char* error;  // nullptr: registered
    };
    // "defaultreport" is refused because it would overwrite the marker that names the default
    // report, and the lower case shows that the comparison ignores case. Neither refusal may write
    // a value or add a menu item.
    const Case refused[] = {{"", true, "Ошибка регистрации отчета: название не задано"},
                            {"defaultreport", true, "Ошибка регистрации отчета: название занято"}};
    for (const Case& c : refused) {
        AnswerTitle(c.title, c.ok);
        try {
            r->SaveLabelToParam();
            ADD_FAILURE() << c.title;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), AnsiFromUtf8(c.error)) << c.title;
        }
        EXPECT_EQ(Get(HKEY_CURRENT_USER, "DefaultReport"), "-") << c.title;
        EXPECT_EQ(Titles(), "") << c.title;
    }
    AnswerTitle("New", false);  // cancelled
    r->SaveLabelToParam();
    EXPECT_EQ(Titles(), "");
    AnswerTitle("New");
    // Making a report the default registers it first when it has no title yet, hence the scripted
    // title. Both the report and the marker are then in the store.
    r->UseAsDefault();
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "New"), "/r/new.rep");
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "DefaultReport"), "New");
    EXPECT_EQ(Titles(), "New*");
    EXPECT_EQ(r->ReportTitle(), "New");
    // With a title already, registering does nothing (no input box is shown).
    int runs = Application->ModalScriptRuns();
    r->SaveLabelToParam();
    EXPECT_EQ(Application->ModalScriptRuns(), runs);
    // A new chooser finds it as the default.
    delete r;
    delete label;
    Make();
    EXPECT_EQ(Titles(), "New*");
    EXPECT_EQ(r->ReportPath(), "/r/new.rep");
}

TEST_F(TReestrTest, ARefusedWriteIsReported) {
    Make(HkeyLocalMachine);
    r->SetCurrentReportPath("/r/m.rep");
    // Makes writes under this root fail, so the error comes from the store and not from the title.
    SetRegWriteRefused(HKEY_LOCAL_MACHINE, true);
    AnswerTitle("M");
    try {
        r->SaveLabelToParam();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Ошибка регистрации отчета"_a);
    }
    // Writes work again, and the store and the menu must show no trace of the failed attempt.
    SetRegWriteRefused(HKEY_LOCAL_MACHINE, false);
    EXPECT_EQ(Titles(), "");
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "M"), "-");
    AnswerTitle("M");
    // A chooser that has a title does nothing here, so a successful second try also proves that
    // the failed one did not keep its title. The value goes to the machine root and not to the
    // user's.
    r->SaveLabelToParam();
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "M"), "/r/m.rep");
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "M"), "-");
}

TEST_F(TReestrTest, Deleting) {
    Put(HKEY_CURRENT_USER, "A", "/r/a.rep");
    Put(HKEY_CURRENT_USER, "B", "/r/b.rep");
    Put(HKEY_CURRENT_USER, "DefaultReport", "A");
    Make();
    // The default report stays, registry and menu alike.
    try {
        // The default A is current after loading. No confirmation is scripted, since the refusal
        // is expected as an exception.
        r->DeleteReport();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Нельзя удалить отчет используемый по умолчанию"_a);
    }
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "A"), "/r/a.rep");
    r->ReportItems()[1]->Click();
    Confirm(false);
    r->DeleteReport();
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "B"), "/r/b.rep");
    // The star marks the default report, not the chosen one: B was clicked and is current, yet A
    // keeps the mark.
    EXPECT_EQ(Titles(), "A*,B");
    Confirm(true);
    r->DeleteReport();
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "B"), "-");
    EXPECT_EQ(Titles(), "A*");
    // Deleting the current report leaves none chosen; the chooser does not fall back to the
    // default.
    EXPECT_EQ(r->ReportTitle(), "");
    EXPECT_EQ(r->PathItem()->Caption(), "Путь (Отчет не выбран)"_a);
}

}  // namespace
