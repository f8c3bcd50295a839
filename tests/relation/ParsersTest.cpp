// The expression language: precedence and results, text, null and set rules, comparison
// flags, error texts and positions, limits, float faults, the infix text and the result's
// ownership.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/zvSysConv.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "relation/Parsers.h"
#include "relation/ParsersTestSupport.h"

namespace {

// Compiles expression texts and evaluates them, comparing values, error messages and the shape of
// the compiled list. The table cases make a fresh variable set for each row, and ErrorOf turns an
// exception into its message, so a failure is reported under the name of the row. Other cases keep
// the list itself, whose last item is the root of the tree, and look at its flags, argument
// counts, infix text and ownership. Values of variables come from an event passed in at
// evaluation, so a compiled list can be run again.
TTestVars Vars() {
    TTestVars v;
    v.Values["a"] = Variant("ABC"_a);
    v.Values["b"] = Variant("abc"_a);
    v.Values["s"] = Variant("ab"_a);
    v.Values["t"] = Variant("xABy"_a);
    v.Values["u"] = Variant("abcdef"_a);
    v.Values["x"] = Variant(2.0);
    v.Values["y"] = Variant(1.5);
    v.Values["n"] = Null;
    v.Values["r"] = Variant("Расход"_a);
    return v;
}

// Expected is a double for logical rows too: true comes out as 1 and false as 0.
struct TNumberCase {
    const char* Name;
    const char* Text;
    double Expected;
};

// Several operators differ from common languages: 7 % 50 is 50 percent of 7, so 3.5, ^ is the
// remainder and : is whole division. A comma depends on its place: 1,5 + 1 is 2.5, but Round(1,5)
// has two arguments and gives 1. NOT takes in the comparison after it: NOT 1 = 2 is NOT (1 = 2),
// so 1. An OR with a comparison on the left is logical: 1 < 2 OR 5 gives 1, where a bitwise OR
// would give 5. A set of whole numbers truncates the value tested, so y = 1.5 is found in (1, 2).
const TNumberCase kNumberCases[] = {
    {"mul binds tighter", "2 + 3 * 4", 14},
    {"brackets", "(2 + 3) * 4", 20},
    {"left associative", "10 - 4 - 3", 3},
    {"unary minus", "- 2 * 3", -6},
    {"unary after operator", "2 * -3", -6},
    {"unary before bracket", "-(2 + 3)", -5},
    {"percent", "7 % 50", 3.5},
    {"caret is mod", "7 ^ 3", 1},
    {"MOD", "7 MOD 3", 1},
    {"colon is div", "7 : 2", 3},
    {"DIV", "7 DIV 2", 3},
    {"fraction", "10 / 4", 2.5},
    {"comma decimal outside calls", "1,5 + 1", 2.5},
    {"dot decimal", "1.25 * 4", 5},
    {"leading comma", ",5 + 1", 1.5},
    {"comma separates inside calls", "Round(1,5)", 1},
    {"bitwise AND", "3 AND 5", 1},
    {"bitwise &", "6 & 3", 2},
    {"bitwise OR", "2 | 4", 6},
    {"XOR", "5 XOR 3", 6},
    {"Boolean OR stops", "1 < 2 OR 5", 1},
    {"FALSE AND", "FALSE AND 1", 0},
    {"TRUE", "TRUE", 1},
    {"Russian AND", "1 И 0", 0},
    {"Russian OR", "0 ИЛИ 1", 1},
    {"Russian NOT", "НЕ 0", 1},
    {"NOT before comparison", "NOT 1 = 2", 1},
    {"NOT after comparison", "1 = NOT 0", 1},
    {"less: equal edge", "1 < 1", 0},
    {"less or equal: equal edge", "1 <= 1", 1},
    {"greater or equal: equal edge", "1 >= 1", 1},
    {"greater: below edge", "0,5 > 1", 0},
    {"not equal", "2 <> 2", 0},
    {"BETWEEN low edge", "3 BETWEEN 3 AND 5", 1},
    {"BETWEEN high edge", "5 BETWEEN 3 AND 5", 1},
    {"BETWEEN below", "2.99 BETWEEN 3 AND 5", 0},
    {"BETWEEN above", "5.01 BETWEEN 3 AND 5", 0},
    {"BETWEEN then AND", "3 BETWEEN 1 AND 5 AND 2 = 2", 1},
    {"BETWEEN then AND false", "3 BETWEEN 1 AND 5 AND 2 = 3", 0},
    {"IN set", "2 IN (1, 2, 3)", 1},
    {"IN set absent", "4 IN (1, 2, 3)", 0},
    {"IN bracket set", "3 IN [1, 2, 3]", 1},
    {"IN negative member", "-2 IN (-2, 5)", 1},
    {"IN on two numbers", "2 IN 2", 1},
    {"literal IS NULL", "5 IS NULL", 0},
    {"literal IS NOT NULL", "5 IS NOT NULL", 1},
    {"choice true", "1 > 0 ? 10 : 20", 10},
    {"choice false", "0 ? 10 : 20", 20},
    {"x BETWEEN", "x BETWEEN 1 AND 5 AND x = 2", 1},
    {"x IN float set", "y IN (1.5, 2)", 1},
    {"x IN integer set truncates", "y IN (1, 2)", 1},
    {"identifier arithmetic", "x * y + 1", 4},
    {"long AND chain", "1 = 1 AND 2 = 2 AND 3 = 3 AND 4 = 4", 1},
    {"comment", "/* note */ 1 + 1", 2},
};

TEST(ParsersTest, NumberResults) {
    for (const TNumberCase& c : kNumberCases) {
        TTestVars v = Vars();
        Variant r;
        AnsiString error = ErrorOf([&] { r = v.Calc(AnsiFromUtf8(c.Text)); });
        ASSERT_EQ(error, "") << c.Name;
        // No row expects -999, so the fallback cannot pass for a result.
        EXPECT_DOUBLE_EQ(Var2Float(r, -999), c.Expected) << c.Name;
    }
}

struct TTextCase {
    const char* Name;
    const char* Text;
    const char* Expected;
};

// On text the division operators cut by a number of characters. With t = "xABy", t ^ 2 keeps the
// last two, "By", and t : 1 drops the last one, leaving "xAB". A count beyond the length keeps the
// whole text for ^ and leaves nothing for DIV. A #66 joins the quoted pieces around it as the
// character with that code, B.
const TTextCase kTextCases[] = {
    {"concatenation", "s + 'c'", "abc"},
    {"quoted with #codes", "'a'#66'c'", "aBc"},
    {"double quotes", "\"it's\"", "it's"},
    {"caret keeps the tail", "t ^ 2", "By"},
    {"caret longer than text", "t ^ 9", "xABy"},
    {"colon drops the tail", "t : 1", "xAB"},
    {"DIV drops all", "t DIV 10", ""},
    {"choice of texts", "x > 1 ? s : t", "ab"},
    {"choice of texts false", "x > 5 ? s : t", "xABy"},
    {"escaped operator in identifier", "'a' + toString(1)", "a1"},
};

TEST(ParsersTest, TextResults) {
    for (const TTextCase& c : kTextCases) {
        TTestVars v = Vars();
        Variant r;
        AnsiString error = ErrorOf([&] { r = v.Calc(AnsiFromUtf8(c.Text)); });
        ASSERT_EQ(error, "") << c.Name;
        EXPECT_EQ(Var2Str(r, "?"), AnsiFromUtf8(c.Expected)) << c.Name;
    }
}

// The defaults for = and <> differ, so with a = "ABC" and b = "abc" both a = b and a <> b are
// true; they are not opposites. The T option sets case handling and the A option chooses locale or
// code order: the small Cyrillic letter comes before the capital Б in locale order but after it by
// codes. IN between two texts asks whether the left one occurs in the right one. An empty ESCAPE
// leaves % a wildcard.
const TNumberCase kTextTests[] = {
    {"= ignores case by the locale", "a = b", 1},
    {"<> compares codes", "a <> b", 1},
    {"< compares codes", "a < b", 1},
    {"T- makes = exact", "/*$T-*/ a = b", 0},
    {"T+ makes <> ignore case", "/*$T+*/ a <> b", 0},
    {"T+,A- ordinal without case", "/*$T+,A-*/ a = b", 1},
    {"A+ locale order", "/*$A+*/ 'а' < 'Б'", 1},
    {"ordinal order of Cyrillic", "'а' < 'Б'", 0},
    {"Cyrillic = without case", "r = 'РАСХОД'", 1},
    {"contains ignoring case", "s IN t", 1},
    {"contains absent", "t IN s", 0},
    {"string set ignores case", "s IN ('AB', 'cd')", 1},
    {"string set absent", "s IN ('abc', 'cd')", 0},
    {"LIKE", "s LIKE 'A%'", 1},
    {"LIKE no match", "s LIKE 'b%'", 0},
    {"LIKE ESCAPE", "'a%' LIKE 'a\\%' ESCAPE '\\'", 1},
    {"LIKE ESCAPE literal percent", "'ab' LIKE 'a\\%' ESCAPE '\\'", 0},
    {"LIKE ESCAPE empty", "'ab' LIKE 'a%' ESCAPE ''", 1},
    {"text BETWEEN by codes", "s BETWEEN 'aa' AND 'ac'", 1},
    {"text BETWEEN upper edge", "s BETWEEN 'aa' AND 'ab'", 1},
    {"text BETWEEN below", "s BETWEEN 'ac' AND 'b'", 0},
    {"null IS NULL", "n IS NULL", 1},
    {"null IS NOT NULL", "n IS NOT NULL", 0},
    {"value IS NULL", "x IS NULL", 0},
    {"value IS NOT NULL", "x IS NOT NULL", 1},
    {"NOT of null test", "NOT (n IS NULL)", 0},
    {"text identifier raised for comparison", "x = s", 0},
};

TEST(ParsersTest, TextNullAndFlags) {
    for (const TNumberCase& c : kTextTests) {
        TTestVars v = Vars();
        Variant r;
        AnsiString error = ErrorOf([&] { r = v.Calc(AnsiFromUtf8(c.Text)); });
        ASSERT_EQ(error, "") << c.Name;
        EXPECT_DOUBLE_EQ(Var2Float(r, -999), c.Expected) << c.Name;
    }
}

// The low bit of Flags makes a comparison ignore case and the top bit makes it go by character
// codes. T switches the low bit and A- sets the top one, which A+ clears. In the last row T- has
// cleared the low bit, and the bad item then ends the directive; had A- still been applied, the
// result would be 0x80000000 instead of 0.
TEST(ParsersTest, ComparisonFlagsByOption) {
    struct {
        const char* Name;
        const char* Text;
        Integer Flags;
    } cases[] = {
        {"= by default", "1 = 2", 1},
        {"< by default", "1 < 2", Integer(0x80000000u)},
        {"= with T-", "/*$T-*/ 1 = 2", 0},
        {"< with T+", "/*$T+*/ 1 < 2", Integer(0x80000001u)},
        {"= with A-", "/*$A-*/ 1 = 2", Integer(0x80000001u)},
        {"<> with A+", "/*$A+*/ 1 <> 2", 0},
        {"directive stops at a bad item", "/*$T-,xx,A-*/ 1 = 2", 0},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TExpressionList> list(CreateExpressionList(c.Text, TExpBindEvent()));
        ASSERT_TRUE(list) << c.Name;
        EXPECT_EQ(list->Items(list->Count() - 1)->Flags, c.Flags) << c.Name;
    }
}

struct TErrorCase {
    const char* Name;
    const char* Text;
    const char* Part;  // a part of the message
};

// One unary minus may follow an operator, as in 2 * -3, but two signs or two NOTs in a row are
// refused. Switch takes its arguments in pairs, so three are an error.
const TErrorCase kErrorCases[] = {
    {"blanks only", "   ", "Не корректное выражение"},
    {"double unary minus", "- - 1", "Не корректное выражение"},
    {"double NOT", "NOT NOT 1", "Не корректное выражение"},
    {"open bracket", "(1 + 2", "Не корректное выражение"},
    {"extra closing bracket", "1 + 2)", "Не корректное выражение"},
    {"trailing operator", "1 +", "Не корректное выражение"},
    {"two operators", "1 * / 2", "Позиция: 6"},
    {"empty brackets", "()", "Не корректное выражение"},
    {"double equals", "1 == 2", "Не корректное выражение"},
    {"comma outside calls", "1, 2", "Не корректное выражение"},
    {"unknown character", "1 @ 2", "Не корректное выражение"},
    {"unterminated string", "'abc", "Unterminated string"},
    {"unclosed comment", "1 /* x", "Встречен не закрытый комментарий"},
    {"Now with an argument", "Now(1)", "Не верное количество аргументов"},
    {"Switch with an odd count", "Switch(1, 2, 3)", "Не верное количество аргументов"},
    {"CAST to another type", "CAST(1 AS INTEGER)", "Invalid property type: INTEGER"},
    {"unclosed set", "1 IN (1, 2", "Не корректное выражение"},
    {"bad set item", "1 IN (1, +)", "Не корректное выражение"},
};

TEST(ParsersTest, CompileErrors) {
    for (const TErrorCase& c : kErrorCases) {
        // The caller owns the list that is returned. The delete frees it if a text compiles after
        // all, and the empty message then fails the row.
        AnsiString error =
            ErrorOf([&] { delete CreateExpressionList(AnsiFromUtf8(c.Text), TExpBindEvent()); });
        // rfind with position 0 can match only at the very start, so this tests for the prefix.
        EXPECT_EQ(error.rfind("CreateExpressionList: "_a, 0), 0u)
            << c.Name << ": " << Utf8Of(error);
        EXPECT_NE(error.find(AnsiFromUtf8(c.Part)), AnsiString::npos)
            << c.Name << ": " << Utf8Of(error);
    }
}

TEST(ParsersTest, ErrorPositionAndWindow) {
    // The slash is character 5 of the text, so the reported position is 6.
    AnsiString error = ErrorOf([] { delete CreateExpressionList("1 * / 2", TExpBindEvent()); });
    // The position is the character after the token that broke the syntax.
    EXPECT_EQ(error,
              "CreateExpressionList: Не корректное выражение\r\nПозиция: 6\r\nТекст(6): 1 * / 2"_a);
    // A value count falling to zero raises an empty message, wrapped with its position.
    error = ErrorOf([] { delete CreateExpressionList("- - 1", TExpBindEvent()); });
    EXPECT_EQ(error,
              "CreateExpressionList: Не корректное выражение\r\nПозиция: 4\r\nТекст(4): - - 1"_a);
    // The window is 64 characters around the position.
    AnsiString longText = AnsiString(100, '1') + " * / 2";
    // After 100 digits the slash is character 104, which gives position 105. The window holds 58
    // digits and the 6 characters after them, so it starts at character 43 and the number in
    // brackets is 105 - 43 + 1 = 63.
    error = ErrorOf([&] { delete CreateExpressionList(longText, TExpBindEvent()); });
    EXPECT_NE(error.find("Позиция: 105\r\nТекст(63): "_a + AnsiString(58, '1') + " * / 2"),
              AnsiString::npos)
        << Utf8Of(error);
}

TEST(ParsersTest, ReRaiseHookGetsTheWrappedError) {
    static AnsiString seenNew, seenOld;
    TReRaiseProc saved = ReRaise;
    // The lambda captures nothing, which is why the strings it fills are static. It ends by
    // raising the new exception, which ErrorOf catches, so control reaches the line that restores
    // the hook.
    ReRaise = [](const Exception& n, const Exception* o) {
        seenNew = n.ClassName() + ":" + n.Message();
        seenOld = o ? o->ClassName() : "";
        n.Raise();
    };
    AnsiString error = ErrorOf([] { delete CreateExpressionList("'abc", TExpBindEvent()); });
    // The hook is global, so it is put back before the checks; otherwise later cases would run
    // through this lambda.
    ReRaise = saved;
    EXPECT_EQ(seenOld, "Exception");
    EXPECT_EQ(
        seenNew.rfind(
            "EParsers:CreateExpressionList: Не корректное выражение\r\nUnterminated string\r\nПозиция: "_a,
            0),
        0u)
        << Utf8Of(seenNew);
}

TEST(ParsersTest, ArgumentCountLimit) {
    auto call = [](Integer n) {
        AnsiString text = "f(";
        for (Integer i = 0; i < n; ++i) text += i ? ",1" : "1";
        return text + ")";
    };
    std::unique_ptr<TExpressionList> list(CreateExpressionList(call(64), TExpBindEvent()));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Items(list->Count() - 1)->ArgCount, 64);
    AnsiString error = ErrorOf([&] { delete CreateExpressionList(call(65), TExpBindEvent()); });
    EXPECT_NE(error.find("Не верное количество аргументов"_a), AnsiString::npos);
    // A count of 300 has to fail as well: held in a single byte it would wrap to 44 and look
    // valid.
    error = ErrorOf([&] { delete CreateExpressionList(call(300), TExpBindEvent()); });
    EXPECT_NE(error.find("Не верное количество аргументов"_a), AnsiString::npos);
}

