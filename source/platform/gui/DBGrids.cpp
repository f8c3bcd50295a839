/*
 * Carries column changes up to the grid. A TColumn setter stores the new value and calls Changed,
 * which reaches the collection's Update, and that calls the grid's LayoutChanged. Setters return
 * early on an equal value, so repeating a setting causes no layout. Switching the grid to another
 * data source counts as a layout too.
 */
#include "platform/gui/DBGrids.h"

#include <algorithm>

#include "platform/classes/TypInfo.h"

namespace {
const char* const kColumnAlignNames[] = {"taLeftJustify", "taRightJustify", "taCenter"};
}

const TPropTable& TColumn::StaticPropTable() {
    static const TPropTable t{
        &TCollectionItem::StaticPropTable(),
        {PublishedProp<&TColumn::Alignment, &TColumn::SetAlignment>("Alignment", 0, nullptr,
                                                                    kColumnAlignNames, 3),
         PublishedProp<&TColumn::FieldName, &TColumn::SetFieldName>("FieldName"),
         PublishedProp<&TColumn::ReadOnly, &TColumn::SetReadOnly>("ReadOnly", 0),
         PublishedProp<&TColumn::Visible, &TColumn::SetVisible>("Visible", 1),
         PublishedProp<&TColumn::Width, &TColumn::SetWidth>("Width", 64)}};
    return t;
}

TColumn::TColumn(TCollection* Collection) : TCollectionItem(Collection) {}

TDBGrid* TColumn::Grid() const {
    // The cast gives null both for no collection and for one of another class.
    auto* c = dynamic_cast<TDBGridColumns*>(Collection());
    return c ? c->Grid() : nullptr;
}

void TColumn::SetFieldName(const AnsiString& v) {
    if (fieldName_ == v) return;
    fieldName_ = v;
    Changed(false);
}
void TColumn::SetWidth(int v) {
    // Clamped before the comparison, so setting -5 on a column already 0 wide is no change.
    v = std::max(0, v);
    if (width_ == v) return;
    width_ = v;
    Changed(false);
}
void TColumn::SetAlignment(TAlignment v) {
    if (alignment_ == v) return;
    alignment_ = v;
    Changed(false);
}
void TColumn::SetVisible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    Changed(false);
}
void TColumn::SetReadOnly(bool v) {
    if (readOnly_ == v) return;
    readOnly_ = v;
    Changed(false);
}

// Copies the members directly instead of through the setters, so five differing values raise one
// Changed, not five. It is raised even when nothing differs. A source that is not a TColumn is
// left to the base class.
void TColumn::Assign(const TPersistent* Source) {
    if (auto* c = dynamic_cast<const TColumn*>(Source)) {
        fieldName_ = c->fieldName_;
        width_ = c->width_;
        alignment_ = c->alignment_;
        visible_ = c->visible_;
        readOnly_ = c->readOnly_;
        Changed(false);
        return;
    }
    TCollectionItem::Assign(Source);
}

TDBGridColumns::TDBGridColumns(TDBGrid* Grid, TClass ColumnClass)
    : TOwnedCollection(Grid, ColumnClass), grid_(Grid) {}

// The item is ignored: a change of one column lays out the whole grid.
void TDBGridColumns::Update(TCollectionItem*) {
    if (grid_) grid_->LayoutChanged();
}

const TPropTable& TDBGrid::StaticPropTable() {
    static const TPropTable t{
        &TWinControl::StaticPropTable(),
        {PublishedProp<&TDBGrid::Columns, &TDBGrid::SetColumns>("Columns"),
         PublishedProp<&TDBGrid::DataSource, &TDBGrid::SetDataSource>("DataSource")}};
    return t;
}

TDBGrid::TDBGrid(TComponent* AOwner)
    : TWinControl(AOwner),
      columns_(std::make_unique<TDBGridColumns>(this, TColumn::StaticClass())) {
    // The same name under which StaticPropTable publishes the collection.
    columns_->SetPropName("Columns");
    SetBounds(0, 0, 320, 120);
}

TDBGrid::~TDBGrid() = default;

void TDBGrid::SetDataSource(TDataSource* v) {
    if (dataSource_ == v) return;
    if (dataSource_) dataSource_->RemoveFreeNotification(this);
    dataSource_ = v;
    if (v) v->FreeNotification(this);
    LayoutChanged();
}

void TDBGrid::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    // Cleared directly: SetDataSource would call back into the source being removed and count a
    // layout.
    if (Operation == opRemove && AComponent == dataSource_) dataSource_ = nullptr;
}
