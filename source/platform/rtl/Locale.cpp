#include "platform/rtl/Locale.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/CodePage.h"

// The 1251 case maps. Pairs: Latin a-z, а-я, ё, ђ, ѓ, љ, њ, ќ, ћ, џ, ў, ј, ґ, є, ї, і, ѕ;
// µ (0xB5) and every symbol map to themselves.
constexpr Byte AnsiUpperMap[256] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
    0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,  // 00
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
    0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,  // 10
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27,
    0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,  // 20
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,  // 30
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,
    0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,  // 40
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57,
    0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,  // 50
    0x60, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,
    0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,  // 60
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57,
    0x58, 0x59, 0x5A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,  // 70
    0x80, 0x81, 0x82, 0x81, 0x84, 0x85, 0x86, 0x87,
    0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,  // 80
    0x80, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x8A, 0x9B, 0x8C, 0x8D, 0x8E, 0x8F,  // 90
    0xA0, 0xA1, 0xA1, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
    0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,  // A0
    0xB0, 0xB1, 0xB2, 0xB2, 0xA5, 0xB5, 0xB6, 0xB7,
    0xA8, 0xB9, 0xAA, 0xBB, 0xA3, 0xBD, 0xBD, 0xAF,  // B0
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7,
    0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,  // C0
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7,
    0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,  // D0
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7,
    0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,  // E0
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7,
    0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,  // F0
};
constexpr Byte AnsiLowerMap[256] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
    0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,  // 00
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
    0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,  // 10
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27,
    0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,  // 20
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,  // 30
    0x40, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67,
    0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,  // 40
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77,
    0x78, 0x79, 0x7A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,  // 50
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67,
    0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,  // 60
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77,
    0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,  // 70
    0x90, 0x83, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
    0x88, 0x89, 0x9A, 0x8B, 0x9C, 0x9D, 0x9E, 0x9F,  // 80
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,  // 90
    0xA0, 0xA2, 0xA2, 0xBC, 0xA4, 0xB4, 0xA6, 0xA7,
    0xB8, 0xA9, 0xBA, 0xAB, 0xAC, 0xAD, 0xAE, 0xBF,  // A0
    0xB0, 0xB1, 0xB3, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7,
    0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBE, 0xBE, 0xBF,  // B0
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7,
    0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,  // C0
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7,
    0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,  // D0
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7,
    0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,  // E0
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7,
    0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,  // F0
};

