// The grid's spine: sizes and their limits, options, fonts, streaming hooks, Loaded, the
// deferred layout, the window messages painting and sizing need, and the unit's start.
#include "controls/BrxCtrls.h"
#include "controls/BtnEdit.h"
#include "data/zvDBUtils.h"
#include "grid/CoolGrid.h"
#include "grid/GridShared.h"
#include "platform/classes/Filer.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ImageList.h"
#include "platform/os/MessageLoop.h"
#include "platform/rtl/ScopeExit.h"

// Holds the state that a grid's sizing, option changes, loading and painting share, and keeps it
// within limits. Size requests reach the grid directly or through the dimensions object, are
// clamped against the current client area, and then realign the editor, buttons and row count that
// depend on them. A rotated grid keeps its title options in separate flags, and a rotation asked
// for during loading waits until Loaded. The shared pens and images exist between the first
// CoolGrid_Init and the matching last CoolGrid_Done.
TImageDrawInfo GridImages[7] = {
    {nullptr, 6, 10, clWhite, "INDICATOR"},      {nullptr, 7, 12, clOlive, "TITLE"},
    {nullptr, 10, 10, clOlive, "MARKER"},        {nullptr, 16, 14, clTeal, "MENU"},
    {nullptr, 12, 11, clOlive, "NAVIGATOR"},     {nullptr, 6, 7, clTeal, "SORTINDEX"},
    {nullptr, 16, 15, clTeal, "TITLEMENUIMAGES"}};
HPEN GridBlackPen = nullptr;
HPEN GridLinePen = nullptr;
const UINT TimeOut[4] = {50, 50, 100, 100};

// Draws nothing when the image list has no handle or the index is negative, so a caller may pass
// -1 for no image.
void DrawGridImage(TGridImageKind Kind, Integer Index, HDC DC, Integer X, Integer Y) {
    HIMAGELIST list = GridImages[Kind].Handle;
    if (list && Index >= 0) ImageList_Draw(list, Index, DC, X, Y, ILD_TRANSPARENT);
}

// ---- sizes ----

Integer TGridDimensions::IndicatorSize() const {
    return grid_->GetIndicatorSize();
}
void TGridDimensions::SetIndicatorSize(Integer Value) {
    grid_->SetIndicatorSize(Value);
}
bool TGridDimensions::IndicatorAutoSize() const {
    return grid_->GetIndicatorAutoSize();
}
void TGridDimensions::SetIndicatorAutoSize(bool Value) {
    grid_->SetIndicatorAutoSize(Value);
}
Integer TGridDimensions::TitleSize() const {
    return grid_->GetTitleSize();
}
void TGridDimensions::SetTitleSize(Integer Value) {
    grid_->SetTitleSize(Value);
}
Integer TGridDimensions::BottomTitleSize() const {
    return grid_->GetBottomTitleSize();
}
void TGridDimensions::SetBottomTitleSize(Integer Value) {
    grid_->SetBottomTitleSize(Value);
}
Integer TGridDimensions::MarkerSize() const {
    return grid_->GetMarkerSize();
}
void TGridDimensions::SetMarkerSize(Integer Value) {
    grid_->SetMarkerSize(Value);
}
Integer TGridDimensions::RowHeight() const {
    return grid_->GetRowHeight();
}
void TGridDimensions::SetRowHeight(Integer Value) {
    grid_->SetRowHeight(Value);
}
Integer TGridDimensions::ButtonSize() const {
    return grid_->GetButtonSize();
}
void TGridDimensions::SetButtonSize(Integer Value) {
    grid_->SetButtonSize(Value);
}
Integer TGridDimensions::FooterSize() const {
    return grid_->GetFooterSize();
}
void TGridDimensions::SetFooterSize(Integer Value) {
    grid_->SetFooterSize(Value);
}
// The minimum is itself clamped, from 5 up to the current maximum, and a title that is now too low
// is raised at once. A title of 12 with a new minimum of 20 becomes 20.
void TGridDimensions::SetMinTitleSize(Integer Value) {
    minTitleSize_ = ClampInto(Value, 5, MaxTitleSize());
    if (grid_->GetTitleSize() < minTitleSize_) grid_->SetTitleSize(minTitleSize_);
}
void TGridDimensions::SetMinIndicatorSize(Integer Value) {
    minIndicatorSize_ = ClampInto(Value, 18, MaxIndicatorSize());
    if (grid_->GetIndicatorSize() < minIndicatorSize_) grid_->SetIndicatorSize(minIndicatorSize_);
}
// Half the height less 2, so a client height of 200 allows a title of 98. Before the window exists
// the control's outer height stands in for the client height.
Integer TGridDimensions::MaxTitleSize() const {
    return (grid_->HandleAllocated() ? grid_->ClientHeight() : grid_->Height()) / 2 - 2;
}
// Leaves room for the marker and 18 pixels more: a client width of 300 with a marker of 14 gives
// 268. The limit therefore moves when the marker size or the window changes.
Integer TGridDimensions::MaxIndicatorSize() const {
    return (grid_->HandleAllocated() ? grid_->ClientWidth() : grid_->Width()) -
           grid_->GetMarkerSize() - 18;
}
Integer TGridDimensions::GetBestIndicatorSize() const {
    return grid_->BestIndicatorSize();
}
TPersistent* TGridDimensions::GetOwner() const {
    return grid_;
}

