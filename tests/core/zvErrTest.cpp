/*
 * Checks how error messages are built and raised, and the registry that gives interfaces readable
 * names. Owner, class and method are joined into a prefix such as "Unit.TFoo.Run: " in front of
 * the text, a form shared by the builders, the assertions and ItfRequest. ReRaiseStr hands its
 * exception to a replaceable global hook, and the registry is one shared table, so tests put the
 * hook back or empty the table when they finish. A name registered for an IID then appears in the
 * messages of ItfRequest.
 */
#include "core/zvConst.h"
#include "core/zvErr.h"
#include "core/zvName.h"

namespace {

class TFoo : public TObject {
public:
    // Gives the class the name that appears in the expected prefixes.
    ZV_CLASS(TFoo, TObject)
};

// Empty and null parts drop out together with their dot, and a context with nothing left gives no
// prefix. The constructor takes method, object and owner, the reverse of the printed order: "Run",
// &foo, "Owner" gives "Owner.TFoo.Run: ". In a context list the number 5 is passed over.
TEST(TypedErrors, BuildersPutTheContextPrefixFirst) {
    TFoo foo;
    // Typed as TFoo so that the call is one with an object, not one with an owner text.
    const TFoo* nilFoo = nullptr;
    struct Case {
        const char* name;
        ETyped e;
        const char* message;
    } cases[] = {
        {"plain", EC("x"), "x"},
        {"nil object, no method", EC("x", nilFoo, ""), "x"},
        {"object, no method", EC("x", &foo, ""), "TFoo: x"},
        {"object and method", EC("x", &foo, "Run"), "TFoo.Run: x"},
        {"owner and method", EC("x", "Unit", "Run"), "Unit.Run: x"},
        {"empty owner and method", EC("x", "", "Run"), "Run: x"},
        {"nullptr object", EC("x", nullptr, "Run"), "Run: x"},
        {"formatted", ECF("%d-%s", {5, "a"}), "5-a"},
        {"formatted with object", ECF("n=%d", {7}, &foo, "Get"), "TFoo.Get: n=7"},
        {"formatted with owner", ECF("%s", {"v"}, "Unit", ""), "Unit: v"},
        {"constructor, all three", ETyped("x", "Run", &foo, "Owner"), "Owner.TFoo.Run: x"},
        {"constructor, context list", ETyped("x", {nilFoo, "", 5, "Run"}), "Run: x"},
        {"constructor, formatted list", ETyped("%s!", {"y"}, {&foo, "M"}), "TFoo.M: y!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.e.Message(), c.message) << c.name;
        EXPECT_EQ(c.e.ClassName(), "ETyped") << c.name;
    }
}

TEST(TypedErrors, PrefixForms) {
    TFoo foo;
    EXPECT_EQ(ErrPrefix("Run", &foo, "Owner"), "Owner.TFoo.Run: ");
    EXPECT_EQ(ErrPrefix("", nullptr, ""), "");
    EXPECT_EQ(ErrPrefix(TVarRecs{}), "");
    AnsiString unit = "Unit";
    // The list form keeps texts and objects and passes over the number, the class reference and
    // the single character, so six items give three parts.
    EXPECT_EQ(ErrPrefix({unit, &foo, 3.5, TFoo::StaticClass(), 'c', "Go"}), "Unit.TFoo.Go: ");
    // The formatted constructor joins prefix and format before formatting: a '%' in the
    // owner text is formatting too, as on the platform.
    EXPECT_THROW(ETyped("%s", {}, "", nullptr, ""), EConvertError);
}

TEST(TypedErrors, AssertionsRaiseOnlyOnFalse) {
    TFoo foo;
    EXPECT_NO_THROW(AssertEC(true, "x"));
    // "%d" without an argument would raise if it were formatted, so a quiet return shows that
    // formatting was skipped.
    EXPECT_NO_THROW(AssertECF(true, "%d", {}));  // a true condition formats nothing
    try {
        AssertEC(false, "x", &foo, "Run");
        // Ends the test if the assertion returned. It does not throw, so the handler below cannot
        // mistake it for the expected error.
        FAIL();
    } catch (ETyped& e) {
        EXPECT_EQ(e.Message(), "TFoo.Run: x");
    }
    try {
        AssertECF(false, "n=%d", {3}, "Unit", "Run");
        FAIL();
    } catch (ETyped& e) {
        EXPECT_EQ(e.Message(), "Unit.Run: n=3");
    }
}

// These texts carry the context inside the sentence, not as a prefix, and the exception is a plain
// Exception instead of ETyped. The cast states which form of ECNotImpl is meant, since it takes an
// object or a class text.
TEST(TypedErrors, StockExceptions) {
    TFoo foo;
    struct Case {
        const char* name;
        Exception e;
        AnsiString message;
    } cases[] = {
        {"not implemented, nil object", ECNotImpl(static_cast<const TObject*>(nullptr), "Run"),
         "Метод Run не реализован"_a},
        {"not implemented, object", ECNotImpl(&foo, "Bar"), "Метод TFoo.Bar не реализован"_a},
        {"not implemented, class text only", ECNotImpl("TFoo", ""), "Метод TFoo не реализован"_a},
        {"obsolete, object and no method", ECObsolete(&foo, ""),
         "Метод TFoo. больше не поддерживается"_a},
        {"obsolete, no object", ECObsolete(nullptr, "Old"), "Метод Old больше не поддерживается"_a},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.e.Message(), c.message) << c.name;
        EXPECT_EQ(c.e.ClassName(), "Exception") << c.name;
    }
}

// The exception is changed in place and the newest note goes on top, so after two calls "n2"
// stands above "note". A null exception is accepted and nothing happens.
TEST(TypedErrors, ErrNotePrependsALine) {
    Exception e("old");
    ErrNote(&e, "note");
    EXPECT_EQ(e.Message(), "note\r\nold");
    ErrNoteFmt(&e, "n%d", {2});
    EXPECT_EQ(e.Message(), "n2\r\nnote\r\nold");
    ErrNote(nullptr, "ignored");
}

// Captures what ReRaiseStr hands to the hook instead of raising it.
struct CapturedReRaise {
    // Holds a clone, because the hook gets a reference that need not outlive the call. The members
    // are static because the hook is a plain function pointer and carries no object.
    static inline std::unique_ptr<Exception> raised;
    // Borrowed and compared by address; the struct does not free it.
    static inline const Exception* old = nullptr;
    // Returns normally, unlike DefaultReRaise, so ReRaiseStr comes back to the test and the
    // captured exception can be examined.
    static void Hook(const Exception& e, const Exception* o) {
        raised.reset(e.Clone());
        old = o;
    }
};

class ReRaiseTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = ReRaise;
        ReRaise = &CapturedReRaise::Hook;
    }
    // Also runs after a failed ASSERT, so the hook is back in place for
    // DefaultReRaiseRaisesTheNewException, which expects the default one.
    void TearDown() override {
        ReRaise = saved_;
        CapturedReRaise::raised.reset();
    }
    TReRaiseProc saved_ = nullptr;
};

