// CoolGrid: the self-drawn data-aware grid. TCustomCoolGrid is the facade: the state,
// options, properties, events, virtual slots and message handlers of the whole grid,
// grouped by concern. The work lives in parts with their own headers: the column model
// (GridColumns.h), the shared records of geometry, hit testing and painting (GridTypes.h),
// and the data window and link (GridDataLink.h). A member whose work is not built yet
// raises ENotImplemented with its name.
//
// Ownership: the grid owns its canvas, fonts, column collection, data link, dimensions,
// in-place editor, hint window, space pattern, bookmark relation, field-value buffer, the
// tool-button lists and the helper lists named below; it owns neither the data source nor
// the image lists, popup menus and focus neighbours it is given.
#pragma once

#include <memory>

#include "core/zvSysStr.h"
#include "grid/GridColumns.h"
#include "grid/GridDataLink.h"
#include "platform/db/DataLinks.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/CanvasControl.h"
#include "platform/gui/Menus.h"

class TCustomCoolGrid;
class TDataList;
class TFieldsBuf;
class TFilterListBox;
class TGridButtonEdit;
struct TPlaneViewInfo;
class TGridHintWindow;
class TGridIncrementalSearchBox;
class TGridToolButton;
class TToolTipManager;
class TStaticSet;
class TRegistryStream;
enum class TGridToolKind;
using TGridToolKinds = TSet<TGridToolKind>;
enum class TColumnGroupKind;

// The sizes of the grid's sectors, forwarded to the grid.
class TGridDimensions : public TPersistent {
public:
    ZV_CLASS(TGridDimensions, TPersistent)
    ZV_PUBLISHED()
    explicit TGridDimensions(TCustomCoolGrid* Grid) : grid_(Grid) {}
    Integer IndicatorSize() const;
    void SetIndicatorSize(Integer Value);
    bool IndicatorAutoSize() const;
    void SetIndicatorAutoSize(bool Value);
    Integer TitleSize() const;
    void SetTitleSize(Integer Value);
    Integer BottomTitleSize() const;
    void SetBottomTitleSize(Integer Value);
    Integer MarkerSize() const;
    void SetMarkerSize(Integer Value);
    Integer RowHeight() const;
    void SetRowHeight(Integer Value);
    Integer ButtonSize() const;
    void SetButtonSize(Integer Value);
    Integer FooterSize() const;
    void SetFooterSize(Integer Value);
    Integer MinTitleSize() const { return minTitleSize_; }
    void SetMinTitleSize(Integer Value);
    Integer MinIndicatorSize() const { return minIndicatorSize_; }
    void SetMinIndicatorSize(Integer Value);
    Integer MaxTitleSize() const;
    Integer MaxIndicatorSize() const;
    Integer GetBestIndicatorSize() const;

protected:
    TPersistent* GetOwner() const override;

private:
    TCustomCoolGrid* grid_;
    Integer minTitleSize_ = 5;
    Integer minIndicatorSize_ = 18;
};

// Options the state text does not load and the customizer does not offer.
class TCoolGridOptionsProperties : public TPersistent {
public:
    ZV_CLASS(TCoolGridOptionsProperties, TPersistent)
    ZV_PUBLISHED()
    void Assign(const TPersistent* Source) override;
    TCoolGridOptions DontLoadOptions() const { return dontLoad_; }
    void SetDontLoadOptions(TCoolGridOptions Value) { dontLoad_ = Value; }
    TCoolGridOptions DontCustomizeOptions() const { return dontCustomize_; }
    void SetDontCustomizeOptions(TCoolGridOptions Value) { dontCustomize_ = Value; }

private:
    TCoolGridOptions dontLoad_;
    TCoolGridOptions dontCustomize_;
};

class TGridCanvas : public TControlCanvas {
public:
    ZV_CLASS(TGridCanvas, TControlCanvas)
    explicit TGridCanvas(TCustomCoolGrid* Grid);
    TCustomCoolGrid* Grid() const { return grid_; }

private:
    TCustomCoolGrid* grid_;
};

// The field map answers this when a column's field is not found.
using TColumnClassFunc = TClass (*)(TField* Field);
// Installed by the typed-column unit; nil until then.
extern TColumnClassFunc GetColumnClassFromField;
extern const Integer LeftRightMoverWidth;   // 25
extern const Integer LeftRightMoverHeight;  // 16
// The grid's own deferred-layout and indicator-size messages.
constexpr UINT CM_DEFERLAYOUT = WM_USER + 100;          // 1124
constexpr UINT CM_CHANGEINDICATORSIZE = WM_USER + 101;  // 1125

class TCustomCoolGrid : public TWinControl {
public:
    ZV_COMPONENT(TCustomCoolGrid, TWinControl)
    explicit TCustomCoolGrid(TComponent* AOwner);
    ~TCustomCoolGrid() override;

