/*
 * Turns CSIDL numbers into directories from the environment and the user-dirs.dirs file, packs
 * them into one-item lists, and runs a modal folder chooser over such lists. SpecialFolder finds a
 * kind and path, MakePidl packs them and ReadPidl unpacks them. The dialog owns three lists: the
 * root, the current selection and the pending result. Start selects the root once the form shows,
 * the callback and BFFM messages may change the selection, and closing with OK makes the result
 * that TakeResult hands to the caller. Lists handed out are freed with ILFree.
 */
#include "platform/gui/ShellDlgs.h"

#include <cstring>

#include "platform/com/ComStream.h"
#include "platform/gui/DialogControls.h"
#include "platform/os/FileSys.h"
#include "platform/os/Process.h"
#include "platform/os/SysInfo.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/StrBasics.h"

using namespace dlgctl;

// An item list holds one item: cb (2 bytes, the item's size with cb), the kind, the path
// or name; then the terminating zero cb.
namespace {
enum TItemKind : char {
    ikDesktop = 'D',   // the desktop (its path is the desktop folder)
    ikDrives = 'M',    // My Computer, virtual
    ikNetwork = 'N',   // the network neighbourhood, virtual
    ikFolder = 'F',    // a file-system folder
    ikComputer = 'H',  // a computer of the network, by name
};

// "/tmp" as a folder gives cb = 7 (2 size bytes, the kind, 4 characters) in a block of 9 with the
// terminator. Null when the size does not fit in 16 bits or memory runs out; otherwise the caller
// owns the list.
LPITEMIDLIST MakePidl(char kind, const AnsiString& text) {
    const size_t cb = 3 + text.size();
    if (cb > 0xFFFF) return nullptr;
    auto* p = static_cast<unsigned char*>(CoTaskMemAlloc(cb + 2));
    if (!p) return nullptr;
    p[0] = static_cast<unsigned char>(cb & 0xFF);
    p[1] = static_cast<unsigned char>(cb >> 8);
    p[2] = static_cast<unsigned char>(kind);
    std::memcpy(p + 3, text.data(), text.size());
    p[cb] = 0;
    p[cb + 1] = 0;
    return reinterpret_cast<LPITEMIDLIST>(p);
}

// The size is stored low byte first. The list must not be null; ReadPidl checks that.
size_t PidlSize(LPCITEMIDLIST pidl) {
    auto* p = reinterpret_cast<const unsigned char*>(pidl);
    return size_t(p[0]) | size_t(p[1]) << 8;
}

// The item's kind and text; false for an empty or malformed list.
bool ReadPidl(LPCITEMIDLIST pidl, char& kind, AnsiString& text) {
    if (!pidl) return false;
    size_t cb = PidlSize(pidl);
    // Below 3 there is no kind byte, which also covers a bare terminator. On failure kind and text
    // keep the caller's values, so callers that ignore the result set kind to 0 first.
    if (cb < 3) return false;
    auto* p = reinterpret_cast<const char*>(pidl);
    kind = p[2];
    text.assign(p + 3, cb - 3);
    return true;
}

// A relative path counts as unset and gives an empty string, so results can be used as absolute
// paths without another check.
AnsiString EnvPath(const char* name) {
    AnsiString v;
    if (!GetEnvironmentVariable(name, v) || v.empty() || v[0] != '/') return AnsiString();
    return v;
}

AnsiString HomeDir() {
    return EnvPath("HOME");
}

// The bytes of a settings file of at most 64 KiB; false for a missing or larger one.
bool ReadSmallFile(const AnsiString& name, AnsiString& text) {
    constexpr Int64 kMax = 64 * 1024;
    THandle h = FileOpen(name, fmOpenRead);
    if (h == INVALID_HANDLE_VALUE) return false;
    Int64 size = FileSizeOf(h);
    bool ok = size >= 0 && size <= kMax;
    if (ok) {
        text.resize(size_t(size));
        // A short read is a failure as well; text may then already be resized, so it is usable
        // only when the result is true.
        ok = FileRead(h, text.data(), Integer(size)) == Integer(size);
    }
    FileClose(h);
    return ok;
}

// The user's entry for key wins. If the file or the entry is missing, "Desktop" gives a folder
// under the home directory and an empty fallback gives the home directory itself. Without a usable
// HOME the result is empty, even if XDG_CONFIG_HOME is set.
AnsiString UserDir(const char* key, const AnsiString& fallback) {
    AnsiString home = HomeDir();
    if (home.empty()) return AnsiString();
    AnsiString config = EnvPath("XDG_CONFIG_HOME");
    if (config.empty()) config = home + "/.config";
    AnsiString file = config + "/user-dirs.dirs";
    AnsiString text;
    if (ReadSmallFile(file, text)) {
        // The file is the system's text (UTF-8).
        auto dirs = ParseUserDirs(AnsiFromUtf8(text), home);
        auto it = dirs.find(key);
        if (it != dirs.end()) return it->second;
    }
    return fallback.empty() ? home : home + "/" + fallback;
}

// An absolute path in the variable needs no HOME; the fallback does, and is empty without it.
AnsiString BaseDir(const char* env, const char* fallback) {
    AnsiString v = EnvPath(env);
    if (!v.empty()) return v;
    AnsiString home = HomeDir();
    return home.empty() ? AnsiString() : home + "/" + fallback;
}

// The kind and path of a special folder; false when it has no counterpart here.
bool SpecialFolder(int csidl, char& kind, AnsiString& path) {
    kind = ikFolder;
    path.clear();
    // The create flag is masked out so that it does not hide the folder number; acting on it is
    // left to the caller.
    switch (csidl & ~CSIDL_FLAG_CREATE) {
        case CSIDL_DESKTOP:
            kind = ikDesktop;
            path = UserDir("XDG_DESKTOP_DIR", "Desktop");
            break;
        // Same directory as CSIDL_DESKTOP but kept as a plain folder, so it shows its own name
        // rather than the desktop's.
        case CSIDL_DESKTOPDIRECTORY:
            path = UserDir("XDG_DESKTOP_DIR", "Desktop");
            break;
        case CSIDL_PERSONAL:
        case CSIDL_MYDOCUMENTS:
            path = UserDir("XDG_DOCUMENTS_DIR", "");
            break;
        case CSIDL_MYMUSIC:
            path = UserDir("XDG_MUSIC_DIR", "");
            break;
        case CSIDL_MYVIDEO:
            path = UserDir("XDG_VIDEOS_DIR", "");
            break;
        case CSIDL_MYPICTURES:
            path = UserDir("XDG_PICTURES_DIR", "");
            break;
        case CSIDL_TEMPLATES:
            path = UserDir("XDG_TEMPLATES_DIR", "");
            break;
        case CSIDL_APPDATA:
            path = BaseDir("XDG_CONFIG_HOME", ".config");
            break;
        case CSIDL_LOCAL_APPDATA:
            path = BaseDir("XDG_DATA_HOME", ".local/share");
            break;
        case CSIDL_INTERNET_CACHE:
            path = BaseDir("XDG_CACHE_HOME", ".cache");
            break;
        case CSIDL_FONTS: {
            AnsiString data = BaseDir("XDG_DATA_HOME", ".local/share");
            if (!data.empty()) path = data + "/fonts";
            break;
        }
        case CSIDL_COMMON_APPDATA: {
            AnsiString dirs;
            GetEnvironmentVariable("XDG_CONFIG_DIRS", dirs);
            // The variable is a colon-separated list and its first entry is used:
            // "/opt/xdg:/etc/xdg" gives "/opt/xdg". Without a colon, find gives npos and substr
            // takes the whole text.
            AnsiString first = dirs.substr(0, dirs.find(':'));
            path = !first.empty() && first[0] == '/' ? first : AnsiString("/etc/xdg");
            break;
        }
        case CSIDL_PROFILE:
            path = HomeDir();
            break;
        case CSIDL_DRIVES:
            kind = ikDrives;
            // Virtual folders return here because the empty path they leave would count as a
            // failure at the end.
            return true;
        case CSIDL_NETWORK:
            kind = ikNetwork;
            return true;
        default:
            return false;
    }
    return !path.empty();
}

// "/home/u//" becomes "/home/u", while the root stays "/" because the last character is never
// removed.
AnsiString NormalPath(AnsiString path) {
    while (path.size() > 1 && IsPathDelimiter(path.back())) path.pop_back();
    return path;
}

AnsiString DisplayName(char kind, const AnsiString& text) {
    switch (kind) {
        case ikDesktop:
            return "Рабочий стол"_a;
        case ikDrives:
            return "Мой компьютер"_a;
        case ikNetwork:
            return "Сетевое окружение"_a;
        case ikComputer:
            return text;
        default:
            // The root has no last component to show, so it stands for itself.
            return text == "/" ? text : ExtractFileName(text);
    }
}

// The item's image in the system image list.
int ImageOf(char kind, const AnsiString& text) {
    switch (kind) {
        case ikDesktop:
            return 34;
        case ikDrives:
            return 15;
        case ikNetwork:
            return 17;
        case ikComputer:
            return 15;
        default:
            return text == "/" ? 8 : 3;
    }
}

// Tells whether an item's text is a directory path. A computer's text is a name and must not be
// used as one.
bool HasPath(char kind) {
    return kind == ikDesktop || kind == ikFolder;
}
}  // namespace

