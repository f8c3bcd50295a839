/*
 * Checks dates held as a floating-point day count from 30.12.1899: encoding and decoding,
 * formatting, parsing, month arithmetic and the clock. The whole part is the date and the absolute
 * fraction is the time of day, so values below zero need care in nearly every function and come up
 * in most groups of tests. Most tests are tables of named rows run through one loop. Formatting
 * and parsing read global settings, Russian by default here, and the tests that change them take a
 * guard first. Functions whose names begin with Try return false on bad input, and their plain
 * counterparts throw.
 */
#include <array>
#include <cmath>

#include "common/TestText.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ResStrings.h"

namespace {

// One calendar date with the day number, weekday and leap-year flag it must convert to and from.
struct DateRow {
    const char* name;
    Word y, m, d;
    Integer serial;
    Integer dow;  // 1 = Sunday
    bool leap;
};
// The rows sit at the edges: both ends of the calendar, the days around zero, and centuries with
// and without a leap day. 1 January 1900 is day 2, and with 31 days of January and 28 of February,
// 1 March is 2 + 31 + 28 = 61.
const DateRow kDates[] = {
    {"Zero", 1899, 12, 30, 0, 7, false},
    {"DayOne", 1899, 12, 31, 1, 1, false},
    {"Year1900", 1900, 1, 1, 2, 2, false},
    {"NoFeb29In1900", 1900, 3, 1, 61, 5, false},
    {"Feb29Of2000", 2000, 2, 29, 36585, 3, true},
    {"Feb29Of2024", 2024, 2, 29, 45351, 5, true},
    {"Unix", 1970, 1, 1, 25569, 5, false},
    {"FirstDay", 1, 1, 1, -693593, 2, false},
    {"LastDay", 9999, 12, 31, 2958465, 6, false},
    {"DayBeforeZero", 1899, 12, 29, -1, 6, false},
    {"Feb29Of1600", 1600, 2, 29, -109512, 3, true},
};

TEST(DateTime, EncodeDecodeDates) {
    for (const DateRow& r : kDates) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(EncodeDate(r.y, r.m, r.d), TDateTime(r.serial));
        Word y, m, d, dow;
        // The result is the leap-year flag, while the date parts and the weekday come back through
        // the references.
        EXPECT_EQ(DecodeDateFully(r.serial, y, m, d, dow), r.leap);
        EXPECT_EQ(y, r.y);
        EXPECT_EQ(m, r.m);
        EXPECT_EQ(d, r.d);
        EXPECT_EQ(dow, r.dow);
        // A time of day moves a negative value further from zero.
        EXPECT_EQ(DayOfWeek(r.serial + (r.serial < 0 ? -0.75 : 0.75)), r.dow);
        // The year alone must give the same answer as the full decoding above.
        EXPECT_EQ(IsLeapYear(r.y), r.leap);
    }
    // 2100 divides by 100 but not by 400, so it has no leap day.
    EXPECT_FALSE(IsLeapYear(2100));
    EXPECT_FALSE(IsLeapYear(2023));
}

// Each row breaks one rule, so a missing range check shows up under its own name.
TEST(DateTime, InvalidDatesAndTimesRaise) {
    struct Row {
        const char* name;
        Word y, m, d;
    };
    const Row dates[] = {
        {"Feb29NonLeap", 2023, 2, 29}, {"Feb29Of1900", 1900, 2, 29}, {"Year0", 0, 1, 1},
        {"Year10000", 10000, 1, 1},    {"Month13", 2024, 13, 1},     {"Month0", 2024, 0, 1},
        {"Apr31", 2024, 4, 31},        {"Day0", 2024, 1, 0},
    };
    for (const Row& r : dates) {
        SCOPED_TRACE(r.name);
        // A marker value: a failed attempt must leave the caller's variable untouched.
        TDateTime v = 123;
        EXPECT_FALSE(TryEncodeDate(r.y, r.m, r.d, v));
        EXPECT_EQ(v, 123);
        try {
            EncodeDate(r.y, r.m, r.d);
            // Reached only if the call above returned normally.
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), SDateEncodeError);
        }
    }
    // Each row puts one field a single step past its highest valid value: hour 23, minute 59,
    // second 59, millisecond 999.
    const Word times[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}};
    for (const auto& t : times) {
        TDateTime v;
        EXPECT_FALSE(TryEncodeTime(t[0], t[1], t[2], t[3], v));
        try {
            EncodeTime(t[0], t[1], t[2], t[3]);
            ADD_FAILURE() << "no exception for " << t[0] << ":" << t[1] << ":" << t[2];
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), STimeEncodeError);
        }
    }
}

