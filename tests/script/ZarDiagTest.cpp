// The compiler's reporting path: events, the W and H switches, include mapping, the with
// types, the end-of-text mark, the lexeme-kind names and the required-lexeme checks.
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Locale.h"
#include "script/ZARTools.h"

namespace {

// Turns the UTF-8 literals into the 8-bit strings that the compiler uses. One Cyrillic letter then
// takes one position, which the position checks below count on.
AnsiString A(const char* utf8) {
    return AnsiFromUtf8(utf8);
}

// The compiler with its protected parser and mapping state reachable.
class TTestCompiler : public TABLCompiler {
public:
    using TABLCompiler::ConnectParser;
    using TABLCompiler::IncludedLength;
    using TABLCompiler::IncludeLength;
    using TABLCompiler::IncludeStart;
    using TABLCompiler::OpenParser;
    using TABLCompiler::TABLCompiler;
    using TABLCompiler::WithStack;
};

// One received event. The lexeme arrives by reference and is stored as a copy, so later movement
// of the parser does not change what was recorded.
struct TSeen {
    TCompileMessageKind Kind;
    AnsiString Text;
    TLexeme At;
};

// Keeps the two events apart: seen gets what the message event delivers, errorsSeen what the error
// event delivers. A test can therefore tell which route a report took, and leaving out a handler
// shows what happens without it.
class ZarDiag : public ::testing::Test {
protected:
    // Opens text (UTF-8, English vocabulary) with both events collecting.
    void Open(const char* utf8, bool messages = true, bool errors = true) {
        // The handlers are set before the parser is opened, because opening already reads the
        // first lexemes.
        if (messages)
            c.OnCompileMessage = [this](TObject* s, TCompileMessageKind k, const AnsiString& m,
                                        const TLexeme& l) {
                EXPECT_EQ(s, &c);
                seen.push_back({k, m, l});
            };
        // This event has no kind argument, so cmdError is filled in here by the fixture and proves
        // nothing about the compiler.
        if (errors)
            c.OnCompileError = [this](TObject* s, const AnsiString& m, const TLexeme& l) {
                EXPECT_EQ(s, &c);
                errorsSeen.push_back({cmdError, m, l});
            };
        // The added statement is 13 characters long, so recorded positions are 13 higher than
        // those counted in the test's own text.
        c.OpenParser(AnsiString("language Eng;") + A(utf8));
        // Routes the parser's own messages into the compiler's events; calls on the compiler
        // itself do not depend on it.
        c.ConnectParser();
    }
    // Valid only after Open, since the compiler has no parser before that.
    TParser& P() { return *c.Parser(); }
    TTestCompiler c{nullptr};
    std::vector<TSeen> seen, errorsSeen;
};

// An error goes to both events, a warning or a hint to the message event alone.
TEST_F(ZarDiag, BothEvents) {
    Open("x y");
    c.RaiseError("e1");
    c.Warning("w1");
    c.DoOnCompileError("h1", cmdHint, P().Current);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].Kind, cmdError);
    EXPECT_EQ(seen[1].Kind, cmdWarning);
    EXPECT_EQ(seen[2].Kind, cmdHint);
    EXPECT_EQ(seen[1].Text, "w1");
    // RaiseError was given no lexeme, so the report carries the parser's current one.
    EXPECT_EQ(seen[0].At.Text, "x");
    ASSERT_EQ(errorsSeen.size(), 1u);
    EXPECT_EQ(errorsSeen[0].Text, "e1");
}

// With just the error event set, warnings and hints vanish silently and do not arrive there as
// errors.
TEST_F(ZarDiag, OnlyErrorEvent) {
    Open("x", false, true);
    c.Warning("w");
    c.DoOnCompileError("h", cmdHint, P().Current);
    c.RaiseError("e");
    ASSERT_EQ(errorsSeen.size(), 1u);
    EXPECT_EQ(errorsSeen[0].Text, "e");
}

