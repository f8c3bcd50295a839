// zvSys string toolkit: the routines that compare by the Russian locale (searching without
// case, equality modes, code and version order, list lookups, removing and scanning list
// fields, replacing without case).
#include <cstring>

#include "core/zvSysStr.h"
#include "core/zvSysText.h"
#include "platform/rtl/Locale.h"

namespace {

// Going through unsigned matters where char is signed: bytes above 127 would turn negative there
// and pass the "<= 32" blank tests below.
inline unsigned char U(char c) {
    return static_cast<unsigned char>(c);
}

// The Russian-locale comparison of two runs of characters.
bool LocaleEqual(const char* a, Integer na, const char* b, Integer nb, bool ignoreCase) {
    // The fixed locale keeps the outcome independent of the user's regional settings.
    // CompareStringA returns 0 on failure, so a failed call counts as unequal.
    return CompareStringA(LOCALE_RUSSIAN, ignoreCase ? NORM_IGNORECASE : 0, a, na, b, nb) ==
           CSTR_EQUAL;
}

}  // namespace

// ---- Searching

Integer TextPos(const AnsiString& sub, const AnsiString& s, Integer from) {
    return PosFrom(AnsiUpperCase(sub), AnsiUpperCase(s), from);
}

// Positions count from 1. A negative from means the end of s, while 0 or a start past the end
// finds nothing.
Integer LastPos(const AnsiString& sub, const AnsiString& s, Integer from) {
    Integer len = Length(s), n = Length(sub);
    if (sub.empty() || from == 0 || len < from) return 0;
    if (from < 0) from = len;
    // A match can begin no later than len - n + 1: for "bc" in "abcabc" with from -1 the first try
    // is min(6, 5) = 5, which matches. A sub longer than s gives a start below 1 and skips the
    // loop.
    for (Integer i = std::min(from, len - n + 1); i >= 1; --i)
        if (AnsiStrLComp(s.c_str() + (i - 1), sub.c_str(), Cardinal(n)) == 0) return i;
    return 0;
}

Integer WordPos(const AnsiString& word, const AnsiString& s, const TCharSet& delimiters,
                Integer from, bool ignoreCase) {
    Integer len = Length(s), n = Length(word);
    if (from < 1) from = 1;
    if (n == 0) return 0;
    for (Integer i = from; i + n - 1 <= len; ++i) {
        // Each neighbour of a candidate must be a delimiter or an end of s. For "cat" in "concat
        // cat" with a space as delimiter, position 4 fails because "n" precedes it, and 8 is
        // returned.
        if (i > 1 && !delimiters.Contains(s[size_t(i - 2)])) continue;
        if (i + n <= len && !delimiters.Contains(s[size_t(i + n - 1)])) continue;
        if (LocaleEqual(s.c_str() + (i - 1), n, word.c_str(), n, ignoreCase)) return i;
    }
    return 0;
}

// ---- Comparing

bool TextEqual(const AnsiString& a, const AnsiString& b) {
    // Sizes are checked first because locale rules can call texts of different lengths equal.
    return a.size() == b.size() && LocaleEqual(a.data(), Length(a), b.data(), Length(b), true);
}

bool TextEqualW(const WideString& a, const WideString& b) {
    return a.size() == b.size() &&
           CompareStringW(LOCALE_RUSSIAN, NORM_IGNORECASE, a.data(), Integer(a.size()), b.data(),
                          Integer(b.size())) == CSTR_EQUAL;
}

bool CharsEqual(const char* p1, const char* p2, Integer n, Word mode) {
    if (n <= 0) return true;
    if (mode & seNoCase) return AnsiStrLIComp(p1, p2, Cardinal(n)) == 0;
    return std::strncmp(p1, p2, size_t(n)) == 0;
}

