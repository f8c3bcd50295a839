// The JSON writer: the buffered output with its object/array state stack, the escaping of
// 8-bit and wide text, and the platform's float text.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/zvJSON.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"

namespace {

// The escape of each byte: 0 none, else the letter after the backslash ('u': \u00XX).
struct TEscapes {
    char e[256] = {};
    constexpr TEscapes() {
        for (int c = 0; c < 32; ++c) e[c] = 'u';
        e[8] = 'b';
        e[9] = 't';
        e[10] = 'n';
        e[12] = 'f';
        e[13] = 'r';
        e['"'] = '"';
        e['/'] = '/';
        e['\\'] = '\\';
    }
};
constexpr TEscapes kEscapes;

// The UTF-8 form of each 1251 byte.
struct TUtf8Of1251 {
    char bytes[256][4] = {};
    Byte len[256] = {};
    constexpr TUtf8Of1251() {
        for (int b = 0; b < 256; ++b) {
            char16_t u = b < 128 ? char16_t(b) : kCp1251High[b - 128];
            if (u < 0x80) {
                bytes[b][0] = char(u);
                len[b] = 1;
            } else if (u < 0x800) {
                bytes[b][0] = char(0xC0 | (u >> 6));
                bytes[b][1] = char(0x80 | (u & 0x3F));
                len[b] = 2;
            } else {
                bytes[b][0] = char(0xE0 | (u >> 12));
                bytes[b][1] = char(0x80 | ((u >> 6) & 0x3F));
                bytes[b][2] = char(0x80 | (u & 0x3F));
                len[b] = 3;
            }
        }
    }
};
constexpr TUtf8Of1251 kUtf8Of1251;

// The bytes copied as they are: ASCII that needs no escape.
struct TPlainBytes {
    bool p[256] = {};
    constexpr TPlainBytes() {
        for (int c = 0; c < 128; ++c) p[c] = kEscapes.e[c] == 0;
    }
};
constexpr TPlainBytes kPlain;

// A non-zero answer when one of the eight bytes is not plain (above 127, below 32, or a
// quote, slash or backslash).
inline uint64_t NeedsCare(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    return (w & kHigh) | ((w - 0x2020202020202020ull) & ~w & kHigh) | hasZero(w ^ (kOnes * '"')) |
           hasZero(w ^ (kOnes * '/')) | hasZero(w ^ (kOnes * '\\'));
}

// 8-bit text escaped into o (room for 6 bytes a byte), as UTF-8 when utf8 is set, else
// as the bytes themselves. Answers the end.
char* EncodeAnsi(char* o, const char* s, size_t n, bool utf8) {
    static const char kHex[] = "0123456789ABCDEF";
    // Short plain texts (names above all) in one test: four to seven bytes as two
    // overlapping words, one to three as their first, middle and last bytes.
    if (n < 8) {
        if (n >= 4) {
            uint32_t a, b;
            std::memcpy(&a, s, 4);
            std::memcpy(&b, s + n - 4, 4);
            if (!NeedsCare(a | uint64_t(b) << 32)) {
                std::memcpy(o + n - 4, &b, 4);
                std::memcpy(o, &a, 4);
                return o + n;
            }
        } else if (n > 0) {
            const unsigned char x = (unsigned char)s[0], y = (unsigned char)s[n / 2],
                                z = (unsigned char)s[n - 1];
            if (kPlain.p[x] & kPlain.p[y] & kPlain.p[z]) {
                o[0] = char(x);
                o[n / 2] = char(y);
                o[n - 1] = char(z);
                return o + n;
            }
        } else {
            return o;
        }
    }
    size_t i = 0;
    while (i < n) {
        // ASCII that needs no escape is copied eight bytes at a time, then byte by byte.
        for (; i + 8 <= n; i += 8, o += 8) {
            uint64_t w;
            std::memcpy(&w, s + i, 8);
            if (NeedsCare(w)) break;
            std::memcpy(o, &w, 8);
        }
        // A short rest as the text's last eight bytes, when they are all plain: those
        // before the rest were then written as they are, just before o.
        if (i < n && i + 8 > n && n >= 8) {
            uint64_t w;
            std::memcpy(&w, s + n - 8, 8);
            if (!NeedsCare(w)) {
                const size_t back = i - (n - 8);
                std::memcpy(o - back, &w, 8);
                o += 8 - back;
                break;
            }
        }
        unsigned char c = 0;
        while (i < n && kPlain.p[c = (unsigned char)s[i]]) {
            *o++ = char(c);
            ++i;
        }
        if (i >= n) break;
        ++i;
        const char e = kEscapes.e[c];
        if (c >= 0x80) {
            if (utf8) {
                std::memcpy(o, kUtf8Of1251.bytes[c], 4);
                o += kUtf8Of1251.len[c];
            } else {
                *o++ = char(c);
            }
        } else if (e != 'u') {
            *o++ = '\\';
            *o++ = e;
        } else {
            const char six[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            std::memcpy(o, six, 6);
            o += 6;
        }
    }
    return o;
}

// Straight into the output when it has room for the worst case, else in chunks.
template <class Out>
void PutAnsi(Out& out, const char* s, size_t n, bool utf8) {
    if (char* room = out.Room(6 * n)) {
        out.Used(size_t(EncodeAnsi(room, s, n, utf8) - room));
        return;
    }
    char buf[6 * 64];
    for (size_t i = 0; i < n; i += 64) {
        size_t k = std::min<size_t>(64, n - i);
        out.Put(buf, size_t(EncodeAnsi(buf, s + i, k, utf8) - buf));
    }
}

// UTF-16 text as UTF-8, escaped, into o (room for 6 bytes a unit); a surrogate pair
// becomes one 4-byte sequence, a lone surrogate its own 3-byte form. Answers the end.
char* EncodeWide(char* o, const char16_t* s, size_t n) {
    static const char kHex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n; ++i) {
        Cardinal c = s[i];
        // Runs of plain ASCII and of two-byte characters (Cyrillic above all) without a
        // branch on which of the two each unit is: both bytes are stored, the output moves
        // by one or two.
        while (c < 0x800 && (c >= 0x80 || kPlain.p[c])) {
            const bool two = c >= 0x80;
            const Cardinal lead = two ? 0xC0 | (c >> 6) : c;
            o[0] = char(lead);
            o[1] = char(0x80 | (c & 0x3F));
            o += 1 + two;
            if (++i == n) return o;
            c = s[i];
        }
        if (c < 0x80) {
            char e = kEscapes.e[c];
            if (e == 0) {
                *o++ = char(c);
            } else if (e != 'u') {
                *o++ = '\\';
                *o++ = e;
            } else {
                const char six[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                std::memcpy(o, six, 6);
                o += 6;
            }
        } else if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 &&
                   s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (Cardinal(s[++i]) - 0xDC00);
            *o++ = char(0xF0 | (c >> 18));
            *o++ = char(0x80 | ((c >> 12) & 0x3F));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        } else {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        }
    }
    return o;
}

// Straight into the output when it has room for the worst case, else in chunks.
template <class Out>
void PutWideAsUtf8(Out& out, const char16_t* s, size_t n) {
    if (char* room = out.Room(6 * n)) {
        out.Used(size_t(EncodeWide(room, s, n) - room));
        return;
    }
    char buf[6 * 64];
    size_t i = 0;
    while (i < n) {
        size_t k = std::min<size_t>(64, n - i);
        // A surrogate pair is not split between chunks.
        if (i + k < n && s[i + k - 1] >= 0xD800 && s[i + k - 1] <= 0xDBFF) --k;
        out.Put(buf, size_t(EncodeWide(buf, s + i, k) - buf));
        i += k;
    }
}

template <class Out>
void PutInt(Out& out, Int64 v) {
    char buf[24];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.Put(buf, size_t(p - buf));
}

}  // namespace

