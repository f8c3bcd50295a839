// Linked datasets on a real Firebird database: two static sets applied together land all
// their changes or none (an engine statement failed at each k in turn), the collection's
// items and data sources, the dataset routines, and the shared updates menu.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/FailStatement.h"
#include "common/FbServer.h"
#include "common/TestText.h"
#include "controls/DBTools.h"
#include "platform/server/FbClient.h"
#include "relation/StaticsApplySupport.h"
#include "relation/StaticsSave.h"

namespace {

// Tables T (rows 1..3) and U (rows 1..2), a set on each over one manager, linked in a
// collection owned by a component.
struct TLinkedFixture {
    // Members are destroyed from the bottom up, so the collection and both sets go before the
    // manager, the manager before the database, and the database before the directory that holds
    // its file. Keep this order when adding members.
    TTempDir dir;
    TFbConnectParams cp;
    TFbDatabase db;
    TFbManager qm{&db};
    TComponent owner{nullptr};
    TFbStaticSet a{nullptr, "T"}, b{nullptr, "U"};
    TLinkedData linked{TLinkedDataItem::StaticClass(), &owner};

    // SetsUseTransactions decides whether both sets get sdoUseTransaction. The tables are created
    // and filled straight through the database, and FillRows loads the sets separately, so the row
    // counts 3 and 2 must agree with the two insert loops.
    explicit TLinkedFixture(bool SetsUseTransactions) {
        cp.Database = dir.File("linked.fdb");
        db.Create(cp);
        db.ExecuteImmediate("create table T (N integer not null primary key, NAME varchar(20))");
        db.ExecuteImmediate("create table U (N integer not null primary key, NAME varchar(20))");
        for (int i = 1; i <= 3; ++i)
            db.ExecuteImmediate("insert into T (N, NAME) values (" + std::to_string(i) + ", 'R" +
                                std::to_string(i) + "')");
        for (int i = 1; i <= 2; ++i)
            db.ExecuteImmediate("insert into U (N, NAME) values (" + std::to_string(i) + ", 'R" +
                                std::to_string(i) + "')");
        Prepare(a, 3, SetsUseTransactions);
        Prepare(b, 2, SetsUseTransactions);
        qm.SourceOn = true;
        linked.AddDataSet(&a);
        linked.AddDataSet(&b);
    }
    // The collection lets go of its items first, so closing the sets no longer concerns it. Both
    // sets are closed while their manager and database still exist.
    ~TLinkedFixture() {
        linked.Clear();
        a.Close();
        b.Close();
    }
    // Caching is switched on after the rows are loaded, so the pending log of a set holds nothing
    // but the edits a test makes itself.
    void Prepare(TFbStaticSet& ds, Integer Rows, bool UseTransaction) {
        ds.SetQueryManager(&qm);
        TStaticDataOptions o = ds.Options();
        if (UseTransaction) o << sdoUseTransaction;
        ds.SetOptions(o);
        FillRows(ds, Rows);
        ds.SetCachedUpdates(true);
    }
    // T: edit 1, delete 2, insert 9; U: edit 2, insert 7. Five statements, T's first.
    void Changes() {
        // The order matters to the callers: T's three changes become statements 1 to 3 and U's two
        // become 4 and 5, because set a was added to the collection first.
        EditName(a, 1, "X");
        GoTo(a, 2);
        a.Delete();
        Append(a, 9, "R9");
        EditName(b, 2, "Y");
        Append(b, 7, "R7");
    }
};

// The texts State() gives after Changes(): the rows as key=name/status, then a bar, then the
// pending log as change:key. Editing row 1 gives 1=X/4 and 4:1, deleting row 2 leaves only 8:2,
// and inserting row 9 gives 9=R9/2 and 2:9.
const char* const kPendingA = "1=X/4;3=R3/1;9=R9/2|4:1;8:2;2:9";
const char* const kPendingB = "1=R1/1;2=Y/4;7=R7/2|4:2;2:7";
// What the tables themselves hold once all five statements are committed, as key=name without any
// status.
const char* const kTableA = "1=X;3=R3;9=R9";
const char* const kTableB = "1=R1;2=Y;7=R7";
// After a finished apply each remaining row has status 1 and nothing follows the bar, so the log
// is empty.
const char* const kDoneA = "1=X/1;3=R3/1;9=R9/1|";
const char* const kDoneB = "1=R1/1;2=Y/1;7=R7/1|";

}  // namespace

