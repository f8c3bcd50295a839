// The example host's desk headless, over a ledger database of the test's own: the scripted
// session (keys and clicks as the display sends them) leaves the database as its lines say
// and writes a picture per step; the page is hosted through its class factory and merges
// its buttons into the host's toolbar; a filter list left open takes the grid's keys, so the
// session closes it with Esc before it types into a cell.
#include <filesystem>
#include <set>

#include "DeskFixture.h"
#include "controls/BtnEdit.h"
#include "grid/CoolGrid.h"
#include "grid/GridAutoFilter.h"
#include "grid/GridColumns.h"
#include "grid/GridEditor.h"
#include "ledgerpage.h"
#include "modules/PrjClnts.h"
#include "modules/PrjCtrls.h"
#include "modules/ToolBtn.h"
#include "platform/gui/Forms.h"
#include "platform/os/MessageLoop.h"

namespace {

struct DeskSession : ::testing::Test {
    TDeskLedger ledger;
    std::unique_ptr<TLedgerDesk> desk;

    void SetUp() override {
        InitForms();
        desk = std::make_unique<TLedgerDesk>(*ledger.qm, ledger.server.Get(),
                                             ledger.dir.File("pictures"));
        std::filesystem::create_directories(ledger.dir.File("pictures"));
        desk->Build();
    }
    void TearDown() override {
        desk.reset();
        DoneForms();
    }
};

TEST_F(DeskSession, TheScriptedSessionLeavesTheLedgerAsItSays) {
    ASSERT_TRUE(desk->Run());
    // Posting 7 got its day from the calendar, 2 its typed amount and its check, 1 was
    // refused at -700 and then written at 750; the others are as the desk added them.
    EXPECT_EQ(ledger.Rows(),
              (std::vector<std::string>{"1:750/0/01.03.2024", "2:1200/1/01.03.2024",
                                        "4:1200/0/04.03.2024", "5:2300/0/05.03.2024",
                                        "6:150/0/06.03.2024", "7:600/0/15.03.2024"}));
    TLedgerPage* page = desk->Page();
    EXPECT_EQ(page->Postings().ChangeCount(-1), 0);
    EXPECT_FALSE(page->Diamond()->UpdatesPending());
    EXPECT_TRUE(page->Grouped());
    EXPECT_FALSE(page->Rotated());
    EXPECT_FALSE(page->RotateButton()->Pressed());
    EXPECT_FALSE(page->Grid()->FilterListVisible());
    EXPECT_EQ(page->Grid()->GetColumnsFilter(), "");
    // A picture of every step, and of the windows beside the form.
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(ledger.dir.File("pictures")))
        if (e.file_size() > 0) files.insert(e.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{
                         "01-open.png", "02-scroll.png", "03-calculator.png", "04-calendar.png",
                         "05-filter.png", "06-edit.png", "07-check.png", "08-apply.png",
                         "09-unfilter.png", "10-group.png", "11-state.png", "12-rotate.png",
                         "13-refused.png", "14-corrected.png", "calculator.png", "calendar.png",
                         "filter-list.png", "refused-message.png"}));
}

TEST_F(DeskSession, ThePageIsHostedInPlaceWithItsButtonsOnTheToolBar) {
    TLedgerPage* page = desk->Page();
    ASSERT_NE(page, nullptr);
    // Made by its factory and connected: its data reach the ledger through its own manager.
    ASSERT_NE(page->QueryManager(), nullptr);
    EXPECT_NE(page->QueryManager(), ledger.qm.get());
    EXPECT_EQ(page->Postings().QueryManager(), page->QueryManager());
    EXPECT_TRUE(page->Parent() != nullptr || GetParent(page->Handle()) != nullptr);
    EXPECT_TRUE(IsWindowVisible(page->Handle()));
    // The toolbar shows the page's four buttons in their order.
    TProjectToolBar* bar = desk->ToolBar();
    ASSERT_EQ(bar->GetCount(), 4);
    for (Integer i = 0; i < 4; ++i)
        EXPECT_EQ(bar->GetButton(i), page->Buttons()->Buttons()->GetButton(i)->ToolButton().Get())
            << i;
    EXPECT_EQ(page->Buttons()->Buttons()->GetButton(3), page->Diamond());
    desk->Open();
    EXPECT_EQ(page->Postings().RecordCount(), 6);
}

TEST_F(DeskSession, AnOpenFilterListTakesTheGridsKeysUntilEscClosesIt) {
    desk->Open();
    TLedgerPage* page = desk->Page();
    TCoolGrid* grid = page->Grid();
    SetActiveWindow(desk->Form()->Handle());
    grid->SetFocus();
    Application->ProcessMessages();
    grid->DropDownFilter(page->DebitColumn()->GetIndex());
    TStrings* lines = grid->FilterList()->Items();
    Integer at = -1;
    for (Integer i = 0; i < lines->Count(); ++i)
        if (lines->Get(i) == "3") at = i;
    ASSERT_GE(at, 0);
    // Checking a value filters at once and keeps the list open for more.
    grid->CloseUpFilter(true, at);
    ASSERT_TRUE(grid->FilterListVisible());
    EXPECT_EQ(page->Postings().RecordCount(), 3);
    grid->MoveColRow(page->AmountColumn()->GetIndex(), grid->CurrentRow(), false);
    // While it is open the keys go to the list: no editor, nothing edited.
    TLedgerDesk::TypeKeys("5");
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(page->Postings().State(), dsBrowse);
    // Esc closes it and keeps the filter; then the keys open the cell's editor.
    TLedgerDesk::PressKey(VK_ESCAPE);
    EXPECT_FALSE(grid->FilterListVisible());
    EXPECT_EQ(grid->GetColumnsFilter(), "DEBIT=3");
    TLedgerDesk::TypeKeys("55");
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->Editor()->Text(), "55");
    TLedgerDesk::PressKey(VK_RETURN);
    EXPECT_EQ(page->Postings().FieldByName("AMOUNT")->AsInteger(), 55);
    EXPECT_EQ(page->Postings().ChangeCount(-1), 1);
}

}  // namespace
