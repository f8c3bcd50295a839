// Edges, frame controls, the focus rectangle, gradients and the image library's entries.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "platform/gui/GdiObjects.h"

using namespace gdi;

namespace {

// Fills a rectangle given in device pixels with one plain colour. The DC's raster mode is swapped
// to R2_COPYPEN for the fill and put back afterwards, so a caller's mode such as R2_XORPEN neither
// affects edges and glyphs nor gets lost. The temporary brush belongs to this function and is
// freed here.
void Span(TDcObj* d, const RECT& devRect, COLORREF c) {
    TBrushObj* b = SolidBrush(c);
    int rop = std::exchange(d->S.Rop2, R2_COPYPEN);
    FillDevice(d, devRect, b);
    d->S.Rop2 = rop;
    delete b;
}

// One ring of an edge: the top and left sides in lt, the bottom and right sides in rb.
void Ring(TDcObj* d, RECT& r, UINT sides, COLORREF lt, COLORREF rb) {
    // The top side stops one pixel short of the right end and the left side one short of the
    // bottom, which leaves those two corner pixels to rb. For {0, 0, 10, 10} the top covers x 0 to
    // 8 and the right side covers x 9 over the full height.
    if (sides & BF_TOP) Span(d, RECT{r.Left, r.Top, r.Right - 1, r.Top + 1}, lt);
    if (sides & BF_LEFT) Span(d, RECT{r.Left, r.Top, r.Left + 1, r.Bottom - 1}, lt);
    if (sides & BF_BOTTOM) Span(d, RECT{r.Left, r.Bottom - 1, r.Right, r.Bottom}, rb);
    if (sides & BF_RIGHT) Span(d, RECT{r.Right - 1, r.Top, r.Right, r.Bottom}, rb);
    // Only the sides that were asked for move inwards, so r becomes the area the next ring or the
    // middle fill has to use. With all four sides {0, 0, 10, 10} becomes {1, 1, 9, 9}.
    if (sides & BF_TOP) ++r.Top;
    if (sides & BF_LEFT) ++r.Left;
    if (sides & BF_BOTTOM) --r.Bottom;
    if (sides & BF_RIGHT) --r.Right;
}

// Draws up to two rings and an optional middle in device pixels. On return dev is the interior
// left inside the rings, which DrawEdge uses for BF_ADJUST and DrawFrameControl for the inside of
// a check box.
void EdgeDevice(TDcObj* d, RECT& dev, UINT edge, UINT flags) {
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    COLORREF outerLT = 0, outerRB = 0, innerLT = 0, innerRB = 0;
    bool outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
    // BF_MONO is tested first and so wins over BF_FLAT; both ignore whether the edge is raised or
    // sunken.
    if (flags & BF_MONO) {
        outerLT = outerRB = GetSysColor(COLOR_WINDOWFRAME);
        innerLT = innerRB = GetSysColor(COLOR_WINDOW);
    } else if (flags & BF_FLAT) {
        outerLT = outerRB = GetSysColor(COLOR_BTNSHADOW);
        innerLT = innerRB = face;
    } else {
        if (edge & BDR_RAISEDOUTER) {
            outerLT = GetSysColor(COLOR_3DLIGHT);
            outerRB = GetSysColor(COLOR_3DDKSHADOW);
        } else {
            outerLT = GetSysColor(COLOR_BTNSHADOW);
            outerRB = GetSysColor(COLOR_BTNHIGHLIGHT);
        }
        if (edge & BDR_RAISEDINNER) {
            innerLT = GetSysColor(COLOR_BTNHIGHLIGHT);
            innerRB = GetSysColor(COLOR_BTNSHADOW);
        } else {
            innerLT = GetSysColor(COLOR_3DDKSHADOW);
            innerRB = GetSysColor(COLOR_3DLIGHT);
        }
    }
    UINT sides = flags & BF_RECT;
    // The outer ring must come first, because Ring shrinks dev and the inner ring is drawn at
    // whatever dev then holds.
    if (outer) Ring(d, dev, sides, outerLT, outerRB);
    if (inner) Ring(d, dev, sides, innerLT, innerRB);
    if ((flags & BF_MIDDLE) && !RectEmpty(dev))
        Span(d, dev, (flags & BF_MONO) ? GetSysColor(COLOR_WINDOW) : face);
}

// A filled triangle arrow pointing in dir (0 up, 1 down, 2 left, 3 right) centred in dev.
void Arrow(TDcObj* d, const RECT& dev, int dir, COLORREF c) {
    int size = std::min(dev.Width(), dev.Height());
    // Each row further from the tip is two pixels wider. In a 16 by 16 area n is (16 - 4) / 3 + 1
    // = 5, giving rows of 1, 3, 5, 7 and 9 pixels at offsets -2 to 2 from the centre. Very small
    // areas still get one pixel.
    int n = std::max(1, (size - 4) / 3 + 1);  // rows of the triangle
    int cx = dev.Left + dev.Width() / 2, cy = dev.Top + dev.Height() / 2;
    int start = (dir == 0 || dir == 2) ? -(n / 2) - 1 + 1 : -(n / 2);
    for (int i = 0; i < n; ++i) {
        // Up and left arrows start at the tip and widen; down and right arrows start at the wide
        // end and narrow to the tip.
        int half = dir == 0 || dir == 2 ? i : n - 1 - i;
        int pos = (dir == 0 || dir == 1 ? cy : cx) + start + i;
        if (dir <= 1)
            Span(d, RECT{cx - half, pos, cx + half + 1, pos + 1}, c);
        else
            Span(d, RECT{pos, cy - half, pos + 1, cy + half + 1}, c);
    }
}

}  // namespace

BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags) {
    TDcObj* d = FindDc(dc);
    if (!d || !rect) return false;
    TDrawRecord rec;
    rec.Kind = TDrawKind::Edge;
    rec.Rect = *rect;
    // The edge goes into the high 16 bits and the flags into the low 16, so EDGE_RAISED with
    // BF_RECT is logged as 0x0005000F.
    rec.Flags = (edge << 16) | (flags & 0xFFFF);
    Log(d, std::move(rec));
    RECT dev = ToDevice(d, *rect);
    RECT start = dev;
    EdgeDevice(d, dev, edge, flags);
    // The caller's rectangle takes the movement of each side rather than the device coordinates,
    // so the DC's origin drops out. A full EDGE_RAISED turns {0, 0, 20, 20} into {2, 2, 18, 18}.
    if (flags & BF_ADJUST) {
        rect->Left += dev.Left - start.Left;
        rect->Top += dev.Top - start.Top;
        rect->Right += dev.Right - start.Right;
        rect->Bottom += dev.Bottom - start.Bottom;
    }
    return true;
}

BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state) {
    TDcObj* d = FindDc(dc);
    // Other types, DFC_MENU among them, are refused before anything is logged or drawn.
    if (!d || !rect || (type != DFC_SCROLL && type != DFC_BUTTON && type != DFC_CAPTION))
        return false;
    TDrawRecord rec;
    rec.Kind = TDrawKind::FrameControl;
    rec.Rect = *rect;
    rec.Flags = (type << 16) | (state & 0xFFFF);
    Log(d, std::move(rec));
    RECT dev = ToDevice(d, *rect);
    bool pushed = state & DFCS_PUSHED, flat = state & DFCS_FLAT;
    // The low byte of state holds the kind and the higher bits the modifiers. DFCS_BUTTONCHECK is
    // 0, so it has to be compared with the masked byte and cannot be tested as a bit.
    if (type == DFC_BUTTON && (state & 0xFF) == DFCS_BUTTONCHECK) {
        RECT box = dev;
        EdgeDevice(d, box, EDGE_SUNKEN, BF_RECT | (flat ? BF_FLAT : 0));
        Span(d, box, GetSysColor((state & DFCS_INACTIVE) || pushed ? COLOR_BTNFACE : COLOR_WINDOW));
        if (state & DFCS_CHECKED) {
            // A check mark of three-pixel-thick strokes, in the window text colour.
            COLORREF c = GetSysColor(state & DFCS_INACTIVE ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT);
            int x = box.Left + (box.Width() - 7) / 2, y = box.Top + (box.Height() - 7) / 2;
            for (int i = 0; i < 7; ++i) {
                // The tops of the seven columns lie at y + 2, 3, 4, 3, 2, 1, 0: a short stroke
                // down, then a longer one up. With three pixels per column the mark fills exactly
                // the 7 by 7 area centred above.
                int yy = i < 3 ? y + 2 + i : y + 4 - (i - 2);
                Span(d, RECT{x + i, yy, x + i + 1, yy + 3}, c);
            }
        }
        return true;
    }
    if (flat && pushed) {
        RECT inner = dev;
        EdgeDevice(d, inner, BDR_SUNKENOUTER, BF_RECT | BF_FLAT | BF_MIDDLE);
    } else if (pushed) {
        RECT inner = dev;
        // BF_FLAT paints the outer ring in the shadow colour and the inner ring in the face
        // colour, so a pushed button shows a single dark line instead of a sunken edge.
        EdgeDevice(d, inner, EDGE_SUNKEN, BF_RECT | BF_FLAT | BF_MIDDLE);
    } else {
        RECT inner = dev;
        EdgeDevice(d, inner, EDGE_RAISED, BF_RECT | BF_MIDDLE | (flat ? BF_FLAT : 0));
    }
    if (type == DFC_CAPTION) {
        // The classic glyphs, centred, one pixel down-right when pushed; an inactive one is
        // grey over its highlight.
        RECT a = dev;
        if (pushed) {
            ++a.Left;
            ++a.Top;
            ++a.Right;
            ++a.Bottom;
        }
        auto glyph = [&](const RECT& g, COLORREF c) {
            int cx = (g.Left + g.Right) / 2, cy = (g.Top + g.Bottom) / 2;
            switch (state & 0xFF) {
                case DFCS_CAPTIONCLOSE:
                    // Two strokes two pixels wide, 8 by 7.
                    for (int i = 0; i < 7; ++i) {
                        // The strokes run in opposite directions and coincide at i = 3, the row at
                        // cy, where both cover cx - 1 and cx.
                        int y = cy - 3 + i;
                        Span(d, RECT{cx - 4 + i, y, cx - 2 + i, y + 1}, c);
                        Span(d, RECT{cx + 2 - i, y, cx + 4 - i, y + 1}, c);
                    }
                    break;
                case DFCS_CAPTIONMIN:
                    Span(d, RECT{cx - 4, cy + 2, cx + 2, cy + 4}, c);
                    break;
                case DFCS_CAPTIONMAX:
                    Span(d, RECT{cx - 5, cy - 4, cx + 4, cy - 2}, c);
                    Span(d, RECT{cx - 5, cy - 2, cx - 4, cy + 4}, c);
                    Span(d, RECT{cx + 3, cy - 2, cx + 4, cy + 4}, c);
                    Span(d, RECT{cx - 5, cy + 4, cx + 4, cy + 5}, c);
                    break;
                default:  // restore: two small windows
                    // The rear window is only a title bar and a right side; the front one is a
                    // complete 7 by 7 frame, lower and further left.
                    Span(d, RECT{cx - 3, cy - 5, cx + 4, cy - 3}, c);
                    Span(d, RECT{cx + 3, cy - 3, cx + 4, cy + 2}, c);
                    Span(d, RECT{cx - 5, cy - 2, cx + 2, cy}, c);
                    Span(d, RECT{cx - 5, cy, cx - 4, cy + 4}, c);
                    Span(d, RECT{cx + 1, cy, cx + 2, cy + 4}, c);
                    Span(d, RECT{cx - 5, cy + 4, cx + 2, cy + 5}, c);
                    break;
            }
        };
        // The highlight copy, one pixel down-right, has to be drawn first; in the other order it
        // would cover parts of the grey glyph.
        if (state & DFCS_INACTIVE) {
            glyph(RECT{a.Left + 1, a.Top + 1, a.Right + 1, a.Bottom + 1},
                  GetSysColor(COLOR_BTNHIGHLIGHT));
            glyph(a, GetSysColor(COLOR_BTNSHADOW));
        } else {
            glyph(a, GetSysColor(COLOR_BTNTEXT));
        }
    }
    if (type == DFC_SCROLL) {
        int kind = static_cast<int>(state & 0xFF);
        // Whatever is not up, left or right points down, which covers both DFCS_SCROLLDOWN and
        // DFCS_SCROLLCOMBOBOX.
        int dir = kind == DFCS_SCROLLUP      ? 0
                  : kind == DFCS_SCROLLLEFT  ? 2
                  : kind == DFCS_SCROLLRIGHT ? 3
                                             : 1;
        RECT a = dev;
        if (pushed) {
            ++a.Left;
            ++a.Top;
            ++a.Right;
            ++a.Bottom;
        }
        if (state & DFCS_INACTIVE) {
            RECT hl{a.Left + 1, a.Top + 1, a.Right + 1, a.Bottom + 1};
            Arrow(d, hl, dir, GetSysColor(COLOR_BTNHIGHLIGHT));
            Arrow(d, a, dir, GetSysColor(COLOR_BTNSHADOW));
        } else {
            Arrow(d, a, dir, GetSysColor(COLOR_BTNTEXT));
        }
    }
    return true;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
    TDcObj* d = FindDc(dc);
    if (!d || !rect) return false;
    TDrawRecord rec;
    rec.Kind = TDrawKind::FocusRect;
    rec.Rect = *rect;
    Log(d, std::move(rec));
    TBitmapObj* b = TargetOf(d);
    // A DC without pixels still counts as success, since the call has already been logged.
    if (!b) return true;
    RECT r = ToDevice(d, *rect);
    if (RectEmpty(r)) return true;
    auto clip = DeviceClip(d);
    // Sides share their corners, and in a rectangle one pixel wide or high opposite sides
    // coincide. Remembering the visited pixels keeps each from being inverted twice, which would
    // erase the dot.
    std::set<std::pair<int, int>> done;
    auto dot = [&](int x, int y) {
        // Only pixels with an even x + y are dotted. The pattern depends on device position alone,
        // so a second call with the same rectangle and origin hits the same pixels.
        if (((x + y) & 1) || !done.insert({x, y}).second) return;
        for (const RECT& c : clip)
            if (x >= c.Left && x < c.Right && y >= c.Top && y < c.Bottom) {
                b->Row(y)[x] ^= 0xFFFFFFu;
                return;
            }
    };
    for (int x = r.Left; x < r.Right; ++x) {
        dot(x, r.Top);
        dot(x, r.Bottom - 1);
    }
    for (int y = r.Top; y < r.Bottom; ++y) {
        dot(r.Left, y);
        dot(r.Right - 1, y);
    }
    return true;
}

