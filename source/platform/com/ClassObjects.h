// Class objects and object creation.
//
// A process-wide table maps CLSIDs to class objects (IClassFactory), filled by
// CoRegisterClassObject and emptied by CoRevokeClassObject; CoGetClassObject and
// CoCreateInstance look there. A class id that nobody registered answers
// REGDB_E_CLASSNOTREG. ProgIDs are found as on the platform, in the registry store:
// HKEY_CLASSES_ROOT\<ProgID>\CLSID holds the class id, HKEY_CLASSES_ROOT\CLSID\{...}\ProgID
// the ProgID. All routines are thread-safe.
#pragma once

#include <functional>

#include "platform/os/WinTypes.h"
#include "platform/rtl/ComBase.h"

struct IClassFactory : IUnknown {
    ZV_INTERFACE_IID("{00000001-0000-0000-C000-000000000046}")
    virtual HRESULT CreateInstance(IUnknown* outer, const TIID& iid, void** obj) = 0;
    virtual HRESULT LockServer(bool lock) = 0;
};

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

constexpr DWORD REGCLS_SINGLEUSE = 0;
constexpr DWORD REGCLS_MULTIPLEUSE = 1;
constexpr DWORD REGCLS_MULTI_SEPARATE = 2;

constexpr HRESULT CO_E_NOTINITIALIZED = HRESULT(0x800401F0);
constexpr HRESULT CO_E_OBJNOTREG = HRESULT(0x800401FB);
constexpr HRESULT RPC_E_CHANGED_MODE = HRESULT(0x80010106);

// Per-thread initialisation: the first call answers S_OK, later ones S_FALSE; each is matched
// by CoUninitialize. Creation does not require it here.
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();

// Registers a class object for clsid in the contexts given (CLSCTX_INPROC_SERVER and/or
// CLSCTX_LOCAL_SERVER); cookie identifies the registration for CoRevokeClassObject. A single-
// use registration serves one CoGetClassObject/CoCreateInstance, then hides.
HRESULT CoRegisterClassObject(const TCLSID& clsid, IUnknown* classObject, DWORD clsContext,
                              DWORD flags, DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);

HRESULT CoGetClassObject(const TCLSID& clsid, DWORD clsContext, void* serverInfo, const TIID& iid,
                         void** obj);
HRESULT CoCreateInstance(const TCLSID& clsid, IUnknown* outer, DWORD clsContext, const TIID& iid,
                         void** obj);

// A braced GUID, or a ProgID registered in the registry store (CO_E_CLASSSTRING otherwise).
HRESULT CLSIDFromString(const WideString& text, TCLSID* clsid);
HRESULT CLSIDFromProgID(const WideString& progId, TCLSID* clsid);
HRESULT ProgIDFromCLSID(const TCLSID& clsid, WideString* progId);

// A class object that makes instances through a function (hosts and tests register these).
// The function answers a new object with no references yet taken, or raises.
class TSimpleClassFactory final : public TInterfacedObjectBase, public IClassFactory {
public:
    using TCreate = std::function<IUnknown*()>;
    explicit TSimpleClassFactory(TCreate create) : create_(std::move(create)) {}
    HRESULT QueryInterface(const TIID& iid, void** obj) override;
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }
    HRESULT CreateInstance(IUnknown* outer, const TIID& iid, void** obj) override;
    HRESULT LockServer(bool lock) override;
    Integer LockCount() const { return locks_; }

private:
    TCreate create_;
    std::atomic<Integer> locks_{0};
};
