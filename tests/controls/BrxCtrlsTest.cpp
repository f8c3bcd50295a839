// Form settings in the registry: written by one form, read back by a new one of the same
// design; the key path, damaged values, the stored properties and the owner's events.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "controls/BrxCtrls.h"
#include "core/zvLog.h"
#include "platform/classes/Filer.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/EditCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/os/FileSys.h"
#include "platform_gui/GuiTestUtil.h"

namespace {

// Keeps the log lines written while it lives.
class TCaptureLog : public TCustomLog {
public:
    // Lines stays the caller's: the log keeps just the pointer, so the vector has to outlive it.
    explicit TCaptureLog(std::vector<std::string>* Lines) : lines_(Lines) {}
    // A message without text is kept as an empty string, so it still counts as a logged line.
    bool LogRec(TLogMessage* msg) override {
        lines_->push_back(msg->Text ? msg->Text : "");
        return true;
    }

private:
    std::vector<std::string>* lines_;
};

// Narrows the numbers to single bytes, for values that end in the middle of an integer: Bytes({1,
// 0}) is two bytes of a four-byte count.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += char(c);
    return s;
}
// Copies the integer as it lies in memory, low byte first on Windows: Int32(1) is the bytes 1, 0,
// 0, 0.
std::string Int32(int v) {
    std::string s(4, '\0');
    std::memcpy(s.data(), &v, 4);
    return s;
}
// A string in the stream is its length and then its characters, with no terminator: Str("LV") is a
// 4-byte 2 and two letters, six bytes in all.
std::string Str(const std::string& t) {
    return Int32(int(t.size())) + t;
}

// The form of the tests: a left panel with a splitter, a list view of three columns, an
// edit and a memo, and the saver.
struct TSettingsForm {
    TForm* form;
    TPanel* panel;
    TSplitter* splitter;
    TListView* view;
    TEdit* edit;
    TMemo* memo;
    TFormSaver* saver;
    // Pass Create = false when a test must set handlers or stored properties first, because the
    // saver loads its stream inside DoCreate. The form owns the other components, so deleting it
    // frees them too.
    explicit TSettingsForm(const char* Name = "fmMain", bool Create = true) {
        form = new TForm(Application);
        form->SetName(Name);
        form->SetBounds(100, 80, 500, 300);
        panel = new TPanel(form);
        panel->SetName("Panel1");
        panel->SetParent(form);
        panel->SetAlign(alLeft);
        panel->SetWidth(120);
        splitter = new TSplitter(form);
        splitter->SetName("Splitter1");
        splitter->SetParent(form);
        splitter->SetAlign(alLeft);
        // Among left-aligned controls the order follows Left, so 130 puts the splitter to the
        // right of the 120 wide panel. That makes Panel1 the control whose size is saved for it.
        splitter->SetLeft(130);
        view = new TListView(form);
        view->SetName("LV");
        view->SetParent(form);
        view->SetBounds(200, 10, 250, 100);
        view->SetViewStyle(vsReport);
        // The columns get the IDs 0, 1 and 2. The tests rely on these IDs and on the width of 50
        // to tell design columns from restored ones.
        for (int i = 0; i < 3; ++i) view->Columns()->Add()->SetWidth(50);
        edit = new TEdit(form);
        edit->SetName("Edit1");
        edit->SetParent(form);
        edit->SetBounds(200, 120, 100, 21);
        edit->SetText("design");
        memo = new TMemo(form);
        memo->SetName("Memo1");
        memo->SetParent(form);
        memo->SetBounds(200, 150, 100, 60);
        memo->Lines()->SetText("one\r\n");
        saver = new TFormSaver(form);
        saver->SetName("FormSaver1");
        saver->SetRegPath("Zelvan\\Tests");
        saver->StoredProps()->Add("Edit1.Text");
        // Lines is an object, so the value is stored under its own property as "Memo1.Lines.Text",
        // unlike the plain "Edit1.Text".
        saver->StoredProps()->Add("Memo1.Lines");
        if (Create) form->DoCreate();
    }
    // Pairing ID with width lets one comparison show both a changed order and changed widths.
    std::vector<std::pair<int, int>> Columns() const {  // (ID, Width) in index order
        std::vector<std::pair<int, int>> v;
        for (int i = 0; i < view->Columns()->Count(); ++i)
            v.push_back({view->Columns()->Items(i)->ID(), view->Columns()->Items(i)->Width()});
        return v;
    }
};

