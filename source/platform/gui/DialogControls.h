// The small controls of the stand-ins for the system's own dialogs (the folder browser's
// "#32770" window with its "Button" children) and the message form's 32 x 32 icon: a static
// text, a push button and the icon. They behave as the
// platform's: a button's click sets its form's ModalResult; Enter clicks the focused button
// (else the default one), Esc the cancel one; Space clicks the focused button.
//
// Internal to the gui layer's dialogs; forms of the library use the standard controls.
#pragma once

#include "platform/gui/Forms.h"

namespace dlgctl {

// A word-wrapped text painted in the parent's colour ("&" underlines the next character).
class TDlgStaticText : public TGraphicControl {
public:
    ZV_COMPONENT(TDlgStaticText, TGraphicControl)
    explicit TDlgStaticText(TComponent* AOwner);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v);

protected:
    void Paint() override;
    void SetTextImpl(const AnsiString& v) override;

private:
    bool wordWrap_ = false;
};

class TDlgButton : public TCustomControl {
public:
    ZV_COMPONENT(TDlgButton, TCustomControl)
    ZV_MESSAGES(TDlgButton, TCustomControl)
    // WindowClass: the class of the button's window ("" keeps the control's class name).
    explicit TDlgButton(TComponent* AOwner, const AnsiString& WindowClass = AnsiString());
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult v) { modalResult_ = v; }
    bool Default() const { return default_; }
    void SetDefault(bool v);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool v) { cancel_ = v; }
    void Click() override;
    // The window's id (GWL_ID), as a dialog's buttons have.
    void SetControlId(int v) { controlId_ = v; }

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void CMDialogKey(TCMDialogKey& Message);
    void WMGetDlgCode(TMessage& Message);
    void WMLButtonDown(TWMMouse& Message);
    void WMLButtonUp(TMessage& Message);  // and WM_CANCELMODE
    void WMSetFocus(TMessage& Message);   // and WM_KILLFOCUS
    void Paint() override;
    void KeyUp(Word& Key, TShiftState Shift) override;

private:
    // The focused button of the form, else the default one, takes Enter.
    bool TakesEnter();
    AnsiString windowClass_;
    TModalResult modalResult_ = mrNone;
    int controlId_ = 0;
    bool default_ = false, cancel_ = false, pressed_ = false;
};

// The stock icons of the message forms (the IDI_ numbers of the platform).
constexpr int IDI_HAND = 32513, IDI_QUESTION = 32514, IDI_EXCLAMATION = 32515, IDI_ASTERISK = 32516;

class TDlgIcon : public TGraphicControl {
public:
    ZV_CLASS(TDlgIcon, TGraphicControl)
    TDlgIcon(TComponent* AOwner, int IconId);
    int IconId() const { return iconId_; }

protected:
    void Paint() override;

private:
    int iconId_;
};

}  // namespace dlgctl
