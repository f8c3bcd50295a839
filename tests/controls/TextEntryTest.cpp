// The text-entry dialog run by EnterText and ShowText and answered by scripts: OK and Esc,
// the read-only look, the quick search line, search with Ctrl+F and F3, case conversion,
// word wrap, loading and saving, the font and its saved record, and printing.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "controls/BrxCtrls.h"
#include "controls/ExtPrint.h"
#include "controls/fTxtEntr.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Printers.h"
#include "platform/rtl/CodePage.h"
#include "platform_gui/GuiFixture.h"

namespace {

// EnterText and ShowText return when the dialog closes, so each test installs its answer first.
// The script works the dialog from inside that call and stores what it saw in locals, which the
// test compares afterwards.
struct TTextEntryTest : TControlsFixture {
    // The script is copied into the handler, so it outlives this call. Locals that it captured by
    // reference must live until the dialog has closed. The cast to a reference throws if another
    // kind of form turns up under the name.
    void Answer(std::function<void(Tdl_EnterText&)> s) {
        Application->SetModalScript("dl_EnterText",
                                    [s](TCustomForm& f) { s(dynamic_cast<Tdl_EnterText&>(f)); });
    }
    // The text dialog is kept between calls, so it is released here, before the base fixture takes
    // its own things down.
    void TearDown() override {
        fTxtEntr_Done();
        uFindTxt_Done();
        TControlsFixture::TearDown();
    }
    // The typing helper names no control, so the focus is moved and pending messages are handled
    // before the first character.
    static void TypeInto(TWinControl* c, const AnsiString& chars) {
        c->SetFocus();
        Application->ProcessMessages();
        UiInput::Type(chars);
    }
};

TEST_F(TTextEntryTest, EnterTextTakesTheTextOnOkOnly) {
    AnsiString caption, seen;
    // Starts as true, so the later check for false also proves that the script ran.
    bool readOnly = true;
    Answer([&](Tdl_EnterText& d) {
        caption = d.Caption();
        seen = d.mText->Text();
        readOnly = d.mText->ReadOnly();
        d.mText->SetText("новый\r\nтекст"_a);
        d.sbOk->Click();
    });
    // The same variable carries the old text in and the new text out.
    AnsiString text = "старый"_a;
    EXPECT_TRUE(EnterText("Примечание"_a, text));
    EXPECT_EQ(caption, "Примечание"_a);
    EXPECT_EQ(seen, "старый"_a);
    EXPECT_FALSE(readOnly);
    EXPECT_EQ(text, "новый\r\nтекст"_a);

    struct {
        const char* name;
        std::function<void(Tdl_EnterText&)> answer;
        bool ok;
    } cases[] = {
        {"Esc", [](Tdl_EnterText&) { UiInput::Press(VK_ESCAPE); }, false},
        {"Ctrl+S acts as OK", [](Tdl_EnterText&) { UiInput::Press('S', {VK_CONTROL}); }, true},
    };
    for (const auto& c : cases) {
        Answer([&](Tdl_EnterText& d) {
            d.mText->SetText("changed");
            c.answer(d);
        });
        // Set again for each row, so that a text accepted in one row cannot pass for the result of
        // the next.
        text = "kept";
        EXPECT_EQ(EnterText("x", text), c.ok) << c.name;
        // The memo was changed in both rows. With Esc the caller's text must stay as it was all
        // the same.
        EXPECT_EQ(text, c.ok ? "changed" : "kept") << c.name;
    }
}

TEST_F(TTextEntryTest, ReadOnlyLookAndQuickSearch) {
    // The defaults are the opposite of what a read-only dialog must show, so a script that did not
    // run fails the checks.
    struct TSeen {
        bool readOnly = false, loadVisible = true, lcase = true, ucase = true;
        TColor color = clNone;
    };
    TSeen ro, rw;
    struct TStep {
        AnsiString typed;
        AnsiString line;
        int selStart, selLength;
        TColor lineColor;
    };
    std::vector<TStep> steps;
    Answer([&](Tdl_EnterText& d) {
        ro = {d.mText->ReadOnly(), d.sbLoad->Visible(), d.mnuEdit_LCase->Enabled(),
              d.mnuEdit_UCase->Enabled(), d.mText->Color()};
        // The memo is read-only, so the typed characters go to the quick search line. After each
        // fragment the line, the memo's selection and the line's colour are recorded together.
        for (AnsiString typed : {"К"_a, "от"_a, "\b"_a, "тик"_a, "z"_a, "\b"_a}) {
            TypeInto(d.mText, typed);
            steps.push_back({typed, d.eInc->Text(), d.mText->SelStart(), d.mText->SelLength(),
                             d.eInc->Font()->Color()});
        }
        // Clearing the line by its text, not by keys, must drop the selection too. The caret stays
        // at 10, where the last match began.
        d.eInc->SetText("");
        steps.push_back({"", d.eInc->Text(), d.mText->SelStart(), d.mText->SelLength(),
                         d.eInc->Font()->Color()});
        UiInput::Press(VK_ESCAPE);
    });
    EXPECT_FALSE(ShowText("Просмотр"_a, "Один кот\r\nкотик"_a, true));
    EXPECT_TRUE(ro.readOnly);
    EXPECT_FALSE(ro.loadVisible);
    EXPECT_FALSE(ro.lcase);
    EXPECT_FALSE(ro.ucase);
    EXPECT_EQ(ro.color, clBtnFace);
    // Positions count the line break as two characters: the first "кот" is at 5 and "котик" at 10.
    // Case is ignored, so "К" finds "к". "Котик" no longer fits at 5 and moves on to 10. "Котикz"
    // is found nowhere: the selection stays and the line turns red until the backspace makes it
    // match again.
    const std::vector<std::tuple<const char*, int, int, TColor>> want = {
        {"К", 5, 1, clWindowText},      {"Кот", 5, 3, clWindowText}, {"Ко", 5, 2, clWindowText},
        {"Котик", 10, 5, clWindowText}, {"Котикz", 10, 5, clRed},    {"Котик", 10, 5, clWindowText},
        {"", 10, 0, clWindowText},
    };
    ASSERT_EQ(steps.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const auto& [line, start, length, color] = want[i];
        // The table is written in UTF-8 while the controls hold ANSI text, so the expected line is
        // converted before comparing.
        EXPECT_EQ(steps[i].line, AnsiFromUtf8(line)) << i;
        EXPECT_EQ(steps[i].selStart, start) << i;
        EXPECT_EQ(steps[i].selLength, length) << i;
        EXPECT_EQ(steps[i].lineColor, color) << i;
    }

    // Editable again: typing goes into the memo, not the quick search.
    Answer([&](Tdl_EnterText& d) {
        rw = {d.mText->ReadOnly(), d.sbLoad->Visible(), d.mnuEdit_LCase->Enabled(),
              d.mnuEdit_UCase->Enabled(), d.mText->Color()};
        // Everything is selected first, so the typed "ab" replaces the old "x" instead of joining
        // it.
        d.mText->SelectAll();
        TypeInto(d.mText, "ab");
        d.sbOk->Click();
    });
    AnsiString text = "x";
    EXPECT_TRUE(EnterText("t", text));
    EXPECT_FALSE(rw.readOnly);
    EXPECT_TRUE(rw.loadVisible);
    EXPECT_TRUE(rw.lcase && rw.ucase);
    EXPECT_EQ(rw.color, clWindow);
    EXPECT_EQ(text, "ab");
}

TEST_F(TTextEntryTest, CtrlFSearchesAndF3FindsTheNext) {
    std::vector<std::pair<int, int>> selections;
    Answer([&](Tdl_EnterText& d) {
        // The search form opens while the text dialog is still running, so its answer is installed
        // from inside the outer script.
        Application->SetModalScript("frmSearch", [](TCustomForm& f) {
            auto& s = dynamic_cast<TfrmSearch&>(f);
            s.edText->SetText("CAT");
            s.btOk->Click();
        });
        d.mText->SetFocus();
        d.mText->SetSelStart(1);
        UiInput::Press('F', {VK_CONTROL});
        selections.emplace_back(d.mText->SelStart(), d.mText->SelLength());
        for (int i = 0; i < 3; ++i) {
            UiInput::Press(VK_F3);
            selections.emplace_back(d.mText->SelStart(), d.mText->SelLength());
        }
        UiInput::Press(VK_ESCAPE);
    });
    // "cat" at 0; the search starts after the caret at 1.
    EXPECT_FALSE(ShowText("t", "cat a cat\r\nb cat", true));
    // The first pair comes from Ctrl+F and the others from F3. "CAT" matches without regard to
    // case at 6, and then at 13, because "cat a cat" and the line break take 11 characters and "b
    // " two more. After the last match F3 keeps the selection and does not start again at 0.
    const std::vector<std::pair<int, int>> want = {{6, 3}, {13, 3}, {13, 3}, {13, 3}};
    EXPECT_EQ(selections, want);
    // The searched text is still known after the dialog has closed.
    EXPECT_EQ(EnterTextDialog()->LastSearch(), "CAT");
}

TEST_F(TTextEntryTest, CaseConversionKeepsTheSelection) {
    AnsiString after;
    int start = -1, length = -1;
    Answer([&](Tdl_EnterText& d) {
        d.mText->SetSelStart(2);
        d.mText->SetSelLength(5);
        d.mnuEdit_UCase->Click();
        // The two selections overlap at the "c". The upper case step gives "AbCDЁЖIk", then the
        // lower case step turns its first three letters into "abc".
        d.mText->SetSelStart(0);
        d.mText->SetSelLength(3);
        d.mnuEdit_LCase->Click();
        after = d.mText->Text();
        start = d.mText->SelStart();
        length = d.mText->SelLength();
        d.sbOk->Click();
    });
    AnsiString text = "AbcdЁжik"_a;
    EXPECT_TRUE(EnterText("t", text));
    EXPECT_EQ(after, "abcDЁЖIk"_a);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 3);
}

