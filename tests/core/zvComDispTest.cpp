// Late-bound calls, exception records and connection-point sinks of zvCom.
#include "core/zvCom.h"

namespace {

// A dispatch object with a member of each kind the calls use.
class TTarget : public TDispatchObject {
public:
    ZV_CLASS(TTarget, TDispatchObject)
    TTarget() {
        AddMember("Add", 1, [](TDispCall& c) {
            return Variant(c.Arg(0).AsInteger() + c.Arg(1).AsInteger());
        });
        // Arg gives access to the argument's own place, so with arguments passed by reference the
        // exchange reaches the caller's values. t keeps the first one before it is overwritten.
        AddMember("Swap", 2, [](TDispCall& c) {
            Variant t = c.Arg(0);
            c.Arg(0) = c.Arg(1);
            c.Arg(1) = t;
            return Variant();
        });
        // One member serves both directions: a put stores the new value first, and either call
        // returns the current one.
        AddMember("Value", 3, [this](TDispCall& c) {
            if (c.IsPut()) value_ = c.PutValue();
            return value_;
        });
        // Weighs its arguments differently so that a mix-up shows: x = 2 and y = 7 give 27, the
        // reverse gives 72. The list at the end names the parameters for calls by name.
        AddMember(
            "Digits", 4,
            [](TDispCall& c) { return Variant(c.Arg(0).AsInteger() * 10 + c.Arg(1).AsInteger()); },
            {"x", "y"});
        AddMember("Count", 5, [](TDispCall& c) { return Variant(c.Count()); });
        // The return type is spelled out because a body that only throws would otherwise be
        // deduced as void.
        AddMember("Fail", 6, [](TDispCall&) -> Variant { throw Exception("не вышло"_a); });
    }

private:
    Variant value_;
};

Variant Args(std::initializer_list<Variant> v) {
    return VarArrayOf(v);
}

// Builds n arguments with the values 0 to n - 1. Zero is handled apart, since the bounds would be
// {0, -1}; an empty Variant passes no arguments instead.
Variant ArgsOfCount(Integer n) {
    if (n == 0) return Variant();
    Variant a = VarArrayCreate({0, n - 1}, varVariant);
    for (Integer i = 0; i < n; ++i) VarArrayPut(a, Variant(i), {i});
    return a;
}

// Returns S_OK when f comes back normally. Exceptions that are not an EOleSysError pass through
// and fail the test.
HRESULT CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EOleSysError& e) {
        return e.ErrorCode();
    }
    return S_OK;
}

TEST(ZvComDisp, CallsByIdNameAndNameArray) {
    ComPtr<IDispatch> d(new TTarget);
    // The member was added as "Add", so names are matched without regard to case.
    EXPECT_EQ(DispGetIDOfName(d.Get(), "add"), 1);
    EXPECT_EQ(DispInvoke(d.Get(), DISPID(1), Args({40, 2})).AsInteger(), 42);
    EXPECT_EQ(DispInvoke(d.Get(), "Add", Args({1, 2})).AsInteger(), 3);
    EXPECT_EQ(DispCall(d.Get(), Variant("Add"), Args({5, 6})).AsInteger(), 11);
    EXPECT_EQ(DispCall(d.Get(), Variant(1), Args({5, 7})).AsInteger(), 12);
    // The member name and argument names: the last arguments go named, in the names' order.
    EXPECT_EQ(DispCall(d.Get(), Args({"Digits", "y"}), Args({2, 7})).AsInteger(), 27);
    // With both named, y takes 7 and x takes 2, again 27. The next call turns the names round but
    // not the values, so x is 7 and the result 72.
    EXPECT_EQ(DispCall(d.Get(), Args({"Digits", "y", "x"}), Args({7, 2})).AsInteger(), 27);
    EXPECT_EQ(DispCall(d.Get(), Args({"Digits", "x", "y"}), Args({7, 2})).AsInteger(), 72);
    // Arrays of names and arguments whose bounds end at the largest integer.
    Variant names = VarArrayCreate({MaxInt - 1, MaxInt}, varVariant);
    VarArrayPut(names, Variant("Digits"), {MaxInt - 1});
    VarArrayPut(names, Variant("y"), {MaxInt});
    Variant top = VarArrayCreate({MaxInt - 1, MaxInt}, varInteger);
    VarArrayPut(top, Variant(2), {MaxInt - 1});
    VarArrayPut(top, Variant(7), {MaxInt});
    EXPECT_EQ(DispCall(d.Get(), names, top).AsInteger(), 27);
    // Params that is not an array passes no argument.
    EXPECT_EQ(DispInvoke(d.Get(), "Count", Variant(5)).AsInteger(), 0);
    EXPECT_EQ(CodeOf([&] { DispGetIDOfName(d.Get(), "Nope"); }), DISP_E_UNKNOWNNAME);
}

