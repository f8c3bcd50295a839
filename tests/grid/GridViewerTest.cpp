// A column's text viewer: with goShowText the cell's text opens read-only in the text dialog
// under the title's caption; without the option, or with an empty text, nothing opens.
#include <gtest/gtest.h>

#include "controls/fTxtEntr.h"
#include "grid/GridColumns.h"
#include "grid/GridEditor.h"
#include "grid/GridFixture.h"

namespace {

struct GridViewer : TGridFixture {};

TEST_F(GridViewer, ShowsTheCellTextReadOnly) {
    Open(2);
    Attach();
    TGridColumn* name = grid->Columns()->GetColumn(1);
    name->Title()->SetCaption("Имя"_a);
    AnsiString seen, caption;
    bool readOnly = false;
    int shown = 0;
    Application->SetModalScript("dl_EnterText", [&](TCustomForm& form) {
        auto& d = dynamic_cast<Tdl_EnterText&>(form);
        ++shown;
        seen = d.mText->Text();
        caption = d.Caption();
        readOnly = d.mText->ReadOnly();
        d.sbOk->Click();
    });
    // Without the option nothing opens.
    grid->SetOptions(grid->GetOptions() >> goShowText);
    EXPECT_FALSE(name->ShowViewer());
    EXPECT_EQ(shown, 0);
    grid->SetOptions(grid->GetOptions() << goShowText);
    EXPECT_TRUE(name->ShowViewer());
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(seen, "Row 1");
    EXPECT_EQ(caption, "Имя"_a);
    EXPECT_TRUE(readOnly);
    // An empty text opens nothing.
    ds->Edit();
    ds->FieldByName("Name")->Clear();
    ds->Post();
    EXPECT_FALSE(name->ShowViewer());
    EXPECT_EQ(shown, 1);
    Application->SetModalScript("dl_EnterText", nullptr);
}

// A text written into the column being edited shows in its in-place editor.
TEST_F(GridViewer, EditTextReachesTheOpenEditor) {
    Open(2);
    Attach();
    grid->SetFocus();
    Pump();
    TGridColumn* name = grid->Columns()->GetColumn(1);
    grid->MoveColRow(1, grid->CurrentRow(), false);
    ASSERT_TRUE(grid->ShowEditor(true));
    ASSERT_EQ(grid->EditorColumn(), name);
    name->SetEditText("Новое"_a);
    EXPECT_EQ(grid->Editor()->Text(), "Новое"_a);
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Новое"_a);
    grid->HideEditor(false);
    ds->Cancel();
}

}  // namespace
