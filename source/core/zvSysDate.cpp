/*
 * Writes dates as Russian long texts, reads them back from loose or masked text, and converts them
 * between time zones, millisecond counts and file times. Masked reading goes from Str2DateTime
 * through TryStr2DateTime to ReadDateParts, which fills an array of parts and a set of flags; the
 * range checks, the encoding and the zone shift follow in TryStr2DateTime. AnyStrToDate takes a
 * separate path that clamps bad values instead of refusing them. PerfTick, PerfSec and Timer share
 * PerfFreq, which zvSys_Init sets, and fall back to the tick count while it is 0.
 */
#include "core/zvSysDate.h"

#include <x86intrin.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "core/zvDateUtils.h"
#include "core/zvSysFile.h"
#include "platform/os/Process.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ResStrings.h"

const char* const RomMonthNames[12] = {"I",   "II",   "III", "IV", "V",  "VI",
                                       "VII", "VIII", "IX",  "X",  "XI", "XII"};
// Read by GetDateText when the caller's width is neither 1 nor 2; a value other than 2 here acts
// as 1.
Byte DefDayWidth = 1;

AnsiString GetMonthName(Integer month) {
    return month >= 1 && month <= 12 ? LongMonthNames[month - 1] : AnsiString();
}

AnsiString GetShortMonth(Integer month) {
    return month >= 1 && month <= 12 ? ShortMonthNames[month - 1] : AnsiString();
}

AnsiString GetRomMonth(Integer month) {
    return month >= 1 && month <= 12 ? AnsiString(RomMonthNames[month - 1]) : AnsiString();
}

// Works on the ending alone: a final "й" or "ь" becomes "я" (май, мая; январь, января), and other
// names gain "а" (март, марта). It relies on each of these letters being a single char in the
// string's code page.
AnsiString GenitiveMonthName(Integer month) {
    AnsiString name = AnsiLowerCase(GetMonthName(month));
    // A month outside 1..12 has an empty name, and back() below needs at least one char.
    if (name.empty()) return name;
    static const char kShortI = "й"_z[0], kSoft = "ь"_z[0];
    if (name.back() == kShortI || name.back() == kSoft)
        name.back() = "я"_z[0];
    else
        name += "а"_z;
    return name;
}

AnsiString GetDateText(TDateTime date, const AnsiString& format) {
    // The width overload calls back with a format that is not empty, so this goes round only once.
    if (format.empty()) return GetDateText(date, 0);
    AnsiString fmt = format;
    AnsiString upper = UpperCase(fmt);
    size_t d = upper.find('D');
    if (d != AnsiString::npos) {
        // Only a month that follows a day takes the genitive: "D MMMM" is changed, while "MMMM
        // YYYY" keeps the name the platform gives. Positions found in upper are used in fmt, so
        // both must have the same length.
        size_t m = upper.find("MMMM", d + 1);
        if (m != AnsiString::npos) {
            Word y, mon, day;
            DecodeDate(date, y, mon, day);
            // The quotes make FormatDateTime copy the name as text instead of reading its letters
            // as format codes.
            fmt.replace(m, 4, "\"" + GenitiveMonthName(mon) + "\"");
        }
    }
    return FormatDateTime(fmt, date);
}

AnsiString GetDateText(TDateTime date, Integer dayWidth) {
    if (dayWidth != 1 && dayWidth != 2) dayWidth = DefDayWidth == 2 ? 2 : 1;
    AnsiString fmt = "DD MMMM YYYY \"г.\""_a;
    // With a single "D" the fifth prints as "5" instead of "05".
    if (dayWidth == 1) fmt.erase(0, 1);
    return GetDateText(date, fmt);
}

Integer RussWeekDay(TDateTime date) {
    Integer dow = DayOfWeek(date);  // 1 = Sunday
    return dow == 1 ? 7 : dow - 1;
}

// A month outside 1..12 is clamped, which keeps the table index within its row; row 1 of MonthDays
// is for leap years.
Integer GetDaysPerMonth(Integer year, Integer month) {
    if (month < 1) month = 1;
    if (month > 12) month = 12;
    return MonthDays[IsLeapYear(Word(year)) ? 1 : 0][month - 1];
}

