// The grid's tool button: pressed state, mouse, the pending-updates diamond and its timed
// apply, and the menus of the tool kinds.
#include "grid/GridToolButton.h"

#include "controls/zvGraph.h"
#include "data/ClipData.h"
#include "grid/GridShared.h"
#include "platform/os/MessageLoop.h"
#include "platform/os/Messages.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeExit.h"
#include "relation/SectorClasses.h"
#include "relation/Statics.h"

// Draws a tool button tied to a grid and carries out what a click on it means. The tool kind
// decides the picture, whether the button stays down and which menu a click builds; the menu then
// runs with the button's own window as owner, so commands, measuring and drawing return here as
// messages. For the updates kind, a change in linked data ends in SetUpdatesPending, which starts
// a timer whose ticks turn the diamond and may call ApplyUpdates. The menus carry column indexes
// and command codes in DesignInfo, so whatever moves columns has to build the menu again before
// those codes are read.
TGridToolButton* GlobalGridToolButton = nullptr;

namespace {

constexpr UINT_PTR DiamondTimer = 1;
// Lies just past the running phases 1 to 14. ApplyUpdates parks the diamond here after a failure,
// and WMTimer does nothing for it, so the timed apply does not repeat a failing attempt.
constexpr Integer PhaseOff = 15;

// Makes an item without an owner and hands it to Parent. Code goes into DesignInfo, from which the
// column handlers read the column index back; bookmark items are found again by Image instead.
TImageMenuItem* NewItem(TMenuItem* Parent, const AnsiString& Caption, Integer Image, LongInt Code,
                        const TNotifyEvent& Click) {
    auto* item = new TImageMenuItem(nullptr);
    item->SetCaption(Caption);
    item->SetImageIndex(Image);
    item->SetDesignInfo(Code);
    item->OnClick = Click;
    Parent->Add(item);
    return item;
}

// The caption of a column in menus: the title's caption, else the field's label, else the
// title's hint.
AnsiString ColumnMenuCaption(TGridColumn* Column) {
    AnsiString s = Column->Title()->Caption();
    if (s.empty() && Column->Field()) s = Column->Field()->DisplayLabel();
    if (s.empty()) s = Column->Title()->Hint();
    return s;
}

}  // namespace

TGridToolButton::TGridToolButton(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(Left(), Top(), 22, 22);
    SetParentColor(false);
    SetColor(clBtnFace);
    SetControlStyle(ControlStyle() >> csSetCaption >> csOpaque);
    SetDoubleBuffered(true);
    linkedData_ = std::make_unique<TLinkedData>(TLinkedDataItem::StaticClass(), this);
    linkedData_->OnDataChange = [this](TObject* Sender, TField* Field) {
        LinkedDataChange(Sender, Field);
    };
}

// Destroying has to come first: SetGrid refuses to let go of an inner button unless csDestroying
// is set, and the grid would then keep a pointer to a dead button. The global pointer is cleared
// only if it names this button.
TGridToolButton::~TGridToolButton() {
    Destroying();
    StopDiamond();
    SetGrid(nullptr);
    linkedData_.reset();
    if (GlobalGridToolButton == this) GlobalGridToolButton = nullptr;
}

// ---- properties ----

TGridButtonStyle TGridToolButton::Style() const {
    // A rotation button, or one with an inplace control, mirrors an on/off state and so is a check
    // button whatever style_ says. The stored style counts again once neither condition holds.
    if (toolKind_ == tkRotation || inplaceControl_) return gbsCheck;
    return style_;
}

void TGridToolButton::SetStyle(TGridButtonStyle Value) {
    style_ = Value;
    Invalidate();
}

void TGridToolButton::SetImageIndex(Integer Value) {
    imageIndex_ = Value;
    Invalidate();
}

void TGridToolButton::SetToolKind(TGridToolKind Value) {
    toolKind_ = Value;
    Invalidate();
}

void TGridToolButton::SetInplaceControl(TControl* Value) {
    // The free notification lets Notification null this pointer when the control is destroyed
    // first. The old control's registration is dropped before the new one is made, so setting the
    // same control again leaves it registered.
    if (inplaceControl_) inplaceControl_->RemoveFreeNotification(this);
    inplaceControl_ = Value;
    if (Value) Value->FreeNotification(this);
}

void TGridToolButton::SetDropDownMenu(TPopupMenu* Value) {
    if (dropDownMenu_) dropDownMenu_->RemoveFreeNotification(this);
    dropDownMenu_ = Value;
    if (Value) Value->FreeNotification(this);
}

void TGridToolButton::SetMenuImages(TCustomImageList* Value) {
    if (menuImages_) menuImages_->RemoveFreeNotification(this);
    menuImages_ = Value;
    if (Value) Value->FreeNotification(this);
}

void TGridToolButton::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == inplaceControl_) inplaceControl_ = nullptr;
    if (AComponent == dropDownMenu_) dropDownMenu_ = nullptr;
    if (AComponent == menuImages_) menuImages_ = nullptr;
    // The grid goes through SetGrid rather than a plain null, so that the lists are updated and
    // the button is repainted. A grid that is already being destroyed has its lists left alone
    // there.
    if (AComponent == grid_) SetGrid(nullptr);
}

// ---- pressed state ----

bool TGridToolButton::GetPressed() {
    // The stored flag is only the fallback. For rotation and inplace controls the grid's present
    // state replaces it, because that state can change without this button, and OnGetPressed runs
    // last.
    bool value = pressed_;
    if (grid_) {
        if (toolKind_ == tkRotation)
            value = grid_->PlaneView();
        else if (inplaceControl_)
            value = grid_->InplaceControl() == inplaceControl_;
    }
    if (OnGetPressed) OnGetPressed(this, value);
    return value;
}

