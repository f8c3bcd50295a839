/*
 * Carries out a page's numbered actions, its COM interface methods and its published properties.
 * The Raw methods and ExecAction lead to the same operations, several of them virtual, so a
 * descendant's override serves both routes. The shared state is the current action's parameters,
 * the page's menu and the rights object, which works over the default rights list. Menu merging
 * asks the stored project for its shared menu, so the project has to be set before activation for
 * the menu to appear in the host.
 */
#include "modules/ax_BaseTemplate.h"

#include "core/zvLog.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"

// The default rights list is made before the rights object, which receives a bare pointer to it.
// While designing, or without an application log, log_ stays null and the log methods do nothing.
TaxTemplate::TaxTemplate(TComponent* AOwner) : TaxBaseForm(AOwner) {
    defAccess_ = std::make_unique<TStringList>();
    access_ = std::make_unique<TAxAccess>(defAccess_.get());
    if (!ComponentState().Contains(csDesigning)) {
        if (AppLog) log_ = AppLog->CloneFor(StaticClass());
        LogFmt("%s(%p) Class.Create", {ClassName(), TVarRec::Ptr(this)});
    }
    MapAxActions(ActionList(), {1, 3, 4, 5, 20, 100, 101, 102, 106, 107, 108, 109});
}

// The order matters: the closing line needs the log, the rights object goes before the list it was
// given, and the menu is let go before DestroyComponents, which may destroy it if the page owns
// it. Components are destroyed here, while this class's members still exist.
TaxTemplate::~TaxTemplate() {
    LogFmt("%s(%p) Class.Destroy", {ClassName(), TVarRec::Ptr(this)});
    if (menu_) menu_->RemoveFreeNotification(this);
    menu_ = nullptr;
    access_.reset();
    defAccess_.reset();
    DestroyComponents();
}

bool TaxTemplate::GetInterface(const TIID& IID, void** Obj) {
    void* p = nullptr;
    // Each interface is a separate base with its own address inside the object, so the pointer
    // must be cast to that base before it is stored as void*. Other ids go to the base class.
    if (IID == IAxPage::IID())
        p = static_cast<IAxPage*>(this);
    else if (IID == IAxMenu::IID())
        p = static_cast<IAxMenu*>(this);
    else if (IID == IAxAccess::IID())
        p = static_cast<IAxAccess*>(this);
    if (p) {
        *Obj = p;
        return true;
    }
    return TaxBaseForm::GetInterface(IID, Obj);
}

// ---- contract methods

HRESULT TaxTemplate::ActivateInterfaceRaw(const Variant& Params) {
    return SafeCallBody(this, [&] { ActivateInterface(Params); });
}

HRESULT TaxTemplate::DeactivateInterfaceRaw() {
    return SafeCallBody(this, [&] { DeactivateInterface(); });
}

HRESULT TaxTemplate::CanClosePageRaw(WideString* Msg, Integer ModalResult, WordBool* CanClose) {
    return SafeCallBody(this, [&] {
        // CanClosePage fills the flag by reference, so the message is fetched before the flag is
        // read. A true WordBool is passed as -1, all bits set.
        bool can = false;
        *Msg = WideOf(CanClosePage(ModalResult, can));
        *CanClose = can ? -1 : 0;
    });
}

HRESULT TaxTemplate::FindMenuRaw(Integer Id, Integer* Handle) {
    return SafeCallBody(this, [&] { *Handle = FindMenu(Id); });
}

HRESULT TaxTemplate::MenuCommandRaw(Integer Value, Integer Kind, WordBool* Handled) {
    return SafeCallBody(this, [&] { *Handled = MenuCommand(Value, Kind) ? -1 : 0; });
}

HRESULT TaxTemplate::Get_DefAccessRaw(WideString* Text) {
    return SafeCallBody(this, [&] { *Text = WideOf(access_->DefAccessText()); });
}

HRESULT TaxTemplate::Set_AccessTextRaw(const WideString& Text) {
    return SafeCallBody(this, [&] { access_->SetAccessText(AnsiOf(Text)); });
}

HRESULT TaxTemplate::Get_AccessTextRaw(WideString* Text) {
    return SafeCallBody(this, [&] { *Text = WideOf(access_->AccessText()); });
}

HRESULT TaxTemplate::ResetAccessRaw() {
    return SafeCallBody(this, [&] { access_->ResetAccess(); });
}

HRESULT TaxTemplate::CanAccessRaw(const WideString& Right, WordBool* Granted) {
    // Goes through the virtual CanAccess, so a descendant's own rule also holds for callers of the
    // interface; the rights texts above come straight from the rights object.
    return SafeCallBody(this, [&] { *Granted = Ax_CanAccess(AnsiOf(Right)) ? -1 : 0; });
}

HRESULT TaxTemplate::IsAdminRaw(WordBool* Admin) {
    return SafeCallBody(this, [&] { *Admin = Ax_IsAdmin() ? -1 : 0; });
}

// ---- actions

