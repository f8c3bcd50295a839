// Applying the save list on a real Firebird database: the set's section runs are a double
// that executes parameterised statements in the query manager's transaction. Every outcome
// is checked on both sides: the table's rows, and the save list with the records and their
// statuses. Failures are real: an engine statement made to fail at the k-th call, another
// user's change, and a server killed in the middle of an apply.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "StaticsApplySupport.h"
#include "common/FailStatement.h"
#include "common/FbServer.h"
#include "platform/server/FbClient.h"
#include "relation/StaticsSave.h"

namespace {

// A database with T holding rows 1..3 ("R<n>"), a manager on it and a set showing them.
struct TApplyFixture {
    TTempDir dir;
    TFbConnectParams cp;
    TFbDatabase db;
    TFbManager qm{&db};
    TFbStaticSet ds{nullptr};

    explicit TApplyFixture(bool UseTransaction, const std::string& DbName = "") {
        cp.Database = DbName.empty() ? dir.File("apply.fdb") : DbName;
        db.Create(cp);
        Prepare(UseTransaction);
    }
    TApplyFixture(bool UseTransaction, TFbTestServer& Server) {
        cp.Database = Server.DatabaseName("apply.fdb");
        cp.Password = Server.Password();
        db.Create(cp);
        Prepare(UseTransaction);
    }
    void Prepare(bool UseTransaction) {
        db.ExecuteImmediate("create table T (N integer not null primary key, NAME varchar(20))");
        for (int i = 1; i <= 3; ++i)
            db.ExecuteImmediate("insert into T (N, NAME) values (" + std::to_string(i) + ", 'R" +
                                std::to_string(i) + "')");
        ds.SetQueryManager(&qm);
        TStaticDataOptions o = ds.Options();
        if (UseTransaction) o << sdoUseTransaction;
        ds.SetOptions(o);
        FillRows(ds, 3);
        ds.SetCachedUpdates(true);
        qm.SourceOn = true;
    }
    // Edit 1, delete 2, insert 9: three statements in KeyID order.
    void ThreeChanges() {
        EditName(ds, 1, "X");
        GoTo(ds, 2);
        ds.Delete();
        ds.Append();
        ds.FieldByName("N")->SetAsInteger(9);
        ds.FieldByName("NAME")->SetAsString("R9");
        ds.Post();
    }
};

const char* const kThree = "1=X/4;3=R3/1;9=R9/2|4:1;8:2;2:9";
const char* const kApplied = "1=X;3=R3;9=R9";

}  // namespace

TEST(StaticsApply, WritesEveryChangeAndCommits) {
    for (bool tx : {true, false}) {
        SCOPED_TRACE(tx ? "in a transaction" : "statement by statement");
        TApplyFixture f(tx);
        f.ThreeChanges();
        ASSERT_EQ(State(f.ds), kThree);
        std::vector<std::string> heard;
        f.ds.OnDataApplied = [&](TStaticSet*, Integer st, Pointer, Pointer) {
            heard.push_back(std::to_string(st));
        };
        f.ds.OnCacheApplied = [&](TDataSet*) { heard.push_back("applied"); };
        EXPECT_EQ(f.ds.ApplyUpdates(true), 0);
        EXPECT_EQ(Table(f.db), kApplied);
        EXPECT_EQ(State(f.ds), "1=X/1;3=R3/1;9=R9/1|");
        EXPECT_EQ(heard, (std::vector<std::string>{"4", "8", "2", "applied"}));
        EXPECT_FALSE(f.qm.InTransaction());
        EXPECT_FALSE(f.ds.GetIsModified());
        // Nothing pending: nothing runs.
        EXPECT_EQ(f.ds.ApplyUpdates(true), 0);
        EXPECT_EQ(f.ds.Statements, 3);
    }
}