// The result is a whole day: the time of day in date is dropped, as it is in LastMonthDate.
TDateTime FirstMonthDate(TDateTime date) {
    Word y, m, d;
    DecodeDate(date, y, m, d);
    return EncodeDate(y, m, 1);
}

TDateTime LastMonthDate(TDateTime date) {
    Word y, m, d;
    DecodeDate(date, y, m, d);
    return EncodeDate(y, m, Word(GetDaysPerMonth(y, m)));
}

Integer YearOfDate(TDateTime date) {
    Word y, m, d;
    DecodeDate(date, y, m, d);
    return y;
}

Integer MonthOfDate(TDateTime date) {
    Word y, m, d;
    DecodeDate(date, y, m, d);
    return m;
}

Integer DayOfDate(TDateTime date) {
    Word y, m, d;
    DecodeDate(date, y, m, d);
    return d;
}

// Takes up to three digit runs as day, month and year and treats everything else as a separator.
// Parts without a run keep today's value, so "5.3" is 5 March of this year.
TDateTime AnyStrToDate(const AnsiString& text) {
    Word ty, tm, td;
    DecodeDate(Date(), ty, tm, td);
    Integer year = ty, month = tm, day = td;
    AnsiString todayYear = IntToStr(Integer(ty));
    Integer group = 0;
    for (size_t i = 0; i < text.size() && group < 3;) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        AnsiString digits = text.substr(start, i - start);
        ++group;
        if (group == 1) {
            Integer v;
            // A run that TryStrToInt rejects leaves today's day in place.
            if (TryStrToInt(digits, v)) day = v;
        } else if (group == 2) {
            // The whole group counts: any value above 12, however long, is 12.
            Integer v = 0;
            // Holding the sum at 13 prevents overflow on long runs and still marks the value as
            // above 12: "120" goes 1, 12, 13 and ends as month 12.
            for (char d : digits) v = std::min(v * 10 + (d - '0'), 13);
            month = std::min(v, 12);
        } else {
            // A short year borrows its leading digits from today's year: in 2025, "24" becomes
            // "2024" and "7" becomes "2027". A run longer than four digits keeps its first four.
            if (digits.size() < todayYear.size())
                digits = todayYear.substr(0, todayYear.size() - digits.size()) + digits;
            else if (digits.size() > 4)
                digits.resize(4);
            Integer v = StrToIntDef(digits, ty);
            year = v < 0 ? 0 : v > 9999 ? 9999 : v;
        }
    }
    // Zero is no valid year or month for EncodeDate, so both are raised to 1 before the day limit
    // is looked up.
    if (year == 0) year = 1;
    if (month == 0) month = 1;
    // A first number of three or more digits is taken as a day count on the TDateTime scale, and
    // the month and year are ignored.
    if (day >= 100) return TDateTime(day);
    // The limit depends on the final year and month, so it comes after their corrections:
    // 31.2.2023 becomes 28.2.2023.
    Integer last = GetDaysPerMonth(year, month);
    if (day < 1) day = 1;
    if (day > last) day = last;
    return EncodeDate(Word(year), Word(month), Word(day));
}

Integer LocalTimeZone() {
    // tzset loads the zone settings into timezone, so it has to run before the read below. Three
    // hours east of UTC gives -10800 seconds there and 180 here.
    tzset();
    // timezone is the standard offset in seconds west of UTC.
    return Integer(-timezone / 60);
}

AnsiString TimeZoneToString(Integer minutes) {
    if (minutes == 0) return "Z";
    const Int64 a = minutes < 0 ? -Int64(minutes) : Int64(minutes);  // -MinInt does not fit 32 bits
    // The sign is written apart because dividing a negative number would put a minus on both
    // parts. For -330 the magnitude 330 gives 5 and 30, hence "-05:30".
    return AnsiString(minutes < 0 ? "-" : "+") + Format("%.2d:%.2d", {a / 60, a % 60});
}

