// BtnEdit: the button edits, their drop-down lists and the date picker, and the shared
// vocabulary of every control that shows a check box: the multi-state check value with its
// glyphs and cycling rule, editor button styles and edit options with their integer forms,
// check states kept in the objects of a string list, the named colour list and the colour
// text of colour boxes, and a few window helpers.
//
// Unit state (BtnEdit_Init .. BtnEdit_Done), made in this order and freed in the order
// check images, month images, button images, pens, fonts, colour list: the check image
// list (ten 7 x 7 glyphs), the month numerals, the button glyphs, the three edge colours
// with a pen of each, two bold Cyrillic fonts of 8 and 12 points and ColorList. The unit
// owns all of it; callers draw with the handles and never free them. A missing bitmap
// resource raises EResNotFound at start-up.
#pragma once

#include <functional>

#include "core/zvUtilsStrings.h"
#include "platform/classes/Strings.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/HintWindow.h"
#include "platform/gui/ImageList.h"
#include "platform/gui/MaskEdit.h"
#include "platform/rtl/DateTime.h"
#include "platform/variant/Variant.h"

// ---- check states (ordinals 0..10 are stored in state texts) ----
enum class TMultiCheckState {
    mcsUnchecked,
    mcsChecked,
    mcsLeftArrow,
    mcsUpArrow,
    mcsHorizontal,
    mcsVertical,
    mcsRightArrow,
    mcsDownArrow,
    mcsBullet,
    mcsRequired,
    mcsCancel
};
using enum TMultiCheckState;
using TMultiCheckSet = TSet<TMultiCheckState>;
inline const TMultiCheckSet DefaultMultiCheckSet{mcsUnchecked, mcsChecked};

enum class TEditorButtonStyle {
    ebsCheck,
    ebsPickList,
    ebsEllipsis,
    ebsUpDown,
    ebsCheckList,
    ebsAutoSearch,
    ebsEditList,
    ebsCalendar,
    ebsColorBox,
    ebsDrawList,
    ebsFixedPickList,
    ebsMoveList,
    ebsNameList
};
using enum TEditorButtonStyle;
using TEditorButtonStyles = TSet<TEditorButtonStyle>;

enum class TEditOption { eoValidate, eoSelectAll, eoSelectPart, eoUpCase };
using enum TEditOption;
using TEditOptions = TSet<TEditOption>;
inline const TEditOptions DefaultEditOptions{eoValidate, eoSelectAll, eoSelectPart};

// A click point as the message packs it: two 16-bit coordinates.
struct TSmallPoint {
    int16_t X = 0, Y = 0;
    bool operator==(const TSmallPoint&) const = default;
};

// The message time and point of a click, for completing a double click.
struct TClickState {
    Cardinal Time = 0;
    TSmallPoint Pos;
};

// ---- events of the unit's controls ----
using TGetListCheckStateEvent =
    std::function<TMultiCheckState(TObject* Sender, TStrings* List, Integer Index)>;
using TSetListCheckStateEvent =
    std::function<void(TObject* Sender, TStrings* List, Integer Index, TMultiCheckState State)>;
using TGetCheckStateEvent = std::function<void(TObject* Sender, TMultiCheckState& CheckValue)>;
using TSetCheckStateEvent = std::function<void(TObject* Sender, TMultiCheckState CheckValue)>;
using TDropDownEvent = std::function<void(TObject* Sender, TStrings* List)>;
using TCloseUpListEvent = std::function<bool(TObject* Sender, TStrings* List, Integer Index)>;
using TUpDownButtonEvent = std::function<void(TObject* Sender, bool Upping)>;
using TListItemEvent =
    std::function<void(TObject* Sender, TStrings* List, Integer Index, const AnsiString& Text)>;
using TCheckBoxColorEvent = std::function<TColor(TObject* Sender)>;
using TDrawImageEvent =
    std::function<void(TObject* Sender, HDC DC, TRect R, TStrings* List, Integer Index)>;
