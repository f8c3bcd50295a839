// The edit mask language: formatting, typing through the masked edit, Text against
// EditText, validation with its error position, and the masked keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/UiFixture.h"
#include "platform/classes/TypInfo.h"
#include "platform/gui/Forms.h"
#include "platform/gui/MaskEdit.h"
#include "platform/os/Clipboard.h"

namespace {

// Rows of masks and expected results are checked in two ways: plain formatting functions called
// with no window, and a live TMaskEdit on a shown form fed by posted characters, key presses and
// the clipboard. A mask holds up to three fields split by ';': the places, whether literals are
// kept in the text, and the blank character. The window tests compare EditText, which shows
// literals and blanks, with Text, which the program reads, and also look at the selection and the
// beep count. One edit serves a whole test, so table rows set the mask and text before acting,
// while the steps after a table build on what came before.
TEST(EditMaskText, FieldsAndFormatting) {
    struct Case {
        const char* Mask;
        const char* Value;
        const char* Formatted;  // FormatMaskText
        // False just where the second field is "0"; a missing or empty field counts as true.
        bool Save;
        char Blank;
        // Counts data places and literals, but not the codes '!', '<', '>' or an escaping
        // backslash: ">LL<ll" gives 4 and "\\(000\\)" gives 5.
        int Size;
    };
    // A leading '!' moves the gap to the front. "!00-00;0;_" with "123" has four data places, so
    // the three digits take the last three and the first becomes a space, giving " 1-23"; without
    // '!' a short value leaves its spaces at the end, as "12 " does.
    const Case cases[] = {
        {"000", "12", "12 ", true, '_', 3},
        {"000;0;_", "12", "12 ", false, '_', 3},
        {"!000;0;_", "12", " 12", false, '_', 3},
        {"00-00;1;_", "12-34", "12-34", true, '_', 5},
        {"00-00;1;_", "1234", "12-34", true, '_', 5},  // a missing literal is put in
        {"00-00;0;_", "1234", "12-34", false, '_', 5},
        {"00-00;0;_", "123456", "12-34", false, '_', 5},  // too long: cut
        {"!00-00;0;_", "123", " 1-23", false, '_', 5},
        {"\\(000\\)", "", "(   )", true, '_', 5},
        {"\\(000\\);0;*", "5", "(5  )", false, '*', 5},
        {">LL<ll;0;_", "abCD", "ABcd", false, '_', 4},
        {"<>LL;0;_", "aB", "aB", false, '_', 2},
        {"00:00;1;_", "12:30", "12:30", true, '_', 5},
        {"00/00;0;_", "1231", "12.31", false, '_', 5},  // '/' is the date separator
        {"0_0;0;_", "12", "1 2", false, '_', 3},        // '_' is a space
        {"\\;0", "5", ";5", true, '_', 2},              // an escaped ';' is a literal
        {"", "abc", "", true, '_', 0},
        {"000;", "1", "1  ", true, '_', 3},    // an empty save field saves
        {"000;0", "1", "1  ", false, '_', 3},  // no blank field: '_'
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatMaskText(c.Mask, c.Value), c.Formatted) << c.Mask << " / " << c.Value;
        EXPECT_EQ(MaskGetMaskSave(c.Mask), c.Save) << c.Mask;
        EXPECT_EQ(MaskGetMaskBlank(c.Mask), c.Blank) << c.Mask;
        EXPECT_EQ(MaskGetMaskSize(c.Mask), c.Size) << c.Mask;
    }
    // Here the caller passes the blank, so unfilled places show '_' where FormatMaskText shows a
    // space. The literal is put in even when the text ends before it.
    EXPECT_EQ(MaskDoFormatText("00-00", "12", '_'), "12-__");
    EXPECT_EQ(MaskDoFormatText("!00-00", "12", '_'), "__-12");
}

