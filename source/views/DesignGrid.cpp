// The property grid: construction, row height, geometry, layout, painting, scrolling,
// sizing, the split line and hints.
#include <algorithm>

#include "controls/Maps.h"
#include "core/zvSysConv.h"
#include "core/zvSysStr.h"
#include "core/zvUtils.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/WindowDC.h"
#include "platform/os/MessageLoop.h"
#include "platform/os/Window.h"
#include "platform/rtl/Exceptions.h"
#include "views/Design.h"
#include "views/DesignIntf.h"

// ---- the published tables ----

namespace {
// The element counts are passed by hand where these arrays are used below (2, 3 and 11), so a name
// added here needs its count raised there too.
const char* const kFrameStyleNames[] = {"fbsBorder", "fbsThickFrame"};
const char* const kFrameExStyleNames[] = {"fesClientEdge", "fesStaticEdge", "fesModalFrame"};
const char* const kGridOptionNames[] = {
    "ioDragProperties", "ioSizingCheck",      "ioSplitting",    "ioPersistEditorColor",
    "ioUsePropertyID",  "ioRestorePropIndex", "ioDuplicateTab", "ioSetPropOnCheck",
    "ioSaveDisabled",   "ioDblEdit",          "ioLeaveEdit"};
}  // namespace

const TPropTable& TFrameBorder::StaticPropTable() {
    using C = TFrameBorder;
    // Built on the first call and kept for the life of the program. It links to the parent's
    // table, so a lookup can continue into the inherited properties.
    static const TPropTable t{
        &TPersistent::StaticPropTable(),
        {PublishedProp<&C::Style, &C::SetStyle>("Style", 0, nullptr, kFrameStyleNames, 2),
         PublishedProp<&C::ExStyle, &C::SetExStyle>("ExStyle", 0x1 /* fesClientEdge */, nullptr,
                                                    kFrameExStyleNames, 3)}};
    return t;
}

const TPropTable& TObjectInspector::StaticPropTable() {
    using C = TObjectInspector;
    // The defaults 100, clWindow and '=' repeat what the constructor sets for the split, the
    // editor colour and the delimiter. Change one side and the other has to follow, or a value
    // left out as default would come back different.
    static const TPropTable t{
        &TCustomControl::StaticPropTable(),
        {PublishedProp<&C::Properties, &C::SetProperties>("Properties"),
         PublishedProp<&C::PropIndex, &C::SetPropIndex>("PropIndex", 0),
         PublishedProp<&C::PublishedPropHeight, &C::SetPropHeight>("PropHeight"),
         PublishedProp<&C::SplitSize, &C::SetSplitSize>("SplitSize", 100),
         // Always stored: the constructor's options are not the empty set.
         PublishedProp<&C::Options, &C::SetOptions>("Options", NoDefault, nullptr, kGridOptionNames,
                                                    11),
         PublishedProp<&C::FrameBorder, &C::SetFrameBorder>("FrameBorder"),
         PublishedProp<&C::EditorColor, &C::SetEditorColor>("EditorColor", clWindow),
         PublishedProp<&C::Images, &C::SetImages>("Images"),
         PublishedProp<&C::ReadOnly, &C::SetReadOnly>("ReadOnly", 0),
         PublishedProp<&C::TextDelim, &C::SetTextDelim>("TextDelim", '='),
         PublishedEvent<&C::OnEditButtonClick>("OnEditButtonClick"),
         PublishedEvent<&C::OnSetProperty>("OnSetProperty"),
         PublishedEvent<&C::OnSelectProperty>("OnSelectProperty"),
         PublishedEvent<&C::OnDeleteProperty>("OnDeleteProperty"),
         PublishedEvent<&C::OnModifyQuery>("OnModifyQuery"),
         PublishedEvent<&C::OnLoadProperty>("OnLoadProperty"),
         PublishedEvent<&C::OnSaveProperty>("OnSaveProperty"), PublishedEvent<&C::OnHint>("OnHint"),
         PublishedEvent<&C::OnCheckDrawInfo>("OnCheckDrawInfo"),
         PublishedEvent<&C::OnInitPropDrag>("OnInitPropDrag"),
         PublishedEvent<&C::OnDonePropDrag>("OnDonePropDrag"),
         PublishedEvent<&C::OnCanSwapProp>("OnCanSwapProp")}};
    return t;
}

// ---- frame border ----

