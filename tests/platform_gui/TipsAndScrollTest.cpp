// Hint windows, the tooltip control on the test clock, the up-down control and window scroll
// bars.
#include <cstdint>

#include "GuiFixture.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/HintWindow.h"

namespace {

// A hidden window that records what a control tells it.
struct TRecorder {
    // Entries stand in the order the messages arrive, so a test can check the sequence of
    // notifications and not just their presence.
    std::vector<std::string> log;
    std::string dispText = "from the owner";
    LRESULT refuse = 0;  // the answer to UDN_DELTAPOS
    HWND wnd = nullptr;
    TRecorder() {
        // The handler holds a pointer to this recorder, so the object must stay at one address and
        // outlive its window. The destructor frees the window for that reason.
        wnd = AllocateHWnd([this](TMessage& m) {
            if (m.Msg == WM_NOTIFY) {
                auto* h = reinterpret_cast<NMHDR*>(m.LParam);
                switch (h->code) {
                    case TTN_GETDISPINFO:
                        log.push_back("text");
                        // The control gets a pointer into dispText, not a copy of its own, so the
                        // string must not change or go away while the control may still read it.
                        reinterpret_cast<NMTTDISPINFO*>(m.LParam)->lpszText =
                            const_cast<char*>(dispText.c_str());
                        break;
                    case TTN_SHOW:
                        log.push_back("show");
                        break;
                    case TTN_POP:
                        log.push_back("pop");
                        break;
                    case TTN_LINKCLICK:
                        log.push_back("link");
                        break;
                    case UDN_DELTAPOS: {
                        auto* n = reinterpret_cast<NMUPDOWN*>(m.LParam);
                        // Both numbers are read before the step takes effect: iPos is the present
                        // position and iDelta the change proposed. A step from 0 to -1 is logged
                        // as "delta 0 -1".
                        log.push_back("delta " + std::to_string(n->iPos) + " " +
                                      std::to_string(n->iDelta));
                        // Zero lets the step go on; any other value makes the up-down control drop
                        // it. The other notifications leave the result untouched.
                        m.Result = refuse;
                        break;
                    }
                    default:
                        break;
                }
                // Notifications end here and never reach DefWindowProc, including those with a
                // code the switch doesn't log.
                return;
            }
            if (m.Msg == WM_HSCROLL || m.Msg == WM_VSCROLL) {
                WORD code = LOWORD(m.WParam);
                std::string s = m.Msg == WM_HSCROLL ? "h " : "v ";
                // The position travels in the upper 16 bits of WParam without a sign. The cast to
                // int16_t restores it: -1 arrives as 65535 and is logged as "pos -1".
                if (code == SB_THUMBPOSITION)
                    s += "pos " + std::to_string(int16_t(HIWORD(m.WParam)));
                else if (code == SB_ENDSCROLL)
                    s += "end";
                else
                    s += std::to_string(code);
                log.push_back(s);
                return;
            }
            m.Result = DefWindowProc(wnd, m.Msg, m.WParam, m.LParam);
        });
    }
    ~TRecorder() { DeallocateHWnd(wnd); }
    // Joins the entries with commas and empties the log, so each call returns only what came since
    // the last one. A test also calls it just to drop entries it doesn't care about.
    std::string Take() {
        std::string s;
        for (auto& e : log) s += (s.empty() ? "" : ",") + e;
        log.clear();
        return s;
    }
};

using TTips = TControlsFixture;

// The wide rectangle measured here also serves as the expected size in the placement cases, so
// showing the hint must move the rectangle without resizing it.
TEST_F(TTips, HintWindowMeasuresShowsOnTheDesktopAndReleases) {
    THintWindow hint(nullptr);
    EXPECT_EQ(hint.Color(), clInfoBk);
    EXPECT_EQ(hint.Font()->Color(), clInfoText);
    AnsiString text = "one two three four five six";
    TRect wide = hint.CalcHintRect(1000, text, nullptr);
    TRect narrow = hint.CalcHintRect(60, text, nullptr);
    EXPECT_EQ(wide.Left, 0);
    EXPECT_EQ(wide.Top, 0);
    // The limit of 60 applies to the text; the window around it may be up to 6 pixels wider.
    EXPECT_LE(narrow.Width(), 60 + 6);
    EXPECT_GT(narrow.Height(), wide.Height());  // wrapped on several lines
    EXPECT_FALSE(hint.Shown());
    struct {
        const char* name;
        TPoint at, expect;
    } cases[] = {
        {"inside", {100, 100}, {100, 100}},
        {"past the right and bottom", {1020, 760}, {1024 - wide.Width(), 768 - wide.Height()}},
        {"before the left and top", {-30, -5}, {0, 0}}};
    // The wide rectangle starts at 0,0, so adding the offset puts its corner exactly at the case's
    // point. On the 1024 by 768 desktop, a hint at 1020,760 must be pushed back until its right
    // and bottom edges touch 1024 and 768, and one at -30,-5 must come to 0,0.
    for (const auto& c : cases) {
        TRect r = wide;
        r.Left += c.at.X;
        r.Right += c.at.X;
        r.Top += c.at.Y;
        r.Bottom += c.at.Y;
        hint.ActivateHint(r, text);
        EXPECT_TRUE(hint.Shown()) << c.name;
        RECT wr;
        GetWindowRect(hint.Handle(), &wr);
        EXPECT_EQ(TPoint({wr.Left, wr.Top}), c.expect) << c.name;
        EXPECT_EQ(wr.Right - wr.Left, wide.Width()) << c.name;
        EXPECT_EQ(hint.Caption(), text);
    }
    // The mouse passes through; the window neither takes the focus nor activates.
    EXPECT_EQ(SendMessage(hint.Handle(), WM_NCHITTEST, 0, MAKELPARAM(110, 110)), HTTRANSPARENT);
    EXPECT_EQ(GetActiveWindow(), form->Handle());
    // The handle is kept before the release because the check below needs the old value to prove
    // that the window itself is gone.
    HWND h = hint.Handle();
    hint.ReleaseHandle();
    EXPECT_FALSE(hint.Shown());
    EXPECT_FALSE(IsWindow(h));
    MSG key{};
    key.message = WM_KEYDOWN;
    MSG move{};
    move.message = WM_MOUSEMOVE;
    // A key press counts as a message that ends the hint, while a plain mouse move doesn't.
    EXPECT_TRUE(hint.IsHintMsg(key));
    EXPECT_FALSE(hint.IsHintMsg(move));
}

// A control that answers CM_HINTSHOW as a test wants.
class THintProbe : public TCustomControl {
public:
    explicit THintProbe(TComponent* AOwner) : TCustomControl(AOwner) {}
    int Asked = 0;
    bool Refuse = false;
    AnsiString Text;       // the text to show instead ('' keeps the hint's)
    TRect CursorRect;      // empty: keep the control's rectangle
    int HideTimeout = -1;  // -1: keep

protected:
    // CM_HINTSHOW is answered here completely and isn't passed to the base class. The changes are
    // written straight into the caller's THintInfo, and each field whose member keeps its starting
    // value is left as the caller filled it.
    bool HandleMessage(TMessage& m) override {
        if (m.Msg == CM_HINTSHOW) {
            // Counted before the answer is chosen, so refused requests count too.
            ++Asked;
            auto* info = reinterpret_cast<THintInfo*>(m.LParam);
            EXPECT_EQ(info->HintControl, this);
            if (!Text.empty()) info->HintStr = Text;
            if (CursorRect.Width() > 0) info->CursorRect = CursorRect;
            if (HideTimeout >= 0) info->HideTimeout = HideTimeout;
            // A nonzero result refuses the hint, whatever was written into the record above.
            m.Result = Refuse ? 1 : 0;
            return true;
        }
        return TCustomControl::HandleMessage(m);
    }
};

// Two controls with hints lie side by side with a gap of 40 pixels between them, so the tests can
// move the mouse from one to the other or to bare form.
struct TAppHints : TControlsFixture {
    THintProbe* one = nullptr;
    THintProbe* two = nullptr;
    void SetUp() override {
        // The base class must run first, since the controls are added to the form it provides.
        TControlsFixture::SetUp();
        one = Add<THintProbe>(form, "One", 10, 10, 100, 40);
        two = Add<THintProbe>(form, "Two", 150, 10, 100, 40);
        one->SetHint("Short|The long part");
        one->SetShowHint(true);
        two->SetHint("Second");
        two->SetShowHint(true);
        Application->ProcessMessages();
    }
    // Advancing the clock only makes timers due; processing the messages lets them act. Both are
    // needed before a test looks at the result.
    static void Wait(DWORD ms) {
        AdvanceTestClock(ms);
        Application->ProcessMessages();
    }
    // Without a hint window the answer is "(none)", which keeps that state apart from a window
    // with an empty caption.
    static AnsiString Shown() {
        THintWindow* w = ApplicationHints().Window();
        return w ? w->Caption() : AnsiString("(none)");
    }
};

TEST_F(TAppHints, RestingShowsTheShortHintAndItGoesAfterThePause) {
    MoveTo(one->ClientToScreen(TPoint{10, 10}));
    // The hint is due at 500 ms. Stopping at 499 and then adding 1 checks both sides of that
    // limit, and the same pattern checks the hide pause of 2500 ms below.
    Wait(499);
    EXPECT_EQ(Shown(), "(none)");
    Wait(1);
    EXPECT_EQ(Shown(), "Short");
    EXPECT_EQ(one->Asked, 1);
    RECT r;
    GetWindowRect(ApplicationHints().Window()->Handle(), &r);
    POINT cur;
    GetCursorPos(&cur);
    // The hint is placed 20 pixels below the cursor position and level with it on the left.
    EXPECT_EQ(r.Top, cur.Y + 20);
    EXPECT_EQ(r.Left, cur.X);
    // Moving inside the control keeps it; the hide pause takes it away.
    MoveTo(one->ClientToScreen(TPoint{30, 20}));
    Wait(2499);
    EXPECT_EQ(Shown(), "Short");
    Wait(1);
    EXPECT_EQ(Shown(), "(none)");
    Wait(3000);
    EXPECT_EQ(Shown(), "(none)");  // not again while the mouse stays
    // Another control: the full pause; back while it shows: the short pause.
    MoveTo(two->ClientToScreen(TPoint{10, 10}));
    // The hint of the first control is long gone, so the full 500 ms apply. The next move starts
    // while "Second" still shows, which is why 50 ms are enough there.
    Wait(500);
    EXPECT_EQ(Shown(), "Second");
    MoveTo(one->ClientToScreen(TPoint{10, 10}));
    EXPECT_EQ(Shown(), "(none)");
    Wait(50);
    EXPECT_EQ(Shown(), "Short");
    // A key takes it away.
    Press(VK_SHIFT);
    EXPECT_EQ(Shown(), "(none)");
}

// The probe's Asked counter shows whether the control was consulted, apart from whether a hint
// appeared. A refused hint and an empty one look alike on the screen.
TEST_F(TAppHints, TheControlMayRefuseReplaceOrNarrowItsHint) {
    struct {
        const char* name;
        bool refuse;
        const char* text;
        const char* hint;
        const char* shown;
    } cases[] = {{"refused", true, "", "Short", "(none)"},
                 {"replaced", false, "Whole row text", "Short", "Whole row text"},
                 {"supplied without a hint", false, "Row", "", "Row"},
                 {"nothing to show", false, "", "", "(none)"}};
    for (const auto& c : cases) {
        one->Refuse = c.refuse;
        one->Text = c.text;
        one->SetHint(c.hint);
        // Each round first parks the mouse on bare form, so that going to the control counts as a
        // new visit and doesn't continue the previous one.
        MoveTo(form->ClientToScreen(TPoint{300, 200}));
        Wait(10);
        // The counter runs on through all rounds, so only its growth since this point is compared.
        int asked = one->Asked;
        MoveTo(one->ClientToScreen(TPoint{10, 10}));
        Wait(500);
        EXPECT_EQ(Shown(), c.shown) << c.name;
        EXPECT_EQ(one->Asked, asked + 1) << c.name;  // asked even without a hint of its own
    }
    // A narrower rectangle: leaving it (still over the control) hides the hint and asks again.
    one->Refuse = false;
    one->Text = "";
    one->SetHint("Short");
    // The rectangle covers the left half of the control, which is 100 wide. The point at x 10 lies
    // inside it and the point at x 70 outside, though both are over the control.
    one->CursorRect = {0, 0, 50, 40};
    MoveTo(form->ClientToScreen(TPoint{300, 200}));
    Wait(10);
    MoveTo(one->ClientToScreen(TPoint{10, 10}));
    Wait(500);
    EXPECT_EQ(Shown(), "Short");
    int asked = one->Asked;
    MoveTo(one->ClientToScreen(TPoint{70, 10}));
    EXPECT_EQ(Shown(), "(none)");
    Wait(50);
    EXPECT_EQ(one->Asked, asked + 1);
    // No hints with the application's ShowHint off.
    ApplicationHints().CancelHint();
    Application->SetShowHint(false);
    MoveTo(two->ClientToScreen(TPoint{10, 10}));
    // Twice the usual pause of 500 ms, so a hint that was merely late would be caught.
    Wait(1000);
    EXPECT_EQ(Shown(), "(none)");
    Application->SetShowHint(true);
    // The bar splits the hint into a short and a long part. Without a bar the whole text serves as
    // both, whereas a bar with nothing on one side leaves that part empty.
    struct {
        const char* hint;
        const char* shortPart;
        const char* longPart;
    } parts[] = {{"A|B", "A", "B"}, {"Only", "Only", "Only"}, {"|B", "", "B"}, {"A|", "A", ""}};
    for (const auto& p : parts) {
        EXPECT_EQ(GetShortHint(p.hint), p.shortPart) << p.hint;
        EXPECT_EQ(GetLongHint(p.hint), p.longPart) << p.hint;
    }
}

// The recorder's window is both the owner of the tooltip and the window named in each tool, so the
// notifications of the control arrive in its log.
struct TToolTips : TControlsFixture {
    TRecorder owner;
    HWND tip = nullptr;
    // The assertion leaves only this function when it fails, not the test that called it. The
    // handle is overwritten without destroying an earlier tooltip, so a test that calls this twice
    // must destroy the first one itself.
    void Make(DWORD style) {
        tip = CreateWindowEx(0, TOOLTIPS_CLASS, nullptr, style, 0, 0, 0, 0, owner.wnd, nullptr,
                             nullptr, nullptr);
        ASSERT_NE(tip, nullptr);
    }
    // The tooltip goes before the form of the base class and before the recorder that owns it. A
    // test that destroys it earlier must set tip to null.
    void TearDown() override {
        if (tip) DestroyWindow(tip);
        TControlsFixture::TearDown();
    }
    // With the default text the control asks the owner through TTN_GETDISPINFO, which the recorder
    // logs as "text". A tool given its own text shouldn't be expected to log that entry.
    TOOLINFO Tool(UINT flags, uintptr_t id, char* text = LPSTR_TEXTCALLBACK) {
        TOOLINFO ti;
        ti.uFlags = flags;
        ti.hwnd = owner.wnd;
        ti.uId = id;
        ti.lpszText = text;
        return ti;
    }
    // For messages whose LParam is a pointer. Those that pack coordinates or times into LParam
    // call SendMessage directly.
    LRESULT Send(UINT msg, WPARAM w, const void* p) {
        return SendMessage(tip, msg, w, LPARAM(reinterpret_cast<intptr_t>(p)));
    }
    TRect TipRect() {
        RECT r;
        GetWindowRect(tip, &r);
        return r;
    }
    static void Wait(DWORD ms) {
        AdvanceTestClock(ms);
        Application->ProcessMessages();
    }
};

TEST_F(TToolTips, TrackingToolShowsAtItsPointAndPops) {
    Make(TTS_ALWAYSTIP | TTS_NOPREFIX);
    TOOLINFO ti = Tool(TTF_TRACK, 7);
    EXPECT_EQ(Send(TTM_ADDTOOL, 0, &ti), 1);
    EXPECT_EQ(Send(TTM_GETTOOLCOUNT, 0, nullptr), 1);
    // The point is set before activation, so the tip appears there at once. Sent again while the
    // tip shows, the same message moves it without another activation.
    SendMessage(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(200, 150));
    Send(TTM_TRACKACTIVATE, 1, &ti);
    EXPECT_EQ(owner.Take(), "text,show");
    EXPECT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(TipRect().Left, 200);
    EXPECT_EQ(TipRect().Top, 150);
    TOOLINFO cur;
    EXPECT_EQ(Send(TTM_GETCURRENTTOOL, 0, &cur), 1);
    EXPECT_EQ(cur.uId, 7u);
    SendMessage(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(300, 40));
    EXPECT_EQ(TipRect().Left, 300);
    EXPECT_EQ(TipRect().Top, 40);
    // A tracking tip stays however long it shows.
    Wait(60000);
    EXPECT_TRUE(IsWindowVisible(tip));
    Send(TTM_TRACKACTIVATE, 0, &ti);
    EXPECT_EQ(owner.Take(), "pop");
    EXPECT_FALSE(IsWindowVisible(tip));
    // A null record asks only whether a tool is current; zero means that none is.
    EXPECT_EQ(Send(TTM_GETCURRENTTOOL, 0, nullptr), 0);
    // Centred on its point.
    TOOLINFO centre = Tool(TTF_TRACK | TTF_CENTERTIP, 8);
    Send(TTM_ADDTOOL, 0, &centre);
    SendMessage(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(400, 100));
    Send(TTM_TRACKACTIVATE, 1, &centre);
    // The division drops the remainder: a tip 85 wide would start at 400 - 42 = 358.
    EXPECT_EQ(TipRect().Left, 400 - TipRect().Width() / 2);
    // Removing the tool that shows pops it; a record of a wrong size is refused.
    owner.Take();
    Send(TTM_DELTOOL, 0, &centre);
    EXPECT_EQ(owner.Take(), "pop");
    TOOLINFO bad = Tool(TTF_TRACK, 9);
    bad.cbSize = 44;
    EXPECT_EQ(Send(TTM_ADDTOOL, 0, &bad), 0);
    // The count stays at 1: tool 7 was added and kept, tool 8 was added and deleted, and tool 9
    // was refused.
    EXPECT_EQ(Send(TTM_GETTOOLCOUNT, 0, nullptr), 1);
}

TEST_F(TToolTips, MaxWidthTitleIconAndColours) {
    Make(TTS_ALWAYSTIP);
    std::string text = "a long text that wraps into several lines at a small width";
    TOOLINFO ti = Tool(TTF_TRACK, 1, text.data());
    Send(TTM_ADDTOOL, 0, &ti);
    Send(TTM_TRACKACTIVATE, 1, &ti);
    TRect one = TipRect();
    // -1 means that no width limit is set, so the first rectangle is that of the text on one line.
    EXPECT_EQ(Send(TTM_GETMAXTIPWIDTH, 0, nullptr), -1);
    SendMessage(tip, TTM_SETMAXTIPWIDTH, 0, 100);
    // The tip is hidden and shown again so that it is laid out with the new width. The title below
    // needs the same pair of calls.
    Send(TTM_TRACKACTIVATE, 0, &ti);
    Send(TTM_TRACKACTIVATE, 1, &ti);
    TRect wrapped = TipRect();
    EXPECT_LE(wrapped.Width(), 100 + 6);
    EXPECT_GT(wrapped.Height(), one.Height());
    // A title with an icon adds a line above the text.
    std::string title = "Title";
    Send(TTM_SETTITLE, TTI_WARNING, title.c_str());
    Send(TTM_TRACKACTIVATE, 0, &ti);
    Send(TTM_TRACKACTIVATE, 1, &ti);
    EXPECT_GE(TipRect().Height(), wrapped.Height() + 16);
    char buf[128] = {};
    TTGETTITLE gt;
    gt.cch = sizeof buf;
    gt.pszTitle = buf;
    Send(TTM_GETTITLE, 0, &gt);
    EXPECT_EQ(gt.uTitleBitmap, UINT(TTI_WARNING));
    EXPECT_STREQ(buf, "Title");
    std::string longTitle(150, 'x');
    Send(TTM_SETTITLE, TTI_NONE, longTitle.c_str());
    Send(TTM_GETTITLE, 0, &gt);
    // The 150 characters are cut to 99 by the control and not by this buffer, which has room for
    // 127 and the closing zero.
    EXPECT_EQ(std::string(buf).size(), 99u);
    EXPECT_EQ(SendMessage(tip, TTM_GETTIPBKCOLOR, 0, 0), LRESULT(GetSysColor(COLOR_INFOBK)));
    SendMessage(tip, TTM_SETTIPBKCOLOR, RGB(1, 2, 3), 0);
    SendMessage(tip, TTM_SETTIPTEXTCOLOR, RGB(4, 5, 6), 0);
    EXPECT_EQ(SendMessage(tip, TTM_GETTIPBKCOLOR, 0, 0), LRESULT(RGB(1, 2, 3)));
    EXPECT_EQ(SendMessage(tip, TTM_GETTIPTEXTCOLOR, 0, 0), LRESULT(RGB(4, 5, 6)));
}

// Every case builds its own tooltip, so delays set in one can't carry over to the next. The
// automatic setting gives the initial delay itself and ten times that for the time the tip stays:
// 300 becomes 300 and 3000.
TEST_F(TToolTips, HoverTipsFollowTheDelaysOnTheTestClock) {
    TButton* button = Add<TButton>(form, "B", 20, 20, 80, 25);
    TButton* away = Add<TButton>(form, "Away", 200, 20, 80, 25);
    struct {
        const char* name;
        std::vector<std::pair<WPARAM, int>> set;
        DWORD initial, autopop;
    } cases[] = {{"defaults (double-click time)", {}, 500, 5000},
                 {"automatic from 300", {{TTDT_AUTOMATIC, 300}}, 300, 3000},
                 {"each of its own", {{TTDT_INITIAL, 100}, {TTDT_AUTOPOP, 700}}, 100, 700}};
    for (const auto& c : cases) {
        Make(TTS_ALWAYSTIP);
        for (auto [which, ms] : c.set) SendMessage(tip, TTM_SETDELAYTIME, which, MAKELPARAM(ms, 0));
        EXPECT_EQ(SendMessage(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), LRESULT(c.initial))
            << c.name;
        EXPECT_EQ(SendMessage(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), LRESULT(c.autopop))
            << c.name;
        // With TTF_IDISHWND the id is the button's window handle, and TTF_SUBCLASS lets the
        // tooltip watch that window's mouse messages itself. The test therefore never has to relay
        // them.
        TOOLINFO ti = Tool(TTF_IDISHWND | TTF_SUBCLASS, uintptr_t(button->Handle()));
        Send(TTM_ADDTOOL, 0, &ti);
        MoveTo(button->ClientToScreen(TPoint{10, 10}));
        Wait(c.initial - 1);
        EXPECT_FALSE(IsWindowVisible(tip)) << c.name;
        Wait(1);
        EXPECT_TRUE(IsWindowVisible(tip)) << c.name;
        EXPECT_EQ(owner.Take(), "text,show") << c.name;
        // Below the cursor.
        POINT cur;
        GetCursorPos(&cur);
        EXPECT_EQ(TipRect().Top, cur.Y + 20) << c.name;
        Wait(c.autopop - 1);
        EXPECT_TRUE(IsWindowVisible(tip)) << c.name;
        Wait(1);
        EXPECT_FALSE(IsWindowVisible(tip)) << c.name;
        EXPECT_EQ(owner.Take(), "pop") << c.name;
        // Leaving and coming back shows it again; leaving while it shows pops it.
        MoveTo(away->ClientToScreen(TPoint{5, 5}));
        Wait(2000);
        MoveTo(button->ClientToScreen(TPoint{12, 12}));
        Wait(c.initial);
        EXPECT_TRUE(IsWindowVisible(tip)) << c.name;
        MoveTo(away->ClientToScreen(TPoint{5, 5}));
        EXPECT_FALSE(IsWindowVisible(tip)) << c.name;
        EXPECT_EQ(owner.Take(), "text,show,pop") << c.name;
        // Deactivated, nothing shows.
        SendMessage(tip, TTM_ACTIVATE, 0, 0);
        MoveTo(button->ClientToScreen(TPoint{10, 10}));
        Wait(c.initial + 10);
        EXPECT_FALSE(IsWindowVisible(tip)) << c.name;
        MoveTo(away->ClientToScreen(TPoint{5, 5}));
        DestroyWindow(tip);
        // Cleared so that TearDown doesn't destroy the same window twice if this was the last
        // case.
        tip = nullptr;
        // Drops entries left from this round so that the next case starts with an empty log.
        owner.Take();
    }
}

// The first half shows that the tool works while the form is active. The second repeats the same
// move with another form active, so the missing tip can only be due to activation.
TEST_F(TToolTips, WithoutAlwaysTipOnlyTheActiveWindowsToolsShow) {
    Make(0);
    TButton* button = Add<TButton>(form, "B", 20, 20, 80, 25);
    TOOLINFO ti = Tool(TTF_IDISHWND | TTF_SUBCLASS, uintptr_t(button->Handle()));
    Send(TTM_ADDTOOL, 0, &ti);
    MoveTo(button->ClientToScreen(TPoint{10, 10}));
    Wait(500);
    EXPECT_TRUE(IsWindowVisible(tip));
    // The mouse leaves the button first, so that returning to it later is a new visit.
    MoveTo(TPoint{1000, 760});
    TForm* other = new TForm(Application);
    other->SetBounds(600, 500, 100, 100);
    other->Show();
    Application->ProcessMessages();
    // The rest of the test means nothing unless the other form really took the activation, so it
    // stops here otherwise.
    ASSERT_NE(GetActiveWindow(), form->Handle());
    MoveTo(button->ClientToScreen(TPoint{10, 10}));
    Wait(1000);
    EXPECT_FALSE(IsWindowVisible(tip));
    owner.Take();
}

TEST_F(TToolTips, CloseBoxAndLinks) {
    Make(TTS_ALWAYSTIP | TTS_CLOSE);
    std::string text = "see <a>there</a>";
    TOOLINFO ti = Tool(TTF_TRACK | TTF_PARSELINKS, 3, text.data());
    Send(TTM_ADDTOOL, 0, &ti);
    Send(TTM_TRACKACTIVATE, 1, &ti);
    owner.Take();
    TRect r = TipRect();
    // A click near the lower left corner, away from the close box, is reported as a link and
    // leaves the tip open.
    SendMessage(tip, WM_LBUTTONUP, 0, MAKELPARAM(5, r.Height() - 5));
    EXPECT_EQ(owner.Take(), "link");
    EXPECT_TRUE(IsWindowVisible(tip));
    // Six pixels in from the top right corner lies the close box. It pops the tip and sends no
    // link notification.
    SendMessage(tip, WM_LBUTTONUP, 0, MAKELPARAM(r.Width() - 6, 6));
    EXPECT_EQ(owner.Take(), "pop");
    EXPECT_FALSE(IsWindowVisible(tip));
}

using TUpDowns = TControlsFixture;

TEST_F(TUpDowns, HorizontalMoverSendsThumbPositionToItsParent) {
    TRecorder parent;
    // The recorder's window starts hidden. It is made a visible popup at a known place because the
    // clicks below go through screen coordinates.
    SetWindowLongPtr(parent.wnd, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    SetWindowPos(parent.wnd, nullptr, 500, 400, 200, 100, SWP_NOZORDER | SWP_SHOWWINDOW);
    HWND ud = CreateWindowEx(0, UPDOWN_CLASS, "", WS_CHILD | WS_VISIBLE | UDS_HORZ, 0, 0, 25, 16,
                             parent.wnd, nullptr, nullptr, nullptr);
    ASSERT_NE(ud, nullptr);
    EXPECT_EQ(SendMessage(ud, UDM_GETRANGE, 0, 0), MAKELRESULT(0, 100));  // 100 down to 0
    // The upper limit lies below the lower one, so the control counts backwards: the right arrow
    // moves towards -1 and the left one towards 1.
    SendMessage(ud, UDM_SETRANGE32, WPARAM(1), -1);                       // from 1 down to -1
    SendMessage(ud, UDM_SETPOS32, 0, 0);
    // The control sits at the parent's corner, so x is relative to it and 408 is the middle of its
    // 16 pixel height. With a width of 25, x 4 hits the left arrow and x 20 the right one.
    auto click = [&](int x) {
        MoveTo(TPoint{500 + x, 408});
        Down();
        Up();
    };
    struct {
        const char* name;
        int x;
        int pos;
        const char* log;
    } steps[] = {{"right", 20, -1, "delta 0 -1,h pos -1,h end"},
                 {"right at the end", 20, -1, "h end"},
                 {"left", 4, 0, "delta -1 1,h pos 0,h end"},
                 {"left", 4, 1, "delta 0 1,h pos 1,h end"},
                 {"left at the end", 4, 1, "h end"}};
    // The steps build on each other, starting from 0: -1, still -1, 0, 1, still 1. At an end no
    // change is proposed, so the parent hears only the end of the scroll.
    for (const auto& s : steps) {
        click(s.x);
        EXPECT_EQ(int(SendMessage(ud, UDM_GETPOS32, 0, 0)), s.pos) << s.name;
        EXPECT_EQ(parent.Take(), s.log) << s.name;
    }
    // The parent may refuse a step.
    parent.refuse = 1;
    click(20);
    EXPECT_EQ(int(SendMessage(ud, UDM_GETPOS32, 0, 0)), 1);
    // The step from 1 to 0 was proposed and refused, so no position message follows, yet the end
    // of the scroll is still reported.
    EXPECT_EQ(parent.Take(), "delta 1 -1,h end");
    // With UDS_WRAP the ends meet; the buddy shows the position.
    parent.refuse = 0;
    SetWindowLongPtr(ud, GWL_STYLE, GetWindowLongPtr(ud, GWL_STYLE) | UDS_WRAP | UDS_SETBUDDYINT);
    HWND buddy = CreateWindowEx(0, "Static", "", WS_CHILD, 30, 0, 40, 16, parent.wnd, nullptr,
                                nullptr, nullptr);
    SendMessage(ud, UDM_SETBUDDY, WPARAM(reinterpret_cast<uintptr_t>(buddy)), 0);
    EXPECT_EQ(SendMessage(ud, UDM_GETBUDDY, 0, 0), LRESULT(reinterpret_cast<intptr_t>(buddy)));
    // The position is still 1, the end on the left side, so one more step to the left wraps round
    // to -1.
    click(4);
    EXPECT_EQ(int(SendMessage(ud, UDM_GETPOS32, 0, 0)), -1);
    EXPECT_EQ(GetWindowTextOf(buddy), "-1");
    DestroyWindow(ud);
}

// With an increment of 2 the position moves between 0 and 6 in the order 6, 4, 4 (refused), 2, 0,
// 0 (at the end), 2.
TEST_F(TUpDowns, ComponentStepsWithinMinAndMax) {
    TStaticText* edit = Add<TStaticText>(form, "Edit", 10, 10, 40, 21);
    TUpDown* ud = Add<TUpDown>(form, "UD", 50, 10, 17, 21);
    ud->SetMin(0);
    ud->SetMax(6);
    ud->SetIncrement(2);
    ud->SetPosition(6);
    ud->SetAssociate(edit);
    std::string log;
    bool allow = true;
    ud->OnClick = [&](TObject*, TUDBtnType b) { log += b == btNext ? "next;" : "prev;"; };
    ud->OnChanging = [&](TObject*, bool& a) { a = allow; };
    Application->ProcessMessages();
    // The button is 21 pixels high, so y 3 falls in the upper half and y 18 in the lower half.
    auto up = [&] { ClickAt(ud, 8, 3); };
    auto down = [&] { ClickAt(ud, 8, 18); };
    up();  // at Max: nothing
    EXPECT_EQ(ud->Position(), 6);
    EXPECT_EQ(log, "");
    down();
    EXPECT_EQ(ud->Position(), 4);
    EXPECT_EQ(edit->Caption(), "4");
    EXPECT_EQ(log, "prev;");
    allow = false;
    down();
    EXPECT_EQ(ud->Position(), 4);
    allow = true;
    down();
    down();
    down();  // at Min: nothing
    EXPECT_EQ(ud->Position(), 0);
    // Only three entries for five presses down: neither the refused one nor the one at Min calls
    // OnClick.
    EXPECT_EQ(log, "prev;prev;prev;");
    up();
    EXPECT_EQ(ud->Position(), 2);
    EXPECT_EQ(log, "prev;prev;prev;next;");
    // Orientation and wrap make the window again with the position kept.
    ud->SetOrientation(udHorizontal);
    // The handle is fetched again after the change, since one taken earlier would name the old
    // window.
    EXPECT_TRUE(GetWindowLongPtr(ud->Handle(), GWL_STYLE) & UDS_HORZ);
    EXPECT_EQ(ud->Position(), 2);
    delete edit;
    // Deleting the associated control must clear the link, or the up-down would keep a pointer to
    // a freed object.
    EXPECT_EQ(ud->Associate(), nullptr);
}

using TScrollBars = TControlsFixture;

// The last position is the maximum less the page plus 1: for 0 to 100 with a page of 10 that is
// 91. A page that covers the whole range leaves nothing to scroll, so the position falls to the
// minimum and the bar is hidden unless SIF_DISABLENOSCROLL keeps it.
TEST_F(TScrollBars, SetScrollInfoClampsAndShowsTheBarWhenNeeded) {
    HWND w = CreateWindowEx(0, "Scrolled", "", WS_CHILD | WS_VISIBLE, 10, 10, 200, 150,
                            form->Handle(), nullptr, nullptr, nullptr);
    struct {
        const char* name;
        int min, max, page, pos;
        UINT extra;
        int wantPos, wantPage;
        bool shown;
    } cases[] = {
        {"position past the end", 0, 100, 10, 95, 0, 91, 10, true},
        {"position before the start", 0, 100, 10, -5, 0, 0, 10, true},
        {"last position", 0, 100, 10, 91, 0, 91, 10, true},
        {"page covers the range", 0, 9, 10, 3, 0, 0, 10, false},
        {"kept disabled", 0, 9, 10, 3, SIF_DISABLENOSCROLL, 0, 10, true},
        {"page above the range", 0, 4, 50, 0, 0, 0, 5, false},
        {"no page", 0, 4, 0, 4, 0, 4, 0, true},
        {"the whole integer range, at its end", INT32_MIN, INT32_MAX, 10, INT32_MAX, 0,
         INT32_MAX - 9, 10, true},
        {"the whole integer range, at its start", INT32_MIN, INT32_MAX, 10, INT32_MIN, 0, INT32_MIN,
         10, true},
        {"a page as large as the integers", INT32_MIN, INT32_MAX, -1, 0, 0, 0, INT32_MAX, true},
        {"empty range", 5, 5, 0, 7, 0, 5, 0, false},
    };
    for (const auto& c : cases) {
        SCROLLINFO si;
        si.fMask = SIF_ALL | c.extra;
        si.nMin = c.min;
        si.nMax = c.max;
        // The page of -1 becomes the largest unsigned value here and must come back as INT32_MAX.
        // The full range has 2^32 positions, one more than 32 bits can count, which is why those
        // cases are checked apart.
        si.nPage = UINT(c.page);
        si.nPos = c.pos;
        EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, 1), c.wantPos) << c.name;
        SCROLLINFO got;
        got.fMask = SIF_ALL;
        ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &got));
        EXPECT_EQ(got.nPos, c.wantPos) << c.name;
        EXPECT_EQ(got.nTrackPos, c.wantPos) << c.name;
        EXPECT_EQ(int(got.nPage), c.wantPage) << c.name;
        EXPECT_EQ((GetWindowLongPtr(w, GWL_STYLE) & WS_VSCROLL) != 0, c.shown) << c.name;
        RECT cr;
        ::GetClientRect(w, &cr);
        // A visible bar takes 16 pixels from the client width; a hidden one gives them back.
        EXPECT_EQ(cr.Right, c.shown ? 200 - 16 : 200) << c.name;
    }
    EXPECT_FALSE(GetScrollInfo(w, SB_CTL, nullptr));
    EXPECT_TRUE(ShowScrollBar(w, SB_BOTH, 1));
    EXPECT_EQ(GetWindowLongPtr(w, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL),
              intptr_t(WS_HSCROLL | WS_VSCROLL));
    EXPECT_TRUE(ShowScrollBar(w, SB_HORZ, 0));
    EXPECT_EQ(GetWindowLongPtr(w, GWL_STYLE) & WS_HSCROLL, 0);
    EXPECT_TRUE(SetScrollRange(w, SB_VERT, 0, 50, 1));
    // The return value is the previous position, 5 from the empty range of the last case. The new
    // one, 60, is cut to 50.
    EXPECT_EQ(SetScrollPos(w, SB_VERT, 60, 1), 5);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 50);
    // Both start at a value that isn't expected back, so a call that wrote nothing would fail the
    // checks.
    int lo = -1, hi = -1;
    EXPECT_TRUE(GetScrollRange(w, SB_VERT, &lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 50);
    DestroyWindow(w);
}

