// The JSON reader: the tokenizer, the number test of unquoted words and the decoding of
// string values.
#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/zvJSON.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ResStrings.h"

namespace {

inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

[[noreturn]] __attribute__((noinline)) void BadHexEscape(const char* p, size_t n) {
    throw EConvertError(
        Format(SInvalidInteger, {AnsiString("$") + AnsiString(p, std::min<size_t>(n, 4))}));
}

// The code of a \u escape whose four digits start at p (n characters left).
Cardinal HexEscape(const char* p, size_t n) {
    Cardinal code = 0;
    for (size_t i = 0; i < 4; ++i) {
        int d = i < n ? HexDigit(p[i]) : -1;
        if (d < 0) BadHexEscape(p, n);
        code = code * 16 + Cardinal(d);
    }
    return code;
}

// The character of a one-letter escape, or -1 when the escape drops both characters; 'u'
// is handled by the callers.
int SimpleEscape(char c) {
    switch (c) {
        case '"':
        case '\'':
        case '/':
        case '\\':
            return c;
        case 'b':
            return 8;
        case 'f':
            return 12;
        case 'n':
            return 10;
        case 'r':
            return 13;
        case 't':
            return 9;
        default:
            return -1;
    }
}

// Decodes one UTF-8 sequence at p (n > 0 bytes left) into o; answers the bytes taken and
// advances o. Sequences of 1 to 4 bytes are accepted, 3-byte forms of surrogates included
// (so that text written one surrogate at a time comes back whole); a byte that starts no
// valid sequence gives U+FFFD. Never writes more units than it takes bytes.
size_t DecodeUtf8(const unsigned char* p, size_t n, char16_t*& o) {
    unsigned char b = p[0];
    auto cont = [&](size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
    if (b >= 0xC2 && b <= 0xDF && cont(1)) {
        *o++ = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF && cont(1) && cont(2)) {
        Cardinal c = ((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        if (c >= 0x800) {
            *o++ = char16_t(c);
            return 3;
        }
    }
    if (b >= 0xF0 && b <= 0xF4 && cont(1) && cont(2) && cont(3)) {
        Cardinal c =
            ((b & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            *o++ = char16_t(0xD800 + (c >> 10));
            *o++ = char16_t(0xDC00 + (c & 0x3FF));
            return 4;
        }
    }
    *o++ = char16_t(0xFFFD);
    return 1;
}

// The wide text of n UTF-8 bytes into o (room for n units); with escapes, backslash
// escapes are decoded (a \u escape gives its code unit). Every byte gives at most one
// unit. Answers the units written.
size_t DecodeWideTo(const char* s, size_t n, bool escapes, char16_t* const first) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    char16_t* o = first;
    size_t i = 0;
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const uint64_t b8 = escapes ? kOnes * Byte('\\') : 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b >= 0x80) {
            // Two-byte sequences (Cyrillic among them) are decoded here, the rest apart.
            if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
                *o++ = char16_t(((b & 0x1F) << 6) | (p[i + 1] & 0x3F));
                i += 2;
            } else {
                i += DecodeUtf8(p + i, n - i, o);
            }
            continue;
        }
        if (b == '\\' && escapes) {
            if (i + 1 >= n) break;  // a backslash at the very end
            char e = char(p[i + 1]);
            if (e == 'u') {
                *o++ = char16_t(HexEscape(s + i + 2, n - i - 2));
                i += 6;
                continue;
            }
            int c = SimpleEscape(e);
            if (c >= 0) *o++ = char16_t(c);
            i += 2;
            continue;
        }
        *o++ = char16_t(b);
        ++i;
        // Eight ASCII bytes without a backslash widen at once.
        while (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            const uint64_t y = w ^ b8;
            if ((w & kHigh) || (escapes && ((y - kOnes) & ~y & kHigh))) break;
            for (int k = 0; k < 8; ++k) o[k] = char16_t(p[i + size_t(k)]);
            o += 8;
            i += 8;
        }
    }
    return size_t(o - first);
}

// The wide text of n UTF-8 bytes, escapes decoded when escapes is set.
WideString DecodeWide(const char* s, size_t n, bool escapes) {
    char16_t buf[256];
    if (n <= 256) return WideString(buf, DecodeWideTo(s, n, escapes, buf));
    WideString out(n, u'\0');
    out.resize(DecodeWideTo(s, n, escapes, out.data()));
    return out;
}

// 8-bit text: the bytes unchanged, escapes decoded; a \u escape gives its 1251 character.
AnsiString DecodeAnsi(const char* s, size_t n) {
    AnsiString out;
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        if (s[i] != '\\') {
            out.push_back(s[i++]);
            continue;
        }
        if (i + 1 >= n) break;
        char e = s[i + 1];
        if (e == 'u') {
            out.push_back(UnicodeToCp1251(HexEscape(s + i + 2, n - i - 2)));
            i += 6;
            continue;
        }
        int c = SimpleEscape(e);
        if (c >= 0) out.push_back(char(c));
        i += 2;
    }
    return out;
}

}  // namespace

