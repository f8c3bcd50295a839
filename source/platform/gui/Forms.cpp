/*
 * Implements top-level forms, data modules, the application's message pump and the screen object
 * on Win32 calls. Forms and data modules enter themselves in the lists of the global Screen when
 * constructed and leave them when destroyed. Messages go from the queue through
 * TApplication::ProcessMessage to a form's message table, whose handlers drive showing,
 * activation, focus and closing; ShowModal runs the same pump until a modal result stands.
 * InitForms has to come before the first form if that form is to be listed, and DoneForms destroys
 * the application's components while both globals still exist.
 */
#include "platform/gui/Forms.h"

#include <algorithm>

#include "platform/classes/Filer.h"
#include "platform/os/Process.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/StrBasics.h"

TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace {

// Upper-cases a copy of the name. SetModalScript and RunModalScript both pass their keys through
// it, so a script registered for "mainform" is found for a form named "MainForm".
AnsiString FoldName(const AnsiString& s) {
    AnsiString u = s;
    for (char& c : u) c = AnsiUpperChar(c);
    return u;
}

// These name tables are indexed by enum value, so their order must follow the enums in Forms.h,
// and the counts in StaticPropTable must follow their lengths.
const char* const kBorderStyleNames[] = {"bsNone",   "bsSingle",     "bsSizeable",
                                         "bsDialog", "bsToolWindow", "bsSizeToolWin"};
const char* const kPositionNames[] = {"poDesigned",        "poDefault",      "poDefaultPosOnly",
                                      "poDefaultSizeOnly", "poScreenCenter", "poDesktopCenter"};
const char* const kFormStyleNames[] = {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"};
const char* const kBorderIconNames[] = {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"};
const char* const kWindowStateNames[] = {"wsNormal", "wsMinimized", "wsMaximized"};

}  // namespace

// ---- TCustomForm ----

const TPropTable& TCustomForm::StaticPropTable() {
    // Built on the first call and chained to the parent class's table. The defaults have to agree
    // with the field initialisers in the header: 2 is bsSizeable, and 7 (1 + 2 + 4) stands for the
    // first three border icons, the system menu, minimize and maximize.
    static const TPropTable t{
        &TWinControl::StaticPropTable(),
        {PublishedProp<&TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle>(
             "BorderStyle", 2, nullptr, kBorderStyleNames, 6),
         PublishedProp<&TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons>(
             "BorderIcons", 7, nullptr, kBorderIconNames, 4),
         PublishedProp<&TCustomForm::Position, &TCustomForm::SetPosition>("Position", 0, nullptr,
                                                                          kPositionNames, 6),
         PublishedProp<&TCustomForm::FormStyle, &TCustomForm::SetFormStyle>("FormStyle", 0, nullptr,
                                                                            kFormStyleNames, 4),
         PublishedProp<&TCustomForm::WindowState, &TCustomForm::SetWindowState>(
             "WindowState", 0, nullptr, kWindowStateNames, 3),
         PublishedProp<&TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview>("KeyPreview", 0),
         PublishedProp<&TCustomForm::PixelsPerInch, &TCustomForm::SetPixelsPerInch>(
             "PixelsPerInch"),
         PublishedProp<&TCustomForm::HelpContext, &TCustomForm::SetHelpContext>("HelpContext", 0),
         PublishedEvent<&TCustomForm::OnCreate>("OnCreate"),
         PublishedEvent<&TCustomForm::OnDestroy>("OnDestroy"),
         PublishedEvent<&TCustomForm::OnShow>("OnShow"),
         PublishedEvent<&TCustomForm::OnHide>("OnHide"),
         PublishedEvent<&TCustomForm::OnActivate>("OnActivate"),
         PublishedEvent<&TCustomForm::OnDeactivate>("OnDeactivate"),
         PublishedEvent<&TCustomForm::OnClose>("OnClose"),
         PublishedEvent<&TCustomForm::OnCloseQuery>("OnCloseQuery")}};
    return t;
}

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
    controlStyle_ = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption,
                                  csDoubleClicks};
    // A form starts hidden, so its properties and controls can be set up before anything appears.
    visible_ = false;
    parentColor_ = false;
    parentFont_ = false;
    color_ = clBtnFace;
    left_ = 0;
    top_ = 0;
    width_ = 320;
    height_ = 240;
    // A form constructed while Screen is null is not listed; the destructor's erase then simply
    // finds nothing to remove.
    if (Screen) Screen->forms_.push_back(this);
}

TCustomForm::~TCustomForm() {
    // OnDestroy is the counterpart of DoCreate: a form that never got that far hears nothing. The
    // handler runs first, while the controls still exist and the form is still in Screen's list.
    if (created_ && OnDestroy) {
        try {
            OnDestroy(this);
        } catch (const Exception& e) {
            if (Application) Application->HandleException(this, e);
        }
    }
    if (Screen) {
        auto& v = Screen->forms_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        if (Screen->activeForm_ == this) {
            Screen->activeForm_ = nullptr;
            Screen->activeControl_ = nullptr;
        }
    }
    // Clears the main form pointer so that Application does not keep the address of a freed form.
    if (Application && Application->MainForm() == this) Application->SetMainForm(nullptr);
    // The controls of the form go while it is still a form (their focus bookkeeping
    // reaches it).
    SetState(csDestroying, true);
    // With csDestroying set, SetFocusedControl returns false at once, so focus moves caused by the
    // vanishing controls send no CM_EXIT or CM_ENTER and store no pointers to them.
    DestroyComponents();
    activeControl_ = focusedControl_ = nullptr;
}

