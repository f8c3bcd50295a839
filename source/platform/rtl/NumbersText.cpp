// Float to text: FloatToDecimal, FloatToText and its wrappers, FormatFloat, Currency texts.
//
// Digits come from the exact decimal expansion of the value (a long double is a finite
// binary fraction). As on the platform, an Extended is first taken to 18 significant digits
// (the FPU's 18-digit decimal store, which rounds halves to even), and those digits are then
// rounded to the requested precision with halves away from zero; a Currency gives its 19
// digits exactly.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/NumbersBig.h"

using zv_numbers::BigNum;
using zv_numbers::UInt128;

namespace {

// Inf and NaN carry no digits, so callers test the kind before they read digits or exponent.
enum class Kind { Finite, Inf, NaN };

// |value| = 0.digits x 10^exponent; digits has no leading or trailing zeros ("" for zero).
struct Decimal {
    Kind kind = Kind::Finite;
    bool negative = false;
    std::string digits;
    // Position of the decimal point relative to the digits: 123.45 is "12345" with exponent 3, and
    // 0.00123 is "123" with exponent -2.
    int exponent = 0;
};

// Leaves the exponent alone, since zeros at the end of 0.digits do not change the value; a string
// of zeros becomes "", which stands for zero.
void StripTrailingZeros(std::string& s) {
    while (!s.empty() && s.back() == '0') s.pop_back();
}

// Adds one unit in the last place of digits; 999 becomes 1 with the exponent raised.
void Increment(std::string& digits, int& exponent) {
    // Testing i before the decrement lets the unsigned index stop after 0 instead of wrapping.
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        // A 9 turns into 0 and the carry moves one place left: 199 becomes 200.
        digits[i] = '0';
    }
    // Reached when every digit was 9 or there were none. 999 is now 000 and becomes 1000, so the
    // callers strip the zeros afterwards. An empty string becomes "1", which is how 0.6 rounds to
    // 1 at no decimals.
    digits.insert(digits.begin(), '1');
    ++exponent;
}

