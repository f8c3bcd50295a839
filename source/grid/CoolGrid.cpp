// The grid's spine as far as the column model needs it: construction and destruction, the
// update and layout locks, options, the data source, the active-object accessors, the
// title links of the layout pass, title switching, fixed columns and notifications.
#include "grid/CoolGrid.h"

#include "data/zvDBUtils.h"
#include "grid/GridRotation.h"
#include "platform/rtl/ScopeExit.h"
#include "relation/Statics.h"

// Null until some other code assigns it.
TColumnClassFunc GetColumnClassFromField = nullptr;
const Integer LeftRightMoverWidth = 25;
const Integer LeftRightMoverHeight = 16;

void RaiseGridError(const AnsiString& Msg) {
    throw EInvalidGridOperation(Msg);
}

TGridCanvas::TGridCanvas(TCustomCoolGrid* Grid) : grid_(Grid) {
    SetControl(Grid);
}

TCustomCoolGrid::TCustomCoolGrid(TComponent* AOwner) : TWinControl(AOwner) {
    canvas_ = std::make_unique<TGridCanvas>(this);
    titleFont_ = std::make_unique<TFont>();
    titleTextFont_ = std::make_unique<TFont>();
    bottomTitleFont_ = std::make_unique<TFont>();
    // The handlers are attached only once the fonts exist. titleTextFont_ gets none, so a change
    // to it triggers nothing here.
    titleFont_->OnChange = [this](TObject*) { TitleFontChanged(); };
    bottomTitleFont_->OnChange = [this](TObject*) { BottomTitleFontChanged(); };
    SetColor(clWindow);
    SetParentColor(false);
    SetShowHint(true);
    SetBounds(Left(), Top(), 300, 200);
    TControlStyle style = ControlStyle();
    style << csAcceptsControls;
    style << csOpaque;
    style >> csFramed;
    SetControlStyle(style);
    dataLink_ = std::make_unique<TGridDataLink>(this);
    dimensions_ = std::make_unique<TGridDimensions>(this);
    // columns_, bookmarks_ and fieldValues_ are raw pointers owned by the grid; the destructor
    // deletes them by hand.
    columns_ = CreateColumns();
    innerToolButtons_ = std::make_unique<TList>();
    linkedToolButtons_ = std::make_unique<TList>();
    spacePattern_ = std::make_unique<TBitmap>();
    scratch_ = std::make_unique<TStringList>();
    fixedColumns_ = std::make_unique<TStringList>();
    groupedColumns_ = std::make_unique<TStringList>();
    groupedColumns_->OnChange = [this](TObject* Sender) { GroupedColumnsChange(Sender); };
    fixedColumns_->OnChange = [this](TObject* Sender) { FixedColumnsChange(Sender); };
    sortOrder_ = std::make_unique<TList>();
    imageHints_ = std::make_unique<TStringList>();
    optionsProperties_ = std::make_unique<TCoolGridOptionsProperties>();
    bookmarks_ = CreateBookmarks();
    fieldValues_ = new TFieldsBuf(true);
    SetDoubleBuffered(true);
}

// The order matters. Destroying comes first and silences NotifyGrid. The selected bookmarks are
// freed while the data link still has its dataset, so the link is cut only after that. columns_ is
// set to null after deletion because Notification can still be called and tests it.
TCustomCoolGrid::~TCustomCoolGrid() {
    Destroying();
    DetachToolButtons();
    DoneViewInfo();
    ClearBookmarks();
    delete bookmarks_;
    bookmarks_ = nullptr;
    // A bookmark is released through the dataset; with no dataset at hand the entries are merely
    // dropped from the list.
    for (TBookmark b : selectedBookmarks_)
        if (GetActiveDataSet()) GetActiveDataSet()->FreeBookmark(b);
    selectedBookmarks_.clear();
    delete columns_;
    columns_ = nullptr;
    dataLink_->SetDataSource(nullptr);
    delete fieldValues_;
    fieldValues_ = nullptr;
}

