// Members of the grid whose work comes with later issues: each raises ENotImplemented with
// its name until then.
#include "grid/CoolGrid.h"

namespace {
[[noreturn]] void Pending(const char* Member) {
    throw ENotImplemented(AnsiString("TCustomCoolGrid::") + Member);
}
[[noreturn]] void PendingOf(const char* Class, const char* Member) {
    throw ENotImplemented(AnsiString(Class) + "::" + Member);
}
}  // namespace

void TCustomCoolGrid::DefineProperties(TFiler*) {
    Pending("DefineProperties");
}
void TCustomCoolGrid::Loaded() {
    Pending("Loaded");
}
void TCustomCoolGrid::DeferLayout() {
    Pending("DeferLayout");
}
void TCustomCoolGrid::SetDataSource(TDataSource*) {
    Pending("SetDataSource");
}
void TCustomCoolGrid::SetOptions(TCoolGridOptions) {
    Pending("SetOptions");
}
void TCustomCoolGrid::SetPlaneView(bool) {
    Pending("SetPlaneView");
}
void TCustomCoolGrid::SetIndicatorSize(Integer) {
    Pending("SetIndicatorSize");
}
void TCustomCoolGrid::SetIndicatorAutoSize(bool) {
    Pending("SetIndicatorAutoSize");
}
void TCustomCoolGrid::SetMarkerSize(Integer) {
    Pending("SetMarkerSize");
}
void TCustomCoolGrid::SetFooterSize(Integer) {
    Pending("SetFooterSize");
}
void TCustomCoolGrid::SetTitleSize(Integer) {
    Pending("SetTitleSize");
}
void TCustomCoolGrid::SetBottomTitleSize(Integer) {
    Pending("SetBottomTitleSize");
}
void TCustomCoolGrid::SetButtonSize(Integer) {
    Pending("SetButtonSize");
}
Integer TCustomCoolGrid::InnerBottomTitleSize() const {
    Pending("InnerBottomTitleSize");
}
void TCustomCoolGrid::SetTitleFont(TFont*) {
    Pending("SetTitleFont");
}
void TCustomCoolGrid::SetTitleTextFont(TFont*) {
    Pending("SetTitleTextFont");
}
void TCustomCoolGrid::SetBottomTitleFont(TFont*) {
    Pending("SetBottomTitleFont");
}
void TCustomCoolGrid::SetBackColor(TColor) {
    Pending("SetBackColor");
}
void TCustomCoolGrid::SetSpacePattern(TBitmap*) {
    Pending("SetSpacePattern");
}
void TCustomCoolGrid::ReadSpacePattern(TStream&) {
    Pending("ReadSpacePattern");
}
void TCustomCoolGrid::WriteSpacePattern(TStream&) {
    Pending("WriteSpacePattern");
}
void TCustomCoolGrid::TitleFontChanged() {
    Pending("TitleFontChanged");
}
void TCustomCoolGrid::BottomTitleFontChanged() {
    Pending("BottomTitleFontChanged");
}
void TCustomCoolGrid::AddAllFields(TColumnClassFunc) {
    Pending("AddAllFields");
}
void TCustomCoolGrid::LinkActive(bool) {
    Pending("LinkActive");
}
void TCustomCoolGrid::PlaneLinkActive(bool) {
    Pending("PlaneLinkActive");
}
void TCustomCoolGrid::RefreshFields() {
    Pending("RefreshFields");
}
void TCustomCoolGrid::DataChanged() {
    Pending("DataChanged");
}
void TCustomCoolGrid::UpdateActive() {
    Pending("UpdateActive");
}
void TCustomCoolGrid::EditingChanged() {
    Pending("EditingChanged");
}
void TCustomCoolGrid::RecordChanged(TField*) {
    Pending("RecordChanged");
}
void TCustomCoolGrid::UpdateData() {
    Pending("UpdateData");
}
void TCustomCoolGrid::BookmarkTrigger() {
    Pending("BookmarkTrigger");
}
bool TCustomCoolGrid::MoveColumn(TGridColumn*, Integer&, bool) {
    Pending("MoveColumn");
}
Integer TCustomCoolGrid::DefaultRowHeight() {
    Pending("DefaultRowHeight");
}
Integer TCustomCoolGrid::DefaultFixedRowHeight() {
    Pending("DefaultFixedRowHeight");
}
Integer TCustomCoolGrid::GetRowHeight() {
    Pending("GetRowHeight");
}
void TCustomCoolGrid::SetRowHeight(Integer) {
    Pending("SetRowHeight");
}
void TCustomCoolGrid::UpdateScrollBar() {
    Pending("UpdateScrollBar");
}
void TCustomCoolGrid::Scroll(Integer) {
    Pending("Scroll");
}
void TCustomCoolGrid::SetSelectedColumn(TGridColumn*) {
    Pending("SetSelectedColumn");
}
TField* TCustomCoolGrid::GetSelectedField() const {
    Pending("GetSelectedField");
}
void TCustomCoolGrid::SetSelectedField(TField*) {
    Pending("SetSelectedField");
}
void TCustomCoolGrid::SetTempCol(TGridColumn*) {
    Pending("SetTempCol");
}
void TCustomCoolGrid::SetTempCol() {
    Pending("SetTempCol");
}
TRect TCustomCoolGrid::GetRowBounds(Integer) {
    Pending("GetRowBounds");
}
TRect TCustomCoolGrid::GetCellBounds(Integer, Integer) {
    Pending("GetCellBounds");
}
void TCustomCoolGrid::MoveColRow(Integer, Integer, bool) {
    Pending("MoveColRow");
}
void TCustomCoolGrid::MoveColRowBy(Integer, Integer) {
    Pending("MoveColRowBy");
}
TGridButton TCustomCoolGrid::ButtonAt(TPoint) {
    Pending("ButtonAt");
}
TDrawSector TCustomCoolGrid::DrawSectorAt(TPoint) {
    Pending("DrawSectorAt");
}
bool TCustomCoolGrid::GetPointInfo(TPointInfo&, TPoint) {
    Pending("GetPointInfo");
}
void TCustomCoolGrid::StartTimers(std::initializer_list<Byte>) {
    Pending("StartTimers");
}
void TCustomCoolGrid::StopTimers(std::initializer_list<Byte>) {
    Pending("StopTimers");
}
void TCustomCoolGrid::KillTimers() {
    Pending("KillTimers");
}
Integer TCustomCoolGrid::FirstVisibleColumnIndex() {
    Pending("FirstVisibleColumnIndex");
}
Integer TCustomCoolGrid::LastVisibleColumnIndex() {
    Pending("LastVisibleColumnIndex");
}
Integer TCustomCoolGrid::VisibleColumns() {
    Pending("VisibleColumns");
}
Integer TCustomCoolGrid::VisibleRowCount() {
    Pending("VisibleRowCount");
}
Integer TCustomCoolGrid::VisibleRows() {
    Pending("VisibleRows");
}
bool TCustomCoolGrid::InitCanvas() {
    Pending("InitCanvas");
}
void TCustomCoolGrid::DoneCanvas() {
    Pending("DoneCanvas");
}
void TCustomCoolGrid::DrawShape() {
    Pending("DrawShape");
}
void TCustomCoolGrid::ClearBtnPane(HDC) {
    Pending("ClearBtnPane");
}
void TCustomCoolGrid::DrawIndicator() {
    Pending("DrawIndicator");
}
void TCustomCoolGrid::DrawMarker() {
    Pending("DrawMarker");
}
Integer TCustomCoolGrid::DrawTitleImg(TColumnTitle*, TRect&, bool) {
    Pending("DrawTitleImg");
}
void TCustomCoolGrid::DrawGroupRegion() {
    Pending("DrawGroupRegion");
}
void TCustomCoolGrid::DrawTitle() {
    Pending("DrawTitle");
}
void TCustomCoolGrid::DrawBottomTitle() {
    Pending("DrawBottomTitle");
}
void TCustomCoolGrid::DrawFixedRows() {
    Pending("DrawFixedRows");
}
void TCustomCoolGrid::ImageMapping(const std::vector<Integer>&, const AnsiString&) {
    Pending("ImageMapping");
}
void TCustomCoolGrid::ImageMappingHints(const std::vector<Integer>&, const AnsiString&) {
    Pending("ImageMappingHints");
}
void TCustomCoolGrid::Paint() {
    Pending("Paint");
}
void TCustomCoolGrid::DrawRows() {
    Pending("DrawRows");
}
void TCustomCoolGrid::DrawEmptySpace() {
    Pending("DrawEmptySpace");
}
void TCustomCoolGrid::InvalidateRow(Integer) {
    Pending("InvalidateRow");
}
void TCustomCoolGrid::InvalidateSector(TDrawSector) {
    Pending("InvalidateSector");
}
void TCustomCoolGrid::InvalidateButton(TGridButton) {
    Pending("InvalidateButton");
}
void TCustomCoolGrid::ClearDrawInfoCache(Integer, Integer) {
    Pending("ClearDrawInfoCache");
}
bool TCustomCoolGrid::CheckPopupMenu(TSmallPoint) {
    Pending("CheckPopupMenu");
}
bool TCustomCoolGrid::DoPopupMenu(const TPointInfo&) {
    Pending("DoPopupMenu");
}
void TCustomCoolGrid::TitleMenuClick(TObject*) {
    Pending("TitleMenuClick");
}
void TCustomCoolGrid::Customize(Integer) {
    Pending("Customize");
}
void TCustomCoolGrid::DoOnColumnClick(TGridColumn*, TShiftState) {
    Pending("DoOnColumnClick");
}
bool TCustomCoolGrid::ShowEditor(bool) {
    Pending("ShowEditor");
}
void TCustomCoolGrid::EditColumn(TGridColumn*) {
    Pending("EditColumn");
}
void TCustomCoolGrid::InvalidateEditor() {
    Pending("InvalidateEditor");
}
TRect TCustomCoolGrid::GetEditBounds() {
    Pending("GetEditBounds");
}
bool TCustomCoolGrid::GridValid() {
    Pending("GridValid");
}
bool TCustomCoolGrid::CurColVisible() {
    Pending("CurColVisible");
}
bool TCustomCoolGrid::ColIsValid(Integer) {
    Pending("ColIsValid");
}
TGridColumn* TCustomCoolGrid::GetFixedColumn() {
    Pending("GetFixedColumn");
}
Integer TCustomCoolGrid::GetFixedColumns() {
    Pending("GetFixedColumns");
}
TMultiCheckState TCustomCoolGrid::EditorGetCheckState(TObject*) {
    Pending("EditorGetCheckState");
}
void TCustomCoolGrid::EditorSetCheckState(TObject*, TMultiCheckState) {
    Pending("EditorSetCheckState");
}
TMultiCheckState TCustomCoolGrid::EditorGetListCheckState(TObject*, TStrings*, Integer) {
    Pending("EditorGetListCheckState");
}
void TCustomCoolGrid::EditorSetListCheckState(TObject*, TStrings*, Integer, TMultiCheckState) {
    Pending("EditorSetListCheckState");
}
void TCustomCoolGrid::EditorDeleteListItem(TObject*, TStrings*, Integer, const AnsiString&) {
    Pending("EditorDeleteListItem");
}
void TCustomCoolGrid::EditorModifyListItem(TObject*, TStrings*, Integer, const AnsiString&) {
    Pending("EditorModifyListItem");
}
void TCustomCoolGrid::EditorDropDownList(TObject*, TStrings*) {
    Pending("EditorDropDownList");
}
bool TCustomCoolGrid::EditorCloseUpList(TObject*, TStrings*, Integer) {
    Pending("EditorCloseUpList");
}
TColor TCustomCoolGrid::EditorCheckBoxColor(TObject*) {
    Pending("EditorCheckBoxColor");
}
void TCustomCoolGrid::EditButtonClick(TObject*) {
    Pending("EditButtonClick");
}
void TCustomCoolGrid::EditorDblClick(TObject*) {
    Pending("EditorDblClick");
}
void TCustomCoolGrid::DoCanModify(TObject*, TModifyFlag, bool&) {
    Pending("DoCanModify");
}
bool TCustomCoolGrid::CanModify(TModifyFlag) {
    Pending("CanModify");
}
bool TCustomCoolGrid::CanModifyColumn(TGridColumn*, TModifyFlag) {
    Pending("CanModifyColumn");
}
bool TCustomCoolGrid::CanModifyField(TField*, TModifyFlag) {
    Pending("CanModifyField");
}
bool TCustomCoolGrid::CanInsertRecord() {
    Pending("CanInsertRecord");
}
bool TCustomCoolGrid::CanDeleteRecord() {
    Pending("CanDeleteRecord");
}
void TCustomCoolGrid::ExecHandbook(TGridColumn*) {
    Pending("ExecHandbook");
}
bool TCustomCoolGrid::ShowViewer(TGridColumn*) {
    Pending("ShowViewer");
}
bool TCustomCoolGrid::AcquireFocus() {
    Pending("AcquireFocus");
}
void TCustomCoolGrid::ClearFieldValues() {
    Pending("ClearFieldValues");
}
void TCustomCoolGrid::CheckFieldValues(bool) {
    Pending("CheckFieldValues");
}
void TCustomCoolGrid::SaveCurrentValues() {
    Pending("SaveCurrentValues");
}
void TCustomCoolGrid::LoadCurrentValues() {
    Pending("LoadCurrentValues");
}
void TCustomCoolGrid::LoadDefaultValues() {
    Pending("LoadDefaultValues");
}
Integer TCustomCoolGrid::ForMultiAssign(TField*, const Variant&, TMultiAssignProc) {
    Pending("ForMultiAssign");
}
void TCustomCoolGrid::InsertRecord(bool) {
    Pending("InsertRecord");
}
void TCustomCoolGrid::PostRecord() {
    Pending("PostRecord");
}
void TCustomCoolGrid::CancelRecord() {
    Pending("CancelRecord");
}
bool TCustomCoolGrid::IsCurrentRecord() {
    Pending("IsCurrentRecord");
}
void TCustomCoolGrid::PostOnKillFocus(TWinControl*) {
    Pending("PostOnKillFocus");
}
void TCustomCoolGrid::PlaceBookmarkIndex(Pointer, Integer) {
    Pending("PlaceBookmarkIndex");
}
void TCustomCoolGrid::ClearBookmarkIndex(Integer) {
    Pending("ClearBookmarkIndex");
}
void TCustomCoolGrid::SwitchBookmarkIndex(Pointer) {
    Pending("SwitchBookmarkIndex");
}
bool TCustomCoolGrid::FindBookmarkIndex(Integer) {
    Pending("FindBookmarkIndex");
}
bool TCustomCoolGrid::GotoBookmarkIndex(Integer) {
    Pending("GotoBookmarkIndex");
}
Integer TCustomCoolGrid::FindVacantBookmarkIndex() {
    Pending("FindVacantBookmarkIndex");
}
AnsiString TCustomCoolGrid::GetBookmarkInfo(const AnsiString&) {
    Pending("GetBookmarkInfo");
}
bool TCustomCoolGrid::BookmarkFound() {
    Pending("BookmarkFound");
}
bool TCustomCoolGrid::CanSelectRows() {
    Pending("CanSelectRows");
}
void TCustomCoolGrid::SwitchSelectedBookmark(Pointer) {
    Pending("SwitchSelectedBookmark");
}
void TCustomCoolGrid::PlaceSelectedBookmark(Pointer) {
    Pending("PlaceSelectedBookmark");
}
void TCustomCoolGrid::ClearSelectedBookmark(Pointer) {
    Pending("ClearSelectedBookmark");
}
bool TCustomCoolGrid::IsBookmarkSelected(Pointer) {
    Pending("IsBookmarkSelected");
}
void TCustomCoolGrid::SelectAll() {
    Pending("SelectAll");
}
void TCustomCoolGrid::ClearSelection() {
    Pending("ClearSelection");
}
void TCustomCoolGrid::ClearBookmarks() {
    Pending("ClearBookmarks");
}
void TCustomCoolGrid::InternalClearSelection(bool) {
    Pending("InternalClearSelection");
}
Integer TCustomCoolGrid::SelectionCount() {
    Pending("SelectionCount");
}
bool TCustomCoolGrid::HasSelection() {
    Pending("HasSelection");
}
bool TCustomCoolGrid::GetRowSelected() {
    Pending("GetRowSelected");
}
void TCustomCoolGrid::SetRowSelected(bool) {
    Pending("SetRowSelected");
}
void TCustomCoolGrid::SelectRange(const std::vector<Pointer>&) {
    Pending("SelectRange");
}
void TCustomCoolGrid::ClearSelection(const std::vector<Pointer>&) {
    Pending("ClearSelection");
}
void TCustomCoolGrid::SwitchSelected(const std::vector<Pointer>&) {
    Pending("SwitchSelected");
}
Pointer TCustomCoolGrid::CurrentBookmark() {
    Pending("CurrentBookmark");
}
bool TCustomCoolGrid::FindBookmark(Pointer) {
    Pending("FindBookmark");
}
void TCustomCoolGrid::DropBookmark(Pointer) {
    Pending("DropBookmark");
}
void TCustomCoolGrid::NewBookmarkRec(Pointer, bool) {
    Pending("NewBookmarkRec");
}
TDataList* TCustomCoolGrid::CreateBookmarks() {
    Pending("CreateBookmarks");
}
void TCustomCoolGrid::CompareBookmarksSector() {
    Pending("CompareBookmarksSector");
}
bool TCustomCoolGrid::DoForBookmarks(Integer, bool, TBookmarkProc, Pointer) {
    Pending("DoForBookmarks");
}
bool TCustomCoolGrid::ForBookmarks(bool, TBookmarkProc, Pointer) {
    Pending("ForBookmarks");
}
bool TCustomCoolGrid::ForSelection(bool, TBookmarkProc, Pointer) {
    Pending("ForSelection");
}
bool TCustomCoolGrid::ForRecords(bool, TBookmarkProc, Pointer) {
    Pending("ForRecords");
}
Variant TCustomCoolGrid::ListField(TField*, TColumnGroupKind) {
    Pending("ListField");
}
AnsiString TCustomCoolGrid::GetSortedColumns() {
    Pending("GetSortedColumns");
}
void TCustomCoolGrid::SetSortedColumns(const AnsiString&) {
    Pending("SetSortedColumns");
}
AnsiString TCustomCoolGrid::GetIndexFieldNames() {
    Pending("GetIndexFieldNames");
}
void TCustomCoolGrid::SetIndexFieldNames(const AnsiString&) {
    Pending("SetIndexFieldNames");
}
void TCustomCoolGrid::ResortColumns() {
    Pending("ResortColumns");
}
void TCustomCoolGrid::AddGroupColumn(TGridColumn*, Integer) {
    Pending("AddGroupColumn");
}
void TCustomCoolGrid::MoveGroupColumn(Integer, Integer) {
    Pending("MoveGroupColumn");
}
void TCustomCoolGrid::DeleteGroupColumn(Integer) {
    Pending("DeleteGroupColumn");
}
void TCustomCoolGrid::DeleteGroupColumn(TGridColumn*) {
    Pending("DeleteGroupColumn");
}
void TCustomCoolGrid::GroupedColumnsChange(TObject*) {
    Pending("GroupedColumnsChange");
}
void TCustomCoolGrid::UpdateGroupedColumns() {
    Pending("UpdateGroupedColumns");
}
void TCustomCoolGrid::UnionProc(Integer, Integer) {
    Pending("UnionProc");
}
void TCustomCoolGrid::PrepareUnionColumns(Integer) {
    Pending("PrepareUnionColumns");
}
void TCustomCoolGrid::FixedColumnsChange(TObject*) {
    Pending("FixedColumnsChange");
}
void TCustomCoolGrid::SetReadOnly(bool) {
    Pending("SetReadOnly");
}
void TCustomCoolGrid::CopyRecords() {
    Pending("CopyRecords");
}
void TCustomCoolGrid::CopyRecord() {
    Pending("CopyRecord");
}
void TCustomCoolGrid::CutRecords() {
    Pending("CutRecords");
}
void TCustomCoolGrid::PasteRecords() {
    Pending("PasteRecords");
}
void TCustomCoolGrid::CopyFieldValue() {
    Pending("CopyFieldValue");
}
void TCustomCoolGrid::DoCopyRecords() {
    Pending("DoCopyRecords");
}
void TCustomCoolGrid::DoCutRecords() {
    Pending("DoCutRecords");
}
void TCustomCoolGrid::DoPasteRecords() {
    Pending("DoPasteRecords");
}
TStaticSet* TCustomCoolGrid::CreateClipboard() {
    Pending("CreateClipboard");
}
void TCustomCoolGrid::InternalCopyRecords(bool) {
    Pending("InternalCopyRecords");
}
void TCustomCoolGrid::CopyRecordsToDataSet(TDataSet*, bool, bool) {
    Pending("CopyRecordsToDataSet");
}
bool TCustomCoolGrid::CopyRecordProc(Pointer, Pointer) {
    Pending("CopyRecordProc");
}
void TCustomCoolGrid::PasteRecordsFromDataSet(TDataSet*) {
    Pending("PasteRecordsFromDataSet");
}
bool TCustomCoolGrid::SetPasteOrder(TObject*, Integer) {
    Pending("SetPasteOrder");
}
void TCustomCoolGrid::BeginPaste() {
    Pending("BeginPaste");
}
void TCustomCoolGrid::EndPaste() {
    Pending("EndPaste");
}
bool TCustomCoolGrid::CheckClipboardOperation(TClipboardOperation) {
    Pending("CheckClipboardOperation");
}
void TCustomCoolGrid::DeleteRecords() {
    Pending("DeleteRecords");
}
void TCustomCoolGrid::ApplyUpdates() {
    Pending("ApplyUpdates");
}
void TCustomCoolGrid::RevertRecords() {
    Pending("RevertRecords");
}
bool TCustomCoolGrid::CachedUpdates() {
    Pending("CachedUpdates");
}
bool TCustomCoolGrid::UpdatesPending() {
    Pending("UpdatesPending");
}
void TCustomCoolGrid::SetUpdatesPending(bool) {
    Pending("SetUpdatesPending");
}
TSet<TUpdateStatus> TCustomCoolGrid::UpdateRecordTypes() {
    Pending("UpdateRecordTypes");
}
void TCustomCoolGrid::SetUpdateRecordTypes(TSet<TUpdateStatus>) {
    Pending("SetUpdateRecordTypes");
}
bool TCustomCoolGrid::HandleKeyMission(TKeyMission) {
    Pending("HandleKeyMission");
}
void TCustomCoolGrid::Rotate(bool) {
    Pending("Rotate");
}
void TCustomCoolGrid::DoneViewInfo() {
    Pending("DoneViewInfo");
}
void TCustomCoolGrid::FreeViewInfo() {
    Pending("FreeViewInfo");
}
void TCustomCoolGrid::ResetPlaneView() {
    Pending("ResetPlaneView");
}
void TCustomCoolGrid::UpdateDataList(bool) {
    Pending("UpdateDataList");
}
void TCustomCoolGrid::CheckCardSet() {
    Pending("CheckCardSet");
}
void TCustomCoolGrid::FilterPlaneSet(TDataSet*, bool&) {
    Pending("FilterPlaneSet");
}
void TCustomCoolGrid::CheckCellHint() {
    Pending("CheckCellHint");
}
bool TCustomCoolGrid::CanShowHint(const AnsiString&) {
    Pending("CanShowHint");
}
void TCustomCoolGrid::ReleaseCellHint() {
    Pending("ReleaseCellHint");
}
void TCustomCoolGrid::ShowToolTip(const AnsiString&, Integer, Integer) {
    Pending("ShowToolTip");
}
void TCustomCoolGrid::SetInplaceControl(TWinControl*) {
    Pending("SetInplaceControl");
}
TRect TCustomCoolGrid::InplaceControlBounds() {
    Pending("InplaceControlBounds");
}
void TCustomCoolGrid::UpdateInplaceControl() {
    Pending("UpdateInplaceControl");
}
void TCustomCoolGrid::UpdateLeftRightMover() {
    Pending("UpdateLeftRightMover");
}
void TCustomCoolGrid::ImageChange(TObject*) {
    Pending("ImageChange");
}
void TCustomCoolGrid::SetRecordImages(TCustomImageList*) {
    Pending("SetRecordImages");
}
void TCustomCoolGrid::SetButtonImages(TCustomImageList*) {
    Pending("SetButtonImages");
}
HIMAGELIST TCustomCoolGrid::GetRecordImagesHandle() {
    Pending("GetRecordImagesHandle");
}
void TCustomCoolGrid::SetRecordImagesHandle(HIMAGELIST) {
    Pending("SetRecordImagesHandle");
}
HIMAGELIST TCustomCoolGrid::GetButtonImagesHandle() {
    Pending("GetButtonImagesHandle");
}
void TCustomCoolGrid::SetButtonImagesHandle(HIMAGELIST) {
    Pending("SetButtonImagesHandle");
}
void TCustomCoolGrid::DoGetImageIndex(TIndexMappingProc) {
    Pending("DoGetImageIndex");
}
void TCustomCoolGrid::DoGetTitleImageIndex(Integer, TIndexMappingProc) {
    Pending("DoGetTitleImageIndex");
}
void TCustomCoolGrid::MapImage(const std::vector<Integer>&, const AnsiString&) {
    Pending("MapImage");
}
bool TCustomCoolGrid::IncrSearchVisible() {
    Pending("IncrSearchVisible");
}
void TCustomCoolGrid::SearchMouseUp(TObject*, TMouseButton, TShiftState, Integer, Integer) {
    Pending("SearchMouseUp");
}
void TCustomCoolGrid::ShowSearch(TGridColumn*, bool) {
    Pending("ShowSearch");
}
void TCustomCoolGrid::HideSearch() {
    Pending("HideSearch");
}
TGridColumn* TCustomCoolGrid::GetSearchingColumn() {
    Pending("GetSearchingColumn");
}
bool TCustomCoolGrid::GridButtonDisabled(TGridButton) {
    Pending("GridButtonDisabled");
}
void TCustomCoolGrid::SetDisabledGridButtons(TGridButtons) {
    Pending("SetDisabledGridButtons");
}
Integer TCustomCoolGrid::GridButtonImage(TGridButton) {
    Pending("GridButtonImage");
}
void TCustomCoolGrid::HandleGridButton(TGridButton) {
    Pending("HandleGridButton");
}
bool TCustomCoolGrid::TrackButton(TGridButton, bool) {
    Pending("TrackButton");
}
void TCustomCoolGrid::UpdateButtons(bool) {
    Pending("UpdateButtons");
}
void TCustomCoolGrid::UpdateNavButtons(bool) {
    Pending("UpdateNavButtons");
}
void TCustomCoolGrid::HandleButton(TGridButton) {
    Pending("HandleButton");
}
void TCustomCoolGrid::PickColumnClick(TObject*) {
    Pending("PickColumnClick");
}
void TCustomCoolGrid::CheckToolButtons(TGridToolKinds) {
    Pending("CheckToolButtons");
}
void TCustomCoolGrid::InsertToolButton(TGridToolButton*) {
    Pending("InsertToolButton");
}
void TCustomCoolGrid::RemoveToolButton(TGridToolButton*) {
    Pending("RemoveToolButton");
}
void TCustomCoolGrid::ArrangeToolButtons() {
    Pending("ArrangeToolButtons");
}
void TCustomCoolGrid::AlignToolButtons() {
    Pending("AlignToolButtons");
}
void TCustomCoolGrid::AjustToolButton(TGridToolButton*, Integer, Integer) {
    Pending("AjustToolButton");
}
void TCustomCoolGrid::CreateParams(TCreateParams&) {
    Pending("CreateParams");
}
void TCustomCoolGrid::CreateWnd() {
    Pending("CreateWnd");
}
void TCustomCoolGrid::PaintWindow(HDC) {
    Pending("PaintWindow");
}
void TCustomCoolGrid::MouseDown(TMouseButton, TShiftState, int, int) {
    Pending("MouseDown");
}
void TCustomCoolGrid::MouseMove(TShiftState, int, int) {
    Pending("MouseMove");
}
void TCustomCoolGrid::MouseUp(TMouseButton, TShiftState, int, int) {
    Pending("MouseUp");
}
void TCustomCoolGrid::KeyDown(Word&, TShiftState) {
    Pending("KeyDown");
}
void TCustomCoolGrid::KeyUp(Word&, TShiftState) {
    Pending("KeyUp");
}
void TCustomCoolGrid::ChangeScale(int, int) {
    Pending("ChangeScale");
}
void TCustomCoolGrid::WMEraseBkgnd(TMessage&) {
    Pending("WMEraseBkgnd");
}
void TCustomCoolGrid::WMSize(TMessage&) {
    Pending("WMSize");
}
void TCustomCoolGrid::WMWindowPosChanged(TMessage&) {
    Pending("WMWindowPosChanged");
}
void TCustomCoolGrid::WMHScroll(TMessage&) {
    Pending("WMHScroll");
}
void TCustomCoolGrid::WMVScroll(TMessage&) {
    Pending("WMVScroll");
}
void TCustomCoolGrid::WMSetFocus(TMessage&) {
    Pending("WMSetFocus");
}
void TCustomCoolGrid::WMKillFocus(TMessage&) {
    Pending("WMKillFocus");
}
void TCustomCoolGrid::CMExit(TMessage&) {
    Pending("CMExit");
}
void TCustomCoolGrid::CMChangeIndicatorSize(TMessage&) {
    Pending("CMChangeIndicatorSize");
}
void TCustomCoolGrid::CMDeferLayout(TMessage&) {
    Pending("CMDeferLayout");
}
void TCustomCoolGrid::WMTimer(TMessage&) {
    Pending("WMTimer");
}
void TCustomCoolGrid::WMCommand(TMessage&) {
    Pending("WMCommand");
}
void TCustomCoolGrid::WMMeasureItem(TMessage&) {
    Pending("WMMeasureItem");
}
void TCustomCoolGrid::WMDrawItem(TMessage&) {
    Pending("WMDrawItem");
}
void TCustomCoolGrid::WMChar(TMessage&) {
    Pending("WMChar");
}
void TCustomCoolGrid::WMGetDlgCode(TMessage&) {
    Pending("WMGetDlgCode");
}
void TCustomCoolGrid::WMNCHitTest(TMessage&) {
    Pending("WMNCHitTest");
}
void TCustomCoolGrid::WMSetCursor(TMessage&) {
    Pending("WMSetCursor");
}
void TCustomCoolGrid::WMLButtonDown(TMessage&) {
    Pending("WMLButtonDown");
}
void TCustomCoolGrid::WMLButtonDblClk(TMessage&) {
    Pending("WMLButtonDblClk");
}
void TCustomCoolGrid::WMRButtonUp(TMessage&) {
    Pending("WMRButtonUp");
}
void TCustomCoolGrid::CMFontChanged(TMessage&) {
    Pending("CMFontChanged");
}
void TCustomCoolGrid::CNKeyDown(TMessage&) {
    Pending("CNKeyDown");
}
void TCustomCoolGrid::CMControlListChange(TMessage&) {
    Pending("CMControlListChange");
}
void TCustomCoolGrid::CMDesignHitTest(TMessage&) {
    Pending("CMDesignHitTest");
}
void TCustomCoolGrid::CMCancelMode(TMessage&) {
    Pending("CMCancelMode");
}
void TCustomCoolGrid::WMDestroy(TMessage&) {
    Pending("WMDestroy");
}