// Scales the value to an integer D of a little over 20 digits, writes D out in decimal and rounds
// it to 18 digits. For 1.0, m is 2^63, e is -63 and p is 20, so D is 10^20; its 21 digits less p
// give exponent 1, and stripping leaves "1".
Decimal ExactDecimal(long double v) {
    Decimal d;
    if (std::isnan(v)) {
        d.kind = Kind::NaN;
        return d;
    }
    d.negative = std::signbit(v);
    if (std::isinf(v)) {
        d.kind = Kind::Inf;
        return d;
    }
    if (v == 0) {
        // Drops the sign of a negative zero, so no text shows "-0".
        d.negative = false;
        return d;
    }
    int e = 0;
    // frexp returns f in [0.5, 1), so the top bit of m is set and |v| lies between 2^(e+63) and
    // 2^(e+64) once e is lowered by 64.
    long double f = std::frexp(std::fabs(v), &e);
    uint64_t m = static_cast<uint64_t>(std::ldexp(f, 64));  // |v| = m * 2^e, m has 64 bits
    e -= 64;
    // D = floor(|v| * 10^p) with p chosen so that D has 20 to 23 digits, exactly; sticky
    // tells whether anything was cut off. log10(2) slightly low keeps the estimate safe.
    const int e10 = int(std::floor((e + 63) * 0.30102999566398119521));
    const int p = 20 - e10;
    UInt128 big;
    bool sticky;
    if (p >= 0 && p <= 27) {
        // m * 5^p fits in 128 bits (5^27 < 2^63): the everyday magnitudes need no BigNum.
        UInt128 n = m;
        // 10^p is 5^p times 2^p; only the power of five needs multiplying, the power of two joins
        // e in the shift.
        for (int i = 0; i < p; ++i) n *= 5;
        int shift = p + e;
        if (shift >= 0) {
            big = n << shift;  // below 10^23 by the choice of p
            sticky = false;
        } else if (-shift >= 128) {
            big = 0;
            sticky = n != 0;
        } else {
            big = n >> -shift;
            // Masks the bits that the shift drops; if one is set, the value lies above D and an
            // apparent tie is not a real one.
            sticky = (n & ((UInt128(1) << -shift) - 1)) != 0;
        }
    } else if (p > 27) {
        // Small values need a larger power of five than 128 bits can hold; the steps are the same
        // as above.
        BigNum n(m);
        n.MulPow5(unsigned(p));
        int shift = p + e;
        if (shift >= 0) {
            n.ShiftLeft(unsigned(shift));
            big = n.Bits(0, n.BitLength());
            sticky = false;
        } else {
            unsigned cut = unsigned(-shift);
            unsigned bits = n.BitLength();
            // When the cut covers all bits of n nothing is left above it, and the guard keeps bits
            // - cut from wrapping below zero.
            big = bits > cut ? n.Bits(cut, bits - cut) : 0;
            sticky = n.AnyBelow(cut);
        }
    } else {
        // Large values are divided by 10^-p, that is by 5^-p with the powers of two gathered in
        // one shift. A negative shift goes to the denominator, so no bit of n is lost before the
        // division.
        BigNum n(m);
        BigNum den(1);
        den.MulPow5(unsigned(-p));
        int shift = e + p;
        if (shift >= 0)
            n.ShiftLeft(unsigned(shift));
        else
            den.ShiftLeft(unsigned(-shift));
        // D is below 10^23, which is less than 2^77, so a quotient limit of 80 bits is enough.
        big = n.DivSmallQuotient(den, 80);
        sticky = !n.IsZero();
    }
    // big < 10^23: at most two 64-bit halves of 19 digits each.
    constexpr uint64_t k1e19 = 10000000000000000000ull;
    // Splitting at 10^19 lets the digit loops run on plain 64-bit arithmetic.
    uint64_t high = uint64_t(big / k1e19), low = uint64_t(big % k1e19);
    char buf[48];
    int len = 0;
    // Runs 19 times even when low has become 0, because zeros inside the number must be kept:
    // 10^20 splits into high 10 and low 0. The digits arrive lowest first.
    for (int i = 0; i < 19; ++i, low /= 10) buf[len++] = char('0' + low % 10);
    for (; high; high /= 10) buf[len++] = char('0' + high % 10);
    while (len > 0 && buf[len - 1] == '0') --len;  // leading zeros
    d.digits.resize(size_t(len));
    // Turns the digits round, so that the highest comes first.
    for (int i = 0; i < len; ++i) d.digits[size_t(i)] = buf[len - 1 - i];
    // D equals 0.digits x 10^length and was scaled up by 10^p, so the length less p is the
    // exponent of the value.
    d.exponent = int(d.digits.size()) - p;
    // The FPU's 18-digit store: halves to even.
    if (d.digits.size() > 18) {
        char next = d.digits[18];
        // True when something non-zero follows the 19th digit, either in D itself or in the part
        // cut off.
        bool rest = sticky || d.digits.find_first_not_of('0', 19) != std::string::npos;
        // On an exact tie the 18th digit decides: an even 2 stays 2, an odd 3 becomes 4.
        bool up = next > '5' || (next == '5' && (rest || ((d.digits[17] - '0') & 1)));
        d.digits.resize(18);
        if (up) Increment(d.digits, d.exponent);
    }
    StripTrailingZeros(d.digits);
    return d;
}

// Raw counts ten-thousandths: 12.5 has raw 125000, six digits less four give exponent 2, and
// stripping leaves "125".
Decimal CurrencyDecimal(const Currency& c) {
    Decimal d;
    Int64 raw = c.Raw();
    d.negative = raw < 0;
    // Negates in unsigned arithmetic, since the lowest Int64 has no positive counterpart; here it
    // gives 2^63.
    uint64_t mag = d.negative ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
    if (mag == 0) {
        d.negative = false;
        return d;
    }
    d.digits = std::to_string(mag);
    // Must come before the stripping, which shortens the string. A raw value of 5 gives exponent
    // -3, that is 0.0005.
    d.exponent = int(d.digits.size()) - 4;
    StripTrailingZeros(d.digits);
    return d;
}

