/*
 * Carries late-bound calls in both directions. On the calling side, DispatchInvoke resolves names
 * to ids, packs the arguments into a DISPPARAMS block, calls Invoke and turns a failing HRESULT
 * into an exception through DispatchError. On the serving side, TDispatchObject looks the member
 * up in members_, unpacks the same kind of block into a TDispCall by parameter position and runs
 * the handler under SafeCallBody. An exception there leaves error information on the thread, which
 * Invoke moves into the caller's EXCEPINFO.
 */
#include "platform/com/Dispatch.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Locale.h"

ComPtr<IDispatch> VarToDispatch(const Variant& v) {
    Variant d = VarAsType(v, varDispatch);
    return ComPtr<IDispatch>(static_cast<IDispatch*>(d.AsUnknown()));
}

ComPtr<IUnknown> VarToInterface(const Variant& v) {
    Variant u = VarAsType(v, varUnknown);
    return ComPtr<IUnknown>(u.AsUnknown());
}

void DispatchError(HRESULT hr, EXCEPINFO& e) {
    if (hr == DISP_E_EXCEPTION) {
        if (e.pfnDeferredFillIn) e.pfnDeferredFillIn(&e);
        // scode wins when it is set; otherwise the 16-bit wCode becomes the error code. The
        // fill-in has to run first because it may supply either of them, or the texts.
        HRESULT code = e.scode != 0 ? e.scode : HRESULT(e.wCode);
        AnsiString msg = AnsiOf(e.bstrDescription);
        if (msg.empty()) msg = SysErrorMessage(code);
        throw EOleException(msg, code, AnsiOf(e.bstrSource), AnsiOf(e.bstrHelpFile),
                            Integer(e.dwHelpContext));
    }
    OleCheck(hr);
    throw EOleSysError(SysErrorMessage(hr), hr);  // a success code never comes here
}

Variant DispatchInvoke(IDispatch* disp, const AnsiString& name, WORD flags, std::span<Variant> args,
                       std::span<const bool> byRef, std::span<const AnsiString> namedArgs) {
    if (!disp) OleCheck(E_POINTER);
    std::vector<WideString> names;
    names.reserve(1 + namedArgs.size());
    names.push_back(WideOf(name));
    for (const AnsiString& n : namedArgs) names.push_back(WideOf(n));
    std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
    OleCheck(disp->GetIDsOfNames(IID_NULL, names.data(), UINT(names.size()), LOCALE_USER_DEFAULT,
                                 ids.data()));

    // rgvarg holds the arguments last first; the named ones (the tail in source order) lead.
    const size_t n = args.size();
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    std::vector<Variant> rg(n);
    std::vector<DISPID> named;
    for (size_t i = 0; i < n; ++i) {
        // With three arguments, args[0] lands in rg[2] and args[2] in rg[0]. A by-reference slot
        // points at the caller's own Variant, so the member's write reaches args[i] directly.
        Variant& slot = rg[n - 1 - i];
        if (i < byRef.size() && byRef[i])
            slot = Variant::OfByRef(varVariant, &args[i]);
        else
            slot = args[i];
    }
    // A put's value (the last argument) is named DISPID_PROPERTYPUT; named arguments are the
    // ones before it.
    if (put && n > 0) named.push_back(DISPID_PROPERTYPUT);
    if (named.size() + namedArgs.size() > n) OleCheck(E_INVALIDARG);
    // ids[0] belongs to the member, so the argument names start at ids[1]. They go in backwards to
    // match rg: for args 1, 2, 3 with the last two named x and y, rg is 3, 2, 1 and named is y, x.
    // In a put, the value keeps entry 0 and the names follow.
    for (size_t k = 0; k < namedArgs.size(); ++k) named.push_back(ids[namedArgs.size() - k]);

    DISPPARAMS params;
    params.rgvarg = rg.data();
    params.cArgs = UINT(n);
    params.rgdispidNamedArgs = named.empty() ? nullptr : named.data();
    params.cNamedArgs = UINT(named.size());
    Variant result;
    EXCEPINFO excep;
    UINT argErr = 0;
    HRESULT hr = disp->Invoke(ids[0], IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                              put ? nullptr : &result, &excep, &argErr);
    if (Failed(hr)) DispatchError(hr, excep);
    return result;
}