bool TCustomCoolGrid::WindowWork(const char* Member) const {
    if (!HandleAllocated()) return false;
    throw ENotImplemented(AnsiString("TCustomCoolGrid::") + Member);
}

// ---- locks ----

void TCustomCoolGrid::BeginUpdate() {
    ++updateLock_;
}

// A surplus call is ignored, so the count cannot fall below zero. Nothing is laid out or repainted
// here.
void TCustomCoolGrid::EndUpdate() {
    if (updateLock_ > 0) --updateLock_;
}

// A layout lock includes an update lock. The columns are locked by the outermost call only,
// matching the single release in EndLayout or CancelLayout.
void TCustomCoolGrid::BeginLayout() {
    BeginUpdate();
    if (layoutLock_ == 0) columns_->BeginUpdate();
    ++layoutLock_;
}

// Only the outermost call lays out: at depth 2 it just counts down to 1, and the next call does
// the work. The layout runs while the locks are still held, so a LayoutChanged raised during it
// finds them taken and does not recurse. The scope exit releases them even if the layout raises.
void TCustomCoolGrid::EndLayout() {
    if (layoutLock_ == 0) return;
    TScopeExit closing([this] {
        if (layoutLock_ == 1) columns_->EndUpdate();
        --layoutLock_;
        EndUpdate();
    });
    if (layoutLock_ == 1) InternalLayout();
}

// Releases exactly what BeginLayout took but skips the layout. Each BeginLayout needs either this
// or EndLayout, not both.
void TCustomCoolGrid::CancelLayout() {
    if (layoutLock_ == 0) return;
    if (layoutLock_ == 1) columns_->EndUpdate();
    --layoutLock_;
    EndUpdate();
}

// Succeeds only when neither lock is held. On true the caller owns a layout lock and must end it
// with EndLayout or CancelLayout; on false there is nothing to release.
bool TCustomCoolGrid::AcquireLayoutLock() {
    if (updateLock_ != 0 || layoutLock_ != 0) return false;
    BeginLayout();
    return true;
}

// Lays out at once when the grid is unlocked and otherwise does nothing. Under a layout lock the
// outermost EndLayout makes up for it; a bare BeginUpdate and EndUpdate pair does not, as
// EndUpdate only counts down.
void TCustomCoolGrid::LayoutChanged() {
    if (AcquireLayoutLock()) EndLayout();
}

TCoolGridColumns* TCustomCoolGrid::CreateColumns() {
    return new TCoolGridColumns(this, TGridColumn::StaticClass());
}

// The contents are copied into the grid's own collection, so Value stays with the caller. Null
// empties the columns.
void TCustomCoolGrid::SetColumns(TCoolGridColumns* Value) {
    if (!Value)
        columns_->Clear();
    else
        columns_->Assign(Value);
}

// ---- options and data ----

void TCustomCoolGrid::SetDefaultColumns(bool Value) {
    if (Value == defaultColumns_) return;
    // At design time with live data, the link is taken down under the old setting and brought up
    // under the new one, so each LinkActive call sees the value that belongs to it.
    if (dataLink_->Active() && IsDesigning()) {
        LinkActive(false);
        defaultColumns_ = Value;
        LinkActive(true);
    }
    defaultColumns_ = Value;
}

void TCustomCoolGrid::SetTitleColor(TColor Value) {
    titleColor_ = Value;
    Invalidate();
}

void TCustomCoolGrid::SetBottomTitleColor(TColor Value) {
    bottomTitleColor_ = Value;
    Invalidate();
}

TDataSource* TCustomCoolGrid::GetDataSource() const {
    return dataLink_->DataSource();
}

TDataSet* TCustomCoolGrid::GetDataSet() const {
    return dataLink_->DataSet();
}

bool TCustomCoolGrid::PlaneView() const {
    return planeView_;
}