using TSetListValueEvent = std::function<void(const AnsiString& Value)>;
using TValidateCharEvent = std::function<bool(char Ch)>;

// A string list whose objects hold colours.
class TColorList : public TStringList {
public:
    ZV_CLASS(TColorList, TStringList)
    Integer AddColor(const AnsiString& Name, TColor Color);
    TColor Colors(Integer Index) const;
};

// ---- unit objects ----
extern Integer DefaultDropDownRows;  // 7
extern TColor EdgeBasisColor, EdgeMajorColor,
    EdgeMinorColor;  // clBtnFace, clBtnHighlight, clBtnShadow as RGB
extern HPEN EdgeBasisPen, EdgeMajorPen, EdgeMinorPen;
// The nine named colours ("Красный" .. "Пурпурный").
extern TColorList* ColorList;
// The ten check glyphs "CHECKED" .. "CROSS"; image ord(State) - 1 of a state.
HIMAGELIST CheckImagesHandle();
HIMAGELIST MonthImagesHandle();   // "RomanMonths", 9 pixels wide
HIMAGELIST ButtonImagesHandle();  // "ButtonImages", 8 pixels wide
// The bold fonts of the default face, charset 204, of 8 and 12 points on the screen.
HFONT BoldFont8();
HFONT BoldFont12();

// ---- check states ----
// The state after State in the cycle mcsUnchecked .. mcsCancel (backwards when Backward)
// that Allowed holds; State itself when no other one is allowed (an empty Allowed too).
TMultiCheckState TrackMultiCheck(bool Backward, TMultiCheckState State, TMultiCheckSet Allowed);
TMultiCheckState GetCheckedState(TMultiCheckSet Allowed);    // highest; mcsChecked when empty
TMultiCheckState GetUncheckedState(TMultiCheckSet Allowed);  // lowest; mcsUnchecked when empty
// A sunken (or themed) box in R, its inside filled with Color (clDefault: the window colour,
// or nothing when themed), the state's glyph centred when the inside is at least 7 x 7.
void DrawMultiCheck(HDC DC, const TRect& R, TMultiCheckState State, TColor Color);
Integer MultiCheckToInt(TMultiCheckState State);
TMultiCheckState IntToMultiCheck(Integer N);  // mcsUnchecked outside 0..10
Integer EditStyleToInt(TEditorButtonStyles Styles);
TEditorButtonStyles IntToEditStyle(Integer N);  // bits above 12 are dropped

// Check states in the objects of a string list (nil list or bad index: mcsUnchecked, or
// nothing written).
TMultiCheckState GetObjCheckState(TStrings* List, Integer Index);
void SetObjCheckState(TStrings* List, Integer Index, TMultiCheckState State);
// The checked items (object not 0) joined with "," in list order, as names or whole lines.
AnsiString GetListCheckNames(TStrings* List, bool NamesOnly);
// Unchecks every item, then checks the items the comma-separated Names name.
void SetListCheckNames(TStrings* List, const AnsiString& Names, bool NamesOnly);

// ---- text and colours ----
// The number in Text (else in DefaultText) plus Delta; with KeepWidth wrapped within the
// width of that text and padded with "0". Text unchanged when neither is an integer.
AnsiString IncText(const AnsiString& Text, const AnsiString& DefaultText, Integer Delta,
                   bool KeepWidth);
// The colour's name in ColorList, else "rrr:ggg:bbb".
AnsiString ColorToRGBText(TColor Color);
// A ColorList name (without case), else "r:g:b" with each part clamped to 0..255 (not a
// number or missing: 255).
TColor RGBTextToColor(const AnsiString& Text);

