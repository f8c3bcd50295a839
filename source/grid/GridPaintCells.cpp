// The grid's data painting: the paint order, the rows with their grid lines and cell state
// bits, the cells themselves (colours, check boxes, text), the empty space, the per-row draw
// cache and the invalidation helpers; and the measuring of column widths.
#include <cmath>

#include "controls/BtnEdit.h"
#include "controls/ExtPrint.h"
#include "grid/CoolGrid.h"
#include "grid/GridShared.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/gui/WindowDC.h"
#include "platform/os/MessageLoop.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// Cell state bits.
constexpr Integer csFocusCell = 0x1, csSelected = 0x2, csFixed = 0x4, csFirstRow = 0x8,
                  csLastRow = 0x10, csCurrentRow = 0x20, csFirstColumn = 0x40, csLastColumn = 0x80,
                  csGridFocused = 0x100, csRowTint = 0x800;

// At most this many characters of a cell's text are measured and drawn.
constexpr size_t MaxDrawnText = 1000;

// The bluish shade of the current row in a row-select grid: red and green give up to 65
// between them, blue takes what they gave.
TColor RowTint(TColor Color) {
    // Symbolic system colours have to be resolved before they can be split into channels. White
    // (255, 255, 255) loses 26 of red, leaving 39 to give; half of that rounds to 20 of green, and
    // the last 19 find no room in blue, so the result is (229, 235, 255). Mid grey (128, 128, 128)
    // becomes (102, 108, 147). Black has nothing to give up, so blue takes the whole 65.
    const COLORREF c = ColorToRGB(Color);
    Integer r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    Integer allowance = 65;
    const Integer r1 = Integer(std::nearbyint(0.4 * allowance));
    const Integer lostR = std::min(r1, r);
    r -= lostR;
    allowance -= lostR;
    const Integer g1 = Integer(std::nearbyint(0.5 * allowance));
    const Integer lostG = std::min(g1, g);
    g -= lostG;
    allowance -= lostG;
    b += std::min(allowance, 255 - b);
    return TColor(RGB(r, g, b));
}

// Measures with the font selected in DC at the moment, so the caller must select the right one
// first.
Integer TextWidthOf(HDC DC, const AnsiString& Text) {
    SIZE s{};
    GetTextExtentPoint32(DC, Text.c_str(), int(Text.size()), &s);
    return s.cx;
}

}  // namespace

// ---- the paint order ----

void TCustomCoolGrid::Paint() {
    // The steps below read the rectangles and the column chain worked out here, and draw on
    // paintDC_, which InitCanvas must have set.
    CalcDrawInfo();
    DrawShape();
    DrawIndicator();
    DrawGroupRegion();
    DrawTitle();
    DrawMarker();
    // Must follow DrawTitle, which also rules the vertical column lines through the data area: a
    // union's wide cell then paints over the lines it spans.
    DrawRows();
    DrawEmptySpace();
    // Fixed rows and footers at the bottom lie inside the bottom space, so they are drawn after
    // it; the other way round the fill would wipe them out.
    DrawFixedRows();
    DrawBottomTitle();
}

void TCustomCoolGrid::Repaint() {
    // The cache goes even when there is no window yet, so a later first paint does not start from
    // old entries.
    ClearDrawInfoCache(-1, -1);
    if (!HandleAllocated()) return;
    InvalidateRect(WindowHandle(), nullptr, false);
    // Paints at once instead of waiting for the message loop to get to the paint message.
    UpdateWindow(WindowHandle());
}

