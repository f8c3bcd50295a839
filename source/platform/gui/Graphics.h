// The graphics classes over the GDI: colours, fonts, pens, brushes, the canvas, bitmaps
// with BMP streams, icons and PNG snapshots.
//
// A canvas owns its Font, Pen and Brush and selects their handles into its DC when a
// drawing call needs them (and again after they change). TBitmap owns its HBITMAP and
// its canvas; a canvas's DC is a memory DC that the bitmap frees with itself. Graphics
// objects raise EInvalidGraphic on bad stream data and leave their old image in place.
#pragma once

#include <memory>
#include <mutex>

#include "platform/classes/Persistent.h"
#include "platform/classes/Streams.h"
#include "platform/classes/TypInfo.h"
#include "platform/gui/Gdi.h"
#include "platform/rtl/Sets.h"

ZV_EXCEPTION(EInvalidGraphic, Exception)

// ---- Colours ----
using TColor = Integer;
// System colours are the index ORed with clSystemColor (negative values).
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clScrollBar = clSystemColor | COLOR_SCROLLBAR;
constexpr TColor clBackground = clSystemColor | COLOR_BACKGROUND;
constexpr TColor clActiveCaption = clSystemColor | COLOR_ACTIVECAPTION;
constexpr TColor clInactiveCaption = clSystemColor | COLOR_INACTIVECAPTION;
constexpr TColor clMenu = clSystemColor | COLOR_MENU;
constexpr TColor clWindow = clSystemColor | COLOR_WINDOW;
constexpr TColor clWindowFrame = clSystemColor | COLOR_WINDOWFRAME;
constexpr TColor clMenuText = clSystemColor | COLOR_MENUTEXT;
constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
constexpr TColor clCaptionText = clSystemColor | COLOR_CAPTIONTEXT;
constexpr TColor clActiveBorder = clSystemColor | COLOR_ACTIVEBORDER;
constexpr TColor clInactiveBorder = clSystemColor | COLOR_INACTIVEBORDER;
constexpr TColor clAppWorkSpace = clSystemColor | COLOR_APPWORKSPACE;
constexpr TColor clHighlight = clSystemColor | COLOR_HIGHLIGHT;
constexpr TColor clHighlightText = clSystemColor | COLOR_HIGHLIGHTTEXT;
constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
constexpr TColor clBtnShadow = clSystemColor | COLOR_BTNSHADOW;
constexpr TColor clGrayText = clSystemColor | COLOR_GRAYTEXT;
constexpr TColor clBtnText = clSystemColor | COLOR_BTNTEXT;
constexpr TColor clInactiveCaptionText = clSystemColor | COLOR_INACTIVECAPTIONTEXT;
constexpr TColor clBtnHighlight = clSystemColor | COLOR_BTNHIGHLIGHT;
constexpr TColor cl3DDkShadow = clSystemColor | COLOR_3DDKSHADOW;
constexpr TColor cl3DLight = clSystemColor | COLOR_3DLIGHT;
constexpr TColor clInfoText = clSystemColor | COLOR_INFOTEXT;
constexpr TColor clInfoBk = clSystemColor | COLOR_INFOBK;
constexpr TColor clHotLight = clSystemColor | COLOR_HOTLIGHT;
constexpr TColor clMenuHighlight = clSystemColor | COLOR_MENUHILIGHT;
constexpr TColor clMenuBar = clSystemColor | COLOR_MENUBAR;

constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                 clLtGray = 0xC0C0C0, clDkGray = 0x808080, clMoneyGreen = 0xC0DCC0,
                 clSkyBlue = 0xF0CAA6, clCream = 0xF0FBFF, clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The colour names of streams ("clBlack" ... "clWindowText", without case on reading),
// registered as the integer type "TColor" at unit start.
bool ColorToIdent(Integer Color, AnsiString& Ident);
bool IdentToColor(const AnsiString& Ident, Integer& Color);

// A system colour through the classic table; any other value unchanged (clNone and
// clDefault included).
COLORREF ColorToRGB(TColor color);

// ---- Graphics objects ----
class TGraphicsObject : public TPersistent {
public:
    ZV_CLASS(TGraphicsObject, TPersistent)
    TNotifyEvent OnChange;

protected:
    virtual void Changed();
};