TEST(DateTime, TimesAndNegativeValues) {
    Word h, n, s, ms;
    // The last millisecond of the day must survive the trip through a fraction without slipping to
    // 998 or into the next day.
    DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
    EXPECT_EQ((std::array<Word, 4>{h, n, s, ms}), (std::array<Word, 4>{23, 59, 59, 999}));
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);

    // The integer part is the date, the absolute fraction the time.
    Word y, m, d;
    // The value -1.25 splits into day -1, which is 29.12.1899, and the fraction 0.25, which is
    // 06:00. Rounding down to -2 would give the wrong day, and 0.75 the wrong time.
    DecodeDate(-1.25, y, m, d);
    DecodeTime(-1.25, h, n, s, ms);
    EXPECT_EQ((std::array<Word, 5>{y, m, d, h, n}), (std::array<Word, 5>{1899, 12, 29, 6, 0}));
    // The whole part is zero, so this is noon on 30.12.1899, the same moment as +0.5.
    DecodeDate(-0.5, y, m, d);
    DecodeTime(-0.5, h, n, s, ms);
    EXPECT_EQ((std::array<Word, 4>{y, m, d, h}), (std::array<Word, 4>{1899, 12, 30, 12}));
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn", -1.25), "29.12.1899 06:00");

    // A time stamp keeps days and milliseconds apart, with the time counted forward even before
    // day zero. The way back has to subtract the fraction again, to get -1.25 and not -0.75.
    TTimeStamp st = DateTimeToTimeStamp(-1.25);
    EXPECT_EQ(st.Date, DateDelta - 1);
    EXPECT_EQ(st.Time, 6 * 3600 * 1000);
    EXPECT_EQ(TimeStampToDateTime(st), -1.25);
    TTimeStamp back = MSecsToTimeStamp(TimeStampToMSecs(st));
    EXPECT_EQ(back.Date, st.Date);
    EXPECT_EQ(back.Time, st.Time);
    // Refused here are a day number of zero, a negative time, and a time that fills a whole day.
    EXPECT_THROW(TimeStampToDateTime(TTimeStamp{0, 0}), EConvertError);
    EXPECT_THROW(TimeStampToDateTime(TTimeStamp{-1, 5}), EConvertError);
    EXPECT_THROW(TimeStampToMSecs(TTimeStamp{MSecsPerDay, 5}), EConvertError);

    // Before the calendar, or not a number: zeros rather than garbage.
    DecodeDate(-700000, y, m, d);
    EXPECT_EQ((std::array<Word, 3>{y, m, d}), (std::array<Word, 3>{0, 0, 0}));
    // A value that is not a number decodes to zeros as well, since it has no day number to look
    // up.
    DecodeDate(NAN, y, m, d);
    EXPECT_EQ(y, 0);
    // Both names come out empty, and only the literal space between the tokens remains.
    EXPECT_EQ(FormatDateTime("mmmm dddd", -700000), " ");

    TDateTime v = EncodeDate(2024, 3, 5) + 0.25;
    ReplaceTime(v, 0.5);
    EXPECT_EQ(v, EncodeDate(2024, 3, 5) + 0.5);
    // Only the date of the second argument is used: its 0.9 is dropped and the old time, 0.5,
    // stays.
    ReplaceDate(v, EncodeDate(2000, 1, 1) + 0.9);
    EXPECT_EQ(v, EncodeDate(2000, 1, 1) + 0.5);
}