void TGridToolButton::SetPressed(bool Value) {
    // The comparison uses the effective state, not pressed_. If plane view was switched on
    // elsewhere, pressed_ may still be false while GetPressed gives true; a click then asks for
    // false, passes this test and turns plane view off. Compared with pressed_, that click would
    // be lost.
    if (Value == GetPressed()) return;
    pressed_ = Value;
    if (OnSetPressed) OnSetPressed(this, pressed_);
    CheckInplaceControl(pressed_);
    if (toolKind_ == tkRotation && grid_) grid_->SetPlaneView(pressed_);
    Invalidate();
}

void TGridToolButton::CheckInplaceControl(bool Show) {
    if (ComponentState().Contains(csDesigning) || !inplaceControl_ || !grid_) return;
    // The grid takes only windowed controls here. A control of another kind casts to null, and the
    // grid then gets the same null as on release.
    auto* control = dynamic_cast<TWinControl*>(inplaceControl_);
    grid_->SetInplaceControl(Show ? control : nullptr);
}

// ---- mouse ----

void TGridToolButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft) return;
    held_ = true;
    Invalidate();
}

void TGridToolButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseUp(Button, Shift, X, Y);
    // held_ marks a press that began here. MouseMove clears it when the pointer is dragged off an
    // unpressed button, so a release out there is not a click.
    if (Button != mbLeft || !held_) return;
    if (Style() == gbsSimple)
        SetPressed(false);
    else
        SetPressed(!GetPressed());
    // held_ drops before OnClick and the menu, because the menu call does not return until the
    // menu closes and the button would otherwise count as held all that time.
    held_ = false;
    Invalidate();
    if (OnClick) OnClick(this);
    DoDropDownMenu(false);
}

void TGridToolButton::MouseMove(TShiftState Shift, int X, int Y) {
    TCustomControl::MouseMove(Shift, X, Y);
    const bool inside = X >= 0 && Y >= 0 && X < Width() && Y < Height();
    // Only an unpressed button follows the pointer while the left button is down: it rises when
    // the pointer leaves and sinks when it returns, as long as the button has the mouse capture.
    if (Shift.Contains(ssLeft) && !GetPressed()) {
        const bool held = inside && MouseCapture();
        if (held != held_) {
            held_ = held;
            Invalidate();
        }
    }
    SetMouseInControl(inside);
}

void TGridToolButton::SetMouseInControl(bool Value) {
    if (ComponentState().Contains(csDesigning) || Value == hot_) return;
    hot_ = Value;
    Invalidate();
    // Windows forgets a TME_LEAVE request once it has sent WM_MOUSELEAVE, so the request is made
    // again each time the button turns hot. The early return above keeps it to one request per
    // entry, not one per mouse move.
    if (Value && HandleAllocated()) {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = Handle();
        TrackMouseEvent(&track);
    }
}

void TGridToolButton::CMMouseEnter(TMessage&) {
    SetMouseInControl(true);
}

void TGridToolButton::CMMouseLeave(TMessage&) {
    SetMouseInControl(false);
}

// ---- grid link ----

void TGridToolButton::SetGrid(TCustomCoolGrid* Value) {
    if (Value == grid_) return;
    TCustomCoolGrid* old = grid_;
    // A grid in destruction is not asked for its lists or its notifications; the link is just
    // replaced. A living one must drop the button from its lists before grid_ changes.
    if (old && !old->IsDestroying()) {
        if (old->innerToolButtons_->IndexOf(this) >= 0) {
            // An inner button stays with the grid that holds it until it goes itself.
            if (!ComponentState().Contains(csDestroying)) return;
            old->innerToolButtons_->Remove(this);
        }
        old->linkedToolButtons_->Remove(this);
        old->RemoveFreeNotification(this);
    }
    grid_ = Value;
    if (grid_) {
        grid_->linkedToolButtons_->Add(this);
        grid_->FreeNotification(this);
    }
    Invalidate();
}

Integer TGridToolButton::GetIndex() const {
    // Gives -1 for a button that is linked to a grid but not held inside it. Without a grid the
    // answer is the index stored for later.
    if (grid_) return grid_->innerToolButtons_->IndexOf(const_cast<TGridToolButton*>(this));
    return storedIndex_;
}

void TGridToolButton::SetIndex(Integer Value) {
    // With no grid, or during loading, the position can't be applied yet and is only remembered.
    // Otherwise the button must be an inner one, and the target is kept within the list: 9 among
    // four buttons becomes 3.
    if (!grid_ || ComponentState().Contains(csLoading)) {
        storedIndex_ = Value;
        return;
    }
    TList* inner = grid_->innerToolButtons_.get();
    const Integer at = inner->IndexOf(this);
    if (at < 0) return;
    const Integer to = ClampInto(Value, 0, inner->Count() - 1);
    inner->Move(at, to);
    storedIndex_ = to;
    grid_->AlignToolButtons();
}

void TGridToolButton::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // The grid lays out its inner buttons, so a new position is passed to it as a request and the
    // size given in the same call is not used. A change of size alone goes to the base class.
    if (grid_ && grid_->innerToolButtons_->IndexOf(this) >= 0 &&
        (ALeft != Left() || ATop != Top())) {
        grid_->AjustToolButton(this, ALeft, ATop);
        return;
    }
    TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TGridToolButton::SetVisible(bool Value) {
    // ownVisible_ keeps what was asked for by the caller. SetInternalVisible shows or hides the
    // button without touching that wish and without aligning the grid's buttons again.
    ownVisible_ = Value;
    TCustomControl::SetVisible(Value);
    if (grid_) grid_->AlignToolButtons();
}

