/*
 * Exercises the COM runtime inside one process: safecall errors, late-bound calls, class objects
 * and connection points. A thrown exception becomes an HRESULT plus an error record on the thread,
 * and the calling side turns both back into an exception. The dispatch tests call a small
 * arithmetic object by member name, and the class object tests create the same object through a
 * factory. The error record, the safecall error procedure, the class registrations and the
 * registry folder outlive a single call, so the order of setting, taking and restoring them
 * matters.
 */
#include <cstring>
#include <thread>

#include "TypedRefCases.h"
#include "platform/com/ClassObjects.h"
#include "platform/com/ConnectionPoints.h"
#include "platform/com/Dispatch.h"
#include "platform/com/ErrorInfo.h"
#include "platform/os/Registry.h"

namespace {

// ---- safecall ----------------------------------------------------------------------------

// A COM object whose SafeCallException leaves error information, as COM objects do.
class TSafeObject : public TInterfacedObject {
public:
    // The source and help file named here must come back out of the EOleException that
    // SafeCallCheck raises.
    int32_t SafeCallException(const TObject* e) override {
        return HandleSafeCallException(e, IUnknown::IID(), u"Test.Source", u"help.chm");
    }
};

// One round trip: the body runs under SafeCallBody, and the HRESULT it gives goes to
// SafeCallCheck. A null raisedClass means that no exception is expected, and a null message that
// any non-empty text will do.
struct SafeCallCase {
    const char* name;
    std::function<void()> body;
    HRESULT hr;      // what the implementation half answers
    bool errorInfo;  // whether it left error information
    const char* raisedClass;
    const char* message;  // of the exception the caller gets
};

TEST(SafeCall, RoundTripsTurnExceptionsIntoHresultsAndBack) {
    const SafeCallCase cases[] = {
        {"plain exception", [] { throw Exception("сбой"_a); }, E_UNEXPECTED, true, "EOleException",
         "сбой"},
        {"OLE error keeps its code", [] { throw EOleSysError("отказ"_a, E_ACCESSDENIED); },
         E_ACCESSDENIED, true, "EOleException", "отказ"},
        {"positive OLE code is not an error code", [] { throw EOleSysError("x", 5); }, E_UNEXPECTED,
         true, "EOleException", "x"},
        {"foreign exception: the system's text", [] { throw 42; }, E_UNEXPECTED, true,
         "EOleException", nullptr},
        {"no exception", [] {}, S_OK, false, nullptr, nullptr},
    };
    for (const SafeCallCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears a record left on this thread earlier, which could otherwise be taken for this
        // case's own.
        SetErrorInfo(0, nullptr);
        TSafeObject obj;
        HRESULT hr = SafeCallBody(&obj, c.body);
        EXPECT_EQ(hr, c.hr);
        // A success code must pass through without raising, and there is no exception left to
        // inspect.
        if (!c.raisedClass) {
            EXPECT_NO_THROW(SafeCallCheck(hr));
            continue;
        }
        try {
            SafeCallCheck(hr);
            ADD_FAILURE() << "no exception";
        } catch (const EOleSysError& e) {
            EXPECT_EQ(e.ClassName(), c.raisedClass);
            EXPECT_EQ(e.ErrorCode(), c.hr);
            if (c.message)
                EXPECT_EQ(e.Message(), AnsiFromUtf8(c.message));
            else
                EXPECT_FALSE(e.Message().empty());  // the system's text for the code
            if (c.errorInfo) {
                // The handler catches the base class, so the cast is what proves that the richer
                // class, with source and help file, was thrown.
                const auto* ole = dynamic_cast<const EOleException*>(&e);
                ASSERT_NE(ole, nullptr);
                EXPECT_EQ(ole->Source(), "Test.Source");
                EXPECT_EQ(ole->HelpFile(), "help.chm");
            }
        }
        // The caller took the error information: nothing is left for the next failure.
        ComPtr<IErrorInfo> left;
        EXPECT_EQ(GetErrorInfo(0, left.Put()), S_FALSE);
        EXPECT_FALSE(left);
    }
}

TEST(SafeCall, TObjectDefaultAnswersUnexpectedWithoutErrorInfo) {
    SetErrorInfo(0, nullptr);
    TObject plain;
    // The plain object answers with the code alone; the text "x" does not reach the caller because
    // no record is left to carry it.
    EXPECT_EQ(SafeCallBody(&plain, [] { throw Exception("x"); }), E_UNEXPECTED);
    ComPtr<IErrorInfo> left;
    EXPECT_EQ(GetErrorInfo(0, left.Put()), S_FALSE);
}

TEST(SafeCall, ReplacedErrorProcIsCalledAndMayRaiseItsOwnClass) {
    TSafeCallErrorProc saved = SafeCallErrorProc;
    // Static, so that the lambdas below can write to it without a capture. It is set again on the
    // next line because a static initializer would not run anew if the test were repeated.
    static HRESULT seen;
    seen = S_OK;
    SafeCallErrorProc = [](HRESULT hr) {
        seen = hr;
        throw EAbort("silent");
    };
    EXPECT_THROW(SafeCallCheck(E_ABORT), EAbort);
    EXPECT_EQ(seen, E_ABORT);
    // A procedure that returns does not swallow the failure.
    SafeCallErrorProc = [](HRESULT hr) { seen = hr; };
    EXPECT_THROW(SafeCallCheck(E_FAIL), EOleSysError);
    EXPECT_EQ(seen, E_FAIL);
    // The procedure is global, so later tests would otherwise get this one. EXPECT_THROW does not
    // leave the test on failure, so this line is reached then too.
    SafeCallErrorProc = saved;
}

TEST(ErrorInfo, IsPerThreadAndTakenOnce) {
    ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.Put()), S_OK);
    create->SetDescription(u"описание");
    create->SetHelpContext(7);
    // The text is written through ICreateErrorInfo but the thread's slot takes IErrorInfo, so the
    // same object is asked for its other interface.
    ComPtr<IErrorInfo> info = QueryTo<IErrorInfo>(create);
    ASSERT_TRUE(info);
    // The first argument is reserved and must be zero.
    EXPECT_EQ(SetErrorInfo(1, info.Get()), E_INVALIDARG);
    ASSERT_EQ(SetErrorInfo(0, info.Get()), S_OK);

    // Starts as true, so the check below passes only if the thread really ran and found nothing.
    // The join comes before the read, which also keeps the captured reference valid.
    bool otherThreadSaw = true;
    std::thread([&] {
        ComPtr<IErrorInfo> got;
        otherThreadSaw = GetErrorInfo(0, got.Put()) == S_OK;
    }).join();
    EXPECT_FALSE(otherThreadSaw);

    ComPtr<IErrorInfo> got;
    // The first call takes the record out of the slot; the second one below therefore finds it
    // empty.
    ASSERT_EQ(GetErrorInfo(0, got.Put()), S_OK);
    WideString d;
    DWORD ctx = 0;
    got->GetDescription(&d);
    got->GetHelpContext(&ctx);
    EXPECT_EQ(d, u"описание");
    EXPECT_EQ(ctx, 7u);
    ComPtr<IErrorInfo> again;
    EXPECT_EQ(GetErrorInfo(0, again.Put()), S_FALSE);
}

