/*
 * Draws hint texts in a small popup window and decides when the application's own hint comes and
 * goes. HintHook looks at each message it is given and starts a timer when the mouse reaches
 * another control. When the timer fires, ShowTimerProc checks that the same control is still under
 * the mouse, lets it alter or refuse the hint, then measures, places and shows the window and arms
 * the hide timer. These steps share the one THintState behind HS(), and no hint appears until
 * InstallApplicationHints has set the hook.
 */
#include "platform/gui/HintWindow.h"

#include <algorithm>

#include "platform/gui/Forms.h"

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
    controlStyle_ << csOpaque;
    parentColor_ = false;
    parentFont_ = false;
    color_ = clInfoBk;
    font_->SetColor(clInfoText);
    visible_ = false;
}

// The style is replaced, not extended, which drops the child style of an ordinary control. Without
// a parent the popup's position is in screen coordinates, as ActivateHint expects.
void THintWindow::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    Params.Style = WS_POPUP | WS_BORDER;
    Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    Params.WndParent = nullptr;
    Params.WindowClassStyle |= CS_SAVEBITS;
}

TRect THintWindow::CalcHintRect(int MaxWidth, const AnsiString& AHint, void*) {
    RECT r{0, 0, MaxWidth, 0};
    // Measuring needs only a memory DC, so no window has to exist yet. The font and flags must be
    // the ones Paint uses, or the text would wrap differently from its rectangle.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font_->Handle());
    DrawText(dc, AHint.c_str(), int(AHint.size()), &r, kTextFlags | DT_CALCRECT);
    SelectObject(dc, old);
    DeleteDC(dc);
    // The margins inside the border: 2 pixels left and right, 1 above and below, and the border.
    r.Right += 6;
    r.Bottom += 4;
    // A text measured at 100 by 13 gives 106 by 17; less the one-pixel border and Paint's insets,
    // exactly 100 by 13 is left to draw in.
    return r;
}

// Drops the data pointer. A derived class that needs it overrides this method; one that overrides
// only ActivateHint is still reached through here.
void THintWindow::ActivateHintData(TRect Rect, const AnsiString& AHint, void*) {
    ActivateHint(Rect, AHint);
}

