// libFuzzer target: the stream record readers over arbitrary bytes.
#include "StmRecordFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RunStreamRecords(data, size);
    return 0;
}
