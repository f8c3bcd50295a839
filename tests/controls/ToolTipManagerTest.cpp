// The tooltip manager over the platform's tooltip control: tools, styles, the notifications
// the control fires (text, show, pop, link) on the test clock, ad-hoc tips and auto-hide.
#include <string>
#include <vector>

#include "controls/ToolTipManager.h"
#include "platform/gui/StdCtrls.h"
#include "platform_gui/GuiFixture.h"

namespace {

// Puts a tooltip manager on a form with one hinted button and checks the tip window it builds, the
// tools it registers and the events it raises. The fixture's handlers append to one shared log,
// and the tests drain it between steps to see what each step caused. A tip window exists only
// after Loaded or a ShowText call, so tests that query it do one of these first. Delays run on a
// simulated clock, which must be advanced before messages are pumped. A small helper makes icons
// that the caller takes over.
HICON MakeIcon() {
    HBITMAP mask = CreateBitmap(2, 2, 1, 1, nullptr);
    HBITMAP color = CreateBitmap(2, 2, 1, 32, nullptr);
    ICONINFO info{true, 0, 0, mask, color};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(mask);
    DeleteObject(color);
    return icon;
}

struct TToolTipsManager : TControlsFixture {
    TToolTipManager* manager = nullptr;
    // Two tests delete the button themselves and then null this pointer, so that nothing later
    // uses the dead address.
    TButton* button = nullptr;
    std::vector<std::string> log;
    void SetUp() override {
        TControlsFixture::SetUp();
        button = Add<TButton>(form, "Button1", 20, 20, 80, 25);
        // The bar splits the hint: the part before it becomes an item's title, the part after it
        // the description.
        button->SetHint("Сохранить|Записать изменения на диск"_a);
        manager = new TToolTipManager(form);
        manager->OnBeforeShow = [this](TObject*, TToolTipItem* i) {
            log.push_back("before " + i->Title());
        };
        manager->OnShow = [this](TObject*, TToolTipItem* i) {
            log.push_back("show " + i->Title());
        };
        manager->OnHide = [this](TObject*, TToolTipItem* i) {
            log.push_back("hide " + i->Title());
        };
        manager->OnClick = [this](TObject*, TToolTipItem* i) {
            log.push_back("click " + i->Title());
        };
    }
    // Joins the entries with commas and empties the log, so a call reports just what happened
    // since the previous one. Entries "before X" and "show X" give "before X,show X"; an empty log
    // gives an empty string.
    std::string Take() {
        std::string s;
        for (auto& e : log) s += (s.empty() ? "" : ",") + e;
        log.clear();
        return s;
    }
    // Asks the manager for the handle on every call, because a rebuild replaces the window and a
    // stored handle would go stale.
    DWORD TipStyle() const { return DWORD(GetWindowLongPtr(manager->TipWindow(), GWL_STYLE)); }
    LRESULT ToolCount() const { return SendMessage(manager->TipWindow(), TTM_GETTOOLCOUNT, 0, 0); }
    // A tool is identified by its owner window together with its id, and the manager registers its
    // tools under the utility window. On failure flags keeps its previous value, so it means
    // something only when the result is true.
    bool ToolFlags(uintptr_t id, UINT& flags) const {
        TOOLINFO ti;
        ti.hwnd = manager->UtilityWindow();
        ti.uId = id;
        if (!SendMessage(manager->TipWindow(), TTM_GETTOOLINFO, 0,
                         LPARAM(reinterpret_cast<intptr_t>(&ti))))
            return false;
        flags = ti.uFlags;
        return true;
    }
    static void Wait(DWORD ms) {
        // The clock has to move first: a timer that falls due is then dispatched by the pump in
        // the same call.
        AdvanceTestClock(ms);
        Application->ProcessMessages();
    }
};

TEST_F(TToolTipsManager, StructuralChangesRebuildTheTipWindow) {
    EXPECT_EQ(manager->TipWindow(), nullptr);  // not before Loaded
    EXPECT_EQ(GetParent(manager->UtilityWindow()), form->Handle());
    manager->Loaded();
    HWND first = manager->TipWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TipStyle() & (TTS_ALWAYSTIP | TTS_NOPREFIX | TTS_BALLOON | TTS_CLOSE),
              TTS_ALWAYSTIP | TTS_NOPREFIX | TTS_BALLOON);
    // Integer division, so the expected width is 341.
    EXPECT_EQ(SendMessage(first, TTM_GETMAXTIPWIDTH, 0, 0), 1024 / 3);
    EXPECT_EQ(SendMessage(first, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 500);
    EXPECT_EQ(SendMessage(first, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 5000);
    EXPECT_EQ(SendMessage(first, TTM_GETDELAYTIME, TTDT_RESHOW, 0), 100);

    // The rows run in order on one manager and their effects add up: "rectangular" drops the
    // balloon bit but still expects TTS_CLOSE from the first row. Reordering the rows changes the
    // expected styles.
    struct {
        const char* name;
        std::function<void()> change;
        bool rebuilt;
        DWORD style;  // of the four style bits
    } cases[] = {
        {"ShowClose on", [&] { manager->SetShowClose(true); }, true, TTS_BALLOON | TTS_CLOSE},
        {"ShowClose again", [&] { manager->SetShowClose(true); }, false, TTS_BALLOON | TTS_CLOSE},
        {"ShowLinks on", [&] { manager->SetShowLinks(true); }, true, TTS_BALLOON | TTS_CLOSE},
        {"ShowLinks again", [&] { manager->SetShowLinks(true); }, false, TTS_BALLOON | TTS_CLOSE},
        {"rectangular", [&] { manager->SetBalloonTip(false); }, true, TTS_CLOSE},
        {"CenterTip", [&] { manager->SetCenterTip(true); }, true, TTS_CLOSE},
        {"a pause only sets the delay", [&] { manager->SetShowPause(250); }, false, TTS_CLOSE},
    };
    for (const auto& c : cases) {
        HWND before = manager->TipWindow();
        c.change();
        ASSERT_NE(manager->TipWindow(), nullptr) << c.name;
        EXPECT_EQ(manager->TipWindow() != before, c.rebuilt) << c.name;
        // The other half of the handle check: a rebuild must also destroy the old window, and a
        // change without one must leave it alive.
        EXPECT_EQ(IsWindow(before) != 0, !c.rebuilt) << c.name;
        EXPECT_EQ(TipStyle() & (TTS_ALWAYSTIP | TTS_NOPREFIX | TTS_BALLOON | TTS_CLOSE),
                  TTS_ALWAYSTIP | TTS_NOPREFIX | c.style)
            << c.name;
    }
    // The last table row changed the pause without a rebuild, so the 250 must have been sent to
    // the existing window.
    EXPECT_EQ(SendMessage(manager->TipWindow(), TTM_GETDELAYTIME, TTDT_INITIAL, 0), 250);
    manager->SetHidePause(900);
    manager->SetReshowPause(40);
    EXPECT_EQ(SendMessage(manager->TipWindow(), TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 900);
    EXPECT_EQ(SendMessage(manager->TipWindow(), TTM_GETDELAYTIME, TTDT_RESHOW, 0), 40);
    // Off removes it, on builds it again.
    manager->SetEnabled(false);
    EXPECT_EQ(manager->TipWindow(), nullptr);
    // While the manager is disabled, neither a property that normally forces a rebuild nor a
    // request to show text may bring the window back.
    manager->SetShowClose(false);
    EXPECT_EQ(manager->TipWindow(), nullptr);
    manager->ShowText("t", "x", TPoint{10, 10}, ttiNone);
    EXPECT_EQ(manager->TipWindow(), nullptr);
    manager->SetEnabled(true);
    EXPECT_NE(manager->TipWindow(), nullptr);
}

TEST_F(TToolTipsManager, ItemsTakeTheHintAndRegisterTheirTools) {
    manager->Loaded();
    TToolTipItem* item = manager->ToolTips()->Add();
    // The item has no texts yet, so taking the control fills both from its hint.
    item->SetControl(button);
    EXPECT_EQ(item->Title(), "Сохранить"_a);
    EXPECT_EQ(item->Description(), "Записать изменения на диск"_a);
    EXPECT_EQ(item->ToolId(), reinterpret_cast<intptr_t>(button->Handle()));
    UINT flags = 0;
    ASSERT_TRUE(ToolFlags(uintptr_t(button->Handle()), flags));
    // TTF_TRACK is in the mask but not in the expected value: a tool that belongs to a control is
    // shown by hovering, not by tracking.
    EXPECT_EQ(flags & (TTF_IDISHWND | TTF_SUBCLASS | TTF_TRANSPARENT | TTF_TRACK),
              TTF_IDISHWND | TTF_SUBCLASS | TTF_TRANSPARENT);
    EXPECT_EQ(ToolCount(), 1);

    // Own texts stay; a control that takes no child controls registers its inner windows.
    TButton* combined = Add<TButton>(form, "Combined", 200, 20, 120, 25);
    combined->SetHint("short|long");
    HWND inner = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 2, 2, 80, 20,
                                combined->Handle(), nullptr, nullptr, nullptr);
    TToolTipItem* own = manager->ToolTips()->Add();
    // Set before the control, so just the empty description is taken from the hint "short|long".
    own->SetTitle("Мой заголовок"_a);
    own->SetControl(combined);
    EXPECT_EQ(own->Title(), "Мой заголовок"_a);
    EXPECT_EQ(own->Description(), "long");
    // The first button, the second button and the edit window inside it.
    EXPECT_EQ(ToolCount(), 3);
    EXPECT_TRUE(ToolFlags(uintptr_t(inner), flags));
    // The inner window's handle leads to the item of the control around it, so hovering over
    // either one concerns the same item.
    EXPECT_EQ(manager->FindToolTip(reinterpret_cast<intptr_t>(inner)), own);
    EXPECT_EQ(manager->FindToolTip(reinterpret_cast<intptr_t>(combined->Handle())), own);
    EXPECT_EQ(manager->FindToolTip(reinterpret_cast<intptr_t>(button->Handle())), item);
    EXPECT_EQ(manager->FindToolTip(12345), nullptr);
    // A tracking item without control is found by its id; a panel (taking controls) does not
    // register its children.
    TToolTipItem* loose = manager->ToolTips()->Add();
    EXPECT_EQ(manager->FindToolTip(loose->ID()), loose);
    // With no control there is no window handle to use, and the item's own ID stands in as the
    // tool id.
    EXPECT_EQ(loose->ToolId(), loose->ID());

    // Clearing the control removes its tool (the inner window's stays until a rebuild).
    own->SetControl(nullptr);
    EXPECT_FALSE(ToolFlags(uintptr_t(combined->Handle()), flags));
    EXPECT_TRUE(ToolFlags(uintptr_t(inner), flags));
    manager->RebuildToolTips();
    EXPECT_FALSE(ToolFlags(uintptr_t(inner), flags));
    EXPECT_EQ(ToolCount(), 3);  // the button, and two items without control now

    // A control freed clears itself from its item, which stays.
    delete button;
    button = nullptr;
    // Freeing the control removes its tool but registers none under the item's own ID, so the
    // collection still counts three items while the tip window counts two tools.
    EXPECT_EQ(item->Control(), nullptr);
    EXPECT_EQ(manager->ToolTips()->Count(), 3);
    EXPECT_EQ(ToolCount(), 2);
}

TEST_F(TToolTipsManager, HoverFiresTextShowAndPop) {
    manager->SetDefaultColor(clYellow);
    manager->Loaded();
    TToolTipItem* item = manager->ToolTips()->Add();
    item->SetControl(button);
    item->SetTextColor(clNavy);
    item->SetIconType(ttiWarning);
    // Replaces the fixture's handler. Changing the description here shows that the text is read
    // after the handler has run.
    manager->OnBeforeShow = [&](TObject*, TToolTipItem* i) {
        log.push_back("before " + i->Title());
        i->SetDescription("changed before showing");
    };
    MoveTo(button->ClientToScreen(TPoint{10, 10}));
    // The initial delay is 500 ms: nothing may happen at 499, and the next millisecond shows the
    // tip.
    Wait(499);
    EXPECT_EQ(Take(), "");
    Wait(1);
    EXPECT_EQ(Take(), "before " + "Сохранить"_a + ",show " + "Сохранить"_a);
    EXPECT_EQ(manager->ActiveItem(), item);
    // The text asked for is the description the handler left (a notification fired here
    // as the tip sends it).
    NMTTDISPINFO di;
    // The middle field is the tool id, by which the manager finds the item. The text pointer
    // starts at the structure's own buffer, and the result is read back through that pointer.
    di.hdr = {manager->TipWindow(), uintptr_t(button->Handle()), TTN_GETDISPINFO};
    di.lpszText = di.szText;
    SendMessage(manager->UtilityWindow(), WM_NOTIFY, 0, LPARAM(reinterpret_cast<intptr_t>(&di)));
    EXPECT_STREQ(di.lpszText, "changed before showing");
    // A text request raises OnBeforeShow again but not OnShow, so a handler has to cope with
    // several calls for one tip.
    EXPECT_EQ(Take(), "before " + "Сохранить"_a);
    // The item sets no background colour and gets the manager's default, while its own text colour
    // is used as set.
    EXPECT_EQ(SendMessage(manager->TipWindow(), TTM_GETTIPBKCOLOR, 0, 0),
              LRESULT(ColorToRGB(clYellow)));
    EXPECT_EQ(SendMessage(manager->TipWindow(), TTM_GETTIPTEXTCOLOR, 0, 0),
              LRESULT(ColorToRGB(clNavy)));
    char title[100] = {};
    TTGETTITLE gt;
    // The message reads the buffer size from here, so it has to be set before sending.
    gt.cch = sizeof title;
    gt.pszTitle = title;
    SendMessage(manager->TipWindow(), TTM_GETTITLE, 0, LPARAM(reinterpret_cast<intptr_t>(&gt)));
    EXPECT_EQ(gt.uTitleBitmap, UINT(TTI_WARNING));
    EXPECT_EQ(AnsiString(title), "Сохранить"_a);
    MoveTo(TPoint{900, 700});
    // Leaving the button pops the tip without any wait.
    EXPECT_EQ(Take(), "hide " + "Сохранить"_a);
    EXPECT_EQ(manager->ActiveItem(), nullptr);
    // A notification of a tool the manager does not know is ignored.
    NMHDR h{manager->TipWindow(), 999, TTN_SHOW};
    SendMessage(manager->UtilityWindow(), WM_NOTIFY, 0, LPARAM(reinterpret_cast<intptr_t>(&h)));
    EXPECT_EQ(Take(), "");
    EXPECT_EQ(manager->ActiveItem(), nullptr);
}

TEST_F(TToolTipsManager, ShowTextAtAPointHidesByTimerAndClicksLinks) {
    manager->SetShowLinks(true);  // builds the window on demand later
    manager->ShowText("Ячейка"_a, "see <a>there</a>", TPoint{300, 200}, ttiInformation);
    ASSERT_NE(manager->TextItem(), nullptr);
    // The item behind ShowText has the id -1 and lives outside the collection, which therefore
    // stays empty.
    EXPECT_EQ(manager->FindToolTip(-1), manager->TextItem());
    EXPECT_EQ(manager->ToolTips()->Count(), 0);
    EXPECT_EQ(Take(), "before " + "Ячейка"_a + ",show " + "Ячейка"_a);
    RECT r;
    GetWindowRect(manager->TipWindow(), &r);
    EXPECT_EQ(r.Left, 300);
    EXPECT_EQ(r.Top, 200);
    UINT flags = 0;
    ASSERT_TRUE(ToolFlags(uintptr_t(-1), flags));
    // Shown at a point, the tool is a tracking one and its id is not a window. Link parsing comes
    // from SetShowLinks.
    EXPECT_EQ(flags & (TTF_TRACK | TTF_PARSELINKS | TTF_IDISHWND), TTF_TRACK | TTF_PARSELINKS);
    // A click on the link.
    SendMessage(manager->TipWindow(), WM_LBUTTONUP, 0, MAKELPARAM(5, (r.Bottom - r.Top) - 5));
    EXPECT_EQ(Take(), "click " + "Ячейка"_a);
    // (0, 0) shows it again where it was.
    manager->ShowText("Снова"_a, "text", TPoint{0, 0}, ttiNone);
    GetWindowRect(manager->TipWindow(), &r);
    EXPECT_EQ(r.Left, 300);
    EXPECT_EQ(r.Top, 200);
    manager->TrackToolTip(50, 60);
    GetWindowRect(manager->TipWindow(), &r);
    EXPECT_EQ(r.Left, 50);
    // Drops the entries of the second ShowText so that the next check sees just the hide.
    Take();
    manager->HideToolTip();
    EXPECT_EQ(Take(), "hide " + "Снова"_a);
    EXPECT_FALSE(IsWindowVisible(manager->TipWindow()));

    // AutoHide: the tip goes after HidePause although nothing moved.
    manager->SetAutoHide(true);
    manager->SetHidePause(2000);
    manager->ShowText("Авто"_a, "text", TPoint{100, 100}, ttiNone);
    Take();
    // With a pause of 2000 ms the tip must still be visible at 1999 and gone one millisecond
    // later, with its hide event raised.
    Wait(1999);
    EXPECT_TRUE(IsWindowVisible(manager->TipWindow()));
    Wait(1);
    EXPECT_FALSE(IsWindowVisible(manager->TipWindow()));
    EXPECT_EQ(Take(), "hide " + "Авто"_a);
    EXPECT_EQ(manager->ActiveItem(), nullptr);
    // A rebuild keeps the text item's tool.
    manager->SetShowClose(true);
    // The text item is not in the collection, so a rebuild that went through the collection alone
    // would lose this tool.
    EXPECT_TRUE(ToolFlags(uintptr_t(-1), flags));
}

// The order of preference is the item's icon, the manager's default, then the application's. The
// test fills them in from the last to the first, so each new icon must take over from the one
// before.
TEST_F(TToolTipsManager, CustomIconsFallBackToTheApplicationIcon) {
    TToolTipItem* item = manager->ToolTips()->Add();
    item->SetIconType(ttiCustom);
    EXPECT_EQ(item->GetIcon(), WPARAM(0));  // no icon anywhere: the application's, empty here
    TIcon appIcon;
    appIcon.SetHandle(MakeIcon());
    Application->SetIcon(&appIcon);
    // Read back from the application rather than from the local icon, so the check holds whether
    // assigning copies the handle or shares it.
    const WPARAM app = WPARAM(reinterpret_cast<uintptr_t>(Application->Icon()->Handle()));
    // Without this a null handle would match the empty result seen above, and the next check would
    // prove nothing.
    EXPECT_NE(app, WPARAM(0));
    EXPECT_EQ(item->GetIcon(), app);
    TIcon def;
    def.SetHandle(MakeIcon());
    manager->SetDefaultCustomIcon(&def);
    EXPECT_EQ(item->GetIcon(),
              WPARAM(reinterpret_cast<uintptr_t>(manager->DefaultCustomIcon()->Handle())));
    TIcon own;
    own.SetHandle(MakeIcon());
    item->SetCustomIcon(&own);
    EXPECT_EQ(item->GetIcon(), WPARAM(reinterpret_cast<uintptr_t>(item->CustomIcon()->Handle())));
    item->SetIconType(ttiErrorLarge);
    // The custom icon is still set here, but it counts for ttiCustom alone; other types give their
    // own number.
    EXPECT_EQ(item->GetIcon(), WPARAM(6));
}

TEST_F(TToolTipsManager, DisplayNamesAndAssign) {
    struct {
        const char* title;
        const char* description;
        const char* shown;
    } cases[] = {{"T", "D", "<T> D"}, {"T", "", "<T>"}, {"", "D", "D"}, {"", "", "TToolTipItem"}};
    for (const auto& c : cases) {
        // These items stay in the collection and take indexes 0 to 3, so the first is the "T", "D"
        // one and the item added after the loop gets index 4.
        TToolTipItem* i = manager->ToolTips()->Add();
        i->SetTitle(c.title);
        i->SetDescription(c.description);
        EXPECT_EQ(i->DisplayName(), c.shown);
    }
    TToolTipItem* a = manager->ToolTips()->GetItem(0);
    a->SetControl(button);
    a->SetIconType(ttiError);
    a->SetColor(clRed);
    TToolTipItem* b = manager->ToolTips()->Add();
    b->Assign(a);
    EXPECT_EQ(b->Control(), button);
    EXPECT_EQ(b->IconType(), ttiError);
    // The title came before the control, so the button's hint did not replace it and Assign copies
    // "T".
    EXPECT_EQ(b->Title(), "T");
    EXPECT_EQ(b->Color(), clRed);
    EXPECT_EQ(b->TextColor(), clDefault);
    TToolTipManager copy(nullptr);
    copy.SetToolTips(manager->ToolTips());
    EXPECT_EQ(copy.ToolTips()->Count(), manager->ToolTips()->Count());
    EXPECT_EQ(copy.ToolTips()->GetItem(4)->Control(), button);
    delete button;  // both managers hear of it
    button = nullptr;
    EXPECT_EQ(copy.ToolTips()->GetItem(4)->Control(), nullptr);
    EXPECT_EQ(b->Control(), nullptr);
}

}  // namespace
