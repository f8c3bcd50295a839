// The SQL statement generator: SELECT text in, insert, update, delete and refresh statements
// out, each prepared on a Firebird database whose tables match the SELECT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/zvLog.h"
#include "platform/db/Fields.h"
#include "platform/server/FbClient.h"
#include "platform_db/ArrayDataSet.h"
#include "relation/uSqlGen.h"

// The client library and the engine keep process-wide caches (character set converters,
// ICU) until the process ends; they are not leaks of the code under test.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer calls this hook for its built-in suppression list, one pattern to a line. A
    // leak is dropped when a pattern matches a module, function or source file in its allocation
    // stack.
    return "leak:libfbclient.so\nleak:libEngine12.so\nleak:libicuuc.so\nleak:libicui18n.so\n";
}

namespace {

// The dataset whose fields the generated statements write: every column of T by its
// output name, SECRET hidden from the provider, RO without the in-update flag.
class TGenDataSet : public TArrayDataSet {
public:
    TGenDataSet() {
        // These are output names, not table columns: KOD is the name CODE gets in one SELECT, and
        // TITLE comes from table U. CNT carries the update flag too, yet the count(*) case expects
        // it in no insert or update, because an expression never enters the generator's field
        // list.
        for (const char* name : {"ID", "NAME", "TITLE", "KOD", "A", "B", "UID", "Id", "CNT"})
            Add(name, {pfInUpdate, pfInWhere});
        // SECRET keeps pfInUpdate, so pfHidden alone must be what keeps it out of insert and
        // update. RO tests the other reason, a field that simply lacks pfInUpdate.
        Add("SECRET", {pfInUpdate, pfHidden});
        Add("RO", {pfInWhere});
    }
    void Add(const char* name, TProviderFlags flags) {
        // The first field added under a name wins, and its flags are not replaced by a later Add.
        if (FindField(name)) return;
        TIntegerField* f = new TIntegerField(this);
        f->SetFieldName(name);
        f->SetProviderFlags(flags);
        f->SetDataSet(this);
    }
};

// The statement as the static dataset sends it: each "~Name" macro a parameter, and
// "~EQ_OLD_Name" the comparison with a non-null previous value.
std::string MacrosToParams(const std::string& sql) {
    // One pass from left to right, each branch moving i past what it consumed. For example "(ID
    // ~EQ_OLD_ID)" becomes "(ID = ?)" and "(~ID, ~NAME)" becomes "(?, ?)".
    std::string r;
    for (size_t i = 0; i < sql.size();) {
        // A quoted literal is copied whole, so a "~" inside it stays text. A doubled quote needs
        // no special case: 'it''s' is copied as two literals that touch, 'it' and then 's'.
        if (sql[i] == '\'') {
            size_t j = sql.find('\'', i + 1);
            // An unclosed quote takes the rest of the text. The test for npos must come before the
            // addition, since npos + 1 wraps to 0 and would send the scan back to the start.
            j = j == std::string::npos ? sql.size() : j + 1;
            r += sql.substr(i, j - i);
            i = j;
        } else if (sql[i] == '~') {
            size_t j = i + 1;
            // The cast is needed because isalnum is undefined for negative values, which a plain
            // char can hold for bytes above 127.
            while (j < sql.size() && (isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_'))
                ++j;
            std::string name = sql.substr(i + 1, j - i - 1);
            // rfind with position 0 can only match at the start, so this is a prefix test. The "="
            // has to be supplied here because the generated text holds none before an EQ_OLD_
            // macro, unlike "ID = ~ID" in a delete.
            r += name.rfind("EQ_OLD_", 0) == 0 ? "= ?" : "?";
            i = j;
        } else {
            r += sql[i++];
        }
    }
    return r;
}

// Captures the records of the application log.
class TCaptureLog : public TCustomLog {
public:
    // The text is taken by its length, not up to a terminator. The level is kept beside it so a
    // test can check both.
    bool LogRec(TLogMessage* msg) override {
        Lines.push_back({AnsiString(msg->Text, msg->TextLen), msg->Level});
        return true;
    }
    std::vector<std::pair<AnsiString, Integer>> Lines;
};

// Tests of this fixture share one database, made once for the suite. They only prepare statements
// or run selects on it, so the four rows of T stay as inserted; a test that writes would change
// what the others read.
class SqlGen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TTempDir();
        db_ = new TFbDatabase();
        TFbConnectParams p;
        p.Database = dir_->File("sqlgen.fdb");
        db_->Create(p);
        // UID leads to U.ID, and U.VID below leads to V.ID, which gives the join cases their chain
        // of three tables. The names must match those in the SELECTs, since the engine checks each
        // column when it prepares a statement.
        db_->ExecuteImmediate(
            "create table T (ID integer not null primary key, NAME varchar(40), UID integer, "
            "CODE integer, A integer, B integer, SECRET integer, RO integer)");
        db_->ExecuteImmediate(
            "create table U (ID integer not null primary key, TITLE varchar(40), VID integer)");
        db_->ExecuteImmediate("create table V (ID integer not null primary key, NOTE varchar(40))");
        // MultiRefreshBindsEveryId relies on exactly the IDs 1 to 4 being present and on 99 being
        // absent.
        db_->ExecuteImmediate("insert into T (ID, NAME) values (1, 'one')");
        db_->ExecuteImmediate("insert into T (ID, NAME) values (2, 'two')");
        db_->ExecuteImmediate("insert into T (ID, NAME) values (3, 'three')");
        db_->ExecuteImmediate("insert into T (ID, NAME) values (4, 'four')");
    }
    static void TearDownTestSuite() {
        // The database object goes before the directory, because its file lies inside that
        // directory.
        delete db_;
        delete dir_;
    }
    // "" when the engine prepares the statement (macros as parameters), else its text.
    static std::string Prepare(const AnsiString& sql) {
        // The error text is returned rather than thrown so that a comparison with "" prints the
        // engine's own message when it fails. The statement is declared after the transaction and
        // is therefore destroyed before it.
        try {
            TFbTransaction tr(*db_, true);
            TFbStatement st(*db_);
            st.Prepare(tr, MacrosToParams(sql));
            return "";
        } catch (const Exception& e) {
            return e.Message();
        }
    }
    static inline TTempDir* dir_ = nullptr;
    static inline TFbDatabase* db_ = nullptr;
};

// Keys and Select are the input, with several keys separated by ";"; the members from Table on are
// the expected results. In the statements "~" marks a macro named after the output field, not
// after the column.
struct TGenCase {
    const char* Name;
    const char* Keys;
    const char* Select;
    const char* Table;
    const char* Qualifier;
    const char* FieldList;  // the field list, lines joined by "|"
    const char* Insert;
    const char* Update;
    const char* Delete;
    const char* Refresh;
};

// A field list entry reads output name = column, as in KOD=CODE, and columns of other tables are
// absent. Keys "A;B" come out as B, then A, ahead of NAME, and the where clauses follow that
// order. The refresh text turns inner joins into left outer ones, so a row without a partner is
// still found, and drops a join whose table no selected column uses. The SELECT's own where and
// order by are left out, while its group by is kept after the key condition.
const TGenCase kGenCases[] = {
    {"join_with_aliases", "ID", "select t.ID, t.NAME, u.TITLE from T t join U u on u.ID = t.UID",
     "T", "t", "ID=ID|NAME=NAME", "insert into T\r\n  (ID, NAME)\r\nvalues\r\n  (~ID, ~NAME)",
     "update T set \r\nID = ~ID,\r\nNAME = ~NAME\r\nwhere\r\n(ID ~EQ_OLD_ID)",
     "delete from T\r\nwhere\r\n(ID = ~ID)",
     "SELECT t.ID, t.NAME, u.TITLE FROM T t \r\n LEFT OUTER JOIN U u ON u.ID = t.UID WHERE (t.ID = "
     "~ID)"},
    {"key_by_alias", "KOD", "select t.CODE as KOD, t.NAME from T t", "T", "t", "KOD=CODE|NAME=NAME",
     "insert into T\r\n  (CODE, NAME)\r\nvalues\r\n  (~KOD, ~NAME)",
     "update T set \r\nCODE = ~KOD,\r\nNAME = ~NAME\r\nwhere\r\n(CODE ~EQ_OLD_KOD)",
     "delete from T\r\nwhere\r\n(CODE = ~KOD)",
     "SELECT t.CODE as KOD, t.NAME FROM T t WHERE (t.CODE = ~KOD)"},
    {"two_keys_reversed", "A;B", "select t.A, t.B, t.NAME from T t", "T", "t", "B=B|A=A|NAME=NAME",
     "insert into T\r\n  (B, A, NAME)\r\nvalues\r\n  (~B, ~A, ~NAME)",
     "update T set \r\nB = ~B,\r\nA = ~A,\r\nNAME = ~NAME\r\nwhere\r\n(B ~EQ_OLD_B) and\r\n(A "
     "~EQ_OLD_A)",
     "delete from T\r\nwhere\r\n(B = ~B) and\r\n(A = ~A)",
     "SELECT t.A, t.B, t.NAME FROM T t WHERE (t.B = ~B) and (t.A = ~A)"},
    {"hidden_and_not_in_update_skipped", "ID", "select t.ID, t.NAME, t.SECRET, t.RO from T t", "T",
     "t", "ID=ID|NAME=NAME|SECRET=SECRET|RO=RO",
     "insert into T\r\n  (ID, NAME)\r\nvalues\r\n  (~ID, ~NAME)",
     "update T set \r\nID = ~ID,\r\nNAME = ~NAME\r\nwhere\r\n(ID ~EQ_OLD_ID)",
     "delete from T\r\nwhere\r\n(ID = ~ID)",
     "SELECT t.ID, t.NAME, t.SECRET, t.RO FROM T t WHERE (t.ID = ~ID)"},
    {"key_not_in_update_still_key", "RO", "select t.RO, t.NAME from T t", "T", "t",
     "RO=RO|NAME=NAME", "insert into T\r\n  (NAME)\r\nvalues\r\n  (~NAME)",
     "update T set \r\nNAME = ~NAME\r\nwhere\r\n(RO ~EQ_OLD_RO)",
     "delete from T\r\nwhere\r\n(RO = ~RO)", "SELECT t.RO, t.NAME FROM T t WHERE (t.RO = ~RO)"},
    {"unqualified", "ID", "select ID, NAME from T", "T", "", "ID=ID|NAME=NAME",
     "insert into T\r\n  (ID, NAME)\r\nvalues\r\n  (~ID, ~NAME)",
     "update T set \r\nID = ~ID,\r\nNAME = ~NAME\r\nwhere\r\n(ID ~EQ_OLD_ID)",
     "delete from T\r\nwhere\r\n(ID = ~ID)", "SELECT ID, NAME FROM T WHERE (ID = ~ID)"},
    {"table_name_as_qualifier", "ID", "select T.ID, T.NAME from T", "T", "T", "ID=ID|NAME=NAME",
     "insert into T\r\n  (ID, NAME)\r\nvalues\r\n  (~ID, ~NAME)",
     "update T set \r\nID = ~ID,\r\nNAME = ~NAME\r\nwhere\r\n(ID ~EQ_OLD_ID)",
     "delete from T\r\nwhere\r\n(ID = ~ID)", "SELECT T.ID, T.NAME FROM T WHERE (T.ID = ~ID)"},
    {"key_letter_case", "id", "select t.Id, t.NAME from T t", "T", "t", "Id=Id|NAME=NAME",
     "insert into T\r\n  (Id, NAME)\r\nvalues\r\n  (~Id, ~NAME)",
     "update T set \r\nId = ~Id,\r\nNAME = ~NAME\r\nwhere\r\n(Id ~EQ_OLD_Id)",
     "delete from T\r\nwhere\r\n(Id = ~Id)", "SELECT t.Id, t.NAME FROM T t WHERE (t.Id = ~Id)"},
    {"unused_join_dropped", "ID", "select t.ID, t.NAME from T t inner join U u on u.ID = t.UID",
     "T", "t", "ID=ID|NAME=NAME", "insert into T\r\n  (ID, NAME)\r\nvalues\r\n  (~ID, ~NAME)",
     "update T set \r\nID = ~ID,\r\nNAME = ~NAME\r\nwhere\r\n(ID ~EQ_OLD_ID)",
     "delete from T\r\nwhere\r\n(ID = ~ID)", "SELECT t.ID, t.NAME FROM T t WHERE (t.ID = ~ID)"},
    {"nested_joins_all_outer", "ID",
     "select t.ID, u.TITLE, v.NOTE from T t join U u on u.ID = t.UID join V v on v.ID = u.VID", "T",
     "t", "ID=ID", "insert into T\r\n  (ID)\r\nvalues\r\n  (~ID)",
     "update T set \r\nID = ~ID\r\nwhere\r\n(ID ~EQ_OLD_ID)",
     "delete from T\r\nwhere\r\n(ID = ~ID)",
     "SELECT t.ID, u.TITLE, v.NOTE FROM T t \r\n LEFT OUTER JOIN U u ON u.ID = t.UID \r\n LEFT "
     "OUTER JOIN V v ON "
     "v.ID = u.VID WHERE (t.ID = ~ID)"},
    {"key_on_right_of_join", "ID", "select u.ID, u.TITLE, t.NAME from T t join U u on u.ID = t.UID",
     "U", "u", "ID=ID|TITLE=TITLE", "insert into U\r\n  (ID, TITLE)\r\nvalues\r\n  (~ID, ~TITLE)",
     "update U set \r\nID = ~ID,\r\nTITLE = ~TITLE\r\nwhere\r\n(ID ~EQ_OLD_ID)",
     "delete from U\r\nwhere\r\n(ID = ~ID)",
     "SELECT u.ID, u.TITLE, t.NAME FROM T t \r\n LEFT OUTER JOIN U u ON u.ID = t.UID WHERE (u.ID = "
     "~ID)"},
    {"where_and_order_left_out", "ID",
     "select t.ID, t.NAME from T t where t.NAME > 'a' order by t.NAME", "T", "t", "ID=ID|NAME=NAME",
     "insert into T\r\n  (ID, NAME)\r\nvalues\r\n  (~ID, ~NAME)",
     "update T set \r\nID = ~ID,\r\nNAME = ~NAME\r\nwhere\r\n(ID ~EQ_OLD_ID)",
     "delete from T\r\nwhere\r\n(ID = ~ID)", "SELECT t.ID, t.NAME FROM T t WHERE (t.ID = ~ID)"},
    {"group_by_kept", "ID", "select t.ID, count(*) as CNT from T t group by t.ID", "T", "t",
     "ID=ID", "insert into T\r\n  (ID)\r\nvalues\r\n  (~ID)",
     "update T set \r\nID = ~ID\r\nwhere\r\n(ID ~EQ_OLD_ID)",
     "delete from T\r\nwhere\r\n(ID = ~ID)",
     "SELECT t.ID, count(*) as CNT FROM T t WHERE (t.ID = ~ID) GROUP BY t.ID"},
};

TEST_F(SqlGen, StatementsFromSelect) {
    TGenDataSet ds;
    for (const TGenCase& c : kGenCases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own generator, so no cached statement or key can carry over from the
        // case before. The dataset is shared because nothing here changes its flags.
        TSqlGen gen(&ds, c.Keys);
        gen.SetSQL(skSelect, c.Select);
        // An ASSERT, because without a parsed SELECT the remaining checks would only repeat the
        // same failure. It ends the whole test, so later cases do not run.
        ASSERT_TRUE(gen.Done().Contains(skSelect));
        EXPECT_EQ(gen.UpdateTable(), c.Table);
        EXPECT_EQ(gen.KeyQualifier(), c.Qualifier);
        AnsiString fields;
        for (Integer i = 0; i < gen.Fields().Count(); ++i)
            fields += (i ? "|" : "") + gen.Fields().Strings(i);
        EXPECT_EQ(fields, c.FieldList);
        EXPECT_EQ(gen.GetSQL(skInsert), c.Insert);
        EXPECT_EQ(gen.GetSQL(skUpdate), c.Update);
        EXPECT_EQ(gen.GetSQL(skDelete), c.Delete);
        EXPECT_EQ(gen.GetSQL(skRefresh), c.Refresh);
        // The case's own SELECT is prepared first, which shows that the input fits the tables
        // before the generated texts are judged.
        EXPECT_EQ(Prepare(c.Select), "");
        for (TSQLKind k : {skSelect, skInsert, skUpdate, skDelete, skRefresh})
            EXPECT_EQ(Prepare(gen.GetSQL(k)), "") << int(k) << ": " << gen.GetSQL(k);
        // Switched on last, since it changes the refresh text compared above. Only preparation is
        // checked here; the exact list form is compared in MultiRefreshBindsEveryId.
        gen.SetMultiRefresh(true);
        EXPECT_EQ(Prepare(gen.GetSQL(skRefresh)), "") << gen.GetSQL(skRefresh);
    }
}

}  // namespace

