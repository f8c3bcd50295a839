// The grid's draw info (the client area cut into sectors and the draw chain of columns) and
// the painting of everything around the data cells: the outline, the indicator and marker
// columns, the group region, the multi-level title band, the footers and the fixed rows.
#include "controls/BtnEdit.h"
#include "controls/ExtPrint.h"
#include "controls/Maps.h"
#include "controls/zvGraph.h"
#include "grid/CoolGrid.h"
#include "grid/GridShared.h"
#include "platform/db/DataSet.h"
#include "platform/gui/ImageList.h"
#include "platform/gui/WindowDC.h"
#include "platform/os/MessageLoop.h"
#include "platform/rtl/ScopeExit.h"
#include "relation/Statics.h"

namespace {

TRect RectOfPoints(TPoint A, TPoint B) {
    return TRect{A.X, A.Y, B.X, B.Y};
}

bool NotEmpty(const TRect& R) {
    return R.Left < R.Right && R.Top < R.Bottom;
}

void FillColor(HDC DC, const TRect& R, TColor Color) {
    HBRUSH b = CreateSolidBrush(ColorToRGB(Color));
    FillRect(DC, &R, b);
    DeleteObject(b);
}

// R is taken by value because DrawEdge wants a writable rectangle.
void Edge(HDC DC, TRect R, UINT EdgeKind, UINT Flags = BF_RECT) {
    DrawEdge(DC, &R, EdgeKind, Flags);
}

UINT BorderEdge(TTitleBorderStyle Style) {
    switch (Style) {
        case tbsSunkenOuter:
            return BDR_SUNKENOUTER;
        case tbsRaisedInner:
            return BDR_RAISEDINNER;
        case tbsRaised:
            return EDGE_RAISED;
        case tbsEtched:
            return EDGE_ETCHED;
        case tbsSunken:
            return EDGE_SUNKEN;
    }
    // Reached when Style holds a value outside the enumeration.
    return BDR_SUNKENOUTER;
}

// The sides through TopLeft and BottomRight.
void Outline(HDC DC, const TDrawSectorInfo& S) {
    // The corners are the frame lines themselves, while a visible sector's Rect lies inside them.
    // The fifth point repeats the first to close the outline.
    const POINT p[5] = {{S.TopLeft.X, S.TopLeft.Y},
                        {S.BottomRight.X, S.TopLeft.Y},
                        {S.BottomRight.X, S.BottomRight.Y},
                        {S.TopLeft.X, S.BottomRight.Y},
                        {S.TopLeft.X, S.TopLeft.Y}};
    Polyline(DC, p, 5);
}

void Line(HDC DC, Integer X1, Integer Y1, Integer X2, Integer Y2) {
    // LineTo leaves out the end pixel, which is why some callers go one further.
    MoveToEx(DC, X1, Y1, nullptr);
    LineTo(DC, X2, Y2);
}

// Text in Font's colour on a transparent background, aligned and wrapped in R.
void DrawCaption(HDC DC, TStrings* Scratch, TFont* Font, const AnsiString& Text, const TRect& R,
                 bool Vertical, THorzAlignment Horz, TVertAlignment Vert) {
    HGDIOBJ old = SelectObject(DC, Font->Handle());
    // Text colour and background mode stay changed in DC afterwards; just the font is put back.
    SetTextColor(DC, ColorToRGB(Font->Color()));
    SetBkMode(DC, TRANSPARENT);
    DrawListTextEx(DC, Text, Scratch, R, Vertical, Horz, Vert, nullptr);
    SelectObject(DC, old);
}

Integer StatusImage(TUpdateStatus Status) {
    switch (Status) {
        case usModified:
            return 5;
        case usInserted:
            return 3;
        case usDeleted:
            return 4;
        // An unmodified record has no image, which is passed on as -1.
        default:
            return -1;
    }
}

}  // namespace

// ---- the draw info ----