struct TMaskFixture : TUiFixture {
    TForm* form = nullptr;
    TMaskEdit* e = nullptr;
    void SetUp() override {
        TUiFixture::SetUp();
        form = NewForm(10, 10, 300, 200);
        e = new TMaskEdit(form);
        e->SetParent(form);
        // Set before the form is shown, so that the edit has the focus from the start. Press names
        // no window and depends on this focus.
        form->SetActiveControl(e);
        form->Show();
        Application->ProcessMessages();
    }
    void Type(const std::string& s) {
        // The cast to Byte keeps a character above 0x7F from being sign-extended: "\xE6" must
        // arrive as 230 and not as a huge WPARAM. The queue is then emptied, so the caller sees
        // the finished text.
        for (char c : s) PostMessage(e->Handle(), WM_CHAR, WPARAM(Byte(c)), 0);
        Application->ProcessMessages();
    }
    static void Press(Word vk, std::vector<Word> mods = {}) { UiInput::Press(vk, mods); }
    // A fresh mask with an empty text and the caret at the first place.
    void Start(const char* mask) {
        // The mask goes first because a new mask keeps the old text; the empty text set next is
        // then laid out under the new mask.
        e->SetEditMask(mask);
        e->SetText("");
        e->SetModified(false);
        e->SetSelStart(0);
        e->SetSelLength(0);
        SendMessage(e->Handle(), WM_LBUTTONUP, 0, 0);  // the masked edit puts its cursor
    }
};

TEST_F(TMaskFixture, TypingThroughMasks) {
    struct Case {
        const char* Mask;
        const char* Typed;
        const char* EditText;
        const char* Text;
        bool Valid;
        // Read just for rows with Valid false; the other rows leave it 0.
        int ErrorPos;  // the first missing required position when not valid
        // One beep is expected for each refused character: "1234" typed into three places beeps
        // once, for the 4.
        int Beeps;
    };
    // Typing fills from the left even under '!': "!999;0;_" typed "12" shows "12_", though its
    // Text keeps the open place as a space, "12 ", where plain "999" gives "12". In "00/00;1;_"
    // typed "1.2", the 1 takes place 0, the separator jumps over place 1 to place 3, and the 2
    // lands there, so the first missing place is 1. A refused character leaves the caret where it
    // was, so "1a" under "LL" puts the a in place 0.
    const Case cases[] = {
        {"000;1;_", "12", "12_", "12 ", false, 2, 0},
        {"000;0;_", "12", "12_", "12", false, 2, 0},
        {"000;0;_", "123", "123", "123", true, 0, 0},
        {"000;0;_", "1234", "123", "123", true, 0, 1},  // no place left
        {"999;0;_", "12", "12_", "12", true, 0, 0},
        {"!999;0;_", "12", "12_", "12 ", true, 0, 0},
        {"0999;0;_", "", "____", "", false, 0, 0},
        {"LL-00;1;_", "ab12", "ab-12", "ab-12", true, 0, 0},
        {"LL-00;0;_", "ab12", "ab-12", "ab12", true, 0, 0},
        {"LL;1;_", "1a", "a_", "a ", false, 1, 1},                   // a digit is no letter
        {"ll;1;_", "\xE6\xC6", "\xE6\xC6", "\xE6\xC6", true, 0, 0},  // Cyrillic letters
        {">LL;1;_", "\xE6z", "\xC6Z", "\xC6Z", true, 0, 0},
        {">L<L;1;_", "ab", "Ab", "Ab", true, 0, 0},
        {"<>LL;1;_", "aB", "aB", "aB", true, 0, 0},
        {"AAA;1;_", "a1-", "a1_", "a1 ", false, 2, 1},  // letters and digits only
        {"CCC;1;_", "a -", "a -", "a -", true, 0, 0},   // any character, a space too
        {"ccc;1;_", "", "___", "   ", true, 0, 0},
        {"#99;0; ", "-5", "-5 ", "-5", true, 0, 0},
        {"#99;0; ", "x", "   ", "", true, 0, 1},
        {"\\A00;1;_", "12", "A12", "A12", true, 0, 0},  // an escaped code is a literal
        {"00:00;1;_", "1230", "12:30", "12:30", true, 0, 0},
        {"00/00;1;_", "1.2", "1_.2_", "1 .2 ", false, 1, 0},  // a literal typed early moves past it
        {"(000);0;*", "5", "(5**)", "5", false, 2, 0},
        {"(000);0;*", "", "(***)", "", false, 1, 0},  // the first data place follows a literal
        {"0_0;1;_", "12", "1 2", "1 2", true, 0, 0},
    };
    for (const Case& c : cases) {
        Start(c.Mask);
        // The counter is a running total, so it is read after Start and the difference covers the
        // typing alone.
        int beeps = MessageBeepCount();
        Type(c.Typed);
        EXPECT_EQ(e->EditText(), c.EditText) << c.Mask << " typed " << c.Typed;
        EXPECT_EQ(e->Text(), c.Text) << c.Mask << " typed " << c.Typed;
        EXPECT_EQ(MessageBeepCount() - beeps, c.Beeps) << c.Mask << " typed " << c.Typed;
        // Validation passes over an unmodified text, and rows that type nothing would never set
        // the flag themselves. Without this line "0999;0;_" with no input would not throw.
        e->SetModified(true);
        if (c.Valid) {
            EXPECT_NO_THROW(e->ValidateEdit()) << c.Mask;
        } else {
            EXPECT_THROW(e->ValidateEdit(), EDBEditError) << c.Mask;
            // The failed check moves the caret to the first empty required place. For "(000);0;*"
            // typed "5", position 0 is the literal and 1 is filled, so the caret goes to 2.
            EXPECT_EQ(e->SelStart(), c.ErrorPos) << c.Mask;
            EXPECT_TRUE(e->MaskState().Contains(msReEnter)) << c.Mask;
        }
    }
}

