// Type libraries. They do not exist here: there is no registry of type libraries and no
// reader of their files (a server may hand out a placeholder implementing the interfaces), so every
// loading function fails with TYPE_E_CANTLOADLIBRARY and registering answers the same. The
// declarations keep callers' signatures as the platform's.
#pragma once

#include "platform/com/Dispatch.h"

// Type library and type information interfaces in the platform's slot order, for servers
// that hand out a placeholder of their own. The descriptions that nothing here reads (type
// compilers, function and variable descriptions, library attributes) are opaque.
using MEMBERID = DISPID;
using HREFTYPE = DWORD;
constexpr MEMBERID MEMBERID_NIL = -1;
struct ITypeComp;
struct FUNCDESC;
struct VARDESC;
struct TLIBATTR;
struct TYPEDESC {
    void* lptdesc = nullptr;
    Word vt = 0;
};
struct IDLDESC {
    uintptr_t dwReserved = 0;
    Word wIDLFlags = 0;
};
enum TYPEKIND {
    TKIND_ENUM,
    TKIND_RECORD,
    TKIND_MODULE,
    TKIND_INTERFACE,
    TKIND_DISPATCH,
    TKIND_COCLASS,
    TKIND_ALIAS,
    TKIND_UNION,
    TKIND_MAX
};
enum INVOKEKIND {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8
};
constexpr Integer IMPLTYPEFLAG_FDEFAULT = 1;
struct TYPEATTR {
    TGUID guid{};
    LCID lcid = 0;
    DWORD dwReserved = 0;
    MEMBERID memidConstructor = 0;
    MEMBERID memidDestructor = 0;
    const char16_t* lpstrSchema = nullptr;
    DWORD cbSizeInstance = 0;
    TYPEKIND typekind = TKIND_ENUM;
    Word cFuncs = 0;
    Word cVars = 0;
    Word cImplTypes = 0;
    Word cbSizeVft = 0;
    Word cbAlignment = 0;
    Word wTypeFlags = 0;
    Word wMajorVerNum = 0;
    Word wMinorVerNum = 0;
    TYPEDESC tdescAlias;
    IDLDESC idldescType;
};

struct ITypeLib;

struct ITypeInfo : IUnknown {
    ZV_INTERFACE_IID("{00020401-0000-0000-C000-000000000046}")
    virtual HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
    virtual HRESULT GetTypeComp(ITypeComp** ppTComp) = 0;
    virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) = 0;
    virtual HRESULT GetVarDesc(UINT index, VARDESC** ppVarDesc) = 0;
    virtual HRESULT GetNames(MEMBERID memid, WideString* rgBstrNames, UINT cMaxNames,
                             UINT* pcNames) = 0;
    virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) = 0;
    virtual HRESULT GetImplTypeFlags(UINT index, Integer* pImplTypeFlags) = 0;
    virtual HRESULT GetIDsOfNames(const WideString* rgszNames, UINT cNames, MEMBERID* pMemId) = 0;
    virtual HRESULT Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                           Variant* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
    // Any of the outputs may be nil.
    virtual HRESULT GetDocumentation(MEMBERID memid, WideString* pBstrName,
                                     WideString* pBstrDocString, DWORD* pdwHelpContext,
                                     WideString* pBstrHelpFile) = 0;
    virtual HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND invKind, WideString* pBstrDllName,
                                WideString* pBstrName, Word* pwOrdinal) = 0;
    virtual HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT AddressOfMember(MEMBERID memid, INVOKEKIND invKind, void** ppv) = 0;
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, const TIID& riid, void** ppvObj) = 0;
    virtual HRESULT GetMops(MEMBERID memid, WideString* pBstrMops) = 0;
    virtual HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;
    virtual void ReleaseVarDesc(VARDESC* pVarDesc) = 0;
};

struct ITypeLib : IUnknown {
    ZV_INTERFACE_IID("{00020402-0000-0000-C000-000000000046}")
    virtual UINT GetTypeInfoCount() = 0;
    virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* pTKind) = 0;
    virtual HRESULT GetTypeInfoOfGuid(const TGUID& guid, ITypeInfo** ppTinfo) = 0;
    virtual HRESULT GetLibAttr(TLIBATTR** ppTLibAttr) = 0;
    virtual HRESULT GetTypeComp(ITypeComp** ppTComp) = 0;
    virtual HRESULT GetDocumentation(Integer index, WideString* pBstrName,
                                     WideString* pBstrDocString, DWORD* pdwHelpContext,
                                     WideString* pBstrHelpFile) = 0;
    virtual HRESULT IsName(WideString& szNameBuf, DWORD lHashVal, WordBool* pfName) = 0;
    virtual HRESULT FindName(WideString& szNameBuf, DWORD lHashVal, ITypeInfo** ppTInfo,
                             MEMBERID* rgMemId, Word* pcFound) = 0;
    virtual void ReleaseTLibAttr(TLIBATTR* pTLibAttr) = 0;
};

enum TRegKind { REGKIND_DEFAULT, REGKIND_REGISTER, REGKIND_NONE };

HRESULT LoadTypeLib(const WideString& fileName, ITypeLib** lib);
HRESULT LoadTypeLibEx(const WideString& fileName, TRegKind kind, ITypeLib** lib);
HRESULT LoadRegTypeLib(const TGUID& libId, Word major, Word minor, LCID lcid, ITypeLib** lib);
HRESULT QueryPathOfRegTypeLib(const TGUID& libId, Word major, Word minor, LCID lcid,
                              WideString* path);
HRESULT RegisterTypeLib(ITypeLib* lib, const WideString& fullPath, const WideString& helpDir);
