// The SQL lexer: token kinds and texts, skipped text, marks, errors and the quoted-name
// variant.
#include "data/cParserEx.h"

namespace {

// Walks the lexer over short SQL texts and compares what it reports at each token. A TParserEx
// already stands on its first token when constructed, so loops test Token() before calling
// NextToken(), and a bad first token throws from the constructor. Dump flattens a whole text into
// one string of kind and text pairs, which lets a table row describe a complete token stream. The
// other tests step by hand, because skipped text, marks and line numbers depend on where the lexer
// stands.
std::string Dump(const AnsiString& text, bool skipComments) {
    TParserEx p(text, skipComments);
    std::string s;
    for (; p.Token() != toEOF; p.NextToken()) {
        // Kinds 0 to 7 are printed as a digit. A token that is a single character has that
        // character as its kind and prints as "c"; the test for k >= 0 sends a byte such as 0xC0
        // there too where char is signed.
        char k = p.Token();
        s += (k >= 0 && k < 8) ? std::string(1, char('0' + k)) : std::string("c");
        s += ":" + p.TokenString() + " ";
    }
    return s;
}

}  // namespace

TEST(ParserEx, TokenKinds) {
    // The kind of a run of digits depends on what follows it: before an operator, a comma, a
    // bracket or the end it is an integer, kind 3, but running into a letter or a dot it gets kind
    // 1, that of a word. So "12ab" gives 1:12 and 1:ab. In the same way "!" and "|" are lone
    // characters unless the next one completes an operator such as "!=" or "||".
    struct {
        const char* name;
        const char* in;
        const char* out;
    } rows[] = {
        {"dotted", "a.b", "1:a c:. 1:b "},
        {"dollar", "RDB$DB_KEY x_1", "1:RDB$DB_KEY 1:x_1 "},
        {"real_exp", "1.5e-3 2E5 3.25", "4:1.5e-3 4:2E5 4:3.25 "},
        {"number_into_ident", "12ab", "1:12 1:ab "},
        {"dot_number", ".5", "c:. 3:5 "},
        {"number_dot", "12.", "1:12 c:. "},
        {"number_exp_letter", "1e", "1:1 1:e "},
        {"number_delims", "1+2,3)4|5", "3:1 6:+ 3:2 c:, 3:3 c:) 3:4 c:| 3:5 "},
        {"operators", "* + - / = < <= <> > >= !< != !> ||",
         "6:* 6:+ 6:- 6:/ 6:= 6:< 6:<= 6:<> 6:> 6:>= 6:!< 6:!= 6:!> 6:|| "},
        {"lone_chars", "( ) , : ; ? [ ] ! |", "c:( c:) c:, c:: c:; c:? c:[ c:] c:! c:| "},
        {"strings", "'it''s' \"a\"\"b\"", "2:it's 2:a\"b "},
        {"line_comment_kept", "x--note\r\ny", "1:x 7:--note 1:y "},
        {"block_comment_kept", "a/* x\n y */b", "1:a 7:/* x\n y */ 1:b "},
        {"high_letter", "\xC0", "c:\xC0 "},
    };
    for (const auto& r : rows) EXPECT_EQ(Dump(r.in, false), r.out) << r.name;
    // With comments skipped, neither form of comment yields a token, and the words around them
    // stay separate.
    EXPECT_EQ(Dump("x--note\r\ny /*c*/ z", true), "1:x 1:y 1:z ");
}

TEST(ParserEx, ValuesAndSkippedText) {
    TParserEx p("select 'it''s' --c\r\n from  /*b*/ T", true);
    p.NextToken();
    // TokenString is the content with doubled quotes reduced to one; TokenValue is the literal as
    // it stands in the source.
    EXPECT_EQ(p.TokenString(), "it's");
    EXPECT_EQ(p.TokenValue(), "'it''s'");
    EXPECT_EQ(p.QuoteChar(), '\'');
    p.NextToken();
    EXPECT_EQ(p.TokenString(), "from");
    // The skipped text is everything between the two tokens, blanks and line break included, not
    // just the comment.
    EXPECT_EQ(p.GetSkipString(), " --c\r\n ");
    EXPECT_EQ(p.Line(), 2);
    AnsiString skipped;
    p.NextToken(skipped);
    EXPECT_EQ(skipped, "--c");
    EXPECT_EQ(p.TokenString(), "T");
    EXPECT_EQ(TrimSql(p.GetSkipString()), "/*b*/");
    EXPECT_EQ(p.CopySource(1, 6), "select");
    // Positions count from 1. A start before the text is moved up to its first character, so -3
    // still yields "se".
    EXPECT_EQ(p.CopySource(-3, 2), "se");
}

