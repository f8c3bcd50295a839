// The application-server query manager, its client datasets and the local connection on a
// real Firebird database (embedded engine, a throwaway file) behind the data server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/FbServer.h"
#include "core/zvSysFile.h"
#include "data/LocalConnection.h"
#include "data/MidasQMan.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Params.h"
#include "platform/server/DataServer.h"

namespace {

// Gives each test a new database with five accounts and a data server on it. The tests change data
// through the server and check it through admin_, a connection of its own, which sees what has
// been committed and nothing that is still pending.
class MidasFb : public ::testing::Test {
protected:
    void SetUp() override {
        params_.Database = dir_.File("midas.fdb");
        admin_.Create(params_);
        admin_.ExecuteImmediate(
            "CREATE TABLE ACC (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), BAL "
            "NUMERIC(18,2))");
        admin_.ExecuteImmediate("CREATE SEQUENCE G_ACC");
        // Fills rows 1 to 5 with the names 'Счёт 1' to 'Счёт 5' and balances 10 to 50; the
        // expected values in the tests are derived from these.
        admin_.ExecuteImmediate(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 5) DO BEGIN "
            "INSERT INTO ACC VALUES (:I, 'Счёт ' || :I, :I * 10); I = I + 1; END END"_a);
        // sql_ and server point to the same object. The reference is held by server; sql_ merely
        // gives access to the members of the class itself, such as ProviderCount and SetTransLock,
        // and must not be used once server has let go.
        sql_ = new TSqlAppServer(params_);
        server = ComPtr<IAppServer>(sql_);
    }
    // The application flags are global, so a test that switches unattended mode would otherwise
    // change the tests after it.
    void TearDown() override { AppSetFlags(savedFlags_); }

    std::vector<std::vector<Variant>> Query(const AnsiString& sql) { return FbRows(admin_, sql); }
    AnsiString NameOf(Integer id) {
        auto rows = Query("SELECT NAME FROM ACC WHERE ID = " + std::to_string(id));
        // A missing row gets a text of its own, so that "not inserted yet" cannot be mistaken for
        // an empty name.
        return rows.empty() ? AnsiString("<none>") : rows[0][0].AsString();
    }
    std::unique_ptr<TMidasQueryManager> Manager() {
        auto m = std::make_unique<TMidasQueryManager>(nullptr);
        m->SetAppServer(server);
        return m;
    }

    // Read when the fixture is built, before SetUp and the test body can change the flags. Members
    // are destroyed in reverse order, so the server goes first, then the admin connection, and the
    // temporary directory after both.
    Integer savedFlags_ = AppGetFlags();
    TTempDir dir_;
    TFbConnectParams params_;
    TFbDatabase admin_;
    TSqlAppServer* sql_ = nullptr;
    ComPtr<IAppServer> server;
};

}  // namespace

TEST(CDSExt, ProviderNames) {
    TCDSExt cds;
    const AnsiString addr = std::to_string(reinterpret_cast<std::uintptr_t>(&cds));
    // The qualified call reads the name the base class holds, the plain one the name the user
    // gave. The base name ends with the object's address as a decimal number, so two datasets both
    // named "Orders" still have different provider names. The suffix is there even before a name
    // is set, and it comes and goes with UniqueName.
    EXPECT_EQ(cds.TClientDataSet::ProviderName(), addr);
    EXPECT_EQ(cds.ProviderName(), "");
    cds.SetProviderName("Orders");
    EXPECT_EQ(cds.TClientDataSet::ProviderName(), "Orders" + addr);
    EXPECT_EQ(cds.ProviderName(), "Orders");
    cds.SetUniqueName(false);
    EXPECT_EQ(cds.TClientDataSet::ProviderName(), "Orders");
    EXPECT_EQ(cds.ProviderName(), "Orders");
    cds.SetUniqueName(true);
    EXPECT_EQ(cds.TClientDataSet::ProviderName(), "Orders" + addr);
    // Naming it at design time switches the suffix off.
    TCDSExt designed;
    // Design mode has to be on before the name is set, because it is the naming that switches the
    // suffix off.
    designed.SetDesigning(true);
    designed.SetProviderName("Lines");
    EXPECT_FALSE(designed.UniqueName());
    EXPECT_EQ(designed.TClientDataSet::ProviderName(), "Lines");
}

