// libFuzzer target: the stream record readers over arbitrary bytes.
#include "../tests/core/StmRecordFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    stmtest::RunStreamRecords(data, size);
    return 0;
}