// Points the registry at a temporary folder for the length of a test and collects the log, so that
// a test can check both what was stored and that nothing was reported.
struct TFormSettings : TGuiFixture {
    TTempDir dir;
    AnsiString savedStore;
    std::vector<std::string> logLines;
    TCaptureLog* capture = nullptr;
    void SetUp() override {
        TGuiFixture::SetUp();
        savedStore = RegStoreFolder();
        // Must come before a test creates its first form or key, or the settings would go to the
        // store used until now.
        SetRegStoreFolder(AnsiString(dir.Path().string()));
        capture = new TCaptureLog(&logLines);
        AppLog->AddLog(capture);
    }
    // The store folder is put back last, so anything written during the base teardown would still
    // land in the temporary folder. The screen size is reset because a test may have enlarged it.
    void TearDown() override {
        AppLog->RemoveLog(capture);
        SetScreenSize(1024, 768);
        TGuiFixture::TearDown();
        SetRegStoreFolder(savedStore);
    }
    // The raw bytes of a value of the form key ("" and false when missing).
    static bool Raw(const AnsiString& Key, const AnsiString& Name, std::string& Out) {
        // The leading backslash makes the key absolute. A negative size means a missing value,
        // while size 0 is a present but empty one and returns true. Out is assigned only after
        // both checks pass.
        TRegistry reg;
        if (!reg.OpenKeyReadOnly("\\" + Key)) return false;
        Integer n = reg.GetDataSize(Name);
        if (n < 0) return false;
        Out.assign(size_t(n), '\0');
        if (n) reg.ReadBinaryData(Name, Out.data(), n);
        return true;
    }
    static void PutRaw(const AnsiString& Key, const AnsiString& Name, const std::string& Bytes) {
        TRegistry reg;
        // A failed ASSERT here leaves just this helper, not the test that called it; the test goes
        // on without the value.
        ASSERT_TRUE(reg.OpenKey("\\" + Key, true));
        reg.WriteBinaryData(Name, Bytes.data(), Integer(Bytes.size()));
    }
    // Looks for a part of a line, so the tests do not depend on the full wording of a message.
    bool Logged(const std::string& Part) const {
        for (const std::string& l : logLines)
            if (l.find(Part) != std::string::npos) return true;
        return false;
    }
};

// The function gets the screen size as arguments, so no form or fixture is needed. The allowed
// area runs from 10 at the left and top to sw - 10 and sh - 50. On 1280 x 1024 that is 1270 and
// 974, so a 400 x 200 window at 1500, 900 moves to 870, 774. A window is moved with its size kept,
// and cut only when it is larger than the area: 2000 wide becomes 10 to 1270.
TEST(TFormSettingsPlacement, KeptOnScreen) {
    struct {
        const char* name;
        TRect in;
        int sw, sh;
        TRect out;
    } cases[] = {
        {"past right and bottom", {1500, 900, 1900, 1100}, 1280, 1024, {870, 774, 1270, 974}},
        {"inside stays", {100, 100, 500, 400}, 1280, 1024, {100, 100, 500, 400}},
        {"on the limits stays", {870, 774, 1270, 974}, 1280, 1024, {870, 774, 1270, 974}},
        {"wider than the screen", {0, 0, 2000, 100}, 1280, 1024, {10, 10, 1270, 110}},
        {"left of the screen", {-50, 20, 150, 120}, 1280, 1024, {10, 20, 210, 120}},
        {"above the screen", {20, -30, 120, 70}, 1024, 768, {20, 10, 120, 110}},
        {"taller than the screen", {20, 100, 120, 2000}, 1024, 768, {20, 10, 120, 718}},
    };
    for (const auto& c : cases) {
        TRect r = c.in;
        KeepPlacementOnScreen(r, c.sw, c.sh);
        EXPECT_EQ(r, c.out) << c.name;
    }
}