enum class TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
using enum TFontStyle;
enum class TFontPitch { fpDefault, fpVariable, fpFixed };
using enum TFontPitch;
using TFontCharset = Byte;

// The screen's resolution: fonts and canvases of the display use it.
constexpr int kScreenPixelsPerInch = 96;

class TFont : public TGraphicsObject {
public:
    ZV_CLASS(TFont, TGraphicsObject)
    ZV_PUBLISHED()
    TFont();
    ~TFont() override;
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    void Assign(const TPersistent* Source) override;

    const AnsiString& Name() const { return name_; }
    void SetName(const AnsiString& v);
    // Points; the platform keeps Size and Height tied through PixelsPerInch.
    Integer Size() const;
    void SetSize(Integer v);
    Integer Height() const { return height_; }
    void SetHeight(Integer v);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles v);
    TFontPitch Pitch() const { return pitch_; }
    void SetPitch(TFontPitch v);
    TFontCharset Charset() const { return charset_; }
    void SetCharset(TFontCharset v);
    TColor Color() const { return color_; }
    void SetColor(TColor v);
    Integer PixelsPerInch() const { return ppi_; }
    // Keeps Height; Size follows the new resolution.
    void SetPixelsPerInch(Integer v) { ppi_ = v; }
    // Made on first use; the font owns it.
    HFONT Handle();
    // Takes over the font's description; the handle stays the caller's.
    void SetHandle(HFONT font);
    bool HandleAllocated() const { return handle_ != nullptr; }

private:
    void Reset();
    AnsiString name_ = "MS Sans Serif";
    Integer height_ = -11;
    TFontStyles style_;
    TFontPitch pitch_ = fpDefault;
    TFontCharset charset_ = DEFAULT_CHARSET;
    TColor color_ = clWindowText;
    Integer ppi_ = kScreenPixelsPerInch;
    HFONT handle_ = nullptr;
};

enum class TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
using enum TPenStyle;
enum class TPenMode {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor
};
using enum TPenMode;

class TPen : public TGraphicsObject {
public:
    ZV_CLASS(TPen, TGraphicsObject)
    TPen() = default;
    ~TPen() override;
    TPen(const TPen&) = delete;
    TPen& operator=(const TPen&) = delete;
    void Assign(const TPersistent* Source) override;

    TColor Color() const { return color_; }
    void SetColor(TColor v);
    Integer Width() const { return width_; }
    void SetWidth(Integer v);
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle v);
    TPenMode Mode() const { return mode_; }
    void SetMode(TPenMode v);
    HPEN Handle();

private:
    void Reset();
    TColor color_ = clBlack;
    Integer width_ = 1;
    TPenStyle style_ = psSolid;
    TPenMode mode_ = pmCopy;
    HPEN handle_ = nullptr;
};

enum class TBrushStyle {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};
using enum TBrushStyle;

class TBitmap;

class TBrush : public TGraphicsObject {
public:
    ZV_CLASS(TBrush, TGraphicsObject)
    TBrush() = default;
    ~TBrush() override;
    TBrush(const TBrush&) = delete;
    TBrush& operator=(const TBrush&) = delete;
    void Assign(const TPersistent* Source) override;

    TColor Color() const { return color_; }
    // A colour other than clNone makes a clear brush solid, as on the platform.
    void SetColor(TColor v);
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle v);
    // A pattern brush over the bitmap, which stays the caller's; nil returns to Style.
    TBitmap* Bitmap() const { return bitmap_; }
    void SetBitmap(TBitmap* v);
    // System-colour brushes are the stock ones; others are made on first use.
    HBRUSH Handle();
    // Takes over a brush's description (the handle stays the caller's).
    void SetHandle(HBRUSH brush);

private:
    void Reset();
    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
    TBitmap* bitmap_ = nullptr;
    HBRUSH handle_ = nullptr;
    bool ownsHandle_ = false;
};

// ---- Canvas ----
class TGraphic;
using TCopyMode = DWORD;

