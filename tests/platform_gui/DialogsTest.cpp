// Message dialogs (built form, layout, answers) and the common dialogs answered by scripts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "GuiTestUtil.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Printers.h"
#include "platform/gui/StdCtrls.h"
#include "platform/os/Clipboard.h"
#include "platform/os/FileSys.h"

namespace {

// Checks message forms by building them directly, and runs modal dialogs whose answers come from
// scripts registered on Application under a class or component name. A script has to be registered
// before the call that opens its dialog; it receives the form, fills it in or clicks it, and the
// test then looks at the call's result and the dialog's properties. A form still open after its
// script makes the call throw EInvalidOperation, which is how the tests recognise a refused
// answer. A script stays registered after use, so some tests run the same one twice.
struct TDialogs : TGuiFixture {};

// Gives nullptr both for an unknown name and for a component that is no control. The click scripts
// use the result without a check, so the names they pass must exist on the form.
TControl* Child(TComponent* Form, const char* Name) {
    return dynamic_cast<TControl*>(Form->FindComponent(Name));
}

// ---- The message form ----

// The average width of the letters in the font (a dialog unit is a quarter of it).
int AverageCharWidth(TFont* Font) {
    // A memory device context is enough, as the text is only measured. The font has to be selected
    // before measuring, and the old object goes back before the context is deleted.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font->Handle());
    SIZE s{};
    GetTextExtentPoint32(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &s);
    SelectObject(dc, old);
    DeleteDC(dc);
    // The division drops the remainder: a width of 330 pixels over the 52 letters gives 6.
    return s.cx / 52;
}

struct TLayoutCase {
    const char* name;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    const char* caption;  // nullptr: the application's title
    // 0 stands for a form without an Image component.
    int icon;
    std::vector<std::string> names;  // in the form's order
    // Not necessarily the first button: Abort, Retry and Ignore have Retry as the default.
    const char* defaultButton;
    const char* cancelButton;  // "" when none
};

// The platform's buttons of the message form by name: caption and modal result.
struct TButtonFace {
    // The ampersand marks the access key and is part of the compared text.
    const char* caption;
    TModalResult result;
};
// The keys are the component names of the buttons. Lookups use at(), so a button missing from this
// table throws and fails the test.
const std::map<std::string, TButtonFace> kFaces = {
    {"Yes", {"&Yes", mrYes}},
    {"No", {"&No", mrNo}},
    {"OK", {"OK", mrOk}},
    {"Cancel", {"Cancel", mrCancel}},
    {"Abort", {"&Abort", mrAbort}},
    {"Retry", {"&Retry", mrRetry}},
    {"Ignore", {"&Ignore", mrIgnore}},
    {"All", {"&All", mrAll}},
    {"NoToAll", {"N&o to All", mrNoToAll}},
    {"YesToAll", {"Yes to &All", mrYesToAll}},
    {"Help", {"&Help", mrNone}},
};

TEST_F(TDialogs, MessageFormTypesAndButtonSets) {
    // Set before the forms are built, because the custom type has no caption of its own and shows
    // this title.
    Application->SetTitle("Tarvel");
    // The to-all case names its buttons from YesToAll down to Yes and expects them from Yes up to
    // YesToAll, which shows that the order is the form's and not the caller's.
    const TLayoutCase cases[] = {
        {"warning yes/no", mtWarning, {mbYes, mbNo}, "Warning", 32515, {"Yes", "No"}, "Yes", "No"},
        {"error ok/cancel", mtError, mbOKCancel, "Error", 32513, {"OK", "Cancel"}, "OK", "Cancel"},
        {"information ok", mtInformation, {mbOK}, "Information", 32516, {"OK"}, "OK", "OK"},
        {"confirmation with help",
         mtConfirmation,
         mbYesNoCancel + TMsgDlgButtons{mbHelp},
         "Confirm",
         32514,
         {"Yes", "No", "Cancel", "Help"},
         "Yes",
         "Cancel"},
        {"custom abort/retry/ignore",
         mtCustom,
         mbAbortRetryIgnore,
         nullptr,
         0,
         {"Abort", "Retry", "Ignore"},
         "Retry",
         ""},
        {"all the to-all buttons",
         mtConfirmation,
         {mbYesToAll, mbNoToAll, mbAll, mbNo, mbYes},
         "Confirm",
         32514,
         {"Yes", "No", "All", "NoToAll", "YesToAll"},
         "Yes",
         "No"},
    };
    for (const TLayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TMessageForm> f(
            CreateMessageDialog("Text of the message", c.type, c.buttons));
        EXPECT_EQ(f->Caption(), c.caption ? AnsiString(c.caption) : Application->Title());
        EXPECT_EQ(f->BorderStyle(), bsDialog);
        EXPECT_TRUE(f->KeyPreview());
        EXPECT_EQ(f->IconId(), c.icon);
        EXPECT_EQ(f->FindComponent("Image") != nullptr, c.icon != 0);
        TControl* message = Child(f.get(), "Message");
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->Caption(), "Text of the message");
        // The buttons: one per member, in the platform's order, with its caption and result.
        std::vector<std::string> names;
        std::vector<TControl*> buttons;
        for (int i = 0; i < f->ControlCount(); ++i) {
            TControl* b = f->Controls(i);
            // Only the text and the image are left out, so another control that is no button would
            // end up in the list and fail the cast below.
            if (b == message || b->Name() == "Image") continue;
            names.push_back(b->Name());
            buttons.push_back(b);
        }
        EXPECT_EQ(names, c.names);
        for (TControl* control : buttons) {
            SCOPED_TRACE(control->Name());
            auto* b = dynamic_cast<TButton*>(control);
            ASSERT_NE(b, nullptr);
            const TButtonFace& face = kFaces.at(b->Name());
            EXPECT_EQ(b->Caption(), face.caption);
            EXPECT_EQ(b->ModalResult(), face.result);
            EXPECT_EQ(b->Default(), b->Name() == c.defaultButton);
            // Esc belongs to Cancel if there is one, else to No, else to a lone OK; Abort, Retry
            // and Ignore leave it without a button.
            EXPECT_EQ(b->Cancel(), b->Name() == c.cancelButton);
            // A click closes the form with the button's result (the help button's is none).
            f->SetModalResult(-1);
            // The form holds -1 at this point, which is no button's result, so even Help has to
            // overwrite it, with mrNone.
            b->Click();
            EXPECT_EQ(f->ModalResult(), face.result);
        }
        // Layout: equal buttons in one row, centred, under the text; the text beside the icon.
        const int top = buttons.front()->Top();
        for (size_t i = 1; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i]->Top(), top);
            EXPECT_EQ(buttons[i]->Width(), buttons[0]->Width());
            // The step from button to button is constant: lefts of 10, 95 and 180 are 85 apart
            // each time.
            EXPECT_EQ(buttons[i]->Left() - buttons[i - 1]->Left(),
                      buttons[1]->Left() - buttons[0]->Left());
        }
        const int groupRight = buttons.back()->Left() + buttons.back()->Width();
        // The margins left and right of the group may differ by one pixel, since an odd remainder
        // cannot be halved: 121 spare pixels split into 60 and 61.
        EXPECT_LE(std::abs((buttons.front()->Left()) - (f->ClientWidth() - groupRight)), 1);
        TControl* image = Child(f.get(), "Image");
        const int textTop = message->Top();
        if (image) {
            // The icon is 32 by 32 pixels and starts at the height of the text.
            EXPECT_EQ(image->BoundsRect(),
                      (TRect{image->Left(), textTop, image->Left() + 32, textTop + 32}));
            EXPECT_GT(message->Left(), image->Left() + 32);
            EXPECT_GE(top, image->Top() + 32);
        } else {
            // With a dialog unit of a quarter character, 8 units are 8 / 4 = 2 average widths, or
            // 12 pixels for a width of 6.
            EXPECT_EQ(message->Left(), 2 * AverageCharWidth(f->Font()));  // 8 dialog units
        }
        EXPECT_GE(top, message->Top() + message->Height());
        // The space under the buttons equals the space above the text, so textTop serves as the
        // form's margin.
        EXPECT_EQ(f->ClientHeight() - (top + buttons[0]->Height()), textTop);
        // The right margin may fall one pixel short of textTop. Only a lower bound is checked,
        // because a wide row of buttons can make the form wider than its text needs.
        EXPECT_GE(f->ClientWidth(), message->Left() + message->Width() + textTop - 1);
    }
}