// In the rotated view the grid shows the card; these answer the user's side.
TCoolGridColumns* TCustomCoolGrid::GetActiveColumns() const {
    // While rotated, columns_ holds the card's columns and the user's are kept in SavedColumns.
    // Code that means the user's columns must come through here.
    return planeView_ && viewInfo_ ? viewInfo_->SavedColumns : columns_;
}

TDataSet* TCustomCoolGrid::GetActiveDataSet() const {
    return planeView_ && viewInfo_ ? viewInfo_->ViewLink->DataSet() : dataLink_->DataSet();
}

TDataLink* TCustomCoolGrid::GetActiveDataLink() const {
    if (planeView_ && viewInfo_) return viewInfo_->ViewLink.get();
    return dataLink_.get();
}

TDataSource* TCustomCoolGrid::GetActiveDataSource() const {
    return planeView_ && viewInfo_ ? viewInfo_->ViewLink->DataSource() : dataLink_->DataSource();
}

bool TCustomCoolGrid::GetMultiAssignMode() const {
    // Multi-record assignment happens only in the rotated view over several records.
    return planeView_ && viewInfo_ && viewInfo_->CardSet && GetActiveDataSet() &&
           !viewInfo_->MultiList.empty();
}

// ---- layout ----

void TCustomCoolGrid::InternalLayout() {
    // The title hierarchy: each title's parent is the nearest earlier column of a lower
    // level, passing over columns with coHidden.
    TCoolGridColumns* cols = GetActiveColumns();
    const Integer n = cols->GetCount();
    // Every link is cleared before any is built, hidden columns included, so no title keeps a
    // pointer from an earlier layout, perhaps to a column since deleted.
    for (Integer i = 0; i < n; ++i) {
        TColumnTitle* t = cols->GetColumn(i)->Title();
        t->ParentTitle = nullptr;
        t->HasChildren = false;
        t->FirstChild = nullptr;
        t->LastVisibleChild = nullptr;
        cols->GetColumn(i)->ClearDefaultWidth();
    }
    Integer levels = 0;
    for (Integer i = 0; i < n; ++i) {
        TGridColumn* c = cols->GetColumn(i);
        if (c->Options().Contains(coHidden)) continue;
        const Integer level = c->Title()->Level();
        // Searches backwards for the parent. With levels 0, 1, 2, 1 the second column finds the
        // first and the third finds the second; the fourth passes the third and second, neither
        // being lower than 1, and takes the first. A level 0 title skips the search and has no
        // parent.
        for (Integer j = i - 1; j >= 0 && level > 0; --j) {
            TGridColumn* p = cols->GetColumn(j);
            if (p->Options().Contains(coHidden)) continue;
            if (p->Title()->Level() < level) {
                TColumnTitle* pt = p->Title();
                c->Title()->ParentTitle = pt;
                pt->HasChildren = true;
                // FirstChild is set once and keeps the earliest child, even one for which
                // GetHidden is true. LastVisibleChild is overwritten as i grows and so ends at the
                // last child shown.
                if (!pt->FirstChild) pt->FirstChild = c->Title();
                if (!c->GetHidden()) pt->LastVisibleChild = c->Title();
                break;
            }
        }
    }
    for (Integer i = 0; i < n; ++i) {
        TGridColumn* c = cols->GetColumn(i);
        // The count is the deepest level plus one, so levels 0 to 2 give 3 rows of titles. A
        // column hidden as a parent still counts. With nothing shown the result is 1.
        if (!c->GetHidden() || c->HiddenAsParent())
            levels = std::max(levels, c->Title()->Level() + 1);
    }
    titleLevels_ = std::max<Integer>(1, levels);
    // Runs last, when the title links and titleLevels_ are already up to date.
    InternalLayoutWindow();
}