// ---- dispatch ----------------------------------------------------------------------------

class TCalc : public TDispatchObject {
public:
    ZV_CLASS(TCalc, TDispatchObject)
    TCalc() {
        // A member is registered as a name, a dispatch id and a body. The optional list names its
        // parameters in declared order, so Arg(0) is "Left"; named arguments are matched against
        // such a list.
        AddMember("Add", 1,
                  [](TDispCall& c) { return Variant(c.Arg(0).AsInteger() + c.Arg(1).AsInteger()); },
                  {"Left", "Right"});
        // One id serves both reading and writing. IsPut tells them apart, and a put takes its
        // value from PutValue and returns an empty Variant.
        AddMember("Value", 2, [this](TDispCall& c) {
            if (c.IsPut()) {
                value_ = c.PutValue();
                return Variant();
            }
            return value_;
        });
        // Arg gives access to the argument itself, so these assignments are what a by-reference
        // caller sees afterwards.
        AddMember("Swap", 3, [](TDispCall& c) {
            Variant t = c.Arg(0);
            c.Arg(0) = c.Arg(1);
            c.Arg(1) = t;
            return Variant();
        });
        // The return type is spelled out because a body that only throws would otherwise be
        // deduced as returning void.
        AddMember("Fail", 4, [](TDispCall&) -> Variant { throw Exception("не вышло"_a); });
        AddMember("Sub", 5,
                  [](TDispCall& c) { return Variant(c.Arg(0).AsInteger() - c.Arg(1).AsInteger()); },
                  {"A", "B"});
    }
    Variant value_;
};

