// zvSys: number and Variant conversions.
#include "core/zvSysConv.h"

#include <cmath>
#include <cstring>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/ResStrings.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StrBasics.h"

namespace {

// Compares with the ASCII digits directly, so neither the locale nor a negative char (1251 letters
// where char is signed) affects the answer.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// x times 10^n by repeated multiplication (or division for a negative n).
Extended Scale10(Extended x, Integer n) {
    // At most one of the two loops runs: n = 2 multiplies twice, n = -2 divides twice, and n = 0
    // returns x unchanged.
    for (Integer i = 0; i < n; ++i) x *= 10;
    for (Integer i = 0; i > n; --i) x /= 10;
    return x;
}

Integer SgnOf(Extended x) {
    return x > 0 ? 1 : (x < 0 ? -1 : 0);
}

// Division as the platform's FPU raises it.
Extended CheckedDivide(Extended a, Extended b) {
    // Also true for negative zero. 0/0 raises EInvalidOp, while 5/0 raises EZeroDivide.
    if (b == 0) {
        if (a == 0 || std::isnan(a)) throw EInvalidOp(SInvalidOp);
        throw EZeroDivide(SZeroDivide);
    }
    return a / b;
}

// Needs only operator<, so two values of which neither is less count as equal; a NaN therefore
// compares as 0 with everything.
template <typename T>
Integer Three(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// ---- numbers from text ---------------------------------------------------------------

Integer AnyStrToInt(const AnsiString& text, Integer def) {
    // Joins all digits of the text and skips everything else; a minus is kept only ahead of the
    // first digit. "No. -12 34" becomes "-1234". Separators are skipped too, so "1,5" reads as 15.
    char kept[12];
    size_t n = 0;
    for (char c : text) {
        if (!IsDigit(c) && !(c == '-' && n == 0)) continue;
        // Eleven characters are enough for "-2147483648". A twelfth kept character gives the
        // default, even when the surplus is only leading zeros.
        if (n == 11) return def;
        kept[n++] = c;
    }
    Integer value;
    if (n == 0 || !TryStrToInt(AnsiString(kept, n), value)) return def;
    return value;
}

// Filters the text down to one number: digits, a sign at the start or right after the exponent
// letter, the first e or E, and the first separator. With a comma as DecimalSeparator, "$ 1 234.5"
// becomes "1234,5". An e inside a word counts as the exponent letter as well.
double AnyStrToFloat(const AnsiString& text, double def) {
    char kept[31];
    size_t n = 0;
    bool haveExp = false, haveDec = false;
    bool prevWasExp = false;  // the previous character of the text was the kept exponent letter
    for (char c : text) {
        char out = '\0';
        bool isExp = false;
        if (IsDigit(c)) {
            out = c;
        } else if ((c == '+' || c == '-') && (n == 0 || prevWasExp)) {
            out = c;
        } else if ((c == 'E' || c == 'e') && !haveExp) {
            out = c;
            haveExp = isExp = true;
        } else if ((c == '.' || c == ',' || c == DecimalSeparator) && !haveDec) {
            out = DecimalSeparator;
            haveDec = true;
        }
        // Updated before skipped characters are dropped, so they too end the place where a sign
        // may stand: "1e-5" keeps its minus, but "1e -5" loses it and reads as 1e5.
        prevWasExp = isExp;
        if (!out) continue;
        // Thirty characters and the closing NUL fill the buffer exactly.
        if (n == 30) return def;
        kept[n++] = out;
    }
    kept[n] = '\0';
    double value;
    return TryCharsToFloat(kept, value) ? value : def;
}

// Scans from the right, so the last separator becomes the decimal one and earlier ones are
// dropped: "1.234.567,89" keeps only the comma, written as DecimalSeparator. A lone separator is
// thus read as decimal: "1,234" is one point two three four. Going backwards also means that
// erasing never shifts characters still to be examined.
AnsiString UnFormatFloat(const AnsiString& text) {
    AnsiString s = text;
    bool decimalSeen = false;
    for (size_t i = s.size(); i-- > 0;) {
        char c = s[i];
        if (c == '.' || c == ',' || c == DecimalSeparator) {
            if (!decimalSeen) {
                s[i] = DecimalSeparator;
                decimalSeen = true;
            } else {
                s.erase(i, 1);
            }
        } else if ((c >= 1 && c <= 32) || Byte(c) == 160 || c == ThousandSeparator) {
            s.erase(i, 1);
        }
    }
    return s;
}

Extended FmtStrToFloat(const AnsiString& text) {
    return StrToFloat(UnFormatFloat(text));
}

// Checks the characters, not the value: an empty text and a lone "-" both pass, and the spacing of
// thousand separators is not examined. A thousand separator after the decimal one, a plus sign or
// an exponent fails.
bool IsNumericStr(const AnsiString& text) {
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    bool decimal = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (IsDigit(c)) continue;
        if (c == DecimalSeparator && !decimal) {
            decimal = true;
            continue;
        }
        if (c == ThousandSeparator && !decimal) continue;
        return false;
    }
    return true;
}

Extended StrToExtended(const AnsiString& text, Extended def) {
    Extended v;
    return TryStrToFloat(text, v) ? v : def;
}

bool TryCharsToFloat(const char* chars, double& value) {
    Extended v;
    if (!chars || !TextToFloat(chars, &v, fvExtended)) return false;
    // Narrowing can overflow: "1e400" is beyond a Double and fails here. The caller's value is
    // written only on success.
    double d = static_cast<double>(v);
    if (!std::isfinite(d)) return false;
    value = d;
    return true;
}

// Integers are tried first, so "0" is false and "-5" is true; only then are the words compared as
// whole texts. On failure value keeps what it held.
bool TryStrToBool(const AnsiString& text, bool& value) {
    Integer n;
    if (TryStrToInt(text, n)) {
        value = n != 0;
        return true;
    }
    // The words as constant 1251 texts (a table rather than a braced list of literals,
    // which clang 14 fails to compile).
    static const char* const kTrue[] = {"True", "Yes", "Да"_z};
    static const char* const kFalse[] = {"False", "No", "Нет"_z};
    for (const char* t : kTrue) {
        if (AnsiSameText(text, t)) {
            value = true;
            return true;
        }
    }
    for (const char* f : kFalse) {
        if (AnsiSameText(text, f)) {
            value = false;
            return true;
        }
    }
    return false;
}

// ---- Variants to values ----------------------------------------------------------------

namespace {
bool IsTextVariant(const Variant& v) {
    return v.VType() == varString || v.VType() == varOleStr;
}
// Call only after IsTextVariant has answered true: any type other than varString is read as a wide
// string here.
AnsiString TextOfVariant(const Variant& v) {
    return v.VType() == varString ? *v.StrPtr() : AnsiOf(*v.WideStrPtr());
}
}  // namespace

// Text goes through TryStrToBool, so its word list applies to Variants too. Empty and Null count
// as failures rather than as False, which lets Var2Bool return its default. A failed conversion
// leaves value unchanged.
bool TryVar2Bool(const Variant& v, bool& value) {
    if (IsTextVariant(v)) return TryStrToBool(TextOfVariant(v), value);
    if (v.IsEmpty() || v.IsNull()) return false;
    try {
        value = v.AsBoolean();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool Var2Bool(const Variant& v, bool def) {
    // Left uninitialised because it is read only after TryVar2Bool has succeeded and set it; the
    // other Var2 functions for numbers rely on the same rule.
    bool r;
    return TryVar2Bool(v, r) ? r : def;
}

// Accepts only the listed types. Booleans fail here although TryVar2Int takes them, and dates pass
// here although TryVar2Int refuses them.
bool TryVar2Float(const Variant& v, double& value) {
    const TVarData& d = v.Data();
    switch (d.VType) {
        case varSmallint:
            value = d.VSmallInt;
            return true;
        case varInteger:
            value = d.VInteger;
            return true;
        case varSingle:
            value = d.VSingle;
            return true;
        case varDouble:
            value = d.VDouble;
            return true;
        case varCurrency:
            // A Currency is an integer scaled by 10000, so a raw 12500 becomes 1.25.
            value = Currency::FromRaw(d.VCurrency).ToDouble();
            return true;
        case varDate:
            value = d.VDate;
            return true;
        case varString:
        case varOleStr:
            return TryStrToFloat(TextOfVariant(v), value);
        default:
            return false;
    }
}

double Var2Float(const Variant& v, double def) {
    double r;
    return TryVar2Float(v, r) ? r : def;
}

// Integers, booleans and texts are answered inside the switch; the float types and Currency only
// load x there and share the range check and rounding below it.
bool TryVar2Int(const Variant& v, Integer& value) {
    const TVarData& d = v.Data();
    Extended x;
    switch (d.VType) {
        case varSmallint:
            value = d.VSmallInt;
            return true;
        case varInteger:
            value = d.VInteger;
            return true;
        case varBoolean:
            // A Variant's True is stored as -1, so it is mapped to 1 instead of being copied.
            value = d.VBoolean ? 1 : 0;
            return true;
        case varString:
        case varOleStr:
            return TryStrToInt(TextOfVariant(v), value);
        case varSingle:
            x = d.VSingle;
            break;
        case varDouble:
            x = d.VDouble;
            break;
        case varCurrency:
            x = Currency::FromRaw(d.VCurrency).ToExtended();
            break;
        default:
            return false;
    }
    // A value whose rounding does not fit 32 bits cannot be converted.
    if (!std::isfinite(x) || x >= 2147483647.5L || x < -2147483648.5L) return false;
    // The bounds above are uneven because halves round to even: -2147483648.5 becomes -2147483648,
    // which fits, while 2147483647.5 would become 2147483648, which does not. The check must
    // precede Round, which cannot represent a NaN or a huge value as an Int64.
    Int64 r = Round(x);
    if (r < INT32_MIN || r > INT32_MAX) return false;
    value = Integer(r);
    return true;
}

Integer Var2Int(const Variant& v, Integer def) {
    Integer r;
    return TryVar2Int(v, r) ? r : def;
}

namespace {
bool StrConvertible(const Variant& v) {
    TVarType t = v.VType();
    // The varArray bit is tested as a flag, so arrays of every element type are refused, while the
    // other types are compared exactly.
    return !(t == varEmpty || t == varNull || t == varDispatch || t == varUnknown ||
             (t & varArray));
}
}  // namespace

// Unlike the numeric conversions, this one loses the caller's old value even when it fails.
bool TryVar2Str(const Variant& v, AnsiString& value) {
    value.clear();
    if (!StrConvertible(v)) return false;
    try {
        value = VarToStr(v);
        return true;
    } catch (const Exception&) {
        value.clear();
        return false;
    }
}

// The default stands in for a failed conversion only; a Variant holding an empty string yields
// that empty string.
AnsiString Var2Str(const Variant& v, const AnsiString& def) {
    AnsiString r;
    return TryVar2Str(v, r) ? r : def;
}

bool TryVar2BStr(const Variant& v, WideString& value) {
    value.clear();
    if (!StrConvertible(v)) return false;
    try {
        value = VarToWideStr(v);
        return true;
    } catch (const Exception&) {
        value.clear();
        return false;
    }
}

WideString Var2BStr(const Variant& v, const WideString& def) {
    WideString r;
    return TryVar2BStr(v, r) ? r : def;
}

// ---- Variants and tagged value records --------------------------------------------------

void Var2Rec(const Variant& v, TVarRec& rec, TRecConvs options) {
    const bool copy = options.Contains(rcCopy);
    const TVarData& d = v.Data();
    // The record is overwritten, not released, so one that owns data must go through DoneVarRec
    // first.
    rec = TVarRec();
    if (options.Contains(rcTyped)) {
        switch (d.VType) {
            case varSmallint:
                rec = TVarRec(Integer(d.VSmallInt));
                return;
            case varInteger:
                rec = TVarRec(d.VInteger);
                return;
            case varByte:
                rec = TVarRec(Integer(d.VByte));
                return;
            case varBoolean:
                rec = TVarRec(d.VBoolean != 0);
                return;
            case varString:
                rec.VType = vtAnsiString;
                // With rcCopy the record owns a new string that DoneVarRec deletes. Without it the
                // record shares v's own string and is valid only while v lives unchanged.
                rec.VAnsiString = copy ? new AnsiString(*v.StrPtr()) : v.StrPtr();
                return;
            case varOleStr:
                rec.VType = vtWideString;
                rec.VWideString = copy ? new WideString(*v.WideStrPtr()) : v.WideStrPtr();
                return;
            case varSingle:
            case varDouble:
                // Floats become vtExtended only together with rcCopy; without it they leave the
                // switch and are passed on as a reference to the whole Variant.
                if (copy) {
                    rec.VType = vtExtended;
                    rec.VExtended =
                        d.VType == varSingle ? Extended(d.VSingle) : Extended(d.VDouble);
                    return;
                }
                break;
            default:
                break;
        }
    }
    // Reached without rcTyped and for types with no typed form. Both arms of the conditional are
    // lvalues, so no temporary arises and the record refers to v itself or to the heap copy, which
    // DoneVarRec deletes. An arm returning a Variant by value would leave the record pointing at a
    // dead object.
    rec = TVarRec(copy ? *new Variant(v) : v);
}

// The caller owns the result and must pass it to DoneVarRec.
TVarRec VarRecOf(const Variant& v) {
    TVarRec r;
    Var2Rec(v, r, {rcTyped, rcCopy});
    return r;
}

Integer VarArray2VarRecs(const Variant& v, TVarRecList& records, TRecConvs options) {
    if (v.VType() != (varArray | varVariant)) return -1;
    // The bounds are inclusive and need not start at 0: bounds 3 to 5 give three records, numbered
    // from 0.
    const Integer low = VarArrayLowBound(v, 1), high = VarArrayHighBound(v, 1);
    const Integer count = high - low + 1;
    const auto* elements = static_cast<const Variant*>(VarArrayLock(v));
    // The array stays locked for the records when asked and they were all made.
    bool keepLock = false;
    // Unlocks on every way out, exceptions included, since keepLock changes only after all records
    // are made.
    TScopeExit unlock([&] {
        if (!keepLock) VarArrayUnlock(v);
    });
    // Built aside, so an exception leaves the caller's list as it was. On success the old list is
    // replaced without DoneVarRecs being called on it.
    TVarRecList out(static_cast<size_t>(count));
    for (Integer i = 0; i < count; ++i) Var2Rec(elements[i], out[size_t(i)], options);
    records = std::move(out);
    // With rcLock the caller must call VarArrayUnlock on v later. Without rcCopy the records point
    // into the array's elements.
    keepLock = options.Contains(rcLock);
    return count;
}

// Any Variant that is not an array of Variants becomes a list of one record, while an empty array
// of Variants gives an empty list.
TVarRecList Var2VarRecs(const Variant& v, TRecConvs options) {
    TVarRecList r;
    if (VarArray2VarRecs(v, r, options) < 0) {
        r.resize(1);
        Var2Rec(v, r[0], options);
    }
    return r;
}

// A record filled without rcCopy carries the same VType as an owning one, so the two cannot be
// told apart here; passing such a record would delete data that still belongs to the Variant.
void DoneVarRec(TVarRec& rec) {
    switch (rec.VType) {
        case vtAnsiString:
            delete rec.VAnsiString;
            break;
        case vtWideString:
            delete rec.VWideString;
            break;
        case vtVariant:
            delete rec.VVariant;
            break;  // the destructor clears it
        case vtExtended:
            rec.VExtended = 0;
            break;  // held in the record itself
        default:
            break;
    }
    rec.VPointer = nullptr;
}

void DoneVarRecs(TVarRecList& records) {
    for (TVarRec& r : records) DoneVarRec(r);
}

// Nil pointers are tolerated: they give an empty text, a zero or an Empty Variant, depending on
// the type. Strings and Variants are copied out, so the record can be released afterwards.
Variant VarRec2Var(const TVarRec& rec) {
    switch (rec.VType) {
        case vtInteger:
            return Variant(rec.VInteger);
        case vtBoolean:
            return Variant(rec.VBoolean);
        case vtChar:
            return Variant(AnsiString(1, rec.VChar));
        case vtExtended:
            return Variant(rec.VExtended);
        case vtString: {
            // A short string: its length byte, then the characters.
            const auto* p = static_cast<const unsigned char*>(rec.VPointer);
            return Variant(p ? AnsiString(reinterpret_cast<const char*>(p + 1), p[0])
                             : AnsiString());
        }
        case vtPChar:
            return Variant(AnsiString(rec.VPChar ? rec.VPChar : ""));
        case vtWideChar:
            return Variant(Integer(rec.VWideChar));
        case vtPWideChar:
            return Variant(Integer(rec.VPWideChar ? rec.VPWideChar[0] : 0));
        case vtAnsiString:
            return Variant(rec.VAnsiString ? *rec.VAnsiString : AnsiString());
        case vtCurrency:
            // Passes the scaled integer on directly, so no decimal digits are lost through a
            // float.
            return Variant::OfCurrencyRaw(rec.VCurrency ? rec.VCurrency->Raw() : 0);
        case vtVariant:
            return rec.VVariant ? *rec.VVariant : Variant();
        case vtInterface:
            return Variant(rec.VInterface);
        case vtWideString:
            return Variant(rec.VWideString ? *rec.VWideString : WideString());
        case vtInt64:
            // Stored as a Double, which is exact for integers up to 2^53 in magnitude.
            return Variant(double(rec.VInt64));
        default:
            return Variant();  // pointer, object, class
    }
}

Variant VarRecs2Var(TVarRecs records) {
    // The high bound is the count minus one: three records give 0 to 2, and none gives 0 to -1, an
    // empty array.
    Variant r = VarArrayCreate({0, Integer(records.size()) - 1}, varVariant);
    auto* elements = static_cast<Variant*>(VarArrayLock(r));
    for (size_t i = 0; i < records.size(); ++i) elements[i] = VarRec2Var(records[i]);
    VarArrayUnlock(r);
    return r;
}

// ---- formatting numbers ------------------------------------------------------------------

AnsiString FloatToWidthStr(Extended value, Integer digits) {
    // digits counts decimals, not total width: 2 builds "%.2f", so 1 becomes "1.00". A negative
    // count asks for the general form instead.
    if (digits < 0) return FloatToStr(value);
    return Format("%." + IntToStr(digits) + "f", {value});
}

// Writes no closing NUL; the result is the number of characters written. A short buffer receives
// the leading characters: 12345 with a size of 3 stores "123" and returns 3. A negative size
// counts as 0.
Integer IntToBuf(Integer value, char* buffer, Integer bufferSize) {
    AnsiString s = Format("%d", {value});
    Integer n = std::min(Integer(s.size()), bufferSize < 0 ? 0 : bufferSize);
    std::memcpy(buffer, s.data(), size_t(n));
    return n;
}

void Digit2Hex(const void* bytes, char* chars, Integer count) {
    static const char kHex[] = "0123456789ABCDEF";
    const auto* b = static_cast<const Byte*>(bytes);
    for (Integer i = 0; i < count; ++i) {
        // Starting from the last byte makes a little-endian integer read naturally: bytes 78 56 34
        // 12 give "12345678". The output takes 2 * count characters, with no NUL added.
        Byte v = b[count - 1 - i];
        chars[2 * i] = kHex[v >> 4];
        chars[2 * i + 1] = kHex[v & 15];
    }
}

AnsiString Digit2Hex(const void* bytes, Integer count) {
    // Must come before the cast to size_t, which would turn a negative count into a huge length.
    if (count <= 0) return AnsiString();
    AnsiString s(size_t(count) * 2, '\0');
    Digit2Hex(bytes, s.data(), count);
    return s;
}

// "ABCDE" gives "ECDAB". Applied to the output of Digit2Hex, it restores the bytes' order in
// memory.
AnsiString ReverseHex(const AnsiString& text) {
    AnsiString r;
    r.reserve(text.size());
    size_t i = text.size();
    if (i % 2) r += text[--i];
    while (i >= 2) {
        i -= 2;
        r.append(text, i, 2);
    }
    // r now holds the pairs from the last to the first; an odd trailing character led it.
    return r;
}

// Reads a leading number, skips blanks and scales by the first letter that follows: "1.5 kb" gives
// 1536, and "10 m" equals "10 mb". An unknown letter leaves the number unscaled. The decimal point
// is always '.', whatever DecimalSeparator says. A sign is not accepted, so "-5" gives 0.
Int64 Str2Size(const AnsiString& text) {
    AnsiString s = Trim(text);
    size_t n = 0;
    while (n < s.size() && (IsDigit(s[n]) || s[n] == '.')) ++n;
    Extended value;
    Integer code;
    Val(s.substr(0, n), value, code);
    if (code != 0) return 0;
    while (n < s.size() && s[n] >= 1 && s[n] <= 32) ++n;
    if (n < s.size()) {
        switch (AnsiUpperChar(s[n])) {
            case 'K':
                value *= 1024;
                break;
            case 'M':
                value *= 1024.0L * 1024;
                break;
            case 'G':
                value *= 1024.0L * 1024 * 1024;
                break;
            default:
                break;
        }
    }
    return Round(value);
}

// Moves up a unit while the size divides exactly by 1024; otherwise it goes on only if decimals
// are allowed and the value is at least 9500. With two digits, 2048 gives "2 kb", 1536 stays
// "1536", 10000 gives "9.77 kb" and 10240000 gives "9.77 mb". The largest unit is gb, so 2^40
// gives "1024 gb".
AnsiString Size2Str(Int64 size, Byte digits) {
    static const char* const kUnits[] = {"kb", "mb", "gb"};
    if (size == 0) return "0";
    AnsiString result = IntToStr(size);
    Extended x = Extended(size);
    // Each '#' is an optional decimal, so trailing zeros are not shown.
    const AnsiString pattern = "0." + AnsiString(digits, '#');
    for (const char* unit : kUnits) {
        if (size % 1024 == 0) {
            size /= 1024;
            x = Extended(size);
            result = IntToStr(size) + " " + unit;
        } else {
            if (digits == 0 || x < 9500) break;
            // Only x is scaled here. size keeps its inexact value, so later rounds cannot return
            // to the exact branch.
            x /= 1024;
            AnsiString t = FormatFloat(pattern, x);
            // Makes the point independent of the current settings, as Str2Size expects it.
            for (char& c : t)
                if (c == DecimalSeparator) c = '.';
            result = t + " " + unit;
        }
    }
    return result;
}

// ---- floats ------------------------------------------------------------------------------

Extended FloatEps(Extended a, Extended b) {
    // The tolerance is relative to the larger magnitude: 1000 and 1 give 1e-9.
    return std::max(std::fabs(a), std::fabs(b)) * 1e-12L;
}
Extended FloatEps(Extended x) {
    return std::fabs(x) * 1e-12L;
}

// A negative eps asks for the relative tolerance, and 0 demands exact equality. Two zeros are
// equal because the test is <=, but 0 and 1e-30 differ under the relative tolerance.
bool FloatEqual(Extended a, Extended b, Extended eps) {
    if (eps < 0) eps = FloatEps(a, b);
    return std::fabs(a - b) <= eps;
}

Integer Sgn(Extended x) {
    return SgnOf(x);
}
Integer Sgn(Int64 x) {
    return x > 0 ? 1 : (x < 0 ? -1 : 0);
}

// Rounds halves away from zero; delta lifts values that binary storage left just under a half. A
// Double 2.675 at two digits scales to slightly below 267.5, and a delta of 1e-6 still brings it
// to 2.68. Negative digits round to tens or hundreds: 1250 at -2 gives 1300.
Extended RoundToA(Extended x, Shortint digits, Extended delta) {
    if (delta < 0) {
        Integer d = Integer(Round(delta));
        // A negative delta is a power of ten relative to x, converted to units of the last kept
        // digit: -12 with x = 1000 and two digits gives 1e-7. From 0.1 upwards it is dropped, as
        // it would start to change ordinary roundings.
        delta = Scale10(Scale10(std::fabs(x), d), digits);
        if (delta >= 0.1L) delta = 0;
    }
    if (digits == 0) return Int(x + SgnOf(x) * (delta + 0.5L));
    Extended y = Scale10(x, digits);
    return Scale10(Int(y + SgnOf(y) * (delta + 0.5L)), -digits);
}

// Rounds to the nearest 1/fraction: 1.3 with a fraction of 4 becomes 5.2, then 5, then 1.25. A
// fraction of 0 or less rounds to whole numbers. delta works as in RoundToA.
Extended RoundToFrac(Extended x, Integer fraction, Extended delta) {
    if (delta < 0) {
        delta = Scale10(std::fabs(x), Integer(Round(delta)));
        if (fraction > 0) delta *= fraction;
        if (delta >= 0.1L) delta = 0;
    }
    if (fraction > 0) return Int(x * fraction + SgnOf(x) * (delta + 0.5L)) / fraction;
    return Int(x + SgnOf(x) * (delta + 0.5L));
}

// Halves go away from zero, so 2.5 gives 3 where TryVar2Int gives 2; 2.4999995 also gives 3
// because of the small delta.
double RoundFloat(Extended x) {
    return double(RoundToA(x, 0, 1e-6L));
}
double TruncFloat(Extended x) {
    return double(Int(x));
}
// Both operands lose their fractions before the division: 7.9 by 2.9 is 7 / 2, giving 3. A divisor
// between -1 and 1 therefore becomes zero and raises an exception.
Extended FloatDiv(Extended x, Extended y) {
    return Int(CheckedDivide(Int(x), Int(y)));
}
Extended FloatMod(Extended x, Extended y) {
    return x - y * FloatDiv(x, y);
}
// A zero divisor gives 0 here, unlike in FloatDiv, which raises.
Extended ModDiv(Extended x, Extended y) {
    return y == 0 ? 0 : x / y;
}
Integer ModOf(Integer x) {
    return x >= 0 ? x : 0;
}
// A NaN fails the comparison and becomes 0, like a negative number.
double ModOf(double x) {
    return x >= 0 ? x : 0;
}

// Repeats the last digit of digit: 7 three times gives 777, and 17 does the same. A negative digit
// gives a negative number, -3 twice being -33. Unsigned arithmetic makes a large count wrap
// instead of causing undefined signed overflow.
Int64 IntOfDigit(Integer digit, Integer count) {
    Integer d = digit % 10;
    if (d == 0 || count <= 0) return 0;
    UInt64 r = 0;
    for (Integer i = 0; i < count; ++i) r = r * 10 + UInt64(Int64(d));
    return Int64(r);
}

Int64 Power10(Integer n) {
    UInt64 r = 1;
    for (Integer i = 0; i < n; ++i) r *= 10;
    return Int64(r);
}

Integer Level10(Int64 x) {
    UInt64 u = UInt64(x);
    // Without this exit the loop would never end, since 0 stays divisible by 10. 1200 gives 2,
    // while -10 gives 0 because its unsigned form ends in 6.
    if (u == 0) return 0;
    Integer n = 0;
    while (u % 10 == 0) {
        u /= 10;
        ++n;
    }
    return n;
}

// Both ends belong to the range, and reversed bounds contain nothing; Mid, by contrast, swaps
// them.
bool InRange(Integer x, Integer low, Integer high) {
    return low <= x && x <= high;
}
bool InRange(Extended x, Extended low, Extended high) {
    return low <= x && x <= high;
}
Integer Min(Integer a, Integer b) {
    return a < b ? a : b;
}
Integer Max(Integer a, Integer b) {
    return a > b ? a : b;
}
// If either argument is a NaN the comparison is false and b is returned; the Double Max behaves
// the same way.
double Min(double a, double b) {
    return a < b ? a : b;
}
double Max(double a, double b) {
    return a > b ? a : b;
}
// Orders by character codes, not by language rules, so "Z" comes before "a".
AnsiString Min(const AnsiString& a, const AnsiString& b) {
    return CompareStr(a, b) < 0 ? a : b;
}
AnsiString Max(const AnsiString& a, const AnsiString& b) {
    return CompareStr(a, b) > 0 ? a : b;
}

Integer Mid(Integer low, Integer high, Integer x) {
    if (high < low) std::swap(low, high);
    return x < low ? low : (x > high ? high : x);
}

double Mid(double low, double high, double x) {
    if (high < low) std::swap(low, high);
    return x < low ? low : (x > high ? high : x);
}

// Being a function, it has both values evaluated before the call, so neither may depend on the
// condition having been checked.
Integer IfThen(bool condition, Integer a, Integer b) {
    return condition ? a : b;
}
double IfThen(bool condition, double a, double b) {
    return condition ? a : b;
}
AnsiString IfThen(bool condition, const AnsiString& a, const AnsiString& b) {
    return condition ? a : b;
}

// ---- comparisons ---------------------------------------------------------------------------

Integer CompareInteger(Integer a, Integer b) {
    return Three(a, b);
}
Integer CompareInt64(Int64 a, Int64 b) {
    return Three(a, b);
}
// Compares exactly, without the tolerance of FloatEqual.
Integer CompareFloat(Extended a, Extended b) {
    return Three(a, b);
}
Integer CompareBool(bool a, bool b) {
    return Three(int(a), int(b));
}

Integer ComparePointer(const void* a, const void* b) {
    return Three(reinterpret_cast<intptr_t>(a), reinterpret_cast<intptr_t>(b));
}

// CompareStringA answers 1, 2 or 3, so subtracting CSTR_EQUAL gives -1, 0 or 1; a failed call
// answers 0 and shows up as -2. Among negative flags, -1 has bit 0 set and ignores case, while -2
// does not.
Integer CmpString(const AnsiString& a, const AnsiString& b, Integer flags) {
    if (flags >= 0)
        return CompareStringA(LOCALE_RUSSIAN, Cardinal(flags), a.data(), Integer(a.size()),
                              b.data(), Integer(b.size())) -
               CSTR_EQUAL;
    return (flags & 1) ? CompareText(a, b) : CompareStr(a, b);
}

Integer CmpWideString(const WideString& a, const WideString& b, Integer flags) {
    if (flags >= 0)
        return CompareStringW(LOCALE_RUSSIAN, Cardinal(flags), a.data(), Integer(a.size()),
                              b.data(), Integer(b.size())) -
               CSTR_EQUAL;
    // Negative flags ask for the ordinal comparison, as CmpString gives it.
    auto fold = [&](WideChar c) -> WideChar {
        // Folds only the Latin letters a to z; Cyrillic letters stay case-sensitive in this mode.
        return (flags & 1) && c >= u'a' && c <= u'z' ? WideChar(c - 32) : c;
    };
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        WideChar x = fold(a[i]), y = fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // With an equal common part the shorter text comes first: "ab" before "abc".
    return Three(a.size(), b.size());
}

Integer CmpChars(const char* p1, const char* p2, Integer length1, Integer length2, Integer flags) {
    if (flags >= 0)
        return CompareStringA(LOCALE_RUSSIAN, Cardinal(flags), p1, p1 ? length1 : 0, p2,
                              p2 ? length2 : 0) -
               CSTR_EQUAL;
    // A zero-terminated text is measured first, so the comparison never reads past the
    // end of a counted one.
    Integer n1 = !p1 ? 0 : (length1 == -1 ? Integer(std::strlen(p1)) : length1);
    Integer n2 = !p2 ? 0 : (length2 == -1 ? Integer(std::strlen(p2)) : length2);
    Integer n = std::max(0, std::min(n1, n2));
    // An empty common part skips the call, so a nil pointer never reaches the comparison
    // functions. A nonzero result is meaningful only by its sign.
    Integer c =
        n == 0 ? 0 : ((flags & 1) ? StrLIComp(p1, p2, Cardinal(n)) : StrLComp(p1, p2, Cardinal(n)));
    if (c != 0) return c;
    return Three(n1, n2);
}

// ---- bits and percentages ---------------------------------------------------------------

bool GetBitFlag(Cardinal value, Integer bit) {
    // The mask keeps the shift within the defined 0 to 31, so bit 32 means bit 0 again.
    return (value >> (bit & 31)) & 1;
}

void SetBitFlag(Cardinal& value, Integer bit, bool on) {
    Cardinal m = Cardinal(1) << (bit & 31);
    value = on ? (value | m) : (value & ~m);
}

void SetBitMask(Cardinal& value, Cardinal mask, bool on) {
    value = on ? (value | mask) : (value & ~mask);
}

// Index 37 is bit 5 of word 1. No bounds are checked, so the array must hold at least index / 32 +
// 1 words.
bool BitGet(const Cardinal* bits, Integer index) {
    return (bits[Cardinal(index) >> 5] >> (index & 31)) & 1;
}

void BitSet(Cardinal* bits, Integer index, bool on) {
    // The full index can be passed on because SetBitFlag keeps only its low five bits.
    SetBitFlag(bits[Cardinal(index) >> 5], index, on);
}

Extended FloatToPercent(Extended x, Extended y) {
    return y == 0 ? 0 : x / y * 100;
}
Extended PercentToFloat(Extended value, Extended percent) {
    return percent / 100 * value;
}
Extended GetAddPercent(Extended percent, Extended value) {
    return (percent / 100 + 1) * value;
}
// Undoes GetAddPercent rather than taking a share off: 20 percent on 100 gives 120, and 20 with
// 120 gives 100 back. A percent of -100 makes the divisor zero and raises.
Extended GetSubPercent(Extended percent, Extended value) {
    return CheckedDivide(value, percent / 100 + 1);
}

// Exactly zero gives an empty text, whereas a tiny value such as 0.001 is rounded by the pattern
// and shows as "0%".
AnsiString GetPercentText(Extended x) {
    if (x == 0) return AnsiString();
    return FormatFloat("0.##", x) + "%";
}