TEST(CDSExt, RowsAffectedFromOwnerData) {
    const struct {
        const char* name;
        Variant ownerData;
        Integer expected;
    } cases[] = {
        {"the pair", VarArrayOf({VarArrayOf({Variant("RowsAffected"), Variant(7)})}), 7},
        {"the name without case",
         VarArrayOf({VarArrayOf({Variant("x"), Variant(1)}),
                     VarArrayOf({Variant("rowsaffected"), Variant(3)})}),
         3},
        {"no pair", VarArrayOf({VarArrayOf({Variant("Other"), Variant(9)})}), 0},
        {"no array", Variant(5), 0},
        {"a count that is no number",
         VarArrayOf({VarArrayOf({Variant("RowsAffected"), Variant("many")})}), 0},
    };
    // The handlers are called directly, so no server is needed. The answer is expected to be an
    // array of name and value pairs, with the name matched regardless of case. No such pair, a
    // value that is no array or a count that is no number gives 0 and does not raise.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCDSExt cds;
        cds.SetCheckRowsAffected(true);
        Variant request;
        cds.BeforeExecute(&cds, request);
        EXPECT_EQ(OwnerDataGet(request, "RowsAffected").AsInteger(), 0);
        Variant answer = c.ownerData;
        cds.AfterExecute(&cds, answer);
        EXPECT_EQ(cds.RowsAffected(), c.expected);
    }
    TCDSExt off;
    off.SetCheckRowsAffected(true);
    off.SetCheckRowsAffected(false);
    // Switching the check off has to remove both handlers, or later calls would still go through
    // them.
    EXPECT_FALSE(off.BeforeExecute);
    EXPECT_FALSE(off.AfterExecute);
}

TEST(CDSUtil, LocalDataSetOperations) {
    TClientDataSet cds;
    cds.FieldDefs()->Add("Name", ftString, 10);
    cds.FieldDefs()->Add("Code", ftInteger);
    cds.CreateDataSet();
    TDSUtil* u = DsUtil(cds.ClassType());
    // The helper is looked up by class, and a derived class gets the same shared instance as
    // TClientDataSet.
    ASSERT_EQ(u, TCDSUtil::Instance());
    EXPECT_EQ(DsUtil(TCDSExt::StaticClass()), TCDSUtil::Instance());
    // The signs that give the sort direction are dropped, so "-Name" ends up as plain "Name" in
    // the index fields.
    u->SetIndexFields(&cds, "-Name;+Code");
    EXPECT_EQ(cds.IndexFieldNames(), "Name;Code");
    cds.AppendRecord({Variant("b"), Variant(2)});
    EXPECT_TRUE(u->UpdatesPending(&cds));
    EXPECT_TRUE(u->CachedUpdates(&cds));
    EXPECT_EQ(u->ApplyUpdates(&cds, 0), 0);  // no server: the log is merged
    EXPECT_FALSE(u->UpdatesPending(&cds));
    EXPECT_EQ(cds.RecordCount(), 1);
    u->SetCommandText(&cds, "SELECT 1");
    EXPECT_EQ(u->GetCommandText(&cds), "SELECT 1");
}

