// The registry of integer constants: for an integer type known by name (a property's
// IntegerType, such as "TColor"), the conversions between its identifiers and its values
// that component streams use. A reader meeting an identifier where such a property wants a
// number converts it through the type's IdentToInt; a type registered without IntToIdent is
// read by identifier but written as a number.
#pragma once

#include "platform/rtl/Types.h"

using TIdentToInt = bool (*)(const AnsiString& Ident, Integer& Int);
using TIntToIdent = bool (*)(Integer Int, AnsiString& Ident);

struct TIdentMapEntry {
    Integer Value;
    const char* Name;
};

// Registers (or replaces) the conversions of IntegerType; either may be nil.
void RegisterIntegerConsts(const AnsiString& IntegerType, TIdentToInt IdentToInt,
                           TIntToIdent IntToIdent);
// Drops the registration of IntegerType (unit finalization).
void UnRegisterIntegerConsts(const AnsiString& IntegerType);
// The type's conversion, or nil when none is registered (names compare without case).
TIdentToInt FindIdentToInt(const AnsiString& IntegerType);
TIntToIdent FindIntToIdent(const AnsiString& IntegerType);

// Lookups in a table: the value of the entry named Ident (without case), and the name of
// the first entry holding Int.
bool IdentToInt(const AnsiString& Ident, Integer& Int, const TIdentMapEntry* Map, size_t Count);
bool IntToIdent(Integer Int, AnsiString& Ident, const TIdentMapEntry* Map, size_t Count);
template <size_t N>
bool IdentToInt(const AnsiString& Ident, Integer& Int, const TIdentMapEntry (&Map)[N]) {
    return IdentToInt(Ident, Int, Map, N);
}
template <size_t N>
bool IntToIdent(Integer Int, AnsiString& Ident, const TIdentMapEntry (&Map)[N]) {
    return IntToIdent(Int, Ident, Map, N);
}