namespace {

// Two kinds of failure share this table. A SELECT that parses but gives no usable key fails
// silently, while text refused during parsing also leaves one log record.
struct TNoGenCase {
    const char* Name;
    const char* Keys;
    const char* Select;
    const char* Logged;  // the start of the level-1 log record, "" for none
};

// Selects from which no statement can be written: every kind answers empty.
const TNoGenCase kNoGenCases[] = {
    {"key_missing", "ID", "select t.NAME from T t", ""},
    {"key_is_expression", "ID", "select t.ID + 0 as ID, t.NAME from T t", ""},
    {"key_is_negated_column", "ID", "select -t.ID as ID, t.NAME from T t", ""},
    {"key_is_literal", "ID", "select 1 as ID, t.NAME from T t", ""},
    {"second_key_other_qualifier", "ID;TITLE",
     "select t.ID, u.TITLE from T t join U u on u.ID = t.UID", ""},
    {"one_of_two_keys_twice", "A;B", "select t.A, t.A, t.NAME from T t", ""},
    {"qualifier_names_no_table", "ID", "select x.ID from T t", ""},
    {"parse_error", "ID", "select from T", "TSqlGen.SetSQL: "},
    {"procedure_in_from", "ID", "select p.ID from P(1) p", "TSqlGen.SetSQL: "},
    {"derived_table_in_from", "ID", "select d.ID from (select ID from T) d", "TSqlGen.SetSQL: "},
    {"empty_text", "ID", "", "TSqlGen.SetSQL: "},
};

TEST(SqlGenFailures, NothingGeneratedAndParseErrorsLogged) {
    TGenDataSet ds;
    // The capture is attached to the global AppLog, so it receives whatever is logged between
    // AddLog and RemoveLog, not just the generator's records.
    TCaptureLog* log = new TCaptureLog();
    log->AddRef();  // kept while the log holds it too
    ASSERT_NE(AppLog, nullptr);
    AppLog->AddLog(log);
    for (const TNoGenCase& c : kNoGenCases) {
        SCOPED_TRACE(c.Name);
        // Cleared for each case, so the count of one record below refers to this SELECT alone.
        log->Lines.clear();
        TSqlGen gen(&ds, c.Keys);
        gen.SetSQL(skSelect, c.Select);
        EXPECT_FALSE(gen.Done().Contains(skSelect));
        // No partial result is left either. With keys "A;B" and a SELECT that names t.A twice, two
        // matches of A do not stand in for the missing B, and the count is 0 rather than 1 or 2.
        EXPECT_EQ(gen.KeyCount(), 0);
        for (TSQLKind k : {skSelect, skInsert, skUpdate, skDelete, skRefresh})
            EXPECT_EQ(gen.GetSQL(k), "") << int(k);
        if (*c.Logged) {
            // This must be an ASSERT, because the next checks index Lines[0].
            ASSERT_EQ(log->Lines.size(), 1u);
            EXPECT_EQ(log->Lines[0].first.rfind(c.Logged, 0), 0u) << log->Lines[0].first;
            EXPECT_GT(log->Lines[0].first.size(),
                      strlen(c.Logged));  // the error's own text follows
            EXPECT_EQ(log->Lines[0].second, LogLevelError);
        } else {
            EXPECT_TRUE(log->Lines.empty());
        }
    }
    // Detached before the test gives up its own reference from AddRef. The pointer must not be
    // used after Release.
    AppLog->RemoveLog(log);
    log->Release();
}

TEST(SqlGenState, KeysCacheAndKinds) {
    TGenDataSet ds;
    const char* select = "select t.ID, t.NAME from T t";

    // Key names: given, else the provider's key fields, else "ID".
    EXPECT_EQ(TSqlGen(&ds, "A;B").KeyFields(), "A;B");
    // No field carries pfInKey at this point, so the dataset offers no key and the result is the
    // same as with no dataset at all.
    EXPECT_EQ(TSqlGen(&ds, "").KeyFields(), "ID");
    EXPECT_EQ(TSqlGen(nullptr, "").KeyFields(), "ID");
    // NAME and A become provider keys, and the expected "NAME;A" follows the order in which the
    // dataset's constructor added them.
    ds.FindField("NAME")->SetProviderFlags({pfInUpdate, pfInKey});
    ds.FindField("A")->SetProviderFlags({pfInKey});
    EXPECT_EQ(TSqlGen(&ds, "").KeyFields(), "NAME;A");
    EXPECT_EQ(TSqlGen(&ds, "B").KeyFields(), "B");
    // NAME gets its usual flags back for the insert texts below. A keeps pfInKey without effect,
    // because the generators that follow are given "ID" and given names win over flags.
    ds.FindField("NAME")->SetProviderFlags({pfInUpdate, pfInWhere});

    // Kinds other than skSelect are not taken.
    TSqlGen gen(&ds, "ID");
    // The call is ignored even though the text is a valid SELECT: nothing becomes done and no
    // insert text is stored.
    gen.SetSQL(skInsert, select);
    EXPECT_TRUE(gen.Done().Empty());
    EXPECT_EQ(gen.GetSQL(skInsert), "");
    gen.SetSQL(skSelect, select);
    const AnsiString insert = "insert into T\r\n  (ID, NAME)\r\nvalues\r\n  (~ID, ~NAME)";
    EXPECT_EQ(gen.Done(), TSQLKinds{skSelect});
    // A refresh text handed in from outside is ignored too, and the parsed SELECT survives it. The
    // text read back is written anew from the parsed form, hence the upper-case keywords.
    gen.SetSQL(skRefresh, "select 1 from V");
    EXPECT_EQ(gen.GetSQL(skSelect), "SELECT t.ID, t.NAME FROM T t");

    // Generated on first request and cached: a flag changed later shows only after SetSQL.
    EXPECT_EQ(gen.GetSQL(skInsert), insert);
    // Done grows by the one kind that was asked for; update, delete and refresh are still not
    // generated.
    EXPECT_EQ(gen.Done(), (TSQLKinds{skSelect, skInsert}));
    ds.FindField("NAME")->SetProviderFlags({pfInWhere});
    EXPECT_EQ(gen.GetSQL(skInsert), insert);
    // Even the same SELECT text empties the cache. Done falls back to skSelect, and the next
    // insert is built with the flags of that moment, so NAME is gone from it.
    gen.SetSQL(skSelect, select);
    EXPECT_EQ(gen.Done(), TSQLKinds{skSelect});
    EXPECT_EQ(gen.GetSQL(skInsert), "insert into T\r\n  (ID)\r\nvalues\r\n  (~ID)");
    ds.FindField("NAME")->SetProviderFlags({pfInUpdate, pfInWhere});

    // A new SELECT starts afresh; one that fails leaves nothing of the last.
    gen.SetSQL(skSelect, "select u.ID, u.TITLE from U u");
    EXPECT_EQ(gen.UpdateTable(), "U");
    EXPECT_EQ(gen.GetSQL(skDelete), "delete from U\r\nwhere\r\n(ID = ~ID)");
    // This SELECT parses but lacks the key ID, so the table U and the delete text of the previous
    // SELECT must both disappear.
    gen.SetSQL(skSelect, "select u.TITLE from U u");
    EXPECT_EQ(gen.UpdateTable(), "");
    EXPECT_EQ(gen.KeyQualifier(), "");
    EXPECT_EQ(gen.Fields().Count(), 0);
    EXPECT_TRUE(gen.Done().Empty());
    EXPECT_EQ(gen.GetSQL(skDelete), "");

    // Without a dataset nothing is written for insert and update; delete and refresh stand.
    TSqlGen bare(nullptr, "ID");
    // Insert and update take their columns from the dataset's field flags, which are missing here.
    // Delete and refresh need only the key and the parsed SELECT.
    bare.SetSQL(skSelect, select);
    EXPECT_EQ(bare.GetSQL(skInsert), "");
    EXPECT_EQ(bare.GetSQL(skUpdate), "");
    EXPECT_EQ(bare.GetSQL(skDelete), "delete from T\r\nwhere\r\n(ID = ~ID)");
    EXPECT_EQ(bare.GetSQL(skRefresh), "SELECT t.ID, t.NAME FROM T t WHERE (t.ID = ~ID)");

    // Without join completion the inner join stays and keeps its table.
    TSqlGen inner(&ds, "ID");
    // With completion on, this join would be dropped, since no selected column uses U. An inner
    // join also filters rows, so once it is left as it is, its table has to stay in both the
    // refresh and the select text.
    inner.SetJoinCompletion(false);
    inner.SetSQL(skSelect, "select t.ID from T t join U u on u.ID = t.UID");
    EXPECT_EQ(inner.GetSQL(skRefresh),
              "SELECT t.ID FROM T t \r\n INNER JOIN U u ON u.ID = t.UID WHERE (t.ID = ~ID)");
    EXPECT_EQ(inner.GetSQL(skSelect), "SELECT t.ID FROM T t \r\n INNER JOIN U u ON u.ID = t.UID");
}

// The multi-refresh statement compares the key with one bound parameter per ID.
TEST_F(SqlGen, MultiRefreshBindsEveryId) {
    TGenDataSet ds;
    TSqlGen gen(&ds, "ID");
    // The unused left join and the where clause are there to be dropped, so the refresh text
    // depends on the key alone.
    gen.SetSQL(skSelect,
               "select t.ID, t.NAME from T t left join U u on u.ID = t.UID where t.ID > 0");
    const AnsiString single = "SELECT t.ID, t.NAME FROM T t WHERE (t.ID = ~ID)";
    EXPECT_EQ(gen.GetSQL(skRefresh), single);
    EXPECT_TRUE(gen.Done().Contains(skRefresh));

    // Changing the mode discards the cached refresh text, so the next GetSQL builds it in the new
    // form without another SetSQL.
    gen.SetMultiRefresh(true);
    EXPECT_FALSE(gen.Done().Contains(skRefresh));
    AnsiString ids;
    // Builds "~_MultiID0, ~_MultiID1" and so on, with the separator before every item but the
    // first.
    for (Integer i = 0; i < SqlGenMultiIdCount; ++i)
        ids += (i ? ", ~_MultiID" : "~_MultiID") + IntToStr(i);
    const AnsiString multi = "SELECT t.ID, t.NAME FROM T t WHERE (t.ID in (" + ids + "))";
    EXPECT_EQ(gen.GetSQL(skRefresh), multi);
    EXPECT_EQ(MultiIdMacro(0), "_MultiID0");
    // The last index is the count less one, so this line also fixes the batch size at 100.
    // MultiIdMacro gives the name without the leading "~".
    EXPECT_EQ(MultiIdMacro(SqlGenMultiIdCount - 1), "_MultiID99");
    // The list form is the refresh statement's only: the others keep one key value.
    EXPECT_EQ(gen.GetSQL(skDelete), "delete from T\r\nwhere\r\n(ID = ~ID)");
    EXPECT_EQ(gen.GetSQL(skUpdate),
              "update T set \r\nID = ~ID,\r\nNAME = ~NAME\r\nwhere\r\n(ID ~EQ_OLD_ID)");
    // Switching there and back must give the first text again, so neither form leaves a trace in
    // the other.
    gen.SetMultiRefresh(false);
    EXPECT_EQ(gen.GetSQL(skRefresh), single);
    gen.SetMultiRefresh(true);

    // One transaction and one prepared statement serve all the batches below; only the bound
    // values change between runs.
    TFbTransaction tr(*db_, true);
    TFbStatement st(*db_);
    st.Prepare(tr, MacrosToParams(gen.GetSQL(skRefresh)));
    // The argument vectors below are sized by this constant, so the run is pointless if the engine
    // counts a different number of parameters.
    ASSERT_EQ(st.ParamCount(), SqlGenMultiIdCount);
    struct {
        const char* name;
        std::vector<Variant> ids;  // a short batch repeats its last ID
        std::vector<Integer> rows;
    } batches[] = {
        {"one", {Variant(2)}, {2}},
        {"three", {Variant(1), Variant(3), Variant(4)}, {1, 3, 4}},
        {"missing_id", {Variant(4), Variant(99)}, {4}},
        {"id_as_text", {Variant("3")}, {3}},
    };
    for (const auto& b : batches) {
        // Every slot is first filled with the batch's last ID, then the batch is copied over the
        // front. For 1, 3, 4 the values are 1, 3, 4 and then 97 more fours. Repeats in an IN list
        // do not repeat rows, so each row still comes back once. The batch must not be empty,
        // because back() needs an element.
        std::vector<Variant> args(SqlGenMultiIdCount, b.ids.back());
        std::copy(b.ids.begin(), b.ids.end(), args.begin());
        st.Execute(tr, args);
        std::vector<Integer> got;
        std::vector<Variant> row;
        while (st.Fetch(row)) got.push_back(row[0].AsInteger());
        // The statement has no ORDER BY, so the engine may return the rows in any order; sorting
        // makes the comparison stable.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, b.rows) << b.name;
    }
    // An ID text carrying SQL stays a value: it is refused as a number.
    std::vector<Variant> args(SqlGenMultiIdCount, Variant("1) or (1 = 1"));
    EXPECT_THROW(st.Execute(tr, args), Exception);
}

// The refresh statement is read back through the tree with "~" as the parameter character:
// a ":" parameter the SELECT carries into it is refused there with the tree's error rather
// than sent on half-read. The statements that do not carry the select list stand.
TEST(SqlGenState, ColonParameterInSelectListRefusedAtRefresh) {
    // No dataset is needed, because delete and refresh do not look at field flags.
    TSqlGen gen(nullptr, "ID");
    gen.SetSQL(skSelect, "select t.ID, :X as P from T t");
    EXPECT_EQ(gen.GetSQL(skDelete), "delete from T\r\nwhere\r\n(ID = ~ID)");
    EXPECT_THROW(gen.GetSQL(skRefresh), EParserExError);
    // A refresh that threw is not marked as done, so no half-built text is cached.
    EXPECT_FALSE(gen.Done().Contains(skRefresh));
    // Here the ":" parameter stands in the where clause, which the refresh leaves out. It never
    // reaches the second reading, and the same generator works again after the earlier error.
    gen.SetSQL(skSelect, "select t.ID from T t where t.A = :A");
    EXPECT_EQ(gen.GetSQL(skRefresh), "SELECT t.ID FROM T t WHERE (t.ID = ~ID)");
}

}  // namespace
