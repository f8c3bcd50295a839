// libFuzzer target: the reader of the user's XDG directories file on any bytes; every value
// it takes is an absolute path.
#include <cstddef>
#include <cstdint>

#include "platform/gui/ShellDlgs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AnsiString text(reinterpret_cast<const char*>(data), size);
    for (const auto& [name, value] : ParseUserDirs(text, "/home/u")) {
        if (name.empty() || value.empty() || value[0] != '/') __builtin_trap();
    }
    return 0;
}
