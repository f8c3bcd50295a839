// The lexer: lexeme tables in both vocabularies, directives, defines and switches, the
// read-ahead with save and restore, splicing, and the parser's errors with their positions.
#include "platform/rtl/Locale.h"
#include "script/ZARTools.h"

namespace {

// Expected texts need the same conversion as the input; otherwise a Cyrillic letter would be two
// bytes on one side and one on the other.
AnsiString A(const char* utf8) {
    return AnsiFromUtf8(utf8);
}

// Indexed directly by the lexeme kind, so the names must stay in the order of the enumeration:
// Symbol is entry 3 because lkSymbol has that value. A kind added in the middle needs its name at
// the same place, or the later ones are printed wrongly.
const char* const kKindNames[] = {
    "Empty",      "Error",       "Number",     "Symbol",  "Operator", "String", "LBracket",
    "RBracket",   "Termination", "ParamBreak", "LArray",  "RArray",   "Dot",    "Diap",
    "LBlock",     "RBlock",      "IF",         "Else",    "While",    "For",    "Do",
    "Assignment", "Then",        "Var",        "Colon",   "Proc",     "To",     "Downto",
    "Const",      "Include",     "Try",        "Finally", "Except",   "Raise",  "Case",
    "Of",         "With",        "Break",      "Forward", "Local",    "Return"};

// Keeps a copy of the lexeme, because the sink gets it by reference and the parser moves on.
struct TMessage {
    AnsiString Text;
    TCompileMessageKind Kind;
    TLexeme At;
};

// A parser with a collecting message sink. The text is UTF-8 and read in the given set.
struct TLex {
    // With a null set no language statement is added, and the text is read in the parser's default
    // vocabulary. The hook is asked for names that the text does not define.
    explicit TLex(const char* utf8, const char* set = "Eng", TParseDefineStr hook = nullptr) {
        AnsiString text = A(utf8);
        if (set) text = AnsiString("language ") + set + ";" + text;
        // The sink is connected before anything is read: the language statement above is
        // scanned at construction, so construct on an empty text and splice.
        parser = std::make_unique<TParser>("", std::move(hook));
        // The sink captures this object's address, so a TLex must stay where it was built and not
        // be copied or moved.
        parser->OnMessage = [this](const AnsiString& m, TCompileMessageKind k, const TLexeme& l) {
            messages.push_back({m, k, l});
        };
        // Everything is scanned from here, with the sink in place, so even an error in the very
        // first lexeme is collected.
        parser->IncludeText(text);
        // Length of the added statement: 9 for "language " plus 3 for the set plus 1 for the
        // semicolon is 13. It is taken off the reported positions, so tests count from the start
        // of their own text.
        prefix = set ? Integer(AnsiString("language ").size() + strlen(set) + 1) : 0;
    }
    // Every lexeme to the end, as "Kind(text)" joined by blanks.
    AnsiString All() {
        // Starts at the current lexeme and uses the parser up: a second call gives an empty string
        // unless the state was restored in between.
        AnsiString r;
        // The guard keeps a parser that fails to advance from hanging the test run; after 1000
        // lexemes the comparison fails instead.
        for (int guard = 0; !parser->AtEnd && guard < 1000; ++guard) {
            if (!r.empty()) r += ' ';
            r += kKindNames[parser->Current.Kind];
            r += "(" + parser->Current.Text + ")";
            parser->NextLexeme();
        }
        return r;
    }
    // Writes each message as kind letter, colon, text, @start/line, joined by " | ". The second
    // number is a line counted from 0, unlike the end position that the compile tests print.
    AnsiString Messages() const {
        AnsiString r;
        for (const TMessage& m : messages) {
            if (!r.empty()) r += " | ";
            // Picks the letter by the numeric kind, so error, warning and hint must be 0, 1 and 2.
            r += "EWH"[m.Kind];
            r += ":" + m.Text + "@" + std::to_string(m.At.StartPos - prefix) + "/" +
                 std::to_string(m.At.Line);
        }
        return r;
    }
    std::unique_ptr<TParser> parser;
    std::vector<TMessage> messages;
    Integer prefix = 0;
};

// One text with the lexemes and the messages expected from it. An empty Messages means that the
// lexer must stay silent, not that messages are ignored.
struct TLexCase {
    const char* Name;
    const char* Set;
    const char* Text;
    const char* Want;
    const char* Messages;
};

// The name is added to both checks because a table runs as a single test, and a failure would not
// say otherwise which row it belongs to.
void RunCases(const TLexCase* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const TLexCase& c = cases[i];
        // A fresh lexer per row, so defines, switches and vocabulary cannot leak into the next
        // one.
        TLex l(c.Text, c.Set);
        // Has to come before the check of the messages: they are collected while All moves through
        // the text.
        EXPECT_EQ(l.All(), A(c.Want)) << c.Name;
        EXPECT_EQ(l.Messages(), A(c.Messages)) << c.Name;
    }
}