void TCustomForm::SetDesigner(TDesigner* v) {
    designer_ = v;
    SetDesigning(v != nullptr);
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    if (designer_) designer_->Notification(AComponent, Operation);
}

// Both Loaded and TApplication::CreateForm come here, so the flag makes OnCreate run once. It is
// set before the handler, which keeps a nested call from running the handler again.
void TCustomForm::DoCreate() {
    if (created_) return;
    created_ = true;
    if (OnCreate) OnCreate(this);
}

void TCustomForm::GetChildren(const TGetChildProc& Proc, TComponent* Root) const {
    for (Integer i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        // Components without a parent are passed on only when the form itself is Root; under
        // another root just the inherited part below runs.
        if (Root == this && !c->HasParent()) Proc(c);
    }
    TWinControl::GetChildren(Proc, Root);
}

void TCustomForm::Loaded() {
    TWinControl::Loaded();
    DoCreate();
}

void TCustomForm::SetParent(TWinControl* AParent) {
    // A null parent is still let through to the inherited method.
    if (AParent) throw EInvalidOperation("A form is a top-level window here");
    TWinControl::SetParent(AParent);
}

void TCustomForm::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    // Style and ExStyle are assigned, not or-ed, so whatever the inherited call put there is
    // dropped; additions must come after these lines.
    Params.Style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    Params.ExStyle = WS_EX_CONTROLPARENT;
    // The application's hidden window becomes the owner. Handle() creates that window on first
    // use, so making a form's window may create two.
    Params.WndParent = Application ? Application->Handle() : nullptr;
    if (!enabled_) Params.Style |= WS_DISABLED;
    switch (borderStyle_) {
        case TFormBorderStyle::bsNone:
            Params.Style |= WS_POPUP;
            break;
        case bsSingle:
            Params.Style |= WS_CAPTION | WS_BORDER;
            break;
        case bsSizeable:
            Params.Style |= WS_CAPTION | WS_THICKFRAME;
            break;
        case bsDialog:
            Params.Style |= WS_POPUP | WS_CAPTION;
            Params.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
            break;
        case bsToolWindow:
            Params.Style |= WS_CAPTION;
            Params.ExStyle |= WS_EX_TOOLWINDOW;
            break;
        case bsSizeToolWin:
            Params.Style |= WS_CAPTION | WS_THICKFRAME;
            Params.ExStyle |= WS_EX_TOOLWINDOW;
            break;
    }
    // The minimize and maximize boxes depend on the system menu icon and on a bsSingle or
    // bsSizeable border. A bsDialog form with the default icons therefore gets WS_SYSMENU alone,
    // and without biSystemMenu neither box appears.
    if (borderStyle_ != TFormBorderStyle::bsNone && borderIcons_.Contains(biSystemMenu)) {
        Params.Style |= WS_SYSMENU;
        if (borderStyle_ == bsSingle || borderStyle_ == bsSizeable) {
            if (borderIcons_.Contains(biMinimize)) Params.Style |= WS_MINIMIZEBOX;
            if (borderIcons_.Contains(biMaximize)) Params.Style |= WS_MAXIMIZEBOX;
        }
    }
    if (formStyle_ == fsStayOnTop) Params.ExStyle |= WS_EX_TOPMOST;
    Params.WindowClassStyle = CS_DBLCLKS;
}

