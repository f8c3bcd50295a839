// The records of a dataset in the list-view control: one row per record, one column per
// configured field, texts and images asked for when drawn, the row of the current record
// kept focused, and a multi-selection turned into dataset bookmarks for processing.
//
// The view is a window control of its own over the list-view window class
// (platform/gui/ListViewWnd.h); it follows the dataset through its own data link, whose buffer
// holds every record of the dataset, so row i shows buffer record i of the link.
//
// The unit's list-view names (TListColumn, TViewStyle ...) are also the platform's list
// view's, so the unit lives in namespace DBList; the view and the link are also named outside.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/db/DataLinks.h"
#include "platform/db/DataSet.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ImageList.h"
#include "platform/gui/ListViewWnd.h"

namespace DBList {

class TCustomDBListView;

// A column width; -1 sizes the column to its widest text, -2 to its header text.
using TWidth = int;
constexpr TWidth kAutoSizeWidth = -1, kHeaderSizeWidth = -2;

enum class TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
using enum TViewStyle;
enum class TIconArrangement { iaTop, iaLeft };
using enum TIconArrangement;
enum class TListArrangement {
    arAlignBottom,
    arAlignLeft,
    arAlignRight,
    arAlignTop,
    arDefault,
    arSnapToGrid
};
using enum TListArrangement;
enum class TSelectionResult { srOk, srAbort, srError };
using enum TSelectionResult;
using TSelectionProc = std::function<TSelectionResult(TBookmark BM, void* Data)>;
enum class TRowState { rsSelected, rsFocused };
using enum TRowState;
using TRowStates = TSet<TRowState>;

class TListColumn;
using TLVColumnClickEvent = std::function<void(TObject* Sender, TListColumn* Column)>;
using TLVGetImageIndexEvent = std::function<void(TObject* Sender, int& Index)>;

class TListColumn : public TCollectionItem {
public:
    ZV_COLLECTION_ITEM(TListColumn, TCollectionItem)
    ZV_PUBLISHED()
    explicit TListColumn(TCollection* Collection);
    ~TListColumn() override;
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v);
    const AnsiString& Caption() const { return caption_; }
    void SetCaption(const AnsiString& v);
    // With a window the control's current width (kept as the stored width unless that is
    // automatic).
    TWidth Width() const;
    void SetWidth(TWidth v);
    // The stored width, without asking the window.
    TWidth StoredWidth() const { return width_; }
    const AnsiString& FieldName() const { return fieldName_; }
    void SetFieldName(const AnsiString& v);
    // The field found by FieldName (set by the view's LayoutChanged).
    TField* Field() const { return field_; }
    void SetField(TField* v) { field_ = v; }
    // The field's display text; empty without a field.
    AnsiString FieldText() const;
    TCustomDBListView* ListView() const;
    void Assign(const TPersistent* Source) override;

protected:
    void DefineProperties(TFiler* Filer) override;
    AnsiString GetDisplayName() const override;

private:
    TAlignment alignment_ = taLeftJustify;
    AnsiString caption_;
    mutable TWidth width_ = 50;
    AnsiString fieldName_;
    TField* field_ = nullptr;
};

class TListColumns : public TCollection {
public:
    ZV_CLASS(TListColumns, TCollection)
    explicit TListColumns(TCustomDBListView* AOwner);
    TListColumn* Add() { return static_cast<TListColumn*>(TCollection::Add()); }
    TListColumn* Items(int Index) const {
        return static_cast<TListColumn*>(TCollection::Items(Index));
    }
    TCustomDBListView* Owner() const { return owner_; }

protected:
    TPersistent* GetOwner() const override;
    void Notify(TCollectionItem* Item, TCollectionNotification Action) override;
    void Update(TCollectionItem* Item) override;

private:
    TCustomDBListView* owner_;
};

class TIconOptions : public TPersistent {
public:
    ZV_CLASS(TIconOptions, TPersistent)
    ZV_PUBLISHED()
    // Raises EInvalidOperation without a view.
    explicit TIconOptions(TCustomDBListView* AOwner);
    TIconArrangement Arrangement() const { return arrangement_; }
    void SetArrangement(TIconArrangement v);
    bool AutoArrange() const { return autoArrange_; }
    void SetAutoArrange(bool v);
    bool WrapText() const { return wrapText_; }
    void SetWrapText(bool v);
    void Assign(const TPersistent* Source) override;

private:
    TCustomDBListView* owner_;
    TIconArrangement arrangement_ = iaTop;
    bool autoArrange_ = false, wrapText_ = true;
};

