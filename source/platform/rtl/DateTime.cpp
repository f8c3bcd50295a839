/*
 * Converts between calendar fields, day-and-millisecond stamps and TDateTime, a floating count of
 * days whose fraction is the time of day. Decoding goes through the stamp, which rounds to whole
 * milliseconds first, so date and time fields of one value agree. For values below zero the
 * fraction still counts forward in the day, so it is subtracted from the whole part rather than
 * added. The Try forms report bad fields by their result, and the others raise EConvertError. The
 * clock can be replaced by a fixed value, which is shared by all threads.
 */
#include "platform/rtl/DateTime.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/ResStrings.h"

// The first index is the result of IsLeapYear, the second is the month less one.
const Word MonthDays[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

namespace {

// The message text with each "%s" or "%d" replaced by the next argument.
AnsiString FillMessage(const char* text, std::initializer_list<AnsiString> args) {
    AnsiString out;
    auto arg = args.begin();
    for (const char* p = text; *p; ++p) {
        // Once the arguments run out, further placeholders are copied as they stand. Inserted text
        // is not scanned again, so a "%s" inside an argument is kept.
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd') && arg != args.end()) {
            out += *arg++;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

[[noreturn]] void ConvertError(const AnsiString& msg) {
    throw EConvertError(msg);
}

constexpr Integer D1 = 365;             // days in a year
constexpr Integer D4 = D1 * 4 + 1;      // in four years
// Of the 25 fourth years in a century the last is not leap, except every 400 years: hence 36524
// days here and 146097 in D400.
constexpr Integer D100 = D4 * 25 - 1;   // in a hundred years
constexpr Integer D400 = D100 * 4 + 1;  // in four hundred years

// Largest |value| whose milliseconds fit the stamp's day count.
constexpr long double kMaxStampDays = 2147483647.0L - DateDelta;

void CurrentLocalTime(struct tm& tm, long& msec) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t t = ts.tv_sec;
    localtime_r(&t, &tm);
    msec = ts.tv_nsec / 1000000;
}

}  // namespace

bool IsLeapYear(Word year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

bool TryEncodeDate(Word year, Word month, Word day, TDateTime& date) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    const Word* table = MonthDays[IsLeapYear(year)];
    if (day > table[month - 1]) return false;
    Integer days = day;
    for (Word m = 1; m < month; ++m) days += table[m - 1];
    Integer y = year - 1;
    // Counts days with 1 January of year 1 as day 1, then shifts to the TDateTime base. For 1
    // March 2000, 1999 full years give 729635 + 499 - 19 + 4 = 730119, and 61 days make 730180.
    date = TDateTime(y * 365 + y / 4 - y / 100 + y / 400 + days - DateDelta);
    return true;
}

bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& time) {
    if (hour >= HoursPerDay || min >= MinsPerHour || sec >= SecsPerMin || msec >= MSecsPerSec)
        return false;
    time = TDateTime(((hour * MinsPerHour + min) * SecsPerMin + sec) * MSecsPerSec + msec) /
           MSecsPerDay;
    return true;
}

TDateTime EncodeDate(Word year, Word month, Word day) {
    TDateTime d;
    if (!TryEncodeDate(year, month, day, d)) ConvertError(SDateEncodeError);
    return d;
}

TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec) {
    TDateTime t;
    if (!TryEncodeTime(hour, min, sec, msec, t)) ConvertError(STimeEncodeError);
    return t;
}

TTimeStamp DateTimeToTimeStamp(TDateTime dateTime) {
    // A value outside every representable day (or not a number) gives day 0, which
    // decodes to zeros.
    if (!std::isfinite(dateTime) || std::fabs(dateTime) > kMaxStampDays) return TTimeStamp{0, 0};
    Int64 ms = std::llrint(static_cast<long double>(dateTime) * MSecsPerDay);
    // Division truncates toward zero, and the time is the size of the remainder: -1.25 gives day
    // -1 from the base and 21600000 ms, which is 06:00.
    Int64 days = ms / MSecsPerDay;
    TTimeStamp stamp;
    stamp.Date = Integer(DateDelta + days);
    stamp.Time = Integer((ms < 0 ? -ms : ms) % MSecsPerDay);
    return stamp;
}

Integer TimeOfDayMSecs(TDateTime dateTime) {
    TTimeStamp stamp = DateTimeToTimeStamp(dateTime);
    // A time within half a millisecond of midnight rounds up to 0 of the next day. The large
    // fraction tells this from a true midnight, and the last millisecond of the day is returned
    // instead.
    if (stamp.Time == 0 && std::fabs(dateTime - std::trunc(dateTime)) > 0.5) return MSecsPerDay - 1;
    return stamp.Time;
}

namespace {
void ValidateTimeStamp(const TTimeStamp& stamp) {
    if (stamp.Time < 0 || stamp.Time >= MSecsPerDay || stamp.Date <= 0)
        ConvertError(FillMessage(SInvalidTimeStamp,
                                 {std::to_string(stamp.Date), std::to_string(stamp.Time)}));
}
}  // namespace

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
    ValidateTimeStamp(stamp);
    TDateTime date = stamp.Date - DateDelta;
    TDateTime time = TDateTime(stamp.Time) / MSecsPerDay;
    return date < 0 ? date - time : date + time;
}

TTimeStamp MSecsToTimeStamp(Int64 msecs) {
    Int64 days = msecs / MSecsPerDay;
    // Tested before the cast, which would otherwise cut the day count to 32 bits.
    if (days > MaxInt || days < -MaxInt)
        ConvertError(FillMessage(SInvalidTimeStamp, {std::to_string(days), "0"}));
    TTimeStamp stamp;
    stamp.Date = Integer(days);
    stamp.Time = Integer(msecs - days * MSecsPerDay);
    return stamp;
}