// The path has three parts: "SoftWare", the registry path and the form's identity. The steps below
// change one part at a time.
TEST_F(TFormSettings, KeyPathFromRegPathNameCaptionOrProgram) {
    TSettingsForm f;
    EXPECT_EQ(f.saver->FullRegPath(), "SoftWare\\Zelvan\\Tests\\fmMain");
    // With an empty RegPath the middle part falls back to the program's file name without its
    // extension.
    f.saver->SetRegPath("");
    AnsiString program = ChangeFileExt(ExtractFileName(Application->ExeName()), "");
    EXPECT_FALSE(program.empty());
    EXPECT_EQ(f.saver->FullRegPath(), "SoftWare\\" + program + "\\fmMain");
    f.form->SetCaption("Сводка"_a);
    EXPECT_EQ(f.saver->FormIdent(), "fmMain");
    // Setting the caption alone changed nothing; it replaces the name in the path once this option
    // is on.
    f.saver->SetOptions(f.saver->Options() << foUseCaption);
    EXPECT_EQ(f.saver->FullRegPath(), "SoftWare\\" + program + "\\" + "Сводка"_a);
    // The event supplies the middle part alone. The prefix and the form's identity are still put
    // around it.
    f.saver->OnGetRegPath = [](TObject*, AnsiString& Path) { Path = "Acc"; };
    EXPECT_EQ(f.saver->FullRegPath(), "SoftWare\\Acc\\" + "Сводка"_a);
    // Without an owner there is no form to take a name or a window from, so a fixed name and a
    // null handle come back.
    TFormSaver lone(nullptr);
    EXPECT_EQ(lone.FormIdent(), "Default");
    EXPECT_EQ(lone.FormHandle(), nullptr);
    delete f.form;
}

