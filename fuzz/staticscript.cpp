// Fuzz target of the static dataset's SQL script: any text parses into a section list,
// the list writes back as text, and that text parses to the same list.
#include <cstdint>
#include <cstdlib>

#include "package/Package.h"
#include "relation/Statics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialized = (Initialize(), true);
    (void)initialized;
    TStaticSet a(nullptr);
    a.SQLScript()->SetText(AnsiString(reinterpret_cast<const char*>(data), size));
    const AnsiString written = a.SQLScript()->Text();
    TStaticSet b(nullptr);
    b.SQLScript()->SetText(written);
    if (b.SQLList()->Count() != a.SQLList()->Count()) std::abort();
    if (b.SQLScript()->Text() != written) std::abort();
    return 0;
}
