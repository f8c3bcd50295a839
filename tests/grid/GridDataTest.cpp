// The grid over a static set as the data side speaks: opening and closing with default and
// explicit columns, the rows the link buffers as the cursor moves, the vertical scroll bar,
// the per-row draw cache across scrolling and record changes, and the link's field map.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "grid/GridFixture.h"
#include "platform/gui/WindowDC.h"
#include "platform/os/MessageLoop.h"
#include "platform/os/Window.h"

namespace {

struct GridData : TGridFixture {
    SCROLLINFO ScrollBar() {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_ALL;
        GetScrollInfo(grid->Handle(), SB_VERT, &si);
        return si;
    }
    // The valid flags of a column's draw cache, as a string of 1 and 0.
    std::string CacheOf(Integer Col) {
        std::string s;
        for (const TDrawCacheEntry& e : grid->Columns()->GetColumn(Col)->DrawCache)
            s += e.Valid ? '1' : '0';
        return s;
    }
};

// A dataset that cannot tell a record's number.
class TUnsequencedSet : public TStaticSet {
public:
    using TStaticSet::TStaticSet;
    bool IsSequenced() const override { return false; }
};

TEST_F(GridData, OpeningBuildsDefaultColumnsFromTheVisibleFields) {
    AddField<TIntegerField>("N");
    AddField<TStringField>("Secret", 10)->SetVisible(false);
    AddField<TStringField>("Name", 20);
    ds->Open();
    std::vector<TGridNotifyFlag> notes;
    grid->OnNotify = [&](TCustomCoolGrid*, TGridNotifyFlag f) { notes.push_back(f); };
    Attach();
    ASSERT_EQ(grid->Columns()->GetCount(), 2);
    EXPECT_EQ(grid->Columns()->GetColumn(0)->FieldName(), "N");
    EXPECT_EQ(grid->Columns()->GetColumn(1)->FieldName(), "Name");
    EXPECT_EQ(grid->Columns()->GetColumn(1)->Name(), "GridName");
    EXPECT_EQ(grid->Columns()->GetColumn(1)->Field(), ds->FieldByName("Name"));
    for (Integer i = 0; i < 2; ++i) {
        TGridColumn* c = grid->Columns()->GetColumn(i);
        EXPECT_GE(c->Width(), c->Title()->GetBestWidth());
    }
    EXPECT_TRUE(grid->DefaultColumns());
    EXPECT_EQ(grid->SelectedIndex(), 0);
    EXPECT_EQ(grid->CurrentRow(), 0);
    EXPECT_EQ(notes, std::vector<TGridNotifyFlag>{nfActivate});
    // Closing drops the default columns.
    ds->Close();
    EXPECT_EQ(grid->Columns()->GetCount(), 0);
    EXPECT_EQ(grid->SelectedIndex(), -1);
    EXPECT_EQ(grid->CurrentRow(), -1);
    EXPECT_EQ(notes.back(), nfDeactivate);
}

TEST_F(GridData, AddingAllFieldsMakesTheColumnsExplicitAndClosingKeepsThem) {
    Open(3);
    Attach();
    grid->AddAllFields(nullptr);
    EXPECT_FALSE(grid->DefaultColumns());
    ds->Close();
    // Explicit columns stay; the set's own (persistent) fields stay bound while it is closed.
    ASSERT_EQ(grid->Columns()->GetCount(), 3);
    EXPECT_EQ(grid->Columns()->GetColumn(2)->Field(), ds->FieldByName("Sum"));
    // A column whose field is gone is unbound by the refresh.
    grid->Columns()->GetColumn(2)->SetFieldName("Gone");
    EXPECT_EQ(grid->Columns()->GetColumn(2)->FieldName(), "Gone");
    ds->Open();
    EXPECT_EQ(grid->Columns()->GetColumn(2)->Field(), nullptr);
    EXPECT_EQ(grid->Columns()->GetColumn(1)->Field(), ds->FieldByName("Name"));
}

TEST_F(GridData, TheLinkBuffersTheVisibleRowsAsTheCursorMoves) {
    Open(100);
    Attach();
    const Integer rows = grid->BufferRows();
    ASSERT_GT(rows, 5);
    ASSERT_LT(rows, 100);
    EXPECT_EQ(grid->DataLink()->BufferCount(), rows);
    EXPECT_EQ(grid->DrawInfo().RowCount, rows);
    struct Step {
        const char* What;
        std::function<void(TDataSet*)> Do;
        Integer Row;    // the current row after the step
        Integer RecNo;  // the dataset's record number
    };
    const Step steps[] = {
        {"next three", [](TDataSet* d) { d->MoveBy(3); }, 3, 4},
        {"to the last visible", [rows](TDataSet* d) { d->MoveBy(rows - 4); }, rows - 1, rows},
        {"one past the window", [](TDataSet* d) { d->Next(); }, rows - 1, rows + 1},
        {"back to the window's top", [rows](TDataSet* d) { d->MoveBy(-(rows - 1)); }, 0, 2},
        {"one above the window", [](TDataSet* d) { d->Prior(); }, 0, 1},
        {"last", [](TDataSet* d) { d->Last(); }, rows - 1, 100},
        {"first", [](TDataSet* d) { d->First(); }, 0, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.What);
        s.Do(ds.get());
        EXPECT_EQ(grid->CurrentRow(), s.Row);
        EXPECT_EQ(ds->RecNo(), s.RecNo);
        EXPECT_EQ(grid->DataLink()->ActiveRecord(), s.Row);
        EXPECT_EQ(grid->BufferRows(), rows);
        EXPECT_EQ(ScrollBar().nPos, s.RecNo);
    }
}

TEST_F(GridData, ScrollBarOfASequencedSet) {
    Open(100);
    Attach();
    const Integer rows = grid->VisibleRows();
    SCROLLINFO si = ScrollBar();
    EXPECT_EQ(si.nMin, 1);
    EXPECT_EQ(si.nMax, rows + 100 - 1);
    EXPECT_EQ(si.nPage, UINT(rows));
    EXPECT_EQ(si.nPos, 1);
}

TEST_F(GridData, AnEmptySetShowsOneRowAndAOnePageBar) {
    Open(0);
    Attach();
    EXPECT_EQ(grid->BufferRows(), 1);
    EXPECT_EQ(grid->DrawInfo().RowCount, 1);
    SCROLLINFO si = ScrollBar();
    EXPECT_EQ(si.nMax, 1);
    EXPECT_EQ(si.nPage, 1u);
}

TEST_F(GridData, AnUnsequencedSetShowsAThreePositionBar) {
    ds = std::make_unique<TUnsequencedSet>(nullptr);
    src->SetDataSet(ds.get());
    Open(100);
    Attach();
    SCROLLINFO si = ScrollBar();
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, 4);
    EXPECT_EQ(si.nPage, 0u);
    struct Case {
        std::function<void(TDataSet*)> Do;
        Integer Pos;
    };
    const Case cases[] = {{[](TDataSet* d) { d->Next(); }, 2},
                          {[](TDataSet* d) { d->Last(); }, 4},
                          {[](TDataSet* d) { d->Prior(); }, 2},
                          {[](TDataSet* d) { d->First(); }, 0}};
    for (const Case& c : cases) {
        c.Do(ds.get());
        EXPECT_EQ(ScrollBar().nPos, c.Pos);
    }
}

