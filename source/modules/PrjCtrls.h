// PrjCtrls: the host's toolbar into which hosted modules merge their buttons. The toolbar
// does not own buttons: a module hands over its IToolButtonList, and the toolbar gives each
// button a slot (TBtnBound) holding its rectangle here, lays the slots out left to right,
// paints each button through its slot, routes the mouse to the button under it, tracks the
// hovered button and shows its hint.
//
// Timers of the toolbar's window: 1 the hint delay (500 ms), 2 the hint hide pause, 3 the
// hover poll (50 ms). A slot is counted: one a button keeps after the toolbar let it go is
// inert (no rectangle, no window, nothing repaints).
#pragma once

#include <memory>
#include <vector>

#include "controls/ExtMenu.h"
#include "controls/zvGraph.h"
#include "modules/ProjectX.h"
#include "platform/gui/Controls.h"

class TCustomToolBar;
class TBoundList;

// The toolbar's input state.
struct TToolBarStatusInfo {
    Integer FirstIndex = 0;
    Integer LastIndex = -1;
    ComPtr<IPrjToolButton> Captured;  // the button that received the last press
    ComPtr<IPrjToolButton> Hovered;
};

class TBtnBound final : public TInterfacedObject, public IBtnBound {
public:
    ZV_CLASS(TBtnBound, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    // Registers itself with the button.
    TBtnBound(IPrjToolButton* Button, TBoundList* List, TCustomToolBar* ToolBar);
    ~TBtnBound() override;
    bool GetInterface(const TIID& IID, void** Obj) override;

    // ---- IBtnBound
    Integer Style() override;
    Integer StyleData() override { return 0; }
    void GetBounds(Integer& Left, Integer& Top, Integer& Right, Integer& Bottom) override;
    HWND Handle() override;
    // Invalidates the rectangle in the toolbar's window, without erasing.
    void Invalidate() override;

    void Draw(HDC DC);
    // Right and bottom edges excluded.
    bool HasPoint(Integer X, Integer Y) const;
    // Hands the button a message record through HandleMsg.
    LRESULT EnterMsg(UINT Msg, WPARAM WParam, LPARAM LParam);
    // Unregisters from the button and forgets the toolbar: the slot is inert from now on.
    void Detach();

    IPrjToolButton* Button() const { return button_.Get(); }
    TRect Rect;

private:
    ComPtr<IPrjToolButton> button_;
    TBoundList* list_;
    TCustomToolBar* toolBar_;
};

// The toolbar's slots in order; deleting a slot lets it go.
class TBoundList {
public:
    TBoundList() = default;
    ~TBoundList() { Clear(); }
    TBoundList(const TBoundList&) = delete;
    TBoundList& operator=(const TBoundList&) = delete;
    TBtnBound* AddButton(IPrjToolButton* Button, TCustomToolBar* ToolBar);
    // The slot whose button is that very reference; nil when absent.
    TBtnBound* FindBound(IPrjToolButton* Button) const;
    // Deletes that slot; its former index, -1 when absent.
    Integer RemoveButton(IPrjToolButton* Button);
    void Delete(Integer Index);
    void Clear();
    Integer Count() const { return Integer(items_.size()); }
    TBtnBound* Get(Integer Index) const { return items_.at(size_t(Index)).Get(); }

private:
    std::vector<ComPtr<TBtnBound>> items_;
};

class TCustomToolBar : public TCustomControl, public IStyled {
public:
    ZV_COMPONENT(TCustomToolBar, TCustomControl)
    ZV_MESSAGES(TCustomToolBar, TCustomControl)
    explicit TCustomToolBar(TComponent* AOwner);
    ~TCustomToolBar() override;
    ZV_COMPONENT_IUNKNOWN
    bool GetInterface(const TIID& IID, void** Obj) override;

    // A slot for each of the list's buttons, in list order (nil: nothing).
    void AppendButtons(IToolButtonList* List);
    // The slot of each of the list's buttons goes (nil: nothing).
    void RemoveButtons(IToolButtonList* List);
    void Clear();
    void Delete(Integer Index);
    Integer GetCount() const { return bounds_->Count(); }
    TBtnBound* GetBound(Integer Index) const { return bounds_->Get(Index); }
    IPrjToolButton* GetButton(Integer Index) const { return bounds_->Get(Index)->Button(); }
    // The first slot from the first to the last index holding the point; -1 when none.
    Integer ButtonIndexAtPoint(Integer X, Integer Y) const;
    IPrjToolButton* ButtonAtPoint(Integer X, Integer Y) const;

    // ---- IStyled: RichStyles plus rsTransparent
    Integer Style() override;
    Integer StyleData() override { return 0; }

    void StartTimer(Integer Id, UINT Interval);
    void EndTimer(Integer Id);
    bool TimerRuns(Integer Id) const { return Id >= 1 && Id <= 3 && timers_[Id - 1]; }
    // Lays the slots out on the client area (before every paint).
    void UpdateLayout(HDC DC);

    Integer BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(Integer Value);
    TRichStyles RichStyles() const { return richStyles_; }
    void SetRichStyles(TRichStyles Value);
    TGradientDirection GradientDirection() const { return gradientDirection_; }
    void SetGradientDirection(TGradientDirection Value);
    Integer HintHidePause() const { return hintHidePause_; }
    void SetHintHidePause(Integer Value) { hintHidePause_ = Value; }
    const TToolBarStatusInfo& StatusInfo() const { return info_; }
    TCustomHintWindow* HintWindow() const { return hint_; }

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void DestroyWnd() override;
    void WMTimer(TMessage& Message);
    void WMEraseBkgnd(TMessage& Message);

private:
    void ResetState();
    // The slot's button becomes the hovered one (nil: none).
    void SetHovered(TBtnBound* Bound);
    void HideHint();
    TBtnBound* BoundOf(IPrjToolButton* Button) const;
    TToolBarStatusInfo info_;
    Integer hintHidePause_ = 2500;
    std::unique_ptr<TBoundList> bounds_;
    TCustomHintWindow* hint_ = nullptr;
    Integer borderWidth_ = 0;
    TRichStyles richStyles_;
    TGradientDirection gradientDirection_ = gdVertical;
    bool timers_[3] = {false, false, false};
};

class TProjectToolBar : public TCustomToolBar {
public:
    ZV_COMPONENT(TProjectToolBar, TCustomToolBar)
    ZV_PUBLISHED()
    using TCustomToolBar::TCustomToolBar;
};

// Scan lines between the cursor's hot spot and the last scan line of its mask; the system
// cursor height when the cursor's image cannot be read.
Integer CursorHeightMargin();