TEST(StaticsApply, RowChangedByAnotherUser) {
    // Record 3 is edited here while another user deleted its row: its update affects no row.
    enum TOutcome { Returns, Fails, Aborts };
    struct {
        const char* Name;
        bool Tx;
        bool Answer;  // OnSQLError assigned
        TQueryAction Action;
        TOutcome Outcome;
        const char* Table;
        const char* State;
    } cases[] = {
        {"default answer, transaction", true, false, qaAbort, Returns, "1=X;2=R2;9=R9",
         "1=X/1;2=R2/1;3=Z/4;9=R9/1|4:3s"},
        {"skip, transaction", true, true, qaSkip, Returns, "1=X;2=R2;9=R9",
         "1=X/1;2=R2/1;3=Z/4;9=R9/1|4:3s"},
        {"fail, transaction", true, true, qaFail, Fails, "1=R1;2=R2",
         "1=X/4;2=R2/1;3=Z/4;9=R9/2|4:1;4:3;2:9"},
        {"abort, transaction", true, true, qaAbort, Aborts, "1=R1;2=R2",
         "1=X/4;2=R2/1;3=Z/4;9=R9/2|4:1;4:3;2:9"},
        {"retry, transaction", true, true, qaRetry, Aborts, "1=R1;2=R2",
         "1=X/4;2=R2/1;3=Z/4;9=R9/2|4:1;4:3;2:9"},
        {"default answer, no transaction", false, false, qaAbort, Returns, "1=X;2=R2;9=R9",
         "1=X/1;2=R2/1;3=Z/4;9=R9/1|4:3s"},
        {"fail, no transaction", false, true, qaFail, Fails, "1=X;2=R2",
         "1=X/1;2=R2/1;3=Z/4;9=R9/2|4:3;2:9"},
        {"abort, no transaction", false, true, qaAbort, Aborts, "1=X;2=R2",
         "1=X/1;2=R2/1;3=Z/4;9=R9/2|4:3;2:9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TApplyFixture f(c.Tx);
        EditName(f.ds, 1, "X");
        EditName(f.ds, 3, "Z");
        f.ds.Append();
        f.ds.FieldByName("N")->SetAsInteger(9);
        f.ds.FieldByName("NAME")->SetAsString("R9");
        f.ds.Post();
        f.db.ExecuteImmediate("delete from T where N = 3");
        Integer asked = 0;
        if (c.Answer)
            f.ds.OnSQLError = [&](TStaticSet*, Exception* e, TSwapDataStatus st, Integer index,
                                  TQueryAction& a) {
                ++asked;
                EXPECT_EQ(e, nullptr);
                EXPECT_EQ(st, swModifyData);
                EXPECT_EQ(index, 0);
                EXPECT_EQ(a, qaSkip);  // the default with cached updates
                a = c.Action;
            };
        switch (c.Outcome) {
            case Returns:
                EXPECT_EQ(f.ds.ApplyUpdates(true), 1);
                break;
            case Fails:
                try {
                    f.ds.ApplyUpdates(true);
                    ADD_FAILURE() << "applied";
                } catch (const EAbort&) {
                    ADD_FAILURE() << "aborted";
                } catch (const Exception& e) {
                    EXPECT_EQ(Utf8Of(e.Message()), "Запись изменена другим пользователем");
                }
                break;
            case Aborts:
                EXPECT_THROW(f.ds.ApplyUpdates(true), EAbort);
                break;
        }
        EXPECT_EQ(asked, c.Answer ? 1 : 0);
        EXPECT_EQ(Table(f.db), c.Table);
        EXPECT_EQ(State(f.ds), c.State);
        EXPECT_FALSE(f.qm.InTransaction());
        GoTo(f.ds, 3);
        EXPECT_EQ(f.ds.GetRecordSkiped(), c.Outcome == Returns);
    }
}

TEST(StaticsApply, SkippedEntriesAreCountedAndWrittenLater) {
    TApplyFixture f(true);
    EditName(f.ds, 2, "Y");
    EditName(f.ds, 3, "Z");
    f.db.ExecuteImmediate("delete from T where N in (2, 3)");
    EXPECT_EQ(f.ds.ApplyUpdates(true), 2);
    EXPECT_EQ(State(f.ds), "1=R1/1;2=Y/4;3=Z/4|4:2s;4:3s");
    // The other user puts row 3 back: the next apply writes it and commits its entry.
    f.db.ExecuteImmediate("insert into T (N, NAME) values (3, 'R3')");
    EXPECT_EQ(f.ds.ApplyUpdates(true), 1);
    EXPECT_EQ(Table(f.db), "1=R1;3=Z");
    EXPECT_EQ(State(f.ds), "1=R1/1;2=Y/4;3=Z/1|4:2s");
    EXPECT_EQ(f.ds.SkipCount(), 1);
    EXPECT_TRUE(f.ds.GetIsModified());
}

TEST(StaticsApply, FailedStatementInATransactionChangesNothing) {
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE("statement " + std::to_string(k) + " fails");
        TApplyFixture f(true);
        f.ThreeChanges();
        {
            TFailStatement fail(k);
            if (k <= 3) {
                EXPECT_THROW(f.ds.ApplyUpdates(true), EStatementFault);
                EXPECT_TRUE(fail.Fired());
            } else {
                EXPECT_EQ(f.ds.ApplyUpdates(true), 0);
            }
        }
        EXPECT_FALSE(f.qm.InTransaction());
        if (k <= 3) {
            EXPECT_EQ(Table(f.db), "1=R1;2=R2;3=R3");
            EXPECT_EQ(State(f.ds), kThree);
            // The retry writes everything once.
            EXPECT_EQ(f.ds.ApplyUpdates(true), 0);
        }
        EXPECT_EQ(Table(f.db), kApplied);
        EXPECT_EQ(State(f.ds), "1=X/1;3=R3/1;9=R9/1|");
    }
}