TEST_F(GridData, ClosingTheSetClearsTheScrollBar) {
    Open(100);
    Attach();
    ds->Close();
    SCROLLINFO si = ScrollBar();
    EXPECT_EQ(si.nMax, 0);
    EXPECT_EQ(si.nPos, 0);
}

TEST_F(GridData, TheDrawCacheShiftsOnSmallScrollsAndClearsOnLargeOnes) {
    Open(100);
    Attach();
    PaintNow();
    const Integer rows = grid->BufferRows();
    const std::string all(size_t(rows), '1');
    ASSERT_EQ(CacheOf(1), all);
    // One row down past the window: the entries move up, the new last row is empty (the
    // update bracket keeps the grid from repainting at once).
    ds->MoveBy(rows - 1);
    grid->BeginUpdate();
    ds->Next();
    grid->EndUpdate();
    EXPECT_EQ(CacheOf(1), std::string(size_t(rows - 1), '1') + "0");
    PaintNow();
    ASSERT_EQ(CacheOf(1), all);
    // One row up past the window: the entries move down.
    ds->MoveBy(-(rows - 1));
    grid->BeginUpdate();
    ds->Prior();
    grid->EndUpdate();
    EXPECT_EQ(CacheOf(1), "0" + std::string(size_t(rows - 1), '1'));
    PaintNow();
    // Half a window or more: everything goes.
    grid->BeginUpdate();
    ds->MoveBy(rows - 1 + rows / 2);
    grid->EndUpdate();
    EXPECT_EQ(CacheOf(1), std::string(size_t(rows), '0'));
}

TEST_F(GridData, MovingTheCursorInvalidatesOnlyWhatChanged) {
    Open(100);
    Attach();
    PaintNow();
    const Integer rows = grid->BufferRows();
    auto updated = [this] {
        RECT r{};
        GetUpdateRect(grid->Handle(), &r, false);
        ValidateRect(grid->Handle(), nullptr);
        return r;
    };
    updated();
    // Inside the window: the old and the new current row (indicator to marker).
    grid->BeginUpdate();
    ds->MoveBy(2);
    EXPECT_EQ(updated(), TRect(0, 21, grid->DrawInfo().Marker.Rect.Right, 21 + 3 * 16));
    // Past the window: the whole strip of rows, from the left edge to the marker's right.
    ds->MoveBy(rows);
    const RECT strip = updated();
    EXPECT_EQ(strip.Left, 0);
    EXPECT_EQ(strip.Top, grid->DrawInfo().Datum.TopLeft.Y);
    EXPECT_EQ(strip.Bottom, grid->DrawInfo().BottomTitle.TopLeft.Y);
    EXPECT_GE(strip.Right, grid->DrawInfo().Marker.Rect.Right);
    grid->EndUpdate();
}

