/*
 * Runs a modal form on behalf of a host, which drives it through COM methods or numbered actions.
 * The Raw methods pass through SafeCallBody to virtual operations, so a derived module changes
 * behaviour by overriding the operation and not the COM entry. ExecAction leads to the same
 * operations by number, and actionList_ maps action names to those numbers for CanAction and the
 * late-bound dispatcher. The project and parent references are held by the form and can be dropped
 * early by the registered release function.
 */
#include "modules/ax_ModalTemplate.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"

// An error variant counts as given here, although AxIdOmitted treats it as omitted. An empty
// string is given too.
bool AxGiven(const Variant& v) {
    return !v.IsEmpty() && !v.IsNull();
}

TaxModalTemplate::TaxModalTemplate(TComponent* AOwner) : TaxModalFormBase(AOwner) {
    actionList_ = std::make_unique<TStringList>();
    actionList_->SetCaseSensitive(false);
    // Ignoring duplicates works only in a sorted list, so it depends on the sorting switched on
    // below. Adding a name twice, in whatever letter case, then keeps the first entry.
    actionList_->SetDuplicates(dupIgnore);
    actionList_->SetSorted(true);
    if (!ComponentState().Contains(csDesigning)) {
        // Without an application log, or at design time, log_ stays null and Log and LogFmt do
        // nothing.
        if (AppLog) log_ = AppLog->CloneFor(StaticClass());
        LogFmt("%s(%p) Class.Create", {ClassName(), TVarRec::Ptr(this)});
    }
    MapAxActions(actionList_.get(), {1, 3, 4, 5, 100, 103});
    // Both names carry the same number, so either one leads to action 800.
    actionList_->AddObject("ShowModal", ActionIdObject(axShowModal));
    actionList_->AddObject("ПоказатьМодально"_z, ActionIdObject(axShowModal));
}

TaxModalTemplate::~TaxModalTemplate() {
    LogFmt("%s(%p) Class.Destroy", {ClassName(), TVarRec::Ptr(this)});
    // The owned components go first: one may still ask the module for its actions.
    DestroyComponents();
}

bool TaxModalTemplate::GetInterface(const TIID& IID, void** Obj) {
    void* p = nullptr;
    // IModalForm also serves for IAxObject and IAxPage, which it extends. The pointer is returned
    // without a reference being added.
    if (IID == IAxObject::IID() || IID == IAxPage::IID() || IID == IModalForm::IID())
        p = static_cast<IModalForm*>(this);
    else if (IID == IAxInfo::IID())
        p = static_cast<IAxInfo*>(this);
    else if (IID == IDispatch::IID())
        p = GetDispatchImpl();  // counts on its controller, this module: uncounted too
    if (p) {
        *Obj = p;
        return true;
    }
    return TaxModalFormBase::GetInterface(IID, Obj);
}

// ---- contract methods

HRESULT TaxModalTemplate::Get_ProjectRaw(IUnknown** Project) {
    if (!Project) return E_POINTER;
    *Project = project_.Get();
    // The caller receives its own reference and must release it. Having no project is a success
    // with a null result.
    if (*Project) (*Project)->AddRef();
    return S_OK;
}

HRESULT TaxModalTemplate::Set_ProjectRaw(IUnknown* Project) {
    return SafeCallBody(this, [&] { Set_Project(Project); });
}

HRESULT TaxModalTemplate::Get_ParentRaw(IUnknown** Parent) {
    if (!Parent) return E_POINTER;
    *Parent = parent_.Get();
    if (*Parent) (*Parent)->AddRef();
    return S_OK;
}

HRESULT TaxModalTemplate::Set_ParentRaw(IUnknown* Parent) {
    return SafeCallBody(this, [&] { Set_Parent(Parent); });
}

HRESULT TaxModalTemplate::CanActionRaw(Integer ActionId, const Variant&, WordBool* Enabled) {
    return SafeCallBody(this, [&] { *Enabled = CanAction(ActionId) ? -1 : 0; });
}

HRESULT TaxModalTemplate::ExecActionRaw(Integer ActionId, const Variant& Params, Variant* Result) {
    return SafeCallBody(this, [&] { *Result = ExecAction(ActionId, Params); });
}

HRESULT TaxModalTemplate::ActivateInterfaceRaw(const Variant& Params) {
    return SafeCallBody(this, [&] { ActivateInterface(Params); });
}

HRESULT TaxModalTemplate::DeactivateInterfaceRaw() {
    return SafeCallBody(this, [&] { DeactivateInterface(); });
}

HRESULT TaxModalTemplate::CanClosePageRaw(WideString* Msg, Integer ModalResult,
                                          WordBool* CanClose) {
    return SafeCallBody(this, [&] {
        bool can = false;
        *Msg = WideOf(CanClosePage(ModalResult, can));
        *CanClose = can ? -1 : 0;
    });
}

HRESULT TaxModalTemplate::ShowRaw() {
    return SafeCallBody(this, [&] { Show(); });
}

HRESULT TaxModalTemplate::HideRaw() {
    return SafeCallBody(this, [&] { Hide(); });
}

HRESULT TaxModalTemplate::ShowModalRaw(Integer* ModalResult) {
    // Blocks until the form is closed and then passes on its modal result.
    return SafeCallBody(this, [&] { *ModalResult = Integer(TCustomForm::ShowModal()); });
}

