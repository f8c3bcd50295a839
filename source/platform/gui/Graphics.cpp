// Colours, fonts, pens, brushes and the canvas.
#include "platform/gui/Graphics.h"

#include <cstring>

#include "platform/gui/GdiObjects.h"

// Maps colours, and wraps GDI fonts, pens and brushes in objects that make their handles on first
// use, with a canvas that draws with them. A setter that alters such an object drops the handle if
// it depends on the value, then raises OnChange. The canvas listens to that event, puts the DC's
// former object back and clears a state bit. Its drawing methods run Changing, then RequiredState,
// which selects whatever is missing, then the GDI call and Changed. New drawing code has to go
// through RequiredState before it uses dc_.
COLORREF ColorToRGB(TColor color) {
    // The top bit makes a system colour negative; clWindow, 0xFF000005, gives index 5 from its low
    // byte.
    if (color < 0) return GetSysColor(color & 0xFF);
    return static_cast<COLORREF>(color);
}

void TGraphicsObject::Changed() {
    if (OnChange) OnChange(this);
}

// ---- TFont ----
TFont::TFont() = default;

TFont::~TFont() {
    Reset();
}

void TFont::Reset() {
    if (handle_) DeleteObject(handle_);
    handle_ = nullptr;
}

// The resolution stays this font's own: a height of -16 at 96 is 12 points, and becomes -20 in a
// font at 120. A Source of another class goes to the base method.
void TFont::Assign(const TPersistent* Source) {
    if (auto* f = dynamic_cast<const TFont*>(Source)) {
        Reset();
        name_ = f->name_;
        // The height in pixels follows the point size at this font's resolution.
        height_ = ppi_ == f->ppi_ ? f->height_ : -gdi::MulDivRound(f->Size(), ppi_, 72);
        style_ = f->style_;
        pitch_ = f->pitch_;
        charset_ = f->charset_;
        color_ = f->color_;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

// Returns from the calling setter when the value is equal, which keeps the handle and raises no
// event. It expands to several statements, so it can't be the body of an if without braces. The
// pen and brush setters use it too.
#define ZV_FONT_SET(field, v) \
    if (field == v) return;   \
    Reset();                  \
    field = v;                \
    Changed()

void TFont::SetName(const AnsiString& v) {
    if (v.empty()) return;
    ZV_FONT_SET(name_, v);
}
Integer TFont::Size() const {
    return -gdi::MulDivRound(height_, 72, ppi_);
}
void TFont::SetSize(Integer v) {
    SetHeight(-gdi::MulDivRound(v, ppi_, 72));
}
void TFont::SetHeight(Integer v) {
    ZV_FONT_SET(height_, v);
}
void TFont::SetStyle(TFontStyles v) {
    if (style_.Bits() == v.Bits()) return;
    Reset();
    style_ = v;
    Changed();
}
void TFont::SetPitch(TFontPitch v) {
    ZV_FONT_SET(pitch_, v);
}
void TFont::SetCharset(TFontCharset v) {
    ZV_FONT_SET(charset_, v);
}
// The handle is kept, since an HFONT holds no colour. Changed still has to run, so that the canvas
// calls SetTextColor again in RequiredState.
void TFont::SetColor(TColor v) {
    if (color_ == v) return;
    color_ = v;
    Changed();
}

HFONT TFont::Handle() {
    if (!handle_) {
        LOGFONT lf{};
        lf.lfHeight = height_;
        lf.lfWeight = style_.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = style_.Contains(fsItalic);
        lf.lfUnderline = style_.Contains(fsUnderline);
        lf.lfStrikeOut = style_.Contains(fsStrikeOut);
        lf.lfCharSet = charset_;
        lf.lfPitchAndFamily = pitch_ == fpFixed      ? FIXED_PITCH
                              : pitch_ == fpVariable ? VARIABLE_PITCH
                                                     : DEFAULT_PITCH;
        // The copy stops one short of the array and lf starts zeroed, so a long name is cut but
        // still terminated.
        std::strncpy(lf.lfFaceName, name_.c_str(), LF_FACESIZE - 1);
        handle_ = CreateFontIndirect(&lf);
    }
    return handle_;
}

// LOGFONT carries neither colour nor resolution, so color_ and ppi_ stay. A handle that GetObject
// can't describe in full changes nothing.
void TFont::SetHandle(HFONT font) {
    LOGFONT lf{};
    if (GetObject(font, sizeof lf, &lf) != sizeof lf) return;
    Reset();
    name_ = lf.lfFaceName;
    height_ = lf.lfHeight;
    style_ = TFontStyles();
    if (lf.lfWeight >= FW_BOLD) style_ << fsBold;
    if (lf.lfItalic) style_ << fsItalic;
    if (lf.lfUnderline) style_ << fsUnderline;
    if (lf.lfStrikeOut) style_ << fsStrikeOut;
    charset_ = lf.lfCharSet;
    BYTE pitch = lf.lfPitchAndFamily & 0x3;
    pitch_ = pitch == FIXED_PITCH ? fpFixed : pitch == VARIABLE_PITCH ? fpVariable : fpDefault;
    Changed();
}

// ---- TPen ----
TPen::~TPen() {
    Reset();
}

void TPen::Reset() {
    if (handle_) DeleteObject(handle_);
    handle_ = nullptr;
}

void TPen::Assign(const TPersistent* Source) {
    if (auto* p = dynamic_cast<const TPen*>(Source)) {
        Reset();
        color_ = p->color_;
        width_ = p->width_;
        style_ = p->style_;
        mode_ = p->mode_;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

void TPen::SetColor(TColor v) {
    ZV_FONT_SET(color_, v);
}
void TPen::SetWidth(Integer v) {
    if (v < 0) return;
    ZV_FONT_SET(width_, v);
}
void TPen::SetStyle(TPenStyle v) {
    ZV_FONT_SET(style_, v);
}
void TPen::SetMode(TPenMode v) {
    if (mode_ == v) return;
    mode_ = v;
    Changed();
}

HPEN TPen::Handle() {
    // The cast relies on TPenStyle keeping the order of the PS_ constants, from PS_SOLID at 0 to
    // PS_INSIDEFRAME at 6.
    if (!handle_) handle_ = CreatePen(static_cast<int>(style_), width_, ColorToRGB(color_));
    return handle_;
}

// ---- TBrush ----
TBrush::~TBrush() {
    Reset();
}

void TBrush::Reset() {
    if (handle_ && ownsHandle_) DeleteObject(handle_);
    handle_ = nullptr;
    ownsHandle_ = false;
}

// Only the bitmap pointer is copied, so both brushes then share one bitmap, which has to outlive
// their use of it.
void TBrush::Assign(const TPersistent* Source) {
    if (auto* b = dynamic_cast<const TBrush*>(Source)) {
        Reset();
        color_ = b->color_;
        style_ = b->style_;
        bitmap_ = b->bitmap_;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

void TBrush::SetColor(TColor v) {
    // A clear brush goes on even with an equal colour, so that setting white on a clear white
    // brush turns it solid.
    if (color_ == v && style_ != bsClear) return;
    Reset();
    color_ = v;
    if (style_ == bsClear && v != clNone) style_ = bsSolid;
    Changed();
}

void TBrush::SetStyle(TBrushStyle v) {
    ZV_FONT_SET(style_, v);
}

void TBrush::SetBitmap(TBitmap* v) {
    ZV_FONT_SET(bitmap_, v);
}

// The first matching case wins, so a non-empty bitmap hides colour and style. ownsHandle_ is set
// just where a Create call made the handle, because Reset must not delete stock or system-colour
// brushes.
HBRUSH TBrush::Handle() {
    if (handle_) return handle_;
    if (bitmap_ && !bitmap_->Empty()) {
        handle_ = CreatePatternBrush(bitmap_->Handle());
        ownsHandle_ = true;
    } else if (style_ == bsClear || color_ == clNone) {
        handle_ = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    } else if (style_ == bsSolid && color_ < 0) {
        handle_ = GetSysColorBrush(color_ & 0xFF);
    } else if (style_ == bsSolid) {
        handle_ = CreateSolidBrush(ColorToRGB(color_));
        ownsHandle_ = true;
    } else {
        // Hatch numbers start at 0 while bsHorizontal is 2, so bsCross, 6, becomes HS_CROSS, 4.
        handle_ = CreateHatchBrush(static_cast<int>(style_) - static_cast<int>(bsHorizontal),
                                   ColorToRGB(color_));
        ownsHandle_ = true;
    }
    return handle_;
}

void TBrush::SetHandle(HBRUSH brush) {
    LOGBRUSH lb{};
    if (GetObject(brush, sizeof lb, &lb) != sizeof lb) return;
    Reset();
    // A bitmap left here would win over the new colour and style in Handle.
    bitmap_ = nullptr;
    color_ = static_cast<TColor>(lb.lbColor);
    style_ = lb.lbStyle == BS_NULL      ? bsClear
             : lb.lbStyle == BS_HATCHED ? static_cast<TBrushStyle>(static_cast<int>(bsHorizontal) +
                                                                   static_cast<int>(lb.lbHatch))
                                        : bsSolid;
    Changed();
}

// ---- TCanvas ----
TCanvas::TCanvas()
    : font_(std::make_unique<TFont>()),
      pen_(std::make_unique<TPen>()),
      brush_(std::make_unique<TBrush>()) {
    // The former object goes back into the DC and the bit is cleared, so the next RequiredState
    // selects the new font. Replacing this OnChange from outside would cut that link. The pen and
    // brush work the same way.
    font_->OnChange = [this](TObject*) {
        if (state_ & csFontValid) {
            SelectObject(dc_, oldFont_);
            oldFont_ = nullptr;
            state_ &= ~csFontValid;
        }
    };
    pen_->OnChange = [this](TObject*) {
        if (state_ & csPenValid) {
            SelectObject(dc_, oldPen_);
            oldPen_ = nullptr;
            state_ &= ~csPenValid;
        }
    };
    brush_->OnChange = [this](TObject*) {
        if (state_ & csBrushValid) {
            SelectObject(dc_, oldBrush_);
            oldBrush_ = nullptr;
            state_ &= ~csBrushValid;
        }
    };
}

TCanvas::~TCanvas() {
    // This runs before the members are destroyed, so the DC no longer holds their handles when the
    // font, pen and brush delete them.
    DeselectHandles();
}

HDC TCanvas::Handle() {
    // As on the platform, the DC handed out has the canvas's font, pen and brush selected:
    // callers draw on it directly (DrawText, ExtTextOut) in the canvas's objects.
    RequiredState(csHandleValid | csFontValid | csPenValid | csBrushValid);
    return dc_;
}

void TCanvas::SetHandle(HDC dc) {
    if (dc_ == dc) return;
    // Has to come before dc_ changes, since the saved objects belong in the old DC.
    DeselectHandles();
    dc_ = dc;
    if (dc_) state_ |= csHandleValid;
}

void TCanvas::DeselectHandles() {
    if (dc_ && (state_ & (csFontValid | csPenValid | csBrushValid))) {
        if (oldFont_) SelectObject(dc_, oldFont_);
        if (oldPen_) SelectObject(dc_, oldPen_);
        if (oldBrush_) SelectObject(dc_, oldBrush_);
    }
    oldFont_ = oldPen_ = oldBrush_ = nullptr;
    state_ = 0;
    dc_ = nullptr;
}

void TCanvas::Refresh() {
    if (!dc_) return;
    HDC dc = dc_;
    DeselectHandles();
    dc_ = dc;
    state_ = csHandleValid;
}

// Works on the missing bits only: with the DC and font valid state_ is 3, LineTo asks for 13, and
// need is 12, the pen and brush. The DC comes first, because the other steps select into it.
// CreateHandle does nothing in this class, so a canvas without a DC throws here.
void TCanvas::RequiredState(int state) {
    int need = state & ~state_;
    if (!need) return;
    if ((need & csHandleValid) && !dc_) {
        CreateHandle();
        if (!dc_) throw EInvalidOperation("Canvas does not allow drawing");
        state_ |= csHandleValid;
    }
    if (need & csFontValid) {
        oldFont_ = SelectObject(dc_, font_->Handle());
        SetTextColor(dc_, ColorToRGB(font_->Color()));
        state_ |= csFontValid;
    }
    if (need & csPenValid) {
        oldPen_ = SelectObject(dc_, pen_->Handle());
        // Indexed by TPenMode, so the order must match the enum: pmCopy is 4 and finds R2_COPYPEN.
        static const int kRop2[] = {R2_BLACK,       R2_WHITE,      R2_NOP,         R2_NOT,
                                    R2_COPYPEN,     R2_NOTCOPYPEN, R2_MERGEPENNOT, R2_MASKPENNOT,
                                    R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN,    R2_NOTMERGEPEN,
                                    R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,      R2_NOTXORPEN};
        SetROP2(dc_, kRop2[static_cast<int>(pen_->Mode())]);
        state_ |= csPenValid;
    }
    if (need & csBrushValid) {
        oldBrush_ = SelectObject(dc_, brush_->Handle());
        // The brush also governs the background of text and the gaps of dashed lines, which is why
        // line and text methods ask for csBrushValid.
        SetBkColor(dc_, ColorToRGB(brush_->Color()));
        SetBkMode(dc_, brush_->Style() == bsSolid ? OPAQUE : TRANSPARENT);
        state_ |= csBrushValid;
    }
}

void TCanvas::Changing() {
    if (OnChanging) OnChanging(this);
}
void TCanvas::Changed() {
    if (OnChange) OnChange(this);
}

void TCanvas::Lock() {
    lock_.lock();
    ++lockCount_;
}
void TCanvas::Unlock() {
    --lockCount_;
    lock_.unlock();
}
bool TCanvas::TryLock() {
    if (!lock_.try_lock()) return false;
    ++lockCount_;
    return true;
}

POINT TCanvas::PenPos() {
    RequiredState(csHandleValid);
    POINT p{};
    GetCurrentPositionEx(dc_, &p);
    return p;
}

void TCanvas::MoveTo(int x, int y) {
    RequiredState(csHandleValid);
    MoveToEx(dc_, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::LineTo(dc_, x, y);
    Changed();
}

void TCanvas::Polyline(const std::vector<POINT>& points) {
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::Polyline(dc_, points.data(), static_cast<int>(points.size()));
    Changed();
}

void TCanvas::Polygon(const std::vector<POINT>& points) {
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::Polygon(dc_, points.data(), static_cast<int>(points.size()));
    Changed();
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::Rectangle(dc_, left, top, right, bottom);
    Changed();
}

void TCanvas::FillRect(const RECT& r) {
    Changing();
    RequiredState(csHandleValid | csBrushValid);
    ::FillRect(dc_, &r, brush_->Handle());
    Changed();
}

void TCanvas::FrameRect(const RECT& r) {
    Changing();
    RequiredState(csHandleValid | csBrushValid);
    ::FrameRect(dc_, &r, brush_->Handle());
    Changed();
}

void TCanvas::DrawFocusRect(const RECT& r) {
    Changing();
    RequiredState(csHandleValid | csBrushValid);
    ::DrawFocusRect(dc_, &r);
    Changed();
}

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
    Changing();
    RequiredState(csHandleValid | csFontValid | csBrushValid);
    ::ExtTextOut(dc_, x, y, 0, nullptr, text.data(), static_cast<UINT>(text.size()), nullptr);
    // Leaves the pen position at the end of the text: from x 10, a text 30 wide moves it to 40.
    MoveToEx(dc_, x + TextWidth(text), y, nullptr);
    Changed();
}

void TCanvas::TextRect(const RECT& r, int x, int y, const AnsiString& text) {
    Changing();
    RequiredState(csHandleValid | csFontValid | csBrushValid);
    // A hatched brush sets a transparent background mode, yet r is still filled with the
    // background colour, because ETO_OPAQUE works apart from that mode.
    UINT options = ETO_CLIPPED | (brush_->Style() != bsClear ? ETO_OPAQUE : 0);
    ::ExtTextOut(dc_, x, y, options, &r, text.data(), static_cast<UINT>(text.size()), nullptr);
    Changed();
}

SIZE TCanvas::TextExtent(const AnsiString& text) {
    RequiredState(csHandleValid | csFontValid);
    SIZE s{};
    GetTextExtentPoint32(dc_, text.data(), static_cast<int>(text.size()), &s);
    return s;
}

// The canvas passed in must not be null; its DC is made ready too. Font and brush matter although
// nothing is written: GDI uses the target's text and background colours when a monochrome source
// is copied to colour, and the source's background colour the other way round.
void TCanvas::CopyRect(const RECT& dest, TCanvas* canvas, const RECT& source) {
    Changing();
    RequiredState(csHandleValid | csFontValid | csBrushValid);
    canvas->RequiredState(csHandleValid | csBrushValid);
    StretchBlt(dc_, dest.Left, dest.Top, dest.Width(), dest.Height(), canvas->dc_, source.Left,
               source.Top, source.Width(), source.Height(), copyMode_);
    Changed();
}

// Paints at the graphic's own size. StretchDraw raises Changing and Changed, so raising them here
// would report the drawing twice.
void TCanvas::Draw(int x, int y, TGraphic* graphic) {
    if (!graphic || graphic->Empty()) return;
    RECT r{x, y, x + graphic->Width(), y + graphic->Height()};
    StretchDraw(r, graphic);
}

void TCanvas::StretchDraw(const RECT& r, TGraphic* graphic) {
    if (!graphic || graphic->Empty()) return;
    Changing();
    RequiredState(csHandleValid);
    graphic->Draw(this, r);
    Changed();
}

TColor TCanvas::Pixel(int x, int y) {
    RequiredState(csHandleValid);
    COLORREF c = ::GetPixel(dc_, x, y);
    // Test for -1 before using the result as a colour, since ColorToRGB takes negative values for
    // system colours.
    return c == CLR_INVALID ? -1 : static_cast<TColor>(c);
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    Changing();
    RequiredState(csHandleValid | csPenValid);
    ::SetPixel(dc_, x, y, ColorToRGB(color));
    Changed();
}

RECT TCanvas::ClipRect() {
    RequiredState(csHandleValid);
    RECT r{};
    GetClipBox(dc_, &r);
    return r;
}
