// The HTML Help components against a recording stand-in of the viewer's entry point: every
// call's command, path and data (the structures passed, read at the time of the call), the
// window type's definition and its lazy registration, the embedded control's paths and
// notifications, the gateway's pop-up, the help bridge; and the viewer missing, as it is here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/ExtCtrls.h"
#include "platform_gui/GuiFixture.h"
#include "views/HHComp.h"

namespace {

// Texts are copied into strings because the pointers in the caller's structures need not outlive
// the call. The pointers inside Def and Popup are plain copies, so tests read the string fields
// instead.
struct TCall {
    HWND Caller = nullptr;
    std::string File;
    UINT Command = 0;
    uintptr_t Data = 0;
    // For HH_SET_WIN_TYPE: the definition and its texts as passed.
    HH_WinType Def{};
    std::string Type, Toc, Index, Home;
    // For HH_DISPLAY_TEXT_POPUP.
    HH_POPUP Popup{};
    std::string PopupText, PopupFont;
    // For HH_DISPLAY_TOPIC with a topic address.
    std::string Topic;
};

struct TViewer {
    std::vector<TCall> Calls;
    bool FailQuery = false;
    HWND HelpWindow = nullptr;
    HH_WinType Current{};
    HRESULT LastHr = 0;
    std::u16string LastText = u"bad topic";
};
// The entry point is a plain function pointer and cannot carry an object, so the recorder finds
// its state through this global. The fixture sets it before installing the recorder.
TViewer* gViewer = nullptr;

// Makes a null pointer distinguishable from an empty string: calls without a file read as "(nil)",
// whereas the gateway's pop-up passes "".
std::string Str(const char* s) {
    return s ? s : "(nil)";
}

// Stands in for the viewer. It answers through Data as the command requires, then records the
// call. A failed query is recorded too, so tests can count or inspect calls whatever their result.
HWND Recording(HWND Caller, const char* File, UINT Command, uintptr_t Data) {
    TCall c;
    c.Caller = Caller;
    c.File = Str(File);
    c.Command = Command;
    c.Data = Data;
    // A non-null result stands for success; the window query replaces it with the help window or
    // null.
    HWND r = reinterpret_cast<HWND>(intptr_t(1));
    switch (Command) {
        case HH_INITIALIZE:
            *reinterpret_cast<uintptr_t*>(Data) = 77;
            break;
        case HH_SET_WIN_TYPE: {
            auto* d = reinterpret_cast<HH_WinType*>(Data);
            c.Def = *d;
            c.Type = Str(d->pszType);
            c.Toc = Str(d->pszToc);
            c.Index = Str(d->pszIndex);
            c.Home = Str(d->pszHome);
            // Kept so that a later query hands back the definition last set. Only the structure is
            // copied; its text pointers still belong to the component that sent them.
            gViewer->Current = *d;
            break;
        }
        case HH_GET_WIN_TYPE:
            // The caller's pointer is left unwritten here, so the component has to go by the null
            // result.
            if (gViewer->FailQuery) {
                r = nullptr;
                break;
            }
            // The component learns the help window from this field as well as from the result, so
            // both are taken from HelpWindow.
            gViewer->Current.hwndHelp = gViewer->HelpWindow;
            *reinterpret_cast<PHH_WinType*>(Data) = &gViewer->Current;
            r = gViewer->HelpWindow;
            break;
        case HH_DISPLAY_TEXT_POPUP: {
            auto* p = reinterpret_cast<HH_POPUP*>(Data);
            c.Popup = *p;
            c.PopupText = Str(p->pszText);
            c.PopupFont = Str(p->pszFont);
            break;
        }
        case HH_DISPLAY_TOPIC:
            // Data is the topic's address for this command, or 0 when the file is shown without a
            // topic; Topic then stays empty.
            if (Data) c.Topic = reinterpret_cast<const char*>(Data);
            break;
        case HH_GET_LAST_ERROR: {
            auto* e = reinterpret_cast<HH_LAST_ERROR*>(Data);
            e->hr = gViewer->LastHr;
            // The text is lent, not copied: it points into LastText and stays valid while the
            // viewer's state is unchanged.
            e->description = gViewer->LastText.c_str();
            break;
        }
        default:
            break;
    }
    gViewer->Calls.push_back(c);
    return r;
}

struct THtmlHelpTest : TControlsFixture {
    TViewer viewer;
    void SetUp() override {
        TControlsFixture::SetUp();
        gViewer = &viewer;
        HtmlHelpA = &Recording;
    }
    // The hook goes first, because Recording uses gViewer unchecked and the base fixture may still
    // destroy help controls after this.
    void TearDown() override {
        HtmlHelpA = nullptr;
        gViewer = nullptr;
        TControlsFixture::TearDown();
    }
    // Returns copies in call order, so a result taken earlier keeps its contents and size while
    // further calls are recorded.
    std::vector<TCall> Of(UINT Command) const {
        std::vector<TCall> r;
        for (const TCall& c : viewer.Calls)
            if (c.Command == Command) r.push_back(c);
        return r;
    }
};

TEST(THtmlHelpMissing, TheViewerIsNotInstalledHere) {
    // The unit looked for "HHCtrl.OCX" at start and found none.
    EXPECT_EQ(HHCtrlHandle, nullptr);
    EXPECT_FALSE(HtmlHelpInstalled());
    EXPECT_EQ(HH(nullptr, "a.chm", HH_DISPLAY_TOPIC, 0), nullptr);
    // This test uses no fixture, so no recorder is installed. The component must still be usable:
    // the cookie stays 0, Show does nothing and the error text passed in is left as it was.
    THtmlHelpWindowType w(nullptr);
    EXPECT_EQ(w.Cookie(), 0u);
    w.Show();  // nothing to show
    EXPECT_FALSE(w.Visible());
    WideString d = u"kept";
    EXPECT_EQ(w.getlastError(d), 0);
    EXPECT_EQ(d, u"kept");
}

TEST_F(THtmlHelpTest, AWindowTypesDefinitionAndItsLife) {
    // Created on the heap so that its end can be watched inside the test: the constructor must
    // fetch the cookie and the destructor must hand the same 77 back.
    auto* w = new THtmlHelpWindowType(nullptr);
    const HH_WinType& d = w->Definition();
    EXPECT_EQ(d.cbStruct, 192);
    EXPECT_EQ(d.fsValidMembers, 0x11Eu);
    EXPECT_EQ(d.fsWinProperties, 0x2A84Cu);
    EXPECT_EQ(d.dwStyles, 0x50010000u);
    EXPECT_EQ(TRect(d.rcWindowPos), (TRect{20, 20, 100, 100}));
    // This is WM_USER + 1, the id that the embedded control's notifications carry further down.
    EXPECT_EQ(d.idNotify, 1025);
    EXPECT_EQ(d.fsToolBarFlags, 0x103006u);
    EXPECT_EQ(w->FullWinType(), "HHHWindow");
    EXPECT_EQ(Str(d.pszCaption), "HH Window");
    EXPECT_TRUE(w->TocTab());
    EXPECT_TRUE(w->IndexTab());
    ASSERT_EQ(Of(HH_INITIALIZE).size(), 1u);
    EXPECT_EQ(w->Cookie(), 77u);
    delete w;
    ASSERT_EQ(Of(HH_UNINITIALIZE).size(), 1u);
    EXPECT_EQ(Of(HH_UNINITIALIZE)[0].Data, 77u);
    EXPECT_EQ(Of(HH_UNINITIALIZE)[0].File, "(nil)");
}

TEST_F(THtmlHelpTest, TheDefinitionFollowsTheProperties) {
    THtmlHelpWindowType w(nullptr);
    w.SetWinType("Main");
    w.SetTocFile("toc.hhc");
    w.SetIndexFile("idx.hhk");
    // The file names are remembered from the start but reach the definition only once tri-pane is
    // on and the matching tab is shown. Switching the contents tab off later clears pszToc and
    // leaves the index file in place.
    EXPECT_EQ(w.Definition().pszToc, nullptr);  // not tri-pane yet
    w.SetTriPane(true);
    // Tri-pane adds _TP to the registered name, which keeps it apart from the plain window type.
    EXPECT_EQ(w.FullWinType(), "Main_TP");
    EXPECT_EQ(Str(w.Definition().pszToc), "toc.hhc");
    EXPECT_TRUE(w.Definition().fsWinProperties & HHWIN_PROP_TRI_PANE);
    w.SetTocTab(false);
    EXPECT_EQ(w.Definition().pszToc, nullptr);
    EXPECT_EQ(Str(w.Definition().pszIndex), "idx.hhk");
    // Flags: the same value changes nothing and does not mark the definition.
    w.Refresh();
    EXPECT_FALSE(w.Modified());
    w.SetTriPane(true);
    // The toolbar is off by default, so this too sets the value already held.
    w.SetToolBar(false);
    EXPECT_FALSE(w.Modified());
    w.SetToolBar(true);  // the no-toolbar bit goes
    EXPECT_FALSE(w.Definition().fsWinProperties & HHWIN_PROP_NO_TOOLBAR);
    EXPECT_TRUE(w.Modified());
    struct Case {
        std::function<void()> set;
        DWORD bit;
        bool on;
    };
    // Some properties are stored inverted: turning the button texts on clears
    // HHWIN_PROP_NOTB_TEXT, and turning the toolbar off sets HHWIN_PROP_NO_TOOLBAR. The third
    // value of a row is therefore the state of the bit, not of the property.
    const Case flags[] = {{[&] { w.SetSearchTab(true); }, HHWIN_PROP_TAB_SEARCH, true},
                          {[&] { w.SetAutoSync(true); }, HHWIN_PROP_AUTO_SYNC, true},
                          {[&] { w.SetButtonsText(true); }, HHWIN_PROP_NOTB_TEXT, false},
                          {[&] { w.SetToolBar(false); }, HHWIN_PROP_NO_TOOLBAR, true}};
    for (const Case& c : flags) {
        c.set();
        EXPECT_EQ(bool(w.Definition().fsWinProperties & c.bit), c.on) << c.bit;
    }
    // Widths and heights at both signs.
    w.SetWinPosLeft(20);
    // Width is kept as the right edge: 20 + 50 gives 70. A width of -5 is taken as 0 and puts the
    // right edge back at 20, so the rectangle is never inverted here.
    w.SetWinPosWidth(50);
    EXPECT_EQ(w.Definition().rcWindowPos.Right, 70);
    EXPECT_EQ(w.WinPosWidth(), 50);
    w.SetWinPosWidth(-5);
    EXPECT_EQ(w.WinPosWidth(), 0);
    EXPECT_EQ(w.Definition().rcWindowPos.Right, 20);
    w.SetWinPosTop(10);
    w.SetWinPosHeight(0);
    EXPECT_EQ(w.WinPosHeight(), 0);
}

TEST_F(THtmlHelpTest, RefreshSendsAModifiedDefinitionOnce) {
    auto* owner = Add<TPanel>(form, "Owner", 0, 0, 50, 50);
    THtmlHelpWindowType w(nullptr);
    w.SetWinType("Main");
    w.SetOwnerWindow(owner);
    // The first call sends the definition and clears the modified mark; the second finds nothing
    // changed and sends nothing.
    w.Refresh();
    w.Refresh();
    auto sets = Of(HH_SET_WIN_TYPE);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].Caller, owner->Handle());
    EXPECT_EQ(sets[0].Def.hwndCaller, owner->Handle());
    EXPECT_EQ(sets[0].Type, "Main");
    EXPECT_EQ(sets[0].File, "(nil)");
    // The owner may go first. The component has to drop its reference then, and the recorded calls
    // keep only the handle's value.
    delete owner;
    EXPECT_EQ(w.OwnerWindow(), nullptr);
}

