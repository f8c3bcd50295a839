/*
 * Checks date reading by mask and by loose guessing, time zone texts and shifts, millisecond and
 * file time conversions, timers, and month and weekday helpers. A masked text is first split into
 * numeric parts with flags for those found; TryStr2DateTime then turns such a text into a date,
 * refuses impossible values and applies the zone. Results that depend on the local zone are fixed
 * by setting TZ for a scope, and loose dates take their missing parts from today's date. Dates are
 * day counts from 30.12.1899, so most expectations are sums of a day and a fraction.
 */
#include <cstdlib>
#include <ctime>

#include "core/zvDateUtils.h"
#include "core/zvSysDate.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// Puts the process in a fixed time zone (POSIX form, no zone data needed) for one test.
class ScopedZone {
public:
    // The old value is copied into a string because setenv may invalidate the pointer that getenv
    // returned. tzset makes the C library read the new zone. TZ belongs to the whole process, so
    // scopes must nest and not overlap.
    explicit ScopedZone(const char* tz) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedZone() {
        // An unset TZ is not the same as an empty one, so it is removed again instead of being set
        // to "".
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_;
    std::string old_;
};

// Written as a subtraction because 2147483648 without its sign does not fit an Integer.
constexpr Integer kMinInt = -MaxInt - 1;

TDateTime D(int y, int m, int d) {
    return EncodeDate(Word(y), Word(m), Word(d));
}

TEST(DateParts, MaskWalk) {
    struct Case {
        const char* name;
        const char* text;
        const char* mask;
        Integer flags;
        // The order is year, month, day, hour, minute, second, millisecond, and zone in minutes.
        // The flags tell which parts were really read, since a zero alone cannot.
        TDateParts parts;
    } cases[] = {
        {"default mask",
         "5.1.24 13:45",
         "",
         dpYear | dpMonth | dpDay | dpHour | dpMinute,
         {2024, 1, 5, 13, 45, 0, 0, 0}},
        {"packed digits",
         "20240105",
         "yyyymmdd",
         dpYear | dpMonth | dpDay,
         {2024, 1, 5, 0, 0, 0, 0, 0}},
        {"zone after minutes",
         "2024-01-05T10:00:00.000+03:00",
         "yyyy-mm-dd?h:n:s.z",
         dpYear | dpMonth | dpDay | dpHour | dpMinute | dpSecond | dpMSec | dpZone,
         {2024, 1, 5, 10, 0, 0, 0, 180}},
        {"pm marker",
         "5.1.2024 3:15 PM",
         "d.m.yyyy h:n",
         dpYear | dpMonth | dpDay | dpHour | dpMinute,
         {2024, 1, 5, 15, 15, 0, 0, 0}},
        {"12 am is midnight",
         "5.1.2024 12:30 am",
         "d.m.yyyy h:n",
         dpYear | dpMonth | dpDay | dpHour | dpMinute,
         {2024, 1, 5, 0, 30, 0, 0, 0}},
        {"a long digit run does not wrap",
         "65541.1.2024",
         "",
         dpYear | dpMonth | dpDay,
         {2024, 1, 65541, 0, 0, 0, 0, 0}},
        {"no digits ends the walk", "x.1.2024", "", 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"other character must match", "5-1-2024", "", dpDay, {0, 0, 5, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TDateParts p;
        EXPECT_EQ(DateStr2Parts(c.text, p, c.mask), c.flags) << c.name;
        // The two rows that stop before the year check only their flags. In the long digit row
        // 65541 is 65536 + 5, which would pass for day 5 if it were cut to 16 bits.
        if (c.flags & dpYear) {
            EXPECT_EQ(p, c.parts) << c.name;
        }
    }
}

TEST(DateParts, EmptyLocaleMarkersNeverMatch) {
    // Must come before the markers are cleared, since both are global settings.
    TFormatSettingsGuard guard;
    TimeAMString.clear();
    TimePMString.clear();
    TDateParts p;
    // An empty marker would match at any position, so it has to be skipped; otherwise the hour
    // could be shifted or the walk disturbed.
    EXPECT_EQ(DateStr2Parts("5.1.2024 10:20:30.400", p, ""),
              dpYear | dpMonth | dpDay | dpHour | dpMinute | dpSecond | dpMSec);
    EXPECT_EQ(p[3], 10);
    TimePMString = "пп"_a;
    // The marker is set in small letters and found in capitals, so case is ignored; 3 PM becomes
    // hour 15.
    EXPECT_EQ(DateStr2Parts("5.1.2024 3:00 ПП"_a, p, "d.m.yyyy h:n"),
              dpYear | dpMonth | dpDay | dpHour | dpMinute);
    EXPECT_EQ(p[3], 15);
}

TEST(DateParts, TryStr2DateTime) {
    // With the local zone at zero, a text that names its zone comes out as UTC.
    ScopedZone zone("UTC0");
    TDateTime d;
    ASSERT_TRUE(TryStr2DateTime("2024-01-05T10:00:00.000+03:00", d, "yyyy-mm-dd?h:n:s.z"));
    EXPECT_NEAR(d, D(2024, 1, 5) + 7.0 / 24, 1e-9);  // shifted from +03:00 to UTC
    EXPECT_FALSE(TryStr2DateTime("31.13.2024", d, ""));
    EXPECT_FALSE(TryStr2DateTime("30.02.2024", d, ""));
    EXPECT_FALSE(TryStr2DateTime("5.1.2024 25:00", d, ""));
    // The mask walk accepts this day, as the long digit row above shows, so the refusal has to
    // come from the range check here.
    EXPECT_FALSE(TryStr2DateTime("65541.1.2024", d, ""));
    // A zone is one there is: hours 0..14, minutes 0..59, either sign.
    struct Zone {
        const char* text;
        bool ok;
        double shift;  // hours added to reach UTC
    } zones[] = {
        {"2024-01-05T10:00:00.000+14:59", true, -(14 + 59 / 60.0)},
        {"2024-01-05T10:00:00.000-14:59", true, 14 + 59 / 60.0},
        {"2024-01-05T10:00:00.000+15:00", false, 0},
        {"2024-01-05T10:00:00.000-15:00", false, 0},
        {"2024-01-05T10:00:00.000+03:60", false, 0},
        {"2024-01-05T10:00:00.000+00:00", true, 0},
        {"2024-01-05T10:00:00.000Z", true, 0},
        {"2024-01-05T10:00:00.000+5211111111", false, 0},
        {"2024-01-05T10:00:00.000-999999999", false, 0},
    };
    for (const Zone& z : zones) {
        SCOPED_TRACE(z.text);
        // Reset for each row, so that a result left by the previous one cannot pass for this one.
        // The long digit rows also guard against overflow: 999999999 hours are 59999999940
        // minutes, far beyond 32 bits.
        d = -7;
        EXPECT_EQ(TryStr2DateTime(z.text, d, "yyyy-mm-dd?h:n:s.z"), z.ok);
        if (z.ok) {
            EXPECT_NEAR(d, D(2024, 1, 5) + (10 + z.shift) / 24, 1e-9);
        }
    }
    // The shift keeps the date within the years 1..9999.
    struct Edge {
        const char* text;
        bool ok;
        TDateTime date;
    } edges[] = {
        {"0001-01-01T09:59:00.000+14:00", true, D(1, 1, 1) - (599 + 840) / 1440.0},
        {"0001-01-01T10:00:00.000+14:00", false, 0},
        {"9999-12-31T09:59:00.000-14:00", true, D(9999, 12, 31) + (23 * 60 + 59) / 1440.0},
        {"9999-12-31T10:00:00.000-14:00", false, 0},
    };
    // Each pair of rows is one minute apart. At the lower end 599 + 840 = 1439 minutes stay short
    // of a whole day, and 10:00 makes it 1440. At the upper end 09:59 plus 14 hours is 23:59 on
    // the last day, and 10:00 reaches the year 10000.
    for (const Edge& e : edges) {
        SCOPED_TRACE(e.text);
        d = -7;
        EXPECT_EQ(TryStr2DateTime(e.text, d, "yyyy-mm-dd?h:n:s.z"), e.ok);
        EXPECT_NEAR(d, e.ok ? e.date : -7, 1e-9);  // a refused text leaves the date alone
    }
    ASSERT_TRUE(TryStr2DateTime("5.1.2024 10:00-14", d, ""));  // a zone after the walk
    // A zone of -14 is behind UTC, so 14 hours are added and 10:00 becomes midnight of the next
    // day.
    EXPECT_NEAR(d, D(2024, 1, 6), 1e-9);
    EXPECT_FALSE(TryStr2DateTime("5.1.2024 10:00-15", d, ""));
    ASSERT_TRUE(TryStr2DateTime("29.12.1899 06:00", d, ""));
    EXPECT_NEAR(d, -1.25, 1e-9);  // before the epoch the time counts away from zero
    EXPECT_THROW(Str2DateTime("nonsense", ""), Exception);
}

TEST(TimeZones, TextsAndShifts) {
    EXPECT_EQ(TimeZoneToString(0), "Z");
    EXPECT_EQ(TimeZoneToString(180), "+03:00");
    EXPECT_EQ(TimeZoneToString(-330), "-05:30");
    EXPECT_EQ(TimeZoneToString(MaxInt), "+35791394:07");
    // The magnitude 2147483648 has no positive Integer, so a plain negation would overflow. It
    // splits into 35791394 * 60 + 8.
    EXPECT_EQ(TimeZoneToString(kMinInt), "-35791394:08");
    struct Case {
        const char* text;
        bool ok;
        Integer minutes;
        size_t consumed;
    } cases[] = {
        {"+03:00", true, 180, 6},     {"-05:30x", true, -330, 6}, {"Z", true, 0, 0},
        {"+0530", true, 530 * 60, 5}, {"+x", false, 0, 0},        {"3", false, 0, 0},
        {"+03:", true, 180, 3},
    };
    // Without a colon all digits are hours, so "+0530" means 530 hours and not 5:30. "Z" succeeds
    // but leaves the pointer where it was, and a colon with no digits after it is not consumed, so
    // callers must step over both themselves.
    for (const Case& c : cases) {
        const char* p = c.text;
        Integer m = -1;
        EXPECT_EQ(ParseTimeZone(p, m), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(m, c.minutes) << c.text;
            EXPECT_EQ(size_t(p - c.text), c.consumed) << c.text;
        }
    }
    {
        // The POSIX sign is reversed: "MSK-3" lies three hours east of UTC, that is +180 minutes.
        ScopedZone zone("MSK-3");
        EXPECT_EQ(LocalTimeZone(), 180);
        EXPECT_EQ(FormatDateEx("O", D(2024, 1, 5) + 10.0 / 24), "2024-01-05T10:00:00.000+03:00");
        // With the source zone left out, the local one is used: going from +180 to 0 takes three
        // hours off.
        EXPECT_NEAR(TimeZoneShift(D(2024, 1, 5), 0), D(2024, 1, 5) - 3.0 / 24, 1e-9);
        // Inside either kind of quotes TZD is plain text; only the bare one is replaced by the
        // offset.
        EXPECT_EQ(FormatDateEx("\"TZD\" hh TZD", D(2024, 1, 5) + 10.0 / 24), "TZD 10 +03:00");
        EXPECT_EQ(FormatDateEx("hh 'TZD' TZD", D(2024, 1, 5) + 10.0 / 24), "10 TZD +03:00");
    }
    // Zones far apart: the difference does not fit 32 bits.
    EXPECT_NEAR(TimeZoneShift(0, MaxInt, kMinInt), (double(MaxInt) - double(kMinInt)) / 1440, 1e-6);
    // The span is 4294967295 minutes in either direction, so the subtraction must be made in a
    // wider type than Integer.
    EXPECT_NEAR(TimeZoneShift(0, kMinInt, MaxInt), (double(kMinInt) - double(MaxInt)) / 1440, 1e-6);
    ScopedZone utc("UTC0");
    EXPECT_EQ(FormatDateEx("O", D(2024, 1, 5)), "2024-01-05T00:00:00.000Z");
    EXPECT_EQ(FormatDateEx("yyyy \"TZD\"", D(2024, 1, 5)), "2024 TZD");
    EXPECT_EQ(FormatDateEx("TZD", D(2024, 1, 5)), FormatDateTime("TZD", D(2024, 1, 5)));
}

TEST(LooseDates, AnyStrToDate) {
    // Missing parts are completed from the current date, so the expectations are built from today
    // instead of being fixed.
    Word ty, tm, td;
    DecodeDate(Date(), ty, tm, td);
    EXPECT_EQ(AnyStrToDate("5"), D(ty, tm, 5));
    EXPECT_EQ(AnyStrToDate("3/4/25"), D((ty / 100) * 100 + 25, 4, 3));
    // A single large number is taken as a day count, while the single "5" above was a day of the
    // current month.
    EXPECT_EQ(AnyStrToDate("45000"), 45000.0);
    // A day past the end of the month is lowered to its last day instead of being refused.
    EXPECT_EQ(AnyStrToDate("31.2.2024"), D(2024, 2, 29));
    EXPECT_EQ(AnyStrToDate("0.0.0"), D((ty / 10) * 10, 1, 1));  // "0" completes to 2020
    // Any non-digit separates the groups. Month 13 is lowered to 12, and only the first four
    // digits of 2020211 make the year.
    EXPECT_EQ(AnyStrToDate("day 7 of 13 in 2020211"), D(2020, 12, 7));
    // The month group is read whole, however long.
    struct Month {
        const char* text;
        int month;
    } months[] = {
        {"7.012.2020", 12},
        {"7.013.2020", 12},
        {"7.0000000012.2020", 12},
        {"7.0000000001.2020", 1},
        {"7.00000000000.2020", 1},
        {"7.1000000000.2020", 12},
        {"7.99999999999999999999.2020", 12},
    };
    // Leading zeros must not push the real digits out, and a run too long even for 64 bits must
    // still end as 12 rather than wrap. A month of zero is raised to 1.
    for (const Month& m : months) EXPECT_EQ(AnyStrToDate(m.text), D(2020, m.month, 7)) << m.text;
}

TEST(Conversions, MillisecondsAndFileTimes) {
    TDateTime d = D(2024, 1, 5) + 0.5;
    EXPECT_EQ(MSecs2Date(Date2MSecs(d)), d);
    // The X forms pass on a value that already has the size of the wanted unit: 40000 is taken as
    // a date, and 1.0e12 on the next line as milliseconds.
    EXPECT_EQ(MSecs2DateX(40000), 40000);
    EXPECT_EQ(Date2MSecsX(1.0e12), 1.0e12);
    EXPECT_EQ(MSecs2DateX(Date2MSecsX(d)), d);
    // 1601-01-01 00:00 UTC and one day later.
    EXPECT_EQ(FileTime2DateTime(FileTimeOf(0), false), -109205.0);
    // File times count units of 100 nanoseconds, and 86400 seconds * 10000000 make one day.
    EXPECT_EQ(FileTime2DateTime(FileTimeOf(864000000000ull), false), -109204.0);
    // A value with the top bit set would be negative as a signed number; it gives 0.
    EXPECT_EQ(FileTime2DateTime(FileTimeOf(0x8000000000000000ull), false), 0);
    // Five hours and 62 seconds are 5:01:02, and the extra 1230000 units are 0.123 seconds.
    EXPECT_EQ(FormatFileSpan(FileTimeOf((3600ull * 5 + 62) * 10000000 + 1230000)), "5:01:02.123");
}

TEST(Timers, CountersMove) {
    double t = Timer();
    // Two readings may fall on the same tick, so equality is allowed.
    EXPECT_GE(Timer(), t);
    EXPECT_GT(RDTSC(), 0u);
    EXPECT_GT(CPUSpeed(), 0);
}

TEST(Names, MonthsAndWeekDays) {
    EXPECT_EQ(GetMonthName(1), "Январь"_a);
    // A month outside the table gives an empty name instead of reading before its start.
    EXPECT_EQ(GetMonthName(0), "");
    EXPECT_EQ(GetShortMonth(12), "дек"_a);
    // Weeks run from Monday as 1 to Sunday as 7; 7 January 2024 is a Sunday.
    EXPECT_EQ(RussWeekDay(D(2024, 1, 7)), 7);
    EXPECT_EQ(RussWeekDay(D(2024, 1, 8)), 1);
    // Month 14 does not wrap round to February, which would give 29 days in 2024.
    EXPECT_EQ(GetDaysPerMonth(2024, 14), 31);
    EXPECT_EQ(LastMonthDate(D(2024, 2, 10)), D(2024, 2, 29));
    EXPECT_EQ(FirstMonthDate(D(2024, 2, 10)), D(2024, 2, 1));
    EXPECT_EQ(MonthsEx[12], "Заключительный"_a);
}

}  // namespace