TEST(Dispatch, CallsByNameWithoutCase) {
    ComPtr<IDispatch> d(new TCalc);
    Variant args[] = {Variant(2), Variant(40)};
    EXPECT_EQ(DispatchInvoke(d.Get(), "aDD", DISPATCH_METHOD, args).AsInteger(), 42);
    // Arguments travel last first: the order is visible through a non-commutative member.
    Variant sub[] = {Variant(10), Variant(3)};
    // 10 - 3 gives 7; arguments handed over in the wrong order would give -7.
    EXPECT_EQ(DispatchInvoke(d.Get(), "Sub", DISPATCH_METHOD, sub).AsInteger(), 7);
}

TEST(Dispatch, NamedArgumentsReachTheirParameters) {
    ComPtr<IDispatch> d(new TCalc);
    Variant args[] = {Variant(3), Variant(10)};
    const AnsiString names[] = {"b", "a"};  // both named, in an order other than declared
    // The value 3 goes to "b" and 10 to "a", so the member computes 10 - 3 = 7. Matching by
    // position would give -7. The names also match without regard to case.
    EXPECT_EQ(DispatchInvoke(d.Get(), "Sub", DISPATCH_METHOD, args, {}, names).AsInteger(), 7);
    const AnsiString bad[] = {"nope"};
    Variant one[] = {Variant(1)};
    try {
        DispatchInvoke(d.Get(), "Sub", DISPATCH_METHOD, one, {}, bad);
        ADD_FAILURE();
    } catch (const EOleSysError& e) {
        // An unknown parameter name is reported with the same code as an unknown member name.
        EXPECT_EQ(e.ErrorCode(), DISP_E_UNKNOWNNAME);
    }
}

TEST(Dispatch, PropertyPutThenGet) {
    // The raw pointer is kept only to look at value_ directly; the ComPtr owns the object, so calc
    // is valid only as long as d is.
    auto* calc = new TCalc;
    ComPtr<IDispatch> d(calc);
    Variant v[] = {Variant("текст"_a)};
    DispatchInvoke(d.Get(), "Value", DISPATCH_PROPERTYPUT, v);
    EXPECT_EQ(calc->value_.AsString(), "текст"_a);
    EXPECT_EQ(DispatchInvoke(d.Get(), "Value", DISPATCH_PROPERTYGET).AsString(), "текст"_a);
}

TEST(Dispatch, ByReferenceArgumentsAreWrittenBack) {
    ComPtr<IDispatch> d(new TCalc);
    Variant args[] = {Variant(1), Variant("two")};
    const bool byRef[] = {true, true};
    // The values trade places together with their types: the integer slot ends up holding a
    // string, and the string slot an integer.
    DispatchInvoke(d.Get(), "Swap", DISPATCH_METHOD, args, byRef);
    EXPECT_EQ(args[0].AsString(), "two");
    EXPECT_EQ(args[1].AsInteger(), 1);
    // Without the flag the caller's values stay as they were.
    Variant byValue[] = {Variant(1), Variant(2)};
    DispatchInvoke(d.Get(), "Swap", DISPATCH_METHOD, byValue);
    EXPECT_EQ(byValue[0].AsInteger(), 1);
    EXPECT_EQ(byValue[1].AsInteger(), 2);
}

