// The states and images of the grid's own buttons: the two column-scroll buttons and the
// navigator, as the painting and the layout pass need them.
#include "grid/CoolGrid.h"
#include "platform/db/DataSet.h"
#include "platform/os/MessageLoop.h"

namespace {

using CoolGrid::TButtonState;

// Image indexes by button and state (normal, pressed, disabled).
constexpr Integer ButtonImageTable[12][3] = {
    {-1, -1, -1}, {0, 1, 2},    {3, 4, 5},    {0, 1, 2},    {3, 4, 5},    {6, 7, 8},
    {9, 10, 11},  {12, 13, 14}, {15, 16, 17}, {18, 19, 20}, {21, 22, 23}, {24, 25, 26}};

}  // namespace

bool TCustomCoolGrid::GridButtonDisabled(TGridButton Button) {
    return drawInfo_.Buttons[Integer(Button)].State == TButtonState::bsDisabled ||
           disabledGridButtons_.Contains(Button);
}

void TCustomCoolGrid::SetDisabledGridButtons(TGridButtons Value) {
    if (Value == disabledGridButtons_) return;
    disabledGridButtons_ = Value;
    Invalidate();
}

Integer TCustomCoolGrid::GridButtonImage(TGridButton Button) {
    const TButtonState state = disabledGridButtons_.Contains(Button)
                                   ? TButtonState::bsDisabled
                                   : drawInfo_.Buttons[Integer(Button)].State;
    return ButtonImageTable[Integer(Button)][Integer(state)];
}

void TCustomCoolGrid::UpdateButtons(bool Recalc) {
    if (Recalc) CalcDrawInfo();
    TGridDrawInfo& d = drawInfo_;
    TCoolGridColumns* cols = GetActiveColumns();
    auto set = [&](TGridButton B, bool Disabled) {
        TGridButtonInfo& info = d.Buttons[Integer(B)];
        TButtonState s = Disabled                                ? TButtonState::bsDisabled
                         : info.State == TButtonState::bsPressed ? TButtonState::bsPressed
                                                                 : TButtonState::bsNormal;
        if (s == info.State) return;
        info.State = s;
        InvalidateButton(B);
    };
    // Prior columns: some shown, non-fixed column lies before the first drawn one.
    const Integer first = d.FirstDrawnIndex >= 0 ? d.FirstDrawnIndex : leftCol_;
    bool before = false;
    for (Integer i = 0; i < first && i < cols->GetCount(); ++i)
        if (!cols->GetColumn(i)->GetHidden() && !cols->GetColumn(i)->GetFixed()) before = true;
    set(gbPriorColumns, planeView_ || !before);
    // Next columns: the last drawn one is not the last shown one, or it is clipped.
    bool after = false;
    if (d.LastDrawnIndex >= 0 && VisibleColumns() > 1) {
        TGridColumn* last = cols->GetColumn(d.LastDrawnIndex);
        after = d.LastDrawnIndex < LastVisibleColumnIndex() ||
                last->DrawnRect.Right - last->DrawnRect.Left + 1 < last->Width() - 2;
    }
    set(gbNextColumns, planeView_ || !after);
    UpdateLeftRightMover();
}

void TCustomCoolGrid::UpdateNavButtons(bool All) {
    // The navigator is laid out and used only with goNavigator.
    if (!options_.Contains(goNavigator)) return;
    TDataSet* ds = GetActiveDataSet();
    const bool active = ds && ds->Active();
    const bool editing =
        active && (ds->State() == dsEdit || ds->State() == dsInsert || ds->State() == dsSetKey);
    auto set = [this](TGridButton B, bool Enabled) {
        drawInfo_.Buttons[Integer(B)].State =
            Enabled ? TButtonState::bsNormal : TButtonState::bsDisabled;
    };
    set(gbNavFirst, active && !ds->Bof());
    set(gbNavPrior, active && !ds->Bof());
    set(gbNavNext, active && !ds->Eof());
    set(gbNavLast, active && !ds->Eof());
    if (!All) return;
    set(gbNavInsert, active && !editing && CanModify(mfInsert));
    set(gbNavDelete, active && !editing && !(ds->Bof() && ds->Eof()) && CanModify(mfDelete));
    set(gbNavPost, editing);
    set(gbNavCancel, editing);
    set(gbNavRefresh, active);
}