class TCanvas : public TPersistent {
public:
    ZV_CLASS(TCanvas, TPersistent)
    TCanvas();
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // Asks CreateHandle for a DC when none is set; the DC has the font, pen and brush selected.
    HDC Handle();
    // Uses a DC the canvas does not own (nil lets go of it).
    void SetHandle(HDC dc);
    bool HandleAllocated() const { return dc_ != nullptr; }

    TFont* Font() { return font_.get(); }
    TPen* Pen() { return pen_.get(); }
    TBrush* Brush() { return brush_.get(); }
    void SetFont(const TFont* v) { font_->Assign(v); }
    void SetPen(const TPen* v) { pen_->Assign(v); }
    void SetBrush(const TBrush* v) { brush_->Assign(v); }
    TCopyMode CopyMode() const { return copyMode_; }
    void SetCopyMode(TCopyMode v) { copyMode_ = v; }
    POINT PenPos();
    void SetPenPos(POINT p) { MoveTo(p.X, p.Y); }

    // A recursive lock for painting from other threads; LockCount tells the depth.
    void Lock();
    void Unlock();
    bool TryLock();
    int LockCount() const { return lockCount_; }

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Polyline(const std::vector<POINT>& points);
    void Polygon(const std::vector<POINT>& points);
    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const RECT& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void FillRect(const RECT& r);
    void FrameRect(const RECT& r);
    void DrawFocusRect(const RECT& r);
    void TextOut(int x, int y, const AnsiString& text);
    // Text clipped to r, its background filled unless the brush is clear.
    void TextRect(const RECT& r, int x, int y, const AnsiString& text);
    SIZE TextExtent(const AnsiString& text);
    int TextWidth(const AnsiString& text) { return TextExtent(text).cx; }
    int TextHeight(const AnsiString& text) { return TextExtent(text).cy; }
    void CopyRect(const RECT& dest, TCanvas* canvas, const RECT& source);
    void Draw(int x, int y, TGraphic* graphic);
    void StretchDraw(const RECT& r, TGraphic* graphic);
    TColor Pixel(int x, int y);
    void SetPixel(int x, int y, TColor color);
    RECT ClipRect();
    // Deselects the objects, so that they are selected again on the next call.
    void Refresh();

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    virtual void CreateHandle() {}
    // Deselects the objects and lets go of the DC (the owner deletes or releases it).
    void DeselectHandles();
    virtual void Changing();
    virtual void Changed();

    enum TState : int { csHandleValid = 1, csFontValid = 2, csPenValid = 4, csBrushValid = 8 };
    void RequiredState(int state);

private:
    HDC dc_ = nullptr;
    int state_ = 0;
    std::unique_ptr<TFont> font_;
    std::unique_ptr<TPen> pen_;
    std::unique_ptr<TBrush> brush_;
    TCopyMode copyMode_ = SRCCOPY;
    std::recursive_mutex lock_;
    int lockCount_ = 0;
    HGDIOBJ oldFont_ = nullptr, oldPen_ = nullptr, oldBrush_ = nullptr;
};

// ---- Graphics ----
class TGraphic : public TPersistent {
public:
    ZV_CLASS(TGraphic, TPersistent)
    virtual bool Empty() const = 0;
    virtual Integer Width() const = 0;
    virtual Integer Height() const = 0;
    virtual void SetWidth(Integer v) = 0;
    virtual void SetHeight(Integer v) = 0;
    bool Transparent() const { return transparent_; }
    virtual void SetTransparent(bool v);
    virtual void LoadFromStream(TStream* stream) = 0;
    virtual void SaveToStream(TStream* stream) = 0;
    void LoadFromFile(const AnsiString& fileName);
    void SaveToFile(const AnsiString& fileName);
    // Paints the graphic into r of the canvas (scaled to it).
    virtual void Draw(TCanvas* canvas, const RECT& r) = 0;

    TNotifyEvent OnChange;

protected:
    virtual void Changed();
    bool transparent_ = false;
};

enum class TTransparentMode { tmAuto, tmFixed };
using enum TTransparentMode;

