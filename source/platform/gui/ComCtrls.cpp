/*
 * Implements the tooltip and up-down window classes in software and, on top of TWinControl, the
 * up-down, date picker, page, list, status bar and header controls. InitCommonControls registers
 * the two window classes; their procedures keep state per HWND in maps and talk to owners through
 * WM_NOTIFY and scroll messages. TCustomUpDown wraps the up-down class, while the other controls
 * paint themselves in PaintWindow. Their setters store a value and invalidate, and collection
 * items reach their control through Update. Owners can run code during a notification, so state is
 * often looked up again afterwards.
 */
#include "platform/gui/ComCtrls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "platform/gui/Forms.h"
#include "platform/gui/WindowDC.h"
#include "platform/os/Process.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// Takes a finished COLORREF and owns its brush just for the call; FillColor below is the variant
// for a TColor, which may name a system colour.
void Fill(HDC dc, const TRect& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    RECT rr = r;
    FillRect(dc, &rr, b);
    DeleteObject(b);
}

// The header is passed by address and sent synchronously, so it may live on the caller's stack.
// When it is the first member of a larger structure, as in ToolText, the receiver can cast the
// pointer back to the whole structure. A null or destroyed target is skipped.
void SendNotify(HWND to, NMHDR& hdr) {
    if (to && IsWindow(to))
        SendMessage(to, WM_NOTIFY, WPARAM(hdr.idFrom), LPARAM(reinterpret_cast<intptr_t>(&hdr)));
}

// ==== the tooltip control =============================================================

constexpr UINT_PTR kShowTimer = 1, kPopTimer = 2;
// The accepted values of cbSize: the whole structure, the one ending before lpReserved and the one
// ending before lParam. Callers built for a shorter structure are thus served, but fields past
// their cbSize must not be touched.
constexpr size_t kToolInfoSizes[] = {sizeof(TOOLINFO), offsetof(TOOLINFO, lpReserved),
                                     offsetof(TOOLINFO, lParam)};

// Guards the tool messages: a null pointer or an unknown size makes them return without reading
// further fields. The size check reads cbSize, so lParam must at least point to that field.
bool GoodToolInfo(const TOOLINFO* ti) {
    if (!ti) return false;
    for (size_t s : kToolInfoSizes)
        if (ti->cbSize == s) return true;
    return false;
}

// One registered tool. Owner and Id together are its key (see FindTool); with TTF_IDISHWND the Id
// is itself a window handle and Rect plays no part in hit testing. Callback means that Text is
// empty and the owner is asked each time the text is needed.
struct TTool {
    UINT Flags = 0;
    HWND Owner = nullptr;
    uintptr_t Id = 0;
    TRect Rect;
    AnsiString Text;
    bool Callback = false;
    LPARAM Param = 0;
    bool Tracking = false;
    TPoint TrackPos;
};

// The state behind one tooltip window. Current and Pending are indexes into Tools with -1 for
// none, so code that erases a tool must adjust both, as TTM_DELTOOL does.
struct TTipState {
    std::vector<TTool> Tools;
    bool Active = true;
    int Delays[4] = {500, 100, 5000, 500};  // automatic, reshow, auto-pop, initial
    // An entry of Delays counts only where its flag here is set; otherwise Delay derives the
    // value.
    bool DelaySet[4] = {false, false, false, false};
    COLORREF Back = 0, TextColor = 0;
    // -1 means no limit: the text is then not wrapped.
    int MaxWidth = -1;
    TRect Margin{0, 0, 0, 0};
    WPARAM TitleIcon = 0;
    AnsiString Title;
    int Current = -1;   // the tool whose tip shows
    int Pending = -1;   // the tool waiting for the initial delay
    TPoint PendingPos;  // the cursor when it started waiting
    DWORD LastPop = 0;
    bool EverShown = false;
    // The text as it was fetched when the tip was shown or last updated. Painting uses this copy,
    // so a repaint does not ask the owner again.
    AnsiString ShownText;
};

// An entry is made in WM_NCCREATE and erased in WM_NCDESTROY. TipOf therefore returns null once a
// tooltip is gone, and code that has just notified an owner uses this to learn whether its window
// survived.
std::map<HWND, std::unique_ptr<TTipState>>& Tips() {
    static std::map<HWND, std::unique_ptr<TTipState>> tips;
    return tips;
}

TTipState* TipOf(HWND wnd) {
    auto it = Tips().find(wnd);
    return it == Tips().end() ? nullptr : it->second.get();
}

// A delay set explicitly wins; the others follow the initial delay, which itself defaults to the
// double-click time. With 500 ms that gives 100 ms for reshow and 5000 ms for auto-pop. The
// argument indexes arrays of four, so callers must keep it between 0 and TTDT_INITIAL.
int Delay(const TTipState& t, WPARAM which) {
    if (t.DelaySet[which]) return t.Delays[which];
    int initial = t.DelaySet[TTDT_INITIAL] ? t.Delays[TTDT_INITIAL] : int(GetDoubleClickTime());
    switch (which) {
        case TTDT_INITIAL:
            return initial;
        case TTDT_AUTOPOP:
            return initial * 10;
        case TTDT_RESHOW:
            return initial / 5;
        default:
            return initial;
    }
}

// A linear search by the pair of owner and id. The index it returns holds only until the next
// change of Tools.
int FindTool(const TTipState& t, HWND owner, uintptr_t id) {
    for (size_t i = 0; i < t.Tools.size(); ++i)
        if (t.Tools[i].Owner == owner && t.Tools[i].Id == id) return int(i);
    return -1;
}

// Reports only the callback marker or null for the text; the text itself is fetched with
// TTM_GETTEXT. lParam is written only if the caller's structure is long enough to contain it.
void FillToolInfo(const TTool& tool, TOOLINFO* ti) {
    ti->uFlags = tool.Flags;
    ti->hwnd = tool.Owner;
    ti->uId = tool.Id;
    ti->rect = tool.Rect;
    ti->lpszText = tool.Callback ? LPSTR_TEXTCALLBACK : nullptr;
    if (ti->cbSize > offsetof(TOOLINFO, lParam)) ti->lParam = tool.Param;
}

// Copies the text, so the caller's buffer may go away after the message. Tracking and TrackPos are
// left alone, which lets TTM_SETTOOLINFO change a tool in the middle of tracking.
void StoreToolInfo(TTool& tool, const TOOLINFO* ti) {
    tool.Flags = ti->uFlags;
    tool.Owner = ti->hwnd;
    tool.Id = ti->uId;
    tool.Rect = ti->rect;
    tool.Callback = ti->lpszText == LPSTR_TEXTCALLBACK;
    tool.Text = tool.Callback || !ti->lpszText ? AnsiString() : AnsiString(ti->lpszText);
    tool.Param = ti->cbSize > offsetof(TOOLINFO, lParam) ? ti->lParam : 0;
}

// The text of a tool now: its own, or its owner's answer to TTN_GETDISPINFO.
AnsiString ToolText(HWND tip, TTool tool) {
    // The tool arrives by value, so an owner that adds or deletes tools while answering cannot
    // pull it away from under this function.
    if (!tool.Callback) return tool.Text;
    NMTTDISPINFO di;
    di.hdr.hwndFrom = tip;
    di.hdr.idFrom = tool.Id;
    di.hdr.code = TTN_GETDISPINFO;
    di.uFlags = tool.Flags;
    di.lParam = tool.Param;
    // The owner may write into szText or point lpszText at a string of its own; starting out at
    // szText makes the first way work without touching the pointer.
    di.lpszText = di.szText;
    SendNotify(tool.Owner, di.hdr);
    // A null pointer or an answer that is again the callback marker counts as no text, and ShowTip
    // then shows nothing.
    if (!di.lpszText || di.lpszText == LPSTR_TEXTCALLBACK) return AnsiString();
    if (di.lpszText == di.szText)
        return AnsiString(di.szText, strnlen(di.szText, sizeof di.szText));
    return AnsiString(di.lpszText);
}

// Makes a new font on each call, which the caller must delete after selecting another object into
// the DC. TipSize and PaintTip both use it, so measured and drawn text agree.
HFONT TipFont(bool bold) {
    LOGFONT lf{};
    lf.lfHeight = -11;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = RUSSIAN_CHARSET;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "MS Sans Serif");
    return CreateFontIndirect(&lf);
}

// Pixel sizes of the title icon and the close box, shared by measuring, painting and the click
// test.
constexpr int kIcon = 16, kClose = 14;

// The size of the tip for a text, its title and icon within the width limit.
TSize TipSize(HWND tip, const TTipState& t, const AnsiString& text) {
    DWORD style = DWORD(GetWindowLongPtr(tip, GWL_STYLE));
    // A memory DC is enough for measuring, so the size is known before the window is shown.
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT f = TipFont(false);
    HGDIOBJ old = SelectObject(dc, f);
    // These flags have to match the ones PaintTip draws with. If only one side wrapped or treated
    // "&" as a prefix, the text would not fit the window computed here.
    UINT flags = DT_CALCRECT | DT_LEFT | (style & TTS_NOPREFIX ? DT_NOPREFIX : 0) |
                 (t.MaxWidth >= 0 ? DT_WORDBREAK : 0);
    RECT r{0, 0, t.MaxWidth >= 0 ? t.MaxWidth : 0, 0};
    DrawText(dc, text.c_str(), int(text.size()), &r, flags);
    int w = r.Right, h = r.Bottom;
    // The title widens the tip if needed and adds a row. Text of 80x13 with an icon and a title of
    // 70x13 gives a width of 70 + 20 = 90 and a height of 13 + 16 + 4 = 33; the plain padding of 3
    // makes it 96x39.
    if (!t.Title.empty() || t.TitleIcon != TTI_NONE) {
        HFONT b = TipFont(true);
        SelectObject(dc, b);
        RECT tr{0, 0, 0, 0};
        DrawText(dc, t.Title.c_str(), int(t.Title.size()), &tr, DT_CALCRECT | DT_SINGLELINE);
        int tw = tr.Right + (t.TitleIcon != TTI_NONE ? kIcon + 4 : 0);
        w = std::max(w, tw);
        h += std::max(int(tr.Bottom), t.TitleIcon != TTI_NONE ? kIcon : 0) + 4;
        // The bold font must leave the DC before it is deleted.
        SelectObject(dc, f);
        DeleteObject(b);
    }
    SelectObject(dc, old);
    DeleteObject(f);
    DeleteDC(dc);
    // The padding of 8 or 3 is repeated in PaintTip and in the WM_LBUTTONUP case; the three have
    // to change together, or text and close box shift against the size.
    int pad = style & TTS_BALLOON ? 8 : 3;
    w += 2 * pad + t.Margin.Left + t.Margin.Right + (style & TTS_CLOSE ? kClose + 4 : 0);
    h += 2 * pad + t.Margin.Top + t.Margin.Bottom;
    return {w, h};
}

