// zvSys text forms: UTF-8 and UTF-16, OEM, hash, scrambler, escapes, quoted strings,
// literals and CSV fields.
#include "core/zvSysText.h"

#include <cstring>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/ResStrings.h"

namespace {
inline unsigned char U(char c) {
    return static_cast<unsigned char>(c);
}
inline Integer Len(const AnsiString& s) {
    return Integer(s.size());
}
}  // namespace

// ---- UTF-8 and UTF-16

// The last byte of dest is kept for the terminator, so a sequence that does not fit is
// never cut by it.
Cardinal UnicodeToUtf8(char* dest, Cardinal size, const WideChar* source, Cardinal count) {
    // A null dest only measures: the result is the size needed. Both ways the count includes the
    // terminator, so an empty source gives 1.
    if (!source) return 0;
    Cardinal n = 0;
    if (!dest) {
        for (Cardinal i = 0; i < count; ++i) {
            Cardinal c = source[i];
            n += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        }
        return n + 1;
    }
    // Without this test size - 1 would wrap round to a huge room.
    if (size == 0) return 0;
    Cardinal room = size - 1;
    for (Cardinal i = 0; i < count; ++i) {
        Cardinal c = source[i];
        if (c < 0x80) {
            if (n + 1 > room) break;
            dest[n++] = char(c);
        } else if (c < 0x800) {
            if (n + 2 > room) break;
            // The upper bits go into the lead byte and the low six into the continuation byte:
            // 0x0416 gives 0xC0 | 0x10 = 0xD0, then 0x80 | 0x16 = 0x96.
            dest[n++] = char(0xC0 | (c >> 6));
            dest[n++] = char(0x80 | (c & 0x3F));
        } else {
            if (n + 3 > room) break;
            dest[n++] = char(0xE0 | (c >> 12));
            dest[n++] = char(0x80 | ((c >> 6) & 0x3F));
            dest[n++] = char(0x80 | (c & 0x3F));
        }
    }
    dest[n] = '\0';
    return n + 1;
}

AnsiString Utf8Encode(const WideString& text) {
    if (text.empty()) return AnsiString();
    // A 16-bit unit takes at most three bytes, so this buffer plus its terminator cannot run
    // short, and the result is cut to the real length afterwards.
    AnsiString buf(text.size() * 3 + 1, '\0');
    Cardinal n =
        UnicodeToUtf8(buf.data(), Cardinal(buf.size()), text.data(), Cardinal(text.size()));
    buf.resize(n - 1);
    return buf;
}

// A lead byte with the high bit set takes two continuation bytes when its bit 0x20 is set,
// else one; the unit is the low 16 bits of what the bytes give.
Integer Utf8ToUnicode(WideChar* dest, Cardinal count, const char* source, Cardinal length) {
    if (!source) return 0;
    Cardinal n = 0, i = 0;
    // Adds six bits to wc, and fails at the end of the source or on a byte that is not of the form
    // 10xxxxxx. Either failure makes the whole conversion return -1.
    auto next = [&](Cardinal& wc) {
        if (i >= length) return false;
        unsigned char c = U(source[i++]);
        if ((c & 0xC0) != 0x80) return false;
        wc = (wc << 6) | (c & 0x3F);
        return true;
    };
    while (i < length && (!dest || n < count)) {
        Cardinal wc = U(source[i++]);
        if (wc & 0x80) {
            bool three = (wc & 0x20) != 0;
            // The mask leaves bit 0x20 of a three-byte lead in place, and the 16-bit cut below
            // drops it again: E2 82 AC runs through 0x22 and 0x882 to 0x220AC, which becomes
            // 0x20AC.
            wc &= 0x3F;
            if (three && !next(wc)) return -1;
            if (!next(wc)) return -1;
        }
        if (dest) dest[n] = WideChar(wc & 0xFFFF);
        ++n;
    }
    if (dest) {
        if (count == 0) return 0;
        // When the units fill dest completely, the last one gives way to the terminator.
        if (n >= count) n = count - 1;
        dest[n] = 0;
    }
    return Integer(n + 1);
}

WideString Utf8Decode(const AnsiString& text) {
    if (text.empty()) return WideString();
    // Each unit uses up at least one byte, so the byte count plus one for the terminator is
    // enough. Malformed input yields an empty string, not a partial one.
    WideString buf(text.size() + 1, u'\0');
    Integer n = Utf8ToUnicode(buf.data(), Cardinal(buf.size()), text.data(), Cardinal(text.size()));
    if (n <= 0) return WideString();
    buf.resize(size_t(n - 1));
    return buf;
}

