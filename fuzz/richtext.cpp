// libFuzzer target: arbitrary bytes read as rich text, then written back and read again.
// Whatever the input, the reader answers a text (the input itself when it is malformed),
// the writer's output of that text reads back as the same text, and every font reference
// the runs and the format block took goes back to the cache.
#include <cstdlib>

#include "controls/ExtPrint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AnsiString rtf(reinterpret_cast<const char*>(data), size);
    TRichState state;
    TRichInfo* info = nullptr;
    AnsiString text = RichToText(rtf, state, info, size % 2 == 1);
    if (state.Flags & rsFont) DeleteFontHandle(state.Font);
    FreeRichInfo(info, true);
    if (FontResource && FontResource->Count() != 0) std::abort();

    // A text without the characters the writer drops or changes reads back unchanged.
    bool plain = true;
    for (char c : text)
        if (c == '\0' || c == '\r' || c == '\n') plain = false;
    if (plain && !text.empty()) {
        TRichState defaults;
        defaults.Font =
            InitFontHandle(LOGFONT{-11, 0, 0, 0, 400, 0, 0, 0, 204, 5, 0, 0, 0, "Arial"});
        AnsiString again = TextToRich(text, defaults, nullptr);
        TRichState st2;
        AnsiString back = RichToText(again, st2, info, false);
        if (back != text) std::abort();
        if (st2.Flags & rsFont) DeleteFontHandle(st2.Font);
        FreeRichInfo(info, true);
        DeleteFontHandle(defaults.Font);
        if (FontResource && FontResource->Count() != 0) std::abort();
    }
    return 0;
}