// Keeps at most min(precision, exponent + decimals) digits, rounding halves away from zero.
void RoundDecimal(Decimal& d, int precision, int decimals) {
    // Kinds without digits and zero stay as they are.
    if (d.kind != Kind::Finite || d.digits.empty()) return;
    // For 123.456 with 2 decimals the exponent 3 allows 5 digits, giving 123.46. Callers pass 9999
    // decimals to let the precision alone decide.
    long keep = std::min<long>(precision, long(d.exponent) + decimals);
    if (keep >= long(d.digits.size())) return;
    // The first digit lies at least one place beyond the rounding digit, so the value cannot round
    // up: 0.004 at 1 decimal becomes zero.
    if (keep < 0) {
        d.digits.clear();
    } else {
        // With keep 0 the first digit itself decides: 0.05 at 1 decimal loses its only digit, and
        // Increment turns the empty string into "1", giving 0.1.
        bool up = d.digits[size_t(keep)] >= '5';
        d.digits.resize(size_t(keep));
        if (up) Increment(d.digits, d.exponent);
        StripTrailingZeros(d.digits);
    }
    // Zero has one form only, so -0.001 at 2 decimals does not print as "-0.00".
    if (d.digits.empty()) {
        d.exponent = 0;
        d.negative = false;
    }
}

// The type tells how the untyped pointer is read: it must point to a Currency for fvCurrency and
// to an Extended otherwise.
Decimal ToDecimal(const void* value, TFloatValue type) {
    return type == fvCurrency ? CurrencyDecimal(*static_cast<const Currency*>(value))
                              : ExactDecimal(*static_cast<const Extended*>(value));
}

// Places outside the stored digits read as '0' on both sides. Negative indexes give the zeros
// after the point of 0.00123, high ones the stripped zeros of 1200.
char DigitAt(const Decimal& d, long i) {
    return i >= 0 && i < long(d.digits.size()) ? d.digits[size_t(i)] : '0';
}

// Appends to out. Exponent 5 with alwaysSign and minDigits 3 gives "E+005"; a longer exponent is
// never cut.
void PutExponent(std::string& out, int exp, bool alwaysSign, int minDigits) {
    out += 'E';
    if (exp < 0)
        out += '-';
    else if (alwaysSign)
        out += '+';
    std::string e = std::to_string(exp < 0 ? -exp : exp);
    if (int(e.size()) < minDigits) out.append(size_t(minDigits) - e.size(), '0');
    out += e;
}

// The integer part of d, with thousands separators when asked.
std::string IntegerPart(const Decimal& d, bool thousands) {
    std::string s;
    // Values below 1 still show a 0 before the point.
    if (d.exponent <= 0) return "0";
    for (long i = 0; i < d.exponent; ++i) {
        // Groups are counted from the point: 1234567 gets separators with 6 and with 3 digits
        // left. A zero ThousandSeparator switches grouping off.
        if (thousands && i > 0 && (d.exponent - i) % 3 == 0 && ThousandSeparator != 0)
            s += ThousandSeparator;
        s += DigitAt(d, i);
    }
    return s;
}

// Writes no sign and does not round: d must already be rounded to decimals, or the further digits
// are simply cut.
std::string FixedText(const Decimal& d, int decimals, bool thousands) {
    std::string s = IntegerPart(d, thousands);
    if (decimals > 0) {
        s += DecimalSeparator;
        // With a negative exponent the index starts below 0, which supplies the zeros after the
        // point: 0.05 reads index -1, then 0.
        for (int i = 0; i < decimals; ++i) s += DigitAt(d, long(d.exponent) + i);
    }
    return s;
}