namespace {

size_t LayOutFloat(bool negative, const char* digits, int count, int exp10, char* out);

// The scales of the values with at most eight decimals, exact doubles.
constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
constexpr uint64_t kPow10Int[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The layout of LayOutFloat for the value m / 10^k (m below 10^15, k at most 8) when it is
// written without an exponent, straight from the integer: answers its length, or 0 when
// the value needs the exponent form.
size_t FixedFloatText(bool negative, uint64_t m, int k, char* out) {
    while (k > 0 && m % 10 == 0) {  // trailing zeros of the fraction are not written
        m /= 10;
        --k;
    }
    char* o = out;
    if (negative) *o++ = '-';
    if (k == 0) return size_t(std::to_chars(o, o + 16, m).ptr - out);
    const uint64_t whole = m / kPow10Int[k];
    if (whole > 0) {
        o = std::to_chars(o, o + 16, whole).ptr;
    } else {
        // Below 1: "0." and the zeros before the first digit; below 0.0001 the exponent
        // form is written instead.
        int lead = k - 1;  // decimals before the first significant one
        for (uint64_t d = m; d >= 10; d /= 10) --lead;
        if (lead > 3) return 0;
        *o++ = '0';
    }
    *o++ = '.';
    uint64_t frac = m - whole * kPow10Int[k];
    for (int j = k - 1; j >= 0; --j) {
        o[j] = char('0' + frac % 10);
        frac /= 10;
    }
    return size_t(o + k - out);
}

// The exponent of a "d[.ddd]e[+-]x" text whose exponent sign is at p.
int ExponentAt(const char* p, const char* end) {
    int e = 0;
    for (const char* c = p + 1; c < end; ++c) e = e * 10 + (*c - '0');
    return *p == '-' ? -e : e;
}

}  // namespace

// The platform's general float text with 15 digits (FloatToStr) of a finite non-zero
// double, with '.' as the decimal separator, built from the standard library's exactly
// rounded digits. The platform rounds halves away from zero and the standard library to
// even, so a value that may lie exactly halfway at the 16th digit is left to the platform:
// answers 0 then.
size_t JSONFloatText(double v, char* out) {
    const double a = v < 0 ? -v : v;
    char digits[17];
    int count, exp10;
    // A decimal of at most 15 significant digits that reads back as a normal value is the
    // value rounded to 15 digits, and that rounding is no tie: the 15-digit decimals lie
    // further apart than the doubles, so every one of them survives the trip to a double
    // and back. Values with few decimals (sums of money above all) are found without the
    // library: m / 10^k giving back the value exactly, with m below 10^15.
    if (a >= 1e-5 && a < 1e15) {
        for (int k = 0; k <= 8; ++k) {
            const double x = a * kPow10[k];
            if (x >= 1e15) break;
            const uint64_t m = uint64_t(x + 0.5);
            if (double(m) / kPow10[k] != a) continue;
            if (size_t n = FixedFloatText(v < 0, m, k, out)) return n;
            count = int(std::to_chars(digits, digits + 16, m).ptr - digits);
            exp10 = count - 1 - k;
            return LayOutFloat(v < 0, digits, count, exp10, out);
        }
    }
    // Else the shortest digits that read back as the value, when there are at most 15.
    // Subnormal values have fewer digits of precision and take the long way.
    char sh[32];
    auto rs = std::to_chars(sh, sh + sizeof sh, a, std::chars_format::scientific);
    const char* e = rs.ec == std::errc() && a >= std::numeric_limits<double>::min()
                        ? static_cast<const char*>(std::memchr(sh, 'e', size_t(rs.ptr - sh)))
                        : nullptr;
    if (e && (e - sh == 1 || e - sh <= 16)) {
        count = e - sh == 1 ? 1 : int(e - sh) - 1;
        digits[0] = sh[0];
        std::memcpy(digits + 1, sh + 2, size_t(count - 1));
        exp10 = ExponentAt(e + 1, rs.ptr);
    } else {
        // 17 significant digits, exactly rounded; "d.dddddddddddddddde[+-]x".
        char d17[40];
        auto r17 = std::to_chars(d17, d17 + sizeof d17, a, std::chars_format::scientific, 16);
        if (r17.ec != std::errc() || (d17[16] == '5' && d17[17] == '0')) return 0;
        exp10 = ExponentAt(d17 + 19, r17.ptr);
        // Rounded to 15 digits from the 17: with the halfway pair "50" excluded above,
        // this gives what rounding the exact value gives.
        digits[0] = d17[0];
        std::memcpy(digits + 1, d17 + 2, 14);
        if (d17[16] >= '5') {
            int i = 14;
            while (i >= 0 && digits[i] == '9') digits[i--] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                digits[0] = '1';
                ++exp10;
            }
        }
        count = 15;
    }
    return LayOutFloat(v < 0, digits, count, exp10, out);
}