TEST_F(TDialogs, LongMessagesWrapAtHalfTheScreen) {
    AnsiString longText;
    // The spaces between the sixty words give the text places to break.
    for (int i = 0; i < 60; ++i) longText += "word" + IntToStr(i) + " ";
    std::unique_ptr<TMessageForm> f(CreateMessageDialog(longText, mtInformation, {mbOK}));
    TControl* message = Child(f.get(), "Message");
    EXPECT_LE(message->Width(), Screen->Width() / 2);
    // More than 39 pixels, so the text has to take more than three lines of 13 pixels.
    EXPECT_GT(message->Height(), 3 * 13);
    std::unique_ptr<TMessageForm> one(CreateMessageDialog("Short", mtInformation, {mbOK}));
    EXPECT_LT(Child(one.get(), "Message")->Height(), message->Height());
    // Wide captions widen every button alike.
    std::unique_ptr<TMessageForm> wide(CreateMessageDialog("x", mtCustom, {mbOK, mbNoToAll}));
    // NoToAll has the longer caption, and OK has to take over its width.
    EXPECT_EQ(Child(wide.get(), "OK")->Width(), Child(wide.get(), "NoToAll")->Width());
}

struct TAnswerCase {
    const char* name;
    TMsgDlgButtons buttons;
    // Runs while MessageDlg is waiting for its form to close; it has to bring about a modal
    // result, or the call throws.
    std::function<void(TCustomForm&)> answer;
    int result;
};