bool StrEqual(const AnsiString& s, const AnsiString& pattern, Word mode) {
    bool noCase = (mode & seNoCase) != 0;
    size_t n = pattern.size();
    switch (mode & 0xFF) {
        case seStarts:
        case seEnds: {
            // An empty s fails even for an empty pattern. The size test also keeps the subtraction
            // below from wrapping: ".txt" at the end of "report.txt" is looked for at offset 10 -
            // 4 = 6.
            if (s.empty() || n > s.size()) return false;
            const char* at = s.data() + ((mode & 0xFF) == seStarts ? 0 : s.size() - n);
            if (noCase) return LocaleEqual(at, Integer(n), pattern.data(), Integer(n), true);
            return std::memcmp(at, pattern.data(), n) == 0;
        }
        case seContains:
            return noCase ? TextPos(pattern, s, 1) > 0 : PosFrom(pattern, s, 1) > 0;
        case seLike:
            return Like(s, pattern, Word(mode & 0xFF00));
        default:
            return noCase ? TextEqual(s, pattern) : s == pattern;
    }
}

bool StrEqualAny(const AnsiString& s, const TStringDynArray& patterns, Word mode) {
    bool found = false;
    for (const AnsiString& p : patterns) {
        if (StrEqual(s, p, mode)) {
            found = true;
            break;
        }
    }
    // seNot turns round the verdict on the whole list, so an empty list gives false, or true with
    // seNot.
    return found != ((mode & seNot) != 0);
}

Integer CompareCode(const AnsiString& a, const AnsiString& b) {
    // Zeros on the left make digits of unequal length compare by value: "9" against "10" becomes
    // "09" against "10" and sorts first, and "007" equals "7".
    if (a.size() < b.size()) return AnsiCompareText(AnsiString(b.size() - a.size(), '0') + a, b);
    if (b.size() < a.size()) return AnsiCompareText(a, AnsiString(a.size() - b.size(), '0') + b);
    return AnsiCompareText(a, b);
}

Integer CompareVer(const AnsiString& a, const AnsiString& b) {
    Integer pa = 1, pb = 1;
    for (Integer round = 1;; ++round) {
        // The loop stops at a difference or when both texts are used up, so TrimDelim must move
        // its position on.
        if (pa > Length(a) && pb > Length(b)) return 0;
        AnsiString fa = TrimDelim(a, pa, '.');
        AnsiString fb = TrimDelim(b, pb, '.');
        Integer r = CompareCode(fa, fb);
        // The sign gives the order and the factor tells which field decided: "1.2" against "1.10"
        // differs in field 2, so a -1 comes back as -2.
        if (r != 0) return r * round;
    }
}

// ---- Lookups

namespace {

// The first of several equal entries wins. Indexes count from 0, hence -1 for absence, unlike the
// text positions above, where 0 means not found.
template <typename Same>
Integer IndexBy(const AnsiString& s, const TStringDynArray& list, Same same) {
    for (size_t i = 0; i < list.size(); ++i)
        if (same(s, list[i])) return Integer(i);
    return -1;
}

}  // namespace

Integer TextIndex(const AnsiString& s, const TStringDynArray& list) {
    return IndexBy(s, list, TextEqual);
}
bool TextIn(const AnsiString& s, const TStringDynArray& list) {
    return TextIndex(s, list) != -1;
}

Integer TxtIndex(const AnsiString& s, const TStringDynArray& list) {
    return IndexBy(s, list, SameText);
}
bool TxtIn(const AnsiString& s, const TStringDynArray& list) {
    return TxtIndex(s, list) != -1;
}

Integer StrIndex(const AnsiString& s, const TStringDynArray& list) {
    return IndexBy(s, list, AnsiSameStr);
}
bool StrIn(const AnsiString& s, const TStringDynArray& list) {
    return StrIndex(s, list) != -1;
}

// ---- Name=value texts

Integer NameValueStarting(const AnsiString& s, const AnsiString& name) {
    size_t i = 0, len = s.size();
    while (i < len && U(s[i]) <= 32) ++i;
    if (len - i < name.size() ||
        !LocaleEqual(s.data() + i, Integer(name.size()), name.data(), Integer(name.size()), true))
        return 0;
    i += name.size();
    while (i < len && U(s[i]) <= 32) ++i;
    // The result is the 1-based position of "=", which is also the 0-based offset of what follows
    // it: " Path = x" with "path" gives 7. "Paths=1" gives 0, since "s" follows the name.
    return i < len && s[i] == '=' ? Integer(i + 1) : 0;
}

