// The common dialogs (open, save, font, print) and the message dialogs.
//
// A common dialog's Execute shows the system's dialog modally and answers whether the user
// accepted it; only then does the dialog take the answer (file names, font, print range).
// Here the system's dialog is a stand-in form (TCommonDialogForm and its kinds) holding the
// answer being given: on a display the user accepts or cancels it (and may type a file
// name); headless the modal script answers it like any form, found by the dialog
// component's Name, then by the dialog's class name ("TOpenDialog", "TSaveDialog",
// "TFontDialog", "TPrintDialog"), then the catch-all. A script sets the stand-in's fields
// and accepts (mrOk) or cancels. An answer the system's dialog would refuse (a missing
// file, a size out of range, a page range the dialog does not offer) keeps the dialog
// open, so headless the modal loop then reports that no answer comes. The questions the
// system's dialog asks (replace an existing file with ofOverwritePrompt in a save dialog,
// create a missing one with ofCreatePrompt) are message dialogs; No keeps it open.
//
// CreateMessageDialog builds the platform's message form: a TMessageForm with the icon
// "Image" (none for mtCustom), the label "Message" and one button per member of Buttons,
// named and captioned as the platform does, each closing the form with its modal result
// (the help button closes nothing); its layout follows the form's average character size.
// MessageDlg shows one modally; scripts answer it under the class name "TMessageForm".
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/classes/Strings.h"
#include "platform/gui/EditCtrls.h"
#include "platform/gui/Forms.h"

class TCommonDialog;

// The stand-in of a system dialog while its Execute runs.
class TCommonDialogForm : public TForm {
public:
    ZV_CLASS(TCommonDialogForm, TForm)
    TCommonDialogForm(TCommonDialog* Dialog, const AnsiString& Caption);
    TCommonDialog* Dialog() const { return dialog_; }
    AnsiString ScriptClassName() const override;
    void Accept() { SetModalResult(mrOk); }
    void Cancel() { SetModalResult(mrCancel); }
    // Why the last answer was not taken ("" when none was refused).
    const AnsiString& Refusal() const { return refusal_; }
    void SetRefusal(const AnsiString& v) { refusal_ = v; }

protected:
    // Shows the answer being given in the form's text line.
    void ShowAnswer(const AnsiString& Text);
    TControl* AnswerText() const { return answerText_; }

private:
    TCommonDialog* dialog_;
    AnsiString refusal_;
    TControl* answerText_ = nullptr;
};

// The running stand-in of the kind a script expects; EInvalidCast for another form.
template <class T>
T& DialogForm(TCustomForm& Form) {
    T* f = dynamic_cast<T*>(&Form);
    if (!f) throw EInvalidCast(SInvalidCast);
    return *f;
}

class TCommonDialog : public TComponent {
public:
    ZV_CLASS(TCommonDialog, TComponent)
    explicit TCommonDialog(TComponent* AOwner);
    ~TCommonDialog() override;
    virtual bool Execute() = 0;

    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool v) { ctl3D_ = v; }
    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int v) { helpContext_ = v; }
    // The dialog's window while Execute runs, else nil.
    HWND Handle() const { return handle_; }

    TNotifyEvent OnShow, OnClose;

protected:
    // Shows the form modally (OnShow when it opens, OnClose when it closes); answers
    // whether it was accepted. Accepting asks CanAccept, which may refuse.
    bool RunForm(TCommonDialogForm& Form);
    virtual bool CanAccept(TCommonDialogForm& Form) {
        (void)Form;
        return true;
    }

private:
    bool ctl3D_ = true;
    int helpContext_ = 0;
    HWND handle_ = nullptr;
};