// Walks the failure through each position of the five-statement batch. The telling case is k = 4:
// all of T's statements have gone through when U's first one fails, and T must still come back
// unchanged. With k = 6 the failure is never reached, which makes that round the plain success
// case.
TEST(LinkedDataApply, AllOrNothingForEveryFailedStatement) {
    for (bool own : {true, false}) {
        for (int k = 1; k <= 6; ++k) {
            SCOPED_TRACE(std::string(own ? "sets with transactions" : "sets without") +
                         ", statement " + std::to_string(k) + " fails");
            TLinkedFixture f(own);
            f.Changes();
            ASSERT_EQ(State(f.a), kPendingA);
            ASSERT_EQ(State(f.b), kPendingB);
            EXPECT_TRUE(f.linked.UpdatesPending());
            {
                // The inner block limits the injected failure to the first apply. The retry
                // further down needs it gone, or its statements could be counted and failed as
                // well.
                TFailStatement fail(k);
                if (k <= 5) {
                    EXPECT_THROW(f.linked.ApplyUpdates(), EStatementFault);
                    EXPECT_TRUE(fail.Fired());
                    // The count stops at k, so no further statement is sent after the failed one.
                    EXPECT_EQ(fail.Calls(), k);
                } else {
                    EXPECT_EQ(f.linked.ApplyUpdates(), 0);
                    EXPECT_EQ(fail.Calls(), 5);
                }
            }
            // Holds on both paths: the apply opened the transaction itself, so it must also end
            // it, by commit or by rollback.
            EXPECT_FALSE(f.qm.InTransaction());
            // The sets' counters already include the statements of the first attempt, so the retry
            // is measured as a difference from this point.
            const Integer sent = f.a.Statements + f.b.Statements;
            if (k <= 5) {
                // Nothing landed, and both sets keep every change for the retry.
                EXPECT_EQ(Table(f.db, "T"), "1=R1;2=R2;3=R3");
                EXPECT_EQ(Table(f.db, "U"), "1=R1;2=R2");
                EXPECT_EQ(State(f.a), kPendingA);
                EXPECT_EQ(State(f.b), kPendingB);
                EXPECT_TRUE(f.linked.UpdatesPending());
                // The same five changes go out again, this time with no failure, and the checks
                // shared with k = 6 then apply to the result.
                EXPECT_EQ(f.linked.ApplyUpdates(), 0);
                EXPECT_EQ(f.a.Statements + f.b.Statements - sent, 5);
            }
            EXPECT_EQ(Table(f.db, "T"), kTableA);
            EXPECT_EQ(Table(f.db, "U"), kTableB);
            EXPECT_EQ(State(f.a), kDoneA);
            EXPECT_EQ(State(f.b), kDoneB);
            EXPECT_FALSE(f.linked.UpdatesPending());
            // Nothing is sent twice.
            const Integer total = f.a.Statements + f.b.Statements;
            // The emptied logs leave nothing to send, so a repeated apply returns 0 and the
            // statement counters stand still.
            EXPECT_EQ(f.linked.ApplyUpdates(), 0);
            EXPECT_EQ(f.a.Statements + f.b.Statements, total);
        }
    }
}

// ApplyUpdates returns the sum of the entries its sets had to skip. A skipped entry does not raise
// an exception or hold back the others: U's insert of row 5 lands although the edit of row 1 finds
// no row.
TEST(LinkedDataApply, SkippedCountsAddUpAndAClosedSetIsLeftOut) {
    TLinkedFixture f(true);
    TFbStaticSet closed{nullptr, "T"};
    f.linked.AddDataSet(&closed);
    EditName(f.a, 3, "Z");
    EditName(f.b, 1, "W");
    Append(f.b, 5, "R5");
    // Another user deletes both edited rows: each set skips one entry.
    f.db.ExecuteImmediate("delete from T where N = 3");
    // The rows are removed behind the sets' backs, so the edits of T's row 3 and U's row 1 match
    // nothing. That is one skip in each set, hence 2.
    f.db.ExecuteImmediate("delete from U where N = 1");
    EXPECT_EQ(f.linked.ApplyUpdates(), 2);
    EXPECT_EQ(Table(f.db, "U"), "2=R2;5=R5");
    // A skipped entry stays in the log with an s after its key, and its row keeps status 4. Row 5
    // of the other set was applied, so it has status 1 and no log entry.
    EXPECT_EQ(State(f.a), "1=R1/1;2=R2/1;3=Z/4|4:3s");
    EXPECT_EQ(State(f.b), "1=W/4;2=R2/1;5=R5/1|4:1s");
    EXPECT_EQ(closed.Statements, 0);
    EXPECT_TRUE(f.linked.UpdatesPending());
    // The routine for a single set accepts a closed set and null alike and reports no skipped
    // entries for either.
    EXPECT_EQ(ApplyDataSetUpdates(&closed), 0);
    EXPECT_EQ(ApplyDataSetUpdates(nullptr), 0);
    // Cancelling returns both sets to their rows.
    f.linked.CancelUpdates();
    // Cancelling restores the names from the cache and does not read the database again: row 3 is
    // back as R3 although the table no longer has it. Row 5 stays, since its insert was already
    // applied.
    EXPECT_EQ(State(f.a), "1=R1/1;2=R2/1;3=R3/1|");
    EXPECT_EQ(State(f.b), "1=R1/1;2=R2/1;5=R5/1|");
    EXPECT_FALSE(f.linked.UpdatesPending());
}

