// Members of the grid whose work comes with later issues: each raises ENotImplemented with
// its name until then.
#include "data/zvDBUtils.h"
#include "grid/CoolGrid.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/ScopeExit.h"

namespace {
[[noreturn]] void Pending(const char* Member) {
    throw ENotImplemented(AnsiString("TCustomCoolGrid::") + Member);
}
}  // namespace

void TCustomCoolGrid::PlaneLinkActive(bool) {
    Pending("PlaneLinkActive");
}
void TCustomCoolGrid::BookmarkTrigger() {
    Pending("BookmarkTrigger");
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
    // Only a visible editor window has anything to repaint.
    if (!editor_) return;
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
void TCustomCoolGrid::CheckFieldValues(bool Force) {
    TDataSet* ds = GetActiveDataSet();
    if (ds && ds->State() == dsInsert && !Force) return;
    fieldValues_->Clear();
    // Copying values on insert (goDuplicateOnInsert) comes with the editing work.
    if (ds && ds->Active() && GetActiveColumns()->GetCount() > 0 &&
        options_.Contains(goDuplicateOnInsert))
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
void TCustomCoolGrid::Rotate(bool Value) {
    // Leaving a rotated view that is not shown changes nothing.
    if (!Value && !planeView_) return;
    Pending("Rotate");
}
void TCustomCoolGrid::DoneViewInfo() {
    if (rotationLock_ > 0) return;
    ++rotationLock_;
    TScopeExit lower([this] { --rotationLock_; });
    FreeViewInfo();
}
void TCustomCoolGrid::FreeViewInfo() {
    Rotate(false);
    // The card objects are made by the first rotation; none exist before it.
    if (planeView_) Pending("FreeViewInfo");
}
void TCustomCoolGrid::ResetPlaneView() {
    Pending("ResetPlaneView");
}
void TCustomCoolGrid::UpdateDataList(bool) {
    Pending("UpdateDataList");
}
void TCustomCoolGrid::CheckCardSet() {
    // The card set exists only in the rotated view.
    if (!planeView_) return;
    Pending("CheckCardSet");
}
void TCustomCoolGrid::FilterPlaneSet(TDataSet*, bool&) {
    Pending("FilterPlaneSet");
}
void TCustomCoolGrid::HandleGridButton(TGridButton) {
    Pending("HandleGridButton");
}
bool TCustomCoolGrid::TrackButton(TGridButton, bool) {
    Pending("TrackButton");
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
    if (innerToolButtons_->Count() == 0) return;
    Pending("ArrangeToolButtons");
}
void TCustomCoolGrid::AlignToolButtons() {
    if (innerToolButtons_->Count() == 0) return;
    Pending("AlignToolButtons");
}
void TCustomCoolGrid::AjustToolButton(TGridToolButton*, Integer, Integer) {
    Pending("AjustToolButton");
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
void TCustomCoolGrid::WMHScroll(TMessage&) {
    Pending("WMHScroll");
}
void TCustomCoolGrid::WMVScroll(TMessage&) {
    Pending("WMVScroll");
}
void TCustomCoolGrid::CMExit(TMessage&) {
    Pending("CMExit");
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
void TCustomCoolGrid::CNKeyDown(TMessage&) {
    Pending("CNKeyDown");
}
void TCustomCoolGrid::CMDesignHitTest(TMessage&) {
    Pending("CMDesignHitTest");
}
void TCustomCoolGrid::CMCancelMode(TMessage&) {
    Pending("CMCancelMode");
}