enum class TOpenOption {
    ofReadOnly,
    ofOverwritePrompt,
    ofHideReadOnly,
    ofNoChangeDir,
    ofShowHelp,
    ofNoValidate,
    ofAllowMultiSelect,
    ofExtensionDifferent,
    ofPathMustExist,
    ofFileMustExist,
    ofCreatePrompt,
    ofShareAware,
    ofNoReadOnlyReturn,
    ofNoTestFileCreate,
    ofNoNetworkButton,
    ofNoLongNames,
    ofOldStyleDialog,
    ofNoDereferenceLinks,
    ofEnableIncludeNotify,
    ofEnableSizing
};
using enum TOpenOption;
using TOpenOptions = TSet<TOpenOption>;

// Filter text: pairs "description|masks" joined by "|"; masks are separated by ";".
struct TFileFilter {
    AnsiString Description, Masks;
};
std::vector<TFileFilter> ParseFileFilter(const AnsiString& Filter);

class TOpenDialog : public TCommonDialog {
public:
    ZV_COMPONENT(TOpenDialog, TCommonDialog)
    explicit TOpenDialog(TComponent* AOwner);
    ~TOpenDialog() override;
    bool Execute() override;

    const AnsiString& DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const AnsiString& v) { defaultExt_ = v; }
    const AnsiString& FileName() const { return fileName_; }
    void SetFileName(const AnsiString& v) { fileName_ = v; }
    // The chosen files (one without ofAllowMultiSelect).
    TStrings* Files() const { return files_.get(); }
    const AnsiString& Filter() const { return filter_; }
    void SetFilter(const AnsiString& v) { filter_ = v; }
    // 1-based.
    int FilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int v) { filterIndex_ = v; }
    const AnsiString& InitialDir() const { return initialDir_; }
    void SetInitialDir(const AnsiString& v) { initialDir_ = v; }
    TOpenOptions Options() const { return options_; }
    void SetOptions(TOpenOptions v) { options_ = v; }
    const AnsiString& Title() const { return title_; }
    void SetTitle(const AnsiString& v) { title_ = v; }

    TCloseQueryEvent OnCanClose;

protected:
    // The title of the system's dialog when Title is empty.
    virtual AnsiString DefaultTitle() const;
    // A save dialog asks before it replaces a file (ofOverwritePrompt).
    virtual bool IsSave() const { return false; }
    bool CanAccept(TCommonDialogForm& Form) override;

private:
    AnsiString defaultExt_, fileName_, filter_, initialDir_, title_;
    std::unique_ptr<TStringList> files_;
    int filterIndex_ = 1;
    TOpenOptions options_{ofHideReadOnly};
    std::vector<AnsiString> accepted_;  // the full names an accepted answer gives
};

class TSaveDialog : public TOpenDialog {
public:
    ZV_COMPONENT(TSaveDialog, TOpenDialog)
    explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}

protected:
    AnsiString DefaultTitle() const override;
    bool IsSave() const override { return true; }
};

// The answer of an open or save dialog.
class TOpenDialogForm : public TCommonDialogForm {
public:
    ZV_CLASS(TOpenDialogForm, TCommonDialogForm)
    TOpenDialogForm(TOpenDialog* Dialog, const AnsiString& Caption);
    TOpenDialog* OpenDialog() const { return static_cast<TOpenDialog*>(Dialog()); }
    // The folder shown: InitialDir, else the folder of FileName, else the current folder.
    AnsiString Folder;
    // The names typed or picked: relative ones are in Folder.
    std::vector<AnsiString> FileNames;
    int FilterIndex = 1;
    bool ReadOnly = false;
    // The filters of the dialog and the files of Folder the current one shows, sorted.
    std::vector<TFileFilter> Filters() const;
    std::vector<AnsiString> ListFiles() const;
    // Picks the file(s) and accepts.
    void Choose(const AnsiString& Name);
    void Choose(const std::vector<AnsiString>& Names);
    // The file-name box: a name typed there (on a display) is the answer when OK closes.
    TCustomEdit* NameEdit() const { return nameEdit_; }
    // Takes a typed name into FileNames (the dialog does it as OK closes).
    void TakeTypedName();
    // Shows Folder in the form's text line.
    void ShowFolder() { ShowAnswer(Folder); }

private:
    TCustomEdit* nameEdit_ = nullptr;
};

