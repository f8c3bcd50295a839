// The message box with Russian captions: captions, the refitted button line, the message
// memo, and every prompt answered by a script.
#include <algorithm>
#include <memory>
#include <string>

#include "controls/RussDlg.h"
#include "platform/gui/EditCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "platform_gui/GuiTestUtil.h"

namespace {

// Checks message boxes in three ways: built by NewMessageForm and inspected without being shown,
// laid out by AdjustBntLine on a bare form, and shown as real prompts. Layout tests build the
// platform's own box with CreateMessageDialog and use its sizes as the reference. For a prompt, a
// script has to be registered for the class "TMessageForm" before the call; it looks at the box,
// stores what it saw in local variables and answers. A script stays in force for later prompts
// until another one replaces it.
struct TRussDlg : TGuiFixture {};

// Answers null when the name is missing or belongs to something other than a button. Component
// names do not change with the caption, so the tests can find a button whatever its language.
TButton* Button(TComponent* Form, const char* Name) {
    return dynamic_cast<TButton*>(Form->FindComponent(Name));
}

// Queues the presses and does not wait for them; a script that needs their effect at once has to
// pump the messages itself. Control is released after the key, so it does not stay down for the
// next press.
void Key(Word vk, bool ctrl = false) {
    if (ctrl) keybd_event(VK_CONTROL, 0, 0, 0);
    keybd_event(BYTE(vk), 0, 0, 0);
    keybd_event(BYTE(vk), 0, KEYEVENTF_KEYUP, 0);
    if (ctrl) keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
}

TEST_F(TRussDlg, CaptionsByTypeAndResult) {
    struct {
        TMsgDlgType type;
        std::string caption;
    } types[] = {{mtWarning, "Предупреждение"_a},
                 {mtError, "Ошибка"_a},
                 {mtInformation, "Информация"_a},
                 {mtConfirmation, "Подтверждение"_a}};
    for (const auto& t : types) {
        std::unique_ptr<TMessageForm> f(NewMessageForm("m", t.type, {mbOK}, mrNone));
        EXPECT_EQ(f->Caption(), t.caption);
    }
    // A box of type mtCustom has no caption of its own and shows the application's title, so the
    // title is set before the box is built.
    Application->SetTitle("Host");
    std::unique_ptr<TMessageForm> custom(NewMessageForm("m", mtCustom, {mbOK}, mrNone));
    EXPECT_EQ(custom->Caption(), "Host");

    std::unique_ptr<TMessageForm> all(
        NewMessageForm("m", mtConfirmation,
                       {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll,
                        mbYesToAll, mbHelp},
                       mrNone));
    struct {
        const char* name;
        std::string caption;
    } buttons[] = {{"Help", "Справ&ка"_a},
                   {"OK", "&ОК"_a},
                   {"Cancel", "О&тмена"_a},
                   {"Abort", "&Прервать"_a},
                   {"Retry", "Повто&рить"_a},
                   {"Ignore", "Пропу&стить"_a},
                   {"Yes", "&Да"_a},
                   {"No", "&Нет"_a},
                   {"All", "&Все"_a},
                   {"NoToAll", "Нет для всех"_a},
                   {"YesToAll", "Да для всех"_a}};
    for (const auto& b : buttons) {
        // Stops the test here, because the next line would use a null pointer.
        ASSERT_NE(Button(all.get(), b.name), nullptr) << b.name;
        EXPECT_EQ(Button(all.get(), b.name)->Caption(), b.caption) << b.name;
    }
    // The eleven captions have the indexes 0 to 10, so these two lie just outside either end and
    // must give an empty string.
    EXPECT_EQ(RussButtonCaption(11), "");
    EXPECT_EQ(RussButtonCaption(-1), "");
}

TEST_F(TRussDlg, LongerCaptionsRefitTheButtonLine) {
    // The platform's own line, to estimate the character width as the adaptation does.
    std::unique_ptr<TMessageForm> plain(
        CreateMessageDialog("Заменить?"_a, mtConfirmation, {mbYes, mbNo, mbNoToAll}));
    const int platformWidth = Button(plain.get(), "Yes")->Width();
    const int platformClient = plain->ClientWidth();
    const int charW = platformWidth / 12;  // the longest old caption ("N&o to All") is under 12
    std::unique_ptr<TMessageForm> f(
        NewMessageForm("Заменить?"_a, mtConfirmation, {mbYes, mbNo, mbNoToAll}, mrNone));
    // The longest caption has 12 characters, so the second term is the larger one, by its 4 pixels
    // of padding.
    const int width = std::max(12 * charW, 12 * charW + 4);  // "Нет для всех": 12 characters
    // Each button is followed by a gap of one character, and three more characters go to the
    // margins. With a charW of 6 the buttons are 76 wide and the line is 18 + 82 * 3 = 264.
    const int line = charW * 3 + (width + charW) * 3;
    // The box grows when the line needs more room but does not shrink when it needs less.
    EXPECT_EQ(f->ClientWidth(), std::max(platformClient, line));
    // Two of the three margin characters lie on the left. The third joins the gap behind the last
    // button, so both sides come out equal.
    int x = (f->ClientWidth() - line) / 2 + 2 * charW;
    for (const char* name : {"Yes", "No", "NoToAll"}) {
        TButton* b = Button(f.get(), name);
        EXPECT_EQ(b->Left(), x) << name;
        EXPECT_EQ(b->Width(), width) << name;
        EXPECT_EQ(b->Top(), Button(plain.get(), name)->Top()) << name;
        x += width + charW;
    }
    // Short captions keep the platform's line.
    std::unique_ptr<TMessageForm> ok(
        NewMessageForm("Готово"_a, mtInformation, {mbOK, mbCancel}, mrNone));
    std::unique_ptr<TMessageForm> okPlain(
        CreateMessageDialog("Готово"_a, mtInformation, {mbOK, mbCancel}));
    EXPECT_EQ(ok->ClientWidth(), okPlain->ClientWidth());
    EXPECT_EQ(Button(ok.get(), "Cancel")->BoundsRect(),
              Button(okPlain.get(), "Cancel")->BoundsRect());
}

TEST_F(TRussDlg, AdjustBntLineTable) {
    // For the long caption, 12 * 5 + 4 = 64 beats the minimum of 60, the line is 15 + 69 * 2 =
    // 153, and the form widens from 100 to 153 with the first button at 10. For the single button,
    // 10 * 7 + 4 = 74 stays below the minimum of 84, and the line of 21 + 91 = 112 fits into 300,
    // so the form keeps its width.
    struct {
        const char* name;
        int clientWidth, charW;
        std::vector<std::string> captions;
        int width, newClient, firstLeft;
    } cases[] = {
        // width = max(12 cw, longest * cw + 4); line = 3 cw + (width + cw) * n
        {"short captions take 12 characters",
         400,
         6,
         {"&Да", "&Нет"},
         72,
         400,
         (400 - 174) / 2 + 12},
        {"a long caption sets the width", 100, 5, {"Нет для всех", "&Да"}, 64, 153, 10},
        {"one button", 300, 7, {"Повто&рить"}, 84, 300, (300 - 112) / 2 + 14},
    };
    for (const auto& c : cases) {
        TForm form(Application);
        form.SetClientWidth(c.clientWidth);
        std::vector<TButton*> bs;
        for (const std::string& cap : c.captions) {
            // The form is the owner and frees the buttons, so bs holds plain pointers.
            auto* b = new TButton(&form);
            b->SetParent(&form);
            // The width depends on the number of characters. In UTF-8 "Нет для всех" takes 22
            // bytes, in the 8-bit code page 12.
            b->SetCaption(AnsiFromUtf8(cap));
            // Left and width are placeholders to be replaced; the top of 40 must survive.
            b->SetBounds(0, 40, 50, 25);
            bs.push_back(b);
        }
        AdjustBntLine(&form, c.charW);
        EXPECT_EQ(form.ClientWidth(), c.newClient) << c.name;
        int x = c.firstLeft;
        for (TButton* b : bs) {
            EXPECT_EQ(b->Left(), x) << c.name;
            EXPECT_EQ(b->Width(), c.width) << c.name;
            EXPECT_EQ(b->Top(), 40) << c.name;
            x += c.width + c.charW;
        }
    }
}

TEST_F(TRussDlg, TheMessageIsAReadOnlyMemo) {
    std::unique_ptr<TMessageForm> plain(
        CreateMessageDialog("Первая строка\r\nВторая строка"_a, mtWarning, {mbOK}));
    // The label of the platform's box shows where the memo has to go. It is read from a second
    // box, because the adapted one no longer has a label.
    const TRect label = dynamic_cast<TControl*>(plain->FindComponent("Message"))->BoundsRect();
    std::unique_ptr<TMessageForm> f(
        NewMessageForm("Первая строка\r\nВторая строка"_a, mtWarning, {mbOK}, mrNone));
    EXPECT_EQ(f->FindComponent("Message"), nullptr);
    auto* memo = dynamic_cast<TMemo*>(f->FindComponent("mmoMessage"));
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->ReadOnly());
    EXPECT_FALSE(memo->WantReturns());
    EXPECT_EQ(memo->BorderStyle(), bsNone);
    EXPECT_EQ(memo->Color(), f->Color());
    EXPECT_EQ(memo->Lines()->Count(), 2);
    EXPECT_EQ(memo->Lines()->Strings(0), "Первая строка"_a);
    EXPECT_EQ(memo->Lines()->Strings(1), "Вторая строка"_a);
    EXPECT_EQ(memo->Left(), label.Left - 1);
    EXPECT_EQ(memo->Top(), label.Top);
    // The memo takes half of the free space to the right of the label: with a right edge of 200 in
    // a box 260 wide it becomes 30 pixels wider.
    EXPECT_EQ(memo->Width(), label.Width() + (f->ClientWidth() - label.Right) / 2);
    EXPECT_EQ(memo->Height(), label.Height());

