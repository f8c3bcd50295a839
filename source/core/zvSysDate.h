// zvSys: month names, long date texts, loose and masked date reading, time zones, the ISO
// text form, millisecond and file-time conversions and the high-resolution timers.
//
// Dates are TDateTime (days since 30.12.1899). The routines read the platform's format
// settings where they say so. No state of its own beyond the exported tables.
//
// Checks beyond the plain reading rules: TryStr2DateTime refuses a zone other than hours
// 0..14 and minutes 0..59 and a shift that leaves the years 1..9999;
// TimeZoneToString, TimeZoneShift and AnyStrToDate's month group take any Integer or digit
// run without overflow.
#pragma once

#include <array>

#include "platform/os/FileSys.h"
#include "platform/rtl/Types.h"

extern const char* const RomMonthNames[12];  // "I" .. "XII"
extern Byte DefDayWidth;                     // 1: "D MMMM YYYY"; 2: "DD MMMM YYYY"

AnsiString GetMonthName(Integer month);   // the locale's long name of 1..12, else ""
AnsiString GetShortMonth(Integer month);  // the locale's short name of 1..12, else ""
AnsiString GetRomMonth(Integer month);    // "I" .. "XII" for 1..12, else ""
// The month's genitive name in lower case, made from the locale's long name ('января').
AnsiString GenitiveMonthName(Integer month);

// The platform's date formatting of date, with the first "MMMM" after the first "D" (found
// without case) replaced by the quoted genitive month name; "" means the default format.
AnsiString GetDateText(TDateTime date, const AnsiString& format);
// The default format 'DD MMMM YYYY "г."' (day width 2) or without its first "D" (width 1);
// another width (0 by default) uses DefDayWidth.
AnsiString GetDateText(TDateTime date, Integer dayWidth = 0);

Integer RussWeekDay(TDateTime date);  // 1 Monday .. 7 Sunday
Integer GetDaysPerMonth(Integer year, Integer month);
TDateTime FirstMonthDate(TDateTime date);
TDateTime LastMonthDate(TDateTime date);
Integer YearOfDate(TDateTime date);
Integer MonthOfDate(TDateTime date);
Integer DayOfDate(TDateTime date);
// A date from the digit groups of any text: day, month, year, completed from today.
TDateTime AnyStrToDate(const AnsiString& text);

// The system's standard offset in minutes east of UTC (daylight saving is not added).
Integer LocalTimeZone();
AnsiString TimeZoneToString(Integer minutes);  // "Z", "+03:00", "-05:30"
// Reads "Z" (the cursor stays), or a sign, hours and optional ":" minutes.
bool ParseTimeZone(const char*& cursor, Integer& minutes);
// date + (toZone - fromZone) minutes; fromZone -1 means LocalTimeZone.
TDateTime TimeZoneShift(TDateTime date, Integer toZone, Integer fromZone = -1);
// The platform's date formatting, "O" being the ISO 8601 form with milliseconds and zone, and
// the first "TZD" (at position 2 or later) outside quotes and not right after a double quote
// the local zone; a quoted one is text and does not stop the search.
AnsiString FormatDateEx(const AnsiString& format, TDateTime date);

// Date parts read by DateStr2Parts: year, month, day, hour, minute, second, millisecond,
// zone (minutes east of UTC). Values are kept whole: a long digit run never wraps.
using TDateParts = std::array<Integer, 8>;
enum : Integer {
    dpYear = 1,
    dpMonth = 2,
    dpDay = 4,
    dpHour = 8,
    dpMinute = 16,
    dpSecond = 32,
    dpMSec = 64,
    dpZone = 128,
};
// Reads the parts following a mask; answers the flags of the parts read. "" means the
// locale's short date format followed by " h:n:s.z".
Integer DateStr2Parts(const AnsiString& text, TDateParts& parts, const AnsiString& mask);
bool TryStr2DateTime(const AnsiString& text, TDateTime& date, const AnsiString& mask);
TDateTime Str2DateTime(const AnsiString& text, const AnsiString& mask);  // raises Exception

// Milliseconds since 01.01.0001 and back.
TDateTime MSecs2Date(Int64 msecs);
Int64 Date2MSecs(TDateTime date);
// Values above 50000 are milliseconds, smaller ones dates.
double MSecs2DateX(double value);
double Date2MSecsX(double value);

// The date of a file time (converted to local time first when asked); 0 when out of range.
TDateTime FileTime2DateTime(const FILETIME& time, bool local);
// A file time read as a duration: "h:mm:ss.zzz".
AnsiString FormatFileSpan(const FILETIME& time);

Integer PerfTick();  // milliseconds of the performance counter, 32-bit
Integer PerfSec();   // whole seconds of the performance counter, 32-bit
double Timer();      // milliseconds of the performance counter
UInt64 RDTSC();
Cardinal RDTSC20();
Cardinal RDTSC16();
// The processor clock in MHz, measured over about 15 ms against the performance counter.
Integer CPUSpeed();
