// ax_ModalTemplate: TaxModalTemplate, the template modal modules derive from: a top-level
// form a host shows, hides or shows modally through IModalForm and drives with numbered
// actions. Modal modules publish no properties through IAxInfo and have no tuner pass.
//
// Actions: 1 DoPrimary, 3 Done (the log line; no AxCleanup), 4 Activate, 5 DeActivate, 100
// CanClose (true), 103 Caption, 800 ShowModal ("ShowModal", "ПоказатьМодально"). Id 0 is
// enabled but fails; the late-bound "xDoc" is answered by the dispatcher.
#pragma once

#include <memory>

#include "core/zvLog.h"
#include "modules/ProjectX.h"
#include "modules/ax_ModalBase.h"

class TaxModalTemplate : public TaxModalFormBase, public IModalForm, public IAxInfo {
public:
    ZV_COMPONENT(TaxModalTemplate, TaxModalFormBase)
    explicit TaxModalTemplate(TComponent* AOwner);
    ~TaxModalTemplate() override;
    ZV_COMPONENT_IUNKNOWN
    bool GetInterface(const TIID& IID, void** Obj) override;

    // ---- IAxObject, IAxPage, IModalForm, IAxInfo
    HRESULT Get_ProjectRaw(IUnknown** Project) override;
    HRESULT Set_ProjectRaw(IUnknown* Project) override;
    HRESULT Get_ParentRaw(IUnknown** Parent) override;
    HRESULT Set_ParentRaw(IUnknown* Parent) override;
    HRESULT CanActionRaw(Integer ActionId, const Variant& Params, WordBool* Enabled) override;
    HRESULT ExecActionRaw(Integer ActionId, const Variant& Params, Variant* Result) override;
    HRESULT ActivateInterfaceRaw(const Variant& Params) override;
    HRESULT DeactivateInterfaceRaw() override;
    HRESULT CanClosePageRaw(WideString* Msg, Integer ModalResult, WordBool* CanClose) override;
    HRESULT ShowRaw() override;
    HRESULT HideRaw() override;
    HRESULT ShowModalRaw(Integer* ModalResult) override;
    HRESULT CloseModalRaw(Integer ModalResult) override;
    // Unassigned, always; setting does nothing.
    HRESULT Get_PropRaw(const Variant& Id, Variant* Value) override;
    HRESULT Set_PropRaw(const Variant& Id, const Variant& Value) override;
    HRESULT GetResultRaw(const Variant& Id, void* Data, Variant* Result) override;

    // ---- the module's operations (virtual, in slot order)
    // OnGetResult's answer, else Unassigned.
    virtual Variant GetResult(const Variant& Id, void* Data);
    // Stores Project; a new non-nil one fires OnInitializeItf; with a project, SetCompFormat
    // runs for every owned component, first to last (also for the same project again).
    virtual void Set_Project(IUnknown* Project);
    virtual void Set_Parent(IUnknown* Parent);
    // True for Id <= 0, else whether the ActionList carries Id.
    virtual bool CanAction(Integer Id);
    virtual Variant ExecAction(Integer Id, const Variant& Params);
    virtual void ActivateInterface(const Variant& Params);
    virtual void DeactivateInterface();
    // '' and true, always.
    virtual AnsiString CanClosePage(Integer ModalResult, bool& CanClose);
    // Closes the form, then sets its modal result.
    virtual void CloseModal(Integer ModalResult);
    // Logs "%s(%p) Class.Done".
    virtual void CloseConnections();
    // PrjInitComp of the project.
    virtual void SetCompFormat(TComponent* Component);
    // The DoPrimary event.
    virtual void ExecPrimary();

    ComPtr<IUnknown> Get_Project() const { return project_; }
    ComPtr<IUnknown> Get_Parent() const { return parent_; }
    TStringList* ActionList() const { return actionList_.get(); }
    // The late-bound dispatcher, made on first request.
    IDispatch* GetDispatchImpl();
    void Log(const AnsiString& Text);
    void LogFmt(const AnsiString& Format, TVarRecs Args);
    TCustomLog* ClassLog() const { return log_.Get(); }

    TNotifyEvent DoPrimary;
    TOnGetResult OnGetResult;
    TNotifyEvent OnInitializeItf;
    TNotifyEvent OnActivateInterface;
    TNotifyEvent OnDeactivateInterface;

private:
    friend void ReleaseModalTemplateFields(TObject*);
    ComPtr<IUnknown> project_;
    ComPtr<IUnknown> parent_;
    std::unique_ptr<TStringList> actionList_;
    std::unique_ptr<TActionDisp> disp_;
    ComPtr<TCustomLog> log_;
};

// A Variant holds a value: neither Unassigned nor Null.
bool AxGiven(const Variant& v);

void ax_ModalTemplate_Init();
