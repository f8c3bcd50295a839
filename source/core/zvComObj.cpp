// zvCom: the safe base classes, event handlers and sources, TComMux and TDispatch.
#include "core/zvCom.h"
#include "core/zvSysStr.h"
#include "platform/rtl/CodePage.h"

namespace {

// Hands out interface p (one reference added) for GetInterface.
bool Give(IUnknown* p, void** obj) {
    // The pointer is handed over untyped, so p must already be the base of the very interface
    // asked for.
    p->AddRef();
    *obj = p;
    return true;
}

// Integer kinds only: a Boolean, a floating-point number or numeric text is no event id and no
// cookie.
bool IsOrdinalKey(const Variant& v) {
    return VarIsType(
        v, {varSmallint, varInteger, varShortInt, varByte, varWord, varLongWord, varInt64});
}

bool IsTextKey(const Variant& v) {
    return VarIsType(v, {varString, varOleStr});
}

// The same COM object: the IUnknown of both is one pointer.
bool SameObject(IUnknown* a, IUnknown* b) {
    // Null equals nothing, not even another null, so an empty sink never matches a handler that
    // has no event object.
    if (!a || !b) return false;
    if (a == b) return true;
    ComPtr<IUnknown> ua = QueryTo<IUnknown>(a), ub = QueryTo<IUnknown>(b);
    return ua && ua == ub;
}

// Asks by really fetching the interface, which adds a reference; that reference is released at
// once, or every query would keep the object alive for good.
HRESULT SupportsOwn(const std::function<bool(const TIID&, void**)>& getInterface, const TIID& iid) {
    void* p = nullptr;
    if (!getInterface(iid, &p) || !p) return S_FALSE;
    static_cast<IUnknown*>(p)->Release();
    return S_OK;
}

}  // namespace

// ---- safe base classes -----------------------------------------------------------------

bool TSafeInterfacedObject::GetInterface(const TIID& iid, void** obj) {
    // IUnknown is answered through the same base as ISupportErrorInfo on each call, since COM
    // identifies an object by one constant IUnknown pointer.
    if (iid == IUnknown::IID() || iid == ISupportErrorInfo::IID())
        return Give(static_cast<ISupportErrorInfo*>(this), obj);
    return TInterfacedObject::GetInterface(iid, obj);
}

int32_t TSafeInterfacedObject::SafeCallException(const TObject* exceptObject) {
    return HandleSafeCallException(exceptObject, IUnknown::IID(), WideString(), WideString());
}

HRESULT TSafeInterfacedObject::InterfaceSupportsErrorInfo(const TIID& iid) {
    // Going through GetInterface makes the answer agree with what the object really hands out,
    // without a second list of ids to maintain.
    return SupportsOwn([this](const TIID& i, void** o) { return GetInterface(i, o); }, iid);
}

bool TSafeContainedObject::GetInterface(const TIID& iid, void** obj) {
    if (iid == IUnknown::IID() || iid == ISupportErrorInfo::IID())
        return Give(static_cast<ISupportErrorInfo*>(this), obj);
    return TContainedObject::GetInterface(iid, obj);
}

int32_t TSafeContainedObject::SafeCallException(const TObject* exceptObject) {
    return HandleSafeCallException(exceptObject, IUnknown::IID(), WideString(), WideString());
}

HRESULT TSafeContainedObject::InterfaceSupportsErrorInfo(const TIID& iid) {
    return SupportsOwn([this](const TIID& i, void** o) { return GetInterface(i, o); }, iid);
}

TEventedAutoIntfObject::~TEventedAutoIntfObject() = default;

TConnectionPoints& TEventedAutoIntfObject::ConnectionPoints() {
    // Created on first use. points_ is set before InitEvents runs, so InitEvents can call
    // ConnectionPoints() itself without starting over.
    if (!points_) {
        points_ = std::make_unique<TConnectionPoints>(static_cast<IDispatch*>(this));
        InitEvents();
    }
    return *points_;
}

bool TEventedAutoIntfObject::GetInterface(const TIID& iid, void** obj) {
    // A query for the container is enough to create the connection points and run InitEvents.
    if (iid == IConnectionPointContainer::IID())
        return Give(static_cast<IConnectionPointContainer*>(&ConnectionPoints()), obj);
    return TDispatchObject::GetInterface(iid, obj);
}