void TCustomForm::CreateWnd() {
    TWinControl::CreateWnd();
    if (windowState_ == wsMaximized) ShowWindow(handle_, SW_SHOWMAXIMIZED);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle v) {
    if (borderStyle_ == v) return;
    borderStyle_ = v;
    // The border is read in CreateParams, so a change takes effect through a new window. Window
    // handles kept from before the call may be stale.
    RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons v) {
    if (borderIcons_ == v) return;
    borderIcons_ = v;
    RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle v) {
    if (formStyle_ == v) return;
    formStyle_ = v;
    // A live window is moved in or out of the topmost group without being recreated, moved,
    // resized or activated. Without a window the value waits for CreateParams, which turns
    // fsStayOnTop into WS_EX_TOPMOST.
    if (handle_)
        SetWindowPos(handle_, v == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TCustomForm::SetWindowState(TWindowState v) {
    if (windowState_ == v) return;
    windowState_ = v;
    // While the form is not showing, the state is just stored; CMVisibleChanged reads it when the
    // form appears and maximizes the window for wsMaximized.
    if (handle_ && showing_)
        ShowWindow(handle_, v == wsMaximized   ? SW_SHOWMAXIMIZED
                            : v == wsMinimized ? SW_SHOWMINIMIZED
                                               : SW_RESTORE);
}

void TCustomForm::SetPixelsPerInch(int v) {
    // Zero and negative values are ignored, so a bad stored value leaves the current resolution in
    // place.
    if (v <= 0 || v == pixelsPerInch_) return;
    // Rescaling happens only while the form is being loaded with Scaled on: a form stored at 120
    // calls ChangeScale(96, 120). At other times the setter records the number and leaves the
    // controls alone.
    if (scaled_ && ComponentState().Contains(csLoading)) ChangeScale(96, v);
    pixelsPerInch_ = v;
}

void TCustomForm::Show() {
    SetVisible(true);
    if (handle_) BringWindowToTop(handle_);
}

void TCustomForm::Hide() {
    SetVisible(false);
}

const TMessageTable& TCustomForm::ClassMessages() {
    static const TMessageTable table(
        &TWinControl::ClassMessages(),
        {
            OnMessage<&TCustomForm::CMVisibleChanged>(CM_VISIBLECHANGED),
            OnMessage<&TCustomForm::WMActivate>(WM_ACTIVATE),
            OnMessage<&TCustomForm::WMSetFocus>(WM_SETFOCUS),
            OnMessage<&TCustomForm::WMClose>(WM_CLOSE),
            OnMessage<&TCustomForm::CMDialogKey>(CM_DIALOGKEY),
        });
    return table;
}

// Brings the window in line with visible_. OnShow runs before the window is needed or shown, and
// OnHide runs before the window disappears, so both handlers act ahead of the change on screen.
void TCustomForm::CMVisibleChanged(TMessage&) {
    if (visible_) {
        if (position_ == poScreenCenter || position_ == poDesktopCenter) {
            // Centres on the primary screen: on 1024 by 768 a form of 320 by 240 lands at (1024 -
            // 320) / 2 = 352 and (768 - 240) / 2 = 264. A form larger than the screen gives a
            // negative offset, which becomes 0 so that its top left corner stays reachable.
            int l = (GetSystemMetrics(SM_CXSCREEN) - width_) / 2;
            int t = (GetSystemMetrics(SM_CYSCREEN) - height_) / 2;
            SetBounds(std::max(l, 0), std::max(t, 0), width_, height_);
        }
        DoShow();
    }
    HandleNeeded();
    // Read again after DoShow, because an OnShow handler may have hidden the form. Then show and
    // showing_ are both false and the window never flashes up.
    bool show = visible_;
    if (show != showing_) {
        if (show) {
            showing_ = true;
            // Walks a copy of the list, so a control added to or removed from the form during the
            // updates cannot invalidate the iteration.
            for (TControl* c : std::vector<TControl*>(controls_))
                if (auto* w = dynamic_cast<TWinControl*>(c)) w->UpdateShowing();
            ShowWindow(handle_, windowState_ == wsMaximized ? SW_SHOWMAXIMIZED : SW_SHOW);
        } else {
            DoHide();
            ShowWindow(handle_, SW_HIDE);
            showing_ = false;
        }
    }
}

void TCustomForm::WMActivate(TWMActivate& Message) {
    if (Message.Active != WA_INACTIVE) {
        active_ = true;
        // Screen is updated before Activate, so an OnActivate handler already finds this form as
        // Screen's active form. OnActiveFormChange stays silent when the form was the active one
        // before, for instance on return from another application.
        if (Screen && Screen->activeForm_ != this) {
            Screen->activeForm_ = this;
            if (Screen->OnActiveFormChange) Screen->OnActiveFormChange(Screen);
        }
        Activate();
        // The active control takes the focus, or the first control in tab order.
        TWinControl* c = activeControl_;
        if (!c || !c->CanFocus()) c = FindNextControl(nullptr, true, true, false);
        if (c && c->CanFocus())
            ::SetFocus(c->Handle());
        else
            ::SetFocus(handle_);
    } else {
        // Screen goes on naming this form as active until another form takes its place or this one
        // is destroyed.
        active_ = false;
        Deactivate();
    }
    Message.Result = 0;
}

// Focus that lands on the form's own window is handed on to the active control when that can take
// it. Otherwise the form itself counts as focused, and activeControl_ is left unchanged.
void TCustomForm::WMSetFocus(TMessage&) {
    if (activeControl_ && activeControl_ != this && activeControl_->CanFocus() &&
        activeControl_->HandleAllocated()) {
        ::SetFocus(activeControl_->Handle());
        return;
    }
    SetFocusedControl(this);
}

void TCustomForm::WMClose(TMessage&) {
    Close();
}

void TCustomForm::CMDialogKey(TMessage& Message) {
    // GetKeyState sets the high bit while a key is down, which makes the result negative; a value
    // of 0 or more therefore means that the key is up. With Alt held, the focus keys are skipped
    // and the message is broadcast.
    if (GetKeyState(VK_MENU) >= 0) {
        const Word key = Word(Message.WParam);
        if (key == VK_TAB && GetKeyState(VK_CONTROL) >= 0) {
            // Tab searches the whole form, forwards when Shift is up and backwards when it is
            // down. Ctrl+Tab does not get here and is broadcast instead.
            SelectNext(activeControl_, GetKeyState(VK_SHIFT) >= 0, true);
            Message.Result = 1;
            return;
        }
        if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) {
            if (activeControl_ && activeControl_->Parent()) {
                // Arrows move within the active control's parent, right and down going forwards.
                // The last argument is false here and true for Tab, which limits Tab to tab stops.
                activeControl_->Parent()->SelectNext(activeControl_,
                                                     key == VK_RIGHT || key == VK_DOWN, false);
                Message.Result = 1;
            }
            // An arrow key is not broadcast even when there was no active control to move from;
            // Result then stays as it came in.
            return;
        }
    }
    Broadcast(Message);
}

void TCustomForm::DoShow() {
    if (OnShow) OnShow(this);
}
void TCustomForm::DoHide() {
    if (OnHide) OnHide(this);
}
void TCustomForm::Activate() {
    if (OnActivate) OnActivate(this);
}
void TCustomForm::Deactivate() {
    if (OnDeactivate) OnDeactivate(this);
}
void TCustomForm::DoClose(TCloseAction& Action) {
    if (OnClose) OnClose(this, Action);
}

bool TCustomForm::CloseQuery() {
    // The MDI children are asked first on the platform; there are none here.
    bool can = true;
    // The answer starts as true, so a form without a handler may close, as may one whose handler
    // leaves the flag alone.
    if (OnCloseQuery) OnCloseQuery(this, can);
    return can;
}

// Closes in a fixed order: the query, then OnClose choosing an action, then the action itself. A
// refusal by the query or caNone stops it with the form untouched.
void TCustomForm::Close() {
    if (Modal()) {
        // A modal form just gets a result. The loop in ShowModal sees it and calls CloseModal,
        // which asks the query there, so the user is not asked twice.
        modalResult_ = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone) return;
    // For the main form any action but caNone ends the application, even caMinimize or caFree; the
    // form is hidden and is freed later with its owner.
    if (Application && Application->MainForm() == this) {
        Application->Terminate();
        Hide();
    } else if (action == caHide) {
        Hide();
    } else if (action == caMinimize) {
        SetWindowState(wsMinimized);
    } else {
        Release();
    }
}

// Posts CM_RELEASE to the form's window; ProcessMessage takes it and deletes the form. The form
// must therefore have been created with new, and callers must not use it once messages are pumped
// again.
void TCustomForm::Release() {
    // Freed once the messages queued before it are handled.
    PostMessage(Handle(), CM_RELEASE, 0, 0);
}

void TCustomForm::ReleaseHeld() {
    // A release that reached the form inside its own modal loop is queued again once the
    // outermost loop of the form has ended.
    if (!releaseHeld_ || Modal()) return;
    releaseHeld_ = false;
    Release();
}

// Decides whether a modal result stands. Setting modalResult_ back to mrNone is the signal to
// ShowModal to keep looping, used when the query refuses or OnClose answers caNone. The other
// actions keep the result, and caFree also queues the release.
void TCustomForm::CloseModal() {
    if (!CloseQuery()) {
        modalResult_ = mrNone;
        return;
    }
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone)
        modalResult_ = mrNone;
    else if (action == caFree)
        Release();
}