namespace {

// The platform's general layout of count significant digits (trailing zeros are dropped)
// whose first digit has the weight 10^exp10.
size_t LayOutFloat(bool negative, const char* digits, int count, int exp10, char* out) {
    while (count > 1 && digits[count - 1] == '0') --count;
    const int exponent = exp10 + 1;  // digits before the decimal point

    char* o = out;
    if (negative) *o++ = '-';
    if (exponent > 15 || exponent < -3) {  // below 0.0001: the exponent form
        *o++ = digits[0];
        if (count > 1) {
            *o++ = '.';
            std::memcpy(o, digits + 1, size_t(count - 1));
            o += count - 1;
        }
        *o++ = 'E';
        if (exp10 < 0) *o++ = '-';
        o = std::to_chars(o, o + 4, exp10 < 0 ? -exp10 : exp10).ptr;
    } else if (exponent <= 0) {
        *o++ = '0';
        *o++ = '.';
        for (int i = 0; i < -exponent; ++i) *o++ = '0';
        std::memcpy(o, digits, size_t(count));
        o += count;
    } else {
        for (int i = 0; i < exponent; ++i) *o++ = i < count ? digits[i] : '0';
        if (count > exponent) {
            *o++ = '.';
            std::memcpy(o, digits + exponent, size_t(count - exponent));
            o += count - exponent;
        }
    }
    return size_t(o - out);
}

// Output into memory known to have room.
struct TStringSinkAt {
    char* o;
    void Put(const char* p, size_t n) {
        std::memcpy(o, p, n);
        o += n;
    }
};

// The platform's float text with '.' for the locale's decimal separator.
template <class Out>
void PutFloat(Out& out, double v) {
    char buf[96];
    if (v != 0 && v - v == 0) {  // finite, non-zero
        if (size_t n = JSONFloatText(v, buf)) {
            out.Put(buf, n);
            return;
        }
    }
    Extended x = v;
    Integer n = FloatToText(buf, &x, fvExtended, ffGeneral, 15, 0);
    for (Integer i = 0; i < n; ++i)
        if (buf[i] == DecimalSeparator) buf[i] = '.';
    out.Put(buf, size_t(n));
}

bool IsQuotedType(TVarType t) {
    t &= varTypeMask;
    return t == varDate || t == varOleStr || t == varString;
}

// The value text (escaped, without quotes).
template <class Out>
void PutValue(Out& out, const Variant& v, bool ansi) {
    const TVarData& d = v.Data();
    switch (d.VType) {
        case varEmpty:
            return;
        case varNull:
            out.Put("null", 4);
            return;
        case varBoolean:
            if (d.VBoolean)
                out.Put("true", 4);
            else
                out.Put("false", 5);
            return;
        // Integers are written exactly; the float text would round those above 10^15.
        case varSmallint:
            PutInt(out, d.VSmallInt);
            return;
        case varInteger:
            PutInt(out, d.VInteger);
            return;
        case varShortInt:
            PutInt(out, d.VShortInt);
            return;
        case varByte:
            PutInt(out, d.VByte);
            return;
        case varWord:
            PutInt(out, d.VWord);
            return;
        case varLongWord:
            PutInt(out, d.VLongWord);
            return;
        case varInt64:
            PutInt(out, d.VInt64);
            return;
        case varSingle:
            PutFloat(out, d.VSingle);
            return;
        case varDouble:
            PutFloat(out, d.VDouble);
            return;
        case varCurrency:
            PutFloat(out, double(Extended(d.VCurrency) / 10000));
            return;
        case varString:
            if (d.VString) {
                const AnsiString& s = d.VString->Value;
                PutAnsi(out, s.data(), s.size(), !ansi);
            }
            return;
        case varOleStr:
            if (d.VOleStr) {
                const WideString& w = d.VOleStr->Value;
                if (ansi) {
                    const AnsiString s = AnsiOf(w);
                    PutAnsi(out, s.data(), s.size(), false);
                } else {
                    PutWideAsUtf8(out, w.data(), w.size());
                }
            }
            return;
        default:
            if (ansi) {
                const AnsiString s = v.AsString();
                PutAnsi(out, s.data(), s.size(), false);
            } else {
                const WideString w = v.AsWideString();
                PutWideAsUtf8(out, w.data(), w.size());
            }
    }
}

// The most bytes EncodeValue writes for a value, or SIZE_MAX when the value takes the
// general path (other types, and wide text written as 8-bit text).
size_t MaxValueText(const TVarData& d, bool ansi) {
    switch (d.VType) {
        case varEmpty:
            return 0;
        case varNull:
        case varBoolean:
            return 5;
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64:
            return 24;
        case varSingle:
        case varDouble:
        case varCurrency:
            return 96;
        case varString:
            return d.VString ? 6 * d.VString->Value.size() : 0;
        case varOleStr:
            if (ansi) return SIZE_MAX;
            return d.VOleStr ? 6 * d.VOleStr->Value.size() : 0;
        default:
            return SIZE_MAX;
    }
}

// The value text of PutValue straight into o (room for MaxValueText bytes); answers the end.
char* EncodeValue(char* o, const TVarData& d, bool ansi) {
    switch (d.VType) {
        case varNull:
            std::memcpy(o, "null", 4);
            return o + 4;
        case varBoolean:
            if (d.VBoolean) {
                std::memcpy(o, "true", 4);
                return o + 4;
            }
            std::memcpy(o, "false", 5);
            return o + 5;
        case varSmallint:
            return std::to_chars(o, o + 24, d.VSmallInt).ptr;
        case varInteger:
            return std::to_chars(o, o + 24, d.VInteger).ptr;
        case varShortInt:
            return std::to_chars(o, o + 24, d.VShortInt).ptr;
        case varByte:
            return std::to_chars(o, o + 24, d.VByte).ptr;
        case varWord:
            return std::to_chars(o, o + 24, d.VWord).ptr;
        case varLongWord:
            return std::to_chars(o, o + 24, d.VLongWord).ptr;
        case varInt64:
            return std::to_chars(o, o + 24, d.VInt64).ptr;
        case varSingle:
        case varDouble:
        case varCurrency: {
            const double v = d.VType == varSingle   ? double(d.VSingle)
                             : d.VType == varDouble ? d.VDouble
                                                    : double(Extended(d.VCurrency) / 10000);
            if (v != 0 && v - v == 0)  // finite, non-zero
                if (size_t n = JSONFloatText(v, o)) return o + n;
            TStringSinkAt sink{o};
            PutFloat(sink, v);
            return sink.o;
        }
        case varString:
            if (!d.VString) return o;
            return EncodeAnsi(o, d.VString->Value.data(), d.VString->Value.size(), !ansi);
        case varOleStr:
            if (!d.VOleStr) return o;
            return EncodeWide(o, d.VOleStr->Value.data(), d.VOleStr->Value.size());
        default:
            return o;
    }
}

// The writer's own memory stream grows by half its capacity at a time, so that a long text
// is moved a few times in all rather than once every few buffers.
class TGrowingMemoryStream final : public TMemoryStream {
protected:
    void* Realloc(Int64& newCapacity) override {
        if (newCapacity > Capacity())
            newCapacity = std::max(newCapacity, Capacity() + Capacity() / 2);
        return TMemoryStream::Realloc(newCapacity);
    }
};

struct TStringSink {
    AnsiString& s;
    size_t mark = 0;
    void Put(const char* p, size_t n) { s.append(p, n); }
    char* Room(size_t n) {
        mark = s.size();
        s.resize(mark + n);
        return s.data() + mark;
    }
    void Used(size_t n) { s.resize(mark + n); }
};

}  // namespace

