// zvVar: routines on OLE Variants: type codes (sizes, classes, display names), three-way
// comparison and equality (also of one-dimensional arrays), array elements, copies between
// Variants and raw typed memory, a hash of a value, and the Variant stream record.
//
// Raw locations hold what a by-reference Variant of the type points at: the value itself for
// the simple types, an AnsiString (String), a WideString (OleStr), an IUnknown* holding a
// reference (Dispatch, Unknown), a Variant (Variant).
//
// State: VarOpProc and VarCmpProc are set when the unit starts (the platform's Variant
// operation and ordering) and cleared when it stops.
#pragma once

#include "platform/classes/Streams.h"
#include "platform/variant/Variant.h"

// The size of a value of the type in the stream record: 1 Byte; 2 Smallint, Boolean, Word;
// 4 Integer, Single, OleStr, Dispatch, Error, Unknown, LongWord, String, Any; 8 Double,
// Currency, Date, Int64; 16 Variant; 0 for every other code (flags included).
Integer VarTypeSize(TVarType vtype);

bool VarTypeIsOrdinal(TVarType vtype);
bool VarTypeIsFloat(TVarType vtype);
bool VarTypeIsNumeric(TVarType vtype);
bool VarTypeIsStr(TVarType vtype);
bool VarTypeIsSimple(TVarType vtype);
// The same tests on a Variant's full type code (an array is none of them).
bool VarIsOrdinal(const Variant& v);
bool VarIsFloat(const Variant& v);
bool VarIsNumeric(const Variant& v);
bool VarIsStr(const Variant& v);

// The display names of the codes 0..20.
extern const char* const VarTypeNames[21];
// "Integer", "String", "$0015", "Array Integer", "ByRef Array Integer".
AnsiString VarTypeAsText(TVarType vtype);

// [kind][result + 1]: kind 0 equal, 1 not equal, 2 less, 3 less or equal, 4 greater,
// 5 greater or equal; result -1, 0 or 1.
extern const bool opCmp2Bool[6][3];

using TVarOpProc = void (*)(Variant& left, const Variant& right, TVarOp op);
using TVarCmpProc = Integer (*)(const Variant& a, const Variant& b);
// The platform's Variant two-operand operation and ordering (-1, 0, 1; Null before the rest).
extern TVarOpProc VarOpProc;
extern TVarCmpProc VarCmpProc;

void zvVar_Init();
void zvVar_Done();

// V is an array whose dimension dim has exactly the bounds low..high.
bool VarArrayIsBound(const Variant& v, Integer low, Integer high, Integer dim);
// A string that reads wholly as an integer ("$" for hexadecimal) becomes that Integer, else
// one that reads wholly as a number with '.' becomes that Double; anything else is copied.
void VarAdjustType(const Variant& v, Variant& r);
// -1, 0 or 1 by the platform's Variant ordering.
Integer CompareVar(const Variant& a, const Variant& b);
// Type codes first (unsigned); equal string types with CmpString / CmpWideString and flags.
Integer CompareVarX(const Variant& a, const Variant& b, Integer flags);
bool VarInRange(const Variant& v, const Variant& low, const Variant& high);
// Arrays: the same type code, one dimension, the same bounds and equal elements; otherwise
// VarSameValue (Empty and Null equal only themselves).
bool VarEqual(const Variant& a, const Variant& b);
// The type codes must be equal, and for arrays each pair of elements too.
bool VarEqualX(const Variant& a, const Variant& b);
// Element index of an array (Unassigned above the high bound); a non-array is its own
// element 0.
void VAVar(const Variant& v, Integer index, Variant& r);

// One value of type vtype from one raw location to another.
void VarDataCopy(const void* source, void* dest, TVarType vtype);
// v converted to vtype and stored at a raw location; types without a raw form store nothing.
void VarDataCopy(const Variant& v, void* dest, TVarType vtype);
// A Variant over raw data: with the reference flag, a reference to data itself; Variant: a
// copy of the Variant at data (Empty for nil); Empty and Null: that value, data or not;
// otherwise type vtype and a copy of the value (a zero value for nil data: Error code 0, a
// Decimal zero, an array of no elements).
void VarOfData(const void* data, TVarType vtype, Variant& v);
// vtype + 29 * HashOf(bytes of the value, 17), wrapping at 32 bits.
Integer VarDataHash(const void* data, TVarType vtype);

// The Variant stream record (all integers little-endian):
//
//   VType      uint16    the full type code, flags included
//   payload    by VType:
//     2 3 4 5 6 7 10 11 17   the value's VarTypeSize bytes (Currency as the scaled int64,
//                            Date as a double, Boolean as the 16-bit WordBool)
//     8 OleStr               int32 length in UTF-16 units, then 2 x length bytes UTF-16LE
//     0x100 String           int32 length in bytes, then the 1251 bytes
//     flag 0x2000            the array block:
//                              DimCount  uint16 (0 ends the block)
//                              Bounds    DimCount x (int32 ElementCount, int32 LowBound),
//                                        the last dimension first (the OLE descriptor order)
//                              Elements  product of the counts x VarTypeSize(base) bytes,
//                                        the first index varying fastest
//     1 Null, 9, 13, 0x101   nothing (Null; a nil Dispatch, Unknown or Any)
//     anything else          nothing (reads back as Empty)
//
// The type code is written whole, the reference flag 0x4000 included. A reference to a
// single value has no payload (it reads back as Empty); a reference to an array is followed
// by the array block of the array it refers to. Arrays of strings, Variants or interfaces, and of
// types whose record size is not their storage size, are refused (EVariantTypeCastError) before
// anything is written: their storage holds addresses of this process. The reader restores the
// dimension order of the written array. Every length and count is checked against the bytes that
// remain; a damaged record raises EReadError and leaves the caller's Variant as it was.
void StmWriteVar(TStream* stream, const Variant& v);
// False (and v Empty) when fewer than two bytes come for the type code.
bool StmReadVar(TStream* stream, Variant& v);
void StmReadVarData(TStream* stream, TVarType vtype, Variant& v);
// The array block alone.
void StmWriteArray(TStream* stream, const Variant& v);
// A dimension count of 0 or above 64 gives Empty (the stream stays after the count).
void StmReadArray(TStream* stream, TVarType vtype, Variant& v);