// Expanding opens the whole subtree by recursion, while collapsing touches only the direct
// children in this walk. It follows the ParentTitle links made by the last InternalLayout, so they
// must be current on entry. The layout lock keeps LayoutChanged from rebuilding them midway, and
// however deep the recursion goes, only the outermost EndLayout lays out.
void TCustomCoolGrid::SwitchTitleState(TColumnTitle* Title, bool Expand) {
    BeginLayout();
    TScopeExit done([this] { EndLayout(); });
    // A title that is itself collapsed gets its own column shown first, whichever way its children
    // are being switched.
    if (Title->Collapsed()) Title->Column()->SetVisibleDirect(true);
    TCoolGridColumns* cols = GetActiveColumns();
    for (Integer i = 0; i < cols->GetCount(); ++i) {
        TColumnTitle* child = cols->GetColumn(i)->Title();
        if (child->ParentTitle != Title) continue;
        if (Expand) {
            child->SetCollapsed(false);
            SwitchTitleState(child, true);
        } else {
            child->SetCollapsed(true);
        }
    }
}

void TCustomCoolGrid::UpdateFixedColumns() {
    auto saved = fixedColumns_->OnChange;
    // The list is rebuilt with its handler detached, so Clear and each AddObject do not set off
    // FixedColumnsChange. The handler returns on every way out.
    fixedColumns_->OnChange = nullptr;
    TScopeExit restore([&] { fixedColumns_->OnChange = saved; });
    fixedColumns_->Clear();
    drawInfo_.FixedWidth = 0;
    Integer lastNonFixed = -1;
    TCoolGridColumns* cols = GetActiveColumns();
    for (Integer i = 0; i < cols->GetCount(); ++i) {
        TGridColumn* c = cols->GetColumn(i);
        if (c->GetHidden()) continue;
        // Visible columns only: fixed ones of width 40 and 60 make FixedWidth 100, and a hidden
        // one adds nothing.
        if (c->GetFixed()) {
            fixedColumns_->AddObject(c->Name(), c);
            drawInfo_.FixedWidth += c->Width();
        } else {
            lastNonFixed = i;
        }
    }
    // The first scrolled column may not lie beyond the last visible one that scrolls: with
    // leftCol_ at 7 and that column at 4, it becomes 4. If every visible column is fixed,
    // lastNonFixed is -1 and leftCol_ becomes 0.
    if (lastNonFixed < leftCol_) leftCol_ = std::max<Integer>(0, lastNonFixed);
}

// The handler is not called during destruction or while rotationLock_ is held; such notifications
// are dropped, not queued.
void TCustomCoolGrid::NotifyGrid(TGridNotifyFlag Flag) {
    if (!IsDestroying() && rotationLock_ == 0 && OnNotify) OnNotify(this, Flag);
}

void TCustomCoolGrid::SetSelectedIndex(Integer Value) {
    selectedIndex_ = Value;
}

void TCustomCoolGrid::SetLeftCol(Integer Value) {
    leftCol_ = Value;
}

// There is no separate flag: the grid is in editor mode exactly when EditorColumn returns a
// column.
bool TCustomCoolGrid::EditorMode() const {
    return EditorColumn() != nullptr;
}

// ---- component protocol ----

void TCustomCoolGrid::SetName(const AnsiString& NewName) {
    // The old name must be read before the inherited call replaces it, since the columns are
    // renamed by comparing old and new. The new one is read back through Name() after the base has
    // dealt with it.
    const AnsiString old = Name();
    TWinControl::SetName(NewName);
    columns_->RenameElements(old, Name());
}

void TCustomCoolGrid::GetChildren(const TGetChildProc& Proc, TComponent* Root) const {
    TWinControl::GetChildren(Proc, Root);
    // The columns are reported after the child controls, through the same callback, so whoever
    // walks the grid's children gets both.
    columns_->GetChildren(Proc, Root);
}