void TCustomCoolGrid::DrawRows() {
    TGridDrawInfo& d = drawInfo_;
    if (!d.Datum.Visible) return;
    HDC dc = paintDC_;
    HGDIOBJ oldPen = SelectObject(dc, GridLinePen);
    // The loop walks the data link through the shown records so that each row reads its own
    // values. The guard puts the user's record and row back on the way out, also when a host event
    // throws.
    const Integer savedRecord = dataLink_->ActiveRecord();
    const Integer savedRow = currentRow_;
    TScopeExit restore([&] {
        dataLink_->SetActiveRecord(savedRecord);
        currentRow_ = savedRow;
        SelectObject(dc, oldPen);
    });
    TRect row = d.Datum.Rect;
    const Integer n = d.RowCount;
    TCoolGridColumns* cols = columns_;
    for (Integer i = 0; i < n; ++i) {
        // A single row counts as the first and does not get csLastRow.
        Integer rowFlags = i == 0 ? csFirstRow : (i == n - 1 ? csLastRow : 0);
        if (i == currentRow_) rowFlags |= csCurrentRow;
        if (hasFocus_) rowFlags |= csGridFocused;
        dataLink_->SetActiveRecord(d.TopOffset + i);
        // Comes after the switch to the row's record and before the RefColumn reads below; keep
        // that order.
        PrepareUnionColumns(-1);
        // When the selected column belongs to a union, the focus goes to the union's head. With
        // column 4 selected and column 3 as its head, focusIndex is 3, and the members of that
        // union match through headIndex.
        Integer focusIndex = selectedIndex_;
        if (selectedIndex_ >= 0 && selectedIndex_ < cols->GetCount())
            if (TGridColumn* head = cols->GetColumn(selectedIndex_)->RefColumn)
                focusIndex = head->GetIndex();
        row.Bottom = row.Top + GetRowHeight();
        // The line takes the last pixel row of the row above, whose cells have already been filled
        // over it, so it can't be drawn earlier. With a first row at 20 and a height of 18, cells
        // fill y 20 to 38 and this line lands on y 37.
        if (i > 0) {
            MoveToEx(dc, row.Left, row.Top - 1, nullptr);
            LineTo(dc, row.Right, row.Top - 1);
        }
        const bool tint = i == currentRow_ && options_.Contains(goRowSelect) && n > 1;
        // The bookmark is needed for one test and handed back straight away, before host code can
        // run in the cell drawing.
        Pointer mark = bookmarks_ ? CurrentBookmark() : nullptr;
        const bool selected = mark && IsBookmarkSelected(mark);
        DropBookmark(mark);
        for (TGridColumn* c = d.FirstChainColumn; c; c = c->NextChainColumn) {
            Integer flags = rowFlags;
            const Integer index = c->GetIndex();
            const Integer headIndex = c->RefColumn ? c->RefColumn->GetIndex() : index;
            if (i == currentRow_ && (index == focusIndex || headIndex == focusIndex))
                flags |= csFocusCell;
            // A selected row keeps its selection colours even when it is also the current row, so
            // the tint is the second choice.
            if (selected)
                flags |= csSelected;
            else if (tint)
                flags |= csRowTint;
            if (c->GetFixed()) flags |= csFixed;
            if (c == d.FirstChainColumn) flags |= csFirstColumn;
            if (c == d.LastChainColumn) flags |= csLastColumn;
            // Draw widens a union's cell over its members, and the loop after it steps past the
            // following ones so that they don't paint over it. Members are skipped as long as they
            // stand next to each other in the chain.
            c->Draw(canvas_.get(), dc, flags, row);
            // The union's cell covers its following members.
            if (TGridColumn* head = c->RefColumn)
                while (c->NextChainColumn && c->NextChainColumn->RefColumn == head)
                    c = c->NextChainColumn;
        }
        row.Top = row.Bottom;
    }
}

void TCustomCoolGrid::DrawEmptySpace() {
    const TGridDrawInfo& d = drawInfo_;
    HDC dc = paintDC_;
    TBrush* brush = canvas_->Brush();
    // The canvas brush is shared with the cell drawing, so the pattern must not stay in it after
    // this method.
    TScopeExit reset([brush] { brush->SetBitmap(nullptr); });
    if (!spacePattern_->Empty())
        brush->SetBitmap(spacePattern_.get());
    else {
        brush->SetStyle(bsSolid);
        brush->SetColor(backColor_);
    }
    // DrawEdge wants a writable rectangle, hence the copy.
    auto edge = [dc](TRect R, UINT Flags) { DrawEdge(dc, &R, BDR_SUNKENOUTER, Flags); };
    // The two spaces form an L around the data. Their edges are left out where they meet, so the
    // sunken frame follows the outer outline of the L.
    const TDrawSectorInfo& rs = d.RightSpace;
    const TDrawSectorInfo& bs = d.BottomSpace;
    {
        const TRect& r = rs.Rect;
        edge(r, BF_TOP | BF_RIGHT);
        if (r.Width() > 1) {
            TRect left = r;
            if (bs.Visible) left.Top += 1;
            edge(left, BF_LEFT);
        }
        if (r.Width() > 2 && rs.Visible) {
            // Reaches one pixel below its own rectangle to close the seam with the bottom space.
            // If the data ends at y 200, this fill goes down to 201, the bottom space's rectangle
            // starts at 201 and its own fill at 202.
            TRect inside{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom + 1};
            FillRect(dc, &inside, brush->Handle());
        }
    }
    {
        const TRect& r = bs.Rect;
        if (r.Height() > 1) {
            TRect top = r;
            // The top edge stops where the right space begins, because the two areas are open to
            // each other there.
            if (rs.Visible) top.Right = rs.Rect.Left;
            edge(top, BF_TOP | BF_LEFT);
        }
        edge(r, BF_BOTTOM | BF_RIGHT);
        if (r.Height() > 2 && bs.Visible) {
            TRect inside = r;
            InflateBy(inside, -1, -1);
            FillRect(dc, &inside, brush->Handle());
        }
    }
}

