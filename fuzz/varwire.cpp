// libFuzzer target: Variant records of cross-process calls read from arbitrary bytes.
#include "platform/com/VarWire.h"

#include "platform/rtl/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TWireReader r(reinterpret_cast<const char*>(data), size);
    auto none = [](uint32_t) { return Variant(); };
    try {
        while (!r.AtEnd()) {
            Variant v = r.Var(none);
            TWireWriter w;
            w.Var(v, [](IUnknown*) { return 0u; });
        }
    } catch (const Exception&) {
    }
    return 0;
}
