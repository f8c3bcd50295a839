// ToolTipManager: balloon or rectangular tooltips with a title, an icon and a description for
// windowed controls, and ad-hoc tips at a screen point, through the system's tooltip control
// ("tooltips_class32", platform/gui/ComCtrls.h).
//
// The manager owns its items (one per control), the hidden utility window that hears the
// tooltip's notifications (a child of the owner's window when the owner is a windowed
// control) and the tip window, which exists only while the manager is enabled, outside
// loading and design time, after the first RebuildToolTips (Loaded, a structural property
// change, or ShowToolTip/ShowText on demand); every structural change rebuilds it with all
// tools. Each tool's text is asked for by notification (TTN_GETDISPINFO): OnBeforeShow may
// change the item first. A control freed clears itself from its item; the item stays.
// User-interface thread only; timer 1 of the utility window hides an AutoHide tip.
#pragma once

#include <memory>

#include "platform/classes/Components.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"

enum class TToolTipIcon {
    ttiNone,
    ttiInformation,
    ttiWarning,
    ttiError,
    ttiInformationLarge,
    ttiWarningLarge,
    ttiErrorLarge,
    ttiCustom
};
using enum TToolTipIcon;

class TToolTipItem;
class TToolTipManager;
using TToolTipEvent = std::function<void(TObject* Sender, TToolTipItem* ToolTip)>;

class TToolTipItem : public TCollectionItem {
public:
    ZV_COLLECTION_ITEM(TToolTipItem, TCollectionItem)
    ZV_PUBLISHED()
    explicit TToolTipItem(TCollection* Collection);
    ~TToolTipItem() override;
    void Assign(const TPersistent* Source) override;

    TWinControl* Control() const { return control_; }
    void SetControl(TWinControl* Value);
    // Owned; setting copies.
    TIcon* CustomIcon() const { return customIcon_.get(); }
    void SetCustomIcon(TIcon* Value) { customIcon_->Assign(Value); }
    TToolTipIcon IconType() const { return iconType_; }
    void SetIconType(TToolTipIcon v) { iconType_ = v; }
    const AnsiString& Title() const { return title_; }
    void SetTitle(const AnsiString& v) { title_ = v; }
    const AnsiString& Description() const { return description_; }
    void SetDescription(const AnsiString& v) { description_ = v; }
    TColor Color() const { return color_; }
    void SetColor(TColor v) { color_ = v; }
    TColor TextColor() const { return textColor_; }
    void SetTextColor(TColor v) { textColor_ = v; }

    // The owner of the collection (nil without one).
    TToolTipManager* GetManager() const;
    // The tooltip's icon: the ordinal of IconType, or for ttiCustom the handle of CustomIcon,
    // else of the manager's DefaultCustomIcon, else of the application's icon.
    WPARAM GetIcon() const;
    // Registers the tool again (with a control).
    void Refresh();
    // The control's window; without control the item's id; without collection -1.
    intptr_t ToolId() const;

protected:
    AnsiString GetDisplayName() const override;

private:
    friend class TToolTipManager;
    friend class TToolTipItems;
    TWinControl* control_ = nullptr;
    TComponent* controlComponent_ = nullptr;  // the same object, compared when it goes
    HWND controlWnd_ = nullptr;               // its window as last registered
    std::unique_ptr<TIcon> customIcon_;
    TToolTipIcon iconType_ = ttiNone;
    AnsiString title_, description_;
    TColor color_ = clDefault, textColor_ = clDefault;
};

class TToolTipItems : public TOwnedCollection {
public:
    ZV_CLASS(TToolTipItems, TOwnedCollection)
    TToolTipItems(TToolTipManager* AOwner, TCollectionItemClass ItemClass);
    TToolTipItem* Add() { return static_cast<TToolTipItem*>(TCollection::Add()); }
    TToolTipItem* Insert(Integer Index) {
        return static_cast<TToolTipItem*>(TCollection::Insert(Index));
    }
    TToolTipItem* GetItem(Integer Index) const { return static_cast<TToolTipItem*>(Items(Index)); }
    void SetItem(Integer Index, TToolTipItem* Item) { SetItems(Index, Item); }
    TToolTipManager* GetOwnerManager() const { return manager_; }
    // From the last item: the one whose control's window (or, without control, whose id) is
    // Handle; else the last whose control's window holds Handle as a descendant; else nil.
    TToolTipItem* GetByHandle(intptr_t Handle) const;

private:
    TToolTipManager* manager_;
};

