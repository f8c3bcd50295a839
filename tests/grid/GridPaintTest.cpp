// The grid's painting through the drawing log: which cell text lands in which rectangle in
// which colours, the state bits the rows give their cells, the current row's tint, the
// focus cell with and without the focus, a search match, long texts, struck-out deleted
// records, the check box's size, the indicator's row images, footers, fixed rows and the
// title text of a grid without titles.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/UiFixture.h"
#include "controls/BtnEdit.h"
#include "grid/GridFixture.h"
#include "platform/gui/GdiLog.h"

namespace {

// The fixture's geometry (see GridGeometryTest): rows 16 high from y 21; N 34..79,
// Name 80..167, Sum 168..227.
struct GridPaint : TGridFixture {
    void SetUp() override {
        TGridFixture::SetUp();
        grid->HandleNeeded();
    }
    TGridColumn* Col(Integer I) { return grid->Columns()->GetColumn(I); }
    std::vector<TDrawRecord> Paint() {
        ClearDrawLog();
        PaintNow();
        return UiDrawLog::Of(TDrawKind::Text, grid->Handle());
    }
    static const TDrawRecord* Text(const std::vector<TDrawRecord>& Log, const AnsiString& Text) {
        return UiDrawLog::FindText(Log, Text);
    }
};

TEST_F(GridPaint, CellTextsLandInTheirCellsInTheirColours) {
    Open(20);
    Attach();
    const auto log = Paint();
    struct Case {
        const char* Text;
        TRect Cell;
        Integer X;  // where the text starts
        TColor Fore, Back;
    };
    // Row 3 (not current): the column colours; N is right-aligned.
    const Case cases[] = {
        {"Row 3", TRect(80, 53, 167, 70), 82, clWindowText, clWindow},
        {"Row 13", TRect(80, 213, 167, 230), 82, clWindowText, clWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const TDrawRecord* r = Text(log, c.Text);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->Rect, c.Cell);
        EXPECT_EQ(r->Points[0].X, c.X);
        EXPECT_EQ(r->Points[0].Y, c.Cell.Top + 1);
        EXPECT_EQ(r->Color, ColorToRGB(c.Fore));
        EXPECT_EQ(r->Color2, ColorToRGB(c.Back));
        EXPECT_EQ(r->FontFace, Col(1)->Font()->Name());
        EXPECT_EQ(r->FontHeight, Col(1)->Font()->Height());
    }
    // A column's own font is the one its cells are drawn with.
    TFont bold;
    bold.Assign(Col(2)->Font());
    bold.SetStyle(TFontStyles{fsBold});
    Col(2)->SetFont(&bold);
    const auto again = Paint();
    const TDrawRecord* sum = Text(again, FloatToStr(4.5));
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->FontWeight, 700);
    const TDrawRecord* seven = Text(again, "7");
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->Rect, TRect(34, 117, 79, 134));
    // Only the visible rows are painted.
    EXPECT_EQ(Text(log, "Row 14"), nullptr);
}

TEST_F(GridPaint, TheCurrentRowIsTintedAndItsFocusCellFollowsTheFocus) {
    Open(20);
    Attach();
    grid->MoveColRow(1, 0, false);
    auto log = Paint();
    const TDrawRecord* other = Text(log, "1");  // N of the current row
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->Color2, RGB(229, 235, 255));  // white less 26 red, 20 green
    const TDrawRecord* focus = Text(log, "Row 1");
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->Color, ColorToRGB(clInactiveCaptionText));
    EXPECT_EQ(focus->Color2, ColorToRGB(clInactiveCaption));
    // With the focus the focus cell takes the highlight.
    grid->SetTabStop(true);
    grid->SetFocus();
    Pump();
    log = Paint();
    focus = Text(log, "Row 1");
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->Color, ColorToRGB(clHighlightText));
    EXPECT_EQ(focus->Color2, ColorToRGB(clHighlight));
    // Without row select the other cells of the current row keep their colour.
    TCoolGridOptions o = grid->GetOptions();
    grid->SetOptions(o >> goRowSelect);
    log = Paint();
    EXPECT_EQ(Text(log, "1")->Color2, ColorToRGB(clWindow));
}