TEST_F(TTextEntryTest, FormatMenuAtTheMouseConvertsTheSelection) {
    // The selection covers "Bc". Upper case makes it "BC" and lower case "bc", while "a" and "d"
    // stay as they are. The number to choose is the item's place in the menu.
    struct {
        const char* name;
        bool readOnly;
        int choose;
        bool chosen;
        const char* after;
    } cases[] = {
        {"upper case", false, 1, true, "aBCd"},
        {"lower case", false, 0, true, "abcd"},
        {"read-only: the items are off", true, 1, false, "aBcd"},
    };
    for (const auto& c : cases) {
        std::vector<AnsiString> items;
        // Preset to the opposite of the expected answer, so a menu that did not open fails the
        // check.
        bool chosen = !c.chosen;
        TPoint at;
        AnsiString after;
        SetMenuScript([&](TMenuTracker& t) {
            for (int i = 0; i < t.Count(); ++i) items.push_back(t.Text(i));
            chosen = t.Choose(c.choose);
            // A disabled item cannot be chosen, so the menu is closed by hand and the script can
            // go on.
            if (!chosen) t.Cancel();
        });
        Answer([&](Tdl_EnterText& d) {
            d.mText->SetSelStart(1);
            d.mText->SetSelLength(2);
            // The menu must open at the mouse and not at a corner of the button, so the mouse is
            // put on a known point whose screen position is compared later.
            const TPoint mouse = d.sbFormat->ClientToScreen(TPoint{4, 4});
            UiInput::MoveTo(mouse);
            at = mouse;
            d.sbFormat->Click();
            // Pending messages are handled before the text is read, so a command that the menu has
            // posted takes effect first.
            Application->ProcessMessages();
            after = d.mText->Text();
            UiInput::Press(VK_ESCAPE);
        });
        ShowText("t", "aBcd", c.readOnly);
        // The menu script refers to locals of this round, so it is taken away before they go out
        // of scope.
        SetMenuScript(nullptr);
        EXPECT_EQ(items, (std::vector<AnsiString>{"Нижний регистр"_a, "Верхний регистр"_a}))
            << c.name;
        EXPECT_EQ(chosen, c.chosen) << c.name;
        EXPECT_EQ(LastMenuPoint().X, at.X) << c.name;
        EXPECT_EQ(LastMenuPoint().Y, at.Y) << c.name;
        EXPECT_EQ(after, c.after) << c.name;
    }
}

