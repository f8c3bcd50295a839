/*
 * Drives one native tooltip window for a collection of items, some bound to a control and some
 * free-standing, plus one ad hoc text item. AddToolTip registers an item as a tool without its
 * text; when a tip is about to show, the tip window notifies utilityWindow_, and Callback finds
 * the item by id and supplies text, colours and title. Changes of style or tool flags go through
 * RebuildToolTips, which recreates the tip window and registers the items again. Until that window
 * exists registration does nothing, so items may be filled in any order beforehand.
 */
#include "controls/ToolTipManager.h"

#include "platform/gui/HintWindow.h"

namespace {

constexpr UINT_PTR kHideTimer = 1;

LPARAM Ptr(const void* p) {
    return LPARAM(reinterpret_cast<intptr_t>(p));
}

}  // namespace

// ---- TToolTipItem ----

const TPropTable& TToolTipItem::StaticPropTable() {
    // The position of a name is its icon value, and GetIcon passes the values before ttiCustom
    // straight to the tip window, so the order must match the system's TTI_ numbering.
    static const char* const kIconNames[] = {
        "ttiNone",         "ttiInformation", "ttiWarning", "ttiError", "ttiInformationLarge",
        "ttiWarningLarge", "ttiErrorLarge",  "ttiCustom"};
    static const TPropTable t{
        &TCollectionItem::StaticPropTable(),
        {PublishedProp<&TToolTipItem::Control, &TToolTipItem::SetControl>("Control"),
         PublishedProp<&TToolTipItem::CustomIcon, &TToolTipItem::SetCustomIcon>("CustomIcon"),
         PublishedProp<&TToolTipItem::IconType, &TToolTipItem::SetIconType>("IconType", 0, nullptr,
                                                                            kIconNames, 8),
         PublishedProp<&TToolTipItem::Title, &TToolTipItem::SetTitle>("Title"),
         PublishedProp<&TToolTipItem::Description, &TToolTipItem::SetDescription>("Description"),
         PublishedProp<&TToolTipItem::Color, &TToolTipItem::SetColor>("Color", clDefault),
         PublishedProp<&TToolTipItem::TextColor, &TToolTipItem::SetTextColor>("TextColor",
                                                                              clDefault)}};
    return t;
}

TToolTipItem::TToolTipItem(TCollection* Collection)
    : TCollectionItem(Collection), customIcon_(std::make_unique<TIcon>()) {}

TToolTipItem::~TToolTipItem() {
    // Unregisters the tool and the free notification of a bound control while the item is still in
    // its collection, through which GetManager finds the manager.
    SetControl(nullptr);
}

void TToolTipItem::Assign(const TPersistent* Source) {
    if (auto* s = dynamic_cast<const TToolTipItem*>(Source)) {
        // Comes before the texts are copied: SetControl fills empty texts from the control's hint,
        // and the copies then overwrite them, so a source's empty title stays empty.
        SetControl(s->control_);
        iconType_ = s->iconType_;
        customIcon_->Assign(s->customIcon_.get());
        title_ = s->title_;
        description_ = s->description_;
        color_ = s->color_;
        textColor_ = s->textColor_;
        return;
    }
    TCollectionItem::Assign(Source);
}

// Null for an item outside a TToolTipItems collection, such as the manager's textItem_; callers
// then skip registration.
TToolTipManager* TToolTipItem::GetManager() const {
    auto* items = dynamic_cast<TToolTipItems*>(Collection());
    return items ? items->GetOwnerManager() : nullptr;
}