    // ---- core: locks, options, streaming ----
    void DefineProperties(TFiler* Filer) override;
    void Loaded() override;
    void SetName(const AnsiString& NewName) override;
    void BeginUpdate();
    void EndUpdate();
    void BeginLayout();
    void EndLayout();
    void CancelLayout();
    void DeferLayout();
    bool AcquireLayoutLock();
    void LayoutChanged();
    virtual TCoolGridColumns* CreateColumns();
    bool DefaultColumns() const { return defaultColumns_; }
    void SetDefaultColumns(bool Value);
    TDataSource* GetDataSource() const;
    void SetDataSource(TDataSource* Value);
    TCoolGridOptions GetOptions() const;
    void SetOptions(TCoolGridOptions Value);
    TDataSet* GetDataSet() const;
    bool PlaneView() const;
    void SetPlaneView(bool Value);
    Integer UpdateLock() const { return updateLock_; }
    Integer LayoutLock() const { return layoutLock_; }
    Integer RotationLock() const { return rotationLock_; }
    bool IsLoading() const { return ComponentState().Contains(csLoading); }
    bool IsReading() const { return ComponentState().Contains(csReading); }
    bool IsDesigning() const { return ComponentState().Contains(csDesigning); }
    bool IsDestroying() const { return ComponentState().Contains(csDestroying); }

    // ---- sizes ----
    Integer GetIndicatorSize() const { return indicatorSize_; }
    void SetIndicatorSize(Integer Value);
    bool GetIndicatorAutoSize() const { return indicatorAutoSize_; }
    void SetIndicatorAutoSize(bool Value);
    Integer GetMarkerSize() const { return markerSize_; }
    void SetMarkerSize(Integer Value);
    Integer GetFooterSize() const { return footerSize_; }
    void SetFooterSize(Integer Value);
    Integer GetTitleSize() const { return titleSize_; }
    void SetTitleSize(Integer Value);
    Integer GetBottomTitleSize() const { return bottomTitleSize_; }
    void SetBottomTitleSize(Integer Value);
    Integer GetButtonSize() const { return buttonSize_; }
    void SetButtonSize(Integer Value);
    Integer InnerBottomTitleSize() const;
    void CheckTitleSize(bool AutoHeight);
    Integer BestIndicatorSize() const { return bestIndicatorSize_; }
    Integer TitleLevels() const { return titleLevels_; }
    TGridDimensions* Dimensions() const { return dimensions_.get(); }

    // ---- look ----
    TFont* TitleFont() const { return titleFont_.get(); }
    void SetTitleFont(TFont* Value);
    TFont* TitleTextFont() const { return titleTextFont_.get(); }
    void SetTitleTextFont(TFont* Value);
    TFont* BottomTitleFont() const { return bottomTitleFont_.get(); }
    void SetBottomTitleFont(TFont* Value);
    TColor TitleColor() const { return titleColor_; }
    void SetTitleColor(TColor Value);
    TColor BottomTitleColor() const { return bottomTitleColor_; }
    void SetBottomTitleColor(TColor Value);
    TAlignment TitleTextAlign() const { return titleTextAlign_; }
    void SetTitleTextAlign(TAlignment Value) { titleTextAlign_ = Value; }
    TColor BackColor() const { return backColor_; }
    void SetBackColor(TColor Value);
    TBitmap* SpacePattern() const { return spacePattern_.get(); }
    void SetSpacePattern(TBitmap* Value);
    void ReadSpacePattern(TStream& Stream);
    void WriteSpacePattern(TStream& Stream);
    bool SpacePatternStored() const { return false; }
    void TitleFontChanged();
    void BottomTitleFontChanged();
    TRichStyles RichStyles() const { return richStyles_; }
    void SetRichStyles(TRichStyles Value) { richStyles_ = Value; }
    TGradientDirection GradientDirection() const { return gradientDirection_; }
    void SetGradientDirection(TGradientDirection Value) { gradientDirection_ = Value; }
    TImeMode ImeMode() const { return imeMode_; }
    void SetImeMode(TImeMode Value) { imeMode_ = Value; }
    AnsiString ImeName() const { return imeName_; }
    void SetImeName(const AnsiString& Value) { imeName_ = Value; }

    // ---- columns ----
    TCoolGridColumns* Columns() const { return columns_; }
    void SetColumns(TCoolGridColumns* Value);
    bool StoredColumns() const { return !defaultColumns_; }
    TList* SortOrderList() const { return sortOrder_.get(); }
    TStringList* FixedColumnsList() const { return fixedColumns_.get(); }
    TStringList* GroupedColumnsList() const { return groupedColumns_.get(); }

    // ---- data window and link ----
    TGridDataLink* DataLink() const { return dataLink_.get(); }
    void AddAllFields(TColumnClassFunc ColumnClassFunc);
    void LinkActive(bool Value);
    void PlaneLinkActive(bool Value);
    void RefreshFields();
    void DataChanged();
    void UpdateActive();
    void EditingChanged();
    void RecordChanged(TField* Field);
    void UpdateData();
    void BookmarkTrigger();
    TCoolGridColumns* GetActiveColumns() const;
    TDataSet* GetActiveDataSet() const;
    TDataLink* GetActiveDataLink() const;
    TDataSource* GetActiveDataSource() const;
    bool GetMultiAssignMode() const;
    bool DataLayoutChanging() const { return dataLayoutChanging_; }