TEST_F(TFormSettings, SettingsOfOneFormComeBackInANewOne) {
    SetScreenSize(1280, 1024);
    {
        TSettingsForm f;
        f.saver->OnSaveForm = [](TObject*, TRegistryStream* s) {
            s->WriteString("host");
            s->WriteInteger(7);
        };
        f.form->Show();
        Application->ProcessMessages();
        // Lies outside the 1280 x 1024 screen on purpose: the rectangle is stored as it is and
        // fitted to the screen when it is read back.
        f.form->SetBounds(1500, 900, 400, 200);
        f.panel->SetWidth(150);
        // The widths below are set by index after this move, so 33 goes to ID 2 and 11 to ID 0,
        // while ID 1 keeps its 50.
        f.view->Columns()->Items(2)->SetIndex(0);  // IDs in order 2, 0, 1
        f.view->Columns()->Items(0)->SetWidth(33);
        f.view->Columns()->Items(1)->SetWidth(11);
        f.edit->SetText("typed");
        f.memo->Lines()->SetText("first\r\nsecond\r\n");
        delete f.form;  // saves
    }
    const AnsiString key = "SoftWare\\Zelvan\\Tests\\fmMain";
    // The bytes as the format says.
    std::string lv, sp, loc, host;
    ASSERT_TRUE(Raw(key, "TListView", lv));
    // Number of views, then for this view its name, its column count and three integers a column:
    // ID, index, width. The column with ID 2 is therefore 2, 0, 33. Records stand in index order.
    EXPECT_EQ(lv, Int32(1) + Str("LV") + Int32(3) + Int32(2) + Int32(0) + Int32(33) + Int32(0) +
                      Int32(1) + Int32(11) + Int32(1) + Int32(2) + Int32(50));
    ASSERT_TRUE(Raw(key, "TSplitter", sp));
    // Number of splitters, then one "control=size" string for the control that the splitter sizes.
    EXPECT_EQ(sp, Int32(1) + Str("Panel1=150"));
    ASSERT_TRUE(Raw(key, "Location", loc));
    // The value is a WINDOWPLACEMENT: length, flags and show state take 12 bytes, the two points
    // 16, and the normal rectangle the last 16, starting at offset 28.
    ASSERT_EQ(loc.size(), 44u);
    EXPECT_EQ(loc.substr(0, 12), Int32(44) + Int32(0) + Int32(SW_SHOWNORMAL));
    EXPECT_EQ(loc.substr(28), Int32(1500) + Int32(900) + Int32(1900) + Int32(1100));
    ASSERT_TRUE(Raw(key, "UserInfo", host));
    // What the handler wrote is stored as it came, with no count or header around it, so
    // OnLoadForm must read the same types in the same order.
    EXPECT_EQ(host, Str("host") + Int32(7));
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly("\\" + key + "\\StoredProps"));
        EXPECT_EQ(reg.ReadString("Edit1.Text"), "typed");
        EXPECT_EQ(reg.ReadString("Memo1.Lines.Text"), "first\r\nsecond\r\n");
    }

    // A new form of the same design; key names compare without case.
    TSettingsForm g("FMMAIN", false);
    g.saver->SetRegPath("ZELVAN\\tests");
    AnsiString hostText;
    Integer hostNumber = 0;
    std::vector<std::string> order;
    g.saver->OnLoadForm = [&](TObject*, TRegistryStream* s) {
        hostText = s->ReadString();
        hostNumber = s->ReadInteger();
        order.push_back("load");
    };
    g.saver->OnRestoring = [&](TObject*) { order.push_back("restoring"); };
    g.saver->OnRestored = [&](TObject*) { order.push_back("restored"); };
    g.form->DoCreate();
    EXPECT_EQ(hostText, "host");
    EXPECT_EQ(hostNumber, 7);
    EXPECT_EQ(g.edit->Text(), "design");  // not before the first show
    g.form->Show();
    Application->ProcessMessages();
    // The host's stream is read at creation; the controls and the placement are restored later,
    // between the other two events, at the first show.
    EXPECT_EQ(order, (std::vector<std::string>{"load", "restoring", "restored"}));
    EXPECT_EQ(g.Columns(), (std::vector<std::pair<int, int>>{{2, 33}, {0, 11}, {1, 50}}));
    EXPECT_EQ(g.panel->Width(), 150);
    EXPECT_EQ(g.edit->Text(), "typed");
    EXPECT_EQ(g.memo->Lines()->Text(), "first\r\nsecond\r\n");
    // The stored 1500, 900, 1900, 1100 after fitting: right edge at 1280 - 10, bottom edge at 1024
    // - 50.
    EXPECT_EQ(g.form->BoundsRect(), (TRect{870, 774, 1270, 974}));
    EXPECT_EQ(g.saver->Placement().length, 44u);
    // The restore runs on the first show only.
    g.form->SetBounds(50, 50, 400, 200);
    g.form->Hide();
    g.form->Show();
    // A second restore would have moved the form back to 870.
    EXPECT_EQ(g.form->Left(), 50);
    EXPECT_EQ(order.size(), 3u);
    EXPECT_TRUE(logLines.empty());
    delete g.form;
}