TEST_F(TDialogs, MessageDlgAnsweredByScripts) {
    // The returned script keeps only the pointer to the name, which is a string literal here and
    // so stays valid.
    auto click = [](const char* n) { return [n](TCustomForm& f) { Child(&f, n)->Click(); }; };
    // Sends plain keyboard input and names no button, so the form's focus and its Default and
    // Cancel buttons decide the result. The release is needed too, as a button acts on Space only
    // when the key comes up.
    auto key = [](Word vk) {
        return [vk](TCustomForm&) {
            keybd_event(BYTE(vk), 0, 0, 0);
            keybd_event(BYTE(vk), 0, KEYEVENTF_KEYUP, 0);
        };
    };
    const TAnswerCase cases[] = {
        {"click No", mbYesNoCancel, click("No"), mrNo},
        {"click YesToAll", {mbYes, mbYesToAll}, click("YesToAll"), mrYesToAll},
        {"click NoToAll", {mbNo, mbNoToAll}, click("NoToAll"), mrNoToAll},
        {"click All", {mbAll, mbCancel}, click("All"), mrAll},
        {"click Ignore", mbAbortRetryIgnore, click("Ignore"), mrIgnore},
        {"Enter takes the focused first button", mbYesNoCancel, key(VK_RETURN), mrYes},
        {"Esc takes Cancel", mbYesNoCancel, key(VK_ESCAPE), mrCancel},
        {"Esc takes No without Cancel", {mbYes, mbNo}, key(VK_ESCAPE), mrNo},
        {"Esc takes OK without Cancel and No", {mbOK}, key(VK_ESCAPE), mrOk},
        {"Space clicks the focused button", {mbOK, mbCancel}, key(VK_SPACE), mrOk},
    };
    for (const TAnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Application->SetModalScript("TMessageForm", c.answer);
        EXPECT_EQ(MessageDlg("Question?", mtConfirmation, c.buttons, 0), c.result);
    }
    // The help button closes nothing; without an answer the modal loop says so.
    Application->SetModalScript("TMessageForm", click("Help"));
    // Help has the result mrNone, so the form is still open when the script is done.
    EXPECT_THROW(MessageDlg("Help?", mtInformation, {mbOK, mbHelp}, 12), EInvalidOperation);
    Application->SetModalScript("TMessageForm", nullptr);
    EXPECT_THROW(ShowMessage("Nobody answers"), EInvalidOperation);
    // Counted before the call, so that a form left over from ShowMessage would show as one more.
    int forms = Screen->FormCount();
    Application->SetModalScript("TMessageForm", click("OK"));
    ShowMessage("Answered");
    EXPECT_EQ(Screen->FormCount(), forms);  // the form is freed after the call
}

