// The safecall error protocol, HRESULT checks and interface requests of zvCom.
#include "core/zvCom.h"
#include "core/zvConst.h"

namespace {

// A safecall interface of the tests: Run(mode) raises what mode says inside the object.
struct ITestOp : IUnknown {
    ZV_INTERFACE_IID("{8A3C51E2-7B44-4C0F-9E21-5D6A7B8C9D01}")
    virtual HRESULT RunRaw(Integer mode) = 0;
    // The caller's half of the protocol: RunRaw returns an HRESULT across the interface, and
    // SafeCallCheck turns a failure back into an exception on this side. Tests call RunRaw when
    // they want to see the code itself.
    void Run(Integer mode) { SafeCallCheck(RunRaw(mode)); }
};

enum { kNothing, kAbort, kError, kOleError };

// Called inside SafeCallBody, so these exceptions never reach the test directly. kNothing falls to
// the default branch and lets the call succeed.
void Raise(Integer mode) {
    switch (mode) {
        case kAbort:
            throw EAbort("отменено"_a);
        case kError:
            throw Exception("сбой"_a);
        case kOleError:
            // Carries a code of its own, which lets the tests see whether the conversion keeps it
            // or replaces it with the general E_UNEXPECTED.
            throw EOleSysError("ole", E_ACCESSDENIED);
        default:
            break;
    }
}

// A host's object: its SafeCallException hands exceptions to HandleSafeCallEx.
class THostOp : public TInterfacedObject, public ITestOp {
public:
    ZV_CLASS(THostOp, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    bool GetInterface(const TIID& iid, void** obj) override {
        // Only these two interfaces are answered here, both with the ITestOp pointer; the base
        // class decides about the others.
        if (iid != IUnknown::IID() && iid != ITestOp::IID())
            return TInterfacedObject::GetInterface(iid, obj);
        AddRef();
        *obj = static_cast<ITestOp*>(this);
        return true;
    }
    // The ProgID and the help file given here travel in the error information and come back as
    // Source and HelpFile of the caller's EOleException.
    int32_t SafeCallException(const TObject* e) override {
        return HandleSafeCallEx(e, nullptr, ITestOp::IID(), u"help.hlp", u"Host.Op");
    }
    HRESULT RunRaw(Integer mode) override {
        // SafeCallBody catches what the lambda throws and returns an HRESULT, asking this object's
        // SafeCallException for the conversion. That is the only point where THostOp and TLibOp
        // differ in their errors.
        return SafeCallBody(this, [&] { Raise(mode); });
    }
};

// One of the library's own objects: the platform's conversion, EAbort included.
class TLibOp : public TSafeInterfacedObject, public ITestOp {
public:
    ZV_CLASS(TLibOp, TSafeInterfacedObject)
    ZV_IUNKNOWN_IMPL
    bool GetInterface(const TIID& iid, void** obj) override {
        if (iid != ITestOp::IID()) return TSafeInterfacedObject::GetInterface(iid, obj);
        AddRef();
        *obj = static_cast<ITestOp*>(this);
        return true;
    }
    HRESULT RunRaw(Integer mode) override {
        // SafeCallException is not overridden in this class, so the inherited conversion applies.
        // An EAbort raised here becomes E_UNEXPECTED and is not silent for the caller.
        return SafeCallBody(this, [&] { Raise(mode); });
    }
};

// Reads the source of the pending error information and leaves it pending. The marker for no
// information differs from an empty source, which is what the library's own objects give.
AnsiString SourceOfErrorInfo() {
    ComPtr<IErrorInfo> info;
    // GetErrorInfo removes the information from the thread, which is why it has to be set again
    // before returning.
    if (GetErrorInfo(0, info.Put()) != S_OK) return "<none>";
    WideString s;
    info->GetSource(&s);
    SetErrorInfo(0, info.Get());  // put back for the caller's side
    return AnsiOf(s);
}

TEST(ZvComSafeCall, UnitInstallsItsProcedureAndRestoresTheOneItReplaced) {
    EXPECT_EQ(SafeCallErrorProc, &ZVSafeCallError);
    zvCom_Done();
    EXPECT_EQ(SafeCallErrorProc, &DefaultSafeCallError);
    // Has to follow zvCom_Done: the procedure is global, and the tests after this one would
    // otherwise run with the default conversion.
    zvCom_Init();
    EXPECT_EQ(SafeCallErrorProc, &ZVSafeCallError);
}

TEST(ZvComSafeCall, ExceptionsCrossAsHresultAndComeBackAsTheCallersException) {
    struct Case {
        const char* name;
        bool host;
        Integer mode;
        HRESULT hr;
        const char* source;
        bool silentAbort;
        AnsiString message;
    };
    // In each row hr and source are what the object's side must produce, silentAbort and message
    // what the caller must see. Only the host's EAbort arrives as an EAbort. The same exception
    // from a library object arrives as EOleException with E_UNEXPECTED.
    const Case cases[] = {
        {"host EAbort is E_ABORT from EAbort", true, kAbort, E_ABORT, "EAbort", true, "отменено"_a},
        {"host error keeps its ProgID as source", true, kError, E_UNEXPECTED, "Host.Op", false,
         "сбой"_a},
        {"host OLE error keeps its code", true, kOleError, E_ACCESSDENIED, "Host.Op", false, "ole"},
        {"library EAbort is an ordinary error", false, kAbort, E_UNEXPECTED, "", false,
         "отменено"_a},
        {"library error has no source", false, kError, E_UNEXPECTED, "", false, "сбой"_a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<ITestOp> op = c.host ? ComPtr<ITestOp>(new THostOp) : ComPtr<ITestOp>(new TLibOp);
        EXPECT_EQ(op->RunRaw(c.mode), c.hr);
        EXPECT_EQ(SourceOfErrorInfo(), c.source);
        // The object is called twice, first raw for the code and the source, then through Run for
        // the exception. Clearing in between makes sure that the second call is judged by its own
        // error information.
        ResetSafeError();
        try {
            op->Run(c.mode);
            ADD_FAILURE() << "no exception";
        } catch (const EOleException& e) {
            EXPECT_FALSE(c.silentAbort);
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_EQ(e.ErrorCode(), c.hr);
            EXPECT_EQ(e.Source(), c.source);
            EXPECT_EQ(e.HelpFile(), c.host ? "help.hlp" : "");
        } catch (const EAbort& e) {
            EXPECT_TRUE(c.silentAbort);
            EXPECT_EQ(e.Message(), c.message);
        }
        // ResetSafeError answers whether there was anything to clear. False means that
        // SafeCallCheck has consumed the information, so a later failure cannot pick up this
        // message.
        EXPECT_FALSE(ResetSafeError()) << "the caller's side takes the error information";
        EXPECT_NO_THROW(op->Run(kNothing));
    }
}

TEST(ZvComSafeCall, OnlyAnAbortFromEAbortIsSilent) {
    struct Case {
        const char* name;
        HRESULT hr;
        const char16_t* source;  // nil: no error information
        bool silent;
    };
    // Silence needs both the code E_ABORT and the source EAbort. Each of the other rows breaks one
    // of these conditions or has no source to look at.
    const Case cases[] = {
        {"E_ABORT from EAbort", E_ABORT, u"EAbort", true},
        {"E_ABORT from elsewhere", E_ABORT, u"Other", false},
        {"E_ABORT without error information", E_ABORT, nullptr, false},
        {"another code from EAbort", E_FAIL, u"EAbort", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a source nothing is set, and the row relies on the previous check having taken
        // its information. Otherwise the third row would see the text of the second.
        if (c.source) {
            ComPtr<ICreateErrorInfo> info;
            ASSERT_EQ(CreateErrorInfo(info.Put()), S_OK);
            info->SetSource(c.source);
            info->SetDescription(u"why");
            info->SetHelpContext(7);
            SetErrorInfo(0, QueryTo<IErrorInfo>(info).Get());
        }
        try {
            SafeCallCheck(c.hr);
            ADD_FAILURE();
        } catch (const EOleException& e) {
            EXPECT_FALSE(c.silent);
            EXPECT_EQ(e.ErrorCode(), c.hr);
            // The description wins when there is one; without error information the message is
            // made from the code alone, and the help context is 0.
            EXPECT_EQ(e.Message(), c.source ? AnsiString("why") : OleErrorMessage(c.hr));
            EXPECT_EQ(e.HelpContext(), c.source ? 7 : 0);
        } catch (const EAbort& e) {
            EXPECT_TRUE(c.silent);
            EXPECT_EQ(e.Message(), "why");
        }
    }
}

TEST(ZvComSafeCall, HandleSafeCallExWithoutAnExceptionObjectIsTheStandardConversion) {
    // Without an exception object there is no message or code to take over, so the result is
    // E_UNEXPECTED. The ProgID is still recorded as the source.
    EXPECT_EQ(HandleSafeCallEx(nullptr, nullptr, IUnknown::IID(), u"", u"P"), E_UNEXPECTED);
    EXPECT_EQ(SourceOfErrorInfo(), "P");
    // Still true, because SourceOfErrorInfo put the information back. The second call finds
    // nothing left.
    EXPECT_TRUE(ResetSafeError());
    EXPECT_FALSE(ResetSafeError());
}

TEST(ZvComChecks, OleErrorMessageAndOleGet) {
    EXPECT_EQ(OleErrorMessage(E_NOINTERFACE), "No such interface supported");
    // A code without a known text is shown as eight hexadecimal digits.
    EXPECT_EQ(OleErrorMessage(HRESULT(0x80041234)), "OLE error 80041234");
    EXPECT_NO_THROW(OleGet(S_OK, "x"));
    // S_FALSE is positive and counts as success; only negative codes raise.
    EXPECT_NO_THROW(OleGet(S_FALSE, "x"));
    try {
        OleGet(E_OUTOFMEMORY, "потока"_a);
        ADD_FAILURE();
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), E_OUTOFMEMORY);
        // The name passed to OleGet completes the first line of the message, so callers give it in
        // the genitive. The text for the code follows on a second line.
        EXPECT_EQ(e.Message(),
                  "Ошибка получения потока"_a +
                      "\r\nNot enough storage is available to complete this operation");
    }
}

TEST(ZvComChecks, AssertOleFailsOnlyForNegativeCodes) {
    struct Case {
        const char* name;
        HRESULT hr;
        AnsiString message;
        AnsiString expected;  // "" when nothing is raised
    };
    const Case cases[] = {
        {"success", S_OK, "m", ""},
        {"positive status", S_FALSE, "m", ""},
        {"failure with a message", E_FAIL, "Открытие"_a, "Открытие"_a + "\r\nUnspecified error"},
        {"failure without a message", E_FAIL, "", "Unspecified error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty expectation stands for no exception, so these rows end here and never reach the
        // block that demands one.
        if (c.expected.empty()) {
            EXPECT_NO_THROW(AssertOle(c.hr, c.message));
            continue;
        }
        try {
            // The owner and the method go in front as "Owner.Method: ". Without a message only the
            // text for the code follows, with no empty line before it.
            AssertOle(c.hr, c.message, "Owner", "Method");
            ADD_FAILURE();
        } catch (const ETyped& e) {
            EXPECT_EQ(e.Message(), "Owner.Method: " + c.expected);
        }
    }
}

// An object that implements IDispatch but does not answer for it or for ITestOp. It gives
// ItfRequest a live object that refuses, as opposed to nil.
class TNoItf : public TInterfacedObject, public IDispatch {
public:
    ZV_CLASS(TNoItf, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    bool GetInterface(const TIID& iid, void** obj) override {
        if (iid != IUnknown::IID()) return TInterfacedObject::GetInterface(iid, obj);
        AddRef();
        *obj = static_cast<IUnknown*>(static_cast<IDispatch*>(this));
        return true;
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
};

TEST(ZvComItfRequest, ByTypeInfoNamesUnitAndInterface) {
    ComPtr<ITestOp> op(new TLibOp);
    ComPtr<IUnknown> none(static_cast<IDispatch*>(new TNoItf));
    const TItfTypeInfo good = ItfTypeInfo<ITestOp>("zvComTest", "ITestOp");
    // The IID is one the object does support, but the kind is a class. The request must fail on
    // the kind alone, before the object's answer could matter.
    const TItfTypeInfo notItf{tkClass, "zvComTest", "TLibOp", ITestOp::IID()};
    const AnsiString head = "Owner.Method: "_a + "Интерфейс zvComTest.ITestOp не доступен. "_a;
    struct Case {
        const char* name;
        IUnknown* unk;
        const TItfTypeInfo* info;
        AnsiString message;  // "" on success
    };
    const Case cases[] = {
        {"found", op.Get(), &good, ""},
        {"nil object", nullptr, &good, head + "Попытка обратиться к несозданному (nil) объекту"_a},
        {"not implemented", none.Get(), &good, head + "No such interface supported"},
        {"not an interface", op.Get(), &notItf,
         "Owner.Method: "_a + "Интерфейс zvComTest.TLibOp не доступен. Неверный параметр"_a},
        {"no type information", op.Get(), nullptr,
         "Owner.Method: "_a + "Интерфейс  не доступен. Неверный параметр"_a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a pointer that is not nil, so the check after a failure shows that ItfRequest
        // clears the output and does not merely leave it alone.
        void* p = reinterpret_cast<void*>(1);
        if (c.message.empty()) {
            ItfRequest(c.unk, c.info, &p, {"Owner", "Method"});
            // The result carries a reference of its own, and p is a plain pointer, so the test
            // releases it by hand on the next line.
            ASSERT_EQ(p, static_cast<void*>(op.Get()));
            static_cast<ITestOp*>(p)->Release();
            continue;
        }
        try {
            ItfRequest(c.unk, c.info, &p, {"Owner", "Method"});
            ADD_FAILURE();
        } catch (const ETyped& e) {
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_EQ(p, nullptr);
        }
    }
}

TEST(ZvComItfRequest, ByObjectAsksItsOwnTable) {
    // The raw pointer is needed for the overload that takes an object; keep holds the reference
    // that lets it live through all the rows.
    TLibOp* lib = new TLibOp;
    ComPtr<ITestOp> keep(lib);
    void* p = nullptr;
    // This overload goes to the object's own GetInterface, so it takes an IID where the other one
    // takes type information.
    ItfRequest(static_cast<TInterfacedObject*>(lib), ITestOp::IID(), &p, "zvComTest", "Run");
    ASSERT_EQ(p, static_cast<void*>(static_cast<ITestOp*>(lib)));
    static_cast<ITestOp*>(p)->Release();

    struct Case {
        const char* name;
        TInterfacedObject* obj;
        AnsiString itfName;
        AnsiString message;
    };
    const Case cases[] = {
        {"given name", lib, "IThing", "zvComTest.Run: "_a + "Интерфейс IThing не доступен"_a},
        {"IID text when nothing names it", lib, "",
         "zvComTest.Run: "_a + "Интерфейс {00000000-0000-0000-0000-0000000000AB} не доступен"_a},
        {"nil object", nullptr, "IThing",
         "zvComTest.Run: "_a +
             "Интерфейс IThing не доступен. Попытка обратиться к несозданному (nil) объекту"_a},
    };
    // No interface of the object has this IID. With only the last byte set, its text form is easy
    // to recognise in the second row, where no name is given and the message has to fall back on
    // the IID.
    const TIID missing{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0xAB}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ItfRequest(c.obj, missing, &p, "zvComTest", "Run", c.itfName);
            ADD_FAILURE();
        } catch (const ETyped& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST(ZvComItfRequest, SafeObjectsSupportErrorInfoForTheirOwnInterfaces) {
    ComPtr<ITestOp> op(new TLibOp);
    ComPtr<ISupportErrorInfo> sei = QueryTo<ISupportErrorInfo>(op);
    // Stops the test here if the query failed, since the lines below call through the pointer.
    ASSERT_TRUE(sei);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(ITestOp::IID()), S_OK);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(ISupportErrorInfo::IID()), S_OK);
    // A refusal is S_FALSE, which is no failure code. Callers therefore have to compare with S_OK
    // and not merely test for an error.
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IDispatch::IID()), S_FALSE);
}

}  // namespace
