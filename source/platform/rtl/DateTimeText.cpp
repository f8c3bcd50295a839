// The text forms of TDateTime: FormatDateTime and the StrTo* readers.
#include <cstring>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/ResStrings.h"

namespace {

// The current year, for texts that leave it out or give two digits.
Word CurrentYear() {
    Word y, m, d;
    DecodeDate(Date(), y, m, d);
    return y;
}

char UpAscii(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}

// Whether the format text at p starts with the token, without ASCII case.
bool StartsWithToken(const char* p, const char* end, const char* token) {
    size_t n = strlen(token);
    // The length is tested first, so that p[i] stays within the text when the format ends inside a
    // token. Only the text is folded, so token must be in upper case.
    if (size_t(end - p) < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (UpAscii(p[i]) != token[i]) return false;
    return true;
}

// Builds one text from one moment. The constructor decodes the value once; Append and the formats
// nested in it then add to the same out_, so each result needs a formatter of its own.
class TDateFormatter {
public:
    explicit TDateFormatter(TDateTime value) {
        DecodeDateFully(value, year_, month_, day_, dow_);
        DecodeTime(value, hour_, min_, sec_, msec_);
    }

    void Append(const AnsiString& format) {
        // Nested formats (ddddd, c, t ...) expand two levels deep at most, so a setting that
        // names itself cannot recurse for ever.
        if (level_ >= 2) return;
        // The caller's format runs at level 1 and a setting it names at level 2. In "c" the
        // ShortDateFormat is expanded, but a ddddd inside that setting adds nothing.
        ++level_;
        AppendLevel(format);
        --level_;
    }

    AnsiString& Result() { return out_; }

private:
    void Number(Integer value, Integer digits) {
        AnsiString s = std::to_string(value);
        if (Integer(s.size()) < digits) out_.append(size_t(digits) - s.size(), '0');
        out_ += s;
    }

    static const AnsiString& Name(const AnsiString* names, Integer count, Integer index) {
        static const AnsiString empty;
        return index >= 1 && index <= count ? names[index - 1] : empty;
    }

    void AppendLevel(const AnsiString& format) {
        const char* p = format.data();
        const char* end = p + format.size();
        char lastToken = ' ';
        bool use12Hour = false;
        while (p < end) {
            const char start = *p++;
            char token = UpAscii(start);
            if (token >= 'A' && token <= 'Z') {
                // Only letters change lastToken, so the colon in "h:mm" does not part the m from
                // the h, and it means minutes. The token becomes N before it is stored, so the
                // second m in "h:m m" is the month again.
                if (token == 'M' && lastToken == 'H') token = 'N';
                lastToken = token;
            }
            // p already stands behind the first letter, hence the + 1. The run is compared with
            // start as written, so a change of case ends it: "dD" is two single-letter tokens.
            auto count = [&] {
                const char* from = p;
                while (p < end && *p == start) ++p;
                return Integer(p - from) + 1;
            };
            switch (token) {
                case 'Y': {
                    Integer n = count();
                    if (n <= 2)
                        Number(year_ % 100, 2);
                    else
                        Number(year_, 4);
                    break;
                }
                case 'M': {
                    Integer n = count();
                    if (n <= 2)
                        Number(month_, n);
                    else if (n == 3)
                        out_ += Name(ShortMonthNames, 12, month_);
                    else
                        out_ += Name(LongMonthNames, 12, month_);
                    break;
                }
                case 'D': {
                    Integer n = count();
                    if (n <= 2)
                        Number(day_, n);
                    else if (n == 3)
                        out_ += Name(ShortDayNames, 7, dow_);
                    else if (n == 4)
                        out_ += Name(LongDayNames, 7, dow_);
                    else if (n == 5)
                        Append(ShortDateFormat);
                    else
                        Append(LongDateFormat);
                    break;
                }
                case 'H': {
                    Integer n = count();
                    // 12-hour clock when an am/pm token follows before the next hour token.
                    bool quoted = false;
                    // Looks ahead without moving p. The a of a quoted word must not be taken for a
                    // marker: in "h 'at' ampm" the search passes over 'at' and finds ampm. The
                    // first unquoted a ends the search, marker or not.
                    for (const char* q = p; q < end; ++q) {
                        if (*q == '\'' || *q == '"') {
                            quoted = !quoted;
                        } else if (!quoted && (*q == 'A' || *q == 'a')) {
                            if (StartsWithToken(q, end, "AM/PM") ||
                                StartsWithToken(q, end, "A/P") || StartsWithToken(q, end, "AMPM"))
                                use12Hour = true;
                            break;
                        } else if (*q == 'H' || *q == 'h') {
                            break;
                        }
                    }
                    Integer h = hour_;
                    if (use12Hour) {
                        if (h == 0)
                            h = 12;
                        else if (h > 12)
                            h -= 12;
                    }
                    Number(h, n > 2 ? 2 : n);
                    break;
                }
                case 'N': {
                    Integer n = count();
                    Number(min_, n > 2 ? 2 : n);
                    break;
                }
                case 'S': {
                    Integer n = count();
                    Number(sec_, n > 2 ? 2 : n);
                    break;
                }
                case 'Z': {
                    Integer n = count();
                    Number(msec_, n > 3 ? 3 : n);
                    break;
                }
                case 'T': {
                    Integer n = count();
                    Append(n == 1 ? ShortTimeFormat : LongTimeFormat);
                    break;
                }
                case 'C':
                    count();
                    Append(ShortDateFormat);
                    if (hour_ || min_ || sec_ || msec_) {
                        out_ += ' ';
                        Append(LongTimeFormat);
                    }
                    break;
                case '/':
                    if (DateSeparator) out_ += DateSeparator;
                    break;
                case ':':
                    if (TimeSeparator) out_ += TimeSeparator;
                    break;
                case '\'':
                case '"': {
                    // Only the same quote character closes the literal, so the other kind can
                    // stand inside it. Without a closing quote the rest of the format is literal.
                    const char* from = p;
                    while (p < end && *p != start) ++p;
                    out_.append(from, p);
                    if (p < end) ++p;
                    break;
                }
                case 'A': {
                    // q steps back to the a that p has passed; for the same reason p moves on by
                    // one less than the token's length. AAAA is tried before AAA, which would
                    // match it too.
                    const char* q = p - 1;
                    if (StartsWithToken(q, end, "AM/PM")) {
                        // The two letters are copied from the format itself, so their case is
                        // kept: "Am/pM" gives Am before noon and pM from noon on.
                        out_.append(hour_ >= 12 ? q + 3 : q, 2);
                        p += 4;
                        use12Hour = true;
                    } else if (StartsWithToken(q, end, "A/P")) {
                        out_ += hour_ >= 12 ? q[2] : q[0];
                        p += 2;
                        use12Hour = true;
                    } else if (StartsWithToken(q, end, "AMPM")) {
                        out_ += hour_ < 12 ? TimeAMString : TimePMString;
                        p += 3;
                        use12Hour = true;
                    } else if (StartsWithToken(q, end, "AAAA")) {
                        out_ += Name(LongDayNames, 7, dow_);
                        p += 3;
                    } else if (StartsWithToken(q, end, "AAA")) {
                        out_ += Name(ShortDayNames, 7, dow_);
                        p += 2;
                    } else {
                        out_ += start;
                    }
                    break;
                }
                default:
                    out_ += start;
            }
        }
    }

    Word year_, month_, day_, dow_, hour_, min_, sec_, msec_;
    Integer level_ = 0;
    AnsiString out_;
};

// The readers, over a text and a 0-based position.
struct TScanner {
    const AnsiString& s;
    size_t pos = 0;

    bool AtEnd() const { return pos >= s.size(); }

    bool Blanks() {
        size_t from = pos;
        while (pos < s.size() && s[pos] == ' ') ++pos;
        return pos > from;
    }

    // Up to four digits (the value stops growing at 1000 and more).
    bool Number(Word& value, Integer& digits) {
        Blanks();
        size_t i = pos;
        Word n = 0;
        // The test on n comes before each digit, so at most 9999 is reached, which fits a Word:
        // "12345" gives 1234 and leaves the 5 for the next step. Leading zeros do not use up this
        // limit, but they do count in digits.
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && n < 1000) {
            n = Word(n * 10 + (s[i] - '0'));
            ++i;
        }
        if (i == pos) return false;
        digits = Integer(i - pos);
        pos = i;
        value = n;
        return true;
    }

    bool Char(char ch) {
        // A separator that is a blank matches a whole run of them, not just one.
        if (ch == ' ' && Blanks()) return true;
        if (pos < s.size() && s[pos] == ch) {
            ++pos;
            return true;
        }
        return false;
    }

    bool Symbol(const AnsiString& symbol) {
        // An empty marker would match at any position, so it is refused and the caller goes on to
        // the plain AM or PM.
        if (symbol.empty()) return false;
        Blanks();
        if (AnsiCompareText(symbol, s.substr(pos, symbol.size())) != 0) return false;
        pos += symbol.size();
        return true;
    }

    bool Date(TDateTime& value);
    bool Time(TDateTime& value);
};

enum TDateOrder { doMDY, doDMY, doYMD };

// The order of day, month and year: the first of d, m, y in the short date format.
TDateOrder DateOrderOf(const AnsiString& format) {
    for (char c : format) switch (UpAscii(c)) {
            case 'Y':
                return doYMD;
            case 'M':
                return doMDY;
            case 'D':
                return doDMY;
            default:
                break;
        }
    return doMDY;
}

bool TScanner::Date(TDateTime& value) {
    Word n1 = 0, n2 = 0, n3 = 0, y = 0, m = 0, d = 0;
    Integer l1 = 0, l2 = 0, l3 = 0;
    const TDateOrder order = DateOrderOf(ShortDateFormat);
    // Two numbers are the least a date needs. A lone time such as "12:30" fails here when the date
    // separator is not a colon, so that TryStrToDateTime can try it as a time.
    if (!(Number(n1, l1) && Char(DateSeparator) && Number(n2, l2))) return false;
    if (Char(DateSeparator)) {
        if (!Number(n3, l3)) return false;
        Integer yearLen = l3;
        switch (order) {
            case doMDY:
                y = n3;
                m = n1;
                d = n2;
                break;
            case doDMY:
                y = n3;
                m = n2;
                d = n1;
                break;
            case doYMD:
                y = n1;
                yearLen = l1;
                m = n2;
                d = n3;
                break;
        }
        // The count of digits as typed decides, not the value: "0005" is the year 5, while "05"
        // gets a century.
        if (yearLen <= 2) {
            // base is the first year of the hundred-year window. In 2024 with a window of 50 it is
            // 1974 and its century 1900: 80 gives 1980, and 30 gives 1930, which lies before base
            // and becomes 2030. With a window of 0 the year stays in the current century.
            Integer base = Integer(CurrentYear()) - TwoDigitYearCenturyWindow;
            Integer full = y + base / 100 * 100;
            if (TwoDigitYearCenturyWindow > 0 && full < base) full += 100;
            y = Word(full);
        }
    } else {
        y = CurrentYear();
        if (order == doMDY) {
            m = n1;
            d = n2;
        } else {
            m = n2;
            d = n1;
        }
    }
    Char(DateSeparator);
    Blanks();
    return TryEncodeDate(y, m, d, value);
}

bool TScanner::Time(TDateTime& value) {
    // -1 while no marker is seen, then the hours it adds: 0 for AM, 12 for PM.
    Integer baseHour = -1;
    if (Symbol(TimeAMString) || Symbol("AM"))
        baseHour = 0;
    else if (Symbol(TimePMString) || Symbol("PM"))
        baseHour = 12;
    if (baseHour >= 0) Blanks();
    Word hour = 0, min = 0, sec = 0, msec = 0;
    Integer digits = 0;
    if (!Number(hour, digits)) return false;
    if (Char(TimeSeparator)) {
        if (!Number(min, digits)) return false;
        if (Char(TimeSeparator)) {
            if (!Number(sec, digits)) return false;
            // The digits after the decimal separator are a whole number of milliseconds:
            // "12:00:01,5" means 5 ms when that separator is a comma.
            if (Char(DecimalSeparator) && !Number(msec, digits)) return false;
        }
    }
    if (baseHour < 0) {
        if (Symbol(TimeAMString) || Symbol("AM"))
            baseHour = 0;
        else if (Symbol(TimePMString) || Symbol("PM"))
            baseHour = 12;
    }
    if (baseHour >= 0) {
        // With a marker the hour must be 1 to 12. Twelve counts as 0 before the offset is added:
        // 12 AM is 0, 12 PM is 12, 3 PM is 15.
        if (hour == 0 || hour > 12) return false;
        if (hour == 12) hour = 0;
        hour = Word(hour + baseHour);
    }
    Blanks();
    return TryEncodeTime(hour, min, sec, msec, value);
}

AnsiString FillS(const char* text, const AnsiString& arg) {
    AnsiString out(text);
    // Only the first %s is replaced, and once, so a %s within arg is kept as text; a message with
    // no placeholder comes back unchanged.
    size_t at = out.find("%s");
    if (at != AnsiString::npos) out.replace(at, 2, arg);
    return out;
}

}  // namespace