namespace {
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads up to nine digits (more would not fit an Integer); false when there are none.
bool ReadNumber(const char*& p, Integer& value) {
    if (!IsDigit(*p)) return false;
    Integer v = 0;
    // A tenth digit stays unread at p, so the caller sees it as the next character.
    for (int n = 0; IsDigit(*p) && n < 9; ++n, ++p) v = v * 10 + (*p - '0');
    value = v;
    return true;
}
}  // namespace

namespace {

// ParseTimeZone's reading, with the hours and minutes as written.
bool ReadTimeZone(const char*& cursor, Integer& minutes, Integer& hours, Integer& mins) {
    // The reading works on a copy, so the cursor stays where it was when the text is no zone.
    const char* p = cursor;
    hours = mins = 0;
    if (*p == 'Z') {
        minutes = 0;
        return true;
    }
    if (*p != '+' && *p != '-') return false;
    bool negative = *p == '-';
    ++p;
    if (!ReadNumber(p, hours)) return false;
    // A colon without digits after it is left unread: "+03:" gives 180 minutes and the cursor
    // stops at the colon.
    if (*p == ':') {
        const char* q = p + 1;
        if (ReadNumber(q, mins)) p = q;
    }
    // Nine digits of hours times 60 exceed 32 bits, so the sum is made in 64 bits and cut to
    // MaxInt, whose negative also fits.
    Int64 total = Int64(hours) * 60 + mins;
    if (total > MaxInt) total = MaxInt;
    minutes = Integer(negative ? -total : total);
    cursor = p;
    return true;
}

// The zones there are: hours 0..14 and minutes 0..59.
bool ZoneInRange(Integer hours, Integer mins) {
    // Hours and minutes are tested apart because their sum hides bad input: "+00:840" adds up to a
    // valid 14 hours.
    return hours <= 14 && mins <= 59;
}

}  // namespace

// Applies no range check, so "+99:99" is read as well; TryStr2DateTime is where such zones are
// refused.
bool ParseTimeZone(const char*& cursor, Integer& minutes) {
    Integer hours, mins;
    return ReadTimeZone(cursor, minutes, hours, mins);
}

TDateTime TimeZoneShift(TDateTime date, Integer toZone, Integer fromZone) {
    // Since -1 is the marker for the local zone, an offset of minus one minute cannot be passed as
    // fromZone.
    if (fromZone == -1) fromZone = LocalTimeZone();
    return date + (double(toZone) - double(fromZone)) / 1440.0;  // the difference may pass 32 bits
}

AnsiString FormatDateEx(const AnsiString& format, TDateTime date) {
    AnsiString fmt = format == "O" ? AnsiString("yyyy'-'mm'-'dd'T'hh':'nn':'ss'.'zzzTZD") : format;
    // The first "TZD" from the second character on that is outside quotes and not right
    // after a double quote.
    char quote = 0;
    for (size_t i = 0; i < fmt.size(); ++i) {
        const char c = fmt[i];
        // Inside quotes only the same quote character ends the text, so an apostrophe between
        // double quotes changes nothing.
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (i >= 1 && fmt.compare(i, 3, "TZD") == 0 && fmt[i - 1] != '"') {
            // The zone goes in within quotes so that FormatDateTime copies its characters
            // unchanged.
            fmt.replace(i, 3, "'" + TimeZoneToString(LocalTimeZone()) + "'");
            break;
        }
    }
    return FormatDateTime(fmt, date);
}

