// Event handlers, event sources, CallZVEvent, TComMux and TDispatch of zvCom.
#include <memory>

#include "core/zvCom.h"

namespace {

// A controller that owns an event source and answers ISafeSource through it.
class THost : public TInterfacedObject, public IDispatch {
public:
    ZV_CLASS(THost, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    explicit THost(bool autoCreate)
        : source(new TEventSource(static_cast<IDispatch*>(this), autoCreate)) {}
    // The owned source answers for ISafeSource and ISafeEvent, this object for IUnknown and
    // IDispatch, and the base class for the rest. Queries made through the host therefore reach
    // the source without the tests touching the member.
    bool GetInterface(const TIID& iid, void** obj) override {
        if (iid == ISafeSource::IID() || iid == ISafeEvent::IID())
            return source->GetInterface(iid, obj);
        if (iid == IUnknown::IID() || iid == IDispatch::IID()) {
            // The pointer handed out carries its own reference, which the caller releases. Without
            // this line that release would drop a reference somebody else still relies on.
            AddRef();
            *obj = static_cast<IDispatch*>(this);
            return true;
        }
        return TInterfacedObject::GetInterface(iid, obj);
    }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const TIID&, const WideString*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID, const TIID&, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*,
                   UINT*) override {
        return E_NOTIMPL;
    }
    // The source lives exactly as long as the host. An ISafeSource obtained from it stays valid
    // because its references are counted on the host, as SourceCountsReferencesOnItsController
    // checks.
    std::unique_ptr<TEventSource> source;
};

// A sink that writes "tag:id:params" into a shared log and answers its tag.
struct TLog {
    AnsiString text;
};
// The lambda keeps the log by reference and the tag by copy, so the TLog must still exist whenever
// the sink is called. The sink itself may outlive the variable that held the tag.
ComPtr<ISafeEvent> Sink(TLog& log, const AnsiString& tag) {
    auto* e = new TOnEvent(
        [&log, tag](const Variant& id, const Variant& params, Variant& result) {
            log.text += tag + ":" + VarToStr(id) + ":" + VarToStr(params) + ";";
            // Each sink overwrites the answer of the one before it. When several sinks hang on one
            // event, the tag that comes back tells which of them ran last.
            result = Variant(tag);
        },
        nullptr);
    return ComPtr<ISafeEvent>(static_cast<ISafeEvent*>(e));
}

Variant Itf(const ComPtr<ISafeEvent>& e) {
    return Variant(static_cast<IUnknown*>(e.Get()));
}

// Reads the reference count without changing it: Release returns the count that is left after
// undoing the AddRef. The object must already be held by somebody, or this Release would be its
// last.
uint32_t Refs(IUnknown* p) {
    p->AddRef();
    return p->Release();
}

// Turns a one-dimensional variant array into strings that can be compared in one expectation.
// Anything that is no array, Null included, gives an empty vector, so tests that care about Null
// check it separately.
std::vector<AnsiString> Texts(const Variant& list) {
    std::vector<AnsiString> out;
    if (!VarIsArray(list)) return out;
    // The upper bound is inclusive: bounds 0 and 1 mean two elements.
    for (Integer i = VarArrayLowBound(list, 1); i <= VarArrayHighBound(list, 1); ++i)
        out.push_back(VarToStr(VarArrayGet(list, {i})));
    return out;
}

TEST(ZvComEvents, RegisteringWithoutAListFreesTheHandler) {
    // Without AutoCreate the source makes no list for an unknown event, so the registration below
    // has nowhere to go and answers 0.
    ComPtr<IDispatch> host(new THost(false));
    ComPtr<ISafeSource> src = QueryTo<ISafeSource>(host);
    TLog log;
    ComPtr<ISafeEvent> sink = Sink(log, "a");
    // Counts are compared with this starting value, not with a fixed number, so the test does not
    // depend on how many references creating the sink takes.
    const uint32_t before = Refs(sink.Get());
    EXPECT_EQ(src->RegSink(Variant(1), Itf(sink)), 0);
    EXPECT_EQ(Refs(sink.Get()), before) << "no handler keeps the sink";
    EXPECT_EQ(src->RegSink(Variant(1), Variant("not a sink")), 0);
    EXPECT_TRUE(VarIsNull(src->EventList(Variant(), false)));
    // A registered event takes sinks without AutoCreate.
    src->RegEvent(1, u"Open");
    // The cookie is 1, so the two refused registrations above used up no number.
    EXPECT_EQ(src->RegSink(Variant(1), Itf(sink)), 1);
    EXPECT_EQ(Refs(sink.Get()), before + 1);
}

TEST(ZvComEvents, OneSinkForAnIdAndANameIsRemovedFromBoth) {
    ComPtr<IDispatch> host(new THost(true));
    ComPtr<ISafeSource> src = QueryTo<ISafeSource>(host);
    TLog log;
    ComPtr<ISafeEvent> sink = Sink(log, "a");
    // One call registers the sink under two events, an id and a name. AutoCreate makes both lists:
    // the one made from the id has an empty name, and the one made from the name has the id -1.
    EXPECT_NE(src->RegSink(VarArrayOf({1, "Save"}), Itf(sink)), 0);
    EXPECT_EQ(Texts(src->EventList(Variant(), false)), (std::vector<AnsiString>{"1", "-1"}));
    EXPECT_EQ(Texts(src->EventList(Variant(), true)), (std::vector<AnsiString>{"", "Save"}));
    EXPECT_TRUE(src->HasSink(Variant("SAVE"))) << "names compare without case";
    // An empty event means all events here. The sink is found once under the id and once under the
    // name, which makes 2.
    EXPECT_EQ(src->UnRegSink(Variant(), Itf(sink)), 2);
    EXPECT_FALSE(src->HasSink(Variant(1)));
    EXPECT_FALSE(src->HasSink(Variant("Save")));
    EXPECT_EQ(src->UnRegSink(Null, Itf(sink)), 0);
}

TEST(ZvComEvents, CookiesAreNumberedPerSourceAndRemoveExactlyTheirHandler) {
    ComPtr<IDispatch> host(new THost(true)), other(new THost(true));
    ComPtr<ISafeSource> src = QueryTo<ISafeSource>(host), src2 = QueryTo<ISafeSource>(other);
    TLog log;
    ComPtr<ISafeEvent> a = Sink(log, "a"), b = Sink(log, "b"), c = Sink(log, "c");
    const Integer ca = src->RegSink(Variant(7), Itf(a));
    const Integer cb = src->RegSink(Variant(7), Itf(b));
    // Registering for two events still returns one cookie, the next number after those of a and b.
    const Integer cc = src->RegSink(VarArrayOf({7, 8}), Itf(c));
    EXPECT_EQ(ca, 1);
    EXPECT_EQ(cb, 2);
    EXPECT_EQ(cc, 3);
    EXPECT_EQ(src2->RegSink(Variant(7), Itf(a)), 1) << "another source counts on its own";

    // An integer as the second argument is taken as a cookie, where an interface would be taken as
    // the sink itself. Only b's handler goes, although a and c hang on the same event.
    EXPECT_EQ(src->UnRegSink(Variant(7), Variant(cb)), 1);
    EXPECT_EQ(src->UnRegSink(Variant(7), Variant(cb)), 0) << "already gone";
    EXPECT_EQ(src->UnRegSink(Variant(7), Variant(99)), 0);
    log.text.clear();
    // With b gone, a and then c run in the order of their registration, so the answer is c's tag.
    EXPECT_EQ(VarToStr(src->DoEvent(Variant(7), Variant("p"))), "c") << "the last handler's result";
    EXPECT_EQ(log.text, "a:7:p;c:7:p;");
    // The same sink interface matches too; an array of events sums the counts.
    EXPECT_EQ(src->UnRegSink(VarArrayOf({7, 8}), Itf(c)), 2);
    // Given a sink, EventList names only the events that sink is registered for. For c, whose
    // handlers are all removed, the next line expects Null and not an array without elements.
    EXPECT_EQ(Texts(src->EventList(Itf(a), false)), (std::vector<AnsiString>{"7"}));
    EXPECT_TRUE(VarIsNull(src->EventList(Itf(c), false)));
}

TEST(ZvComEvents, SourceCallsListsAndAnswersForMissingEvents) {
    ComPtr<IDispatch> host(new THost(false));
    ComPtr<ISafeSource> src = QueryTo<ISafeSource>(host);
    TLog log;
    ComPtr<ISafeEvent> list = src->RegEvent(5, u"Открыть");
    src->RegEvent(6, u"Пусто");
    ComPtr<ISafeEvent> a = Sink(log, "a"), b = Sink(log, "b");
    // The lower-case name finds the list registered with a capital letter, Cyrillic included. Both
    // sinks thus land in the list of event 5, a before b.
    src->RegSink(Variant("открыть"_a), Itf(a));
    src->RegSink(Variant(5), Itf(b));

    // Two different answers are told apart here: Empty means that the source knows no such event,
    // Null that the event exists but has no handlers.
    EXPECT_TRUE(VarIsEmpty(src->DoEvent(Variant(9), Variant("x"))));
    EXPECT_TRUE(VarIsEmpty(src->SinkList(Variant(9))));
    EXPECT_TRUE(VarIsNull(src->SinkList(Variant(6)))) << "a list without handlers";
    EXPECT_FALSE(src->HasSink(Variant(6)));
    const Variant sinks = src->SinkList(Variant(5));
    ASSERT_TRUE(VarIsArray(sinks));
    EXPECT_EQ(VarArrayHighBound(sinks, 1), 1);
    EXPECT_EQ(VarArrayGet(sinks, {0}).AsUnknown(), static_cast<IUnknown*>(a.Get()));

    // Through the list's own interface an empty id becomes the list's id.
    log.text.clear();
    EXPECT_EQ(VarToStr(list->DoEvent(Variant(), Variant("p"))), "b");
    EXPECT_EQ(log.text, "a:5:p;b:5:p;");
    log.text.clear();
    // An id that is not empty is passed on unchanged: the sinks see 42, not the 5 of the list.
    list->DoEvent(Variant(42), Variant("q"));
    EXPECT_EQ(log.text, "a:42:q;b:42:q;");
    EXPECT_EQ(Texts(src->EventList(Variant(), true)),
              (std::vector<AnsiString>{"Открыть"_a, "Пусто"_a}));
}

TEST(ZvComEvents, ListRemovesEveryMatchAndOutlivesItsSource) {
    // Declared outside the block so that it outlasts the host and its source. The call after the
    // block then shows that the list kept both its handler and its id: the empty id arrives as 1.
    ComPtr<ISafeEvent> kept;
    TLog log;
    ComPtr<ISafeEvent> a = Sink(log, "a");
    {
        ComPtr<IDispatch> host(new THost(true));
        ComPtr<ISafeSource> src = QueryTo<ISafeSource>(host);
        kept = src->RegEvent(1, u"One");
        src->RegSink(Variant(1), Itf(a));
    }
    log.text.clear();
    kept->DoEvent(Variant(), Variant(1));
    EXPECT_EQ(log.text, "a:1:1;");

    TEventList* l = new TEventList(3, "x");
    // Holds the list while the test goes on using the raw pointer, which it needs for Find, Remove
    // and Count.
    ComPtr<ISafeEvent> hold(static_cast<ISafeEvent*>(l));
    TSafeEvent* h1 = new TSafeEvent(a);
    l->Add(h1);
    l->Add(new TSafeEvent(a));
    l->Add(new TOnEvent(nullptr, nullptr));
    // Matching goes by the sink's interface, not by the handler object. Both TSafeEvent handlers
    // wrap a, so Remove below takes 2 of the 3 and leaves the one without a method.
    EXPECT_EQ(l->Find(Itf(a)), h1) << "the first match";
    EXPECT_EQ(l->Remove(Itf(a)), 2);
    EXPECT_EQ(l->Count(), 1);
    // The old value shows that the call really writes the result; a variable that started out
    // empty would pass even if nothing were assigned.
    Variant r = Variant("old");
    l->DoEvent(Variant(), Variant(), r);
    EXPECT_TRUE(VarIsEmpty(r)) << "a handler without a method answers Unassigned";
    l->Clear();
    EXPECT_TRUE(VarIsNull(l->GetObject()));
}

TEST(ZvComEvents, SourceCountsReferencesOnItsController) {
    THost* host = new THost(false);
    ComPtr<IDispatch> keep(host);
    const Integer before = host->RefCount();
    {
        ComPtr<ISafeSource> src = QueryTo<ISafeSource>(keep);
        // The source passes its reference on to the controller, so holding only ISafeSource is
        // enough to keep the host alive.
        EXPECT_EQ(host->RefCount(), before + 1);
        ComPtr<ISupportErrorInfo> sei = QueryTo<ISupportErrorInfo>(src);
        ASSERT_TRUE(sei);
        EXPECT_EQ(sei->InterfaceSupportsErrorInfo(ISafeSource::IID()), S_OK);
        EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IDispatch::IID()), S_FALSE);
    }
    // Both src and sei are released at the end of the block, and the count must come back exactly;
    // a higher value would mean a leaked reference.
    EXPECT_EQ(host->RefCount(), before);
}

