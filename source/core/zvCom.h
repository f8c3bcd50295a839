// zvCom: creating and reaching COM objects, the library's safecall error protocol, late-bound
// calls, event sources, small COM base classes and the mail sender.
//
// Creation: CreateComObj/CreateOleObj create in-process classes or local servers (programs
// that announce their classes over a private socket, started by CreateExeObject) and raise
// with Russian texts on failure. Only late-bound (IDispatch) calls reach a local server; type
// libraries do not exist here, so LoadLocalTypeLib always raises.
//
// Safecall protocol: the library's own COM objects turn an exception escaping a safecall
// method into error information through the platform's conversion. HandleSafeCallEx is for
// hosts' objects: it sends EAbort as E_ABORT with the error source "EAbort". The unit's
// safecall error procedure, installed at start-up into SafeCallErrorProc (the one it replaced
// comes back at unload), turns that back into a silent EAbort and everything else into
// EOleException.
//
// Event sources: a source keeps one list of handlers per event (by id or by name); sinks
// register through ISafeSource and get a cookie numbered per source (never an address).
//
// Returned interfaces carry their own reference (ComPtr). State at load: the safecall
// procedure; the side-by-side class map and the local COM flag are read once on first use
// and dropped at unload. Everything runs on the caller's thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/zvErr.h"
#include "core/zvIntf.h"
#include "platform/classes/TypInfo.h"
#include "platform/com/ClassObjects.h"
#include "platform/com/ComStream.h"
#include "platform/com/ConnectionPoints.h"
#include "platform/com/ContainedObject.h"
#include "platform/com/Dispatch.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/TypeLib.h"

// ---- local COM and class files ----------------------------------------------------------

// True when a file named as the program's full name plus ".local" exists (checked once).
bool IsLocalCom();
// The file of clsid in the side-by-side class map (AppFileName + ".manifest", read once);
// a name without a folder is prefixed with AppPath; "" when the map does not list it.
AnsiString OCXManifestPath(const TCLSID& clsid);

namespace zvCom {
// The server file of clsid: the class map first, then the registered InprocServer32 or
// LocalServer32 file; with local COM on, a file of the same name in AppPath is preferred.
// "" when none is known. (In a namespace: the registry-only form of the Windows helpers
// carries the same name.)
AnsiString OCXRegPath(const TCLSID& clsid);
}  // namespace zvCom

// With local COM on, the registered library's file in the program's folder, else the
// registered library. Raises EOleSysError (type libraries do not exist here).
ComPtr<ITypeLib> LoadLocalTypeLib(const TGUID& libId, Word major, Word minor, LCID lcid);

// ---- creating objects -------------------------------------------------------------------

// Creates clsid (in-process or local server) asking for iid into *obj. Raises Exception
// 'Ошибка создания объекта "Name"' (the CLSID text when name is empty), the OLE error text
// and the system's text, on lines of their own.
void CreateComObj(const TCLSID& clsid, const TIID& iid, void** obj,
                  const AnsiString& name = AnsiString());
template <typename I>
void CreateComObj(const TCLSID& clsid, ComPtr<I>& obj, const AnsiString& name = AnsiString()) {
    CreateComObj(clsid, I::IID(), obj.PutVoid(), name);
}
// The class of progId, created as CreateComObj does (named by the ProgID).
void CreateOleObj(const AnsiString& progId, const TIID& iid, void** obj);
template <typename I>
void CreateOleObj(const AnsiString& progId, ComPtr<I>& obj) {
    CreateOleObj(progId, I::IID(), obj.PutVoid());
}
// True when progId names a class id.
bool IsOLEObjectInstalled(const AnsiString& progId);
// A new memory stream (freed with the stream).
ComPtr<IStream> CreateGlobalStream();

