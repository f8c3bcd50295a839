/*
 * Shows the records of a dataset as rows of a native list-view control and keeps the focused row
 * and the dataset's current record in step. Dataset events arrive at TListDataLink, which forwards
 * them to the view; the view then adjusts the row count, rebinds the columns to fields and moves
 * the focus. In the other direction, a focus change reported by the control moves the dataset.
 * Rows hold no text: the control asks for it while painting, and the link's active record is
 * switched briefly to the wanted row. The shared busy_ flag and syncRow_ stop the two directions
 * from triggering each other.
 */
#include "views/DBList.h"

#include <algorithm>
#include <cstring>

#include "core/zvLog.h"
#include "platform/classes/Filer.h"
#include "platform/db/DBCommon.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/WindowDC.h"
#include "platform/rtl/Exceptions.h"

namespace DBList {

namespace {

// The platform's messages for a view without owner and a full field map.
constexpr const char kInvalidOwner[] = "Invalid owner";
constexpr const char kTooManyColumns[] = "Grid requested to display more than 256 columns";

// The property tables below pass these arrays with a written-out count, so a name added here also
// needs its count raised there.
const char* const kAlignNames[] = {"taLeftJustify", "taRightJustify", "taCenter"};
const char* const kViewStyleNames[] = {"vsIcon", "vsSmallIcon", "vsList", "vsReport"};
const char* const kArrangementNames[] = {"iaTop", "iaLeft"};
const char* const kBorderNames[] = {"bsNone", "bsSingle"};

// Restores a value when the scope ends.
template <class T>
struct TRestore {
    T& Ref;
    T Old;
    // Copies the value on construction, so the object must be created before the flag is changed.
    // It puts back the old value rather than false, so a nested scope doesn't clear a flag that an
    // outer one set, and it also works when an exception leaves the scope.
    explicit TRestore(T& r) : Ref(r), Old(r) {}
    ~TRestore() { Ref = Old; }
};

}  // namespace

// ---- TListColumn ----------------------------------------------------------------------

const TPropTable& TListColumn::StaticPropTable() {
    // Built once, on the first call, and chained to the parent's table.
    static const TPropTable t{
        &TCollectionItem::StaticPropTable(),
        {PublishedProp<&TListColumn::Alignment, &TListColumn::SetAlignment>("Alignment", 0, nullptr,
                                                                            kAlignNames, 3),
         PublishedProp<&TListColumn::Caption, &TListColumn::SetCaption>("Caption"),
         PublishedProp<&TListColumn::Width, &TListColumn::SetWidth>("Width", 50),
         PublishedProp<&TListColumn::FieldName, &TListColumn::SetFieldName>("FieldName")}};
    return t;
}

TListColumn::TListColumn(TCollection* Collection) : TCollectionItem(Collection) {}

TListColumn::~TListColumn() = default;

// Null when the column does not sit in a TListColumns collection, so callers must test the result.
TCustomDBListView* TListColumn::ListView() const {
    auto* c = dynamic_cast<TListColumns*>(Collection());
    return c ? c->Owner() : nullptr;
}

// Like the other setters here, it ends in Changed(false), which leads through the collection to
// TListColumns::Update and from there to the control.
void TListColumn::SetAlignment(TAlignment v) {
    if (alignment_ == v) return;
    alignment_ = v;
    Changed(false);
}

void TListColumn::SetCaption(const AnsiString& v) {
    if (caption_ == v) return;
    caption_ = v;
    Changed(false);
}

// Reading the width has a side effect. With a live control the real width is fetched and, unless
// the stored one is negative (automatic), kept. A stored 50 that the user dragged to 80 becomes
// 80, while a stored -1 returns the measured pixels and stays -1, so the column remains automatic.
TWidth TListColumn::Width() const {
    TCustomDBListView* v = ListView();
    if (v && v->HandleAllocated() && Index() >= 0) {
        int w = int(SendMessage(v->Handle(), LVM_GETCOLUMNWIDTH, WPARAM(Index()), 0));
        if (width_ >= 0) width_ = w;
        return w;
    }
    return width_;
}

void TListColumn::SetWidth(TWidth v) {
    // Negative values are legal and mean an automatic width; kHeaderSizeWidth is the lowest one
    // let through.
    width_ = std::max(v, kHeaderSizeWidth);
    Changed(false);
}

void TListColumn::SetFieldName(const AnsiString& v) {
    fieldName_ = v;
    TCustomDBListView* view = ListView();
    // The field can be looked up only while the link is active. Otherwise it stays null, and the
    // view's LayoutChanged binds it by name once the dataset opens.
    field_ = view && view->DataLink()->Active() ? view->DataSet()->FindField(v) : nullptr;
    Changed(false);
}

// Reads the field at whichever record the link has active, so GetDispInfo must select the row's
// record before calling it. An unbound column gives an empty text.
AnsiString TListColumn::FieldText() const {
    return field_ ? field_->DisplayText() : AnsiString();
}

void TListColumn::Assign(const TPersistent* Source) {
    if (auto* c = dynamic_cast<const TListColumn*>(Source)) {
        alignment_ = c->alignment_;
        width_ = c->width_;
        caption_ = c->caption_;
        Changed(false);
        return;
    }
    TCollectionItem::Assign(Source);
}

// An empty caption falls back to the collection item's default name.
AnsiString TListColumn::GetDisplayName() const {
    return caption_.empty() ? TCollectionItem::GetDisplayName() : caption_;
}

void TListColumn::DefineProperties(TFiler* Filer) {
    TCollectionItem::DefineProperties(Filer);
    // An automatic width: a list holding the one integer.
    Filer->DefineProperty(
        "WidthType",
        [this](TReader& R) {
            R.ReadListBegin();
            // An empty list reads as 0, which the test below ignores. Further integers in the list
            // are skipped, so the reader ends up behind the list whatever its length.
            Int64 w = R.EndOfList() ? 0 : R.ReadInteger();
            while (!R.EndOfList()) R.ReadInteger();
            R.ReadListEnd();
            // The limit is applied while the value still has 64 bits, so a hugely negative number
            // becomes kHeaderSizeWidth instead of wrapping when narrowed to int.
            if (w < 0) SetWidth(int(std::max<Int64>(w, kHeaderSizeWidth)));
        },
        [this](TWriter& W) {
            W.WriteListBegin();
            W.WriteInteger(width_);
            W.WriteListEnd();
        },
        width_ < 0);
}

// ---- TListColumns ---------------------------------------------------------------------

TListColumns::TListColumns(TCustomDBListView* AOwner)
    : TCollection(TListColumn::StaticClass()), owner_(AOwner) {}

TPersistent* TListColumns::GetOwner() const {
    return owner_;
}

void TListColumns::Notify(TCollectionItem* Item, TCollectionNotification Action) {
    TCollection::Notify(Item, Action);
    // A column joins the control at its index and leaves it when it goes.
    if (!owner_->HandleAllocated() || owner_->ComponentState().Contains(csDestroying)) return;
    if (Action == cnAdded)
        owner_->InsertColumnItem(Item->Index());
    else if (Action == cnExtracting)
        owner_->DeleteColumnItem(Item->Index());
}

// A null Item stands for a change to the whole collection.
void TListColumns::Update(TCollectionItem* Item) {
    owner_->ColumnsChanged(Item);
}

// ---- TIconOptions ---------------------------------------------------------------------

const TPropTable& TIconOptions::StaticPropTable() {
    static const TPropTable t{
        &TPersistent::StaticPropTable(),
        {PublishedProp<&TIconOptions::Arrangement, &TIconOptions::SetArrangement>(
             "Arrangement", 0, nullptr, kArrangementNames, 2),
         PublishedProp<&TIconOptions::AutoArrange, &TIconOptions::SetAutoArrange>("AutoArrange", 0),
         PublishedProp<&TIconOptions::WrapText, &TIconOptions::SetWrapText>("WrapText", 1)}};
    return t;
}

TIconOptions::TIconOptions(TCustomDBListView* AOwner) : owner_(AOwner) {
    // The setters use owner_ without a test, so a missing owner is refused here.
    if (!AOwner) throw EInvalidOperation(kInvalidOwner);
}

// The three icon options are window styles that CreateParams reads, so a real change rebuilds the
// window if there is one. Setting the same value again must not, since a rebuild is costly and
// resets the rows.
void TIconOptions::SetArrangement(TIconArrangement v) {
    if (arrangement_ == v) return;
    arrangement_ = v;
    owner_->RecreateIfHandle();
}
void TIconOptions::SetAutoArrange(bool v) {
    if (autoArrange_ == v) return;
    autoArrange_ = v;
    owner_->RecreateIfHandle();
}
void TIconOptions::SetWrapText(bool v) {
    if (wrapText_ == v) return;
    wrapText_ = v;
    owner_->RecreateIfHandle();
}

void TIconOptions::Assign(const TPersistent* Source) {
    // Goes through the setters, so each option that differs rebuilds an existing window on its
    // own, up to three times for one call.
    if (auto* o = dynamic_cast<const TIconOptions*>(Source)) {
        SetArrangement(o->arrangement_);
        SetAutoArrange(o->autoArrange_);
        SetWrapText(o->wrapText_);
        return;
    }
    TPersistent::Assign(Source);
}

// ---- TListDataLink --------------------------------------------------------------------

TListDataLink::TListDataLink(TCustomDBListView* AView) : view_(AView) {
    SetVisualControl(true);
    map_.reserve(8);
}

TListDataLink::~TListDataLink() = default;

// Appends the dataset's field index for a column. An unknown name is a database error unless
// sparse_ is set; then -1 holds the place, so that later columns keep their positions, and the
// result is false.
bool TListDataLink::AddMapping(const AnsiString& FieldName) {
    if (int(map_.size()) >= kMaxMapSize) throw EInvalidOperation(kTooManyColumns);
    TDataSet* ds = DataSet();
    TField* f = ds ? ds->FindField(FieldName) : nullptr;
    if (!f && !sparse_) DatabaseErrorFmt(SFieldNotFound, {FieldName}, ds);
    // Capacity doubles, from 8 to 16, 32 and so on, but is cut off at kMaxMapSize, the limit
    // checked above.
    if (map_.size() == map_.capacity())
        map_.reserve(std::min<size_t>(map_.capacity() * 2, kMaxMapSize));
    map_.push_back(f ? f->Index() : -1);
    return f != nullptr;
}

void TListDataLink::ClearMapping() {
    map_.clear();
}

// Gives -1 both for an index outside the map and for a gap left by a sparse mapping.
int TListDataLink::GetMappedIndex(int Index) const {
    return Index >= 0 && Index < int(map_.size()) ? map_[size_t(Index)] : -1;
}

TField* TListDataLink::Fields(int Index) const {
    int i = GetMappedIndex(Index);
    TDataSet* ds = DataSet();
    // The map stores plain indices, and the dataset's field list may have shrunk since they were
    // taken, so the index is checked against the current count.
    if (i < 0 || !ds || i >= ds->Fields()->Count()) return nullptr;
    return ds->Fields()->Fields(i);
}

// A sparse map with a gap does not count as default fields, even if the dataset itself says so.
bool TListDataLink::DefaultFields() const {
    TDataSet* ds = DataSet();
    bool r = ds && ds->DefaultFields();
    if (r && sparse_)
        for (int i : map_)
            if (i < 0) return false;
    return r;
}

// With modified_ set, only the view is refreshed and the flag cleared, while the dataset stays in
// its edit. Without it, the dataset's edit is cancelled.
void TListDataLink::Reset() {
    if (modified_)
        RecordChanged(nullptr);
    else if (TDataSet* ds = DataSet())
        ds->Cancel();
}

void TListDataLink::ActiveChanged() {
    view_->LinkActive(Active());
}

void TListDataLink::DataSetChanged() {
    view_->DataChanged();
    modified_ = false;
}

// The distance is ignored because the view takes the new position from ActiveRecord.
void TListDataLink::DataSetScrolled(Integer) {
    view_->ScrollData();
}

void TListDataLink::EditingChanged() {
    view_->EditingChanged();
}

void TListDataLink::FocusControl(TField**) {}

void TListDataLink::LayoutChanged() {
    view_->LayoutChanged();
    TDataLink::LayoutChanged();
}

void TListDataLink::RecordChanged(TField* Field) {
    view_->RecordChanged(Field);
    modified_ = false;
}

void TListDataLink::UpdateData() {
    // Writing data can make the dataset ask for an update again; the flag ends that recursion, and
    // the guard resets it even if UpdateData throws.
    if (inUpdateData_) return;
    TRestore<bool> g(inUpdateData_);
    inUpdateData_ = true;
    view_->UpdateData();
}

// ---- TCustomDBListView ----------------------------------------------------------------

const TPropTable& TCustomDBListView::StaticPropTable() {
    using V = TCustomDBListView;
    static const TPropTable t{
        &TWinControl::StaticPropTable(),
        {PublishedProp<&V::AllocBy, &V::SetAllocBy>("AllocBy", 0),
         PublishedProp<&V::BorderStyle, &V::SetBorderStyle>("BorderStyle", 1, nullptr, kBorderNames,
                                                            2),
         PublishedProp<&V::Checkboxes, &V::SetCheckboxes>("Checkboxes", 0),
         PublishedProp<&V::ColumnClick, &V::SetColumnClick>("ColumnClick", 1),
         PublishedProp<&V::Columns, &V::SetColumns>("Columns"),
         PublishedProp<&V::DataSource, &V::SetDataSource>("DataSource"),
         PublishedProp<&V::GridLines, &V::SetGridLines>("GridLines", 0),
         PublishedProp<&V::HideSelection, &V::SetHideSelection>("HideSelection", 1),
         PublishedProp<&V::HotTrack, &V::SetHotTrack>("HotTrack", 0),
         PublishedProp<&V::IconOptions, &V::SetIconOptions>("IconOptions"),
         PublishedProp<&V::LargeImages, &V::SetLargeImages>("LargeImages"),
         PublishedProp<&V::MultiSelect, &V::SetMultiSelect>("MultiSelect", 0),
         PublishedProp<&V::ReadOnly, &V::SetReadOnly>("ReadOnly", 0),
         PublishedProp<&V::RowSelect, &V::SetRowSelect>("RowSelect", 0),
         PublishedProp<&V::ShowColumnHeaders, &V::SetShowColumnHeaders>("ShowColumnHeaders", 1),
         PublishedProp<&V::SmallImages, &V::SetSmallImages>("SmallImages"),
         PublishedProp<&V::StateImages, &V::SetStateImages>("StateImages"),
         PublishedProp<&V::ViewStyle, &V::SetViewStyle>("ViewStyle", 0, nullptr, kViewStyleNames,
                                                        4)}};
    return t;
}

const TMessageTable& TCustomDBListView::ClassMessages() {
    // WM_ERASEBKGND shares the paint handler, so both messages go straight to the window class and
    // skip the inherited handling.
    static const TMessageTable table(
        &TWinControl::ClassMessages(),
        {
            OnMessage<&TCustomDBListView::WMPaint>(WM_PAINT),
            OnMessage<&TCustomDBListView::WMPaint>(WM_ERASEBKGND),
            OnMessage<&TCustomDBListView::CNNotify>(CN_NOTIFY),
            OnMessage<&TCustomDBListView::WMRButtonDown>(WM_RBUTTONDOWN),
            OnMessage<&TCustomDBListView::WMRButtonUp>(WM_RBUTTONUP),
            OnMessage<&TCustomDBListView::CMFontChanged>(CM_FONTCHANGED),
            OnMessage<&TCustomDBListView::CMColorChanged>(CM_COLORCHANGED),
        });
    return table;
}

TCustomDBListView::TCustomDBListView(TComponent* AOwner) : TWinControl(AOwner) {
    InitListViewClass();
    // The link, the columns and the icon options keep a pointer to this view. The link comes first
    // because column and row code reads it without a null test.
    dataLink_ = std::make_unique<TListDataLink>(this);
    columns_ = std::make_unique<TListColumns>(this);
    columns_->SetPropName("Columns");
    iconOptions_ = std::make_unique<TIconOptions>(this);
    dragImages_ = std::make_unique<TCustomImageList>(nullptr, 32, 32);
    for (auto* l : {&largeLink_, &smallLink_, &stateLink_}) {
        *l = std::make_unique<TChangeLink>();
        (*l)->OnChange = [this](TObject*) { ApplyImageLists(); };
    }
    controlStyle_ = {csCaptureMouse, csClickEvents, csDoubleClicks};
    tabStop_ = true;
    parentColor_ = false;
    color_ = clWindow;
    SetBounds(0, 0, 250, 150);
}

TCustomDBListView::~TCustomDBListView() {
    // Sets csDestroying first, which makes TListColumns::Notify leave the control alone while the
    // columns are torn down.
    Destroying();
    // Must run while the data source is still attached: the bookmarks are then freed by the
    // dataset that made them.
    FreeBookmarkList();
    for (auto [list, link] :
         {std::pair{largeImages_, largeLink_.get()}, std::pair{smallImages_, smallLink_.get()},
          std::pair{stateImages_, stateLink_.get()}})
        if (list) list->UnRegisterChanges(link);
    dataLink_->SetDataSource(nullptr);
}

void TCustomDBListView::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    // These are separate tests, not an else chain, because one image list may serve in several
    // places.
    if (AComponent == largeImages_) SetLargeImages(nullptr);
    if (AComponent == smallImages_) SetSmallImages(nullptr);
    if (AComponent == stateImages_) SetStateImages(nullptr);
    // The link is tested because it exists only once the constructor body has created it.
    if (dataLink_ && AComponent == dataLink_->DataSource()) SetDataSource(nullptr);
}