// A typed reference (an Integer's storage rather than a Variant) takes what the member stores
// in its own type, or the call fails with DISP_E_TYPEMISMATCH and the storage keeps its value.
TEST(Dispatch, TypedReferencesAreWrittenBackOrRefused) {
    ComPtr<IDispatch> d(new TCalc);
    for (const TTypedRefCase& c : TypedRefCases()) RunTypedRefCase(d.Get(), c);
    // A typed reference reached through a Variant reference (an array element holding one).
    int32_t storage = 1;
    // This Variant holds the address of storage, not a copy of the 1, so storage must outlive it.
    Variant inner = Variant::OfByRef(varInteger, &storage);
    Variant args[] = {inner, Variant(AnsiString("64"))};
    const bool byRef[] = {true, false};
    // Swap stores the string "64" in argument 0. The write passes through the outer reference to
    // the inner one and arrives in storage as the integer 64. Argument 1 is by value, so nothing
    // is written back there.
    DispatchInvoke(d.Get(), "Swap", DISPATCH_METHOD, args, byRef);
    EXPECT_EQ(storage, 64);
}

TEST(Dispatch, FailuresRaiseWithTheServersRecord) {
    ComPtr<IDispatch> d(new TCalc);
    try {
        DispatchInvoke(d.Get(), "Fail", DISPATCH_METHOD);
        ADD_FAILURE();
    } catch (const EOleException& e) {
        // The text comes from the exception thrown inside the member, the source is the object's
        // class name, and a plain exception has no code of its own, hence E_UNEXPECTED.
        EXPECT_EQ(e.Message(), "не вышло"_a);
        EXPECT_EQ(e.Source(), "TCalc");
        EXPECT_EQ(e.ErrorCode(), E_UNEXPECTED);
    }
    try {
        DispatchInvoke(d.Get(), "Missing", DISPATCH_METHOD);
        ADD_FAILURE();
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), DISP_E_UNKNOWNNAME);
    }
    // The registered ids run from 1 to 5. A direct Invoke reports the bad id as an HRESULT,
    // whereas DispatchInvoke raises.
    EXPECT_EQ(d->Invoke(99, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
}

TEST(Dispatch, VariantsGiveTheirDispatchByQueryInterface) {
    ComPtr<IDispatch> d(new TCalc);
    Variant asUnknown(static_cast<IUnknown*>(d.Get()));
    EXPECT_EQ(VarToDispatch(asUnknown).Get(), d.Get());
    // An empty Variant gives a null pointer without raising, while a value that holds no object
    // raises.
    EXPECT_FALSE(VarToDispatch(Variant()));
    EXPECT_THROW(VarToDispatch(Variant(5)), EVariantError);
    // An object without IDispatch cannot become one.
    ComPtr<ICreateErrorInfo> plain;
    // The error information object serves here as a ready-made COM object that does not offer
    // IDispatch.
    CreateErrorInfo(plain.Put());
    EXPECT_THROW(VarToDispatch(Variant(static_cast<IUnknown*>(plain.Get()))), EVariantError);
}

// ---- class objects -----------------------------------------------------------------------

constexpr TCLSID kCalcClsid = MakeGUID("{6B1D0A52-2C7E-4F0E-9D43-1A2B3C4D5E6F}");

// Points the registry store at a temporary folder for the length of a test. TearDown runs before
// the members are destroyed, so the old folder is back in force before dir_ goes away.
class ClassObjects : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = RegStoreFolder();
        SetRegStoreFolder(dir_.Path().string());
    }
    void TearDown() override { SetRegStoreFolder(saved_); }
    // Writes both directions of the mapping: the ProgID's key holds the class id, and the class
    // id's key holds the ProgID. Lookups either way then have something to find.
    void Register(const char* progId, const TCLSID& clsid) {
        auto set = [](const AnsiString& path, const AnsiString& value) {
            HKEY k = nullptr;
            // A failed assertion leaves only the lambda, so the second key is still attempted.
            ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                     nullptr, &k, nullptr),
                      0u);
            // The size counts the terminating zero, as REG_SZ data requires.
            RegSetValueEx(k, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          DWORD(value.size() + 1));
            RegCloseKey(k);
        };
        set(AnsiString(progId) + "\\CLSID", GUIDToString(clsid));
        set("CLSID\\" + GUIDToString(clsid) + "\\ProgID", progId);
    }
    TTempDir dir_;
    AnsiString saved_;
};

