// The standard controls: label, static text, push button, check box, radio button, group
// box and combo box.
//
// These stand in for the system's "BUTTON", "STATIC" and "COMBOBOX" windows: each control
// is its own window and paints itself. A button, check box or radio button tells its
// parent of a click with WM_COMMAND BN_CLICKED, which the parent control reflects back to it
// as CN_COMMAND, where it toggles its state and calls Click (OnClick), as on the platform:
// a click by the mouse (press and release over it), by Space, by BM_CLICK or by the form's
// Enter and Esc (the default and the cancel button), or the accelerator of its caption
// (Alt+key, or the key alone when the focused control takes no characters) all take that
// road. Setting Checked or State in code calls Click too when the state changes.
//
// The combo box keeps its own text and item list; its drop-down list is drawn by the combo
// itself while DroppedDown. An owner-drawn combo (csOwnerDrawFixed) asks its parent to draw
// each item with WM_DRAWITEM, reflected back to it as CN_DRAWITEM, where DrawItem calls
// OnDrawItem (or draws the text); ItemHeight gives every item its height.
#pragma once

#include "platform/classes/Strings.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"

// Button notifications and messages of the platform.
constexpr WORD BN_CLICKED = 0;
constexpr WORD BN_DOUBLECLICKED = 5;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_CLICK = 0x00F5;
constexpr WPARAM BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2;
constexpr LRESULT BST_PUSHED = 4, BST_FOCUS = 8;
// Combo-box notifications and messages.
constexpr WORD CBN_SELCHANGE = 1;
constexpr WORD CBN_DBLCLK = 2;
constexpr WORD CBN_EDITCHANGE = 5;
constexpr WORD CBN_DROPDOWN = 7;
constexpr WORD CBN_CLOSEUP = 8;
constexpr WORD CBN_SELENDOK = 9;
constexpr WORD CBN_SELENDCANCEL = 10;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_SHOWDROPDOWN = 0x014F;
constexpr UINT CB_SETITEMHEIGHT = 0x0153;
constexpr UINT CB_GETITEMHEIGHT = 0x0154;
constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
constexpr LRESULT CB_ERR = -1;
// Owner-draw control types (DRAWITEMSTRUCT.CtlType) and the combo's edit-part state.
constexpr UINT ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4, ODT_STATIC = 5, ODT_HEADER = 100,
               ODT_TAB = 101, ODT_LISTVIEW = 102;
constexpr UINT ODS_COMBOBOXEDIT = 0x1000;

enum class TTextLayout { tlTop, tlCenter, tlBottom };
using enum TTextLayout;
enum class TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
using enum TCheckBoxState;

// Draws Text in R of DC with Font, disabled as the platform greys it; flags are DT_ flags.
// Answers the height drawn (DrawText's answer).
int DrawControlText(HDC DC, TFont* Font, const AnsiString& Text, TRect R, UINT Flags, bool Enabled);
// Whether Key is the accelerator of a caption (the character after a single '&'), without
// case.
bool IsAccel(char Key, const AnsiString& Caption);

// ---- labels -------------------------------------------------------------------------

class TCustomLabel : public TGraphicControl {
public:
    ZV_COMPONENT(TCustomLabel, TGraphicControl)
    ZV_MESSAGES(TCustomLabel, TGraphicControl)
    ZV_PUBLISHED()
    explicit TCustomLabel(TComponent* AOwner);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout v);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v);
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool v);
    // The control an Alt+accelerator of the caption focuses.
    TWinControl* FocusControl() const { return focusControl_; }
    void SetFocusControl(TWinControl* v);
    // The DT_ flags the caption is drawn and measured with.
    UINT DrawTextFlags() const;
    // Fits the bounds to the caption (AutoSize does it on every change).
    void AdjustBounds();

protected:
    void Paint() override;
    void CMDialogChar(TCMDialogChar& Message);
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void SetTextImpl(const AnsiString& v) override;
    void FontChanged() override;