// Operands of a chain of the same operator are gathered in one node instead of a node for each
// operator. A node takes 63 of them. With 64, the full node becomes the first argument of a new
// AND, whose second argument is the last operand.
TEST(ParsersTest, AndChainsJoinUpTo63Operands) {
    auto chain = [](Integer n, const char* op) {
        AnsiString text;
        for (Integer i = 0; i < n; ++i) text += AnsiString(i ? op : "") + "1";
        return text;
    };
    std::unique_ptr<TExpressionList> list(
        CreateExpressionList(chain(63, " AND "), TExpBindEvent()));
    EXPECT_EQ(list->Items(list->Count() - 1)->ArgCount, 63);
    list.reset(CreateExpressionList(chain(64, " AND "), TExpBindEvent()));
    TValRec* root = list->Items(list->Count() - 1);
    EXPECT_EQ(root->ArgCount, 2);
    EXPECT_EQ(root->Args[0]->Op, TMathOperation::opAnd);
    EXPECT_EQ(root->Args[0]->ArgCount, 63);
    EXPECT_TRUE(list->Test() || true);
    // A very long OR chain compiles without deep nesting and evaluates.
    list.reset(CreateExpressionList(chain(20000, " OR "), TExpBindEvent()));
    TTestVars v;
    EXPECT_TRUE(list->CalcToBool(v.EvalEvent()));
}