TEST_F(THtmlHelpTest, ShowHideAndAFailedQuery) {
    THtmlHelpWindowType w(nullptr);
    w.SetChmFile("help.chm");
    w.SetWinType("Main");
    // Without a help window: nothing is shown and the definition reads as zeros.
    viewer.FailQuery = true;
    w.Show();
    EXPECT_FALSE(w.Visible());
    EXPECT_EQ(w.InfoWinType().cbStruct, 0);
    EXPECT_EQ(w.hwndHelp(), nullptr);
    w.Hide();
    viewer.FailQuery = false;
    auto* helpWin = Add<TPanel>(form, "HelpWin", 0, 0, 50, 50);
    helpWin->SetVisible(false);
    viewer.HelpWindow = helpWin->Handle();
    // The help window now exists but is hidden, so Visible must look at the window itself and not
    // merely at whether the query succeeded.
    EXPECT_FALSE(w.Visible());
    w.Show();
    EXPECT_TRUE(IsWindowVisible(helpWin->Handle()));
    EXPECT_TRUE(w.Visible());
    EXPECT_EQ(w.InfoWinType().hwndHelp, helpWin->Handle());
    EXPECT_EQ(Of(HH_GET_WIN_TYPE).back().File, "help.chm>Main");
    w.Hide();
    EXPECT_FALSE(IsWindowVisible(helpWin->Handle()));
    // A window looked up by name.
    PHH_WinType got = nullptr;
    // The name given replaces the component's own window type, while its file stays in front. The
    // second result is the viewer's structure itself, not a copy.
    EXPECT_EQ(w.GetWndByName("Other", &got), helpWin->Handle());
    EXPECT_EQ(Of(HH_GET_WIN_TYPE).back().File, "help.chm>Other");
    EXPECT_EQ(got, &viewer.Current);
}

