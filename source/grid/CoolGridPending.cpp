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

void TCustomCoolGrid::SetBackColor(TColor) {
    Pending("SetBackColor");
}
void TCustomCoolGrid::PlaneLinkActive(bool) {
    Pending("PlaneLinkActive");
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
bool TCustomCoolGrid::IsCurrentRecord() {
    Pending("IsCurrentRecord");
}
void TCustomCoolGrid::PostOnKillFocus(TWinControl*) {
    Pending("PostOnKillFocus");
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
void TCustomCoolGrid::CheckCellHint() {
    Pending("CheckCellHint");
}
bool TCustomCoolGrid::CanShowHint(const AnsiString&) {
    Pending("CanShowHint");
}
void TCustomCoolGrid::ReleaseCellHint() {
    // Only a shown hint window has anything to release.
    if (!hintWindow_) return;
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
    // Only a control put in place (SetInplaceControl) is placed; none can be put yet.
}
void TCustomCoolGrid::UpdateLeftRightMover() {
    // Placed only while the mover window exists; it is made with the window messages' work.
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
    if (!searchBox_) return;
    Pending("HideSearch");
}
TGridColumn* TCustomCoolGrid::GetSearchingColumn() {
    Pending("GetSearchingColumn");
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
