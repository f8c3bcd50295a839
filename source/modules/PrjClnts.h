// PrjClnts: the toolbar buttons a module designs on its form. A TButtonList holds a
// collection of TPrjToolButton elements (captions, images, styles, drop-down menus, click
// events) and hands them to the host's toolbar as an IToolButtonList; each button answers
// the toolbar through IPrjToolButton, paints itself with BtnDraw (its own brush, font and
// colour through IGetGraph) and repaints on every toolbar slot that shows it.
//
// Toolbars do not own buttons. The IPrjToolButton and IToolButtonList a toolbar or host
// holds are counted on interface objects of their own: once the button or list is gone
// they are inert (nothing happens, zeros and empty texts come back), never freed memory.
//
// Each button has a hidden window for its timers (ids 0 to 31; others are ignored) and
// for the owner-drawn items of its drop-down menu.
#pragma once

#include "controls/zvGraph.h"
#include "modules/ProjectX.h"
#include "modules/Wrappers.h"
#include "platform/gui/ImageList.h"
#include "platform/gui/Menus.h"

enum class TPrjToolButtonStyle { ptbsSimple, ptbsCheck, ptbsSplitter };
using enum TPrjToolButtonStyle;

class TButtonList;
class TToolButtonItf;

class TPrjToolButton : public TElement, public IGetGraph {
public:
    ZV_COMPONENT(TPrjToolButton, TElement)
    ZV_PUBLISHED()
    explicit TPrjToolButton(TComponent* AOwner);
    ~TPrjToolButton() override;
    ZV_COMPONENT_IUNKNOWN
    bool GetInterface(const TIID& IID, void** Obj) override;

    // The button as the toolbar sees it (counted, inert once the button is gone).
    ComPtr<IPrjToolButton> ToolButton() const;

    // ---- IPrjToolButton
    // With AutoSize, CalcAutoSize; otherwise the stored width and height.
    void GetSize(HDC DC, Integer& Width, Integer& Height);
    // With a slot its rectangle and style; without one (0, 0, width, height) and none.
    void Draw(IBtnBound* Bound, HDC DC);
    // The slot's index in the button's list, added when absent.
    Integer RegBound(IBtnBound* Bound);
    // Removes the slot; its former index, -1 when absent.
    Integer UnRegBound(IBtnBound* Bound);

    // ---- IGetGraph: no pen; the button's brush; the list's font; the face colour
    TPen* Get_PenObj() override { return nullptr; }
    TBrush* Get_BrushObj() override { return brush_.get(); }
    TFont* Get_FontObj() override;
    TColor Get_Color() override { return color_; }

    // ---- operations (virtual, in slot order)
    // The hidden window's messages: timers, the drop-down menu's items and commands.
    virtual void WndProc(TMessage& Message);
    // Shows the drop-down menu under the slot (or under the cursor without one).
    virtual void DoDropDownMenu(IBtnBound* Bound, Integer X, Integer Y);
    // MouseInControl follows Value (not while designing).
    virtual void CheckMouseInControl(bool Value);
    // CM_MOUSEENTER and CM_MOUSELEAVE; others are ignored.
    virtual void HandleMsg(IBtnBound* Bound, TBtnMessage* Msg);
    virtual void MouseDown(IBtnBound* Bound, Integer Button, Integer Shift, Integer X, Integer Y);
    // A left release over the button: a simple button is released, a check button toggles,
    // then the drop-down menu, then OnClick.
    virtual void MouseUp(IBtnBound* Bound, Integer Button, Integer Shift, Integer X, Integer Y);
    virtual void MouseMove(IBtnBound* Bound, Integer Shift, Integer X, Integer Y);
    virtual void Paint(HDC DC, const RECT& Rect, Integer StyleData, Integer Style);
    // True with ImageIndex >= 0 in a list that has Images: its handle, the index and the
    // image size.
    virtual bool CheckImageSettings(HIMAGELIST& Images, Integer& Index, Integer& ImageHeight,
                                    Integer& ImageWidth);
    virtual void HandleTimer(Integer /*Id*/) {}
    // Runs just before the drop-down menu shows; nothing here.
    virtual void CheckDropDownMenu() {}
    // See the unit's algorithm: image width + 2, caption width + 5, at least height + 1
    // wide; 23 with neither; a splitter 7; Width is never reduced, Height only raised.
    virtual void CalcAutoSize(HDC DC, Integer& Width, Integer& Height);

