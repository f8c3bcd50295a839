// The COM server framework: the server object (ComServer) that knows its file, its server key
// and its type library and keeps the class factories of the server; class factories that
// register their classes in the process's class table and write the classes' keys under
// HKEY_CLASSES_ROOT; and TComObject, the base of the COM objects they make, with aggregation.
//
// Registration writes through the registry store: a store that refuses the write (a user
// without rights on the machine's hives, SetRegWriteRefused) makes UpdateRegistry raise
// EOleRegistrationError; keys written before the refusal stay. Factories are owned by the
// server object (AddFactory) and live until it goes; ComServer() exists for the process's
// lifetime. A COM object's reference count starts at 0; without a controller the last
// Release frees it, with one it counts on the controller and its owner (the outer) frees it
// through its inner IUnknown.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/com/ClassObjects.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/TypeLib.h"
#include "platform/os/Registry.h"
#include "platform/rtl/ObjectModel.h"

ZV_EXCEPTION(EOleRegistrationError, Exception)

enum TThreadingModel { tmSingle, tmApartment, tmFree, tmBoth, tmNeutral };
enum TClassInstancing { ciInternal, ciSingleInstance, ciMultiInstance };

// "Apartment", "Free", "Both", "Neutral"; '' for tmSingle.
AnsiString ThreadingModelName(TThreadingModel Model);

// Registry helpers of class registration (HKEY_CLASSES_ROOT unless told): a key with one
// value (an empty name is the default value); a failure raises EOleRegistrationError.
void CreateRegKey(const AnsiString& Key, const AnsiString& ValueName, const AnsiString& Value,
                  HKEY RootKey = HKEY_CLASSES_ROOT);
// Deletes the key with its subkeys; a missing key is no error, a refused delete raises.
void DeleteRegKey(const AnsiString& Key, HKEY RootKey = HKEY_CLASSES_ROOT);
// The value's text, '' when the key or value is missing.
AnsiString GetRegStringValue(const AnsiString& Key, const AnsiString& ValueName,
                             HKEY RootKey = HKEY_CLASSES_ROOT);

class TComObjectFactory;

class TComServer : public TObject {
public:
    ZV_CLASS(TComServer, TObject)
    TComServer();
    ~TComServer() override;

    // The server's file (the library or the program) and whether it is a library.
    const AnsiString& ServerFileName() const { return serverFileName_; }
    void SetServerFileName(const AnsiString& v) { serverFileName_ = v; }
    bool IsInprocServer() const { return isInproc_; }
    void SetIsInprocServer(bool v) { isInproc_ = v; }
    // "InprocServer32" for a library, "LocalServer32" for a program.
    AnsiString ServerKey() const { return isInproc_ ? "InprocServer32" : "LocalServer32"; }
    // The first part of the server's ProgIDs ('' = classes without ProgID).
    const AnsiString& ServerName() const { return serverName_; }
    void SetServerName(const AnsiString& v) { serverName_ = v; }
    // The server's type library (counted; nil when it has none).
    ITypeLib* TypeLib() const { return typeLib_.Get(); }
    void SetTypeLib(ITypeLib* v) { typeLib_ = v; }
    // Whether factories show error dialogs (off when the application runs unattended).
    bool UIInteractive() const { return uiInteractive_; }
    void SetUIInteractive(bool v) { uiInteractive_ = v; }

    // Takes ownership of Factory and registers its class object in the process.
    void AddFactory(TComObjectFactory* Factory);
    Integer FactoryCount() const { return Integer(factories_.size()); }
    TComObjectFactory* Factory(Integer Index) const { return factories_[size_t(Index)]; }
    TComObjectFactory* FindFactory(const TCLSID& ClassID) const;
    // Registry keys of every factory (unregistering runs last factory first).
    void UpdateRegistry(bool Register);
    // Frees every factory (revoking its class object).
    void Clear();

private:
    AnsiString serverFileName_, serverName_;
    bool isInproc_ = true, uiInteractive_ = true;
    ComPtr<ITypeLib> typeLib_;
    std::vector<TComObjectFactory*> factories_;
};

// The process's server object.
TComServer* ComServer();

class TComObject;

