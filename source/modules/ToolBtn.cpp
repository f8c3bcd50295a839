/*
 * Implements a button that tracks, animates and applies pending dataset changes, and a button that
 * shares its hover state. Linked data reports changes to DataChange, which copies the pending
 * state into a flag; the flag starts or stops the timer, and each tick advances the picture and
 * counts towards the automatic apply. The menu and the timer both go through ApplyBracketed. The
 * updates menu is shared, so CheckDropDownMenu binds it to one button at a time. Pointers to other
 * components are not owned and rely on free notifications.
 */
#include "modules/ToolBtn.h"

#include "platform/gui/Forms.h"
#include "platform/rtl/ScopeExit.h"

namespace {
// The button whose handlers the shared updates menu holds now: a button that goes takes
// them away, so the menu never calls a freed button.
TDiamondButton* gMenuButton = nullptr;

// Clears two levels, the top items and their direct children, which covers both levels where
// CheckDropDownMenu sets handlers.
void ClearMenuHandlers() {
    if (!UpdatesMenu) return;
    TMenuItem* root = UpdatesMenu->Items();
    for (int i = 0; i < root->Count(); ++i) {
        TMenuItem* item = root->Items(i);
        item->OnClick = nullptr;
        for (int j = 0; j < item->Count(); ++j) item->Items(j)->OnClick = nullptr;
    }
}
}  // namespace

// ---- TDiamondButton

TDiamondButton::TDiamondButton(TComponent* AOwner)
    : TPrjToolButton(AOwner),
      linkedData_(std::make_unique<TLinkedData>(TLinkedDataItem::StaticClass(), this)) {
    // The handler captures this, so the destructor must detach it before the linked data is
    // cleared.
    linkedData_->OnDataChange = [this](TObject* Sender, TField* Field) {
        DataChange(Sender, Field);
    };
    SetDropDownMenu(UpdatesMenu);
}

TDiamondButton::~TDiamondButton() {
    // Another button may have bound the menu since; its handlers must then stay.
    if (gMenuButton == this) {
        ClearMenuHandlers();
        gMenuButton = nullptr;
    }
    DoneTimer(AnimationTimer);
    // Detached before Clear, so that a change reported while clearing cannot reach DataChange and
    // start the timer on a button being destroyed.
    linkedData_->OnDataChange = nullptr;
    linkedData_->Clear();
    if (queryManager_) queryManager_->RemoveFreeNotification(this);
}

bool TDiamondButton::UpdatesPending() const {
    return pendingFlag_ || linkedData_->UpdatesPending();
}

void TDiamondButton::SetUpdatesPending(bool Value) {
    // DataChange comes here with true for later changes too. Returning early keeps the picture
    // running and lets the time-out count from the first pending change, not from the last.
    if (Value == pendingFlag_) return;
    pendingFlag_ = Value;
    frame_ = 1;
    ticks_ = 0;
    autoFailed_ = false;
    if (Value)
        InitTimer(AnimationTimer, 100);
    else
        DoneTimer(AnimationTimer);
    Invalidate();
}

void TDiamondButton::DataChange(TObject*, TField* Field) {
    // A call that names a field is ignored; only calls without one update the pending state.
    if (Field) return;
    // After a failed automatic apply the flag is still true, so SetUpdatesPending below would
    // return early. The restart therefore has to be done here.
    if (autoFailed_ && linkedData_->UpdatesPending() && pendingFlag_) {
        // A new change after a failed automatic apply: the animation and the time-out start
        // again.
        autoFailed_ = false;
        frame_ = 1;
        ticks_ = 0;
        InitTimer(AnimationTimer, 100);
    }
    SetUpdatesPending(linkedData_->UpdatesPending());
    Invalidate();
}

void TDiamondButton::AddDataSet(TDataSet* DataSet) {
    linkedData_->AddDataSet(DataSet);
}