TEST_F(TMaskFixture, TextAndEditText) {
    struct Case {
        const char* Mask;
        const char* Text;  // assigned
        const char* EditText;
        const char* TextBack;
    };
    // Assigning differs from typing: "!00-00;0;_" given "12" fills the last two places and shows
    // "__-12". The row "!999;1;_", which saves its literals, keeps "12" on the left and reads back
    // "12 ".
    const Case cases[] = {
        {"00-00;1;_", "12-34", "12-34", "12-34"},
        {"00-00;1;_", "1234", "12-34", "12-34"},
        {"00-00;0;_", "1234", "12-34", "1234"},
        {"00-00;0;_", "12", "12-__", "12"},
        {"!00-00;0;_", "12", "__-12", "12"},
        {"000;0;_", "1 3", "1_3", "1 3"},  // a space is a blank place
        {"!999;1;_", "12", "12_", "12 "},
        {"", "free text", "free text", "free text"},
    };
    for (const Case& c : cases) {
        e->SetEditMask(c.Mask);
        e->SetText(c.Text);
        EXPECT_EQ(e->EditText(), c.EditText) << c.Mask << " = " << c.Text;
        EXPECT_EQ(e->Text(), c.TextBack) << c.Mask << " = " << c.Text;
    }
    // A new mask keeps the text; no mask shows the edit text as it is.
    e->SetEditMask("00-00;0;_");
    e->SetText("1234");
    // The old mask saves no literals, so its Text is "1234" without the dash. Those four digits
    // fill the four places of the new mask.
    e->SetEditMask("0000;0;_");
    EXPECT_EQ(e->EditText(), "1234");
    e->SetEditMask("");
    EXPECT_FALSE(e->IsMasked());
    EXPECT_EQ(e->Text(), "1234");
    EXPECT_EQ(e->EditText(), "1234");
}