// ---- dimensions ----
Integer TGridDimensions::IndicatorSize() const {
    PendingOf("TGridDimensions", "IndicatorSize");
}
void TGridDimensions::SetIndicatorSize(Integer) {
    PendingOf("TGridDimensions", "SetIndicatorSize");
}
bool TGridDimensions::IndicatorAutoSize() const {
    PendingOf("TGridDimensions", "IndicatorAutoSize");
}
void TGridDimensions::SetIndicatorAutoSize(bool) {
    PendingOf("TGridDimensions", "SetIndicatorAutoSize");
}
Integer TGridDimensions::TitleSize() const {
    PendingOf("TGridDimensions", "TitleSize");
}
void TGridDimensions::SetTitleSize(Integer) {
    PendingOf("TGridDimensions", "SetTitleSize");
}
Integer TGridDimensions::BottomTitleSize() const {
    PendingOf("TGridDimensions", "BottomTitleSize");
}
void TGridDimensions::SetBottomTitleSize(Integer) {
    PendingOf("TGridDimensions", "SetBottomTitleSize");
}
Integer TGridDimensions::MarkerSize() const {
    PendingOf("TGridDimensions", "MarkerSize");
}
void TGridDimensions::SetMarkerSize(Integer) {
    PendingOf("TGridDimensions", "SetMarkerSize");
}
Integer TGridDimensions::RowHeight() const {
    PendingOf("TGridDimensions", "RowHeight");
}
void TGridDimensions::SetRowHeight(Integer) {
    PendingOf("TGridDimensions", "SetRowHeight");
}
Integer TGridDimensions::ButtonSize() const {
    PendingOf("TGridDimensions", "ButtonSize");
}
void TGridDimensions::SetButtonSize(Integer) {
    PendingOf("TGridDimensions", "SetButtonSize");
}
Integer TGridDimensions::FooterSize() const {
    PendingOf("TGridDimensions", "FooterSize");
}
void TGridDimensions::SetFooterSize(Integer) {
    PendingOf("TGridDimensions", "SetFooterSize");
}
void TGridDimensions::SetMinTitleSize(Integer) {
    PendingOf("TGridDimensions", "SetMinTitleSize");
}
void TGridDimensions::SetMinIndicatorSize(Integer) {
    PendingOf("TGridDimensions", "SetMinIndicatorSize");
}
Integer TGridDimensions::MaxTitleSize() const {
    PendingOf("TGridDimensions", "MaxTitleSize");
}
Integer TGridDimensions::MaxIndicatorSize() const {
    PendingOf("TGridDimensions", "MaxIndicatorSize");
}
Integer TGridDimensions::GetBestIndicatorSize() const {
    PendingOf("TGridDimensions", "GetBestIndicatorSize");
}
TPersistent* TGridDimensions::GetOwner() const {
    return grid_;
}
const TPropTable& TGridDimensions::StaticPropTable() {
    static const TPropTable t{&TPersistent::StaticPropTable(), {}};
    return t;
}