TEST_F(TDialogs, CtrlCCopiesTheFormText) {
    // Emptied first, so that text copied earlier cannot pass for the form's.
    ResetClipboard();
    Application->SetModalScript("TMessageForm", [](TCustomForm& f) {
        keybd_event(VK_CONTROL, 0, 0, 0);
        keybd_event('C', 0, 0, 0);
        keybd_event('C', 0, KEYEVENTF_KEYUP, 0);
        keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
        // The keystrokes have to be handled while the form is still open; the click on the next
        // line closes it.
        Application->ProcessMessages();
        Child(&f, "Yes")->Click();
    });
    EXPECT_EQ(MessageDlg("Delete the record?", mtConfirmation, {mbYes, mbNo}, 0), mrYes);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HGLOBAL mem = GetClipboardData(CF_TEXT);
    ASSERT_NE(mem, nullptr);
    // The handle stays the clipboard's property, so the text is copied into a string before
    // unlocking and closing, and the handle is not freed.
    std::string text(static_cast<const char*>(GlobalLock(mem)));
    GlobalUnlock(mem);
    CloseClipboard();
    const std::string line(27, '-');
    // Cleared ahead of the comparison, so the clipboard is emptied whether or not the text
    // matches.
    ResetClipboard();
    // Caption, message and buttons stand between lines of 27 dashes. Button captions lose their
    // ampersand and are each followed by three spaces, the last one too.
    EXPECT_EQ(text, line + "\r\nConfirm\r\n" + line + "\r\nDelete the record?\r\n" + line +
                        "\r\nYes   No   \r\n" + line + "\r\n");
}

TEST_F(TDialogs, MessageFormSnapshot) {
    std::unique_ptr<TMessageForm> f(CreateMessageDialog(
        "Запись изменена.\r\nСохранить изменения?"_a, mtConfirmation, mbYesNoCancel));
    std::string png = SnapshotForm(f.get(), "message-dialog.png");
    // The picture covers the whole form with its frame, hence Width() and Height() and not the
    // client sizes.
    EXPECT_TRUE(PngHasSize(png, f->Width(), f->Height()));
}

// ---- File dialogs ----

struct TFileDialogs : TDialogs {
    // Each test has its own fixture object and so its own folder; files made by one test are not
    // seen by another.
    TTempDir dir;
    AnsiString Folder() const { return AnsiString(dir.Path().string()); }
    // The stream is a temporary that closes at the end of the statement, so the one-byte file is
    // complete on disk when the dialog looks for it.
    void Touch(const std::string& name) { std::ofstream(dir.Path() / name) << "x"; }
};

TEST_F(TFileDialogs, FiltersListTheFilesOfTheChosenFilter) {
    for (const char* n : {"a.txt", "b.TXT", "c.sql", "d.doc", "e.txt"}) Touch(n);
    // A folder whose name fits *.txt; it is missing from every expected list, as only files are
    // shown.
    std::filesystem::create_directory(dir.Path() / "sub.txt");
    TOpenDialog d(nullptr);
    // Descriptions and masks alternate between the bars, so these eight parts make four filters; a
    // semicolon separates the masks within one.
    d.SetFilter(
        "Text Files (*.txt)|*.txt|SQL Script (*.sql)|*.sql|Several|*.sql;*.doc|Any Files|*.*");
    d.SetInitialDir(Folder());
    std::vector<std::vector<AnsiString>> seen;
    std::vector<TFileFilter> filters;
    Application->SetModalScript("TOpenDialog", [&](TCustomForm& form) {
        auto& f = DialogForm<TOpenDialogForm>(form);
        EXPECT_EQ(f.Caption(), "Открытие"_a);
        EXPECT_EQ(f.Folder, Folder());
        filters = f.Filters();
        // Filters count from 1, so with four of them 0 and 5 are the nearest indexes out of range
        // on either side.
        for (int i = 0; i <= 5; ++i) {
            f.FilterIndex = i;
            seen.push_back(f.ListFiles());
        }
        // This last value is the one that the dialog takes over on acceptance, whatever the loop
        // tried before.
        f.FilterIndex = 2;
        f.Choose("c.sql");
    });
    ASSERT_TRUE(d.Execute());
    ASSERT_EQ(filters.size(), 4u);
    EXPECT_EQ(filters[1].Description, "SQL Script (*.sql)");
    EXPECT_EQ(filters[2].Masks, "*.sql;*.doc");
    using V = std::vector<AnsiString>;
    EXPECT_EQ(seen[0], (V{"a.txt", "e.txt"}));  // an index out of range shows the first filter
    // b.TXT is missing because the masks compare letters with their case; only *.* brings it in.
    EXPECT_EQ(seen[1], (V{"a.txt", "e.txt"}));
    EXPECT_EQ(seen[2], (V{"c.sql"}));
    EXPECT_EQ(seen[3], (V{"c.sql", "d.doc"}));
    EXPECT_EQ(seen[4], (V{"a.txt", "b.TXT", "c.sql", "d.doc", "e.txt"}));
    EXPECT_EQ(seen[5], (V{"a.txt", "e.txt"}));
    EXPECT_EQ(d.FileName(), Folder() + "/c.sql");
    EXPECT_EQ(d.FilterIndex(), 2);
    ASSERT_EQ(d.Files()->Count(), 1);
    EXPECT_EQ(d.Files()->Strings(0), d.FileName());
}