TEST(ParserEx, NumbersIgnoreFormatSettings) {
    TParserEx p("42 1.5", true);
    EXPECT_EQ(p.TokenInt(), 42);
    p.NextToken();
    EXPECT_DOUBLE_EQ(double(p.TokenFloat()), 1.5);
    // The lexer still stands on 1.5: an integer is refused, not rounded.
    EXPECT_THROW(p.TokenInt(), EConvertError);
}

TEST(ParserEx, MarkAndRollback) {
    TParserEx p("a\nb c d", true);
    p.NextToken();
    ASSERT_EQ(p.TokenString(), "b");
    p.Mark();
    p.NextToken();
    p.NextToken();
    EXPECT_EQ(p.TokenString(), "d");
    p.Rollback();
    EXPECT_EQ(p.TokenString(), "b");
    EXPECT_EQ(p.Line(), 2);
    p.Mark();
    // Rollback has already used up the first mark, so this Unmark removes the last one and both
    // calls below must throw.
    p.Unmark();
    EXPECT_THROW(p.Unmark(), EParserExError);
    EXPECT_THROW(p.Rollback(), EParserExError);
}

TEST(ParserEx, SymbolAndOperatorTests) {
    TParserEx p("Select <=", true);
    EXPECT_TRUE(p.TokenSymbolIs("SELECT"));
    // The result is the index of the matching word, counted from 0, or -1. Symbol tests fail on an
    // operator and operator tests fail on a word, even when the text is the same.
    EXPECT_EQ(p.TokenSymbolOf({"FROM", "select"}), 1);
    EXPECT_FALSE(p.TokenOperatorIs("SELECT"));
    p.NextToken();
    EXPECT_EQ(p.TokenSymbolOf({"<="}), -1);
    EXPECT_TRUE(p.TokenOperatorIn({"<", "<="}));
}

// A word given as characters is compared as the same word given as a string: whatever its
// case, and not when it is a letter, a character or a length away.
TEST(ParserEx, WordsGivenAsCharacters) {
    // The near misses differ from "select" by a missing, an added or a changed character; the
    // words in 1251 letters and with "$" and "_" cover bytes outside A to Z.
    const char* const words[] = {"select",  "SELECT",   "SeLeCt",     "selec",
                                 "selects", "selecT ",  "seleCX",     "",
                                 "s",       "\xD1\xC5", "RDB$DB_KEY", "rdb$db_key"};
    const char* const texts[] = {"select",     "SELECT x",   "selec",    "selectS", "\xD1\xC5",
                                 "rdb$DB_key", "\"SELECT\"", "'select'", "<=",      "s"};
    for (const char* text : texts) {
        TParserEx p(text, true);
        TParserExOra o(text, true);
        for (const char* w : words) {
            const std::string what = std::string(text) + " / " + w;
            // The two overloads are held against each other, so the row needs no expected value of
            // its own.
            EXPECT_EQ(p.TokenSymbolIs(w), p.TokenSymbolIs(AnsiString(w))) << what;
            EXPECT_EQ(o.TokenSymbolIs(w), o.TokenSymbolIs(AnsiString(w)))
                << what << " (quoted names)";
            // Here the expectation is worked out apart from the lexer's own comparison. "FROM"
            // matches none of the texts, so a hit can only be index 1.
            const bool same = p.Token() == toSymbol && SameSql(p.TokenString(), w);
            EXPECT_EQ(p.TokenSymbolOf({"FROM", w}), same ? 1 : -1) << what;
        }
    }
    TParserEx p("select", true);
    // The cast selects the overload for characters; a null word matches nothing.
    EXPECT_FALSE(p.TokenSymbolIs(static_cast<const char*>(nullptr)));
    EXPECT_EQ(p.TokenSymbolOf({"selects", "selec", "Select"}), 2);
}