// Reads lines such as XDG_MUSIC_DIR="$HOME/Music", which with Home "/home/u" gives
// "/home/u/Music". Blank lines, comments and lines of another form are skipped without failing the
// rest, and the last line for a name wins.
std::map<AnsiString, AnsiString> ParseUserDirs(const AnsiString& Text, const AnsiString& Home) {
    std::map<AnsiString, AnsiString> dirs;
    size_t pos = 0;
    while (pos < Text.size()) {
        size_t end = Text.find('\n', pos);
        if (end == AnsiString::npos) end = Text.size();
        AnsiString line = Trim(Text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == AnsiString::npos || eq == 0) continue;
        AnsiString name = line.substr(0, eq);
        AnsiString raw = line.substr(eq + 1);
        if (raw.size() < 2 || raw.front() != '"') continue;
        // The quoted value, backslash escaping the next character.
        AnsiString value;
        bool closed = false;
        for (size_t i = 1; i < raw.size(); ++i) {
            char c = raw[i];
            // An escaped quote is taken as text here and so does not end the value.
            if (c == '\\' && i + 1 < raw.size()) {
                value += raw[++i];
            } else if (c == '"') {
                // The closing quote must be the line's last character; anything after it, or no
                // closing quote at all, drops the line.
                closed = i + 1 == raw.size();
                break;
            } else {
                value += c;
            }
        }
        if (!closed) continue;
        // Only a leading $HOME is expanded, alone or before a slash; substr(5) cuts those five
        // characters and keeps the slash. Other values must be absolute.
        if (value == "$HOME")
            value = Home;
        else if (value.rfind("$HOME/", 0) == 0)
            value = Home + value.substr(5);
        else if (value.empty() || value[0] != '/')
            continue;
        dirs[name] = NormalPath(value);
    }
    return dirs;
}