// Nobody listens here: warnings and hints are dropped, and an error turns into an exception with
// the same text.
TEST_F(ZarDiag, NoEventRaisesErrorsOnly) {
    Open("x", false, false);
    c.Warning("w");
    c.DoOnCompileError("h", cmdHint, P().Current);
    try {
        c.RaiseError(A("ошибка"));
        ADD_FAILURE() << "no exception";
    } catch (const EZARCompileError& e) {
        EXPECT_EQ(e.Message(), A("ошибка"));
    }
    // The parser's own errors take the same path once the sink is connected.
    TTestCompiler d(nullptr);
    d.OpenParser("a ");
    d.ConnectParser();
    // The spliced text is an unterminated string, so the error starts in the parser and still has
    // to come out as the compiler's exception.
    EXPECT_THROW(d.Parser()->IncludeText("'open"), EZARCompileError);
}

TEST_F(ZarDiag, EventExceptionsPropagate) {
    Open("x");
    // Replaces the collecting handler that Open installed.
    c.OnCompileMessage = [](TObject*, TCompileMessageKind, const AnsiString& m, const TLexeme&) {
        throw EAbort(m);
    };
    // The handler's own exception type must arrive unchanged, even though it was raised from a
    // mere warning.
    EXPECT_THROW(c.Warning("w"), EAbort);
}

TEST_F(ZarDiag, SwitchesFilter) {
    // The read-ahead has already passed the first directive when a is current, so the reports on a
    // show that the switches stored with that lexeme count and not the scanner's latest ones.
    Open("a /$W-$/\nb /$W+H-$/\nc");
    // The switches of the parser's current lexeme decide.
    c.Warning("wa");
    c.DoOnCompileError("ha", cmdHint, P().Current);
    P().NextLexeme();
    c.Warning("wb");
    c.DoOnCompileError("hb", cmdHint, P().Current);
    c.RaiseError("eb");
    P().NextLexeme();
    c.Warning("wc");
    c.DoOnCompileError("hc", cmdHint, P().Current);
    std::string got;
    for (const TSeen& s : seen) got += s.Text + " ";
    // On a both kinds pass, on b the warning is off, and on c the warning is back while the hint
    // is off. The error on b passes although warnings are off there: the switches do not hold back
    // errors.
    EXPECT_EQ(got, "wa ha hb eb wc ");
    EXPECT_EQ(errorsSeen.size(), 1u);
}

TEST_F(ZarDiag, IncludeMapping) {
    Open("x");
    // The numbers stand for a 5-character stretch at position 10 of the original text that was
    // replaced by 30 characters of included text.
    c.IncludeStart = 10;
    c.IncludeLength = 5;
    c.IncludedLength = 30;
    struct Case {
        Integer Start, End;
        Integer WantStart, WantEnd;
        // Whether the message must be marked as coming from included text, which depends on the
        // start position alone.
        bool Prefixed;
    } cases[] = {
        {0, 3, 10, 15, true},     // included text
        {29, 31, 10, 15, true},   // last character of the included text
        {30, 33, 15, 18, false},  // first character after it
        {40, 45, 25, 30, false},
    };
    // A start below 30 maps to the whole replaced stretch, 10 to 15, whatever the end is, as the
    // row 29-31 shows. From 30 on both ends shift by 10 + 5 - 30 = -15, so 40-45 becomes 25-30.
    for (const Case& k : cases) {
        // Each case reads seen[0], so the previous report has to go first.
        seen.clear();
        // Built by hand because the mapping needs just the two positions; no text of that length
        // exists here.
        TLexeme l;
        l.StartPos = k.Start;
        l.EndPos = k.End;
        c.DoOnCompileError("msg", cmdWarning, l);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].At.StartPos, k.WantStart) << k.Start;
        EXPECT_EQ(seen[0].At.EndPos, k.WantEnd) << k.Start;
        EXPECT_EQ(seen[0].Text,
                  k.Prefixed ? A("Ошибка во включенном тексте: msg") : AnsiString("msg"));
    }
    // With no include the positions stay.
    c.IncludeStart = c.IncludeLength = c.IncludedLength = 0;
    seen.clear();
    c.RaiseError("e");
    EXPECT_EQ(seen[0].At.StartPos, P().Current.StartPos);
    EXPECT_EQ(seen[0].Text, "e");
    // Errors without a handler raise with the prefix too.
    TTestCompiler d(nullptr);
    d.OpenParser("x");
    // The lexeme x starts at 0, which is below 5, so it counts as included text.
    d.IncludedLength = 5;
    try {
        d.RaiseError("e");
        ADD_FAILURE();
    } catch (const EZARCompileError& e) {
        EXPECT_EQ(e.Message(), A("Ошибка во включенном тексте: e"));
    }
}

