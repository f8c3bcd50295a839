// Every regenerated statement of the round-trip table prepares on Firebird 3 (embedded),
// the server of the library's hosts. The named parameters go to the engine as "?", as the
// data server passes them.
#include "FbPrepare.h"
#include "SqlCases.h"
#include "data/cSqlParser.h"

// The check needs the engine: a build without the client fails here, it does not pass.
const char* const kNoClient =
    "the Firebird client is not installed (packages libfbclient2, firebird-dev, "
    "firebird3.0-server-core; scripts/deps.sh test installs them)";

TEST(SqlFirebird, RegeneratedStatementsPrepare) {
    ASSERT_TRUE(TFbTestDb::Available()) << kNoClient;
    TTempDir dir;
    TFbTestDb db(dir.File("sql.fdb"));
    for (size_t i = 0; i < kSqlSchemaCount; ++i) db.Execute(kSqlSchema[i]);

    // The engine is a real check: it refuses what the tree must never write.
    EXPECT_NE(db.Prepare("SELECT a--1 FROM T"), "");
    EXPECT_EQ(db.Prepare("SELECT a- -1 FROM T"), "");

    size_t checked = 0;
    for (size_t i = 0; i < kSqlRoundTripCount; ++i) {
        const TSqlRoundTrip& r = kSqlRoundTrip[i];
        if (r.Firebird == fbNone) continue;
        // The input itself is Firebird SQL ...
        if (r.Firebird == fbBoth) {
            EXPECT_EQ(db.Prepare(PositionalParams(r.In)), "") << r.Name << " (input)";
        }
        // ... and so is what the tree writes.
        TDML d(nullptr, nullptr);
        d.SetText(r.In);
        AnsiString out = d.GetText();
        EXPECT_EQ(db.Prepare(PositionalParams(out)), "") << r.Name << ": " << out;
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}

// Conditions and values built through the accessors prepare with the meaning of their
// tree: the engine reads the text written for them.
TEST(SqlFirebird, BuiltNodesPrepare) {
    ASSERT_TRUE(TFbTestDb::Available()) << kNoClient;
    TTempDir dir;
    TFbTestDb db(dir.File("built.fdb"));
    for (size_t i = 0; i < kSqlSchemaCount; ++i) db.Execute(kSqlSchema[i]);
    for (size_t i = 0; i < kSqlBuiltCount; ++i) {
        AnsiString sql = BuiltStatement(kSqlBuilt[i], BuildNode(kSqlBuilt[i])->GetText());
        EXPECT_EQ(db.Prepare(sql), "") << kSqlBuilt[i].Name << ": " << sql;
    }
}

// What SqlOptim writes prepares too: its rewrites keep the statement Firebird's.
TEST(SqlFirebird, OptimisedStatementsPrepare) {
    ASSERT_TRUE(TFbTestDb::Available()) << kNoClient;
    TTempDir dir;
    TFbTestDb db(dir.File("optim.fdb"));
    for (size_t i = 0; i < kSqlSchemaCount; ++i) db.Execute(kSqlSchema[i]);
    for (size_t i = 0; i < kSqlOptimCount; ++i) {
        const TSqlOptimCase& r = kSqlOptim[i];
        EXPECT_EQ(db.Prepare(AnsiFromUtf8(r.In)), "") << r.Name << " (input)";
        AnsiString out;
        try {
            out = SqlOptim(AnsiFromUtf8(r.In), r.Fields, ":");
        } catch (const Exception& e) {
            ADD_FAILURE() << r.Name << ": " << e.what();
            continue;
        }
        EXPECT_EQ(db.Prepare(out), "") << r.Name << ": " << out;
    }
}

TEST(SqlFirebird, PositionalParams) {
    EXPECT_EQ(PositionalParams("a = :p and b = ':q' -- :r\n and c = :s1"),
              "a = ? and b = ':q' -- :r\n and c = ?");
}