void TGridToolButton::SetInternalVisible(bool Value) {
    TCustomControl::SetVisible(Value);
}

// ---- painting ----

HIMAGELIST TGridToolButton::ImageHandle() {
    switch (toolKind_) {
        case tkCustom:
            return grid_ && grid_->ButtonImages() ? grid_->ButtonImages()->Handle() : nullptr;
        case tkUpdates:
            return DBToolsImages[dtiDiamonds].Handle;
        default:
            return GridImages[giMenu].Handle;
    }
}

Integer TGridToolButton::ImageOf() {
    switch (toolKind_) {
        case tkCustom:
            return imageIndex_;
        case tkUpdates:
            // The diamond pictures are: 16 when there are no cached updates at all, 0 when there
            // are but none is pending, and otherwise the current phase, 1 to 14 while running or
            // 15 after a failed apply.
            if (!CachedUpdates()) return 16;
            return pendingMark_ || GetUpdatesPending() ? blinkPhase_ : 0;
        case tkBookmarks:
            return 2;
        case tkColumns:
            return 1;
        case tkRotation:
            return 3;
        case tkEditing:
            return 6;
    }
    return -1;
}

void TGridToolButton::Paint() {
    TBtnData data;
    data.Caption = Caption();
    data.Images = ImageHandle();
    data.ImageIndex = ImageOf();
    const bool menuList = toolKind_ != tkCustom && toolKind_ != tkUpdates;
    if (toolKind_ == tkUpdates) {
        data.ImageWidth = DBToolsImages[dtiDiamonds].Width;
        data.ImageHeight = DBToolsImages[dtiDiamonds].Height;
    } else if (menuList) {
        data.ImageWidth = GridImages[giMenu].Width;
        data.ImageHeight = GridImages[giMenu].Height;
    } else if (grid_ && grid_->ButtonImages()) {
        data.ImageWidth = grid_->ButtonImages()->Width();
        data.ImageHeight = grid_->ButtonImages()->Height();
    }
    data.Styles << rsTransparent;
    data.ClassicMask << rsHotTrackColor;
    TBtnFlags flags;
    if (held_) flags << btfPress;
    if (GetPressed()) flags << btfDown;
    if (hot_) flags << btfHot;
    if (!Enabled()) flags << btfDisable;
    RECT r = GetClientRect();
    BtnDraw(this, Canvas()->Handle(), r, flags, &data);
}

void TGridToolButton::WMEraseBkgnd(TMessage& Message) {
    HDC dc = HDC(Message.WParam);
    if (grid_ && Parent() == grid_) {
        POINT old;
        // Shifts the origin so that the grid can paint its pane in its own coordinates. For a
        // button at (30, 4) the grid's point (30, 4) lands on the button's (0, 0), and the
        // background runs on without a seam. The origin is put back because the caller goes on
        // using this device context.
        SetViewportOrgEx(dc, -Left(), -Top(), &old);
        grid_->ClearBtnPane(dc);
        SetViewportOrgEx(dc, old.X, old.Y, nullptr);
    } else {
        PerformEraseBackground(this, dc);
    }
    // Tells Windows that the background is done, so it does not erase it again.
    Message.Result = 1;
}

// ---- updates ----

bool TGridToolButton::GetUpdatesPending() {
    return (grid_ && grid_->UpdatesPending()) || linkedData_->UpdatesPending();
}

bool TGridToolButton::CachedUpdates() {
    return (grid_ && grid_->CachedUpdates()) || linkedData_->Count() > 0;
}

TDataSet* TGridToolButton::GetGridUnlinkedDataSet() {
    if (!grid_) return nullptr;
    TDataSet* d = grid_->GetActiveDataSet();
    // A dataset that is also among the linked ones is reported as null, so that ApplyUpdates and
    // CancelUpdates do not handle it twice.
    return d && linkedData_->IndexOfDataSet(d) < 0 ? d : nullptr;
}

void TGridToolButton::Implement() {
    if (toolKind_ == tkUpdates) SetUpdatesPending(GetUpdatesPending());
}

void TGridToolButton::LinkedDataChange(TObject*, TField* Field) {
    // A change of a single field is ignored; only a null Field, which stands for a wider change,
    // makes the pending state be read again.
    if (!Field) Implement();
}

void TGridToolButton::SetUpdatesPending(bool Value) {
    // Only a real change of state passes, so further edits while updates are pending neither
    // restart the animation nor put off the timed apply. After a failed apply the mark is still
    // set, so the timer stays off until the pending state has gone and come back.
    if (Value == pendingMark_) return;
    pendingMark_ = Value;
    blinkPhase_ = 1;
    ticks_ = 0;
    if (Value) {
        if (HandleAllocated() && !timerOn_) {
            // One tick is 100 ms, which makes updatesTimeOut_ a count of tenths of a second.
            SetTimer(Handle(), DiamondTimer, 100, nullptr);
            timerOn_ = true;
        }
    } else {
        StopDiamond();
    }
    if (OnDiamondChanged) OnDiamondChanged(this, Value);
    Invalidate();
}

void TGridToolButton::StopDiamond() {
    if (timerOn_ && HandleAllocated()) KillTimer(Handle(), DiamondTimer);
    timerOn_ = false;
}