TEST_F(GridPaint, ASearchMatchInvertsOnlyTheMatchedPart) {
    Open(5);
    Attach();
    grid->MoveColRow(1, 0, false);
    grid->SetTabStop(true);
    grid->SetFocus();
    Pump();
    Col(1)->SearchString = "OW";
    const auto log = Paint();
    const TDrawRecord* before = Text(log, "R");
    const TDrawRecord* match = Text(log, "ow");
    const TDrawRecord* after = Text(log, " 1");
    ASSERT_TRUE(before && match && after);
    EXPECT_EQ(before->Color, ColorToRGB(clHighlight));
    EXPECT_EQ(before->Color2, ColorToRGB(clHighlightText));
    EXPECT_EQ(match->Color, ColorToRGB(clHighlightText));
    EXPECT_EQ(match->Color2, ColorToRGB(clHighlight));
    EXPECT_EQ(after->Color, ColorToRGB(clHighlight));
    EXPECT_EQ(before->Rect.Left, 80);  // the first part fills the cell
    EXPECT_GT(match->Points[0].X, before->Points[0].X);
    EXPECT_EQ(match->Rect.Left, match->Points[0].X);  // the others fill from their own x
    EXPECT_GT(after->Points[0].X, match->Points[0].X);
}

TEST_F(GridPaint, RowsGiveTheirCellsTheirStateBits) {
    struct Case {
        Integer Rows;
        std::map<Integer, Integer> Bits;  // record number -> the row bits seen by column 1
    };
    const Case cases[] = {
        {1, {{1, 0x8 | 0x20}}},
        {3, {{1, 0x8 | 0x20}, {2, 0}, {3, 0x10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Rows);
        src->SetDataSet(nullptr);
        ds = std::make_unique<TStaticSet>(nullptr);
        src->SetDataSet(ds.get());
        Open(c.Rows);
        Attach();
        std::map<Integer, Integer> seen;
        Col(1)->OnCheckDrawInfo = [&](TGridColumn*, PCellDrawInfo Info) {
            seen[ds->RecNo()] = Info->State & 0x38;
            EXPECT_EQ(Info->State & (0x40 | 0x80), 0);  // Name is neither first nor last
        };
        Col(0)->OnCheckDrawInfo = [&](TGridColumn*, PCellDrawInfo Info) {
            EXPECT_EQ(Info->State & 0x40, 0x40);
        };
        Col(2)->OnCheckDrawInfo = [&](TGridColumn*, PCellDrawInfo Info) {
            EXPECT_EQ(Info->State & 0x80, 0x80);
        };
        grid->ClearDrawInfoCache(-1, -1);
        Paint();
        EXPECT_EQ(seen, c.Bits);
        for (Integer i = 0; i < 3; ++i) Col(i)->OnCheckDrawInfo = nullptr;
    }
}

TEST_F(GridPaint, TheDrawCacheSparesTheHostsOnARepaint) {
    Open(5);
    Attach();
    Integer calls = 0;
    grid->OnDrawRecord = [&](TObject*, PRowDrawInfo Info) {
        ++calls;
        if (ds->RecNo() == 2) Info->Color = clYellow;
    };
    grid->Repaint();  // clears the cache and paints at once
    EXPECT_EQ(calls, 5 * 3);
    const auto log = Paint();
    EXPECT_EQ(calls, 5 * 3);  // from the cache, colour and all
    EXPECT_EQ(Text(log, "Row 2")->Color2, ColorToRGB(clYellow));
    EXPECT_EQ(Text(log, "Row 3")->Color2, ColorToRGB(clWindow));
    grid->Repaint();
    EXPECT_EQ(calls, 2 * 5 * 3);
}

TEST_F(GridPaint, AColumnsNewLookIsNotServedFromTheCache) {
    Open(5);
    Attach();
    PaintNow();
    Col(1)->SetColor(clAqua);
    auto log = Paint();
    EXPECT_EQ(Text(log, "Row 3")->Color2, ColorToRGB(clAqua));
    Col(1)->SetEditStyle(TEditorButtonStyles{ebsCheck});
    log = Paint();
    EXPECT_EQ(Text(log, "Row 3")->Rect.Left, 80 + 16);  // after the check box
}

TEST_F(GridPaint, ALongTextIsCutToAThousandCharactersOnItsAlignedSide) {
    Open(3);
    Attach();
    std::string text;
    for (Integer i = 0; i < 5000; ++i) text += char('a' + i % 26);
    Col(1)->OnGetText = [&](TGridColumn*) { return AnsiString(text); };
    struct Case {
        TAlignment Align;
        std::string Shown;
    };
    const Case cases[] = {{taRightJustify, text.substr(4000)},
                          {taCenter, text.substr(2000, 1000)},
                          {taLeftJustify, text.substr(0, 1000)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Align));
        Col(1)->SetAlignment(c.Align);
        grid->Repaint();
        const auto log = Paint();
        const TDrawRecord* r = Text(log, c.Shown);
        ASSERT_NE(r, nullptr);
        if (c.Align == taRightJustify) {
            HDC dc = GetDC(grid->Handle());
            HGDIOBJ old = SelectObject(dc, Col(1)->Font()->Handle());
            SIZE s{};
            GetTextExtentPoint32(dc, c.Shown.c_str(), int(c.Shown.size()), &s);
            SelectObject(dc, old);
            ReleaseDC(grid->Handle(), dc);
            EXPECT_EQ(r->Points[0].X, 80 + (87 - s.cx - 3));
        }
    }
}

// Record 2 reports itself deleted (a set with cached updates).
class TDeletingSet : public TStaticSet {
public:
    using TStaticSet::TStaticSet;
    TUpdateStatus UpdateStatus() const override {
        TField* n = FindField("N");
        return n && n->AsInteger() == 2 ? usDeleted : usUnmodified;
    }
};

TEST_F(GridPaint, ADeletedRecordIsStruckOutAndMarked) {
    ds = std::make_unique<TDeletingSet>(nullptr);
    src->SetDataSet(ds.get());
    Open(2);
    Attach();
    ClearDrawLog();
    PaintNow();
    // Record 2 is the last row painted: its font is the one left in the column's copy.
    EXPECT_TRUE(Col(1)->DrawFont()->Style().Contains(fsStrikeOut));
    // The indicator marks it with the deleted image (4), the current row with 0.
    std::vector<Integer> images;
    for (const TDrawRecord& r : UiDrawLog::Of(TDrawKind::Image, grid->Handle()))
        if (r.Points[0].X < 33) images.push_back(r.Index);
    EXPECT_NE(std::find(images.begin(), images.end(), 4), images.end());
    EXPECT_NE(std::find(images.begin(), images.end(), 0), images.end());
}

TEST_F(GridPaint, TheIndicatorShowsTheEditState) {
    Open(3);
    Attach();
    auto currentImage = [this] {
        ClearDrawLog();
        PaintNow();
        for (const TDrawRecord& r : UiDrawLog::Of(TDrawKind::Image, grid->Handle()))
            if (r.Points[0].X < 33 && r.Points[0].Y >= 21 && r.Points[0].Y < 37) return r.Index;
        return -1;
    };
    EXPECT_EQ(currentImage(), 0);
    ds->Edit();
    EXPECT_EQ(currentImage(), 1);
    ds->Cancel();
    ds->Insert();
    EXPECT_EQ(currentImage(), 2);
    ds->Cancel();
}

TEST_F(GridPaint, TheCheckBoxEndsThirteenHigh) {
    Open(3);
    Attach();
    Col(1)->SetEditStyle(TEditorButtonStyles{ebsCheck});
    Col(1)->OnGetCheckState = [](TGridColumn*) { return mcsChecked; };
    struct Case {
        Integer RowHeight;
        Integer BoxTop;  // in the first row (top 21)
    };
    // A 17-pixel cell shrinks to 13; an 18-pixel one to 12 and grows up by one.
    const Case cases[] = {{16, 21 + 2}, {17, 21 + 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.RowHeight);
        grid->SetRowHeight(c.RowHeight);
        ASSERT_EQ(grid->DefaultRowHeight(), c.RowHeight);
        ClearDrawLog();
        PaintNow();
        bool found = false;
        for (const TDrawRecord& r : UiDrawLog::Of(TDrawKind::Edge, grid->Handle()))
            if (r.Rect.Left == 80 + 2 && r.Rect.Top == c.BoxTop) {
                found = true;
                EXPECT_EQ(r.Rect.Bottom - r.Rect.Top, 13);
                EXPECT_EQ(r.Rect.Right, 80 + 16 - 1);
            }
        EXPECT_TRUE(found);
        // The text moves past the box.
        const auto texts = UiDrawLog::Of(TDrawKind::Text, grid->Handle());
        const TDrawRecord* t = Text(texts, "Row 1");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Rect.Left, 80 + 16);
    }
}

