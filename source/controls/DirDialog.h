// DirDialog: the folder browser around the shell's folder dialog, centred on the screen at the
// size it had last time, and the shell's special folders.
//
// The dialog's window rectangle is kept per user in the registry: HKEY_CURRENT_USER, key
// "\Software\Zelvan\Quorello\SHBrowseForFolderSize", binary value "Size" = four Int32
// (left, top, right, bottom), 16 bytes; written after every run, read (size checked) when
// the dialog starts. A chosen folder never ends with a path delimiter unless it is a root
// ("/" here, "C:\" on a drive). Modal scripts answer the dialog as the shell's stand-in
// ("TBrowseForFolderForm", platform/gui/ShellDlgs.h). No unit state.
#pragma once

#include "platform/gui/Forms.h"
#include "platform/gui/ShellDlgs.h"

enum class TBrowseKind { bfFolders, bfComputers };
using enum TBrowseKind;
enum class TDialogPosition { dpDefault, dpScreenCenter };
using enum TDialogPosition;

constexpr const char kBrowseSizeKey[] = "\\Software\\Zelvan\\Quorello\\SHBrowseForFolderSize";
constexpr int kHelpButtonId = 0xFFFF;

class TBrowseFolderDlg : public TComponent {
public:
    ZV_COMPONENT(TBrowseFolderDlg, TComponent)
    ZV_PUBLISHED()
    explicit TBrowseFolderDlg(TComponent* AOwner);
    ~TBrowseFolderDlg() override;

    // Answers whether the user chose an item.
    bool Execute();
    // While the dialog is open.
    void SetSelPath(const AnsiString& Path);
    void SetOkEnable(bool Enable);

    TBrowseKind BrowseKind() const { return browseKind_; }
    void SetBrowseKind(TBrowseKind v) { browseKind_ = v; }
    bool DesktopRoot() const { return desktopRoot_; }
    void SetDesktopRoot(bool v) { desktopRoot_ = v; }
    const AnsiString& DialogText() const { return dialogText_; }
    void SetDialogText(const AnsiString& v) { dialogText_ = v; }
    const AnsiString& FolderName() const { return folderName_; }
    void SetFolderName(const AnsiString& v) { folderName_ = v; }
    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int v) { helpContext_ = v; }
    TDialogPosition Position() const { return position_; }
    void SetPosition(TDialogPosition v) { position_ = v; }
    bool EditBox() const { return editBox_; }
    void SetEditBox(bool v) { editBox_ = v; }
    TNotifyEvent OnInitialized, OnSelChanged;

    // The dialog's window while it is open, else nil.
    HWND Handle() const { return handle_; }
    const AnsiString& SelectedPath() const { return selectedPath_; }
    int ChosenImageIndex() const { return chosenImageIndex_; }
    // The rectangle the dialog had as it closed.
    const TRect& LastRect() const { return lastRect_; }

protected:
    virtual void DoInitialized();
    virtual void DoSelChanged(LPCITEMIDLIST Item);

private:
    int Callback(HWND Wnd, UINT Msg, LPARAM lParam);
    LRESULT WndProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);
    void CentreWindow();

    TBrowseKind browseKind_ = bfFolders;
    bool desktopRoot_ = true, editBox_ = true;
    AnsiString dialogText_, folderName_, selectedPath_;
    int helpContext_ = 0, chosenImageIndex_ = 0;
    TDialogPosition position_ = dpScreenCenter;
    HWND handle_ = nullptr;
    TWindowHandler defWndProc_;
    char displayName_[MAX_PATH] = {};
    TRect lastRect_{};
};

// The folder chosen into Directory (the dialog starts there); Caption is the dialog's text.
bool BrowseDirectory(AnsiString& Directory, const AnsiString& Caption, int HelpContext);
// The path of a special folder (created when Create), "" when the shell has none.
AnsiString GetShellDir(int CSIDL, bool Create);
