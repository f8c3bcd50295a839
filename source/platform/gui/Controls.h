// The control classes: TControl (a rectangle of a parent, painted by it), TWinControl (a
// control with its own window), TGraphicControl and TCustomControl (the two to paint
// oneself), with the platform's message protocol.
//
// Messages reach a control through WndProc, which handles mouse capture and the design
// state and passes the rest to Dispatch: the handler of its message table
// (MessageRecords.h: the class's own, then those of the classes above it) or else
// DefaultHandler, which for a windowed control is the window's default handling. Perform
// sends a message straight to WndProc.
// A windowed control's window exists once Handle is asked for (HandleNeeded); its window
// procedure is the control's WndProc; CreateParams says what window to make; RecreateWnd
// destroys and makes it again with the same state. The control (not the window) owns the
// state: bounds, text, visibility and enabled state survive the window.
//
// Keyboard: the application's pump sends CN_KEYDOWN (CN_CHAR ...) to the control of the
// focus window before it translates the key; a control answering 1 eats the key (dialog
// keys: Tab and arrows move the focus, Enter and Esc go to the form's default and cancel
// buttons through CM_DIALOGKEY); WM_KEYDOWN then reaches KeyDown (after the form's with
// KeyPreview), and WM_CHAR KeyPress. A key set to 0 in KeyDown is not passed to the
// window's default handling.
//
// Ownership: a control is a component, freed by its owner; a parent does not own its
// controls but lets go of them when it goes (they are removed from it).
#pragma once

#include <functional>
#include <vector>

#include "platform/classes/Components.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/MessageRecords.h"
#include "platform/os/MessageLoop.h"
#include "platform/os/Window.h"
#include "platform/rtl/Sets.h"

class TWinControl;
class TCustomForm;
class TPopupMenu;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
using enum TAlign;
enum class TAnchorKind { akLeft, akTop, akRight, akBottom };
using enum TAnchorKind;
using TAnchors = TSet<TAnchorKind>;
enum class TMouseButton { mbLeft, mbRight, mbMiddle };
using enum TMouseButton;
enum class TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using enum TShiftStateItem;
using TShiftState = TSet<TShiftStateItem>;

enum class TControlStyleItem {
    csAcceptsControls,
    csCaptureMouse,
    csDesignInteractive,
    csClickEvents,
    csFramed,
    csSetCaption,
    csOpaque,
    csDoubleClicks,
    csFixedWidth,
    csFixedHeight,
    csNoDesignVisible,
    csReplicatable,
    csNoStdEvents,
    csDisplayDragImage,
    csReflector,
    csActionClient,
    csMenuEvents
};
using enum TControlStyleItem;
using TControlStyle = TSet<TControlStyleItem>;
enum class TControlStateItem {
    csLButtonDown,
    csClicked,
    csPalette,
    csReadingState,
    csAlignmentNeeded,
    csFocusing,
    csCreating,
    csPaintCopy,
    csCustomPaint,
    csDestroyingHandle,
    csDocking
};
using enum TControlStateItem;
using TControlState = TSet<TControlStateItem>;

// Cursors: the platform's numbers; Screen maps them to the stock cursors.
using TCursor = int16_t;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4,
                  crSizeNESW = -6, crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10,
                  crHourGlass = -11, crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15,
                  crMultiDrag = -16, crSQLWait = -17, crNo = -18, crAppStart = -19, crHelp = -20,
                  crHandPoint = -21, crSizeAll = -22;

using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;
using TMouseWheelEvent = std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta,
                                            TPoint MousePos, bool& Handled)>;
using TCanResizeEvent =
    std::function<void(TObject* Sender, int& NewWidth, int& NewHeight, bool& Resize)>;

// The shift state of key data (the LPARAM of key messages, Alt from its context bit) and
// of the keyboard now.
TShiftState KeyDataToShiftState(LPARAM KeyData);
TShiftState KeyboardStateToShiftState();
// Mouse key flags (MK_*) as a shift state, Alt from the keyboard.
TShiftState KeysToShiftState(WPARAM Keys);

