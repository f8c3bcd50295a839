// libFuzzer target: arbitrary text as the form text of a text resource (its "TextRes" list of
// names, each followed by a list of lines, read by the component reader's list calls); what
// is read must write back and read again to the same parts.
#include <cstdint>
#include <cstdlib>

#include "controls/BrxCtrls.h"
#include "platform/classes/Filer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const AnsiString text(reinterpret_cast<const char*>(data), size);
    TTextResource res(nullptr);
    try {
        TextToComponent(text, &res);
    } catch (const Exception&) {
        return 0;
    }
    const AnsiString again = ComponentToText(&res);
    TTextResource back(nullptr);
    TextToComponent(again, &back);
    if (back.Count() != res.Count()) std::abort();
    for (Integer i = 0; i < res.Count(); ++i)
        if (back.GetItem(i)->Text() != res.GetItem(i)->Text()) std::abort();
    return 0;
}
