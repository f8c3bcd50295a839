// The grid's geometry: the sectors of the draw info, hit testing as tables of points, the
// title band of a hierarchy, the navigator and the small-title limits, moving the current
// cell across clipped and hidden columns, cell bounds of unions, column moves and the
// height of word-wrapped rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/GridFixture.h"

namespace {

// The fixture's grid over 100 records: client 384 x 240 (the scroll bar takes 16), rows 16
// high from y 21, 13 of them; columns N 34..79, Name 80..167, Sum 168..227 (drawn rects).
struct GridGeometry : TGridFixture {
    void SetUp() override {
        TGridFixture::SetUp();
        Open(100);
        Attach();
        ASSERT_EQ(grid->ClientWidth(), 384);
        ASSERT_EQ(grid->DefaultRowHeight(), 16);
    }
    TGridColumn* Col(Integer I) { return grid->Columns()->GetColumn(I); }
    std::string Order() {
        std::string s;
        for (Integer i = 0; i < grid->Columns()->GetCount(); ++i)
            s += (i ? "," : "") + Col(i)->FieldName();
        return s;
    }
};

TEST_F(GridGeometry, SectorsOfTheDrawInfo) {
    const TGridDrawInfo& d = grid->DrawInfo();
    struct Case {
        const char* Name;
        const TDrawSectorInfo& Sector;
        TRect Rect;
        bool Visible;
    };
    const Case cases[] = {
        {"indicator", d.Indicator, TRect(1, 1, 33, 239), true},
        {"marker", d.Marker, TRect(370, 1, 383, 239), true},
        {"title", d.Title, TRect(34, 1, 226, 19), true},
        {"data", d.Datum, TRect(34, 21, 227, 229), true},
        {"right space", d.RightSpace, TRect(228, 1, 369, 230), true},
        {"bottom space", d.BottomSpace, TRect(34, 230, 369, 239), true},
        {"bottom titles (off)", d.BottomTitle, TRect(34, 239, 369, 239), false},
        {"top fixed rows (none)", d.TopFixedRows, TRect(33, 20, 227, 20), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Sector.Rect, c.Rect);
        EXPECT_EQ(c.Sector.Visible, c.Visible);
    }
    EXPECT_EQ(d.RowCount, 13);
    EXPECT_EQ(d.RowTops[0], 21);
    EXPECT_EQ(d.RowTops[13], 229);
    EXPECT_EQ(d.FirstDrawnIndex, 0);
    EXPECT_EQ(d.LastDrawnIndex, 2);
    EXPECT_EQ(Col(1)->CellOrigin, 79);
    EXPECT_EQ(Col(1)->DrawnRect, TRect(80, 1, 167, 20));
}

struct HitCase {
    const char* Name;
    TPoint P;
    TDrawSector Sector;
    Integer Col, Row;
    Byte Part;
    TGridButton Button;
};

TEST_F(GridGeometry, PointsHitSectorsColumnsAndRows) {
    using enum TDrawSector;
    const HitCase cases[] = {
        {"indicator, first row", {10, 30}, dsIndicator, 0, 0, 0, gbNone},
        {"indicator beside the titles", {10, 10}, dsIndicator, -1, 0, 0, gbNone},
        {"indicator below the data", {10, 232}, dsIndicator, 13, 0, 0, gbNone},
        {"prior-columns button", {20, 5}, dsButtons, -1, -1, 0, gbPriorColumns},
        {"next-columns button", {375, 5}, dsButtons, -1, -1, 0, gbNextColumns},
        {"title of N", {50, 10}, dsTitle, 0, 0, 0, gbNone},
        {"cell's leading box", {40, 30}, dsDatum, 0, 0, 1, gbNone},
        {"cell past the box", {50, 30}, dsDatum, 0, 0, 0, gbNone},
        {"row boundary belongs above", {100, 37}, dsDatum, 1, 0, 0, gbNone},
        {"just below the boundary", {100, 38}, dsDatum, 1, 1, 0, gbNone},
        {"column edge belongs left", {79, 60}, dsDatum, 0, 2, 0, gbNone},
        {"last row", {200, 228}, dsDatum, 2, 12, 0, gbNone},
        {"right of the columns", {300, 100}, dsEmptySpace, -1, -1, 0, gbNone},
        {"below the rows", {100, 235}, dsEmptySpace, -1, -1, 0, gbNone},
        {"marker", {375, 100}, dsMarker, 4, -1, 0, gbNone},
        {"the outline", {0, 0}, dsOutOfBounds, -1, -1, 0, gbNone},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPointInfo info;
        EXPECT_EQ(grid->GetPointInfo(info, c.P), c.Sector != dsOutOfBounds);
        EXPECT_EQ(info.Sector, c.Sector);
        EXPECT_EQ(grid->DrawSectorAt(c.P), c.Sector);
        EXPECT_EQ(info.Col, c.Col);
        EXPECT_EQ(info.Row, c.Row);
        EXPECT_EQ(info.Part, c.Part);
        EXPECT_EQ(info.Button, c.Button);
    }
}

TEST_F(GridGeometry, ScrollKindOfPointsAboveAndBelowTheData) {
    TPointInfo info;
    grid->GetPointInfo(info, TPoint(10, 10));
    EXPECT_EQ(info.ScrollKind, TScrollKind::skUpData);
    grid->GetPointInfo(info, TPoint(10, 100));
    EXPECT_EQ(info.ScrollKind, TScrollKind::skInScope);
    grid->GetPointInfo(info, TPoint(10, 229));
    EXPECT_EQ(info.ScrollKind, TScrollKind::skDownData);
    grid->GetPointInfo(info, TPoint(20, 5));
    EXPECT_EQ(info.ScrollKind, TScrollKind::skInScope);  // a button
}

TEST_F(GridGeometry, AParentTitleAnswersTheParentColumn) {
    // Name and Sum under N, expanded: two title levels, N itself stands aside and its title
    // spans its children.
    Col(1)->Title()->SetLevel(1);
    Col(2)->Title()->SetLevel(1);
    Col(0)->Title()->SetCollapsed(false);
    ASSERT_EQ(grid->TitleLevels(), 2);
    PaintNow();  // the title rectangles are set while the band is drawn
    const Integer level = grid->GetTitleSize() / 2;
    const TRect parent = Col(0)->Title()->TitleRect;
    EXPECT_TRUE(Col(0)->GetHidden());
    EXPECT_EQ(grid->DrawInfo().FirstChainColumn, Col(1));
    EXPECT_EQ(parent.Left, Col(1)->DrawnRect.Left);
    EXPECT_EQ(parent.Right, Col(2)->DrawnRect.Right);
    EXPECT_EQ(parent.Top, 1);
    EXPECT_EQ(parent.Bottom, Col(1)->Title()->TitleRect.Top - 1);
    EXPECT_EQ(Col(1)->Title()->TitleRect.Top, 1 + level);
    struct Case {
        const char* Name;
        TPoint P;
        Integer Col, Row;
        TTitlePointMouse Part;
    };
    const Case cases[] = {
        {"parent over Name", {100, 8}, 1, 0, TTitlePointMouse::tpmNone},
        {"parent over Sum", {150, 8}, 2, 0, TTitlePointMouse::tpmNone},
        {"plus-minus box", {36, 4}, 1, 0, TTitlePointMouse::tpmPlusMinus},
        {"below the box", {36, 13}, 1, 0, TTitlePointMouse::tpmNone},
        {"Name itself", {100, level + 4}, 1, 1, TTitlePointMouse::tpmNone},
        {"Sum itself", {150, level + 4}, 2, 2, TTitlePointMouse::tpmNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TPointInfo info;
        ASSERT_TRUE(grid->GetPointInfo(info, c.P));
        EXPECT_EQ(info.Sector, TDrawSector::dsTitle);
        EXPECT_EQ(info.Col, c.Col);
        EXPECT_EQ(info.Row, c.Row);
        EXPECT_EQ(info.Part, Byte(c.Part));
    }
}

TEST_F(GridGeometry, TooNarrowAGridDrawsNoColumnAndNoTitleBand) {
    // Sizing re-clamps the indicator: at least 18, and leaving 18 for a column when it can.
    const Integer bar = grid->Width() - grid->ClientWidth();
    grid->SetBounds(0, 0, 18 + 15 + 17 + bar, 240);  // one pixel short of a column
    Pump();
    grid->CalcDrawInfo();
    const TGridDrawInfo& d = grid->DrawInfo();
    EXPECT_EQ(d.FirstDrawnIndex, -1);
    EXPECT_EQ(d.LastDrawnIndex, -1);
    EXPECT_FALSE(d.Title.Visible);
    EXPECT_EQ(d.FirstChainColumn, nullptr);
    EXPECT_EQ(grid->GetIndicatorSize(), 18);
    grid->SetBounds(0, 0, 18 + 15 + 18 + bar, 240);
    Pump();
    grid->CalcDrawInfo();
    EXPECT_EQ(grid->DrawInfo().LastDrawnIndex, 0);
    EXPECT_EQ(grid->Columns()->GetColumn(0)->DrawnRect.Right, 18 + 18);
    EXPECT_TRUE(grid->DrawInfo().Title.Visible);
}

TEST_F(GridGeometry, TheNavigatorShowsOnlyWithoutTitlesAndWhereItFits) {
    auto visible = [this] {
        std::string s;
        for (Integer b = Integer(gbNavFirst); b <= Integer(gbNavRefresh); ++b)
            s += grid->DrawInfo().Buttons[b].Visible ? '1' : '0';
        return s;
    };
    TCoolGridOptions o = grid->GetOptions();
    grid->SetOptions(o << goNavigator);
    grid->CalcDrawInfo();
    EXPECT_EQ(visible(), "000000000");
    const TRect& band = grid->DrawInfo().Title.Rect;
    const Integer y = (band.Bottom - band.Top - 15) / 2 + band.Top - 1;
    EXPECT_EQ(grid->DrawInfo().Buttons[Integer(gbNavFirst)].Rect, TRect(39, y, 54, y + 15));
    EXPECT_EQ(grid->DrawInfo().Buttons[Integer(gbNavLast)].Rect,
              TRect(39 + 54, y, 54 + 54, y + 15));
    grid->SetOptions(o << goNavigator >> goTitles);
    grid->CalcDrawInfo();
    EXPECT_EQ(visible(), "111111111");
    // A narrow band leaves room for two (x + 15 must stay left of the band's right - 5):
    // 120 wide, only N (34..79) is drawn.
    grid->SetBounds(0, 0, 120, 240);
    Pump();
    grid->CalcDrawInfo();
    ASSERT_EQ(grid->DrawInfo().Title.Rect.Right, 78);
    EXPECT_EQ(visible(), "110000000");
    // A title band lower than 17 hides it.
    grid->SetBounds(0, 0, 400, 240);
    Pump();
    grid->SetTitleSize(16);
    grid->CalcDrawInfo();
    EXPECT_TRUE(grid->DrawInfo().SmallTitle);
    EXPECT_FALSE(grid->DrawInfo().TinyTitle);
    EXPECT_EQ(visible(), "000000000");
    grid->SetTitleSize(17);
    grid->CalcDrawInfo();
    EXPECT_FALSE(grid->DrawInfo().SmallTitle);
    grid->SetTitleSize(13);
    grid->CalcDrawInfo();
    EXPECT_TRUE(grid->DrawInfo().TinyTitle);
    grid->SetTitleSize(14);
    grid->CalcDrawInfo();
    EXPECT_FALSE(grid->DrawInfo().TinyTitle);
}

TEST_F(GridGeometry, MovingPastTheDrawnColumnsScrollsThemIntoView) {
    for (Integer i = 0; i < 3; ++i) Col(i)->SetWidth(150);
    grid->CalcDrawInfo();
    ASSERT_EQ(grid->DrawInfo().LastDrawnIndex, 2);  // drawn, but clipped to 36 pixels
    std::vector<TGridNotifyFlag> notes;
    grid->OnNotify = [&](TCustomCoolGrid*, TGridNotifyFlag f) { notes.push_back(f); };
    grid->MoveColRow(2, grid->CurrentRow(), false);
    EXPECT_EQ(grid->SelectedIndex(), 2);
    EXPECT_EQ(grid->LeftCol(), 1);  // Sum is now the rightmost column shown whole
    grid->CalcDrawInfo();
    EXPECT_EQ(Col(2)->DrawnRect.Right - Col(2)->DrawnRect.Left + 1, 150);
    EXPECT_EQ(notes, (std::vector<TGridNotifyFlag>{nfColExit, nfColEnter}));
    EXPECT_FALSE(grid->GridButtonDisabled(gbPriorColumns));
    EXPECT_TRUE(grid->GridButtonDisabled(gbNextColumns));
    // Left of the first drawn column: it becomes the first.
    grid->MoveColRow(0, grid->CurrentRow(), false);
    EXPECT_EQ(grid->LeftCol(), 0);
    EXPECT_TRUE(grid->GridButtonDisabled(gbPriorColumns));
    EXPECT_FALSE(grid->GridButtonDisabled(gbNextColumns));  // Sum is clipped again
    // An invalid column leaves the cell as it is.
    grid->MoveColRow(7, grid->CurrentRow(), false);
    EXPECT_EQ(grid->SelectedIndex(), 0);
}

TEST_F(GridGeometry, StepsPassHiddenColumnsAndEnterFixedOnesFromTheRight) {
    Col(1)->SetVisible(false);
    grid->MoveColRowBy(1, 0);
    EXPECT_EQ(grid->SelectedIndex(), 2);
    grid->MoveColRowBy(1, 0);
    EXPECT_EQ(grid->SelectedIndex(), 2);  // the last one
    grid->MoveColRowBy(-1, 2);
    EXPECT_EQ(grid->SelectedIndex(), 0);
    EXPECT_EQ(grid->CurrentRow(), 2);
    EXPECT_EQ(ds->RecNo(), 3);
    // With Sum fixed, stepping left from the first other column enters it.
    Col(1)->SetVisible(true);
    Col(2)->SetFixed(true);
    grid->CalcDrawInfo();
    EXPECT_EQ(grid->DrawInfo().FirstChainColumn, Col(2));
    grid->MoveColRowBy(-1, 0);
    EXPECT_EQ(grid->SelectedIndex(), 2);
}

TEST_F(GridGeometry, CellBoundsOfPlainAndUnitedCells) {
    EXPECT_EQ(grid->GetCellBounds(1, 0), TRect(80, 21, 167, 37));
    EXPECT_EQ(grid->GetCellBounds(2, 12), TRect(168, 213, 227, 229));
    // Outside the rows: no height; an invalid column: no width.
    const TRect outside = grid->GetCellBounds(1, 13);
    EXPECT_EQ(outside.Top, outside.Bottom);
    const TRect noColumn = grid->GetCellBounds(5, 0);
    EXPECT_EQ(noColumn.Left, noColumn.Right);
    // N and Name united: one cell from N's left to Name's right.
    grid->OnUnionColumns = [](TObject*, TUnionProc Union) { Union(0, 1); };
    EXPECT_EQ(grid->GetCellBounds(1, 0), TRect(34, 21, 167, 37));
    EXPECT_EQ(grid->GetCellBounds(0, 0), TRect(34, 21, 167, 37));
    EXPECT_EQ(grid->GetCellBounds(2, 0), TRect(168, 21, 227, 37));
}

TEST_F(GridGeometry, ColumnsMoveOnlyAmongSiblingsAndTakeTheirChildren) {
    Col(1)->Title()->SetLevel(1);  // Name under N
    Col(0)->Title()->SetCollapsed(false);
    Integer to = 1;
    EXPECT_FALSE(grid->MoveColumn(Col(2), to, false));  // Sum is not Name's sibling
    EXPECT_EQ(Order(), "N,Name,Sum");
    to = 2;
    ASSERT_TRUE(grid->MoveColumn(Col(0), to, true));
    EXPECT_EQ(to, 2);
    EXPECT_EQ(Order(), "N,Name,Sum");  // a test only
    ASSERT_TRUE(grid->MoveColumn(Col(0), to, false));
    EXPECT_EQ(Order(), "Sum,N,Name");
    EXPECT_EQ(Col(2)->Title()->ParentTitle, Col(1)->Title());
}

TEST_F(GridGeometry, AWrappedRowTakesAtMostHalfTheDataHeight) {
    // Ten words in a narrow column: one line each, more than half the data height.
    Col(1)->SetWordWrap(true);
    Col(1)->SetWidth(20);
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("W W W W W W W W W W");
    ds->Post();
    grid->CalcDrawInfo();
    // Limit 240 - 3; the rows start at 21: half of 216, less 1.
    EXPECT_EQ(grid->GetRowHeight(), 107);
    const TGridDrawInfo& d = grid->DrawInfo();
    EXPECT_EQ(d.RowTops[1] - d.RowTops[0], 107);
    // The next record ("Row 2") is measured on its own: two lines.
    EXPECT_GT(d.RowTops[2] - d.RowTops[1], 16);
    EXPECT_LT(d.RowTops[2] - d.RowTops[1], 107);
}

}  // namespace