TEST_F(ReRaiseTest, ReplacesTheMarkByTheOldMessage) {
    Exception old("boom");
    struct Case {
        const char* name;
        AnsiString format;
        const Exception* old;
        // Class of the exception to raise; null gives a plain Exception.
        TClass cls;
        AnsiString message;
        const char* className;
    } cases[] = {
        {"mark replaced", "Ошибка: %*%"_a, &old, nullptr, "Ошибка: boom"_a, "Exception"},
        {"every mark", "%*%/%*%", &old, EConvertError::StaticClass(), "boom/boom", "EConvertError"},
        {"no old exception", "a %*% b", nullptr, nullptr, "a %*% b", "Exception"},
    };
    for (const Case& c : cases) {
        if (c.old == nullptr) {
            // Without an old exception the mark stays and is then read by the formatter.
            EXPECT_THROW(ReRaiseStr(c.format, {}, c.old, c.cls), EConvertError) << c.name;
            continue;
        }
        ReRaiseStr(c.format, {}, c.old, c.cls);
        ASSERT_TRUE(CapturedReRaise::raised) << c.name;
        EXPECT_EQ(CapturedReRaise::raised->Message(), c.message) << c.name;
        EXPECT_EQ(CapturedReRaise::raised->ClassName(), c.className) << c.name;
        EXPECT_EQ(CapturedReRaise::old, c.old) << c.name;
    }
}