    // ---- geometry, scrolling and hit testing ----
    void InternalLayout();
    void SwitchTitleState(TColumnTitle* Title, bool Expand);
    bool MoveColumn(TGridColumn* Column, Integer& ToIndex, bool TestOnly);
    Integer DefaultRowHeight();
    Integer DefaultFixedRowHeight();
    Integer GetRowHeight();
    void SetRowHeight(Integer Value);
    void InvalidateRowHeight() { rowHeightValid_ = false; }
    void UpdateRowCount();
    void UpdateScrollBar();
    void Scroll(Integer Distance);
    TGridColumn* GetSelectedColumn() const;
    void SetSelectedColumn(TGridColumn* Value);
    TField* GetSelectedField() const;
    void SetSelectedField(TField* Value);
    Integer SelectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(Integer Value);
    Integer CurrentRow() const { return currentRow_; }
    Integer LeftCol() const { return leftCol_; }
    void SetLeftCol(Integer Value);
    void SetTempCol(TGridColumn* Column);
    void SetTempCol();
    TRect GetRowBounds(Integer Row);
    TRect GetCellBounds(Integer Col, Integer Row);
    void NotifyGrid(TGridNotifyFlag Flag);
    void MoveColRow(Integer ACol, Integer ARow, bool Force);
    void MoveColRowBy(Integer DCol, Integer DRow);
    TGridButton ButtonAt(TPoint Point);
    TDrawSector DrawSectorAt(TPoint Point);
    bool GetPointInfo(TPointInfo& Info, TPoint Point);
    void StartTimers(std::initializer_list<Byte> Ids);
    void StopTimers(std::initializer_list<Byte> Ids);
    void KillTimers();
    Integer FirstVisibleColumnIndex();
    Integer LastVisibleColumnIndex();
    Integer VisibleColumns();
    Integer VisibleRowCount();
    bool EditorMode() const;
    Integer VisibleRows();
    Integer BufferRows() const { return bufferRows_; }

    // ---- draw info and painting ----
    const TGridDrawInfo& DrawInfo() const { return drawInfo_; }
    TGridDrawInfo& DrawInfo() { return drawInfo_; }
    void CalcDrawInfo();
    bool InitCanvas();
    void DoneCanvas();
    void DrawShape();
    void ClearBtnPane(HDC DC);
    void DrawIndicator();
    void DrawMarker();
    Integer DrawTitleImg(TColumnTitle* Title, TRect& Rect, bool AllowVertical);
    void DrawGroupRegion();
    void DrawTitle();
    void DrawBottomTitle();
    void DrawFixedRows();
    void ImageMapping(const std::vector<Integer>& Map, const AnsiString& Hints);
    void ImageMappingHints(const std::vector<Integer>& Map, const AnsiString& Hints);
    virtual void Paint();
    void Repaint() override;
    void DrawRows();
    void DrawEmptySpace();
    void InvalidateCol(TGridColumn* Col);
    void InvalidateTitle(TGridColumn* Col);
    void InvalidateRow(Integer Row);
    void InvalidateSector(TDrawSector Sector);
    void InvalidateButton(TGridButton Button);
    void ClearDrawInfoCache(Integer Col, Integer Row);
    HDC PaintDC() const { return paintDC_; }
    TGridCanvas* GridCanvas() const { return canvas_.get(); }