void TCustomCoolGrid::CalcDrawInfo() {
    // Sectors are laid out in order of dependence: the indicator and marker fix the sides, the
    // title and its columns give the right end x, then come the fixed rows, the data and whatever
    // space is left. Later sectors read the corners of earlier ones, shown or not, so moving a
    // block changes what it sees.
    TGridDrawInfo& d = drawInfo_;
    const Integer cw = ClientWidth(), ch = ClientHeight();
    d.ClientWidth = cw;
    d.ClientHeight = ch;

    // A hidden sector collapses onto one corner so that its neighbours can use its corners without
    // asking whether it is shown. With an indicator size of 20 the title starts at x 20; with the
    // indicator hidden, BottomRight falls back to 0 and the title starts there.
    auto place = [](TDrawSectorInfo& S, bool Shown, bool ShrinkToTopLeft) {
        S.Visible = S.TopLeft.X < S.BottomRight.X && Shown;
        if (S.Visible) {
            S.Rect = TRect{S.TopLeft.X + 1, S.TopLeft.Y + 1, S.BottomRight.X, S.BottomRight.Y};
            return;
        }
        if (ShrinkToTopLeft)
            S.BottomRight = S.TopLeft;
        else
            S.TopLeft = S.BottomRight;
        S.Rect = RectOfPoints(S.TopLeft, S.BottomRight);
    };
    d.Indicator.TopLeft = TPoint{0, 0};
    d.Indicator.BottomRight = TPoint{indicatorSize_, ch - 1};
    place(d.Indicator, options_.Contains(goIndicator), true);
    d.Marker.TopLeft = TPoint{cw - markerSize_, 0};
    d.Marker.BottomRight = TPoint{cw - 1, ch - 1};
    // The marker collapses to the right. In a client width of 640 with a marker of 20, columns may
    // reach x 620, or 639 when it is hidden.
    place(d.Marker, options_.Contains(goMarker), false);

    // Without a handler for grouping the region takes no height, even if the option is set. Its
    // right side is filled in once the columns are laid out.
    d.GroupRegion.Visible = options_.Contains(goGroupRegion) && bool(OnGroupByColumns);
    d.GroupRegion.TopLeft = TPoint{d.Indicator.BottomRight.X, 0};
    d.GroupRegion.BottomRight.Y = d.GroupRegion.Visible ? 30 : 0;

    d.Title.TopLeft = TPoint{d.Indicator.BottomRight.X, d.GroupRegion.BottomRight.Y};
    d.Title.BottomRight =
        TPoint{d.Indicator.BottomRight.X,
               d.GroupRegion.BottomRight.Y + std::max(titleSize_, dimensions_->MinTitleSize())};
    // Runs along the right edge of the columns placed so far; after the layout it is the right
    // side of the title, the fixed rows and the data.
    Integer x = d.Title.BottomRight.X;

    // The draw chain: the fixed columns, then the others from LeftCol on, as far as they fit.
    d.LastDrawnIndex = -1;
    // Both indexes stay at -1 when no column fits, which the title code below tests.
    d.FirstDrawnIndex = -1;
    d.FirstChainColumn = d.LastChainColumn = nullptr;
    // The grid's own columns: the card's two in the rotated view.
    TCoolGridColumns* cols = columns_;
    // Appends the matching columns to the chain until the room before the marker is used up.
    // Hidden ones are passed over without ending the walk.
    auto layout = [&](Integer From, bool WantFixed) {
        for (Integer i = From; i < cols->GetCount(); ++i) {
            TGridColumn* c = cols->GetColumn(i);
            if (c->GetHidden() || c->GetFixed() != WantFixed) continue;
            // The last column may be cut to the room left. With the marker at 620 and x at 570, a
            // column of 100 gets 50, and the next one finds no room and ends the layout.
            const Integer w =
                std::max<Integer>(0, std::min<Integer>(c->Width(), d.Marker.TopLeft.X - x));
            if (w < 18) return;
            // CellOrigin is where the column's left grid line runs, and the drawn area starts one
            // pixel after it. The height covers the title band; data cells take just the left and
            // right sides from it.
            c->CellOrigin = x;
            c->DrawnRect = TRect{x + 1, d.Title.TopLeft.Y + 1, x + w, d.Title.BottomRight.Y};
            x += w;
            if (d.FirstDrawnIndex == -1) d.FirstDrawnIndex = i;
            d.LastDrawnIndex = i;
            if (d.LastChainColumn)
                d.LastChainColumn->NextChainColumn = c;
            else
                d.FirstChainColumn = c;
            d.LastChainColumn = c;
            // Cuts the link left from the previous layout; without it a walk along the chain would
            // run on into columns that no longer fit.
            c->NextChainColumn = nullptr;
        }
    };
    // The rotated view has no fixed columns of its own.
    if (!planeView_) layout(0, true);
    // Forgets the fixed columns here, so that FirstDrawnIndex ends up as the first scrolling
    // column. LastDrawnIndex and the chain carry on.
    d.FirstDrawnIndex = -1;
    layout(std::max<Integer>(leftCol_, 0), false);
    d.Title.BottomRight.X = x;

    // Below 17 the navigator buttons are dropped, below 14 the buttons for the prior and next
    // columns as well.
    d.SmallTitle = titleSize_ < 17;
    d.TinyTitle = titleSize_ < 14;
    if ((d.FirstDrawnIndex != -1 && d.LastDrawnIndex != -1) || fixedColumns_->Count() > 0) {
        d.Title.Rect = TRect{d.Title.TopLeft.X + 1, d.Title.TopLeft.Y + 1,
                             d.Title.BottomRight.X - 1, d.Title.BottomRight.Y - 1};
        d.Title.Visible = true;
    } else {
        // With no column to show, the title keeps its height but shrinks to no width.
        d.Title.BottomRight.X = d.Title.TopLeft.X;
        d.Title.Rect = TRect{d.Title.TopLeft.X, d.Title.TopLeft.Y + 1, d.Title.BottomRight.X,
                             d.Title.BottomRight.Y - 1};
        d.Title.Visible = false;
    }
    d.GroupRegion.BottomRight.X = x;
    d.GroupRegion.Rect = RectOfPoints(d.GroupRegion.TopLeft, d.GroupRegion.BottomRight);

    // Fixed rows: the most rows of one position in one shown column.
    Integer topCount = 0, bottomCount = 0;
    const bool fixedRows = options_.Contains(goFixedRows);
    if (fixedRows)
        for (Integer i = 0; i < cols->GetCount(); ++i) {
            TGridColumn* c = cols->GetColumn(i);
            if (!c->Visible() || c->Options().Contains(coHidden)) continue;
            Integer t = 0, b = 0;
            // Invisible fixed rows are counted too, since DrawFixedRows leaves their place empty.
            // If one column has two rows on top and another has one on top and one at the bottom,
            // the grid reserves two above and one below.
            for (Integer k = 0; k < c->FixedRows()->Count(); ++k)
                (c->FixedRows()->GetColumnFixedRow(k)->Position() == rpTop ? t : b)++;
            topCount = std::max(topCount, t);
            bottomCount = std::max(bottomCount, b);
        }
    const Integer fixedH = (topCount || bottomCount) ? DefaultFixedRowHeight() : 0;
    TDrawSectorInfo& tf = d.TopFixedRows;
    tf.TopLeft = TPoint{d.Title.TopLeft.X, d.Title.BottomRight.Y};
    tf.BottomRight = TPoint{x, d.Title.BottomRight.Y + fixedH * topCount};
    tf.Visible = topCount > 0 && fixedRows;
    if (tf.Visible) {
        tf.TopLeft.X += 1;
        tf.TopLeft.Y += 1;
        tf.BottomRight.Y += 1;
    } else {
        // A hidden block takes no height, so the data begins right under the title.
        tf.BottomRight.Y = tf.TopLeft.Y;
    }
    tf.Rect = RectOfPoints(tf.TopLeft, tf.BottomRight);
    TDrawSectorInfo& bf = d.BottomFixedRows;
    // Measured up from the client's bottom: one row of 18 in a height of 400 gives 382 to 400,
    // moved up by one below to 381 to 399.
    bf.TopLeft = TPoint{d.Title.TopLeft.X, ch - fixedH * bottomCount};
    bf.BottomRight = TPoint{x, ch};
    bf.Visible = bottomCount > 0 && fixedRows;
    if (bf.Visible) {
        bf.TopLeft.Y -= 1;
        bf.BottomRight.Y -= 1;
    } else {
        bf.BottomRight.Y = bf.TopLeft.Y;
    }
    bf.Rect = RectOfPoints(bf.TopLeft, bf.BottomRight);

    hasWordWrap_ = false;
    // Word wrap is looked up in the active columns, which need not be the ones laid out above.
    TCoolGridColumns* active = GetActiveColumns();
    for (Integer i = 0; i < active->GetCount(); ++i)
        if (active->GetColumn(i)->WordWrap() && !active->GetColumn(i)->GetHidden())
            hasWordWrap_ = true;
    d.DataActive = dataLink_->Active() && dataLink_->DataSet();
    d.DataState = d.DataActive ? dataLink_->DataSet()->State() : dsInactive;

    TDrawSectorInfo& dt = d.Datum;
    dt.TopLeft = TPoint{d.Title.TopLeft.X, tf.BottomRight.Y};
    // RowTops is read at the index this returns, so it must hold one entry more than there are
    // rows: the extra one is the bottom of the last row.
    const Integer rows = VisibleRows();
    dt.BottomRight = TPoint{x, d.RowTops[size_t(rows)]};
    dt.Visible = dt.TopLeft.X < dt.BottomRight.X && d.DataActive;
    if (dt.Visible) {
        dt.Rect = TRect{dt.TopLeft.X + 1, dt.TopLeft.Y + 1, dt.BottomRight.X, dt.BottomRight.Y};
    } else {
        dt.Rect = RectOfPoints(dt.TopLeft, dt.BottomRight);
        // With no data shown, the corner collapses so that the bottom space starts right under the
        // title and its fixed rows.
        dt.BottomRight = dt.TopLeft;
    }

    auto space = [](TDrawSectorInfo& S) {
        S.Rect = TRect{S.TopLeft.X + 1, S.TopLeft.Y + 1, S.BottomRight.X, S.BottomRight.Y};
        S.Visible = NotEmpty(S.Rect);
    };
    // The right space runs down beside the columns as far as the data; the bottom space takes the
    // full width below, between indicator and marker.
    d.RightSpace.TopLeft = TPoint{x, d.GroupRegion.TopLeft.Y};
    d.RightSpace.BottomRight = TPoint{d.Marker.TopLeft.X, dt.BottomRight.Y + 1};
    space(d.RightSpace);
    d.BottomSpace.TopLeft = TPoint{d.Indicator.BottomRight.X, dt.BottomRight.Y};
    d.BottomSpace.BottomRight = TPoint{d.Marker.TopLeft.X, ch - 1};
    space(d.BottomSpace);
    if (d.BottomSpace.TopLeft.Y >= d.BottomSpace.BottomRight.Y) d.RightSpace.Rect.Bottom -= 1;
    // The extra 2 makes the inside come out at the full footer size. With the bottom rows at 381
    // and a size of 20, the corners are at 359 and 380 and the inside runs from 360 to 380.
    d.BottomTitle.TopLeft =
        TPoint{d.Indicator.BottomRight.X, bf.TopLeft.Y - InnerBottomTitleSize() - 2};
    d.BottomTitle.BottomRight = TPoint{d.Marker.TopLeft.X, bf.TopLeft.Y - 1};
    space(d.BottomTitle);

    TGridButtonInfo* b = d.Buttons;
    b[Integer(gbPriorColumns)].Rect = TRect{d.Indicator.Rect.Right - 16, d.Indicator.Rect.Top,
                                            d.Indicator.Rect.Right, d.Indicator.Rect.Top + 16};
    // Set whether or not the indicator is shown; DrawIndicator tests the sector itself before it
    // draws the button.
    b[Integer(gbPriorColumns)].Visible = true;
    b[Integer(gbNextColumns)].Rect = TRect{d.Marker.Rect.Left, d.Marker.Rect.Top,
                                           d.Marker.Rect.Left + 16, d.Marker.Rect.Top + 16};
    b[Integer(gbNextColumns)].Visible = true;
    // Centres the 15 pixel buttons in the title band.
    const Integer ny = (d.Title.Rect.Bottom - d.Title.Rect.Top - 15) / 2 + d.Title.Rect.Top - 1;
    Integer nx = d.Title.Rect.Left + 5;
    for (Integer k = Integer(gbNavFirst); k <= Integer(gbNavRefresh); ++k) {
        if (options_.Contains(goNavigator)) {
            b[k].Rect = TRect{nx, ny, nx + 15, ny + 15};
            b[k].Visible =
                !options_.Contains(goTitles) && !d.SmallTitle && nx + 15 < d.Title.Rect.Right - 5;
            // The step is taken for buttons that are not shown as well, so NavigatorEnd depends on
            // the option and not on how many fit.
            nx += 18;
        } else {
            b[k].Visible = false;
        }
    }
    d.NavigatorEnd = nx;
    // The number of record images there is room for. The rotated view places them in the title
    // after the navigator; otherwise they share the indicator with the 18 pixels of the status
    // image, so an indicator of 60 and images of 16 give (60 - 18) / 16 = 2. A negative result
    // draws none, because ImageMapping compares against it.
    d.RecordImageCount = 0;
    if (recordImages_ && recordImages_->Width() > 0)
        d.RecordImageCount =
            planeView_
                ? std::max<Integer>(
                      0, (d.Title.BottomRight.X - d.NavigatorEnd - 10) / recordImages_->Width())
                : (d.Indicator.BottomRight.X - d.Indicator.TopLeft.X - 18) / recordImages_->Width();
}