// Minimum and maximum sizes; 0 is "no limit".
class TSizeConstraints : public TPersistent {
public:
    ZV_CLASS(TSizeConstraints, TPersistent)
    ZV_PUBLISHED()
    explicit TSizeConstraints(class TControl* Control) : control_(Control) {}
    int MinWidth() const { return minWidth_; }
    int MinHeight() const { return minHeight_; }
    int MaxWidth() const { return maxWidth_; }
    int MaxHeight() const { return maxHeight_; }
    void SetMinWidth(int v);
    void SetMinHeight(int v);
    void SetMaxWidth(int v);
    void SetMaxHeight(int v);
    void Assign(const TPersistent* Source) override;
    TNotifyEvent OnChange;

private:
    void Changed();
    class TControl* control_;
    int minWidth_ = 0, minHeight_ = 0, maxWidth_ = 0, maxHeight_ = 0;
};

class TControl : public TComponent {
public:
    ZV_COMPONENT(TControl, TComponent)
    ZV_PUBLISHED()
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    // The message protocol.
    virtual void WndProc(TMessage& Message);
    // Calls the handler of Message.Msg, or DefaultHandler.
    virtual void Dispatch(TMessage& Message);
    virtual void DefaultHandler(TMessage& Message);
    LRESULT Perform(UINT Msg, WPARAM WParam, LPARAM LParam);
    // The message table of TControl and of the object's class (ZV_MESSAGES in a descendant).
    static const TMessageTable& ClassMessages();
    virtual const TMessageTable* MessageTable() const { return &TControl::ClassMessages(); }
    // Runs the handler of Message in Table or the tables above it, else DefaultHandler.
    void InheritedMessage(const TMessageTable* Table, TMessage& Message);
    // TControl's handlers pass on to DefaultHandler.
    void Inherited(TMessage& Message) { DefaultHandler(Message); }
    template <class R>
    void Inherited(R& Message) {
        Message.Store();
        DefaultHandler(*Message.Raw);
        Message.Load();
    }
    // DefaultHandler for a typed record: its changes go in, the answer comes back.
    template <class R>
    void CallDefault(R& Message) {
        Message.Store();
        DefaultHandler(*Message.Raw);
        Message.Load();
    }

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* AParent);
    TComponent* GetParentComponent() const override;
    bool HasParent() const override { return true; }
    void SetParentComponent(TComponent* Value) override;

    // Geometry (in the parent's client coordinates).
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
    void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
    virtual TRect GetClientRect() const;
    TRect ClientRect() const { return GetClientRect(); }
    int ClientWidth() const { return GetClientRect().Width(); }
    int ClientHeight() const { return GetClientRect().Height(); }
    void SetClientWidth(int v);
    void SetClientHeight(int v);
    virtual TPoint GetClientOrigin() const;
    TPoint ClientOrigin() const { return GetClientOrigin(); }
    TPoint ClientToScreen(TPoint p) const;
    TPoint ScreenToClient(TPoint p) const;
    TAlign Align() const { return align_; }
    void SetAlign(TAlign v);
    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors v);
    TSizeConstraints* Constraints() const { return constraints_.get(); }
    void SetConstraints(TSizeConstraints* v) { constraints_->Assign(v); }
    // Scales bounds and font by M/D (the form's PixelsPerInch change).
    virtual void ChangeScale(int M, int D);

    // Visibility and state.
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    void Show();
    void Hide();
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool v);
    virtual bool IsEnabledChain() const;  // this and every parent enabled
    TControlStyle ControlStyle() const { return controlStyle_; }
    void SetControlStyle(TControlStyle v) { controlStyle_ = v; }
    TControlState ControlState() const { return controlState_; }
    void SetControlState(TControlState v) { controlState_ = v; }
    bool MouseCapture() const;
    void SetMouseCapture(bool v);

    // Looks, inherited from the parent while the Parent* flag is on.
    TColor Color() const { return color_; }
    void SetColor(TColor v);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool v);
    TFont* Font() const { return font_.get(); }
    void SetFont(TFont* v) { font_->Assign(v); }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool v);
    const AnsiString& Hint() const { return hint_; }
    void SetHint(const AnsiString& v) { hint_ = v; }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool v);
    bool ParentShowHint() const { return parentShowHint_; }
    void SetParentShowHint(bool v);
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* v);
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor v);
    // Caption and Text are the same text (WM_GETTEXT/WM_SETTEXT for a windowed control).
    AnsiString Text() const { return GetText(); }
    void SetText(const AnsiString& v);
    AnsiString Caption() const { return GetText(); }
    void SetCaption(const AnsiString& v) { SetText(v); }
    bool IsRightToLeft() const { return false; }

    // Painting.
    virtual void Invalidate();
    virtual void Repaint();
    virtual void Update();
    void Refresh() { Repaint(); }
    void BringToFront();
    void SendToBack();

    // Events.
    TNotifyEvent OnClick, OnDblClick, OnResize, OnCanResizeDone;
    TMouseEvent OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TCanResizeEvent OnCanResize;
    TNotifyEvent OnMouseEnter, OnMouseLeave;

    // The input virtuals (inherited fires the event).
    virtual void Click();
    virtual void DblClick();
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    // The menu of a right click, or nil.
    virtual TPopupMenu* GetPopupMenu() const { return popupMenu_; }

    // Hooks the message handlers: answer true when the message was handled.
    using THandler = std::function<bool(TMessage&)>;

