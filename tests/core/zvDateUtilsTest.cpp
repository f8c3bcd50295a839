/*
 * Checks date helpers that work on two forms of a date: TDateTime, and a plain integer built as
 * year * 10000 + month * 100 + day, so 20240215 is 15 February 2024. The integer form can also
 * hold values no calendar has, such as month 13 or day 0, and much of the checking is about how
 * these are moved into the calendar, bounded or printed. Several tests walk a local table and name
 * the row that fails. Some write global settings, and the reading of partial dates depends on the
 * current date.
 */
#include "core/zvDateUtils.h"
#include "core/zvSysDate.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// Each step of -MaxInt - 1 stays inside the 32-bit range; 2147483648 itself does not fit an
// Integer.
constexpr Integer kMinInt = -MaxInt - 1;

// The parts are narrowed to 16 bits, so pass values from 0 to 65535.
TDateTime D(int y, int m, int d) {
    return EncodeDate(Word(y), Word(m), Word(d));
}

TEST(DateEx, Arithmetic) {
    EXPECT_EQ(EncodeDateEx(2024, 13, 0), 20241300);
    // No check, no overflow: a year out of range wraps as 32-bit arithmetic does.
    struct Wrap {
        const char* name;
        // 214748 * 10000 + 36 * 100 + 47 is exactly 2147483647, so one more day gives the least
        // Integer. The least year gives 0 because -2^31 * 10000 is a multiple of 2^32.
        Integer year, month, day, de;
    } wraps[] = {
        {"largest value that fits", 214748, 36, 47, MaxInt},
        {"one more day wraps to the least", 214748, 36, 48, kMinInt},
        {"largest year", MaxInt, 0, 0, Integer(Cardinal(Int64(MaxInt) * 10000))},
        {"least year", kMinInt, 0, 0, 0},
        {"negative year", -1, 1, 1, -9899},
    };
    for (const Wrap& w : wraps) EXPECT_EQ(EncodeDateEx(w.year, w.month, w.day), w.de) << w.name;
    Integer y, m, d;
    DecodeDateEx(20240215, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20240215);
    EXPECT_EQ(IgnoreYear(20240215), 215);
    EXPECT_EQ(StartYearEx(20240815), 20240000);
    // The start of a period has zeros in the fields below it. August belongs to the quarter that
    // starts in July, hence 20240700 with day 0, not 1.
    EXPECT_EQ(StartQuarterEx(20240815), 20240700);
    EXPECT_EQ(StartMonthEx(20240815), 20240800);
    EXPECT_EQ(DateToDateEx(D(2024, 1, 5)), 20240105);
}

// A month out of range discards the day: 20241305 becomes 1 January 2025, not the 5th, and
// 20240015 becomes 31 December 2023. The limits of the calendar come before the rule for day 0:
// 10100 cannot step back past year 1, so it goes forward to 10101.
TEST(DateEx, NormDateBringsIntoTheCalendar) {
    struct Case {
        const char* name;
        Integer de;
        Integer normed;
        // 1 when the date was moved forward, -1 when it was moved back, 0 when it was valid
        // already.
        Integer dir;
    } cases[] = {
        {"valid", 20240229, 20240229, 0},
        {"day past the end", 20240230, 20240301, 1},
        {"day 0", 20240300, 20240229, -1},
        {"day 0 of January", 20240100, 20231231, -1},
        {"month 13", 20241305, 20250101, 1},
        {"month 0", 20240015, 20231231, -1},
        {"December past the end", 20241232, 20250101, 1},
        {"below the first day", 10100, 10101, 1},
        {"beyond the last day", 99991300, 99991231, -1},
    };
    for (const Case& c : cases) {
        Integer y, m, d;
        DecodeDateEx(c.de, y, m, d);
        // NormDate corrects y, m and d in place, so it has to run before they are encoded again.
        EXPECT_EQ(NormDate(y, m, d), c.dir) << c.name;
        EXPECT_EQ(EncodeDateEx(y, m, d), c.normed) << c.name;
    }
}

TEST(DateEx, RangeBounds) {
    // TDateTime counts days, so 1/86400 is one second and this is 23:59:59.
    const double endOfDay = 1.0 - 1.0 / 86400.0;
    struct Case {
        const char* name;
        Integer de;
        // -1 asks for the start of the period, 1 for its end, 0 for the date as it stands. Month
        // 13 gives midnight of 1 January 2025 for both ends, without the end-of-day part that
        // 20240131 gets.
        Integer bound;
        TDateTime date;
    } cases[] = {
        {"closing month, start", 20241300, -1, D(2025, 1, 1)},
        {"day 0, start", 20240200, -1, D(2024, 2, 1)},
        {"month 0, start", 20240000, -1, D(2024, 1, 1)},
        {"plain day, end", 20240131, 1, D(2024, 1, 31) + endOfDay},
        {"closing month, end", 20241300, 1, D(2025, 1, 1)},
        {"plain day", 20240131, 0, D(2024, 1, 31)},
    };
    // 1e-9 of a day is about 0.09 ms, enough for rounding but far less than the one second that
    // matters here.
    for (const Case& c : cases) EXPECT_NEAR(DateExToDate(c.de, c.bound), c.date, 1e-9) << c.name;
}

