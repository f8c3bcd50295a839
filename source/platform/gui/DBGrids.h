// The platform's data-aware grid, as far as its column collection goes: TDBGrid keeps a
// TDBGridColumns of TColumn items (the field each shows, its width, alignment, visibility
// and read-only mark) and a data source. Columns stream as the grid's "Columns" property;
// a change of a column tells the grid to lay out again.
#pragma once

#include <memory>

#include "platform/classes/Components.h"
#include "platform/db/DataLinks.h"
#include "platform/gui/Controls.h"

class TDBGrid;

class TColumn : public TCollectionItem {
public:
    ZV_COLLECTION_ITEM(TColumn, TCollectionItem)
    ZV_PUBLISHED()
    explicit TColumn(TCollection* Collection);
    const AnsiString& FieldName() const { return fieldName_; }
    void SetFieldName(const AnsiString& v);
    int Width() const { return width_; }
    void SetWidth(int v);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v);
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);
    // The grid of the collection (nil for a collection without one).
    TDBGrid* Grid() const;
    void Assign(const TPersistent* Source) override;

protected:
    AnsiString GetDisplayName() const override {
        return fieldName_.empty() ? TCollectionItem::GetDisplayName() : fieldName_;
    }

private:
    AnsiString fieldName_;
    int width_ = 64;
    TAlignment alignment_ = taLeftJustify;
    bool visible_ = true, readOnly_ = false;
};

class TDBGridColumns : public TOwnedCollection {
public:
    ZV_CLASS(TDBGridColumns, TOwnedCollection)
    TDBGridColumns(TDBGrid* Grid, TClass ColumnClass);
    TColumn* Add() { return static_cast<TColumn*>(TCollection::Add()); }
    TColumn* Items(int Index) const { return static_cast<TColumn*>(TCollection::Items(Index)); }
    TDBGrid* Grid() const { return grid_; }

protected:
    void Update(TCollectionItem* Item) override;

private:
    TDBGrid* grid_;
};

class TDBGrid : public TWinControl {
public:
    ZV_COMPONENT(TDBGrid, TWinControl)
    ZV_PUBLISHED()
    explicit TDBGrid(TComponent* AOwner);
    ~TDBGrid() override;
    TDBGridColumns* Columns() const { return columns_.get(); }
    void SetColumns(TDBGridColumns* v) { columns_->Assign(v); }
    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* v);
    // Lays the columns out again (counted: the grid draws nothing of its own here).
    void LayoutChanged() { ++layouts_; }
    int LayoutCount() const { return layouts_; }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    std::unique_ptr<TDBGridColumns> columns_;
    TDataSource* dataSource_ = nullptr;
    int layouts_ = 0;
};
