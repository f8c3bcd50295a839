// The example host's desk on a real display (Xvfb), over a ledger database of the test's
// own: the server shows exactly the form the headless session paints; text typed into the
// amount field through XTest (xdotool) reaches it, and a click on the field's button works
// the text out in the calculator, whose window the server shows as painted headless too.
// The case starts itself again under xvfb-run; without xvfb-run or xdotool it fails,
// saying which package is missing. Both sides draw with the same fonts through cairo, so
// the pictures are compared pixel for pixel.
#include <gtest/gtest.h>

#include <memory>

#include "common/TestText.h"
#include "controls/BrxCtrls.h"
#include "controls/BtnEdit.h"
#include "controls/fCalc.h"
#include "data/QueryMan.h"
#include "desk.h"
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

void InnerRun() {
    ASSERT_TRUE(OpenXDisplay(nullptr)) << "no X display";
    TTempDir dir;
    TFbConnectParams params;
    params.Database = dir.File("ledger.fdb");
    {
        TFbDatabase admin;
        admin.Create(params);
        admin.ExecuteImmediate(
            "CREATE TABLE POSTINGS (ID INTEGER NOT NULL PRIMARY KEY, DEBIT INTEGER NOT NULL, "
            "CREDIT INTEGER NOT NULL, AMOUNT NUMERIC(18,2) NOT NULL, NOTE VARCHAR(80))");
        admin.ExecuteImmediate("INSERT INTO POSTINGS VALUES (1, 1, 2, 700, 'Получено в кассу')"_a);
        admin.ExecuteImmediate("INSERT INTO POSTINGS VALUES (2, 3, 1, 450, 'Оплата поставщику')"_a);
    }
    ComPtr<IAppServer> server(new TSqlAppServer(params));
    std::unique_ptr<TQueryManager> qm(NewQueryManager(Variant(server), nullptr));
    ASSERT_TRUE(qm);
    InitForms();
    {
        TLedgerDesk desk(*qm, dir.File("pictures"));
        desk.Build();
        desk.Open();
        HWND form = desk.Form()->Handle();
        Pump(form);
        ASSERT_NE(XWindowOf(form), 0u);
        auto deadline = Clock::now() + std::chrono::seconds(20);
        EXPECT_TRUE(ServerShows(form, deadline)) << "the server never showed the desk's form";
        EXPECT_EQ(desk.Postings().RecordCount(), 2);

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