namespace {

// The reader's character classes: what a token starting with the character is, and which
// characters end an unquoted word.
enum TCharClass : Byte {
    ccWord,
    ccSkip,
    ccQuote,
    ccOpenObject,
    ccOpenArray,
    ccCloseObject,
    ccCloseArray,
    ccNull,
    ccTrue,
    ccFalse,
};
struct TReaderClasses {
    Byte start[256] = {};
    bool wordEnd[256] = {};
    constexpr TReaderClasses() {
        for (int c = 0; c < 33; ++c) start[c] = ccSkip, wordEnd[c] = true;
        start[Byte(',')] = start[Byte(':')] = ccSkip;
        start[Byte('"')] = start[Byte('\'')] = ccQuote;
        start[Byte('{')] = ccOpenObject;
        start[Byte('[')] = ccOpenArray;
        start[Byte('}')] = ccCloseObject;
        start[Byte(']')] = ccCloseArray;
        start[Byte('n')] = ccNull;
        start[Byte('t')] = ccTrue;
        start[Byte('f')] = ccFalse;
        wordEnd[Byte(',')] = wordEnd[Byte(':')] = wordEnd[Byte(']')] = wordEnd[Byte('}')] = true;
    }
};
constexpr TReaderClasses kReader;

// Exact powers of ten for the short decimal fractions read without rounding twice.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The bytes of a short name, zero-padded, as the key of the name cache.
struct TNameKey {
    uint64_t w0 = 0, w1 = 0;
};
inline TNameKey NameKeyOf(const char* s, size_t n, bool room16) {
    TNameKey k;
    if (room16) {
        std::memcpy(&k.w0, s, 8);
        std::memcpy(&k.w1, s + 8, 8);
        if (n < 8) {
            k.w0 &= (uint64_t(1) << (8 * n)) - 1;
            k.w1 = 0;
        } else if (n < 16) {
            k.w1 &= (uint64_t(1) << (8 * (n - 8))) - 1;
        }
    } else {
        char b[16] = {};
        for (size_t i = 0; i < n; ++i) b[i] = s[i];
        std::memcpy(&k.w0, b, 8);
        std::memcpy(&k.w1, b + 8, 8);
    }
    return k;
}

}  // namespace

// Names repeat from object to object; the Variant of a recent name is handed out again
// (a shared copy, as every Variant copy is) instead of being decoded anew.
struct TJSONReader::TNameSlot {
    uint64_t W0 = 0, W1 = 0;
    Byte Len = 0;  // 0: unused
    bool Ansi = false;
    Variant Value;
};

TJSONReader::TJSONReader(const AnsiString& text) : text_(text) {
    SkipBom();
}

TJSONReader::TJSONReader(AnsiString&& text) : text_(std::move(text)) {
    SkipBom();
}

TJSONReader::TNameCache::TNameCache() noexcept = default;
TJSONReader::TNameCache::TNameCache(const TNameCache&) noexcept {}
TJSONReader::TNameCache::~TNameCache() = default;
TJSONReader::TNameCache::TNameCache(TNameCache&&) noexcept = default;
TJSONReader::TNameCache& TJSONReader::TNameCache::operator=(TNameCache&&) noexcept = default;

void TJSONReader::SkipBom() {
    if (text_.size() >= 3 && Byte(text_[0]) == 0xEF && Byte(text_[1]) == 0xBB &&
        Byte(text_[2]) == 0xBF)
        pos_ = 3;
}

void TJSONReader::Open(TJSonToken token) {
    ++pos_;
    if (depth_ >= MaxDepth)
        throw EJSONError(Format("JSON text nested deeper than %d levels at position %d",
                                {MaxDepth, Integer(pos_)}));
    const size_t level = size_t(depth_);
    if (level / 64 >= kinds_.size()) kinds_.push_back(0);
    const uint64_t bit = uint64_t(1) << (level % 64);
    if (token == jtStartArray)
        kinds_[level / 64] |= bit;
    else
        kinds_[level / 64] &= ~bit;
    ++depth_;
    token_ = token;
}

void TJSONReader::Close(TJSonToken token) {
    const char c = token == jtEndArray ? ']' : '}';
    if (depth_ <= 0)
        throw EJSONError(Format("JSON text closes nothing with '%s' at position %d",
                                {AnsiString(1, c), Integer(pos_ + 1)}));
    const size_t level = size_t(depth_ - 1);
    const bool array = (kinds_[level / 64] >> (level % 64)) & 1;
    if (array != (token == jtEndArray))
        throw EJSONError(
            Format("JSON text closes '%s' with '%s' at position %d",
                   {AnsiString(array ? "[" : "{"), AnsiString(1, c), Integer(pos_ + 1)}));
    ++pos_;
    --depth_;
    token_ = token;
}