Int64 TimeStampToMSecs(const TTimeStamp& stamp) {
    ValidateTimeStamp(stamp);
    return Int64(stamp.Date) * MSecsPerDay + stamp.Time;
}

bool DecodeDateFully(TDateTime date, Word& year, Word& month, Word& day, Word& dow) {
    Integer t = DateTimeToTimeStamp(date).Date;
    // Days before year 1, and the day 0 given for unusable values, decode to zeros.
    if (t <= 0) {
        year = month = day = dow = 0;
        return false;
    }
    // 1 is Sunday: day 1 of year 1 is a Monday and gives 2. This must precede the decrement, which
    // makes t count from zero.
    dow = Word(t % 7 + 1);
    --t;
    Integer y = 1;
    while (t >= D400) {
        t -= D400;
        y += 400;
    }
    Integer i = t / D100, d = t % D100;
    // The last day of a 400-year cycle divides into a fifth century, so it is put back into the
    // fourth. The same happens below with the last day of a leap year: 31 December 2000 leaves
    // 1460 days, 1460 / 365 = 4, and becomes year index 3 with day 365.
    if (i == 4) {
        --i;
        d += D100;
    }
    y += i * 100;
    i = d / D4;
    d %= D4;
    y += i * 4;
    i = d / D1;
    d %= D1;
    if (i == 4) {
        --i;
        d += D1;
    }
    y += i;
    bool leap = IsLeapYear(Word(y));
    const Word* table = MonthDays[leap];
    Integer m = 1;
    while (d >= table[m - 1]) {
        d -= table[m - 1];
        ++m;
    }
    year = Word(y);
    month = Word(m);
    day = Word(d + 1);
    return leap;
}

void DecodeDate(TDateTime date, Word& year, Word& month, Word& day) {
    Word dow;
    DecodeDateFully(date, year, month, day, dow);
}

void DecodeTime(TDateTime time, Word& hour, Word& min, Word& sec, Word& msec) {
    Integer ms = DateTimeToTimeStamp(time).Time;
    Integer mins = ms / (SecsPerMin * MSecsPerSec);
    Integer rest = ms % (SecsPerMin * MSecsPerSec);
    hour = Word(mins / MinsPerHour);
    min = Word(mins % MinsPerHour);
    sec = Word(rest / MSecsPerSec);
    msec = Word(rest % MSecsPerSec);
}

Integer DayOfWeek(TDateTime date) {
    Integer d = DateTimeToTimeStamp(date).Date;
    // The second modulo keeps the result in 1..7 for days at or below zero, where DecodeDateFully
    // would give 0.
    return (d % 7 + 7) % 7 + 1;
}

namespace {
std::atomic<bool> gFixedNowOn{false};
std::atomic<double> gFixedNow{0};
}  // namespace

void SetFixedNow(TDateTime value) {
    // The value is stored before the flag, so a thread that sees the flag set also sees this
    // value.
    gFixedNow = value;
    gFixedNowOn = true;
}

void ClearFixedNow() {
    gFixedNowOn = false;
}

TDateTime Now() {
    if (gFixedNowOn) return gFixedNow;
    struct tm tm {};
    long msec = 0;
    CurrentLocalTime(tm, msec);
    TDateTime d = EncodeDate(Word(tm.tm_year + 1900), Word(tm.tm_mon + 1), Word(tm.tm_mday));
    // A leap second (tm_sec 60) counts as the last millisecond of its minute.
    Word sec = Word(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    Word ms = tm.tm_sec > 59 ? 999 : Word(msec);
    return d + EncodeTime(Word(tm.tm_hour), Word(tm.tm_min), sec, ms);
}

TDateTime Date() {
    return std::trunc(Now());
}

TDateTime Time() {
    TDateTime now = Now();
    return now - std::trunc(now);
}

void IncAMonth(Word& year, Word& month, Word& day, Integer months) {
    if (month < 1 || month > 12) return;
    Int64 total = Int64(year) * 12 + (month - 1) + months;
    // Rounds down for negative totals too, so the month stays in 1..12: January 2024 less one
    // month is 24287, giving year 2023 and month 12.
    Int64 y = total >= 0 ? total / 12 : -((-total + 11) / 12);
    Int64 m = total - y * 12 + 1;
    if (y < 1 || y > 9999) {
        year = 0;  // outside the calendar: a following EncodeDate raises
        month = Word(m);
        return;
    }
    year = Word(y);
    month = Word(m);
    Word last = MonthDays[IsLeapYear(year)][month - 1];
    // 31 January 2024 plus one month becomes 29 February.
    if (day > last) day = last;
}

TDateTime IncMonth(TDateTime date, Integer months) {
    Word y, m, d;
    DecodeDate(date, y, m, d);
    IncAMonth(y, m, d, months);
    TDateTime result = EncodeDate(y, m, d);
    // EncodeDate yields a whole day, so the time of day is carried over from the original.
    ReplaceTime(result, date);
    return result;
}

void ReplaceTime(TDateTime& dateTime, TDateTime newTime) {
    dateTime = std::trunc(dateTime);
    TDateTime frac = std::fabs(newTime - std::trunc(newTime));
    // The fraction moves away from zero on both sides: -2.25 with a new time of 0.75 becomes
    // -2.75.
    dateTime = dateTime >= 0 ? dateTime + frac : dateTime - frac;
}

void ReplaceDate(TDateTime& dateTime, TDateTime newDate) {
    // Works on a copy because ReplaceTime must still read the old time from dateTime.
    TDateTime temp = newDate;
    ReplaceTime(temp, dateTime);
    dateTime = temp;
}
