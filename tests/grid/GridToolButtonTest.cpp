// The grid's tool button: the pending-updates diamond and its timed apply on a real Firebird
// database (rows on the server counted after every tick, a failed statement reported once),
// the updates menu's state, the columns menu driven by script, and the pressed state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/FailStatement.h"
#include "common/FbServer.h"
#include "grid/GridFixture.h"
#include "grid/GridToolButton.h"
#include "platform/rtl/CodePage.h"
#include "relation/StaticsApplySupport.h"

namespace {

// A tkUpdates button on the fixture's form whose linked data holds a set over table T
// (rows 1..3) with cached updates.
struct GridToolButtonUpdates : TGridFixture {
    // Members are destroyed in reverse order, so the directory with the database file goes last,
    // after the database, the manager and the set that depend on one another above it.
    TTempDir dir;
    TFbConnectParams cp;
    TFbDatabase db;
    std::unique_ptr<TFbManager> qm;
    std::unique_ptr<TFbStaticSet> set;
    TGridToolButton* button = nullptr;
    std::vector<std::string> errors;

    void SetUp() override {
        TGridFixture::SetUp();
        cp.Database = dir.File("button.fdb");
        db.Create(cp);
        db.ExecuteImmediate("create table T (N integer not null primary key, NAME varchar(20))");
        for (int i = 1; i <= 3; ++i)
            db.ExecuteImmediate("insert into T (N, NAME) values (" + std::to_string(i) + ", 'R" +
                                std::to_string(i) + "')");
        qm = std::make_unique<TFbManager>(&db);
        set = std::make_unique<TFbStaticSet>(nullptr, "T");
        set->SetQueryManager(qm.get());
        // The three rows are filled in before cached updates are switched on, so they count as the
        // starting state and the button begins with nothing pending.
        FillRows(*set, 3);
        set->SetCachedUpdates(true);
        qm->SourceOn = true;
        button = new TGridToolButton(form);
        button->SetParent(form);
        button->SetToolKind(tkUpdates);
        button->LinkedData()->AddDataSet(set.get());
        Pump();
        ASSERT_TRUE(button->HandleAllocated());
        // A timed apply has no caller in the test that could catch its exception, so a failure
        // arrives here and is collected.
        Application->OnException = [this](TObject*, const Exception& E) {
            errors.push_back(E.Message());
        };
    }
    void TearDown() override {
        // The handler captures the fixture, so it is removed before the fixture goes. The button
        // is deleted next, while the set it links to still exists.
        Application->OnException = nullptr;
        delete button;
        set->Close();
        set.reset();
        TGridFixture::TearDown();
    }
    // One diamond tick.
    void Tick() {
        // The clock is the test's own, so the ticks do not depend on real time. Pump then lets the
        // due timer run its handler.
        AdvanceTestClock(100);
        Pump();
    }
    void Change() {
        // One edit and one new row make two pending changes, which is why a complete apply counts
        // two statements.
        EditName(*set, 1, "X");
        Append(*set, 9, "R9");
        button->Implement();
    }
};

TEST_F(GridToolButtonUpdates, TimedApplySendsEachChangeOnceAfterTheTimeOut) {
    // With a time-out of 3, ticks 1 to 3 only move the image through 2, 3 and 4 and the server
    // table stays as it was. The apply comes when the count passes 3.
    button->SetUpdatesTimeOut(3);
    std::vector<bool> diamond;
    button->OnDiamondChanged = [&](TObject*, bool Pending) { diamond.push_back(Pending); };
    EXPECT_EQ(button->ImageOf(), 0);  // cached updates, none pending
    Change();
    EXPECT_TRUE(button->PendingMark());
    EXPECT_EQ(button->ImageOf(), 1);
    for (int tick = 1; tick <= 3; ++tick) {
        SCOPED_TRACE(tick);
        Tick();
        EXPECT_EQ(button->TickCount(), tick);
        EXPECT_EQ(button->ImageOf(), 1 + tick);  // the diamond blinks
        EXPECT_EQ(Table(db), "1=R1;2=R2;3=R3");
    }
    Tick();  // the fourth tick exceeds the time-out
    EXPECT_EQ(Table(db), "1=X;2=R2;3=R3;9=R9");
    EXPECT_FALSE(button->PendingMark());
    EXPECT_EQ(button->ImageOf(), 0);
    const Integer sent = set->Statements;
    EXPECT_EQ(sent, 2);
    // Five ticks are more than the time-out, so a button that still took the changes for pending
    // would send them again here.
    for (int tick = 0; tick < 5; ++tick) Tick();
    EXPECT_EQ(set->Statements, sent);  // nothing is sent twice
    // The event marks a change of the pending state, not each blink: one true when changes appear
    // and one false once they are applied.
    EXPECT_EQ(diamond, (std::vector<bool>{true, false}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(GridToolButtonUpdates, FailedTimedApplyIsReportedOnceAndNotRetriedEveryTick) {
    button->SetUpdatesTimeOut(1);
    std::vector<bool> applyFailed;
    button->AfterApplyUpdates = [&](TObject*, bool Fail) { applyFailed.push_back(Fail); };
    Change();
    {
        // Makes the first statement fail. The object lives only in this block, so the apply from
        // the menu further down meets no failure.
        TFailStatement fail(1);
        Tick();
        Tick();  // the apply fails here
        EXPECT_TRUE(fail.Fired());
        // Ten more ticks go far past the time-out of 1. A retry would add to the errors and to
        // applyFailed, both of which must hold a single entry.
        for (int tick = 0; tick < 10; ++tick) Tick();
    }
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(applyFailed, (std::vector<bool>{true}));
    EXPECT_EQ(button->BlinkPhase(), 15);  // the diamond is off
    EXPECT_EQ(Table(db), "1=R1;2=R2;3=R3");
    // A failed apply loses nothing: the server has no part of the changes, and the set still holds
    // them for a later attempt.
    EXPECT_TRUE(button->GetUpdatesPending());
    // The user applies from the menu: every change lands once.
    button->ProcessUpdates(true, true);
    EXPECT_EQ(Table(db), "1=X;2=R2;3=R3;9=R9");
    EXPECT_FALSE(button->PendingMark());
    EXPECT_EQ(applyFailed, (std::vector<bool>{true, false}));
}

TEST_F(GridToolButtonUpdates, NestedApplyWhileLockedIsIgnoredAndCancelRestoresTheRows) {
    Change();
    button->Lock();
    // While the button is locked, ApplyUpdates returns without sending anything. The changes stay
    // pending, so there is still something to cancel after Unlock.
    button->ApplyUpdates();
    EXPECT_EQ(set->Statements, 0);
    button->Unlock();
    std::vector<std::string> events;
    button->BeforeCancelUpdates = [&](TObject*) { events.push_back("before"); };
    button->AfterCancelUpdates = [&](TObject*) { events.push_back("after"); };
    button->CancelUpdates();
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
    // The edit of row 1 is taken back and the appended row 9 is gone. This happens in the set
    // alone, so the statement count stays at zero.
    EXPECT_EQ(State(*set), "1=R1/1;2=R2/1;3=R3/1|");
    EXPECT_FALSE(button->PendingMark());
    EXPECT_EQ(set->Statements, 0);
}

TEST_F(GridToolButtonUpdates, UpdatesMenuItemsFollowThePendingStateAndTheCrashEvents) {
    TMenuItem* root = UpdatesMenu->Items();
    std::vector<std::string> chosen;
    // The script closes the menu as soon as it drops down, so DoDropDownMenu returns and the items
    // can be examined afterwards.
    SetMenuScript([&](TMenuTracker& T) { T.Cancel(); });
    button->DoDropDownMenu(false);
    ASSERT_EQ(button->CurrentMenu(), UpdatesMenu);
    EXPECT_FALSE(root->Items(0)->Enabled());
    EXPECT_FALSE(root->Items(1)->Enabled());
    EXPECT_FALSE(root->Items(3)->Visible());  // no grid: no record kinds
    EXPECT_FALSE(root->Items(5)->Visible());
    Change();
    button->OnCrashSave = [&](TObject*) { chosen.push_back("save"); };
    // The menu has to drop down again, because the items are brought up to date for each showing
    // and not at the moment of the change.
    button->DoDropDownMenu(false);
    EXPECT_TRUE(root->Items(0)->Enabled());
    EXPECT_TRUE(root->Items(1)->Enabled());
    EXPECT_TRUE(root->Items(5)->Visible());
    EXPECT_TRUE(root->Items(5)->Items(0)->Enabled());
    // Only OnCrashSave is assigned. One handler is enough to show the submenu, but the item whose
    // event has no handler stays disabled.
    EXPECT_FALSE(root->Items(5)->Items(1)->Enabled());
    root->Items(5)->Items(0)->Click();
    EXPECT_EQ(chosen, (std::vector<std::string>{"save"}));
    root->Items(1)->Click();  // cancel
    EXPECT_EQ(State(*set), "1=R1/1;2=R2/1;3=R3/1|");
    // The script is global and outlives the test, so it is cleared here: this fixture's TearDown
    // does not do it.
    SetMenuScript(nullptr);
}

// A columns button over the fixture's grid.
struct GridToolButtonColumns : TGridFixture {
    TGridToolButton* button = nullptr;
    void SetUp() override {
        TGridFixture::SetUp();
        Open(5);
        Attach();
        button = new TGridToolButton(form);
        button->SetParent(form);
        button->SetBounds(10, 200, 22, 22);
        button->SetToolKind(tkColumns);
        button->SetGrid(grid);
        Pump();
    }
    void TearDown() override {
        // The script goes first because it may refer to a test's locals. The button is deleted
        // before the base fixture takes down the grid it points to.
        SetMenuScript(nullptr);
        delete button;
        TGridFixture::TearDown();
    }
    TGridColumn* Col(Integer I) { return grid->Columns()->GetColumn(I); }
};

TEST_F(GridToolButtonColumns, MenuListsColumnsAndSwitchesTheChosenOne) {
    // A caption that differs from the default "Sum" shows that the menu takes its texts from the
    // titles.
    Col(2)->Title()->SetCaption("Amount");
    std::vector<std::string> captions;
    std::vector<bool> checks;
    int shown = 0;
    SetMenuScript([&](TMenuTracker& T) {
        ++shown;
        // Choosing an item brings the menu up again, so the script runs twice. The captions and
        // checks are read on the first showing, before Name is hidden, and the second one is
        // cancelled to end the round.
        if (shown == 1) {
            TMenuItem* root = button->CurrentMenu()->Items();
            for (Integer i = 0; i < root->Count(); ++i) {
                captions.push_back(root->Items(i)->Caption());
                checks.push_back(root->Items(i)->Checked());
            }
            T.Choose(1);  // hide Name
        } else {
            T.Cancel();  // the menu dropped down again
        }
    });
    button->DoDropDownMenu(false);
    Pump();
    EXPECT_EQ(captions, (std::vector<std::string>{"N", "Name", "Amount"}));
    EXPECT_EQ(checks, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(Col(1)->Visible());
    EXPECT_EQ(shown, 2);
    // The menu is below the button's bottom-left corner.
    const TPoint corner = button->ClientToScreen(TPoint{-1, button->Height()});
    EXPECT_EQ(LastMenuPoint().X, corner.X);
    EXPECT_EQ(LastMenuPoint().Y, corner.Y);
}

// A deeper title level turns the previous column's item into a submenu that opens with an
// item switching the whole group; a hidden column's item carries no check mark or image.
TEST_F(GridToolButtonColumns, DeeperLevelsOpenASubmenuUnderThePreviousColumn) {
    Col(2)->Title()->SetLevel(1);
    Col(0)->SetVisible(false);
    SetMenuScript([](TMenuTracker& T) { T.Cancel(); });
    button->DoDropDownMenu(false);
    TMenuItem* root = button->CurrentMenu()->Items();
    // Three columns give two items at the top, N and Name, because Sum, one level deeper, moves
    // under Name.
    ASSERT_EQ(root->Count(), 2);
    EXPECT_FALSE(root->Items(0)->Checked());
    EXPECT_EQ(root->Items(0)->ImageIndex(), -1);
    TMenuItem* name = root->Items(1);
    EXPECT_EQ(name->Caption(), "Name");
    ASSERT_EQ(name->Count(), 3);
    EXPECT_EQ(name->Items(0)->Caption(), "Скрыть все"_a);
    // DesignInfo holds a column index. The item for the whole group carries that of Name, 1, and
    // the item for Sum carries 2.
    EXPECT_EQ(name->Items(0)->DesignInfo(), 1);
    EXPECT_EQ(name->Items(1)->Caption(), "-");
    EXPECT_EQ(name->Items(2)->Caption(), "Sum");
    EXPECT_EQ(name->Items(2)->DesignInfo(), 2);
}

TEST_F(GridToolButtonColumns, DraggingNeedsColumnMoveAndTheColumnsMovingOption) {
    TMenuItem item(nullptr);
    // Stands in for a menu item of column 1, the column whose options the cases change.
    item.SetDesignInfo(1);
    struct Case {
        bool GridMove;
        bool ColumnMoving;
        bool Allowed;
    };
    for (const Case& c :
         {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        TCoolGridOptions o = grid->GetOptions();
        if (c.GridMove)
            o << goColumnMove;
        else
            o >> goColumnMove;
        // The options are read as a copy, so the changed set must be written back to take effect.
        // The same goes for the column's options below.
        grid->SetOptions(o);
        TGridColumnOptions co = Col(1)->Options();
        if (c.ColumnMoving)
            co << coMoving;
        else
            co >> coMoving;
        Col(1)->SetOptions(co);
        EXPECT_EQ(button->DragColumnQuery(&item), c.Allowed);
    }
}

TEST(GridToolButton, StyleAndPressedStateOfACheckButton) {
    TGridToolButton b(nullptr);
    EXPECT_EQ(b.Width(), 22);
    EXPECT_EQ(b.Height(), 22);
    EXPECT_EQ(b.Style(), gbsSimple);
    EXPECT_EQ(b.GetIndex(), -1);
    b.SetToolKind(tkRotation);
    EXPECT_EQ(b.Style(), gbsCheck);
    b.SetToolKind(tkCustom);
    int asked = 0;
    b.OnSetPressed = [&](TObject*, bool& V) {
        ++asked;
        V = !V;  // the host turns the press round
    };
    b.SetPressed(true);
    // The handler gets the new value by reference before it is stored, so true is turned into
    // false and the button stays up.
    EXPECT_FALSE(b.GetPressed());
    EXPECT_EQ(asked, 1);
    // False is already the stored state, so the call ends before the handler. Had it been asked,
    // it would have turned the value into true.
    b.SetPressed(false);  // unchanged: nothing asked
    EXPECT_EQ(asked, 1);
    b.OnSetPressed = nullptr;
    b.SetPressed(true);
    EXPECT_TRUE(b.GetPressed());
    b.OnGetPressed = [](TObject*, bool& V) { V = false; };
    // The stored state is still true from the call above. OnGetPressed has the last word on what
    // is read.
    EXPECT_FALSE(b.GetPressed());
}

}  // namespace
