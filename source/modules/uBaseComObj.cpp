/*
 * Makes component classes creatable as COM objects, and turns failed COM calls into exceptions. A
 * TCompObjectFactory builds a TCompPlug, which creates and owns the component, passes interface
 * requests to it and counts the references itself. TActionDisp adds access by name: action names
 * become ids above AxDispBase, which Invoke sends to the controller's IAxObject, and whatever it
 * does not handle goes to the inner object's IDispatch. CheckOleCall reports through a replaceable
 * handler that uBaseComObj_Init installs.
 */
#include "modules/uBaseComObj.h"

#include "core/zvCom.h"
#include "core/zvSysFile.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"

TAxErrHandler AxErrHandler = nullptr;

void DefaultAxErrHandler(HRESULT Code, Integer) {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) {
        // GetErrorInfo hands over a counted reference and clears the thread's error object. Attach
        // takes that reference without adding one, and it is released when the throw leaves the
        // block.
        ComPtr<IErrorInfo> held = ComPtr<IErrorInfo>::Attach(info);
        WideString description;
        held->GetDescription(&description);
        throw EAxException(AnsiOf(description));
    }
    AnsiString suffix;
    // With an exception in progress, its message follows on a second line; otherwise 0x80004005
    // gives just "Ax call error code 80004005".
    if (Exception* current = ExceptObject()) suffix = "\r\n" + current->Message();
    // An HRESULT is shown as the unsigned 32-bit code ("80004005", never a sign).
    throw EAxException(Format("Ax call error code %.8x%s", {Int64(uint32_t(Code)), suffix}));
}

void CheckOleCall(HRESULT Code) {
    // Every nonzero code is reported, including success codes such as S_FALSE (1). Without a
    // handler the code is ignored.
    if (Code != 0 && AxErrHandler) AxErrHandler(Code, 0);
}

void uBaseComObj_Init() {
    static bool installed = false;
    // The flag keeps a repeated call from overwriting a handler that was set after the first one.
    if (!installed) {
        installed = true;
        AxErrHandler = &DefaultAxErrHandler;
    }
}

// ---- plain module classes

namespace {
void LogCreateFailure(const TCLSID& classId, const Exception& e) {
    LogFmt("DAX Error: creating class %s: %s", {GUIDToString(classId), e.Message()}, LogLevelError);
}
}  // namespace

TCompObjectFactory::TTypeDoc TCompObjectFactory::LookUp(TComServer* Server, const TCLSID& ClassID) {
    ITypeLib* lib = Server ? Server->TypeLib() : nullptr;
    // Name and description come from the type library, so a server without one cannot register a
    // class this way and raises.
    if (!lib) throw EOleSysError(SysErrorMessage(TYPE_E_CANTLOADLIBRARY), TYPE_E_CANTLOADLIBRARY);
    ITypeInfo* raw = nullptr;
    OleCheck(lib->GetTypeInfoOfGuid(ClassID, &raw));
    ComPtr<ITypeInfo> info = ComPtr<ITypeInfo>::Attach(raw);
    WideString name, doc;
    OleCheck(info->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr));
    return {AnsiOf(name), AnsiOf(doc)};
}

// Delegating lets a single LookUp supply both strings before the base class is constructed.
TCompObjectFactory::TCompObjectFactory(TComServer* Server, TComponentClass ImplClass,
                                       const TCLSID& ClassID, TThreadingModel ThreadingModel)
    : TCompObjectFactory(Server, ImplClass, ClassID, ThreadingModel, LookUp(Server, ClassID)) {}

TCompObjectFactory::TCompObjectFactory(TComServer* Server, TComponentClass ImplClass,
                                       const TCLSID& ClassID, TThreadingModel ThreadingModel,
                                       const TTypeDoc& Doc)
    : TComObjectFactory(
          Server,
          [](TComObjectFactory* f, IUnknown* controller) -> TComObject* {
              return new TCompPlug(f, controller);
          },
          ClassID, Doc.Name, Doc.Description, ciMultiInstance, ThreadingModel),
      implClass_(ImplClass) {
    SetShowErrors(!AppFlag(2));
}

TComObject* TCompObjectFactory::CreateComObject(IUnknown* Controller) {
    try {
        return TComObjectFactory::CreateComObject(Controller);
    } catch (const Exception& e) {
        LogCreateFailure(ClassID(), e);
        // The bare throw passes on the original exception with its type intact; this level only
        // adds the log entry.
        throw;
    }
}

TCompPlug::~TCompPlug() {
    if (component_) {
        // The link is cut first, so the component no longer refers to the plug while it is being
        // destroyed.
        component_->SetVCLComObject(nullptr);
        delete component_;
    }
}

void TCompPlug::Initialize() {
    auto* f = static_cast<TCompObjectFactory*>(Factory());
    // Created without an owner, so the plug's destructor is what frees it.
    component_ = CreateComponent(f->ImplClass(), nullptr);
    // The plug's (delegating) IUnknown: references to the component's interfaces count here.
    component_->SetVCLComObject(static_cast<ISupportErrorInfo*>(this));
    TComObject::Initialize();
}