namespace {

// Zero is not a blank, which is what stops SkipBlanks at the end of the string.
bool IsBlank(char c) {
    return c >= 1 && c <= 32;
}

const char* SkipBlanks(const char* p) {
    while (IsBlank(*p)) ++p;
    return p;
}

// Tries an AM/PM marker at p (blanks skipped first): "AM" or the locale's AM text gives 0,
// "PM" or the locale's PM text 12. An empty locale text never matches.
bool TryAmPm(const char*& p, Integer& offset) {
    const char* q = SkipBlanks(p);
    struct Marker {
        AnsiString text;
        Integer offset;
    } markers[] = {{"AM", 0}, {TimeAMString, 0}, {"PM", 12}, {TimePMString, 12}};
    // The markers are compared without case as prefixes of the text, the English one before the
    // locale's in each pair; p moves only on a match.
    for (const Marker& m : markers) {
        if (m.text.empty()) continue;
        if (AnsiStrLIComp(q, m.text.c_str(), Cardinal(m.text.size())) == 0) {
            p = q + m.text.size();
            offset = m.offset;
            return true;
        }
    }
    return false;
}

// The result is both the index into TDateParts and the bit number of the matching dp flag: 'D'
// gives 2, and 1 << 2 is dpDay. 'M' is the month in every position; minutes are 'N'.
Integer PartIndex(char upperLetter) {
    switch (upperLetter) {
        case 'Y':
            return 0;
        case 'M':
            return 1;
        case 'D':
            return 2;
        case 'H':
            return 3;
        case 'N':
            return 4;
        case 'S':
            return 5;
        case 'Z':
            return 6;
        default:
            return -1;
    }
}

char Up(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}

}  // namespace

namespace {

// DateStr2Parts; zoneOk tells whether a zone read is one there is.
Integer ReadDateParts(const AnsiString& text, TDateParts& parts, const AnsiString& mask,
                      bool& zoneOk) {
    zoneOk = true;
    AnsiString m = mask;
    if (m.empty()) {
        // The "/" in the locale's format stands for the date separator, but the loop below
        // compares such characters literally, so it is replaced first. "dd/mm/yyyy" with "." and
        // ":" as separators becomes "dd.mm.yyyy h:n:s.z".
        m = ShortDateFormat;
        for (char& c : m)
            if (c == '/') c = DateSeparator;
        m += AnsiString(" h") + TimeSeparator + "n" + TimeSeparator + "s.z";
    }
    parts.fill(0);
    Integer flags = 0;
    Integer yearDigits = 0;
    bool ampmFound = false;
    Integer ampmOffset = 0;
    const char* t = text.c_str();
    const char* end = t + text.size();
    size_t mi = 0;
    bool complete = true;

    // Text that ends before the mask is no mismatch, which lets a date without a time pass the
    // default mask.
    while (mi < m.size() && t < end) {
        char c = Up(m[mi]);
        Integer part = PartIndex(c);
        // Skips the letters left over when a field had fewer digits than its mask: "24" read with
        // "yyyy" leaves one "y" behind.
        if (part >= 0 && mi > 0 && Up(m[mi - 1]) == c) {
            ++mi;
            continue;
        }
        if ((flags == 0 || flags == (dpYear | dpMonth | dpDay)) && !ampmFound &&
            TryAmPm(t, ampmOffset)) {
            ampmFound = true;
            c = ' ';
            part = -1;
        }
        // A zone is looked for only once the minutes are read; earlier, the "-03" in "2024-03-05"
        // would pass for one. A zone ends the reading, whatever is left of the mask.
        if (flags & dpMinute) {
            Integer zone, hours, mins;
            if (ReadTimeZone(t, zone, hours, mins)) {
                zoneOk = ZoneInRange(hours, mins);
                flags |= dpZone;
                parts[7] = zone;
                break;
            }
        }
        if (c == ' ') {
            while (t < end && IsBlank(*t)) ++t;
            ++mi;
        } else if (c == '*') {
            while (t < end && !IsDigit(*t)) ++t;
            ++mi;
        } else if (c == '?') {
            ++t;
            ++mi;
        } else if (part >= 0) {
            t = SkipBlanks(t);
            // A mask letter needs at least one digit in the text.
            if (t >= end || !IsDigit(*t)) {
                complete = false;
                break;
            }
            Int64 v = 0;
            Integer digits = 0;
            while (t < end && IsDigit(*t)) {
                if (digits == 9) {  // no part has nine digits: the text is not a date here
                    complete = false;
                    break;
                }
                v = v * 10 + (*t++ - '0');
                ++digits;
                // The next mask character sets the field's width. In "yyyymmdd" each digit uses up
                // one "y" until the next letter is "m", so "20240305" gives 2024 and stops there.
                // In "d.m" the next character is no part letter, so the whole run "15" is taken.
                if (mi + 1 < m.size()) {
                    char next = Up(m[mi + 1]);
                    if (next == c) {
                        ++mi;
                        continue;
                    }
                    if (PartIndex(next) >= 0) break;
                }
            }
            if (!complete) break;
            parts[size_t(part)] = Integer(v);
            flags |= 1 << part;
            if (part == 0) yearDigits = digits;
            ++mi;
        } else {
            // Other mask characters must match exactly, including case, after optional blanks.
            t = SkipBlanks(t);
            if (t < end && *t == m[mi]) {
                ++t;
                ++mi;
            } else {
                complete = false;
                break;
            }
        }
    }
    // After a mismatch the caller gets the parts read so far, without the zone, year and AM/PM
    // steps below.
    if (!complete) return flags;

    // The mask may end before the zone: "h:n" is used up when "12:30+03:00" still has "+03:00"
    // left.
    if (t < end && !(flags & dpZone)) {
        Integer zone, hours, mins;
        if (ReadTimeZone(t, zone, hours, mins)) {
            zoneOk = ZoneInRange(hours, mins);
            flags |= dpZone;
            parts[7] = zone;
        }
    }
    // yearDigits is also 0 when no year was read. Then the current year is filled in and flagged
    // as read, so a day and month alone make a date.
    if (yearDigits <= 2) {
        if (flags & dpYear)
            parts[0] = ShortYearToLong(parts[0]);
        else {
            parts[0] = CurrentYear();
            flags |= dpYear;
        }
    }
    if (!ampmFound && t < end) ampmFound = TryAmPm(t, ampmOffset);
    if (ampmFound) {
        // 12 AM is midnight and 12 PM noon; other hours get the marker's offset.
        if (parts[3] >= 1 && parts[3] <= 11)
            parts[3] += ampmOffset;
        else if (parts[3] == 12 && ampmOffset == 0)
            parts[3] = 0;
    }
    return flags;
}

}  // namespace

