// TGridToolButton: the small self-drawn button of a grid. Inside the grid it sits in the
// square above the indicator; elsewhere on a form it names its grid. Its ToolKind makes it
// one of the ready-made tools (the pending-updates diamond with its apply / cancel / view
// menu, the numbered-bookmarks menu, the columns menu, the rotated-view switch, the record
// editing menu) or a plain custom button with its own drop-down menu.
//
// The diamond blinks on window timer 1 (100 ms) while updates are pending; with
// UpdatesTimeOut above 0 the pending updates are applied after that many ticks. A failed
// apply switches the diamond off (phase 15) and stops the timer, so a failure is reported
// once and not retried on every tick; it starts again when the pending state changes or
// the user applies. The grid's own dataset and the linked datasets apply as one unit: all
// of them land or none, and what landed is committed in the caches before the next tick.
#pragma once

#include "controls/DBTools.h"
#include "grid/CoolGrid.h"

enum class TGridToolKind { tkCustom, tkUpdates, tkBookmarks, tkColumns, tkRotation, tkEditing };
using enum TGridToolKind;
enum class TGridButtonStyle { gbsSimple, gbsCheck };
using enum TGridButtonStyle;

class TGridToolButton;
using THandlePressedEvent = std::function<void(TObject* Sender, bool& PressedValue)>;
using TCheckUpdatesEvent = std::function<void(TObject* Sender, bool ApplyFail)>;
using TDiamondChangedEvent = std::function<void(TObject* Sender, bool UpdatesPending)>;

// The hidden shared button that serves as the context menu of grids without an editing
// tool button of their own (nil until it is made).
extern TGridToolButton* GlobalGridToolButton;

class TGridToolButton : public TCustomControl {
    // The grid places its inner buttons and orders them by their stored index.
    friend class TCustomCoolGrid;

public:
    ZV_COMPONENT(TGridToolButton, TCustomControl)
    ZV_MESSAGES(TGridToolButton, TCustomControl)
    explicit TGridToolButton(TComponent* AOwner);
    ~TGridToolButton() override;

    TGridButtonStyle Style() const;
    void SetStyle(TGridButtonStyle Value);
    Integer ImageIndex() const { return imageIndex_; }
    void SetImageIndex(Integer Value);
    bool GetPressed();
    void SetPressed(bool Value);
    Integer GetIndex() const;
    void SetIndex(Integer Value);
    TControl* InplaceControl() const { return inplaceControl_; }
    void SetInplaceControl(TControl* Value);
    TPopupMenu* DropDownMenu() const { return dropDownMenu_; }
    void SetDropDownMenu(TPopupMenu* Value);
    TCustomImageList* MenuImages() const { return menuImages_; }
    void SetMenuImages(TCustomImageList* Value);
    TGridToolKind ToolKind() const { return toolKind_; }
    void SetToolKind(TGridToolKind Value);
    TCustomCoolGrid* CoolGrid() const { return grid_; }
    void SetGrid(TCustomCoolGrid* Value);
    TLinkedData* LinkedData() const { return linkedData_.get(); }
    Integer UpdatesTimeOut() const { return updatesTimeOut_; }
    void SetUpdatesTimeOut(Integer Value) { updatesTimeOut_ = Value; }
    Integer SkipCount() const { return skipCount_; }
    bool MenuWrap() const { return menuWrap_; }
    void SetMenuWrap(bool Value) { menuWrap_ = Value; }
    void SetVisible(bool Value);
    void SetInternalVisible(bool Value);
    bool OwnVisible() const { return ownVisible_; }
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

    // Updates.
    bool GetUpdatesPending();
    bool CachedUpdates();
    TDataSet* GetGridUnlinkedDataSet();
    void ApplyUpdates();
    void CancelUpdates();
    void ProcessUpdates(bool Apply, bool FromMenu);
    void Lock() { ++applyLock_; }
    void Unlock() {
        if (applyLock_ > 0) --applyLock_;
    }
    void SetUpdatesPending(bool Value);
    bool PendingMark() const { return pendingMark_; }
    Integer BlinkPhase() const { return blinkPhase_; }
    Integer TickCount() const { return ticks_; }
    // Brings what the button shows up to date with its grid and datasets.
    void Implement();
    void LinkedDataChange(TObject* Sender, TField* Field);