// A class factory: registered in the process's class table while it lives.
class TComObjectFactory : public TObject, public IClassFactory {
public:
    ZV_CLASS(TComObjectFactory, TObject)
    using TCreate = std::function<TComObject*(TComObjectFactory* Factory, IUnknown* Controller)>;
    // Create makes one object (REQUIRES: given). The factory joins Server.
    TComObjectFactory(TComServer* Server, TCreate Create, const TCLSID& ClassID,
                      const AnsiString& ClassName, const AnsiString& Description,
                      TClassInstancing Instancing, TThreadingModel ThreadingModel = tmSingle);
    ~TComObjectFactory() override;

    HRESULT QueryInterface(const TIID& iid, void** obj) override;
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override { return --refs_; }  // the server owns factories
    HRESULT CreateInstance(IUnknown* outer, const TIID& iid, void** obj) override;
    HRESULT LockServer(bool lock) override;

    // Makes one object for Controller (nil = not aggregated); raises on failure.
    virtual TComObject* CreateComObject(IUnknown* Controller);
    // Writes or deletes the class's keys: "CLSID\{G}" = description, its server key = the
    // server's file, "ThreadingModel" for libraries, and the ProgID's keys.
    virtual void UpdateRegistry(bool Register);

    TComServer* ComServer() const { return server_; }
    const TCLSID& ClassID() const { return classId_; }
    const AnsiString& ClassName() const { return className_; }
    void SetClassName(const AnsiString& v) { className_ = v; }
    const AnsiString& Description() const { return description_; }
    void SetDescription(const AnsiString& v) { description_ = v; }
    // ServerName + "." + ClassName, '' when the server has no name or the class none.
    virtual AnsiString ProgID() const;
    TClassInstancing Instancing() const { return instancing_; }
    TThreadingModel ThreadingModel() const { return threadingModel_; }
    bool ShowErrors() const { return showErrors_; }
    void SetShowErrors(bool v) { showErrors_ = v; }
    const TIID& ErrorIID() const { return errorIID_; }
    void SetErrorIID(const TIID& v) { errorIID_ = v; }
    Integer LockCount() const { return locks_; }

protected:
    TCreate create_;

private:
    TComServer* server_;
    TCLSID classId_;
    AnsiString className_, description_;
    TClassInstancing instancing_;
    TThreadingModel threadingModel_;
    bool showErrors_ = true;
    TIID errorIID_ = IUnknown::IID();
    DWORD cookie_ = 0;
    std::atomic<uint32_t> refs_{0};
    std::atomic<Integer> locks_{0};
};

// A COM object made by a factory. Its interfaces' IUnknown methods delegate to the
// controller when aggregated; the inner IUnknown (what QueryInterface answers for IUnknown)
// never delegates. Descendants answer their interfaces in GetInterface.
class TComObject : public TObject, public ISupportErrorInfo {
public:
    ZV_CLASS(TComObject, TObject)
    TComObject(TComObjectFactory* Factory, IUnknown* Controller);
    ~TComObject() override = default;

    HRESULT QueryInterface(const TIID& iid, void** obj) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT InterfaceSupportsErrorInfo(const TIID& iid) override;

    // Runs once after construction (the factory calls it).
    virtual void Initialize() {}
    // The object's own interfaces, one reference added.
    virtual bool GetInterface(const TIID& IID, void** Obj);
    // The non-delegating IUnknown.
    IUnknown* InnerUnknown() { return &inner_; }
    HRESULT ObjQueryInterface(const TIID& iid, void** obj);
    uint32_t ObjAddRef() { return ++refs_; }
    uint32_t ObjRelease();
    Integer RefCount() const { return Integer(refs_); }
    IUnknown* Controller() const { return controller_; }
    TComObjectFactory* Factory() const { return factory_; }
    // Error information with the factory's error IID and ProgID as source.
    int32_t SafeCallException(const TObject* exceptObject) override;

private:
    struct TInner final : IUnknown {
        TComObject* Owner;
        HRESULT QueryInterface(const TIID& iid, void** obj) override {
            return Owner->ObjQueryInterface(iid, obj);
        }
        uint32_t AddRef() override { return Owner->ObjAddRef(); }
        uint32_t Release() override { return Owner->ObjRelease(); }
    };
    TInner inner_;
    TComObjectFactory* factory_;
    IUnknown* controller_;  // not counted: the controller owns this object
    std::atomic<uint32_t> refs_{0};
};
