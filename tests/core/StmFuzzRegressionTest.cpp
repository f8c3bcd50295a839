// Inputs the record fuzzer found interesting, kept as regression cases.
#include <gtest/gtest.h>

#include "common/TestText.h"
#include "core/StmRecordFuzz.h"

namespace {

TEST(StmFuzzRegression, Inputs) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    using stmtest::B;
    const Case cases[] = {
        {"string with a huge length", B({3, 0xFF, 0xFF, 0xFF, 0x7F, 'a'})},
        {"embedded stream with a negative length", B({6, 0x00, 0x00, 0x00, 0x80})},
        {"array skip with a product past 32 bits", B({0xF5, 0xFF, 0xFF, 0xFF, 0x3F})},
        {"short string longer than the rest", B({4, 0xFF, 'x'})},
        {"integer reads over a short tail", B({0, 0, 8, 1, 2})},
        // An empty array dimension at the lowest Integer bound: its high bound overflowed.
        {"Variant array, empty dimension at the lowest bound",
         B({0x58, 0x2B, 0x58, 0x58, 0x0A, 0x20, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,
            0x00, 0x00, 0x00, 0x00, 0x2B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x11})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stmtest::RunStreamRecords(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    }
}

}  // namespace
