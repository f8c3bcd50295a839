// zvSys: numbers read from loosely formatted text, numbers formatted for display, rounding
// and float arithmetic with tolerances, three-way comparisons, bit flags, percentages, and
// the conversions between Variants, tagged value records (TVarRec) and text.
//
// Text is 8-bit code page 1251; the decimal and thousand separators are the platform's
// current settings. The routines hold no state. Records filled with rcCopy own what they
// point to and are released with DoneVarRec(s); records filled without it point into the
// Variant they came from, which must outlive them.
//
// The platform's TryStrToInt(text, Integer&), TryStrToFloat(text, double&) and
// StrToFloatDef(text, double) already are the routines this unit needs under those names
// (Val's integer syntax; extended-precision reading with a finite Double; that Double or the
// default), so they are used as they are.
#pragma once

#include <vector>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Sets.h"
#include "platform/rtl/VarRec.h"
#include "platform/variant/Variant.h"

// ---- numbers from text ---------------------------------------------------------------
Integer AnyStrToInt(const AnsiString& text, Integer def);
double AnyStrToFloat(const AnsiString& text, double def);
AnsiString UnFormatFloat(const AnsiString& text);
// The platform's StrToFloat of UnFormatFloat(text); EConvertError when that fails.
Extended FmtStrToFloat(const AnsiString& text);
bool IsNumericStr(const AnsiString& text);
Extended StrToExtended(const AnsiString& text, Extended def);
// NUL-terminated text at extended precision, then as a finite Double.
bool TryCharsToFloat(const char* chars, double& value);
// An integer text gives value <> 0; else "True", "Yes", "Да" / "False", "No", "Нет" in any case.
bool TryStrToBool(const AnsiString& text, bool& value);

// ---- Variants to values ----------------------------------------------------------------
// The Variant's exact type code decides: references and arrays take no typed branch.
bool TryVar2Bool(const Variant& v, bool& value);
bool Var2Bool(const Variant& v, bool def);
bool TryVar2Float(const Variant& v, double& value);
double Var2Float(const Variant& v, double def);
// Floats and Currency round halves to even; a value outside the 32-bit range fails.
bool TryVar2Int(const Variant& v, Integer& value);
Integer Var2Int(const Variant& v, Integer def);
// Empty, Null, interfaces and arrays fail; value is cleared first.
bool TryVar2Str(const Variant& v, AnsiString& value);
AnsiString Var2Str(const Variant& v, const AnsiString& def);
bool TryVar2BStr(const Variant& v, WideString& value);
WideString Var2BStr(const Variant& v, const WideString& def);

// ---- Variants and tagged value records --------------------------------------------------
enum TRecConv { rcTyped, rcCopy, rcLock };
using TRecConvs = TSet<TRecConv>;
// An owning dynamic array of records (the platform's TVarRecs is a view of one).
using TVarRecList = std::vector<TVarRec>;

void Var2Rec(const Variant& v, TVarRec& rec, TRecConvs options);
TVarRec VarRecOf(const Variant& v);  // rcTyped + rcCopy
// Only a Variant array of Variants (0x200C): records[i] = Var2Rec of element i of the first
// dimension; answers the count, or -1 (records untouched) for any other Variant. The array
// is locked meanwhile and stays locked with rcLock.
Integer VarArray2VarRecs(const Variant& v, TVarRecList& records, TRecConvs options);
TVarRecList Var2VarRecs(const Variant& v, TRecConvs options);
// Only for records filled with rcCopy.
void DoneVarRec(TVarRec& rec);
void DoneVarRecs(TVarRecList& records);
Variant VarRec2Var(const TVarRec& rec);
// A Variant array of Variants from 0 to the records' high index.
Variant VarRecs2Var(TVarRecs records);