namespace {

// The Russian collation, lowest first. Every row is one primary weight; comparison looks at
// the primary weights of the whole texts first, then at the second level (a diacritic: ё
// against е), then at the third (case: lower before upper), then, in word sort only, at the
// hyphens and apostrophes that the first three levels skipped.
//
//   group     rows, in order
//   --------  -----------------------------------------------------------------------------
//   symbols   the control characters 0x00-0x1F and 0x7F by code, then
//             space, no-break space, _ - soft-hyphen – — , ; : ! ? . … ' ‘ ’ ‚ " “ ” „ « » ‹ ›
//             ( ) [ ] { } § ¶ @ * / \ & # % ‰ ` ^ + ± < = > ¬ | ¦ ~ ¤ $ € © ® ™ ° • · † ‡ №,
//             then 0x98 (not a character in 1251)
//   digits    0 1 2 3 4 5 6 7 8 9
//   Latin     a A, b B, ... z Z
//   Greek     µ (no upper form in 1251)
//   Cyrillic  а А, б Б, в В, г Г, ґ Ґ, ѓ Ѓ, д Д, ђ Ђ, е Е, [ё Ё: е with a diacritic],
//             є Є, ж Ж, з З, ѕ Ѕ, и И, і І, ї Ї, й Й, ј Ј, к К, ќ Ќ, л Л, љ Љ, м М, н Н,
//             њ Њ, о О, п П, р Р, с С, т Т, ћ Ћ, у У, ў Ў, ф Ф, х Х, ц Ц, ч Ч, џ Џ, ш Ш,
//             щ Щ, ъ Ъ, ы Ы, ь Ь, э Э, ю Ю, я Я
//   other     UTF-16 code points without a 1251 byte (CompareStringW only), by code point;
//             they have no case and are never ignored as symbols
//
// Word sort (no SORT_STRINGSORT) skips '-' and '\'' at the first three levels; texts equal
// there compare by the skipped characters as (position, weight) pairs, a text with fewer
// of them first. NORM_IGNORESYMBOLS drops every symbol, hyphen and apostrophe included.

enum Kind : Byte { kSymbol, kDigit, kLetter };

struct LetterRow {
    const char* chars;  // the lower form, then the upper form when there is one
    bool diacritic;     // same primary weight as the row above, second level 1
};

constexpr const char* kSymbols =
    " \u00A0_-\u00AD\u2013\u2014,;:!?.\u2026'\u2018\u2019\u201A\"\u201C\u201D\u201E\u00AB"
    "\u00BB\u2039\u203A()[]{}\u00A7\u00B6@*/\\&#%\u2030`^+\u00B1<=>\u00AC|\u00A6~\u00A4$"
    "\u20AC\u00A9\u00AE\u2122\u00B0\u2022\u00B7\u2020\u2021\u2116"_z;

constexpr LetterRow kLetters[] = {
    {"aA", false},   {"bB", false},   {"cC", false},   {"dD", false},   {"eE", false},
    {"fF", false},   {"gG", false},   {"hH", false},   {"iI", false},   {"jJ", false},
    {"kK", false},   {"lL", false},   {"mM", false},   {"nN", false},   {"oO", false},
    {"pP", false},   {"qQ", false},   {"rR", false},   {"sS", false},   {"tT", false},
    {"uU", false},   {"vV", false},   {"wW", false},   {"xX", false},   {"yY", false},
    {"zZ", false},   {"µ"_z, false},  {"аА"_z, false}, {"бБ"_z, false}, {"вВ"_z, false},
    {"гГ"_z, false}, {"ґҐ"_z, false}, {"ѓЃ"_z, false}, {"дД"_z, false}, {"ђЂ"_z, false},
    {"еЕ"_z, false}, {"ёЁ"_z, true},  {"єЄ"_z, false}, {"жЖ"_z, false}, {"зЗ"_z, false},
    {"ѕЅ"_z, false}, {"иИ"_z, false}, {"іІ"_z, false}, {"їЇ"_z, false}, {"йЙ"_z, false},
    {"јЈ"_z, false}, {"кК"_z, false}, {"ќЌ"_z, false}, {"лЛ"_z, false}, {"љЉ"_z, false},
    {"мМ"_z, false}, {"нН"_z, false}, {"њЊ"_z, false}, {"оО"_z, false}, {"пП"_z, false},
    {"рР"_z, false}, {"сС"_z, false}, {"тТ"_z, false}, {"ћЋ"_z, false}, {"уУ"_z, false},
    {"ўЎ"_z, false}, {"фФ"_z, false}, {"хХ"_z, false}, {"цЦ"_z, false}, {"чЧ"_z, false},
    {"џЏ"_z, false}, {"шШ"_z, false}, {"щЩ"_z, false}, {"ъЪ"_z, false}, {"ыЫ"_z, false},
    {"ьЬ"_z, false}, {"эЭ"_z, false}, {"юЮ"_z, false}, {"яЯ"_z, false},
};

// One character's weights at the three levels.
struct Unit {
    uint32_t primary = 0;
    Byte second = 0;
    Byte third = 0;
    Byte kind = kSymbol;
    bool wordSkip = false;  // hyphen or apostrophe
};

struct Collation {
    Unit units[256]{};
    bool listed[256]{};
    uint32_t lastPrimary = 0;
};

// Builds the weights from the rows above; a byte listed twice or not at all fails the
// compile.
consteval Collation BuildCollation() {
    Collation c;
    uint32_t w = 0;
    auto put = [&c](Byte b, uint32_t primary, Byte second, Byte third, Kind kind) {
        if (c.listed[b]) throw "byte listed twice in the collation";
        c.listed[b] = true;
        c.units[b] = Unit{primary, second, third, kind, b == '-' || b == '\''};
    };
    for (int b = 0; b < 0x20; ++b) put(Byte(b), ++w, 0, 0, kSymbol);
    put(0x7F, ++w, 0, 0, kSymbol);
    for (const char* p = kSymbols; *p; ++p) put(Byte(*p), ++w, 0, 0, kSymbol);
    put(0x98, ++w, 0, 0, kSymbol);
    for (char d = '0'; d <= '9'; ++d) put(Byte(d), ++w, 0, 0, kDigit);
    for (const LetterRow& r : kLetters) {
        if (!r.diacritic) ++w;
        Byte second = r.diacritic ? 1 : 0;
        put(Byte(r.chars[0]), w, second, 0, kLetter);
        if (r.chars[1]) put(Byte(r.chars[1]), w, second, 1, kLetter);
    }
    for (int b = 0; b < 256; ++b)
        if (!c.listed[b]) throw "byte missing from the collation";
    c.lastPrimary = w;
    return c;
}

constexpr Collation kCollation = BuildCollation();

// The case maps agree with the letter rows: each pair maps both ways, nothing else changes.
consteval bool CaseMapsMatchRows() {
    bool paired[256]{};
    for (const LetterRow& r : kLetters) {
        Byte lo = Byte(r.chars[0]);
        Byte up = r.chars[1] ? Byte(r.chars[1]) : lo;
        if (AnsiUpperMap[lo] != up || AnsiUpperMap[up] != up) return false;
        if (AnsiLowerMap[up] != lo || AnsiLowerMap[lo] != lo) return false;
        paired[lo] = paired[up] = true;
    }
    for (int b = 0; b < 256; ++b)
        if (!paired[b] && (AnsiUpperMap[b] != b || AnsiLowerMap[b] != b)) return false;
    return true;
}
static_assert(CaseMapsMatchRows());

Unit UnitAt(const char* s, size_t, size_t& i) {
    return kCollation.units[Byte(s[i++])];
}

Unit UnitAt(const WideChar* s, size_t n, size_t& i) {
    char32_t u = s[i++];
    if (u < 0x80) return kCollation.units[u];
    if (UnicodeHasCp1251(u)) return kCollation.units[Byte(UnicodeToCp1251(u))];
    if (u >= 0xD800 && u <= 0xDBFF && i < n && s[i] >= 0xDC00 && s[i] <= 0xDFFF)
        u = 0x10000 + ((u - 0xD800) << 10) + (s[i++] - 0xDC00);
    Unit unit;
    unit.primary = kCollation.lastPrimary + 1 + u;
    unit.kind = kLetter;
    return unit;
}

Integer Order(bool less) {
    return less ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
}

template <class Ch>
Integer CompareUnits(const Ch* s1, size_t n1, const Ch* s2, size_t n2, Cardinal flags) {
    const bool ignoreSymbols = flags & NORM_IGNORESYMBOLS;
    const bool wordSort = !(flags & SORT_STRINGSORT);
    auto skipped = [&](const Unit& u) {
        return (ignoreSymbols && u.kind == kSymbol) || (wordSort && u.wordSkip);
    };
    // Next unit that counts at the first three levels; false at the end of the text.
    auto next = [&](const Ch* s, size_t n, size_t& i, Unit& u) {
        while (i < n) {
            u = UnitAt(s, n, i);
            if (!skipped(u)) return true;
        }
        return false;
    };
    int second = 0, third = 0;
    size_t i = 0, j = 0;
    for (;;) {
        Unit a, b;
        bool haveA = next(s1, n1, i, a), haveB = next(s2, n2, j, b);
        if (!haveA || !haveB) {
            if (haveA != haveB) return Order(haveB);
            break;
        }
        if (a.primary != b.primary) return Order(a.primary < b.primary);
        if (!second && a.second != b.second) second = a.second < b.second ? -1 : 1;
        if (!third && a.third != b.third) third = a.third < b.third ? -1 : 1;
    }
    if (second && !(flags & NORM_IGNORENONSPACE)) return Order(second < 0);
    if (third && !(flags & NORM_IGNORECASE)) return Order(third < 0);
    if (!wordSort || ignoreSymbols) return CSTR_EQUAL;
    // The hyphens and apostrophes skipped above, as (position, weight).
    auto special = [](const Ch* s, size_t n, size_t& i, size_t& pos, uint32_t& w) {
        while (i < n) {
            pos = i;
            Unit u = UnitAt(s, n, i);
            if (u.wordSkip) {
                w = u.primary;
                return true;
            }
        }
        return false;
    };
    i = j = 0;
    for (;;) {
        size_t pa = 0, pb = 0;
        uint32_t wa = 0, wb = 0;
        bool haveA = special(s1, n1, i, pa, wa), haveB = special(s2, n2, j, pb, wb);
        if (!haveA || !haveB) return haveA == haveB ? CSTR_EQUAL : Order(haveB);
        if (pa != pb) return Order(pa < pb);
        if (wa != wb) return Order(wa < wb);
    }
}

constexpr Cardinal kKnownFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS |
                                 NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH | SORT_STRINGSORT;

bool KnownLocale(LCID locale) {
    return locale == LOCALE_RUSSIAN || locale == LOCALE_USER_DEFAULT ||
           locale == LOCALE_SYSTEM_DEFAULT;
}

// The length of a text given as (pointer, count); false for a count below -1.
template <class Ch>
bool TextLength(const Ch* s, Integer n, size_t& len) {
    if (n < -1) return false;
    if (!s)
        len = 0;
    else if (n == -1)
        len = std::char_traits<Ch>::length(s);
    else
        len = size_t(n);
    return true;
}

template <class Ch>
Integer CompareString(LCID locale, Cardinal flags, const Ch* s1, Integer n1, const Ch* s2,
                      Integer n2) {
    size_t l1, l2;
    if (!KnownLocale(locale) || (flags & ~kKnownFlags) || !TextLength(s1, n1, l1) ||
        !TextLength(s2, n2, l2))
        return 0;
    return CompareUnits(s1, l1, s2, l2, flags);
}

size_t BoundedLength(const char* s, Cardinal maxLen) {
    return s ? strnlen(s, maxLen) : 0;
}

Integer AnsiCompare(const char* s1, size_t n1, const char* s2, size_t n2, Cardinal flags) {
    return CompareUnits(s1, n1, s2, n2, flags) - CSTR_EQUAL;
}

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

Integer LengthDifference(size_t a, size_t b) {
    Int64 d = Int64(a) - Int64(b);
    return Integer(std::clamp<Int64>(d, -MaxInt, MaxInt));
}

// Ordinal comparison of two counted texts: the difference of the first differing bytes
// (unsigned, after fold), else of the lengths.
template <class Fold>
Integer OrdinalCompare(const char* s1, size_t n1, const char* s2, size_t n2, Fold fold) {
    size_t n = std::min(n1, n2);
    for (size_t k = 0; k < n; ++k) {
        Byte a = Byte(fold(s1[k])), b = Byte(fold(s2[k]));
        if (a != b) return Integer(a) - Integer(b);
    }
    return LengthDifference(n1, n2);
}

// The same over NUL-terminated texts, looking at no more than maxLen characters: the
// terminator takes part, so a shorter text compares lower.
template <class Fold>
Integer PCharCompare(const char* s1, const char* s2, size_t maxLen, Fold fold) {
    if (!s1) s1 = "";
    if (!s2) s2 = "";
    for (size_t k = 0; k < maxLen; ++k) {
        Byte a = Byte(fold(s1[k])), b = Byte(fold(s2[k]));
        if (a != b) return Integer(a) - Integer(b);
        if (a == 0) break;
    }
    return 0;
}

WideChar WideCase(WideChar c, const Byte (&map)[256]) {
    if (c < 0x80) return WideChar(map[c]);
    if (!UnicodeHasCp1251(c)) return c;
    return Cp1251ToUnicode(map[Byte(UnicodeToCp1251(c))]);
}

}  // namespace