TEST_F(TMaskFixture, MaskedKeysBlankAndSkipLiterals) {
    // Positions count from 0 and include literals. A selection one character wide marks the
    // current place, while a caret past the last place has length 0. The second table below uses
    // the same struct.
    struct Case {
        const char* Name;
        const char* Text;  // with literals
        int SelStart, SelLength;
        std::vector<Word> Keys;
        const char* EditText;
        int ExpectStart, ExpectLength;
    };
    // Blanking never shifts the rest of the text. Delete over positions 1 to 3 of "12-34" blanks 1
    // and 3, leaves the dash at 2, and shrinks the selection to one place at 1. Backspace from 3
    // passes over the dash and blanks position 1.
    const Case cases[] = {
        {"Backspace blanks the place before, nothing moves",
         "12-34",
         4,
         1,
         {VK_BACK},
         "12-_4",
         3,
         1},
        {"Backspace skips the literal back", "12-34", 3, 1, {VK_BACK}, "1_-34", 1, 1},
        {"Backspace at the start does nothing", "12-34", 0, 1, {VK_BACK}, "12-34", 0, 1},
        {"Delete blanks the place at the caret", "12-34", 1, 1, {VK_DELETE}, "1_-34", 1, 1},
        {"a selection is blanked, literals stay", "12-34", 1, 3, {VK_DELETE}, "1_-_4", 1, 1},
        {"Right skips the literal", "12-34", 1, 1, {VK_RIGHT}, "12-34", 3, 1},
        {"Left skips the literal", "12-34", 3, 1, {VK_LEFT}, "12-34", 1, 1},
        {"Left at the first place stays", "12-34", 0, 1, {VK_LEFT}, "12-34", 0, 1},
        {"Right at the last place goes to the end", "12-34", 4, 1, {VK_RIGHT}, "12-34", 5, 0},
        {"Home goes to the first place", "12-34", 4, 1, {VK_HOME}, "12-34", 0, 1},
        {"End goes after the last", "12-34", 0, 1, {VK_END}, "12-34", 5, 0},
        {"Up and Down do nothing", "12-34", 1, 1, {VK_UP, VK_DOWN}, "12-34", 1, 1},
    };
    for (const Case& c : cases) {
        e->SetEditMask("00-00;1;_");
        e->SetText(c.Text);
        // The start is set before the length, because the length is counted from it.
        e->SetSelStart(c.SelStart);
        e->SetSelLength(c.SelLength);
        for (Word k : c.Keys) Press(k);
        EXPECT_EQ(e->EditText(), c.EditText) << c.Name;
        EXPECT_EQ(e->SelStart(), c.ExpectStart) << c.Name;
        EXPECT_EQ(e->SelLength(), c.ExpectLength) << c.Name;
    }
    // Typing overwrites the selected place and moves past a literal.
    e->SetText("12-34");
    e->SetSelStart(1);
    e->SetSelLength(1);
    // The 9 replaces the 2 at position 1. The next position is the dash, so the selection lands on
    // position 3.
    Type("9");
    EXPECT_EQ(e->EditText(), "19-34");
    EXPECT_EQ(e->SelStart(), 3);
    EXPECT_EQ(e->SelLength(), 1);
    // Typing over a wider selection blanks it first.
    e->SetSelStart(0);
    e->SetSelLength(5);
    // The selection covers all five positions, so the four data places are blanked and the dash
    // stays; then the 7 goes into position 0.
    Type("7");
    EXPECT_EQ(e->EditText(), "7_-__");
    // A mask whose first place is a literal: its first data place is 1.
    const Case leading[] = {
        {"Home goes to the first data place", "(12)34", 4, 1, {VK_HOME}, "(12)34", 1, 1},
        {"Left at the first data place stays", "(12)34", 1, 1, {VK_LEFT}, "(12)34", 1, 1},
        {"Left on the literal goes to the first data place",
         "(12)34",
         0,
         0,
         {VK_LEFT},
         "(12)34",
         1,
         1},
        {"Backspace at the first data place does nothing",
         "(12)34",
         1,
         1,
         {VK_BACK},
         "(12)34",
         1,
         1},
        {"Backspace after the literal blanks the place before it",
         "(12)34",
         4,
         1,
         {VK_BACK},
         "(1_)34",
         2,
         1},
        {"Right at the last place goes to the end", "(12)34", 5, 1, {VK_RIGHT}, "(12)34", 6, 0},
        {"Right from the first data place", "(12)34", 1, 1, {VK_RIGHT}, "(12)34", 2, 1},
    };
    // In "(00)00" the literals sit at 0 and 3, the data places at 1, 2, 4 and 5, and the end is 6.
    // Backspace from 4 therefore has to pass over 3 and blank 2, and Home has to stop at 1.
    for (const Case& c : leading) {
        e->SetEditMask("(00)00;1;_");
        e->SetText(c.Text);
        e->SetSelStart(c.SelStart);
        e->SetSelLength(c.SelLength);
        for (Word k : c.Keys) Press(k);
        EXPECT_EQ(e->EditText(), c.EditText) << c.Name;
        EXPECT_EQ(e->SelStart(), c.ExpectStart) << c.Name;
        EXPECT_EQ(e->SelLength(), c.ExpectLength) << c.Name;
    }
    // Typing at the leading literal fills the first data place.
    e->SetText("(12)34");
    e->SetSelStart(0);
    e->SetSelLength(0);
    // The caret stands on the literal at 0, so the 9 goes to position 1 in place of the 1, and the
    // caret moves on to 2.
    Type("9");
    EXPECT_EQ(e->EditText(), "(92)34");
    EXPECT_EQ(e->SelStart(), 2);
}

