// ExtPrint: the library's text output for screen and print.
//
// A process-wide, reference-counted cache of font handles keyed by the whole logical-font
// record, so that many cells and print items share a handful of fonts; a print run
// (BeginPrint .. EndPrint, nesting) keeps fonts released to no references alive until it
// ends. Conversions between platform fonts, logical fonts and the compact TFontData record;
// word-wrapped, aligned text on a device context (also measured on one DC and drawn on
// another, for printing); the wrap-and-ellipsis splitter with highlighted drawing of grid
// titles and cells; a character-cell text device for plain-text reports; and rich texts
// (text plus a run list of fonts, colours and placeholders) with their RTF conversion.
//
// Ownership: every handle InitFontHandle, CreateFontHandle or CopyScaleFont answers holds
// one cache reference, which the caller gives back with DeleteFontHandle. Font runs of a
// TRichInfo list hold one reference each (FreeRichInfo releases them). The cache and the
// globals are for the user-interface thread only.
//
// At load the unit reads its settings from "Morvane.ini" (section "System", opened by bare
// name through the platform's ini files); at unload it deletes every cached font.
#pragma once

#include <cstring>

#include "platform/classes/Lists.h"
#include "platform/classes/Streams.h"
#include "platform/classes/Strings.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/Graphics.h"

enum class THorzAlignment { alHorzLeft, alHorzRight, alHorzCenter };
using enum THorzAlignment;
enum class TVertAlignment { alVertTop, alVertBottom, alVertCenter };
using enum TVertAlignment;
// psVertical: text runs bottom-to-top and lines advance to the right (the caller selects a
// font rotated by 90 degrees); psClipped: clip to the rectangle; psOpaque: fill the text's
// background; psCalcOnly: measure only.
enum class TPrintStyle { psVertical, psClipped, psOpaque, psCalcOnly };
using enum TPrintStyle;
using TPrintStyles = TSet<TPrintStyle>;

// A font kept in lists (and in stored settings), 44 bytes:
//   offset  size  field
//        0    32  Name     short string: length byte, then up to 31 characters
//       32     4  Size     points
//       36     1  Pitch    TFontPitch
//       37     1  Style    TFontStyles as bits (bold 1, italic 2, underline 4, strike-out 8)
//       38     1  Charset
//       39     1  (pad)
//       40     4  Color    TColor
struct TFontData {
    unsigned char Name[32];
    Integer Size;
    Byte Pitch;
    Byte Style;
    Byte Charset;
    Byte Pad;
    TColor Color;