void THintWindow::ActivateHint(TRect Rect, const AnsiString& AHint) {
    SetCaption(AHint);
    int w = Rect.Width(), h = Rect.Height();
    TRect desk = Screen ? Screen->DesktopRect()
                        : TRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    int x = Rect.Left, y = Rect.Top;
    if (x + w > desk.Right) x = desk.Right - w;
    if (y + h > desk.Bottom) y = desk.Bottom - h;
    // The left and top edges are corrected last, so a hint larger than the desktop keeps its
    // beginning visible. On a desktop 1920 wide, a hint of 100 at 1900 moves to 1820; one of 2000
    // would land at -80 and is put at 0.
    x = std::max(x, int(desk.Left));
    y = std::max(y, int(desk.Top));
    UpdateBoundsRect({x, y, x + w, y + h});
    HWND wnd = Handle();
    SetWindowPos(wnd, HWND_TOPMOST, x, y, w, h, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    visible_ = true;
    Invalidate();
}

// HintHook does not ask this method but keeps its own list, which has WM_LBUTTONDBLCLK and lacks
// WM_ACTIVATE, so a change here leaves the application's hint as it is.
bool THintWindow::IsHintMsg(const MSG& Msg) {
    switch (Msg.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_MOUSEWHEEL:
        case WM_ACTIVATE:
        case WM_NCLBUTTONDOWN:
            return true;
        default:
            return false;
    }
}

void THintWindow::ReleaseHandle() {
    visible_ = false;
    DestroyHandle();
}

bool THintWindow::Shown() const {
    return handle_ && IsWindowVisible(handle_);
}

void THintWindow::Paint() {
    TCanvas* c = Canvas();
    if (!c) return;
    HDC dc = c->Handle();
    RECT all{0, 0, ClientWidth(), ClientHeight()};
    HBRUSH b = CreateSolidBrush(ColorToRGB(color_));
    FillRect(dc, &all, b);
    DeleteObject(b);
    // These insets match the margins CalcHintRect adds; change both together.
    RECT r{2, 1, all.Right - 2, all.Bottom - 1};
    HGDIOBJ old = SelectObject(dc, font_->Handle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(font_->Color()));
    AnsiString text = Caption();
    DrawText(dc, text.c_str(), int(text.size()), &r, kTextFlags);
    SelectObject(dc, old);
}

const TMessageTable& THintWindow::ClassMessages() {
    static const TMessageTable table(&TCustomControl::ClassMessages(),
                                     {
                                         OnMessage<&THintWindow::WMNCHitTest>(WM_NCHITTEST),
                                         OnMessage<&THintWindow::WMMouseActivate>(WM_MOUSEACTIVATE),
                                         OnMessage<&THintWindow::WMSetText>(WM_SETTEXT),
                                     });
    return table;
}

void THintWindow::WMNCHitTest(TWMNCHitTest& Message) {
    Message.Result = HTTRANSPARENT;
}

void THintWindow::WMMouseActivate(TMessage& Message) {
    Message.Result = 3;  // MA_NOACTIVATE
}

void THintWindow::WMSetText(TMessage& Message) {
    // The default handling stores the text first, so the repaint finds the new one.
    DefaultHandler(Message);
    Invalidate();
}

// ---- the application's hint -------------------------------------------------------------

AnsiString GetShortHint(const AnsiString& Hint) {
    // Only the first bar splits. "|Long" has an empty short part, which ShowTimerProc takes as
    // nothing to show.
    size_t bar = Hint.find('|');
    return bar == AnsiString::npos ? Hint : Hint.substr(0, bar);
}

AnsiString GetLongHint(const AnsiString& Hint) {
    size_t bar = Hint.find('|');
    return bar == AnsiString::npos ? Hint : Hint.substr(bar + 1);
}

namespace {

constexpr int kCursorMargin = 20;  // the hint shows this far below the cursor

// The application's hint window: it tells the hint state when its owner frees it.
class TApplicationHintWindow : public THintWindow {
public:
    explicit TApplicationHintWindow(TComponent* AOwner) : THintWindow(AOwner) {}
    ~TApplicationHintWindow() override;
};

// The state of the application's hint, one for the process. Window belongs to the Application
// component that owns it and is not deleted from here.
struct THintState {
    TApplicationHints Settings;
    TApplication* App = nullptr;
    TApplicationHintWindow* Window = nullptr;
    TControl* Control = nullptr;  // compared only, never used unless found under the mouse
    TRect CursorRect;             // screen coordinates of the hint that shows
    UINT_PTR ShowTimer = 0, HideTimer = 0;
    bool Showing = false;
};

THintState& HS() {
    static THintState state;
    return state;
}

TApplicationHintWindow::~TApplicationHintWindow() {
    // The test keeps a window that goes late from clearing the pointer to its successor.
    if (HS().Window == this) HS().Window = nullptr;
}

void KillHintTimers() {
    THintState& s = HS();
    if (s.ShowTimer) KillTimer(nullptr, s.ShowTimer);
    if (s.HideTimer) KillTimer(nullptr, s.HideTimer);
    s.ShowTimer = s.HideTimer = 0;
}

// Leaves Control set, so HintHook sees no new control while the mouse stays there and a hint that
// timed out does not come back.
void HideApplicationHint() {
    THintState& s = HS();
    s.Showing = false;
    if (s.Window && s.Window->Shown()) s.Window->ReleaseHandle();
}

// The control whose hint shows for the control under the mouse: it or the nearest parent
// with ShowHint; nil outside design-free controls.
TControl* HintControlAt(TPoint screen) {
    TControl* c = FindDragTarget(screen, false);
    while (c && !c->ShowHint()) c = c->Parent();
    if (c && c->ComponentState().Contains(csDesigning)) return nullptr;
    return c;
}

// Takes the nearest hint that is not empty, going up the parents whether or not they have ShowHint
// set.
AnsiString HintOf(TControl* c) {
    for (; c; c = c->Parent())
        if (!c->Hint().empty()) return c->Hint();
    return AnsiString();
}

void ShowTimerProc(HWND, UINT, UINT_PTR, DWORD);
void HideTimerProc(HWND, UINT, UINT_PTR, DWORD);

void StartShowTimer(int ms) {
    THintState& s = HS();
    if (s.ShowTimer) KillTimer(nullptr, s.ShowTimer);
    // A negative pause would turn into a huge unsigned one, so anything below 1 becomes 1 ms.
    s.ShowTimer = SetTimer(nullptr, 0, UINT(std::max(ms, 1)), &ShowTimerProc);
}

// Window timers repeat, so the timer is killed first to fire once. Mouse, application and settings
// may have changed during the pause and are all checked again.
void ShowTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    THintState& s = HS();
    if (s.ShowTimer) KillTimer(nullptr, s.ShowTimer);
    s.ShowTimer = 0;
    if (!Application || s.App != Application || !Application->ShowHint()) return;
    POINT cur;
    GetCursorPos(&cur);
    TControl* c = HintControlAt(cur);
    if (!c || c != s.Control) return;
    THintInfo info;
    info.HintControl = c;
    info.CursorPos = c->ScreenToClient(cur);
    info.HintPos = {cur.X, cur.Y + kCursorMargin};
    info.HintMaxWidth = GetSystemMetrics(SM_CXSCREEN);
    info.HintColor = s.Settings.HintColor;
    info.CursorRect = c->ClientRect();
    info.HideTimeout = s.Settings.HintHidePause;
    info.HintStr = GetShortHint(HintOf(c));
    // The control may rewrite info here, so the text, colour, position and timeouts are read from
    // it only afterwards.
    if (c->Perform(CM_HINTSHOW, 0, LPARAM(reinterpret_cast<intptr_t>(&info))) != 0) return;
    if (info.HintStr.empty()) return;
    if (!s.Window) s.Window = new TApplicationHintWindow(Application);
    s.Window->SetColor(info.HintColor);
    TRect r = s.Window->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
    r = {info.HintPos.X, info.HintPos.Y, info.HintPos.X + r.Width(), info.HintPos.Y + r.Height()};
    s.Window->ActivateHintData(r, info.HintStr, info.HintData);
    // Only the corner is converted and the size added: a client rectangle of 75 by 25 in a control
    // at 300, 200 becomes 300, 200, 375, 225.
    TPoint tl = c->ClientToScreen({info.CursorRect.Left, info.CursorRect.Top});
    s.CursorRect = {tl.X, tl.Y, tl.X + info.CursorRect.Width(), tl.Y + info.CursorRect.Height()};
    s.Showing = true;
    if (info.HideTimeout > 0)
        s.HideTimer = SetTimer(nullptr, 0, UINT(info.HideTimeout), &HideTimerProc);
    // Runs the whole procedure again later, so the control is asked anew and can update its text.
    if (info.ReshowTimeout > 0) StartShowTimer(info.ReshowTimeout);
}

void HideTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    THintState& s = HS();
    if (s.HideTimer) KillTimer(nullptr, s.HideTimer);
    s.HideTimer = 0;
    // Hidden until the mouse goes to another control.
    HideApplicationHint();
}