// ---- TDispatchObject ----------------------------------------------------------------------

Variant& TDispCall::PutValue() {
    if (!put_) OleCheck(DISP_E_PARAMNOTFOUND);
    return *put_;
}

void TDispatchObject::AddMember(const AnsiString& name, DISPID id, THandler handler,
                                std::vector<AnsiString> params) {
    // Growing the table can move its entries, so a TMember pointer from FindById or FindByName
    // does not outlive this call. With a repeated name or id, the entry added first is the one
    // found.
    members_.push_back({name, id, std::move(handler), std::move(params)});
}

bool TDispatchObject::GetInterface(const TIID& iid, void** obj) {
    if (iid == IUnknown::IID() || iid == IDispatch::IID()) {
        // Both ids get the same IDispatch pointer, which gives the object one IUnknown identity;
        // converting before the store into a void* selects the right base subobject.
        IDispatch* p = this;
        p->AddRef();
        *obj = p;
        return true;
    }
    return TInterfacedObject::GetInterface(iid, obj);
}

int32_t TDispatchObject::SafeCallException(const TObject* exceptObject) {
    return HandleSafeCallException(exceptObject, IDispatch::IID(), WideOf(ClassName()),
                                   WideString());
}

HRESULT TDispatchObject::GetTypeInfoCount(UINT* pctinfo) {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

HRESULT TDispatchObject::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
    if (ppTInfo) *ppTInfo = nullptr;
    return E_NOTIMPL;
}

const TDispatchObject::TMember* TDispatchObject::FindById(DISPID id) const {
    for (const TMember& m : members_)
        if (m.Id == id) return &m;
    return nullptr;
}

const TDispatchObject::TMember* TDispatchObject::FindByName(const AnsiString& name) const {
    for (const TMember& m : members_)
        if (AnsiSameText(m.Name, name)) return &m;
    return nullptr;
}

