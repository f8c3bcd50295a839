// The rotated one-record view in a shown window: the card's draw info and hit tests as
// tables, its drawing log (which text in which rectangle on which background), selecting and
// scrolling the card's rows, in-place editing of one record and of several selected records
// at once (read back from the set), rotating back on the same record, and its picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/UiFixture.h"
#include "grid/GridEditor.h"
#include "grid/GridFixture.h"
#include "grid/GridHints.h"
#include "grid/GridRotation.h"
#include "platform/gui/GdiLog.h"
#include "platform/gui/ImageList.h"

namespace {

using namespace UiInput;

// The fixture's set (N, Name, Sum over 5 records) shown by Number, Name (markable title),
// Amounts (no field, expanded) and Sum under Amounts. Rotated on record 2, the card in the
// 400 x 240 window has 4 rows 17 high from y 39 (the title band keeps its two levels):
// tops 39, 56, 73, 90, 107; the title column is drawn 34..150, the value column 151..385.
struct GridPlaneView : TGridFixture {
    TGridColumn *n = nullptr, *name = nullptr, *amounts = nullptr, *sum = nullptr;

    void SetUp() override {
        TGridFixture::SetUp();
        Open(5);
        grid->SetDefaultColumns(false);
        n = AddColumn("N", "Number", 50);
        name = AddColumn("Name", "Name", 90);
        amounts = AddColumn("", "Amounts", 60);
        sum = AddColumn("Sum", "Sum", 60);
        name->Title()->SetOptions(name->Title()->Options() << toMarkable);
        Attach();
        sum->Title()->SetLevel(1);
        amounts->Title()->SetCollapsed(false);
        ds->First();
        ds->Next();
        grid->SetFocus();
        Pump();
    }
    void TearDown() override {
        if (grid->PlaneView()) grid->SetPlaneView(false);
        TGridFixture::TearDown();
    }
    TGridColumn* AddColumn(const char* Field, const char* Caption, Integer Width) {
        TGridColumn* c = grid->Columns()->Add();
        if (*Field) c->SetFieldName(Field);
        c->Title()->SetCaption(Caption);
        c->SetWidth(Width);
        return c;
    }
    void Rotate() {
        grid->SetPlaneView(true);
        Pump();
        ASSERT_TRUE(grid->PlaneView());
    }
    std::vector<TDrawRecord> PaintTexts() {
        ClearDrawLog();
        PaintNow();
        return UiDrawLog::Of(TDrawKind::Text, grid->Handle());
    }
    // The record's Name read back from the set (the set moves; the caller's position is lost).
    std::string NameOf(Integer N) {
        EXPECT_TRUE(ds->Locate("N", Variant(N), {}));
        return ds->FieldByName("Name")->AsString();
    }
    void Select(std::initializer_list<Integer> Records) {
        for (Integer r : Records) {
            ASSERT_TRUE(ds->Locate("N", Variant(r), {}));
            grid->SwitchSelectedBookmark(grid->CurrentBookmark());
        }
    }
};

TEST_F(GridPlaneView, TheCardsDrawInfo) {
    Rotate();
    grid->CalcDrawInfo();
    const TGridDrawInfo& d = grid->DrawInfo();
    ASSERT_EQ(grid->Columns()->GetCount(), 2);
    EXPECT_EQ(d.FirstChainColumn, grid->Columns()->GetColumn(0));
    EXPECT_EQ(d.LastChainColumn, grid->Columns()->GetColumn(1));
    EXPECT_EQ(d.FirstDrawnIndex, 0);
    EXPECT_EQ(d.LastDrawnIndex, 1);
    EXPECT_EQ(d.RowCount, 4);
    EXPECT_EQ(d.TopOffset, 0);
    EXPECT_EQ(d.RowTops, (std::vector<Integer>{39, 56, 73, 90, 107, 124}));
    struct Case {
        const char* Name;
        TRect Rect, Expected;
    };
    const Case cases[] = {
        {"title column", grid->Columns()->GetColumn(0)->DrawnRect, TRect{34, 1, 150, 38}},
        // The value column reaches the marker whatever its own width.
        {"value column", grid->Columns()->GetColumn(1)->DrawnRect, TRect{151, 1, 385, 38}},
        {"data", d.Datum.Rect, TRect{34, 39, 385, 107}},
        {"title band", d.Title.Rect, TRect{34, 1, 384, 37}},
        {"bottom space", d.BottomSpace.Rect, TRect{34, 108, 385, 239}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Rect, c.Expected);
    }
    EXPECT_TRUE(d.Title.Visible);
    EXPECT_TRUE(d.Datum.Visible);
    // Only the card's rows are buffered; the user's dataset stays on its record.
    EXPECT_EQ(grid->BufferRows(), 4);
    EXPECT_EQ(ds->RecNo(), 2);
}

TEST_F(GridPlaneView, HitTestsOnTheCard) {
    Rotate();
    struct Case {
        TPoint P;
        TDrawSector Sector;
        Integer Col, Row;
        Byte Part;
        bool UpperHalf;
        TScrollKind Scroll = TScrollKind::skInScope;
    };
    using enum TDrawSector;
    const Case cases[] = {
        // The title column's box: 16 wide after the row's indent, 20 high, halves told apart.
        {{40, 42}, dsDatum, 0, 0, 1, true},
        {{40, 52}, dsDatum, 0, 0, 1, false},
        {{40, 56}, dsDatum, 0, 0, 1, false},  // a boundary belongs to the upper row
        {{40, 57}, dsDatum, 0, 1, 1, true},
        {{49, 57}, dsDatum, 0, 1, 1, true},
        {{50, 57}, dsDatum, 0, 1, 0, false},
        // Sum's title is one level down: its box starts 10 pixels further right.
        {{40, 95}, dsDatum, 0, 3, 0, false},
        {{44, 95}, dsDatum, 0, 3, 1, true},
        {{59, 101}, dsDatum, 0, 3, 1, false},
        // The value column keeps the plain leading box; no halves there.
        {{151, 60}, dsDatum, 1, 1, 1, false},
        {{167, 60}, dsDatum, 1, 1, 0, false},
        {{150, 60}, dsDatum, 0, 1, 0, false},  // drawn right edge belongs to the title column
        {{384, 100}, dsDatum, 1, 3, 0, false},
        {{100, 20}, dsPlaneTitle, 0, -1, 0, false, TScrollKind::skUpData},
        {{250, 20}, dsPlaneTitle, 1, -1, 0, false, TScrollKind::skUpData},
        {{20, 60}, dsIndicator, 1, 0, 0, false},
        {{100, 150}, dsEmptySpace, -1, -1, 0, false, TScrollKind::skDownData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.P.X << "," << c.P.Y);
        TPointInfo info;
        EXPECT_TRUE(grid->GetPointInfo(info, c.P));
        EXPECT_EQ(info.Sector, c.Sector);
        EXPECT_EQ(info.Col, c.Col);
        EXPECT_EQ(info.Row, c.Row);
        EXPECT_EQ(info.Part, c.Part);
        EXPECT_EQ(info.UpperHalf, c.UpperHalf);
        EXPECT_EQ(info.ScrollKind, c.Scroll);
    }
}

TEST_F(GridPlaneView, TheCardsDrawingLog) {
    Rotate();
    const auto log = PaintTexts();
    struct Case {
        const char* Text;
        TRect Cell;
        Integer X;
        TColor Back;
    };
    // The current row (Number) has sunken edges and its first text one pixel further left;
    // a check box (Name), a collapse box (Amounts) and a level's indent (Sum) push the title
    // text right; values stand on the window colour, titles on the button face.
    const Case cases[] = {
        {"Number", TRect{35, 40, 149, 56}, 36, clBtnFace},
        {"2", TRect{151, 40, 384, 56}, 153, clWindow},
        {"Name", TRect{50, 56, 149, 74}, 52, clBtnFace},
        {"Row 2", TRect{151, 56, 385, 74}, 153, clWindow},
        {"Amounts", TRect{50, 73, 149, 91}, 52, clBtnFace},
        {"Sum", TRect{62, 90, 149, 108}, 64, clBtnFace},
        {"3", TRect{151, 90, 385, 108}, 153, clWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const TDrawRecord* r = UiDrawLog::FindText(log, c.Text);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->Rect, c.Cell);
        EXPECT_EQ(r->Points[0].X, c.X);
        EXPECT_EQ(r->Color2, ColorToRGB(c.Back));
        EXPECT_EQ(r->Color, ColorToRGB(clWindowText));
    }
    // Amounts has no field: its value cell is only filled; nothing else is drawn as text.
    EXPECT_EQ(log.size(), 7u);
    // A changed value of the user's record shows in the card at once.
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("Renamed");
    const auto after = PaintTexts();
    const TDrawRecord* r = UiDrawLog::FindText(after, "Renamed");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Rect, (TRect{151, 56, 385, 74}));
    ds->Cancel();
}