// "d,ddd" with exactly count digits (count >= 1).
std::string Mantissa(const Decimal& d, int count) {
    std::string s(1, DigitAt(d, 0));
    if (count > 1) {
        s += DecimalSeparator;
        for (int i = 1; i < count; ++i) s += DigitAt(d, i);
    }
    return s;
}

// One less than the stored exponent, because the mantissa has one digit before the point: 0.15 x
// 10^1 is 1.5 x 10^0.
int Exponent10(const Decimal& d) {
    return d.digits.empty() ? 0 : d.exponent - 1;
}

// Takes the number without sign; for a negative one NegCurrFormat places the minus or the
// brackets. With "$" and "5.00", format 0 gives "($5.00)" and format 5 gives "-5.00$". Values
// outside the listed cases take the last form.
std::string CurrencyText(const std::string& number, bool negative) {
    const std::string& cs = CurrencyString;
    if (!negative) {
        switch (CurrencyFormat) {
            case 0:
                return cs + number;
            case 1:
                return number + cs;
            case 2:
                return cs + ' ' + number;
            default:
                return number + ' ' + cs;
        }
    }
    switch (NegCurrFormat) {
        case 0:
            return '(' + cs + number + ')';
        case 1:
            return '-' + cs + number;
        case 2:
            return cs + '-' + number;
        case 3:
            return cs + number + '-';
        case 4:
            return '(' + number + cs + ')';
        case 5:
            return '-' + number + cs;
        case 6:
            return number + '-' + cs;
        case 7:
            return number + cs + '-';
        case 8:
            return '-' + number + ' ' + cs;
        case 9:
            return '-' + cs + ' ' + number;
        case 10:
            return number + ' ' + cs + '-';
        case 11:
            return cs + ' ' + number + '-';
        case 12:
            return cs + ' ' + '-' + number;
        case 13:
            return number + '-' + ' ' + cs;
        case 14:
            return '(' + cs + ' ' + number + ')';
        default:
            return '(' + number + ' ' + cs + ')';
    }
}

// Common path of the text functions: read the value, round it once, then lay it out. The layouts
// only copy digits, so the rounding has to fit the chosen format beforehand.
std::string FloatTextOf(const void* value, TFloatValue type, TFloatFormat format, int precision,
                        int digits) {
    // A Currency ignores the caller's precision, as 19 digits hold any 64-bit value.
    if (type == fvCurrency)
        precision = 19;
    else
        precision = std::clamp(precision, 2, 18);
    Decimal d = ToDecimal(value, type);
    if (d.kind == Kind::NaN) return "NAN";
    if (d.kind == Kind::Inf) return d.negative ? "-INF" : "INF";

    if (format == ffGeneral || format == ffExponent) {
        RoundDecimal(d, precision, 9999);
        std::string sign = d.negative ? "-" : "";
        int expDigits = std::clamp(digits, 0, 4);
        if (format == ffExponent) {
            // The mantissa is filled up to the precision: 1.5 with precision 3 and digits 0 gives
            // "1.50E+0".
            std::string s = sign + Mantissa(d, precision);
            PutExponent(s, Exponent10(d), true, expDigits);
            return s;
        }
        if (d.digits.empty()) return "0";
        // At precision 15, 1E14 has exponent 15 and is written out, while 1E15 takes the exponent
        // form. 0.0001 has exponent -3 and stays fixed; 0.00001 gives "1E-5".
        if (d.exponent > precision || d.exponent < -3) {  // below 0.0001: the exponent form
            std::string s = sign + Mantissa(d, std::max<int>(1, int(d.digits.size())));
            PutExponent(s, Exponent10(d), false, expDigits);
            return s;
        }
        // Shows just the decimals that exist: "125" with exponent 2 needs one, "12" with exponent
        // 4 none.
        int decimals = std::max(0, int(d.digits.size()) - d.exponent);
        return sign + FixedText(d, decimals, false);
    }

    int decimals = std::clamp(digits, 0, 18);
    RoundDecimal(d, precision, decimals);
    // Read after rounding, which clears the sign of a value that became zero.
    std::string sign = d.negative ? "-" : "";
    // For example, 1234567 with precision 4 gives "1.235E+6".
    if (d.exponent > precision) {
        // More integer digits than the precision holds: scientific.
        std::string s = sign + Mantissa(d, precision);
        PutExponent(s, Exponent10(d), true, 0);
        return s;
    }
    switch (format) {
        case ffFixed:
            return sign + FixedText(d, decimals, false);
        case ffNumber:
            return sign + FixedText(d, decimals, true);
        default:
            // The sign goes to CurrencyText, which places it itself.
            return CurrencyText(FixedText(d, decimals, true), d.negative);
    }
}