// ---- window and image helpers ----
// Image Index at R's top-left, clipped to R, with the list's style, type and colours.
void Exec_ImageList_DrawEx(TCustomImageList* ImageList, Integer Index, HDC DC, const TRect& R);
// Focuses a visible and enabled control; false otherwise.
bool NeedFocus(TWinControl* Control);
// Takes one pending Msg for Wnd off the queue; a WM_QUIT taken is posted again.
void KillMessage(HWND Wnd, UINT Msg);
bool IsDoubleClick(const TClickState& ClickState, Cardinal Time, TSmallPoint Pos);

void BtnEdit_Init();
void BtnEdit_Done();

// ---- the button edit ----

// Messages of the drop-down protocol between a button edit and its popup.
constexpr UINT PM_SEARCHTEXT = 0x2262;  // LParam: the edit's text (const char*)
constexpr UINT PM_KEYTARGET = 0x2263;   // the key message's parameters; answer: a window or 0
constexpr UINT PM_SHOWN = 0x2264;
constexpr UINT PM_KEEPFOCUS = 0x2265;  // WParam: the window taking the focus; answer non-zero: keep
constexpr UINT PM_CLOSED = 0x2266;

// Start and end character positions of a selection.
struct TSelection {
    Integer StartPos = 0, EndPos = 0;
    bool operator==(const TSelection&) const = default;
};

// Where a drop-down of Size opens under an edit whose screen rectangle is Edit: below it,
// above it when it would end below ScreenHeight, its left edge kept on the desktop and not
// across the primary screen's right edge when it starts on that screen.
TPoint PlaceDropDown(const TRect& Edit, TPoint Size, const TRect& Desktop, const TRect& Primary,
                     Integer ScreenHeight);

// ---- the date picker ----

using TDayOfWeek = Integer;  // 0 = Sunday .. 6
enum class TDayState { stNothing, stWorking, stShort, stWeekend };
using enum TDayState;
using TGetStateEvent = std::function<TDayState(TDateTime Day)>;
using TGetMarkedEvent = std::function<bool(TObject* Sender, TDateTime Date)>;
using TSetMarkedEvent = std::function<void(TObject* Sender, TDateTime Date)>;

// A self-drawn month calendar: a title strip with the month and its buttons, a left strip
// with the year and its buttons, six weeks of days, a strip of the twelve months and one of
// the four quarters. Hit targets: 1 year up, 2 year down, 3 next month, 4 previous month,
// 5 month strip, 6 day grid, 7 today, 8 first and 9 last day of the year, 10 first and
// 11 last day of the month, 12 quarter strip, 0 none.
class TDatePicker : public TCustomControl {
public:
    ZV_COMPONENT(TDatePicker, TCustomControl)
    ZV_PUBLISHED()
    explicit TDatePicker(TComponent* AOwner);

    TDateTime Date() const { return date_; }
    void SetDate(TDateTime Value);
    Word Day() const { return GetDateElement(3); }
    Word Month() const { return GetDateElement(2); }
    Word Year() const { return GetDateElement(1); }
    void SetDay(Word v) { SetDateElement(3, v); }
    void SetMonth(Word v) { SetDateElement(2, v); }
    void SetYear(Word v) { SetDateElement(1, v); }
    bool MarkToday() const { return markToday_; }
    void SetMarkToday(bool v);
    TDayOfWeek StartOfWeek() const { return startOfWeek_; }
    void SetStartOfWeek(TDayOfWeek v);
    Integer FirstOffset() const { return firstOffset_; }
    Integer SheetCol() const { return sheetCol_; }
    Integer SheetRow() const { return sheetRow_; }
    Integer PressedTarget() const { return pressedTarget_; }

    TDateTime ChangeMonth(Integer Delta) const;
    // The date of a cell of the day grid (Row 0 = the first week).
    TDateTime GetDateAt(Integer Col, Integer Row) const;
    void SetSheetDay(Integer Col, Integer Row);
    void UpdateCalendar();
    Integer GetPointTarget(TPoint P, Integer& A, Integer& B, TRect& R) const;
    // The day grid inside its edge: cells are ColWidth x RowHeight from its top-left, row 0
    // holding the day names; painting and hit testing both place cells with DayCellRect.
    TRect DayGridRect() const;
    Integer ColWidth() const;
    Integer RowHeight() const;
    TRect DayCellRect(Integer Col, Integer Row) const;  // Row 1..6 for the weeks