TEST_F(GridPlaneView, SelectingAndScrollingTheCardsRows) {
    // Twelve more columns: 16 rows, more than the window shows.
    std::vector<TGridColumn*> extra;
    for (Integer i = 1; i <= 12; ++i)
        extra.push_back(AddColumn("N", ("Extra " + std::to_string(i)).c_str(), 40));
    Rotate();
    EXPECT_EQ(grid->GetSelectedColumn(), n);
    EXPECT_EQ(grid->SelectedIndex(), 1);
    // Keys move along the rows; the selected column is the current row's.
    Press(VK_DOWN);
    EXPECT_EQ(grid->CurrentRow(), 1);
    EXPECT_EQ(grid->GetSelectedColumn(), name);
    EXPECT_EQ(grid->GetSelectedField(), ds->FieldByName("Name"));
    // A click on a title cell moves to its row and keeps the value column current.
    ClickAt(grid, 100, 95);
    EXPECT_EQ(grid->CurrentRow(), 3);
    EXPECT_EQ(grid->SelectedIndex(), 1);
    EXPECT_EQ(grid->GetSelectedColumn(), sum);
    // Selecting a user column makes its row current.
    grid->SetSelectedColumn(name);
    EXPECT_EQ(grid->CurrentRow(), 1);
    grid->SetSelectedColumn(extra[11]);
    EXPECT_EQ(grid->GetSelectedColumn(), extra[11]);
    // The last row is shown at the bottom: the card scrolled.
    const TGridDrawInfo& d = grid->DrawInfo();
    const Integer shown = d.RowCount;
    EXPECT_LT(shown, 16);
    EXPECT_EQ(grid->CardSet()->RecNo(), 16);
    EXPECT_EQ(grid->CurrentRow(), shown - 1);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(grid->Handle(), SB_VERT, &si);
    EXPECT_EQ(si.nPos, 16);
    EXPECT_EQ(si.nMax, shown + 16 - 1);
    // Its hit test and text follow the scroll; the top row goes back to the first one.
    const auto log = PaintTexts();
    EXPECT_NE(UiDrawLog::FindText(log, "Extra 12"), nullptr);
    EXPECT_EQ(UiDrawLog::FindText(log, "Number"), nullptr);
    TPointInfo info;
    grid->GetPointInfo(info, {200, d.RowTops[size_t(shown) - 1] + 2});
    EXPECT_EQ(info.Row, shown - 1);
    for (Integer i = 0; i < 15; ++i) Press(VK_UP);
    EXPECT_EQ(grid->DrawInfo().TopOffset, 0);
    EXPECT_EQ(grid->CurrentRow(), 0);
    EXPECT_EQ(grid->GetSelectedColumn(), n);
    // The user's record never moved.
    EXPECT_EQ(ds->RecNo(), 2);
}