bool TCustomCoolGrid::InitCanvas() {
    if (!HandleAllocated()) return false;
    // The drawing methods use this DC until DoneCanvas releases it, so a successful call needs its
    // DoneCanvas.
    paintDC_ = GetDC(WindowHandle());
    canvas_->SetHandle(paintDC_);
    return paintDC_ != nullptr;
}

void TCustomCoolGrid::DoneCanvas() {
    // The canvas lets go of the DC before it is released. If the window is already gone there is
    // nothing to release it to, and the member is just cleared.
    if (paintDC_ && HandleAllocated()) {
        canvas_->SetHandle(nullptr);
        ReleaseDC(WindowHandle(), paintDC_);
    }
    paintDC_ = nullptr;
}

// ---- the frame ----

void TCustomCoolGrid::DrawShape() {
    HDC dc = paintDC_;
    const TGridDrawInfo& d = drawInfo_;
    HGDIOBJ old = SelectObject(dc, GridBlackPen);
    // The lines lie on the sectors' corners, outside the inner rectangles that the later steps
    // fill, so they survive the rest of the painting.
    for (const TDrawSectorInfo* s : {&d.Indicator, &d.Marker, &d.Title, &d.Datum})
        if (s->Visible) Outline(dc, *s);
    const TDrawSectorInfo& rs = d.RightSpace;
    const TDrawSectorInfo& bs = d.BottomSpace;
    if (rs.Visible) Line(dc, rs.TopLeft.X, rs.TopLeft.Y, rs.BottomRight.X, rs.TopLeft.Y);
    // One stroke for the right side of both spaces. The extra pixel is there because LineTo stops
    // short of its end point.
    Line(dc, rs.BottomRight.X, rs.TopLeft.Y, rs.BottomRight.X, bs.BottomRight.Y + 1);
    if (bs.Visible) Line(dc, bs.TopLeft.X, bs.BottomRight.Y, bs.TopLeft.X, bs.TopLeft.Y);
    Line(dc, bs.TopLeft.X, bs.BottomRight.Y, bs.BottomRight.X, bs.BottomRight.Y);
    if (d.GroupRegion.Visible) {
        const TDrawSectorInfo& g = d.GroupRegion;
        Line(dc, g.TopLeft.X, g.TopLeft.Y, g.BottomRight.X, g.TopLeft.Y);
        Line(dc, g.BottomRight.X, g.TopLeft.Y, g.BottomRight.X, g.BottomRight.Y);
    }
    SelectObject(dc, old);
}