    TGetStateEvent OnGetDayState;
    TGetMarkedEvent OnGetMarked;
    TSetMarkedEvent OnSetMarked;
    TNotifyEvent OnChange;

    void KeyDown(Word& Key, TShiftState Shift) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

protected:
    void Paint() override;
    bool HandleMessage(TMessage& Message) override;
    virtual void Change();
    TDayState DayState(TDateTime Day, Integer Col) const;

private:
    Word GetDateElement(Integer Index) const;
    void SetDateElement(Integer Index, Word Value);
    void MoveColRow(Integer Col, Integer Row) {
        sheetCol_ = Col;
        sheetRow_ = Row;
    }
    void PaintButton(HDC DC, const TRect& R, bool Pressed);

    TDateTime date_ = 0;
    Integer pressedTarget_ = 0, firstOffset_ = 0, sheetCol_ = 0, sheetRow_ = 1;
    bool updating_ = false, markToday_ = true;
    TDayOfWeek startOfWeek_ = 1;
};

// The picker as the drop-down of a button edit: a bordered topmost tool window on the
// desktop that paints as focused.
class TPopupDatePicker : public TDatePicker {
public:
    ZV_COMPONENT(TPopupDatePicker, TDatePicker)
    using TDatePicker::TDatePicker;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    bool HandleMessage(TMessage& Message) override;
};

class TCustomButtonEdit;
using TChangeItemIndexEvent = std::function<void(TObject* Sender, Integer NewIndex)>;

// A self-drawn list over a view of a string list (every row, or those matching a typed
// search): an optional check box or image cell per row, in-place editing through a hidden
// button edit, insertion, deletion, reordering and incremental search.
class TCustomEditList : public TCustomControl {
public:
    ZV_COMPONENT(TCustomEditList, TCustomControl)
    explicit TCustomEditList(TComponent* AOwner);
    ~TCustomEditList() override;

    TStrings* Items() const { return items_; }
    void SetItems(const TStrings* Value);
    void LinkItems(TStrings* List, bool OwnsList);
    bool OwnsItems() const { return ownsItems_; }
    TMapStrings* ViewItems() const { return view_.get(); }
    TStrKind ItemsKind() const { return view_->Kind; }
    void SetItemsKind(TStrKind Value);
    const AnsiString& SearchText() const { return searchText_; }
    void SetSearchText(const AnsiString& Text);
    void ResetSearch(bool Force);
    TStringsSearchKind SearchKind() const { return searchKind_; }
    void SetSearchKind(TStringsSearchKind v) { searchKind_ = v; }
    Integer ViewIndex() const { return viewIndex_; }
    void SetViewIndex(Integer Index);
    Integer ItemIndex() const { return ItemIndexOf(viewIndex_); }
    void SetItemIndex(Integer Value) { SetViewIndex(ViewIndexOf(Value)); }
    Integer ViewIndexOf(Integer SourceIndex) const;
    Integer ItemIndexOf(Integer ViewIndex) const;
    bool ViewIndexValid() const { return ViewIndexValid(viewIndex_); }
    bool ViewIndexValid(Integer Index) const;
    Integer DragIndex() const { return dragIndex_; }
    Integer ItemHeight() const { return itemHeight_; }
    void SetItemHeight(Integer Value);
    void UpdateItemHeight();
    Integer TextTop() const { return textTop_; }
    Integer ScrollIndex() const { return scrollIndex_; }
    void SetScrollIndex(Integer Index);
    void UpdateScrollBar();
    void UpdateItems();
    TCustomButtonEdit* Editor() const { return editor_; }
    void CreateEditor();
    void DestroyEditor();
    bool EditorFocused() const;
    bool Editing() const { return editing_; }
    Integer MaxRows() const { return maxRows_; }
    void SetMaxRows(Integer v) { maxRows_ = v; }
    TMultiCheckSet MultiCheckSet() const { return multiCheckSet_; }
    void SetMultiCheckSet(TMultiCheckSet Value);
    TEditorButtonStyles EditStyle() const { return editStyle_; }
    void SetEditStyle(TEditorButtonStyles Value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v) { readOnly_ = v; }
    bool TrackMouse() const { return trackMouse_; }
    void SetTrackMouse(bool v) { trackMouse_ = v; }
    bool MoveList() const { return moveList_; }
    void SetMoveList(bool v) { moveList_ = v; }
    bool HasFocus() const { return hasFocus_; }
    void SetHasFocus(bool v);
    AnsiString Text() const;
    void SetText(const AnsiString& Value);
    TRect ItemRect(Integer Index) const;
    void InvalidateItem(Integer Index);
    Integer ItemAtPos(TPoint P) const;
    Integer GetCheckItemIndexAt(int X, int Y) const;
    TMultiCheckState CheckState(Integer ViewIndex);
    void SetCheckState(Integer ViewIndex, TMultiCheckState State);
    void ShowEditor(bool CopyText);
    void HideEditor(bool Accept);
    void InsertItem(Integer Index);
    void DeleteItem(Integer Index);
    void CheckHeight(Integer ExtraRows);
    Integer ItemsWidth(Integer MaxWidth);
    // The hint text for a client point: the row's text when it is wider than the client area.
    AnsiString HintTextAt(TPoint P);

