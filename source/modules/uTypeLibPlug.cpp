/*
 * Answers type library queries with the least a caller needs to go on. A lookup by GUID yields a
 * fresh type information object that carries the GUID's text as its name, while most other queries
 * report E_FAIL. That object claims one implemented type which leads back to the object itself, so
 * a caller going from GetTypeAttr through GetRefTypeOfImplType and GetRefTypeInfo stays on one
 * object and keeps finding the same attribute block. Failing methods that would return a pointer
 * clear it through FailWith.
 */
#include "modules/uTypeLibPlug.h"

#include "platform/rtl/CodePage.h"

namespace {
// Clears the result before failing, so a caller that looks at the pointer in spite of the error
// finds null and not stale data. A null out is accepted and still gives E_FAIL.
template <typename T>
HRESULT FailWith(T** out) {
    if (out) *out = nullptr;
    return E_FAIL;
}
}  // namespace

bool TTypeLibPlug::GetInterface(const TIID& iid, void** obj) {
    // The cast matters because obj is untyped: ITypeLib is a second base with its own place in the
    // object, so storing a plain this would hand out the wrong address. The reference taken here
    // belongs to the caller.
    if (iid == ITypeLib::IID()) {
        *obj = static_cast<ITypeLib*>(this);
        AddRef();
        return true;
    }
    return TInterfacedObject::GetInterface(iid, obj);
}

HRESULT TTypeLibPlug::GetTypeInfo(UINT, ITypeInfo** p) {
    return FailWith(p);
}
HRESULT TTypeLibPlug::GetTypeInfoType(UINT, TYPEKIND*) {
    return E_FAIL;
}

// Any GUID succeeds, known or not, and two calls with the same GUID give two separate objects.
HRESULT TTypeLibPlug::GetTypeInfoOfGuid(const TGUID& guid, ITypeInfo** ppTinfo) {
    if (!ppTinfo) return E_POINTER;
    auto* info = new TTypeInfoPlug(WideOf(GUIDToString(guid)));
    *ppTinfo = info;
    info->AddRef();
    return S_OK;
}

HRESULT TTypeLibPlug::GetLibAttr(TLIBATTR** p) {
    return FailWith(p);
}
HRESULT TTypeLibPlug::GetTypeComp(ITypeComp** p) {
    return FailWith(p);
}
HRESULT TTypeLibPlug::GetDocumentation(Integer, WideString*, WideString*, DWORD*, WideString*) {
    return E_FAIL;
}
HRESULT TTypeLibPlug::IsName(WideString&, DWORD, WordBool*) {
    return E_FAIL;
}
HRESULT TTypeLibPlug::FindName(WideString&, DWORD, ITypeInfo** p, MEMBERID*, Word*) {
    return FailWith(p);
}

// ---- TTypeInfoPlug

bool TTypeInfoPlug::GetInterface(const TIID& iid, void** obj) {
    if (iid == ITypeInfo::IID()) {
        *obj = static_cast<ITypeInfo*>(this);
        AddRef();
        return true;
    }
    return TInterfacedObject::GetInterface(iid, obj);
}

// The block is static and ReleaseTypeAttr does nothing, so the pointer stays valid even after the
// type information object is gone.
HRESULT TTypeInfoPlug::GetTypeAttr(TYPEATTR** ppTypeAttr) {
    static const TYPEATTR shared = [] {
        TYPEATTR a;
        a.guid = MakeGUID("{00020400-0000-0000-C000-000000000046}");
        a.cImplTypes = 1;
        return a;
    }();
    if (!ppTypeAttr) return E_POINTER;
    *ppTypeAttr = const_cast<TYPEATTR*>(&shared);
    return S_OK;
}

HRESULT TTypeInfoPlug::GetTypeComp(ITypeComp** p) {
    return FailWith(p);
}
HRESULT TTypeInfoPlug::GetFuncDesc(UINT, FUNCDESC** p) {
    return FailWith(p);
}
HRESULT TTypeInfoPlug::GetVarDesc(UINT, VARDESC** p) {
    return FailWith(p);
}
HRESULT TTypeInfoPlug::GetNames(MEMBERID, WideString*, UINT, UINT* pcNames) {
    if (pcNames) *pcNames = 0;
    return E_FAIL;
}

// Any index gets handle 0. The value carries no meaning, since GetRefTypeInfo ignores the handle
// it is given.
HRESULT TTypeInfoPlug::GetRefTypeOfImplType(UINT, HREFTYPE* pRefType) {
    if (!pRefType) return E_POINTER;
    *pRefType = 0;
    return S_OK;
}

HRESULT TTypeInfoPlug::GetImplTypeFlags(UINT, Integer* pImplTypeFlags) {
    if (!pImplTypeFlags) return E_POINTER;
    *pImplTypeFlags = IMPLTYPEFLAG_FDEFAULT;
    return S_OK;
}

HRESULT TTypeInfoPlug::GetIDsOfNames(const WideString*, UINT, MEMBERID*) {
    return E_FAIL;
}
HRESULT TTypeInfoPlug::Invoke(void*, MEMBERID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) {
    return E_FAIL;
}

// The help context and help file are left untouched on success and failure alike, so a caller must
// not read them without setting them first.
HRESULT TTypeInfoPlug::GetDocumentation(MEMBERID memid, WideString* pBstrName,
                                        WideString* pBstrDocString, DWORD*, WideString*) {
    if (memid != MEMBERID_NIL) {
        if (pBstrName) pBstrName->clear();
        if (pBstrDocString) pBstrDocString->clear();
        return E_FAIL;
    }
    if (pBstrName) *pBstrName = name_;
    if (pBstrDocString) pBstrDocString->clear();
    return S_OK;
}

HRESULT TTypeInfoPlug::GetDllEntry(MEMBERID, INVOKEKIND, WideString*, WideString*, Word*) {
    return E_FAIL;
}

HRESULT TTypeInfoPlug::GetRefTypeInfo(HREFTYPE, ITypeInfo** ppTInfo) {
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = this;
    AddRef();
    return S_OK;
}

HRESULT TTypeInfoPlug::AddressOfMember(MEMBERID, INVOKEKIND, void** p) {
    return FailWith(p);
}
HRESULT TTypeInfoPlug::CreateInstance(IUnknown*, const TIID&, void** p) {
    return FailWith(p);
}
HRESULT TTypeInfoPlug::GetMops(MEMBERID, WideString*) {
    return E_FAIL;
}
HRESULT TTypeInfoPlug::GetContainingTypeLib(ITypeLib** p, UINT*) {
    return FailWith(p);
}