// ---- CallZVEvent and TDispatch ---------------------------------------------------------

class TCounter : public TDispatch {
public:
    ZV_CLASS(TCounter, TDispatch)
    DISPID lastId = 0;
    // Starts at a value that no call here produces, so that a later 0 means a call without
    // arguments and not a call that never came.
    UINT lastArgs = 99;

protected:
    HRESULT DoCall(DISPID id, DISPPARAMS& params, Variant* result) override {
        // The ids select the behaviour: 13 raises, anything above 100 goes to the base class, and
        // the others are recorded and answered with their own arguments.
        if (id == 13) throw Exception("тринадцать"_a);
        if (id > 100) return TDispatch::DoCall(id, params, result);
        lastId = id;
        lastArgs = params.cArgs;
        // A caller may pass no place for the result, so the pointer is tested before it is written
        // through.
        if (result) DispArgsToVar(params, *result);
        return S_OK;
    }
};

TEST(ZvComCallEvent, SafeEventThenDispatchThenNothing) {
    TLog log;
    ComPtr<ISafeEvent> e = Sink(log, "e");
    // CallZVEvent tries ISafeEvent first; the id and the parameters reach the sink as they are,
    // which the log shows as 4 and p.
    EXPECT_EQ(VarToStr(CallZVEvent(e.Get(), Variant("p"), 4)), "e");
    EXPECT_EQ(log.text, "e:4:p;");

    TCounter* counter = new TCounter;
    ComPtr<IDispatch> d(counter);
    // TCounter is reached through IDispatch. The event's id becomes the DISPID, so lastId is 8.
    EXPECT_TRUE(VarIsEmpty(CallZVEvent(d.Get(), Variant(), 8)));
    EXPECT_EQ(counter->lastId, 8);
    EXPECT_EQ(counter->lastArgs, 0u) << "an empty Params passes no argument";
    EXPECT_EQ(VarToStr(CallZVEvent(d.Get(), Variant("x"), 9)), "x");
    EXPECT_EQ(counter->lastArgs, 1u);
    const Variant arr = VarArrayOf({1, 2});
    // The array travels whole and comes back whole. Had it been spread over the argument list,
    // lastArgs would be 2.
    const Variant back = CallZVEvent(d.Get(), arr, 9);
    EXPECT_EQ(counter->lastArgs, 1u) << "an array is one argument";
    EXPECT_TRUE(VarIsArray(back));

    EXPECT_TRUE(VarIsEmpty(CallZVEvent(nullptr, Variant("p"), 1)));
    // A mux without parts and without an outer offers neither ISafeEvent nor IDispatch, which
    // makes it a target that CallZVEvent can do nothing with. The answer is Empty, as for nullptr,
    // and no error.
    TComMux* mux = new TComMux({}, nullptr);
    ComPtr<IUnknown> plain(mux);
    EXPECT_TRUE(VarIsEmpty(CallZVEvent(plain.Get(), Variant("p"), 1)));
}

