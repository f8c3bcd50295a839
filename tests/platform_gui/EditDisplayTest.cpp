// The edit controls on a real display (Xvfb): text typed through XTest (xdotool) reaches the
// focused edit, and what the server shows is the form's surface with the edit, the memo and
// the mask edit painted. The case starts itself again under xvfb-run; without xvfb-run or
// xdotool it fails, saying which package is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/gui/EditCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/MaskEdit.h"
#include "platform/gui/WindowDC.h"
#include "platform/gui/XDisplay.h"

namespace {

std::string SelfPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

void Pump(HWND form) {
    PumpXDisplay();
    Application->ProcessMessages();
    PaintWindowTree(form);
    SyncXDisplay();
}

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
    HBITMAP shot = nullptr;
    HBITMAP surface = WindowSurface(form->Handle());
    const SIZE size = GetBitmapSize(surface);
    while (std::chrono::steady_clock::now() < deadline) {
        Pump(form->Handle());
        shot = CaptureXWindow(form->Handle());
        if (shot && GetBitmapSize(shot) == size &&
            std::memcmp(BitmapPixels(shot), BitmapPixels(surface), size_t(size.cx) * size_t(size.cy) * 4) == 0)
            break;
        if (shot) DeleteObject(shot);
        shot = nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(shot, nullptr) << "the server never showed the form's surface";
    DeleteObject(shot);
    DoneForms();
    SyncXDisplay();
    CloseXDisplay();
}

TEST(EditDisplay, EditsUnderXvfb) {
    if (std::getenv("ZV_XEDIT_INNER")) {
        InnerRun();
        return;
    }
    ASSERT_EQ(access("/usr/bin/xvfb-run", X_OK), 0) << "xvfb-run is missing (package xvfb)";
    ASSERT_EQ(std::system("command -v xdotool > /dev/null"), 0) << "xdotool is missing (package xdotool)";
    std::string cmd = "ZV_XEDIT_INNER=1 /usr/bin/xvfb-run -a -s '-screen 0 640x480x24' '" + SelfPath() +
                      "' --gtest_filter=EditDisplay.EditsUnderXvfb --gtest_brief=1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