TEST(DateEx, QuartersAndMonthErrors) {
    struct Case {
        Integer month;
        Integer quarter;
    } byMonth[] = {{0, 1}, {1, 1}, {3, 1}, {4, 2}, {12, 4}, {13, 4}, {20, 4}};
    for (const Case& c : byMonth) EXPECT_EQ(QuarterByMonth(c.month), c.quarter) << c.month;
    // First month of the quarter: (11 - 1) / 3 * 3 + 1 = 10. For 13 the formula alone would give
    // 13, so months above 12 are held to the fourth quarter.
    EXPECT_EQ(QuarterMonth(11), 10);
    EXPECT_EQ(QuarterMonth(13), 10);
    EXPECT_EQ(QuarterMonth(MaxInt), 10);
    EXPECT_EQ(QuarterMonth(kMinInt), kMinInt);  // (kMinInt - 1) / 3 * 3 + 1, in 64 bits
    EXPECT_EQ(QuarterEx(20241300), 4);
    EXPECT_EQ(QuarterName(3), "III");
    // Month 13 is accepted and has 31 days; 14 raises, as the table below shows.
    EXPECT_EQ(GetDayCount(2023, 13), 31);
    EXPECT_EQ(GetDayCount(2024, 2), 29);
    struct Raise {
        const char* name;
        std::function<void()> call;
        AnsiString message;
    } raises[] = {
        {"QuarterMonth(0)", [] { QuarterMonth(0); }, "Неверно указан месяц"_a},
        {"QuarterName(5)", [] { QuarterName(5); }, "Неверно указан квартал"_a},
        {"GetDayCount(14)", [] { GetDayCount(2024, 14); }, "Неверно указан месяц"_a},
    };
    for (const Raise& r : raises) {
        try {
            r.call();
            // Reached when the call returns without raising; the failure is recorded and the loop
            // goes on.
            ADD_FAILURE() << r.name;
        } catch (Exception& e) {
            EXPECT_EQ(e.Message(), r.message) << r.name;
        }
    }
}

TEST(DateEx, Texts) {
    EXPECT_EQ(ConvertToMouthYearEx(20241300), "Заключительный 2024"_a);
    EXPECT_EQ(ConvertToMouthYearEx(20241500), "15 2024"_a);
    EXPECT_EQ(ConvertToMouthYear(D(987, 3, 1)), "Март 0987"_a);
    EXPECT_EQ(ConvertToLongDate(D(2024, 1, 5)), "5 января 2024 г."_a);
    // Day 0 of May reads as the last day of April.
    EXPECT_EQ(ConvertToLongDateEx(20240500), "30 апреля 2024 г."_a);
    EXPECT_EQ(DateToStringEx(20240105), "05.01.2024");
    EXPECT_EQ(DayWeek(20240107), "В"_a);  // a Sunday
    EXPECT_EQ(DayWeek(20240108), "П"_a);
    // 10 January 2024 is a Wednesday, so the index counts from Sunday as 1.
    EXPECT_EQ(DayWeekIndex(20240110), 4);
    EXPECT_EQ(GetDateText(D(2024, 1, 5), 0), "5 января 2024 г."_a);
    EXPECT_EQ(GetDateText(D(2024, 1, 5), 2), "05 января 2024 г."_a);
    EXPECT_EQ(GetDateText(D(2024, 1, 5)), "5 января 2024 г."_a);  // the default kind
    {
        // A call without a kind reads this global, so it is put back afterwards; left at 2 it
        // would change later texts.
        const Byte saved = DefDayWidth;
        DefDayWidth = 2;
        EXPECT_EQ(GetDateText(D(2024, 1, 5)), "05 января 2024 г."_a);
        DefDayWidth = saved;
    }
    EXPECT_EQ(GetDateText(D(2024, 5, 9), "d mmmm"), "9 мая"_a);
    EXPECT_EQ(GetDateText(D(2024, 3, 9), "mmmm yyyy"), "Март 2024"_a);  // no D before MMMM
    EXPECT_EQ(GenitiveMonthName(3), "марта"_a);
    EXPECT_EQ(GenitiveMonthName(6), "июня"_a);
    EXPECT_EQ(GetRomMonth(9), "IX");
    EXPECT_EQ(GetRomMonth(13), "");
}