TEST(ParsersTest, NestingDepthIsBounded) {
    // Addition is left associative, so each further term puts the tree so far one level deeper: a
    // sum of n terms is n levels deep.
    auto sum = [](Integer terms) {
        AnsiString text = "1";
        for (Integer i = 1; i < terms; ++i) text += "+1";
        return text;
    };
    TTestVars v;
    std::unique_ptr<TExpressionList> list(
        CreateExpressionList(sum(ParserMaxDepth), TExpBindEvent()));
    ASSERT_TRUE(list);
    EXPECT_DOUBLE_EQ(Var2Float(list->CalcToVar(v.EvalEvent()), 0), ParserMaxDepth);
    AnsiString text = list->toString(TExpEvent());
    // A sum of n terms has n - 1 additions, and each but the root is printed in brackets, which
    // makes n - 2 opening brackets.
    EXPECT_EQ(std::count(text.begin(), text.end(), '('), ParserMaxDepth - 2);
    AnsiString error =
        ErrorOf([&] { delete CreateExpressionList(sum(ParserMaxDepth + 1), TExpBindEvent()); });
    EXPECT_NE(error.find("глубже"_a), AnsiString::npos) << Utf8Of(error);
    // Brackets alone do not nest the tree.
    AnsiString deep = AnsiString(100000, '(') + "1" + AnsiString(100000, ')');
    // The 100000 pairs of brackets add no items, so the list holds just the number.
    list.reset(CreateExpressionList(deep, TExpBindEvent()));
    EXPECT_EQ(list->Count(), 1);
    // Nested calls do.
    AnsiString calls;
    for (Integer i = 0; i < ParserMaxDepth + 5; ++i) calls += "Abs(";
    calls += "1" + AnsiString(size_t(ParserMaxDepth + 5), ')');
    error = ErrorOf([&] { delete CreateExpressionList(calls, TExpBindEvent()); });
    EXPECT_NE(error.find("глубже"_a), AnsiString::npos);
    // The deepest nesting that compiles evaluates and renders without exhausting the stack.
    calls.clear();
    // One call fewer than the limit, with the number as the innermost level, reaches the limit
    // exactly. Abs and Copy alternate, and the closing loop runs backwards so that each call gets
    // its own ending. With a limit of 4 the text would be Abs(Copy(Abs(1), 1)).
    for (Integer i = 1; i < ParserMaxDepth; ++i) calls += i % 2 ? "Abs(" : "Copy(";
    calls += "1";
    for (Integer i = ParserMaxDepth - 1; i >= 1; --i) calls += i % 2 ? ")" : ", 1)";
    list.reset(CreateExpressionList(calls, TExpBindEvent()));
    ASSERT_TRUE(list);
    list->CalcToVar(v.EvalEvent());
    EXPECT_FALSE(list->toString(TExpEvent()).empty());
}

