// The least of COM that in-process callers need: GUIDs, HRESULT codes, IUnknown with
// QueryInterface by IID, and ComPtr<I>, a smart pointer with the platform's interface-
// variable semantics (assignment adds a reference, reset releases it).
//
// An interface declares its IID with ZV_INTERFACE_IID("{...}") so that ComPtr and
// QueryInterface helpers can find it as I::IID().
#pragma once

#include <atomic>
#include <utility>

#include "platform/rtl/Types.h"

struct TGUID {
    uint32_t D1;
    uint16_t D2;
    uint16_t D3;
    uint8_t D4[8];
    bool operator==(const TGUID&) const = default;
};
using GUID = TGUID;
using TIID = TGUID;
using TCLSID = TGUID;
using REFIID = const TGUID&;

constexpr TGUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace guid_detail {
constexpr int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw "bad hex digit in GUID";
}
constexpr uint32_t HexN(const char* s, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v * 16 + uint32_t(Hex(s[i]));
    return v;
}
}  // namespace guid_detail

// A GUID from its braced text at compile time: "{00020400-0000-0000-C000-000000000046}".
constexpr TGUID MakeGUID(const char (&s)[39]) {
    using namespace guid_detail;
    if (s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-' || s[37] != '}')
        throw "bad GUID text";
    TGUID g{HexN(s + 1, 8), uint16_t(HexN(s + 10, 4)), uint16_t(HexN(s + 15, 4)), {}};
    g.D4[0] = uint8_t(HexN(s + 20, 2));
    g.D4[1] = uint8_t(HexN(s + 22, 2));
    for (int i = 0; i < 6; ++i) g.D4[2 + i] = uint8_t(HexN(s + 25 + 2 * i, 2));
    return g;
}