Integer CompareStringA(LCID locale, Cardinal flags, const char* s1, Integer n1, const char* s2,
                       Integer n2) {
    return CompareString(locale, flags, s1, n1, s2, n2);
}

Integer CompareStringW(LCID locale, Cardinal flags, const WideChar* s1, Integer n1,
                       const WideChar* s2, Integer n2) {
    return CompareString(locale, flags, s1, n1, s2, n2);
}

AnsiString AnsiUpperCase(const AnsiString& s) {
    AnsiString r(s);
    CharUpperBuffA(r.data(), Cardinal(r.size()));
    return r;
}

AnsiString AnsiLowerCase(const AnsiString& s) {
    AnsiString r(s);
    CharLowerBuffA(r.data(), Cardinal(r.size()));
    return r;
}

Integer AnsiCompareStr(const AnsiString& s1, const AnsiString& s2) {
    return AnsiCompare(s1.data(), s1.size(), s2.data(), s2.size(), 0);
}

Integer AnsiCompareText(const AnsiString& s1, const AnsiString& s2) {
    return AnsiCompare(s1.data(), s1.size(), s2.data(), s2.size(), NORM_IGNORECASE);
}

bool AnsiSameStr(const AnsiString& s1, const AnsiString& s2) {
    return s1 == s2;
}