// The old message goes in as data. If its "% d" and "%s" were read as formats, they would compete
// for the argument 7, which belongs to the "%d" of the new text.
TEST_F(ReRaiseTest, PercentInTheOldMessageStaysText) {
    Exception old("100% done, %s");
    ReRaiseStr("[%*%] %d", {7}, &old, nullptr);
    ASSERT_TRUE(CapturedReRaise::raised);
    EXPECT_EQ(CapturedReRaise::raised->Message(), "[100% done, %s] 7");
}

TEST(TypedErrors, DefaultReRaiseRaisesTheNewException) {
    Exception old("old");
    EXPECT_EQ(ReRaise, &DefaultReRaise);
    EXPECT_THROW(ReRaiseStr("new: %*%", {}, &old, EConvertError::StaticClass()), EConvertError);
}

TEST(NameRegistry, KeysMatchWithoutCaseAndTheArrayGrowsBy16) {
    // The registry outlives single tests, so it is emptied first; the indexes and capacities below
    // count from zero.
    zvName_Done();
    EXPECT_EQ(NameCapacity(), 0);
    // RegName returns the index of the entry. A key that differs in case alone keeps its index and
    // takes the new name, so "KEY" turns A into B and the next new key gets index 1.
    Integer a = RegName("key", "A");
    Integer b = RegName("KEY", "B");
    EXPECT_EQ(a, b);
    EXPECT_EQ(FindName("Key"), "B");
    EXPECT_EQ(RegName("ключ"_a, "К"_a), 1);
    EXPECT_EQ(FindName("КЛЮЧ"_a), "К"_a);
    EXPECT_EQ(FindName("missing"), "");
    EXPECT_EQ(NameCapacity(), 16);
    // Two keys are present already; k2 to k15 add fourteen more and fill the sixteen places
    // exactly.
    for (int i = 2; i < 16; ++i) RegName("k" + std::to_string(i), "n");
    EXPECT_EQ(NameCapacity(), 16);
    RegName("k16", "n");  // the 17th distinct key
    EXPECT_EQ(NameCount(), 17);
    EXPECT_EQ(NameCapacity(), 32);
    EXPECT_EQ(FindName("key"), "B");  // entries survive the growth
    zvName_Done();
}

TEST(NameRegistry, GuidKeys) {
    constexpr TGUID g = MakeGUID("{00020400-0000-0000-C000-000000000046}");
    EXPECT_EQ(GUIDToStr(g), "{00020400-0000-0000-C000-000000000046}");
    // A GUID is filed under its text in braces, so the entry answers to the GUID and to the text,
    // here even with a lower-case c.
    RegName(g, "IDispatch");
    EXPECT_EQ(FindName("{00020400-0000-0000-c000-000000000046}"), "IDispatch");
    EXPECT_EQ(FindName(g), "IDispatch");
    zvName_Done();
}

// An object whose QueryInterface answers a fixed code.
class TFixedAnswer : public IUnknown {
public:
    explicit TFixedAnswer(HRESULT hr) : hr_(hr) {}
    // The out pointer is cleared for any code other than S_OK, so a refused request leaves no
    // stale address.
    HRESULT QueryInterface(const TIID&, void** obj) override {
        *obj = hr_ == S_OK ? this : nullptr;
        return hr_;
    }
    // The counts are fixed because the objects live on the stack of the tests and must not delete
    // themselves.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

private:
    HRESULT hr_;
};

