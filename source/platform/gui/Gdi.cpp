// Handles, objects, device contexts, clipping, lines, fills and blits.
#include "platform/gui/Gdi.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "platform/gui/GdiObjects.h"
#include "platform/rtl/Locale.h"

namespace gdi {

namespace {
// The set is allocated once and not freed, so it is still usable by code that runs during program
// exit, whatever order static objects are destroyed in. It holds addresses only; DeleteObject and
// DeleteDC erase an entry before they free the object behind it.
std::unordered_set<const TObj*>& Live() {
    static auto* live = new std::unordered_set<const TObj*>;
    return *live;
}
}  // namespace

// The mutex is recursive because locked functions call others that lock again: DeleteObject holds
// it while Find takes it, and SelectObject holds it through SelectClipRgn down to Find. With a
// plain mutex these paths would deadlock on their own thread. Like the live set, it is not freed,
// so it outlasts static destruction.
std::recursive_mutex& Lock() {
    static auto* m = new std::recursive_mutex;
    return *m;
}

// An object becomes a valid handle here, so the creators call this last, once its fields are
// filled in. A creator that fails before this point can simply delete the object.
void Register(TObj* obj) {
    std::lock_guard g(Lock());
    Live().insert(obj);
}

// A handle is the object's own address. It is looked up in the live set before anything is read
// through it, so a null, stale or made-up value gives null instead of a bad read. The cast from
// the raw address needs TObj to sit at the start of each derived object. The lock ends on return,
// so callers that go on to change or free the object take Lock() first.
TObj* Find(const void* handle, DWORD type) {
    if (!handle) return nullptr;
    std::lock_guard g(Lock());
    auto* obj = static_cast<const TObj*>(handle);
    if (!Live().count(obj)) return nullptr;
    auto* o = const_cast<TObj*>(obj);
    // Type 0 accepts any object. A request for OBJ_DC also accepts a memory DC, while a request
    // for OBJ_MEMDC takes just that.
    if (type && o->Type != type && !(type == OBJ_DC && o->Type == OBJ_MEMDC)) return nullptr;
    return o;
}

TDcObj* FindDc(HDC dc) {
    auto* o = Find(dc);
    return o && (o->Type == OBJ_DC || o->Type == OBJ_MEMDC) ? static_cast<TDcObj*>(o) : nullptr;
}

// Right and bottom are exclusive, so equal edges mean no pixels; reversed edges count as empty
// too.
bool RectEmpty(const RECT& r) {
    return r.Right <= r.Left || r.Bottom <= r.Top;
}

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
           std::min(a.Bottom, b.Bottom)};
    // Rectangles that don't meet would leave reversed edges, which are replaced by the zero
    // rectangle. Loops from Top to Bottom over the result then run zero times, which the fill and
    // blit loops rely on.
    if (RectEmpty(r)) r = RECT{};
    return r;
}

// A window surface wins over the selected bitmap. Null means that the DC has no pixels, as for one
// made by CreateDC before it is given a surface; drawing on it is still logged but paints nothing.
TBitmapObj* TargetOf(TDcObj* dc) {
    if (dc->Surface) return dc->Surface;
    return dc->S.Bitmap && !dc->S.Bitmap->Pixels.empty() ? dc->S.Bitmap : nullptr;
}

// Explicit bounds come first, then the size of the target bitmap, then the page size for a DC
// without pixels. Pixel code trusts the result for its row and column indexes, so explicit bounds
// have to lie inside the target.
RECT DeviceBounds(TDcObj* dc) {
    if (dc->HasBounds) return dc->Bounds;
    if (auto* b = TargetOf(dc)) return RECT{0, 0, b->Width, b->Height};
    return RECT{0, 0, dc->PageW, dc->PageH};
}

// Gives the visible area as a list of non-empty device rectangles; an empty list means that
// nothing can be painted. The stored clip is cut to the bounds again on each call, because a
// region selected by SelectClipRgn may reach past the surface.
std::vector<RECT> DeviceClip(TDcObj* dc) {
    RECT bounds = DeviceBounds(dc);
    std::vector<RECT> out;
    if (!dc->S.Clipped) {
        if (!RectEmpty(bounds)) out.push_back(bounds);
        return out;
    }
    for (const RECT& r : dc->S.Clip) {
        RECT i = Intersect(r, bounds);
        if (!RectEmpty(i)) out.push_back(i);
    }
    return out;
}