// Fetches the text, sizes and places the window, then tells the owner with TTN_SHOW. A bad index,
// such as a Pending of -1 when the timer fires late, shows nothing.
void ShowTip(HWND tip, TTipState* t, int index, TPoint at) {
    if (index < 0 || index >= int(t->Tools.size())) return;
    // A copy, because the calls below can let the owner change Tools, which would invalidate a
    // reference.
    TTool tool = t->Tools[size_t(index)];
    AnsiString text = ToolText(tip, tool);
    t = TipOf(tip);  // the owner may have changed the table meanwhile
    if (!t || index >= int(t->Tools.size())) return;
    // Leaves Pending set, so further moves over the same tool do not start the timer again and ask
    // the owner once more.
    if (text.empty()) return;  // the platform shows no tip without a text
    t->ShownText = text;
    TSize sz = TipSize(tip, *t, text);
    int x = at.X, y = at.Y;
    if (tool.Flags & TTF_CENTERTIP) x -= sz.cx / 2;
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // Keeps the tip on the screen: with a width of 1920, a tip 200 wide asked for at 1800 moves to
    // 1720. The inner max keeps the upper bound from going below 0 when the tip is larger than the
    // screen, which std::clamp requires.
    x = std::clamp(x, 0, std::max(0, sw - int(sz.cx)));
    y = std::clamp(y, 0, std::max(0, sh - int(sz.cy)));
    t->Current = index;
    t->Pending = -1;
    t->EverShown = true;
    // SWP_NOACTIVATE leaves the activation, and with it the keyboard focus, where it was while the
    // tip comes up.
    SetWindowPos(tip, HWND_TOPMOST, x, y, sz.cx, sz.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(tip, nullptr, true);
    NMHDR n;
    n.hwndFrom = tip;
    n.idFrom = tool.Id;
    n.code = TTN_SHOW;
    SendNotify(tool.Owner, n);
    // A tracked tip stays until it is deactivated, so it gets no auto-pop timer. For the others
    // the state is looked up anew, since the owner may have destroyed the tooltip while handling
    // TTN_SHOW.
    if (!tool.Tracking) {
        if (TTipState* s = TipOf(tip))
            SetTimer(tip, kPopTimer, UINT(Delay(*s, TTDT_AUTOPOP)), nullptr);
    }
}

// Cancels a waiting tip as well as a visible one, and sends TTN_POP only if one was showing.
void PopTip(HWND tip, TTipState* t) {
    KillTimer(tip, kShowTimer);
    t->Pending = -1;
    if (t->Current < 0) return;
    TTool tool = t->Tools[size_t(t->Current)];
    // Cleared before the window is hidden and the owner notified, so a nested call from the
    // handler finds nothing to pop and returns.
    t->Current = -1;
    // RelayMouse measures from this moment whether the next tip may use the shorter reshow delay.
    t->LastPop = GetTickCount();
    KillTimer(tip, kPopTimer);
    ShowWindow(tip, SW_HIDE);
    NMHDR n;
    n.hwndFrom = tip;
    n.idFrom = tool.Id;
    n.code = TTN_POP;
    SendNotify(tool.Owner, n);
}

// The tool of a window under a client point of it (-1: none).
int ToolAt(const TTipState& t, HWND wnd, TPoint p) {
    for (size_t i = 0; i < t.Tools.size(); ++i) {
        const TTool& tool = t.Tools[i];
        // Tracked tools are shown by TTM_TRACKACTIVATE alone and so are not found by the mouse.
        if (tool.Flags & TTF_TRACK) continue;
        // A window tool matches anywhere on its window. A rectangle tool is tested in the owner's
        // client coordinates with right and bottom excluded, so two adjoining tools do not both
        // claim the shared edge. Where tools overlap, the one added first wins.
        if (tool.Flags & TTF_IDISHWND) {
            if (reinterpret_cast<HWND>(tool.Id) == wnd) return int(i);
        } else if (tool.Owner == wnd && p.X >= tool.Rect.Left && p.X < tool.Rect.Right &&
                   p.Y >= tool.Rect.Top && p.Y < tool.Rect.Bottom) {
            return int(i);
        }
    }
    return -1;
}

// A mouse message of a tool window, seen by the subclass or relayed.
void RelayMouse(HWND tip, UINT msg, HWND wnd, LPARAM lParam) {
    TTipState* t = TipOf(tip);
    if (!t || !t->Active) return;
    // Leaving, clicking or turning the wheel hides the tip and cancels a waiting one; a tracked
    // tip ignores all of this.
    if (msg == WM_MOUSELEAVE || msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN ||
        msg == WM_MBUTTONDOWN || msg == WM_MOUSEWHEEL || msg == WM_LBUTTONUP) {
        bool track = t->Current >= 0 && t->Tools[size_t(t->Current)].Tracking;
        if (!track) PopTip(tip, t);
        return;
    }
    if (msg != WM_MOUSEMOVE) return;
    int i = ToolAt(*t, wnd, LParamToPoint(lParam));
    // Without TTS_ALWAYSTIP a tool counts only while its top-level window is the active one.
    // Setting i to -1 lets the code below treat it like a place without a tool, which also hides a
    // tip that is showing.
    if (i >= 0 && !(GetWindowLongPtr(tip, GWL_STYLE) & TTS_ALWAYSTIP)) {
        HWND top = GetAncestor(wnd, GA_ROOT);
        if (top != GetActiveWindow()) i = -1;
    }
    // Moving about within the tool whose tip shows changes nothing, so the tip neither flickers
    // nor follows the cursor.
    if (i == t->Current && i >= 0) return;
    if (t->Current >= 0 && t->Tools[size_t(t->Current)].Tracking) return;  // tracking wins
    if (t->Current >= 0) PopTip(tip, t);
    if (i < 0) {
        KillTimer(tip, kShowTimer);
        t->Pending = -1;
        return;
    }
    // The timer is not restarted by moves within the waiting tool, so the delay runs from entering
    // it.
    if (i == t->Pending) return;
    t->Pending = i;
    POINT cur;
    GetCursorPos(&cur);
    t->PendingPos = cur;
    // Going from tool to tool shortens the wait: with an initial delay of 500 ms, a tool entered
    // 200 ms after the last tip closed uses the reshow delay, 100 ms by default. The unsigned
    // difference stays right when GetTickCount wraps round.
    bool reshow =
        t->EverShown && DWORD(GetTickCount() - t->LastPop) < DWORD(Delay(*t, TTDT_INITIAL));
    SetTimer(tip, kShowTimer, UINT(Delay(*t, reshow ? TTDT_RESHOW : TTDT_INITIAL)), nullptr);
    // Asks for WM_MOUSELEAVE, without which a tip or a running timer would outlast the cursor's
    // departure from the window.
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = wnd;
    TrackMouseEvent(&tme);
}

// Tool windows with TTF_SUBCLASS get one relay in front of their handler, shared by every
// tooltip; it passes each mouse message to the tooltips that have a tool on the window.
constexpr const char* kRelayProp = "zvToolTipRelay";

void Subclass(HWND wnd) {
    // The property marks a window that already has the relay. A second one would pass each mouse
    // message on twice.
    if (!IsWindow(wnd) || GetProp(wnd, kRelayProp)) return;
    SetProp(wnd, kRelayProp, reinterpret_cast<void*>(1));
    // The previous handler is kept by the closure and so lives as long as the relay does. The
    // relay stays when tools are deleted; it then finds no matching tooltip and just forwards.
    auto old = std::make_shared<TWindowHandler>(GetWindowHandler(wnd));
    SetWindowHandler(wnd, [old](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if ((m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || m == WM_MOUSELEAVE) {
            // The matching tooltips are collected first, because RelayMouse can notify owners, and
            // these may create or destroy tooltips while Tips() would still be iterated. The break
            // below enters a tooltip once even if several of its tools match.
            std::vector<HWND> tips;
            for (auto& [tip, state] : Tips())
                for (const TTool& tool : state->Tools)
                    if ((tool.Flags & TTF_SUBCLASS) &&
                        ((tool.Flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.Id) == w
                                                     : tool.Owner == w)) {
                        tips.push_back(tip);
                        break;
                    }
            for (HWND tip : tips) RelayMouse(tip, m, w, lp);
        }
        // Runs for every message, so the window behaves as before; the tooltips merely see the
        // mouse messages first.
        return CallWindowProc(*old, w, m, wp, lp);
    });
}

// Paints into Given when there is one (WM_PAINT with a DC), else into the update area.
void PaintTip(HWND tip, TTipState* t, HDC Given) {
    PAINTSTRUCT ps{};
    HDC dc = Given ? Given : BeginPaint(tip, &ps);
    RECT all;
    ::GetClientRect(tip, &all);
    DWORD style = DWORD(GetWindowLongPtr(tip, GWL_STYLE));
    // Covers the whole client area, which is why WM_ERASEBKGND can report the background as done.
    Fill(dc, all, t->Back);
    HBRUSH frame = CreateSolidBrush(t->TextColor);
    FrameRect(dc, &all, frame);
    DeleteObject(frame);
    // The same padding as in TipSize; the remaining rectangle r shrinks further as close box and
    // title take their share.
    int pad = style & TTS_BALLOON ? 8 : 3;
    TRect r{all.Left + pad + t->Margin.Left, all.Top + pad + t->Margin.Top,
            all.Right - pad - t->Margin.Right, all.Bottom - pad - t->Margin.Bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, t->TextColor);
    if (style & TTS_CLOSE) {
        // The box sits in the top right corner inside the padding. The area WM_LBUTTONUP accepts
        // starts from the same edges and extends over the padding around it.
        RECT c{all.Right - pad - kClose, all.Top + pad, all.Right - pad, all.Top + pad + kClose};
        DrawFrameControl(dc, &c, DFC_BUTTON, DFCS_BUTTONPUSH);
        HPEN pen = CreatePen(PS_SOLID, 1, t->TextColor);
        HGDIOBJ op = SelectObject(dc, pen);
        MoveToEx(dc, c.Left + 3, c.Top + 3, nullptr);
        LineTo(dc, c.Right - 3, c.Bottom - 3);
        MoveToEx(dc, c.Right - 4, c.Top + 3, nullptr);
        LineTo(dc, c.Left + 2, c.Bottom - 3);
        SelectObject(dc, op);
        DeleteObject(pen);
        r.Right -= kClose + 4;
    }
    if (!t->Title.empty() || t->TitleIcon != TTI_NONE) {
        int x = r.Left;
        if (t->TitleIcon != TTI_NONE) {
            // The stock icons: a blue "i", a yellow "!", a red "x"; a custom one as a grey box.
            WPARAM kind = t->TitleIcon <= TTI_ERROR_LARGE ? (t->TitleIcon - 1) % 3 + 1 : 0;
            // Small and large stock icons share a kind: the value 5 gives (5 - 1) % 3 + 1 = 2, the
            // warning. Values above TTI_ERROR_LARGE are custom icons and have kind 0, hence the
            // grey box without a mark.
            COLORREF c = kind == TTI_INFO      ? RGB(0, 0, 255)
                         : kind == TTI_WARNING ? RGB(255, 204, 0)
                         : kind == TTI_ERROR   ? RGB(255, 0, 0)
                                               : RGB(128, 128, 128);
            Fill(dc, TRect{x, r.Top, x + kIcon, r.Top + kIcon}, c);
            const char* mark = kind == TTI_INFO      ? "i"
                               : kind == TTI_WARNING ? "!"
                               : kind == TTI_ERROR   ? "x"
                                                     : "";
            RECT m{x, r.Top, x + kIcon, r.Top + kIcon};
            // White is for the mark only; the tip's colour is put back before the title is drawn.
            SetTextColor(dc, RGB(255, 255, 255));
            DrawText(dc, mark, -1, &m, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            SetTextColor(dc, t->TextColor);
            x += kIcon + 4;
        }
        HFONT b = TipFont(true);
        HGDIOBJ old = SelectObject(dc, b);
        RECT tr{x, r.Top, r.Right, r.Bottom};
        DrawText(dc, t->Title.c_str(), int(t->Title.size()), &tr, DT_LEFT | DT_SINGLELINE);
        // The title is measured again, because the text below has to start after the same row
        // height that TipSize added: the taller of title and icon plus 4.
        RECT calc{0, 0, 0, 0};
        DrawText(dc, t->Title.c_str(), int(t->Title.size()), &calc, DT_CALCRECT | DT_SINGLELINE);
        SelectObject(dc, old);
        DeleteObject(b);
        r.Top += std::max(int(calc.Bottom), t->TitleIcon != TTI_NONE ? kIcon : 0) + 4;
    }
    HFONT f = TipFont(false);
    HGDIOBJ old = SelectObject(dc, f);
    RECT tr = r;
    // Draws the stored text with the same wrapping and prefix choice that TipSize measured with.
    DrawText(
        dc, t->ShownText.c_str(), int(t->ShownText.size()), &tr,
        DT_LEFT | (style & TTS_NOPREFIX ? DT_NOPREFIX : 0) | (t->MaxWidth >= 0 ? DT_WORDBREAK : 0));
    SelectObject(dc, old);
    DeleteObject(f);
    // EndPaint belongs only to a DC that BeginPaint supplied here; a given DC stays with its
    // sender.
    if (!Given) EndPaint(tip, &ps);
}

// The window procedure of the tooltip class. It keeps no state itself: the messages work on the
// TTipState of the window, and those that may show or hide a tip go through ShowTip and PopTip, so
// notifications and timers are handled in one place.
LRESULT ToolTipProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The state is created here, ahead of the lookup below, so the messages that follow find it.
    if (msg == WM_NCCREATE) {
        auto st = std::make_unique<TTipState>();
        st->Back = GetSysColor(COLOR_INFOBK);
        st->TextColor = GetSysColor(COLOR_INFOTEXT);
        Tips()[wnd] = std::move(st);
        // A tooltip is a topmost tool window that takes no activation, whatever its creator asked.
        SetWindowLongPtr(wnd, GWL_EXSTYLE,
                         GetWindowLongPtr(wnd, GWL_EXSTYLE) | WS_EX_TOPMOST | WS_EX_TOOLWINDOW |
                             WS_EX_NOACTIVATE);
        return 1;
    }
    TTipState* t = TipOf(wnd);
    // Covers messages that arrive before WM_NCCREATE or after WM_NCDESTROY, when there is no state
    // to work on.
    if (!t) return DefWindowProc(wnd, msg, wParam, lParam);
    // Meaningful just for the messages that carry a TOOLINFO; those cases check it with
    // GoodToolInfo before using it.
    auto* ti = reinterpret_cast<TOOLINFO*>(lParam);
    switch (msg) {
        case WM_NCDESTROY:
            Tips().erase(wnd);
            return DefWindowProc(wnd, msg, wParam, lParam);
        case WM_NCHITTEST: {
            // The mouse goes through a tip, except one with a close box or links to click.
            bool clickable =
                (GetWindowLongPtr(wnd, GWL_STYLE) & TTS_CLOSE) ||
                (t->Current >= 0 && (t->Tools[size_t(t->Current)].Flags & TTF_PARSELINKS));
            return clickable ? DefWindowProc(wnd, msg, wParam, lParam) : HTTRANSPARENT;
        }
        case WM_PAINT:
            PaintTip(wnd, t, reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_TIMER:
            if (wParam == kShowTimer) {
                // A timer set with SetTimer repeats, so it is stopped before the tip is shown. The
                // tip goes 20 pixels below the hot spot, clear of the usual arrow.
                KillTimer(wnd, kShowTimer);
                POINT cur;
                GetCursorPos(&cur);
                ShowTip(wnd, t, t->Pending, TPoint{cur.X, cur.Y + 20});
            } else if (wParam == kPopTimer) {
                PopTip(wnd, t);
            }
            return 0;
        // Reached only when WM_NCHITTEST let the mouse hit the tip, that is with a close box or a
        // tool with links. The close box is tested first, so a click on it does not count as a
        // link click.
        case WM_LBUTTONUP: {
            if (t->Current < 0) return 0;
            TTool tool = t->Tools[size_t(t->Current)];
            TPoint p = LParamToPoint(lParam);
            RECT all;
            ::GetClientRect(wnd, &all);
            DWORD style = DWORD(GetWindowLongPtr(wnd, GWL_STYLE));
            int pad = style & TTS_BALLOON ? 8 : 3;
            if ((style & TTS_CLOSE) && p.X >= all.Right - pad - kClose &&
                p.Y < all.Top + pad + kClose) {
                PopTip(wnd, t);
            } else if ((tool.Flags & TTF_PARSELINKS) &&
                       t->ShownText.find("<a") != AnsiString::npos) {
                NMHDR n;
                n.hwndFrom = wnd;
                n.idFrom = tool.Id;
                n.code = TTN_LINKCLICK;
                SendNotify(tool.Owner, n);
            }
            return 0;
        }
        case TTM_ACTIVATE:
            t->Active = wParam != 0;
            // Switching off also removes a visible tip and a waiting one; from then on RelayMouse
            // returns at once.
            if (!t->Active) PopTip(wnd, t);
            return 0;
        case TTM_SETDELAYTIME: {
            // The delay is the signed low word, so -1 arrives as negative and puts the derived
            // default back.
            int v = int(int16_t(LOWORD(uintptr_t(lParam))));
            if (wParam == TTDT_AUTOMATIC) {
                // The automatic setting forgets the explicit delays and stores just the initial
                // one, from which Delay works out the rest: 800 ms makes reshow 160 ms and
                // auto-pop 8000 ms.
                for (bool& b : t->DelaySet) b = false;
                if (v >= 0) {
                    t->Delays[TTDT_INITIAL] = v;
                    t->DelaySet[TTDT_INITIAL] = true;
                }
            } else if (wParam <= TTDT_INITIAL) {
                t->DelaySet[wParam] = v >= 0;
                if (v >= 0) t->Delays[wParam] = v;
            }
            return 0;
        }
        // Asking for the automatic delay answers with the initial one, matching how it is stored.
        case TTM_GETDELAYTIME:
            return wParam <= TTDT_INITIAL
                       ? Delay(*t, wParam == TTDT_AUTOMATIC ? TTDT_INITIAL : wParam)
                       : 0;
        case TTM_ADDTOOL: {
            if (!GoodToolInfo(ti)) return 0;
            TTool tool;
            StoreToolInfo(tool, ti);
            // Adding a tool with a known owner and id replaces it in place. The indexes of the
            // other tools do not move, so Current and Pending remain right.
            int i = FindTool(*t, tool.Owner, tool.Id);
            if (i >= 0)
                t->Tools[size_t(i)] = tool;
            else
                t->Tools.push_back(tool);
            // With TTF_IDISHWND the mouse messages to watch arrive at the tool's own window,
            // otherwise at its owner.
            if (tool.Flags & TTF_SUBCLASS)
                Subclass((tool.Flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.Id)
                                                     : tool.Owner);
            return 1;
        }
        case TTM_DELTOOL: {
            if (!GoodToolInfo(ti)) return 0;
            int i = FindTool(*t, ti->hwnd, ti->uId);
            if (i < 0) return 0;
            // The tip has to be closed before the erase, as PopTip reads the tool through Current.
            if (t->Current == i) PopTip(wnd, t);
            if (t->Pending == i) {
                KillTimer(wnd, kShowTimer);
                t->Pending = -1;
            }
            t->Tools.erase(t->Tools.begin() + i);
            // Indexes behind the erased tool move down by one: with Current at 3, deleting tool 1
            // makes it 2.
            if (t->Current > i) --t->Current;
            if (t->Pending > i) --t->Pending;
            return 0;
        }
        case TTM_NEWTOOLRECT:
        case TTM_SETTOOLINFO:
        case TTM_UPDATETIPTEXT: {
            if (!GoodToolInfo(ti)) return 0;
            int i = FindTool(*t, ti->hwnd, ti->uId);
            if (i < 0) return 0;
            TTool& tool = t->Tools[size_t(i)];
            if (msg == TTM_NEWTOOLRECT) {
                tool.Rect = ti->rect;
            } else if (msg == TTM_UPDATETIPTEXT) {
                tool.Callback = ti->lpszText == LPSTR_TEXTCALLBACK;
                tool.Text =
                    tool.Callback || !ti->lpszText ? AnsiString() : AnsiString(ti->lpszText);
                // Only a tip now showing needs its text fetched again; for the other tools this
                // happens in ShowTip.
                if (t->Current == i) {
                    t->ShownText = ToolText(wnd, tool);
                    InvalidateRect(wnd, nullptr, true);
                }
            } else {
                StoreToolInfo(tool, ti);
            }
            return 0;
        }
        case TTM_GETTOOLINFO:
        case TTM_GETCURRENTTOOL: {
            // TTM_GETCURRENTTOOL needs no structure: with a null lParam it just answers whether a
            // tip shows. TTM_GETTOOLINFO finds its tool by owner and id and so insists on a valid
            // one.
            int i = msg == TTM_GETCURRENTTOOL ? t->Current : -1;
            if (msg == TTM_GETTOOLINFO) {
                if (!GoodToolInfo(ti)) return 0;
                i = FindTool(*t, ti->hwnd, ti->uId);
            }
            if (i < 0) return 0;
            if (ti && GoodToolInfo(ti)) FillToolInfo(t->Tools[size_t(i)], ti);
            return 1;
        }
        case TTM_GETTOOLCOUNT:
            return LRESULT(t->Tools.size());
        case TTM_GETTEXT: {
            if (!GoodToolInfo(ti) || !ti->lpszText) return 0;
            int i = FindTool(*t, ti->hwnd, ti->uId);
            AnsiString s = i >= 0 ? t->Tools[size_t(i)].Text : AnsiString();
            // wParam is the buffer size including the terminator: with 10, at most 9 characters
            // are copied. With 0 the whole text is copied, so the buffer must be large enough. An
            // unknown tool or a callback tool gives an empty string.
            size_t n = wParam > 0 ? std::min(s.size(), size_t(wParam) - 1) : s.size();
            std::memcpy(ti->lpszText, s.data(), n);
            ti->lpszText[n] = 0;
            return LRESULT(n);
        }
        // For owners that forward messages themselves instead of using TTF_SUBCLASS; lParam points
        // to the MSG, whose window and position RelayMouse takes as they are.
        case TTM_RELAYEVENT: {
            auto* m = reinterpret_cast<const MSG*>(lParam);
            if (m) RelayMouse(wnd, m->message, m->hwnd, m->lParam);
            return 0;
        }
        case TTM_TRACKACTIVATE: {
            if (!GoodToolInfo(ti)) return 0;
            int i = FindTool(*t, ti->hwnd, ti->uId);
            if (i < 0) return 0;
            TTool& tool = t->Tools[size_t(i)];
            if (wParam) {
                // One tooltip window shows one tip, so that of another tool is closed first, which
                // sends its TTN_POP before the new TTN_SHOW.
                if (t->Current >= 0 && t->Current != i) PopTip(wnd, t);
                // Set before ShowTip, which reads the flag to decide against the auto-pop timer.
                t->Tools[size_t(i)].Tracking = true;
                ShowTip(wnd, t, i, t->Tools[size_t(i)].TrackPos);
            } else {
                tool.Tracking = false;
                if (t->Current == i) PopTip(wnd, t);
            }
            return 0;
        }
        case TTM_TRACKPOSITION: {
            TPoint p = LParamToPoint(lParam);
            // Every tool gets the position, because the message names none; whichever is activated
            // next then appears there. A tracked tip already showing is moved at once.
            for (TTool& tool : t->Tools) tool.TrackPos = p;
            if (t->Current >= 0 && t->Tools[size_t(t->Current)].Tracking) {
                RECT r;
                GetWindowRect(wnd, &r);
                int x = p.X;
                if (t->Tools[size_t(t->Current)].Flags & TTF_CENTERTIP) x -= (r.Right - r.Left) / 2;
                SetWindowPos(wnd, HWND_TOPMOST, x, p.Y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
            }
            return 0;
        }
        case TTM_POP:
            PopTip(wnd, t);
            return 0;
        case TTM_POPUP: {
            // Shows the tip of the tool under the cursor at once.
            POINT cur;
            GetCursorPos(&cur);
            HWND under = WindowFromPoint(cur);
            // ToolAt works in client coordinates, while the tip is placed by screen coordinates,
            // so the cursor position is kept in both.
            POINT c = cur;
            if (under) ::ScreenToClient(under, &c);
            int i = under ? ToolAt(*t, under, TPoint(c)) : -1;
            if (i >= 0) ShowTip(wnd, t, i, TPoint{cur.X, cur.Y + 20});
            return 0;
        }
        case TTM_UPDATE:
            if (t->Current >= 0) {
                // Asks a callback owner for its current text again; a tool with its own text gets
                // that text.
                t->ShownText = ToolText(wnd, t->Tools[size_t(t->Current)]);
                InvalidateRect(wnd, nullptr, true);
            }
            return 0;
        case TTM_SETTIPBKCOLOR:
            t->Back = COLORREF(wParam);
            InvalidateRect(wnd, nullptr, true);
            return 0;
        case TTM_SETTIPTEXTCOLOR:
            t->TextColor = COLORREF(wParam);
            InvalidateRect(wnd, nullptr, true);
            return 0;
        case TTM_GETTIPBKCOLOR:
            return LRESULT(t->Back);
        case TTM_GETTIPTEXTCOLOR:
            return LRESULT(t->TextColor);
        case TTM_SETMAXTIPWIDTH: {
            int old = t->MaxWidth;
            // Negative values are all stored as -1, no limit. The previous limit is returned, so a
            // caller can restore it.
            t->MaxWidth = int(lParam) < 0 ? -1 : int(lParam);
            return old;
        }
        case TTM_GETMAXTIPWIDTH:
            return t->MaxWidth;
        case TTM_SETMARGIN:
            if (lParam) t->Margin = *reinterpret_cast<const RECT*>(lParam);
            return 0;
        case TTM_GETMARGIN:
            if (lParam) *reinterpret_cast<RECT*>(lParam) = t->Margin;
            return 0;
        case TTM_SETTITLE:
            t->TitleIcon = wParam;
            t->Title = lParam ? AnsiString(reinterpret_cast<const char*>(lParam)) : AnsiString();
            // The platform caps a title at 100 characters.
            if (t->Title.size() > 99) t->Title.resize(99);
            InvalidateRect(wnd, nullptr, true);
            return 1;
        case TTM_GETTITLE: {
            auto* gt = reinterpret_cast<TTGETTITLE*>(lParam);
            // The structure must state its exact size; otherwise nothing is written to it.
            if (!gt || gt->dwSize != sizeof(TTGETTITLE)) return 0;
            gt->uTitleBitmap = UINT(t->TitleIcon);
            if (gt->pszTitle && gt->cch > 0) {
                // cch counts the terminator too, so one character less is copied and the result is
                // always terminated.
                size_t n = std::min(t->Title.size(), size_t(gt->cch) - 1);
                std::memcpy(gt->pszTitle, t->Title.data(), n);
                gt->pszTitle[n] = 0;
            }
            return 0;
        }
        default:
            return DefWindowProc(wnd, msg, wParam, lParam);
    }
}

// ==== the up-down control =============================================================

struct TUpDownState {
    int Lower = 100, Upper = 0, Pos = 0;  // the platform's default range runs from 100 to 0
    HWND Buddy = nullptr;
    int Pressed = 0;  // 1 up/right, 2 down/left
};

std::map<HWND, TUpDownState>& UpDowns() {
    static std::map<HWND, TUpDownState> m;
    return m;
}

// Writes the position into the buddy's text, and only with UDS_SETBUDDYINT. The window is checked
// because a buddy can be destroyed without the control being told.
void SetBuddyText(HWND wnd, const TUpDownState& s) {
    if (s.Buddy && IsWindow(s.Buddy) && (GetWindowLongPtr(wnd, GWL_STYLE) & UDS_SETBUDDYINT))
        SetWindowText(s.Buddy, std::to_string(s.Pos).c_str());
}

// Orders the bounds first, since std::clamp requires low <= high and the default range has Lower
// 100 and Upper 0.
int ClampPos(const TUpDownState& s, int pos) {
    return std::clamp(pos, std::min(s.Lower, s.Upper), std::max(s.Lower, s.Upper));
}

// Which arrow is at a client point: 1 up (right), 2 down (left), 0 none.
int ArrowAt(HWND wnd, TPoint p) {
    RECT r;
    ::GetClientRect(wnd, &r);
    if (p.X < 0 || p.Y < 0 || p.X >= r.Right || p.Y >= r.Bottom) return 0;
    // The right half counts as up. At a width of 17 the halves part at 8: X = 7 is down, X = 8 is
    // up.
    if (GetWindowLongPtr(wnd, GWL_STYLE) & UDS_HORZ) return p.X >= r.Right / 2 ? 1 : 2;
    return p.Y < r.Bottom / 2 ? 1 : 2;
}

// Moves by one towards Upper for arrow 1 and towards Lower for arrow 2. The parent is asked with
// UDN_DELTAPOS before anything changes, and told through a scroll message after the new position
// is stored.
void Step(HWND wnd, int arrow) {
    auto it = UpDowns().find(wnd);
    if (it == UpDowns().end()) return;
    TUpDownState& s = it->second;
    // In the default range of 100 to 0 the direction is -1, so the up arrow takes 50 to 49; with
    // Lower 0 and Upper 100 it takes 50 to 51.
    int dir = s.Upper >= s.Lower ? 1 : -1;
    int delta = arrow == 1 ? dir : -dir;
    int next = s.Pos + delta;
    int lo = std::min(s.Lower, s.Upper), hi = std::max(s.Lower, s.Upper);
    bool wrap = GetWindowLongPtr(wnd, GWL_STYLE) & UDS_WRAP;
    if (next < lo || next > hi) {
        if (!wrap || lo == hi) return;  // at the end: nothing moves and nothing is sent
        // Wrapping goes to the opposite end: in a range of 0 to 100, a step up from 100 lands on
        // 0.
        next = next < lo ? hi : lo;
    }
    HWND parent = GetParent(wnd);
    NMUPDOWN n;
    n.hdr.hwndFrom = wnd;
    n.hdr.idFrom = uintptr_t(GetWindowLongPtr(wnd, GWL_ID));
    n.hdr.code = UDN_DELTAPOS;
    n.iPos = s.Pos;
    n.iDelta = delta;
    // A non-zero answer vetoes the step; position, buddy and arrows then stay as they are.
    if (parent &&
        SendMessage(parent, WM_NOTIFY, n.hdr.idFrom, LPARAM(reinterpret_cast<intptr_t>(&n))) != 0)
        return;
    // The parent may have destroyed the control while handling the notification, so the reference
    // s is not used again and the entry is looked up anew.
    it = UpDowns().find(wnd);
    if (it == UpDowns().end()) return;
    it->second.Pos = next;
    SetBuddyText(wnd, it->second);
    InvalidateRect(wnd, nullptr, true);
    // The position travels in the high word of wParam and the control's window in lParam, as with
    // a scroll bar. TCustomUpDown receives it in CNScroll.
    UINT scroll = GetWindowLongPtr(wnd, GWL_STYLE) & UDS_HORZ ? WM_HSCROLL : WM_VSCROLL;
    if (parent)
        SendMessage(parent, scroll, MAKEWPARAM(SB_THUMBPOSITION, next),
                    LPARAM(reinterpret_cast<intptr_t>(wnd)));
}

void AlignToBuddy(HWND wnd, const TUpDownState& s) {
    DWORD style = DWORD(GetWindowLongPtr(wnd, GWL_STYLE));
    // Without an alignment style the control stays where it was put. Both windows must share a
    // parent, because the buddy's corner is converted to that parent's client coordinates and then
    // used to place the control.
    if (!s.Buddy || !(style & (UDS_ALIGNLEFT | UDS_ALIGNRIGHT)) ||
        GetParent(s.Buddy) != GetParent(wnd))
        return;
    RECT b;
    GetWindowRect(s.Buddy, &b);
    POINT tl{b.Left, b.Top};
    if (HWND p = GetParent(wnd)) ::ScreenToClient(p, &tl);
    RECT me;
    GetWindowRect(wnd, &me);
    int w = me.Right - me.Left, h = b.Bottom - b.Top;
    // For a buddy from 30 to 130 and a control 17 wide, right alignment gives x = 130 and left
    // alignment 30 - 17 = 13. The height is taken from the buddy, the width is kept.
    int x = style & UDS_ALIGNRIGHT ? tl.X + (b.Right - b.Left) : tl.X - w;
    SetWindowPos(wnd, nullptr, x, tl.Y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT UpDownProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The entry comes into being with the first message the window gets and is erased in
    // WM_NCDESTROY. References into a std::map survive changes of other entries, so other up-downs
    // coming and going do not disturb s.
    TUpDownState& s = UpDowns()[wnd];
    switch (msg) {
        case WM_NCDESTROY:
            UpDowns().erase(wnd);
            return DefWindowProc(wnd, msg, wParam, lParam);
        case WM_CREATE:
            if (GetWindowLongPtr(wnd, GWL_STYLE) & UDS_AUTOBUDDY) {
                s.Buddy = GetWindow(wnd, GW_HWNDNEXT);
                AlignToBuddy(wnd, s);
                SetBuddyText(wnd, s);
            }
            return 0;
        case WM_PAINT: {
            // Into the DC in wParam when there is one, else into the update area.
            PAINTSTRUCT ps{};
            HDC given = reinterpret_cast<HDC>(wParam);
            HDC dc = given ? given : BeginPaint(wnd, &ps);
            RECT r;
            ::GetClientRect(wnd, &r);
            bool horz = GetWindowLongPtr(wnd, GWL_STYLE) & UDS_HORZ;
            bool enabled = IsWindowEnabled(wnd);
            RECT a = r, b = r;
            if (horz) {
                a.Right = r.Right / 2;  // left: down
                b.Left = r.Right / 2;   // right: up
                DrawFrameControl(dc, &a, DFC_SCROLL,
                                 DFCS_SCROLLLEFT | (s.Pressed == 2 ? DFCS_PUSHED : 0) |
                                     (enabled ? 0 : DFCS_INACTIVE));
                DrawFrameControl(dc, &b, DFC_SCROLL,
                                 DFCS_SCROLLRIGHT | (s.Pressed == 1 ? DFCS_PUSHED : 0) |
                                     (enabled ? 0 : DFCS_INACTIVE));
            } else {
                a.Bottom = r.Bottom / 2;
                // Both halves get the same rounded-down height: at 25 pixels the arrows cover 0 to
                // 12 and 13 to 25, and the middle row stays free.
                b.Top = r.Bottom - r.Bottom / 2;
                DrawFrameControl(dc, &a, DFC_SCROLL,
                                 DFCS_SCROLLUP | (s.Pressed == 1 ? DFCS_PUSHED : 0) |
                                     (enabled ? 0 : DFCS_INACTIVE));
                DrawFrameControl(dc, &b, DFC_SCROLL,
                                 DFCS_SCROLLDOWN | (s.Pressed == 2 ? DFCS_PUSHED : 0) |
                                     (enabled ? 0 : DFCS_INACTIVE));
            }
            if (!given) EndPaint(wnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN:
        // The class has CS_DBLCLKS, so the second of two quick presses arrives as a double click.
        // Handled like a press, it moves the position as well.
        case WM_LBUTTONDBLCLK: {
            int arrow = ArrowAt(wnd, LParamToPoint(lParam));
            if (!arrow) return 0;
            s.Pressed = arrow;
            // Capturing the mouse brings the release here even when the cursor has left the
            // control, so the arrow does not stay pushed.
            SetCapture(wnd);
            InvalidateRect(wnd, nullptr, true);
            Step(wnd, arrow);
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_CANCELMODE: {
            bool was = s.Pressed != 0;
            s.Pressed = 0;
            if (GetCapture() == wnd) ReleaseCapture();
            InvalidateRect(wnd, nullptr, true);
            // The closing SB_ENDSCROLL is sent only if an arrow was held. The flag was taken
            // before Pressed was cleared for the repaint.
            if (was) {
                HWND parent = GetParent(wnd);
                UINT scroll = GetWindowLongPtr(wnd, GWL_STYLE) & UDS_HORZ ? WM_HSCROLL : WM_VSCROLL;
                if (parent)
                    SendMessage(parent, scroll, MAKEWPARAM(SB_ENDSCROLL, s.Pos),
                                LPARAM(reinterpret_cast<intptr_t>(wnd)));
            }
            return 0;
        }
        case WM_KEYDOWN:
            // Up and right act as arrow 1, down and left as arrow 2, whatever the orientation.
            if (GetWindowLongPtr(wnd, GWL_STYLE) & UDS_ARROWKEYS) {
                if (wParam == VK_UP || wParam == VK_RIGHT)
                    Step(wnd, 1);
                else if (wParam == VK_DOWN || wParam == VK_LEFT)
                    Step(wnd, 2);
            }
            return 0;
        case UDM_SETRANGE:
            // The low word is Upper and the high word Lower, both signed 16-bit. UDM_SETRANGE32
            // below has them the other way round, with Lower in wParam and Upper in lParam.
            s.Upper = int(int16_t(LOWORD(uintptr_t(lParam))));
            s.Lower = int(int16_t(HIWORD(uintptr_t(lParam))));
            // A position outside the new range is pulled to its nearer end: 80 becomes 50 in a
            // range of 0 to 50.
            s.Pos = ClampPos(s, s.Pos);
            return 0;
        case UDM_GETRANGE:
            return MAKELRESULT(s.Upper, s.Lower);
        case UDM_SETRANGE32:
            s.Lower = int(intptr_t(wParam));
            s.Upper = int(lParam);
            s.Pos = ClampPos(s, s.Pos);
            return 0;
        case UDM_GETRANGE32:
            if (wParam) *reinterpret_cast<int*>(wParam) = s.Lower;
            if (lParam) *reinterpret_cast<int*>(lParam) = s.Upper;
            return 0;
        case UDM_SETPOS:
        case UDM_SETPOS32: {
            int old = s.Pos;
            // The 16-bit message carries the position in the signed low word, the 32-bit one in
            // the whole lParam. Both clamp it, update the buddy and return the previous position.
            int v = msg == UDM_SETPOS ? int(int16_t(LOWORD(uintptr_t(lParam)))) : int(lParam);
            s.Pos = ClampPos(s, v);
            SetBuddyText(wnd, s);
            InvalidateRect(wnd, nullptr, true);
            return old;
        }
        case UDM_GETPOS:
            return MAKELRESULT(s.Pos, 0);
        case UDM_GETPOS32:
            // The optional flag reports an error, so false means that the position is valid.
            if (lParam) *reinterpret_cast<BOOL*>(lParam) = false;
            return s.Pos;
        case UDM_SETBUDDY: {
            HWND old = s.Buddy;
            s.Buddy = reinterpret_cast<HWND>(wParam);
            // Only the placement follows the new buddy here; its text is written at the next
            // change of position.
            AlignToBuddy(wnd, s);
            return LRESULT(reinterpret_cast<intptr_t>(old));
        }
        case UDM_GETBUDDY:
            return LRESULT(reinterpret_cast<intptr_t>(s.Buddy));
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS;
        default:
            return DefWindowProc(wnd, msg, wParam, lParam);
    }
}

}  // namespace

// Can be called repeatedly: a class already known to GetClassInfo is not registered again.
// TCustomUpDown calls it in its constructor, other users of the two classes have to do so before
// creating a window.
void InitCommonControls() {
    WNDCLASS wc;
    if (!GetClassInfo(nullptr, TOOLTIPS_CLASS, &wc)) {
        WNDCLASS n;
        n.style = CS_SAVEBITS;
        n.lpfnWndProc = &ToolTipProc;
        n.lpszClassName = TOOLTIPS_CLASS;
        RegisterClass(n);
    }
    if (!GetClassInfo(nullptr, UPDOWN_CLASS, &wc)) {
        WNDCLASS n;
        n.style = CS_DBLCLKS;
        n.lpfnWndProc = &UpDownProc;
        n.lpszClassName = UPDOWN_CLASS;
        RegisterClass(n);
    }
}

namespace {

// Each name array is passed to PublishedProp together with its length, so a name added here needs
// the count changed there too.
const char* const kAlignNames3[] = {"taLeftJustify", "taRightJustify", "taCenter"};
const char* const kOrientationNames[] = {"udHorizontal", "udVertical"};
const char* const kKindNames[] = {"dtkDate", "dtkTime"};
const char* const kDateFormatNames[] = {"dfShort", "dfLong"};
const char* const kViewStyleNames[] = {"vsIcon", "vsSmallIcon", "vsList", "vsReport"};
const char* const kPanelStyleNames[] = {"psText", "psOwnerDraw"};
const char* const kPanelBevelNames[] = {"pbNone", "pbLowered", "pbRaised"};

UINT AlignDT(TAlignment a) {
    return a == taRightJustify ? DT_RIGHT : a == taCenter ? DT_CENTER : DT_LEFT;
}

void FillColor(HDC dc, const TRect& r, TColor c) {
    Fill(dc, r, ColorToRGB(c));
}

// The font has to be selected into a DC before its metrics can be read; a memory DC serves for
// that, so this also works for controls without a window.
int FontHeight(TFont* f) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, f->Handle());
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    return tm.tmHeight;
}

}  // namespace

// ---- TCustomUpDown --------------------------------------------------------------------

const TPropTable& TCustomUpDown::StaticPropTable() {
    static const TPropTable t{
        &TWinControl::StaticPropTable(),
        {PublishedProp<&TCustomUpDown::Associate, &TCustomUpDown::SetAssociate>("Associate"),
         PublishedProp<&TCustomUpDown::Increment, &TCustomUpDown::SetIncrement>("Increment", 1),
         PublishedProp<&TCustomUpDown::Max, &TCustomUpDown::SetMax>("Max", 100),
         PublishedProp<&TCustomUpDown::Min, &TCustomUpDown::SetMin>("Min", 0),
         PublishedProp<&TCustomUpDown::Orientation, &TCustomUpDown::SetOrientation>(
             "Orientation", 1, nullptr, kOrientationNames, 2),
         PublishedProp<&TCustomUpDown::Position, &TCustomUpDown::SetPosition>("Position", 0),
         PublishedProp<&TCustomUpDown::Wrap, &TCustomUpDown::SetWrap>("Wrap", 0)}};
    return t;
}

TCustomUpDown::TCustomUpDown(TComponent* AOwner) : TWinControl(AOwner) {
    // Registers the window class early enough for CreateWnd, which needs UPDOWN_CLASS to exist.
    InitCommonControls();
    controlStyle_ = {csCaptureMouse, csFixedWidth};
    SetBounds(0, 0, 17, 25);
}

// Orientation and wrapping become window styles here and are read only at creation, which is why
// their setters recreate the window.
void TCustomUpDown::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    Params.Style |= UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
    if (orientation_ == udHorizontal) Params.Style |= UDS_HORZ;
    if (wrap_) Params.Style |= UDS_WRAP;
    Params.WinClassName = UPDOWN_CLASS;
}

void TCustomUpDown::CreateWnd() {
    TWinControl::CreateWnd();
    // The component's range runs from Min (lower) to Max (upper).
    SendMessage(handle_, UDM_SETRANGE32, WPARAM(intptr_t(min_)), max_);
    // The range has to be sent first, because the control clamps a position to the range it has.
    // Against its default of 0 to 100, a position of 500 would be cut to 100 even with Max at
    // 1000.
    SendMessage(handle_, UDM_SETPOS32, 0, position_);
    if (associate_)
        SendMessage(handle_, UDM_SETBUDDY,
                    WPARAM(reinterpret_cast<uintptr_t>(associate_->Handle())), 0);
}

// While the window exists it holds the true position; position_ is the copy that serves before
// creation and across RecreateWnd.
int TCustomUpDown::Position() const {
    if (handle_) return int(SendMessage(handle_, UDM_GETPOS32, 0, 0));
    return position_;
}

void TCustomUpDown::SetMin(int v) {
    min_ = v;
    if (handle_) SendMessage(handle_, UDM_SETRANGE32, WPARAM(intptr_t(min_)), max_);
    // The control has clamped its position to the new range by now, so reading it back brings the
    // stored copy into line.
    position_ = Position();
}
void TCustomUpDown::SetMax(int v) {
    max_ = v;
    if (handle_) SendMessage(handle_, UDM_SETRANGE32, WPARAM(intptr_t(min_)), max_);
    position_ = Position();
}
void TCustomUpDown::SetPosition(int v) {
    // Works with Min greater than Max as well, since the bounds are ordered before the clamp.
    position_ = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
    if (handle_) SendMessage(handle_, UDM_SETPOS32, 0, position_);
    // Once the window exists it writes the buddy's text itself on UDM_SETPOS32; before that it has
    // to be done here.
    if (associate_ && !handle_) associate_->SetText(std::to_string(position_));
}
void TCustomUpDown::SetOrientation(TUDOrientation v) {
    if (orientation_ == v) return;
    orientation_ = v;
    // Saves the live position before the window goes away; CreateWnd sends position_ to the new
    // one.
    position_ = Position();
    RecreateWnd();
}
void TCustomUpDown::SetWrap(bool v) {
    if (wrap_ == v) return;
    wrap_ = v;
    position_ = Position();
    RecreateWnd();
}
void TCustomUpDown::SetAssociate(TWinControl* v) {
    if (associate_ == v) return;
    // Ends the notification arranged with the former associate, so its later destruction no longer
    // concerns this control.
    if (associate_) associate_->RemoveFreeNotification(this);
    associate_ = v;
    if (v) {
        v->FreeNotification(this);
        if (handle_)
            SendMessage(handle_, UDM_SETBUDDY, WPARAM(reinterpret_cast<uintptr_t>(v->Handle())), 0);
        // UDM_SETBUDDY does not write the text, so the current position is shown here.
        v->SetText(std::to_string(Position()));
    } else if (handle_) {
        SendMessage(handle_, UDM_SETBUDDY, 0, 0);
    }
}
void TCustomUpDown::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    // The associate is being destroyed. Forgetting it here and in the window keeps both from using
    // a dead control.
    if (Operation == opRemove && AComponent == associate_) {
        associate_ = nullptr;
        if (handle_) SendMessage(handle_, UDM_SETBUDDY, 0, 0);
    }
}

bool TCustomUpDown::CanChange() {
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    return allow;
}

void TCustomUpDown::Click(TUDBtnType Button) {
    if (OnClick) OnClick(this, Button);
}

const TMessageTable& TCustomUpDown::ClassMessages() {
    static const TMessageTable table(&TWinControl::ClassMessages(),
                                     {
                                         OnMessage<&TCustomUpDown::WMPaint>(WM_PAINT),
                                         OnMessage<&TCustomUpDown::WMPaint>(WM_ERASEBKGND),
                                         OnMessage<&TCustomUpDown::CNNotify>(CN_NOTIFY),
                                         OnMessage<&TCustomUpDown::CNScroll>(CN_HSCROLL),
                                         OnMessage<&TCustomUpDown::CNScroll>(CN_VSCROLL),
                                     });
    return table;
}

void TCustomUpDown::WMPaint(TMessage& Message) {
    // The window class paints the arrows.
    DefaultHandler(Message);
}

// Handles UDN_DELTAPOS, which Step sends before it moves: a Result of 1 makes Step give up. That
// happens when OnChanging refuses, or when the clamped step would lead nowhere, as with an
// Increment of 0.
void TCustomUpDown::CNNotify(TWMNotify& Message) {
    auto* n = reinterpret_cast<NMUPDOWN*>(Message.NMHdr);
    if (n->hdr.code == UDN_DELTAPOS) {
        // The increment is the component's step.
        Message.Result = CanChange() ? 0 : 1;
        if (!Message.Result && increment_ != 1 && handle_) {
            int target = std::clamp(n->iPos + n->iDelta * increment_, std::min(min_, max_),
                                    std::max(min_, max_));
            if (target == n->iPos) {
                Message.Result = 1;
            } else {
                // Stores the clamped distance: with Increment 5, Max 100 and a position of 98, the
                // delta becomes 2 instead of 5.
                n->iDelta = target - n->iPos;
            }
        }
    }
}

// Runs after Step has stored its new position. Other scroll codes, such as the SB_ENDSCROLL on
// release, cause no click.
void TCustomUpDown::CNScroll(TWMScroll& Message) {
    if (Message.ScrollCode == SB_THUMBPOSITION) {
        int pos = Message.Pos;
        // With Increment 5 and position_ at 10, Step reports 11. The target is then 10 + 5 = 15,
        // sent back with UDM_SETPOS32, which updates the buddy too. position_ must still hold the
        // old value here, as it gives both the start and the direction.
        if (increment_ != 1) {
            // Move on by the rest of the step the control took one of.
            int target = std::clamp(position_ + (pos > position_ ? increment_ : -increment_),
                                    std::min(min_, max_), std::max(min_, max_));
            SendMessage(handle_, UDM_SETPOS32, 0, target);
            pos = target;
        }
        // Compared before position_ is overwritten, or the direction would be lost.
        TUDBtnType b = pos > position_ ? btNext : btPrev;
        position_ = pos;
        Click(b);
    }
}

// ---- TDateTimePicker ------------------------------------------------------------------

const TPropTable& TDateTimePicker::StaticPropTable() {
    static const TPropTable t{
        &TWinControl::StaticPropTable(),
        {PublishedProp<&TDateTimePicker::Checked, &TDateTimePicker::SetChecked>("Checked", 1),
         PublishedProp<&TDateTimePicker::DateFormat, &TDateTimePicker::SetDateFormat>(
             "DateFormat", 0, nullptr, kDateFormatNames, 2),
         PublishedProp<&TDateTimePicker::DateTime, &TDateTimePicker::SetDateTime>("DateTime"),
         PublishedProp<&TDateTimePicker::Kind, &TDateTimePicker::SetKind>("Kind", 0, nullptr,
                                                                          kKindNames, 2),
         PublishedProp<&TDateTimePicker::ShowCheckbox, &TDateTimePicker::SetShowCheckbox>(
             "ShowCheckbox", 0)}};
    return t;
}

TDateTimePicker::TDateTimePicker(TComponent* AOwner) : TWinControl(AOwner) {
    tabStop_ = true;
    parentColor_ = false;
    color_ = clWindow;
    dateTime_ = Now();
    SetBounds(0, 0, 186, 21);
}

void TDateTimePicker::SetDateTime(TDateTime v) {
    // Setting the same value again neither repaints nor fires OnChange, which also ends a loop in
    // which a handler assigns the value back.
    if (dateTime_ == v) return;
    dateTime_ = v;
    Invalidate();
    Change();
}
TDateTime TDateTimePicker::Date() const {
    // A TDateTime counts days, with the time of day as fraction: 45000.75 is day 45000 at 18:00.
    // Date returns the whole part and Time the rest.
    return std::floor(dateTime_);
}
void TDateTimePicker::SetDate(TDateTime v) {
    // Replaces the day and keeps the time; SetTime does the reverse. The whole part and fraction
    // of the argument that do not belong are cut off.
    SetDateTime(std::floor(v) + Time());
}
TDateTime TDateTimePicker::Time() const {
    return dateTime_ - std::floor(dateTime_);
}
void TDateTimePicker::SetTime(TDateTime v) {
    SetDateTime(Date() + (v - std::floor(v)));
}
void TDateTimePicker::SetKind(TDateTimeKind v) {
    kind_ = v;
    Invalidate();
}
void TDateTimePicker::SetDateFormat(TDTDateFormat v) {
    dateFormat_ = v;
    Invalidate();
}
void TDateTimePicker::SetShowCheckbox(bool v) {
    showCheckbox_ = v;
    Invalidate();
}
void TDateTimePicker::SetChecked(bool v) {
    if (checked_ == v) return;
    checked_ = v;
    Invalidate();
    Change();
}

AnsiString TDateTimePicker::DisplayText() const {
    if (kind_ == dtkTime) return FormatDateTime(LongTimeFormat, dateTime_);
    return FormatDateTime(dateFormat_ == dfShort ? ShortDateFormat : LongDateFormat, dateTime_);
}

void TDateTimePicker::Change() {
    if (OnChange) OnChange(this);
}

// The inherited handler comes first, so a key it sets to 0 is not acted upon. Up and Down move by
// a day, or by a second (1/86400 of a day) when a time is shown; Space turns the check box if
// there is one.
void TDateTimePicker::KeyDown(Word& Key, TShiftState Shift) {
    TWinControl::KeyDown(Key, Shift);
    double step = kind_ == dtkTime ? 1.0 / 86400.0 : 1.0;
    if (Key == VK_UP || Key == VK_DOWN) {
        // Computed before the parent is notified. The parent hears of the change first, then
        // SetDateTime stores it and fires OnChange.
        TDateTime v = dateTime_ + (Key == VK_UP ? step : -step);
        NotifyUserChange();
        SetDateTime(v);
        Key = 0;
    } else if (Key == VK_SPACE && showCheckbox_) {
        bool v = !checked_;
        NotifyUserChange();
        SetChecked(v);
        Key = 0;
    }
}

// Sends the parent window the notification for changes by key or mouse. Assigning the properties
// from code does not come through here and fires just OnChange. Without a window there is nobody
// to tell, and asking for Handle might create one.
void TDateTimePicker::NotifyUserChange() {
    if (!HandleAllocated()) return;
    NMHDR hdr{};
    hdr.hwndFrom = Handle();
    hdr.idFrom = UINT_PTR(GetWindowLongPtr(Handle(), GWL_ID));
    hdr.code = DTN_DATETIMECHANGE;
    SendNotify(GetParent(Handle()), hdr);
}

const TMessageTable& TDateTimePicker::ClassMessages() {
    static const TMessageTable table(&TWinControl::ClassMessages(),
                                     {
                                         OnMessage<&TDateTimePicker::WMGetDlgCode>(WM_GETDLGCODE),
                                         OnMessage<&TDateTimePicker::WMLButtonDown>(WM_LBUTTONDOWN),
                                         OnMessage<&TDateTimePicker::WMSetFocus>(WM_SETFOCUS),
                                         OnMessage<&TDateTimePicker::WMSetFocus>(WM_KILLFOCUS),
                                     });
    return table;
}

void TDateTimePicker::WMGetDlgCode(TMessage& Message) {
    Message.Result = DLGC_WANTARROWS;
}

void TDateTimePicker::WMLButtonDown(TWMMouse& Message) {
    if (CanFocus() && !Focused()) SetFocus();
    // The box is painted from x = 4 to 17, two pixels inside the sunken edge of two; the limit of
    // 18 takes in the margin to its left as well.
    if (showCheckbox_ && Message.XPos < 18) {
        bool v = !checked_;
        NotifyUserChange();
        SetChecked(v);
    }
    Inherited(Message);
}

// Serves both gaining and losing the focus, since PaintWindow highlights the text only while
// focused.
void TDateTimePicker::WMSetFocus(TMessage& Message) {
    Invalidate();
    Inherited(Message);
}

void TDateTimePicker::PaintWindow(HDC DC) {
    TRect r = GetClientRect();
    RECT rr = r;
    FillColor(DC, r, color_);
    // BF_ADJUST shrinks rr to the area inside the edge, from which check box, button and text are
    // then laid out.
    DrawEdge(DC, &rr, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    TRect inner = rr;
    int x = inner.Left + 2;
    if (showCheckbox_) {
        RECT box{x, inner.Top + (inner.Height() - 13) / 2, x + 13,
                 inner.Top + (inner.Height() - 13) / 2 + 13};
        DrawFrameControl(DC, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (checked_ ? DFCS_CHECKED : 0));
        x += 16;
    }
    TRect button{inner.Right - 16, inner.Top, inner.Right, inner.Bottom};
    RECT br = button;
    DrawFrameControl(DC, &br, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
    TRect t{x, inner.Top, button.Left - 2, inner.Bottom};
    // An unchecked box shows the date as disabled, although the control itself still takes input.
    bool enabled = IsEnabledChain() && (!showCheckbox_ || checked_);
    if (Focused()) {
        FillColor(DC, t, clHighlight);
        // A temporary copy of the font gets the highlight colour; changing font_ itself would
        // alter the control's property.
        TFont f;
        f.Assign(font_.get());
        f.SetColor(clHighlightText);
        DrawControlText(DC, &f, DisplayText(), t, DT_LEFT | DT_VCENTER | DT_SINGLELINE, enabled);
    } else {
        DrawControlText(DC, font_.get(), DisplayText(), t, DT_LEFT | DT_VCENTER | DT_SINGLELINE,
                        enabled);
    }
}

// ---- TTabSheet and TPageControl -------------------------------------------------------

const TPropTable& TTabSheet::StaticPropTable() {
    static const TPropTable t{
        &TWinControl::StaticPropTable(),
        {PublishedProp<&TTabSheet::ImageIndex, &TTabSheet::SetImageIndex>("ImageIndex", -1),
         PublishedProp<&TTabSheet::PageIndex, &TTabSheet::SetPageIndex>("PageIndex", NoDefault),
         PublishedProp<&TTabSheet::TabVisible, &TTabSheet::SetTabVisible>("TabVisible", 1)}};
    return t;
}

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
    controlStyle_ = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption,
                     csDoubleClicks};
    // A sheet fills its page control's display area and starts hidden; InsertPage or SetActivePage
    // decides when it shows.
    align_ = alClient;
    visible_ = false;
}

TTabSheet::~TTabSheet() {
    // Takes the sheet out of the page list, so no pointer to it is left there. The link is already
    // null when the page control was destroyed first.
    if (pageControl_) pageControl_->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* v) {
    if (pageControl_ == v) return;
    // Order matters: the old page control lets go first, which clears pageControl_, then the
    // parent changes, and last InsertPage may show the sheet within its new parent.
    if (pageControl_) pageControl_->RemovePage(this);
    SetParent(v);
    if (v) v->InsertPage(this);
}

// Giving a sheet a page control as parent has to register it as a page too; SetParentComponent of
// the base would set only the parent.
void TTabSheet::SetParentComponent(TComponent* Value) {
    if (auto* pc = dynamic_cast<TPageControl*>(Value))
        SetPageControl(pc);
    else
        TWinControl::SetParentComponent(Value);
}

// The position among all pages, hidden tabs included; TabIndex counts visible tabs only. Without a
// page control it is -1.
int TTabSheet::PageIndex() const {
    if (!pageControl_) return -1;
    auto& p = pageControl_->pages_;
    return int(std::find(p.begin(), p.end(), this) - p.begin());
}

void TTabSheet::SetPageIndex(int v) {
    if (!pageControl_) return;
    auto& p = pageControl_->pages_;
    int cur = PageIndex();
    v = std::clamp(v, 0, int(p.size()) - 1);
    if (v == cur) return;
    // Erasing first makes v the final position: moving A to 2 in A, B, C leaves B, C, and
    // inserting at 2 gives B, C, A.
    p.erase(p.begin() + cur);
    p.insert(p.begin() + v, this);
    pageControl_->Invalidate();
}

// Counts the visible tabs before this one. With pages A, B, C and B hidden, C has tab index 1 but
// page index 2; a sheet whose own tab is hidden gets -1.
int TTabSheet::TabIndex() const {
    if (!pageControl_ || !tabVisible_) return -1;
    int n = 0;
    for (TTabSheet* s : pageControl_->pages_) {
        if (s == this) return n;
        if (s->tabVisible_) ++n;
    }
    return -1;
}

void TTabSheet::SetTabVisible(bool v) {
    if (tabVisible_ == v) return;
    tabVisible_ = v;
    if (pageControl_) {
        // tabVisible_ is already false here, so the search passes over this sheet and returns null
        // if no other tab is visible, which leaves no active page.
        if (!v && pageControl_->activePage_ == this)
            pageControl_->SetActivePage(pageControl_->FindNextPage(this, true, true));
        pageControl_->Realign();
        pageControl_->Invalidate();
    }
}

void TTabSheet::PaintWindow(HDC DC) {
    FillColor(DC, GetClientRect(), color_);
}

const TMessageTable& TTabSheet::ClassMessages() {
    static const TMessageTable table(&TWinControl::ClassMessages(),
                                     {
                                         OnMessage<&TTabSheet::WMSetText>(WM_SETTEXT),
                                         OnMessage<&TTabSheet::WMSetText>(CM_TEXTCHANGED),
                                     });
    return table;
}

void TTabSheet::WMSetText(TMessage& Message) {
    // The window stores its new text first, then the page control repaints, because the caption is
    // drawn on the tab and not in the sheet. CM_TEXTCHANGED needs only the repaint.
    if (Message.Msg == WM_SETTEXT) DefaultHandler(Message);
    if (pageControl_) pageControl_->Invalidate();
}

const TPropTable& TPageControl::StaticPropTable() {
    static const TPropTable t{
        &TWinControl::StaticPropTable(),
        {PublishedProp<&TPageControl::ActivePage, &TPageControl::SetActivePage>("ActivePage"),
         PublishedProp<&TPageControl::TabHeight, &TPageControl::SetTabHeight>("TabHeight", 0)}};
    return t;
}

TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner) {
    controlStyle_ = {csCaptureMouse, csDoubleClicks, csOpaque};
    tabStop_ = true;
    SetBounds(0, 0, 289, 193);
}

TPageControl::~TPageControl() {
    // Cuts the sheets' links back, so that sheets destroyed later do not call RemovePage on a page
    // control that is gone.
    for (TTabSheet* s : std::vector<TTabSheet*>(pages_)) s->pageControl_ = nullptr;
}

void TPageControl::InsertPage(TTabSheet* Page) {
    pages_.push_back(Page);
    Page->pageControl_ = this;
    // The first page with a visible tab becomes active by itself; the others are hidden until they
    // are chosen.
    if (!activePage_ && Page->tabVisible_)
        SetActivePage(Page);
    else
        Page->SetVisible(Page == activePage_);
    Invalidate();
}

void TPageControl::RemovePage(TTabSheet* Page) {
    // The successor is sought while the page is still in the list, as the search starts from its
    // place. If it is the last one left, the search comes round to the page itself, hence the
    // check on the next line.
    TTabSheet* next = activePage_ == Page ? FindNextPage(Page, true, true) : activePage_;
    if (next == Page) next = nullptr;
    pages_.erase(std::remove(pages_.begin(), pages_.end(), Page), pages_.end());
    Page->pageControl_ = nullptr;
    if (activePage_ == Page) {
        // Cleared first, so SetActivePage sees no old page and does not call SetVisible on the
        // leaving sheet, which may be in its destructor.
        activePage_ = nullptr;
        SetActivePage(next);
    }
    Invalidate();
}

int TPageControl::ActivePageIndex() const {
    return activePage_ ? activePage_->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int v) {
    // An index outside the pages leaves none active.
    SetActivePage(v >= 0 && v < PageCount() ? pages_[size_t(v)] : nullptr);
}

// Switches the page without asking OnChanging or firing OnChange; those belong to
// ChangeActivePage, the path for mouse and keyboard. A sheet of another page control is ignored.
void TPageControl::SetActivePage(TTabSheet* v) {
    if (v && v->pageControl_ != this) return;
    if (v == activePage_) return;
    TTabSheet* old = activePage_;
    activePage_ = v;
    if (v) {
        // The new page comes up before the old one is hidden, so the display area is not bare in
        // between.
        v->SetVisible(true);
        v->BringToFront();
    }
    if (old) old->SetVisible(false);
    Realign();
    Invalidate();
}

void TPageControl::ChangeActivePage(TTabSheet* Page) {
    if (!Page || Page == activePage_ || !CanChange()) return;
    SetActivePage(Page);
    Change();
}

void TPageControl::ShowControl(TControl* AControl) {
    if (auto* s = dynamic_cast<TTabSheet*>(AControl); s && s->pageControl_ == this)
        SetActivePage(s);
}

bool TPageControl::CanChange() {
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    return allow;
}

void TPageControl::Change() {
    if (OnChange) OnChange(this);
}

void TPageControl::SetTabHeight(int v) {
    tabHeight_ = std::max(0, v);
    Realign();
    Invalidate();
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* CurPage, bool GoForward,
                                      bool CheckTabVisible) const {
    int n = PageCount();
    if (n == 0) return nullptr;
    auto it = std::find(pages_.begin(), pages_.end(), CurPage);
    // A page not in the list, such as null, starts just outside the ends: forward from n - 1, so
    // that the first candidate is 0, and backward from 0, so that it is n - 1.
    int start = it == pages_.end() ? (GoForward ? n - 1 : 0) : int(it - pages_.begin());
    int i = start;
    // n steps with wrap-round look at every page once, CurPage last. It is thus returned itself
    // when no other page qualifies.
    for (int k = 0; k < n; ++k) {
        i = GoForward ? (i + 1) % n : (i + n - 1) % n;
        if (!CheckTabVisible || pages_[size_t(i)]->tabVisible_) return pages_[size_t(i)];
    }
    return nullptr;
}

// With a single visible tab the search returns the active page, and nothing happens; otherwise the
// change goes through OnChanging and OnChange.
void TPageControl::SelectNextPage(bool GoForward) {
    TTabSheet* p = FindNextPage(activePage_, GoForward, true);
    if (p && p != activePage_) ChangeActivePage(p);
}

namespace {
// A tab height of 0 means automatic: the font's height and 6 pixels.
int TabLineHeight(TPageControl* pc, int tabHeight) {
    return tabHeight > 0 ? tabHeight : FontHeight(pc->Font()) + 6;
}
}  // namespace

TRect TPageControl::TabRect(int TabIndex) const {
    auto* self = const_cast<TPageControl*>(this);
    int h = TabLineHeight(self, tabHeight_);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font_->Handle());
    // Tabs stand side by side from x = 2, each as wide as its caption plus 12. Captions of 30 and
    // 50 pixels give 2 to 44 and 44 to 106. An index without a visible tab yields the empty
    // rectangle.
    int x = 2, n = 0;
    TRect result;
    for (TTabSheet* s : pages_) {
        if (!s->tabVisible_) continue;
        AnsiString cap = s->Caption();
        SIZE sz{};
        GetTextExtentPoint32(dc, cap.c_str(), int(cap.size()), &sz);
        int w = sz.cx + 12;
        if (n == TabIndex) {
            result = {x, 2, x + w, 2 + h};
            break;
        }
        x += w;
        ++n;
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return result;
}

int TPageControl::IndexOfTabAt(int X, int Y) const {
    int n = 0;
    for (TTabSheet* s : pages_)
        if (s->tabVisible_) ++n;
    for (int i = 0; i < n; ++i) {
        // Right and bottom are excluded, so a point on the border of two tabs belongs to the right
        // one.
        TRect r = TabRect(i);
        if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) return i;
    }
    return -1;
}

// The area for the sheets: below the tab row and 4 pixels in from the other sides. With tabs 19
// high, a control of 289x193 leaves 4, 21 to 285, 189. A control too small for that gives an empty
// rectangle and not an inverted one.
TRect TPageControl::DisplayRect() const {
    TRect r{0, 0, width_, height_};
    r.Top += TabLineHeight(const_cast<TPageControl*>(this), tabHeight_) + 2;
    r.Left += 4;
    r.Right -= 4;
    r.Bottom -= 4;
    if (r.Right < r.Left) r.Right = r.Left;
    if (r.Bottom < r.Top) r.Bottom = r.Top;
    return r;
}

void TPageControl::AdjustClientRect(TRect& Rect) {
    // Sheets are aligned to the client area, so reporting the display area here keeps them clear
    // of the tabs.
    Rect = DisplayRect();
}

void TPageControl::GetChildren(const TGetChildProc& Proc, TComponent*) const {
    // Hands out the pages in page order, which SetPageIndex may have made differ from the order
    // they were inserted in.
    for (TTabSheet* s : pages_) Proc(s);
}

void TPageControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft) {
        int i = IndexOfTabAt(X, Y);
        if (i >= 0) {
            for (TTabSheet* s : pages_)
                if (s->TabIndex() == i) {
                    ChangeActivePage(s);
                    // The loop has to stop here: handlers run by ChangeActivePage may reorder or
                    // remove pages and so invalidate the iteration.
                    break;
                }
            if (CanFocus() && !Focused()) SetFocus();
        }
    }
    TWinControl::MouseDown(Button, Shift, X, Y);
}