TEST(ZarLex, Lexemes) {
    const TLexCase cases[] = {
        {"keywords any case", "Eng", "BEGIN x := 1; End",
         "LBlock(BEGIN) Symbol(x) Assignment(:=) Number(1) Termination(;) RBlock(End)", ""},
        {"russian begin", "Rus", "НАЧАЛО начало Начало",
         "LBlock(НАЧАЛО) LBlock(начало) LBlock(Начало)", ""},
        {"russian word in english", "Eng", "начало begin", "Symbol(начало) LBlock(begin)", ""},
        {"english word in russian", "Rus", "begin конец", "Symbol(begin) RBlock(конец)", ""},
        {"colon and assignment", "Eng", "a:integer:=b",
         "Symbol(a) Colon(:) Symbol(integer) Assignment(:=) Symbol(b)", ""},
        {"range", "Eng", "1..10", "Number(1) Diap(..) Number(10)", ""},
        {"float", "Eng", "1.5 2. 3.4.5",
         "Number(1.5) Number(2.) Number(3.4) Symbol(%) Dot(.) Number(5)", ""},
        {"hex", "Eng", "$FF $ $1g", "Number($FF) Number($) Number($1) Symbol(g)", ""},
        {"operator runs", "Eng", "a<>b<=c>=d<<e>>f",
         "Symbol(a) Operator(<>) Symbol(b) Operator(<=) Symbol(c) Operator(>=) Symbol(d) "
         "Operator(<<) Symbol(e) Operator(>>) Symbol(f)",
         ""},
        {"minus never continues", "Eng", "x=-1 a+-b",
         "Symbol(x) Operator(=) Operator(-) Number(1) Symbol(a) Operator(+) Operator(-) Symbol(b)",
         ""},
        {"bang starts a run", "Eng", "!a != b", "Operator(!) Symbol(a) Operator(!=) Symbol(b)", ""},
        {"word operators are identifiers", "Eng", "a AND b MOD c in d",
         "Symbol(a) Symbol(AND) Symbol(b) Symbol(MOD) Symbol(c) Symbol(in) Symbol(d)", ""},
        {"identifier characters", "Rus", "_a1 @F Сумма_2 яЯ",
         "Symbol(_a1) Symbol(@F) Symbol(Сумма_2) Symbol(яЯ)", ""},
        {"with object", "Eng", "(.Name)", "LBracket(() Symbol(%) Dot(.) Symbol(Name) RBracket())",
         ""},
        {"dot after index", "Eng", "A[1].Name",
         "Symbol(A) LArray([) Number(1) RArray(]) Symbol(%) Dot(.) Symbol(Name)", ""},
        {"dot after call", "Eng", "f(x).y a.b",
         "Symbol(f) LBracket(() Symbol(x) RBracket()) Dot(.) Symbol(y) Symbol(a) Dot(.) Symbol(b)",
         ""},
        {"dot after end", "Eng", "end.", "RBlock(end) Symbol(%) Dot(.)", ""},
        {"dot at start", "Eng", ".x", "Symbol(%) Dot(.) Symbol(x)", ""},
        {"percent", "Eng", "%.x", "Symbol(%) Dot(.) Symbol(x)", ""},
        {"punctuation", "Eng", "( ) ; , [ ] .. .",
         "LBracket(() RBracket()) Termination(;) ParamBreak(,) LArray([) RArray(]) Diap(..) "
         "Symbol(%) Dot(.)",
         ""},
        {"strings", "Eng", "'a' x \"b'c\"", "String(a) Symbol(x) String(b'c)", ""},
        {"codes join", "Eng", "'A'#13#10'B'", "String(A\r\nB)", ""},
        {"hex code", "Eng", "#$41#66", "String(AB)", ""},
        {"implicit concatenation", "Eng", "'A' 'B' \"C\"", "String(ABC)",
         "H:Неявная конкатенация строк@7/0"},
        {"no doubling escape", "Eng", "'it''s'", "String(its)", "H:Неявная конкатенация строк@7/0"},
        {"code then quote", "Eng", "#65'B' 'C'", "String(ABC)", ""},
        {"comments", "Eng", "a // one\nb /* two\nthree */ c/**/d",
         "Symbol(a) Symbol(b) Symbol(c) Symbol(d)", ""},
        {"open comment", "Eng", "a /* no end", "Symbol(a)", ""},
        {"slash operator", "Eng", "a/b", "Symbol(a) Operator(/) Symbol(b)", ""},
        {"run eats a comment start", "Eng", "a:=/*c*/b",
         "Symbol(a) Operator(:=/*) Symbol(c) Operator(*/) Symbol(b)", ""},
        {"keyword kinds in english", "Eng",
         "begin end if else while for do := then var : function to downto const include try "
         "finally except raise case of with break forward local return",
         "LBlock(begin) RBlock(end) IF(if) Else(else) While(while) For(for) Do(do) Assignment(:=) "
         "Then(then) Var(var) Colon(:) Proc(function) To(to) Downto(downto) Const(const) "
         "Include(include) Try(try) Finally(finally) Except(except) Raise(raise) Case(case) Of(of) "
         "With(with) Break(break) Forward(forward) Local(local) Return(return)",
         ""},
        {"keyword kinds in russian", "Rus",
         "начало конец если иначе пока от делать := тогда переменные : функция до назад константы "
         "включить попытка обязательно неудача ошибка выбрать из для прервать будущая локальная "
         "возврат",
         "LBlock(начало) RBlock(конец) IF(если) Else(иначе) While(пока) For(от) Do(делать) "
         "Assignment(:=) Then(тогда) Var(переменные) Colon(:) Proc(функция) To(до) Downto(назад) "
         "Const(константы) Include(включить) Try(попытка) Finally(обязательно) Except(неудача) "
         "Raise(ошибка) Case(выбрать) Of(из) With(для) Break(прервать) Forward(будущая) "
         "Local(локальная) Return(возврат)",
         ""},
        {"language switch", "Eng", "begin language Rus; begin начало конец",
         "LBlock(begin) Symbol(begin) LBlock(начало) RBlock(конец)", ""},
        {"language any case, comments around", "Rus", "LANGUAGE /*x*/ eng // y\n ; begin",
         "LBlock(begin)", ""},
        {"language twice", "Eng", "language Rus; language Eng; begin", "LBlock(begin)", ""},
    };
    RunCases(cases, std::size(cases));
}

