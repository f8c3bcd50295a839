/*
 * Does the money arithmetic on raw counts of ten-thousandths. Operands are widened to 128 bits, so
 * no intermediate result overflows; products and quotients are rounded once, and a single range
 * check narrows the result back to 64 bits or raises. The stored value is assigned only after that
 * check, so a failed operation leaves it unchanged.
 */
#include "platform/rtl/Currency.h"

#include <cmath>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ResStrings.h"

namespace {
using Int128 = __int128;
using UInt128 = unsigned __int128;

constexpr Int64 kScale = 10000;

[[noreturn]] void InvalidOp() {
    throw EInvalidOp(SInvalidOp);
}

Int64 Fit(Int128 v) {
    if (v > Int128(INT64_MAX) || v < Int128(INT64_MIN)) InvalidOp();
    return static_cast<Int64>(v);
}

// n / d rounded to the nearest integer, halves to even; d > 0.
Int128 DivRoundEven(Int128 n, Int128 d) {
    Int128 q = n / d, r = n % d;
    if (r == 0) return q;
    bool neg = r < 0;
    UInt128 twice = UInt128(neg ? -r : r) * 2;
    // Doubling the remainder finds the half without a fraction: 25 / 10 stays 2, 35 / 10 becomes
    // 4, and -35 / 10 becomes -4.
    if (twice > UInt128(d) || (twice == UInt128(d) && (q & 1) != 0)) q += neg ? -1 : 1;
    return q;
}
}  // namespace

Int64 Currency::FromInteger(Int64 n) {
    return Fit(Int128(n) * kScale);
}

Int64 Currency::FromUnsigned(UInt64 n) {
    return Fit(Int128(n) * kScale);
}

// The value times 10^4, exactly, then one rounding: v = m * 2^e with a 64-bit m.
Int64 Currency::FromFloat(long double v) {
    if (!std::isfinite(v)) InvalidOp();
    if (v == 0) return 0;
    bool neg = v < 0;
    int e = 0;
    long double f = std::frexp(neg ? -v : v, &e);  // f in [0.5, 1)
    // Values from 2^64 up can never fit, and stopping here keeps the shifts below in range.
    if (e > 64) InvalidOp();
    UInt128 m = static_cast<UInt128>(std::ldexp(f, 64));  // exact: 64 significant bits
    e -= 64;
    UInt128 p = m * kScale;  // < 2^78
    UInt128 q;
    if (e >= 0) {
        q = p << e;  // e <= 0 here in practice, since m has 64 bits and v < 2^64
    } else if (e <= -100) {
        q = 0;  // below half a ten-thousandth
    } else {
        int sh = -e;
        q = sh >= 128 ? 0 : p >> sh;
        UInt128 rem = sh >= 128 ? p : p - (q << sh);
        UInt128 half = UInt128(1) << (sh - 1);
        if (rem > half || (rem == half && (q & 1) != 0)) ++q;
    }
    // The negative side reaches one further, to 2^63, hence the negation in 128 bits.
    if (q > UInt128(INT64_MAX) + (neg ? 1 : 0)) InvalidOp();
    return neg ? static_cast<Int64>(-Int128(q)) : static_cast<Int64>(q);
}

Currency Currency::operator-() const {
    return FromRaw(Fit(-Int128(value_)));
}

Currency& Currency::operator+=(const Currency& o) {
    value_ = Fit(Int128(value_) + o.value_);
    return *this;
}

Currency& Currency::operator-=(const Currency& o) {
    value_ = Fit(Int128(value_) - o.value_);
    return *this;
}

Currency& Currency::operator*=(const Currency& o) {
    // 1.5 * 0.0003 is 15000 * 3 = 45000, a tie at 4.5, which gives 4, or 0.0004.
    value_ = Fit(DivRoundEven(Int128(value_) * o.value_, kScale));
    return *this;
}

Currency& Currency::operator/=(const Currency& o) {
    if (o.value_ == 0) {
        if (value_ == 0) InvalidOp();
        throw EZeroDivide(SZeroDivide);
    }
    Int128 n = Int128(value_) * kScale, d = o.value_;
    // DivRoundEven needs a positive divisor, so the sign moves to the numerator.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    value_ = Fit(DivRoundEven(n, d));
    return *this;
}
