// The platform's format settings: process-wide globals that Format, the number and date
// routines and their readers use. Defaults are those of the Russian locale. Tests that
// change them hold a TFormatSettingsGuard, which puts every setting back.
#pragma once

#include "platform/rtl/Types.h"

extern char DecimalSeparator;           // ','
extern char ThousandSeparator;          // 0xA0, the no-break space
extern char DateSeparator;              // '.'
extern char TimeSeparator;              // ':'
extern AnsiString ShortDateFormat;      // "dd.MM.yyyy"
extern AnsiString LongDateFormat;       // "d MMMM yyyy 'г.'"
extern AnsiString ShortTimeFormat;      // "h:mm"
extern AnsiString LongTimeFormat;       // "h:mm:ss"
extern AnsiString TimeAMString;         // ""
extern AnsiString TimePMString;         // ""
extern AnsiString CurrencyString;       // "р."
extern Byte CurrencyFormat;             // 3: "1 р."
extern Byte NegCurrFormat;              // 8: "-1 р."
extern Byte CurrencyDecimals;           // 2
extern Word TwoDigitYearCenturyWindow;  // 0: two-digit years fall in the current century
extern AnsiString ShortMonthNames[12];
extern AnsiString LongMonthNames[12];  // nominative: "Январь"
extern AnsiString ShortDayNames[7];    // Sunday first
extern AnsiString LongDayNames[7];

// Puts the Russian defaults back.
void ResetFormatSettings();

// Saves every setting and restores it when it goes out of scope.
class TFormatSettingsGuard {
public:
    TFormatSettingsGuard();
    ~TFormatSettingsGuard();
    TFormatSettingsGuard(const TFormatSettingsGuard&) = delete;
    TFormatSettingsGuard& operator=(const TFormatSettingsGuard&) = delete;

private:
    struct Saved;
    Saved* saved_;
};
