/*
 * Paints buttons, separators, spin and drop-down arrows, frames and sort marks on a device
 * context, and calculates the colours for them. BtnDraw is the centre: it resolves font, brush and
 * colour through TTools, draws a themed or a classic face, and passes the rectangle that remains
 * to DrawContent. The default tools and a cached gradient strip live in one state object, which
 * State() creates on first need and zvGraph_Done releases. Colours go through ColorToRGB before
 * use, because system colours are not RGB values.
 */
#include "controls/zvGraph.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/gui/Themes.h"
#include "platform/gui/WindowDC.h"
#include "platform/os/Messages.h"
#include "platform/rtl/Numbers.h"

// Stays 0 until zvGraph_Init mixes the real colour, so the unit must be initialised before this is
// read.
TColor clReadOnly = 0;

namespace {

struct TGraphState {
    TFont Font;
    TBrush Brush;
    TBtnData Data;
    HDC CacheDC = nullptr;
    HBITMAP CacheBitmap = nullptr;
    // The bitmap that CacheDC held at first. It has to be selected back before CacheBitmap can be
    // deleted.
    HGDIOBJ CacheOld = nullptr;
    // The pair of colours now painted in the strip. CLR_INVALID equals no resolved colour, so the
    // first lookup paints it.
    COLORREF CacheColor1 = CLR_INVALID, CacheColor2 = CLR_INVALID;
};
TGraphState* gState = nullptr;

TGraphState& State() {
    // Creates the state on demand, so a call after zvGraph_Done builds a new one that needs
    // another zvGraph_Done.
    if (!gState) zvGraph_Init();
    return *gState;
}

BYTE Channel(double v) {
    // Limits the value before narrowing it to a byte; otherwise 256 would wrap round to 0. So 300
    // gives 255 and -3 gives 0.
    return static_cast<BYTE>(std::clamp<Int64>(Round(v), 0, 255));
}

COLOR16 Color16(BYTE c) {
    // GradientFill takes 16-bit channels, with the 8-bit value in the high byte: 0xFF becomes
    // 0xFF00.
    return static_cast<COLOR16>(c << 8);
}

// The drawing tools of an object: its own through IGetGraph, a control's font and colour,
// or the unit's defaults; each fetched on first need.
class TTools {
public:
    explicit TTools(TObject* obj) : obj_(obj) {
        // Components are asked through GetInterface, other objects by a cast. A null object passes
        // both tests and ends up with the defaults.
        if (auto* comp = dynamic_cast<TComponent*>(obj)) {
            void* itf = nullptr;
            if (comp->GetInterface(IGetGraph::IID(), &itf)) graph_ = static_cast<IGetGraph*>(itf);
        } else if (obj) {
            graph_ = dynamic_cast<IGetGraph*>(obj);
        }
        control_ = dynamic_cast<TControl*>(obj);
    }
    TBrush* Brush() {
        // A control without IGetGraph gets the shared default brush, because there is no control
        // step here as there is for the font and the colour.
        if (!brush_) brush_ = graph_ ? graph_->Get_BrushObj() : &State().Brush;
        return brush_;
    }
    TFont* Font() {
        if (!font_)
            font_ = graph_ ? graph_->Get_FontObj() : control_ ? control_->Font() : &State().Font;
        return font_;
    }
    TColor Color() {
        // A separate flag is needed because no colour value is set aside to mean "not fetched
        // yet".
        if (!hasColor_) {
            color_ = graph_ ? graph_->Get_Color() : control_ ? control_->Color() : clBtnFace;
            hasColor_ = true;
        }
        return color_;
    }
    TControl* Control() const { return control_; }
    // Fills r with the brush set to the face colour.
    void FillFace(HDC dc, const RECT& r) {
        TBrush* b = Brush();
        // Recolours the brush itself, be it the object's own or the shared one, and the new colour
        // stays after the fill. Code using the shared brush must therefore set its colour first.
        b->SetColor(Color());
        FillRect(dc, &r, b->Handle());
    }

private:
    TObject* obj_;
    IGetGraph* graph_ = nullptr;
    TControl* control_ = nullptr;
    TBrush* brush_ = nullptr;
    TFont* font_ = nullptr;
    TColor color_ = clBtnFace;
    bool hasColor_ = false;
};

void FillColor(HDC dc, const RECT& r, TColor color) {
    HBRUSH b = CreateSolidBrush(ColorToRGB(color));
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// The first matching flag wins, in the order disabled, separator, pressed, down, hot, normal. A
// button that is both pressed and hot is thus drawn as pressed.
TThemedElementDetails ToolbarDetails(TBtnFlags flags) {
    const TThemeServices& t = ThemeServices();
    const bool b3d = flags.Contains(btf3D);
    if (flags.Contains(btfDisable))
        return b3d ? t.GetElementDetails(tbPushButtonDisabled)
                   : t.GetElementDetails(ttbButtonDisabled);
    if (flags.Contains(btfSeparator)) return t.GetElementDetails(ttbSeparatorNormal);
    if (flags.Contains(btfPress))
        return b3d ? t.GetElementDetails(tbPushButtonPressed)
                   : t.GetElementDetails(ttbButtonPressed);
    if (flags.Contains(btfDown))
        return t.GetElementDetails(flags.Contains(btfHot) ? ttbButtonCheckedHot : ttbButtonChecked);
    if (flags.Contains(btfHot))
        return b3d ? t.GetElementDetails(tbPushButtonHot) : t.GetElementDetails(ttbButtonHot);
    return b3d ? t.GetElementDetails(tbPushButtonNormal) : t.GetElementDetails(ttbButtonNormal);
}

// Draws the unthemed border and background and shrinks r by one pixel on each side for the
// content. A transparent button that is neither down nor hot gets nothing painted at all.
void DrawClassicFace(TTools& tools, HDC dc, RECT& r, TBtnFlags flags, const TBtnData& data,
                     bool down) {
    const bool hot = flags.Contains(btfHot), disabled = flags.Contains(btfDisable);
    const bool b3d = flags.Contains(btf3D), transparent = data.Styles.Contains(rsTransparent);
    const bool hotTrack = data.Styles.Contains(rsHotTrackColor);
    // Without BF_MIDDLE DrawEdge draws the border alone, so the background shows through a
    // transparent button.
    const UINT middle = transparent ? 0 : BF_MIDDLE;
    if (down || (hot && !disabled)) {
        if (hotTrack) {
            FrameRect(dc, &r, GetSysColorBrush(COLOR_BACKGROUND));
        } else if (b3d) {
            RECT e = r;
            DrawEdge(dc, &e, EDGE_RAISED, BF_RECT | middle | (down ? BF_FLAT : 0));
        } else {
            RECT e = r;
            DrawEdge(dc, &e, down ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT | middle);
        }
    } else if (!transparent) {
        if (b3d) {
            RECT e = r;
            DrawEdge(dc, &e, EDGE_RAISED, BF_RECT | BF_MIDDLE);
        } else {
            tools.FillFace(dc, r);
        }
    }
    r = InflatedRect(r, -1, -1);
    // A flat button that is down without the mouse over it gets a two-colour pattern in its
    // interior. This is done after the shrinking, so the border drawn above survives.
    if (down && !hot && !b3d) {
        HBRUSH pattern =
            CreatePatternBrush(AllocPatternBitmap(clBtnFace, clBtnHighlight)->Handle());
        FillRect(dc, &r, pattern);
        DeleteObject(pattern);
    } else if (hot && hotTrack && !disabled) {
        FillColor(dc, r, down ? clHotTrackDown : clHotTrack);
    }
}

void DrawContent(TTools& tools, HDC dc, RECT& r, TBtnFlags flags, const TBtnData& data, bool down) {
    const bool disabled = flags.Contains(btfDisable);
    if (data.Images && data.ImageIndex >= 0) {
        // An image alone is centred; beside a caption it sits 2 pixels from the left. A 16-pixel
        // image in a 22-pixel rectangle gets (22 - 16) / 2 = 3, and 4 when the button is down.
        Integer dx = data.Caption.empty() ? (r.Right - r.Left - data.ImageWidth) / 2 : 2;
        const Integer dy = (r.Bottom - r.Top - data.ImageHeight) / 2;
        if (down) ++dx;
        // With btfMultImg the image of a disabled button is drawn in full instead of dimmed.
        DrawImage(data.Images, data.ImageIndex, dc, r.Left + dx, r.Top + dy,
                  !disabled || flags.Contains(btfMultImg));
        // Takes the image's space off the rectangle, so the caption is centred and clipped in what
        // is left.
        r.Left += data.ImageWidth + 2;
    }
    if (data.Caption.empty()) return;
    TFont* font = tools.Font();
    HGDIOBJ old = SelectObject(dc, font->Handle());
    SIZE ext{};
    const int n = static_cast<int>(data.Caption.size());
    GetTextExtentPoint32(dc, data.Caption.data(), n, &ext);
    // A caption wider than the rectangle gives a negative offset here; ETO_CLIPPED then cuts it on
    // both sides.
    Integer x = (r.Right - r.Left - ext.cx) / 2, y = (r.Bottom - r.Top - ext.cy) / 2;
    if (down) ++x;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = GetTextColor(dc);
    if (disabled) {
        // Disabled text looks engraved: a light copy goes one pixel right and down, and the
        // shadow-coloured text is drawn over it. In the other order the light copy would cover the
        // text.
        SetTextColor(dc, ColorToRGB(clBtnHighlight));
        ExtTextOut(dc, r.Left + x + 1, r.Top + y + 1, ETO_CLIPPED, &r, data.Caption.data(), UINT(n),
                   nullptr);
        SetTextColor(dc, ColorToRGB(clBtnShadow));
    } else {
        SetTextColor(dc, ColorToRGB(font->Color()));
    }
    ExtTextOut(dc, r.Left + x, r.Top + y, ETO_CLIPPED, &r, data.Caption.data(), UINT(n), nullptr);
    // The text colour, background mode and font are put back, as the device context belongs to the
    // caller.
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, old);
}

// Lets the parent paint its own background into the control's device context. A control without a
// parent is left as it is.
void PerformBackground(TControl* control, HDC dc, UINT msg, LPARAM lp) {
    if (!control || !control->Parent()) return;
    POINT org{};
    GetWindowOrgEx(dc, &org);
    // Moves the origin so that the parent's coordinates fit: for a control at (10, 20) the
    // parent's point (10, 20) lands on the control's top left corner.
    SetWindowOrgEx(dc, org.X + control->Left(), org.Y + control->Top(), nullptr);
    control->Parent()->Perform(msg, WPARAM(reinterpret_cast<uintptr_t>(dc)), lp);
    SetWindowOrgEx(dc, org.X, org.Y, nullptr);
}

// One chevron of arm a from (x, y): down-pointing when s is 1, up-pointing when -1.
void Chevron(HDC dc, Integer x, Integer y, Integer a, Integer s) {
    // Polyline leaves out its last pixel, so the end point lies one step too far. With a = 4 and s
    // = 1 from (0, 0), the points are (0, 0), (4, 4) and (9, -1), and the last pixel drawn is (8,
    // 0).
    const POINT pts[3] = {{x, y}, {x + a, y + s * a}, {x + 2 * a + 1, y - s}};
    Polyline(dc, pts, 3);
}

}  // namespace

