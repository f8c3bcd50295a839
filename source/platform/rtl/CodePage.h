// Code page 1251 (the text of AnsiString), UTF-16 (WideString), UTF-8 (the OS edge) and the
// OEM code page 866.
//
// Conversions are table-driven and independent of the machine's locale. Byte 0x98, which
// 1251 leaves undefined, maps to U+0098 and back so that every byte survives a round trip.
// A code point that 1251 (or 866) cannot show becomes '?', the platform's default character.
//
// Russian literals in the sources are UTF-8; "..."_a turns one into 1251 at compile time
// (a character outside 1251 is a compile error), "..."_z gives the same as a static
// NUL-terminated const char*.
#pragma once

#include <array>

#include "platform/rtl/Types.h"

namespace cp1251_detail {

constexpr char16_t kHigh[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

constexpr int Encode(char32_t u) {
    if (u < 0x80) return int(u);
    for (int i = 0; i < 128; ++i)
        if (kHigh[i] == u) return 0x80 + i;
    return -1;
}

template <size_t N>
struct Utf8Lit {
    char s[N]{};
    consteval Utf8Lit(const char (&in)[N]) {
        for (size_t i = 0; i < N; ++i) s[i] = in[i];
    }
};

template <size_t N>
struct Cp1251Lit {
    std::array<char, N> data{};
    size_t size = 0;
};

// Decodes the UTF-8 literal and encodes it in 1251; throwing here fails the compile.
template <size_t N>
consteval Cp1251Lit<N> Convert(const Utf8Lit<N>& in) {
    Cp1251Lit<N> out;
    size_t i = 0;
    while (i + 1 < N) {  // the last char is the literal's terminator
        unsigned char c = static_cast<unsigned char>(in.s[i]);
        char32_t u;
        int extra;
        if (c < 0x80) {
            u = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            u = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            u = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            u = c & 0x07;
            extra = 3;
        } else
            throw "invalid UTF-8 in literal";
        for (int k = 1; k <= extra; ++k) {
            if (i + k + 1 > N) throw "truncated UTF-8 in literal";
            u = (u << 6) | (static_cast<unsigned char>(in.s[i + k]) & 0x3F);
        }
        i += size_t(extra) + 1;
        int b = Encode(u);
        if (b < 0) throw "character outside code page 1251 in literal";
        out.data[out.size++] = static_cast<char>(b);
    }
    out.data[out.size] = 0;
    return out;
}

template <Utf8Lit L>
inline constexpr auto kLit = Convert(L);

}  // namespace cp1251_detail

// The UTF-16 unit of each byte 0x80..0xFF of code page 1251 and of code page 866.
inline constexpr const char16_t (&kCp1251High)[128] = cp1251_detail::kHigh;
extern const char16_t kCp866High[128];

char16_t Cp1251ToUnicode(unsigned char c);
// The 1251 byte of a UTF-16 unit, or '?' when there is none.
char UnicodeToCp1251(char32_t u);
bool UnicodeHasCp1251(char32_t u);

WideString WideOf(std::string_view ansi);        // 1251 -> UTF-16
AnsiString AnsiOf(std::u16string_view wide);     // UTF-16 -> 1251 ('?' for the rest)
std::string Utf8Of(std::string_view ansi);       // 1251 -> UTF-8
AnsiString AnsiFromUtf8(std::string_view utf8);  // UTF-8 -> 1251 (bad bytes become '?')
std::string Utf8OfWide(std::u16string_view wide);
WideString WideFromUtf8(std::string_view utf8);

AnsiString AnsiToOem(std::string_view ansi);  // 1251 -> 866
AnsiString OemToAnsi(std::string_view oem);   // 866 -> 1251

template <cp1251_detail::Utf8Lit L>
AnsiString operator""_a() {
    return AnsiString(cp1251_detail::kLit<L>.data.data(), cp1251_detail::kLit<L>.size);
}

template <cp1251_detail::Utf8Lit L>
constexpr const char* operator""_z() {
    return cp1251_detail::kLit<L>.data.data();
}