TEST(ParserEx, Errors) {
    struct {
        const char* name;
        const char* in;
        const char* msg;
        Integer start;
    } rows[] = {
        {"unclosed_string", "a 'abc", "Неверная строковая константа", 3},
        {"unclosed_comment", "a /* x", "Незакрытый комментарий", 3},
    };
    for (const auto& r : rows) {
        try {
            // Construction belongs inside the try, since it already reads the first token.
            TParserEx p(AnsiFromUtf8(r.in), true);
            while (p.Token() != toEOF) p.NextToken();
            ADD_FAILURE() << r.name;
        } catch (const EParserExError& e) {
            EXPECT_EQ(e.Message().substr(0, AnsiFromUtf8(r.msg).size()), AnsiFromUtf8(r.msg))
                << r.name;
            EXPECT_EQ(e.StartPos, r.start) << r.name;
        }
    }
    // The message: text, line, the window's start relative to the token, the window.
    TParserEx p("select a\nfrom", true);
    // Two steps lead to "from", which starts at position 10 and ends before 14. The window starts
    // at position 1, hence the -9 in the message: 1 - 10.
    p.NextToken();
    p.NextToken();
    try {
        p.CheckToken(toInteger);
        ADD_FAILURE();
    } catch (const EParserExError& e) {
        EXPECT_EQ(e.Message(),
                  "Ожидается числовое значение в строке 2.\r\nТекст(-9): select a\nfrom"_a);
        EXPECT_EQ(e.StartPos, 10);
        EXPECT_EQ(e.EndPos, 14);
    }
    struct {
        char t;
        const char* msg;
    } checks[] = {
        {toSymbol, "Ожидается идентификатор"},
        {toString, "Ожидается строковое выражение"},
        {toFloat, "Ожидается числовое значение"},
        {'(', "Ожидается ''(''"},
    };
    // At the end of the text no expected kind can match, so each check below must throw.
    TParserEx q("1", true);
    q.NextToken();  // at the end
    for (const auto& c : checks) {
        try {
            q.CheckToken(c.t);
            ADD_FAILURE() << c.msg;
        } catch (const EParserExError& e) {
            EXPECT_EQ(e.Message().substr(0, AnsiFromUtf8(c.msg).size()), AnsiFromUtf8(c.msg));
        }
    }
    try {
        q.CheckTokenSymbol("FROM");
        ADD_FAILURE();
    } catch (const EParserExError& e) {
        // The text is in a one-byte code page: nine letters, a blank, FROM and a blank make 15
        // bytes.
        EXPECT_EQ(e.Message().substr(0, 15), "Ожидается FROM "_a);
    }
}

TEST(ParserEx, QuotedNamesVariant) {
    // In this variant a double-quoted text is a symbol, and TokenValue gives it without its
    // quotes. The base lexer further down reads the same text as a string.
    TParserExOra p("\"NAME\" x := 1", true);
    EXPECT_EQ(p.Token(), toSymbol);
    EXPECT_TRUE(p.QuotedIdent());
    EXPECT_EQ(p.TokenString(), "NAME");
    EXPECT_EQ(p.TokenValue(), "NAME");
    p.NextToken();
    EXPECT_FALSE(p.QuotedIdent());
    p.NextToken();
    EXPECT_EQ(p.Token(), toOperator);
    EXPECT_EQ(p.TokenString(), ":=");
    TParserEx base("\"NAME\"", true);
    EXPECT_EQ(base.Token(), toString);
    // A quoted name in lower case and an empty one are refused, by the constructor, as each is the
    // first token.
    EXPECT_THROW(TParserExOra("\"name\"", true), EParserExError);
    EXPECT_THROW(TParserExOra("\"\"", true), EParserExError);
}