// ---- invalidation ----

void TCustomCoolGrid::InvalidateCol(TGridColumn* Col) {
    if (!HandleAllocated() || !Col || Col->GetIndex() < 0 || Col->GetHidden()) return;
    // DrawnRect comes from the layout, so that is brought up to date first. It starts in the title
    // band, so the column's title is repainted along with its data cells.
    CalcDrawInfo();
    TRect r = Col->DrawnRect;
    r.Bottom = drawInfo_.Datum.Rect.Bottom;
    InvalidateRect(WindowHandle(), &r, false);
}

void TCustomCoolGrid::InvalidateTitle(TGridColumn* Col) {
    if (!HandleAllocated() || !Col || Col->GetIndex() < 0) return;
    CalcDrawInfo();
    // TitleRect is set while titles are painted, not by CalcDrawInfo, so the area marked is where
    // the title was last drawn.
    InvalidateRect(WindowHandle(), &Col->Title()->TitleRect, false);
}

void TCustomCoolGrid::InvalidateRow(Integer Row) {
    if (!HandleAllocated()) return;
    const TRect r = GetRowBounds(Row);
    InvalidateRect(WindowHandle(), &r, false);
}

void TCustomCoolGrid::InvalidateSector(TDrawSector Sector) {
    if (!HandleAllocated()) return;
    // Uses the rectangles of the last CalcDrawInfo without a new layout. Sectors not listed here
    // are ignored.
    const TRect* r = nullptr;
    switch (Sector) {
        case TDrawSector::dsDatum:
            r = &drawInfo_.Datum.Rect;
            break;
        case TDrawSector::dsIndicator:
            r = &drawInfo_.Indicator.Rect;
            break;
        case TDrawSector::dsTitle:
            r = &drawInfo_.Title.Rect;
            break;
        case TDrawSector::dsMarker:
            r = &drawInfo_.Marker.Rect;
            break;
        default:
            return;
    }
    InvalidateRect(WindowHandle(), r, false);
}

void TCustomCoolGrid::InvalidateButton(TGridButton Button) {
    // gbNone has to be turned away first, since the button serves as an index into Buttons.
    if (!HandleAllocated() || Button == gbNone) return;
    InvalidateRect(WindowHandle(), &drawInfo_.Buttons[Integer(Button)].Rect, false);
}

void TCustomCoolGrid::ClearDrawInfoCache(Integer Col, Integer Row) {
    // A Row of -1 stands for the whole cache of a column, and a negative Col for all the columns:
    // (-1, 2) drops the third row everywhere, (4, -1) drops column 4 completely. Other values out
    // of range do nothing.
    if (Row < -1 || Row >= bufferRows_) return;
    TCoolGridColumns* cols = columns_;
    auto clear = [Row](TGridColumn* c) {
        if (Row < 0) {
            for (TDrawCacheEntry& e : c->DrawCache) e.Valid = false;
        } else if (size_t(Row) < c->DrawCache.size()) {
            // The size is tested because a column's cache can be shorter than the number of
            // buffered rows. Entries are marked stale and keep their storage.
            c->DrawCache[size_t(Row)].Valid = false;
        }
    };
    if (Col < 0) {
        for (Integer i = 0; i < cols->GetCount(); ++i) clear(cols->GetColumn(i));
    } else if (Col < cols->GetCount()) {
        clear(cols->GetColumn(Col));
    }
}

// ---- cells ----