void TToolTipItem::SetControl(TWinControl* Value) {
    if (Value == control_) return;
    TToolTipManager* manager = GetManager();
    if (control_) {
        if (manager && !control_->ComponentState().Contains(csDestroying))
            control_->RemoveFreeNotification(manager);
        // Has to run before the fields below change, because the tool is deleted by the old
        // controlWnd_.
        if (manager) manager->RemoveToolTip(this);
    }
    control_ = Value;
    controlComponent_ = Value;
    controlWnd_ = nullptr;
    if (!control_) return;
    if (manager) control_->FreeNotification(manager);
    // Only empty texts are taken from the hint: "Save|Save the file" gives the title "Save" and
    // the description "Save the file". A later change of control keeps them, since they are no
    // longer empty.
    if (title_.empty()) title_ = GetShortHint(control_->Hint());
    if (description_.empty()) description_ = GetLongHint(control_->Hint());
    if (manager) manager->AddToolTip(this);
}

WPARAM TToolTipItem::GetIcon() const {
    // A stock icon is passed as its number, a custom one as an icon handle. The handle comes from
    // the item, else from the manager's default, else from the application; with none of them the
    // result is 0, no icon.
    if (iconType_ != ttiCustom) return WPARAM(iconType_);
    HICON icon = nullptr;
    TToolTipManager* manager = GetManager();
    if (!customIcon_->Empty())
        icon = customIcon_->Handle();
    else if (manager && !manager->DefaultCustomIcon()->Empty())
        icon = manager->DefaultCustomIcon()->Handle();
    else if (Application)
        icon = Application->Icon()->Handle();
    return WPARAM(reinterpret_cast<uintptr_t>(icon));
}

void TToolTipItem::Refresh() {
    // Registering again also records the control's present window, which matters once that window
    // has been recreated under another handle.
    if (control_)
        if (TToolTipManager* manager = GetManager()) manager->AddToolTip(this);
}

// The tool's id within the tip window: the window handle for a bound item, the collection ID for a
// free-standing one, -1 outside a collection. FindToolTip maps it back, so the two must change
// together.
intptr_t TToolTipItem::ToolId() const {
    if (control_) return reinterpret_cast<intptr_t>(control_->Handle());
    if (Collection()) return ID();
    return -1;
}

AnsiString TToolTipItem::GetDisplayName() const {
    if (!title_.empty() && !description_.empty()) return "<" + title_ + "> " + description_;
    if (!title_.empty()) return "<" + title_ + ">";
    if (!description_.empty()) return description_;
    return TCollectionItem::GetDisplayName();
}

// ---- TToolTipItems ----

TToolTipItems::TToolTipItems(TToolTipManager* AOwner, TCollectionItemClass ItemClass)
    : TOwnedCollection(AOwner, ItemClass), manager_(AOwner) {}

// An exact match wins at once; otherwise the last item in the collection whose window contains
// Handle is returned. The edit inside a combo box thus leads to the combo's item, while a button
// with its own item is found even if its panel has one too.
TToolTipItem* TToolTipItems::GetByHandle(intptr_t Handle) const {
    TToolTipItem* inside = nullptr;
    for (Integer i = Count() - 1; i >= 0; --i) {
        TToolTipItem* item = GetItem(i);
        if (item->control_) {
            HWND wnd = item->control_->WindowHandle();
            // A control without a window cannot be the one meant, and the search does not create
            // windows.
            if (!wnd) continue;
            if (reinterpret_cast<intptr_t>(wnd) == Handle) return item;
            if (!inside && IsChild(wnd, reinterpret_cast<HWND>(Handle))) inside = item;
        } else if (item->ID() == Handle) {
            return item;
        }
    }
    return inside;
}

// ---- TToolTipManager ----