// Starts fileName as a local server for clsid and creates one instance (as IUnknown). Starts
// of all processes of the user run one after the other (the mutex "ZELVAN_COM_RUN"). Raises
// "Wait timeout on COM activation of " + fileName when the server does not announce the
// class within about 5 seconds; a server started here and not used is terminated.
ComPtr<IUnknown> CreateExeObject(const AnsiString& fileName, const TCLSID& clsid);
// The same with the class id made of the MD5 digest of the full file name (a name without a
// folder is taken from AppPath).
ComPtr<IUnknown> CreateExeObject(const AnsiString& fileName);

// ---- checks and messages ----------------------------------------------------------------

// The system's text for hr, else "OLE error XXXXXXXX".
AnsiString OleErrorMessage(HRESULT hr);
// A failing hr raises EOleSysError with "Ошибка получения <what>" in front of its message.
void OleGet(HRESULT hr, const AnsiString& what);
// A failing hr fails the assertion (ETyped) with message, CR LF and OleErrorMessage(hr).
void AssertOle(HRESULT hr, const AnsiString& message);
void AssertOle(HRESULT hr, const AnsiString& message, const TObject* owner,
               const AnsiString& method);
void AssertOle(HRESULT hr, const AnsiString& message, const AnsiString& owner,
               const AnsiString& method);

// The type information of an interface, as ItfRequest names it in its error.
struct TItfTypeInfo {
    TTypeKind Kind;  // tkInterface for an interface
    AnsiString UnitName;
    AnsiString Name;
    TIID Guid;
};
template <typename I>
TItfTypeInfo ItfTypeInfo(const AnsiString& unitName, const AnsiString& name) {
    return {tkInterface, unitName, name, I::IID()};
}
// Asks unk for the interface of info; raises ETyped 'Context: Интерфейс Unit.Name не
// доступен. ' + the OLE error text, the nil-object text, or "Неверный параметр" when info is
// not an interface's.
void ItfRequest(IUnknown* unk, const TItfTypeInfo* info, void** intf, TVarRecs context);
// Asks the object's own interface table for iid; raises ETyped 'Owner.Method: Интерфейс X
// не доступен' (X: itfName, else the registered name of iid, else the IID text), with the
// nil-object text for a nil obj. An object that is also an interface is passed as
// TInterfacedObject* (the IUnknown* forms of zvErr ask through QueryInterface).
void ItfRequest(TInterfacedObject* obj, const TIID& iid, void** intf, const AnsiString& owner,
                const AnsiString& method, const AnsiString& itfName = AnsiString());
void ItfRequest(TComponent* obj, const TIID& iid, void** intf, const AnsiString& owner,
                const AnsiString& method, const AnsiString& itfName = AnsiString());

// ---- connection points ------------------------------------------------------------------

// Connects sink to source's point for iid; the cookie (0 for a nil source or a failure).
Integer ComHandlerAdd(IUnknown* source, IUnknown* sink, const TIID& iid);
// Ends a connection; false for a nil source, cookie 0, or a cookie the point does not know.
bool ComHandlerDel(IUnknown* source, const TIID& iid, Integer cookie);
// Ends every connection of source's point for iid and answers how many (0 for nil).
// A source without that point raises EOleSysError.
Integer ComHandlerClear(IUnknown* source, const TIID& iid);

// ---- safecall error protocol ------------------------------------------------------------

// For a host's SafeCallException: an EAbort leaves error information with the source
// "EAbort" and answers E_ABORT; anything else goes through HandleSafeCallException with
// progId as the source.
HRESULT HandleSafeCallEx(const TObject* exceptObject, void* exceptAddr, const TIID& iid,
                         const WideString& helpFile, const WideString& progId);
// The unit's safecall error procedure: E_ABORT with the source "EAbort" raises EAbort with
// the description; anything else EOleException with the thread's error information (the
// text of the code when there is no description).
[[noreturn]] void ZVSafeCallError(HRESULT errorCode);
// Takes (and clears) the thread's error information; true when there was some.
bool ResetSafeError();

