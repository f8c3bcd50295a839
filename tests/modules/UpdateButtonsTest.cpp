// Update-state buttons on a real Firebird database: the diamond's images and menu, its
// animation and automatic apply on the test clock (server rows counted after every tick,
// nothing written twice, one error on a failed statement, the changes kept), the manual
// apply and cancel with their events; the explorer button's hover image and linked button.
#include <memory>

#include "common/FailStatement.h"
#include "common/UiFixture.h"
#include "modules/ToolBtn.h"
#include "platform/os/MessageLoop.h"
#include "platform/server/FbClient.h"
#include "relation/StaticsTestSupport.h"

namespace {

// The rows of the table as "N=NAME;...", read in a transaction of their own.
std::string Rows(TFbDatabase& db) {
    // Firebird shows a transaction only what others have committed, so work still open in the
    // manager's transaction is absent here. Old rows in the result therefore prove that nothing
    // was committed. The fresh table reads "1=R1;2=R2;3=R3", with the separator put before each
    // row except the first.
    TFbTransaction tr(db, true);
    TFbStatement st(db);
    st.Prepare(tr, "select N, NAME from T order by N");
    st.Execute(tr);
    std::string out;
    std::vector<Variant> row;
    while (st.Fetch(row))
        out += (out.empty() ? "" : ";") + VarToStr(row[0]) + "=" + VarToStr(row[1]);
    tr.Commit();
    return out;
}

// A query manager over one Firebird connection: its transaction is the one statements run in.
class TFbManager : public TQueryManager {
public:
    explicit TFbManager(TFbDatabase* Db) : TQueryManager(nullptr), Db(Db) {}
    // Not owned: the fixture's database must outlive the manager.
    TFbDatabase* Db;
    // Null means that no transaction is open; InTransaction and RunUpdateSections both decide by
    // this pointer alone.
    std::unique_ptr<TFbTransaction> Tr;
    TDataSet Source{nullptr};
    TParams Params;

    TDataSet* GetSource() override { return &Source; }
    TParams* GetParams() override { return &Params; }
    bool StartTransaction() override {
        // Transactions do not nest: a second start is refused and the open one stays as it is.
        if (Tr) return false;
        Tr = std::make_unique<TFbTransaction>(*Db);
        return true;
    }
    bool EndTransaction(bool Commit) override {
        if (!Tr) return false;
        // Moved out of the member first, so InTransaction already answers false while the commit
        // or rollback runs, and still does if that call throws.
        std::unique_ptr<TFbTransaction> tr = std::move(Tr);
        if (Commit)
            tr->Commit();
        else
            tr->Rollback();
        return true;
    }
    bool InTransaction() override { return Tr != nullptr; }
    // Throws so that a test that strays into this path fails instead of going on with a made-up
    // result.
    bool ProcessQueryResult(bool, const AnsiString&, const TErrorHandlerProc&) override {
        throw Exception("not used");
    }
    Integer GenerateKey(const AnsiString&) override { return 0; }
};

// A static set on table T: one statement per change, in the manager's transaction when it
// has one.
class TTableSet : public TTestStaticSet {
public:
    TTableSet() : TTestStaticSet(nullptr) {}
    // Counts attempts, not successes, which lets the tests notice a change that is sent twice.
    Integer Statements = 0;

protected:
    TSectionRun RunUpdateSections(TSwapDataStatus Kind, Pointer Record) override {
        // The cast needs a TFbManager on the set itself. The button's own manager plays no part
        // here.
        auto* m = static_cast<TFbManager*>(QueryManager());
        // Both values come from the record buffer passed in, so the statement describes the
        // changed record wherever the set's cursor stands.
        Variant n = SectorOf(FieldByName("N"))->GetBufInteger(Record);
        Variant name = SectorOf(FieldByName("NAME"))->GetBufString(Record);
        AnsiString sql;
        std::vector<Variant> args;
        switch (Kind) {
            case swInsertData:
                sql = "insert into T (N, NAME) values (?, ?)";
                args = {n, name};
                break;
            case swModifyData:
                sql = "update T set NAME = ? where N = ?";
                args = {name, n};
                break;
            // Any kind other than insert and modify is sent as a delete.
            default:
                sql = "delete from T where N = ?";
                args = {n};
                break;
        }
        // Counted before the statement runs, so one that fails is included: the failure test
        // expects 2 when the second of two statements is refused.
        ++Statements;
        Int64 rows;
        TFbStatement st(*m->Db);
        // Inside the manager's transaction nothing is committed here; the caller that opened it
        // decides, and a rollback takes back the earlier statements as well. With none open, the
        // statement gets a transaction of its own and lands at once.
        if (m->Tr) {
            st.Prepare(*m->Tr, sql);
            rows = st.Execute(*m->Tr, args);
        } else {
            TFbTransaction tr(*m->Db);
            st.Prepare(tr, sql);
            rows = st.Execute(tr, args);
            tr.Commit();
        }
        TSectionRun run;
        run.Index = 0;
        // N is the primary key, so a change should touch exactly one row. An update whose row is
        // gone reports 0 rows and sets the flag.
        run.RowsDiffer = rows != 1;
        return run;
    }
};

// Joins a three-row table, a set holding matching rows and a diamond button that watches the set.
// Members are destroyed in reverse order, so the set and the manager go before the database they
// use, and the folder object goes last.
struct DiamondFixture : TUiFixture {
    TTempDir dir;
    TFbConnectParams cp;
    TFbDatabase db;
    std::unique_ptr<TFbManager> qm;
    std::unique_ptr<TTableSet> set;
    TForm* form = nullptr;
    TDiamondButton* button = nullptr;
    int errors = 0;
    std::vector<std::string> events;