TEST(DateEx, ReadingTexts) {
    Integer y, m, d;
    DecodeDateExS(" 5.1.2024 ", y, m, d);
    EXPECT_EQ(EncodeDateEx(y, m, d), 20240105);
    EXPECT_EQ(StringToDateEx("31.12.2023"), 20231231);
    // A lone day is enough, because the month and year are filled from the current date, as "7"
    // shows below.
    EXPECT_TRUE(IsDateEx("5"));
    EXPECT_FALSE(IsDateEx("abc"));
    EXPECT_THROW(StringToDateEx(""), ENewDateException);
    DecodeDateExS("7", y, m, d);
    EXPECT_EQ(m, CurrentMonth());
    EXPECT_EQ(y, CurrentYear());

    EXPECT_EQ(MaskStrToDate("05012024", "ddmmyyyy"), D(2024, 1, 5));
    EXPECT_EQ(MaskStrToDate("2024/02/29", "yyyy?mm?dd"), D(2024, 2, 29));
    // The text fits the mask, but February has no 31st day.
    EXPECT_THROW(MaskStrToDate("31022024", "ddmmyyyy"), EConvertError);
    // The number does not fit 32 bits and has to end in a conversion error, not in a wrapped
    // value.
    EXPECT_THROW(MaskStrToDate("99999999999", "ddddddddddd"), EConvertError);

    // The position starts at 1 and is passed by reference. Successive calls take one field and
    // move on, giving 5, 1 and 2024, until nothing is left. The third argument limits the digits,
    // the fourth is the value for an empty field.
    Integer pos = 1;
    EXPECT_EQ(CutSubDate("05.1.2024", pos, 2, 0), 5);
    EXPECT_EQ(CutSubDate("05.1.2024", pos, 2, 0), 1);
    EXPECT_EQ(CutSubDate("05.1.2024", pos, 4, 0), 2024);
    EXPECT_EQ(CutSubDate("05.1.2024", pos, 4, 7), 7);  // empty field: the default
    pos = 1;
    EXPECT_THROW(CutSubDate("123.1", pos, 2, 0), EAbort);
    pos = 1;
    // With -1 as the default, an empty field aborts instead of returning the default.
    EXPECT_THROW(CutSubDate(".1", pos, 2, -1), EAbort);
    pos = 1;
    EXPECT_THROW(CutSubDate("x.1", pos, 2, 0), EConvertError);
}

TEST(DateEx, YearsAndLeapRule) {
    for (int y : {1996, 2000, 2024}) EXPECT_TRUE(IntercalaryYear(y)) << y;
    for (int y : {1900, 2100, 2023}) EXPECT_FALSE(IntercalaryYear(y)) << y;
    // Created before the first write to TwoDigitYearCenturyWindow, since the test does not put the
    // old value back itself.
    TFormatSettingsGuard guard;
    Integer century = (CurrentYear() / 100) * 100;
    TwoDigitYearCenturyWindow = 0;
    EXPECT_EQ(ShortYearToLong(24), century + 24);
    // With a window, a two-digit year lands in the hundred years that end window years ago.
    TwoDigitYearCenturyWindow = 50;
    for (Integer y : {0, 24, 80, 99}) {
        Integer r = ShortYearToLong(y);
        EXPECT_EQ(r % 100, y);
        EXPECT_GE(r, CurrentYear() - 50) << y;
        EXPECT_LT(r, CurrentYear() + 50) << y;
    }
    // Both edges of the window: the year "current - window" is its first year and the year
    // before it, 99 years on, its last; without a window the current century holds.
    const Integer cur = CurrentYear();
    struct Case {
        const char* name;
        // With 2024 as the current year and a window of 50, 74 gives 1974, the first year, and 73
        // gives 2073, the last. A window of 99 runs from 1925 to 2024.
        Integer window, year, expected;
    } cases[] = {
        {"window 50, first year", 50, (cur - 50) % 100, cur - 50},
        {"window 50, last year", 50, (cur - 51) % 100, cur - 51 + 100},
        {"window 1, first year", 1, (cur - 1) % 100, cur - 1},
        {"window 1, last year", 1, (cur - 2) % 100, cur - 2 + 100},
        {"window 99, first year", 99, (cur - 99) % 100, cur - 99},
        {"window 99, last year", 99, (cur - 100) % 100, cur},
        {"no window, 00", 0, 0, century},
        {"no window, 99", 0, 99, century + 99},
    };
    for (const Case& c : cases) {
        TwoDigitYearCenturyWindow = c.window;
        EXPECT_EQ(ShortYearToLong(c.year), c.expected) << c.name << " (year " << c.year << ")";
    }
}

}  // namespace