TEST(StaticsApply, FailedStatementOutsideATransactionKeepsTheRest) {
    const char* tables[] = {"1=R1;2=R2;3=R3", "1=X;2=R2;3=R3", "1=X;3=R3"};
    const char* states[] = {kThree, "1=X/1;3=R3/1;9=R9/2|8:2;2:9", "1=X/1;3=R3/1;9=R9/2|2:9"};
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE("statement " + std::to_string(k) + " fails");
        TApplyFixture f(false);
        f.ThreeChanges();
        {
            TFailStatement fail(k);
            EXPECT_THROW(f.ds.ApplyUpdates(true), EStatementFault);
        }
        EXPECT_EQ(Table(f.db), tables[k - 1]);
        EXPECT_EQ(State(f.ds), states[k - 1]);
        EXPECT_EQ(f.ds.ApplyUpdates(true), 0);
        EXPECT_EQ(Table(f.db), kApplied);
        EXPECT_EQ(State(f.ds), "1=X/1;3=R3/1;9=R9/1|");
    }
}

TEST(StaticsApply, CheckUpdateFailureMarksTheManager) {
    TApplyFixture f(true);
    f.ThreeChanges();
    f.ds.OnCheckUpdate = [](TStaticSet*, Integer st, Pointer, Pointer) {
        if (st == 8) throw Exception("refused");
    };
    EXPECT_THROW(f.ds.ApplyUpdates(true), Exception);
    EXPECT_TRUE(f.qm.GetUpdateError());
    EXPECT_EQ(Table(f.db), "1=R1;2=R2;3=R3");
    EXPECT_EQ(State(f.ds), kThree);
}

TEST(StaticsApply, CallersTransactionKeepsTheEntriesUntilCommitUpdates) {
    TApplyFixture f(true);
    f.ThreeChanges();
    ASSERT_TRUE(f.qm.StartTransaction());
    EXPECT_EQ(f.ds.ApplyUpdates(false), 0);
    EXPECT_TRUE(f.qm.InTransaction());
    EXPECT_EQ(State(f.ds), kThree);
    f.qm.Commit();
    EXPECT_EQ(Table(f.db), kApplied);
    f.ds.CommitUpdates();
    EXPECT_EQ(State(f.ds), "1=X/1;3=R3/1;9=R9/1|");
}

TEST(StaticsApply, ForcedPostWritesAtOnceAndFailsLoudly) {
    TApplyFixture f(false);
    GoTo(f.ds, 1);
    f.ds.Edit();
    f.ds.FieldByName("NAME")->SetAsString("F");
    f.ds.ForcePost();
    EXPECT_EQ(Table(f.db), "1=F;2=R2;3=R3");
    EXPECT_EQ(State(f.ds), "1=F/1;2=R2/1;3=R3/1|");
    EXPECT_TRUE(f.ds.CachedUpdates());
    // A row gone on the server: the post fails and the edit stays.
    f.db.ExecuteImmediate("delete from T where N = 2");
    GoTo(f.ds, 2);
    f.ds.Edit();
    f.ds.FieldByName("NAME")->SetAsString("G");
    EXPECT_THROW(f.ds.ForcePost(), Exception);
    EXPECT_EQ(f.ds.State(), dsEdit);
    f.ds.Cancel();
    EXPECT_EQ(State(f.ds), "1=F/1;2=R2/1;3=R3/1|");
}

