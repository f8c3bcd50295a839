// Keys while a menu tracks: a character picks the item whose caption has it as accelerator
// (opening a submenu or choosing), an owner-drawn menu without texts asks its owner with
// WM_MENUCHAR, and keys queued while the menu opens (keybd_event from WM_INITMENUPOPUP) are
// taken before the script's next step.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/UiFixture.h"
#include "platform/gui/Menus.h"
#include "platform/os/MessageLoop.h"

namespace {

struct MenuAccelerators : TUiFixture {
    HWND owner = nullptr;
    std::function<LRESULT(UINT, WPARAM, LPARAM)> onMessage;
    std::vector<UINT> commands;
    std::vector<std::string> menuChars;
    HMENU root = nullptr, sub = nullptr;

    void SetUp() override {
        TUiFixture::SetUp();
        owner = CreateWindowWithHandler(
            0, "TMenuOwner", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
            [this](HWND Wnd, UINT Msg, WPARAM W, LPARAM L) -> LRESULT {
                if (Msg == WM_COMMAND) commands.push_back(LOWORD(W));
                if (Msg == WM_MENUCHAR) {
                    menuChars.push_back("'" + std::string(1, char(LOWORD(W))) + "'" +
                                        (reinterpret_cast<HMENU>(L) == sub ? " sub" : " root"));
                }
                if (onMessage && (Msg == WM_MENUCHAR || Msg == WM_INITMENUPOPUP))
                    return onMessage(Msg, W, L);
                return DefWindowProc(Wnd, Msg, W, L);
            },
            nullptr);
        // root: "&Open" (1), "Mo&re" (submenu: "&First" (11), "Second" (12)), "Close" (3)
        sub = CreatePopupMenu();
        AppendMenu(sub, MF_STRING, 11, "&First");
        AppendMenu(sub, MF_STRING, 12, "Second");
        root = CreatePopupMenu();
        AppendMenu(root, MF_STRING, 1, "&Open");
        AppendMenu(root, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "Mo&re");
        AppendMenu(root, MF_STRING, 3, "Close");
    }
    void TearDown() override {
        SetMenuScript(nullptr);
        DestroyMenu(root);
        DestroyWindow(owner);
        TUiFixture::TearDown();
    }
    void Track(TMenuScript Script) {
        SetMenuScript(std::move(Script));
        ASSERT_TRUE(TrackPopupMenu(root, TPM_RIGHTBUTTON, 10, 10, 0, owner, nullptr));
        Application->ProcessMessages();
    }
};

TEST_F(MenuAccelerators, CharactersPickTheItemsTheyAreAcceleratorsOf) {
    struct Case {
        const char* Name;
        std::vector<Word> Keys;
        int Level;
        std::vector<UINT> Commands;
        std::vector<std::string> Asked;  // WM_MENUCHAR to the owner
    };
    const Case cases[] = {
        {"a choice at the top", {'O'}, 0, {1}, {}},
        {"a submenu, then a choice in it", {'R', 'F'}, 1, {11}, {}},
        {"no accelerator: the owner is asked", {'C'}, 0, {}, {"'C' root"}},
        {"space without an accelerator chooses the highlight",
         {VK_DOWN, VK_SPACE},
         0,
         {1},
         {"' ' root"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        commands.clear();
        menuChars.clear();
        int level = -1;
        Track([&](TMenuTracker& T) {
            for (Word k : c.Keys) T.Key(k);
            level = T.Level();
            if (!T.Ended()) T.Cancel();
        });
        EXPECT_EQ(level, c.Level);
        EXPECT_EQ(commands, c.Commands);
        EXPECT_EQ(menuChars, c.Asked);
    }
}

TEST_F(MenuAccelerators, TheOwnerAnswersForOwnerDrawnItems) {
    // Owner-drawn items keep no text: the owner names the position.
    for (int i = 0; i < 3; ++i) {
        MENUITEMINFO info;
        info.fMask = MIIM_TYPE | MIIM_DATA;
        info.fType = MFT_OWNERDRAW;
        info.dwItemData = 0;
        SetMenuItemInfo(root, UINT(i), true, &info);
    }
    struct Case {
        const char* Name;
        LRESULT Answer;
        bool Ended;
        int Level;
        std::vector<UINT> Commands;
    };
    const Case cases[] = {
        {"execute a choice", MAKELRESULT(2, MNC_EXECUTE), true, 0, {3}},
        {"execute a submenu", MAKELRESULT(1, MNC_EXECUTE), false, 1, {}},
        {"select only", MAKELRESULT(2, MNC_SELECT), false, 0, {}},
        {"close", MAKELRESULT(0, MNC_CLOSE), true, 0, {}},
        {"a position beyond the menu", MAKELRESULT(7, MNC_EXECUTE), false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        commands.clear();
        onMessage = [&](UINT Msg, WPARAM, LPARAM) -> LRESULT {
            return Msg == WM_MENUCHAR ? c.Answer : 0;
        };
        bool ended = false;
        int level = -1;
        Track([&](TMenuTracker& T) {
            T.Key(VK_SPACE);
            ended = T.Ended();
            level = T.Level();
            if (!T.Ended()) T.Cancel();
        });
        EXPECT_EQ(ended, c.Ended);
        EXPECT_EQ(level, c.Level);
        EXPECT_EQ(commands, c.Commands);
    }
    onMessage = nullptr;
}

// A key the owner queues while the menu opens reaches the menu at once: here it opens the
// submenu before the script looks, and the submenu's own opening queues none.
TEST_F(MenuAccelerators, KeysQueuedWhileOpeningAreTakenFirst) {
    int pressed = 0;
    onMessage = [&](UINT Msg, WPARAM W, LPARAM) -> LRESULT {
        if (Msg == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(W) == root && pressed++ == 0) {
            keybd_event('R', 0, 0, 0);
            keybd_event('R', 0, KEYEVENTF_KEYUP, 0);
        }
        return 0;
    };
    SetFocus(owner);
    int level = -1;
    Track([&](TMenuTracker& T) {
        level = T.Level();
        T.Cancel();
    });
    EXPECT_EQ(level, 1);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(QueuedMessageCount(nullptr), 0);  // the key went to the menu, up and down
    onMessage = nullptr;
}

}  // namespace
