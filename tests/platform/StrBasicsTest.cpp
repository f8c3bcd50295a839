/*
 * Pins down one-based string helpers against literal results: trimming, searching, copying,
 * in-place editing and replacing. Tables drive the cases with many edge values, while the editing
 * checks run on one string, so each step there depends on the one before.
 */
#include "common/TestText.h"
#include "platform/rtl/StrBasics.h"

namespace {

TEST(StrBasics, TrimDropsControlsAndSpacesOnly) {
    const AnsiString nbsp = "\xA0";
    EXPECT_EQ(Trim(" \t\r\n abc \x01"), "abc");
    EXPECT_EQ(TrimLeft("  a b  "), "a b  ");
    EXPECT_EQ(TrimRight("  a b  "), "  a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(nbsp + "x" + nbsp), nbsp + "x" + nbsp);  // 0xA0 is a character
    EXPECT_EQ(Trim(" Ёж "_a), "Ёж"_a);
}

TEST(StrBasics, PositionsAreOneBased) {
    EXPECT_EQ(Pos("c", "abcabc"), 3);
    EXPECT_EQ(Pos("x", "abc"), 0);
    EXPECT_EQ(Pos("", "abc"), 0);
    // The search starts at index 4, yet the answer 6 still counts from the start of the string. A
    // start of 7, past the last character, or 0, before the first, finds nothing.
    EXPECT_EQ(PosEx("c", "abcabc", 4), 6);
    EXPECT_EQ(PosEx("c", "abcabc", 7), 0);
    EXPECT_EQ(PosEx("c", "abcabc", 0), 0);
    // A start below 1 acts as 1 without shortening the count, so {0, 2} still gives "ab". A count
    // running past the end is cut, even MaxInt, which must not overflow when added to the index.
    const struct {
        Integer index, count;
        AnsiString expected;
    } copies[] = {
        {1, 3, "abc"}, {2, 2, "bc"}, {0, 2, "ab"}, {-5, 2, "ab"}, {4, 10, "def"},
        {6, 1, "f"},   {7, 1, ""},   {3, 0, ""},   {3, -1, ""},   {1, MaxInt, "abcdef"},
    };
    for (const auto& c : copies)
        EXPECT_EQ(Copy("abcdef", c.index, c.count), c.expected) << c.index << "," << c.count;
    AnsiString s = "abcdef";
    Delete(s, 2, 2);
    EXPECT_EQ(s, "adef");
    // Neither 9 nor 0 is an index in the four characters of "adef", so both calls leave it
    // unchanged.
    Delete(s, 9, 1);
    Delete(s, 0, 1);
    EXPECT_EQ(s, "adef");
    Insert("XY", s, 2);
    EXPECT_EQ(s, "aXYdef");
    // A position past the end appends.
    Insert("!", s, 100);
    EXPECT_EQ(s, "aXYdef!");
    EXPECT_EQ(StringOfChar('-', 3), "---");
    EXPECT_EQ(StringOfChar('-', -1), "");
}

TEST(StrBasics, StringReplace) {
    const struct {
        const char* name;
        AnsiString s, from, to;
        TReplaceFlags flags;
        AnsiString expected;
    } cases[] = {
        {"first only", "a-b-c", "-", "+", {}, "a+b-c"},
        {"all", "a-b-c", "-", "+", {rfReplaceAll}, "a+b+c"},
        {"longer replacement", "aXa", "a", "bbb", {rfReplaceAll}, "bbbXbbb"},
        {"no rescan of inserted text", "aa", "a", "aa", {rfReplaceAll}, "aaaa"},
        {"case matters by default", "Abc abc", "abc", "x", {rfReplaceAll}, "Abc x"},
        {"ignore case Latin", "Abc ABC", "abc", "x", {rfReplaceAll, rfIgnoreCase}, "x x"},
        {"ignore case Cyrillic",
         "Сумма СУММА ёж Ёж"_a,
         "сумма"_a,
         "S",
         {rfReplaceAll, rfIgnoreCase},
         "S S ёж Ёж"_a},
        {"ignore case Ё", "ёж Ёж"_a, "Ё"_a, "e", {rfReplaceAll, rfIgnoreCase}, "eж eж"_a},
        {"empty pattern", "abc", "", "x", {rfReplaceAll}, "abc"},
        {"absent", "abc", "z", "x", {rfReplaceAll}, "abc"},
        {"to empty", "a, b, c", ", ", "", {rfReplaceAll}, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StringReplace(c.s, c.from, c.to, c.flags), c.expected);
    }
}

}  // namespace