class TListDataLink : public TDataLink {
public:
    ZV_CLASS(TListDataLink, TDataLink)
    explicit TListDataLink(TCustomDBListView* AView);
    ~TListDataLink() override;
    // Adds the field of that name to the map (-1 for a missing one in sparse mode); raises
    // the field-not-found error otherwise, and the too-many-columns error when the map is full.
    bool AddMapping(const AnsiString& FieldName);
    void ClearMapping();
    // The field index of map entry Index (-1 outside the map).
    int GetMappedIndex(int Index) const;
    // The field of map entry Index (nil for unmapped or missing).
    TField* Fields(int Index) const;
    int FieldCount() const { return int(map_.size()); }
    // The dataset's default-fields flag (false in sparse mode when a mapped field is missing).
    bool DefaultFields() const;
    bool Modified() const { return modified_; }
    void SetModified() { modified_ = true; }
    // When modified, the record-changed notice; else the dataset's Cancel.
    void Reset();
    bool Sparse() const { return sparse_; }
    // The largest number of map entries.
    static constexpr int kMaxMapSize = 268435455;

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(Integer Distance) override;
    void EditingChanged() override;
    void FocusControl(TField** Field) override;
    void LayoutChanged() override;
    void RecordChanged(TField* Field) override;
    void UpdateData() override;

private:
    TCustomDBListView* view_;
    std::vector<int> map_;
    bool sparse_ = false, modified_ = false, inUpdateData_ = false;
};

class TCustomDBListView : public TWinControl {
public:
    ZV_COMPONENT(TCustomDBListView, TWinControl)
    ZV_MESSAGES(TCustomDBListView, TWinControl)
    ZV_PUBLISHED()
    explicit TCustomDBListView(TComponent* AOwner);
    ~TCustomDBListView() override;

    // Data.
    TDataSet* DataSet() const;
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* v);
    TListDataLink* DataLink() const { return dataLink_.get(); }
    void AddAllFields();
    void DataChanged();
    void ScrollData();
    void LinkActive(bool Value);
    void LayoutChanged();
    void EditingChanged() {}
    void RecordChanged(TField*) {}
    void UpdateData() {}

    // Rows.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }
    void UpdateRowCount();
    void SetRowCount(int Count);
    // The number of rows in the control.
    int RowCount() const { return rowCount_; }
    void UpdateActive();
    void UpdateItems(int First, int Last);
    TRowStates RowState() const;
    void SetRowState(TRowStates v);
    int SelCount() const;
    int VisibleRowCount() const;
    bool IsEditing() const;
    AnsiString GetSearchString() const;
    int StringWidth(const AnsiString& Text) const;
    void Scroll(int DX, int DY);
    void Arrange(TListArrangement Code);
    TPoint ViewOrigin() const;
    TRect BoundingRect() const;
    bool CustomSort() { return false; }
    bool AlphaSort() { return false; }
    // The focused row (-1: none) and the row remembered as the current record's.
    int FocusedRow() const;
    int SyncRow() const { return syncRow_; }
    bool RowSelected(int Row) const;
    void SetRowSelected(int Row, bool Value);

    // Selection.
    int UpdateSelection(const TSelectionProc& Proc, void* Data);
    int LookupSelection(const TSelectionProc& Proc, void* Data);
    void SaveSelection(bool Deselect);
    void AddBookmark(TBookmark BM);
    void RestoreSelection();
    void FreeBookmarkList();
    int SavedCount() const { return bookmarks_ ? int(bookmarks_->size()) : 0; }

    // Columns.
    TListColumns* Columns() const { return columns_.get(); }
    void SetColumns(TListColumns* v) { columns_->Assign(v); }
    void UpdateColumns();
    void UpdateColumn(int Index);
    TListColumn* GetColumnFromIndex(int Index) const;

    // Properties.
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle v);
    bool ColumnClick() const { return columnClick_; }
    void SetColumnClick(bool v);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);
    bool GridLines() const { return gridLines_; }
    void SetGridLines(bool v);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool v);
    bool HotTrack() const { return hotTrack_; }
    void SetHotTrack(bool v);
    TIconOptions* IconOptions() const { return iconOptions_.get(); }
    void SetIconOptions(TIconOptions* v) { iconOptions_->Assign(v); }
    bool Checkboxes() const { return checkboxes_; }
    void SetCheckboxes(bool v);
    int AllocBy() const { return allocBy_; }
    void SetAllocBy(int v);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool v);
    bool RowSelect() const { return rowSelect_; }
    void SetRowSelect(bool v);
    bool ShowColumnHeaders() const { return showColumnHeaders_; }
    void SetShowColumnHeaders(bool v);
    TViewStyle ViewStyle() const { return viewStyle_; }
    void SetViewStyle(TViewStyle v);
    TCustomImageList* LargeImages() const { return largeImages_; }
    void SetLargeImages(TCustomImageList* v);
    TCustomImageList* SmallImages() const { return smallImages_; }
    void SetSmallImages(TCustomImageList* v);
    TCustomImageList* StateImages() const { return stateImages_; }
    void SetStateImages(TCustomImageList* v);
    // The drag image list (32 x 32), given only when exactly one row is selected.
    TCustomImageList* GetDragImages();
    int DragRow() const { return dragRow_; }

    TLVColumnClickEvent OnColumnClick;
    TLVGetImageIndexEvent OnGetImageIndex;
    TNotifyEvent OnScrollData;
    TNotifyEvent OnSelectionChange;

