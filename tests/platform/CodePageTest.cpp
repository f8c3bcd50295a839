/*
 * Checks the conversions between code pages 1251 and 866, UTF-16 and UTF-8. Two tests hold the
 * single-byte tables against what iconv gives for the same byte, and skip when iconv cannot supply
 * an answer. The others need no iconv: they pin round trips, the literal suffixes and the question
 * mark that replaces a character with no code.
 */
#include <iconv.h>

#include "common/TestText.h"
#include "platform/rtl/CodePage.h"

namespace {

// The system's iconv tables serve as the oracle for ours.
char16_t IconvUnit(const char* charset, unsigned char byte) {
    iconv_t cd = iconv_open("UTF-16LE", charset);
    // 0xFFFF marks both an unknown charset and a failed conversion, so the callers treat the two
    // alike.
    if (cd == iconv_t(-1)) return 0xFFFF;
    char in[1] = {char(byte)};
    unsigned char out[4] = {};
    char* pin = in;
    char* pout = reinterpret_cast<char*>(out);
    size_t nin = 1, nout = sizeof out;
    size_t r = iconv(cd, &pin, &nin, &pout, &nout);
    iconv_close(cd);
    if (r == size_t(-1)) return 0xFFFF;
    // The low byte comes first in UTF-16LE, so 0x10 0x04 gives 0x0410 whatever the host's byte
    // order.
    return char16_t(out[0] | (out[1] << 8));
}

TEST(CodePage, Cp1251MatchesSystemTableForEveryByte) {
    for (int b = 0; b < 256; ++b) {
        if (b == 0x98) continue;  // undefined in 1251; ours keeps it as U+0098
        char16_t expected = IconvUnit("CP1251", static_cast<unsigned char>(b));
        if (expected == 0xFFFF) GTEST_SKIP() << "iconv has no CP1251";
        EXPECT_EQ(int(Cp1251ToUnicode(static_cast<unsigned char>(b))), int(expected))
            << "byte " << b;
    }
}

TEST(CodePage, Cp866MatchesSystemTableForEveryByte) {
    for (int b = 0x80; b < 256; ++b) {
        char16_t expected = IconvUnit("CP866", static_cast<unsigned char>(b));
        if (expected == 0xFFFF) GTEST_SKIP() << "iconv has no CP866";
        // The table starts at byte 0x80, so byte 0x80 is entry 0 and 0xFF is entry 127.
        EXPECT_EQ(int(kCp866High[b - 0x80]), int(expected)) << "byte " << b;
    }
}

TEST(CodePage, EveryByteSurvivesWideAndUtf8RoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += char(b);
    // This includes 0x98, which survives only because it has a wide value of its own.
    EXPECT_EQ(AnsiOf(WideOf(all)), all);
    EXPECT_EQ(AnsiFromUtf8(Utf8Of(all)), all);
    EXPECT_EQ(WideFromUtf8(Utf8OfWide(WideOf(all))), WideOf(all));
}

TEST(CodePage, OemRoundTripOfCyrillic) {
    AnsiString text = "Съешь же ещё этих мягких французских булок. Ёё Її Єє Ўў №"_a;
    AnsiString oem = AnsiToOem(text);
    EXPECT_EQ(oem.size(), text.size());
    EXPECT_EQ(OemToAnsi(oem), text);
    EXPECT_EQ(AnsiToOem("А"_a), "\x80");
    EXPECT_EQ(AnsiToOem("ё"_a), "\xF1");
    EXPECT_EQ(AnsiToOem("‰"_a), "?");  // 1251 has it, 866 does not
}

TEST(CodePage, Literals) {
    struct Case {
        const char* name;
        AnsiString got;
        const char* bytes;
    } cases[] = {
        {"ascii", "abc"_a, "abc"},
        {"cyrillic", "Ёж"_a, "\xA8\xE6"},
        {"symbols", "№«»€"_a, "\xB9\xAB\xBB\x88"},
        {"empty", ""_a, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, AnsiString(c.bytes)) << c.name;
    EXPECT_STREQ("Да"_z, "\xC4\xE0");
}

TEST(CodePage, CharactersOutside1251BecomeQuestionMarks) {
    struct Case {
        const char* name;
        std::string utf8;
        AnsiString ansi;
    } cases[] = {
        {"cjk", "\xE4\xB8\xAD", "?"},
        {"emoji (4 bytes) is one character", "a\xF0\x9F\x98\x80z", "a?z"},
        {"stray continuation byte", "a\x80z", "a?z"},
        {"truncated sequence", "a\xD0", "a?"},
        {"overlong slash", "\xC0\xAF", "??"},
        {"encoded surrogate", "\xED\xA0\x80", "???"},
    };
    for (const Case& c : cases) EXPECT_EQ(AnsiFromUtf8(c.utf8), c.ansi) << c.name;
    // Two UTF-16 units form this character, yet it becomes a single mark.
    EXPECT_EQ(AnsiOf(u"\U0001F600"), "?");
}

}  // namespace
