// The folder browser over the shell's dialog, answered by scripts on a real folder tree; the
// dialog rectangle it keeps in the registry.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "controls/DirDialog.h"
#include "core/zvLog.h"
#include "platform/classes/RegistryObj.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/StdCtrls.h"
#include "platform/os/SysInfo.h"
#include "platform_gui/GuiTestUtil.h"

namespace {

// Runs the folder browser modally with a script in the user's place and checks the folder
// returned, the events raised and the rectangle kept in the registry. Script installs the answer,
// so it has to come before the Execute or BrowseDirectory call that shows the form. SetUp builds a
// real tree a/b in one temporary folder and points the registry store at another; TearDown puts
// the former store back. StoredRect and StoreRect work on the registry value the dialog itself
// uses, so a test can read what was kept or plant a damaged value.
struct TFolderDialog : TGuiFixture {
    TTempDir dir;
    TTempDir store;
    AnsiString savedStore;
    AnsiString Sub;  // a folder of the tree
    void SetUp() override {
        TGuiFixture::SetUp();
        // Read before the next line replaces the setting, as TearDown needs the former folder to
        // restore it.
        savedStore = RegStoreFolder();
        SetRegStoreFolder(AnsiString(store.Path().string()));
        std::filesystem::create_directories(dir.Path() / "a" / "b");
        Sub = AnsiString((dir.Path() / "a").string());
    }
    // The base tear-down runs while the temporary store is still in force; after it the saved
    // folder is put back for the next test.
    void TearDown() override {
        TGuiFixture::TearDown();
        SetRegStoreFolder(savedStore);
    }
    // The script is copied into the closure and stays installed for later dialogs until another
    // replaces it. Test lambdas capture their locals by reference, so those locals must outlive
    // the dialog run. A form of another class makes the reference cast throw std::bad_cast.
    void Script(std::function<void(TBrowseForFolderForm&)> s) {
        Application->SetModalScript("TBrowseForFolderForm", [s](TCustomForm& f) {
            s(dynamic_cast<TBrowseForFolderForm&>(f));
        });
    }
    // Gives false and leaves r alone when the key is missing or the value is not exactly 16 bytes,
    // which is four 32-bit numbers in the order left, top, right, bottom.
    static bool StoredRect(TRect& r) {
        TRegistry reg;
        if (!reg.OpenKeyReadOnly(kBrowseSizeKey)) return false;
        int32_t v[4];
        if (reg.GetDataSize("Size") != 16 || reg.ReadBinaryData("Size", v, 16) != 16) return false;
        r = {v[0], v[1], v[2], v[3]};
        return true;
    }
    // Writes the bytes as they are, whatever their number, so that a test can store a value of the
    // wrong size.
    static void StoreRect(const std::string& bytes) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kBrowseSizeKey, true));
        reg.WriteBinaryData("Size", bytes.data(), Integer(bytes.size()));
    }
};

TEST_F(TFolderDialog, ChoosingAFolderReturnsItWithoutTrailingDelimiter) {
    struct {
        const char* name;
        // The first case ends in a slash that must be gone from the result; for the root the slash
        // is the whole path and stays.
        std::string pick;  // as the user selects it
        std::string expect;
    } cases[] = {
        {"a folder", (dir.Path() / "a" / "b").string() + "/", (dir.Path() / "a" / "b").string()},
        {"the root keeps its slash", "/", "/"},
    };
    for (const auto& c : cases) {
        TBrowseFolderDlg dlg(nullptr);
        dlg.SetDialogText("Выберите папку"_a);
        AnsiString title;
        Script([&](TBrowseForFolderForm& f) {
            title = f.TitleText();
            // A failing ASSERT leaves just the lambda, so OK would not be clicked then.
            ASSERT_TRUE(f.Select(c.pick));
            f.ClickOk();
        });
        ASSERT_TRUE(dlg.Execute()) << c.name;
        EXPECT_EQ(dlg.FolderName(), c.expect) << c.name;
        EXPECT_EQ(dlg.SelectedPath(), c.expect) << c.name;
        // The window handle is valid while the dialog is up and reads null again after Execute.
        EXPECT_EQ(dlg.Handle(), nullptr) << c.name;
        EXPECT_EQ(title, "Выберите папку"_a) << c.name;
    }
}