TEST_F(TMaskFixture, ClipboardResetAndValidation) {
    e->SetEditMask("00-00;1;_");
    e->SetText("");
    // Paste types the clipboard's characters through the mask and stops at a refused one.
    auto put = [](const std::string& s) {
        // ASSERT_TRUE returns from the function it stands in, so a failure here ends the lambda
        // and not the test. It also requires the lambda to return void.
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // One byte more than the text, for the terminating zero that CF_TEXT data must have; the
        // copy below takes it from c_str().
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, s.size() + 1);
        std::memcpy(GlobalLock(mem), s.c_str(), s.size() + 1);
        GlobalUnlock(mem);
        // After a successful call the system owns the memory block, so it is not freed here.
        SetClipboardData(CF_TEXT, mem);
        CloseClipboard();
    };
    put("1234");
    e->SetSelStart(0);
    e->SetSelLength(0);
    e->PasteFromClipboard();
    EXPECT_EQ(e->EditText(), "12-34");
    // The 9 overwrites position 0, the x is refused, and the 8 after it is dropped, so position 1
    // still holds the 2 from the first paste.
    put("9x8");
    e->SetSelStart(0);
    e->SetSelLength(0);
    e->PasteFromClipboard();
    EXPECT_EQ(e->EditText(), "92-34");
    // Cut copies and blanks; the literal stays.
    e->SetSelStart(1);
    e->SetSelLength(3);
    // The copied text is the selection as shown, dash included: "2-3". Positions 1 and 3 are then
    // blanked.
    e->CutToClipboard();
    EXPECT_EQ(e->EditText(), "9_-_4");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT))), "2-3");
    GlobalUnlock(GetClipboardData(CF_TEXT));
    CloseClipboard();
    // Entering remembers the text; Esc (Reset) brings it back and clears Modified.
    TEdit* other = new TEdit(form);
    other->SetParent(form);
    other->SetTop(50);
    e->SetText("11-22");
    // The text was assigned while the edit already had the focus. Leaving and coming back makes
    // "11-22" the remembered text that Esc restores; it is complete, so leaving raises no error.
    other->SetFocus();
    e->SetFocus();
    Application->ProcessMessages();
    Type("33");
    EXPECT_EQ(e->EditText(), "33-__");  // entering selected all: the first key blanked it
    EXPECT_TRUE(e->Modified());
    Type("\x1b");
    EXPECT_EQ(e->EditText(), "11-22");
    EXPECT_FALSE(e->Modified());
    // An unmodified text is not validated; a modified one that misses a place is.
    e->SetText("1_-22");
    e->SetModified(false);
    EXPECT_NO_THROW(e->ValidateEdit());
    e->SetModified(true);
    int beeps = MessageBeepCount();
    // Written out instead of EXPECT_THROW because the message is checked as well; ADD_FAILURE
    // covers the case where nothing is thrown.
    try {
        e->ValidateEdit();
        ADD_FAILURE() << "no error";
    } catch (const EDBEditError& x) {
        EXPECT_EQ(x.Message(), "Invalid input value.  Use escape key to abandon changes");
    }
    EXPECT_EQ(MessageBeepCount(), beeps + 1);
    EXPECT_EQ(e->SelStart(), 1);
    EXPECT_EQ(e->SelLength(), 1);
    // Leaving with the bad text reports the error and keeps the focus in the edit.
    AnsiString error;
    // The handler writes to a local variable by reference, so it has to be taken off again before
    // the test returns.
    Application->OnException = [&](TObject*, const Exception& x) { error = x.Message(); };
    other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(error, "Invalid input value.  Use escape key to abandon changes");
    EXPECT_TRUE(e->Focused());
    EXPECT_EQ(e->EditText(), "1_-22");
    Application->OnException = nullptr;
}

TEST_F(TMaskFixture, PublishedProperties) {
    struct Case {
        const char* Name;
        const char* Value;
    };
    // The order matters for the first two rows: the mask is in place when "1234" is assigned,
    // which is why the edit text later reads "12-34".
    const Case cases[] = {{"EditMask", "00-00;0;_"},  {"Text", "1234"},
                          {"MaxLength", "7"},         {"CharCase", "ecUpperCase"},
                          {"ReadOnly", "True"},       {"AutoSelect", "False"},
                          {"HideSelection", "False"}, {"BorderStyle", "bsNone"}};
    for (const Case& c : cases) {
        SetPropText(e, c.Name, c.Value);
        EXPECT_EQ(GetPropText(e, c.Name), c.Value) << c.Name;
    }
    // Checked after the last row, so it also shows that the later properties, such as CharCase and
    // BorderStyle, left the text alone.
    EXPECT_EQ(e->EditText(), "12-34");
    auto* m = new TMemo(form);
    m->SetParent(form);
    SetPropText(m, "WordWrap", "False");
    SetPropText(m, "ScrollBars", "ssBoth");
    EXPECT_FALSE(m->WordWrap());
    EXPECT_EQ(m->ScrollBars(), ssBoth);
    // The lookup goes by the object's class: the memo publishes Lines and the masked edit does
    // not.
    EXPECT_NE(GetPropInfo(m, "Lines"), nullptr);
    EXPECT_EQ(GetPropInfo(e, "Lines"), nullptr);
}

}  // namespace
