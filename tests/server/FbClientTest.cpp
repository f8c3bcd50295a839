/*
 * Tests the Firebird wrapper classes against real databases: typed values in and out, affected-row
 * counts, error codes, savepoints, cursors and lost connections. SetUp gives a parameterized test
 * a newly created database, either a file in its own temporary folder or a new name on one server
 * that the suite shares. Tests write through Exec inside a transaction they hold and commit, then
 * read through Query, whose separate transaction sees only committed rows. The two plain tests at
 * the end make their own connections, because one kills its server and the other checks opens that
 * fail.
 */
#include <cmath>
#include <cstring>

#include "common/FailStatement.h"
#include "common/FbServer.h"
#include "platform/server/FbClient.h"

// The client library and the engine keep process-wide caches (character set converters,
// ICU) until the process ends; they are not leaks of the code under test.
extern "C" const char* __lsan_default_suppressions() {
    // The leak sanitizer's runtime finds this function by its unmangled name, hence extern "C".
    // Each line of the text is one pattern matched against the frames of a reported leak.
    return "leak:libfbclient.so\nleak:libEngine12.so\nleak:libicuuc.so\nleak:libicui18n.so\n";
}

namespace {

// Every case runs on the embedded engine and on a Firebird server of the test's own.
class FbClient : public ::testing::TestWithParam<bool> {
protected:
    // Runs once after the last case of both modes, so the shared server outlives the tests that
    // connect to it.
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override {
        if (GetParam()) {
            // The server is started by the first case that needs it and reused after that, so a
            // run of embedded cases alone starts none.
            if (!server_) server_ = std::make_unique<TFbTestServer>();
            // Databases stay on the shared server from test to test, so the serial number keeps
            // Create from meeting a name already taken. The embedded branch can use a fixed name
            // because its folder is new for each test.
            params_.Database = server_->DatabaseName("test-" + std::to_string(++serial_) + ".fdb");
            params_.Password = server_->Password();
        } else {
            params_.Database = dir_.File("test.fdb");
        }
        db_.Create(params_);
    }
    static inline std::unique_ptr<TFbTestServer> server_;
    static inline int serial_ = 0;
    // Runs sql in a transaction of its own and gives every row.
    std::vector<std::vector<Variant>> Query(const AnsiString& sql,
                                            const std::vector<Variant>& args = {}) {
        return FbRows(db_, sql, args);
    }
    // Prepares and runs sql once inside tr and returns the affected-row count. It does not commit,
    // so several calls can share one transaction. An error may come from Prepare or Execute, and
    // both pass through to the caller.
    Int64 Exec(TFbTransaction& tr, const AnsiString& sql, const std::vector<Variant>& args = {}) {
        TFbStatement st(db_);
        st.Prepare(tr, sql);
        return st.Execute(tr, args);
    }
    // Members are destroyed in reverse order, so db_ goes before the folder that holds its file.
    // Keep dir_ declared first.
    TTempDir dir_;
    TFbConnectParams params_;
    TFbDatabase db_;
};

TEST_P(FbClient, TypesRoundTripThroughParameters) {
    struct Case {
        const char* name;
        const char* type;
        Variant in;
        TVarType outType;
        Variant out;  // Empty: the same as in
    };
    // OfCurrencyRaw counts ten-thousandths: -98765432 is -9876.5432, which NUMERIC(15,4) holds
    // exactly. A scale of 6 does not fit currency, so that column comes back as a double. The
    // 70000-character text is longer than the 65535 bytes one blob segment can hold.
    const Case cases[] = {
        {"varchar, Cyrillic", "VARCHAR(20)", Variant("Привет, мир"_a), varString, Variant()},
        {"varchar, full length", "VARCHAR(3)", Variant("абв"_a), varString, Variant()},
        {"char pads", "CHAR(5)", Variant("ab"), varString, Variant("ab   ")},
        {"char wider than the smallest buffer", "CHAR(31)", Variant(AnsiString(31, 'c')), varString,
         Variant()},
        {"smallint low edge", "SMALLINT", Variant(-32768), varInteger, Variant()},
        {"smallint high edge", "SMALLINT", Variant(32767), varInteger, Variant()},
        {"integer low edge", "INTEGER", Variant(INT32_MIN), varInteger, Variant()},
        {"bigint", "BIGINT", Variant(static_cast<long long>(INT64_MAX)), varInt64, Variant()},
        {"double", "DOUBLE PRECISION", Variant(-1.5e300), varDouble, Variant()},
        {"float", "FLOAT", Variant(0.5), varDouble, Variant()},
        {"numeric(18,2) as currency", "NUMERIC(18,2)", Variant::OfCurrencyRaw(123456789),
         varCurrency, Variant::OfCurrencyRaw(123456700)},
        {"numeric(15,4) keeps four digits", "NUMERIC(15,4)", Variant::OfCurrencyRaw(-98765432),
         varCurrency, Variant()},
        {"numeric(9,2) from a double", "NUMERIC(9,2)", Variant(12.345), varCurrency,
         Variant::OfCurrencyRaw(123500)},
        {"numeric(18,6) wider than currency", "NUMERIC(18,6)", Variant(1.234567), varDouble,
         Variant()},
        {"date", "DATE", Variant::OfDate(45000.0), varDate, Variant()},
        {"date before 1899", "DATE", Variant::OfDate(-32000.0), varDate, Variant()},
        {"time", "TIME", Variant::OfDate(0.75), varDate, Variant()},
        {"timestamp with a fraction", "TIMESTAMP", Variant::OfDate(45000.5 + 0.1234 / 86400),
         varDate, Variant()},
        {"boolean", "BOOLEAN", Variant(true), varBoolean, Variant()},
        {"text blob", "BLOB SUB_TYPE TEXT", Variant(AnsiString(70000, "ж"_a[0])), varString,
         Variant()},
        {"null", "INTEGER", Null, varNull, Variant()},
    };
    TFbTransaction tr(db_);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnsiString table = "T" + std::to_string(n++);
        db_.ExecuteImmediate("CREATE TABLE " + table + " (V " + c.type + ")");
        // A second transaction does the insert and must commit before Query, which would otherwise
        // find no row.
        TFbTransaction w(db_);
        EXPECT_EQ(Exec(w, "INSERT INTO " + table + " VALUES (?)", {c.in}), 1);
        w.Commit();
        auto rows = Query("SELECT V FROM " + table);
        ASSERT_EQ(rows.size(), 1u);
        const Variant& got = rows[0][0];
        EXPECT_EQ(VarType(got), c.outType);
        // Empty and Null are different variants: an Empty out means "compare with in", while the
        // null case carries Null in the in field.
        const Variant& want = c.out.IsEmpty() ? c.in : c.out;
        if (c.outType == varNull) continue;
        // The tolerance is in days: 1e-9 is about 0.086 ms, less than the 0.1 ms step of a
        // Firebird timestamp, so a value one step off still fails.
        if (c.outType == varDate)
            EXPECT_NEAR(got.AsDouble(), want.AsDouble(), 1e-9);
        else if (c.outType == varDouble)
            EXPECT_DOUBLE_EQ(got.AsDouble(), want.AsDouble());
        else
            EXPECT_TRUE(got == want) << VarToStr(got);
    }
}

