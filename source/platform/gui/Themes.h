// The theme kit: ThemesEnabled, element details for the push-button, check-box, toolbar
// and spin elements, DrawElement and ContentRect.
//
// Themes are off unless switched on (SetThemesEnabled), so the classic drawing paths are
// the reference. The elements draw a simple face of their own (not any system theme's);
// each draw goes to the drawing log as an Element record. Parts and states carry the
// platform's numbers.
#pragma once

#include "platform/gui/Gdi.h"

enum class TThemedElement { teButton, teSpin, teToolBar };
using enum TThemedElement;

enum class TThemedButton {
    tbPushButtonNormal,
    tbPushButtonHot,
    tbPushButtonPressed,
    tbPushButtonDisabled,
    tbPushButtonDefaulted,
    tbCheckBoxUncheckedNormal,
    tbCheckBoxUncheckedHot,
    tbCheckBoxUncheckedPressed,
    tbCheckBoxUncheckedDisabled,
    tbCheckBoxCheckedNormal,
    tbCheckBoxCheckedHot,
    tbCheckBoxCheckedPressed,
    tbCheckBoxCheckedDisabled
};
using enum TThemedButton;
enum class TThemedSpin {
    tsUpNormal,
    tsUpHot,
    tsUpPressed,
    tsUpDisabled,
    tsDownNormal,
    tsDownHot,
    tsDownPressed,
    tsDownDisabled
};
using enum TThemedSpin;
enum class TThemedToolBar {
    ttbButtonNormal,
    ttbButtonHot,
    ttbButtonPressed,
    ttbButtonDisabled,
    ttbButtonChecked,
    ttbButtonCheckedHot,
    ttbSeparatorNormal
};
using enum TThemedToolBar;

struct TThemedElementDetails {
    TThemedElement Element{};
    int Part = 0;
    int State = 0;
    bool operator==(const TThemedElementDetails&) const = default;
};

class TThemeServices {
public:
    bool ThemesEnabled() const { return enabled_; }
    void SetThemesEnabled(bool v) { enabled_ = v; }
    TThemedElementDetails GetElementDetails(TThemedButton detail) const;
    TThemedElementDetails GetElementDetails(TThemedSpin detail) const;
    TThemedElementDetails GetElementDetails(TThemedToolBar detail) const;
    void DrawElement(HDC dc, const TThemedElementDetails& details, const RECT& r) const;
    // The part of r inside the element's border: 2 pixels for buttons, 1 for the others.
    RECT ContentRect(HDC dc, const TThemedElementDetails& details, const RECT& r) const;

private:
    bool enabled_ = false;
};

TThemeServices& ThemeServices();