TEST_F(ZarDiag, WithTypesAndErrorAtEnd) {
    Open("a b");
    // The three numbers differ on purpose: WithTypes has to pick up the third one. Taking the
    // second would give 257 and 9 where 9 and 5 are expected.
    c.WithStack.push_back({0, 257, 9, nullptr, {}});
    c.WithStack.push_back({0, 9, 5, nullptr, {}});
    c.Warning("w");
    // A warning does not record the with types, even while the stack is filled.
    EXPECT_TRUE(c.WithTypes.empty());
    c.RaiseError("e");
    EXPECT_EQ(c.WithTypes, (std::vector<Integer>{9, 5}));
    EXPECT_FALSE(c.ErrorAtEnd);
    // With the stack empty, the next error must replace the old list and not keep 9 and 5.
    c.WithStack.clear();
    P().NextLexeme();
    // The second step passes b and reaches the end of the text, where the error then sets the
    // mark.
    P().NextLexeme();
    c.RaiseError("e");
    EXPECT_TRUE(c.WithTypes.empty());
    EXPECT_TRUE(c.ErrorAtEnd);
    // A warning leaves the mark as it was.
    P().Current.Kind = lkSymbol;
    c.Warning("w");
    EXPECT_TRUE(c.ErrorAtEnd);
}

TEST_F(ZarDiag, InternalError) {
    Open("x");
    // The number ends up in the text in brackets, so a report can be traced to the call that
    // raised it. It takes the ordinary error route.
    c.InternalError(7);
    ASSERT_EQ(errorsSeen.size(), 1u);
    EXPECT_EQ(errorsSeen[0].Text, A("Ошибка компилятора (7)"));
}