void TCustomCoolGrid::FillImagePane() {
    // The gradient is stretched over ImagePane, so the caller sets that first. ImagePane is shared
    // with the row and title images, which move it about during a paint.
    const TRect& p = drawInfo_.ImagePane;
    if (richStyles_.Contains(rsGradient))
        GradientRect(paintDC_, clWindow, backColor_, p, gradientDirection_);
    else
        FillColor(paintDC_, p, backColor_);
}

void TCustomCoolGrid::ClearBtnPane(HDC) {
    TGridDrawInfo& d = drawInfo_;
    if (!d.Indicator.Visible) return;
    d.ImagePane = d.Indicator.Rect;
    InflateBy(d.ImagePane, -1, -1);
    // Covers the part of the indicator beside the title and the top fixed rows; DrawIndicator then
    // fills the part beside the data, so a gradient starts afresh there.
    d.ImagePane.Bottom = d.Datum.Rect.Top;
    FillImagePane();
}

void TCustomCoolGrid::DrawIndicator() {
    TGridDrawInfo& d = drawInfo_;
    if (!d.Indicator.Visible) return;
    HDC dc = paintDC_;
    ClearBtnPane(dc);
    if (d.Title.Visible && !d.TinyTitle) {
        const TRect& br = d.Buttons[Integer(gbPriorColumns)].Rect;
        DrawGridImage(giTitle, GridButtonImage(gbPriorColumns), dc, br.Right - 7 - 3, br.Top + 3);
    }
    d.ImagePane.Top = d.Datum.Rect.Top;
    d.ImagePane.Bottom = d.Indicator.Rect.Bottom - 1;
    FillImagePane();
    if (d.DataActive && d.RowCount > 0) {
        // Compared at the end of the block to see whether the images of this paint asked for a
        // wider indicator.
        const Integer oldBest = bestIndicatorSize_;
        const Integer saved = dataLink_->ActiveRecord();
        TScopeExit restore([&] { dataLink_->SetActiveRecord(saved); });
        TDataSet* ds = dataLink_->DataSet();
        const Integer paneLeft = d.Indicator.Rect.Left + 1, paneRight = d.Indicator.Rect.Right - 1;
        // A row needs the entry after it in RowTops too, so the loop stops early if the table is
        // shorter than the row count.
        for (Integer i = 0; i < d.RowCount && size_t(i) + 1 < d.RowTops.size(); ++i) {
            dataLink_->SetActiveRecord(d.TopOffset + i);
            d.ImagePane = TRect{paneLeft, d.RowTops[size_t(i)], paneRight,
                                d.RowTops[size_t(i)] + GetRowHeight()};
            const Integer imageH = GridImages[giIndicator].Height;
            const Integer y = (d.ImagePane.Top + d.ImagePane.Bottom - imageH) / 2;
            if (i == currentRow_) {
                TRect cur = d.ImagePane;
                InflateBy(cur, -1, 0);
                cur.Bottom -= 1;
                if (richStyles_.Contains(rsGradient))
                    GradientRect(dc, clWindow, backColor_, cur, gradientDirection_);
                Edge(dc, cur, BDR_SUNKENOUTER);
                Integer image = 0;
                // Editing comes before the stored status: a record being edited shows image 1 and
                // one being inserted image 2, even if it was changed earlier. Otherwise 6 marks a
                // pending change and 0 a plain current row.
                if (d.DataState == dsEdit)
                    image = 1;
                else if (d.DataState == dsInsert)
                    image = 2;
                else if (ds->UpdateStatus() != usUnmodified)
                    image = 6;
                DrawGridImage(giIndicator, image, dc, cur.Right - 6 - 3, y);
            } else {
                DrawGridImage(giIndicator, StatusImage(ds->UpdateStatus()), dc,
                              d.ImagePane.Right - 6 - 4, y);
            }
            // ImageMapping counts into these, so they start afresh for every row.
            placedImages_ = trailingEmptyImages_ = 0;
            if (recordImages_ && !planeView_) {
                DoGetImageIndex([this](const std::vector<Integer>& Map, const AnsiString& Hints) {
                    ImageMapping(Map, Hints);
                });
                // Empty places at the end don't ask for width. Four places with the last one empty
                // and images of 16 need 3 * 16 + 18 = 66. The maximum lets the widest row decide,
                // and the value does not shrink here.
                bestIndicatorSize_ =
                    std::max(bestIndicatorSize_,
                             (placedImages_ - trailingEmptyImages_) * recordImages_->Width() + 18);
            }
        }
        if (options_.Contains(goBottomTitles) && recordImages_ && !planeView_ &&
            OnGetTitleImageIndex) {
            placedImages_ = trailingEmptyImages_ = 0;
            // ImageMapping centres its images in ImagePane, so the pane is moved down to the
            // footers' height while the sides stay those of the last row.
            d.ImagePane.Top = d.BottomTitle.TopLeft.Y;
            d.ImagePane.Bottom = d.BottomTitle.BottomRight.Y;
            DoGetTitleImageIndex(0, [this](const std::vector<Integer>& Map,
                                           const AnsiString& Hints) { ImageMapping(Map, Hints); });
        }
        // Posted rather than done here, so the indicator isn't resized in the middle of a paint.
        // Without a change nothing is sent; otherwise each paint could bring about the next.
        if (indicatorAutoSize_ && bestIndicatorSize_ != oldBest)
            PostMessage(WindowHandle(), CM_CHANGEINDICATORSIZE, WPARAM(bestIndicatorSize_), 0);
    }
    Edge(dc, d.Indicator.Rect, BDR_SUNKENOUTER);
}

