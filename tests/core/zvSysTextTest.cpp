/*
 * Pins down, by worked examples, what the text, CSV, mask, pattern and Variant helpers of the core
 * library give back. Most tests walk a local table of cases and print the case name, so a failure
 * points at its row. Where a helper has an inverse, the same data is usually run both ways. The
 * scanning helpers take the text pointer by reference and move it, so their tests check where it
 * stops as well as the value. Expected hash and pattern results are also worked out a second way,
 * by a plain loop and by a slow recursive matcher.
 */
#include <cstring>
#include <functional>

#include "core/zvSys.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Locale.h"
#include "platform/variant/Variant.h"

namespace {

// Takes ints because values above 0x7F would not fit a list of signed chars. Each is cut to one
// byte and appended singly, so a zero byte would be kept like the others.
AnsiString Bytes(std::initializer_list<int> bytes) {
    AnsiString s;
    for (int b : bytes) s += char(b);
    return s;
}

}  // namespace

// Byte 0 is left out; the other 255 each go ANSI to wide to UTF-8 and back, and a failure prints
// the byte.
TEST(ZvSysText, Utf8RoundTripOverEvery1251Byte) {
    for (int b = 1; b < 256; ++b) {
        AnsiString ansi(1, char(b));
        WideString wide = WideOf(ansi);
        AnsiString utf8 = Utf8Encode(wide);
        // Inside the basic plane our form is plain UTF-8: the platform codec agrees.
        EXPECT_EQ(utf8, Utf8Of(ansi)) << b;
        EXPECT_TRUE(IsUtf8Memory(utf8.data(), Integer(utf8.size()))) << b;
        EXPECT_EQ(Utf8Decode(utf8), wide) << b;
        EXPECT_EQ(AnsiOf(Utf8Decode(utf8)), ansi) << b;
    }
    // All 255 bytes in one string put one-, two- and three-byte sequences side by side. A decoder
    // that miscounts one sequence would spoil what follows, which the single-character loop cannot
    // show.
    AnsiString all;
    for (int b = 1; b < 256; ++b) all += char(b);
    EXPECT_EQ(AnsiOf(Utf8Decode(Utf8Encode(WideOf(all)))), all);
}

TEST(ZvSysText, Utf8SurrogatesAndFourByteForms) {
    // A surrogate pair is encoded unit by unit: two 3-byte sequences, which decode back.
    WideString smile = u"a\U0001F600";
    // U+1F600 is the pair D83D DE00 in UTF-16. D83D becomes ED A0 BD and DE00 becomes ED B8 80, so
    // the result has 7 bytes with the 'a', where standard UTF-8 would have 5.
    AnsiString cesu = Utf8Encode(smile);
    EXPECT_EQ(cesu, Bytes({'a', 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}));
    EXPECT_EQ(Utf8Decode(cesu), smile);
    // With a null destination nothing is written and the needed size comes back: 1 + 3 + 3 bytes
    // and one for the terminator, 8 in all.
    EXPECT_EQ(UnicodeToUtf8(nullptr, 0, smile.data(), 3), 8u);

    // The decoder reads up to three bytes a sequence: a 4-byte form gives an error.
    AnsiString four = Bytes({0xF0, 0x9F, 0x98, 0x80});
    // The string form turns the decoder's error into an empty string, so a caller who must tell an
    // error from empty input needs the -1 of the buffer form below.
    EXPECT_EQ(Utf8Decode(four), u"");
    EXPECT_EQ(Utf8ToUnicode(nullptr, 0, four.data(), 4), -1);
    // The check accepts the 4-byte form that the decoder has just refused: a true result does not
    // promise that Utf8Decode will give text.
    EXPECT_TRUE(IsUtf8Memory(four.data(), 4));
    // Four bytes count as two UTF-16 units, as a surrogate pair would, so the 'b' at byte 5 is
    // unit 3. Both positions count from 1.
    EXPECT_EQ(UTF8IndexToUnicode(four + "b", 5), 3);
}

// A broken or cut sequence makes the whole result empty, not just the bad part. The exception is
// 80 80, which decodes to one zero unit although the check reports it as malformed.
TEST(ZvSysText, Utf8Table) {
    struct Case {
        const char* name;
        AnsiString bytes;
        WideString wide;  // what Utf8Decode gives
        bool wellFormed;  // IsUtf8Memory
    } cases[] = {
        {"Cyrillic Я", Bytes({0xD0, 0xAF}), u"Я", true},
        {"euro sign", Bytes({0xE2, 0x82, 0xAC}), u"€", true},
        {"lead alone", Bytes({0xD0}), u"", false},
        {"bad continuation", Bytes({0xC3, 0x28}), u"", false},
        {"cut three-byte", Bytes({0xE2, 0x82}), u"", false},
        {"continuation as lead", Bytes({0x80, 0x80}), WideString(1, u'\0'), false},
        {"F8 lead, cut", Bytes({0xF8, 0x80}), u"", false},
        {"ASCII", "abc", u"abc", true},
        {"empty", "", u"", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8Decode(c.bytes), c.wide) << c.name;
        // The check gets an explicit length and not a terminated string, so a cut sequence has to
        // be noticed from the count alone.
        EXPECT_EQ(IsUtf8Memory(c.bytes.data(), Integer(c.bytes.size())), c.wellFormed) << c.name;
    }
    EXPECT_EQ(Utf8Encode(u"Я"), Bytes({0xD0, 0xAF}));
}

