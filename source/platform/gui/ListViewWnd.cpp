/*
 * Implements a list view window class: columns under a header in report view, otherwise one column
 * as wide as the client area. The state of each window sits in a map under its handle;
 * ListViewProc makes the entry when first needed and erases it at WM_NCDESTROY. Messages change
 * that state and invalidate the window, and WM_PAINT draws it through Paint. Item text and images
 * may be asked from the parent, which is also told of state changes, so it can send messages back
 * while a helper runs; code after such a call therefore often looks the state up again.
 */
#include "platform/gui/ListViewWnd.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/gui/ComCtrls.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/WindowDC.h"
#include "platform/os/MessageLoop.h"
#include "platform/rtl/Locale.h"

namespace {

// Size in bytes of the buffer offered to the parent for item text, and the most that is taken from
// its answer.
constexpr int kTextMax = 260;

// One row. State holds the LVIS_ bits, with the state image number in bits 12 to 15, where 2 means
// checked. Image is -1 for none or I_IMAGECALLBACK to ask the parent.
struct TLVItem {
    UINT State = 0;
    LPARAM Param = 0;
    bool TextCallback = false;
    std::string Text;
    int Image = 0;
};

// The defaults apply to whatever an LVM_INSERTCOLUMN mask leaves out.
struct TLVColumn {
    int Fmt = LVCFMT_LEFT;
    int Width = 50;
    std::string Text;
};

// Everything kept for one window. The font and image lists are borrowed handles: they are stored
// and handed back, and erasing the state does not free them.
struct TLVState {
    std::vector<TLVItem> Items;
    std::vector<TLVColumn> Columns;
    DWORD ExStyle = 0;
    int Top = 0;      // the first visible row
    int ScrollX = 0;  // the horizontal offset in pixels
    HFONT Font = nullptr;
    // 0xFFFFFFFF means no colour was set; Or then puts a system colour in its place.
    COLORREF Back = 0xFFFFFFFF, Text = 0xFFFFFFFF, TextBack = 0xFFFFFFFF;
    HIMAGELIST Images[3] = {};
    std::string Search;
    bool Redraw = true;
};

// A map keeps its elements in place when others are added, so a reference to one window's state
// holds until that entry is erased. References into its Items or Columns do not survive an
// insertion or removal there.
std::map<HWND, TLVState>& States() {
    static std::map<HWND, TLVState> m;
    return m;
}

DWORD Style(HWND w) {
    return DWORD(GetWindowLongPtr(w, GWL_STYLE));
}
bool Report(HWND w) {
    return (Style(w) & LVS_TYPEMASK) == LVS_REPORT;
}

HFONT FontOf(const TLVState& s) {
    return s.Font ? s.Font : HFONT(GetStockObject(DEFAULT_GUI_FONT));
}

// Font height plus 2, or the small image height plus 1 if that is more: a 13 pixel font gives 15,
// and 16 pixel images raise it to 17. It is measured on each call, so a new font or image list
// takes effect at once.
int RowHeight(const TLVState& s) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontOf(s));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    int h = tm.tmHeight + 2;
    int cx = 0, cy = 0;
    if (s.Images[LVSIL_SMALL] && ImageList_GetIconSize(s.Images[LVSIL_SMALL], &cx, &cy))
        h = std::max(h, cy + 1);
    return h;
}

int HeaderHeight(HWND w, const TLVState& s) {
    // Zero outside report view or with LVS_NOCOLUMNHEADER, so callers can add it without asking
    // which view is on.
    return Report(w) && !(Style(w) & LVS_NOCOLUMNHEADER) ? RowHeight(s) + 4 : 0;
}

int TextWidth(const TLVState& s, const std::string& t) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontOf(s));
    SIZE sz{};
    GetTextExtentPoint32(dc, t.data(), int(t.size()), &sz);
    SelectObject(dc, old);
    DeleteDC(dc);
    return sz.cx;
}

int ClientHeight(HWND w) {
    RECT r;
    ::GetClientRect(w, &r);
    return r.Bottom - r.Top;
}
int ClientWidth(HWND w) {
    RECT r;
    ::GetClientRect(w, &r);
    return r.Right - r.Left;
}

int PerPage(HWND w, const TLVState& s) {
    // Counts whole rows only: a client height of 200 less a header of 19 leaves 181, which holds
    // 12 rows of 15.
    return std::max(0, (ClientHeight(w) - HeaderHeight(w, s)) / RowHeight(s));
}

int RowsWidth(HWND w, const TLVState& s) {
    if (!Report(w)) return ClientWidth(w);
    int x = 0;
    for (const TLVColumn& c : s.Columns) x += c.Width;
    return x;
}

// Gives client coordinates after scrolling. With the header 19 high, rows of 15 and Top 5, row 7
// starts at 19 + 2 * 15 = 49; a row above Top gets a y less than the header's height.
RECT ItemRect(HWND w, const TLVState& s, int i) {
    int rh = RowHeight(s), y = HeaderHeight(w, s) + (i - s.Top) * rh;
    return RECT{-s.ScrollX, y, RowsWidth(w, s) - s.ScrollX, y + rh};
}