// ---- TZVEvent and its descendants ------------------------------------------------------

bool TZVEvent::GetInterface(const TIID& iid, void** obj) {
    // ISafeEvent is the identity pointer here. TOnEvent::GetObject casts the same way, so both
    // yield one address for one object.
    if (iid == IUnknown::IID() || iid == ISafeEvent::IID())
        return Give(static_cast<ISafeEvent*>(this), obj);
    if (iid == ISupportErrorInfo::IID()) return Give(static_cast<ISupportErrorInfo*>(this), obj);
    return TInterfacedObject::GetInterface(iid, obj);
}

int32_t TZVEvent::SafeCallException(const TObject* exceptObject) {
    return HandleSafeCallException(exceptObject, IUnknown::IID(), WideString(), WideString());
}

HRESULT TZVEvent::InterfaceSupportsErrorInfo(const TIID& iid) {
    return SupportsOwn([this](const TIID& i, void** o) { return GetInterface(i, o); }, iid);
}

// The handler fills a local, so the caller's result changes only after DoEvent has succeeded. A
// null result pointer just discards the value.
HRESULT TZVEvent::DoEventRaw(const Variant& id, const Variant& params, Variant* result) {
    return SafeCallBody(this, [&] {
        Variant r;
        DoEvent(id, params, r);
        if (result) *result = std::move(r);
    });
}

void TZVEvent::DoEvent(const Variant&, const Variant&, Variant& result) {
    result.Clear();
}

Variant TZVEvent::GetObject() {
    return Variant();
}

bool TZVEvent::IsEqual(const Variant& v) {
    const Variant k = VarCopyInd(v);
    // Cookie 0 means "not registered yet", so a key of 0 matches no handler, not even one without
    // a cookie.
    return cookie_ != 0 && IsOrdinalKey(k) && k.AsInt64() == cookie_;
}

void TSafeEvent::DoEvent(const Variant& id, const Variant& params, Variant& result) {
    result = event_ ? event_->DoEvent(id, params) : Variant();
}

Variant TSafeEvent::GetObject() {
    return Variant(static_cast<IUnknown*>(event_.Get()));
}

// A sink can be named in two ways: by the cookie from RegSinkRaw, or by the object that was
// registered, through any of its interfaces.
bool TSafeEvent::IsEqual(const Variant& v) {
    if (TZVEvent::IsEqual(v)) return true;
    const Variant k = VarCopyInd(v);
    if (!VarIsType(k, {varUnknown, varDispatch})) return false;
    return SameObject(k.AsUnknown(), event_.Get());
}

void TOnEvent::DoEvent(const Variant& id, const Variant& params, Variant& result) {
    result.Clear();
    if (handler_) handler_(id, params, result);
}

// There is no outside sink object to report, so the handler presents itself.
Variant TOnEvent::GetObject() {
    return Variant(static_cast<IUnknown*>(static_cast<ISafeEvent*>(this)));
}

TEventList::~TEventList() = default;

void TEventList::Add(TZVEvent* handler) {
    // Duplicates are not filtered: a handler added twice is called twice for each event.
    if (handler) handlers_.emplace_back(handler);
}

Integer TEventList::Remove(const Variant& v) {
    Integer removed = 0;
    // Walks from the back, so an erase shifts only entries already visited. The test before the
    // decrement stops the unsigned index at zero.
    for (size_t i = handlers_.size(); i-- > 0;) {
        if (handlers_[i]->IsEqual(v)) {
            // Holds the reference past the erase. If it is the last one, the handler is destroyed
            // when the list is already consistent, so code run by its destructor can use the list.
            ComPtr<TZVEvent> gone = std::move(handlers_[i]);
            handlers_.erase(handlers_.begin() + std::ptrdiff_t(i));
            ++removed;
        }
    }
    return removed;
}

// Returns the first match as a borrowed pointer with no reference added; it is good only while the
// list keeps the handler.
TZVEvent* TEventList::Find(const Variant& v) const {
    for (const ComPtr<TZVEvent>& h : handlers_)
        if (h->IsEqual(v)) return h.Get();
    return nullptr;
}