// ---- late-bound calls -------------------------------------------------------------------

// Most names (member and named arguments) and arguments one call takes; a larger call
// raises EOleSysError (E_INVALIDARG for names, DISP_E_BADPARAMCOUNT for arguments).
constexpr Integer MaxDispArgs = 64;

// The DISPID of name; a failure raises EOleSysError.
DISPID DispGetIDOfName(IDispatch* disp, const AnsiString& name);
// The DISPIDs of a Variant array of names (each as wide text).
void DispGetIDsOfNames(IDispatch* disp, const Variant& names, std::vector<DISPID>& ids);
// Calls a member with the elements of the array params as its arguments (none when params is
// not an array). Each argument goes by reference: what the member writes lands in the
// element of the caller's array. callType is DISPATCH_METHOD, _PROPERTYGET or _PROPERTYPUT
// (the value of a put is the last argument).
Variant DispInvoke(IDispatch* disp, DISPID dispId, const Variant& params = Variant(),
                   WORD callType = DISPATCH_METHOD);
Variant DispInvoke(IDispatch* disp, const AnsiString& name, const Variant& params = Variant(),
                   WORD callType = DISPATCH_METHOD);
// names: an array (the member, then the names of the named arguments, which are the last
// arguments of params), a string (the member) or a number (its DISPID).
Variant DispCall(IDispatch* disp, const Variant& names, const Variant& params = Variant(),
                 WORD callType = DISPATCH_METHOD);
// The core of the calls: ids[0] is the member, ids[1..namedCount] the named arguments.
void DispInvokeIDs(IDispatch* disp, const DISPID* ids, WORD callType, Variant& result,
                   const Variant& params, Integer namedCount);
// The arguments of an Invoke in call order: Unassigned, the one argument, or an array 0..n-1.
void DispArgsToVar(const DISPPARAMS& params, Variant& v);
// Fills an exception record with text and hr (E_FAIL for nil); answers hr.
HRESULT DispError(EXCEPINFO* excepInfo, const AnsiString& text, HRESULT hr);
// Raises through ReRaise: EOleException from the record for DISP_E_EXCEPTION, else
// EOleSysError for hr.
void RaiseDispError(HRESULT hr, const EXCEPINFO& excepInfo);

// ---- event interfaces -------------------------------------------------------------------
// Safecall methods: the virtual ...Raw form returns the HRESULT; the plain name is the
// caller's wrapper that raises through SafeCallErrorProc.

struct ISafeEvent : IUnknown {
    ZV_INTERFACE_IID("{0FE87D32-88F7-41A1-9660-B3CD6A075F18}")
    virtual HRESULT DoEventRaw(const Variant& id, const Variant& params, Variant* result) = 0;
    Variant DoEvent(const Variant& id, const Variant& params) {
        Variant r;
        SafeCallCheck(DoEventRaw(id, params, &r));
        return r;
    }
};

struct ISafeSource : ISafeEvent {
    ZV_INTERFACE_IID("{4841DB9B-DCAD-464E-9747-1BDA8C8967B3}")
    virtual HRESULT RegSinkRaw(const Variant& events, const Variant& sink, Integer* cookie) = 0;
    virtual HRESULT UnRegSinkRaw(const Variant& events, const Variant& sink, Integer* count) = 0;
    virtual HRESULT HasSinkRaw(const Variant& event, WordBool* has) = 0;
    virtual HRESULT SinkListRaw(const Variant& event, Variant* list) = 0;
    virtual HRESULT EventListRaw(const Variant& sink, WordBool byName, Variant* list) = 0;
    virtual HRESULT RegEventRaw(Integer id, const WideString& name, ISafeEvent** event) = 0;