    // The in-place editor's own drop-down: its lists and events, read and written here.
    TStrings* PickList() const;
    void SetPickList(const TStrings* Value);
    TStrings* EditHints() const;
    void SetEditHints(const TStrings* Value);
    const TDropDownEvent& OnDropDownList() const;
    void SetOnDropDownList(TDropDownEvent Value);
    const TCloseUpListEvent& OnCloseUpList() const;
    void SetOnCloseUpList(TCloseUpListEvent Value);
    const TNotifyEvent& OnEditButtonClick() const;
    void SetOnEditButtonClick(TNotifyEvent Value);
    const TUpDownButtonEvent& OnUpDownButtonClick() const;
    void SetOnUpDownButtonClick(TUpDownButtonEvent Value);
    const TGetListCheckStateEvent& OnGetListCheckState() const;
    void SetOnGetListCheckState(TGetListCheckStateEvent Value);
    const TSetListCheckStateEvent& OnSetListCheckState() const;
    void SetOnSetListCheckState(TSetListCheckStateEvent Value);
    const TListItemEvent& OnDeleteListItem() const;
    void SetOnDeleteListItem(TListItemEvent Value);
    const TListItemEvent& OnModifyListItem() const;
    void SetOnModifyListItem(TListItemEvent Value);
    // The text a row shows (and is searched by) in place of its source string.
    const TGetStringsEvent& OnItem() const { return view_->OnGetString; }
    void SetOnItem(TGetStringsEvent Value);

    TGetListCheckStateEvent OnGetCheckState;
    TSetListCheckStateEvent OnSetCheckState;
    TListItemEvent OnDeleteItem, OnModifyItem;
    TChangeItemIndexEvent OnChangeItemIndex;
    TDrawImageEvent OnDrawImage;

    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

protected:
    void Paint() override;
    bool HandleMessage(TMessage& Message) override;
    virtual void DrawItem(HDC DC, const TRect& R, Integer Index);
    void ItemChange(TObject* Sender);

private:
    void MoveTo(Integer Index, TShiftState Shift);
    bool LocateMode() const;
    TCustomButtonEdit* ParentEdit() const;
    Integer RowWidth(HDC DC, const AnsiString& S) const;

