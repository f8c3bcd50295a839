// THintWindow: the small top-level window that shows a hint text.
//
// It is a topmost tool window without a caption, in the hint colours (clInfoBk, clInfoText),
// that the mouse passes through (HTTRANSPARENT). CalcHintRect measures a text wrapped at a
// width; ActivateHint shows the text in a rectangle of the screen, moved back onto the
// desktop when it hangs over an edge, without activating it; ReleaseHandle hides it by
// destroying its window. Shown says whether a hint is on screen.
//
// The application's hint: when the mouse rests HintPause ms over a control with ShowHint
// (and the application's ShowHint) whose Hint has a short part (the text before "|"), the
// control is asked with CM_HINTSHOW (LParam: a THintInfo it may change; a nonzero answer
// refuses) and the text shows in the application's hint window below the cursor, until
// HintHidePause has passed, the mouse leaves CursorRect or a key or button is pressed.
// Moving on to another control while a hint shows brings its hint after HintShortPause.
// The pauses run on the window timers (the test clock in tests).
#pragma once

#include "platform/gui/Controls.h"

class THintWindow : public TCustomControl {
public:
    ZV_COMPONENT(THintWindow, TCustomControl)
    ZV_MESSAGES(THintWindow, TCustomControl)
    explicit THintWindow(TComponent* AOwner);

    virtual void ActivateHint(TRect Rect, const AnsiString& AHint);
    virtual void ActivateHintData(TRect Rect, const AnsiString& AHint, void* AData);
    // The rectangle, from (0, 0), that the text needs wrapped at MaxWidth, with the margins.
    virtual TRect CalcHintRect(int MaxWidth, const AnsiString& AHint, void* AData);
    // Whether a message takes the hint away: key presses, mouse presses and the wheel.
    virtual bool IsHintMsg(const MSG& Msg);
    void ReleaseHandle();
    bool Shown() const;
    // The DT_ flags of the text (measured and drawn alike).
    static constexpr UINT kTextFlags = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX;

protected:
    void CreateParams(TCreateParams& Params) override;
    void Paint() override;
    void WMNCHitTest(TWMNCHitTest& Message);
    void WMMouseActivate(TMessage& Message);
    void WMSetText(TMessage& Message);
};

// What CM_HINTSHOW passes (positions of the screen, CursorRect and CursorPos in the
// control's client coordinates).
struct THintInfo {
    TControl* HintControl = nullptr;
    TPoint HintPos;
    int HintMaxWidth = 0;
    TColor HintColor = clInfoBk;
    TRect CursorRect;
    TPoint CursorPos;
    int ReshowTimeout = 0;
    int HideTimeout = 0;
    AnsiString HintStr;
    void* HintData = nullptr;
};

// The short part of a hint ("Short|Long": "Short") and the long part ("Long"; the whole
// hint without "|").
AnsiString GetShortHint(const AnsiString& Hint);
AnsiString GetLongHint(const AnsiString& Hint);

struct TApplicationHints {
    int HintPause = 500, HintShortPause = 50, HintHidePause = 2500;
    TColor HintColor = clInfoBk;
    // The hint window while a hint shows (nil otherwise).
    THintWindow* Window() const;
    void CancelHint();
};
TApplicationHints& ApplicationHints();
// Installs the application's hint into the pump (a unit's start).
void InstallApplicationHints();
