// The theme kit's faces.
#include "platform/gui/Themes.h"

#include "platform/gui/GdiLog.h"

namespace {
// Parts: BP_PUSHBUTTON 1, BP_CHECKBOX 3; SPNP_UP 1, SPNP_DOWN 2; TP_BUTTON 1, TP_SEPARATOR 5.
// States count from 1 in the order of the enumerations.
constexpr int kPushButton = 1, kCheckBox = 3, kSpinUp = 1, kSpinDown = 2, kToolButton = 1,
              kToolSeparator = 5;
}  // namespace

// Enumerators count from 0 and states from 1, so each part subtracts its first enumerator and adds
// 1. tbPushButtonPressed is 2 and gives state 3. tbCheckBoxCheckedNormal is 9, and 9 - 5 + 1 gives
// check-box state 5. Reordering the enumeration would break this arithmetic.
TThemedElementDetails TThemeServices::GetElementDetails(TThemedButton detail) const {
    int d = static_cast<int>(detail);
    if (d <= static_cast<int>(tbPushButtonDefaulted)) return {teButton, kPushButton, d + 1};
    return {teButton, kCheckBox, d - static_cast<int>(tbCheckBoxUncheckedNormal) + 1};
}

TThemedElementDetails TThemeServices::GetElementDetails(TThemedSpin detail) const {
    int d = static_cast<int>(detail);
    // The first four values belong to the up arrow. tsDownPressed is 6, so it becomes state 6 - 4
    // + 1 = 3 of the down arrow, the same state number as tsUpPressed.
    if (d < static_cast<int>(tsDownNormal)) return {teSpin, kSpinUp, d + 1};
    return {teSpin, kSpinDown, d - static_cast<int>(tsDownNormal) + 1};
}

TThemedElementDetails TThemeServices::GetElementDetails(TThemedToolBar detail) const {
    // The separator is a part of its own with a single state; without this case it would come out
    // as button state 7.
    if (detail == ttbSeparatorNormal) return {teToolBar, kToolSeparator, 1};
    return {teToolBar, kToolButton, static_cast<int>(detail) + 1};
}

void TThemeServices::DrawElement(HDC dc, const TThemedElementDetails& details,
                                 const RECT& r) const {
    TDrawRecord rec;
    rec.Kind = TDrawKind::Element;
    rec.DC = dc;
    rec.Target = DCBitmap(dc);
    rec.Rect = r;
    // Element goes in the high word and part in the low word: a toolbar separator (element 2, part
    // 5) is logged as 0x00020005.
    rec.Flags = (static_cast<DWORD>(details.Element) << 16) | static_cast<DWORD>(details.Part);
    rec.Index = details.State;
    AppendDrawRecord(rec);
    // Created only after the element's own record is appended, and alive until the function
    // returns, so it spans the GDI calls below.
    TDrawLogMute mute;
    RECT box = r;
    int s = details.State;
    switch (details.Element) {
        case teButton:
            if (details.Part == kCheckBox) {
                // States 1 to 4 are unchecked and 5 to 8 checked, so 4 and 8 are the two disabled
                // ones and s >= 5 means a mark is drawn.
                FillRect(dc, &box,
                         GetSysColorBrush(s == 4 || s == 8 ? COLOR_BTNFACE : COLOR_WINDOW));
                FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
                if (s >= 5) {
                    RECT mark{box.Left + 3, box.Top + 3, box.Right - 3, box.Bottom - 3};
                    FillRect(dc, &mark, GetSysColorBrush(COLOR_WINDOWTEXT));
                }
            } else {
                // Hot (2) lightens the face, disabled (4) greys the frame and pressed (3) adds a
                // sunken edge. Defaulted (5) looks the same as normal.
                FillRect(dc, &box, GetSysColorBrush(s == 2 ? COLOR_3DLIGHT : COLOR_BTNFACE));
                FrameRect(dc, &box, GetSysColorBrush(s == 4 ? COLOR_GRAYTEXT : COLOR_BTNSHADOW));
                if (s == 3) {
                    RECT in = box;
                    DrawEdge(dc, &in, BDR_SUNKENINNER, BF_RECT);
                }
            }
            break;
        case teSpin: {
            UINT kind = details.Part == kSpinUp ? DFCS_SCROLLUP : DFCS_SCROLLDOWN;
            UINT state = s == 3 ? DFCS_PUSHED | DFCS_FLAT : s == 4 ? DFCS_INACTIVE : DFCS_FLAT;
            DrawFrameControl(dc, &box, DFC_SCROLL, kind | state);
            break;
        }
        case teToolBar:
            if (details.Part == kToolSeparator) {
                // A strip two pixels wide around the middle: a box from 0 to 8 gives 3 to 5.
                RECT line{(box.Left + box.Right) / 2 - 1, box.Top, (box.Left + box.Right) / 2 + 1,
                          box.Bottom};
                DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
            } else if (s == 2 || s == 6) {
                DrawEdge(dc, &box, BDR_RAISEDINNER, BF_RECT);
            } else if (s == 3 || s == 5) {
                DrawEdge(dc, &box, BDR_SUNKENOUTER, BF_RECT);
            }
            break;
    }
}

RECT TThemeServices::ContentRect(HDC, const TThemedElementDetails& details, const RECT& r) const {
    int inset = details.Element == teButton ? 2 : 1;
    return RECT{r.Left + inset, r.Top + inset, r.Right - inset, r.Bottom - inset};
}

TThemeServices& ThemeServices() {
    // Made on the first call and never deleted, so it stays usable while other static objects are
    // being destroyed.
    static auto* services = new TThemeServices;
    return *services;
}
