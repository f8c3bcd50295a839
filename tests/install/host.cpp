// A host built against an installed tree: the headers come from their layer folders, the
// libraries from the package's CMake or pkg-config files. It prints one line that the
// install check compares.
#include <cstdio>

#include "core/zvSysConv.h"
#include "package/Package.h"
#include "platform/rtl/Format.h"
#include "platform/variant/Variant.h"

int main() {
    Initialize();
    const bool loaded = !InitializedUnits().empty();
    Variant half(2.5);
    AnsiString line =
        Format("%s|%d|%.1f|%d|%.0f", {AnsiString("host"), AnyStrToInt("tel. 8-916-123", 0), half,
                                      Integer(loaded), StrToFloatDef("1e400", 7)});
    Finalize();
    std::printf("%s\n", line.c_str());
    return InitializedUnits().empty() ? 0 : 1;
}
