/*
 * Handles dates packed into one Integer as year * 10000 + month * 100 + day, so that 20240229 is
 * 29 February 2024 and packed values sort by calendar. Packing and unpacking check nothing, which
 * lets a value carry month 13 or day 0. NormDate turns such parts into a real day, and
 * DateExToDate relies on it before it builds a TDateTime. Text is read either by DecodeDateExS or
 * by a mask, and both fill missing parts from today's date.
 */
#include "core/zvDateUtils.h"

#include "core/zvSysDate.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrBasics.h"

// Indexed by month - 1. The extra last entry names month 13, which packed dates may hold.
const AnsiString MonthsEx[13] = {
    "Январь"_a, "Февраль"_a,  "Март"_a,    "Апрель"_a, "Май"_a,     "Июнь"_a,           "Июль"_a,
    "Август"_a, "Сентябрь"_a, "Октябрь"_a, "Ноябрь"_a, "Декабрь"_a, "Заключительный"_a,
};

namespace {
const AnsiString kGenitive[12] = {
    "января"_a, "февраля"_a, "марта"_a,    "апреля"_a,  "мая"_a,    "июня"_a,
    "июля"_a,   "августа"_a, "сентября"_a, "октября"_a, "ноября"_a, "декабря"_a,
};

// Month must be 1 to 12, as the table is indexed without a check; callers test it first.
Integer DaysOf(Integer year, Integer month) {
    return MonthDays[IntercalaryYear(year) ? 1 : 0][month - 1];
}
}  // namespace

// Without checks, as the platform's Integer arithmetic: computed in 64 bits and kept to the
// low 32, so a year out of range wraps instead of overflowing.
Integer EncodeDateEx(Integer year, Integer month, Integer day) {
    return Integer(Cardinal(Int64(year) * 10000 + Int64(month) * 100 + day));
}

void DecodeDateEx(Integer de, Integer& year, Integer& month, Integer& day) {
    day = de % 100;
    month = (de % 10000) / 100;
    year = de / 10000;
}

Integer DateToDateEx(TDateTime date) {
    Word y, m, d;
    DecodeDate(date, y, m, d);
    return EncodeDateEx(y, m, d);
}

Integer DateEx() {
    return DateToDateEx(Date());
}

// Corrects the parts in place and returns the direction of the move: 1 forward, -1 back, 0 if the
// date was real. DateExToDate depends on that sign.
Integer NormDate(Integer& year, Integer& month, Integer& day) {
    Int64 v = Int64(year) * 10000 + Int64(month) * 100 + day;
    // 10100 is day 0 of January of year 1, so everything up to it becomes the first valid day.
    // Both limits are tested first, in 64 bits, so extreme parts cannot overflow.
    if (v <= 10100) {
        year = month = day = 1;
        return 1;
    }
    if (v > 99991231) {
        year = 9999;
        month = 12;
        day = 31;
        return -1;
    }
    // 20241301 becomes 20250101.
    if (month >= 13) {
        ++year;
        month = day = 1;
        return 1;
    }
    // 20240000 becomes 20231231, the day before the year starts.
    if (month <= 0) {
        --year;
        month = 12;
        day = 31;
        return -1;
    }
    // 20240230 becomes 20240301. The month is known to be 1 to 12 by now, which DaysOf needs.
    if (day > DaysOf(year, month)) {
        day = 1;
        if (++month > 12) {
            month = 1;
            ++year;
        }
        return 1;
    }
    // 20240300 becomes 20240229, the last day of the month before.
    if (day <= 0) {
        if (--month < 1) {
            month = 12;
            --year;
        }
        day = DaysOf(year, month);
        return -1;
    }
    return 0;
}

TDateTime DateExToDate(Integer de, Integer bound) {
    Integer y, m, d;
    DecodeDateEx(de, y, m, d);
    Integer moved = NormDate(y, m, d);
    TDateTime date = EncodeDate(Word(y), Word(m), Word(d));
    // A negative bound asks for the start of a period. 20240300 was moved back to 29 February, and
    // one day more gives 1 March.
    if (bound < 0 && moved < 0) date += 1;
    // A positive bound asks for the end of the day, 23:59:59, one second short of a full day. A
    // date that was moved forward stays at midnight, as it already lies past the period.
    if (bound > 0 && moved <= 0) date += 1.0 - 1.0 / 86400.0;
    return date;
}