    void SetUp() override {
        TUiFixture::SetUp();
        cp.Database = dir.File("diamond.fdb");
        db.Create(cp);
        db.ExecuteImmediate("create table T (N integer not null primary key, NAME varchar(20))");
        for (int i = 1; i <= 3; ++i)
            db.ExecuteImmediate("insert into T (N, NAME) values (" + std::to_string(i) + ", 'R" +
                                std::to_string(i) + "')");
        qm = std::make_unique<TFbManager>(&db);
        set = std::make_unique<TTableSet>();
        set->SetQueryManager(qm.get());
        // The rows go in before cached updates are turned on: the idle test expects nothing
        // pending straight after SetUp.
        FillRows(*set, 3);
        set->SetCachedUpdates(true);
        form = NewForm(10, 10, 200, 100, true);
        button = new TDiamondButton(form);
        button->SetQueryManager(qm.get());
        button->AddDataSet(set.get());
        button->BeforeOperation = [this](TObject*, TUpdateOperation op) {
            events.push_back(op == uoApplyUpdates ? "before apply" : "before cancel");
        };
        // The flag is recorded as it arrives. The tests expect true after a manual apply that
        // landed through the button's manager, and false after a failed apply, after a cancel, and
        // after an apply by a button without a manager.
        button->AfterOperation = [this](TObject*, TUpdateOperation op, bool fail) {
            events.push_back(std::string(op == uoApplyUpdates ? "after apply " : "after cancel ") +
                             (fail ? "true" : "false"));
        };
        // Errors of the automatic apply surface here, since no test code is on the stack to catch
        // them. A manual apply throws to its caller instead.
        Application->OnException = [this](TObject*, const Exception&) { ++errors; };
    }
    // The order matters: the handler captures this fixture, so it is removed first. The form goes
    // next, taking along the button that refers to the set, and only then is the set closed and
    // freed.
    void TearDown() override {
        Application->OnException = nullptr;
        delete form;
        set->Close();
        set.reset();
        TUiFixture::TearDown();
    }
    // Finds the row by its key from the top and posts a new name. With cached updates on, the post
    // stays in the set until an apply. A missing row fails the test, but the assertion leaves only
    // this helper, so the caller runs on.
    void Edit(Integer N, const char* Name) {
        set->First();
        while (!set->Eof() && set->FieldByName("N")->AsInteger() != N) set->Next();
        ASSERT_FALSE(set->Eof());
        set->Edit();
        set->FieldByName("NAME")->SetAsString(Name);
        set->Post();
    }
    // Returns the index of the image the button would draw now and checks its 16 by 14 size on
    // each read. The index starts at -1, so an answer that was never filled in cannot pass for
    // image 0.
    Integer Image() {
        HIMAGELIST h = nullptr;
        Integer i = -1, ih = 0, iw = 0;
        EXPECT_TRUE(button->CheckImageSettings(h, i, ih, iw));
        EXPECT_EQ(iw, 16);
        EXPECT_EQ(ih, 14);
        return i;
    }
    // The clock moves first, then the message loop runs, so that timers now due are delivered. One
    // call advances the animation by one frame.
    static void Tick() {
        AdvanceTestClock(100);
        Application->ProcessMessages();
    }
    // Item 0 runs the apply, and item 5 is the submenu with the crash save at 0 and the crash load
    // at 1. The menu is shared, so what it shows depends on the last CheckDropDownMenu.
    TMenuItem* MenuItem(int i) { return UpdatesMenu->Items()->Items(i); }
};

TEST_F(DiamondFixture, IdleImageAndMenu) {
    EXPECT_FALSE(button->UpdatesPending());
    EXPECT_EQ(Image(), 0);
    EXPECT_EQ(button->DropDownMenu(), UpdatesMenu);
    // The items do not follow the button by themselves: this call copies its present state into
    // the menu, so it is repeated after each change below before the items are read.
    button->CheckDropDownMenu();
    EXPECT_FALSE(MenuItem(0)->Enabled());
    EXPECT_FALSE(MenuItem(1)->Enabled());
    EXPECT_FALSE(MenuItem(2)->Visible());
    EXPECT_FALSE(MenuItem(3)->Visible());
    TMenuItem* crash = MenuItem(5);
    ASSERT_EQ(crash->Count(), 2);
    EXPECT_FALSE(crash->Items(0)->Enabled());
    EXPECT_FALSE(crash->Items(1)->Enabled());
    // The emergency items follow their events and reach the right one.
    button->OnCrashSave = [this](TObject*) { events.push_back("crash save"); };
    button->CheckDropDownMenu();
    EXPECT_TRUE(crash->Items(0)->Enabled());
    EXPECT_FALSE(crash->Items(1)->Enabled());
    button->OnCrashLoad = [this](TObject*) { events.push_back("crash load"); };
    button->CheckDropDownMenu();
    // Clicked in the reverse of their menu order, so that swapped handlers would show in the
    // recorded events.
    crash->Items(1)->Click();
    crash->Items(0)->Click();
    EXPECT_EQ(events, (std::vector<std::string>{"crash load", "crash save"}));
    // Pending: both update items are enabled.
    Edit(1, "X");
    button->CheckDropDownMenu();
    EXPECT_TRUE(MenuItem(0)->Enabled());
    EXPECT_TRUE(MenuItem(1)->Enabled());
    // The menu's item runs the apply.
    events.clear();
    MenuItem(0)->Click();
    EXPECT_EQ(events, (std::vector<std::string>{"before apply", "after apply true"}));
    EXPECT_EQ(Rows(db), "1=X;2=R2;3=R3");
}

TEST_F(DiamondFixture, AnotherMenuIsLeftAlone) {
    auto* menu = new TPopupMenu(form);
    auto* item = new TMenuItem(menu);
    menu->Items()->Add(item);
    button->SetDropDownMenu(menu);
    // Puts the shared item into a state an idle button would change, enabled and without a
    // handler. If the check below touched the shared menu despite the button's own one, both
    // values would differ.
    MenuItem(0)->SetEnabled(true);
    MenuItem(0)->OnClick = nullptr;
    button->CheckDropDownMenu();
    EXPECT_TRUE(MenuItem(0)->Enabled());
    EXPECT_FALSE(bool(MenuItem(0)->OnClick));
    EXPECT_TRUE(item->Enabled());
}

TEST_F(DiamondFixture, AnimationCyclesWhilePending) {
    Edit(2, "Y");
    ASSERT_TRUE(button->UpdatesPending());
    EXPECT_TRUE(button->TimerRuns(TDiamondButton::AnimationTimer));
    EXPECT_EQ(Image(), 1);
    std::vector<Integer> seen;
    // The first 13 ticks lead from image 1 to 14, the fourteenth wraps to 1 and the fifteenth
    // shows 2. Image 0 is left out of the cycle because it stands for nothing pending.
    for (int i = 0; i < 15; ++i) {
        Tick();
        seen.push_back(Image());
    }
    EXPECT_EQ(seen, (std::vector<Integer>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 1, 2}));
    // No time-out: nothing was sent.
    EXPECT_EQ(set->Statements, 0);
    EXPECT_EQ(Rows(db), "1=R1;2=R2;3=R3");
    // Cancelling drops the cached edit without a statement, so the table needs no repair.
    button->CancelUpdates();
    EXPECT_FALSE(button->UpdatesPending());
    EXPECT_FALSE(button->TimerRuns(TDiamondButton::AnimationTimer));
    EXPECT_EQ(Image(), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"before cancel", "after cancel false"}));
    EXPECT_EQ(Rows(db), "1=R1;2=R2;3=R3");
}

