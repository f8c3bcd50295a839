// Special folders in a temporary home and the folder browser answered by scripts.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "GuiTestUtil.h"
#include "platform/gui/ShellDlgs.h"
#include "platform/os/FileSys.h"
#include "platform/os/Process.h"
#include "platform/os/SysInfo.h"

namespace {

// An environment variable set for one test and put back after it.
class TEnvVar {
public:
    // Reads the old value before changing anything, and had_ keeps a variable that was set apart
    // from one that was not. A null value removes the variable for the object's lifetime.
    TEnvVar(const char* name, const AnsiString* value) : name_(name) {
        had_ = GetEnvironmentVariable(name, old_);
        if (value)
            SetEnvironmentVariable(name, *value);
        else
            RemoveEnvironmentVariable(name);
    }
    // A variable that did not exist before is removed again rather than left behind as an empty
    // one.
    ~TEnvVar() {
        if (had_)
            SetEnvironmentVariable(name_, old_);
        else
            RemoveEnvironmentVariable(name_);
    }

private:
    AnsiString name_, old_;
    bool had_ = false;
};

// Points the user's folders at a temporary home. The order of the members matters: homeValue is
// built from home, and homeVar takes the address of homeValue. They are destroyed in reverse, so
// the environment is put back before the directory object goes. As members they take effect before
// SetUp runs.
struct TShellFolders : TGuiFixture {
    TTempDir home;
    AnsiString Home() const { return AnsiFromUtf8(home.Path().string()); }
    AnsiString homeValue = Home();
    TEnvVar homeVar{"HOME", &homeValue};
    // The XDG variables are removed so that the machine's own settings cannot lead a lookup out of
    // the temporary home; the defaults below it apply instead.
    TEnvVar configVar{"XDG_CONFIG_HOME", nullptr};
    TEnvVar dataVar{"XDG_DATA_HOME", nullptr};
    TEnvVar cacheVar{"XDG_CACHE_HOME", nullptr};

