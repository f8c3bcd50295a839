// Text to float: TextToFloat, StrToFloat and kin, Val's float forms, StrToCurr.
//
// The digits are read into an exact decimal (significand digits and a power of ten) and
// converted once, exactly: the result is the long double nearest to the decimal value,
// halves to even, subnormals included. Nothing goes through the C library, so neither its
// locale nor its rounding plays a part.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/NumbersBig.h"
#include "platform/rtl/NumbersTry.h"
#include "platform/rtl/ResStrings.h"

using zv_numbers::BigNum;
using zv_numbers::UInt128;

namespace {

// Beyond this many significant digits the rest only tells whether the value lies above the
// digits kept: a long double halfway point never needs more than about 11 500 digits.
constexpr size_t kMaxDigits = 20000;

// value = digits x 10^exp10 (digits without leading zeros; "" for zero).
struct DecimalText {
    bool negative = false;
    std::string digits;
    int64_t exp10 = 0;
};

// Reads [sign] digits [sep digits] [(E|e) [sign] digits] from s at pos; at least one
// mantissa digit is required and an exponent letter needs digits. Answers false with pos
// at the offending character.
bool ScanDecimal(const char* s, size_t n, size_t& pos, char sep, DecimalText& out) {
    out = DecimalText();
    if (pos < n && (s[pos] == '+' || s[pos] == '-')) {
        out.negative = s[pos] == '-';
        ++pos;
    }
    bool anyDigit = false, truncatedNonZero = false;
    int64_t exp = 0;
    auto digit = [&](char c, bool fraction) {
        anyDigit = true;
        if (out.digits.empty() && c == '0') {
            if (fraction) --exp;
        } else if (out.digits.size() < kMaxDigits) {
            out.digits += c;
            if (fraction) --exp;
        } else {
            if (!fraction) ++exp;
            if (c != '0') truncatedNonZero = true;
        }
    };
    while (pos < n && s[pos] >= '0' && s[pos] <= '9') digit(s[pos++], false);
    if (pos < n && s[pos] == sep) {
        ++pos;
        while (pos < n && s[pos] >= '0' && s[pos] <= '9') digit(s[pos++], true);
    }
    if (!anyDigit) return false;
    if (pos < n && (s[pos] == 'E' || s[pos] == 'e')) {
        ++pos;
        bool negExp = false;
        if (pos < n && (s[pos] == '+' || s[pos] == '-')) {
            negExp = s[pos] == '-';
            ++pos;
        }
        if (pos >= n || s[pos] < '0' || s[pos] > '9') return false;
        int64_t e = 0;
        while (pos < n && s[pos] >= '0' && s[pos] <= '9') {
            if (e < 1000000000) e = e * 10 + (s[pos] - '0');
            ++pos;
        }
        exp += negExp ? -e : e;
    }
    if (truncatedNonZero) {
        out.digits += '1';  // a sticky digit below the kept ones
        --exp;
    }
    while (!out.digits.empty() && out.digits.back() == '0') {
        out.digits.pop_back();
        ++exp;
    }
    out.exp10 = out.digits.empty() ? 0 : exp;
    return true;
}

int BitLength(UInt128 q) {
    uint64_t hi = uint64_t(q >> 64), lo = uint64_t(q);
    if (hi) return 128 - __builtin_clzll(hi);
    return lo ? 64 - __builtin_clzll(lo) : 0;
}

// Rounds q x 2^shift (q > 0, below 2^127; sticky: the exact value lies a little above) to
// the nearest long double, halves to even, subnormals included; false on overflow.
bool RoundToExtended(UInt128 q, int64_t shift, bool sticky, bool negative, long double& result) {
    const int bits = BitLength(q);
    const int64_t top = bits - 1 + shift;               // exponent of the leading bit
    int64_t lsb = std::max<int64_t>(top - 63, -16445);  // exponent of the last kept bit
    const int64_t drop = lsb - shift;                   // bits of q below the kept ones
    UInt128 m;
    if (drop <= 0) {
        m = q << (-drop);
    } else if (drop > bits) {
        m = 0;  // below half the smallest step
    } else {
        UInt128 rem = q & ((UInt128(1) << drop) - 1);
        UInt128 half = UInt128(1) << (drop - 1);
        m = q >> drop;
        if (rem > half || (rem == half && (sticky || (m & 1)))) ++m;
    }
    if (m >> 64) {  // rounding carried into a new bit
        m >>= 1;
        ++lsb;
    }
    if (m != 0 && lsb + BitLength(m) - 1 > 16383) return false;
    long double v = std::ldexp(static_cast<long double>(static_cast<uint64_t>(m)), int(lsb));
    result = negative ? -v : v;
    return true;
}

constexpr long double kPow10[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                  1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L,
                                  1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

bool DecimalToExtended(const DecimalText& d, long double& result) {
    if (d.digits.empty()) {
        result = d.negative ? -0.0L : 0.0L;
        return true;
    }
    const int64_t ndig = int64_t(d.digits.size());
    if (ndig + d.exp10 > 4933) return false;  // above the largest Extended
    if (ndig + d.exp10 < -4951) {             // below half the smallest subnormal
        result = d.negative ? -0.0L : 0.0L;
        return true;
    }
    // Exact significand and an exactly representable power of ten: one IEEE operation,
    // correctly rounded (the x87 computes in full 64-bit precision here).
    if (ndig <= 19 && d.exp10 >= -27 && d.exp10 <= 27) {
        uint64_t m = std::stoull(d.digits);
        long double v = static_cast<long double>(m);
        v = d.exp10 < 0 ? v / kPow10[-d.exp10] : v * kPow10[d.exp10];
        result = d.negative ? -v : v;
        return true;
    }
    BigNum n;
    for (size_t i = 0; i < d.digits.size(); i += 9) {  // nine digits per step
        size_t len = std::min<size_t>(9, d.digits.size() - i);
        uint32_t chunk = 0, scale = 1;
        for (size_t j = 0; j < len; ++j) {
            chunk = chunk * 10 + uint32_t(d.digits[i + j] - '0');
            scale *= 10;
        }
        n.MulSmall(scale);
        n.AddSmall(chunk);
    }
    if (d.exp10 >= 0) {
        n.MulPow10(unsigned(d.exp10));
        unsigned bits = n.BitLength();
        unsigned lo = bits > 66 ? bits - 66 : 0;
        return RoundToExtended(n.Bits(lo, bits - lo), lo, n.AnyBelow(lo), d.negative, result);
    }
    // digits / 5^k / 2^k: scale the numerator so the quotient has 65 or 66 bits.
    unsigned k = unsigned(-d.exp10);
    BigNum den(1);
    den.MulPow5(k);
    int64_t s = 65 + int64_t(den.BitLength()) - int64_t(n.BitLength());
    if (s > 0)
        n.ShiftLeft(unsigned(s));
    else if (s < 0) {
        // Only when the digits dwarf the divisor: shift the divisor up instead.
        den.ShiftLeft(unsigned(-s));
    }
    UInt128 q = n.DivSmallQuotient(den, 66);
    bool sticky = !n.IsZero();
    return RoundToExtended(q, -s - int64_t(k), sticky, d.negative, result);
}

bool IsBlank(char c) {
    return c == ' ';
}

// The whole text as a number: blanks, the decimal, blanks.
bool ParseText(const char* s, size_t n, char sep, DecimalText& d) {
    size_t pos = 0;
    while (pos < n && IsBlank(s[pos])) ++pos;
    if (!ScanDecimal(s, n, pos, sep, d)) return false;
    while (pos < n && IsBlank(s[pos])) ++pos;
    return pos == n;
}

// The decimal to Currency: four decimals, halves to even, exactly.
bool DecimalToCurrency(const DecimalText& d, Currency& result) {
    if (d.digits.empty()) {
        result = Currency();
        return true;
    }
    int64_t scale = d.exp10 + 4;  // power of ten applied to the digits to get raw units
    const int64_t ndig = int64_t(d.digits.size());
    if (ndig + scale > 19) return false;
    UInt128 v = 0;
    bool up = false;
    if (scale >= 0) {
        for (char c : d.digits) v = v * 10 + unsigned(c - '0');
        for (int64_t i = 0; i < scale; ++i) v *= 10;
    } else {
        int64_t keep = ndig + scale;  // digits that stay in the raw integer
        for (int64_t i = 0; i < keep; ++i) v = v * 10 + unsigned(d.digits[size_t(i)] - '0');
        if (keep >= 0) {
            char next = d.digits[size_t(keep)];
            bool rest = ndig > keep + 1;  // digits has no trailing zeros
            up = next > '5' || (next == '5' && (rest || (v & 1)));
        }
        // keep < 0: below half a raw unit.
        if (up) ++v;
    }
    UInt128 limit = d.negative ? UInt128(INT64_MAX) + 1 : UInt128(INT64_MAX);
    if (v > limit) return false;
    result = Currency::FromRaw(d.negative ? Int64(UInt128(0) - v) : Int64(v));
    return true;
}

}  // namespace

bool TextToFloat(const char* text, void* value, TFloatValue valueType) {
    if (!text) return false;
    DecimalText d;
    if (!ParseText(text, std::strlen(text), DecimalSeparator, d)) return false;
    if (valueType == fvCurrency) {
        Currency c;
        if (!DecimalToCurrency(d, c)) return false;
        *static_cast<Currency*>(value) = c;
        return true;
    }
    long double v;
    if (!DecimalToExtended(d, v)) return false;
    *static_cast<Extended*>(value) = v;
    return true;
}

bool TextToFloat(const AnsiString& text, Extended& value) {
    DecimalText d;
    if (!ParseText(text.data(), text.size(), DecimalSeparator, d)) return false;
    long double v;
    if (!DecimalToExtended(d, v)) return false;
    value = v;
    return true;
}

bool TryStrToFloat(const AnsiString& s, Extended& value) {
    return TextToFloat(s, value);
}

bool TryStrToFloat(const AnsiString& s, double& value) {
    Extended v;
    if (!TextToFloat(s, v)) return false;
    if (std::isinf(static_cast<double>(v))) return false;
    value = static_cast<double>(v);
    return true;
}

bool TryStrToCurr(const AnsiString& s, Currency& value) {
    DecimalText d;
    if (!ParseText(s.data(), s.size(), DecimalSeparator, d)) return false;
    return DecimalToCurrency(d, value);
}

Extended StrToFloat(const AnsiString& s) {
    return zv_numbers::ReadOrRaise<Extended, TryStrToFloat>(s, SInvalidFloat);
}
double StrToFloatDef(const AnsiString& s, double def) {
    return zv_numbers::ReadOrDefault<double, TryStrToFloat>(s, def);
}
Currency StrToCurr(const AnsiString& s) {
    return zv_numbers::ReadOrRaise<Currency, TryStrToCurr>(s, SInvalidFloat);
}
Currency StrToCurrDef(const AnsiString& s, Currency def) {
    return zv_numbers::ReadOrDefault<Currency, TryStrToCurr>(s, def);
}

// Val: leading blanks, then the number with '.' and nothing after it.
void Val(const AnsiString& s, Extended& value, Integer& code) {
    value = 0;
    size_t pos = 0;
    while (pos < s.size() && IsBlank(s[pos])) ++pos;
    DecimalText d;
    if (!ScanDecimal(s.data(), s.size(), pos, '.', d) || pos != s.size()) {
        code = Integer(pos + 1);
        return;
    }
    long double v;
    if (!DecimalToExtended(d, v)) {
        code = Integer(s.size() + 1);
        return;
    }
    value = v;
    code = 0;
}

void Val(const AnsiString& s, double& value, Integer& code) {
    Extended v;
    Val(s, v, code);
    if (code == 0 && std::isinf(static_cast<double>(v))) {
        code = Integer(s.size() + 1);
        v = 0;
    }
    value = code == 0 ? static_cast<double>(v) : 0.0;
}
