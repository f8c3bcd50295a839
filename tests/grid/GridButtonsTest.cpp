// The grid's own buttons over a shown grid: the navigator's states as a table of dataset
// states, presses tracked and released on a button, buttons listed as disabled, and the
// column-scroll button's pick menu answered by a menu script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/GridFixture.h"
#include "grid/GridShared.h"
#include "platform/gui/Menus.h"

namespace {

using CoolGrid::TButtonState;

struct GridButtons : TGridFixture {
    void SetUp() override {
        TGridFixture::SetUp();
        Open(5);
        Attach();
    }
    // The navigator shows in the title band of a grid without titles.
    void Navigator() {
        grid->SetOptions((grid->GetOptions() >> goTitles) << goNavigator);
        Pump();
        PaintNow();
    }
    bool Disabled(TGridButton B) {
        return grid->DrawInfo().Buttons[Integer(B)].State == TButtonState::bsDisabled;
    }
    // The rectangle comes from the grid's last draw data, so Navigator has to run before a button
    // is clicked; it sets the options, pumps and paints.
    TPoint Centre(TGridButton B) {
        const TRect& r = grid->DrawInfo().Buttons[Integer(B)].Rect;
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    void Click(TGridButton B) {
        const TPoint p = Centre(B);
        UiInput::ClickAt(grid, p.X, p.Y);
    }
    Integer N() { return ds->FieldByName("N")->AsInteger(); }
};

TEST_F(GridButtons, NavigatorStatesFollowTheDataset) {
    Navigator();
    struct Case {
        const char* Name;
        std::function<void()> Set;
        // First, Prior, Next, Last, Insert, Delete, Post, Cancel, Refresh: enabled?
        std::vector<bool> Enabled;
    };
    const Case cases[] = {
        {"first record", [&] { ds->First(); }, {0, 0, 1, 1, 1, 1, 0, 0, 1}},
        {"middle record", [&] { ds->First(), ds->MoveBy(2); }, {1, 1, 1, 1, 1, 1, 0, 0, 1}},
        {"last record", [&] { ds->Last(); }, {1, 1, 0, 0, 1, 1, 0, 0, 1}},
        {"editing", [&] { ds->First(), ds->MoveBy(2), ds->Edit(); }, {1, 1, 1, 1, 0, 0, 1, 1, 1}},
        {"insert refused by the host",
         [&] {
             ds->First();
             grid->SetModifyLock({mfInsert});
         },
         {0, 0, 1, 1, 0, 1, 0, 0, 1}},
        {"closed", [&] { ds->Close(); }, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A case may leave the dataset editing and the grid locked, so both are undone before the
        // next one is set up. The closed case has to stay last: nothing here opens the dataset
        // again.
        if (ds->Active() && ds->State() != dsBrowse) ds->Cancel();
        grid->SetModifyLock({});
        c.Set();
        Pump();
        grid->UpdateNavButtons(true);
        std::vector<bool> enabled;
        // The loop needs the nine navigator buttons to follow one another in the enumeration, in
        // the order of the expected lists.
        for (Integer b = Integer(gbNavFirst); b <= Integer(gbNavRefresh); ++b)
            enabled.push_back(!Disabled(TGridButton(b)));
        EXPECT_EQ(enabled, c.Enabled);
    }
}

TEST_F(GridButtons, NavigatorClicksActOnTheDataset) {
    Navigator();
    ASSERT_TRUE(grid->DrawInfo().Buttons[Integer(gbNavNext)].Visible);
    Click(gbNavNext);
    EXPECT_EQ(N(), 2);
    Click(gbNavLast);
    EXPECT_EQ(N(), 5);
    Click(gbNavFirst);
    EXPECT_EQ(N(), 1);
    Click(gbNavInsert);
    EXPECT_EQ(ds->State(), dsInsert);
    // The insert changed which buttons may be used. The states are refreshed first, so Cancel is
    // enabled when the click comes; the new record is then dropped and the count stays 5.
    grid->UpdateNavButtons(true);
    Click(gbNavCancel);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->RecordCount(), 5);
    // While the button is held it shows pressed; the release acts and forgets it.
    grid->UpdateNavButtons(true);
    // The press and the release are sent apart, not through Click, so the state between them can
    // be read: the record stays 1 until the release moves it to 2.
    const TPoint p = Centre(gbNavNext);
    UiInput::MoveTo(grid->ClientToScreen(p));
    UiInput::ButtonDown();
    EXPECT_EQ(grid->DrawInfo().Buttons[Integer(gbNavNext)].State, TButtonState::bsPressed);
    EXPECT_EQ(grid->TrackedButton(), gbNavNext);
    EXPECT_EQ(N(), 1);
    UiInput::ButtonUp();
    EXPECT_EQ(N(), 2);
    EXPECT_EQ(grid->TrackedButton(), gbNone);
    EXPECT_EQ(grid->DrawInfo().Buttons[Integer(gbNavNext)].State, TButtonState::bsNormal);
}

TEST_F(GridButtons, DisabledButtonsShowTheirDisabledImageAndIgnoreClicks) {
    Navigator();
    grid->SetDisabledGridButtons({gbNavNext});
    EXPECT_TRUE(grid->GridButtonDisabled(gbNavNext));
    EXPECT_EQ(grid->GridButtonImage(gbNavNext), 8);
    EXPECT_EQ(grid->GridButtonImage(gbNavLast), 9);
    // A disabled button is stopped in three ways: tracking does not start, a click does nothing,
    // and HandleGridButton called directly does nothing either. Once it is off the disabled list
    // the same direct call moves to record 2.
    EXPECT_FALSE(grid->TrackButton(gbNavNext, true));
    EXPECT_NE(grid->DrawInfo().Buttons[Integer(gbNavNext)].State, TButtonState::bsPressed);
    EXPECT_FALSE(grid->TrackButton(gbNavNext, false));
    Click(gbNavNext);
    EXPECT_EQ(N(), 1);
    grid->HandleGridButton(gbNavNext);
    EXPECT_EQ(N(), 1);
    grid->SetDisabledGridButtons({});
    grid->HandleGridButton(gbNavNext);
    EXPECT_EQ(N(), 2);
    // Pressed and released on the button: a click.
    grid->UpdateNavButtons(true);
    // The set stands on record 2 by now, so Prior is enabled after the refresh. TrackButton gives
    // true for the release that ends a press; the second release finds no press to end.
    EXPECT_FALSE(grid->TrackButton(gbNavPrior, true));
    EXPECT_EQ(grid->DrawInfo().Buttons[Integer(gbNavPrior)].State, TButtonState::bsPressed);
    EXPECT_TRUE(grid->TrackButton(gbNavPrior, false));
    EXPECT_FALSE(grid->TrackButton(gbNavPrior, false));  // released already
}

// Ten columns of which only some fit: the next-columns button offers the ones after view.
struct GridPickMenu : GridButtons {
    std::vector<std::string> offered;
    Integer choose = -1;
    void SetUp() override {
        GridButtons::SetUp();
        // Seven columns are added to the three of the base fixture, so the last one has index 9
        // and the caption Extra 6.
        for (Integer i = 0; i < 7; ++i) {
            TGridColumn* c = grid->Columns()->Add();
            c->SetFieldName("Name");
            c->Title()->SetCaption(("Extra " + std::to_string(i)).c_str());
        }
        Pump();
        PaintNow();
        // The script runs inside HandleGridButton when the menu opens, and fills offered anew each
        // time. A negative choose cancels the menu; otherwise it is the position of the item to
        // take.
        SetMenuScript([this](TMenuTracker& T) {
            offered.clear();
            for (int i = 0; i < T.Count(); ++i) {
                TMenuItem* item = TCustomCoolGrid::ColumnPickMenu()->FindItem(T.Id(i), false);
                offered.push_back(item ? std::string(item->Caption()) : "?");
            }
            if (choose >= 0)
                T.Choose(choose);
            else
                T.Cancel();
        });
    }
    void TearDown() override {
        // The script holds this, so it is removed before the fixture goes.
        SetMenuScript(nullptr);
        GridButtons::TearDown();
    }
};

TEST_F(GridPickMenu, NextColumnsListsTheColumnsAfterTheView) {
    grid->UpdateButtons(true);
    const Integer last = grid->DrawInfo().LastDrawnIndex;
    ASSERT_GT(last, 0);
    ASSERT_LT(last, 9);
    EXPECT_FALSE(Disabled(gbNextColumns));
    EXPECT_TRUE(Disabled(gbPriorColumns));
    grid->HandleGridButton(gbNextColumns);
    // Columns last + 1 to 9 are offered: with 3 as the last one drawn that makes 6.
    ASSERT_EQ(offered.size(), size_t(9 - last));
    EXPECT_EQ(offered.back(), "Extra 6");
    // Choosing one moves the current cell there and scrolls it into view.
    choose = Integer(offered.size()) - 1;
    grid->HandleGridButton(gbNextColumns);
    Pump();
    EXPECT_EQ(grid->SelectedIndex(), 9);
    grid->UpdateButtons(true);
    EXPECT_FALSE(Disabled(gbPriorColumns));
    choose = -1;
    grid->HandleGridButton(gbPriorColumns);
    // The list of earlier columns starts with the one nearest to the view, so its first entry is
    // the column just before the first drawn.
    EXPECT_EQ(offered.front(),
              ColumnCaption(grid->Columns()->GetColumn(grid->DrawInfo().FirstDrawnIndex - 1)));
}

}  // namespace
