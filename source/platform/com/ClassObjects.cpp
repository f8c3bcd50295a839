/*
 * Keeps the process-wide list of registered class objects, creates COM objects from it, and
 * translates between ProgIDs and class ids through the registry. Registering appends an entry and
 * hands back a cookie; revoking removes the entry by that cookie. CoCreateInstance goes through
 * CoGetClassObject, which searches the list and asks the entry found for the wanted interface, and
 * then calls the factory's CreateInstance. The list and the cookie counter share one mutex, while
 * the initialisation count is per thread and needs none.
 */
#include "platform/com/ClassObjects.h"

#include <mutex>
#include <vector>

#include "platform/com/LocalServer.h"
#include "platform/os/Registry.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"

namespace {

struct TRegistration {
    DWORD Cookie;
    TCLSID Clsid;
    ComPtr<IUnknown> Object;
    DWORD Context;
    DWORD Flags;
    // Set once a single-use entry has been handed out; the entry stays in the table so that its
    // cookie can still be revoked.
    bool Used = false;
};

// Function-local statics are built on first use, so a class object registered during the static
// initialisation of another source file still finds a constructed mutex and table.
std::mutex& TableLock() {
    static std::mutex m;
    return m;
}
std::vector<TRegistration>& Table() {
    static std::vector<TRegistration> t;
    return t;
}
DWORD gNextCookie = 1;

thread_local int tInitCount = 0;

ComPtr<IUnknown> FindClassObject(const TCLSID& clsid, DWORD clsContext);

// The default value of key\sub in the registry store, or "" when absent.
AnsiString RegDefault(HKEY root, const AnsiString& sub) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, sub.c_str(), 0, KEY_READ, &key) != 0) return AnsiString();
    DWORD type = 0, size = 0;
    AnsiString value;
    // Queries twice: the first call, without a buffer, yields the type and the byte count; the
    // second fills a buffer of that size.
    if (RegQueryValueEx(key, "", nullptr, &type, nullptr, &size) == 0 &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
        std::string buf(size, '\0');
        if (RegQueryValueEx(key, "", nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) ==
            0) {
            // The count can include the terminating NUL, so a stored "abc" may arrive as 4 bytes
            // and is trimmed to 3.
            buf.resize(size);
            while (!buf.empty() && buf.back() == '\0') buf.pop_back();
            value = buf;
        }
    }
    RegCloseKey(key);
    return value;
}

}  // namespace

HRESULT CoInitialize(void* reserved) {
    return CoInitializeEx(reserved, 0);
}

HRESULT CoInitializeEx(void*, DWORD) {
    // The old count is tested: two calls on a thread answer S_OK and S_FALSE, and after two
    // CoUninitialize calls the next one answers S_OK again.
    return tInitCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (tInitCount > 0) --tInitCount;
}

HRESULT CoRegisterClassObject(const TCLSID& clsid, IUnknown* classObject, DWORD clsContext,
                              DWORD flags, DWORD* cookie) {
    if (!classObject || !cookie) return E_INVALIDARG;
    *cookie = 0;
    std::lock_guard lock(TableLock());
    TRegistration r{gNextCookie++, clsid, ComPtr<IUnknown>(classObject), clsContext, flags};
    // Skips 0 when the counter wraps, since a zero cookie means "not registered" to callers such
    // as ~TComObjectFactory.
    if (gNextCookie == 0) gNextCookie = 1;
    *cookie = r.Cookie;
    Table().push_back(std::move(r));
    // A local server tells its client what it can create.
    if ((clsContext & CLSCTX_LOCAL_SERVER) && IsLocalServerProcess()) LocalServerAnnounce(clsid);
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
    ComPtr<IUnknown> released;  // released outside the lock: its destructor may call back
    // Locals are destroyed in reverse order, so the mutex is unlocked before released drops its
    // reference; swapping these two declarations would break that.
    std::lock_guard lock(TableLock());
    auto& t = Table();
    for (auto it = t.begin(); it != t.end(); ++it)
        if (it->Cookie == cookie) {
            released = std::move(it->Object);
            t.erase(it);
            return S_OK;
        }
    return CO_E_OBJNOTREG;
}

HRESULT CoGetClassObject(const TCLSID& clsid, DWORD clsContext, void*, const TIID& iid,
                         void** obj) {
    if (!obj) return E_POINTER;
    *obj = nullptr;
    // Local servers started by this process may have announced the class, or ended, meanwhile.
    if (clsContext & CLSCTX_LOCAL_SERVER) PumpLocalServers();
    ComPtr<IUnknown> found = FindClassObject(clsid, clsContext);
    if (!found) return REGDB_E_CLASSNOTREG;
    return found->QueryInterface(iid, obj);
}