// ---- colours ----

BOOL GradientRect(HDC DC, TColor Color1, TColor Color2, const RECT& R,
                  TGradientDirection Direction) {
    const COLORREF c1 = ColorToRGB(Color1), c2 = ColorToRGB(Color2);
    const TRIVERTEX v[2] = {
        {R.Left, R.Top, Color16(GetRValue(c1)), Color16(GetGValue(c1)), Color16(GetBValue(c1)), 0},
        {R.Right, R.Bottom, Color16(GetRValue(c2)), Color16(GetGValue(c2)), Color16(GetBValue(c2)),
         0}};
    if (Direction == gdTriangle) {
        // The triangle mode reads three vertex indices: the rectangle's two, the second
        // repeated, so nothing is read past the mesh (a line, not an area, is filled).
        const DWORD mesh[3] = {0, 1, 1};
        return GradientFill(DC, v, 2, mesh, 1, GRADIENT_FILL_TRIANGLE);
    }
    // The two indices name the upper left and lower right vertices, so Color1 is at the left or
    // the top and Color2 at the opposite side.
    const GRADIENT_RECT mesh{0, 1};
    return GradientFill(DC, v, 2, &mesh, 1,
                        Direction == gdHorizontal ? GRADIENT_FILL_RECT_H : GRADIENT_FILL_RECT_V);
}