void TGridToolButton::WMTimer(TMessage& Message) {
    // KillTimer does not remove a WM_TIMER already in the queue, so a late tick can still arrive
    // after a failure; the phase test drops it.
    if (Message.WParam == DiamondTimer && blinkPhase_ != PhaseOff) {
        // Runs 1, 2 and so on to 14, then back to 1.
        blinkPhase_ = blinkPhase_ < 14 ? blinkPhase_ + 1 : 1;
        Invalidate();
        ++ticks_;
        // Zero or less switches the timed apply off. The test is strict: with 50 the apply starts
        // on tick 51, about 5.1 seconds after the updates became pending.
        if (updatesTimeOut_ > 0 && ticks_ > updatesTimeOut_) ApplyUpdates();
    }
    DefaultHandler(Message);
}

// Works in three stages: prepare, apply everything, commit everything. Each stage has its own
// handler, which fires AfterApplyUpdates, stops the diamond and passes the exception on. The
// event's flag is true for a failure before the commit and false after that, both on success and
// when the commit itself throws.
void TGridToolButton::ApplyUpdates() {
    // While applyLock_ is above zero the call returns before it touches the editor or fires an
    // event.
    if (applyLock_ > 0) return;
    auto failed = [this] {
        // Stopping the timer and parking the phase ends the automatic attempts. The updates remain
        // pending, and another apply has to come from the menu or a direct call.
        StopDiamond();
        blinkPhase_ = PhaseOff;
        Invalidate();
    };
    TDataSet* d = nullptr;
    try {
        // The editor is closed before anything else in the attempt, ahead of BeforeApplyUpdates
        // and the choice of dataset.
        if (grid_) grid_->HideEditor(true);
        skipCount_ = 0;
        if (BeforeApplyUpdates) BeforeApplyUpdates(this);
        d = GetGridUnlinkedDataSet();
    } catch (...) {
        if (AfterApplyUpdates) AfterApplyUpdates(this, true);
        failed();
        throw;
    }
    // The grid's own dataset joins the linked ones for the apply, so that all of them land
    // or none: applied apart, a failure in a linked set would leave the grid's changes sent
    // but still pending, to be sent again by the next apply.
    std::unique_ptr<TLinkedData> unit;
    TLinkedData* all = linkedData_.get();
    // With a grid set and two linked sets, the unit holds three, the grid's first, and d becomes
    // null so that the separate calls below skip it. If nothing is linked, d is applied on its
    // own. If the grid's set is linked already, d is null from the start and linkedData_ serves as
    // it is.
    if (d && linkedData_->Count() > 0) {
        unit = std::make_unique<TLinkedData>(TLinkedDataItem::StaticClass(), this);
        unit->AddDataSet(d);
        for (Integer i = 0; i < linkedData_->Count(); ++i)
            unit->AddDataSet(linkedData_->GetDataSet(i));
        all = unit.get();
        d = nullptr;
    }
    // Each path from here calls Unlock exactly once, and before AfterApplyUpdates, so that handler
    // already runs outside this lock.
    Lock();
    try {
        if (d) skipCount_ += ApplyDataSetUpdates(d);
        skipCount_ += all->ApplyUpdates();
        // Runs after every set has been applied and before any is committed. An exception from
        // this handler counts as a failed apply, and no commit call is made.
        if (BeforeCommitUpdates) BeforeCommitUpdates(this);
    } catch (...) {
        Unlock();
        if (AfterApplyUpdates) AfterApplyUpdates(this, true);
        failed();
        throw;
    }
    try {
        if (d) CommitDataSetUpdates(d);
        all->CommitUpdates();
    } catch (...) {
        Unlock();
        if (AfterApplyUpdates) AfterApplyUpdates(this, false);
        failed();
        throw;
    }
    Unlock();
    if (AfterApplyUpdates) AfterApplyUpdates(this, false);
    // The diamond follows at once: nothing is left to apply on the next tick.
    Implement();
}

void TGridToolButton::CancelUpdates() {
    if (BeforeCancelUpdates) BeforeCancelUpdates(this);
    // Set up after BeforeCancelUpdates, so an exception there fires no closing event, while one
    // from the steps below still does. On the normal path the event comes last, after the diamond
    // has been updated.
    TScopeExit after([this] {
        if (AfterCancelUpdates) AfterCancelUpdates(this);
    });
    CancelDataSetUpdates(GetGridUnlinkedDataSet());
    linkedData_->CancelUpdates();
    if (grid_) grid_->ClearSelection();
    Implement();
}

void TGridToolButton::ProcessUpdates(bool Apply, bool FromMenu) {
    processing_ = FromMenu;
    // Clears the mark even when the apply or cancel throws.
    TScopeExit done([this] { processing_ = false; });
    if (Apply)
        ApplyUpdates();
    else
        CancelUpdates();
}

// ---- menus ----

void TGridToolButton::DoDropDownMenu(bool AtCursor) {
    // Must be reset before BuildMenu, because building the columns menu may set it to the number
    // of submenus to open again.
    reopenCount_ = 0;
    TPopupMenu* menu = BuildMenu();
    if (!menu) return;
    // Remembered because the chosen command arrives as a separate WM_COMMAND message, and
    // WMCommand has to know which menu to pass it to.
    currentMenu_ = menu;
    TPoint at;
    if (AtCursor) {
        POINT p;
        GetCursorPos(&p);
        at = TPoint{p.X, p.Y};
    } else {
        at = ClientToScreen(TPoint{-1, Height()});
        // The menu starts one pixel left of the button, so a button at the screen's left edge
        // would give -1; that becomes 0.
        at.X = std::max<Integer>(at.X, 0);
    }
    menu->SetPopupComponent(this);
    // OnPopup runs before the handle is rebuilt, so that items it adds or changes are in the menu
    // shown.
    if (menu->OnPopup) menu->OnPopup(menu);
    TMenuItem* items = menu->Items();
    items->Handle();
    items->RebuildHandle();
    UpdateMenuItem(items, menuImages_);
    // Tracked with this button's window as owner: the chosen command comes back here.
    TrackPopupMenu(items->Handle(), TPM_RIGHTBUTTON, at.X, at.Y, 0, Handle(), nullptr);
}