// Turns a 1-based byte position into a 1-based UTF-16 position by walking the lead bytes. len + 1,
// the place just after the text, is allowed; anything beyond throws, and an index below 1 gives 1.
Integer UTF8IndexToUnicode(const AnsiString& text, Integer index) {
    Integer len = Len(text);
    if (index > len + 1) {
        throw Exception(Format(SListIndexError, {index}));
    }
    Integer pos = 1, unit = 1;
    while (pos < index) {
        unsigned char c = U(text[size_t(pos - 1)]);
        if (c >= 0xF0 && c <= 0xF7) {
            pos += 4;
            // A four-byte sequence becomes a surrogate pair in UTF-16, hence two units.
            unit += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            pos += 3;
            ++unit;
        } else if (c >= 0xC0 && c <= 0xDF) {
            pos += 2;
            ++unit;
        } else {
            ++pos;
            ++unit;
        }
    }
    return unit;
}

bool IsUtf8Memory(const void* bytes, Integer length) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    Integer i = 0;
    while (i < length) {
        unsigned char c = p[i];
        Integer extra;
        if (c < 0x80)
            extra = 0;
        else if ((c & 0xE0) == 0xC0)
            extra = 1;
        else if ((c & 0xF0) == 0xE0)
            extra = 2;
        else if ((c & 0xF8) == 0xF0)
            extra = 3;
        else
            return false;
        // Checked before the continuation bytes are read, so a sequence cut off by the end of the
        // block is refused without touching memory behind it.
        if (extra > length - i - 1) return false;
        for (Integer k = 1; k <= extra; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

AnsiString OemTranslate(const AnsiString& text, bool toOem) {
    return toOem ? AnsiToOem(text) : OemToAnsi(text);
}

WideString WCharLenToBStr(const WideChar* chars, Integer count) {
    if (!chars || count <= 0) return WideString();
    return WideString(chars, size_t(count));
}

// Looks at no more than max bytes, so chars needs no terminator; without one the result is max.
Integer PCharLength(const char* chars, Integer max) {
    if (!chars || max <= 0) return 0;
    const void* z = std::memchr(chars, 0, size_t(max));
    return z ? Integer(static_cast<const char*>(z) - chars) : max;
}

AnsiString StringOf(const AnsiString& text, Integer count) {
    AnsiString r;
    if (count <= 0) return r;
    r.reserve(text.size() * size_t(count));
    for (Integer i = 0; i < count; ++i) r += text;
    return r;
}

// True for an empty text as well, since no other character is found in it.
bool IsStringOf(const AnsiString& text, char ch) {
    return text.find_first_not_of(ch) == AnsiString::npos;
}

Cardinal HashOf(const void* bytes, Integer length, Cardinal seed) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    Cardinal h = seed;
    // Unsigned arithmetic wraps on overflow. With seed 0, "AB" gives 65 * 29 + 66 = 1951. Passing
    // a result as the next seed continues the hash, as if both blocks were one.
    for (Integer i = 0; i < length; ++i) h = h * 29 + p[i];
    return h;
}

Cardinal HashOf(const AnsiString& text, Cardinal seed) {
    return HashOf(text.data(), Len(text), seed);
}

// The running value starts at the seed's low byte and steps r = r * 167 + counter + 89.
void BinEncode(void* buffer, Integer length, Integer seed) {
    unsigned char* p = static_cast<unsigned char*>(buffer);
    unsigned r = unsigned(seed) & 0xFF;
    for (Integer i = 0; i < length; ++i) {
        // The running value depends on seed and index but not on the data, so a second call with
        // the same seed restores the buffer. The index restarts at each call, so a block must be
        // decoded with the same boundaries. Seed 2 gives 2, then (334 + 89) & 0xFF = 167.
        p[i] ^= static_cast<unsigned char>(r);
        r = (r * 167 + unsigned(i) + 89) & 0xFF;
    }
}

// ---- Escapes

AnsiString SlashToStr(const AnsiString& text) {
    AnsiString r;
    r.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A backslash at the very end has no partner and is kept as it is; an unknown pair is also
        // kept, backslash included.
        if (c != '\\' || i + 1 >= text.size()) {
            r += c;
            continue;
        }
        char d = text[++i];
        switch (d) {
            case '\\':
                r += '\\';
                break;
            case 'n':
                r += "\r\n";
                break;
            case 'c':
                r += char(169);
                break;
            case 'i':
                r += char(149);
                break;
            case 'r':
                r += char(174);
                break;
            default:
                r += '\\';
                r += d;
                break;
        }
    }
    return r;
}