// Path must have room for MAX_PATH characters. It is emptied first, so a failure after that leaves
// an empty string. Virtual folders fail, having no path to give.
BOOL SHGetSpecialFolderPath(HWND, char* Path, int Csidl, BOOL Create) {
    if (!Path) return false;
    Path[0] = 0;
    char kind;
    AnsiString path;
    if (!SpecialFolder(Csidl, kind, path) || !HasPath(kind)) return false;
    if (!DirectoryExists(path)) {
        // A missing directory is made if either the argument or the flag inside Csidl asks for it.
        if (!(Create || (Csidl & CSIDL_FLAG_CREATE)) || !ForceDirectories(path)) return false;
    }
    // A path of exactly MAX_PATH characters is refused too, as the terminating zero needs a place.
    if (path.size() >= size_t(MAX_PATH)) return false;
    std::memcpy(Path, path.c_str(), path.size() + 1);
    return true;
}

// Unlike SHGetSpecialFolderPath this never creates a directory: a missing one is E_FAIL. Virtual
// folders skip that test. *Pidl is null on failure, and on success the caller owns the list.
HRESULT SHGetSpecialFolderLocation(HWND, int Csidl, LPITEMIDLIST* Pidl) {
    if (!Pidl) return E_INVALIDARG;
    *Pidl = nullptr;
    char kind;
    AnsiString path;
    if (!SpecialFolder(Csidl, kind, path)) return E_FAIL;
    if (HasPath(kind) && !DirectoryExists(path)) return E_FAIL;
    *Pidl = MakePidl(kind, path);
    return *Pidl ? S_OK : E_OUTOFMEMORY;
}

BOOL SHGetPathFromIDList(LPCITEMIDLIST Pidl, char* Path) {
    if (!Path) return false;
    Path[0] = 0;
    char kind;
    AnsiString text;
    if (!ReadPidl(Pidl, kind, text) || !HasPath(kind) || text.size() >= size_t(MAX_PATH))
        return false;
    std::memcpy(Path, text.c_str(), text.size() + 1);
    return true;
}