    // Writes the file where the lookup finds it while XDG_CONFIG_HOME is unset. The stream is a
    // temporary and closes at the end of its statement, so the text is on disk when this returns.
    // It also creates .config, which the application data row relies on.
    void UserDirs(const std::string& text) {
        std::filesystem::create_directories(home.Path() / ".config");
        std::ofstream(home.Path() / ".config" / "user-dirs.dirs") << text;
    }
    // A failed ASSERT leaves this helper alone; the test that called it goes on.
    void MakeDir(const AnsiString& path) { ASSERT_TRUE(ForceDirectories(path)); }
    std::string PathOf(int csidl, bool create = false) {
        char buf[MAX_PATH];
        if (!SHGetSpecialFolderPath(nullptr, buf, csidl, create)) return "<none>";
        return buf;
    }
};

// Needs no fixture, because the parser gets the home as an argument and the rows do not touch the
// environment or the disk. Accepted values lose a trailing slash and their escapes: "/srv/video/"
// becomes "/srv/video".
TEST(UserDirs, TheFileFormat) {
    const AnsiString home = "/home/u";
    struct {
        const char* name;
        const char* line;
        const char* key;
        const char* value;  // nullptr: not taken
    } cases[] = {
        {"home relative", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"", "XDG_DESKTOP_DIR",
         "/home/u/Desktop"},
        {"home itself", "XDG_MUSIC_DIR=\"$HOME\"", "XDG_MUSIC_DIR", "/home/u"},
        {"absolute", "XDG_VIDEOS_DIR=\"/srv/video/\"", "XDG_VIDEOS_DIR", "/srv/video"},
        {"escaped quote", "XDG_X_DIR=\"$HOME/a\\\"b\"", "XDG_X_DIR", "/home/u/a\"b"},
        {"indented", "   XDG_Y_DIR=\"/y\"  ", "XDG_Y_DIR", "/y"},
        {"relative", "XDG_R_DIR=\"Desktop\"", "XDG_R_DIR", nullptr},
        {"another variable", "XDG_V_DIR=\"$USER/x\"", "XDG_V_DIR", nullptr},
        {"unquoted", "XDG_U_DIR=$HOME/x", "XDG_U_DIR", nullptr},
        {"unterminated", "XDG_T_DIR=\"$HOME/x", "XDG_T_DIR", nullptr},
        {"text after the quote", "XDG_A_DIR=\"/a\" junk", "XDG_A_DIR", nullptr},
        {"comment", "# XDG_C_DIR=\"/c\"", "# XDG_C_DIR", nullptr},
        {"no name", "=\"/c\"", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The line is set between blank lines and ends in CR LF, so the parser has to skip the
        // first and drop the second in each row.
        auto dirs = ParseUserDirs(AnsiString("\n") + c.line + "\r\n\n", home);
        auto it = dirs.find(c.key);
        if (c.value) {
            // Has to be an ASSERT: the next line reads through the iterator, which must not be
            // end().
            ASSERT_NE(it, dirs.end());
            EXPECT_EQ(it->second, c.value);
            EXPECT_EQ(dirs.size(), 1u);
        } else {
            // A refused line must leave no entry under any key, so the key column plays no part in
            // these rows.
            EXPECT_TRUE(dirs.empty());
        }
    }
}

TEST_F(TShellFolders, SpecialFoldersAreTheUsersXdgFolders) {
    UserDirs(
        "# written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/" +
        Utf8Of("Рабочий стол"_a) +
        "\"\n"
        "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
        "XDG_MUSIC_DIR=\"" +
        home.Path().string() + "/Music\"\n");
    // A lookup without create needs the folder to exist. The fonts folder is left out on purpose,
    // so that its row fails here and the create calls below have something to make.
    for (const char* d : {"Рабочий стол", "Docs", "Music", ".local/share", ".cache"})
        MakeDir(Home() + "/" + AnsiFromUtf8(d));
    struct {
        const char* name;
        int csidl;
        std::string path;  // "<none>": no path
    } cases[] = {
        {"desktop", CSIDL_DESKTOP, Utf8Of(Home()) + "/Рабочий стол"},
        {"desktop folder", CSIDL_DESKTOPDIRECTORY, Utf8Of(Home()) + "/Рабочий стол"},
        {"documents", CSIDL_PERSONAL, Utf8Of(Home()) + "/Docs"},
        {"my documents", CSIDL_MYDOCUMENTS, Utf8Of(Home()) + "/Docs"},
        {"music, absolute", CSIDL_MYMUSIC, Utf8Of(Home()) + "/Music"},
        {"pictures, not listed: the home", CSIDL_MYPICTURES, Utf8Of(Home())},
        {"application data", CSIDL_APPDATA, Utf8Of(Home()) + "/.config"},
        {"local application data", CSIDL_LOCAL_APPDATA, Utf8Of(Home()) + "/.local/share"},
        {"cache", CSIDL_INTERNET_CACHE, Utf8Of(Home()) + "/.cache"},
        {"profile", CSIDL_PROFILE, Utf8Of(Home())},
        {"fonts do not exist yet", CSIDL_FONTS, "<none>"},
        {"my computer is virtual", CSIDL_DRIVES, "<none>"},
        {"the network is virtual", CSIDL_NETWORK, "<none>"},
        {"printers have no counterpart", CSIDL_PRINTERS, "<none>"},
        {"the recycle bin has none", CSIDL_BITBUCKET, "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8Of(PathOf(c.csidl)), c.path);
        LPITEMIDLIST pidl = nullptr;
        HRESULT hr = SHGetSpecialFolderLocation(nullptr, c.csidl, &pidl);
        // The rows fall into three groups: a folder gives S_OK and a path, a virtual item gives
        // S_OK but no path, and the rest give neither.
        bool virtualItem = c.csidl == CSIDL_DRIVES || c.csidl == CSIDL_NETWORK;
        EXPECT_EQ(hr == S_OK, c.path != "<none>" || virtualItem);
        // Filled with "x" so that a failed call is seen to empty the buffer, not merely to leave
        // it alone.
        char buf[MAX_PATH] = "x";
        EXPECT_EQ(SHGetPathFromIDList(pidl, buf) != 0, c.path != "<none>");
        EXPECT_EQ(Utf8Of(buf), c.path == "<none>" ? "" : c.path);
        ILFree(pidl);
    }
    // Create makes a missing folder, as CSIDL_FLAG_CREATE does.
    EXPECT_EQ(Utf8Of(PathOf(CSIDL_FONTS, true)), Utf8Of(Home()) + "/.local/share/fonts");
    EXPECT_TRUE(DirectoryExists(Home() + "/.local/share/fonts"));
    // Removed again so that the flag, too, starts from a missing folder.
    RemoveDir(Home() + "/.local/share/fonts");
    EXPECT_NE(PathOf(CSIDL_FONTS | CSIDL_FLAG_CREATE), "<none>");
    // A relative XDG base directory is ignored.
    AnsiString rel = "relative/config";
    TEnvVar relative("XDG_CONFIG_HOME", &rel);
    EXPECT_EQ(Utf8Of(PathOf(CSIDL_APPDATA)), Utf8Of(Home()) + "/.config");
    // An absolute value is taken as it stands. It names Docs because that folder already exists
    // and the lookup does not create one.
    AnsiString abs = Home() + "/Docs";
    TEnvVar absolute("XDG_CACHE_HOME", &abs);
    EXPECT_EQ(Utf8Of(PathOf(CSIDL_INTERNET_CACHE)), Utf8Of(Home()) + "/Docs");
}

// The valid entry comes first in the file, so a reader that stopped at some limit would still find
// it and answer ~/Other. The default ~/Desktop shows that the whole file was dropped.
TEST_F(TShellFolders, AnOversizedUserDirsFileIsIgnored) {
    // Both folders exist, so the answer depends on the file alone and not on a missing folder.
    MakeDir(Home() + "/Desktop");
    MakeDir(Home() + "/Other");
    UserDirs("XDG_DESKTOP_DIR=\"$HOME/Other\"\n" + std::string(70000, '#') + "\n");
    EXPECT_EQ(Utf8Of(PathOf(CSIDL_DESKTOPDIRECTORY)), Utf8Of(Home()) + "/Desktop");
}

// ---- The folder browser ----

struct TBrowse : TShellFolders {
    // What the callback was told, in order: "init", "sel " with the path, or "bad " with the typed
    // text.
    std::vector<std::string> heard;
    // Kept between runs within one test, so flags and a root set for one Run hold for the next
    // until changed.
    BROWSEINFO info;
    char displayName[MAX_PATH] = {};
    TForm* owner = nullptr;

    // Creates the folders before any dialog opens: ~/Desktop is the selection it starts with, and
    // ~/a/b gives the tests a nested one.
    void SetUp() override {
        TShellFolders::SetUp();
        MakeDir(Home() + "/Desktop");
        MakeDir(Home() + "/a/b");
        owner = new TForm(Application);
        owner->Show();
        info.hwndOwner = owner->Handle();
        info.pszDisplayName = displayName;
        info.lpszTitle = "Choose a folder";
        info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
        // An arbitrary value; the callback checks that it is handed back unchanged with each
        // message.
        info.lParam = 77;
        // The message is noted before OnCallback runs. A selection made from inside OnCallback
        // calls back in again, and so is listed after the message that led to it.
        info.lpfn = [this](HWND wnd, UINT msg, LPARAM l, LPARAM data) {
            EXPECT_EQ(data, 77);
            EXPECT_NE(wnd, nullptr);
            std::string what = msg == BFFM_INITIALIZED  ? "init"
                               : msg == BFFM_SELCHANGED ? "sel "
                                                        : "bad ";
            // The meaning of l depends on the message: an item list for a changed selection, the
            // typed text for a failed validation.
            if (msg == BFFM_SELCHANGED) {
                char buf[MAX_PATH];
                what += SHGetPathFromIDList(reinterpret_cast<LPCITEMIDLIST>(l), buf) ? Rel(buf)
                                                                                     : "(virtual)";
            }
            if (msg == BFFM_VALIDATEFAILED) what += reinterpret_cast<const char*>(l);
            heard.push_back(what);
            return OnCallback ? OnCallback(wnd, msg, l) : 0;
        };
    }
    void TearDown() override {
        delete owner;
        TShellFolders::TearDown();
    }
    // Replaces the home at the start of a path with "~", so that expectations do not contain the
    // temporary directory's name. Paths elsewhere, such as "/", stay as they are.
    std::string Rel(const AnsiString& p) const {
        AnsiString h = Home();
        return p.rfind(h, 0) == 0 ? "~" + p.substr(h.size()) : p;
    }
    // Sets what to do when the dialog opens, so it is called before Run. The script stays in place
    // for later runs until another replaces it. It may capture a test's locals by reference,
    // provided they outlive the Run that uses them.
    void Script(std::function<void(TBrowseForFolderForm&)> s) {
        Application->SetModalScript("TBrowseForFolderForm", [s](TCustomForm& f) {
            s(dynamic_cast<TBrowseForFolderForm&>(f));
        });
    }
    // Runs the dialog; the chosen path, "(virtual)" or "(cancelled)".
    std::string Run() {
        // Blocks until the script has closed the dialog. The list returned belongs to the caller,
        // and is freed once the path has been copied out.
        LPITEMIDLIST pidl = SHBrowseForFolder(&info);
        if (!pidl) return "(cancelled)";
        char buf[MAX_PATH];
        std::string r = SHGetPathFromIDList(pidl, buf) ? Rel(buf) : "(virtual)";
        ILFree(pidl);
        return r;
    }
    // A test's own answer to the callback; while it is empty the answer is 0.
    std::function<int(HWND, UINT, LPARAM)> OnCallback;
};

TEST_F(TBrowse, CallbacksAndSelection) {
    bool ownerDisabled = false;
    Script([&](TBrowseForFolderForm& f) {
        // Read from inside the script, because the owner is enabled again by the time Run returns.
        ownerDisabled = !IsWindowEnabled(owner->Handle());
        EXPECT_EQ(f.TitleText(), "Choose a folder");
        EXPECT_EQ(f.Caption(), "Обзор папок"_a);
        EXPECT_EQ(Rel(f.SelectedPath()), "~/Desktop");
        EXPECT_EQ(f.SelectedName(), "Рабочий стол"_a);
        EXPECT_TRUE(f.OkEnabled());
        EXPECT_TRUE(f.Select(Home() + "/a"));
        // The trailing slash is accepted but not passed on: the callback hears ~/a/b.
        EXPECT_TRUE(f.Select(Home() + "/a/b/"));
        // A refused Select leaves the selection alone and does not reach the callback, as the list
        // of heard messages below shows.
        EXPECT_FALSE(f.Select(Home() + "/missing"));
        EXPECT_FALSE(f.Select("relative"));
        f.ClickOk();
    });
    EXPECT_EQ(Run(), "~/a/b");
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner->Handle()));
    EXPECT_EQ(heard, (std::vector<std::string>{"init", "sel ~/Desktop", "sel ~/a", "sel ~/a/b"}));
    // The display name is the last part of the path, not the whole of it.
    EXPECT_STREQ(displayName, "b");
    EXPECT_EQ(info.iImage, 3);

    // Cancelled: nil, and the display name is left alone.
    heard.clear();
    Script([](TBrowseForFolderForm& f) { f.ClickCancel(); });
    EXPECT_EQ(Run(), "(cancelled)");
    EXPECT_STREQ(displayName, "b");
}

TEST_F(TBrowse, TheCallbackDrivesTheDialog) {
    // At the start the callback selects a folder and sets a status; later it disables OK.
    info.ulFlags |= BIF_STATUSTEXT;
    AnsiString start = Home() + "/a";
    OnCallback = [&](HWND wnd, UINT msg, LPARAM l) -> int {
        if (msg == BFFM_INITIALIZED) {
            // With wParam 1 the message carries a path string, with 0 an item list; the script
            // below uses the second form.
            SendMessage(wnd, BFFM_SETSELECTION, 1, LPARAM(start.c_str()));
            SendMessage(wnd, BFFM_SETSTATUSTEXT, 0, LPARAM("ready"));
        }
        if (msg == BFFM_SELCHANGED) {
            char buf[MAX_PATH];
            SHGetPathFromIDList(reinterpret_cast<LPCITEMIDLIST>(l), buf);
            // lParam carries the new state of the button, so OK goes off when ~/a/b is selected
            // and on for anything else.
            SendMessage(wnd, BFFM_ENABLEOK, 0, Rel(buf) != "~/a/b");
        }
        return 0;
    };
    Script([&](TBrowseForFolderForm& f) {
        EXPECT_EQ(f.StatusText(), "ready");
        EXPECT_EQ(Rel(f.SelectedPath()), "~/a");
        EXPECT_TRUE(f.OkEnabled());
        f.Select(Home() + "/a/b");
        EXPECT_FALSE(f.OkEnabled());
        f.ClickOk();  // disabled: nothing
        // The selection by PIDL and by wide path.
        LPITEMIDLIST p = ILCreateFromPath(Home() + "/a");
        SendMessage(f.Handle(), BFFM_SETSELECTION, 0, LPARAM(p));
        ILFree(p);
        EXPECT_EQ(Rel(f.SelectedPath()), "~/a");
        WideString wide = WideOf(Home() + "/a/b");
        SendMessage(f.Handle(), BFFM_SETSELECTIONW, 1, LPARAM(wide.c_str()));
        EXPECT_EQ(Rel(f.SelectedPath()), "~/a/b");
        // Selecting ~/a/b by the wide path made the callback switch OK off again, and the command
        // sent below needs it on.
        SendMessage(f.Handle(), BFFM_ENABLEOK, 0, 1);
        // The OK button as the shell's dialog has it: a "Button" child with id IDOK.
        HWND ok = FindWindowEx(f.Handle(), nullptr, "Button", nullptr);
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(GetWindowLong(ok, GWL_ID), IDOK);
        EXPECT_EQ(GetClassNameOf(f.Handle()), "#32770");
        // Ends the dialog the way a click on the button does, through WM_COMMAND with the button's
        // id.
        SendMessage(f.Handle(), WM_COMMAND, IDOK, LPARAM(ok));
    });
    EXPECT_EQ(Run(), "~/a/b");
    // The root's selection is not reported when the callback chose another at the start.
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(heard[0], "init");
    EXPECT_EQ(heard[1], "sel ~/a");
}

TEST_F(TBrowse, RootsLimitTheChoice) {
    // A folder root: only folders below it.
    LPITEMIDLIST root = ILCreateFromPath(Home() + "/a");
    // info holds just the pointer, so the list is freed after Run returns, and pidlRoot gets a new
    // one before the next Run.
    info.pidlRoot = root;
    Script([&](TBrowseForFolderForm& f) {
        EXPECT_EQ(Rel(f.SelectedPath()), "~/a");
        // ~/Desktop exists, so it is refused for lying outside the root.
        EXPECT_FALSE(f.Select(Home() + "/Desktop"));
        EXPECT_FALSE(f.Select(Home() + "/ab"));
        EXPECT_TRUE(f.Select(Home() + "/a/b"));
        f.ClickOk();
    });
    EXPECT_EQ(Run(), "~/a/b");
    ILFree(root);
    // My Computer: virtual, so OK waits for a folder; the drive root keeps its "/".
    SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &root);
    info.pidlRoot = root;
    heard.clear();
    Script([&](TBrowseForFolderForm& f) {
        EXPECT_EQ(f.SelectedName(), "Мой компьютер"_a);
        EXPECT_FALSE(f.OkEnabled());
        EXPECT_TRUE(f.Select("/"));
        EXPECT_TRUE(f.OkEnabled());
        f.ClickOk();
    });
    EXPECT_EQ(Run(), "/");
    // The drive root has no last part to show, so its display name is the path itself.
    EXPECT_STREQ(displayName, "/");
    EXPECT_EQ(info.iImage, 8);
    EXPECT_EQ(heard.front(), "init");
    // A virtual start is reported to the callback like any other, but has no path to give.
    EXPECT_EQ(heard[1], "sel (virtual)");
    ILFree(root);
}

