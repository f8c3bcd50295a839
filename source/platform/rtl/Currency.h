// Currency: the platform's fixed-point money type, a signed 64-bit count of ten-thousandths
// (four decimals, range about +-922 337 203 685 477,5807).
//
// Construction from an integer is exact; from a floating value it rounds to the nearest
// ten-thousandth, halves to even, as the platform's FPU store does. A value outside the
// range raises EInvalidOp (the platform's fault on an out-of-range integer store); so does
// the result of an operation that does not fit. Division by zero raises EZeroDivide (0/0:
// EInvalidOp). Products and quotients are computed exactly and rounded once, halves to even.
// No state.
#pragma once

#include <type_traits>

#include "platform/rtl/Types.h"

class Currency {
public:
    constexpr Currency() = default;
    // Integral values: n units (not raw ten-thousandths).
    template <typename T,
              std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    Currency(T n) {
        if constexpr (std::is_unsigned_v<T>)
            value_ = FromUnsigned(static_cast<UInt64>(n));
        else
            value_ = FromInteger(static_cast<Int64>(n));
    }
    Currency(float v) : value_(FromFloat(v)) {}
    Currency(double v) : value_(FromFloat(v)) {}
    Currency(long double v) : value_(FromFloat(v)) {}

    // The raw count of ten-thousandths.
    static constexpr Currency FromRaw(Int64 raw) {
        Currency c;
        c.value_ = raw;
        return c;
    }
    constexpr Int64 Raw() const { return value_; }

    Extended ToExtended() const { return static_cast<Extended>(value_) / 10000.0L; }
    double ToDouble() const { return static_cast<double>(ToExtended()); }
    explicit operator Extended() const { return ToExtended(); }
    explicit operator double() const { return ToDouble(); }

    Currency operator-() const;
    Currency operator+() const { return *this; }
    Currency& operator+=(const Currency& o);
    Currency& operator-=(const Currency& o);
    Currency& operator*=(const Currency& o);
    Currency& operator/=(const Currency& o);

    friend Currency operator+(Currency a, const Currency& b) { return a += b; }
    friend Currency operator-(Currency a, const Currency& b) { return a -= b; }
    friend Currency operator*(Currency a, const Currency& b) { return a *= b; }
    friend Currency operator/(Currency a, const Currency& b) { return a /= b; }

    friend constexpr bool operator==(const Currency& a, const Currency& b) {
        return a.value_ == b.value_;
    }
    friend constexpr auto operator<=>(const Currency& a, const Currency& b) {
        return a.value_ <=> b.value_;
    }

private:
    static Int64 FromInteger(Int64 n);
    static Int64 FromUnsigned(UInt64 n);
    static Int64 FromFloat(long double v);

    Int64 value_ = 0;
};

constexpr Currency MinCurrency = Currency::FromRaw(INT64_MIN);
constexpr Currency MaxCurrency = Currency::FromRaw(INT64_MAX);