TEST_F(ZarDiag, NeedLexeme) {
    Open("x ; return");
    // A failed check reports and returns false but does not advance: x is still current
    // afterwards, as the successful lkSymbol check shows.
    EXPECT_FALSE(c.NeedLexeme(lkTermination));
    ASSERT_EQ(errorsSeen.size(), 1u);
    EXPECT_EQ(errorsSeen[0].Text, A("Отсутствует идентификатор(ы):  \";\""));
    EXPECT_EQ(errorsSeen[0].At.Text, "x");
    EXPECT_TRUE(c.NeedLexeme(lkSymbol));
    // The warning variant also returns false, but its report reaches the message event alone, so
    // errorsSeen does not grow.
    EXPECT_FALSE(c.NeedLexemeWarn(lkRBlock));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].Kind, cmdWarning);
    EXPECT_EQ(seen[1].Text, A("Значение отсутствует"));
    P().NextLexeme();
    EXPECT_TRUE(c.NeedLexeme(lkTermination));
    P().NextLexeme();
    // The return keyword stands for an identifier.
    EXPECT_EQ(P().Current.Kind, lkReturn);
    EXPECT_TRUE(c.NeedLexeme(lkSymbol));
    EXPECT_TRUE(c.NeedLexemeWarn(lkSymbol));
    EXPECT_TRUE(c.NeedLexeme(lkReturn));
    EXPECT_FALSE(c.NeedLexeme(lkDot));
    EXPECT_EQ(errorsSeen.back().Text, A("Отсутствует идентификатор(ы):  \".\""));
    // Error, warning, error: the checks that succeeded in between reported nothing.
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(ZarDiag, LexemeNames) {
    struct Case {
        TLexemeKind Kind;
        const char* Eng;
        const char* Rus;
    } cases[] = {
        {lkEmpty, "SYMBOL", "СИМВОЛ"},
        {lkError, "SYMBOL", "СИМВОЛ"},
        {lkNumber, "NUMBER", "ЧИСЛО"},
        {lkSymbol, "SYMBOL", "СИМВОЛ"},
        {lkOperator, "OPERATOR", "ОПЕРАТОР"},
        {lkString, "string", "Строка"},
        {lkLBracket, "(", "("},
        {lkRBracket, ")", ")"},
        {lkTermination, ";", ";"},
        {lkParamBreak, ",", ","},
        {lkLArray, "[", "["},
        {lkRArray, "]", "]"},
        {lkDot, ".", "."},
        {lkDiap, "..", ".."},
        {lkLBlock, "begin", "начало"},
        {lkAssignment, ":=", ":="},
        {lkColon, ":", ":"},
        {lkLocal, "local", "локальная"},
        {lkReturn, "SYMBOL", "СИМВОЛ"},
    };
    // One compiler per vocabulary, each opened on nothing but the language statement, which is
    // enough to choose the set.
    TTestCompiler e(nullptr), r(nullptr);
    e.OpenParser("language Eng;");
    r.OpenParser("language Rus;");
    for (const Case& k : cases) {
        EXPECT_EQ(e.GetLexemeName(k.Kind), A(k.Eng)) << int(k.Kind);
        EXPECT_EQ(r.GetLexemeName(k.Kind), A(k.Rus)) << int(k.Kind);
    }
    // The kinds are passed as except, finally and come back the other way round: the list follows
    // the order of the kinds, not of the arguments. Each name brings its own leading blank, hence
    // the two blanks after the colon in the messages of NeedLexeme.
    EXPECT_EQ(e.GetLexemesList({lkExcept, lkFinally}), " \"finally\" \"except\"");
    EXPECT_EQ(r.GetLexemesList({lkTermination, lkRBlock, lkNumber}),
              A(" \"ЧИСЛО\" \";\" \"конец\""));
    EXPECT_EQ(e.GetLexemesList({}), "");
    // Without a parser, the main set names them.
    TTestCompiler none(nullptr);
    // The Russian word shows which set is the main one.
    EXPECT_EQ(none.GetLexemeName(lkLBlock), A("начало"));
}

TEST_F(ZarDiag, ParserMessagesThroughCompiler) {
    Open("a b\n ё");
    // Current is a and the read-ahead stops at b, so the bad character has not been scanned yet.
    EXPECT_TRUE(seen.empty());
    // Makes b current and reads one lexeme further, so the error arrives one step before the bad
    // lexeme itself is current.
    P().NextLexeme();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Kind, cmdError);
    EXPECT_EQ(seen[0].Text, A("Недопустимый символ \"ё\""));
    EXPECT_EQ(seen[0].At.Kind, lkError);
    // 13 for the language statement, then 5 for the characters a, blank, b, line break and blank.
    EXPECT_EQ(seen[0].At.StartPos, 13 + 5);
    EXPECT_EQ(seen[0].At.EndPos, 13 + 6);
    EXPECT_EQ(seen[0].At.Line, 1);
    EXPECT_EQ(errorsSeen.size(), 1u);
}

// Needs no parser, so Open is not called.
TEST_F(ZarDiag, Component) {
    EXPECT_TRUE(c.Optimization());
    // The switch is a published property too: it can be read and set by name, and both ways reach
    // the same value.
    EXPECT_EQ(GetPropText(&c, "Optimization"), "True");
    SetPropValue(&c, "Optimization", Variant(false));
    EXPECT_FALSE(c.Optimization());
    EXPECT_EQ(c.Parser(), nullptr);
    // The object is a TTestCompiler, yet it reports the name of its base: the subclass adds no
    // class name of its own.
    EXPECT_EQ(c.ClassName(), "TABLCompiler");
}

}  // namespace