TEST_F(TBrowse, TypedNamesAndValidation) {
    info.ulFlags |= BIF_EDITBOX;
    Script([&](TBrowseForFolderForm& f) {
        EXPECT_TRUE(f.HasEditBox());
        f.Select(Home() + "/a");
        // The typed name is taken relative to the selected folder: "b" with ~/a selected gives
        // ~/a/b.
        f.TypeName("b");
        f.ClickOk();
    });
    EXPECT_EQ(Run(), "~/a/b");
    // A typed name that names no folder: without BIF_VALIDATE the selection is the answer.
    Script([&](TBrowseForFolderForm& f) {
        f.Select(Home() + "/a");
        f.TypeName("nothing");
        f.ClickOk();
    });
    EXPECT_EQ(Run(), "~/a");
    // With it the callback hears the text: non-zero keeps the dialog open, zero ends it.
    info.ulFlags |= BIF_VALIDATE;
    heard.clear();
    OnCallback = [](HWND, UINT msg, LPARAM) { return msg == BFFM_VALIDATEFAILED ? 1 : 0; };
    // The script still types "nothing" and clicks OK once. The callback answers 1, so the dialog
    // is still open when the script ends, and a modal run left without a result throws.
    EXPECT_THROW(Run(), EInvalidOperation);
    EXPECT_EQ(heard.back(), "bad nothing");
    OnCallback = nullptr;
    // Without OnCallback the answer is 0, which ends the dialog with no choice, unlike the run
    // without BIF_VALIDATE.
    EXPECT_EQ(Run(), "(cancelled)");
}