// The order is begin, send, end, commit. If EndUpdates answers false, the caches are not committed
// and nothing is raised, so callers must read the pending state again.
bool TDiamondButton::ApplyBracketed() {
    TQueryManager* qm = queryManager_;
    if (qm) qm->BeginUpdates();
    try {
        linkedData_->ApplyUpdates();
    } catch (...) {
        // What was sent inside the bracket goes back with it.
        if (qm) {
            // The error is marked before the bracket is closed, because EndUpdates decides the
            // outcome.
            qm->SetUpdateError(true);
            qm->EndUpdates();
        }
        throw;
    }
    const bool ok = qm ? qm->EndUpdates() : false;
    // The caches are committed once the server has what they held.
    if (!qm || ok) linkedData_->CommitUpdates();
    return ok;
}

// Stops the timer so that the failed image stays. The pending flag is left alone, since the
// changes are still there.
void TDiamondButton::Failed() {
    DoneTimer(AnimationTimer);
    frame_ = FailedFrame;
    Invalidate();
}

void TDiamondButton::ApplyUpdates() {
    // Runs outside the try block: an exception raised here stops the operation before anything is
    // sent, and AfterOperation is not called.
    if (BeforeOperation) BeforeOperation(this, uoApplyUpdates);
    autoFailed_ = false;
    bool ok = false;
    try {
        ok = ApplyBracketed();
    } catch (...) {
        if (AfterOperation) AfterOperation(this, uoApplyUpdates, false);
        Failed();
        throw;
    }
    if (AfterOperation) AfterOperation(this, uoApplyUpdates, ok);
    // Read back instead of assumed false, since a bracket that did not commit leaves changes
    // pending.
    SetUpdatesPending(linkedData_->UpdatesPending());
}

void TDiamondButton::CancelUpdates() {
    if (BeforeOperation) BeforeOperation(this, uoCancelUpdates);
    autoFailed_ = false;
    // Runs when the method is left, so on success AfterOperation already sees the new pending
    // state.
    TScopeExit after([this] {
        if (AfterOperation) AfterOperation(this, uoCancelUpdates, false);
    });
    linkedData_->CancelUpdates();
    SetUpdatesPending(linkedData_->UpdatesPending());
}

bool TDiamondButton::CheckImageSettings(HIMAGELIST& Images, Integer& Index, Integer& ImageHeight,
                                        Integer& ImageWidth) {
    const TImageDrawInfo& d = DBToolsImages[dtiDiamonds];
    Images = d.Handle;
    ImageWidth = d.Width;
    ImageHeight = d.Height;
    // Image 0 is the idle one, 1 to 14 are the animation and 15 is the failed image.
    Index = UpdatesPending() ? frame_ : 0;
    return true;
}

void TDiamondButton::HandleTimer(Integer Id) {
    if (Id != AnimationTimer) {
        TPrjToolButton::HandleTimer(Id);
        return;
    }
    // A tick that arrives after a failure must not replace the failed image.
    if (frame_ == FailedFrame) return;
    // Wraps from 14 to 1, so the animation never shows the idle or the failed image.
    frame_ = frame_ >= 14 ? 1 : frame_ + 1;
    Invalidate();
    ++ticks_;
    // Ticks come every 100 ms and the limit must be exceeded: a time-out of 50 applies on tick 51,
    // about 5.1 seconds after the start. Zero or less turns the automatic apply off.
    if (updatesTimeOut_ > 0 && ticks_ > updatesTimeOut_ && !autoFailed_ &&
        linkedData_->UpdatesPending()) {
        try {
            // Unlike the menu's ApplyUpdates, this path does not call BeforeOperation or
            // AfterOperation.
            ApplyBracketed();
            SetUpdatesPending(linkedData_->UpdatesPending());
        } catch (const Exception& e) {
            // Shown once; the changes stay pending until the user acts or a new one arrives.
            autoFailed_ = true;
            Failed();
            if (Application) Application->HandleException(this, e);
        }
    }
}

