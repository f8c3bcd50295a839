/*
 * Checks case mapping and string comparison for code page 1251 and for wide text, mostly by
 * running tables of inputs through several functions that must agree. Case pairs are verified
 * letter by letter, and the remaining bytes must map to themselves. A handwritten collation order
 * is shuffled, sorted back and compared pair by pair. Further tables cover comparison flags,
 * special arguments, characters outside the code page, and the counted and ASCII-only functions.
 */
#include <algorithm>
#include <set>
#include <vector>

#include "common/TestText.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Locale.h"

namespace {

// Every letter pair of code page 1251; µ has no upper form.
struct CasePair {
    const char* name;
    // Both strings list the same letters in the same order, so converting one must give the other
    // exactly.
    AnsiString lower, upper;
};
const CasePair kCasePairs[] = {
    {"Latin", "abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {"Russian", "абвгдежзийклмнопрстуфхцчшщъыьэюя"_a, "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"_a},
    {"Yo", "ё"_a, "Ё"_a},
    {"Dje", "ђ"_a, "Ђ"_a},
    {"Gje", "ѓ"_a, "Ѓ"_a},
    {"Lje", "љ"_a, "Љ"_a},
    {"Nje", "њ"_a, "Њ"_a},
    {"Kje", "ќ"_a, "Ќ"_a},
    {"Tshe", "ћ"_a, "Ћ"_a},
    {"Dzhe", "џ"_a, "Џ"_a},
    {"ShortU", "ў"_a, "Ў"_a},
    {"Je", "ј"_a, "Ј"_a},
    {"GheUpturn", "ґ"_a, "Ґ"_a},
    {"UkrIe", "є"_a, "Є"_a},
    {"Yi", "ї"_a, "Ї"_a},
    {"UkrI", "і"_a, "І"_a},
    {"Dze", "ѕ"_a, "Ѕ"_a},
    {"Micro", "µ"_a, "µ"_a},
};

TEST(Locale, CaseMapsEveryLetterAndNothingElse) {
    std::set<Byte> letters;
    for (const CasePair& p : kCasePairs) {
        SCOPED_TRACE(p.name);
        // Both directions are tested, and text already in the target case must come through
        // unchanged. The wide functions have to give the same answers as the byte ones.
        EXPECT_EQ(AnsiUpperCase(p.lower), p.upper);
        EXPECT_EQ(AnsiLowerCase(p.upper), p.lower);
        EXPECT_EQ(AnsiUpperCase(p.upper), p.upper);
        EXPECT_EQ(AnsiLowerCase(p.lower), p.lower);
        EXPECT_EQ(WideUpperCase(WideOf(p.lower)), WideOf(p.upper));
        EXPECT_EQ(WideLowerCase(WideOf(p.upper)), WideOf(p.lower));
        // Records which bytes the table covers, so that the loop at the end can tell the rest
        // apart.
        for (char c : p.lower + p.upper) letters.insert(Byte(c));
    }
    // 26 Latin, 32 Russian and 15 single pairs make 73, or 146 bytes. µ stands on both sides of
    // its row but enters the set once, which gives 147.
    EXPECT_EQ(letters.size(), 2u * 73 + 1);  // 73 pairs and µ
    // The 109 bytes that remain must map to themselves in both tables. The counter is an int
    // because a Byte would wrap before reaching 256.
    for (int b = 0; b < 256; ++b) {
        if (letters.count(Byte(b))) continue;
        EXPECT_EQ(AnsiUpperMap[b], b) << "byte " << b;
        EXPECT_EQ(AnsiLowerMap[b], b) << "byte " << b;
    }
}

TEST(Locale, AsciiCaseLeavesCyrillicAlone) {
    const AnsiString mixed = "Abc Ёж яZ"_a;
    // The ASCII functions change Latin letters and leave Cyrillic ones as they are; the Ansi
    // functions below convert both.
    EXPECT_EQ(UpperCase(mixed), "ABC Ёж яZ"_a);
    EXPECT_EQ(LowerCase(mixed), "abc Ёж яz"_a);
    EXPECT_EQ(AnsiUpperCase(mixed), "ABC ЁЖ ЯZ"_a);
    EXPECT_EQ(AnsiLowerCase(mixed), "abc ёж яz"_a);
}

// The collation order written out by hand, lowest first.
const char* const kOrdered[] = {
    "",   " ",  "!",  "#1", "0", "1", "10", "2", "a", "A", "ab", "Ab", "b",  "z", "Z",
    "µ",  "а",  "А",  "аб", "б", "г", "Г",  "ґ", "ѓ", "д", "ђ",  "е",  "Е",  "ё", "Ё",
    "ёа", "еб", "еж", "ёж", "є", "ж", "з",  "ѕ", "и", "і", "ї",  "й",  "ј",  "к", "ќ",
    "л",  "љ",  "н",  "њ",  "т", "ћ", "у",  "ў", "ч", "џ", "я",  "Я",  "яя",
};

// Converts the UTF-8 literals to the byte strings that the Ansi functions compare.
std::vector<AnsiString> OrderedList() {
    std::vector<AnsiString> v;
    for (const char* s : kOrdered) v.push_back(AnsiFromUtf8(s));
    return v;
}

TEST(Locale, MixedListSortsInCollationOrder) {
    const std::vector<AnsiString> expected = OrderedList();
    std::vector<AnsiString> list = expected;
    // Reversing and then rotating by 17 gives a fixed disorder, so a failure can be repeated. The
    // list must keep at least 17 entries for the rotation to be valid.
    std::reverse(list.begin(), list.end());
    std::rotate(list.begin(), list.begin() + 17, list.end());

    std::vector<AnsiString> byAnsi = list;
    // No two entries are equal in the collation, so the sorted result is unique and std::sort need
    // not be stable.
    std::sort(byAnsi.begin(), byAnsi.end(),
              [](const AnsiString& a, const AnsiString& b) { return AnsiCompareStr(a, b) < 0; });
    EXPECT_EQ(byAnsi, expected);

    std::vector<AnsiString> byWide = list;
    std::sort(byWide.begin(), byWide.end(), [](const AnsiString& a, const AnsiString& b) {
        WideString wa = WideOf(a), wb = WideOf(b);
        // The wide comparison with string sort must produce the same order as AnsiCompareStr.
        return CompareStringW(LOCALE_RUSSIAN, SORT_STRINGSORT, wa.data(), Integer(wa.size()),
                              wb.data(), Integer(wb.size())) == CSTR_LESS_THAN;
    });
    EXPECT_EQ(byWide, expected);

    // Every pair, both ways, with the exact results.
    for (size_t i = 0; i < expected.size(); ++i)
        for (size_t j = 0; j < expected.size(); ++j) {
            // The position in the list decides the expected result. "10" stands at 6 and "2" at 7,
            // so -1 is wanted: digits are compared as characters, not as numbers. The values must
            // be exactly -1, 0 or 1, not merely have the right sign.
            Integer want = i < j ? -1 : i > j ? 1 : 0;
            ASSERT_EQ(AnsiCompareStr(expected[i], expected[j]), want)
                << expected[i] << " vs " << expected[j];
            ASSERT_EQ(AnsiStrComp(expected[i].c_str(), expected[j].c_str()), want);
        }
}

struct IgnoreCaseRow {
    const char* name;
    AnsiString a, b;
    bool ansiEqual;   // AnsiSameText
    bool asciiEqual;  // SameText
};
// The two answers differ where equality depends on folding Cyrillic letters. Ё and Е are different
// letters in both, and so are the Latin and Cyrillic A that look alike.
const IgnoreCaseRow kIgnoreCase[] = {
    {"Cyrillic", "ПРИВЕТ"_a, "привет"_a, true, false},
    {"Latin", "Hello", "hELLO", true, true},
    {"Yo", "ёлка"_a, "ЁЛКА"_a, true, false},
    {"YoIsNotYe", "ёлка"_a, "елка"_a, false, false},
    {"Ukrainian", "ҐЄЇІ"_a, "ґєїі"_a, true, false},
    {"Serbian", "ЂЈЉЊЋЏЅ"_a, "ђјљњћџѕ"_a, true, false},
    {"MicroAlone", "µ"_a, "М"_a, false, false},
    {"Mixed", "Счёт No 1"_a, "сЧЁТ nO 1"_a, true, false},
    {"SameBytes", "Ёж"_a, "Ёж"_a, true, true},
    {"LatinVsCyrillicLookalike", "A", "А"_a, false, false},
    {"Length", "abc", "ab", false, false},
};

TEST(Locale, IgnoreCaseEquality) {
    for (const IgnoreCaseRow& r : kIgnoreCase) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(AnsiSameText(r.a, r.b), r.ansiEqual);
        // The comparison functions and the wide version must agree with AnsiSameText on what
        // counts as equal; the ASCII function is checked against its own column.
        EXPECT_EQ(AnsiCompareText(r.a, r.b) == 0, r.ansiEqual);
        EXPECT_EQ(AnsiStrIComp(r.a.c_str(), r.b.c_str()) == 0, r.ansiEqual);
        // A length of -1 tells the function to read up to the terminating zero.
        EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, r.a.c_str(), -1, r.b.c_str(),
                                 -1) == CSTR_EQUAL,
                  r.ansiEqual);
        WideString wa = WideOf(r.a), wb = WideOf(r.b);
        EXPECT_EQ(WideSameText(wa, wb), r.ansiEqual);
        EXPECT_EQ(SameText(r.a, r.b), r.asciiEqual);
    }
}