const TMessageTable& TPageControl::ClassMessages() {
    static const TMessageTable table(&TWinControl::ClassMessages(),
                                     {
                                         OnMessage<&TPageControl::CMDialogKey>(CM_DIALOGKEY),
                                         OnMessage<&TPageControl::WMGetDlgCode>(WM_GETDLGCODE),
                                         OnMessage<&TPageControl::WMKeyDown>(WM_KEYDOWN),
                                     });
    return table;
}

void TPageControl::CMDialogKey(TCMDialogKey& Message) {
    const TShiftState shift = KeyDataToShiftState(Message.KeyData);
    if (Message.CharCode == VK_TAB && shift.Contains(ssCtrl) && IsEnabledChain() && Showing()) {
        // Ctrl+Tab (Ctrl+Shift+Tab back) turns the pages of a page control holding the focus.
        TCustomForm* f = GetParentForm(this);
        if (f && f->ActiveControl() &&
            (f->ActiveControl() == this || ContainsControl(f->ActiveControl()))) {
            // A Result of 1 marks the key as used. If the focus is elsewhere, the key goes on to
            // the inherited handler.
            SelectNextPage(!shift.Contains(ssShift));
            Message.Result = 1;
            return;
        }
    }
    Inherited(Message);
}

void TPageControl::WMGetDlgCode(TMessage& Message) {
    Message.Result = DLGC_WANTARROWS;
}

