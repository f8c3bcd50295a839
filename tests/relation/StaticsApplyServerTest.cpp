// Writing a static set's cached changes back through the application-server query manager
// and the data server, on a real Firebird database: the statements each change runs (their
// texts, as the set hands them on), and what reached the table in which order with which
// values (a trigger logs every row it touches). A section whose every macro binds a field is
// expanded once per apply and bound again for each record; each case runs a second time
// with OnGetSQLParameter assigned (it answers nothing), which expands every record anew, and
// both runs must agree.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/FbServer.h"
#include "data/MidasQMan.h"
#include "platform/server/DataServer.h"
#include "platform/server/FbClient.h"
#include "relation/StaticsSave.h"

namespace {

const char* const kPump = "[PumpData]\r\n{SELECT N, NAME FROM T ORDER BY N}\r\n";
const char* const kInsert =
    "[InsertData]\r\n$R 1\r\n{INSERT INTO T (N, NAME) VALUES (~N, ~NAME)}\r\n";
const char* const kModify =
    "[ModifyData]\r\n$R 1\r\n{UPDATE T SET NAME = ~NAME WHERE N = ~OLD_N}\r\n";
const char* const kDelete = "[DeleteData]\r\n$R 1\r\n{DELETE FROM T WHERE N = ~OLD_N}\r\n";

std::string Rows(TFbDatabase& Db, const char* Sql) {
    std::string out;
    for (const std::vector<Variant>& row : FbRows(Db, Sql)) {
        std::string line;
        for (const Variant& v : row)
            line += (line.empty() ? "" : " ") + (VarIsNull(v) ? "-" : VarToStr(v));
        out += (out.empty() ? "" : ";") + line;
    }
    return out;
}

// A database with T holding 1 R1, 2 R2, 3 null, 4 R4, 5 null, a trigger logging each row
// T's statements touch, and a static set over T through the data server.
struct TServerApply {
    TTempDir Dir;
    TFbConnectParams Params;
    TFbDatabase Db;
    ComPtr<IAppServer> Server;
    std::unique_ptr<TMidasQueryManager> Manager;
    std::unique_ptr<TStaticSet> Set;
    std::vector<std::string> Texts;  // the statements in the order the set ran them

