/*
 * Converts text between the 1251 and 866 code pages, UTF-16 and UTF-8, with Unicode as the meeting
 * point of each conversion. Byte to character is a table lookup; character to byte goes through a
 * Reverse map built from the same table, and a character the target page lacks becomes '?'. UTF-8
 * goes out through AppendUtf8 and comes in through DecodeUtf8, which hands code points one at a
 * time to a callback. The only shared state is the two reverse maps, constant once built.
 */
#include "platform/rtl/CodePage.h"

// Code page 866: Cyrillic А-п at 0x80, box drawing at 0xB0, р-я at 0xE0, then Ё, ё,
// Ukrainian and Belarusian letters and a few symbols.
const char16_t kCp866High[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 80
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 88
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 90
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 98
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // A0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // E0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // E8
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  // F8
};

namespace {

// Reverse map for one table: 0 where the unit has no byte.
struct Reverse {
    // One byte per code unit, so sizeof(map) is also the number of entries and Find's bound. Every
    // table entry must lie below 0x2700, as the constructor writes without a check.
    unsigned char map[0x2200 + 0x500];  // U+0000..U+26FF covers both tables
    explicit Reverse(const char16_t* high) : map{} {
        for (int i = 0; i < 0x80; ++i) map[i] = static_cast<unsigned char>(i);
        for (int i = 0; i < 128; ++i) map[high[i]] = static_cast<unsigned char>(0x80 + i);
    }
    // Answers -1 for a character without a byte. Zero marks an empty slot, so U+0000, whose byte
    // really is 0, is answered before the lookup.
    int Find(char32_t u) const {
        if (u >= sizeof(map)) return -1;
        if (u == 0) return 0;
        return map[u] ? map[u] : -1;
    }
};

const Reverse& Rev1251() {
    // Built on the first call and kept; the language makes this initialisation happen once even
    // when threads race to it.
    static const Reverse r(kCp1251High);
    return r;
}
const Reverse& Rev866() {
    static const Reverse r(kCp866High);
    return r;
}

// Does not check u: the caller keeps surrogates and values above U+10FFFF out. U+0410 gives D0 90:
// 0xC0 | 0x10, then 0x80 | 0x10.
void AppendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xF0 | (u >> 18));
        out += char(0x80 | ((u >> 12) & 0x3F));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

// Strict UTF-8 decoding: an invalid or truncated sequence yields U+FFFD and advances by one.
template <typename F>
void DecodeUtf8(std::string_view s, F&& emit) {
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t u;
        int extra;
        // The smallest value that needs this sequence length; anything lower is an overlong form
        // and is refused below.
        char32_t min;
        if (c < 0x80) {
            emit(char32_t(c));
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            u = c & 0x1F;
            extra = 1;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            u = c & 0x0F;
            extra = 2;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            u = c & 0x07;
            extra = 3;
            min = 0x10000;
        } else {
            emit(char32_t(0xFFFD));
            ++i;
            continue;
        }
        // The last continuation byte is at i + extra, so it must be inside the string before the
        // loop reads it.
        bool ok = i + size_t(extra) < n;
        for (int k = 1; ok && k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((cc & 0xC0) != 0x80)
                ok = false;
            else
                u = (u << 6) | (cc & 0x3F);
        }
        // Only the lead byte is skipped on failure, so decoding resumes at the very next byte. C0
        // 80 decodes to 0, below min 0x80, and yields two U+FFFD: one for C0, one for the stray
        // 80.
        if (!ok || u < min || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
            emit(char32_t(0xFFFD));
            ++i;
            continue;
        }
        emit(u);
        i += size_t(extra) + 1;
    }
}

}  // namespace

char16_t Cp1251ToUnicode(unsigned char c) {
    return c < 0x80 ? char16_t(c) : kCp1251High[c - 0x80];
}

// A '?' answer is ambiguous, as '?' itself also maps to it; UnicodeHasCp1251 tells the two apart.
char UnicodeToCp1251(char32_t u) {
    int b = Rev1251().Find(u);
    return b < 0 ? '?' : static_cast<char>(b);
}

bool UnicodeHasCp1251(char32_t u) {
    return Rev1251().Find(u) >= 0;
}

WideString WideOf(std::string_view ansi) {
    WideString w;
    w.resize(ansi.size());
    for (size_t i = 0; i < ansi.size(); ++i)
        w[i] = Cp1251ToUnicode(static_cast<unsigned char>(ansi[i]));
    return w;
}

AnsiString AnsiOf(std::u16string_view wide) {
    AnsiString s;
    s.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        char16_t u = wide[i];
        // A surrogate pair is one character outside 1251: one '?'.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF)
            ++i;
        s += UnicodeToCp1251(u);
    }
    return s;
}

std::string Utf8Of(std::string_view ansi) {
    std::string out;
    // Only a starting size: characters from U+0800 up take three bytes and may make the string
    // grow.
    out.reserve(ansi.size() * 2);
    for (char c : ansi) AppendUtf8(out, Cp1251ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

AnsiString AnsiFromUtf8(std::string_view utf8) {
    AnsiString out;
    out.reserve(utf8.size());
    // U+FFFD lies beyond the reverse map, so each malformed byte ends up as '?'.
    DecodeUtf8(utf8, [&](char32_t u) { out += UnicodeToCp1251(u); });
    return out;
}

std::string Utf8OfWide(std::u16string_view wide) {
    std::string out;
    // Enough for any input: a single unit takes at most three bytes, and a surrogate pair four for
    // its two units.
    out.reserve(wide.size() * 3);
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t u = wide[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // U+1F600.
            u = 0x10000 + ((u - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;  // a lone surrogate has no UTF-8 form
        }
        AppendUtf8(out, u);
    }
    return out;
}

WideString WideFromUtf8(std::string_view utf8) {
    WideString out;
    out.reserve(utf8.size());
    DecodeUtf8(utf8, [&](char32_t u) {
        // The reverse of the pairing in Utf8OfWide: U+1F600 less 0x10000 is 0xF600, split into
        // D83D and DE00.
        if (u >= 0x10000) {
            u -= 0x10000;
            out += char16_t(0xD800 + (u >> 10));
            out += char16_t(0xDC00 + (u & 0x3FF));
        } else {
            out += char16_t(u);
        }
    });
    return out;
}

AnsiString AnsiToOem(std::string_view ansi) {
    AnsiString out(ansi.size(), '\0');
    for (size_t i = 0; i < ansi.size(); ++i) {
        // Byte C0 in 1251 is U+0410, the first entry of the 866 table, so it becomes 0x80. The
        // result keeps the input's length, one byte for one.
        int b = Rev866().Find(Cp1251ToUnicode(static_cast<unsigned char>(ansi[i])));
        out[i] = b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

AnsiString OemToAnsi(std::string_view oem) {
    AnsiString out(oem.size(), '\0');
    for (size_t i = 0; i < oem.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(oem[i]);
        // ASCII is the same in both pages and skips the lookup; 866 characters that 1251 lacks
        // turn into '?', so converting back does not restore them.
        out[i] = c < 0x80 ? char(c) : UnicodeToCp1251(kCp866High[c - 0x80]);
    }
    return out;
}