void ILFree(LPITEMIDLIST Pidl) {
    CoTaskMemFree(Pidl);
}

// Rebuilds the list from its item instead of copying bytes, so a null, empty or malformed list
// gives null.
LPITEMIDLIST ILClone(LPCITEMIDLIST Pidl) {
    char kind;
    AnsiString text;
    return ReadPidl(Pidl, kind, text) ? MakePidl(kind, text) : nullptr;
}

// Accepts an existing absolute directory and gives null for anything else; trailing delimiters are
// dropped first.
LPITEMIDLIST ILCreateFromPath(const AnsiString& Path) {
    AnsiString p = NormalPath(Path);
    if (p.empty() || !IsPathDelimiter(p[0]) || !DirectoryExists(p)) return nullptr;
    return MakePidl(ikFolder, p);
}

// ---- The dialog ----

TBrowseForFolderForm::TBrowseForFolderForm(BROWSEINFO& Info) : TForm(nullptr), info_(Info) {
    SetBorderStyle(bsDialog);
    SetCaption("Обзор папок"_a);
    SetClientWidth(300);
    SetClientHeight(300);
    title_ = Info.lpszTitle ? AnsiString(Info.lpszTitle) : AnsiString();
    auto* title = new TDlgStaticText(this);
    title->SetName("Title");
    title->SetParent(this);
    title->SetWordWrap(true);
    title->SetBounds(8, 8, 284, 28);
    title->SetCaption(title_);
    if (Info.ulFlags & BIF_STATUSTEXT) {
        auto* status = new TDlgStaticText(this);
        status->SetName("Status");
        status->SetParent(this);
        status->SetBounds(8, 38, 284, 14);
        statusText_ = status;
    }
    auto* selection = new TDlgStaticText(this);
    selection->SetName("Selection");
    selection->SetParent(this);
    selection->SetParentColor(false);
    selection->SetColor(clWindow);
    selection->SetBounds(8, 56, 284, 200);
    selectionText_ = selection;
    auto* ok = new TDlgButton(this, "Button");
    ok->SetName("OK");
    ok->SetParent(this);
    ok->SetCaption("OK");
    ok->SetModalResult(mrOk);
    ok->SetDefault(true);
    ok->SetControlId(IDOK);
    ok->SetBounds(136, 266, 75, 23);
    okButton_ = ok;
    auto* cancel = new TDlgButton(this, "Button");
    cancel->SetName("Cancel");
    cancel->SetParent(this);
    cancel->SetCaption("Отмена"_a);
    cancel->SetModalResult(mrCancel);
    cancel->SetCancel(true);
    cancel->SetControlId(IDCANCEL);
    cancel->SetBounds(217, 266, 75, 23);

    // The root: the given item, the network for computers, else the desktop.
    if (Info.pidlRoot)
        root_ = ILClone(Info.pidlRoot);
    else if (Info.ulFlags & BIF_BROWSEFORCOMPUTER)
        SHGetSpecialFolderLocation(nullptr, CSIDL_NETWORK, &root_);
    else
        root_ = MakePidl(ikDesktop, UserDir("XDG_DESKTOP_DIR", "Desktop"));
    // Runs on each attempt to close. With OK, Accept prepares the result and may keep the dialog
    // open by answering false; other results close without it.
    OnCloseQuery = [this](TObject*, bool& CanClose) {
        if (ModalResult() == mrOk) CanClose = Accept();
    };
}

TBrowseForFolderForm::~TBrowseForFolderForm() {
    ILFree(root_);
    ILFree(selection_);
    ILFree(result_);
}

void TBrowseForFolderForm::CreateParams(TCreateParams& Params) {
    TForm::CreateParams(Params);
    // The class name of standard Windows dialogs, so code that looks for a dialog by class finds
    // this one.
    Params.WinClassName = "#32770";
    if (info_.hwndOwner) Params.WndParent = info_.hwndOwner;
}

bool TBrowseForFolderForm::HasEditBox() const {
    return info_.ulFlags & BIF_EDITBOX;
}