HRESULT TaxModalTemplate::CloseModalRaw(Integer ModalResult) {
    return SafeCallBody(this, [&] { CloseModal(ModalResult); });
}

HRESULT TaxModalTemplate::Get_PropRaw(const Variant&, Variant* Value) {
    if (!Value) return E_POINTER;
    *Value = Variant();
    return S_OK;
}

HRESULT TaxModalTemplate::Set_PropRaw(const Variant&, const Variant&) {
    return S_OK;
}

HRESULT TaxModalTemplate::GetResultRaw(const Variant& Id, void* Data, Variant* Result) {
    return SafeCallBody(this, [&] { *Result = GetResult(Id, Data); });
}

// ---- operations

Variant TaxModalTemplate::GetResult(const Variant& Id, void* Data) {
    return OnGetResult ? OnGetResult(this, Id, Data) : Variant();
}

void TaxModalTemplate::Set_Project(IUnknown* Project) {
    // Compared before project_ is overwritten, since afterwards the old and new project could not
    // be told apart. The event fires after the store, so its handler can already read Get_Project.
    const bool fresh = Project && Project != project_.Get();
    project_ = Project;
    if (fresh && OnInitializeItf) OnInitializeItf(this);
    // Tests the stored project, not the argument, because the handler may have changed it.
    if (!project_) return;
    for (Integer i = 0; i < ComponentCount(); ++i) SetCompFormat(Components(i));
}

void TaxModalTemplate::Set_Parent(IUnknown* Parent) {
    parent_ = Parent;
}

bool TaxModalTemplate::CanAction(Integer Id) {
    if (Id <= 0) return true;
    // The list is sorted by name, so finding a number takes a full scan. For example, 800 is found
    // through the ShowModal entries, while 7 gives false unless a derived module adds it.
    for (Integer i = 0; i < actionList_->Count(); ++i)
        if (ActionIdOf(actionList_.get(), i) == Id) return true;
    return false;
}

Variant TaxModalTemplate::ExecAction(Integer Id, const Variant& Params) {
    switch (Id) {
        case 1:
            ExecPrimary();
            return Variant();
        case 3:
            // A virtual call, so a derived module's own clean-up runs for action 3 as well.
            CloseConnections();
            return Variant();
        case 4:
            ActivateInterface(Params);
            return Variant();
        case 5:
            DeactivateInterface();
            return Variant();
        case 100:
            // A fixed answer that does not ask CanClosePage.
            return Variant(true);
        case 103:
            // Unassigned or Null only reads the caption, while an empty string clears it.
            if (AxGiven(Params)) SetCaption(Params.AsString());
            return Variant(WideOf(Caption()));
        case axShowModal:
            return Variant(Integer(TCustomForm::ShowModal()));
        default:
            // Derived modules handle their own numbers first and pass the rest down, so a number
            // nobody handles ends in this exception.
            throw Exception(Format(_err_NoAction, {Id}));
    }
}

void TaxModalTemplate::ActivateInterface(const Variant&) {
    if (OnActivateInterface) OnActivateInterface(this);
}

void TaxModalTemplate::DeactivateInterface() {
    if (OnDeactivateInterface) OnDeactivateInterface(this);
}

AnsiString TaxModalTemplate::CanClosePage(Integer, bool& CanClose) {
    CanClose = true;
    return AnsiString();
}

void TaxModalTemplate::CloseModal(Integer ModalResult) {
    Close();
    // Set after Close so that the caller's value is the last one written to the modal result.
    SetModalResult(TModalResult(ModalResult));
}

void TaxModalTemplate::CloseConnections() {
    LogFmt("%s(%p) Class.Done", {ClassName(), TVarRec::Ptr(this)});
}

void TaxModalTemplate::SetCompFormat(TComponent* Component) {
    PrjInitComp(project_.Get(), Component);
}

void TaxModalTemplate::ExecPrimary() {
    if (DoPrimary) DoPrimary(this);
}

IDispatch* TaxModalTemplate::GetDispatchImpl() {
    // Made once and kept by the module. It holds a plain pointer to actionList_, which is declared
    // before disp_ and therefore outlives it.
    if (!disp_)
        disp_ = std::make_unique<TActionDisp>(static_cast<IModalForm*>(this), actionList_.get(),
                                              static_cast<IModalForm*>(this));
    return disp_.get();
}

void TaxModalTemplate::Log(const AnsiString& Text) {
    if (log_) log_->Log(Text, LogLevelMessage);
}

void TaxModalTemplate::LogFmt(const AnsiString& Format, TVarRecs Args) {
    if (log_) log_->LogFmt(Format, Args, LogLevelMessage);
}

// Obj must be a TaxModalTemplate, as the cast is unchecked. Clearing references that are already
// null has no effect, so a repeated call does no harm.
void ReleaseModalTemplateFields(TObject* Obj) {
    auto* f = static_cast<TaxModalTemplate*>(Obj);
    f->project_ = nullptr;
    f->parent_ = nullptr;
}

// Must run before the release function above can be found for this class.
void ax_ModalTemplate_Init() {
    RegisterAxFields(TaxModalTemplate::StaticClass(), &ReleaseModalTemplateFields);
}