protected:
    friend class TWinControl;
    virtual AnsiString GetText() const { return text_; }
    virtual void SetTextImpl(const AnsiString& v);
    virtual bool CanResize(int& NewWidth, int& NewHeight);
    virtual bool CanAutoSize(int&, int&) { return false; }
    virtual void Resize();
    virtual void Changed() { Perform(CM_CHANGED, 0, LPARAM(reinterpret_cast<intptr_t>(this))); }
    virtual void RequestAlign();
    virtual void VisibleChanging() {}
    virtual void FontChanged();
    virtual void UpdateBoundsRect(const TRect& r);
    // Runs the message table's handler of Message (false when there is none). Overriding it
    // is the older way to take a message before the table; new code writes table handlers.
    virtual bool HandleMessage(TMessage& Message);
    // TControl's handlers.
    void WMMouseDown(TWMMouse& Message);  // button down and double click
    void WMMouseUp(TWMMouse& Message);
    void WMMouseMove(TWMMouse& Message);
    void WMCancelMode(TMessage& Message);  // and CM_CANCELMODE
    void CMMouseEnter(TMessage& Message);
    void CMMouseLeave(TMessage& Message);
    void CMHitTest(TCMHitTest& Message);
    void CMParentFontChanged(TMessage& Message);
    void CMParentColorChanged(TMessage& Message);
    void CMParentShowHintChanged(TMessage& Message);
    void CMEnabledChanged(TMessage& Message);
    void CMColorChanged(TMessage& Message);
    void CMFontChanged(TMessage& Message);
    void CMTextChanged(TMessage& Message);
    void CMVisibleChanged(TMessage& Message);
    // The state of the Parent* flags applied.
    void ParentFontChanged();
    void ParentColorChanged();
    void InvalidateControl(bool IsVisible, bool IsOpaque);
    TRect anchorRules_;  // the distances kept by anchors: left, top, right gap, bottom gap
    void UpdateAnchorRules();

    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAlign align_ = alNone;
    TAnchors anchors_{akLeft, akTop};
    std::unique_ptr<TSizeConstraints> constraints_;
    bool visible_ = true, enabled_ = true;
    TControlStyle controlStyle_{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    TControlState controlState_;
    TColor color_ = clWindow;
    bool parentColor_ = true, parentFont_ = true, showHint_ = false, parentShowHint_ = true;
    std::unique_ptr<TFont> font_;
    AnsiString hint_, text_;
    TPopupMenu* popupMenu_ = nullptr;
    TCursor cursor_ = crDefault;
    bool mouseInside_ = false;
    bool scaling_ = false;
    int anchorParentWidth_ = 0, anchorParentHeight_ = 0;

    void Notification(TComponent* AComponent, TOperation Operation) override;
};

// What CreateParams says about the window to make.
struct TCreateParams {
    AnsiString Caption;
    DWORD Style = 0, ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = nullptr;
    void* Param = nullptr;
    UINT WindowClassStyle = 0;
    AnsiString WinClassName;
};

// The window property through which a window names its control (TWinControl::FromHandle).
inline constexpr const char* ControlWindowProp = "ZvControl";