bool AnsiSameText(const AnsiString& s1, const AnsiString& s2) {
    return AnsiCompareText(s1, s2) == 0;
}

Integer AnsiStrComp(const char* s1, const char* s2) {
    return AnsiCompare(s1, s1 ? strlen(s1) : 0, s2, s2 ? strlen(s2) : 0, 0);
}

Integer AnsiStrIComp(const char* s1, const char* s2) {
    return AnsiCompare(s1, s1 ? strlen(s1) : 0, s2, s2 ? strlen(s2) : 0, NORM_IGNORECASE);
}

Integer AnsiStrLComp(const char* s1, const char* s2, Cardinal maxLen) {
    return AnsiCompare(s1, BoundedLength(s1, maxLen), s2, BoundedLength(s2, maxLen), 0);
}

Integer AnsiStrLIComp(const char* s1, const char* s2, Cardinal maxLen) {
    return AnsiCompare(s1, BoundedLength(s1, maxLen), s2, BoundedLength(s2, maxLen),
                       NORM_IGNORECASE);
}

Cardinal CharUpperBuffA(char* buf, Cardinal len) {
    for (Cardinal k = 0; k < len; ++k) buf[k] = AnsiUpperChar(buf[k]);
    return len;
}

Cardinal CharLowerBuffA(char* buf, Cardinal len) {
    for (Cardinal k = 0; k < len; ++k) buf[k] = AnsiLowerChar(buf[k]);
    return len;
}