    explicit TServerApply(const std::string& Script, bool General) {
        Params.Database = Dir.File("apply.fdb");
        Db.Create(Params);
        Db.ExecuteImmediate("CREATE TABLE T (N INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
        Db.ExecuteImmediate(
            "CREATE TABLE LOG (SEQ INTEGER, OP CHAR(1), OLD_N INTEGER, NEW_N INTEGER, OLD_NAME "
            "VARCHAR(20), NEW_NAME VARCHAR(20))");
        Db.ExecuteImmediate("CREATE SEQUENCE G_LOG");
        Db.ExecuteImmediate(
            "CREATE TRIGGER T_LOG FOR T AFTER INSERT OR UPDATE OR DELETE AS BEGIN INSERT INTO "
            "LOG VALUES (NEXT VALUE FOR G_LOG, CASE WHEN INSERTING THEN 'I' WHEN UPDATING THEN "
            "'U' ELSE 'D' END, OLD.N, NEW.N, OLD.NAME, NEW.NAME); END");
        Db.ExecuteImmediate(
            "INSERT INTO T SELECT 1, 'R1' FROM RDB$DATABASE UNION ALL SELECT 2, 'R2' FROM "
            "RDB$DATABASE UNION ALL SELECT 3, NULL FROM RDB$DATABASE UNION ALL SELECT 4, 'R4' "
            "FROM RDB$DATABASE UNION ALL SELECT 5, NULL FROM RDB$DATABASE");
        Db.ExecuteImmediate("DELETE FROM LOG");
        Server = ComPtr<IAppServer>(new TSqlAppServer(Params));
        Manager = std::make_unique<TMidasQueryManager>(nullptr);
        Manager->SetAppServer(Server);
        Manager->SetFailOnError(true);
        Set = std::make_unique<TStaticSet>(nullptr);
        Set->SetQueryManager(Manager.get());
        Set->SQLScript()->SetText(Script);
        TStaticDataOptions o = Set->Options();
        o << sdoUseTransaction;
        Set->SetOptions(o);
        Set->Open();
        Set->SetCachedUpdates(true);
        Set->OnProcessSection = [this](TStaticSet*, TSwapDataStatus, Integer, AnsiString& Text,
                                       Pointer) {
            Texts.push_back(Text);
            return true;
        };
        if (General) Set->OnGetSQLParameter = [](TStaticSet*, TParamInfo*) {};
    }
    ~TServerApply() {
        Set.reset();
        Manager.reset();
        Server = nullptr;
    }
    // The first record with N (and Name, when given).
    bool Locate(Integer N, const char* Name = nullptr) {
        Set->First();
        while (!Set->Eof()) {
            if (Set->FieldByName("N")->AsInteger() == N &&
                (!Name || Set->FieldByName("NAME")->AsString() == Name))
                return true;
            Set->Next();
        }
        return false;
    }
    void Edit(Integer N, const char* Name) {
        ASSERT_TRUE(Locate(N)) << N;
        Set->Edit();
        if (Name)
            Set->FieldByName("NAME")->SetAsString(Name);
        else
            Set->FieldByName("NAME")->Clear();
        Set->Post();
    }
    void Delete(Integer N) {
        ASSERT_TRUE(Locate(N)) << N;
        Set->Delete();
    }
    void Insert(Integer N, const char* Name) {
        Set->Append();
        Set->FieldByName("N")->SetAsInteger(N);
        if (Name) Set->FieldByName("NAME")->SetAsString(Name);
        Set->Post();
    }
    // Edits 1 and 5 (null), deletes 2 and 3 (null), inserts 9 and 10 (null).
    void SixChanges() {
        Edit(1, "X1");
        Edit(5, "X5");
        Delete(2);
        Delete(3);
        Insert(9, "R9");
        Insert(10, nullptr);
    }
    std::string Table() { return Rows(Db, "SELECT N, NAME FROM T ORDER BY N"); }
    std::string Log() {
        return Rows(Db, "SELECT OP, OLD_N, NEW_N, OLD_NAME, NEW_NAME FROM LOG ORDER BY SEQ");
    }
    std::string Statements() const {
        std::string r;
        for (const std::string& t : Texts) r += (r.empty() ? "" : "|") + t;
        return r;
    }
};

const char* const kSixApplied = "1 X1;4 R4;5 X5;9 R9;10 -";
// The changes are written in the order the save list keeps them: the records' order, then
// the inserts.
const char* const kSixLog = "U 1 1 R1 X1;D 2 - R2 -;D 3 - - -;U 5 5 - X5;I - 9 - R9;I - 10 - -";

}  // namespace

TEST(StaticsApplyServer, StatementsOfAChangeSetAreTheSameOnBothPaths) {
    struct Case {
        const char* Name;
        std::string Script;
        const char* Statements;
        const char* Table;
        const char* Log;
    };
    const std::string plain = std::string(kPump) + kInsert + kModify + kDelete;
    const Case cases[] = {
        {"every macro binds a field", plain,
         "UPDATE T SET NAME = ? WHERE N = ?|DELETE FROM T WHERE N = ?|"
         "DELETE FROM T WHERE N = ?|UPDATE T SET NAME = ? WHERE N = ?|"
         "INSERT INTO T (N, NAME) VALUES (?, ?)|INSERT INTO T (N, NAME) VALUES (?, ?)",
         kSixApplied, kSixLog},
        {"a value written into the text differs by record",
         std::string(kPump) + kInsert + kDelete +
             "[ModifyData]\r\n$R 1\r\n{UPDATE T SET NAME = ~NAME WHERE N = @OLD_N}\r\n",
         "UPDATE T SET NAME = ? WHERE N = 1|DELETE FROM T WHERE N = ?|"
         "DELETE FROM T WHERE N = ?|UPDATE T SET NAME = ? WHERE N = 5|"
         "INSERT INTO T (N, NAME) VALUES (?, ?)|INSERT INTO T (N, NAME) VALUES (?, ?)",
         kSixApplied, kSixLog},
        {"a comparison that turns into IS NULL for a null",
         std::string(kPump) + kInsert + kModify +
             "[DeleteData]\r\n$R 1\r\n{DELETE FROM T WHERE N = ~OLD_N AND NAME ~EQ_OLD_NAME}\r\n",
         "UPDATE T SET NAME = ? WHERE N = ?|DELETE FROM T WHERE N = ? AND NAME = ?|"
         "DELETE FROM T WHERE N = ? AND NAME is null|UPDATE T SET NAME = ? WHERE N = ?|"
         "INSERT INTO T (N, NAME) VALUES (?, ?)|INSERT INTO T (N, NAME) VALUES (?, ?)",
         kSixApplied, kSixLog},
        {"two sections for one kind of change",
         std::string(kPump) + kInsert + kDelete + kModify +
             "[ModifyData]\r\n$R 1\r\n{UPDATE T SET NAME = NAME || '+' WHERE N = ~N}\r\n",
         "UPDATE T SET NAME = ? WHERE N = ?|UPDATE T SET NAME = NAME || '+' WHERE N = ?|"
         "DELETE FROM T WHERE N = ?|DELETE FROM T WHERE N = ?|"
         "UPDATE T SET NAME = ? WHERE N = ?|UPDATE T SET NAME = NAME || '+' WHERE N = ?|"
         "INSERT INTO T (N, NAME) VALUES (?, ?)|INSERT INTO T (N, NAME) VALUES (?, ?)",
         "1 X1+;4 R4;5 X5+;9 R9;10 -",
         "U 1 1 R1 X1;U 1 1 X1 X1+;D 2 - R2 -;D 3 - - -;U 5 5 - X5;U 5 5 X5 X5+;I - 9 - R9;"
         "I - 10 - -"},
    };
    for (const Case& c : cases)
        for (bool general : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (general ? ", expanded for every record" : ""));
            TServerApply f(c.Script, general);
            f.SixChanges();
            EXPECT_EQ(f.Set->ApplyUpdates(true), 0);
            EXPECT_FALSE(f.Set->UpdatesPending());
            EXPECT_EQ(f.Statements(), c.Statements);
            EXPECT_EQ(f.Table(), c.Table);
            EXPECT_EQ(f.Log(), c.Log);
        }
}

