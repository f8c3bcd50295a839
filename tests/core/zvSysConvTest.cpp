/*
 * Exercises the text, Variant, number and comparison routines of core/zvSysConv.h. Most tests hold
 * a table of inputs and expected results and run it in a loop, with the row's name or text as the
 * failure message. The tests share the global format settings: the fixture resets them before each
 * test, and expected texts such as "2,5" rely on the comma that is the decimal separator after the
 * reset. A few tests then change a separator to show which results follow the settings. The record
 * tests also cover ownership, that is, which records point into a Variant and which must be
 * released.
 */
#include <cmath>
#include <cstring>

#include "core/zvSysConv.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Locale.h"

namespace {

// As a member, guard_ is constructed before SetUp resets the settings and destroyed after the test
// body has ended, so its lifetime encloses every change a test makes to the separators.
class ZvSysConv : public ::testing::Test {
protected:
    void SetUp() override { ResetFormatSettings(); }
    TFormatSettingsGuard guard_;
};

// Raw currency counts ten-thousandths, so 2.5 becomes 25000. Rounding rather than truncating keeps
// a product that lands just below a whole number from losing one unit.
Variant Cur(double x) {
    return Variant::OfCurrencyRaw(llround(x * 10000));
}

// The default passed is -1, so an expected -1 means the text was refused. A minus counts only
// before the first digit, and what remains after filtering may have at most 11 characters, just
// enough for "-1234567890". "99999999999" passes that length limit but is still refused, because
// its value exceeds 32 bits.
TEST_F(ZvSysConv, AnyStrToInt) {
    struct Case {
        const char* name;
        AnsiString text;
        Integer expected;
    };
    const Case cases[] = {
        {"phone keeps digits, later minus dropped", "tel. 8-916-123", 8916123},
        {"leading minus kept", "-12a3", -123},
        {"twelve digits give the default", "123456789012", -1},
        {"eleven characters fit", "-1234567890", -1234567890},
        {"outside 32 bits", "99999999999", -1},
        {"empty", "", -1},
        {"lone minus", "-", -1},
        {"minus after a digit dropped", "5-", 5},
        {"letters only", "abc", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(AnyStrToInt(c.text, -1), c.expected) << c.name;
}

// Here 7 marks a refused text. The first point or comma becomes the decimal point and later ones
// are dropped, so "1,234.56" reads as 1.23456 and not as a grouped number. A sign survives only at
// the start or straight after the exponent letter, which turns "1-2" into 12.
TEST_F(ZvSysConv, AnyStrToFloat) {
    struct Case {
        const char* name;
        AnsiString text;
        double expected;
    };
    const Case cases[] = {
        {"blank thousands and currency", "1 234,5 руб"_a, 1234.5},
        {"first separator is the decimal point", "1,234.56", 1.23456},
        {"exponent with sign", "-1.5e-3", -0.0015},
        {"plus after exponent", "2E+2", 200},
        {"second exponent dropped", "1e2e3", 1e23},
        {"not a number", "abc", 7},
        {"sign in the middle dropped", "1-2", 12},
        {"31 characters give the default", AnsiString(31, '1'), 7},
        {"30 characters fit", AnsiString(30, '1'), 111111111111111111111111111111.0},
        {"out of the Double range", "1e400", 7},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(AnyStrToFloat(c.text, 7), c.expected) << c.name;
    // Input may use either separator whatever the setting says: the comma in "12,5" still reads as
    // the decimal point.
    DecimalSeparator = '.';
    EXPECT_DOUBLE_EQ(AnyStrToFloat("12,5", 0), 12.5);
}

// The last point or comma in the text becomes the current DecimalSeparator and earlier ones are
// dropped, together with blanks, tabs and the non-breaking space 0xA0. This differs from
// AnyStrToFloat, where the first separator wins.
TEST_F(ZvSysConv, UnFormatFloatAndFmtStrToFloat) {
    EXPECT_EQ(UnFormatFloat("1.234.567,89"), "1234567,89");
    // The literal is split because a hex escape takes all hex digits that follow it; unsplit, the
    // 2, 3 and 4 would join \xA0.
    EXPECT_EQ(UnFormatFloat("1\xA0"
                            "234 567,5 "),
              "1234567,5");
    // Letters are kept, and the point after the letter is the last separator. It therefore becomes
    // the comma, while the real decimal comma between 12 and 5 is lost.
    EXPECT_EQ(UnFormatFloat("\t-12,5р."_a), "-125р,"_a);
    EXPECT_DOUBLE_EQ(double(FmtStrToFloat("1 234,5")), 1234.5);
    EXPECT_THROW(FmtStrToFloat("abc"), EConvertError);
    // The output separator follows the setting, not the input: a text written with a decimal comma
    // now comes out with a point.
    DecimalSeparator = '.';
    ThousandSeparator = ',';
    EXPECT_EQ(UnFormatFloat("1.234.567,89"), "1234567.89");
    EXPECT_EQ(UnFormatFloat("1,234,567.89"), "1234567.89");
}

// A true result does not promise a number, since "" and "-" pass as well. Thousand separators are
// accepted only before the decimal separator and their spacing is not checked, so "1 2 3" passes
// while "1,5 000" fails. A minus may stand only once and in front.
TEST_F(ZvSysConv, IsNumericStr) {
    ThousandSeparator = ' ';
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {{"", true},         {"-", true},     {"12.3.4", false}, {"1 234,5", true},
                          {"1,5 000", false}, {"-12,5", true}, {"1,2,3", false},  {"12-", false},
                          {"--1", false},     {"1 2 3", true}, {"1e5", false}};
    for (const Case& c : cases) EXPECT_EQ(IsNumericStr(c.text), c.expected) << "'" << c.text << "'";
}

// 1e400 lies beyond the Double range, which ends near 1.8e308, but within an 80-bit Extended. The
// Double routines must therefore refuse it instead of returning infinity, while StrToExtended
// returns the value.
TEST_F(ZvSysConv, FloatReadingAtExtendedPrecision) {
    double d = 0;
    EXPECT_FALSE(TryStrToFloat("1e400", d));
    EXPECT_DOUBLE_EQ(StrToFloatDef("1e400", 7.0), 7.0);
    EXPECT_DOUBLE_EQ(StrToFloatDef("2,5", 7.0), 2.5);
    EXPECT_TRUE(TryCharsToFloat("1,5", d));
    EXPECT_EQ(d, 1.5);
    // The whole text must be consumed; a valid number with a tail is refused.
    EXPECT_FALSE(TryCharsToFloat("1,5x", d));
    EXPECT_FALSE(TryCharsToFloat(nullptr, d));
    EXPECT_EQ(StrToExtended("1e400", 3), 1e400L);  // fits Extended
    EXPECT_EQ(StrToExtended("x", 3), 3);
}

// Words match in either letter case, and a whole number is true unless it is zero, so "2" and "-1"
// both give true.
TEST_F(ZvSysConv, TryStrToBool) {
    struct Case {
        AnsiString text;
        bool ok, value;
    };
    const Case cases[] = {{"да"_a, true, true}, {"НЕТ"_a, true, false}, {"0", true, false},
                          {"2", true, true},    {"yes", true, true},    {"No", true, false},
                          {"tRUE", true, true}, {"false", true, false}, {"maybe", false, false},
                          {"", false, false},   {"-1", true, true}};
    for (const Case& c : cases) {
        bool v = false;
        EXPECT_EQ(TryStrToBool(c.text, v), c.ok) << c.text;
        // After a refusal the content of v is left unchecked, so this test promises callers
        // nothing about it.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// The Variant-to-value table: each source type against each routine.
TEST_F(ZvSysConv, VariantToValueMatrix) {
    // All expected results are kept as text, so one row can describe four result types and "F" can
    // stand for a refusal in each column.
    struct Case {
        const char* name;
        Variant v;
        const char* b;  // TryVar2Bool: "F" fails, else "0"/"1"
        const char* f;  // TryVar2Float: "F" or the value as text
        const char* i;  // TryVar2Int
        const char* s;  // TryVar2Str: "F" or the text
    };
    // The "reference" row holds the address of n, so n is declared before the table and outlives
    // it.
    Integer n = 5;
    // Halves round to the even neighbour in the integer column: 2.5 gives 2 and 3.5 gives 4. The
    // routines do not accept the same types: byte, int64 and by-reference values convert to a
    // boolean and to text, yet fail as float and as integer. A date is refused as an integer but
    // accepted as a float, and day 1.5 prints as noon on 31.12.1899 because day 0 is 30.12.1899.
    const Case cases[] = {
        {"empty", Unassigned, "F", "F", "F", "F"},
        {"null", Null, "F", "F", "F", "F"},
        {"smallint", Variant(short(-3)), "1", "-3", "-3", "-3"},
        {"integer", Variant(12), "1", "12", "12", "12"},
        {"single", Variant(2.5f), "1", "2.5", "2", "2,5"},
        {"double 3.5", Variant(3.5), "1", "3.5", "4", "3,5"},
        {"double outside 32 bits", Variant(3e10), "1", "30000000000", "F", "30000000000"},
        {"currency", Cur(2.5), "1", "2.5", "2", "2,5"},
        {"date", Variant::OfDate(1.5), "1", "1.5", "F", "31.12.1899 12:00:00"},
        {"boolean", Variant(true), "1", "F", "1", "True"},
        {"byte", Variant((unsigned char)(7)), "1", "F", "F", "7"},
        {"int64", Variant(7LL), "1", "F", "F", "7"},
        {"string number", Variant("12"), "1", "12", "12", "12"},
        {"string float", Variant("1,5"), "F", "1.5", "F", "1,5"},
        {"string да", Variant("да"_a), "1", "F", "F", "да"_z},
        {"olestr", Variant(WideString(u"0")), "0", "0", "0", "0"},
        {"unknown", Variant(static_cast<IUnknown*>(nullptr)), "F", "F", "F", "F"},
        {"array", VarArrayOf({1}), "F", "F", "F", "F"},
        {"reference", Variant::OfByRef(varInteger, &n), "1", "F", "F", "5"},
        {"error", Variant::OfError(3), "F", "F", "F", "F"},
    };
    for (const Case& c : cases) {
        bool b = false;
        std::string got = TryVar2Bool(c.v, b) ? (b ? "1" : "0") : "F";
        EXPECT_EQ(got, c.b) << c.name << " bool";
        double f = 0;
        if (TryVar2Float(c.v, f)) {
            // snprintf ignores DecimalSeparator, which is why the float column is written with
            // points and the text column with commas.
            char buf[64];
            snprintf(buf, sizeof buf, "%.17g", f);
            got = buf;
        } else {
            got = "F";
        }
        EXPECT_EQ(got, c.f) << c.name << " float";
        Integer i = 0;
        got = TryVar2Int(c.v, i) ? std::to_string(i) : "F";
        EXPECT_EQ(got, c.i) << c.name << " int";
        // The old content is there to be overwritten: a refused conversion must leave an empty
        // string, not the previous value.
        AnsiString s = "old";
        got = TryVar2Str(c.v, s) ? s : "F";
        EXPECT_EQ(got, c.s) << c.name << " str";
        // The marker is unambiguous because no row expects "F" as a converted text.
        if (got == "F") {
            EXPECT_EQ(s, "") << c.name << " str cleared";
        }
        WideString w = u"old";
        // At this point got still holds the TryVar2Str result, so the wide routine is required to
        // accept exactly the same rows and to give the same text.
        EXPECT_EQ(TryVar2BStr(c.v, w), got != "F") << c.name << " bstr";
        if (got != "F") {
            EXPECT_EQ(w, WideOf(s)) << c.name;
        }
    }
    EXPECT_EQ(Var2Int(Variant("12"), 0), 12);
    // The default comes back for a byte although it holds a number, in line with the "F" in the
    // integer column of the byte row above.
    EXPECT_EQ(Var2Int(Variant((unsigned char)(1)), -5), -5);
    EXPECT_EQ(Var2Str(Null, "n/a"), "n/a");
    EXPECT_EQ(Var2BStr(Null, u"n/a"), u"n/a");
    EXPECT_EQ(Var2Float(Variant(true), 9), 9);
    EXPECT_EQ(Var2Bool(Variant("maybe"), true), true);
}

// Without rcTyped the record is always vtVariant. With it the record takes the kind of the value,
// but a Double becomes vtExtended only when rcCopy is given too, and currency and by-reference
// values stay vtVariant even then.
TEST_F(ZvSysConv, Var2RecKinds) {
    struct Case {
        const char* name;
        Variant v;
        TRecConvs options;
        TVarRecKind kind;
    };
    const Case cases[] = {
        {"double, typed alone stays variant", Variant(1.5), {rcTyped}, vtVariant},
        {"double, typed copy is extended", Variant(1.5), {rcTyped, rcCopy}, vtExtended},
        {"untyped is always variant", Variant(3), {}, vtVariant},
        {"smallint", Variant(short(3)), {rcTyped}, vtInteger},
        {"byte", Variant((unsigned char)(3)), {rcTyped}, vtInteger},
        {"boolean", Variant(true), {rcTyped}, vtBoolean},
        {"string", Variant("s"), {rcTyped}, vtAnsiString},
        {"olestr", Variant(WideString(u"w")), {rcTyped}, vtWideString},
        {"currency stays variant", Cur(1), {rcTyped, rcCopy}, vtVariant},
        {"reference stays variant", Variant::OfByRef(varVariant, nullptr), {rcTyped}, vtVariant},
    };
    for (const Case& c : cases) {
        TVarRec r;
        Var2Rec(c.v, r, c.options);
        EXPECT_EQ(r.VType, c.kind) << c.name;
        // Only a record made with rcCopy owns its value. One made without it refers to the Variant
        // in the table, so it must not be released here.
        if (c.options.Contains(rcCopy)) DoneVarRec(r);
    }
    Variant s("text");
    TVarRec view;
    // Without rcCopy the string is shared, so s must stay alive and unchanged for as long as view
    // is used.
    Var2Rec(s, view, {rcTyped});
    EXPECT_EQ(view.VAnsiString, s.StrPtr());  // points into the Variant
    // VarRecOf behaves like rcTyped with rcCopy: the text has an address of its own and must be
    // released by DoneVarRec, which also sets the pointer to null.
    TVarRec own = VarRecOf(s);
    EXPECT_NE(own.VAnsiString, s.StrPtr());
    EXPECT_EQ(*own.VAnsiString, "text");
    DoneVarRec(own);
    EXPECT_EQ(own.VPointer, nullptr);
    TVarRec ext = VarRecOf(Variant(2.25));
    EXPECT_EQ(ext.VExtended, 2.25L);
    TVarRec var;
    // The source is a temporary that is gone after this statement. The record can still be read on
    // the next line only because rcCopy gave it a Variant of its own.
    Var2Rec(Variant(5), var, {rcCopy});
    EXPECT_EQ(var.VVariant->AsInteger(), 5);
    DoneVarRec(var);
}

// Covers the way from a Variant array to a record list and back, including array locks and
// ownership of the copied elements.
TEST_F(ZvSysConv, VarArraysAndRecordLists) {
    Variant a = VarArrayOf({1, "two", 3.5});
    TVarRecList recs;
    // The result is the number of elements. The records are made without rcCopy, so they refer to
    // the elements of a, and the Double 3.5 stays vtVariant as in the single-value case.
    EXPECT_EQ(VarArray2VarRecs(a, recs, {rcTyped}), 3);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].VType, vtInteger);
    EXPECT_EQ(recs[1].VType, vtAnsiString);
    EXPECT_EQ(*recs[1].VAnsiString, "two");
    EXPECT_EQ(recs[2].VType, vtVariant);
    EXPECT_EQ(VarArrayAsPSafeArray(a)->LockCount, 0);
    // With rcLock the array is still locked on return, and the caller has to undo that with
    // VarArrayUnlock; without the option the count was back at 0.
    EXPECT_EQ(VarArray2VarRecs(a, recs, {rcLock}), 3);
    EXPECT_EQ(VarArrayAsPSafeArray(a)->LockCount, 1);
    VarArrayUnlock(a);

    // The list starts with two records so that a failed call which cleared or resized it would be
    // noticed.
    TVarRecList untouched(2);
    EXPECT_EQ(VarArray2VarRecs(Variant(1), untouched, {}), -1);
    // An array is not enough: its elements must be Variants, so an array of varInteger gives -1
    // just like a plain value.
    EXPECT_EQ(VarArray2VarRecs(VarArrayCreate({0, 2}, varInteger), untouched, {}), -1);
    EXPECT_EQ(untouched.size(), 2u);

    TVarRecList one = Var2VarRecs(Variant(7), {rcTyped});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].VInteger, 7);
    // rcCopy is what allows the source array to be dropped on the next line. The copies then have
    // to be released together by DoneVarRecs.
    TVarRecList copies = Var2VarRecs(a, {rcTyped, rcCopy});
    a = Unassigned;  // the copies own their values
    EXPECT_EQ(*copies[1].VAnsiString, "two");
    EXPECT_EQ(copies[2].VExtended, 3.5L);
    DoneVarRecs(copies);

    AnsiString str = "s";
    Currency money = Currency::FromRaw(12500);
    Variant inner(9);
    const Variant back = VarRecs2Var({1, true, 'c', 2.5, str, inner, money, (long long)5});
    // 0x200C is varArray (0x2000) combined with varVariant (0x000C), the same element type that
    // VarArray2VarRecs demands.
    EXPECT_EQ(back.VType(), 0x200C);
    EXPECT_EQ(VarArrayHighBound(back, 1), 7);
    const char* expect[] = {"1", "True", "c", "2,5", "s", "9", "1,25", "5"};
    // Elements do not always keep their source type. A character becomes a string, a Variant gives
    // its inner value, and an Int64 becomes varDouble, which holds whole numbers exactly only up
    // to 2^53.
    const TVarType types[] = {varInteger, varBoolean, varString,   varDouble,
                              varString,  varInteger, varCurrency, varDouble};
    for (Integer i = 0; i <= 7; ++i) {
        Variant e = VarArrayGet(back, {i});
        EXPECT_EQ(VarToStr(e), expect[i]) << i;
        EXPECT_EQ(e.VType(), types[i]) << i;
    }
}

TEST_F(ZvSysConv, VarRec2VarOfEachKind) {
    const WideChar ya[] = {u'Я', 0};
    TObject obj;
    int dummy = 0;
    // A short string carries its length in the first byte and has no terminator, so reading must
    // stop after three characters.
    const unsigned char shortStr[] = {3, 'a', 'b', 'c'};
    TVarRec shortRec = TVarRec::Ptr(shortStr);
    // Changing the kind by hand makes VarRec2Var treat the same address as length-prefixed text;
    // left as a plain pointer it would give an empty Variant, as the "pointer" row shows.
    shortRec.VType = vtString;
    WideString w = u"wide";
    struct Case {
        const char* name;
        TVarRec rec;
        TVarType type;
        const char* text;
    };
    // Wide characters turn into their code, and a PWideChar gives only the code of its first
    // character: 'Я' is U+042F, or 1071. Pointers, objects and classes have no Variant form here
    // and give varEmpty. The Int64 row uses 2^40 so that a cut to 32 bits would show.
    const Case cases[] = {
        {"PWideChar gives the code", TVarRec(ya), varInteger, "1071"},
        {"wide char", TVarRec(u'Я'), varInteger, "1071"},
        {"PChar", TVarRec("pc"), varString, "pc"},
        {"short string", shortRec, varString, "abc"},
        {"wide string", TVarRec(w), varOleStr, "wide"},
        {"pointer", TVarRec::Ptr(&dummy), varEmpty, ""},
        {"object", TVarRec(&obj), varEmpty, ""},
        {"class", TVarRec(TObject::StaticClass()), varEmpty, ""},
        {"int64", TVarRec((long long)(1) << 40), varDouble, "1099511627776"},
    };
    for (const Case& c : cases) {
        Variant v = VarRec2Var(c.rec);
        EXPECT_EQ(v.VType(), c.type) << c.name;
        EXPECT_EQ(VarToStr(v), c.text) << c.name;
    }
}

TEST_F(ZvSysConv, NumberTexts) {
    EXPECT_EQ(FloatToWidthStr(1.256, 2), "1,26");
    // A negative digit count leaves the number with the decimals it has instead of rounding.
    EXPECT_EQ(FloatToWidthStr(1.5, -1), "1,5");
    EXPECT_EQ(FloatToWidthStr(2, 0), "2");
    char buf[8];
    // The filler shows that IntToBuf writes no terminator: after the four characters of "-123" the
    // fifth is still '#'. Callers must use the returned length.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(IntToBuf(-123, buf, 8), 4);
    EXPECT_EQ(std::string(buf, 5), "-123#");
    // The count never exceeds the given size: six digits into three bytes report 3.
    EXPECT_EQ(IntToBuf(123456, buf, 3), 3);
    const Byte le[] = {0x78, 0x56, 0x34, 0x12};
    // The bytes are read as a little-endian number, so the last byte is printed first and the text
    // shows 0x12345678.
    EXPECT_EQ(Digit2Hex(le, 4), "12345678");
    EXPECT_EQ(Digit2Hex(le, 0), "");
    EXPECT_EQ(ReverseHex("12345678"), "78563412");
    EXPECT_EQ(ReverseHex("A1B2"), "B2A1");
    // Digits are paired from the left and the pairs are put in reverse order. With an odd length
    // the last digit is a group by itself: "12" and "3" become "3" and "12".
    EXPECT_EQ(ReverseHex("123"), "312");
    EXPECT_EQ(ReverseHex(""), "");
}

TEST_F(ZvSysConv, SizesInTextBothWays) {
    struct Parse {
        const char* text;
        Int64 expected;
    };
    // Units are powers of 1024 in either letter case, so "1.5 K" is 1.5 * 1024 = 1536. An unknown
    // unit is ignored, a malformed number gives 0, and "2g" needs a 64-bit result.
    const Parse parse[] = {{"1.5 K", 1536},      {"  12M", 12582912}, {"abc", 0},
                           {"2g", 2147483648LL}, {"10 x", 10},        {"", 0},
                           {"1.2.3", 0},         {"2.5", 2}};
    for (const Parse& p : parse) EXPECT_EQ(Str2Size(p.text), p.expected) << p.text;
    struct Show {
        Int64 size;
        Byte digits;
        const char* expected;
    };
    // With 0 digits these sizes take a unit only where the division is exact: 3072 is 3 kb, but
    // 20000 / 1024 = 19.53 stays in bytes. A small size such as 1536 stays in bytes even with
    // digits allowed.
    const Show show[] = {{1536, 2, "1536"},
                         {10485760, 0, "10 mb"},
                         {20000, 1, "19.5 kb"},
                         {3072, 0, "3 kb"},
                         {0, 2, "0"},
                         {20000, 0, "20000"},
                         {3221225472LL, 0, "3 gb"},
                         {15000000, 2, "14.31 mb"}};
    for (const Show& s : show) EXPECT_EQ(Size2Str(s.size, s.digits), s.expected) << s.size;
}

TEST_F(ZvSysConv, Rounding) {
    struct Case {
        const char* name;
        Extended got, expected;
    };
    // The second argument of RoundToA counts decimals, and a negative one rounds to tens or
    // hundreds. The third can add a small relative delta, which lifts 1.005 to 1.01. RoundToFrac
    // rounds to parts of a unit: 1.38 * 4 = 5.52 goes to 6, and 6 / 4 = 1.5. RoundFloat sends
    // 2.4999995 up but leaves 2.49999 down.
    const Case cases[] = {
        {"half away from zero", RoundToA(-2.5, 0, 0), -3},
        {"one decimal", RoundToA(2.345, 1, 0), 2.3},
        {"to hundreds", RoundToA(1234, -2, 0), 1200},
        {"two decimals", RoundToA(1.005, 2, 0), 1},  // 1.005 is just below in binary
        {"relative delta", RoundToA(1.005, 2, -10), 1.01},
        {"quarters", RoundToFrac(1.3, 4, 0), 1.25},
        {"quarters up", RoundToFrac(1.38, 4, 0), 1.5},
        {"no fraction", RoundToFrac(-1.5, 0, 0), -2},
        {"RoundFloat moves the point up", RoundFloat(2.4999995), 3},
        {"RoundFloat below", RoundFloat(2.49999), 2},
        {"trunc", TruncFloat(-2.7), -2},
        {"float div", FloatDiv(7.9, 2.1), 3},
        {"float mod", FloatMod(7, 2), 1},
        {"mod div by zero", ModDiv(1, 0), 0},
    };
    // The expected values are Double literals widened to Extended, so 2.3 need not match an
    // Extended result bit for bit; hence the tolerance.
    for (const Case& c : cases) EXPECT_NEAR(double(c.got), double(c.expected), 1e-12) << c.name;
    // The divisor loses its fraction before the division, so 0.5 counts as zero. Zero by zero
    // raises a different exception, which callers that catch only EZeroDivide would miss.
    EXPECT_THROW(FloatDiv(1, 0.5), EZeroDivide);
    EXPECT_THROW(FloatDiv(0, 0), EInvalidOp);
}

TEST_F(ZvSysConv, SmallFloatAndIntegerRoutines) {
    // A negative delta selects a built-in tolerance, wide enough for a difference of 1e-13 near 1;
    // a positive one is used as given.
    EXPECT_TRUE(FloatEqual(1.0, 1.0 + 1e-13, -1));
    EXPECT_FALSE(FloatEqual(1.0, 1.1, 0.05));
    EXPECT_TRUE(FloatEqual(1.0, 1.04, 0.05));
    // The tolerance grows with the operands: the larger magnitude is 2, which gives 2 * 1e-12.
    EXPECT_EQ(FloatEps(-2, 1), 2e-12L);
    EXPECT_EQ(Sgn(Extended(-0.5)), -1);
    EXPECT_EQ(Sgn(Int64(0)), 0);
    EXPECT_EQ(Sgn(-7), -1);   // an Integer takes the Int64 form
    EXPECT_EQ(Sgn(0.25), 1);  // a Double the Extended form
    EXPECT_EQ(ModOf(-3), 0);
    EXPECT_EQ(ModOf(2.5), 2.5);
    EXPECT_EQ(IntOfDigit(7, 3), 777);
    // Only the last decimal digit is repeated, so 17 gives 77 and 10 gives 0.
    EXPECT_EQ(IntOfDigit(17, 2), 77);
    EXPECT_EQ(IntOfDigit(10, 3), 0);
    EXPECT_EQ(IntOfDigit(5, 0), 0);
    EXPECT_EQ(Power10(0), 1);
    EXPECT_EQ(Power10(18), 1000000000000000000LL);
    EXPECT_EQ(Level10(1200), 2);
    EXPECT_EQ(Level10(7), 0);
    EXPECT_EQ(Level10(-10), 0);  // read unsigned: 2^64 - 10 ends in 6
    // Mid returns the middle one of its three arguments, so the order of the bounds does not
    // matter: 15 against 10 and 0 gives 10.
    EXPECT_EQ(Mid(10, 0, 15), 10);
    EXPECT_EQ(Mid(0, 10, -1), 0);
    // Bounds in either order, as the edit lists clamp an index to (0, Count - 1).
    for (Integer x : {-5, -1, 0, 3}) EXPECT_EQ(Mid(0, -1, x), x <= -1 ? -1 : 0) << x;
    EXPECT_EQ(Mid(0.0, 1.0, 0.5), 0.5);
    // 0.0 and -0.0 compare equal, so only the sign bit can tell which argument came back.
    EXPECT_TRUE(std::signbit(Min(0.0, -0.0)));  // a tie gives the second
    EXPECT_FALSE(std::signbit(Max(-0.0, 0.0)));
    EXPECT_EQ(Max(AnsiString("b"), AnsiString("a")), "b");
    EXPECT_EQ(Min(AnsiString("B"), AnsiString("a")), "B");  // ordinal: 'B' < 'a'
    // Both ends belong to the range.
    EXPECT_TRUE(InRange(5, 5, 6));
    EXPECT_FALSE(InRange(Extended(6.1), Extended(5), Extended(6)));
    EXPECT_TRUE(InRange(0.5, 0.0, 1.0));  // Doubles take the Extended form
    EXPECT_EQ(IfThen(false, AnsiString("a"), AnsiString("b")), "b");
    EXPECT_EQ(IfThen(true, 1, 2), 1);
}

TEST_F(ZvSysConv, Comparisons) {
    EXPECT_EQ(CompareInteger(1, 2), -1);
    // The low 32 bits of INT64_MIN are all zero, so a difference cut to an Integer would report
    // equality.
    EXPECT_EQ(CompareInt64(INT64_MIN, 0), -1);
    // Compared by their low halves alone, 0 and 0xFFFFFFFF, these two would come out in the
    // opposite order.
    EXPECT_EQ(CompareInt64(0x100000000LL, 0xFFFFFFFFLL), 1);
    EXPECT_EQ(CompareFloat(2, 1), 1);
    EXPECT_EQ(CompareBool(false, true), -1);
    int arr[2];
    EXPECT_EQ(ComparePointer(&arr[0], &arr[1]), -1);
    // Addresses that agree in their low 32 bits still differ.
    EXPECT_EQ(
        ComparePointer(reinterpret_cast<void*>(0x100000010ULL), reinterpret_cast<void*>(0x10ULL)),
        1);

    struct Case {
        const char* name;
        AnsiString a, b;
        // Zero or a positive value holds the flags for a locale comparison. Negative values select
        // an ordinal one: -1 ignores case and -2 respects it.
        Integer flags;
        Integer sign;
    };
    // The same pair can change order with the mode: 'a' (97) follows 'B' (66) by code, yet
    // precedes it once case is ignored.
    const Case cases[] = {
        {"locale with case", "абв"_a, "АБВ"_a, 0, -1},
        {"locale without case", "абв"_a, "АБВ"_a, NORM_IGNORECASE, 0},
        {"Cyrillic after Latin", "я"_a, "z", 0, 1},
        {"ordinal with case", "a", "B", -2, 1},
        {"ordinal without case", "a", "B", -1, -1},
        {"ordinal equal ignoring case", "ABC", "abc", -1, 0},
        {"ordinal is byte order", "я"_a, "z", -2, 1},
    };
    // The table fixes only the direction of a result, so its magnitude is folded away before
    // comparing.
    auto sign = [](Integer x) { return x < 0 ? -1 : (x > 0 ? 1 : 0); };
    for (const Case& c : cases) {
        // Each row runs through the string, zero-terminated, counted and wide forms, which must
        // agree; a length of -1 means the text ends at its terminator.
        EXPECT_EQ(sign(CmpString(c.a, c.b, c.flags)), c.sign) << c.name;
        EXPECT_EQ(sign(CmpChars(c.a.c_str(), c.b.c_str(), -1, -1, c.flags)), c.sign) << c.name;
        EXPECT_EQ(sign(CmpChars(c.a.data(), c.b.data(), Integer(c.a.size()), Integer(c.b.size()),
                                c.flags)),
                  c.sign)
            << c.name;
        // The order also holds for UTF-16 codes: 'я' is 0x044F and 'z' is 0x007A, so the wide
        // ordinal result is 1 as well.
        EXPECT_EQ(sign(CmpWideString(WideOf(c.a), WideOf(c.b), c.flags)),
                  c.flags < 0 && c.a == "я"_a ? 1 : c.sign)
            << c.name;
    }
    EXPECT_EQ(CmpString("a", "b", 0), -1);  // exactly -1/0/1 through CompareStringA
    EXPECT_EQ(CmpWideString(u"b", u"a", 0), 1);
    // Ordinal ranges: equal prefixes, then the lengths decide.
    EXPECT_EQ(CmpChars("abcdef", "abcxyz", 3, 3, -2), 0);
    // Four characters against three: "abc" matches on both sides, so the longer range is the
    // greater one.
    EXPECT_EQ(CmpChars("abcdef", "abcxyz", 4, 3, -2), 1);
    // A null pointer counts as an empty text whatever length is passed with it; the 5 must not
    // cause a read.
    EXPECT_EQ(CmpChars(nullptr, "a", 5, 1, -2), -1);
    EXPECT_EQ(CmpChars(nullptr, nullptr, 5, -1, -2), 0);
    // A zero-terminated text against a counted range that is not terminated.
    const char counted[5] = {'a', 'b', 'c', 'd', 'e'};
    // Reading must stop at the fifth byte of counted, as no terminator follows. The first five
    // characters match and the other text has one more, which gives 1.
    EXPECT_EQ(CmpChars("abcdef", counted, -1, 5, -2), 1);
    EXPECT_EQ(CmpChars("abc", counted, -1, 3, -2), 0);
}

TEST_F(ZvSysConv, BitsAndPercentages) {
    Cardinal v = 0;
    // 33 mod 32 is 1, so bit 1 is set and the value is 2.
    SetBitFlag(v, 33, true);  // positions mod 32
    EXPECT_EQ(v, 2u);
    EXPECT_TRUE(GetBitFlag(v, 1));
    SetBitMask(v, 0xF0, true);
    EXPECT_EQ(v, 0xF2u);
    // Clearing touches only the bits of the mask: 0xF2 without 0x30 leaves 0xC2.
    SetBitMask(v, 0x30, false);
    EXPECT_EQ(v, 0xC2u);
    Cardinal bits[3] = {};
    // Positions in an array run across its words: 70 = 2 * 32 + 6 selects bit 6 of the third word.
    BitSet(bits, 70, true);
    EXPECT_EQ(bits[2], 1u << 6);
    EXPECT_TRUE(BitGet(bits, 70));
    EXPECT_FALSE(BitGet(bits, 69));
    BitSet(bits, 70, false);
    EXPECT_EQ(bits[2], 0u);
    EXPECT_EQ(FloatToPercent(1, 4), 25);
    // A whole of zero gives 0 percent instead of a division error.
    EXPECT_EQ(FloatToPercent(1, 0), 0);
    EXPECT_EQ(PercentToFloat(200, 10), 20);
    EXPECT_NEAR(double(GetAddPercent(20, 100)), 120, 1e-12);
    // GetSubPercent undoes GetAddPercent, so it divides: 120 / 1.2 = 100. Taking 20 percent off
    // 120 would give 96.
    EXPECT_NEAR(double(GetSubPercent(20, 120)), 100, 1e-12);
    // Zero is shown as an empty text, without a percent sign; other values get at most two
    // decimals in these cases and no trailing zeros.
    EXPECT_EQ(GetPercentText(0), "");
    EXPECT_EQ(GetPercentText(12.345), "12,35%");
    EXPECT_EQ(GetPercentText(50), "50%");
}

}  // namespace