void TGridColumn::Draw(TCanvas* Canvas, HDC DC, Integer State, const TRect& Rect) {
    // Sides come from the column's layout and top and bottom from the row, with one pixel more
    // below, which the next row's grid line then overdraws.
    TRect r{DrawnRect.Left, Rect.Top, DrawnRect.Right, Rect.Bottom + 1};
    TCellDrawInfo info;
    info.State = State;
    GetRefColumn()->CheckDrawInfo(&info);
    if (RefColumn && grid_) {
        const TGridDrawInfo& d = grid_->DrawInfo();
        TGridColumn* last = this;
        while (last->NextChainColumn && last->NextChainColumn->RefColumn)
            last = last->NextChainColumn;
        // A union that runs past the last fitting column is cut at the edge of the data area.
        r.Right = std::min<Integer>(last->DrawnRect.Right, d.Datum.Rect.Right);
    }
    // The brush fills the check box strip and empty cells, and its colour is the background of
    // plain text. It must therefore be set before DrawCheckBox and DrawText run.
    TBrush* brush = Canvas->Brush();
    if ((State & csFocusCell) && (State & csGridFocused))
        brush->SetColor(clHighlight);
    else if (State & csSelected)
        brush->SetColor(clBlack);
    else
        brush->SetColor((State & csRowTint) ? RowTint(info.Color) : info.Color);
    const Integer box = info.ShowCheckBox ? DrawCheckBox(Canvas, DC, r, &info) : 0;
    // The edge is drawn after the check box so that it frames the whole cell; the rectangle then
    // shrinks so that the text fill leaves the edge standing.
    if (State & csFixed) {
        DrawEdge(DC, &r, BDR_SUNKENOUTER, BF_BOTTOM | BF_RIGHT);
        r.Bottom -= 1;
        r.Right -= 1;
    }
    r.Left += box;
    if (grid_)
        if (TDataSet* linked = grid_->GetActiveDataSet())
            if (linked->Active() && linked->UpdateStatus() == usDeleted) {
                TFontStyles st = info.Font->Style();
                st << fsStrikeOut;
                info.Font->SetStyle(st);
            }
    DrawText(Canvas, DC, r, &info);
}

Integer TGridColumn::DrawCheckBox(TCanvas* Canvas, HDC DC, const TRect& Rect, PCellDrawInfo Info) {
    TRect box{Rect.Left, Rect.Top, Rect.Left + 16, Rect.Bottom};
    FillRect(DC, &box, Canvas->Brush()->Handle());
    box.Left += 2;
    // Trims top and bottom evenly to at most 13 pixels. A height of 19 goes to 17, 15, 13; a
    // height of 18 ends at 12 and gets one pixel back below, so both boxes come out 13 high.
    while (box.Height() > 13) {
        box.Top += 1;
        box.Bottom -= 1;
    }
    if (box.Height() == 12) box.Top -= 1;
    TColor color = clDefault;
    if (editStyle_.Contains(ebsColorBox))
        color = OnCheckBoxColor ? OnCheckBoxColor(this) : RGBTextToColor(Info->Text);
    DrawMultiCheck(DC, box, TMultiCheckState(Info->CheckState), color);
    // The strip is 16 wide: a 14 pixel box and the 2 pixels on its left. Draw moves the text right
    // by this amount.
    return box.Width() + 2;
}