class TBitmap : public TGraphic {
public:
    ZV_CLASS(TBitmap, TGraphic)
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    void Assign(const TPersistent* Source) override;
    bool Empty() const override { return width_ == 0 || height_ == 0; }
    Integer Width() const override { return width_; }
    Integer Height() const override { return height_; }
    // Resizing keeps the pixels of the part that stays; new pixels are white.
    void SetWidth(Integer v) override { SetSize(v, height_); }
    void SetHeight(Integer v) override { SetSize(width_, v); }
    void SetSize(Integer width, Integer height);
    bool Monochrome() const { return mono_; }
    void SetMonochrome(bool v);
    // The bitmap's HBITMAP (nil while empty); the bitmap owns it.
    HBITMAP Handle() const { return handle_; }
    // Takes ownership of a bitmap handle (nil empties the bitmap).
    void SetHandle(HBITMAP bitmap);
    // Gives up ownership of the handle and empties the bitmap.
    HBITMAP ReleaseHandle();
    TCanvas* Canvas();

    // tmAuto: the bottom-left pixel; tmFixed: the colour set.
    TColor TransparentColor();
    void SetTransparentColor(TColor v);
    TTransparentMode TransparentMode() const { return transparentMode_; }
    void SetTransparentMode(TTransparentMode v);

    // A BITMAPFILEHEADER and a DIB: 1, 4, 8, 16, 24 or 32 bits per pixel, uncompressed or
    // with bit fields, bottom-up or top-down. Bad data raises EInvalidGraphic.
    void LoadFromStream(TStream* stream) override;
    // 24 bits per pixel (1 for a monochrome bitmap), bottom-up, 96 DPI.
    void SaveToStream(TStream* stream) override;
    void Draw(TCanvas* canvas, const RECT& r) override;
    // Writes the pixels as a PNG file for a person to look at.
    void SaveToPng(const AnsiString& fileName) const;

private:
    friend class TBitmapCanvas;
    void FreeImage();
    HBITMAP handle_ = nullptr;
    Integer width_ = 0, height_ = 0;
    bool mono_ = false;
    TColor transparentColor_ = clDefault;
    TTransparentMode transparentMode_ = tmAuto;
    std::unique_ptr<TCanvas> canvas_;
};

// The shared 8 x 8 checkered bitmap of two colours (FgColor where x + y is even), made on
// first use of the pair and kept by the unit; the caller never frees it.
TBitmap* AllocPatternBitmap(TColor BkColor, TColor FgColor);

// Writes a bitmap's pixels as a PNG file (the name is 1251, passed to the system as UTF-8);
// false when the handle is not a bitmap or the file cannot be written.
bool SaveBitmapToPng(HBITMAP bitmap, const AnsiString& fileName);

// ---- Icons ----
struct HICON__;
using HICON = HICON__*;
struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot, yHotspot;
    HBITMAP hbmMask, hbmColor;
};
// Copies both bitmaps; the caller keeps its own.
HICON CreateIconIndirect(const ICONINFO* info);
BOOL DestroyIcon(HICON icon);
// Copies of the icon's bitmaps, the caller's to delete.
BOOL GetIconInfo(HICON icon, ICONINFO* info);
constexpr UINT DI_MASK = 1, DI_IMAGE = 2, DI_NORMAL = 3;
// Masked: the mask ANDs, the image XORs, as the platform draws icons. Width 0 is the
// icon's own size.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flicker,
                UINT flags);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

class TIcon : public TGraphic {
public:
    ZV_CLASS(TIcon, TGraphic)
    TIcon() = default;
    ~TIcon() override;
    TIcon(const TIcon&) = delete;
    TIcon& operator=(const TIcon&) = delete;

    void Assign(const TPersistent* Source) override;
    bool Empty() const override { return handle_ == nullptr; }
    Integer Width() const override;
    Integer Height() const override;
    // An icon's size comes from its image; these are refused as on the platform.
    void SetWidth(Integer v) override;
    void SetHeight(Integer v) override;
    HICON Handle() const { return handle_; }
    // Takes ownership of the icon.
    void SetHandle(HICON icon);
    HICON ReleaseHandle();
    // Icon files are not read or written here; both raise EInvalidGraphic.
    void LoadFromStream(TStream* stream) override;
    void SaveToStream(TStream* stream) override;
    void Draw(TCanvas* canvas, const RECT& r) override;

private:
    HICON handle_ = nullptr;
};