void Repaint(HWND w, const TLVState& s) {
    // While redrawing is off nothing is invalidated; WM_SETREDRAW invalidates the whole window
    // when it is turned on again.
    if (s.Redraw) InvalidateRect(w, nullptr, true);
}

// SendMessage returns only after the parent has handled the notice, so callers can read an answer
// from the structure that h begins.
void SendNotify(HWND w, NMHDR& h, UINT code) {
    h.hwndFrom = w;
    h.idFrom = uintptr_t(GetWindowLongPtr(w, GWL_ID));
    h.code = code;
    if (HWND p = GetParent(w)) SendMessage(p, WM_NOTIFY, WPARAM(h.idFrom), LPARAM(&h));
}

// The text of an item's column, asked back from the parent for a callback item.
std::string ItemText(HWND w, int i, int sub) {
    auto& st = States();
    // Uses find instead of the index operator, so asking about an unknown window adds no entry.
    auto it = st.find(w);
    if (it == st.end() || i < 0 || i >= int(it->second.Items.size())) return {};
    // An item with its own text has it in column 0; its other columns read as empty. Callback
    // items ask the parent for each column.
    if (!it->second.Items[size_t(i)].TextCallback)
        return sub == 0 ? it->second.Items[size_t(i)].Text : "";
    char buf[kTextMax] = {};
    NMLVDISPINFO d{};
    d.item.mask = LVIF_TEXT;
    d.item.iItem = i;
    d.item.iSubItem = sub;
    d.item.pszText = buf;
    d.item.cchTextMax = kTextMax;
    d.item.lParam = it->second.Items[size_t(i)].Param;
    SendNotify(w, d.hdr, LVN_GETDISPINFO);
    // The parent may fill buf or point pszText at storage of its own, so the answer is read
    // through the pointer. The length is bounded in case there is no terminator.
    if (!d.item.pszText) return {};
    return std::string(d.item.pszText, strnlen(d.item.pszText, kTextMax));
}

int ItemImage(HWND w, int i) {
    auto& st = States();
    auto it = st.find(w);
    if (it == st.end() || i < 0 || i >= int(it->second.Items.size())) return -1;
    const TLVItem& item = it->second.Items[size_t(i)];
    if (item.Image != I_IMAGECALLBACK) return item.Image;
    NMLVDISPINFO d{};
    d.item.mask = LVIF_IMAGE;
    d.item.iItem = i;
    // Image 0 is the result when the parent does not fill in an answer.
    d.item.iImage = 0;
    d.item.lParam = item.Param;
    SendNotify(w, d.hdr, LVN_GETDISPINFO);
    return d.item.iImage;
}

// Sets the state bits of mask on item i to those of state, telling the parent of the change.
// The state object may move while the parent handles the notice, so it is looked up again.
void SetState(HWND w, int i, UINT state, UINT mask) {
    auto* s = &States()[w];
    if (i < 0 || i >= int(s->Items.size())) return;
    // Bits outside mask keep their value: old 1 (focused) with state 2 and mask 2 (selected) gives
    // 3.
    UINT old = s->Items[size_t(i)].State, now = (old & ~mask) | (state & mask);
    // Without this test the loops that clear every other row would send the parent a notice for
    // rows that did not change.
    if (old == now) return;
    // Stored before the notice goes out, so a parent that queries the item from its handler gets
    // the new state.
    s->Items[size_t(i)].State = now;
    Repaint(w, *s);
    NMLISTVIEW n{};
    n.iItem = i;
    n.uChanged = LVIF_STATE;
    n.uOldState = old;
    n.uNewState = now;
    n.lParam = s->Items[size_t(i)].Param;
    SendNotify(w, n.hdr, LVN_ITEMCHANGED);
}

// Applies a state change under the list's selection rules, where SetState only changes one item.
// Index -1 means every item and skips those rules.
void SetItemState(HWND w, int i, UINT state, UINT mask) {
    auto& s = States()[w];
    // The count is taken once, before any notices; SetState checks the index again, so rows the
    // parent deletes meanwhile are passed over.
    int n = int(s.Items.size());
    if (i == -1) {
        for (int k = 0; k < n; ++k) SetState(w, k, state, mask);
        return;
    }
    if (i < 0 || i >= n) return;
    // One focused item; one selected item in a single selection.
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
        for (int k = 0; k < n; ++k)
            if (k != i) SetState(w, k, 0, LVIS_FOCUSED);
    // The other rows are cleared before item i is set, so the parent hears of the deselection
    // first.
    if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && (Style(w) & LVS_SINGLESEL))
        for (int k = 0; k < n; ++k)
            if (k != i) SetState(w, k, 0, LVIS_SELECTED);
    SetState(w, i, state, mask);
}