LONG Saturate(int64_t v) {
    return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Device coordinates beyond the 32-bit range stop at its ends.
POINT ToDevice(TDcObj* dc, int x, int y) {
    return POINT{Saturate(int64_t(x) - dc->S.WindowOrg.X + dc->S.ViewportOrg.X + dc->Offset.X),
                 Saturate(int64_t(y) - dc->S.WindowOrg.Y + dc->S.ViewportOrg.Y + dc->Offset.Y)};
}

RECT ToDevice(TDcObj* dc, const RECT& r) {
    POINT a = ToDevice(dc, r.Left, r.Top);
    POINT b = ToDevice(dc, r.Right, r.Bottom);
    return RECT{a.X, a.Y, b.X, b.Y};
}

// A COLORREF keeps red in its low byte, a stored pixel keeps it in bits 16 to 23. RGB(255, 0, 0)
// is 0x0000FF as a COLORREF and becomes 0xFF0000. The top byte is dropped.
uint32_t ToPixel(COLORREF c) {
    return (static_cast<uint32_t>(GetRValue(c)) << 16) |
           (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

COLORREF ToColorRef(uint32_t p) {
    return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
}

// Monochrome bitmaps use the same 32-bit pixels, limited to black and white. A colour turns white
// from an average channel of 128: (128, 128, 128) sums to 384 and is white, (127, 127, 127) sums
// to 381 and is black.
uint32_t MonoOf(uint32_t p) {
    int sum = static_cast<int>((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    return sum >= 384 ? 0xFFFFFFu : 0u;
}

uint32_t Rop2Apply(int rop2, uint32_t pen, uint32_t dst) {
    if (rop2 == R2_COPYPEN) return pen;
    // The mode less one is a four-entry truth table, indexed by the pen bit times two plus the
    // destination bit. R2_XORPEN is 7, so the code is 6 with entries 1 and 2 set: (~pen & dst) |
    // (pen & ~dst), an exclusive or. All 24 colour bits are worked out in parallel.
    int code = rop2 - 1;
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        if (!(code & (1 << i))) continue;
        out |= ((i & 2) ? pen : ~pen) & ((i & 1) ? dst : ~dst);
    }
    // The inverted operands set the unused top byte as well, so it is masked off to keep pixels
    // comparable with the values from ToPixel.
    return out & 0xFFFFFFu;
}

uint32_t Rop3Apply(DWORD rop, uint32_t pat, uint32_t src, uint32_t dst) {
    // Bits 16 to 23 of the operation are an eight-entry truth table, indexed by pattern times four
    // plus source times two plus destination. DSTINVERT carries 0x55, which sets the entries with
    // destination 0 and so gives ~dst. The cases below are shortcuts that give the same result as
    // the loop.
    unsigned code = (rop >> 16) & 0xFF;
    switch (code) {
        case 0xCC:
            return src;
        case 0xF0:
            return pat;
        case 0xAA:
            return dst;
        case 0x00:
            return 0;
        case 0xFF:
            return 0xFFFFFFu;
        default:
            break;
    }
    uint32_t out = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(code & (1u << i))) continue;
        out |= ((i & 4) ? pat : ~pat) & ((i & 2) ? src : ~src) & ((i & 1) ? dst : ~dst);
    }
    return out & 0xFFFFFFu;
}

// Paints one device pixel through the raster mode. Row(y)[x] isn't range-checked, so the clip
// passed in must come from DeviceClip, which keeps it within the DC's bounds. Returning at the
// first rectangle that holds the point applies the mode once, which matters for modes such as
// exclusive or.
void PutPixel(TDcObj* dc, const std::vector<RECT>& clip, int x, int y, uint32_t color) {
    TBitmapObj* b = TargetOf(dc);
    if (!b) return;
    for (const RECT& r : clip) {
        if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) {
            uint32_t& p = b->Row(y)[x];
            uint32_t v = Rop2Apply(dc->S.Rop2, color, p);
            // The mode is applied to the stored pixel first and the result is reduced to black or
            // white afterwards, so a monochrome target never receives another value.
            p = b->Mono ? MonoOf(v) : v;
            return;
        }
    }
}

// Gives the brush's colour at a device position. Patterns and hatches are anchored at the brush
// origin rather than at the shape, so neighbouring fills join without a seam.
uint32_t BrushPixel(TDcObj* dc, TBrushObj* brush, int x, int y) {
    const LOGBRUSH& lb = brush->Log;
    if (lb.lbStyle == BS_PATTERN && brush->PatW > 0 && brush->PatH > 0) {
        // The remainder of a negative number is negative in C++, so the size is added and the
        // remainder taken again. With a width of 8, a position 3 to the left of the origin gives
        // -3, then 5, then column 5.
        int px = ((x - dc->S.BrushOrg.X) % brush->PatW + brush->PatW) % brush->PatW;
        int py = ((y - dc->S.BrushOrg.Y) % brush->PatH + brush->PatH) % brush->PatH;
        uint32_t p = brush->Pattern[static_cast<size_t>(py) * brush->PatW + px];
        // A monochrome pattern has no colours of its own: set pixels take the DC's background
        // colour and clear ones its text colour at the time of drawing.
        if (brush->PatMono) return p ? ToPixel(dc->S.BkColor) : ToPixel(dc->S.TextColor);
        return p;
    }
    if (lb.lbStyle == BS_HATCHED) {
        // A hatch is an 8 x 8 cell. Horizontal and vertical lines use its last row or column; the
        // two diagonals are px == py and px == 7 - py.
        int px = ((x - dc->S.BrushOrg.X) % 8 + 8) % 8, py = ((y - dc->S.BrushOrg.Y) % 8 + 8) % 8;
        bool on = false;
        switch (lb.lbHatch) {
            case HS_HORIZONTAL:
                on = py == 7;
                break;
            case HS_VERTICAL:
                on = px == 7;
                break;
            case HS_FDIAGONAL:
                on = px == py;
                break;
            case HS_BDIAGONAL:
                on = px == 7 - py;
                break;
            case HS_CROSS:
                on = px == 7 || py == 7;
                break;
            default:
                on = px == py || px == 7 - py;
                break;
        }
        return on ? ToPixel(lb.lbColor) : ToPixel(dc->S.BkColor);
    }
    if (brush == nullptr) return 0;
    return ToPixel(lb.lbColor);
}

// Fills a device rectangle, cut to the clip, with a brush and a raster operation. The source
// operand is passed as 0, so this suits only operations that combine pattern and destination. A
// missing or null brush paints nothing, which is why PatBlt passes a substitute.
void FillDevice(TDcObj* dc, const RECT& r, TBrushObj* brush, DWORD rop) {
    TBitmapObj* b = TargetOf(dc);
    if (!b || !brush || brush->Log.lbStyle == BS_NULL) return;
    if (brush->Log.lbStyle == BS_SOLID) {
        // One colour: a copy fills whole rectangles through pixman, another operation
        // works on each pixel with the colour worked out once.
        uint32_t pat = ToPixel(brush->Log.lbColor);
        for (const RECT& c : DeviceClip(dc)) {
            RECT i = Intersect(r, c);
            if (RectEmpty(i)) continue;
            if (rop == PATCOPY) {
                uint32_t v = b->Mono ? MonoOf(pat) : pat;
                // pixman takes its stride in 32-bit words, which here equals the bitmap's width.
                // It returns false when it has no fast path for the request, and the rows are then
                // filled by hand.
                if (!pixman_fill(b->Pixels.data(), b->Width, 32, i.Left, i.Top, i.Width(),
                                 i.Height(), v))
                    for (int y = i.Top; y < i.Bottom; ++y)
                        std::fill(b->Row(y) + i.Left, b->Row(y) + i.Right, v);
                continue;
            }
            for (int y = i.Top; y < i.Bottom; ++y) {
                uint32_t* row = b->Row(y);
                for (int x = i.Left; x < i.Right; ++x) {
                    uint32_t v = Rop3Apply(rop, pat, 0, row[x]);
                    row[x] = b->Mono ? MonoOf(v) : v;
                }
            }
        }
        return;
    }
    // In transparent mode the gaps between hatch lines must leave the destination as it is. They
    // are recognised by colour, as BrushPixel returns the background colour for them.
    bool transparentHatch = brush->Log.lbStyle == BS_HATCHED && dc->S.BkMode == TRANSPARENT;
    for (const RECT& c : DeviceClip(dc)) {
        // An empty intersection is the zero rectangle, so the loops below need no separate test.
        RECT i = Intersect(r, c);
        for (int y = i.Top; y < i.Bottom; ++y) {
            uint32_t* row = b->Row(y);
            for (int x = i.Left; x < i.Right; ++x) {
                uint32_t pat = BrushPixel(dc, brush, x, y);
                if (transparentHatch && pat == ToPixel(dc->S.BkColor)) continue;
                uint32_t v = rop == PATCOPY ? pat : Rop3Apply(rop, pat, 0, row[x]);
                row[x] = b->Mono ? MonoOf(v) : v;
            }
        }
    }
}

// The brush isn't registered, so it is no valid handle and DeleteObject won't find it; the caller
// owns it and frees it.
TBrushObj* SolidBrush(COLORREF c) {
    auto* b = new TBrushObj;
    b->Log = LOGBRUSH{BS_SOLID, c, 0};
    return b;
}

// Completes a record with the DC, its target bitmap and, for a window surface, the owner window.
// The callers log before they draw, so operations that are clipped away or have no target appear
// in the log too.
void Log(TDcObj* dc, TDrawRecord rec) {
    rec.DC = reinterpret_cast<HDC>(dc);
    rec.Target = reinterpret_cast<HBITMAP>(TargetOf(dc));
    rec.Window = dc->Surface ? static_cast<HWND>(dc->Owner) : nullptr;
    AppendDrawRecord(std::move(rec));
}

}  // namespace gdi

using namespace gdi;

// ---- System colours ----
namespace {
// The classic scheme's colours, as RGB values.
constexpr COLORREF kClassic[kSysColorCount] = {
    RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128),
    RGB(212, 208, 200), RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(255, 255, 255), RGB(212, 208, 200), RGB(212, 208, 200),
    RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255), RGB(212, 208, 200),
    RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),
    RGB(255, 255, 225), RGB(181, 181, 181), RGB(0, 0, 128),     RGB(166, 202, 240),
    RGB(192, 192, 192), RGB(49, 106, 197),  RGB(236, 233, 216),
};

// The stock flag makes DeleteObject report success without freeing the object, so callers may
// delete what they got from GetStockObject or GetSysColorBrush.
TObj* MakeStock(TObj* o) {
    o->Stock = true;
    Register(o);
    return o;
}

struct TStock {
    // Indexed by the stock object constants. A slot that Stock() doesn't fill stays null, and
    // GetStockObject returns that null for it.
    TObj* Objects[20] = {};
    TBrushObj* SysBrushes[kSysColorCount] = {};
    TBitmapObj* Bitmap = nullptr;  // the 1 x 1 monochrome bitmap of new memory DCs
};

TStock& Stock() {
    // The initialiser of a static local runs once, even when several threads arrive together, so
    // the objects keep the same addresses for the whole run. Other code compares against those
    // addresses to recognise DC_PEN and DC_BRUSH.
    static TStock* stock = [] {
        auto* s = new TStock;
        auto brush = [](UINT style, COLORREF c) {
            auto* b = new TBrushObj;
            b->Log = LOGBRUSH{style, c, 0};
            return MakeStock(b);
        };
        auto pen = [](UINT style, COLORREF c) {
            auto* p = new TPenObj;
            p->Log = LOGPEN{style, POINT{style == PS_NULL ? 0 : 1, 0}, c};
            return MakeStock(p);
        };
        auto font = [](const char* face, LONG height, BYTE pitch) {
            auto* f = new TFontObj;
            f->Log.lfHeight = height;
            f->Log.lfWeight = FW_NORMAL;
            f->Log.lfCharSet = DEFAULT_CHARSET;
            f->Log.lfPitchAndFamily = pitch;
            std::strncpy(f->Log.lfFaceName, face, LF_FACESIZE - 1);
            return MakeStock(f);
        };
        s->Objects[WHITE_BRUSH] = brush(BS_SOLID, RGB(255, 255, 255));
        s->Objects[LTGRAY_BRUSH] = brush(BS_SOLID, RGB(192, 192, 192));
        s->Objects[GRAY_BRUSH] = brush(BS_SOLID, RGB(128, 128, 128));
        s->Objects[DKGRAY_BRUSH] = brush(BS_SOLID, RGB(64, 64, 64));
        s->Objects[BLACK_BRUSH] = brush(BS_SOLID, RGB(0, 0, 0));
        s->Objects[NULL_BRUSH] = brush(BS_NULL, 0);
        s->Objects[DC_BRUSH] = brush(BS_SOLID, RGB(255, 255, 255));
        s->Objects[WHITE_PEN] = pen(PS_SOLID, RGB(255, 255, 255));
        s->Objects[BLACK_PEN] = pen(PS_SOLID, RGB(0, 0, 0));
        s->Objects[NULL_PEN] = pen(PS_NULL, 0);
        s->Objects[DC_PEN] = pen(PS_SOLID, RGB(0, 0, 0));
        s->Objects[OEM_FIXED_FONT] = font("Terminal", 12, FIXED_PITCH | FF_MODERN);
        s->Objects[ANSI_FIXED_FONT] = font("Courier", 13, FIXED_PITCH | FF_MODERN);
        s->Objects[ANSI_VAR_FONT] = font("MS Sans Serif", 13, VARIABLE_PITCH | FF_SWISS);
        s->Objects[SYSTEM_FONT] = font("System", 16, VARIABLE_PITCH | FF_SWISS);
        s->Objects[DEVICE_DEFAULT_FONT] = font("System", 16, VARIABLE_PITCH | FF_SWISS);
        s->Objects[SYSTEM_FIXED_FONT] = font("Fixedsys", 15, FIXED_PITCH | FF_MODERN);
        // In a LOGFONT a negative height asks for the height of the characters, a positive one for
        // that of the whole cell including internal leading.
        s->Objects[DEFAULT_GUI_FONT] = font("MS Shell Dlg", -11, VARIABLE_PITCH | FF_SWISS);
        for (int i = 0; i < kSysColorCount; ++i)
            s->SysBrushes[i] = static_cast<TBrushObj*>(brush(BS_SOLID, kClassic[i]));
        auto* bmp = new TBitmapObj;
        bmp->Width = bmp->Height = 1;
        bmp->Mono = true;
        bmp->Pixels.assign(1, 0xFFFFFFu);
        s->Bitmap = static_cast<TBitmapObj*>(MakeStock(bmp));
        return s;
    }();
    return *stock;
}