TPopupMenu* TGridToolButton::BuildMenu() {
    switch (toolKind_) {
        case tkCustom:
            return dropDownMenu_;
        case tkUpdates:
            return BuildUpdatesMenu();
        case tkBookmarks:
            return BuildBookmarksMenu();
        case tkColumns:
            return BuildColumnsMenu();
        case tkRotation:
            return nullptr;
        case tkEditing:
            return BuildEditingMenu();
    }
    return nullptr;
}

TPopupMenu* TGridToolButton::BuildUpdatesMenu() {
    if (!UpdatesMenu) return nullptr;
    // A null result means that no menu opens: there is neither an active grid dataset nor a linked
    // one to act on.
    if (!(grid_ && grid_->DataLink()->Active()) && linkedData_->Count() == 0) return nullptr;
    TMenuItem* root = UpdatesMenu->Items();
    // The entries are addressed by position: 0 apply, 1 cancel, 2 and 3 for the record kinds
    // shown, 4 and 5 for the crash commands. Changing their order means changing this method and
    // UpdatesClick, which takes position 0 for apply.
    if (root->Count() < 6) return nullptr;
    const bool pending = pendingMark_ || GetUpdatesPending();
    AnsiString apply = AnsiString(_SApplyUpdates);
    if (grid_ && grid_->KeyMissions().Contains(TKeyMission::kmApply)) apply += " (Ctrl+S)";
    root->Items(0)->SetCaption(apply);
    for (Integer i = 0; i < 2; ++i) {
        root->Items(i)->SetEnabled(pending);
        root->Items(i)->OnClick = [this](TObject* Sender) { UpdatesClick(Sender); };
    }
    root->Items(2)->SetVisible(grid_ != nullptr);
    TMenuItem* view = root->Items(3);
    view->SetVisible(grid_ != nullptr);
    view->SetImageIndex(-1);
    if (grid_) {
        const TUpdateRecordTypes kinds = grid_->UpdateRecordTypes();
        // Must agree with the table in ChangeViewClick. This one is indexed by position and that
        // one by DesignInfo, so the entry at position 1 needs code 1 for its mark and its click
        // both to mean rtModified.
        const TUpdateStatusItem order[4] = {rtDeleted, rtModified, rtInserted, rtUnmodified};
        for (Integer i = 0; i < view->Count() && i < 4; ++i) {
            TMenuItem* sub = view->Items(i);
            const bool marked = kinds.Contains(order[i]);
            sub->SetChecked(marked);
            sub->SetImageIndex(marked ? 5 : -1);
            sub->OnClick = [this](TObject* Sender) { ChangeViewClick(Sender); };
        }
    }
    TMenuItem* crash = root->Items(5);
    crash->SetVisible(OnCrashSave || OnCrashLoad);
    root->Items(4)->SetVisible(OnCrashSave || OnCrashLoad);
    if (crash->Count() >= 2) {
        crash->Items(0)->SetEnabled(bool(OnCrashSave));
        crash->Items(1)->SetEnabled(bool(OnCrashLoad));
        for (Integer i = 0; i < 2; ++i)
            crash->Items(i)->OnClick = [this](TObject* Sender) { CrashingClick(Sender); };
    }
    return UpdatesMenu;
}

void TGridToolButton::UpdatesClick(TObject* Sender) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item) return;
    ProcessUpdates(item->MenuIndex() == 0, true);
}

void TGridToolButton::ChangeViewClick(TObject* Sender) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item || !grid_) return;
    const TUpdateStatusItem order[4] = {rtDeleted, rtModified, rtInserted, rtUnmodified};
    const LongInt code = item->DesignInfo();
    if (code < 0 || code > 3) return;
    item->SetChecked(!item->Checked());
    TUpdateRecordTypes kinds = grid_->UpdateRecordTypes();
    if (item->Checked())
        kinds << order[code];
    else
        kinds >> order[code];
    grid_->SetUpdateRecordTypes(kinds);
}

void TGridToolButton::CrashingClick(TObject* Sender) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item) return;
    if (item->DesignInfo() == 10 && OnCrashSave) OnCrashSave(this);
    if (item->DesignInfo() == 11 && OnCrashLoad) OnCrashLoad(this);
}

TPopupMenu* TGridToolButton::BuildBookmarksMenu() {
    if (!bookmarksMenu_) bookmarksMenu_ = std::make_unique<TPopupMenu>(nullptr);
    TMenuItem* root = bookmarksMenu_->Items();
    root->Clear();
    TDataSet* ds = grid_ ? grid_->DataLink()->DataSet() : nullptr;
    TDataList* marks = grid_ ? grid_->BookmarkList() : nullptr;
    if (!ds || !marks) return bookmarksMenu_.get();
    // The relation's sectors: Bookmark, Index, Selected, Info, View; a record whose Index is
    // -1 is only selected.
    const auto click = [this](TObject* Sender) { GotoBookmarkClick(Sender); };
    for (marks->First(); !marks->Eof(); marks->Next()) {
        const Integer number = marks->GetSector(1)->GetAsInteger();
        // A negative Index marks a record without a bookmark number, so it gets no entry.
        if (number < 0) continue;
        TImageMenuItem* item =
            NewItem(root, marks->GetSector(3)->GetAsString(), number, number, click);
        item->SetImagesHandle(GridImages[giMarker].Handle);
        item->SetEnabled(ds->Active() && ds->BookmarkValid(marks->GetSector(0)->GetAsPointer()));
    }
    return bookmarksMenu_.get();
}

