/*
 * Provides the base of form pages exposed as COM objects: class id lookup, factory registration,
 * and the page's project, parent, properties and actions. The Raw methods are the COM side; most
 * run their plain counterpart inside SafeCallBody, which keeps exceptions from crossing the
 * interface. Property calls ask the page's event first and fall back to published properties.
 * MapUserAction fills one action list, which CanAction, ExecAction and the dispatcher all read.
 * Setting a project formats the page's components and, if the project offers a tuner, has each one
 * tuned.
 */
#include "modules/ax_Base.h"

#include <map>
#include <mutex>

#include "core/zvLog.h"
#include "core/zvSysFile.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"

// ---- class operations

namespace {
std::mutex gAxInfoLock;
// A function-local map is built on first use, so classes can register during static initialisation
// whatever the order of the source files. Callers hold gAxInfoLock.
std::map<TClass, TAxInfoProc>& AxInfos() {
    static std::map<TClass, TAxInfoProc> m;
    return m;
}
}  // namespace

void RegisterAxInfo(TClass cls, TAxInfoProc GetAxInfo) {
    std::lock_guard<std::mutex> g(gAxInfoLock);
    AxInfos()[cls] = GetAxInfo;
}

// Walks from the class up through its parents, and the nearest registered one wins; a derived
// class without its own entry therefore gets its ancestor's id. With none registered the answer is
// GUID_NULL.
TCLSID AxClassIdOf(TClass cls) {
    TAxInfoProc proc = nullptr;
    {
        std::lock_guard<std::mutex> g(gAxInfoLock);
        for (TClass c = cls; c && !proc; c = c->Parent) {
            auto it = AxInfos().find(c);
            if (it != AxInfos().end()) proc = it->second;
        }
    }
    TCLSID id = GUID_NULL;
    // Called after the lock is released: the mutex is not recursive, so a callback that registers
    // or looks up a class would otherwise block itself.
    if (proc) proc(id);
    return id;
}

// ---- registration

TComObject* TActiveFormFactoryEx::CreateComObject(IUnknown* Controller) {
    try {
        return TActiveFormFactory::CreateComObject(Controller);
    } catch (const Exception& e) {
        LogFmt("DAX Error: creating class %s: %s", {GUIDToString(ClassID()), e.Message()},
               LogLevelError);
        // Rethrows the same exception; this override only adds the log entry.
        throw;
    }
}

void TActiveFormFactoryEx::UpdateRegistry(bool Register) {
    // Internal classes are not created from outside by COM, so they get no registry keys.
    if (Instancing() == ciInternal || !ComServer()) return;
    const AnsiString g = GUIDToString(ClassID());
    const AnsiString p = ProgID();
    const AnsiString k = ComServer()->ServerKey();
    const AnsiString d = Description();
    const AnsiString classKey = "CLSID\\" + g;
    if (Register) {
        CreateRegKey(classKey, "", d);
        AnsiString file = ComServer()->ServerFileName();
        // A path with a space is quoted, so C:\My Files\a.ocx is stored with quotes around it and
        // C:\a.ocx as it stands.
        if (file.find(' ') != AnsiString::npos) file = "\"" + file + "\"";
        CreateRegKey(classKey + "\\" + k, "", file);
        // COM reads ThreadingModel only for in-process servers, and a missing value already means
        // single-threaded.
        if (ThreadingModel() != tmSingle && ComServer()->IsInprocServer())
            CreateRegKey(classKey + "\\" + k, "ThreadingModel",
                         ThreadingModelName(ThreadingModel()));
        if (!p.empty()) {
            CreateRegKey(p, "", d);
            CreateRegKey(p + "\\Clsid", "", g);
            CreateRegKey(classKey + "\\ProgID", "", p);
        }
    } else {
        if (!p.empty()) {
            DeleteRegKey(classKey + "\\ProgID");
            // Another server may have taken the ProgID since: its keys stay.
            if (AnsiSameText(GetRegStringValue(p + "\\Clsid", ""), g)) {
                DeleteRegKey(p + "\\Clsid");
                DeleteRegKey(p);
            }
        }
        // The subkey goes before its parent, as Windows' plain key deletion refuses a key that
        // still has subkeys.
        DeleteRegKey(classKey + "\\" + k);
        DeleteRegKey(classKey);
    }
}