// A format and the text it must give for Tuesday, 5 March 2024, 14:07:09.045. Both strings are
// converted from UTF-8 before the comparison.
struct FormatRow {
    const char* name;
    const char* format;  // UTF-8
    const char* expected;
};
// The token m means minutes when the last token before it was an hour, and the month otherwise:
// "mm.hh.mm" gives 03, 14, 07. Separators and quoted text in between do not break that link. An
// am/pm token switches the hour to the 12-hour clock, even when the settings' own markers are
// empty, as in the row that ends in a literal bar.
const FormatRow kFormats[] = {
    {"c", "c", "05.03.2024 14:07:09"},
    {"Empty", "", "05.03.2024 14:07:09"},
    {"d", "d", "5"},
    {"dd", "dd", "05"},
    {"ddd", "ddd", "Вт"},
    {"dddd", "dddd", "вторник"},
    {"ddddd", "ddddd", "05.03.2024"},
    {"dddddd", "dddddd", "5 Март 2024 г."},
    {"m", "m", "3"},
    {"mm", "mm", "03"},
    {"mmm", "mmm", "мар"},
    {"mmmm", "MMMM", "Март"},
    {"MinutesAfterH", "h:m", "14:7"},
    {"MinutesAfterHH", "hh:mm", "14:07"},
    {"MinutesAfterHSpace", "hh mm", "14 07"},
    {"MonthThenMinutes", "mm.hh.mm", "03.14.07"},
    {"y", "y", "24"},
    {"yy", "yy", "24"},
    {"yyy", "yyy", "2024"},
    {"yyyy", "yyyy", "2024"},
    {"h", "h", "14"},
    {"n", "n", "7"},
    {"nn", "nn", "07"},
    {"s", "s", "9"},
    {"ss", "ss", "09"},
    {"z", "z", "45"},
    {"zzz", "zzz", "045"},
    {"t", "t", "14:07"},
    {"tt", "tt", "14:07:09"},
    {"AmPmLower", "h am/pm", "2 pm"},
    {"AmPmUpper", "hh AM/PM", "02 PM"},
    {"AP", "h a/p", "2 p"},
    {"AmPmFromSettings", "h:nn ampm|", "2:07 |"},
    {"Separators", "dd/mm/yyyy hh:nn", "05.03.2024 14:07"},
    {"SingleQuoted", "'d: 'd", "d: 5"},
    {"DoubleQuoted", "\"yyyy\" yyyy", "yyyy 2024"},
    {"QuoteStopsNothing", "hh 'x' mm", "14 x 07"},
    {"DayNamesA", "aaa aaaa", "Вт вторник"},
    {"CyrillicLiteral", "Дата: dd", "Дата: 05"},
    {"UnterminatedQuote", "d 'abc", "5 abc"},
};

// A time of day in whole milliseconds: the nearest millisecond, but a time within half a
// millisecond of midnight stays at the day's last one; the day part and its sign do not count.
TEST(DateTime, TimeOfDayMSecs) {
    // One millisecond as a fraction of a day.
    const double ms = 1.0 / MSecsPerDay;
    // A tenth of a millisecond before midnight is 86399999.9 and would round to 86400000, which
    // belongs to the next day, so the result is held at 86399999. For -2 plus a tenth the whole
    // part is -1 and the absolute fraction lies just below 1, which leads to the same limit.
    const struct {
        const char* name;
        TDateTime value;
        Integer expected;
    } cases[] = {
        {"midnight", 0, 0},
        {"a day exactly", 1, 0},
        {"below half a millisecond", 0.4 * ms, 0},
        {"over half a millisecond", 0.6 * ms, 1},
        {"noon and over half a millisecond", 0.5 + 0.6 * ms, 43200001},
        {"the last millisecond", 1 - ms, MSecsPerDay - 1},
        {"half a millisecond before midnight", 1 - 0.5 * ms, MSecsPerDay - 1},
        {"a tenth before midnight", 1 - 0.1 * ms, MSecsPerDay - 1},
        {"with a day before it", 45000 + 1 - 0.1 * ms, MSecsPerDay - 1},
        {"before 1899", -1.25, 21600000},
        {"before 1899, just before midnight", -2 + 0.1 * ms, MSecsPerDay - 1},
    };
    for (const auto& c : cases) EXPECT_EQ(TimeOfDayMSecs(c.value), c.expected) << c.name;
}

