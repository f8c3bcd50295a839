// zvGraph: the painting routines shared by the library's self-drawn controls: colour
// arithmetic and two-colour gradients, the button face painter BtnDraw, the ellipsis,
// up-down and drop-down glyphs of button edits, the sort mark of grid titles, frame lines
// and small device-context helpers.
//
// Every routine draws on a DC the caller gives and leaves its selected objects as it found
// them. With themes on (ThemeServices) the faces go through the theme kit's elements; with
// them off, the classic look is drawn with edges, frame controls and brush fills.
//
// Unit state (zvGraph_Init .. zvGraph_Done): a default font, a default brush of clBtnFace,
// the default button record, the 100-pixel cache bitmap of GetGradientColor, and
// clReadOnly. All of it is for the user-interface thread only.
#pragma once

#include "platform/gui/Controls.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/ImageList.h"

enum class TBtnFlag {
    btfPress,
    btfDown,
    btfHot,
    btfDisable,
    btfSeparator,
    btfMultImg,
    btf3D,
    btfSelfBg
};
using enum TBtnFlag;
using TBtnFlags = TSet<TBtnFlag>;

enum class TGradientDirection { gdHorizontal, gdVertical, gdTriangle };
using enum TGradientDirection;

enum class TRichStyle { rsGradient, rsCross, rsTransparent, rsHotTrackColor, rsThemed };
using enum TRichStyle;
using TRichStyles = TSet<TRichStyle>;

// One button face.
struct TBtnData {
    AnsiString Caption;           // drawn centred; empty: none
    HIMAGELIST Images = nullptr;  // nil: no image
    Integer ImageIndex = -1;      // negative: no image
    Integer ImageWidth = 0;
    Integer ImageHeight = 0;
    Integer Reserved = 0;     // not read
    TRichStyles Styles;       // rsTransparent, rsHotTrackColor, rsThemed
    TRichStyles ClassicMask;  // styles that force the classic look (see IsThemed)
};

// Implemented by painted objects that supply their own drawing tools (plain calls).
struct IGetGraph : IUnknown {
    ZV_INTERFACE_IID("{F7F624C2-F0E8-4E56-8E56-F03794C2BE18}")
    virtual TPen* Get_PenObj() = 0;
    virtual TBrush* Get_BrushObj() = 0;
    virtual TFont* Get_FontObj() = 0;
    virtual TColor Get_Color() = 0;
};

// The background of read-only editors: MixColor(clBtnShadow, clWindow, 0.35).
extern TColor clReadOnly;
constexpr char chXSample = 'X';
// The hot fills of rsHotTrackColor faces: down, and hot without down.
constexpr TColor clHotTrackDown = clSkyBlue;  // $F0CAA6
constexpr TColor clHotTrack = 0xEFD3C6;

// ---- colours ----
// Fills R with the image library's gradient from Color1 at the top-left to Color2 at the
// bottom-right; answers the fill's result.
BOOL GradientRect(HDC DC, TColor Color1, TColor Color2, const RECT& R,
                  TGradientDirection Direction);
// The colour at Pos (0..99) of a 100-pixel horizontal gradient; Color2 outside it.
TColor GetGradientColor(TColor Color1, TColor Color2, Integer Pos);
TColor GetHotLightColor();
// Per channel Round(c1 * Part + (1 - Part) * c2), both resolved to RGB.
TColor MixColor(TColor Color1, TColor Color2, double Part);
// Towards white (positive) or black (negative) by |Percent| up to 100.
TColor ChangeBrightness(TColor Color, Integer Percent);
TGradientDirection CrossGradient(TGradientDirection Direction);
// False with themes off; else true unless Styles share a member with ClassicMask without
// holding rsThemed.
bool IsThemed(TRichStyles Styles, TRichStyles ClassicMask);

// ---- backgrounds of transparent controls ----
// The parent paints its background (WM_ERASEBKGND) or itself (WM_PAINT) into DC, shifted to
// the control's place; nothing for a control without parent.
void PerformEraseBackground(TControl* Control, HDC DC);
void PerformPaintBackground(TControl* Control, HDC DC);

// ---- images and faces ----
// Enabled: transparent; disabled: blended 50% with clSilver, no background.
void DrawImage(HIMAGELIST ImageList, Integer Index, HDC DC, Integer X, Integer Y, bool Enabled);
// Paints a button face for Obj (any object, nil allowed) into R and leaves in R what
// remains inside after image and caption. Data nil: the default record.
void BtnDraw(TObject* Obj, HDC DC, RECT& R, TBtnFlags Flags, const TBtnData* Data = nullptr);
// A face with three black squares in it.
void EllipsisDraw(TObject* Obj, HDC DC, const RECT& R, TBtnFlags Flags);
// Two spin arrows; bit 0 of Pressed: the upper one pressed, bit 1: the lower one.
void UpDownDraw(HDC DC, const RECT& R, Integer Pressed);
void DropDownDraw(HDC DC, const RECT& R, TBtnFlags Flags);
// Left and top lines in TopLeftColor, right and bottom ones in BottomRightColor.
void FrameDraw(HDC DC, const RECT& R, TColor TopLeftColor, TColor BottomRightColor);
// Two nested chevrons in clHighlight, pointing up (Ascending) or down.
void DrawSort(HDC DC, Integer X, Integer Y, Integer Size, bool Ascending);

// ---- small helpers ----
HPEN CreatePen1(TColor Color);  // the caller deletes it
RECT InflatedRect(const RECT& R, Integer DX, Integer DY);
RECT RectOf(POINT P1, POINT P2);
void SetDCColors(HDC DC, TColor TextColor, TColor BkColor);
// Selects Font (when given) with its colour and sets the background colour; answers the
// font it replaced (nil when no font was given).
HFONT SelectDCFont(HDC DC, TFont* Font, TColor BkColor);
// The extent of chXSample in the window's DC with Font (when given).
SIZE CharXSize(HWND Wnd, TFont* Font);

void zvGraph_Init();
void zvGraph_Done();