void TPageControl::WMKeyDown(TWMKey& Message) {
    if (Message.CharCode == VK_LEFT || Message.CharCode == VK_RIGHT) {
        SelectNextPage(Message.CharCode == VK_RIGHT);
        return;
    }
    Inherited(Message);
}

void TPageControl::PaintWindow(HDC DC) {
    TRect all{0, 0, width_, height_};
    FillColor(DC, all, clBtnFace);
    TRect body = DisplayRect();
    // Undoes the margins of DisplayRect, so the raised frame runs along the control's edges with
    // its top at the tab row.
    RECT frame{body.Left - 4, body.Top - 2, body.Right + 4, body.Bottom + 4};
    DrawEdge(DC, &frame, EDGE_RAISED, BF_RECT);
    int active = TabIndex();
    int n = 0;
    for (TTabSheet* s : pages_)
        if (s->tabVisible_) ++n;
    for (int i = 0; i < n; ++i) {
        TRect r = TabRect(i);
        // The active tab is drawn 2 pixels larger to the left, right and top and reaches 2 pixels
        // further down, into the frame.
        if (i == active) {
            r.Left -= 2;
            r.Right += 2;
            r.Top -= 2;
        }
        RECT e{r.Left, r.Top, r.Right, r.Bottom + (i == active ? 2 : 0)};
        FillColor(DC, TRect(e), clBtnFace);
        DrawEdge(DC, &e, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
        TTabSheet* page = nullptr;
        // i counts visible tabs, so the page is looked up by TabIndex; using i directly in pages_
        // would go wrong after a hidden tab.
        for (TTabSheet* s : pages_)
            if (s->TabIndex() == i) page = s;
        if (page)
            DrawControlText(DC, font_.get(), page->Caption(), r,
                            DT_CENTER | DT_VCENTER | DT_SINGLELINE, IsEnabledChain());
        if (i == active && Focused()) {
            RECT f{r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 1};
            DrawFocusRect(DC, &f);
        }
    }
}

// ---- TListColumn, TListColumns, TCustomListView ---------------------------------------

const TPropTable& TListColumn::StaticPropTable() {
    static const TPropTable t{
        &TCollectionItem::StaticPropTable(),
        {PublishedProp<&TListColumn::Alignment, &TListColumn::SetAlignment>("Alignment", 0, nullptr,
                                                                            kAlignNames3, 3),
         PublishedProp<&TListColumn::AutoSize, &TListColumn::SetAutoSize>("AutoSize", 0),
         PublishedProp<&TListColumn::Caption, &TListColumn::SetCaption>("Caption"),
         PublishedProp<&TListColumn::MaxWidth, &TListColumn::SetMaxWidth>("MaxWidth", 0),
         PublishedProp<&TListColumn::MinWidth, &TListColumn::SetMinWidth>("MinWidth", 0),
         PublishedProp<&TListColumn::Width, &TListColumn::SetWidth>("Width", 50)}};
    return t;
}

TListColumn::TListColumn(TCollection* Collection) : TCollectionItem(Collection) {}

void TListColumn::SetCaption(const AnsiString& v) {
    caption_ = v;
    Changed(false);
}
void TListColumn::SetWidth(int v) {
    // A limit of 0 means none. The upper limit is applied last and wins if the two conflict: with
    // minimum 60 and maximum 40 the width becomes 40.
    if (minWidth_ > 0) v = std::max(v, minWidth_);
    if (maxWidth_ > 0) v = std::min(v, maxWidth_);
    if (v < 0) v = 0;
    width_ = v;
    Changed(false);
}
void TListColumn::SetAlignment(TAlignment v) {
    alignment_ = v;
    Changed(false);
}
void TListColumn::SetMinWidth(int v) {
    minWidth_ = std::max(0, v);
    // Moves the width only when it breaks the new limit, so a repaint is asked for just then.
    if (minWidth_ > 0 && width_ < minWidth_) SetWidth(minWidth_);
}
void TListColumn::SetMaxWidth(int v) {
    maxWidth_ = std::max(0, v);
    if (maxWidth_ > 0 && width_ > maxWidth_) SetWidth(maxWidth_);
}
void TListColumn::Assign(const TPersistent* Source) {
    if (auto* c = dynamic_cast<const TListColumn*>(Source)) {
        // Copies the fields directly, not through the setters: the source's width and limits
        // arrive together, and one Changed call reports them all.
        caption_ = c->caption_;
        width_ = c->width_;
        minWidth_ = c->minWidth_;
        maxWidth_ = c->maxWidth_;
        alignment_ = c->alignment_;
        autoSize_ = c->autoSize_;
        Changed(false);
        return;
    }
    TCollectionItem::Assign(Source);
}

TListColumns::TListColumns(TCustomListView* AOwner)
    : TOwnedCollection(AOwner, TListColumn::StaticClass()), owner_(AOwner) {}

void TListColumns::Update(TCollectionItem*) {
    // Whichever column changed, the whole list repaints, since one width shifts all columns to its
    // right.
    owner_->ColumnsChanged();
}

const TPropTable& TCustomListView::StaticPropTable() {
    static const TPropTable t{
        &TWinControl::StaticPropTable(),
        {PublishedProp<&TCustomListView::Columns, &TCustomListView::SetColumns>("Columns"),
         PublishedProp<&TCustomListView::ShowColumnHeaders, &TCustomListView::SetShowColumnHeaders>(
             "ShowColumnHeaders", 1),
         PublishedProp<&TCustomListView::ViewStyle, &TCustomListView::SetViewStyle>(
             "ViewStyle", 0, nullptr, kViewStyleNames, 4)}};
    return t;
}

TCustomListView::TCustomListView(TComponent* AOwner)
    : TWinControl(AOwner), columns_(std::make_unique<TListColumns>(this)) {
    controlStyle_ = {csCaptureMouse, csClickEvents, csDoubleClicks};
    columns_->SetPropName("Columns");
    tabStop_ = true;
    parentColor_ = false;
    color_ = clWindow;
    SetBounds(0, 0, 250, 150);
}

TCustomListView::~TCustomListView() = default;

void TCustomListView::ColumnsChanged() {
    Invalidate();
}

void TCustomListView::SetViewStyle(TViewStyle v) {
    viewStyle_ = v;
    Invalidate();
}
void TCustomListView::SetShowColumnHeaders(bool v) {
    showColumnHeaders_ = v;
    Invalidate();
}

TListItem* TCustomListView::AddItem(const AnsiString& Caption) {
    // Items are held by pointer, so the one returned stays at its address as the vector grows. It
    // is valid until ClearItems or the list's destruction.
    items_.push_back(std::make_unique<TListItem>());
    items_.back()->Caption = Caption;
    Invalidate();
    return items_.back().get();
}

void TCustomListView::ClearItems() {
    items_.clear();
    // Reset directly, since SetItemIndex would reach into the items just destroyed; OnChange does
    // not fire.
    itemIndex_ = -1;
    Invalidate();
}

void TCustomListView::SetItemIndex(int v) {
    // An index out of range clears the selection. At most one item is selected through here: the
    // old one is unmarked before the new one is marked, and OnChange comes last, when index and
    // marks agree.
    if (v < -1 || v >= ItemCount()) v = -1;
    if (v == itemIndex_) return;
    if (itemIndex_ >= 0) items_[size_t(itemIndex_)]->Selected = false;
    itemIndex_ = v;
    if (v >= 0) items_[size_t(v)]->Selected = true;
    Invalidate();
    if (OnChange) OnChange(this);
}

int TCustomListView::RowHeight() const {
    return FontHeight(font_.get()) + 2;
}

TListColumn* TCustomListView::ColumnAt(int X, int Y) const {
    // Headers exist only in report view. Their row is RowHeight() + 4 high, a figure ItemAt and
    // PaintWindow repeat and which has to stay the same in all three.
    if (viewStyle_ != vsReport || !showColumnHeaders_ || Y < 0 || Y >= RowHeight() + 4)
        return nullptr;
    int x = 0;
    for (int i = 0; i < columns_->Count(); ++i) {
        TListColumn* c = columns_->Items(i);
        // With widths of 50 and 80, X = 49 is the first column and X = 50 the second; from 130 on
        // there is none.
        if (X >= x && X < x + c->Width()) return c;
        x += c->Width();
    }
    return nullptr;
}

int TCustomListView::ItemAt(int X, int Y) const {
    int top = viewStyle_ == vsReport && showColumnHeaders_ ? RowHeight() + 4 : 0;
    if (X < 0 || Y < top) return -1;
    // With rows of 15 and a header of 19, Y = 19 to 33 is item 0 and Y = 34 item 1. The check
    // against top above is needed because integer division would also round small negative values
    // to 0.
    int i = (Y - top) / RowHeight();
    return i < ItemCount() ? i : -1;
}

void TCustomListView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft) {
        if (CanFocus() && !Focused()) SetFocus();
        // A click on the header reports its column and leaves the selection alone. A click below
        // the last item changes nothing either.
        if (TListColumn* c = ColumnAt(X, Y)) {
            if (OnColumnClick) OnColumnClick(this, c);
        } else {
            int i = ItemAt(X, Y);
            if (i >= 0) SetItemIndex(i);
        }
    }
    TWinControl::MouseDown(Button, Shift, X, Y);
}