Integer IgnoreYear(Integer de) {
    return de % 10000;
}
// Leaves month and day at zero. DateExToDate with a negative bound turns the resulting 20240000
// into 1 January 2024.
Integer StartYearEx(Integer de) {
    return (de / 10000) * 10000;
}

Integer StartQuarterEx(Integer de) {
    Integer y, m, d;
    DecodeDateEx(de, y, m, d);
    // May is in quarter 2, so (2 - 1) * 3 + 1 gives month 4 and 20240517 becomes 20240400, with
    // day 0.
    return y * 10000 + ((QuarterByMonth(m) - 1) * 3 + 1) * 100;
}

Integer StartMonthEx(Integer de) {
    return (de / 100) * 100;
}

// Months outside the year are clamped, not refused: 0 falls in quarter 1 and 13 in quarter 4.
Integer QuarterByMonth(Integer month) {
    if (month <= 0) return 1;
    if (month >= 13) return 4;
    return (month - 1) / 3 + 1;
}

Integer QuarterMonth(Integer month) {
    if (month == 0) throw Exception(errDateExMonth);
    if (month > 12) month = 12;
    return Integer(((Int64(month) - 1) / 3) * 3 + 1);  // 64 bits: MinInt - 1 does not fit
}

Integer QuarterEx(Integer de) {
    return QuarterByMonth((de % 10000) / 100);
}

AnsiString QuarterName(Integer quarter) {
    static const char* const kNames[4] = {"I", "II", "III", "IV"};
    if (quarter < 1 || quarter > 4) throw Exception(errDateExQuarter);
    return kNames[quarter - 1];
}

Integer GetDayCount(Integer year, Integer month) {
    // Month 13 has no entry in the table that DaysOf reads, so its length is fixed here.
    if (month == 13) return 31;
    if (month < 1 || month > 13) throw Exception(errDateExMonth);
    return DaysOf(year, month);
}

AnsiString ConvertToMouthYearEx(Integer de) {
    Integer y, m, d;
    DecodeDateEx(de, y, m, d);
    AnsiString month = m >= 1 && m <= 13 ? MonthsEx[m - 1] : IntToStr(m);
    return month + " " + FormatFloat("0000", y);
}

AnsiString ConvertToMouthYear(TDateTime date) {
    return ConvertToMouthYearEx(DateToDateEx(date));
}

AnsiString ConvertToLongDate(TDateTime date) {
    Word y, m, d;
    DecodeDate(date, y, m, d);
    return IntToStr(Integer(d)) + " " + kGenitive[m - 1] + " " + IntToStr(Integer(y)) + " г."_a;
}

AnsiString ConvertToLongDateEx(Integer de) {
    // Goes through NormDate, so 20240300 is written as 29 February.
    return ConvertToLongDate(DateExToDate(de, 0));
}

AnsiString DateToStringEx(Integer de) {
    Integer y, m, d;
    DecodeDateEx(de, y, m, d);
    // Prints the parts as stored, without normalising: day 0 appears as "00".
    return Format("%.2d%s%.2d%s%.4d", {d, DateSeparator, m, DateSeparator, y});
}

void DecodeDateExS(const AnsiString& text, Integer& year, Integer& month, Integer& day) {
    TDateParts p;
    Integer flags = DateStr2Parts(Trim(text), p, AnsiString());
    // The day is the one part that must be present; month and year default to the current ones.
    if (!(flags & dpDay)) throw ENewDateException(errDateEx);
    day = p[2];
    month = (flags & dpMonth) ? p[1] : CurrentMonth();
    year = (flags & dpYear) ? p[0] : CurrentYear();
}

Integer StringToDateEx(const AnsiString& text) {
    Integer y, m, d;
    DecodeDateExS(text, y, m, d);
    return EncodeDateEx(y, m, d);
}