bool TJSONReader::Read() {
    const char* s = text_.data();
    const size_t n = text_.size();
    size_t p = pos_;
    // Blanks and commas are skipped; so is a colon that follows no name, which would
    // otherwise stop the reader at an empty word for ever.
    while (p < n && kReader.start[Byte(s[p])] == ccSkip) ++p;
    pos_ = p;
    if (p >= n) return false;
    // The words null, true and false are recognised as prefixes, whatever follows them.
    auto word = [&](const char* w, size_t len) {
        if (n - p < len || std::memcmp(s + p, w, len) != 0) return false;
        tokStart_ = p;
        tokLen_ = len;
        pos_ = p + len;
        return true;
    };
    switch (kReader.start[Byte(s[p])]) {
        case ccOpenObject:
            Open(jtStartObject);
            return true;
        case ccOpenArray:
            Open(jtStartArray);
            return true;
        case ccCloseObject:
            Close(jtEndObject);
            return true;
        case ccCloseArray:
            Close(jtEndArray);
            return true;
        case ccQuote:
            ScanQuoted();
            break;
        case ccNull:
            if (word("null", 4)) {
                token_ = jtNull;
                valueKind_ = vkNull;
                return true;
            }
            ScanWord();
            break;
        case ccTrue:
        case ccFalse:
            if (s[p] == 't' ? word("true", 4) : word("false", 5)) {
                token_ = jtBoolean;
                valueKind_ = vkBoolean;
                boolValue_ = s[p] == 't';
                return true;
            }
            ScanWord();
            break;
        default:
            ScanWord();
            if (!Lax) {
                token_ = jtString;
                ScanNumber();
                if (token_ != jtString) return true;
            }
    }
    token_ = jtString;
    p = pos_;
    while (p < n && Byte(s[p]) < 33) ++p;
    pos_ = p;
    if (p < n && s[p] == ':') {
        pos_ = p + 1;
        token_ = jtPropName;
    }
    return true;
}

Integer TJSONReader::ParseStarts(std::initializer_list<std::string_view> words) {
    std::string_view rest(text_.data() + pos_, text_.size() - pos_);
    Integer i = 0;
    for (std::string_view w : words) {
        if (rest.substr(0, w.size()) == w) {
            tokStart_ = pos_;
            tokLen_ = w.size();
            pos_ += w.size();
            return i;
        }
        ++i;
    }
    return -1;
}

void TJSONReader::ParseString() {
    ScanQuoted();
}

void TJSONReader::ConvNumber() {
    ScanNumber();
}

void TJSONReader::ScanQuoted() {
    const char* s = text_.data();
    const size_t n = text_.size();
    const char quote = s[pos_];
    size_t p = pos_ + 1;
    const size_t start = p;
    bool escape = false;
    const uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const uint64_t q8 = kOnes * Byte(quote), b8 = kOnes * Byte('\\');
    while (p < n) {
        // Eight bytes at a time while none is the quote or a backslash.
        if (p + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, s + p, 8);
            const uint64_t x = w ^ q8, y = w ^ b8;
            const uint64_t hit = (((x - kOnes) & ~x) | ((y - kOnes) & ~y)) & kHigh;
            if (!hit) {
                p += 8;
                continue;
            }
            p += size_t(__builtin_ctzll(hit)) / 8;  // the lowest mark is exact
        }
        char c = s[p];
        if (c == quote) break;
        if (c == '\\') {
            escape = true;
            p += 2;
            continue;
        }
        ++p;
    }
    if (p >= n)
        throw EJSONError(
            Format("JSON string opened at position %d is not closed", {Integer(start)}));
    tokStart_ = start;
    tokLen_ = p - start;
    escape_ = escape;
    pos_ = p + 1;
}

void TJSONReader::ScanWord() {
    const char* s = text_.data();
    const size_t n = text_.size();
    size_t p = pos_;
    bool escape = false;
    for (; p < n; ++p) {
        const char c = s[p];
        if (kReader.wordEnd[Byte(c)]) break;
        escape |= c == '\\';
    }
    tokStart_ = pos_;
    tokLen_ = p - pos_;
    escape_ = escape;
    pos_ = p;
}

