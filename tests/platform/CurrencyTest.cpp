/*
 * Checks a money type held as a signed 64-bit count of ten-thousandths: how it is built from
 * numbers, its arithmetic, its range faults and its conversion to and from text. Most checks
 * compare the raw count, so an error of a single ten-thousandth shows. Binary floating-point input
 * is rounded to the nearest unit, while exact halves in products, quotients and parsed text go to
 * the even neighbour. The text checks rely on Russian settings, with a decimal comma and a
 * non-breaking space between thousands.
 */
#include <cmath>

#include "common/TestText.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"

namespace {

// Takes the count as it is, without scaling or rounding: 12345678 stands for 1234.5678.
Currency Raw(Int64 r) {
    return Currency::FromRaw(r);
}

// The largest whole amount is 922337203685477, since times 10000 it gives 9223372036854770000,
// just under the 64-bit limit; one more would pass it.
TEST(Currency, ConstructionRoundsToTenThousandths) {
    const struct {
        const char* name;
        Currency value;
        Int64 raw;
    } cases[] = {
        {"integer", Currency(5), 50000},
        {"negative integer", Currency(-3), -30000},
        {"unsigned", Currency(size_t(7)), 70000},
        {"largest integer", Currency(Int64(922337203685477)), 9223372036854770000},
        {"double", Currency(1.5), 15000},
        {"double 0.1 is exact", Currency(0.1), 1000},
        {"rounds to nearest", Currency(0.00016), 2},
        {"negative rounds to nearest", Currency(-0.00016), -2},
        {"just above a half", Currency(0.00005), 1},  // the double lies above 0.00005
        {"just below a half", Currency(0.00015), 1},  // the double lies below 0.00015
        {"extended", Currency(1234.56789L), 12345679},
        {"largest double", Currency(922337203685477.5), 9223372036854775000},
        {"float", Currency(0.25f), 2500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.Raw(), c.raw);
    }
    EXPECT_EQ(Currency(12.5).ToExtended(), 12.5L);
    // One unit converts to the same double as the literal 0.0001, so exact comparison is right
    // here.
    EXPECT_EQ(Raw(1).ToDouble(), 0.0001);
}

TEST(Currency, ArithmeticIsExact) {
    Currency sum;
    // Ten times 1000 units is exactly 10000. The same sum in doubles falls just short of 1.
    for (int i = 0; i < 10; ++i) sum += Currency(0.1);
    EXPECT_EQ(sum, Currency(1));
    EXPECT_EQ(Currency(0.1) + Currency(0.2), Currency(0.3));
    EXPECT_EQ(Currency(5) - Currency(7.25), Currency(-2.25));
    EXPECT_EQ(-Currency(3), Currency(-3));
    EXPECT_EQ(Currency(123456789.1234) * Currency(1000), Raw(1234567891234000));
    EXPECT_EQ(Currency(2.5) * Currency(-4), Currency(-10));
    // Worked in raw units: 10000 x 10000 / 30000 is 3333.33, stored as 3333. Two thirds give
    // 6666.67 and round to 6667, with the same size for the negative.
    EXPECT_EQ(Currency(1) / Currency(3), Raw(3333));
    EXPECT_EQ(Currency(2) / Currency(3), Raw(6667));
    EXPECT_EQ(Currency(-2) / Currency(3), Raw(-6667));
    EXPECT_EQ(Currency(10) / Currency(-4), Currency(-2.5));
    // The product's exact value rounds once: halves go to even.
    EXPECT_EQ(Raw(1) * Currency(0.5), Raw(0));
    // In raw units 3 x 5000 / 10000 is 1.5, which goes up to 2, while the 0.5 of the line before
    // goes down to 0.
    EXPECT_EQ(Raw(3) * Currency(0.5), Raw(2));
    EXPECT_EQ(Raw(-3) * Currency(0.5), Raw(-2));
    EXPECT_EQ(Raw(1) / Currency(2), Raw(0));
    EXPECT_EQ(Raw(3) / Currency(2), Raw(2));
    // 900 000 000 000 x 10 000 needs more than 64 bits on the way.
    EXPECT_EQ(Currency(Int64(90000000000)) * Currency(10000), Currency(Int64(900000000000000)));
    EXPECT_EQ(MaxCurrency / MaxCurrency, Currency(1));
    EXPECT_LT(Currency(1), Currency(2));
    EXPECT_GT(Raw(1), Currency(0));
    EXPECT_EQ(MinCurrency.Raw(), INT64_MIN);
}

// Values beyond the 64-bit count, NaN and infinity raise an exception instead of wrapping or being
// clipped.
TEST(Currency, OutOfRangeAndDivisionFaults) {
    const Currency one(1);
    EXPECT_THROW(Currency(1e15), EInvalidOp);
    EXPECT_THROW(Currency(-1e15), EInvalidOp);
    EXPECT_THROW(Currency(Int64(922337203685478)), EInvalidOp);
    EXPECT_EQ(Currency(Int64(-922337203685477)).Raw(), -9223372036854770000);
    EXPECT_THROW(Currency(Int64(-922337203685478)), EInvalidOp);
    EXPECT_THROW(Currency(INT64_MAX), EInvalidOp);
    EXPECT_THROW(Currency(INT64_MIN), EInvalidOp);
    EXPECT_EQ(Currency(UInt64(922337203685477)).Raw(), 9223372036854770000);
    EXPECT_THROW(Currency(UInt64(922337203685478)), EInvalidOp);
    // The cast gives the largest unsigned value. Read as signed it would pass for a valid -1.
    EXPECT_THROW(Currency(UInt64(-1)), EInvalidOp);
    EXPECT_THROW((void)Currency(double(NAN)), EInvalidOp);
    EXPECT_THROW((void)Currency(double(INFINITY)), EInvalidOp);
    EXPECT_THROW(MaxCurrency + Raw(1), EInvalidOp);
    EXPECT_THROW(MinCurrency - Raw(1), EInvalidOp);
    // The smallest count has no positive counterpart in 64 bits, so negating it is a fault.
    EXPECT_THROW(-MinCurrency, EInvalidOp);
    EXPECT_THROW(Currency(Int64(1000000000)) * Currency(Int64(1000000000)), EInvalidOp);
    EXPECT_THROW(MaxCurrency / Currency(0.5), EInvalidOp);
    EXPECT_THROW(one / Currency(), EZeroDivide);
    // Zero over zero is an invalid operation; a non-zero amount over zero is a division by zero.
    EXPECT_THROW(Currency() / Currency(), EInvalidOp);
    // A fault leaves the operand as it was.
    Currency c = MaxCurrency;
    // The sum has to be checked before it is stored, or the operand would be lost.
    EXPECT_THROW(c += one, EInvalidOp);
    EXPECT_EQ(c, MaxCurrency);
}

TEST(Currency, TextsAreExact) {
    // The thousands separator as a single byte of the ANSI text.
    const AnsiString nbsp = "\xA0";
    EXPECT_EQ(CurrToStr(Raw(12345678)), "1234,5678");
    EXPECT_EQ(CurrToStr(Currency(5)), "5");
    EXPECT_EQ(CurrToStr(Raw(-1)), "-0,0001");
    EXPECT_EQ(CurrToStr(Currency(0.5)), "0,5");
    // All 19 digits must come out, more than a double can carry, so the text has to be made from
    // the integer count.
    EXPECT_EQ(CurrToStr(MaxCurrency), "922337203685477,5807");
    EXPECT_EQ(CurrToStr(MinCurrency), "-922337203685477,5808");
    EXPECT_EQ(CurrToStrF(Raw(12345678), ffCurrency, 2), "1" + nbsp + "234,57 р."_a);
    EXPECT_EQ(CurrToStrF(Raw(-12345), ffFixed, 4), "-1,2345");
    EXPECT_EQ(CurrToStrF(Raw(5), ffFixed, 3), "0,001");  // 0,0005 rounds away from zero
    EXPECT_EQ(CurrToStrF(MaxCurrency, ffNumber, 4),
              "922" + nbsp + "337" + nbsp + "203" + nbsp + "685" + nbsp + "477,5807");
}

// Halves are judged on the decimal digits of the text: "0,00015" is 1.5 units and gives 2,
// although the double 0.00015 gives 1. "0,00025" is 2.5 and also gives 2, but the further digit in
// "0,000250001" lifts it over the half to 3. A decimal point or a thousands separator makes the
// text invalid.
TEST(Currency, StrToCurrRoundsHalvesToEven) {
    const struct {
        AnsiString text;
        bool ok;
        Int64 raw;
    } cases[] = {
        {"1234,5678", true, 12345678},
        {" -5 ", true, -50000},
        {"0,00005", true, 0},
        {"0,00015", true, 2},
        {"0,00025", true, 2},
        {"0,000250001", true, 3},
        {"-0,00015", true, -2},
        {"1,5E3", true, 15000000},
        {"922337203685477,5807", true, INT64_MAX},
        {"-922337203685477,5808", true, INT64_MIN},
        {"922337203685477,5808", false, 0},
        {"1e100", false, 0},
        {"0,0000000000000000000001", true, 0},
        {"1.5", false, 0},
        {"1\xA0"
         "000",
         false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Currency v = Currency(99);
        ASSERT_EQ(TryStrToCurr(c.text, v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v.Raw(), c.raw);
            EXPECT_EQ(StrToCurr(c.text).Raw(), c.raw);
        } else {
            // The three ways of parsing have to agree on bad text: a false result, an exception,
            // or the given default.
            EXPECT_THROW(StrToCurr(c.text), EConvertError);
            EXPECT_EQ(StrToCurrDef(c.text, Currency(7)), Currency(7));
        }
    }
    // Every Currency text reads back to the same value.
    for (Int64 raw : {Int64(0), Int64(1), Int64(-1), Int64(123456789), INT64_MAX, INT64_MIN})
        EXPECT_EQ(StrToCurr(CurrToStr(Raw(raw))).Raw(), raw);
}

}  // namespace
