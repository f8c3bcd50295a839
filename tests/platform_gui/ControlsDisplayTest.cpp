// The standard controls and a message dialog on a real display (Xvfb): a click through XTest
// (xdotool) checks a check box and presses a button, and what the server shows is the
// form's surface with every control painted; a message form shows the same way. The case
// starts itself again under xvfb-run; without xvfb-run or xdotool it fails, saying which
// package is missing. The X screen has the layer's screen size, so a centred form is on it.
#include <gtest/gtest.h>

#include <memory>

#include "platform/gui/Buttons.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "platform_gui/XDisplayRun.h"

namespace {

using namespace xdisplay_test;

// Clicks the middle of a control through the X server.
void ClickOn(TControl* c) {
    TPoint p = c->ClientToScreen(TPoint{c->Width() / 2, c->Height() / 2});
    std::string cmd =
        "xdotool mousemove " + std::to_string(p.X) + " " + std::to_string(p.Y) + " click 1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "xdotool failed (package xdotool)";
}

void InnerRun() {
    ASSERT_TRUE(OpenXDisplay(nullptr)) << "no X display";
    InitForms();
    auto* form = new TForm(Application);
    form->SetBounds(20, 20, 360, 260);
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(8, 8, 340, 40);
    panel->SetCaption("Панель"_a);
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetBounds(8, 56, 120, 16);
    label->SetCaption("Метка"_a);
    auto* check = new TCheckBox(form);
    check->SetParent(form);
    check->SetBounds(8, 80, 140, 20);
    check->SetCaption("Флажок"_a);
    auto* radio = new TRadioButton(form);
    radio->SetParent(form);
    radio->SetBounds(8, 104, 140, 20);
    radio->SetCaption("Выбор"_a);
    auto* combo = new TComboBox(form);
    combo->SetParent(form);
    combo->SetBounds(160, 80, 150, 21);
    combo->Items()->Add("Один"_a);
    combo->Items()->Add("Два"_a);
    combo->SetItemIndex(1);
    int clicks = 0;
    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetBounds(160, 112, 90, 25);
    button->SetCaption("Кнопка"_a);
    button->OnClick = [&clicks](TObject*) { ++clicks; };
    auto* bit = new TBitBtn(form);
    bit->SetParent(form);
    bit->SetBounds(256, 112, 90, 25);
    bit->SetKind(bkOK);
    auto* status = new TStatusBar(form);
    status->SetParent(form);
    status->SetSimplePanel(true);
    status->SetSimpleText("Готово"_a);
    form->Show();
    Pump(form->Handle());
    ASSERT_NE(XWindowOf(form->Handle()), 0u);

    auto deadline = Clock::now() + std::chrono::seconds(15);
    ClickOn(check);
    while (!check->Checked() && Clock::now() < deadline) {
        Pump(form->Handle());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(check->Checked());
    ClickOn(button);
    while (clicks == 0 && Clock::now() < deadline) {
        Pump(form->Handle());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(ServerShows(form->Handle(), deadline))
        << "the server never showed the form's surface";

    std::unique_ptr<TMessageForm> dialog(
        CreateMessageDialog("Сохранить изменения?"_a, mtConfirmation, {mbYes, mbNo, mbCancel}));
    dialog->Show();
    Pump(dialog->Handle());
    deadline = Clock::now() + std::chrono::seconds(15);
    ASSERT_NE(XWindowOf(dialog->Handle()), 0u);
    EXPECT_TRUE(ServerShows(dialog->Handle(), deadline))
        << "the server never showed the message form";
    dialog.reset();
    DoneForms();
    SyncXDisplay();
    CloseXDisplay();
}

TEST(ControlsDisplay, ControlsAndAMessageFormUnderXvfb) {
    if (InsideXvfb("ZV_XCTRL_INNER", "ControlsDisplay.ControlsAndAMessageFormUnderXvfb",
                   "1024x768x24"))
        InnerRun();
}

}  // namespace