// ---- FormatFloat ----------------------------------------------------------------------

// The sections of a format string split at ';' outside quotes (at most three).
std::vector<std::string> Sections(const std::string& format) {
    // Starts with one empty section, so out.back() is valid from the first character and an empty
    // format still yields a section.
    std::vector<std::string> out(1);
    char quote = 0;
    for (char c : format) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            if (out.size() == 3) break;
            out.emplace_back();
            continue;
        }
        // The quotes stay in the section text, because Analyse and ApplySection need them to
        // recognise literals.
        out.back() += c;
    }
    return out;
}

// What one section asks for: digit placeholders before and after the decimal point, the
// thousands flag and the exponent form.
struct SectionInfo {
    int intPlaces = 0;   // '0' and '#' before the point
    int intZeros = 0;    // places from the first '0' to the point: minimum integer digits
    int fracPlaces = 0;  // '0' and '#' after the point
    int fracZeros = 0;   // places up to the last '0' after the point: minimum decimals
    bool thousands = false;
    bool scientific = false;
    bool expAlwaysSign = false;
    // Zeros after the exponent's sign, at most 4: the minimum number of exponent digits.
    int expDigits = 0;
    bool anyPlace = false;
};

SectionInfo Analyse(const std::string& s) {
    SectionInfo info;
    bool afterPoint = false;
    int firstZero = -1;  // index among integer places
    char quote = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        switch (c) {
            case '"':
            case '\'':
                quote = c;
                break;
            case '0':
            case '#':
                info.anyPlace = true;
                if (afterPoint) {
                    ++info.fracPlaces;
                    // Keeps the place of the last '0' seen: "0.0#" has two places and one required
                    // decimal.
                    if (c == '0') info.fracZeros = info.fracPlaces;
                } else {
                    if (c == '0' && firstZero < 0) firstZero = info.intPlaces;
                    ++info.intPlaces;
                }
                break;
            case '.':
                if (!afterPoint && !info.scientific) afterPoint = true;
                break;
            case ',':
                if (!afterPoint) info.thousands = true;
                break;
            case 'E':
            case 'e':
                // An E without a sign behind it is ordinary text.
                if (!info.scientific && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
                    info.scientific = true;
                    info.expAlwaysSign = s[i + 1] == '+';
                    size_t j = i + 2;
                    while (j < s.size() && s[j] == '0') ++j;
                    info.expDigits = std::min<int>(4, int(j - i - 2));
                    i = j - 1;
                }
                break;
            default:
                break;
        }
        if (info.scientific) {
            // Nothing after the exponent counts as a placeholder.
            for (++i; i < s.size(); ++i) {
                if (quote) {
                    if (s[i] == quote) quote = 0;
                } else if (s[i] == '"' || s[i] == '\'') {
                    quote = s[i];
                }
            }
            break;
        }
    }
    // "#,##0" has 4 places with the first '0' at index 3, so one digit is required; "0##" requires
    // three.
    if (firstZero >= 0) info.intZeros = info.intPlaces - firstZero;
    return info;
}

