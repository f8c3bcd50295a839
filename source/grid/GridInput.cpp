// The grid's input: presses, drags and releases in each area of the grid (moving the
// current cell, check boxes, title marks, dragging titles and group items, sizing), the key
// table, the column click that sorts, and scaling.
#include <algorithm>

#include "controls/BtnEdit.h"
#include "grid/CoolGrid.h"
#include "grid/GridAutoFilter.h"
#include "grid/GridEditor.h"
#include "grid/GridShared.h"
#include "platform/db/DataSet.h"
#include "platform/gui/Gdi.h"
#include "platform/os/MessageLoop.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// Item i begins i * 110 pixels from the left edge of the group region. The press image and the
// insertion marks both use this step, so they stay in line with each other.
constexpr Integer GroupItemStep = 110;  // a group-region item and its gap

// Where the drag image is composed before it reaches the window.
TBitmap& OffscreenBitmap() {
    // Created on first use and shared by all grids. MoveDragImage sizes and repaints it on each
    // call, so nothing in it may be expected to last from one call to the next.
    static TBitmap bitmap;
    return bitmap;
}

bool IsSortable(TGridColumn* C) {
    return C->Title()->Options().Contains(toSortable);
}

}  // namespace

// ---- mouse ----

void TCustomCoolGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // Timer 2 rests while a button is down; MouseUp starts it again.
    StopTimers({2});
    ReleaseCellHint();
    // Remembered before the list closes, so that a press on the filter mark of an open list only
    // closes it. Without this the dsTitle case below would drop the list down again at once.
    const bool filterWasOpen = FilterListVisible();
    if (filterWasOpen) CloseUpFilter(false, 0);
    if (searchBox_ && IncrSearchVisible()) HideSearch();
    // Ends the press: dblClick_ serves one press and is cleared only here, after the sector code
    // has read it, and then the base class gets the event.
    auto finish = [&] {
        dblClick_ = false;
        TWinControl::MouseDown(Button, Shift, X, Y);
    };
    if (Button != mbLeft) return finish();
    // Focus already held by the grid or by its in-place editor is left alone, so a press does not
    // pull it out of the editor. The second press of a double click skips the test as well.
    if (!IsDesigning() && !dblClick_) {
        const HWND f = GetFocus();
        if (f != Handle() && !(editor_ && editor_->HandleAllocated() && f == editor_->Handle()))
            SetFocus();
    }
    // The sizing status is already set when the button goes down. The press only records where the
    // drag starts, and MouseMove measures the width change from there.
    if (gridStatus_ == TGridStatus::gsSizeColumn) {
        grabOffset_ = X;
        return finish();
    }
    if (gridStatus_ != TGridStatus::gsNormal) return finish();
    TPointInfo info;
    if (!GetPointInfo(info, {X, Y})) return finish();
    // Kept to tell, at the end, a press on the cell that was already current, which opens the
    // editor, from one that moved the current cell, which hides it.
    const Integer oldCol = selectedIndex_, oldRow = currentRow_;
    extendSelection_ = Shift.Contains(ssShift);
    TDataSet* ds = GetActiveDataSet();
    // Taken before MoveColRow runs, so a Shift press extends the range from the record that was
    // current until now and not from the pressed one.
    if (extendSelection_ && ds) selectionAnchor_ = ds->RecNo();
    // Cleared when the press has been used up by a check box, a Ctrl selection or a mouse event.
    // The editor is then neither shown nor hidden below.
    bool proceed = true;
    TCoolGridColumns* cols = columns_;
    switch (info.Sector) {
        case TDrawSector::dsDatum: {
            if (!dataLink_->Active()) return;  // no base handling at all
            const bool ctrl = Shift.Contains(ssCtrl);
            // Works on the current record, so it is called after the move to the pressed row. That
            // record also becomes the anchor for a later Shift range.
            auto switchSelection = [&] {
                SwitchSelectedBookmark(CurrentBookmark());
                if (ds) selectionAnchor_ = ds->RecNo();
                proceed = false;
            };
            // The card row's user column folds or unfolds its children.
            auto toggleRowCollapsed = [&] {
                // Reads currentRow_, so the callers move to the pressed row before they call this.
                TGridColumn* user = CardRowColumn(currentRow_);
                TColumnTitle* t = user ? user->Title() : nullptr;
                if (!t || !t->HasChildren || t->Options().Contains(toNotCollapsable)) return;
                BeginLayout();
                TScopeExit done([this] { EndLayout(); });
                t->SetCollapsed(!t->Collapsed());
            };
            if (planeView_ && info.Col == 0) {
                // A press on the title column moves to its row first.
                MoveColRow(selectedIndex_, info.Row, false);
                // The move can change what lies under the pointer, so the point is looked up again
                // and the rest of the case uses the new answer.
                GetPointInfo(info, {X, Y});
            }
            if (info.Part) {
                // Only the row moves at first. A press on a check box then switches the value in
                // its own row while the current column stays where it was; the column follows only
                // when the part was no check box.
                MoveColRow(selectedIndex_, info.Row, false);
                TGridColumn* c = ColIsValid(info.Col) ? cols->GetColumn(info.Col) : nullptr;
                TGridColumn* edit = c ? c->GetEditColumn() : nullptr;
                if (planeView_ && info.UpperHalf) {
                    toggleRowCollapsed();
                } else if (edit && edit->Checkable()) {
                    c->SwitchCheckState(Shift.Contains(ssShift), true);
                    InvalidateRow(currentRow_);
                    lastClickTime_ = 0;
                    proceed = false;
                } else {
                    MoveColRow(info.Col, currentRow_, false);
                    if (ctrl) switchSelection();
                }
            } else {
                MoveColRow(info.Col, info.Row, false);
                if (ctrl)
                    switchSelection();
                else if (planeView_ && dblClick_ && info.Col == 0)
                    toggleRowCollapsed();
            }
            // A double press goes to the column's reference column, a single one to the column
            // itself. A true result from DoMouseEvent means the event was dealt with, and it stops
            // the editor step below.
            if (CurColVisible() && proceed) {
                TGridColumn* cur = cols->GetColumn(selectedIndex_);
                proceed = dblClick_
                              ? !cur->GetRefColumn()->DoMouseEvent(cmeDouble, Button, Shift, X, Y)
                              : !cur->DoMouseEvent(cmeDown, Button, Shift, X, Y);
            }
            break;
        }
        case TDrawSector::dsIndicator:
            // In the indicator and marker sectors info.Col carries the row number, which is why it
            // is passed as the row while the column stays as it is.
            if (info.ScrollKind == TScrollKind::skInScope)
                MoveColRow(selectedIndex_, info.Col, false);
            break;
        case TDrawSector::dsTitle:
            // In the title sector info.Row carries the column's index, or -1 when the point is on
            // no title.
            if (info.Row != -1) {
                TColumnTitle* t = cols->GetColumn(info.Row)->Title();
                switch (TTitlePointMouse(info.Part)) {
                    case TTitlePointMouse::tpmOverMark:
                        t->SetMarked(!t->GetMarked());
                        break;
                    case TTitlePointMouse::tpmPlusMinus:
                        t->SetCollapsed(!t->Collapsed());
                        break;
                    case TTitlePointMouse::tpmOnFilter:
                        if (!filterWasOpen && !IsDesigning()) DropDownFilter(info.Row);
                        break;
                    case TTitlePointMouse::tpmNone:
                        TitlePress(info.Row, X, Y);
                        break;
                }
            }
            break;
        case TDrawSector::dsMarker:
            if (info.ScrollKind == TScrollKind::skInScope) {
                // The row moves first, because CurrentBookmark on the next line must be that of
                // the pressed row.
                MoveColRow(selectedIndex_, info.Col, false);
                SwitchBookmarkIndex(CurrentBookmark());
            }
            break;
        case TDrawSector::dsButtons:
            // The press only starts the tracking. MouseUp calls TrackButton with false and runs
            // the button's action if that returns true.
            TrackButton(info.Button, true);
            break;
        case TDrawSector::dsPlaneTitle:
            if (dblClick_ && ColIsValid(info.Col)) ShowSearch(cols->GetColumn(info.Col), false);
            break;
        case TDrawSector::dsGroupRegion:
            if (info.Row != -1) GroupItemPress(info.Row, X, Y);
            break;
        default:
            break;
    }
    // MouseMove checks this to ignore drags that began in another sector, and MouseUp uses it to
    // decide on clearing the selection before it resets it.
    pressSector_ = info.Sector;
    // A press that already lies in the skDownData zone starts timer 1 at once, without waiting for
    // a mouse move. MouseMove uses the same timer, and MouseUp stops it.
    if ((info.Sector == TDrawSector::dsDatum || info.Sector == TDrawSector::dsIndicator ||
         info.Sector == TDrawSector::dsMarker) &&
        info.ScrollKind == TScrollKind::skDownData)
        StartTimers({1});
    if (proceed) {
        if (info.Sector == TDrawSector::dsDatum && selectedIndex_ == oldCol &&
            selectedIndex_ == info.Col && currentRow_ == oldRow) {
            // The choices are tried in order: the editor, then, for a double click the editor did
            // not take, the viewer, and last the DblClick event.
            if (!ShowEditor(true) && dblClick_ && !ShowViewer(GetSelectedColumn())) DblClick();
        } else {
            HideEditor(true);
        }
    }
    finish();
}

