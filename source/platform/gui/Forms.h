// Forms, the application and the screen.
//
// A form is a top-level windowed control. It keeps its active control (the control that
// has or gets the focus when the form is active), sends CM_EXIT and CM_ENTER down the
// chains of parents when the focus moves between its controls, and answers the dialog keys
// (Tab, Shift+Tab and arrows move the focus; Enter and Esc go to the controls through
// CM_DIALOGKEY, where the default and cancel buttons take them).
//
// ShowModal disables the other top-level windows, shows the form and runs the application's
// pump until ModalResult is set. Headless, nothing outside answers a form: when the queue is
// empty, the modal script registered for the form (by name, then by class name, then the
// catch-all) runs once to set its controls and click; a modal form whose queue stays empty
// after its script (or without one) raises EInvalidOperation instead of waiting for ever.
// The same loop runs on a display, where the user answers. The loop takes one message at a
// time and looks at ModalResult after each; it answers mrCancel when the application
// terminates meanwhile. A form released (Release) during its own loop is freed after it.
//
// Application and Screen exist between InitForms and DoneForms (the package's start and
// end; tests call them through their main). Application's hidden window is "TApplication".
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/os/DynLib.h"

using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                       mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using enum TFormBorderStyle;
enum class TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using enum TBorderIcon;
using TBorderIcons = TSet<TBorderIcon>;
enum class TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter
};
using enum TPosition;
enum class TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
using enum TFormStyle;
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
using enum TWindowState;
enum class TCloseAction { caNone, caHide, caFree, caMinimize };
using enum TCloseAction;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// The designer of a form in design state: the form tells it of changes; this one counts
// them (a host's designer derives from it).
class TDesigner {
public:
    virtual ~TDesigner() = default;
    virtual void Modified() { ++modifiedCount_; }
    virtual void Notification(TComponent*, TOperation) {}
    int ModifiedCount() const { return modifiedCount_; }

private:
    int modifiedCount_ = 0;
};

class TCustomForm : public TWinControl {
public:
    ZV_COMPONENT(TCustomForm, TWinControl)
    ZV_MESSAGES(TCustomForm, TWinControl)
    ZV_PUBLISHED()
    explicit TCustomForm(TComponent* AOwner);
    ~TCustomForm() override;

    void SetParent(TWinControl* AParent) override;
    void Show();
    void Hide();
    void Close();
    bool CloseQuery();
    virtual TModalResult ShowModal();
    void Release();

    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult v) { modalResult_ = v; }
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle v);
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons v);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition v) { position_ = v; }
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle v);
    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState v);
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool v) { keyPreview_ = v; }
    bool Active() const { return active_; }
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int v);
    bool Scaled() const { return scaled_; }
    void SetScaled(bool v) { scaled_ = v; }
    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int v) { helpContext_ = v; }
    // Whether the modal loop of this form runs.
    bool Modal() const { return modalLevel_ > 0; }
    // The designer (not owned); setting one puts the form and its components in design
    // state, nil takes them out.
    TDesigner* Designer() const { return designer_; }
    void SetDesigner(TDesigner* v);

    TWinControl* ActiveControl() const { return activeControl_; }
    void SetActiveControl(TWinControl* Control);
    // Sets the active control without focusing it (a control going away).
    void SetActiveControlDirect(TWinControl* Control) { activeControl_ = Control; }
    // The OLE control that is UI-active on the form (nil = none); the control records and
    // clears itself.
    TWinControl* ActiveOleControl() const { return activeOleControl_; }
    void SetActiveOleControl(TWinControl* Control) { activeOleControl_ = Control; }
    TWinControl* FocusedControl() const { return focusedControl_; }
    void FocusControl(TWinControl* Control);
    // The focus has come to Control (WM_SETFOCUS): sends CM_EXIT and CM_ENTER; false when
    // the focus moved elsewhere meanwhile.
    bool SetFocusedControl(TWinControl* Control);
    void ControlRemoved(TWinControl* Control);

    bool DoKeyDown(TMessage& Message) { return TWinControl::DoKeyDown(Message); }
    bool DoKeyUp(TMessage& Message) { return TWinControl::DoKeyUp(Message); }
    bool DoKeyPress(TMessage& Message) { return TWinControl::DoKeyPress(Message); }

    TNotifyEvent OnCreate, OnDestroy, OnShow, OnHide, OnActivate, OnDeactivate;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

    void Loaded() override;
    // The components of Root without a parent (menus, non-visual ones), then the controls.
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) const override;
    // Runs OnCreate (the constructor of a descendant calls it when its controls exist).
    void DoCreate();
    // The class name modal scripts know the form by (the stand-in of a system dialog
    // answers its dialog component's class).
    virtual AnsiString ScriptClassName() const { return ClassName(); }

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void CMVisibleChanged(TMessage& Message);
    void WMActivate(TWMActivate& Message);
    void WMSetFocus(TMessage& Message);
    void WMClose(TMessage& Message);
    void CMDialogKey(TMessage& Message);
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoClose(TCloseAction& Action);
    virtual void Activate();
    virtual void Deactivate();
    void CloseModal();
    void ReleaseHeld();

    TModalResult modalResult_ = mrNone;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_{biSystemMenu, biMinimize, biMaximize};
    TPosition position_ = poDesigned;
    TFormStyle formStyle_ = fsNormal;
    TWindowState windowState_ = wsNormal;
    bool keyPreview_ = false, active_ = false, scaled_ = true, created_ = false;
    int pixelsPerInch_ = 96, helpContext_ = 0, modalLevel_ = 0;
    bool releaseHeld_ = false;  // CM_RELEASE came during the modal loop
    TWinControl* activeControl_ = nullptr;
    TWinControl* activeOleControl_ = nullptr;
    TWinControl* focusedControl_ = nullptr;
    TDesigner* designer_ = nullptr;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    friend class TApplication;
};

