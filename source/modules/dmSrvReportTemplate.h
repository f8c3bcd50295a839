// dmSrvReportTemplate: TSrvReportTemplate, the template server report modules derive from.
// It names the view object that should show its result (IAxReport), carries out actions 1
// (DoPrimary), 3 (Done: closes data, then releases every reference), 4 (Activate), 20 (menu
// command) and 102 (CanAccess), offers its menu and rights like a page, and hands its
// components to the project's tuner once per project.
#pragma once

#include <memory>

#include "modules/AxAccessObj.h"
#include "modules/ProjectX.h"
#include "modules/ax_BaseTemplate.h"
#include "modules/dmServReport.h"

class TSrvReportTemplate : public TdmStvReport,
                           public IAxMenu,
                           public IAxAccess,
                           public IAxReport,
                           public IAxObject {
public:
    ZV_COMPONENT(TSrvReportTemplate, TdmStvReport)
    ZV_PUBLISHED()
    explicit TSrvReportTemplate(TComponent* AOwner);
    ~TSrvReportTemplate() override;
    ZV_COMPONENT_IUNKNOWN
    bool GetInterface(const TIID& IID, void** Obj) override;

    // ---- IAxObject, IAxMenu, IAxAccess, IAxReport
    HRESULT Get_ProjectRaw(IUnknown** Project) override;
    HRESULT Set_ProjectRaw(IUnknown* Project) override;
    HRESULT Get_ParentRaw(IUnknown** Parent) override;
    HRESULT Set_ParentRaw(IUnknown* Parent) override;
    HRESULT CanActionRaw(Integer ActionId, const Variant& Params, WordBool* Enabled) override;
    HRESULT ExecActionRaw(Integer ActionId, const Variant& Params, Variant* Result) override;
    HRESULT FindMenuRaw(Integer Id, Integer* Handle) override;
    HRESULT MenuCommandRaw(Integer Value, Integer Kind, WordBool* Handled) override;
    HRESULT Get_DefAccessRaw(WideString* Text) override;
    HRESULT Set_AccessTextRaw(const WideString& Text) override;
    HRESULT Get_AccessTextRaw(WideString* Text) override;
    HRESULT ResetAccessRaw() override;
    HRESULT CanAccessRaw(const WideString& Right, WordBool* Granted) override;
    HRESULT IsAdminRaw(WordBool* Admin) override;
    HRESULT Get_ViewObjectIdRaw(WideString* Id) override;
    HRESULT Set_ViewObjectItfRaw(IUnknown* Obj) override;
    HRESULT ActivateInterfaceRaw(const Variant& Params) override;

    // ---- operations the template adds (virtual, in slot order)
    // Stores Project; a new non-nil one is tuned (each owned component, last to first,
    // through one tuning object owned by the module's COM object) and fires OnInitializeItf.
    // The same project given again changes nothing.
    virtual void Set_Project(IUnknown* Project);
    virtual void Set_Parent(IUnknown* Parent);
    // True exactly for 1, 3, 4, 20 and 102.
    virtual bool CanAction(Integer Id);
    virtual Variant ExecAction(Integer Id, const Variant& Params);
    virtual void ActivateInterface(const Variant& Params);
    // Logs "%s(%p) Class.Done"; descendants close their data first.
    virtual void CloseConnections();
    // The rights grant Right (a right both granted and denied is denied).
    virtual bool CanAccess(const AnsiString& Right);

    bool Ax_CanAccess(const AnsiString& Right) { return CanAccess(Right); }
    bool Ax_IsAdmin() { return false; }
    Integer FindMenu(Integer Id) { return AxFindMenu(GetMenu(), Id); }
    bool MenuCommand(Integer Value, Integer Kind) { return AxMenuCommand(GetMenu(), Value, Kind); }
    ComPtr<IUnknown> Get_Project() const { return project_; }
    ComPtr<IUnknown> Get_Parent() const { return parent_; }
    ComPtr<IUnknown> ViewObject() const { return viewObject_; }
    void Log(const AnsiString& Text);
    void LogFmt(const AnsiString& Format, TVarRecs Args);
    TCustomLog* ClassLog() const { return log_.Get(); }
    TAxAccess* Access() const { return access_.get(); }

    // ---- published properties
    bool InplaceParams() const { return inplaceParams_; }
    void SetInplaceParams(bool v) { inplaceParams_ = v; }
    TStrings* DefAccess() const { return defAccess_.get(); }
    // nil is ignored; otherwise the lines are copied.
    void SetDefAccess(TStrings* Value);
    // The view object's class id as braced text; a text that is not a GUID raises.
    AnsiString ViewGUID() const { return GUIDToString(viewGuid_); }
    void SetViewGUID(const AnsiString& Value) { viewGuid_ = StringToGUID(Value); }
    // The menu; without one, the first main menu placed on the module since becomes it.
    TMainMenu* GetMenu() const;
    void SetMenu(TMainMenu* Value);
    const AnsiString& HelpUrl() const { return helpUrl_; }
    void SetHelpUrl(const AnsiString& v) { helpUrl_ = v; }
    const AnsiString& HelpSubPath() const { return helpSubPath_; }
    void SetHelpSubPath(const AnsiString& v) { helpSubPath_ = v; }
    const AnsiString& AboutStr() const { return aboutStr_; }
    void SetAboutStr(const AnsiString& v) { aboutStr_ = v; }

    TNotifyEvent DoPrimary;
    TNotifyEvent OnInitializeItf;
    TNotifyEvent OnActivateInterface;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend void ReleaseReportTemplateFields(TObject*);
    // A component is inserted before its own constructor has run, so what it is shows only
    // later: components placed while there is no menu wait here until then.
    void TakePlacedMenu() const;
    mutable TMainMenu* menu_ = nullptr;
    mutable std::vector<TComponent*> placed_;
    ComPtr<IUnknown> project_;
    ComPtr<IUnknown> viewObject_;
    ComPtr<IUnknown> parent_;
    TGUID viewGuid_ = GUID_NULL;
    ComPtr<TCustomLog> log_;
    std::unique_ptr<TStringList> defAccess_;
    std::unique_ptr<TAxAccess> access_;
    bool inplaceParams_ = false;
    AnsiString helpUrl_, helpSubPath_, aboutStr_;
};

void dmSrvReportTemplate_Init();