void TEventList::Clear() {
    // The list is already empty when the handlers are released at the end of the scope, so a
    // destructor that calls back finds no half-cleared vector.
    std::vector<ComPtr<TZVEvent>> gone;
    gone.swap(handlers_);
}

void TEventList::DoEvent(const Variant& id, const Variant& params, Variant& result) {
    // An event raised on the list directly may leave out the id; the handlers then receive the
    // list's own.
    const Variant callId = VarIsEmpty(id) ? Variant(id_) : id;
    // A handler may register or unregister sinks while it runs: the call goes over the
    // handlers as they were when the event started, each kept alive for its call.
    const std::vector<ComPtr<TZVEvent>> handlers = handlers_;
    result.Clear();
    for (const ComPtr<TZVEvent>& h : handlers) {
        // Clearing before each handler means the last one decides the result: after handlers
        // giving 1 and 5 the caller gets 5, and if the last gives nothing, the result is empty.
        result.Clear();
        h->DoEvent(callId, params, result);
    }
}

Variant TEventList::GetObject() {
    // No handlers gives Null, not an array of length zero; otherwise the array is zero-based in
    // order of registration.
    if (handlers_.empty()) return Null;
    Variant a = VarArrayCreate({0, Integer(handlers_.size()) - 1}, varVariant);
    for (size_t i = 0; i < handlers_.size(); ++i)
        VarArrayPut(a, handlers_[i]->GetObject(), {Integer(i)});
    return a;
}

// ---- TEventSource ----------------------------------------------------------------------

TEventSource::TEventSource(IUnknown* controller, bool autoCreate)
    : TSafeContainedObject(controller), autoCreate_(autoCreate) {}

TEventSource::~TEventSource() = default;

bool TEventSource::GetInterface(const TIID& iid, void** obj) {
    // One ISafeSource pointer serves all three ids, so the source can itself be used where an
    // event is expected.
    if (iid == IUnknown::IID() || iid == ISafeSource::IID() || iid == ISafeEvent::IID())
        return Give(static_cast<ISafeSource*>(this), obj);
    return TSafeContainedObject::GetInterface(iid, obj);
}

// A numeric key is compared with the ids and a text key with the names; any other key finds
// nothing. The returned pointer is borrowed from lists_.
TEventList* TEventSource::FindList(const Variant& key, bool create) {
    const Variant k = VarCopyInd(key);
    Integer id = -1;
    AnsiString name;
    if (IsOrdinalKey(k)) {
        id = k.AsInteger();
        for (const ComPtr<TEventList>& l : lists_)
            if (l->Id() == id) return l.Get();
    } else if (IsTextKey(k)) {
        name = VarToStr(k);
        for (const ComPtr<TEventList>& l : lists_)
            if (TextEqual(l->Name(), name)) return l.Get();
    }
    if (!create) return nullptr;
    // A list made from a number has an empty name and one made from a name has id -1. RegEventRaw
    // supplies both.
    lists_.emplace_back(new TEventList(id, name));
    return lists_.back().Get();
}

// Takes only an interface that supports ISafeEvent. For any other sink it returns null, which
// RegSinkRaw reports as cookie 0.
TZVEvent* TEventSource::CreateHandler(const Variant&, const Variant& sink) {
    const Variant s = VarCopyInd(sink);
    if (!VarIsType(s, {varUnknown, varDispatch})) return nullptr;
    ComPtr<ISafeEvent> event = QueryTo<ISafeEvent>(s.AsUnknown());
    return event ? new TSafeEvent(event) : nullptr;
}

// Returns how many lists took the handler. An array is handled by recursion, and the one handler
// is shared: {1, 2} gives 2 if both lists exist or autoCreate_ is set.
Integer TEventSource::Register(const Variant& events, TZVEvent* handler) {
    const Variant e = VarCopyInd(events);
    if (VarIsArray(e)) {
        Integer n = 0;
        for (Integer i = VarArrayLowBound(e, 1); i <= VarArrayHighBound(e, 1); ++i)
            n += Register(VarArrayGet(e, {i}), handler);
        return n;
    }
    TEventList* list = FindList(e, autoCreate_);
    if (!list) return 0;
    list->Add(handler);
    return 1;
}

