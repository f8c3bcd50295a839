// The grid's geometry between data and paint: the end of the layout pass, column moves,
// row heights and the row count, the vertical scroll bar, scrolling by data events, the
// current cell and its movement, hit testing and the window timers.
#include <cstdlib>

#include "grid/CoolGrid.h"
#include "grid/GridShared.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/gui/WindowDC.h"
#include "platform/os/MessageLoop.h"
#include "platform/os/Window.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StrBasics.h"
#include "relation/Statics.h"

namespace {

// Works out which rows and columns the window shows, moves the current cell among them and maps a
// point back to a cell, title or button. Most methods rest on drawInfo_, refreshed by
// CalcDrawInfo, and on its RowTops, filled by VisibleRows; UpdateRowCount sizes the data link's
// buffer from them. Rows are counted from the top of the window, and adding TopOffset gives the
// record in the buffer. Measuring a row or asking for its unions moves the link's active record
// for a while, so it has to be restored afterwards.
bool InRect(const TRect& R, TPoint P) {
    return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

// The first column of the draw chain whose drawn left..right (both included) holds X.
TGridColumn* ChainColumnAt(const TGridDrawInfo& Info, Integer X) {
    for (TGridColumn* c = Info.FirstChainColumn; c; c = c->NextChainColumn)
        if (c->DrawnRect.Left <= X && X <= c->DrawnRect.Right) return c;
    return nullptr;
}

}  // namespace

// ---- layout ----

void TCustomCoolGrid::InternalLayoutWindow() {
    // The part of the layout pass after the title hierarchy (InternalLayout).
    if (selectedIndex_ < 0) selectedIndex_ = FirstVisibleColumnIndex();
    // Bookmarks are dropped when the data layout changes, and kept through a layout pass that
    // leaves it alone.
    if (dataLayoutChanging_ && bookmarks_) ClearBookmarks();
    CheckCardSet();
    CheckFieldValues(false);
    // The two checks above run without a window too; the steps below need one.
    if (!HandleAllocated()) return;
    // This must precede the scroll bar, whose page size comes from VisibleRows and so from the row
    // count and tops computed here.
    UpdateRowCount();
    UpdateScrollBar();
    UpdateButtons(true);
    UpdateNavButtons(true);
    UpdateInplaceControl();
    UpdateLeftRightMover();
    AlignToolButtons();
    Invalidate();
}

// Moves a column with its child titles among the columns under the same parent title. ToIndex is
// also a result: it may be changed even when TestOnly is set, and after a move it holds the index
// of the last column placed.
bool TCustomCoolGrid::MoveColumn(TGridColumn* Column, Integer& ToIndex, bool TestOnly) {
    TCoolGridColumns* cols = GetActiveColumns();
    if (!Column || ToIndex < 0 || ToIndex >= cols->GetCount() ||
        cols->GetColumn(ToIndex)->Title()->ParentTitle != Column->Title()->ParentTitle) {
        Invalidate();
        return false;
    }
    // The last child of Title, followed down to a leaf.
    auto lastDescendant = [cols](TColumnTitle* Title) {
        for (;;) {
            TColumnTitle* last = nullptr;
            for (Integer i = 0; i < cols->GetCount(); ++i)
                if (cols->GetColumn(i)->Title()->ParentTitle == Title)
                    last = cols->GetColumn(i)->Title();
            if (!last) return Title->Column()->GetIndex();
            Title = last;
        }
    };
    // When moving right, the column has to land behind the target's whole subtree. With the target
    // at 3 and its children at 4 and 5, ToIndex becomes 5.
    if (Column->GetIndex() < ToIndex) ToIndex = lastDescendant(cols->GetColumn(ToIndex)->Title());
    if (TestOnly) return true;
    BeginLayout();
    // EndLayout runs on every way out, so BeginLayout stays balanced if a move throws.
    TScopeExit done([this] { EndLayout(); });
    // The children are collected before SetIndex, because the indexes shift with each move; the
    // pointers stay good while the numbers do not.
    std::function<void(TGridColumn*, Integer&)> move = [&](TGridColumn* C, Integer& To) {
        std::vector<TGridColumn*> children;
        for (Integer i = 0; i < cols->GetCount(); ++i)
            if (cols->GetColumn(i)->Title()->ParentTitle == C->Title())
                children.push_back(cols->GetColumn(i));
        C->SetIndex(To);
        To = C->GetIndex();
        for (TGridColumn* child : children) {
            // For a move to the left, the child still lies to the right and takes the next slot.
            // For a move to the right, taking the child out shifts its parent down by one, so the
            // same index puts it right behind: P c X with P sent to 2 becomes c X P, then X P c.
            if (To < child->GetIndex()) ++To;
            move(child, To);
        }
    };
    move(Column, ToIndex);
    return true;
}

// ---- row heights and the row count ----

Integer TCustomCoolGrid::DefaultRowHeight() {
    // Measured once and kept until rowHeightValid_ is cleared. Before the window exists nothing is
    // measured or marked valid, and the answer is the stored height, at least 16.
    if (!rowHeightValid_ && HandleAllocated()) {
        HDC dc = GetDC(nullptr);
        TScopeExit release([dc] { ReleaseDC(nullptr, dc); });
        // Measuring starts from the height already stored, so a new measurement can raise it but
        // not lower it.
        rowHeight_ = std::max<Integer>(16, rowHeight_);
        TCoolGridColumns* cols = GetActiveColumns();
        for (Integer i = 0; i < cols->GetCount(); ++i) {
            HGDIOBJ old = SelectObject(dc, cols->GetColumn(i)->Font()->Handle());
            SIZE size{};
            GetTextExtentPoint32(dc, "X", 1, &size);
            SelectObject(dc, old);
            // The tallest column font decides, plus 3 pixels: a text height of 17 gives a row of
            // 20.
            rowHeight_ = std::max<Integer>(size.cy + 3, rowHeight_);
        }
        rowHeightValid_ = true;
    }
    return std::max<Integer>(rowHeight_, 16);
}

// One pixel more than a data row; GetPointInfo stacks the fixed rows with this same height.
Integer TCustomCoolGrid::DefaultFixedRowHeight() {
    return DefaultRowHeight() + 1;
}

Integer TCustomCoolGrid::GetRowHeight() {
    Integer h = 0;
    if (HandleAllocated() && dataLink_->Active() && hasWordWrap_) {
        // With word wrap the rows differ in height, so the active row's own height is taken as the
        // distance between two tops. An active record outside the known tops falls back to the
        // default height.
        const Integer r = dataLink_->ActiveRecord() - drawInfo_.TopOffset;
        const auto& tops = drawInfo_.RowTops;
        if (r >= 0 && size_t(r) + 1 < tops.size()) h = tops[size_t(r) + 1] - tops[size_t(r)];
    }
    if (h == 0) h = DefaultRowHeight();
    return std::max<Integer>(h, 16);
}

Integer TCustomCoolGrid::VisibleRowCount() {
    return VisibleRows();
}

// The link is left on Record, so the caller must restore the active record; VisibleRows does so
// when it leaves. The canvas must already have a usable handle, as the text is measured on it.
Integer TCustomCoolGrid::RowHeightOf(Integer Record, Integer Limit, Integer MinRow) {
    // The height of one buffered record with word-wrapped columns, at most half the data.
    dataLink_->SetActiveRecord(Record);
    const Integer top = drawInfo_.Datum.TopLeft.Y + 1;
    Integer result = std::max(MinRow, rowHeight_);
    // The cap stops one long text from filling the view, but is not below the plain row height.
    // With top 20 and Limit 220 it is (200 / 2) - 1 = 99.
    const Integer cap = std::max(result, (Limit - top) / 2 - 1);
    // Row -1 runs the union handler for the record just made active, without moving the link
    // again.
    PrepareUnionColumns(-1);
    // The grid's own columns (the card's in the rotated view, each measured through the user
    // column it edits).
    TCoolGridColumns* cols = columns_;
    HDC dc = canvas_->Handle();
    for (Integer i = 0; i < cols->GetCount(); ++i) {
        TGridColumn* c = cols->GetColumn(i);
        TGridColumn* edit = c->GetEditColumn();
        if (!edit || edit->GetHidden()) continue;
        TGridColumn* ref = edit->GetRefColumn();
        if (!ref->WordWrap()) continue;
        Integer width;
        if (planeView_) {
            // In the rotated view the width comes from the drawn rectangle, with one pixel more
            // for the selected column.
            width = c->DrawnRect.Right - c->DrawnRect.Left - 3 + (i == selectedIndex_ ? 1 : 0);
        } else {
            width = ref->Width() - 3;
            // Following columns that share ref add their width, as the text runs across them.
            // Hidden ones are passed over, and the first column outside the union ends the run.
            for (Integer j = i + 1; j < cols->GetCount(); ++j) {
                TGridColumn* n = cols->GetColumn(j);
                if (n->GetHidden()) continue;
                if (n->RefColumn != ref) break;
                width += n->Width();
            }
        }
        // Room taken by the check box is not available to the text.
        if (ref->EditStyle().Contains(ebsCheck)) width -= 16;
        Integer candidate = MinRow;
        // Blank text is not measured and asks for no more than MinRow.
        if (!Trim(ref->ViewText()).empty()) {
            TCellDrawInfo info;
            info.State = 0;
            ref->CheckDrawInfo(&info);
            HGDIOBJ old = SelectObject(dc, info.Font->Handle());
            width -= 2;
            // DT_CALCRECT draws nothing and sets the rectangle's bottom to the wrapped height. The
            // width is held at 1 or more, since the deductions above can use up a narrow column.
            RECT r{0, 0, std::max<Integer>(width, 1), 0};
            const AnsiString text = info.Text;
            ::DrawText(dc, text.c_str(), int(text.size()), &r,
                       DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
            SelectObject(dc, old);
            candidate = (r.Bottom - r.Top) + (planeView_ ? 4 : 2);
        }
        result = std::min(std::max(result, candidate), cap);
    }
    return result;
}

// Fills RowTops and returns the number of rows shown. Without word wrap the tops are evenly
// spaced; with it, records are measured around the active one and the result is kept until
// rowTopsValid_ is cleared.
Integer TCustomCoolGrid::VisibleRows() {
    auto& tops = drawInfo_.RowTops;
    const Integer dataTop = drawInfo_.Datum.TopLeft.Y + 1;
    if (!hasWordWrap_) {
        const Integer h = GetRowHeight();
        // Two entries more than rows: row i spans tops[i] to tops[i + 1], and one further row is
        // described beyond the last. Three rows give five tops.
        tops.assign(size_t(drawInfo_.RowCount) + 2, dataTop);
        for (size_t i = 1; i < tops.size(); ++i) tops[i] = tops[i - 1] + h;
        return drawInfo_.RowCount;
    }
    if (rowTopsValid_) return drawInfo_.RowCount;
    tops.assign(1, dataTop);
    drawInfo_.TopOffset = 0;
    drawInfo_.RowCount = 0;
    // Leaves before rowTopsValid_ is set, so the next call tries again once data is active.
    if (!drawInfo_.DataActive) return 0;
    HDC screen = GetDC(nullptr);
    const Integer saved = dataLink_->ActiveRecord();
    HDC oldCanvas = canvas_->HandleAllocated() ? canvas_->Handle() : nullptr;
    // The canvas is lent a screen DC so that text can be measured outside painting. The scope exit
    // puts back its old handle before the DC is released, and the link's active record as well.
    canvas_->SetHandle(screen);
    TScopeExit restore([&] {
        dataLink_->SetActiveRecord(saved);
        canvas_->SetHandle(oldCanvas);
        ReleaseDC(nullptr, screen);
    });
    const Integer limit =
        drawInfo_.BottomFixedRows.TopLeft.Y - footerSize_ - InnerBottomTitleSize() - 3;
    const Integer minRow = planeView_ ? 16 : 15;
    const Integer records = dataLink_->RecordCount();
    // Large enough both for the rows that could fit at the minimum height and for every buffered
    // record, so the record indexes below stay in range. Unmeasured records count as minRow.
    std::vector<Integer> heights(
        size_t(std::max(std::max<Integer>(limit, 0) / minRow + 1, records + 1)), minRow);
    Integer counted = 0;
    if (records > 0 && dataTop + minRow < limit) {
        Integer sum = dataTop;
        Integer first = saved;
        // Going up from the active record first keeps it in view. With the top at 20, the limit at
        // 100, rows of 30 and record 2 active, records 2 and 1 fit (50, 80) and record 0 does not
        // (110), so TopOffset becomes 1.
        for (Integer r = saved; r >= 0; --r) {
            const Integer h = RowHeightOf(r, limit, minRow);
            if (sum + h >= limit) break;
            heights[size_t(r)] = h;
            sum += h;
            ++counted;
            first = r;
        }
        drawInfo_.TopOffset = int16_t(first);
        // The space left over is filled downwards with the records after the active one.
        for (Integer r = saved + 1; r < records; ++r) {
            const Integer h = RowHeightOf(r, limit, minRow);
            sum += h;
            if (sum >= limit) break;
            heights[size_t(r)] = h;
            ++counted;
        }
    } else if (saved >= 0 && size_t(saved) < heights.size()) {
        heights[size_t(saved)] = RowHeightOf(saved, limit, minRow);
    }
    // At least one row is shown, even if the active record alone is too tall or there are no
    // records; the view then starts at the active record.
    if (counted < 1) {
        counted = 1;
        drawInfo_.TopOffset = int16_t(std::max<Integer>(saved, 0));
    }
    drawInfo_.RowCount = int16_t(counted);
    tops.assign(size_t(counted) + 2, dataTop);
    for (Integer i = 1; i <= counted; ++i) {
        // Row i - 1 of the window shows record TopOffset + i - 1, whose height separates its top
        // from the next one.
        const size_t rec = size_t(drawInfo_.TopOffset + i - 1);
        tops[size_t(i)] = tops[size_t(i) - 1] + (rec < heights.size() ? heights[rec] : minRow);
    }
    tops[size_t(counted) + 1] = tops[size_t(counted)] + minRow;
    rowTopsValid_ = true;
    return counted;
}

// Fits the number of buffered records to the window. An estimate from the default row height sets
// the link's buffer, and VisibleRows then corrects it by the real heights and the records present.
void TCustomCoolGrid::UpdateRowCount() {
    if (!dataLink_->Active() || !HandleAllocated()) {
        bufferRows_ = 1;
        dataLink_->SetBufferCount(1);
        return;
    }
    {
        // The draw caches follow the buffered rows, also when a step below fails.
        TScopeExit caches([this] {
            // Cache entries are indexed by window row, so their number must equal bufferRows_.
            TCoolGridColumns* cols = columns_;
            for (Integer i = 0; i < cols->GetCount(); ++i)
                cols->GetColumn(i)->DrawCache.resize(size_t(bufferRows_));
        });
        bufferRows_ = 1000;
        CalcDrawInfo();
        // The tops belong to the old size; left valid, they would make VisibleRows return its
        // stored count at once in the word-wrap case.
        rowTopsValid_ = false;
        drawInfo_.TopOffset = 0;
        // 200 free pixels at 19 per row give 10 rows, as a partly fitting row is not counted.
        Integer rows = (drawInfo_.BottomFixedRows.TopLeft.Y - drawInfo_.TopFixedRows.BottomRight.Y -
                        footerSize_ - InnerBottomTitleSize() - 3) /
                       DefaultRowHeight();
        rows = ClampInto(rows, 0, 1000);
        drawInfo_.RowCount = int16_t(rows);
        // The buffer is sized before VisibleRows runs, because with word wrap that call walks the
        // buffered records.
        dataLink_->SetBufferCount(rows);
        // With 10 rows of room and 4 records, 4 remain; an empty set still keeps one row.
        bufferRows_ = std::max<Integer>(std::min(dataLink_->RecordCount(), VisibleRows()), 1);
        drawInfo_.RowCount = int16_t(std::min<Integer>(drawInfo_.RowCount, bufferRows_));
    }
    UpdateActive();
}

void TCustomCoolGrid::UpdateScrollBar() {
    if (!HandleAllocated()) return;
    HWND wnd = WindowHandle();
    if (!dataLink_->Active()) {
        // A zeroed range removes the thumb and the bar of an earlier data set.
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_ALL;
        SetScrollInfo(wnd, SB_VERT, &si, true);
        return;
    }
    CalcDrawInfo();
    SCROLLINFO old{};
    old.cbSize = sizeof old;
    old.fMask = SIF_ALL;
    GetScrollInfo(wnd, SB_VERT, &old);
    // Starting from the old state keeps the position in the cases below that do not set one, such
    // as inserting.
    SCROLLINFO si = old;
    TDataSet* ds = dataLink_->DataSet();
    if (ds->IsSequenced()) {
        si.nMin = 1;
        const Integer visible = VisibleRows();
        if (visible < ds->RecordCount()) {
            si.nPage = UINT(visible);
            // Windows stops the thumb at nMax - nPage + 1. With 10 rows visible and 100 records
            // nMax is 109, so the last position is 100, the last record number.
            si.nMax = visible + ds->RecordCount() - 1;
        } else {
            // Everything fits, so a page covering the whole range leaves nothing to scroll.
            si.nMax = 1;
            si.nPage = 1;
        }
        if (ds->State() == dsInactive || ds->State() == dsBrowse || ds->State() == dsEdit)
            si.nPos = ds->RecNo();
    } else {
        // Without record numbers the bar has three positions: 0 at the start, 4 at the end, 2 in
        // between. Bof is asked first, so a set that is at both ends shows 0.
        si.nMin = 0;
        si.nPage = 0;
        si.nMax = 4;
        si.nPos = ds->Bof() ? 0 : ds->Eof() ? 4 : 2;
    }
    // An unchanged bar is not set again, which spares a repaint on each data event.
    if (si.nMin == old.nMin && si.nMax == old.nMax && si.nPage == old.nPage && si.nPos == old.nPos)
        return;
    si.fMask = SIF_ALL;
    SetScrollInfo(wnd, SB_VERT, &si, true);
}

// Invalidates the rows and the marker beside them, down to the bottom title. The background is not
// erased, and titles and buttons outside the strips are left alone.
void TCustomCoolGrid::InvalidateDataStrip() {
    const TGridDrawInfo& d = drawInfo_;
    TRect strip{0, d.Datum.TopLeft.Y, d.Datum.BottomRight.X + 2, d.BottomTitle.TopLeft.Y};
    InvalidateRect(WindowHandle(), &strip, false);
    TRect marker{d.Marker.TopLeft.X, d.Datum.TopLeft.Y, d.Marker.BottomRight.X + 1,
                 d.BottomTitle.TopLeft.Y};
    InvalidateRect(WindowHandle(), &marker, false);
}

// Follows a data event: Distance is the number of records the view moved by, negative towards the
// start, and 0 means that the active record may have changed within the buffer.
void TCustomCoolGrid::Scroll(Integer Distance) {
    if (!HandleAllocated()) return;
    HideEditor(true);
    CalcDrawInfo();
    if (Distance != 0) {
        const Integer n = std::abs(Distance);
        // Shifting the cache pays off for small steps. With word wrap a shift would not fit, as
        // rows of unequal height enter and leave in other numbers than records.
        if (n >= bufferRows_ / 2 || hasWordWrap_) {
            ClearDrawInfoCache(-1, -1);
        } else {
            TCoolGridColumns* cols = columns_;
            for (Integer i = 0; i < cols->GetCount(); ++i) {
                auto& cache = cols->GetColumn(i)->DrawCache;
                // The step is limited to the cache size, so the iterators below stay inside it.
                const size_t m = std::min(size_t(n), cache.size());
                // Cached rows move with their records and the rows that come in are emptied: for
                // -1, a b c becomes _ a b; for +1 it becomes b c _.
                if (Distance < 0) {
                    std::move_backward(cache.begin(), cache.end() - Integer(m), cache.end());
                    std::fill(cache.begin(), cache.begin() + Integer(m), TDrawCacheEntry{});
                } else {
                    std::move(cache.begin() + Integer(m), cache.end(), cache.begin());
                    std::fill(cache.end() - Integer(m), cache.end(), TDrawCacheEntry{});
                }
            }
        }
        ReleaseCellHint();
        UpdateScrollBar();
        UpdateActive();
        UpdateRowCount();
        InvalidateDataStrip();
    } else {
        // The bounds are taken before the updates below, so that the row left behind can be
        // repainted together with the new current one.
        const TRect oldRow = GetRowBounds(currentRow_);
        const Integer active = dataLink_->ActiveRecord();
        // The active record has left the rows shown, so the row window is worked out anew and the
        // cached rows no longer match.
        const bool outside =
            active < drawInfo_.TopOffset || active > drawInfo_.TopOffset + bufferRows_ - 1;
        if (outside) {
            UpdateRowCount();
            ClearDrawInfoCache(-1, -1);
        }
        UpdateScrollBar();
        UpdateActive();
        if (outside) {
            InvalidateDataStrip();
        } else {
            InvalidateRect(WindowHandle(), &oldRow, false);
            InvalidateRow(currentRow_);
        }
    }
    TDataSet* ds = dataLink_->DataSet();
    if (options_.Contains(goDuplicateOnInsert) && ds && ds->State() == dsBrowse)
        SaveCurrentValues();
    // Without titles the navigation buttons and the title sector are refreshed here on every
    // scroll.
    if (!options_.Contains(goTitles)) {
        UpdateNavButtons(true);
        InvalidateSector(TDrawSector::dsTitle);
    }
    // Paints at once so that fast scrolling stays visible; while an update lock is held, painting
    // waits.
    if (updateLock_ == 0) UpdateWindow(WindowHandle());
}

// ---- selection and bounds ----

TGridColumn* TCustomCoolGrid::GetSelectedColumn() const {
    // A temporary column set by SetTempCol takes precedence over the selection until its count
    // returns to zero.
    if (tempColCount_ > 0) return tempCol_;
    // In the rotated view the current card row's user column (the value column's).
    if (planeView_)
        return columns_->GetCount() > 1 ? columns_->GetColumn(1)->GetEditColumn() : nullptr;
    TCoolGridColumns* cols = columns_;
    if (selectedIndex_ < 0 || selectedIndex_ >= cols->GetCount()) return nullptr;
    return cols->GetColumn(selectedIndex_);
}

// Hidden columns and a grid without a window are ignored silently, so the selection may be
// unchanged after the call.
void TCustomCoolGrid::SetSelectedColumn(TGridColumn* Value) {
    if (!Value || Value->GetHidden() || !HandleAllocated()) return;
    if (planeView_) {
        // The card row that stands for the column becomes current.
        if (TStaticSet* set = CardSet(); set && set->Active())
            set->Locate("Value", Variant(Value->ElementID()), {});
        return;
    }
    // Forced, so the column is scrolled into view and the buttons updated even if it is already
    // selected.
    MoveColRow(Value->GetIndex(), currentRow_, true);
}

TField* TCustomCoolGrid::GetSelectedField() const {
    TGridColumn* c = GetSelectedColumn();
    return c ? c->Field() : nullptr;
}

void TCustomCoolGrid::SetSelectedField(TField* Value) {
    if (!Value) return;
    TCoolGridColumns* cols = GetActiveColumns();
    for (Integer i = 0; i < cols->GetCount(); ++i)
        if (cols->GetColumn(i)->Field() == Value) {
            // The first column showing the field is taken and the search ends there, even if
            // SetSelectedColumn then refuses it for being hidden.
            SetSelectedColumn(cols->GetColumn(i));
            return;
        }
}

// Calls are counted, so each one needs a matching call of the version without arguments.
void TCustomCoolGrid::SetTempCol(TGridColumn* Column) {
    ++tempColCount_;
    tempCol_ = Column;
}

void TCustomCoolGrid::SetTempCol() {
    if (tempColCount_ > 0) --tempColCount_;
}

// Row counts from the top of the window, not from the start of the buffer. For a row outside the
// buffered ones just Left and Right are filled in.
TRect TCustomCoolGrid::GetRowBounds(Integer Row) {
    CalcDrawInfo();
    TRect r;
    r.Left = drawInfo_.Indicator.TopLeft.X;
    r.Right = drawInfo_.Marker.Rect.Right;
    const auto& tops = drawInfo_.RowTops;
    if (Row >= 0 && Row < bufferRows_ && size_t(Row) + 1 < tops.size()) {
        r.Top = tops[size_t(Row)];
        r.Bottom = tops[size_t(Row) + 1];
    }
    return r;
}

TRect TCustomCoolGrid::GetCellBounds(Integer Col, Integer Row) {
    TRect r = GetRowBounds(Row);
    TCoolGridColumns* cols = columns_;
    if (Col < 0 || Col >= cols->GetCount()) {
        // A column that does not exist gives a cell of no width rather than an error.
        r.Right = r.Left;
        return r;
    }
    // Unions can differ from record to record, so they are asked for again for this row before
    // RefColumn is read.
    PrepareUnionColumns(Row);
    TGridColumn* c = cols->GetColumn(Col);
    if (!c->RefColumn) {
        r.Left = c->DrawnRect.Left;
        r.Right = c->DrawnRect.Right;
        return r;
    }
    // A union spans from its first drawn member to the last consecutive member in the chain.
    TGridColumn* first = nullptr;
    // The union's first column may be scrolled out of view, so the search runs over the drawn
    // chain and not from RefColumn itself.
    for (TGridColumn* k = drawInfo_.FirstChainColumn; k; k = k->NextChainColumn)
        if (k->RefColumn == c->RefColumn && k->GetIndex() >= c->RefColumn->GetIndex() &&
            k->NextChainColumn) {
            first = k;
            break;
        }
    if (!first) first = c;
    TGridColumn* last = first;
    while (last->NextChainColumn && last->NextChainColumn->RefColumn) last = last->NextChainColumn;
    r.Left = first->DrawnRect.Left;
    // A union reaching past the right edge is cut off at the data area.
    r.Right = std::min<Integer>(last->DrawnRect.Right, drawInfo_.Datum.Rect.Right);
    return r;
}

// Fixed columns are skipped as well as hidden ones; -1 means that no column qualifies.
// LastVisibleColumnIndex keeps the same rule.
Integer TCustomCoolGrid::FirstVisibleColumnIndex() {
    TCoolGridColumns* cols = GetActiveColumns();
    for (Integer i = 0; i < cols->GetCount(); ++i)
        if (!cols->GetColumn(i)->GetHidden() && !cols->GetColumn(i)->GetFixed()) return i;
    return -1;
}

Integer TCustomCoolGrid::LastVisibleColumnIndex() {
    TCoolGridColumns* cols = GetActiveColumns();
    for (Integer i = cols->GetCount() - 1; i >= 0; --i)
        if (!cols->GetColumn(i)->GetHidden() && !cols->GetColumn(i)->GetFixed()) return i;
    return -1;
}

// Fixed columns count here, unlike in the two searches above.
Integer TCustomCoolGrid::VisibleColumns() {
    TCoolGridColumns* cols = GetActiveColumns();
    Integer n = 0;
    for (Integer i = 0; i < cols->GetCount(); ++i)
        if (!cols->GetColumn(i)->GetHidden()) ++n;
    return n;
}

// ---- moving the current cell ----

void TCustomCoolGrid::MoveColRow(Integer ACol, Integer ARow, bool Force) {
    if (!HandleAllocated()) return;
    const Integer oldCol = selectedIndex_, oldRow = currentRow_;
    TCoolGridColumns* cols = columns_;
    // Force repeats the column step for the column already selected. An index out of range or an
    // inactive column leaves the column as it is, but the row move below still happens.
    if ((Force || ACol != oldCol) && ACol >= 0 && ACol < cols->GetCount() &&
        !cols->GetColumn(ACol)->Options().Contains(coInactive)) {
        if (dataLink_->Active()) HideEditor(true);
        // The exit notice is sent while selectedIndex_ still names the old column, and the enter
        // notice further down once the new one is in place.
        if (ACol != oldCol) NotifyGrid(nfColExit);
        selectedIndex_ = ClampInto(ACol, 0, cols->GetCount() - 1);
        const Integer oldLeft = leftCol_;
        TGridColumn* sel = cols->GetColumn(selectedIndex_);
        CalcDrawInfo();
        if (ACol >= oldCol && !sel->GetFixed() && selectedIndex_ >= drawInfo_.LastDrawnIndex) {
            // Scroll so that the selected column is the rightmost one shown whole.
            Integer room = drawInfo_.Marker.TopLeft.X - drawInfo_.Indicator.BottomRight.X -
                           drawInfo_.FixedWidth - sel->Width();
            Integer left = selectedIndex_;
            // Walks left while whole columns still fit. With 200 left over and widths 90, 80, 60
            // to the left, 110 and then 30 remain and the third does not fit, so the view starts
            // two columns before the selected one.
            for (Integer k = selectedIndex_ - 1; k >= 0; --k) {
                TGridColumn* c = cols->GetColumn(k);
                if (c->GetHidden() || c->GetFixed()) continue;
                if (room - c->Width() < 0) break;
                room -= c->Width();
                left = k;
            }
            leftCol_ = left;
            // FirstDrawnIndex is compared below, so it must already reflect the new left column.
            CalcDrawInfo();
        }
        if (!sel->GetFixed() && drawInfo_.FirstDrawnIndex >= 0 &&
            selectedIndex_ < drawInfo_.FirstDrawnIndex)
            leftCol_ = selectedIndex_;
        UpdateButtons(true);
        // A sideways scroll repaints the window; otherwise the current row is enough, and if the
        // row changes as well, the repaint is left to that move.
        if (leftCol_ != oldLeft)
            Invalidate();
        else if (!dataLink_->Active() || ARow == oldRow)
            InvalidateRow(currentRow_);
        if (ACol != oldCol) NotifyGrid(nfColEnter);
    }
    if (!dataLink_->Active() || ARow == oldRow) return;
    HideEditor(true);
    TDataSet* ds = dataLink_->DataSet();
    Integer d = ARow - oldRow;
    if (!extendSelection_) {
        // Without an extending selection the data set moves, and the grid's view follows through
        // its data events.
        ds->MoveBy(d);
        NotifyGrid(nfScrolled);
        return;
    }
    // Extending the selection: one record at a time, selecting the records passed on the far
    // side of the anchor and unselecting those left behind on the near side. The rows the
    // walk pushes out of view are scrolled afterwards in one go.
    const Integer anchor = selectionAnchor_;  // a RecNo; none below 1
    // Without an anchor nothing is unselected: each record the walk reaches is just added.
    const bool anchored = anchor > 0;
    Integer shift = 0;
    // Controls are off during the walk, so the grid does not react to every single step.
    ds->DisableControls();
    bool enabled = false;
    // The flag is up just while EnableControls sends its events, and enabled tells the scope exit
    // below not to enable a second time.
    auto enable = [&](bool& Flag) {
        Flag = true;
        TScopeExit lower([&] { Flag = false; });
        enabled = true;
        ds->EnableControls();
    };
    TScopeExit reenable([&] {
        if (!enabled) ds->EnableControls();
    });
    PlaceSelectedBookmark(CurrentBookmark());
    while (d != 0) {
        if (d < 0) {
            // Moving up from 7 with the anchor at 5 unselects 7 and leaves 6, which is already
            // selected. From 5, record 5 stays and 4 is added.
            if (anchored && anchor < ds->RecNo()) ClearSelectedBookmark(CurrentBookmark());
            // On the top row a step up pushes the view by one. The next line takes that back if
            // the data set was at its start and did not move.
            if (drawInfo_.TopOffset >= dataLink_->ActiveRecord()) --shift;
            if (ds->MoveBy(-1) == 0) ++shift;
            ++d;
            if (!(anchored && anchor < ds->RecNo())) PlaceSelectedBookmark(CurrentBookmark());
        } else {
            if (anchored && ds->RecNo() < anchor) ClearSelectedBookmark(CurrentBookmark());
            // The same at the bottom: with 10 rows and TopOffset 0, a step down from record 9
            // scrolls the view by one, unless the data set does not move.
            if (dataLink_->ActiveRecord() >= VisibleRows() + drawInfo_.TopOffset - 1) ++shift;
            if (ds->MoveBy(1) == 0) --shift;
            --d;
            if (!(anchored && ds->RecNo() < anchor)) PlaceSelectedBookmark(CurrentBookmark());
        }
    }
    if (shift != 0) {
        // The events of enabling run with scrollPending_ up, and the counted shift is then applied
        // by one call of Scroll.
        enable(scrollPending_);
        Scroll(shift);
    } else {
        // No row left the view, so the events of enabling run with keepDrawCache_ up and no scroll
        // follows.
        enable(keepDrawCache_);
    }
    NotifyGrid(nfSelChanged);
    NotifyGrid(nfScrolled);
}

void TCustomCoolGrid::MoveColRowBy(Integer DCol, Integer DRow) {
    TCoolGridColumns* cols = columns_;
    // The steps left are shared by successive calls of step, so a move can start in the fixed
    // columns and use up its rest in the scrolled ones.
    Integer remaining = std::abs(DCol);
    const Integer dir = DCol > 0 ? 1 : -1;
    // Walks from Start in the direction of DCol, counting off the steps left on columns that
    // are shown and of the wanted fixedness; answers the last one met (Start when none).
    auto step = [&](Integer Start, bool WantFixed) {
        Integer last = Start;
        for (Integer i = Start + dir; remaining > 0 && i >= 0 && i < cols->GetCount(); i += dir) {
            TGridColumn* c = cols->GetColumn(i);
            if (c->GetHidden() || c->GetFixed() != WantFixed) continue;
            --remaining;
            last = i;
        }
        return last;
    };
    TGridColumn* sel = selectedIndex_ >= 0 && selectedIndex_ < cols->GetCount()
                           ? cols->GetColumn(selectedIndex_)
                           : nullptr;
    Integer b;
    // The selection is among the scrolled columns, or there is none. A move left enters the fixed
    // columns when no scrolled column was found.
    if (!sel || !sel->GetFixed() || sel->GetHidden()) {
        b = step(selectedIndex_, false);
        if (b == selectedIndex_ && fixedColumns_->Count() > 0 && DCol < 0)
            b = step(cols->GetCount(), true);  // enter the fixed columns from their right end
    } else {
        const Integer lastFixed = fixedColumns_->Count() - 1;
        if (lastFixed >= 0 && fixedColumns_->Objects(lastFixed) == sel && DCol > 0) {
            // From the last fixed column a move right continues at leftCol_, the first scrolled
            // column in view, and not at the next index, which may be scrolled away.
            b = step(leftCol_ - 1, false);
        } else {
            b = step(selectedIndex_, true);
            // Steps remain after the fixed columns ran out. To the right they go on among the
            // scrolled ones; to the left they wrap round to leftCol_, unless the prior-columns
            // button is disabled.
            if (remaining > 0) {
                if (DCol > 0)
                    b = step(b, false);
                else if (!GridButtonDisabled(gbPriorColumns))
                    b = step(leftCol_ + 1, false);
            }
        }
    }
    // Not forced, so a step that finds no other column changes just the row.
    MoveColRow(b, currentRow_ + DRow, false);
}

// ---- hit testing ----

TGridColumn* TCustomCoolGrid::CardRowColumn(Integer Row) {
    TStaticSet* set = CardSet();
    if (!planeView_ || !set || !dataLink_->Active() || Row < 0 ||
        Row + drawInfo_.TopOffset >= dataLink_->RecordCount())
        return nullptr;
    const Integer saved = dataLink_->ActiveRecord();
    // Reading the card row means making it active for a moment; the scope exit returns the link to
    // its record on each path, also if a field access throws.
    TScopeExit restore([&] { dataLink_->SetActiveRecord(saved); });
    dataLink_->SetActiveRecord(Row + drawInfo_.TopOffset);
    TField* f = set->FieldByName("Value");
    return f->IsNull() ? nullptr : PlaneColumn(f->AsInteger());
}

TGridButton TCustomCoolGrid::ButtonAt(TPoint Point) {
    for (Integer b = 1; b <= 11; ++b)
        if (drawInfo_.Buttons[b].Visible && InRect(drawInfo_.Buttons[b].Rect, Point))
            return TGridButton(b);
    return gbNone;
}

// The order of the tests decides where areas overlap: a button wins over the sector it lies in,
// and the title counts as a plane title when the normal title test did not take it.
TDrawSector TCustomCoolGrid::DrawSectorAt(TPoint Point) {
    const TGridDrawInfo& d = drawInfo_;
    if (ButtonAt(Point) != gbNone) return TDrawSector::dsButtons;
    if (InRect(d.Indicator.Rect, Point)) return TDrawSector::dsIndicator;
    if (options_.Contains(goTitles) && InRect(d.Title.Rect, Point)) return TDrawSector::dsTitle;
    if (options_.Contains(goFixedRows) &&
        (InRect(d.TopFixedRows.Rect, Point) || InRect(d.BottomFixedRows.Rect, Point)))
        return TDrawSector::dsFixedRows;
    if (planeView_ && InRect(d.Title.Rect, Point)) return TDrawSector::dsPlaneTitle;
    if (InRect(d.Datum.Rect, Point)) return TDrawSector::dsDatum;
    if (InRect(d.Marker.Rect, Point)) return TDrawSector::dsMarker;
    if (options_.Contains(goBottomTitles) && InRect(d.BottomTitle.Rect, Point))
        return TDrawSector::dsBottomTitle;
    if (InRect(d.RightSpace.Rect, Point) || InRect(d.BottomSpace.Rect, Point))
        return TDrawSector::dsEmptySpace;
    if (InRect(d.GroupRegion.Rect, Point)) return TDrawSector::dsGroupRegion;
    return TDrawSector::dsOutOfBounds;
}

bool TCustomCoolGrid::GetPointInfo(TPointInfo& Info, TPoint Point) {
    CalcDrawInfo();
    const TGridDrawInfo& d = drawInfo_;
    // The fields start from their defaults, and code below relies on Row being negative until a
    // title or fixed row is hit.
    Info = TPointInfo{};
    Info.Sector = DrawSectorAt(Point);
    Info.ScrollKind = Point.Y < d.Datum.Rect.Top       ? TScrollKind::skUpData
                      : Point.Y >= d.Datum.Rect.Bottom ? TScrollKind::skDownData
                                                       : TScrollKind::skInScope;
    TGridColumn* col = ChainColumnAt(d, Point.X);
    const Integer colIndex = col ? col->GetIndex() : -1;
    // Takes the first row whose lower edge is at or below Y. With tops 20, 40, 60, Y 40 gives row
    // 0, 41 gives row 1 and 70 gives 2, the last top, so callers must check that a row really
    // follows.
    auto rowAt = [&d](Integer Y) {
        const auto& tops = d.RowTops;
        for (size_t i = 0; i < tops.size(); ++i)
            if (i + 1 == tops.size() || tops[i + 1] >= Y) return Integer(i);
        return Integer(-1);
    };
    switch (Info.Sector) {
        case TDrawSector::dsDatum: {
            Info.Col = colIndex;
            Info.Row = rowAt(Point.Y);
            if (col && Info.Row >= 0 && size_t(Info.Row) + 1 < d.RowTops.size()) {
                TRect box{col->DrawnRect.Left, d.RowTops[size_t(Info.Row)],
                          col->DrawnRect.Left + 16, d.RowTops[size_t(Info.Row) + 1]};
                if (planeView_ && col->GetIndex() == 0) {
                    // The title column's box sits after the row's indent and is 20 high; its
                    // upper half is told apart (the check box above the collapse box).
                    Integer level = 0;
                    if (TGridColumn* user = CardRowColumn(Info.Row)) level = user->Title()->Level();
                    // Each title level shifts the box by 10 pixels, so at level 2 it starts 20
                    // pixels further right.
                    OffsetBy(box, 10 * level, 0);
                    box.Bottom = box.Top + 20;
                    TRect upper = box;
                    upper.Bottom -= box.Height() / 2;
                    Info.UpperHalf = InRect(upper, Point);
                }
                Info.Part = InRect(box, Point) ? 1 : 0;
            }
            break;
        }
        case TDrawSector::dsIndicator:
        case TDrawSector::dsMarker:
            // In these two sectors Col carries the row: -1 beside the title, VisibleRows() below
            // the data, otherwise the row under the point.
            if (Point.Y >= d.Title.TopLeft.Y && Point.Y <= d.Title.BottomRight.Y)
                Info.Col = -1;
            else if (Point.Y >= d.Datum.BottomRight.Y && Point.Y <= d.BottomSpace.BottomRight.Y)
                Info.Col = VisibleRows();
            else
                Info.Col = rowAt(Point.Y);
            if (Info.Sector == TDrawSector::dsIndicator) Info.Row = 0;
            break;
        case TDrawSector::dsTitle: {
            Info.Col = colIndex;
            // For each drawn column the title is tested first and then its parents upwards. Row
            // receives the index of the title's column, which for a parent title differs from Col.
            for (TGridColumn* c = d.FirstChainColumn; c && Info.Row < 0; c = c->NextChainColumn)
                for (TColumnTitle* t = c->Title(); t; t = t->ParentTitle)
                    if (InRect(t->TitleRect, Point)) {
                        Info.Row = t->Column()->GetIndex();
                        break;
                    }
            if (Info.Row < 0) break;
            TColumnTitle* t = columns_->GetColumn(Info.Row)->Title();
            const TRect& tr = t->TitleRect;
            const bool vertical = t->VerticalText();
            // The box is 12 by 10 pixels, or 10 by 12 for vertical text. A collapse box takes this
            // first place and pushes the mark box one place on, right or down.
            TRect mark{tr.Left, tr.Top, tr.Left + (vertical ? 10 : 12),
                       tr.Top + (vertical ? 12 : 10)};
            Byte part = Byte(TTitlePointMouse::tpmNone);
            if (t->HasChildren && !t->Options().Contains(toNotCollapsable)) {
                if (InRect(mark, Point))
                    part = Byte(TTitlePointMouse::tpmPlusMinus);
                else if (vertical)
                    OffsetBy(mark, 10, 0);
                else
                    OffsetBy(mark, 0, 10);
            }
            // The parts are tried in turn and the first hit stays, so where they overlap in a
            // small title the filter area comes last.
            if (part == 0 && t->Options().Contains(toMarkable) && InRect(mark, Point))
                part = Byte(TTitlePointMouse::tpmOverMark);
            if (part == 0 && t->GetIsFilterable()) {
                TRect filter = vertical ? TRect{tr.Left, tr.Bottom - 11, tr.Right, tr.Bottom}
                                        : TRect{tr.Right - 10, tr.Top, tr.Right, tr.Bottom};
                if (InRect(filter, Point)) part = Byte(TTitlePointMouse::tpmOnFilter);
            }
            Info.Part = part;
            break;
        }
        case TDrawSector::dsEmptySpace:
            Info.Col = -1;
            break;
        case TDrawSector::dsButtons:
            Info.ScrollKind = TScrollKind::skInScope;
            Info.Button = ButtonAt(Point);
            break;
        case TDrawSector::dsGroupRegion: {
            const Integer n = groupedColumns_->Count();
            const Integer dx = Point.X - d.GroupRegion.Rect.Left;
            // Groups are laid out 110 pixels apart. Col is the nearest gap for dropping and Row
            // the group hit, or -1 in the first 10 pixels of a slot. For dx 70 with one group, Col
            // is 120 / 110 = 1 and Row is 0.
            Info.Col = std::min<Integer>((dx + 50) / 110, n);
            Info.Row = (dx % 110 > 9 && dx / 110 < n) ? dx / 110 : -1;
            break;
        }
        case TDrawSector::dsFixedRows: {
            Info.Col = colIndex;
            if (!col) break;
            const Integer h = DefaultFixedRowHeight();
            Integer slots[2] = {0, 0};
            for (Integer i = 0; i < col->FixedRows()->Count(); ++i) {
                TColumnFixedRow* fr = col->FixedRows()->GetColumnFixedRow(i);
                const bool top = fr->Position() == rpTop;
                // Top and bottom rows are counted apart, each stacked from its own area. In the
                // order top, bottom, top the third row has k = 1 and lies one height below the
                // first.
                const Integer k = slots[top ? 0 : 1]++;
                const Integer y0 =
                    (top ? d.TopFixedRows.Rect.Top : d.BottomFixedRows.Rect.Top) + k * h;
                TRect r{col->DrawnRect.Left - 1, y0, col->DrawnRect.Right, y0 + h};
                if (InRect(r, Point)) {
                    Info.Row = i;
                    break;
                }
            }
            break;
        }
        case TDrawSector::dsBottomTitle:
        case TDrawSector::dsPlaneTitle:
            Info.Col = colIndex;
            break;
        default:
            break;
    }
    return Info.Sector != TDrawSector::dsOutOfBounds;
}

// ---- timers ----

void TCustomCoolGrid::StartTimers(std::initializer_list<Byte> Ids) {
    if (!HandleAllocated()) return;
    for (Byte id : Ids) {
        // A timer already running is left alone, as SetTimer with the same id would start its
        // interval anew. Ids above 3 have no slot and are ignored.
        if (id > 3 || timerActive_[id]) continue;
        SetTimer(WindowHandle(), id, TimeOut[id], nullptr);
        timerActive_[id] = true;
    }
}

void TCustomCoolGrid::StopTimers(std::initializer_list<Byte> Ids) {
    if (!HandleAllocated()) return;
    for (Byte id : Ids) {
        if (id > 3 || !timerActive_[id]) continue;
        KillTimer(WindowHandle(), id);
        timerActive_[id] = false;
    }
}

void TCustomCoolGrid::KillTimers() {
    // Without a window there is nothing to kill, and the flags stay as they are; so this has to
    // run while the handle still exists.
    if (!HandleAllocated()) return;
    for (Byte id = 0; id < 4; ++id)
        if (timerActive_[id]) {
            KillTimer(WindowHandle(), id);
            timerActive_[id] = false;
        }
}

// ---- the union of cells ----

void TCustomCoolGrid::PrepareUnionColumns(Integer Row) {
    // Old unions are cleared first, so columns the handler does not join stay single. In the
    // rotated view and without a handler none are set.
    TCoolGridColumns* cols = GetActiveColumns();
    for (Integer i = 0; i < cols->GetCount(); ++i) cols->GetColumn(i)->RefColumn = nullptr;
    if (!OnUnionColumns || planeView_) return;
    TUnionProc proc = [this](Integer From, Integer To) { UnionProc(From, To); };
    // A negative row means the record that is active now; RowHeightOf relies on this while it
    // walks the records.
    if (Row < 0) {
        OnUnionColumns(this, proc);
        return;
    }
    const Integer saved = dataLink_->ActiveRecord();
    TScopeExit restore([&] { dataLink_->SetActiveRecord(saved); });
    // The handler reads the fields of the active record, so the wanted row is made active for the
    // call and the old one restored afterwards.
    dataLink_->SetActiveRecord(Row + drawInfo_.TopOffset);
    OnUnionColumns(this, proc);
}

void TCustomCoolGrid::UnionProc(Integer FromIndex, Integer ToIndex) {
    TCoolGridColumns* cols = GetActiveColumns();
    // An invalid range from the handler is ignored as a whole.
    if (ToIndex < FromIndex || FromIndex < 0 || ToIndex >= cols->GetCount()) return;
    // The first column refers to itself too, so a RefColumn that is set marks each member of a
    // union. Joining 2 to 4 makes columns 2, 3 and 4 refer to column 2.
    for (Integer i = FromIndex; i <= ToIndex; ++i)
        cols->GetColumn(i)->RefColumn = cols->GetColumn(FromIndex);
}