TEST_F(TTextEntryTest, WordWrapToggleAndSelectAll) {
    std::vector<std::pair<bool, TScrollStyle>> states;
    int selLength = 0;
    Answer([&](Tdl_EnterText& d) {
        states.emplace_back(d.mText->WordWrap(), d.mText->ScrollBars());
        // Wrapped lines need no sideways scrolling, so the horizontal bar goes with the first
        // click and comes back with the second.
        UiInput::ClickAt(d.sbWordWrap, 5, 5);
        states.emplace_back(d.mText->WordWrap(), d.mText->ScrollBars());
        UiInput::ClickAt(d.sbWordWrap, 5, 5);
        states.emplace_back(d.mText->WordWrap(), d.mText->ScrollBars());
        d.mText->SetFocus();
        UiInput::Press('A', {VK_CONTROL});
        selLength = d.mText->SelLength();
        UiInput::Press(VK_ESCAPE);
    });
    ShowText("t", "12345", false);
    const std::vector<std::pair<bool, TScrollStyle>> want = {
        {false, ssBoth}, {true, ssVertical}, {false, ssBoth}};
    EXPECT_EQ(states, want);
    EXPECT_EQ(selLength, 5);
}

TEST_F(TTextEntryTest, LoadAndSaveThroughTheFileDialogs) {
    TTempDir dir;
    const AnsiString saved = dir.File("out.txt");
    const AnsiString loaded = dir.File("in.sql");
    {
        // Written in binary mode, so that the line breaks reach the file exactly as given. The
        // block closes the file before the dialog opens it.
        std::ofstream f(loaded.c_str(), std::ios::binary);
        f << "select 1\r\nfrom t\r\n";
    }
    AnsiString filter, ext, afterLoad;
    Answer([&](Tdl_EnterText& d) {
        filter = d.dl_Load->Filter();
        ext = d.dl_Save->DefaultExt();
        // Each file dialog opens inside its button's click, so its answer is set just before.
        // Saving comes first, while the memo still holds the text passed in.
        Application->SetModalScript(
            "TSaveDialog", [&](TCustomForm& f) { DialogForm<TOpenDialogForm>(f).Choose(saved); });
        d.sbSave->Click();
        Application->SetModalScript(
            "TOpenDialog", [&](TCustomForm& f) { DialogForm<TOpenDialogForm>(f).Choose(loaded); });
        d.sbLoad->Click();
        afterLoad = d.mText->Text();
        d.sbOk->Click();
    });
    AnsiString text = "строка 1\r\nстрока 2"_a;
    EXPECT_TRUE(EnterText("t", text));
    EXPECT_EQ(filter, "Text Files (*.txt)|*.txt|SQL Script (*.sql)|*.sql|Any Files|*.*");
    EXPECT_EQ(ext, "*.txt");
    // Read back in binary mode to compare the bytes themselves: ANSI text with both characters of
    // the line break and nothing added at either end.
    std::ifstream in(saved.c_str(), std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "строка 1\r\nстрока 2"_a);
    EXPECT_EQ(afterLoad, "select 1\r\nfrom t\r\n");
    // The loaded text has replaced the memo's content and leaves through OK like typed text.
    EXPECT_EQ(text, afterLoad);
}