TEST_F(TFileDialogs, AcceptCancelAndDefaultExtension) {
    Touch("report.txt");
    TSaveDialog d(nullptr);
    d.SetName("dl_Save");
    // The leading asterisk and dot do not get into the name: "new" becomes "new.txt".
    d.SetDefaultExt("*.txt");
    // No initial folder is set, so relative answers are resolved against the folder of this name.
    d.SetFileName(Folder() + "/old.txt");
    struct {
        const char* name;
        const char* answer;  // nullptr: cancel
        bool accepted;
        std::string fileName;  // relative to the folder
        bool extensionDifferent;
    } cases[] = {
        {"cancel leaves the file name", nullptr, false, "old.txt", false},
        {"a name without extension takes the default", "new", true, "new.txt", false},
        {"another extension stays and is flagged", "data.csv", true, "data.csv", true},
        {"the default extension in other case", "UP.TXT", true, "UP.TXT", false},
        {"an absolute name", nullptr, true, "report.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two cases have no answer text: the cancelled one and the absolute path, which is only
        // known at run time. The accepted flag tells them apart.
        bool absolute = c.accepted && !c.answer;
        // The component's name is found before the class name.
        Application->SetModalScript("TSaveDialog",
                                    [](TCustomForm& f) { f.SetModalResult(mrAbort); });
        Application->SetModalScript("dl_Save", [&](TCustomForm& form) {
            auto& f = DialogForm<TOpenDialogForm>(form);
            EXPECT_EQ(f.Caption(), "Сохранение"_a);
            // One dialog serves all cases, so the form opens with the name the previous case left:
            // "old.txt" for the first two, then "new.txt".
            EXPECT_EQ(f.FileNames, std::vector<AnsiString>{ExtractFileName(d.FileName())});
            if (absolute)
                f.Choose(Folder() + "/report.txt");
            else if (c.answer)
                f.Choose(c.answer);
            else
                f.Cancel();
        });
        EXPECT_EQ(d.Execute(), c.accepted);
        EXPECT_EQ(d.FileName(), Folder() + "/" + c.fileName);
        // The flag is an output kept among the options and has to be cleared again: "UP.TXT" comes
        // after the flagged "data.csv" and expects it off. Unlike the filter masks, this
        // comparison ignores case.
        EXPECT_EQ(d.Options().Contains(ofExtensionDifferent), c.extensionDifferent);
    }
    TForm other(nullptr);
    // A script that asks for the wrong kind of form gets an exception and no null reference.
    EXPECT_THROW(DialogForm<TFontDialogForm>(other), EInvalidCast);
}

TEST_F(TFileDialogs, ANameTypedIntoTheBoxIsTheAnswer) {
    TSaveDialog d(nullptr);
    d.SetInitialDir(Folder());
    d.SetFileName("first.txt");
    Application->SetModalScript("TSaveDialog", [](TCustomForm& form) {
        auto& f = DialogForm<TOpenDialogForm>(form);
        EXPECT_EQ(f.NameEdit()->Text(), "first.txt");
        EXPECT_TRUE(f.NameEdit()->Focused());
        // As a user does: Ctrl+A, a new name, Enter (the default button).
        auto key = [](Word vk, bool up) { keybd_event(BYTE(vk), 0, up ? KEYEVENTF_KEYUP : 0, 0); };
        key(VK_CONTROL, false);
        key('A', false);
        key('A', true);
        // Ctrl has to be up before the letters follow, or they would arrive as shortcuts and not
        // as text.
        key(VK_CONTROL, true);
        // For the capital letters the character code is also the virtual key code. Shift is not
        // held, so the box receives "typed" in lower case.
        for (char c : std::string("TYPED")) {
            key(Word(c), false);
            key(Word(c), true);
        }
        key(VK_RETURN, false);
        key(VK_RETURN, true);
    });
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(ExtractFileName(d.FileName()), "typed");
    // A name chosen by a script is not taken for a typed one.
    Application->SetModalScript("TSaveDialog", [](TCustomForm& form) {
        DialogForm<TOpenDialogForm>(form).Choose("chosen.txt");
    });
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.FileName(), Folder() + "/chosen.txt");
}

