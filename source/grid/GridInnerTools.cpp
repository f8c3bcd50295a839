// The tool buttons inside the grid: a block of ButtonSize squares in the corner above the
// indicator, filled row by row in list order; their order (by the stored Index after
// loading, by a drag at run time); the refresh of tool buttons by kind; and the editing
// button that offers the grid's context menu.
#include <algorithm>
#include <vector>

#include "core/zvUtils.h"
#include "grid/CoolGrid.h"
#include "grid/GridToolButton.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// The component-info bit of a placed button that waits for its repaint (timer 3).
constexpr Integer RepaintMark = 30;
// The block starts this far from the grid's top-left corner.
constexpr Integer BlockOrigin = 3;

TGridToolButton* ToolButtonOf(const TList* List, Integer Index) {
    return static_cast<TGridToolButton*>(List->Items(Index));
}

bool Holds(const TRect& R, const TPoint& P) {
    return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

}  // namespace

void TCustomCoolGrid::CheckToolButtons(TGridToolKinds Kinds) {
    // An inner button is listed with the linked ones too: each is asked once. A button's
    // refresh runs host events, so every button is looked up again before it is asked.
    std::vector<TGridToolButton*> buttons;
    for (const TList* list : {innerToolButtons_.get(), linkedToolButtons_.get()})
        for (Integer i = 0; i < list->Count(); ++i) {
            TGridToolButton* b = ToolButtonOf(list, i);
            if (std::find(buttons.begin(), buttons.end(), b) == buttons.end()) buttons.push_back(b);
        }
    for (TGridToolButton* b : buttons) {
        if (innerToolButtons_->IndexOf(b) < 0 && linkedToolButtons_->IndexOf(b) < 0) continue;
        if (Kinds.Contains(b->ToolKind())) b->Implement();
    }
}

bool TCustomCoolGrid::ToolButtonListChange(TMessage& Message) {
    auto* button = dynamic_cast<TGridToolButton*>(reinterpret_cast<TControl*>(Message.WParam));
    if (!button) return false;
    if (Message.LParam)
        InsertToolButton(button);
    else
        RemoveToolButton(button);
    return true;
}

void TCustomCoolGrid::DetachToolButtons() {
    // Told later by the free notification, a button would reach a grid that is only a
    // component by then; it is let go now, and the lists are emptied.
    for (TList* list : {innerToolButtons_.get(), linkedToolButtons_.get()}) {
        for (Integer i = 0; i < list->Count(); ++i) {
            TGridToolButton* b = ToolButtonOf(list, i);
            if (b->grid_ != this) continue;
            b->grid_ = nullptr;
            RemoveFreeNotification(b);
        }
        list->Clear();
    }
    if (GlobalGridToolButton && GlobalGridToolButton->Parent() == this) {
        if (GlobalGridToolButton->grid_ == this) {
            GlobalGridToolButton->grid_ = nullptr;
            RemoveFreeNotification(GlobalGridToolButton);
        }
        GlobalGridToolButton->SetParent(nullptr);
    }
}

void TCustomCoolGrid::InsertToolButton(TGridToolButton* Button) {
    if (!Button || innerToolButtons_->IndexOf(Button) >= 0) return;
    // The shared hidden button only visits a grid to show its menu: it serves the grid but
    // takes no place among its buttons.
    if (Button != GlobalGridToolButton) innerToolButtons_->Add(Button);
    Button->SetGrid(this);
    AlignToolButtons();
}

void TCustomCoolGrid::RemoveToolButton(TGridToolButton* Button) {
    if (!Button || innerToolButtons_->IndexOf(Button) < 0) return;
    innerToolButtons_->Remove(Button);
    Button->SetGrid(nullptr);
    AlignToolButtons();
}