// Makes a registered DC with the default objects but doesn't count them as selected. The caller
// settles the bitmap first and then calls HoldState, so that the counts match the objects the DC
// really ends up with.
TDcObj* NewDc(int dpi) {
    auto* dc = new TDcObj;
    TStock& s = Stock();
    dc->Dpi = dpi;
    dc->S.Pen = static_cast<TPenObj*>(s.Objects[BLACK_PEN]);
    dc->S.Brush = static_cast<TBrushObj*>(s.Objects[WHITE_BRUSH]);
    dc->S.Font = static_cast<TFontObj*>(s.Objects[SYSTEM_FONT]);
    dc->S.Bitmap = s.Bitmap;
    Register(dc);
    return dc;
}

// The count says how many DC states refer to the object; DeleteObject refuses to free it while the
// count is above zero. Reaching zero frees nothing by itself.
void Hold(TObj* o) {
    if (o) ++o->Selected;
}
void Drop(TObj* o) {
    if (o) --o->Selected;
}

// Each copy of a state, live or saved, owns one count on each of its four objects. Whoever copies
// a state must call this, and whoever discards one must call DropState, or an object becomes
// undeletable or is freed while still in use.
void HoldState(const TDcState& s) {
    Hold(s.Pen);
    Hold(s.Brush);
    Hold(s.Font);
    Hold(s.Bitmap);
}
void DropState(const TDcState& s) {
    Drop(s.Pen);
    Drop(s.Brush);
    Drop(s.Font);
    Drop(s.Bitmap);
}

// The pen's colour as a pixel, or nothing for the null pen.
bool PenPixel(TDcObj* dc, uint32_t& out) {
    TPenObj* p = dc->S.Pen;
    if (!p || p->Log.lopnStyle == PS_NULL) return false;
    // The stock DC pen is one object shared by all DCs, so its colour is taken from the DC; other
    // pens carry their own.
    COLORREF c = p == Stock().Objects[DC_PEN] ? dc->S.DcPen : p->Log.lopnColor;
    out = ToPixel(c);
    return true;
}

// A width of 0 or less means one pixel.
int PenWidth(TDcObj* dc) {
    return std::max<int>(1, dc->S.Pen ? dc->S.Pen->Log.lopnWidth.X : 1);
}

// The stock DC brush takes its colour from the DC, so a temporary brush is filled in for it. The
// temporary is one per thread: the next call on the same thread overwrites it, so the pointer must
// be used at once and not kept or deleted.
TBrushObj* CurrentBrush(TDcObj* dc) {
    TBrushObj* b = dc->S.Brush;
    if (b == Stock().Objects[DC_BRUSH]) {
        static thread_local TBrushObj tmp;
        tmp.Log = LOGBRUSH{BS_SOLID, dc->S.DcBrush, 0};
        return &tmp;
    }
    return b;
}

// The bounding box of a clip list (empty when the list is).
RECT ClipBox(const std::vector<RECT>& clip) {
    if (clip.empty()) return RECT{};
    RECT box = clip[0];
    for (const RECT& r : clip) {
        box.Left = std::min(box.Left, r.Left);
        box.Top = std::min(box.Top, r.Top);
        box.Right = std::max(box.Right, r.Right);
        box.Bottom = std::max(box.Bottom, r.Bottom);
    }
    return box;
}

// A device line from a to b without its end pixel, wide pens as squares. The pixels are
// those of the step-by-step walk (Bresenham): along the major axis one step a pixel, and at
// step i the minor axis has moved floor((2 * minor * i + major) / (2 * major)). That lets
// the walk start and stop where the line meets the clip, so a line far longer than the
// surface costs no more than one across it.
void DeviceLine(TDcObj* dc, POINT a, POINT b, uint32_t color, int width, bool dotted) {
    auto clip = DeviceClip(dc);
    // Without a visible area or pixels there is nothing to walk.
    if (clip.empty() || !TargetOf(dc)) return;
    RECT box = ClipBox(clip);
    int64_t dx = std::abs(int64_t(b.X) - a.X), dy = std::abs(int64_t(b.Y) - a.Y);
    bool xMajor = dx >= dy;
    int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    // The end pixel isn't painted, so a line whose two ends coincide has no pixels at all.
    if (major == 0) return;
    int sMajor = (xMajor ? a.X < b.X : a.Y < b.Y) ? 1 : -1;
    int sMinor = (xMajor ? a.Y < b.Y : a.X < b.X) ? 1 : -1;
    int64_t m0 = xMajor ? a.X : a.Y, n0 = xMajor ? a.Y : a.X;
    // The square of a wide pen reaches from lo to hi around the line. Width 1 gives 0 to 0, width
    // 3 gives -1 to 1, and width 4 gives -1 to 2, the extra pixel falling on the positive side.
    int lo = -(width - 1) / 2, hi = width / 2;
    // The steps whose square can reach the box along the major axis.
    int64_t boxLo = (xMajor ? box.Left : box.Top) - int64_t(hi);
    int64_t boxHi = (xMajor ? box.Right : box.Bottom) - 1 - int64_t(lo);
    // The box edges are turned into step numbers counted from the start point. A one-pixel line
    // from x = -1000 to 1000 over a box of 0 to 100 gets first = 1000 and last = 1099, so 100
    // steps are walked instead of 2000.
    int64_t first = sMajor > 0 ? boxLo - m0 : m0 - boxHi;
    int64_t last = sMajor > 0 ? boxHi - m0 : m0 - boxLo;
    first = std::max<int64_t>(first, 0);
    // Step number major is the end point itself, which is left out.
    last = std::min<int64_t>(last, major - 1);
    for (int64_t i = first; i <= last; ++i) {
        // Counting from the line's start and not from the clip keeps the dots in place when only
        // part of the line is redrawn.
        if (dotted && (i % 2) != 0) continue;
        // For a line from (0, 0) to (4, 2) this gives 0, 1, 1, 2 for steps 0 to 3, so the pixels
        // are (0, 0), (1, 1), (2, 1) and (3, 2). Both extents can approach 2^32, so twice their
        // product doesn't fit in 64 bits and needs the wider type.
        auto k = static_cast<int64_t>((__int128(2) * minor * i + major) / (__int128(2) * major));
        int64_t along = m0 + sMajor * i, across = n0 + sMinor * k;
        int64_t x = xMajor ? along : across, y = xMajor ? across : along;
        // The square is cut to the clip's box before its pixels are visited, so a very wide pen
        // costs no more than the visible area. PutPixel then tests the separate rectangles within
        // the box.
        int64_t oy0 = std::max<int64_t>(lo, box.Top - y),
                oy1 = std::min<int64_t>(hi, box.Bottom - 1 - y);
        int64_t ox0 = std::max<int64_t>(lo, box.Left - x),
                ox1 = std::min<int64_t>(hi, box.Right - 1 - x);
        for (int64_t oy = oy0; oy <= oy1; ++oy)
            for (int64_t ox = ox0; ox <= ox1; ++ox)
                PutPixel(dc, clip, static_cast<int>(x + ox), static_cast<int>(y + oy), color);
    }
}

// Logs the points in logical coordinates, before any origin is applied. A null pen is recorded as
// CLR_INVALID, so the call still shows in the log although it paints nothing.
void LogLine(TDcObj* dc, std::vector<POINT> pts) {
    TDrawRecord r;
    r.Kind = TDrawKind::Line;
    r.Points = std::move(pts);
    uint32_t c = 0;
    r.Color = PenPixel(dc, c) ? ToColorRef(c) : CLR_INVALID;
    r.Width = PenWidth(dc);
    r.Rop = static_cast<DWORD>(dc->S.Rop2);
    Log(dc, std::move(r));
}

// Draws each segment without its end pixel; the next one starts there, so a one-pixel pen paints a
// joint once and raster modes such as exclusive or don't cancel at corners. The last point stays
// unpainted unless the line goes on or closes. A null pen counts as success.
bool DrawPolyline(TDcObj* dc, const POINT* pts, int count) {
    uint32_t color;
    if (!PenPixel(dc, color)) return true;
    // Styles other than solid and inside-frame are drawn alike, as every second step of the line.
    // The pattern starts afresh with each segment.
    bool dotted =
        dc->S.Pen->Log.lopnStyle != PS_SOLID && dc->S.Pen->Log.lopnStyle != PS_INSIDEFRAME;
    for (int i = 1; i < count; ++i)
        DeviceLine(dc, ToDevice(dc, pts[i - 1].X, pts[i - 1].Y), ToDevice(dc, pts[i].X, pts[i].Y),
                   color, PenWidth(dc), dotted);
    return true;
}

}  // namespace