Integer DateStr2Parts(const AnsiString& text, TDateParts& parts, const AnsiString& mask) {
    bool zoneOk;
    return ReadDateParts(text, parts, mask, zoneOk);
}

// date is written only on success, so the caller's value survives a refusal.
bool TryStr2DateTime(const AnsiString& text, TDateTime& date, const AnsiString& mask) {
    TDateParts p;
    bool zoneOk;
    Integer flags = ReadDateParts(text, p, mask, zoneOk);
    if ((flags & dpZone) && !zoneOk) return false;
    const Integer ymd = dpYear | dpMonth | dpDay;
    if ((flags & ymd) != ymd || p[1] < 1 || p[1] > 12 || p[2] < 1 || p[2] > 31) return false;
    TDateTime d, t;
    // The bounds are tested before the casts because a Word would wrap a large number into a valid
    // year, as 65537 into 1.
    if (p[0] < 1 || p[0] > 9999 || !TryEncodeDate(Word(p[0]), Word(p[1]), Word(p[2]), d))
        return false;
    // Upper bounds are enough here, since these parts come from digit runs or stay 0 and cannot be
    // negative.
    if (p[3] > 23 || p[4] > 59 || p[5] > 59 || p[6] > 999 ||
        !TryEncodeTime(Word(p[3]), Word(p[4]), Word(p[5]), Word(p[6]), t))
        return false;
    // Below zero the time counts away from zero: day -2 at 06:00 is -2.25, not -1.75.
    TDateTime result = d < 0 ? d - t : d + t;
    if (flags & dpZone) {
        // The parts are in the zone written in the text; the result is local time. With a local
        // offset of 180, "12:00Z" becomes 15:00.
        result = TimeZoneShift(result, LocalTimeZone(), p[7]);
        // The shift must not leave the years 1..9999 (the day is the whole part, also
        // before 1899, where the time counts away from zero).
        const double day = std::trunc(result);
        if (day < EncodeDate(1, 1, 1) || day > EncodeDate(9999, 12, 31)) return false;
    }
    date = result;
    return true;
}

TDateTime Str2DateTime(const AnsiString& text, const AnsiString& mask) {
    TDateTime d;
    if (!TryStr2DateTime(text, d, mask)) throw Exception(Format(SInvalidDateTime, {text}));
    return d;
}