bool IsDateEx(const AnsiString& text) {
    try {
        Integer y, m, d;
        DecodeDateExS(text, y, m, d);
        return true;
    } catch (const ENewDateException&) {
        return false;
    }
}

TDateTime MaskStrToDate(const AnsiString& text, const AnsiString& mask) {
    if (mask.empty()) return StrToDateTime(text);
    Integer y = 0, m = 0, d = 0;
    // Mask and text are matched position by position and the shorter one ends the loop. With
    // "dd.mm" and "05.03" the day grows from 0 to 5 and the month from 0 to 3; positions under
    // other mask characters are skipped.
    for (size_t i = 0; i < mask.size() && i < text.size(); ++i) {
        Integer digit = Integer(static_cast<unsigned char>(text[i])) - '0';
        switch (mask[i]) {
            case 'D':
            case 'd':
                d = d * 10 + digit;
                break;
            case 'M':
            case 'm':
                m = m * 10 + digit;
                break;
            case 'Y':
            case 'y':
                y = y * 10 + digit;
                break;
            default:
                break;
        }
        // A mask longer than any real date field cannot overflow the parts into a valid date.
        if (d > 99999 || m > 99999 || y > 99999) throw EConvertError(SDateEncodeError);
    }
    if (y == 0) y = CurrentYear();
    if (m == 0) m = CurrentMonth();
    if (d == 0) d = CurrentDay();
    // Tested before the casts below, since narrowing to Word would wrap a bad value into a
    // plausible one.
    if (y < 0 || m < 0 || d < 0 || y > 9999 || m > 12 || d > 31)
        throw EConvertError(SDateEncodeError);
    return EncodeDate(Word(y), Word(m), Word(d));
}

Integer ShortYearToLong(Integer year) {
    Integer cur = CurrentYear();
    Integer window = TwoDigitYearCenturyWindow;
    // With the current year 2024 and a window of 50, the base is 1900: 80 gives 1980, while 30
    // gives 1930, which lies before 1974 and becomes 2030. A window of 0 keeps the current
    // century.
    Integer r = year + ((cur - window) / 100) * 100;
    if (window != 0 && r < cur - window) r += 100;
    return r;
}

Integer CurrentYear() {
    return YearOfDate(Date());
}
Integer CurrentMonth() {
    return MonthOfDate(Date());
}
Integer CurrentDay() {
    return DayOfDate(Date());
}

Integer DayWeekIndex(Integer de) {
    return DayOfWeek(DateExToDate(de, 0));
}

AnsiString DayWeek(Integer de) {
    static const AnsiString kNames[7] = {"В"_a, "П"_a, "Вт"_a, "Ср"_a, "Чт"_a, "Пт"_a, "Сб"_a};
    try {
        // DayOfWeek counts from 1 for Sunday, so the table starts with Sunday.
        return kNames[DayWeekIndex(de) - 1];
    } catch (const Exception&) {
        return "Доп"_a;
    }
}

bool IntercalaryYear(Integer year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// pos is 1-based and moves past the separator, ready for the next call. In "05.03" with "." the
// first call returns "05" and sets pos to 4; the second returns "03" and sets it to 6, one past
// the end.
AnsiString CutSubDateString(const AnsiString& text, Integer& pos) {
    if (pos < 1) pos = 1;
    size_t start = size_t(pos - 1);
    if (start >= text.size()) {
        pos = Integer(text.size()) + 1;
        return AnsiString();
    }
    size_t sep = text.find(DateSeparator, start);
    if (sep == AnsiString::npos) {
        pos = Integer(text.size()) + 1;
        return text.substr(start);
    }
    pos = Integer(sep) + 2;
    return text.substr(start, sep - start);
}

Integer CutSubDate(const AnsiString& text, Integer& pos, Integer maxLength, Integer def) {
    AnsiString field = CutSubDateString(text, pos);
    // Runs before the conversion, so an overlong field ends in Abort and never reaches StrToInt.
    if (Integer(field.size()) > maxLength) Abort();
    if (field.empty()) {
        // A negative def marks the field as required; otherwise def replaces an empty one.
        if (def < 0) Abort();
        return def;
    }
    return StrToInt(field);
}