TEST_F(ClassObjects, CreateThroughRegisteredFactoryUntilRevoked) {
    auto* factory = new TSimpleClassFactory([] { return static_cast<IDispatch*>(new TCalc); });
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kCalcClsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &cookie),
              S_OK);
    EXPECT_NE(cookie, 0u);
    // Two rounds show that a multiple-use registration goes on serving. CLSCTX_ALL includes the
    // in-process context under which the factory was registered.
    for (int i = 0; i < 2; ++i) {
        ComPtr<IDispatch> d;
        ASSERT_EQ(CoCreateInstance(kCalcClsid, nullptr, CLSCTX_ALL, IDispatch::IID(), d.PutVoid()),
                  S_OK);
        Variant args[] = {Variant(1), Variant(2)};
        EXPECT_EQ(DispatchInvoke(d.Get(), "Add", DISPATCH_METHOD, args).AsInteger(), 3);
    }
    // The context must match; aggregation is refused; an interface the object lacks fails.
    void* p = nullptr;
    // The local server context has no bit in common with the registered one, so the class looks
    // unregistered.
    EXPECT_EQ(CoCreateInstance(kCalcClsid, nullptr, CLSCTX_LOCAL_SERVER, IDispatch::IID(), &p),
              REGDB_E_CLASSNOTREG);
    ComPtr<IUnknown> outer(new TCalc);
    EXPECT_EQ(CoCreateInstance(kCalcClsid, outer.Get(), CLSCTX_ALL, IUnknown::IID(), &p),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(CoCreateInstance(kCalcClsid, nullptr, CLSCTX_ALL, IConnectionPoint::IID(), &p),
              E_NOINTERFACE);
    // p is shared by the three refused calls above, so none of them may have left a pointer in it.
    EXPECT_EQ(p, nullptr);

    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    // The cookie died with the first revocation and is refused from then on.
    EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
    EXPECT_EQ(CoCreateInstance(kCalcClsid, nullptr, CLSCTX_ALL, IDispatch::IID(), &p),
              REGDB_E_CLASSNOTREG);
}

TEST_F(ClassObjects, SingleUseServesOnce) {
    DWORD cookie = 0;
    CoRegisterClassObject(
        kCalcClsid, new TSimpleClassFactory([] { return static_cast<IDispatch*>(new TCalc); }),
        CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &cookie);
    ComPtr<IClassFactory> f;
    EXPECT_EQ(CoGetClassObject(kCalcClsid, CLSCTX_LOCAL_SERVER, nullptr, IClassFactory::IID(),
                               f.PutVoid()),
              S_OK);
    ComPtr<IClassFactory> g;
    // The registration is used up by handing out the class object, not by creating an instance: f
    // has created nothing yet, and the second request already fails.
    EXPECT_EQ(CoGetClassObject(kCalcClsid, CLSCTX_LOCAL_SERVER, nullptr, IClassFactory::IID(),
                               g.PutVoid()),
              REGDB_E_CLASSNOTREG);
    // The tests share kCalcClsid, so this one gives up its registration before it ends.
    CoRevokeClassObject(cookie);
}