// ---- formatting numbers ------------------------------------------------------------------
AnsiString FloatToWidthStr(Extended value, Integer digits);
Integer IntToBuf(Integer value, char* buffer, Integer bufferSize);
// Two upper-case hex digits per byte, the bytes from the last to the first.
void Digit2Hex(const void* bytes, char* chars, Integer count);
AnsiString Digit2Hex(const void* bytes, Integer count);
// The order of the two-character pairs reversed; an odd last character leads the result.
AnsiString ReverseHex(const AnsiString& text);
Int64 Str2Size(const AnsiString& text);
AnsiString Size2Str(Int64 size, Byte digits);

// ---- floats ------------------------------------------------------------------------------
Extended FloatEps(Extended a, Extended b);
Extended FloatEps(Extended x);
bool FloatEqual(Extended a, Extended b, Extended eps);
Integer Sgn(Extended x);
Integer Sgn(Int64 x);
// Integer and Double arguments take the Int64 and Extended forms, which C++ alone would
// find equally good.
inline Integer Sgn(Integer x) {
    return Sgn(Int64(x));
}
inline Integer Sgn(double x) {
    return Sgn(Extended(x));
}
Extended RoundToA(Extended x, Shortint digits, Extended delta);
Extended RoundToFrac(Extended x, Integer fraction, Extended delta);
double RoundFloat(Extended x);
double TruncFloat(Extended x);
Extended FloatDiv(Extended x, Extended y);
Extended FloatMod(Extended x, Extended y);
Extended ModDiv(Extended x, Extended y);
Integer ModOf(Integer x);
double ModOf(double x);
Int64 IntOfDigit(Integer digit, Integer count);
// 10^n for 0 <= n <= 18; 1 for a negative n.
Int64 Power10(Integer n);
// Trailing decimal zeros of x as an unsigned 64-bit number; 0 for x = 0.
Integer Level10(Int64 x);
bool InRange(Integer x, Integer low, Integer high);
bool InRange(Extended x, Extended low, Extended high);
inline bool InRange(double x, double low, double high) {
    return InRange(Extended(x), Extended(low), Extended(high));
}
Integer Min(Integer a, Integer b);
Integer Max(Integer a, Integer b);
double Min(double a, double b);
double Max(double a, double b);
AnsiString Min(const AnsiString& a, const AnsiString& b);
AnsiString Max(const AnsiString& a, const AnsiString& b);
Integer Mid(Integer low, Integer high, Integer x);
double Mid(double low, double high, double x);
Integer IfThen(bool condition, Integer a, Integer b);
double IfThen(bool condition, double a, double b);
AnsiString IfThen(bool condition, const AnsiString& a, const AnsiString& b);

// ---- comparisons (-1, 0, 1 unless said otherwise) ---------------------------------------
Integer CompareInteger(Integer a, Integer b);
Integer CompareInt64(Int64 a, Int64 b);
Integer CompareFloat(Extended a, Extended b);
Integer CompareBool(bool a, bool b);
// Full-width addresses (the pointers of this build are 64 bits).
Integer ComparePointer(const void* a, const void* b);
// flags >= 0: CompareStringA for the Russian locale with those flags; negative flags: the
// ordinal CompareText (bit 0 set) or CompareStr, whose result is only a sign.
Integer CmpString(const AnsiString& a, const AnsiString& b, Integer flags);
Integer CmpWideString(const WideString& a, const WideString& b, Integer flags);
// Character ranges; a length of -1 is a NUL-terminated text, a nil pointer an empty one.
Integer CmpChars(const char* p1, const char* p2, Integer length1, Integer length2, Integer flags);

// ---- bits and percentages ---------------------------------------------------------------
bool GetBitFlag(Cardinal value, Integer bit);
void SetBitFlag(Cardinal& value, Integer bit, bool on);
void SetBitMask(Cardinal& value, Cardinal mask, bool on);
bool BitGet(const Cardinal* bits, Integer index);
void BitSet(Cardinal* bits, Integer index, bool on);
Extended FloatToPercent(Extended x, Extended y);
Extended PercentToFloat(Extended value, Extended percent);
Extended GetAddPercent(Extended percent, Extended value);
Extended GetSubPercent(Extended percent, Extended value);
AnsiString GetPercentText(Extended x);