TEST_F(GridPlaneView, EditingTheCurrentRecordInPlace) {
    Rotate();
    Press(VK_DOWN);
    Press(VK_F2);
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->EditorColumn(), name);
    TGridButtonEdit* e = grid->Editor();
    // The editor covers the value cell of the Name row (one pixel in from its top).
    EXPECT_EQ((TRect{e->Left(), e->Top(), e->Left() + e->Width(), e->Top() + e->Height()}),
              (TRect{151, 58, 385, 73}));
    EXPECT_EQ(e->Text(), "Row 2");
    Press('A', {VK_CONTROL});
    Type("Edited");
    Press(VK_RETURN);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(ds->RecNo(), 2);
    ASSERT_EQ(ds->State(), dsEdit);
    ds->Post();
    EXPECT_EQ(NameOf(2), "Edited");
    EXPECT_EQ(NameOf(1), "Row 1");
    EXPECT_EQ(NameOf(3), "Row 3");
    // A value the field refuses keeps the editor open on the typed text.
    ASSERT_TRUE(ds->Locate("N", Variant(2), {}));
    grid->SetSelectedColumn(sum);
    Press(VK_F2);
    Press('A', {VK_CONTROL});
    Type("many");
    EXPECT_THROW(Press(VK_RETURN), Exception);
    EXPECT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->Editor()->Text(), "many");
    Press(VK_ESCAPE);
    ds->Cancel();
    EXPECT_DOUBLE_EQ(ds->FieldByName("Sum")->AsFloat(), 3.0);
}

