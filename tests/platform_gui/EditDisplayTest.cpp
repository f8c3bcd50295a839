// The edit controls on a real display (Xvfb): text typed through XTest (xdotool) reaches the
// focused edit, and what the server shows is the form's surface with the edit, the memo and
// the mask edit painted. The case starts itself again under xvfb-run; without xvfb-run or
// xdotool it fails, saying which package is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/gui/EditCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/MaskEdit.h"
#include "platform_gui/XDisplayRun.h"

namespace {

using namespace xdisplay_test;

void InnerRun() {
    ASSERT_TRUE(OpenXDisplay(nullptr)) << "no X display";
    InitForms();
    auto* form = new TForm(Application);
    form->SetBounds(20, 20, 260, 200);
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(8, 8, 200, 21);
    auto* memo = new TMemo(form);
    memo->SetParent(form);
    memo->SetBounds(8, 40, 200, 70);
    memo->SetText("A memo on the display wraps its words.");
    auto* mask = new TMaskEdit(form);
    mask->SetParent(form);
    mask->SetBounds(8, 120, 120, 21);
    mask->SetEditMask("00-00;1;_");
    form->SetActiveControl(edit);
    form->Show();
    Pump(form->Handle());
    ASSERT_NE(XWindowOf(form->Handle()), 0u);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    ASSERT_EQ(std::system("xdotool mousemove 120 60 && xdotool type --delay 30 abc"), 0)
        << "xdotool failed (package xdotool)";
    while (edit->Text() != "abc" && std::chrono::steady_clock::now() < deadline) {
        Pump(form->Handle());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(edit->Text(), "abc");
    EXPECT_TRUE(ServerShows(form->Handle(), deadline))
        << "the server never showed the form's surface";
    DoneForms();
    SyncXDisplay();
    CloseXDisplay();
}

TEST(EditDisplay, EditsUnderXvfb) {
    if (InsideXvfb("ZV_XEDIT_INNER", "EditDisplay.EditsUnderXvfb", "640x480x24")) InnerRun();
}

}  // namespace