void TCustomCoolGrid::ImageMapping(const std::vector<Integer>& Map, const AnsiString&) {
    TGridDrawInfo& d = drawInfo_;
    for (Integer image : Map) {
        // Images beyond the limit are counted but not drawn, which lets DrawIndicator work out the
        // width they would need.
        if (placedImages_ < d.RecordImageCount && recordImages_) {
            const Integer w = recordImages_->Width();
            ImageList_DrawEx(HIMAGELIST(recordImages_->Handle()), image, paintDC_,
                             w * placedImages_ + d.ImagePane.Left + 1,
                             (d.ImagePane.Top + d.ImagePane.Bottom - recordImages_->Height()) / 2,
                             0, 0, ColorToRGB(clBtnFace), CLR_NONE, ILD_TRANSPARENT);
            // The title text of the rotated view starts at NavigatorEnd, so an image placed there
            // pushes the text to the right.
            d.NavigatorEnd += w;
        }
        // A negative index keeps its place empty, and a real image after it makes it count as
        // used. The map {2, -1, 5, -1} ends with four places, one of them trailing.
        if (image < 0)
            ++trailingEmptyImages_;
        else
            trailingEmptyImages_ = 0;
        ++placedImages_;
    }
}

void TCustomCoolGrid::ImageMappingHints(const std::vector<Integer>& Map, const AnsiString& Hints) {
    // With a single image the text is taken whole, semicolons included.
    if (Map.size() == 1) {
        imageHints_->Add(Hints);
        return;
    }
    AnsiString rest = Hints;
    for (size_t i = 0; i < Map.size(); ++i) {
        const auto p = rest.find(';');
        // Adds one hint per image, so the list stays in step with the map. Three images with
        // "New;Late" give "New", "Late" and an empty hint.
        imageHints_->Add(p == AnsiString::npos ? rest : rest.substr(0, p));
        rest = p == AnsiString::npos ? AnsiString() : rest.substr(p + 1);
    }
}

void TCustomCoolGrid::DrawMarker() {
    TGridDrawInfo& d = drawInfo_;
    if (!d.Marker.Visible) return;
    HDC dc = paintDC_;
    TRect inside = d.Marker.Rect;
    InflateBy(inside, -1, -1);
    FillColor(dc, inside, backColor_);
    if (d.Title.Visible && !d.TinyTitle) {
        const TRect& br = d.Buttons[Integer(gbNextColumns)].Rect;
        DrawGridImage(giTitle, GridButtonImage(gbNextColumns), dc, br.Left + 3, br.Top + 3);
    }
    if (d.DataActive && d.RowCount > 0 && bookmarks_ && bookmarks_->GetRecordCount() > 0) {
        // The number of each shown record that holds one, centred, a pixel below the middle.
        const Integer saved = dataLink_->ActiveRecord();
        // The loop below moves the data link from record to record, and the guard puts the user's
        // record back.
        TScopeExit restore([&] { dataLink_->SetActiveRecord(saved); });
        const TImageDrawInfo& images = GridImages[giMarker];
        for (Integer i = 0; i < d.RowCount && size_t(i) + 1 < d.RowTops.size(); ++i) {
            dataLink_->SetActiveRecord(d.TopOffset + i);
            Pointer b = CurrentBookmark();
            // "Index" is read after FindBookmark has succeeded, since a record without a bookmark
            // has no number to read.
            const Integer number =
                FindBookmark(b) ? bookmarks_->SectorByName("Index")->GetAsInteger() : -1;
            DropBookmark(b);
            // The images are single digits, so a larger number is not drawn.
            if (number < 0 || number > 9) continue;
            const Integer top = d.RowTops[size_t(i)], bottom = top + GetRowHeight();
            DrawGridImage(giMarker, number, dc, (inside.Left + inside.Right - images.Width) / 2,
                          (top + bottom - images.Height) / 2 + 1);
        }
    }
    Edge(dc, d.Marker.Rect, BDR_SUNKENOUTER);
}

