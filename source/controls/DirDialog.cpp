/*
 * Runs the shell's folder browser modally and turns the user's choice into a path or a computer
 * name. Execute builds the request, disables the task's other windows and blocks in
 * SHBrowseForFolder. Meanwhile the shell calls back into the object, which notes the window
 * handle, places the window, hooks its messages and passes selection changes on to the events. The
 * handle is held only from the first callback until the run ends, so calls that steer the open
 * dialog do nothing at other times. The last window rectangle is collected during the run and
 * written to the registry afterwards, even when nothing was chosen.
 */
#include "controls/DirDialog.h"

#include <cstring>

#include "core/zvLog.h"
#include "core/zvSysFile.h"
#include "platform/classes/RegistryObj.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/StdCtrls.h"
#include "platform/os/FileSys.h"
#include "platform/rtl/CodePage.h"

namespace {

constexpr const char kSizeValue[] = "Size";

// The remembered rectangle; false when none is stored or the stored one is damaged.
bool ReadRememberedRect(TRect& R) {
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(kBrowseSizeKey)) return false;
    TRegDataInfo info;
    if (!reg.GetDataInfo(kSizeValue, info)) return false;
    int32_t v[4] = {};
    // Type and size are tested before the read, so exactly 16 bytes are asked for. The edges must
    // also span an area: left 100 with right 100 gives v[2] <= v[0], and the value is refused. A
    // missing value answers false without a log entry, a damaged one is logged.
    if (info.RegData != rdBinary || info.DataSize != Integer(sizeof v) ||
        reg.ReadBinaryData(kSizeValue, v, sizeof v) != Integer(sizeof v) || v[2] <= v[0] ||
        v[3] <= v[1]) {
        LogFrom(AnsiString("Folder dialog: damaged value ") + kBrowseSizeKey + "\\" + kSizeValue +
                    " ignored",
                "DirDialog", LogLevelError);
        return false;
    }
    R = {v[0], v[1], v[2], v[3]};
    return true;
}

void WriteRememberedRect(const TRect& R) {
    // A failure is only logged, because Execute also calls this while handling another exception,
    // and one thrown from here would take the place of the original.
    try {
        TRegistry reg;
        if (!reg.OpenKey(kBrowseSizeKey, true)) return;
        const int32_t v[4] = {int32_t(R.Left), int32_t(R.Top), int32_t(R.Right), int32_t(R.Bottom)};
        reg.WriteBinaryData(kSizeValue, v, sizeof v);
    } catch (const Exception& e) {
        LogFrom("Folder dialog: size not kept: " + e.Message(), "DirDialog", LogLevelError);
    }
}

// A root keeps its delimiter: "/" here, as a drive's "C:\" does.
bool IsRootPath(const AnsiString& Path) {
    if (Path.size() == 1 && IsPathDelimiter(Path[0])) return true;
    // "C:\" has three characters and passes; "C:" and "C:\Temp\" do not.
    return Path.size() == 3 && Path[1] == ':' && IsPathDelimiter(Path[2]) &&
           ((Path[0] >= 'A' && Path[0] <= 'Z') || (Path[0] >= 'a' && Path[0] <= 'z'));
}

}  // namespace

const TPropTable& TBrowseFolderDlg::StaticPropTable() {
    // Both name lists follow the order of their enumerators, and the numbers in the table below
    // agree with the members' initial values in the class (Position 1 is dpScreenCenter), so a
    // change on one side needs the other.
    static const char* const kKindNames[] = {"bfFolders", "bfComputers"};
    static const char* const kPositionNames[] = {"dpDefault", "dpScreenCenter"};
    static const TPropTable t{
        &TComponent::StaticPropTable(),
        {PublishedProp<&TBrowseFolderDlg::BrowseKind, &TBrowseFolderDlg::SetBrowseKind>(
             "BrowseKind", 0, nullptr, kKindNames, 2),
         PublishedProp<&TBrowseFolderDlg::DesktopRoot, &TBrowseFolderDlg::SetDesktopRoot>(
             "DesktopRoot", 1),
         PublishedProp<&TBrowseFolderDlg::DialogText, &TBrowseFolderDlg::SetDialogText>(
             "DialogText"),
         PublishedProp<&TBrowseFolderDlg::FolderName, &TBrowseFolderDlg::SetFolderName>(
             "FolderName"),
         PublishedProp<&TBrowseFolderDlg::HelpContext, &TBrowseFolderDlg::SetHelpContext>(
             "HelpContext", 0),
         PublishedProp<&TBrowseFolderDlg::Position, &TBrowseFolderDlg::SetPosition>(
             "Position", 1, nullptr, kPositionNames, 2),
         PublishedProp<&TBrowseFolderDlg::EditBox, &TBrowseFolderDlg::SetEditBox>("EditBox", 1),
         PublishedEvent<&TBrowseFolderDlg::OnInitialized>("OnInitialized"),
         PublishedEvent<&TBrowseFolderDlg::OnSelChanged>("OnSelChanged")}};
    return t;
}