private:
    TAlignment alignment_ = taLeftJustify;
    bool autoSize_ = true, wordWrap_ = false, transparent_ = false, showAccelChar_ = true;
    TTextLayout layout_ = tlTop;
    TWinControl* focusControl_ = nullptr;
};

class TLabel : public TCustomLabel {
public:
    ZV_COMPONENT(TLabel, TCustomLabel)
    explicit TLabel(TComponent* AOwner) : TCustomLabel(AOwner) {}
};

enum class TStaticBorderStyle { sbsNone, sbsSingle, sbsSunken };
using enum TStaticBorderStyle;

// A label with its own window ("STATIC").
class TStaticText : public TWinControl {
public:
    ZV_COMPONENT(TStaticText, TWinControl)
    ZV_MESSAGES(TStaticText, TWinControl)
    ZV_PUBLISHED()
    explicit TStaticText(TComponent* AOwner);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v);
    TStaticBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TStaticBorderStyle v);
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool v);

protected:
    void PaintWindow(HDC DC) override;
    void WMSetText(TMessage& Message);

private:
    TAlignment alignment_ = taLeftJustify;
    TStaticBorderStyle borderStyle_ = sbsNone;
    bool showAccelChar_ = true;
};

// ---- buttons ------------------------------------------------------------------------

// The base of push buttons, check boxes and radio buttons: a window that sends BN_CLICKED
// to its parent when clicked and answers the BM_ messages.
class TButtonControl : public TWinControl {
public:
    ZV_COMPONENT(TButtonControl, TWinControl)
    ZV_MESSAGES(TButtonControl, TWinControl)
    explicit TButtonControl(TComponent* AOwner);
    // Whether the face shows pressed (the mouse is down over it, or Space is held).
    bool Pressed() const { return pressed_; }
    // Clicks as the user does: BN_CLICKED to the parent, reflected back.
    void ClickButton();

protected:
    virtual bool GetChecked() const { return false; }
    virtual void SetCheckedImpl(bool) {}
    // BM_GETCHECK and BM_SETCHECK: BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
    virtual WPARAM GetCheckValue() const { return GetChecked() ? BST_CHECKED : BST_UNCHECKED; }
    virtual void SetCheckValue(WPARAM v) { SetCheckedImpl(v == BST_CHECKED); }
    void WMLButtonDown(TWMMouse& Message);  // and WM_LBUTTONDBLCLK
    void WMMouseMove(TWMMouse& Message);
    void WMLButtonUp(TWMMouse& Message);
    void WMCancelMode(TMessage& Message);  // and CM_CANCELMODE, WM_KILLFOCUS
    void WMKeyDown(TWMKey& Message);
    void WMKeyUp(TWMKey& Message);
    void WMGetDlgCode(TMessage& Message);
    void BMClick(TMessage& Message);
    void CMDialogChar(TCMDialogChar& Message);
    void BMGetCheck(TMessage& Message);
    void BMSetCheck(TMessage& Message);
    void BMGetState(TMessage& Message);
    void BMSetState(TMessage& Message);
    void CNCommand(TWMCommand& Message);
    void WMSetText(TMessage& Message);
    void WMSetFocus(TMessage& Message);  // and CM_ENABLEDCHANGED
    // BN_CLICKED came back: the state changes and Click runs.
    virtual void ButtonClicked() { Click(); }
    void SetPressed(bool v);
    bool pressed_ = false, tracking_ = false, spaceDown_ = false;
};

class TButton : public TButtonControl {
public:
    ZV_COMPONENT(TButton, TButtonControl)
    ZV_MESSAGES(TButton, TButtonControl)
    ZV_PUBLISHED()
    explicit TButton(TComponent* AOwner);

    // Enter on the form clicks the default button (unless another button has the focus);
    // Esc clicks the cancel button.
    bool Default() const { return default_; }
    void SetDefault(bool v);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool v) { cancel_ = v; }
    // Set on the parent form when clicked (mrNone: nothing).
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult v) { modalResult_ = v; }
    // Whether Enter clicks this button now: it has the focus, or it is the default button
    // and no other button has the focus.
    bool Active() const { return active_; }

    void Click() override;