HRESULT TDispatchObject::GetIDsOfNames(const TIID&, const WideString* names, UINT cNames, LCID,
                                       DISPID* ids) {
    if (!names || !ids || cNames == 0) return E_INVALIDARG;
    for (UINT i = 0; i < cNames; ++i) ids[i] = DISPID_UNKNOWN;
    const TMember* m = FindByName(AnsiOf(names[0]));
    if (!m) return DISP_E_UNKNOWNNAME;
    ids[0] = m->Id;
    HRESULT hr = S_OK;
    // A parameter's id is its index in Params: with Params {Row, Col}, asking for the member and
    // Col gives the member's Id and 1. An unknown parameter name fails the call, yet the other ids
    // are still filled in.
    for (UINT i = 1; i < cNames; ++i) {
        AnsiString p = AnsiOf(names[i]);
        for (size_t k = 0; k < m->Params.size(); ++k)
            if (AnsiSameText(m->Params[k], p)) ids[i] = DISPID(k);
        if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT TDispatchObject::Invoke(DISPID member, const TIID&, LCID, WORD flags, DISPPARAMS* params,
                                Variant* result, EXCEPINFO* excepInfo, UINT* argErr) {
    const TMember* m = FindById(member);
    if (!m) return DISP_E_MEMBERNOTFOUND;
    DISPPARAMS none;
    if (!params) params = &none;
    // Checked before the subtraction below, where more named than total arguments would wrap the
    // unsigned count.
    if (params->cNamedArgs > params->cArgs || (params->cArgs && !params->rgvarg) ||
        (params->cNamedArgs && !params->rgdispidNamedArgs))
        return E_INVALIDARG;

    TDispCall call;
    call.flags_ = flags;
    // A reference to a Variant is followed so that the handler reads and writes the target. A
    // typed reference (an Integer's storage, say) gets a Variant of its value for the handler,
    // written back through the reference after the call.
    struct TTyped {
        Variant* Ref;
        Variant Value;
        UINT Arg;
    };
    // The handler keeps pointers to the values: room for every argument is made before
    // the first one goes in (only when there is one).
    std::vector<TTyped> typed;
    HRESULT refError = S_OK;
    auto target = [&](Variant& v, UINT arg) -> Variant* {
        Variant* t = &v;
        // Follows at most 8 nested Variant references, which also ends a cycle. A chain still on a
        // Variant reference after that, because of a null pointer or the limit, is passed as it
        // stands.
        for (int depth = 0;
             t->VType() == (varByRef | varVariant) && t->Data().VPointer && depth < 8; ++depth)
            t = static_cast<Variant*>(t->Data().VPointer);
        if (!(t->VType() & varByRef) || t->VType() == (varByRef | varVariant)) return t;
        try {
            if (typed.capacity() == 0) typed.reserve(params->cArgs);
            typed.push_back({t, VarCopyInd(*t), arg});
        } catch (const EVariantError&) {
            if (refError == S_OK && argErr) *argErr = arg;
            // The error is kept, not returned at once, so an invalid named argument found later is
            // reported in its place; the handler does not run in either case.
            refError = DISP_E_TYPEMISMATCH;
            return t;
        }
        return &typed.back().Value;
    };
    const UINT named = params->cNamedArgs;
    const UINT positional = params->cArgs - named;
    std::vector<Variant*> byPos(positional, nullptr);
    // Positional arguments sit behind the named ones, last first: with cArgs 3 and one named,
    // byPos[0] comes from rgvarg[2] and byPos[1] from rgvarg[1].
    for (UINT i = 0; i < positional; ++i)
        byPos[i] = target(params->rgvarg[params->cArgs - 1 - i], params->cArgs - 1 - i);
    for (UINT k = 0; k < named; ++k) {
        DISPID id = params->rgdispidNamedArgs[k];
        Variant* v = target(params->rgvarg[k], k);
        if (id == DISPID_PROPERTYPUT) {
            call.put_ = v;
            continue;
        }
        if (id < 0 || size_t(id) >= m->Params.size()) {
            if (argErr) *argErr = k;
            return DISP_E_PARAMNOTFOUND;
        }
        if (byPos.size() <= size_t(id)) byPos.resize(size_t(id) + 1, nullptr);
        if (byPos[size_t(id)]) {
            if (argErr) *argErr = k;
            return DISP_E_PARAMNOTFOUND;
        }
        byPos[size_t(id)] = v;
    }
    // A gap left by named arguments is an omitted parameter, as the platform passes it.
    std::vector<Variant> omitted;
    for (size_t i = 0; i < byPos.size(); ++i)
        if (!byPos[i]) {
            // Sized once, because byPos keeps the addresses of its elements. With one positional
            // argument and id 2 named, only entry 1 is filled here; parameters after the last
            // supplied one get no entry.
            if (omitted.empty()) omitted.resize(byPos.size());
            omitted[i] = Variant::OfError(DISP_E_PARAMNOTFOUND);
            byPos[i] = &omitted[i];
        }
    call.args_ = std::move(byPos);
    if (Failed(refError)) return refError;

    Variant value;
    // call holds pointers into typed and omitted, so both must outlive the handler. If it raises,
    // no typed reference is written back.
    HRESULT hr = SafeCallBody(this, [&] { value = m->Handler(call); });
    if (Succeeded(hr)) {
        // What the handler left in a typed reference goes back in the reference's type; one
        // that does not convert fails the call (the reference keeps its old value).
        for (const TTyped& t : typed) {
            // The loop goes on after a failure, so DISP_E_TYPEMISMATCH can come with other
            // references already updated; argErr names the first that failed, and result is left
            // untouched.
            try {
                VarPutInd(*t.Ref, t.Value);
            } catch (const EVariantError&) {
                if (refError == S_OK && argErr) *argErr = t.Arg;
                refError = DISP_E_TYPEMISMATCH;
            }
        }
        if (Failed(refError)) return refError;
        if (result) *result = std::move(value);
        return S_OK;
    }
    if (excepInfo) {
        *excepInfo = EXCEPINFO();
        // hr is a failure here, hence nonzero, so DispatchError on the calling side takes the code
        // from scode and not from wCode.
        excepInfo->scode = hr;
        ComPtr<IErrorInfo> info;
        if (GetErrorInfo(0, info.Put()) == S_OK && info) {
            info->GetSource(&excepInfo->bstrSource);
            info->GetDescription(&excepInfo->bstrDescription);
            info->GetHelpFile(&excepInfo->bstrHelpFile);
            info->GetHelpContext(&excepInfo->dwHelpContext);
        }
    }
    return DISP_E_EXCEPTION;
}