TEST(ZarLex, Errors) {
    // Scanning goes on after each error. A bad character leaves an Error lexeme with empty text,
    // an unterminated string still gives a String with what was read, and an unknown language
    // keeps the vocabulary in force, so begin stays a keyword after "language Fra;". Codes are
    // checked against one byte: #255 is accepted and #256 is reported at 4, where it starts.
    const TLexCase cases[] = {
        {"unterminated string", "Eng", "x 'abc\ndef", "Symbol(x) String(abc\ndef)",
         "E:Незаконченная строка@2/0"},
        {"form feed", "Eng", "a\n\fb", "Symbol(a) Error() Symbol(b)",
         "E:Недопустимый символ \"\f\"@2/1"},
        {"yo is no letter", "Rus", "ёж", "Error() Symbol(ж)", "E:Недопустимый символ \"ё\"@0/0"},
        {"vertical bar", "Eng", "a|b", "Symbol(a) Error() Symbol(b)",
         "E:Недопустимый символ \"|\"@1/0"},
        {"brace", "Eng", "{x}", "Error() Symbol(x) Error()",
         "E:Недопустимый символ \"{\"@0/0 | E:Недопустимый символ \"}\"@2/0"},
        {"code without digits", "Eng", "#x", "Error() Symbol(x)",
         "E:Недопустимый символ \"#\"@0/0"},
        {"code above 255", "Eng", "#255#256", "String(я) Error()",
         "E:Недопустимый символ \"#256\"@4/0"},
        {"language without name", "Eng", "language ; x", "Termination(;) Symbol(x)",
         "E:Ожидается идентификатор языка@9/0"},
        {"language unknown", "Eng", "language Fra; begin", "LBlock(begin)",
         "E:Язык с именем \"Fra\" не найден@9/0"},
        {"language without semicolon", "Eng", "language Rus начало", "LBlock(начало)",
         "E:Отсутствует идентификатор(ы): ;@13/0"},
        {"language at end", "Eng", "language", "", "E:Ожидается идентификатор языка@8/0"},
    };
    RunCases(cases, std::size(cases));
}

