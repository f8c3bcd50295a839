// THintWindow: the small top-level window that shows a hint text.
//
// It is a topmost tool window without a caption, in the hint colours (clInfoBk, clInfoText),
// that the mouse passes through (HTTRANSPARENT). CalcHintRect measures a text wrapped at a
// width; ActivateHint shows the text in a rectangle of the screen, moved back onto the
// desktop when it hangs over an edge, without activating it; ReleaseHandle hides it by
// destroying its window. Shown says whether a hint is on screen.
#pragma once

#include "platform/gui/Controls.h"

class THintWindow : public TCustomControl {
public:
    ZV_COMPONENT(THintWindow, TCustomControl)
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
    bool HandleMessage(TMessage& Message) override;
};