void TCustomListView::KeyDown(Word& Key, TShiftState Shift) {
    TWinControl::KeyDown(Key, Shift);
    // Starting from no selection (-1), Down gives item 0 and Up does too, through the lower bound
    // of 0. At the ends the index stays, and SetItemIndex then does nothing.
    if (Key == VK_DOWN && ItemCount() > 0)
        SetItemIndex(std::min(ItemCount() - 1, itemIndex_ + 1));
    else if (Key == VK_UP && ItemCount() > 0)
        SetItemIndex(std::max(0, itemIndex_ - 1));
}

const TMessageTable& TCustomListView::ClassMessages() {
    static const TMessageTable table(&TWinControl::ClassMessages(),
                                     {
                                         OnMessage<&TCustomListView::WMGetDlgCode>(WM_GETDLGCODE),
                                         OnMessage<&TCustomListView::WMSetFocus>(WM_SETFOCUS),
                                         OnMessage<&TCustomListView::WMSetFocus>(WM_KILLFOCUS),
                                     });
    return table;
}

void TCustomListView::WMGetDlgCode(TMessage& Message) {
    Message.Result = DLGC_WANTARROWS;
}

void TCustomListView::WMSetFocus(TMessage& Message) {
    // The selected row is highlighted differently with and without focus, so both changes need a
    // repaint.
    Invalidate();
    Inherited(Message);
}