TActiveFormFactoryEx* RegisterAxBase(TComServer* Server, TComponentClass FormClass,
                                     const TCLSID& ClassId, TThreadingModel ThreadingModel) {
    auto* f = new TActiveFormFactoryEx(
        Server,
        [](TComObjectFactory* factory, IUnknown* controller) -> TActiveFormControl* {
            return new TAxFormControl(factory, controller);
        },
        FormClass, ClassId, 1, AnsiString(), Integer(OLEMISC_SIMPLEFRAME), ThreadingModel);
    f->SetShowErrors(!AppFlag(2));
    return f;
}

// ---- TaxBaseForm

TaxBaseForm::TaxBaseForm(TComponent* AOwner) : TActiveForm(AOwner) {
    TControlStyle style = ControlStyle();
    style >> csCaptureMouse;
    SetControlStyle(style);
    actionList_ = std::make_unique<TStringList>();
    actionList_->SetCaseSensitive(false);
    actionList_->SetDuplicates(dupIgnore);
    // Duplicates are detected in a sorted list only, so dupIgnore depends on this line. Lookups by
    // position must expect the order to change when an action is added.
    actionList_->SetSorted(true);
}

TaxBaseForm::~TaxBaseForm() {
    // The owned components go first: one may still ask the page for its actions.
    DestroyComponents();
}

// The three interfaces handled here are answered from the page without adding a reference; all
// others go to the base.
bool TaxBaseForm::GetInterface(const TIID& IID, void** Obj) {
    if (IID == IAxObject::IID()) {
        *Obj = static_cast<IAxObject*>(this);
        return true;
    }
    if (IID == IAxInfo::IID()) {
        *Obj = static_cast<IAxInfo*>(this);
        return true;
    }
    if (IID == IDispatch::IID()) {
        // The dispatcher counts on its controller, the page: hand it out uncounted too.
        IDispatch* d = GetDispatchImpl();
        *Obj = d;
        return d != nullptr;
    }
    return TActiveForm::GetInterface(IID, Obj);
}

int32_t TaxBaseForm::SafeCallException(const TObject* exceptObject) {
    return HandleSafeCallException(exceptObject, IUnknown::IID(), WideString(), WideString());
}

HRESULT TaxBaseForm::Get_ProjectRaw(IUnknown** Project) {
    if (!Project) return E_POINTER;
    *Project = project_.Get();
    // The caller receives a reference of its own and must release it, as COM requires of returned
    // interfaces. Without a project the answer is a null pointer and S_OK.
    if (*Project) (*Project)->AddRef();
    return S_OK;
}

HRESULT TaxBaseForm::Set_ProjectRaw(IUnknown* Project) {
    return SafeCallBody(this, [&] { Set_Project(Project); });
}

HRESULT TaxBaseForm::Get_ParentRaw(IUnknown** Parent) {
    if (!Parent) return E_POINTER;
    *Parent = parent_.Get();
    if (*Parent) (*Parent)->AddRef();
    return S_OK;
}

HRESULT TaxBaseForm::Set_ParentRaw(IUnknown* Parent) {
    return SafeCallBody(this, [&] { Set_Parent(Parent); });
}

HRESULT TaxBaseForm::CanActionRaw(Integer ActionId, const Variant& Params, WordBool* Enabled) {
    // COM's true is -1, all bits set, not 1.
    return SafeCallBody(this, [&] { *Enabled = CanAction(ActionId, Params) ? -1 : 0; });
}

HRESULT TaxBaseForm::ExecActionRaw(Integer ActionId, const Variant& Params, Variant* Result) {
    return SafeCallBody(this, [&] { *Result = ExecAction(ActionId, Params); });
}

HRESULT TaxBaseForm::Get_PropRaw(const Variant& Id, Variant* Value) {
    return SafeCallBody(this, [&] { *Value = Get_Prop(Id); });
}

