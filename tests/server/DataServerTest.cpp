/*
 * Drives a TSqlAppServer as a client would, through client datasets and through its COM-style
 * interfaces, and checks the outcome over a second connection to the same database. The fixture
 * cases run twice, on the embedded engine and on a server process, and start from a new database
 * with an empty table T. Data goes from a dataset's command text and parameters to the app server
 * and on to Firebird, while the second connection sees just what was committed, so it tells a
 * commit from a rollback. The cases at the end start a server of their own for each run, because
 * they kill it during a fetch, a transaction or a commit and then restart it.
 */
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/FbServer.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Params.h"
#include "platform/db/StatementFault.h"
#include "platform/os/Process.h"
#include "platform/rtl/DateTime.h"
#include "platform/server/DataServer.h"

namespace {

// A client dataset that gives its provider back when it closes, as the library's own does.
class TReleasingDataSet : public TClientDataSet {
public:
    using TClientDataSet::TClientDataSet;
    // Closing has to happen in this destructor: once the base class destructor runs, virtual calls
    // no longer reach the CloseCursor below, and the provider would stay with the server.
    ~TReleasingDataSet() override {
        Destroying();
        Close();
    }

protected:
    // The cursor is closed first, and then the provider is released by its name. A dataset without
    // a server, or one whose server does not answer to IProviderControl, just closes.
    void CloseCursor() override {
        TClientDataSet::CloseCursor();
        if (ComPtr<IAppServer> s = AppServer()) {
            ComPtr<IProviderControl> pc;
            if (s->QueryInterface(IProviderControl::IID(), pc.PutVoid()) == S_OK && pc)
                pc->ReleaseProvider(WideOf(ProviderName()));
        }
    }
};

// Every case runs on the embedded engine and on a Firebird server of the test's own.
class DataServer : public ::testing::TestWithParam<bool> {
protected:
    // The server process is shared by the tests of the suite, so it is stopped here and not after
    // each test.
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override {
        if (GetParam()) {
            // Started by the first test that needs it, so a run of the embedded cases alone starts
            // no server process.
            if (!server_) server_ = std::make_unique<TFbTestServer>();
            // The shared server outlives a single test, so the serial number gives each test its
            // own file: ds-1.fdb, then ds-2.fdb. With one fixed name, Create would meet the
            // database of the test before.
            params_.Database = server_->DatabaseName("ds-" + std::to_string(++serial_) + ".fdb");
            params_.Password = server_->Password();
        } else {
            // The fixture object, and dir_ with it, is made anew for each test, so a fixed name is
            // enough here.
            params_.Database = dir_.File("ds.fdb");
        }
        admin_.Create(params_);
        admin_.ExecuteImmediate(
            "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), AMOUNT "
            "NUMERIC(18,2))");
        // The plain pointer is kept for the calls that tests make on the class itself, such as
        // ProviderCount and SetTransLock. The object lives by the reference in server, so nothing
        // here deletes sql_.
        sql_ = new TSqlAppServer(params_);
        server = ComPtr<IAppServer>(sql_);
        db = ComPtr<IDBSupport>();
        // The tests use db without checking it, so SetUp fails here if the interface is not there;
        // googletest then skips the test body.
        ASSERT_EQ(server->QueryInterface(IDBSupport::IID(), db.PutVoid()), S_OK);
    }
    // Adds the rows 1 to n in one statement: row 3 is named N3 and has the amount 4.50. With n = 0
    // the loop body does not run. ID is the primary key, so the table must not hold these IDs
    // already.
    void Fill(Integer n) {
        admin_.ExecuteImmediate(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(n) +
            ") DO BEGIN INSERT INTO T VALUES (:I, 'N' || :I, :I * 1.5); I = I + 1; END END");
    }
    // Reads over the admin connection, so work the data server has not committed yet does not show
    // here.
    std::vector<std::vector<Variant>> Query(const AnsiString& sql) { return FbRows(admin_, sql); }
    // Puts the table on one line, such as "1:N1 2:N2", so that a single comparison checks the
    // number of rows, their keys and their names. An empty table gives an empty string.
    std::string Names() {
        std::string r;
        for (auto& row : Query("SELECT ID, NAME FROM T ORDER BY ID")) {
            if (!r.empty()) r += ' ';
            r += row[0].AsString() + ":" + row[1].AsString();
        }
        return r;
    }
    // Prepares a dataset without opening it, so a test can still add parameters. With the default
    // packet of -1 the tests expect all rows to be there right after Open; a positive number makes
    // the rows arrive in packets of that size.
    void Attach(TClientDataSet& cds, const char* name, const AnsiString& text,
                Integer packet = -1) {
        cds.SetAppServer(server);
        cds.SetProviderName(name);
        cds.SetCommandText(text);
        cds.SetPacketRecords(packet);
    }
    static inline std::unique_ptr<TFbTestServer> server_;
    static inline int serial_ = 0;
    TTempDir dir_;
    TFbConnectParams params_;
    TFbDatabase admin_;  // a second connection: the test's own and "another user"
    TSqlAppServer* sql_ = nullptr;
    ComPtr<IAppServer> server;
    ComPtr<IDBSupport> db;
};

}  // namespace

