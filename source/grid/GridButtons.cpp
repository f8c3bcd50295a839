// The grid's own buttons: tracking a press, the column-scroll buttons with their pick menu
// of the columns scrolled out of view, and the navigator's actions on the dataset.
#include "controls/ExtMenu.h"
#include "grid/CoolGrid.h"
#include "grid/GridShared.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/ScopeExit.h"

using CoolGrid::TButtonState;

namespace {
// One menu is shared by the grids and built on first use. It has no owner, so GridPickMenu_Done
// must free it; the pointer reset there lets a later request build a new one.
TPopupMenu* pickMenu = nullptr;
}  // namespace

TPopupMenu* TCustomCoolGrid::ColumnPickMenu() {
    if (!pickMenu) pickMenu = new TPopupMenu(nullptr);
    return pickMenu;
}

void GridPickMenu_Done() {
    delete pickMenu;
    pickMenu = nullptr;
}

void TCustomCoolGrid::HandleGridButton(TGridButton Button) {
    if (!GridButtonDisabled(Button)) HandleButton(Button);
}

// A click is reported only when a release finds the button still in bsPressed, so a release
// without a press before it returns false. gbNone is rejected before it can index the Buttons
// array.
bool TCustomCoolGrid::TrackButton(TGridButton Button, bool Pressed) {
    trackedButton_ = Button;
    if (Button == gbNone || GridButtonDisabled(Button)) return false;
    TGridButtonInfo& info = drawInfo_.Buttons[Integer(Button)];
    const bool click = !Pressed && info.State == TButtonState::bsPressed;
    info.State = Pressed ? TButtonState::bsPressed : TButtonState::bsNormal;
    InvalidateButton(Button);
    return click;
}

void TCustomCoolGrid::HandleButton(TGridButton Button) {
    TCoolGridColumns* cols = GetActiveColumns();
    if (Button == gbPriorColumns || Button == gbNextColumns) {
        // The list runs outward from the edge of the drawn range. With columns 3 to 7 of 10 drawn,
        // the prior button lists 2, 1, 0 and the next button lists 8, 9.
        const Integer from =
            Button == gbPriorColumns ? drawInfo_.FirstDrawnIndex - 1 : drawInfo_.LastDrawnIndex + 1;
        const Integer to = Button == gbPriorColumns ? 0 : cols->GetCount() - 1;
        TPopupMenu* menu = ColumnPickMenu();
        TMenuItem* items = menu->Items();
        // The items of the previous press go first. Delete takes an item by position, so its
        // pointer is fetched beforehand and freed afterwards.
        while (items->Count() > 0) {
            TMenuItem* i = items->Items(items->Count() - 1);
            items->Delete(items->Count() - 1);
            delete i;
        }
        const Integer step = from <= to ? 1 : -1;
        for (Integer i = from; ColIsValid(i) && (step > 0 ? i <= to : i >= to); i += step) {
            TGridColumn* c = cols->GetColumn(i);
            if (c->GetHidden() || c->GetFixed()) continue;
            // The image index and the list below it must be chosen by the same condition: 5 is an
            // index into the grid's own menu images, not into recordImages_.
            const Integer image =
                c->Title()->ImageIndex() >= 0 && recordImages_ ? c->Title()->ImageIndex() : 5;
            HIMAGELIST list = c->Title()->ImageIndex() >= 0 && recordImages_
                                  ? recordImages_->Handle()
                                  : GridImages[giMenu].Handle;
            TImageMenuItem* item = GridMenuItem(ColumnCaption(c), image, i, list, scNone);
            item->OnClick = [this](TObject* Sender) { PickColumnClick(Sender); };
            items->Add(item);
        }
        items->RebuildHandle();
        UpdateMenuItem(items, nullptr);
        pickMenuActive_ = true;
        titleMenuActive_ = false;
        const TRect& r = drawInfo_.Buttons[Integer(Button)].Rect;
        const TPoint p = ClientToScreen(TPoint{r.Left, r.Bottom});
        // Without TPM_RETURNCMD the choice reaches the grid's window as a command message, so
        // pickMenuActive_ has to be set before this call and is cleared only in PickColumnClick.
        TrackPopupMenu(items->Handle(), TPM_LEFTALIGN | TPM_LEFTBUTTON, p.X, p.Y, 0, Handle(),
                       nullptr);
        return;
    }
    TDataSet* ds = GetActiveDataSet();
    if (!ds || !ds->Active()) return;
    switch (Button) {
        case gbNavFirst:
            ds->First();
            break;
        case gbNavPrior:
            ds->Prior();
            break;
        case gbNavNext:
            ds->Next();
            break;
        case gbNavLast:
            ds->Last();
            break;
        case gbNavInsert:
            if (ds->CanModify() && CanModify(mfInsert)) ds->Insert();
            break;
        case gbNavDelete:
            // The question comes after the checks, so the user is not asked about a record that
            // cannot be deleted. A true result from OnKeyMission replaces the deletion.
            if (!ds->CanModify() || ds->IsEmpty() || !CanModify(mfDelete)) break;
            if (options_.Contains(goConfirmDelete) && !DeletePrompt("Удалить текущую запись?"))
                break;
            if (OnKeyMission && OnKeyMission(this, kmDelete)) break;
            ds->Delete();
            break;
        case gbNavPost:
            if (dsEditModes.Contains(ds->State())) ds->Post();
            break;
        case gbNavCancel:
            ds->Cancel();
            break;
        case gbNavRefresh:
            ds->Refresh();
            break;
        default:
            break;
    }
}

void TCustomCoolGrid::PickColumnClick(TObject* Sender) {
    TScopeExit clear([this] { pickMenuActive_ = false; });
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item) return;
    // The selection is pulled into the drawn range before the move: with columns 3 to 7 drawn, a
    // selection of 1 becomes 3.
    selectedIndex_ = ClampInto(selectedIndex_, drawInfo_.FirstDrawnIndex, drawInfo_.LastDrawnIndex);
    MoveColRow(Integer(item->DesignInfo()), currentRow_, false);
}