void TCustomListView::PaintWindow(HDC DC) {
    TRect all = GetClientRect();
    FillColor(DC, all, color_);
    int rh = RowHeight(), y = 0;
    bool report = viewStyle_ == vsReport;
    if (report && showColumnHeaders_) {
        int x = 0;
        for (int i = 0; i < columns_->Count(); ++i) {
            TListColumn* c = columns_->Items(i);
            RECT r{x, 0, x + c->Width(), rh + 4};
            FillColor(DC, TRect(r), clBtnFace);
            DrawEdge(DC, &r, EDGE_RAISED, BF_RECT);
            TRect t{x + 4, 0, x + c->Width() - 4, rh + 4};
            DrawControlText(DC, font_.get(), c->Caption(), t,
                            AlignDT(c->Alignment()) | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS,
                            true);
            x += c->Width();
        }
        // Continues the header to the right edge when the columns are narrower than the list.
        if (x < all.Right) {
            RECT r{x, 0, all.Right, rh + 4};
            FillColor(DC, TRect(r), clBtnFace);
            DrawEdge(DC, &r, EDGE_RAISED, BF_RECT);
        }
        y = rh + 4;
    }
    for (int i = 0; i < ItemCount(); ++i, y += rh) {
        const TListItem& it = *items_[size_t(i)];
        // A copy per row, so the highlight colour of a selected row does not carry over to the
        // next or into the control's font.
        TFont f;
        f.Assign(font_.get());
        if (it.Selected) {
            FillColor(DC, TRect{0, y, all.Right, y + rh}, Focused() ? clHighlight : clBtnFace);
            if (Focused()) f.SetColor(clHighlightText);
        }
        if (!report) {
            DrawControlText(DC, &f, it.Caption, TRect{2, y, all.Right, y + rh},
                            DT_LEFT | DT_VCENTER | DT_SINGLELINE, true);
            continue;
        }
        int x = 0;
        for (int c = 0; c < columns_->Count(); ++c) {
            TListColumn* col = columns_->Items(c);
            // Column 0 shows the caption and column c the sub-item c - 1. A row with fewer
            // sub-items than columns leaves the rest empty.
            AnsiString text = c == 0                         ? it.Caption
                              : c - 1 < it.SubItems->Count() ? it.SubItems->Strings(c - 1)
                                                             : AnsiString();
            TRect t{x + 4, y, x + col->Width() - 4, y + rh};
            DrawControlText(
                DC, &f, text, t,
                AlignDT(col->Alignment()) | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, true);
            x += col->Width();
        }
    }
}