TEST_F(TFormSettings, ADamagedValueIsIgnoredWithALogLine) {
    const AnsiString key = "SoftWare\\Zelvan\\Tests\\fmMain";
    // Columns with IDs 0, 1, 2 at the same indexes and widths 7, 8, 9, all different from the
    // design width of 50, so even one applied record would show.
    const std::string goodLv = Int32(1) + Str("LV") + Int32(3) + Int32(0) + Int32(0) + Int32(7) +
                               Int32(1) + Int32(1) + Int32(8) + Int32(2) + Int32(2) + Int32(9);
    WINDOWPLACEMENT wp;
    wp.showCmd = SW_SHOWNORMAL;
    wp.rcNormalPosition = {300, 200, 200, 400};  // right before left
    std::string badRect(reinterpret_cast<const char*>(&wp), sizeof wp);
    // The rectangle is valid again, which leaves the show state as the point of the next case.
    wp.rcNormalPosition = {300, 200, 600, 400};
    wp.showCmd = 77;
    std::string badShow(reinterpret_cast<const char*>(&wp), sizeof wp);
    // The counts and lengths aim at reading past the value: a name length of 1000 with two bytes
    // behind it, or 0x7FFFFFFF columns, whose size in bytes would not fit in 32 bits. Dropping 5
    // bytes from the good list removes the last width and one byte of the index before it.
    struct {
        const char* name;
        const char* value;
        std::string bytes;
    } cases[] = {
        {"placement too short", "Location", std::string(10, '\1')},
        {"placement too long", "Location", std::string(60, '\0')},
        {"placement with an empty rectangle", "Location", badRect},
        {"placement with an unknown show state", "Location", badShow},
        {"negative component count", "TListView", Int32(-1)},
        {"count cut short", "TListView", Bytes({1, 0})},
        {"name longer than the value", "TListView", Int32(1) + Int32(1000) + "LV"},
        {"negative name length", "TListView", Int32(1) + Int32(-5)},
        {"column count beyond the value", "TListView", Int32(1) + Str("LV") + Int32(0x7FFFFFFF)},
        {"negative column count", "TListView", Int32(1) + Str("LV") + Int32(-3)},
        {"columns cut short", "TListView", goodLv.substr(0, goodLv.size() - 5)},
        {"negative splitter size", "TSplitter", Int32(1) + Str("Panel1=-40")},
        {"splitter name cut short", "TSplitter", Int32(1) + Int32(50) + "Pan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TRegistry reg;
            // Clears what the case before left, so that one damaged value is all the next form
            // finds. The block closes this registry object before PutRaw opens the key.
            RegDeleteKey(&reg, "\\SoftWare");
        }
        PutRaw(key, c.value, c.bytes);
        // Several cases share a value name, so a line kept from an earlier case would satisfy the
        // check below.
        logLines.clear();
        TSettingsForm f;
        const TRect design = f.form->BoundsRect();
        f.form->Show();
        Application->ProcessMessages();
        EXPECT_EQ(f.form->BoundsRect(), design);
        // Also holds for the list cut short, where two whole column records come before the cut: a
        // view's columns are applied together or not at all.
        EXPECT_EQ(f.Columns(), (std::vector<std::pair<int, int>>{{0, 50}, {1, 50}, {2, 50}}));
        EXPECT_EQ(f.panel->Width(), 120);
        EXPECT_TRUE(Logged("damaged value " + key + "\\" + c.value))
            << (logLines.empty() ? "" : logLines[0]);
        // Deleting the form would otherwise save its settings, and those of the last case would
        // still be in the key for the form after the loop.
        f.saver->SetEnabled(false);
        delete f.form;
    }
    // The intact records before a damaged one still apply; the good value alone applies.
    PutRaw(key, "TListView", goodLv);
    // The count says two but one record follows. A value that ends between records is not taken as
    // damaged: 90 is applied and nothing is logged.
    PutRaw(key, "TSplitter", Int32(2) + Str("Panel1=90"));  // the second splitter wrote nothing
    logLines.clear();
    TSettingsForm f;
    f.form->Show();
    EXPECT_EQ(f.Columns(), (std::vector<std::pair<int, int>>{{0, 7}, {1, 8}, {2, 9}}));
    EXPECT_EQ(f.panel->Width(), 90);
    EXPECT_TRUE(logLines.empty());
    f.saver->SetEnabled(false);
    delete f.form;
}

TEST_F(TFormSettings, AListViewRecordOfAnotherShapeIsSkipped) {
    const AnsiString key = "SoftWare\\Zelvan\\Tests\\fmMain";
    // Two columns recorded for a view of three, then an unknown view: both skipped, and the
    // splitter value is still read.
    PutRaw(key, "TListView",
           Int32(2) + Str("LV") + Int32(2) + Int32(0) + Int32(1) + Int32(5) + Int32(1) + Int32(0) +
               Int32(6) + Str("Gone") + Int32(1) + Int32(0) + Int32(0) + Int32(4));
    PutRaw(key, "TSplitter", Int32(1) + Str("Panel1=77"));
    TSettingsForm f;
    f.form->Show();
    EXPECT_EQ(f.Columns(), (std::vector<std::pair<int, int>>{{0, 50}, {1, 50}, {2, 50}}));
    EXPECT_EQ(f.panel->Width(), 77);
    // A record that does not fit the form is no damage, as a design may change between runs, so no
    // line is logged.
    EXPECT_TRUE(logLines.empty());
    f.saver->SetEnabled(false);
    delete f.form;
}