Cardinal CharUpperBuffW(WideChar* buf, Cardinal len) {
    for (Cardinal k = 0; k < len; ++k) buf[k] = WideCase(buf[k], AnsiUpperMap);
    return len;
}

Cardinal CharLowerBuffW(WideChar* buf, Cardinal len) {
    for (Cardinal k = 0; k < len; ++k) buf[k] = WideCase(buf[k], AnsiLowerMap);
    return len;
}

WideString WideUpperCase(const WideString& s) {
    WideString r(s);
    CharUpperBuffW(r.data(), Cardinal(r.size()));
    return r;
}

WideString WideLowerCase(const WideString& s) {
    WideString r(s);
    CharLowerBuffW(r.data(), Cardinal(r.size()));
    return r;
}

Integer WideCompareStr(const WideString& s1, const WideString& s2) {
    return CompareUnits(s1.data(), s1.size(), s2.data(), s2.size(), 0) - CSTR_EQUAL;
}

Integer WideCompareText(const WideString& s1, const WideString& s2) {
    return CompareUnits(s1.data(), s1.size(), s2.data(), s2.size(), NORM_IGNORECASE) - CSTR_EQUAL;
}

bool WideSameText(const WideString& s1, const WideString& s2) {
    return WideCompareText(s1, s2) == 0;
}

AnsiString UpperCase(const AnsiString& s) {
    AnsiString r(s);
    for (char& c : r) c = AsciiUpper(c);
    return r;
}

AnsiString LowerCase(const AnsiString& s) {
    AnsiString r(s);
    for (char& c : r) c = AsciiLower(c);
    return r;
}

Integer CompareStr(const AnsiString& s1, const AnsiString& s2) {
    return OrdinalCompare(s1.data(), s1.size(), s2.data(), s2.size(), [](char c) { return c; });
}

Integer CompareText(const AnsiString& s1, const AnsiString& s2) {
    return OrdinalCompare(s1.data(), s1.size(), s2.data(), s2.size(), AsciiUpper);
}

bool SameText(const AnsiString& s1, const AnsiString& s2) {
    return CompareText(s1, s2) == 0;
}

Integer StrComp(const char* s1, const char* s2) {
    return PCharCompare(s1, s2, SIZE_MAX, [](char c) { return c; });
}

Integer StrIComp(const char* s1, const char* s2) {
    return PCharCompare(s1, s2, SIZE_MAX, AsciiUpper);
}

Integer StrLComp(const char* s1, const char* s2, Cardinal maxLen) {
    return PCharCompare(s1, s2, maxLen, [](char c) { return c; });
}

Integer StrLIComp(const char* s1, const char* s2, Cardinal maxLen) {
    return PCharCompare(s1, s2, maxLen, AsciiUpper);
}