// Takes ownership of Pidl and frees the old selection first, so callers pass a new list or a
// clone, never selection_ itself. Notify decides whether the callback hears of the change.
void TBrowseForFolderForm::SetSelection(LPITEMIDLIST Pidl, bool Notify) {
    ILFree(selection_);
    selection_ = Pidl;
    // Stays 0 for a null list, which then counts as neither a computer nor a path and disables OK
    // under both flags below.
    char kind = 0;
    AnsiString text;
    ReadPidl(selection_, kind, text);
    bool enable = true;
    // Browsing for computers takes precedence when both flags are set.
    if (info_.ulFlags & BIF_BROWSEFORCOMPUTER)
        enable = kind == ikComputer;
    else if (info_.ulFlags & BIF_RETURNONLYFSDIRS)
        enable = HasPath(kind);
    // Set before the callback runs, so a BFFM_ENABLEOK sent from the callback has the last word.
    okButton_->SetEnabled(enable);
    selectionText_->SetCaption(HasPath(kind) ? text : DisplayName(kind, text));
    if (!Notify || !info_.lpfn) return;
    reported_ = true;
    info_.lpfn(Handle(), BFFM_SELCHANGED, LPARAM(selection_), info_.lParam);
}

void TBrowseForFolderForm::Start() {
    // The callback hears the start, then the root's selection unless it chose another.
    SetSelection(ILClone(root_), false);
    if (!info_.lpfn) return;
    // If the callback selects something in here, SetSelection sets reported_ and the root is not
    // reported after it.
    info_.lpfn(Handle(), BFFM_INITIALIZED, 0, info_.lParam);
    if (!reported_) SetSelection(ILClone(selection_));
}

// Selects a directory by path, or this machine by name when browsing for computers. False leaves
// the selection as it was.
bool TBrowseForFolderForm::Select(const AnsiString& Path) {
    char rootKind = 0;
    AnsiString rootText;
    ReadPidl(root_, rootKind, rootText);
    if (info_.ulFlags & BIF_BROWSEFORCOMPUTER) {
        if (!SameText(Path, GetComputerName())) return false;
        SetSelection(MakePidl(ikComputer, GetComputerName()));
        return true;
    }
    AnsiString p = NormalPath(Path);
    if (p.empty() || !IsPathDelimiter(p[0]) || !DirectoryExists(p)) return false;
    if (rootKind == ikFolder) {
        // The added slash keeps siblings out: under "/data/a", the path "/data/a/x" passes and
        // "/data/ab" does not. The root "/" is handled apart because adding a slash would give
        // "//".
        bool under = p == rootText || (rootText == "/" ? true : p.rfind(rootText + "/", 0) == 0);
        if (!under) return false;
    } else if (rootKind != ikDesktop && rootKind != ikDrives) {
        return false;
    }
    SetSelection(MakePidl(ikFolder, p));
    return true;
}

void TBrowseForFolderForm::TypeName(const AnsiString& Text) {
    typed_ = Text;
}

void TBrowseForFolderForm::ClickOk() {
    // A disabled OK ignores the request, whether it comes from a caller or through WM_COMMAND.
    if (okButton_->Enabled()) okButton_->Click();
}

void TBrowseForFolderForm::ClickCancel() {
    SetModalResult(mrCancel);
}

AnsiString TBrowseForFolderForm::SelectedPath() const {
    char kind = 0;
    AnsiString text;
    return ReadPidl(selection_, kind, text) && HasPath(kind) ? text : AnsiString();
}

AnsiString TBrowseForFolderForm::SelectedName() const {
    char kind = 0;
    AnsiString text;
    return ReadPidl(selection_, kind, text) ? DisplayName(kind, text) : AnsiString();
}

bool TBrowseForFolderForm::OkEnabled() const {
    return okButton_->Enabled();
}

// Settles the result when OK closes the dialog. A typed name that is a directory wins over the
// selection; a bad one goes to the callback under BIF_VALIDATE and is otherwise ignored in favour
// of the selection. False keeps the dialog open.
bool TBrowseForFolderForm::Accept() {
    ILFree(result_);
    result_ = nullptr;
    if (HasEditBox() && !typed_.empty()) {
        AnsiString base = SelectedPath();
        AnsiString candidate =
            IsPathDelimiter(typed_[0])
                ? typed_
                : (base.empty() ? AnsiString() : (base == "/" ? base : base + "/") + typed_);
        if (!candidate.empty() && DirectoryExists(candidate)) {
            result_ = MakePidl(ikFolder, NormalPath(candidate));
            return true;
        }
        if (info_.ulFlags & BIF_VALIDATE) {
            int keep = info_.lpfn ? info_.lpfn(Handle(), BFFM_VALIDATEFAILED,
                                               LPARAM(typed_.c_str()), info_.lParam)
                                  : 0;
            // A non-zero answer from the callback keeps the dialog open. Zero, or no callback,
            // closes it as cancelled, with result_ still null.
            if (keep != 0) return false;
            SetModalResult(mrCancel);  // dismissed without a choice
            return true;
        }
    }
    result_ = ILClone(selection_);
    return true;
}