struct TJSONWriterSink {
    TJSONWriter& w;
    void Put(const char* p, size_t n) { w.Put(p, n); }
    // At least n bytes at the end of the buffer, or nil when they do not fit in it.
    char* Room(size_t n) {
        if (n > size_t(TJSONWriter::BufferSize)) return nullptr;
        if (n > size_t(TJSONWriter::BufferSize - w.used_)) w.Flush();
        return w.buffer_.get() + w.used_;
    }
    void Used(size_t n) { w.used_ += Integer(n); }
};

TJSONWriter::TJSONWriter(TStream* stream, bool ownsStream) : buffer_(new char[BufferSize]) {
    Init(stream, ownsStream);
}

TJSONWriter::~TJSONWriter() {
    try {
        Flush();
    } catch (...) {
        // A destructor does not raise; the stream's error was the caller's to see on Flush.
    }
    ReleaseStream();
}

void TJSONWriter::ReleaseStream() {
    if (ownsStream_) delete stream_;
    stream_ = nullptr;
    ownsStream_ = false;
}

void TJSONWriter::Init(TStream* stream, bool ownsStream) {
    if (stream_) {
        Flush();
        ReleaseStream();
    }
    if (stream) {
        stream_ = stream;
        ownsStream_ = ownsStream;
    } else {
        stream_ = new TGrowingMemoryStream();
        ownsStream_ = true;
    }
    used_ = 0;
    levels_.assign(1, TLevel{jsNone, false});
    mark_ = mkStart;
}