void TCustomDBListView::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    static const DWORD kStyles[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
    // LVS_SHAREIMAGELISTS keeps the control from destroying the image lists along with itself; the
    // handles belong to the TCustomImageList objects.
    Params.Style |= kStyles[int(viewStyle_)] | LVS_SHAREIMAGELISTS | WS_CLIPCHILDREN;
    if (borderStyle_ == TFormBorderStyle::bsSingle) {
        if (ctl3D_)
            Params.ExStyle |= WS_EX_CLIENTEDGE;
        else
            Params.Style |= WS_BORDER;
    }
    // Several of the following styles switch a feature off, so their properties are tested
    // negated: a view that isn't read-only gets editable labels, and one without multiple
    // selection gets LVS_SINGLESEL.
    if (!readOnly_) Params.Style |= LVS_EDITLABELS;
    if (!multiSelect_) Params.Style |= LVS_SINGLESEL;
    if (!hideSelection_) Params.Style |= LVS_SHOWSELALWAYS;
    if (iconOptions_->Arrangement() == iaLeft) Params.Style |= LVS_ALIGNLEFT;
    if (iconOptions_->AutoArrange()) Params.Style |= LVS_AUTOARRANGE;
    if (!iconOptions_->WrapText()) Params.Style |= LVS_NOLABELWRAP;
    if (!showColumnHeaders_) Params.Style |= LVS_NOCOLUMNHEADER;
    if (!columnClick_) Params.Style |= LVS_NOSORTHEADER;
    Params.WinClassName = WC_LISTVIEW;
}