// S_OK alone counts as success; even the positive S_FALSE raises. The reason depends on the case:
// the nil text for a null reference, the system text or the hexadecimal code for a negative
// answer, none for a positive one.
TEST(ItfRequest, FailuresNameTheInterfaceAndTheReason) {
    constexpr TIID iid = MakeGUID("{11111111-2222-3333-4444-555555555555}");
    TFoo foo;
    // 0x80041234 lies above the signed maximum, so the cast makes it a negative HRESULT, that is,
    // a failure.
    TFixedAnswer noItf(E_NOINTERFACE), positive(S_FALSE), unknownCode(HRESULT(0x80041234));
    struct Case {
        const char* name;
        IUnknown* ref;
        // When empty, the name is looked up by IID, and without a registered name the GUID text is
        // printed.
        AnsiString itfName;
        AnsiString message;
    } cases[] = {
        {"nil reference, unregistered IID", nullptr, "",
         "TFoo.Open: Интерфейс {11111111-2222-3333-4444-555555555555} не доступен. "_a +
             "Попытка обратиться к несозданному (nil) объекту"_a},
        {"negative code", &noItf, "IFoo",
         "TFoo.Open: Интерфейс IFoo не доступен. No such interface supported"_a},
        {"positive code: no reason", &positive, "IFoo", "TFoo.Open: Интерфейс IFoo не доступен"_a},
        {"code without a system text", &unknownCode, "IFoo",
         "TFoo.Open: Интерфейс IFoo не доступен. OLE error 80041234"_a},
    };
    for (const Case& c : cases) {
        void* out = nullptr;
        try {
            ItfRequest(c.ref, iid, &out, c.itfName, &foo, "Open");
            ADD_FAILURE() << c.name << ": returned";
        } catch (ETyped& e) {
            EXPECT_EQ(e.Message(), c.message) << c.name;
        }
    }
}

TEST(ItfRequest, RegisteredNameAndSuccess) {
    constexpr TIID iid = MakeGUID("{11111111-2222-3333-4444-666666666666}");
    // The calls below pass no interface name, so IRegistered in the message can come from this
    // entry alone.
    RegName(iid, "IRegistered");
    TFixedAnswer ok(S_OK), refused(E_NOINTERFACE);
    void* out = nullptr;
    ItfRequest(&ok, iid, &out, "Unit", "Get");
    EXPECT_EQ(out, &ok);
    try {
        ItfRequest(&refused, iid, &out, "Unit", "Get");
        FAIL();
    } catch (ETyped& e) {
        EXPECT_EQ(e.Message(),
                  "Unit.Get: Интерфейс IRegistered не доступен. No such interface supported"_a);
    }
    zvName_Done();
}

// The ids run from 65524 to 65533 without a gap, and each is tied to its text. The texts keep
// their %s because formatting comes later, as with errNoItf in the ItfRequest messages above.
TEST(ResourceStrings, IdsAndTexts) {
    struct Case {
        TResString res;
        Integer id;
        AnsiString text;
    } cases[] = {
        {errGet, 65524, "Ошибка получения %s"_a},
        {errNil, 65525, "Попытка обратиться к несозданному (nil) объекту"_a},
        {errNoItf, 65526, "Интерфейс %s не доступен"_a},
        {errNoMethod, 65527, "Метод %s не реализован"_a},
        {errNoFile, 65528, "Файл \"%s\" не найден"_a},
        {errObsolete, 65529, "Метод %s больше не поддерживается"_a},
        {errCreateObj, 65530, "Ошибка создания объекта \"%s\""_a},
        {errParam, 65531, "Неверный параметр"_a},
        {errParamNil, 65532, "Неверный параметр (nil)"_a},
        {errReadOnlyFmt, 65533, "Объект доступен только для чтения: %s"_a},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.res.Id, c.id);
        EXPECT_EQ(c.res.Str(), c.text) << c.id;
    }
}

}  // namespace
