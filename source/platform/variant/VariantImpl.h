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
const Variant& Resolve(const Variant& v, Variant& holder);

// The platform's name of a type code for error texts ("Integer", "Array Byte", ...).
AnsiString TypeName(TVarType t);
[[noreturn]] void CastError(TVarType from, TVarType to);
[[noreturn]] void OverflowError(TVarType from, TVarType to);
[[noreturn]] void InvalidOp();

}  // namespace varimpl