TEST_F(THtmlHelpTest, TheLastError) {
    THtmlHelpWindowType w(nullptr);
    WideString d = u"none";
    viewer.LastHr = 0;
    // A zero result means there is no error, so the caller's text is left alone. The viewer is
    // asked all the same, which is why two calls are counted below.
    EXPECT_EQ(w.getlastError(d), 0);
    EXPECT_EQ(d, u"none");
    viewer.LastHr = HRESULT(0x80004005);
    EXPECT_EQ(w.getlastError(d), HRESULT(0x80004005));
    EXPECT_EQ(d, u"bad topic");
    auto e = Of(HH_GET_LAST_ERROR);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(reinterpret_cast<HH_LAST_ERROR*>(e[0].Data) != nullptr, true);
}

TEST_F(THtmlHelpTest, TheEmbeddedControlsPathsAndNotices) {
    auto* h = Add<TEmbeddedHtmlHelp>(form, "Help", 10, 10, 200, 150);
    h->HandleNeeded();
    // The file comes before the contents file: the control builds the full path help.chm::/toc.hhc
    // for its inner window type from both.
    h->SetChmFile("help.chm");
    h->SetTocFile("toc.hhc");
    EXPECT_EQ(h->WindowType()->TocFile(), "help.chm::/toc.hhc");
    h->SetWinType("Main");
    h->SetTriPane(true);
    h->SetSearchTab(true);
    h->SetStopButton(true);
    EXPECT_TRUE(h->WindowType()->Buttons() & HHWIN_BUTTON_STOP);
    h->SetBackButton(false);
    EXPECT_FALSE(h->WindowType()->Buttons() & HHWIN_BUTTON_BACK);
    // Drops what the setup sent, so the counts below belong to DisplayTopic alone. It must
    // register the modified definition once and then show the topic.
    viewer.Calls.clear();
    h->DisplayTopic("intro.htm");
    auto sets = Of(HH_SET_WIN_TYPE);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].Toc, "help.chm::/toc.hhc");
    EXPECT_EQ(sets[0].Type, "Main_TP");
    // The help window lies inside the control, so its rectangle starts at 0, 0 whatever the
    // control's own place on the form, which is 10, 10 here.
    EXPECT_EQ(TRect(sets[0].Def.rcWindowPos), (TRect{0, 0, 200, 150}));
    EXPECT_EQ(sets[0].Caller, h->Handle());
    auto topics = Of(HH_DISPLAY_TOPIC);
    ASSERT_EQ(topics.size(), 1u);
    EXPECT_EQ(topics[0].File, "help.chm>Main_TP");
    EXPECT_EQ(topics[0].Topic, "intro.htm");
    EXPECT_EQ(topics[0].Caller, h->Handle());
    h->DisplayContext(42);
    EXPECT_EQ(Of(HH_HELP_CONTEXT).back().File, "help.chm>Main");  // the base name
    EXPECT_EQ(Of(HH_HELP_CONTEXT).back().Data, 42u);
    h->DisplayChm();
    EXPECT_EQ(Of(HH_DISPLAY_TOPIC).back().File, "help.chm>Main_TP");
    EXPECT_EQ(Of(HH_DISPLAY_TOPIC).back().Data, 0u);
    h->DisplayUrl("http://x/y.htm");
    EXPECT_EQ(Of(HH_DISPLAY_TOPIC).back().File, "http://x/y.htm>Main_TP");
    // The help window follows the control's size.
    h->SetBounds(10, 10, 300, 120);
    EXPECT_EQ(TRect(Of(HH_SET_WIN_TYPE).back().Def.rcWindowPos), (TRect{0, 0, 300, 120}));
    // Notifications from the help window's id.
    std::vector<std::string> told;
    h->OnNavComplete = [&](TObject*, const AnsiString& url) {
        told.push_back("nav " + std::string(url));
    };
    h->OnTrack = [&](TObject*, int a, const AnsiString& url) {
        told.push_back("track " + std::to_string(a) + " " + std::string(url));
    };
    HHNNAVCOMPLETE nav;
    nav.hdr.code = HHN_NAVCOMPLETE;
    nav.pszUrl = "help.chm::/a.htm";
    // The control accepts a notice by this id, the idNotify of its definition. The same notice
    // under id 7 below must not be reported.
    h->Perform(WM_NOTIFY, WM_USER + 1, LPARAM(&nav));
    HHNTRACK tr;
    tr.hdr.code = HHN_TRACK;
    tr.idAction = HHACT_EXPAND;
    tr.pszCurUrl = "b.htm";
    // Counted just before the track notices, so the difference shows what they caused. Messages
    // are pumped before the comparison so that work posted by a notice has run too.
    size_t before = Of(HH_SET_WIN_TYPE).size();
    h->Perform(WM_NOTIFY, WM_USER + 1, LPARAM(&tr));
    tr.idAction = HHACT_BACK;
    h->Perform(WM_NOTIFY, WM_USER + 1, LPARAM(&tr));
    h->Perform(WM_NOTIFY, 7, LPARAM(&nav));  // another control's notice
    Application->ProcessMessages();
    EXPECT_EQ(told,
              (std::vector<std::string>{"nav help.chm::/a.htm", "track 5 b.htm", "track 7 b.htm"}));
    EXPECT_EQ(Of(HH_SET_WIN_TYPE).size(), before + 1);  // expanding re-applies it once
}