TEST_F(ClassObjects, ProgIdsComeFromTheRegistryStore) {
    TCLSID id{};
    // Nothing has been registered in this test's own folder yet.
    EXPECT_EQ(CLSIDFromProgID(u"Zelvan.Calc", &id), CO_E_CLASSSTRING);
    Register("Zelvan.Calc", kCalcClsid);
    EXPECT_EQ(CLSIDFromProgID(u"zelvan.calc", &id), S_OK);  // key names compare without case
    EXPECT_EQ(id, kCalcClsid);
    WideString prog;
    EXPECT_EQ(ProgIDFromCLSID(kCalcClsid, &prog), S_OK);
    // The spelling used at registration comes back, although the lookup above was in lower case.
    EXPECT_EQ(prog, u"Zelvan.Calc");
    EXPECT_EQ(ProgIDFromCLSID(GUID_NULL, &prog), REGDB_E_CLASSNOTREG);

    // A braced id is accepted in either case, and so is a registered ProgID. The third row is one
    // hex digit short. "Zelvan.Calc\\CLSID" names a key that Register did create, yet it is
    // refused because it is not a ProgID.
    struct {
        const char16_t* text;
        HRESULT hr;
        TCLSID id;
    } cases[] = {
        {u"{6B1D0A52-2C7E-4F0E-9D43-1A2B3C4D5E6F}", S_OK, kCalcClsid},
        {u"{6b1d0a52-2c7e-4f0e-9d43-1a2b3c4d5e6f}", S_OK, kCalcClsid},
        {u"{6B1D0A52-2C7E-4F0E-9D43-1A2B3C4D5E6}", CO_E_CLASSSTRING, GUID_NULL},
        {u"Zelvan.Calc", S_OK, kCalcClsid},
        {u"Zelvan.Calc\\CLSID", CO_E_CLASSSTRING, GUID_NULL},
        {u"", CO_E_CLASSSTRING, GUID_NULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8OfWide(c.text));
        // Starting from a non-null id lets the failing rows show that the function clears its
        // output to GUID_NULL.
        TCLSID got = kCalcClsid;
        EXPECT_EQ(CLSIDFromString(c.text, &got), c.hr);
        EXPECT_EQ(got, c.id);
    }
}

TEST(CoInitialize, CountsPerThread) {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // S_FALSE still counts as a successful call and needs its own CoUninitialize.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    HRESULT other = E_FAIL;
    std::thread([&] {
        // This thread gets S_OK although the main one already holds two initializations, so the
        // count is not shared.
        other = CoInitialize(nullptr);
        CoUninitialize();
    }).join();
    EXPECT_EQ(other, S_OK);
    CoUninitialize();
    CoUninitialize();
    // S_OK instead of S_FALSE shows that the two calls above brought the count back to zero.
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}

// ---- connection points -------------------------------------------------------------------

struct ITestEvents : IUnknown {
    ZV_INTERFACE_IID("{0E4C2F1A-7B3D-4C5E-8F90-A1B2C3D4E5F6}")
    virtual void Fired(Integer v) = 0;
};
// Adds no methods; it only gives the source a second interface, so that a point of the single kind
// can exist beside the other.
struct IOtherEvents : IUnknown {
    ZV_INTERFACE_IID("{0E4C2F1A-7B3D-4C5E-8F90-A1B2C3D4E5F7}")
};

class TSink : public TInterfacedObject, public ITestEvents {
public:
    ZV_IUNKNOWN_IMPL
    bool GetInterface(const TIID& iid, void** obj) override {
        if (iid == IUnknown::IID() || iid == ITestEvents::IID()) {
            // The output is a void pointer, so the conversion to the interface base must happen
            // first; storing this directly could give the address of a different base. IUnknown
            // gets the same pointer, which keeps the object's identity single.
            ITestEvents* p = this;
            // The reference added here belongs to the caller, who must release it.
            p->AddRef();
            *obj = p;
            return true;
        }
        return TInterfacedObject::GetInterface(iid, obj);
    }
    void Fired(Integer v) override { got.push_back(v); }
    std::vector<Integer> got;
};