// ---- TStatusPanel, TStatusPanels, TStatusBar ------------------------------------------

const TPropTable& TStatusPanel::StaticPropTable() {
    static const TPropTable t{
        &TCollectionItem::StaticPropTable(),
        {PublishedProp<&TStatusPanel::Alignment, &TStatusPanel::SetAlignment>(
             "Alignment", 0, nullptr, kAlignNames3, 3),
         PublishedProp<&TStatusPanel::Bevel, &TStatusPanel::SetBevel>("Bevel", 1, nullptr,
                                                                      kPanelBevelNames, 3),
         PublishedProp<&TStatusPanel::Style, &TStatusPanel::SetStyle>("Style", 0, nullptr,
                                                                      kPanelStyleNames, 2),
         PublishedProp<&TStatusPanel::Text, &TStatusPanel::SetText>("Text"),
         PublishedProp<&TStatusPanel::Width, &TStatusPanel::SetWidth>("Width", 50)}};
    return t;
}

TStatusPanel::TStatusPanel(TCollection* Collection) : TCollectionItem(Collection) {}

void TStatusPanel::SetText(const AnsiString& v) {
    // The same text again causes no repaint, so a status line can be set often at little cost.
    if (text_ == v) return;
    text_ = v;
    Changed(false);
}
void TStatusPanel::SetWidth(int v) {
    width_ = std::max(0, v);
    Changed(true);
}
void TStatusPanel::SetAlignment(TAlignment v) {
    alignment_ = v;
    Changed(false);
}
void TStatusPanel::SetBevel(TStatusPanelBevel v) {
    bevel_ = v;
    Changed(false);
}
void TStatusPanel::SetStyle(TStatusPanelStyle v) {
    style_ = v;
    Changed(false);
}
void TStatusPanel::Assign(const TPersistent* Source) {
    if (auto* p = dynamic_cast<const TStatusPanel*>(Source)) {
        // Bypasses the setters, so one Changed call covers all fields.
        text_ = p->text_;
        width_ = p->width_;
        alignment_ = p->alignment_;
        bevel_ = p->bevel_;
        style_ = p->style_;
        Changed(true);
        return;
    }
    TCollectionItem::Assign(Source);
}