namespace {
Integer IntOr0(const Variant& v) {
    // Empty, null and unconvertible values all become 0, so action 100 without parameters runs the
    // close query with modal result 0.
    if (v.IsEmpty() || v.IsNull()) return 0;
    try {
        return v.AsInteger();
    } catch (const Exception&) {
        return 0;
    }
}
// Tells a write from a read in actions 106, 107 and 109.
bool Given(const Variant& v) {
    return !v.IsEmpty() && !v.IsNull();
}
}  // namespace

Variant TaxTemplate::ExecAction(Integer Id, const Variant& Params) {
    // A failing action leaves its parameters in place until the next one.
    actionParams_ = Params;
    Variant result;
    switch (Id) {
        case 1:
            ExecPrimary();
            break;
        case 3: {
            // The cleanup is set up before the connections are closed, so it runs after
            // CloseConnections even when that raises.
            TScopeExit cleanup([&] { AxCleanup(this); });
            CloseConnections();
            break;
        }
        case 4:
            ActivateInterface(Params);
            break;
        case 5:
            DeactivateInterface();
            break;
        case axMenuCommand:
            result = Variant(MenuCommand(IntOr0(Params), 0));
            break;
        case 100:
            result = Variant(WideOf(CanCloseStr(IntOr0(Params))));
            break;
        case 101:
            result = Variant(IsAdmin());
            break;
        case 102:
            result = Variant(CanAccess(Params.AsString()));
            break;
        case 106:
            // One action both sets and reads: passing 7 stores 7 and answers 7, while an empty or
            // null parameter leaves the value alone and answers the stored one.
            if (Given(Params)) axItfId_ = Params.AsInteger();
            result = Variant(axItfId_);
            break;
        case 107:
            if (Given(Params)) axItfCls_ = Params.AsInteger();
            result = Variant(axItfCls_);
            break;
        case axInplaceParams:
            result = Variant(inplaceParams_);
            break;
        case 109:
            if (Given(Params)) axItfKind_ = Params.AsInteger();
            result = Variant(axItfKind_);
            break;
        default:
            result = TaxBaseForm::ExecAction(Id, Params);
            break;
    }
    actionParams_ = Variant();
    return result;
}

void TaxTemplate::ExecPrimary() {
    if (DoPrimary) DoPrimary(this);
}

void TaxTemplate::ActivateInterface(const Variant& Params) {
    // Through action 4 the parameters are already stored; a direct call stores them here, so the
    // handler sees them either way.
    if (actionParams_.IsEmpty()) actionParams_ = Params;
    // Rights are reset only while the list is empty, so rights text set before activation is kept.
    if (access_->Access()->Count() == 0) access_->ResetAccess();
    // Passing the same menu is deliberate: SetMenu skips the re-registration but still merges it
    // into the host.
    SetMenu(menu_);
    if (OnActivateInterface) OnActivateInterface(this);
    Perform(WM_ACTIVATE, WA_ACTIVE, 0);
    actionParams_ = Variant();
}

void TaxTemplate::DeactivateInterface() {
    RemoveOleMenu();
    if (OnDeactivateInterface) OnDeactivateInterface(this);
    Perform(WM_ACTIVATE, WA_INACTIVE, 0);
}

AnsiString TaxTemplate::CanCloseStr(Integer ModalResult) {
    if (!CanClosePageQuery) return AnsiString();
    // Set before the query runs, so its handler can read the requested result from the form.
    SetModalResult(ModalResult);
    AnsiString msg;
    if (CanClosePageQuery(this, msg)) return AnsiString();
    // An empty string means the page may close, so a refusal without a reason must get the default
    // text. A query answering false with an empty message yields _err_Close, and CanClosePage then
    // reports false.
    return msg.empty() ? AnsiString(_err_Close) : msg;
}

AnsiString TaxTemplate::CanClosePage(Integer ModalResult, bool& CanClose) {
    AnsiString msg = CanCloseStr(ModalResult);
    CanClose = msg.empty();
    return msg;
}

bool TaxTemplate::CanAccess(const AnsiString& Right) {
    return access_->CanAccess(Right);
}
bool TaxTemplate::NoAccess(const AnsiString& Right) {
    return access_->NoAccess(Right);
}
bool TaxTemplate::IsAdmin() {
    return false;
}

void TaxTemplate::DoOnSetProjectItf(IUnknown* Project) {
    TaxBaseForm::DoOnSetProjectItf(Project);
    // Tests the stored project, not the argument, so the event fires only while the page holds
    // one.
    if (Get_Project() && OnInitializeItf) OnInitializeItf(this);
}

void TaxTemplate::CloseConnections() {
    LogFmt("%s(%p) Class.Done", {ClassName(), TVarRec::Ptr(this)});
}

// ---- menu

Integer AxFindMenu(TMainMenu* Menu, Integer Id) {
    if (!Menu) return 0;
    if (Id == -1) return Integer(reinterpret_cast<uintptr_t>(Menu->Handle()));
    TMenuItem* item = Menu->FindItem(UINT(Id), fkCommand);
    return item ? Integer(reinterpret_cast<uintptr_t>(item->Handle())) : 0;
}

