// Variant conversions by the platform's rules.
//
//   to integers  Empty 0; Boolean -1/0; floats, Date and Currency rounded halves to even;
//                text as a whole integer, else as a float rounded; out of range: overflow
//   to floats    Empty 0; numbers, Date, Boolean -1/0; text through DecimalSeparator
//   to Boolean   Empty False; numbers <> 0; text "True"/"False" (any case) or a number
//   to Currency  numbers rounded to 4 decimals halves to even; text through StrToCurr
//   to Date      numbers as days; text through StrToDateTime
//   to text      IntToStr, FloatToStr (15 digits), CurrToStr, DateTimeToStr,
//                "True"/"False", OleStr through code page 1251; Empty ""
//   Null converts to nothing (VarToStr excepted: ""); interfaces only to interfaces;
//   arrays only to their own type.
#include <cmath>
#include <limits>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ResStrings.h"
#include "platform/rtl/VarRec.h"
#include "platform/variant/VariantImpl.h"

namespace {

constexpr TGUID kIID_IDispatch = MakeGUID("{00020400-0000-0000-C000-000000000046}");
const char* const kTrueText = "True";
const char* const kFalseText = "False";

// Copies pattern to the result, putting a in place of the first "%s" and b in place of later ones.
// Reading p[1] is within bounds because p[0] is not the terminator, so a lone '%' at the end is
// copied as it stands.
AnsiString Fill2(const char* pattern, const AnsiString& a, const AnsiString& b) {
    AnsiString out;
    int n = 0;
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += n++ == 0 ? a : b;
            // Steps over the 's'; the loop's own increment has accounted for the '%' alone.
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// The range test relies on ShortInt, Byte, Word, LongWord and Int64 having consecutive codes, 16
// to 20, as the name table in TypeName lays them out. A new type code placed inside that range
// would be taken for an integer.
bool IsIntegerType(TVarType t) {
    return t == varSmallint || t == varInteger || (t >= varShortInt && t <= varInt64);
}

// Widens an integer payload to Int64. The caller must have tested the type with IsIntegerType
// first, because the default branch reads VInt64 for whatever is left.
Int64 IntegerValue(const TVarData& d) {
    switch (d.VType) {
        case varSmallint:
            return d.VSmallInt;
        case varInteger:
            return d.VInteger;
        case varShortInt:
            return d.VShortInt;
        case varByte:
            return d.VByte;
        case varWord:
            return d.VWord;
        case varLongWord:
            return d.VLongWord;
        default:
            return d.VInt64;
    }
}

// Gives access to a text without copying it where possible: a varString yields a pointer to the
// stored text, while an OleStr is converted into holder. The result is therefore valid only while
// both d and holder live. A null text pointer stands for the empty string.
const AnsiString* TextOf(const TVarData& d, AnsiString& holder) {
    if (d.VType == varString) return d.VString ? &d.VString->Value : &varimpl::kEmptyAnsi;
    holder = AnsiOf(d.VOleStr ? std::u16string_view(d.VOleStr->Value) : std::u16string_view());
    return &holder;
}

bool IsText(TVarType t) {
    return t == varString || t == varOleStr;
}

// Round to Int64 halves to even; false when the value is outside Int64 or not a number.
bool RoundToInt64(Extended x, Int64& out) {
    // The range is checked before Round, since a value beyond Int64 has no result to give. The
    // upper bound, 2^63, is excluded because Int64 ends one below it; the lower bound, -2^63, is
    // itself an Int64 and is let through.
    if (!std::isfinite(x) || x >= 9223372036854775808.0L || x < -9223372036854775808.0L)
        return false;
    out = Round(x);
    return true;
}

// Rounds an amount held in ten-thousandths with integer arithmetic, so no precision is lost.
// Division truncates towards zero and leaves r with the sign of raw. Raw 25000 (2.5) gives q = 2
// and r = 5000; q is even, so the result is 2. Raw 35000 gives q = 3, which is odd and becomes 4.
// Raw -35000 gives -4 in the same way.
Int64 CurrencyToInt64(Int64 raw) {
    Int64 q = raw / 10000, r = raw % 10000;
    if (r > 5000 || (r == 5000 && (q & 1)))
        ++q;
    else if (r < -5000 || (r == -5000 && (q & 1)))
        --q;
    return q;
}

}  // namespace

namespace varimpl {

AnsiString TypeName(TVarType t) {
    // Indexed directly by the type code, so the entries must stay in code order; the unnamed code
    // 15 keeps its place with its hexadecimal form.
    static const char* const kNames[] = {
        "Empty",   "Null",   "Smallint", "Integer", "Single",  "Double",   "Currency",
        "Date",    "OleStr", "Dispatch", "Error",   "Boolean", "Variant",  "Unknown",
        "Decimal", "$000F",  "ShortInt", "Byte",    "Word",    "LongWord", "Int64"};
    // The flag bits are taken off first and spelled as prefixes, reference before array. A
    // reference to an array of bytes thus comes out as "ByRef Array Byte".
    TVarType base = TVarType(t & varTypeMask);
    AnsiString name;
    if (t & varByRef) name += "ByRef ";
    if (t & varArray) name += "Array ";
    if (base <= varInt64) {
        name += kNames[base];
    } else if (base == varString) {
        name += "String";
    } else if (base == varAny) {
        name += "Any";
    } else {
        name += '$';
        name += IntToHex(Integer(base), 4);
    }
    return name;
}

void CastError(TVarType from, TVarType to) {
    throw EVariantTypeCastError(Fill2(SVarTypeCouldNotConvert, TypeName(from), TypeName(to)));
}

void OverflowError(TVarType from, TVarType to) {
    throw EVariantOverflowError(Fill2(SVarTypeConvertOverflow, TypeName(from), TypeName(to)));
}

void InvalidOp() {
    throw EVariantInvalidOpError(SInvalidVarOp);
}

// The result refers either to v or to holder, so both must outlive its use. A plain value costs
// only the type test and is not copied. The conversions below call this first, which is why their
// switches have no cases for references or varAny.
const Variant& Resolve(const Variant& v, Variant& holder, TVarType target) {
    TVarType t = v.VType();
    if (t & varByRef) {
        holder = VarCopyInd(v);
        // A reference can lead to a varAny, which still needs the step below before it is usable.
        if (holder.VType() != varAny) return holder;
        t = varAny;
    } else if (t != varAny) {
        return v;
    } else {
        holder = v;
    }
    if (!ChangeAnyProc) CastError(varAny, target);
    // The hook changes the copy in holder in place, so the caller's Variant keeps its varAny. A
    // value that is still varAny afterwards is refused; otherwise the conversions would meet a
    // type they have no case for.
    ChangeAnyProc(holder.Data());
    if (holder.VType() == varAny) CastError(varAny, target);
    return holder;
}

// Works in Int64 whatever the target; target serves the error messages alone. Narrower types are
// checked afterwards by the caller, as VarCast does through Ranged. Null, interfaces and arrays
// fall out of the switch and end in a cast error.
Int64 ToInt64(const Variant& v, TVarType target) {
    Variant h;
    const TVarData& d = Resolve(v, h, target).Data();
    if (IsIntegerType(d.VType)) return IntegerValue(d);
    Int64 r = 0;
    switch (d.VType) {
        case varEmpty:
            return 0;
        case varBoolean:
            return d.VBoolean ? -1 : 0;
        case varSingle:
            if (!RoundToInt64(d.VSingle, r)) OverflowError(d.VType, target);
            return r;
        case varDouble:
        case varDate:
            if (!RoundToInt64(d.VDouble, r)) OverflowError(d.VType, target);
            return r;
        case varCurrency:
            return CurrencyToInt64(d.VCurrency);
        case varString:
        case varOleStr: {
            AnsiString holder;
            const AnsiString& s = *TextOf(d, holder);
            // Whole-number text is tried first, so it does not take the way through floating
            // point. Other text is read as a float and rounded: "2.5" gives 2 and "3.5" gives 4.
            // Text that is a number but too large raises overflow, while text that is no number
            // raises a cast error.
            if (TryStrToInt64(s, r)) return r;
            Extended x;
            if (TryStrToFloat(s, x)) {
                if (!RoundToInt64(x, r)) OverflowError(d.VType, target);
                return r;
            }
            break;
        }
        default:
            break;
    }
    CastError(d.VType, target);
}

// The float counterpart of ToInt64, with the same rule for target. It returns Extended and does
// not check the range of Single or Double; VarCast does that before it narrows the result.
Extended ToFloat(const Variant& v, TVarType target) {
    Variant h;
    const TVarData& d = Resolve(v, h, target).Data();
    if (IsIntegerType(d.VType)) return Extended(IntegerValue(d));
    switch (d.VType) {
        case varEmpty:
            return 0;
        case varBoolean:
            return d.VBoolean ? -1 : 0;
        case varSingle:
            return d.VSingle;
        case varDouble:
        case varDate:
            return d.VDouble;
        case varCurrency:
            return Currency::FromRaw(d.VCurrency).ToExtended();
        case varString:
        case varOleStr: {
            AnsiString holder;
            Extended x;
            if (TryStrToFloat(*TextOf(d, holder), x)) return x;
            break;
        }
        default:
            break;
    }
    CastError(d.VType, target);
}

// Numbers are tested in their stored form, so the Currency amount 0.0001, raw value 1, is True. A
// fraction is not rounded first: 0.3 is True here although ToInt64 would make it 0.
bool ToBool(const Variant& v) {
    Variant h;
    const TVarData& d = Resolve(v, h, varBoolean).Data();
    if (IsIntegerType(d.VType)) return IntegerValue(d) != 0;
    switch (d.VType) {
        case varEmpty:
            return false;
        case varBoolean:
            return d.VBoolean != 0;
        case varSingle:
            return d.VSingle != 0;
        case varDouble:
        case varDate:
            return d.VDouble != 0;
        case varCurrency:
            return d.VCurrency != 0;
        case varString:
        case varOleStr: {
            AnsiString holder;
            const AnsiString& s = *TextOf(d, holder);
            // The two words are compared before the text is tried as a number, so "true" needs no
            // numeric meaning, and "0" is False by its value. Other text that is not a number is a
            // cast error, not False.
            if (SameText(s, kTrueText)) return true;
            if (SameText(s, kFalseText)) return false;
            Extended x;
            if (TryStrToFloat(s, x)) return x != 0;
            break;
        }
        default:
            break;
    }
    CastError(d.VType, varBoolean);
}

// Returns ten-thousandths of a unit: Integer 3 gives 30000 and True, which counts as -1, gives
// -10000. A value that is already Currency returns before the try block and is not rounded again.
Int64 ToCurrencyRaw(const Variant& v) {
    Variant h;
    const TVarData& d = Resolve(v, h, varCurrency).Data();
    if (d.VType == varCurrency) return d.VCurrency;
    try {
        if (IsIntegerType(d.VType)) {
            Int64 n = IntegerValue(d);
            // Only Int64 needs the test. The largest LongWord, 4294967295, times 10000 is
            // 42949672950000, well inside Int64. Dividing the limits by 10000 instead of
            // multiplying n keeps the test itself from overflowing.
            if (d.VType == varInt64 &&
                (n > MaxCurrency.Raw() / 10000 || n < MinCurrency.Raw() / 10000))
                OverflowError(d.VType, varCurrency);
            return n * 10000;
        }
        switch (d.VType) {
            case varEmpty:
                return 0;
            case varBoolean:
                return d.VBoolean ? -10000 : 0;
            case varSingle:
                return Currency(d.VSingle).Raw();
            case varDouble:
            case varDate:
                return Currency(d.VDouble).Raw();
            case varString:
            case varOleStr: {
                AnsiString holder;
                Currency c;
                if (TryStrToCurr(*TextOf(d, holder), c)) return c.Raw();
                break;
            }
            default:
                break;
        }
    } catch (const EInvalidOp&) {
        // An EInvalidOp raised while the value is turned into Currency is reported as a Variant
        // overflow, so callers see the same exception class as for the integer types.
        OverflowError(d.VType, varCurrency);
    }
    CastError(d.VType, varCurrency);
}

// Text goes to the date parser alone and is not retried as a number of days if that fails. Other
// types give their numeric value as days, so Integer 2 is day 2 and Empty is day 0.
TDateTime ToDate(const Variant& v) {
    Variant h;
    const Variant& r = Resolve(v, h, varDate);
    const TVarData& d = r.Data();
    if (IsText(d.VType)) {
        AnsiString holder;
        TDateTime t;
        if (TryStrToDateTime(*TextOf(d, holder), t)) return t;
        CastError(d.VType, varDate);
    }
    // Passes the resolved r and not v, so that ChangeAnyProc is not run a second time on the same
    // value.
    return TDateTime(ToFloat(r, varDate));
}

// Null is not accepted here and ends in a cast error; VarToStr and its relatives test for it
// before they call. Empty and null text pointers both give an empty string.
AnsiString ToAnsi(const Variant& v, TVarType target) {
    Variant h;
    const TVarData& d = Resolve(v, h, target).Data();
    if (IsIntegerType(d.VType)) return IntToStr(IntegerValue(d));
    switch (d.VType) {
        case varEmpty:
            return AnsiString();
        case varBoolean:
            return d.VBoolean ? kTrueText : kFalseText;
        case varSingle:
            // The Single is widened, not shortened to its own precision, so 0.1 stored as Single
            // prints with 15 digits as 0.100000001490116.
            return FloatToStr(d.VSingle);
        case varDouble:
            return FloatToStr(d.VDouble);
        case varCurrency:
            return CurrToStr(Currency::FromRaw(d.VCurrency));
        case varDate:
            return DateTimeToStr(d.VDate);
        case varString:
            return d.VString ? d.VString->Value : AnsiString();
        case varOleStr:
            return d.VOleStr ? AnsiOf(d.VOleStr->Value) : AnsiString();
        default:
            break;
    }
    CastError(d.VType, target);
}

// An OleStr held directly is returned without passing through the code page, so characters it
// lacks are kept. Other values are formatted as Ansi text and then widened.
WideString ToWide(const Variant& v) {
    if (v.VType() == varOleStr) return *v.WideStrPtr();
    return WideOf(ToAnsi(v, varOleStr));
}

// The interface of an Empty, Unknown or Dispatch Variant converted to target (one new
// reference in the result).
IUnknown* ToInterface(const Variant& v, TVarType target) {
    Variant h;
    const TVarData& d = Resolve(v, h, target).Data();
    if (d.VType == varEmpty) return nullptr;
    if (d.VType != varUnknown && d.VType != varDispatch) CastError(d.VType, target);
    IUnknown* u = d.VUnknown;
    if (!u) return nullptr;
    // An Unknown must be asked for its dispatch interface, as the object may not have one. The
    // other way needs no query, because a dispatch pointer already serves as an IUnknown.
    if (target == varDispatch && d.VType != varDispatch) {
        void* out = nullptr;
        if (Failed(u->QueryInterface(kIID_IDispatch, &out)) || !out) CastError(d.VType, target);
        // QueryInterface has already counted a reference for the caller, so no AddRef follows.
        return static_cast<IUnknown*>(out);
    }
    // The reference has to be taken before return, when holder h gives up the one it may have.
    u->AddRef();
    return u;
}

}  // namespace varimpl

using namespace varimpl;

namespace {

template <typename T>
T Ranged(Int64 n, TVarType from, TVarType to) {
    // Both limits are compared as Int64, which holds the bounds of the types used here, LongWord
    // included. For Word, 70000 exceeds 65535 and raises overflow instead of wrapping to 4464.
    if (n < Int64(std::numeric_limits<T>::min()) || n > Int64(std::numeric_limits<T>::max()))
        OverflowError(from, to);
    return T(n);
}

}  // namespace

// Builds the converted value in r and moves it into dest at the end. A conversion that throws
// therefore leaves dest as it was, and src may be the same Variant as dest.
void VarCast(Variant& dest, const Variant& src, TVarType t) {
    const TVarType from = src.VType();
    if (from == t) {
        dest = src;
        return;
    }
    Variant r;
    TVarData& d = r.Data();
    switch (t) {
        case varEmpty:
            break;
        case varNull:
            d.VType = varNull;
            break;
        case varSmallint:
            d.VSmallInt = Ranged<Smallint>(ToInt64(src, t), from, t);
            break;
        case varInteger:
            d.VInteger = Ranged<Integer>(ToInt64(src, t), from, t);
            break;
        case varShortInt:
            d.VShortInt = Ranged<Shortint>(ToInt64(src, t), from, t);
            break;
        case varByte:
            d.VByte = Ranged<Byte>(ToInt64(src, t), from, t);
            break;
        case varWord:
            d.VWord = Ranged<Word>(ToInt64(src, t), from, t);
            break;
        case varLongWord:
            d.VLongWord = Ranged<LongWord>(ToInt64(src, t), from, t);
            break;
        case varInt64:
            d.VInt64 = ToInt64(src, t);
            break;
        case varSingle: {
            Extended x = ToFloat(src, t);
            // Infinities and NaN pass through unchanged; only a finite value too large for the
            // type is an overflow, such as 1e39 for Single. The test comes before the narrowing,
            // which would lose the difference.
            if (std::isfinite(x) && std::fabs(x) > std::numeric_limits<float>::max())
                OverflowError(from, t);
            d.VSingle = float(x);
            break;
        }
        case varDouble: {
            Extended x = ToFloat(src, t);
            if (std::isfinite(x) && std::fabs(x) > std::numeric_limits<double>::max())
                OverflowError(from, t);
            d.VDouble = double(x);
            break;
        }
        case varCurrency:
            d.VCurrency = ToCurrencyRaw(src);
            break;
        case varDate:
            d.VDate = ToDate(src);
            break;
        case varBoolean:
            d.VBoolean = ToBool(src) ? -1 : 0;
            break;
        case varString:
            d.VString = TVarStr::New(ToAnsi(src, t));
            break;
        case varOleStr:
            d.VOleStr = TVarWStr::New(ToWide(src));
            break;
        case varUnknown:
        case varDispatch:
            // ToInterface hands over a counted reference, which r now owns; VUnknown is used for
            // both interface types.
            d.VUnknown = ToInterface(src, t);
            break;
        default:
            // An array is converted only from a reference to exactly the same array type, which is
            // copied out. Other array requests are cast errors.
            if ((t & varArray) && src.VType() == TVarType(t | varByRef)) {
                dest = VarCopyInd(src);
                return;
            }
            CastError(from, t);
    }
    // The type is set last. Until then r still counts as Empty, so an exception in a conversion
    // does not make its destructor release a payload that was never stored.
    d.VType = t;
    dest = std::move(r);
}

Variant VarAsType(const Variant& v, TVarType t) {
    Variant r;
    VarCast(r, v, t);
    return r;
}

Integer Variant::AsInteger() const {
    // The common case skips Resolve and the range check.
    if (d_.VType == varInteger) return d_.VInteger;
    return Ranged<Integer>(ToInt64(*this, varInteger), d_.VType, varInteger);
}
Int64 Variant::AsInt64() const {
    return ToInt64(*this, varInt64);
}
Double Variant::AsDouble() const {
    if (d_.VType == varDouble) return d_.VDouble;
    return double(ToFloat(*this, varDouble));
}
Boolean Variant::AsBoolean() const {
    return ToBool(*this);
}
AnsiString Variant::AsString() const {
    return ToAnsi(*this, varString);
}
WideString Variant::AsWideString() const {
    return ToWide(*this);
}
Int64 Variant::AsCurrencyRaw() const {
    return ToCurrencyRaw(*this);
}
TDateTime Variant::AsDateTime() const {
    return ToDate(*this);
}

IUnknown* Variant::AsUnknown() const {
    Variant h;
    const TVarData& d = Resolve(*this, h, varUnknown).Data();
    if (d.VType == varEmpty) return nullptr;
    if (d.VType != varUnknown && d.VType != varDispatch) CastError(d.VType, varUnknown);
    // A resolved copy holds its own reference; the caller's Variant (or reference target)
    // keeps the object alive as long as the returned pointer is used.
    return d.VUnknown;
}

// Null is answered before ToAnsi, which would raise a cast error for it. A directly held Ansi text
// is returned from its own storage without going through the conversion.
AnsiString VarToStr(const Variant& v) {
    if (v.VType() == varNull) return AnsiString();
    if (const AnsiString* s = v.StrPtr()) return *s;
    return ToAnsi(v, varString);
}

WideString VarToWideStr(const Variant& v) {
    if (v.VType() == varNull) return WideString();
    return ToWide(v);
}

AnsiString VarToStrDef(const Variant& v, const AnsiString& def) {
    // The default replaces Null alone; an Empty value still gives "".
    if (v.VType() == varNull) return def;
    return VarToStr(v);
}

TDateTime VarToDateTime(const Variant& v) {
    return ToDate(v);
}

namespace {

// Turns a Variant into a plain format argument once the conversion letter is known. The text and
// the Currency value go into the caller's variables, not into locals, so they still exist after
// the return.
TVarRec VariantFormatArg(const Variant& v, char type, AnsiString& text, Currency& curr) {
    switch (type) {
        case 'd':
        case 'u':
        case 'x': {
            Int64 n = v.AsInt64();
            // A value that fits 32 bits is passed as Integer and a larger one as a 64-bit
            // argument: 2147483648 takes the second way.
            if (n >= INT32_MIN && n <= INT32_MAX) return TVarRec(Integer(n));
            return TVarRec(static_cast<long long>(n));
        }
        case 's':
            text = VarToStr(v);
            return TVarRec(text);
        default:
            // Currency keeps its exact decimal value; other types are formatted through Double.
            if (VarType(v) == varCurrency) {
                curr = Currency::FromRaw(v.AsCurrencyRaw());
                return TVarRec(curr);
            }
            return TVarRec(static_cast<long double>(v.AsDouble()));
    }
}

}  // namespace

// Stores the address of v and the function that will convert it, so the conversion waits until the
// format letter is known. The Variant must outlive this record.
TVarRec::TVarRec(const Variant& v)
    : VType(vtVariant), VVariantArg(&VariantFormatArg), VVariant(&v) {}