void TCustomCoolGrid::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    // Only removals matter here. columns_ is null once the destructor has deleted it, and a late
    // removal must not reach the loop.
    if (Operation != opRemove || !columns_) return;
    // A freed field or popup menu is let go by every column that holds it.
    for (Integer i = 0; i < columns_->GetCount(); ++i) {
        TGridColumn* c = columns_->GetColumn(i);
        if (c->PopupMenu() == AComponent) c->SetPopupMenu(nullptr);
        if (c->Title()->PopupMenu() == AComponent) c->Title()->SetPopupMenu(nullptr);
        c->Notification(AComponent, Operation);
    }
    // These are separate tests, not a chain, because one component may fill several roles, such as
    // a single image list used for both records and buttons.
    if (AComponent == titlePopupMenu_) titlePopupMenu_ = nullptr;
    if (AComponent == columnsPopupMenu_) columnsPopupMenu_ = nullptr;
    if (AComponent == focusPriorControl_) focusPriorControl_ = nullptr;
    if (AComponent == focusNextControl_) focusNextControl_ = nullptr;
    if (AComponent == recordImages_) recordImages_ = nullptr;
    if (AComponent == buttonImages_) buttonImages_ = nullptr;
    if (AComponent == inplaceControl_) inplaceControl_ = nullptr;
}

// Each listed message counts as handled whatever its handler did, and the base class does not see
// it from here. A handler that wants the base behaviour has to call it itself; messages not listed
// go straight to TWinControl.
bool TCustomCoolGrid::HandleMessage(TMessage& Message) {
    switch (Message.Msg) {
        case WM_ERASEBKGND:
            WMEraseBkgnd(Message);
            return true;
        case WM_SIZE:
            WMSize(Message);
            return true;
        case WM_WINDOWPOSCHANGED:
            WMWindowPosChanged(Message);
            return true;
        case WM_HSCROLL:
            WMHScroll(Message);
            return true;
        case WM_VSCROLL:
            WMVScroll(Message);
            return true;
        case WM_SETFOCUS:
            WMSetFocus(Message);
            return true;
        case WM_KILLFOCUS:
            WMKillFocus(Message);
            return true;
        case CM_EXIT:
            CMExit(Message);
            return true;
        case CM_CHANGEINDICATORSIZE:
            CMChangeIndicatorSize(Message);
            return true;
        case CM_DEFERLAYOUT:
            CMDeferLayout(Message);
            return true;
        case WM_TIMER:
            WMTimer(Message);
            return true;
        case WM_COMMAND:
            WMCommand(Message);
            return true;
        case WM_MEASUREITEM:
            WMMeasureItem(Message);
            return true;
        case WM_DRAWITEM:
            WMDrawItem(Message);
            return true;
        case WM_CHAR:
            WMChar(Message);
            return true;
        case WM_GETDLGCODE:
            WMGetDlgCode(Message);
            return true;
        case WM_NCHITTEST:
            WMNCHitTest(Message);
            return true;
        case WM_SETCURSOR:
            WMSetCursor(Message);
            return true;
        case WM_LBUTTONDOWN:
            WMLButtonDown(Message);
            return true;
        case WM_LBUTTONDBLCLK:
            WMLButtonDblClk(Message);
            return true;
        case WM_RBUTTONUP:
            WMRButtonUp(Message);
            return true;
        case CM_FONTCHANGED:
            CMFontChanged(Message);
            return true;
        case CN_KEYDOWN:
            CNKeyDown(Message);
            return true;
        case CM_CONTROLLISTCHANGE:
            // ToolButtonListChange has the first say, and CMControlListChange runs only when it
            // answers false.
            if (!ToolButtonListChange(Message)) CMControlListChange(Message);
            return true;
        case CM_DESIGNHITTEST:
            CMDesignHitTest(Message);
            return true;
        case CM_CANCELMODE:
            CMCancelMode(Message);
            return true;
        case WM_DESTROY:
            WMDestroy(Message);
            return true;
        default:
            return TWinControl::HandleMessage(Message);
    }
}

// ---- published form ----