// Each marker in the SQL turns into a question mark and leaves its name in the list, in the order
// of the text and with its case kept. Colons inside literals, quoted names and comments are plain
// text, also when the literal or comment is not closed.
TEST(DataServerText, NamedParamsRewrite) {
    struct Case {
        const char* name;
        AnsiString sql;
        AnsiString text;
        // One entry for each marker: a name used twice is listed twice, since both places need a
        // value, and a question mark that was already there gives an empty name.
        std::vector<AnsiString> names;
    };
    const Case cases[] = {
        {"names",
         "select * from t where a = :a and b=:B",
         "select * from t where a = ? and b=?",
         {"a", "B"}},
        {"positional kept", "a = ? and b = :b", "a = ? and b = ?", {"", "b"}},
        {"string literal",
         "where s = ':x' and t = 'it''s :y'",
         "where s = ':x' and t = 'it''s :y'",
         {}},
        {"quoted identifier",
         "select \":x\" from t where a=:a",
         "select \":x\" from t where a=?",
         {"a"}},
        {"line comment", "a = 1 -- :x\nand b = :b", "a = 1 -- :x\nand b = ?", {"b"}},
        {"comment at the end", "a = :a -- :x", "a = ? -- :x", {"a"}},
        {"block comment", "a /* :x\n:y */ = :a", "a /* :x\n:y */ = ?", {"a"}},
        {"unterminated comment", "a = :a /* :x", "a = ? /* :x", {"a"}},
        {"unterminated literal", "a = :a and b = ':x", "a = ? and b = ':x", {"a"}},
        {"name at the very end", "where a = :z", "where a = ?", {"z"}},
        {"a colon alone", "a = : b", "a = : b", {}},
        {"twice", ":a + :a", "? + ?", {"a", "a"}},
        {"cyrillic", AnsiFromUtf8("где :сумма > 0"), "где ? > 0"_a, {AnsiFromUtf8("сумма")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AnsiString> names;
        // This call fills names, so it has to come before the comparison of the list.
        EXPECT_EQ(RewriteNamedParams(c.sql, names), c.text);
        EXPECT_EQ(names, c.names);
    }
}

// The name must start with a Latin letter, go on with letters, digits, underscores or dollar
// signs, and be 1 to 63 characters long. The two long cases stand on both sides of that limit.
// GenerateKey is tested below with names that break the same rule.
TEST(DataServerText, PlainIdentifiers) {
    struct Case {
        AnsiString name;
        bool ok;
    };
    const Case cases[] = {
        {"G", true},
        {"G_KEY$1", true},
        {AnsiString(63, 'A'), true},
        {AnsiString(64, 'A'), false},
        {"", false},
        {"1G", false},
        {"_G", false},
        {"G-1", false},
        {"G\"; DROP TABLE T", false},
        {"G 1", false},
        {"Г"_a, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsPlainIdentifier(c.name), c.ok) << c.name;
}

// Opening brings the first packet, and moving on through the rows brings the others as they are
// needed.
TEST_P(DataServer, PacketsOnDemand) {
    struct Case {
        Integer rows, afterOpen;
        // With exactly 1000 rows the full first packet must already be known as the last one,
        // while with 1001 it must not. The number of rows received cannot tell the two apart, as
        // it is 1000 in both.
        bool allAfterOpen;
    };
    // Both edges of a packet: one row short of it, exactly it, one more.
    const Case cases[] = {{0, 0, true},
                          {999, 999, true},
                          {1000, 1000, true},
                          {1001, 1000, false},
                          {2500, 1000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        // The rows of the case before are removed so that Fill can start again at ID 1 without a
        // duplicate key.
        admin_.ExecuteImmediate("DELETE FROM T");
        Fill(c.rows);
        TReleasingDataSet cds;
        Attach(cds, "P1", "SELECT ID, NAME, AMOUNT FROM T ORDER BY ID", 1000);
        cds.Open();
        EXPECT_EQ(cds.RecordCount(), c.afterOpen);
        EXPECT_EQ(cds.AllFetched(), c.allAfterOpen);
        // The provider stays on the server while the dataset is open, even when all rows have
        // arrived. It is gone after Close, as the count of 0 further down shows.
        EXPECT_EQ(sql_->ProviderCount(), 1);
        Integer seen = 0;
        // Next asks for another packet when it passes the last loaded row: 2500 rows come as 1000,
        // 1000 and 500.
        while (!cds.Eof()) {
            ++seen;
            // The IDs run from 1 without gaps, so the count of rows seen is also the ID expected.
            // A row lost or repeated at the edge of a packet shows at the very row where it
            // happens.
            ASSERT_EQ(cds.FieldByName("ID")->AsInteger(), seen);
            cds.Next();
        }
        EXPECT_EQ(seen, c.rows);
        EXPECT_TRUE(cds.AllFetched());
        cds.Close();
        EXPECT_EQ(sql_->ProviderCount(), 0);
    }
}

// Firebird keeps times to a ten-thousandth of a second, a time field to the millisecond: a
// time in the day's last half millisecond reads as 23:59:59.999, not as 0:00.
TEST_P(DataServer, TimesAtTheEndsOfTheDay) {
    admin_.ExecuteImmediate("CREATE TABLE TT (N INTEGER, TM TIME)");
    // Times are rounded to the nearest millisecond: .0004 gives 0, .0006 gives 1, and noon plus
    // .0006 gives 43200001. By that rule 23:59:59.9995 would become 86400000, which is the next
    // day, so it is held at 86399999.
    const struct {
        const char* stored;
        Integer ms;  // the field's time of day
    } cases[] = {{"00:00:00.0000", 0},        {"00:00:00.0004", 0},
                 {"00:00:00.0006", 1},        {"12:00:00.0006", 43200001},
                 {"23:59:59.9990", 86399999}, {"23:59:59.9994", 86399999},
                 {"23:59:59.9995", 86399999}, {"23:59:59.9999", 86399999}};
    // N holds the index of the case, so the rows ordered by N come back in step with the table of
    // cases.
    for (size_t i = 0; i < std::size(cases); ++i)
        admin_.ExecuteImmediate(AnsiString("INSERT INTO TT VALUES (") + IntToStr(Integer(i)) +
                                ", '" + cases[i].stored + "')");
    TReleasingDataSet cds;
    Attach(cds, "TT", "SELECT N, TM FROM TT ORDER BY N");
    cds.Open();
    ASSERT_EQ(cds.RecordCount(), Integer(std::size(cases)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TField* f = cds.FieldByName("TM");
        EXPECT_EQ(f->DataType(), ftTime);
        // The field's value is turned into whole milliseconds since midnight, which allows an
        // exact comparison instead of one between fractions of a day.
        EXPECT_EQ(DateTimeToTimeStamp(f->AsDateTime()).Time, c.ms);
        cds.Next();
    }
}

TEST_P(DataServer, MetadataAndTypes) {
    admin_.ExecuteImmediate(
        "CREATE TABLE TY (C CHAR(5), V VARCHAR(7), S SMALLINT, I INTEGER, B BIGINT, F FLOAT, D "
        "DOUBLE PRECISION, "
        "N2 NUMERIC(18,2), N4 NUMERIC(9,4), N6 NUMERIC(18,6), DT DATE, TM TIME, TS TIMESTAMP, BO "
        "BOOLEAN, "
        "M BLOB SUB_TYPE TEXT, BL BLOB SUB_TYPE BINARY)");
    // The values sit at the ends of their types where they can: the smallest SMALLINT and BIGINT,
    // the largest INTEGER, the smallest step of NUMERIC(9,4) and the first and last dates.
    admin_.ExecuteImmediate(
        "INSERT INTO TY VALUES ('ab', 'Привет', -32768, 2147483647, -9223372036854775808, 0.5, "
        "-1.5e300, "
        "12345678901234.56, -0.0001, 1.234567, '0001-01-01', '23:59:59.999', '9999-12-31 "
        "23:59:59.999', TRUE, "
        "'текст', x'00FF10')"_a);
    // The check is a function because the types need different comparisons: exact for integers and
    // text, with a tolerance for times and for a decimal held as a double.
    struct Case {
        const char* field;
        TFieldType type;
        Integer size;
        std::function<bool(const TField*)> check;
    };
    // A raw currency value counts ten-thousandths, so 12345678901234.56 reads as
    // 123456789012345600 and -0.0001 as -1. Six decimals do not fit in that, so N6 is expected as
    // a float. The blob's expected bytes are given with a length of 3, because the first of them
    // is zero and would end a C string.
    const Case cases[] = {
        {"C", ftFixedChar, 5, [](const TField* f) { return f->AsString() == "ab   "; }},
        {"V", ftString, 7, [](const TField* f) { return f->AsString() == "Привет"_a; }},
        {"S", ftSmallint, 0, [](const TField* f) { return f->AsInteger() == -32768; }},
        {"I", ftInteger, 0, [](const TField* f) { return f->AsInteger() == 2147483647; }},
        {"B", ftLargeint, 0, [](const TField* f) { return f->AsLargeInt() == INT64_MIN; }},
        {"F", ftFloat, 0, [](const TField* f) { return f->AsFloat() == 0.5; }},
        {"D", ftFloat, 0, [](const TField* f) { return f->AsFloat() == -1.5e300; }},
        {"N2", ftBCD, 2,
         [](const TField* f) { return f->AsCurrency().Raw() == 123456789012345600LL; }},
        {"N4", ftBCD, 4, [](const TField* f) { return f->AsCurrency().Raw() == -1; }},
        {"N6", ftFloat, 0,
         [](const TField* f) { return std::abs(f->AsFloat() - 1.234567) < 1e-12; }},
        {"DT", ftDate, 0, [](const TField* f) { return f->AsDateTime() == EncodeDate(1, 1, 1); }},
        {"TM", ftTime, 0,
         [](const TField* f) {
             // Times are fractions of a day, so 1e-9 is less than a tenth of a millisecond, enough
             // to tell .999 from .998.
             return std::abs(f->AsDateTime() - EncodeTime(23, 59, 59, 999)) < 1e-9;
         }},
        {"TS", ftDateTime, 0,
         [](const TField* f) {
             // The date part is in the millions of days and leaves a double fewer digits for the
             // time, so the tolerance is wider here: 1e-6 of a day is about 86 milliseconds.
             return std::abs(f->AsDateTime() -
                             (EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 999))) < 1e-6;
         }},
        {"BO", ftBoolean, 0, [](const TField* f) { return f->AsBoolean(); }},
        {"M", ftMemo, 0, [](const TField* f) { return f->AsString() == "текст"_a; }},
        {"BL", ftBlob, 0,
         [](const TField* f) { return f->AsString() == AnsiString("\x00\xff\x10", 3); }},
    };
    TReleasingDataSet cds;
    Attach(cds, "TY", "TY");  // a bare table name
    cds.Open();
    ASSERT_EQ(cds.RecordCount(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        TField* f = cds.FieldByName(c.field);
        EXPECT_EQ(f->DataType(), c.type);
        // A size of 0 in the table means that the size is not compared.
        if (c.size) {
            EXPECT_EQ(f->Size(), c.size);
        }
        EXPECT_TRUE(c.check(f)) << f->AsString();
    }
    // The same values written back through an insert come back the same.
    std::vector<Variant> values;
    // The values are copied before Append, because Append moves the dataset to a new, blank record
    // and the fields then no longer show the old row.
    for (Integer i = 0; i < cds.FieldCount(); ++i)
        values.push_back(cds.Fields()->Fields(i)->AsVariant());
    cds.Append();
    for (Integer i = 0; i < cds.FieldCount(); ++i)
        cds.Fields()->Fields(i)->SetAsVariant(values[size_t(i)]);
    cds.Post();
    // TY has no primary key, so the server takes a second row with the same values.
    ASSERT_EQ(cds.ApplyUpdates(0), 0);
    // Closing and opening again makes the values come from the database and not from what the
    // client still holds in memory.
    cds.Close();
    cds.Open();
    ASSERT_EQ(cds.RecordCount(), 2);
    // The select has no order, but the two rows should be equal, so the checks hold whichever of
    // them comes last.
    cds.Last();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("written back: ") + c.field);
        EXPECT_TRUE(c.check(cds.FieldByName(c.field))) << cds.FieldByName(c.field)->AsString();
    }
}

// Each command must raise from Open with a message that names the cause, and the dataset must stay
// closed afterwards.
TEST_P(DataServer, CommandsThatCannotOpen) {
    struct Case {
        const char* name;
        AnsiString text;
        // A piece of the expected message, looked for anywhere in the text, because the engine may
        // put more words around it.
        const char* message;
    };
    const Case cases[] = {
        {"no rows", "DELETE FROM T", "does not return a result set"},
        {"unknown table", "NOSUCH", "not found"},
        {"a name that is not a table", "T; DROP TABLE T", "Token unknown"},
        {"bad sql", "SELECT FROM", "Token unknown"},
        {"missing parameter", "SELECT * FROM T WHERE ID = :ID", "ID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TReleasingDataSet cds;
        Attach(cds, "X", c.text);
        try {
            cds.Open();
            ADD_FAILURE() << "opened";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find(c.message), AnsiString::npos) << e.Message();
        }
        EXPECT_FALSE(cds.Active());
    }
    // The case with DROP TABLE in its text must have failed as a whole, so T still has to be in
    // the system table. Firebird stores unquoted names in upper case, hence 'T'.
    EXPECT_EQ(
        Query("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'T'")[0][0].AsInteger(),
        1);
}

// For question marks the order of the parameters counts and their names do not; for named markers
// it is the other way round.
TEST_P(DataServer, ParametersByPositionAndName) {
    Fill(3);
    // Row 2 gets a Cyrillic name for two of the cases. The one with UPPER finds it only if the
    // server can turn 'Щука' into 'ЩУКА', which needs a character set that knows these letters.
    admin_.ExecuteImmediate("UPDATE T SET NAME = 'Щука' WHERE ID = 2"_a);
    struct Case {
        const char* name;
        AnsiString sql;
        // Listed in the order they are created. In the second case HI comes before LO, although
        // the SQL uses :lo first; taken by position the range would be 2 to 1 and no row would
        // match. In the third, the single K = 1 serves both markers and finds IDs 1 and 2.
        std::vector<std::pair<AnsiString, Variant>> params;
        std::vector<Integer> ids;
    };
    const Case cases[] = {
        {"by position",
         "SELECT ID FROM T WHERE ID >= ? AND ID <= ? ORDER BY ID",
         {{"A", Variant(2)}, {"B", Variant(3)}},
         {2, 3}},
        {"by name, any case",
         "SELECT ID FROM T WHERE ID >= :lo AND ID <= :HI ORDER BY ID",
         {{"HI", Variant(2)}, {"LO", Variant(1)}},
         {1, 2}},
        {"a name twice",
         "SELECT ID FROM T WHERE ID = :k OR ID = :k + 1 ORDER BY ID",
         {{"K", Variant(1)}},
         {1, 2}},
        {"Cyrillic value", "SELECT ID FROM T WHERE NAME = :n", {{"N", Variant("Щука"_a)}}, {2}},
        {"Russian case rules on the server",
         "SELECT ID FROM T WHERE UPPER(NAME) = ?",
         {{"N", Variant("ЩУКА"_a)}},
         {2}},
        {"marker inside a literal",
         "SELECT ID FROM T WHERE NAME <> ':n' AND ID = :id",
         {{"ID", Variant(3)}},
         {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TReleasingDataSet cds;
        Attach(cds, "Q", c.sql);
        // The parameters are made as ftUnknown, so the cases also show that a value is enough
        // without a declared field type.
        for (auto& [n, v] : c.params) cds.Params()->CreateParam(ftUnknown, n, ptInput)->SetValue(v);
        cds.Open();
        std::vector<Integer> ids;
        while (!cds.Eof()) {
            ids.push_back(cds.FieldByName("ID")->AsInteger());
            cds.Next();
        }
        EXPECT_EQ(ids, c.ids);
    }
}

// Execute has two ways to answer here: the owner data that travels with the call, and parameters
// that come back filled.
TEST_P(DataServer, ExecuteAnswersRowsAffectedAndOutputs) {
    Fill(5);
    TReleasingDataSet cds;
    Attach(cds, "E", "UPDATE T SET NAME = :n WHERE ID > :id");
    cds.Params()->CreateParam(ftString, "N", ptInput)->SetValue(Variant("новое"_a));
    cds.Params()->CreateParam(ftInteger, "ID", ptInput)->SetValue(Variant(2));
    Variant seen;
    cds.BeforeExecute = [](TObject*, Variant& owner) {
        // The client asks for the count by sending a name and value pair, which the server fills
        // in. The name is sent in lower case and read back in mixed case, so the case must not
        // matter. It starts at 0, so the 3 for the rows 3, 4 and 5 must come from the server.
        owner = VarArrayOf({VarArrayOf({Variant("rowsaffected"), Variant(0)})});
    };
    cds.AfterExecute = [&](TObject*, Variant& owner) {
        seen = OwnerDataGet(owner, "RowsAffected");
    };
    cds.Execute();
    EXPECT_EQ(seen.AsInteger(), 3);
    EXPECT_EQ(Names(), "1:N1 2:N2 3:новое 4:новое 5:новое"_a);

    TReleasingDataSet ins;
    Attach(ins, "R", "INSERT INTO T (ID, NAME) VALUES (?, ?) RETURNING ID, NAME");
    // ID is the value for the first question mark and also takes the returned ID. P2 feeds the
    // second one, and NAME has no input value and just receives what RETURNING gives.
    ins.Params()->CreateParam(ftInteger, "ID", ptInputOutput)->SetValue(Variant(10));
    ins.Params()->CreateParam(ftString, "P2", ptInput)->SetValue(Variant("ж"_a));
    ins.Params()->CreateParam(ftString, "NAME", ptOutput);
    ins.Execute();
    EXPECT_EQ(ins.Params()->ParamByName("NAME")->AsString(), "ж"_a);
    EXPECT_EQ(ins.Params()->ParamByName("ID")->AsInteger(), 10);
}

// One call sends two edits, a deletion and a new row, and one of the edits has lost its row on the
// server. The second half sends a conflict with no errors allowed.
TEST_P(DataServer, ApplyUpdatesWithAConflict) {
    Fill(4);
    TReleasingDataSet cds;
    Attach(cds, "U", "SELECT ID, NAME, AMOUNT FROM T ORDER BY ID");
    cds.Open();
    auto edit = [&](Integer id, const AnsiString& name) {
        ASSERT_TRUE(cds.Locate("ID", Variant(id), {}));
        cds.Edit();
        cds.FieldByName("NAME")->SetAsString(name);
        cds.Post();
    };
    edit(1, "один"_a);
    edit(3, "три"_a);
    ASSERT_TRUE(cds.Locate("ID", Variant(2), {}));
    cds.Delete();
    // The raw amount 12345 is 1.2345. The column keeps two decimals, so 1.23 is stored and reads
    // back below as 12300.
    cds.AppendRecord({Variant(9), Variant("девять"_a), Variant::OfCurrencyRaw(12345)});
    // Another user deletes row 3 first: that update finds no row.
    admin_.ExecuteImmediate("DELETE FROM T WHERE ID = 3");

    std::vector<std::string> errors;
    cds.OnReconcileError = [&](TClientDataSet* ds, EReconcileError& E, TUpdateKind kind,
                               TReconcileAction& action) {
        errors.push_back(E.Message() + "/" + std::to_string(kind) + "/" +
                         ds->FieldByName("ID")->AsString());
        // Cancelling drops the failed change from the client's log, which is why no change is left
        // after the call.
        action = raCancel;
    };
    // With -1 there is no limit on errors, so the other three changes are committed although one
    // row failed. The result is the number of failed rows.
    EXPECT_EQ(cds.ApplyUpdates(-1), 1);
    // The 0 is the kind of an edit and the 3 is the row's ID, so the handler was called once, for
    // the right row.
    EXPECT_EQ(errors, (std::vector<std::string>{std::string(SRecordChanged) + "/0/3"}));
    EXPECT_EQ(Names(), "1:один 4:N4 9:девять"_a);
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(Query("SELECT AMOUNT FROM T WHERE ID = 9")[0][0].AsCurrencyRaw(), 12300);

    // A conflict the other way: the server row changed; with MaxErrors 0 nothing is kept.
    admin_.ExecuteImmediate("UPDATE T SET NAME = 'чужое' WHERE ID = 4"_a);
    edit(1, "снова"_a);
    ASSERT_TRUE(cds.Locate("ID", Variant(4), {}));
    cds.Delete();
    // The row is gone when the client's deletion arrives, so that deletion finds nothing to delete
    // and counts as a conflict.
    admin_.ExecuteImmediate("DELETE FROM T WHERE ID = 4");
    errors.clear();
    cds.OnReconcileError = [&](TClientDataSet*, EReconcileError& E, TUpdateKind,
                               TReconcileAction& action) {
        errors.push_back(E.Message());
        // Skipping keeps the change in the log, unlike cancelling, so it can be sent again later.
        action = raSkip;
    };
    // With a limit of 0 the first failed row undoes the whole call, including the edit of row 1
    // that had no conflict of its own.
    EXPECT_EQ(cds.ApplyUpdates(0), 1);
    EXPECT_EQ(Names(), "1:один 9:девять"_a);  // undone: row 1 keeps its old name
    EXPECT_EQ(cds.ChangeCount(), 2);          // and both changes stay in the log
}

// A row locked by another transaction fails like any other conflict, and the client gets the
// engine's message and a code with it.
TEST_P(DataServer, LockConflictsFailTheRowWithTheServersCode) {
    Fill(2);
    TReleasingDataSet cds;
    Attach(cds, "L", "SELECT ID, NAME FROM T ORDER BY ID");
    cds.Open();
    cds.Edit();
    cds.FieldByName("NAME")->SetAsString("mine");
    cds.Post();
    // Another user holds an uncommitted change of row 1.
    TFbTransaction other(admin_);
    {
        // The statement ends with this block, but the transaction around it stays open and keeps
        // the lock on row 1.
        TFbStatement st(admin_);
        st.Prepare(other, "UPDATE T SET NAME = 'theirs' WHERE ID = 1");
        ASSERT_EQ(st.Execute(other), 1);
    }
    AnsiString message;
    Integer code = 0;
    cds.OnReconcileError = [&](TClientDataSet*, EReconcileError& E, TUpdateKind,
                               TReconcileAction& action) {
        message = E.Message();
        code = E.ErrorCode();
        action = raSkip;
    };
    // The lock is held by this same thread, which cannot release it while the call runs. So the
    // server has to report the conflict by itself; if it waited for the lock, the test would hang.
    EXPECT_EQ(cds.ApplyUpdates(0), 1);
    EXPECT_NE(message.find("update conflicts with concurrent update"), AnsiString::npos) << message;
    EXPECT_NE(code, 0);
    Variant params = Null, owner;
    // Sent directly, the same conflict raises an exception, as there is no reconcile handler to
    // take it.
    EXPECT_THROW(server->AS_Execute(u"L", u"UPDATE T SET NAME = 'x' WHERE ID = 1", params, owner),
                 EOleException);
    other.Rollback();
    EXPECT_EQ(cds.ApplyUpdates(0), 0);  // the skipped row goes through once the lock is gone
    EXPECT_EQ(Names(), "1:mine 2:N2");
}

// Without a key the row has to be found by its old values. Comparing a column with NULL by an
// equals sign is never true in SQL, so the first row would not be found that way.
TEST_P(DataServer, ApplyUpdatesWithoutAPrimaryKey) {
    admin_.ExecuteImmediate("CREATE TABLE NK (A INTEGER, B VARCHAR(10), M BLOB SUB_TYPE TEXT)");
    admin_.ExecuteImmediate("INSERT INTO NK VALUES (1, NULL, 'x')");
    admin_.ExecuteImmediate("INSERT INTO NK VALUES (2, 'b', 'y')");
    TReleasingDataSet cds;
    Attach(cds, "NK", "SELECT A, B, M FROM NK ORDER BY A");
    cds.Open();
    cds.Edit();  // row 1, whose B is null: keyed with IS NULL
    cds.FieldByName("B")->SetAsString("new");
    cds.Post();
    cds.Next();
    cds.Delete();
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    auto rows = Query("SELECT A, B, M FROM NK");
    // The second row is deleted and the first is still there once, with the new B and its blob
    // unchanged.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1].AsString(), "new");
    EXPECT_EQ(rows[0][2].AsString(), "x");
}

// A joined row cannot be traced to one table to update, so the call as a whole is refused.
TEST_P(DataServer, ApplyUpdatesNeedsOneTable) {
    Fill(2);
    admin_.ExecuteImmediate("CREATE TABLE O (ID INTEGER NOT NULL PRIMARY KEY, T_ID INTEGER)");
    admin_.ExecuteImmediate("INSERT INTO O VALUES (1, 1)");
    TReleasingDataSet cds;
    Attach(cds, "J", "SELECT T.ID, T.NAME, O.ID AS OID FROM T JOIN O ON O.T_ID = T.ID");
    cds.Open();
    cds.Edit();
    cds.FieldByName("NAME")->SetAsString("x");
    cds.Post();
    try {
        // The -1 forgives failed rows, but this refusal is not about a single row, so it raises an
        // exception instead of being counted.
        cds.ApplyUpdates(-1);
        ADD_FAILURE() << "applied";
    } catch (const EOleException& e) {
        EXPECT_NE(e.Message().find("several tables"), AnsiString::npos) << e.Message();
    }
    EXPECT_EQ(Names(), "1:N1 2:N2");
    // The refused change stays in the client's log.
    EXPECT_EQ(cds.ChangeCount(), 1);
}

// Each case is a small script of steps, and after each step the test checks whether a transaction
// is open.
TEST_P(DataServer, TransactionsAndNesting) {
    Fill(1);
    struct Step {
        const char* op;
        // The other steps have no result to compare, so they carry false and it is not looked at.
        bool result;  // for begin/end
        bool inTransaction;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* finalName;
    };
    // BeginUpdates answers true when it opens the transaction and false when one is open already.
    // EndUpdates answers true unless an error was flagged. In the nested case the first end leaves
    // the transaction open and the second commits, giving W; with an error flagged both ends
    // answer false and the last one rolls back to N1. A begin inside a client's transaction also
    // answers false, yet its end commits that transaction.
    const Case cases[] = {
        {"commit", {{"start", false, true}, {"write", false, true}, {"commit", false, false}}, "W"},
        {"rollback",
         {{"start", false, true}, {"write", false, true}, {"rollback", false, false}},
         "N1"},
        {"one bracket commits",
         {{"begin", true, true}, {"write", false, true}, {"end", true, false}},
         "W"},
        {"nested commits at the outermost end",
         {{"begin", true, true},
          {"begin", false, true},
          {"write", false, true},
          {"end", true, true},
          {"end", true, false}},
         "W"},
        {"an error inside rolls back",
         {{"begin", true, true},
          {"begin", false, true},
          {"write", false, true},
          {"error", false, true},
          {"end", false, true},
          {"end", false, false}},
         "N1"},
        {"end without begin ends nothing",
         {{"start", false, true}, {"end", true, true}, {"commit", false, false}},
         "N1"},
        {"begin inside a client transaction",
         {{"start", false, true},
          {"begin", false, true},
          {"write", false, true},
          {"end", true, false}},
         "W"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        admin_.ExecuteImmediate("UPDATE T SET NAME = 'N1' WHERE ID = 1");
        // The cases share one server object, so an error flagged in one of them must not turn the
        // commit of the next into a rollback.
        db->Set_UpdateError(false);
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.op);
            std::string op = s.op;
            if (op == "start")
                db->StartTransaction(0);
            else if (op == "commit")
                db->Commit();
            else if (op == "rollback")
                db->RollBack();
            else if (op == "begin")
                EXPECT_EQ(db->BeginUpdates(), s.result);
            else if (op == "end")
                EXPECT_EQ(db->EndUpdates(), s.result);
            else if (op == "error")
                db->Set_UpdateError(true);
            else if (op == "write") {
                Variant params = Null, owner;
                server->AS_Execute(u"W", u"UPDATE T SET NAME = 'W' WHERE ID = 1", params, owner);
            }
            EXPECT_EQ(db->InTransaction(), s.inTransaction);
        }
        // Names reads over the other connection, so W shows up here just when the script's write
        // was committed.
        EXPECT_EQ(Names(), std::string("1:") + c.finalName);
    }
    // No transaction is open after the last case, so there is nothing to commit. The reverse,
    // starting a second one on top of an open one, raises as well.
    EXPECT_THROW(db->Commit(), EOleException);
    db->StartTransaction(0);
    EXPECT_THROW(db->StartTransaction(0), EOleException);
    // A failed statement leaves the transaction usable.
    Variant params = Null, owner;
    // Row 1 exists, so this is a duplicate key. The insert after it runs in the same transaction,
    // and its row must be there after the commit. The W in the result is left from the last case
    // above.
    EXPECT_THROW(server->AS_Execute(u"W", u"INSERT INTO T (ID) VALUES (1)", params, owner),
                 EOleException);
    server->AS_Execute(u"W", u"INSERT INTO T (ID, NAME) VALUES (2, 'two')", params, owner);
    db->Commit();
    EXPECT_EQ(Names(), "1:W 2:two");
    // Set on the class and read through the interface; the owner below goes the opposite way, so
    // both sides must share the same value.
    sql_->SetTransLock(2);
    EXPECT_EQ(db->Get_TransLock(), 2);
    db->Set_TransOwner(1);
    EXPECT_EQ(sql_->TransOwner(), 1);
}

// An engine error reaches the COM caller with the SQLCODE and GDS code the engine gave.
TEST_P(DataServer, EngineErrorsKeepTheirCodes) {
    Fill(1);
    const char* cases[] = {
        "INSERT INTO T (ID, NAME) VALUES (1, 'again')",  // duplicate key
        "INSERT INTO T (NAME) VALUES ('no key')",        // a NOT NULL column left out
        "UPDATE NOWHERE SET X = 1",                      // an unknown table
    };
    for (const char* sql : cases) {
        SCOPED_TRACE(sql);
        Integer engineSql = 0;
        Int64 engineGds = 0;
        try {
            // The same statement first goes straight to the engine, so the expected codes are what
            // this engine gives and not numbers written into the test.
            admin_.ExecuteImmediate(sql);
            ADD_FAILURE() << "the engine took it";
        } catch (const EFbError& e) {
            engineSql = e.SqlCode();
            engineGds = e.ErrorCode();
        }
        // If no code had been read, the comparisons below could agree on zero and prove nothing.
        ASSERT_NE(engineGds, 0);
        Variant params = Null, owner;
        try {
            server->AS_Execute(u"E", WideOf(sql), params, owner);
            ADD_FAILURE() << "no error";
        } catch (const EOleException& e) {
            Integer sqlCode = 0;
            Int64 gds = 0;
            ASSERT_TRUE(FbErrorCodes(e, sqlCode, gds)) << std::hex << e.ErrorCode();
            EXPECT_EQ(sqlCode, engineSql);
            EXPECT_EQ(gds, engineGds);
            EXPECT_FALSE(e.Message().empty());
        }
    }
    // An error of the data server's own has no engine codes.
    Variant params = Null, owner;
    try {
        // A blank statement is turned down by the data server itself, so FbErrorCodes must answer
        // false and not make up codes.
        server->AS_Execute(u"E", u" ", params, owner);
        ADD_FAILURE() << "no error";
    } catch (const EOleException& e) {
        Integer sqlCode = 0;
        Int64 gds = 0;
        EXPECT_FALSE(FbErrorCodes(e, sqlCode, gds));
    }
}

// A cursor opened in the client's transaction sees that transaction's own rows and outlives its
// end.
TEST_P(DataServer, CursorInTheClientTransaction) {
    Fill(5);
    db->StartTransaction(0);
    Variant params = Null, owner;
    server->AS_Execute(u"W", u"INSERT INTO T (ID, NAME) VALUES (6, 'mine')", params, owner);
    TReleasingDataSet cds;
    // With packets of 2, four of the six rows are still on the server when the transaction is
    // committed.
    Attach(cds, "C", "SELECT ID, NAME FROM T ORDER BY ID", 2);
    cds.Open();
    // The transaction ends with the cursor half read: the rest still arrives, and the
    // client's own row is among it.
    db->Commit();
    Integer n = 0;
    AnsiString last;
    while (!cds.Eof()) {
        ++n;
        last = cds.FieldByName("NAME")->AsString();
        cds.Next();
    }
    EXPECT_EQ(n, 6);
    // The rows are ordered by ID, so the client's own row 6 has to be the last.
    EXPECT_EQ(last, "mine");
}

// In a client's transaction a statement sent again runs prepared with its new values, also
// after a metadata statement; after the transaction each statement is the call's own again.
TEST_P(DataServer, StatementsSentAgainInATransaction) {
    Fill(4);
    db->StartTransaction(0);
    // Each call makes a new dataset, so any reuse of the prepared statement has to come from the
    // server, which sees the same text again.
    auto rename = [&](Integer id, const AnsiString& name) {
        TReleasingDataSet cds;
        Attach(cds, "U", "UPDATE T SET NAME = :n WHERE ID = :id");
        cds.Params()->CreateParam(ftString, "N", ptInput)->SetValue(Variant(name));
        cds.Params()->CreateParam(ftInteger, "ID", ptInput)->SetValue(Variant(id));
        Variant rows;
        cds.BeforeExecute = [](TObject*, Variant& owner) {
            // Starting at -1 tells an answer of 0 rows, as for the missing row 9, from a count
            // that was not filled in.
            owner = VarArrayOf({VarArrayOf({Variant("RowsAffected"), Variant(-1)})});
        };
        cds.AfterExecute = [&](TObject*, Variant& owner) {
            rows = OwnerDataGet(owner, "RowsAffected");
        };
        cds.Execute();
        return rows.AsInteger();
    };
    EXPECT_EQ(rename(1, "один"_a), 1);
    EXPECT_EQ(rename(3, "три"_a), 1);
    EXPECT_EQ(rename(9, "нет"_a), 0);
    Variant params = Null, owner;
    // The table changes between two uses of the same update, so a statement prepared before the
    // change must still work, or be prepared again, for row 4.
    server->AS_Execute(u"D", u"ALTER TABLE T ADD EXTRA INTEGER", params, owner);
    EXPECT_EQ(rename(4, "четыре"_a), 1);
    db->Commit();
    EXPECT_EQ(Names(), "1:один 2:N2 3:три 4:четыре"_a);
    // Outside a transaction each statement is its own again.
    EXPECT_EQ(rename(2, "два"_a), 1);
    EXPECT_EQ(Names(), "1:один 2:два 3:три 4:четыре"_a);
}

// The texts use the same parameters but differ in their markers, so a mix-up between kept rewrites
// would put a value or a suffix in the wrong place.
TEST_P(DataServer, TextsSentAgainInTurnTakeTheirOwnMarkers) {
    Fill(3);
    auto run = [&](const AnsiString& sql, Integer id, const AnsiString& name) {
        TReleasingDataSet cds;
        Attach(cds, "U", sql);
        cds.Params()->CreateParam(ftString, "N", ptInput)->SetValue(Variant(name));
        cds.Params()->CreateParam(ftInteger, "ID", ptInput)->SetValue(Variant(id));
        cds.Execute();
    };
    // The suffixes show which text ran: the second adds an exclamation mark and the third a
    // question mark. That last one stands in a literal, so it must not be taken for a third
    // marker.
    const AnsiString byName = "UPDATE T SET NAME = :n WHERE ID = :id";
    const AnsiString reversed = "UPDATE T SET NAME = :n || '!' WHERE :id = ID";
    const AnsiString byPlace = "UPDATE T SET NAME = ? || '?' WHERE ID = ?";
    run(byName, 1, "a");
    run(reversed, 2, "b");
    run(byPlace, 3, "c");
    // The first text comes back after two others. It overwrites the 'b!' of row 2 with a plain
    // 'd'.
    run(byName, 2, "d");
    EXPECT_EQ(Names(), "1:a 2:d 3:c?");
    // More texts than are kept: the first ones are rewritten again when they come back.
    for (Integer k = 0; k < 70; ++k)
        run(byName + " AND " + IntToStr(k) + " = " + IntToStr(k), 1 + k % 3, "k" + IntToStr(k));
    EXPECT_EQ(Names(), "1:k69 2:k67 3:k68");
    run(reversed, 1, "e");
    run(byPlace, 2, "f");
    EXPECT_EQ(Names(), "1:e! 2:f? 3:k68");
}

// Keys come from a named generator and must fit the 32-bit result. A name that is not a plain
// identifier is refused, as it would become part of the SQL.
TEST_P(DataServer, GenerateKey) {
    admin_.ExecuteImmediate("CREATE GENERATOR G_T");
    admin_.ExecuteImmediate("CREATE GENERATOR G_BIG");
    // One below the largest 32-bit integer, so the next key is the last that fits and the one
    // after it must raise.
    admin_.ExecuteImmediate("SET GENERATOR G_BIG TO 2147483646");
    struct Case {
        const char* name;
        AnsiString generator;
        Integer key;  // 0: raises
    };
    // The order matters: the second case expects 2 because the first has taken 1 from the same
    // generator, and the case beyond the range relies on the one before it to use up the last
    // integer.
    const Case cases[] = {
        {"first", "G_T", 1},
        {"second, any case", "g_t", 2},
        {"the last integer", "G_BIG", 2147483647},
        {"beyond the integer range", "G_BIG", 0},
        {"unknown", "G_NONE", 0},
        {"not an identifier", "G_T, 1) FROM RDB$DATABASE UNION SELECT 1", 0},
        {"quoted", "\"G_T\"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.key) {
            EXPECT_EQ(db->GenerateKey(WideOf(c.generator)), c.key);
        } else {
            EXPECT_THROW(db->GenerateKey(WideOf(c.generator)), EOleException);
        }
    }
    db->StartTransaction(0);
    Integer k = db->GenerateKey(u"G_T");
    db->RollBack();
    EXPECT_EQ(db->GenerateKey(u"G_T"), k + 1);  // a rolled-back transaction never reissues keys
}

// The parameter false gives the runs named Embedded and true those named Server.
INSTANTIATE_TEST_SUITE_P(Modes, DataServer, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Server" : "Embedded"; });

// The connection breaks between two packets. The error must reach the caller, the rows already
// loaded must stay, and the same server object must work again later.
TEST(DataServerMode, AConnectionKilledMidFetchRaises) {
    TFbTestServer fb;
    TFbConnectParams p;
    p.Database = fb.DatabaseName("kill.fdb");
    p.Password = fb.Password();
    {
        TFbDatabase db;
        db.Create(p);
        db.ExecuteImmediate("CREATE TABLE R (ID INTEGER)");
        // Enough rows that the first packet, and whatever the client library reads ahead, stays
        // far below the total.
        db.ExecuteImmediate(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 20000) DO BEGIN "
            "INSERT INTO R VALUES (:I); I = I + 1; END END");
    }
    ComPtr<IAppServer> server(new TSqlAppServer(p));
    TClientDataSet cds;
    cds.SetAppServer(server);
    cds.SetProviderName("K");
    cds.SetCommandText("SELECT ID FROM R");
    cds.SetPacketRecords(100);
    cds.Open();
    EXPECT_EQ(cds.RecordCount(), 100);
    fb.Kill();
    try {
        // Going to the last row needs all the rows, so the dataset has to fetch over the dead
        // connection.
        cds.Last();
        ADD_FAILURE() << "no error";
    } catch (const EOleException& e) {
        EXPECT_FALSE(e.Message().empty());
        // The message goes to the caller, so it must not carry the connection's password.
        EXPECT_EQ(e.Message().find(p.Password), AnsiString::npos);
    }
    // The rows that arrived stay (the client library may have buffered some more).
    EXPECT_GE(cds.RecordCount(), 100);
    EXPECT_LT(cds.RecordCount(), 20000);
    // Once the server is back, the next call makes the connection again.
    fb.Restart();
    // A second dataset on the same server object, so a correct count means that this object
    // connected anew.
    TClientDataSet again;
    again.SetAppServer(server);
    again.SetProviderName("K2");
    again.SetCommandText("SELECT COUNT(*) FROM R");
    again.Open();
    EXPECT_EQ(again.Fields()->Fields(0)->AsInteger(), 20000);
}

// A statement outside the client's transaction commits in one of the server's own, which holds
// no token: cut by the server's death, its commit fails as of unknown outcome, and stays unknown.
TEST(DataServerMode, AStatementsOwnCommitCutIsOfUnknownOutcome) {
    TFbTestServer fb;
    TFbConnectParams p;
    p.Database = fb.DatabaseName("own.fdb");
    p.Password = fb.Password();
    {
        TFbDatabase db;
        db.Create(p);
        db.ExecuteImmediate("CREATE TABLE SPINNING (ID INTEGER)");
        // The trigger runs at the commit of any transaction but spins just in one that has set
        // SPIN to '1'. It first writes a row in a transaction of its own, which other connections
        // can see, and then loops without end, so the commit is surely still running when the
        // server is killed.
        db.ExecuteImmediate(
            "CREATE TRIGGER SPIN_ON_COMMIT ON TRANSACTION COMMIT AS DECLARE I INTEGER = 0; BEGIN "
            "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'SPIN') = '1') THEN BEGIN "
            "IN AUTONOMOUS TRANSACTION DO INSERT INTO SPINNING VALUES (1); "
            "WHILE (1 = 1) DO I = 1 - I; END END");
    }
    auto* sql = new TSqlAppServer(p);
    ComPtr<IAppServer> server(sql);
    ComPtr<ICommitOutcome> outcome;
    ASSERT_EQ(server->QueryInterface(ICommitOutcome::IID(), outcome.PutVoid()), S_OK);
    HRESULT hr = S_OK;
    // The call does not come back while the trigger spins, so it needs its own thread, leaving
    // this one free to watch and to kill the server.
    std::thread runner([&] {
        Variant params = Null, owner;
        try {
            server->AS_Execute(u"W",
                               u"EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                               u"X = RDB$SET_CONTEXT('USER_TRANSACTION', 'SPIN', '1'); END",
                               params, owner);
        } catch (const EOleException& e) {
            hr = e.ErrorCode();
        }
    });
    {
        TFbDatabase watch;
        watch.Open(p);
        int polls = 0;
        // A found row ends the loop before polls is raised, so polls reaches 4000 just when the
        // wait has failed, after some 20 seconds of sleeping.
        while (FbRows(watch, "SELECT COUNT(*) FROM SPINNING")[0][0].AsInteger() == 0 &&
               ++polls < 4000)
            Sleep(5);
        EXPECT_LT(polls, 4000) << "the commit never ran its trigger";
        // The kill comes even after a failed wait. Without it the runner would stay in its call
        // and the join below would not return.
        fb.Kill();
    }
    // The runner writes hr, so it is read after the join and not before.
    runner.join();
    EXPECT_EQ(hr, FB_E_COMMIT_UNKNOWN) << std::hex << hr;
    fb.Restart();
    EXPECT_EQ(outcome->CommitOutcome(), -1);
    Variant params = Null, owner;
    server->AS_Execute(u"W", u"INSERT INTO SPINNING VALUES (2)", params,
                       owner);  // a new connection
    // A later statement that succeeds must not change the answer about the earlier commit.
    EXPECT_EQ(outcome->CommitOutcome(), -1);
}

// The server dies inside a client transaction: the transaction stays open to the caller until
// it ends it; its Commit, once the server is back, says the transaction was lost, and the
// next transaction runs on a new connection.
TEST(DataServerMode, ATransactionLostWithItsConnectionIsReportedAtItsEnd) {
    struct {
        const char* name;
        bool commit;
    } cases[] = {{"commit", true}, {"rollback", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFbTestServer fb;
        TFbConnectParams p;
        p.Database = fb.DatabaseName("lost.fdb");
        p.Password = fb.Password();
        {
            TFbDatabase db;
            db.Create(p);
            db.ExecuteImmediate("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)");
        }
        ComPtr<IAppServer> server(new TSqlAppServer(p));
        ComPtr<IDBSupport> dbs;
        ASSERT_EQ(server->QueryInterface(IDBSupport::IID(), dbs.PutVoid()), S_OK);
        dbs->StartTransaction(0);
        Variant params = Null, owner;
        server->AS_Execute(u"W", u"INSERT INTO T (ID) VALUES (1)", params, owner);
        fb.Kill();
        // The connection is gone, so the statement fails, and it must not quietly run on a new
        // connection outside the caller's transaction.
        EXPECT_THROW(server->AS_Execute(u"W", u"INSERT INTO T (ID) VALUES (2)", params, owner),
                     EOleException);
        EXPECT_TRUE(dbs->InTransaction());
        fb.Restart();
        if (c.commit) {
            try {
                // The caller has to learn that its work is gone, so Commit raises even though the
                // server is back. RollBack in the other case asks for just what has happened and
                // passes without an error.
                dbs->Commit();
                ADD_FAILURE() << "a lost transaction committed";
            } catch (const EOleException& e) {
                EXPECT_NE(e.Message().find("transaction was rolled back"), AnsiString::npos)
                    << e.Message();
            }
        } else {
            dbs->RollBack();
        }
        EXPECT_FALSE(dbs->InTransaction());
        dbs->StartTransaction(0);
        server->AS_Execute(u"W", u"INSERT INTO T (ID) VALUES (3)", params, owner);
        dbs->Commit();
        TFbDatabase check;
        check.Open(p);
        // Row 1 was lost with the old connection and row 2 was not written, so the list of IDs is
        // the single 3 from the new transaction.
        EXPECT_EQ(FbRows(check, "SELECT LIST(ID) FROM T")[0][0].AsString(), "3");
    }
}

// The server dies while a commit runs (a commit trigger keeps it busy until then). The commit
// reports its outcome as unknown, leaves no transaction open, and once the server is back the
// data server tells from the token whether the transaction landed; the connection is made
// again for the next call.
TEST(DataServerMode, ACommitCutByTheServersDeathTellsItsOutcomeLater) {
    struct {
        const char* name;
        bool landed;  // the token is in the table when the server is back, as a landed commit
                      // leaves it
    } cases[] = {{"the commit did not land", false}, {"the commit landed", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFbTestServer fb;
        TFbConnectParams p;
        p.Database = fb.DatabaseName("commit.fdb");
        p.Password = fb.Password();
        {
            TFbDatabase db;
            db.Create(p);
            db.ExecuteImmediate("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)");
            db.ExecuteImmediate("CREATE TABLE SPINNING (ID INTEGER)");
            // It says so (in a transaction of its own) before it spins.
            db.ExecuteImmediate(
                "CREATE TRIGGER SPIN_ON_COMMIT ON TRANSACTION COMMIT AS DECLARE I INTEGER = 0; "
                "BEGIN "
                "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'SPIN') = '1') THEN BEGIN "
                "IN AUTONOMOUS TRANSACTION DO INSERT INTO SPINNING VALUES (1); "
                "WHILE (1 = 1) DO I = 1 - I; END END");
        }
        auto* sql = new TSqlAppServer(p);
        ComPtr<IAppServer> server(sql);
        ComPtr<IDBSupport> dbs;
        ASSERT_EQ(server->QueryInterface(IDBSupport::IID(), dbs.PutVoid()), S_OK);
        ComPtr<ICommitOutcome> outcome;
        ASSERT_EQ(server->QueryInterface(ICommitOutcome::IID(), outcome.PutVoid()), S_OK);

        // The token goes in as the last statement before the commit.
        AnsiString token;
        // The hook sees the text of the statements and catches the token on its way to the
        // database. It holds a reference to a local variable and is set for the whole process, so
        // it has to be taken off again before token goes out of scope.
        SetStatementFaultHook([&](const AnsiString& text) {
            size_t at = text.find("ZV$COMMIT_TOKENS (TOKEN) VALUES ('");
            // The text searched for is 34 characters long, so the token starts at at + 34, and its
            // 32 characters follow. The search text and the 34 must change together.
            if (at != AnsiString::npos) token = text.substr(at + 34, 32);
        });
        dbs->StartTransaction(0);
        Variant params = Null, owner;
        server->AS_Execute(u"W", u"INSERT INTO T (ID) VALUES (1)", params, owner);
        // The mark belongs to this transaction alone, so its commit will spin, while those of the
        // watching connection and of the later transactions run through.
        server->AS_Execute(u"W",
                           u"EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                           u"X = RDB$SET_CONTEXT('USER_TRANSACTION', 'SPIN', '1'); END",
                           params, owner);
        HRESULT hr = S_OK;
        AnsiString message;
        // Commit blocks in the trigger until the server dies, so it runs beside the thread that
        // watches and kills.
        std::thread committer([&] {
            try {
                dbs->Commit();
            } catch (const EOleException& e) {
                hr = e.ErrorCode();
                message = e.Message();
            }
        });
        // Another connection sees the commit trigger running; then the server goes.
        {
            TFbDatabase watch;
            watch.Open(p);
            const AnsiString busy = "SELECT COUNT(*) FROM SPINNING";
            int polls = 0;
            while (FbRows(watch, busy)[0][0].AsInteger() == 0 && ++polls < 4000) Sleep(5);
            EXPECT_LT(polls, 4000) << "the commit never ran its trigger";
            fb.Kill();
        }
        // The thread writes hr and message, and the hook may set token from it, so all three are
        // read after the join.
        committer.join();
        SetStatementFaultHook(nullptr);
        EXPECT_EQ(hr, FB_E_COMMIT_UNKNOWN) << std::hex << hr;
        EXPECT_EQ(message, "the outcome of the commit is unknown");
        EXPECT_FALSE(dbs->InTransaction());
        ASSERT_EQ(token.size(), 32u);
        EXPECT_EQ(outcome->CommitOutcome(), -1);  // the server is still away

        fb.Restart();
        {
            TFbDatabase db;
            db.Open(p);
            // The killed commit cannot have landed, so the test writes by hand what a landed one
            // would have left: the token and the row. In the other case neither is there, and the
            // missing token means 0.
            if (c.landed) {
                db.ExecuteImmediate("INSERT INTO ZV$COMMIT_TOKENS (TOKEN) VALUES ('" + token +
                                    "')");
                db.ExecuteImmediate("INSERT INTO T (ID) VALUES (1)");
            }
        }
        EXPECT_EQ(outcome->CommitOutcome(), c.landed ? 1 : 0);
        EXPECT_EQ(outcome->CommitOutcome(), c.landed ? 1 : 0);  // asked again: the same answer
        // The next calls run on the new connection; the row is there exactly when it landed.
        dbs->StartTransaction(0);
        EXPECT_TRUE(dbs->InTransaction());
        server->AS_Execute(u"W", u"INSERT INTO T (ID) VALUES (2)", params, owner);
        dbs->Commit();
        EXPECT_FALSE(dbs->InTransaction());
        TFbDatabase check;
        check.Open(p);
        // Row 2 from the new transaction is there in both cases, and row 1 just when the commit
        // counts as landed: 2 rows or 1.
        EXPECT_EQ(FbRows(check, "SELECT COUNT(*) FROM T")[0][0].AsInteger(), c.landed ? 2 : 1);
        EXPECT_EQ(FbRows(check, "SELECT COUNT(*) FROM T WHERE ID = 2")[0][0].AsInteger(), 1);
    }
}