// ---- Delimited lists

Integer StrListRemoveCnt(AnsiString& list, const TStringDynArray& items, char delimiter,
                         Word mode) {
    // Keeping the other fields with one delimiter between them is the same as deleting each
    // removed field with the delimiter before it (after it for the first field).
    AnsiString kept;
    // A flag is needed because kept may still be empty after a kept empty field, and the next
    // field must then get its delimiter.
    bool first = true;
    Integer removed = 0, pos = 0, len = Length(list);
    while (pos <= len) {
        AnsiString field = UnDelim(list, pos, delimiter);
        if (StrEqualAny(field, items, mode)) {
            ++removed;
            continue;
        }
        if (!first) kept += delimiter;
        kept += field;
        first = false;
    }
    if (removed) list = std::move(kept);
    return removed;
}

AnsiString StrListRemove(const AnsiString& list, const TStringDynArray& items, char delimiter,
                         Word mode) {
    AnsiString copy = list;
    StrListRemoveCnt(copy, items, delimiter, mode);
    return copy;
}

// The result points into chars, at the start of the first field that equals the item, or with
// seNot the first that differs. An empty item finds an empty field: in "a,,b" it is the second
// comma.
const char* StrListScan(const char* chars, const AnsiString& item, char delimiter, Word mode) {
    if (!chars) return nullptr;
    bool negate = (mode & seNot) != 0;
    const char* p = chars;
    for (;;) {
        const char* end = p;
        while (*end && *end != delimiter) ++end;
        bool match =
            size_t(end - p) == item.size() && CharsEqual(p, item.c_str(), Length(item), mode);
        if (match != negate) return p;
        if (!*end) return nullptr;
        p = end + 1;
    }
}

Integer StrListValue(const AnsiString& list, const AnsiString& name, AnsiString& value,
                     char delimiter) {
    Integer pos = 0, len = Length(list);
    while (pos <= len) {
        AnsiString field = UnDelim(list, pos, delimiter);
        // UnDelim has moved pos to just behind the field, so stepping back by the field's length
        // gives its 1-based start. Where a name occurs twice, the first field wins.
        Integer start = pos - Length(field);
        AnsiString n, v;
        NameValue(field, n, v);
        if (TextEqual(n, name)) {
            value = v;
            return start;
        }
    }
    value.clear();
    return 0;
}

// ---- Replacing

void ReplaceText(AnsiString& s, const AnsiString& oldText, const AnsiString& newText) {
    s = StringReplace(s, oldText, newText, {rfReplaceAll, rfIgnoreCase});
}

// Returns the number of replacements with rfReplaceAll, otherwise the 1-based position of the
// single one; 0 means nothing was found.
Integer StrReplaceLast(AnsiString& s, const AnsiString& oldText, const AnsiString& newText,
                       TReplaceFlags flags) {
    if (oldText.empty() || s.size() < oldText.size()) return 0;
    bool all = flags.Contains(rfReplaceAll);
    bool ic = flags.Contains(rfIgnoreCase);
    // Replacements happen right of every later search, so the copy stays valid.
    const AnsiString hay = ic ? AnsiUpperCase(s) : s;
    const AnsiString needle = ic ? AnsiUpperCase(oldText) : oldText;
    size_t from = AnsiString::npos;
    Integer count = 0;
    for (;;) {
        size_t i = hay.rfind(needle, from);
        if (i == AnsiString::npos) break;
        s.replace(i, oldText.size(), newText);
        ++count;
        if (!all) return Integer(i + 1);
        // The next match must end before this one begins, and an unsigned from must not drop below
        // zero. With "aa" in "aaaa" the matches are at 2 and 0; in "aaa" only the one at 1 is
        // taken.
        if (i < needle.size()) break;
        from = i - needle.size();
    }
    return all ? count : 0;
}