// IUnknown is never taken from the component: COM identity requires one fixed IUnknown pointer per
// object, and that is the plug's. Whatever the component does not answer falls through to the base
// class.
bool TCompPlug::GetInterface(const TIID& IID, void** Obj) {
    // A component hands out its interfaces uncounted; the reference goes to the plug.
    if (component_ && IID != IUnknown::IID() && component_->GetInterface(IID, Obj) && *Obj) {
        static_cast<IUnknown*>(*Obj)->AddRef();
        return true;
    }
    return TComObject::GetInterface(IID, Obj);
}

TCompObjectFactory* RegisterSrv(TComServer* Server, TComponentClass ImplClass,
                                const TCLSID& ClassId, TThreadingModel ThreadingModel) {
    return new TCompObjectFactory(Server, ImplClass, ClassId, ThreadingModel);
}

// ---- TActionDisp

TActionDisp::TActionDisp(IUnknown* Controller, const TStrings* ActionList, IUnknown* Inner)
    : TContainedObject(Controller), actionList_(ActionList), inner_(Inner) {}

bool TActionDisp::GetInterface(const TIID& IID, void** Obj) {
    if (IID == IDispatch::IID()) {
        *Obj = static_cast<IDispatch*>(this);
        // The reference is counted here, unlike in the components' GetInterface, where the plug
        // adds it.
        AddRef();
        return true;
    }
    return TContainedObject::GetInterface(IID, Obj);
}

// Without the self check, the fallbacks in the methods below would forward to themselves without
// end.
ComPtr<IDispatch> TActionDisp::InnerDispatch() const {
    ComPtr<IDispatch> d = QueryTo<IDispatch>(inner_);
    // An inner object that hands out this very dispatcher has no IDispatch of its own.
    if (d.Get() == static_cast<const IDispatch*>(this)) return nullptr;
    return d;
}

DISPID TActionDisp::ActionId(const AnsiString& Name) const {
    Integer i = SeekAction(actionList_, Name);
    if (i < 0) return -1;
    // An action with id 3 becomes AxDispBase + 3, and Invoke subtracts AxDispBase to get 3 back.
    // An unknown name gives -1.
    return AxDispBase + ActionIdOf(actionList_, i);
}

HRESULT TActionDisp::GetTypeInfoCount(UINT* pctinfo) {
    if (ComPtr<IDispatch> d = InnerDispatch()) return d->GetTypeInfoCount(pctinfo);
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

HRESULT TActionDisp::GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) {
    if (ComPtr<IDispatch> d = InnerDispatch()) return d->GetTypeInfo(iTInfo, lcid, ppTInfo);
    if (ppTInfo) *ppTInfo = nullptr;
    return DISP_E_BADINDEX;
}

HRESULT TActionDisp::GetIDsOfNames(const TIID& riid, const WideString* names, UINT cNames,
                                   LCID lcid, DISPID* ids) {
    // Only a request for a single name is looked up here; one that also carries argument names
    // goes straight to the inner object.
    if (cNames == 1 && names && ids) {
        const AnsiString name = AnsiOf(names[0]);
        // "xDoc" is tested first and takes AxDispBase itself, so it wins over an action of the
        // same name.
        const DISPID id = AnsiSameText(name, "xDoc") ? AxDispBase : ActionId(name);
        if (id >= 0) {
            ids[0] = id;
            return S_OK;
        }
    }
    if (ComPtr<IDispatch> d = InnerDispatch())
        return d->GetIDsOfNames(riid, names, cNames, lcid, ids);
    return DISP_E_BADINDEX;
}

HRESULT TActionDisp::Invoke(DISPID member, const TIID& riid, LCID lcid, WORD flags,
                            DISPPARAMS* params, Variant* result, EXCEPINFO* excepInfo,
                            UINT* argErr) {
    // Stands in for null params; static storage makes it all zero, so it reads as a call without
    // arguments.
    static DISPPARAMS none;
    const DISPPARAMS& args = params ? *params : none;
    try {
        if (member == AxDispBase) {
            Integer docFlags = 0;
            // Flags are read only when exactly one argument is given, otherwise they stay 0.
            // VarCopyInd resolves an argument passed by reference.
            if (args.cArgs == 1 && args.rgvarg) docFlags = VarCopyInd(args.rgvarg[0]).AsInteger();
            const AnsiString text = DocActionsOf(actionList_, docFlags);
            if (result) *result = Variant(WideOf(text));
            return S_OK;
        }
        if (member > AxDispBase) {
            if (ComPtr<IAxObject> ax = QueryTo<IAxObject>(Controller())) {
                Variant packed;
                DispArgsToVar(args, packed);
                // An action the controller declines is not an error yet: the call falls through to
                // the inner dispatch with the same id.
                if (ax->CanAction(member - AxDispBase, packed)) {
                    Variant fresh;
                    // The arguments are packed again so that nothing CanAction did to its copy
                    // reaches ExecAction.
                    DispArgsToVar(args, fresh);
                    Variant r = ax->ExecAction(member - AxDispBase, fresh);
                    if (result) *result = r;
                    return S_OK;
                }
            }
        }
        if (ComPtr<IDispatch> d = InnerDispatch())
            return d->Invoke(member, riid, lcid, flags, params, result, excepInfo, argErr);
        return DISP_E_MEMBERNOTFOUND;
    } catch (const Exception& e) {
        // The exception must not cross the COM boundary, so its message travels in excepInfo.
        return DispError(excepInfo, e.Message(), DISP_E_EXCEPTION);
    }
}