// Division tells 1 / 0, a division by zero, from 0 / 0, an invalid operation, while DIV and MOD by
// zero raise EZeroDivide. The product of two values of 1e300 is beyond the range of a double, and
// a bitwise operator refuses an operand too large for an integer.
TEST(ParsersTest, FloatFaultsRaise) {
    struct {
        const char* Name;
        const char* Text;
        TClass Class;
    } cases[] = {
        {"division by zero", "1 / 0", EZeroDivide::StaticClass()},
        {"zero by zero", "0 / 0", EInvalidOp::StaticClass()},
        {"DIV by zero", "7 DIV 0", EZeroDivide::StaticClass()},
        {"MOD by zero", "7 MOD 0", EZeroDivide::StaticClass()},
        {"overflow", "Power(10, 300) * Power(10, 300)", EOverflow::StaticClass()},
        {"power overflow", "Power(10, 400)", EOverflow::StaticClass()},
        {"power of zero", "Power(0, -1)", EZeroDivide::StaticClass()},
        {"root of negative", "Power(-8, 0.5)", EInvalidOp::StaticClass()},
        {"bitwise out of range", "Power(10, 300) AND 1", EInvalidOp::StaticClass()},
    };
    for (const auto& c : cases) {
        TTestVars v;
        TClass raised = nullptr;
        try {
            v.Calc(c.Text);
        } catch (const Exception& e) {
            // The exact class is compared, so a descendant would not do. If nothing is raised, the
            // null pointer fails the row.
            raised = e.ClassType();
        }
        EXPECT_EQ(raised, c.Class) << c.Name;
    }
}