COLORREF GetSysColor(int index) {
    return index >= 0 && index < kSysColorCount ? kClassic[index] : 0;
}

HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index >= kSysColorCount) return nullptr;
    return reinterpret_cast<HBRUSH>(Stock().SysBrushes[index]);
}

HGDIOBJ GetStockObject(int index) {
    if (index < 0 || index >= 20) return nullptr;
    return Stock().Objects[index];
}

// The lock covers the lookup, the checks and the removal, so no other thread can select the object
// in between. DCs are refused, as they hold counts on other objects that only DeleteDC releases. A
// selected object is kept and the call fails.
BOOL DeleteObject(HGDIOBJ obj) {
    std::lock_guard g(Lock());
    TObj* o = Find(obj);
    if (!o || o->Type == OBJ_DC || o->Type == OBJ_MEMDC) return false;
    if (o->Stock) return true;
    if (o->Selected > 0) return false;
    Live().erase(o);
    delete o;
    return true;
}

DWORD GetObjectType(HGDIOBJ obj) {
    TObj* o = Find(obj);
    return o ? o->Type : 0;
}

HPEN CreatePen(int style, int width, COLORREF color) {
    LOGPEN lp{static_cast<UINT>(style), POINT{width, 0}, color};
    return CreatePenIndirect(&lp);
}

// Styles beyond PS_INSIDEFRAME are refused. A negative style given to CreatePen becomes a very
// large unsigned value and fails here as well.
HPEN CreatePenIndirect(const LOGPEN* lp) {
    if (!lp || lp->lopnStyle > PS_INSIDEFRAME) return nullptr;
    auto* p = new TPenObj;
    p->Log = *lp;
    Register(p);
    return reinterpret_cast<HPEN>(p);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    LOGBRUSH lb{BS_SOLID, color, 0};
    return CreateBrushIndirect(&lb);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    LOGBRUSH lb{BS_HATCHED, color, static_cast<uintptr_t>(hatch)};
    return CreateBrushIndirect(&lb);
}

// The handle travels in lbHatch, where CreateBrushIndirect expects it for BS_PATTERN. Null or a
// handle that isn't a bitmap gives null.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    LOGBRUSH lb{BS_PATTERN, 0, reinterpret_cast<uintptr_t>(bitmap)};
    return CreateBrushIndirect(&lb);
}

// A pattern brush copies its pixels, so the bitmap may be changed or deleted afterwards without
// affecting the brush. The lock is held while they are read, so the bitmap can't be deleted during
// the copy.
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    if (!lb) return nullptr;
    auto* b = new TBrushObj;
    b->Log = *lb;
    if (lb->lbStyle == BS_PATTERN) {
        std::lock_guard g(Lock());
        auto* bmp =
            static_cast<TBitmapObj*>(Find(reinterpret_cast<void*>(lb->lbHatch), OBJ_BITMAP));
        if (!bmp || bmp->Pixels.empty()) {
            delete b;
            return nullptr;
        }
        // At most the top left 8 x 8 pixels are used. A 16 x 4 bitmap gives an 8 x 4 pattern,
        // which BrushPixel repeats with these sizes.
        b->PatW = std::min(bmp->Width, 8);
        b->PatH = std::min(bmp->Height, 8);
        b->PatMono = bmp->Mono;
        for (int y = 0; y < b->PatH; ++y)
            for (int x = 0; x < b->PatW; ++x) b->Pattern.push_back(bmp->Row(y)[x]);
    } else if (lb->lbStyle > BS_PATTERN) {
        delete b;
        return nullptr;
    }
    Register(b);
    return reinterpret_cast<HBRUSH>(b);
}

HFONT CreateFontIndirect(const LOGFONT* lf) {
    if (!lf) return nullptr;
    auto* f = new TFontObj;
    f->Log = *lf;
    // The face is kept zero-padded whatever followed its terminator in the caller's record.
    size_t n = strnlen(lf->lfFaceName, LF_FACESIZE - 1);
    std::memset(f->Log.lfFaceName, 0, LF_FACESIZE);
    std::memcpy(f->Log.lfFaceName, lf->lfFaceName, n);
    Register(f);
    return reinterpret_cast<HFONT>(f);
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                 DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const char* faceName) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (faceName) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

// Returns the record's size in bytes. A null buffer just asks for that size; a buffer that is too
// small gets nothing and the result is 0, as it is for DCs, regions and unknown handles.
int GetObject(HGDIOBJ obj, int size, void* buffer) {
    std::lock_guard g(Lock());
    TObj* o = Find(obj);
    if (!o) return 0;
    auto copy = [&](const void* rec, int recSize) {
        if (!buffer) return recSize;
        if (size < recSize) return 0;
        std::memcpy(buffer, rec, static_cast<size_t>(recSize));
        return recSize;
    };
    switch (o->Type) {
        case OBJ_PEN:
            return copy(&static_cast<TPenObj*>(o)->Log, sizeof(LOGPEN));
        case OBJ_BRUSH:
            return copy(&static_cast<TBrushObj*>(o)->Log, sizeof(LOGBRUSH));
        case OBJ_FONT:
            return copy(&static_cast<TFontObj*>(o)->Log, sizeof(LOGFONT));
        case OBJ_BITMAP: {
            auto* b = static_cast<TBitmapObj*>(o);
            // The row size is reported as the platform lays rows out, in 16-bit units for
            // monochrome: a width of 17 gives (17 + 15) / 16 = 2 units, or 4 bytes. It describes
            // that format and not the 32-bit pixels kept here; the pixel pointer is reported as
            // null.
            BITMAP bm{0,         b->Width,
                      b->Height, b->Mono ? ((b->Width + 15) / 16) * 2 : b->Width * 4,
                      1,         static_cast<uint16_t>(b->Mono ? 1 : 32),
                      nullptr};
            return copy(&bm, sizeof(BITMAP));
        }
        default:
            return 0;
    }
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    // The limits are tested before anything is allocated, and the product is made in 64 bits. 8192
    // x 8192 is exactly 2^26 pixels and passes; 32767 x 32767 passes the side limits but fails the
    // area limit.
    if (width < 0 || height < 0 || planes != 1 || width > 32767 || height > 32767 ||
        static_cast<int64_t>(width) * height > (int64_t{1} << 26))
        return nullptr;
    // An empty size gives the shared 1 x 1 stock bitmap. The caller may pass it to DeleteObject as
    // usual, which leaves it alone.
    if (width == 0 || height == 0) return reinterpret_cast<HBITMAP>(Stock().Bitmap);
    auto* b = new TBitmapObj;
    b->Width = width;
    b->Height = height;
    b->Mono = bitsPerPixel == 1;
    b->Pixels.assign(static_cast<size_t>(width) * height, b->Mono ? 0u : 0u);
    if (bits) {
        auto* src = static_cast<const uint8_t*>(bits);
        int bpp = b->Mono ? 1 : (bitsPerPixel == 24 ? 24 : 32);
        // Source rows are padded to 16 bits. Five pixels at 24 bits are 120 bits, so (120 + 15) /
        // 16 = 8 units, or 16 bytes a row; five monochrome pixels take 2 bytes.
        size_t stride = ((static_cast<size_t>(width) * bpp + 15) / 16) * 2;
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = src + stride * static_cast<size_t>(y);
            for (int x = 0; x < width; ++x) {
                uint32_t p;
                if (bpp == 1)
                    p = (row[x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFFu : 0u;
                else if (bpp == 24)
                    p = row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);
                else
                    p = (row[x * 4] | (row[x * 4 + 1] << 8) | (row[x * 4 + 2] << 16));
                b->Row(y)[x] = p;
            }
        }
    }
    Register(b);
    return reinterpret_cast<HBITMAP>(b);
}

// A new memory DC holds the monochrome stock bitmap, so asking for a bitmap compatible with it
// gives a monochrome one. Pass the window's or display's DC to get colour; a null or unknown DC
// gives colour as well.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    TDcObj* d = FindDc(dc);
    bool mono = d && !d->Surface && d->S.Bitmap && d->S.Bitmap->Mono;
    return CreateBitmap(width, height, 1, mono ? 1 : 32, nullptr);
}

SIZE GetBitmapSize(HBITMAP bitmap) {
    auto* b = static_cast<TBitmapObj*>(Find(bitmap, OBJ_BITMAP));
    return b ? SIZE{b->Width, b->Height} : SIZE{};
}

bool IsMonochromeBitmap(HBITMAP bitmap) {
    auto* b = static_cast<TBitmapObj*>(Find(bitmap, OBJ_BITMAP));
    return b && b->Mono;
}

// The pointer leads into the bitmap's own storage, one 32-bit pixel after another with rows Width
// apart, and is valid only as long as the bitmap lives. Code that writes through it to a
// monochrome bitmap must keep to 0 and 0xFFFFFF.
uint32_t* BitmapPixels(HBITMAP bitmap) {
    auto* b = static_cast<TBitmapObj*>(Find(bitmap, OBJ_BITMAP));
    return b && !b->Pixels.empty() ? b->Pixels.data() : nullptr;
}