void TCoolGridOptionsProperties::Assign(const TPersistent* Source) {
    // Only another options object is copied here; any other source, null included, goes to the
    // base class.
    if (auto* s = dynamic_cast<const TCoolGridOptionsProperties*>(Source)) {
        dontLoad_ = s->dontLoad_;
        dontCustomize_ = s->dontCustomize_;
        return;
    }
    TPersistent::Assign(Source);
}

void TCustomCoolGrid::SetIndicatorSize(Integer Value) {
    const Integer v =
        ClampInto(Value, dimensions_->MinIndicatorSize(), dimensions_->MaxIndicatorSize());
    // Without a window there is nothing to realign, so the value is just stored.
    if (!HandleAllocated()) {
        indicatorSize_ = v;
        return;
    }
    if (v == indicatorSize_) return;
    // The new size is stored before the calls below, which place the editor and buttons anew.
    indicatorSize_ = v;
    UpdateInplaceControl();
    InvalidateEditor();
    AlignToolButtons();
    UpdateButtons(false);
    Repaint();
}

// Switching on applies the remembered best size, still subject to the clamp in SetIndicatorSize.
// Switching off leaves the current size as it is.
void TCustomCoolGrid::SetIndicatorAutoSize(bool Value) {
    if (Value == indicatorAutoSize_) return;
    indicatorAutoSize_ = Value;
    if (Value) SetIndicatorSize(bestIndicatorSize_);
}

void TCustomCoolGrid::SetMarkerSize(Integer Value) {
    Value = std::max<Integer>(14, Value);
    if (Value == markerSize_) return;
    markerSize_ = Value;
    UpdateLeftRightMover();
    Invalidate();
}

// The footer may take half the client height less the bottom title in use: with a client height of
// 200 and a bottom title of 20 the cap is 80.
void TCustomCoolGrid::SetFooterSize(Integer Value) {
    Value = ClampInto(Value, 0, ClientHeight() / 2 - InnerBottomTitleSize());
    if (Value == footerSize_) return;
    footerSize_ = Value;
    Invalidate();
}

// Gives the height the bottom title takes up now, not the one that is set: 0 when the option is
// off, in the rotated view, or while no column range is drawn (-1 at either end).
Integer TCustomCoolGrid::InnerBottomTitleSize() const {
    if (!options_.Contains(goBottomTitles) || planeView_ || drawInfo_.FirstDrawnIndex == -1 ||
        drawInfo_.LastDrawnIndex == -1)
        return 0;
    return bottomTitleSize_;
}

void TCustomCoolGrid::SetTitleSize(Integer Value) {
    Integer upper = dimensions_->MaxTitleSize();
    // The group region takes 30 pixels from the title's limit, but only when a grouping handler is
    // assigned. With a client height of 200 the limit falls from 98 to 68.
    if (options_.Contains(goGroupRegion) && OnGroupByColumns) upper -= 30;
    Value = ClampInto(Value, dimensions_->MinTitleSize(), upper);
    if (Value == titleSize_) return;
    titleSize_ = Value;
    // Must follow the assignment: it may raise the height to fit the fonts, and with false it
    // records the result as the user's own size.
    CheckTitleSize(false);
    UpdateInplaceControl();
    InvalidateEditor();
    AlignToolButtons();
    // With word wrap on, the row count is worked out again here, whatever CheckTitleSize did about
    // it.
    if (hasWordWrap_) UpdateRowCount();
    Repaint();
}

void TCustomCoolGrid::SetBottomTitleSize(Integer Value) {
    Value = ClampInto(Value, 16, ClientHeight() / 2);
    if (Value == bottomTitleSize_) return;
    bottomTitleSize_ = Value;
    UpdateInplaceControl();
    InvalidateEditor();
    AlignToolButtons();
    if (hasWordWrap_) UpdateRowCount();
    Repaint();
}