TEST_F(GridPlaneView, SeveralSelectedRecordsAreEditedTogether) {
    for (TGridColumn* c : {name, sum}) c->SetOptions(c->Options() << coMultiAssign);
    // Records 1, 3 and 5 share a Sum and differ in Name.
    for (Integer r : {1, 3, 5}) {
        ASSERT_TRUE(ds->Locate("N", Variant(r), {}));
        ds->Edit();
        ds->FieldByName("Sum")->SetAsFloat(9);
        ds->Post();
    }
    Select({1, 3, 5});
    Rotate();
    ASSERT_TRUE(grid->GetMultiAssignMode());
    EXPECT_EQ(grid->MultiAssignList().size(), 3u);
    // Columns without coMultiAssign leave the card; the rows show what the records share.
    const auto log = PaintTexts();
    std::vector<std::string> texts;
    for (const TDrawRecord& r : log) texts.push_back(r.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Name", "Sum", "9"}));
    EXPECT_EQ(grid->GetSelectedColumn(), name);
    Press(VK_F2);
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->Editor()->Text(), "");
    Type("Same");
    Press(VK_RETURN);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_TRUE(grid->GetMultiAssignMode());
    const auto again = PaintTexts();
    EXPECT_NE(UiDrawLog::FindText(again, "Same"), nullptr);
    // The value column forwards to the field of every selected record, and only those.
    Press(VK_DOWN);
    Press(VK_F2);
    Press('A', {VK_CONTROL});
    Type("2,5");
    Press(VK_RETURN);
    grid->SetPlaneView(false);
    struct Row {
        Integer N;
        const char* Name;
        double Sum;
    };
    const Row rows[] = {
        {1, "Same", 2.5}, {2, "Row 2", 3}, {3, "Same", 2.5}, {4, "Row 4", 6}, {5, "Same", 2.5}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.N);
        EXPECT_EQ(NameOf(r.N), r.Name);
        EXPECT_DOUBLE_EQ(ds->FieldByName("Sum")->AsFloat(), r.Sum);
        EXPECT_EQ(ds->State(), dsBrowse);
    }
}

TEST_F(GridPlaneView, ScrollingTheUserDatasetEndsEditingTogether) {
    name->SetOptions(name->Options() << coMultiAssign);
    Select({1, 3});
    Rotate();
    ASSERT_TRUE(grid->GetMultiAssignMode());
    EXPECT_EQ(grid->Columns()->GetColumn(1)->ViewText(), "");
    ds->Next();
    EXPECT_FALSE(grid->GetMultiAssignMode());
    // The card shows the one current record with all its rows again.
    const auto log = PaintTexts();
    EXPECT_NE(UiDrawLog::FindText(log, "Number"), nullptr);
    EXPECT_NE(UiDrawLog::FindText(log, ds->FieldByName("Name")->AsString()), nullptr);
}

