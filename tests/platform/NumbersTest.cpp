/*
 * Checks the conversions between numbers and text, and the rounding routines, against fixed tables
 * and against the C library. The tables pin exact output, error positions and fallback values. The
 * random tests build values from fixed seeds, so a failure repeats on the next run, and take the
 * expected answer from strtold or printf after turning the point into a comma. Most of the float
 * tests read global format settings: they expect a decimal comma and 0xA0 between thousands unless
 * a test sets its own, so settings changed by one test must not reach the next.
 */
#include <quadmath.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "common/TestText.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"

namespace {

// One byte, 0xA0, expected between groups of thousands. An ordinary blank would not compare equal,
// and the float parser is expected to refuse it inside a number.
const AnsiString kNbsp = "\xA0";

// The C library in the "C" locale (the test process never sets another) is the oracle:
// glibc's strtold is correctly rounded and its printf prints exact digits.
long double COracleParse(const std::string& text, bool& overflow) {
    // strtold sets errno only on trouble and does not clear it, so an old ERANGE would pass for an
    // overflow. ERANGE may also be set on underflow, hence the extra test for infinity: "1e-5000"
    // must not count as overflow.
    errno = 0;
    long double v = std::strtold(text.c_str(), nullptr);
    overflow = errno == ERANGE && std::isinf(v);
    return v;
}

// Replaces each point in its own copy of the text, so the caller's string keeps the point form
// that strtold needs.
AnsiString Comma(std::string s) {
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

// Plain == holds 0.0 and -0.0 equal, so the sign bit is compared as well. A NaN equals nothing,
// itself included, so the result is false for it.
bool SameBits(long double a, long double b) {
    return a == b && std::signbit(a) == std::signbit(b);
}

// ---- integers -------------------------------------------------------------------------

TEST(Numbers, IntegerTexts) {
    EXPECT_EQ(IntToStr(0), "0");
    // Written as a subtraction because 2147483648 does not fit an int: the literal would take a
    // wider type and could pick another overload.
    EXPECT_EQ(IntToStr(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(IntToStr(Int64(INT64_MIN)), "-9223372036854775808");
    // This value lies above the 32-bit signed range. Passed through an Integer it would come out
    // as -294967296.
    EXPECT_EQ(IntToStr(size_t(4000000000u)), "4000000000");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    // The second argument is a minimum width: three digits stay three although one was asked for,
    // while 255 with width 4 is padded to 00FF.
    EXPECT_EQ(IntToHex(0xABC, 1), "ABC");
    // A negative number prints as its two's complement in the width of its type: eight digits for
    // an Integer, sixteen for an Int64.
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
    EXPECT_EQ(IntToHex(Int64(-1), 0), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(IntToHex(Int64(0x123456789), 12), "000123456789");
}

// A code of 0 means the whole text was taken. Otherwise it is the 1-based position of the
// character that stopped the parse, or the length plus one when the text ended too early or the
// finished number is out of range.
struct ValIntCase {
    const char* text;
    Integer value;
    Integer code;
};

TEST(Numbers, ValIntegerValuesAndErrorPositions) {
    // Overflow shows up at two places. In "99999999999" nine digits fit and the tenth does not, so
    // the code is 10. "2147483648" is only one too large, which is reported after its ten digits,
    // as 11. Hexadecimal texts may fill all 32 bits, so $FFFFFFFF is -1, while a ninth digit fails
    // at position 10. Leading blanks are skipped, but a tab or a trailing blank is an error.
    const ValIntCase cases[] = {
        {"123", 123, 0},
        {"   123", 123, 0},
        {"+5", 5, 0},
        {"-0", 0, 0},
        {"$FF", 255, 0},
        {"$ff", 255, 0},
        {"0x1F", 31, 0},
        {"X10", 16, 0},
        {"-$10", -16, 0},
        {"$FFFFFFFF", -1, 0},
        {"2147483647", 2147483647, 0},
        {"-2147483648", -2147483647 - 1, 0},
        {"", 0, 1},
        {"   ", 0, 4},
        {"-", 0, 2},
        {"$", 0, 2},
        {"123 ", 0, 4},
        {"12a4", 0, 3},
        {"1.5", 0, 2},
        {"\t1", 0, 1},
        {"$1G", 0, 3},
        {"$100000000", 0, 10},
        {"2147483648", 0, 11},
        {"-2147483649", 0, 12},
        {"99999999999", 0, 10},
    };
    for (const ValIntCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The odd starting values show whether Val writes both outputs: a failed parse must set
        // the value to 0, not leave 77 there.
        Integer v = 77, code = 77;
        Val(c.text, v, code);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(v, c.value);
        Integer t = 0;
        EXPECT_EQ(TryStrToInt(c.text, t), c.code == 0);
        // No valid row has the value -7, so getting it back can only mean that the default was
        // used.
        EXPECT_EQ(StrToIntDef(c.text, -7), c.code == 0 ? c.value : -7);
    }
}

// The same position rules at 64 bits. "9223372036854775808" has 19 digits and is one too large,
// giving 20; the hexadecimal text with 17 digits fails on its last one, character 18. 4294967296
// shows that nothing is cut to 32 bits on the way.
TEST(Numbers, ValInt64Range) {
    struct Case {
        const char* text;
        Int64 value;
        Integer code;
    } cases[] = {
        {"9223372036854775807", INT64_MAX, 0}, {"-9223372036854775808", INT64_MIN, 0},
        {"$FFFFFFFFFFFFFFFF", -1, 0},          {"4294967296", 4294967296LL, 0},
        {"9223372036854775808", 0, 20},        {"$10000000000000000", 0, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Int64 v = 5;
        Integer code = 5;
        Val(c.text, v, code);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(v, c.value);
    }
}

TEST(Numbers, StrToIntRaisesWithTheText) {
    EXPECT_EQ(StrToInt(" -42"), -42);
    EXPECT_EQ(StrToInt64("$7FFFFFFFFFFFFFFF"), INT64_MAX);
    try {
        StrToInt("12x");
        // Reached only if StrToInt returns. Without it a missing exception would let the test
        // pass, since the message check sits in the handler.
        ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'12x' is not a valid integer value");
    }
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
    EXPECT_EQ(StrToInt64Def("", 9), 9);
}

// ---- rounding -------------------------------------------------------------------------

TEST(Numbers, RoundHalvesToEven) {
    // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The large values need the
    // 64-bit mantissa of Extended: 4503599627370497.5 has no exact double, and
    // 9223372036854775806.5 is a true tie just below the Int64 limit that must fall to the even
    // ...806.
    const struct {
        Extended x;
        Int64 expected;
    } cases[] = {
        {0.5L, 0},
        {1.5L, 2},
        {2.5L, 2},
        {3.5L, 4},
        {-0.5L, 0},
        {-1.5L, -2},
        {-2.5L, -2},
        {2.4999999L, 2},
        {2.5000001L, 3},
        {-2.5000001L, -3},
        {0.49999999999999999995L, 0},
        {4503599627370497.5L, 4503599627370498},
        {9223372036854775806.5L, INT64_MAX - 1},
        {9223372036854775807.0L, INT64_MAX},
        {-9223372036854775808.0L, INT64_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.x));
        EXPECT_EQ(Round(c.x), c.expected);
    }
}

TEST(Numbers, TruncIntFracAndTheirFaults) {
    EXPECT_EQ(Trunc(-2.7L), -2);
    EXPECT_EQ(Trunc(2.9999L), 2);
    // Int and Frac both keep the sign and cut toward zero, so the two parts add up to the number:
    // -2.75 splits into -2 and -0.75.
    EXPECT_EQ(Int(-2.7L), -2.0L);
    EXPECT_EQ(Frac(-2.75L), -0.75L);
    EXPECT_EQ(Frac(3.0L), 0.0L);
    EXPECT_THROW(Round(9223372036854775808.0L), EInvalidOp);
    // Extended holds this value exactly, one below INT64_MIN. As a double it would round to
    // -9223372036854775808, which is in range, and the fault would be lost.
    EXPECT_THROW(Round(-9223372036854775809.0L), EInvalidOp);
    EXPECT_THROW(Round(NAN), EInvalidOp);
    EXPECT_THROW(Trunc(1e19L), EInvalidOp);
    EXPECT_THROW(Trunc(-INFINITY), EInvalidOp);
    EXPECT_THROW(Frac(INFINITY), EInvalidOp);
}

// ---- float to text --------------------------------------------------------------------

TEST(Numbers, FloatToStrInRussianSettings) {
    // Numbers are rounded to 15 significant digits and trailing zeros dropped, which is why 0.1 +
    // 0.2 gives 0,3. Plain notation covers up to 15 integer digits and values from 0.0001 upward;
    // outside that the exponent form is used. So 123456789012345 stays plain, while 1E15, with 16
    // integer digits, does not.
    const struct {
        const char* name;
        Extended value;
        AnsiString expected;
    } cases[] = {
        {"zero", 0.0L, "0"},
        {"negative zero", -0.0L, "0"},
        {"half", 1.5, "1,5"},
        {"negative", -1234.5, "-1234,5"},
        {"sum of doubles", 0.1 + 0.2, "0,3"},
        {"third", 1.0 / 3, "0,333333333333333"},
        {"two thirds rounds up", 2.0 / 3, "0,666666666666667"},
        {"fifteen integer digits", 123456789012345.0, "123456789012345"},
        {"sixteen integer digits", 1234567890123456.0, "1,23456789012346E15"},
        {"1e15 is scientific", 1e15, "1E15"},
        {"1e20", 1e20, "1E20"},
        {"0.0001 stays fixed", 0.0001, "0,0001"},
        {"negative 0.0001 stays fixed", -0.0001, "-0,0001"},
        {"just below 0.0001 is scientific", 0.00009999, "9,999E-5"},
        {"0.00005 is scientific", 0.00005, "5E-5"},
        {"0.00001 is scientific", 0.00001, "1E-5"},
        {"0.000001 is scientific", 0.000001, "1E-6"},
        {"small with digits", -1.25e-10, "-1,25E-10"},
        {"largest double", 1.7976931348623157e308, "1,79769313486232E308"},
        {"smallest double", 4.9406564584124654e-324, "4,94065645841247E-324"},
        {"extended beyond double", 1e4000L, "1E4000"},
        {"infinity", INFINITY, "INF"},
        {"minus infinity", -INFINITY, "-INF"},
        {"not a number", NAN, "NAN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FloatToStr(c.value), c.expected);
    }
}

TEST(Numbers, FloatToStrFFormats) {
    const AnsiString rub = " р."_a;
    // Precision counts significant digits; digits means decimals for the fixed, number and
    // currency formats, and the least number of exponent digits for the others. Rounding must
    // happen once, at the coarser of the two limits. The double 1.005 is really
    // 1.00499999999999989, so two decimals give 1,00; rounding to 15 digits first would make it
    // 1.005 and then 1,01. Ties here go away from zero, unlike in Round: 1234.5 gives 1235.
    const struct {
        const char* name;
        Extended value;
        TFloatFormat format;
        Integer precision, digits;
        AnsiString expected;
    } cases[] = {
        {"general with exponent digits", 1e20, ffGeneral, 15, 3, "1E020"},
        {"general precision", 3.14159, ffGeneral, 3, 0, "3,14"},
        {"general 0.0001 fixed", 0.0001, ffGeneral, 15, 0, "0,0001"},
        {"general below 0.0001 scientific", 0.00005, ffGeneral, 15, 0, "5E-5"},
        {"general rounding up to 0.0001 fixed", 0.000099999, ffGeneral, 3, 0, "0,0001"},
        {"precision below 2 counts as 2", 3.14159, ffGeneral, 1, 0, "3,1"},
        {"exponent", 1234.5, ffExponent, 8, 2, "1,2345000E+03"},
        {"exponent of zero", 0.0L, ffExponent, 4, 0, "0,000E+0"},
        {"exponent negative power", 0.00123, ffExponent, 3, 4, "1,23E-0003"},
        {"fixed", 1234.5678, ffFixed, 15, 2, "1234,57"},
        {"fixed pads decimals", 2.0, ffFixed, 15, 4, "2,0000"},
        {"fixed below one", -0.05, ffFixed, 15, 1, "-0,1"},
        {"fixed no decimals", 1234.5, ffFixed, 15, 0, "1235"},
        {"fixed precision limits digits", 1.23456789, ffFixed, 4, 6, "1,235000"},
        {"fixed too wide is scientific", 1e20, ffFixed, 15, 2, "1,00000000000000E+20"},
        {"fixed half away from zero", -0.125, ffFixed, 15, 2, "-0,13"},
        {"extended 1.005 rounds up", 1.005L, ffFixed, 15, 2, "1,01"},
        {"double 1.005 rounds down", 1.005, ffFixed, 15, 2, "1,00"},
        {"number groups", 1234567.891, ffNumber, 15, 2, "1" + kNbsp + "234" + kNbsp + "567,89"},
        {"number small", 999.0, ffNumber, 15, 0, "999"},
        {"number negative", -1234.0, ffNumber, 15, 1, "-1" + kNbsp + "234,0"},
        {"currency", 1234.5, ffCurrency, 15, 2, "1" + kNbsp + "234,50" + rub},
        {"currency negative", -0.5, ffCurrency, 15, 2, "-0,50" + rub},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.expected);
    }
}

TEST(Numbers, CurrencyPlacementFollowsTheSettings) {
    // CurrencyString and the two format numbers are globals, and other tests rely on their usual
    // values. The guard is held for the whole test so that the changes end with it.
    TFormatSettingsGuard guard;
    CurrencyString = "$";
    // The index is the CurrencyFormat value: 0 and 1 put the sign directly before or after the
    // amount, 2 and 3 add a blank.
    const char* positive[] = {"$1,50", "1,50$", "$ 1,50", "1,50 $"};
    for (Byte f = 0; f < 4; ++f) {
        CurrencyFormat = f;
        // Byte is a character-sized type, so it is turned into an int to print as a number in the
        // failure text.
        EXPECT_EQ(FloatToStrF(1.5, ffCurrency, 15, 2), positive[f]) << "format " << int(f);
    }
    // Indexed by NegCurrFormat, 0 to 15, so the order of the entries matters. Formats 0, 4, 14 and
    // 15 show the negative amount in parentheses, the others with a minus sign at varying places.
    const char* negative[] = {"($1,50)", "-$1,50",  "$-1,50",   "$1,50-",  "(1,50$)", "-1,50$",
                              "1,50-$",  "1,50$-",  "-1,50 $",  "-$ 1,50", "1,50 $-", "$ 1,50-",
                              "$ -1,50", "1,50- $", "($ 1,50)", "(1,50 $)"};
    for (Byte f = 0; f < 16; ++f) {
        NegCurrFormat = f;
        EXPECT_EQ(FloatToStrF(-1.5, ffCurrency, 15, 2), negative[f])
            << "negative format " << int(f);
    }
}

// 18 significant digits are exact decimal digits rounded halves to even, which is what
// glibc's printf gives: compare over random doubles and extended values.
TEST(Numbers, EighteenDigitsMatchPrintf) {
    std::mt19937_64 rng(20261227);
    for (int i = 0; i < 3000; ++i) {
        long double x;
        // Setting the top bit of the random integer fills the whole 64-bit mantissa. Scaling by
        // 2^-63 then brings it to between 1 and 2, and the remaining exponent, -27 to 69 here,
        // sets the magnitude.
        if (i % 3 == 2) {
            // Everyday magnitudes, 1e-8 to 1e21, where the conversion takes its short path.
            x = std::ldexp(static_cast<long double>(rng() | (1ull << 63)),
                           int(rng() % 97) - 27 - 63);
            // Half of these values are cut to double precision, so that short and full mantissas
            // are both tried.
            if (rng() & 1) x = static_cast<double>(x);
        } else if (i % 3 == 1) {
            uint64_t bits = rng();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            // Random bits can also spell an infinity or a NaN, which have no digits to compare.
            if (!std::isfinite(d)) continue;
            x = d;
        } else {
            // Binary exponents from -16000 to 15999 stay inside the normal range of Extended, so
            // no value here becomes zero or infinite.
            x = std::ldexp(static_cast<long double>(rng() | (1ull << 63)),
                           int(rng() % 32000) - 16000 - 63);
            if (rng() & 1) x = -x;
        }
        char buf[64];
        // One digit before the point and 17 after it make the 18 significant digits asked for
        // below.
        std::snprintf(buf, sizeof buf, "%.17Le", x);
        // "d.ddde+X" -> "d,dddE+000X"
        std::string s = buf;
        size_t e = s.find('e');
        // Skips the 'e' and its sign, which is put back from s[e + 1]. The exponent is then filled
        // to four digits, so "e+05" becomes "E+0005", matching the digits argument of 4.
        std::string mant = s.substr(0, e), ex = s.substr(e + 2);
        while (ex.size() < 4) ex.insert(0, "0");
        std::string expected = Comma(mant) + "E" + s[e + 1] + ex;
        ASSERT_EQ(FloatToStrF(x, ffExponent, 18, 4), expected) << "value " << buf;
    }
}

// 17 significant digits identify a double: the text must parse back to the same value.
TEST(Numbers, DoubleRoundTripsThroughSeventeenDigits) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 2000; ++i) {
        uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(d)) continue;
        AnsiString text = FloatToStrF(d, ffExponent, 17, 0);
        // A double, so that the text is rounded to double precision on the way back; the exact
        // comparison below depends on that.
        double back = 0;
        ASSERT_TRUE(TryStrToFloat(text, back)) << text;
        ASSERT_EQ(back, d) << text;
        // FloatToStr must agree with the general format at 15 digits. Fifteen digits need not give
        // d back, so the two texts are compared with each other and not with d.
        EXPECT_EQ(StrToFloat(FloatToStr(d)), StrToFloat(FloatToStrF(d, ffGeneral, 15, 0)));
    }
}

// ---- text to float --------------------------------------------------------------------

TEST(Numbers, TextToFloatAcceptsAndRefuses) {
    // Blanks may surround a number but not split it, and a digit is required both in the mantissa
    // and after an exponent mark. Too small a number becomes zero and is accepted; too large a one
    // is refused. The largest Extended is about 1.18973149535723176502e4932: the text ending in
    // 515 lies more than half a step above it and fails, while the one ending in 502 is checked
    // below to give LDBL_MAX.
    const struct {
        const char* name;
        AnsiString text;
        bool ok;
        Extended value;
    } cases[] = {
        {"integer", "42", true, 42},
        {"comma decimal", "1,5", true, 1.5L},
        {"blanks around", "  -2,25  ", true, -2.25L},
        {"leading separator", ",5", true, 0.5L},
        {"trailing separator", "5,", true, 5},
        {"exponent", "1,5E3", true, 1500},
        {"lower exponent with sign", "25e-1", true, 2.5L},
        {"plus sign", "+7", true, 7},
        {"negative zero", "-0", true, -0.0L},
        {"tiny underflows to zero", "1e-5000", true, 0},
        {"point is not the separator", "1.5", false, 0},
        {"thousands not accepted", "1" + kNbsp + "000", false, 0},
        {"empty", "", false, 0},
        {"blank", "   ", false, 0},
        {"sign only", "-", false, 0},
        {"separator only", ",", false, 0},
        {"exponent without digits", "1E", false, 0},
        {"exponent sign without digits", "1E+", false, 0},
        {"trailing letter", "1,5x", false, 0},
        {"embedded blank", "1 5", false, 0},
        {"overflow", "1e5000", false, 0},
        {"just above the largest", "1,18973149535723176515e4932", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Extended v = 99;
        ASSERT_EQ(TryStrToFloat(c.text, v), c.ok);
        if (c.ok) {
            // An ordinary comparison would let "-0" come back as plain zero.
            EXPECT_TRUE(SameBits(v, c.value)) << static_cast<double>(v);
        }
        EXPECT_EQ(StrToFloatDef(c.text, 3), c.ok ? c.value : 3);
    }
    EXPECT_EQ(StrToFloat("1,18973149535723176502e4932"), LDBL_MAX);
    try {
        StrToFloat("abc");
        ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'abc' is not a valid floating point value");
    }
}

TEST(Numbers, TextToFloatIsCorrectlyRoundedOnRandomTexts) {
    std::mt19937_64 rng(42);
    for (int i = 0; i < 3000; ++i) {
        // Between 1 and 30 digits, so some texts carry more than a 64-bit mantissa can hold and
        // must be rounded. Leading zeros are possible, and a single digit gives a text such as
        // "7.e5", with nothing after the separator.
        int ndig = 1 + int(rng() % 30);
        std::string digits;
        for (int k = 0; k < ndig; ++k) digits += char('0' + rng() % 10);
        int exp;
        switch (i % 3) {
            case 0:
                exp = int(rng() % 60) - 30;
                break;  // everyday magnitudes
            case 1:
                exp = int(rng() % 700) - 350;
                break;  // the double range
            default:
                // Exponents run from -4990 to 4959, past both ends of the Extended range, so
                // overflow and underflow occur too.
                exp = int(rng() % 9950) - 4990;
                break;  // the whole Extended range
        }
        std::string c = digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(exp);
        bool overflow = false;
        long double expected = COracleParse(c, overflow);
        Extended got = 0;
        bool ok = TryStrToFloat(Comma(c), got);
        // Overflow is the one reason for refusal here; a text that underflows must still be
        // accepted with the oracle's value.
        ASSERT_EQ(ok, !overflow) << c;
        if (ok) {
            ASSERT_TRUE(SameBits(got, expected)) << c;
        }
    }
}

// The hard inputs are the exact midpoints between neighbouring Extended values, and texts
// a hair above or below them: binary128 holds every such midpoint exactly and libquadmath
// prints it exactly.
TEST(Numbers, TextToFloatRoundsMidpointsToEven) {
    std::mt19937_64 rng(99);
    for (int i = 0; i < 240; ++i) {
        long double x;
        int range = i % 4;
        // The forced top bit gives a full 64-bit mantissa, so the next value up differs by one
        // unit in the last place.
        uint64_t mant = rng() | (1ull << 63);
        if (range == 0)
            x = std::ldexp(static_cast<long double>(mant), int(rng() % 128) - 64 - 63);
        else if (range == 1)
            x = std::ldexp(static_cast<long double>(mant), int(rng() % 2000) - 1000 - 63);
        else if (range == 2)
            x = std::ldexp(static_cast<long double>(mant >> (rng() % 60)), -16445);  // subnormal
        else
            x = std::ldexp(static_cast<long double>(mant), int(rng() % 100) + 16280 - 63);
        long double next = std::nextafter(x, INFINITY);
        if (std::isinf(next)) continue;
        __float128 mid = (__float128(x) + __float128(next)) / 2;
        // A subnormal midpoint has about 11 500 significant digits.
        std::vector<char> buf(13000);
        // Asking for 12000 decimals leaves room beyond the longest expansion, so printf cuts
        // nothing off and the text is the midpoint itself, not a rounded neighbour.
        quadmath_snprintf(buf.data(), buf.size(), "%.12000Qe", mid);
        std::string exact = buf.data();
        // Trim the exact expansion's trailing zeros to keep the text short.
        size_t e = exact.find('e');
        // The exponent part keeps its 'e', so it can be appended unchanged to each altered
        // mantissa.
        std::string mantissa = exact.substr(0, e), expo = exact.substr(e);
        while (mantissa.back() == '0') mantissa.pop_back();
        if (mantissa.back() == '.') mantissa.pop_back();
        // The midpoint, a hair above it, and a hair below it (its last digit cut off).
        const std::string texts[] = {mantissa + expo, mantissa + "000001" + expo,
                                     mantissa.substr(0, mantissa.size() - 1) + expo};
        // The three texts differ only far out in their digits, yet may round to different
        // neighbours. A parser that drops the tail would treat them alike.
        for (const std::string& t : texts) {
            bool overflow = false;
            long double expected = COracleParse(t, overflow);
            Extended got = 0;
            ASSERT_TRUE(TryStrToFloat(Comma(t), got)) << t;
            ASSERT_TRUE(SameBits(got, expected)) << t.substr(0, 80);
        }
        // The midpoint itself goes to the even neighbour.
        Extended got = 0;
        ASSERT_TRUE(TryStrToFloat(Comma(texts[0]), got));
        uint64_t gotMant;
        // On x86 the first eight bytes of an Extended are its mantissa, lowest byte first. The
        // lowest bit therefore tells even from odd: of two neighbours exactly one has it clear,
        // and a tie must choose that one.
        std::memcpy(&gotMant, &got, sizeof gotMant);
        EXPECT_EQ(gotMant & 1, 0u) << texts[0].substr(0, 30) << " ... " << expo;
    }
}

TEST(Numbers, LongDigitStringsKeepTheirStickyTail) {
    // 0.5 + 2^-65 sits a hair above the midpoint between 0.5 and its successor... written
    // with a long run of zeros the sticky digit far out decides the rounding.
    const std::string one = "1," + std::string(30000, '0') + "1";
    Extended v = 0;
    ASSERT_TRUE(TryStrToFloat(one, v));
    EXPECT_EQ(v, 1.0L);
    const std::string many = "0," + std::string(25000, '9');
    ASSERT_TRUE(TryStrToFloat(many, v));
    bool overflow = false;
    // Dropping the first two characters, "0,", lets the same nines be handed to the oracle with a
    // point.
    EXPECT_TRUE(SameBits(v, COracleParse("0." + many.substr(2), overflow)));
}

// Codes follow the integer rule: 0 for success, otherwise the position of the stopping character
// or one past the end.
struct ValFloatCase {
    const char* text;
    Extended value;
    Integer code;
};

// Val reads a point although the current settings use a comma, so "1,5" stops at position 2.
// Unlike TryStrToFloat it refuses a trailing blank. Failed rows expect the value to be set to 0.
TEST(Numbers, ValFloatUsesPointAndReportsPositions) {
    const ValFloatCase cases[] = {
        {"1.5", 1.5L, 0}, {"  -2.5e3", -2500, 0}, {".5", 0.5L, 0}, {"5.", 5, 0},
        {"1,5", 0, 2},    {"1e", 0, 3},           {"1e+", 0, 4},   {".", 0, 2},
        {"", 0, 1},       {"1.5x", 0, 4},         {"1.5 ", 0, 4},  {"1e5000", 0, 7},
    };
    for (const ValFloatCase& c : cases) {
        SCOPED_TRACE(c.text);
        Extended v = 9;
        Integer code = 9;
        Val(c.text, v, code);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(v, c.value);
    }
    double d = 9;
    Integer code = 9;
    // 1e400 fits an Extended but not a double, so the limit of the target type decides. The code
    // is 6, one past the five characters.
    Val("1e400", d, code);  // beyond a double
    EXPECT_EQ(code, 6);
    Val("0.1", d, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(d, 0.1);
}

// ---- FormatFloat ----------------------------------------------------------------------

TEST(Numbers, FormatFloatSections) {
    // The separators set below are globals, and the next test expects the comma again, so they
    // must not outlive this one.
    TFormatSettingsGuard guard;
    DecimalSeparator = '.';
    ThousandSeparator = ',';
    // Up to three sections separated by semicolons serve positive, negative and zero values. A
    // missing or empty negative section falls back to the first one with a minus sign, while a
    // given one supplies its own sign, as "(#,##0.00)" does. '0' forces a digit and '#' shows one
    // only if it is there, so "#.##" turns zero into an empty text. Literals may stand between
    // digit places: "000-0" makes 1234 into 123-4.
    const struct {
        const char* format;
        const char* expected[4];  // 1234, -1234, 0.5, 0
    } cases[] = {
        {"", {"1234", "-1234", "0.5", "0"}},
        {"0", {"1234", "-1234", "1", "0"}},
        {"0.00", {"1234.00", "-1234.00", "0.50", "0.00"}},
        {"#.##", {"1234", "-1234", ".5", ""}},
        {"#,##0.00", {"1,234.00", "-1,234.00", "0.50", "0.00"}},
        {"#,##0.00;(#,##0.00)", {"1,234.00", "(1,234.00)", "0.50", "0.00"}},
        {"#,##0.00;;Zero", {"1,234.00", "-1,234.00", "0.50", "Zero"}},
        {"0.000E+00", {"1.234E+03", "-1.234E+03", "5.000E-01", "0.000E+00"}},
        {"#.###E-0", {"1.234E3", "-1.234E3", "5E-1", "0E0"}},
        {"00000", {"01234", "-01234", "00001", "00000"}},
        {"0.0#", {"1234.0", "-1234.0", "0.5", "0.0"}},
        {"\"n=\"0;'neg '0", {"n=1234", "neg 1234", "n=1", "n=0"}},
        {"0;-0;'nil'", {"1234", "-1234", "1", "nil"}},
        {"000-0", {"123-4", "-123-4", "000-1", "000-0"}},
    };
    // The order must match the four columns of expected texts.
    const Extended values[4] = {1234, -1234, 0.5, 0};
    for (const auto& c : cases) {
        for (int v = 0; v < 4; ++v) {
            SCOPED_TRACE(std::string(c.format) + " of " + std::to_string(double(values[v])));
            EXPECT_EQ(FormatFloat(c.format, values[v]), c.expected[v]);
        }
    }
}

TEST(Numbers, FormatFloatInRussianSettings) {
    EXPECT_EQ(FormatFloat("#,##0.00", 1234567.5), "1" + kNbsp + "234" + kNbsp + "567,50");
    EXPECT_EQ(FormatFloat("0.00\" руб.\""_a, 5), "5,00 руб."_a);
    // Rounding carries 999999.5 to 1000000, so the number gains a digit and a second group mark.
    // Groups must be counted after rounding.
    EXPECT_EQ(FormatFloat("#,##0", 999999.5), "1" + kNbsp + "000" + kNbsp + "000");
    // A value that rounds to zero in its section's format takes the zero section.
    EXPECT_EQ(FormatFloat("0.0;-0.0;'ноль'"_a, -0.04), "ноль"_a);
    // With no zero section the first one is used, and the minus sign must go once all the digits
    // are zero.
    EXPECT_EQ(FormatFloat("0.0", -0.04), "0,0");
    // All 21 integer digits are written out, where FloatToStrF with ffFixed changes to an exponent
    // for the same number.
    EXPECT_EQ(FormatFloat("0.00", 1e20), "100000000000000000000,00");
}

}  // namespace