    // A stored length beyond the field reads as the field's 31 characters.
    AnsiString GetName() const {
        return AnsiString(reinterpret_cast<const char*>(Name + 1),
                          Name[0] < sizeof Name ? Name[0] : sizeof Name - 1);
    }
    // Cut to 31 characters.
    void SetName(const AnsiString& Value);
    bool operator==(const TFontData& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};
static_assert(sizeof(TFontData) == 44);

// One font of the cache.
struct TFontResourceItem {
    HFONT Handle = nullptr;
    Integer RefCount = 0;
    LOGFONT LogFont{};
};

struct TListTextInfo {
    bool Overflow = false;   // out: the text is wider than the rectangle
    Integer TextWidth = 0;   // out
    Integer LineHeight = 0;  // out
    Integer WrapWidth = 0;   // in: wrap at this width when it is larger than the rectangle's
    AnsiString Highlight;    // in: a substring drawn in inverted colours
};

// The effective font and colour the last RichToText ended with.
struct TRichCurrentValues {
    LOGFONT Font{};
    COLORREF Color = 0;
};

// ---- Unit globals ----
extern Integer FontScaleRate;    // points per inch of size conversions (72)
extern const char CharSample[];  // "x": the sample measured for line heights
extern bool ErrorBlackFont;
extern double TextScaleX;  // 5.1
extern double TextScaleY;  // 9.5
// TFontResourceItem* entries; nil until the first font is cached.
extern TList* FontResource;
extern Integer FontLockCount;  // open print runs
extern TRichCurrentValues CheckCurrentValues;

// The unit's load (reads "Morvane.ini") and unload (DoneFontResource).
void ExtPrint_Init();
void ExtPrint_Done();

// ---- Font records and lists ----
void DataFromFont(TFontData& Data, TFont* Font);
// Creates Font when it is nil (the caller owns it).
void FontFromData(TFont*& Font, const TFontData& Data);
// List holds TFontData* records; an appended record is the list owner's to free.
Integer PutIndexFont(TFont* Font, TList* List);
bool SetIndexFont(TFont* Font, TList* List, Integer Index);
void SetFontList(TStrings* Strings);

// ---- Logical fonts ----
LOGFONT FontToLogFont(TFont* Font, Integer PixelsPerInch);
// A new font, the caller's.
TFont* LogFontToFont(const LOGFONT& LogFont, Integer PixelsPerInch);

// ---- Font cache ----
ZV_EXCEPTION(EFontResource, Exception)
constexpr const char SFontCreateError[] =
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xF1\xEE\xE7\xE4\xE0\xED\xE8\xFF \xF8\xF0\xE8\xF4\xF2\xEE\xE2";
HFONT InitFontHandle(const LOGFONT& LogFont);
HFONT CreateFontHandle(TFont* Font, bool Rotated, Integer PixelsPerInch);
HFONT CopyScaleFont(HFONT Handle, double Scale);
// The entry's index, or -1 (no cache, a nil handle or one not cached).
Integer DeleteFontHandle(HFONT Handle);
void DoneFontHandle(HFONT& Handle);
void BeginPrint();
void EndPrint();
void PackFontResource();
void DoneFontResource();

// ---- Text output ----
SIZE WriteText(HDC DC, const RECT& R, const AnsiString& Text, TPrintStyles Styles,
               THorzAlignment HorzAlign, TVertAlignment VertAlign);
// Measured with MeasureDC's font, drawn on DC (R in DC's units).
SIZE PrintText(HDC MeasureDC, HDC DC, const RECT& R, const AnsiString& Text, TPrintStyles Styles,
               THorzAlignment HorzAlign, TVertAlignment VertAlign);
// Lines gets the wrapped lines, each with its width as the object (GetLineWidth).
void SplitText(HDC DC, Integer Width, Integer Height, const AnsiString& Text, TStrings* Lines,
               SIZE& Size);
inline Integer GetLineWidth(const TStrings* Lines, Integer Index) {
    return static_cast<Integer>(reinterpret_cast<intptr_t>(Lines->Objects(Index)));
}
Integer AdjustTextWidth(HDC DC, Integer Height, Integer MinWidth, Integer TextWidth,
                        const AnsiString& Text);
// Lines is a work list (nil: a temporary one); Info may be nil.
void DrawListTextEx(HDC DC, const AnsiString& Text, TStrings* Lines, const RECT& R, bool Vertical,
                    THorzAlignment HorzAlign, TVertAlignment VertAlign, TListTextInfo* Info);
void DrawListText(HDC DC, const AnsiString& Text, TStrings* Lines, const RECT& R, bool Vertical,
                  THorzAlignment HorzAlign, TVertAlignment VertAlign);

// ---- Character-cell text device ----
class TTextDevice : public TObject {
public:
    ZV_CLASS(TTextDevice, TObject)
    TTextDevice(double ScaleX, double ScaleY);
    ~TTextDevice() override;
    TTextDevice(const TTextDevice&) = delete;
    TTextDevice& operator=(const TTextDevice&) = delete;

    double ScaleX() const { return scaleX_; }
    double ScaleY() const { return scaleY_; }
    bool OemText() const { return oemText_; }
    void SetOemText(bool Value) { oemText_ = Value; }
    TStringList* Lines() const { return lines_; }

