// libFuzzer target: the classifier mask text on any bytes; the table it gives written back
// and read again (the same entries by Id), and every mask it holds used to format and read
// codes.
#include "views/ClsMasks.h"

#include <cstddef>
#include <cstdint>

#include "core/zvJSON.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    THbkDescrList list;
    try {
        list.Parse(AnsiString(reinterpret_cast<const char*>(data), size));
    } catch (const EJSONError&) {
        // nested deeper than the reader allows: what was read so far stays
    }
    const AnsiString text = list.ToString();
    THbkDescrList again;
    again.Parse(text);
    if (again.Count() != list.Count()) __builtin_trap();
    for (Integer i = 0; i < list.Count(); ++i)
        if (again.Get(i)->Id != list.Get(i)->Id) __builtin_trap();
    for (Integer i = 0; i < list.Count(); ++i) {
        const THbkDescr* d = list.Get(i);
        const AnsiString mask = d->GetValue("Mask");
        TCharSet chars;
        d->GetValidChars(chars);
        try {
            const AnsiString code = FormatCLS(Int64(1234567), mask, true);
            if (code.size() > size_t(ClsFormatBufferSize)) __builtin_trap();
            UnFormatCLS64(code, mask);
        } catch (const Exception&) {
            // a mask or code that does not fit: refused with an error
        }
        const AnsiString s = FormatClsStr(d->Name, mask, TClsFormats{cfDelim, cfSpace});
        // An empty mask gives the text back as it is; any other at most 255 characters.
        if (!mask.empty() && UnFormatClsStr(s, mask).size() > 255) __builtin_trap();
    }
    return 0;
}