TEST(ZvComDisp, ArgumentsGoByReferenceIntoTheCallersArray) {
    ComPtr<IDispatch> d(new TTarget);
    Variant params = Args({"один"_a, 2});
    DispInvoke(d.Get(), "Swap", params);
    EXPECT_EQ(VarArrayGet(params, {0}).AsInteger(), 2);
    EXPECT_EQ(VarToStr(VarArrayGet(params, {1})), "один"_a);
    // An element that refers to an Integer's storage: written back there in its type.
    int32_t storage = 1;
    // The element holds the address of storage and not a value, so storage must outlive the call.
    // Swap puts the text "64" there, and it arrives converted to the integer 64.
    Variant typed = Args({Variant::OfByRef(varInteger, &storage), "64"_a});
    DispInvoke(d.Get(), "Swap", typed);
    EXPECT_EQ(storage, 64);
    // The array is unlocked again after the call.
    EXPECT_NO_THROW(VarArrayRedim(params, 3));
    // An array of another element type goes by value.
    Variant ints = VarArrayCreate({0, 1}, varInteger);
    VarArrayPut(ints, Variant(1), {0});
    VarArrayPut(ints, Variant(2), {1});
    DispInvoke(d.Get(), "Swap", ints);
    EXPECT_EQ(VarArrayGet(ints, {0}).AsInteger(), 1);
}

TEST(ZvComDisp, PropertyPutThenGet) {
    ComPtr<IDispatch> d(new TTarget);
    DispInvoke(d.Get(), "Value", Args({"новое"_a}), DISPATCH_PROPERTYPUT);
    EXPECT_EQ(VarToStr(DispInvoke(d.Get(), "Value", Variant(), DISPATCH_PROPERTYGET)), "новое"_a);
}

TEST(ZvComDisp, CountsAreBoundedAsTheCallBuffers) {
    ComPtr<IDispatch> d(new TTarget);
    struct Case {
        const char* name;
        Integer args;
        HRESULT hr;
    };
    const Case argCases[] = {
        {"no argument", 0, S_OK},
        {"one", 1, S_OK},
        {"the most", MaxDispArgs, S_OK},
        {"one too many", MaxDispArgs + 1, DISP_E_BADPARAMCOUNT},
    };
    for (const Case& c : argCases) {
        SCOPED_TRACE(c.name);
        Variant r;
        // The result is assigned inside the lambda, so r stays empty when the call throws and is
        // looked at only for S_OK.
        EXPECT_EQ(CodeOf([&] { r = DispInvoke(d.Get(), "Count", ArgsOfCount(c.args)); }), c.hr);
        if (c.hr == S_OK) {
            EXPECT_EQ(r.AsInteger(), c.args);
        }
    }
    // 64 names reach the object (which knows none of the argument names); 65 never do.
    const Case nameCases[] = {
        {"the most names", MaxDispArgs, DISP_E_UNKNOWNNAME},
        {"one name too many", MaxDispArgs + 1, E_INVALIDARG},
    };
    for (const Case& c : nameCases) {
        SCOPED_TRACE(c.name);
        // The member's own name takes the first place, so the largest allowed array holds "Count"
        // and the argument names n1 to n63.
        Variant names = VarArrayCreate({0, c.args - 1}, varVariant);
        VarArrayPut(names, Variant("Count"), {0});
        for (Integer i = 1; i < c.args; ++i)
            VarArrayPut(names, Variant("n" + std::to_string(i)), {i});
        std::vector<DISPID> ids;
        EXPECT_EQ(CodeOf([&] { DispGetIDsOfNames(d.Get(), names, ids); }), c.hr);
    }
    // Named arguments cannot outnumber the arguments.
    const DISPID ids[] = {4, 0, 1};
    Variant r;
    EXPECT_EQ(CodeOf([&] { DispInvokeIDs(d.Get(), ids, DISPATCH_METHOD, r, Args({1}), 2); }),
              E_INVALIDARG);
}

