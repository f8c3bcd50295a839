// The title hierarchy of a grid's columns, titles and footers, the column collection, and
// column layouts saved and loaded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "grid/CoolGrid.h"
#include "platform/classes/Filer.h"
#include "platform/classes/Streams.h"

namespace {

// A tree given as one letter per column and its level: "A0 B1 C1 D0".
void MakeColumns(TCoolGrid& Grid, const std::string& Tree) {
    // The whole batch is added under one layout lock. Columns are appended, so a second call on
    // the same grid extends the tree instead of replacing it.
    Grid.BeginLayout();
    // Each entry takes three characters, a letter, a digit and a space, so names are single
    // letters and levels stop at 9. The bound i + 1 lets the last entry go without its space.
    for (size_t i = 0; i + 1 < Tree.size(); i += 3) {
        TGridColumn* c = Grid.Columns()->Add();
        c->SetFieldName(std::string(1, Tree[i]));
        c->Title()->SetLevel(Tree[i + 1] - '0');
    }
    Grid.EndLayout();
}

// Returns the first column whose field name is this letter, or nullptr. The tests use the result
// unchecked, so a letter must be in the tree and its column not yet deleted.
TGridColumn* Col(TCoolGrid& Grid, char Name) {
    for (Integer i = 0; i < Grid.Columns()->GetCount(); ++i)
        if (Grid.Columns()->GetColumn(i)->FieldName() == std::string(1, Name))
            return Grid.Columns()->GetColumn(i);
    return nullptr;
}

// The letters of the columns that show, in order.
std::string Shown(TCoolGrid& Grid) {
    // Brings the hierarchy up to date first, because GetHidden depends on levels and collapsed
    // titles as well as on the column's own settings.
    Grid.LayoutChanged();
    std::string s;
    for (Integer i = 0; i < Grid.Columns()->GetCount(); ++i)
        if (!Grid.Columns()->GetColumn(i)->GetHidden())
            s += Grid.Columns()->GetColumn(i)->FieldName();
    return s;
}

struct TreeCase {
    const char* Tree;
    const char* Expanded;  // titles expanded (the rest stay collapsed)
    const char* Shown;
    // One digit per column in column order, counting descendants at every depth: in "A0 B1 C2 D1
    // E0" A has B, C and D and B has C, giving 31000.
    const char* Counts;  // ChildCount per column
};

TEST(GridHierarchy, VisibilityOfTrees) {
    // An expanded parent gives up its own place to its children. With A expanded, "A0 B1 C1 D0"
    // shows BCD; collapsed, A stands for its group and AD shows.
    const TreeCase cases[] = {
        {"A0 B1 C1 D0", "", "AD", "2000"},       {"A0 B1 C1 D0", "A", "BCD", "2000"},
        {"A0 B1 C2 D1 E0", "A", "BDE", "31000"}, {"A0 B1 C2 D1 E0", "AB", "CDE", "31000"},
        {"A0 B1 C2 D1 E0", "B", "AE", "31000"},  // a collapsed root hides an expanded child
        {"A0 B0 C0", "ABC", "ABC", "000"},       // no children: expanding hides nothing
        {"A1 B2 C0", "A", "BC", "100"},          // a first column above level 0 is a root
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(std::string(c.Tree) + " expanded " + c.Expanded);
        TCoolGrid grid(nullptr);
        MakeColumns(grid, c.Tree);
        for (const char* e = c.Expanded; *e; ++e) Col(grid, *e)->Title()->SetCollapsed(false);
        EXPECT_EQ(Shown(grid), c.Shown);
        std::string counts;
        for (Integer i = 0; i < grid.Columns()->GetCount(); ++i)
            counts += std::to_string(grid.Columns()->GetColumn(i)->GetChildCount());
        EXPECT_EQ(counts, std::string(c.Counts).substr(0, counts.size()));
    }
}

TEST(GridHierarchy, TitleLinksAndLevels) {
    TCoolGrid grid(nullptr);
    MakeColumns(grid, "A0 B1 C2 D1 E0");
    grid.LayoutChanged();
    EXPECT_EQ(Col(grid, 'C')->ParentColumn(), Col(grid, 'B'));
    // A parent is the nearest earlier column with a lower level. Going back from D1, C2 is deeper
    // and B1 is equal, so the search ends at A0.
    EXPECT_EQ(Col(grid, 'D')->ParentColumn(), Col(grid, 'A'));
    EXPECT_EQ(Col(grid, 'E')->ParentColumn(), nullptr);
    EXPECT_TRUE(Col(grid, 'A')->Title()->HasChildren);
    EXPECT_FALSE(Col(grid, 'E')->Title()->HasChildren);
    EXPECT_EQ(grid.TitleLevels(), 1);  // all collapsed: one level shows
    Col(grid, 'A')->Title()->SetCollapsed(false);
    Col(grid, 'B')->Title()->SetCollapsed(false);
    grid.LayoutChanged();
    // With A and B both expanded C shows at level 2, so levels 0 to 2 need three title rows.
    EXPECT_EQ(grid.TitleLevels(), 3);
    // A negative level is stored as 0.
    Col(grid, 'B')->Title()->SetLevel(-3);
    EXPECT_EQ(Col(grid, 'B')->Title()->Level(), 0);
    // No LayoutChanged call comes between SetLevel and this check, so the parent link must already
    // be current here.
    EXPECT_EQ(Col(grid, 'B')->ParentColumn(), nullptr);
}

TEST(GridHierarchy, ExpandingShowsChildrenCollapsed) {
    TCoolGrid grid(nullptr);
    MakeColumns(grid, "A0 B1 C2 D1 E0");
    grid.LayoutChanged();
    Col(grid, 'A')->Title()->SetCollapsed(false);
    EXPECT_TRUE(Col(grid, 'B')->Title()->Collapsed());
    EXPECT_EQ(Shown(grid), "BDE");
    // Collapsing again makes the root visible and leaves its children expanded beneath it.
    Col(grid, 'A')->Title()->SetCollapsed(true);
    // B was collapsed a moment ago and nothing expanded it directly: collapsing A cleared its
    // flag. B still doesn't show, because its root is collapsed.
    EXPECT_FALSE(Col(grid, 'B')->Title()->Collapsed());
    EXPECT_EQ(Shown(grid), "AE");
}

TEST(GridHierarchy, VisibleTravelsDownAndParentsFollow) {
    TCoolGrid grid(nullptr);
    MakeColumns(grid, "A0 B1 C1 D0");
    Col(grid, 'A')->Title()->SetCollapsed(false);
    Col(grid, 'B')->SetVisible(false);
    // C is still visible, and one visible child is enough to keep the parent visible.
    EXPECT_TRUE(Col(grid, 'A')->Visible());
    Col(grid, 'C')->SetVisible(false);
    EXPECT_FALSE(Col(grid, 'A')->Visible());  // no visible child left
    Col(grid, 'B')->SetVisible(true);
    EXPECT_TRUE(Col(grid, 'A')->Visible());
    // A is visible again but expanded, so B shows in its place, while C stays off.
    EXPECT_EQ(Shown(grid), "BD");
    // Hiding a parent hides its descendants directly.
    Col(grid, 'A')->SetVisible(false);
    EXPECT_FALSE(Col(grid, 'B')->Visible());
    // C has been off since its own SetVisible(false) above; B is the one that hiding A changes
    // here.
    EXPECT_FALSE(Col(grid, 'C')->Visible());
    EXPECT_EQ(Shown(grid), "D");
}

TEST(GridHierarchy, HiddenOptionTravelsDownOnly) {
    TCoolGrid grid(nullptr);
    MakeColumns(grid, "A0 B1 C1 D0");
    std::vector<TGridNotifyFlag> flags;
    grid.OnNotify = [&](TCustomCoolGrid*, TGridNotifyFlag f) { flags.push_back(f); };
    Col(grid, 'A')->SetHidden(true);
    EXPECT_TRUE(Col(grid, 'B')->Options().Contains(coHidden));
    EXPECT_TRUE(Col(grid, 'C')->Options().Contains(coHidden));
    EXPECT_FALSE(Col(grid, 'D')->Options().Contains(coHidden));
    Col(grid, 'A')->SetHidden(false);
    // Only setting the option travels down. Clearing it on A leaves B and C with theirs, and each
    // would have to be cleared by itself.
    EXPECT_TRUE(Col(grid, 'B')->Options().Contains(coHidden));
    EXPECT_EQ(Shown(grid), "AD");
    Col(grid, 'D')->SetVisible(false);
    // The single entry comes from SetVisible on D. Neither SetHidden call nor the layout pass
    // inside Shown sends a notification.
    EXPECT_EQ(flags, std::vector{nfColumnVisibleChanged});
}

TEST(GridHierarchy, HiddenColumnIsNeitherChildNorBoundary) {
    TCoolGrid grid(nullptr);
    // X is hidden while it has no followers, so the option stays its own.
    MakeColumns(grid, "A0 X0");
    Col(grid, 'X')->SetHidden(true);
    // Appends to the same grid, giving A0 X0 B1 C1 D0. Were X not hidden, it would be the parent
    // of B and C.
    MakeColumns(grid, "B1 C1 D0");
    grid.LayoutChanged();
    EXPECT_FALSE(Col(grid, 'B')->Options().Contains(coHidden));
    // The search for children passes over X, although its level 0 would otherwise end A's group,
    // and counts B and C.
    EXPECT_EQ(Col(grid, 'A')->GetChildCount(), 2);
    EXPECT_EQ(Col(grid, 'B')->ParentColumn(), Col(grid, 'A'));
    // X is missing because of its option, B and C because A is collapsed.
    EXPECT_EQ(Shown(grid), "AD");
}

TEST(GridHierarchy, FixedLivesOnTheRoot) {
    TCoolGrid grid(nullptr);
    MakeColumns(grid, "A0 B1 C1 D0");
    // The widths become 30, 31, 32 and 33, all different, so the fixed width below tells which
    // column was counted.
    for (char c : std::string("ABCD")) Col(grid, c)->SetWidth(30 + c - 'A');
    Col(grid, 'C')->SetFixed(true);
    // Fixing C sets the flag on its root A. OwnFixed reads a column's own flag, while GetFixed
    // answers for the whole group, which is why B reports fixed too.
    EXPECT_TRUE(Col(grid, 'A')->OwnFixed());
    EXPECT_FALSE(Col(grid, 'C')->OwnFixed());
    EXPECT_TRUE(Col(grid, 'B')->GetFixed());
    EXPECT_FALSE(Col(grid, 'D')->GetFixed());
    // Only the shown root counts towards the fixed width.
    EXPECT_EQ(grid.DrawInfo().FixedWidth, 30);
    EXPECT_EQ(grid.FixedColumnsList()->Count(), 1);
    // Clearing works through any member of the group as well: B passes it to A, and the fixed
    // width drops to 0.
    Col(grid, 'B')->SetFixed(false);
    EXPECT_FALSE(Col(grid, 'A')->OwnFixed());
    EXPECT_EQ(grid.DrawInfo().FixedWidth, 0);
}

TEST(GridHierarchy, RemovingAParentLeavesRootsBehind) {
    TCoolGrid grid(nullptr);
    MakeColumns(grid, "A0 B1 C1 D0");
    // Links the children to A before it is deleted, so the checks below cover links that have to
    // be undone.
    grid.LayoutChanged();
    delete Col(grid, 'A');
    EXPECT_EQ(grid.Columns()->GetCount(), 3);
    EXPECT_EQ(Col(grid, 'B')->ParentColumn(), nullptr);
    // B and C keep level 1, but no column with a lower level stands before them, so both count as
    // roots and show.
    EXPECT_EQ(Shown(grid), "BCD");
}

// ---- titles, footers, collection ----

TEST(GridTitles, AssignedValuesAndDefaults) {
    TCoolGrid grid(nullptr);
    TGridColumn* c = grid.Columns()->Add();
    c->SetFieldName("AMOUNT");
    // With no caption set, the title falls back to the field name.
    EXPECT_EQ(c->Title()->Caption(), "AMOUNT");
    EXPECT_EQ(c->Title()->Color(), clBtnFace);
    grid.SetTitleColor(clYellow);
    EXPECT_EQ(c->Title()->Color(), clYellow);  // follows the grid while not set
    c->Title()->SetColor(clRed);
    grid.SetTitleColor(clBlue);
    EXPECT_EQ(c->Title()->Color(), clRed);
    // A caption set to the default text counts as set but is not written.
    c->Title()->SetCaption("AMOUNT");
    EXPECT_TRUE(c->AssignedValues().Contains(cvTitleCaption));
    TStringStream out;
    grid.Columns()->SaveToStream(out);
    EXPECT_EQ(out.DataString().find("Caption"), AnsiString::npos);
    c->Title()->SetCaption("Сумма");
    TStringStream out2;
    grid.Columns()->SaveToStream(out2);
    EXPECT_NE(out2.DataString().find("Title.Caption = 'Сумма'"), AnsiString::npos)
        << out2.DataString();
    // The caption is added in brackets after the field name once it differs from it.
    EXPECT_EQ(c->GetDisplayName(), "AMOUNT [Сумма]");
    c->Title()->RestoreDefaults();
    EXPECT_EQ(c->Title()->Caption(), "AMOUNT");
    // The restored title follows the grid again and takes its present blue, not the yellow it
    // showed before its own colour was set.
    EXPECT_EQ(c->Title()->Color(), clBlue);
}

TEST(GridTitles, RestoreDefaultsReportsLayoutOnlyAfterAFont) {
    TCoolGrid grid(nullptr);
    TGridColumn* c = grid.Columns()->Add();
    std::vector<bool> whole;
    grid.Columns()->OnChange = [&](TElementCollection*, TElement* e) {
        // A null element means the collection as a whole changed; otherwise the event names the
        // one column that did.
        whole.push_back(e == nullptr);
    };
    c->Title()->RestoreDefaults();
    TFont f;
    f.SetName("Courier");
    c->Title()->SetFont(&f);
    // Drops whatever the setup steps reported, so that only the next RestoreDefaults is measured.
    whole.clear();
    c->Title()->RestoreDefaults();
    EXPECT_EQ(whole, std::vector<bool>{true});
    whole.clear();
    c->Title()->RestoreDefaults();
    // The font is already back to its default, so this call reports just the column.
    EXPECT_EQ(whole, std::vector<bool>{false});
}

TEST(GridTitles, SortedColumnsKeepTheirOrder) {
    TCoolGrid grid(nullptr);
    MakeColumns(grid, "A0 B0");
    TColumnTitle* a = Col(grid, 'A')->Title();
    TColumnTitle* b = Col(grid, 'B')->Title();
    b->SetSortDirect(sdSortUp);
    a->SetSortDirect(sdSortDown);
    // Unsorting B takes it out of the list and sorting it again appends it. The list runs B, then
    // B A, then A, then A B.
    b->SetSortDirect(sdNotSorted);
    b->SetSortDirect(sdSortUp);
    TList* order = grid.SortOrderList();
    ASSERT_EQ(order->Count(), 2);
    EXPECT_EQ(order->Get(0), Col(grid, 'A'));
    EXPECT_EQ(order->Get(1), Col(grid, 'B'));
    delete Col(grid, 'A');
    EXPECT_EQ(order->Count(), 1);  // a freed column leaves the list
}

TEST(GridTitles, FilterableFollowsOptions) {
    TCoolGrid grid(nullptr);
    TGridColumn* c = grid.Columns()->Add();
    EXPECT_FALSE(c->Title()->GetIsFilterable());
    c->Title()->SetOptions({toFilterable});
    EXPECT_TRUE(c->Title()->GetIsFilterable());
    c->Title()->SetFilter("X>1");
    // The filter set on the title is kept in the column's own FilterText.
    EXPECT_EQ(c->FilterText, "X>1");
}

TEST(GridCollection, StateAndRebuildWithoutDataset) {
    TCoolGrid grid(nullptr);
    MakeColumns(grid, "A0 B0");
    grid.Columns()->SetState(TCoolGridColumnsState::csCustomized);
    // There is no dataset to build columns from, so the two old ones go and the state reads as
    // default despite the request for csCustomized.
    EXPECT_EQ(grid.Columns()->GetCount(), 0);
    EXPECT_EQ(grid.Columns()->State(), TCoolGridColumnsState::csDefault);
    // Both lock counts must return to 0 once the change of state is done.
    EXPECT_EQ(grid.LayoutLock(), 0);
    EXPECT_EQ(grid.UpdateLock(), 0);
}

TEST(GridCollection, RemovalKeepsTheSelectionInside) {
    TCoolGrid grid(nullptr);
    MakeColumns(grid, "A0 B0 C0");
    grid.SetSelectedIndex(2);
    grid.SetLeftCol(2);
    delete Col(grid, 'C');
    // Index 2 no longer exists after the removal, so the selected index and the left column both
    // move to the new last index, 1.
    EXPECT_EQ(grid.SelectedIndex(), 1);
    EXPECT_EQ(grid.LeftCol(), 1);
}

TEST(GridCollection, LocksCoalesce) {
    TCoolGrid grid(nullptr);
    grid.BeginUpdate();
    // The layout lock is refused while an update is open. A refusal takes no lock, so it needs no
    // matching release.
    EXPECT_FALSE(grid.AcquireLayoutLock());
    grid.EndUpdate();
    grid.BeginLayout();
    grid.BeginLayout();
    EXPECT_EQ(grid.LayoutLock(), 2);
    // CancelLayout releases one level just as EndLayout does, so the two calls together balance
    // the two BeginLayout calls.
    grid.CancelLayout();
    grid.EndLayout();
    EXPECT_EQ(grid.LayoutLock(), 0);
    EXPECT_EQ(grid.UpdateLock(), 0);
    EXPECT_EQ(grid.Columns()->UpdateCount(), 0);
}

}  // namespace