TEST(StaticsApplyServer, FailingRecords) {
    const std::string plain = std::string(kPump) + kInsert + kModify + kDelete;
    for (bool general : {false, true}) {
        SCOPED_TRACE(general ? "expanded for every record" : "expanded once");
        {
            // Another user deleted row 1: its update touches no row and is skipped; the rest
            // is written and the skipped change stays pending.
            TServerApply f(plain, general);
            f.SixChanges();
            f.Db.ExecuteImmediate("DELETE FROM T WHERE N = 1");
            f.Db.ExecuteImmediate("DELETE FROM LOG");
            EXPECT_EQ(f.Set->ApplyUpdates(true), 1);
            EXPECT_TRUE(f.Set->UpdatesPending());
            EXPECT_EQ(f.Table(), "4 R4;5 X5;9 R9;10 -");
            EXPECT_EQ(f.Log(), "D 2 - R2 -;D 3 - - -;U 5 5 - X5;I - 9 - R9;I - 10 - -");
        }
        {
            // The engine refuses the second insert (its key is taken): nothing is written and
            // every change stays pending; with the key changed the next apply writes them all
            // with the values of that moment.
            TServerApply f(plain, general);
            f.Edit(1, "X1");
            f.Edit(5, "X5");
            f.Insert(9, "R9");
            f.Insert(4, "again");
            EXPECT_ANY_THROW(f.Set->ApplyUpdates(true));
            EXPECT_TRUE(f.Set->UpdatesPending());
            EXPECT_EQ(f.Table(), "1 R1;2 R2;3 -;4 R4;5 -");
            EXPECT_EQ(f.Log(), "");
            EXPECT_EQ(
                f.Statements(),
                "UPDATE T SET NAME = ? WHERE N = ?|UPDATE T SET NAME = ? WHERE N = ?|"
                "INSERT INTO T (N, NAME) VALUES (?, ?)|INSERT INTO T (N, NAME) VALUES (?, ?)");
            f.Texts.clear();
            ASSERT_TRUE(f.Locate(4, "again"));
            f.Set->Edit();
            f.Set->FieldByName("N")->SetAsInteger(11);
            f.Set->Post();
            f.Edit(1, "Y1");
            EXPECT_EQ(f.Set->ApplyUpdates(true), 0);
            EXPECT_FALSE(f.Set->UpdatesPending());
            EXPECT_EQ(f.Table(), "1 Y1;2 R2;3 -;4 R4;5 X5;9 R9;11 again");
            EXPECT_EQ(f.Log(), "U 1 1 R1 Y1;U 5 5 - X5;I - 9 - R9;I - 11 - again");
        }
    }
}

TEST(StaticsApplyServer, ASectionChangedDuringTheApplyRunsItsNewText) {
    const std::string plain = std::string(kPump) + kInsert + kModify + kDelete;
    TServerApply f(plain, false);
    f.Edit(1, "X1");
    f.Edit(4, "X4");
    f.Edit(5, "X5");
    Integer applied = 0;
    f.Set->OnDataApplied = [&](TStaticSet* Sender, Integer, Pointer, Pointer) {
        if (++applied == 1)
            Sender->SetInfo("ModifyData", 0, "UPDATE T SET NAME = '<' || ~NAME WHERE N = ~OLD_N");
    };
    EXPECT_EQ(f.Set->ApplyUpdates(true), 0);
    EXPECT_EQ(f.Statements(),
              "UPDATE T SET NAME = ? WHERE N = ?|UPDATE T SET NAME = '<' || ? WHERE N = ?|"
              "UPDATE T SET NAME = '<' || ? WHERE N = ?");
    EXPECT_EQ(f.Table(), "1 X1;2 R2;3 -;4 <X4;5 <X5");
}
