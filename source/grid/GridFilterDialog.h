// The custom filter of a grid column: condition rows (a comparison, a text pattern, a list
// of values or an emptiness test, each with its value) joined by "and" / "or", written as a
// filter expression and read back from one through the SQL condition tree.
#pragma once

#include <vector>

#include "platform/classes/Strings.h"
#include "platform/db/DBCommon.h"

// NumericFieldDataTypes (types written without quotes) and AutoFieldExp are the
// auto-filter's (GridAutoFilter.h).
// One condition row. Operator: 0 none (the first row), 1 "and", 2 "or". Condition: the code
// of the condition table (0 none .. 15 "не пусто").
struct TCustomFilterRow {
    Integer Operator = 0;
    Integer Condition = 0;
    AnsiString Value;
    bool operator==(const TCustomFilterRow&) const = default;
};

// The condition texts by code (0 is empty).
extern const char* const CustomFilterConditions[16];

// The values the column offers: display texts and, parallel, their filter keys. A display
// text maps to its key (other texts stand for themselves) and back.
struct TCustomFilterValues {
    std::vector<AnsiString> Display, Keys;
    AnsiString KeyOf(const AnsiString& Text) const;
    AnsiString DisplayOf(const AnsiString& Key) const;
};

AnsiString WriteCustomFilter(const AnsiString& FieldName, TFieldType DataType,
                             const std::vector<TCustomFilterRow>& Rows,
                             const TCustomFilterValues& Values);
// The rows of Filter; a text that does not read gives the rows read so far, and no row at all
// gives the one default row of the field's type.
std::vector<TCustomFilterRow> ReadCustomFilter(const AnsiString& Filter, TFieldType DataType,
                                               const TCustomFilterValues& Values);