TEST(ZvComCallEvent, ErrorsOfTheTargetReachTheCaller) {
    ComPtr<ISafeEvent> failing(static_cast<ISafeEvent*>(new TOnEvent(
        [](const Variant&, const Variant&, Variant&) { throw EAbort("стоп"_a); }, nullptr)));
    // ADD_FAILURE runs only if the call returns normally. An exception of another type is not
    // caught here and fails the test as well.
    try {
        CallZVEvent(failing.Get(), Variant(), 1);
        ADD_FAILURE();
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), "стоп"_a)
            << "the library's own objects send EAbort as an ordinary error";
    }
    ComPtr<IDispatch> d(new TCounter);
    try {
        CallZVEvent(d.Get(), Variant(), 13);
        ADD_FAILURE();
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), "тринадцать"_a);
    }
}

TEST(ZvComDispatch, BaseAnswers) {
    ComPtr<IDispatch> d(new TCounter);
    // Starts at 5 so that the 0 below must have been written by the call.
    UINT n = 5;
    EXPECT_EQ(d->GetTypeInfoCount(&n), S_OK);
    EXPECT_EQ(n, 0u);
    ITypeInfo* ti = nullptr;
    EXPECT_EQ(d->GetTypeInfo(0, 0, &ti), E_NOTIMPL);
    WideString name = u"x";
    DISPID id = 0;
    EXPECT_EQ(d->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), E_NOTIMPL);
    DISPPARAMS none;
    EXCEPINFO ex;
    // The id 101 is above 100, so DoCall hands it to TDispatch, whose answer for an unknown member
    // comes back unchanged.
    EXPECT_EQ(d->Invoke(101, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, &ex, nullptr),
              DISP_E_MEMBERNOTFOUND);
    // The exception must not leave Invoke. It becomes DISP_E_EXCEPTION, with the message in the
    // record the caller supplied.
    EXPECT_EQ(d->Invoke(13, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, &ex, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(AnsiOf(ex.bstrDescription), "тринадцать"_a);
    EXPECT_EQ(d->Invoke(13, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), E_FAIL)
        << "no record to fill";
}

// ---- TComMux ---------------------------------------------------------------------------

TEST(ZvComMux, AsksItselfThenEachPartThenTheOuter) {
    TLog log;
    ComPtr<ISafeEvent> ev = Sink(log, "e");
    ComPtr<IDispatch> disp(new TCounter);
    ComPtr<IDispatch> outer(new THost(true));
    const uint32_t evRefs = Refs(ev.Get());
    {
        ComPtr<IUnknown> mux(
            new TComMux({ComPtr<IUnknown>(ev.Get()), ComPtr<IUnknown>(disp.Get())}, nullptr));
        EXPECT_EQ(Refs(ev.Get()), evRefs + 1) << "the parts are held";
        EXPECT_EQ(QueryTo<ISafeEvent>(mux).Get(), ev.Get()) << "the first part that has it";
        EXPECT_EQ(QueryTo<IDispatch>(mux).Get(), disp.Get());
        EXPECT_EQ(QueryTo<IUnknown>(mux).Get(), mux.Get()) << "its own IUnknown first";
        void* p = nullptr;
        EXPECT_EQ(mux->QueryInterface(ISafeSource::IID(), &p), E_NOINTERFACE)
            << "the last part's answer";
    }
    EXPECT_EQ(Refs(ev.Get()), evRefs) << "freed with its last reference, releasing its parts";

    ComPtr<IUnknown> empty(new TComMux({}, nullptr));
    void* p = nullptr;
    // With nobody to ask, the code is E_FAIL; the E_NOINTERFACE above came from a part that was
    // asked.
    EXPECT_EQ(empty->QueryInterface(IDispatch::IID(), &p), E_FAIL);

    THost* host = static_cast<THost*>(outer.Get());
    // References go to the outer, so Release cannot free this mux and the test has to own it
    // itself. The outer must stay alive as long as the mux is used.
    auto withOuter = std::make_unique<TComMux>(
        std::vector<ComPtr<IUnknown>>{ComPtr<IUnknown>(ev.Get())}, outer.Get());
    const Integer hostRefs = host->RefCount();
    withOuter->AddRef();
    EXPECT_EQ(host->RefCount(), hostRefs + 1) << "references count on the outer";
    withOuter->Release();
    ComPtr<ISafeSource> viaOuter;
    // The part does not know ISafeSource, so the question moves on to the outer, where THost
    // passes it to its source.
    ASSERT_EQ(withOuter->QueryInterface(ISafeSource::IID(), viaOuter.PutVoid()), S_OK);
    // THost routes ISafeEvent to its source as well, so both could be asked for it. Getting ev
    // back shows the order.
    EXPECT_EQ(QueryTo<ISafeEvent>(withOuter.get()).Get(), ev.Get())
        << "a part comes before the outer";
}

}  // namespace
