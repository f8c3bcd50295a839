// ActiveForms: a form that lives inside a host's window, the COM object (the control) that
// makes one form and answers for it, and their class factory.
//
// A TActiveForm with a ParentWindow is created as a child window of that window, without a
// border; without one it behaves as an ordinary form. The control creates its form (owned,
// without owner) when it initialises and lends the form its identity, so interfaces obtained
// from the form count on the control; its interface query answers its own interfaces, then
// the form's. The in-place protocol of OLE containers is not served here: hosts embed the
// form through its window or through the module site of the library.
#pragma once

#include "platform/com/ComServer.h"
#include "platform/com/OleEmbed.h"
#include "platform/gui/Forms.h"

class TActiveForm : public TCustomForm {
public:
    ZV_COMPONENT(TActiveForm, TCustomForm)
    explicit TActiveForm(TComponent* AOwner);
    // The host's window the form is a child of (nil = none); changing it re-creates the
    // window.
    HWND ParentWindow() const { return parentWindow_; }
    void SetParentWindow(HWND Value);
    // The control that made the form (nil for a form made otherwise).
    IUnknown* ActiveFormControl() const { return VCLComObject(); }

protected:
    void CreateParams(TCreateParams& Params) override;

private:
    HWND parentWindow_ = nullptr;
};

class TActiveFormFactory;

class TActiveFormControl : public TComObject {
public:
    ZV_CLASS(TActiveFormControl, TComObject)
    TActiveFormControl(TComObjectFactory* Factory, IUnknown* Controller)
        : TComObject(Factory, Controller) {}
    ~TActiveFormControl() override;
    // Creates the form of the factory's form class.
    void Initialize() override;
    bool GetInterface(const TIID& IID, void** Obj) override;
    TCustomForm* Control() const { return form_; }

private:
    TCustomForm* form_ = nullptr;
};

class TActiveFormFactory : public TComObjectFactory {
public:
    ZV_CLASS(TActiveFormFactory, TComObjectFactory)
    using TCreateControl = std::function<TActiveFormControl*(TComObjectFactory*, IUnknown*)>;
    // ClassName: the form class's name without its leading 'T', unless the server's type
    // library names the class (member -1 of its type information), which also gives the
    // description.
    TActiveFormFactory(TComServer* Server, TCreateControl ControlClass, TComponentClass FormClass,
                       const TCLSID& ClassID, Integer ToolboxBitmapID, const AnsiString& LicStr,
                       Integer MiscStatus, TThreadingModel ThreadingModel = tmSingle);
    // The class keys of TComObjectFactory plus "Control", "MiscStatus" and
    // "ToolboxBitmap32".
    void UpdateRegistry(bool Register) override;

    TComponentClass FormClass() const { return formClass_; }
    Integer ToolboxBitmapID() const { return toolboxBitmapId_; }
    const AnsiString& LicString() const { return licStr_; }
    Integer MiscStatus() const { return miscStatus_; }

private:
    TComponentClass formClass_;
    Integer toolboxBitmapId_;
    AnsiString licStr_;
    Integer miscStatus_;
};