TEST_P(FbClient, BinaryBlobsAreByteArrays) {
    db_.ExecuteImmediate("CREATE TABLE B (V BLOB SUB_TYPE BINARY)");
    std::string bytes;
    // Multiplying by 7 runs through all 256 byte values, zero included, before repeating, so a
    // reader that stops at a zero byte or shifts the data is caught. The length again exceeds one
    // blob segment.
    for (int i = 0; i < 100000; ++i) bytes += char(i * 7);
    Variant a = VarArrayCreate({0, Integer(bytes.size()) - 1}, varByte);
    std::memcpy(VarArrayLock(a), bytes.data(), bytes.size());
    VarArrayUnlock(a);
    TFbTransaction w(db_);
    Exec(w, "INSERT INTO B VALUES (?)", {a});
    w.Commit();
    // Copies the value out, because the rows Query returns are gone at the end of this statement.
    Variant got = Query("SELECT V FROM B")[0][0];
    ASSERT_TRUE(VarIsArray(got));
    // The array starts at index 0, so its high bound is 99999 for 100000 bytes.
    ASSERT_EQ(VarArrayHighBound(got, 1) + 1, Integer(bytes.size()));
    EXPECT_EQ(std::memcmp(VarArrayLock(got), bytes.data(), bytes.size()), 0);
    VarArrayUnlock(got);
}

