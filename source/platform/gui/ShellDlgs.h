// The shell's folder browser (SHBrowseForFolder) and special folders.
//
// Item identifier lists (PIDLs) are blocks from CoTaskMemAlloc, freed with CoTaskMemFree or
// ILFree: one item (a kind and the item's path or name) and the terminating zero. Special
// folders are the user's: the XDG user directories ($XDG_CONFIG_HOME/user-dirs.dirs, else
// ~/.config/user-dirs.dirs), the XDG base directories and the home folder; the virtual ones
// (My Computer, whose only drive is "/", and the network neighbourhood) have no path. A
// special folder with no Linux counterpart is answered as absent (E_FAIL, False).
//
// SHBrowseForFolder runs the dialog modally over a stand-in form (TBrowseForFolderForm, of
// window class "#32770", with the buttons "OK" and "Cancel" as "Button" windows, ids IDOK
// and IDCANCEL) that the modal scripts answer under the class name "TBrowseForFolderForm":
// a script selects items as the user would (Select, TypeName) and clicks OK or Cancel. The
// callback hears BFFM_INITIALIZED once the dialog exists, BFFM_SELCHANGED on every change
// of the selection (the root's first) and BFFM_VALIDATEFAILED for a typed name that names
// no folder (with BIF_VALIDATE; answering non-zero keeps the dialog open). The dialog takes
// BFFM_SETSELECTION (a path with wParam TRUE, else a PIDL), BFFM_ENABLEOK and
// BFFM_SETSTATUSTEXT. The owner window is disabled while the dialog runs.
#pragma once

#include <functional>
#include <map>

#include "platform/gui/Forms.h"

constexpr int MAX_PATH = 260;

constexpr int IDOK = 1, IDCANCEL = 2;

struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;

constexpr int CSIDL_DESKTOP = 0x0000, CSIDL_INTERNET = 0x0001, CSIDL_PROGRAMS = 0x0002,
              CSIDL_CONTROLS = 0x0003, CSIDL_PRINTERS = 0x0004, CSIDL_PERSONAL = 0x0005,
              CSIDL_FAVORITES = 0x0006, CSIDL_STARTUP = 0x0007, CSIDL_RECENT = 0x0008,
              CSIDL_SENDTO = 0x0009, CSIDL_BITBUCKET = 0x000a, CSIDL_STARTMENU = 0x000b,
              CSIDL_MYDOCUMENTS = 0x000c, CSIDL_MYMUSIC = 0x000d, CSIDL_MYVIDEO = 0x000e,
              CSIDL_DESKTOPDIRECTORY = 0x0010, CSIDL_DRIVES = 0x0011, CSIDL_NETWORK = 0x0012,
              CSIDL_NETHOOD = 0x0013, CSIDL_FONTS = 0x0014, CSIDL_TEMPLATES = 0x0015,
              CSIDL_COMMON_APPDATA = 0x0023, CSIDL_APPDATA = 0x001a, CSIDL_LOCAL_APPDATA = 0x001c,
              CSIDL_INTERNET_CACHE = 0x0020, CSIDL_MYPICTURES = 0x0027, CSIDL_PROFILE = 0x0028,
              CSIDL_FLAG_CREATE = 0x8000;

// The user's XDG directories of a user-dirs.dirs text: lines NAME="$HOME/rest" or
// NAME="/absolute"; comments, blank and malformed lines are skipped, as is a value with any
// other form.
std::map<AnsiString, AnsiString> ParseUserDirs(const AnsiString& Text, const AnsiString& Home);

// The path of a special folder into Path (MAX_PATH bytes); false (and "") when it has none
// or it does not exist. Create makes a missing folder (CSIDL_FLAG_CREATE in the id does the
// same).
BOOL SHGetSpecialFolderPath(HWND Owner, char* Path, int Csidl, BOOL Create);
HRESULT SHGetSpecialFolderLocation(HWND Owner, int Csidl, LPITEMIDLIST* Pidl);
// The file-system path of an item (false for a virtual one). Path takes at most MAX_PATH
// bytes with the zero.
BOOL SHGetPathFromIDList(LPCITEMIDLIST Pidl, char* Path);
void ILFree(LPITEMIDLIST Pidl);
// A copy of the item list (ILClone), the caller's to free.
LPITEMIDLIST ILClone(LPCITEMIDLIST Pidl);
// The PIDL of a file-system path (SHParseDisplayName's simple case); nil when it does not exist.
LPITEMIDLIST ILCreateFromPath(const AnsiString& Path);

constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001, BIF_DONTGOBELOWDOMAIN = 0x0002,
               BIF_STATUSTEXT = 0x0004, BIF_RETURNFSANCESTORS = 0x0008, BIF_EDITBOX = 0x0010,
               BIF_VALIDATE = 0x0020, BIF_NEWDIALOGSTYLE = 0x0040, BIF_BROWSEFORCOMPUTER = 0x1000,
               BIF_BROWSEFORPRINTER = 0x2000, BIF_BROWSEINCLUDEFILES = 0x4000;
constexpr UINT BFFM_INITIALIZED = 1, BFFM_SELCHANGED = 2, BFFM_VALIDATEFAILED = 3;
constexpr UINT BFFM_SETSTATUSTEXT = WM_USER + 100, BFFM_ENABLEOK = WM_USER + 101,
               BFFM_SETSELECTION = WM_USER + 102, BFFM_SETSELECTIONW = WM_USER + 103;

// The callback: Wnd is the dialog; for BFFM_SELCHANGED lParam is the item's PIDL, for
// BFFM_VALIDATEFAILED the typed text (char*); Data is BROWSEINFO's lParam.
using BFFCALLBACK = std::function<int(HWND Wnd, UINT Msg, LPARAM lParam, LPARAM Data)>;

struct BROWSEINFO {
    HWND hwndOwner = nullptr;
    LPCITEMIDLIST pidlRoot = nullptr;  // nil: the desktop
    char* pszDisplayName = nullptr;    // MAX_PATH bytes: the chosen item's display name
    const char* lpszTitle = nullptr;
    UINT ulFlags = 0;
    BFFCALLBACK lpfn;
    LPARAM lParam = 0;
    int iImage = 0;  // the chosen item's image in the system image list
};

// The chosen item's PIDL (the caller's), nil when cancelled.
LPITEMIDLIST SHBrowseForFolder(BROWSEINFO* Info);

class TBrowseForFolderForm : public TForm {
public:
    ZV_CLASS(TBrowseForFolderForm, TForm)
    ZV_MESSAGES(TBrowseForFolderForm, TForm)
    explicit TBrowseForFolderForm(BROWSEINFO& Info);
    ~TBrowseForFolderForm() override;

    // As the user does: selects the item at Path (a folder below the root, or a computer's
    // name when browsing computers); false when there is none.
    bool Select(const AnsiString& Path);
    // Types into the edit box (BIF_EDITBOX): a folder's name, relative to the selection or
    // absolute.
    void TypeName(const AnsiString& Text);
    void ClickOk();
    void ClickCancel();

    // What the dialog shows.
    AnsiString SelectedPath() const;  // "" for a virtual item
    AnsiString SelectedName() const;  // the display name
    bool OkEnabled() const;
    const AnsiString& StatusText() const { return status_; }
    const AnsiString& TitleText() const { return title_; }
    bool HasEditBox() const;

    // The result once the dialog is closed with OK (nil otherwise); taken over by the caller.
    LPITEMIDLIST TakeResult();

protected:
    void CreateParams(TCreateParams& Params) override;
    void BFFMSetSelection(TMessage& Message);
    void BFFMSetSelectionW(TMessage& Message);
    void BFFMEnableOk(TMessage& Message);
    void BFFMSetStatusText(TMessage& Message);
    void WMCommand(TWMCommand& Message);

private:
    friend LPITEMIDLIST SHBrowseForFolder(BROWSEINFO* Info);
    // The dialog's start: the root selected, the callback told.
    void Start();
    void SetSelection(LPITEMIDLIST Pidl, bool Notify = true);
    bool Accept();
    bool reported_ = false;
    BROWSEINFO& info_;
    LPITEMIDLIST root_ = nullptr, selection_ = nullptr, result_ = nullptr;
    AnsiString status_, title_, typed_;
    TControl* okButton_ = nullptr;
    TControl* statusText_ = nullptr;
    TControl* selectionText_ = nullptr;
};