// When the caller has opened the transaction, ApplyUpdates sends the statements but neither ends
// the transaction nor clears the logs. A rollback by the caller would therefore still find the
// changes cached.
TEST(LinkedDataApply, InTheCallersTransactionTheCachesWaitForItsCommit) {
    TLinkedFixture f(true);
    f.Changes();
    ASSERT_TRUE(f.qm.StartTransaction());
    EXPECT_EQ(f.linked.ApplyUpdates(), 0);
    EXPECT_TRUE(f.qm.InTransaction());
    EXPECT_EQ(State(f.a), kPendingA);
    EXPECT_EQ(State(f.b), kPendingB);
    // The order is commit first, then CommitUpdates. Only the second call clears the logs and sets
    // the rows to status 1.
    f.qm.EndTransaction(true);
    EXPECT_EQ(Table(f.db, "T"), kTableA);
    f.linked.CommitUpdates();
    EXPECT_EQ(State(f.a), kDoneA);
    EXPECT_EQ(State(f.b), kDoneB);
}

TEST(LinkedData, ItemsHoldTheirSetsThroughTheOwnersDataSources) {
    TComponent owner{nullptr};
    TLinkedData linked{TLinkedDataItem::StaticClass(), &owner};
    TTestStaticSet orders{nullptr}, lines{nullptr};
    orders.SetName("Orders");
    FillRows(orders, 3);
    FillRows(lines, 1);
    EXPECT_EQ(linked.Owner(), &owner);
    // The data source behind an item belongs to the collection's owner, not to the item or the
    // collection.
    EXPECT_EQ(linked.AddDataSet(&orders)->DataSource()->Owner(), &owner);
    linked.AddDataSet(&lines);
    // The display name is the set's name followed by its class in brackets, here TStaticSet
    // although the C++ type is TTestStaticSet.
    EXPECT_EQ(linked.Items(0)->DisplayName(), "Orders [TStaticSet]");
    EXPECT_EQ(linked.IndexOfDataSet(&lines), 1);
    EXPECT_EQ(linked.IndexOfDataSet(nullptr), -1);
    // Valid indexes are 0 and 1 here. Outside them reading gives null and writing is ignored,
    // without an exception or a new item.
    EXPECT_EQ(linked.GetDataSet(-1), nullptr);
    EXPECT_EQ(linked.GetDataSet(2), nullptr);
    EXPECT_EQ(linked.GetDataSet(1), &lines);
    linked.SetDataSet(2, &orders);
    linked.SetDataSet(-1, &orders);
    EXPECT_EQ(linked.GetDataSet(1), &lines);
    // A data change of any set is heard with its data source as the sender.
    std::vector<TObject*> heard;
    linked.OnDataChange = [&](TObject* s, TField*) { heard.push_back(s); };
    orders.Next();
    // An assertion rather than an expectation, because back() on an empty vector is undefined.
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), linked.Items(0)->DataSource());
    // Assign copies the set; an item without a set shows the default name.
    linked.Add();
    linked.Items(2)->Assign(linked.Items(1));
    EXPECT_EQ(linked.GetDataSet(2), &lines);
    linked.SetDataSet(2, nullptr);
    EXPECT_EQ(linked.Items(2)->DisplayName(), "TLinkedDataItem");
    // Without an owner there is no data source and never a set.
    TLinkedData loose{TLinkedDataItem::StaticClass(), nullptr};
    TLinkedDataItem* item = loose.AddDataSet(&orders);
    EXPECT_EQ(item->DataSource(), nullptr);
    EXPECT_EQ(item->DataSet(), nullptr);
    EXPECT_FALSE(loose.UpdatesPending());
    EXPECT_EQ(loose.ApplyUpdates(), 0);
    // The collection was declared before the sets and outlives them, so it must drop its items
    // while the sets still exist.
    linked.Clear();
    orders.Close();
    lines.Close();
}

