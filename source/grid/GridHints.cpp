// The grid's hints and tooltips, the control a host puts over the indicator column, the
// left/right mover, the record and button image lists, and the incremental search line.
//
// Cell hints are polled (CheckCellHint, timer 2) rather than driven by mouse moves, so they
// follow keyboard hints and data changes too. A shown hint is not recomputed while the
// pointer stays on the same cell, title, image or fixed row; every path that cannot show a
// hint releases the shown one, so the hint state never points at a vanished cell.
#include "grid/GridHints.h"

#include "controls/ToolTipManager.h"
#include "grid/CoolGrid.h"
#include "grid/GridShared.h"
#include "platform/gui/Forms.h"
#include "platform/os/MessageLoop.h"
#include "platform/os/Window.h"
#include "platform/rtl/ScopeExit.h"
#include "relation/Statics.h"

namespace {

// The left and top edges count as inside, the right and bottom ones do not: a rectangle from 0 to
// 10 holds 9 but not 10, so two rectangles that share an edge never both claim a point.
bool Inside(const TRect& R, TPoint P) {
    return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

// The width and height of Text in Font, measured on a memory DC.
SIZE MeasureText(TFont* Font, const AnsiString& Text) {
    // The zeros stand as the answer if the measuring call fails.
    SIZE size{0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font->Handle());
    GetTextExtentPoint32(dc, Text.c_str(), int(Text.size()), &size);
    // The DC gets its original font back before it is deleted, so Font's handle is not left
    // selected in it.
    SelectObject(dc, old);
    DeleteDC(dc);
    return size;
}

// Whether Text in Font does not fit into R (the title and footer draw with a 2-pixel margin
// on each side; vertical text runs along the height).
bool TextClipped(TFont* Font, const AnsiString& Text, const TRect& R, bool Vertical) {
    if (Text.empty()) return false;
    const SIZE s = MeasureText(Font, Text);
    const Integer room = Vertical ? R.Height() : R.Width();
    // Room 100 takes a text 96 wide, and 97 counts as clipped. The text is measured as a
    // horizontal run even when it is drawn vertically, so cx is compared with the height in that
    // case.
    return s.cx + 4 > room;
}

// Makes record Index of the grid's data window active until the scope ends.
class TActiveRecordScope {
public:
    // saved_ is read in the initializer list, before the body moves the link, so the destructor
    // puts back the record that was active on entry.
    TActiveRecordScope(TDataLink* Link, Integer Index) : link_(Link), saved_(Link->ActiveRecord()) {
        link_->SetActiveRecord(Index);
    }
    ~TActiveRecordScope() { link_->SetActiveRecord(saved_); }
    // A copy would restore the saved record a second time, at the end of its own life.
    TActiveRecordScope(const TActiveRecordScope&) = delete;
    TActiveRecordScope& operator=(const TActiveRecordScope&) = delete;

private:
    TDataLink* link_;
    Integer saved_;
};

}  // namespace

// ---- hint window ----

TGridHintWindow::TGridHintWindow(TComponent* AOwner) : TCustomHintWindow(AOwner) {
    grid_ = dynamic_cast<TCustomCoolGrid*>(AOwner);
}

bool TGridHintWindow::CheckHint(const AnsiString& Hint) {
    // Only while a window of this process is active (every window here is the process's).
    if (!GetActiveWindow() || !grid_) return false;
    return grid_->CanShowHint(Hint);
}

// Created on first use. The grid passes itself as the owner, and that is where the window's
// constructor takes its grid_ from.
TGridHintWindow* TCustomCoolGrid::HintWindow() {
    if (!hintWindow_) hintWindow_ = new TGridHintWindow(this);
    return hintWindow_;
}

// ---- cell hints ----

void TCustomCoolGrid::ReleaseHintState() {
    // -1 matches no column, row or part, so the next pass of CheckCellHint works the hint out
    // afresh. keyboardHint_ is left alone: a pass that finds nothing to show does not end the
    // keyboard mode.
    hintCol_ = hintRow_ = hintPart_ = -1;
    if (hintWindow_) hintWindow_->ReleaseHandle();
}

void TCustomCoolGrid::ReleaseCellHint() {
    ReleaseHintState();
    keyboardHint_ = false;
}

// The answer is fixed before OnHint runs, so a handler that changes ShowHint affects later hints,
// not this one. The handler is told of the text even when the answer is no.
bool TCustomCoolGrid::CanShowHint(const AnsiString& Text) {
    const bool show = ShowHint() || keyboardHint_;
    if (OnHint) OnHint(this, Text);
    return show;
}

// Shows Text with its window's top left at the client point P, in the hint colour.
void TCustomCoolGrid::ShowHintAt(const AnsiString& Text, TPoint P) {
    TGridHintWindow* w = HintWindow();
    w->ReleaseHandle();
    w->SetColor(clInfoBk);
    w->ActivateHint(w->CalcCtrlHint(this, Text, P.X, P.Y), Text);
}

// Shows Text in Font in a rectangle of Rect's size at Rect's top left (client points).
void TCustomCoolGrid::ShowHintIn(const AnsiString& Text, const TRect& Rect, TFont* Font) {
    TGridHintWindow* w = HintWindow();
    w->ReleaseHandle();
    if (Font) w->Font()->Assign(Font);
    w->SetColor(clInfoBk);
    // Only the corner is converted to screen coordinates; the width and height are carried over
    // from Rect.
    const TPoint origin = ClientToScreen(TPoint{Rect.Left, Rect.Top});
    w->ActivateHint(TRect{origin.X, origin.Y, origin.X + Rect.Width(), origin.Y + Rect.Height()},
                    Text);
}

// Each pass runs through the guards, picks a point (the pointer, or the middle of the current cell
// for a keyboard hint), finds the sector under it and lets that sector decide. The remembered
// position depends on the sector: cells use hintCol_ and hintRow_, titles and footers use
// hintPart_ for the column, indicator images use hintRow_ for the row and hintCol_ for the image,
// and fixed rows use hintCol_ and hintPart_.
void TCustomCoolGrid::CheckCellHint() {
    if (gridStatus_ != TGridStatus::gsNormal || !dataLink_->Active() || !HandleAllocated()) {
        ReleaseHintState();
        return;
    }
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    HWND active = GetActiveWindow();
    // The pointer must be over the grid's own window, not over a control lying on it, and the
    // active window must be the grid or contain it. This applies to keyboard hints as well.
    if (WindowFromPoint(cursor) != Handle() ||
        !(active == Handle() || (active && IsChild(active, Handle())))) {
        ReleaseHintState();
        return;
    }
    const TPoint screen{cursor.X, cursor.Y};
    // A real move of the pointer ends the keyboard mode. The position is compared in screen
    // coordinates with that of the last pass which got this far.
    if (screen.X != lastCursor_.X || screen.Y != lastCursor_.Y) {
        keyboardHint_ = false;
        lastCursor_ = screen;
    }
    // The hit test and the sector cases work from the layout, so it is brought up to date before a
    // point is chosen.
    CalcDrawInfo();
    TPoint p;
    if (keyboardHint_) {
        const TRect cell = GetCellBounds(selectedIndex_, currentRow_);
        p = TPoint{(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2};
        // With -1 in both, the same-cell test in the cell case cannot match, so a keyboard hint is
        // worked out anew on every pass and follows the current cell and its data.
        hintCol_ = hintRow_ = -1;
    } else {
        p = ScreenToClient(screen);
    }
    const TRect client{0, 0, ClientWidth(), ClientHeight()};
    if (!Inside(client, p)) {
        // A hint window can reach past the client area, and a pointer resting on it should not
        // make it vanish here. GetWindowRect answers in screen coordinates, so the test uses
        // screen and not p.
        bool overHint = false;
        if (!keyboardHint_ && hintWindow_ && hintWindow_->Shown()) {
            RECT wr;
            GetWindowRect(hintWindow_->Handle(), &wr);
            overHint = Inside(wr, screen);
        }
        if (!overHint) {
            ReleaseHintState();
            return;
        }
    }
    TPointInfo info;
    if (!GetPointInfo(info, p)) {
        ReleaseHintState();
        return;
    }
    // Hit columns are the grid's own (the card's in the rotated view).
    TCoolGridColumns* columns = columns_;
    const TGridDrawInfo& d = drawInfo_;
    switch (info.Sector) {
        case TDrawSector::dsDatum: {
            if (info.Col < 0 || info.Row < 0 || info.Col >= columns->GetCount()) {
                ReleaseHintState();
                return;
            }
            if (info.Col == hintCol_ && info.Row == hintRow_) {
                // The editor shows the current cell's text itself.
                if (info.Col == selectedIndex_ && info.Row == currentRow_ && EditorMode())
                    ReleaseHintState();
                return;
            }
            // The cell is remembered before it is known whether it has a hint. A cell without one
            // is therefore not asked and measured again while the pointer rests on it.
            hintCol_ = info.Col;
            hintRow_ = info.Row;
            hintPart_ = -1;
            TGridColumn* column = columns->GetColumn(info.Col);
            TCellHintInfo hi;
            hi.Rect = GetCellBounds(info.Col, info.Row);
            hi.Rect.Bottom -= 1;
            {
                // The column fills hi while the row's record is the active one: with TopOffset 2
                // and row 3 that is record 5 of the data window. The inner block ends the scope,
                // so the former record is active again before a hint window appears.
                TActiveRecordScope scope(dataLink_.get(), d.TopOffset + info.Row);
                column->GetRefColumn()->CheckHintInfo(&hi);
            }
            TGridHintWindow* w = HintWindow();
            if (hi.Font) w->Font()->Assign(hi.Font);
            w->SetColor(hi.Color);
            // Measured only after the font is assigned, because hi.Font may differ from the one
            // the window had.
            const Integer textWidth = MeasureText(w->Font(), hi.Text).cx;
            // A pointer hint that gets here belongs to a newly entered cell, so the old window
            // goes first. A keyboard hint comes through here on every pass and keeps its window
            // up.
            if (!keyboardHint_) w->ReleaseHandle();
            const TRect cell = GetCellBounds(info.Col, info.Row);
            // A hint marked OverCell is dropped when the column wraps its text or the cell has 25
            // pixels to spare: a text 80 wide shows no hint in a cell of 105 but does in one of
            // 104. Without OverCell the cell's width plays no part.
            if (hi.Text.empty() ||
                (hi.OverCell && (column->WordWrap() || cell.Width() >= textWidth + 25)))
                return;
            w->ActivateHint(w->CalcCtrlHint(this, hi.Text, hi.Rect.Left, hi.Rect.Top), hi.Text);
            return;
        }
        case TDrawSector::dsIndicator: {
            // imageWidth_ is a divisor further down, so zero has to be turned away here.
            if (planeView_ || !recordImages_ || imageWidth_ <= 0) {
                ReleaseHintState();
                return;
            }
            imageHints_->Clear();
            // The host's handler answers through this callback, and the image under the pointer is
            // then looked up in imageHints_, which was emptied just before so that no texts of
            // another row remain.
            const auto collect = [this](const std::vector<Integer>& Map, const AnsiString& Hints) {
                ImageMappingHints(Map, Hints);
            };
            const Integer rows = VisibleRows();
            // In this sector info.Col carries a row: with 10 visible rows, 0 to 9 are records and
            // 10 is the footer band.
            if (info.Col >= 0 && info.Col <= rows) {
                TActiveRecordScope scope(dataLink_.get(), d.TopOffset + info.Col);
                if (OnGetImageIndex && info.Col < rows) {
                    DoGetImageIndex(collect);
                } else if (OnGetTitleImageIndex && info.Col == rows) {
                    // The sum of the band's edges less the image height, halved, centres the
                    // image: edges 200 and 220 with a height of 16 give (420 - 16) / 2 = 202, so
                    // the image covers 202 to 217.
                    const Integer band = d.BottomTitle.Rect.Top + d.BottomTitle.Rect.Bottom;
                    const Integer top = (band - imageHeight_) / 2;
                    if (p.Y >= top && p.Y < top + imageHeight_) DoGetTitleImageIndex(0, collect);
                }
            }
            // The number of the image under the pointer, counted from the indicator's left edge:
            // 35 pixels in, with images 16 wide, is image 2. An image without a text falls through
            // to the release below.
            const Integer k = (p.X - d.Indicator.Rect.Left) / imageWidth_;
            if (k >= 0 && k < imageHints_->Count() && info.Col >= 0 && info.Col <= rows &&
                !imageHints_->Strings(k).empty()) {
                // The window is put up only when the row or image changes; otherwise the return
                // below leaves the shown one standing.
                if (hintRow_ != info.Col || hintCol_ != k) {
                    hintRow_ = info.Col;
                    hintCol_ = k;
                    ShowHintAt(imageHints_->Strings(k), p);
                }
                return;
            }
            ReleaseHintState();
            return;
        }
        case TDrawSector::dsTitle: {
            // For a title, info.Row carries the index of the column.
            if (info.Row < 0 || info.Row >= columns->GetCount()) {
                ReleaseHintState();
                return;
            }
            if (hintPart_ == info.Row) return;
            ReleaseHintState();
            // Set after the release, which would reset it to -1. It is kept even when the title
            // turns out to need no hint, so the caption is not measured on every pass.
            hintPart_ = info.Row;
            TColumnTitle* t = columns->GetColumn(info.Row)->Title();
            const TRect& tr = t->TitleRect;
            // A hint set by the host goes just below the title in the title's size: a title from 0
            // to 20 gives a hint from 21 to 41. Without one, a caption that does not fit is shown
            // in full over the title itself.
            if (!t->Hint().empty()) {
                ShowHintIn(t->Hint(),
                           TRect{tr.Left, tr.Bottom + 1, tr.Right, tr.Bottom + 1 + tr.Height()},
                           nullptr);
            } else if (TextClipped(t->Font(), t->Caption(), tr, t->VerticalText())) {
                const SIZE s = MeasureText(t->Font(), t->Caption());
                // The 4 extra pixels are the two 2-pixel margins that TextClipped counts too.
                TRect r{tr.Left, tr.Top, tr.Left + s.cx + 4, tr.Top + s.cy + 4};
                // Clear of the plus/minus and mark boxes and the sort mark.
                if (t->HasChildren || t->Options().Contains(toMarkable) || t->Sorted()) {
                    if (t->VerticalText())
                        OffsetBy(r, 0, 12);
                    else
                        OffsetBy(r, 12, 0);
                }
                ShowHintIn(t->Caption(), r, t->Font());
            }
            return;
        }
        case TDrawSector::dsBottomTitle: {
            if (info.Col < 0 || info.Col >= columns->GetCount()) {
                ReleaseHintState();
                return;
            }
            if (hintPart_ == info.Col) return;
            ReleaseHintState();
            hintPart_ = info.Col;
            TGridColumn* column = columns->GetColumn(info.Col);
            TBottomColumnTitle* b = column->BottomTitle();
            // The footer cell has no rectangle of its own here: its sides come from the column as
            // last drawn, its top and bottom from the footer band.
            const TRect fr{column->DrawnRect.Left, d.BottomTitle.Rect.Top, column->DrawnRect.Right,
                           d.BottomTitle.Rect.Bottom};
            if (!b->Hint().empty()) {
                ShowHintIn(b->Hint(),
                           TRect{fr.Left, fr.Bottom + 1, fr.Right, fr.Bottom + 1 + fr.Height()},
                           nullptr);
            } else if (TextClipped(b->Font(), b->Caption(), fr, false)) {
                const SIZE s = MeasureText(b->Font(), b->Caption());
                ShowHintIn(b->Caption(),
                           TRect{fr.Left, fr.Top, fr.Left + s.cx + 4, fr.Top + s.cy + 4},
                           b->Font());
            }
            return;
        }
        case TDrawSector::dsPlaneTitle: {
            // The images start where the navigator ends; a point before that has no image and goes
            // to the release below.
            if (p.X > d.NavigatorEnd && imageWidth_ > 0) {
                imageHints_->Clear();
                // No record is switched here, unlike in the indicator: the handler is asked about
                // the record that is already active.
                DoGetImageIndex([this](const std::vector<Integer>& Map, const AnsiString& Hints) {
                    ImageMappingHints(Map, Hints);
                });
                const Integer k = (p.X - d.NavigatorEnd) / imageWidth_;
                if (k == hintPart_) return;
                if (k >= 0 && k < imageHints_->Count() && !imageHints_->Strings(k).empty()) {
                    hintPart_ = k;
                    ShowHintAt(imageHints_->Strings(k), p);
                    return;
                }
            }
            ReleaseHintState();
            return;
        }
        case TDrawSector::dsFixedRows: {
            if (info.Col < 0 || info.Col >= columns->GetCount()) {
                ReleaseHintState();
                return;
            }
            TGridColumn* column = columns->GetColumn(info.Col);
            if (info.Row < 0 || info.Row >= column->FixedRows()->Count()) {
                ReleaseHintState();
                return;
            }
            TColumnFixedRow* row = column->FixedRows()->GetColumnFixedRow(info.Row);
            const TRect& rr = row->RowRect;
            // Tested before the release calls below, which would wipe the remembered position.
            if (hintCol_ == info.Col && hintPart_ == info.Row) return;
            if (!row->Hint().empty()) {
                ReleaseHintState();
                ShowHintIn(row->Hint(),
                           TRect{rr.Left, rr.Bottom + 1, rr.Right, rr.Bottom + 1 + rr.Height()},
                           nullptr);
            } else if (TextClipped(row->Font(), row->Text(), rr, false)) {
                ReleaseHintState();
                const SIZE s = MeasureText(row->Font(), row->Text());
                ShowHintIn(row->Text(),
                           TRect{rr.Left, rr.Top, rr.Left + s.cx + 4, rr.Top + s.cy + 4},
                           row->Font());
            } else {
                // Nothing is remembered for a fixed row whose text fits, so such a row is measured
                // again on the next pass.
                ReleaseHintState();
                return;
            }
            // Stored last, since both branches that show a hint have just released the previous
            // state.
            hintCol_ = info.Col;
            hintPart_ = info.Row;
            return;
        }
        default:
            ReleaseHintState();
            return;
    }
}

// X and Y are client coordinates. The manager is created and set up at the first call and reused
// afterwards.
void TCustomCoolGrid::ShowToolTip(const AnsiString& Text, Integer X, Integer Y) {
    if (!toolTips_) {
        toolTips_ = new TToolTipManager(this);
        toolTips_->SetHidePause(3000);
        toolTips_->SetAutoHide(true);
    }
    toolTips_->ShowText("", Text, ClientToScreen(TPoint{X, Y}), ttiNone);
}

// ---- in-place control ----

void TCustomCoolGrid::SetInplaceControl(TWinControl* Control) {
    if (Control == inplaceControl_) return;
    // The grid and its ancestors are refused, since making one of them a child of the grid would
    // close the parent chain into a loop.
    for (TWinControl* p = this; p; p = p->Parent())
        if (Control == p) return;
    if (inplaceControl_) {
        TWinControl* old = inplaceControl_;
        // Cleared before the old control is moved, so that UpdateInplaceControl does nothing if
        // the moves below set off a layout.
        inplaceControl_ = nullptr;
        old->RemoveFreeNotification(this);
        old->SetVisible(false);
        // The parent comes before the bounds, because the saved position is relative to that
        // parent.
        old->SetParent(inplaceParent_);
        old->SetAlign(inplaceAlign_);
        old->SetBounds(inplaceBounds_.Left, inplaceBounds_.Top, inplaceBounds_.Width(),
                       inplaceBounds_.Height());
        old->SetVisible(inplaceVisible_);
        SetIndicatorSize(ClampInto(inplaceIndicator_, dimensions_->MinIndicatorSize(),
                                   dimensions_->MaxIndicatorSize()));
    }
    if (Control) {
        // All of this is read before the control is touched; the restore above depends on it when
        // the control leaves.
        inplaceParent_ = Control->Parent();
        inplaceAlign_ = Control->Align();
        inplaceBounds_ = TRect{Control->Left(), Control->Top(), Control->Left() + Control->Width(),
                               Control->Top() + Control->Height()};
        inplaceVisible_ = Control->Visible();
        // The previous control has already given its width back at this point. If the grid's own
        // width is 12 and a control 100 wide is replaced by another, 12 is saved again and not
        // 100.
        inplaceIndicator_ = indicatorSize_;
        SetIndicatorSize(ClampInto(Control->Width(), dimensions_->MinIndicatorSize(),
                                   dimensions_->MaxIndicatorSize()));
        inplaceControl_ = Control;
        Control->FreeNotification(this);
        // An aligned control would be placed by its parent's layout and lose the bounds that
        // UpdateInplaceControl gives it.
        Control->SetAlign(alNone);
        Control->SetParent(this);
        UpdateInplaceControl();
        Control->SetVisible(true);
    }
    AlignToolButtons();
    InvalidateEditor();
    Invalidate();
    NotifyGrid(nfInplace);
}

// The area below the title in the indicator column, inside its lines: with the title ending at 20
// and the indicator spanning 0 to 100 and ending at 300, it is 1, 22, 99, 299.
TRect TCustomCoolGrid::InplaceControlBounds() {
    CalcDrawInfo();
    const TGridDrawInfo& d = drawInfo_;
    return TRect{d.Indicator.TopLeft.X + 1, d.Title.BottomRight.Y + 2,
                 d.Indicator.BottomRight.X - 1, d.Indicator.BottomRight.Y - 1};
}

void TCustomCoolGrid::UpdateInplaceControl() {
    if (!inplaceControl_) return;
    TRect r = InplaceControlBounds();
    // From 1, 22, 99, 299 a framed control gets 1, 23, 99, 299, and one without a frame is widened
    // to 0, 21, 100, 299.
    if (inplaceControl_->ControlStyle().Contains(csFramed)) {
        r.Top += 1;
    } else {
        r.Left -= 1;
        r.Top -= 1;
        r.Right += 1;
    }
    inplaceControl_->SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

void TCustomCoolGrid::UpdateLeftRightMover() {
    if (!leftRightMover_) return;
    CalcDrawInfo();
    const TGridDrawInfo& d = drawInfo_;
    leftRightMover_->SetBounds(d.RightSpace.BottomRight.X - LeftRightMoverWidth - 1,
                               d.RightSpace.TopLeft.Y + 2, LeftRightMoverWidth,
                               LeftRightMoverHeight);
    using CoolGrid::TButtonState;
    // The mover stays visible while at least one direction can still scroll; it goes only when
    // both buttons are disabled.
    const bool bothDisabled =
        d.Buttons[Integer(gbPriorColumns)].State == TButtonState::bsDisabled &&
        d.Buttons[Integer(gbNextColumns)].State == TButtonState::bsDisabled;
    leftRightMover_->SetVisible(!bothDisabled);
}

// ---- images ----

void TCustomCoolGrid::SetBackColor(TColor Value) {
    if (Value == backColor_) return;
    backColor_ = Value;
    Invalidate();
}

// The record images have a cached handle and size, which must be read again after a change. The
// button images' handle is fetched on demand, so a repaint is enough for them.
void TCustomCoolGrid::ImageChange(TObject* Sender) {
    if (recordImages_ && Sender == recordImages_) SetRecordImagesHandle(recordImages_->Handle());
    Invalidate();
}

void TCustomCoolGrid::SetRecordImages(TCustomImageList* Value) {
    if (Value == recordImages_) return;
    if (!recordImagesLink_) {
        recordImagesLink_ = std::make_unique<TChangeLink>();
        // The callback reads recordImages_ when it runs, so one link serves whichever list is set
        // at the time.
        recordImagesLink_->OnChange = [this](TObject*) { ImageChange(recordImages_); };
    }
    if (recordImages_) {
        // The old list has to drop the link and the free notification before the pointer is
        // replaced, or its changes would still reach the grid.
        recordImages_->UnRegisterChanges(recordImagesLink_.get());
        recordImages_->RemoveFreeNotification(this);
        SetRecordImagesHandle(nullptr);
    }
    recordImages_ = Value;
    if (recordImages_) {
        recordImages_->RegisterChanges(recordImagesLink_.get());
        recordImages_->FreeNotification(this);
        SetRecordImagesHandle(recordImages_->Handle());
    }
}

void TCustomCoolGrid::SetButtonImages(TCustomImageList* Value) {
    if (Value == buttonImages_) return;
    if (!buttonImagesLink_) {
        buttonImagesLink_ = std::make_unique<TChangeLink>();
        buttonImagesLink_->OnChange = [this](TObject*) { ImageChange(buttonImages_); };
    }
    if (buttonImages_) {
        buttonImages_->UnRegisterChanges(buttonImagesLink_.get());
        buttonImages_->RemoveFreeNotification(this);
    }
    buttonImages_ = Value;
    if (buttonImages_) {
        buttonImages_->RegisterChanges(buttonImagesLink_.get());
        buttonImages_->FreeNotification(this);
    }
}

HIMAGELIST TCustomCoolGrid::GetRecordImagesHandle() {
    return recordImagesHandle_;
}

// The image size comes from the list, not from Handle. With no list it stays zero, which keeps
// CheckCellHint from looking for images and dividing by the width.
void TCustomCoolGrid::SetRecordImagesHandle(HIMAGELIST Handle) {
    recordImagesHandle_ = Handle;
    imageWidth_ = imageHeight_ = 0;
    if (recordImages_) {
        imageWidth_ = recordImages_->Width();
        imageHeight_ = recordImages_->Height();
    }
    Invalidate();
}

HIMAGELIST TCustomCoolGrid::GetButtonImagesHandle() {
    return buttonImages_ ? buttonImages_->Handle() : nullptr;
}

// The handle goes into the image list itself, not into a field of the grid, so without a list
// there is nowhere to put it and the call is ignored.
void TCustomCoolGrid::SetButtonImagesHandle(HIMAGELIST Handle) {
    if (!buttonImages_ || !Handle) return;
    buttonImages_->SetHandle(Handle);
    Invalidate();
}

// The handler can answer by calling the Proc it is given or through MapImage, which forwards to
// mappingProc_. The scope exit clears that field even if the handler throws, so a later MapImage
// does not call a callback whose captures are gone.
void TCustomCoolGrid::DoGetImageIndex(TIndexMappingProc Proc) {
    if (!OnGetImageIndex) return;
    mappingProc_ = Proc;
    TScopeExit done([this] { mappingProc_ = nullptr; });
    OnGetImageIndex(this, Proc);
}

void TCustomCoolGrid::DoGetTitleImageIndex(Integer Kind, TIndexMappingProc Proc) {
    if (!OnGetTitleImageIndex) return;
    mappingProc_ = Proc;
    TScopeExit done([this] { mappingProc_ = nullptr; });
    OnGetTitleImageIndex(this, Kind, Proc);
}

// Has an effect only while one of the two image events is running; at other times mappingProc_ is
// empty and the call does nothing.
void TCustomCoolGrid::MapImage(const std::vector<Integer>& Map, const AnsiString& Hints) {
    if (mappingProc_) mappingProc_(Map, Hints);
}

// ---- incremental search ----

TGridIncrementalSearchBox::TGridIncrementalSearchBox(TComponent* AOwner)
    : TIncrementalSearchBox(AOwner) {}

void TGridIncrementalSearchBox::ResetParams(TGridColumn* Column, Integer Index) {
    // The text is emptied before the new index is stored, so a search set off by that change
    // cannot alter the starting point.
    SetText("");
    searchIndex_ = Index;
    // Both the column being left and the one being entered lose their search string, so neither
    // keeps the text of an earlier search.
    if (column_) column_->SearchString.clear();
    column_ = Column;
    if (column_) column_->SearchString.clear();
}

void TGridIncrementalSearchBox::UpdatePosition() {
    if (!column_ || !column_->Grid()) return;
    TCustomCoolGrid* grid = column_->Grid();
    const TRect r = grid->PlaneView() ? column_->DrawnRect : column_->Title()->TitleRect;
    // The box is placed in screen coordinates, so the corner is converted while the size stays
    // that of the title or cell.
    const TPoint tl = grid->ClientToScreen(TPoint{r.Left, r.Top});
    ShowSearch(TRect{tl.X, tl.Y, tl.X + r.Width(), tl.Y + r.Height()});
}

void TGridIncrementalSearchBox::FindStr(const AnsiString& Text, bool Backspace) {
    TIncrementalSearchBox::FindStr(Text, Backspace);
    if (!column_) return;
    // A shorter text can match an earlier record: with "ab" found at 7, going back to "a" may
    // match at 2. The search therefore starts over instead of going on from the last match.
    if (Backspace) searchIndex_ = -1;
    column_->SearchText(Text, searchIndex_);
}

void TGridIncrementalSearchBox::KeyPress(char& Key) {
    if (Key == '\r') {
        // Stepping past the match keeps it from being found again: after a match at 4 the search
        // goes on from 5. Enter is handled here and does not reach the base class.
        ++searchIndex_;
        FindStr(Text(), false);
        return;
    }
    TIncrementalSearchBox::KeyPress(Key);
}

bool TCustomCoolGrid::IncrSearchVisible() {
    // HandleAllocated is asked before Handle, so IsWindowVisible is put only to a window that
    // exists.
    return searchBox_ && searchBox_->HandleAllocated() && IsWindowVisible(searchBox_->Handle());
}

void TCustomCoolGrid::SearchMouseUp(TObject*, TMouseButton, TShiftState, Integer, Integer) {
    if (IncrSearchVisible()) HideSearch();
}

void TCustomCoolGrid::ShowSearch(TGridColumn* Col, bool FromCurrent) {
    // A user column, or in the rotated view one of the card's (its rows are searched).
    TCoolGridColumns* columns = GetActiveColumns();
    if (!Col || !columns || (Col->Collection() != columns && Col->Collection() != columns_)) return;
    if (!searchBox_) {
        searchBox_ = new TGridIncrementalSearchBox(this);
        searchBox_->SetVisible(false);
        searchBox_->OnMouseUp = [this](TObject* Sender, TMouseButton Button, TShiftState Shift,
                                       int X,
                                       int Y) { SearchMouseUp(Sender, Button, Shift, X, Y); };
        searchBox_->Font()->Assign(Font());
    }
    // -1 means no starting record, the same value a Backspace sets. It also stays when FromCurrent
    // is given but the data set is not a TStaticSet, is inactive or is empty.
    Integer start = -1;
    if (FromCurrent) {
        auto* set = dynamic_cast<TStaticSet*>(GetActiveDataSet());
        if (set && set->Active() && !set->IsEmpty()) start = set->GetRecordIndex();
    }
    // The reset comes first, because UpdatePosition takes its place from the column stored there
    // and does nothing without one.
    searchBox_->ResetParams(Col, start);
    searchBox_->UpdatePosition();
}

void TCustomCoolGrid::HideSearch() {
    if (!IncrSearchVisible()) return;
    searchBox_->HideSearch();
    // Detaches the column and clears its search string, so GetSearchingColumn answers null once
    // the search is hidden.
    searchBox_->ResetParams(nullptr, -1);
    Invalidate();
}

TGridColumn* TCustomCoolGrid::GetSearchingColumn() {
    return searchBox_ ? searchBox_->Column() : nullptr;
}

HWND TCustomCoolGrid::SearchBoxWindow() {
    return searchBox_ ? searchBox_->Handle() : nullptr;
}