TEST(DateTime, FormatTokensInRussianSettings) {
    const TDateTime v = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
    for (const FormatRow& r : kFormats)
        EXPECT_EQ(FormatDateTime(AnsiFromUtf8(r.format), v), AnsiFromUtf8(r.expected)) << r.name;

    // At exactly midnight the general format leaves the time out.
    EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 3, 5)), "05.03.2024");
    // One millisecond is enough to bring the time back, although the text shows only zeros.
    EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 3, 5) + EncodeTime(0, 0, 0, 1)),
              "05.03.2024 0:00:00");
    // On the 12-hour clock the first hour of the day reads 12 am, and noon reads 12 pm.
    EXPECT_EQ(FormatDateTime("h am/pm h a/p", EncodeTime(0, 30, 0, 0)), "12 am 12 a");
    EXPECT_EQ(FormatDateTime("h:nn a/p", EncodeTime(12, 0, 0, 0)), "12:00 p");
    EXPECT_EQ(DateToStr(v), "05.03.2024");
    EXPECT_EQ(TimeToStr(v), "14:07:09");
    EXPECT_EQ(DateTimeToStr(v), "05.03.2024 14:07:09");
    EXPECT_EQ(DateTimeToStr(0.5), "30.12.1899 12:00:00");
}

// The settings are globals which the other tests read too, so the guard is taken before the first
// assignment.
TEST(DateTime, FormatFollowsChangedSettings) {
    TFormatSettingsGuard guard;
    DateSeparator = '/';
    // The colon in a format stands for this separator, as the slash stands for DateSeparator, so
    // "hh:nn:ss" prints 09-07-09.
    TimeSeparator = '-';
    ShortDateFormat = "yyyy/mm/dd";
    LongTimeFormat = "hh:nn:ss";
    TimeAMString = "AM";
    TimePMString = "PM";
    const TDateTime v = EncodeDate(2024, 3, 5) + EncodeTime(9, 7, 9, 0);
    EXPECT_EQ(DateTimeToStr(v), "2024/03/05 09-07-09");
    EXPECT_EQ(FormatDateTime("h ampm", v), "9 AM");
    // A setting that names itself expands a bounded number of times.
    ShortDateFormat = "c";
    LongTimeFormat = "tt";
    // The short date format now asks for "c" again, which would recurse without end if nesting had
    // no limit. What remains are the spaces that "c" puts between date and time.
    EXPECT_EQ(FormatDateTime("c", v), "  ");
}

// Taken from the clock, so that rows without a year hold in whatever year the tests run.
Word ThisYear() {
    Word y, m, d;
    DecodeDate(Date(), y, m, d);
    return y;
}

struct ParseRow {
    const char* name;
    const char* text;
    bool ok;
    Word y, m, d;  // y 0: the current year
};
// Russian settings expect day, month, year with dots. Blanks around the numbers, a trailing
// separator and a missing year are accepted; a lone number, another separator, another order or
// text left over is not.
const ParseRow kParseDates[] = {
    {"Full", "05.03.2024", true, 2024, 3, 5},
    {"Blanks", "  5. 3.2024 ", true, 2024, 3, 5},
    {"TrailingSeparator", "5.3.2024.", true, 2024, 3, 5},
    {"NoYear", "5.3", true, 0, 3, 5},
    {"Feb31", "31.02.2024", false, 0, 0, 0},
    {"WrongSeparator", "05-03-2024", false, 0, 0, 0},
    {"Trailing", "05.03.2024x", false, 0, 0, 0},
    {"Empty", "", false, 0, 0, 0},
    {"YearFirst", "2024.03.05", false, 0, 0, 0},
    {"LongYear", "05.03.20245", false, 0, 0, 0},
    {"OneNumber", "5", false, 0, 0, 0},
};