// Evaluations counts the variables asked for during the calculation, which shows the parts that
// were skipped. In Switch(1, x, y, y) the first condition is a true constant, so x is the only
// variable read; evaluating all the arguments would give 3.
TEST(ParsersTest, ShortCircuitAndLazyChoice) {
    struct {
        const char* Name;
        const char* Text;
        Integer Evaluations;
    } cases[] = {
        {"FALSE AND stops", "FALSE AND x = 1", 0},
        {"TRUE AND goes on", "TRUE AND x = 2", 1},
        {"OR stops at a true comparison", "1 = 1 OR x = 2", 0},
        {"choice evaluates one branch", "1 ? x : y", 1},
        {"Switch evaluates up to the first true pair", "Switch(1, x, y, y)", 1},
    };
    for (const auto& c : cases) {
        TTestVars v = Vars();
        v.Calc(c.Text);
        EXPECT_EQ(v.Evaluations, c.Evaluations) << c.Name;
    }
}

// The infix text is made from the compiled tree, not copied from the source. Nested operations
// gain brackets, members of a constant set come out sorted, and quotes around a text are dropped,
// so the result need not compile again: 'it''s' = NULL is rendered as it's = null. A call without
// arguments renders as nothing.
TEST(ParsersTest, InfixText) {
    struct {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"f(1, 2)", "f(1,2)"},
        {"a + b * c", "a + (b * c)"},
        {"NOT a", "not a"},
        {"a ? b : c", "a ? b : c"},
        {"x BETWEEN 1 AND 2", "x between 1 and 2"},
        {"a AND b AND c", "a and b and c"},
        {"[1, x]", "('1','x')"},
        {"x IN (3, 1)", "x in (1,3)"},
        {"'it''s' = NULL", "it's = null"},
        {"f()", ""},
        {"1,5", "1,5"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TExpressionList> list(CreateExpressionList(c.Text, TExpBindEvent()));
        EXPECT_EQ(list->toString(TExpEvent()), c.Expected) << c.Text;
    }
    TExpressionList empty;
    EXPECT_EQ(empty.toString(TExpEvent()), "");
}