void TCustomCoolGrid::ArrangeToolButtons() {
    TList* list = innerToolButtons_.get();
    std::vector<TGridToolButton*> buttons;
    for (Integer i = 0; i < list->Count(); ++i) buttons.push_back(ToolButtonOf(list, i));
    std::stable_sort(buttons.begin(), buttons.end(), [](TGridToolButton* A, TGridToolButton* B) {
        return A->storedIndex_ < B->storedIndex_;
    });
    for (Integer i = 0; i < list->Count(); ++i) list->Put(i, buttons[size_t(i)]);
    AlignToolButtons();
}

void TCustomCoolGrid::AlignToolButtons() {
    TList* list = innerToolButtons_.get();
    if (list->Count() == 0) return;
    CalcDrawInfo();
    const TGridDrawInfo& d = drawInfo_;
    const Integer size = buttonSize_;
    // An indicator narrower than the margin has no room at all (the margin is not mirrored
    // into room on the far side).
    const Integer cols =
        std::max<Integer>(0, d.Indicator.BottomRight.X - d.Indicator.TopLeft.X - 12) / size;
    const Integer rows = planeView_ && !options_.Contains(goShowTitleOnRotation)
                             ? 1
                             : std::abs(d.Title.BottomRight.Y - d.Indicator.TopLeft.Y) / size;
    Integer row = 0, col = 0;
    bool marked = false;
    for (Integer k = 0; k < list->Count(); ++k) {
        TGridToolButton* b = ToolButtonOf(list, k);
        if (!b->OwnVisible() || cols == 0 || row >= rows) {
            b->SetInternalVisible(false);
            continue;
        }
        {
            // Placing the button must not call back into the grid's layout.
            b->grid_ = nullptr;
            TScopeExit restore([this, b] { b->grid_ = this; });
            b->SetBounds(BlockOrigin + col * size, BlockOrigin + row * size, size, size);
        }
        b->SetInternalVisible(true);
        if (b->InplaceControl() || richStyles_.Contains(rsGradient)) {
            SetCompInfo(b, RepaintMark, true);
            marked = true;
        }
        if (++col == cols) {
            col = 0;
            ++row;
        }
    }
    if (marked) StartTimers({3});
}

void TCustomCoolGrid::AjustToolButton(TGridToolButton* Button, Integer X, Integer Y) {
    TList* list = innerToolButtons_.get();
    const Integer from = list->IndexOf(Button);
    if (from < 0) return;
    const Integer half = buttonSize_ / 2;
    const TPoint p{X + half, Y + half};
    if (Holds(Button->BoundsRect(), p)) return;
    // Only a placed button has a square; one the grid hid keeps stale bounds.
    Integer to = -1;
    for (Integer k = 0; k < list->Count() && to < 0; ++k) {
        TGridToolButton* b = ToolButtonOf(list, k);
        if (b->Visible() && Holds(b->BoundsRect(), p)) to = k;
    }
    if (to < 0) to = X < 0 || Y < 0 ? 0 : list->Count() - 1;
    list->Move(from, to);
    AlignToolButtons();
}

void TCustomCoolGrid::RepaintMarkedToolButtons() {
    for (Integer k = 0; k < innerToolButtons_->Count(); ++k) {
        TGridToolButton* b = ToolButtonOf(innerToolButtons_.get(), k);
        if (RemoveCompInfo(b, RepaintMark)) b->Invalidate();
    }
}

bool TCustomCoolGrid::DropEditingMenu(bool AtCursor) {
    for (const TList* list : {innerToolButtons_.get(), linkedToolButtons_.get()})
        for (Integer i = 0; i < list->Count(); ++i)
            if (TGridToolButton* b = ToolButtonOf(list, i); b->ToolKind() == tkEditing) {
                b->DoDropDownMenu(AtCursor);
                return true;
            }
    if (!GlobalGridToolButton) return false;
    GlobalGridToolButton->SetToolKind(tkEditing);
    GlobalGridToolButton->SetParent(this);
    GlobalGridToolButton->SetGrid(this);
    GlobalGridToolButton->DoDropDownMenu(AtCursor);
    return true;
}