// Shows the form and pumps messages until a result stands. The form has to be hidden, enabled and
// not already modal. On both ways out, by result or by exception, the other windows are enabled
// again, the modal level drops and a held release is queued anew.
TModalResult TCustomForm::ShowModal() {
    if (visible_ || !enabled_ || Modal() || formStyle_ == fsMDIChild)
        throw EInvalidOperation("Cannot make a visible window modal");
    // Mouse capture held by another window would keep mouse input away from the new form.
    ReleaseCapture();
    ++modalLevel_;
    HWND previous = GetActiveWindow();
    // Runs before Show: DisableTaskWindows takes visible windows only, so the form, still hidden
    // here, does not disable itself.
    TTaskWindowList disabled = DisableTaskWindows(nullptr);
    modalResult_ = mrNone;
    TModalResult result = mrNone;
    bool scripted = false;
    try {
        Show();
        SendMessage(Handle(), CM_ACTIVATE, 0, 0);
        // One message at a time, and the modal result is looked at after each, as the
        // platform's loop does: what a handler queues after closing the form (its release
        // among them) is left to the loop that called ShowModal.
        for (;;) {
            MSG m;
            // Peeks without removing, so that HandleMessage does the taking and the loop still
            // learns whether the queue was empty.
            bool took = PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE) != 0;
            if (took) Application->HandleMessage();
            // Termination is looked at before the result and wins over it: the answer is mrCancel,
            // and neither OnCloseQuery nor OnClose is asked.
            if (Application->Terminated()) {
                modalResult_ = mrCancel;
                break;
            }
            if (modalResult_ != mrNone) {
                CloseModal();
                // CloseModal may have refused and cleared the result; then the form stays open and
                // waits for another one.
                if (modalResult_ != mrNone) break;
                continue;
            }
            if (took) continue;
            // Idle: the script answers, once.
            if (!scripted) {
                // Set before the script runs and local to this call, so each ShowModal gives the
                // script one chance. After it the loop starts over to handle what the script
                // posted or the result it set.
                scripted = true;
                if (Application->RunModalScript(*this)) continue;
            }
            if (TestClockOn() && GetMessage(&m, nullptr, 0, 0) == 1) {
                // A timer was due after moving the clock on.
                TranslateMessage(&m);
                DispatchMessage(&m);
                continue;
            }
            throw EInvalidOperation("The modal form " + (Name().empty() ? ClassName() : Name()) +
                                    " is waiting for an answer that no script gives");
        }
        result = modalResult_;
        SendMessage(Handle(), CM_DEACTIVATE, 0, 0);
    } catch (...) {
        EnableTaskWindows(disabled);
        // The level has to drop before ReleaseHeld, which does nothing while Modal() is true.
        --modalLevel_;
        if (HandleAllocated()) Hide();
        ReleaseHeld();
        throw;
    }
    // The other windows are enabled before the form hides. If they were still disabled, the system
    // would have none of them to activate and could bring another application to the front.
    EnableTaskWindows(disabled);
    // The window that was active before may have been destroyed while the form was open.
    if (previous && IsWindow(previous)) SetActiveWindow(previous);
    --modalLevel_;
    Hide();
    ReleaseHeld();
    // Returns the copy taken in the loop, which later handlers, such as OnHide, cannot change
    // through ModalResult.
    return result;
}