class TForm : public TCustomForm {
public:
    ZV_COMPONENT(TForm, TCustomForm)
    explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
};

// A container of non-visual components with OnCreate and OnDestroy.
class TDataModule : public TComponent {
public:
    ZV_COMPONENT(TDataModule, TComponent)
    ZV_PUBLISHED()
    explicit TDataModule(TComponent* AOwner);
    ~TDataModule() override;
    void DoCreate();
    TNotifyEvent OnCreate, OnDestroy;
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) const override;

private:
    bool created_ = false;
};

using TExceptionEvent = std::function<void(TObject* Sender, const Exception& E)>;
using TMessageEvent = std::function<void(MSG& Msg, bool& Handled)>;
using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;
using THelpEvent = std::function<bool(Word Command, NativeInt Data, bool& CallHelp)>;
constexpr Word HELP_CONTEXT = 0x0001;

// What answers a modal form headless: it sets the form's controls and clicks (or sets
// ModalResult) and may post messages; it runs when the form's loop is idle.
using TModalScript = std::function<void(TCustomForm& Form)>;

class TApplication : public TComponent {
public:
    ZV_COMPONENT(TApplication, TComponent)
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;

    // Takes and handles every queued message, then returns (it never waits).
    void ProcessMessages();
    // One message, or the idle handling when none is queued.
    void HandleMessage();
    // Runs the pump until Terminate (or until nothing can arrive headless).
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    void HandleException(TObject* Sender, const Exception& E);
    void CreateForm(TComponentClass InstanceClass, void* Reference);

    HWND Handle();
    TCustomForm* MainForm() const { return mainForm_; }
    void SetMainForm(TCustomForm* v) { mainForm_ = v; }
    const AnsiString& Title() const { return title_; }
    void SetTitle(const AnsiString& v) { title_ = v; }
    AnsiString ExeName() const;
    bool Active() const;
    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int v) { helpContext_ = v; }
    // Opens the help topic Context: OnHelp answers; there is no help viewer here, so without
    // a handler (or when it leaves CallHelp on) nothing opens and the answer is false.
    bool HelpContext(int Context) {
        bool callHelp = true;
        return OnHelp ? OnHelp(HELP_CONTEXT, Context, callHelp) : false;
    }
    // The application's icon: empty until the host sets one (no icon resource here).
    TIcon* Icon() const { return icon_.get(); }
    void SetIcon(const TIcon* v) { icon_->Assign(v); }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool v) { showHint_ = v; }

    // Modal scripts: by form name, class name or "" for any form; a script stays until
    // removed (nil removes it). ModalScriptRuns counts how often scripts ran.
    void SetModalScript(const AnsiString& FormNameOrClass, TModalScript Script);
    void ClearModalScripts();
    int ModalScriptRuns() const { return modalScriptRuns_; }
    // Used by the modal loops (ShowModal, TrackPopupMenu, message boxes): runs the script
    // for the form when there is one; false when none.
    bool RunModalScript(TCustomForm& Form);

    TExceptionEvent OnException;
    THelpEvent OnHelp;
    TMessageEvent OnMessage;
    TIdleEvent OnIdle;
    TNotifyEvent OnActivate, OnDeactivate;
    // Another application took the activation (Active false) or gave it back: every
    // top-level window of the process hears WM_ACTIVATEAPP, then OnActivate or OnDeactivate
    // runs. (Headless, the tests play the other application.)
    void ActivateApp(bool Active);

    // Whether the message was a key message a control took (CN_KEYDOWN ...).
    bool IsKeyMsg(MSG& Msg);
    // The control under the mouse (CM_MOUSEENTER/CM_MOUSELEAVE follow it); a control going
    // away tells the application.
    TControl* MouseControl() const { return mouseControl_; }
    void ControlDestroyed(TControl* Control);