TEST_F(TFolderDialog, StartsAtFolderNameAndTracksTheSelection) {
    TBrowseFolderDlg dlg(nullptr);
    dlg.SetFolderName(Sub);
    std::vector<std::string> events;
    // Both handlers read SelectedPath during the event, which shows that the path is already up to
    // date when the event is raised.
    dlg.OnInitialized = [&](TObject*) { events.push_back("init " + dlg.SelectedPath()); };
    dlg.OnSelChanged = [&](TObject*) { events.push_back("sel " + dlg.SelectedPath()); };
    AnsiString shown;
    // Each flag starts as the opposite of what is expected, so a script that did not run fails the
    // test.
    bool okForFolder = false, okForVirtual = true, editBox = false;
    Script([&](TBrowseForFolderForm& f) {
        shown = f.SelectedPath();
        okForFolder = f.OkEnabled();
        editBox = f.HasEditBox();
        // The desktop root has no path: OK goes off.
        LPITEMIDLIST desktop = nullptr;
        // CSIDL_DRIVES is a virtual folder without a file system path. The call allocates the item
        // list, so it has to be freed after use.
        SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &desktop);
        // The zero wParam says that lParam is an item list and not a path string.
        SendMessage(f.Handle(), BFFM_SETSELECTION, 0, LPARAM(desktop));
        ILFree(desktop);
        okForVirtual = f.OkEnabled();
        f.ClickCancel();
    });
    EXPECT_FALSE(dlg.Execute());
    EXPECT_EQ(shown, Sub);
    EXPECT_TRUE(okForFolder);
    EXPECT_FALSE(okForVirtual);
    EXPECT_TRUE(editBox);
    // Also keeps back() below from being called on an empty vector.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.back(), "sel ");
    // Searched for rather than expected at a fixed place, as the number of events before it is
    // left open.
    EXPECT_NE(std::find(events.begin(), events.end(), "sel " + std::string(Sub)), events.end());
    EXPECT_EQ(dlg.FolderName(), Sub);  // a cancelled dialog leaves it
}

TEST_F(TFolderDialog, TheRectangleIsKeptEvenWhenCancelled) {
    TBrowseFolderDlg dlg(nullptr);
    TRect atClose{};
    Script([&](TBrowseForFolderForm& f) {
        // The window covers 30,40 to 450,370 on the screen, a size unlike the dialog's own, so the
        // stored value can be told from a default.
        SetWindowPos(f.Handle(), nullptr, 30, 40, 420, 330, SWP_NOZORDER | SWP_NOACTIVATE);
        RECT r;
        GetWindowRect(f.Handle(), &r);
        atClose = r;
        f.ClickCancel();
    });
    EXPECT_FALSE(dlg.Execute());
    TRect stored;
    ASSERT_TRUE(StoredRect(stored));
    EXPECT_EQ(stored, atClose);
    EXPECT_EQ(stored.Width(), 420);

    // The next dialog is centred on the screen for the kept size, keeping its own size.
    TRect own{};
    Script([&](TBrowseForFolderForm& f) {
        RECT r;
        GetWindowRect(f.Handle(), &r);
        own = r;
        f.ClickCancel();
    });
    TBrowseFolderDlg next(nullptr);
    next.Execute();
    // The kept size sets the place: (1024 - 420) / 2 = 302 and (768 - 330) / 2 = 219.
    EXPECT_EQ(own.Left, (1024 - 420) / 2);
    EXPECT_EQ(own.Top, (768 - 330) / 2);

    // Without centring the dialog stays where the shell puts it; a damaged value is ignored.
    struct {
        const char* name;
        std::string bytes;
    } damaged[] = {{"short", std::string(8, '\1')}, {"empty rectangle", std::string(16, '\0')}};
    // Eight bytes fail on the size; sixteen zero bytes have the right size but describe a
    // rectangle without width or height.
    for (const auto& d : damaged) {
        // Planted again for each case, because a closing dialog writes its own rectangle over the
        // value.
        StoreRect(d.bytes);
        std::vector<std::string> lines;
        // A local struct cannot use the function's variables directly, so it gets a pointer to
        // lines.
        struct TCapture : TCustomLog {
            std::vector<std::string>* l;
            bool LogRec(TLogMessage* m) override {
                l->push_back(m->Text);
                return true;
            }
        };
        auto* cap = new TCapture;
        cap->l = &lines;
        AppLog->AddLog(cap);
        TBrowseFolderDlg third(nullptr);
        third.Execute();
        // Detached before lines goes out of scope, since the log writes through a pointer to it.
        AppLog->RemoveLog(cap);
        EXPECT_EQ(own.Left, (1024 - own.Width()) / 2) << d.name;  // its own size then
        ASSERT_FALSE(lines.empty()) << d.name;
        EXPECT_NE(lines[0].find("damaged value"), std::string::npos) << d.name;
    }
}