TEST_F(DiamondFixture, AutomaticApplyAtTheTickAfterTheTimeOut) {
    button->SetUpdatesTimeOut(20);
    Edit(1, "X");
    Edit(3, "Z");
    for (int tick = 1; tick <= 30; ++tick) {
        Tick();
        SCOPED_TRACE(tick);
        // With a time-out of 20, ticks 1 to 20 must send nothing and tick 21 applies. The
        // remaining ticks up to 30 show that the statement count stays at 2, one for each edited
        // row.
        if (tick <= 20) {
            EXPECT_EQ(Rows(db), "1=R1;2=R2;3=R3");
            EXPECT_EQ(set->Statements, 0);
            EXPECT_TRUE(button->UpdatesPending());
        } else {
            // Landed once, committed, and never sent again.
            EXPECT_EQ(Rows(db), "1=X;2=R2;3=Z");
            EXPECT_EQ(set->Statements, 2);
            EXPECT_FALSE(button->UpdatesPending());
            EXPECT_FALSE(qm->InTransaction());
        }
    }
    EXPECT_EQ(errors, 0);
    EXPECT_TRUE(events.empty());  // the automatic apply fires no events
    EXPECT_EQ(Image(), 0);
}

TEST_F(DiamondFixture, FailedAutomaticApplyShowsOneErrorAndKeepsTheChanges) {
    button->SetUpdatesTimeOut(5);
    Edit(1, "X");
    Edit(2, "Y");
    {
        TFailStatement fail(2);  // the second change's statement fails
        for (int tick = 1; tick <= 30; ++tick) {
            Tick();
            SCOPED_TRACE(tick);
            EXPECT_FALSE(qm->InTransaction());
            // The time-out of 5 lets the apply run at tick 6. Until then the loop must skip Rows,
            // whose select would use up a call of the fault counter and shift the failure to
            // another statement.
            if (tick <= 5) {
                EXPECT_EQ(set->Statements, 0);
                continue;
            }
            // Reading the table counts as statements too: only once the fault has fired.
            ASSERT_TRUE(fail.Fired());
            // The first statement went back with the bracket: nothing landed, and the
            // apply is not tried again.
            EXPECT_EQ(Rows(db), "1=R1;2=R2;3=R3");
            EXPECT_EQ(set->Statements, 2);
            EXPECT_EQ(errors, 1);
        }
        // Ticks 6 to 30 are the 25 that read the table.
        EXPECT_EQ(fail.Calls(), 2 + 25);  // the apply's two, then one read per tick
    }
    EXPECT_TRUE(button->UpdatesPending());
    // After a failure the automatic apply is held until another change is posted; otherwise each
    // later tick would send the statements and report the error again.
    EXPECT_TRUE(button->AutoApplyHeld());
    EXPECT_EQ(button->Frame(), TDiamondButton::FailedFrame);
    EXPECT_EQ(Image(), TDiamondButton::FailedFrame);
    // A new change starts the animation and the time-out again; then all of it lands once.
    Edit(3, "Z");
    EXPECT_FALSE(button->AutoApplyHeld());
    // The counter still holds the 2 failed attempts, so only the difference is checked: the two
    // kept changes and the new one make 3.
    const Integer before = set->Statements;
    for (int tick = 1; tick <= 10; ++tick) Tick();
    EXPECT_EQ(Rows(db), "1=X;2=Y;3=Z");
    EXPECT_EQ(set->Statements - before, 3);
    EXPECT_FALSE(button->UpdatesPending());
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(Image(), 0);
}