void TCustomDBListView::CreateWnd() {
    // A new window has no rows. With syncRow_ at -1, ItemChanged ignores focus reports until
    // UpdateActive has matched a row with the dataset.
    rowCount_ = 0;
    syncRow_ = -1;
    TWinControl::CreateWnd();
    SendMessage(handle_, WM_SETFONT, WPARAM(reinterpret_cast<uintptr_t>(font_->Handle())), 0);
    SendMessage(handle_, LVM_SETTEXTCOLOR, 0, LPARAM(ColorToRGB(font_->Color())));
    SendMessage(handle_, LVM_SETBKCOLOR, 0, LPARAM(ColorToRGB(color_)));
    SendMessage(handle_, LVM_SETTEXTBKCOLOR, 0, LPARAM(ColorToRGB(color_)));
    ApplyExtendedStyle();
    if (allocBy_ > 0) SendMessage(handle_, LVM_SETITEMCOUNT, WPARAM(allocBy_), 0);
    ApplyImageLists();
    {
        TRestore<bool> g(readingColumns_);
        // Keeps ColumnsChanged from touching the control while only part of its columns exist.
        readingColumns_ = true;
        for (int i = 0; i < columns_->Count(); ++i) InsertColumnItem(i);
    }
    // The order matters. The columns were inserted with a width of 50, and reading Width() before
    // the stored values are applied would overwrite fixed widths with that 50. Rows come next, and
    // the focus last, because it needs the row to exist.
    UpdateColumns();
    UpdateRowCount();
    UpdateActive();
}

void TCustomDBListView::DestroyWnd() {
    // Column widths read from the control are kept in the columns.
    for (int i = 0; i < columns_->Count(); ++i) (void)columns_->Items(i)->Width();
    // The widths must be read before this call; once the handle is gone, Width() can return only
    // the stored value.
    TWinControl::DestroyWnd();
    rowCount_ = 0;
    syncRow_ = -1;
}

// For properties that take effect through CreateParams. Without a window nothing is needed, since
// the next creation reads the new values.
void TCustomDBListView::RecreateIfHandle() {
    if (HandleAllocated()) RecreateWnd();
}

