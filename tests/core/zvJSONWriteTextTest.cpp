// The writer's text of names and values on its fast paths (short texts, runs of plain
// bytes, wide text, numbers) against a plain byte-by-byte statement of its rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/zvJSON.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/FormatSettings.h"

namespace {

AnsiString WrittenText(TJSONWriter& w) {
    w.Flush();
    TStream* s = w.Stream();
    AnsiString out(size_t(s->Size()), '\0');
    s->Seek(0, soFromBeginning);
    if (!out.empty()) s->ReadBuffer(out.data(), Integer(out.size()));
    return out;
}

// The escape of one ASCII unit, or the unit itself.
std::string EscapeAscii(unsigned c) {
    switch (c) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '/':
            return "\\/";
        case 8:
            return "\\b";
        case 9:
            return "\\t";
        case 10:
            return "\\n";
        case 12:
            return "\\f";
        case 13:
            return "\\r";
        default:
            break;
    }
    if (c < 32) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04X", c);
        return buf;
    }
    return std::string(1, char(c));
}

// 8-bit text escaped one byte at a time; bytes above 127 as UTF-8 of 1251 unless kept.
std::string ExpectedAnsi(const AnsiString& s, bool keep8bit) {
    std::string r;
    for (unsigned char c : s) {
        if (c < 0x80)
            r += EscapeAscii(c);
        else if (keep8bit)
            r += char(c);
        else
            r += Utf8Of(std::string(1, char(c)));
    }
    return r;
}

void AppendUtf8(std::string& r, char32_t c) {
    if (c < 0x80) {
        r += char(c);
    } else if (c < 0x800) {
        r += char(0xC0 | (c >> 6));
        r += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        r += char(0xE0 | (c >> 12));
        r += char(0x80 | ((c >> 6) & 0x3F));
        r += char(0x80 | (c & 0x3F));
    } else {
        r += char(0xF0 | (c >> 18));
        r += char(0x80 | ((c >> 12) & 0x3F));
        r += char(0x80 | ((c >> 6) & 0x3F));
        r += char(0x80 | (c & 0x3F));
    }
}

// UTF-16 escaped one unit at a time: a surrogate pair is one character, a lone surrogate
// is written in its own 3-byte form.
std::string ExpectedWide(const WideString& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c < 0x80) {
            r += EscapeAscii(unsigned(c));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
                   s[i + 1] <= 0xDFFF) {
            AppendUtf8(r, 0x10000 + ((c - 0xD800) << 10) + (char32_t(s[++i]) - 0xDC00));
        } else {
            AppendUtf8(r, c);
        }
    }
    return r;
}

// Every way a text reaches the output: as a value on its own and after a comma, as a name
// through Add (by AnsiString and by character pointer) and through WriteName (by Variant
// and by character pointer), plain and with the 8-bit mode.
void CheckAnsiText(const AnsiString& s, const std::string& what) {
    for (bool ansi : {false, true}) {
        const std::string e = ExpectedAnsi(s, ansi);
        const std::string where = what + (ansi ? " (8-bit)" : "");
        ASSERT_EQ(TJSONWriter::ValToRaw(Variant(s), ansi), e) << where;
        const bool hasNul = s.find('\0') != AnsiString::npos;
        TJSONWriter w;
        w.Ansi = ansi;
        w.WriteStartObject();
        w.Add(s, Variant(s));
        w.Add(s, 1);
        w.WriteName(Variant(s));
        w.WriteValue(Variant(s));
        if (!hasNul) {
            w.Add(s.c_str(), Variant(s));
            w.WriteName(s.c_str());
            w.WriteValue(2);
        }
        w.WriteEnd();
        const std::string q = "\"" + e + "\"";
        std::string want = "{" + q + ": " + q + "," + q + ": 1," + q + ": " + q;
        if (!hasNul) want += "," + q + ": " + q + "," + q + ": 2";
        ASSERT_EQ(WrittenText(w), want + "}") << where;
    }
}

// Texts of every length up to 24 bytes (below, at and above the 4- and 8-byte steps of the
// fast paths), each with one byte that needs care at every position.
TEST(JSONWriterText, AnsiTextAtEveryLengthAndPosition) {
    TFormatSettingsGuard guard;
    std::vector<unsigned char> special;
    for (unsigned c = 0; c < 32; ++c) special.push_back((unsigned char)c);
    for (unsigned char c :
         {'"', '/', '\\', '\x7F', '\x80', '\x98', '\xC0', '\xC6', '\xFF', 'a', ' '})
        special.push_back(c);
    for (size_t len = 0; len <= 24; ++len) {
        const AnsiString plain(len, 'x');
        CheckAnsiText(plain, "plain " + std::to_string(len));
        for (size_t pos = 0; pos < len; ++pos) {
            for (unsigned char c : special) {
                AnsiString s = plain;
                s[pos] = char(c);
                CheckAnsiText(s, "byte " + std::to_string(c) + " at " + std::to_string(pos) +
                                     " of " + std::to_string(len));
            }
        }
    }
    // Two bytes needing care, at both ends and next to each other.
    for (size_t len = 2; len <= 17; ++len) {
        for (size_t gap = 1; gap < len; ++gap) {
            AnsiString s(len, 'k');
            s[0] = '"';
            s[gap] = '\x01';
            CheckAnsiText(s, "pair " + std::to_string(gap) + " of " + std::to_string(len));
            s[len - 1] = char(0xE9);
            CheckAnsiText(s, "three " + std::to_string(gap) + " of " + std::to_string(len));
        }
    }
}

