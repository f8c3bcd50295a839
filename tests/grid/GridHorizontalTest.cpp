// Moving the grid sideways: the left/right mover (shown while there are columns to move to,
// each click one column on, in either direction, as often as clicked) and the repair after
// hiding the columns that were in view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/UiFixture.h"
#include "grid/GridFixture.h"
#include "platform/gui/ComCtrls.h"

namespace {

using namespace UiInput;

// Six columns A..F, 100 wide, in a 400-wide client: 352 pixels between indicator and marker
// hold three whole columns and a part of the fourth.
struct GridHorizontal : TGridFixture {
    std::vector<TGridColumn*> cols;
    void SetUp() override {
        TGridFixture::SetUp();
        Open(3);
        grid->SetDefaultColumns(false);
        const char* fields[] = {"N", "Name", "Sum"};
        for (Integer i = 0; i < 6; ++i) {
            TGridColumn* c = grid->Columns()->Add();
            c->SetFieldName(fields[i % 3]);
            c->Title()->SetCaption(std::string(1, char('A' + i)));
            c->SetWidth(100);
            cols.push_back(c);
        }
        Attach();
        ASSERT_EQ(grid->ClientWidth(), 400);
    }
    TWinControl* Mover() {
        for (Integer i = 0; i < grid->ControlCount(); ++i)
            if (auto* m = dynamic_cast<TCustomUpDown*>(grid->Controls(i))) return m;
        return nullptr;
    }
};

TEST_F(GridHorizontal, TheMoverStepsOneColumnAClickEitherWay) {
    TWinControl* mover = Mover();
    ASSERT_NE(mover, nullptr);
    // At the grid's top right, over the end of the title band.
    EXPECT_TRUE(mover->Visible());
    EXPECT_EQ(mover->Left(), 385 - 25 - 1);
    EXPECT_EQ(mover->Top(), 2);
    EXPECT_EQ(mover->Width(), 25);
    EXPECT_EQ(mover->Height(), 16);
    grid->SetSelectedIndex(2);
    struct Click {
        bool Right;
        Integer LeftCol;
    };
    // Right until the last columns are in view whole (C..F do not fit: D, E, F do), then
    // nothing more to the right; left back to the first.
    const Click clicks[] = {{true, 1},  {true, 2},  {true, 3},  {true, 3}, {false, 2},
                            {false, 1}, {false, 0}, {false, 0}, {true, 1}};
    for (const Click& c : clicks) {
        SCOPED_TRACE(testing::Message() << (c.Right ? "right" : "left") << " to " << c.LeftCol);
        ClickAt(mover, c.Right ? 19 : 6, 8);
        EXPECT_EQ(grid->LeftCol(), c.LeftCol);
        EXPECT_EQ(grid->SelectedIndex(), 2);  // the current column stays
        EXPECT_EQ(grid->DrawInfo().FirstDrawnIndex, c.LeftCol);
        EXPECT_EQ(static_cast<TCustomUpDown*>(mover)->Position(), 0);
    }
}

TEST_F(GridHorizontal, TheMoverHidesWhenAllColumnsShow) {
    TWinControl* mover = Mover();
    ASSERT_NE(mover, nullptr);
    EXPECT_TRUE(mover->Visible());
    for (Integer i = 3; i < 6; ++i) cols[size_t(i)]->SetVisible(false);
    Pump();
    EXPECT_FALSE(mover->Visible());
    // One more column than fits: shown again.
    cols[3]->SetVisible(true);
    Pump();
    EXPECT_TRUE(mover->Visible());
}

TEST_F(GridHorizontal, HidingTheColumnsInViewBringsAShownOneBack) {
    struct Case {
        const char* Name;
        std::vector<Integer> HideFirst;  // hidden before the grid scrolls
        Integer LeftCol, Selected, Hide;
        Integer NewLeft, NewSelected, FirstDrawn;
    };
    const Case cases[] = {
        // Only F is in view: hiding it brings E, which also becomes current.
        {"the last one", {}, 5, 5, 5, 4, 4, 4},
        // E is hidden already: D is the nearest shown column.
        {"past a hidden one", {4}, 5, 5, 5, 3, 3, 3},
        // The current column elsewhere stays current.
        {"current elsewhere", {}, 5, 1, 5, 4, 1, 4},
        // Columns still drawn after the hidden one: nothing to repair (the first drawn
        // column is the next shown one).
        {"others in view", {}, 3, 3, 3, 3, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (TGridColumn* col : cols) col->SetVisible(true);
        for (Integer i : c.HideFirst) cols[size_t(i)]->SetVisible(false);
        grid->SetLeftCol(c.LeftCol);
        grid->SetSelectedIndex(c.Selected);
        cols[size_t(c.Hide)]->SetVisible(false);
        Pump();
        EXPECT_EQ(grid->LeftCol(), c.NewLeft);
        EXPECT_EQ(grid->SelectedIndex(), c.NewSelected);
        grid->CalcDrawInfo();
        EXPECT_EQ(grid->DrawInfo().FirstDrawnIndex, c.FirstDrawn);
    }
}

}  // namespace
