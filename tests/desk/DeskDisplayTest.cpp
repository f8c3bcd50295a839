// The example host's desk on a real display (Xvfb), over a ledger database of the test's
// own: the server shows exactly the form the headless session paints; text typed into the
// amount field through XTest (xdotool) reaches it, and a click on the field's button works
// the text out in the calculator, whose window the server shows as painted headless too.
// Then grid steps of the session through XTest: a click on a cell of the hosted page's grid
// and keys typed into its editor, Ctrl+End to the last posting, a click on the toolbar's
// grouped-view button; after each the server shows the form as painted headless.
// The case starts itself again under xvfb-run; without xvfb-run or xdotool it fails,
// saying which package is missing. Both sides draw with the same fonts through cairo, so
// the pictures are compared pixel for pixel.
#include <gtest/gtest.h>

#include <memory>

#include "DeskFixture.h"
#include "common/TestText.h"
#include "controls/BrxCtrls.h"
#include "controls/BtnEdit.h"
#include "controls/fCalc.h"
#include "data/QueryMan.h"
#include "desk.h"
#include "grid/CoolGrid.h"
#include "grid/GridColumns.h"
#include "ledgerpage.h"
#include "modules/PrjCtrls.h"
#include "platform/server/DataServer.h"
#include "platform_gui/XDisplayRun.h"

namespace {

using namespace xdisplay_test;

void Xdotool(const std::string& args) {
    ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << "xdotool failed (package xdotool)";
}

template <class Pred>
bool WaitFor(HWND wnd, Pred done, Clock::time_point deadline) {
    while (!done() && Clock::now() < deadline) {
        Pump(wnd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// Clicks the client point At of Control through XTest.
void ClickOn(TControl* Control, TPoint At) {
    const TPoint p = Control->ClientToScreen(At);
    Xdotool("mousemove " + std::to_string(p.X) + " " + std::to_string(p.Y) + " click 1");
}

void GridSteps(TLedgerDesk& desk, HWND form, Clock::time_point deadline) {
    TLedgerPage* page = desk.Page();
    TCoolGrid* grid = page->Grid();
    TStaticSet& postings = desk.Postings();
    // The amount cell of the second posting clicked, its new amount typed, Enter.
    const TRect cell = grid->GetCellBounds(page->AmountColumn()->GetIndex(), 1);
    ClickOn(grid, TPoint{(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2});
    Xdotool("type --delay 30 '1200'");
    Xdotool("key Return");
    EXPECT_TRUE(WaitFor(
        form,
        [&] {
            return postings.State() == dsBrowse && postings.FieldByName("ID")->AsInteger() == 2 &&
                   postings.FieldByName("AMOUNT")->AsInteger() == 1200;
        },
        deadline))
        << "posting " << postings.FieldByName("ID")->AsInteger() << " amount "
        << postings.FieldByName("AMOUNT")->AsString();
    EXPECT_EQ(postings.ChangeCount(-1), 1);
    EXPECT_TRUE(ServerShows(form, deadline)) << "after typing into the cell";
    // Ctrl+End: the last posting.
    Xdotool("key ctrl+End");
    EXPECT_TRUE(WaitFor(
        form, [&] { return postings.FieldByName("ID")->AsInteger() == 7; }, deadline))
        << "at posting " << postings.FieldByName("ID")->AsInteger();
    EXPECT_TRUE(ServerShows(form, deadline)) << "after Ctrl+End";
    // The toolbar's grouped-view button.
    TProjectToolBar* bar = desk.ToolBar();
    ASSERT_GT(bar->GetCount(), 0);
    const TRect slot = bar->GetBound(0)->Rect;
    ClickOn(bar, TPoint{(slot.Left + slot.Right) / 2, (slot.Top + slot.Bottom) / 2});
    EXPECT_TRUE(WaitFor(
        form, [&] { return page->Grouped(); }, deadline))
        << "the grouped view did not come";
    EXPECT_TRUE(ServerShows(form, deadline)) << "in the grouped view";
}

void InnerRun() {
    ASSERT_TRUE(OpenXDisplay(nullptr)) << "no X display";
    TDeskLedger ledger;
    InitForms();
    {
        TLedgerDesk desk(*ledger.qm, ledger.server.Get(), ledger.dir.File("pictures"));
        desk.Build();
        desk.Open();
        HWND form = desk.Form()->Handle();
        Pump(form);
        ASSERT_NE(XWindowOf(form), 0u);
        auto deadline = Clock::now() + std::chrono::seconds(20);
        EXPECT_TRUE(ServerShows(form, deadline)) << "the server never showed the desk's form";
        EXPECT_EQ(desk.Postings().RecordCount(), 6);

        // Typed into the amount field, then its button pressed.
        TButtonEdit* amount = desk.Amount();
        TPoint at = amount->ClientToScreen(TPoint{20, amount->Height() / 2});
        Xdotool("mousemove " + std::to_string(at.X) + " " + std::to_string(at.Y) +
                " click 1 type --delay 30 '100+23'");
        EXPECT_TRUE(WaitFor(
            form, [&] { return amount->Text() == "100+23"; }, deadline))
            << "typed: " << amount->Text();
        TPoint button = amount->ClientToScreen(TPoint{amount->Width() - 6, amount->Height() / 2});
        Xdotool("mousemove " + std::to_string(button.X) + " " + std::to_string(button.Y) +
                " click 1");
        EXPECT_TRUE(WaitFor(
            form, [&] { return desk.Calculator()->Window() && amount->Text() == "123"; }, deadline))
            << "after the button: " << amount->Text();
        if (TfmCalculator* calc = desk.Calculator()->Window()) {
            Pump(calc->Handle());
            EXPECT_TRUE(ServerShows(calc->Handle(), deadline))
                << "the server never showed the calculator";
            calc->Hide();
        }
        GridSteps(desk, form, deadline);
    }
    DoneForms();
    SyncXDisplay();
    CloseXDisplay();
}

TEST(DeskDisplay, TheLedgerDeskUnderXvfb) {
    if (InsideXvfb("ZV_XDESK_INNER", "DeskDisplay.TheLedgerDeskUnderXvfb", "1024x768x24"))
        InnerRun();
}

}  // namespace