void TJSONWriter::Flush() {
    if (used_ == 0 || !stream_) return;
    Integer n = used_;
    used_ = 0;
    stream_->WriteBuffer(buffer_.get(), n);
}

void TJSONWriter::WriteChars(const char* chars, Integer count) {
    if (count <= 0) return;
    if (count > BufferSize - used_) Flush();
    if (count > BufferSize) {
        stream_->WriteBuffer(chars, count);
        return;
    }
    std::memcpy(buffer_.get() + used_, chars, size_t(count));
    used_ += count;
}

void TJSONWriter::PutLong(const char* p, size_t n) {
    while (n > 0) {
        Integer chunk = Integer(std::min<size_t>(n, size_t(MaxInt)));
        WriteChars(p, chunk);
        p += chunk;
        n -= size_t(chunk);
    }
}

void TJSONWriter::WriteIndent(bool comma, Integer level) {
    PutIndent(comma, level);
}

void TJSONWriter::PutIndent(bool comma, Integer level) {
    if (comma) PutChar(',');
    if (!Indent) return;
    Put("\r\n", 2);
    for (Integer i = 0; i < level; ++i) Put("  ", 2);
}

void TJSONWriter::Separator() {
    if (mark_ == mkNone) PutIndent(levels_.back().HasItem, Integer(levels_.size() - 1));
}