class TWinControl : public TControl {
    friend class TControl;
    friend class TCustomForm;

public:
    ZV_COMPONENT(TWinControl, TControl)
    ZV_PUBLISHED()
    ZV_MESSAGES(TWinControl, TControl)
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    void SetParent(TWinControl* AParent) override;
    HWND Handle();
    bool HandleAllocated() const { return handle_ != nullptr; }
    void HandleNeeded() { Handle(); }
    // The window without making it (nil when there is none).
    HWND WindowHandle() const { return handle_; }
    void RecreateWnd();
    void DestroyHandle();

    void WndProc(TMessage& Message) override;
    void DefaultHandler(TMessage& Message) override;

    // Children.
    int ControlCount() const { return int(controls_.size()); }
    TControl* Controls(int Index) const { return controls_.at(size_t(Index)); }
    void InsertControl(TControl* AControl);
    void RemoveControl(TControl* AControl);
    bool ContainsControl(const TControl* Control) const;
    TControl* ControlAtPos(TPoint Pos, bool AllowDisabled) const;
    void Broadcast(TMessage& Message);
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) const override;

    // Layout.
    void DisableAlign();
    void EnableAlign();
    void Realign();
    bool AlignDisabled() const { return alignLevel_ > 0; }
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    TRect GetClientRect() const override;
    TPoint GetClientOrigin() const override;
    void ChangeScale(int M, int D) override;

    // Focus and tab order.
    virtual bool CanFocus() const;
    bool Focused() const;
    virtual void SetFocus();
    int TabOrder() const;
    void SetTabOrder(int v);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v);
    // The windowed children in tab order, depth first.
    void GetTabOrderList(std::vector<TWinControl*>& List) const;
    TWinControl* FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop,
                                 bool CheckParent) const;
    void SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop);
    bool Showing() const { return showing_; }
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool v);
    bool ParentCtl3D() const { return parentCtl3D_; }
    void SetParentCtl3D(bool v);
    bool DoubleBuffered() const { return doubleBuffered_; }
    void SetDoubleBuffered(bool v) { doubleBuffered_ = v; }
    void Invalidate() override;
    void Repaint() override;
    void Update() override;
    void SetEnabled(bool v) override;

    TKeyEvent OnKeyDown, OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter, OnExit;
    TMouseWheelEvent OnMouseWheel;

    virtual void KeyDown(Word& Key, TShiftState Shift);
    virtual void KeyUp(Word& Key, TShiftState Shift);
    virtual void KeyPress(char& Key);
    virtual void DoEnter();
    virtual void DoExit();
    virtual bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos);

    // The control of a window made by a TWinControl (nil for other windows).
    static TWinControl* FromHandle(HWND Wnd);