    // Ctrl+A in the box selects the whole message and focuses it; Enter still answers.
    int selected = -1, length = 0;
    bool focused = false;
    Application->SetModalScript("TMessageForm", [&](TCustomForm& form) {
        Key('A', true);
        // Delivers the queued Ctrl+A now; without it the selection would be read before the memo
        // has seen the key.
        Application->ProcessMessages();
        auto* m = dynamic_cast<TMemo*>(form.FindComponent("mmoMessage"));
        selected = m->SelLength();
        length = int(m->Text().size());
        focused = m->Focused();
        Key(VK_RETURN);  // the memo takes no Enter: the default button answers
    });
    EXPECT_EQ(RussMessageDlg("Строка\r\nещё"_a, mtInformation, {mbOK}, 0, mrOk), mrOk);
    // The letters alone make 9, so a greater length shows that the line break is part of the text.
    EXPECT_GT(length, 9);
    EXPECT_EQ(selected, length);
    EXPECT_TRUE(focused);
}

TEST_F(TRussDlg, ScriptsAnswerEveryPrompt) {
    // The lambda keeps just the pointer to the name, which is fine for the string literals passed
    // below.
    auto click = [](const char* n) { return [n](TCustomForm& f) { Button(&f, n)->Click(); }; };
    auto key = [](Word vk) { return [vk](TCustomForm&) { Key(vk); }; };
    struct {
        const char* name;
        TMsgDlgButtons buttons;
        TModalResult defaultButton;
        TModalScript answer;
        int result;
    } cases[] = {
        {"OK clicked", mbOKCancel, mrNone, click("OK"), mrOk},
        {"Cancel clicked", mbOKCancel, mrNone, click("Cancel"), mrCancel},
        {"Escape", mbOKCancel, mrNone, key(VK_ESCAPE), mrCancel},
        {"Enter on the platform's default", mbYesNoCancel, mrNone, key(VK_RETURN), mrYes},
        {"Enter on the chosen default", mbYesNoCancel, mrNo, key(VK_RETURN), mrNo},
        {"Enter on Cancel chosen", mbOKCancel, mrCancel, key(VK_RETURN), mrCancel},
        {"No to all", {mbYes, mbNo, mbNoToAll}, mrNone, click("NoToAll"), mrNoToAll},
    };
    // A default of mrNone leaves the platform's choice in place, so Enter answers Yes; with mrNo
    // the same key on the same buttons answers No.
    for (const auto& c : cases) {
        Application->SetModalScript("TMessageForm", c.answer);
        EXPECT_EQ(
            RussMessageDlg("Удалить запись?"_a, mtConfirmation, c.buttons, 0, c.defaultButton),
            c.result)
            << c.name;
    }
    // The help context and the caption of the custom form.
    int help = -1;
    AnsiString caption;
    // This script serves the next four prompts. It presses Enter each time, so their results show
    // which button was the default.
    Application->SetModalScript("TMessageForm", [&](TCustomForm& f) {
        help = f.HelpContext();
        caption = f.Caption();
        Key(VK_RETURN);
    });
    EXPECT_EQ(RussMessageDlg("?", mtWarning, {mbOK, mbHelp}, 42, mrOk), mrOk);
    EXPECT_EQ(help, 42);
    EXPECT_EQ(MessageView("Заголовок"_a, "Текст"_a, mbOKCancel),
              mrCancel);  // Cancel is the default
    EXPECT_EQ(caption, "Заголовок"_a);
    Application->SetTitle("Host");
    EXPECT_EQ(MessageView("Текст"_a, mtCustom, mbOKCancel, mrOk), mrOk);
    EXPECT_EQ(caption, "Host");
    EXPECT_EQ(MessageView("Текст"_a), mrOk);
    AnsiString text;
    Application->SetModalScript("TMessageForm", [&](TCustomForm& f) {
        text = dynamic_cast<TMemo*>(f.FindComponent("mmoMessage"))->Text();
        Key(VK_ESCAPE);
    });
    // OK is the default here, and Escape still answers Cancel.
    EXPECT_EQ(MessageViewFmt("Записей: %d"_a, {12}, mtInformation, mbOKCancel, mrOk), mrCancel);
    EXPECT_EQ(text, "Записей: 12"_a);
    EXPECT_EQ(Screen->FormCount(), 0);  // every box was freed
}