// Runs each text through all three parsers. The last check builds its expected year from the
// century of today: in 2031, for instance, 2031 / 100 * 100 + 24 gives 2024.
TEST(DateTime, StrToDateInRussianSettings) {
    for (const ParseRow& r : kParseDates) {
        SCOPED_TRACE(r.name);
        // An odd start value, so the failing rows can prove that the variable was left alone.
        TDateTime v = -5;
        ASSERT_EQ(TryStrToDate(r.text, v), r.ok);
        if (r.ok) {
            // A zero year in the row stands for a text without one, which takes the current year.
            EXPECT_EQ(v, EncodeDate(r.y ? r.y : ThisYear(), r.m, r.d));
            EXPECT_EQ(StrToDate(r.text), v);
        } else {
            EXPECT_EQ(v, -5);
            EXPECT_EQ(StrToDateDef(r.text, 7), 7);
            try {
                StrToDate(r.text);
                ADD_FAILURE() << "no exception";
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message(), "'" + AnsiString(r.text) + "' is not a valid date");
            }
        }
    }
    // Two-digit years fall in the current century.
    EXPECT_EQ(StrToDate("5.3.24"), EncodeDate(Word(ThisYear() / 100 * 100 + 24), 3, 5));
}

// The order of the letters in ShortDateFormat decides which number is the day, the month or the
// year; their case and count do not bind the input, so "2024/3/5" matches "yyyy/mm/dd".
TEST(DateTime, StrToDateFollowsFormatOrder) {
    TFormatSettingsGuard guard;
    DateSeparator = '/';
    ShortDateFormat = "yyyy/mm/dd";
    EXPECT_EQ(StrToDate("2024/3/5"), EncodeDate(2024, 3, 5));
    ShortDateFormat = "MM/dd/yyyy";
    EXPECT_EQ(StrToDate("3/5/2024"), EncodeDate(2024, 3, 5));
    // With the year missing, the remaining two numbers still follow the format: month first, then
    // day.
    EXPECT_EQ(StrToDate("3/5"), EncodeDate(ThisYear(), 3, 5));
    // The dot stopped being the separator when the setting changed above.
    EXPECT_THROW(StrToDate("05.03.2024"), EConvertError);
}

// One row type serves two tables, for times alone and for dates with times. The value is ignored
// where the text must be refused.
TEST(DateTime, StrToTimeAndDateTime) {
    struct Row {
        const char* name;
        const char* text;
        bool ok;
        TDateTime value;
    };
    const TDateTime day = EncodeDate(2024, 3, 5);
    // A PM marker, before or after the time, adds 12 hours: 2:07 becomes 14:07. With AM, 12:00
    // becomes 0. An hour above 12 together with a marker is refused, as are hour 24 and minute 60,
    // and milliseconds follow the decimal comma.
    const Row times[] = {
        {"HourMinute", "14:07", true, EncodeTime(14, 7, 0, 0)},
        {"Seconds", "14:07:09", true, EncodeTime(14, 7, 9, 0)},
        {"Milliseconds", "14:07:09,045", true, EncodeTime(14, 7, 9, 45)},
        {"HourOnly", "9", true, EncodeTime(9, 0, 0, 0)},
        {"Pm", "2:07 PM", true, EncodeTime(14, 7, 0, 0)},
        {"AmMidnight", "12:00 am", true, 0},
        {"PmBefore", "PM 2:07", true, EncodeTime(14, 7, 0, 0)},
        {"PmHourTooBig", "13:00 PM", false, 0},
        {"Hour24", "24:00", false, 0},
        {"Minute60", "14:60", false, 0},
        {"Trailing", "14:07x", false, 0},
        {"DotIsNotTimeSeparator", "14.07", false, 0},
    };
    for (const Row& r : times) {
        SCOPED_TRACE(r.name);
        TDateTime v = -5;
        ASSERT_EQ(TryStrToTime(r.text, v), r.ok);
        if (r.ok)
            EXPECT_DOUBLE_EQ(v, r.value);
        else
            EXPECT_THROW(StrToTime(r.text), EConvertError);
        // The default of 7 lies outside the range of a time of day, so it cannot be mistaken for a
        // parsed result.
        EXPECT_DOUBLE_EQ(StrToTimeDef(r.text, 7), r.ok ? r.value : 7);
    }
    // A date before day zero needs its time subtracted: day -1 with 06:00 is -1.25, and plain
    // addition would give -0.75. A text with only a time yields the bare fraction.
    const Row dateTimes[] = {
        {"DateAndTime", "05.03.2024 14:07:09", true, day + EncodeTime(14, 7, 9, 0)},
        {"DateOnly", "05.03.2024", true, day},
        {"TimeOnly", "14:07", true, EncodeTime(14, 7, 0, 0)},
        {"BeforeZero", "29.12.1899 06:00", true, -1.25},
        {"JunkAfterTime", "05.03.2024 14:07 junk", false, 0},
        {"JunkAfterDate", "05.03.2024 xx", false, 0},
        {"BadTime", "05.03.2024 25:00", false, 0},
    };
    for (const Row& r : dateTimes) {
        SCOPED_TRACE(r.name);
        TDateTime v = -5;
        ASSERT_EQ(TryStrToDateTime(r.text, v), r.ok);
        if (r.ok) {
            EXPECT_DOUBLE_EQ(v, r.value);
            EXPECT_DOUBLE_EQ(StrToDateTime(r.text), r.value);
        } else {
            EXPECT_THROW(StrToDateTime(r.text), EConvertError);
            EXPECT_EQ(StrToDateTimeDef(r.text, 7), 7);
        }
    }
    // Text written by DateTimeToStr reads back.
    const TDateTime v = day + EncodeTime(14, 7, 9, 0);
    // Compared exactly, unlike the rows above: writing and reading must give the identical value
    // when there are no milliseconds.
    EXPECT_EQ(StrToDateTime(DateTimeToStr(v)), v);
}

