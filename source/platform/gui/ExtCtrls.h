// Panels, bevels, radio groups and splitters.
//
// A panel is a container with a raised or lowered edge (outer and inner bevels) and a caption
// in its middle; its client area lies inside the bevels and the border. A bevel is a frame or
// a line painted on its parent. A radio group is a group box holding one radio button per
// item, laid out in Columns; ItemIndex is the checked one. A splitter sits between a control
// aligned to the same side and the rest of its parent: dragging it with the mouse resizes that
// control (the control one pixel before the splitter, on the side it is aligned to) within
// MinSize and what the parent's remaining client area allows.
#pragma once

#include "platform/gui/StdCtrls.h"

enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
using enum TBevelCut;
using TBevelWidth = int;

class TCustomPanel : public TCustomControl {
public:
    ZV_COMPONENT(TCustomPanel, TCustomControl)
    ZV_MESSAGES(TCustomPanel, TCustomControl)
    ZV_PUBLISHED()
    explicit TCustomPanel(TComponent* AOwner);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v);
    TBevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut v);
    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut v);
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int v);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int v);
    bool FullRepaint() const { return fullRepaint_; }
    void SetFullRepaint(bool v) { fullRepaint_ = v; }

protected:
    void Paint() override;
    void AdjustClientRect(TRect& Rect) override;
    TRect GetClientRect() const override;
    void WMSetText(TMessage& Message);  // and CM_TEXTCHANGED
    // The width of the edges and border on each side.
    int FrameWidth() const;

private:
    TAlignment alignment_ = taCenter;
    TBevelCut bevelInner_ = bvNone, bevelOuter_ = bvRaised;
    int bevelWidth_ = 1, borderWidth_ = 0;
    bool fullRepaint_ = true;
};

class TPanel : public TCustomPanel {
public:
    ZV_COMPONENT(TPanel, TCustomPanel)
    explicit TPanel(TComponent* AOwner) : TCustomPanel(AOwner) {}
};

enum class TBevelShape {
    bsBox,
    bsFrame,
    bsTopLine,
    bsBottomLine,
    bsLeftLine,
    bsRightLine,
    bsSpacer
};
using enum TBevelShape;
enum class TBevelStyle { bsLowered, bsRaised };
using enum TBevelStyle;

class TBevel : public TGraphicControl {
public:
    ZV_COMPONENT(TBevel, TGraphicControl)
    ZV_PUBLISHED()
    explicit TBevel(TComponent* AOwner);
    TBevelShape Shape() const { return shape_; }
    void SetShape(TBevelShape v);
    TBevelStyle Style() const { return style_; }
    void SetStyle(TBevelStyle v);

protected:
    void Paint() override;

private:
    TBevelShape shape_ = bsBox;
    TBevelStyle style_ = bsLowered;
};

class TCustomRadioGroup : public TCustomGroupBox {
public:
    ZV_COMPONENT(TCustomRadioGroup, TCustomGroupBox)
    ZV_MESSAGES(TCustomRadioGroup, TCustomGroupBox)
    ZV_PUBLISHED()
    explicit TCustomRadioGroup(TComponent* AOwner);
    ~TCustomRadioGroup() override;
    TStrings* Items() const { return items_.get(); }
    void SetItems(TStrings* v) { items_->Assign(v); }
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int v);
    int Columns() const { return columns_; }
    void SetColumns(int v);
    // The radio button of item Index.
    TRadioButton* Buttons(int Index) const { return buttons_.at(size_t(Index)); }
    int ButtonCount() const { return int(buttons_.size()); }
    // Whether a click may change the choice (a data-aware descendant asks its link).
    virtual bool CanModify() { return true; }

protected:
    void Loaded() override;
    void WMSize(TMessage& Message);  // and CM_FONTCHANGED
    void CMEnabledChanged(TMessage& Message);
    void ArrangeButtons();
    void UpdateButtons();
    void ButtonClicked(int Index);

private:
    std::unique_ptr<TStringList> items_;
    std::vector<TRadioButton*> buttons_;
    int itemIndex_ = -1, columns_ = 1;
    bool reading_ = false, updating_ = false;
};

class TRadioGroup : public TCustomRadioGroup {
public:
    ZV_COMPONENT(TRadioGroup, TCustomRadioGroup)
    explicit TRadioGroup(TComponent* AOwner) : TCustomRadioGroup(AOwner) {}
};

enum class TResizeStyle { rsNone, rsLine, rsUpdate, rsPattern };
using enum TResizeStyle;
using TCanResizeSizeEvent = std::function<void(TObject* Sender, int& NewSize, bool& Accept)>;

class TSplitter : public TGraphicControl {
public:
    ZV_COMPONENT(TSplitter, TGraphicControl)
    ZV_PUBLISHED()
    explicit TSplitter(TComponent* AOwner);
    int MinSize() const { return minSize_; }
    void SetMinSize(int v) { minSize_ = v < 1 ? 1 : v; }
    bool Beveled() const { return beveled_; }
    void SetBeveled(bool v);
    TResizeStyle ResizeStyle() const { return resizeStyle_; }
    void SetResizeStyle(TResizeStyle v) { resizeStyle_ = v; }
    bool AutoSnap() const { return autoSnap_; }
    void SetAutoSnap(bool v) { autoSnap_ = v; }
    // The control this splitter resizes: the visible sibling at the probe point one pixel
    // before it on its aligned side (nil when none).
    TControl* ResizeControl() const;
    // The size of that control along the splitter's axis.
    static int ControlSize(const TControl* Control, TAlign Align);
    TNotifyEvent OnMoved;
    TCanResizeSizeEvent OnCanResize;

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void RequestAlign() override;

private:
    void ApplySize(int Size);
    int NewSize(int X, int Y) const;
    int minSize_ = 30, maxSize_ = 0, oldSize_ = 0, newSize_ = 0;
    TPoint down_;
    TControl* control_ = nullptr;
    bool beveled_ = false, autoSnap_ = true, dragging_ = false;
    TResizeStyle resizeStyle_ = rsPattern;
};
