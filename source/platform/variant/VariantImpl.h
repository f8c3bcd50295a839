// Internals shared by the Variant sources (not for callers outside platform/variant).
#pragma once

#include <cstring>

#include "platform/variant/Variant.h"

namespace varimpl {

inline const AnsiString kEmptyAnsi;
inline const WideString kEmptyWide;

TVarArray* ArrayCopy(const TVarArray& a);
void ArrayFree(TVarArray* a) noexcept;

// The value a Variant stands for: references resolved, a varAny changed by ChangeAnyProc.
// Returns v itself when it needs nothing, else a copy kept in holder.
const Variant& Resolve(const Variant& v, Variant& holder, TVarType target);

// The conversions of VariantConv.cpp; target names the type in error messages.
Int64 ToInt64(const Variant& v, TVarType target);
Extended ToFloat(const Variant& v, TVarType target);
bool ToBool(const Variant& v);
Int64 ToCurrencyRaw(const Variant& v);
TDateTime ToDate(const Variant& v);
AnsiString ToAnsi(const Variant& v, TVarType target);
WideString ToWide(const Variant& v);

// The platform's name of a type code for error texts ("Integer", "Array Byte", ...).
AnsiString TypeName(TVarType t);
[[noreturn]] void CastError(TVarType from, TVarType to);
[[noreturn]] void OverflowError(TVarType from, TVarType to);
[[noreturn]] void InvalidOp();

}  // namespace varimpl
