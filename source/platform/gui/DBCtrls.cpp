/*
 * Links a panel of ten buttons and a dataset in both directions. The data link's three event
 * overrides all end in UpdateButtons, which recomputes every Enabled from scratch. Clicks arrive
 * through one lambda per button that calls BtnClick, and that calls the dataset. buttons_, the two
 * string tables and the enable table are indexed by the TNavigateBtn value, so their order must
 * follow the enum.
 */
#include "platform/gui/DBCtrls.h"

#include "platform/db/DataSet.h"
#include "platform/gui/Dialogs.h"

namespace {
const char* const kButtonNames[] = {"First",  "Prior", "Next", "Last",   "Insert",
                                    "Delete", "Edit",  "Post", "Cancel", "Refresh"};
const char* const kHints[] = {"First record",  "Prior record",  "Next record", "Last record",
                              "Insert record", "Delete record", "Edit record", "Post edit",
                              "Cancel edit",   "Refresh data"};
}  // namespace

void TNavDataLink::ActiveChanged() {
    navigator_->UpdateButtons();
}
void TNavDataLink::DataSetChanged() {
    navigator_->UpdateButtons();
}
void TNavDataLink::EditingChanged() {
    navigator_->UpdateButtons();
}

const TPropTable& TDBNavigator::StaticPropTable() {
    using N = TDBNavigator;
    static const TPropTable t{
        &TCustomPanel::StaticPropTable(),
        {PublishedProp<&N::ConfirmDelete, &N::SetConfirmDelete>("ConfirmDelete", 1),
         PublishedProp<&N::DataSource, &N::SetDataSource>("DataSource"),
         PublishedProp<&N::Flat, &N::SetFlat>("Flat", 0)}};
    return t;
}

TDBNavigator::TDBNavigator(TComponent* AOwner)
    : TCustomPanel(AOwner), dataLink_(std::make_unique<TNavDataLink>(this)) {
    SetBevelOuter(bvNone);
    SetCaption("");
    for (int i = 0; i < 10; ++i) {
        auto* b = new TNavButton(this);
        b->SetIndex(TNavigateBtn(i));
        b->SetName(AnsiString(kButtonNames[i]));
        b->SetHint(kHints[i]);
        b->SetParent(this);
        // Captures i by value, so each button keeps its own index after the loop.
        b->OnClick = [this, i](TObject*) { BtnClick(TNavigateBtn(i)); };
        buttons_[size_t(i)] = b;
    }
    SetBounds(0, 0, 241, 25);
    UpdateButtons();
}

TDBNavigator::~TDBNavigator() {
    // Detached while the whole navigator still exists: the link's events call UpdateButtons, and
    // buttons_, declared after dataLink_, would be destroyed before the link.
    dataLink_->SetDataSource(nullptr);
}

void TDBNavigator::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomPanel::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (dataLink_ && AComponent == dataLink_->DataSource()) SetDataSource(nullptr);
    // Clears the slot of a button being removed, so later updates and layouts skip it instead of
    // using a dangling pointer.
    for (auto& b : buttons_)
        if (AComponent == b) b = nullptr;
}

void TDBNavigator::SetDataSource(TDataSource* v) {
    if (TDataSource* old = dataLink_->DataSource()) old->RemoveFreeNotification(this);
    dataLink_->SetDataSource(v);
    if (v) v->FreeNotification(this);
    UpdateButtons();
}

void TDBNavigator::SetVisibleButtons(TNavButtonSet v) {
    visible_ = v;
    for (int i = 0; i < 10; ++i)
        if (buttons_[size_t(i)]) buttons_[size_t(i)]->SetVisible(v.Contains(TNavigateBtn(i)));
    LayoutButtons();
}

void TDBNavigator::SetFlat(bool v) {
    flat_ = v;
    for (TNavButton* b : buttons_)
        if (b) b->SetFlat(v);
}

void TDBNavigator::Resize() {
    TCustomPanel::Resize();
    LayoutButtons();
}

