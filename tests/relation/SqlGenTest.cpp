// The SQL statement generator: SELECT text in, insert, update, delete and refresh statements
// out, each prepared on a Firebird database whose tables match the SELECT.
#include <gtest/gtest.h>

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
    return "leak:libfbclient.so\nleak:libEngine12.so\nleak:libicuuc.so\nleak:libicui18n.so\n";
}

namespace {

// The dataset whose fields the generated statements write: every column of T by its
// output name, SECRET hidden from the provider, RO without the in-update flag.
class TGenDataSet : public TArrayDataSet {
public:
    TGenDataSet() {
        for (const char* name : {"ID", "NAME", "TITLE", "KOD", "A", "B", "UID", "Id", "CNT"}) Add(name, {pfInUpdate, pfInWhere});
        Add("SECRET", {pfInUpdate, pfHidden});
        Add("RO", {pfInWhere});
    }
    void Add(const char* name, TProviderFlags flags) {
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
    std::string r;
    for (size_t i = 0; i < sql.size();) {
        if (sql[i] == '\'') {
            size_t j = sql.find('\'', i + 1);
            j = j == std::string::npos ? sql.size() : j + 1;
            r += sql.substr(i, j - i);
            i = j;
        } else if (sql[i] == '~') {
            size_t j = i + 1;
            while (j < sql.size() && (isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_')) ++j;
            std::string name = sql.substr(i + 1, j - i - 1);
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
    bool LogRec(TLogMessage* msg) override {
        Lines.push_back({AnsiString(msg->Text, msg->TextLen), msg->Level});
        return true;
    }
    std::vector<std::pair<AnsiString, Integer>> Lines;
};

class SqlGen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TTempDir();
        db_ = new TFbDatabase();
        TFbConnectParams p;
        p.Database = dir_->File("sqlgen.fdb");
        db_->Create(p);
        db_->ExecuteImmediate(
            "create table T (ID integer not null primary key, NAME varchar(40), UID integer, "
            "CODE integer, A integer, B integer, SECRET integer, RO integer)");
        db_->ExecuteImmediate("create table U (ID integer not null primary key, TITLE varchar(40), VID integer)");
        db_->ExecuteImmediate("create table V (ID integer not null primary key, NOTE varchar(40))");
        db_->ExecuteImmediate("insert into T (ID, NAME) values (1, 'one')");
        db_->ExecuteImmediate("insert into T (ID, NAME) values (2, 'two')");
        db_->ExecuteImmediate("insert into T (ID, NAME) values (3, 'three')");
        db_->ExecuteImmediate("insert into T (ID, NAME) values (4, 'four')");
    }
    static void TearDownTestSuite() {
        delete db_;
        delete dir_;
    }
    // "" when the engine prepares the statement (macros as parameters), else its text.
    static std::string Prepare(const AnsiString& sql) {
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

const TGenCase kGenCases[] = {
    {"join_with_aliases", "ID", "select t.ID, t.NAME, u.TITLE from T t join U u on u.ID = t.UID", "T", "t",
     "ID=ID|NAME=NAME",
     "insert into T\r\n  (ID, NAME)\r\nvalues\r\n  (~ID, ~NAME)",
     "update T set \r\nID = ~ID,\r\nNAME = ~NAME\r\nwhere\r\n(ID ~EQ_OLD_ID)",
     "delete from T\r\nwhere\r\n(ID = ~ID)",
     "SELECT t.ID, t.NAME, u.TITLE FROM T t \r\n LEFT OUTER JOIN U u ON u.ID = t.UID WHERE (t.ID = ~ID)"},
    {"key_by_alias", "KOD", "select t.CODE as KOD, t.NAME from T t", "T", "t", "KOD=CODE|NAME=NAME",
     "insert into T\r\n  (CODE, NAME)\r\nvalues\r\n  (~KOD, ~NAME)",
     "update T set \r\nCODE = ~KOD,\r\nNAME = ~NAME\r\nwhere\r\n(CODE ~EQ_OLD_KOD)",
     "delete from T\r\nwhere\r\n(CODE = ~KOD)",
     "SELECT t.CODE as KOD, t.NAME FROM T t WHERE (t.CODE = ~KOD)"},
    {"two_keys_reversed", "A;B", "select t.A, t.B, t.NAME from T t", "T", "t", "B=B|A=A|NAME=NAME",
     "insert into T\r\n  (B, A, NAME)\r\nvalues\r\n  (~B, ~A, ~NAME)",
     "update T set \r\nB = ~B,\r\nA = ~A,\r\nNAME = ~NAME\r\nwhere\r\n(B ~EQ_OLD_B) and\r\n(A ~EQ_OLD_A)",
     "delete from T\r\nwhere\r\n(B = ~B) and\r\n(A = ~A)",
     "SELECT t.A, t.B, t.NAME FROM T t WHERE (t.B = ~B) and (t.A = ~A)"},
    {"hidden_and_not_in_update_skipped", "ID", "select t.ID, t.NAME, t.SECRET, t.RO from T t", "T", "t",
     "ID=ID|NAME=NAME|SECRET=SECRET|RO=RO",
     "insert into T\r\n  (ID, NAME)\r\nvalues\r\n  (~ID, ~NAME)",
     "update T set \r\nID = ~ID,\r\nNAME = ~NAME\r\nwhere\r\n(ID ~EQ_OLD_ID)",
     "delete from T\r\nwhere\r\n(ID = ~ID)",
     "SELECT t.ID, t.NAME, t.SECRET, t.RO FROM T t WHERE (t.ID = ~ID)"},
    {"key_not_in_update_still_key", "RO", "select t.RO, t.NAME from T t", "T", "t", "RO=RO|NAME=NAME",
     "insert into T\r\n  (NAME)\r\nvalues\r\n  (~NAME)",
     "update T set \r\nNAME = ~NAME\r\nwhere\r\n(RO ~EQ_OLD_RO)",
     "delete from T\r\nwhere\r\n(RO = ~RO)",
     "SELECT t.RO, t.NAME FROM T t WHERE (t.RO = ~RO)"},
    {"unqualified", "ID", "select ID, NAME from T", "T", "", "ID=ID|NAME=NAME",
     "insert into T\r\n  (ID, NAME)\r\nvalues\r\n  (~ID, ~NAME)",
     "update T set \r\nID = ~ID,\r\nNAME = ~NAME\r\nwhere\r\n(ID ~EQ_OLD_ID)",
     "delete from T\r\nwhere\r\n(ID = ~ID)",
     "SELECT ID, NAME FROM T WHERE (ID = ~ID)"},
    {"table_name_as_qualifier", "ID", "select T.ID, T.NAME from T", "T", "T", "ID=ID|NAME=NAME",
     "insert into T\r\n  (ID, NAME)\r\nvalues\r\n  (~ID, ~NAME)",
     "update T set \r\nID = ~ID,\r\nNAME = ~NAME\r\nwhere\r\n(ID ~EQ_OLD_ID)",
     "delete from T\r\nwhere\r\n(ID = ~ID)",
     "SELECT T.ID, T.NAME FROM T WHERE (T.ID = ~ID)"},
    {"key_letter_case", "id", "select t.Id, t.NAME from T t", "T", "t", "Id=Id|NAME=NAME",
     "insert into T\r\n  (Id, NAME)\r\nvalues\r\n  (~Id, ~NAME)",
     "update T set \r\nId = ~Id,\r\nNAME = ~NAME\r\nwhere\r\n(Id ~EQ_OLD_Id)",
     "delete from T\r\nwhere\r\n(Id = ~Id)",
     "SELECT t.Id, t.NAME FROM T t WHERE (t.Id = ~Id)"},
    {"unused_join_dropped", "ID", "select t.ID, t.NAME from T t inner join U u on u.ID = t.UID", "T", "t",
     "ID=ID|NAME=NAME",
     "insert into T\r\n  (ID, NAME)\r\nvalues\r\n  (~ID, ~NAME)",
     "update T set \r\nID = ~ID,\r\nNAME = ~NAME\r\nwhere\r\n(ID ~EQ_OLD_ID)",
     "delete from T\r\nwhere\r\n(ID = ~ID)",
     "SELECT t.ID, t.NAME FROM T t WHERE (t.ID = ~ID)"},
    {"nested_joins_all_outer", "ID",
     "select t.ID, u.TITLE, v.NOTE from T t join U u on u.ID = t.UID join V v on v.ID = u.VID", "T", "t",
     "ID=ID",
     "insert into T\r\n  (ID)\r\nvalues\r\n  (~ID)",
     "update T set \r\nID = ~ID\r\nwhere\r\n(ID ~EQ_OLD_ID)",
     "delete from T\r\nwhere\r\n(ID = ~ID)",
     "SELECT t.ID, u.TITLE, v.NOTE FROM T t \r\n LEFT OUTER JOIN U u ON u.ID = t.UID \r\n LEFT OUTER JOIN V v ON "
     "v.ID = u.VID WHERE (t.ID = ~ID)"},
    {"key_on_right_of_join", "ID", "select u.ID, u.TITLE, t.NAME from T t join U u on u.ID = t.UID", "U", "u",
     "ID=ID|TITLE=TITLE",
     "insert into U\r\n  (ID, TITLE)\r\nvalues\r\n  (~ID, ~TITLE)",
     "update U set \r\nID = ~ID,\r\nTITLE = ~TITLE\r\nwhere\r\n(ID ~EQ_OLD_ID)",
     "delete from U\r\nwhere\r\n(ID = ~ID)",
     "SELECT u.ID, u.TITLE, t.NAME FROM T t \r\n LEFT OUTER JOIN U u ON u.ID = t.UID WHERE (u.ID = ~ID)"},
    {"where_and_order_left_out", "ID", "select t.ID, t.NAME from T t where t.NAME > 'a' order by t.NAME", "T", "t",
     "ID=ID|NAME=NAME",
     "insert into T\r\n  (ID, NAME)\r\nvalues\r\n  (~ID, ~NAME)",
     "update T set \r\nID = ~ID,\r\nNAME = ~NAME\r\nwhere\r\n(ID ~EQ_OLD_ID)",
     "delete from T\r\nwhere\r\n(ID = ~ID)",
     "SELECT t.ID, t.NAME FROM T t WHERE (t.ID = ~ID)"},
    {"group_by_kept", "ID", "select t.ID, count(*) as CNT from T t group by t.ID", "T", "t", "ID=ID",
     "insert into T\r\n  (ID)\r\nvalues\r\n  (~ID)",
     "update T set \r\nID = ~ID\r\nwhere\r\n(ID ~EQ_OLD_ID)",
     "delete from T\r\nwhere\r\n(ID = ~ID)",
     "SELECT t.ID, count(*) as CNT FROM T t WHERE (t.ID = ~ID) GROUP BY t.ID"},
};

TEST_F(SqlGen, StatementsFromSelect) {
    TGenDataSet ds;
    for (const TGenCase& c : kGenCases) {
        SCOPED_TRACE(c.Name);
        TSqlGen gen(&ds, c.Keys);
        gen.SetSQL(skSelect, c.Select);
        ASSERT_TRUE(gen.Done().Contains(skSelect));
        EXPECT_EQ(gen.UpdateTable(), c.Table);
        EXPECT_EQ(gen.KeyQualifier(), c.Qualifier);
        AnsiString fields;
        for (Integer i = 0; i < gen.Fields().Count(); ++i) fields += (i ? "|" : "") + gen.Fields().Strings(i);
        EXPECT_EQ(fields, c.FieldList);
        EXPECT_EQ(gen.GetSQL(skInsert), c.Insert);
        EXPECT_EQ(gen.GetSQL(skUpdate), c.Update);
        EXPECT_EQ(gen.GetSQL(skDelete), c.Delete);
        EXPECT_EQ(gen.GetSQL(skRefresh), c.Refresh);
        EXPECT_EQ(Prepare(c.Select), "");
        for (TSQLKind k : {skSelect, skInsert, skUpdate, skDelete, skRefresh})
            EXPECT_EQ(Prepare(gen.GetSQL(k)), "") << int(k) << ": " << gen.GetSQL(k);
        gen.SetMultiRefresh(true);
        EXPECT_EQ(Prepare(gen.GetSQL(skRefresh)), "") << gen.GetSQL(skRefresh);
    }
}

}  // namespace
