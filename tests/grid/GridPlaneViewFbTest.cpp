// The rotated one-record view over a static set pumped from a real embedded Firebird
// database whose posted changes are written at once: one record edited in the card, and
// three selected records given one value together, each time with the table read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "grid/GridEditor.h"
#include "grid/GridFbFixture.h"

namespace {

using namespace UiInput;

struct GridPlaneViewFb : TGridFbFixture {
    void SetUp() override {
        TUiFixture::SetUp();
        OpenGrid(
            "gridplane.fdb",
            {"insert into T values (1, 'first', 10)", "insert into T values (2, 'second', 20)",
             "insert into T values (3, 'third', 30)", "insert into T values (4, 'fourth', 30)"});
        ASSERT_EQ(grid->Columns()->GetCount(), 3);
    }
    TGridColumn* Col(const char* Field) { return grid->ColumnByFieldName(Field); }
    // Opens the card's editor on the row of Column and types Text over its value.
    void TypeInto(TGridColumn* Column, const char* Text) {
        grid->SetSelectedColumn(Column);
        ASSERT_EQ(grid->GetSelectedColumn(), Column);
        Press(VK_F2);
        ASSERT_TRUE(grid->EditorMode());
        Press('A', {VK_CONTROL});
        Type(Text);
    }
};

TEST_F(GridPlaneViewFb, AnEditInTheCardReachesTheTable) {
    grid->SetOptions(grid->GetOptions() << goPostOnEnter);
    ASSERT_TRUE(ss->Locate("ID", Variant(2), {}));
    grid->SetPlaneView(true);
    Pump();
    TypeInto(Col("NAME"), "renamed");
    EXPECT_EQ(Table(), "1=first/10;2=second/20;3=third/30;4=fourth/30");  // nothing yet
    Press(VK_RETURN);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(ss->State(), dsBrowse);
    EXPECT_EQ(Table(), "1=first/10;2=renamed/20;3=third/30;4=fourth/30");
    grid->SetPlaneView(false);
    EXPECT_EQ(ss->FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(grid->CurrentRow(), 1);
}

TEST_F(GridPlaneViewFb, SelectedRecordsTakeOneValueTogether) {
    for (const char* f : {"NAME", "N"}) Col(f)->SetOptions(Col(f)->Options() << coMultiAssign);
    for (Integer id : {1, 3, 4}) {
        ASSERT_TRUE(ss->Locate("ID", Variant(id), {}));
        grid->SwitchSelectedBookmark(grid->CurrentBookmark());
    }
    grid->SetPlaneView(true);
    Pump();
    ASSERT_TRUE(grid->GetMultiAssignMode());
    // N: 10, 30 and 30 differ, so the card shows nothing for it.
    grid->SetSelectedColumn(Col("N"));
    EXPECT_EQ(grid->Columns()->GetColumn(1)->ViewText(), "");
    TypeInto(Col("NAME"), "together");
    Press(VK_RETURN);
    EXPECT_EQ(Table(), "1=together/10;2=second/20;3=together/30;4=together/30");
    TypeInto(Col("N"), "5");
    Press(VK_RETURN);
    EXPECT_EQ(Table(), "1=together/5;2=second/20;3=together/5;4=together/5");
    // The card shows the common value now; the current record is the one it started on.
    EXPECT_EQ(grid->Columns()->GetColumn(1)->ViewText(), "5");
    EXPECT_EQ(ss->FieldByName("ID")->AsInteger(), 4);
    grid->SetPlaneView(false);
    EXPECT_EQ(ss->FieldByName("ID")->AsInteger(), 4);
    EXPECT_EQ(ss->State(), dsBrowse);
}

}  // namespace