const TPropTable& TToolTipManager::StaticPropTable() {
    static const TPropTable t{
        &TComponent::StaticPropTable(),
        {PublishedProp<&TToolTipManager::BalloonTip, &TToolTipManager::SetBalloonTip>("BalloonTip",
                                                                                      1),
         PublishedProp<&TToolTipManager::CenterTip, &TToolTipManager::SetCenterTip>("CenterTip", 0),
         PublishedProp<&TToolTipManager::DefaultColor, &TToolTipManager::SetDefaultColor>(
             "DefaultColor", clInfoBk),
         PublishedProp<&TToolTipManager::DefaultTextColor, &TToolTipManager::SetDefaultTextColor>(
             "DefaultTextColor", clInfoText),
         PublishedProp<&TToolTipManager::DefaultCustomIcon, &TToolTipManager::SetDefaultCustomIcon>(
             "DefaultCustomIcon"),
         PublishedProp<&TToolTipManager::Enabled, &TToolTipManager::SetEnabled>("Enabled", 1),
         PublishedProp<&TToolTipManager::ShowLinks, &TToolTipManager::SetShowLinks>("ShowLinks", 0),
         PublishedProp<&TToolTipManager::ShowClose, &TToolTipManager::SetShowClose>("ShowClose", 0),
         PublishedProp<&TToolTipManager::AutoHide, &TToolTipManager::SetAutoHide>("AutoHide", 0),
         PublishedProp<&TToolTipManager::ShowPause, &TToolTipManager::SetShowPause>("ShowPause",
                                                                                    500),
         PublishedProp<&TToolTipManager::HidePause, &TToolTipManager::SetHidePause>("HidePause",
                                                                                    5000),
         PublishedProp<&TToolTipManager::ReshowPause, &TToolTipManager::SetReshowPause>(
             "ReshowPause", 100),
         PublishedProp<&TToolTipManager::ToolTips, &TToolTipManager::SetToolTips>("ToolTips"),
         PublishedEvent<&TToolTipManager::OnBeforeShow>("OnBeforeShow"),
         PublishedEvent<&TToolTipManager::OnShow>("OnShow"),
         PublishedEvent<&TToolTipManager::OnHide>("OnHide"),
         PublishedEvent<&TToolTipManager::OnClick>("OnClick")}};
    return t;
}

TToolTipManager::TToolTipManager(TComponent* AOwner)
    : TComponent(AOwner),
      toolTips_(std::make_unique<TToolTipItems>(this, TToolTipItem::StaticClass())),
      defaultCustomIcon_(std::make_unique<TIcon>()) {
    toolTips_->SetPropName("ToolTips");
    utilityWindow_ = AllocateHWnd([this](TMessage& m) { Callback(m); });
    if (auto* owner = dynamic_cast<TWinControl*>(AOwner)) {
        // The style is changed before SetParent, as Win32 requires when a top-level window becomes
        // a child. A child is destroyed together with its parent, hence the IsWindow test in the
        // destructor.
        SetWindowLongPtr(utilityWindow_, GWL_STYLE, WS_CHILD);
        SetParent(utilityWindow_, owner->Handle());
    }
}

TToolTipManager::~TToolTipManager() {
    // The items go first, while the manager and both windows still exist, because their
    // destructors call back into RemoveToolTip. From here on toolTips_ is null, which Notification
    // and FindToolTip check for.
    toolTips_.reset();
    defaultCustomIcon_.reset();
    RemoveToolTips();
    if (utilityWindow_) {
        KillTimer(utilityWindow_, kHideTimer);
        if (IsWindow(utilityWindow_)) DeallocateHWnd(utilityWindow_);
        utilityWindow_ = nullptr;
    }
    textItem_.reset();
}

LRESULT TToolTipManager::SendTip(UINT Msg, WPARAM W, const void* L) const {
    return tipWindow_ ? SendMessage(tipWindow_, Msg, W, Ptr(L)) : 0;
}

void TToolTipManager::SetEnabled(bool v) {
    if (enabled_ == v) return;
    // Stored first, since RebuildToolTips returns at once while enabled_ is false.
    enabled_ = v;
    if (v)
        RebuildToolTips();
    else
        RemoveToolTips();
}

void TToolTipManager::SetBalloonTip(bool v) {
    if (balloonTip_ == v) return;
    balloonTip_ = v;
    // The balloon look is a window style given at creation, so the window is made anew.
    RebuildToolTips();
}

void TToolTipManager::SetCenterTip(bool v) {
    if (centerTip_ == v) return;
    centerTip_ = v;
    // Centring is a flag held by each registered tool, so the tools have to be registered again.
    RebuildToolTips();
}