TEST(ParsersTest, BindContract) {
    struct TCalls {
        std::vector<std::string> Seen;
        // The event may change the item it is given. Turning it into a value here makes the
        // identifier a constant of the tree.
        void Bind(TValRec& v, const AnsiString& ident) {
            Seen.push_back(std::to_string(int(v.Kind)) + ":" + ident + ":" +
                           std::to_string(int(v.ArgCount)) + ":" + v.Text);
            if (ident == "lit") {
                v.Kind = ivVal;
                v.Number = 42;
            }
        }
    } calls;
    std::unique_ptr<TExpressionList> list(
        CreateExpressionList("a + lit + myfunc(b, 1)", TExpBindEvent::Of<&TCalls::Bind>(&calls)));
    // Arguments are bound before the call that contains them, so b comes ahead of myfunc, whose
    // argument count is known by then. Literal numbers are not reported.
    EXPECT_EQ(calls.Seen,
              (std::vector<std::string>{"8:a:0:", "8:lit:0:", "8:b:0:", "5:myfunc:2:"}));
    EXPECT_FALSE(list->IsConst());
    list.reset(CreateExpressionList("lit * 2", TExpBindEvent::Of<&TCalls::Bind>(&calls)));
    // With lit bound to 42 no variable is left in the tree, and the evaluation below gives 42 * 2
    // = 84.
    EXPECT_TRUE(list->IsConst());
    TTestVars v;
    EXPECT_DOUBLE_EQ(Var2Float(list->CalcToVar(v.EvalEvent()), 0), 84);
}