// Shows the title as pressed and picks how the press goes on: gsDownColumn for a title that can
// only be clicked, gsDragColumn, with a drag image ready, for one that can be moved or grouped.
// MouseMove and MouseUp continue from that status and from trackedColumn_.
void TCustomCoolGrid::TitlePress(Integer Index, Integer X, Integer Y) {
    TGridColumn* c = columns_->GetColumn(Index);
    TColumnTitle* t = c->Title();
    // Set before the title is drawn, so that both the window and the drag image copied from it
    // show the pressed look. On release this flag also decides whether a click is reported.
    if (!t->Options().Contains(toDontPress)) c->TitlePressed = true;
    // Either way of dragging needs two consents: the column's or title's own option and the
    // matching option of the grid.
    const bool draggable = (c->Options().Contains(coMoving) && options_.Contains(goColumnMove)) ||
                           (t->Options().Contains(toGroupable) && options_.Contains(goGroupRegion));
    if (!draggable) {
        if (InitCanvas()) {
            TScopeExit done([this] { DoneCanvas(); });
            DrawShape();
            DrawTitle();
        }
        gridStatus_ = TGridStatus::gsDownColumn;
        trackedColumn_ = Index;
        return;
    }
    if (!InitCanvas()) return;
    // Declared after InitCanvas has succeeded, so DoneCanvas is not called for a canvas that was
    // never set up.
    TScopeExit done([this] { DoneCanvas(); });
    DrawShape();
    DrawTitle();
    const TRect& tr = t->TitleRect;
    if (!dragImage_) dragImage_ = std::make_unique<TBitmap>();
    dragImage_->SetSize(tr.Width(), tr.Height());
    // Copies the title just painted above, so the drawing calls have to come before this.
    BitBlt(dragImage_->Canvas()->Handle(), 0, 0, tr.Width(), tr.Height(), paintDC_, tr.Left, tr.Top,
           SRCCOPY);
    // The image starts out on its own title. A release without any movement is therefore looked up
    // on the same column and ends in EndColumnDrag as a click.
    dragImageRect_ = tr;
    pressPoint_ = {X, Y};
    // Keeps the grabbed spot under the pointer: a press at X 130 on a title starting at 100 gives
    // 30, and with the pointer at 180 the image is drawn from 150.
    grabOffset_ = X - tr.Left;
    gridStatus_ = TGridStatus::gsDragColumn;
    trackedColumn_ = Index;
    imageShown_ = false;
}

