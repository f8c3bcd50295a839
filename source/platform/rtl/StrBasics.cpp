/*
 * Carries out the string routines by turning 1-based positions into std::string's 0-based offsets,
 * after checking or clamping them so that an index out of range gives an empty or unchanged string
 * instead of an exception. Pos runs through PosEx; Delete and Insert change the string passed in.
 */
#include "platform/rtl/StrBasics.h"

#include <algorithm>

#include "platform/rtl/Locale.h"

namespace {
// The cast matters where char is signed: bytes from 0x80 up would be negative, count as blank, and
// Cyrillic letters would be trimmed away.
bool Blank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}
}  // namespace

AnsiString Trim(const AnsiString& s) {
    size_t b = 0, e = s.size();
    while (b < e && Blank(s[b])) ++b;
    while (e > b && Blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

AnsiString TrimLeft(const AnsiString& s) {
    size_t b = 0;
    while (b < s.size() && Blank(s[b])) ++b;
    return s.substr(b);
}

AnsiString TrimRight(const AnsiString& s) {
    size_t e = s.size();
    while (e > 0 && Blank(s[e - 1])) --e;
    return s.substr(0, e);
}

AnsiString StringOfChar(char c, Integer count) {
    return count > 0 ? AnsiString(size_t(count), c) : AnsiString();
}

Integer Pos(const AnsiString& sub, const AnsiString& s) {
    return PosEx(sub, s, 1);
}

Integer PosEx(const AnsiString& sub, const AnsiString& s, Integer offset) {
    if (sub.empty() || offset < 1 || size_t(offset) > s.size()) return 0;
    size_t p = s.find(sub, size_t(offset - 1));
    return p == AnsiString::npos ? 0 : Integer(p + 1);
}

AnsiString Copy(const AnsiString& s, Integer index, Integer count) {
    if (index < 1) index = 1;
    if (count <= 0 || size_t(index) > s.size()) return AnsiString();
    size_t start = size_t(index - 1);
    // The count is cut to what is left: index 3 with MaxInt on a string of 5 gives start 2 and 3
    // characters.
    return s.substr(start, std::min(size_t(count), s.size() - start));
}

void Delete(AnsiString& s, Integer index, Integer count) {
    if (index < 1 || size_t(index) > s.size() || count <= 0) return;
    size_t start = size_t(index - 1);
    s.erase(start, std::min(size_t(count), s.size() - start));
}

void Insert(const AnsiString& sub, AnsiString& s, Integer index) {
    if (index < 1) index = 1;
    size_t at = std::min(size_t(index - 1), s.size());
    s.insert(at, sub);
}

AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern,
                         const AnsiString& newPattern, TReplaceFlags flags) {
    if (oldPattern.empty()) return s;
    const bool all = flags.Contains(rfReplaceAll);
    const bool ignoreCase = flags.Contains(rfIgnoreCase);
    // The search runs over upper-case copies: 1251 case mapping keeps one byte per
    // character, so positions map one to one.
    const AnsiString hay = ignoreCase ? AnsiUpperCase(s) : AnsiString();
    const AnsiString needle = ignoreCase ? AnsiUpperCase(oldPattern) : AnsiString();
    const AnsiString& h = ignoreCase ? hay : s;
    const AnsiString& n = ignoreCase ? needle : oldPattern;
    AnsiString result;
    size_t from = 0;
    while (true) {
        size_t p = h.find(n, from);
        if (p == AnsiString::npos) break;
        // Taken from s, not from h, so the text between matches keeps its case when the search ran
        // over upper-case copies.
        result.append(s, from, p - from);
        result += newPattern;
        // The search goes on behind the match in the source, so inserted text is not searched
        // again: replacing "a" by "aa" in "aba" gives "aabaa" and ends.
        from = p + n.size();
        if (!all) break;
    }
    result.append(s, from, AnsiString::npos);
    return result;
}