Integer TCustomCoolGrid::DrawTitleImg(TColumnTitle* Title, TRect& Rect, bool AllowVertical) {
    HDC dc = paintDC_;
    // AllowVertical is false for the boxes of the group region, whose captions run across even
    // when the column's title is vertical.
    const bool vertical = AllowVertical && Title->VerticalText();
    bool hostImages = false;
    if (Title->Sorted() && OnGetTitleImageIndex && recordImages_ && recordImages_->Width() > 0) {
        // The host draws the sort direction with record images of its own, as many as fit
        // the title (one less beside the title's own image).
        TGridDrawInfo& d = drawInfo_;
        const Integer w = recordImages_->Width(), h = recordImages_->Height();
        const Integer savedCount = d.RecordImageCount;
        // ImageMapping takes its limit from RecordImageCount, so the title's own limit stands in
        // while the host draws and the old one comes back afterwards.
        TScopeExit restore([&] { d.RecordImageCount = savedCount; });
        d.ImagePane = TRect{Rect.Left, Rect.Top, Rect.Right, Rect.Top + h};
        // A title 70 wide with images of 16 has room for 4, or 3 when its own image follows.
        d.RecordImageCount =
            std::max<Integer>(0, Rect.Width() / w - (Title->ImageIndex() != -1 ? 1 : 0));
        placedImages_ = trailingEmptyImages_ = 0;
        // The host is told the direction as 1 for up and 2 for down; DrawIndicator passes 0 for
        // the footers.
        DoGetTitleImageIndex(Title->SortDirect() == sdSortUp ? 1 : 2,
                             [this](const std::vector<Integer>& Map, const AnsiString& Hints) {
                                 ImageMapping(Map, Hints);
                             });
        // A host that places nothing leaves hostImages false, and the built-in arrow is drawn
        // instead.
        if (placedImages_ > 0) {
            hostImages = true;
            // placedImages_ includes images that did not fit, so it is cut to the number drawn
            // before the text is moved.
            const Integer n = std::min(placedImages_, d.RecordImageCount);
            if (vertical)
                Rect.Top += n * (h + 1);
            else
                Rect.Left += n * (w + 1);
        }
    }
    if (Title->Sorted() && !hostImages) {
        DrawSort(dc, Rect.Left, Rect.Top, 3, Title->SortDirect() == sdSortUp);
        // The place in the sort order is shown when more than one column sorts, and just for the
        // first ten, as the images are single digits.
        const Integer place = sortOrder_->IndexOf(Title->Column());
        if (sortOrder_->Count() > 1 && place >= 0 && place <= 9)
            DrawGridImage(giSortIndex, place, dc, Rect.Left + 1, Rect.Top + 8);
        if (vertical)
            Rect.Top += 12;
        else
            Rect.Left += 12;
    }
    if (Title->ImageIndex() != -1 && recordImages_) {
        const Integer w = recordImages_->Width(), h = recordImages_->Height();
        // In a vertical title the image stands at the bottom, so the text loses room there instead
        // of on the left.
        if (vertical) {
            ImageList_Draw(HIMAGELIST(recordImages_->Handle()), Title->ImageIndex(), dc, Rect.Left,
                           Rect.Bottom - h, ILD_TRANSPARENT);
            Rect.Bottom -= h + 1;
            return h + 1;
        }
        ImageList_Draw(HIMAGELIST(recordImages_->Handle()), Title->ImageIndex(), dc, Rect.Left,
                       Rect.Top, ILD_TRANSPARENT);
        Rect.Left += w + 1;
        return w + 1;
    }
    return -1;
}

void TCustomCoolGrid::DrawGroupRegion() {
    const TGridDrawInfo& d = drawInfo_;
    if (!d.GroupRegion.Visible) return;
    HDC dc = paintDC_;
    TRect r = d.GroupRegion.Rect;
    r.Left += 1;
    r.Top += 1;
    FillColor(dc, r, clBtnFace);
    HGDIOBJ oldPen = SelectObject(dc, GridBlackPen);
    TScopeExit pen([&] { SelectObject(dc, oldPen); });
    for (Integer i = 0; i < groupedColumns_->Count(); ++i) {
        auto* c = static_cast<TGridColumn*>(groupedColumns_->Objects(i));
        if (!c) continue;
        // Boxes are 100 wide in steps of 110. With the region starting at 20, the second one has
        // left = 130 and its box from 140 to 240; the connecting line fills the gap before it.
        const Integer left = d.GroupRegion.Rect.Left + i * 110;
        TRect box{left + 10, d.GroupRegion.Rect.Top + 5, left + 110, d.GroupRegion.Rect.Bottom - 5};
        // The first box to reach the region's right edge is cut there and ends the loop, as later
        // ones would lie outside.
        const bool last = box.Right >= d.GroupRegion.Rect.Right - 2;
        if (last) box.Right = d.GroupRegion.Rect.Right - 2;
        if (i > 0) Line(dc, left, (box.Top + box.Bottom) / 2, left + 9, (box.Top + box.Bottom) / 2);
        if (box.Right > box.Left) {
            TColumnTitle* t = c->Title();
            FillColor(dc, box, t->Color());
            HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
            FrameRect(dc, &box, black);
            DeleteObject(black);
            TRect content = box;
            if (c->GroupItemPressed) {
                Edge(dc, box, BDR_SUNKENOUTER);
                // Moves image and text with the sunken edge, so the box looks pressed.
                OffsetBy(content, 1, 1);
            } else {
                Edge(dc, box, BDR_RAISEDINNER);
            }
            if (content.Width() > 10 && content.Height() > 10) {
                InflateBy(content, -2, -2);
                DrawTitleImg(t, content, false);
                DrawCaption(dc, scratch_.get(), t->Font(), t->Caption(), content, false,
                            t->HorzAlignment(), t->VertAlignment());
            }
        }
        if (last) break;
    }
}