TEST(ZvSysText, Utf8BufferLimits) {
    char out[8];
    const WideString w = u"Яb";
    // Filling the buffer with 'x' first means the string comparison below can succeed only if the
    // call writes its own terminator.
    std::memset(out, 'x', sizeof out);
    // The returned count includes the terminator: D0 AF for the first letter, one byte for 'b' and
    // the zero make 4.
    EXPECT_EQ(UnicodeToUtf8(out, 8, w.data(), 2), 4u);
    // The literal is split because 'b' is a hex digit: written in one piece, it would be read as
    // part of the \xAF escape.
    EXPECT_STREQ(out,
                 "\xD0\xAF"
                 "b");
    // A sequence that does not fit is left out whole, never cut by the terminator.
    EXPECT_EQ(UnicodeToUtf8(out, 3, w.data(), 2), 3u);
    EXPECT_STREQ(out, "\xD0\xAF");
    // The letter needs 2 bytes and the terminator 1. A 2-byte buffer therefore gets the terminator
    // alone, and the count is 1.
    EXPECT_EQ(UnicodeToUtf8(out, 2, w.data(), 2), 1u);
    EXPECT_STREQ(out, "");
    // A null source returns 0, unlike an empty result, which still counts its terminator and
    // returns 1.
    EXPECT_EQ(UnicodeToUtf8(out, 8, nullptr, 2), 0u);

    WideChar wout[4];
    // This direction counts the terminator too: three units and the zero give 4, which just fills
    // the buffer.
    EXPECT_EQ(Utf8ToUnicode(wout, 4, "abc", 3), 4);
    EXPECT_EQ(WideString(wout), u"abc");
    // A full destination: the terminator takes the last unit's place.
    EXPECT_EQ(Utf8ToUnicode(wout, 2, "abc", 3), 2);
    EXPECT_EQ(WideString(wout), u"a");
    // Measuring again, now in units: three source bytes make two units, and the terminator brings
    // the count to 3.
    EXPECT_EQ(Utf8ToUnicode(nullptr, 0,
                            "\xD0\xAF"
                            "b",
                            3),
              3);
    EXPECT_EQ(Utf8ToUnicode(wout, 4, nullptr, 3), 0);
}

TEST(ZvSysText, Utf8IndexToUnicode) {
    // Seven bytes: the Cyrillic letter takes 1 and 2, 'b' is 3, the euro sign takes 4 to 6 and 'c'
    // is 7. Position 8, just past the end, is still valid and gives unit 5.
    AnsiString text = Bytes({0xD0, 0xAF, 'b', 0xE2, 0x82, 0xAC, 'c'});
    struct Case {
        Integer byte, unit;
    } cases[] = {{1, 1}, {3, 2}, {4, 3}, {7, 4}, {8, 5}};
    for (const Case& c : cases) EXPECT_EQ(UTF8IndexToUnicode(text, c.byte), c.unit) << c.byte;
    // A try block stands here in place of EXPECT_THROW because the message must be checked too: it
    // has to name the refused position, 9.
    try {
        UTF8IndexToUnicode(text, 9);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("(9)"), AnsiString::npos) << e.Message();
    }
}

// The flag of OemTranslate gives the direction: true goes from ANSI to OEM, false comes back.
TEST(ZvSysText, OemAndSmallHelpers) {
    AnsiString ru = "Привет, мир"_a;
    EXPECT_EQ(OemTranslate(ru, true), AnsiToOem(ru));
    EXPECT_EQ(OemTranslate(OemTranslate(ru, true), false), ru);
    const WideChar w[] = u"abc";
    EXPECT_EQ(WCharLenToBStr(w, 2), u"ab");
    EXPECT_EQ(WCharLenToBStr(w, 0), u"");
    EXPECT_EQ(PCharLength("abc", 10), 3);
    // The length is counted up to the terminator or the limit, whichever comes first; a null
    // pointer counts as length 0.
    EXPECT_EQ(PCharLength("abc", 2), 2);
    EXPECT_EQ(PCharLength(nullptr, 2), 0);
    EXPECT_EQ(StringOf("ab", 3), "ababab");
    // A negative repeat count gives an empty string, not an error.
    EXPECT_EQ(StringOf("ab", -1), "");
    // An empty string passes for any character, since it holds no other one. Callers that need at
    // least one character must test for that themselves.
    EXPECT_TRUE(IsStringOf("", 'x'));
    EXPECT_TRUE(IsStringOf("xxx", 'x'));
    EXPECT_FALSE(IsStringOf("xxy", 'x'));
}

TEST(ZvSysText, HashOf) {
    // Each step multiplies by 29 and adds the byte, starting from the second argument. For "ab"
    // from 0 that is (0 * 29 + 97) * 29 + 98.
    EXPECT_EQ(HashOf("ab", 0), 97u * 29 + 98);
    // With no bytes to add, the start value comes back unchanged, so a hash can be carried on over
    // several pieces of text.
    EXPECT_EQ(HashOf("", 17), 17u);
    // 32-bit wrap-around.
    AnsiString longText(100, char(0xFF));
    Cardinal h = 5;
    // The byte is added as 255 and not as -1. A version that adds a signed char would agree on
    // ASCII text and fail here.
    for (int i = 0; i < 100; ++i) h = h * 29u + 0xFFu;
    EXPECT_EQ(HashOf(longText, 5), h);
    EXPECT_EQ(HashOf(longText.data(), 100, 5), h);
}

TEST(ZvSysText, BinEncodeIsReversible) {
    AnsiString plain;
    // As 7 is odd, i * 7 takes all 256 byte values within the first 256 steps, zero included. The
    // 600 bytes then run over the pattern more than twice.
    for (int i = 0; i < 600; ++i) plain += char(i * 7);
    for (Integer seed : {0, 1, 77, 255, 1000}) {
        AnsiString buf = plain;
        // Works in place, and a second call with the same seed restores the text; there is no
        // separate decoding call.
        BinEncode(buf.data(), Integer(buf.size()), seed);
        // Seed 0 is among the seeds, so it too must change the data.
        EXPECT_NE(buf, plain) << seed;
        BinEncode(buf.data(), Integer(buf.size()), seed);
        EXPECT_EQ(buf, plain) << seed;
    }
    AnsiString a = plain, b = plain;
    BinEncode(a.data(), Integer(a.size()), 1);
    BinEncode(b.data(), Integer(b.size()), 2);
    // Without this check a routine that ignored its seed would pass the loop above.
    EXPECT_NE(a, b);
}

// In this notation \n stands for the pair CR LF, and \r for byte 174, not for a carriage return.
// The rows of the table hold in both directions.
TEST(ZvSysText, SlashEscapes) {
    struct Case {
        const char* name;
        AnsiString escaped, plain;
    } both[] = {
        {"newline and backslash", "a\\nb\\\\c", "a\r\nb\\c"},
        {"symbols", "\\c\\i\\r", Bytes({169, 149, 174})},
        {"plain", "abc", "abc"},
    };
    for (const Case& c : both) {
        EXPECT_EQ(SlashToStr(c.escaped), c.plain) << c.name;
        EXPECT_EQ(StrToSlash(c.plain), c.escaped) << c.name;
    }
    // An unknown escape is kept with its backslash, and so is a backslash at the very end.
    EXPECT_EQ(SlashToStr("a\\nb\\\\c\\x"), "a\r\nb\\c\\x");
    EXPECT_EQ(SlashToStr("end\\"), "end\\");
    // Only the CR LF pair has an escape. A lone LF is dropped, so text with bare line feeds does
    // not survive the round trip.
    EXPECT_EQ(StrToSlash("a\nb"), "ab");
}