TEST(JSONWriterText, WideTextAtEveryLengthAndPosition) {
    const std::u16string special[] = {
        u"\x01",   u"\x1F",         u"\"",          u"\\",     u"/",      u"\n",
        u"\x7F",   u"\x80",         u"\x7FF",       u"\x800",  u"Ж",      u"\xD7FF",
        u"\xE000", u"\xFFFF",       u"\U0001F600",  u"\xD800", u"\xDBFF", u"\xDC00",
        u"\xDFFF", u"\xD83D\xD83D", u"\xDE00\xD83D"};
    for (char16_t fill : {u'x', u'Ж', u'\x800'}) {
        for (size_t len = 0; len <= 20; ++len) {
            const WideString plain(len, fill);
            for (size_t pos = 0; pos <= len; ++pos) {
                for (const std::u16string& c : special) {
                    WideString s = plain;
                    if (pos < len) s.replace(pos, 1, c);
                    const std::string what = "unit " + std::to_string(unsigned(c[0])) + " at " +
                                             std::to_string(pos) + " of " + std::to_string(len) +
                                             " in " + std::to_string(unsigned(fill));
                    const std::string e = ExpectedWide(s);
                    ASSERT_EQ(TJSONWriter::ValToRaw(Variant(s), false), e) << what;
                    TJSONWriter w;
                    w.WriteStartArray();
                    w.WriteValue(1);
                    w.WriteValue(Variant(s));
                    w.WriteEnd();
                    ASSERT_EQ(WrittenText(w), "[1,\"" + e + "\"]") << what;
                    if (pos == len) break;  // the plain text once
                }
            }
        }
    }
}

// Numbers as they were written before the fast paths, at the edges of every type.
TEST(JSONWriterText, NumbersAtTheEdges) {
    TFormatSettingsGuard guard;  // the decimal separator ',' must not reach the text
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Variant value;
        const char* text;
    };
    const Case cases[] = {
        {Variant(short(-32768)), "-32768"},
        {Variant(short(32767)), "32767"},
        {Variant(int(-2147483647 - 1)), "-2147483648"},
        {Variant(int(2147483647)), "2147483647"},
        {Variant(int(0)), "0"},
        {Variant(int(-1)), "-1"},
        {Variant(int(9)), "9"},
        {Variant(int(10)), "10"},
        {Variant(int(99)), "99"},
        {Variant(int(100)), "100"},
        {Variant((signed char)-128), "-128"},
        {Variant((signed char)127), "127"},
        {Variant((unsigned char)0), "0"},
        {Variant((unsigned char)255), "255"},
        {Variant((unsigned short)65535), "65535"},
        {Variant(4294967295u), "4294967295"},
        {Variant(std::numeric_limits<long long>::min()), "-9223372036854775808"},
        {Variant(std::numeric_limits<long long>::max()), "9223372036854775807"},
        {Variant(0.1 + 0.2), "0.3"},
        {Variant(1.0 / 3), "0.333333333333333"},
        {Variant(2.0 / 3), "0.666666666666667"},
        {Variant(0.30000000000000004), "0.3"},
        {Variant(123456.78), "123456.78"},
        {Variant(-123456.78), "-123456.78"},
        {Variant(99999.99), "99999.99"},
        {Variant(0.01), "0.01"},
        {Variant(0.001), "0.001"},
        {Variant(0.0001), "0.0001"},
        {Variant(0.00012), "0.00012"},
        {Variant(0.00001), "1E-5"},
        {Variant(0.000015), "1.5E-5"},
        {Variant(100.0), "100"},
        {Variant(1e14), "100000000000000"},
        {Variant(999999999999999.0), "999999999999999"},
        {Variant(1e15), "1E15"},
        {Variant(1e16), "1E16"},
        {Variant(99999999999999.99), "100000000000000"},
        {Variant(1000000000000005.0), "1.00000000000001E15"},  // halfway: away from zero,
        {Variant(5e-324), "4.94065645841247E-324"},
        {Variant(std::numeric_limits<double>::max()), "1.79769313486232E308"},
        {Variant(-std::numeric_limits<double>::min()), "-2.2250738585072E-308"},
        {Variant(0.1f), "0.100000001490116"},
        {Variant(0.0), "0"},
        {Variant(-0.0), "0"},
        {Variant(std::nan("")), "NAN"},
        {Variant(inf), "INF"},
        {Variant(-inf), "-INF"},
        {Variant::OfCurrencyRaw(1), "0.0001"},
        {Variant::OfCurrencyRaw(std::numeric_limits<Int64>::max()), "922337203685478"},
        {Variant::OfCurrencyRaw(std::numeric_limits<Int64>::min()), "-922337203685478"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TJSONWriter::ValToRaw(c.value, false), c.text) << c.text;
        TJSONWriter w;
        w.WriteStartObject();
        w.Add("v", c.value);
        w.WriteName("w");
        w.WriteValue(c.value);
        w.WriteEnd();
        EXPECT_EQ(WrittenText(w), std::string("{\"v\": ") + c.text + ",\"w\": " + c.text + "}")
            << c.text;
    }
}

}  // namespace
