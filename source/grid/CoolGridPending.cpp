// Members of the grid whose work comes with later issues: each raises ENotImplemented with
// its name until then.
#include "data/zvDBUtils.h"
#include "grid/CoolGrid.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/ScopeExit.h"

namespace {
// Raising keeps an early call to these grid members from passing silently as done. The two layout
// members leave quietly while the grid has no tool buttons, so a layout pass may call them on such
// a grid.
[[noreturn]] void Pending(const char* Member) {
    throw ENotImplemented(AnsiString("TCustomCoolGrid::") + Member);
}
}  // namespace
void TCustomCoolGrid::PlaneLinkActive(bool) {
    Pending("PlaneLinkActive");
}
HWND TCustomCoolGrid::SearchBoxWindow() {
    Pending("SearchBoxWindow");
}
void TCustomCoolGrid::InsertToolButton(TGridToolButton*) {
    Pending("InsertToolButton");
}
void TCustomCoolGrid::RemoveToolButton(TGridToolButton*) {
    Pending("RemoveToolButton");
}
void TCustomCoolGrid::ArrangeToolButtons() {
    // The raise is reached only when there is a button to place.
    if (innerToolButtons_->Count() == 0) return;
    Pending("ArrangeToolButtons");
}
void TCustomCoolGrid::AlignToolButtons() {
    // Same guard as in ArrangeToolButtons: an empty list has nothing to align.
    if (innerToolButtons_->Count() == 0) return;
    Pending("AlignToolButtons");
}
void TCustomCoolGrid::AjustToolButton(TGridToolButton*, Integer, Integer) {
    Pending("AjustToolButton");
}