// There is no test for an equal value, so each call realigns the buttons.
void TCustomCoolGrid::SetButtonSize(Integer Value) {
    buttonSize_ = std::max<Integer>(7, Value);
    AlignToolButtons();
}

void TCustomCoolGrid::SetRowHeight(Integer Value) {
    rowHeight_ = Value;
    // Clearing the flag before LayoutChanged marks the stored height as one still to be settled,
    // so the layout does not take it as final.
    rowHeightValid_ = false;
    LayoutChanged();
}

// Raises the title to the least height its fonts need. AutoHeight true, as WMSize passes it, first
// lets a grown title fall back to the user's size; false records the outcome as that size.
void TCustomCoolGrid::CheckTitleSize(bool AutoHeight) {
    {
        // The guard gives the canvas back at the end of this inner block, before UpdateRowCount
        // runs, and also when measuring throws.
        TScopeExit done([this] { DoneCanvas(); });
        Integer minimum = dimensions_->MinTitleSize();
        if (options_.Contains(goTitles) && InitCanvas()) {
            for (Integer i = 0; i < columns_->GetCount(); ++i) {
                TColumnTitle* t = columns_->GetColumn(i)->Title();
                // Vertical titles are left out, since the height of one letter says nothing about
                // the room they need.
                if (t->VerticalText()) continue;
                HGDIOBJ old = SelectObject(paintDC_, t->GetFontHandle());
                SIZE size{};
                // One letter is enough for the line height. A text height of 13 asks for 19
                // pixels.
                if (GetTextExtentPoint32(paintDC_, "H", 1, &size))
                    minimum = std::max<Integer>(minimum, size.cy + 6);
                SelectObject(paintDC_, old);
            }
        }
        // Each title level needs the full height, so 19 with two levels becomes 38. During loading
        // the minimum stays that of a single level.
        if (!IsLoading()) minimum *= titleLevels_;
        // With a user size of 40 and a title grown to 58, the title returns to 40 here, and the
        // next line raises it again only if the minimum is above 40.
        if (AutoHeight && options_.Contains(goTitleAutoHeight) && userTitleSize_ < titleSize_)
            titleSize_ = userTitleSize_;
        if (titleSize_ < minimum) titleSize_ = minimum;
        if (!AutoHeight) userTitleSize_ = titleSize_;
    }
    if (!options_.Contains(goBottomTitles)) UpdateRowCount();
}

// ---- options, fonts and colours ----

void TCustomCoolGrid::SetOptions(TCoolGridOptions Value) {
    // Compares with the old options, so it has to run before options_ is replaced. Filters are
    // dropped only from columns without toFilterable, and the grid's filter is rebuilt once after
    // the loop, not per column.
    if (!Value.Contains(goAutoFilter) && GetOptions().Contains(goAutoFilter)) {
        bool cleared = false;
        TCoolGridColumns* cols = GetActiveColumns();
        for (Integer i = 0; i < cols->GetCount(); ++i) {
            TColumnTitle* t = cols->GetColumn(i)->Title();
            if (t->Options().Contains(toFilterable) || t->GetFilter().empty()) continue;
            t->SetFilter("");
            cleared = true;
        }
        if (cleared) UpdateColumnFilter(true);
    }
    // Also worked out from the old options. Turning the group region on lowers the title's limit
    // by 30, so the present height must go through the clamp again.
    const bool reclamp = Value.Contains(goGroupRegion) && !GetOptions().Contains(goGroupRegion) &&
                         bool(OnGroupByColumns);
    options_ = Value;
    // The rotated view runs without either title row. The caller's wishes are kept in the two
    // flags, from which GetOptions puts the options together again.
    if (planeView_) {
        planeTitles_ = Value.Contains(goTitles);
        planeBottomTitles_ = Value.Contains(goBottomTitles);
        options_ >> goTitles;
        options_ >> goBottomTitles;
    }
    CheckFieldValues(false);
    if (reclamp) SetTitleSize(titleSize_);
    CheckTitleSize(false);
    Invalidate();
}

// Callers see the options as they were set, even while the rotated view has taken the title
// options out of options_.
TCoolGridOptions TCustomCoolGrid::GetOptions() const {
    if (!planeView_) return options_;
    TCoolGridOptions o = options_;
    o >> goTitles;
    o >> goBottomTitles;
    if (planeTitles_) o << goTitles;
    if (planeBottomTitles_) o << goBottomTitles;
    return o;
}

void TCustomCoolGrid::SetTitleFont(TFont* Value) {
    if (Value) titleFont_->Assign(Value);
}

