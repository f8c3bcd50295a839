// ax_BaseTemplate: TaxTemplate, the page template that application modules derive from. It
// adds IAxPage, IAxMenu and IAxAccess to the page base: the standard actions, activation
// with the page's menu merged into the host's, the close query, the rights list and a log
// of its own.
//
// Actions enabled: 1 DoPrimary, 3 Done, 4 Activate, 5 DeActivate, 100 CanClose, 101
// IsAdmin, 102 CanAccess, 106/107/109 the page's interface id, class and kind. 20 (menu
// command) and 108 (in-place parameters) are carried out but have no row, so CanAction
// answers false for them; 2 (Init) is not enabled. The page keeps no reference of its own
// after action 3.
#pragma once

#include <memory>

#include "modules/AxAccessObj.h"
#include "modules/ProjectX.h"
#include "modules/ax_Base.h"
#include "platform/gui/MainMenu.h"

// A module's menu lookups (pages and report modules): 0 without a menu; -1 gives the menu's
// handle; else the handle of the item with that command id (0 when none).
Integer AxFindMenu(TMainMenu* Menu, Integer Id);
// Kind 0 command id, 1 handle, 2 shortcut: the item found is clicked; false when none.
bool AxMenuCommand(TMainMenu* Menu, Integer Value, Integer Kind);

// The close query: true = may close; false with a reason in Msg (or none).
using TCanClosePageQuery = std::function<bool(TObject* Sender, AnsiString& Msg)>;

// The six IAxObject methods of TaxBaseForm, answered for a second IAxObject base.
#define ZV_AX_OBJECT_FORWARD(Base)                                             \
    HRESULT Get_ProjectRaw(IUnknown** p) override {                            \
        return Base::Get_ProjectRaw(p);                                        \
    }                                                                          \
    HRESULT Set_ProjectRaw(IUnknown* p) override {                             \
        return Base::Set_ProjectRaw(p);                                        \
    }                                                                          \
    HRESULT Get_ParentRaw(IUnknown** p) override {                             \
        return Base::Get_ParentRaw(p);                                         \
    }                                                                          \
    HRESULT Set_ParentRaw(IUnknown* p) override {                              \
        return Base::Set_ParentRaw(p);                                         \
    }                                                                          \
    HRESULT CanActionRaw(Integer id, const Variant& v, WordBool* e) override { \
        return Base::CanActionRaw(id, v, e);                                   \
    }                                                                          \
    HRESULT ExecActionRaw(Integer id, const Variant& v, Variant* r) override { \
        return Base::ExecActionRaw(id, v, r);                                  \
    }

class TaxTemplate : public TaxBaseForm, public IAxPage, public IAxMenu, public IAxAccess {
public:
    ZV_COMPONENT(TaxTemplate, TaxBaseForm)
    ZV_PUBLISHED()
    explicit TaxTemplate(TComponent* AOwner);
    ~TaxTemplate() override;
    ZV_COMPONENT_IUNKNOWN
    ZV_AX_OBJECT_FORWARD(TaxBaseForm)
    // The page's own operations, not the wrappers of the second IAxObject base.
    using TaxBaseForm::CanAction;
    using TaxBaseForm::Get_Parent;
    using TaxBaseForm::Get_Project;
    using TaxBaseForm::Set_Parent;
    using TaxBaseForm::Set_Project;
    bool GetInterface(const TIID& IID, void** Obj) override;

    // ---- IAxPage, IAxMenu, IAxAccess
    HRESULT ActivateInterfaceRaw(const Variant& Params) override;
    HRESULT DeactivateInterfaceRaw() override;
    HRESULT CanClosePageRaw(WideString* Msg, Integer ModalResult, WordBool* CanClose) override;
    HRESULT FindMenuRaw(Integer Id, Integer* Handle) override;
    HRESULT MenuCommandRaw(Integer Value, Integer Kind, WordBool* Handled) override;
    HRESULT Get_DefAccessRaw(WideString* Text) override;
    HRESULT Set_AccessTextRaw(const WideString& Text) override;
    HRESULT Get_AccessTextRaw(WideString* Text) override;
    HRESULT ResetAccessRaw() override;
    HRESULT CanAccessRaw(const WideString& Right, WordBool* Granted) override;
    HRESULT IsAdminRaw(WordBool* Admin) override;