TEST(ZvSysText, QuotedStrings) {
    struct Case {
        const char* name;
        const char* text;
        // An Integer and not a char, because the quote code can carry the extra 0x80 bit used
        // further down.
        Integer quote;
        AnsiString value;
        Integer consumed;
    } cases[] = {
        {"simple", "'ab' rest", '\'', "ab", 4},
        {"doubled quote", "'it''s'x", '\'', "it's", 7},
        {"empty", "''", '\'', "", 2},
        {"only a quote inside", "''''", '\'', "'", 4},
        {"not at quote", "ab", '\'', "", 0},
        {"unterminated accepted", "'abc", '\'', "abc", 4},
        {"double quotes", "\"a\"\"b\"", '"', "a\"b", 6},
    };
    for (const Case& c : cases) {
        const char* p = c.text;
        EXPECT_EQ(ExtractQStr(p, c.quote), c.value) << c.name;
        // The pointer stops just after the closing quote: for 'it''s'x it moves 7 places and
        // stands on the x. When the text does not begin with the quote it stays where it was.
        EXPECT_EQ(p - c.text, c.consumed) << c.name;
        // A fresh pointer, because the call above has moved p. SkipQStr must step over the same
        // number of characters as ExtractQStr.
        const char* q = c.text;
        EXPECT_EQ(SkipQStr(q, char(c.quote)), c.consumed) << c.name;
    }
    const char* p = "'abc";
    // Adding 0x80 to the quote code makes a missing closing quote an error; without it the same
    // text is read to its end, as in the table.
    EXPECT_THROW(ExtractQStr(p, '\'' | 0x80), Exception);
    p = "'a''b'";
    EXPECT_EQ(ExtractQStr(p, '\'' | 0x80), "a'b");

    // The position counts from 1 and is moved past the literal: the quote stands at 3, its partner
    // at 5, so 6 is left on the z.
    Integer pos = 3;
    EXPECT_EQ(ExtractQStr("x='v'z", pos, '\''), "v");
    EXPECT_EQ(pos, 6);
    // Positions outside the text, 9 here and 0 below, give an empty value and do not throw.
    pos = 9;
    EXPECT_EQ(ExtractQStr("x='v'z", pos, '\''), "");
    pos = 0;
    EXPECT_EQ(ExtractQStr("'v'", pos, '\''), "");
}