TEST_F(TTextEntryTest, FontChoiceAndItsSavedRecord) {
    Answer([&](Tdl_EnterText& d) {
        Application->SetModalScript("TFontDialog", [](TCustomForm& f) {
            auto& fd = DialogForm<TFontDialogForm>(f);
            fd.Font()->SetName("Courier New");
            fd.Font()->SetSize(14);
            fd.Accept();
        });
        d.sbFont->Click();
        d.sbOk->Click();
    });
    AnsiString text;
    EXPECT_TRUE(EnterText("t", text));
    Tdl_EnterText* dlg = EnterTextDialog();
    EXPECT_EQ(dlg->mText->Font()->Name(), "Courier New");
    EXPECT_EQ(dlg->mText->Font()->Size(), 14);
    // Saved as the dialog goes, read back as the next one is made.
    fTxtEntr_Done();
    // The old pointer died with the dialog, so it is fetched again. The font can reach the new
    // dialog through the saved record alone.
    dlg = EnterTextDialog();
    EXPECT_EQ(dlg->mText->Font()->Name(), "Courier New");
    EXPECT_EQ(dlg->mText->Font()->Size(), 14);

    TRegistryStream out(nullptr, "Default", rmSaveKey);
    dlg->fsSaveForm(dlg, &out);
    ASSERT_EQ(out.Size(), 44);
    Tdl_EnterText other(nullptr);
    // Writing left the position at the end, so the stream is wound back before another dialog
    // reads it.
    out.SetPosition(0);
    other.fsLoadForm(&other, &out);
    EXPECT_EQ(other.mText->Font()->Name(), "Courier New");
    EXPECT_EQ(other.mText->Font()->Size(), 14);
    // Fewer than 44 bytes leave the font alone.
    Tdl_EnterText third(nullptr);
    const AnsiString before = third.mText->Font()->Name();
    TRegistryStream shortStream(nullptr, "Default", rmSaveKey);
    shortStream.WriteBuffer("abc", 3);
    shortStream.SetPosition(0);
    third.fsLoadForm(&third, &shortStream);
    EXPECT_EQ(third.mText->Font()->Name(), before);
}

