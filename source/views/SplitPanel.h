// The split panel: a thin bar between two controls that the user drags to resize them, with an
// optional arrow button (TSplitButton) that collapses one side and restores it.
//
// stVertical is a horizontal bar moving up and down between LeftControl (above) and
// RightControl (below); stHorizontal a vertical bar moving left and right between LeftControl
// (left) and RightControl (right). The panel acts only when both controls are set and differ.
#pragma once

#include <memory>

#include "platform/gui/ExtCtrls.h"

enum class TSplitType { stVertical, stHorizontal };
using enum TSplitType;
enum class TSplitButtonType { sbtTop, sbtLeft, sbtBottom, sbtRight };
using enum TSplitButtonType;
enum class TSplitButtonState { sbsDown, sbsNormal, sbsUp };
using enum TSplitButtonState;
enum class TTextOrientation { toBefore, toAfter, toUnder, toAbove, toHigher, toLower };
using enum TTextOrientation;

class TSplitButton;
class TSplitPanel;

class TSplitButtonColors : public TPersistent {
public:
    ZV_CLASS(TSplitButtonColors, TPersistent)
    ZV_PUBLISHED()
    explicit TSplitButtonColors(TSplitButton* AButton) : button_(AButton) {}
    TColor Border() const { return colors_[0]; }
    void SetBorder(TColor v) { Set(0, v); }
    TColor DownState() const { return colors_[1]; }
    void SetDownState(TColor v) { Set(1, v); }
    TColor NormalState() const { return colors_[2]; }
    void SetNormalState(TColor v) { Set(2, v); }
    TColor UpState() const { return colors_[3]; }
    void SetUpState(TColor v) { Set(3, v); }
    void Assign(const TPersistent* Source) override;

private:
    void Set(int i, TColor v);
    TSplitButton* button_;
    TColor colors_[4] = {clGray, clBlue, clSilver, clTeal};
};

class TSplitButtonText : public TPersistent {
public:
    ZV_CLASS(TSplitButtonText, TPersistent)
    ZV_PUBLISHED()
    explicit TSplitButtonText(TSplitButton* AButton);
    ~TSplitButtonText() override;
    TFont* Font() const { return font_.get(); }
    void SetFont(TFont* v);
    const AnsiString& Caption() const { return caption_; }
    void SetCaption(const AnsiString& v);
    TTextOrientation Orientation() const { return orientation_; }
    void SetOrientation(TTextOrientation v);
    void Assign(const TPersistent* Source) override;

private:
    void Changed();
    TSplitButton* button_;
    std::unique_ptr<TFont> font_;
    AnsiString caption_;
    TTextOrientation orientation_ = toAfter;
};

class TSplitButton : public TPersistent {
public:
    ZV_CLASS(TSplitButton, TPersistent)
    ZV_PUBLISHED()
    explicit TSplitButton(TSplitPanel* APanel);
    ~TSplitButton() override;
    TSplitPanel* Panel() const { return panel_; }
    TSplitButtonState State() const { return state_; }
    void SetState(TSplitButtonState v);
    // The size taken off by the last collapse (-1: none).
    int StoredSize() const { return stored_; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    TSplitButtonType Vector() const { return vector_; }
    void SetVector(TSplitButtonType v);
    bool Centered() const { return centered_; }
    void SetCentered(bool v);
    bool StoreControlSize() const { return storeControlSize_; }
    void SetStoreControlSize(bool v);
    bool FixedSize() const { return fixedSize_; }
    void SetFixedSize(bool v);
    Word Left() const { return Word(bounds_[0]); }
    void SetLeft(Word v) { SetConstraint(0, v); }
    Word Top() const { return Word(bounds_[1]); }
    void SetTop(Word v) { SetConstraint(1, v); }
    int Width() const { return bounds_[2]; }
    void SetWidth(int v) { SetConstraint(2, v); }
    int Height() const { return bounds_[3]; }
    void SetHeight(int v) { SetConstraint(3, v); }
    void SetConstraint(int Index, int Value);
    TSplitButtonColors* Colors() const { return colors_.get(); }
    void SetColors(TSplitButtonColors* v) { colors_->Assign(v); }
    TSplitButtonText* Text() const { return text_.get(); }
    void SetText(TSplitButtonText* v) { text_->Assign(v); }

    void Center();
    bool CheckMouseOver(int X, int Y) const;
    void Paint(TCanvas* Canvas);
    bool MouseDown(int X, int Y);
    bool MouseMove(int X, int Y);
    bool MouseUp(int X, int Y);
    // Collapses one side, or restores it (see the panel's Click handling).
    void Act();
    void Changed();

private:
    friend class TSplitPanel;
    void ApplyFixedSize();
    TSplitPanel* panel_;
    TSplitButtonState state_ = sbsNormal;
    int stored_ = -1;
    bool visible_ = false, centered_ = true, storeControlSize_ = true, fixedSize_ = true;
    TSplitButtonType vector_ = sbtTop;
    int bounds_[4] = {0, 0, 18, 11};
    std::unique_ptr<TSplitButtonColors> colors_;
    std::unique_ptr<TSplitButtonText> text_;
};

class TSplitPanel : public TCustomPanel {
public:
    ZV_COMPONENT(TSplitPanel, TCustomPanel)
    ZV_PUBLISHED()
    explicit TSplitPanel(TComponent* AOwner);
    ~TSplitPanel() override;
    bool FixedSize() const { return fixedSize_; }
    void SetFixedSize(bool v);
    TSplitType SplitType() const { return splitType_; }
    void SetSplitType(TSplitType v);
    int MinLeftConrolSize() const { return minLeft_; }
    void SetMinLeftConrolSize(int v) { minLeft_ = v; }
    int MinRightConrolSize() const { return minRight_; }
    void SetMinRightConrolSize(int v) { minRight_ = v; }
    TWinControl* LeftControl() const { return left_; }
    void SetLeftControl(TWinControl* v);
    TWinControl* RightControl() const { return right_; }
    void SetRightControl(TWinControl* v);
    TSplitButton* SplitButton() const { return button_.get(); }
    void SetSplitButton(TSplitButton* v);
    bool Locked() const { return locked_; }
    void SetLocked(bool v) { locked_ = v; }
    bool Dragging() const { return dragging_; }
    TNotifyEvent OnNewPosition;

    // Both side controls set and different: only then the panel acts.
    bool CanAct() const { return left_ && right_ && left_ != right_; }
    void UpdatePosition(int X, int Y);
    // Control's client area (the parent's without a control) in screen coordinates.
    TRect ClientToScreenRect(TWinControl* Control) const;
    // The application's handler while dragging.
    void OnDeactivate(TObject* Sender);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    void EndDrag();
    bool fixedSize_ = true;
    TSplitType splitType_ = stVertical;
    int minLeft_ = 0, minRight_ = 0;
    TWinControl *left_ = nullptr, *right_ = nullptr;
    std::unique_ptr<TSplitButton> button_;
    bool locked_ = false, dragging_ = false;
    TPoint press_;
    TNotifyEvent savedDeactivate_;
};

// Frees the cursor (clips it to the whole screen).
void ReleaseClipCursor();
