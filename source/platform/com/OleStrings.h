// IStrings, the platform's automation interface of a list of strings, and TStringsAdapter,
// which serves a TStrings through it.
//
// IStrings is a dual interface: the vtable methods below and, through IDispatch, the members
// "Count", "Item", "Clear" and "Add" (DISPIDs 1, 2, 4 and 5, as the platform numbers them).
// Only the methods the library calls are declared. Items travel as Variants: Item gives an
// OLE string, Add takes any Variant and stores its text. A bad index fails with the list's
// error as error information. The adapter does not own the list; the list must outlive it.
#pragma once

#include "platform/classes/Strings.h"
#include "platform/com/Dispatch.h"

struct IStrings : IDispatch {
    ZV_INTERFACE_IID("{EE05DFE2-5549-11D0-9EA9-0020AF3D82DA}")
    virtual HRESULT Count(Integer* count) = 0;
    virtual HRESULT Get_Item(Integer index, Variant* item) = 0;
    virtual HRESULT Clear() = 0;
    // index receives the position of the new item (may be nil).
    virtual HRESULT Add(const Variant& item, Integer* index) = 0;
};

class TStringsAdapter : public TDispatchObject, public IStrings {
public:
    ZV_CLASS(TStringsAdapter, TDispatchObject)
    explicit TStringsAdapter(TStrings* strings);
    TStrings* Strings() const { return strings_; }

    HRESULT QueryInterface(const TIID& iid, void** obj) override {
        return TDispatchObject::QueryInterface(iid, obj);
    }
    uint32_t AddRef() override { return TDispatchObject::AddRef(); }
    uint32_t Release() override { return TDispatchObject::Release(); }
    bool GetInterface(const TIID& iid, void** obj) override;

    HRESULT GetTypeInfoCount(UINT* pctinfo) override {
        return TDispatchObject::GetTypeInfoCount(pctinfo);
    }
    HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override {
        return TDispatchObject::GetTypeInfo(iTInfo, lcid, ppTInfo);
    }
    HRESULT GetIDsOfNames(const TIID& riid, const WideString* names, UINT cNames, LCID lcid,
                          DISPID* ids) override {
        return TDispatchObject::GetIDsOfNames(riid, names, cNames, lcid, ids);
    }
    HRESULT Invoke(DISPID member, const TIID& riid, LCID lcid, WORD flags, DISPPARAMS* params,
                   Variant* result, EXCEPINFO* excepInfo, UINT* argErr) override {
        return TDispatchObject::Invoke(member, riid, lcid, flags, params, result, excepInfo,
                                       argErr);
    }

    HRESULT Count(Integer* count) override;
    HRESULT Get_Item(Integer index, Variant* item) override;
    HRESULT Clear() override;
    HRESULT Add(const Variant& item, Integer* index) override;

private:
    Variant ItemAt(Integer index) const;
    TStrings* strings_;
};

// A new adapter over Strings (the caller takes the reference).
ComPtr<IStrings> GetOleStrings(TStrings* Strings);
// Strings becomes the items of OleStrings (as text); a nil collection fails with E_FAIL
// and leaves Strings unchanged.
HRESULT SetOleStrings(TStrings* Strings, IStrings* OleStrings);
