// Date, time and timestamp operands written by Var2Operand are literals Firebird 3 reads,
// and an "=" condition on a value as Firebird stores it finds its row.
#include "FbPrepare.h"
#include "core/zvSysText.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/variant/Variant.h"

// Stores each date or time through a literal in the server's own form, then has the server look
// the row up with the condition Var2Filter writes for the same moment held as a TDateTime. A
// condition that misses its row raises E_MISSING inside the server, and the failure reaches the
// test as an exception from Execute. The table and E_MISSING must therefore exist before the loop
// starts.
TEST(SqlFirebird, DateOperandsFindTheirRows) {
    if (!TFbTestDb::Available())
        GTEST_SKIP()
            << "the Firebird client is not installed (packages libfbclient2, firebird-dev, "
               "firebird3.0-server-core; scripts/deps.sh test installs them)";
    TFormatSettingsGuard guard;
    TTempDir dir;
    TFbTestDb db(dir.File("dates.fdb"));
    db.Execute("CREATE TABLE T (D DATE, TM TIME, TS TIMESTAMP)");
    db.Execute("CREATE EXCEPTION E_MISSING 'no row'");
    // A TDateTime counts days, so a second is 1/86400 of one; 0.0001 * second is the finest step a
    // Firebird TIME holds.
    const double second = 1.0 / 86400;
    struct Case {
        const char* name;
        const char* column;
        const char* stored;  // the value in Firebird's own literal form
        TDateTime value;     // the same value as the library holds it
    };
    // The fraction of a negative TDateTime still counts forward: -1.25 is day -1, 1899-12-29, plus
    // a quarter of a day, 06:00.
    const Case cases[] = {
        {"date", "D", "2024-01-05", EncodeDate(2024, 1, 5)},
        {"time", "TM", "18:00:00", EncodeTime(18, 0, 0, 0)},
        {"time with a fraction", "TM", "18:00:00.5000", EncodeTime(18, 0, 0, 500)},
        {"first time of the day", "TM", "00:00:00.0001", 0.0001 * second},
        {"last time of the day", "TM", "23:59:59.9999", 86399.9999 * second},
        {"timestamp", "TS", "2024-01-05 10:00:00", EncodeDate(2024, 1, 5) + 36000 * second},
        {"timestamp with ten-thousandths", "TS", "2024-01-05 10:00:00.1234",
         EncodeDate(2024, 1, 5) + 36000.1234 * second},
        {"timestamp before 1899", "TS", "1899-12-29 06:00:00", -1.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With one row in the table at a time, a match can only be the value of this case.
        db.Execute("DELETE FROM T");
        db.Execute(std::string("INSERT INTO T (") + c.column + ") VALUES ('" + c.stored + "')");
        const AnsiString condition = Var2Filter(c.column, Variant::OfDate(c.value), "=");
        SCOPED_TRACE(condition);
        EXPECT_NO_THROW(db.Execute("EXECUTE BLOCK AS BEGIN IF (NOT EXISTS(SELECT 1 FROM T WHERE " +
                                   condition + ")) THEN EXCEPTION E_MISSING; END"));
    }
}
