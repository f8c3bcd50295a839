// The input box and the password form, answered by scripts.
#include <memory>
#include <string>

#include "controls/fInputStr.h"
#include "platform/gui/Gdi.h"
#include "platform_gui/GuiTestUtil.h"

namespace {

// Answers the input box and the password form with scripts that get the live form, fill its fields
// and close it by button or key. Answer registers a script under the form name frmInputStr, which
// serves the shared box behind InputStr, InputStrDef and InputMaskStr as well as the form of
// InputPassword. The shared box is made on demand by InputStrForm and reused between calls, so
// settings of one call must not leak into the next; NewPasswordForm makes a separate form that its
// caller owns. The caller's value goes in as the starting text and changes only when the box
// closes with OK.
struct TInputBox : TGuiFixture {
    void Answer(std::function<void(TfrmInputStr&)> s) {
        Application->SetModalScript("frmInputStr",
                                    [s](TCustomForm& f) { s(dynamic_cast<TfrmInputStr&>(f)); });
    }
};

// Presses and releases the key through the system input. No control is named, so the key goes to
// whatever has the keyboard focus.
void Key(Word vk) {
    keybd_event(BYTE(vk), 0, 0, 0);
    keybd_event(BYTE(vk), 0, KEYEVENTF_KEYUP, 0);
}

TEST_F(TInputBox, ScriptAnswersOkCancelEscapeAndEmptyInput) {
    struct {
        const char* name;
        std::function<void(TfrmInputStr&)> answer;
        bool ok;
        const char* value;
    } cases[] = {
        {"OK clicked",
         [](TfrmInputStr& f) {
             f.eStr->SetText("typed");
             f.bOK->Click();
         },
         true, "typed"},
        {"Enter",
         [](TfrmInputStr& f) {
             f.eStr->SetText("entered");
             Key(VK_RETURN);
         },
         true, "entered"},
        {"empty input",
         [](TfrmInputStr& f) {
             // An empty text confirmed with OK is an answer like another: the result is true and
             // the value becomes empty, unlike after Cancel.
             f.eStr->SetText("");
             f.bOK->Click();
         },
         true, ""},
        {"Cancel clicked",
         [](TfrmInputStr& f) {
             f.eStr->SetText("lost");
             f.bCancel->Click();
         },
         false, "start"},
        {"Escape",
         [](TfrmInputStr& f) {
             f.eStr->SetText("lost");
             Key(VK_ESCAPE);
         },
         false, "start"},
    };
    for (const auto& c : cases) {
        AnsiString seen;
        // Wraps the script of the case to record the starting text before the script overwrites
        // it.
        Answer([&](TfrmInputStr& f) {
            seen = f.eStr->Text();
            c.answer(f);
        });
        AnsiString value = "start";
        EXPECT_EQ(InputStr("Имя"_a, "Введите имя:"_a, value), c.ok) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        EXPECT_EQ(seen, "start") << c.name;  // the box starts with the caller's value
    }
    Answer([](TfrmInputStr& f) { f.bCancel->Click(); });
    // There is no success flag here: Cancel gives the default back, so the caller cannot tell it
    // from OK on an unchanged default.
    EXPECT_EQ(InputStrDef("Имя"_a, "?", "по умолчанию"_a), "по умолчанию"_a);
    Answer([](TfrmInputStr& f) {
        f.eStr->SetText("новое"_a);
        f.bOK->Click();
    });
    EXPECT_EQ(InputStrDef("Имя"_a, "?", "по умолчанию"_a), "новое"_a);
}

TEST_F(TInputBox, TheSharedBoxTakesCaptionPromptAndMask) {
    AnsiString caption, prompt, mask;
    TWinControl* focus = nullptr;
    Answer([&](TfrmInputStr& f) {
        caption = f.Caption();
        prompt = f.lPrompt->Caption();
        mask = f.eStr->EditMask();
        // Taken while the box is open. The pointer can still be compared after the call, because
        // the shared box outlives it.
        focus = f.ActiveControl();
        f.eStr->SetText("1234");
        f.bOK->Click();
    });
    AnsiString value;
    EXPECT_TRUE(InputMaskStr("Код"_a, "Четыре цифры:"_a, "0000;1;_", value));
    EXPECT_EQ(value, "1234");
    EXPECT_EQ(caption, "Код"_a);
    EXPECT_EQ(prompt, "Четыре цифры:"_a);
    EXPECT_EQ(mask, "0000;1;_");
    EXPECT_EQ(focus, InputStrForm()->eStr);
    // The plain call drops the mask of the last one; the box is the same one.
    TfrmInputStr* box = InputStrForm();
    // This script leaves the text alone and reads the mask, which must have been cleared although
    // the same form is used again.
    Answer([&](TfrmInputStr& f) {
        mask = f.eStr->EditMask();
        f.bOK->Click();
    });
    InputStr("a", "b", value);
    EXPECT_EQ(mask, "");
    EXPECT_EQ(InputStrForm(), box);
}

TEST_F(TInputBox, LayoutAndSizeLimits) {
    TfrmInputStr f(nullptr);
    EXPECT_EQ(f.Name(), "frmInputStr");
    EXPECT_EQ(f.ClientWidth(), 352);
    EXPECT_EQ(f.ClientHeight(), 101);
    EXPECT_EQ(f.Position(), poScreenCenter);
    EXPECT_EQ(f.BorderIcons(), TBorderIcons{biSystemMenu});
    EXPECT_EQ(f.bOK->BoundsRect(), (TRect{168, 64, 243, 89}));
    EXPECT_EQ(f.bCancel->BoundsRect(), (TRect{270, 64, 345, 89}));
    EXPECT_TRUE(f.bOK->Default());
    EXPECT_TRUE(f.bCancel->Cancel());
    EXPECT_EQ(f.eStr->Left(), 8);
    EXPECT_EQ(f.eStr->Top(), 28);
    EXPECT_EQ(f.eStr->Width(), 337);
    // The limits before the first Show; showing the form replaces them below.
    EXPECT_EQ(f.Constraints()->MinWidth(), 198);
    EXPECT_EQ(f.Constraints()->MinHeight(), 0);
    // The frame is what the outer size has beyond the client area, and the limits are set on the
    // outer size.
    const int frameW = f.Width() - f.ClientWidth(), frameH = f.Height() - f.ClientHeight();
    f.Show();
    // From the left edge of OK to the right edge of Cancel is 345 - 168 = 177; with 20 to spare
    // and the frame, both buttons still fit at the least width.
    EXPECT_EQ(f.Constraints()->MinWidth(), 345 + frameW - 168 + 20);
    // The buttons end at 89, and 10 more are left below them.
    EXPECT_EQ(f.Constraints()->MinHeight(), 89 + frameH + 10);
    // Equal limits fix the height, so the user can change the width alone.
    EXPECT_EQ(f.Constraints()->MaxHeight(), f.Constraints()->MinHeight());
    EXPECT_EQ(f.Height(), f.Constraints()->MinHeight());
    // Centred on the screen.
    EXPECT_EQ(f.Left(), (1024 - f.Width()) / 2);
    f.Hide();
    // A minimum height set by the host is left alone.
    TfrmInputStr g(nullptr);
    // A minimum height that is already set makes Show skip its own limits, so the width limit
    // stays 198 and the maximum height stays 0, which means none.
    g.Constraints()->SetMinHeight(50);
    g.Show();
    EXPECT_EQ(g.Constraints()->MinWidth(), 198);
    EXPECT_EQ(g.Constraints()->MaxHeight(), 0);
    g.Hide();
}

TEST_F(TInputBox, DoubleClickTogglesTheWidth) {
    TfrmInputStr f(nullptr);
    f.Show();
    f.SetWidth(360);
    // Longer than the 255 characters measured, so the test notices if the whole text is counted.
    const AnsiString text(300, 'W');
    HDC dc = CreateCompatibleDC(nullptr);
    // Measured with the form's own font. The former object is selected back before the context is
    // deleted, as the font belongs to the form.
    HGDIOBJ old = SelectObject(dc, f.Font()->Handle());
    SIZE s{};
    GetTextExtentPoint32(dc, text.c_str(), 255, &s);  // the first 255 characters
    SelectObject(dc, old);
    DeleteDC(dc);
    f.eStr->SetText(text);
    f.FormDblClick(&f);
    EXPECT_EQ(f.Width(), s.cx + 32);
    // The second double click returns to the width before the first one, 360.
    f.FormDblClick(&f);
    EXPECT_EQ(f.Width(), 360);
    // With no text there is nothing to widen for, so the width stays.
    f.eStr->SetText("");
    f.FormDblClick(&f);
    EXPECT_EQ(f.Width(), 360);
    // Only a sizeable box.
    f.eStr->SetText(text);
    f.SetBorderStyle(bsDialog);
    f.FormDblClick(&f);
    EXPECT_EQ(f.Width(), 360);
    f.Hide();
}

TEST_F(TInputBox, PasswordFormAsksTwice) {
    // The form belongs to the caller, here to the unique_ptr.
    std::unique_ptr<TfrmInputStr> f(NewPasswordForm("Пароль"_a, "Новый пароль:"_a));
    ASSERT_NE(f->eConfirm, nullptr);
    EXPECT_NE(f.get(), InputStrForm());
    EXPECT_EQ(f->BorderStyle(), bsDialog);
    EXPECT_EQ(f->eStr->PasswordChar(), '*');
    EXPECT_EQ(f->eConfirm->PasswordChar(), '*');
    // The form grew by 36 under its sizeable frame, then took the dialog border.
    TfrmInputStr plain(nullptr);
    EXPECT_EQ(f->Height(), 101 + 36 + plain.Height() - plain.ClientHeight());
    EXPECT_EQ(f->Width(), plain.MinimumWidth());
    EXPECT_EQ(f->eConfirm->Left(), 8);
    // The second field stands 36 below the first, 28 + 36 = 64, and the buttons move down by the
    // same 36, from 64 to 100.
    EXPECT_EQ(f->eConfirm->Top(), 64);
    EXPECT_EQ(f->eConfirm->Width(), f->eStr->Width());
    EXPECT_EQ(f->eConfirm->Anchors(), f->eStr->Anchors());
    EXPECT_EQ(f->bOK->Top(), 100);
    EXPECT_EQ(f->bCancel->Top(), 100);

    // OK while the entries differ is refused with the message; equal again, the prompt says OK.
    f->eStr->SetText("secret");
    // Differs in the case of the last letter alone, so the comparison has to be case sensitive.
    f->eConfirm->SetText("secreT");
    // Sets the result OK would give and then asks CloseQuery directly, which tests the refusal
    // without a modal run.
    f->SetModalResult(mrOk);
    EXPECT_FALSE(f->CloseQuery());
    EXPECT_EQ(f->lPrompt->Caption(), "Пароли отличаются!"_a);
    // The prompt changes with the edit itself, before CloseQuery is asked again.
    f->eConfirm->SetText("secret");
    EXPECT_EQ(f->lPrompt->Caption(), "OK");
    EXPECT_TRUE(f->CloseQuery());
    f->SetModalResult(mrCancel);
    f->eConfirm->SetText("other");
    EXPECT_TRUE(f->CloseQuery());  // Cancel closes whatever the entries

    struct {
        const char* name;
        std::function<void(TfrmInputStr&)> answer;
        bool ok;
        const char* value;
    } cases[] = {
        {"both the same",
         [](TfrmInputStr& g) {
             g.eStr->SetText("pw1");
             g.eConfirm->SetText("pw1");
             g.bOK->Click();
         },
         true, "pw1"},
        {"Cancel",
         [](TfrmInputStr& g) {
             g.eConfirm->SetText("x");
             g.bCancel->Click();
         },
         false, "old"},
        {"Escape", [](TfrmInputStr&) { Key(VK_ESCAPE); }, false, "old"},
        {"empty confirmation of an empty entry",
         [](TfrmInputStr& g) {
             // The confirmation starts empty, so clearing the first field makes the two equal and
             // Enter is accepted.
             g.eStr->SetText("");
             Key(VK_RETURN);
         },
         true, ""},
    };
    for (const auto& c : cases) {
        // The starting "unset" shows that the empty confirmation was really read from the form.
        AnsiString first, second = "unset";
        Answer([&](TfrmInputStr& g) {
            first = g.eStr->Text();
            second = g.eConfirm->Text();
            c.answer(g);
        });
        AnsiString value = "old";
        EXPECT_EQ(InputPassword("Пароль"_a, "?", value), c.ok) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        EXPECT_EQ(first, "old") << c.name;
        // Just the first field gets the old value. The user has to enter the confirmation, since
        // "old" against an empty field would be refused.
        EXPECT_EQ(second, "") << c.name;
    }
    // Differing entries keep the box open: no answer comes, and the caller's value stays.
    Answer([](TfrmInputStr& g) {
        g.eStr->SetText("a");
        g.eConfirm->SetText("b");
        g.bOK->Click();
    });
    AnsiString value = "old";
    // The script returns with the box still open, and the modal run ends with this exception
    // instead of waiting for a user.
    EXPECT_THROW(InputPassword("Пароль"_a, "?", value), EInvalidOperation);
    EXPECT_EQ(value, "old");
}

TEST_F(TInputBox, TheSharedBoxGoesWithTheApplication) {
    TfrmInputStr* box = InputStrForm();
    EXPECT_EQ(Screen->FormCount(), 1);
    fInputStr_Done();
    EXPECT_EQ(Screen->FormCount(), 0);
    // The earlier pointer is no longer valid after fInputStr_Done; asking again makes a new box.
    box = InputStrForm();
    (void)box;
    EXPECT_EQ(Screen->FormCount(), 1);
    // DoneForms of the tear-down frees it; the next test starts without one.
}

}  // namespace