// Reads the colour at Pos, 0 to 99, from a gradient painted on a strip 100 pixels wide. Any other
// Pos gives Color2.
TColor GetGradientColor(TColor Color1, TColor Color2, Integer Pos) {
    TGraphState& s = State();
    const COLORREF c1 = ColorToRGB(Color1), c2 = ColorToRGB(Color2);
    if (Pos < 0 || Pos >= 100) return TColor(c2);
    // One pair is cached, so calls that alternate between two pairs repaint the strip each time.
    // The resolved values are compared, so a changed system colour also causes a repaint.
    if (c1 != s.CacheColor1 || c2 != s.CacheColor2) {
        GradientRect(s.CacheDC, TColor(c1), TColor(c2), RECT{0, 0, 100, 1}, gdHorizontal);
        s.CacheColor1 = c1;
        s.CacheColor2 = c2;
    }
    return TColor(GetPixel(s.CacheDC, Pos, 0));
}

TColor GetHotLightColor() {
    // Pixel 15 of 100, which is roughly 15 percent of the way from the window colour to the
    // highlight colour.
    return GetGradientColor(clWindow, clHighlight, 15);
}

TColor MixColor(TColor Color1, TColor Color2, double Part) {
    const COLORREF a = ColorToRGB(Color1), b = ColorToRGB(Color2);
    // Part is the weight of Color1. With 0.35, channels 160 and 255 give 56 + 165.75 = 221.75,
    // rounded to 222.
    auto mix = [Part](BYTE x, BYTE y) { return Channel(x * Part + (1 - Part) * y); };
    return TColor(RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)),
                      mix(GetBValue(a), GetBValue(b))));
}