TEST(ZarLex, WithoutSinkErrorsRaise) {
    // The constructor already reads the first lexemes, so the exception comes out of the
    // construction itself.
    EXPECT_THROW(TParser("language Fra;"), EZARCompileError);
    EXPECT_THROW(TParser("'abc"), EZARCompileError);
    // Reading a and b is fine; the open string comes one lexeme later and is met only when the
    // parser advances.
    TParser p("a b 'x");
    EXPECT_THROW(p.NextLexeme(), EZARCompileError);
    // Hints and warnings without a sink are dropped.
    TParser h("'a' 'b' /$Q+$/ c");
    // Joining the two strings and the unknown switch Q would each give a hint; with no sink
    // neither of them stops the parser.
    EXPECT_EQ(h.Current.Text, "ab");
    try {
        // No language statement here, so recognising the Russian directive word also shows that
        // the default vocabulary is the Russian one.
        TParser(A("x /$конец$/"));
        ADD_FAILURE() << "no error";
    } catch (const EZARCompileError& e) {
        // The exception carries the plain text without a position.
        EXPECT_EQ(e.Message(), A("Неверное определение \"конец\""));
    }
}

TEST(ZarLex, Positions) {
    // The string contains a line break, and x is preceded by an empty line, so that positions and
    // line numbers have to be counted separately.
    TLex l("ab\n 'c\nd' +\n\n x", "Eng");
    struct Want {
        TLexemeKind Kind;
        Integer Start, End, Line;
    } want[] = {
        {lkSymbol, 0, 2, 0}, {lkString, 4, 9, 2}, {lkOperator, 10, 11, 2}, {lkSymbol, 14, 15, 4}};
    for (const Want& w : want) {
        const TLexeme& c = l.parser->Current;
        EXPECT_EQ(c.Kind, w.Kind);
        EXPECT_EQ(c.StartPos - l.prefix, w.Start);
        EXPECT_EQ(c.EndPos - l.prefix, w.End);
        EXPECT_EQ(c.Line, w.Line);
        // The end is reached after the fourth step, which the checks behind the loop rely on.
        l.parser->NextLexeme();
    }
    EXPECT_TRUE(l.parser->AtEnd);
    EXPECT_TRUE(l.parser->GetEndOfText());
    EXPECT_EQ(l.parser->Current.Kind, lkEmpty);
}