Integer TEventSource::Unregister(const Variant& events, const Variant& sink) {
    const Variant e = VarCopyInd(events);
    if (VarIsArray(e)) {
        Integer n = 0;
        for (Integer i = VarArrayLowBound(e, 1); i <= VarArrayHighBound(e, 1); ++i)
            n += Unregister(VarArrayGet(e, {i}), sink);
        return n;
    }
    // With no event named, the sink is removed from every list. The count is of removals, so a
    // handler shared by two lists counts twice.
    if (VarIsEmpty(e) || VarIsNull(e)) {
        Integer n = 0;
        for (const ComPtr<TEventList>& l : lists_) n += l->Remove(sink);
        return n;
    }
    // Never creates a list, whatever autoCreate_ says: an unknown event simply counts as 0.
    TEventList* list = FindList(e, false);
    return list ? list->Remove(sink) : 0;
}

HRESULT TEventSource::DoEventRaw(const Variant& id, const Variant& params, Variant* result) {
    return SafeCallBody(this, [&] {
        Variant r;
        // The list stays alive while its handlers run, even if one of them drops the source's
        // lists.
        ComPtr<TEventList> list = FindList(id, false);
        // The handlers get the list's number even when the event was raised by name. An event
        // without a list is no error: the call succeeds with an empty result.
        if (list) list->DoEvent(Variant(list->Id()), params, r);
        if (result) *result = std::move(r);
    });
}

HRESULT TEventSource::RegSinkRaw(const Variant& events, const Variant& sink, Integer* cookie) {
    return SafeCallBody(this, [&] {
        // Zeroed first, so each early exit below reports "not registered" while the call itself
        // still succeeds.
        if (cookie) *cookie = 0;
        ComPtr<TZVEvent> handler = CreateHandler(events, sink);
        if (!handler) return;
        if (Register(events, handler.Get()) == 0) return;  // no list took it: freed here
        // Cookies are numbered per source, never an address: they stay exact at any width.
        if (++lastCookie_ <= 0) lastCookie_ = 1;
        // One cookie covers all lists that took the handler. After registering for {1, 2},
        // UnRegSinkRaw with empty events and this cookie removes both entries and returns 2.
        handler->SetCookie(lastCookie_);
        if (cookie) *cookie = lastCookie_;
    });
}

HRESULT TEventSource::UnRegSinkRaw(const Variant& events, const Variant& sink, Integer* count) {
    return SafeCallBody(this, [&] {
        Integer n = Unregister(events, sink);
        if (count) *count = n;
    });
}

HRESULT TEventSource::HasSinkRaw(const Variant& event, WordBool* has) {
    return SafeCallBody(this, [&] {
        TEventList* list = FindList(event, false);
        // True in a WordBool is -1, all bits set, as COM callers expect.
        if (has) *has = (list && list->Count() > 0) ? -1 : 0;
    });
}

HRESULT TEventSource::SinkListRaw(const Variant& event, Variant* list) {
    return SafeCallBody(this, [&] {
        TEventList* l = FindList(event, false);
        // Tells two cases apart: an unknown event gives an empty Variant, a known one without
        // handlers gives Null.
        Variant v = l ? l->GetObject() : Variant();
        if (list) *list = std::move(v);
    });
}

HRESULT TEventSource::EventListRaw(const Variant& sink, WordBool byName, Variant* list) {
    return SafeCallBody(this, [&] {
        // Without a sink every list is reported, including those with no handlers; with one, only
        // the lists where Find meets it.
        const bool anySink = VarIsEmpty(sink) || VarIsNull(sink);
        std::vector<Variant> items;
        for (const ComPtr<TEventList>& l : lists_) {
            if (!anySink && !l->Find(sink)) continue;
            items.push_back(byName ? Variant(l->Name()) : Variant(l->Id()));
        }
        Variant v = Null;
        if (!items.empty()) {
            v = VarArrayCreate({0, Integer(items.size()) - 1}, varVariant);
            for (size_t i = 0; i < items.size(); ++i) VarArrayPut(v, items[i], {Integer(i)});
        }
        if (list) *list = std::move(v);
    });
}