TColor ChangeBrightness(TColor Color, Integer Percent) {
    const COLORREF c = ColorToRGB(Color);
    const Integer p = std::min<Integer>(std::abs(Percent), 100);
    auto step = [&](BYTE x) -> BYTE {
        // A positive Percent moves each channel towards 255 by that share of the distance left, a
        // negative one towards 0 by that share of its value. From 200, +40 gives 200 + 22 = 222
        // and -40 gives 200 - 80 = 120.
        if (Percent > 0) return Channel(x + static_cast<double>(Round((255.0 - x) * p / 100)));
        if (Percent < 0) return Channel(x - static_cast<double>(Round(double(x) * p / 100)));
        return x;
    };
    return TColor(RGB(step(GetRValue(c)), step(GetGValue(c)), step(GetBValue(c))));
}

TGradientDirection CrossGradient(TGradientDirection Direction) {
    // Any direction other than gdVertical, gdTriangle included, gives gdVertical.
    return Direction == gdVertical ? gdHorizontal : gdVertical;
}

bool IsThemed(TRichStyles Styles, TRichStyles ClassicMask) {
    if (!ThemeServices().ThemesEnabled()) return false;
    // The product is the set intersection: one style out of ClassicMask is enough for classic
    // drawing, unless rsThemed is present too. With themes disabled rsThemed has no effect.
    return (Styles * ClassicMask).Empty() || Styles.Contains(rsThemed);
}

