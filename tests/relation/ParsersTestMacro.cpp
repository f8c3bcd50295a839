// SQL macro substitution (LookupSQLText) and the filter component.
#include <map>
#include <memory>

#include "core/zvSysConv.h"
#include "platform/classes/TypInfo.h"
#include "relation/Parsers.h"
#include "relation/ParsersTestSupport.h"

namespace {

// Answers from a table by name; records the kinds asked for.
struct TAnswers {
    std::map<AnsiString, AnsiString> Values;
    // One entry per request, in the order of the calls, such as "sP:B;" for parameter B.
    AnsiString Asked;
    AnsiString Get(const AnsiString& name, TSQLParamType type) {
        // The kind is an index into "SPX", so the letters must follow the order of the
        // TSQLParamType values. A new kind needs its own letter here.
        Asked += "spt"[0] + AnsiString(1, "SPX"[type]) + ":" + name + ";";
        // Parameters are answered without the table, so a test can tell them from macros: ~Id
        // gives ?Id even though Id has the value 5.
        if (type == sptParam) return "?" + name;
        // Uses find so that asking for an unknown name does not add it. Such a name gets an empty
        // text, which also switches a section off.
        auto it = Values.find(name);
        return it == Values.end() ? AnsiString() : it->second;
    }
    // The callback is bound to this object, which must outlive its use.
    TGetSQLValueProc Proc() { return TGetSQLValueProc::Of<&TAnswers::Get>(this); }
};

struct TMacroCase {
    const char* Name;
    const char* Text;
    const char* Expected;
    TMacroOptions Options;
};

const TMacroOptions kSec{moSections};

// A < removes the comma and blanks before an empty group, > those after it, and * works on both
// sides: "a, [<$B x] ,b" gives "a ,b", but with > it gives "a, b". An else group looks only at the
// group right before it. In "[$On x][$:B y][$: z]" the middle group is off, so z appears although
// x does too. After an unmatched ] the rest is copied as it stands, so @Id is not expanded there.
const TMacroCase kMacroCases[] = {
    {"empty template", "", "", {}},
    {"leading blanks removed", " \t\r\nselect 1", "select 1", {}},
    {"macro", "where Id = @Id", "where Id = 5", {}},
    {"macro of dotted name", "@T.Name", "tn", {}},
    {"character codes", "a@#13#10b", "a\r\nb", {}},
    {"escaped macro char", "\\@Id", "@Id", {}},
    {"backslash before an ordinary character stays", "a\\b", "a\\b", {}},
    {"double backslash without moDupEsc", "\\\\@Id", "\\@Id", {}},
    {"double backslash with moDupEsc", "\\\\@Id", "\\5", {moDupEsc}},
    {"parameter", "where Id = ~Id", "where Id = ?Id", {}},
    {"bracketed macro name", "@(x y)z", "bracketed", {}},
    {"unknown macro gives empty", "a@Unknown b", "a b", {}},
    {"empty name", "a@ b", "a b", {}},
    {"section off", "select a, b[$B, c] from t", "select a, b from t", kSec},
    {"section on", "select a, b[$On, c] from t", "select a, b, c from t", kSec},
    {"sections inactive without moSections", "a[$B x]", "a[$B x]", {}},
    {"tidy both sides when off", "where Y = 1 [* $B and X = @Id]", "where Y = 1", kSec},
    {"tidy kept when on", "where Y = 1 [* $On and X = @Id]", "where Y = 1  and X = 5", kSec},
    {"tidy before only", "a, [<$B x] ,b", "a ,b", kSec},
    {"nested empty groups tidy within their level", "x, [<[<$B y]] z", "x z", kSec},
    {"nested empty group keeps the outer content", "x, [<a [<$B y]] z", "x, a z", kSec},
    {"tidy after only", "a, [>$B x] ,b", "a, b", kSec},
    {"negated switch on empty", "[$!B x]", " x", kSec},
    {"negated switch on value", "[$!On x]", "", kSec},
    {"else after off", "[$B x][$: y]", " y", kSec},
    {"else after on", "[$On x][$: y]", " x", kSec},
    {"colon name is the switch name", "[$B x][$:y]", "", kSec},
    {"else-if chain, first on", "[$On x][$:B y][$: z]", " x z", kSec},
    {"else-if chain, first off, second on", "[$B x][$:On y][$: z]", " y", kSec},
    {"else-if chain, all off", "[$B x][$:B y][$: z]", " z", kSec},
    {"format of a group", "[$%F[1;2]]", "1-2", kSec},
    {"format ends with an on switch without %", "[$%F[1;2]$On[3;4]]", "1-23;4", kSec},
    {"expression switch true", "[$(N > 1) big]", " big", kSec},
    {"expression switch false", "[$(N > 5) big]", "", kSec},
    {"expression switch null test", "[$(Nil IS NULL) none]", " none", kSec},
    {"expression switch text", "[$(Word = 'abc') yes]", " yes", kSec},
    {"switch at level 0 removes the rest", "a $B b ] c", "a  c", kSec},
    {"switch at level 0 to the end", "a $B b c", "a ", kSec},
    {"unmatched ] ends the scan", "a ] @Id", "a  @Id", kSec},
    {"unbalanced [ runs to the end", "a [$On b @Id", "a  b 5", kSec},
    {"escaped brackets", "\\[a\\] \\$b", "[a] $b", kSec},
    {"quoted macro expanded without moSkipString", "'@Id'", "'5'", {}},
    {"quoted macro kept with moSkipString", "'@Id' @Id", "'@Id' 5", {moSkipString}},
    {"commented macro kept with moSkipComment", "/* @Id */ @Id", "/* @Id */ 5", {moSkipComment}},
    {"brackets in removed quotes do not count", "[$B 'x]' y] z", " z", {moSections, moSkipString}},
    {"recursion expands again", "@Other", "5", {moRecurse}},
    {"no recursion keeps the value", "@Other", "@Id", {}},
    {"recursion stays on the parameter", "~Id", "?Id", {moRecurse}},
};

TEST(ParsersMacroTest, Templates) {
    for (const TMacroCase& c : kMacroCases) {
        TAnswers a;
        // B and Unknown are left out on purpose, since rows need names with an empty value. On
        // works as a switch because its value is not empty. A bracketed name runs on past the
        // closing bracket, so the key is "(x y)z" as a whole.
        a.Values = {{"Id", "5"},    {"T.Name", "tn"},        {"On", "1"},
                    {"F", "%s-%s"}, {"(x y)z", "bracketed"}, {"Other", "@Id"},
                    {"N", "3"},     {"Nil", "null"},         {"Word", "abc"}};
        AnsiString r;
        AnsiString error = ErrorOf([&] { r = LookupSQLText(c.Text, '@', a.Proc(), c.Options); });
        ASSERT_EQ(error, "") << c.Name;
        EXPECT_EQ(r, c.Expected) << c.Name;
    }
}

TEST(ParsersMacroTest, KindsAskedAndNoCallback) {
    TAnswers a;
    LookupSQLText("@A ~B [$C x]", '@', a.Proc(), {moSections});
    // The names are asked for from left to right, and a section switch has a kind of its own, X,
    // apart from macros and parameters.
    EXPECT_EQ(a.Asked, "sS:A;sP:B;sX:C;");
    // Without a callback both macros and parameters become the text null, not an empty text.
    EXPECT_EQ(LookupSQLText("a = @A and b = ~B", '@', TGetSQLValueProc(), {}),
              "a = null and b = null");
}

// The value of Self contains Self again, so expansion would never end without the cap. The message
// must name the function and the cap.
TEST(ParsersMacroTest, RecursionIsCapped) {
    TAnswers a;
    a.Values = {{"Self", "x@Self"}};
    AnsiString error = ErrorOf([&] { LookupSQLText("@Self", '@', a.Proc(), {moRecurse}); });
    EXPECT_NE(error.find("LookupSQLText: "), AnsiString::npos) << Utf8Of(error);
    EXPECT_NE(error.find(IntToStr(MacroMaxExpansions)), AnsiString::npos);
    // A chain as long as the cap expands.
    a.Values.clear();
    // Each link costs one expansion. With a cap of 3 the chain would be M0, M1, M2 and then "end",
    // which is exactly three.
    for (Integer i = 0; i < MacroMaxExpansions - 1; ++i)
        a.Values["M" + IntToStr(i)] = "@M" + IntToStr(i + 1);
    a.Values["M" + IntToStr(MacroMaxExpansions - 1)] = "end";
    EXPECT_EQ(LookupSQLText("@M0", '@', a.Proc(), {moRecurse}), "end");
    // Makes the chain one link longer, so it needs one expansion more than the cap and must fail.
    a.Values["M" + IntToStr(MacroMaxExpansions - 1)] = "@M" + IntToStr(MacroMaxExpansions);
    a.Values["M" + IntToStr(MacroMaxExpansions)] = "end";
    EXPECT_NE(ErrorOf([&] { LookupSQLText("@M0", '@', a.Proc(), {moRecurse}); }), "");
}

// Nesting that is too deep must end in an ordinary error. The exact limit is left open: 200 levels
// must work and 100000 must not. Brackets without a switch simply disappear, so only x remains.
TEST(ParsersMacroTest, GroupNestingIsBounded) {
    AnsiString deep = AnsiString(100000, '[') + "x";
    AnsiString error = ErrorOf([&] { LookupSQLText(deep, '@', TGetSQLValueProc(), {moSections}); });
    EXPECT_NE(error.find("глубже"_a), AnsiString::npos) << Utf8Of(error);
    AnsiString ok = AnsiString(200, '[') + "x" + AnsiString(200, ']');
    EXPECT_EQ(LookupSQLText(ok, '@', TGetSQLValueProc(), {moSections}), "x");
}

// Items reach the format as texts, so %d does not accept the item 1. A format with more specifiers
// than items is an error as well.
TEST(ParsersMacroTest, FormatErrorsRaise) {
    TAnswers a;
    a.Values = {{"F", "%d"}, {"G", "%s %s"}};
    EXPECT_NE(
        ErrorOf([&] { LookupSQLText("[$%F[1]]", '@', a.Proc(), {moSections}); }).find("invalid"),
        AnsiString::npos);
    EXPECT_NE(ErrorOf([&] {
                  LookupSQLText("[$%G[1]]", '@', a.Proc(), {moSections});
              }).find("No argument"),
              AnsiString::npos);
    // Items past the eighth are not passed.
    a.Values = {{"F", "%s%s%s%s%s%s%s%s"}};
    EXPECT_EQ(LookupSQLText("[$%F[1;2;3;4;5;6;7;8;9]]", '@', a.Proc(), {moSections}), "12345678");
}

// ---- TFilter --------------------------------------------------------------------------------

struct TFilterData {
    std::map<AnsiString, Variant> Values;
    std::map<AnsiString, AnsiString> Params;
};

// Builds a filter that reads its data and parameters from d. The handlers keep a reference to d,
// so it must live longer than the filter; the tests declare it first for that reason.
std::unique_ptr<TFilter> MakeFilter(TFilterData& d) {
    auto f = std::make_unique<TFilter>(nullptr);
    // Hands out the address of the Variant inside the map as an opaque handle, which
    // OnGetDataValue casts back. This works because a std::map does not move its elements when
    // others are added. An unknown name gives nullptr.
    f->OnLinkData = [&d](TObject*, const AnsiString& ident, bool& isChars) -> Pointer {
        auto it = d.Values.find(ident);
        if (it == d.Values.end()) return nullptr;
        isChars = VarType(it->second) == varString;
        return &it->second;
    };
    f->OnGetDataValue = [](TObject*, Pointer data, Word) {
        return data ? *static_cast<Variant*>(data) : Null;
    };
    f->OnLinkParam = [&d](TObject*, const AnsiString& name, TSQLParamType) {
        // operator[] adds a missing parameter with an empty text, so asking for an unknown name is
        // not an error here.
        return d.Params[name];
    };
    return f;
}

// A filter is valid when all its clauses are, and so also when it has none. A clause must give
// exactly 1: x alone is 2 and fails. Texts compare without case, so "abc" equals 'ABC'. In the
// last row Off is empty, which drops the section and leaves x > 1, true for 2.
TEST(ParsersFilterTest, Validity) {
    struct {
        const char* Name;
        std::vector<const char*> Clauses;
        bool Valid;
    } cases[] = {
        {"no clauses", {}, true},
        {"all valid", {"x > 1", "s = 'ABC'"}, true},
        {"one invalid", {"x > 1", "x > 5"}, false},
        {"2 is not exactly 1", {"x"}, false},
        {"parameter", {"x = :P"}, true},
        {"section off", {"x > 1 [$Off AND x > 9]"}, true},
    };
    for (const auto& c : cases) {
        TFilterData d;
        d.Values = {{"x", Variant(2)}, {"s", Variant("abc"_a)}};
        d.Params = {{"P", "2"}, {"Off", ""}};
        auto f = MakeFilter(d);
        // All clauses get the same name, which is accepted, and each of them still counts.
        for (const char* text : c.Clauses) f->AddFilter("c", text);
        f->Prepare();
        EXPECT_EQ(f->Valid(), c.Valid) << c.Name;
    }
}

TEST(ParsersFilterTest, ClausesAndErrors) {
    TFilterData d;
    d.Values = {{"x", Variant(1)}};
    auto f = MakeFilter(d);
    f->AddFilter("First", "x = 1");
    f->AddFilter("Empty", "");
    f->AddFilter("Второй"_a, "x = 2");
    // Three clauses were passed in, but the one with an empty text is not added. The test stops
    // here on a wrong count because the index checks below depend on it.
    ASSERT_EQ(f->Clauses()->Count(), 2);
    // The expression is held as a list of lines, and its Text ends each line with a line break.
    EXPECT_EQ(f->ClauseByName("FIRST")->Expression()->Text(), "x = 1\r\n");
    // Names are matched without case, for Cyrillic letters too.
    EXPECT_EQ(f->ClauseByName("второй"_a), f->Clauses()->GetIndexClause(1));
    EXPECT_EQ(f->Clauses()->GetIndexClause(1)->DisplayName(), "Второй"_a);
    EXPECT_EQ(ErrorOf([&] { f->ClauseByName("none"); }),
              "TFilter.ClauseByName: Выражение с именем \"none\" не найдено"_a);
    EXPECT_EQ(ErrorOf([&] { f->Clauses()->GetIndexClause(2); }),
              "TClauses.GetIndexClause: Выражение с индексом \"2\" не найдено"_a);
    EXPECT_EQ(ErrorOf([&] { f->Clauses()->GetIndexClause(-1); }),
              "TClauses.GetIndexClause: Выражение с индексом \"-1\" не найдено"_a);
    // A clause never prepared is not valid.
    EXPECT_FALSE(f->ClauseByName("First")->Valid());
    f->Prepare();
    EXPECT_TRUE(f->ClauseByName("First")->Valid());
    EXPECT_FALSE(f->ClauseByName("Второй"_a)->Valid());
    // Without OnLinkParam a parameter becomes an error text that does not compile.
    f->OnLinkParam = nullptr;
    // Adding a clause does not compile it, so the bad parameter raises nothing until Prepare is
    // called.
    f->AddFilter("Param", "x = :P");
    EXPECT_EQ(f->LookupParams("P", sptSimple), "Ошибка параметра \"P\""_a);
    EXPECT_NE(
        ErrorOf([&] { f->ClauseByName("Param")->Prepare(); }).find("Не корректное выражение"_a),
        AnsiString::npos);
    // Assigning lines copies them, nil clears them.
    TStringList lines;
    lines.Add("x = 1");
    // The filter owns the clause, so this pointer must not be used after Clear.
    TClause* c = f->ClauseByName("First");
    c->SetExpression(&lines);
    lines.Clear();
    EXPECT_EQ(c->Expression()->Count(), 1);
    c->SetExpression(nullptr);
    EXPECT_EQ(c->Expression()->Count(), 0);
    // Reads the property by name through the type information, so Tag must stay published.
    EXPECT_EQ(GetPropValue(c, "Tag"), Variant(0));
    f->Clear();
    EXPECT_EQ(f->Clauses()->Count(), 0);
    // With no clauses left the filter is valid again, without another Prepare.
    EXPECT_TRUE(f->Valid());
}

}  // namespace
