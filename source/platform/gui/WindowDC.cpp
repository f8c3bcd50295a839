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

struct TSurfaceEntry {
    HBITMAP Bitmap = nullptr;
    int Dcs = 0;  // DCs out on it
};

std::map<HWND, TSurfaceEntry>& Surfaces() {
    static auto* m = new std::map<HWND, TSurfaceEntry>;
    return *m;
}

// Drops the surfaces of destroyed windows that no DC uses any more.
void Sweep() {
    auto& m = Surfaces();
    for (auto it = m.begin(); it != m.end();) {
        if (!IsWindow(it->first) && it->second.Dcs == 0) {
            DeleteObject(it->second.Bitmap);
            it = m.erase(it);
        } else {
            ++it;
        }
    }
}

TSurfaceEntry* EnsureSurface(HWND top) {
    Sweep();
    RECT wr{};
    if (!GetWindowRect(top, &wr)) return nullptr;
    int w = std::max<int>(wr.Width(), 1), h = std::max<int>(wr.Height(), 1);
    TSurfaceEntry& e = Surfaces()[top];
    SIZE s = GetBitmapSize(e.Bitmap);
    if (e.Bitmap && (e.Dcs > 0 || (s.cx == w && s.cy == h))) return &e;
    HBITMAP next = CreateBitmap(w, h, 1, 32, nullptr);
    uint32_t* px = BitmapPixels(next);
    std::fill(px, px + static_cast<size_t>(w) * h, ToPixel(GetSysColor(COLOR_BTNFACE)));
    if (e.Bitmap) {
        uint32_t* old = BitmapPixels(e.Bitmap);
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
    RECT tr{}, cr{};
    GetWindowRect(top, &tr);
    GetClientRect(wnd, &cr);
    POINT o{0, 0};
    ClientToScreen(wnd, &o);
    return RECT{o.X - tr.Left, o.Y - tr.Top, o.X - tr.Left + cr.Width(), o.Y - tr.Top + cr.Height()};
}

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
    dc->Offset = POINT{bounds.Left, bounds.Top};
    // Every parent's client area bounds what a child shows.
    for (HWND p = wnd; p && p != top; ) {
        HWND up = GetAncestor(p, GA_PARENT);
        if (!up || up == GetDesktopWindow()) break;
        bounds = Intersect(bounds, ClientInTop(up, top));
        p = up;
    }
    bounds = Intersect(bounds, RECT{0, 0, dc->Surface->Width, dc->Surface->Height});
    dc->Bounds = bounds;
    dc->HasBounds = true;
    // WS_CLIPCHILDREN keeps the visible children's rectangles out, WS_CLIPSIBLINGS the
    // visible siblings above the window (the topmost come first in the sibling order).
    std::vector<HWND> over;
    if (GetWindowLongPtr(wnd, GWL_STYLE) & WS_CLIPCHILDREN)
        for (HWND c = GetWindow(wnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) over.push_back(c);
    if (wnd != top && (GetWindowLongPtr(wnd, GWL_STYLE) & WS_CLIPSIBLINGS))
        for (HWND c = GetWindow(wnd, GW_HWNDPREV); c; c = GetWindow(c, GW_HWNDPREV)) over.push_back(c);
    for (HWND c : over) {
        // The window's own visibility: the whole tree may be hidden while it paints.
        if (!(GetWindowLongPtr(c, GWL_STYLE) & WS_VISIBLE)) continue;
        RECT wr{};
        GetWindowRect(c, &wr);
        RECT dev{wr.Left - tr.Left, wr.Top - tr.Top, wr.Right - tr.Left, wr.Bottom - tr.Top};
        HDC h = reinterpret_cast<HDC>(dc);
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

int ReleaseDC(HWND, HDC dc) {
    TDcObj* d = FindDc(dc);
    if (!d) return 0;
    if (d->Surface) {
        for (auto& [top, e] : Surfaces())
            if (Find(e.Bitmap, OBJ_BITMAP) == d->Surface) --e.Dcs;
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
    GetUpdateRect(wnd, &update, false);
    bool erase = GetUpdateErase(wnd);
    HDC dc = GetDC(wnd);
    if (!dc) return nullptr;
    IntersectClipRect(dc, update.Left, update.Top, update.Right, update.Bottom);
    ValidateRect(wnd, nullptr);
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

BOOL EndPaint(HWND wnd, const PAINTSTRUCT* ps) {
    if (!ps) return false;
    return ReleaseDC(wnd, ps->hdc) != 0;
}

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
    RECT part = Intersect(RECT{wr.Left - tr.Left, wr.Top - tr.Top, wr.Right - tr.Left, wr.Bottom - tr.Top},
                          RECT{0, 0, GetBitmapSize(surface).cx, GetBitmapSize(surface).cy});
    if (RectEmpty(part)) return false;
    HBITMAP copy = CreateBitmap(part.Width(), part.Height(), 1, 32, nullptr);
    uint32_t* dst = BitmapPixels(copy);
    uint32_t* src = BitmapPixels(surface);
    int sw = GetBitmapSize(surface).cx;
    for (int y = 0; y < part.Height(); ++y)
        std::memcpy(dst + static_cast<size_t>(y) * part.Width(), src + static_cast<size_t>(y + part.Top) * sw + part.Left,
                    static_cast<size_t>(part.Width()) * 4);
    bool ok = SaveBitmapToPng(copy, fileName);
    DeleteObject(copy);
    return ok;
}

void PaintWindowTree(HWND wnd) {
    if (!IsWindow(wnd)) return;
    UpdateWindow(wnd);
    std::vector<HWND> children;
    EnumChildWindows(wnd, [&](HWND h) -> BOOL {
        children.push_back(h);
        return true;
    });
    for (HWND h : children) UpdateWindow(h);
}