// ---- backgrounds ----

void PerformEraseBackground(TControl* Control, HDC DC) {
    PerformBackground(Control, DC, WM_ERASEBKGND, LPARAM(reinterpret_cast<uintptr_t>(DC)));
}

void PerformPaintBackground(TControl* Control, HDC DC) {
    PerformBackground(Control, DC, WM_PAINT, 0);
}

// ---- images and faces ----

void DrawImage(HIMAGELIST ImageList, Integer Index, HDC DC, Integer X, Integer Y, bool Enabled) {
    // The disabled form is blended half and half with silver. The two zeros for the size mean the
    // full image.
    if (Enabled)
        ImageList_Draw(ImageList, Index, DC, X, Y, ILD_TRANSPARENT);
    else
        ImageList_DrawEx(ImageList, Index, DC, X, Y, 0, 0, CLR_NONE, ColorToRGB(clSilver),
                         ILD_BLEND50 | ILD_TRANSPARENT);
}

// R is changed on the way: it returns as the area inside the face, less the space of an image.
// Pass a copy if the outer rectangle is still needed, as EllipsisDraw does.
void BtnDraw(TObject* Obj, HDC DC, RECT& R, TBtnFlags Flags, const TBtnData* Data) {
    TTools tools(Obj);
    // A null Data means the shared default record.
    const TBtnData& data = Data ? *Data : State().Data;
    const bool down = Flags.Contains(btfPress) || Flags.Contains(btfDown);
    const bool separator = Flags.Contains(btfSeparator);
    if (IsThemed(data.Styles, data.ClassicMask)) {
        // Themed elements can have see-through parts, so a background goes down first: the face
        // colour with btfSelfBg, otherwise whatever the control's parent paints.
        if (Flags.Contains(btfSelfBg))
            tools.FillFace(DC, R);
        else if (tools.Control())
            PerformEraseBackground(tools.Control(), DC);
        const TThemedElementDetails details = ToolbarDetails(Flags);
        ThemeServices().DrawElement(DC, details, R);
        // The content is placed inside the theme's border, as DrawClassicFace does with its
        // one-pixel shrink.
        R = ThemeServices().ContentRect(DC, details, R);
    } else if (separator) {
        if (!data.Styles.Contains(rsTransparent)) tools.FillFace(DC, R);
        // The line goes down the middle, one pixel short at top and bottom. In a rectangle 8 wide
        // it starts 4 pixels from the left.
        R.Left += (R.Right - R.Left) / 2;
        ++R.Top;
        --R.Bottom;
        RECT e = R;
        DrawEdge(DC, &e, EDGE_ETCHED, BF_LEFT);
    } else {
        DrawClassicFace(tools, DC, R, Flags, data, down);
    }
    if (!separator) DrawContent(tools, DC, R, Flags, data, down);
}

void EllipsisDraw(TObject* Obj, HDC DC, const RECT& R, TBtnFlags Flags) {
    RECT c = R;
    BtnDraw(Obj, DC, c, Flags, nullptr);
    // The side of a dot is an eighth of the inner width, at least 1. For a width of 16 the side is
    // 2 and the dots start at offsets 3, 7 and 11, which leaves gaps of 2.
    const Integer s = std::max<Integer>(1, (c.Right - c.Left) / 8);
    Integer x = c.Left + (c.Right - c.Left) / 2 - 1, y = c.Top + (c.Bottom - c.Top) / 2 - 1;
    if (Flags.Contains(btfPress)) {
        ++x;
        ++y;
    }
    for (Integer sx : {x - 2 * s, x, x + 2 * s}) PatBlt(DC, sx, y, s, s, BLACKNESS);
}

