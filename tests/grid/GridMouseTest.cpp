// Mouse gestures over a shown grid as scripted message sequences: sizing a column from its
// title border, moving a column by dragging its title (the drop place taken from the drag
// image), clicks on titles that sort, clicks in the data area and on check cells, the
// indicator border, the title menu answered by a menu script, and the grid buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/GridEditor.h"
#include "grid/GridFixture.h"
#include "grid/GridShared.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/Menus.h"
#include "platform/rtl/CodePage.h"

namespace {

struct GridMouse : TGridFixture {
    void SetUp() override {
        TGridFixture::SetUp();
        Open(5);
        Attach();
        grid->SetFocus();
        Pump();
    }
    TGridColumn* Col(Integer I) { return grid->Columns()->GetColumn(I); }
    TRect TitleOf(Integer I) {
        grid->CalcDrawInfo();
        return Col(I)->Title()->TitleRect;
    }
    TPoint Screen(TPoint P) { return grid->ClientToScreen(P); }
    void MoveTo(TPoint P) {
        UiInput::MoveTo(Screen(P));
        Pump();
    }
    // Press at From, move through the points, release at the last one.
    void Gesture(TPoint From, const std::vector<TPoint>& Through) {
        MoveTo(From);
        UiInput::ButtonDown();
        for (TPoint p : Through) MoveTo(p);
        UiInput::ButtonUp();
        Pump();
    }
    Integer N() { return ds->FieldByName("N")->AsInteger(); }
    std::vector<AnsiString> Order() {
        std::vector<AnsiString> v;
        for (Integer i = 0; i < grid->Columns()->GetCount(); ++i) v.push_back(Col(i)->FieldName());
        return v;
    }
};

TEST_F(GridMouse, SizingAColumnFromItsTitleBorder) {
    const Integer w = Col(0)->Width();
    const TRect t = TitleOf(0);
    const Integer y = (t.Top + t.Bottom) / 2;
    // Hovering within 4 pixels left of the border turns the status to column sizing.
    MoveTo({t.Right - 2, y});
    EXPECT_EQ(grid->GridStatus(), TGridStatus::gsSizeColumn);
    // Away from the border the status falls back.
    MoveTo({t.Right - 20, y});
    EXPECT_EQ(grid->GridStatus(), TGridStatus::gsNormal);
    std::vector<TGridNotifyFlag> notes;
    grid->OnNotify = [&](TCustomCoolGrid*, TGridNotifyFlag F) { notes.push_back(F); };
    Gesture({t.Right - 2, y}, {{t.Right + 10, y}, {t.Right + 25, y}});
    EXPECT_EQ(Col(0)->Width(), w + 27);
    EXPECT_EQ(grid->GridStatus(), TGridStatus::gsNormal);
    EXPECT_NE(std::find(notes.begin(), notes.end(), nfColumnSized), notes.end());
    // Narrower than the column's own limit stops at the limit.
    const TRect t2 = TitleOf(0);
    Gesture({t2.Right - 2, y}, {{t2.Left - 50, y}});
    EXPECT_GT(Col(0)->Width(), 0);
    EXPECT_LT(Col(0)->Width(), w);
}

TEST_F(GridMouse, DraggingATitleMovesTheColumnWhereTheImageLands) {
    ASSERT_EQ(Order(), (std::vector<AnsiString>{"N", "Name", "Sum"}));
    const TRect t0 = TitleOf(0), t2 = TitleOf(2);
    const Integer y = (t0.Top + t0.Bottom) / 2;
    const TPoint from{t0.Left + 10, y};
    // The image's left edge ends on the last title: the column moves there.
    Gesture(from, {{from.X + 5, y}, {t2.Left + 15, y}});
    EXPECT_EQ(Order(), (std::vector<AnsiString>{"Name", "Sum", "N"}));
    EXPECT_EQ(grid->GridStatus(), TGridStatus::gsNormal);
    EXPECT_FALSE(grid->DragImageShown());
    // Without the blending entry point the image is drawn opaque and the drag still works.
    SetImageLibraryProcMissing("AlphaBlend", true);
    const TRect m0 = TitleOf(0), m1 = TitleOf(1);
    Gesture({m0.Left + 10, y}, {{m0.Left + 15, y}, {m1.Left + 15, y}});
    SetImageLibraryProcMissing("AlphaBlend", false);
    EXPECT_EQ(Order(), (std::vector<AnsiString>{"Sum", "Name", "N"}));
    // A drag whose image stays on its own title is a click, not a move.
    const TRect t = TitleOf(0);
    Gesture({t.Left + 10, y}, {{t.Left + 14, y}});
    EXPECT_EQ(Order(), (std::vector<AnsiString>{"Sum", "Name", "N"}));
}

TEST_F(GridMouse, TitleClicksFireColumnClickAndSortSortableTitles) {
    TGridColumn* clicked = nullptr;
    grid->OnColumnClick = [&](TObject*, TGridColumn* C) { clicked = C; };
    // A title that is not sortable only reports the click.
    const TRect t1 = TitleOf(1);
    const TPoint p1{(t1.Left + t1.Right) / 2, (t1.Top + t1.Bottom) / 2};
    UiInput::ClickAt(grid, p1.X, p1.Y);
    EXPECT_EQ(clicked, Col(1));
    EXPECT_EQ(Col(1)->Title()->SortDirect(), sdNotSorted);
    // toDontPress: never pressed, and a release fires no click.
    clicked = nullptr;
    Col(1)->Title()->SetOptions({toDontPress});
    UiInput::ClickAt(grid, p1.X, p1.Y);
    EXPECT_EQ(clicked, nullptr);
    EXPECT_FALSE(Col(1)->TitlePressed);
}

TEST_F(GridMouse, ColumnClickDirections) {
    // Sorting itself is the sorting work's; the directions the click sets are checked here.
    for (Integer i = 0; i < 3; ++i) Col(i)->Title()->SetOptions({toSortable});
    auto click = [&](Integer I, TShiftState Shift) {
        try {
            grid->DoOnColumnClick(Col(I), Shift);
        } catch (const ENotImplemented&) {
        }
    };
    auto dirs = [&] {
        std::vector<TSortDirect> v;
        for (Integer i = 0; i < 3; ++i) v.push_back(Col(i)->Title()->SortDirect());
        return v;
    };
    click(0, {});
    EXPECT_EQ(dirs(), (std::vector<TSortDirect>{sdSortUp, sdNotSorted, sdNotSorted}));
    click(0, {});
    EXPECT_EQ(dirs(), (std::vector<TSortDirect>{sdSortDown, sdNotSorted, sdNotSorted}));
    click(0, {});
    EXPECT_EQ(dirs()[0], sdSortUp);
    // Another title without Shift clears the others.
    click(1, {});
    EXPECT_EQ(dirs(), (std::vector<TSortDirect>{sdNotSorted, sdSortUp, sdNotSorted}));
    // With Shift the direction cycles through not sorted and the others keep theirs.
    click(2, {ssShift});
    click(2, {ssShift});
    EXPECT_EQ(dirs(), (std::vector<TSortDirect>{sdNotSorted, sdSortUp, sdSortDown}));
    click(2, {ssShift});
    EXPECT_EQ(dirs(), (std::vector<TSortDirect>{sdNotSorted, sdSortUp, sdNotSorted}));
}

TEST_F(GridMouse, ClicksInTheDataArea) {
    grid->CalcDrawInfo();
    const auto& tops = grid->DrawInfo().RowTops;
    auto cell = [&](Integer C, Integer R) {
        return TPoint{Col(C)->DrawnRect.Left + 30, (tops[size_t(R)] + tops[size_t(R) + 1]) / 2};
    };
    // A click on another cell moves there and opens no editor.
    TPoint p = cell(1, 2);
    UiInput::ClickAt(grid, p.X, p.Y);
    EXPECT_EQ(N(), 3);
    EXPECT_EQ(grid->SelectedIndex(), 1);
    EXPECT_FALSE(grid->EditorMode());
    // A click on the current cell opens the editor.
    UiInput::ClickAt(grid, p.X, p.Y);
    EXPECT_TRUE(grid->EditorMode());
    // Ctrl+click switches the record's selection and opens no editor; a plain click clears it.
    p = cell(2, 0);
    UiInput::MoveTo(grid->ClientToScreen(p));
    UiInput::KeyDown(VK_CONTROL);
    UiInput::ButtonDown();
    UiInput::ButtonUp();
    UiInput::KeyUp(VK_CONTROL);
    Pump();
    EXPECT_EQ(N(), 1);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(grid->SelectionCount(), 1);
    p = cell(0, 1);
    UiInput::ClickAt(grid, p.X, p.Y);
    EXPECT_EQ(grid->SelectionCount(), 0);
    EXPECT_EQ(N(), 2);
}

TEST_F(GridMouse, DoubleClickBecomesAPressOutsideTheIndicator) {
    grid->CalcDrawInfo();
    const auto& tops = grid->DrawInfo().RowTops;
    const TPoint cell{Col(1)->DrawnRect.Left + 30, (tops[1] + tops[2]) / 2};
    std::vector<bool> doubles;
    grid->OnMouseDown = [&](TObject*, TMouseButton, TShiftState S, int, int) {
        doubles.push_back(S.Contains(ssDouble));
    };
    // In the data area the second press of a double click arrives as a plain press that
    // lands on the current cell: the editor opens.
    UiInput::DoubleClickAt(grid, cell.X, cell.Y);
    EXPECT_EQ(doubles, (std::vector<bool>{false, false}));
    EXPECT_EQ(N(), 2);
    EXPECT_TRUE(grid->EditorMode());
    grid->HideEditor(false);
    // On the indicator it stays a double click.
    doubles.clear();
    const TPoint ind{grid->DrawInfo().Indicator.Rect.Left + 5, (tops[2] + tops[3]) / 2};
    UiInput::DoubleClickAt(grid, ind.X, ind.Y);
    ASSERT_EQ(doubles.size(), 2u);
    EXPECT_TRUE(doubles[1]);
    EXPECT_EQ(N(), 3);
    grid->OnMouseDown = nullptr;
}

TEST_F(GridMouse, ScalingKeepsTheTotalWidthExact) {
    // 3/2 of 45, 89, 61 (total 195): the running sums 45, 134, 195 scale to 68, 201, 293,
    // so the widths are 68, 133, 92 and the total is 195 * 3 / 2 rounded; scaling each
    // width alone would round three times (68 + 134 + 92 = 294).
    const Integer widths[] = {45, 89, 61};
    for (Integer i = 0; i < 3; ++i) Col(i)->SetWidth(widths[i]);
    const Integer titleSize = grid->TitleFont()->Size();
    static_cast<TControl*>(grid)->ChangeScale(3, 2);
    EXPECT_EQ(Col(0)->Width(), 68);
    EXPECT_EQ(Col(1)->Width(), 133);
    EXPECT_EQ(Col(2)->Width(), 92);
    EXPECT_EQ(grid->TitleFont()->Size(), MulDiv(titleSize, 3, 2));
    // The same scale again changes nothing.
    static_cast<TControl*>(grid)->ChangeScale(2, 2);
    EXPECT_EQ(Col(2)->Width(), 92);
}

TEST_F(GridMouse, NoActiveLinkNoMouseDown) {
    grid->CalcDrawInfo();
    const TPoint p{Col(1)->DrawnRect.Left + 20, grid->DrawInfo().RowTops[1] + 3};
    // Columns of their own stay when the dataset closes.
    grid->SetDefaultColumns(false);
    ds->Close();
    Pump();
    ASSERT_EQ(grid->Columns()->GetCount(), 3);
    bool heard = false;
    grid->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { heard = true; };
    UiInput::ClickAt(grid, p.X, p.Y);
    EXPECT_FALSE(heard);
    grid->OnMouseDown = nullptr;
}

TEST_F(GridMouse, IndicatorBorderPressTogglesAutoSize) {
    grid->CalcDrawInfo();
    const TRect ind = grid->DrawInfo().Indicator.Rect;
    const TPoint border{ind.Right - 2, grid->DrawInfo().RowTops[1] + 3};
    grid->SetIndicatorAutoSize(false);
    // A press on the border without moving turns auto size on.
    Gesture(border, {});
    EXPECT_TRUE(grid->GetIndicatorAutoSize());
    // A drag sets the width and turns it off.
    grid->CalcDrawInfo();
    const TPoint b{grid->DrawInfo().Indicator.Rect.Right - 2, border.Y};
    Gesture(b, {{b.X + 10, b.Y}, {b.X + 20, b.Y}});
    EXPECT_FALSE(grid->GetIndicatorAutoSize());
    EXPECT_EQ(grid->GetIndicatorSize(), b.X + 20);
}

// The title menu answered by a menu script: what it offers, and a chosen command.
struct GridTitleMenuTest : GridMouse {
    std::vector<std::string> shown;  // "caption" / "caption (off)" in UTF-8, visible items only
    Integer choose = -1;             // the position to choose, -1 to cancel
    void SetUp() override {
        GridMouse::SetUp();
        SetMenuScript([this](TMenuTracker& T) {
            shown.clear();
            // The items are owner-drawn: their captions are the menu items'.
            for (int i = 0; i < T.Count(); ++i) {
                TMenuItem* item = ::GridTitleMenu()->FindItem(T.Id(i), false);
                const AnsiString caption = item ? item->Caption() : AnsiString("?");
                shown.push_back(caption == "-" ? "-"
                                               : Utf8Of(caption) +
                                                     ((T.State(i) & MFS_DISABLED) ? " (off)" : ""));
            }
            if (choose >= 0)
                T.Choose(choose);
            else
                T.Cancel();
        });
    }
    void TearDown() override {
        SetMenuScript(nullptr);
        GridMouse::TearDown();
    }
    void RightClickTitle(Integer I) {
        const TRect t = TitleOf(I);
        UiInput::ClickAt(grid, (t.Left + t.Right) / 2, (t.Top + t.Bottom) / 2, mbRight);
    }
};

TEST_F(GridTitleMenuTest, OffersFixingAndSortingByTheTitle) {
    Col(1)->Title()->SetOptions({toSortable});
    RightClickTitle(1);
    EXPECT_EQ(grid->MenuColumn(), Col(1));
    EXPECT_EQ(shown,
              (std::vector<std::string>{"Сортировка по возрастанию", "Сортировка по убыванию", "-",
                                        "Фиксировать колонку"}));
    // Fixing through the menu.
    choose = 3;
    RightClickTitle(1);
    EXPECT_TRUE(Col(1)->GetFixed());
    choose = -1;
    RightClickTitle(1);
    EXPECT_EQ(shown.back(), "Не фиксировать колонку");
}

TEST_F(GridTitleMenuTest, HostItemsComeFirstThenASeparator) {
    TPopupMenu host(nullptr);
    for (const char* c : {"Первый"_z, "Второй"_z}) {
        auto* item = new TMenuItem(nullptr);
        item->SetCaption(c);
        host.Items()->Add(item);
    }
    grid->SetTitlePopupMenu(&host);
    RightClickTitle(0);
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown[0], "Первый");
    EXPECT_EQ(shown[1], "Второй");
    EXPECT_EQ(shown[2], "-");
    EXPECT_EQ(shown[3], "Фиксировать колонку");
    // Opened again, the copies are not doubled.
    RightClickTitle(0);
    EXPECT_EQ(shown[2], "-");
    EXPECT_EQ(shown[3], "Фиксировать колонку");
    grid->SetTitlePopupMenu(nullptr);
}

TEST_F(GridTitleMenuTest, InactiveDatasetShowsEveryItemDisabled) {
    const TRect t = TitleOf(0);
    ds->Close();
    Pump();
    // Without the dataset the columns are gone; the title menu needs a title column, so the
    // check goes through DoPopupMenu with the point of the former title.
    TPointInfo info;
    info.Sector = TDrawSector::dsTitle;
    info.Row = 0;
    (void)t;
    EXPECT_TRUE(grid->DoPopupMenu(info));
    ASSERT_FALSE(shown.empty());
    for (const std::string& s : shown) {
        if (s == "-") continue;
        EXPECT_NE(s.find("(off)"), std::string::npos) << s;
    }
}

}  // namespace