TEST_F(DiamondFixture, ManualApplyFailureFreezesTheFailedImage) {
    Edit(1, "X");
    Edit(2, "Y");
    {
        TFailStatement fail(2);
        // The exception reaches the caller only after the bracket was rolled back and the after
        // event fired, as the next checks show.
        EXPECT_THROW(button->ApplyUpdates(), EStatementFault);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"before apply", "after apply false"}));
    EXPECT_EQ(Rows(db), "1=R1;2=R2;3=R3");
    EXPECT_FALSE(qm->InTransaction());
    EXPECT_TRUE(button->UpdatesPending());
    EXPECT_EQ(Image(), TDiamondButton::FailedFrame);
    EXPECT_FALSE(button->TimerRuns(TDiamondButton::AnimationTimer));
    // The frame stays while the timer would tick.
    Tick();
    EXPECT_EQ(Image(), TDiamondButton::FailedFrame);
    // A successful apply sends each change once and shows image 0 again.
    events.clear();
    const Integer before = set->Statements;
    button->ApplyUpdates();
    EXPECT_EQ(events, (std::vector<std::string>{"before apply", "after apply true"}));
    EXPECT_EQ(set->Statements - before, 2);
    EXPECT_EQ(Rows(db), "1=X;2=Y;3=R3");
    EXPECT_FALSE(button->UpdatesPending());
    EXPECT_EQ(Image(), 0);
    // Nothing pending: another apply sends nothing.
    button->ApplyUpdates();
    EXPECT_EQ(set->Statements - before, 2);
}

