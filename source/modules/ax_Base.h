// ax_Base: TaxBaseForm, the ActiveForm base of in-place page modules (IAxObject, IAxInfo,
// the action list, tuning of its components when the project arrives, properties by name),
// and its registration as a COM class through an ActiveForm factory of its own.
//
// Class operations (a module class's class id) are kept per class: a module class registers
// its class id with RegisterAxInfo (or ZV_AX_INFO) at its unit's start, and the lookup walks
// up to the nearest class that registered one. The page's interfaces are uncounted on their
// own; made by its factory, the page counts on its control (the control's identity).
#pragma once

#include <memory>

#include "modules/uBaseComObj.h"
#include "platform/gui/ActiveForm.h"

class TaxBaseForm;

// The class id of a module class (its GetAxInfo).
using TAxInfoProc = void (*)(TCLSID& ClassId);
void RegisterAxInfo(TClass cls, TAxInfoProc GetAxInfo);
// The nearest registered class operation's answer; GUID_NULL when none.
TCLSID AxClassIdOf(TClass cls);
// The property protocol of a module over its published properties: the handler first, then
// "AxCLSID" (any case) and the published values by name; an id that is not a name answers
// nothing. Setting refuses unknown names, object references and handlers.
Variant AxGetProperty(TComponent* Self, const Variant& Id, const TOnGetAxProperty& OnGet);
void AxSetProperty(TComponent* Self, const Variant& Id, const Variant& Value,
                   const TOnSetAxProperty& OnSet);

// The ActiveForm control of page modules: its interface query clears the out pointer, then
// answers as the platform's control (the form's interfaces included).
class TAxFormControl : public TActiveFormControl {
public:
    ZV_CLASS(TAxFormControl, TActiveFormControl)
    using TActiveFormControl::TActiveFormControl;
};

// The page factory: its own registry keys and a log line for failed creations.
class TActiveFormFactoryEx : public TActiveFormFactory {
public:
    ZV_CLASS(TActiveFormFactoryEx, TActiveFormFactory)
    using TActiveFormFactory::TActiveFormFactory;
    // Logs "DAX Error: creating class %s: %s" (level 1) when creation raises; the error
    // passes on.
    TComObject* CreateComObject(IUnknown* Controller) override;
    // Under HKEY_CLASSES_ROOT: "CLSID\{G}" = description; its server key = the server's
    // file (quoted when it holds a space); "ThreadingModel" for a library that is not
    // single-threaded; with a ProgID P: P = description, "P\Clsid" = {G}, "CLSID\{G}\ProgID"
    // = P. Unregistering removes P's keys only while "P\Clsid" still names this class. A
    // refused write raises EOleRegistrationError.
    void UpdateRegistry(bool Register) override;
};

// A page factory for FormClass (control TAxFormControl, toolbox bitmap 1, no licence,
// OLEMISC_SIMPLEFRAME); error dialogs only when the application is not unattended.
TActiveFormFactoryEx* RegisterAxBase(TComServer* Server, TComponentClass FormClass,
                                     const TCLSID& ClassId, TThreadingModel ThreadingModel);

class TaxBaseForm : public TActiveForm, public IAxObject, public IAxInfo {
public:
    ZV_COMPONENT(TaxBaseForm, TActiveForm)
    ZV_PUBLISHED()
    explicit TaxBaseForm(TComponent* AOwner);
    ~TaxBaseForm() override;
    ZV_COMPONENT_IUNKNOWN
    bool GetInterface(const TIID& IID, void** Obj) override;
    int32_t SafeCallException(const TObject* exceptObject) override;

    // ---- IAxObject and IAxInfo
    HRESULT Get_ProjectRaw(IUnknown** Project) override;
    HRESULT Set_ProjectRaw(IUnknown* Project) override;
    HRESULT Get_ParentRaw(IUnknown** Parent) override;
    HRESULT Set_ParentRaw(IUnknown* Parent) override;
    HRESULT CanActionRaw(Integer ActionId, const Variant& Params, WordBool* Enabled) override;
    HRESULT ExecActionRaw(Integer ActionId, const Variant& Params, Variant* Result) override;
    HRESULT Get_PropRaw(const Variant& Id, Variant* Value) override;
    HRESULT Set_PropRaw(const Variant& Id, const Variant& Value) override;
    HRESULT GetResultRaw(const Variant& Id, void* Data, Variant* Result) override;

    // ---- the module's operations (virtual, in slot order)
    // "AxCLSID" gives the class id text; another name reads the published property
    // (enumerations and sets as numbers); an unknown name raises; other ids Unassigned.
    virtual Variant Get_Prop(const Variant& Id);
    // Sets a published property of the page by name: not the interfaces it holds (its
    // project, parent, dispatcher) and no object or event property; those raise.
    virtual void Set_Prop(const Variant& Id, const Variant& Value);
    virtual Variant GetResult(const Variant& Id, void* Data);
    // Stores the project; a new one tunes the owned components (last to first).
    virtual void Set_Project(IUnknown* Project);
    virtual void Set_Parent(IUnknown* Parent);
    // True for Id <= 0 or an id that a line of the ActionList carries.
    virtual bool CanAction(Integer Id, const Variant& Params);
    // 0: DocActionsOf; anything else raises "Действие (%d) не поддерживается объектом".
    virtual Variant ExecAction(Integer Id, const Variant& Params);
    // Nothing at this level.
    virtual void DoOnSetProjectItf(IUnknown* /*Project*/) {}
    // The late-bound dispatcher, made on first request.
    virtual IDispatch* GetDispatchImpl();
    // PrjInitComp of the project.
    virtual void SetCompFormat(TComponent* Component);
    // A tuning object over Obj owned by this module's IAxObject.
    virtual ComPtr<ISysObject> NewSysObject(TObject* Obj);

    // Class operations: the page factory of cls with its class id.
    static TActiveFormFactoryEx* Register(TComServer* Server, TClass cls,
                                          TThreadingModel ThreadingModel);

    ComPtr<IUnknown> Get_Project() const { return project_; }
    ComPtr<IUnknown> Get_Parent() const { return parent_; }
    // Replaces the line SeekAction finds for ExtractActionName(Name) by Name with Id.
    void MapUserAction(const AnsiString& Name, Integer Id);

    TStringList* ActionList() const { return actionList_.get(); }
    TOnGetAxProperty OnGetAxProperty;
    TOnSetAxProperty OnSetAxProperty;
    TOnGetResult OnGetResult;

protected:
    void WndProc(TMessage& Message) override;

private:
    friend void ReleaseBaseFormFields(TObject*);
    std::unique_ptr<TStringList> actionList_;
    std::unique_ptr<TActionDisp> disp_;
    ComPtr<IUnknown> project_;
    ComPtr<IUnknown> parent_;
};

void ax_Base_Init();