TEST(ZvComDisp, MemberExceptionComesBackWithItsRecord) {
    ComPtr<IDispatch> d(new TTarget);
    try {
        // The Exception thrown inside the member does not reach the caller as such: it returns as
        // an EOleException carrying the same text.
        DispInvoke(d.Get(), "Fail");
        ADD_FAILURE();
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), "не вышло"_a);
    }
}

TEST(ZvComDisp, ArgsToVarGivesCallOrder) {
    Variant block[3] = {Variant(3), Variant(2), Variant(1)};  // last argument first
    struct Case {
        const char* name;
        UINT count;
        Variant* args;
    };
    // The result's shape depends on the count: none gives an empty Variant, one gives the plain
    // value, and several give an array from 0. Stored as 3, 2, 1, the arguments come out as 1, 2,
    // 3, so element i holds i + 1.
    for (UINT n : {0u, 1u, 3u}) {
        SCOPED_TRACE(n);
        DISPPARAMS p;
        p.cArgs = n;
        p.rgvarg = n == 1 ? &block[2] : block;
        // Starts with a value so that the run without arguments proves it is cleared.
        Variant v = Variant("old");
        DispArgsToVar(p, v);
        if (n == 0) {
            EXPECT_TRUE(VarIsEmpty(v));
        } else if (n == 1) {
            EXPECT_EQ(v.AsInteger(), 1);
        } else {
            ASSERT_TRUE(VarIsArray(v));
            EXPECT_EQ(VarArrayLowBound(v, 1), 0);
            EXPECT_EQ(VarArrayHighBound(v, 1), 2);
            for (Integer i = 0; i < 3; ++i) EXPECT_EQ(VarArrayGet(v, {i}).AsInteger(), i + 1);
        }
    }
}

TEST(ZvComDisp, DispErrorFillsTheRecord) {
    // With no record to fill, DISP_E_EXCEPTION would point the caller to details that do not
    // exist; E_FAIL is returned instead.
    EXPECT_EQ(DispError(nullptr, "x", DISP_E_EXCEPTION), E_FAIL);
    EXCEPINFO e;
    // Leftovers from an earlier use: filling the record must reset them. wCode has to end as 0
    // because a record carries its error in either wCode or scode, not in both.
    e.wCode = 5;
    e.bstrSource = u"src";
    e.dwHelpContext = 9;
    EXPECT_EQ(DispError(&e, "текст"_a, E_ACCESSDENIED), E_ACCESSDENIED);
    EXPECT_EQ(e.wCode, 0);
    EXPECT_TRUE(e.bstrSource.empty());
    EXPECT_EQ(AnsiOf(e.bstrDescription), "текст"_a);
    EXPECT_EQ(e.dwHelpContext, 0u);
    EXPECT_EQ(e.scode, E_ACCESSDENIED);
    EXPECT_EQ(e.pfnDeferredFillIn, nullptr);
}

// Records what reaches the re-raise hook and raises it.
const Exception* gReRaised = nullptr;
void RecordingReRaise(const Exception& e, const Exception*) {
    delete gReRaised;
    // Keeps a copy because the exception itself may be gone once it has been handled. Raise
    // throws, so it has to be the last step.
    gReRaised = e.Clone();
    e.Raise();
}

TEST(ZvComDisp, RaiseDispErrorGoesThroughReRaise) {
    // The hook is a global, so the former one is kept and put back at the end for later tests.
    TReRaiseProc saved = ReRaise;
    ReRaise = &RecordingReRaise;
    EXCEPINFO e;
    e.bstrDescription = u"desc";
    e.bstrSource = u"Src";
    e.bstrHelpFile = u"h.hlp";
    e.dwHelpContext = 3;
    e.scode = E_ACCESSDENIED;
    try {
        RaiseDispError(DISP_E_EXCEPTION, e);
        ADD_FAILURE();
    } catch (const EOleException& x) {
        EXPECT_EQ(x.Message(), "desc");
        // The code comes from the record's scode, not from the DISP_E_EXCEPTION passed in, which
        // only says that a record exists.
        EXPECT_EQ(x.ErrorCode(), E_ACCESSDENIED);
        EXPECT_EQ(x.Source(), "Src");
        EXPECT_EQ(x.HelpFile(), "h.hlp");
        EXPECT_EQ(x.HelpContext(), 3);
    }
    ASSERT_NE(gReRaised, nullptr);
    EXPECT_TRUE(gReRaised->Is<EOleException>());
    try {
        // The record is still filled, but for any code other than DISP_E_EXCEPTION it must be
        // ignored: the message is the system's text and not "desc".
        RaiseDispError(DISP_E_MEMBERNOTFOUND, e);
        // Reached only if nothing was raised.
        ADD_FAILURE();
    } catch (const EOleException&) {
        ADD_FAILURE() << "not a record error";
    } catch (const EOleSysError& x) {
        EXPECT_EQ(x.ErrorCode(), DISP_E_MEMBERNOTFOUND);
        EXPECT_EQ(x.Message(), "Member not found");
    }
    ReRaise = saved;
    delete gReRaised;
    gReRaised = nullptr;
}