// Equal without case means equal after the upper map, for every pair of characters.
TEST(Locale, IgnoreCaseMatchesUpperMapForAllBytePairs) {
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 256; ++y) {
            char a = char(x), b = char(y);
            bool same = AnsiUpperMap[x] == AnsiUpperMap[y];
            // The operands are single characters without a terminator, so the length 1 is
            // essential. It also lets the zero byte take part as an ordinary character.
            ASSERT_EQ(CompareStringA(LOCALE_RUSSIAN, NORM_IGNORECASE, &a, 1, &b, 1) == CSTR_EQUAL,
                      same)
                << x << " " << y;
            // Without flags two different bytes must not compare equal, even when they differ in
            // case alone.
            ASSERT_EQ(CompareStringA(LOCALE_RUSSIAN, 0, &a, 1, &b, 1) == CSTR_EQUAL, x == y)
                << x << " " << y;
        }
}

struct CompareRow {
    const char* name;
    AnsiString a, b;
    Cardinal flags;
    Integer expected;
};
// Word sort passes over hyphens and apostrophes at first: "co-op" is read as "coop", which is
// longer than "coo" and so greater. String sort compares the hyphen itself, and it comes before
// "o", so the same pair is less. If nothing else differs, word sort lets the hyphen decide, which
// puts "co-op" after "coop".
const CompareRow kCompare[] = {
    {"WordSortSkipsHyphen", "co-op", "coo", 0, CSTR_GREATER_THAN},
    {"StringSortHyphenIsSymbol", "co-op", "coo", SORT_STRINGSORT, CSTR_LESS_THAN},
    {"WordSortHyphenLastLevel", "co-op", "coop", 0, CSTR_GREATER_THAN},
    {"StringSortHyphenFirstLevel", "co-op", "coop", SORT_STRINGSORT, CSTR_LESS_THAN},
    {"WordSortApostropheSkipped", "д'Артаньян"_a, "дартаньян"_a, 0, CSTR_GREATER_THAN},
    {"WordSortApostropheNoCase", "д'Артаньян"_a, "дартаньян"_a, NORM_IGNORECASE, CSTR_GREATER_THAN},
    {"StringSortApostropheFirst", "д'Артаньян"_a, "дартаньян"_a, SORT_STRINGSORT, CSTR_LESS_THAN},
    {"WordSortHyphenPosition", "ab-c", "a-bc", 0, CSTR_GREATER_THAN},
    {"WordSortHyphenBeforeApostrophe", "a-b", "a'b", 0, CSTR_LESS_THAN},
    {"WordSortSpaceCounts", "ab", "a b", 0, CSTR_GREATER_THAN},
    {"SameWithHyphens", "Рио-де-Жанейро"_a, "Рио-де-Жанейро"_a, 0, CSTR_EQUAL},
    {"IgnoreSymbolsHyphen", "a-b", "ab", NORM_IGNORESYMBOLS, CSTR_EQUAL},
    {"IgnoreSymbolsAll", "№ 1, «а»"_a, "1а"_a, NORM_IGNORESYMBOLS, CSTR_EQUAL},
    {"IgnoreSymbolsKeepsDigits", "a1", "a2", NORM_IGNORESYMBOLS, CSTR_LESS_THAN},
    {"YoDiacritic", "ёж"_a, "еж"_a, 0, CSTR_GREATER_THAN},
    {"YoIgnoreNonSpace", "ёж"_a, "еж"_a, NORM_IGNORENONSPACE, CSTR_EQUAL},
    {"YoIgnoreBoth", "ЁЖ"_a, "еж"_a, NORM_IGNORECASE | NORM_IGNORENONSPACE, CSTR_EQUAL},
    {"YoPrimaryFirst", "ёа"_a, "еб"_a, 0, CSTR_LESS_THAN},
    {"DiacriticBeforeCase", "Еж"_a, "ёж"_a, 0, CSTR_LESS_THAN},
    // Among second-level differences the leftmost decides; it outranks an earlier case one.
    {"SecondLevelLeftmostDecides", "её"_a, "ёе"_a, 0, CSTR_LESS_THAN},
    {"SecondLevelLeftmostInside", "ееё"_a, "еёе"_a, 0, CSTR_LESS_THAN},
    {"SecondLevelOverEarlierCase", "Ее"_a, "её"_a, 0, CSTR_LESS_THAN},
    {"EarlierCaseWithoutSecondLevel", "Ее"_a, "её"_a, NORM_IGNORENONSPACE, CSTR_GREATER_THAN},
    {"CaseLowerFirst", "abc", "abC", 0, CSTR_LESS_THAN},
    {"CaseIgnored", "abc", "abC", NORM_IGNORECASE, CSTR_EQUAL},
    {"DigitsBeforeLatin", "9", "a", 0, CSTR_LESS_THAN},
    {"LatinBeforeCyrillic", "z", "а"_a, 0, CSTR_LESS_THAN},
    {"PunctuationFirst", "-", "0", SORT_STRINGSORT, CSTR_LESS_THAN},
    {"EmbeddedNul", AnsiString("a\0b", 3), AnsiString("a\0c", 3), 0, CSTR_LESS_THAN},
};