    char GetChar(Integer Col, Integer Row) const;
    void SetChar(Integer Col, Integer Row, char Ch);
    // Sides: 1 left, 2 top, 4 right, 8 bottom.
    void DrawRect(Integer X, Integer Y, Integer W, Integer H, Integer Sides);
    void DrawText(Integer X, Integer Y, Integer W, Integer H, const AnsiString& Text,
                  THorzAlignment HorzAlign, TVertAlignment VertAlign);
    Integer DX(double X) const;
    Integer DY(double Y) const;
    // In device units.
    void DrawScaleText(Integer X, Integer Y, Integer W, Integer H, const AnsiString& Text,
                       THorzAlignment HorzAlign, TVertAlignment VertAlign);
    void DrawScaleRect(Integer X, Integer Y, Integer W, Integer H, Integer Sides);
    void SaveToStream(TStream* Stream) const;
    void SaveToFile(const AnsiString& FileName) const;

private:
    double scaleX_, scaleY_;
    bool oemText_ = false;
    TStringList* lines_;
};

// ---- Rich texts ----
enum class TRichToken { rtFlag, rtFont, rtColor, rtInplace };
using enum TRichToken;

// One run of a rich text: Count characters from where the previous runs end (0: a state
// change only). Value: rtFont a cached font handle, rtColor an RGB colour, rtInplace the
// length of the placeholder text at the run's start. A font run leaves the colour as it
// is, a colour run the font.
struct TRichInfo {
    TRichToken Token = rtFlag;
    intptr_t Value = 0;
    Integer Count = 0;
    Integer Rest = 0, Width = 0, Height = 0;  // work fields of drawing
    TRichInfo* Next = nullptr;
};

// The format block of TextToRich and RichToText. Flags: 1 a font is given, 2 a colour is
// given, 4 the text holds placeholders.
struct TRichState {
    Integer Flags = 0;
    HFONT Font = nullptr;
    COLORREF Color = 0;
    Integer Reserved = 0;
};
constexpr Integer rsFont = 1, rsColor = 2, rsInplace = 4;

TRichInfo* AddRichItem(TRichInfo* Prev, TRichToken Token, intptr_t Value, Integer Count);
void FreeRichInfo(TRichInfo*& List, bool ReleaseFonts);
void UpdateRichInfo(TRichInfo* List, bool Rotated);
void SetInplaceText(TRichInfo* List, AnsiString& Text, const TStrings* Strings);

SIZE WriteRichText(HDC DC, const RECT& R, const AnsiString& Text, TPrintStyles Styles,
                   THorzAlignment HorzAlign, TVertAlignment VertAlign, TRichInfo* Info);
SIZE PrintRichText(HDC MeasureDC, HDC DC, const RECT& R, const AnsiString& Text,
                   TPrintStyles Styles, THorzAlignment HorzAlign, TVertAlignment VertAlign,
                   TRichInfo* Info);

// Text plus runs as RTF ("" for an empty text). Defaults gives the base font and colour.
AnsiString TextToRich(const AnsiString& Text, const TRichState& Defaults, const TRichInfo* Info);
// The text of RTF with its runs in Info (nil when the format is uniform: State alone
// describes it). Input that is not a well-formed group comes back whole as plain text.
// State.Font on entry is the base font; when bit 0 is set on return it holds one cache
// reference of its own, the caller's to release.
AnsiString RichToText(const AnsiString& RTF, TRichState& State, TRichInfo*& Info, bool Rotated);

// Builds a rich text from styled pieces and delivers it as RTF.
class TRichTextConvertor : public TObject {
public:
    ZV_CLASS(TRichTextConvertor, TObject)
    TRichTextConvertor();
    ~TRichTextConvertor() override;
    TRichTextConvertor(const TRichTextConvertor&) = delete;
    TRichTextConvertor& operator=(const TRichTextConvertor&) = delete;

    void Reset();
    void SetName(const AnsiString& Name);
    void SetSize(Integer Points);
    void SetStyle(TFontStyles Styles);
    void SetColor(TColor Color);
    void Add(const AnsiString& S);
    bool IsEmpty() const { return text_.empty(); }
    void AddConvertor(const TRichTextConvertor* Other);
    // The converter keeps the stream until the next call or its end.
    TStream* GetStream();

    const AnsiString& Text() const { return text_; }
    const LOGFONT& LogFont() const { return font_; }
    TColor Color() const { return color_; }
    const TRichInfo* First() const { return first_; }
    const TRichState& Defaults() const { return defaults_; }

private:
    TRichInfo* Append(TRichToken Token, intptr_t Value, Integer Count);
    AnsiString text_;
    LOGFONT font_{};
    TColor color_ = 0;
    TRichInfo* first_ = nullptr;
    TRichInfo* last_ = nullptr;
    bool fontChanged_ = false, colorChanged_ = false;
    TRichState defaults_;
    TStream* stream_ = nullptr;
};