void TCustomCoolGrid::DrawTitleCell(TColumnTitle* Title, const TRect& Rect) {
    HDC dc = paintDC_;
    TGridColumn* c = Title->Column();
    FillColor(dc, Rect, Title->Color());
    TRect outline = Rect;
    // The black frame lies one pixel outside the cell, on the lines between the titles, so
    // neighbours share it.
    InflateBy(outline, 1, 1);
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FrameRect(dc, &outline, black);
    DeleteObject(black);
    TRect r = Rect;
    if (c->TitlePressed) {
        Edge(dc, Rect, BDR_SUNKENOUTER);
        OffsetBy(r, 1, 1);
    } else {
        Edge(dc, Rect, BDR_RAISEDINNER);
    }
    // A title this small shows its colour and edge but none of its contents.
    if (r.Width() <= 10 || r.Height() <= 10) return;
    InflateBy(r, -2, -2);
    const bool vertical = Title->VerticalText();
    // The space across the text, in which the collapse box and the mark are stacked.
    const Integer thickness = vertical ? r.Width() : r.Height();
    Integer offset = 0;
    bool box = false;
    if (Title->HasChildren && !Title->Options().Contains(toNotCollapsable)) {
        if (thickness > 7) {
            DrawCollapsed(dc, r.Left + 1, r.Top + 1, Title->Collapsed());
            box = true;
        }
        // The first 8 pixels stay reserved for the collapse box even when it does not fit, so a
        // mark needs a thickness of 14 beside it and 6 without it. At 12 the collapse box is drawn
        // and the mark left out.
        offset = 8;
    }
    if (Title->Options().Contains(toMarkable) && thickness >= offset + 6) {
        if (vertical)
            DrawMark(dc, r.Left + offset + 2, r.Top + 2, Title->GetMarked(), clNone);
        else
            DrawMark(dc, r.Left + 2, r.Top + offset + 2, Title->GetMarked(), clNone);
        box = true;
    }
    if (box) {
        // Box and mark share one strip, so the text moves by 12 once, however many are drawn.
        if (vertical)
            r.Top += 12;
        else
            r.Left += 12;
    }
    DrawTitleImg(Title, r, true);
    if (Title->GetIsFilterable()) {
        // The filter button is placed by the cell's own corner, not by r, which has been shifted
        // and narrowed by now.
        const TRect& cell = Rect;
        const Integer image = (filterColumn_ == c->GetIndex()) ? 7 : 6;
        DrawGridImage(giTitle, image, dc, cell.Right - 8, cell.Bottom - 11);
        // Laid over the button image when a filter is set.
        if (!Title->GetFilter().empty())
            DrawGridImage(giTitle, 8, dc, cell.Right - 8, cell.Bottom - 11);
        if (vertical)
            r.Bottom -= 11;
        else
            r.Right -= 8;
    }
    DrawCaption(dc, scratch_.get(), Title->Font(), Title->Caption(), r, vertical,
                Title->HorzAlignment(), Title->VertAlignment());
}

void TCustomCoolGrid::DrawTitleWithParents(TGridColumn* Column, TColumnTitle* Title,
                                           Integer LevelHeight) {
    if (TColumnTitle* p = Title->ParentTitle) {
        // DrawTitle clears this before each pass, so the first child met from the left sets the
        // parent's left side.
        if (!p->FirstChild) p->FirstChild = Title;
        // A parent can be drawn once its last shown child is known: either the last visible one,
        // or the one at which the chain ends because the rest don't fit.
        if (Column == drawInfo_.LastChainColumn || Title == p->LastVisibleChild) {
            // Spans from the first child to this one and ends just above it. With levels of 20 and
            // the title at 0, a parent on level 0 runs from 1 to 20 and its children start at 21.
            p->TitleRect = TRect{p->FirstChild->TitleRect.Left,
                                 drawInfo_.Title.TopLeft.Y + LevelHeight * p->Level() + 1,
                                 Title->TitleRect.Right, Title->TitleRect.Top - 1};
            // Goes up first, so the highest title is drawn before the ones below it. A parent that
            // is itself a last child brings in its own parent in the same way.
            DrawTitleWithParents(Column, p, LevelHeight);
        }
    }
    DrawTitleCell(Title, Title->TitleRect);
}