inline bool IsEqualGUID(const TGUID& a, const TGUID& b) {
    return a == b;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
AnsiString GUIDToString(const TGUID& g);
// Parses the braced form (either case); raises EConvertError on a bad text.
TGUID StringToGUID(const AnsiString& s);
bool TryStringToGUID(const AnsiString& s, TGUID& g);
// A new random GUID (version 4).
TGUID CreateGUID();

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002);
constexpr HRESULT E_POINTER = HRESULT(0x80004003);
constexpr HRESULT E_ABORT = HRESULT(0x80004004);
constexpr HRESULT E_FAIL = HRESULT(0x80004005);
constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000E);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057);
constexpr HRESULT E_ACCESSDENIED = HRESULT(0x80070005);
constexpr HRESULT E_HANDLE = HRESULT(0x80070006);
constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HRESULT(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154);
constexpr HRESULT CO_E_CLASSSTRING = HRESULT(0x800401F3);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = HRESULT(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = HRESULT(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = HRESULT(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = HRESULT(0x80020006);
constexpr HRESULT DISP_E_EXCEPTION = HRESULT(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = HRESULT(0x8002000A);
constexpr HRESULT DISP_E_BADINDEX = HRESULT(0x8002000B);
constexpr HRESULT DISP_E_BADPARAMCOUNT = HRESULT(0x8002000E);
constexpr HRESULT DISP_E_DIVBYZERO = HRESULT(0x80020012);
constexpr HRESULT TYPE_E_CANTLOADLIBRARY = HRESULT(0x80029C4A);
constexpr HRESULT STG_E_INVALIDFUNCTION = HRESULT(0x80030001);
constexpr HRESULT STG_E_FILENOTFOUND = HRESULT(0x80030002);
constexpr HRESULT STG_E_ACCESSDENIED = HRESULT(0x80030005);
constexpr HRESULT STG_E_INVALIDPOINTER = HRESULT(0x80030009);
constexpr HRESULT STG_E_INVALIDPARAMETER = HRESULT(0x80030057);
constexpr HRESULT STG_E_MEDIUMFULL = HRESULT(0x80030070);
constexpr HRESULT STG_E_READFAULT = HRESULT(0x8003001E);
constexpr HRESULT STG_E_WRITEFAULT = HRESULT(0x8003001D);

inline bool Succeeded(HRESULT hr) {
    return hr >= 0;
}
inline bool Failed(HRESULT hr) {
    return hr < 0;
}

// The system's text for an HRESULT, or "" when it has none (the platform's SysErrorMessage).
AnsiString SysErrorMessage(HRESULT code);
// Raises EOleSysError for a failed HRESULT (message from SysErrorMessage, else SOleError).
void OleCheck(HRESULT hr);

#define ZV_INTERFACE_IID(text)                      \
    static const TIID& IID() {                      \
        static constexpr TIID iid = MakeGUID(text); \
        return iid;                                 \
    }

struct IUnknown {
    ZV_INTERFACE_IID("{00000000-0000-0000-C000-000000000046}")
    virtual HRESULT QueryInterface(const TIID& iid, void** obj) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;  // released through Release, never deleted directly
};

// An interface variable: holds one reference.
template <typename I>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(I* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <typename J, std::enable_if_t<std::is_convertible_v<J*, I*>, int> = 0>
    ComPtr(const ComPtr<J>& o) : ComPtr(static_cast<I*>(o.Get())) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& o) {
        ComPtr(o).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept {
        ComPtr(std::move(o)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(I* p) {
        ComPtr(p).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }

    // Takes over a reference the caller already holds (an out-parameter filled by a call).
    static ComPtr Attach(I* p) {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    I* Detach() { return std::exchange(p_, nullptr); }
    void Reset() {
        if (I* p = std::exchange(p_, nullptr)) p->Release();
    }
    void Swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

    I* Get() const { return p_; }
    I* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const ComPtr& o) const { return p_ == o.p_; }
    bool operator==(std::nullptr_t) const { return p_ == nullptr; }
    // For calls that fill an out-parameter: releases what is held first.
    void** PutVoid() {
        Reset();
        return reinterpret_cast<void**>(&p_);
    }
    I** Put() {
        Reset();
        return &p_;
    }

private:
    I* p_ = nullptr;
};

// QueryInterface for J through any interface; empty on failure.
template <typename J, typename I>
ComPtr<J> QueryTo(I* from) {
    ComPtr<J> out;
    if (from) from->QueryInterface(J::IID(), out.PutVoid());
    return out;
}
template <typename J, typename I>
ComPtr<J> QueryTo(const ComPtr<I>& from) {
    return QueryTo<J>(from.Get());
}

template <typename J, typename I>
bool Supports(I* from, ComPtr<J>& out) {
    out = QueryTo<J>(from);
    return bool(out);
}

// QueryInterface for an object that implements the interfaces Is (the first also answers for
// IUnknown): one reference added on success, E_NOINTERFACE and nil otherwise.
template <typename First, typename... Rest, typename T>
HRESULT QueryInterfaceOf(T* self, const TIID& iid, void** obj) {
    if (!obj) return E_POINTER;
    IUnknown* found = nullptr;
    if (iid == IUnknown::IID() || iid == First::IID())
        found = static_cast<First*>(self);
    else
        ((found || iid != Rest::IID() || (found = static_cast<Rest*>(self))), ...);
    *obj = found;
    if (!found) return E_NOINTERFACE;
    found->AddRef();
    return S_OK;
}

// A reference-counted object implementing interfaces: derive from it and the interfaces,
// and answer QueryInterface through QueryInterfaceImpl. The count starts at 0; the object
// deletes itself when the last reference goes.
// How many TInterfacedObjectBase objects have ended in this process: a cache that knows an
// object only by its address (and holds no reference) sees from a changed count that the
// object may be gone and its address taken by another.
inline std::atomic<uint64_t> InterfacedObjectsFreed{0};

class TInterfacedObjectBase {
public:
    virtual ~TInterfacedObjectBase() {
        InterfacedObjectsFreed.fetch_add(1, std::memory_order_acq_rel);
    }
    uint32_t AddRefImpl() { return ++refCount_; }
    uint32_t ReleaseImpl() {
        uint32_t n = --refCount_;
        if (n == 0) delete this;
        return n;
    }
    uint32_t RefCount() const { return refCount_; }

private:
    std::atomic<uint32_t> refCount_{0};
};
