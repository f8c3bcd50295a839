// The literals FieldToSQL writes are read back by a real Firebird statement as the values
// the fields hold: texts with apostrophes and Cyrillic letters, numbers under a comma
// locale with a grouping display format, dates, times and timestamps.
#include <cmath>
#include <memory>

#include "data/zvDBUtils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/server/FbClient.h"
#include "platform_db/ArrayDataSet.h"

// Every value is tested twice: its literal goes into an INSERT, then the condition built from the
// same field must find that row again. A literal the engine accepts but reads as another value
// fails one of the checks.
TEST(FieldToSQLFirebird, LiteralsRoundTrip) {
    TFormatSettingsGuard guard;
    // Under these settings a number formatted for display, such as 99 999,99, would break the
    // value list at its comma. The literals must ignore both the locale and the display format set
    // below.
    DecimalSeparator = ',';
    ThousandSeparator = ' ';
    // Declared before db, so that the database is destroyed first and its file is no longer in use
    // when the directory goes.
    TTempDir dir;
    TFbConnectParams params;
    params.Database = dir.File("literals.fdb");
    TFbDatabase db;
    db.Create(params);  // an engine that is missing fails here, loudly
    db.ExecuteImmediate(
        "CREATE TABLE T (ID INTEGER, S VARCHAR(40), FC CHAR(8), W VARCHAR(40), M BLOB SUB_TYPE 1, "
        "I INTEGER, SI SMALLINT, L BIGINT, D DOUBLE PRECISION, C DOUBLE PRECISION, B "
        "NUMERIC(18,4), "
        "DA DATE, TM TIME, DT TIMESTAMP, G CHAR(38), BL BLOB SUB_TYPE 0, BT CHAR(4) CHARACTER SET "
        "OCTETS, "
        "BO BOOLEAN)");

    TArrayDataSet ds;
    const struct {
        const char* name;
        TFieldType type;
        Integer size;
    } columns[] = {{"S", ftString, 40},   {"FC", ftFixedChar, 8}, {"W", ftWideString, 40},
                   {"M", ftMemo, 0},      {"I", ftInteger, 0},    {"SI", ftSmallint, 0},
                   {"L", ftLargeint, 0},  {"D", ftFloat, 0},      {"C", ftCurrency, 0},
                   {"B", ftBCD, 4},       {"DA", ftDate, 0},      {"TM", ftTime, 0},
                   {"DT", ftDateTime, 0}, {"G", ftGuid, 38},      {"BL", ftBlob, 0},
                   {"BT", ftBytes, 4},    {"BO", ftBoolean, 0}};
    for (const auto& c : columns) ds.AddColumn(c.name, c.type, c.size);
    ds.Open();
    // All cases share this one unposted record: each sets its own column, and Cancel drops the
    // record at the end.
    ds.Append();
    const double second = 1.0 / 86400;
    struct Case {
        const char* name;
        const char* column;
        Variant value;
    };
    // The lowest integer is written as a subtraction because 2147483648 does not fit an int. The
    // raw BCD value counts ten-thousandths, so it is -1234567890.1234 and fills all four decimals.
    // Day -1.25 means 29.12.1899 at 06:00, not 18:00 the day before, which is why the 1812 case
    // subtracts its time. Texts with a NUL inside need an explicit length, or they would end
    // there.
    const Case cases[] = {
        {"apostrophes", "S", "O'Brien '' ' end"},
        {"Cyrillic with an apostrophe", "S", "Д'Артаньян и Ёж"_a},
        {"fixed char", "FC", "a'b"},
        {"wide string", "W", "x' or 1=1 --"},
        {"memo", "M", "строка'\r\nвторая"_a},
        {"lowest integer", "I", -2147483647 - 1},
        {"highest integer", "I", 2147483647},
        {"lowest smallint", "SI", -32768},
        {"large integer", "L", 9007199254740993LL},
        {"float with grouping format", "D", 1234567.125},
        {"small negative float", "D", -1.5e-7},
        {"currency field", "C", 99999.99},
        {"BCD lowest place", "B", Variant::OfCurrencyRaw(-12345678901234LL)},
        {"first date", "DA", Variant::OfDate(EncodeDate(1, 1, 1))},
        {"last date", "DA", Variant::OfDate(EncodeDate(9999, 12, 31))},
        {"first time", "TM", Variant::OfDate(0)},
        {"time with milliseconds", "TM", Variant::OfDate(EncodeTime(23, 59, 59, 999))},
        {"timestamp", "DT", Variant::OfDate(EncodeDate(2024, 1, 5) + 36000.5 * second)},
        // Before 30.12.1899 the time of day is the fraction after a negative day number.
        {"timestamp just before 1899", "DT", Variant::OfDate(-1.25)},
        {"timestamp long before 1899", "DT",
         Variant::OfDate(EncodeDate(1812, 9, 7) - EncodeTime(6, 0, 0, 0))},
        {"date before 1899", "DA", Variant::OfDate(EncodeDate(1812, 9, 7))},
        {"guid", "G", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
        {"blob with a NUL and an apostrophe", "BL", AnsiString("a\0'b\xff", 5)},
        {"bytes", "BT", AnsiString("\0'\x01\xff", 4)},
        {"boolean true", "BO", true},
        {"boolean false", "BO", false},
    };
    Integer id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TField* f = ds.FieldByName(c.column);
        if (TNumericField* n = dynamic_cast<TNumericField*>(f)) n->SetDisplayFormat("#,##0.00");
        f->SetValue(c.value);
        bool null = true;
        const AnsiString literal = FieldToSQL(f, null);
        SCOPED_TRACE(literal);
        ++id;
        db.ExecuteImmediate("INSERT INTO T (ID, " + AnsiString(c.column) + ") VALUES (" +
                            std::to_string(id) + ", " + literal + ")");
        TFbTransaction tr(db, true);
        TFbStatement st(db);
        // The ID narrows the search to this case's row, so an empty result can only mean that the
        // field's condition did not match.
        st.Prepare(tr, "SELECT " + AnsiString(c.column) + " FROM T WHERE ID = " +
                           std::to_string(id) + " AND " + FieldToSQL(f, AnsiString(c.column)));
        st.Execute(tr);
        std::vector<Variant> row;
        ASSERT_TRUE(st.Fetch(row)) << "the condition did not find the row";
        ASSERT_EQ(row.size(), 1u);
        if (c.value.VType() == varString) {
            // Binary columns may arrive as a byte array and are turned into a string first.
            // CHAR(8) comes back padded with blanks, so "a'b" has to be trimmed before comparing.
            AnsiString got = VarIsArray(row[0]) ? Var2Bytes(row[0]) : row[0].AsString();
            if (f->DataType() == ftFixedChar) got = TrimRight(got);
            EXPECT_EQ(got, c.value.AsString());
        } else if (c.value.VType() == varDate) {
            // The tolerance is in days: 1e-9 is about 0.09 milliseconds, so a lost millisecond
            // still fails.
            EXPECT_NEAR(row[0].AsDateTime(), c.value.AsDateTime(), 1e-9);
        } else {
            // The engine may return another numeric type than the case holds, so both sides are
            // brought to Double first.
            EXPECT_EQ(VarToStr(VarAsType(row[0], varDouble)),
                      VarToStr(VarAsType(c.value, varDouble)));
        }
        st.CloseCursor();
        tr.Commit();
    }
    ds.Cancel();
}