// The counterpart of TitlePress for an item in the group region. From here on trackedColumn_ holds
// the item's position among the grouped columns, not a column index, until EndGroupDrag converts
// it.
void TCustomCoolGrid::GroupItemPress(Integer Index, Integer X, Integer Y) {
    auto* c = static_cast<TGridColumn*>(groupedColumns_->Objects(Index));
    c->GroupItemPressed = true;
    if (!InitCanvas()) return;
    TScopeExit done([this] { DoneCanvas(); });
    DrawShape();
    DrawGroupRegion();
    if (!dragImage_) dragImage_ = std::make_unique<TBitmap>();
    dragImage_->SetSize(100, 20);
    const Integer l = drawInfo_.GroupRegion.Rect.Left;
    // With the region starting at 0, item 2 gives a source from 231 to 330 across, 99 pixels wide,
    // and from 6 to 26 down.
    const TRect src{l + Index * GroupItemStep + 11, 6, l + Index * GroupItemStep + 110, 26};
    BitBlt(dragImage_->Canvas()->Handle(), 0, 0, 99, 20, paintDC_, src.Left, src.Top, SRCCOPY);
    dragImageRect_ = src;
    pressPoint_ = {X, Y};
    grabOffset_ = X - src.Left;
    gridStatus_ = TGridStatus::gsDragGroupColumn;
    trackedColumn_ = Index;
    imageShown_ = false;
}

// Composes titles, group region, insertion mark and drag image off screen and copies the result to
// the window. Group says that a group item is dragged, OverGroup that the pointer is over the
// group region. False means nothing was painted, and the callers then repaint the title
// themselves.
bool TCustomCoolGrid::MoveDragImage(Integer X, bool Group, bool OverGroup) {
    // With the pointer at the column of pixels where it was pressed, nothing is drawn, so a purely
    // vertical slip of the hand still looks like a click. A title that cannot be dragged has no
    // image and also stops here.
    if (X == pressPoint_.X || !dragImage_) return false;
    const TGridDrawInfo& d = drawInfo_;
    const Integer w = dragImage_->Width(), h = dragImage_->Height();
    Integer top;
    if (OverGroup)
        top = d.GroupRegion.Rect.Top + 6;
    else if (!Group)
        top = columns_->GetColumn(trackedColumn_)->Title()->TitleRect.Top;
    else
        top = d.Title.Rect.Top;
    // Keeps the image inside the title band. For a band from 20 to 500, an image 80 wide and a
    // grab offset of 30, X 480 asks for 450 but gets 420. The left limit is applied last, so it
    // wins if the image is wider than the band.
    const Integer left = std::max<Integer>(
        d.Title.Rect.Left, std::min<Integer>(X - grabOffset_, d.Title.Rect.Right - w));
    if (!InitCanvas()) return false;
    TScopeExit done([this] { DoneCanvas(); });
    TBitmap& off = OffscreenBitmap();
    // Sized from the window's origin to the bottom right of the titles, so the drawing methods can
    // use their usual coordinates on the bitmap.
    off.SetSize(d.Title.BottomRight.X, d.Title.BottomRight.Y);
    HDC windowDC = paintDC_;
    paintDC_ = off.Canvas()->Handle();
    {
        // The drawing methods paint to paintDC_, so it points to the bitmap for these three calls
        // only. It must be the window's again before the final BitBlt and before DoneCanvas.
        TScopeExit back([&] { paintDC_ = windowDC; });
        DrawShape();
        DrawTitle();
        DrawGroupRegion();
    }
    HDC dc = off.Canvas()->Handle();
    dragImageRect_ = TRect{left, top, left + w, top + h};
    TPointInfo hit;
    // The image's top left corner is looked up, not the pointer. EndColumnDrag and EndGroupDrag
    // look up the same corner of dragImageRect_, so the mark shows the place where a release would
    // drop.
    GetPointInfo(hit, {dragImageRect_.Left, dragImageRect_.Top});
    const Integer gl = d.GroupRegion.Rect.Left;
    if (!Group && hit.Sector == TDrawSector::dsGroupRegion) {
        if (hit.Col != -1) DrawGridImage(giTitle, 9, dc, gl + hit.Col * GroupItemStep + 3, 1);
    } else if (!Group) {
        TGridColumn* c = columns_->GetColumn(trackedColumn_);
        if (hit.Sector == TDrawSector::dsTitle && hit.Row != -1) {
            Integer target = hit.Row;
            MoveColumn(c, target, true);
            if (c->Options().Contains(coMoving) && options_.Contains(goColumnMove) &&
                target != c->GetIndex()) {
                // A column moving right lands behind the target, so the mark stands at the
                // target's right edge. Hidden columns are stepped over backwards: if the target is
                // 4 and both 3 and 4 are hidden, the mark goes to the right edge of column 2.
                if (target > c->GetIndex()) {
                    while (target > 0 && columns_->GetColumn(target)->GetHidden()) --target;
                    const TRect& tr = columns_->GetColumn(target)->Title()->TitleRect;
                    DrawGridImage(giTitle, 9, dc, tr.Right - 4, tr.Top - 10);
                } else {
                    // Moving left, the column lands in front of the target, so the mark stands at
                    // its left edge.
                    const TRect& tr = columns_->GetColumn(target)->Title()->TitleRect;
                    DrawGridImage(giTitle, 9, dc, tr.Left - 4, tr.Top - 10);
                }
            }
        }
    } else if (hit.Sector == TDrawSector::dsGroupRegion && hit.Col != -1 &&
               hit.Col != trackedColumn_) {
        Integer s = hit.Col;
        const Integer n = groupedColumns_->Count();
        // An item dragged to the right goes behind the one it is dropped on, so the mark moves one
        // gap further. With four items, dragging item 0 onto item 2 puts the mark at slot 3, which
        // is 333 pixels from the region's left edge.
        if (s > trackedColumn_ && s < n && trackedColumn_ != n - 1) ++s;
        DrawGridImage(giTitle, 9, dc, gl + s * GroupItemStep + 3, 1);
    }
    // Blended when the image library offers AlphaBlend, opaque otherwise.
    bool blended = false;
    // An alpha of 210 out of 255 lets about a fifth of the titles show through. The last 0 means
    // the bitmap carries no alpha of its own.
    if (auto proc = reinterpret_cast<TAlphaBlendProc>(GetImageLibraryProc("AlphaBlend")))
        blended = proc(dc, left, top, w, h, dragImage_->Canvas()->Handle(), 0, 0, w, h,
                       BLENDFUNCTION{AC_SRC_OVER, 0, 210, 0});
    if (!blended) BitBlt(dc, left, top, w, h, dragImage_->Canvas()->Handle(), 0, 0, SRCCOPY);
    imageShown_ = true;
    const Integer y0 = d.GroupRegion.Rect.Top + 1;
    // The finished picture reaches the window in a single copy, so the stages of its composition
    // are not seen as flicker.
    BitBlt(paintDC_, d.Title.Rect.Left, y0, d.Title.Rect.Width(), d.Title.Rect.Bottom - y0, dc,
           d.Title.Rect.Left, y0, SRCCOPY);
    return true;
}