// Only the resolution is taken over from the reference, or 96 when there is none; colours, origins
// and clip start at their defaults. The counts taken here are given back by DeleteDC.
HDC CreateCompatibleDC(HDC reference) {
    TDcObj* ref = FindDc(reference);
    TDcObj* dc = NewDc(ref ? ref->Dpi : 96);
    HoldState(dc->S);
    dc->S.Bitmap->Dc = nullptr;
    return reinterpret_cast<HDC>(dc);
}

// The DC is for the display when both names are null or DISPLAY in any case, and a printer
// otherwise. It has no bitmap, so its bounds come from the page size and drawing on it only
// reaches the log.
HDC CreateDC(const char* driver, const char* device, const char*, const void*) {
    bool display = (!driver || strcasecmp(driver, "DISPLAY") == 0) &&
                   (!device || strcasecmp(device, "DISPLAY") == 0);
    TDcObj* dc = NewDc(display ? 96 : 300);
    dc->Type = OBJ_DC;
    dc->Memory = false;
    // Cleared before HoldState, so the stock bitmap set by NewDc isn't counted for a DC that
    // doesn't use it.
    dc->S.Bitmap = nullptr;
    if (display) {
        dc->PageW = 1024;
        dc->PageH = 768;
    } else {
        dc->Printer = true;
        dc->PageW = 2480;  // A4 at 300 DPI
        dc->PageH = 3508;
    }
    HoldState(dc->S);
    return reinterpret_cast<HDC>(dc);
}

// Gives back the counts of the live state and of each state still saved, so an unmatched SaveDC
// doesn't keep objects undeletable. The selected objects themselves are not deleted. Clearing the
// bitmap's link to this DC lets another DC select it.
BOOL DeleteDC(HDC dc) {
    std::lock_guard g(Lock());
    TDcObj* d = FindDc(dc);
    if (!d) return false;
    DropState(d->S);
    for (auto& s : d->Saved) DropState(s);
    if (d->S.Bitmap && d->S.Bitmap->Dc == d) d->S.Bitmap->Dc = nullptr;
    Live().erase(d);
    delete d;
    return true;
}

// Puts the object into the slot for its type and returns the one it replaces, which the caller is
// expected to select back before deleting its own. A failure returns null and leaves the DC
// unchanged.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj) {
    std::lock_guard g(Lock());
    TDcObj* d = FindDc(dc);
    TObj* o = Find(obj);
    if (!d || !o) return nullptr;
    // The new object is counted and the old one released. Selecting the object that is already
    // there raises and lowers the same count, so it ends where it was.
    auto swap = [&](auto*& slot) -> HGDIOBJ {
        using T = std::remove_reference_t<decltype(*slot)>;
        T* old = slot;
        slot = static_cast<T*>(o);
        Hold(o);
        Drop(old);
        return old;
    };
    switch (o->Type) {
        case OBJ_PEN:
            return swap(d->S.Pen);
        case OBJ_BRUSH:
            return swap(d->S.Brush);
        case OBJ_FONT:
            return swap(d->S.Font);
        case OBJ_BITMAP: {
            auto* b = static_cast<TBitmapObj*>(o);
            if (!d->Memory) return nullptr;
            // A bitmap can be selected into only one DC at a time. The stock bitmap is exempt,
            // since all new memory DCs share it.
            if (b->Dc && b->Dc != d && !b->Stock) return nullptr;
            // The old link is cleared before the new one is set. When the same bitmap is selected
            // again both are the same field, and the other order would leave it unlinked.
            if (d->S.Bitmap && d->S.Bitmap->Dc == d) d->S.Bitmap->Dc = nullptr;
            if (!b->Stock) b->Dc = d;
            // Selecting a bitmap starts from an unclipped surface, as the platform does.
            d->S.Clipped = false;
            d->S.Clip.clear();
            return swap(d->S.Bitmap);
        }
        case OBJ_REGION:
            // For a region the result is not an old object but the clip's kind, cast to a handle.
            // The region's rectangle is copied into the clip, so the region isn't counted as
            // selected and can be deleted at once.
            return reinterpret_cast<HGDIOBJ>(
                static_cast<intptr_t>(SelectClipRgn(dc, static_cast<HRGN>(obj))));
        default:
            return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
    TDcObj* d = FindDc(dc);
    if (!d) return nullptr;
    switch (type) {
        case OBJ_PEN:
            return d->S.Pen;
        case OBJ_BRUSH:
            return d->S.Brush;
        case OBJ_FONT:
            return d->S.Font;
        case OBJ_BITMAP:
            return d->S.Bitmap;
        default:
            return nullptr;
    }
}

// The saved copy takes its own counts, so its objects can't be deleted even after others are
// selected. The result is the new depth, from 1, which RestoreDC accepts to return to this state;
// 0 means failure.
int SaveDC(HDC dc) {
    std::lock_guard g(Lock());
    TDcObj* d = FindDc(dc);
    if (!d) return 0;
    d->Saved.push_back(d->S);
    HoldState(d->S);
    return static_cast<int>(d->Saved.size());
}

BOOL RestoreDC(HDC dc, int savedDC) {
    std::lock_guard g(Lock());
    TDcObj* d = FindDc(dc);
    if (!d) return false;
    int depth = static_cast<int>(d->Saved.size());
    // A negative number counts back from the newest state, a positive one is a depth from SaveDC.
    // At depth 3, -1 gives index 2, the newest, and 1 gives index 0, the oldest. 0 gives -1 and
    // fails.
    int target = savedDC < 0 ? depth + savedDC : savedDC - 1;
    if (target < 0 || target >= depth) return false;
    // States newer than the requested one are discarded along with their counts; they can't be
    // restored afterwards.
    while (static_cast<int>(d->Saved.size()) > target + 1) {
        DropState(d->Saved.back());
        d->Saved.pop_back();
    }
    TDcState s = d->Saved.back();
    d->Saved.pop_back();
    // A bitmap's link to its DC isn't part of the saved state, so it has to be moved by hand when
    // the restored bitmap differs from the current one.
    if (d->S.Bitmap != s.Bitmap) {
        if (d->S.Bitmap && d->S.Bitmap->Dc == d) d->S.Bitmap->Dc = nullptr;
        if (s.Bitmap && !s.Bitmap->Stock) s.Bitmap->Dc = d;
    }
    DropState(d->S);  // the saved copy already holds its objects
    d->S = std::move(s);
    return true;
}

int MulDiv(int number, int numerator, int denominator) {
    return MulDivRound(number, numerator, denominator);
}

int GetDeviceCaps(HDC dc, int index) {
    TDcObj* d = FindDc(dc);
    if (!d) return 0;
    RECT b = DeviceBounds(d);
    switch (index) {
        case LOGPIXELSX:
        case LOGPIXELSY:
            return d->Dpi;
        case HORZRES:
        case PHYSICALWIDTH:
            return d->Printer ? d->PageW : b.Width();
        case VERTRES:
        case PHYSICALHEIGHT:
            return d->Printer ? d->PageH : b.Height();
        case HORZSIZE:
            // Pixels to millimetres: an inch is 25.4 mm, so both sides are scaled by ten to stay
            // in whole numbers. 1024 pixels at 96 DPI give 1024 * 254 / 960 = 271 mm; 2480 pixels
            // at 300 DPI give 210 mm.
            return MulDivRound(d->Printer ? d->PageW : b.Width(), 254, d->Dpi * 10);
        case VERTSIZE:
            return MulDivRound(d->Printer ? d->PageH : b.Height(), 254, d->Dpi * 10);
        case BITSPIXEL:
            return TargetOf(d) && TargetOf(d)->Mono ? 1 : 32;
        case PLANES:
            return 1;
        case NUMCOLORS:
            return -1;
        case TECHNOLOGY:
            return d->Printer ? DT_RASPRINTER : DT_RASDISPLAY;
        case RASTERCAPS:
            return 0x0001 | 0x0008 | 0x0800;  // RC_BITBLT | RC_BITMAP64 | RC_STRETCHBLT
        case PHYSICALOFFSETX:
        case PHYSICALOFFSETY:
            return 0;
        default:
            return 0;
    }
}

// Declares d for the rest of the function and returns ret when the handle is no DC. It expands to
// two statements, so it must stand on its own in the function body and not as the body of an if.
#define ZV_DC_OR(ret)       \
    TDcObj* d = FindDc(dc); \
    if (!d) return ret

BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old) {
    ZV_DC_OR(false);
    if (old) *old = d->S.WindowOrg;
    d->S.WindowOrg = POINT{x, y};
    return true;
}
BOOL GetWindowOrgEx(HDC dc, POINT* org) {
    ZV_DC_OR(false);
    if (org) *org = d->S.WindowOrg;
    return true;
}
// Moves the origin relative to where it is. Increasing it shifts later drawing to the left and up,
// since ToDevice subtracts it.
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* old) {
    ZV_DC_OR(false);
    if (old) *old = d->S.WindowOrg;
    d->S.WindowOrg.X += dx;
    d->S.WindowOrg.Y += dy;
    return true;
}
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old) {
    ZV_DC_OR(false);
    if (old) *old = d->S.ViewportOrg;
    d->S.ViewportOrg = POINT{x, y};
    return true;
}
BOOL GetViewportOrgEx(HDC dc, POINT* org) {
    ZV_DC_OR(false);
    if (org) *org = d->S.ViewportOrg;
    return true;
}