TEST_P(FbClient, AffectedRowsOutputsAndColumns) {
    db_.ExecuteImmediate("CREATE TABLE P (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(30))");
    db_.ExecuteImmediate("CREATE GENERATOR G_P");
    TFbTransaction tr(db_);
    for (int i = 1; i <= 5; ++i)
        Exec(tr, "INSERT INTO P VALUES (?, ?)",
             {Variant(i), Variant("имя "_a + std::to_string(i))});
    // Rows 3, 4 and 5 match, hence 3. An update or delete that matches nothing reports 0 and is
    // not an error.
    EXPECT_EQ(Exec(tr, "UPDATE P SET NAME = UPPER(NAME) WHERE ID > ?", {Variant(2)}), 3);
    EXPECT_EQ(Exec(tr, "DELETE FROM P WHERE ID = ?", {Variant(99)}), 0);
    TFbStatement ret(db_);
    // A new generator stands at 0, so a step of 10 yields 10, clear of the keys 1 to 5 inserted
    // above. The returned row is read from Output without a Fetch.
    ret.Prepare(tr, "INSERT INTO P VALUES (GEN_ID(G_P, 10), ?) RETURNING ID, NAME");
    EXPECT_EQ(ret.Execute(tr, {Variant("новый"_a)}), 1);
    ASSERT_EQ(ret.Output().size(), 2u);
    EXPECT_EQ(ret.Output()[0].AsInteger(), 10);
    tr.Commit();

    auto rows = Query("SELECT NAME FROM P WHERE ID = 4");
    EXPECT_EQ(rows[0][0].AsString(), "ИМЯ 4"_a);  // UPPER follows the Russian rules on the server
    TFbTransaction r(db_, true);
    TFbStatement st(db_);
    st.Prepare(r, "SELECT ID, NAME AS TITLE, ID + 1 FROM P");
    EXPECT_EQ(st.Type(), fbSelect);
    ASSERT_EQ(st.Columns().size(), 3u);
    // Name carries the alias while Field and Relation still point to the source column. The
    // computed third column has no source table, so its Relation is empty.
    EXPECT_EQ(st.Columns()[1].Name, "TITLE");
    EXPECT_EQ(st.Columns()[1].Field, "NAME");
    EXPECT_EQ(st.Columns()[1].Relation, "P");
    EXPECT_EQ(st.Columns()[1].Length, 30);
    EXPECT_FALSE(st.Columns()[0].Nullable);
    EXPECT_TRUE(st.Columns()[1].Nullable);
    EXPECT_EQ(st.Columns()[2].Relation, "");
}

TEST_P(FbClient, FailuresRaiseWithCodesAndLeaveTheTransactionUsable) {
    db_.ExecuteImmediate("CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(3))");
    TFbTransaction tr(db_);
    Exec(tr, "INSERT INTO K VALUES (1, 'a')");
    // An anonymous struct pairs each faulty statement with its expected SQL code. The cases cover
    // failures of the statement text as well as of its parameters: "long" has four characters for
    // a VARCHAR(3), and 1 << 40 is beyond a 32-bit INTEGER.
    struct {
        const char* name;
        const char* sql;
        std::vector<Variant> args;
        Integer sqlCode;
    } cases[] = {
        {"duplicate key", "INSERT INTO K VALUES (?, 'b')", {Variant(1)}, -803},
        {"syntax", "SELEC 1 FROM RDB$DATABASE", {}, -104},
        {"unknown table", "SELECT * FROM NOPE", {}, -204},
        {"string too long", "INSERT INTO K VALUES (2, ?)", {Variant("long")}, -802},
        {"too few parameters", "INSERT INTO K VALUES (?, ?)", {Variant(3)}, -804},
        {"integer out of range",
         "INSERT INTO K VALUES (?, 'x')",
         {Variant(static_cast<long long>(1) << 40)},
         -802},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Exec(tr, c.sql, c.args);
            ADD_FAILURE() << "no error";
        } catch (const EFbError& e) {
            EXPECT_EQ(e.SqlCode(), c.sqlCode) << e.Message();
            EXPECT_FALSE(e.Message().empty());
        }
    }
    // Key 2 is free because the failed "string too long" insert left no row behind. With row 1
    // from the start, that makes the two rows counted after the commit.
    EXPECT_EQ(Exec(tr, "INSERT INTO K VALUES (2, 'b')"), 1);  // still usable
    tr.Commit();
    EXPECT_EQ(Query("SELECT COUNT(*) FROM K")[0][0].AsInteger(), 2);
}

TEST_P(FbClient, SavepointsAndIsolation) {
    db_.ExecuteImmediate("CREATE TABLE S (ID INTEGER)");
    TFbTransaction tr(db_);
    Exec(tr, "INSERT INTO S VALUES (1)");
    tr.Savepoint("SP1");
    Exec(tr, "INSERT INTO S VALUES (2)");
    tr.RollbackToSavepoint("SP1");
    // Rolling back to a savepoint undoes row 2 but keeps the savepoint itself, so it can still be
    // released here.
    tr.ReleaseSavepoint("SP1");
    // A name that is not a plain identifier is refused, and tr stays open: the commit below still
    // keeps row 1.
    EXPECT_THROW(tr.Savepoint("X; DROP TABLE S"), EFbError);
    // A read-committed reader does not see uncommitted rows, then sees them once committed.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM S")[0][0].AsInteger(), 0);
    tr.Commit();
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(Query("SELECT COUNT(*) FROM S")[0][0].AsInteger(), 1);
}