void TCustomCoolGrid::SetTitleTextFont(TFont* Value) {
    if (Value) titleTextFont_->Assign(Value);
}

void TCustomCoolGrid::SetBottomTitleFont(TFont* Value) {
    if (Value) bottomTitleFont_->Assign(Value);
}

void TCustomCoolGrid::TitleFontChanged() {
    BeginLayout();
    TScopeExit done([this] { EndLayout(); });
    // The handles are released before CheckTitleSize, which asks each title for its font handle
    // and would otherwise measure with the old font.
    for (Integer i = 0; i < columns_->GetCount(); ++i)
        columns_->GetColumn(i)->Title()->ReleaseFontHandle();
    CheckTitleSize(false);
}

void TCustomCoolGrid::BottomTitleFontChanged() {
    BeginLayout();
    TScopeExit done([this] { EndLayout(); });
    CheckTitleSize(false);
}

void TCustomCoolGrid::SetSpacePattern(TBitmap* Value) {
    spacePattern_->Assign(Value);
    Invalidate();
}

void TCustomCoolGrid::ReadSpacePattern(TStream& Stream) {
    spacePattern_->LoadFromStream(&Stream);
}

void TCustomCoolGrid::WriteSpacePattern(TStream& Stream) {
    spacePattern_->SaveToStream(&Stream);
}

void TCustomCoolGrid::DefineProperties(TFiler* Filer) {
    TWinControl::DefineProperties(Filer);
    // The pattern is stored only when it is not empty, so a grid without one adds no data to the
    // stream.
    Filer->DefineBinaryProperty(
        "SpacePatternData", [this](TStream& s) { ReadSpacePattern(s); },
        [this](TStream& s) { WriteSpacePattern(s); }, !spacePattern_->Empty());
}

// While loading, the request is only noted and Loaded carries it out. A later false during loading
// withdraws it.
void TCustomCoolGrid::SetPlaneView(bool Value) {
    planeViewPending_ = IsLoading() && Value;
    if (!IsLoading()) Rotate(Value);
}

void TCustomCoolGrid::Loaded() {
    TWinControl::Loaded();
    if (planeViewPending_) {
        SetRowHeight(rowHeight_ - 1);
        selectedIndex_ = 0;
        planeViewPending_ = false;
        // Loading must be over by now, or this call would only set the pending flag again. The
        // flag is cleared first for the same reason.
        SetPlaneView(true);
        if (TDataSet* ds = dataLink_->DataSet()) ds->First();
    }
    // The size the grid has after loading becomes the best size, which SetIndicatorAutoSize
    // applies.
    bestIndicatorSize_ = indicatorSize_;
    ArrangeToolButtons();
    LayoutChanged();
}

void TCustomCoolGrid::DeferLayout() {
    if (HandleAllocated()) {
        MSG msg;
        // Looks without removing, so at most one such message waits in the queue however often the
        // layout is deferred.
        if (!PeekMessage(&msg, WindowHandle(), CM_DEFERLAYOUT, CM_DEFERLAYOUT, PM_NOREMOVE))
            PostMessage(WindowHandle(), CM_DEFERLAYOUT, 0, 0);
    }
    CancelLayout();
}

void TCustomCoolGrid::SetDataSource(TDataSource* Value) {
    if (Value == dataLink_->DataSource()) return;
    // The rotated view is left first: the link shows the card, which the change would free
    // while the link is still leaving it.
    if (planeView_ && rotationLock_ == 0) {
        Rotate(false);
        // Leaving the rotated view can bring back the very source that was asked for, and then
        // nothing is left to change.
        if (Value == dataLink_->DataSource()) return;
    }
    dataLink_->SetDataSource(Value);
    // Asks the source to tell the grid when it is destroyed.
    if (Value) Value->FreeNotification(this);
}

// ---- window messages of sizing and painting ----

void TCustomCoolGrid::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
}

void TCustomCoolGrid::CreateWnd() {
    BeginUpdate();
    {
        TScopeExit done([this] { EndUpdate(); });
        TWinControl::CreateWnd();
    }
    // The mover is made once and kept, so a window created anew does not add a second one.
    if (!leftRightMover_) {
        // The left/right mover: a horizontal up-down whose steps reach WMHScroll as thumb
        // positions (right for the next columns). It has no buddy: the buddy would take the
        // position as its text, and here that is the grid.
        auto* mover = new TUpDown(this);
        mover->SetOrientation(udHorizontal);
        mover->SetMin(-1);
        mover->SetMax(1);
        mover->SetPosition(0);
        mover->SetBounds(0, 0, LeftRightMoverWidth, LeftRightMoverHeight);
        mover->SetParent(this);
        leftRightMover_ = mover;
    }
    UpdateButtons(false);
    AlignToolButtons();
    UpdateRowCount();
    UpdateScrollBar();
    HideEditor(false);
}

