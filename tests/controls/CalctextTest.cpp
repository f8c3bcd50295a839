// The expression evaluator: expressions and their values as a table, invalid texts, the
// errors of division by zero and of variables that refer back to themselves, and the
// variable managers.
#include <gtest/gtest.h>

#include <cmath>

#include "controls/Calctext.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Numbers.h"

using enum TCalcConst;

namespace {

// Calctext_Init and Calctext_Done bracket each test, and the default variables are emptied on the
// way in, so no test sees definitions left by another.
struct TCalctext : ::testing::Test {
    void SetUp() override {
        Calctext_Init();
        DefaultVariables()->Clear();
    }
    void TearDown() override { Calctext_Done(); }
};

TEST_F(TCalctext, ExpressionsAndTheirValues) {
    struct Case {
        const char* text;
        double want;
    };
    // The comparison binds tighter than the sum: "1+1<3" is 1 + (1<3) = 2. A colon is integer
    // division, "^" the remainder and "%" a percentage, so "200%15" is 30. The comma is the
    // decimal sign, blanks inside a number are dropped, and evaluation ends at an equals sign. A
    // line break between two values adds them, and an unknown variable counts as 0.
    const Case cases[] = {
        {"2+3*4", 14},  {"1+1<3", 2},   {"2*-3", -6},    {"7^3", 1},          {"7:2", 3},
        {"200%15", 30}, {"-5#0", 5},    {"5#0", 0},      {"10#4", 0},         {"12#4", 12},
        {"2=3", 2},     {"1 2", 12},    {"1 000", 1000}, {"2,5*2", 5},        {"(1+2)*3", 9},
        {"-(2+3)", -5}, {"--2", 2},     {"+-+2", -2},    {"2*(3+(4-1))", 12}, {"10/4", 2.5},
        {"6&3", 2},     {"6|3", 7},     {"3?3", 1},      {"3>4", 0},          {"2,5#3", 3},
        {"-2,5#3", -3}, {"2,4#1", 2.4}, {"-2#1", 0},     {"8-2-1", 5},        {"2*3*4", 24},
        {"1+2\r\n", 3}, {"x", 0},       {"1\n2", 3},
    };
    for (const Case& c : cases) {
        // The flag starts out as true, so the check fails unless the evaluator clears it itself.
        bool error = true;
        const Extended v = ExpressionToFloat(c.text, error);
        EXPECT_FALSE(error) << c.text;
        EXPECT_NEAR(double(v), c.want, 1e-12) << c.text;
    }
}

TEST_F(TCalctext, InvalidTextsGiveTheErrorFlag) {
    for (const char* text : {"2*", "(1+2", "1+2)", "*2", "2**3", "1(2)", "(1)2", "2+", "()", "1$2",
                             "1,2,3", "2x", "", "a+(", "((1)"}) {
        // Here the flag starts as false and must be raised. Bad syntax gives 0 and the flag with
        // no exception, and ExpressionToStr hands the text back unchanged.
        bool error = false;
        EXPECT_EQ(ExpressionToFloat(text, error), 0) << text;
        EXPECT_TRUE(error) << text;
        EXPECT_EQ(ExpressionToStr(text), text);
    }
    EXPECT_EQ(GetValueList("2*="), nullptr);
}

TEST_F(TCalctext, TokenListKinds) {
    // The caller owns the returned list, hence the unique_ptr.
    std::unique_ptr<TStringList> list(GetValueList("-x1*(2,5)="));
    ASSERT_TRUE(list);
    // Plus and minus share the kind ivSum, also as a leading sign, and "2,5" is a single value
    // token.
    const TCalcConst want[] = {ivSum, ivVar, ivMul, ivLBr, ivVal, ivRBr, ivEqv};
    ASSERT_EQ(list->Count(), 7);
    for (Integer i = 0; i < 7; ++i) EXPECT_EQ(TokenKind(list.get(), i), want[i]) << i;
    EXPECT_EQ(list->Strings(1), "x1");
    EXPECT_EQ(ListToFloat(nullptr, nullptr), 0);
}

// Unlike bad syntax, a zero divisor raises: EInvalidOp for 0/0 and EZeroDivide for the others,
// including the remainder.
TEST_F(TCalctext, DivisionByZeroRaises) {
    bool error = false;
    EXPECT_THROW(ExpressionToFloat("1/0", error), EZeroDivide);
    EXPECT_THROW(ExpressionToFloat("0/0", error), EInvalidOp);
    EXPECT_THROW(ExpressionToFloat("5:0", error), EZeroDivide);
    EXPECT_THROW(ExpressionToFloat("5^0", error), EZeroDivide);
    EXPECT_THROW(ExpressionToFloat("5:0,5", error), EZeroDivide);  // the integer part of 0.5 is 0
    EXPECT_EQ(ExpressionToFloat("5/0,5", error), 10);
}

TEST_F(TCalctext, VariablesFromTheManager) {
    // A variable is a line of name and expression, and the expression may use other variables: x
    // is 6, y is x + 1 = 7, so "y*2" is 14. A broken or empty definition counts as 0 without
    // raising the flag, and names ignore case.
    TStrings* v = DefaultVariables();
    v->Add("x=2*3");
    v->Add("y=x+1");
    v->Add("bad=2*");
    v->Add("empty=");
    struct Case {
        const char* text;
        double want;
    };
    const Case cases[] = {{"x+1", 7},     {"y*2", 14},      {"bad+1", 1},
                          {"empty+4", 4}, {"unknown+1", 1}, {"X", 6}};
    for (const Case& c : cases) {
        bool error = true;
        EXPECT_NEAR(double(ExpressionToFloat(c.text, error)), c.want, 1e-12) << c.text;
        EXPECT_FALSE(error) << c.text;
    }
    // The default list still says x is 6, so the result 5 shows that the manager passed in is the
    // one asked.
    TVarManager own;
    own.Variables()->Add("x=5");
    bool error = true;
    EXPECT_EQ(ExpressionToFloatEx("x", error, &own), 5);
    EXPECT_EQ(ExpressionToStrEx("x*2", &own), "10");
}

TEST_F(TCalctext, SelfReferenceEndsWithAClearError) {
    struct Case {
        const char* name;
        std::vector<const char*> lines;
        const char* text;
    };
    const Case cases[] = {
        {"directly", {"a=a+1"}, "a"},
        {"through others", {"a=b*2", "b=c", "c=a-1"}, "a+1"},
        {"inside brackets", {"a=(1+a)"}, "2*a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultVariables()->Clear();
        for (const char* l : c.lines) DefaultVariables()->Add(l);
        bool error = false;
        // The exception is caught by hand because its message is checked too, and the flag is read
        // after the throw.
        try {
            ExpressionToFloat(c.text, error);
            ADD_FAILURE() << "no error";
        } catch (const ECalcError& e) {
            EXPECT_NE(AnsiString(e.Message()).find("ссылается сама на себя"_a), AnsiString::npos);
        }
        EXPECT_TRUE(error);
        // The depth counter is back at 0: a sound expression evaluates afterwards.
        EXPECT_EQ(ExpressionToFloat("1+1", error), 2);
    }
    // A chain as deep as the bound allows still evaluates.
    DefaultVariables()->Clear();
    // Each variable adds 1 to the next and the last is 1, so with a bound of N the N variables
    // from v0 to v(N-1) sum to N.
    for (Integer i = 0; i < MaxCalcVarDepth - 1; ++i)
        DefaultVariables()->Add("v" + IntToStr(i) + "=v" + IntToStr(i + 1) + "+1");
    DefaultVariables()->Add("v" + IntToStr(MaxCalcVarDepth - 1) + "=1");
    bool error = true;
    EXPECT_EQ(ExpressionToFloat("v0", error), MaxCalcVarDepth);
    DefaultVariables()->Add("v" + IntToStr(MaxCalcVarDepth - 1) + "=v" + IntToStr(MaxCalcVarDepth));
    // The first N - 1 lines define v0 to v(N-2), so this index is the old line that ended the
    // chain. Removing it leaves the new one, which leads on to one more variable and takes the
    // chain one step past the bound.
    DefaultVariables()->Delete(MaxCalcVarDepth - 1);
    DefaultVariables()->Add("v" + IntToStr(MaxCalcVarDepth) + "=1");
    EXPECT_THROW(ExpressionToFloat("v0", error), ECalcError);
}

}  // namespace