TEST_F(GridPaint, FootersShowWhereTheirColumnHasOne) {
    Open(3);
    Attach();
    TCoolGridOptions o = grid->GetOptions();
    grid->SetOptions(o << goBottomTitles);
    grid->SetBottomTitleSize(20);
    Col(0)->BottomTitle()->SetCaption("n=3");
    Col(1)->BottomTitle()->SetCaption("hidden");
    Col(1)->BottomTitle()->SetVisible(false);
    Col(2)->BottomTitle()->SetCaption("=9");
    grid->CalcDrawInfo();
    const TDrawSectorInfo& band = grid->DrawInfo().BottomTitle;
    ASSERT_TRUE(band.Visible);
    EXPECT_EQ(band.TopLeft.Y, 240 - 20 - 2);
    const auto log = Paint();
    const TDrawRecord* count = Text(log, "n=3");
    ASSERT_NE(count, nullptr);
    EXPECT_GE(count->Points[0].Y, band.Rect.Top);
    EXPECT_LT(count->Points[0].Y, band.Rect.Bottom);
    EXPECT_EQ(Text(log, "hidden"), nullptr);
    EXPECT_NE(Text(log, "=9"), nullptr);
    // The rows stop above the band.
    EXPECT_LE(grid->DrawInfo().Datum.BottomRight.Y, band.TopLeft.Y);
}