AnsiString StrToSlash(const AnsiString& text) {
    AnsiString r;
    r.reserve(text.size());
    for (char c : text) {
        // The cases above 127 match only an unsigned value. A carriage return stands for the whole
        // line break and the line feed adds nothing, so the pair becomes a single \n, which
        // SlashToStr expands again.
        switch (U(c)) {
            case '\r':
                r += "\\n";
                break;
            case '\n':
                break;
            case '\\':
                r += "\\\\";
                break;
            case 149:
                r += "\\i";
                break;
            case 169:
                r += "\\c";
                break;
            case 174:
                r += "\\r";
                break;
            default:
                r += c;
                break;
        }
    }
    return r;
}

// ---- Quoted strings and literals

AnsiString ExtractQStr(const char*& cursor, Integer quote) {
    // Bit 0x80 of quote asks for an exception when the closing quote is missing; the low seven
    // bits are then the quote character. Without it the text up to the terminator is returned.
    bool strict = (quote & 0x80) != 0;
    char q = char(strict ? quote & 0x7F : quote);
    AnsiString r;
    const char* p = cursor;
    if (!p) return r;
    bool first = true;
    // A quote right after a closing one opens another round, so 'it''s' gives it's. The test for
    // '\0' stops a zero quote from matching the terminator and running past it.
    while (*p == q && q != '\0') {
        if (!first) r += q;  // the second quote of a doubled pair
        first = false;
        const char* start = ++p;
        while (*p && *p != q) ++p;
        r.append(start, size_t(p - start));
        if (!*p) {
            if (strict) {
                cursor = p;
                throw Exception(SInvalidStringConstant);
            }
            break;
        }
        ++p;
    }
    cursor = p;
    return r;
}

AnsiString ExtractQStr(const AnsiString& text, Integer& pos, Integer quote) {
    if (pos < 1 || pos > Len(text)) return AnsiString();
    const char* p = text.c_str() + (pos - 1);
    AnsiString r = ExtractQStr(p, quote);
    // The position is written only after success: a bad pos, or an exception from the strict mode,
    // leaves it unchanged.
    pos = Integer(p - text.c_str()) + 1;
    return r;
}

// Takes the same path as ExtractQStr without copying, and returns the number of bytes passed over,
// quotes included.
Integer SkipQStr(const char*& cursor, char quote) {
    const char* p = cursor;
    if (!p) return 0;
    while (*p == quote && quote != '\0') {
        ++p;
        while (*p && *p != quote) ++p;
        if (!*p) break;
        ++p;
    }
    Integer n = Integer(p - cursor);
    cursor = p;
    return n;
}

// Joins quoted pieces and decimal #codes that follow each other directly: 'a'#13#10'b' gives four
// characters. The cursor stops at the first character that starts neither.
AnsiString ExtractDStr(const char*& cursor, Integer quote) {
    char q = char(quote & 0x7F);
    AnsiString r;
    if (!cursor) return r;
    for (;;) {
        const char* p = cursor;
        if (*p == q && q != '\0') {
            r += ExtractQStr(cursor, quote);
        } else if (*p == '#' && p[1] >= '0' && p[1] <= '9') {
            unsigned code = 0;
            // Reducing at each digit keeps long numbers from overflowing: #300 becomes 44.
            for (++p; *p >= '0' && *p <= '9'; ++p) code = (code * 10 + unsigned(*p - '0')) % 256;
            r += char(code);
            cursor = p;
        } else {
            return r;
        }
    }
}

AnsiString Str2DStr(const AnsiString& text, char quote) {
    if (text.empty()) return AnsiString(2, quote);
    AnsiString r;
    // Tells whether a quoted piece is open. Codes stand outside the quotes, so a digit after a
    // control character is not read as part of its code: CR and "1" give #13'1'.
    bool open = false;
    for (char c : text) {
        if (U(c) < 32) {
            if (open) r += quote;
            open = false;
            r += '#';
            r += std::to_string(U(c));
        } else {
            if (!open) r += quote;
            open = true;
            r += c;
            if (c == quote) r += c;
        }
    }
    if (open) r += quote;
    return r;
}

// With stopOnMember the run ends before the first member of set, otherwise before the first
// character outside it. The terminator ends both.
AnsiString ExtractString(const char*& cursor, const TCharSet& set, bool stopOnMember) {
    const char* p = cursor;
    if (!p) return AnsiString();
    while (*p && set.Contains(*p) != stopOnMember) ++p;
    AnsiString r(cursor, size_t(p - cursor));
    cursor = p;
    return r;
}