TEST_F(DiamondFixture, WithoutAQueryManagerTheSetsApplyThemselves) {
    // Only the button loses its manager. The set keeps the one from SetUp, which RunUpdateSections
    // needs to reach the database.
    button->SetQueryManager(nullptr);
    Edit(1, "X");
    button->ApplyUpdates();
    EXPECT_EQ(events, (std::vector<std::string>{"before apply", "after apply false"}));
    EXPECT_EQ(Rows(db), "1=X;2=R2;3=R3");
    EXPECT_FALSE(button->UpdatesPending());
}

TEST_F(DiamondFixture, AGoneButtonLeavesNoHandlersInTheSharedMenu) {
    button->CheckDropDownMenu();
    EXPECT_TRUE(bool(MenuItem(0)->OnClick));
    // The shared menu outlives the button, so handlers left in it would call into a deleted
    // object.
    delete button;
    button = nullptr;
    EXPECT_FALSE(bool(MenuItem(0)->OnClick));
    EXPECT_FALSE(bool(MenuItem(5)->Items(0)->OnClick));
}

// ---- the explorer button

TEST(ExplorerButton, HoverImageAndLinkedButton) {
    TComponent owner(nullptr);
    TButtonList list(&owner);
    TImageList images(nullptr);
    // Only a size is given and no picture is added; the button is still expected to report its
    // indexes 2 and 5.
    images.SetWidth(16);
    images.SetHeight(16);
    list.SetImages(&images);
    auto* e = new TExplorerButton(nullptr);
    e->SetCollection(list.Buttons());
    auto* other = new TPrjToolButton(nullptr);
    other->SetCollection(list.Buttons());
    e->SetImageIndex(2);
    e->SetTrackIndex(5);
    // Hovering is passed on to the linked button, so a button linked to itself would keep handing
    // the state to itself.
    e->SetLinkedButton(e);  // refused
    EXPECT_EQ(e->LinkedButton(), nullptr);
    e->SetLinkedButton(other);
    HIMAGELIST h = nullptr;
    Integer i = -1, ih = 0, iw = 0;
    EXPECT_TRUE(e->CheckImageSettings(h, i, ih, iw));
    EXPECT_EQ(i, 2);
    // Hovering swaps the normal index 2 for the track index 5 and marks the linked button as
    // hovered too; leaving undoes both.
    e->CheckMouseInControl(true);
    EXPECT_TRUE(e->CheckImageSettings(h, i, ih, iw));
    EXPECT_EQ(i, 5);
    EXPECT_TRUE(other->MouseInControl());
    e->CheckMouseInControl(false);
    EXPECT_TRUE(e->CheckImageSettings(h, i, ih, iw));
    EXPECT_EQ(i, 2);
    EXPECT_FALSE(other->MouseInControl());
    // Without images the answer stays false, hovered or not.
    list.SetImages(nullptr);
    e->CheckMouseInControl(true);
    EXPECT_FALSE(e->CheckImageSettings(h, i, ih, iw));
    // A linked button that goes is forgotten.
    delete other;
    EXPECT_EQ(e->LinkedButton(), nullptr);
    // Leaving would be passed to the linked button, so this call shows that the deleted one is no
    // longer reached.
    e->CheckMouseInControl(false);
}

}  // namespace