    Integer RegSink(const Variant& events, const Variant& sink) {
        Integer c = 0;
        SafeCallCheck(RegSinkRaw(events, sink, &c));
        return c;
    }
    Integer UnRegSink(const Variant& events, const Variant& sink) {
        Integer c = 0;
        SafeCallCheck(UnRegSinkRaw(events, sink, &c));
        return c;
    }
    bool HasSink(const Variant& event) {
        WordBool h = 0;
        SafeCallCheck(HasSinkRaw(event, &h));
        return h != 0;
    }
    Variant SinkList(const Variant& event) {
        Variant v;
        SafeCallCheck(SinkListRaw(event, &v));
        return v;
    }
    Variant EventList(const Variant& sink, bool byName) {
        Variant v;
        SafeCallCheck(EventListRaw(sink, byName ? -1 : 0, &v));
        return v;
    }
    ComPtr<ISafeEvent> RegEvent(Integer id, const WideString& name) {
        ISafeEvent* e = nullptr;
        SafeCallCheck(RegEventRaw(id, name, &e));
        return ComPtr<ISafeEvent>::Attach(e);
    }
};

// Calls target: ISafeEvent.DoEvent(id, params), else IDispatch member id as a method with
// params as its one argument (none when params is Empty), else nothing. Unassigned for nil.
Variant CallZVEvent(IUnknown* target, const Variant& params, Integer id);

// ---- safe base classes ------------------------------------------------------------------