AnsiString ExtractExpr(const char*& cursor, const TCharSet& set) {
    const char* p = cursor;
    if (!p) return AnsiString();
    // An empty set asks for one parenthesised group: the text must start with "(", and reading
    // ends right after the matching ")".
    bool oneGroup = set.Empty();
    Integer depth = 0;
    while (*p) {
        char c = *p;
        if (c == '"' || c == '\'') {
            if (oneGroup && depth == 0) break;
            // Quoted strings are passed over whole, so parentheses in them do not change the
            // depth: (a ")" b) is one group. SkipQStr moves p itself, hence the continue.
            SkipQStr(p, c);
            continue;
        }
        if (c == '(')
            ++depth;
        else if (depth == 0 && !set.Contains(c))
            break;
        else if (c == ')' && depth > 0)
            --depth;
        ++p;
        if (oneGroup && depth == 0) break;
    }
    AnsiString r(cursor, size_t(p - cursor));
    cursor = p;
    return r;
}

AnsiString ExtractPrefix(const AnsiString& text, char ch) {
    size_t i = text.find(ch);
    return i == AnsiString::npos ? AnsiString() : text.substr(0, i);
}

// Without ch the whole text is the last part, whereas ExtractPrefix gives an empty string in that
// case.
AnsiString ExtractLast(const AnsiString& text, char ch) {
    size_t i = text.rfind(ch);
    return i == AnsiString::npos ? text : text.substr(i + 1);
}

// ---- CSV

void CSVAdd(AnsiString& line, const AnsiString& value, char delimiter) {
    bool first = line.empty();
    if (!first) line += delimiter;
    // An empty first value must leave "" behind, or the line would stay empty and the next call
    // would take itself for the first and omit the delimiter.
    bool quote = first && (value.empty() || SameText(value, "ID"));
    for (char c : value)
        if (U(c) < 32 || c == '"' || c == delimiter) quote = true;
    if (!quote) {
        line += value;
        return;
    }
    line += '"';
    for (char c : value) {
        line += c;
        if (c == '"') line += c;
    }
    line += '"';
}

namespace {

// csvRecordEnd means a line feed has been consumed; csvTextEnd means the cursor is null or at the
// terminator.
enum TCsvStep { csvField, csvRecordEnd, csvTextEnd };

TCsvStep CsvStep(const char*& p, char delimiter, AnsiString* value) {
    if (!p) return csvTextEnd;
    // Control characters around a field are skipped, but never a delimiter that is one
    // itself (a TAB): two TABs in a row hold an empty field.
    while (*p && U(*p) < 32 && *p != delimiter) {
        if (*p++ == '\n') return csvRecordEnd;
    }
    if (!*p) return csvTextEnd;
    AnsiString field;
    if (*p == '"') {
        field = ExtractQStr(p, '"');
    } else {
        const char* start = p;
        while (U(*p) >= 32 && *p != delimiter) ++p;
        field.assign(start, size_t(p - start));
    }
    while (*p && U(*p) < 32 && *p != '\r' && *p != '\n' && *p != delimiter) ++p;
    // Eats one delimiter, so "a,,b" yields an empty field between the two. Line ends are left for
    // the next call to report, and a zero delimiter must not carry p past the terminator.
    if (*p == delimiter && delimiter != '\0') ++p;
    if (value) *value = std::move(field);
    return csvField;
}

}  // namespace

// Returns true when no field was read, at the end of a record as well as of the text; value is
// then untouched.
bool CSVNext(const char*& cursor, char delimiter, AnsiString* value) {
    return CsvStep(cursor, delimiter, value) != csvField;
}

AnsiString CSVNext(const char*& cursor, char delimiter) {
    AnsiString value;
    switch (CsvStep(cursor, delimiter, &value)) {
        case csvField:
            return value;
        case csvRecordEnd:
            // A single zero character marks the end of a record. An empty field and the end of the
            // text both give an empty string.
            return AnsiString(1, '\0');
        case csvTextEnd:
            break;
    }
    return AnsiString();
}

Integer InsPeriodic(AnsiString& text, const AnsiString& insert, Integer period) {
    if (insert.empty() || period <= 0) return 0;
    // Subtracting 1 avoids an insert after a final full group: with period 3, six characters get
    // one insert and seven get two.
    Integer n = (Len(text) - 1) / period;
    if (n <= 0) return 0;
    AnsiString r;
    r.reserve(text.size() + insert.size() * size_t(n));
    for (Integer k = 0; k < n; ++k) {
        r.append(text, size_t(k) * size_t(period), size_t(period));
        r += insert;
    }
    r.append(text, size_t(n) * size_t(period), AnsiString::npos);
    text = std::move(r);
    return n;
}

// Finds the earliest character of text that occurs in delimiters, whatever their order there,
// counted from 1.
Integer FirstDelimiter(const AnsiString& delimiters, const AnsiString& text) {
    size_t i = text.find_first_of(delimiters);
    return i == AnsiString::npos ? 0 : Integer(i + 1);
}
