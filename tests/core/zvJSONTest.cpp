/*
 * Checks the JSON reader and writer against fixed tables, against each other and against outside
 * oracles: strtod for the fractions read, the platform's FloatToText for the floats written. Many
 * reader tests go through Tokens, which runs the Read loop and has Show turn each token into a
 * word, so a whole parse compares as one string. Writer tests issue write calls and fetch the
 * result with StreamText, which has to flush first because text waits in the writer's buffer. The
 * tests build their own readers and writers and share no state beyond the platform's format
 * settings, which the float tests hold under a guard.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "core/zvJSON.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"

namespace {

// One token as text: "{", "}", "[", "]", "null", "true", "false", "int=5", "float=1.5",
// "str=x" / "name=x" (wide strings, shown as UTF-8), "astr=x" / "aname=x" (8-bit strings).
std::string Show(const TJSONReader& r) {
    // The value is fetched for brackets too, so GetValue is exercised on tokens whose value is not
    // shown.
    Variant v = r.GetValue();
    switch (r.Token()) {
        case jtStartObject:
            return "{";
        case jtEndObject:
            return "}";
        case jtStartArray:
            return "[";
        case jtEndArray:
            return "]";
        case jtNull:
            // A null token whose value is not a Null variant shows as "null?", which makes the
            // comparison fail.
            return v.IsNull() ? "null" : "null?";
        case jtBoolean:
            return v.AsBoolean() ? "true" : "false";
        case jtInteger:
            return "int=" + std::to_string(v.AsInteger());
        case jtFloat: {
            char buf[32];
            // Seventeen significant digits tell any two doubles apart, and %g drops trailing
            // zeros: 1e3 shows as "float=1000".
            std::snprintf(buf, sizeof buf, "float=%.17g", v.AsDouble());
            return buf;
        }
        case jtString:
        case jtPropName: {
            std::string kind = r.Token() == jtString ? "str=" : "name=";
            // The "a" prefix follows the type of the value received, not the Ansi flag, so a
            // reader that ignored the flag would be caught.
            if (v.VType() == varString) return "a" + kind + Utf8Of(v.AsString());
            return v.VType() == varOleStr ? kind + Utf8OfWide(v.AsWideString()) : "?";
        }
        default:
            return "?";
    }
}

// Reads a whole text into one line of token words. Only EJSONError is turned into the word
// "error"; a bad escape raises EConvertError, which passes through and fails the test.
std::string Tokens(const AnsiString& text, bool lax = false, bool ansi = false) {
    TJSONReader r(text);
    // Both flags are set before the first Read, so they hold for the whole text.
    r.Lax = lax;
    r.Ansi = ansi;
    std::string out;
    try {
        for (size_t guard = 0; r.Read(); ++guard) {
            // A text of n bytes should not give more than about n tokens. A reader that returns
            // true without moving forward is stopped here instead of looping for ever.
            if (guard > text.size() + 2) return out + " (does not end)";
            if (!out.empty()) out += ' ';
            out += Show(r);
        }
    } catch (const EJSONError&) {
        // Tokens read before the fault stay in the result: an unterminated string after a bracket
        // gives "[ error".
        out += out.empty() ? "error" : " error";  // a broken structure stops the reading
    }
    return out;
}

TEST(JSONReader, TokenTable) {
    struct Case {
        const char* name;
        AnsiString text;
        bool lax, ansi;
        const char* tokens;
    };
    // Without Lax, the words null, true and false are matched as prefixes, so "nullx" gives null
    // and then the string x; with Lax, bare words stay text, and "+3" keeps its sign. A string
    // followed by a colon, even after blanks, is a name. Integers must fit 32 bits: 2147483647
    // stays an integer, 2147483648 becomes a float, and leading zeros do not count towards the
    // limit. With Ansi, a character that the 8-bit code page lacks becomes '?'. A colon with no
    // name before it is passed over.
    const Case cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF{\"a\":1}", false, false, "{ name=a int=1 }"},
        {"numbers and words", "[1.5, -2, +3, 1e3, true, null, x]", false, false,
         "[ float=1.5 int=-2 int=3 float=1000 true null str=x ]"},
        {"lax keeps words", "[1.5, -2, +3, 1e3]", true, false, "[ str=1.5 str=-2 str=+3 str=1e3 ]"},
        {"lax and ansi", "{Id: 5, Name: Тест}"_a, true, true,
         "{ aname=Id astr=5 aname=Name astr=Тест }"},
        {"utf-8 text", "{\"Имя\": \"Тест\"}", false, false, "{ name=Имя str=Тест }"},
        {"escaped quote", "\"a\\\"b\"", false, false, "str=a\"b"},
        {"escaped backslash ends", "\"C:\\\\\" 1", false, false, "str=C:\\ int=1"},
        {"unicode escape", "\"\\u0416\"", false, false, "str=Ж"},
        {"unicode escape ansi", "\"\\u0416\\u00e9\"", false, true, "astr=Ж?"},
        {"surrogate escapes", "\"\\uD83D\\uDE00\"", false, false, "str=😀"},
        {"four-byte utf-8", "\"😀\"", false, false, "str=😀"},
        {"one-letter escapes", "\"a\\nb\\tc\\/d\\\\e\"", false, false, "str=a\nb\tc/d\\e"},
        {"unknown escape dropped", "\"a\\qb\"", false, false, "str=ab"},
        {"apostrophes", "'it\\'s' : 'v'", false, false, "name=it's str=v"},
        {"blanks before colon", "\"x\"  \r\n: 1", false, false, "name=x int=1"},
        {"null prefix", "nullx", false, false, "null str=x"},
        {"false prefix", "falsey", false, false, "false str=y"},
        {"true then word", "[truetrue]", false, false, "[ true true ]"},
        {"unterminated string", "[\"abc", false, false, "[ error"},
        {"backslash at the end", "\"ab\\", false, false, "error"},
        {"stray colon", "{5: x, ::}", false, false, "{ int=5 str=x }"},
        {"unmatched brackets", "]]}{", false, false, "error"},
        {"brackets matched in any order of kinds", "[{}]{[]}", false, false, "[ { } ] { [ ] }"},
        {"commas only", " ,, \t,\r\n", false, false, ""},
        {"empty text", "", false, false, ""},
        {"big integer is float", "3000000000 -2147483648", false, false,
         "float=3000000000 int=-2147483648"},
        {"leading zeros", "007", false, false, "int=7"},
        {"integer upper edge", "2147483647 2147483648", false, false,
         "int=2147483647 float=2147483648"},
        {"integer lower edge", "-2147483648 -2147483649", false, false,
         "int=-2147483648 float=-2147483649"},
        {"upper edge behind zeros", "0002147483647 0002147483648", false, false,
         "int=2147483647 float=2147483648"},
        {"ten and eleven digits", "9999999999 10000000000", false, false,
         "float=9999999999 float=10000000000"},
        {"twenty digits", "18446744073709551617", false, false, "float=1.8446744073709552e+19"},
        {"sign only", "- +", false, false, "str=- str="},
        {"word with escape", "a\\nb", true, false, "str=a\nb"},
        {"word stops at brackets", "[a]{b}", true, false, "[ str=a ] { str=b }"},
        {"bad utf-8 byte", "\"a\xFF\"", false, false, "str=a\xEF\xBF\xBD"},
        {"escapes inside long text", "\"abcdefghij\\nklmnopqrstuvwxyz\\u0416abcdefgh\\\\\"", false,
         false, "str=abcdefghij\nklmnopqrstuvwxyzЖabcdefgh\\"},
        {"long mixed text", "\"abcdefghЖабвгдеёabcdefghijklmnop\"", false, false,
         "str=abcdefghЖабвгдеёabcdefghijklmnop"},
    };
    // The row's name is printed on failure, as the token strings alone do not say which rule
    // broke.
    for (const Case& c : cases) EXPECT_EQ(Tokens(c.text, c.lax, c.ansi), c.tokens) << c.name;
}

// Names met again are handed out again: the value must follow the name's bytes and the
// Ansi flag of the moment, also for names that end the text.
TEST(JSONReader, RepeatedNames) {
    struct Case {
        const char* name;
        AnsiString text;
        const char* tokens;  // with Ansi switched on before every second name
    };
    // In the first row the same escaped bytes must come back wide, then 8-bit, then wide again. In
    // the second, the names differ by a single backslash in the text, yet one decodes to a line
    // feed and the other to a backslash and the letter n, so they must not be taken for each
    // other. The last row has names that begin alike but differ in length.
    const Case cases[] = {
        {"same names, flag switched", "{\"\\u0416x\":1}{\"\\u0416x\":2}{\"\\u0416x\":3}",
         "{ name=Жx int=1 } { aname=Жx int=2 } { name=Жx int=3 }"},
        {"escaped and plain", "{\"a\\nb\":1,\"a\\\\nb\":2,\"a\\nb\":3}",
         "{ name=a\nb int=1 aname=a\\nb int=2 name=a\nb int=3 }"},
        {"sixteen bytes at the end", "\"abcdefghijklmnop\":\"abcdefghijklmnop\":",
         "name=abcdefghijklmnop aname=abcdefghijklmnop"},
        {"names of one prefix", "a:b:ab:abc:abcdefghijklmnopq:abcdefghijklmnopq:",
         "name=a aname=b name=ab aname=abc name=abcdefghijklmnopq aname=abcdefghijklmnopq"},
    };
    for (const Case& c : cases) {
        TJSONReader r(c.text);
        std::string out;
        bool ansi = false;
        while (r.Read()) {
            if (r.Token() == jtPropName) {
                // The flag is changed after Read has found the name and before Show asks for its
                // value, so it is the flag at GetValue that decides the string type.
                r.Ansi = ansi;
                ansi = !ansi;
            }
            if (!out.empty()) out += ' ';
            out += Show(r);
        }
        EXPECT_EQ(out, c.tokens) << c.name;
    }
}

// Decimal fractions give the correctly rounded double, as the standard reader does, on
// both sides of the limits of the short form (2^53 as digits, 22 digits after the point).
TEST(JSONReader, FractionsAreCorrectlyRounded) {
    // The limit on the digits is met closely: 900719925474099.3 has the digits 9007199254740993,
    // one more than 2^53 = 9007199254740992, so they no longer fit a double exactly as a whole
    // number.
    const char* const texts[] = {
        "0.1",
        "-0.0",
        "12345.67",
        "0.3000000000000000444",
        "9007199254740992.5",
        "900719925474099.3",
        "900719925474099.31",
        "1.7976931348623157",
        "-123.4567890123456789",
        "0.0000000000000000000001",
        "0.00000000000000000000001",
        "1234567890123456789.5",
        "4503599627370497.5",
        "0.1000000000000000055511151231257827",
    };
    for (const char* t : texts) {
        TJSONReader r(t);
        ASSERT_TRUE(r.Read()) << t;
        // Even a text with a whole value, such as "-0.0", must be a float because of its point.
        EXPECT_EQ(r.Token(), jtFloat) << t;
        const double v = r.GetValue().AsDouble();
        const double want = std::strtod(t, nullptr);
        // Comparing the bytes allows no tolerance and also tells -0.0 from 0.0, which == would
        // take as equal.
        EXPECT_EQ(std::memcmp(&v, &want, sizeof v), 0) << t;
    }
}

TEST(JSONReader, DepthSkipAndPosition) {
    TJSONReader r("{\"a\":{\"b\":1},\"c\":2} [9]");
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(r.Token(), jtStartObject);
    EXPECT_EQ(r.Depth(), 1);
    // Called on an opening token, Skip runs to the bracket that matches it; the inner object's '}'
    // does not end it.
    EXPECT_TRUE(r.Skip());
    EXPECT_EQ(r.Token(), jtEndObject);
    EXPECT_EQ(r.Depth(), 0);
    // Positions count from 1: the outer '}' is character 19, so 20 is the blank after it.
    EXPECT_EQ(r.Position(), 20);  // just after the outer '}'
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(r.Token(), jtStartArray);

    // Two brackets open and one closes, so Skip finds no match; it reports that by returning false
    // and does not raise.
    TJSONReader cut("[[1, 2]");
    ASSERT_TRUE(cut.Read());
    EXPECT_FALSE(cut.Skip());  // the text ends first

    TJSONReader words("falsehood");
    // The result is the index of the alternative that the text starts with, and the position moves
    // past it: "false" is index 2, and its five characters take the position from 1 to 6.
    EXPECT_EQ(words.ParseStarts({"null", "true", "false"}), 2);
    EXPECT_EQ(words.Position(), 6);
    EXPECT_EQ(words.ParseStarts({"x", "hoo"}), 1);
    // When no alternative fits, the position stays: "hoo" moved it from 6 to 9, and it is still 9
    // after this call.
    EXPECT_EQ(words.ParseStarts({"q"}), -1);
    EXPECT_EQ(words.Position(), 9);
}

TEST(JSONReader, NestingIsBounded) {
    struct Case {
        const char* name;
        Integer maxDepth, nesting;
        bool raises;
    };
    // The limit itself is still allowed: with MaxDepth 3, "[[[1]]]" is read to its end and a
    // fourth bracket raises.
    const Case cases[] = {
        {"at the limit", 3, 3, false},
        {"one too deep", 3, 4, true},
        {"default limit", TJSONReader::DefaultMaxDepth, TJSONReader::DefaultMaxDepth, false},
        {"default exceeded", TJSONReader::DefaultMaxDepth, 100000, true},
    };
    for (const Case& c : cases) {
        AnsiString text =
            AnsiString(size_t(c.nesting), '[') + "1" + AnsiString(size_t(c.nesting), ']');
        TJSONReader r(text);
        // Has to be set before reading starts, as the limit is enforced while Read opens brackets.
        r.MaxDepth = c.maxDepth;
        bool raised = false;
        try {
            while (r.Read()) {
            }
        } catch (const EJSONError& e) {
            raised = true;
            // The message is checked too, so that another structure error cannot pass for the
            // depth limit.
            EXPECT_NE(std::string(e.what()).find("nested deeper"), std::string::npos) << c.name;
        }
        EXPECT_EQ(raised, c.raises) << c.name;
    }
}

// Malformed texts never hang or crash the reader. A broken structure (a closing bracket
// that does not match or closes nothing, a string without its closing quote) raises
// EJSONError from Read with the position; a bad \u escape raises EConvertError from
// GetValue. Tokens before the fault are read as usual.
TEST(JSONReader, MalformedInputs) {
    enum TFault { fNone, fEscape, fStructure };
    struct Case {
        const char* name;
        AnsiString text;
        TFault fault;
        const char* message;  // part of the structure error's text
        Integer depth;        // the depth when reading stops
    };
    const std::string deep(64, '[');  // 64 levels: the reader keeps 64 levels' kinds a word
    // Depth is the level at which reading stopped: a mismatched bracket does not close its level,
    // so "[1}" stays at 1. Text that ends with brackets open is no fault. The rows at levels 64
    // and 65 sit on both sides of a word's border, where a kind kept in the wrong bit would accept
    // the wrong bracket. The control bytes are given with their length of 5, because the zero byte
    // among them would end a plain literal early.
    const Case cases[] = {
        {"lone quote", "\"", fStructure, "position 1 is not closed", 0},
        {"lone apostrophe", "'", fStructure, "position 1 is not closed", 0},
        {"string cut", "[\"abc", fStructure, "position 2 is not closed", 1},
        {"backslash last", "\"a\\", fStructure, "not closed", 0},
        {"colon first", ":{:}:", fNone, "", 0},
        {"escape cut", "\"\\u12", fStructure, "not closed", 0},
        {"escape cut closed", "\"\\u12\"", fEscape, "", 0},
        {"escape not hex", "\"\\u00zz\"", fEscape, "", 0},
        {"word escape cut", "ab\\u1", fEscape, "", 0},
        {"control bytes", AnsiString("\x01\x02[\x00]", 5), fNone, "", 0},
        {"high bytes", "\xC0\xC1\xF5\xFF", fNone, "", 0},
        {"truncated utf-8", "\"\xE2\x82\"", fNone, "", 0},
        {"close at the top", "}", fStructure, "closes nothing with '}' at position 1", 0},
        {"array closed at the top", "1 ]", fStructure, "closes nothing with ']' at position 3", 0},
        {"one close too many", "[1]]", fStructure, "closes nothing with ']' at position 4", 0},
        {"object closed by ]", "{\"a\":1]", fStructure, "closes '{' with ']' at position 7", 1},
        {"array closed by }", "[1}", fStructure, "closes '[' with '}' at position 3", 1},
        {"inner mismatch", "{\"a\":[1}]", fStructure, "closes '[' with '}'", 2},
        {"left open", "{\"a\":[1", fNone, "", 2},
        {"64 levels and an object", deep + "{}" + std::string(64, ']'), fNone, "", 0},
        {"object at level 64 closed by ]", std::string(63, '[') + "{]", fStructure,
         "closes '{' with ']'", 64},
        {"object at level 65 closed by ]", deep + "{]", fStructure, "closes '{' with ']'", 65},
        {"array at level 65 closed by }", deep + "[{}}", fStructure, "closes '[' with '}'", 65},
    };
    for (const Case& c : cases) {
        // The string type asked for must not change which fault is found, so both modes share one
        // expected result.
        for (bool ansi : {false, true}) {
            TJSONReader r(c.text);
            r.Ansi = ansi;
            bool badEscape = false, badStructure = false;
            try {
                for (size_t guard = 0; r.Read(); ++guard) {
                    // Same bound as in Tokens, here as a failure that ends the test.
                    ASSERT_LT(guard, c.text.size() + 2) << c.name << ": does not end";
                    try {
                        // Escapes are decoded here and not in Read, so the value of each token
                        // must be asked for to bring out a bad one. The inner catch lets reading
                        // go on after it.
                        r.GetValue();
                    } catch (const EConvertError&) {
                        badEscape = true;
                    }
                }
            } catch (const EJSONError& e) {
                badStructure = true;
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                    << c.name << ": " << e.what();
            }
            // A structure fault outranks a bad escape when a text has both.
            const TFault got = badStructure ? fStructure : badEscape ? fEscape : fNone;
            EXPECT_EQ(got, c.fault) << c.name << (ansi ? " (ansi)" : "");
            EXPECT_EQ(r.Depth(), c.depth) << c.name;
        }
    }
}

// Returns everything written so far. Reading starts at the beginning of the stream and runs to its
// full size, which leaves the position at the end. The stream stays the writer's, so it is not
// freed here.
AnsiString StreamText(TJSONWriter& w) {
    // Without this the last part of the text would still be in the buffer and missing from Size.
    w.Flush();
    TStream* s = w.Stream();
    AnsiString out(size_t(s->Size()), '\0');
    s->Seek(0, soFromBeginning);
    // An empty text skips the read, as there is nothing to fetch.
    if (!out.empty()) s->ReadBuffer(out.data(), Integer(out.size()));
    return out;
}

TEST(JSONWriter, LayoutWithAndWithoutIndent) {
    struct Case {
        const char* name;
        bool indent;
        AnsiString text;
    };
    // Without indent there is a blank after a colon but none after a comma. With it, lines break
    // with CR LF and each level adds two blanks; an empty object still puts its closing brace on a
    // line of its own.
    const Case cases[] = {
        {"plain", false, "{\"Id\": 5,\"Name\": \"x\",\"L\": [1,[2],{}]}"},
        {"indent", true,
         "{\r\n  \"Id\": 5,\r\n  \"Name\": \"x\",\r\n  \"L\": [\r\n    1,\r\n    [\r\n      2\r\n"
         "    ],\r\n    {\r\n    }\r\n  ]\r\n}"},
    };
    for (const Case& c : cases) {
        TJSONWriter w;
        w.Indent = c.indent;
        w.WriteStartObject();
        w.Add("Id", 5);
        w.Add("Name", "x");
        // Add writes a name and a simple value together; for an array the name goes first and the
        // array follows as its value.
        w.WriteName("L");
        w.WriteStartArray();
        w.WriteValue(1);
        w.WriteStartArray();
        w.WriteValue(2);
        // WriteEnd takes no kind: it closes the innermost open level, so this one writes ']' and
        // the next one '}'.
        w.WriteEnd();
        w.WriteStartObject();
        w.WriteEnd();
        w.WriteEnd();
        w.WriteEnd();
        EXPECT_EQ(StreamText(w), c.text) << c.name;
        // Once the outermost object is closed the writer is back in its starting state.
        EXPECT_EQ(w.GetState(), jsNone) << c.name;
    }
}

TEST(JSONWriter, ValueTexts) {
    TFormatSettingsGuard guard;  // the Russian default: decimal separator ','
    struct Case {
        const char* name;
        Variant value;
        bool ansi;
        AnsiString text;
    };
    const Case cases[] = {
        {"empty", Variant(), false, ""},
        {"null", Variant(TVarNullTag{}), false, "null"},
        {"true", Variant(true), false, "true"},
        {"false", Variant(false), false, "false"},
        {"integer", Variant(-42), false, "-42"},
        {"int64 exact", Variant(Int64(9007199254740993)), false, "9007199254740993"},
        {"double", Variant(0.5), false, "0.5"},
        {"double exponent", Variant(1.5e20), false, "1.5E20"},
        {"double 0.0001 fixed", Variant(0.0001), false, "0.0001"},
        {"double below 0.0001 exponent", Variant(-0.00005), false, "-5E-5"},
        {"currency", Variant::OfCurrencyRaw(25000), false, "2.5"},
        {"escapes", Variant(AnsiString("q\"s/b\\\b\t\n\f\r\x01\x1F")), false,
         "q\\\"s\\/b\\\\\\b\\t\\n\\f\\r\\u0001\\u001F"},
        {"escapes after long plain runs",
         Variant(AnsiString("abcdefgh\"ijklmnopqrstuv/wxyz0123456789\\ABCDEFGH\x1F")), false,
         "abcdefgh\\\"ijklmnopqrstuv\\/wxyz0123456789\\\\ABCDEFGH\\u001F"},
        // The last eight bytes of a text are checked as a whole: plain ones after an escape,
        // an escape among them, and an escape just before them.
        {"plain rest after an escape", Variant(AnsiString("ab\"defghijklmn")), false,
         "ab\\\"defghijklmn"},
        {"escape in the rest", Variant(AnsiString("abcdefghij\nk")), false, "abcdefghij\\nk"},
        {"escape before the rest", Variant(AnsiString("abcdefg\"hij")), false, "abcdefg\\\"hij"},
        {"plain eleven bytes", Variant(AnsiString("KBK12345678")), false, "KBK12345678"},
        {"long 1251 text", Variant("abcdefghijЖklmnopqrs"_a), false, "abcdefghij\xD0\x96klmnopqrs"},
        {"long 1251 text kept", Variant("abcdefghijЖklmnopq\n"_a), true, "abcdefghijЖklmnopq\\n"_a},
        {"1251 as utf-8", Variant("Ж"_a), false, "\xD0\x96"},
        {"1251 kept with ansi", Variant("Ж"_a), true, "Ж"_a},
        {"wide as utf-8", Variant(WideString(u"Ж😀")), false, "\xD0\x96\xF0\x9F\x98\x80"},
        {"wide as 1251 with ansi", Variant(WideString(u"Жx")), true, "Жx"_a},
    };
    // ValToRaw gives the escaped text without quotes; the loop below adds them where they belong.
    for (const Case& c : cases) EXPECT_EQ(TJSONWriter::ValToRaw(c.value, c.ansi), c.text) << c.name;
    // WriteValue writes the same text, quoted where the value is text, after a comma.
    for (const Case& c : cases) {
        TJSONWriter w;
        w.Ansi = c.ansi;
        w.WriteStartArray();
        // A first element is written so that the tested value has to bring its own comma.
        w.WriteValue(0);
        w.WriteValue(c.value);
        w.WriteEnd();
        // Quotes depend on the variant's type alone, for 8-bit and wide strings alike.
        const TVarType t = c.value.VType();
        const AnsiString q = t == varString || t == varOleStr ? "\"" : "";
        EXPECT_EQ(StreamText(w), "[0," + q + c.text + q + "]") << c.name;
    }

    TJSONWriter w;
    w.WriteStartArray();
    w.WriteValue("a\nb");
    w.WriteValue(0.5);
    w.WriteValue(Variant::OfDate(0));  // dates are quoted text
    w.WriteEnd();
    // Thirteen characters reach just past the quote that opens the date, so the test does not
    // depend on the date's own format.
    EXPECT_EQ(StreamText(w).substr(0, 13), "[\"a\\nb\",0.5,\"");
}

TEST(JSONWriter, InvalidStateRaises) {
    // Runs the steps on a fresh writer and is true only for this exact message; another exception
    // message or none at all counts as false.
    auto raises = [](auto&& steps) {
        TJSONWriter w;
        try {
            steps(w);
        } catch (const Exception& e) {
            return e.Message() == "Invalid JSon writer state";
        }
        return false;
    };
    EXPECT_TRUE(raises([](TJSONWriter& w) { w.WriteEnd(); }));
    // A name still waiting for its value may not be followed by the end of its object.
    EXPECT_TRUE(raises([](TJSONWriter& w) {
        w.WriteStartObject();
        w.WriteName("a");
        w.WriteEnd();
    }));
    // The first WriteEnd closes the array, so the second has nothing left to close.
    EXPECT_TRUE(raises([](TJSONWriter& w) {
        w.WriteStartArray();
        w.WriteEnd();
        w.WriteEnd();
    }));
}

TEST(JSONWriter, BufferAndStreams) {
    TMemoryStream* first = new TMemoryStream();
    // Passing true hands the stream over to the writer, so the test neither deletes it nor touches
    // it after the Init below.
    TJSONWriter w(first, true);
    w.WriteRaw("abc");
    EXPECT_EQ(first->Size(), 0);  // still in the buffer
    // The three waiting bytes must reach the stream ahead of the block, which gives 3 + 40000 =
    // 40003; the two bytes written next wait in the buffer, so the size does not move.
    const AnsiString big(40000, 'x');
    w.WriteChars(big.data(), Integer(big.size()));  // the buffer goes first, then the block
    EXPECT_EQ(first->Size(), 40003);
    w.WriteChars("yz", 2);
    EXPECT_EQ(first->Size(), 40003);

    TMemoryStream second;
    // With false the stream stays the test's, which it must, as it lives on the stack.
    w.Init(&second, false);  // flushes and frees the first stream
    w.WriteValue("v");
    w.Flush();
    // The letter and its two quotes make three bytes.
    EXPECT_EQ(second.Size(), 3);
    // The second stream is declared after the writer and so destroyed before it; switching away
    // here keeps the writer from holding a dead stream.
    w.Init(nullptr, false);  // its own memory stream again
    EXPECT_NE(w.Stream(), &second);
}

// Values of every length up to a few dozen bytes land on every offset of the buffer's end.
TEST(JSONWriter, ValuesAcrossBufferEnds) {
    TJSONWriter w;
    AnsiString expected = "[";
    w.WriteStartArray();
    for (Integer i = 0; i < 4000; ++i) {
        // Lengths run from 0 to 36 and the letter changes with each value, so a piece lost,
        // doubled or moved at a buffer's end shows in the text.
        const AnsiString s(size_t(i % 37), char('a' + i % 26));
        w.WriteValue(s);
        w.WriteValue(i);
        // The comma goes before each string except the first: the text starts with ["",0,"b",1 and
        // goes on in that way.
        expected += (i ? ",\"" : "\"") + s + "\"," + std::to_string(i);
    }
    w.WriteEnd();
    // Makes sure that the text really crosses buffer ends, should the buffer size ever be raised.
    EXPECT_GT(expected.size(), size_t(2 * TJSONWriter::BufferSize));
    EXPECT_EQ(StreamText(w), expected + "]");
}

// The writer's own stream grows ahead of the text (by half its size at a time): the
// text of many buffers comes back whole, its size exact, and the stream is a memory stream.
TEST(JSONWriter, OwnStreamHoldsALongText) {
    TJSONWriter w;
    AnsiString expected = "[";
    w.WriteStartArray();
    const AnsiString piece(1000, 'p');
    // The first value takes 1002 bytes with its quotes and the other 2999 take 1003 with their
    // comma; with the brackets that makes 3009001 bytes.
    for (Integer i = 0; i < 3000; ++i) {
        w.WriteValue(piece);
        expected += (i ? ",\"" : "\"") + piece + "\"";
    }
    w.WriteEnd();
    expected += "]";
    // Guards the premise: with fewer buffers the stream would hardly have to grow.
    ASSERT_GT(expected.size(), size_t(64 * TJSONWriter::BufferSize));
    EXPECT_EQ(StreamText(w), expected);
    auto* m = dynamic_cast<TMemoryStream*>(w.Stream());
    ASSERT_NE(m, nullptr);
    // Space reserved ahead must not show in the size, or readers of the stream would get bytes
    // that were never written.
    EXPECT_EQ(m->Size(), Int64(expected.size()));
    EXPECT_GE(m->Capacity(), m->Size());
    // For 3009001 bytes this allows a capacity of up to 3009001 + 1504500 + 8192 = 4521693.
    EXPECT_LE(m->Capacity(), m->Size() + m->Size() / 2 + 8192);
    m->Clear();
    EXPECT_EQ(m->Capacity(), 0);
}

// What the writer writes, the reader reads back: the reader is the oracle.
TEST(JSONWriter, ReaderReadsWhatWriterWrote) {
    // Line breaks and indents lie between tokens, so both layouts must read back as the same
    // tokens.
    for (bool indent : {false, true}) {
        TJSONWriter w;
        w.Indent = indent;
        w.WriteStartObject();
        // The 8-bit name is written as UTF-8 and read back as wide text; the value brings quotes,
        // a surrogate pair and a line feed through escaping and back.
        w.Add("Имя"_a, WideString(u"Тест \"😀\"\n"));
        w.Add("n", -7);
        w.Add("f", 2.25);
        w.Add("b", false);
        w.Add("z", Variant(TVarNullTag{}));
        w.WriteName("arr");
        w.WriteStartArray();
        // Longer than the 40000-byte block that went straight to the stream above, so a large
        // value is tried with quotes and brackets around it.
        w.WriteValue(AnsiString(70000, 'q'));
        w.WriteEnd();
        w.WriteEnd();
        EXPECT_EQ(Tokens(StreamText(w)),
                  "{ name=Имя str=Тест \"😀\"\n name=n int=-7 name=f float=2.25 name=b false "
                  "name=z null name=arr [ str=" +
                      std::string(70000, 'q') + " ] }")
            << indent;
    }
}

}  // namespace

namespace {

// The writer's own float text must be the platform's FloatToStr text (with '.'); the
// platform's FloatToText is the oracle, over random values of every magnitude and the
// values near the fixed/scientific borders and halfway cases.
TEST(JSONWriter, FloatTextMatchesThePlatform) {
    TFormatSettingsGuard guard;
    // A fixed seed keeps the random values the same from run to run, so a failure can be repeated.
    std::mt19937_64 rnd(17);
    std::vector<double> values = {0.5,
                                  1.5e20,
                                  1e15,
                                  1e16,
                                  999999999999999.0,
                                  1e-4,
                                  1e-5,
                                  1.5e-5,
                                  0.1 + 0.2,
                                  1000000000000005.0,
                                  1000000000000015.0,
                                  2.5,
                                  123456789012345678.0,
                                  5e-324,
                                  1.7976931348623157e308,
                                  -0.001,
                                  0.30000000000000004,
                                  0.99999999999999994,
                                  9.9999999999999982,
                                  99999999999999.99,
                                  999999999999999.9,
                                  9.99999999999999e-5};
    for (int i = 0; i < 4000; ++i) {
        // Random bits make random exponents, so the values spread over the whole range of doubles
        // and not just over everyday sizes.
        uint64_t bits = rnd();
        double v;
        std::memcpy(&v, &bits, 8);
        // For infinities and NaN the difference is NaN, which compares unequal to 0; for finite
        // values it is exactly 0.
        if (v - v != 0) continue;  // not finite
        values.push_back(v);
        // Adds values of ordinary size: a whole number below 10^15 in magnitude over a power of
        // two up to 2^59. The cast to a signed type comes before the subtraction, so that the
        // result can be negative.
        values.push_back(double(int64_t(rnd() % 2000000000000000) - 1000000000000000) /
                         double(uint64_t(1) << (rnd() % 60)));
    }
    size_t fast = 0;
    for (double v : values) {
        if (v == 0) continue;
        char buf[64];
        size_t n = JSONFloatText(v, buf);
        // A length of 0 means that the function declines the value and leaves it to the platform,
        // so there is no text to compare.
        if (n == 0) continue;
        ++fast;
        // FloatToText takes the address of an Extended, so the double is widened first, which
        // changes nothing in its value.
        Extended x = v;
        char want[96];
        Integer m = FloatToText(want, &x, fvExtended, ffGeneral, 15, 0);
        // The platform writes the separator in force while JSON needs '.', so it is replaced
        // before the comparison.
        for (Integer k = 0; k < m; ++k)
            if (want[k] == DecimalSeparator) want[k] = '.';
        ASSERT_EQ(std::string(buf, n), std::string(want, size_t(m))) << "%.17g: " << v;
    }
    // Since declined values are skipped, a function that declined nearly everything would pass
    // unnoticed; more than nine tenths must be handled.
    EXPECT_GT(fast, values.size() * 9 / 10);
    char buf[64];
    // At 15 digits this value lies exactly between 1000000000000000 and 1000000000000010.
    EXPECT_EQ(JSONFloatText(1000000000000005.0, buf), 0u);  // halfway: the platform decides
}

// Values with a few decimals (sums of money, rates) take the writer's short path; they
// must give the platform's text as well, at the edges of that path too.
TEST(JSONWriter, FewDecimalsMatchThePlatform) {
    TFormatSettingsGuard guard;
    std::mt19937_64 rnd(5);
    std::vector<double> values = {0.01,
                                  0.1,
                                  100,
                                  1e-5,
                                  1.00001e-5,
                                  99999999999999.9,
                                  999999999999999.0,
                                  0.12345678,
                                  0.123456789,
                                  123456.78901234};
    const double scales[] = {1, 10, 100, 10000, 1e8};
    // Whole numbers of at most 14 digits, divided by up to 10^8, give decimals that 15 digits can
    // show in full: 12345 over 100 is 123.45.
    for (int i = 0; i < 4000; ++i)
        values.push_back(double(int64_t(rnd() % 100000000000000) - 50000000000000) /
                         scales[rnd() % 5]);
    for (double v : values) {
        if (v == 0) continue;
        char buf[64];
        size_t n = JSONFloatText(v, buf);
        // Unlike in the test above, declining is a failure here: values of this kind must all be
        // handled by the function itself.
        ASSERT_NE(n, 0u) << v;
        Extended x = v;
        char want[96];
        Integer m = FloatToText(want, &x, fvExtended, ffGeneral, 15, 0);
        for (Integer k = 0; k < m; ++k)
            if (want[k] == DecimalSeparator) want[k] = '.';
        ASSERT_EQ(std::string(buf, n), std::string(want, size_t(m))) << "%.17g: " << v;
    }
}

}  // namespace

namespace {

// Wide text longer than the writer's buffer takes the chunked path; a surrogate pair
// across a chunk border stays one character.
TEST(JSONWriter, LongWideTextInChunks) {
    WideString w;
    // Each round adds five UTF-16 units: one letter, a surrogate pair, a quote and an x. Five is
    // odd, so pairs start at even and odd offsets alike, which helps one to fall across a chunk
    // border; the whole is 30000 units long.
    for (int i = 0; i < 6000; ++i) w += u"Ж\U0001F600\"x";
    std::string want;
    // The pair must come out as one four-byte sequence, and the quote gains a backslash, so five
    // units become nine bytes.
    for (int i = 0; i < 6000; ++i) want += "\xD0\x96\xF0\x9F\x98\x80\\\"x";
    EXPECT_EQ(TJSONWriter::ValToRaw(Variant(w), false), want);
    TJSONWriter writer;
    writer.WriteValue(Variant(w));
    // WriteValue must give the same text as ValToRaw, with the quotes outside the chunks and not
    // around each one.
    EXPECT_EQ(StreamText(writer), "\"" + want + "\"");
}

}  // namespace