void TToolTipManager::SetShowLinks(bool v) {
    if (showLinks_ == v) return;
    showLinks_ = v;
    RebuildToolTips();
}

void TToolTipManager::SetShowClose(bool v) {
    if (showClose_ == v) return;
    showClose_ = v;
    RebuildToolTips();
}

void TToolTipManager::SetShowPause(Cardinal v) {
    if (showPause_ == v) return;
    showPause_ = v;
    // Delays can change on the live window; without one the value is kept for RebuildToolTips to
    // send.
    if (tipWindow_) SendMessage(tipWindow_, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(v, 0));
}

void TToolTipManager::SetHidePause(Cardinal v) {
    if (hidePause_ == v) return;
    hidePause_ = v;
    if (tipWindow_) SendMessage(tipWindow_, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELPARAM(v, 0));
}

void TToolTipManager::SetReshowPause(Cardinal v) {
    if (reshowPause_ == v) return;
    reshowPause_ = v;
    if (tipWindow_) SendMessage(tipWindow_, TTM_SETDELAYTIME, TTDT_RESHOW, MAKELPARAM(v, 0));
}

bool TToolTipManager::ToolTipInfo(TToolTipItem* Item, TOOLINFO& Info) const {
    Info = TOOLINFO{};
    if (!utilityWindow_ || !Item) return false;
    Info.hwnd = utilityWindow_;
    // For a control the tip window watches the mouse itself (TTF_SUBCLASS) and reads uId as a
    // window handle. A free-standing item has no area to hover over, so it is a tracking tool that
    // appears only on TTM_TRACKACTIVATE.
    Info.uFlags = Item->Control() ? TTF_IDISHWND | TTF_SUBCLASS | TTF_TRANSPARENT : TTF_TRACK;
    if (centerTip_) Info.uFlags |= TTF_CENTERTIP;
    if (showLinks_) Info.uFlags |= TTF_PARSELINKS;
    Info.uId = uintptr_t(Item->ToolId());
    // The text is requested through TTN_GETDISPINFO at each showing, so a changed description
    // needs no new registration.
    Info.lpszText = LPSTR_TEXTCALLBACK;
    return true;
}

void TToolTipManager::AddToolTip(TToolTipItem* Item) {
    if (!tipWindow_ || !Item) return;
    TOOLINFO ti;
    if (!ToolTipInfo(Item, ti)) return;
    SendTip(TTM_ADDTOOL, 0, &ti);
    TWinControl* c = Item->Control();
    if (!c) return;
    // Remembered so that RemoveToolTip can name the tool without asking a control that may be in
    // its destructor.
    Item->controlWnd_ = c->Handle();
    // The tip shows over the windows inside a control that takes no child controls (the
    // edit inside a combo box).
    if (c->ControlStyle().Contains(csAcceptsControls)) return;
    for (HWND child = GetWindow(c->Handle(), GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT)) {
        // The same flags are reused with the inner window as id; GetByHandle leads such an id back
        // to this item.
        ti.uId = reinterpret_cast<uintptr_t>(child);
        SendTip(TTM_ADDTOOL, 0, &ti);
    }
}

void TToolTipManager::RemoveToolTip(TToolTipItem* Item) {
    if (!tipWindow_ || !Item || !utilityWindow_) return;
    TOOLINFO ti;
    ti.hwnd = utilityWindow_;
    // A control's tool is named by the window it was registered with: the control may be
    // going away, so it is not asked.
    if (Item->controlWnd_)
        ti.uId = reinterpret_cast<uintptr_t>(Item->controlWnd_);
    else if (!Item->Control())
        ti.uId = uintptr_t(Item->ToolId());
    else
        return;
    // Keeps HideToolTip from using an item that may be about to be freed.
    if (activeItem_ == Item) activeItem_ = nullptr;
    SendTip(TTM_DELTOOL, 0, &ti);
}