HRESULT TaxBaseForm::Set_PropRaw(const Variant& Id, const Variant& Value) {
    return SafeCallBody(this, [&] { Set_Prop(Id, Value); });
}

HRESULT TaxBaseForm::GetResultRaw(const Variant& Id, void* Data, Variant* Result) {
    return SafeCallBody(this, [&] { *Result = GetResult(Id, Data); });
}

namespace {
bool IsNameId(const Variant& Id) {
    return Id.VType() == varOleStr || Id.VType() == varString;
}
}  // namespace

Variant AxGetProperty(TComponent* Self, const Variant& Id, const TOnGetAxProperty& OnGet) {
    Variant value;
    // The event has the first say: when it answers true, its value is returned even for an id that
    // is not a name.
    if (OnGet && OnGet(Self, Id, value)) return value;
    // Numeric and other ids have no published property to match, so the result is Unassigned and
    // not an error.
    if (!IsNameId(Id)) return Variant();
    const AnsiString name = Id.AsString();
    // Answered before the published properties, in any letter case, from the class's registered
    // id.
    if (AnsiSameText(name, "AxCLSID")) return Variant(GUIDToString(AxClassIdOf(Self->ClassType())));
    return GetAxPropValue(Self, name);
}

void AxSetProperty(TComponent* Self, const Variant& Id, const Variant& Value,
                   const TOnSetAxProperty& OnSet) {
    if (OnSet && OnSet(Self, Id, Value)) return;
    // An id that is not a name is silently ignored here, whereas an unknown name raises below.
    if (!IsNameId(Id)) return;
    const AnsiString name = Id.AsString();
    const TPropInfo* info = GetPropInfo(Self, name);
    if (!info) throw EPropertyError(Format(SUnknownProperty, {name}));
    // Outside callers set values, never object references or handlers.
    if (info->Kind == tkClass || info->Kind == tkMethod || info->Kind == tkInterface)
        throw EPropertyError(SInvalidPropertyValue);
    SetPropValue(Self, *info, Value);
}

Variant TaxBaseForm::Get_Prop(const Variant& Id) {
    return AxGetProperty(this, Id, OnGetAxProperty);
}

void TaxBaseForm::Set_Prop(const Variant& Id, const Variant& Value) {
    AxSetProperty(this, Id, Value, OnSetAxProperty);
}

Variant TaxBaseForm::GetResult(const Variant& Id, void* Data) {
    return OnGetResult ? OnGetResult(this, Id, Data) : Variant();
}

// Setting the same project again does nothing. A null project is stored and announced, but no
// component is touched.
void TaxBaseForm::Set_Project(IUnknown* Project) {
    if (Project == project_.Get()) return;
    // Stored before the loop, because SetCompFormat reads project_.
    project_ = Project;
    if (Project) {
        ComPtr<IObjTuner> tuner = QueryTo<IObjTuner>(Project);
        ComPtr<ISysObject> sys;
        // One system object serves the whole loop and is pointed at each component in turn, so a
        // tuner sees the current component only during its call.
        if (tuner) sys = NewSysObject(nullptr);
        for (Integer i = ComponentCount() - 1; i >= 0; --i) {
            // Tuning may remove components. With five of them, if the call for index 4 leaves two,
            // indexes 3 and 2 are skipped and 1 is next.
            if (i >= ComponentCount()) continue;
            TComponent* c = Components(i);
            SetCompFormat(c);
            if (sys) {
                sys->PtrData(WideString(), c);
                const Variant params = Null;
                Integer answer = 0;
                SafeCallCheck(tuner->TuneObject(sys.Get(), params, &answer));
            }
        }
    }
    DoOnSetProjectItf(Project);
}

void TaxBaseForm::Set_Parent(IUnknown* Parent) {
    parent_ = Parent;
}

// Ids of zero or less are allowed without a lookup; a positive id must be in the action list.
bool TaxBaseForm::CanAction(Integer Id, const Variant&) {
    if (Id <= 0) return true;
    for (Integer i = 0; i < actionList_->Count(); ++i)
        if (ActionIdOf(actionList_.get(), i) == Id) return true;
    return false;
}

