// The built-in functions with their argument rules and limits, and the resolver registry.
#include <cmath>
#include <memory>

#include "core/zvDateUtils.h"
#include "core/zvSysConv.h"
#include "core/zvSysStr.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "relation/Parsers.h"
#include "relation/ParsersTestSupport.h"

namespace {

// Variables that the expressions in the tables refer to by name. s and S hold the same text in
// different case, so Max(s, S) shows which of two equal texts is returned. Changing a value here
// changes the expected results of the rows that use it.
TTestVars FuncVars() {
    TTestVars v;
    v.Values["t"] = Variant("abcdef"_a);
    v.Values["s"] = Variant("ab"_a);
    v.Values["S"] = Variant("AB"_a);
    v.Values["one"] = Variant("x"_a);
    v.Values["two"] = Variant("yz"_a);
    v.Values["l"] = Variant("L"_a);
    // A mode for Trim, passed as a variable. A alone removes blanks everywhere, so "  a b\t "
    // gives "ab". With more characters after it, as in 'Abd', those are removed instead: "abcdef"
    // loses b and d and becomes "acef", while its a stays because the A is read as the mode.
    v.Values["m"] = Variant("A"_a);
    v.Values["sp"] = Variant("  a b\t "_a);
    // Number texts use a decimal comma: toNumber(num) gives 12.5, and toString(2.5) gives "2,5"
    // the other way round.
    v.Values["num"] = Variant("12,5"_a);
    v.Values["bad"] = Variant("x1"_a);
    v.Values["f"] = Variant("%s-%g"_a);
    return v;
}

// One expression with its expected result. Text_ decides how the result is compared, so a row that
// expects a number must set it to nullptr; an empty string there still means a text comparison.
struct TFuncCase {
    const char* Name;
    const char* Text;
    const char* Text_;  // expected text, or nullptr
    double Number;      // expected number when Text_ is nullptr
};

// Positions count from 1, and a negative start counts from the end: Copy(t, -3) on "abcdef" starts
// at d. CutTail treats numbers by digits: CutTail(123456, 2) drops two of them and gives 1234, and
// a fill of 9 puts two nines back, giving 123499. Dates are day numbers, so DateEx(36526) gives
// 20000101, with year, month and day as decimal digits.
const TFuncCase kFuncCases[] = {
    {"Copy from the end", "Copy(t, -3)", "def", 0},
    {"Copy with length", "Copy(t, 2, 3)", "bcd", 0},
    {"Copy past the end", "Copy(t, 7)", "", 0},
    {"Copy last character", "Copy(t, -1)", "f", 0},
    {"Pos", "Pos('cd', t)", nullptr, 3},
    {"Pos absent", "Pos('x', t)", nullptr, 0},
    {"Max of numbers", "Max(3, 7, 7)", nullptr, 7},
    {"Min of numbers", "Min(3, -7, 7)", nullptr, -7},
    {"Max of texts, first of equal", "Max(s, S)", "ab", 0},
    {"Min of texts", "Min(t, s)", "ab", 0},
    {"Upper", "Upper('абв')", "АБВ", 0},
    {"toString of number", "toString(2.5)", "2,5", 0},
    {"toNumber of text", "toNumber(num)", nullptr, 12.5},
    {"toNumber default", "toNumber(bad, 7)", nullptr, 7},
    {"toNumber of number", "toNumber(3)", nullptr, 3},
    {"Chr", "Chr(65)", "A", 0},
    {"Chr low edge", "Length(Chr(0))", nullptr, 1},
    {"Chr high edge", "Chr(255)", "я", 0},
    {"Chr above range", "Chr(256)", "", 0},
    {"Chr below range", "Chr(-1)", "", 0},
    {"FormatFloat", "FormatFloat('0.00', 1.5)", "1,50", 0},
    {"Switch first true pair", "Switch(0, 1, 1, 2)", nullptr, 2},
    {"Switch texts", "Switch(1, 'a', 1, 'b')", "a", 0},
    {"Switch no pair true keeps the start value", "Switch(0, 1)", nullptr, 0},
    {"Dup", "Dup(one, 3)", "xxx", 0},
    {"Dup stops at or past n times", "Length(Dup(two, 3, one))", nullptr, 7},
    {"Dup in front", "Dup(two, 2, one)", "yzyzx", 0},
    {"Dup after", "Dup(two, 2, one, 1)", "xyzyz", 0},
    {"Dup zero times", "Dup(one, 0, 'q')", "q", 0},
    {"Length of number", "Length(12)", nullptr, 2},
    {"Power", "Power(2, 10)", nullptr, 1024},
    {"Power fraction", "Power(4, 0.5)", nullptr, 2},
    {"Round half away", "Round(2.345, 2)", nullptr, 2.35},
    {"Round negative digits", "Round(1234, -2)", nullptr, 1200},
    {"Round no digits", "Round(2.5)", nullptr, 3},
    {"Round digits high edge", "Round(1.5, 20)", nullptr, 1.5},
    {"Round digits low edge", "Round(1.5, -20)", nullptr, 0},
    {"Round relative tolerance edge", "Round(2.5, 0, -40)", nullptr, 3},
    {"Abs", "Abs(-2.5)", nullptr, 2.5},
    {"Trim", "Trim(sp)", "a b", 0},
    {"Trim start", "Trim(sp, l)", "a b\t ", 0},
    {"Trim end", "Trim(sp, 'r')", "  a b", 0},
    {"Trim all blanks", "Trim(sp, m)", "ab", 0},
    {"Trim set", "Trim(t, 'Abd')", "acef", 0},
    {"Trim other mode", "Trim(t, 'Z')", "", 0},
    {"Trunc", "Trunc(-2.7)", nullptr, -2},
    {"CutTail of text", "CutTail(t, 2)", "abcd", 0},
    {"CutTail fill", "CutTail(t, 2, '*')", "abcd**", 0},
    {"CutTail longer than text", "CutTail(t, 9, 'z')", "zzzzzz", 0},
    {"CutTail of number", "CutTail(123456, 2)", nullptr, 1234},
    {"CutTail fill 0", "CutTail(123456, 2, 0)", nullptr, 123400},
    {"CutTail fill 9", "CutTail(123456, 2, 9)", nullptr, 123499},
    {"Format", "Format(f, 'a', 5)", "a-5", 0},
    {"Format float", "Format('%.2f', 1)", "1,00", 0},
    {"DateEx of number", "DateEx(36526)", nullptr, 20000101},
    {"DateEx of text", "DateEx('05.03.2021')", nullptr, 20210305},
    {"DateEx of null", "DateEx(NULL)", nullptr, 0},
    {"MSecs2Date small value stays", "MSecs2Date(100)", nullptr, 100},
    {"Date2MSecs large value stays", "Date2MSecs(60000)", nullptr, 60000},
    {"Date2MSecs round trip", "MSecs2Date(Date2MSecs(36526.5))", nullptr, 36526.5},
    {"toDate with template", "toDate('2021-03-05', 'yyyy-mm-dd')", nullptr, 44260},
    {"CAST text AS DATE", "CAST('05.03.2021' AS DATE)", nullptr, 44260},
    {"CAST number AS DATE", "CAST(44260.5 AS DATE)", nullptr, 44260.5},
    {"CAST NULL stays a null test", "CAST(NULL AS DATE) IS NULL", nullptr, 1},
};

// Runs each row with a fresh set of variables, so no row can depend on an earlier one. A row that
// raises ends the whole test through ASSERT_EQ, since r would hold no result to compare; a wrong
// value is only reported and the loop goes on.
TEST(ParsersFuncTest, Results) {
    for (const TFuncCase& c : kFuncCases) {
        TTestVars v = FuncVars();
        Variant r;
        AnsiString error = ErrorOf([&] { r = v.Calc(AnsiFromUtf8(c.Text)); });
        ASSERT_EQ(error, "") << c.Name << ": " << Utf8Of(error);
        // The fallbacks "?" and -999 are expected by no row, so a result that makes the conversion
        // fall back cannot pass as correct.
        if (c.Text_)
            EXPECT_EQ(Var2Str(r, "?"), AnsiFromUtf8(c.Text_)) << c.Name;
        else
            EXPECT_NEAR(Var2Float(r, -999), c.Number, 1e-9) << c.Name;
    }
}

TEST(ParsersFuncTest, NowAndToday) {
    TTestVars v;
    // Read before the expression runs. The second reading comes after it, so Now() is bounded from
    // both sides and needs no tolerance.
    double before = Now();
    double now = Var2Float(v.Calc("Now()"), 0);
    EXPECT_GE(now, before);
    EXPECT_LE(now, Now());
    EXPECT_DOUBLE_EQ(Var2Float(v.Calc("DateEx()"), 0), DateEx());
    EXPECT_GE(Var2Float(v.Calc("CAST('now' AS DATE)"), 0), before);
}

// Each expression must fail while it is calculated, with the given fragment in its message. If
// nothing is raised, the error text is empty, find returns npos and the row fails too.
TEST(ParsersFuncTest, RuntimeErrors) {
    struct {
        const char* Name;
        const char* Text;
        const char* Part;
    } cases[] = {
        {"toNumber without default", "toNumber(bad)", "'x1' is not a valid floating point value"},
        {"Format with a wrong specifier", "Format('%d', 5)",
         "Format '%d' invalid or incompatible with argument"},
        {"Format with a missing argument", "Format('%s %s', 'a')", "No argument for format"},
        {"FormatFloat of a huge count", "Dup('x', 1048577)", "длиннее 1048576"},
        {"Dup just above the limit", "Dup('xy', 524289)", "длиннее"},
        {"CutTail with a huge count", "CutTail('x', 1048577)", "длиннее"},
        {"Round digits above", "Round(1, 21)", "вне пределов"},
        {"Round digits below", "Round(1, -21)", "вне пределов"},
        {"Round tolerance exponent below", "Round(1.5, 0, -41)", "вне пределов"},
        {"CAST of bad text", "CAST('x' AS DATE)", "Could not convert"},
        {"DateEx out of range", "DateEx(10000000000)", "is not a valid date"},
        {"integer set against text", "'x' IN (1, 2)", "'x' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        TTestVars v = FuncVars();
        AnsiString error = ErrorOf([&] { v.Calc(AnsiFromUtf8(c.Text)); });
        EXPECT_NE(error.find(AnsiFromUtf8(c.Part)), AnsiString::npos)
            << c.Name << ": " << Utf8Of(error);
    }
    // The limit itself is allowed.
    TTestVars v;
    // The limit applies to the length of the result, not to the count. 1048576 copies of one
    // character just fit, while 524289 copies of 'xy' would make 1048578 characters and are
    // refused in the table above.
    EXPECT_DOUBLE_EQ(Var2Float(v.Calc("Length(Dup('x', 1048576))"), 0), 1048576);
    EXPECT_DOUBLE_EQ(Var2Float(v.Calc("Length(Format('%s', 'x'))"), 0), 1);
    // A comparison gives the number 1 when it holds, so the text result of Format can be checked
    // as a number.
    EXPECT_DOUBLE_EQ(Var2Float(v.Calc("Format('%g', 5) = '5'"), 0), 1);
}

// Each function with one argument too few and one too many (where there is a bound).
TEST(ParsersFuncTest, ArgumentCounts) {
    struct {
        const char* Name;
        // Smallest and largest accepted argument count. A Max of 64 also tells the loop below not
        // to try a larger count.
        Integer Min, Max;
        // Set when the arguments come in pairs, so that an odd count must be refused.
        bool Even;
    } cases[] = {
        {"Now", 0, 0, false},    {"DateEx", 0, 1, false},      {"Copy", 2, 3, false},
        {"Pos", 2, 2, false},    {"Max", 2, 64, false},        {"Min", 2, 64, false},
        {"Upper", 1, 1, false},  {"toString", 1, 1, false},    {"toNumber", 1, 2, false},
        {"Chr", 1, 1, false},    {"FormatFloat", 2, 2, false}, {"Switch", 2, 64, true},
        {"Dup", 2, 4, false},    {"Length", 1, 1, false},      {"Power", 2, 2, false},
        {"Round", 1, 3, false},  {"Abs", 1, 1, false},         {"Trim", 1, 2, false},
        {"toDate", 1, 2, false}, {"MSecs2Date", 1, 1, false},  {"Date2MSecs", 1, 1, false},
        {"Trunc", 1, 1, false},  {"CutTail", 2, 3, false},     {"Cast", 2, 2, false},
        {"Format", 2, 9, false},
    };
    // Builds a call with n equal text arguments: call("Pos", 2) gives Pos('1','1'). The text is
    // only compiled, never calculated, so the arguments need not suit the function.
    auto call = [](const char* name, Integer n) {
        AnsiString text = AnsiString(name) + "(";
        for (Integer i = 0; i < n; ++i) text += i ? ",'1'" : "'1'";
        return text + ")";
    };
    // Tells whether the text compiles. The argument count message is the one error accepted as a
    // refusal; another error fails the test here, so that a false result cannot hide an unrelated
    // syntax problem. The caller owns the created list, hence the delete.
    auto compiles = [](const AnsiString& text) {
        AnsiString error = ErrorOf([&] { delete CreateExpressionList(text, TExpBindEvent()); });
        EXPECT_TRUE(error.empty() ||
                    error.find("Не верное количество аргументов"_a) != AnsiString::npos)
            << Utf8Of(error);
        return error.empty();
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(compiles(call(c.Name, c.Min))) << c.Name << " min";
        // For paired arguments an odd Max would be lowered by one. Switch has 64, which is even
        // and is tried as it stands.
        EXPECT_TRUE(compiles(call(c.Name, c.Max - (c.Even && c.Max % 2 ? 1 : 0))))
            << c.Name << " max";
        // With a Min of 0 the count would be -1, for which call builds the same text as for no
        // arguments. That compiles, so the check would fail.
        if (c.Min > 0) {
            EXPECT_FALSE(compiles(call(c.Name, c.Min - 1))) << c.Name << " below";
        }
        if (c.Max < 64) {
            EXPECT_FALSE(compiles(call(c.Name, c.Max + 1))) << c.Name << " above";
        }
        if (c.Even) {
            EXPECT_FALSE(compiles(call(c.Name, c.Min + 1))) << c.Name << " odd";
        }
    }
    // Names are found without case; an unknown function compiles and keeps its bound value.
    EXPECT_TRUE(compiles("COPY('a', 1)"));
    TTestVars v;
    EXPECT_DOUBLE_EQ(Var2Float(v.Calc("nosuch(1)"), -1), 0);
    // Compiled with an empty bind event, the same call evaluates to its own name as text instead
    // of the 0 above.
    std::unique_ptr<TExpressionList> list(CreateExpressionList("nosuch(1)", TExpBindEvent()));
    EXPECT_EQ(Var2Str(list->CalcToVar(v.EvalEvent()), ""), "nosuch");
}

// A resolver that records each question put to it. One function serves several registrations, and
// the tag tells them apart in the log. Calls is static, so it must be cleared before each step
// that checks it.
struct TResolverLog {
    static AnsiString Calls;
    static bool Known(void* tag, TValRec& v, const AnsiString& ident, bool& error) {
        // Logged before the name is tested, so refused names show up as well.
        Calls += AnsiString(static_cast<const char*>(tag)) + ":" + ident + ";";
        // False leaves the name to the next resolver, while true claims it.
        if (!TextEqual(ident, "Twice") && !TextEqual(ident, "Copy")) return false;
        // A known name with a wrong argument count is still claimed. The flag turns it into the
        // argument count error that Twice(1, 2) expects below.
        error = v.ArgCount != 1;
        // Runs at calculation time. It must set both the value and its type, and it reads the
        // argument's Number directly, without converting text.
        v.Func = [](TValRec& e) {
            e.Number = e.Args[0]->Number * 2;
            e.ValType = vtNumber;
        };
        return true;
    }
};
AnsiString TResolverLog::Calls;

// The registry is global and outlives the test, so the steps build on each other and the end must
// restore the built-ins and remove the added resolvers.
TEST(ParsersFuncTest, ResolverRegistry) {
    TGlobalIdentProc first(&TResolverLog::Known, const_cast<char*>("first"));
    TGlobalIdentProc second(&TResolverLog::Known, const_cast<char*>("second"));
    RegGlobalIdentProc("first", first);
    RegGlobalIdentProc("second", second);
    // Registered names are found without regard to case, and an unknown name gives an empty
    // procedure.
    EXPECT_EQ(GetGlobalIdentProc("FIRST"), first);
    EXPECT_EQ(GetGlobalIdentProc("none"), TGlobalIdentProc());

    // The built-ins answer first: a resolver that knows Copy is never asked for it.
    TResolverLog::Calls.clear();
    TTestVars v;
    EXPECT_EQ(Var2Str(v.Calc("Copy('abc', 2)"), ""), "bc");
    EXPECT_EQ(TResolverLog::Calls, "");
    EXPECT_DOUBLE_EQ(Var2Float(v.Calc("Twice(4)"), 0), 8);
    // The first resolver claimed the name, so the second was not asked.
    EXPECT_EQ(TResolverLog::Calls, "first:Twice;");
    EXPECT_NE(ErrorOf([] {
                  delete CreateExpressionList("Twice(1, 2)", TExpBindEvent());
              }).find("Не верное количество аргументов"_a),
              AnsiString::npos);

    // A freed slot keeps its place and is reused; a replaced procedure keeps its place.
    EXPECT_TRUE(UnRegGlobalIdentProc("first"));
    EXPECT_FALSE(UnRegGlobalIdentProc("first"));
    TResolverLog::Calls.clear();
    v.Calc("Twice(1)");
    EXPECT_EQ(TResolverLog::Calls, "second:Twice;");
    RegGlobalIdentProc("third", first);  // takes the free slot before "second"
    TResolverLog::Calls.clear();
    v.Calc("Twice(1)");
    // The log shows the tag, not the registered name. "third" holds the procedure tagged "first",
    // and its answering ahead of "second" proves that it took the freed slot.
    EXPECT_EQ(TResolverLog::Calls, "first:Twice;");
    RegGlobalIdentProc("second", first);
    EXPECT_EQ(GetGlobalIdentProc("second"), first);

    // Without the built-ins Copy goes to the other resolvers.
    EXPECT_TRUE(UnRegGlobalIdentProc(""));
    EXPECT_DOUBLE_EQ(Var2Float(v.Calc("Copy(5)"), 0), 10);
    // Put back before the last check, because other tests rely on the built-in functions.
    RegGlobalIdentProc("", TGlobalIdentProc(&StdIdentProc, nullptr));
    UnRegGlobalIdentProc("second");
    UnRegGlobalIdentProc("third");
    EXPECT_EQ(Var2Str(v.Calc("Copy('abc', 2)"), ""), "bc");
}

}  // namespace