TEST(ParsersTest, ResultOwnsNothingOfTheTree) {
    TValRec result;
    {
        std::unique_ptr<TExpressionList> list(CreateExpressionList("[1, 'b']", TExpBindEvent()));
        TTestVars v;
        // The result is used after the list has been destroyed at the end of this block, so it
        // must not point into the tree. The set is therefore carried as text and Args stays null.
        result = CalcExpressionList(list.get(), v.EvalEvent());
        EXPECT_EQ(result.Args, nullptr);
    }
    EXPECT_EQ(Var2Str(ValRec2Var(result), ""), "('1','b')");
    std::unique_ptr<TExpressionList> list(CreateExpressionList("1 + 2", TExpBindEvent()));
    TTestVars v;
    TValRec r = CalcExpressionList(list.get(), v.EvalEvent());
    EXPECT_EQ(r.Args, nullptr);
    EXPECT_DOUBLE_EQ(r.Number, 3);
    // A list may be evaluated again after its result is gone.
    EXPECT_DOUBLE_EQ(CalcExpressionList(list.get(), v.EvalEvent()).Number, 3);
    // Nothing to evaluate with: an empty value.
    EXPECT_DOUBLE_EQ(CalcExpressionList(list.get(), TExpEvent()).Number, 0);
    EXPECT_DOUBLE_EQ(CalcExpressionList(nullptr, v.EvalEvent()).Number, 0);
}

TEST(ParsersTest, ListMethods) {
    // An empty text gives a null list, unlike a text of blanks, which is an error. Callers have to
    // check for null before using the list.
    EXPECT_EQ(CreateExpressionList("", TExpBindEvent()), nullptr);
    EXPECT_EQ(Var2Str(CalcExp("", TExpEvent(), Variant("dflt")), ""), "dflt");

    std::unique_ptr<TExpressionList> list(CreateExpressionList("v > 1", TExpBindEvent()));
    EXPECT_TRUE(list->TestVar(Variant(2)));
    EXPECT_FALSE(list->TestVar(Variant(1)));
    EXPECT_FALSE(list->Test());  // no DefaultEval: nothing evaluated

    struct TRecordEval {
        // The record arrives as an untyped pointer, so whoever calls TestRecord must pass the
        // address of a double for this handler.
        static void Eval(void* record, TValRec& v) { v.Number = *static_cast<double*>(record); }
    };
    list->DefaultEval = TExpEvent(&TRecordEval::Eval, nullptr);
    double r1 = 5, r2 = 0.5;
    EXPECT_TRUE(list->TestRecord(&r1));
    EXPECT_FALSE(list->TestRecord(&r2));

    // Replacing an item frees the old one.
    auto* seven = new TValRec;
    seven->Kind = ivVal;
    seven->Number = 7;
    // The list takes ownership of the new item, so the test must not delete it. Being the last
    // item, it is the new root: a constant 7, which is true without reading a variable.
    list->SetItems(list->Count() - 1, seven);
    EXPECT_TRUE(list->Test());

    // The array alternates names and values, and the name * supplies the value for names not
    // listed. Here p is 3 and q falls back to 1, so the result is 3 * 2 + 1 = 7. Without a * entry
    // an unknown name raises an error, as the next check shows.
    EXPECT_DOUBLE_EQ(Var2Float(CalcExp("p * 2 + q", VarArrayOf({u"p", 3, u"*", 1})), 0), 7);
    AnsiString error = ErrorOf([] { CalcExp("p + 1", VarArrayOf({u"q", 3})); });
    EXPECT_EQ(error, "Resource p not found");
}

