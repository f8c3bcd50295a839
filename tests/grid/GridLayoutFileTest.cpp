// Column layouts written and read back: into another grid, against a layout text written by
// hand, and from damaged texts that must leave the grid as it was.
#include <gtest/gtest.h>

#include <string>

#include "common/TestText.h"
#include "grid/CoolGrid.h"
#include "platform/classes/Streams.h"

namespace {

// The layout of Furnish, written out by hand: only what differs from the defaults, the
// title caption through its own stream property, the lists as their text.
const char* const kGolden =
    "object : TColumnsWrapper\n"
    "  object : TGridColumn\n"
    "    Index = 0\n"
    "    Alignment = taCenter\n"
    "    EditStyle = [ebsCheck,ebsPickList]\n"
    "    Color = 65535\n"
    "    FieldName = 'CODE'\n"
    "    PickList.Strings = 'x'#13#10'it''s'#13#10\n"
    "    Title.Options = [toMarkable,toSortable]\n"
    "    Title.Caption = 'Код'\n"
    "    Width = 40\n"
    "    Options = [coEditing,coSizing,coMoving,coNoPaste]\n"
    "    MultiCheckSet = [mcsUnchecked,mcsChecked,mcsCancel]\n"
    "  end\n"
    "  object : TGridColumn\n"
    "    Index = 1\n"
    "    FieldName = 'SUM'\n"
    "    Title.Level = 1\n"
    "    BottomTitle.Caption = 'Итого'\n"
    "    FixedRows = <\n"
    "      item\n"
    "        Position = rpBottom\n"
    "        Text = 'top'\n"
    "      end>\n"
    "    Summary.GroupKind = gkSum\n"
    "    Summary.GroupFormat = '0.00'\n"
    "    SortedFields = 'SUM;CODE'\n"
    "  end\n"
    "  object : TGridColumn\n"
    "    Index = 2\n"
    "    FieldName = 'NOTE'\n"
    "    Visible = False\n"
    "    EditHints.Strings = 'first'#13#10'second line'#13#10\n"
    "  end\n"
    "end\n";

// Two columns with something of every companion set.
void Furnish(TCoolGrid& Grid) {
    TGridColumn* a = Grid.Columns()->Add();
    a->SetFieldName("CODE");
    a->SetWidth(40);
    // clYellow has full red in the low byte and full green in the next, 255 + 255 * 256 = 65535,
    // which is the number kGolden shows for Color.
    a->SetColor(clYellow);
    a->SetAlignment(taCenter);
    a->Title()->SetCaption("Код");
    // Given here as sortable, markable, yet kGolden lists toMarkable first: the text doesn't
    // follow the order of this call.
    a->Title()->SetOptions({toSortable, toMarkable});
    // Adds to the options the new column already has, which is why kGolden lists coEditing,
    // coSizing and coMoving next to coNoPaste.
    a->SetOptions(a->Options() << coNoPaste);
    a->SetEditStyle({ebsCheck, ebsPickList});
    a->SetMultiCheckSet({mcsUnchecked, mcsChecked, mcsCancel});
    a->PickList()->Add("x");
    // The apostrophe exercises quoting: it is doubled in the text, 'it''s', and must come back
    // single.
    a->PickList()->Add("it's");
    TGridColumn* b = Grid.Columns()->Add();
    // This column gets no width, so its text has no Width line; SavedLayoutLoadsIntoAnotherGrid
    // relies on that when it checks cvWidth.
    b->SetFieldName("SUM");
    b->Title()->SetLevel(1);
    b->Summary()->SetGroupKind(gkSum);
    b->Summary()->SetGroupFormat("0.00");
    b->BottomTitle()->SetCaption("Итого");
    TColumnFixedRow* r = b->FixedRows()->Add();
    r->SetText("top");
    r->SetPosition(rpBottom);
    b->SetSortedFields("SUM;CODE");
    TGridColumn* c = Grid.Columns()->Add();
    c->SetFieldName("NOTE");
    c->SetVisible(false);
    c->EditHints()->Add("first");
    c->EditHints()->Add("second line");
}

// Saves the columns through a memory stream and returns the text. The tests compare grids by this
// text, so a difference shows only if it is in something the layout stores.
AnsiString Layout(TCoolGrid& Grid) {
    TStringStream s;
    Grid.Columns()->SaveToStream(s);
    return s.DataString();
}

TEST(GridLayoutFile, SavedLayoutLoadsIntoAnotherGrid) {
    TCoolGrid one(nullptr), two(nullptr);
    Furnish(one);
    const AnsiString text = Layout(one);
    TStringStream in(text);
    two.Columns()->LoadFromStream(in);
    ASSERT_EQ(two.Columns()->GetCount(), 3);
    // Saving the loaded columns must give the identical text. The checks below read the column
    // objects too, since the text can't show which grid owns them or which values count as
    // assigned.
    EXPECT_EQ(Layout(two), text);
    TGridColumn* a = two.Columns()->GetColumn(0);
    TGridColumn* b = two.Columns()->GetColumn(1);
    EXPECT_EQ(a->Grid(), &two);
    EXPECT_EQ(a->FieldName(), "CODE");
    EXPECT_EQ(a->Width(), 40);
    EXPECT_EQ(a->Color(), clYellow);
    EXPECT_EQ(a->Title()->Caption(), "Код");
    EXPECT_EQ(a->PickList()->Strings(1), "it's");
    // Furnish never sets a checked state and kGolden has no line for one; the value comes about
    // with the load.
    EXPECT_EQ(a->CheckedState(), mcsCancel);
    EXPECT_EQ(b->Title()->Level(), 1);
    EXPECT_EQ(b->Summary()->GroupKind(), gkSum);
    EXPECT_EQ(b->FixedRows()->Count(), 1);
    EXPECT_EQ(b->FixedRows()->GetColumnFixedRow(0)->Position(), rpBottom);
    EXPECT_TRUE(b->Visible());
    // A property absent from the text must stay unassigned after loading, not be fixed at its
    // current value.
    EXPECT_FALSE(b->AssignedValues().Contains(cvWidth));
    EXPECT_FALSE(two.Columns()->GetColumn(2)->Visible());
    EXPECT_EQ(two.Columns()->GetColumn(2)->EditHints()->Count(), 2);
    // Loaded footers keep following the grid's footer font and colour.
    EXPECT_FALSE(b->AssignedValues().Contains(cvBottomTitleFont));
    EXPECT_FALSE(b->AssignedValues().Contains(cvBottomTitleColor));
    // Changed only after the load: the new colour reaches the loaded column because its own footer
    // colour is unassigned, although its footer caption was loaded.
    two.SetBottomTitleColor(clAqua);
    EXPECT_EQ(b->BottomTitle()->Color(), clAqua);
    EXPECT_EQ(two.LayoutLock(), 0);
}

TEST(GridLayoutFile, FileRoundTrip) {
    TTempDir dir;
    const AnsiString path = (dir.Path() / "layout.txt").string();
    TCoolGrid one(nullptr), two(nullptr);
    Furnish(one);
    one.Columns()->SaveToFile(path);
    two.Columns()->LoadFromFile(path);
    EXPECT_EQ(Layout(two), Layout(one));
    // The failed load comes after a good one, so the count of 3 below shows that the loaded
    // columns survive it.
    EXPECT_ANY_THROW(two.Columns()->LoadFromFile((dir.Path() / "missing.txt").string()));
    EXPECT_EQ(two.Columns()->GetCount(), 3);
}

TEST(GridLayoutFile, GoldenLayoutText) {
    TCoolGrid grid(nullptr);
    Furnish(grid);
    // An exact match, so property order, indentation and the omission of defaults are all part of
    // the format. A deliberate format change needs kGolden edited as well.
    EXPECT_EQ(Layout(grid), kGolden);
    // The text written by hand reads into the same columns.
    TCoolGrid other(nullptr);
    TStringStream in(kGolden);
    other.Columns()->LoadFromStream(in);
    EXPECT_EQ(Layout(other), kGolden);
}

// A text written by an older build with the dropped position properties still reads.
TEST(GridLayoutFile, LegacyPositionIsReadAndDropped) {
    TCoolGrid grid(nullptr);
    TStringStream in(
        "object : TColumnsWrapper\n"
        "  object : TGridColumn\n"
        "    FieldName = 'A'\n"
        "    Left = 10\n"
        "    Top = 3\n"
        "  end\n"
        "end\n");
    // Left and Top are accepted by name; an unknown property such as NoSuch makes the load throw
    // in DamagedLayoutLeavesTheGridAsItWas. The text also has no Index line, and the column still
    // loads.
    grid.Columns()->LoadFromStream(in);
    ASSERT_EQ(grid.Columns()->GetCount(), 1);
    EXPECT_EQ(grid.Columns()->GetColumn(0)->FieldName(), "A");
    EXPECT_EQ(Layout(grid).find("Left"), AnsiString::npos);
}

TEST(GridLayoutFile, DamagedLayoutLeavesTheGridAsItWas) {
    TCoolGrid grid(nullptr);
    Furnish(grid);
    // Taken from a furnished grid, so a load that cleared the columns before it failed would show
    // up as a difference.
    const AnsiString before = Layout(grid);
    const AnsiString good = before;
    const char* damaged[] = {
        "",
        "garbage",
        "object : TForm\nend\n",                               // not a layout
        "object : TColumnsWrapper\n  object : TGridColumn\n",  // cut short
        "object : TColumnsWrapper\n  object : TGridColumn\n    Width = 'wide'\n  end\nend\n",
        "object : TColumnsWrapper\n  object : TGridColumn\n    NoSuch = 1\n  end\nend\n",
        "object : TColumnsWrapper\n  object : TNoSuchColumn\n  end\nend\n",
        "object : TColumnsWrapper\n  object : TGridColumn\n    Title.Level = "
        "99999999999999999999\n  end\nend\n",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        TStringStream in(text);
        EXPECT_THROW(grid.Columns()->LoadFromStream(in), Exception);
        EXPECT_EQ(Layout(grid), before);
        // The lock and update counts must return to zero on the throwing path too, so whatever a
        // load raises has to be lowered when an exception leaves it.
        EXPECT_EQ(grid.LayoutLock(), 0);
        EXPECT_EQ(grid.UpdateLock(), 0);
        EXPECT_EQ(grid.Columns()->UpdateCount(), 0);
    }
    // A text cut anywhere either reads whole or fails leaving the grid as it was.
    for (size_t n = 0; n < good.size(); n += 7) {
        // Takes prefixes of 0, 7, 14 and so on characters, always shorter than the full text. Each
        // load runs on the same grid, so damage from one cut would carry into the next.
        TStringStream in(good.substr(0, n));
        try {
            grid.Columns()->LoadFromStream(in);
        } catch (const Exception&) {
        }
        // Holds for both outcomes: a failed load changes nothing, and a cut that still reads whole
        // must produce the same columns. The cut length is printed on failure.
        EXPECT_EQ(Layout(grid), before) << n;
    }
}

TEST(GridLayoutFile, LoadingNeedsAGrid) {
    // The collection has no grid, while the text below is a well-formed layout without columns, so
    // the exception type points to the missing grid and not to a reading error.
    TCoolGridColumns loose(nullptr, TGridColumn::StaticClass());
    TStringStream in("object : TColumnsWrapper\nend\n");
    EXPECT_THROW(loose.LoadFromStream(in), EInvalidGridOperation);
}

}  // namespace
