// TDBNavigatorEx: the platform's navigator with buttons forced enabled or disabled
// (EnabledButtons, DisabledButtons), Russian hints (DBNavHints), a Russian delete
// confirmation and a transparent mode.
#pragma once

#include "platform/gui/DBCtrls.h"

enum class TEnableState { esNormal, esAlwaysEnabled, esAlwaysDisabled };
using enum TEnableState;

// The hints of the ten buttons, in button order.
extern const AnsiString DBNavHints[10];

class TNavButtonEx : public TNavButton {
public:
    ZV_COMPONENT(TNavButtonEx, TNavButton)
    ZV_MESSAGES(TNavButtonEx, TNavButton)
    ZV_PUBLISHED()
    explicit TNavButtonEx(TComponent* AOwner) : TNavButton(AOwner) {}
    TEnableState EnableState() const { return enableState_; }
    void SetEnableState(TEnableState v);

protected:
    // The platform's enabling cannot change a forced button.
    void CMEnabledChanged(TMessage& Message);

private:
    TEnableState enableState_ = esNormal;
    bool inChange_ = false;
};

class TDBNavigatorEx : public TDBNavigator {
public:
    ZV_COMPONENT(TDBNavigatorEx, TDBNavigator)
    ZV_MESSAGES(TDBNavigatorEx, TDBNavigator)
    ZV_PUBLISHED()
    explicit TDBNavigatorEx(TComponent* AOwner);
    TNavButtonSet EnabledButtons() const { return enabled_; }
    void SetEnabledButtons(TNavButtonSet v);
    TNavButtonSet DisabledButtons() const { return disabled_; }
    void SetDisabledButtons(TNavButtonSet v);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v);
    TNavButtonEx* ButtonEx(TNavigateBtn Index) const {
        return static_cast<TNavButtonEx*>(Buttons(Index));
    }
    void CheckButtonsState();
    void BtnClick(TNavigateBtn Index) override;

protected:
    void Paint() override;
    void WMEraseBkgnd(TMessage& Message);

private:
    TNavButtonSet enabled_, disabled_;
    bool transparent_ = false;
};