void DateTimeToString(AnsiString& result, const AnsiString& format, TDateTime dateTime) {
    TDateFormatter f(dateTime);
    f.Append(format.empty() ? AnsiString("C") : format);
    // result is assigned last, so it may be the same string as format.
    result = std::move(f.Result());
}

AnsiString FormatDateTime(const AnsiString& format, TDateTime dateTime) {
    AnsiString r;
    DateTimeToString(r, format, dateTime);
    return r;
}

AnsiString DateToStr(TDateTime date) {
    return FormatDateTime("ddddd", date);
}
AnsiString TimeToStr(TDateTime time) {
    return FormatDateTime("tt", time);
}
AnsiString DateTimeToStr(TDateTime dateTime) {
    return FormatDateTime("c", dateTime);
}

bool TryStrToDate(const AnsiString& s, TDateTime& value) {
    TScanner sc{s};
    TDateTime d;
    // The whole text must be used up. value is written only on success, so the caller's variable
    // keeps its content when the answer is false.
    if (!sc.Date(d) || !sc.AtEnd()) return false;
    value = d;
    return true;
}

bool TryStrToTime(const AnsiString& s, TDateTime& value) {
    TScanner sc{s};
    TDateTime t;
    if (!sc.Time(t) || !sc.AtEnd()) return false;
    value = t;
    return true;
}