TEST_F(THtmlHelpTest, TheGatewaysCalls) {
    auto* parent = Add<TPanel>(form, "Parent", 30, 40, 100, 100);
    THtmlHelpGateway g(nullptr);
    g.SetParentWindow(parent);
    // With no file set, the topic itself is taken as the file and Data stays 0. Once a file and
    // window type are set, the topic goes into Data instead.
    g.DisplayTopic("alone.chm");
    EXPECT_EQ(viewer.Calls.back().File, "alone.chm");
    EXPECT_EQ(viewer.Calls.back().Data, 0u);
    EXPECT_EQ(viewer.Calls.back().Caller, parent->Handle());
    g.SetChmFile("g.chm");
    g.SetWindowType("Win");
    g.DisplayTopic("page.htm");
    EXPECT_EQ(viewer.Calls.back().File, "g.chm>Win");
    EXPECT_EQ(viewer.Calls.back().Topic, "page.htm");
    g.DisplayContext(7);
    EXPECT_EQ(viewer.Calls.back().Command, HH_HELP_CONTEXT);
    EXPECT_EQ(viewer.Calls.back().File, "g.chm>Win");
    EXPECT_EQ(viewer.Calls.back().Data, 7u);
    g.TextPopup("Hint");
    // A reference into the list of calls: it holds because nothing more is recorded until its last
    // use below.
    const TCall& p = viewer.Calls.back();
    EXPECT_EQ(p.Command, HH_DISPLAY_TEXT_POPUP);
    EXPECT_EQ(p.File, "");
    EXPECT_EQ(p.Popup.cbStruct, 52);
    EXPECT_EQ(p.PopupText, "Hint");
    EXPECT_EQ(p.PopupFont, "MS Sans Serif, 10");
    // The pop-up's point is given in the parent's client coordinates, 10, 10, and has to reach the
    // viewer in screen coordinates.
    TPoint s = parent->ClientToScreen(TPoint{10, 10});
    EXPECT_EQ(p.Popup.pt.X, s.X);
    EXPECT_EQ(p.Popup.pt.Y, s.Y);
    EXPECT_EQ(p.Popup.clrForeground, COLORREF(-1));
    EXPECT_EQ(TRect(p.Popup.rcMargins), (TRect{-1, -1, -1, -1}));
    g.SetParentWindow(nullptr);
    g.DisplayContext(1);
    EXPECT_EQ(viewer.Calls.back().Caller, nullptr);
    EXPECT_FALSE(g.TriPane());
}