TEST_F(TRussDlg, TestAskAndSayAbort) {
    int shown = 0;
    AnsiString caption;
    // The script reads this variable by reference, so changing it between prompts changes the next
    // answer.
    TModalResult answer = mrOk;
    Application->SetModalScript("TMessageForm", [&](TCustomForm& f) {
        ++shown;
        caption = f.Caption();
        // Setting the result closes the box without any key or button.
        f.SetModalResult(answer);
    });
    // A condition that holds shows no box at all, which the count of 0 confirms.
    EXPECT_NO_THROW(TestAskAbort(true, "?"));
    EXPECT_NO_THROW(TestSayAbort(true, "!"));
    EXPECT_EQ(shown, 0);
    EXPECT_NO_THROW(TestAskAbort(false, "Продолжить?"_a));
    EXPECT_EQ(caption, "Подтверждение"_a);
    answer = mrCancel;
    // The question raises EAbort when the user cancels; after OK, as above, the caller goes on.
    EXPECT_THROW(TestAskAbort(false, "Продолжить?"_a, mrCancel), EAbort);
    answer = mrOk;
    // Saying differs from asking: the answer is OK, and EAbort is raised all the same.
    EXPECT_THROW(TestSayAbort(false, "Нельзя"_a), EAbort);
    EXPECT_EQ(caption, "Ошибка"_a);
    EXPECT_EQ(shown, 3);
}

TEST_F(TRussDlg, SnapshotForAPerson) {
    std::unique_ptr<TMessageForm> f(NewMessageForm("Файл уже существует.\r\nЗаменить его?"_a,
                                                   mtConfirmation, {mbYes, mbNo, mbNoToAll}, mrNo));
    // Just the size of the picture is checked here; how the box looks is left to whoever opens the
    // file.
    std::string png = SnapshotForm(f.get(), "russ-message-dialog.png");
    EXPECT_TRUE(PngHasSize(png, f->Width(), f->Height()));
}

}  // namespace
