// zvDateUtils: the extended date (DateEx) of the accounting year.
//
// A DateEx is year * 10000 + month * 100 + day; month 13 is the closing period
// ("Заключительный"), month 0 and day 0 mark the start of a year or a month. EncodeDateEx and
// DecodeDateEx do the arithmetic without checks; NormDate brings a DateEx into the calendar.
#pragma once

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ResStrings.h"

ZV_EXCEPTION(ENewDateException, Exception)

inline constexpr TResString errDateEx{65505, "Не верный формат даты"_z};
inline constexpr TResString errDateExMonth{65506, "Неверно указан месяц"_z};
inline constexpr TResString errDateExQuarter{65507, "Неверно указан квартал"_z};

extern const AnsiString MonthsEx[13];  // the months and "Заключительный"

Integer EncodeDateEx(Integer year, Integer month, Integer day);
void DecodeDateEx(Integer de, Integer& year, Integer& month, Integer& day);
Integer DateToDateEx(TDateTime date);
Integer DateEx();  // today
// bound 0: the date; bound < 0: the start of a range (month 0 / day 0 give the first day);
// bound > 0: the end of a range (23:59:59 of the day, or the start of the next period).
TDateTime DateExToDate(Integer de, Integer bound);
// 0 unchanged, 1 moved forward, -1 moved backward.
Integer NormDate(Integer& year, Integer& month, Integer& day);
Integer IgnoreYear(Integer de);
Integer StartYearEx(Integer de);
Integer StartQuarterEx(Integer de);
Integer StartMonthEx(Integer de);
Integer QuarterByMonth(Integer month);
Integer QuarterMonth(Integer month);  // raises for month 0
Integer QuarterEx(Integer de);
AnsiString QuarterName(Integer quarter);           // "I".."IV"; raises for others
Integer GetDayCount(Integer year, Integer month);  // 31 for month 13; raises for others
AnsiString ConvertToMouthYearEx(Integer de);       // 'Заключительный 2024'
AnsiString ConvertToMouthYear(TDateTime date);
AnsiString ConvertToLongDate(TDateTime date);  // '5 января 2024 г.'
AnsiString ConvertToLongDateEx(Integer de);
AnsiString DateToStringEx(Integer de);  // '05.01.2024'
void DecodeDateExS(const AnsiString& text, Integer& year, Integer& month, Integer& day);
Integer StringToDateEx(const AnsiString& text);
bool IsDateEx(const AnsiString& text);
TDateTime MaskStrToDate(const AnsiString& text, const AnsiString& mask);
Integer ShortYearToLong(Integer year);
Integer CurrentYear();
Integer CurrentMonth();
Integer CurrentDay();
Integer DayWeekIndex(Integer de);  // 1 = Sunday
AnsiString DayWeek(Integer de);    // "В", "П", "Вт" ... "Сб"; "Доп" when not a date
bool IntercalaryYear(Integer year);
AnsiString CutSubDateString(const AnsiString& text, Integer& pos);
Integer CutSubDate(const AnsiString& text, Integer& pos, Integer maxLength, Integer def);