TEST_F(TFolderDialog, HelpButtonOpensTheHelpTopic) {
    std::vector<NativeInt> topics;
    Application->OnHelp = [&](Word Command, NativeInt Data, bool&) {
        EXPECT_EQ(Command, HELP_CONTEXT);
        topics.push_back(Data);
        return true;
    };
    TBrowseFolderDlg dlg(nullptr);
    // The number has to come back as the Data of the help request.
    dlg.SetHelpContext(77);
    AnsiString caption;
    TRect help{}, first{};
    Script([&](TBrowseForFolderForm& f) {
        for (int i = 0; i < f.ControlCount(); ++i) {
            auto* w = dynamic_cast<TWinControl*>(f.Controls(i));
            if (w && w->HandleAllocated() &&
                GetWindowLongPtr(w->Handle(), GWL_ID) == kHelpButtonId) {
                caption = w->Caption();
                help = w->BoundsRect();
                SendMessage(w->Handle(), BM_CLICK, 0, 0);  // as the user clicks
            }
        }
        // The first child window of class Button is the measure for the help button's height,
        // width and top.
        HWND b = FindWindowEx(f.Handle(), nullptr, "Button", nullptr);
        RECT r;
        GetWindowRect(b, &r);
        // GetWindowRect gives screen coordinates while BoundsRect is relative to the form, so the
        // corner is converted and the size carried over.
        POINT tl{r.Left, r.Top};
        ScreenToClient(f.Handle(), &tl);
        first = {tl.X, tl.Y, tl.X + r.Right - r.Left, tl.Y + r.Bottom - r.Top};
        EXPECT_TRUE(f.Visible());  // the help button closes nothing
        f.ClickCancel();
    });
    dlg.Execute();
    EXPECT_EQ(caption, SMsgDlgHelp);
    EXPECT_EQ(topics, (std::vector<NativeInt>{77}));
    EXPECT_EQ(help.Left, 12);
    EXPECT_EQ(help.Top, first.Top);
    EXPECT_EQ(help.Width(), first.Width());
    EXPECT_EQ(help.Height(), first.Height());
    // The handler refers to the local topics and must be gone before they are.
    Application->OnHelp = nullptr;
}

TEST_F(TFolderDialog, BrowseDirectoryComputersAndShellDirs) {
    // The argument goes both ways: it is the start folder, and OK replaces it while Cancel leaves
    // it.
    AnsiString d = Sub;
    Script([&](TBrowseForFolderForm& f) {
        EXPECT_EQ(f.SelectedPath(), Sub);
        ASSERT_TRUE(f.Select(Sub + "/b"));
        f.ClickOk();
    });
    EXPECT_TRUE(BrowseDirectory(d, "Папка"_a, 0));
    EXPECT_EQ(d, Sub + "/b");
    Script([](TBrowseForFolderForm& f) { f.ClickCancel(); });
    EXPECT_FALSE(BrowseDirectory(d, "Папка"_a, 0));
    EXPECT_EQ(d, Sub + "/b");

    TBrowseFolderDlg computers(nullptr);
    computers.SetBrowseKind(bfComputers);
    AnsiString during;
    computers.OnSelChanged = [&](TObject*) { during = computers.SelectedPath(); };
    Script([&](TBrowseForFolderForm& f) {
        ASSERT_TRUE(f.Select(GetComputerName()));
        f.ClickOk();
    });
    ASSERT_TRUE(computers.Execute());
    EXPECT_EQ(computers.FolderName(), GetComputerName());
    EXPECT_EQ(during, GetComputerName());

    const char* home = std::getenv("HOME");
    // Stops the test before a null pointer is turned into a string below.
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(GetShellDir(CSIDL_PROFILE, false), AnsiString(home));
    // The printers folder is virtual, so there is no path to give.
    EXPECT_EQ(GetShellDir(CSIDL_PRINTERS, false), "");
}

}  // namespace
