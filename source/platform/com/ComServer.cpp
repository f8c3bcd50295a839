/*
 * Implements class factories that register and create COM objects, the server object that owns
 * them, and a base object that supports aggregation. Constructing a factory registers it as a
 * class object unless it is internal, and adds it to its server, which later has its factories
 * write or remove their registry entries and finally deletes them. CreateInstance builds an object
 * through the factory's creator function, initialises it and hands out the requested interface.
 * Objects have two sets of IUnknown methods: the plain ones forward to a controller when there is
 * one, the Obj ones act on the object itself.
 */
#include "platform/com/ComServer.h"

#include "platform/os/Win32Error.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"

namespace {
constexpr const char SCreateRegKeyError[] = "Error creating system registry entry";
constexpr const char SDeleteRegKeyError[] = "Error removing system registry entry";

// Deletes a key with its whole subtree, children first, because RegDeleteKey refuses a key that
// still has subkeys. A key that cannot be opened is skipped without an error, so removing an
// absent one succeeds.
void DeleteTree(HKEY root, const AnsiString& key) {
    HKEY h = nullptr;
    if (RegOpenKeyEx(root, key.c_str(), 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS) return;
    // The names are collected before anything is deleted, since removing subkeys during the
    // enumeration would shift the indexes and skip some of them.
    std::vector<AnsiString> subs;
    for (DWORD i = 0;; ++i) {
        // Key names have at most 255 characters, so 256 leaves room for the terminator. size goes
        // in as the buffer size and comes back as the name's length, so it is set afresh for each
        // call.
        char name[256];
        DWORD size = sizeof name;
        if (RegEnumKeyEx(h, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        subs.emplace_back(name, size);
    }
    RegCloseKey(h);
    for (const AnsiString& s : subs) DeleteTree(root, key + "\\" + s);
    DWORD e = RegDeleteKey(root, key.c_str());
    if (e != ERROR_SUCCESS && e != ERROR_FILE_NOT_FOUND)
        throw EOleRegistrationError(SDeleteRegKeyError);
}
}  // namespace

AnsiString ThreadingModelName(TThreadingModel Model) {
    switch (Model) {
        case tmApartment:
            return "Apartment";
        case tmFree:
            return "Free";
        case tmBoth:
            return "Both";
        case tmNeutral:
            return "Neutral";
        default:
            // tmSingle ends up here too; UpdateRegistry writes no ThreadingModel value for it.
            return AnsiString();
    }
}

void CreateRegKey(const AnsiString& Key, const AnsiString& ValueName, const AnsiString& Value,
                  HKEY RootKey) {
    HKEY h = nullptr;
    if (RegCreateKeyEx(RootKey, Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) !=
        ERROR_SUCCESS)
        throw EOleRegistrationError(SCreateRegKeyError);
    // The size counts the terminator, as REG_SZ data should: "Both" is stored as 5 bytes.
    DWORD e = RegSetValueEx(h, ValueName.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(Value.c_str()), DWORD(Value.size() + 1));
    // Closed before the result is checked, so that the throw does not leak the handle.
    RegCloseKey(h);
    if (e != ERROR_SUCCESS) throw EOleRegistrationError(SCreateRegKeyError);
}

void DeleteRegKey(const AnsiString& Key, HKEY RootKey) {
    DeleteTree(RootKey, Key);
}

AnsiString GetRegStringValue(const AnsiString& Key, const AnsiString& ValueName, HKEY RootKey) {
    HKEY h = nullptr;
    if (RegOpenKeyEx(RootKey, Key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return AnsiString();
    DWORD type = 0, size = 0;
    AnsiString out;
    if (RegQueryValueEx(h, ValueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
        std::string buf(size, '\0');
        if (RegQueryValueEx(h, ValueName.c_str(), nullptr, &type,
                            reinterpret_cast<BYTE*>(buf.data()), &size) == ERROR_SUCCESS) {
            buf.resize(size);
            // The stored text may or may not carry its terminator.
            while (!buf.empty() && buf.back() == '\0') buf.pop_back();
            out = buf;
        }
    }
    RegCloseKey(h);
    return out;
}

// ---- TComServer

TComServer::TComServer() = default;

TComServer::~TComServer() {
    Clear();
}

void TComServer::AddFactory(TComObjectFactory* Factory) {
    factories_.push_back(Factory);
}

TComObjectFactory* TComServer::FindFactory(const TCLSID& ClassID) const {
    for (TComObjectFactory* f : factories_)
        if (f->ClassID() == ClassID) return f;
    return nullptr;
}

void TComServer::UpdateRegistry(bool Register) {
    if (Register) {
        for (TComObjectFactory* f : factories_) f->UpdateRegistry(true);
    } else {
        for (auto it = factories_.rbegin(); it != factories_.rend(); ++it)
            (*it)->UpdateRegistry(false);
    }
}

// The list is swapped out first, so a factory destructor that looks at the server sees an empty
// list rather than pointers already deleted. The newest factory goes first, and a second call
// finds nothing to do.
void TComServer::Clear() {
    std::vector<TComObjectFactory*> all;
    all.swap(factories_);
    for (auto it = all.rbegin(); it != all.rend(); ++it) delete *it;
}

TComServer* ComServer() {
    static TComServer server;
    return &server;
}

// ---- TComObjectFactory

TComObjectFactory::TComObjectFactory(TComServer* Server, TCreate Create, const TCLSID& ClassID,
                                     const AnsiString& ClassName, const AnsiString& Description,
                                     TClassInstancing Instancing, TThreadingModel ThreadingModel)
    : create_(std::move(Create)),
      server_(Server),
      classId_(ClassID),
      className_(ClassName),
      description_(Description),
      instancing_(Instancing),
      threadingModel_(ThreadingModel) {
    // Internal classes stay out of the class table, so CoGetClassObject cannot reach them, yet
    // they still join the server's list below. ciSingleInstance maps to a registration that serves
    // one request.
    if (instancing_ != ciInternal)
        CoRegisterClassObject(
            classId_, static_cast<IClassFactory*>(this), CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
            instancing_ == ciSingleInstance ? REGCLS_SINGLEUSE : REGCLS_MULTIPLEUSE, &cookie_);
    if (server_) server_->AddFactory(this);
}

TComObjectFactory::~TComObjectFactory() {
    if (cookie_) CoRevokeClassObject(cookie_);
}

HRESULT TComObjectFactory::QueryInterface(const TIID& iid, void** obj) {
    return QueryInterfaceOf<IClassFactory>(this, iid, obj);
}

HRESULT TComObjectFactory::LockServer(bool lock) {
    if (lock)
        ++locks_;
    else
        --locks_;
    return S_OK;
}

HRESULT TComObjectFactory::CreateInstance(IUnknown* outer, const TIID& iid, void** obj) {
    if (!obj) return E_POINTER;
    *obj = nullptr;
    // An aggregating outer must ask for the inner IUnknown.
    if (outer && iid != IUnknown::IID()) return CLASS_E_NOAGGREGATION;
    TComObject* o = nullptr;
    try {
        o = CreateComObject(outer);
    } catch (const Exception& e) {
        // C++ exceptions must not cross a COM call, so a failure in the creator or in Initialize
        // leaves as an HRESULT.
        return HandleSafeCallException(&e, errorIID_, WideOf(ProgID()), WideString());
    } catch (...) {
        return E_UNEXPECTED;
    }
    if (!o) return E_OUTOFMEMORY;
    // The temporary reference keeps the object alive during the query. If the interface is
    // refused, ObjRelease takes the count back to zero and deletes the object; on success the
    // caller's reference remains.
    o->ObjAddRef();
    HRESULT hr = o->ObjQueryInterface(iid, obj);
    o->ObjRelease();
    return hr;
}

TComObject* TComObjectFactory::CreateComObject(IUnknown* Controller) {
    TComObject* o = create_(this, Controller);
    if (!o) return nullptr;
    try {
        o->Initialize();
    } catch (...) {
        // The object has not been handed to anyone yet, so it is deleted directly before the
        // exception goes on to CreateInstance.
        delete o;
        throw;
    }
    return o;
}

AnsiString TComObjectFactory::ProgID() const {
    // Both parts are needed: server "Srv" and class "Doc" give "Srv.Doc". An empty result makes
    // UpdateRegistry leave out the ProgID keys.
    if (!server_ || server_->ServerName().empty() || className_.empty()) return AnsiString();
    return server_->ServerName() + "." + className_;
}

void TComObjectFactory::UpdateRegistry(bool Register) {
    if (instancing_ == ciInternal || !server_) return;
    const AnsiString clsid = GUIDToString(classId_);
    const AnsiString classKey = "CLSID\\" + clsid;
    const AnsiString progId = ProgID();
    if (Register) {
        CreateRegKey(classKey, "", description_);
        CreateRegKey(classKey + "\\" + server_->ServerKey(), "", server_->ServerFileName());
        // COM reads ThreadingModel for in-process servers only, and takes a missing value as the
        // single-threaded model.
        if (server_->IsInprocServer() && threadingModel_ != tmSingle)
            CreateRegKey(classKey + "\\" + server_->ServerKey(), "ThreadingModel",
                         ThreadingModelName(threadingModel_));
        if (!progId.empty()) {
            CreateRegKey(progId, "", description_);
            CreateRegKey(progId + "\\Clsid", "", clsid);
            CreateRegKey(classKey + "\\ProgID", "", progId);
        }
    } else {
        // The ProgID is removed only while it still points to this class; if another class has
        // since registered under the same name, its entry is kept.
        if (!progId.empty() && GetRegStringValue(progId + "\\Clsid", "") == clsid) {
            DeleteRegKey(progId);
        }
        DeleteRegKey(classKey);
    }
}

// ---- TComObject

TComObject::TComObject(TComObjectFactory* Factory, IUnknown* Controller)
    : factory_(Factory), controller_(Controller) {
    inner_.Owner = this;
}

HRESULT TComObject::QueryInterface(const TIID& iid, void** obj) {
    // In an aggregate the controller decides which interfaces exist, so clients see one identity
    // whichever interface they start from.
    return controller_ ? controller_->QueryInterface(iid, obj) : ObjQueryInterface(iid, obj);
}

uint32_t TComObject::AddRef() {
    return controller_ ? controller_->AddRef() : ObjAddRef();
}

uint32_t TComObject::Release() {
    return controller_ ? controller_->Release() : ObjRelease();
}

uint32_t TComObject::ObjRelease() {
    // The new count is kept in a local because refs_ is gone once the object has deleted itself.
    uint32_t n = --refs_;
    if (n == 0) delete this;
    return n;
}

HRESULT TComObject::ObjQueryInterface(const TIID& iid, void** obj) {
    if (!obj) return E_POINTER;
    *obj = nullptr;
    // IUnknown is answered with inner_ and counted on the object itself. A controller holds its
    // inner object through this pointer; handing out the forwarding methods instead would send its
    // calls back to itself.
    if (iid == IUnknown::IID()) {
        *obj = &inner_;
        ObjAddRef();
        return S_OK;
    }
    return GetInterface(iid, obj) ? S_OK : E_NOINTERFACE;
}

bool TComObject::GetInterface(const TIID& IID, void** Obj) {
    if (IID == ISupportErrorInfo::IID()) {
        *Obj = static_cast<ISupportErrorInfo*>(this);
        // Uses the forwarding AddRef, so in an aggregate the reference is counted on the
        // controller, where a Release through this interface will also arrive.
        AddRef();
        return true;
    }
    return false;
}

HRESULT TComObject::InterfaceSupportsErrorInfo(const TIID& iid) {
    void* p = nullptr;
    // The check is a real query, and success adds a reference, which is given back below.
    if (!GetInterface(iid, &p)) return S_FALSE;
    static_cast<IUnknown*>(p)->Release();
    return S_OK;
}

int32_t TComObject::SafeCallException(const TObject* exceptObject) {
    // Without a factory the error is reported for IUnknown and with an empty ProgID.
    const TIID iid = factory_ ? factory_->ErrorIID() : IUnknown::IID();
    const AnsiString progId = factory_ ? factory_->ProgID() : AnsiString();
    return HandleSafeCallException(exceptObject, iid, WideOf(progId), WideString());
}
