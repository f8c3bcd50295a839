// The in-place editor's window: shown over the cell while the editor is open and hidden with
// it, so that a pick-list column's list drops down with Alt+Down and its chosen line is
// stored in the record.
#include <gtest/gtest.h>

#include "grid/GridEditor.h"
#include "grid/GridFixture.h"

namespace {

struct GridEditorWindow : TGridFixture {};

TEST_F(GridEditorWindow, ShownWithTheEditorAndItsListDropsDown) {
    Open(3);
    grid->SetDefaultColumns(false);
    TGridColumn* c = grid->Columns()->Add();
    c->SetFieldName("Name");
    c->SetEditStyle({ebsPickList});
    c->PickList()->SetText("alpha\r\nbeta\r\ngamma");
    Attach();
    grid->SetFocus();
    Pump();
    UiInput::Press(VK_F2);
    ASSERT_TRUE(grid->EditorMode());
    TGridButtonEdit* editor = grid->Editor();
    EXPECT_TRUE(IsWindowVisible(editor->Handle()));
    RECT r{};
    GetWindowRect(editor->Handle(), &r);
    const TRect cell = grid->GetCellBounds(grid->SelectedIndex(), grid->CurrentRow());
    const TPoint cellOnScreen = grid->ClientToScreen(TPoint{cell.Left, cell.Top});
    EXPECT_EQ(r.Left, cellOnScreen.X);
    EXPECT_EQ(r.Top, cellOnScreen.Y + 1);  // the top one pixel lower
    UiInput::Press(VK_DOWN, {VK_MENU});
    ASSERT_TRUE(editor->Dropped());
    UiInput::Press(VK_DOWN);    // "Row 1" is not a line: the list opens on the first one
    UiInput::Press(VK_RETURN);  // closes the list with the line
    EXPECT_FALSE(editor->Dropped());
    EXPECT_EQ(editor->Text(), "beta");
    UiInput::Press(VK_RETURN);  // closes the editor
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_FALSE(IsWindowVisible(editor->Handle()));
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "beta");
    EXPECT_EQ(GetFocus(), grid->Handle());
}

}  // namespace
