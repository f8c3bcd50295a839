// The plain string routines Delphi code uses everywhere, over AnsiString (1251 bytes).
//
// Positions are 1-based as on the platform: Pos answers 0 when the text is absent, Copy
// clamps its index and count to the string. Trim and its kin drop characters <= ' '
// (control characters and the space; 0xA0 is not blank). No state.
#pragma once

#include "platform/rtl/Sets.h"
#include "platform/rtl/Types.h"

AnsiString Trim(const AnsiString& s);
AnsiString TrimLeft(const AnsiString& s);
AnsiString TrimRight(const AnsiString& s);
AnsiString StringOfChar(char c, Integer count);

// 1-based position of sub in s; 0 when absent or when sub is empty.
Integer Pos(const AnsiString& sub, const AnsiString& s);
// Pos starting the search at 1-based offset (StrUtils' PosEx); 0 when offset is out of range.
Integer PosEx(const AnsiString& sub, const AnsiString& s, Integer offset = 1);
// count characters from 1-based index; index < 1 counts as 1, past the end gives "".
AnsiString Copy(const AnsiString& s, Integer index, Integer count = MaxInt);
// Deletes count characters at 1-based index (nothing when index is out of range).
void Delete(AnsiString& s, Integer index, Integer count);
// Inserts sub before 1-based index (clamped to 1..Length+1).
void Insert(const AnsiString& sub, AnsiString& s, Integer index);
inline Integer Length(const AnsiString& s) {
    return static_cast<Integer>(s.size());
}

enum TReplaceFlag { rfReplaceAll, rfIgnoreCase };
using TReplaceFlags = TSet<TReplaceFlag>;

// Replaces the first (or with rfReplaceAll every) occurrence of oldPattern. rfIgnoreCase
// compares through the locale's 1251 upper-case table (AnsiUpperCase).
AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern,
                         const AnsiString& newPattern, TReplaceFlags flags);
