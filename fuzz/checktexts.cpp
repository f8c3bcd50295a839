// libFuzzer target: arbitrary texts through the button-edit text readers: colour texts,
// number steps, and checked names written into and read back from a string list. The input
// is split at the first two NUL bytes into a text, a fallback text and the rest.
#include <cstring>

#include "controls/BtnEdit.h"
#include "package/Package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialized = (Initialize(), true);
    (void)initialized;
    const AnsiString all(reinterpret_cast<const char*>(data), size);
    const size_t a = all.find('\0');
    const AnsiString text = all.substr(0, a);
    const AnsiString rest = a == AnsiString::npos ? AnsiString() : all.substr(a + 1);
    const size_t b = rest.find('\0');
    const AnsiString fallback = rest.substr(0, b);
    const Integer delta = size ? Integer(int8_t(data[0])) : 1;

    const TColor c = RGBTextToColor(text);
    if (COLORREF(c) > 0xFFFFFF) __builtin_trap();
    // A colour's own text reads back as that colour.
    if (RGBTextToColor(ColorToRGBText(c)) != c) __builtin_trap();

    for (bool keep : {false, true}) {
        const AnsiString stepped = IncText(text, fallback, delta, keep);
        Integer n = 0;
        if (keep && (TryStrToInt(text, n) || TryStrToInt(fallback, n))) {
            const size_t width = TryStrToInt(text, n) ? text.size() : fallback.size();
            if (stepped.size() < width) __builtin_trap();
        }
    }

    TStringList list;
    for (const char* s : {"a", "b=1", "", "c="}) list.Add(s);
    for (bool names : {false, true}) {
        SetListCheckNames(&list, text, names);
        const AnsiString back = GetListCheckNames(&list, names);
        SetListCheckNames(&list, back, names);
        if (GetListCheckNames(&list, names) != back) __builtin_trap();
    }
    return 0;
}