TEST(ZarLex, Directives) {
    // Skipped text is scanned roughly: comments are passed over, so an end directive inside one
    // does not close the block, but strings are not recognised. In the row about strings the block
    // therefore ends inside the quotes, and the remaining quote opens a string that is never
    // closed. A switch directive drops the rest of its line, which is why switches in these tests
    // are followed by a line break; define and if leave the line alone. A word that is no known
    // directive is not swallowed but read as ordinary lexemes.
    const TLexCase cases[] = {
        {"define and if", "Eng", "/$define DEBUG$/ /$if DEBUG|TEST$/ x /$else$/ y /$end$/ z",
         "Symbol(x) Symbol(z)", ""},
        {"define zero", "Eng", "/$define DEBUG=0$/ /$if DEBUG|TEST$/ x /$else$/ y /$end$/ z",
         "Symbol(y) Symbol(z)", ""},
        {"define empty value", "Eng", "/$define A=$/ /$if A$/ x /$else$/ y /$end$/", "Symbol(y)",
         ""},
        {"second name defined", "Eng", "/$define B = 2 $/ /$if A | B$/ x /$end$/", "Symbol(x)", ""},
        {"redefine", "Eng", "/$define A$/ /$define a=0$/ /$if A$/ x /$end$/ y", "Symbol(y)", ""},
        {"negation", "Eng", "/$define A$/ /$if !A$/ x /$else$/ y /$end$/", "Symbol(y)", ""},
        {"negation with nothing defined", "Eng", "/$if !A$/ x /$end$/ /$if A$/ y /$end$/",
         "Symbol(x)", ""},
        {"empty condition", "Eng", "/$define A$/ /$if$/ x /$end$/ y", "Symbol(y)", ""},
        {"nested skip", "Eng", "/$if A$/ a /$if B$/ b /$else$/ c /$end$/ d /$else$/ e /$end$/ f",
         "Symbol(e) Symbol(f)", ""},
        {"nested taken", "Eng",
         "/$define A$/ /$if A$/ a /$if B$/ b /$else$/ c /$end$/ d /$else$/ e /$end$/ f",
         "Symbol(a) Symbol(c) Symbol(d) Symbol(f)", ""},
        {"define ignored while skipping", "Eng",
         "/$if A$/ /$define B$/ /$end$/ /$if B$/ x /$end$/ y", "Symbol(y)", ""},
        {"skip passes comments", "Eng", "/$if A$/ /* /$end$/ */ // /$end$/\n x /$end$/ y",
         "Symbol(y)", ""},
        {"skip does not see strings", "Eng", "/$if A$/ '/$end$/' x /$end$/", "String( x /$end$/)",
         "E:Незаконченная строка@17/0"},
        {"directive without closing", "Eng", "/$define A\nx /$if A\ny", "Symbol(x) Symbol(y)", ""},
        {"directive at end of text", "Eng", "x /$end", "Symbol(x)",
         "E:Неверное определение \"end\"@2/0"},
        {"end without if", "Eng", "x /$end$/ y", "Symbol(x) Symbol(y)",
         "E:Неверное определение \"end\"@2/0"},
        {"else without if", "Rus", "x\n/$иначе$/ y", "Symbol(x) Symbol(y)",
         "E:Неверное определение \"иначе\"@2/1"},
        {"open block", "Eng", "x\n/$if A$/ y\n", "Symbol(x)", "E:Блок определения не закрыт@2/1"},
        {"russian directives", "Rus", "/$определить Д$/ /$если Д$/ a /$иначе$/ b /$конец$/",
         "Symbol(a)", ""},
        {"russian words in english", "Eng", "/$если Д$/ a\nb", "Symbol(b)", ""},
        {"blank after dollar", "Eng", "/$ W-$/",
         "Operator(/) Number($) Symbol(W) Operator(-) Number($) Operator(/)", ""},
        {"word before F", "Eng", "/$B x$/",
         "Operator(/) Number($B) Symbol(x) Number($) Operator(/)", ""},
        {"endif is no directive", "Eng", "/$endif$/",
         "Operator(/) Number($e) Symbol(ndif) Number($) Operator(/)", ""},
        {"define prefix", "Eng", "/$defineX$/ /$if x$/ a /$end$/", "Symbol(a)", ""},
        {"switch swallows its line", "Eng", "/$W-$/ a\nb", "Symbol(b)", ""},
        {"unknown switch", "Eng", "/$W-X+$/\na", "Symbol(a)", "H:Флаг \"X\" не известен@4/0"},
        // The messages go by the switches of Current, the lexeme before the directive.
        {"unknown switch after H-", "Eng", "/$H-X+$/\na", "Symbol(a)",
         "H:Флаг \"X\" не известен@4/0"},
        {"unknown switch filtered", "Eng", "/$H-$/ \na /$X+$/\nb", "Symbol(a) Symbol(b)", ""},
    };
    RunCases(cases, std::size(cases));
}