void TCustomForm::SetActiveControl(TWinControl* Control) {
    if (activeControl_ == Control) return;
    // Null passes and clears the active control. Any other control must lie on this form and be
    // able to take the focus.
    if (Control && (!ContainsControl(Control) || !Control->CanFocus()))
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    activeControl_ = Control;
    // On an inactive or loading form the control is only remembered; WMActivate gives it the focus
    // later.
    if (!ComponentState().Contains(csLoading) && active_ && Control) ::SetFocus(Control->Handle());
}

// SetActiveControl returns early when the control is already the active one, so the focus is
// checked and set here as well.
void TCustomForm::FocusControl(TWinControl* Control) {
    bool wasActive = active_;
    SetActiveControl(Control);
    if (!wasActive) {
        // An inactive form takes the focus with it on activation.
        if (Control && Control->CanFocus()) ::SetFocus(Control->Handle());
    } else if (Control && !Control->Focused()) {
        ::SetFocus(Control->Handle());
    }
}

// Records the new focus and tells the controls concerned. Moving from an edit in panel A to an
// edit in panel B of one form sends CM_EXIT to the first edit and A, then CM_ENTER to B and the
// second edit. The form is in both chains and hears neither.
bool TCustomForm::SetFocusedControl(TWinControl* Control) {
    if (ComponentState().Contains(csDestroying)) return false;
    if (Screen && Screen->activeForm_ != this) Screen->activeForm_ = this;
    // The form itself is not stored as its own active control, so the last real one is remembered
    // for the next activation.
    if (Control != this) activeControl_ = Control;
    if (Screen) {
        Screen->activeControl_ = Control;
        if (Screen->OnActiveControlChange) Screen->OnActiveControlChange(Screen);
    }
    TWinControl* old = focusedControl_;
    if (old == Control) return true;
    // CM_EXIT from the old control up to the common parent, CM_ENTER from below that down
    // to the new one.
    std::vector<TWinControl*> newChain;
    for (TWinControl* c = Control; c; c = c->Parent()) newChain.push_back(c);
    // Stored before any message goes out. A handler that moves the focus re-enters this method and
    // changes the field, and the comparisons after each Perform then notice it and abandon the
    // outdated round.
    focusedControl_ = Control;
    for (TWinControl* c = old; c; c = c->Parent()) {
        if (std::find(newChain.begin(), newChain.end(), c) != newChain.end()) break;
        c->Perform(CM_EXIT, 0, 0);
        if (focusedControl_ != Control) return false;
    }
    std::vector<TWinControl*> oldChain;
    for (TWinControl* c = old; c; c = c->Parent()) oldChain.push_back(c);
    // The new chain was collected from the control upwards, so it is walked backwards to let
    // containers hear CM_ENTER before their contents.
    for (auto it = newChain.rbegin(); it != newChain.rend(); ++it) {
        if (std::find(oldChain.begin(), oldChain.end(), *it) != oldChain.end()) continue;
        (*it)->Perform(CM_ENTER, 0, 0);
        if (focusedControl_ != Control) return false;
    }
    // Reached only when no handler moved the focus, so the form hears CM_FOCUSCHANGED once the
    // change is final.
    Perform(CM_FOCUSCHANGED, 0, LPARAM(reinterpret_cast<intptr_t>(Control)));
    return true;
}

// Drops pointers to anything inside the leaving control as well: removing a panel also forgets an
// active edit on it. No exit messages are sent. Control must not be null.
void TCustomForm::ControlRemoved(TWinControl* Control) {
    if (activeControl_ && Control->ContainsControl(activeControl_)) activeControl_ = nullptr;
    if (focusedControl_ && Control->ContainsControl(focusedControl_)) focusedControl_ = nullptr;
    if (Screen && Screen->activeControl_ && Control->ContainsControl(Screen->activeControl_))
        Screen->activeControl_ = nullptr;
}

// ---- TDataModule ----

const TPropTable& TDataModule::StaticPropTable() {
    static const TPropTable t{&TComponent::StaticPropTable(),
                              {PublishedEvent<&TDataModule::OnCreate>("OnCreate"),
                               PublishedEvent<&TDataModule::OnDestroy>("OnDestroy")}};
    return t;
}

TDataModule::TDataModule(TComponent* AOwner) : TComponent(AOwner) {
    // The entry in Screen's list is what lets FindScreenModule resolve references to this module
    // by name.
    if (Screen) Screen->dataModules_.push_back(this);
}