void TGridToolButton::GotoBookmarkClick(TObject* Sender) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (item && grid_) grid_->GotoBookmarkIndex(item->ImageIndex());
}

// Turns the flat list of columns into a menu tree by title level. For levels 0, 1, 1, 0 the first
// column goes to the root, the next two into its submenu, and the last back to the root. The tree
// is built anew on every call, so the indexes in DesignInfo match the current order.
TPopupMenu* TGridToolButton::BuildColumnsMenu() {
    if (!grid_) return nullptr;
    if (!columnsMenu_) {
        columnsMenu_ = std::make_unique<TDragMenu>(nullptr);
        columnsMenu_->OnDragItem = [this](TMenuItem* Item, Integer NewIndex) {
            DragColumn(Item, NewIndex);
        };
        columnsMenu_->OnDragItemQuery = [this](TMenuItem* Item) { return DragColumnQuery(Item); };
        columnsMenu_->OnEndItemDrag = [this](TObject* Sender) { EndItemDrag(Sender); };
    }
    TMenuItem* root = columnsMenu_->Items();
    root->Clear();
    TCoolGridColumns* columns = grid_->GetActiveColumns();
    // The open submenus by title level: level k's items go into parents[k].
    std::vector<TMenuItem*> parents{root};
    Integer previousLevel = 0;
    TMenuItem* previousItem = nullptr;
    TGridColumn* previousColumn = nullptr;
    Integer topCount = 0;
    Integer itemHeight = 19;
    NONCLIENTMETRICS metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) &&
        metrics.iMenuHeight > 0)
        itemHeight = metrics.iMenuHeight;
    // The number of top-level items that fit the screen: at a height of 1080 and 19 per item it is
    // 56, so items 57 and 113 each start a new menu column.
    const Integer perColumn = std::max<Integer>(1, GetSystemMetrics(SM_CYSCREEN) / itemHeight);
    const auto click = [this](TObject* Sender) { SwitchColumnClick(Sender); };
    for (Integer i = 0; i < columns->GetCount(); ++i) {
        TGridColumn* c = columns->GetColumn(i);
        if (c->Options().Contains(coHidden)) continue;
        const Integer level = c->Title()->Level();
        if (level > previousLevel && previousItem) {
            // The previous column's item opens the deeper columns.
            NewItem(previousItem, previousItem->Checked() ? "Скрыть все"_a : "Показать все"_a, -1,
                    previousColumn->GetIndex(), click);
            NewItem(previousItem, "-", -1, previousColumn->GetIndex(), nullptr);
            // A jump of more than one level fills the gap with the same item: from 0 to 2, both
            // parents[1] and parents[2] are the previous column's item.
            parents.resize(size_t(level) + 1, previousItem);
            parents[size_t(level)] = previousItem;
        }
        // Negative levels count as 0, and a level deeper than the open submenus is cut to the
        // deepest one. A first column at level 2 therefore lands in the root. Shrinking the list
        // afterwards closes the submenus below this level.
        const size_t slot =
            std::min<size_t>(size_t(std::max<Integer>(level, 0)), parents.size() - 1);
        parents.resize(slot + 1);
        TMenuItem* parent = parents[slot];
        const bool marked = c->Visible();
        TImageMenuItem* item = NewItem(parent, ColumnMenuCaption(c), -1, c->GetIndex(), click);
        item->SetChecked(marked);
        item->SetImagesHandle(GridImages[giMenu].Handle);
        if (marked) {
            if (grid_->RecordImages() && c->Title()->ImageIndex() >= 0) {
                item->SetImagesHandle(grid_->RecordImages()->Handle());
                item->SetImageIndex(c->Title()->ImageIndex());
            } else {
                item->SetImageIndex(0);
            }
        }
        item->SetEnabled(!c->GetFixed());
        if (parent == root && menuWrap_) {
            if (topCount > 0 && topCount % perColumn == 0) item->SetBreak(mbBarBreak);
            ++topCount;
        }
        if (c->GetIndex() == rememberedColumn_ && slot > 0) {
            // Space opens each submenu on the way down to the remembered column again.
            for (size_t k = 1; k <= slot; ++k) parents[k]->SetCaption(parents[k]->Caption() + "& ");
            reopenCount_ = Integer(slot);
        }
        // Keeps the level actually used, not the title's own, so that the next comparison agrees
        // with the size of parents.
        previousLevel = Integer(slot);
        previousItem = item;
        previousColumn = c;
    }
    InsertHostItems(columnsMenu_.get(), grid_->ColumnsPopupMenu());
    // The remembered column serves one build only; opening the menu later by a fresh click starts
    // without unfolded submenus.
    rememberedColumn_ = -1;
    return columnsMenu_.get();
}

void TGridToolButton::SwitchColumnClick(TObject* Sender) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item || !grid_) return;
    TCoolGridColumns* columns = grid_->GetActiveColumns();
    const LongInt index = item->DesignInfo();
    if (index < 0 || index >= columns->GetCount()) return;
    TGridColumn* c = columns->GetColumn(index);
    c->SetVisible(!c->Visible());
    if (c->Visible()) grid_->MoveColRow(c->GetIndex(), grid_->CurrentRow(), false);
    // Lets the menu shown next unfold down to this column, so several columns can be switched in a
    // row. Showing the menu comes last, because the rebuild clears the items Sender belongs to.
    rememberedColumn_ = Integer(index);
    DoDropDownMenu(false);
}