namespace {
constexpr double kZeroStampDate = -693594.0;  // TimeStamp {0, 0}: 01.01.0001 less one day
}

TDateTime MSecs2Date(Int64 msecs) {
    try {
        return TimeStampToDateTime(MSecsToTimeStamp(msecs));
    } catch (const EConvertError&) {
        // A count that the conversion refuses gives this fixed date instead of an exception.
        return kZeroStampDate;
    }
}

Int64 Date2MSecs(TDateTime date) {
    return TimeStampToMSecs(DateTimeToTimeStamp(date));
}

// The limit separates the two scales: 50000 milliseconds are under a minute, while day 50000 falls
// in November 2036. Later dates given in days are therefore taken as milliseconds.
double MSecs2DateX(double value) {
    return value > 50000 ? MSecs2Date(Int64(std::llround(value))) : value;
}

double Date2MSecsX(double value) {
    return value > 50000 ? value : double(Date2MSecs(value));
}

TDateTime FileTime2DateTime(const FILETIME& time, bool local) {
    FILETIME ft = local ? FileTimeToLocal(time) : time;
    // The value counts units of 100 nanoseconds, so dividing by 10000 below gives milliseconds and
    // drops the finer rest.
    UInt64 v = FileTimeValue(ft);
    if (v >= 0x8000000000000000ull) return 0;
    // 1601-01-01 is day -109205 of the TDateTime scale.
    return double(v / 10000) / 86400000.0 - 109205.0;
}

AnsiString FormatFileSpan(const FILETIME& time) {
    UInt64 v = FileTimeValue(time);
    // For 36610050000 units this gives 3661 seconds and 5 milliseconds, printed as "1:01:01.005".
    // Hours are not folded into days.
    Cardinal seconds = Cardinal(v / 10000000);
    Integer ms = Integer((v / 10000) % 1000);
    return Format("%d:%.2d:%.2d.%.3d",
                  {Int64(seconds / 3600), Integer((seconds / 60) % 60), Integer(seconds % 60), ms});
}

Integer PerfTick() {
    Int64 c;
    if (PerfFreq == 0 || !QueryPerformanceCounter(c)) return Integer(GetTickCount());
    // The cast through uint32_t wraps after about 49.7 days, and the Integer turns negative after
    // half that time. Subtract two readings as unsigned values to get a span across the wrap.
    return Integer(uint32_t(std::llround(double(c) / double(PerfFreq) * 1000.0)));
}

Integer PerfSec() {
    Int64 c;
    if (PerfFreq == 0 || !QueryPerformanceCounter(c)) return Integer(GetTickCount() / 1000);
    return Integer(uint32_t(c / PerfFreq));
}

double Timer() {
    Int64 c;
    if (PerfFreq == 0 || !QueryPerformanceCounter(c)) return double(GetTickCount());
    return double(c) / double(PerfFreq) * 1000.0;
}

UInt64 RDTSC() {
    return __rdtsc();
}
// One unit is 2^20 processor ticks, so the 32 bits last far longer than the low half of the raw
// counter would.
Cardinal RDTSC20() {
    return Cardinal(RDTSC() >> 20);
}
Cardinal RDTSC16() {
    return Cardinal(RDTSC() >> 16);
}

Integer CPUSpeed() {
    // Real-time priority needs privileges this process does not have: measure without it.
    Int64 freq = PerfFreq;
    // Lets the measurement work before zvSys_Init has set PerfFreq.
    if (freq == 0) QueryPerformanceFrequency(freq);
    Int64 p1 = 0, p2 = 0;
    Sleep(15);
    UInt64 t1 = RDTSC();
    QueryPerformanceCounter(p1);
    Sleep(15);
    QueryPerformanceCounter(p2);
    UInt64 t2 = RDTSC();
    // Uses the time that really passed, so a Sleep longer than asked does no harm. At 3 GHz, 15000
    // microseconds hold 45000000 ticks, which gives 3000.
    double micro = double(p2 - p1 + 4) * 1000000.0 / double(freq);
    return micro > 0 ? Integer(double(uint32_t(t2 - t1)) / micro) : 0;
}