void TCustomCoolGrid::MouseMove(TShiftState Shift, int X, int Y) {
    // The base class gets the event on each of the many returns below, and only after the grid's
    // own work is done.
    TScopeExit inherited([&] { TWinControl::MouseMove(Shift, X, Y); });
    if (!Shift.Contains(ssLeft) || !MouseCapture()) return;
    TCoolGridColumns* cols = columns_;
    TPointInfo info;
    switch (gridStatus_) {
        case TGridStatus::gsNormal:
            // Only a drag that began on data, indicator or marker moves the current cell.
            if (pressSector_ != TDrawSector::dsDatum && pressSector_ != TDrawSector::dsIndicator &&
                pressSector_ != TDrawSector::dsMarker)
                return;
            GetPointInfo(info, {X, Y});
            if (info.ScrollKind == TScrollKind::skUpData) {
                // Started only when it is not yet running, so further moves within the scrolling
                // zone do not start it over.
                if (!timerActive_[0]) StartTimers({0});
            } else if (info.ScrollKind == TScrollKind::skDownData) {
                if (!timerActive_[1]) StartTimers({1});
            } else {
                // Back over the rows the timers stop, and the current cell follows the pointer
                // directly.
                StopTimers({0, 1});
                if (info.Sector == TDrawSector::dsDatum && !info.Part && info.Col >= 0)
                    MoveColRow(info.Col, info.Row, false);
                else if ((info.Sector == TDrawSector::dsIndicator ||
                          info.Sector == TDrawSector::dsMarker) &&
                         info.Col >= 0)
                    MoveColRow(selectedIndex_, info.Col, false);
                else if (info.Sector == TDrawSector::dsTitle && info.Col >= 0)
                    MoveColRow(info.Col, currentRow_, false);
            }
            return;
        case TGridStatus::gsDragColumn:
        case TGridStatus::gsDownColumn: {
            if (pressSector_ != TDrawSector::dsTitle || !ColIsValid(trackedColumn_)) return;
            GetPointInfo(info, {X, Y});
            TGridColumn* c = cols->GetColumn(trackedColumn_);
            TColumnTitle* t = c->Title();
            if (info.Sector == TDrawSector::dsGroupRegion) {
                // Only a groupable column that is not grouped yet follows the pointer into the
                // group region. For others the picture stays as it was.
                if (t->Options().Contains(toGroupable) && groupedColumns_->IndexOfObject(c) < 0) {
                    c->TitlePressed = true;
                    if (!MoveDragImage(X, false, true) && !imageShown_) InvalidateTitle(c);
                }
                return;
            }
            // The pressed look follows the pointer: leaving the titles lifts it, and a release in
            // that state reports no click.
            c->TitlePressed =
                info.Sector == TDrawSector::dsTitle && !t->Options().Contains(toDontPress);
            bool moved = false;
            if (info.Sector == TDrawSector::dsTitle) moved = MoveDragImage(X, false, false);
            // Needed only while no drag image is on screen; after that MoveDragImage paints the
            // titles along with the image.
            if (!moved && !imageShown_) InvalidateTitle(c);
            return;
        }
        case TGridStatus::gsSizeColumn: {
            if (!ColIsValid(trackedColumn_)) return;
            TGridColumn* c = cols->GetColumn(trackedColumn_);
            const Integer old = c->Width();
            // With a width of 80 and a start at 200, X 215 gives 95. grabOffset_ moves on only if
            // the width really changed, so movement the column did not accept still counts towards
            // the next try.
            c->SetWidth(old + X - grabOffset_);
            if (c->Width() != old) {
                grabOffset_ = X;
                UpdateButtons(false);
                InvalidateEditor();
            }
            return;
        }
        case TGridStatus::gsSizeIndicator:
            SetIndicatorSize(X);
            // Tells MouseUp that the indicator was really dragged, which turns its auto size off;
            // with the flag clear, the release turns auto size on.
            indicatorSized_ = true;
            return;
        case TGridStatus::gsSizeTitle:
            SetTitleSize(Y - drawInfo_.Title.TopLeft.Y);
            return;
        case TGridStatus::gsSizeBottomTitle:
            // Heights are measured up from the window's bottom: with a client height of 400 and Y
            // 340, the bottom title gets 60. The footer takes what InnerBottomTitleSize leaves of
            // that, and it is read after the new size has been set.
            SetBottomTitleSize(ClientHeight() - Y);
            SetFooterSize(ClientHeight() - Y - InnerBottomTitleSize());
            return;
        case TGridStatus::gsDragGroupColumn: {
            if (pressSector_ != TDrawSector::dsGroupRegion ||
                trackedColumn_ >= groupedColumns_->Count())
                return;
            GetPointInfo(info, {X, Y});
            auto* c = static_cast<TGridColumn*>(groupedColumns_->Objects(trackedColumn_));
            bool moved = false;
            if (info.Sector == TDrawSector::dsGroupRegion) {
                c->GroupItemPressed = true;
                moved = MoveDragImage(X, true, true);
            } else {
                // The item stays pressed over the titles as well, because dropping it there is the
                // way to ungroup it.
                c->GroupItemPressed = info.Sector == TDrawSector::dsTitle;
                if (info.Sector == TDrawSector::dsTitle) moved = MoveDragImage(X, true, false);
            }
            if (!moved && !imageShown_) InvalidateTitle(c);
            return;
        }
        default:
            return;
    }
}

void TCustomCoolGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    StopTimers({0, 1});
    // The selection is dropped on release of a plain press in the data, while Shift and Ctrl keep
    // it. This has to come before pressSector_ is reset.
    if (pressSector_ == TDrawSector::dsDatum && !planeView_ && !Shift.Contains(ssShift) &&
        !Shift.Contains(ssCtrl))
        ClearSelection();
    pressSector_ = TDrawSector::dsOutOfBounds;
    if (trackedButton_ != gbNone) {
        const TGridButton b = trackedButton_;
        if (TrackButton(b, false)) HandleButton(b);
        trackedButton_ = gbNone;
        InvalidateButton(b);
    }
    TCoolGridColumns* cols = columns_;
    switch (gridStatus_) {
        case TGridStatus::gsDragColumn:
            EndColumnDrag(Shift);
            // Sent however the drag ended, even when it turned out to be a click or a grouping.
            NotifyGrid(nfColumnMoved);
            break;
        case TGridStatus::gsSizeColumn:
            gridStatus_ = TGridStatus::gsNormal;
            NotifyGrid(nfColumnSized);
            break;
        case TGridStatus::gsDownColumn: {
            gridStatus_ = TGridStatus::gsNormal;
            if (!ColIsValid(trackedColumn_)) break;
            TGridColumn* c = cols->GetColumn(trackedColumn_);
            // The flag is read, then cleared, before the click is reported, so the OnColumnClick
            // handler finds the grid with its title released and its status normal.
            const bool pressed = c->TitlePressed;
            c->TitlePressed = false;
            InvalidateSector(TDrawSector::dsTitle);
            if (pressed) DoOnColumnClick(c, Shift);
            UpdateButtons(true);
            break;
        }
        case TGridStatus::gsSizeIndicator:
            if (!IsDesigning()) SetIndicatorAutoSize(!indicatorSized_);
            break;
        case TGridStatus::gsSizeTitle:
        case TGridStatus::gsSizeBottomTitle:
            InternalLayout();
            break;
        case TGridStatus::gsDragGroupColumn:
            EndGroupDrag(Shift);
            break;
        default:
            break;
    }
    TWinControl::MouseUp(Button, Shift, X, Y);
    StartTimers({2});
}

// Settles a title drag by where the image's corner lies: on another title it moves the column if
// both options allow it, in the group region it groups the column, and anywhere else, its own
// title included, it counts as a click.
void TCustomCoolGrid::EndColumnDrag(TShiftState Shift) {
    // Status and image are reset before the first return, so the drag is over even if the column
    // no longer exists.
    gridStatus_ = TGridStatus::gsNormal;
    imageShown_ = false;
    dragImage_.reset();
    if (!ColIsValid(trackedColumn_)) return;
    TGridColumn* c = columns_->GetColumn(trackedColumn_);
    const bool pressed = c->TitlePressed;
    c->TitlePressed = false;
    TPointInfo hit;
    const bool any = GetPointInfo(hit, {dragImageRect_.Left, dragImageRect_.Top});
    if (any && hit.Sector == TDrawSector::dsTitle && hit.Row != -1 && hit.Row != trackedColumn_ &&
        c->Options().Contains(coMoving) && options_.Contains(goColumnMove)) {
        Integer to = hit.Row;
        MoveColumn(c, to, false);
    } else if (any && hit.Sector == TDrawSector::dsGroupRegion) {
        AddGroupColumn(c, hit.Col);
    } else {
        InvalidateSector(TDrawSector::dsTitle);
        if (pressed) DoOnColumnClick(c, Shift);
    }
    UpdateButtons(true);
}

// Settles the drag of a group item: dropped on the titles it is ungrouped, dropped on another slot
// it is moved, and otherwise the release counts as a click on its column.
void TCustomCoolGrid::EndGroupDrag(TShiftState Shift) {
    gridStatus_ = TGridStatus::gsNormal;
    imageShown_ = false;
    dragImage_.reset();
    const Integer n = groupedColumns_->Count();
    if (trackedColumn_ < 0 || trackedColumn_ >= n) return;
    // Copied because trackedColumn_ is given another meaning further down.
    const Integer item = trackedColumn_;
    auto* c = static_cast<TGridColumn*>(groupedColumns_->Objects(item));
    const bool pressed = c->GroupItemPressed;
    c->GroupItemPressed = false;
    TPointInfo hit;
    const bool any = GetPointInfo(hit, {dragImageRect_.Left, dragImageRect_.Top});
    bool click = true;
    if (any && hit.Sector == TDrawSector::dsTitle) {
        DeleteGroupColumn(item);
        click = false;
    } else if (any && hit.Sector == TDrawSector::dsGroupRegion) {
        Integer target = hit.Col;
        // A point on no item, or past the last one, means the last slot. With three items, both -1
        // and 3 become 2.
        if (target < 0 || target > n - 1) target = n - 1;
        if (target != item) {
            MoveGroupColumn(item, target);
            click = false;
        }
    }
    if (click) {
        InvalidateSector(TDrawSector::dsGroupRegion);
        // The click is reported for a column, so trackedColumn_ changes here from the item's
        // position to the column's own index.
        trackedColumn_ = c->GetIndex();
        if (pressed) DoOnColumnClick(c, Shift);
    }
    UpdateButtons(true);
}