// A literal mixes quoted runs with #n character codes. Control characters go out as codes, an
// inner quote is doubled, and empty text still needs its two quotes.
TEST(ZvSysText, DStrLiterals) {
    struct Case {
        const char* name;
        AnsiString text, literal;
    } cases[] = {
        {"quote and CR", "it's\r", "'it''s'#13"},
        {"mixed", "ab\r\ncd", "'ab'#13#10'cd'"},
        {"empty", "", "''"},
        {"only controls", "\t", "#9"},
        {"Cyrillic", "Да"_a, "'"_a + "Да"_a + "'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str2DStr(c.text, '\''), c.literal) << c.name;
        const char* p = c.literal.c_str();
        EXPECT_EQ(ExtractDStr(p, '\''), c.text) << c.name;
        // The reader has to use up the whole literal; a stop between 'ab' and #13 would show here.
        EXPECT_EQ(*p, '\0') << c.name;
    }
    // 65 is 'A', and 321 is cut to one byte, 321 - 256 = 65, so it gives 'A' again. A # without a
    // digit ends the literal and is left unread for the caller.
    const char* p = "#65#321'x'# rest";
    EXPECT_EQ(ExtractDStr(p, '\''), "A" + AnsiString(1, char(321 % 256)) + "x");
    EXPECT_STREQ(p, "# rest");
    p = "'ab";
    EXPECT_THROW(ExtractDStr(p, '\'' | 0x80), Exception);
}

TEST(ZvSysText, ExtractingParts) {
    const char* p = "abc123def";
    // The flag says how the set is used: true takes characters until one in the set, false takes
    // them while they are in the set. The second call goes on where the first stopped.
    EXPECT_EQ(ExtractString(p, TCharSet("0123456789"), true), "abc");
    EXPECT_EQ(ExtractString(p, TCharSet("0123456789"), false), "123");
    EXPECT_STREQ(p, "def");

    // No comma, bracket or quote is in this set. Groups and quoted strings are taken whole
    // whatever they hold, so the comma in f(x, y) is taken while the one after it ends the
    // expression.
    TCharSet ident = TCharSet::Range('a', 'z') + TCharSet("+ ");
    struct Case {
        const char* name;
        const char* text;
        TCharSet set;
        AnsiString taken;
    } cases[] = {
        {"stops outside set", "a + b, c", ident, "a + b"},
        {"parentheses at depth", "f(x, y), z", ident, "f(x, y)"},
        {"quotes whole", "a ')' + b;", ident, "a ')' + b"},
        {"one group", "(a, (b)) c", TCharSet(), "(a, (b))"},
        {"one group, not a group", "a(b)", TCharSet(), ""},
        {"unbalanced runs to end", "(a, b", TCharSet(), "(a, b"},
    };
    // An empty set asks for exactly one bracketed group: text that does not begin with a bracket
    // gives an empty result, and a group that is never closed runs to the end of the text.
    for (const Case& c : cases) {
        const char* q = c.text;
        EXPECT_EQ(ExtractExpr(q, c.set), c.taken) << c.name;
    }
    EXPECT_EQ(ExtractPrefix("a.b.c", '.'), "a");
    // The two differ when the delimiter is absent: ExtractPrefix gives nothing, ExtractLast the
    // whole text.
    EXPECT_EQ(ExtractPrefix("abc", '.'), "");
    EXPECT_EQ(ExtractLast("a.b.c", '.'), "c");
    EXPECT_EQ(ExtractLast("abc", '.'), "abc");
}

// An empty line means that no field has been added yet, and no delimiter is written. An empty
// first field must therefore appear as a pair of quotes, or the next field would take its place.
TEST(ZvSysText, CSVAdd) {
    struct Case {
        const char* name;
        AnsiString line, value;
        char delimiter;
        AnsiString want;
    } cases[] = {
        {"first ID", "", "ID", ';', "\"ID\""},
        {"first id any case", "", "Id", ';', "\"Id\""},
        {"later ID", "x", "ID", ';', "x;ID"},
        {"first empty", "", "", ';', "\"\""},
        {"later empty", "x", "", ';', "x;"},
        {"delimiter", "", "a;b", ';', "\"a;b\""},
        {"quote", "", "say \"hi\"", ',', "\"say \"\"hi\"\"\""},
        {"control", "x", "a\tb", ',', "x,\"a\tb\""},
        {"plain", "", "abc", ';', "abc"},
        {"other delimiter not quoted", "", "a;b", ',', "a;b"},
    };
    // Quoting depends on the delimiter in use: a;b is quoted with ';' but left plain with ','.
    // Quotes and control characters force it as well, and ID in any letter case does so in the
    // first field.
    for (const Case& c : cases) {
        AnsiString line = c.line;
        CSVAdd(line, c.value, c.delimiter);
        EXPECT_EQ(line, c.want) << c.name;
    }
}

TEST(ZvSysText, CSVNext) {
    AnsiString text = "a;\"b;\"\"c\"\"\";;d\r\n\tID;\"x\ny\"\r\n\r\nlast";
    std::vector<AnsiString> got;
    const char* p = text.c_str();
    // The limit of 50 turns a reader that stops moving into a failed comparison instead of an
    // endless loop.
    for (int guard = 0; guard < 50; ++guard) {
        AnsiString f = CSVNext(p, ';');
        // An empty field and the end of the text both give an empty string; they differ in whether
        // the pointer has reached the terminator.
        if (f.empty() && !*p) {
            got.push_back("<end>");
            break;
        }
        // A string of one zero byte marks the end of a line. It is renamed so that the expected
        // list and any failure message can be read.
        got.push_back(f == AnsiString(1, '\0') ? "<eol>" : f);
    }
    std::vector<AnsiString> want = {"a",    "b;\"c\"", "",      "d",    "<eol>", "ID",
                                    "x\ny", "<eol>",   "<eol>", "last", "<end>"};
    EXPECT_EQ(got, want);

    // The Boolean form, with a nil value pointer stepping over fields.
    p = "1,2\n3";
    AnsiString v;
    // False means that a field was read, true that a line end or the end of the text was met
    // instead. For "1,2\n3" the answers are false, false, true, false, true.
    EXPECT_FALSE(CSVNext(p, ',', nullptr));
    EXPECT_FALSE(CSVNext(p, ',', &v));
    EXPECT_EQ(v, "2");
    EXPECT_TRUE(CSVNext(p, ',', &v));
    EXPECT_FALSE(CSVNext(p, ',', &v));
    EXPECT_EQ(v, "3");
    EXPECT_TRUE(CSVNext(p, ',', &v));
    const char* none = nullptr;
    // A null text pointer is treated as the end of the text.
    EXPECT_TRUE(CSVNext(none, ',', &v));

    // A TAB delimiter keeps empty fields, at the start, inside and at the end of a line.
    p = "\ta\t\t\"q\tr\"\t\r\nb";
    std::vector<AnsiString> tabs;
    while (true) {
        AnsiString f = CSVNext(p, '\t');
        if (f.empty() && !*p) break;
        tabs.push_back(f == AnsiString(1, '\0') ? "<eol>" : f);
    }
    EXPECT_EQ(tabs, (std::vector<AnsiString>{"", "a", "", "q\tr", "<eol>", "b"}));
}

TEST(ZvSysText, CSVRoundTrip) {
    // One field for each quoting reason, with ID at the front, where it is quoted. The line break
    // inside a field must not be taken for the end of the line, or reading would stop too early.
    std::vector<AnsiString> fields = {
        "ID", "", "plain", "a;b", "q\"uote", "line\r\nbreak", "tab\there", "Сумма"_a, " padded "};
    AnsiString line;
    for (const AnsiString& f : fields) CSVAdd(line, f, ';');
    const char* p = line.c_str();
    std::vector<AnsiString> back;
    AnsiString v;
    while (!CSVNext(p, ';', &v)) back.push_back(v);
    EXPECT_EQ(back, fields) << line;
}

// The return value is the number of insertions. Nothing is added after the last group, so six
// characters in threes get one dash, not two. An empty insert or a period of 0 leaves the text
// alone.
TEST(ZvSysText, InsPeriodicAndFirstDelimiter) {
    struct Case {
        const char* name;
        AnsiString text, insert;
        Integer period;
        AnsiString want;
        Integer count;
    } cases[] = {
        {"every three", "abcdefgh", "-", 3, "abc-def-gh", 2},
        {"exact multiple", "abcdef", "-", 3, "abc-def", 1},
        {"short", "ab", "-", 3, "ab", 0},
        {"empty insert", "abcdef", "", 2, "abcdef", 0},
        {"empty text", "", "-", 2, "", 0},
        {"bad period", "abc", "-", 0, "abc", 0},
    };
    for (const Case& c : cases) {
        AnsiString t = c.text;
        EXPECT_EQ(InsPeriodic(t, c.insert, c.period), c.count) << c.name;
        EXPECT_EQ(t, c.want) << c.name;
    }
    // Gives the position, from 1, of the first character that is any of the delimiters; the ',' at
    // 3 comes before the ';'. 0 means none was found.
    EXPECT_EQ(FirstDelimiter(";,", "ab,c;d"), 3);
    EXPECT_EQ(FirstDelimiter(";,", "abc"), 0);
}

// The part before the first ';' is the mask proper. Its characters are data positions, literals,
// or modifiers such as ! and >, which take no place in the result.
TEST(ZvSysText, EditMasks) {
    struct Case {
        const char* name;
        AnsiString mask;
        Integer length, power;
        AnsiString ofChar;
    } cases[] = {
        {"phone", "!000-000;1;_", 6, 6, "___-___"},
        {"digits", "0#9", 3, 3, "___"},
        {"letters", "00L", 3, 0, "___"},
        {"escaped", "\\A00>", 2, 2, "A__"},
        {"empty", "", 0, 0, ""},
        {"literals only", "--", 0, 0, "--"},
        // The first and the last position of the mask, data or not.
        {"data first", "0-", 1, 1, "_-"},
        {"data first and last", "0", 1, 1, "_"},
        {"letter first", "L0", 2, 0, "__"},
        {"literal first", "-0", 1, 1, "-_"},
        {"modifier first", ">0", 1, 1, "_"},
        {"escaped first, data after", "\\00", 1, 1, "0_"},
        {"escape last", "0\\", 1, 1, "_\\"},
        {"data before the first ';' only", "0;0;_", 1, 1, "_"},
        {"';' first", ";00", 0, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MaskLength(c.mask), c.length) << c.name;
        // The power equals the length when all data positions are digits, and a single letter
        // position makes it 0: 0#9 gives 3, while 00L gives 0 although its length is 3.
        EXPECT_EQ(MaskPower(c.mask), c.power) << c.name;
        // Literals stay and data positions become the given character. A backslash makes the next
        // character a literal: of \00 the first 0 is kept and the second becomes '_'.
        EXPECT_EQ(MaskOfChar(c.mask, '_'), c.ofChar) << c.name;
    }
    // The first character of the fill text is the pad, and a '!' after it aligns to the right; an
    // empty fill pads with blanks on the right.
    struct Fit {
        const char* name;
        AnsiString value, mask, fill, want;
    } fits[] = {
        {"pad right aligned", "12", "0000", "0!", "0012"},
        {"pad left aligned", "12", "0000", "0", "1200"},
        {"blank pad", "12", "0000", "", "12  "},
        {"cut right aligned", "123456", "0000", "0!", "3456"},
        {"cut left aligned", "123456", "0000", "0", "1234"},
        {"exact length", "1234", "0000", "0!", "1234"},
        {"one short, right aligned", "123", "0000", "0!", "0123"},
        {"one over, right aligned", "12345", "0000", "0!", "2345"},
        {"one over, left aligned", "12345", "0000", "0", "1234"},
        {"empty value", "", "00", "x", "xx"},
        {"escaped first data", "12", "\\000", "0!", "12"},
    };
    // The width is the number of data positions, so \000 is two wide. Right alignment pads and
    // cuts at the left: 12 becomes 0012 and 123456 becomes 3456. Left alignment gives 1200 and
    // 1234.
    for (const Fit& f : fits) EXPECT_EQ(AdjustMaskValue(f.value, f.mask, f.fill), f.want) << f.name;
}

TEST(ZvSysText, LastNameOf) {
    struct Case {
        const char* name;
        AnsiString full, surname, initials;
    } cases[] = {
        {"initials after", "Иванов И.И."_a, "Иванов"_a, "И.И."_a},
        {"initials before", "И.И. Иванов"_a, "Иванов"_a, "И.И."_a},
        {"no dot", "Иванов"_a, "Иванов"_a, ""},
        {"only initials", "И.И."_a, "И.И."_a, ""},
    };
    for (const Case& c : cases) {
        // Starting with junk shows that the output is cleared when no initials are found. Text
        // made of initials alone counts as the surname.
        AnsiString initials = "junk";
        EXPECT_EQ(LastNameOf(c.full, initials), c.surname) << c.name;
        EXPECT_EQ(initials, c.initials) << c.name;
    }
}

TEST(ZvSysText, LookupText) {
    // Wrapping the name in angle brackets shows exactly which characters were handed over as the
    // name.
    auto resolver = [](const AnsiString& name) { return "<" + name + ">"; };
    struct Case {
        const char* name;
        AnsiString text;
        char open, close;
        AnsiString want;
    } cases[] = {
        {"macro", "%DIR%\\x", '%', '%', "<DIR>\\x"},
        {"doubled open", "100%%", '%', '%', "100%"},
        {"no closing character", "a {x", '{', '}', "a {x"},
        {"value not rescanned", "{a}{b}", '{', '}', "<a><b>"},
        {"blank ends name", "$name rest", '$', '\0', "<name> rest"},
        {"quoted name", "$\"a b\"!", '$', '\0', "<a b>!"},
        {"group name", "$(a (b)) c", '$', '\0', "<(a (b))> c"},
        {"open at end untouched", "abc$", '$', '\0', "abc$"},
    };
    // A closing character of zero means that the name ends by itself: at a blank, after a quoted
    // string, whose quotes are removed, or after a bracketed group, whose brackets stay in the
    // name.
    for (const Case& c : cases)
        EXPECT_EQ(LookupText(c.text, c.open, c.close, resolver), c.want) << c.name;
    // An empty function object switches replacement off, and the text comes back as it was.
    EXPECT_EQ(LookupText("%DIR%", '%', '%', TLookupValueFunc()), "%DIR%");
    // A value holding the opening character is not scanned again.
    auto self = [](const AnsiString&) { return AnsiString("%X%"); };
    EXPECT_EQ(LookupText("%A%%B%", '%', '%', self), "%X%%X%");
    // The pointer given as last argument reaches the callback unchanged at each call, so the
    // counter shows one call for each of the two names.
    int calls = 0;
    auto fn = [](void* data, const AnsiString& name) -> AnsiString {
        ++*static_cast<int*>(data);
        return name + name;
    };
    EXPECT_EQ(LookupText("[ab]-[c]", '[', ']', fn, &calls), "abab-cc");
    EXPECT_EQ(calls, 2);
}

namespace {

// The definition of a like match, tried split by split: the oracle for Like.
bool LikeOracle(const char* t, const char* p, Word o) {
    // The low byte of the options is the escape character, 0 for none. Bit 0x100 ignores case,
    // 0x800 makes * and ? ordinary, and 0x1000 does the same for % and _.
    char esc = char(o & 0xFF);
    bool sql = !(o & 0x1000), dos = !(o & 0x800);
    if (!*p) return !*t;
    char c = *p;
    // Either the wildcard takes nothing and the pattern moves on, or it takes one character and
    // stays. Trying both is simple to trust but grows exponentially, so it suits short texts only.
    if ((sql && c == '%') || (dos && c == '*'))
        return LikeOracle(t, p + 1, o) || (*t && LikeOracle(t + 1, p, o));
    if ((sql && c == '_') || (dos && c == '?')) return *t && LikeOracle(t + 1, p + 1, o);
    // The wildcards are tested first, so an escape character that is itself an active wildcard
    // would act as the wildcard.
    if (esc && c == esc) {
        if (!p[1]) return !*t;
        // From here the escaped character is compared like any other, so a % after the escape
        // matches just a percent sign.
        c = *++p;
    }
    bool eq = *t && (*t == c || ((o & 0x100) && AnsiUpperCase(AnsiString(1, *t)) ==
                                                    AnsiUpperCase(AnsiString(1, c))));
    return eq && LikeOracle(t + 1, p + 1, o);
}

}  // namespace

// The rows mostly come in pairs that differ in one thing, the text or an option bit, so a failure
// shows which rule broke. The value 92 is the code of the backslash.
TEST(ZvSysText, LikeCases) {
    struct Case {
        const char* name;
        AnsiString text, pattern;
        Word options;
        bool want;
    } cases[] = {
        {"prefix no case", "Иванов"_a, "ив%"_a, 0x100, true},
        {"prefix case", "Иванов"_a, "ив%"_a, 0, false},
        {"escaped percent", "50%", "50\\%", 92, true},
        {"escaped percent, other text", "500", "50\\%", 92, false},
        {"percent ordinary", "50%", "50%", 0x1000, true},
        {"percent ordinary, other text", "500", "50%", 0x1000, false},
        {"underscore ordinary", "a_", "a_", 0x1000, true},
        {"underscore ordinary, other text", "ab", "a_", 0x1000, false},
        {"star", "report.txt", "*.txt", 0, true},
        {"star ordinary", "report.txt", "*.txt", 0x800, false},
        {"star ordinary matches itself", "*.txt", "*.txt", 0x800, true},
        {"question", "ab", "a?", 0, true},
        {"question needs a character", "a", "a?", 0, false},
        {"empty pattern, empty text", "", "", 0, true},
        {"empty pattern", "a", "", 0, false},
        {"only percent, empty text", "", "%", 0, true},
        {"inner sequence", "abXYcd", "ab%cd", 0, true},
        {"backtracking", "aXbXc", "a%b%c", 0, true},
        {"backtracking fails", "aXbXd", "a%b%c", 0, false},
        {"trailing escape", "ab", "ab\\", 92, true},
        {"Cyrillic ё no case", "Ёлка"_a, "ё%"_a, 0x100, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Like(c.text, c.pattern, c.options), c.want) << c.name;
        // The pointer form must agree with the string form on each row.
        EXPECT_EQ(LikePtr(c.text.c_str(), c.pattern.c_str(), c.options), c.want) << c.name;
    }
}

TEST(ZvSysText, LikeMatrixAgainstOracle) {
    const char* texts[] = {"",    "a",   "A",    "ab", "aab", "abc",  "a%b", "a_b",
                           "a*b", "a?b", "abab", "ba", "\\",  "a\\b", "ббА"};
    const char* patterns[] = {"",      "%",    "_",   "*",   "?",   "a",    "A%",  "%b",
                              "a%b",   "a_b",  "a*b", "a?b", "%a%", "a%%b", "_%_", "a\\%b",
                              "a\\_b", "\\\\", "%\\", "Б%а", "*?*", "ab%ab"};
    // 0x1800 turns both kinds of wildcard off, leaving plain comparison; the last three sets add
    // the backslash as escape to other bits.
    const Word options[] = {0, 0x100, 0x800, 0x1000, 0x1800, '\\', 0x100 | '\\', 0x1000 | '\\'};
    for (const char* t8 : texts)
        for (const char* p8 : patterns)
            for (Word o : options) {
                // Converting first makes each Cyrillic letter one byte. On the raw UTF-8, '_'
                // would match half a letter.
                AnsiString t = AnsiFromUtf8(t8), p = AnsiFromUtf8(p8);
                EXPECT_EQ(Like(t, p, o), LikeOracle(t.c_str(), p.c_str(), o))
                    << "text '" << t8 << "' pattern '" << p8 << "' options " << o;
            }
}

TEST(ZvSysText, LikeManyWildcardsStaysPolynomial) {
    // Exponential with a split-by-split matcher; this one answers at once.
    AnsiString text(2000, 'a');
    AnsiString pattern;
    for (int i = 0; i < 40; ++i) pattern += "%a";
    // The text has no 'b', so a naive matcher would try all ways to share 2000 characters among 40
    // wildcards before giving up. No time is measured: a slow matcher would show as a test that
    // does not finish.
    EXPECT_FALSE(Like(text, pattern + "b", 0));
    EXPECT_TRUE(Like(text, pattern, 0));
}

TEST(ZvSysText, Likes) {
    EXPECT_TRUE(Likes("report.txt", "*.doc;*.txt", 0, ';'));
    EXPECT_FALSE(Likes("report.pdf", "*.doc;*.txt", 0, ';'));
    // The part after the last ';' is an empty pattern, and that matches empty text. One matching
    // pattern in the list is enough.
    EXPECT_TRUE(Likes("", "a;", 0, ';'));
    EXPECT_FALSE(Likes("x", "", 0, ';'));
}

TEST(ZvSysText, PrefixAndSuffixTests) {
    AnsiString ru = "Привет мир"_a;
    EXPECT_TRUE(TextPtrStarting(ru.c_str(), "ПРИВ"_a));
    EXPECT_TRUE(TextPtrStarting(ru.c_str(), 4, "прив"_a));
    // The length limits how much text may be looked at: three characters cannot begin with a
    // prefix of four.
    EXPECT_FALSE(TextPtrStarting(ru.c_str(), 3, "прив"_a));
    EXPECT_FALSE(TextPtrStarting("пр"_z, "прив"_a));
    EXPECT_TRUE(TextStarting("Report.TXT", "rep"));
    EXPECT_FALSE(TextStarting(ru, "ПРИВ"_a));  // ASCII-only
    EXPECT_TRUE(TextEnding("Report.TXT", ".txt"));
    EXPECT_FALSE(TextEnding("txt", ".txt"));
    // The answer is the index in the list, from 0, or -1 when none fits.
    EXPECT_EQ(TextStartingOf("file:x", {"http:", "FILE:"}), 1);
    EXPECT_EQ(TextStartingOf("x", {"http:"}), -1);
    EXPECT_EQ(TextEndingOf("a.doc", {".txt", ".DOC"}), 1);
    AnsiString t = "file:x";
    // The cutting form also removes the prefix it found, and leaves the text untouched when it
    // returns -1.
    EXPECT_EQ(TextStartingCut(t, {"http:", "FILE:"}), 1);
    EXPECT_EQ(t, "x");
    t = "y";
    EXPECT_EQ(TextStartingCut(t, {"http:"}), -1);
    EXPECT_EQ(t, "y");
}

TEST(ZvSysText, MakeFIO) {
    struct Case {
        const char* name;
        AnsiString surname, first, middle;
        bool initialsFirst;
        AnsiString want;
    } cases[] = {
        {"surname first", "Иванов"_a, "иван"_a, "иванович"_a, false, "Иванов И.И."_a},
        {"initials first", "Иванов"_a, "иван"_a, "иванович"_a, true, "И.И. Иванов"_a},
        {"no middle name", "Иванов"_a, "иван"_a, "", false, "Иванов И."_a},
        {"initials given", "Иванов"_a, " и.и. "_a, "x", false, "Иванов И.И."_a},
        {"no surname", "", "иван"_a, "", false, "И."_a},
        {"no first name", "Иванов"_a, "", "иванович"_a, false, "Иванов"_a},
    };
    // A first name that already holds initials is trimmed, put in upper case and used as it is,
    // and the middle name "x" is ignored. Without a first name the middle name is dropped too.
    for (const Case& c : cases)
        EXPECT_EQ(MakeFIO(c.surname, c.first, c.middle, c.initialsFirst), c.want) << c.name;
}

TEST(ZvSysText, PassRate) {
    struct Case {
        const char* name;
        AnsiString password, rules;
        Integer rate;
        Integer messages;
    } cases[] = {
        {"short and no digit", "abc", "6,Min:0..9", 25, 2},
        {"good", "abcdef1", "6,Min:0..9", 100, 0},
        {"no rules", "", "", 100, 0},
        {"two sets, one missing", "abc", "Min:a..z, min:A..Z", 67, 1},
        {"unreadable length", "a", "x", 100, 0},
        {"87.5 rounds to even", "abc", "Min:0..9,1,2,3", 88, 1},
        {"62.5 rounds to even", "abc", "Min:0..9,1,2,5", 62, 2},
    };
    for (const Case& c : cases) {
        // The messages must be replaced, not added to, so a password that passes has to clear this
        // junk.
        AnsiString messages = "junk";
        EXPECT_EQ(PassRate(c.password, messages, c.rules), c.rate) << c.name;
        // Messages are joined by CR LF with none after the last, so the number of parts is the
        // number of messages. Empty text is handled apart and means none.
        Integer lines = messages.empty() ? 0 : DelimCount(messages, '\n');
        EXPECT_EQ(lines, c.messages) << c.name << ": " << messages;
        // A password is good at a rate of exactly 100; 88 with a single unmet rule is already a
        // refusal.
        EXPECT_EQ(PassIsGood(c.password, messages, c.rules), c.rate == 100) << c.name;
    }
    AnsiString messages;
    PassRate("abc", messages, "6,Min:0..9");
    EXPECT_EQ(messages,
              "Минимальная длина пароля: 6 символов\r\n"
              "Пароль должен содержать символы из множества: 0..9"_a);
}

TEST(ZvSysText, Var2OperandAndCondition) {
    TFormatSettingsGuard guard;
    // Set before the table is built, because the calls run while it is being filled. With a comma
    // as separator, 2.5 and 1.2345 show that operands use a point whatever the setting.
    DecimalSeparator = ',';
    // A date without a time part prints the date alone, and a time without a date prints the time
    // alone. Four fraction digits are added when the fraction is not zero.
    struct Case {
        const char* name;
        // A day has 86400 * 10000 = 864000000 ten-thousandths of a second. Stopping 0.4 of one
        // short of midnight rounds up, and the date must move to the next day with it. For -1.25
        // the day is -1 and the quarter still counts forward, giving 06:00.
        AnsiString got, want;
    } cases[] = {
        {"null operand", Var2Operand(Null), "null"},
        {"empty operand", Var2Operand(Unassigned), ""},
        {"integer operand", Var2Operand(Variant(-42)), "-42"},
        {"double operand", Var2Operand(Variant(2.5)), "2.5"},
        {"currency operand", Var2Operand(Variant::OfCurrencyRaw(12345)), "1.2345"},
        {"boolean operand", Var2Operand(Variant(true)), "1"},
        {"false operand", Var2Operand(Variant(false)), "0"},
        {"text operand", Var2Operand(Variant(AnsiString("O'Brien"))), "'O''Brien'"},
        {"wide text operand", Var2Operand(Variant(WideString(u"Да"))), "'"_a + "Да"_a + "'"},
        {"date operand", Var2Operand(Variant::OfDate(EncodeDate(2024, 1, 5))), "'05.01.2024'"},
        {"time operand", Var2Operand(Variant::OfDate(EncodeTime(18, 0, 0, 0))), "'18:00:00'"},
        {"time with milliseconds", Var2Operand(Variant::OfDate(EncodeTime(18, 0, 0, 5))),
         "'18:00:00.0050'"},
        {"last millisecond of the day", Var2Operand(Variant::OfDate(EncodeTime(23, 59, 59, 999))),
         "'23:59:59.9990'"},
        {"timestamp",
         Var2Operand(Variant::OfDate(EncodeDate(2024, 1, 5) + EncodeTime(10, 0, 0, 0))),
         "'05.01.2024 10:00:00'"},
        {"timestamp keeps its fraction",
         Var2Operand(Variant::OfDate(EncodeDate(2024, 1, 5) + EncodeTime(10, 0, 0, 123))),
         "'05.01.2024 10:00:00.1230'"},
        {"ten-thousandths of a second",
         Var2Operand(Variant::OfDate(EncodeDate(2024, 1, 5) + 1.0 / 864000000)),
         "'05.01.2024 00:00:00.0001'"},
        {"fraction rounding into the next day",
         Var2Operand(Variant::OfDate(EncodeDate(2024, 1, 5) + 1 - 0.4 / 864000000)),
         "'06.01.2024'"},
        {"timestamp before 1899", Var2Operand(Variant::OfDate(-1.25)), "'29.12.1899 06:00:00'"},
        {"null", Var2Condition(Null, "="), "is null"},
        {"number", Var2Condition(Variant(5), ">"), "> 5"},
        {"text", Var2Condition(Variant(AnsiString("it's")), "="), "= 'it''s'"},
        {"text like", Var2Condition(Variant(AnsiString("a%")), "like"), "like 'a%'"},
        {"array", Var2Condition(VarArrayOf({1, 2}), "="), "in (1,2)"},
        {"array of texts", Var2Condition(VarArrayOf({"a'", 3}), "="), "in ('a''',3)"},
        {"number with like", Var2Condition(Variant(5), "like"), "= 5"},
        {"number with in", Var2Condition(Variant(5), "IN"), "= 5"},
        {"text with in", Var2Condition(Variant(AnsiString("1, 'a''b' ,null,-2.5e3")), "in"),
         "in (1, 'a''b' ,null,-2.5e3)"},
        {"two-word operator", Var2Condition(Variant(AnsiString("x")), "starting with"),
         "starting with 'x'"},
        {"filter", Var2Filter("NAME", Variant(AnsiString("x")), "="), "NAME = 'x'"},
        {"filter unassigned", Var2Filter("NAME", Unassigned, "="), ""},
        {"filter no field", Var2Filter("", Variant(1), "="), ""},
        {"FormatFilter", FormatFilter("A {= 0} and B {>1}", VarArrayOf({1, 2})), "A = 1 and B > 2"},
        {"FormatFilter one value", FormatFilter("A {0}", Variant(AnsiString("x"))), "A = 'x'"},
        {"FormatFilter no digit", FormatFilter("A {x}B", Variant(1)), "A B"},
    };
    // The kind of value can override the operator: null gives "is null", an array gives "in", and
    // a number with like or in falls back to "=". In FormatFilter the digit picks the value, a
    // missing operator means "=", and braces without a digit vanish.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(ZvSysText, ConditionTextCannotChangeTheStatement) {
    // Texts that would end the list or add a condition are refused with "in".
    const char* badLists[] = {
        "1) or (1=1", "1; drop table t", "'a' or 1=1", "'unterminated", "a", "", "1,", "1 2"};
    // Returns the message so that the exact wording can be compared. If nothing is thrown, "no
    // error" fails the comparison visibly, and an exception of another type leaves the lambda and
    // fails the test.
    auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const EConvertError& e) {
            return e.Message();
        }
        return AnsiString("no error");
    };
    // A text given with "in" is copied as a list, so it must parse completely as literals parted
    // by commas. Empty text, a trailing comma and a missing comma are refused as well, with the
    // text repeated in the message.
    for (const char* s : badLists)
        EXPECT_EQ(message([s] { Var2Condition(Variant(AnsiString(s)), "in"); }),
                  "Неверный список значений для \"in\": "_a + s);
    // Operators are comparison operators only.
    const char* badOps[] = {"= 1 or 1 =", "=1;", "='x' --", "or", "(=", "= all"};
    // The value is a harmless 1, so the error can come only from the operator. It must match as a
    // whole: beginning with a valid "=" is not enough.
    for (const char* op : badOps)
        EXPECT_EQ(message([op] { Var2Condition(Variant(1), op); }),
                  "Неверный оператор сравнения: "_a + op);
    // A quote inside a value stays inside its literal.
    EXPECT_EQ(Var2Condition(Variant(AnsiString("x' or '1'='1")), "="), "= 'x'' or ''1''=''1'");
    // The value's own quote is doubled, so the literal begins with three: one opens it and two
    // stand for a single character.
    EXPECT_EQ(FormatFilter("A {= 0}", VarArrayOf({"'); delete from t; --"})),
              "A = '''); delete from t; --'");
}