namespace {
// Returns a counted reference, so the object survives a revocation by another thread and the
// caller can run QueryInterface without holding the mutex.
ComPtr<IUnknown> FindClassObject(const TCLSID& clsid, DWORD clsContext) {
    ComPtr<IUnknown> found;
    {
        std::lock_guard lock(TableLock());
        // The latest registration wins, as a server registered again replaces the old one.
        auto& t = Table();
        for (auto it = t.rbegin(); it != t.rend(); ++it)
            if (it->Clsid == clsid && (it->Context & clsContext) != 0 && !it->Used) {
                found = it->Object;
                // REGCLS_SINGLEUSE is 0, so it is compared for equality; a bit test could never
                // match. Finding and marking share one lock, so two threads cannot both take the
                // entry.
                if (it->Flags == REGCLS_SINGLEUSE) it->Used = true;
                break;
            }
    }
    return found;
}
}  // namespace

HRESULT CoCreateInstance(const TCLSID& clsid, IUnknown* outer, DWORD clsContext, const TIID& iid,
                         void** obj) {
    if (!obj) return E_POINTER;
    *obj = nullptr;
    ComPtr<IClassFactory> factory;
    HRESULT hr =
        CoGetClassObject(clsid, clsContext, nullptr, IClassFactory::IID(), factory.PutVoid());
    if (Failed(hr)) return hr;
    if (!factory) return E_NOINTERFACE;
    return factory->CreateInstance(outer, iid, obj);
}

HRESULT CLSIDFromProgID(const WideString& progId, TCLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = GUID_NULL;
    AnsiString name = AnsiOf(progId);
    // A backslash would turn the name into a path to a deeper key, so it is refused before the
    // lookup.
    if (name.empty() || name.find('\\') != AnsiString::npos) return CO_E_CLASSSTRING;
    AnsiString text = RegDefault(HKEY_CLASSES_ROOT, name + "\\CLSID");
    TGUID g;
    if (text.empty() || !TryStringToGUID(text, g)) return CO_E_CLASSSTRING;
    *clsid = g;
    return S_OK;
}

HRESULT CLSIDFromString(const WideString& text, TCLSID* clsid) {
    if (!clsid) return E_POINTER;
    TGUID g;
    AnsiString s = AnsiOf(text);
    // A leading brace commits to the GUID form: malformed text such as "{12" fails here and is not
    // tried as a ProgID.
    if (!s.empty() && s[0] == '{') {
        if (!TryStringToGUID(s, g)) {
            *clsid = GUID_NULL;
            return CO_E_CLASSSTRING;
        }
        *clsid = g;
        return S_OK;
    }
    return CLSIDFromProgID(text, clsid);
}

HRESULT ProgIDFromCLSID(const TCLSID& clsid, WideString* progId) {
    if (!progId) return E_POINTER;
    progId->clear();
    AnsiString name = RegDefault(HKEY_CLASSES_ROOT, "CLSID\\" + GUIDToString(clsid) + "\\ProgID");
    if (name.empty()) return REGDB_E_CLASSNOTREG;
    *progId = WideOf(name);
    return S_OK;
}

// ---- TSimpleClassFactory -----------------------------------------------------------------

HRESULT TSimpleClassFactory::QueryInterface(const TIID& iid, void** obj) {
    return QueryInterfaceOf<IClassFactory>(this, iid, obj);
}

HRESULT TSimpleClassFactory::CreateInstance(IUnknown* outer, const TIID& iid, void** obj) {
    if (!obj) return E_POINTER;
    *obj = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    IUnknown* made = nullptr;
    try {
        made = create_();
    } catch (const EOleSysError& e) {
        // A success code carried by the exception would tell the caller that an object exists, so
        // non-negative codes become E_FAIL.
        return e.ErrorCode() < 0 ? e.ErrorCode() : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
    if (!made) return E_OUTOFMEMORY;
    ComPtr<IUnknown> hold(made);  // frees the object when the interface is refused
    return made->QueryInterface(iid, obj);
}

HRESULT TSimpleClassFactory::LockServer(bool lock) {
    if (lock)
        ++locks_;
    else if (locks_ > 0)
        --locks_;
    return S_OK;
}