TEST_F(TTextEntryTest, PrintsTheSelectionOrTheWholeText) {
    // The dialog must offer to print the selection, and preset that range, when there is one. The
    // second word starts at 7, after "first" and the line break, and five characters from there
    // are "secon".
    struct {
        const char* name;
        int selStart, selLength;
        TPrintDialogOptions options;
        TPrintRange range;
        const char* printed;
    } cases[] = {
        {"selection", 7, 5, {poSelection, poHelp}, prSelection, "secon"},
        {"all", 0, 0, {poHelp}, prAllPages, "first\nsecond"},
    };
    for (const auto& c : cases) {
        // Drops the documents of the row before, so that exactly one is expected after printing.
        ClearPrintedDocuments();
        TPrintDialogOptions offered;
        // A range that neither row expects, so a print dialog that did not open is noticed.
        TPrintRange preset = prPageNums;
        Answer([&](Tdl_EnterText& d) {
            d.mText->SetSelStart(c.selStart);
            d.mText->SetSelLength(c.selLength);
            Application->SetModalScript("TPrintDialog", [&](TCustomForm& f) {
                auto& p = DialogForm<TPrintDialogForm>(f);
                offered = p.PrintDialog()->Options();
                preset = p.PrintDialog()->PrintRange();
                p.Accept();
            });
            d.mText->SetFocus();
            UiInput::Press('P', {VK_CONTROL});
            UiInput::Press(VK_ESCAPE);
        });
        ShowText("t", "first\r\nsecond", true);
        EXPECT_EQ(offered, c.options) << c.name;
        EXPECT_EQ(preset, c.range) << c.name;
        ASSERT_EQ(PrintedDocuments().size(), 1u) << c.name;
        AnsiString all;
        for (const TPrintedPage& page : PrintedDocuments()[0].Pages) all += page.Text();
        while (!all.empty() && all.back() == '\n') all.pop_back();
        EXPECT_NE(all.find(c.printed), AnsiString::npos) << c.name << ": " << all;
        // Finding the selected part is not enough, since the whole text contains it too. The first
        // line must be absent.
        if (c.selLength) {
            EXPECT_EQ(all.find("first"), AnsiString::npos) << c.name;
        }
    }
}

}  // namespace