// Shares the width equally among the visible buttons, from the left in index order. The division
// rounds down: 241 pixels for ten buttons gives 24 each and leaves 1 free at the right. With none
// visible it returns before dividing by zero.
void TDBNavigator::LayoutButtons() {
    int n = 0;
    for (TNavButton* b : buttons_)
        if (b && b->Visible()) ++n;
    if (!n) return;
    int w = Width() / n, x = 0;
    for (TNavButton* b : buttons_) {
        if (!b || !b->Visible()) continue;
        b->SetBounds(x, 0, w, Height());
        x += w;
    }
}

// Button's index must be set beforehand, since it selects the slot; a new button has nbFirst. The
// copied OnClick keeps the clicks going to BtnClick with the same index.
void TDBNavigator::ReplaceButton(TNavButton* Button) {
    size_t i = size_t(Button->Index());
    TNavButton* old = buttons_[i];
    // Stored before the old button is deleted, so the old one's removal notification matches no
    // slot and leaves the new one in place.
    buttons_[i] = Button;
    if (old) {
        Button->SetParent(old->Parent());
        Button->SetBounds(old->Left(), old->Top(), old->Width(), old->Height());
        Button->SetGlyph(old->Glyph());
        Button->SetNumGlyphs(old->NumGlyphs());
        Button->SetFlat(old->Flat());
        Button->SetVisible(old->Visible());
        Button->SetEnabled(old->Enabled());
        Button->SetHint(old->Hint());
        Button->OnClick = old->OnClick;
        Button->OnMouseDown = old->OnMouseDown;
        // Saved before the delete and given after it, so the two buttons do not bear one name at
        // once.
        AnsiString name = old->Name();
        delete old;
        Button->SetName(name);
    }
}

// bof and eof together mean an empty dataset, with nothing to delete. On the first of several
// records of a modifiable dataset not being edited, First, Prior, Post and Cancel are off and the
// other six on.
void TDBNavigator::UpdateButtons() {
    TDataSet* ds = dataLink_->Active() ? dataLink_->DataSet() : nullptr;
    bool open = ds != nullptr, bof = open && ds->Bof(), eof = open && ds->Eof();
    bool canModify = open && ds->CanModify();
    bool editing = open && dataLink_->Editing();
    bool enable[10] = {open && !bof,
                       open && !bof,
                       open && !eof,
                       open && !eof,
                       canModify,
                       canModify && !(bof && eof),
                       canModify && !editing,
                       editing,
                       editing,
                       open};
    for (int i = 0; i < 10; ++i)
        if (buttons_[size_t(i)]) buttons_[size_t(i)]->SetEnabled(enable[i]);
}

// Without an active source both BeforeAction and the action are skipped, but OnClick still runs.
// At design time the action runs without either event. An exception from the dataset's call leaves
// before OnClick.
void TDBNavigator::BtnClick(TNavigateBtn Index) {
    TDataSource* src = DataSource();
    if (src && src->State() != dsInactive) {
        bool designing = ComponentState().Contains(csDesigning);
        if (!designing && BeforeAction) BeforeAction(this, Index);
        TDataSet* ds = src->DataSet();
        switch (Index) {
            case nbFirst:
                ds->First();
                break;
            case nbPrior:
                ds->Prior();
                break;
            case nbNext:
                ds->Next();
                break;
            case nbLast:
                ds->Last();
                break;
            case nbInsert:
                ds->Insert();
                break;
            case nbDelete:
                if (!confirmDelete_ ||
                    MessageDlg("Delete record?", mtConfirmation, {mbOK, mbCancel}, 0) != mrCancel)
                    ds->Delete();
                break;
            case nbEdit:
                ds->Edit();
                break;
            case nbPost:
                ds->Post();
                break;
            case nbCancel:
                ds->Cancel();
                break;
            case nbRefresh:
                ds->Refresh();
                break;
        }
    }
    if (!ComponentState().Contains(csDesigning) && OnClick) OnClick(this, Index);
}