class TToolTipManager : public TComponent {
public:
    ZV_COMPONENT(TToolTipManager, TComponent)
    ZV_PUBLISHED()
    explicit TToolTipManager(TComponent* AOwner);
    ~TToolTipManager() override;

    bool BalloonTip() const { return balloonTip_; }
    void SetBalloonTip(bool v);
    bool CenterTip() const { return centerTip_; }
    void SetCenterTip(bool v);
    TColor DefaultColor() const { return defaultColor_; }
    void SetDefaultColor(TColor v) { defaultColor_ = v; }
    TColor DefaultTextColor() const { return defaultTextColor_; }
    void SetDefaultTextColor(TColor v) { defaultTextColor_ = v; }
    TIcon* DefaultCustomIcon() const { return defaultCustomIcon_.get(); }
    void SetDefaultCustomIcon(TIcon* v) { defaultCustomIcon_->Assign(v); }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    bool ShowLinks() const { return showLinks_; }
    void SetShowLinks(bool v);
    bool ShowClose() const { return showClose_; }
    void SetShowClose(bool v);
    bool AutoHide() const { return autoHide_; }
    void SetAutoHide(bool v) { autoHide_ = v; }
    Cardinal ShowPause() const { return showPause_; }
    void SetShowPause(Cardinal v);
    Cardinal HidePause() const { return hidePause_; }
    void SetHidePause(Cardinal v);
    Cardinal ReshowPause() const { return reshowPause_; }
    void SetReshowPause(Cardinal v);
    TToolTipItems* ToolTips() const { return toolTips_.get(); }
    void SetToolTips(TToolTipItems* v) { toolTips_->Assign(v); }

    TToolTipEvent OnBeforeShow, OnShow, OnHide, OnClick;

    virtual void AddToolTip(TToolTipItem* Item);
    virtual void RemoveToolTip(TToolTipItem* Item);
    virtual void ApplyToolTipParams(TToolTipItem* Item);
    virtual void RebuildToolTips();
    virtual void RemoveToolTips();
    void Loaded() override;

    void ShowToolTip(TToolTipItem* Item, int X, int Y);
    void ShowText(const AnsiString& Title, const AnsiString& Text, TPoint Point, TToolTipIcon Icon);
    void HideToolTip();
    void TrackToolTip(int X, int Y);
    TToolTipItem* FindToolTip(intptr_t Id) const;

    HWND UtilityWindow() const { return utilityWindow_; }
    HWND TipWindow() const { return tipWindow_; }
    TToolTipItem* TextItem() const { return textItem_.get(); }
    TToolTipItem* ActiveItem() const { return activeItem_; }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Fills the tool record of an item (zeroed first; false without a utility window).
    bool ToolTipInfo(TToolTipItem* Item, TOOLINFO& Info) const;

private:
    void Callback(TMessage& Message);
    LRESULT SendTip(UINT Msg, WPARAM W, const void* L) const;

    HWND utilityWindow_ = nullptr;
    HWND tipWindow_ = nullptr;
    std::unique_ptr<TToolTipItems> toolTips_;
    std::unique_ptr<TIcon> defaultCustomIcon_;
    std::unique_ptr<TToolTipItem> textItem_;
    TToolTipItem* activeItem_ = nullptr;
    bool balloonTip_ = true, centerTip_ = false, enabled_ = true, showLinks_ = false,
         showClose_ = false, autoHide_ = false;
    TColor defaultColor_ = clInfoBk, defaultTextColor_ = clInfoText;
    Cardinal showPause_ = 500, hidePause_ = 5000, reshowPause_ = 100;
};