TEST_F(GridPlaneView, RotatingBackAfterAnEditKeepsTheRecord) {
    ASSERT_TRUE(ds->Locate("N", Variant(4), {}));
    grid->SetSelectedIndex(1);
    TCoolGridColumns* user = grid->Columns();
    Rotate();
    EXPECT_EQ(grid->GetSelectedColumn(), name);
    grid->SetSelectedColumn(sum);
    Press(VK_F2);
    Press('A', {VK_CONTROL});
    Type("12,5");
    Press(VK_RETURN);
    grid->SetPlaneView(false);
    Pump();
    EXPECT_EQ(grid->Columns(), user);
    EXPECT_EQ(grid->SelectedIndex(), 1);
    EXPECT_EQ(ds->RecNo(), 4);
    EXPECT_EQ(grid->CurrentRow(), 3);
    EXPECT_DOUBLE_EQ(ds->FieldByName("Sum")->AsFloat(), 12.5);
    // The grid paints the edited value in the record's row.
    const auto log = PaintTexts();
    const TDrawRecord* r = UiDrawLog::FindText(log, "12,5");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Rect.Top, grid->DrawInfo().RowTops[3]);
    EXPECT_EQ(r->Rect.Left, sum->DrawnRect.Left);
    // And once more: the card comes back on the same record and row.
    Rotate();
    EXPECT_EQ(ds->RecNo(), 4);
    EXPECT_EQ(grid->GetSelectedColumn(), name);
    EXPECT_EQ(grid->Columns()->GetColumn(1)->ViewText(), "Row 4");
}

TEST_F(GridPlaneView, TheCardRepaintsWhenTheUserRecordMoves) {
    Rotate();
    PaintTexts();
    // Nothing invalidated by the test: the window repaints on its own.
    ClearDrawLog();
    ds->Next();
    UpdateWindow(grid->Handle());
    const auto log = UiDrawLog::Of(TDrawKind::Text, grid->Handle());
    const TDrawRecord* r = UiDrawLog::FindText(log, "Row 3");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Rect, (TRect{151, 56, 385, 74}));
    EXPECT_NE(UiDrawLog::FindText(log, "4,5"), nullptr);
    EXPECT_EQ(grid->GetSelectedColumn(), n);  // the card row stays
}

TEST_F(GridPlaneView, TheTitleBandShowsTheHostsImagesOfTheRecord) {
    TCustomImageList images(nullptr, 8, 8);
    for (Integer i = 0; i < 6; ++i) {
        TBitmap b;
        b.SetSize(8, 8);
        images.Add(&b, nullptr);
    }
    grid->SetRecordImages(&images);
    std::vector<Integer> asked;  // the record (N) each call was for
    grid->OnGetImageIndex = [&](TObject*, TIndexMappingProc Proc) {
        asked.push_back(ds->FieldByName("N")->AsInteger());
        Proc({2, 5}, "");
    };
    Rotate();
    asked.clear();
    ClearDrawLog();
    PaintNow();
    std::vector<std::pair<Integer, TPoint>> shown;
    for (const TDrawRecord& r : UiDrawLog::Of(TDrawKind::Image, grid->Handle()))
        if (r.Points[0].Y < 37 && r.Points[0].X > 34 && r.Points[0].X < 385)
            shown.push_back({r.Index, TPoint{r.Points[0].X, r.Points[0].Y}});
    // From the navigator's end (the band's left + 5), a pixel in, 8 apart, centred in the band.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, 2);
    EXPECT_EQ(shown[0].second, (TPoint{40, 15}));
    EXPECT_EQ(shown[1].first, 5);
    EXPECT_EQ(shown[1].second, (TPoint{48, 15}));
    // Asked once, for the user's current record (the indicator asks nothing in the card).
    EXPECT_EQ(asked, std::vector<Integer>{2});
    grid->OnGetImageIndex = nullptr;
    grid->SetRecordImages(nullptr);
}

TEST_F(GridPlaneView, ADoubleClickOnTheBandSearchesTheCardsRows) {
    Rotate();
    DoubleClickAt(grid, 100, 20);
    ASSERT_TRUE(grid->IncrSearchVisible());
    EXPECT_EQ(grid->GetSearchingColumn(), grid->Columns()->GetColumn(0));
    // Typed letters find the row by its title ("s" is in "Amounts"); the user's record stays.
    for (char c : {'S', 'u'}) {
        grid->SearchBox()->KeyPress(c);
        EXPECT_EQ(grid->GetSelectedColumn(), c == 'S' ? amounts : sum);
    }
    EXPECT_EQ(grid->CurrentRow(), 3);
    EXPECT_EQ(ds->RecNo(), 2);
    grid->HideSearch();
}