void TJSONWriter::BeginState(TJSonState state) {
    if (state == jsObject || state == jsArray) {
        Separator();
        levels_.back().HasItem = true;
        PutChar(state == jsObject ? '{' : '[');
    }
    levels_.push_back(TLevel{state, false});
    mark_ = mkNone;
}

void TJSONWriter::WriteStartObject() {
    BeginState(jsObject);
}
void TJSONWriter::WriteStartArray() {
    BeginState(jsArray);
}

TJSonState TJSONWriter::GetState() const {
    return mark_ == mkAfterName ? jsProperty : levels_.back().State;
}

void TJSONWriter::WriteEnd() {
    if (Indent) {
        Put("\r\n", 2);
        for (size_t i = 2; i < levels_.size(); ++i) Put("  ", 2);
    }
    TJSonState state = GetState();
    if (state != jsObject && state != jsArray) throw Exception("Invalid JSon writer state");
    PutChar(state == jsObject ? '}' : ']');
    levels_.pop_back();
    mark_ = mkNone;
}

void TJSONWriter::WriteRawValue(const AnsiString& text, char quote) {
    Separator();
    if (quote) PutChar(quote);
    Put(text.data(), text.size());
    if (quote) PutChar(quote);
    levels_.back().HasItem = true;
    mark_ = mkNone;
}