void TGridColumn::DrawText(TCanvas* Canvas, HDC DC, const TRect& Rect, PCellDrawInfo Info) {
    TBrush* brush = Canvas->Brush();
    if (Info->Text.empty()) {
        FillRect(DC, &Rect, brush->Handle());
        return;
    }
    HGDIOBJ oldFont = SelectObject(DC, Info->Font->Handle());
    TScopeExit font([&] { SelectObject(DC, oldFont); });
    const Integer state = Info->State;
    TColor text, back;
    AnsiString before = Info->Text, match, after;
    bool split = false;
    if (!(state & csFocusCell)) {
        if (state & csSelected) {
            text = clWhite;
            back = clBlack;
        } else {
            text = Info->Font->Color();
            back = brush->Color();
        }
    } else if (state & csGridFocused) {
        // The position is found in upper-cased copies but cuts the original text, so it relies on
        // upper-casing keeping each character in its place. Searching "BIRD" in "Blackbird" gives
        // at = 5, "Black" before, "bird" as the match and nothing after.
        const AnsiString upperText = AnsiUpperCase(Info->Text);
        const auto at =
            SearchString.empty() ? AnsiString::npos : upperText.find(AnsiUpperCase(SearchString));
        if (at != AnsiString::npos) {
            split = true;
            before = Info->Text.substr(0, at);
            match = Info->Text.substr(at, SearchString.size());
            after = Info->Text.substr(at + SearchString.size());
            // The pair is reversed for the parts around the match; the loop at the end swaps it
            // again, so the match itself stands out in normal selection colours.
            text = clHighlight;
            back = clHighlightText;
        } else {
            text = clHighlightText;
            back = clHighlight;
        }
    } else {
        text = clInactiveCaptionText;
        back = clInactiveCaption;
    }
    SetTextColor(DC, ColorToRGB(text));
    SetBkColor(DC, ColorToRGB(back));
    SetBkMode(DC, OPAQUE);
    TRect r = Rect;
    if (wordWrap_) {
        // The background is filled here and the text drawn transparent, because wrapped lines
        // don't cover the cell. The canvas brush won't do: it can differ from back, as in a search
        // match.
        HBRUSH b = CreateSolidBrush(ColorToRGB(back));
        FillRect(DC, &r, b);
        DeleteObject(b);
        if (Info->Alignment == taLeftJustify) r.Left += 2;
        if (Info->Alignment == taRightJustify) r.Right -= 3;
        r.Top += 1;
        if (GetFixed()) r.Bottom += 1;
        r.Right -= 2;
        TListTextInfo lt;
        // The text wraps 5 pixels short of the column, or 28 with a check box: a width of 120
        // leaves 115 or 92.
        lt.WrapWidth = Width() - (Info->ShowCheckBox ? 28 : 5);
        if (split) lt.Highlight = match;
        const THorzAlignment horz = Info->Alignment == taRightJustify ? alHorzRight
                                    : Info->Alignment == taCenter     ? alHorzCenter
                                                                      : alHorzLeft;
        SetBkMode(DC, TRANSPARENT);
        DrawListTextEx(DC, Info->Text, nullptr, r, false, horz, alVertTop, &lt);
        return;
    }
    AnsiString shown = Info->Text;
    // Keeps the part the alignment would show: the end, the middle or the start. Of 1500 centred
    // characters, 250 to 1249 remain.
    if (shown.size() > MaxDrawnText) {
        if (Info->Alignment == taRightJustify)
            shown = shown.substr(shown.size() - MaxDrawnText);
        else if (Info->Alignment == taCenter)
            shown = shown.substr(shown.size() / 2 - MaxDrawnText / 2, MaxDrawnText);
        else
            shown = shown.substr(0, MaxDrawnText);
        if (split) {
            // The search split is made again over the text that is drawn.
            const auto at = AnsiUpperCase(shown).find(AnsiUpperCase(SearchString));
            split = at != AnsiString::npos;
            if (split) {
                before = shown.substr(0, at);
                match = shown.substr(at, SearchString.size());
                after = shown.substr(at + SearchString.size());
            } else {
                // The match fell in the part cut off, so the cell goes back to the ordinary focus
                // colours.
                SetTextColor(DC, ColorToRGB(clHighlightText));
                SetBkColor(DC, ColorToRGB(clHighlight));
            }
        }
    }
    // In a cell 100 wide, a 40 pixel text starts at 57 when right-aligned, at 30 when centred and
    // at 2 otherwise. One of 150 right-aligned starts at -53, so its end stays in view.
    const Integer tw = TextWidthOf(DC, shown);
    Integer x;
    if (Info->Alignment == taRightJustify)
        x = r.Width() - tw - 3;
    else if (Info->Alignment == taCenter)
        x = (r.Width() - tw) / 2;
    else
        x = 2;
    x += r.Left;
    const Integer y = r.Top + 1;
    if (!split) {
        // ETO_OPAQUE paints the whole cell in the background colour together with the text, so no
        // separate fill is needed.
        ExtTextOut(DC, x, y, ETO_CLIPPED | ETO_OPAQUE, &r, shown.c_str(), UINT(shown.size()),
                   nullptr);
        return;
    }
    // The part before fills the whole cell; the match (colours swapped) and the part after
    // each fill from their own x on.
    const std::pair<const AnsiString*, bool> parts[] = {
        {&before, false}, {&match, true}, {&after, false}};
    for (const auto& [part, swapped] : parts) {
        // An x left of the cell is held at its edge. The last part matters even when empty: its
        // fill takes back the rest of the cell from the match's colour.
        const TRect clip{part == &before ? r.Left : std::max<Integer>(x, r.Left), r.Top, r.Right,
                         r.Bottom};
        SetTextColor(DC, ColorToRGB(swapped ? back : text));
        SetBkColor(DC, ColorToRGB(swapped ? text : back));
        ExtTextOut(DC, x, y, ETO_CLIPPED | ETO_OPAQUE, &clip, part->c_str(), UINT(part->size()),
                   nullptr);
        x += TextWidthOf(DC, *part);
    }
}