TEST_F(GridPlaneView, ChangingTheDataSourceLeavesTheCardFirst) {
    // The card's own source would be freed while the grid's link still left it (ASan).
    Rotate();
    grid->SetDataSource(nullptr);
    EXPECT_FALSE(grid->PlaneView());
    EXPECT_EQ(grid->GetDataSource(), nullptr);
    EXPECT_EQ(grid->CardSet(), nullptr);
    grid->SetDataSource(src.get());
    Pump();
    Rotate();
    EXPECT_EQ(grid->GetActiveDataSource(), src.get());
    EXPECT_EQ(grid->GetSelectedColumn(), n);
    EXPECT_EQ(grid->Columns()->GetColumn(1)->ViewText(), "2");
}

TEST_F(GridPlaneView, AFormFreedWithItsGridRotatedFreesTheCard) {
    // Checked by ASan: the card, its columns and the editor go with the grid.
    TForm* other = NewForm(60, 60, 300, 200, true);
    auto* g = new TCoolGrid(other);
    g->SetParent(other);
    g->SetBounds(0, 0, 300, 200);
    g->SetDataSource(src.get());
    Pump();
    g->SetPlaneView(true);
    Pump();
    g->SetFocus();
    Press(VK_F2);
    ASSERT_TRUE(g->EditorMode());
    delete other;
    Pump();
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(ds->State(), dsBrowse);
}

TEST_F(GridPlaneView, ThePictureOfTheCard) {
    Rotate();
    name->Title()->SetMarked(true);
    Press(VK_DOWN);
    Pump();
    EXPECT_TRUE(WindowMatchesGolden(grid->Handle(), "grid/plane-view.png"));
}

// Record 2 reports a change waiting to be applied (a set with cached updates).
class TPendingSet : public TStaticSet {
public:
    using TStaticSet::TStaticSet;
    TUpdateStatus UpdateStatus() const override {
        TField* n = FindField("N");
        return n && n->AsInteger() == 2 ? usModified : usUnmodified;
    }
};

struct GridPlaneViewStatus : TGridFixture {
    void SetUp() override {
        TGridFixture::SetUp();
        ds = std::make_unique<TPendingSet>(nullptr);
        src->SetDataSet(ds.get());
        Open(3);
        Attach();
    }
    // The grid's images in the title band (between the indicator and the marker).
    std::vector<std::pair<Integer, TPoint>> BandImages() {
        ClearDrawLog();
        PaintNow();
        const TGridDrawInfo& d = grid->DrawInfo();
        std::vector<std::pair<Integer, TPoint>> found;
        for (const TDrawRecord& r : UiDrawLog::Of(TDrawKind::Image, grid->Handle()))
            if (r.Points[0].Y < d.Title.Rect.Bottom && r.Points[0].X > d.Title.Rect.Left &&
                r.Points[0].X < d.Marker.TopLeft.X)
                found.push_back({r.Index, TPoint{r.Points[0].X, r.Points[0].Y}});
        return found;
    }
};

TEST_F(GridPlaneViewStatus, TheTitleBandMarksTheRecordsPendingChange) {
    grid->SetPlaneView(true);
    Pump();
    EXPECT_TRUE(BandImages().empty());  // record 1: nothing waits
    ds->Next();
    const auto shown = BandImages();
    ASSERT_EQ(shown.size(), 1u);
    const TGridDrawInfo& d = grid->DrawInfo();
    // The modified image at the band's right end, centred.
    EXPECT_EQ(shown[0].first, 5);
    EXPECT_EQ(shown[0].second.X, d.Title.Rect.Right - 6 - 5);
    EXPECT_EQ(shown[0].second.Y, (d.Title.Rect.Top + d.Title.Rect.Bottom - 10) / 2);
    grid->SetPlaneView(false);
}

}  // namespace