namespace {
// Judges the clip after it is cut to the bounds. Rectangles aren't merged, so two that join into
// one larger rectangle still count as complex.
int RegionKind(TDcObj* d) {
    auto clip = DeviceClip(d);
    if (clip.empty()) return NULLREGION;
    return clip.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Turns the unclipped state into an explicit list holding the whole surface, which the callers
// then cut down. Being clipped with an empty list is a different state from being unclipped:
// nothing is visible then.
void StartClip(TDcObj* d) {
    if (d->S.Clipped) return;
    d->S.Clipped = true;
    d->S.Clip.clear();
    RECT b = DeviceBounds(d);
    if (!RectEmpty(b)) d->S.Clip.push_back(b);
}
}  // namespace

// The clip can only shrink here. The rectangle is converted with the present origins and stored in
// device units, so changing an origin later doesn't move the clip.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    ZV_DC_OR(RGN_ERROR);
    StartClip(d);
    RECT r = ToDevice(d, RECT{left, top, right, bottom});
    std::vector<RECT> out;
    for (const RECT& c : d->S.Clip) {
        RECT i = Intersect(c, r);
        if (!RectEmpty(i)) out.push_back(i);
    }
    d->S.Clip = std::move(out);
    return RegionKind(d);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
    ZV_DC_OR(RGN_ERROR);
    StartClip(d);
    RECT x = ToDevice(d, RECT{left, top, right, bottom});
    std::vector<RECT> out;
    for (const RECT& c : d->S.Clip) {
        RECT i = Intersect(c, x);
        if (RectEmpty(i)) {
            out.push_back(c);
            continue;
        }
        // What is left of c around i: the band above, the band below, left and right of i.
        RECT parts[4] = {{c.Left, c.Top, c.Right, i.Top},
                         {c.Left, i.Bottom, c.Right, c.Bottom},
                         {c.Left, i.Top, i.Left, i.Bottom},
                         {i.Right, i.Top, c.Right, i.Bottom}};
        for (const RECT& p : parts)
            if (!RectEmpty(p)) out.push_back(p);
    }
    d->S.Clip = std::move(out);
    return RegionKind(d);
}

// The corners may come in any order; the smaller value of each pair becomes left or top. Equal
// values make an empty region, which clips everything away once selected.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto* r = new TRgnObj;
    r->Rect = RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                   std::max(top, bottom)};
    Register(r);
    return reinterpret_cast<HRGN>(r);
}

// Replaces the clip instead of narrowing it. A null region removes clipping altogether, while an
// empty one hides everything.
int SelectClipRgn(HDC dc, HRGN rgn) {
    ZV_DC_OR(RGN_ERROR);
    if (!rgn) {
        d->S.Clipped = false;
        d->S.Clip.clear();
        return SIMPLEREGION;
    }
    auto* r = static_cast<TRgnObj*>(Find(rgn, OBJ_REGION));
    if (!r) return RGN_ERROR;
    // A region is in device units, relative to the DC's surface.
    d->S.Clipped = true;
    d->S.Clip.clear();
    // Only the surface offset is added; the window and viewport origins don't apply to regions,
    // unlike the rectangles of IntersectClipRect.
    RECT dev{r->Rect.Left + d->Offset.X, r->Rect.Top + d->Offset.Y, r->Rect.Right + d->Offset.X,
             r->Rect.Bottom + d->Offset.Y};
    if (!RectEmpty(dev)) d->S.Clip.push_back(dev);
    return RegionKind(d);
}

int GetClipBox(HDC dc, RECT* rect) {
    ZV_DC_OR(RGN_ERROR);
    auto clip = DeviceClip(d);
    RECT box{};
    for (const RECT& c : clip) {
        // DeviceClip returns no empty rectangles, so an empty box marks the first round.
        if (RectEmpty(box))
            box = c;
        else
            box = RECT{std::min(box.Left, c.Left), std::min(box.Top, c.Top),
                       std::max(box.Right, c.Right), std::max(box.Bottom, c.Bottom)};
    }
    // The device position of logical (0, 0) is the total shift, so subtracting it takes the box
    // back to logical coordinates. With a viewport origin of 10, a device box of 10 to 50 is
    // returned as 0 to 40.
    POINT o = ToDevice(d, 0, 0);
    if (rect)
        *rect = clip.empty()
                    ? RECT{}
                    : RECT{box.Left - o.X, box.Top - o.Y, box.Right - o.X, box.Bottom - o.Y};
    return RegionKind(d);
}

// The right and bottom edges are outside. GetPixel relies on this test to keep its row and column
// within the DC's bounds.
BOOL PtVisible(HDC dc, int x, int y) {
    ZV_DC_OR(false);
    POINT p = ToDevice(d, x, y);
    for (const RECT& c : DeviceClip(d))
        if (p.X >= c.Left && p.X < c.Right && p.Y >= c.Top && p.Y < c.Bottom) return true;
    return false;
}

BOOL RectVisible(HDC dc, const RECT* rect) {
    ZV_DC_OR(false);
    if (!rect) return false;
    RECT r = ToDevice(d, *rect);
    for (const RECT& c : DeviceClip(d))
        if (!RectEmpty(Intersect(c, r))) return true;
    return false;
}

// Besides text, this colour stands for the clear pixels of monochrome patterns and of monochrome
// bitmaps copied to a colour target. The background colour does the same for the set ones.
COLORREF SetTextColor(HDC dc, COLORREF color) {
    ZV_DC_OR(CLR_INVALID);
    return std::exchange(d->S.TextColor, color);
}
COLORREF GetTextColor(HDC dc) {
    ZV_DC_OR(CLR_INVALID);
    return d->S.TextColor;
}
COLORREF SetBkColor(HDC dc, COLORREF color) {
    ZV_DC_OR(CLR_INVALID);
    return std::exchange(d->S.BkColor, color);
}
COLORREF GetBkColor(HDC dc) {
    ZV_DC_OR(CLR_INVALID);
    return d->S.BkColor;
}
int SetBkMode(HDC dc, int mode) {
    ZV_DC_OR(0);
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return std::exchange(d->S.BkMode, mode);
}
int GetBkMode(HDC dc) {
    ZV_DC_OR(0);
    return d->S.BkMode;
}
int SetROP2(HDC dc, int mode) {
    ZV_DC_OR(0);
    // Rop2Apply turns the mode into a four-bit table by subtracting one, so only values from
    // R2_BLACK to R2_WHITE have a meaning. Others return 0 and keep the old mode.
    if (mode < R2_BLACK || mode > R2_WHITE) return 0;
    return std::exchange(d->S.Rop2, mode);
}
int GetROP2(HDC dc) {
    ZV_DC_OR(0);
    return d->S.Rop2;
}
COLORREF SetDCBrushColor(HDC dc, COLORREF color) {
    ZV_DC_OR(CLR_INVALID);
    return std::exchange(d->S.DcBrush, color);
}
COLORREF SetDCPenColor(HDC dc, COLORREF color) {
    ZV_DC_OR(CLR_INVALID);
    return std::exchange(d->S.DcPen, color);
}
// The origin is in device units, as BrushPixel compares it with device positions. Changing the
// window or viewport origin therefore doesn't move a pattern.
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old) {
    ZV_DC_OR(false);
    if (old) *old = d->S.BrushOrg;
    d->S.BrushOrg = POINT{x, y};
    return true;
}
int SetStretchBltMode(HDC dc, int mode) {
    ZV_DC_OR(0);
    if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
    return std::exchange(d->S.StretchMode, mode);
}
HBITMAP DCBitmap(HDC dc) {
    ZV_DC_OR(nullptr);
    return reinterpret_cast<HBITMAP>(TargetOf(d));
}

// The position is kept in logical coordinates and converted when a line is drawn, so a change of
// origin in between also moves the line's start.
BOOL MoveToEx(HDC dc, int x, int y, POINT* old) {
    ZV_DC_OR(false);
    if (old) *old = d->S.Pos;
    d->S.Pos = POINT{x, y};
    return true;
}
BOOL GetCurrentPositionEx(HDC dc, POINT* pos) {
    ZV_DC_OR(false);
    if (pos) *pos = d->S.Pos;
    return true;
}

// The position moves to the end point even when the pen is null. The end pixel itself is left for
// the next line to paint.
BOOL LineTo(HDC dc, int x, int y) {
    ZV_DC_OR(false);
    POINT pts[2] = {d->S.Pos, POINT{x, y}};
    LogLine(d, {pts[0], pts[1]});
    DrawPolyline(d, pts, 2);
    d->S.Pos = pts[1];
    return true;
}

// Neither starts from the current position nor changes it.
BOOL Polyline(HDC dc, const POINT* points, int count) {
    ZV_DC_OR(false);
    if (!points || count < 2) return false;
    LogLine(d, std::vector<POINT>(points, points + count));
    return DrawPolyline(d, points, count);
}