// Raises OnColumnClick for any column, then sorts if the title is sortable. A plain click sorts by
// this column alone and switches between up and down; a Shift click leaves the other columns'
// sorting in place and steps this one through up, down and unsorted.
void TCustomCoolGrid::DoOnColumnClick(TGridColumn* Column, TShiftState Shift) {
    if (OnColumnClick) OnColumnClick(this, Column);
    TColumnTitle* t = Column->Title();
    if (!t->Options().Contains(toSortable)) return;
    TSortDirect next;
    if (Shift.Contains(ssShift)) {
        next = t->SortDirect() == sdNotSorted ? sdSortUp
               : t->SortDirect() == sdSortUp  ? sdSortDown
                                              : sdNotSorted;
    } else {
        TCoolGridColumns* cols = GetActiveColumns();
        for (Integer i = 0; i < cols->GetCount(); ++i) {
            TGridColumn* c = cols->GetColumn(i);
            // The clicked column is left out of the reset because its present direction is still
            // needed to work out the next one.
            if (c != Column && IsSortable(c)) c->Title()->SetStoredSortDirect(sdNotSorted);
        }
        sortOrder_->Clear();
        // Unsorted and down both lead to up, so a plain click never leaves the column unsorted.
        next = t->SortDirect() == sdSortUp ? sdSortDown : sdSortUp;
    }
    t->SetSortDirect(next);
    ResortColumns();
}

// ---- keyboard ----

void TCustomCoolGrid::KeyDown(Word& Key, TShiftState Shift) {
    ReleaseCellHint();
    const bool noModifier =
        !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt);
    // Comes before the test of the data link, so the popup menu also opens without active data.
    // Setting Key to 0 marks the key as used.
    if (Key == VK_APPS && noModifier) {
        CheckPopupMenu({0, 0});
        Key = 0;
    }
    if (!dataLink_->Active()) return;
    extendSelection_ = Shift.Contains(ssShift);
    lastKey_ = Key;
    // Plain keys drop the selection. Enter and Alt keep it, as do Shift, which may be extending
    // it, and Ctrl, whose commands may work on it.
    if (Key != 0 && Key != VK_RETURN && Key != VK_MENU && !Shift.Contains(ssShift) &&
        !Shift.Contains(ssCtrl) && !planeView_)
        ClearSelection();
    TWinControl::KeyDown(Key, Shift);
    // The base class receives Key by reference and goes first, so a key event handler can swallow
    // a key by setting it to 0.
    if (Key == 0) return;
    if (Shift.Contains(ssCtrl))
        CtrlKey(Key, Shift);
    else
        PlainKey(Key, Shift);
}

// Returns whether the key was a known command; KeyDown does not use the answer. KeyDown calls it
// only with an active data link, which is why the data set is used here without a null test.
bool TCustomCoolGrid::CtrlKey(Word Key, TShiftState Shift) {
    TDataSet* ds = dataLink_->DataSet();
    TGridColumn* sel = GetSelectedColumn();
    const bool shift = Shift.Contains(ssShift);
    if (Key >= '0' && Key <= '9') {
        // The digits follow the keyboard's order: 1 gives index 0, 5 gives 4, 9 gives 8, and 0
        // comes last with index 9.
        const Integer n = Key == '0' ? 9 : Key - '1';
        if (shift)
            PlaceBookmarkIndex(CurrentBookmark(), n);
        else
            GotoBookmarkIndex(n);
        return true;
    }
    switch (Key) {
        case VK_RETURN:
            HandleKeyMission(kmHandBook);
            break;
        case VK_SPACE:
            CheckAndMark(Shift);
            break;
        case VK_END:
            ds->Last();
            NotifyGrid(nfScrolled);
            break;
        case VK_HOME:
            ds->First();
            NotifyGrid(nfScrolled);
            break;
        case VK_LEFT:
            HandleGridButton(gbPriorColumns);
            break;
        case VK_RIGHT:
            HandleGridButton(gbNextColumns);
            break;
        case VK_DOWN:
            if (sel && sel->Title()->GetIsFilterable()) DropDownFilter(sel->GetIndex());
            break;
        case VK_INSERT:
            if (CanInsertRecord()) InsertRecord(true);
            break;
        case VK_DELETE:
            if (CanDeleteRecord()) DeleteRecords();
            break;
        case 'A':
            SelectAll();
            break;
        case 'C':
            if (shift)
                CopyFieldValue();
            else
                DoCopyRecords();
            break;
        case 'E':
            ShowSearch(sel, true);
            break;
        case 'F':
            ShowSearch(sel, false);
            break;
        case 'P':
            HandleKeyMission(kmPost);
            break;
        case 'Q':
            HandleKeyMission(kmRotation);
            break;
        case 'S':
            HandleKeyMission(kmApply);
            break;
        case 'V':
            DoPasteRecords();
            break;
        case 'X':
            DoCutRecords();
            break;
        case 'Z':
            HandleKeyMission(kmRevert);
            break;
        case VK_F5:
            if (TDataSet* a = GetActiveDataSet()) a->Refresh();
            break;
        default:
            return false;
    }
    return true;
}