// Writes one section for the rounded value d (its sign is handled by the caller).
std::string ApplySection(const std::string& s, const SectionInfo& info, const Decimal& d) {
    std::string intDigits, fracDigits;
    int exp10 = 0;
    if (info.scientific) {
        int lead = std::max(1, info.intPlaces);
        // With "00.0E+0", 12345 is rounded to 123 with exponent 5; two leading digits leave
        // exponent 3, giving "12.3E+3".
        if (!d.digits.empty()) exp10 = d.exponent - lead;
        for (int i = 0; i < lead; ++i) intDigits += DigitAt(d, i);
        for (int i = 0; i < info.fracPlaces; ++i) fracDigits += DigitAt(d, lead + i);
        // Leading zeros of the mantissa are dropped down to the '0' places.
        while (int(intDigits.size()) > std::max(1, info.intZeros) && intDigits[0] == '0')
            intDigits.erase(0, 1);
    } else {
        // Adds nothing for a value below 1, so "#.##" writes 0.5 without a leading zero.
        for (long i = 0; i < d.exponent; ++i) intDigits += DigitAt(d, i);
        if (int(intDigits.size()) < info.intZeros)
            intDigits.insert(0, size_t(info.intZeros) - intDigits.size(), '0');
        for (int i = 0; i < info.fracPlaces; ++i) fracDigits += DigitAt(d, long(d.exponent) + i);
    }
    // Zeros in '#' places are dropped, those in '0' places stay: "0.0##" writes 1.5, not 1.500.
    while (int(fracDigits.size()) > info.fracZeros && fracDigits.back() == '0')
        fracDigits.pop_back();

    std::string out;
    const int total = int(intDigits.size());
    int nextInt = 0;   // next index into intDigits
    int intPlace = 0;  // integer places seen
    size_t nextFrac = 0;
    bool afterPoint = false;
    char quote = 0;
    // nextInt only moves forward, so overlapping requests never write a digit twice.
    auto putInt = [&](int upto) {  // emits integer digits up to index upto (exclusive)
        for (; nextInt < upto; ++nextInt) {
            out += intDigits[size_t(nextInt)];
            int fromRight = total - nextInt - 1;
            if (info.thousands && !info.scientific && fromRight > 0 && fromRight % 3 == 0 &&
                ThousandSeparator != 0)
                out += ThousandSeparator;
        }
    };
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                out += c;
            continue;
        }
        switch (c) {
            case '"':
            case '\'':
                quote = c;
                break;
            case '0':
            case '#':
                if (!afterPoint) {
                    // Literals between places keep their position from the right: "00-00" with
                    // 12345 gives "123-45", the first place taking 12.
                    ++intPlace;
                    // Each place takes the digits its position covers; the first takes the excess.
                    putInt(std::max(0, total - (info.intPlaces - intPlace)));
                } else if (nextFrac < fracDigits.size()) {
                    out += fracDigits[nextFrac++];
                }
                break;
            case '.':
                if (!afterPoint) {
                    afterPoint = true;
                    // Writes integer digits not yet placed, as in ".00", where no place stands
                    // before the point: 12.5 gives "12.50".
                    putInt(total);
                    if (!fracDigits.empty()) out += DecimalSeparator;
                }
                break;
            case ',':
                break;
            case 'E':
            case 'e':
                if (info.scientific && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
                    putInt(total);
                    std::string e;
                    PutExponent(e, exp10, info.expAlwaysSign, info.expDigits);
                    // PutExponent writes 'E' first; this restores the case used in the format.
                    e[0] = c;
                    out += e;
                    size_t j = i + 2;
                    while (j < s.size() && s[j] == '0') ++j;
                    i = j - 1;
                    // Together with the next line this makes placeholders after the exponent write
                    // nothing.
                    afterPoint = true;
                    nextFrac = fracDigits.size();
                } else {
                    out += c;
                }
                break;
            default:
                out += c;
                break;
        }
    }
    putInt(total);
    return out;
}