protected:
    void CMDialogKey(TCMDialogKey& Message);
    void CMFocusChanged(TCMFocusChanged& Message);
    void WMGetDlgCode(TMessage& Message);
    void PaintWindow(HDC DC) override;
    virtual void PaintFace(HDC DC, TRect R);
    bool default_ = false, cancel_ = false, active_ = false;
    TModalResult modalResult_ = mrNone;
};

class TCustomCheckBox : public TButtonControl {
public:
    ZV_COMPONENT(TCustomCheckBox, TButtonControl)
    ZV_PUBLISHED()
    explicit TCustomCheckBox(TComponent* AOwner);
    TCheckBoxState State() const { return state_; }
    void SetState(TCheckBoxState v);
    bool Checked() const { return state_ == cbChecked; }
    void SetChecked(bool v) { SetState(v ? cbChecked : cbUnchecked); }
    // With AllowGrayed a click goes unchecked, grayed, checked and round again.
    bool AllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool v) { allowGrayed_ = v; }
    // taRightJustify (the default) puts the caption right of the box.
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v);
    // One click's change of state.
    virtual void Toggle();

protected:
    bool GetChecked() const override { return Checked(); }
    void SetCheckedImpl(bool v) override { SetChecked(v); }
    WPARAM GetCheckValue() const override { return WPARAM(state_); }
    void SetCheckValue(WPARAM v) override {
        SetState(v == BST_CHECKED ? cbChecked : v == BST_INDETERMINATE ? cbGrayed : cbUnchecked);
    }
    void ButtonClicked() override { Toggle(); }
    void PaintWindow(HDC DC) override;
    TCheckBoxState state_ = cbUnchecked;
    bool allowGrayed_ = false;
    TAlignment alignment_ = taRightJustify;
};

class TCheckBox : public TCustomCheckBox {
public:
    ZV_COMPONENT(TCheckBox, TCustomCheckBox)
    explicit TCheckBox(TComponent* AOwner) : TCustomCheckBox(AOwner) {}
};

// Checking a radio button unchecks the radio buttons beside it (same parent).
class TRadioButton : public TButtonControl {
public:
    ZV_COMPONENT(TRadioButton, TButtonControl)
    ZV_PUBLISHED()
    explicit TRadioButton(TComponent* AOwner);
    bool Checked() const { return checked_; }
    void SetChecked(bool v);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v);

protected:
    bool GetChecked() const override { return checked_; }
    void SetCheckedImpl(bool v) override { SetChecked(v); }
    void ButtonClicked() override;
    void PaintWindow(HDC DC) override;
    bool checked_ = false;
    TAlignment alignment_ = taRightJustify;
};

// ---- group box ----------------------------------------------------------------------

class TCustomGroupBox : public TCustomControl {
public:
    ZV_COMPONENT(TCustomGroupBox, TCustomControl)
    ZV_MESSAGES(TCustomGroupBox, TCustomControl)
    explicit TCustomGroupBox(TComponent* AOwner);

protected:
    // Aligned children keep inside the frame, below the caption.
    void AdjustClientRect(TRect& Rect) override;
    void Paint() override;
    void PaintWindow(HDC DC) override;
    void WMSetText(TMessage& Message);  // and CM_TEXTCHANGED
};

class TGroupBox : public TCustomGroupBox {
public:
    ZV_COMPONENT(TGroupBox, TCustomGroupBox)
    explicit TGroupBox(TComponent* AOwner) : TCustomGroupBox(AOwner) {}
};

// ---- combo box ----------------------------------------------------------------------

enum class TComboBoxStyle {
    csDropDown,
    csSimple,
    csDropDownList,
    csOwnerDrawFixed,
    csOwnerDrawVariable
};
using enum TComboBoxStyle;
using TDrawItemEvent =
    std::function<void(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State)>;