TEST_F(GridData, ARecordChangeClearsOnlyTheCurrentRowsCache) {
    Open(20);
    Attach();
    ds->MoveBy(2);
    PaintNow();
    const Integer rows = grid->BufferRows();
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("changed");
    std::string expected(size_t(rows), '1');
    expected[2] = '0';
    EXPECT_EQ(CacheOf(0), expected);
    EXPECT_EQ(CacheOf(2), expected);
    // Posting changes the data: all of it is cleared.
    ds->Post();
    EXPECT_EQ(CacheOf(0), std::string(size_t(rows), '0'));
    EXPECT_EQ(grid->Columns()->GetColumn(1)->ViewText(), "changed");
}

TEST_F(GridData, InsertingKeepsTheNewRowCurrent) {
    Open(5);
    Attach();
    ds->MoveBy(2);
    ds->Insert();
    EXPECT_EQ(grid->CurrentRow(), 2);
    EXPECT_EQ(grid->DrawInfo().DataState, dsInsert);
    ds->Cancel();
    EXPECT_EQ(grid->CurrentRow(), 2);
    EXPECT_EQ(ds->RecNo(), 3);
}

TEST_F(GridData, ColumnWidthsAreMeasuredInTheColumnFont) {
    Open(1);
    Attach();
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, grid->Columns()->GetColumn(0)->Font()->Handle());
    auto extent = [dc](const char* Text) {
        SIZE s{};
        GetTextExtentPoint32(dc, Text, int(std::strlen(Text)), &s);
        return Integer(s.cx);
    };
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    const Integer zero = extent("0"), x = extent("x"), mask = extent("99-99"),
                  text = extent("Row 1");
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    TGridColumn* n = grid->Columns()->GetColumn(0);
    TGridColumn* name = grid->Columns()->GetColumn(1);
    // Digits for numbers, the sample character for texts: DisplayWidth of them.
    EXPECT_EQ(n->DefaultWidth(), 6 * (zero - tm.tmOverhang) + tm.tmOverhang + 4);
    EXPECT_EQ(name->DefaultWidth(), 12 * (x - tm.tmOverhang) + tm.tmOverhang + 4);
    // A mask is measured up to its first ';'.
    ds->FieldByName("N")->SetEditMask("99-99;1;_");
    n->ClearDefaultWidth();
    EXPECT_EQ(n->DefaultWidth(), mask + 20);
    // At most two thirds of the room between the indicator and the marker.
    ds->FieldByName("Name")->SetDisplayWidth(1000);
    name->ClearDefaultWidth();
    EXPECT_EQ(name->DefaultWidth(), (grid->ClientWidth() - 33 - 15) * 2 / 3);
    // The best width of a text: its extent and 6, and a button's width per editor button.
    EXPECT_EQ(name->BestWidth("Row 1"), text + 6);
    name->SetEditStyle(TEditorButtonStyles{ebsCheck, ebsEllipsis});
    EXPECT_EQ(name->BestWidth("Row 1"), text + 6 + 2 * std::max(7, GetSystemMetrics(SM_CXVSCROLL)));
    EXPECT_EQ(name->BestWidth(""), 6 + 2 * std::max(7, GetSystemMetrics(SM_CXVSCROLL)));
    // Without a grid window: the fixed 64.
    TGridColumn loose(nullptr);
    loose.SetField(ds->FieldByName("N"));
    EXPECT_EQ(loose.DefaultWidth(), 64);
}

TEST_F(GridData, TheFieldMapOfferedToHosts) {
    Open(1);
    Attach();
    TGridDataLink* link = grid->DataLink();
    EXPECT_TRUE(link->AddMapping("Sum"));
    EXPECT_TRUE(link->AddMapping("N"));
    EXPECT_EQ(link->MappedCount(), 2);
    EXPECT_EQ(link->GetMappedField(0), ds->FieldByName("Sum"));
    EXPECT_EQ(link->GetMappedIndex(1), ds->FieldByName("N")->Index());
    EXPECT_EQ(link->GetMappedField(2), nullptr);
    EXPECT_EQ(link->GetMappedIndex(-1), -1);
    // A name the set lacks raises and adds nothing.
    EXPECT_THROW(link->AddMapping("Missing"), Exception);
    EXPECT_EQ(link->MappedCount(), 2);
    link->ClearMapping();
    EXPECT_EQ(link->MappedCount(), 0);
    EXPECT_FALSE(link->DefaultFields());  // the fixture made its fields itself
}

TEST_F(GridData, WithoutADataSetTheReactionsDoNothing) {
    grid->AddAllFields(nullptr);
    grid->EditingChanged();
    EXPECT_EQ(grid->Columns()->GetCount(), 0);
    EXPECT_TRUE(grid->DefaultColumns());
    EXPECT_TRUE(grid->DataLink()->DefaultFields());
}

}  // namespace