TEST_F(GridPaint, FixedRowsKeepTheSlotsOfHiddenOnes) {
    Open(3);
    Attach();
    TCoolGridOptions o = grid->GetOptions();
    grid->SetOptions(o << goFixedRows);
    TColumnFixedRow* a = Col(1)->FixedRows()->Add();
    a->SetText("first");
    TColumnFixedRow* b = Col(1)->FixedRows()->Add();
    b->SetText("second");
    TColumnFixedRow* c = Col(1)->FixedRows()->Add();
    c->SetText("third");
    c->OnGetText = [](TColumnFixedRow*) { return AnsiString("from host"); };
    b->SetVisible(false);
    TColumnFixedRow* low = Col(2)->FixedRows()->Add();
    low->SetPosition(rpBottom);
    low->SetText("total");
    grid->CalcDrawInfo();
    const TGridDrawInfo& d = grid->DrawInfo();
    const Integer h = grid->DefaultFixedRowHeight();
    EXPECT_EQ(d.TopFixedRows.Rect, TRect(34, 21, 227, 21 + 3 * h));
    EXPECT_EQ(d.BottomFixedRows.Rect, TRect(33, 239 - h, 227, 239));
    EXPECT_EQ(d.Datum.Rect.Top, d.TopFixedRows.BottomRight.Y + 1);
    const auto log = Paint();
    const TDrawRecord* first = Text(log, "first");
    const TDrawRecord* third = Text(log, "from host");
    ASSERT_TRUE(first && third);
    EXPECT_EQ(Text(log, "second"), nullptr);
    EXPECT_EQ(third->Points[0].Y - first->Points[0].Y, 2 * h);  // the hidden one's slot stays
    ASSERT_NE(Text(log, "total"), nullptr);
    EXPECT_GE(Text(log, "total")->Points[0].Y, d.BottomFixedRows.Rect.Top);
}

TEST_F(GridPaint, WithoutTitlesTheBandShowsTheHostsTitleText) {
    Open(3);
    Attach();
    TCoolGridOptions o = grid->GetOptions();
    grid->SetOptions(o >> goTitles);
    AnsiString answer;
    grid->OnGetTitleText = [&](TObject*) { return answer; };
    answer = "";
    auto log = Paint();
    EXPECT_EQ(Text(log, "N"), nullptr);  // no column titles
    for (const TDrawRecord& r : log) EXPECT_LT(r.Points[0].Y, 0 + 1000);
    answer = "Ledger";
    log = Paint();
    std::vector<const TDrawRecord*> drawn;
    for (const TDrawRecord& r : log)
        if (r.Text == "Ledger") drawn.push_back(&r);
    ASSERT_EQ(drawn.size(), 2u);  // embossed: white one pixel up and left, then the colour
    EXPECT_EQ(drawn[0]->Color, RGB(255, 255, 255));
    EXPECT_EQ(drawn[1]->Color, ColorToRGB(grid->TitleTextFont()->Color()));
}

}  // namespace