TDataModule::~TDataModule() {
    // Runs while the module's components still exist, and only if DoCreate was reached.
    if (created_ && OnDestroy) OnDestroy(this);
    if (Screen) {
        auto& v = Screen->dataModules_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
}

void TDataModule::DoCreate() {
    if (created_) return;
    created_ = true;
    if (OnCreate) OnCreate(this);
}

void TDataModule::GetChildren(const TGetChildProc& Proc, TComponent* Root) const {
    for (Integer i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        // Takes parentless components that Root itself owns; those with a parent or with another
        // owner are left out.
        if (!c->HasParent() && c->Owner() == Root) Proc(c);
    }
}

// ---- TApplication ----

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

TApplication::~TApplication() {
    // The forms go while the application is whole (they reach it as they go).
    DestroyComponents();
    // Forms have this window as their owner, so it goes after them; destroying an owner window
    // takes the windows it owns with it.
    if (handle_) DestroyWindow(handle_);
}

HWND TApplication::Handle() {
    if (!handle_) {
        handle_ = CreateWindowWithHandler(
            0, "TApplication", title_.c_str(), WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS, 0, 0, 0, 0,
            nullptr, nullptr,
            [this](HWND wnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
                // If the window is destroyed from elsewhere, the stored handle is cleared and the
                // next Handle() call makes a new one.
                if (msg == WM_DESTROY && wnd == handle_) handle_ = nullptr;
                return DefWindowProc(wnd, msg, w, l);
            },
            nullptr);
    }
    return handle_;
}

AnsiString TApplication::ExeName() const {
    return ParamStr(0);
}

bool TApplication::Active() const {
    // GetActiveWindow looks at the calling thread's own windows, so null means that none of them
    // is active.
    HWND a = GetActiveWindow();
    return a != nullptr;
}

// Offers a key message to a control before normal dispatch. A true answer means the control took
// it, and ProcessMessage then skips TranslateMessage, so no character message follows.
bool TApplication::IsKeyMsg(MSG& Msg) {
    if (Msg.message < WM_KEYFIRST || Msg.message > WM_KEYLAST) return false;
    // The window holding the mouse capture gets the key first; without a capture it goes to the
    // window the message was addressed to.
    HWND wnd = GetCapture();
    if (!wnd) wnd = Msg.hwnd;
    if (!FindControl(wnd)) {
        // A window the library did not make (a native stand-in) reflects to its control
        // parent, as the platform's subclassed controls do.
        return false;
    }
    return SendMessage(wnd, CN_BASE + Msg.message, Msg.wParam, Msg.lParam) != 0;
}

// Takes and handles one message; false means that the queue was empty. OnMessage comes first and
// can stop further handling, but the hint hook still sees the message afterwards.
bool TApplication::ProcessMessage(MSG& Msg) {
    if (!PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) return false;
    if (Msg.message == WM_QUIT) {
        terminated_ = true;
        return true;
    }
    bool handled = false;
    if (OnMessage) OnMessage(Msg, handled);
    if (ApplicationHintHook) ApplicationHintHook(Msg);
    if (!handled && !IsKeyMsg(Msg)) {
        if (Msg.message == CM_RELEASE) {
            if (TWinControl* c = FindControl(Msg.hwnd)) {
                // A form is not freed while its modal loop runs on the stack below.
                if (auto* f = dynamic_cast<TCustomForm*>(c); f && f->Modal()) {
                    // The request is remembered, not lost: ShowModal calls ReleaseHeld on its way
                    // out, which posts it again.
                    f->releaseHeld_ = true;
                    return true;
                }
                // No handler of the control is on the stack from this message, since it was taken
                // here and not dispatched.
                delete c;
                return true;
            }
        }
        TranslateMessage(&Msg);
        DispatchMessage(&Msg);
    }
    // Done after dispatch, so enter and leave messages reflect whatever the handlers of the move
    // changed.
    if (Msg.message == WM_MOUSEMOVE) TrackMouseControl();
    return true;
}

void TApplication::TrackMouseControl() {
    POINT p;
    GetCursorPos(&p);
    TControl* c = FindDragTarget(p, false);
    if (c == mouseControl_) return;
    TControl* old = mouseControl_;
    // Stored before CM_MOUSELEAVE goes out. If that handler destroys the new control,
    // ControlDestroyed clears the field, and the check below keeps CM_MOUSEENTER from reaching a
    // freed object.
    mouseControl_ = c;
    if (old) old->Perform(CM_MOUSELEAVE, 0, 0);
    if (c && mouseControl_ == c) c->Perform(CM_MOUSEENTER, 0, 0);
}

void TApplication::ControlDestroyed(TControl* Control) {
    if (mouseControl_ == Control) mouseControl_ = nullptr;
}

HWND AllocateHWnd(TWndMethod Method) {
    // The window procedure keeps its own copy of Method, but whatever Method captured must live
    // until DeallocateHWnd. With an empty Method the messages get default handling.
    return CreateWindowWithHandler(
        0, "TPUtilWindow", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
        [Method](HWND wnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            if (!Method) return DefWindowProc(wnd, msg, w, l);
            TMessage m;
            m.Msg = msg;
            m.WParam = w;
            m.LParam = l;
            Method(m);
            return m.Result;
        },
        nullptr);
}

void DeallocateHWnd(HWND Wnd) {
    // A null handle or a window that is already gone is passed over.
    if (IsWindow(Wnd)) DestroyWindow(Wnd);
}

void TApplication::ProcessMessages() {
    MSG m;
    while (ProcessMessage(m)) {
        // After termination, messages still queued are left there.
        if (terminated_) break;
    }
}

void TApplication::Idle() {
    bool done = true;
    if (OnIdle) OnIdle(this, done);
}

void TApplication::HandleMessage() {
    MSG m;
    if (!ProcessMessage(m)) Idle();
}

// Does nothing without a main form. Otherwise it drains the queue, calls the idle handler, and
// waits only if nothing has arrived in the meantime.
void TApplication::Run() {
    if (!mainForm_) return;
    mainForm_->SetVisible(true);
    while (!terminated_) {
        MSG m;
        if (ProcessMessage(m)) continue;
        Idle();
        // The idle handler may have posted something; that goes through ProcessMessage like any
        // other message.
        if (PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) continue;
        // Headless, nothing else can arrive: wait for a timer or stop.
        if (GetMessage(&m, nullptr, 0, 0) != 1) break;
        if (!IsKeyMsg(m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
}

void TApplication::Terminate() {
    terminated_ = true;
    // The flag alone would not wake a loop waiting in GetMessage; the quit message does.
    PostQuitMessage(0);
}

void TApplication::HandleException(TObject* Sender, const Exception& E) {
    // EAbort is the silent exception: it ends an operation without being reported to anyone.
    if (dynamic_cast<const EAbort*>(&E)) return;
    if (OnException) {
        OnException(Sender, E);
        return;
    }
    // Without a handler the error is raised on: a test sees it, a host decides.
    E.Raise();
}

void TApplication::CreateForm(TComponentClass InstanceClass, void* Reference) {
    TComponent* c = CreateComponent(InstanceClass, this);
    // Written before DoCreate, so an OnCreate handler can already reach the form through the
    // caller's variable.
    if (Reference) *static_cast<TComponent**>(Reference) = c;
    if (auto* f = dynamic_cast<TCustomForm*>(c)) {
        f->DoCreate();
        // The first form created becomes the main form, but only after its OnCreate; during that
        // handler MainForm() does not name it yet.
        if (!mainForm_) mainForm_ = f;
    }
}

void TApplication::SetModalScript(const AnsiString& FormNameOrClass, TModalScript Script) {
    // An empty script removes the entry, and setting a script for a known key replaces the old
    // one.
    AnsiString key = FoldName(FormNameOrClass);
    if (Script)
        scripts_[key] = std::move(Script);
    else
        scripts_.erase(key);
}

void TApplication::ClearModalScripts() {
    scripts_.clear();
    modalScriptRuns_ = 0;
}

bool TApplication::RunModalScript(TCustomForm& Form) {
    // Keys go from the most to the least specific: the form's name, its class name, then the
    // catch-all. The first one with a script wins.
    const AnsiString keys[] = {FoldName(Form.Name()), FoldName(Form.ScriptClassName()),
                               AnsiString()};
    for (int i = 0; i < 3; ++i) {
        // An unnamed form would otherwise hit the catch-all key in the first round and pass over a
        // script registered for its class.
        if (i == 0 && keys[0].empty()) continue;
        auto it = scripts_.find(keys[i]);
        if (it == scripts_.end()) continue;
        TModalScript script = it->second;  // a script may replace itself
        // Counted before the call, so a script that throws is counted too.
        ++modalScriptRuns_;
        script(Form);
        return true;
    }
    return false;
}

// ---- TScreen ----

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {}

TScreen::~TScreen() = default;

TRect TScreen::WorkAreaRect() const {
    RECT r;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &r, 0);
    return r;
}

// One monitor is reported, so index 0 is the sole valid one; MonitorNum and Primary keep their
// defaults.
TMonitor TScreen::Monitors(int Index) const {
    if (Index != 0) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
    TMonitor m;
    m.Handle = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info;
    GetMonitorInfo(m.Handle, &info);
    m.BoundsRect = info.rcMonitor;
    m.WorkareaRect = info.rcWork;
    return m;
}

TMonitor TScreen::MonitorFromWindow(HWND) const {
    return Monitors(0);
}

void TScreen::SetCursor(TCursor v) {
    if (cursor_ == v) return;
    cursor_ = v;
    ::SetCursor(Cursors(v == crDefault ? crArrow : v));
}

// Maps cursor numbers to the system's stock cursors, which are shared and must not be destroyed by
// callers. Unlisted values fall back to the arrow, while crNone gives null, which hides the
// cursor.
HCURSOR TScreen::Cursors(TCursor Index) const {
    switch (Index) {
        case crNone:
            return nullptr;
        case crCross:
            return LoadCursor(nullptr, IDC_CROSS);
        case crIBeam:
            return LoadCursor(nullptr, IDC_IBEAM);
        case crSizeNESW:
            return LoadCursor(nullptr, IDC_SIZENESW);
        case crSizeNS:
        case crVSplit:
            return LoadCursor(nullptr, IDC_SIZENS);
        case crSizeNWSE:
            return LoadCursor(nullptr, IDC_SIZENWSE);
        case crSizeWE:
        case crHSplit:
            return LoadCursor(nullptr, IDC_SIZEWE);
        case crUpArrow:
            return LoadCursor(nullptr, IDC_UPARROW);
        case crHourGlass:
        case crSQLWait:
            return LoadCursor(nullptr, IDC_WAIT);
        case crNo:
        case crNoDrop:
            return LoadCursor(nullptr, IDC_NO);
        case crAppStart:
            return LoadCursor(nullptr, IDC_APPSTARTING);
        case crHelp:
            return LoadCursor(nullptr, IDC_HELP);
        case crHandPoint:
            return LoadCursor(nullptr, IDC_HAND);
        case crSizeAll:
            return LoadCursor(nullptr, IDC_SIZEALL);
        default:
            return LoadCursor(nullptr, IDC_ARROW);
    }
}

// ---- the unit ----

namespace {

LOGFONT SystemFont(LONG weight) {
    LOGFONT lf{};
    // A negative height asks for character height without internal leading: 8 * 96 / 72 = 10.67,
    // rounded to 11.
    lf.lfHeight = -11;  // 8 points at 96 pixels per inch
    lf.lfWeight = weight;
    lf.lfCharSet = RUSSIAN_CHARSET;
    const char face[] = "MS Sans Serif";
    std::copy(face, face + sizeof face, lf.lfFaceName);  // the rest stays zero
    return lf;
}

// Answers SPI_GETNONCLIENTMETRICS for SystemParametersInfo once InitForms has registered it; false
// means the request was not handled. The caller's cbSize must equal the structure's size, which
// its default initialiser sees to.
BOOL FormsParameters(UINT action, UINT, void* data, UINT) {
    if (action != SPI_GETNONCLIENTMETRICS || !data) return false;
    auto* m = static_cast<NONCLIENTMETRICS*>(data);
    if (m->cbSize != sizeof(NONCLIENTMETRICS)) return false;
    m->iBorderWidth = 1;
    m->iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
    m->iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
    m->iCaptionWidth = GetSystemMetrics(SM_CXSIZE);
    m->iCaptionHeight = GetSystemMetrics(SM_CYSIZE);
    m->lfCaptionFont = SystemFont(FW_BOLD);
    m->iSmCaptionWidth = GetSystemMetrics(SM_CXSMSIZE);
    m->iSmCaptionHeight = GetSystemMetrics(SM_CYSMSIZE);
    m->lfSmCaptionFont = SystemFont(FW_BOLD);
    m->iMenuWidth = GetSystemMetrics(SM_CXMENUSIZE);
    m->iMenuHeight = GetSystemMetrics(SM_CYMENUSIZE);
    m->lfMenuFont = SystemFont(FW_NORMAL);
    m->lfStatusFont = SystemFont(FW_NORMAL);
    m->lfMessageFont = SystemFont(FW_NORMAL);
    return true;
}

}  // namespace

namespace {
// The modules that component references across roots name: Screen's forms and data modules.
TComponent* FindScreenModule(const AnsiString& Name) {
    if (!Screen || Name.empty()) return nullptr;
    // Forms are searched before data modules, so a form wins over a module of the same name, and
    // among forms the one registered first. Case is ignored.
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (SameText(Screen->Forms(i)->Name(), Name)) return Screen->Forms(i);
    for (int i = 0; i < Screen->DataModuleCount(); ++i)
        if (SameText(Screen->DataModules(i)->Name(), Name)) return Screen->DataModules(i);
    return nullptr;
}
}  // namespace

// A repeated call keeps an existing Screen and Application and creates only what is null.
void InitForms() {
    SetSystemParametersExtension(&FormsParameters);
    RegisterFindGlobalComponentProc(&FindScreenModule);
    if (!Screen) Screen = new TScreen(nullptr);
    if (!Application) Application = new TApplication(nullptr);
}

void (*ApplicationHintHook)(const MSG& Msg) = nullptr;

void DoneForms() {
    SetSystemParametersExtension(nullptr);
    UnregisterFindGlobalComponentProc(&FindScreenModule);
    // The forms go while both globals are still set, because their destructors use Application and
    // Screen. Screen is deleted last, and the null pointers tell anything destroyed later to skip
    // its cleanup there.
    if (Application) Application->DestroyComponents();
    delete Application;
    Application = nullptr;
    delete Screen;
    Screen = nullptr;
}

TTaskWindowList DisableTaskWindows(HWND ActiveWindow) {
    TTaskWindowList list;
    EnumWindows([&](HWND h) -> BOOL {
        // Windows that are already disabled stay off the list, which makes nesting work: if form A
        // disabled the main window and form B then disables A, closing B enables A alone and the
        // main window stays disabled until A closes.
        if (h != ActiveWindow && IsWindowVisible(h) && IsWindowEnabled(h)) {
            list.push_back(h);
            EnableWindow(h, false);
        }
        return true;
    });
    return list;
}

void EnableTaskWindows(const TTaskWindowList& List) {
    for (HWND h : List)
        if (IsWindow(h)) EnableWindow(h, true);
}

std::vector<TShellExecuteRecord>& ShellExecuteLog() {
    // One log for the whole process, handed out by reference, so a caller can also clear it
    // between checks.
    static std::vector<TShellExecuteRecord> log;
    return log;
}

HINSTANCE__* ShellExecute(HWND Wnd, const char* Operation, const char* File, const char* Parameters,
                          const char* Directory, int ShowCmd) {
    // Null strings are recorded as empty ones, so a reader of the log cannot tell the two apart.
    ShellExecuteLog().push_back({Wnd, Operation ? Operation : "", File ? File : "",
                                 Parameters ? Parameters : "", Directory ? Directory : "",
                                 ShowCmd});
    // Above 32 is success for the platform's callers.
    return reinterpret_cast<HINSTANCE__*>(uintptr_t(42));
}

void TApplication::ActivateApp(bool Active) {
    // The windows are collected first and messaged afterwards, so handlers that create or destroy
    // windows do not disturb the enumeration; those gone by their turn are skipped.
    std::vector<HWND> tops;
    EnumWindows([&](HWND w) -> BOOL {
        tops.push_back(w);
        return 1;
    });
    for (HWND w : tops)
        if (IsWindow(w)) SendMessage(w, WM_ACTIVATEAPP, Active, 0);
    if (Active) {
        if (OnActivate) OnActivate(this);
    } else if (OnDeactivate) {
        OnDeactivate(this);
    }
}