LPITEMIDLIST TBrowseForFolderForm::TakeResult() {
    LPITEMIDLIST r = result_;
    // Ownership passes to the caller; without this the destructor would free the list as well.
    result_ = nullptr;
    return r;
}

const TMessageTable& TBrowseForFolderForm::ClassMessages() {
    // Built once and linked to TForm's table, where messages not listed here are looked up.
    static const TMessageTable table(
        &TForm::ClassMessages(),
        {
            OnMessage<&TBrowseForFolderForm::BFFMSetSelection>(BFFM_SETSELECTION),
            OnMessage<&TBrowseForFolderForm::BFFMSetSelectionW>(BFFM_SETSELECTIONW),
            OnMessage<&TBrowseForFolderForm::BFFMEnableOk>(BFFM_ENABLEOK),
            OnMessage<&TBrowseForFolderForm::BFFMSetStatusText>(BFFM_SETSTATUSTEXT),
            OnMessage<&TBrowseForFolderForm::WMCommand>(WM_COMMAND),
        });
    return table;
}

// A non-zero WParam means LParam is a path, zero that it is an item list. The list is cloned
// first, since a callback may send back the current selection, which SetSelection frees.
void TBrowseForFolderForm::BFFMSetSelection(TMessage& Message) {
    if (Message.WParam)
        Select(AnsiString(reinterpret_cast<const char*>(Message.LParam)));
    else if (LPITEMIDLIST p = ILClone(reinterpret_cast<LPCITEMIDLIST>(Message.LParam))) {
        char kind;
        AnsiString text;
        ReadPidl(p, kind, text);
        // Folders go through Select, so they must exist and lie under the root; other kinds are
        // set directly.
        if (kind == ikFolder)
            Select(text);
        else
            SetSelection(ILClone(p));
        ILFree(p);
    }
}

void TBrowseForFolderForm::BFFMSetSelectionW(TMessage& Message) {
    if (Message.WParam) Select(AnsiOf(reinterpret_cast<const char16_t*>(Message.LParam)));
}

void TBrowseForFolderForm::BFFMEnableOk(TMessage& Message) {
    // Lasts until the next selection change, when SetSelection works the state out anew.
    okButton_->SetEnabled(Message.LParam != 0);
}

void TBrowseForFolderForm::BFFMSetStatusText(TMessage& Message) {
    status_ =
        Message.LParam ? AnsiString(reinterpret_cast<const char*>(Message.LParam)) : AnsiString();
    if (statusText_) statusText_->SetCaption(status_);
}

void TBrowseForFolderForm::WMCommand(TWMCommand& Message) {
    if (Message.ItemID == IDOK) {
        ClickOk();
        return;
    }
    if (Message.ItemID == IDCANCEL) {
        ClickCancel();
        return;
    }
    Inherited(Message);
}

// Null means cancelled or no usable choice; otherwise the caller owns the list. The display name
// and image in Info are filled in only when there is a result.
LPITEMIDLIST SHBrowseForFolder(BROWSEINFO* Info) {
    if (!Info) return nullptr;
    TBrowseForFolderForm form(*Info);
    // Start waits for the show event because it passes the window handle to the callback.
    form.OnShow = [&form](TObject*) { form.Start(); };
    LPITEMIDLIST result = form.ShowModal() == mrOk ? form.TakeResult() : nullptr;
    if (result) {
        char kind;
        AnsiString text;
        ReadPidl(result, kind, text);
        AnsiString name = DisplayName(kind, text);
        if (Info->pszDisplayName) {
            // Longer names are cut to MAX_PATH - 1 bytes, leaving room for the terminating zero.
            size_t n = std::min(name.size(), size_t(MAX_PATH - 1));
            std::memcpy(Info->pszDisplayName, name.data(), n);
            Info->pszDisplayName[n] = 0;
        }
        Info->iImage = ImageOf(kind, text);
    }
    return result;
}
