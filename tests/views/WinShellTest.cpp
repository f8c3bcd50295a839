// The notification-area icon against the recording shell service: the record's flags and text
// limits as a table, adding, modifying and deleting, a refusing shell, and the callback
// message's popup menu and notifications.
#include <gtest/gtest.h>

#include <string>

#include "platform_gui/GuiFixture.h"
#include "views/WinShell.h"

namespace {

// Refusal is switched off on the way in and on the way out, so a test that stops halfway through a
// refusing stretch cannot make the next one fail. Clearing the recorded calls in SetUp lets a test
// assert that nothing has been sent yet.
struct TShellTrayTest : TControlsFixture {
    void SetUp() override {
        TControlsFixture::SetUp();
        ClearShellNotifyCalls();
        SetShellNotifyRefused(false);
    }
    void TearDown() override {
        SetShellNotifyRefused(false);
        TControlsFixture::TearDown();
    }
    TShellTray* Make() { return Add<TShellTray>(form, "Tray", 5, 5, 32, 32); }
    // Finds the icon the recording shell currently holds for a window, or null when there is none.
    // It matches on id 1, the uID the table test expects in the record. Callers look it up again
    // after each change instead of keeping the pointer.
    const NOTIFYICONDATA* Held(HWND w) {
        for (const NOTIFYICONDATA& d : ShellNotifyIcons())
            if (d.hWnd == w && d.uID == 1) return &d;
        return nullptr;
    }
};

TEST_F(TShellTrayTest, TheRecordsFlagsAndTextLimits) {
    // The first group is the input: a balloon time and the lengths of the three texts. The second
    // is what the record must hold afterwards: its flags and the length kept of each text.
    struct Case {
        const char* name;
        int infoTime;
        size_t hint, text, title;
        UINT flags;
        size_t tipKept, textKept, titleKept;
    };
    // Flags 7 are NIF_MESSAGE, NIF_ICON and NIF_TIP (1 + 2 + 4); a nonzero time adds NIF_INFO
    // (16), giving 23. Without it the balloon texts stay out, so 10 characters given leave 0. Each
    // limit is one less than its buffer, leaving room for the terminator: a 128-character hint
    // keeps 127.
    const Case cases[] = {
        {"no balloon", 0, 10, 10, 10, 7, 10, 0, 0},
        {"balloon", 5000, 10, 10, 10, 23, 10, 10, 10},
        {"at the limits", 1, 127, 255, 63, 23, 127, 255, 63},
        {"past the limits", 1, 128, 256, 64, 23, 127, 255, 63},
        {"far past", -1, 1000, 1000, 1000, 23, 127, 255, 63},
    };
    TShellTray* t = Make();
    for (const Case& c : cases) {
        t->SetInfoTime(c.infoTime);
        t->SetShellHint(std::string(c.hint, 'h'));
        t->SetInfoText(std::string(c.text, 't'));
        t->SetInfoTitle(std::string(c.title, 'i'));
        t->Prepare();
        const NOTIFYICONDATA* d = t->GetNotifyData();
        EXPECT_EQ(d->uFlags, c.flags) << c.name;
        EXPECT_EQ(strlen(d->szTip), c.tipKept) << c.name;
        EXPECT_EQ(strlen(d->szInfo), c.textKept) << c.name;
        EXPECT_EQ(strlen(d->szInfoTitle), c.titleKept) << c.name;
        // A negative time still counts as a balloon: -1 passes through as the largest UINT.
        EXPECT_EQ(d->uTimeout, c.infoTime ? UINT(c.infoTime) : 0u) << c.name;
        EXPECT_EQ(d->dwInfoFlags, c.infoTime ? NIIF_INFO : NIIF_NONE) << c.name;
        EXPECT_EQ(d->hWnd, t->Handle()) << c.name;
        EXPECT_EQ(d->uID, 1u) << c.name;
        EXPECT_EQ(d->uCallbackMessage, UINT(WM_USER + 1)) << c.name;
        EXPECT_EQ(d->cbSize, sizeof(NOTIFYICONDATA)) << c.name;
    }
}

TEST_F(TShellTrayTest, ActiveAddsModifiesAndDeletes) {
    TShellTray* t = Make();
    EXPECT_FALSE(t->Visible());
    EXPECT_EQ(t->Width(), 32);
    t->HandleNeeded();
    t->SetBounds(5, 5, 60, 20);  // any resizing makes it 34 x 34
    EXPECT_EQ(t->Width(), 34);
    EXPECT_EQ(t->Height(), 34);
    EXPECT_FALSE(t->Icon()->Empty());  // the system's logo without one of its own
    t->SetShellHint("Accounts");
    EXPECT_TRUE(ShellNotifyCalls().empty());  // not active: nothing sent
    t->SetActive(true);
    EXPECT_TRUE(t->Active());
    const NOTIFYICONDATA* d = Held(t->Handle());
    // Stops here on a missing icon, since the next lines dereference it.
    ASSERT_TRUE(d);
    EXPECT_STREQ(d->szTip, "Accounts");
    EXPECT_EQ(d->hIcon, t->Icon()->Handle());
    t->SetShellHint("Ledger");
    ASSERT_EQ(ShellNotifyCalls().back().Message, NIM_MODIFY);
    EXPECT_STREQ(Held(t->Handle())->szTip, "Ledger");
    // A refused modify leaves the tray inactive; a refused add too.
    SetShellNotifyRefused(true);
    t->SetShellHint("Refused");
    EXPECT_FALSE(t->Active());
    t->SetActive(true);
    EXPECT_FALSE(t->Active());
    SetShellNotifyRefused(false);
    t->SetActive(true);  // the icon is still there from before: adding it again fails
    EXPECT_FALSE(t->Active());
    // Removes the icon even though the tray is inactive, which is what lets the following add
    // succeed.
    t->UnRegister();
    EXPECT_EQ(Held(t->Handle()), nullptr);
    t->SetActive(true);
    EXPECT_TRUE(t->Active());
    // Kept because the tray cannot be asked for its handle once deleted.
    HWND w = t->Handle();
    delete t;  // the icon leaves the area
    EXPECT_EQ(Held(w), nullptr);
    EXPECT_EQ(ShellNotifyCalls().back().Message, NIM_DELETE);
}

TEST_F(TShellTrayTest, CallbackMessages) {
    TShellTray* t = Make();
    auto* menu = new TPopupMenu(form);
    auto* item = new TMenuItem(menu);
    item->SetCaption("Open");
    menu->Items()->Add(item);
    std::vector<int> told;
    t->OnShellNotify = [&](TComponent* s, int m) {
        EXPECT_EQ(s, t);
        told.push_back(m);
    };
    // Cancels the menu when it is tracked, so no choice is needed from a user.
    SetMenuScript([](TMenuTracker& tr) { tr.Cancel(); });
    // The count is compared relative to this starting value, not to zero.
    int tracked = TrackedMenuCount();
    t->SetPopupMenu(menu);
    // The callback carries the icon's id in wParam and the mouse message in lParam. With a popup
    // menu set, the right button opens it and OnShellNotify is not called.
    t->Perform(WM_USER + 1, 1, WM_RBUTTONUP);
    EXPECT_EQ(TrackedMenuCount(), tracked + 1);
    EXPECT_TRUE(told.empty());
    t->Perform(WM_USER + 1, 1, WM_LBUTTONUP);
    t->Perform(WM_USER + 1, 1, WM_MOUSEMOVE);
    EXPECT_EQ(told, (std::vector<int>{int(WM_LBUTTONUP), int(WM_MOUSEMOVE)}));
    // Without DoPopup the right button is only told.
    t->SetDoPopup(false);
    t->Perform(WM_USER + 1, 1, WM_RBUTTONUP);
    EXPECT_EQ(TrackedMenuCount(), tracked + 1);
    EXPECT_EQ(told.back(), int(WM_RBUTTONUP));
    // The fixture's own TearDown does not reset the script, so the test does.
    SetMenuScript(nullptr);
}

}  // namespace
