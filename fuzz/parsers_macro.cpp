// Fuzz target of SQL macro substitution: the first byte chooses the options and the
// macro character, the rest is the template; the callback answers names from a small
// table whose values hold macros, switches and formats of their own. Every template
// expands or raises the library's own errors, and expansion always ends.
#include <cstdint>

#include "package/Package.h"
#include "relation/Parsers.h"

namespace {

AnsiString Answer(void*, const AnsiString& name, TSQLParamType type) {
    if (type == sptParam) return "?";
    if (name.empty()) return AnsiString();
    switch (name[0]) {
        case 'A':
            return "1";
        case 'B':
            return AnsiString();
        case 'F':
            return "%s-%s";
        case 'G':
            return "%d";
        case 'R':
            return "@R";
        case 'S':
            return "x[$A y]@A";
        case 'N':
            return "null";
        case 'T':
            return "3.5";
        default:
            return name;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialized = (Initialize(), true);
    (void)initialized;
    if (size == 0) return 0;
    TMacroOptions options;
    for (int bit = 0; bit < 5; ++bit)
        if (data[0] & (1 << bit)) options << TMacroOption(bit);
    char macroChar = (data[0] & 0x20) ? ':' : '@';
    AnsiString text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        LookupSQLText(text, macroChar, TGetSQLValueProc(&Answer, nullptr), options);
    } catch (const Exception&) {
    }
    return 0;
}
