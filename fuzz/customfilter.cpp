// libFuzzer target: arbitrary text read back as a column's custom filter rows (for a text,
// a number and a date-time column); the rows read are written and read again. The same
// bytes, taken as rows (one a line: a condition byte, an operator byte, then the value),
// are written and read back: whatever the values hold, the text read has one row for each
// row that wrote a condition, joined by the same operators.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "grid/GridFilterDialog.h"
#include "package/Package.h"

namespace {

std::vector<TCustomFilterRow> RowsOf(const AnsiString& Text) {
    std::vector<TCustomFilterRow> rows;
    size_t at = 0;
    while (at < Text.size() && rows.size() < 16) {
        size_t end = Text.find('\n', at);
        if (end == AnsiString::npos) end = Text.size();
        const AnsiString line = Text.substr(at, end - at);
        at = end + 1;
        if (line.size() < 2) continue;
        TCustomFilterRow r;
        r.Condition = Byte(line[0]) % 16;
        r.Operator = rows.empty() ? 0 : 1 + Byte(line[1]) % 2;
        r.Value = line.substr(2);
        for (char& c : r.Value)
            if (c == '\0') c = ' ';  // the editor types no NUL
        rows.push_back(r);
    }
    return rows;
}

void CheckStructure(const AnsiString& Text, TFieldType Type) {
    const TCustomFilterValues none;
    const std::vector<TCustomFilterRow> rows = RowsOf(Text);
    std::vector<Integer> joins;  // the operators of the rows that write a condition
    for (const TCustomFilterRow& r : rows) {
        const TCustomFilterRow alone{0, r.Condition, r.Value};
        if (WriteCustomFilter("F", Type, {alone}, none).empty()) continue;
        joins.push_back(joins.empty() ? 0 : r.Operator);
    }
    const AnsiString written = WriteCustomFilter("F", Type, rows, none);
    if (joins.empty()) return;
    const std::vector<TCustomFilterRow> back = ReadCustomFilter(written, Type, none);
    if (back.size() != joins.size()) std::abort();
    for (size_t i = 0; i < back.size(); ++i)
        if (back[i].Operator != joins[i] || back[i].Condition == 0) std::abort();
}

}  // namespace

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
    CheckStructure(text, ftString);
    CheckStructure(text, ftInteger);
    return 0;
}