// Finds the first item after start that has all the requested states, or -1. A start of -1
// searches from the first item, and without flags the next item matches.
int NextItem(HWND w, int start, UINT flags) {
    auto& s = States()[w];
    for (int k = std::max(start + 1, 0); k < int(s.Items.size()); ++k) {
        UINT st = s.Items[size_t(k)].State;
        if ((flags & LVNI_FOCUSED) && !(st & LVIS_FOCUSED)) continue;
        if ((flags & LVNI_SELECTED) && !(st & LVIS_SELECTED)) continue;
        return k;
    }
    return -1;
}

void ClampScroll(HWND w, TLVState& s) {
    // 100 rows with 12 to a page allow a Top of at most 88. Counting a page as at least one row
    // keeps Top on an existing row in a very low window.
    int maxTop = std::max(0, int(s.Items.size()) - std::max(PerPage(w, s), 1));
    s.Top = std::clamp(s.Top, 0, maxTop);
    s.ScrollX = std::clamp(s.ScrollX, 0, std::max(0, RowsWidth(w, s) - ClientWidth(w)));
}

// Scrolls no further than needed: with Top 0 and 12 rows to a page, row 20 makes Top 9 and becomes
// the last whole row.
void EnsureVisible(HWND w, int i) {
    auto& s = States()[w];
    int page = std::max(PerPage(w, s), 1);
    if (i < s.Top)
        s.Top = i;
    else if (i >= s.Top + page)
        s.Top = i - page + 1;
    ClampScroll(w, s);
    Repaint(w, s);
}