namespace {
COLORREF VertexColor(const TRIVERTEX& v) {
    return RGB(static_cast<BYTE>(v.Red >> 8), static_cast<BYTE>(v.Green >> 8),
               static_cast<BYTE>(v.Blue >> 8));
}
}  // namespace

BOOL GradientFill(HDC dc, const TRIVERTEX* vertices, DWORD nVertices, const void* mesh, DWORD nMesh,
                  DWORD mode) {
    TDcObj* d = FindDc(dc);
    // GRADIENT_FILL_TRIANGLE is the highest known mode, so larger values are refused.
    if (!d || !vertices || !mesh || mode > GRADIENT_FILL_TRIANGLE) return false;
    if (mode == GRADIENT_FILL_TRIANGLE) {
        auto* tri = static_cast<const DWORD*>(mesh);
        for (DWORD m = 0; m < nMesh; ++m) {
            const DWORD* t = tri + m * 3;
            // A bad vertex index ends the call with false, but triangles already handled stay
            // drawn and logged.
            if (t[0] >= nVertices || t[1] >= nVertices || t[2] >= nVertices) return false;
            const TRIVERTEX* v[3] = {&vertices[t[0]], &vertices[t[1]], &vertices[t[2]]};
            // The 16-bit channels are summed as int, averaged and then cut to their high byte:
            // reds of 0xFF00, 0 and 0 give 0x5500, hence 0x55.
            COLORREF avg =
                RGB(static_cast<BYTE>((v[0]->Red + v[1]->Red + v[2]->Red) / 3 >> 8),
                    static_cast<BYTE>((v[0]->Green + v[1]->Green + v[2]->Green) / 3 >> 8),
                    static_cast<BYTE>((v[0]->Blue + v[1]->Blue + v[2]->Blue) / 3 >> 8));
            POINT pts[3] = {{v[0]->x, v[0]->y}, {v[1]->x, v[1]->y}, {v[2]->x, v[2]->y}};
            HBRUSH br = CreateSolidBrush(avg);
            HGDIOBJ oldB = SelectObject(dc, br);
            HGDIOBJ oldP = SelectObject(dc, GetStockObject(NULL_PEN));
            {
                // Keeps Polygon's own entry out of the drawing log, so the triangle appears only
                // as the Gradient record below.
                TDrawLogMute mute;
                Polygon(dc, pts, 3);
            }
            // The old objects go back first, because DeleteObject refuses a brush that is still
            // selected.
            SelectObject(dc, oldP);
            SelectObject(dc, oldB);
            DeleteObject(br);
            TDrawRecord rec;
            rec.Kind = TDrawKind::Gradient;
            rec.Points.assign(pts, pts + 3);
            rec.Color = VertexColor(*v[0]);
            rec.Color2 = VertexColor(*v[2]);
            rec.Flags = mode;
            Log(d, std::move(rec));
        }
        return true;
    }
    auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
    TBitmapObj* b = TargetOf(d);
    for (DWORD m = 0; m < nMesh; ++m) {
        if (rects[m].UpperLeft >= nVertices || rects[m].LowerRight >= nVertices) return false;
        const TRIVERTEX& a = vertices[rects[m].UpperLeft];
        const TRIVERTEX& z = vertices[rects[m].LowerRight];
        RECT lr{std::min(a.x, z.x), std::min(a.y, z.y), std::max(a.x, z.x), std::max(a.y, z.y)};
        // The vertex with the smaller coordinate on the fill's axis gives the first colour.
        bool horiz = mode == GRADIENT_FILL_RECT_H;
        const TRIVERTEX& c1 = (horiz ? a.x <= z.x : a.y <= z.y) ? a : z;
        const TRIVERTEX& c2 = &c1 == &a ? z : a;
        TDrawRecord rec;
        rec.Kind = TDrawKind::Gradient;
        rec.Rect = lr;
        rec.Color = VertexColor(c1);
        rec.Color2 = VertexColor(c2);
        rec.Flags = mode;
        Log(d, std::move(rec));
        // Besides saving work, skipping empty rectangles keeps span from being zero in the
        // division below. The record has been logged by then.
        if (!b || RectEmpty(lr)) continue;
        RECT dev = ToDevice(d, lr);
        int span = horiz ? dev.Width() : dev.Height();
        auto chan = [&](int from, int to, int i) {
            // Interpolates in 16 bits and keeps the high byte. From 0 to 0xFF00 over 4 pixels the
            // values are 0, 63, 127 and 191, so the end colour itself is not reached. The 64-bit
            // product avoids overflow on wide spans.
            return static_cast<uint32_t>((from + static_cast<int64_t>(to - from) * i / span) >> 8) &
                   0xFF;
        };
        for (const RECT& c : DeviceClip(d)) {
            RECT i = Intersect(dev, c);
            for (int y = i.Top; y < i.Bottom; ++y)
                for (int x = i.Left; x < i.Right; ++x) {
                    // The distance is measured from the unclipped rectangle, so clipping hides
                    // part of the gradient without shifting it.
                    int k = horiz ? x - dev.Left : y - dev.Top;
                    // Pixels hold red in the high byte, the reverse of COLORREF, so the value is
                    // packed here and not with RGB.
                    uint32_t p = (chan(c1.Red, c2.Red, k) << 16) |
                                 (chan(c1.Green, c2.Green, k) << 8) | chan(c1.Blue, c2.Blue, k);
                    b->Row(y)[x] = b->Mono ? MonoOf(p) : p;
                }
        }
    }
    return true;
}