void TCustomCoolGrid::PlainKey(Word Key, TShiftState Shift) {
    TDataSet* ds = dataLink_->DataSet();
    const bool shift = Shift.Contains(ssShift);
    const Integer count = columns_->GetCount();
    // Sets the anchor only while nothing is selected, so repeated Shift moves keep extending from
    // the same first record. It must run before the move.
    auto rangeStart = [&] {
        if (shift && !HasSelection())
            if (TDataSet* a = GetActiveDataSet()) selectionAnchor_ = a->RecNo();
    };
    // The empty record appended at the end that nothing was typed into.
    auto emptyAppended = [&] {
        return ds->Eof() && ds->State() == dsInsert && !ds->Modified() && !dataLink_->IsModified();
    };
    switch (Key) {
        case VK_TAB: {
            const Integer old = selectedIndex_;
            if (shift) {
                // An unchanged column after the step means the edge was reached, and the move then
                // wraps. With five columns, Shift+Tab in the first goes 4 columns right and one
                // row up, and Tab in the last goes 4 left and one row down.
                MoveColRowBy(-1, 0);
                if (selectedIndex_ == old) MoveColRowBy(count - 1, -1);
            } else {
                MoveColRowBy(1, 0);
                if (selectedIndex_ == old) {
                    MoveColRowBy(1 - count, 1);
                    // Eof after the step down means there was no further record, so Tab in the
                    // last cell opens a new one where inserting is allowed.
                    if (!planeView_ && CanInsertRecord() && ds->Eof()) ds->Append();
                }
            }
            break;
        }
        case VK_RETURN:
            // The topmost thing that is open takes the key: first the filter list, then the search
            // box, and only then the grid itself. Escape keeps the same order, so each press
            // closes one layer.
            if (FilterListVisible())
                CloseUpFilter(true, filterList_->ItemIndex());
            else if (searchBox_ && IncrSearchVisible())
                HideSearch();
            else if (shift)
                Customize(0);
            else if (options_.Contains(goAutoEditing) && EditorMode())
                AutoEditAdvance();
            else
                EditorToggle();
            break;
        case VK_ESCAPE:
            if (FilterListVisible())
                CloseUpFilter(false, 0);
            else if (searchBox_ && IncrSearchVisible())
                HideSearch();
            else if (EditorMode())
                HideEditor(false);
            else
                CancelRecord();
            break;
        case VK_SPACE:
            CheckAndMark(Shift);
            break;
        case VK_PRIOR:
            rangeStart();
            MoveColRowBy(0, -VisibleRowCount());
            break;
        case VK_NEXT:
            rangeStart();
            MoveColRowBy(0, VisibleRowCount());
            break;
        case VK_END:
            // The step may reach beyond the last column, for instance 4 more from column 2 of 5,
            // and relies on MoveColRowBy stopping at the edge. Home does the same to the left.
            MoveColRowBy(count - 1, 0);
            break;
        case VK_HOME:
            MoveColRowBy(1 - count, 0);
            break;
        case VK_LEFT:
            ColumnStep(-1);
            break;
        case VK_RIGHT:
            ColumnStep(1);
            break;
        case VK_UP:
            if (Shift.Contains(ssAlt)) break;
            // Leaving an untouched new record upwards cancels it, and no move follows.
            if (emptyAppended()) {
                HideEditor(false);
                ds->Cancel();
                break;
            }
            rangeStart();
            MoveColRowBy(0, -1);
            break;
        case VK_DOWN:
            // Without the second test, each further Down on an untouched new record would go on to
            // append another one.
            if (Shift.Contains(ssAlt) || emptyAppended()) break;
            rangeStart();
            MoveColRowBy(0, 1);
            if (!planeView_ && CanInsertRecord() && ds->Eof() && !shift) ds->Append();
            break;
        case VK_INSERT:
            if (Shift.Empty() && CanInsertRecord()) InsertRecord(false);
            break;
        case VK_F2:
            EditorToggle();
            break;
        case VK_F5:
            HandleKeyMission(kmRefresh);
            break;
        default:
            break;
    }
}

void TCustomCoolGrid::EditorToggle() {
    if (!editor_ || !editor_->Visible()) {
        ShowEditor(true);
        return;
    }
    // Asked before HideEditor, since the answer is wanted for the time when the editor was still
    // open.
    const bool modified = editor_->Modified();
    HideEditor(true);
    if (options_.Contains(goPostOnEnter)) {
        auto post = [](TDataSet* D) {
            if (!D || !dsEditModes.Contains(D->State())) return;
            // A record with a required field still empty stays in edit state, so that the user can
            // fill it in instead of getting an error from Post.
            for (Integer i = 0; i < D->FieldCount(); ++i)
                if (D->Fields()->Fields(i)->Required() && D->Fields()->Fields(i)->IsNull()) return;
            D->Post();
        };
        post(dataLink_->DataSet());
        if (planeView_) post(GetActiveDataSet());
    } else if (modified && options_.Contains(goIndicator)) {
        // Without a post the record stays changed, so only the row's indicator is repainted to
        // show its state.
        TRect r = GetRowBounds(currentRow_);
        r.Right = r.Left + indicatorSize_;
        InvalidateRect(Handle(), &r, false);
    }
}

// Closes the editor and opens it on the next cell worth filling in: further along the row, then in
// the next record, which is appended if there is none. The card view searches its rows instead.
void TCustomCoolGrid::AutoEditAdvance() {
    TDataSet* ds = GetActiveDataSet();
    HideEditor(true);
    TCoolGridColumns* cols = columns_;
    auto candidate = [&](TGridColumn* c) {
        if (!c || c->GetHidden() || !c->CanEditing() || !CanModifyColumn(c, mfEdit)) return false;
        // With goFullAutoEdit any editable field will do, otherwise only an empty one. A column
        // without a field qualifies if it has an OnSetText handler to take the text.
        if (TField* f = c->Field()) return options_.Contains(goFullAutoEdit) || f->IsNull();
        return bool(c->OnSetText);
    };
    if (planeView_) {
        // The card's rows are searched, the value column staying current: from the next
        // row to the last, then from the first.
        TDataSet* card = dataLink_->DataSet();
        if (!card || cols->GetCount() < 2) return;
        TGridColumn* value = cols->GetColumn(1);
        // Leaves the card on the row it found, so ShowEditor opens there without a further move.
        auto seek = [&] {
            for (; !card->Eof(); card->Next())
                if (candidate(value->GetEditColumn())) return true;
            return false;
        };
        card->Next();
        if (!seek()) {
            card->First();
            if (!seek()) return;
        }
        ShowEditor(true);
        return;
    }
    auto search = [&](Integer From) {
        for (Integer i = From; i < cols->GetCount(); ++i)
            if (candidate(cols->GetColumn(i))) return i;
        return Integer(-1);
    };
    Integer found = search(selectedIndex_ + 1);
    if (found < 0) {
        ds->Next();
        if (ds->Eof()) {
            if (!CanInsertRecord()) return;
            ds->Append();
        }
        // Only this one record is tried. If it has no suitable column, the grid stays on it with
        // the editor closed.
        found = search(0);
    }
    if (found < 0) return;
    MoveColRow(found, currentRow_, false);
    ShowEditor(true);
}