enum class TFontDialogDevice { fdScreen, fdPrinter, fdBoth };
using enum TFontDialogDevice;
enum class TFontDialogOption {
    fdAnsiOnly,
    fdTrueTypeOnly,
    fdEffects,
    fdFixedPitchOnly,
    fdForceFontExist,
    fdNoFaceSel,
    fdNoOEMFonts,
    fdNoSimulations,
    fdNoSizeSel,
    fdNoStyleSel,
    fdNoVectorFonts,
    fdShowHelp,
    fdWysiwyg,
    fdLimitSize,
    fdScalableOnly,
    fdApplyButton
};
using enum TFontDialogOption;
using TFontDialogOptions = TSet<TFontDialogOption>;
using TFDApplyEvent = std::function<void(TObject* Sender, HWND Wnd)>;

class TFontDialog : public TCommonDialog {
public:
    ZV_COMPONENT(TFontDialog, TCommonDialog)
    explicit TFontDialog(TComponent* AOwner);
    ~TFontDialog() override;
    bool Execute() override;

    TFont* Font() const { return font_.get(); }
    void SetFont(const TFont* v) { font_->Assign(v); }
    TFontDialogDevice Device() const { return device_; }
    void SetDevice(TFontDialogDevice v) { device_ = v; }
    int MinFontSize() const { return minFontSize_; }
    void SetMinFontSize(int v) { minFontSize_ = v; }
    int MaxFontSize() const { return maxFontSize_; }
    void SetMaxFontSize(int v) { maxFontSize_ = v; }
    TFontDialogOptions Options() const { return options_; }
    void SetOptions(TFontDialogOptions v) { options_ = v; }

    TFDApplyEvent OnApply;

protected:
    bool CanAccept(TCommonDialogForm& Form) override;

private:
    friend class TFontDialogForm;
    // The answer as the dialog takes it (effects only with fdEffects).
    void TakeFont(const TFont* Answer);
    std::unique_ptr<TFont> font_;
    TFontDialogDevice device_ = fdScreen;
    int minFontSize_ = 0, maxFontSize_ = 0;
    TFontDialogOptions options_{fdEffects};
};

class TFontDialogForm : public TCommonDialogForm {
public:
    ZV_CLASS(TFontDialogForm, TCommonDialogForm)
    TFontDialogForm(TFontDialog* Dialog, const AnsiString& Caption);
    TFontDialog* FontDialog() const { return static_cast<TFontDialog*>(Dialog()); }
    // The font being chosen (starts as the dialog's).
    TFont* Font() const { return font_.get(); }
    // The Apply button (with fdApplyButton): the dialog's font takes the answer and OnApply
    // runs, the dialog staying open.
    void Apply();

private:
    std::unique_ptr<TFont> font_;
};

enum class TPrintRange { prAllPages, prSelection, prPageNums };
using enum TPrintRange;
enum class TPrintDialogOption {
    poPrintToFile,
    poPageNums,
    poSelection,
    poWarning,
    poHelp,
    poDisablePrintToFile
};
using enum TPrintDialogOption;
using TPrintDialogOptions = TSet<TPrintDialogOption>;

class TPrintDialog : public TCommonDialog {
public:
    ZV_COMPONENT(TPrintDialog, TCommonDialog)
    explicit TPrintDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}
    bool Execute() override;

    bool Collate() const { return collate_; }
    void SetCollate(bool v) { collate_ = v; }
    int Copies() const { return copies_; }
    void SetCopies(int v) { copies_ = v; }
    int FromPage() const { return fromPage_; }
    void SetFromPage(int v) { fromPage_ = v; }
    int ToPage() const { return toPage_; }
    void SetToPage(int v) { toPage_ = v; }
    int MinPage() const { return minPage_; }
    void SetMinPage(int v) { minPage_ = v; }
    int MaxPage() const { return maxPage_; }
    void SetMaxPage(int v) { maxPage_ = v; }
    TPrintDialogOptions Options() const { return options_; }
    void SetOptions(TPrintDialogOptions v) { options_ = v; }
    TPrintRange PrintRange() const { return printRange_; }
    void SetPrintRange(TPrintRange v) { printRange_ = v; }
    bool PrintToFile() const { return printToFile_; }
    void SetPrintToFile(bool v) { printToFile_ = v; }

