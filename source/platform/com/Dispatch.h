// Late binding: IDispatch with its parameter block and exception record, a caller's helper
// that calls a member by name, and TDispatchObject, a base for objects that serve IDispatch
// from a table of named members.
//
// DISPPARAMS carries the arguments in reverse order (the last argument first), the named
// arguments ahead of the positional ones, and DISPID_PROPERTYPUT as the named id of the value
// of a property put, as on the platform. Names are WideString; members match without case.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "platform/classes/Components.h"
#include "platform/com/ErrorInfo.h"
#include "platform/rtl/Locale.h"
#include "platform/variant/Variant.h"

using DISPID = int32_t;
using UINT = uint32_t;
using WORD = uint16_t;

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_NEWENUM = -4;

constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

struct DISPPARAMS {
    Variant* rgvarg = nullptr;            // arguments, last one first
    DISPID* rgdispidNamedArgs = nullptr;  // ids of the first cNamedArgs entries of rgvarg
    UINT cArgs = 0;
    UINT cNamedArgs = 0;
};

struct EXCEPINFO {
    WORD wCode = 0;
    WORD wReserved = 0;
    WideString bstrSource;
    WideString bstrDescription;
    WideString bstrHelpFile;
    DWORD dwHelpContext = 0;
    void* pvReserved = nullptr;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*) = nullptr;
    HRESULT scode = 0;
};

// Type information (declared in TypeLib.h; no type library exists here).
struct ITypeInfo;

struct IDispatch : IUnknown {
    ZV_INTERFACE_IID("{00020400-0000-0000-C000-000000000046}")
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    // names[0] is the member, the rest its named arguments; ids receive one DISPID each.
    virtual HRESULT GetIDsOfNames(const TIID& riid, const WideString* names, UINT cNames, LCID lcid,
                                  DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID member, const TIID& riid, LCID lcid, WORD flags,
                           DISPPARAMS* params, Variant* result, EXCEPINFO* excepInfo,
                           UINT* argErr) = 0;
};

constexpr TIID IID_NULL = GUID_NULL;

// The IDispatch of a Dispatch or Unknown Variant (by QueryInterface); empty for Empty;
// EVariantError for other types or an object without IDispatch.
ComPtr<IDispatch> VarToDispatch(const Variant& v);
// The IUnknown of a Dispatch or Unknown Variant; empty for Empty.
ComPtr<IUnknown> VarToInterface(const Variant& v);

// Raises the error an Invoke reported: EOleException from the exception record (after its
// deferred fill-in) for DISP_E_EXCEPTION, else EOleSysError for the code.
[[noreturn]] void DispatchError(HRESULT hr, EXCEPINFO& excepInfo);

// Calls member name of disp with flags. args are in source order; the last
// namedArgs.size() of them are named by namedArgs. Where byRef[i] is true the argument is
// passed by reference and what the member writes lands in args[i]. A property put passes its
// value as the last argument. Failures raise as DispatchError does; an unknown name raises
// EOleSysError with DISP_E_UNKNOWNNAME.
Variant DispatchInvoke(IDispatch* disp, const AnsiString& name, WORD flags,
                       std::span<Variant> args = {}, std::span<const bool> byRef = {},
                       std::span<const AnsiString> namedArgs = {});

// ---- serving IDispatch ------------------------------------------------------------------

// One call as a member handler sees it: arguments in source order, references resolved, so
// that assigning to Arg(i) writes back to the caller's by-reference argument. A typed
// reference (varByRef | varInteger, say) is written back after the handler, converted to its
// type; a value that does not convert fails the call with DISP_E_TYPEMISMATCH.
class TDispCall {
public:
    WORD Flags() const { return flags_; }
    bool IsPut() const { return (flags_ & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0; }
    Integer Count() const { return Integer(args_.size()); }
    // REQUIRES: 0 <= i < Count(). A by-reference argument is its target.
    Variant& Arg(Integer i) { return *args_[size_t(i)]; }
    // The value of a property put (DISP_E_PARAMNOTFOUND when there is none).
    Variant& PutValue();

private:
    friend class TDispatchObject;
    WORD flags_ = 0;
    std::vector<Variant*> args_;  // positional and named, by parameter position
    Variant* put_ = nullptr;
};

// A base for objects that answer IDispatch from a member table. Handlers raise to fail; the
// exception becomes DISP_E_EXCEPTION with the record filled through the object's
// SafeCallException (so error information it leaves travels in the record).
class TDispatchObject : public TInterfacedObject, public IDispatch {
public:
    ZV_CLASS(TDispatchObject, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    using THandler = std::function<Variant(TDispCall&)>;

    // Adds a member; params names its parameters (for named arguments) in order. A handler
    // is called for every flag combination the caller asks; it checks Flags() when it cares.
    void AddMember(const AnsiString& name, DISPID id, THandler handler,
                   std::vector<AnsiString> params = {});

    bool GetInterface(const TIID& iid, void** obj) override;
    int32_t SafeCallException(const TObject* exceptObject) override;

    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    HRESULT GetIDsOfNames(const TIID& riid, const WideString* names, UINT cNames, LCID lcid,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID member, const TIID& riid, LCID lcid, WORD flags, DISPPARAMS* params,
                   Variant* result, EXCEPINFO* excepInfo, UINT* argErr) override;

private:
    struct TMember {
        AnsiString Name;
        DISPID Id;
        THandler Handler;
        std::vector<AnsiString> Params;
    };
    const TMember* FindById(DISPID id) const;
    const TMember* FindByName(const AnsiString& name) const;
    std::vector<TMember> members_;
};