// A reference-counted object whose safecall failures leave error information (the message,
// the IUnknown IID, no source). InterfaceSupportsErrorInfo answers S_OK for interfaces the
// object implements.
class TSafeInterfacedObject : public TInterfacedObject, public ISupportErrorInfo {
public:
    ZV_CLASS(TSafeInterfacedObject, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    bool GetInterface(const TIID& iid, void** obj) override;
    int32_t SafeCallException(const TObject* exceptObject) override;
    HRESULT InterfaceSupportsErrorInfo(const TIID& iid) override;
};

// The same for an object contained in a controller.
class TSafeContainedObject : public TContainedObject, public ISupportErrorInfo {
public:
    ZV_CLASS(TSafeContainedObject, TContainedObject)
    using TContainedObject::TContainedObject;
    ZV_CONTAINED_IUNKNOWN_IMPL
    bool GetInterface(const TIID& iid, void** obj) override;
    int32_t SafeCallException(const TObject* exceptObject) override;
    HRESULT InterfaceSupportsErrorInfo(const TIID& iid) override;
};

// An automation object with connection points. Without type libraries the automation part
// is the platform's member-table dispatch object. The container is made on first use with
// the object as controller; InitEvents then adds the points. It is freed with the object.
class TEventedAutoIntfObject : public TDispatchObject {
public:
    ZV_CLASS(TEventedAutoIntfObject, TDispatchObject)
    ~TEventedAutoIntfObject() override;
    bool GetInterface(const TIID& iid, void** obj) override;
    TConnectionPoints& ConnectionPoints();

protected:
    virtual void InitEvents() {}

private:
    std::unique_ptr<TConnectionPoints> points_;
};

// ---- events -----------------------------------------------------------------------------

// The base of event handlers: DoEvent answers Unassigned. Cookie is the number a source gave
// the handler when a sink registered (0 for none); IsEqual matches it.
class TZVEvent : public TInterfacedObject, public ISafeEvent, public ISupportErrorInfo {
public:
    ZV_CLASS(TZVEvent, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    bool GetInterface(const TIID& iid, void** obj) override;
    int32_t SafeCallException(const TObject* exceptObject) override;
    HRESULT InterfaceSupportsErrorInfo(const TIID& iid) override;
    HRESULT DoEventRaw(const Variant& id, const Variant& params, Variant* result) override;

    virtual void DoEvent(const Variant& id, const Variant& params, Variant& result);
    virtual Variant GetObject();
    // True for an integer Variant holding the handler's cookie.
    virtual bool IsEqual(const Variant& v);
    Integer Cookie() const { return cookie_; }
    void SetCookie(Integer c) { cookie_ = c; }

private:
    Integer cookie_ = 0;
};

// Forwards to a sink's ISafeEvent.
class TSafeEvent : public TZVEvent {
public:
    ZV_CLASS(TSafeEvent, TZVEvent)
    explicit TSafeEvent(ComPtr<ISafeEvent> event) : event_(std::move(event)) {}
    void DoEvent(const Variant& id, const Variant& params, Variant& result) override;
    Variant GetObject() override;
    // Also true for a Variant holding the wrapped sink (the same COM object).
    bool IsEqual(const Variant& v) override;
    ISafeEvent* Event() const { return event_.Get(); }

private:
    ComPtr<ISafeEvent> event_;
};

// Calls a handler; keeps a reference on its owner.
class TOnEvent : public TZVEvent {
public:
    ZV_CLASS(TOnEvent, TZVEvent)
    using THandler = std::function<void(const Variant& id, const Variant& params, Variant& result)>;
    TOnEvent(THandler handler, IUnknown* owner) : handler_(std::move(handler)), owner_(owner) {}
    void DoEvent(const Variant& id, const Variant& params, Variant& result) override;
    Variant GetObject() override;

private:
    THandler handler_;
    ComPtr<IUnknown> owner_;
};

// The handlers of one event, called in order.
class TEventList : public TZVEvent {
public:
    ZV_CLASS(TEventList, TZVEvent)
    TEventList(Integer id, const AnsiString& name) : id_(id), name_(name) {}
    ~TEventList() override;
    // Takes one reference on handler and appends it.
    void Add(TZVEvent* handler);
    // Removes every handler matching v (last first); answers how many.
    Integer Remove(const Variant& v);
    TZVEvent* Find(const Variant& v) const;
    void Clear();
    Integer Count() const { return Integer(handlers_.size()); }
    TZVEvent* Handler(Integer i) const { return handlers_[size_t(i)].Get(); }
    // Every handler, the result cleared before each (the last one's result stays); an empty
    // id becomes the list's own id.
    void DoEvent(const Variant& id, const Variant& params, Variant& result) override;
    // An array of the handlers' GetObject, or Null when there are none.
    Variant GetObject() override;
    Integer Id() const { return id_; }
    const AnsiString& Name() const { return name_; }
    void SetName(const AnsiString& name) { name_ = name; }

private:
    Integer id_;
    AnsiString name_;
    std::vector<ComPtr<TZVEvent>> handlers_;
};

// An event source contained in a controller: event lists by id or name (without case),
// sinks registered through ISafeSource.
class TEventSource : public TSafeContainedObject, public ISafeSource {
public:
    ZV_CLASS(TEventSource, TSafeContainedObject)
    TEventSource(IUnknown* controller, bool autoCreate);
    ~TEventSource() override;
    ZV_CONTAINED_IUNKNOWN_IMPL
    bool GetInterface(const TIID& iid, void** obj) override;

    HRESULT DoEventRaw(const Variant& id, const Variant& params, Variant* result) override;
    HRESULT RegSinkRaw(const Variant& events, const Variant& sink, Integer* cookie) override;
    HRESULT UnRegSinkRaw(const Variant& events, const Variant& sink, Integer* count) override;
    HRESULT HasSinkRaw(const Variant& event, WordBool* has) override;
    HRESULT SinkListRaw(const Variant& event, Variant* list) override;
    HRESULT EventListRaw(const Variant& sink, WordBool byName, Variant* list) override;
    HRESULT RegEventRaw(Integer id, const WideString& name, ISafeEvent** event) override;