void TJSONReader::ScanNumber() {
    if (tokLen_ > 0 && text_[tokStart_] == '+') {
        ++tokStart_;
        --tokLen_;
    }
    if (tokLen_ == 0) return;
    const char* t = text_.data() + tokStart_;
    const char* end = t + tokLen_;
    if (*t != '-' && !IsDigit(*t)) return;

    // Decimal integers are read here, giving what the platform's TryStrToInt gives; only
    // its other forms (hexadecimal: '$', '0x') go to it.
    const char* q = t + (*t == '-');
    const char* d = q;
    while (d < end && *d == '0') ++d;
    const char* digits = d;
    uint64_t m = 0;  // the first 19 significant digits
    while (d < end && IsDigit(*d)) {
        if (d - digits < 19) m = m * 10 + uint64_t(*d - '0');
        ++d;
    }
    const size_t intDigits = size_t(d - digits);
    if (d == end) {
        if (end > q && intDigits <= 10) {
            const Int64 v = *t == '-' ? -Int64(m) : Int64(m);
            if (v >= INT32_MIN && v <= INT32_MAX) {
                token_ = jtInteger;
                valueKind_ = vkInteger;
                intValue_ = Integer(v);
                return;
            }
        }
    } else if (*d == '.' && d > q) {
        // Digits, a point and digits: with at most 2^53 as the digits and at most 22 of
        // them after the point, both the digits and the power of ten are exact doubles,
        // so one division gives the correctly rounded value, as the full reader does.
        const char* f = d + 1;
        const char* e = f;
        while (e < end && IsDigit(*e)) ++e;
        const size_t fracDigits = size_t(e - f);
        if (e == end && fracDigits > 0 && fracDigits <= 22 && intDigits + fracDigits <= 19) {
            for (const char* c = f; c < e; ++c) m = m * 10 + uint64_t(*c - '0');
            if (m <= (uint64_t(1) << 53)) {
                const double x = double(m) / kPow10[fracDigits];
                token_ = jtFloat;
                valueKind_ = vkFloat;
                floatValue_ = *t == '-' ? -x : x;
                return;
            }
        }
    }
    // Decimal floats in the usual form are read correctly rounded here; hexadecimal
    // integers go to the platform's TryStrToInt and the rest to its float reader with the
    // locale's decimal separator.
    double f;
    const bool decimal = q < end && (IsDigit(*q) || *q == '.');  // not "-inf" or "-nan"
    auto [ptr, ec] = std::from_chars(t, end, f, std::chars_format::general);
    if (decimal && ec == std::errc() && ptr == end) {
        token_ = jtFloat;
        valueKind_ = vkFloat;
        floatValue_ = f;
        return;
    }
    AnsiString word(t, tokLen_);
    Integer i;
    if (word.find_first_of("xX$") != AnsiString::npos && TryStrToInt(word, i)) {
        token_ = jtInteger;
        valueKind_ = vkInteger;
        intValue_ = i;
        return;
    }
    size_t dot = word.find('.');
    if (dot != AnsiString::npos) word[dot] = DecimalSeparator;
    if (TryStrToFloat(word, f)) {
        token_ = jtFloat;
        valueKind_ = vkFloat;
        floatValue_ = f;
    }
}

Variant TJSONReader::StringValue() const {
    const char* s = text_.data() + tokStart_;
    if (Ansi) return Variant(escape_ ? DecodeAnsi(s, tokLen_) : AnsiString(s, tokLen_));
    if (tokLen_ == 0) return Variant(WideString());
    return Variant(DecodeWide(s, tokLen_, escape_));
}

Variant TJSONReader::GetValue() const {
    if (token_ != jtString && token_ != jtPropName) {
        switch (valueKind_) {
            case vkNull:
                return Variant(TVarNullTag{});
            case vkBoolean:
                return Variant(boolValue_);
            case vkInteger:
                return Variant(intValue_);
            case vkFloat:
                return Variant(floatValue_);
            default:
                return Variant();
        }
    }
    if (token_ != jtPropName || tokLen_ == 0 || tokLen_ > 16) return StringValue();
    const TNameKey k = NameKeyOf(text_.data() + tokStart_, tokLen_, tokStart_ + 16 <= text_.size());
    auto& slots = names_.Slots;
    if (!slots) slots.reset(new TNameSlot[kNameSlots]);
    uint64_t h = k.w0 * 0x9E3779B97F4A7C15ull + k.w1 * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 32;
    TNameSlot& slot = slots[(h * 0x9E3779B97F4A7C15ull) >> (64 - kNameBits)];
    if (slot.Len == tokLen_ && slot.W0 == k.w0 && slot.W1 == k.w1 && slot.Ansi == Ansi)
        return slot.Value;
    slot.Value = StringValue();
    slot.W0 = k.w0;
    slot.W1 = k.w1;
    slot.Len = Byte(tokLen_);
    slot.Ansi = Ansi;
    return slot.Value;
}

bool TJSONReader::Skip() {
    const Integer depth = depth_;
    while (Read())
        if (depth_ < depth) return true;
    return false;
}