void TCustomCoolGrid::DrawTitle() {
    TGridDrawInfo& d = drawInfo_;
    HDC dc = paintDC_;
    HGDIOBJ oldPen = SelectObject(dc, GridLinePen);
    TScopeExit pen([&] { SelectObject(dc, oldPen); });
    if ((d.FirstDrawnIndex == -1 || d.LastDrawnIndex == -1) && fixedColumns_->Count() == 0) return;
    auto gridLine = [&](TGridColumn* c) {
        // The first column needs no line of its own, as the outline of the data area already
        // stands there.
        if (c != d.FirstChainColumn && d.Datum.Visible)
            Line(dc, c->CellOrigin, d.Datum.Rect.Top, c->CellOrigin, d.Datum.Rect.Bottom);
    };
    if (options_.Contains(goTitles)) {
        // A title of 40 with two levels gives 20 for each. The maximum avoids a division by zero
        // while no levels are counted.
        const Integer levelHeight = titleSize_ / std::max<Integer>(titleLevels_, 1);
        TCoolGridColumns* cols = columns_;
        // Left over from the last paint, FirstChild could name a column that has since scrolled
        // out of view, and the parent would start at its old place.
        for (Integer i = 0; i < cols->GetCount(); ++i)
            cols->GetColumn(i)->Title()->FirstChild = nullptr;
        for (TGridColumn* c = d.FirstChainColumn; c; c = c->NextChainColumn) {
            if (d.Title.Visible) {
                TColumnTitle* t = c->Title();
                t->TitleRect = c->DrawnRect;
                // A title starts at its own level and reaches down to the bottom of the band, so a
                // column without parents fills the full height.
                t->TitleRect.Top += t->Level() * levelHeight;
                DrawTitleWithParents(c, t, levelHeight);
            }
            gridLine(c);
        }
        return;
    }
    TRect band = d.Title.Rect;
    band.Right += 1;
    band.Bottom += 1;
    FillColor(dc, band, clBtnFace);
    Edge(dc, band, BDR_SUNKENOUTER);
    // The column lines are needed in the data area whether or not titles are shown.
    for (TGridColumn* c = d.FirstChainColumn; c; c = c->NextChainColumn) gridLine(c);
    if (d.Title.Visible && !d.SmallTitle)
        for (Integer k = Integer(gbNavFirst); k <= Integer(gbNavRefresh); ++k)
            if (d.Buttons[k].Visible)
                DrawGridImage(giNavigator, GridButtonImage(TGridButton(k)), dc,
                              d.Buttons[k].Rect.Right - 12 - 3, d.Buttons[k].Rect.Top + 4);
    if (planeView_ && d.Title.Visible && dataLink_->Active()) {
        // The user's current record: its update status and the host's record images.
        const Integer imageH = GridImages[giIndicator].Height;
        const Integer y = (d.Title.Rect.Top + d.Title.Rect.Bottom - imageH) / 2;
        if (TDataSet* user = GetActiveDataSet(); user && user->Active())
            DrawGridImage(giIndicator, StatusImage(user->UpdateStatus()), dc,
                          d.Title.Rect.Right - 6 - 5, y);
        if (recordImages_ && OnGetImageIndex) {
            // Record images follow the navigator buttons here, and NavigatorEnd moves on with each
            // one drawn. The title text must come after them.
            d.ImagePane =
                TRect{d.NavigatorEnd, d.Title.Rect.Top, d.Title.Rect.Right, d.Title.Rect.Bottom};
            placedImages_ = trailingEmptyImages_ = 0;
            DoGetImageIndex([this](const std::vector<Integer>& Map, const AnsiString& Hints) {
                ImageMapping(Map, Hints);
            });
        }
    }
    if (!OnGetTitleText) return;
    const AnsiString text = OnGetTitleText(this);
    if (text.empty()) return;
    // The 16 pixels on the right are left for the status image.
    TRect r{d.NavigatorEnd + 1, d.Title.Rect.Top, d.Title.Rect.Right - (6 + 10),
            d.Title.Rect.Bottom};
    if (!NotEmpty(r)) return;
    HGDIOBJ oldFont = SelectObject(dc, titleTextFont_->Handle());
    TScopeExit font([&] { SelectObject(dc, oldFont); });
    SetBkMode(dc, TRANSPARENT);
    // DT_NOPREFIX shows an ampersand in the host's text as it is instead of turning it into an
    // underline.
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    format |= titleTextAlign_ == taRightJustify ? DT_RIGHT
              : titleTextAlign_ == taCenter     ? DT_CENTER
                                                : DT_LEFT;
    // Embossed: white one pixel up and left, then the font's colour.
    TRect shade = r;
    OffsetBy(shade, -1, -1);
    SetTextColor(dc, RGB(255, 255, 255));
    ::DrawText(dc, text.c_str(), int(text.size()), &shade, format);
    SetTextColor(dc, ColorToRGB(titleTextFont_->Color()));
    ::DrawText(dc, text.c_str(), int(text.size()), &r, format);
}

void TCustomCoolGrid::DrawBottomTitle() {
    const TGridDrawInfo& d = drawInfo_;
    if (!options_.Contains(goBottomTitles) || !d.BottomTitle.Visible) return;
    HDC dc = paintDC_;
    for (TGridColumn* c = d.FirstChainColumn; c; c = c->NextChainColumn) {
        TBottomColumnTitle* f = c->BottomTitle();
        if (!f->Visible()) continue;
        TRect r{c->DrawnRect.Left, d.BottomTitle.Rect.Top, c->DrawnRect.Right,
                d.BottomTitle.Rect.Bottom};
        if (r.Height() <= 0) continue;
        // Closes the one pixel gap between neighbouring columns, so the footers form an unbroken
        // strip.
        if (c != d.LastChainColumn) r.Right += 1;
        Edge(dc, r, BorderEdge(f->BorderStyle()));
        InflateBy(r, -2, -2);
        FillColor(dc, r, f->Color());
        DrawCaption(dc, scratch_.get(), f->Font(), f->Caption(), r, false, f->HorzAlignment(),
                    f->VertAlignment());
    }
}

void TCustomCoolGrid::DrawFixedRows() {
    const TGridDrawInfo& d = drawInfo_;
    if (!options_.Contains(goFixedRows)) return;
    HDC dc = paintDC_;
    if (d.TopFixedRows.Visible) FillColor(dc, d.TopFixedRows.Rect, clBtnFace);
    const Integer h = DefaultFixedRowHeight();
    for (TGridColumn* c = d.FirstChainColumn; c; c = c->NextChainColumn) {
        // The next free place at the top and at the bottom, counted afresh for each column.
        Integer slots[2] = {0, 0};
        for (Integer i = 0; i < c->FixedRows()->Count(); ++i) {
            TColumnFixedRow* fr = c->FixedRows()->GetColumnFixedRow(i);
            const bool top = fr->Position() == rpTop;
            // The place is used up before the visibility test, so a hidden row leaves a gap and
            // the rows below it stay level with those of other columns. With a row height of 18,
            // the third top row starts 36 below the first.
            const Integer k = slots[top ? 0 : 1]++;
            if (!fr->Visible()) continue;
            const Integer y = (top ? d.TopFixedRows.Rect.Top : d.BottomFixedRows.Rect.Top) + k * h;
            // Starts a pixel early to cover the line between columns; the first column has no such
            // line and gets the pixel back below.
            TRect r{c->DrawnRect.Left - 1, y, c->DrawnRect.Right, y + h};
            if (r.Height() <= 0) continue;
            if (c == d.FirstChainColumn) r.Left += 1;
            Edge(dc, r, BorderEdge(fr->BorderStyle()));
            InflateBy(r, -1, -1);
            FillColor(dc, r, fr->Color());
            // The host's text replaces the stored one entirely, even when it is empty.
            const AnsiString text = fr->OnGetText ? fr->OnGetText(fr) : fr->Text();
            DrawCaption(dc, scratch_.get(), fr->Font(), text, r, false, fr->HorzAlignment(),
                        fr->VertAlignment());
        }
    }
}