protected:
    bool CanAccept(TCommonDialogForm& Form) override;

private:
    bool collate_ = false, printToFile_ = false;
    int copies_ = 0, fromPage_ = 0, toPage_ = 0, minPage_ = 0, maxPage_ = 0;
    TPrintDialogOptions options_;
    TPrintRange printRange_ = prAllPages;
};

class TPrintDialogForm : public TCommonDialogForm {
public:
    ZV_CLASS(TPrintDialogForm, TCommonDialogForm)
    TPrintDialogForm(TPrintDialog* Dialog, const AnsiString& Caption);
    TPrintDialog* PrintDialog() const { return static_cast<TPrintDialog*>(Dialog()); }
    TPrintRange PrintRange = prAllPages;
    int FromPage = 0, ToPage = 0, Copies = 1;
    bool Collate = false, PrintToFile = false;
};

// ---- Message dialogs ----
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
using enum TMsgDlgType;
enum class TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp
};
using enum TMsgDlgBtn;
using TMsgDlgButtons = TSet<TMsgDlgBtn>;
inline constexpr TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline constexpr TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline constexpr TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// The platform's texts of the message dialogs.
constexpr const char SMsgDlgWarning[] = "Warning";
constexpr const char SMsgDlgError[] = "Error";
constexpr const char SMsgDlgInformation[] = "Information";
constexpr const char SMsgDlgConfirm[] = "Confirm";
constexpr const char SMsgDlgYes[] = "&Yes";
constexpr const char SMsgDlgNo[] = "&No";
constexpr const char SMsgDlgOK[] = "OK";
constexpr const char SMsgDlgCancel[] = "Cancel";
constexpr const char SMsgDlgHelp[] = "&Help";
constexpr const char SMsgDlgAbort[] = "&Abort";
constexpr const char SMsgDlgRetry[] = "&Retry";
constexpr const char SMsgDlgIgnore[] = "&Ignore";
constexpr const char SMsgDlgAll[] = "&All";
constexpr const char SMsgDlgNoToAll[] = "N&o to All";
constexpr const char SMsgDlgYesToAll[] = "Yes to &All";

// The button's name, caption and modal result on the message form.
const char* MsgDlgButtonName(TMsgDlgBtn Button);
const char* MsgDlgButtonCaption(TMsgDlgBtn Button);
TModalResult MsgDlgButtonResult(TMsgDlgBtn Button);

class TMessageForm : public TForm {
public:
    ZV_CLASS(TMessageForm, TForm)
    explicit TMessageForm(TComponent* AOwner);
    // The stock icon shown (IDI_ value), 0 for none.
    int IconId() const;
    // The form as text, as Ctrl+C copies it to the clipboard: dashed lines around the
    // caption, the message and the button captions (without "&").
    AnsiString GetFormText() const;

protected:
    void KeyDown(Word& Key, TShiftState Shift) override;
};

// The form is the caller's (owned by Application).
TMessageForm* CreateMessageDialog(const AnsiString& Msg, TMsgDlgType DlgType,
                                  TMsgDlgButtons Buttons);
// Shows the form modally at X, Y (centred when both are negative) and frees it; answers
// the modal result.
int MessageDlgPos(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx,
                  int X, int Y);
int MessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);
// A custom message with an OK button.
void ShowMessage(const AnsiString& Msg);
