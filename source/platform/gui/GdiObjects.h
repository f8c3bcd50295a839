// The objects behind the GDI handles, shared by the units that implement Gdi.h. Not for
// callers outside the gui folder.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/gui/Gdi.h"
#include "platform/gui/GdiLog.h"

namespace gdi {

struct TObj {
    DWORD Type;
    bool Stock = false;
    int Selected = 0;  // DCs that hold it
    explicit TObj(DWORD type) : Type(type) {}
    virtual ~TObj() = default;
};

struct TPenObj : TObj {
    LOGPEN Log{};
    TPenObj() : TObj(OBJ_PEN) {}
};

struct TBitmapObj : TObj {
    int Width = 0, Height = 0;
    bool Mono = false;
    std::vector<uint32_t> Pixels;  // 0x00RRGGBB, top-down
    void* Dc = nullptr;            // the DC it is selected into
    TBitmapObj() : TObj(OBJ_BITMAP) {}
    uint32_t* Row(int y) { return Pixels.data() + static_cast<size_t>(y) * Width; }
};

struct TBrushObj : TObj {
    LOGBRUSH Log{};
    // A pattern brush's own pixels (PatW x PatH), and whether they are monochrome.
    std::vector<uint32_t> Pattern;
    int PatW = 0, PatH = 0;
    bool PatMono = false;
    TBrushObj() : TObj(OBJ_BRUSH) {}
};

struct TFontObj : TObj {
    LOGFONT Log{};
    TFontObj() : TObj(OBJ_FONT) {}
};

struct TRgnObj : TObj {
    RECT Rect{};
    TRgnObj() : TObj(OBJ_REGION) {}
};

struct TDcState {
    TPenObj* Pen = nullptr;
    TBrushObj* Brush = nullptr;
    TFontObj* Font = nullptr;
    TBitmapObj* Bitmap = nullptr;
    COLORREF TextColor = 0, BkColor = 0xFFFFFF, DcBrush = 0xFFFFFF, DcPen = 0;
    int BkMode = OPAQUE, Rop2 = R2_COPYPEN, StretchMode = BLACKONWHITE;
    UINT TextAlign = 0;
    POINT WindowOrg{}, ViewportOrg{}, BrushOrg{}, Pos{};
    bool Clipped = false;    // false: the whole surface
    std::vector<RECT> Clip;  // device rectangles, disjoint, when Clipped
};

struct TDcObj : TObj {
    TDcState S;
    std::vector<TDcState> Saved;
    bool Memory = true;
    bool Printer = false;
    int Dpi = 96;
    int PageW = 0, PageH = 0;  // the surface of a DC without a bitmap
    // A window DC: pixels of a surface it does not own, shifted by Offset and bounded by
    // Bounds (device units of that surface).
    TBitmapObj* Surface = nullptr;
    POINT Offset{};
    RECT Bounds{};
    bool HasBounds = false;
    void* Owner = nullptr;  // the window of a window DC
    TDcObj() : TObj(OBJ_MEMDC) {}
};

std::recursive_mutex& Lock();
// A live object of the type (0: any), or nil.
TObj* Find(const void* handle, DWORD type = 0);
TDcObj* FindDc(HDC dc);
void Register(TObj* obj);

// The bitmap the DC paints on (its selected bitmap or the window surface), or nil.
TBitmapObj* TargetOf(TDcObj* dc);
// The device rectangle that bounds all drawing of the DC (the surface, or a window's part).
RECT DeviceBounds(TDcObj* dc);
// The rectangles drawing may touch, in device units: the clip within the bounds.
std::vector<RECT> DeviceClip(TDcObj* dc);
// v, or the end of the 32-bit range it passed.
LONG Saturate(int64_t v);
POINT ToDevice(TDcObj* dc, int x, int y);
RECT ToDevice(TDcObj* dc, const RECT& r);

uint32_t ToPixel(COLORREF c);
COLORREF ToColorRef(uint32_t p);
// The colour a monochrome target keeps of a colour: black or white.
uint32_t MonoOf(uint32_t p);
uint32_t Rop2Apply(int rop2, uint32_t pen, uint32_t dst);
uint32_t Rop3Apply(DWORD rop, uint32_t pat, uint32_t src, uint32_t dst);
// Writes one device pixel through the DC's clip and binary raster operation.
void PutPixel(TDcObj* dc, const std::vector<RECT>& clip, int x, int y, uint32_t color);
// Fills a device rectangle with the brush through the clip (copying, or with rop when it
// is not PATCOPY).
void FillDevice(TDcObj* dc, const RECT& r, TBrushObj* brush, DWORD rop = PATCOPY);
// The brush's pixel at a device point (patterns aligned to the brush origin).
uint32_t BrushPixel(TDcObj* dc, TBrushObj* brush, int x, int y);
TBrushObj* SolidBrush(COLORREF c);  // a temporary solid brush the caller deletes
void Log(TDcObj* dc, TDrawRecord rec);
bool RectEmpty(const RECT& r);
// number * numerator / denominator rounded half away from zero; -1 on overflow or a zero
// denominator.
int MulDivRound(int number, int numerator, int denominator);
RECT Intersect(const RECT& a, const RECT& b);

}  // namespace gdi