    TStrings* items_ = nullptr;
    std::unique_ptr<TMapStrings> view_;
    AnsiString searchText_;
    TStringsSearchKind searchKind_ = skContaining;
    Integer viewIndex_ = -1, dragIndex_ = 0, itemHeight_ = 0, scrollIndex_ = 0;
    TCustomButtonEdit* editor_ = nullptr;
    HWND savedFocus_ = nullptr;
    TPoint savedCaret_{};
    Integer maxRows_ = 0;
    TMultiCheckSet multiCheckSet_ = DefaultMultiCheckSet;
    TEditorButtonStyles editStyle_;

protected:
    bool editing_ = false;

private:
    bool readOnly_ = true, trackMouse_ = false, ownsItems_ = false, moveList_ = false,
         hasFocus_ = false;
    Integer textTop_ = 0;
};

// The edit list as the drop-down of a button edit: a bordered, sizeable, topmost tool window
// on the desktop; it names its in-place editor as the target of the edit's keys.
class TPopupEditList : public TCustomEditList {
public:
    ZV_COMPONENT(TPopupEditList, TCustomEditList)
    using TCustomEditList::TCustomEditList;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    bool HandleMessage(TMessage& Message) override;
};

// The edit list placed on forms.
class TEditList : public TCustomEditList {
public:
    ZV_COMPONENT(TEditList, TCustomEditList)
    ZV_PUBLISHED()
    explicit TEditList(TComponent* AOwner);
    void KeyDown(Word& Key, TShiftState Shift) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
};

// The masked edit with a check box on the left and drop-down, ellipsis and up-down buttons on
// the right, drawn in its client area, a drop-down list or calendar below it, part hints and
// a grey placeholder. Parts: 0 check box, 1 drop-down, 2 ellipsis, 3 up-down.
class TCustomButtonEdit : public TCustomMaskEdit {
public:
    ZV_COMPONENT(TCustomButtonEdit, TCustomMaskEdit)
    ZV_PUBLISHED()
    explicit TCustomButtonEdit(TComponent* AOwner);
    ~TCustomButtonEdit() override;