TStatusPanels::TStatusPanels(TStatusBar* AOwner)
    : TOwnedCollection(AOwner, TStatusPanel::StaticClass()), owner_(AOwner) {}

void TStatusPanels::Update(TCollectionItem*) {
    // The whole bar is repainted for any panel, because a changed width moves the panels after it.
    owner_->Invalidate();
}

const TPropTable& TStatusBar::StaticPropTable() {
    static const TPropTable t{
        &TWinControl::StaticPropTable(),
        {PublishedProp<&TStatusBar::Panels, &TStatusBar::SetPanels>("Panels"),
         PublishedProp<&TStatusBar::SimplePanel, &TStatusBar::SetSimplePanel>("SimplePanel", 0),
         PublishedProp<&TStatusBar::SimpleText, &TStatusBar::SetSimpleText>("SimpleText"),
         PublishedProp<&TStatusBar::SizeGrip, &TStatusBar::SetSizeGrip>("SizeGrip", 1)}};
    return t;
}

TStatusBar::TStatusBar(TComponent* AOwner)
    : TWinControl(AOwner),
      panels_(std::make_unique<TStatusPanels>(this)),
      canvas_(std::make_unique<TCanvas>()) {
    controlStyle_ = {csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
    panels_->SetPropName("Panels");
    color_ = clBtnFace;
    SetBounds(0, 0, 150, 19);
    SetAlign(alBottom);
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::SetSimplePanel(bool v) {
    simplePanel_ = v;
    Invalidate();
}
void TStatusBar::SetSimpleText(const AnsiString& v) {
    simpleText_ = v;
    Invalidate();
}
void TStatusBar::SetSizeGrip(bool v) {
    sizeGrip_ = v;
    Invalidate();
}

TRect TStatusBar::PanelRect(int Index) const {
    int h = height_;
    if (Index < 0 || Index >= panels_->Count()) return {};
    int x = 0;
    for (int i = 0; i < Index; ++i) x += panels_->Items(i)->Width();
    // The last panel runs to the right edge whatever its own width. In a bar of 150 with widths
    // 50, 30 and 20, it spans 80 to 150. Panels beyond the bar's end are cut to nothing, which
    // PaintWindow skips.
    int right = Index == panels_->Count() - 1 ? width_ : x + panels_->Items(Index)->Width();
    right = std::min(right, int(width_));
    return {std::min(x, int(width_)), 2, right, h};
}

int TStatusBar::PanelAt(int X, int Y) const {
    // A simple bar shows one text instead of panels, so no panel can be hit.
    if (simplePanel_ || Y < 0 || Y >= height_) return -1;
    for (int i = 0; i < panels_->Count(); ++i) {
        TRect r = PanelRect(i);
        if (X >= r.Left && X < r.Right) return i;
    }
    return -1;
}

void TStatusBar::DrawPanel(TStatusPanel* Panel, const TRect& Rect) {
    if (OnDrawPanel)
        OnDrawPanel(this, Panel, Rect);
    else
        canvas_->FillRect(Rect);
}

void TStatusBar::PaintWindow(HDC DC) {
    TRect all{0, 0, width_, height_};
    FillColor(DC, all, color_);
    UINT flags = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    // The simple text also appears when the bar has no panels, even with SimplePanel off.
    if (simplePanel_ || panels_->Count() == 0) {
        RECT r{0, 2, width_, height_};
        DrawEdge(DC, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
        TRect t = r;
        t.Left += 2;
        DrawControlText(DC, font_.get(), simpleText_, t, DT_LEFT | flags, IsEnabledChain());
        return;
    }
    for (int i = 0; i < panels_->Count(); ++i) {
        TStatusPanel* p = panels_->Items(i);
        RECT r = PanelRect(i);
        if (r.Right <= r.Left) continue;
        // BF_ADJUST takes one pixel off each side for these thin edges. The branch without a bevel
        // does the same by hand, so texts line up across all styles.
        if (p->Bevel() != pbNone)
            DrawEdge(DC, &r, p->Bevel() == pbLowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER,
                     BF_RECT | BF_ADJUST);
        else
            r = RECT{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
        if (p->Style() == psOwnerDraw) {
            // The canvas borrows the paint's DC for this panel only and gets font and brush anew,
            // as an earlier handler may have changed them. The handle is taken away afterwards,
            // because the DC does not outlast the paint.
            canvas_->SetHandle(DC);
            canvas_->Font()->Assign(font_.get());
            canvas_->Brush()->SetColor(color_);
            DrawPanel(p, r);
            canvas_->SetHandle(nullptr);
            continue;
        }
        TRect t = r;
        t.Left += 2;
        t.Right -= 2;
        DrawControlText(DC, font_.get(), p->Text(), t, AlignDT(p->Alignment()) | flags,
                        IsEnabledChain());
    }
}

// ---- THeaderSection, THeaderSections, THeaderControl ----------------------------------

const TPropTable& THeaderSection::StaticPropTable() {
    static const TPropTable t{
        &TCollectionItem::StaticPropTable(),
        {PublishedProp<&THeaderSection::Alignment, &THeaderSection::SetAlignment>(
             "Alignment", 0, nullptr, kAlignNames3, 3),
         PublishedProp<&THeaderSection::AllowClick, &THeaderSection::SetAllowClick>("AllowClick",
                                                                                    1),
         PublishedProp<&THeaderSection::MaxWidth, &THeaderSection::SetMaxWidth>("MaxWidth", 10000),
         PublishedProp<&THeaderSection::MinWidth, &THeaderSection::SetMinWidth>("MinWidth", 0),
         PublishedProp<&THeaderSection::Text, &THeaderSection::SetText>("Text"),
         PublishedProp<&THeaderSection::Width, &THeaderSection::SetWidth>("Width", 50)}};
    return t;
}

THeaderSection::THeaderSection(TCollection* Collection) : TCollectionItem(Collection) {}

void THeaderSection::SetText(const AnsiString& v) {
    text_ = v;
    Changed(false);
}
void THeaderSection::SetWidth(int v) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    v = std::clamp(v, minWidth_, std::max(minWidth_, maxWidth_));
    if (v == width_) return;
    width_ = v;
    Changed(true);
}
void THeaderSection::SetMinWidth(int v) {
    minWidth_ = std::max(0, v);
    // A minimum above the maximum raises the maximum with it, while SetMaxWidth below does not go
    // under the minimum. Both then send the present width through SetWidth to apply the limits.
    if (maxWidth_ < minWidth_) maxWidth_ = minWidth_;
    SetWidth(width_);
}
void THeaderSection::SetMaxWidth(int v) {
    maxWidth_ = std::max(v, minWidth_);
    SetWidth(width_);
}
void THeaderSection::SetAlignment(TAlignment v) {
    alignment_ = v;
    Changed(false);
}
// The sum of the widths before this section: for widths 50, 30 and 40, the third starts at 80. It
// is computed on each call, so it follows width changes without being stored.
int THeaderSection::Left() const {
    int x = 0;
    if (!Collection()) return 0;
    for (int i = 0; i < Index(); ++i)
        x += static_cast<THeaderSection*>(Collection()->Items(i))->width_;
    return x;
}
void THeaderSection::Assign(const TPersistent* Source) {
    if (auto* s = dynamic_cast<const THeaderSection*>(Source)) {
        text_ = s->text_;
        width_ = s->width_;
        minWidth_ = s->minWidth_;
        maxWidth_ = s->maxWidth_;
        alignment_ = s->alignment_;
        allowClick_ = s->allowClick_;
        Changed(true);
        return;
    }
    TCollectionItem::Assign(Source);
}

THeaderSections::THeaderSections(THeaderControl* AOwner)
    : TOwnedCollection(AOwner, THeaderSection::StaticClass()), owner_(AOwner) {}

void THeaderSections::Update(TCollectionItem*) {
    owner_->Invalidate();
}

const TPropTable& THeaderControl::StaticPropTable() {
    static const TPropTable t{
        &TWinControl::StaticPropTable(),
        {PublishedProp<&THeaderControl::Sections, &THeaderControl::SetSections>("Sections")}};
    return t;
}

THeaderControl::THeaderControl(TComponent* AOwner)
    : TWinControl(AOwner), sections_(std::make_unique<THeaderSections>(this)) {
    controlStyle_ = {csCaptureMouse, csDoubleClicks, csOpaque};
    sections_->SetPropName("Sections");
    color_ = clBtnFace;
    SetBounds(0, 0, 170, 17);
    SetAlign(alTop);
}

THeaderControl::~THeaderControl() = default;

int THeaderControl::SectionAt(int X) const {
    for (int i = 0; i < sections_->Count(); ++i) {
        THeaderSection* s = sections_->Items(i);
        // The right edge is excluded, so X = 50 falls into the second of two sections 50 wide.
        if (X >= s->Left() && X < s->Right()) return i;
    }
    return -1;
}

int THeaderControl::DividerAt(int X) const {
    // From the last, so that a zero-width section's divider is the one found.
    for (int i = sections_->Count() - 1; i >= 0; --i) {
        int r = sections_->Items(i)->Right();
        // A grip of 3 pixels to either side. With widths 50, 0 and 50, both of the first dividers
        // lie at 50; the result there is 1, so dragging right opens the empty section.
        if (X >= r - 3 && X <= r + 3) return i;
    }
    return -1;
}

void THeaderControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft) {
        // The divider is tried first, so a press near an edge starts resizing and does not count
        // as a click. tracking_ and pressed_ are thus not both set by one press.
        int d = DividerAt(X);
        if (d >= 0) {
            tracking_ = d;
            // Start point and start width stay fixed during the drag, so the new width is computed
            // from them and not from rounded or clamped steps in between.
            trackStart_ = X;
            trackWidth_ = sections_->Items(d)->Width();
            if (OnSectionTrack)
                OnSectionTrack(this, sections_->Items(d), trackWidth_, tsTrackBegin);
        } else {
            pressed_ = SectionAt(X);
            Invalidate();
        }
    }
    TWinControl::MouseDown(Button, Shift, X, Y);
}

void THeaderControl::MouseMove(TShiftState Shift, int X, int Y) {
    if (tracking_ >= 0) {
        THeaderSection* s = sections_->Items(tracking_);
        // With a start width of 50 at X = 100, moving to 130 gives 80 and moving to 20 gives the
        // minimum instead of -30. The handler hears the new width before it is set.
        int w = std::clamp(trackWidth_ + X - trackStart_, s->MinWidth(), s->MaxWidth());
        if (OnSectionTrack) OnSectionTrack(this, s, w, tsTrackMove);
        s->SetWidth(w);
    }
    TWinControl::MouseMove(Shift, X, Y);
}

void THeaderControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft) {
        if (tracking_ >= 0) {
            THeaderSection* s = sections_->Items(tracking_);
            // Tracking ends before the handlers run, so a mouse move while they show a dialog no
            // longer resizes the section. s was fetched before for this reason.
            tracking_ = -1;
            if (OnSectionTrack) OnSectionTrack(this, s, s->Width(), tsTrackEnd);
            if (OnSectionResize) OnSectionResize(this, s);
        } else if (pressed_ >= 0) {
            int p = pressed_;
            pressed_ = -1;
            Invalidate();
            // A click counts only when the button is released over the section it was pressed on
            // and within the control's height. Moving off before releasing cancels it.
            if (SectionAt(X) == p && Y >= 0 && Y < height_ && sections_->Items(p)->AllowClick() &&
                OnSectionClick)
                OnSectionClick(this, sections_->Items(p));
        }
    }
    TWinControl::MouseUp(Button, Shift, X, Y);
}

const TMessageTable& THeaderControl::ClassMessages() {
    static const TMessageTable table(&TWinControl::ClassMessages(),
                                     {
                                         OnMessage<&THeaderControl::WMSetCursor>(WM_SETCURSOR),
                                         OnMessage<&THeaderControl::WMCancelMode>(WM_CANCELMODE),
                                     });
    return table;
}

void THeaderControl::WMSetCursor(TWMSetCursor& Message) {
    // The split cursor announces that a press here would resize, so it uses the same DividerAt as
    // MouseDown. The cursor position is in screen coordinates and has to be converted first.
    if (tracking_ < 0) {
        POINT p;
        GetCursorPos(&p);
        TPoint c = ScreenToClient(TPoint(p));
        if (Message.HitTest == HTCLIENT && DividerAt(c.X) >= 0 && Screen) {
            ::SetCursor(Screen->Cursors(crHSplit));
            Message.Result = 1;
            return;
        }
    }
    Inherited(Message);
}

void THeaderControl::WMCancelMode(TMessage& Message) {
    // An interrupted drag or press ends without resize or click events; a width already changed by
    // MouseMove stays.
    tracking_ = pressed_ = -1;
    Inherited(Message);
}

void THeaderControl::PaintWindow(HDC DC) {
    TRect all{0, 0, width_, height_};
    FillColor(DC, all, color_);
    int x = 0;
    for (int i = 0; i < sections_->Count(); ++i) {
        THeaderSection* s = sections_->Items(i);
        RECT r{x, 0, x + s->Width(), height_};
        DrawEdge(DC, &r, i == pressed_ ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        TRect t{x + 4, 0, x + s->Width() - 4, height_};
        DrawControlText(DC, font_.get(), s->Text(), t,
                        AlignDT(s->Alignment()) | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS,
                        IsEnabledChain());
        x += s->Width();
    }
    // Fills the space after the last section with an empty raised one, which SectionAt does not
    // report.
    if (x < width_) {
        RECT r{x, 0, width_, height_};
        DrawEdge(DC, &r, EDGE_RAISED, BF_RECT);
    }
}
