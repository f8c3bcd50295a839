// libFuzzer target: arbitrary text read back as a column's custom filter rows (for a text,
// a number and a date-time column); the rows read are written and read again.
#include <cstddef>
#include <cstdint>

#include "grid/GridFilterDialog.h"
#include "package/Package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialized = (Initialize(), true);
    (void)initialized;
    const AnsiString text(reinterpret_cast<const char*>(data), size);
    TCustomFilterValues values;
    values.Display = {"one", "two"};
    values.Keys = {"1", "2"};
    for (TFieldType type : {ftString, ftInteger, ftDateTime}) {
        const auto rows = ReadCustomFilter(text, type, values);
        const AnsiString again = WriteCustomFilter("F", type, rows, values);
        ReadCustomFilter(again, type, values);
    }
    return 0;
}