    // ---- window messages, focus and menus ----
    void WndProc(TMessage& Message) override;
    bool CheckPopupMenu(TSmallPoint Pos);
    bool DoPopupMenu(const TPointInfo& Info);
    void TitleMenuClick(TObject* Sender);
    virtual void Customize(Integer What);
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) const override;

    // ---- mouse and keyboard ----
    void DoOnColumnClick(TGridColumn* Column, TShiftState Shift);
    TGridStatus GridStatus() const { return gridStatus_; }
    // The column the title menu was opened for (nil before the first title menu).
    TGridColumn* MenuColumn() const { return menuColumn_; }
    Integer SelectionAnchor() const { return selectionAnchor_; }
    bool ExtendSelection() const { return extendSelection_; }
    TGridButton TrackedButton() const { return trackedButton_; }
    bool DragImageShown() const { return dragImage_ != nullptr; }

    // ---- in-place editing and modify checks ----
    bool ShowEditor(bool LoadText);
    bool HideEditor(bool Store);
    void EditColumn(TGridColumn* Column);
    void InvalidateEditor();
    TRect GetEditBounds();
    bool GridValid();
    bool CurColVisible();
    bool ColIsValid(Integer Index);
    TGridColumn* GetFixedColumn();
    Integer GetFixedColumns();
    TGridButtonEdit* Editor() const { return editor_; }
    // The column the in-place editor edits; nil while it is hidden or absent.
    TGridColumn* EditorColumn() const;
    TMultiCheckState EditorGetCheckState(TObject* Sender);
    void EditorSetCheckState(TObject* Sender, TMultiCheckState State);
    TMultiCheckState EditorGetListCheckState(TObject* Sender, TStrings* List, Integer Index);
    void EditorSetListCheckState(TObject* Sender, TStrings* List, Integer Index,
                                 TMultiCheckState State);
    void EditorDeleteListItem(TObject* Sender, TStrings* List, Integer Index,
                              const AnsiString& Text);
    void EditorModifyListItem(TObject* Sender, TStrings* List, Integer Index,
                              const AnsiString& Text);
    void EditorDropDownList(TObject* Sender, TStrings* List);
    bool EditorCloseUpList(TObject* Sender, TStrings* List, Integer Index);
    TColor EditorCheckBoxColor(TObject* Sender);
    void EditButtonClick(TObject* Sender);
    void EditorDblClick(TObject* Sender);
    void DoCanModify(TObject* Obj, TModifyFlag Flag, bool& CanModify);
    bool CanModify(TModifyFlag Flag);
    bool CanModifyColumn(TGridColumn* Column, TModifyFlag Flag);
    bool CanModifyField(TField* Field, TModifyFlag Flag);
    bool CanInsertRecord();
    bool CanDeleteRecord();
    void ExecHandbook(TGridColumn* Column);
    bool ShowViewer(TGridColumn* Column);
    bool AcquireFocus();
    void ClearFieldValues();
    void CheckFieldValues(bool Force);
    void SaveCurrentValues();
    void LoadCurrentValues();
    void LoadDefaultValues();
    Integer ForMultiAssign(TField* Field, const Variant& Value, TMultiAssignProc Proc);
    void InsertRecord(bool After);
    void PostRecord();
    void CancelRecord();
    bool IsCurrentRecord();
    void PostOnKillFocus(TWinControl* NewFocus);
    bool ViewMode() const { return viewMode_; }
    void SetViewMode(bool Value) { viewMode_ = Value; }
    TModifyCheck ModifyCheck() const { return modifyCheck_; }
    void SetModifyCheck(TModifyCheck Value) { modifyCheck_ = Value; }
    TModifyFlags ModifyLock() const { return modifyLock_; }
    void SetModifyLock(TModifyFlags Value) { modifyLock_ = Value; }

    // ---- bookmarks, selection and aggregates ----
    void PlaceBookmarkIndex(Pointer Bookmark, Integer Index);
    void ClearBookmarkIndex(Integer Index);
    void SwitchBookmarkIndex(Pointer Bookmark);
    bool FindBookmarkIndex(Integer Index);
    bool GotoBookmarkIndex(Integer Index);
    Integer FindVacantBookmarkIndex();
    AnsiString GetBookmarkInfo(const AnsiString& FieldName);
    bool BookmarkFound();
    virtual bool CanSelectRows();
    void SwitchSelectedBookmark(Pointer Bookmark);
    void PlaceSelectedBookmark(Pointer Bookmark);
    void ClearSelectedBookmark(Pointer Bookmark);
    bool IsBookmarkSelected(Pointer Bookmark);
    void SelectAll();
    void ClearSelection();
    void ClearBookmarks();
    void InternalClearSelection(bool KeepNumbered);
    Integer SelectionCount();
    bool HasSelection();
    bool GetRowSelected();
    void SetRowSelected(bool Value);
    void SelectRange(const std::vector<Pointer>& Bookmarks);
    void ClearSelection(const std::vector<Pointer>& Bookmarks);
    void SwitchSelected(const std::vector<Pointer>& Bookmarks);
    Pointer CurrentBookmark();
    bool FindBookmark(Pointer Bookmark);
    void DropBookmark(Pointer Bookmark);
    void NewBookmarkRec(Pointer Bookmark, bool Selected);
    TDataList* CreateBookmarks();
    void CompareBookmarksSector();
    bool DoForBookmarks(Integer Kind, bool GotoBookmark, TBookmarkProc Proc, Pointer Data);
    bool ForBookmarks(bool GotoBookmark, TBookmarkProc Proc, Pointer Data);
    bool ForSelection(bool GotoBookmark, TBookmarkProc Proc, Pointer Data);
    bool ForRecords(bool GotoBookmark, TBookmarkProc Proc, Pointer Data);
    Variant ListField(TField* Field, TColumnGroupKind GroupKind);
    Variant ListField(const std::vector<AnsiString>& FieldNames,
                      const std::vector<TAggregation>& Aggregations);
    // The relation of numbered and selected records (sectors Bookmark, Index, Selected,
    // Info, View), owned by the grid; ClearSelection replaces it.
    TDataList* BookmarkList() const { return bookmarks_; }
    AnsiString BookmarkInfo() const { return bookmarkInfo_; }
    void SetBookmarkInfo(const AnsiString& Value) { bookmarkInfo_ = Value; }
    // The bookmarks of the selected records, in selection order (the multi-assign list).
    const std::vector<TBookmark>& SelectedBookmarks() const { return selectedBookmarks_; }

    // ---- sorting, grouping, fixed and union columns ----
    AnsiString GetSortedColumns();
    void SetSortedColumns(const AnsiString& Value);
    AnsiString GetIndexFieldNames();
    void SetIndexFieldNames(const AnsiString& Value);
    void ResortColumns();
    void AddGroupColumn(TGridColumn* Column, Integer Index);
    void MoveGroupColumn(Integer FromIndex, Integer ToIndex);
    void DeleteGroupColumn(Integer Index);
    void DeleteGroupColumn(TGridColumn* Column);
    void GroupedColumnsChange(TObject* Sender);
    void UpdateGroupedColumns();
    void UnionProc(Integer FromIndex, Integer ToIndex);
    void PrepareUnionColumns(Integer Row);
    void UpdateFixedColumns();
    void FixedColumnsChange(TObject* Sender);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool Value);

    // ---- column auto-filter ----
    void DropDownFilter(Integer ColumnIndex);
    void CloseUpFilter(bool Apply, Integer Index);
    bool FilterListVisible();
    void UpdateColumnFilter(bool Regroup);
    bool IsFiltered();
    AnsiString GetColumnsFilter();
    // The drop-down list of the open filter column (nil before the first drop-down).
    TFilterListBox* FilterList() const { return filterList_; }
    Integer FilterColumn() const { return filterColumn_; }
    void FilterMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    TMultiCheckState FilterGetListCheckState(TObject* Sender, TStrings* List, Integer Index);
    void FilterSetListCheckState(TObject* Sender, TStrings* List, Integer Index,
                                 TMultiCheckState State);

    // ---- clipboard, deletion and cached updates ----
    void CopyRecords();
    void CopyRecord();
    void CutRecords();
    void PasteRecords();
    void CopyFieldValue();
    void DoCopyRecords();
    void DoCutRecords();
    void DoPasteRecords();
    TStaticSet* CreateClipboard();
    void InternalCopyRecords(bool Single);
    void CopyRecordsToDataSet(TDataSet* Dest, bool Single, bool KeepOrder);
    bool CopyRecordProc(Pointer Bookmark, Pointer Data);
    void PasteRecordsFromDataSet(TDataSet* Source);
    bool SetPasteOrder(TObject* Obj, Integer Index);
    void BeginPaste();
    void EndPaste();
    bool CheckClipboardOperation(TClipboardOperation Operation);
    void DeleteRecords();
    void ApplyUpdates();
    void RevertRecords();
    bool CachedUpdates();
    bool UpdatesPending();
    void SetUpdatesPending(bool Value);
    TUpdateRecordTypes UpdateRecordTypes();
    void SetUpdateRecordTypes(TUpdateRecordTypes Value);
    // The buffer of the rows being pasted from a dataset (nil outside such a paste).
    TFieldsBuf* PasteBuffer() const { return pasteBuffer_; }
    bool HandleKeyMission(TKeyMission KeyMission);
    TKeyMissions KeyMissions() const { return keyMissions_; }
    void SetKeyMissions(TKeyMissions Value) { keyMissions_ = Value; }

    // ---- rotated one-record view ----
    void Rotate(bool Value);
    void DoneViewInfo();
    void FreeViewInfo();
    void ResetPlaneView();
    // The user column a card row stands for (its element id in the user's columns), or nil.
    TGridColumn* PlaneColumn(Integer Id) const;
    // The user column of the card row shown at visible row Row, or nil.
    TGridColumn* CardRowColumn(Integer Row);
    // The card set of the rotated view (nil before the first rotation).
    TStaticSet* CardSet() const;
    // The bookmarks the rotated view edits together (empty for one record).
    const std::vector<TBookmark>& MultiAssignList() const;
    void UpdateDataList(bool Reset);
    void CheckCardSet();
    void FilterPlaneSet(TDataSet* DataSet, bool& Accept);

    // ---- hints, tooltips, in-place controls and incremental search ----
    void CheckCellHint();
    bool CanShowHint(const AnsiString& Text);
    void ReleaseCellHint();
    void ShowToolTip(const AnsiString& Text, Integer X, Integer Y);
    void SetInplaceControl(TWinControl* Control);
    TRect InplaceControlBounds();
    void UpdateInplaceControl();
    void UpdateLeftRightMover();
    void ImageChange(TObject* Sender);
    TCustomImageList* RecordImages() const { return recordImages_; }
    void SetRecordImages(TCustomImageList* Value);
    TCustomImageList* ButtonImages() const { return buttonImages_; }
    void SetButtonImages(TCustomImageList* Value);
    HIMAGELIST GetRecordImagesHandle();
    void SetRecordImagesHandle(HIMAGELIST Handle);
    HIMAGELIST GetButtonImagesHandle();
    void SetButtonImagesHandle(HIMAGELIST Handle);
    void DoGetImageIndex(TIndexMappingProc Proc);
    void DoGetTitleImageIndex(Integer Kind, TIndexMappingProc Proc);
    void MapImage(const std::vector<Integer>& Map, const AnsiString& Hints);
    bool IncrSearchVisible();
    void SearchMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X,
                       Integer Y);
    void ShowSearch(TGridColumn* Col, bool FromCurrent);
    void HideSearch();
    TGridColumn* GetSearchingColumn();
    // The hint state: the cell (HintCol, HintRow) or title, image or row (HintPart) the
    // shown hint belongs to, -1 for none.
    Integer HintCol() const { return hintCol_; }
    Integer HintRow() const { return hintRow_; }
    Integer HintPart() const { return hintPart_; }
    bool KeyboardHint() const { return keyboardHint_; }
    // A keyboard hint shows at the current cell instead of under the pointer.
    void SetKeyboardHint(bool Value) { keyboardHint_ = Value; }
    TGridHintWindow* HintWindow();
    TToolTipManager* ToolTips() const { return toolTips_; }
    TGridIncrementalSearchBox* SearchBox() const { return searchBox_; }
    TWinControl* InplaceControl() const { return inplaceControl_; }

    // ---- state text ----
    AnsiString SaveState();
    void LoadState(const AnsiString& State);
    TGridColumn* FindColumn(const AnsiString& Name);
    TGridColumn* ColumnByName(const AnsiString& Name);
    TGridColumn* ColumnByFieldName(const AnsiString& FieldName);
    TGridColumn* ColumnByField(TField* Field);
    void ShowColumns(bool Visible, const std::vector<TGridColumn*>& Columns);
    bool DeletePrompt(const AnsiString& Text);
    TCoolGridOptionsProperties* OptionsProperties() const { return optionsProperties_.get(); }

    // ---- grid buttons and inner tool buttons ----
    bool GridButtonDisabled(TGridButton Button);
    TGridButtons DisabledGridButtons() const { return disabledGridButtons_; }
    void SetDisabledGridButtons(TGridButtons Value);
    Integer GridButtonImage(TGridButton Button);
    void HandleGridButton(TGridButton Button);
    bool TrackButton(TGridButton Button, bool Pressed);
    void UpdateButtons(bool Recalc);
    void UpdateNavButtons(bool All);
    void HandleButton(TGridButton Button);
    void PickColumnClick(TObject* Sender);
    // The shared column pick menu (made on first use).
    static TPopupMenu* ColumnPickMenu();
    void CheckToolButtons(TGridToolKinds Kinds);
    void InsertToolButton(TGridToolButton* Button);
    void RemoveToolButton(TGridToolButton* Button);
    void ArrangeToolButtons();
    void AlignToolButtons();
    void AjustToolButton(TGridToolButton* Button, Integer X, Integer Y);
    // The tool buttons placed inside the grid, in their order, and the buttons that name
    // this grid (the inner ones among them).
    const TList* InnerToolButtons() const { return innerToolButtons_.get(); }
    const TList* LinkedToolButtons() const { return linkedToolButtons_.get(); }

    // ---- other published properties ----
    TPopupMenu* TitlePopupMenu() const { return titlePopupMenu_; }
    void SetTitlePopupMenu(TPopupMenu* Value) { titlePopupMenu_ = Value; }
    TPopupMenu* ColumnsPopupMenu() const { return columnsPopupMenu_; }
    void SetColumnsPopupMenu(TPopupMenu* Value) { columnsPopupMenu_ = Value; }
    TWinControl* FocusPriorControl() const { return focusPriorControl_; }
    void SetFocusPriorControl(TWinControl* Value) { focusPriorControl_ = Value; }
    TWinControl* FocusNextControl() const { return focusNextControl_; }
    void SetFocusNextControl(TWinControl* Value) { focusNextControl_ = Value; }

    // ---- events ----
    TGetImageIndexEvent OnGetImageIndex;
    TGetTitleImageIndex OnGetTitleImageIndex;
    TGetTitleTextEvent OnGetTitleText;
    TColumnNotifyEvent OnColumnClick;
    TSortByColumnsEvent OnSortByColumns;
    TGroupByColumnsEvent OnGroupByColumns;
    TFilterByColumnsEvent OnFilterByColumns;
    TUnionColumnsEvent OnUnionColumns;
    TGridDrawRowEvent OnDrawRecord;
    TColumnNotifyEvent OnHandBook;
    TKeyMissionEvent OnKeyMission;
    TGridNotifyEvent OnNotify;
    TGridModifyQueryEvent OnModifyQuery;
    TGridCustomizeEvent OnCustomize;
    TGridHintEvent OnHint;
    TGridDownFilterEvent OnDropDownFilter;
    TGridUpFilterEvent OnCloseUpFilter;
    TBookmarkProcEvent OnBookmarkProc;
    TClipboardOperationEvent OnClipboardOperation;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    bool HandleMessage(TMessage& Message) override;
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void PaintWindow(HDC DC) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyUp(Word& Key, TShiftState Shift) override;
    void ChangeScale(int M, int D) override;

    // Message handlers (dispatched from HandleMessage).
    void WMEraseBkgnd(TMessage& Message);
    void WMSize(TMessage& Message);
    void WMWindowPosChanged(TMessage& Message);
    void WMHScroll(TMessage& Message);
    void WMVScroll(TMessage& Message);
    void WMSetFocus(TMessage& Message);
    void WMKillFocus(TMessage& Message);
    void CMExit(TMessage& Message);
    void CMChangeIndicatorSize(TMessage& Message);
    void CMDeferLayout(TMessage& Message);
    void WMTimer(TMessage& Message);
    void WMCommand(TMessage& Message);
    void WMMeasureItem(TMessage& Message);
    void WMDrawItem(TMessage& Message);
    void WMChar(TMessage& Message);
    void WMGetDlgCode(TMessage& Message);
    void WMNCHitTest(TMessage& Message);
    void WMSetCursor(TMessage& Message);
    void WMLButtonDown(TMessage& Message);
    void WMLButtonDblClk(TMessage& Message);
    void WMRButtonUp(TMessage& Message);
    void CMFontChanged(TMessage& Message);
    void CNKeyDown(TMessage& Message);
    void CMControlListChange(TMessage& Message);
    void CMDesignHitTest(TMessage& Message);
    void CMCancelMode(TMessage& Message);
    void WMDestroy(TMessage& Message);

