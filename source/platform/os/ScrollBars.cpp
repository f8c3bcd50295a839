// The scroll bars of windows (Window.h).
#include <algorithm>

#include "platform/os/MessageLoop.h"
#include "platform/os/Window.h"
#include "platform/os/WindowKernel.h"

using namespace zv_kernel;

namespace {

using TGuard = std::lock_guard<std::recursive_mutex>;

// The length in pixels of the arrow at each end of a bar; a bar without a page size also gets a
// thumb this long.
constexpr int kArrow = 16;

// Answers nullptr for a nil window and for a bar that is neither SB_HORZ nor SB_VERT, so callers
// test one result. The pointer leads into the window's record, so it is used only under the lock.
TScrollBar* Bar(TWindow* w, int bar) {
    if (!w) return nullptr;
    return bar == SB_HORZ ? &w->HBar : bar == SB_VERT ? &w->VBar : nullptr;
}

DWORD StyleOf(int bar) {
    return bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
}

// Adds or removes the bars' styles and lets the frame follow.
void SetBarStyle(HWND wnd, DWORD bits, bool show) {
    DWORD style = DWORD(GetWindowLongPtr(wnd, GWL_STYLE));
    DWORD next = show ? style | bits : style & ~bits;
    // Without a change no message goes out, so repeated SetScrollInfo calls do not recalculate the
    // frame.
    if (next == style) return;
    SetWindowLongPtr(wnd, GWL_STYLE, intptr_t(next));
    // The size stays, but SWP_FRAMECHANGED makes SetWindowPos work out the client area again, now
    // with or without the bar.
    SetWindowPos(wnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// A bar is needed while the page is shorter than the range: 0..99 holds 100 positions, so a page
// of 99 needs the bar and a page of 100 does not.
bool Needed(const TScrollBar& b) {
    return b.Max > b.Min && int64_t(b.Page) <= int64_t(b.Max) - b.Min;
}

// Settles the range, then the page, then the position, as each limit rests on the one before. With
// 0..99 and a page of 10 the last position is 99 - 9 = 90, so 95 becomes 90.
void Clamp(TScrollBar& b) {
    if (b.Max < b.Min) b.Max = b.Min;
    // The range may span the whole 32-bit integers, so it is counted wider.
    int64_t range = int64_t(b.Max) - b.Min + 1;
    b.Page = int(std::clamp<int64_t>(b.Page, 0, std::min<int64_t>(range, INT32_MAX)));
    int64_t top = int64_t(b.Max) - std::max(b.Page - 1, 0);
    b.Pos = int(std::clamp<int64_t>(b.Pos, b.Min, std::max<int64_t>(b.Min, top)));
}

}  // namespace

// Stores the fields that fMask names and returns the position after clamping, which may differ
// from nPos. 0 also stands for a refused call.
int SetScrollInfo(HWND wnd, int bar, const SCROLLINFO* info, BOOL) {
    if (!info || (bar != SB_HORZ && bar != SB_VERT)) return 0;
    bool show;
    int pos;
    {
        TGuard g(S().Lock);
        TScrollBar* b = Bar(Find(wnd), bar);
        if (!b) return 0;
        if (info->fMask & SIF_RANGE) {
            b->Min = info->nMin;
            b->Max = info->nMax;
        }
        // The page comes unsigned; capping it keeps a huge one from turning negative as an int.
        if (info->fMask & SIF_PAGE) b->Page = int(std::min<UINT>(info->nPage, UINT(INT32_MAX)));
        if (info->fMask & SIF_POS) b->Pos = info->nPos;
        Clamp(*b);
        b->Set = true;
        bool need = Needed(*b);
        // With SIF_DISABLENOSCROLL a bar with nothing to scroll stays in view but disabled;
        // otherwise it is hidden.
        show = need || (info->fMask & SIF_DISABLENOSCROLL);
        b->Disabled = !need;
        pos = b->Pos;
    }
    // Runs after the lock is released, as it sends messages. A change of position alone leaves the
    // style as it is, so a bar hidden by ShowScrollBar stays hidden.
    if (info->fMask & (SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL))
        SetBarStyle(wnd, StyleOf(bar), show);
    return pos;
}

BOOL GetScrollInfo(HWND wnd, int bar, SCROLLINFO* info) {
    if (!info) return false;
    TGuard g(S().Lock);
    TScrollBar* b = Bar(Find(wnd), bar);
    if (!b) return false;
    if (info->fMask & SIF_RANGE) {
        info->nMin = b->Min;
        info->nMax = b->Max;
    }
    if (info->fMask & SIF_PAGE) info->nPage = UINT(b->Page);
    if (info->fMask & SIF_POS) info->nPos = b->Pos;
    // Outside a drag the track position is the plain position.
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = b->Tracking ? b->TrackPos : b->Pos;
    return true;
}

BOOL ShowScrollBar(HWND wnd, int bar, BOOL show) {
    if (!IsWindow(wnd)) return false;
    DWORD bits = bar == SB_HORZ   ? WS_HSCROLL
                 : bar == SB_VERT ? WS_VSCROLL
                 : bar == SB_BOTH ? WS_HSCROLL | WS_VSCROLL
                                  : 0;
    if (!bits) return false;
    SetBarStyle(wnd, bits, show);
    return true;
}

int GetScrollPos(HWND wnd, int bar) {
    SCROLLINFO si;
    si.fMask = SIF_POS;
    return GetScrollInfo(wnd, bar, &si) ? si.nPos : 0;
}

int SetScrollPos(HWND wnd, int bar, int pos, BOOL redraw) {
    int old = GetScrollPos(wnd, bar);
    SCROLLINFO si;
    si.fMask = SIF_POS;
    si.nPos = pos;
    SetScrollInfo(wnd, bar, &si, redraw);
    return old;
}

BOOL GetScrollRange(HWND wnd, int bar, int* minPos, int* maxPos) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    if (!minPos || !maxPos || !GetScrollInfo(wnd, bar, &si)) return false;
    *minPos = si.nMin;
    *maxPos = si.nMax;
    return true;
}

BOOL SetScrollRange(HWND wnd, int bar, int minPos, int maxPos, BOOL redraw) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    si.nMin = minPos;
    si.nMax = maxPos;
    // Checked here because the 0 that SetScrollInfo returns may be a real position as well as a
    // failure.
    if (!IsWindow(wnd) || (bar != SB_HORZ && bar != SB_VERT)) return false;
    SetScrollInfo(wnd, bar, &si, redraw);
    return true;
}