void UpDownDraw(HDC DC, const RECT& R, Integer Pressed) {
    // Both halves get the rounded-down height, so an odd height leaves the middle row unpainted:
    // of 21 rows, the buttons take 0 to 9 and 11 to 20.
    const Integer h = (R.Bottom - R.Top) / 2;
    RECT up{R.Left, R.Top, R.Right, R.Top + h};
    RECT dn{R.Left, R.Bottom - h, R.Right, R.Bottom};
    // Pressed is a bit set: 1 for the upper button, 2 for the lower one, 3 for both.
    const bool upPressed = Pressed & 1, dnPressed = Pressed & 2;
    if (ThemeServices().ThemesEnabled()) {
        const TThemeServices& t = ThemeServices();
        t.DrawElement(DC, t.GetElementDetails(upPressed ? tsUpPressed : tsUpNormal), up);
        t.DrawElement(DC, t.GetElementDetails(dnPressed ? tsDownPressed : tsDownNormal), dn);
        return;
    }
    DrawFrameControl(DC, &up, DFC_SCROLL,
                     DFCS_SCROLLUP | (upPressed ? DFCS_PUSHED | DFCS_FLAT : 0));
    DrawFrameControl(DC, &dn, DFC_SCROLL,
                     DFCS_SCROLLDOWN | (dnPressed ? DFCS_PUSHED | DFCS_FLAT : 0));
}

void DropDownDraw(HDC DC, const RECT& R, TBtnFlags Flags) {
    RECT r = R;
    if (ThemeServices().ThemesEnabled()) {
        const TThemeServices& t = ThemeServices();
        // Disabled goes before pressed and pressed before hot. The classic branch below keeps this
        // order but has no look for hot.
        TThemedSpin d = Flags.Contains(btfDisable) ? tsDownDisabled
                        : Flags.Contains(btfPress) ? tsDownPressed
                        : Flags.Contains(btfHot)   ? tsDownHot
                                                   : tsDownNormal;
        t.DrawElement(DC, t.GetElementDetails(d), r);
        return;
    }
    UINT state = DFCS_SCROLLCOMBOBOX;
    if (Flags.Contains(btfDisable))
        state |= DFCS_INACTIVE;
    else if (Flags.Contains(btfPress))
        state |= DFCS_PUSHED | DFCS_FLAT;
    DrawFrameControl(DC, &r, DFC_SCROLL, state);
}

void FrameDraw(HDC DC, const RECT& R, TColor TopLeftColor, TColor BottomRightColor) {
    HPEN tl = CreatePen1(TopLeftColor), br = CreatePen1(BottomRightColor);
    HGDIOBJ old = SelectObject(DC, tl);
    // LineTo leaves out its end pixel and the next line goes on from there. The top right corner
    // thus gets BottomRightColor, while the bottom left one keeps TopLeftColor from the first
    // line.
    MoveToEx(DC, R.Left, R.Bottom - 1, nullptr);
    LineTo(DC, R.Left, R.Top);
    LineTo(DC, R.Right - 1, R.Top);
    SelectObject(DC, br);
    LineTo(DC, R.Right - 1, R.Bottom - 1);
    LineTo(DC, R.Left, R.Bottom - 1);
    // A pen that is still selected cannot be deleted, so the old one goes back first.
    SelectObject(DC, old);
    DeleteObject(tl);
    DeleteObject(br);
}