class TSource : public TInterfacedObject, public IConnectionPointContainer {
public:
    ZV_IUNKNOWN_IMPL
    TSource() : points_(static_cast<IConnectionPointContainer*>(this)) {
        // The callback gets true on connecting and false on disconnecting, so connects is the
        // number of sinks currently attached.
        events = points_.CreateConnectionPoint(
            ITestEvents::IID(), ckMulti, [this](IUnknown*, bool c) { connects += c ? 1 : -1; });
        single = points_.CreateConnectionPoint(IOtherEvents::IID(), ckSingle);
    }
    // The counter is static because it has to be read after the object is gone.
    ~TSource() override { ++destroyed; }
    bool GetInterface(const TIID& iid, void** obj) override {
        if (iid == IUnknown::IID() || iid == IConnectionPointContainer::IID()) {
            IConnectionPointContainer* p = this;
            p->AddRef();
            *obj = p;
            return true;
        }
        return TInterfacedObject::GetInterface(iid, obj);
    }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** e) override {
        return points_.EnumConnectionPoints(e);
    }
    HRESULT FindConnectionPoint(const TIID& iid, IConnectionPoint** p) override {
        return points_.FindConnectionPoint(iid, p);
    }
    void Fire(Integer v) {
        // The cast relies on the list holding the ITestEvents pointers themselves; a pointer to
        // another base of the sink would send the call astray.
        for (const ComPtr<IUnknown>& s : events->SinkList())
            static_cast<ITestEvents*>(s.Get())->Fired(v);
    }
    TConnectionPoints points_;
    // Both points are created through points_, and this class keeps plain pointers to them without
    // deleting them.
    TConnectionPoint* events;
    TConnectionPoint* single;
    int connects = 0;
    static inline int destroyed = 0;
};