void TFrameBorder::Assign(const TPersistent* Source) {
    // Copies both fields directly and reports once. Going through the two setters could recreate
    // the owner's window twice. A source of another type, or null, goes to the base class.
    if (const auto* src = dynamic_cast<const TFrameBorder*>(Source)) {
        style_ = src->style_;
        exStyle_ = src->exStyle_;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

void TFrameBorder::SetStyle(TFrameStyles Value) {
    if (style_ == Value) return;
    style_ = Value;
    Changed();
}

void TFrameBorder::SetExStyle(TFrameExStyles Value) {
    if (exStyle_ == Value) return;
    exStyle_ = Value;
    Changed();
}

TPersistent* TFrameBorder::GetOwner() const {
    return owner_;
}

// Both setters and Assign end here. The window is recreated first, because CreateParams reads the
// border sets while the window is being made, and the layout follows because a new frame changes
// the client area.
void TFrameBorder::Changed() {
    if (!owner_) return;
    // Without a window there is nothing to recreate; the next CreateWnd picks the styles up by
    // itself.
    if (owner_->HandleAllocated()) owner_->RecreateWnd();
    owner_->UpdateLayOut();
}

// ---- construction ----

TObjectInspector::TObjectInspector(TComponent* AOwner)
    : TCustomControl(AOwner), frameBorder_(std::make_unique<TFrameBorder>(nullptr)) {
    // Replaces the ownerless border of the initializer list with one that reports its changes to
    // this grid.
    frameBorder_ = std::make_unique<TFrameBorder>(this);
    textDelim_ = '=';
    SetControlStyle(ControlStyle() + TControlStyle{csFramed, csOpaque});
    splitSize_ = 100;
    SetWidth(200);
    SetHeight(300);
    SetTabStop(true);
    drawState_ = TObjInspDrawState::dsNormal;
    SetDoubleBuffered(true);
    editorColor_ = clWindow;
    // The qualified call runs this class's version; an override in a derived class could not be
    // reached from a constructor anyway.
    properties_ = TObjectInspector::CreateProperties();
    // The editor joins the grid in CreateWnd: an edit placed in a windowless parent asks for
    // its own window (and so the parent's) at the first change of its font.
    editor_ = TObjectInspector::CreateEditor();
    editor_->SetColor(editorColor_);
    BindEditor();
    hintWindow_ = new THintWindow(this);
    SetShowHint(true);
    // Written straight to the field, so no setter reacts while the grid is half built. With
    // ioSizingCheck on from the start, SetSplitSize uses its narrower range by default.
    options_ = TObjInspOptions{ioDragProperties, ioSizingCheck, ioSplitting, ioUsePropertyID};
    tabList_ = CreateSortedList();
    imageLink_ = std::make_unique<TChangeLink>();
    imageLink_->OnChange = [this](TObject* Sender) { ImageChange(Sender); };
}

TObjectInspector::~TObjectInspector() {
    // The editor goes first, while the grid still has its window: its drop-down list and
    // that list's own editor are taken down inside windows that still exist.
    delete editor_;
    editor_ = nullptr;
    // Must come before imageLink_ is reset, since the image list is still holding a pointer to
    // that link and gives it up here.
    SetImages(nullptr);
    delete properties_;
    // Notification tests this pointer before it walks the rows, so the null keeps later removal
    // notices away from freed rows.
    properties_ = nullptr;
    moveQueue_.reset();
    dragList_.reset();
    imageLink_.reset();
    tabList_.reset();
}

TProperties* TObjectInspector::CreateProperties() {
    return new TProperties(this, TProperty::StaticClass());
}

// The grid is the editor's owner as a component, yet the destructor deletes it by hand to get the
// order it needs.
TCustomButtonEdit* TObjectInspector::CreateEditor() {
    return new TCustomButtonEdit(this);
}

// Routes the editor's events to the grid, where most of them end at the current row. The lambdas
// hold a bare this, which works because the grid deletes the editor before its own members go. An
// editor created later would need binding again.
void TObjectInspector::BindEditor() {
    TCustomButtonEdit* e = editor_;
    e->OnSetListValue = [this](const AnsiString& Value) { SetCurrentValue(Value); };
    e->OnValidateChar = [this](char Ch) { return ValidateChar(Ch); };
    e->OnEditButtonClick = [this](TObject* Sender) { EditButtonClick(Sender); };
    e->OnUpDownButtonClick = [this](TObject* Sender, bool Upping) {
        UpDownButtonClick(Sender, Upping);
    };
    e->OnDblClick = [this](TObject* Sender) { EditorDblClick(Sender); };
    e->OnGetCheckState = [this](TObject* Sender, TMultiCheckState& State) {
        EditorGetCheckState(Sender, State);
    };
    e->OnSetCheckState = [this](TObject* Sender, TMultiCheckState State) {
        EditorSetCheckState(Sender, State);
    };
    e->OnGetListCheckState = [this](TObject* Sender, TStrings* List, Integer Index) {
        return EditorGetListCheckState(Sender, List, Index);
    };
    e->OnSetListCheckState = [this](TObject* Sender, TStrings* List, Integer Index,
                                    TMultiCheckState State) {
        EditorSetListCheckState(Sender, List, Index, State);
    };
    e->OnDropDownList = [this](TObject* Sender, TStrings* List) {
        EditorDropDownList(Sender, List);
    };
    e->OnCloseUpList = [this](TObject* Sender, TStrings* List, Integer Index) {
        return EditorCloseUpList(Sender, List, Index);
    };
    e->OnCheckBoxColor = [this](TObject* Sender) { return EditorCheckBoxColor(Sender); };
    // Fires for text the grid loads as well as for typing; EditorChange tells them apart by
    // settingIndex_.
    e->OnChange = [this](TObject* Sender) { EditorChange(Sender); };
    e->OnDrawImage = [this](TObject* Sender, HDC DC, TRect R, TStrings* List, Integer Index) {
        EditorDrawImage(Sender, DC, R, List, Index);
    };
}

void TObjectInspector::SetProperties(TProperties* Value) {
    // The content is copied and the grid keeps its own collection. The current index may now lie
    // past the end, which UpdateLayOut repairs.
    properties_->Assign(Value);
    UpdateLayOut();
    Invalidate();
}

// ---- the editor as the grid sees it ----

bool TObjectInspector::EditorModified() const {
    // editor_ can be null, because Notification clears it when the editor is removed. The
    // accessors here then answer as if nothing had been typed.
    return editor_ && editor_->Modified();
}

void TObjectInspector::SetEditorModified(bool Value) {
    if (editor_) editor_->SetModified(Value);
}

AnsiString TObjectInspector::EditorText() const {
    return editor_ ? editor_->Text() : AnsiString();
}

void TObjectInspector::SetEditorText(const AnsiString& Value) {
    if (editor_) editor_->SetText(Value);
}

void TObjectInspector::SetEditorPickList(TStrings* List) {
    if (editor_) editor_->SetPickList(List);
}

void TObjectInspector::SetEditorHints(TStrings* List) {
    if (editor_) editor_->SetEditHints(List);
}

AnsiString TObjectInspector::GetEditText() const {
    return EditorText();
}

void TObjectInspector::SetEditText(const AnsiString& Value) {
    SetEditorText(Value);
}

// Draws the editor into a bitmap of its own size and copies that to R, so the editor appears in a
// DC that is not its window's. Nothing is drawn for an empty rectangle or an editor without a
// window.
void TObjectInspector::PaintInplaceControl(HDC DC, const TRect& R) {
    if (!editor_ || !editor_->HandleAllocated() || R.Width() <= 0 || R.Height() <= 0) return;
    HDC mem = CreateCompatibleDC(DC);
    HBITMAP bitmap = CreateCompatibleBitmap(DC, R.Width(), R.Height());
    HGDIOBJ old = SelectObject(mem, bitmap);
    // The memory DC travels in wParam of both messages, so the editor paints there instead of on
    // the screen.
    const WPARAM wp = WPARAM(reinterpret_cast<uintptr_t>(mem));
    SendMessage(editor_->Handle(), WM_ERASEBKGND, wp, 0);
    SendMessage(editor_->Handle(), WM_PAINT, wp, 0);
    BitBlt(DC, R.Left, R.Top, R.Width(), R.Height(), mem, 0, 0, SRCCOPY);
    // The old bitmap has to be selected back first: GDI does not delete a bitmap that is still
    // selected into a DC.
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
}

// ---- row height ----

Integer TObjectInspector::PropHeight() {
    // Measures on demand and keeps the answer until a font or height change clears
    // heightMeasured_. During loading the raw field is returned, as the font may not be final yet.
    if (!heightMeasured_ && !Loading()) CheckPropHeight();
    return propHeight_;
}

void TObjectInspector::CheckPropHeight() {
    // The screen DC is used so that the height can be measured before the grid has a window. On
    // either failure heightMeasured_ stays false and the next PropHeight call tries again.
    HDC dc = GetDC(nullptr);
    if (!dc) {
        textOffset_ = 0;
        return;
    }
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    SIZE size{};
    const bool ok = GetTextExtentPoint32(dc, "X", 1, &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    if (!ok) {
        textOffset_ = 0;
        return;
    }
    const Integer h = size.cy + 3;
    // The font sets a minimum and the requested height can only raise it. A 13 pixel font gives h
    // = 16: a request for 10 becomes 16 with offset 0, and a request for 20 stays 20 with offset
    // 4, which moves the text down.
    const Integer newHeight = std::max(h, propHeight_);
    if (newHeight != propHeight_ && editor_) editor_->SetButtonWidth(newHeight);
    propHeight_ = newHeight;
    textOffset_ = std::max(newHeight - h, 0);
    heightMeasured_ = true;
}

void TObjectInspector::SetPropHeight(Integer Value) {
    if (Value == propHeight_) return;
    // The value is stored as given; the next measurement raises it if the font needs more. While
    // loading, the refresh is left out.
    propHeight_ = Value;
    textOffset_ = 0;
    heightMeasured_ = false;
    if (!Loading()) UpdateProps();
}

// ---- geometry ----

Integer TObjectInspector::VisibleProps() const {
    Integer n = 0;
    for (Integer i = 0; i < properties_->Count(); ++i)
        if (properties_->Items(i)->CanView()) ++n;
    return n;
}

bool TObjectInspector::HasVisibleProps() const {
    return FirstVisible() >= 0;
}

Integer TObjectInspector::GetTotalHeight() {
    return VisibleProps() * PropHeight();
}

// Turns a collection index into a position on screen by counting the viewable rows before it. With
// rows 0 to 4 and row 2 hidden, index 4 gives 3. An index of -1 gives 0, and one past the end
// gives the number of viewable rows.
Integer TObjectInspector::GetDrawIndex(Integer Index) const {
    Integer n = 0;
    for (Integer i = 0; i < std::min(Index, properties_->Count()); ++i)
        if (properties_->Items(i)->CanView()) ++n;
    return n;
}

TRect TObjectInspector::GetPropBounds(Integer Index) {
    const Integer h = PropHeight();
    // The rectangle is one pixel shorter than the row's band at both ends. With h = 16, draw index
    // 2 and no scrolling, the band is 32 to 48 and the result is 33 to 47.
    const Integer top = GetDrawIndex(Index) * h - scrollPos_ + 1;
    return TRect{0, top, ClientWidth(), top + h - 2};
}

TRect TObjectInspector::GetEditBounds() {
    TRect r = GetPropBounds(propIndex_);
    r.Left = splitSize_;
    // Takes back the pixel GetPropBounds left out at the top but not the one at the bottom, where
    // the row's line is drawn. In the same example the editor covers 32 to 47.
    r.Top -= 1;
    return r;
}

// Hit test over the full bands, with no gaps between rows. It returns a collection index, not a
// draw index, and -1 when the point is beside or below the rows.
Integer TObjectInspector::GetPropIndexAt(int X, int Y) {
    const Integer h = PropHeight();
    Integer k = 0;
    for (Integer i = 0; i < properties_->Count(); ++i) {
        if (!properties_->Items(i)->CanView()) continue;
        const TRect r{0, k * h - scrollPos_, Width(), (k + 1) * h - scrollPos_};
        if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) return i;
        ++k;
    }
    return -1;
}

TProperty* TObjectInspector::GetPropAt(int X, int Y) {
    const Integer i = GetPropIndexAt(X, Y);
    return i >= 0 ? properties_->Items(i) : nullptr;
}

// Visible here means that CanView holds, not that the row is scrolled into the window. The result
// is a collection index, or -1 when no row can be viewed.
Integer TObjectInspector::FirstVisible() const {
    for (Integer i = 0; i < properties_->Count(); ++i)
        if (properties_->Items(i)->CanView()) return i;
    return -1;
}

Integer TObjectInspector::LastVisible() const {
    for (Integer i = properties_->Count() - 1; i >= 0; --i)
        if (properties_->Items(i)->CanView()) return i;
    return -1;
}

// ---- layout ----

void TObjectInspector::MoveEditor(bool Repaint) {
    if (!editor_) return;
    // Without a window the editor waits: the first layout places it.
    if (!HandleAllocated()) return;
    const TRect r = GetEditBounds();
    // The window is shown or hidden according to the editor's Visible property, so callers that
    // change that property must do it before they come here.
    const UINT show = editor_->Visible() ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
    // SWP_NOREDRAW leaves the old and new places unpainted. Callers that need them refreshed
    // invalidate the grid or pass Repaint.
    SetWindowPos(editor_->Handle(), nullptr, r.Left, r.Top, r.Width(), r.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW | show);
    if (Repaint &&
        (drawState_ == TObjInspDrawState::dsNormal || drawState_ == TObjInspDrawState::dsSplitting))
        editor_->Repaint();
    // The move went straight to the window, so the editor is told about it afterwards.
    editor_->BoundsChanged();
}

// Brings the current row and the editor back in line after rows, visibility or the frame have
// changed. Where the index has to change, SetPropIndex places the editor itself; otherwise
// MoveEditor does.
void TObjectInspector::UpdateLayOut() {
    if (editor_) editor_->SetVisible(HasVisibleProps());
    if (HasVisibleProps()) {
        // An index past the end goes to the last viewable row: with propIndex_ 7 and five rows
        // left, the selection lands on the last of them. A hidden or missing current row sends it
        // to the first viewable one instead.
        TProperty* current = CurrentProp();
        if (propIndex_ >= properties_->Count())
            SetPropIndex(LastVisible());
        else if (!current || !current->CanView())
            SetPropIndex(FirstVisible());
        else
            MoveEditor(false);
    } else {
        // With no row to show, Visible is already false and this call hides the editor's window.
        MoveEditor(false);
    }
}

void TObjectInspector::UpdateProps() {
    // Inside an update bracket nothing happens, as EndUpdate calls this once the count is back at
    // zero. Without a window the first layout waits for CMShowingChanged.
    if (updateCount_ != 0 || !HandleAllocated()) return;
    UpdateLayOut();
    UpdateScrollBar();
    Invalidate();
}

void TObjectInspector::RefreshProps() {
    if (updateCount_ != 0) return;
    UpdateProps();
    // CheckEditor would commit pending text through SetPropIndex, so it is skipped while the user
    // has typed something.
    if (!EditorModified()) CheckEditor();
}

void TObjectInspector::UpdateProperty(TProperty* Prop) {
    if (!Prop) return;
    if (Prop->IsCurrentProp()) {
        const bool modified = EditorModified();
        // With the flag still set, SetPropIndex would first commit the old editor text over the
        // row's new value. It is cleared for the call, which reloads the editor, and restored
        // afterwards on both paths.
        SetEditorModified(false);
        try {
            SetPropIndex(propIndex_);
        } catch (...) {
            SetEditorModified(modified);
            throw;
        }
        SetEditorModified(modified);
        return;
    }
    if (!Prop->CanView() || !HandleAllocated()) return;
    PrepareCanvas();
    TPropDrawRec r;
    // Top counts from the first row without scrolling; DrawProperty subtracts scrollPos_ itself.
    r.Top = GetDrawIndex(Prop->Index()) * PropHeight();
    r.Height = PropHeight();
    r.Index = Prop->Index();
    DrawProperty(r);
}

void TObjectInspector::PrepareCanvas() {
    Canvas()->SetFont(Font());
    Canvas()->Brush()->SetStyle(bsClear);
    Canvas()->Brush()->SetColor(Color());
}

// ---- painting ----

void TObjectInspector::PaintWindow(HDC DC) {
    Canvas()->Lock();
    // The editor's rectangle is dealt with first and then cut out of the clip region, so the rows
    // painted next cannot cover it.
    if (editor_ && editor_->HandleAllocated() && IsWindowVisible(editor_->Handle())) {
        const TRect r = GetEditBounds();
        if (DoubleBuffered()) PaintInplaceControl(DC, r);
        ExcludeClipRect(DC, r.Left, r.Top, r.Right, r.Bottom);
    }
    Canvas()->SetHandle(DC);
    try {
        Paint();
    } catch (...) {
        Canvas()->SetHandle(nullptr);
        Canvas()->Unlock();
        throw;
    }
    // The DC belongs to the caller, so the canvas must let go of it before returning, on the error
    // path as well.
    Canvas()->SetHandle(nullptr);
    Canvas()->Unlock();
}

void TObjectInspector::Paint() {
    Canvas()->SetFont(Font());
    Canvas()->Brush()->SetStyle(bsClear);
    const Integer h = PropHeight();
    TPropDrawRec r;
    r.Height = h;
    Integer k = 0;
    if (properties_->Count() > 0) {
        // While the count is raised, UpdateProps returns at once and SetPropIndex does no drawing
        // of its own, so handlers called during painting cannot start another round of it.
        ++updateCount_;
        try {
            for (Integer i = 0; i < properties_->Count(); ++i) {
                TProperty* row = properties_->Items(i);
                if (!row->CanView()) continue;
                r.Index = i;
                // k counts the rows drawn so far and equals GetDrawIndex(i), without recounting
                // from the start for each row.
                r.Top = k * h;
                r.Dragged = dragList_ && dragList_->IndexOf(row) >= 0;
                r.Selected = i == propIndex_;
                DrawProperty(r);
                ++k;
            }
        } catch (...) {
            --updateCount_;
            throw;
        }
        --updateCount_;
    }
    Canvas()->Brush()->SetStyle(bsSolid);
    Canvas()->Brush()->SetColor(Color());
    // Fills what the rows leave free: three rows of 16 pixels without scrolling leave everything
    // from y = 48 downwards.
    Canvas()->FillRect(TRect{0, k * h - scrollPos_, ClientWidth(), ClientHeight()});
    // Rows draw their own piece of the split line, so an empty grid has to draw it here.
    if (k == 0) {
        TRect edge{0, 0, splitSize_, Height()};
        DrawEdge(Canvas()->Handle(), &edge, EDGE_ETCHED, BF_RIGHT);
    }
}

void TObjectInspector::DrawProperty(const TPropDrawRec& R) {
    TProperty* row = properties_->Items(R.Index);
    // Half a row less one pixel, used as the indent for one level: 7 pixels for a height of 16.
    const Integer half = R.Height / 2 - 1;
    const int cw = ClientWidth();
    // The selected row stops at the split line because the editor covers its value side. For Top
    // 32, height 16 and scrollPos_ 10 the rectangle runs from 22 to 37.
    TRect rect{-1, R.Top - scrollPos_, R.Selected ? splitSize_ : cw, 0};
    rect.Bottom = rect.Top + R.Height - 1;
    if (rect.Top >= ClientHeight() || rect.Bottom < 0) return;
    TPropDrawInfo info{row->Color(), row->NameColor(), row->ValueColor(), row->NameStyle(),
                       row->ValueStyle()};
    // The handler works on a local copy, so its changes last for this drawing and leave the row as
    // it is.
    if (OnCheckDrawInfo) OnCheckDrawInfo(row, &info);
    TCanvas* c = Canvas();
    HDC dc = c->Handle();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(info.Color);
    c->FillRect(rect);
    if (R.Selected) {
        TRect name = rect;
        name.Top -= 2;
        // Reaches over the pixel that holds the separating line in unselected rows, since the
        // frame takes its place.
        name.Bottom += 1;
        DrawEdge(dc, &name, BDR_SUNKENOUTER | BDR_SUNKENINNER, BF_TOPLEFT);
        DrawEdge(dc, &name, BDR_SUNKENOUTER, BF_BOTTOM);
        TRect top{splitSize_, name.Top, cw, name.Top + 1};
        DrawEdge(dc, &top, BDR_SUNKENOUTER, BF_TOP);
        TRect bottom{splitSize_, name.Bottom - 1, cw, name.Bottom};
        DrawEdge(dc, &bottom, BDR_SUNKENOUTER, BF_BOTTOM);
    } else {
        c->Pen()->SetColor(clGray);
        c->Pen()->SetStyle(psSolid);
        // rect.Bottom lies just below the filled area, so the line uses the last pixel of the
        // row's band.
        c->MoveTo(rect.Left, rect.Bottom);
        c->LineTo(rect.Right, rect.Bottom);
    }
    // Laid over the background before any text, so the name and value stay readable on top of the
    // pattern.
    if (R.Dragged && DragPatternBrush()) {
        TRect pattern = rect;
        if (R.Selected) pattern.Left += 2;
        FillRect(dc, &pattern, DragPatternBrush());
    }
    SetBkMode(dc, TRANSPARENT);
    rect.Right = splitSize_;
    DrawEdge(dc, &rect, EDGE_ETCHED, BF_RIGHT);
    // The etched edge just drawn is two pixels wide; the name is clipped to its left.
    rect.Right = splitSize_ - 2;
    c->Font()->SetStyle(info.NameStyle);
    c->Font()->SetColor(info.NameColor);
    // The space before the name holds one sign: the collapse box wins over the mark, and the mark
    // over the image. A markable row with children therefore shows no mark.
    if (row->HasChildren()) {
        DrawCollapsed(dc, half * (row->Level() + 1) + rect.Left - 2, rect.Top + half - 2,
                      row->Collapsed());
    } else if (row->Options().Contains(poMarkable)) {
        DrawMark(dc, rect.Left + half - 1, rect.Top + half - 1, row->Marked(), row->MarkColor());
    } else if (images_ && row->ImageIndex() != -1) {
        const int x = rect.Left + (R.Height - imageWidth_) / 2;
        const int y = rect.Top + (R.Height - imageHeight_) / 2;
        images_->Draw(c, x, y, row->ImageIndex());
    }
    c->Brush()->SetStyle(bsClear);
    // With a height of 16 the name of a level 0 row starts at x = 13 and that of a level 1 row at
    // 20, one indent further.
    c->TextRect(rect, (row->Level() + 2) * half + rect.Left, rect.Top + textOffset_ + 1,
                row->Name());
    // The value of the selected row is shown by the editor.
    if (R.Selected) return;
    rect.Left = splitSize_ + 1;
    if (row->EditStyle().Contains(ebsCheck)) {
        TColor color = TColor(0x20000000);
        if (row->EditStyle().Contains(ebsColorBox))
            color =
                row->OnCheckBoxColor ? row->OnCheckBoxColor(row) : RGBTextToColor(row->GetValue());
        DrawMultiCheck(dc,
                       TRect{splitSize_ + 2, rect.Top + 1, splitSize_ + R.Height, rect.Bottom - 1},
                       row->CheckState(), color);
        // The check box or image takes a square as wide as the row is high, and the value text
        // starts after it.
        rect.Left += R.Height;
    } else if (row->EditStyle().Contains(ebsDrawList)) {
        row->DoDrawImage(
            dc, TRect{rect.Left - 1, rect.Top, rect.Left - 1 + R.Height, rect.Top + R.Height}, -1,
            nullptr);
        rect.Left += R.Height;
    }
    rect.Right = cw;
    c->Font()->SetStyle(info.ValueStyle);
    c->Font()->SetColor(info.ValueColor);
    AnsiString text = row->GetValue();
    // One mask character stands in for each byte of the value, in the drawn text alone.
    if (row->PasswordChar() != '\0') text = AnsiString(text.size(), row->PasswordChar());
    c->TextRect(rect, rect.Left, rect.Top + textOffset_ + 1, text);
}

// ---- scrolling ----

void TObjectInspector::SetScrollPosition(Integer Pos) {
    const Integer total = GetTotalHeight();
    Integer p = Mid(0, total - ClientHeight(), Pos);
    // When the rows are shorter than the client area the upper limit above is negative: a total of
    // 80 in a client height of 200 gives -120. This step keeps the result between 0 and the total.
    p = std::max(std::min(p, total), 0);
    if (p != scrollPos_) {
        scrollPos_ = p;
        // The editor is the grid's only child window: it follows the rows.
        if (HandleAllocated()) Invalidate();
        MoveEditor(false);
    }
    // Checked even when the position did not change, as the bar may show another value, for
    // instance after a drag was snapped to a row.
    if (HandleAllocated() && GetScrollPos(Handle(), SB_VERT) != scrollPos_) {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_POS;
        si.nPos = scrollPos_;
        SetScrollInfo(Handle(), SB_VERT, &si, 1);
    }
}

void TObjectInspector::UpdateScrollBar() {
    if (!HandleAllocated()) {
        SetScrollPosition(scrollPos_);
        return;
    }
    const Integer total = GetTotalHeight();
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // A range of 0 with a larger page makes Windows remove the bar when everything fits.
    si.nMax = total > ClientHeight() ? total : 0;
    // Windows limits the position to nMax - nPage + 1. With a total of 480 and a client height of
    // 200 that is 480 - 201 + 1 = 280, the same limit as in SetScrollPosition.
    si.nPage = UINT(ClientHeight() + 1);
    si.nPos = scrollPos_;
    SetScrollInfo(Handle(), SB_VERT, &si, 1);
    // Whether the bar is there is read back from the style, because SetScrollInfo may just have
    // added or removed it.
    if (!(GetWindowLong(Handle(), GWL_STYLE) & WS_VSCROLL)) scrollPos_ = 0;
    SetScrollPosition(scrollPos_);
}

void TObjectInspector::WMVScroll(TWMScroll& Message) {
    const Integer h = PropHeight();
    switch (Message.ScrollCode) {
        case SB_LINEUP:
            SetScrollPosition(scrollPos_ - h);
            break;
        case SB_LINEDOWN:
            SetScrollPosition(scrollPos_ + h);
            break;
        case SB_PAGEUP:
            SetScrollPosition(scrollPos_ - ClientHeight());
            break;
        case SB_PAGEDOWN:
            SetScrollPosition(scrollPos_ + ClientHeight());
            break;
        case SB_TOP:
            SetScrollPosition(0);
            break;
        case SB_BOTTOM:
            // Counts hidden rows too and so may overshoot; SetScrollPosition cuts it back to the
            // end.
            SetScrollPosition(h * properties_->Count());
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            // Snaps to whole rows, with two pixels of tolerance. For h = 16 position 30 goes to 32
            // and position 29 to 16. The test on h avoids a division by zero.
            if (h > 0) SetScrollPosition(h * ((Message.Pos + 2) / h));
            break;
        default:
            break;
    }
}

void TObjectInspector::WMSize(TWMSize& Message) {
    // The base class goes first so that the client size used below is the new one.
    Inherited(Message);
    if (HasVisibleProps()) {
        MoveEditor(false);
        UpdateScrollBar();
    }
}

void TObjectInspector::CMShowingChanged(TMessage& Message) {
    // The layout is done once, at the first change of showing; later ones refresh the scroll bar
    // alone.
    if (!layoutDone_) {
        UpdateLayOut();
        layoutDone_ = true;
    }
    UpdateScrollBar();
    Inherited(Message);
}

void TObjectInspector::CMFontChanged(TMessage& Message) {
    Inherited(Message);
    if (editor_) editor_->SetFont(Font());
    // Forces a new measurement, but a smaller font does not shrink the rows, since CheckPropHeight
    // keeps the larger height.
    heightMeasured_ = false;
    UpdateProps();
}

// ---- sizing and the split line ----

void TObjectInspector::WMWindowPosChanging(TWMWindowPosMsg& Message) {
    WINDOWPOS* wp = Message.WindowPos;
    if (wp && options_.Contains(ioSizingCheck) && !(wp->flags & SWP_NOSIZE) &&
        !ComponentState().Contains(csReading) && !ComponentState().Contains(csDestroying)) {
        const Integer h = PropHeight();
        const int frame = Height() - ClientHeight();
        // Below one row of height or five row heights of width the new size is refused outright
        // and the old one stays.
        if (wp->cy < frame + h || wp->cx < 5 * h) {
            wp->flags |= SWP_NOSIZE;
        } else {
            // When not all rows fit, the height is cut to whole rows. With frame 4, h = 16 and 20
            // rows, a height of 111 becomes 4 + 16 * 6 = 100.
            if (wp->cy < frame + h * properties_->Count())
                wp->cy = frame + std::max(h * ((wp->cy - frame) / h), h);
            if (wp->cx > 0) {
                wp->cx = std::max(wp->cx, 5 * h);
                // Leaves at least four row heights for the values: with h = 16 and a width of 120,
                // a split of 100 moves to 56. The width check above guarantees that the upper
                // bound is not below h, which std::clamp requires.
                splitSize_ = std::clamp(splitSize_, h, wp->cx - 4 * h);
            }
        }
    }
    Inherited(Message);
}

void TObjectInspector::SetSplitSize(Integer Value) {
    Integer v;
    // With ioSizingCheck both columns keep a minimum: for h = 16 and a width of 200 the split
    // stays between 16 and 136. Without it the split may go from edge to edge.
    if (options_.Contains(ioSizingCheck)) {
        const Integer h = PropHeight();
        v = Mid(h, Width() - 4 * h, Value);
    } else {
        v = Mid(0, ClientWidth(), Value);
    }
    if (v == splitSize_) return;
    splitSize_ = v;
    if (HasVisibleProps()) MoveEditor(true);
    Invalidate();
}

void TObjectInspector::ChangeScale(int M, int D) {
    const int before = ClientWidth();
    TCustomControl::ChangeScale(M, D);
    // Keeps the split at the same share of the width, so 100 of 200 becomes 150 of 300. The old
    // width has to be read before the base class scales the control.
    if (before > 0) splitSize_ = MulDiv(splitSize_, ClientWidth(), before);
    if (M != D) SetPropHeight(MulDiv(propHeight_, M, D));
}

void TObjectInspector::WMSetCursor(TWMSetCursor& Message) {
    // mousePos_ comes from WMNCHitTest, which Windows sends ahead of this message. The sensitive
    // strip is two pixels wide: x = 99 and 100 for a split of 100.
    if (Message.HitTest == HTCLIENT && options_.Contains(ioSplitting) &&
        mousePos_.X >= splitSize_ - 1 && mousePos_.X < splitSize_ + 1) {
        ::SetCursor(Screen->Cursors(crHSplit));
        // The state is set by hovering, before any button is pressed. MouseMove then moves the
        // split while the left button is held.
        drawState_ = TObjInspDrawState::dsSplitting;
        Message.Result = 1;
        return;
    }
    // Also ends the dsChecking state left by a click on a check box, mark or collapse box. A
    // running drag is left alone.
    if (drawState_ != TObjInspDrawState::dsDragging) drawState_ = TObjInspDrawState::dsNormal;
    Inherited(Message);
}

void TObjectInspector::WMNCHitTest(TMessage& Message) {
    TPoint p{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
    mousePos_ = ScreenToClient(p);
    Inherited(Message);
}

// ---- images ----

void TObjectInspector::SetImages(TCustomImageList* Value) {
    if (images_ == Value) return;
    if (images_) images_->UnRegisterChanges(imageLink_.get());
    images_ = Value;
    if (images_) {
        images_->RegisterChanges(imageLink_.get());
        // Asks to be told when the list is destroyed, so that Notification can drop the pointer.
        images_->FreeNotification(this);
    }
    ImageChange(nullptr);
}

// Runs for a new list, a removed one and a change inside the current one. The cached size is what
// DrawProperty uses to centre the image.
void TObjectInspector::ImageChange(TObject*) {
    if (images_) {
        imageHandle_ = images_->Handle();
        imageWidth_ = images_->Width();
        imageHeight_ = images_->Height();
    } else {
        imageHandle_ = nullptr;
        imageWidth_ = imageHeight_ = 0;
    }
    Invalidate();
}

void TObjectInspector::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == editor_) editor_ = nullptr;
    if (AComponent == images_) {
        images_->UnRegisterChanges(imageLink_.get());
        images_ = nullptr;
        ImageChange(nullptr);
    }
    // Rows can have image lists of their own, which are released here too. The collection may be
    // absent while the grid is being built or destroyed.
    if (properties_)
        for (Integer i = 0; i < properties_->Count(); ++i)
            if (properties_->Items(i)->DrawImages() == AComponent)
                properties_->Items(i)->SetDrawImages(nullptr);
}

void TObjectInspector::SetEditorColor(TColor Value) {
    if (editorColor_ == Value) return;
    editorColor_ = Value;
    // The colour is not handed to the editor directly, because ConfigureEditor decides between it
    // and the row's own colour.
    CheckEditor();
}