namespace {
// Fills the interior of a polygon (even-odd, pixel centres) with the DC's brush; only the
// rows and columns of the clip are scanned.
void FillPolygon(TDcObj* d, const POINT* pts, int count) {
    TBrushObj* brush = CurrentBrush(d);
    TBitmapObj* b = TargetOf(d);
    if (!b || !brush || brush->Log.lbStyle == BS_NULL) return;
    RECT box = ClipBox(DeviceClip(d));
    if (RectEmpty(box)) return;
    std::vector<POINT> dev;
    for (int i = 0; i < count; ++i) dev.push_back(ToDevice(d, pts[i].X, pts[i].Y));
    int top = dev[0].Y, bottom = dev[0].Y;
    for (auto& p : dev) {
        top = std::min(top, p.Y);
        bottom = std::max(bottom, p.Y);
    }
    top = std::max(top, box.Top);
    bottom = std::min(bottom, box.Bottom);
    for (int y = top; y < bottom; ++y) {
        // Rows are tested at their centre. Corners lie on whole numbers, so a centre never meets
        // one: each edge is clearly crossed or not, level edges are skipped, and the closed
        // outline gives an even number of crossings.
        double cy = y + 0.5;
        std::vector<double> xs;
        for (size_t i = 0; i < dev.size(); ++i) {
            POINT a = dev[i], c = dev[(i + 1) % dev.size()];
            if ((a.Y <= cy && c.Y > cy) || (c.Y <= cy && a.Y > cy))
                xs.push_back(a.X + (cy - a.Y) * (double(c.X) - a.X) / (double(c.Y) - a.Y));
        }
        std::sort(xs.begin(), xs.end());
        // Ends outside the clip stop just beyond it, where the cast to int is exact.
        auto column = [&](double x) {
            // A column is inside when its centre is at or right of the crossing: 2.5 gives column
            // 2 and 2.6 gives column 3. The same rule gives the exclusive right end, so two
            // polygons sharing an edge neither overlap nor leave a gap. A square from 0 to 4 fills
            // columns 0 to 3.
            double c = std::ceil(x - 0.5);
            return static_cast<int>(std::clamp(c, double(box.Left) - 1, double(box.Right) + 1));
        };
        for (size_t i = 0; i + 1 < xs.size(); i += 2)
            FillDevice(d, RECT{column(xs[i]), y, column(xs[i + 1]), y + 1}, brush);
    }
}
}  // namespace

BOOL Polygon(HDC dc, const POINT* points, int count) {
    ZV_DC_OR(false);
    if (!points || count < 2) return false;
    FillPolygon(d, points, count);
    std::vector<POINT> closed(points, points + count);
    // The first point is repeated so that the outline closes; its last segment stops just before
    // the pixel where the first began.
    closed.push_back(points[0]);
    LogLine(d, closed);
    return DrawPolyline(d, closed.data(), static_cast<int>(closed.size()));
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    ZV_DC_OR(false);
    TBrushObj* brush = CurrentBrush(d);
    // Right and bottom are exclusive. For (0, 0, 10, 10) the outline runs through pixels 0 to 9
    // and the inside covers 1 to 8. Without a pen the fill starts at the outer edge but still ends
    // one pixel short, covering 0 to 8.
    RECT inner{left + 1, top + 1, right - 1, bottom - 1};
    uint32_t pen;
    bool hasPen = PenPixel(d, pen);
    if (!hasPen) inner = RECT{left, top, right - 1, bottom - 1};
    if (brush && brush->Log.lbStyle != BS_NULL) {
        TDrawRecord r;
        r.Kind = TDrawKind::Fill;
        r.Rect = inner;
        r.Color = brush->Log.lbColor;
        Log(d, std::move(r));
        FillDevice(d, ToDevice(d, inner), brush);
    }
    if (hasPen) {
        POINT pts[5] = {{left, top},
                        {right - 1, top},
                        {right - 1, bottom - 1},
                        {left, bottom - 1},
                        {left, top}};
        LogLine(d, std::vector<POINT>(pts, pts + 5));
        DrawPolyline(d, pts, 5);
    }
    return true;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    ZV_DC_OR(0);
    if (!rect) return 0;
    auto* b = static_cast<TBrushObj*>(Find(brush, OBJ_BRUSH));
    if (!b) {
        // The platform accepts a system colour index plus one in place of a brush.
        auto index = reinterpret_cast<intptr_t>(brush) - 1;
        if (index < 0 || index >= kSysColorCount) return 0;
        b = Stock().SysBrushes[index];
    }
    TDrawRecord r;
    r.Kind = TDrawKind::Fill;
    r.Rect = *rect;
    r.Color = b->Log.lbStyle == BS_NULL ? CLR_INVALID : b->Log.lbColor;
    r.Flags = b->Log.lbStyle;
    Log(d, std::move(r));
    FillDevice(d, ToDevice(d, *rect), b);
    return 1;
}

// The frame is one device pixel thick, lies inside the rectangle and is painted with the brush, so
// the DC's pen has no part in it. An empty rectangle is logged and counts as success.
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    ZV_DC_OR(0);
    auto* b = static_cast<TBrushObj*>(Find(brush, OBJ_BRUSH));
    if (!rect || !b) return 0;
    TDrawRecord r;
    r.Kind = TDrawKind::Frame;
    r.Rect = *rect;
    r.Color = b->Log.lbColor;
    Log(d, std::move(r));
    RECT x = ToDevice(d, *rect);
    if (RectEmpty(x)) return 1;
    FillDevice(d, RECT{x.Left, x.Top, x.Right, x.Top + 1}, b);
    FillDevice(d, RECT{x.Left, x.Bottom - 1, x.Right, x.Bottom}, b);
    FillDevice(d, RECT{x.Left, x.Top, x.Left + 1, x.Bottom}, b);
    FillDevice(d, RECT{x.Right - 1, x.Top, x.Right, x.Bottom}, b);
    return 1;
}

// DSTINVERT uses neither brush nor pen, so doing it twice restores the pixels.
BOOL InvertRect(HDC dc, const RECT* rect) {
    ZV_DC_OR(false);
    if (!rect) return false;
    return PatBlt(dc, rect->Left, rect->Top, rect->Width(), rect->Height(), DSTINVERT);
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    ZV_DC_OR(CLR_INVALID);
    TDrawRecord r;
    r.Kind = TDrawKind::Pixel;
    r.Points = {POINT{x, y}};
    r.Color = color;
    Log(d, std::move(r));
    TBitmapObj* b = TargetOf(d);
    POINT p = ToDevice(d, x, y);
    if (!b) return CLR_INVALID;
    // PutPixel applies the DC's raster mode, but a pixel set here must take the colour as given,
    // so plain copying is switched on for the one call and the mode put back.
    int rop = std::exchange(d->S.Rop2, R2_COPYPEN);
    PutPixel(d, DeviceClip(d), p.X, p.Y, ToPixel(color));
    d->S.Rop2 = rop;
    // Reading back returns the colour really stored, such as black or white on a monochrome
    // bitmap, and CLR_INVALID when the point is clipped away.
    return GetPixel(dc, x, y);
}

COLORREF GetPixel(HDC dc, int x, int y) {
    ZV_DC_OR(CLR_INVALID);
    TBitmapObj* b = TargetOf(d);
    if (!b || !PtVisible(dc, x, y)) return CLR_INVALID;
    POINT p = ToDevice(d, x, y);
    return ToColorRef(b->Row(p.Y)[p.X]);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    ZV_DC_OR(false);
    // A negative extent covers the pixels before the coordinate: x = 10 with a width of -4 fills
    // columns 6 to 9.
    RECT lr{std::min(x, x + width), std::min(y, y + height), std::max(x, x + width),
            std::max(y, y + height)};
    TBrushObj* brush = CurrentBrush(d);
    TDrawRecord r;
    r.Kind = TDrawKind::Fill;
    r.Rect = lr;
    r.Rop = rop;
    r.Color = rop == BLACKNESS ? 0 : rop == WHITENESS ? 0xFFFFFF : (brush ? brush->Log.lbColor : 0);
    Log(d, std::move(r));
    // FillDevice stops at a null brush, yet operations such as DSTINVERT or WHITENESS don't depend
    // on one. A solid black brush stands in so that they still run.
    TBrushObj solid;
    solid.Log = LOGBRUSH{BS_SOLID, 0, 0};
    TBrushObj* use = brush && brush->Log.lbStyle != BS_NULL ? brush : &solid;
    FillDevice(d, ToDevice(d, lr), use, rop);
    return true;
}