TEST_P(FbClient, CursorsFetchInTurnAndTheFaultSeamFails) {
    db_.ExecuteImmediate("CREATE TABLE C (ID INTEGER)");
    TFbTransaction w(db_);
    TFbStatement ins(db_);
    ins.Prepare(w, "INSERT INTO C VALUES (?)");
    // One prepared statement is executed 1000 times with new parameters, without preparing again.
    for (int i = 0; i < 1000; ++i) ins.Execute(w, {Variant(i)});
    w.Commit();
    TFbTransaction r(db_, true);
    TFbStatement st(db_);
    st.Prepare(r, "SELECT ID FROM C ORDER BY ID");
    st.Execute(r);
    std::vector<Variant> row;
    // Serves as both the predicted ID and the row count: the IDs are 0 to 999 in order, so it must
    // end at 1000.
    Integer expect = 0;
    while (st.Fetch(row)) EXPECT_EQ(row[0].AsInteger(), expect++);
    EXPECT_EQ(expect, 1000);
    EXPECT_FALSE(st.CursorOpen());
    // The fetch that finds no more rows closes the cursor, and a further Fetch returns false again
    // instead of raising.
    EXPECT_FALSE(st.Fetch(row));
    {
        // Makes the second execution fail while this object lives. The third succeeds, so the
        // fault strikes once and leaves the statement usable.
        TFailStatement fail(2);
        TFbStatement a(db_);
        a.Prepare(r, "SELECT COUNT(*) FROM C");
        EXPECT_NO_THROW(a.Execute(r));
        EXPECT_THROW(a.Execute(r), EStatementFault);
        EXPECT_NO_THROW(a.Execute(r));
        // The failed execution is counted too, and Prepare is not: three Execute calls give 3.
        EXPECT_EQ(fail.Calls(), 3);
        EXPECT_EQ(fail.FailedSql(), "SELECT COUNT(*) FROM C");
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FbClient, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Server" : "Embedded"; });

TEST(FbServerMode, AConnectionKilledMidFetchRaises) {
    // A server of its own, since killing the shared one would break the cases that use it.
    TFbTestServer server;
    TFbConnectParams p;
    p.Database = server.DatabaseName("kill.fdb");
    p.Password = server.Password();
    TFbDatabase db;
    db.Create(p);
    db.ExecuteImmediate("CREATE TABLE R (ID INTEGER)");
    // The loop runs inside the engine as one statement, which fills 20000 rows without a client
    // call for each.
    db.ExecuteImmediate(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 20000) DO BEGIN "
        "INSERT INTO R VALUES (:I); I = I + 1; END END");
    TFbTransaction tr(db, true);
    TFbStatement st(db);
    st.Prepare(tr, "SELECT ID FROM R");
    st.Execute(tr);
    std::vector<Variant> row;
    ASSERT_TRUE(st.Fetch(row));
    server.Kill();
    bool raised = false;
    // Rows already delivered to the client may still be fetched after the kill, so the loop goes
    // on until the loss shows. If the cursor merely ended, raised would stay false and the test
    // would fail.
    try {
        while (st.Fetch(row)) {
        }
    } catch (const EFbError& e) {
        raised = true;
        EXPECT_FALSE(e.Message().empty());
    }
    EXPECT_TRUE(raised);
    EXPECT_FALSE(st.CursorOpen());
    // The braces matter: TFbTransaction(db) as a statement would declare a new variable named db
    // instead of starting a transaction on the lost connection.
    EXPECT_THROW(TFbTransaction{db}, EFbError);
}

TEST(FbDatabase, OpenErrorsNameTheDatabaseButNeverThePassword) {
    TTempDir dir;
    TFbDatabase db;
    TFbConnectParams p;
    p.Database = dir.File("missing.fdb");
    p.Password = "s3cret-pass";
    try {
        // Open does not create a missing file, so this must raise, and the object has to report
        // itself as not connected afterwards.
        db.Open(p);
        ADD_FAILURE();
    } catch (const EFbError& e) {
        EXPECT_NE(e.Message().find("missing.fdb"), AnsiString::npos);
        EXPECT_EQ(e.Message().find("s3cret"), AnsiString::npos);
    }
    EXPECT_FALSE(db.Connected());
    // A name with a quote goes in as a literal, not as SQL.
    TFbDatabase q;
    TFbConnectParams qp;
    qp.Database = dir.File("it's.fdb");
    q.Create(qp);
    EXPECT_TRUE(q.Connected());
    q.Close();
    // Opening through a second object with the same parameters shows that Create made the file
    // under exactly the name with the quote.
    TFbDatabase again;
    again.Open(qp);
    EXPECT_TRUE(again.Connected());
}

}  // namespace