// ---- widths ----

Integer TGridColumn::DefaultWidth() const {
    TField* f = Field();
    if (!f || !grid_ || !grid_->HandleAllocated()) return 64;
    // Worked out once and kept; zero means not measured yet.
    if (defaultWidth_ != 0) return defaultWidth_;
    HDC dc = GetDC(nullptr);
    TScopeExit release([dc] { ReleaseDC(nullptr, dc); });
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    TScopeExit font([&] { SelectObject(dc, old); });
    Integer w;
    if (!f->EditMask().empty()) {
        // Only the pattern before the first semicolon is measured, as the rest holds mask
        // settings. A mask without one is taken whole.
        const AnsiString mask = f->EditMask().substr(0, f->EditMask().find(';'));
        w = TextWidthOf(dc, mask) + 20;
    } else {
        const bool digits = dynamic_cast<TNumericField*>(f) || f->DataType() == ftDate ||
                            f->DataType() == ftTime || f->DataType() == ftDateTime;
        const AnsiString sample = digits ? AnsiString("0") : AnsiString(1, CharSample[0]);
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        // The overhang is counted once instead of per character. Ten characters of 7 pixels with
        // an overhang of 1 give 10 * 6 + 1 + 4 = 65.
        w = f->DisplayWidth() * (TextWidthOf(dc, sample) - tm.tmOverhang) + tm.tmOverhang + 4;
    }
    w = std::min<Integer>(
        w, (grid_->ClientWidth() - grid_->GetIndicatorSize() - grid_->GetMarkerSize()) * 2 / 3);
    // The lower limit is applied last, so it wins in a very narrow grid. It also matches the
    // layout in CalcDrawInfo, which stops at a column narrower than 18.
    defaultWidth_ = std::max<Integer>(w, 18);
    return defaultWidth_;
}

Integer TGridColumn::BestWidth(const AnsiString& Text) {
    // The in-place editor's buttons are as wide as a button edit's (the scroll bar's width).
    const Integer button = std::max(7, GetSystemMetrics(SM_CXVSCROLL));
    Integer w = 6;
    for (TEditorButtonStyle s : {ebsCheck, ebsPickList, ebsEllipsis, ebsUpDown})
        if (editStyle_.Contains(s)) w += button;
    // Wrapped text has no single best width, so it isn't measured; the column keeps at least its
    // present width.
    if (wordWrap_) return std::max<Integer>(std::max(3 * w, Width()), 18);
    if (grid_ && grid_->HandleAllocated()) {
        HDC dc = GetDC(grid_->WindowHandle());
        HGDIOBJ old = SelectObject(dc, Font()->Handle());
        w += TextWidthOf(dc, Text);
        SelectObject(dc, old);
        ReleaseDC(grid_->WindowHandle(), dc);
    }
    return std::max<Integer>(w, 18);
}

Integer TColumnTitle::GetBestWidth() {
    TCustomCoolGrid* g = column_ ? column_->Grid() : nullptr;
    if (!g || !g->HandleAllocated()) return column_ ? column_->Width() : 64;
    // Reserves what the title painting will use: 12 pixels more for a mark or collapse box, then
    // the sort sign and the title's image.
    Integer start =
        (options_.Contains(toMarkable) || (HasChildren && !options_.Contains(toNotCollapsable)))
            ? 20
            : 8;
    TCustomImageList* images = g->RecordImages();
    if (options_.Contains(toSortable))
        start += (g->OnGetTitleImageIndex && images) ? images->Width() + 1 : 12;
    if (imageIndex_ != -1 && images) start += images->Width() + 1;
    HDC dc = GetDC(g->WindowHandle());
    TScopeExit release([&] { ReleaseDC(g->WindowHandle(), dc); });
    HGDIOBJ old = SelectObject(dc, GetFontHandle());
    const Integer text = AdjustTextWidth(dc, g->GetTitleSize() - 5, 18, 0, Caption());
    SelectObject(dc, old);
    Integer w = text + start + 8;
    // The 8 just added is the filter button's place. A markable, sortable title without images and
    // with 50 pixels of text needs 50 + 32 + 8 = 90, or 82 when it can't be filtered.
    if (!GetIsFilterable()) w -= 8;
    return std::max<Integer>(w, 18);
}