TEST_F(TFormSettings, AnOptionTurnedOffNeitherWritesNorReads) {
    const AnsiString key = "SoftWare\\Zelvan\\Tests\\fmMain";
    const std::string old = Int32(1) + Str("LV") + Int32(3) + Int32(0) + Int32(0) + Int32(7) +
                            Int32(1) + Int32(1) + Int32(8) + Int32(2) + Int32(2) + Int32(9);
    PutRaw(key, "TListView", old);
    TSettingsForm f;
    // Both options go off before the first show, so neither the restore nor the save on deletion
    // handles these two values.
    f.saver->SetOptions(f.saver->Options() >> foSaveListViews >> foPlacement);
    f.form->Show();
    EXPECT_EQ(f.Columns(), (std::vector<std::pair<int, int>>{{0, 50}, {1, 50}, {2, 50}}));
    delete f.form;
    std::string now, loc;
    ASSERT_TRUE(Raw(key, "TListView", now));
    // The form had widths of 50 when it was deleted, so an overwritten value would differ from the
    // old bytes.
    EXPECT_EQ(now, old);
    EXPECT_FALSE(Raw(key, "Location", loc));
    std::string sp;
    // Shows that the save did run and left out just the options turned off.
    EXPECT_TRUE(Raw(key, "TSplitter", sp));
}

TEST_F(TFormSettings, OwnerEventsRunAroundTheSaverAndComeBack) {
    std::vector<std::string> order;
    TForm* form = new TForm(Application);
    form->SetName("fmEvents");
    form->OnCreate = [&](TObject*) { order.push_back("create"); };
    form->OnShow = [&](TObject*) { order.push_back("show"); };
    form->OnDestroy = [&](TObject*) { order.push_back("destroy"); };
    // Created after the form's handlers are set: the saver puts its own in front and calls the
    // earlier ones.
    auto* saver = new TFormSaver(form);
    saver->SetRegPath("Zelvan\\Tests");
    saver->OnLoadForm = [&](TObject*, TRegistryStream*) { order.push_back("load"); };
    saver->OnSaveForm = [&](TObject*, TRegistryStream* s) {
        order.push_back("save");
        s->WriteInteger(1);
    };
    form->DoCreate();  // no key yet: nothing to load
    form->Show();
    form->Hide();
    form->Show();
    // No "load", because the key does not exist yet, and the form's own OnShow still runs on each
    // show.
    EXPECT_EQ(order, (std::vector<std::string>{"create", "show", "show"}));
    delete form;
    // The form's OnDestroy runs before the save, so changes it makes can still reach the stored
    // settings.
    EXPECT_EQ(order, (std::vector<std::string>{"create", "show", "show", "destroy", "save"}));

    // Disabled: the previous create handler still runs, nothing is saved; freeing the saver
    // gives the events back.
    order.clear();
    form = new TForm(Application);
    form->SetName("fmOff");
    form->OnCreate = [&](TObject*) { order.push_back("create"); };
    saver = new TFormSaver(form);
    saver->SetRegPath("Zelvan\\Tests");
    saver->SetEnabled(false);
    form->DoCreate();
    form->Show();
    delete form;
    EXPECT_EQ(order, (std::vector<std::string>{"create"}));
    TRegistry reg;
    // Even the key is not created when the saver is disabled.
    EXPECT_FALSE(reg.KeyExists("\\SoftWare\\Zelvan\\Tests\\fmOff"));
    form = new TForm(Application);
    form->OnShow = [&](TObject*) { order.push_back("own show"); };
    // The saver is freed before its form here, so it has to hand OnShow back; a handler left
    // pointing at it would be called on the next show.
    delete new TFormSaver(form);
    form->Show();
    EXPECT_EQ(order.back(), "own show");
    delete form;
}