    TEditOptions Options() const { return options_; }
    void SetOptions(TEditOptions v) { options_ = v; }
    Integer DropDownRows() const { return dropDownRows_; }
    void SetDropDownRows(Integer v) { dropDownRows_ = v; }
    Integer GetDropDownRows() const {
        return dropDownRows_ < 0 ? DefaultDropDownRows : dropDownRows_;
    }
    TEditorButtonStyles EditStyle() const { return editStyle_; }
    void SetEditStyle(TEditorButtonStyles v);
    TMultiCheckState GetCheckState();
    void SetCheckState(TMultiCheckState v);
    TMultiCheckSet MultiCheckSet() const { return multiCheckSet_; }
    void SetMultiCheckSet(TMultiCheckSet v) { multiCheckSet_ = v; }
    TStrings* PickList() const { return pickList_.get(); }
    void SetPickList(const TStrings* v);
    Integer ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(Integer v);
    TStrings* EditHints() const { return editHints_.get(); }
    void SetEditHints(const TStrings* v);
    const AnsiString& DefaultText() const { return defaultText_; }
    void SetDefaultText(const AnsiString& v);
    bool MultiLine() const { return multiLine_; }
    void SetMultiLine(bool v);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v);
    bool ReadOnly() { return GetReadOnly(); }
    virtual bool GetReadOnly();
    virtual void SetReadOnly(bool v);
    Integer MaxListWidth() const { return maxListWidth_; }
    void SetMaxListWidth(Integer v) { maxListWidth_ = v; }
    TCustomImageList* DrawImages() const { return drawImages_; }
    void SetDrawImages(TCustomImageList* v);

    Integer GetValue() const;
    void SetValue(Integer v);
    bool IsInplaced() const;
    void LinkToParent(TWinControl* Control);
    void SetClickState(Cardinal Time, TPoint ScreenPoint);
    void ClearClickState() { clickState_ = {}; }
    const TClickState& ClickState() const { return clickState_; }
    bool LeftSide();
    bool RightSide();
    bool AllSelected();
    bool IsSelected();
    TSelection GetSelection();
    void SetSelection(TSelection v);
    void SetSelText(const AnsiString& S);
    void SwitchCheckState(bool Backward);
    bool OverButton(TPoint P, Integer Part);
    bool OverCheck(TPoint P) { return OverButton(P, 0); }
    TRect ButtonRect(Integer Part);
    void CheckEditHint();
    virtual void DropDown();
    virtual void CloseUp(bool Accept);
    // Steps the selected number (the whole text without a selection) up or down by one.
    virtual void DoUpDown();
    // Re-reads the text rectangle after a move or resize by the owner.
    void BoundsChanged();

    bool Dropped() const { return dropped_; }
    TWinControl* PopupList() const { return popupList_; }
    THintWindow* HintWindow() const { return hintWindow_; }
    Integer LastHintPart() const { return lastHintPart_; }
    const TRect& EditRect() const { return editRect_; }
    Integer TopDelta() const { return topDelta_; }
    Integer CaretHeight() const { return caretHeight_; }
    // Which button shows pressed now: 1 drop-down, 2 ellipsis, 3 up-down (0: none).
    Integer PressedButton() const;
    bool Upping() const { return upping_; }

    TNotifyEvent OnEditButtonClick;
    TUpDownButtonEvent OnUpDownButtonClick;
    TDropDownEvent OnDropDownList;
    TCloseUpListEvent OnCloseUpList;
    TGetCheckStateEvent OnGetCheckState;
    TSetCheckStateEvent OnSetCheckState;
    TGetListCheckStateEvent OnGetListCheckState;
    TSetListCheckStateEvent OnSetListCheckState;
    TListItemEvent OnDeleteListItem, OnModifyListItem;
    TCheckBoxColorEvent OnCheckBoxColor;
    TDrawImageEvent OnDrawImage;
    TValidateCharEvent OnValidateChar;
    TSetListValueEvent OnSetListValue;

    void WndProc(TMessage& Message) override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    void ValidateEdit() override;

protected:
    virtual TRect GetEditBounds();
    virtual Variant GetPopupListValue();
    virtual void SetPopupListValue(const Variant& Value);
    virtual bool UpdatePopupList();
    virtual bool ValidateChar(char& Ch);
    virtual void CreatePopupList();

    void Notification(TComponent* AComponent, TOperation Operation) override;
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void PaintWindow(HDC DC) override;
    bool HandleMessage(TMessage& Message) override;
    void Change() override;
    void DblClick() override;

    void EditButtonClick();
    void UpDownButtonClick();
    bool NeedMultiLine() const;
    void ListMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    // The character passes the options and ValidateChar (upper-cased first with eoUpCase).
    bool AcceptChar(char& Ch);
    bool AcceptString(AnsiString& S);
    void FreePopup();
    // Makes the popup (owned by the edit) at the place of CreatePopupList.
    void SetPopup(TWinControl* Popup);
    void DoDrawImage(HDC DC, const TRect& R, Integer Index, TStrings* List);

    bool inPlace_ = false;