bool TryStrToDateTime(const AnsiString& s, TDateTime& value) {
    TScanner sc{s};
    // t stays 0 for a date without a time. The fallback below starts again from the first
    // character with a scanner of its own, since this one may already have moved.
    TDateTime d = 0, t = 0;
    // A date, optionally followed by a time, and nothing after; else a time alone.
    if (!sc.Date(d) || !(sc.AtEnd() || (sc.Time(t) && sc.AtEnd()))) return TryStrToTime(s, value);
    // Before 30.12.1899 the time lengthens the negative value instead of being added: date -2 with
    // 12:00 gives -2.5, which is 28.12.1899 12:00.
    value = d >= 0 ? d + t : d - t;
    return true;
}

TDateTime StrToDate(const AnsiString& s) {
    TDateTime v;
    if (!TryStrToDate(s, v)) throw EConvertError(FillS(SInvalidDate, s));
    return v;
}

TDateTime StrToTime(const AnsiString& s) {
    TDateTime v;
    if (!TryStrToTime(s, v)) throw EConvertError(FillS(SInvalidTime, s));
    return v;
}

TDateTime StrToDateTime(const AnsiString& s) {
    TDateTime v;
    if (!TryStrToDateTime(s, v)) throw EConvertError(FillS(SInvalidDateTime, s));
    return v;
}

TDateTime StrToDateDef(const AnsiString& s, TDateTime def) {
    TDateTime v;
    // An unreadable text raises nothing here: def is returned in its place, as given and without a
    // check.
    return TryStrToDate(s, v) ? v : def;
}

TDateTime StrToTimeDef(const AnsiString& s, TDateTime def) {
    TDateTime v;
    return TryStrToTime(s, v) ? v : def;
}

TDateTime StrToDateTimeDef(const AnsiString& s, TDateTime def) {
    TDateTime v;
    return TryStrToDateTime(s, v) ? v : def;
}
