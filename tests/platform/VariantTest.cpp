/*
 * Checks Variant from outside: what it holds and shares, how it converts, computes, compares and
 * formats, and how its arrays behave. Most tests walk a table of cases and push each through
 * Catch, which turns a raised exception into an Err, and Show, which turns a value into
 * "type:text", so that values of different types fit one expected column. GenericOp and DirectOp
 * run the same operation by two routes so that their answers can be compared. The reference counts
 * of TCounted objects and of text payloads are compared with exact numbers, so a stray copy in a
 * test changes its result. Format settings and the hooks for Any values are shared by the whole
 * process: tests set them before use, and the hook test puts null back.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/variant/Variant.h"

namespace {

// A COM object that counts its references and can answer for IDispatch.
class TCounted : public IUnknown {
public:
    // With dispatch left false the object answers for IUnknown alone, which gives the tests a
    // conversion to Dispatch that must fail.
    explicit TCounted(bool dispatch = false) : dispatch_(dispatch) {}
    // A successful query counts as one more reference, which the caller must release. A refused
    // one sets *obj to null and leaves the count alone.
    HRESULT QueryInterface(const TIID& iid, void** obj) override {
        static constexpr TIID kDispatch = MakeGUID("{00020400-0000-0000-C000-000000000046}");
        if (iid == IUnknown::IID() || (dispatch_ && iid == kDispatch)) {
            *obj = this;
            AddRef();
            return S_OK;
        }
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    // Reaching zero deletes nothing: the tests keep these objects on the stack and read refs after
    // the last Variant has gone.
    uint32_t Release() override { return --refs; }
    // Starts at 0, not 1, because the creating test holds no counted reference. The number is
    // therefore exactly how many references the Variants hold.
    uint32_t refs = 0;

private:
    bool dispatch_;
};

// The two divisions by zero are kept apart: 1 / 0 gives ZeroDivide, while 7 div 0 and 7 mod 0 give
// DivByZero. 0 / 0 is a third outcome, InvalidFloatOp.
enum class Err { None, Cast, Overflow, InvalidOp, ZeroDivide, DivByZero, InvalidFloatOp };

// Runs f and answers which error it raised; result gets what f returned.
Err Catch(const std::function<Variant()>& f, Variant& result) {
    try {
        // The assignment happens after f has returned, so result keeps its earlier value when f
        // raises. An exception that none of the handlers names passes through to the test
        // framework and fails the test.
        result = f();
        return Err::None;
    } catch (const EVariantTypeCastError&) {
        return Err::Cast;
    } catch (const EVariantOverflowError&) {
        return Err::Overflow;
    } catch (const EVariantInvalidOpError&) {
        return Err::InvalidOp;
    } catch (const EZeroDivide&) {
        return Err::ZeroDivide;
    } catch (const EDivByZero&) {
        return Err::DivByZero;
    } catch (const EInvalidOp&) {
        return Err::InvalidFloatOp;
    }
}

// The value as "type:text" for comparing results of any type in one column.
std::string Show(const Variant& v) {
    // Null and Empty are spelled out because VarToStr gives an empty text for both.
    if (v.IsNull()) return "Null";
    if (v.IsEmpty()) return "Empty";
    // The type code is printed in decimal, so Variant(42) becomes "3:42" and a varString "ab"
    // becomes "256:ab". The text half follows the current format settings, so tests that expect
    // fractions or dates reset those first.
    return std::to_string(v.VType()) + ":" + VarToStr(v);
}

// Currency is held as an integer count of ten-thousandths: Cur(1.25) stores 12500. Cur(9e14)
// stores 9e18, which still fits 64 bits, so it can serve as a valid operand whose square
// overflows.
Variant Cur(double x) {
    return Variant::OfCurrencyRaw(llround(x * 10000));
}

TEST(Variant, StringPayloadIsSharedAndCopiedOnWrite) {
    Variant a(AnsiString("payload text that is longer than any small-string buffer"));
    Variant b = a;
    ASSERT_EQ(a.Data().VString, b.Data().VString);
    EXPECT_EQ(a.Data().VString->Refs.load(), 2);
    // UniqueStr has to detach b before handing out writable characters. Without that the 'P' would
    // also appear in a, which shares the payload at this point.
    b.UniqueStr()[0] = 'P';
    EXPECT_NE(a.Data().VString, b.Data().VString);
    EXPECT_EQ(*a.StrPtr(), "payload text that is longer than any small-string buffer");
    EXPECT_EQ(b.StrPtr()->substr(0, 7), "Payload");
    // Detaching must also give up b's hold on the old payload. A count still at 2 here would mean
    // the text is never freed.
    EXPECT_EQ(a.Data().VString->Refs.load(), 1);

    Variant w(WideString(u"широкий"));
    Variant w2 = w;
    EXPECT_EQ(w.Data().VOleStr, w2.Data().VOleStr);
    // An empty text has no payload at all: the type is varString but the pointer is null. Code
    // that reads VString directly must allow for that, while StrPtr still gives a readable empty
    // string.
    Variant empty(AnsiString(""));
    EXPECT_EQ(empty.VType(), varString);
    EXPECT_EQ(empty.Data().VString, nullptr);
    EXPECT_EQ(*empty.StrPtr(), "");

    Variant m = std::move(a);
    // A moved-from Variant is left as varEmpty, so its destructor has no text to release.
    EXPECT_EQ(a.VType(), varEmpty);
    EXPECT_EQ(*m.StrPtr(), "payload text that is longer than any small-string buffer");
}

TEST(Variant, InterfacesHoldOneReferencePerCopy) {
    TCounted obj;
    {
        Variant u(static_cast<IUnknown*>(&obj));
        EXPECT_EQ(u.VType(), varUnknown);
        EXPECT_EQ(obj.refs, 1u);
        Variant c = u;
        EXPECT_EQ(obj.refs, 2u);
        // The array stores its own copies of u and c, so two references become four.
        Variant arr = VarArrayOf({u, c});
        EXPECT_EQ(obj.refs, 4u);
        c.Clear();
        EXPECT_EQ(obj.refs, 3u);
        EXPECT_EQ(u.AsUnknown(), &obj);
        // Unknown to Dispatch asks the object; this one cannot.
        Variant r;
        // A refused conversion must not leave a reference behind. The check for zero after this
        // block would catch one.
        EXPECT_EQ(Catch([&] { return VarAsType(u, varDispatch); }, r), Err::Cast);
    }
    EXPECT_EQ(obj.refs, 0u);

    TCounted disp(true);
    {
        // The temporary holds one reference and the query for IDispatch adds another. Once the
        // statement ends the temporary is gone and d's reference is the only one, hence the count
        // of 1 below.
        Variant d = VarAsType(Variant(static_cast<IUnknown*>(&disp)), varDispatch);
        EXPECT_EQ(d.VType(), varDispatch);
        EXPECT_EQ(disp.refs, 1u);
        // Converting Empty to Dispatch does not raise: it gives a clear Variant, although there is
        // no object to ask.
        EXPECT_TRUE(VarIsClear(VarAsType(Unassigned, varDispatch)));
    }
    EXPECT_EQ(disp.refs, 0u);
}

// The counters are static members so that lambdas without captures can reach them.
struct HookLog {
    static inline int refs = 0, clears = 0;
};

TEST(Variant, AnyHooksRunOnCopyClearAndConversion) {
    int target = 0;
    {
        Variant a = Variant::OfAny(&target);
        Variant b = a;  // no hooks: the pointer is copied
        EXPECT_EQ(b.Data().VAny, &target);
        Variant r;
        // With no ChangeAnyProc set there is nothing that can interpret the pointer, so the
        // conversion ends as a cast error.
        EXPECT_EQ(Catch([&] { return VarAsType(a, varInteger); }, r), Err::Cast);
    }
    TCounted obj;
    RefAnyProc = [](TVarData&) { ++HookLog::refs; };
    ClearAnyProc = [](TVarData&) { ++HookLog::clears; };
    static TCounted* seen;
    seen = &obj;
    ChangeAnyProc = [](TVarData& v) {
        // As the script engine does: the pointer becomes an Unknown holding a reference.
        auto* u = static_cast<IUnknown*>(v.VAny);
        v.VType = varUnknown;
        v.VUnknown = u;
        u->AddRef();
    };
    {
        // The cast to IUnknown* comes before the pointer turns into void*, because the hook casts
        // the void* back to IUnknown*. That round trip is valid only for the same pointer type.
        Variant a = Variant::OfAny(static_cast<IUnknown*>(seen));
        Variant b = a;
        // Wrapping the pointer with OfAny does not run the reference hook. Only the copy into b
        // has done so by now.
        EXPECT_EQ(HookLog::refs, 1);  // b
        Variant u = VarAsType(a, varUnknown);
        EXPECT_EQ(u.AsUnknown(), seen);
        // This one reference is u's, added by the conversion hook. a and b hold the bare pointer
        // and count nothing on the object.
        EXPECT_EQ(obj.refs, 1u);
        EXPECT_EQ(a.VType(), varAny);  // the source is not changed
    }
    EXPECT_EQ(obj.refs, 0u);
    EXPECT_EQ(HookLog::refs, 2);    // and the copy that was converted
    EXPECT_EQ(HookLog::clears, 2);  // a and b; the converted copy was an Unknown by then
    // The hooks are global, so they are set back to null; otherwise later tests that copy or clear
    // an Any would run these lambdas.
    RefAnyProc = nullptr;
    ClearAnyProc = nullptr;
    ChangeAnyProc = nullptr;
}

TEST(Variant, ByRefReadsThroughTheReference) {
    Integer n = 41;
    AnsiString s = "abc";
    Variant inner(2.5);
    Variant rn = Variant::OfByRef(varInteger, &n);
    Variant rs = Variant::OfByRef(varString, &s);
    Variant rv = Variant::OfByRef(varVariant, &inner);
    // Changed after rn was made: reading 42 rather than 41 below shows that rn holds the address
    // of n, not its value.
    n = 42;
    EXPECT_EQ(rn.AsInteger(), 42);
    EXPECT_EQ(VarToStr(rs), "abc");
    EXPECT_EQ(rv.AsDouble(), 2.5);
    // VarIsType looks through the reference to the type behind it, so VarIsByRef is needed to tell
    // a reference from a plain value.
    EXPECT_TRUE(VarIsType(rn, varInteger));
    EXPECT_TRUE(VarIsByRef(rn));
    // VarCopyInd follows the reference and gives a plain value. For a reference to a Variant the
    // type is that of the inner value, here Double.
    EXPECT_EQ(VarCopyInd(rn).VType(), varInteger);
    EXPECT_EQ(VarCopyInd(rv).VType(), varDouble);
    // Arithmetic reads through the reference and gives an ordinary Integer: 42 + 1 shows as
    // "3:43", with no by-reference mark in the type code.
    EXPECT_EQ(Show(rn + Variant(1)), "3:43");
    Variant copy = rn;  // a copy is still a reference
    n = 7;
    EXPECT_EQ(copy.AsInteger(), 7);
}

// Every source type against every target the library converts to, with the failures.
TEST(Variant, ConversionMatrix) {
    TFormatSettingsGuard guard;
    // The expected texts need a comma as the decimal separator and day.month.year dates, so the
    // settings are put into a known state before any conversion.
    ResetFormatSettings();
    struct Case {
        const char* name;
        Variant src;
        TVarType target;
        Err err;
        std::string expected;  // Show() of the result
    };
    // Declared before the table, so it is destroyed after the Variants that point to it. The
    // reverse order would have them release a dead object.
    TCounted obj;
    // Doubles and Currency go to Integer with halves to even: 2.5 gives 2, 3.5 gives 4. Text to
    // Currency does the same at the fourth place: "10,12345" is 101234.5 ten-thousandths and
    // becomes 10,1234. The Int64 limits for Currency come from the scaling by 10000:
    // 922337203685477 becomes 9223372036854770000, which fits 64 bits, while one more gives
    // 9223372036854780000, which does not. True converts to the number -1, not 1.
    const Case cases[] = {
        {"empty to integer", Unassigned, varInteger, Err::None, "3:0"},
        {"empty to string", Unassigned, varString, Err::None, "256:"},
        {"empty to boolean", Unassigned, varBoolean, Err::None, "11:False"},
        {"empty to double", Unassigned, varDouble, Err::None, "5:0"},
        {"null to integer", Null, varInteger, Err::Cast, ""},
        {"null to string", Null, varString, Err::Cast, ""},
        {"null to boolean", Null, varBoolean, Err::Cast, ""},
        {"null to null", Null, varNull, Err::None, "Null"},
        {"smallint to integer", Variant(short(-5)), varInteger, Err::None, "3:-5"},
        {"integer to smallint overflow", Variant(40000), varSmallint, Err::Overflow, ""},
        {"integer to byte overflow", Variant(-1), varByte, Err::Overflow, ""},
        {"integer to byte", Variant(255), varByte, Err::None, "17:255"},
        {"integer to string", Variant(-12), varString, Err::None, "256:-12"},
        {"integer to double", Variant(7), varDouble, Err::None, "5:7"},
        {"integer to boolean", Variant(2), varBoolean, Err::None, "11:True"},
        {"zero to boolean", Variant(0), varBoolean, Err::None, "11:False"},
        {"integer to currency", Variant(3), varCurrency, Err::None, "6:3"},
        {"integer to date", Variant(1), varDate, Err::None, "7:31.12.1899"},
        {"double 2.5 to integer (halves to even)", Variant(2.5), varInteger, Err::None, "3:2"},
        {"double 3.5 to integer", Variant(3.5), varInteger, Err::None, "3:4"},
        {"double -2.5 to integer", Variant(-2.5), varInteger, Err::None, "3:-2"},
        {"double to integer overflow", Variant(3e9), varInteger, Err::Overflow, ""},
        {"double to int64", Variant(3e9), varInt64, Err::None, "20:3000000000"},
        {"double to string", Variant(1.5), varString, Err::None, "256:1,5"},
        {"double to single overflow", Variant(1e300), varSingle, Err::Overflow, ""},
        {"double to currency rounds to 4 places", Variant(1.23456), varCurrency, Err::None,
         "6:1,2346"},
        {"double to currency overflow", Variant(1e300), varCurrency, Err::Overflow, ""},
        {"currency to integer halves to even", Cur(2.5), varInteger, Err::None, "3:2"},
        {"currency to double", Cur(-1.25), varDouble, Err::None, "5:-1,25"},
        {"currency to string", Cur(12.5), varString, Err::None, "256:12,5"},
        {"date to string", Variant::OfDate(36526.5), varString, Err::None,
         "256:01.01.2000 12:00:00"},
        {"date to double", Variant::OfDate(2.25), varDouble, Err::None, "5:2,25"},
        {"boolean true to integer", Variant(true), varInteger, Err::None, "3:-1"},
        {"boolean false to double", Variant(false), varDouble, Err::None, "5:0"},
        {"boolean to string", Variant(true), varString, Err::None, "256:True"},
        {"boolean to olestr", Variant(false), varOleStr, Err::None, "8:False"},
        {"string integer", Variant("123"), varInteger, Err::None, "3:123"},
        {"string float to integer rounds", Variant("2,5"), varInteger, Err::None, "3:2"},
        {"string with locale separator", Variant("1,25"), varDouble, Err::None, "5:1,25"},
        {"string with dot is no number here", Variant("1.25"), varDouble, Err::Cast, ""},
        {"string not a number", Variant("abc"), varInteger, Err::Cast, ""},
        {"string true", Variant("TRUE"), varBoolean, Err::None, "11:True"},
        {"string false", Variant("false"), varBoolean, Err::None, "11:False"},
        {"string number to boolean", Variant("0"), varBoolean, Err::None, "11:False"},
        {"string yes is no boolean", Variant("yes"), varBoolean, Err::Cast, ""},
        {"string to date", Variant("02.01.2000"), varDate, Err::None, "7:02.01.2000"},
        {"string to date fails", Variant("31.02.2000"), varDate, Err::Cast, ""},
        {"string to currency", Variant("10,12345"), varCurrency, Err::None, "6:10,1234"},
        {"string to olestr", Variant("Привет"_a), varOleStr, Err::None, "8:" + "Привет"_a},
        {"olestr to string", Variant(WideString(u"Привет")), varString, Err::None,
         "256:" + "Привет"_a},
        {"olestr to integer", Variant(WideString(u"77")), varInteger, Err::None, "3:77"},
        {"int64 to integer overflow", Variant(5000000000LL), varInteger, Err::Overflow, ""},
        {"int64 to string", Variant(5000000000LL), varString, Err::None, "256:5000000000"},
        {"longword to integer overflow", Variant(4000000000u), varInteger, Err::Overflow, ""},
        {"int64 to currency, largest", Variant(922337203685477LL), varCurrency, Err::None,
         "6:922337203685477"},
        {"int64 to currency, one above", Variant(922337203685478LL), varCurrency, Err::Overflow,
         ""},
        {"int64 to currency, smallest", Variant(-922337203685477LL), varCurrency, Err::None,
         "6:-922337203685477"},
        {"int64 to currency, one below", Variant(-922337203685478LL), varCurrency, Err::Overflow,
         ""},
        {"int64 to currency, highest int64", Variant(INT64_MAX), varCurrency, Err::Overflow, ""},
        {"int64 to currency, lowest int64", Variant(INT64_MIN), varCurrency, Err::Overflow, ""},
        {"longword to currency, highest", Variant(4294967295u), varCurrency, Err::None,
         "6:4294967295"},
        {"unknown to integer", Variant(static_cast<IUnknown*>(&obj)), varInteger, Err::Cast, ""},
        {"unknown to string", Variant(static_cast<IUnknown*>(&obj)), varString, Err::Cast, ""},
        {"error to integer", Variant::OfError(5), varInteger, Err::Cast, ""},
        {"array to integer", VarArrayOf({1}), varInteger, Err::Cast, ""},
        {"integer to array", Variant(1), TVarType(varArray | varInteger), Err::Cast, ""},
        {"integer to decimal", Variant(1), varDecimal, Err::Cast, ""},
    };
    for (const Case& c : cases) {
        Variant r;
        Err e = Catch([&] { return VarAsType(c.src, c.target); }, r);
        EXPECT_EQ(e, c.err) << c.name;
        // The result is compared only when success was both expected and obtained. If the outcomes
        // differ, the check above has already reported it and r holds nothing meaningful.
        if (e == Err::None && c.err == Err::None) {
            EXPECT_EQ(Show(r), c.expected) << c.name;
            // Not redundant with the text: Show leaves the type code out for Null and Empty.
            EXPECT_EQ(r.VType(), c.target) << c.name;
        }
    }
}

TEST(Variant, ConversionErrorsNameTheTypes) {
    try {
        VarAsType(Null, varInteger);
        // Reached only if the conversion did not raise. FAIL ends the whole test at once.
        FAIL();
    } catch (const EVariantTypeCastError& e) {
        EXPECT_EQ(e.Message(), "Could not convert variant of type (Null) into type (Integer)");
    }
    try {
        // 70000 is a valid Integer but beyond the 32767 of a Smallint, so the message speaks of an
        // overflow and not of types that cannot be converted.
        VarAsType(Variant(70000), varSmallint);
        FAIL();
    } catch (const EVariantError& e) {
        EXPECT_EQ(e.Message(),
                  "Overflow while converting variant of type (Integer) into type (Smallint)");
    }
    struct Name {
        Variant v;
        const char* text;
    };
    Integer n = 0;
    // These types have names of their own in the message: an array is named with its element type,
    // and a null interface pointer is still an Unknown rather than Empty.
    const Name names[] = {
        {VarArrayCreate({0, 1}, varInteger),
         "Could not convert variant of type (Array Integer) into type (String)"},
        {Variant::OfAny(&n), "Could not convert variant of type (Any) into type (String)"},
        {Variant(static_cast<IUnknown*>(nullptr)),
         "Could not convert variant of type (Unknown) into type (String)"},
    };
    for (const Name& c : names) {
        try {
            VarAsType(c.v, varString);
            // ADD_FAILURE records the missing exception and lets the loop go on to the remaining
            // cases, where FAIL would stop the test.
            ADD_FAILURE() << c.text;
        } catch (const EVariantTypeCastError& e) {
            EXPECT_EQ(e.Message(), c.text);
        }
    }
}

TEST(Variant, TextHelpers) {
    // The text helpers accept Null, giving an empty text or the caller's default, whereas
    // VarAsType(Null, varString) raises a cast error.
    EXPECT_EQ(VarToStr(Null), "");
    EXPECT_EQ(VarToStrDef(Null, "n/a"), "n/a");
    EXPECT_EQ(VarToStr(Unassigned), "");
    EXPECT_EQ(VarToWideStr(Variant("Я"_a)), u"Я");
    EXPECT_TRUE(VarIsType(Variant(1), {varSmallint, varInteger}));
    EXPECT_FALSE(VarIsType(Variant(1), {varString}));
    EXPECT_TRUE(VarIsClear(Unassigned));
    // Null counts as a value here: only the unassigned Variant is clear, so the two states must
    // not be tested with the same call.
    EXPECT_FALSE(VarIsClear(Null));
}

// The promotion table through each operator and the type pairs that matter.
TEST(Variant, OperatorPromotion) {
    TFormatSettingsGuard guard;
    ResetFormatSettings();
    struct Case {
        const char* name;
        Variant l;
        TVarOp op;
        Variant r;
        Err err;
        std::string expected;
    };
    // The expected type code matters as much as the number. Integer results that do not fit widen
    // to Int64: 65536 * 65536 gives "20:4294967296". Int64 has nothing wider and raises. Booleans
    // in arithmetic count as -1, so true + true is -2 and true + 5 is 4. Integer operators round a
    // Double operand before they start: 7.5 div 2 is 8 div 2, which is 4. Shifts of an Integer
    // stay in 32 bits: -1 shr 28 brings in zeros and gives 15, and 1 shl 31 gives the lowest
    // Integer.
    const Case cases[] = {
        {"int + int", 2, opAdd, 3, Err::None, "3:5"},
        {"int + int overflows into int64", MaxInt, opAdd, 1, Err::None, "20:2147483648"},
        {"int * int overflows into int64", 65536, opMultiply, 65536, Err::None, "20:4294967296"},
        {"int64 + int64 overflow raises", Variant(INT64_MAX), opAdd, Variant(1LL), Err::Overflow,
         ""},
        {"smallint + byte", Variant(short(2)), opAdd, Variant((unsigned char)(3)), Err::None,
         "3:5"},
        {"int + int64", 1, opAdd, Variant(2LL), Err::None, "20:3"},
        {"int + double", 1, opAdd, 0.5, Err::None, "5:1,5"},
        {"single + int gives double", Variant(0.5f), opAdd, 1, Err::None, "5:1,5"},
        {"int + currency", 1, opAdd, Cur(0.25), Err::None, "6:1,25"},
        {"double * currency stays currency", 0.5, opMultiply, Cur(3), Err::None, "6:1,5"},
        {"currency overflow", Cur(9e14), opMultiply, Cur(9e14), Err::Overflow, ""},
        {"date + int", Variant::OfDate(1), opAdd, 1, Err::None, "7:01.01.1900"},
        {"date - date stays date", Variant::OfDate(3), opSubtract, Variant::OfDate(1), Err::None,
         "7:01.01.1900"},
        {"string + string concatenates", "ab", opAdd, "cd", Err::None, "256:abcd"},
        {"olestr + olestr stays olestr", WideString(u"ab"), opAdd, WideString(u"c"), Err::None,
         "8:abc"},
        {"olestr + string gives string", WideString(u"ab"), opAdd, "c", Err::None, "256:abc"},
        {"string + int adds as numbers", "12", opAdd, 3, Err::None, "5:15"},
        {"int + string adds as numbers", 3, opAdd, "1,5", Err::None, "5:4,5"},
        {"string + int not a number", "ab", opAdd, 1, Err::Cast, ""},
        {"string - string as numbers", "5", opSubtract, "2", Err::None, "5:3"},
        {"string + empty", "ab", opAdd, Unassigned, Err::None, "256:ab"},
        {"empty + int", Unassigned, opAdd, 4, Err::None, "3:4"},
        {"empty + empty", Unassigned, opAdd, Unassigned, Err::None, "3:0"},
        {"bool + bool is integer", true, opAdd, true, Err::None, "3:-2"},
        {"bool + int", true, opAdd, 5, Err::None, "3:4"},
        {"bool and bool", true, opAnd, false, Err::None, "11:False"},
        {"bool or bool", true, opOr, false, Err::None, "11:True"},
        {"bool xor bool", true, opXor, true, Err::None, "11:False"},
        {"string and bool is logical", "True", opAnd, true, Err::None, "11:True"},
        {"int and int bitwise", 12, opAnd, 10, Err::None, "3:8"},
        {"int or int", 12, opOr, 3, Err::None, "3:15"},
        {"int xor int", 12, opXor, 10, Err::None, "3:6"},
        {"double and int rounds", 3.4, opAnd, 1, Err::None, "3:1"},
        {"int64 or int", Variant(0x100000000LL), opOr, 1, Err::None, "20:4294967297"},
        {"int / int gives double", 7, opDivide, 2, Err::None, "5:3,5"},
        {"int / 0", 1, opDivide, 0, Err::ZeroDivide, ""},
        {"0 / 0", 0, opDivide, 0, Err::InvalidFloatOp, ""},
        {"currency / int stays currency", Cur(10), opDivide, 4, Err::None, "6:2,5"},
        {"int div int", 7, opIntDivide, 2, Err::None, "3:3"},
        {"negative div truncates", -7, opIntDivide, 2, Err::None, "3:-3"},
        {"double div rounds operands", 7.5, opIntDivide, 2, Err::None, "3:4"},
        {"int mod int", -7, opModulus, 3, Err::None, "3:-1"},
        {"mod by zero", 7, opModulus, 0, Err::DivByZero, ""},
        {"div by zero", 7, opIntDivide, 0, Err::DivByZero, ""},
        {"minint div -1 promotes", Variant(Integer(INT32_MIN)), opIntDivide, -1, Err::None,
         "20:2147483648"},
        {"string div int", "9", opIntDivide, 2, Err::None, "3:4"},
        {"int shl", 1, opShiftLeft, 4, Err::None, "3:16"},
        {"int shl wraps at 32 bits", 1, opShiftLeft, 31, Err::None, "3:-2147483648"},
        {"int shr is logical", -1, opShiftRight, 28, Err::None, "3:15"},
        {"int64 shl", Variant(1LL), opShiftLeft, 40, Err::None, "20:1099511627776"},
        {"unknown + int", Variant(static_cast<IUnknown*>(nullptr)), opAdd, 1, Err::InvalidOp, ""},
        {"error + int", Variant::OfError(1), opAdd, 1, Err::InvalidOp, ""},
        {"array + int", VarArrayOf({1}), opAdd, 1, Err::InvalidOp, ""},
    };
    for (const Case& c : cases) {
        Variant r;
        Err e = Catch(
            [&] {
                // VarOp writes its result over the left operand, so it works on a copy and the
                // table stays as it is.
                Variant x = c.l;
                VarOp(x, c.r, c.op);
                return x;
            },
            r);
        EXPECT_EQ(e, c.err) << c.name;
        if (e == Err::None && c.err == Err::None) {
            EXPECT_EQ(Show(r), c.expected) << c.name;
        }
    }
}

TEST(Variant, UnaryOperators) {
    struct Case {
        const char* name;
        Variant v;
        TVarOp op;
        Err err;
        std::string expected;
    };
    // Negation treats true as -1 and gives the Integer 1. The bitwise not rounds first: 1.6
    // becomes 2, and not 2 is -3. A text that reads as a Boolean is negated logically, while "5"
    // is taken as a number and gives -6. Empty stays Empty under minus but acts as 0 under not,
    // giving -1. The lowest Integer widens to Int64 when negated; the lowest Int64 has no wider
    // type and overflows.
    const Case cases[] = {
        {"-int", 5, opNegate, Err::None, "3:-5"},
        {"-minint promotes", Variant(Integer(INT32_MIN)), opNegate, Err::None, "20:2147483648"},
        {"-int64 min", Variant(INT64_MIN), opNegate, Err::Overflow, ""},
        {"-double", 1.5, opNegate, Err::None, "5:-1,5"},
        {"-currency", Cur(2), opNegate, Err::None, "6:-2"},
        {"-string", "3", opNegate, Err::None, "5:-3"},
        {"-bool", true, opNegate, Err::None, "3:1"},
        {"-null", Null, opNegate, Err::None, "Null"},
        {"-empty", Unassigned, opNegate, Err::None, "Empty"},
        {"not bool", true, opNot, Err::None, "11:False"},
        {"not int", 0, opNot, Err::None, "3:-1"},
        {"not int64", Variant(0LL), opNot, Err::None, "20:-1"},
        {"not double rounds", 1.6, opNot, Err::None, "3:-3"},
        {"not string boolean", "false", opNot, Err::None, "11:True"},
        {"not string number", "5", opNot, Err::None, "3:-6"},
        {"not null", Null, opNot, Err::None, "Null"},
        {"not empty", Unassigned, opNot, Err::None, "3:-1"},
        {"not unknown", Variant(static_cast<IUnknown*>(nullptr)), opNot, Err::InvalidOp, ""},
    };
    for (const Case& c : cases) {
        Variant r;
        Err e = Catch(
            [&] {
                Variant x = c.v;
                VarUnaryOp(x, c.op);
                return x;
            },
            r);
        EXPECT_EQ(e, c.err) << c.name;
        if (e == Err::None && c.err == Err::None) {
            EXPECT_EQ(Show(r), c.expected) << c.name;
        }
    }
}

TEST(Variant, NullPropagatesThroughEveryBinaryOperator) {
    const TVarOp ops[] = {opAdd,       opSubtract,   opMultiply, opDivide, opIntDivide, opModulus,
                          opShiftLeft, opShiftRight, opAnd,      opOr,     opXor};
    // The list includes values that would raise with some of these operators if they were
    // converted first, such as the text "x". Null must therefore be recognised before the other
    // side is looked at.
    const Variant others[] = {Unassigned,         Null,   1,           2.5, "x", true,
                              Variant::OfDate(1), Cur(1), Variant(3LL)};
    for (TVarOp op : ops) {
        for (const Variant& o : others) {
            Variant a = Null;
            VarOp(a, o, op);
            EXPECT_TRUE(a.IsNull()) << "Null op " << Show(o) << " op " << op;
            // Null is tried on the right as well, because the left operand is the one that gets
            // overwritten and has to become Null there too.
            Variant b = o;
            VarOp(b, Null, op);
            EXPECT_TRUE(b.IsNull()) << Show(o) << " op Null, op " << op;
        }
    }
}

TEST(Variant, Comparisons) {
    struct Case {
        const char* name;
        Variant a, b;
        // States how a stands to b. For a case that expects an error the number is not looked at.
        int order;  // -1, 0, 1
        Err err;
    };
    TCounted obj;
    // Mixed pairs are compared as numbers: "10" is above 9, although as text it would come first.
    // True equals -1. Text order is not plain character order: "a" comes before "A", though its
    // character code is higher. Null equals Null and stands below everything else tried here,
    // Empty included, while Empty equals both 0 and an empty text. Two Unknowns cannot be compared
    // even when they hold the same object.
    const Case cases[] = {
        {"ints", 1, 2, -1, Err::None},
        {"int and double", 2, 1.5, 1, Err::None},
        {"int and int64", 3, Variant(3LL), 0, Err::None},
        {"currency and double", Cur(1.5), 1.5, 0, Err::None},
        {"string and int as numbers", "10", 9, 1, Err::None},
        {"string and int not a number", "x", 9, 0, Err::Cast},
        {"strings case-sensitive", "a", "A", -1, Err::None},
        {"strings locale order", "Ёж"_a, "Жук"_a, -1, Err::None},
        {"strings equal", "abc", "abc", 0, Err::None},
        {"olestrs", WideString(u"b"), WideString(u"a"), 1, Err::None},
        {"olestr and string", WideString(u"abc"), "abc", 0, Err::None},
        {"booleans false before true", false, true, -1, Err::None},
        {"bool and int", true, -1, 0, Err::None},
        {"dates", Variant::OfDate(2), Variant::OfDate(1), 1, Err::None},
        {"date and text", Variant::OfDate(36526), "01.01.2000", 0, Err::None},
        {"empty and zero", Unassigned, 0, 0, Err::None},
        {"empty and text", Unassigned, "", 0, Err::None},
        {"empty and empty", Unassigned, Unassigned, 0, Err::None},
        {"null and null", Null, Null, 0, Err::None},
        {"null below int", Null, -100, -1, Err::None},
        {"int above null", 0, Null, 1, Err::None},
        {"null below empty", Null, Unassigned, -1, Err::None},
        {"errors by code", Variant::OfError(1), Variant::OfError(2), -1, Err::None},
        {"unknowns", Variant(static_cast<IUnknown*>(&obj)), Variant(static_cast<IUnknown*>(&obj)),
         0, Err::InvalidOp},
    };
    // Each relation is derived from the single order value, so the six operators are checked
    // against one another as well as against the table.
    const TVarOp ops[] = {opCmpEQ, opCmpNE, opCmpLT, opCmpLE, opCmpGT, opCmpGE};
    for (const Case& c : cases) {
        for (TVarOp op : ops) {
            Variant r;
            Err e = Catch([&] { return Variant(VarCompare(c.a, c.b, op)); }, r);
            ASSERT_EQ(e, c.err) << c.name;
            // An expected error is confirmed with the first operator only; the row is then
            // finished.
            if (e != Err::None) break;
            bool want = op == opCmpEQ   ? c.order == 0
                        : op == opCmpNE ? c.order != 0
                        : op == opCmpLT ? c.order < 0
                        : op == opCmpLE ? c.order <= 0
                        : op == opCmpGT ? c.order > 0
                                        : c.order >= 0;
            EXPECT_EQ(r.AsBoolean(), want) << c.name << " op " << op;
        }
        if (c.err == Err::None) {
            Variant x = c.a;
            // opCompare is the three-way form: it replaces the left operand with an Integer -1, 0
            // or 1 instead of a Boolean.
            VarOp(x, c.b, opCompare);
            EXPECT_EQ(x.AsInteger(), c.order) << c.name;
        }
    }
    // Unlike VarCompare, which puts Null below 1, this function answers only that the two differ.
    // It still reports Null and Null as equal.
    EXPECT_EQ(VarCompareValue(Null, 1), vrNotEqual);
    EXPECT_EQ(VarCompareValue(Null, Null), vrEqual);
    EXPECT_EQ(VarCompareValue(1, 2), vrLessThan);
    EXPECT_TRUE(Variant(1) == Variant(1.0));
    EXPECT_TRUE(Variant("b") > Variant("a"));
}

// The operators apply only where a Variant takes part.
template <class A, class B>
concept Addable = requires(A a, B b) {
    // The expression is never run: the concept only asks whether it compiles for these types.
    a + b;
};
template <class A, class B>
concept Modable = requires(A a, B b) {
    a % b;
};
static_assert(Addable<Variant, int> && Addable<int, Variant> && Modable<Variant, double>);
// Text literals and plain numbers convert to Variant implicitly. If the operators accepted a pair
// without a Variant in it, expressions such as the sum of two literals would compile and quietly
// become Variant arithmetic.
static_assert(!Addable<const char*, const char*>);
static_assert(!Modable<int, double>);

TEST(Variant, InPlaceAppendDoesNotTouchSharedCopies) {
    Variant a("ab");
    Variant b = a;
    // a and b share one payload here, so the append has to build a new text for a. Growing the
    // shared one would change b too.
    a += Variant("cd");
    EXPECT_EQ(VarToStr(a), "abcd");
    EXPECT_EQ(VarToStr(b), "ab");
    a += Variant("ef");  // a's text is its own now: appended in place
    EXPECT_EQ(VarToStr(a), "abcdef");
    // This left side has no payload to append to, since an empty text is stored as a null pointer.
    Variant c(AnsiString(""));
    c += Variant("x");
    EXPECT_EQ(VarToStr(c), "x");
}

// Left := Left op Right through the generic path: operands given by reference skip the
// inline paths of VarOp and the text shortcuts of VarOpSlow.
Err GenericOp(const Variant& l, const Variant& r, TVarOp op, Variant& result) {
    // The references below point at these local copies. The copies keep the caller's operands
    // unchanged and live until Catch has copied the answer out.
    Variant lv = l, rv = r;
    return Catch(
        [&] {
            Variant ref = Variant::OfByRef(varVariant, &lv);
            VarOp(ref, Variant::OfByRef(varVariant, &rv), op);
            return ref;
        },
        result);
}

// The counterpart of GenericOp: the operands are passed as plain values, so VarOp is free to take
// its shortcuts. Since x is a copy of l, a text on the left has at least two holders here, so this
// route does not exercise appending in place.
Err DirectOp(const Variant& l, const Variant& r, TVarOp op, Variant& result) {
    return Catch(
        [&] {
            Variant x = l;
            VarOp(x, r, op);
            return x;
        },
        result);
}

// The inline integer path of VarOp gives what the generic path gives, type included, for
// both ends of every integer type against small and extreme Integers, overflow to Int64
// and the overflow of Int64 included, and for texts that read as numbers.
TEST(Variant, InlineArithmeticMatchesTheGenericPath) {
    TFormatSettingsGuard guard;
    ResetFormatSettings();
    // 46341 is the smallest Integer whose square, 2147488281, no longer fits 32 bits, so it tests
    // the move to Int64 in multiplication close to the edge. Null, Empty and Booleans are included
    // because the inline path must leave them to the general rules.
    const Variant values[] = {
        Variant(Integer(0)),
        Variant(Integer(1)),
        Variant(Integer(-1)),
        Variant(Integer(2)),
        Variant(Integer(INT32_MAX)),
        Variant(Integer(INT32_MIN)),
        Variant(Integer(46341)),
        Variant(Integer(-46341)),  // squares pass 2^31
        Variant(INT8_MAX),
        Variant(static_cast<signed char>(INT8_MIN)),
        Variant(UINT8_MAX),
        Variant(static_cast<unsigned char>(0)),
        Variant(short(INT16_MAX)),
        Variant(short(INT16_MIN)),
        Variant(static_cast<unsigned short>(UINT16_MAX)),
        Variant(static_cast<unsigned>(UINT32_MAX)),
        Variant(static_cast<long long>(INT64_MAX)),
        Variant(static_cast<long long>(INT64_MIN)),
        Variant(true),
        Variant(false),
        Unassigned,
        Null,
        Variant("12"),  // texts that read as numbers
        Variant("2147483647"),
        Variant(WideString(u"-7")),
    };
    for (TVarOp op : {opAdd, opSubtract, opMultiply}) {
        for (const Variant& l : values) {
            for (const Variant& r : values) {
                Variant direct, generic;
                Err de = DirectOp(l, r, op, direct), ge = GenericOp(l, r, op, generic);
                const std::string what = Show(l) + " op" + std::to_string(op) + " " + Show(r);
                // The kind of error has to match as well: a shortcut that wrapped around where the
                // generic path raises Overflow would show up here.
                EXPECT_EQ(de, ge) << what;
                if (de == Err::None && ge == Err::None) {
                    EXPECT_EQ(Show(direct), Show(generic)) << what;
                }
            }
        }
    }
    // The edges of Integer themselves: the last sum that stays Integer and the first that
    // does not.
    Variant x(Integer(INT32_MAX - 1));
    // x carries its result into the next step: the first sum lands exactly on 2147483647 and keeps
    // type 3, the second passes it and becomes an Int64.
    VarOp(x, Variant(Integer(1)), opAdd);
    EXPECT_EQ(Show(x), "3:2147483647");
    VarOp(x, Variant(Integer(1)), opAdd);
    EXPECT_EQ(Show(x), "20:2147483648");
    Variant y(Integer(INT32_MIN + 1));
    // The same at the lower end: the first difference reaches -2147483648 as an Integer, the next
    // is -2147483649 and needs Int64.
    VarOp(y, Variant(Integer(1)), opSubtract);
    EXPECT_EQ(Show(y), "3:-2147483648");
    VarOp(y, Variant(Integer(1)), opSubtract);
    EXPECT_EQ(Show(y), "20:-2147483649");
}

// Appending texts: the shortcuts (in place for a sole holder, sharing for an empty left
// side, a new text for a shared one) give the generic path's result and leave every other
// holder of either text as it was.
TEST(Variant, TextAppendMatchesTheGenericPath) {
    TFormatSettingsGuard guard;
    ResetFormatSettings();
    struct Case {
        const char* name;
        Variant l, r;
    };
    const Case cases[] = {
        {"text + text", "ab", "cd"},
        {"empty text + text", AnsiString(), "cd"},
        {"text + empty text", "ab", AnsiString()},
        {"empty text + empty text", AnsiString(), AnsiString()},
        {"text + wide text", "ab", WideString(u"cd")},
        {"wide text + text", WideString(u"ab"), "cd"},
        {"text + empty", "ab", Unassigned},
        {"empty + text", Unassigned, "cd"},
        {"number text + int", "12", 3},
        {"text + null", "ab", Null},
        {"long text + long text", AnsiString(40, 'x'), AnsiString(50, 'y')},
    };
    for (const Case& c : cases) {
        // The sharing of each side decides which shortcut applies, so each pair of operands runs
        // in the four combinations of shared and unshared.
        for (bool shareLeft : {false, true}) {
            for (bool shareRight : {false, true}) {
                Variant generic;
                Err ge = GenericOp(c.l, c.r, opAdd, generic);
                // Fresh operands, each held alone or beside one other copy.
                Variant l = VarCopyInd(c.l), r = VarCopyInd(c.r);
                // Where StrPtr gives a text, the operand is rebuilt from its characters. A plain
                // copy would share its payload with the table, and the case of a sole holder would
                // never be reached.
                if (c.l.StrPtr()) l = Variant(*c.l.StrPtr());
                if (c.r.StrPtr()) r = Variant(*c.r.StrPtr());
                Variant lCopy, rCopy;
                if (shareLeft) lCopy = l;
                if (shareRight) rCopy = r;
                // Taken before the operation, because l is about to be overwritten and these are
                // what the other holders must still show afterwards.
                const std::string lWas = Show(l), rWas = Show(r);
                Variant x;
                Err de = Catch(
                    [&] {
                        VarOp(l, r, opAdd);
                        return l;
                    },
                    x);
                const std::string what = std::string(c.name) + (shareLeft ? ", left shared" : "") +
                                         (shareRight ? ", right shared" : "");
                EXPECT_EQ(de, ge) << what;
                if (de == Err::None) {
                    EXPECT_EQ(Show(x), Show(generic)) << what;
                }
                // Checked even when the operation raised: the right side is an input and must come
                // out unchanged either way.
                EXPECT_EQ(Show(r), rWas) << what;
                if (shareLeft) {
                    EXPECT_EQ(Show(lCopy), lWas) << what;
                }
                if (shareRight) {
                    EXPECT_EQ(Show(rCopy), rWas) << what;
                }
            }
        }
    }
    // A text appended to itself, and then to a copy of itself.
    Variant a("ab");
    // Both operands are the same object, so growing the left side also moves or changes the text
    // being read as the right side. The result must be the old text twice.
    VarOp(a, a, opAdd);
    EXPECT_EQ(Show(a), "256:abab");
    Variant b = a;
    // b holds the same payload as a, so this append makes a new text for a: "abab" followed by
    // "abab", with b still "abab".
    VarOp(a, b, opAdd);
    EXPECT_EQ(Show(a), "256:abababab");
    EXPECT_EQ(Show(b), "256:abab");
    // The empty left side shares the right's text; appending to it then leaves the right alone.
    Variant e{AnsiString()}, chunk("cd");
    VarOp(e, chunk, opAdd);
    // Equal addresses show that no characters were copied: both Variants now hold one payload.
    EXPECT_EQ(e.StrPtr(), chunk.StrPtr());
    // The payload is shared with chunk at this point, so e gets a text of its own. The append
    // after this one then finds e as its only holder.
    VarOp(e, chunk, opAdd);
    EXPECT_EQ(Show(e), "256:cdcd");
    EXPECT_EQ(Show(chunk), "256:cd");
    VarOp(e, chunk, opAdd);
    EXPECT_EQ(Show(e), "256:cdcdcd");
}

// An operation that raises leaves its left side as it was: the value, the text it shares
// with a copy and the references it holds (the out-of-line path works on the operands' bits
// and must neither release nor keep them when it fails).
TEST(Variant, FailedOperationLeavesTheLeftSideAsItWas) {
    TFormatSettingsGuard guard;
    ResetFormatSettings();
    TCounted obj;
    struct Case {
        const char* name;
        Variant l, r;
        TVarOp op;
        Err err;
    };
    const Case cases[] = {
        {"text - int", "abc", 1, opSubtract, Err::Cast},
        {"text + int", "abc", 1, opAdd, Err::Cast},
        {"text * Boolean", "abc", true, opMultiply, Err::Cast},
        {"int - text", 5, "abc", opSubtract, Err::Cast},
        {"wide text - int", WideString(u"abc"), 1, opSubtract, Err::Cast},
        {"Int64 max + 1", static_cast<long long>(INT64_MAX), 1, opAdd, Err::Overflow},
        {"Int64 min - 1", static_cast<long long>(INT64_MIN), 1, opSubtract, Err::Overflow},
        {"array + int", VarArrayOf({1, 2}), 1, opAdd, Err::InvalidOp},
        {"unknown + int", Variant(static_cast<IUnknown*>(&obj)), 1, opAdd, Err::InvalidOp},
        {"error + int", Variant::OfError(5), 1, opAdd, Err::InvalidOp},
        {"int div 0", 7, 0, opIntDivide, Err::DivByZero},
    };
    // What a value is, for the types whose text cannot be taken.
    auto describe = [](const Variant& v) {
        // Reads elements 0 and 1, so it needs an array with one dimension that has both indices.
        // The one array in the table, {1, 2}, meets that.
        if (VarIsArray(v)) return "array " + Show(VarArrayGet(v, {0})) + Show(VarArrayGet(v, {1}));
        if (v.VType() == varUnknown) return std::string("unknown");
        if (v.VType() == varError) return "error " + std::to_string(v.Data().VError);
        return Show(v);
    };
    for (const Case& c : cases) {
        // The table's Variant already holds a reference to obj, so the expected count is measured
        // from here rather than from zero.
        const uint32_t refsBefore = obj.refs;
        Variant l = c.l;
        Variant copy = l;  // shares l's text, holds its own reference of an interface
        Variant result;
        Err e = Catch(
            [&] {
                VarOp(l, c.r, c.op);
                return l;
            },
            result);
        EXPECT_EQ(e, c.err) << c.name;
        // The left side is compared with the table's own Variant, which the operation never
        // touched: first by type, so that a half-finished promotion shows, then by content.
        EXPECT_EQ(l.VType(), c.l.VType()) << c.name;
        EXPECT_EQ(describe(l), describe(c.l)) << c.name;
        EXPECT_EQ(describe(copy), describe(c.l)) << c.name;
        if (l.VType() == varString || l.VType() == varOleStr) {
            // Equal content is not enough: the address shows that l still holds the very text it
            // shared before, not a rebuilt one.
            EXPECT_EQ(l.Data().VPointer, copy.Data().VPointer) << c.name;
        }
        if (l.VType() == varString) {
            // A count of 2 would mean the failed operation released a text it did not own; 4 would
            // mean it kept one.
            EXPECT_EQ(l.Data().VString->Refs.load(), 3) << c.name;  // c.l, l and copy
        }
        if (l.VType() == varUnknown) {
            EXPECT_EQ(l.AsUnknown(), &obj) << c.name;
            EXPECT_EQ(obj.refs, refsBefore + 2) << c.name;  // l and copy
        }
    }
    EXPECT_EQ(obj.refs, 1u);  // only the table's own Variant is left
}

// An operation through the out-of-line path hands its result back and releases what the
// left side held, exactly once: a copy of the old value keeps it, alone.
TEST(Variant, SlowPathResultReplacesTheLeftSide) {
    TFormatSettingsGuard guard;
    ResetFormatSettings();
    struct Case {
        const char* name;
        Variant l, r;
        TVarOp op;
        const char* want;
    };
    const Case cases[] = {
        {"number text - int", "12", 1, opSubtract, "5:11"},
        {"number text + int", "12", 3, opAdd, "5:15"},
        {"int + number text", 3, "4", opAdd, "5:7"},
        {"shared text + text", "ab", "cd", opAdd, "256:abcd"},
        {"wide text + text", WideString(u"ab"), "cd", opAdd, "256:abcd"},
        {"text compared", "ab", "ab", opCmpEQ, "11:True"},
        {"Integer max + 1", Integer(INT32_MAX), 1, opAdd, "20:2147483648"},
        {"Integer * Double", 3, 0.5, opMultiply, "5:1,5"},
        {"Null + int", Null, 1, opAdd, "Null"},
    };
    for (const Case& c : cases) {
        Variant l = c.l;
        // Keeps the old value alive, so that what happens to its count after l has been
        // overwritten can be seen.
        Variant copy = l;
        VarOp(l, c.r, c.op);
        EXPECT_EQ(Show(l), c.want) << c.name;
        EXPECT_EQ(copy.VType(), c.l.VType()) << c.name;
        if (copy.VType() == varString) {
            EXPECT_EQ(Show(copy), Show(c.l)) << c.name;
            // Before the operation there were three holders. Two are left if l let go exactly
            // once: 3 would be a missed release, and 1 a double release that could free the text
            // under the copy.
            EXPECT_EQ(copy.Data().VString->Refs.load(), 2) << c.name;  // c.l and copy
        }
        if (copy.VType() == varOleStr) {
            EXPECT_EQ(Show(copy), Show(c.l)) << c.name;
            EXPECT_EQ(copy.Data().VOleStr->Refs.load(), 2) << c.name;  // c.l and copy
        }
    }
    // Both sides one Variant: the result replaces it once.
    Variant big(Integer(INT32_MAX));
    // Left and right are one object, so the operands must be read in full before the result is
    // stored: 2147483647 twice is 4294967294, an Int64.
    VarOp(big, big, opAdd);
    EXPECT_EQ(Show(big), "20:4294967294");
    Variant n("21");
    // Here the operand is also a text that must be released after it has been read as a number: 21
    // * 21 gives the Double 441.
    VarOp(n, n, opMultiply);
    EXPECT_EQ(Show(n), "5:441");
}

// The integer path reads only the low half of the data word: a value whose upper half holds
// other bits (written by code that set only the Integer) computes as the clean value does.
TEST(Variant, InlineArithmeticIgnoresTheUpperHalfOfTheWord) {
    TFormatSettingsGuard guard;
    ResetFormatSettings();
    auto dirty = [](Integer v) {
        Variant x;
        x.Data().VType = varInteger;
        // The cast to uint32_t stops sign extension: for -1 the word becomes 0x5A5A5A5AFFFFFFFF.
        // Widening -1 directly would fill the upper half with ones and wipe out the marker.
        x.Data().VInt64 = Int64(0x5A5A5A5A00000000LL) | Int64(uint32_t(v));
        return x;
    };
    const Integer values[] = {0, 1, -1, 46341, INT32_MAX, INT32_MIN};
    for (TVarOp op : {opAdd, opSubtract, opMultiply}) {
        for (Integer a : values) {
            for (Integer b : values) {
                Variant clean(a), generic;
                GenericOp(clean, Variant(b), op, generic);
                Variant l = dirty(a);
                Variant result;
                Err e = DirectOp(l, dirty(b), op, result);
                const std::string what =
                    std::to_string(a) + " op" + std::to_string(op) + " " + std::to_string(b);
                // No pair here can overflow Int64: the largest product is the lowest Integer
                // squared, 2 to the power 62. An error would mean that the upper half had been
                // read.
                EXPECT_EQ(e, Err::None) << what;
                EXPECT_EQ(Show(result), Show(generic)) << what;
            }
        }
    }
}

// Appending to a text nobody else holds grows it in place across the small-string edge and
// every doubling; a copy taken on the way keeps the text it had; a text appended to itself
// doubles, also when that moves it out of the small buffer.
TEST(Variant, TextAppendInPlaceKeepsCopiesApart) {
    Variant s{AnsiString()};
    std::string want;
    std::vector<std::pair<Variant, std::string>> copies;
    struct Step {
        size_t length;
        bool copyAfter;
    };
    // The lengths add up to 1, 15, 16, 32, 33, 64, 97, 161, 162, 289, 589 and 590, so the text
    // lands on and just past likely capacity limits. A true flag takes a copy after that step,
    // which makes the next append work on a shared text.
    const Step steps[] = {{1, false}, {14, false},  {1, true},   {16, false},
                          {1, false}, {31, true},   {33, false}, {64, true},
                          {1, false}, {127, false}, {300, true}, {1, false}};
    char c = 'a';
    bool shared = false;
    for (const Step& step : steps) {
        // A new letter for each step makes a chunk that is lost, repeated or misplaced visible in
        // the comparison.
        const std::string chunk(step.length, c++);
        Variant piece{AnsiString(chunk)};
        // Null on the first step, because the empty text has no payload. The address checks below
        // are skipped for it.
        const TVarStr* before = s.Data().VString;
        VarOp(s, piece, opAdd);
        want += chunk;
        ASSERT_EQ(*s.StrPtr(), want) << step.length;
        EXPECT_EQ(*piece.StrPtr(), chunk) << step.length;
        if (before && !shared) {
            EXPECT_EQ(s.Data().VString, before) << step.length;  // in place
        }
        if (before && shared) {
            EXPECT_NE(s.Data().VString, before) << step.length;  // the copy keeps the old one
        }
        // Describes the state the next step starts from: a copy taken now forces that append to
        // make a new payload, and after it s is the sole holder again.
        shared = step.copyAfter;
        if (shared) copies.emplace_back(s, want);
    }
    // Checked after the last append, so that damage done by a later step to an earlier copy is
    // found too.
    for (const auto& [copy, text] : copies) EXPECT_EQ(*copy.StrPtr(), text);

    // The lengths lie on both sides of the point where the doubled text outgrows a 15-character
    // buffer: 7 becomes 14 and still fits, 8 becomes 16 and does not.
    for (size_t n : {size_t(7), size_t(8), size_t(15), size_t(16), size_t(100)}) {
        Variant t{AnsiString(n, 'q')};
        VarOp(t, t, opAdd);
        EXPECT_EQ(*t.StrPtr(), std::string(2 * n, 'q')) << n;
        EXPECT_EQ(t.Data().VString->Refs.load(), 1) << n;
    }
}

// Appending to a text another Variant also holds makes a new text of the joined length for
// the left side alone, on both sides of the small-string edge: the other holder keeps the old
// text and is then its only holder, the right side is untouched, and the new text takes
// further appends in place. The right side may be the shared text itself.
TEST(Variant, TextAppendToSharedTextMakesItsOwn) {
    // Itself passes the left Variant as the right operand. SameTextElsewhere passes a different
    // Variant that holds the same payload, so the two sides share text without being one object.
    enum class Right { Other, Itself, SameTextElsewhere };
    struct Case {
        size_t left, right;
        Right which;
    };
    // The joined lengths straddle the small-string edge from different starts: 7 + 8 and 1 + 15
    // give 15 and 16 characters, and 16 + 1 starts beyond it.
    const Case cases[] = {
        {1, 1, Right::Other},
        {7, 8, Right::Other},
        {8, 8, Right::Other},
        {15, 1, Right::Other},
        {1, 15, Right::Other},
        {15, 15, Right::Other},
        {16, 1, Right::Other},
        {40, 300, Right::Other},
        {7, 7, Right::Itself},
        {8, 8, Right::Itself},
        {16, 16, Right::Itself},
        {7, 7, Right::SameTextElsewhere},
        {8, 8, Right::SameTextElsewhere},
        {100, 100, Right::SameTextElsewhere},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.left) + "+" + std::to_string(c.right) + "/" +
                                 std::to_string(int(c.which));
        const std::string leftText(c.left, 'l');
        Variant s{AnsiString(leftText)};
        // This second holder is what rules out growing the text of s in place.
        Variant keep = s;
        Variant other{AnsiString(c.right, 'r')};
        Variant elsewhere;
        if (c.which == Right::SameTextElsewhere) elsewhere = s;
        // Bound as a reference on purpose: a copy would add a holder and upset the counts below,
        // and the Itself case needs the very same object on both sides.
        const Variant& right = c.which == Right::Other    ? other
                               : c.which == Right::Itself ? s
                                                          : elsewhere;
        // Copied out before the operation, because in the Itself case the right side changes
        // together with s.
        const std::string rightText = *right.StrPtr();
        const TVarStr* old = s.Data().VString;
        VarOp(s, right, opAdd);
        ASSERT_EQ(*s.StrPtr(), leftText + rightText) << what;
        const TVarStr* made = s.Data().VString;
        EXPECT_NE(made, old) << what;
        EXPECT_EQ(made->Refs.load(), 1) << what;
        EXPECT_EQ(keep.Data().VString, old) << what;
        EXPECT_EQ(*keep.StrPtr(), leftText) << what;
        // s has given up its hold, so keep is left alone with the old text, or keep and elsewhere
        // where a third holder was made.
        EXPECT_EQ(old->Refs.load(), c.which == Right::SameTextElsewhere ? 2 : 1) << what;
        if (c.which == Right::Other) {
            EXPECT_EQ(*other.StrPtr(), rightText) << what;
            EXPECT_EQ(other.Data().VString->Refs.load(), 1) << what;
        }
        if (c.which == Right::SameTextElsewhere) {
            EXPECT_EQ(*elsewhere.StrPtr(), leftText) << what;
        }
        // The new text is the left side's alone: a further append lands in place.
        VarOp(s, Variant("z"), opAdd);
        EXPECT_EQ(s.Data().VString, made) << what;
        EXPECT_EQ(*s.StrPtr(), leftText + rightText + "z") << what;
        EXPECT_EQ(*keep.StrPtr(), leftText) << what;
    }
}

// Copies of one text made and dropped on several threads leave its count as it was: the
// last holder's release skips the atomic step only when it is indeed alone.
TEST(Variant, TextSharedAcrossThreadsKeepsItsCount) {
    // This holder outlives the threads, so the count never reaches zero and the threads do nothing
    // but raise and lower it. With two copies in each of four threads it moves between 1 and 9.
    const Variant text{AnsiString(40, 'z')};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&text] {
            for (int i = 0; i < 20000; ++i) {
                Variant a = text;
                Variant b = a;
                // a is released while b still holds the text, and b goes at the end of the pass.
                // Each pass therefore adds two and takes away two, and a single lost update would
                // leave a wrong final count.
                a.Clear();
            }
        });
    }
    // The count is final only after the threads have ended, and destroying a std::thread that has
    // not been joined would end the program.
    for (auto& th : threads) th.join();
    EXPECT_EQ(text.Data().VString->Refs.load(), 1);
    EXPECT_EQ(*text.StrPtr(), std::string(40, 'z'));
}

TEST(VariantArray, BoundsAndElementAccess) {
    // Bounds come in pairs of low and high, one pair for each dimension: the first runs from 1 to
    // 3 and the second from -2 to 0, nine elements in all.
    Variant a = VarArrayCreate({1, 3, -2, 0}, varInteger);
    EXPECT_EQ(a.VType(), varArray | varInteger);
    EXPECT_EQ(VarArrayDimCount(a), 2);
    EXPECT_EQ(VarArrayLowBound(a, 1), 1);
    EXPECT_EQ(VarArrayHighBound(a, 1), 3);
    EXPECT_EQ(VarArrayLowBound(a, 2), -2);
    EXPECT_EQ(VarArrayHighBound(a, 2), 0);
    // Each element gets a value that tells its indices: [2,-1] holds 2 * 10 - 1 = 19. A mix-up of
    // dimensions or offsets therefore reads as a wrong number.
    for (Integer i = 1; i <= 3; ++i)
        for (Integer j = -2; j <= 0; ++j) VarArrayPut(a, Variant(i * 10 + j), {i, j});
    EXPECT_EQ(VarArrayGet(a, {2, -1}).AsInteger(), 19);
    // Column-major storage: the first index varies fastest.
    const auto* p = static_cast<const Integer*>(VarArrayLock(a));
    // The place of [i,j] is (i - 1) + 3 * (j + 2), so [1,-1] is at 3 and holds 9.
    EXPECT_EQ(p[0], 8);   // [1,-2]
    EXPECT_EQ(p[1], 18);  // [2,-2]
    EXPECT_EQ(p[3], 9);   // [1,-1]
    VarArrayUnlock(a);
    // The descriptor keeps the bounds in the OLE order: the last dimension first.
    TVarArray* d = VarArrayAsPSafeArray(a);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Bounds[0].LowBound, -2);
    EXPECT_EQ(d->Bounds[1].LowBound, 1);
    EXPECT_EQ(d->ElementSize, 4);

    struct Bad {
        const char* name;
        std::vector<Integer> idx;
    };
    const Bad bad[] = {{"below first", {0, -1}},
                       {"above first", {4, -1}},
                       {"above second", {1, 1}},
                       {"too few indices", {1}},
                       {"too many", {1, -1, 0}}};
    for (const Bad& b : bad) {
        // The index count is passed separately from the pointer, so a wrong number of indices is
        // caught by comparing it with the dimension count.
        EXPECT_THROW(VarArrayGet(a, b.idx.data(), Integer(b.idx.size())), EVariantBadIndexError)
            << b.name;
        EXPECT_THROW(VarArrayPut(a, 1, b.idx.data(), Integer(b.idx.size())), EVariantBadIndexError)
            << b.name;
    }
    EXPECT_THROW(VarArrayLowBound(a, 3), EVariantBadIndexError);
    // Dimensions are numbered from 1, so 0 is as invalid as 3 is for this array.
    EXPECT_THROW(VarArrayLowBound(a, 0), EVariantBadIndexError);
    EXPECT_THROW(VarArrayLowBound(Variant(1), 1), EVariantNotAnArrayError);
    // Asking a plain value for its dimension count gives 0 instead of raising, so it can serve as
    // a test before the bounds are read.
    EXPECT_EQ(VarArrayDimCount(Variant(1)), 0);
    // A put converts the value to the element type.
    VarArrayPut(a, Variant("7"), {1, 0});
    EXPECT_EQ(VarArrayGet(a, {1, 0}).VType(), varInteger);
    EXPECT_THROW(VarArrayPut(a, Variant("x"), {1, 0}), EVariantTypeCastError);
}

TEST(VariantArray, CreateRefusesWhatCannotBeStored) {
    struct Case {
        const char* name;
        std::vector<Integer> bounds;
        TVarType type;
    };
    // A high bound of low - 1 is still allowed and means no elements, so {5, 3} is refused where
    // {5, 4} would not be. In the last case there are (2^31 - 1) squared elements of 8 bytes, more
    // than a 64-bit size can express, so the size calculation has to notice the overflow itself.
    const Case cases[] = {
        {"no dimensions", {}, varInteger},
        {"odd bound count", {0, 1, 2}, varInteger},
        {"high below low - 1", {5, 3}, varInteger},
        {"8-bit strings", {0, 1}, varString},
        {"raw pointers", {0, 1}, varAny},
        {"decimal", {0, 1}, varDecimal},
        {"too large", {0, MaxInt - 1, 0, MaxInt - 1}, varDouble},
    };
    for (const Case& c : cases)
        EXPECT_THROW(VarArrayCreate(c.bounds, c.type), EVariantArrayCreateError) << c.name;
    Variant empty = VarArrayCreate({0, -1}, varVariant);
    EXPECT_EQ(VarArrayHighBound(empty, 1), -1);
}

TEST(VariantArray, ByteArrayRawBlockAndRedim) {
    Variant a = VarArrayCreate({0, 3}, varByte);
    // The array flag 0x2000 joined with the type code of Byte, 0x11.
    EXPECT_EQ(a.VType(), 0x2011);
    auto* p = static_cast<Byte*>(VarArrayLock(a));
    std::memcpy(p, "\x01\x02\x03\x04", 4);
    // A lock hands out a raw pointer to the elements. Resizing or clearing would leave that
    // pointer dangling, so both are refused until the matching unlock.
    EXPECT_THROW(VarArrayRedim(a, 10), EVariantArrayLockedError);
    EXPECT_THROW(a.Clear(), EVariantArrayLockedError);
    VarArrayUnlock(a);
    // Locks are counted in pairs: an unlock without a lock raises instead of taking the count
    // below zero.
    EXPECT_THROW(VarArrayUnlock(a), EVariantInvalidOpError);
    // The argument is the new high bound, not a length: the array now runs from 0 to 5. The old
    // elements stay and the added ones read as 0.
    VarArrayRedim(a, 5);
    EXPECT_EQ(VarArrayHighBound(a, 1), 5);
    EXPECT_EQ(VarArrayGet(a, {3}).AsInteger(), 4);
    EXPECT_EQ(VarArrayGet(a, {5}).AsInteger(), 0);
    VarArrayRedim(a, 1);
    EXPECT_EQ(VarArrayHighBound(a, 1), 1);
    EXPECT_THROW(VarArrayGet(a, {2}), EVariantBadIndexError);
    EXPECT_EQ(VarArrayGet(a, {1}).AsInteger(), 2);

    // Redim of a two-dimensional array keeps the elements of the remaining slices.
    Variant m = VarArrayCreate({0, 1, 0, 1}, varVariant);
    VarArrayPut(m, "x", {1, 1});
    // Redim changes the last dimension. With the first index varying fastest, that appends a whole
    // slice at the end, so [1,1] keeps its place and the new Variant elements start out Empty.
    VarArrayRedim(m, 2);
    EXPECT_EQ(VarToStr(VarArrayGet(m, {1, 1})), "x");
    EXPECT_TRUE(VarArrayGet(m, {1, 2}).IsEmpty());
}

TEST(VariantArray, CopiesAreDeepAndShareStrings) {
    Variant a = VarArrayOf({1, "text", Null});
    EXPECT_EQ(a.VType(), 0x200C);
    EXPECT_EQ(VarArrayHighBound(a, 1), 2);
    Variant b = a;
    // The write goes to b's own element block. a still reading 1 shows that copying an array
    // duplicates its elements, unlike the copy of a text.
    VarArrayPut(b, 5, {0});
    EXPECT_EQ(VarArrayGet(a, {0}).AsInteger(), 1);
    EXPECT_EQ(VarArrayGet(b, {0}).AsInteger(), 5);
    EXPECT_TRUE(VarArrayGet(a, {2}).IsNull());

    Variant w = VarArrayCreate({0, 1}, varOleStr);
    VarArrayPut(w, "abc", {0});
    Variant w2 = w;
    auto* s1 = static_cast<TVarWStr**>(VarArrayLock(w));
    auto* s2 = static_cast<TVarWStr**>(VarArrayLock(w2));
    // The two arrays have separate element blocks, but the wide text in them is one payload with a
    // count of 2, one for each array.
    EXPECT_EQ(s1[0], s2[0]);
    EXPECT_EQ(s1[0]->Refs.load(), 2);
    VarArrayUnlock(w);
    VarArrayUnlock(w2);
    EXPECT_EQ(VarToStr(VarArrayGet(w2, {0})), "abc");
    EXPECT_EQ(VarArrayGet(w2, {0}).VType(), varOleStr);
}

TEST(Variant, FormatArguments) {
    TFormatSettingsGuard guard;
    ResetFormatSettings();
    struct Case {
        const char* name;
        const char* format;
        Variant arg;
        const char* expected;  // nullptr: raises
    };
    // Rounding depends on the specifier: %d takes 2.5 to 2, with halves to even, while %.1f takes
    // 2,25 to 2,3 and %.1m takes 1,25 to 1,3. Texts are converted to numbers where the specifier
    // needs one. Null prints as nothing with %s but cannot become a number for %d.
    const Case cases[] = {
        {"integer as %d", "%d", 5, "5"},
        {"text as %d", "%3d", "12", " 12"},
        {"int64 as %d", "%d", Variant(5000000000LL), "5000000000"},
        {"double as %d rounds", "%d", 2.5, "2"},
        {"integer as %x", "%x", 255, "FF"},
        {"double as %s", "%s", 1.5, "1,5"},
        {"null as %s", "[%s]", Null, "[]"},
        {"integer as %.2f", "%.2f", 2, "2,00"},
        {"currency as %m", "%.1m", Cur(1.25), "1,3 р."_z},
        {"text as %f", "%.1f", "2,25", "2,3"},
        {"null as %d", "%d", Null, nullptr},
        {"variant as %p", "%p", 1, nullptr},
    };
    for (const Case& c : cases) {
        if (c.expected) {
            EXPECT_EQ(Format(c.format, {c.arg}), c.expected) << c.name;
        } else {
            // Accepts any exception type: these cases fix only that formatting fails, not how it
            // is reported.
            EXPECT_ANY_THROW(Format(c.format, {c.arg})) << c.name;
        }
    }
}

}  // namespace
