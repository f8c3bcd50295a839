// Window device contexts and the top-level surfaces.
#include "platform/gui/WindowDC.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/gui/GdiObjects.h"
#include "platform/gui/Graphics.h"
#include "platform/os/MessageLoop.h"
#include "platform/os/Messages.h"

using namespace gdi;

namespace {

// Keeps one 32-bit bitmap per top-level window and hands out device contexts that draw into it
// through an offset, bounds and a clip region. MakeDc finds the root window, gets its bitmap from
// EnsureSurface and counts the new DC on the entry; ReleaseDC takes the count back, and a bitmap
// is replaced or dropped only while its count is zero. BeginPaint and EndPaint put this pair
// around a window's update area. The PNG export reads the same bitmap, and the frame painter draws
// into it through a whole-window DC.
struct TSurfaceEntry {
    HBITMAP Bitmap = nullptr;
    int Dcs = 0;  // DCs out on it
};

// The map is allocated once and not freed, so it stays usable while other statics are being
// destroyed.
std::map<HWND, TSurfaceEntry>& Surfaces() {
    static auto* m = new std::map<HWND, TSurfaceEntry>;
    return *m;
}

// Drops the surfaces of destroyed windows that no DC uses any more.
void Sweep() {
    auto& m = Surfaces();
    for (auto it = m.begin(); it != m.end();) {
        // A destroyed window's bitmap has to outlive the DCs still out on it, because they hold a
        // raw pointer to it. ReleaseDC sweeps again, so the last release drops it.
        if (!IsWindow(it->first) && it->second.Dcs == 0) {
            DeleteObject(it->second.Bitmap);
            it = m.erase(it);
        } else {
            ++it;
        }
    }
}

// The result points into the map and stays valid until Sweep erases that entry, since map nodes do
// not move when others come or go.
TSurfaceEntry* EnsureSurface(HWND top) {
    Sweep();
    RECT wr{};
    if (!GetWindowRect(top, &wr)) return nullptr;
    // A window of zero width or height still gets a surface of one pixel that way.
    int w = std::max<int>(wr.Width(), 1), h = std::max<int>(wr.Height(), 1);
    TSurfaceEntry& e = Surfaces()[top];
    SIZE s = GetBitmapSize(e.Bitmap);
    // While a DC is out, the bitmap keeps its old size even if the window was resized; the first
    // call after the count is back to zero does the resize.
    if (e.Bitmap && (e.Dcs > 0 || (s.cx == w && s.cy == h))) return &e;
    HBITMAP next = CreateBitmap(w, h, 1, 32, nullptr);
    uint32_t* px = BitmapPixels(next);
    // The new bitmap starts in the button face colour, which is what a grown window shows in its
    // new strips until it is painted.
    std::fill(px, px + static_cast<size_t>(w) * h, ToPixel(GetSysColor(COLOR_BTNFACE)));
    if (e.Bitmap) {
        uint32_t* old = BitmapPixels(e.Bitmap);
        // Row lengths differ between the bitmaps, so rows are copied singly. Going from 100x50 to
        // 80x60 copies 50 rows of 80 pixels, stepping 100 in the source and 80 in the target; the
        // last 10 rows keep the fill.
        for (int y = 0; y < std::min<int>(h, s.cy); ++y)
            std::memcpy(px + static_cast<size_t>(y) * w, old + static_cast<size_t>(y) * s.cx,
                        static_cast<size_t>(std::min<int>(w, s.cx)) * 4);
        DeleteObject(e.Bitmap);
    }
    e.Bitmap = next;
    return &e;
}

// The client rectangle of wnd in the coordinates of top's window rectangle.
RECT ClientInTop(HWND wnd, HWND top) {
    // With top at screen (100,100) and the client origin of wnd at screen (104,123), the result
    // starts at (4,23).
    RECT tr{}, cr{};
    GetWindowRect(top, &tr);
    GetClientRect(wnd, &cr);
    POINT o{0, 0};
    ClientToScreen(wnd, &o);
    return RECT{o.X - tr.Left, o.Y - tr.Top, o.X - tr.Left + cr.Width(),
                o.Y - tr.Top + cr.Height()};
}

// With whole set, the DC covers the window rectangle, otherwise the client area. Each DC returned
// has to go back through ReleaseDC, or the surface can no longer follow the window's size.
HDC MakeDc(HWND wnd, bool whole) {
    HWND top = GetAncestor(wnd, GA_ROOT);
    if (!top) top = wnd;
    TSurfaceEntry* e = EnsureSurface(top);
    if (!e) return nullptr;
    auto* dc = static_cast<TDcObj*>(Find(CreateCompatibleDC(nullptr), OBJ_MEMDC));
    // A window DC draws on the surface through its offset; it selects no bitmap.
    SelectObject(reinterpret_cast<HDC>(dc), GetStockObject(SYSTEM_FONT));
    dc->Type = OBJ_DC;
    dc->Memory = false;
    dc->Surface = static_cast<TBitmapObj*>(Find(e->Bitmap, OBJ_BITMAP));
    dc->Owner = wnd;
    RECT tr{};
    GetWindowRect(top, &tr);
    RECT bounds;
    if (whole) {
        RECT wr{};
        GetWindowRect(wnd, &wr);
        bounds = RECT{wr.Left - tr.Left, wr.Top - tr.Top, wr.Right - tr.Left, wr.Bottom - tr.Top};
    } else {
        bounds = ClientInTop(wnd, top);
    }
    // The offset is taken before the bounds are narrowed, so (0,0) stays the window's own corner
    // even when a parent cuts that corner off.
    dc->Offset = POINT{bounds.Left, bounds.Top};
    // Every parent's client area bounds what a child shows.
    for (HWND p = wnd; p && p != top;) {
        HWND up = GetAncestor(p, GA_PARENT);
        if (!up || up == GetDesktopWindow()) break;
        bounds = Intersect(bounds, ClientInTop(up, top));
        p = up;
    }
    // The surface can be smaller than the window while another DC holds back a resize, so this
    // last cut keeps the bounds within the pixels that exist.
    bounds = Intersect(bounds, RECT{0, 0, dc->Surface->Width, dc->Surface->Height});
    dc->Bounds = bounds;
    dc->HasBounds = true;
    // WS_CLIPCHILDREN keeps the visible children's rectangles out, WS_CLIPSIBLINGS the
    // visible siblings above the window (the topmost come first in the sibling order).
    std::vector<HWND> over;
    if (GetWindowLongPtr(wnd, GWL_STYLE) & WS_CLIPCHILDREN)
        for (HWND c = GetWindow(wnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) over.push_back(c);
    // A top-level window has a surface of its own, so its siblings cannot overlap it there and are
    // not collected.
    if (wnd != top && (GetWindowLongPtr(wnd, GWL_STYLE) & WS_CLIPSIBLINGS))
        for (HWND c = GetWindow(wnd, GW_HWNDPREV); c; c = GetWindow(c, GW_HWNDPREV))
            over.push_back(c);
    for (HWND c : over) {
        // The window's own visibility: the whole tree may be hidden while it paints.
        if (!(GetWindowLongPtr(c, GWL_STYLE) & WS_VISIBLE)) continue;
        RECT wr{};
        GetWindowRect(c, &wr);
        RECT dev{wr.Left - tr.Left, wr.Top - tr.Top, wr.Right - tr.Left, wr.Bottom - tr.Top};
        HDC h = reinterpret_cast<HDC>(dc);
        // ExcludeClipRect takes the DC's logical coordinates, so the device position of the origin
        // is subtracted. With the origin at device x 4, a child at device x 30 is excluded from x
        // 26 on.
        POINT o = ToDevice(dc, 0, 0);
        ExcludeClipRect(h, dev.Left - o.X, dev.Top - o.Y, dev.Right - o.X, dev.Bottom - o.Y);
    }
    ++e->Dcs;
    return reinterpret_cast<HDC>(dc);
}

}  // namespace

HDC GetDC(HWND wnd) {
    if (!wnd) return CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    if (!IsWindow(wnd)) return nullptr;
    return MakeDc(wnd, false);
}

HDC GetWindowDC(HWND wnd) {
    if (!wnd) return CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    if (!IsWindow(wnd)) return nullptr;
    return MakeDc(wnd, true);
}

// The window argument is ignored: the entry is found by its bitmap, which also works when the
// window was destroyed while the DC was out. An unknown DC gives 0.
int ReleaseDC(HWND, HDC dc) {
    TDcObj* d = FindDc(dc);
    if (!d) return 0;
    if (d->Surface) {
        for (auto& [top, e] : Surfaces())
            if (Find(e.Bitmap, OBJ_BITMAP) == d->Surface) --e.Dcs;
        // The bitmap belongs to the surface entry, so it is unlinked before the DC is deleted.
        d->Surface = nullptr;
    }
    DeleteDC(dc);
    Sweep();
    return 1;
}

HWND WindowFromDC(HDC dc) {
    TDcObj* d = FindDc(dc);
    return d && d->Surface ? static_cast<HWND>(d->Owner) : nullptr;
}

HDC BeginPaint(HWND wnd, PAINTSTRUCT* ps) {
    if (!ps || !IsWindow(wnd)) return nullptr;
    *ps = PAINTSTRUCT{};
    RECT update{};
    // The rectangle and the erase flag have to be read before ValidateRect empties the update
    // area.
    GetUpdateRect(wnd, &update, false);
    bool erase = GetUpdateErase(wnd);
    HDC dc = GetDC(wnd);
    // Leaving here, before validation, keeps the update area pending for a later attempt.
    if (!dc) return nullptr;
    // The clip is set before WM_ERASEBKGND goes out, so the handler's erasing stays inside the
    // update area too.
    IntersectClipRect(dc, update.Left, update.Top, update.Right, update.Bottom);
    ValidateRect(wnd, nullptr);
    // A nonzero answer means the handler erased the background. The flag remains true only when
    // the answer was 0 and the class has no brush, which leaves the erasing to the caller.
    if (erase && !SendMessage(wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0)) {
        WNDCLASS wc{};
        AnsiString cls = GetClassNameOf(wnd);
        if (GetClassInfo(nullptr, cls.c_str(), &wc) && wc.hbrBackground) {
            FillRect(dc, &update, wc.hbrBackground);
            erase = false;
        }
    } else {
        erase = false;
    }
    ps->hdc = dc;
    ps->fErase = erase;
    ps->rcPaint = update;
    return dc;
}

// Validation already happened in BeginPaint, so only the DC is given back here.
BOOL EndPaint(HWND wnd, const PAINTSTRUCT* ps) {
    if (!ps) return false;
    return ReleaseDC(wnd, ps->hdc) != 0;
}

// The call may replace the bitmap to follow the window's size, so a handle from an earlier call
// should not be kept across a resize.
HBITMAP WindowSurface(HWND wnd) {
    if (!IsWindow(wnd)) return nullptr;
    HWND top = GetAncestor(wnd, GA_ROOT);
    TSurfaceEntry* e = EnsureSurface(top ? top : wnd);
    return e ? e->Bitmap : nullptr;
}

bool SaveWindowToPng(HWND wnd, const AnsiString& fileName) {
    HBITMAP surface = WindowSurface(wnd);
    if (!surface) return false;
    HWND top = GetAncestor(wnd, GA_ROOT);
    if (!top || top == wnd) return SaveBitmapToPng(surface, fileName);
    RECT tr{}, wr{};
    GetWindowRect(top, &tr);
    GetWindowRect(wnd, &wr);
    RECT part =
        Intersect(RECT{wr.Left - tr.Left, wr.Top - tr.Top, wr.Right - tr.Left, wr.Bottom - tr.Top},
                  RECT{0, 0, GetBitmapSize(surface).cx, GetBitmapSize(surface).cy});
    // A child lying wholly outside the surface has no pixels to write.
    if (RectEmpty(part)) return false;
    HBITMAP copy = CreateBitmap(part.Width(), part.Height(), 1, 32, nullptr);
    uint32_t* dst = BitmapPixels(copy);
    uint32_t* src = BitmapPixels(surface);
    int sw = GetBitmapSize(surface).cx;
    // Source rows step by the surface width. For a part at (10,20) in a surface 200 wide, the
    // first pixel copied is at index 20 * 200 + 10 = 4010.
    for (int y = 0; y < part.Height(); ++y)
        std::memcpy(dst + static_cast<size_t>(y) * part.Width(),
                    src + static_cast<size_t>(y + part.Top) * sw + part.Left,
                    static_cast<size_t>(part.Width()) * 4);
    bool ok = SaveBitmapToPng(copy, fileName);
    DeleteObject(copy);
    return ok;
}

void PaintWindowTree(HWND wnd) {
    if (!IsWindow(wnd)) return;
    UpdateWindow(wnd);
    // The children are gathered first, so that paint handlers, which may create or destroy
    // windows, do not run inside the enumeration.
    std::vector<HWND> children;
    EnumChildWindows(wnd, [&](HWND h) -> BOOL {
        children.push_back(h);
        return true;
    });
    for (HWND h : children) UpdateWindow(h);
}

void PaintWindowFrame(HWND wnd, bool active) {
    const auto style = DWORD(GetWindowLongPtr(wnd, GWL_STYLE));
    const auto ex = DWORD(GetWindowLongPtr(wnd, GWL_EXSTYLE));
    if (style & WS_CHILD) return;
    // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared; a
    // plain border would pass a nonzero test.
    const bool caption = (style & WS_CAPTION) == WS_CAPTION;
    const bool thick = style & WS_THICKFRAME;
    if (!thick && !caption && !(style & WS_DLGFRAME) && !(ex & WS_EX_DLGMODALFRAME)) return;
    RECT wr{};
    GetWindowRect(wnd, &wr);
    RECT r{0, 0, wr.Width(), wr.Height()};
    HDC dc = GetWindowDC(wnd);
    if (!dc) return;
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    r = RECT{r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2};
    const int frame = GetSystemMetrics(thick ? SM_CXFRAME : SM_CXDLGFRAME);
    HBRUSH face = GetSysColorBrush(thick ? (active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER)
                                         : COLOR_BTNFACE);
    // The raised edge took the first 2 pixels, so counting starts at 2. A frame of 4 gets two
    // rings of face colour, and r ends up inset by 4.
    for (int i = 2; i < frame; ++i) {
        FrameRect(dc, &r, face);
        r = RECT{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    }
    if (caption && r.Right > r.Left) {
        const bool tool = ex & WS_EX_TOOLWINDOW;
        const int height = GetSystemMetrics(tool ? SM_CYSMCAPTION : SM_CYCAPTION);
        // One row of the caption height is kept for the line below: a height of 19 gives a bar of
        // 18 rows and the line in the last one.
        RECT bar{r.Left, r.Top, r.Right, r.Top + height - 1};
        // The bar, from the caption colour to its gradient colour, and a line of the face below.
        COLORREF from = GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
        COLORREF to =
            GetSysColor(active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION);
        // TRIVERTEX channels have 16 bits, so 0x80 becomes 0x8000.
        auto c16 = [](BYTE v) { return static_cast<COLOR16>(v << 8); };
        TRIVERTEX v[2] = {
            {bar.Left, bar.Top, c16(GetRValue(from)), c16(GetGValue(from)), c16(GetBValue(from)),
             0},
            {bar.Right, bar.Bottom, c16(GetRValue(to)), c16(GetGValue(to)), c16(GetBValue(to)), 0}};
        GRADIENT_RECT mesh{0, 1};
        GradientFill(dc, v, 2, &mesh, 1, GRADIENT_FILL_RECT_H);
        RECT line{r.Left, bar.Bottom, r.Right, bar.Bottom + 1};
        FillRect(dc, &line, GetSysColorBrush(COLOR_BTNFACE));
        // The buttons at the right: close, then maximize and minimize side by side.
        int textRight = bar.Right - 2;
        if (style & WS_SYSMENU) {
            const int bw = GetSystemMetrics(tool ? SM_CXSMSIZE : SM_CXSIZE) - 2;
            const int bh = GetSystemMetrics(tool ? SM_CYSMSIZE : SM_CYSIZE) - 4;
            // Centres the button in the bar: a bar of 18 rows and a button of 14 leave 2 rows
            // above it.
            const int top = bar.Top + (bar.Bottom - bar.Top - bh) / 2;
            RECT b{bar.Right - 2 - bw, top, bar.Right - 2, top + bh};
            DrawFrameControl(dc, &b, DFC_CAPTION, DFCS_CAPTIONCLOSE);
            textRight = b.Left - 2;
            // Either style brings both buttons, the missing one drawn inactive. Minimize touches
            // maximize, while a gap of 2 pixels separates maximize from close.
            if (!tool && (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) {
                b = RECT{b.Left - 2 - bw, b.Top, b.Left - 2, b.Bottom};
                UINT kind = IsZoomed(wnd) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX;
                DrawFrameControl(dc, &b, DFC_CAPTION,
                                 kind | (style & WS_MAXIMIZEBOX ? 0 : DFCS_INACTIVE));
                b = RECT{b.Left - bw, b.Top, b.Left, b.Bottom};
                DrawFrameControl(dc, &b, DFC_CAPTION,
                                 DFCS_CAPTIONMIN | (style & WS_MINIMIZEBOX ? 0 : DFCS_INACTIVE));
                textRight = b.Left - 2;
            }
        }
        // The text: bold, in the caption text colour, cut with an ellipsis before the buttons.
        AnsiString text = GetWindowTextOf(wnd);
        if (!text.empty()) {
            LOGFONT lf{};
            lf.lfHeight = tool ? -10 : -11;
            lf.lfWeight = FW_BOLD;
            lf.lfCharSet = DEFAULT_CHARSET;
            std::strncpy(lf.lfFaceName, "MS Sans Serif", LF_FACESIZE - 1);
            HFONT font = CreateFontIndirect(&lf);
            HGDIOBJ old = SelectObject(dc, font);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
            RECT t{bar.Left + 3, bar.Top, textRight, bar.Bottom};
            DrawText(dc, text.c_str(), int(text.size()), &t,
                     DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
            // The font has to leave the DC before it is deleted.
            SelectObject(dc, old);
            DeleteObject(font);
        }
    }
    ReleaseDC(wnd, dc);
}