private:
    friend class TGridDataLink;
    friend class TViewDataLink;
    void InternalRotate(bool Value);
    friend class TGridDimensions;
    friend class TGridToolButton;
    // Raises ENotImplemented for work that needs the window when the grid has one; without
    // a window there is nothing to lay out, paint or show, and the call answers false.
    bool WindowWork(const char* Member) const;
    // Fills the filter list with the values of Column (the host's, or a static set's).
    void FillFilterList(TGridColumn* Column);
    // Pastes the clipboard's tab-separated lines into the active dataset.
    void PasteClipboardText();
    // Pieces of the geometry and painting (GridGeometry.cpp, GridPaint*.cpp).
    void InternalLayoutWindow();
    Integer RowHeightOf(Integer Record, Integer Limit, Integer MinRow);
    void InvalidateDataStrip();
    void DrawTitleCell(TColumnTitle* Title, const TRect& Rect);
    void DrawTitleWithParents(TGridColumn* Column, TColumnTitle* Title, Integer LevelHeight);
    void FillImagePane();
    Integer placedImages_ = 0, trailingEmptyImages_ = 0;

    // Owned objects.
    std::unique_ptr<TGridCanvas> canvas_;
    std::unique_ptr<TFont> titleFont_, titleTextFont_, bottomTitleFont_;
    TCoolGridColumns* columns_ = nullptr;
    std::unique_ptr<TGridDataLink> dataLink_;
    std::unique_ptr<TGridDimensions> dimensions_;
    TGridButtonEdit* editor_ = nullptr;
    TGridHintWindow* hintWindow_ = nullptr;
    std::unique_ptr<TBitmap> spacePattern_;
    TDataList* bookmarks_ = nullptr;
    TFieldsBuf* fieldValues_ = nullptr;
    std::unique_ptr<TList> innerToolButtons_, linkedToolButtons_;
    std::vector<TBookmark> selectedBookmarks_;
    std::unique_ptr<TStringList> fixedColumns_, groupedColumns_, imageHints_, scratch_;
    std::unique_ptr<TList> sortOrder_;
    std::unique_ptr<TPlaneViewInfo> viewInfo_;
    std::unique_ptr<TCoolGridOptionsProperties> optionsProperties_;
    TToolTipManager* toolTips_ = nullptr;
    TGridIncrementalSearchBox* searchBox_ = nullptr;
    TFilterListBox* filterList_ = nullptr;
    TFieldsBuf* pasteBuffer_ = nullptr;

    // Hints, the in-place control and the record images (GridHints.cpp).
    void ReleaseHintState();
    void ShowHintAt(const AnsiString& Text, TPoint P);
    void ShowHintIn(const AnsiString& Text, const TRect& Rect, TFont* Font);
    Integer hintCol_ = -1, hintRow_ = -1, hintPart_ = -1;
    bool keyboardHint_ = false;
    TPoint lastCursor_{-1, -1};
    TWinControl* inplaceControl_ = nullptr;
    TWinControl* inplaceParent_ = nullptr;
    TAlign inplaceAlign_ = alNone;
    TRect inplaceBounds_;
    bool inplaceVisible_ = false;
    Integer inplaceIndicator_ = 0;
    TWinControl* leftRightMover_ = nullptr;
    HIMAGELIST recordImagesHandle_ = nullptr;
    Integer imageWidth_ = 0, imageHeight_ = 0;
    std::unique_ptr<TChangeLink> recordImagesLink_, buttonImagesLink_;
    TIndexMappingProc mappingProc_;

    // Properties.
    TCoolGridOptions options_ = DefaultCoolGridOptions;
    bool planeTitles_ = false, planeBottomTitles_ = false;
    TColor titleColor_ = clBtnFace, bottomTitleColor_ = clBtnFace, backColor_ = clBtnFace;
    TAlignment titleTextAlign_ = taLeftJustify;
    bool viewMode_ = false;
    bool readOnly_ = false;
    bool defaultColumns_ = true;
    TPopupMenu* titlePopupMenu_ = nullptr;
    TPopupMenu* columnsPopupMenu_ = nullptr;
    TCustomImageList* recordImages_ = nullptr;
    TCustomImageList* buttonImages_ = nullptr;
    AnsiString bookmarkInfo_;
    TKeyMissions keyMissions_ = TKeyMissions::FromBits(95);
    TWinControl* focusPriorControl_ = nullptr;
    TWinControl* focusNextControl_ = nullptr;
    TGridButtons disabledGridButtons_;
    bool planeView_ = false;
    TRichStyles richStyles_;
    TGradientDirection gradientDirection_ = gdHorizontal;
    TModifyCheck modifyCheck_ = mcDefault;
    TModifyFlags modifyLock_;
    TImeMode imeMode_ = imDontCare;
    AnsiString imeName_;

    // Sizes.
    Integer indicatorSize_ = 33;
    bool indicatorAutoSize_ = true;
    Integer titleSize_ = 20, userTitleSize_ = 20, bottomTitleSize_ = 20;
    Integer markerSize_ = 15, buttonSize_ = 17, footerSize_ = 0, rowHeight_ = 0;
    Integer bestIndicatorSize_ = 18;
    Integer titleLevels_ = 1;

    // Counters, flags and positions.
    Byte updateLock_ = 0, layoutLock_ = 0, rotationLock_ = 0;
    bool hasFocus_ = false;
    bool dataLayoutChanging_ = false;
    bool rowHeightValid_ = false, rowTopsValid_ = false, hasWordWrap_ = false;
    bool scrollPending_ = false, keepDrawCache_ = false;
    bool planeViewPending_ = false;
    bool multiAssign_ = false;
    Integer pasteNesting_ = 0;
    bool pendingUpdates_ = false;
    bool timerActive_[4] = {false, false, false, false};
    Integer selectedIndex_ = -1, currentRow_ = -1, leftCol_ = 0;
    TGridColumn* tempCol_ = nullptr;
    Integer tempColCount_ = 0;
    AnsiString editTextCache_;
    TDataSet* linkedDataSet_ = nullptr;
    Integer bufferRows_ = 0;
    Integer filterColumn_ = -1;
    TGridStatus gridStatus_ = TGridStatus::gsNormal;

    // Window messages, menus and input (GridMessages.cpp, GridInput.cpp).
    void TitlePress(Integer Index, Integer X, Integer Y);
    void GroupItemPress(Integer Index, Integer X, Integer Y);
    bool MoveDragImage(Integer X, bool Group, bool OverGroup);
    void EndColumnDrag(TShiftState Shift);
    void EndGroupDrag(TShiftState Shift);
    void EditorToggle();
    void AutoEditAdvance();
    void ColumnStep(Integer Delta);
    void CheckAndMark(TShiftState Shift);
    bool CtrlKey(Word Key, TShiftState Shift);
    void PlainKey(Word Key, TShiftState Shift);
    // The handling of the classes above, else the window's default handling.
    void InheritedHandling(TMessage& Message);
    // The search box's window (only while the box exists).
    HWND SearchBoxWindow();
    // Timer 3: the inner tool buttons marked by the last layout are repainted.
    void RepaintMarkedToolButtons();
    // A tool button joining or leaving the grid's children joins or leaves its inner
    // buttons; false for any other control.
    bool ToolButtonListChange(TMessage& Message);
    // The context menu from the grid's editing tool button, else from the shared hidden
    // one brought to this grid; false when there is neither.
    bool DropEditingMenu(bool AtCursor);
    // On destruction: the tool buttons let go of the grid before it stops being one.
    void DetachToolButtons();
    TGridColumn* menuColumn_ = nullptr;
    bool pickMenuActive_ = false, titleMenuActive_ = false;
    TPoint lastHitPoint_;
    Cardinal lastClickTime_ = 0;
    Integer lastMoverPos_ = 0;
    bool designCapture_ = false, editorWriting_ = false, skipNextChar_ = false;
    bool dblClick_ = false, extendSelection_ = false, indicatorSized_ = false;
    TDrawSector pressSector_ = TDrawSector::dsOutOfBounds;
    Integer trackedColumn_ = -1, grabOffset_ = 0, selectionAnchor_ = 0;
    TPoint pressPoint_;
    std::unique_ptr<TBitmap> dragImage_;
    TRect dragImageRect_;
    bool imageShown_ = false;
    TGridButton trackedButton_ = gbNone;
    Word lastKey_ = 0;
    // In-place editing (GridEditor.cpp).
    bool editorHadFocus_ = false, editorEditing_ = false;
    friend class TGridButtonEdit;
    HDC paintDC_ = nullptr;
    TGridDrawInfo drawInfo_;
};

// The published form.
class TCoolGrid : public TCustomCoolGrid {
public:
    ZV_COMPONENT(TCoolGrid, TCustomCoolGrid)
    ZV_PUBLISHED()
    explicit TCoolGrid(TComponent* AOwner) : TCustomCoolGrid(AOwner) {}
};

// The form saver's procedures for grids: a grid's Name and state text as two String
// records (registered by CoolGrid_Init).
void StoreGridState(TObject* Component, TRegistryStream* Stream);
void RestoreGridState(TComponent* Owner, TRegistryStream* Stream);

void CoolGrid_Init();
void CoolGrid_Done();