// ---- data link ----
void TGridDataLink::Modified() {
    PendingOf("TGridDataLink", "Modified");
}
void TGridDataLink::Reset() {
    PendingOf("TGridDataLink", "Reset");
}
bool TGridDataLink::AddMapping(const AnsiString&) {
    PendingOf("TGridDataLink", "AddMapping");
}
void TGridDataLink::ClearMapping() {
    PendingOf("TGridDataLink", "ClearMapping");
}
TField* TGridDataLink::GetMappedField(Integer) const {
    PendingOf("TGridDataLink", "GetMappedField");
}
void TGridDataLink::ActiveChanged() {
    PendingOf("TGridDataLink", "ActiveChanged");
}
void TGridDataLink::DataSetChanged() {
    PendingOf("TGridDataLink", "DataSetChanged");
}
void TGridDataLink::DataSetScrolled(Integer) {
    PendingOf("TGridDataLink", "DataSetScrolled");
}
void TGridDataLink::LayoutChanged() {
    PendingOf("TGridDataLink", "LayoutChanged");
}
void TGridDataLink::FocusControl(TField**) {
    PendingOf("TGridDataLink", "FocusControl");
}
void TGridDataLink::EditingChanged() {
    PendingOf("TGridDataLink", "EditingChanged");
}
void TGridDataLink::RecordChanged(TField*) {
    PendingOf("TGridDataLink", "RecordChanged");
}
void TGridDataLink::UpdateData() {
    PendingOf("TGridDataLink", "UpdateData");
}
