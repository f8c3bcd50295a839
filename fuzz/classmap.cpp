// libFuzzer target: a side-by-side manifest of arbitrary bytes read as the class map.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/zvCom.h"
#include "core/zvSysFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string base = "/tmp/zv-fuzz-classmap-" + std::to_string(::getpid());
    FILE* f = std::fopen((base + ".manifest").c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    AppFileName = base;
    AppPath = "/tmp/";
    zvCom_Done();  // drops the map read for the previous input
    OCXManifestPath(MakeGUID("{A0000000-0000-0000-0000-00000000000A}"));
    return 0;
}