// A data module has no window and no first show, so loading hangs on its creation and saving on
// its destruction.
TEST_F(TFormSettings, DataModuleLoadsAndSavesItsStream) {
    std::vector<std::string> order;
    // The same module is built twice: the first finds no key and just saves, the second loads what
    // the first stored.
    auto make = [&] {
        auto* dm = new TDataModule(Application);
        dm->SetName("dmData");
        dm->OnDestroy = [&](TObject*) { order.push_back("destroy"); };
        auto* saver = new TFormSaver(dm);
        saver->SetRegPath("Zelvan\\Tests");
        saver->OnLoadForm = [&](TObject*, TRegistryStream* s) {
            order.push_back("load " + s->ReadString());
        };
        saver->OnSaveForm = [&](TObject*, TRegistryStream* s) {
            order.push_back("save");
            s->WriteString("kept");
        };
        dm->DoCreate();
        return dm;
    };
    delete make();
    delete make();
    EXPECT_EQ(order, (std::vector<std::string>{"destroy", "save", "load kept", "destroy", "save"}));
    std::string bytes;
    ASSERT_TRUE(Raw("SoftWare\\Zelvan\\Tests\\dmData", "UserInfo", bytes));
    EXPECT_EQ(bytes, Str("kept"));
    std::string loc;
    // No placement is written for an owner without a window.
    EXPECT_FALSE(Raw("SoftWare\\Zelvan\\Tests\\dmData", "Location", loc));
}

TEST_F(TFormSettings, StoredPropsFollowComponentsAndObjects) {
    TSettingsForm f;
    // Naming an object stores its properties one by one, as "Edit1.Font.Name", "Edit1.Font.Size"
    // and so on.
    f.saver->StoredProps()->Add("Edit1.Font");
    // This name and the next lead nowhere. They may stand in the list, and a save writes no value
    // for them.
    f.saver->StoredProps()->Add("Missing.Text");
    f.saver->StoredProps()->Add("Edit1.NoSuchProperty");
    f.edit->Font()->SetName("Courier New");
    f.edit->Font()->SetSize(14);
    f.edit->Font()->SetStyle({fsBold, fsItalic});
    f.saver->SaveAll();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\SoftWare\\Zelvan\\Tests\\fmMain\\StoredProps"));
    EXPECT_EQ(reg.ReadString("Edit1.Font.Name"), "Courier New");
    EXPECT_EQ(reg.ReadString("Edit1.Font.Size"), "14");
    EXPECT_EQ(reg.ReadString("Edit1.Font.Style"), "fsBold,fsItalic");  // sets by name
    EXPECT_FALSE(reg.ValueExists("Missing.Text"));
    EXPECT_FALSE(reg.ValueExists("Edit1.NoSuchProperty"));
    reg.CloseKey();
    // A value stored as another type is skipped, the rest still restores.
    ASSERT_TRUE(reg.OpenKey("\\SoftWare\\Zelvan\\Tests\\fmMain\\StoredProps", false));
    // Puts an integer where the saver stores text. The size is then skipped on restore, while the
    // name and style beside it still apply.
    reg.WriteInteger("Edit1.Font.Size", 3);
    reg.CloseKey();
    // Without this, deleting the form would save again and replace the integer just written.
    f.saver->SetEnabled(false);
    delete f.form;
    TSettingsForm g("fmMain", false);
    g.saver->StoredProps()->Add("Edit1.Font");
    g.form->DoCreate();
    g.form->Show();
    EXPECT_EQ(g.edit->Font()->Name(), "Courier New");
    EXPECT_EQ(g.edit->Font()->Style(), (TFontStyles{fsBold, fsItalic}));
    EXPECT_NE(g.edit->Font()->Size(), 3);
    // Removing a component drops its lines; the save rebuilds the subkey.
    delete g.edit;
    EXPECT_EQ(g.saver->StoredProps()->IndexOf("Edit1.Text"), -1);
    EXPECT_EQ(g.saver->StoredProps()->IndexOf("Edit1.Font"), -1);
    // Of the three lines, the two for Edit1 went with the component, which leaves "Memo1.Lines".
    EXPECT_EQ(g.saver->StoredProps()->Count(), 1);
    g.saver->SaveAll();
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\SoftWare\\Zelvan\\Tests\\fmMain\\StoredProps"));
    // The first form had stored this value, so it is gone only because the save clears the subkey
    // before writing.
    EXPECT_FALSE(reg.ValueExists("Edit1.Text"));
    EXPECT_TRUE(reg.ValueExists("Memo1.Lines.Text"));
    reg.CloseKey();
    g.saver->DeleteSettings();
    EXPECT_FALSE(reg.KeyExists("\\SoftWare\\Zelvan\\Tests\\fmMain"));
    // Keeps the deletion below from writing the settings just deleted again.
    g.saver->SetEnabled(false);
    delete g.form;
}