// Draws a small and a large chevron, each twice for thickness, pointing down when Ascending and up
// otherwise.
void DrawSort(HDC DC, Integer X, Integer Y, Integer Size, bool Ascending) {
    HPEN pen = CreatePen1(clHighlight);
    HGDIOBJ old = SelectObject(DC, pen);
    const Integer c = Integer(Round(Size * 0.67));
    const Integer s = Ascending ? 1 : -1;
    // The descending mark is built from the bottom upwards, so both forms cover the same rows. For
    // Size 4, c is 3 and the start is Y + 9: the ascending mark runs from Y to Y + 9, the
    // descending one back up to Y.
    const Integer y0 = Ascending ? Y : Y + Size + c + 2;
    // The shift by Size - c puts the small chevron's tip above or below the large one's, both at X
    // + Size.
    Chevron(DC, X + Size - c, y0, c, s);
    Chevron(DC, X + Size - c, y0 + s, c, s);
    const Integer y1 = y0 + s + s * c;
    Chevron(DC, X, y1, Size, s);
    Chevron(DC, X, y1 + s, Size, s);
    SelectObject(DC, old);
    DeleteObject(pen);
}

// ---- small helpers ----

HPEN CreatePen1(TColor Color) {
    // The caller owns the pen and must delete it.
    return CreatePen(PS_SOLID, 1, ColorToRGB(Color));
}

RECT InflatedRect(const RECT& R, Integer DX, Integer DY) {
    // Positive amounts enlarge and negative ones shrink: (0, 0, 20, 10) with -1 and -1 becomes (1,
    // 1, 19, 9).
    return RECT{R.Left - DX, R.Top - DY, R.Right + DX, R.Bottom + DY};
}

RECT RectOf(POINT P1, POINT P2) {
    // The corners are taken as given, without sorting, so P1 should be the upper left one.
    return RECT{P1.X, P1.Y, P2.X, P2.Y};
}

void SetDCColors(HDC DC, TColor TextColor, TColor BkColor) {
    SetTextColor(DC, ColorToRGB(TextColor));
    SetBkColor(DC, ColorToRGB(BkColor));
}

// Returns the font that was selected before, for the caller to put back, or null when Font is null
// and nothing was selected. The previous text and background colours are not handed back.
HFONT SelectDCFont(HDC DC, TFont* Font, TColor BkColor) {
    HFONT old = nullptr;
    if (Font) {
        old = static_cast<HFONT>(SelectObject(DC, Font->Handle()));
        SetTextColor(DC, ColorToRGB(Font->Color()));
    }
    SetBkColor(DC, ColorToRGB(BkColor));
    return old;
}

SIZE CharXSize(HWND Wnd, TFont* Font) {
    SIZE size{};
    HDC dc = GetDC(Wnd);
    // Without a device context the size stays 0 by 0, so a caller that divides by it must check.
    if (!dc) return size;
    HGDIOBJ old = Font ? SelectObject(dc, Font->Handle()) : nullptr;
    GetTextExtentPoint32(dc, &chXSample, 1, &size);
    // The original font is selected back before the device context is released.
    if (old) SelectObject(dc, old);
    ReleaseDC(Wnd, dc);
    return size;
}

// ---- unit ----

void zvGraph_Init() {
    if (gState) return;
    gState = new TGraphState;
    gState->Brush.SetColor(clBtnFace);
    gState->CacheDC = CreateCompatibleDC(nullptr);
    // The depth is given outright because a new memory device context holds a monochrome bitmap,
    // and one made compatible with it could not store the gradient.
    gState->CacheBitmap = CreateBitmap(100, 1, 1, 32, nullptr);
    gState->CacheOld = SelectObject(gState->CacheDC, gState->CacheBitmap);
    // Mixed from the system colours as they are at this moment.
    clReadOnly = MixColor(clBtnShadow, clWindow, 0.35);
}

void zvGraph_Done() {
    if (!gState) return;
    // The order matters: a bitmap cannot be deleted while it is selected, so the first one returns
    // before the strip and its device context go.
    SelectObject(gState->CacheDC, gState->CacheOld);
    DeleteObject(gState->CacheBitmap);
    DeleteDC(gState->CacheDC);
    delete gState;
    gState = nullptr;
}