std::string FormatFloatOf(const std::string& format, const void* value, TFloatValue type) {
    if (format.empty()) return FloatTextOf(value, type, ffGeneral, 15, 0);
    Decimal exact = ToDecimal(value, type);
    if (exact.kind == Kind::NaN) return "NAN";
    if (exact.kind == Kind::Inf) return exact.negative ? "-INF" : "INF";
    const int precision = type == fvCurrency ? 19 : 15;

    std::vector<std::string> sections = Sections(format);
    // A missing or empty section does not count, and the first one serves instead.
    auto has = [&](size_t i) { return i < sections.size() && !sections[i].empty(); };
    size_t pick = 0;
    if (exact.digits.empty())
        pick = has(2) ? 2 : 0;
    else if (exact.negative && has(1))
        pick = 1;

    // Rounds a fresh copy of the exact value, so changing the section never rounds an already
    // rounded number.
    auto rounded = [&](size_t section, SectionInfo& info) {
        info = Analyse(sections[section]);
        Decimal d = exact;
        if (info.scientific)
            RoundDecimal(d, std::clamp(std::max(1, info.intPlaces) + info.fracPlaces, 1, precision),
                         9999);
        else
            RoundDecimal(d, precision, info.fracPlaces);
        return d;
    };
    SectionInfo info;
    Decimal d = rounded(pick, info);
    // With "0.0;;nil", 0.04 rounds to zero and gives "nil".
    if (d.digits.empty() && pick != 2 && has(2)) {
        pick = 2;  // the value rounds to zero in its own section's format
        d = rounded(pick, info);
    }
    std::string body = ApplySection(sections[pick], info, d);
    // A negative section supplies its own sign, as "0.00;(0.00)" does; only the first section gets
    // a minus added.
    bool sign = exact.negative && pick == 0 && !d.digits.empty();
    return sign ? "-" + body : body;
}

// Writes no terminating zero and cannot check the room: the buffer must hold the whole text, and
// the caller needs the returned length.
Integer CopyOut(char* buffer, const std::string& s) {
    std::memcpy(buffer, s.data(), s.size());
    return Integer(s.size());
}

}  // namespace

void FloatToDecimal(TFloatRec& result, const void* value, TFloatValue valueType, Integer precision,
                    Integer decimals) {
    if (valueType == fvCurrency)
        precision = std::min(precision, 19);
    else
        precision = std::min(precision, 18);
    Decimal d = ToDecimal(value, valueType);
    result = TFloatRec();
    result.Negative = d.negative;
    if (d.kind == Kind::NaN) {
        // The exponent -32768 marks NaN; infinity uses 32767 with its sign in Negative.
        result.Exponent = int16_t(0x8000 - 0x10000);
        return;
    }
    if (d.kind == Kind::Inf) {
        result.Exponent = 0x7FFF;
        return;
    }
    RoundDecimal(d, precision, decimals);
    // Set again because rounding to zero clears the sign.
    result.Negative = d.negative;
    result.Exponent = int16_t(d.exponent);
    std::memcpy(result.Digits, d.digits.data(), std::min<size_t>(d.digits.size(), 20));
}

Integer FloatToText(char* buffer, const void* value, TFloatValue valueType, TFloatFormat format,
                    Integer precision, Integer digits) {
    return CopyOut(buffer, FloatTextOf(value, valueType, format, precision, digits));
}

AnsiString FloatToStrF(Extended value, TFloatFormat format, Integer precision, Integer digits) {
    return FloatTextOf(&value, fvExtended, format, precision, digits);
}

// Fifteen significant digits hide the binary tail of most decimal fractions, so 0.1 prints as 0.1.
AnsiString FloatToStr(Extended value) {
    return FloatTextOf(&value, fvExtended, ffGeneral, 15, 0);
}

AnsiString FormatFloat(const AnsiString& format, Extended value) {
    return FormatFloatOf(format, &value, fvExtended);
}

// Shows up to four decimals without trailing zeros: 12.5000 gives 12.5.
AnsiString CurrToStr(Currency value) {
    return FloatTextOf(&value, fvCurrency, ffGeneral, 19, 0);
}

AnsiString CurrToStrF(Currency value, TFloatFormat format, Integer digits) {
    return FloatTextOf(&value, fvCurrency, format, 19, digits);
}