TEST(StaticsApply, ForcedWritesOfWholeRecords) {
    TApplyFixture f(false);
    f.ds.SetCachedUpdates(false);
    TStaticDataOptions o = f.ds.Options();
    o << sdoForceUpdates;
    f.ds.SetOptions(o);
    f.ds.AppendRecord({Variant(4), Variant("R4")});
    EXPECT_EQ(Table(f.db), "1=R1;2=R2;3=R3;4=R4");
    // A duplicate key: the engine refuses it and the record does not stay as if stored.
    EXPECT_THROW(f.ds.AppendRecord({Variant(2), Variant("again")}), EFbError);
    EXPECT_EQ(f.ds.State(), dsBrowse);
    EXPECT_EQ(State(f.ds), "1=R1/1;2=R2/1;3=R3/1;4=R4/1|");
    EXPECT_EQ(Table(f.db), "1=R1;2=R2;3=R3;4=R4");
}

TEST(StaticsApply, RefusedCommitLeavesEveryChangePendingOnce) {
    // A commit trigger refuses the commit while the connection's session flag is set.
    TApplyFixture f(true);
    f.db.ExecuteImmediate("create exception E_NO_COMMIT 'commit refused'");
    f.db.ExecuteImmediate(
        "create trigger T_NO_COMMIT on transaction commit as begin "
        "if (rdb$get_context('USER_SESSION', 'NO_COMMIT') = '1') then exception E_NO_COMMIT; end");
    auto refuse = [&](bool On) {
        TFbTransaction tr(f.db);
        TFbStatement st(f.db);
        st.Prepare(
            tr,
            std::string("execute block as begin rdb$set_context('USER_SESSION', 'NO_COMMIT', '") +
                (On ? "1" : "0") + "'); end");
        st.Execute(tr);
        tr.Rollback();  // session variables outlive the transaction
    };
    f.ThreeChanges();
    refuse(true);
    EXPECT_THROW(f.ds.ApplyUpdates(true), EFbError);
    EXPECT_FALSE(f.qm.InTransaction());
    EXPECT_EQ(State(f.ds), kThree);
    refuse(false);
    EXPECT_EQ(Table(f.db), "1=R1;2=R2;3=R3");
    // Applied again and committed by the host: every change arrives once.
    EXPECT_EQ(f.ds.ApplyUpdates(true), 0);
    EXPECT_FALSE(f.qm.InTransaction());
    EXPECT_EQ(Table(f.db), kApplied);
    EXPECT_EQ(State(f.ds), "1=X/1;3=R3/1;9=R9/1|");
    EXPECT_EQ(f.ds.Statements, 6);
}

TEST(StaticsApply, LostConnectionMidApplyChangesNothing) {
    TFbTestServer server;
    auto f = std::make_unique<TApplyFixture>(true, server);
    f->ThreeChanges();
    f->ds.BeforeStatement = [&](Integer n) {
        if (n == 2) server.Kill();
    };
    EXPECT_THROW(f->ds.ApplyUpdates(true), Exception);
    EXPECT_FALSE(f->qm.InTransaction());
    EXPECT_EQ(State(f->ds), kThree);
    // The database as it is on disk: nothing of the apply arrived.
    std::string cp = f->cp.Database;
    std::string path = cp.substr(cp.find(':') + 1);
    TFbDatabase db2;
    TFbConnectParams p2;
    p2.Database = path;
    db2.Open(p2);
    EXPECT_EQ(Table(db2), "1=R1;2=R2;3=R3");
    // The same entries applied over a working connection arrive once.
    f->ds.BeforeStatement = nullptr;
    f->qm.Db = &db2;
    EXPECT_EQ(f->ds.ApplyUpdates(true), 0);
    EXPECT_EQ(Table(db2), kApplied);
    EXPECT_EQ(State(f->ds), "1=X/1;3=R3/1;9=R9/1|");
}

namespace {
// A manager whose next commit raises as a broken connection does: after the transaction
// committed (only the answer was lost) or after it did not; CommitOutcome answers which.
class TCutCommitManager : public TFbManager {
public:
    using TFbManager::TFbManager;
    bool Cut = false;
    bool Land = false;
    Integer Outcome = -1;  // what CommitOutcome answers after the cut
    Integer Asked = 0;
    bool EndTransaction(bool Commit) override {
        if (!Commit || !Cut || !Tr) return TFbManager::EndTransaction(Commit);
        Cut = false;
        std::unique_ptr<TFbTransaction> tr = std::move(Tr);
        if (Land)
            tr->Commit();
        else
            tr->Rollback();
        throw EFbError("Error reading data from the connection.", -902, 335544726);
    }
    Integer CommitOutcome() override {
        ++Asked;
        return Outcome;
    }
};
}  // namespace