    // The list of an event key (integer id, or name); created when create is set.
    TEventList* FindList(const Variant& key, bool create);
    Integer ListCount() const { return Integer(lists_.size()); }
    TEventList* List(Integer i) const { return lists_[size_t(i)].Get(); }
    bool AutoCreate() const { return autoCreate_; }

protected:
    // The handler for a sink: a TSafeEvent for an ISafeEvent sink, else nil.
    virtual TZVEvent* CreateHandler(const Variant& events, const Variant& sink);

private:
    Integer Register(const Variant& events, TZVEvent* handler);
    Integer Unregister(const Variant& events, const Variant& sink);
    bool autoCreate_;
    Integer lastCookie_ = 0;
    std::vector<ComPtr<TEventList>> lists_;
};

// ---- TComMux and TDispatch --------------------------------------------------------------

// Answers QueryInterface from several parts: itself (IUnknown), then each part in order,
// then the outer. With an outer, references count on the outer and the outer's owner frees
// the object; without one it counts its own and frees itself at 0.
class TComMux final : public IUnknown {
public:
    TComMux(std::vector<ComPtr<IUnknown>> parts, IUnknown* outer);
    HRESULT QueryInterface(const TIID& iid, void** obj) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    ~TComMux() = default;

private:
    std::vector<ComPtr<IUnknown>> parts_;
    IUnknown* outer_;
    std::atomic<uint32_t> refs_{0};
};

// IDispatch by member id only: Invoke calls DoCall; an Exception becomes DISP_E_EXCEPTION
// with its message in the record.
class TDispatch : public TInterfacedObject, public IDispatch {
public:
    ZV_CLASS(TDispatch, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    bool GetInterface(const TIID& iid, void** obj) override;
    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    HRESULT GetIDsOfNames(const TIID& riid, const WideString* names, UINT cNames, LCID lcid,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID member, const TIID& riid, LCID lcid, WORD flags, DISPPARAMS* params,
                   Variant* result, EXCEPINFO* excepInfo, UINT* argErr) override;

protected:
    // result is nil when the caller wants none. The base answers DISP_E_MEMBERNOTFOUND.
    virtual HRESULT DoCall(DISPID dispId, DISPPARAMS& params, Variant* result);
};

// ---- mail -------------------------------------------------------------------------------

struct ISysMailSender : IUnknown {
    ZV_INTERFACE_IID("{1C164FA8-E85D-4929-9389-CC6575E7583C}")
    virtual Variant GetProp(const WideString& name) = 0;
    virtual void SetProp(const WideString& name, const Variant& value) = 0;
    virtual void Send(const WideString& to, const WideString& subject, const WideString& body,
                      const Variant& attachments) = 0;
};

// Sends SMTP mail configured by the configuration field names of the platform's mail objects
// (sendusing, smtpserver, smtpserverport, smtpusessl, smtpauthenticate, sendusername,
// sendpassword, ...) and the sender's own names msg_sender, msg_from, lock and s_password.
// Init(Config) reads "Server[:Port], Name=Value, ..." and locks the fields when Config is not
// empty. A password is never sent without TLS: with one, the connection must be implicit TLS
// (port 465) or STARTTLS, else Send raises. Passwords never show: GetProp answers "********"
// for them, and no error text carries the configuration. tls_cafile names the certificates
// trusted for the server (the system's store when empty).
class TCDOSender : public TInterfacedObject, public ISysMailSender {
public:
    ZV_CLASS(TCDOSender, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    explicit TCDOSender(const AnsiString& config = AnsiString());
    bool GetInterface(const TIID& iid, void** obj) override;

    Variant GetProp(const WideString& name) override;
    void SetProp(const WideString& name, const Variant& value) override;
    void Send(const WideString& to, const WideString& subject, const WideString& body,
              const Variant& attachments) override;
    virtual void Init(const AnsiString& config);

    bool Locked() const { return lock_; }

private:
    Variant Field(const AnsiString& name) const;
    void SetField(const AnsiString& name, const Variant& value);
    AnsiString sender_, from_;
    bool lock_ = false;
    std::map<AnsiString, Variant> fields_;  // keys in lower case
};

void zvCom_Init();
void zvCom_Done();