class TCustomComboBox : public TWinControl {
public:
    ZV_COMPONENT(TCustomComboBox, TWinControl)
    ZV_MESSAGES(TCustomComboBox, TWinControl)
    ZV_PUBLISHED()
    explicit TCustomComboBox(TComponent* AOwner);
    ~TCustomComboBox() override;

    TStrings* Items() const { return items_.get(); }
    void SetItems(TStrings* v) { items_->Assign(v); }
    // The selected item (-1: none). Setting it sets the text to the item's.
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int v);
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle v);
    // The height of each item of the list (and of the edit part of an owner-drawn combo).
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int v);
    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int v) { dropDownCount_ = v < 1 ? 1 : v; }
    bool DroppedDown() const { return droppedDown_; }
    void SetDroppedDown(bool v);
    // The item the open list highlights.
    int ListIndex() const { return listIndex_; }
    // The rectangle of item Index in the open list's window.
    TRect ItemRect(int Index) const;
    // The item under a point of the list's window (-1: none).
    int ItemAtPos(TPoint P) const;
    // The list's first shown item.
    int TopIndex() const { return topIndex_; }
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int v) { maxLength_ = v < 0 ? 0 : v; }
    // The canvas DrawItem paints on (the DC of the paint under way).
    TCanvas* Canvas() const { return canvas_.get(); }
    // The open list's window (nil while closed); ItemRect is in its client coordinates.
    HWND ListWindow() const { return listWnd_; }

    TNotifyEvent OnChange, OnSelect, OnDropDown, OnCloseUp;
    TDrawItemEvent OnDrawItem;

    // Draws item Index into Rect of Canvas: OnDrawItem when assigned, else the text.
    virtual void DrawItem(int Index, TRect Rect, TOwnerDrawState State);
    virtual void Change();
    virtual void Select();
    virtual void DropDown();
    virtual void CloseUp();

protected:
    void CNCommand(TWMCommand& Message);
    void CNDrawItem(TWMDrawItem& Message);
    void WMGetDlgCode(TMessage& Message);
    void CBGetCount(TMessage& Message);
    void CBGetCurSel(TMessage& Message);
    void CBSetCurSel(TMessage& Message);
    void CBShowDropDown(TMessage& Message);
    void CBGetDroppedState(TMessage& Message);
    void CBGetItemHeight(TMessage& Message);
    void CBSetItemHeight(TMessage& Message);
    void WMLButtonUp(TWMMouse& Message);
    void WMKillFocus(TMessage& Message);  // and WM_CANCELMODE
    void WMSetFocus(TMessage& Message);
    void WMDestroy(TMessage& Message);
    void PaintWindow(HDC DC) override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void SetTextImpl(const AnsiString& v) override;
    AnsiString GetText() const override { return text_; }
    void CreateParams(TCreateParams& Params) override;
    // Paints one item: owner-drawn through the parent's WM_DRAWITEM, else DrawItem.
    void PaintItem(HDC DC, int Index, TRect Rect, UINT State);
    bool IsOwnerDraw() const { return style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable; }
    bool HasEdit() const { return style_ == csDropDown || style_ == csSimple; }
    // The selection moved by keys or the list: notify as the platform does.
    void ChooseIndex(int Index);
    void Notify(WORD Code);
    LRESULT ListProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
    void DestroyList();

    std::unique_ptr<TStringList> items_;
    std::unique_ptr<TCanvas> canvas_;
    int itemIndex_ = -1, itemHeight_ = 16, dropDownCount_ = 8, listIndex_ = -1, topIndex_ = 0,
        maxLength_ = 0;
    TComboBoxStyle style_ = csDropDown;
    bool droppedDown_ = false;
    HWND listWnd_ = nullptr;
};

class TComboBox : public TCustomComboBox {
public:
    ZV_COMPONENT(TComboBox, TCustomComboBox)
    explicit TComboBox(TComponent* AOwner) : TCustomComboBox(AOwner) {}
};