HRESULT TEventSource::RegEventRaw(Integer id, const WideString& name, ISafeEvent** event) {
    // Cleared outside the guarded body, so the caller never sees a stale pointer if that body
    // fails.
    if (event) *event = nullptr;
    return SafeCallBody(this, [&] {
        // Declaring an event creates its list even when autoCreate_ is off. For an id that exists,
        // the list and its handlers stay and only the name changes.
        TEventList* list = FindList(Variant(id), true);
        list->SetName(AnsiOf(name));
        if (event) {
            *event = static_cast<ISafeEvent*>(list);
            (*event)->AddRef();
        }
    });
}

Variant CallZVEvent(IUnknown* target, const Variant& params, Integer id) {
    if (!target) return Variant();
    if (ComPtr<ISafeEvent> event = QueryTo<ISafeEvent>(target))
        return event->DoEvent(Variant(id), params);
    // The fallback for a plain automation object: the event id serves as the DISPID and params
    // travel as one argument, or none if empty. A target with neither interface gives an empty
    // result.
    if (ComPtr<IDispatch> disp = QueryTo<IDispatch>(target))
        return DispInvoke(disp.Get(), DISPID(id),
                          VarIsEmpty(params) ? Variant() : VarArrayOf({params}), DISPATCH_METHOD);
    return Variant();
}

// ---- TComMux ---------------------------------------------------------------------------

TComMux::TComMux(std::vector<ComPtr<IUnknown>> parts, IUnknown* outer)
    : parts_(std::move(parts)), outer_(outer) {}

HRESULT TComMux::QueryInterface(const TIID& iid, void** obj) {
    if (!obj) return E_POINTER;
    *obj = nullptr;
    // Answered by the mux itself and not by a part, so the combined object has an identity of its
    // own.
    if (iid == IUnknown::IID()) {
        AddRef();
        *obj = static_cast<IUnknown*>(this);
        return S_OK;
    }
    HRESULT hr = E_FAIL;
    // The order of the parts is their priority: the first to return S_OK wins, and null entries
    // are skipped.
    for (const ComPtr<IUnknown>& part : parts_) {
        if (!part) continue;
        hr = part->QueryInterface(iid, obj);
        if (hr == S_OK) return hr;
    }
    // The outer object is asked only after every part has declined. Without one, the last part's
    // error is returned, or E_FAIL if there was no part to ask.
    if (outer_) return outer_->QueryInterface(iid, obj);
    return hr;
}

uint32_t TComMux::AddRef() {
    // With an outer object both counting methods forward to it and refs_ stays unused, so the mux
    // never deletes itself in that case.
    return outer_ ? outer_->AddRef() : ++refs_;
}

uint32_t TComMux::Release() {
    if (outer_) return outer_->Release();
    // The count is kept in a local because refs_ no longer exists once the object is deleted.
    uint32_t n = --refs_;
    if (n == 0) delete this;
    return n;
}

// ---- TDispatch -------------------------------------------------------------------------

bool TDispatch::GetInterface(const TIID& iid, void** obj) {
    if (iid == IUnknown::IID() || iid == IDispatch::IID())
        return Give(static_cast<IDispatch*>(this), obj);
    return TInterfacedObject::GetInterface(iid, obj);
}

HRESULT TDispatch::GetTypeInfoCount(UINT* pctinfo) {
    // Zero with S_OK is the regular way to say that there is no type information.
    if (pctinfo) *pctinfo = 0;
    return S_OK;
}

HRESULT TDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
    if (ppTInfo) *ppTInfo = nullptr;
    return E_NOTIMPL;
}

// Names are not resolved, so callers must know the DISPID and go straight to Invoke.
HRESULT TDispatch::GetIDsOfNames(const TIID&, const WideString*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

HRESULT TDispatch::Invoke(DISPID member, const TIID&, LCID, WORD, DISPPARAMS* params,
                          Variant* result, EXCEPINFO* excepInfo, UINT*) {
    // Stands in for a null params, so DoCall can rely on a valid reference.
    DISPPARAMS none;
    try {
        return DoCall(member, params ? *params : none, result);
    } catch (const Exception& e) {
        // Exceptions become result codes here because COM callers cannot receive C++ ones; the
        // message travels in excepInfo.
        return DispError(excepInfo, e.Message(), DISP_E_EXCEPTION);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Knows no members. A descendant overrides this and can throw freely, since Invoke does the
// translation.
HRESULT TDispatch::DoCall(DISPID, DISPPARAMS&, Variant*) {
    return DISP_E_MEMBERNOTFOUND;
}