TEST(ZvSysText, VariantArrays) {
    Variant e = VError(0x80020004);
    EXPECT_EQ(VarType(e), varError);
    EXPECT_EQ(e.Data().VError, HRESULT(0x80020004));

    // The braces hold the bounds and not the elements: 2 to 5 makes four elements, so loops must
    // start at VarLow.
    Variant a = VarArrayCreate({2, 5}, varInteger);
    EXPECT_EQ(VarLow(a), 2);
    EXPECT_EQ(VarHigh(a), 5);
    EXPECT_EQ(VarLength(a), 4);

    // The explicit length keeps the zero byte, which would otherwise end the text after 'a'. The
    // four bytes then take indexes 0 to 3.
    AnsiString bytes = AnsiString("a\0b", 3) + "Я"_a;
    Variant b = Str2VarArray(bytes);
    EXPECT_EQ(VarType(b), varArray | varByte);
    EXPECT_EQ(VarLow(b), 0);
    EXPECT_EQ(VarHigh(b), 3);
    EXPECT_EQ(VarArray2Str(b), bytes);
    // Empty input gives an unassigned Variant, not an array of length 0, so test for that before
    // asking for bounds.
    EXPECT_TRUE(VarIsEmpty(Str2VarArray("")));
    EXPECT_TRUE(VarIsEmpty(VarArrayOfBytes(nullptr, 3)));
    EXPECT_TRUE(VarIsEmpty(VarArrayOfBytes("x", 0)));
    // Anything but a byte array gives an empty string, and nothing is converted or thrown.
    EXPECT_EQ(VarArray2Str(Variant(AnsiString("x"))), "");
    EXPECT_EQ(VarArray2Str(VarArrayOf({1, 2})), "");

    Variant v;
    // An unassigned Variant becomes an array holding the new value. The result is the index of the
    // last value added: 0 here, and 2 after two more are appended.
    EXPECT_EQ(VarAdd(v, Variant(7)), 0);
    EXPECT_EQ(VarType(v), varArray | varVariant);
    EXPECT_EQ(VarArrayGet(v, {0}).AsInteger(), 7);
    EXPECT_EQ(VarAdd(v, Variant(8), Variant(8.5)), 2);
    EXPECT_EQ(VarLength(v), 3);
    EXPECT_EQ(VarIndex(Variant(8), v), 1);
    EXPECT_EQ(VarIndex(Variant(8.5), v), 2);
    EXPECT_EQ(VarIndex(Variant(9), v), -1);
    // The platform's comparison: a text that is no number cannot be compared with one.
    EXPECT_THROW(VarIndex(Variant(AnsiString("x")), v), EVariantError);
    EXPECT_EQ(VarIndex(Variant(AnsiString("b")), VarArrayOf({"a", "b"})), 1);

    Variant single = Variant(AnsiString("first"));
    // A plain value is first turned into an array with itself as element 0, so the added one gets
    // index 1.
    EXPECT_EQ(VarAdd(single, Variant(2)), 1);
    EXPECT_EQ(VarArrayGet(single, {0}).AsString(), "first");
    // Not found is the low bound minus one: 2 for an array that starts at 3, and -1 just when it
    // starts at 0. Compare the result with VarLow, not with -1.
    EXPECT_EQ(VarIndex(Variant(5), VarArrayCreate({3, 4}, varInteger)), 2);
}
