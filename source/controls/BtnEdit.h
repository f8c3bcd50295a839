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

#include "platform/classes/Strings.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/ImageList.h"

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