    // Menus.
    void DoDropDownMenu(bool AtCursor);
    // The menu the last drop-down built (nil for none).
    TPopupMenu* CurrentMenu() const { return currentMenu_; }
    // The image the button draws: its list and index (the diamond's phase for tkUpdates).
    HIMAGELIST ImageHandle();
    Integer ImageOf();
    void UpdatesClick(TObject* Sender);
    void ChangeViewClick(TObject* Sender);
    void CrashingClick(TObject* Sender);
    void GotoBookmarkClick(TObject* Sender);
    void SwitchColumnClick(TObject* Sender);
    void DragColumn(TMenuItem* Item, Integer NewIndex);
    bool DragColumnQuery(TMenuItem* Item);
    void EndItemDrag(TObject* Sender);
    void EditMenuClick(TObject* Sender);
    Integer RememberedColumn() const { return rememberedColumn_; }
    // Submenu levels still to reopen down to the remembered column.
    Integer ReopenCount() const { return reopenCount_; }

    THandlePressedEvent OnGetPressed, OnSetPressed;
    TNotifyEvent BeforeApplyUpdates, BeforeCommitUpdates, BeforeCancelUpdates, AfterCancelUpdates;
    TCheckUpdatesEvent AfterApplyUpdates;
    TDiamondChangedEvent OnDiamondChanged;
    TNotifyEvent OnCrashSave, OnCrashLoad;

    // Message handlers.
    void WMTimer(TMessage& Message);
    void WMCommand(TMessage& Message);
    void WMMeasureItem(TMessage& Message);
    void WMDrawItem(TMessage& Message);
    void WMMenuChar(TMessage& Message);
    void WMEraseBkgnd(TMessage& Message);
    void CMMouseEnter(TMessage& Message);
    void CMMouseLeave(TMessage& Message);

protected:
    void WndProc(TMessage& Message) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void Paint() override;
    void CheckInplaceControl(bool Show);
    void SetMouseInControl(bool Value);

private:
    TPopupMenu* BuildMenu();
    TPopupMenu* BuildUpdatesMenu();
    TPopupMenu* BuildBookmarksMenu();
    TPopupMenu* BuildColumnsMenu();
    TPopupMenu* BuildEditingMenu();
    // Puts a separator and copies of Host's items on top of Menu (code -1), after Host's
    // OnPopup ran with Menu as Sender; answers where Menu's own items start.
    Integer InsertHostItems(TPopupMenu* Menu, TPopupMenu* Host);
    void StopDiamond();

    TGridButtonStyle style_ = gbsSimple;
    Integer imageIndex_ = -1;
    Integer storedIndex_ = -1;
    TControl* inplaceControl_ = nullptr;
    TPopupMenu* dropDownMenu_ = nullptr;
    TCustomImageList* menuImages_ = nullptr;
    TGridToolKind toolKind_ = tkCustom;
    TCustomCoolGrid* grid_ = nullptr;
    std::unique_ptr<TLinkedData> linkedData_;
    Integer updatesTimeOut_ = 0;
    Integer skipCount_ = 0;
    bool menuWrap_ = true;
    bool ownVisible_ = true;
    bool pressed_ = false, held_ = false, hot_ = false;
    bool pendingMark_ = false;
    Integer blinkPhase_ = 1;
    Integer ticks_ = 0;
    Integer applyLock_ = 0;
    Integer rememberedColumn_ = -1;
    Integer reopenCount_ = 0;
    bool processing_ = false;
    bool timerOn_ = false;
    TPopupMenu* currentMenu_ = nullptr;
    std::unique_ptr<TPopupMenu> bookmarksMenu_;
    std::unique_ptr<TDragMenu> columnsMenu_;
};