Variant TaxBaseForm::ExecAction(Integer Id, const Variant& Params) {
    // Action 0 returns the description of the page's actions. Any other id raises here, even one
    // that CanAction accepts.
    if (Id == 0) {
        Integer flags = 0;
        try {
            // Params is an optional flag value: Unassigned, Null or something that does not
            // convert to an integer counts as 0.
            if (!Params.IsEmpty() && !Params.IsNull()) flags = Params.AsInteger();
        } catch (const Exception&) {
            flags = 0;
        }
        return Variant(WideOf(DocActionsOf(actionList_.get(), flags)));
    }
    throw Exception(Format(_err_NoAction, {Id}));
}

// Made on first use and owned by the page. It holds the page's action list itself, so the list
// must outlive it.
IDispatch* TaxBaseForm::GetDispatchImpl() {
    if (!disp_)
        disp_ = std::make_unique<TActionDisp>(static_cast<IAxObject*>(this), actionList_.get(),
                                              ActiveFormControl());
    return disp_.get();
}

void TaxBaseForm::SetCompFormat(TComponent* Component) {
    PrjInitComp(project_.Get(), Component);
}

ComPtr<ISysObject> TaxBaseForm::NewSysObject(TObject* Obj) {
    return ComPtr<ISysObject>(new TSysObject(Obj, static_cast<IAxObject*>(this)));
}

TActiveFormFactoryEx* TaxBaseForm::Register(TComServer* Server, TClass cls,
                                            TThreadingModel ThreadingModel) {
    return RegisterAxBase(Server, cls, AxClassIdOf(cls), ThreadingModel);
}

void TaxBaseForm::MapUserAction(const AnsiString& Name, Integer Id) {
    // The old entry is removed first: the list ignores duplicates, so adding the same name again
    // would keep the old id.
    Integer i = SeekAction(actionList_.get(), ExtractActionName(Name));
    if (i >= 0) actionList_->Delete(i);
    actionList_->AddObject(Name, ActionIdObject(Id));
}

void TaxBaseForm::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_PARENTNOTIFY: {
            const UINT event = UINT(Message.WParam & 0xFFFF);
            // The low word holds the child's event. Creation and destruction are left out; what
            // remains, such as a mouse click in a child window, activates the page.
            if (event != WM_CREATE && event != WM_DESTROY) Perform(WM_ACTIVATE, WA_ACTIVE, 0);
            break;
        }
        // The active control is told first, then the page handles the message as well.
        case CM_CANCELMODE:
            if (TWinControl* c = ActiveControl())
                c->Perform(CM_CANCELMODE, Message.WParam, Message.LParam);
            break;
        default:
            // Dialog codes and keys go straight to the active control: a page inside a host
            // window must not take them for its own dialog handling.
            if (Message.Msg == WM_GETDLGCODE ||
                (Message.Msg >= WM_KEYDOWN && Message.Msg <= 0x0108)) {
                // Without the test against this, a page that is its own active control would call
                // itself endlessly. With no active control the page handles the message itself.
                if (TWinControl* c = ActiveControl(); c && c != this) {
                    c->WndProc(Message);
                    return;
                }
            }
            break;
    }
    TActiveForm::WndProc(Message);
}

// Drops the page's references to the project and the parent. The cast is unchecked, so this may be
// registered only for TaxBaseForm and classes derived from it.
void ReleaseBaseFormFields(TObject* Obj) {
    auto* f = static_cast<TaxBaseForm*>(Obj);
    f->project_ = nullptr;
    f->parent_ = nullptr;
}

const TPropTable& TaxBaseForm::StaticPropTable() {
    static const TPropTable table{&TActiveForm::StaticPropTable(), {}};
    return table;
}

// Must run before the release of a page's fields is needed, since it ties ReleaseBaseFormFields to
// the class.
void ax_Base_Init() {
    RegisterAxFields(TaxBaseForm::StaticClass(), &ReleaseBaseFormFields);
}
