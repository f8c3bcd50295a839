// libFuzzer target: the zvSys text readers (CSV, literals, expressions, UTF-8, like-patterns,
// macros, character sets) over arbitrary bytes, with the round trips that must hold.
#include <cstdint>
#include <string>

#include "core/zvSys.h"
#include "platform/rtl/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char delimiter = char(data[0]);
    const AnsiString text(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* p = text.c_str();

    AnsiString field;
    for (int guard = 0; guard < 100000 && !(CSVNext(p, delimiter, &field) && !*p); ++guard) {
    }
    p = text.c_str();
    try {
        ExtractDStr(p, '\'' | 0x80);
    } catch (const Exception&) {
    }
    p = text.c_str();
    ExtractExpr(p, TCharSet());
    p = text.c_str();
    ExtractExpr(p, TCharSet::Range('a', 'z'));
    WideString w = Utf8Decode(text);
    IsUtf8Memory(text.data(), Integer(text.size()));
    UTF8IndexToUnicode(text, Integer(text.size()) + 1);
    Str2CharSet(text, 1);
    LookupText(text, '%', '%', [](const AnsiString& n) { return n; });
    LookupText(text, '$', '\0', [](const AnsiString& n) { return n; });
    Like(text, text, Word(0x100 | uint8_t(delimiter)));
    Like("abcabcabc", text, 0);

    // What the writers produce, the readers give back.
    AnsiString literal = Str2DStr(text, '\'');
    p = literal.c_str();
    if (text.find('\0') == AnsiString::npos && ExtractDStr(p, '\'') != text) __builtin_trap();
    if (text.find('\0') == AnsiString::npos && delimiter != '"' && delimiter != '\0') {
        AnsiString line;
        CSVAdd(line, text, delimiter);
        p = line.c_str();
        if (CSVNext(p, delimiter, &field) || field != text) __builtin_trap();
    }
    return 0;
}