TEST(ConnectionPoints, SeveralSinksWithDistinctCookies) {
    auto* src = new TSource;
    ComPtr<IConnectionPointContainer> source(src);
    ComPtr<TSink> a(new TSink), b(new TSink), c(new TSink);
    DWORD ca = 0, cb = 0, cc = 0;
    InterfaceConnect(source.Get(), ITestEvents::IID(), static_cast<ITestEvents*>(a.Get()), ca);
    InterfaceConnect(source.Get(), ITestEvents::IID(), static_cast<ITestEvents*>(b.Get()), cb);
    InterfaceConnect(source.Get(), ITestEvents::IID(), static_cast<ITestEvents*>(c.Get()), cc);
    EXPECT_NE(ca, 0u);
    EXPECT_NE(ca, cb);
    EXPECT_NE(cb, cc);
    EXPECT_EQ(src->connects, 3);
    src->Fire(1);
    InterfaceDisconnect(source.Get(), ITestEvents::IID(), cb);
    // The cookie is passed by reference and zeroed on disconnecting, so the variable no longer
    // names a connection.
    EXPECT_EQ(cb, 0u);
    EXPECT_EQ(src->connects, 2);
    src->Fire(2);
    EXPECT_EQ(a->got, (std::vector<Integer>{1, 2}));
    // The second sink was disconnected between the two events, so it saw only the first.
    EXPECT_EQ(b->got, (std::vector<Integer>{1}));
    EXPECT_EQ(c->got, (std::vector<Integer>{1, 2}));

    // Enumeration shows the connections left, each with its cookie and a reference.
    ComPtr<IEnumConnections> e;
    ASSERT_EQ(src->events->EnumConnections(e.Put()), S_OK);
    CONNECTDATA cd[3];
    ULONG n = 0;
    // Three entries are asked for and two remain, so the call fills two, sets n to 2 and answers
    // S_FALSE.
    EXPECT_EQ(e->Next(3, cd, &n), S_FALSE);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(cd[0].dwCookie, ca);
    EXPECT_EQ(cd[1].dwCookie, cc);
    // Next hands out a reference with each entry, and the caller has to release it.
    for (ULONG i = 0; i < n; ++i) cd[i].pUnk->Release();
    EXPECT_EQ(e->Next(1, cd, nullptr), S_FALSE);
    e->Reset();
    // After the reset there are two entries ahead, so skipping three falls short.
    EXPECT_EQ(e->Skip(3), S_FALSE);

    // A cookie given back twice, or never given, is refused and changes nothing.
    EXPECT_EQ(src->events->Unadvise(cb == 0 ? 2 : cb), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(src->events->SinkCount(), 2);
    // A sink without the outgoing interface cannot connect.
    DWORD bad = 7;
    ComPtr<ICreateErrorInfo> plain;
    CreateErrorInfo(plain.Put());
    EXPECT_EQ(src->events->Advise(plain.Get(), &bad), CONNECT_E_CANNOTCONNECT);
    // bad started as 7, so the zero was written by the refused Advise.
    EXPECT_EQ(bad, 0u);
    InterfaceDisconnect(source.Get(), ITestEvents::IID(), ca);
    InterfaceDisconnect(source.Get(), ITestEvents::IID(), cc);
    EXPECT_EQ(src->events->SinkCount(), 0);
}

TEST(ConnectionPoints, SingleKindTakesOneSinkAndUnknownInterfaceHasNoPoint) {
    ComPtr<IConnectionPointContainer> source(new TSource);
    ComPtr<IConnectionPoint> p;
    ASSERT_EQ(source->FindConnectionPoint(IOtherEvents::IID(), p.Put()), S_OK);
    struct TOther : TInterfacedObject, IOtherEvents {
        ZV_IUNKNOWN_IMPL
        bool GetInterface(const TIID& iid, void** obj) override {
            IOtherEvents* q = this;
            if (iid != IUnknown::IID() && iid != IOtherEvents::IID())
                return TInterfacedObject::GetInterface(iid, obj);
            q->AddRef();
            *obj = q;
            return true;
        }
    };
    // The cast selects the IOtherEvents base, the same pointer that GetInterface answers for
    // IUnknown.
    ComPtr<IUnknown> s1(static_cast<IOtherEvents*>(new TOther)),
        s2(static_cast<IOtherEvents*>(new TOther));
    DWORD c1 = 0, c2 = 0;
    EXPECT_EQ(p->Advise(s1.Get(), &c1), S_OK);
    // The limit applies to sinks attached at the moment: once the first is removed, the same sink
    // is accepted below.
    EXPECT_EQ(p->Advise(s2.Get(), &c2), CONNECT_E_ADVISELIMIT);
    EXPECT_EQ(p->Unadvise(c1), S_OK);
    EXPECT_EQ(p->Advise(s2.Get(), &c2), S_OK);
    EXPECT_NE(c2, c1);  // cookies are not reused within a point
    p->Unadvise(c2);

    ComPtr<IConnectionPoint> none;
    EXPECT_EQ(source->FindConnectionPoint(IClassFactory::IID(), none.Put()),
              CONNECT_E_NOCONNECTION);
    DWORD cookie = 5;
    InterfaceConnect(source.Get(), IClassFactory::IID(), s1.Get(), cookie);
    // InterfaceConnect raises nothing when the source lacks the point; the cookie going from 5 to
    // 0 is the sign that no connection was made.
    EXPECT_EQ(cookie, 0u);

    ComPtr<IEnumConnectionPoints> e;
    ASSERT_EQ(source->EnumConnectionPoints(e.Put()), S_OK);
    IConnectionPoint* pts[4] = {};
    ULONG n = 0;
    // The source has two points and four are asked for, hence S_FALSE with a count of 2.
    EXPECT_EQ(e->Next(4, pts, &n), S_FALSE);
    EXPECT_EQ(n, 2u);
    for (ULONG i = 0; i < n; ++i) pts[i]->Release();
}

TEST(ConnectionPoints, APointKeepsItsContainerAlive) {
    // Other tests destroy sources too, so only the difference from this value means anything.
    int before = TSource::destroyed;
    ComPtr<IConnectionPoint> p;
    {
        ComPtr<IConnectionPointContainer> source(new TSource);
        source->FindConnectionPoint(ITestEvents::IID(), p.Put());
    }
    // The block released the only direct reference to the source, so the point held in p is what
    // keeps it alive.
    EXPECT_EQ(TSource::destroyed, before);
    ComPtr<IConnectionPointContainer> back;
    EXPECT_EQ(p->GetConnectionPointContainer(back.Put()), S_OK);
    // This is itself a reference to the container. Without dropping it, releasing the point below
    // would not destroy the source.
    back.Reset();
    TIID iid{};
    p->GetConnectionInterface(&iid);
    EXPECT_EQ(iid, ITestEvents::IID());
    p.Reset();
    EXPECT_EQ(TSource::destroyed, before + 1);
}

}  // namespace