// A day that the target month lacks is moved back to that month's last day: 31 May 2024 plus 25
// months is June 2026, so the 30th. The year carries in both directions, also for steps of more
// than twelve months.
TEST(DateTime, IncMonthAtMonthEnds) {
    struct Row {
        const char* name;
        Word y, m, d;
        Integer months;
        Word ey, em, ed;
    };
    const Row rows[] = {
        {"IntoLeapFebruary", 2024, 1, 31, 1, 2024, 2, 29},
        {"IntoFebruary", 2023, 1, 31, 1, 2023, 2, 28},
        {"BackIntoFebruary", 2024, 3, 31, -1, 2024, 2, 29},
        {"IntoApril", 2024, 3, 31, 1, 2024, 4, 30},
        {"OverYearEnd", 2024, 12, 15, 1, 2025, 1, 15},
        {"BackOverYearStart", 2024, 1, 15, -1, 2023, 12, 15},
        {"LeapDayPlusYear", 2024, 2, 29, 12, 2025, 2, 28},
        {"ManyMonths", 2024, 5, 31, 25, 2026, 6, 30},
        {"YearBack", 2024, 12, 31, -12, 2023, 12, 31},
        {"ManyBack", 2024, 3, 31, -13, 2023, 2, 28},
        {"Zero", 2024, 5, 31, 0, 2024, 5, 31},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The added 0.75 checks that the time of day, 18:00, passes through unchanged.
        EXPECT_EQ(IncMonth(EncodeDate(r.y, r.m, r.d) + 0.75, r.months),
                  EncodeDate(r.ey, r.em, r.ed) + 0.75);
    }
    // This step crosses day zero. 29.12.1899 06:00 becomes 29.01.1900 06:00, so the fraction that
    // was subtracted before has to be added now.
    EXPECT_EQ(IncMonth(-1.25, 1), EncodeDate(1900, 1, 29) + 0.25);
    // Results outside the years 1 to 9999 raise an exception, and so does a month count as large
    // as an Integer can hold.
    EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
    EXPECT_THROW(IncMonth(EncodeDate(1, 1, 1), -1), EConvertError);
    EXPECT_THROW(IncMonth(EncodeDate(2024, 1, 1), MaxInt), EConvertError);
}

// The current time cannot be known in advance, so only its form is checked: the date has no
// fraction, and the time lies from 0 up to but not including 1.
TEST(DateTime, ClockReadsLocalCalendar) {
    TDateTime today = Date(), time = Time(), now = Now();
    EXPECT_EQ(today, std::trunc(today));
    EXPECT_GE(time, 0);
    EXPECT_LT(time, 1);
    EXPECT_GT(now, EncodeDate(2020, 1, 1));
}

}  // namespace