TEST_F(TBrowse, Computers) {
    // Assigned, not added: BIF_RETURNONLYFSDIRS from SetUp has to go, because a computer is not a
    // file system folder.
    info.ulFlags = BIF_BROWSEFORCOMPUTER;
    Script([&](TBrowseForFolderForm& f) {
        EXPECT_EQ(f.SelectedName(), "Сетевое окружение"_a);
        EXPECT_FALSE(f.OkEnabled());
        EXPECT_FALSE(f.Select("no-such-computer"));
        EXPECT_FALSE(f.Select(Home()));
        EXPECT_TRUE(f.Select(GetComputerName()));
        EXPECT_TRUE(f.OkEnabled());
        f.ClickOk();
    });
    // A computer has no path, so the result says just "(virtual)" and the display name tells which
    // one was chosen.
    EXPECT_EQ(Run(), "(virtual)");
    EXPECT_EQ(AnsiString(displayName), GetComputerName());
}

// Replaces the dialog's window handler from the first callback and checks that the new one sees
// WM_DESTROY exactly once.
TEST_F(TBrowse, ASubclassHearsTheDialogClose) {
    std::vector<UINT> seen;
    OnCallback = [&](HWND wnd, UINT msg, LPARAM) -> int {
        if (msg != BFFM_INITIALIZED) return 0;
        TWindowHandler old = GetWindowHandler(wnd);
        // The old handler is captured by value, as the local is gone when messages arrive, and
        // gets each message so that the dialog keeps working. seen is captured by reference and
        // has to outlive the window, which it does by being declared before Run.
        SetWindowHandler(wnd, [&seen, old](HWND w, UINT m, WPARAM wp, LPARAM lp) {
            if (m == WM_DESTROY) seen.push_back(m);
            return CallWindowProc(old, w, m, wp, lp);
        });
        return 0;
    };
    Script([](TBrowseForFolderForm& f) { f.ClickCancel(); });
    EXPECT_EQ(Run(), "(cancelled)");
    EXPECT_EQ(seen, std::vector<UINT>{WM_DESTROY});
}

}  // namespace