private:
    bool DoDropDownKeys(TMessage& Message);
    bool ProcessButtonKey(Word& Key, TShiftState Shift);
    bool ForwardKeyWhileDropped(TMessage& Message);
    void CheckButtons(TShiftState Shift, int X, int Y);
    void TrackButton(int X, int Y);
    void StopTracking();
    void SetTopDelta();
    void HideHint();
    void Paste();
    void SelectGroup();
    AnsiString HintTextAt(TPoint P, Integer& Part);

    TEditOptions options_ = DefaultEditOptions;
    Integer dropDownRows_ = -1;
    TEditorButtonStyles editStyle_;
    TMultiCheckState checkValue_ = mcsUnchecked;
    TMultiCheckSet multiCheckSet_ = DefaultMultiCheckSet;
    std::unique_ptr<TStringList> pickList_, editHints_;
    Integer buttonWidth_ = 17;
    AnsiString defaultText_;
    bool multiLine_ = false, wordWrap_ = false, multiLineWindow_ = false;
    Integer maxListWidth_ = 0;
    TCustomImageList* drawImages_ = nullptr;
    bool dropped_ = false;
    TWinControl* popupList_ = nullptr;
    THintWindow* hintWindow_ = nullptr;
    Integer lastHintPart_ = 0;
    TRect editRect_;
    Integer topDelta_ = 0, caretHeight_ = 0;
    bool dropPressed_ = false, dropTracking_ = false, ellPressed_ = false, ellTracking_ = false,
         udPressed_ = false, udTracking_ = false;
    bool upping_ = false, repeatStarting_ = false, buttonHit_ = false, checkToggled_ = false;
    TClickState clickState_;
    bool savedShowHint_ = false;
    AnsiString creationText_;
};

// The form's button edit: OnAcceptText when the user confirms a changed text (Enter, leaving,
// picking from the list, stepping) and OnRejectText when Esc abandons it.
class TButtonEdit : public TCustomButtonEdit {
public:
    ZV_COMPONENT(TButtonEdit, TCustomButtonEdit)
    ZV_PUBLISHED()
    using TCustomButtonEdit::TCustomButtonEdit;

    TNotifyEvent OnAcceptText, OnRejectText;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void ProcessText(bool Accept, Word Key);

protected:
    void SetPopupListValue(const Variant& Value) override;
    void DoUpDown() override;
    bool HandleMessage(TMessage& Message) override;
};

class TField;
class TDataSource;
class TFieldDataLink;

using TGetDataTextEvent = std::function<AnsiString(bool DisplayText)>;
using TSetDataTextEvent = std::function<void(const AnsiString& Text)>;

// The button edit bound to a dataset field through a field data link: the text follows the
// field (its edit text while focused and modifiable, else its display text), typing puts the
// dataset into edit state, and leaving writes the text back. A lookup field without a pick
// list drops down the lookup dataset.
class TDBButtonEdit : public TCustomButtonEdit {
public:
    ZV_COMPONENT(TDBButtonEdit, TCustomButtonEdit)
    ZV_PUBLISHED()
    explicit TDBButtonEdit(TComponent* AOwner);
    ~TDBButtonEdit() override;

    const AnsiString& DataField() const;
    void SetDataField(const AnsiString& Name);
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* Value);
    TFieldDataLink* DataLink() const { return dataLink_.get(); }
    TField* GetField() const;
    bool IsLookup() const;
    TAlignment Alignment() const { return alignment_; }
    TDataSource* LookupSource() const { return lookupSource_; }
    bool FocusedState() const { return focused_; }
    // Sets the focus state without reloading the text (an in-place editor's grid does, so
    // that the next data change shows the field's edit text).
    void SetFocusedState(bool Value) { focused_ = Value; }
    void ResetMaxLength();
    bool GetReadOnly() override;
    void SetReadOnly(bool v) override;
    void DropDown() override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    void Reset() override;

    TGetDataTextEvent OnGetDataText;
    TSetDataTextEvent OnSetDataText;

protected:
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    bool EditCanModify() override;
    Variant GetPopupListValue() override;
    void SetPopupListValue(const Variant& Value) override;
    bool UpdatePopupList() override;
    bool ValidateChar(char& Ch) override;
    void CreatePopupList() override;
    void Change() override;
    bool HandleMessage(TMessage& Message) override;

private:
    void DataChange(TObject* Sender);
    void EditingChange(TObject* Sender);
    void UpdateData(TObject* Sender);
    void SetFocused(bool v);
    bool LookupPopup() const;

    std::unique_ptr<TFieldDataLink> dataLink_;
    TDataSource* lookupSource_ = nullptr;
    TAlignment alignment_ = taLeftJustify;
    bool focused_ = false;
};