protected:
    virtual void CreateParams(TCreateParams& Params);
    virtual void CreateWnd();
    virtual void CreateWindowHandle(const TCreateParams& Params);
    virtual void DestroyWnd();
    virtual void DestroyWindowHandle();
    virtual void CreateHandle();
    virtual void AlignControls(TControl* AControl, TRect& Rect);
    virtual void AdjustClientRect(TRect&) {}
    virtual void PaintWindow(HDC DC);
    // WM_PAINT: without a DC the window's update area through BeginPaint and EndPaint; with
    // one (a memory bitmap's) the whole client area into it, the window left as it is.
    virtual void PaintHandler(TMessage& Message);
    // Paints the graphic controls over the window (those in the update area, or all of them
    // while painting into a given DC).
    void PaintControls(HDC DC, TControl* First);
    // TWinControl's handlers.
    void WMPaint(TMessage& Message);
    void WMEraseBkgnd(TWMEraseBkgnd& Message);
    void WMWindowPosChanged(TMessage& Message);
    void WMSetFocus(TMessage& Message);  // and WM_KILLFOCUS: the window's handling
    void CMEnter(TMessage& Message);
    void CMExit(TMessage& Message);
    void CNKeyDown(TWMKey& Message);  // and CN_SYSKEYDOWN
    void CMChildKey(TCMChildKey& Message);
    void CMDialogKey(TMessage& Message);  // and CM_DIALOGCHAR, CM_FOCUSCHANGED: to the children
    void CNChar(TWMChar& Message);        // and CN_SYSCHAR
    void WMKeyDown(TMessage& Message);    // and WM_SYSKEYDOWN
    void WMKeyUp(TMessage& Message);      // and WM_SYSKEYUP
    void WMChar(TMessage& Message);
    void WMMouseWheel(TWMMouseWheel& Message);
    void WMSetCursor(TWMSetCursor& Message);
    void CMShowingChanged(TMessage& Message);
    void CMVisibleChanged(TMessage& Message);
    void CMEnabledChanged(TMessage& Message);
    void CMFontChanged(TMessage& Message);  // and CM_COLORCHANGED
    void CMShowHintChanged(TMessage& Message);
    void CMCtl3DChanged(TMessage& Message);
    void CMParentCtl3DChanged(TMessage& Message);
    void WMGetDlgCode(TMessage& Message);
    // A child's notification (WM_COMMAND, WM_NOTIFY, WM_CTLCOLOR*, WM_DRAWITEM, ...) goes back
    // to that child as CN_ (the platform's reflection); other senders get the inherited one.
    void WMCommand(TWMCommand& Message);
    void WMNotify(TWMNotify& Message);
    void WMCtlColor(TWMCtlColor& Message);
    void WMDrawItem(TWMDrawItem& Message);
    void WMMeasureItem(TWMMeasureItem& Message);
    void WMScroll(TWMScroll& Message);  // WM_HSCROLL and WM_VSCROLL
    bool ReflectToChild(HWND From, TMessage& Message);
    // Key handling shared by the WM_ and CN_ messages; true when the key was eaten.
    bool DoKeyDown(TMessage& Message);
    bool DoKeyUp(TMessage& Message);
    bool DoKeyPress(TMessage& Message);
    void UpdateShowing();
    void UpdateControlState();
    void SetTextImpl(const AnsiString& v) override;
    AnsiString GetText() const override;
    void UpdateBoundsRect(const TRect& r) override;
    void AlignControl(TControl* AControl);
    void SetZOrderPosition(TControl* Control, int Position);
    void MainWndProc(TMessage& Message);

    HWND handle_ = nullptr;
    std::vector<TControl*> controls_;    // every child, in z-order from the back
    std::vector<TWinControl*> tabList_;  // windowed children in tab order
    bool tabStop_ = false, showing_ = false, ctl3D_ = true, parentCtl3D_ = true,
         doubleBuffered_ = false;
    int alignLevel_ = 0;
    bool realigning_ = false;
    TWindowHandler defWndProc_;  // the class's procedure, for DefaultHandler
    AnsiString savedText_;
    bool paintingInto_ = false;  // a WM_PAINT with its own DC is running
};

class TGraphicControl : public TControl {
public:
    ZV_COMPONENT(TGraphicControl, TControl)
    ZV_MESSAGES(TGraphicControl, TControl)
    explicit TGraphicControl(TComponent* AOwner);
    ~TGraphicControl() override;
    // The canvas the control paints on while its parent paints (see ControlCanvasFactory).
    TCanvas* Canvas() const { return canvas_; }

protected:
    virtual void Paint() {}
    // Paints on the DC in WPARAM (the parent's, set up for this control).
    void WMPaint(TWMPaint& Message);
    TCanvas* canvas_ = nullptr;
};

class TCustomControl : public TWinControl {
public:
    ZV_COMPONENT(TCustomControl, TWinControl)
    explicit TCustomControl(TComponent* AOwner);
    ~TCustomControl() override;
    TCanvas* Canvas() const { return canvas_; }

protected:
    virtual void Paint() {}
    void PaintWindow(HDC DC) override;
    TCanvas* canvas_ = nullptr;
};

// The drawing layer makes the canvas of a control (a TControlCanvas over the control's DC)
// through this hook; without it controls have no canvas and Paint is still called.
extern TCanvas* (*ControlCanvasFactory)(TControl* Control);
// And hands the canvas the DC to paint with (nil: none) for the time of a paint.
extern void (*ControlCanvasSetDC)(TCanvas* Canvas, HDC DC);
// BeginPaint and EndPaint of the drawing layer, around the painting of a window's WM_PAINT;
// without them the paint runs with no DC.
extern HDC (*WindowPaintBegin)(HWND Wnd);
extern void (*WindowPaintEnd)(HWND Wnd, HDC DC);

// The VCL control whose window is Wnd, or nil.
TWinControl* FindControl(HWND Wnd);
// The control under a point of the screen (a graphic control too), or nil.
TControl* FindDragTarget(TPoint Pos, bool AllowDisabled);
// The form a control is on (nil when none).
TCustomForm* GetParentForm(const TControl* Control);