void HintHook(const MSG& Msg) {
    THintState& s = HS();
    if (s.App != Application) {
        // A new application: the old one took its hint window along.
        KillHintTimers();
        s.App = Application;
        s.Window = nullptr;
        s.Control = nullptr;
        s.Showing = false;
    }
    switch (Msg.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEWHEEL:
        case WM_NCLBUTTONDOWN:
            // Cancelling also forgets the control, so the next mouse move over it starts the full
            // pause again.
            s.Settings.CancelHint();
            return;
        case WM_MOUSEMOVE: {
            if (!Application || !Application->ShowHint()) return;
            POINT cur;
            GetCursorPos(&cur);
            // Kept before hiding clears Showing, as it selects the short pause below.
            bool wasShowing = s.Showing;
            if (s.Showing && !(cur.X >= s.CursorRect.Left && cur.X < s.CursorRect.Right &&
                               cur.Y >= s.CursorRect.Top && cur.Y < s.CursorRect.Bottom)) {
                // Out of the hint's rectangle: the hint goes and the control's comes again.
                KillHintTimers();
                HideApplicationHint();
                // With Control cleared, even the same control counts as new below. A control that
                // narrows CursorRect can thus give a separate hint for each of its areas.
                s.Control = nullptr;
            }
            TControl* c = HintControlAt(cur);
            // Moves within one control leave the running timer alone, so the pause counts from
            // entering the control, not from the last move.
            if (c == s.Control) return;
            KillHintTimers();
            HideApplicationHint();
            s.Control = c;
            if (c) StartShowTimer(wasShowing ? s.Settings.HintShortPause : s.Settings.HintPause);
            return;
        }
        default:
            return;
    }
}

}  // namespace

THintWindow* TApplicationHints::Window() const {
    const THintState& s = HS();
    return s.Showing && s.Window && s.Window->Shown() ? s.Window : nullptr;
}

void TApplicationHints::CancelHint() {
    THintState& s = HS();
    KillHintTimers();
    HideApplicationHint();
    s.Control = nullptr;
}

TApplicationHints& ApplicationHints() {
    return HS().Settings;
}

void InstallApplicationHints() {
    ApplicationHintHook = &HintHook;
}