// The rows show levels of difference: letters first, then marks such as those of ё, then case.
// "Ее" against "её" differs in case at the first letter and in the mark at the second; the mark
// wins and the result is less. With NORM_IGNORENONSPACE the mark no longer counts, case decides,
// and the capital makes it greater.
TEST(Locale, CompareStringFlags) {
    for (const CompareRow& r : kCompare) {
        SCOPED_TRACE(r.name);
        // Lengths are passed explicitly so that the row with an embedded zero is compared to its
        // end.
        EXPECT_EQ(CompareStringA(LOCALE_RUSSIAN, r.flags, r.a.data(), Integer(r.a.size()),
                                 r.b.data(), Integer(r.b.size())),
                  r.expected);
        // Swapping the operands must mirror the result. The codes are 1, 2 and 3 for less, equal
        // and greater, so 4 minus the code turns 1 into 3 and leaves 2 alone.
        EXPECT_EQ(CompareStringA(LOCALE_RUSSIAN, r.flags, r.b.data(), Integer(r.b.size()),
                                 r.a.data(), Integer(r.a.size())),
                  4 - r.expected);
        WideString wa = WideOf(r.a), wb = WideOf(r.b);
        EXPECT_EQ(CompareStringW(LOCALE_RUSSIAN, r.flags, wa.data(), Integer(wa.size()), wb.data(),
                                 Integer(wb.size())),
                  r.expected);
    }
}