void TCustomCoolGrid::WMDestroy(TMessage& Message) {
    // The timers are stopped while the window handle is still valid, before the base class handles
    // the message.
    KillTimers();
    TWinControl::HandleMessage(Message);
}

void TCustomCoolGrid::WMEraseBkgnd(TMessage& Message) {
    Message.Result = 1;  // every pixel is painted by Paint
}

void TCustomCoolGrid::PaintWindow(HDC DC) {
    canvas_->Lock();
    // The device context belongs to the caller, so canvas and paintDC_ let go of it before the
    // unlock, even when Paint throws. paintDC_ is set here for the length of one paint.
    TScopeExit done([this] {
        canvas_->SetHandle(nullptr);
        paintDC_ = nullptr;
        canvas_->Unlock();
    });
    canvas_->SetHandle(DC);
    canvas_->Brush()->SetStyle(bsClear);
    paintDC_ = DC;
    Paint();
}

void TCustomCoolGrid::WMSize(TMessage& Message) {
    TWinControl::HandleMessage(Message);
    if (IsDestroying()) return;
    // A client area without width or height, as in a minimized window, is not used for clamping;
    // it would crush the sizes to their limits.
    if (ClientWidth() > 0)
        indicatorSize_ = ClampInto(indicatorSize_, dimensions_->MinIndicatorSize(),
                                   dimensions_->MaxIndicatorSize());
    if (ClientHeight() > 0)
        titleSize_ =
            ClampInto(titleSize_, dimensions_->MinTitleSize(), dimensions_->MaxTitleSize());
    CheckTitleSize(true);
    // While an update is open the costly part is skipped; the editor and the mover are still
    // placed below.
    if (updateLock_ == 0) {
        InvalidateEditor();
        UpdateButtons(true);
        ClearDrawInfoCache(-1, -1);
        UpdateRowCount();
        UpdateScrollBar();
    }
    UpdateInplaceControl();
    UpdateLeftRightMover();
}

void TCustomCoolGrid::WMWindowPosChanged(TMessage& Message) {
    TWinControl::HandleMessage(Message);
}

void TCustomCoolGrid::WMGetDlgCode(TMessage& Message) {
    Message.Result = DLGC_WANTARROWS;
    // Without goTabs the Tab key stays with the dialog and moves the focus to the next control.
    if (options_.Contains(goTabs)) Message.Result |= DLGC_WANTTAB;
}

void TCustomCoolGrid::CMChangeIndicatorSize(TMessage& Message) {
    SetIndicatorSize(Integer(Message.WParam));
}

void TCustomCoolGrid::CMDeferLayout(TMessage&) {
    // Posted by DeferLayout while the dataset's controls were disabled: lay out now, when
    // no update or layout bracket is open.
    LayoutChanged();
}

void TCustomCoolGrid::CMFontChanged(TMessage& Message) {
    TWinControl::HandleMessage(Message);
    // The height came from the old font, so it is marked stale before the layout bracket closes.
    rowHeightValid_ = false;
    BeginLayout();
    TScopeExit done([this] { EndLayout(); });
    for (Integer i = 0; i < columns_->GetCount(); ++i) columns_->GetColumn(i)->RefreshDefaultFont();
}

// ---- unit ----

namespace {
// Counts the starts not yet matched by a CoolGrid_Done. After two starts, the first Done only
// lowers the count to 1 and the second one frees.
Integer unitStarts = 0;
}

void CoolGrid_Init() {
    if (unitStarts++ > 0) return;
    GridColumns_Register();
    RegisterStoringProc(TCoolGrid::StaticClass(), foSaveCoolGrids, StoreGridState,
                        RestoreGridState);
    InitImages(GridImages, 6);
    GridBlackPen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    // The colour is resolved to RGB once, at the start, so the pen keeps it until the unit is
    // started again.
    GridLinePen = CreatePen(PS_SOLID, 1, ColorToRGB(EdgeMinorColor));
}

void CoolGrid_Done() {
    // A Done without a start returns before the count could go below zero.
    if (unitStarts == 0 || --unitStarts > 0) return;
    GridMenus_Done();
    GridPickMenu_Done();
    DoneImages(GridImages, 6);
    DeleteObject(GridBlackPen);
    DeleteObject(GridLinePen);
    // With the pens back at null and the count at 0, a later CoolGrid_Init can build everything
    // again.
    GridBlackPen = GridLinePen = nullptr;
}