TEST(LocalConnection, ServerAndTransactions) {
    // No server: nothing happens.
    TLocalConnection none(nullptr);
    // A connection without a server takes the transaction call quietly, so the caller learns from
    // InTransaction, not from an exception, that nothing was started.
    EXPECT_FALSE(none.GetServer());
    EXPECT_FALSE(none.DBSupport());
    none.StartTransaction();
    EXPECT_FALSE(none.InTransaction());

    TTempDir dir;
    TFbConnectParams p;
    p.Database = dir.File("lc.fdb");
    TFbDatabase admin;
    admin.Create(p);
    ComPtr<IAppServer> srv(new TSqlAppServer(p));
    TLocalConnection lc(nullptr);
    // The property takes any IUnknown; GetServer asks it for IAppServer and gets back the same
    // object.
    lc.Server = ComPtr<IUnknown>(static_cast<IUnknown*>(srv.Get()));
    EXPECT_EQ(lc.GetServer().Get(), srv.Get());
    lc.StartTransaction();
    EXPECT_TRUE(lc.InTransaction());
    lc.RollBack();
    EXPECT_FALSE(lc.InTransaction());
    // An event answering an object without IAppServer leaves no server.
    ComPtr<IUnknown> plain(
        static_cast<IUnknown*>(new TStreamAdapter(new TMemoryStream(), soOwned)));
    // The event comes before the Server property. An object it returns is taken as the answer even
    // when it has no IAppServer, so the property is not tried; an empty answer does fall back to
    // it, as the next lines show.
    lc.OnGetServer = [&] { return plain; };
    EXPECT_FALSE(lc.GetServer());
    lc.OnGetServer = [] { return ComPtr<IUnknown>(); };
    EXPECT_EQ(lc.GetServer().Get(), srv.Get());
    // A manager that has only the connection reaches the server through its TCDS.
    admin.ExecuteImmediate("CREATE TABLE T (ID INTEGER)");
    admin.ExecuteImmediate("INSERT INTO T VALUES (4)");
    TMidasQueryManager m(nullptr);
    // The manager is given the connection and no server of its own. Its transaction shows up in lc
    // because both work on one server object.
    m.SetRemoteServer(&lc);
    EXPECT_EQ(m.AppServer().Get(), srv.Get());
    ASSERT_TRUE(m.OpenQuery("SELECT ID FROM T"));
    EXPECT_EQ(m.GetSource()->FieldByName("ID")->AsInteger(), 4);
    EXPECT_TRUE(m.StartTransaction());
    EXPECT_TRUE(lc.InTransaction());
    EXPECT_TRUE(m.Commit());
    // The dataset is closed and the connection detached while the server is still there. Done then
    // drops both the server and the event handler.
    m.GetSource()->Close();
    m.SetRemoteServer(nullptr);
    lc.Done();
    EXPECT_FALSE(lc.GetServer());
    EXPECT_FALSE(lc.OnGetServer);
}

TEST_F(MidasFb, OpenInPacketsAndExecuteWithRowsAffected) {
    auto m = Manager();
    // Four rows match (2 to 5), so packets of two give 4 / 2 = 2 packets. The handler counts them
    // and checks that the sender is the manager's own client dataset.
    m->SetPacketSize(2);
    Integer packets = 0;
    m->SetOnPacket([&](TObject* sender) {
        EXPECT_EQ(sender, m->CDS());
        ++packets;
    });
    ASSERT_TRUE(m->OpenQuery("SELECT ID, NAME FROM ACC WHERE ID >= ? ORDER BY ID", {Variant(2)}));
    TDataSet* ds = m->GetSource();
    std::vector<Integer> ids;
    for (; !ds->Eof(); ds->Next()) {
        ids.push_back(ds->FieldByName("ID")->AsInteger());
        // A new packet replaces the rows of the one before it and is not added to them, so the
        // loop can go forward only within what is currently held.
        EXPECT_LE(ds->RecordCount(), 2);  // only the packet last received is held
    }
    EXPECT_EQ(ids, (std::vector<Integer>{2, 3, 4, 5}));
    EXPECT_EQ(packets, 2);  // the second packet reports the end
    EXPECT_EQ(ds->FieldByName("NAME")->DataType(), ftString);
    m->GetSource()->Close();
    EXPECT_EQ(sql_->ProviderCount(), 0);  // closing released the provider

    m->SetCheckRowsAffected(true);
    // Rows 1 to 3 match, hence 3. The next statement matches none and must report 0, not the count
    // left from this one. The check has to be switched on before the statement runs.
    ASSERT_TRUE(m->ExecQuery("UPDATE ACC SET BAL = BAL + 1 WHERE ID <= ?", {Variant(3)}));
    EXPECT_EQ(m->RowsAffected(), 3);
    ASSERT_TRUE(m->ExecQuery("UPDATE ACC SET BAL = 0 WHERE ID > 100"));
    EXPECT_EQ(m->RowsAffected(), 0);
    // 30 + 1 = 31, read over the other connection, so the update was committed although no
    // transaction was opened here.
    EXPECT_EQ(Query("SELECT BAL FROM ACC WHERE ID = 3")[0][0].AsInteger(), 31);
}