TBrowseFolderDlg::TBrowseFolderDlg(TComponent* AOwner) : TComponent(AOwner) {}
TBrowseFolderDlg::~TBrowseFolderDlg() = default;

void TBrowseFolderDlg::SetSelPath(const AnsiString& Path) {
    if (!handle_) return;
    // The 1 in wParam tells the dialog that lParam is a path string and not an item list. The path
    // goes out in both narrow and wide form; SendMessage returns only after handling, so both
    // strings live long enough.
    SendMessage(handle_, BFFM_SETSELECTION, 1, LPARAM(reinterpret_cast<intptr_t>(Path.c_str())));
    const WideString wide = WideOf(Path);
    SendMessage(handle_, BFFM_SETSELECTIONW, 1, LPARAM(reinterpret_cast<intptr_t>(wide.c_str())));
}

void TBrowseFolderDlg::SetOkEnable(bool Enable) {
    if (handle_) SendMessage(handle_, BFFM_ENABLEOK, 0, Enable ? 1 : 0);
}

void TBrowseFolderDlg::DoInitialized() {
    // A computer name or a UNC root is passed on without a directory test. Any other start folder
    // must exist; an empty or vanished one leaves the shell's own initial selection.
    if (browseKind_ == bfComputers || IsUNCRoot(folderName_) ||
        (!folderName_.empty() && DirectoryExists(folderName_)))
        SetSelPath(folderName_);
    if (helpContext_ != 0) {
        auto* dialog = dynamic_cast<TWinControl*>(FindControl(handle_));
        // The help button copies the top and size of the dialog's first button so that they line
        // up. GetWindowRect answers screen coordinates: a button at top 600 in a client area
        // starting at 200 gives tl.Y = 400.
        HWND first = FindWindowEx(handle_, nullptr, "Button", nullptr);
        if (dialog && first) {
            RECT r;
            GetWindowRect(first, &r);
            POINT tl{r.Left, r.Top};
            ScreenToClient(handle_, &tl);
            auto* help = new TButton(dialog);
            help->SetParent(dialog);
            help->SetCaption(SMsgDlgHelp);
            help->SetFont(dialog->Font());
            help->SetBounds(12, tl.Y, r.Right - r.Left, r.Bottom - r.Top);
            // WndProc recognises the click by this identifier, which just fits the 16 bits that
            // WM_COMMAND has for it.
            SetWindowLongPtr(help->Handle(), GWL_ID, kHelpButtonId);
        }
    }
    if (OnInitialized) OnInitialized(this);
}

void TBrowseFolderDlg::DoSelChanged(LPCITEMIDLIST Item) {
    if (browseKind_ == bfComputers) {
        auto* shell = dynamic_cast<TBrowseForFolderForm*>(FindControl(handle_));
        selectedPath_ = shell ? shell->SelectedName() : AnsiString();
    } else {
        char path[MAX_PATH] = {};
        // Items without a file system path, such as virtual folders, fail here; they clear the
        // selected path and disable OK.
        if (Item && SHGetPathFromIDList(Item, path)) {
            selectedPath_ = path;
            SetOkEnable(DirectoryExists(selectedPath_));
        } else {
            selectedPath_.clear();
            SetOkEnable(false);
        }
    }
    if (OnSelChanged) OnSelChanged(this);
}