void TDiamondButton::CheckDropDownMenu() {
    if (!UpdatesMenu || DropDownMenu() != UpdatesMenu) return;
    TMenuItem* root = UpdatesMenu->Items();
    // Items are found by position and the highest index used below is 5, so a shorter menu is left
    // untouched.
    if (root->Count() < 6) return;
    const bool pending = UpdatesPending();
    // Recorded with the binding, so that the destructor knows these handlers are its own.
    gMenuButton = this;
    root->Items(0)->SetEnabled(pending);
    root->Items(0)->OnClick = [this](TObject*) { ApplyUpdates(); };
    root->Items(1)->SetEnabled(pending);
    root->Items(1)->OnClick = [this](TObject*) { CancelUpdates(); };
    root->Items(2)->SetVisible(false);
    root->Items(3)->SetVisible(false);
    TMenuItem* crash = root->Items(5);
    for (int i = 0; i < crash->Count(); ++i) {
        TMenuItem* item = crash->Items(i);
        const LongInt code = item->DesignInfo();
        if (code == 10) item->SetEnabled(bool(OnCrashSave));
        if (code == 11) item->SetEnabled(bool(OnCrashLoad));
        // The item's code is read from the sender and the event is tested again at the click,
        // because the event may have been cleared since the menu was prepared.
        item->OnClick = [this](TObject* Sender) {
            const LongInt c = static_cast<TMenuItem*>(Sender)->DesignInfo();
            if (c == 10 && OnCrashSave) OnCrashSave(this);
            if (c == 11 && OnCrashLoad) OnCrashLoad(this);
        };
    }
}

void TDiamondButton::SetQueryManager(TQueryManager* Value) {
    if (Value == queryManager_) return;
    if (queryManager_) queryManager_->RemoveFreeNotification(this);
    queryManager_ = Value;
    if (queryManager_) queryManager_->FreeNotification(this);
}

void TDiamondButton::Notification(TComponent* AComponent, TOperation Operation) {
    TPrjToolButton::Notification(AComponent, Operation);
    // The manager went first: forgetting it keeps the destructor and the next apply from using a
    // freed object.
    if (Operation == opRemove && AComponent == queryManager_) queryManager_ = nullptr;
}

const TPropTable& TDiamondButton::StaticPropTable() {
    static const TPropTable table{
        &TPrjToolButton::StaticPropTable(),
        {
            PublishedProp<&TDiamondButton::QueryManager, &TDiamondButton::SetQueryManager>(
                "QueryManager"),
            PublishedProp<&TDiamondButton::LinkedData, nullptr>("LinkedData"),
            PublishedProp<&TDiamondButton::UpdatesTimeOut, &TDiamondButton::SetUpdatesTimeOut>(
                "UpdatesTimeOut", 0),
        }};
    return table;
}

// ---- TExplorerButton

TExplorerButton::~TExplorerButton() {
    if (linkedButton_) linkedButton_->RemoveFreeNotification(this);
}

void TExplorerButton::CheckMouseInControl(bool Value) {
    TImageToolButton::CheckMouseInControl(Value);
    if (linkedButton_) linkedButton_->SetMouseInControl(Value);
}

bool TExplorerButton::CheckImageSettings(HIMAGELIST& Images, Integer& Index, Integer& ImageHeight,
                                         Integer& ImageWidth) {
    const bool r = TImageToolButton::CheckImageSettings(Images, Index, ImageHeight, ImageWidth);
    // Replaces only the index; the image list, the sizes and the answer stay the base's.
    if (MouseInControl()) Index = trackIndex_;
    return r;
}

void TExplorerButton::SetLinkedButton(TPrjToolButton* Value) {
    // A button linked to itself would be handed its own hover state by CheckMouseInControl.
    if (Value == this || Value == linkedButton_) return;
    if (linkedButton_) linkedButton_->RemoveFreeNotification(this);
    linkedButton_ = Value;
    if (linkedButton_) linkedButton_->FreeNotification(this);
}

void TExplorerButton::Notification(TComponent* AComponent, TOperation Operation) {
    TImageToolButton::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == linkedButton_) linkedButton_ = nullptr;
}

const TPropTable& TExplorerButton::StaticPropTable() {
    static const TPropTable table{
        &TImageToolButton::StaticPropTable(),
        {
            PublishedProp<&TExplorerButton::LinkedButton, &TExplorerButton::SetLinkedButton>(
                "LinkedButton"),
            PublishedProp<&TExplorerButton::TrackIndex, &TExplorerButton::SetTrackIndex>(
                "TrackIndex", 0),
        }};
    return table;
}
