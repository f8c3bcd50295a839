// Extending the selection with Shift and the arrow keys: the records passed beyond the anchor
// are selected, those left behind on its near side unselected, and rows pushed out of view
// scroll the grid once the walk is done.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/UiFixture.h"
#include "grid/GridFixture.h"
#include "platform/gui/GdiLog.h"

namespace {

using namespace UiInput;

// 20 records, 13 rows shown (16 high from y 21).
struct GridExtendSelection : TGridFixture {
    std::vector<Pointer> marks;  // a bookmark of each record, by N - 1

    void SetUp() override {
        TGridFixture::SetUp();
        Open(20);
        Attach();
        for (ds->First(); !ds->Eof(); ds->Next()) marks.push_back(grid->CurrentBookmark());
        ds->First();
        grid->SetFocus();
        Pump();
    }
    void TearDown() override {
        for (Pointer b : marks) grid->DropBookmark(b);
        TGridFixture::TearDown();
    }
    Integer CurrentN() { return ds->FieldByName("N")->AsInteger(); }
    // The selected records' N, found without moving the set (going to a bookmark would
    // recentre the rows).
    std::vector<Integer> Selected() {
        std::vector<Integer> seen;
        for (size_t i = 0; i < marks.size(); ++i)
            if (grid->IsBookmarkSelected(marks[i])) seen.push_back(Integer(i) + 1);
        return seen;
    }
    // The record painted in the top row.
    std::string TopRowText() {
        ClearDrawLog();
        PaintNow();
        for (const TDrawRecord& r : UiDrawLog::Of(TDrawKind::Text, grid->Handle()))
            if (r.Rect.Top == grid->DrawInfo().RowTops[0] && r.Rect.Left == 80) return r.Text;
        return "";
    }
};

std::vector<Integer> Range(Integer From, Integer To) {
    std::vector<Integer> v;
    for (Integer i = From; i <= To; ++i) v.push_back(i);
    return v;
}

TEST_F(GridExtendSelection, ShiftWithTheArrowsSelectsFromTheAnchor) {
    struct Step {
        const char* Name;
        Word Key;
        Integer Times;
        std::vector<Integer> Selected;
        Integer Current, Row;
        const char* TopRow;
    };
    // From record 11 in row 10: four down passes the last row (the grid scrolls by two),
    // six up goes back past the anchor, leaving 12..15 and taking 9 and 10.
    const Step steps[] = {
        {"down within the rows", VK_DOWN, 2, Range(11, 13), 13, 12, "Row 1"},
        {"down past the last row", VK_DOWN, 2, Range(11, 15), 15, 12, "Row 3"},
        {"up to the anchor", VK_UP, 4, {11}, 11, 8, "Row 3"},
        {"up past the anchor", VK_UP, 2, Range(9, 11), 9, 6, "Row 3"},
        {"up past the first row", VK_UP, 8, Range(1, 11), 1, 0, "Row 1"},
        {"up at the first record", VK_UP, 1, Range(1, 11), 1, 0, "Row 1"},
    };
    for (Integer i = 0; i < 10; ++i) Press(VK_DOWN);
    ASSERT_EQ(CurrentN(), 11);
    ASSERT_EQ(grid->CurrentRow(), 10);
    std::vector<TGridNotifyFlag> notes;
    grid->OnNotify = [&](TCustomCoolGrid*, TGridNotifyFlag f) {
        if (f == nfSelChanged || f == nfScrolled) notes.push_back(f);
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Name);
        notes.clear();
        for (Integer i = 0; i < s.Times; ++i) Press(s.Key, {VK_SHIFT});
        EXPECT_EQ(CurrentN(), s.Current);
        EXPECT_EQ(grid->CurrentRow(), s.Row);
        EXPECT_EQ(TopRowText(), s.TopRow);
        EXPECT_EQ(Selected(), s.Selected);
        ASSERT_EQ(notes.size(), size_t(2 * s.Times));
        EXPECT_EQ(notes[0], nfSelChanged);
        EXPECT_EQ(notes[1], nfScrolled);
    }
    // A plain arrow moves without extending: the selection is cleared.
    Press(VK_DOWN);
    EXPECT_EQ(CurrentN(), 2);
    EXPECT_TRUE(Selected().empty());
}

TEST_F(GridExtendSelection, TheSelectedRowsArePaintedAsSelected) {
    ASSERT_TRUE(ds->Locate("N", Variant(3), {}));
    Pump();
    Press(VK_DOWN, {VK_SHIFT});
    Press(VK_DOWN, {VK_SHIFT});
    ClearDrawLog();
    PaintNow();
    const auto log = UiDrawLog::Of(TDrawKind::Text, grid->Handle());
    // Rows of records 3 and 4 are drawn white on black; record 5 is the focus cell's row.
    for (const char* text : {"Row 3", "Row 4"}) {
        SCOPED_TRACE(text);
        const TDrawRecord* r = UiDrawLog::FindText(log, text);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->Color, ColorToRGB(clWhite));
        EXPECT_EQ(r->Color2, ColorToRGB(clBlack));
    }
    const TDrawRecord* r = UiDrawLog::FindText(log, "Row 6");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Color2, ColorToRGB(clWindow));
}

}  // namespace
