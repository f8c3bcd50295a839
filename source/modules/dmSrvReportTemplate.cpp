/*
 * Carries a server report module through its life under a host. Set_Project takes the host's
 * project and has the components tuned, ExecAction sends numbered actions to virtual methods, and
 * action 3 closes the data before the references are released. The Raw methods are thin HRESULT
 * wrappers over the typed methods or the access object. Host objects are held by counted pointers,
 * whereas the menu is a plain pointer kept valid by free notifications.
 */
#include "modules/dmSrvReportTemplate.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"

TSrvReportTemplate::TSrvReportTemplate(TComponent* AOwner) : TdmStvReport(AOwner) {
    defAccess_ = std::make_unique<TStringList>();
    // The access object is built over the defAccess_ list, so the list must exist first; the
    // destructor resets the two in the opposite order.
    access_ = std::make_unique<TAxAccess>(defAccess_.get());
    // At design time log_ stays null, which turns Log and LogFmt into no-ops.
    if (!ComponentState().Contains(csDesigning)) {
        if (AppLog) log_ = AppLog->CloneFor(StaticClass());
        LogFmt("%s(%p) Class.Create", {ClassName(), TVarRec::Ptr(this)});
    }
}

TSrvReportTemplate::~TSrvReportTemplate() {
    LogFmt("%s(%p) Class.Destroy", {ClassName(), TVarRec::Ptr(this)});
    // The menu can outlive this module, so it must stop notifying it.
    if (menu_) menu_->RemoveFreeNotification(this);
    menu_ = nullptr;
    // Destroying the components in this body lets their removal still reach this class's
    // Notification while menu_ and placed_ exist; after the body ends, neither holds.
    DestroyComponents();
    access_.reset();
    defAccess_.reset();
}

bool TSrvReportTemplate::GetInterface(const TIID& IID, void** Obj) {
    void* p = nullptr;
    // Each interface base sits at its own address inside the object, so the cast to the exact
    // interface must come before the conversion to void*.
    if (IID == IAxObject::IID())
        p = static_cast<IAxObject*>(this);
    else if (IID == IAxMenu::IID())
        p = static_cast<IAxMenu*>(this);
    else if (IID == IAxAccess::IID())
        p = static_cast<IAxAccess*>(this);
    else if (IID == IAxReport::IID())
        p = static_cast<IAxReport*>(this);
    if (p) {
        *Obj = p;
        return true;
    }
    return TdmStvReport::GetInterface(IID, Obj);
}

// ---- contract methods

HRESULT TSrvReportTemplate::Get_ProjectRaw(IUnknown** Project) {
    if (!Project) return E_POINTER;
    *Project = project_.Get();
    // The caller receives its own counted reference; with no project it gets null and S_OK.
    if (*Project) (*Project)->AddRef();
    return S_OK;
}

HRESULT TSrvReportTemplate::Set_ProjectRaw(IUnknown* Project) {
    return SafeCallBody(this, [&] { Set_Project(Project); });
}

HRESULT TSrvReportTemplate::Get_ParentRaw(IUnknown** Parent) {
    if (!Parent) return E_POINTER;
    *Parent = parent_.Get();
    if (*Parent) (*Parent)->AddRef();
    return S_OK;
}

HRESULT TSrvReportTemplate::Set_ParentRaw(IUnknown* Parent) {
    return SafeCallBody(this, [&] { Set_Parent(Parent); });
}

HRESULT TSrvReportTemplate::CanActionRaw(Integer ActionId, const Variant&, WordBool* Enabled) {
    // The answer depends on the id alone, and true is written as -1, the COM form of a true
    // boolean.
    return SafeCallBody(this, [&] { *Enabled = CanAction(ActionId) ? -1 : 0; });
}

HRESULT TSrvReportTemplate::ExecActionRaw(Integer ActionId, const Variant& Params,
                                          Variant* Result) {
    return SafeCallBody(this, [&] { *Result = ExecAction(ActionId, Params); });
}

HRESULT TSrvReportTemplate::FindMenuRaw(Integer Id, Integer* Handle) {
    return SafeCallBody(this, [&] { *Handle = FindMenu(Id); });
}

HRESULT TSrvReportTemplate::MenuCommandRaw(Integer Value, Integer Kind, WordBool* Handled) {
    return SafeCallBody(this, [&] { *Handled = MenuCommand(Value, Kind) ? -1 : 0; });
}

HRESULT TSrvReportTemplate::Get_DefAccessRaw(WideString* Text) {
    return SafeCallBody(this, [&] { *Text = WideOf(access_->DefAccessText()); });
}