void TJSONWriter::WriteRawName(const AnsiString& text) {
    WriteRawValue(text, NameQuote);
    Put(": ", 2);
    mark_ = mkAfterName;
}

void TJSONWriter::WriteName(const Variant& name) {
    Separator();
    TJSONWriterSink sink{*this};
    if (NameQuote) PutChar(NameQuote);
    PutValue(sink, name, Ansi);
    if (NameQuote) PutChar(NameQuote);
    Put(": ", 2);
    levels_.back().HasItem = true;
    mark_ = mkAfterName;
}

void TJSONWriter::WriteValue(const Variant& value) {
    // Without indents the separator, the quotes and a value of known bounded size are
    // written in one reservation of the buffer.
    const TVarData& d = value.Data();
    const size_t most = Indent ? SIZE_MAX : MaxValueText(d, Ansi);
    if (most <= size_t(BufferSize) - 3) {
        TJSONWriterSink sink{*this};
        if (char* room = sink.Room(most + 3)) {
            char* o = room;
            TLevel& level = levels_.back();
            if (mark_ == mkNone && level.HasItem) *o++ = ',';
            const char quote = IsQuotedType(d.VType) ? ValueQuote : 0;
            if (quote) *o++ = quote;
            o = EncodeValue(o, d, Ansi);
            if (quote) *o++ = quote;
            sink.Used(size_t(o - room));
            level.HasItem = true;
            mark_ = mkNone;
            return;
        }
    }
    Separator();
    const char quote = IsQuotedType(value.VType()) ? ValueQuote : 0;
    TJSONWriterSink sink{*this};
    if (quote) PutChar(quote);
    PutValue(sink, value, Ansi);
    if (quote) PutChar(quote);
    levels_.back().HasItem = true;
    mark_ = mkNone;
}

void TJSONWriter::AddNamed(const char* name, size_t size, const Variant& value) {
    // Without indents, the name and a value of known bounded size in one reservation.
    const TVarData& d = value.Data();
    const size_t most = Indent ? SIZE_MAX : MaxValueText(d, Ansi);
    const size_t nameMost = 6 * size + 5;
    if (most <= size_t(BufferSize) - 2 && nameMost <= size_t(BufferSize) - 2 - most) {
        TJSONWriterSink sink{*this};
        if (char* room = sink.Room(nameMost + most + 2)) {
            char* o = room;
            TLevel& level = levels_.back();
            if (mark_ == mkNone && level.HasItem) *o++ = ',';
            if (NameQuote) *o++ = NameQuote;
            o = EncodeAnsi(o, name, size, !Ansi);
            if (NameQuote) *o++ = NameQuote;
            *o++ = ':';
            *o++ = ' ';
            const char quote = IsQuotedType(d.VType) ? ValueQuote : 0;
            if (quote) *o++ = quote;
            o = EncodeValue(o, d, Ansi);
            if (quote) *o++ = quote;
            sink.Used(size_t(o - room));
            level.HasItem = true;
            mark_ = mkNone;
            return;
        }
    }
    PutName(name, size);
    WriteValue(value);
}

void TJSONWriter::PutName(const char* name, size_t size) {
    // WriteName of the name as a string Variant, without making the Variant.
    Separator();
    TJSONWriterSink sink{*this};
    if (char* room = sink.Room(6 * size + 4)) {
        char* o = room;
        if (NameQuote) *o++ = NameQuote;
        o = EncodeAnsi(o, name, size, !Ansi);
        if (NameQuote) *o++ = NameQuote;
        *o++ = ':';
        *o++ = ' ';
        sink.Used(size_t(o - room));
    } else {
        if (NameQuote) PutChar(NameQuote);
        PutAnsi(sink, name, size, !Ansi);
        if (NameQuote) PutChar(NameQuote);
        Put(": ", 2);
    }
    levels_.back().HasItem = true;
    mark_ = mkAfterName;
}

void TJSONWriter::WriteRaw(const AnsiString& text) {
    Put(text.data(), text.size());
}

AnsiString TJSONWriter::ValToRaw(const Variant& value, bool ansi) {
    AnsiString s;
    TStringSink sink{s};
    PutValue(sink, value, ansi);
    return s;
}