// Focuses and selects item i alone (the keyboard's and a plain click's move).
void MoveTo(HWND w, int i) {
    auto& s = States()[w];
    if (i < 0 || i >= int(s.Items.size())) return;
    // Clears the others in multiple selection too, which SetItemState does only for LVS_SINGLESEL.
    // The size is read on each pass because the notices let the parent change the items.
    for (int k = 0; k < int(s.Items.size()); ++k)
        if (k != i) SetState(w, k, 0, LVIS_SELECTED);
    SetItemState(w, i, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    EnsureVisible(w, i);
}

int HitItem(HWND w, POINT p) {
    auto& s = States()[w];
    // A row scrolled up can have a rectangle behind the header, so points over the header are
    // ruled out first.
    if (p.Y < HeaderHeight(w, s)) return -1;
    for (int i = s.Top; i < int(s.Items.size()); ++i) {
        RECT r = ItemRect(w, s, i);
        if (r.Top > p.Y) break;
        // A row can be hit across the whole client width, even to the right of its last column.
        if (p.Y < r.Bottom && p.X >= r.Left && p.X < std::max<int>(r.Right, ClientWidth(w)))
            return i;
    }
    return -1;
}

// Walks the columns from the scrolled left edge, as Paint does. Without a header its height is 0,
// so the answer is -1. Each column owns its left edge but not its right one, so a column of width
// 0 cannot be hit.
int HitColumn(HWND w, POINT p) {
    auto& s = States()[w];
    if (p.Y < 0 || p.Y >= HeaderHeight(w, s)) return -1;
    int x = -s.ScrollX;
    for (size_t c = 0; c < s.Columns.size(); ++c) {
        if (p.X >= x && p.X < x + s.Columns[c].Width) return int(c);
        x += s.Columns[c].Width;
    }
    return -1;
}

COLORREF Or(COLORREF c, int sys) {
    return c == 0xFFFFFFFF ? GetSysColor(sys) : c;
}

void FillR(HDC dc, RECT r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// Draws the background, then the header, then the visible rows. ItemText and ItemImage may call
// the parent between drawing steps, so the row loop looks up the state and the item count again.
void Paint(HWND w, HDC dc) {
    auto& s = States()[w];
    RECT all;
    ::GetClientRect(w, &all);
    FillR(dc, all, Or(s.Back, COLOR_WINDOW));
    HGDIOBJ oldFont = SelectObject(dc, FontOf(s));
    SetBkMode(dc, TRANSPARENT);
    bool report = Report(w);
    int hh = HeaderHeight(w, s);
    if (hh) {
        int x = -s.ScrollX;
        for (const TLVColumn& c : s.Columns) {
            RECT r{x, 0, x + c.Width, hh};
            FillR(dc, r, GetSysColor(COLOR_BTNFACE));
            DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
            RECT t{x + 4, 0, x + c.Width - 4, hh};
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            DrawText(dc, c.Text.data(), int(c.Text.size()), &t,
                     UINT(c.Fmt == LVCFMT_RIGHT    ? DT_RIGHT
                          : c.Fmt == LVCFMT_CENTER ? DT_CENTER
                                                   : DT_LEFT) |
                         DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
            x += c.Width;
        }
    }
    bool focused = GetFocus() == w;
    // One row more than fits whole, so that a row cut off by the bottom edge is drawn as well.
    int page = PerPage(w, s) + 1;
    for (int i = s.Top; i < int(States()[w].Items.size()) && i < s.Top + page; ++i) {
        TLVState& cur = States()[w];
        RECT r = ItemRect(w, cur, i);
        UINT st = cur.Items[size_t(i)].State;
        // Without focus the selection shows only under LVS_SHOWSELALWAYS, and then in the button
        // face colour.
        bool sel = (st & LVIS_SELECTED) && (focused || (Style(w) & LVS_SHOWSELALWAYS));
        if (sel) {
            RECT hr = r;
            // Without full row selection the highlight covers only the first column: with columns
            // of 100 and 80 it is 100 wide, not 180.
            if (!report || !(cur.ExStyle & LVS_EX_FULLROWSELECT))
                hr.Right = std::min<int>(
                    hr.Right, hr.Left + (report && !cur.Columns.empty() ? cur.Columns[0].Width
                                                                        : ClientWidth(w)));
            FillR(dc, hr, GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        }
        int x = r.Left + 2;
        if (cur.ExStyle & LVS_EX_CHECKBOXES) {
            // A square two pixels smaller than the row: 13 by 13 in a row of 15.
            RECT cb{x, r.Top + 1, x + r.Bottom - r.Top - 2, r.Bottom - 1};
            // State 0x2000 shifted right by 12 is 2, a checked box. 0x1000 gives 1, and that draws
            // an empty box, as does 0.
            DrawFrameControl(
                dc, &cb, DFC_BUTTON,
                DFCS_BUTTONCHECK | (((st & LVIS_STATEIMAGEMASK) >> 12) == 2 ? DFCS_CHECKED : 0));
            x = cb.Right + 2;
        }
        HIMAGELIST il = cur.Images[LVSIL_SMALL];
        if (il) {
            int img = ItemImage(w, i);
            if (img >= 0 && img < ImageList_GetImageCount(il))
                ImageList_Draw(il, img, dc, x, r.Top, ILD_TRANSPARENT);
            // The space is taken even when the row has no image to draw, so the texts of all rows
            // line up.
            int cx = 0, cy = 0;
            ImageList_GetIconSize(il, &cx, &cy);
            x += cx + 2;
        }
        int cols = report ? int(States()[w].Columns.size()) : 1;
        int cx0 = r.Left;
        for (int c = 0; c < cols; ++c) {
            int cw = report ? States()[w].Columns[size_t(c)].Width : ClientWidth(w);
            int fmt = report ? States()[w].Columns[size_t(c)].Fmt : LVCFMT_LEFT;
            std::string text = ItemText(w, i, c);
            // Column 0 starts after the check box and image; the others start 4 pixels inside
            // their own left edge.
            RECT t{c == 0 ? x : cx0 + 4, r.Top, cx0 + cw - 4, r.Bottom};
            // Highlighted text goes only where the focused highlight was painted; an unfocused
            // selection keeps the normal text colour.
            SetTextColor(dc,
                         sel && focused && (c == 0 || (States()[w].ExStyle & LVS_EX_FULLROWSELECT))
                             ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                             : Or(States()[w].Text, COLOR_WINDOWTEXT));
            // DT_NOPREFIX draws an ampersand in an item's text as it is, instead of underlining
            // the next letter.
            DrawText(dc, text.data(), int(text.size()), &t,
                     UINT(fmt == LVCFMT_RIGHT    ? DT_RIGHT
                          : fmt == LVCFMT_CENTER ? DT_CENTER
                                                 : DT_LEFT) |
                         DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
            cx0 += cw;
        }
        if (report && (States()[w].ExStyle & LVS_EX_GRIDLINES)) {
            HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
            HGDIOBJ op = SelectObject(dc, pen);
            MoveToEx(dc, r.Left, r.Bottom - 1, nullptr);
            LineTo(dc, r.Right, r.Bottom - 1);
            // The pen has to be out of the DC before it can be deleted.
            SelectObject(dc, op);
            DeleteObject(pen);
        }
    }
    // The DC belongs to the caller and the font is borrowed, so the DC gets its earlier font back.
    SelectObject(dc, oldFont);
}

// Width that fits the header's text, or else the widest item text in the column, with 12 pixels to
// spare. Measuring items sends the parent one request per callback item, and a list without items
// gives 0.
int AutoWidth(HWND w, TLVState& s, int col, bool header) {
    int best =
        header && col < int(s.Columns.size()) ? TextWidth(s, s.Columns[size_t(col)].Text) + 12 : 0;
    if (!header)
        for (int i = 0; i < int(States()[w].Items.size()); ++i)
            best = std::max(best, TextWidth(States()[w], ItemText(w, i, col)) + 12);
    return best;
}

LRESULT ListViewProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // The first message a window gets creates its entry here with the default values.
    TLVState& s = States()[w];
    switch (msg) {
        case WM_NCDESTROY:
            // s refers to the erased entry from here on, so only the arguments are used
            // afterwards.
            States().erase(w);
            return DefWindowProc(w, msg, wp, lp);
        case WM_PAINT: {
            PAINTSTRUCT ps{};
            // A DC passed in wParam is drawn to directly, even with redrawing off. BeginPaint and
            // EndPaint are left out then, as they deal with the window's own update region.
            HDC given = reinterpret_cast<HDC>(wp);
            HDC dc = given ? given : BeginPaint(w, &ps);
            // With redrawing off BeginPaint still runs and validates the window; otherwise
            // WM_PAINT would keep coming.
            if (s.Redraw || given) Paint(w, dc);
            if (!given) EndPaint(w, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // Paint fills the whole client area itself, so erasing first would only add flicker.
            return 1;
        case WM_SETREDRAW:
            s.Redraw = wp != 0;
            if (s.Redraw) InvalidateRect(w, nullptr, true);
            return 0;
        case WM_SETFONT:
            s.Font = reinterpret_cast<HFONT>(wp);
            if (lp) InvalidateRect(w, nullptr, true);
            return 0;
        case WM_GETFONT:
            return LRESULT(s.Font);
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        // The colour of the selection, and whether it shows at all, depends on the focus.
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(w, nullptr, true);
            return DefWindowProc(w, msg, wp, lp);
        case WM_SIZE:
            // A larger window shows more rows and columns, which lowers the furthest allowed
            // scroll position.
            ClampScroll(w, s);
            return DefWindowProc(w, msg, wp, lp);
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN: {
            POINT p = LParamToPoint(lp);
            if (GetFocus() != w) SetFocus(w);
            int col = HitColumn(w, p);
            // A press on the header never reaches the items below. Only a single left press is
            // reported, with iItem -1 and the column in iSubItem.
            if (col >= 0) {
                if (msg == WM_LBUTTONDOWN && !(Style(w) & LVS_NOSORTHEADER)) {
                    NMLISTVIEW n{};
                    n.iItem = -1;
                    n.iSubItem = col;
                    SendNotify(w, n.hdr, LVN_COLUMNCLICK);
                }
                return 0;
            }
            int i = HitItem(w, p);
            bool ctrl = wp & MK_CONTROL, shift = wp & MK_SHIFT;
            bool multi = !(Style(w) & LVS_SINGLESEL);
            if (i < 0) {
                // A left press on empty space deselects everything unless Ctrl is held; the
                // focused item stays as it is.
                if (!ctrl && msg != WM_RBUTTONDOWN) SetItemState(w, -1, 0, LVIS_SELECTED);
            } else if (msg == WM_RBUTTONDOWN) {
                // A right press on a selected row leaves the selection alone, so a menu can apply
                // to all selected rows.
                if (!(States()[w].Items[size_t(i)].State & LVIS_SELECTED)) MoveTo(w, i);
            } else if (multi && ctrl) {
                // Ctrl switches this row only. Both bits are in the mask, so leaving LVIS_SELECTED
                // out of the state clears it.
                UINT st = States()[w].Items[size_t(i)].State;
                SetItemState(w, i, LVIS_FOCUSED | (st & LVIS_SELECTED ? 0 : LVIS_SELECTED),
                             LVIS_FOCUSED | LVIS_SELECTED);
            } else if (multi && shift) {
                // Shift selects the span from the focused row to the clicked one and clears the
                // rest: focus on 3 and a click on 7 selects 3 to 7. Without a focused row the span
                // starts at row 0.
                int from = std::max(NextItem(w, -1, LVNI_FOCUSED), 0);
                int a = std::min(from, i), b = std::max(from, i);
                for (int k = 0; k < int(States()[w].Items.size()); ++k)
                    SetState(w, k, k >= a && k <= b ? LVIS_SELECTED : 0, LVIS_SELECTED);
                SetItemState(w, i, LVIS_FOCUSED, LVIS_FOCUSED);
            } else {
                // The check box zone is as wide as a row is high. State image 2 becomes 1 and any
                // other value becomes 2, so a row that never had one is checked by its first
                // click. A double click takes this path as well.
                if ((States()[w].ExStyle & LVS_EX_CHECKBOXES) &&
                    p.X < ItemRect(w, States()[w], i).Left + RowHeight(States()[w])) {
                    UINT st = States()[w].Items[size_t(i)].State;
                    UINT img = (st & LVIS_STATEIMAGEMASK) >> 12 == 2 ? 1 : 2;
                    SetState(w, i, img << 12, LVIS_STATEIMAGEMASK);
                }
                MoveTo(w, i);
            }
            // Sent after the selection and check changes, so the parent's handler reads the final
            // state. iItem is -1 for a click on empty space.
            NMITEMACTIVATE a{};
            a.iItem = i;
            a.ptAction = p;
            SendNotify(w, a.hdr,
                       msg == WM_RBUTTONDOWN     ? NM_RCLICK
                       : msg == WM_LBUTTONDBLCLK ? NM_DBLCLK
                                                 : NM_CLICK);
            return 0;
        }
        case WM_KEYDOWN: {
            int n = int(s.Items.size());
            if (!n) return 0;
            int f = NextItem(w, -1, LVNI_FOCUSED), page = std::max(PerPage(w, s), 1);
            // The targets may run past either end and are brought back by the clamp below: with 10
            // rows and 12 to a page, Page Down from row 3 gives 15 and then 9. With nothing
            // focused f is -1, so Down goes to row 0.
            int to = f;
            switch (wp) {
                case VK_UP:
                    to = f < 0 ? 0 : f - 1;
                    break;
                case VK_DOWN:
                    to = f + 1;
                    break;
                case VK_HOME:
                    to = 0;
                    break;
                case VK_END:
                    to = n - 1;
                    break;
                case VK_PRIOR:
                    to = f - page;
                    break;
                case VK_NEXT:
                    to = f + page;
                    break;
                case VK_SPACE:
                    // Adds the focused row to the selection without moving or clearing others,
                    // unless the list is single selection.
                    if (f >= 0) SetItemState(w, f, LVIS_SELECTED, LVIS_SELECTED);
                    return 0;
                default:
                    return 0;
            }
            MoveTo(w, std::clamp(to, 0, n - 1));
            return 0;
        }
        case WM_CHAR: {
            unsigned char ch = static_cast<unsigned char>(wp);
            // Control characters such as Enter, Tab and Backspace are not added to the search
            // text.
            if (ch < ' ') return 0;
            if (int(s.Search.size()) < kListViewSearchMax) s.Search.push_back(char(ch));
            int n = int(s.Items.size());
            int f = std::max(NextItem(w, -1, LVNI_FOCUSED), 0);
            for (int k = 0; k < n; ++k) {
                // Starts at the focused row itself and wraps around: with 5 rows and focus on 3
                // the order is 3, 4, 0, 1, 2.
                int i = (f + k) % n;
                std::string t = ItemText(w, i, 0);
                // The length test comes first because the comparison reads as many characters of t
                // as the search text has.
                if (t.size() >= States()[w].Search.size() &&
                    CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, t.data(),
                                   int(States()[w].Search.size()), States()[w].Search.data(),
                                   int(States()[w].Search.size())) == CSTR_EQUAL) {
                    MoveTo(w, i);
                    break;
                }
            }
            return 0;
        }
        case LVM_SETBKCOLOR:
            s.Back = COLORREF(lp);
            Repaint(w, s);
            return 1;
        case LVM_SETTEXTCOLOR:
            s.Text = COLORREF(lp);
            Repaint(w, s);
            return 1;
        case LVM_SETTEXTBKCOLOR:
            s.TextBack = COLORREF(lp);
            return 1;
        case LVM_GETIMAGELIST:
            return wp < 3 ? LRESULT(s.Images[wp]) : 0;
        case LVM_SETIMAGELIST: {
            if (wp >= 3) return 0;
            HIMAGELIST old = s.Images[wp];
            s.Images[wp] = reinterpret_cast<HIMAGELIST>(lp);
            Repaint(w, s);
            // The previous list goes back to the caller, who decides what becomes of it.
            return LRESULT(old);
        }
        case LVM_GETITEMCOUNT:
            return LRESULT(s.Items.size());
        case LVM_SETITEMCOUNT:
            // Items are inserted one by one; the count only reserves room.
            s.Items.reserve(
                size_t(std::max<intptr_t>(0, std::min<intptr_t>(intptr_t(wp), 1 << 20))));
            return 1;
        case LVM_INSERTITEM: {
            const LVITEM* it = reinterpret_cast<const LVITEM*>(lp);
            if (!it) return -1;
            TLVItem n;
            if (it->mask & LVIF_TEXT) {
                // LPSTR_TEXTCALLBACK is a marker value, not the address of a string, so it is
                // tested before any text is copied.
                n.TextCallback = it->pszText == LPSTR_TEXTCALLBACK;
                if (!n.TextCallback && it->pszText) n.Text = it->pszText;
            }
            n.Image = it->mask & LVIF_IMAGE ? it->iImage : -1;
            if (it->mask & LVIF_PARAM) n.Param = it->lParam;
            // The starting state is stored directly: no LVN_ITEMCHANGED is sent, and the single
            // selection rule is not applied.
            if (it->mask & LVIF_STATE) n.State = it->state & it->stateMask;
            // A position past the end appends: 99 in a list of 3 rows becomes 3, and that real
            // position is returned.
            int at = std::clamp(it->iItem, 0, int(s.Items.size()));
            s.Items.insert(s.Items.begin() + at, std::move(n));
            Repaint(w, s);
            return at;
        }
        case LVM_DELETEITEM: {
            int i = int(intptr_t(wp));
            if (i < 0 || i >= int(s.Items.size())) return 0;
            s.Items.erase(s.Items.begin() + i);
            // With fewer rows the old Top may lie beyond the new limit.
            ClampScroll(w, s);
            Repaint(w, s);
            return 1;
        }
        case LVM_DELETEALLITEMS:
            s.Items.clear();
            s.Top = 0;
            Repaint(w, s);
            return 1;
        case LVM_GETITEM: {
            LVITEM* it = reinterpret_cast<LVITEM*>(lp);
            if (!it || it->iItem < 0 || it->iItem >= int(s.Items.size())) return 0;
            // This refers into the vector, so its fields are read before ItemImage and ItemText,
            // which may call the parent.
            const TLVItem& item = s.Items[size_t(it->iItem)];
            if (it->mask & LVIF_STATE) it->state = item.State & it->stateMask;
            if (it->mask & LVIF_PARAM) it->lParam = item.Param;
            if (it->mask & LVIF_IMAGE) it->iImage = ItemImage(w, it->iItem);
            if ((it->mask & LVIF_TEXT) && it->pszText && it->cchTextMax > 0) {
                std::string t = ItemText(w, it->iItem, it->iSubItem);
                // cchTextMax counts the terminator: a buffer of 10 takes at most 9 characters and
                // the zero.
                size_t k = std::min(t.size(), size_t(it->cchTextMax - 1));
                memcpy(it->pszText, t.data(), k);
                it->pszText[k] = 0;
            }
            return 1;
        }
        case LVM_GETITEMTEXT: {
            LVITEM* it = reinterpret_cast<LVITEM*>(lp);
            if (!it || !it->pszText || it->cchTextMax <= 0) return 0;
            // The row comes from wParam and the column from iSubItem; the iItem field is not read
            // here.
            std::string t = ItemText(w, int(intptr_t(wp)), it->iSubItem);
            size_t k = std::min(t.size(), size_t(it->cchTextMax - 1));
            memcpy(it->pszText, t.data(), k);
            it->pszText[k] = 0;
            return LRESULT(k);
        }
        case LVM_SETITEMSTATE: {
            const LVITEM* it = reinterpret_cast<const LVITEM*>(lp);
            if (!it) return 0;
            // A wParam of -1 changes every item.
            SetItemState(w, int(intptr_t(wp)), it->state, it->stateMask);
            return 1;
        }
        case LVM_GETITEMSTATE: {
            int i = int(intptr_t(wp));
            if (i < 0 || i >= int(s.Items.size())) return 0;
            // lParam is the mask of state bits the caller wants to see.
            return s.Items[size_t(i)].State & UINT(lp);
        }
        case LVM_GETNEXTITEM:
            return NextItem(w, int(intptr_t(wp)), UINT(lp));
        case LVM_GETSELECTEDCOUNT: {
            int n = 0;
            for (const TLVItem& it : s.Items) n += (it.State & LVIS_SELECTED) ? 1 : 0;
            return n;
        }
        case LVM_GETITEMRECT: {
            RECT* r = reinterpret_cast<RECT*>(lp);
            int i = int(intptr_t(wp));
            if (!r || i < 0 || i >= int(s.Items.size())) return 0;
            *r = ItemRect(w, s, i);
            return 1;
        }
        case LVM_HITTEST: {
            LVHITTESTINFO* h = reinterpret_cast<LVHITTESTINFO*>(lp);
            if (!h) return -1;
            h->iItem = HitItem(w, h->pt);
            h->flags = h->iItem < 0 ? LVHT_NOWHERE : LVHT_ONITEM;
            return h->iItem;
        }
        case LVM_GETSTRINGWIDTH: {
            const char* t = reinterpret_cast<const char*>(lp);
            return t ? TextWidth(s, t) : 0;
        }
        case LVM_ENSUREVISIBLE:
            if (int(intptr_t(wp)) >= 0 && int(intptr_t(wp)) < int(s.Items.size()))
                EnsureVisible(w, int(intptr_t(wp)));
            return 1;
        case LVM_SCROLL: {
            int dx = int(intptr_t(wp)), dy = int(lp);
            int rh = RowHeight(s);
            s.ScrollX += dx;
            // Turns pixels into whole rows, rounding away from zero so that even a small scroll
            // moves one row: with rows of 15, 20 gives 2, 1 gives 1 and -20 gives -2. ClampScroll
            // then brings the sum into range.
            s.Top += dy >= 0 ? (dy + rh - 1) / rh : -((-dy + rh - 1) / rh);
            ClampScroll(w, s);
            Repaint(w, s);
            return 1;
        }
        case LVM_REDRAWITEMS:
            Repaint(w, s);
            return 1;
        case LVM_ARRANGE:
            Repaint(w, s);
            return 1;
        case LVM_GETEDITCONTROL:
            return 0;  // labels are not edited in place by this class
        case LVM_GETTOPINDEX:
            return s.Top;
        case LVM_GETCOUNTPERPAGE: {
            DWORD t = Style(w) & LVS_TYPEMASK;
            // Report and list views answer the rows that fit whole; the other views answer the
            // number of items.
            return t == LVS_REPORT || t == LVS_LIST ? PerPage(w, s) : LRESULT(s.Items.size());
        }
        case LVM_GETORIGIN: {
            POINT* p = reinterpret_cast<POINT*>(lp);
            if (!p) return 0;
            *p = POINT{s.ScrollX, s.Top * RowHeight(s)};
            return 1;
        }
        // The area of all rows relative to the client area. With a header of 19, rows of 15, Top 5
        // and 100 items it runs from 19 - 75 = -56 to 19 + 95 * 15 = 1444.
        case LVM_GETVIEWRECT: {
            RECT* r = reinterpret_cast<RECT*>(lp);
            if (!r) return 0;
            *r = RECT{-s.ScrollX, HeaderHeight(w, s) - s.Top * RowHeight(s),
                      RowsWidth(w, s) - s.ScrollX,
                      HeaderHeight(w, s) + (int(s.Items.size()) - s.Top) * RowHeight(s)};
            return 1;
        }
        case LVM_GETISEARCHSTRING: {
            char* out = reinterpret_cast<char*>(lp);
            // A null buffer asks for the length only; a real one needs room for that length plus
            // the terminator.
            if (out) {
                memcpy(out, s.Search.data(), s.Search.size());
                out[s.Search.size()] = 0;
            }
            return LRESULT(s.Search.size());
        }
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            // A wParam of 0 replaces the whole extended style; otherwise only the bits set in it
            // change.
            DWORD old = s.ExStyle, mask = wp ? DWORD(wp) : 0xFFFFFFFF;
            s.ExStyle = (old & ~mask) | (DWORD(lp) & mask);
            Repaint(w, s);
            return LRESULT(old);
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE:
            return LRESULT(s.ExStyle);
        case LVM_INSERTCOLUMN: {
            const LVCOLUMN* c = reinterpret_cast<const LVCOLUMN*>(lp);
            if (!c) return -1;
            TLVColumn n;
            if (c->mask & LVCF_FMT) n.Fmt = c->fmt;
            // Negative widths become 0, since the column positions are running sums of these
            // widths.
            if (c->mask & LVCF_WIDTH) n.Width = std::max(0, c->cx);
            if ((c->mask & LVCF_TEXT) && c->pszText) n.Text = c->pszText;
            int at = std::clamp(int(intptr_t(wp)), 0, int(s.Columns.size()));
            s.Columns.insert(s.Columns.begin() + at, std::move(n));
            Repaint(w, s);
            return at;
        }
        case LVM_DELETECOLUMN: {
            int i = int(intptr_t(wp));
            if (i < 0 || i >= int(s.Columns.size())) return 0;
            s.Columns.erase(s.Columns.begin() + i);
            Repaint(w, s);
            return 1;
        }
        case LVM_SETCOLUMN: {
            const LVCOLUMN* c = reinterpret_cast<const LVCOLUMN*>(lp);
            int i = int(intptr_t(wp));
            if (!c || i < 0 || i >= int(s.Columns.size())) return 0;
            TLVColumn& col = s.Columns[size_t(i)];
            if (c->mask & LVCF_FMT) col.Fmt = c->fmt;
            if (c->mask & LVCF_WIDTH) col.Width = std::max(0, c->cx);
            // Null text with LVCF_TEXT set clears the caption, while without the flag the caption
            // stays.
            if (c->mask & LVCF_TEXT) col.Text = c->pszText ? c->pszText : "";
            Repaint(w, s);
            return 1;
        }
        case LVM_GETCOLUMN: {
            LVCOLUMN* c = reinterpret_cast<LVCOLUMN*>(lp);
            int i = int(intptr_t(wp));
            if (!c || i < 0 || i >= int(s.Columns.size())) return 0;
            const TLVColumn& col = s.Columns[size_t(i)];
            if (c->mask & LVCF_FMT) c->fmt = col.Fmt;
            if (c->mask & LVCF_WIDTH) c->cx = col.Width;
            if ((c->mask & LVCF_TEXT) && c->pszText && c->cchTextMax > 0) {
                size_t k = std::min(col.Text.size(), size_t(c->cchTextMax - 1));
                memcpy(c->pszText, col.Text.data(), k);
                c->pszText[k] = 0;
            }
            return 1;
        }
        case LVM_GETCOLUMNWIDTH: {
            int i = int(intptr_t(wp));
            // Outside report view there is a single column, 0, as wide as the client area,
            // whatever columns are stored.
            if (!Report(w)) return i == 0 ? ClientWidth(w) : 0;
            return i >= 0 && i < int(s.Columns.size()) ? s.Columns[size_t(i)].Width : 0;
        }
        case LVM_SETCOLUMNWIDTH: {
            int i = int(intptr_t(wp)), cx = int(lp);
            if (i < 0 || i >= int(s.Columns.size())) return 0;
            // These two special values are negative, so they are picked out before the branch that
            // turns negative widths into 0.
            if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) {
                int auto_ = AutoWidth(w, s, i, cx == LVSCW_AUTOSIZE_USEHEADER);
                // AutoWidth may have called the parent for texts, so the state is looked up again.
                States()[w].Columns[size_t(i)].Width = auto_;
            } else {
                s.Columns[size_t(i)].Width = std::max(0, cx);
            }
            Repaint(w, States()[w]);
            return 1;
        }
        default:
            return DefWindowProc(w, msg, wp, lp);
    }
}

}  // namespace

// Registers the window class once; a later call finds it and returns. It has to run before a
// WC_LISTVIEW window is created.
void InitListViewClass() {
    WNDCLASS wc;
    if (GetClassInfo(nullptr, WC_LISTVIEW, &wc)) return;
    WNDCLASS n;
    // Without CS_DBLCLKS Windows sends a second plain button press instead of WM_LBUTTONDBLCLK,
    // and NM_DBLCLK would not be sent.
    n.style = CS_DBLCLKS;
    n.lpfnWndProc = &ListViewProc;
    n.lpszClassName = WC_LISTVIEW;
    RegisterClass(n);
}