namespace {
std::mutex& ProcMutex() {
    // Allocated once and never freed, so it remains usable while other static objects are being
    // destroyed.
    static auto* m = new std::mutex;
    return *m;
}
// Callers hold ProcMutex while they use the set.
std::set<std::string>& Missing() {
    static auto* s = new std::set<std::string>;
    return *s;
}
}  // namespace

// The caller must cast the result back to the entry's exact signature, such as TAlphaBlendProc,
// before calling it.
void* GetImageLibraryProc(const char* name) {
    if (!name) return nullptr;
    std::lock_guard g(ProcMutex());
    if (Missing().count(name)) return nullptr;
    if (std::strcmp(name, "AlphaBlend") == 0) return reinterpret_cast<void*>(&AlphaBlend);
    if (std::strcmp(name, "GradientFill") == 0) return reinterpret_cast<void*>(&GradientFill);
    if (std::strcmp(name, "TransparentBlt") == 0) return reinterpret_cast<void*>(&TransparentBlt);
    return nullptr;
}

// Affects later lookups only; a pointer fetched earlier keeps working. Marking a name twice, or
// clearing one that was not marked, changes nothing.
void SetImageLibraryProcMissing(const char* name, bool missing) {
    if (!name) return;
    std::lock_guard g(ProcMutex());
    if (missing)
        Missing().insert(name);
    else
        Missing().erase(name);
}
