// Bookmarks, the selection and aggregates over a shown grid: numbered bookmarks at both ends
// of 0..9, what moves where a number is placed again, selection switches on numbered and
// plain records, the walks and their edges, and aggregates with nulls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/GridFixture.h"

namespace {

struct GridSelection : TGridFixture {
    void SetUp() override {
        TGridFixture::SetUp();
        Open(12);  // N = 1..12, Name "Row n", Sum n * 1.5
        Attach();
    }
    // A bookmark of the record N (the caller's).
    Pointer At(Integer N) {
        EXPECT_TRUE(ds->Locate("N", Variant(N), {}));
        return grid->CurrentBookmark();
    }
    Integer CurrentN() { return ds->FieldByName("N")->AsInteger(); }
    // The N of the records a walk visits, in order.
    std::vector<Integer> Walk(Integer Kind, bool Goto = true) {
        std::vector<Integer> seen;
        grid->DoForBookmarks(
            Kind, Goto,
            [&](Pointer, Pointer) {
                seen.push_back(CurrentN());
                return true;
            },
            nullptr);
        return seen;
    }
    // The numbers the numbered bookmarks hold, by the record's N.
    std::vector<std::pair<Integer, Integer>> Numbers() {
        std::vector<std::pair<Integer, Integer>> v;
        for (Integer n = 0; n <= 9; ++n)
            if (grid->GotoBookmarkIndex(n)) v.push_back({n, CurrentN()});
        return v;
    }
};

TEST_F(GridSelection, NumberedBookmarksFillZeroToNineThenReplaceZero) {
    EXPECT_EQ(grid->FindVacantBookmarkIndex(), 0);
    for (Integer n = 1; n <= 10; ++n) grid->PlaceBookmarkIndex(At(n), -1);
    EXPECT_EQ(grid->FindVacantBookmarkIndex(), 0);  // all ten taken
    std::vector<std::pair<Integer, Integer>> expected;
    for (Integer n = 0; n <= 9; ++n) expected.push_back({n, n + 1});
    EXPECT_EQ(Numbers(), expected);
    // The eleventh takes number 0 from the first record, which leaves the relation.
    grid->PlaceBookmarkIndex(At(11), -1);
    expected[0] = {0, 11};
    EXPECT_EQ(Numbers(), expected);
    EXPECT_EQ(Walk(0).size(), 10u);
    // Clearing a number frees it for the next one.
    grid->ClearBookmarkIndex(4);
    EXPECT_EQ(grid->FindVacantBookmarkIndex(), 4);
    EXPECT_FALSE(grid->GotoBookmarkIndex(4));
    // Switching a numbered record clears its number; an unnumbered one takes the vacant one.
    grid->SwitchBookmarkIndex(At(2));
    EXPECT_FALSE(grid->GotoBookmarkIndex(1));
    grid->SwitchBookmarkIndex(At(12));
    ASSERT_TRUE(grid->GotoBookmarkIndex(1));
    EXPECT_EQ(CurrentN(), 12);
}

TEST_F(GridSelection, PlacingANumberAgainMovesItAndKeepsASelectedRecord) {
    grid->PlaceBookmarkIndex(At(1), 3);
    grid->PlaceBookmarkIndex(At(2), 5);
    grid->SwitchSelectedBookmark(At(2));
    // Number 3 goes to record 4: record 1 was only numbered and disappears.
    grid->PlaceBookmarkIndex(At(4), 3);
    EXPECT_EQ(Numbers(), (std::vector<std::pair<Integer, Integer>>{{3, 4}, {5, 2}}));
    // Number 5 goes to record 6: record 2 stays, selected, without a number.
    grid->PlaceBookmarkIndex(At(6), 5);
    EXPECT_EQ(Numbers(), (std::vector<std::pair<Integer, Integer>>{{3, 4}, {5, 6}}));
    EXPECT_EQ(grid->SelectionCount(), 1);
    EXPECT_EQ(Walk(1), (std::vector<Integer>{2}));
    // A record numbered twice keeps only the newer number.
    grid->PlaceBookmarkIndex(At(4), 7);
    EXPECT_EQ(Numbers(), (std::vector<std::pair<Integer, Integer>>{{5, 6}, {7, 4}}));
}

TEST_F(GridSelection, CaptionsComeFromTheTemplate) {
    // The caption stored with a number, by the record's N.
    auto caption = [&](Integer Number) {
        TDataList* list = grid->BookmarkList();
        EXPECT_TRUE(grid->FindBookmarkIndex(Number));
        return list->SectorByName("Info")->GetAsString();
    };
    grid->PlaceBookmarkIndex(At(3), 0);  // no template: the first field
    EXPECT_EQ(caption(0), "3");
    grid->SetBookmarkInfo("[Name] = [Sum] [Nothing]");
    grid->PlaceBookmarkIndex(At(4), 1);
    EXPECT_EQ(caption(1), "Row 4 = " + ds->FieldByName("Sum")->DisplayText() + " ");
    // Cut to 150 characters, ending in "...".
    grid->SetBookmarkInfo(std::string(149, 'x') + "[N]");
    grid->PlaceBookmarkIndex(At(12), 2);
    EXPECT_EQ(caption(2), std::string(147, 'x') + "...");
    grid->SetBookmarkInfo(std::string(148, 'x') + "[N]");
    grid->PlaceBookmarkIndex(At(5), 3);
    EXPECT_EQ(caption(3), std::string(148, 'x') + "5");
}

TEST_F(GridSelection, SwitchingAndClearingTheSelection) {
    grid->SwitchSelectedBookmark(At(3));
    grid->SwitchSelectedBookmark(At(5));
    grid->PlaceBookmarkIndex(At(5), 2);
    grid->SwitchSelectedBookmark(At(7));
    EXPECT_EQ(grid->SelectionCount(), 3);
    EXPECT_TRUE(grid->HasSelection());
    ASSERT_TRUE(ds->Locate("N", Variant(5), {}));
    EXPECT_TRUE(grid->GetRowSelected());
    // A plain selected record leaves on a switch; a numbered one only toggles.
    grid->SwitchSelectedBookmark(At(3));
    grid->SwitchSelectedBookmark(At(5));
    EXPECT_EQ(Walk(1), (std::vector<Integer>{7}));
    EXPECT_EQ(Numbers(), (std::vector<std::pair<Integer, Integer>>{{2, 5}}));
    grid->SwitchSelectedBookmark(At(5));
    EXPECT_EQ(Walk(1), (std::vector<Integer>{5, 7}));
    // ClearSelection keeps the number, ClearBookmarks takes everything.
    grid->ClearSelection();
    EXPECT_FALSE(grid->HasSelection());
    EXPECT_EQ(grid->SelectionCount(), 0);
    EXPECT_EQ(Numbers(), (std::vector<std::pair<Integer, Integer>>{{2, 5}}));
    grid->SwitchSelectedBookmark(At(5));
    grid->ClearBookmarks();
    EXPECT_FALSE(grid->HasSelection());
    EXPECT_TRUE(Numbers().empty());
    // The open-array forms and RowSelected.
    grid->SelectRange({At(1), nullptr, At(2), At(3)});
    grid->ClearSelection(std::vector<Pointer>{At(2)});
    grid->SwitchSelected({At(3), At(4)});
    EXPECT_EQ(Walk(1), (std::vector<Integer>{1, 4}));
    ASSERT_TRUE(ds->Locate("N", Variant(9), {}));
    grid->SetRowSelected(true);
    EXPECT_TRUE(grid->GetRowSelected());
    grid->SetRowSelected(false);
    EXPECT_FALSE(grid->GetRowSelected());
    EXPECT_EQ(grid->SelectionCount(), 2);
}

TEST_F(GridSelection, SelectAllAndTheNoMultiSelectOption) {
    grid->SelectAll();
    EXPECT_EQ(grid->SelectionCount(), 12);
    EXPECT_TRUE(ds->Eof());
    grid->ClearSelection();
    grid->SetOptions(grid->GetOptions() << goNotMultiSelect);
    EXPECT_FALSE(grid->CanSelectRows());
    grid->SelectAll();
    grid->SwitchSelectedBookmark(At(2));
    grid->PlaceSelectedBookmark(At(3));
    EXPECT_EQ(grid->SelectionCount(), 0);
    // Numbers are not part of the selection and still work.
    grid->PlaceBookmarkIndex(At(4), 0);
    EXPECT_EQ(Numbers(), (std::vector<std::pair<Integer, Integer>>{{0, 4}}));
}

TEST_F(GridSelection, WalksVisitInOrderAndComeBack) {
    ASSERT_TRUE(ds->Locate("N", Variant(6), {}));
    // Without a selection the current record alone.
    EXPECT_EQ(Walk(1), (std::vector<Integer>{6}));
    grid->SelectRange({At(9), At(2), At(4)});
    ASSERT_TRUE(ds->Locate("N", Variant(6), {}));
    EXPECT_EQ(Walk(1), (std::vector<Integer>{2, 4, 9}));  // in bookmark order
    EXPECT_EQ(CurrentN(), 6);                             // back where it was
    EXPECT_EQ(Walk(2).size(), 12u);
    EXPECT_EQ(CurrentN(), 6);
    // A procedure that answers false stops the walk.
    Integer calls = 0;
    grid->ForSelection(
        true, [&](Pointer, Pointer) { return ++calls < 2; }, nullptr);
    EXPECT_EQ(calls, 2);
    // The host may take the call for the selection and all records, not for numbers.
    grid->PlaceBookmarkIndex(At(1), 0);
    Integer hosted = 0;
    grid->OnBookmarkProc = [&](TObject*, TBookmarkProc, bool, Pointer, Pointer) {
        ++hosted;
        return true;
    };
    EXPECT_TRUE(Walk(1).empty());
    EXPECT_EQ(hosted, 3);
    EXPECT_EQ(Walk(0), (std::vector<Integer>{1}));
    grid->OnBookmarkProc = nullptr;
    // A selected record deleted meanwhile is skipped.
    ASSERT_TRUE(ds->Locate("N", Variant(4), {}));
    ds->Delete();
    EXPECT_EQ(Walk(1), (std::vector<Integer>{2, 9}));
    // Nothing while editing.
    ds->Edit();
    EXPECT_TRUE(Walk(1).empty());
    ds->Cancel();
}

TEST_F(GridSelection, AggregatesOverTheSelectionSkipNulls) {
    // Record 3's Sum becomes null.
    ASSERT_TRUE(ds->Locate("N", Variant(3), {}));
    ds->Edit();
    ds->FieldByName("Sum")->Clear();
    ds->Post();
    TField* sum = ds->FieldByName("Sum");
    ASSERT_TRUE(ds->Locate("N", Variant(2), {}));
    EXPECT_DOUBLE_EQ(grid->ListField(sum, gkSum).AsDouble(), 3.0);  // the current record alone
    grid->SelectRange({At(1), At(2), At(3), At(4)});
    EXPECT_DOUBLE_EQ(grid->ListField(sum, gkSum).AsDouble(), 1.5 + 3.0 + 6.0);
    EXPECT_EQ(grid->ListField(sum, gkCount).AsInteger(), 4);  // rows, as the lister counts
    EXPECT_DOUBLE_EQ(grid->ListField(sum, gkAverage).AsDouble(), (1.5 + 3.0 + 6.0) / 3);
    EXPECT_DOUBLE_EQ(grid->ListField(sum, gkMax).AsDouble(), 6.0);
    EXPECT_DOUBLE_EQ(grid->ListField(sum, gkMin).AsDouble(), 1.5);
    // Several fields: one value each; a missing aggregation lists.
    const Variant v = grid->ListField({"N", "Sum"}, {agSum});
    ASSERT_TRUE(VarIsArray(v));
    EXPECT_EQ(VarArrayGet(v, {0}).AsInteger(), 1 + 2 + 3 + 4);
    EXPECT_THROW(grid->ListField({"Nothing"}, {agSum}), Exception);
}

}  // namespace