TEST_F(TFormSettings, FormTextKeepsTheDefaultsAndDropsModifyTime) {
    TFormSaver saver(nullptr);
    // ModifyTime is accepted when read, so that form files holding it still load, but it is not
    // written back.
    TextToComponent(
        "object FormSaver1: TFormSaver\n  ModifyTime = 44561.5\n  RegPath = 'A\\B'\n"
        "  Enabled = False\nend\n",
        &saver);
    EXPECT_EQ(saver.RegPathValue(), "A\\B");
    EXPECT_FALSE(saver.Enabled());
    AnsiString text = ComponentToText(&saver);
    EXPECT_EQ(text.find("ModifyTime"), AnsiString::npos);
    // The options are written out although the text above did not set them, so the form file
    // states the defaults in full.
    EXPECT_NE(text.find("Options = [foSaveGrids,foSaveSplitters,foSaveListViews,foPlacement,"
                        "foSaveCoolGrids]"),
              AnsiString::npos)
        << text;
    EXPECT_EQ(text.find("DefaultRegName"), AnsiString::npos);
    TFormSaver plain(nullptr);
    // An empty RegPath is left out of the text.
    EXPECT_EQ(ComponentToText(&plain).find("RegPath"), AnsiString::npos);
}

TEST_F(TFormSettings, RegistryStreamLoadsBinaryValuesOnly) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\SoftWare\\S", true));
    reg.WriteString("Text", "abc");
    reg.WriteBinaryData("Empty", "", 0);
    {
        // The inner block decides when the value appears: writes are gathered in the stream and go
        // to the registry when it is destroyed.
        TRegistryStream s(&reg, "Bin", rmSaveKey);
        s.WriteInteger(5);
        EXPECT_FALSE(reg.ValueExists("Bin"));  // written when freed
    }
    // Finds "Bin", since value names compare without case too.
    TRegistryStream bin(&reg, "bin", rmLoadKey);
    EXPECT_EQ(bin.Size(), 4);
    EXPECT_EQ(bin.Position(), 0);
    // CheckEnd tells whether reading that many bytes from the current position would pass the end:
    // with 4 bytes and position 0, 4 still fits and 5 does not.
    EXPECT_FALSE(bin.CheckEnd(4));
    EXPECT_TRUE(bin.CheckEnd(5));
    EXPECT_EQ(bin.ReadInteger(), 5);
    // A string value, an empty one and a missing one all give an empty stream, so a reader needs
    // no separate test for them.
    EXPECT_EQ(TRegistryStream(&reg, "Text", rmLoadKey).Size(), 0);
    EXPECT_EQ(TRegistryStream(&reg, "Empty", rmLoadKey).Size(), 0);
    EXPECT_EQ(TRegistryStream(&reg, "Missing", rmLoadKey).Size(), 0);
    { TRegistryStream none(nullptr, "X", rmSaveKey); }
    // A stream without a registry drops its data when freed.
    EXPECT_FALSE(reg.ValueExists("X"));
    { TRegistryStream empty(&reg, "Zero", rmSaveKey); }
    // Saving an empty stream still creates the value, with size 0; a missing value would give a
    // negative size.
    EXPECT_EQ(reg.GetDataSize("Zero"), 0);
}

}  // namespace