bool TGridToolButton::DragColumnQuery(TMenuItem* Item) {
    if (!grid_ || !Item) return false;
    TCoolGridColumns* columns = grid_->GetActiveColumns();
    const LongInt index = Item->DesignInfo();
    if (index < 0 || index >= columns->GetCount()) return false;
    return grid_->GetOptions().Contains(goColumnMove) &&
           columns->GetColumn(index)->Options().Contains(coMoving);
}

void TGridToolButton::DragColumn(TMenuItem* Item, Integer NewIndex) {
    if (!grid_ || !Item || !Item->Parent()) return;
    TMenuItem* parent = Item->Parent();
    if (NewIndex < 0 || NewIndex >= parent->Count()) return;
    TCoolGridColumns* columns = grid_->GetActiveColumns();
    const LongInt from = Item->DesignInfo();
    if (from < 0 || from >= columns->GetCount()) return;
    // A position in the menu is not a column index, since hidden columns are left out and submenus
    // start their own count. If the items stand for columns 0, 2 and 5, dropping at position 2
    // means column 5.
    Integer to = Integer(parent->Items(NewIndex)->DesignInfo());
    TGridColumn* c = columns->GetColumn(from);
    grid_->MoveColumn(c, to, false);
    // Read after the move, because the move may have given the column a new index.
    rememberedColumn_ = c->GetIndex();
}

void TGridToolButton::EndItemDrag(TObject*) {
    // Moved columns leave old indexes in the items, so the menu is built and shown again.
    DoDropDownMenu(false);
}

Integer TGridToolButton::InsertHostItems(TPopupMenu* Menu, TPopupMenu* Host) {
    if (!Host) return 0;
    Menu->SetPopupComponent(this);
    // The host's handler runs before its items are counted, so that those it adds are copied as
    // well. It receives Menu, not Host, as the sender.
    if (Host->OnPopup) Host->OnPopup(Menu);
    TMenuItem* items = Menu->Items();
    const Integer n = Host->Items()->Count();
    if (n == 0) return 0;
    items->Insert(0, GridMenuItem("-", 0, -1, nullptr, scNone));
    TCustomImageList* images = grid_ ? grid_->ButtonImages() : nullptr;
    // Each item goes in at the top, so going from last to first keeps the host's order: for a and
    // b the menu grows from the separator to b, separator and then a, b, separator. The result is
    // 3, the offset of the first own entry.
    for (Integer i = n - 1; i >= 0; --i) {
        TImageMenuItem* copy = GridMenuItem("", -1, -1, nullptr, scNone);
        AssignMenuItems(Host->Items()->Items(i), copy, images);
        // The code -1 marks a copy: BuildEditingMenu removes leading items that carry it before
        // inserting new ones, and DragColumnQuery refuses to drag them.
        copy->SetDesignInfo(-1);
        items->Insert(0, copy);
    }
    return n + 1;
}

TPopupMenu* TGridToolButton::BuildEditingMenu() {
    if (!grid_) return nullptr;
    TPopupMenu* menu = GridEditMenu();
    TMenuItem* items = menu->Items();
    while (items->Count() > 0 && items->Items(0)->DesignInfo() == -1) {
        TMenuItem* copy = items->Items(0);
        // Delete only takes the item out of the menu, so the copy has to be freed separately.
        items->Delete(0);
        delete copy;
    }
    TDataSet* ds = grid_->GetActiveDataSet();
    const bool open = ds && ds->Active();
    for (Integer i = 0; i < items->Count(); ++i) {
        items->Items(i)->SetEnabled(open);
        // Handlers are set before the host's items are inserted; done later, this loop would
        // overwrite the handlers of the copies.
        items->Items(i)->OnClick = [this](TObject* Sender) { EditMenuClick(Sender); };
    }
    if (!open) return menu;
    const Integer k = InsertHostItems(menu, grid_->PopupMenu());
    // Shifts by the number of inserted host items, so the entries keep their numbers 0 to 10
    // whether or not the host adds any.
    auto item = [&](Integer I) { return static_cast<TImageMenuItem*>(items->Items(k + I)); };
    if (items->Count() < k + 11) return menu;
    const AnsiString suffix = grid_->HasSelection() ? " записи"_a : " запись"_a;
    const bool clip = grid_->GetOptions().Contains(goClipBoardOperations);
    item(0)->SetCaption("Копировать"_a + suffix);
    item(1)->SetCaption("Вырезать"_a + suffix);
    item(1)->SetEnabled(grid_->CanModify(mfDelete));
    item(2)->SetEnabled((ClipDataAvailable() || ClipTextAvaible()) && grid_->CanModify(mfInsert) &&
                        grid_->CanModify(mfPaste));
    for (Integer i = 0; i < 3; ++i) item(i)->SetVisible(clip);
    const TDataSetState state = ds->State();
    auto recordItem = [&](TImageMenuItem* Item, const AnsiString& Caption, Integer Image,
                          Integer Code, TShortCut Key) {
        Item->SetCaption(Caption);
        Item->SetImageIndex(Image);
        Item->SetDesignInfo(Code);
        Item->SetShortCut(Key);
    };
    // Entries 5 and 6 change their role with the dataset's state. While browsing they insert and
    // delete, with codes 5 and 4; while editing or inserting they save and cancel, with codes 6
    // and 7.
    if (!dsEditModes.Contains(state)) {
        recordItem(item(5), "Новая запись"_a, 10, 5, ShortCut(VK_INSERT, false, false, false));
        item(5)->SetEnabled(grid_->CanModify(mfInsert));
        recordItem(item(6), "Удалить"_a + suffix, 11, 4, ShortCut(VK_DELETE, false, true, false));
        item(6)->SetEnabled(grid_->CanModify(mfDelete));
    } else {
        const bool inserting = state == dsInsert;
        recordItem(item(5), inserting ? "Сохранить вставку"_a : "Сохранить редактирование"_a, 12, 6,
                   ShortCut('P', false, true, false));
        recordItem(item(6), inserting ? "Отменить вставку"_a : "Отменить редактирование"_a, 13, 7,
                   ShortCut(VK_ESCAPE, false, false, false));
    }
    const bool revert =
        grid_->KeyMissions().Contains(TKeyMission::kmRevert) && grid_->CachedUpdates();
    item(7)->SetVisible(revert);
    item(8)->SetVisible(revert);
    item(8)->SetEnabled(grid_->UpdatesPending());
    item(9)->SetVisible(bool(grid_->OnCustomize));
    item(10)->SetVisible(bool(grid_->OnCustomize));
    return menu;
}