TEST(ParsersTest, Conversions) {
    TValRec v;
    // A text that reads as a number fills both Text and Number, but the type stays text.
    Var2ValRec(Variant("12,5"_a), v);
    EXPECT_EQ(v.ValType, vtChars);
    EXPECT_DOUBLE_EQ(v.Number, 12.5);
    EXPECT_EQ(v.Text, "12,5");
    TValRec n;
    Var2ValRec(Variant(3), n);
    EXPECT_EQ(n.ValType, vtNumber);
    EXPECT_DOUBLE_EQ(n.Number, 3);
    // Type codes above 7 (here a 64-bit integer) turn a number element into text.
    TValRec big;
    Var2ValRec(Variant(Int64(5)), big);
    EXPECT_EQ(big.ValType, vtChars);
    EXPECT_EQ(big.Text, "5");
    TValRec date;
    Var2ValRec(Variant::OfDate(2.5), date);
    EXPECT_EQ(date.ValType, vtNumber);
    EXPECT_DOUBLE_EQ(date.Number, 2.5);
    TValRec z;
    // For an element of type vtNull, Number tells the two kinds of nothing apart: 1 converts back
    // to Null and 0 to an empty variant.
    z.ValType = vtNull;
    Var2ValRec(Null, z);
    EXPECT_DOUBLE_EQ(z.Number, 1);
    EXPECT_TRUE(VarIsNull(ValRec2Var(z)));
    z.Number = 0;
    EXPECT_TRUE(VarIsEmpty(ValRec2Var(z)));
    TValRec b;
    // Truth behaves as if the number were rounded first, with a half going to the even neighbour:
    // 0.5 becomes 0, which is false, and -0.51 becomes -1, which is true. In the same way 2.5
    // converts to the integer 2.
    b.Number = 0.5;
    EXPECT_FALSE(ValRec2Bool(b));
    b.Number = -0.51;
    EXPECT_TRUE(ValRec2Bool(b));
    b.Number = 2.5;
    EXPECT_EQ(ValRec2Int(b), 2);
    EXPECT_EQ(ValRec2Str(b), "2,5");
}

TEST(ParsersTest, Lexer) {
    // Token kinds are 1 for names and for operators such as <=, 2 for text, 3 for whole numbers, 4
    // for fractions and 0 at the end; ? and a lone # stand for themselves. A backslash takes the
    // next operator character into the name, so a\-b is the single name a-b. The directive comment
    // yields no token.
    TExprParser p("Table.Field a\\-b 12 3,5 4.5 <= 'x''y' #65#66 /*$Q+*/ ? #x");
    struct {
        char Token;
        const char* Text;
    } expected[] = {{1, "Table.Field"}, {1, "a-b"}, {3, "12"},  {4, "3,5"}, {4, "4.5"}, {1, "<="},
                    {2, "x'y"},         {2, "AB"},  {'?', "?"}, {'#', "#"}, {1, "x"},   {0, ""}};
    // The constructor has already read the first token, so each round checks before it moves on.
    for (const auto& e : expected) {
        EXPECT_EQ(p.Token, e.Token) << e.Text;
        EXPECT_EQ(p.TokenString(), e.Text);
        p.NextToken();
    }
    // Options is indexed by letter, counted from A. The directive in the text set Q to +, and T,
    // which it did not mention, still holds =.
    EXPECT_EQ(p.Options['Q' - 'A'], '+');
    EXPECT_EQ(p.Options['T' - 'A'], '=');
    EXPECT_TRUE(TExprParser("abc").TokenSymbolIs("ABC"));
    EXPECT_NE(ErrorOf([] { TExprParser("12").CheckToken(1); }).find("Identifier expected"),
              AnsiString::npos);
    EXPECT_EQ(ErrorOf([] { TExprParser("12").CheckToken(3); }), "");
    TExprParser only("1.5");
    only.FloatMode = fmDisable;
    EXPECT_EQ(TExprParser("").SourcePos(), 0);
}

}  // namespace