TEST(ZarLex, Switches) {
    // The row with a switch inside a skipped block expects 1: switches are obeyed even there,
    // while a define in a skipped block is ignored.
    struct Case {
        const char* Name;
        const char* Text;
        // One value per lexeme. A set bit means that the switch is off: 1 for W, 2 for H, 4 for U.
        // In the row "on again" W- and H- give 3, W+ leaves 2, then H+ clears it and U- gives 4.
        std::vector<Word> Flags;
    } cases[] = {
        {"none", "a b", {0, 0}},
        {"warnings off", "a /$W-$/\nb c", {0, 1, 1}},
        {"lower case", "/$w-h-u-$/\na", {7}},
        {"on again", "/$W-H-$/\na /$W+$/\nb /$H+U-$/\nc", {3, 2, 4}},
        {"switch while skipping", "/$if A$/ /$W-$/\n /$end$/ a", {1}},
        {"directive at start", "/$H-$/\na", {2}},
    };
    for (const Case& c : cases) {
        TLex l(c.Text, "Eng");
        std::vector<Word> got;
        while (!l.parser->AtEnd) {
            // The flags are read from the lexeme, which keeps the state it was scanned under
            // although the parser has already read further.
            got.push_back(l.parser->Current.Flags);
            l.parser->NextLexeme();
        }
        EXPECT_EQ(got, c.Flags) << c.Name;
    }
}

TEST(ZarLex, SwitchesFilterParserMessages) {
    TLex w("/$H-$/\n'a' 'b' x /$H+$/\n'c' 'd' y", "Eng");
    EXPECT_EQ(w.All(), "String(ab) Symbol(x) String(cd) Symbol(y)");
    EXPECT_EQ(w.Messages(), A("H:Неявная конкатенация строк@31/2"));
}

TEST(ZarLex, DefineHookAndList) {
    std::vector<std::string> asked;
    // Records each question, so the test can see not just the outcome but also which names were
    // looked up and in what order.
    auto hook = [&asked](const AnsiString& name) {
        asked.push_back(name);
        return name == "HOST";
    };
    TLex l("/$define Z=0$/ /$if Z|NONE|HOST|LATER$/ x /$end$/", "Eng", hook);
    EXPECT_EQ(l.All(), "Symbol(x)");
    // A name defined as 0 is not asked; the first defined name ends the search.
    EXPECT_EQ(asked, (std::vector<std::string>{"NONE", "HOST"}));

    // An empty text is enough here, because the conditions are put to the parser directly.
    TParser p("");
    TStringList list;
    list.Add("A=1");
    list.Add("B=0");
    p.SetDefineList(&list);
    // Names are compared without regard to case.
    EXPECT_TRUE(p.IsDefined("a"));
    EXPECT_FALSE(p.IsDefined("B"));
    EXPECT_FALSE(p.IsDefined("C"));
    EXPECT_TRUE(p.IsDefined("!C"));
    // Blanks around the names are ignored, and one defined name is enough.
    EXPECT_TRUE(p.IsDefined(" C | A "));
    // An empty condition counts as not defined, the same result as the row with the empty
    // condition above.
    EXPECT_FALSE(p.IsDefined(""));
    list.Clear();
    // Passing null removes the defines. A is unknown again afterwards, and its negation holds.
    p.SetDefineList(nullptr);
    EXPECT_EQ(p.Defines.Count(), 0);
    EXPECT_FALSE(p.IsDefined("A"));
    EXPECT_TRUE(p.IsDefined("!A"));
}