// ---- connection points -----------------------------------------------------------------

class TSourceObject : public TEventedAutoIntfObject {
public:
    ZV_CLASS(TSourceObject, TEventedAutoIntfObject)
    Integer initCount = 0;

protected:
    // Sets up the object's single connection point, for ISafeEvent. Requests for another
    // interface, such as IDispatch in the test below, therefore find none.
    void InitEvents() override {
        ++initCount;
        ConnectionPoints().CreateConnectionPoint(ISafeEvent::IID());
    }
};

// The returned pointer holds the sink's only reference, which the count check at the end of the
// test builds on.
ComPtr<IUnknown> NewSink() {
    return ComPtr<IUnknown>(static_cast<ISafeEvent*>(new TOnEvent(nullptr, nullptr)));
}

TEST(ZvComHandlers, AddDelAndClearSinks) {
    // source keeps the object alive; obj is a plain pointer for looking at its counters and is
    // valid only as long as source is.
    TSourceObject* obj = new TSourceObject;
    ComPtr<IDispatch> source(obj);
    ComPtr<IUnknown> sinks[3] = {NewSink(), NewSink(), NewSink()};
    Integer cookies[3];
    for (int i = 0; i < 3; ++i) {
        cookies[i] = ComHandlerAdd(source.Get(), sinks[i].Get(), ISafeEvent::IID());
        EXPECT_NE(cookies[i], 0);
    }
    EXPECT_EQ(obj->initCount, 1) << "the container is made once, on first use";
    EXPECT_NE(cookies[0], cookies[1]);
    EXPECT_EQ(obj->ConnectionPoints().Find(ISafeEvent::IID())->SinkCount(), 3);

    // Deleting works once per cookie. The repeated cookie, the cookie 0 and the null source all
    // give false rather than an exception.
    EXPECT_TRUE(ComHandlerDel(source.Get(), ISafeEvent::IID(), cookies[1]));
    EXPECT_FALSE(ComHandlerDel(source.Get(), ISafeEvent::IID(), cookies[1])) << "already gone";
    EXPECT_FALSE(ComHandlerDel(source.Get(), ISafeEvent::IID(), 0));
    EXPECT_FALSE(ComHandlerDel(nullptr, ISafeEvent::IID(), cookies[0]));
    EXPECT_EQ(ComHandlerAdd(nullptr, sinks[0].Get(), ISafeEvent::IID()), 0);
    // 0 reports failure when adding, which is why the cookies above had to differ from 0.
    EXPECT_EQ(ComHandlerAdd(source.Get(), sinks[0].Get(), IDispatch::IID()), 0) << "no such point";

    // Connects the removed sink again, so Clear has three to remove. It returns the number it
    // removed, hence 0 on the second call.
    cookies[1] = ComHandlerAdd(source.Get(), sinks[1].Get(), ISafeEvent::IID());
    EXPECT_EQ(ComHandlerClear(source.Get(), ISafeEvent::IID()), 3);
    EXPECT_EQ(obj->ConnectionPoints().Find(ISafeEvent::IID())->SinkCount(), 0);
    EXPECT_EQ(ComHandlerClear(source.Get(), ISafeEvent::IID()), 0);
    EXPECT_EQ(ComHandlerClear(nullptr, ISafeEvent::IID()), 0);
    // Unlike adding, clearing a point that does not exist throws.
    EXPECT_THROW(ComHandlerClear(source.Get(), IDispatch::IID()), EOleSysError);
    for (auto& s : sinks) {
        // AddRef returns the new count: one reference from sinks plus this one makes 2, and a 3
        // would mean the source still held the sink. Release then restores the count.
        EXPECT_EQ(s->AddRef(), 2u) << "the source holds no reference any more";
        s->Release();
    }
}

}  // namespace