HRESULT TSrvReportTemplate::Set_AccessTextRaw(const WideString& Text) {
    return SafeCallBody(this, [&] { access_->SetAccessText(AnsiOf(Text)); });
}

HRESULT TSrvReportTemplate::Get_AccessTextRaw(WideString* Text) {
    return SafeCallBody(this, [&] { *Text = WideOf(access_->AccessText()); });
}

HRESULT TSrvReportTemplate::ResetAccessRaw() {
    return SafeCallBody(this, [&] { access_->ResetAccess(); });
}

HRESULT TSrvReportTemplate::CanAccessRaw(const WideString& Right, WordBool* Granted) {
    // This ends in the virtual CanAccess, so a descendant's override decides here and for action
    // 102 alike.
    return SafeCallBody(this, [&] { *Granted = Ax_CanAccess(AnsiOf(Right)) ? -1 : 0; });
}

HRESULT TSrvReportTemplate::IsAdminRaw(WordBool* Admin) {
    return SafeCallBody(this, [&] { *Admin = Ax_IsAdmin() ? -1 : 0; });
}

HRESULT TSrvReportTemplate::Get_ViewObjectIdRaw(WideString* Id) {
    return SafeCallBody(this, [&] { *Id = WideOf(ViewGUID()); });
}

HRESULT TSrvReportTemplate::Set_ViewObjectItfRaw(IUnknown* Obj) {
    // The counted pointer holds the view object until another replaces it or
    // ReleaseReportTemplateFields clears it.
    return SafeCallBody(this, [&] { viewObject_ = Obj; });
}

HRESULT TSrvReportTemplate::ActivateInterfaceRaw(const Variant& Params) {
    return SafeCallBody(this, [&] { ActivateInterface(Params); });
}

// ---- operations

void TSrvReportTemplate::Set_Project(IUnknown* Project) {
    // Once ReleaseReportTemplateFields has cleared project_, the same project counts as new and is
    // tuned again.
    if (Project == project_.Get()) return;
    project_ = Project;
    // Null has already released the old project above; it brings no tuning and no event.
    if (!Project) return;
    if (ComPtr<IObjTuner> tuner = QueryTo<IObjTuner>(Project)) {
        ComPtr<ISysObject> sys(new TSysObject(nullptr, VCLComObject()));
        for (Integer i = ComponentCount() - 1; i >= 0; --i) {
            // Tuning may remove components, so the index is checked again on each pass. With five
            // components, if tuning index 4 leaves only two, indexes 3 and 2 are skipped and work
            // goes on at 1.
            if (i >= ComponentCount()) continue;
            sys->PtrData(WideString(), Components(i));
            Integer answer = 0;
            // A failing HRESULT raises here, which ends the loop before the remaining components
            // and before OnInitializeItf.
            SafeCallCheck(tuner->TuneObject(sys.Get(), Null, &answer));
        }
    }
    if (OnInitializeItf) OnInitializeItf(this);
}

void TSrvReportTemplate::Set_Parent(IUnknown* Parent) {
    parent_ = Parent;
}

bool TSrvReportTemplate::CanAction(Integer Id) {
    // Keep this list in step with the cases of ExecAction, which raises for an id it has no case
    // for.
    return Id == 1 || Id == 3 || Id == 4 || Id == axMenuCommand || Id == 102;
}

Variant TSrvReportTemplate::ExecAction(Integer Id, const Variant& Params) {
    switch (Id) {
        case 1:
            if (DoPrimary) DoPrimary(this);
            return Variant();
        case 3: {
            // The references go also when closing the data fails.
            TScopeExit cleanup([this] { AxCleanup(this); });
            // This is a virtual call, so descendants close their data while project_ and parent_
            // are still held; the guard runs only when the block is left.
            CloseConnections();
            return Variant();
        }
        case 4:
            ActivateInterface(Params);
            return Variant();
        case axMenuCommand:
            return Variant(MenuCommand(Params.AsInteger(), 0));
        case 102:
            return Variant(CanAccess(Params.AsString()));
        default:
            throw Exception(Format(_err_NoAction, {Id}));
    }
}

void TSrvReportTemplate::ActivateInterface(const Variant&) {
    if (OnActivateInterface) OnActivateInterface(this);
}

void TSrvReportTemplate::CloseConnections() {
    LogFmt("%s(%p) Class.Done", {ClassName(), TVarRec::Ptr(this)});
}