    Variant ExecAction(Integer Id, const Variant& Params) override;
    void DoOnSetProjectItf(IUnknown* Project) override;

    // ---- operations the template adds (virtual, in slot order)
    virtual void ActivateInterface(const Variant& Params);
    virtual void DeactivateInterface();
    // Logs "%s(%p) Class.Done"; descendants close their data first.
    virtual void CloseConnections();
    virtual void ExecPrimary();
    // '' = may close; else the query's reason, or "Невозможно закрыть страницу".
    virtual AnsiString CanCloseStr(Integer ModalResult);
    virtual bool CanAccess(const AnsiString& Right);
    virtual bool NoAccess(const AnsiString& Right);
    virtual bool IsAdmin();

    void ActivateInterface() { ActivateInterface(Variant()); }
    AnsiString CanClosePage(Integer ModalResult, bool& CanClose);
    // 0 without a menu; -1 gives the menu's handle; else the handle of the item with that
    // command id (0 when none).
    Integer FindMenu(Integer Id);
    // Kind 0 command id, 1 handle, 2 shortcut: the item found is clicked; false when none.
    bool MenuCommand(Integer Value, Integer Kind);
    bool Ax_CanAccess(const AnsiString& Right) { return CanAccess(Right); }
    bool Ax_IsAdmin() { return IsAdmin(); }
    TMainMenu* GetMenu() const { return menu_; }
    // Sets the page's menu and, unless loading, destroying or designing, merges it.
    void SetMenu(TMainMenu* Value);
    // MergeMenu with the project's IAxSharedMenu when the page has a menu.
    void UpadateOleMenu();
    // RemoveMenu with the project's IAxSharedMenu.
    void RemoveOleMenu();
    // The parent's IModalForm.ShowModal, else 3.
    Integer ParentShowModal();
    void Log(const AnsiString& Text);
    void LogFmt(const AnsiString& Format, TVarRecs Args);
    bool CanLog(Integer Level);

    // ---- published properties
    bool InplaceParams() const { return inplaceParams_; }
    void SetInplaceParams(bool v) { inplaceParams_ = v; }
    TStrings* DefAccess() const { return defAccess_.get(); }
    // nil is ignored; otherwise the lines are copied.
    void SetDefAccess(TStrings* Value);
    const AnsiString& AboutStr() const { return aboutStr_; }
    void SetAboutStr(const AnsiString& v) { aboutStr_ = v; }
    const AnsiString& HelpUrl() const { return helpUrl_; }
    void SetHelpUrl(const AnsiString& v) { helpUrl_ = v; }
    const AnsiString& HelpSubPath() const { return helpSubPath_; }
    void SetHelpSubPath(const AnsiString& v) { helpSubPath_ = v; }
    Integer ProgIndex() const { return progIndex_; }
    void SetProgIndex(Integer v) { progIndex_ = v; }
    Integer AxItfId() const { return axItfId_; }
    void SetAxItfId(Integer v) { axItfId_ = v; }
    Integer AxItfCls() const { return axItfCls_; }
    void SetAxItfCls(Integer v) { axItfCls_ = v; }
    Integer AxItfKind() const { return axItfKind_; }
    void SetAxItfKind(Integer v) { axItfKind_ = v; }

    TNotifyEvent DoPrimary;
    TNotifyEvent OnInitializeItf;
    TNotifyEvent OnActivateInterface;
    TNotifyEvent OnDeactivateInterface;
    TCanClosePageQuery CanClosePageQuery;

    TAxAccess* Access() const { return access_.get(); }
    const Variant& ActionParams() const { return actionParams_; }
    TCustomLog* ClassLog() const { return log_.Get(); }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    std::unique_ptr<TStringList> defAccess_;
    std::unique_ptr<TAxAccess> access_;
    ComPtr<TCustomLog> log_;
    Variant actionParams_;
    TMainMenu* menu_ = nullptr;
    bool inplaceParams_ = false;
    AnsiString aboutStr_, helpUrl_, helpSubPath_;
    Integer progIndex_ = 0, axItfId_ = 0, axItfCls_ = 0, axItfKind_ = -1;
};
