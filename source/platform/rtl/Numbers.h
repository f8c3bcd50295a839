// Numbers and their texts: integer and floating conversions in both directions, the
// platform's float formats (FloatToStrF, FormatFloat), Currency texts, and the rounding
// routines.
//
// Texts use the format settings (DecimalSeparator, ThousandSeparator, CurrencyString ...)
// at the time of the call; Val and the C-style forms use '.'. Nothing here depends on the C
// library's locale: decimal conversions are our own and exact (text to Extended is
// correctly rounded; float to text starts from the exact decimal expansion). Errors: a bad
// text raises EConvertError (SInvalidInteger / SInvalidFloat); Round and Trunc of a value
// outside Int64 or of a NaN raise EInvalidOp. No state.
#pragma once

#include <type_traits>

#include "platform/rtl/Currency.h"
#include "platform/rtl/Types.h"

// ---- integers ----------------------------------------------------------------------
AnsiString IntToStr(Integer value);
AnsiString IntToStr(Int64 value);
// Other integral types (size_t, unsigned, short ...) go through the Int64 form.
template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                           !std::is_same_v<T, char> &&
                                           !std::is_same_v<T, Integer> && !std::is_same_v<T, Int64>,
                                       int> = 0>
AnsiString IntToStr(T value) {
    return IntToStr(static_cast<Int64>(value));
}

// Upper-case hex with at least digits digits; a negative Integer shows its 32-bit pattern,
// a negative Int64 its 64-bit one.
AnsiString IntToHex(Integer value, Integer digits);
AnsiString IntToHex(Int64 value, Integer digits);

// Decimal or hex ('$', 'x' or '0x' prefix) after optional leading spaces and a sign.
Integer StrToInt(const AnsiString& s);
Int64 StrToInt64(const AnsiString& s);
Integer StrToIntDef(const AnsiString& s, Integer def);
Int64 StrToInt64Def(const AnsiString& s, Int64 def);
bool TryStrToInt(const AnsiString& s, Integer& value);
bool TryStrToInt64(const AnsiString& s, Int64& value);

// Val: code is 0 on success, else the 1-based position of the offending character (one
// past the end when the text stops early). The value is left 0 on error for the integer
// forms. The float forms take '.' as the decimal point whatever the settings say.
void Val(const AnsiString& s, Integer& value, Integer& code);
void Val(const AnsiString& s, Int64& value, Integer& code);
void Val(const AnsiString& s, Extended& value, Integer& code);
void Val(const AnsiString& s, double& value, Integer& code);

// ---- floating values ---------------------------------------------------------------
enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
enum TFloatValue { fvExtended, fvCurrency };

// The decimal form of a value: Digits holds up to 20 significant digits (no trailing
// zeros, NUL-terminated); the value is 0.Digits x 10^Exponent. Exponent is 0x7FFF for INF
// and 0x8000 for NaN (Digits "").
struct TFloatRec {
    int16_t Exponent = 0;
    bool Negative = false;
    char Digits[21] = {};
};

// value points to an Extended (fvExtended) or a Currency (fvCurrency). The digits are
// rounded to precision significant digits (2..18; 19 for Currency) and to at most
// decimals digits after the decimal point, halves away from zero.
void FloatToDecimal(TFloatRec& result, const void* value, TFloatValue valueType, Integer precision,
                    Integer decimals);

// Text without an explicit separator argument uses DecimalSeparator and ThousandSeparator.
// ffGeneral: shortest of fixed or scientific ("1,5E20"), digits = minimum exponent digits.
// ffExponent: "-d,dddE+ddd", precision significant digits, digits = minimum exponent digits.
// ffFixed / ffNumber: digits decimals, ffNumber with thousands separators; scientific when
// the integer part has more than precision digits. ffCurrency: CurrencyString placed as
// CurrencyFormat / NegCurrFormat say, digits decimals.
AnsiString FloatToStrF(Extended value, TFloatFormat format, Integer precision, Integer digits);
// FloatToStrF(value, ffGeneral, 15, 0).
AnsiString FloatToStr(Extended value);
// Writes the text into buffer (no terminator) and answers its length; the text is at
// most 64 characters plus the length of CurrencyString.
Integer FloatToText(char* buffer, const void* value, TFloatValue valueType, TFloatFormat format,
                    Integer precision, Integer digits);
// Delphi's format strings: up to three sections (positive;negative;zero) of '0', '#', '.',
// ',' (thousands), 'E+' 'E-' 'e+' 'e-' exponents, "..." and '...' literals and other
// characters copied as they are.
AnsiString FormatFloat(const AnsiString& format, Extended value);

// Text to Extended: optional blanks, sign, digits with DecimalSeparator, exponent
// ("E-5"), blanks. No thousands separators. Correctly rounded; a value out of the Extended
// range is invalid text. TextToFloat's fvCurrency form stores a Currency at value.
bool TextToFloat(const char* text, void* value, TFloatValue valueType);
bool TextToFloat(const AnsiString& text, Extended& value);
Extended StrToFloat(const AnsiString& s);
bool TryStrToFloat(const AnsiString& s, Extended& value);
// Read at extended precision; false when the value is infinite as a Double.
bool TryStrToFloat(const AnsiString& s, double& value);
// The library's one form: the Double of TryStrToFloat, def when that fails (so a value out
// of the Double range gives def). One form only, so StrToFloatDef(s, 7) has one meaning.
double StrToFloatDef(const AnsiString& s, double def);

// ---- Currency texts ----------------------------------------------------------------
// CurrToStrF(value, ffGeneral, 0): every significant decimal, no trailing zeros.
AnsiString CurrToStr(Currency value);
AnsiString CurrToStrF(Currency value, TFloatFormat format, Integer digits);
// Exact decimal text to Currency, rounded to four decimals halves to even.
Currency StrToCurr(const AnsiString& s);
Currency StrToCurrDef(const AnsiString& s, Currency def);
bool TryStrToCurr(const AnsiString& s, Currency& value);

// ---- rounding ----------------------------------------------------------------------
// Nearest integer, halves to even (Round(2.5) = 2, Round(3.5) = 4).
Int64 Round(Extended x);
Int64 Trunc(Extended x);
// Integer part and fractional part, same sign as x.
Extended Int(Extended x);
Extended Frac(Extended x);