TEST(LinkedData, CommitOnlyForSetsThatCacheUpdates) {
    TTestStaticSet ds{nullptr};
    FillRows(ds, 2);
    ds.SetCachedUpdates(true);
    EditName(ds, 1, "X");
    EXPECT_TRUE(GetDataSetUpdatesPending(&ds));
    EXPECT_FALSE(GetDataSetUpdatesPending(nullptr));
    ds.SetCachedUpdates(false);
    // The edit was made while caching was on, but caching is off by now, so the commit has to come
    // back without an exception. The calls with null that follow must do the same.
    CommitDataSetUpdates(&ds);
    CommitDataSetUpdates(nullptr);
    CancelDataSetUpdates(nullptr);
    RefreshDataSetRecord(nullptr);
    ds.Close();
}

TEST(UpdatesMenu, LayoutCaptionsImagesAndCodes) {
    // Built at the unit's start (the package's, in the test main).
    ASSERT_NE(UpdatesMenu, nullptr);
    ASSERT_NE(DBToolsImages[dtiDiamonds].Handle, nullptr);
    ASSERT_NE(DBToolsImages[dtiUpdates].Handle, nullptr);
    // The menu's image indexes below run from 0 to 5, which is just what six images allow.
    EXPECT_EQ(ImageList_GetImageCount(DBToolsImages[dtiDiamonds].Handle), 17);
    EXPECT_EQ(ImageList_GetImageCount(DBToolsImages[dtiUpdates].Handle), 6);
    // The path is read from its low byte up, one byte for each menu level, counting from 1: 0x0204
    // is the second child of the fourth item. The code is what the item carries in DesignInfo.
    struct {
        Cardinal path;
        const char* caption;  // UTF-8
        int image;
        LongInt code;
        int children;
    } rows[] = {
        {0x01, "Сохранить изменения", 0, 0, 0},
        {0x02, "Отменить изменения", 1, 0, 0},
        {0x03, "-", 0, 0, 0},
        {0x04, "Просмотр записей", 0, 0, 4},
        {0x0104, "Удаленные", 5, 0, 0},
        {0x0204, "Измененные", 5, 1, 0},
        {0x0304, "Добавленные", 5, 2, 0},
        {0x0404, "Неизмененные", 5, 3, 0},
        {0x05, "-", 0, 0, 0},
        {0x06, "Аварийное сохранение", 2, 0, 2},
        {0x0106, "Сохранить", 3, 10, 0},
        {0x0206, "Восстановить", 4, 11, 0},
    };
    TMenuItem* root = UpdatesMenu->Items();
    EXPECT_EQ(root->Count(), 6);
    for (const auto& r : rows) {
        auto* item = dynamic_cast<TImageMenuItem*>(FindMenuByLevels(root, r.path));
        ASSERT_NE(item, nullptr) << r.path;
        EXPECT_EQ(Utf8Of(item->Caption()), r.caption) << r.path;
        EXPECT_EQ(item->ImageIndex(), r.image) << r.path;
        EXPECT_EQ(item->DesignInfo(), r.code) << r.path;
        EXPECT_EQ(item->Count(), r.children) << r.path;
        EXPECT_EQ(item->ImagesHandle(), DBToolsImages[dtiUpdates].Handle) << r.path;
        EXPECT_EQ(item->ShortCut(), 0) << r.path;
        // The menu is shared, so its items come without handlers of their own.
        EXPECT_FALSE(bool(item->OnClick)) << r.path;
    }
    // A language module's text replaces the built-in one.
    RegisterResString(65477, "Apply");
    EXPECT_EQ(_SApplyUpdates.Str(), "Apply");
    RegisterResString(65477, _SApplyUpdates.Text);
    // Freeing the menu makes root and its items invalid, so the last check fetches the menu anew.
    // DBTools_Init must follow, or later tests would find UpdatesMenu null.
    DBTools_Done();
    EXPECT_EQ(UpdatesMenu, nullptr);
    EXPECT_EQ(DBToolsImages[dtiUpdates].Handle, nullptr);
    DBTools_Init();
    EXPECT_EQ(UpdatesMenu->Items()->Count(), 6);
}
