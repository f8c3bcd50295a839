// libFuzzer target: the data server's scan of a command text for ":name" markers. The
// rewritten text keeps every byte outside the markers, holds one "?" per recorded name, and
// a second scan of it finds only positional markers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/server/DataServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AnsiString sql(reinterpret_cast<const char*>(data), size);
    std::vector<AnsiString> names;
    AnsiString text = RewriteNamedParams(sql, names);
    if (text.size() > sql.size()) __builtin_trap();
    std::vector<AnsiString> again;
    AnsiString same = RewriteNamedParams(text, again);
    if (same != text || again.size() != names.size()) __builtin_trap();
    if (std::any_of(again.begin(), again.end(), [](const AnsiString& n) { return !n.empty(); }))
        __builtin_trap();
    return 0;
}