void TBrowseFolderDlg::CentreWindow() {
    TRect r;
    if (!ReadRememberedRect(r)) {
        RECT own;
        GetWindowRect(handle_, &own);
        r = own;
    }
    const int x = (Screen->Width() - r.Width()) / 2, y = (Screen->Height() - r.Height()) / 2;
    SetWindowPos(handle_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT TBrowseFolderDlg::WndProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (Msg == WM_COMMAND && LOWORD(wParam) == kHelpButtonId && HIWORD(wParam) == BN_CLICKED) {
        if (Application) Application->HelpContext(helpContext_);
        return 0;
    }
    // This is the last chance to read the rectangle, since the window is gone when
    // SHBrowseForFolder returns. The message still goes on to the previous handler.
    if (Msg == WM_DESTROY) {
        RECT r;
        if (GetWindowRect(Wnd, &r)) lastRect_ = r;
    }
    return CallWindowProc(defWndProc_, Wnd, Msg, wParam, lParam);
}

int TBrowseFolderDlg::Callback(HWND Wnd, UINT Msg, LPARAM lParam) {
    switch (Msg) {
        case BFFM_INITIALIZED:
            // Set before anything else, because centring, selecting and the events all work
            // through handle_.
            handle_ = Wnd;
            if (position_ == dpScreenCenter) CentreWindow();
            {
                // Taken after centring, so there is a rectangle to store even if the later reading
                // fails.
                RECT r;
                if (GetWindowRect(Wnd, &r)) lastRect_ = r;
            }
            // The previous handler must be fetched before it is replaced; afterwards this would
            // return our own handler, and WndProc would call itself without end.
            defWndProc_ = GetWindowHandler(Wnd);
            SetWindowHandler(Wnd, [this](HWND w, UINT m, WPARAM wp, LPARAM lp) {
                return WndProc(w, m, wp, lp);
            });
            DoInitialized();
            break;
        case BFFM_SELCHANGED:
            // SetOkEnable and the computer lookup need the handle, so it is also set here and does
            // not depend on the initialising message having come first.
            handle_ = Wnd;
            DoSelChanged(reinterpret_cast<LPCITEMIDLIST>(lParam));
            break;
        default:
            break;
    }
    return 0;
}

bool TBrowseFolderDlg::Execute() {
    LPITEMIDLIST root = nullptr;
    // A nil root means the desktop. DesktopRoot counts only when browsing folders; computers
    // always start at the network. A failure raises here, before any window is disabled.
    if (!(desktopRoot_ && browseKind_ == bfFolders))
        OleCheck(SHGetSpecialFolderLocation(
            nullptr, browseKind_ == bfComputers ? CSIDL_NETWORK : CSIDL_DRIVES, &root));
    BROWSEINFO info;
    info.pidlRoot = root;
    std::memset(displayName_, 0, sizeof displayName_);
    info.pszDisplayName = displayName_;
    info.lpszTitle = dialogText_.empty() ? nullptr : dialogText_.c_str();
    info.ulFlags = browseKind_ == bfComputers ? BIF_BROWSEFORCOMPUTER
                                              : BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
    if (editBox_) info.ulFlags |= BIF_EDITBOX;
    info.ulFlags |= BIF_NEWDIALOGSTYLE;
    auto* ownerForm = dynamic_cast<TWinControl*>(Owner());
    info.hwndOwner = dynamic_cast<TCustomForm*>(Owner()) ? ownerForm->Handle()
                     : Application                       ? Application->Handle()
                                                         : nullptr;
    info.lpfn = [this](HWND Wnd, UINT Msg, LPARAM lParam, LPARAM) {
        return Callback(Wnd, Msg, lParam);
    };

    // Remembered before the windows are disabled and the dialog takes the focus away.
    HWND active = GetActiveWindow(), focus = GetFocus();
    TTaskWindowList disabled = DisableTaskWindows(nullptr);
    LPITEMIDLIST chosen = nullptr;
    try {
        chosen = SHBrowseForFolder(&info);
    } catch (...) {
        // Without this the program's windows would stay disabled after an exception, and the user
        // could not reach them.
        EnableTaskWindows(disabled);
        handle_ = nullptr;
        ILFree(root);
        WriteRememberedRect(lastRect_);
        throw;
    }
    // Must come before the focus is restored, since a disabled window cannot take it. The IsWindow
    // tests cover windows destroyed while the dialog was open.
    EnableTaskWindows(disabled);
    handle_ = nullptr;
    defWndProc_ = nullptr;
    if (active && IsWindow(active)) SetActiveWindow(active);
    if (focus && IsWindow(focus)) SetFocus(focus);
    ILFree(root);
    WriteRememberedRect(lastRect_);
    // Cancelled: folderName_ and selectedPath_ are not updated from a choice.
    if (!chosen) return false;
    // Frees the chosen item list on every way out, including the exception OleCheck raises for an
    // item without a path.
    struct TFree {
        LPITEMIDLIST p;
        ~TFree() { ILFree(p); }
    } guard{chosen};
    if (browseKind_ == bfComputers) {
        folderName_ = displayName_;
    } else {
        char path[MAX_PATH] = {};
        if (!SHGetPathFromIDList(chosen, path)) OleCheck(E_FAIL);
        AnsiString p = path;
        // "C:\Temp\" becomes "C:\Temp", but "C:\" keeps its delimiter, as "C:" alone would mean
        // the current directory of that drive.
        if (!IsRootPath(p)) p = ExcludeTrailingPathDelimiter(p);
        folderName_ = p;
    }
    selectedPath_ = folderName_;
    chosenImageIndex_ = info.iImage;
    return true;
}

bool BrowseDirectory(AnsiString& Directory, const AnsiString& Caption, int HelpContext) {
    // The new-style shell controls are always there, so the folder browser is always used.
    TBrowseFolderDlg dlg(Application);
    dlg.SetDialogText(Caption);
    dlg.SetFolderName(Directory);
    dlg.SetHelpContext(HelpContext);
    // On cancel Directory keeps the caller's value.
    if (!dlg.Execute()) return false;
    Directory = dlg.FolderName();
    return true;
}

AnsiString GetShellDir(int CSIDL, bool Create) {
    // The shell is not told the buffer's length and expects room for MAX_PATH characters.
    char path[MAX_PATH] = {};
    if (!SHGetSpecialFolderPath(nullptr, path, CSIDL, Create)) return AnsiString();
    return path;
}