// A commit cut by a broken connection: the set asks whether it landed. Landed, the changes are
// written and leave the save list; not landed (or not known), they stay pending, and the next
// apply writes each once.
TEST(StaticsApply, ACommitCutByALostConnectionKeepsOrDropsTheChangesByItsOutcome) {
    struct {
        const char* Name;
        bool Land;
        Integer Outcome;
        bool Raises;
        const char* Table;
        const char* State;
    } cases[] = {
        {"landed", true, 1, false, kApplied, "1=X/1;3=R3/1;9=R9/1|"},
        {"did not land", false, 0, true, "1=R1;2=R2;3=R3", kThree},
        {"not known", false, -1, true, "1=R1;2=R2;3=R3", kThree},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        TFbConnectParams cp;
        cp.Database = dir.File("cut.fdb");
        TFbDatabase db;
        db.Create(cp);
        db.ExecuteImmediate("create table T (N integer not null primary key, NAME varchar(20))");
        for (int i = 1; i <= 3; ++i)
            db.ExecuteImmediate("insert into T (N, NAME) values (" + std::to_string(i) + ", 'R" +
                                std::to_string(i) + "')");
        TCutCommitManager qm(&db);
        TFbStaticSet ds(nullptr);
        ds.SetQueryManager(&qm);
        TStaticDataOptions o = ds.Options();
        o << sdoUseTransaction;
        ds.SetOptions(o);
        FillRows(ds, 3);
        ds.SetCachedUpdates(true);
        qm.SourceOn = true;
        EditName(ds, 1, "X");
        GoTo(ds, 2);
        ds.Delete();
        ds.Append();
        ds.FieldByName("N")->SetAsInteger(9);
        ds.FieldByName("NAME")->SetAsString("R9");
        ds.Post();
        ASSERT_EQ(State(ds), kThree);

        qm.Cut = true;
        qm.Land = c.Land;
        qm.Outcome = c.Outcome;
        if (c.Raises)
            EXPECT_THROW(ds.ApplyUpdates(true), EFbError);
        else
            EXPECT_EQ(ds.ApplyUpdates(true), 0);
        EXPECT_EQ(qm.Asked, 1);
        EXPECT_FALSE(qm.InTransaction());
        EXPECT_EQ(Table(db), c.Table);
        EXPECT_EQ(State(ds), c.State);
        // Applied again over a working connection: every change is in the table once.
        EXPECT_EQ(ds.ApplyUpdates(true), 0);
        EXPECT_EQ(Table(db), kApplied);
        EXPECT_EQ(State(ds), "1=X/1;3=R3/1;9=R9/1|");
    }
}

namespace {
// Re-reading a written record gives it the server's form of its name.
class TRepumpSet : public TFbStaticSet {
public:
    using TFbStaticSet::TFbStaticSet;

protected:
    bool RepumpWrittenRecord(Pointer Record) override {
        TSector* name = SectorOf(FieldByName("NAME"));
        name->SetBufString(Record, name->GetBufString(Record) + "!");
        return true;
    }
};
}  // namespace

TEST(StaticsApply, RereadRecordsGoBackOnARollback) {
    TTempDir dir;
    TFbConnectParams cp;
    cp.Database = dir.File("repump.fdb");
    TFbDatabase db;
    db.Create(cp);
    db.ExecuteImmediate("create table T (N integer not null primary key, NAME varchar(20))");
    db.ExecuteImmediate("insert into T (N, NAME) values (1, 'R1')");
    db.ExecuteImmediate("insert into T (N, NAME) values (2, 'R2')");
    TFbManager qm(&db);
    TRepumpSet ds(nullptr);
    ds.SetQueryManager(&qm);
    TStaticDataOptions o = ds.Options();
    o << sdoUseTransaction;
    ds.SetOptions(o);
    FillRows(ds, 2);
    ds.SetCachedUpdates(true);
    qm.SourceOn = true;
    EditName(ds, 1, "X");
    EditName(ds, 2, "Y");
    {
        TFailStatement fail(2);  // after record 1 was written and re-read
        EXPECT_THROW(ds.ApplyUpdates(true), EStatementFault);
    }
    EXPECT_EQ(State(ds), "1=X/4;2=Y/4|4:1;4:2");
    EXPECT_EQ(Table(db), "1=R1;2=R2");
    EXPECT_EQ(ds.ApplyUpdates(true), 0);
    EXPECT_EQ(State(ds), "1=X!/1;2=Y!/1|");
    EXPECT_EQ(Table(db), "1=X;2=Y");
}