TEST(Locale, CompareStringArguments) {
    // A count limits its own operand: the first two of "abc" equal the zero-terminated "ab". With
    // -1 the text ends at the first zero, so the z on the next line is not seen.
    EXPECT_EQ(CompareStringA(LOCALE_RUSSIAN, 0, "abc", 2, "ab", -1), CSTR_EQUAL);
    EXPECT_EQ(CompareStringA(LOCALE_RUSSIAN, 0, "ab\0z", -1, "ab", 2), CSTR_EQUAL);
    // A null pointer counts as an empty string, with the length -1 as well as with 0.
    EXPECT_EQ(CompareStringA(LOCALE_RUSSIAN, 0, nullptr, -1, "", 0), CSTR_EQUAL);
    EXPECT_EQ(CompareStringA(LOCALE_RUSSIAN, 0, nullptr, 0, "a", 1), CSTR_LESS_THAN);
    EXPECT_EQ(CompareStringA(LOCALE_SYSTEM_DEFAULT, 0, "b", 1, "a", 1), CSTR_GREATER_THAN);
    // Failures answer 0.
    EXPECT_EQ(CompareStringA(1033, 0, "a", 1, "a", 1), 0);
    EXPECT_EQ(CompareStringA(LOCALE_RUSSIAN, 0x8, "a", 1, "a", 1), 0);
    EXPECT_EQ(CompareStringA(LOCALE_RUSSIAN, 0, "a", -2, "a", 1), 0);
}

// Code points without a 1251 byte sort after every 1251 letter, by code point, without case.
struct WideRow {
    const char* name;
    WideString a, b;
    Cardinal flags;
    Integer expected;
};
// U+1F600 is stored as the units D83D DE00. Compared by unit it would come before FFFD, but by
// code point it is greater, and that is the result expected. É and é stay different even with
// NORM_IGNORECASE, because their code points are not folded.
const WideRow kWide[] = {
    {"AfterYa", u"\u00E9", u"\u044F", 0, CSTR_GREATER_THAN},
    {"AfterUpperYa", u"\u00E9", u"\u042F", 0, CSTR_GREATER_THAN},
    {"ByCodePoint", u"\u00E9", u"\u4E00", 0, CSTR_LESS_THAN},
    {"NoCaseFolding", u"\u00C9", u"\u00E9", NORM_IGNORECASE, CSTR_LESS_THAN},
    {"SurrogatePairAsCodePoint", u"\U0001F600", u"\uFFFD", 0, CSTR_GREATER_THAN},
    {"NotASymbol", u"a\u2603", u"a", NORM_IGNORESYMBOLS, CSTR_GREATER_THAN},
    {"CyrillicCase", u"\u0401\u0436", u"\u0451\u0416", NORM_IGNORECASE, CSTR_EQUAL},
    {"Prefix", u"\u044F\u00E9", u"\u044F", 0, CSTR_GREATER_THAN},
    {"SameForeign", u"\u4E00\u4E01", u"\u4E00\u4E01", 0, CSTR_EQUAL},
};

