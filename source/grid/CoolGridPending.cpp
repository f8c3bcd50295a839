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
HWND TCustomCoolGrid::SearchBoxWindow() {
    Pending("SearchBoxWindow");
}
void TCustomCoolGrid::HideSearch() {
    if (!searchBox_) return;
    Pending("HideSearch");
}
TGridColumn* TCustomCoolGrid::GetSearchingColumn() {
    Pending("GetSearchingColumn");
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
