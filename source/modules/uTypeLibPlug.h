// uTypeLibPlug: a placeholder type library for module servers that have none. Every class
// id has type information named by its braced GUID text with an empty description, so plain
// module classes register under their class id text. Nothing in the library creates one; a
// server hands it out as its type library. Reference-counted; no unit state.
#pragma once

#include "platform/classes/Components.h"
#include "platform/com/TypeLib.h"

class TTypeLibPlug : public TInterfacedObject, public ITypeLib {
public:
    ZV_CLASS(TTypeLibPlug, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    bool GetInterface(const TIID& iid, void** obj) override;

    UINT GetTypeInfoCount() override { return 0; }
    HRESULT GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override;
    HRESULT GetTypeInfoType(UINT index, TYPEKIND* pTKind) override;
    // A new TTypeInfoPlug named "{...}".
    HRESULT GetTypeInfoOfGuid(const TGUID& guid, ITypeInfo** ppTinfo) override;
    HRESULT GetLibAttr(TLIBATTR** ppTLibAttr) override;
    HRESULT GetTypeComp(ITypeComp** ppTComp) override;
    HRESULT GetDocumentation(Integer index, WideString* pBstrName, WideString* pBstrDocString,
                             DWORD* pdwHelpContext, WideString* pBstrHelpFile) override;
    HRESULT IsName(WideString& szNameBuf, DWORD lHashVal, WordBool* pfName) override;
    HRESULT FindName(WideString& szNameBuf, DWORD lHashVal, ITypeInfo** ppTInfo, MEMBERID* rgMemId,
                     Word* pcFound) override;
    void ReleaseTLibAttr(TLIBATTR*) override {}
};

class TTypeInfoPlug : public TInterfacedObject, public ITypeInfo {
public:
    ZV_CLASS(TTypeInfoPlug, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    explicit TTypeInfoPlug(WideString Name) : name_(std::move(Name)) {}
    bool GetInterface(const TIID& iid, void** obj) override;

    // One attribute block shared by every instance: all zero but the GUID (IDispatch's) and
    // one implemented type. Handed out by address; read-only for callers.
    HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) override;
    HRESULT GetTypeComp(ITypeComp** ppTComp) override;
    HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) override;
    HRESULT GetVarDesc(UINT index, VARDESC** ppVarDesc) override;
    HRESULT GetNames(MEMBERID memid, WideString* rgBstrNames, UINT cMaxNames,
                     UINT* pcNames) override;
    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override;
    HRESULT GetImplTypeFlags(UINT index, Integer* pImplTypeFlags) override;
    HRESULT GetIDsOfNames(const WideString* rgszNames, UINT cNames, MEMBERID* pMemId) override;
    HRESULT Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                   Variant* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
    // Member -1: the name and an empty description; any other member fails.
    HRESULT GetDocumentation(MEMBERID memid, WideString* pBstrName, WideString* pBstrDocString,
                             DWORD* pdwHelpContext, WideString* pBstrHelpFile) override;
    HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND invKind, WideString* pBstrDllName,
                        WideString* pBstrName, Word* pwOrdinal) override;
    // The object itself.
    HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override;
    HRESULT AddressOfMember(MEMBERID memid, INVOKEKIND invKind, void** ppv) override;
    HRESULT CreateInstance(IUnknown* pUnkOuter, const TIID& riid, void** ppvObj) override;
    HRESULT GetMops(MEMBERID memid, WideString* pBstrMops) override;
    HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override;
    void ReleaseTypeAttr(TYPEATTR*) override {}
    void ReleaseFuncDesc(FUNCDESC*) override {}
    void ReleaseVarDesc(VARDESC*) override {}

    const WideString& Name() const { return name_; }

private:
    WideString name_;
};