void TCustomDBListView::ApplyExtendedStyle() {
    if (!HandleAllocated()) return;
    DWORD ex = (checkboxes_ ? LVS_EX_CHECKBOXES : 0) | (gridLines_ ? LVS_EX_GRIDLINES : 0) |
               (hotTrack_ ? LVS_EX_TRACKSELECT : 0) | (rowSelect_ ? LVS_EX_FULLROWSELECT : 0);
    // A mask of 0 replaces the complete extended style, so each call must pass the full set; an
    // option missing from ex is switched off.
    SendMessage(handle_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LPARAM(ex));
}

HIMAGELIST TCustomDBListView::ListHandle(TCustomImageList* List) const {
    return List ? List->Handle() : nullptr;
}

void TCustomDBListView::ApplyImageLists() {
    if (!HandleAllocated()) return;
    // A null handle removes the list from the control, which is how a cleared property takes
    // effect.
    SendMessage(handle_, LVM_SETIMAGELIST, LVSIL_NORMAL, LPARAM(ListHandle(largeImages_)));
    SendMessage(handle_, LVM_SETIMAGELIST, LVSIL_SMALL, LPARAM(ListHandle(smallImages_)));
    SendMessage(handle_, LVM_SETIMAGELIST, LVSIL_STATE, LPARAM(ListHandle(stateImages_)));
}

// ---- data -------------------------------------------------------------------------------

TDataSet* TCustomDBListView::DataSet() const {
    return dataLink_->DataSet();
}

TDataSource* TCustomDBListView::DataSource() const {
    return dataLink_->DataSource();
}

// The free notification lets Notification clear the link when the source is destroyed first. The
// old source is released before the new one is set, so setting the same source again leaves one
// registration.
void TCustomDBListView::SetDataSource(TDataSource* v) {
    if (TDataSource* old = dataLink_->DataSource()) old->RemoveFreeNotification(this);
    dataLink_->SetDataSource(v);
    if (v) v->FreeNotification(this);
}

// The flag isn't needed, because the steps below ask the link itself. An inactive link ends with
// no rows and with columns bound to no field.
void TCustomDBListView::LinkActive(bool) {
    UpdateRowCount();
    UpdateActive();
    LayoutChanged();
}

void TCustomDBListView::DataChanged() {
    UpdateRowCount();
    UpdateActive();
    if (HandleAllocated()) InvalidateRect(handle_, nullptr, true);
}

void TCustomDBListView::ScrollData() {
    // Scrolling normally leaves the row count alone; it is computed again only if the active
    // record lies beyond the last row.
    if (dataLink_->Active() && dataLink_->ActiveRecord() >= rowCount_) UpdateRowCount();
    UpdateActive();
}

// Binds each column to its field again by name. With an inactive link the pointers become null, so
// that no column keeps a field of a closed dataset.
void TCustomDBListView::LayoutChanged() {
    TDataSet* ds = dataLink_->Active() ? DataSet() : nullptr;
    for (int i = 0; i < columns_->Count(); ++i) {
        TListColumn* c = columns_->Items(i);
        c->SetField(ds ? ds->FindField(c->FieldName()) : nullptr);
    }
    if (HandleAllocated()) InvalidateRect(handle_, nullptr, true);
}

// Replaces the columns with one for each visible field of the dataset, sized by the font's text
// metrics. Updates are held back until the end, also when something throws.
void TCustomDBListView::AddAllFields() {
    TDataSet* ds = DataSet();
    if (!ds) return;
    BeginUpdate();
    struct TEnd {
        TCustomDBListView* V;
        ~TEnd() { V->EndUpdate(); }
    } end{this};
    columns_->Clear();
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font_->Handle());
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SIZE z{};
    GetTextExtentPoint32(dc, "Z", 1, &z);
    int clientW = ClientWidth();
    for (int i = 0; i < ds->Fields()->Count(); ++i) {
        TField* f = ds->Fields()->Fields(i);
        if (!f->Visible()) continue;
        AnsiString caption = f->DisplayLabel();
        SIZE c{};
        GetTextExtentPoint32(dc, caption.data(), int(caption.size()), &c);
        // The width fits DisplayWidth letters of the size of Z plus 4 pixels. With Z 8 wide, no
        // overhang and a DisplayWidth of 10 this gives 84.
        int data = f->DisplayWidth() * (z.cx - tm.tmOverhang) + tm.tmOverhang + 4;
        TListColumn* col = columns_->Add();
        col->SetFieldName(f->FieldName());
        col->SetCaption(caption);
        // The client width caps the data part but not the caption. With a client width of 246, a
        // caption of 40 and data of 404, the column gets 246; a caption of 300 would get 305.
        col->SetWidth(std::max<int>(c.cx + 5, std::min(data, clientW)));
    }
    // The font must be selected out again before the device context is released.
    SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    LayoutChanged();
}

// ---- rows -------------------------------------------------------------------------------

void TCustomDBListView::BeginUpdate() {
    // Calls nest, and only the outermost one stops the redraw and sets busy_, which makes
    // ItemChanged ignore what the program itself does to the rows. Each call needs its EndUpdate.
    if (updateCount_ == 0) {
        if (HandleAllocated()) SendMessage(handle_, WM_SETREDRAW, 0, 0);
        busy_ = true;
    }
    ++updateCount_;
}

void TCustomDBListView::EndUpdate() {
    if (updateCount_ == 0) return;  // unbalanced: the counter never wraps
    if (--updateCount_ > 0) return;
    if (HandleAllocated()) SendMessage(handle_, WM_SETREDRAW, 1, 0);
    // Cleared before UpdateActive, which moves the focus only while the view isn't busy; this
    // catches up with dataset moves made during the update.
    busy_ = false;
    UpdateActive();
}

// Makes one row for each record and a link buffer large enough for them, so that a row number can
// serve directly as the link's ActiveRecord.
void TCustomDBListView::UpdateRowCount() {
    if (!dataLink_->Active()) {
        SetRowCount(0);
        return;
    }
    TDataSet* ds = DataSet();
    // An empty dataset still gets one row, and a record being inserted adds one that isn't counted
    // yet: 5 records give 5 rows, 6 during an insert, and 0 records give 1.
    int n = std::max<int>(ds->RecordCount(), 1);
    if (ds->State() == dsInsert) ++n;
    dataLink_->SetBufferCount(std::max(VisibleRowCount(), n));
    SetRowCount(n);
    Arrange(arDefault);
}

void TCustomDBListView::SetRowCount(int Count) {
    if (!HandleAllocated()) {
        rowCount_ = 0;
        return;
    }
    int have = int(SendMessage(handle_, LVM_GETITEMCOUNT, 0, 0));
    // Both the control's own count and the stored one must agree before the work is skipped.
    if (have == Count && rowCount_ == Count) return;
    BeginUpdate();
    struct TEnd {
        TCustomDBListView* V;
        ~TEnd() { V->EndUpdate(); }
    } end{this};
    // Only reserves memory for the items; the loops below create or delete them.
    SendMessage(handle_, LVM_SETITEMCOUNT, WPARAM(Count), 0);
    for (; have < Count; ++have) {
        LVITEM it;
        it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        it.iItem = have;
        // Text and image are fetched through LVN_GETDISPINFO when a row is painted, so the rows
        // are interchangeable and need no refill when records move.
        it.pszText = LPSTR_TEXTCALLBACK;
        it.iImage = I_IMAGECALLBACK;
        SendMessage(handle_, LVM_INSERTITEM, 0, LPARAM(&it));
    }
    for (; have > Count; --have) SendMessage(handle_, LVM_DELETEITEM, 0, 0);
    // Set before the guard above ends the update: that runs UpdateActive, which compares the
    // active record with rowCount_ and would otherwise see the old count.
    rowCount_ = Count;
}