// The handler records scroll messages but never sets a new position. The thumb therefore stays
// where SetScrollInfo put it, and each press can be judged on its own.
TEST_F(TScrollBars, PressesAndThumbDragOfAVerticalBar) {
    std::vector<std::string> log;
    int trackSeen = -1;
    HWND w = nullptr;
    w = CreateWindowWithHandler(
        0, "Scrolled", "", WS_CHILD | WS_VISIBLE, 10, 10, 200, 160, form->Handle(), nullptr,
        [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_VSCROLL) {
                // Each entry is the scroll code and the position: 0 and 1 are a line up and down,
                // 2 and 3 a page up and down, 4 the thumb's final position, 5 its tracking and 8
                // the end.
                log.push_back(std::to_string(LOWORD(wp)) + ":" + std::to_string(HIWORD(wp)));
                if (LOWORD(wp) == SB_THUMBPOSITION) {
                    SCROLLINFO si;
                    si.fMask = SIF_TRACKPOS | SIF_POS;
                    GetScrollInfo(h, SB_VERT, &si);
                    // Packs both values into one number so that a single comparison checks them: a
                    // track position of 40 with a position of 80 gives 40080.
                    trackSeen = si.nTrackPos * 1000 + si.nPos;
                }
                return 0;
            }
            return DefWindowProc(h, m, wp, lp);
        },
        nullptr);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    si.nMax = 99;
    si.nPage = 10;
    si.nPos = 0;
    SetScrollInfo(w, SB_VERT, &si, 1);
    POINT o{0, 0};
    ::ClientToScreen(w, &o);
    int x = o.X + 200 - 8;  // the bar's middle column
    struct {
        const char* name;
        int y;
        const char* code;
    } presses[] = {
        {"up arrow", 5, "0:0"}, {"down arrow", 155, "1:0"}, {"below the thumb", 120, "3:0"}};
    for (const auto& p : presses) {
        log.clear();
        MoveTo(TPoint{x, o.Y + p.y});
        Down();
        Up();
        ASSERT_EQ(log.size(), 2u) << p.name;
        EXPECT_EQ(log[0], p.code) << p.name;
        EXPECT_EQ(log[1], "8:0") << p.name;
    }
    si.fMask = SIF_POS;
    // At 80 out of 100 the thumb sits in the lower part of the track, so a press at y 30 falls
    // between the up arrow and the thumb.
    si.nPos = 80;
    SetScrollInfo(w, SB_VERT, &si, 1);
    log.clear();
    MoveTo(TPoint{x, o.Y + 30});
    Down();
    Up();
    EXPECT_EQ(log.front(), "2:0");  // above the thumb
    // The thumb dragged to 40: the track position is 40 while the position stays 80.
    log.clear();
    DragScrollThumb(w, SB_VERT, 40);
    EXPECT_EQ(log, (std::vector<std::string>{"5:40", "4:40", "8:0"}));
    EXPECT_EQ(trackSeen, 40 * 1000 + 80);
    // Over the whole integer range the thumb keeps its place: half the track at the start.
    si.fMask = SIF_ALL;
    si.nMin = INT32_MIN;
    si.nMax = INT32_MAX;
    // Half of the 2^32 positions, which is one more than INT32_MAX. The page is held to INT32_MAX,
    // so the last position is INT32_MAX - INT32_MAX + 1 = 1, the value the drag below reports.
    si.nPage = 1u << 31;
    si.nPos = INT32_MIN;
    SetScrollInfo(w, SB_VERT, &si, 1);
    struct {
        const char* name;
        int y;
        const char* code;
    } wide[] = {{"below the half-track thumb", 100, "3:0"}, {"up arrow", 5, "0:0"}};
    for (const auto& p : wide) {
        log.clear();
        MoveTo(TPoint{x, o.Y + p.y});
        Down();
        Up();
        // Stops before log[0] is read from an empty list.
        ASSERT_FALSE(log.empty()) << p.name;
        EXPECT_EQ(log[0], p.code) << p.name;
    }
    log.clear();
    DragScrollThumb(w, SB_VERT, INT32_MAX);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "5:1");  // the last position: the end less the page
    // The drag only sends messages; since the handler doesn't act on them, the position is still
    // the start of the range.
    EXPECT_EQ(GetScrollPos(w, SB_VERT), INT32_MIN);
    DestroyWindow(w);
}

}  // namespace