TEST(ZarLex, CompilerPredefines) {
    // Only opens up the protected OpenParser, so the lexer can be driven with the compiler's own
    // predefined names.
    struct TOpen : TABLCompiler {
        using TABLCompiler::OpenParser;
        using TABLCompiler::TABLCompiler;
    } c(nullptr);
    // Set before the parser is opened, since opening already evaluates directives on the way to
    // the first lexemes.
    c.OnPredefine = [](TObject*, const AnsiString& name) { return name == "HOSTDEF"; };
    c.OpenParser(
        A("language Eng; /$if !ZAR30$/ a /$end$/ /$if zar20$/ b /$end$/ /$if HOSTDEF$/ c /$end$/ "
          "/$if X$/ d /$end$/"));
    std::string got;
    while (!c.Parser()->AtEnd) {
        got += c.Parser()->Current.Text;
        c.Parser()->NextLexeme();
    }
    // a is dropped because ZAR30 is defined and the condition negates it, b passes through a
    // predefined name in lower case, c passes through the event, and d has nobody to define X.
    EXPECT_EQ(got, "bc");
    EXPECT_TRUE(c.ParserPredefine("Zar30"));
    // The predefined names end somewhere: a name of the same form is not accepted just because of
    // its prefix.
    EXPECT_FALSE(c.ParserPredefine("ZAR40"));
}

TEST(ZarLex, SaveAndRestore) {
    TLex l("a /$if X$/ b /$end$/ c d", "Eng");
    TParserState s;
    // The state covers more than the current lexeme: the read-ahead, the scan position and the
    // depth of open blocks must come back together, or the parser would continue from the wrong
    // place.
    l.parser->SaveState(s);
    // Already 0 again although a block lies between a and c: reading ahead to c opened it, skipped
    // it and closed it.
    EXPECT_EQ(l.parser->IfDepth, 0);
    EXPECT_EQ(l.parser->Current.Text, "a");
    l.parser->NextLexeme();  // Next is now d: the block was skipped while c was read
    EXPECT_EQ(l.parser->Current.Text, "c");
    l.parser->NextLexeme();
    l.parser->NextLexeme();
    EXPECT_TRUE(l.parser->AtEnd);
    l.parser->RestoreState(s);
    EXPECT_FALSE(l.parser->AtEnd);
    EXPECT_EQ(l.parser->Current.Text, "a");
    // The read-ahead is restored as well, so the block is not skipped a second time.
    EXPECT_EQ(l.parser->Next.Text, "c");
    EXPECT_EQ(l.All(), "Symbol(a) Symbol(c) Symbol(d)");

    TLex m("/$define X$/ a /$if X$/ b /$end$/ c", "Eng");
    m.parser->NextLexeme();  // Current b, Next c: the if was opened and closed
    TParserState inside;
    TLex n("/$define X$/ a /$if X$/ b c /$end$/", "Eng");
    // Here the state is taken inside a block, because the read-ahead for b has passed the if
    // directive.
    n.parser->SaveState(inside);  // Current a, Next b: one block open
    EXPECT_EQ(n.parser->IfDepth, 1);
    n.All();
    EXPECT_EQ(n.parser->IfDepth, 0);
    // If the depth stayed 0, the end directive would be met again without an open block, which is
    // an error.
    n.parser->RestoreState(inside);
    EXPECT_EQ(n.parser->IfDepth, 1);
    EXPECT_EQ(n.All(), "Symbol(a) Symbol(b) Symbol(c)");
}

// Covers the difference between standing on one of the wanted lexemes and standing at the end of
// the text, which IsEnd accepts too.
TEST(ZarLex, IsEnd) {
    TLex l("a ;", "Eng");
    EXPECT_FALSE(l.parser->IsEnd({lkTermination}));
    l.parser->NextLexeme();
    EXPECT_TRUE(l.parser->IsEnd({lkTermination}));
    // The semicolon is the last lexeme, but it is still current, so the end has not been reached.
    EXPECT_FALSE(l.parser->GetEndOfText());
    EXPECT_TRUE(l.parser->NextLexeme());
    // True even for an empty set: at the end of the text a loop that waits for some closing lexeme
    // must stop as well.
    EXPECT_TRUE(l.parser->IsEnd({}));
    EXPECT_TRUE(l.parser->GetEndOfText());
    // Advancing past the end stays at the end.
    EXPECT_TRUE(l.parser->NextLexeme());
    EXPECT_EQ(l.parser->Current.Kind, lkEmpty);
}