// Gives -1 when no row has the focus or there is no window.
int TCustomDBListView::FocusedRow() const {
    if (!HandleAllocated()) return -1;
    return int(SendMessage(handle_, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED));
}

bool TCustomDBListView::RowSelected(int Row) const {
    return HandleAllocated() &&
           (SendMessage(handle_, LVM_GETITEMSTATE, WPARAM(Row), LVIS_SELECTED) & LVIS_SELECTED);
}

void TCustomDBListView::SetRowSelected(int Row, bool Value) {
    SetRowBits(Row, Value ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

// Changes only the bits named in Mask. A Row of -1 makes the control apply them to all items.
void TCustomDBListView::SetRowBits(int Row, UINT State, UINT Mask) {
    if (!HandleAllocated()) return;
    LVITEM it;
    it.state = State;
    it.stateMask = Mask;
    SendMessage(handle_, LVM_SETITEMSTATE, WPARAM(Row), LPARAM(&it));
}

// Carries the dataset's position over to the control: focuses the active record's row, scrolls it
// into view and notes it in syncRow_. While busy_ is set only syncRow_ is updated, and the
// outermost EndUpdate calls here again to move the focus.
void TCustomDBListView::UpdateActive() {
    if (!dataLink_->Active() || !HandleAllocated() || ComponentState().Contains(csLoading)) return;
    int r = dataLink_->ActiveRecord();
    if (r >= rowCount_) UpdateRowCount();
    int f = FocusedRow();
    if (f != r && !busy_) {
        {
            TRestore<bool> g(busy_);
            // The state changes below come back as LVN_ITEMCHANGED; without the flag ItemChanged
            // would take them for the user's and move the dataset.
            busy_ = true;
            // With at most one row selected, the selection follows the focus. With several, only
            // the focus moves, so that a multiple selection survives scrolling.
            UINT bits = SelCount() <= 1 ? LVIS_FOCUSED | LVIS_SELECTED : LVIS_FOCUSED;
            if (f >= 0) SetRowBits(f, 0, bits);
            SetRowBits(r, bits, bits);
            RECT ir{};
            if (SendMessage(handle_, LVM_GETITEMRECT, WPARAM(r), LPARAM(&ir))) {
                int w = ClientWidth(), h = ClientHeight();
                // Horizontal overflow to the right is ignored in report view, where a row is
                // usually wider than the window.
                int dx = ir.Left < 0 ? 2 * ir.Left - ir.Right
                         : ir.Right > w && viewStyle_ != TViewStyle::vsReport ? ir.Right - w
                                                                              : 0;
                // Scrolls one row height further than needed, so a neighbouring row shows too. In
                // a window 200 high, a row from 194 to 210 gives 420 - 194 - 200 = 26, its 10
                // hidden pixels plus 16. A row from -16 to 0 gives -32.
                int dy = ir.Top < 0      ? 2 * ir.Top - ir.Bottom
                         : ir.Bottom > h ? 2 * ir.Bottom - ir.Top - h
                                         : 0;
                if (dx || dy) Scroll(dx, dy);
            }
        }
        // Called after the inner scope has restored busy_, so the handler can work with the view
        // normally.
        if (OnScrollData) OnScrollData(this);
    }
    syncRow_ = r;
}

void TCustomDBListView::UpdateItems(int First, int Last) {
    if (HandleAllocated()) SendMessage(handle_, LVM_REDRAWITEMS, WPARAM(First), LPARAM(Last));
}

TRowStates TCustomDBListView::RowState() const {
    TDataSet* ds = DataSet();
    // An empty dataset still shows one blank row, whose state must not be reported as that of a
    // record.
    if (!ds || !dataLink_->Active() || ds->IsEmpty() || !HandleAllocated()) return {};
    UINT st = UINT(SendMessage(handle_, LVM_GETITEMSTATE, WPARAM(dataLink_->ActiveRecord()),
                               LVIS_FOCUSED | LVIS_SELECTED));
    TRowStates r;
    if (st & LVIS_FOCUSED) r << rsFocused;
    if (st & LVIS_SELECTED) r << rsSelected;
    return r;
}

// Both bits are in the mask, so a state missing from v is removed from the row.
void TCustomDBListView::SetRowState(TRowStates v) {
    if (!dataLink_->Active() || !HandleAllocated()) return;
    SetRowBits(
        dataLink_->ActiveRecord(),
        (v.Contains(rsFocused) ? LVIS_FOCUSED : 0) | (v.Contains(rsSelected) ? LVIS_SELECTED : 0),
        LVIS_FOCUSED | LVIS_SELECTED);
}

int TCustomDBListView::SelCount() const {
    return HandleAllocated() ? int(SendMessage(handle_, LVM_GETSELECTEDCOUNT, 0, 0)) : 0;
}

int TCustomDBListView::VisibleRowCount() const {
    // In the icon views the control doesn't report a page size, so 0 is returned and
    // UpdateRowCount sizes the buffer by the records alone.
    if (!HandleAllocated() ||
        (viewStyle_ != TViewStyle::vsList && viewStyle_ != TViewStyle::vsReport))
        return 0;
    return int(SendMessage(handle_, LVM_GETCOUNTPERPAGE, 0, 0));
}

bool TCustomDBListView::IsEditing() const {
    if (!HandleAllocated()) return false;
    HWND e = reinterpret_cast<HWND>(SendMessage(handle_, LVM_GETEDITCONTROL, 0, 0));
    // A handle alone isn't enough; the edit box must also be visible.
    return e && IsWindowVisible(e);
}

AnsiString TCustomDBListView::GetSearchString() const {
    if (!HandleAllocated()) return {};
    // Zeroed beforehand, so the result is an empty string when no search is going on.
    char buf[kListViewSearchMax + 1] = {};
    SendMessage(handle_, LVM_GETISEARCHSTRING, 0, LPARAM(buf));
    return AnsiString(buf);
}

int TCustomDBListView::StringWidth(const AnsiString& Text) const {
    if (!HandleAllocated()) return 0;
    return int(SendMessage(handle_, LVM_GETSTRINGWIDTH, 0, LPARAM(Text.c_str())));
}

void TCustomDBListView::Scroll(int DX, int DY) {
    // Widening through intptr_t keeps the sign of a negative DX, which scrolls to the left.
    if (HandleAllocated()) SendMessage(handle_, LVM_SCROLL, WPARAM(intptr_t(DX)), LPARAM(DY));
}

void TCustomDBListView::Arrange(TListArrangement Code) {
    // Indexed by the arrangement's ordinal, so the entries must stay in the order of the enum.
    // Several codes share LVA_DEFAULT.
    static const UINT kCodes[] = {LVA_DEFAULT,  LVA_ALIGNLEFT, LVA_DEFAULT,
                                  LVA_ALIGNTOP, LVA_DEFAULT,   LVA_SNAPTOGRID};
    if (HandleAllocated()) SendMessage(handle_, LVM_ARRANGE, kCodes[int(Code)], 0);
}

TPoint TCustomDBListView::ViewOrigin() const {
    POINT p{};
    if (HandleAllocated()) SendMessage(handle_, LVM_GETORIGIN, 0, LPARAM(&p));
    return TPoint{p.X, p.Y};
}

TRect TCustomDBListView::BoundingRect() const {
    RECT r{};
    if (HandleAllocated()) SendMessage(handle_, LVM_GETVIEWRECT, 0, LPARAM(&r));
    return TRect(r);
}

// Borrows the link's active record to reach the row without moving the dataset. Row must be below
// the link's RecordCount, which the callers check. The bookmark belongs to the caller, who has to
// free it through the dataset.
TBookmark TCustomDBListView::RowBookmark(int Row) {
    TRestore<bool> g(busy_);
    busy_ = true;
    int save = dataLink_->ActiveRecord();
    dataLink_->SetActiveRecord(Row);
    struct TBack {
        TListDataLink* L;
        int R;
        ~TBack() { L->SetActiveRecord(R); }
    } back{dataLink_.get(), save};
    return DataSet()->GetBookmark();
}

void TCustomDBListView::MoveToRow(int Row) {
    TDataSet* ds = DataSet();
    // A buffered row is reached by its bookmark, which doesn't depend on syncRow_ being right.
    if (Row < dataLink_->RecordCount()) {
        TBookmark bm = RowBookmark(Row);
        struct TFree {
            TDataSet* D;
            TBookmark B;
            ~TFree() { D->FreeBookmark(B); }
        } fr{ds, bm};
        if (ds->BookmarkValid(bm)) {
            ds->GotoBookmark(bm);
            return;
        }
    }
    // Fallback for a row without a usable bookmark: a move relative to the last matched row. From
    // syncRow_ 3 to row 7 it moves by 4.
    ds->MoveBy(Row - syncRow_);
}

void TCustomDBListView::GetDispInfo(NMLVDISPINFO& Info) {
    LVITEM& it = Info.item;
    // Text and image get defaults first, so the early return below still leaves a valid answer.
    // That covers the extra blank row of an empty dataset.
    if ((it.mask & LVIF_TEXT) && it.pszText && it.cchTextMax > 0) it.pszText[0] = 0;
    if (it.mask & LVIF_IMAGE) it.iImage = 0;
    if (!dataLink_->Active() || it.iItem < 0 || it.iItem >= dataLink_->RecordCount()) return;
    int save = dataLink_->ActiveRecord();
    try {
        dataLink_->SetActiveRecord(it.iItem);
        struct TBack {
            TListDataLink* L;
            int R;
            // Puts the active record back before the catch block runs, so a field that fails to
            // read cannot leave the link on the wrong record.
            ~TBack() { L->SetActiveRecord(R); }
        } back{dataLink_.get(), save};
        if ((it.mask & LVIF_TEXT) && it.pszText && it.cchTextMax > 0 && it.iSubItem >= 0 &&
            it.iSubItem < columns_->Count()) {
            AnsiString t = columns_->Items(it.iSubItem)->FieldText();
            // One place is kept for the closing zero: with cchTextMax at 260, a text of 300
            // characters is cut to 259.
            size_t k = std::min(t.size(), size_t(it.cchTextMax - 1));
            memcpy(it.pszText, t.data(), k);
            it.pszText[k] = 0;
        }
        if (it.mask & LVIF_IMAGE) {
            int index = 0;
            // The row's record is still active here, so the handler can read its fields to choose
            // an image.
            if (OnGetImageIndex) OnGetImageIndex(this, index);
            it.iImage = index;
        }
    } catch (const Exception& e) {
        // Painting goes on with an empty item; the failure is logged once per view.
        if (it.pszText && it.cchTextMax > 0) it.pszText[0] = 0;
        if (!dispInfoFailed_) {
            dispInfoFailed_ = true;
            LogFrom("Error: " + e.Message(), Name(), LogLevelError);
        }
    }
}

void TCustomDBListView::ItemChanged(const NMLISTVIEW& Info) {
    if (!(Info.uChanged & LVIF_STATE)) return;
    // Only a row that gains the focus matters. Pure selection changes and the row losing the focus
    // are passed over, so one move of the focus leads to one move of the dataset.
    if ((Info.uOldState & LVIS_FOCUSED) || !(Info.uNewState & LVIS_FOCUSED)) return;
    int row = Info.iItem;
    // Skips changes made by the view itself, rows that already match the dataset, and reports that
    // come before the first match (syncRow_ at -1).
    if (busy_ || !dataLink_->Active() || row < 0 || row >= rowCount_ || row == syncRow_ ||
        syncRow_ == -1)
        return;
    {
        TRestore<bool> g(busy_);
        // The move makes the dataset call back into ScrollData; with busy_ set, UpdateActive
        // doesn't push the focus around in response.
        busy_ = true;
        MoveToRow(row);
        // Taken from the link rather than from row, since the dataset may have stopped at another
        // record.
        syncRow_ = dataLink_->ActiveRecord();
    }
    if (OnScrollData) OnScrollData(this);
}

void TCustomDBListView::WMPaint(TMessage& Message) {
    // The window class paints the rows.
    DefaultHandler(Message);
}

void TCustomDBListView::CNNotify(TWMNotify& Message) {
    NMHDR* h = Message.NMHdr;
    if (!h) return;
    switch (h->code) {
        case LVN_GETDISPINFO:
            GetDispInfo(*reinterpret_cast<NMLVDISPINFO*>(h));
            break;
        case LVN_ITEMCHANGED:
            ItemChanged(*reinterpret_cast<NMLISTVIEW*>(h));
            break;
        case LVN_COLUMNCLICK:
            // A click whose index matches no column passes null on to OnColumnClick, so handlers
            // must allow for it.
            ColClick(GetColumnFromIndex(reinterpret_cast<NMLISTVIEW*>(h)->iSubItem));
            break;
        case NM_RCLICK:
            // Arrives while WMRButtonDown is inside its inherited call, which reads the flag
            // afterwards.
            rightClicked_ = true;
            break;
        default:
            break;
    }
}

void TCustomDBListView::WMRButtonDown(TWMMouse& Message) {
    // Cleared before the inherited call, so the flag afterwards tells whether this very press was
    // reported as a click.
    rightClicked_ = false;
    Inherited(Message);
    // The control takes the release in its own loop: a reported click gets one, so that
    // the popup menu opens.
    if (rightClicked_ && HandleAllocated()) {
        POINT p;
        GetCursorPos(&p);
        ::ScreenToClient(handle_, &p);
        // Sent before dropRelease_ is set; in the reverse order WMRButtonUp would swallow this
        // release and no menu would open.
        Perform(WM_RBUTTONUP, 0, MAKELPARAM(p.X, p.Y));
        // The platform's control takes the real release in its loop; here it still comes and
        // is dropped, so the menu opens once.
        dropRelease_ = true;
    }
}

void TCustomDBListView::WMRButtonUp(TWMMouse& Message) {
    if (dropRelease_) {
        dropRelease_ = false;
        return;
    }
    Inherited(Message);
}

void TCustomDBListView::CMFontChanged(TMessage& Message) {
    Inherited(Message);
    if (HandleAllocated()) {
        SendMessage(handle_, WM_SETFONT, WPARAM(reinterpret_cast<uintptr_t>(font_->Handle())), 1);
        // A font handle carries no colour, so the text colour needs its own message.
        SendMessage(handle_, LVM_SETTEXTCOLOR, 0, LPARAM(ColorToRGB(font_->Color())));
    }
}

void TCustomDBListView::CMColorChanged(TMessage& Message) {
    Inherited(Message);
    if (HandleAllocated()) {
        SendMessage(handle_, LVM_SETBKCOLOR, 0, LPARAM(ColorToRGB(color_)));
        // The control keeps the colour behind the text apart from its background; setting one
        // alone would leave the texts in boxes of the old colour.
        SendMessage(handle_, LVM_SETTEXTBKCOLOR, 0, LPARAM(ColorToRGB(color_)));
    }
}

void TCustomDBListView::ColClick(TListColumn* Column) {
    if (OnColumnClick) OnColumnClick(this, Column);
}

void TCustomDBListView::DoStartDrag(int Row) {
    dragRow_ = Row;
}

// Offered only while exactly one row is selected.
TCustomImageList* TCustomDBListView::GetDragImages() {
    return SelCount() == 1 ? dragImages_.get() : nullptr;
}

// ---- selection --------------------------------------------------------------------------

int TCustomDBListView::UpdateSelection(const TSelectionProc& Proc, void* Data) {
    if (!Proc || !dataLink_->Active()) return 0;
    TDataSet* ds = DataSet();
    std::vector<std::pair<int, TBookmark>> marks;
    int count = 0;
    ds->DisableControls();
    BeginUpdate();
    struct TEnd {
        TCustomDBListView* V;
        TDataSet* D;
        std::vector<std::pair<int, TBookmark>>& M;
        ~TEnd() {
            // The controls are enabled before the update ends, so what the dataset reports at that
            // moment is handled while redrawing is still off.
            for (auto& m : M) D->FreeBookmark(m.second);
            D->EnableControls();
            V->EndUpdate();
        }
    } end{this, ds, marks};
    for (int row = int(SendMessage(handle_, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); row >= 0;
         row = int(SendMessage(handle_, LVM_GETNEXTITEM, WPARAM(row), LVNI_SELECTED)))
        if (row < dataLink_->RecordCount()) marks.emplace_back(row, RowBookmark(row));
    for (auto& [row, bm] : marks) {
        // Proc may have removed this record during an earlier call.
        if (!ds->BookmarkValid(bm)) continue;
        ++count;
        TSelectionResult r = Proc(bm, Data);
        // The record that aborts stays counted; one that fails is taken back and deselected. With
        // four rows answering accepted, srError and srAbort, the loop stops at the third and
        // returns 2.
        if (r == srAbort) break;
        if (r == srError) {
            --count;
            SetRowSelected(row, false);
        }
    }
    return count;
}

// Differs from UpdateSelection in that rows are visited directly and the link's active record
// stands on each one, so Proc can read its fields. The dataset's controls stay enabled, so Proc
// should not move or change the dataset. Aborts and errors count the same way as there.
int TCustomDBListView::LookupSelection(const TSelectionProc& Proc, void* Data) {
    if (!Proc || !dataLink_->Active()) return 0;
    TDataSet* ds = DataSet();
    int count = 0;
    int save = dataLink_->ActiveRecord();
    struct TBack {
        TListDataLink* L;
        int R;
        ~TBack() { L->SetActiveRecord(R); }
    } back{dataLink_.get(), save};
    for (int row = int(SendMessage(handle_, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); row >= 0;
         row = int(SendMessage(handle_, LVM_GETNEXTITEM, WPARAM(row), LVNI_SELECTED))) {
        if (row >= dataLink_->RecordCount()) continue;
        dataLink_->SetActiveRecord(row);
        TBookmark bm = ds->GetBookmark();
        struct TFree {
            TDataSet* D;
            TBookmark B;
            // The bookmark lasts for one call of Proc.
            ~TFree() { D->FreeBookmark(B); }
        } fr{ds, bm};
        ++count;
        TSelectionResult r = Proc(bm, Data);
        if (r == srAbort) break;
        if (r == srError) {
            --count;
            TRestore<bool> g(busy_);
            busy_ = true;
            SetRowSelected(row, false);
        }
    }
    return count;
}

void TCustomDBListView::SaveSelection(bool Deselect) {
    // The previous list goes first, even when the link is inactive and nothing new is saved.
    FreeBookmarkList();
    if (!dataLink_->Active() || !HandleAllocated()) return;
    bookmarks_ = std::make_unique<std::vector<TBookmark>>();
    // Rows are collected before any is deselected, so the search for the next selected row never
    // runs over a selection that is changing.
    std::vector<int> rows;
    for (int row = int(SendMessage(handle_, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); row >= 0;
         row = int(SendMessage(handle_, LVM_GETNEXTITEM, WPARAM(row), LVNI_SELECTED)))
        if (row < dataLink_->RecordCount()) rows.push_back(row);
    for (int row : rows) {
        bookmarks_->push_back(RowBookmark(row));
        if (Deselect) {
            TRestore<bool> g(busy_);
            busy_ = true;
            SetRowSelected(row, false);
        }
    }
}

// The view takes over the bookmark and frees it with the list; the caller must not free it.
void TCustomDBListView::AddBookmark(TBookmark BM) {
    if (!bookmarks_) bookmarks_ = std::make_unique<std::vector<TBookmark>>();
    bookmarks_->push_back(BM);
}

// Selects the rows of the saved bookmarks in addition to those already selected, by moving the
// dataset to each one and taking the link's ActiveRecord as the row. The list is used up, so a
// second call without a new save does nothing.
void TCustomDBListView::RestoreSelection() {
    if (!bookmarks_ || !dataLink_->Active()) return;
    TDataSet* ds = DataSet();
    ds->DisableControls();
    TBookmark kept = ds->GetBookmark();
    {
        struct TEnd {
            TCustomDBListView* V;
            TDataSet* D;
            TBookmark K;
            ~TEnd() {
                // Runs after the update has ended, because upd is destroyed before end. The
                // dataset returns to its former record while its controls are still disabled, so
                // they don't follow the detour. The list goes last, when the loop no longer uses
                // it.
                if (D->BookmarkValid(K)) D->GotoBookmark(K);
                D->FreeBookmark(K);
                D->EnableControls();
                V->FreeBookmarkList();
            }
        } end{this, ds, kept};
        BeginUpdate();
        struct TUpd {
            TCustomDBListView* V;
            ~TUpd() { V->EndUpdate(); }
        } upd{this};
        for (TBookmark bm : *bookmarks_) {
            // Records deleted since the save are skipped.
            if (!ds->BookmarkValid(bm)) continue;
            ds->GotoBookmark(bm);
            SetRowSelected(dataLink_->ActiveRecord(), true);
        }
    }
}

void TCustomDBListView::FreeBookmarkList() {
    if (!bookmarks_) return;
    // Every bookmark goes, valid or not (an invalid one still holds its memory).
    TDataSet* ds = DataSet();
    for (TBookmark bm : *bookmarks_) {
        if (ds)
            ds->FreeBookmark(bm);
        else
            delete[] static_cast<char*>(bm);  // the dataset's own form of a bookmark
    }
    bookmarks_.reset();
}

// ---- columns ----------------------------------------------------------------------------

void TCustomDBListView::InsertColumnItem(int Index) {
    LVCOLUMN c;
    c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    c.fmt = LVCFMT_LEFT;
    // A placeholder with an empty caption; ApplyColumn later sends the real caption, alignment and
    // width.
    c.cx = 50;
    c.pszText = const_cast<char*>("");
    SendMessage(Handle(), LVM_INSERTCOLUMN, WPARAM(Index), LPARAM(&c));
}

void TCustomDBListView::DeleteColumnItem(int Index) {
    SendMessage(handle_, LVM_DELETECOLUMN, WPARAM(Index), 0);
}

void TCustomDBListView::ColumnsChanged(TCollectionItem* Item) {
    if (!HandleAllocated() || readingColumns_) return;
    bool automatic = false;
    for (int i = 0; i < columns_->Count(); ++i) automatic |= columns_->Items(i)->StoredWidth() < 0;
    // One changed column is normally enough. An automatic width, however, is worked out by the
    // control at the moment it is set, so if any column has one, they are all applied again.
    if (Item && !automatic)
        UpdateColumn(Item->Index());
    else
        UpdateColumns();
}

void TCustomDBListView::UpdateColumns() {
    if (!HandleAllocated()) return;
    for (int i = 0; i < columns_->Count(); ++i) ApplyColumn(i);
}

void TCustomDBListView::UpdateColumn(int Index) {
    if (HandleAllocated() && Index >= 0 && Index < columns_->Count()) ApplyColumn(Index);
}

void TCustomDBListView::ApplyColumn(int Index) {
    TListColumn* col = columns_->Items(Index);
    LVCOLUMN c;
    c.mask = LVCF_FMT | LVCF_TEXT;
    // The first column is always left-aligned.
    c.fmt = Index == 0                           ? LVCFMT_LEFT
            : col->Alignment() == taRightJustify ? LVCFMT_RIGHT
            : col->Alignment() == taCenter       ? LVCFMT_CENTER
                                                 : LVCFMT_LEFT;
    c.pszText = const_cast<char*>(col->Caption().c_str());
    SendMessage(handle_, LVM_SETCOLUMN, WPARAM(Index), LPARAM(&c));
    // The stored value is used, not Width(), which would read the control's current width back and
    // so undo the change being applied.
    int w = col->StoredWidth();
    // A negative width is a request for automatic sizing and is sent only in the two views tested
    // here; fixed widths are sent in any view. SetViewStyle therefore applies the columns again.
    if (w >= 0 || viewStyle_ == TViewStyle::vsReport || viewStyle_ == TViewStyle::vsList)
        SendMessage(handle_, LVM_SETCOLUMNWIDTH, WPARAM(Index), LPARAM(w));
}

TListColumn* TCustomDBListView::GetColumnFromIndex(int Index) const {
    return Index >= 0 && Index < columns_->Count() ? columns_->Items(Index) : nullptr;
}

// ---- properties -------------------------------------------------------------------------

void TCustomDBListView::SetBorderStyle(TFormBorderStyle v) {
    if (borderStyle_ == v) return;
    borderStyle_ = v;
    RecreateIfHandle();
}
void TCustomDBListView::SetColumnClick(bool v) {
    if (columnClick_ == v) return;
    columnClick_ = v;
    RecreateIfHandle();
}
void TCustomDBListView::SetReadOnly(bool v) {
    if (readOnly_ == v) return;
    readOnly_ = v;
    RecreateIfHandle();
}
// Extended styles can be changed on a living window, so this setter and the others that use
// ApplyExtendedStyle need no rebuild.
void TCustomDBListView::SetGridLines(bool v) {
    gridLines_ = v;
    ApplyExtendedStyle();
}
void TCustomDBListView::SetHideSelection(bool v) {
    if (hideSelection_ == v) return;
    hideSelection_ = v;
    RecreateIfHandle();
}
void TCustomDBListView::SetHotTrack(bool v) {
    hotTrack_ = v;
    ApplyExtendedStyle();
}
void TCustomDBListView::SetCheckboxes(bool v) {
    checkboxes_ = v;
    ApplyExtendedStyle();
}
void TCustomDBListView::SetAllocBy(int v) {
    if (allocBy_ == v) return;
    allocBy_ = v;
    // A hint for memory, not a number of rows; negative values are sent as 0.
    if (HandleAllocated()) SendMessage(handle_, LVM_SETITEMCOUNT, WPARAM(std::max(v, 0)), 0);
}
void TCustomDBListView::SetMultiSelect(bool v) {
    if (multiSelect_ == v) return;
    multiSelect_ = v;
    RecreateIfHandle();
}
void TCustomDBListView::SetRowSelect(bool v) {
    rowSelect_ = v;
    ApplyExtendedStyle();
}
void TCustomDBListView::SetShowColumnHeaders(bool v) {
    if (showColumnHeaders_ == v) return;
    showColumnHeaders_ = v;
    RecreateIfHandle();
}

void TCustomDBListView::SetViewStyle(TViewStyle v) {
    if (viewStyle_ == v) return;
    viewStyle_ = v;
    if (!HandleAllocated()) return;
    static const DWORD kStyles[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
    LONG style = GetWindowLong(handle_, GWL_STYLE);
    // Only the bits of the view type are exchanged and the window stays, so rows and selection
    // survive the switch.
    SetWindowLong(handle_, GWL_STYLE, LONG((DWORD(style) & ~LVS_TYPEMASK) | kStyles[int(v)]));
    UpdateColumns();
    if (v == TViewStyle::vsIcon || v == TViewStyle::vsSmallIcon)
        Arrange(iconOptions_->Arrangement() == iaLeft ? arAlignLeft : arAlignTop);
    InvalidateRect(handle_, nullptr, true);
}

namespace {
// Moves both registrations, for image changes and for destruction, from the old list to the new
// one. The old list must be released before field is overwritten, as that is the last pointer to
// it here. Setting the same list again does nothing.
void SetList(TCustomDBListView* view, TCustomImageList*& field, TChangeLink* link,
             TCustomImageList* v) {
    if (field == v) return;
    if (field) {
        field->UnRegisterChanges(link);
        field->RemoveFreeNotification(view);
    }
    field = v;
    if (v) {
        v->RegisterChanges(link);
        v->FreeNotification(view);
    }
}
}  // namespace

// Notification calls this setter and its two siblings with null when a list is destroyed, which
// also takes the handle out of the control.
void TCustomDBListView::SetLargeImages(TCustomImageList* v) {
    SetList(this, largeImages_, largeLink_.get(), v);
    ApplyImageLists();
}
void TCustomDBListView::SetSmallImages(TCustomImageList* v) {
    SetList(this, smallImages_, smallLink_.get(), v);
    ApplyImageLists();
}
void TCustomDBListView::SetStateImages(TCustomImageList* v) {
    SetList(this, stateImages_, stateLink_.get(), v);
    ApplyImageLists();
}

}  // namespace DBList
