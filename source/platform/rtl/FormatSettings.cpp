#include "platform/rtl/FormatSettings.h"

#include "platform/rtl/CodePage.h"

char DecimalSeparator;
char ThousandSeparator;
char DateSeparator;
char TimeSeparator;
AnsiString ShortDateFormat;
AnsiString LongDateFormat;
AnsiString ShortTimeFormat;
AnsiString LongTimeFormat;
AnsiString TimeAMString;
AnsiString TimePMString;
AnsiString CurrencyString;
Byte CurrencyFormat;
Byte NegCurrFormat;
Byte CurrencyDecimals;
Word TwoDigitYearCenturyWindow;
AnsiString ShortMonthNames[12];
AnsiString LongMonthNames[12];
AnsiString ShortDayNames[7];
AnsiString LongDayNames[7];

namespace {
struct Defaults {
    Defaults() { ResetFormatSettings(); }
};
// Settings are plain globals that other units read at any time, so they get their values
// before any unit initialization runs.
const Defaults kDefaults;
}  // namespace

void ResetFormatSettings() {
    DecimalSeparator = ',';
    ThousandSeparator = '\xA0';
    DateSeparator = '.';
    TimeSeparator = ':';
    ShortDateFormat = "dd.MM.yyyy";
    LongDateFormat = "d MMMM yyyy 'г.'"_a;
    ShortTimeFormat = "h:mm";
    LongTimeFormat = "h:mm:ss";
    TimeAMString.clear();
    TimePMString.clear();
    CurrencyString = "р."_a;
    CurrencyFormat = 3;
    NegCurrFormat = 8;
    CurrencyDecimals = 2;
    TwoDigitYearCenturyWindow = 0;
    const AnsiString shortMonths[12] = {"янв"_a, "фев"_a, "мар"_a, "апр"_a, "май"_a, "июн"_a,
                                        "июл"_a, "авг"_a, "сен"_a, "окт"_a, "ноя"_a, "дек"_a};
    const AnsiString longMonths[12] = {"Январь"_a,   "Февраль"_a, "Март"_a,   "Апрель"_a,
                                       "Май"_a,      "Июнь"_a,    "Июль"_a,   "Август"_a,
                                       "Сентябрь"_a, "Октябрь"_a, "Ноябрь"_a, "Декабрь"_a};
    const AnsiString shortDays[7] = {"Вс"_a, "Пн"_a, "Вт"_a, "Ср"_a, "Чт"_a, "Пт"_a, "Сб"_a};
    const AnsiString longDays[7] = {"воскресенье"_a, "понедельник"_a, "вторник"_a, "среда"_a,
                                    "четверг"_a,     "пятница"_a,     "суббота"_a};
    for (int i = 0; i < 12; ++i) {
        ShortMonthNames[i] = shortMonths[i];
        LongMonthNames[i] = longMonths[i];
    }
    for (int i = 0; i < 7; ++i) {
        ShortDayNames[i] = shortDays[i];
        LongDayNames[i] = longDays[i];
    }
}

// Every setting, copied in and out as one value.
struct TFormatSettingsGuard::Saved {
    char decimal, thousand, date, time;
    AnsiString shortDate, longDate, shortTime, longTime, am, pm, currency;
    Byte currFormat, negCurrFormat, currDecimals;
    Word window;
    AnsiString shortMonths[12], longMonths[12], shortDays[7], longDays[7];

    template <typename Self, typename F>
    static void Each(Self& s, F&& f) {
        f(s.decimal, DecimalSeparator);
        f(s.thousand, ThousandSeparator);
        f(s.date, DateSeparator);
        f(s.time, TimeSeparator);
        f(s.shortDate, ShortDateFormat);
        f(s.longDate, LongDateFormat);
        f(s.shortTime, ShortTimeFormat);
        f(s.longTime, LongTimeFormat);
        f(s.am, TimeAMString);
        f(s.pm, TimePMString);
        f(s.currency, CurrencyString);
        f(s.currFormat, CurrencyFormat);
        f(s.negCurrFormat, NegCurrFormat);
        f(s.currDecimals, CurrencyDecimals);
        f(s.window, TwoDigitYearCenturyWindow);
        for (int i = 0; i < 12; ++i) {
            f(s.shortMonths[i], ShortMonthNames[i]);
            f(s.longMonths[i], LongMonthNames[i]);
        }
        for (int i = 0; i < 7; ++i) {
            f(s.shortDays[i], ShortDayNames[i]);
            f(s.longDays[i], LongDayNames[i]);
        }
    }
    Saved() {
        Each(*this, [](auto& saved, auto& global) { saved = global; });
    }
    void Restore() {
        Each(*this, [](auto& saved, auto& global) { global = saved; });
    }
};

TFormatSettingsGuard::TFormatSettingsGuard() : saved_(new Saved) {}
TFormatSettingsGuard::~TFormatSettingsGuard() {
    saved_->Restore();
    delete saved_;
}