namespace {
// Reads the source pixel as the destination sees it: monochrome to colour through the
// destination's text (black) and background (white) colours, colour to monochrome through
// the source's background colour (that colour becomes white, all others black).
uint32_t Convert(TDcObj* dst, TDcObj* src, TBitmapObj* sb, TBitmapObj* db, uint32_t p) {
    if (sb->Mono && !db->Mono) return p ? ToPixel(dst->S.BkColor) : ToPixel(dst->S.TextColor);
    if (!sb->Mono && db->Mono) return p == ToPixel(src->S.BkColor) ? 0xFFFFFFu : 0u;
    return p;
}

// The device coordinate of a logical one, unbounded.
int64_t DeviceX(TDcObj* dc, int64_t x) {
    return x - dc->S.WindowOrg.X + dc->S.ViewportOrg.X + dc->Offset.X;
}
int64_t DeviceY(TDcObj* dc, int64_t y) {
    return y - dc->S.WindowOrg.Y + dc->S.ViewportOrg.Y + dc->Offset.Y;
}

// Copies the logical source box (sx, sy, sw, sh) of s onto the logical destination box
// (x, y, w, h) of d, scaled, mirrored when asked; extents are positive. The arithmetic is
// wide, so boxes anywhere in the 32-bit range work; only the pixels of the clip are visited.
bool Blit(TDcObj* d, int64_t x, int64_t y, int64_t w, int64_t h, TDcObj* s, int64_t sx, int64_t sy,
          int64_t sw, int64_t sh, DWORD rop, const uint32_t* transparent, int alpha,
          bool mirrorX = false, bool mirrorY = false) {
    TBitmapObj* db = TargetOf(d);
    TBitmapObj* sb = s ? TargetOf(s) : nullptr;
    // The operation needs a source when its truth table changes with the source bit, that is, when
    // entries two apart differ. SRCCOPY has 0xCC: shifted it is 0x33, and the two differ in all of
    // 0x33. PATCOPY has 0xF0, shifted 0x3C, and they agree there.
    bool usesSrc = ((rop >> 2) ^ rop) & 0x330000;
    if (!db) return true;
    // A source DC without pixels counts as success with nothing copied; no source DC at all is a
    // failure for an operation that needs one.
    if (usesSrc && !sb) return s != nullptr;
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return true;
    TBrushObj* brush = CurrentBrush(d);
    int64_t left = DeviceX(d, x), top = DeviceY(d, y);
    RECT dr{Saturate(left), Saturate(top), Saturate(left + w), Saturate(top + h)};
    int64_t sox = s ? DeviceX(s, sx) : 0, soy = s ? DeviceY(s, sy) : 0;
    RECT sbounds = s ? DeviceBounds(s) : RECT{};
    for (const RECT& c : DeviceClip(d)) {
        RECT i = Intersect(dr, c);
        for (int py0 = i.Top; py0 < i.Bottom; ++py0) {
            for (int px0 = i.Left; px0 < i.Right; ++px0) {
                uint32_t& dp = db->Row(py0)[px0];
                uint32_t sp = 0;
                if (usesSrc) {
                    // The offset in the destination is scaled to the source and rounded down, so
                    // pixels are repeated or skipped and not blended. Two source columns over four
                    // destination columns give 0, 0, 1, 1, or 1, 1, 0, 0 when mirrored. At equal
                    // sizes the offset is unchanged.
                    auto ix = static_cast<int64_t>(__int128(px0 - left) * sw / w);
                    auto iy = static_cast<int64_t>(__int128(py0 - top) * sh / h);
                    if (mirrorX) ix = sw - 1 - ix;
                    if (mirrorY) iy = sh - 1 - iy;
                    int64_t px = sox + ix, py = soy + iy;
                    // Destination pixels whose source lies outside the source's bounds are left as
                    // they were. This also keeps the row and column read below within range.
                    if (px < sbounds.Left || px >= sbounds.Right || py < sbounds.Top ||
                        py >= sbounds.Bottom)
                        continue;
                    sp = Convert(d, s, sb, db, sb->Row(static_cast<int>(py))[px]);
                    // The key is compared after conversion, so with a monochrome source on a
                    // colour target it is matched against the text and background colours.
                    if (transparent && sp == *transparent) continue;
                }
                uint32_t pat = brush ? BrushPixel(d, brush, px0, py0) : 0;
                uint32_t v;
                // An alpha of -1 means no blending, and the raster operation applies. From 0 to
                // 255 the channels are mixed and the operation is not used.
                if (alpha >= 0) {
                    auto mix = [&](int shift) {
                        int a = (sp >> shift) & 0xFF, b = (dp >> shift) & 0xFF;
                        // Adding 127 before dividing by 255 rounds to the nearest value. 200 over
                        // 100 at alpha 128 gives (25600 + 12700 + 127) / 255 = 150. Alpha 255
                        // returns the source exactly and 0 the destination.
                        return static_cast<uint32_t>((a * alpha + b * (255 - alpha) + 127) / 255)
                               << shift;
                    };
                    v = mix(16) | mix(8) | mix(0);
                } else {
                    v = Rop3Apply(rop, pat, sp, dp);
                }
                dp = db->Mono ? MonoOf(v) : v;
            }
        }
    }
    return true;
}

// A box of the log as the caller's 32-bit arithmetic gives it (ends past the range wrap).
RECT LogBox(int x, int y, int width, int height) {
    auto wrap = [](int64_t v) { return static_cast<LONG>(static_cast<uint32_t>(v)); };
    return RECT{x, y, wrap(int64_t(x) + width), wrap(int64_t(y) + height)};
}

void LogBlit(TDcObj* d, const RECT& r, TDcObj* s, const RECT& sr, DWORD rop) {
    TDrawRecord rec;
    rec.Kind = TDrawKind::Blit;
    rec.Rect = r;
    rec.SrcRect = sr;
    rec.Rop = rop;
    rec.Source = s ? reinterpret_cast<HBITMAP>(TargetOf(s)) : nullptr;
    Log(d, std::move(rec));
}
}  // namespace

// A null source is accepted for operations that don't read one, but a source handle that isn't a
// DC fails before anything is logged. An extent of zero or less is logged and succeeds without
// painting; only StretchBlt mirrors.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
    TDcObj* d = FindDc(dest);
    TDcObj* s = FindDc(src);
    if (!d || (src && !s)) return false;
    LogBlit(d, LogBox(x, y, width, height), s, LogBox(srcX, srcY, width, height), rop);
    if (width <= 0 || height <= 0) return true;
    return Blit(d, x, y, width, height, s, srcX, srcY, width, height, rop, nullptr, -1);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                int srcWidth, int srcHeight, DWORD rop) {
    TDcObj* d = FindDc(dest);
    TDcObj* s = FindDc(src);
    if (!d || (src && !s)) return false;
    LogBlit(d, LogBox(x, y, width, height), s, LogBox(srcX, srcY, srcWidth, srcHeight), rop);
    // A negative extent runs from its coordinate backwards, the coordinate included (so
    // StretchBlt(dc, w - 1, 0, -w, ...) mirrors into 0 .. w - 1); opposite signs of the two
    // sides mirror.
    bool mirrorX = (width < 0) != (srcWidth < 0), mirrorY = (height < 0) != (srcHeight < 0);
    int64_t X = x, Y = y, W = width, H = height, SX = srcX, SY = srcY, SW = srcWidth,
            SH = srcHeight;
    auto forwards = [](int64_t& at, int64_t& extent) {
        if (extent >= 0) return;
        // With x = 9 and a width of -10 the start becomes 9 - 9 = 0 and the width 10. The values
        // were widened to 64 bits beforehand, so even the lowest 32-bit extent can be negated.
        at += extent + 1;
        extent = -extent;
    };
    forwards(X, W);
    forwards(Y, H);
    forwards(SX, SW);
    forwards(SY, SH);
    if (W == 0 || H == 0 || SW == 0 || SH == 0) return true;
    return Blit(d, X, Y, W, H, s, SX, SY, SW, SH, rop, nullptr, -1, mirrorX, mirrorY);
}

// Pixels of the key colour leave the destination untouched, the rest are copied. Unlike StretchBlt
// it refuses extents of zero or less, before logging.
BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                    int srcWidth, int srcHeight, UINT transparent) {
    TDcObj* d = FindDc(dest);
    TDcObj* s = FindDc(src);
    if (!d || !s || width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) return false;
    LogBlit(d, LogBox(x, y, width, height), s, LogBox(srcX, srcY, srcWidth, srcHeight), SRCCOPY);
    uint32_t key = ToPixel(transparent);
    return Blit(d, x, y, width, height, s, srcX, srcY, srcWidth, srcHeight, SRCCOPY, &key, -1);
}

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                int srcWidth, int srcHeight, BLENDFUNCTION blend) {
    TDcObj* d = FindDc(dest);
    TDcObj* s = FindDc(src);
    // Only one alpha for the whole box is supported; a request for alpha per pixel is refused. So
    // are other blend operations and extents of zero or less.
    if (!d || !s || blend.BlendOp != AC_SRC_OVER || (blend.AlphaFormat & AC_SRC_ALPHA) ||
        width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return false;
    // The record's Rop field holds the constant alpha here and not a raster operation.
    LogBlit(d, LogBox(x, y, width, height), s, LogBox(srcX, srcY, srcWidth, srcHeight),
            blend.SourceConstantAlpha);
    return Blit(d, x, y, width, height, s, srcX, srcY, srcWidth, srcHeight, SRCCOPY, nullptr,
                blend.SourceConstantAlpha);
}

// The product is made in 64 bits, so it can't overflow, and -1 reports a zero denominator or a
// result beyond 32 bits. As -1 is also an ordinary result, callers can't tell the two apart by the
// value alone.
int gdi::MulDivRound(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    int64_t p = static_cast<int64_t>(number) * numerator;
    // Rounds half away from zero, as the platform's does.
    int64_t q = (std::abs(p) * 2 + std::abs(static_cast<int64_t>(denominator))) /
                (2 * std::abs(static_cast<int64_t>(denominator)));
    if ((p < 0) != (denominator < 0)) q = -q;
    if (q > INT32_MAX || q < INT32_MIN) return -1;
    return static_cast<int>(q);
}