// Moves one column left or right, treating a group of united cells as one. At the edge it reports
// the fact and then passes the focus to a neighbouring control or, in the card view, steps to the
// next or previous record.
void TCustomCoolGrid::ColumnStep(Integer Delta) {
    const Integer old = selectedIndex_;
    PrepareUnionColumns(currentRow_);
    TCoolGridColumns* cols = columns_;
    auto inUnion = [&](Integer i) {
        return ColIsValid(i) && cols->GetColumn(i)->RefColumn != nullptr;
    };
    if (inUnion(selectedIndex_)) {
        // The current column is first put at the end of the united cell that faces the move. In
        // column 4 with reference column 2, Left goes from 2 to 1; in column 3, united with 4,
        // Right goes from 4 to 5.
        if (Delta < 0) {
            if (selectedIndex_ != leftCol_)
                selectedIndex_ = cols->GetColumn(selectedIndex_)->RefColumn->GetIndex();
        } else {
            while (inUnion(selectedIndex_ + 1)) ++selectedIndex_;
        }
    }
    MoveColRowBy(Delta, 0);
    // Compared with the column from before the jump within the united cell, so any change at all
    // counts as a move.
    if (selectedIndex_ != old) return;
    NotifyGrid(Delta < 0 ? nfAtLeftEnd : nfAtRightEnd);
    if (!planeView_) {
        if (TWinControl* next = Delta < 0 ? focusPriorControl_ : focusNextControl_) {
            NeedFocus(next);
            next->Invalidate();
        }
    } else if (options_.Contains(goRecordsThrough)) {
        if (TDataSet* ds = GetActiveDataSet(); ds && ds->Active()) ds->MoveBy(Delta);
    }
}

void TCustomCoolGrid::CheckAndMark(TShiftState Shift) {
    if (!CurColVisible()) return;
    TGridColumn* c = columns_->GetColumn(selectedIndex_);
    // A check box comes first, with or without Ctrl. Marking a title takes Ctrl and a column
    // without one.
    if (c->Checkable()) {
        c->SwitchCheckState(Shift.Contains(ssShift), true);
        InvalidateRow(currentRow_);
        // The space has already queued its character message, which would otherwise arrive as
        // typed text after the key did its work here.
        if (HandleAllocated()) KillMessage(Handle(), WM_CHAR);
        return;
    }
    if (!Shift.Contains(ssCtrl)) return;
    if (planeView_) {
        // The title of the column the current card row shows.
        if (TGridColumn* user = CardRowColumn(currentRow_)) {
            user->Title()->SetMarked(!user->Title()->GetMarked());
            if (HandleAllocated()) KillMessage(Handle(), WM_CHAR);
            // In the card view the first column shows the titles, so it has to be repainted to
            // show the new mark.
            if (columns_->GetCount() > 0) columns_->GetColumn(0)->Invalidate();
        }
        return;
    }
    if (c->Title()->Options().Contains(toMarkable)) {
        c->Title()->SetMarked(!c->Title()->GetMarked());
        if (HandleAllocated()) KillMessage(Handle(), WM_CHAR);
    }
}

void TCustomCoolGrid::KeyUp(Word& Key, TShiftState Shift) {
    // Set by the release of Alt and cleared by the release of any other key.
    skipNextChar_ = Key == VK_MENU;
    extendSelection_ = false;
    TWinControl::KeyUp(Key, Shift);
}

void TCustomCoolGrid::ChangeScale(int M, int D) {
    // Equal factors change nothing here, but the base class is still called. The update block ends
    // with this scope, before that call.
    if (M != D) {
        titleFont_->SetSize(MulDiv(titleFont_->Size(), M, D));
        bottomTitleFont_->SetSize(MulDiv(bottomTitleFont_->Size(), M, D));
        TCoolGridColumns* cols = GetActiveColumns();
        cols->BeginUpdate();
        TScopeExit done([cols] { cols->EndUpdate(); });
        Integer oldSum = 0, newSum = 0;
        for (Integer i = 0; i < cols->GetCount(); ++i) {
            TGridColumn* c = cols->GetColumn(i);
            const TColumnValues v = c->AssignedValues();
            // Only values assigned to the column itself are scaled. The grid's two title fonts
            // have been scaled above, once for all the columns.
            if (v.Contains(cvFont)) c->Font()->SetSize(MulDiv(c->Font()->Size(), M, D));
            if (v.Contains(cvTitleFont))
                c->Title()->Font()->SetSize(MulDiv(c->Title()->Font()->Size(), M, D));
            if (v.Contains(cvBottomTitleFont))
                c->BottomTitle()->Font()->SetSize(MulDiv(c->BottomTitle()->Font()->Size(), M, D));
            // Widths scale as a running sum, so that the total scales exactly.
            oldSum += c->Width();
            // For three widths of 33 at 3/2 the sums 33, 66 and 99 become 50, 99 and 149, so the
            // widths are 50, 49 and 50. Rounding each one alone would give 150 in total.
            const Integer scaled = MulDiv(oldSum, M, D);
            c->SetWidth(scaled - newSum);
            newSum = scaled;
        }
    }
    TWinControl::ChangeScale(M, D);
}