TEST(Locale, CompareStringWForeignCodePoints) {
    for (const WideRow& r : kWide) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(CompareStringW(LOCALE_RUSSIAN, r.flags, r.a.c_str(), -1, r.b.c_str(), -1),
                  r.expected);
        // The same mirror rule as for the byte strings: the swapped call must give 4 minus the
        // code.
        EXPECT_EQ(CompareStringW(LOCALE_RUSSIAN, r.flags, r.b.c_str(), -1, r.a.c_str(), -1),
                  4 - r.expected);
    }
    // é has no byte in code page 1251, so it stays as it is while its neighbours ё and z are
    // raised.
    EXPECT_EQ(WideUpperCase(u"\u0451\u00E9z"), u"\u0401\u00E9Z");
}

// Counted and ASCII-only comparisons: only the sign of the ASCII ones is meaningful.
struct SignRow {
    const char* name;
    Integer result;
    int sign;
};

// Reduces a result to -1, 0 or 1, so the table does not depend on the size of the difference
// returned.
int Sign(Integer v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

TEST(Locale, CountedAndAsciiComparisons) {
    // The two differ in the third letter: a limit of 2 finds them equal, 3 finds the first one
    // less, and 100 must stop at the end of the strings.
    const AnsiString abv = "абв"_a, abg = "абг"_a;
    // Without case the first ten characters match. The eleventh exists just in the second string,
    // as "!", so a limit of 11 makes the first one less.
    const AnsiString hello = "ПРИВЕТ мир"_a, hello2 = "привет МИР!"_a;
    // The functions that compare by code must treat bytes as unsigned. In code page 1251 я is FF
    // and Я is DF, so я is greater, and it is also greater than the Latin a; as signed values the
    // high bytes would come out below a.
    const SignRow rows[] = {
        {"AnsiStrLCompPrefix", AnsiStrLComp(abv.c_str(), abg.c_str(), 2), 0},
        {"AnsiStrLCompFull", AnsiStrLComp(abv.c_str(), abg.c_str(), 3), -1},
        {"AnsiStrLCompPastEnd", AnsiStrLComp(abv.c_str(), abg.c_str(), 100), -1},
        {"AnsiStrLCompShorter", AnsiStrLComp("ab", "abc", 10), -1},
        {"AnsiStrLICompNoCase", AnsiStrLIComp(hello.c_str(), hello2.c_str(), 10), 0},
        {"AnsiStrLICompMore", AnsiStrLIComp(hello.c_str(), hello2.c_str(), 11), -1},
        {"AnsiCompareTextCyrillic", AnsiCompareText("Яблоко"_a, "арбуз"_a), 1},
        {"CompareTextAscii", CompareText("abc", "ABD"), -1},
        {"CompareTextLength", CompareText("ABC", "ab"), 1},
        {"CompareTextCyrillicByCode", CompareText("я"_a, "Я"_a), 1},
        {"CompareStrByCode", CompareStr("a", "B"), 1},
        {"CompareStrHighBytes", CompareStr("я"_a, "a"), 1},
        {"CompareStrEqual", CompareStr("abc", "abc"), 0},
        {"StrCompShorter", StrComp("ab", "abc"), -1},
        {"StrICompAscii", StrIComp("HeLLo", "hello"), 0},
        {"StrLCompPrefix", StrLComp("abcX", "abcY", 3), 0},
        {"StrLICompPrefix", StrLIComp("abcX", "ABCy", 3), 0},
        {"StrLICompDiffers", StrLIComp("abcX", "ABCy", 4), -1},
        {"StrLICompCyrillicByCode", StrLIComp("я"_z, "Я"_z, 1), 1},
        {"StrCompNull", StrComp(nullptr, ""), 0},
    };
    // A failing row does not stop the loop, and its name is printed to tell which call was wrong.
    for (const SignRow& r : rows) EXPECT_EQ(Sign(r.result), r.sign) << r.name;
}

}  // namespace