    // Every registered slot repaints.
    void Invalidate();
    // A window timer of the hidden window; ids outside 0..31 are ignored.
    void InitTimer(Integer Id, UINT Interval);
    void DoneTimer(Integer Id);
    bool TimerRuns(Integer Id) const { return Id >= 0 && Id < 32 && (timers_ >> Id) & 1u; }
    // The list whose collection holds the button (nil when none).
    TButtonList* ButtonList() const;
    const std::vector<IBtnBound*>& Bounds() const { return bounds_; }
    HWND WindowHandle() const { return wnd_; }

    // ---- published properties
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool Value);
    TPopupMenu* DropDownMenu() const { return dropDownMenu_; }
    void SetDropDownMenu(TPopupMenu* Value);
    TCustomImageList* MenuImages() const { return menuImages_; }
    void SetMenuImages(TCustomImageList* Value);
    Integer ImageIndex() const { return imageIndex_; }
    void SetImageIndex(Integer Value);
    // A size of -1 is computed (without a DC) and kept.
    Integer Width() const;
    void SetWidth(Integer Value);
    Integer Height() const;
    void SetHeight(Integer Value);
    TPrjToolButtonStyle Style() const { return style_; }
    void SetStyle(TPrjToolButtonStyle Value);
    bool Pressed() const { return pressed_; }
    void SetPressed(bool Value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool Value);
    const AnsiString& Hint() const { return hint_; }
    void SetHint(const AnsiString& Value) { hint_ = Value; }
    const AnsiString& Caption() const { return caption_; }
    void SetCaption(const AnsiString& Value);
    TNotifyEvent OnClick;

    bool MouseInControl() const { return mouseInControl_; }
    void SetMouseInControl(bool Value);
    bool Down() const { return down_; }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void SetDown(bool Value);

private:
    std::vector<IBtnBound*> bounds_;  // uncounted: each slot unregisters as it goes
    HWND wnd_ = nullptr;
    uint32_t timers_ = 0;
    std::unique_ptr<TBrush> brush_;
    std::unique_ptr<TFont> ownFont_;  // outside a list
    TColor color_ = clBtnFace;
    bool mouseInControl_ = false, down_ = false;
    bool autoSize_ = true;
    TPopupMenu* dropDownMenu_ = nullptr;
    TCustomImageList* menuImages_ = nullptr;
    Integer imageIndex_ = -1;
    mutable Integer width_ = -1, height_ = -1;
    TPrjToolButtonStyle style_ = ptbsSimple;
    bool pressed_ = false, enabled_ = true;
    AnsiString hint_, caption_;
    ComPtr<TToolButtonItf> itf_;
};

// A button for lists whose buttons change image.
class TImageToolButton : public TPrjToolButton {
public:
    ZV_COMPONENT(TImageToolButton, TPrjToolButton)
    using TPrjToolButton::TPrjToolButton;
};

class TButtonElements : public TElementCollection {
public:
    ZV_CLASS(TButtonElements, TElementCollection)
    explicit TButtonElements(TComponent* AOwner)
        : TElementCollection(AOwner, TPrjToolButton::StaticClass()) {}
    TPrjToolButton* GetButton(Integer Index) const {
        return static_cast<TPrjToolButton*>(GetElement(Index));
    }

protected:
    // One button repaints its slots; for the whole collection every window showing one of
    // its buttons gets a posted WM_PAINT.
    void Update(TElement* Element) override;
};

class TButtonListItf;

class TButtonList : public TCustomElements {
public:
    ZV_COMPONENT(TButtonList, TCustomElements)
    ZV_PUBLISHED()
    explicit TButtonList(TComponent* AOwner);
    ~TButtonList() override;

    // The list as a host sees it (counted, inert once the list is gone).
    ComPtr<IToolButtonList> ToolButtonList() const;
    bool GetInterface(const TIID& IID, void** Obj) override;

    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* Value);
    TButtonElements* Buttons() const { return static_cast<TButtonElements*>(Elements()); }
    TFont* Font() const { return font_.get(); }
    // Nil is ignored; otherwise copied.
    void SetFont(TFont* Value);

protected:
    TElementCollection* CreateElements() const override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void Changed();
    TCustomImageList* images_ = nullptr;
    std::unique_ptr<TFont> font_;
    std::unique_ptr<TChangeLink> imageLink_;
    ComPtr<TButtonListItf> itf_;
};
