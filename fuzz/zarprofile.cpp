// libFuzzer target: a profile file on any bytes. LoadBinData either reads it into the two
// datasets or raises and leaves both as they were (closed, without fields).
#include <cstddef>
#include <cstdint>

#include "package/Package.h"
#include "platform/classes/Streams.h"
#include "platform/db/ClientDataSet.h"
#include "script/ZarProf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialized = (Initialize(), true);
    (void)initialized;
    TMemoryStream s;
    if (size) s.WriteBuffer(data, Integer(size));
    s.SetPosition(0);
    TClientDataSet nodes(nullptr), zones(nullptr);
    Integer root = -1;
    try {
        LoadBinData(&s, &nodes, &zones, root);
    } catch (const Exception&) {
        if (nodes.Active() || zones.Active() || root != -1) __builtin_trap();
        return 0;
    }
    // Every row came from bytes that were present: 40 per node, at least 41 per zone.
    if (Int64(nodes.RecordCount()) * 40 + Int64(zones.RecordCount()) * 41 > Int64(size))
        __builtin_trap();
    return 0;
}
