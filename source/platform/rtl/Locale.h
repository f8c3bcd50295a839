// Russian-locale text: the code page 1251 case tables, the platform's locale-aware (Ansi*)
// and ASCII-only comparisons and case conversions, and the system comparison
// CompareStringA/CompareStringW for the Russian locale (LCID 1049).
//
// The machines this runs on have no Russian locale, so the collation is this unit's own
// table (see Locale.cpp): symbols and punctuation, then digits, then Latin, then Cyrillic,
// each letter followed by its own lower/upper forms. Everything here is pure, table-driven and
// independent of the process locale; the tables are constant data, ready before any unit
// initialization runs.
//
// Result conventions follow the platform: the Ansi* comparisons answer exactly -1, 0 or 1
// (CompareString's result minus CSTR_EQUAL); the ASCII-only comparisons answer the
// difference of the first differing characters (or of the lengths), so only the sign means
// anything.
#pragma once

#include "platform/rtl/Types.h"

using LCID = Cardinal;

constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_RUSSIAN = 1049;  // 0x0419: LANG_RUSSIAN, SORT_DEFAULT

// Comparison flags of CompareString.
constexpr Cardinal NORM_IGNORECASE = 0x0001;
constexpr Cardinal NORM_IGNORENONSPACE = 0x0002;      // Ё equals Е
constexpr Cardinal NORM_IGNORESYMBOLS = 0x0004;       // symbols, punctuation and spaces ignored
constexpr Cardinal NORM_IGNOREKANATYPE = 0x00010000;  // accepted, no effect on 1251 text
constexpr Cardinal NORM_IGNOREWIDTH = 0x00020000;     // accepted, no effect on 1251 text
constexpr Cardinal SORT_STRINGSORT = 0x1000;          // hyphen and apostrophe count as symbols

// Results of CompareString; 0 means the call failed (unknown locale or flags, bad length).
constexpr Integer CSTR_LESS_THAN = 1;
constexpr Integer CSTR_EQUAL = 2;
constexpr Integer CSTR_GREATER_THAN = 3;

// The 1251 case maps: every byte to its upper (lower) form, itself when it has none.
extern const Byte AnsiUpperMap[256];
extern const Byte AnsiLowerMap[256];

inline AnsiChar AnsiUpperChar(AnsiChar c) {
    return AnsiChar(AnsiUpperMap[Byte(c)]);
}
inline AnsiChar AnsiLowerChar(AnsiChar c) {
    return AnsiChar(AnsiLowerMap[Byte(c)]);
}

// Length -1 means a NUL-terminated text; a null pointer is an empty text. Locale must be
// 1049, LOCALE_USER_DEFAULT or LOCALE_SYSTEM_DEFAULT (all compare as Russian).
Integer CompareStringA(LCID locale, Cardinal flags, const char* s1, Integer n1, const char* s2,
                       Integer n2);
// The UTF-16 form: code units with a 1251 equivalent compare as that byte; other code points
// (surrogate pairs joined) sort after every 1251 letter, by code point, and have no case.
Integer CompareStringW(LCID locale, Cardinal flags, const WideChar* s1, Integer n1,
                       const WideChar* s2, Integer n2);

// Locale-aware (Russian collation and 1251 case tables).
AnsiString AnsiUpperCase(const AnsiString& s);
AnsiString AnsiLowerCase(const AnsiString& s);
Integer AnsiCompareStr(const AnsiString& s1, const AnsiString& s2);
Integer AnsiCompareText(const AnsiString& s1, const AnsiString& s2);
bool AnsiSameStr(const AnsiString& s1, const AnsiString& s2);
bool AnsiSameText(const AnsiString& s1, const AnsiString& s2);
// On NUL-terminated texts; the L forms look at no more than maxLen characters of each and
// never past its NUL.
Integer AnsiStrComp(const char* s1, const char* s2);
Integer AnsiStrIComp(const char* s1, const char* s2);
Integer AnsiStrLComp(const char* s1, const char* s2, Cardinal maxLen);
Integer AnsiStrLIComp(const char* s1, const char* s2, Cardinal maxLen);

// Converts len characters of buf in place; answers len.
Cardinal CharUpperBuffA(char* buf, Cardinal len);
Cardinal CharLowerBuffA(char* buf, Cardinal len);
Cardinal CharUpperBuffW(WideChar* buf, Cardinal len);
Cardinal CharLowerBuffW(WideChar* buf, Cardinal len);

// UTF-16 text: case by the 1251 tables for code units that 1251 has, others unchanged;
// comparisons by CompareStringW.
WideString WideUpperCase(const WideString& s);
WideString WideLowerCase(const WideString& s);
Integer WideCompareStr(const WideString& s1, const WideString& s2);
Integer WideCompareText(const WideString& s1, const WideString& s2);
bool WideSameText(const WideString& s1, const WideString& s2);

// ASCII-only: only 'a'..'z' and 'A'..'Z' fold, comparison by byte value (unsigned).
AnsiString UpperCase(const AnsiString& s);
AnsiString LowerCase(const AnsiString& s);
Integer CompareStr(const AnsiString& s1, const AnsiString& s2);
Integer CompareText(const AnsiString& s1, const AnsiString& s2);
bool SameText(const AnsiString& s1, const AnsiString& s2);
Integer StrComp(const char* s1, const char* s2);
Integer StrIComp(const char* s1, const char* s2);
Integer StrLComp(const char* s1, const char* s2, Cardinal maxLen);
Integer StrLIComp(const char* s1, const char* s2, Cardinal maxLen);