TEST(ZarLex, IncludeText) {
    TLex l("a; c\nd", "Eng");
    // Current a, Next ";": the scan pointer stands after the ";".
    ASSERT_EQ(l.parser->Next.Kind, lkTermination);
    // Marked by hand, so that a splice which cleared or shifted Previous would be noticed.
    l.parser->Previous.Text = "kept";
    l.parser->IncludeText(A("x\n'y' "));
    // What lay before the scan pointer is gone, including the language statement and the
    // read-ahead semicolon; the new text takes its place in front of the rest.
    EXPECT_EQ(l.parser->Text, A("x\n'y'  c\nd"));
    EXPECT_EQ(l.parser->Previous.Text, "kept");
    EXPECT_EQ(l.parser->Current.Text, "x");
    // Positions start again at 0 in the new text, so the 13 of the language statement must not be
    // subtracted any more.
    EXPECT_EQ(l.parser->Current.StartPos, 0);
    EXPECT_EQ(l.parser->Next.Text, "y");
    // Lines are counted anew as well: y stands behind the first line break of the spliced text.
    EXPECT_EQ(l.parser->Next.Line, 1);
    EXPECT_EQ(l.All(), "Symbol(x) String(y) Symbol(c) Symbol(d)");
    EXPECT_EQ(l.parser->Previous.Line, 2);
}

TEST(ZarLex, LineNumbers) {
    TParser p("ab\ncd\nef");
    // Current ab (line 0), Next cd (line 1); the scan pointer stands after cd.
    ASSERT_EQ(p.Next.Text, "cd");
    // Start positions count from 1 while line numbers count from 0. With two letters and a break
    // per line the starts are 1, 4 and 7.
    EXPECT_EQ(p.GetLineStartPos(0), 1);
    EXPECT_EQ(p.GetLineStartPos(1), 4);
    EXPECT_EQ(p.GetLineStartPos(2), 7);
    // A line beyond the last one gives the position behind the text: 8 characters + 1 = 9.
    EXPECT_EQ(p.GetLineStartPos(9), 9);
    EXPECT_EQ(p.GetLineNumber(), 0);
    // Pins the reported number, so text generated or spliced in can be reported under a line of
    // the caller's choice.
    p.FixLineNumber(5);
    EXPECT_EQ(p.GetLineNumber(), 5);
    p.NextLexeme();
    EXPECT_EQ(p.GetLineNumber(), 5);
    p.FixLineNumber(0);
    EXPECT_EQ(p.GetLineNumber(), 1);
    p.FixLineNumber(3);
    p.UnfixLineNum();
    // -1 is the value for no pinned line.
    EXPECT_EQ(p.FixedLine, -1);
    EXPECT_EQ(p.GetLineNumber(), 1);
}

TEST(ZarLex, SetFlag) {
    TParser p("");
    std::vector<AnsiString> hints;
    // The kind is checked in the sink itself, so a warning or an error from SetFlag would fail at
    // once.
    p.OnMessage = [&hints](const AnsiString& m, TCompileMessageKind k, const TLexeme&) {
        EXPECT_EQ(k, cmdHint);
        hints.push_back(m);
    };
    Word f = 0;
    // The last argument says whether the switch is on, and off sets the bit: W off gives 1, then U
    // off gives 1 + 4 = 5.
    p.SetFlag(f, 'w', false);
    EXPECT_EQ(f, 1);
    p.SetFlag(f, 'U', false);
    EXPECT_EQ(f, 5);
    // Switching W on clears just its own bit: 5 - 1 = 4.
    p.SetFlag(f, 'W', true);
    EXPECT_EQ(f, 4);
    // H was never off, so switching it on must leave the value alone; a toggle would give 6 here.
    p.SetFlag(f, 'h', true);
    EXPECT_EQ(f, 4);
    // An unknown letter changes no bit and is answered with a hint.
    p.SetFlag(f, 'Q', false);
    EXPECT_EQ(f, 4);
    // The known letters, in either case, must not have caused a hint; the check also protects the
    // index below.
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0], A("Флаг \"Q\" не известен"));
}

}  // namespace
