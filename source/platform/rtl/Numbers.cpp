// Integers and their texts, Val's integer forms, and the rounding routines.
#include "platform/rtl/Numbers.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NumbersTry.h"
#include "platform/rtl/ResStrings.h"

namespace {

// Nibbles go into buf lowest first and are read back in reverse. The do-while gives zero one
// digit, and 16 slots hold the longest UInt64.
AnsiString Hex(UInt64 v, Integer digits) {
    char buf[16];
    int n = 0;
    do {
        buf[n++] = "0123456789ABCDEF"[v & 15];
        v >>= 4;
    } while (v);
    AnsiString s;
    // The test keeps the size_t subtraction from wrapping, since n is at most 16 and the width is
    // capped at 64. For 0xAB with digits 4, n is 2, so two zeros precede "AB".
    if (digits > n) s.assign(size_t(std::min(digits, 64)) - size_t(n), '0');
    while (n > 0) s += buf[--n];
    return s;
}

// The platform's Val over a 64-bit accumulator; bits is 32 or 64. Answers the code.
//   [blanks] [+|-] [$ | x | X | 0x | 0X] digits
// Hex takes the full unsigned width (so "$FFFFFFFF" is -1 as an Integer); decimal must fit
// the signed range. An overflow found at a digit reports that digit; one found at the end
// reports the position after the text.
Integer ValInteger(const AnsiString& s, int bits, Int64& result) {
    result = 0;
    const size_t n = s.size();
    size_t i = 0;
    while (i < n && s[i] == ' ') ++i;
    // An empty or all-blank text reports one past its end, so "" gives 1.
    if (i >= n) return Integer(i + 1);
    bool negative = false;
    if (s[i] == '-' || s[i] == '+') {
        negative = s[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < n && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // A sign or prefix with nothing after it fails here: "$" gives 2.
    if (i >= n) return Integer(i + 1);
    const UInt64 unsignedMax = bits == 32 ? 0xFFFFFFFFull : ~0ull;
    UInt64 v = 0;
    if (hex) {
        for (; i < n; ++i) {
            char c = s[i];
            unsigned d;
            if (c >= '0' && c <= '9')
                d = unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                d = unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                d = unsigned(c - 'A' + 10);
            else
                return Integer(i + 1);
            // Tested before the shift, which would otherwise push set bits out of the width.
            // Leading zeros leave v at 0, so they never trip it.
            if (v > (unsignedMax >> 4)) return Integer(i + 1);
            v = (v << 4) | d;
        }
        UInt64 sv = negative ? UInt64(0) - v : v;
        // Going through Cardinal and then Integer sign-extends the 32-bit pattern into the Int64.
        result = bits == 32 ? Int64(Integer(Cardinal(sv))) : Int64(sv);
        return 0;
    }
    // The negative side reaches one further: 2147483648 against 2147483647 for 32 bits.
    const UInt64 limit = negative ? (unsignedMax >> 1) + 1 : unsignedMax >> 1;
    for (; i < n; ++i) {
        char c = s[i];
        if (c < '0' || c > '9') return Integer(i + 1);
        // Keeps v * 10 + 9 within UInt64, but v may still end slightly above limit, hence the
        // check after the loop. As an Integer, "2147483648" passes here with v = 214748364 and
        // fails there with code 11.
        if (v > limit / 10) return Integer(i + 1);
        v = v * 10 + unsigned(c - '0');
    }
    if (v > limit) return Integer(n + 1);
    // Negating as unsigned lets the lowest Int64 through without signed overflow.
    result = negative ? Int64(UInt64(0) - v) : Int64(v);
    return 0;
}

// Val and TryStrToInt of the integer type T (32 or 64 bits).
template <class T>
void ValOf(const AnsiString& s, T& value, Integer& code) {
    Int64 v;
    code = ValInteger(s, int(8 * sizeof(T)), v);
    value = code == 0 ? T(v) : 0;
}

// Unlike ValOf, leaves value untouched on failure.
template <class T>
bool TryIntOf(const AnsiString& s, T& value) {
    Int64 v;
    if (ValInteger(s, int(8 * sizeof(T)), v) != 0) return false;
    value = T(v);
    return true;
}

[[noreturn]] void InvalidOp() {
    throw EInvalidOp(SInvalidOp);
}

constexpr long double kTwo63 = 9223372036854775808.0L;

// NaN needs its own test because it fails both comparisons. The upper bound is exclusive and the
// lower inclusive, matching Int64's range, so the cast is always defined.
Int64 ToInt64Checked(long double x) {
    if (std::isnan(x) || x >= kTwo63 || x < -kTwo63) InvalidOp();
    return static_cast<Int64>(x);
}

}  // namespace

AnsiString IntToStr(Integer value) {
    return std::to_string(value);
}
AnsiString IntToStr(Int64 value) {
    return std::to_string(value);
}

AnsiString IntToHex(Integer value, Integer digits) {
    // The Cardinal cast stops sign extension: -1 gives eight F digits, not sixteen.
    return Hex(Cardinal(value), digits);
}
AnsiString IntToHex(Int64 value, Integer digits) {
    return Hex(UInt64(value), digits);
}

void Val(const AnsiString& s, Integer& value, Integer& code) {
    ValOf(s, value, code);
}
void Val(const AnsiString& s, Int64& value, Integer& code) {
    ValOf(s, value, code);
}

bool TryStrToInt(const AnsiString& s, Integer& value) {
    return TryIntOf(s, value);
}
bool TryStrToInt64(const AnsiString& s, Int64& value) {
    return TryIntOf(s, value);
}

Integer StrToInt(const AnsiString& s) {
    return zv_numbers::ReadOrRaise<Integer, TryStrToInt>(s, SInvalidInteger);
}
Int64 StrToInt64(const AnsiString& s) {
    return zv_numbers::ReadOrRaise<Int64, TryStrToInt64>(s, SInvalidInteger);
}
Integer StrToIntDef(const AnsiString& s, Integer def) {
    return zv_numbers::ReadOrDefault<Integer, TryStrToInt>(s, def);
}
Int64 StrToInt64Def(const AnsiString& s, Int64 def) {
    return zv_numbers::ReadOrDefault<Int64, TryStrToInt64>(s, def);
}

Int64 Round(Extended x) {
    if (std::isnan(x)) InvalidOp();
    Extended t = std::trunc(x);
    // For -3.5, t is -3 and f is -0.5; t is odd, so the result is -4, while -2.5 stays at -2. An
    // infinite x makes f NaN, t stays infinite, and ToInt64Checked raises.
    Extended f = x - t;  // exact
    if (f > 0.5L || (f == 0.5L && std::fmod(t, 2.0L) != 0))
        t += 1;
    else if (f < -0.5L || (f == -0.5L && std::fmod(t, 2.0L) != 0))
        t -= 1;
    return ToInt64Checked(t);
}

Int64 Trunc(Extended x) {
    return ToInt64Checked(std::trunc(x));
}

Extended Int(Extended x) {
    return std::trunc(x);
}

Extended Frac(Extended x) {
    // Infinity minus infinity would silently give NaN; a NaN argument passes through as NaN.
    if (std::isinf(x)) InvalidOp();
    return x - std::trunc(x);
}