void DragScrollThumb(HWND wnd, int bar, int pos) {
    UINT msg = bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
    {
        TGuard g(S().Lock);
        TScrollBar* b = Bar(Find(wnd), bar);
        if (!b) return;
        // While this is set, GetScrollInfo answers the full 32-bit track position; the messages
        // carry only its low 16 bits, so 70000 arrives there as 4464. Pos itself is left for the
        // window's handler to set.
        b->Tracking = true;
        int64_t top = int64_t(b->Max) - std::max(b->Page - 1, 0);
        b->TrackPos = int(std::clamp<int64_t>(pos, b->Min, std::max<int64_t>(b->Min, top)));
        pos = b->TrackPos;
    }
    SendMessage(wnd, msg, MAKEWPARAM(SB_THUMBTRACK, pos), 0);
    SendMessage(wnd, msg, MAKEWPARAM(SB_THUMBPOSITION, pos), 0);
    {
        // The bar is looked up again, since a handler may have destroyed the window.
        TGuard g(S().Lock);
        if (TScrollBar* b = Bar(Find(wnd), bar)) b->Tracking = false;
    }
    SendMessage(wnd, msg, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
}

namespace zv_kernel {

// WM_NCLBUTTONDOWN on a bar (DefWindowProc): the scroll code of the part under the point.
void ScrollBarPress(HWND wnd, LRESULT hit, TPoint screen) {
    int bar = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
    WORD code;
    {
        TGuard g(S().Lock);
        TWindow* w = Find(wnd);
        TScrollBar* b = Bar(w, bar);
        if (!b || b->Disabled) return;
        TPoint o = ClientOrigin(wnd);
        int clientW = w->Rect.Width() - w->Inset.Left - w->Inset.Right;
        int clientH = w->Rect.Height() - w->Inset.Top - w->Inset.Bottom;
        int len = bar == SB_VERT ? clientH : clientW;
        int at = bar == SB_VERT ? screen.Y - o.Y : screen.X - o.X;
        int track = std::max(0, len - 2 * kArrow);
        int64_t range = int64_t(b->Max) - b->Min + 1;
        // The thumb takes the page's share of the track, at least 8 pixels: a bar 232 long has a
        // track of 200, and a page of 25 in 0..99 gives 50.
        int thumb = b->Page > 0
                        ? std::max(8, int(int64_t(track) * b->Page / std::max<int64_t>(1, range)))
                        : kArrow;
        thumb = std::min(thumb, track);
        // The steps that Pos can take, here 100 - 25 = 75. At Pos 75 the thumb starts at 16 + 150
        // * 75 / 75 = 166 and ends at 216, where the arrow begins.
        int64_t span = std::max<int64_t>(1, range - std::max(b->Page, 1));
        int thumbAt = kArrow + int(int64_t(track - thumb) * (int64_t(b->Pos) - b->Min) / span);
        if (at < kArrow)
            code = SB_LINEUP;
        else if (at >= len - kArrow)
            code = SB_LINEDOWN;
        else if (at < thumbAt)
            code = SB_PAGEUP;
        else if (at >= thumbAt + thumb)
            code = SB_PAGEDOWN;
        else
            return;  // on the thumb: a drag, which only the user makes
    }
    UINT msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    SendMessage(wnd, msg, MAKEWPARAM(code, 0), 0);
    SendMessage(wnd, msg, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
}

}  // namespace zv_kernel