protected:
    friend class TListColumn;
    friend class TListColumns;
    friend class TIconOptions;
    friend class TListDataLink;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void WMPaint(TMessage& Message);  // and WM_ERASEBKGND
    void CNNotify(TWMNotify& Message);
    void WMRButtonDown(TWMMouse& Message);
    void WMRButtonUp(TWMMouse& Message);
    void CMFontChanged(TMessage& Message);
    void CMColorChanged(TMessage& Message);
    virtual void ColClick(TListColumn* Column);
    virtual void DoStartDrag(int Row);

private:
    void ApplyColumn(int Index);
    void InsertColumnItem(int Index);
    void DeleteColumnItem(int Index);
    void ColumnsChanged(TCollectionItem* Item);
    void ApplyImageLists();
    void ApplyExtendedStyle();
    void RecreateIfHandle();
    void GetDispInfo(NMLVDISPINFO& Info);
    void ItemChanged(const NMLISTVIEW& Info);
    // Moves the dataset to the record shown in Row (by its bookmark).
    void MoveToRow(int Row);
    // The bookmark of the record shown in Row (the link's active record moved there and back).
    TBookmark RowBookmark(int Row);
    void SetRowBits(int Row, UINT State, UINT Mask);
    HIMAGELIST ListHandle(TCustomImageList* List) const;

    std::unique_ptr<TListDataLink> dataLink_;
    std::unique_ptr<TListColumns> columns_;
    std::unique_ptr<TIconOptions> iconOptions_;
    std::unique_ptr<TCustomImageList> dragImages_;
    std::unique_ptr<TChangeLink> largeLink_, smallLink_, stateLink_;
    std::unique_ptr<std::vector<TBookmark>> bookmarks_;
    TCustomImageList *largeImages_ = nullptr, *smallImages_ = nullptr, *stateImages_ = nullptr;
    int syncRow_ = -1;
    bool busy_ = false;
    int updateCount_ = 0;
    int rowCount_ = 0;
    int dragRow_ = -1;
    bool readingColumns_ = false;
    bool rightClicked_ = false, dropRelease_ = false;
    bool dispInfoFailed_ = false;  // a display-text failure was logged already
    TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSingle;
    bool columnClick_ = true, readOnly_ = false, gridLines_ = false, hideSelection_ = true,
         hotTrack_ = false, checkboxes_ = false, multiSelect_ = false, rowSelect_ = false,
         showColumnHeaders_ = true;
    int allocBy_ = 0;
    TViewStyle viewStyle_ = vsIcon;
};

class TDBListView : public TCustomDBListView {
public:
    ZV_COMPONENT(TDBListView, TCustomDBListView)
    explicit TDBListView(TComponent* AOwner) : TCustomDBListView(AOwner) {}
};

}  // namespace DBList

using DBList::TCustomDBListView;
using DBList::TDBListView;
using DBList::TListDataLink;