TEST_F(TFileDialogs, TheDialogAsksBeforeReplacingOrCreating) {
    Touch("there.txt");
    struct {
        const char* name;
        bool save;
        // With both ofCreatePrompt and ofFileMustExist, a Yes is enough for a file that does not
        // exist. The dialog itself creates nothing: "new.txt" is accepted twice and still counts
        // as missing in the "create: no" case.
        TOpenOptions options;
        const char* file;
        const char* answer;  // the message form's button; nullptr: no question comes
        bool accepted;
    } cases[] = {
        {"replace: yes", true, {ofOverwritePrompt}, "there.txt", "Yes", true},
        {"replace: no", true, {ofOverwritePrompt}, "there.txt", "No", false},
        {"a new file is not asked about", true, {ofOverwritePrompt}, "new.txt", nullptr, true},
        {"an open dialog does not ask to replace",
         false,
         {ofOverwritePrompt},
         "there.txt",
         nullptr,
         true},
        {"create: yes", false, {ofCreatePrompt, ofFileMustExist}, "new.txt", "Yes", true},
        {"create: no", false, {ofCreatePrompt}, "new.txt", "No", false},
        {"an existing file is not asked about",
         false,
         {ofCreatePrompt},
         "there.txt",
         nullptr,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TOpenDialog> d(c.save ? new TSaveDialog(nullptr)
                                              : new TOpenDialog(nullptr));
        d->SetInitialDir(Folder());
        d->SetOptions(c.options);
        AnsiString question;
        // Registered under the object's own class name, so the same line serves both the save and
        // the open dialog.
        Application->SetModalScript(d->ClassName(), [&](TCustomForm& form) {
            DialogForm<TOpenDialogForm>(form).Choose(c.file);
        });
        // The question opens while the file dialog is still up, so a second script has to be ready
        // for it.
        Application->SetModalScript("TMessageForm", [&](TCustomForm& m) {
            question = Child(&m, "Message")->Caption();
            // A question that should not have come stays unanswered; Execute then throws and the
            // case fails.
            if (c.answer) Child(&m, c.answer)->Click();
        });
        if (c.accepted) {
            EXPECT_TRUE(d->Execute());
            EXPECT_EQ(d->FileName(), Folder() + "/" + c.file);
        } else {
            // A No does not cancel the file dialog but returns to it. The script has nothing more
            // to offer, so the call ends with an exception and not with false.
            EXPECT_THROW(d->Execute(), EInvalidOperation);
        }
        EXPECT_EQ(!question.empty(), c.answer != nullptr);
        if (c.answer) {
            EXPECT_NE(question.find(Folder() + "/" + c.file), AnsiString::npos);
        }
        // The scripts refer to variables of this round, so they are removed before those go out of
        // scope.
        Application->ClearModalScripts();
    }
}

TEST_F(TFileDialogs, RefusedAnswersKeepTheDialogOpen) {
    Touch("there.txt");
    TOpenDialog d(nullptr);
    d.SetInitialDir(Folder());
    d.SetOptions({ofFileMustExist, ofPathMustExist});
    auto answer = [&](std::vector<AnsiString> names) {
        // The names are captured by value, because the script runs after this helper has returned.
        Application->SetModalScript("TOpenDialog", [names](TCustomForm& form) {
            DialogForm<TOpenDialogForm>(form).Choose(names);
        });
    };
    answer({"missing.txt"});
    EXPECT_THROW(d.Execute(), EInvalidOperation);
    answer({"nofolder/there.txt"});
    EXPECT_THROW(d.Execute(), EInvalidOperation);
    answer({"there.txt", "there.txt"});  // one file without ofAllowMultiSelect
    EXPECT_THROW(d.Execute(), EInvalidOperation);
    // The three refused answers have left no trace in the dialog.
    EXPECT_EQ(d.FileName(), "");
    answer({"there.txt"});
    EXPECT_TRUE(d.Execute());
    EXPECT_EQ(d.FileName(), Folder() + "/there.txt");

    // Several files with ofAllowMultiSelect; OnCanClose sees the proposed name and may refuse.
    Touch("second.txt");
    d.SetOptions({ofAllowMultiSelect, ofFileMustExist});
    AnsiString proposed;
    // While the handler runs, FileName() already gives the proposed name. If the handler refuses,
    // the earlier name comes back, as the last check of this test shows.
    d.OnCanClose = [&](TObject*, bool& can) {
        proposed = d.FileName();
        can = true;
    };
    answer({"there.txt", "second.txt"});
    ASSERT_TRUE(d.Execute());
    // With several files, FileName() is the first one chosen, and Files() keeps the order of the
    // answer.
    EXPECT_EQ(proposed, Folder() + "/there.txt");
    ASSERT_EQ(d.Files()->Count(), 2);
    EXPECT_EQ(d.Files()->Strings(1), Folder() + "/second.txt");
    d.OnCanClose = [&](TObject*, bool& can) { can = false; };
    answer({"second.txt"});
    EXPECT_THROW(d.Execute(), EInvalidOperation);
    EXPECT_EQ(d.FileName(), Folder() + "/there.txt");
}

// ---- Font dialog ----

TEST_F(TDialogs, FontDialogTakesTheChosenFont) {
    TFontDialog d(nullptr);
    d.Font()->SetName("Arial");
    d.Font()->SetSize(10);
    d.Font()->SetColor(clRed);
    Application->SetModalScript("TFontDialog", [](TCustomForm& form) {
        auto& f = DialogForm<TFontDialogForm>(form);
        EXPECT_EQ(f.Caption(), "Шрифт"_a);
        EXPECT_EQ(f.Font()->Name(), "Arial");
        // The form edits a font of its own: after Cancel the dialog still has Arial.
        f.Font()->SetName("Courier New");
        f.Font()->SetSize(12);
        f.Font()->SetStyle({fsBold, fsUnderline});
        f.Font()->SetColor(clBlue);
        f.Cancel();
    });
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(d.Font()->Name(), "Arial");
    Application->SetModalScript("TFontDialog", [](TCustomForm& form) {
        auto& f = DialogForm<TFontDialogForm>(form);
        f.Font()->SetName("Courier New");
        f.Font()->SetSize(12);
        f.Font()->SetStyle({fsBold, fsUnderline});
        f.Font()->SetColor(clBlue);
        f.Accept();
    });
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.Font()->Name(), "Courier New");
    EXPECT_EQ(d.Font()->Size(), 12);
    EXPECT_EQ(d.Font()->Color(), clBlue);
    EXPECT_TRUE(d.Font()->Style().Contains(fsUnderline));
    // Without effects, colour and underline stay as they were.
    d.SetOptions({});
    d.Font()->SetStyle({});
    d.Font()->SetColor(clGreen);
    // The script from before is still registered and again sets bold, underline and blue. Only
    // bold comes through; the style and colour set just above differ from the script's, so an
    // overwritten one would show.
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.Font()->Color(), clGreen);
    EXPECT_EQ(d.Font()->Style().Bits(), TFontStyles{fsBold}.Bits());
}

