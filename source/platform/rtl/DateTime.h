// TDateTime routines with the platform's semantics.
//
// A TDateTime counts days since 30.12.1899 (value 0); the fraction is the time of day. For a
// negative value the integer part is the date and the absolute fraction the time, so -1.25 is
// 29.12.1899 06:00. Years run from 1 to 9999. The text forms read and write the format
// settings of FormatSettings.h (Russian defaults); bad arguments or texts raise EConvertError
// with the platform's messages. Now, Date and Time read the system clock in local time. The
// unit has no state of its own.
#pragma once

#include "platform/rtl/Types.h"

// A moment as whole days and milliseconds: Date counts days from 01.01.0001 (day 1), Time the
// milliseconds since midnight.
struct TTimeStamp {
    Integer Time;
    Integer Date;
};

constexpr Integer HoursPerDay = 24;
constexpr Integer MinsPerHour = 60;
constexpr Integer SecsPerMin = 60;
constexpr Integer MSecsPerSec = 1000;
constexpr Integer MinsPerDay = HoursPerDay * MinsPerHour;
constexpr Integer SecsPerDay = MinsPerDay * SecsPerMin;
constexpr Integer MSecsPerDay = SecsPerDay * MSecsPerSec;
constexpr Integer DateDelta = 693594;                // days from 01.01.0001 to 30.12.1899
constexpr Integer UnixDateDelta = 25569;             // days from 30.12.1899 to 01.01.1970
constexpr TDateTime MinDateTime = -693593.0;         // 01.01.0001 00:00
constexpr TDateTime MaxDateTime = 2958465.99999999;  // 31.12.9999 23:59:59.999

// Days of each month, [leap year][month - 1].
extern const Word MonthDays[2][12];

bool IsLeapYear(Word year);

bool TryEncodeDate(Word year, Word month, Word day, TDateTime& date);
bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& time);
TDateTime EncodeDate(Word year, Word month, Word day);           // EConvertError SDateEncodeError
TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec);  // STimeEncodeError
// A value outside the calendar (before 01.01.0001) decodes to zeros.
void DecodeDate(TDateTime date, Word& year, Word& month, Word& day);
// Also gives the day of the week (1 = Sunday); answers whether the year is a leap year.
bool DecodeDateFully(TDateTime date, Word& year, Word& month, Word& day, Word& dow);
void DecodeTime(TDateTime time, Word& hour, Word& min, Word& sec, Word& msec);
Integer DayOfWeek(TDateTime date);  // 1 = Sunday .. 7 = Saturday

TTimeStamp DateTimeToTimeStamp(TDateTime dateTime);
// The time of day of dateTime in whole milliseconds, as a time field holds it. A time within
// half a millisecond of midnight keeps the day's last millisecond: rounded up it would read
// 0:00, the other end of the day.
Integer TimeOfDayMSecs(TDateTime dateTime);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);  // EConvertError for a bad stamp
TTimeStamp MSecsToTimeStamp(Int64 msecs);
Int64 TimeStampToMSecs(const TTimeStamp& stamp);  // EConvertError for a bad stamp

TDateTime Now();
TDateTime Date();
TDateTime Time();
// Holds Now (and so Date and Time) at a value, for "today" in tests; ClearFixedNow lets the
// clock run again.
void SetFixedNow(TDateTime value);
void ClearFixedNow();

// Moves by whole months; a day past the end of the target month becomes its last day. The
// time of day is kept.
TDateTime IncMonth(TDateTime date, Integer months = 1);
void IncAMonth(Word& year, Word& month, Word& day, Integer months = 1);
// Replace the date (time) part of dateTime by that of the new value.
void ReplaceDate(TDateTime& dateTime, TDateTime newDate);
void ReplaceTime(TDateTime& dateTime, TDateTime newTime);

// Format tokens (case-insensitive, runs of one letter):
//   c       ShortDateFormat, then ' ' and LongTimeFormat unless the time is exactly midnight
//   d dd    day; ddd dddd short/long day name; ddddd ShortDateFormat; dddddd LongDateFormat
//   m mm    month; mmm mmmm short/long month name; right after h or hh: minutes
//   yy yyyy two/four-digit year
//   h hh    hour (12-hour when an am/pm token follows); n nn minutes; s ss seconds
//   z zzz   milliseconds
//   t tt    ShortTimeFormat / LongTimeFormat
//   am/pm a/p  the letters as written, for before/after noon; ampm TimeAMString/TimePMString
//   /  :    DateSeparator, TimeSeparator
//   '..' ".."  literal text; any other character stands for itself
// An empty format means "c".
AnsiString FormatDateTime(const AnsiString& format, TDateTime dateTime);
void DateTimeToString(AnsiString& result, const AnsiString& format, TDateTime dateTime);

AnsiString DateToStr(TDateTime date);          // "ddddd"
AnsiString TimeToStr(TDateTime time);          // "tt"
AnsiString DateTimeToStr(TDateTime dateTime);  // "c"

// Reading: numbers separated by DateSeparator in the order of ShortDateFormat (the year may
// be left out: the current year; a year of one or two digits falls in the current century
// as TwoDigitYearCenturyWindow says), then a time as hours[:min[:sec[<DecimalSeparator>msec]]]
// with TimeSeparator and an optional AM/PM marker. Blanks around the parts are skipped.
bool TryStrToDate(const AnsiString& s, TDateTime& value);
bool TryStrToTime(const AnsiString& s, TDateTime& value);
bool TryStrToDateTime(const AnsiString& s, TDateTime& value);
TDateTime StrToDate(const AnsiString& s);      // EConvertError SInvalidDate
TDateTime StrToTime(const AnsiString& s);      // EConvertError SInvalidTime
TDateTime StrToDateTime(const AnsiString& s);  // EConvertError SInvalidDateTime
TDateTime StrToDateDef(const AnsiString& s, TDateTime def);
TDateTime StrToTimeDef(const AnsiString& s, TDateTime def);
TDateTime StrToDateTimeDef(const AnsiString& s, TDateTime def);