TEST_F(MidasFb, FactoryAndFailures) {
    std::unique_ptr<TQueryManager> q(NewQueryManager(Variant(server), nullptr));
    // The factory chooses the manager by what the variant holds: an application server gives this
    // class, while the number 5 further down gives a null pointer and no exception.
    ASSERT_TRUE(q);
    auto* m = dynamic_cast<TMidasQueryManager*>(q.get());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->AppServer().Get(), server.Get());
    EXPECT_EQ(NewMidasQueryManager(Variant(5), nullptr), nullptr);
    // A failed statement: the handler's answer decides, and the update-error flag is set
    // when the failure leaves the manager.
    Integer calls = 0;
    // Row 1 already exists, so the insert breaks the primary key. With qaSkip the error ends here:
    // the result is false and the update-error flag stays clear. With qaFail below, the exception
    // goes on to the caller and the flag is set.
    EXPECT_FALSE(m->ProcessQueryResult(false, "INSERT INTO ACC (ID) VALUES (1)", [&](Exception&) {
        ++calls;
        return qaSkip;
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(m->GetUpdateError());
    EXPECT_THROW(m->ProcessQueryResult(false, "INSERT INTO ACC (ID) VALUES (1)",
                                       [](Exception&) { return qaFail; }),
                 EOleException);
    EXPECT_TRUE(m->GetUpdateError());
    // A failed statement must not leave a transaction open on the server, where it would hold up
    // whatever comes next.
    EXPECT_TRUE(sql_->InTransaction() == false);
}

TEST_F(MidasFb, ImmediateAndCachedUpdates) {
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cached" : "immediate");
        TMidasTable t;
        t.SetAppServer(server);
        t.SetTableName("ACC");
        t.SetCachedUpdates(cached);
        t.Open();
        // The two passes use different keys because the row of the first one stays in the table.
        const Integer id = cached ? 21 : 20;
        t.AppendRecord({Variant(id), Variant("Новый"_a), Variant(1)});
        // Without cached updates the row reaches the database as soon as it is posted. With them
        // it stays in the dataset's change log until ApplyUpdates, whose 0 means no errors.
        EXPECT_EQ(NameOf(id), cached ? AnsiString("<none>") : "Новый"_a);
        if (cached) {
            EXPECT_EQ(t.ApplyUpdates(0), 0);
            EXPECT_EQ(NameOf(id), "Новый"_a);
        }
        t.Close();
    }
    // Each table gave up its provider on closing, so the server holds nothing for either of them.
    EXPECT_EQ(sql_->ProviderCount(), 0);
}

TEST_F(MidasFb, ReconcileCancelsTheChange) {
    for (bool unattended : {false, true}) {
        SCOPED_TRACE(unattended ? "unattended" : "shown");
        // Bit 2 of the application flags stands for unattended running. With it set, the conflict
        // is settled without a message; the other bits are kept as they were.
        AppSetFlags(unattended ? (savedFlags_ | 2) : (savedFlags_ & ~2));
        std::vector<AnsiString> shown;
        // The handler is global and refers to shown, which lives for one pass of the loop. It is
        // replaced at the start of the next pass and cleared at the end of the test, so it is not
        // called after shown is gone.
        ReconcileMessageProc = [&](const AnsiString& text, const AnsiString& caption) {
            EXPECT_EQ(caption, "Ошибка"_a);
            shown.push_back(text);
        };
        TMidasTable t;
        t.SetAppServer(server);
        t.SetTableName("ACC");
        t.SetCachedUpdates(true);
        t.Open();
        ASSERT_TRUE(t.Locate("ID", Variant(2), {}));
        t.Edit();
        t.FieldByName("NAME")->SetAsString("mine");
        t.Post();
        // Another user deletes the row first.
        admin_.ExecuteImmediate("DELETE FROM ACC WHERE ID = 2");
        // The update finds no row 2 any more and counts as one error. The edit is given up on the
        // client instead of being left in the log, where it would fail again on the next attempt.
        EXPECT_EQ(t.ApplyUpdates(0), 1);
        EXPECT_EQ(t.ChangeCount(), 0);  // the change was cancelled
        EXPECT_EQ(shown.size(), unattended ? 0u : 1u);
        if (!shown.empty()) {
            EXPECT_NE(shown[0].find(SRecordChanged), AnsiString::npos);
        }
        t.Close();
        // Puts row 2 back so that the second pass can locate and edit it.
        admin_.ExecuteImmediate("INSERT INTO ACC VALUES (2, 'x', 0)");
    }
    ReconcileMessageProc = nullptr;
}

TEST_F(MidasFb, TransactionsThroughTheServer) {
    const struct {
        const char* name;
        Integer lock;
        bool hostOpened;
        bool started;
        bool ended;
    } cases[] = {
        {"free", 0, false, true, true},
        {"locked", 1, false, false, false},
        // The manager refused to start, yet EndTransaction ends the host's transaction.
        {"already open", 0, true, false, true},
    };
    ComPtr<IDBSupport> db;
    // The host's transaction is opened through this interface, directly on the server and past the
    // manager, to set up the third case.
    ASSERT_EQ(server->QueryInterface(IDBSupport::IID(), db.PutVoid()), S_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = Manager();
        sql_->SetTransLock(c.lock);
        if (c.hostOpened) db->StartTransaction(0);
        EXPECT_EQ(m->StartTransaction(), c.started);
        // TransOwner tells who started the transaction: 1 for the manager, 0 if it did not.
        // InTransaction, on the other hand, is also true for a transaction the host opened.
        EXPECT_EQ(sql_->TransOwner(), c.started ? 1 : 0);
        EXPECT_EQ(m->InTransaction(), c.started || c.hostOpened);
        ASSERT_TRUE(m->ExecQuery("UPDATE ACC SET NAME = 'T' WHERE ID = 1"));
        EXPECT_EQ(m->RollBack(), c.ended);
        EXPECT_EQ(sql_->TransOwner(), 0);
        EXPECT_FALSE(m->InTransaction());
        // With the lock on, no transaction is started, so the update is committed by itself and
        // RollBack has nothing to undo: the name stays 'T'. In the other two cases the rollback
        // brings back 'Счёт 1'.
        EXPECT_EQ(NameOf(1), c.ended ? "Счёт 1"_a : AnsiString("T"));
        // The locked case really changed the row, so the name is restored for the next one.
        admin_.ExecuteImmediate("UPDATE ACC SET NAME = 'Счёт 1' WHERE ID = 1"_a);
        sql_->SetTransLock(0);
    }
    // The brackets go to the server: the outer one commits.
    auto m = Manager();
    // The result tells whether this call opened the transaction: true for the outer bracket, false
    // for the nested one. The first EndUpdates closes the inner bracket and leaves the transaction
    // open; the second one commits.
    EXPECT_TRUE(m->BeginUpdates());
    EXPECT_FALSE(m->BeginUpdates());
    ASSERT_TRUE(m->ExecQuery("UPDATE ACC SET NAME = 'B' WHERE ID = 1"));
    EXPECT_TRUE(m->EndUpdates());
    EXPECT_TRUE(m->InTransaction());
    EXPECT_TRUE(m->EndUpdates());
    EXPECT_FALSE(m->InTransaction());
    EXPECT_EQ(NameOf(1), "B");
    // A flagged error rolls the bracket back.
    EXPECT_TRUE(m->BeginUpdates());
    ASSERT_TRUE(m->ExecQuery("UPDATE ACC SET NAME = 'C' WHERE ID = 1"));
    m->SetUpdateError(true);
    EXPECT_FALSE(m->EndUpdates());
    EXPECT_EQ(NameOf(1), "B");
}

// After a commit the manager answers from the data server whether it landed: yes after one that
// went, no after one the server refused; a manager without such a server cannot tell.
TEST_F(MidasFb, CommitOutcomeComesFromTheDataServer) {
    admin_.ExecuteImmediate("CREATE EXCEPTION E_NO 'refused'");
    // The trigger refuses a commit when the variable NO of the current transaction is '1'. If it
    // was never set it reads as null and the comparison does not hold, so other commits pass.
    admin_.ExecuteImmediate(
        "CREATE TRIGGER NO_COMMIT ON TRANSACTION COMMIT AS BEGIN "
        "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'NO') = '1') THEN EXCEPTION E_NO; END");
    // A connection made after the trigger, so that it runs it.
    sql_ = new TSqlAppServer(params_);
    server = ComPtr<IAppServer>(sql_);
    auto m = Manager();
    ASSERT_TRUE(m->StartTransaction());
    ASSERT_TRUE(m->ExecQuery("UPDATE ACC SET NAME = 'D' WHERE ID = 1"));
    EXPECT_TRUE(m->Commit());
    EXPECT_EQ(m->CommitOutcome(), 1);
    EXPECT_EQ(NameOf(1), "D");
    ASSERT_TRUE(m->StartTransaction());
    ASSERT_TRUE(m->ExecQuery("UPDATE ACC SET NAME = 'E' WHERE ID = 1"));
    // The variable belongs to this transaction alone, which is why the commit before it went
    // through and this one fails. It is set through the manager because it has to be in the same
    // transaction as the update.
    ASSERT_TRUE(
        m->ExecQuery("EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN X = "
                     "RDB$SET_CONTEXT('USER_TRANSACTION', 'NO', '1'); END"));
    EXPECT_THROW(m->Commit(), Exception);
    EXPECT_EQ(m->CommitOutcome(), 0);
    EXPECT_TRUE(m->InTransaction());  // the connection is up: the transaction waits for a rollback
    // The refused commit leaves the transaction with its changes open, so the caller still has to
    // end it. After the rollback the name is the one from the first commit.
    EXPECT_TRUE(m->RollBack());
    EXPECT_EQ(NameOf(1), "D");
    TMidasQueryManager none(nullptr);
    EXPECT_EQ(none.CommitOutcome(), -1);
}

TEST_F(MidasFb, GenerateKey) {
    auto m = Manager();
    // The sequence is new, so two calls give 1 and 2. Once the event is set it supplies the key:
    // "X" is no sequence in the database, so 77 can come from nowhere else.
    EXPECT_EQ(m->GenerateKey("G_ACC"), 1);
    EXPECT_EQ(m->GenerateKey("G_ACC"), 2);
    m->OnGenerateKey = [](TObject*, const AnsiString& ident) { return ident == "X" ? 77 : -1; };
    EXPECT_EQ(m->GenerateKey("X"), 77);
    // A server without IDBSupport and no event.
    TClientDataSet local;
    local.FieldDefs()->Add("ID", ftInteger);
    local.CreateDataSet();
    TMidasQueryManager bare(nullptr);
    bare.SetLocalDataSet(&local);
    try {
        bare.GenerateKey("G_ACC");
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Нет генератора"_a);
    }
}

TEST_F(MidasFb, LocalDataSetThroughAProvider) {
    // Created with new and without an owner because the test deletes it itself, while the manager
    // is still using it.
    auto* local = new TClientDataSet(nullptr);
    local->FieldDefs()->Add("ID", ftInteger);
    local->FieldDefs()->Add("NAME", ftString, 10);
    local->CreateDataSet();
    local->AppendRecord({Variant(1), Variant("one")});
    local->AppendRecord({Variant(2), Variant("two")});
    local->First();
    TMidasQueryManager m(nullptr);
    m.SetLocalDataSet(local);
    ASSERT_TRUE(m.AppServer());
    // The text is not SQL. The rows come from the local dataset, so it is not run as a statement.
    ASSERT_TRUE(m.OpenQuery("local rows"));
    std::vector<AnsiString> names;
    for (TDataSet* ds = m.GetSource(); !ds->Eof(); ds->Next())
        names.push_back(ds->FieldByName("NAME")->AsString());
    EXPECT_EQ(names, (std::vector<AnsiString>{"one", "two"}));
    EXPECT_FALSE(m.StartTransaction());  // no IDBSupport
    // The local dataset goes: no provider and no server are left.
    delete local;
    // The manager notices the deletion and drops its pointer, its server and the open result set,
    // so no later call reaches the freed dataset.
    EXPECT_EQ(m.LocalDataSet(), nullptr);
    EXPECT_FALSE(m.AppServer());
    EXPECT_FALSE(m.GetSource()->Active());
}

TEST_F(MidasFb, GetDataObject) {
    auto m = Manager();
    ComPtr<IUnknown> obj;
    Integer kind = 0;
    // Before a query is open there is nothing to hand out, and the kind says so. Afterwards the
    // object is an application server from which another client dataset can read all five rows
    // without knowing the SQL.
    m->GetDataObject(obj, kind);
    EXPECT_EQ(kind, qdoNone);
    EXPECT_FALSE(obj);
    ASSERT_TRUE(m->OpenQuery("SELECT ID FROM ACC ORDER BY ID"));
    m->GetDataObject(obj, kind);
    ASSERT_EQ(kind, qdoAppServer);
    ComPtr<IAppServer> srv;
    ASSERT_EQ(obj->QueryInterface(IAppServer::IID(), srv.PutVoid()), S_OK);
    TClientDataSet reader;
    reader.SetAppServer(srv);
    reader.SetProviderName("R");  // a local application server ignores the name
    reader.Open();
    EXPECT_EQ(reader.RecordCount(), 5);
}

TEST_F(MidasFb, MidasQueryFollowsItsText) {
    TMidasQuery q;
    q.SetAppServer(server);
    q.SetProviderName("Accounts");
    TStringList text;
    text.SetText("SELECT ID, NAME FROM ACC WHERE ID BETWEEN :LO AND :HI ORDER BY ID");
    q.SetSQL(&text);
    EXPECT_EQ(q.CommandText(), text.Text());  // the markers stay in the command text
    // The parameters LO and HI were created from the markers in the text. Asking for a name the
    // text does not have raises and does not add a parameter.
    ASSERT_EQ(q.Params()->Count(), 2);
    q.ParamByName("LO")->SetValue(Variant(2));
    q.ParamByName("HI")->SetValue(Variant(3));
    EXPECT_THROW(q.ParamByName("MID"), EDatabaseError);
    q.Open();
    std::vector<Integer> ids;
    for (; !q.Eof(); q.Next()) ids.push_back(q.FieldByName("ID")->AsInteger());
    EXPECT_EQ(ids, (std::vector<Integer>{2, 3}));
    q.Close();
    // A new text keeps the values of the parameters it still names.
    q.SQL()->SetText("UPDATE ACC SET NAME = :NAME WHERE ID = :HI");
    ASSERT_EQ(q.Params()->Count(), 2);
    // LO is gone and NAME is new, while HI keeps the 3 it was given for the first statement. That
    // is why the update below hits exactly row 3 although HI is not set again.
    EXPECT_EQ(q.ParamByName("HI")->AsInteger(), 3);
    q.ParamByName("NAME")->SetValue(Variant("Изменён"_a));
    q.SetCheckRowsAffected(true);
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 1);
    EXPECT_EQ(NameOf(3), "Изменён"_a);
    // Without ParamCheck the parameters stay as they are.
    q.SetParamCheck(false);
    q.SQL()->SetText("SELECT * FROM ACC WHERE ID = :OTHER");
    // Still NAME and HI, although the text now names OTHER: with the check off, the caller has to
    // keep the parameters in step with the text.
    EXPECT_EQ(q.Params()->Count(), 2);
    EXPECT_EQ(q.ProviderName(), "Accounts");
}