TEST_F(TDialogs, FontDialogLimitsTheSizeAtBothEdges) {
    TFontDialog d(nullptr);
    d.SetOptions({fdLimitSize});
    d.SetMinFontSize(8);
    d.SetMaxFontSize(16);
    // Both limits belong to the range: 8 and 16 are taken, 7 and 17 are refused.
    struct {
        int size;
        bool taken;
    } cases[] = {{7, false}, {8, true}, {16, true}, {17, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Application->SetModalScript("TFontDialog", [&](TCustomForm& form) {
            auto& f = DialogForm<TFontDialogForm>(form);
            f.Font()->SetSize(c.size);
            f.Accept();
        });
        if (c.taken) {
            EXPECT_TRUE(d.Execute());
            EXPECT_EQ(d.Font()->Size(), c.size);
        } else {
            EXPECT_THROW(d.Execute(), EInvalidOperation);
        }
    }
}

TEST_F(TDialogs, FontDialogApplyButton) {
    TFontDialog d(nullptr);
    std::vector<AnsiString> applied;
    // The new font is already in the dialog when this runs, and Handle() is a real window only
    // while the dialog is open; after Execute it is null again.
    d.OnApply = [&](TObject* sender, HWND wnd) {
        EXPECT_EQ(sender, &d);
        EXPECT_EQ(wnd, d.Handle());
        EXPECT_NE(wnd, nullptr);
        applied.push_back(d.Font()->Name());
    };
    auto script = [](TCustomForm& form) {
        auto& f = DialogForm<TFontDialogForm>(form);
        f.Font()->SetName("Times New Roman");
        // Whether this does anything depends on fdApplyButton. The script stays the same for both
        // runs, so the option is the only difference between them.
        f.Apply();
        f.Cancel();
    };
    Application->SetModalScript("TFontDialog", script);
    EXPECT_FALSE(d.Execute());  // no Apply button: nothing applied
    EXPECT_TRUE(applied.empty());
    d.SetOptions({fdApplyButton});
    EXPECT_FALSE(d.Execute());  // applied, then cancelled: the applied font stays
    EXPECT_EQ(applied, std::vector<AnsiString>{"Times New Roman"});
    EXPECT_EQ(d.Font()->Name(), "Times New Roman");
    EXPECT_EQ(d.Handle(), nullptr);
}

// ---- Print dialog ----

TEST_F(TDialogs, PrintDialogRangesAndOptions) {
    TPrintDialog d(nullptr);
    // Page numbers have to lie within 1 to 10, both ends included, and the first may not be
    // greater than the last: 5 to 4 is refused.
    d.SetMinPage(1);
    d.SetMaxPage(10);
    struct {
        const char* name;
        // An answer is taken only if the options offer it: a selection needs poSelection, pages
        // need poPageNums, and a file needs poPrintToFile without poDisablePrintToFile.
        TPrintDialogOptions options;
        TPrintRange range;
        // The page numbers are compared only for prPageNums, so the other cases leave them at 0.
        // At least one copy is required.
        int from, to, copies;
        bool print2file;
        bool taken;
    } cases[] = {
        {"all pages", {}, prAllPages, 0, 0, 1, false, true},
        {"selection not offered", {poHelp}, prSelection, 0, 0, 1, false, false},
        {"selection offered", {poSelection, poHelp}, prSelection, 0, 0, 2, false, true},
        {"pages not offered", {}, prPageNums, 1, 2, 1, false, false},
        {"pages at both edges", {poPageNums}, prPageNums, 1, 10, 1, false, true},
        {"first page below the range", {poPageNums}, prPageNums, 0, 3, 1, false, false},
        {"last page above the range", {poPageNums}, prPageNums, 3, 11, 1, false, false},
        {"reversed pages", {poPageNums}, prPageNums, 5, 4, 1, false, false},
        {"no copies", {}, prAllPages, 0, 0, 0, false, false},
        {"to a file not offered", {}, prAllPages, 0, 0, 1, true, false},
        {"to a file disabled",
         {poPrintToFile, poDisablePrintToFile},
         prAllPages,
         0,
         0,
         1,
         true,
         false},
        {"to a file", {poPrintToFile}, prAllPages, 0, 0, 3, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d.SetOptions(c.options);
        // The dialog is shared by all cases. Without this reset, the prSelection accepted in one
        // case would still be there when the next, refused one expects prAllPages.
        d.SetPrintRange(prAllPages);
        Application->SetModalScript("TPrintDialog", [&](TCustomForm& form) {
            auto& f = DialogForm<TPrintDialogForm>(form);
            EXPECT_EQ(f.Caption(), "Печать"_a);
            f.PrintRange = c.range;
            f.FromPage = c.from;
            f.ToPage = c.to;
            f.Copies = c.copies;
            f.PrintToFile = c.print2file;
            f.Accept();
        });
        if (!c.taken) {
            EXPECT_THROW(d.Execute(), EInvalidOperation);
            EXPECT_EQ(d.PrintRange(), prAllPages);
            continue;
        }
        ASSERT_TRUE(d.Execute());
        EXPECT_EQ(d.PrintRange(), c.range);
        EXPECT_EQ(d.Copies(), c.copies);
        // The number of copies also reaches the shared printer object, not just the dialog.
        EXPECT_EQ(Printer()->Copies(), c.copies);
        EXPECT_EQ(d.PrintToFile(), c.print2file);
        if (c.range == prPageNums) {
            EXPECT_EQ(d.FromPage(), c.from);
            EXPECT_EQ(d.ToPage(), c.to);
        }
    }
}

}  // namespace