void TToolTipManager::ApplyToolTipParams(TToolTipItem* Item) {
    if (!tipWindow_ || !Item) return;
    // Colours and title belong to the tip window as a whole, not to a tool, so they are set anew
    // for the item about to show. clDefault stands for the manager's colour.
    TColor back = Item->Color() == clDefault ? defaultColor_ : Item->Color();
    TColor text = Item->TextColor() == clDefault ? defaultTextColor_ : Item->TextColor();
    SendMessage(tipWindow_, TTM_SETTIPBKCOLOR, WPARAM(ColorToRGB(back)), 0);
    SendMessage(tipWindow_, TTM_SETTIPTEXTCOLOR, WPARAM(ColorToRGB(text)), 0);
    SendTip(TTM_SETTITLE, Item->GetIcon(), Item->Title().c_str());
}

void TToolTipManager::RebuildToolTips() {
    const TComponentState st = ComponentState();
    // Setters called while properties are being loaded stop here; Loaded then builds the window
    // once with the final values.
    if (!enabled_ || st.Contains(csLoading) || st.Contains(csDestroying) ||
        st.Contains(csDesigning))
        return;
    RemoveToolTips();
    DWORD style = TTS_ALWAYSTIP | TTS_NOPREFIX;
    if (balloonTip_) style |= TTS_BALLOON;
    if (showClose_) style |= TTS_CLOSE;
    tipWindow_ = CreateWindowEx(0, TOOLTIPS_CLASS, nullptr, style, 0, 0, 0, 0, utilityWindow_,
                                nullptr, nullptr, nullptr);
    if (!tipWindow_) return;
    // Setting a maximum width also turns on line wrapping; on a 1920-pixel screen the limit is
    // 640.
    SendMessage(tipWindow_, TTM_SETMAXTIPWIDTH, 0, LPARAM(GetSystemMetrics(SM_CXSCREEN) / 3));
    SendMessage(tipWindow_, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(showPause_, 0));
    SendMessage(tipWindow_, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELPARAM(hidePause_, 0));
    SendMessage(tipWindow_, TTM_SETDELAYTIME, TTDT_RESHOW, MAKELPARAM(reshowPause_, 0));
    for (Integer i = 0; i < toolTips_->Count(); ++i) AddToolTip(toolTips_->GetItem(i));
    // The text item is not in the collection, so the loop above misses it.
    if (textItem_) AddToolTip(textItem_.get());
}

void TToolTipManager::RemoveToolTips() {
    if (tipWindow_) {
        HWND w = tipWindow_;
        // Cleared before the window is destroyed, so that notifications sent during destruction no
        // longer match tipWindow_ in Callback and raise no events.
        tipWindow_ = nullptr;
        if (IsWindow(w)) DestroyWindow(w);
    }
    activeItem_ = nullptr;
}

void TToolTipManager::Loaded() {
    // The inherited call clears csLoading, without which RebuildToolTips would return early.
    TComponent::Loaded();
    RebuildToolTips();
}

void TToolTipManager::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove || !toolTips_) return;
    for (Integer i = 0; i < toolTips_->Count(); ++i) {
        TToolTipItem* item = toolTips_->GetItem(i);
        // The loop goes on after a match because several items may name the same control. The
        // fields are cleared directly, since SetControl would call methods of the dying control.
        if (item->controlComponent_ != AComponent) continue;
        // The control is in its destructor: only its registered window is used.
        RemoveToolTip(item);
        item->control_ = nullptr;
        item->controlComponent_ = nullptr;
        item->controlWnd_ = nullptr;
    }
}

