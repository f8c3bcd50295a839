// The custom filter's rows written as filter texts and read back through the SQL condition
// tree: the texts of each kind of condition, joins, quotes, value keys and damaged texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/GridFilterDialog.h"

namespace {

using TRows = std::vector<TCustomFilterRow>;

// A row is a join, a condition code and a value. The first row has join 0, and on later rows 1
// writes "and" and 2 writes "or". Each case must survive both directions, so the rows read back
// equal the rows written.
TEST(GridCustomFilter, RowsWrittenAsFilterTextsAndReadBack) {
    const TCustomFilterValues none;
    struct Case {
        const char* Name;
        TFieldType Type;
        TRows Rows;
        const char* Text;
    };
    // The column type decides the quoting: 13 with "1,2" gives (1,2) on an integer column, while
    // "a,b" on a string one gives quoted items. Codes 14 and 15 need no value.
    const Case cases[] = {
        {"contains", ftString, {{0, 1, "Ив"}}, "(F like \"*Ив*\")"},
        {"equal or empty", ftInteger, {{0, 3, "5"}, {2, 14, ""}}, "(F=5)or(F is null)"},
        {"does not start with", ftString, {{0, 10, "A"}}, "(not(F like \"A*\"))"},
        {"one of integers", ftInteger, {{0, 13, "1,2"}}, "(F in (1,2))"},
        {"one of texts", ftString, {{0, 13, "a,b"}}, "(F in (\"a\",\"b\"))"},
        {"quote inside", ftString, {{0, 3, "a\"b"}}, "(F=\"a\"\"b\")"},
        {"number text on a string column", ftString, {{0, 5, "7"}}, "(F>\"7\")"},
        {"ends with, and",
         ftString,
         {{0, 11, "x"}, {1, 12, "y"}},
         "(F like \"*x\")and(not(F like \"*y\"))"},
        {"not empty", ftString, {{0, 15, ""}}, "(not(F is null))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(WriteCustomFilter("F", c.Type, c.Rows, none), c.Text);
        EXPECT_EQ(ReadCustomFilter(c.Text, c.Type, none), c.Rows);
    }
}

// Code 0, or a code such as 1 with an empty value, drops the row. The join of the first row left
// is dropped too: {2, 3, "z"} starts the text without "or".
TEST(GridCustomFilter, RowsWithoutConditionOrValueWriteNothing) {
    const TCustomFilterValues none;
    EXPECT_EQ(WriteCustomFilter("F", ftString, {{0, 0, "x"}, {1, 1, ""}, {2, 3, "z"}}, none),
              "(F=\"z\")");
}

TEST(GridCustomFilter, DisplayTextsMapToKeysAndBack) {
    TCustomFilterValues values;
    values.Display = {"Москва", "Тверь"};
    values.Keys = {"77", "69"};
    // A text without a key, here the second row's, is written as quoted text even on an integer
    // column.
    const TRows rows{{0, 13, "Москва,Тверь"}, {2, 3, "Рязань"}};
    const AnsiString text = WriteCustomFilter("REGION", ftInteger, rows, values);
    EXPECT_EQ(text, "(REGION in (77,69))or(REGION=\"Рязань\")");
    EXPECT_EQ(ReadCustomFilter(text, ftInteger, values), rows);
}

TEST(GridCustomFilter, UnreadableTextsGiveTheDefaultRowOfTheType) {
    const TCustomFilterValues none;
    // Nothing, an unclosed bracket or a missing operand yields one row with an empty value, its
    // code chosen by type: 1, 3 or 6.
    for (const char* text : {"", "(F like", "((", "F ="}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ReadCustomFilter(text, ftString, none), (TRows{{0, 1, ""}}));
        EXPECT_EQ(ReadCustomFilter(text, ftInteger, none), (TRows{{0, 3, ""}}));
        EXPECT_EQ(ReadCustomFilter(text, ftDateTime, none), (TRows{{0, 6, ""}}));
    }
}

}  // namespace