private:
    void TrackMouseControl();
    TControl* mouseControl_ = nullptr;
    bool ProcessMessage(MSG& Msg);
    void Idle();

    bool terminated_ = false;
    HWND handle_ = nullptr;
    TCustomForm* mainForm_ = nullptr;
    AnsiString title_;
    int helpContext_ = 0;
    bool showHint_ = true;
    std::unique_ptr<TIcon> icon_ = std::make_unique<TIcon>();
    std::map<AnsiString, TModalScript> scripts_;  // by folded name
    int modalScriptRuns_ = 0;
};

struct TMonitor {
    HMONITOR Handle = nullptr;
    int MonitorNum = 0;
    bool Primary = true;
    TRect BoundsRect, WorkareaRect;
};

class TScreen : public TComponent {
public:
    ZV_COMPONENT(TScreen, TComponent)
    explicit TScreen(TComponent* AOwner);
    ~TScreen() override;

    int Width() const { return GetSystemMetrics(SM_CXSCREEN); }
    int Height() const { return GetSystemMetrics(SM_CYSCREEN); }
    int DesktopLeft() const { return 0; }
    int DesktopTop() const { return 0; }
    int DesktopWidth() const { return GetSystemMetrics(SM_CXVIRTUALSCREEN); }
    int DesktopHeight() const { return GetSystemMetrics(SM_CYVIRTUALSCREEN); }
    TRect DesktopRect() const { return {0, 0, DesktopWidth(), DesktopHeight()}; }
    TRect WorkAreaRect() const;
    int MonitorCount() const { return 1; }
    TMonitor Monitors(int Index) const;
    TMonitor PrimaryMonitor() const { return Monitors(0); }
    TMonitor MonitorFromWindow(HWND Wnd) const;
    int PixelsPerInch() const { return 96; }
    const AnsiString& DefaultIme() const { return defaultIme_; }

    int FormCount() const { return int(forms_.size()); }
    TCustomForm* Forms(int Index) const { return forms_.at(size_t(Index)); }
    int DataModuleCount() const { return int(dataModules_.size()); }
    TDataModule* DataModules(int Index) const { return dataModules_.at(size_t(Index)); }
    TCustomForm* ActiveForm() const { return activeForm_; }
    TWinControl* ActiveControl() const { return activeControl_; }
    // The cursor shown everywhere while not crDefault (crHourGlass during long work).
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor v);
    // The stock cursor of a TCursor value.
    HCURSOR Cursors(TCursor Index) const;

    TNotifyEvent OnActiveFormChange, OnActiveControlChange;

private:
    friend class TCustomForm;
    friend class TDataModule;
    std::vector<TCustomForm*> forms_;
    std::vector<TDataModule*> dataModules_;
    TCustomForm* activeForm_ = nullptr;
    TWinControl* activeControl_ = nullptr;
    TCursor cursor_ = crDefault;
    AnsiString defaultIme_;
};

// A hidden window whose messages go to Method (non-visual components' timers and
// notifications); Method calls DefWindowProc for what it does not handle.
using TWndMethod = std::function<void(TMessage& Message)>;
HWND AllocateHWnd(TWndMethod Method);
void DeallocateHWnd(HWND Wnd);

extern TApplication* Application;
extern TScreen* Screen;
// Sees every message the application's pump takes, before it is handled (the application's
// hint follows the mouse and the keys through it; HintWindow.cpp installs it).
extern void (*ApplicationHintHook)(const MSG& Msg);
void InitForms();
void DoneForms();

// The fonts and sizes of window frames and menus (SystemParametersInfo with
// SPI_GETNONCLIENTMETRICS; 340 bytes, as on the platform), classic values at 96 DPI.
constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;
struct NONCLIENTMETRICS {
    UINT cbSize = sizeof(NONCLIENTMETRICS);
    int iBorderWidth = 0, iScrollWidth = 0, iScrollHeight = 0, iCaptionWidth = 0,
        iCaptionHeight = 0;
    LOGFONT lfCaptionFont{};
    int iSmCaptionWidth = 0, iSmCaptionHeight = 0;
    LOGFONT lfSmCaptionFont{};
    int iMenuWidth = 0, iMenuHeight = 0;
    LOGFONT lfMenuFont{}, lfStatusFont{}, lfMessageFont{};
};
static_assert(sizeof(NONCLIENTMETRICS) == 340);

// Disables every enabled, visible top-level window but one; the answer hands them back to
// EnableTaskWindows, which enables them again.
using TTaskWindowList = std::vector<HWND>;
TTaskWindowList DisableTaskWindows(HWND ActiveWindow);
void EnableTaskWindows(const TTaskWindowList& List);

// The shell's open: recorded, never run (the files and addresses a test can read back).
struct TShellExecuteRecord {
    HWND Wnd;
    AnsiString Operation, File, Parameters, Directory;
    int ShowCmd;
};
HINSTANCE__* ShellExecute(HWND Wnd, const char* Operation, const char* File, const char* Parameters,
                          const char* Directory, int ShowCmd);
std::vector<TShellExecuteRecord>& ShellExecuteLog();