void TToolTipManager::ShowToolTip(TToolTipItem* Item, int X, int Y) {
    if (!Item) return;
    if (!tipWindow_ && enabled_) RebuildToolTips();
    if (!tipWindow_) return;
    TOOLINFO ti;
    if (!ToolTipInfo(Item, ti)) return;
    // Deactivating first makes a tip that is already up show afresh with its current text.
    SendTip(TTM_TRACKACTIVATE, 0, &ti);
    SendTip(TTM_TRACKACTIVATE, 1, &ti);
    // (0, 0) means no position was given, and the tip stays where the system puts it.
    if (X != 0 || Y != 0) SendMessage(tipWindow_, TTM_TRACKPOSITION, 0, MAKELPARAM(X, Y));
    // A tracking tip does not time out by itself. Setting the same timer id again restarts the
    // wait instead of adding a second timer.
    if (autoHide_) SetTimer(utilityWindow_, kHideTimer, hidePause_, nullptr);
}

void TToolTipManager::ShowText(const AnsiString& Title, const AnsiString& Text, TPoint Point,
                               TToolTipIcon Icon) {
    if (!textItem_) {
        // The rebuild comes before textItem_ is created; otherwise it would register the item and
        // AddToolTip below would do so again.
        if (!tipWindow_ && enabled_) RebuildToolTips();
        textItem_ = std::make_unique<TToolTipItem>(nullptr);
        AddToolTip(textItem_.get());
    }
    textItem_->SetIconType(Icon);
    textItem_->SetTitle(Title);
    textItem_->SetDescription(Text);
    ShowToolTip(textItem_.get(), int16_t(Point.X), int16_t(Point.Y));
}

void TToolTipManager::HideToolTip() {
    // activeItem_ is set by TTN_SHOW and cleared by TTN_POP, so nothing is sent when no tip is up.
    if (!tipWindow_ || !activeItem_) return;
    TOOLINFO ti;
    if (ToolTipInfo(activeItem_, ti)) SendTip(TTM_TRACKACTIVATE, 0, &ti);
}

void TToolTipManager::TrackToolTip(int X, int Y) {
    if (tipWindow_) SendMessage(tipWindow_, TTM_TRACKPOSITION, 0, MAKELPARAM(X, Y));
}

TToolTipItem* TToolTipManager::FindToolTip(intptr_t Id) const {
    // -1 is what ToolId returns for textItem_, which has neither control nor collection.
    if (Id == -1) return textItem_.get();
    return toolTips_ ? toolTips_->GetByHandle(Id) : nullptr;
}

void TToolTipManager::Callback(TMessage& Message) {
    if (Message.Msg == WM_TIMER) {
        // Windows timers repeat, so it is stopped to make this a single shot.
        KillTimer(utilityWindow_, kHideTimer);
        HideToolTip();
        return;
    }
    if (Message.Msg == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(Message.LParam);
        if (hdr && hdr->hwndFrom == tipWindow_) {
            TToolTipItem* item = FindToolTip(intptr_t(hdr->idFrom));
            if (!item) return;
            switch (hdr->code) {
                case TTN_LINKCLICK:
                    if (OnClick) OnClick(this, item);
                    break;
                case TTN_POP:
                    // Cleared before the event, so a HideToolTip call from the handler does
                    // nothing.
                    activeItem_ = nullptr;
                    if (OnHide) OnHide(this, item);
                    // A tip closed early must not leave a timer running that would cut the next
                    // one short.
                    KillTimer(utilityWindow_, kHideTimer);
                    break;
                case TTN_SHOW:
                    if (OnShow) OnShow(this, item);
                    activeItem_ = item;
                    break;
                case TTN_GETDISPINFO:
                    // The handler runs before text, title and colours are read, so it can still
                    // change them for this showing.
                    if (OnBeforeShow) OnBeforeShow(this, item);
                    // Points into the item's own string, so the description must not change before
                    // the tip window has read it.
                    reinterpret_cast<NMTTDISPINFO*>(Message.LParam)->lpszText =
                        const_cast<char*>(item->Description().c_str());
                    ApplyToolTipParams(item);
                    break;
                default:
                    break;
            }
            return;
        }
    }
    Message.Result = DefWindowProc(utilityWindow_, Message.Msg, Message.WParam, Message.LParam);
}
