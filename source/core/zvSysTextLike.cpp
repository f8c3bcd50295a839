// zvSys like-patterns and the prefix and suffix tests.
#include <cstring>

#include "core/zvSysText.h"
#include "platform/rtl/Locale.h"

namespace {

enum TLikeKind : Byte { lkChar, lkOne, lkAny, lkEnd };

// Reads the pattern token at i and moves i past it. Wildcards are recognised before the
// escape character; an escape as the last character of the pattern stands for nothing.
struct TLikePattern {
    const char* p;
    size_t n;
    char escape;
    bool sql, dos;

    TLikeKind Next(size_t& i, char& ch) const {
        for (;;) {
            if (i >= n) return lkEnd;
            char c = p[i++];
            if ((sql && c == '%') || (dos && c == '*')) return lkAny;
            if ((sql && c == '_') || (dos && c == '?')) return lkOne;
            if (escape != '\0' && c == escape) {
                if (i >= n) return lkEnd;
                c = p[i++];
            }
            ch = c;
            return lkChar;
        }
    }
};

// The usual greedy match with a return to the last sequence wildcard: it gives the same
// answers as trying every split recursively, in time proportional to text x pattern
// instead of exponential in the number of wildcards.
bool LikeMatch(const char* t, size_t tn, const char* p, size_t pn, Word options) {
    const TLikePattern pat{p, pn, char(options & 0xFF), !(options & loNoSql), !(options & loNoDos)};
    bool noCase = (options & loNoCase) != 0;
    auto same = [noCase](char a, char b) {
        return a == b || (noCase && AnsiUpperChar(a) == AnsiUpperChar(b));
    };
    size_t ti = 0, pi = 0, starP = SIZE_MAX, starT = 0;
    while (ti < tn) {
        size_t at = pi;
        char ch = 0;
        TLikeKind k = pat.Next(at, ch);
        if (k == lkAny) {
            pi = at;
            starP = at;  // the pattern after the wildcard
            starT = ti;
        } else if (k == lkOne || (k == lkChar && same(ch, t[ti]))) {
            pi = at;
            ++ti;
        } else if (starP != SIZE_MAX) {
            pi = starP;
            ti = ++starT;
        } else {
            return false;
        }
    }
    for (;;) {
        char ch = 0;
        size_t at = pi;
        TLikeKind k = pat.Next(at, ch);
        if (k == lkEnd) return true;
        if (k != lkAny) return false;
        pi = at;
    }
}

}  // namespace

bool Like(const AnsiString& text, const AnsiString& pattern, Word options) {
    return LikeMatch(text.data(), text.size(), pattern.data(), pattern.size(), options);
}

bool LikePtr(const char* text, const char* pattern, Word options) {
    if (!text) text = "";
    if (!pattern) pattern = "";
    return LikeMatch(text, std::strlen(text), pattern, std::strlen(pattern), options);
}

bool Likes(const AnsiString& text, const AnsiString& patterns, Word options, char delimiter) {
    Integer pos = 0;
    while (pos <= Length(patterns))
        if (Like(text, UnDelim(patterns, pos, delimiter), options)) return true;
    return false;
}

// ---- Prefix and suffix tests

bool TextPtrStarting(const char* chars, Integer length, const AnsiString& prefix) {
    Integer n = Length(prefix);
    if (!chars || n > length) return false;
    return CompareStringA(LOCALE_RUSSIAN, NORM_IGNORECASE, chars, n, prefix.data(), n) ==
           CSTR_EQUAL;
}

bool TextPtrStarting(const char* chars, const AnsiString& prefix) {
    return chars && TextPtrStarting(chars, Integer(std::strlen(chars)), prefix);
}

bool TextStarting(const AnsiString& text, const AnsiString& prefix) {
    return prefix.size() <= text.size() &&
           StrLIComp(text.c_str(), prefix.c_str(), Cardinal(prefix.size())) == 0;
}

bool TextEnding(const AnsiString& text, const AnsiString& suffix) {
    return suffix.size() <= text.size() && StrLIComp(text.c_str() + (text.size() - suffix.size()),
                                                     suffix.c_str(), Cardinal(suffix.size())) == 0;
}

Integer TextStartingOf(const AnsiString& text, const TStringDynArray& prefixes) {
    for (size_t i = 0; i < prefixes.size(); ++i)
        if (TextStarting(text, prefixes[i])) return Integer(i);
    return -1;
}

Integer TextEndingOf(const AnsiString& text, const TStringDynArray& suffixes) {
    for (size_t i = 0; i < suffixes.size(); ++i)
        if (TextEnding(text, suffixes[i])) return Integer(i);
    return -1;
}

Integer TextStartingCut(AnsiString& text, const TStringDynArray& prefixes) {
    Integer i = TextStartingOf(text, prefixes);
    if (i >= 0) text.erase(0, prefixes[size_t(i)].size());
    return i;
}