void TGridToolButton::EditMenuClick(TObject* Sender) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item || !grid_) return;
    // The choice goes by code, not position, because host items shift the positions and two
    // entries change their command with the dataset's state.
    switch (item->DesignInfo()) {
        case 1:
            grid_->CopyRecords();
            break;
        case 2:
            grid_->CutRecords();
            break;
        case 3:
            grid_->PasteRecords();
            break;
        case 4:
            grid_->DeleteRecords();
            break;
        case 5:
            grid_->InsertRecord(false);
            break;
        case 6:
            grid_->PostRecord();
            break;
        case 7:
            grid_->CancelRecord();
            break;
        case 8:
            grid_->HandleKeyMission(TKeyMission::kmRevert);
            break;
        case 9:
            grid_->Customize(0);
            break;
        case 10:
            grid_->CopyFieldValue();
            break;
        default:
            break;
    }
}

// ---- menu messages ----

void TGridToolButton::WndProc(TMessage& Message) {
    const bool drag = Message.Msg == WM_MENUGETOBJECT || Message.Msg == WM_MENUDRAG ||
                      (FEndDragDropMessage && Message.Msg == FEndDragDropMessage);
    // Windows sends the menu drag messages to the menu's owner, which is this button, while the
    // drag is handled by the list's window. They are passed on, and that window's answer is
    // returned.
    if (drag && DragPopupList) {
        Message.Result =
            SendMessage(DragPopupList->Window(), Message.Msg, Message.WParam, Message.LParam);
        return;
    }
    // For a column one level down the count is 1: opening the root presses space once, the submenu
    // opens, and its own message finds the count at 0. The count drops with each popup, so the
    // presses stop at the right depth.
    if (Message.Msg == WM_INITMENUPOPUP && reopenCount_ > 0) {
        // Space is the accelerator of the items down to the remembered column: each press
        // opens the next submenu.
        keybd_event(VK_SPACE, 0, 0, 0);
        keybd_event(VK_SPACE, 0, KEYEVENTF_KEYUP, 0);
        --reopenCount_;
    }
    TCustomControl::WndProc(Message);
}

void TGridToolButton::WMCommand(TMessage& Message) {
    if (currentMenu_) currentMenu_->DispatchCommand(LOWORD(Message.WParam));
}

void TGridToolButton::WMMeasureItem(TMessage& Message) {
    MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(Message.LParam), menuImages_);
}

void TGridToolButton::WMDrawItem(TMessage& Message) {
    auto* info = reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam);
    // The item under a dragged one of the columns menu does not show as selected.
    if (info && DragPopupList && DragPopupList->Dragging) info->itemState &= ~ODS_SELECTED;
    DrawItem(info, menuImages_);
}

void TGridToolButton::WMMenuChar(TMessage& Message) {
    // Owner-drawn items have no texts of their own: the accelerators are in the captions.
    Message.Result = currentMenu_
                         ? currentMenu_->ProcessMenuChar(reinterpret_cast<HMENU>(Message.LParam),
                                                         char(LOWORD(Message.WParam)))
                         : MAKELRESULT(0, MNC_IGNORE);
}

const TMessageTable& TGridToolButton::ClassMessages() {
    // Built once and chained to the base class's table. WM_MOUSELEAVE, the answer to the tracking
    // request in SetMouseInControl, shares its handler with CM_MOUSELEAVE, so either one ends the
    // hot state.
    static const TMessageTable table(&TCustomControl::ClassMessages(),
                                     {
                                         OnMessage<&TGridToolButton::WMTimer>(WM_TIMER),
                                         OnMessage<&TGridToolButton::WMCommand>(WM_COMMAND),
                                         OnMessage<&TGridToolButton::WMMeasureItem>(WM_MEASUREITEM),
                                         OnMessage<&TGridToolButton::WMDrawItem>(WM_DRAWITEM),
                                         OnMessage<&TGridToolButton::WMMenuChar>(WM_MENUCHAR),
                                         OnMessage<&TGridToolButton::WMEraseBkgnd>(WM_ERASEBKGND),
                                         OnMessage<&TGridToolButton::CMMouseEnter>(CM_MOUSEENTER),
                                         OnMessage<&TGridToolButton::CMMouseLeave>(CM_MOUSELEAVE),
                                         OnMessage<&TGridToolButton::CMMouseLeave>(WM_MOUSELEAVE),
                                     });
    return table;
}