TEST_F(THtmlHelpTest, TheBridgeAnswersContextHelp) {
    int before = 0;
    // The handler in place before the bridge. Its counter stays 0 while the bridge answers and
    // must move again once the bridge is gone.
    Application->OnHelp = [&](Word, NativeInt, bool&) {
        ++before;
        return false;
    };
    Application->SetMainForm(form);
    {
        // Lives in an inner block because its destructor must put the earlier OnHelp back, which
        // is tested after the block.
        THtmlHelpBridge b(nullptr);
        auto* ctx = new THtmlHelpWindowType(nullptr);
        ctx->SetWinType("Ctx");
        b.SetChmFile("app.chm");
        b.SetContextWindow(ctx);
        // The request goes through the application, not straight to the bridge. The bridge makes
        // the main form the owner of the context window, registers that window type and then asks
        // for topic 12.
        EXPECT_TRUE(Application->HelpContext(12));
        // Copied, because Of returns a temporary list.
        TCall c = Of(HH_HELP_CONTEXT).back();
        EXPECT_EQ(c.File, "app.chm>Ctx");
        EXPECT_EQ(c.Data, 12u);
        EXPECT_EQ(c.Caller, form->Handle());
        EXPECT_EQ(ctx->OwnerWindow(), form);
        EXPECT_EQ(Of(HH_SET_WIN_TYPE).back().Caller, form->Handle());
        // Starts as true so that the false expected below can only have been written by the hook.
        bool call = true;
        EXPECT_TRUE(b.HelpHook(HELP_CONTEXTPOPUP, 3, call));
        EXPECT_FALSE(call);
        EXPECT_TRUE(b.HelpHook(3 /* HELP_QUIT */, 0, call));
        EXPECT_TRUE(call);  // the platform's own help goes on
        // The context window has no owner, so the test deletes it. It goes while the bridge still
        // lives, to show that the bridge drops its reference.
        delete ctx;
        EXPECT_EQ(b.ContextWindow(), nullptr);
        EXPECT_EQ(before, 0);
    }
    // The application's handler is back.
    Application->HelpContext(5);
    EXPECT_EQ(before, 1);
    // The handler refers to a local counter, so it must be removed before the test returns.
    Application->OnHelp = nullptr;
    Application->SetMainForm(nullptr);
}

}  // namespace