bool TSrvReportTemplate::CanAccess(const AnsiString& Right) {
    return access_->CanAccess(Right);
}

void TSrvReportTemplate::SetDefAccess(TStrings* Value) {
    // Only the contents change. access_ was constructed with this list's address, so the list
    // object itself must not be replaced.
    if (Value) defAccess_->Assign(Value);
}

TMainMenu* TSrvReportTemplate::GetMenu() const {
    // Reading the property can change state: a menu waiting in placed_ is adopted at this point.
    TakePlacedMenu();
    return menu_;
}

void TSrvReportTemplate::SetMenu(TMainMenu* Value) {
    // Any explicit assignment, null included, discards the waiting components, so a menu placed
    // earlier cannot take over afterwards.
    placed_.clear();
    if (Value == menu_) return;
    if (menu_) menu_->RemoveFreeNotification(const_cast<TSrvReportTemplate*>(this));
    menu_ = Value;
    // The notification lets Notification clear menu_ when a menu owned elsewhere is freed.
    if (menu_) menu_->FreeNotification(this);
}

void TSrvReportTemplate::TakePlacedMenu() const {
    if (menu_ || placed_.empty()) return;
    // Entries are tried in the order they were placed, and one qualifies only while this module
    // owns it.
    for (TComponent* c : placed_) {
        if (c->Owner() != this) continue;
        if (auto* m = As<TMainMenu>(c)) {
            // SetMenu empties placed_ and so invalidates this loop's iterator; the return must
            // follow at once.
            const_cast<TSrvReportTemplate*>(this)->SetMenu(m);
            return;
        }
    }
}

void TSrvReportTemplate::Notification(TComponent* AComponent, TOperation Operation) {
    // Runs before the new component is queued, because components placed earlier may have finished
    // construction by now. A menu adopted here during its own removal is cleared again below.
    TakePlacedMenu();
    TdmStvReport::Notification(AComponent, Operation);
    // Both menu_ and placed_ hold plain pointers, so a removed component has to leave both or it
    // would dangle.
    if (Operation == opRemove) {
        if (AComponent == menu_) menu_ = nullptr;
        std::erase(placed_, AComponent);
    } else if (!menu_ && !ComponentState().Contains(csDestroying)) {
        placed_.push_back(AComponent);
    }
}

void TSrvReportTemplate::Log(const AnsiString& Text) {
    if (log_) log_->Log(Text, LogLevelMessage);
}

void TSrvReportTemplate::LogFmt(const AnsiString& Format, TVarRecs Args) {
    if (log_) log_->LogFmt(Format, Args, LogLevelMessage);
}

void ReleaseReportTemplateFields(TObject* Obj) {
    // The cast is unchecked, so this function may be registered only for TSrvReportTemplate, as
    // dmSrvReportTemplate_Init does; descendants fit as well.
    auto* r = static_cast<TSrvReportTemplate*>(Obj);
    r->project_ = nullptr;
    r->viewObject_ = nullptr;
    r->parent_ = nullptr;
}

const TPropTable& TSrvReportTemplate::StaticPropTable() {
    // Built on the first call and linked to the parent's table, which keeps inherited properties
    // reachable. The strings are the published names and may differ from the accessors: "HelpURL"
    // is read through HelpUrl.
    static const TPropTable table{
        &TdmStvReport::StaticPropTable(),
        {
            PublishedProp<&TSrvReportTemplate::InplaceParams,
                          &TSrvReportTemplate::SetInplaceParams>("InplaceParams", 0),
            PublishedProp<&TSrvReportTemplate::DefAccess, &TSrvReportTemplate::SetDefAccess>(
                "DefAccess"),
            PublishedProp<&TSrvReportTemplate::ViewGUID, &TSrvReportTemplate::SetViewGUID>(
                "ViewGUID"),
            PublishedProp<&TSrvReportTemplate::GetMenu, &TSrvReportTemplate::SetMenu>("Menu"),
            PublishedProp<&TSrvReportTemplate::HelpUrl, &TSrvReportTemplate::SetHelpUrl>("HelpURL"),
            PublishedProp<&TSrvReportTemplate::HelpSubPath, &TSrvReportTemplate::SetHelpSubPath>(
                "HelpSubPath"),
            PublishedProp<&TSrvReportTemplate::AboutStr, &TSrvReportTemplate::SetAboutStr>(
                "AboutStr"),
        }};
    return table;
}

void dmSrvReportTemplate_Init() {
    RegisterAxFields(TSrvReportTemplate::StaticClass(), &ReleaseReportTemplateFields);
}