bool AxMenuCommand(TMainMenu* Menu, Integer Value, Integer Kind) {
    // The range check comes before the cast, so only 0 to 2 reach FindItem as a TFindItemKind.
    if (!Menu || Kind < 0 || Kind > 2) return false;
    TMenuItem* item = Menu->FindItem(UINT(Value), TFindItemKind(Kind));
    if (!item) return false;
    item->Click();
    return true;
}

Integer TaxTemplate::FindMenu(Integer Id) {
    return AxFindMenu(menu_, Id);
}

bool TaxTemplate::MenuCommand(Integer Value, Integer Kind) {
    return AxMenuCommand(menu_, Value, Kind);
}

void TaxTemplate::SetMenu(TMainMenu* Value) {
    if (Value != menu_) {
        if (menu_) menu_->RemoveFreeNotification(this);
        menu_ = Value;
        // The notification lets the page drop its pointer when a menu owned elsewhere is
        // destroyed.
        if (menu_) menu_->FreeNotification(this);
    }
    const TComponentState s = ComponentState();
    if (!s.Contains(csLoading) && !s.Contains(csDestroying) && !s.Contains(csDesigning))
        UpadateOleMenu();
}

void TaxTemplate::UpadateOleMenu() {
    if (!menu_) return;
    if (ComPtr<IAxSharedMenu> shared = QueryTo<IAxSharedMenu>(Get_Project()))
        shared->MergeMenu(static_cast<IAxMenu*>(this));
}

void TaxTemplate::RemoveOleMenu() {
    // Unlike merging, this does not require a menu: menu_ may have been cleared since the merge,
    // and the host is still asked to remove the page's entry.
    if (ComPtr<IAxSharedMenu> shared = QueryTo<IAxSharedMenu>(Get_Project()))
        shared->RemoveMenu(static_cast<IAxMenu*>(this));
}

void TaxTemplate::Notification(TComponent* AComponent, TOperation Operation) {
    TaxBaseForm::Notification(AComponent, Operation);
    // Clears the pointer when the menu is destroyed, so later lookups answer 0 or false instead of
    // using a dead object.
    if (Operation == opRemove && AComponent == menu_) menu_ = nullptr;
}

// ---- the rest

void TaxTemplate::SetDefAccess(TStrings* Value) {
    // Copies the lines into the existing list rather than replacing it, because the rights object
    // was given that list's pointer.
    if (Value) defAccess_->Assign(Value);
}

Integer TaxTemplate::ParentShowModal() {
    if (ComPtr<IModalForm> modal = QueryTo<IModalForm>(Get_Parent())) return modal->ShowModal();
    return 3;
}

void TaxTemplate::Log(const AnsiString& Text) {
    if (log_) log_->Log(Text, LogLevelMessage);
}

void TaxTemplate::LogFmt(const AnsiString& Format, TVarRecs Args) {
    if (log_) log_->LogFmt(Format, Args, LogLevelMessage);
}

bool TaxTemplate::CanLog(Integer Level) {
    return log_ && log_->CanLog(Level);
}

const TPropTable& TaxTemplate::StaticPropTable() {
    // Built once, on the first call, and chained to the base form's table. Values set by name go
    // through the setters, so assigning Menu can also merge it. The numeric defaults equal the
    // fields' initial values, such as -1 for AxItfKind.
    static const TPropTable table{
        &TaxBaseForm::StaticPropTable(),
        {
            PublishedProp<&TaxTemplate::InplaceParams, &TaxTemplate::SetInplaceParams>(
                "InplaceParams", 0),
            PublishedProp<&TaxTemplate::DefAccess, &TaxTemplate::SetDefAccess>("DefAccess"),
            PublishedProp<&TaxTemplate::AboutStr, &TaxTemplate::SetAboutStr>("AboutStr"),
            PublishedProp<&TaxTemplate::HelpUrl, &TaxTemplate::SetHelpUrl>("HelpUrl"),
            PublishedProp<&TaxTemplate::HelpSubPath, &TaxTemplate::SetHelpSubPath>("HelpSubPath"),
            PublishedProp<&TaxTemplate::GetMenu, &TaxTemplate::SetMenu>("Menu"),
            PublishedProp<&TaxTemplate::ProgIndex, &TaxTemplate::SetProgIndex>("ProgIndex", 0),
            PublishedProp<&TaxTemplate::AxItfId, &TaxTemplate::SetAxItfId>(
                "AxItfId", 0, [](const TObject*) { return false; }),
            PublishedProp<&TaxTemplate::AxItfCls, &TaxTemplate::SetAxItfCls>("AxItfCls", 0),
            PublishedProp<&TaxTemplate::AxItfKind, &TaxTemplate::SetAxItfKind>("AxItfKind", -1),
        }};
    return table;
}
