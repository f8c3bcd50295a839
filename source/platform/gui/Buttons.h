// Bitmap buttons and speed buttons.
//
// A bit button is a push button with a glyph beside its caption and a Kind that sets the
// platform's caption, modal result, default and cancel role (bkOK is the default button,
// bkCancel and bkNo cancel ones; bkClose closes its form when clicked). A speed button is a
// graphic control: without a GroupIndex it is a plain button; with one it stays down when
// clicked and lets the others of its group (same parent, same GroupIndex) up; a click on the
// button that is down lets it up only with AllowAllUp, which the group shares. Flat buttons
// show their edge only while the mouse is over them.
#pragma once

#include "platform/gui/StdCtrls.h"

enum class TBitBtnKind {
    bkCustom,
    bkOK,
    bkCancel,
    bkHelp,
    bkYes,
    bkNo,
    bkClose,
    bkAbort,
    bkRetry,
    bkIgnore,
    bkAll
};
using enum TBitBtnKind;
enum class TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
using enum TButtonLayout;
enum class TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

// The caption and modal result of a kind.
AnsiString BitBtnCaption(TBitBtnKind Kind);
TModalResult BitBtnModalResult(TBitBtnKind Kind);

// Draws a glyph strip's cell for the state (NumGlyphs cells: up, disabled, down, exclusive)
// and the caption beside it in R; the glyph is transparent in its bottom-left colour.
void DrawButtonGlyphAndCaption(HDC DC, TBitmap* Glyph, int NumGlyphs, TButtonState State,
                               const AnsiString& Caption, TFont* Font, TRect R,
                               TButtonLayout Layout, int Margin, int Spacing);

class TBitBtn : public TButton {
public:
    ZV_COMPONENT(TBitBtn, TButton)
    ZV_PUBLISHED()
    explicit TBitBtn(TComponent* AOwner);
    ~TBitBtn() override;
    TBitBtnKind Kind() const { return kind_; }
    void SetKind(TBitBtnKind v);
    TBitmap* Glyph() const { return glyph_.get(); }
    void SetGlyph(TBitmap* v);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int v);
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout v);
    int Margin() const { return margin_; }
    void SetMargin(int v);
    int Spacing() const { return spacing_; }
    void SetSpacing(int v);
    void Click() override;

protected:
    void PaintFace(HDC DC, TRect R) override;

private:
    TBitBtnKind kind_ = bkCustom;
    std::unique_ptr<TBitmap> glyph_;
    int numGlyphs_ = 1, margin_ = -1, spacing_ = 4;
    TButtonLayout layout_ = blGlyphLeft;
};

class TSpeedButton : public TGraphicControl {
public:
    ZV_COMPONENT(TSpeedButton, TGraphicControl)
    ZV_MESSAGES(TSpeedButton, TGraphicControl)
    ZV_PUBLISHED()
    explicit TSpeedButton(TComponent* AOwner);
    ~TSpeedButton() override;
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool v);
    bool Down() const { return down_; }
    void SetDown(bool v);
    bool Flat() const { return flat_; }
    void SetFlat(bool v);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int v);
    TBitmap* Glyph() const { return glyph_.get(); }
    void SetGlyph(TBitmap* v);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int v);
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout v);
    int Margin() const { return margin_; }
    void SetMargin(int v);
    int Spacing() const { return spacing_; }
    void SetSpacing(int v);
    TButtonState State() const { return state_; }
    // The mouse is over a flat button (its edge shows).
    bool MouseInControl() const { return mouseInside_; }
    void Click() override;

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void CMButtonPressed(TCMButtonPressed& Message);
    void CMEnabledChanged(TMessage& Message);
    void CMMouseEnter(TMessage& Message);  // and CM_MOUSELEAVE

private:
    // Lets the other buttons of the group know (CM_BUTTONPRESSED).
    void UpdateExclusive();
    std::unique_ptr<TBitmap> glyph_;
    int numGlyphs_ = 1, margin_ = -1, spacing_ = 4, groupIndex_ = 0;
    bool allowAllUp_ = false, down_ = false, flat_ = false, dragging_ = false;
    TButtonState state_ = TButtonState::bsUp;
    TButtonLayout layout_ = blGlyphLeft;
};
