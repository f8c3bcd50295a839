// The edit controls through keys, characters, the mouse and the window's messages, headless.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/UiFixture.h"
#include "platform/gui/EditCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/MaskEdit.h"
#include "platform/gui/WindowDC.h"
#include "platform/os/Clipboard.h"

namespace {

using TStep = TInputStep;
using UiInput::K;
using UiInput::T;

// Tests make controls on this form with Make, focus them with ShowFocused, then drive them through
// Run or by messages sent straight to their handles, and read the result back from properties or
// query messages.
struct TEditFixture : TUiFixture {
    TForm* form = nullptr;
    void SetUp() override {
        TUiFixture::SetUp();
        form = NewForm(10, 10, 400, 300);
    }
    // The form is both owner and parent, and no test deletes the control returned. Nothing here
    // asks for a window: a test gets one through Handle, HandleNeeded or ShowFocused.
    template <typename E>
    E* Make(int left = 8, int top = 8) {
        auto* e = new E(form);
        e->SetParent(form);
        e->SetLeft(left);
        e->SetTop(top);
        return e;
    }
    // The active control is named before Show so that the form opens with the focus already meant
    // for it. A failed assertion returns only from this helper, not from the test that called it.
    void ShowFocused(TWinControl* c) {
        form->SetActiveControl(c);
        form->Show();
        Application->ProcessMessages();
        ASSERT_TRUE(c->Focused());
    }
    static void Run(const TStep& s) { UiInput::Run(s); }
    static void Run(const std::vector<TStep>& steps) { UiInput::Run(steps); }
    // The size includes the closing zero, because CF_TEXT data is zero-terminated. Once
    // SetClipboardData has taken the block it belongs to the clipboard, so it is not freed here.
    static void PutClipboard(const std::string& s) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, s.size() + 1);
        std::memcpy(GlobalLock(mem), s.c_str(), s.size() + 1);
        GlobalUnlock(mem);
        SetClipboardData(CF_TEXT, mem);
        CloseClipboard();
    }
    static std::string Clipboard() {
        if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(nullptr)) return "<none>";
        std::string s = static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT)));
        GlobalUnlock(GetClipboardData(CF_TEXT));
        CloseClipboard();
        return s;
    }
};

// One row: a starting text and selection, the input to run, and the text and selection expected
// afterwards. Positions count characters from 0, and the start is the lower end even when the
// selection grew backwards: Shift+Left twice from 3 gives start 1, length 2.
struct TKeyCase {
    const char* Name;
    const char* Text;
    int SelStart, SelLength;
    std::vector<TStep> Steps;
    const char* Expect;
    int ExpectStart, ExpectLength;
};

// One focused edit serves all rows, so each row has to set its whole starting state itself.
TEST_F(TEditFixture, TypingAndEditingKeys) {
    TEdit* e = Make<TEdit>();
    ShowFocused(e);
    const TKeyCase cases[] = {
        {"typing into an empty edit", "", 0, 0, {T("abc")}, "abc", 3, 0},
        {"typed letters through the keyboard", "", 0, 0, {K('H'), K('I')}, "hi", 2, 0},
        {"typing replaces the selection", "abcd", 1, 2, {T("X")}, "aXd", 2, 0},
        {"Home, then typing", "abc", 3, 0, {K(VK_HOME), T("x")}, "xabc", 1, 0},
        {"End", "abc", 0, 0, {K(VK_END)}, "abc", 3, 0},
        {"Left and Backspace", "abc", 3, 0, {K(VK_LEFT), K(VK_LEFT), K(VK_BACK)}, "bc", 0, 0},
        {"Backspace at the start does nothing", "abc", 0, 0, {K(VK_BACK)}, "abc", 0, 0},
        {"Delete at the end does nothing", "abc", 3, 0, {K(VK_DELETE)}, "abc", 3, 0},
        {"Delete the next character", "abc", 0, 0, {K(VK_DELETE)}, "bc", 0, 0},
        {"Delete the selection", "abcd", 1, 2, {K(VK_DELETE)}, "ad", 1, 0},
        {"Right stops at the end", "ab", 1, 0, {K(VK_RIGHT), K(VK_RIGHT)}, "ab", 2, 0},
        {"Left stops at the start", "ab", 1, 0, {K(VK_LEFT), K(VK_LEFT)}, "ab", 0, 0},
        {"Up and Down move like Left and Right",
         "abc",
         1,
         0,
         {K(VK_DOWN), K(VK_DOWN), K(VK_UP)},
         "abc",
         2,
         0},
        {"Shift+Left selects backwards",
         "abc",
         3,
         0,
         {K(VK_LEFT, {VK_SHIFT}), K(VK_LEFT, {VK_SHIFT})},
         "abc",
         1,
         2},
        {"Shift+Home selects to the start", "abc", 2, 0, {K(VK_HOME, {VK_SHIFT})}, "abc", 0, 2},
        {"Shift+End selects to the end", "abc", 1, 0, {K(VK_END, {VK_SHIFT})}, "abc", 1, 2},
        {"Left collapses a selection to its start", "abcd", 1, 2, {K(VK_LEFT)}, "abcd", 1, 0},
        {"Right collapses a selection to its end", "abcd", 1, 2, {K(VK_RIGHT)}, "abcd", 3, 0},
        {"Ctrl+Left goes to the word's start",
         "one two",
         7,
         0,
         {K(VK_LEFT, {VK_CONTROL})},
         "one two",
         4,
         0},
        {"Ctrl+Right goes past the word and its spaces",
         "one two",
         0,
         0,
         {K(VK_RIGHT, {VK_CONTROL})},
         "one two",
         4,
         0},
        {"Ctrl+A selects everything", "abc", 1, 0, {K('A', {VK_CONTROL})}, "abc", 0, 3},
        {"Ctrl+A, then Backspace empties",
         "abc",
         1,
         0,
         {K('A', {VK_CONTROL}), K(VK_BACK)},
         "",
         0,
         0},
        {"Enter and Esc type nothing in a single line", "ab", 2, 0, {T("\r\x1b\t")}, "ab", 2, 0},
        {"Cyrillic characters", "", 0, 0, {T("\xE0\xE1")}, "\xE0\xE1", 2, 0},
    };
    // The text goes in first because the positions refer to it, then the start, then the length,
    // which counts from that start.
    for (const TKeyCase& c : cases) {
        e->SetText(c.Text);
        e->SetSelStart(c.SelStart);
        e->SetSelLength(c.SelLength);
        Run(c.Steps);
        EXPECT_EQ(e->Text(), c.Expect) << c.Name;
        EXPECT_EQ(e->SelStart(), c.ExpectStart) << c.Name;
        EXPECT_EQ(e->SelLength(), c.ExpectLength) << c.Name;
    }
}

// Each row changes one property, types into an empty edit and compares both the text and the
// number of beeps. A beep is expected for each refused character: "abcd" under a limit of 3 gives
// one, "ab" in a read-only edit gives two.
TEST_F(TEditFixture, PropertiesLimitAndConvertWhatIsTyped) {
    TEdit* e = Make<TEdit>();
    ShowFocused(e);
    struct Case {
        const char* Name;
        std::function<void()> Set;
        const char* Typed;
        const char* Expect;
        int Beeps;
    };
    const Case cases[] = {
        {"MaxLength keeps the first characters", [&] { e->SetMaxLength(3); }, "abcd", "abc", 1},
        {"MaxLength 0 is no limit", [&] { e->SetMaxLength(0); }, "abcd", "abcd", 0},
        {"ReadOnly refuses typing", [&] { e->SetReadOnly(true); }, "ab", "", 2},
        {"upper case, Cyrillic too", [&] { e->SetCharCase(ecUpperCase); }, "ab\xE6", "AB\xC6", 0},
        {"lower case", [&] { e->SetCharCase(ecLowerCase); }, "AB\xC6", "ab\xE6", 0},
    };
    for (const Case& c : cases) {
        // Back to the defaults before each row; otherwise the read-only state of the third row
        // would refuse the typing of the fourth.
        e->SetMaxLength(0);
        e->SetReadOnly(false);
        e->SetCharCase(ecNormal);
        c.Set();
        // Focus is asserted again after the property change, because the typed characters go to
        // the focused window.
        ShowFocused(e);
        // Emptied only after the property is set, so the expected text comes from typing alone.
        e->SetText("");
        // The beep count is a running total, so a row looks at the difference from here.
        int beeps = MessageBeepCount();
        Run(T(c.Typed));
        EXPECT_EQ(e->Text(), c.Expect) << c.Name;
        EXPECT_EQ(MessageBeepCount() - beeps, c.Beeps) << c.Name;
    }
    // A limit below the text keeps the text; arrows still move in a read-only edit.
    e->SetCharCase(ecNormal);
    e->SetText("abcdef");
    e->SetMaxLength(2);
    EXPECT_EQ(e->Text(), "abcdef");
    e->SetReadOnly(true);
    e->SetSelStart(0);
    Run(K(VK_RIGHT));
    EXPECT_EQ(e->SelStart(), 1);
    // The caret is at 1, so in a writable edit this would remove the "b".
    Run(K(VK_DELETE));
    EXPECT_EQ(e->Text(), "abcdef");
}

// The edit is never shown or focused: asking for Handle gives it a window, and sent messages reach
// that directly.
TEST_F(TEditFixture, SelectionMessages) {
    TEdit* e = Make<TEdit>();
    e->SetText("abcdef");
    HWND h = e->Handle();
    struct Case {
        const char* Name;
        int From, To;
        DWORD Start, End;
    };
    // The order of the rows matters for the fifth one. The row before it selects 3 to 6 and leaves
    // the caret at 6, which is where -1 then collapses the selection.
    const Case cases[] = {
        {"a range", 1, 3, 1, 3},
        {"0 to -1 selects all", 0, -1, 0, 6},
        {"the ends given backwards", 4, 2, 2, 4},
        {"past the end is the end", 3, 99, 3, 6},
        {"-1 removes the selection at the caret", -1, 0, 6, 6},
        {"an empty range at the start", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SendMessage(h, EM_SETSEL, WPARAM(c.From), LPARAM(c.To));
        // 99 is in no expected result, so an output that EM_GETSEL left unwritten would show up as
        // a mismatch.
        DWORD a = 99, b = 99;
        // The same answer comes back twice: through the two pointers and packed in the result,
        // start in the low word and end in the high word.
        LRESULT r = SendMessage(h, EM_GETSEL, WPARAM(reinterpret_cast<uintptr_t>(&a)),
                                LPARAM(reinterpret_cast<intptr_t>(&b)));
        EXPECT_EQ(a, c.Start) << c.Name;
        EXPECT_EQ(b, c.End) << c.Name;
        EXPECT_EQ(r, LRESULT(MAKELONG(WORD(c.Start), WORD(c.End)))) << c.Name;
    }
    SendMessage(h, EM_SETSEL, 2, 4);
    EXPECT_EQ(e->SelText(), "cd");
    // A wParam of 0 asks for a replacement that cannot be undone. "cd" at 2 to 4 becomes "XYZ",
    // and the caret ends behind it at 2 + 3 = 5.
    SendMessage(h, EM_REPLACESEL, 0, LPARAM(reinterpret_cast<intptr_t>("XYZ")));
    EXPECT_EQ(e->Text(), "abXYZef");
    EXPECT_EQ(e->SelStart(), 5);
    EXPECT_FALSE(e->CanUndo());  // replaced without undo
    e->SetSelStart(0);
    e->SetSelLength(2);
    e->SetSelText("1");
    EXPECT_EQ(e->Text(), "1XYZef");
    char buf[4];
    e->SetSelStart(1);
    e->SetSelLength(5);
    // Five characters are selected, "XYZef", but four bytes hold only three of them and the
    // closing zero. The result counts the characters without that zero.
    EXPECT_EQ(e->GetSelTextBuf(buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "XYZ");
    EXPECT_EQ(SendMessage(h, WM_GETTEXTLENGTH, 0, 0), 6);
    // A single-line edit has one line holding everything.
    EXPECT_EQ(SendMessage(h, EM_GETLINECOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessage(h, EM_LINEINDEX, 0, 0), 0);
    EXPECT_EQ(SendMessage(h, EM_LINEINDEX, 1, 0), -1);
    EXPECT_EQ(SendMessage(h, EM_LINEFROMCHAR, 5, 0), 0);
    EXPECT_EQ(SendMessage(h, EM_LINELENGTH, 0, 0), 6);
    // A text set replaces without a line break in a single line given by EM_REPLACESEL.
    e->SelectAll();
    // The selection covers the whole text, so what remains is just the part of the new text before
    // its first line break.
    SendMessage(h, EM_REPLACESEL, 1, LPARAM(reinterpret_cast<intptr_t>("one\r\ntwo")));
    EXPECT_EQ(e->Text(), "one");
}

// Word wrap is off here, so the lines come only from the CR LF pairs in the text, each of which
// counts as two characters.
TEST_F(TEditFixture, MemoLineMessages) {
    TMemo* m = Make<TMemo>();
    m->SetWordWrap(false);
    // The offsets used below: "ab" at 0 and 1, CR LF at 2 and 3, "cde" at 4 to 6, CR LF at 7 and
    // 8, the empty line at 9 with its CR LF at 9 and 10, "f" at 11, and the end at 12.
    m->SetText("ab\r\ncde\r\n\r\nf");
    HWND h = m->Handle();
    EXPECT_EQ(SendMessage(h, EM_GETLINECOUNT, 0, 0), 4);
    struct Case {
        const char* Name;
        UINT Msg;
        WPARAM W;
        LRESULT Expect;
    };
    const Case cases[] = {
        {"index of line 0", EM_LINEINDEX, 0, 0},
        {"index of line 1 (after CR LF)", EM_LINEINDEX, 1, 4},
        {"index of the empty line", EM_LINEINDEX, 2, 9},
        {"index of the last line", EM_LINEINDEX, 3, 11},
        {"no line 4", EM_LINEINDEX, 4, -1},
        {"line of the first character", EM_LINEFROMCHAR, 0, 0},
        {"line of the position before CR", EM_LINEFROMCHAR, 2, 0},
        {"line of the second line's start", EM_LINEFROMCHAR, 4, 1},
        {"line of the end", EM_LINEFROMCHAR, 12, 3},
        {"length of line 0", EM_LINELENGTH, 1, 2},
        {"length of line 1", EM_LINELENGTH, 5, 3},
        {"length of the empty line", EM_LINELENGTH, 9, 0},
        {"length of the last line", EM_LINELENGTH, 12, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(SendMessage(h, c.Msg, c.W, 0), c.Expect) << c.Name;
    // -1: the caret's line, or the selection's first line; the unselected part of its lines.
    SendMessage(h, EM_SETSEL, 5, 6);
    EXPECT_EQ(SendMessage(h, EM_LINEINDEX, WPARAM(-1), 0), 4);
    EXPECT_EQ(SendMessage(h, EM_LINEFROMCHAR, WPARAM(-1), 0), 1);
    EXPECT_EQ(SendMessage(h, EM_LINELENGTH, WPARAM(-1), 0), 2);
    SendMessage(h, EM_SETSEL, 1, 5);
    EXPECT_EQ(SendMessage(h, EM_LINEFROMCHAR, WPARAM(-1), 0), 0);
    EXPECT_EQ(SendMessage(h, EM_LINELENGTH, WPARAM(-1), 0), 1 + 2);
    // A position inside a line break goes before it.
    SendMessage(h, EM_SETSEL, 3, 3);
    // Position 3 lies between the CR at 2 and the LF at 3, so the caret moves back to 2.
    EXPECT_EQ(m->SelStart(), 2);
    // EM_GETLINE copies at most the buffer's size and adds no terminator.
    char buf[8] = {};
    // EM_GETLINE takes the buffer's capacity from its first word, so that has to be written before
    // the call; the text then overwrites it. With 2, only "cd" of "cde" is copied.
    WORD size = 2;
    std::memcpy(buf, &size, sizeof size);
    EXPECT_EQ(SendMessage(h, EM_GETLINE, 1, LPARAM(reinterpret_cast<intptr_t>(buf))), 2);
    EXPECT_EQ(std::string(buf, 2), "cd");
    EXPECT_EQ(m->CaretPos(), (TPoint{2, 0}));
    m->SetCaretPos({1, 3});
    EXPECT_EQ(m->SelStart(), 12);
    m->SetCaretPos({9, 1});  // past the line's end: at its end
    EXPECT_EQ(m->SelStart(), 7);
}

TEST_F(TEditFixture, MemoKeysAndLines) {
    TMemo* m = Make<TMemo>();
    m->SetWordWrap(false);
    ShowFocused(m);
    Run({T("ab"), K(VK_RETURN), T("cde"), K(VK_UP), T("X")});
    EXPECT_EQ(m->Text(), "abX\r\ncde");  // Up keeps the column (at most the line's end)
    // Down and End reach the end of "cde", and Backspace removes the "e". Home and the second
    // Backspace then take away the whole CR LF pair, not just one of its two characters.
    Run({K(VK_DOWN), K(VK_END), K(VK_BACK), K(VK_HOME), K(VK_BACK)});
    EXPECT_EQ(m->Text(), "abXcd");  // Backspace at a line's start joins the lines
    // Ctrl+Home puts the caret at the start of the text, and Ctrl+Shift+End extends from there to
    // its end: the five characters of "abXcd".
    Run({K(VK_HOME, {VK_CONTROL}), K(VK_END, {VK_CONTROL, VK_SHIFT})});
    EXPECT_EQ(m->SelLength(), 5);
    // Without WantReturns Enter is the form's; with WantTabs a Tab is typed.
    m->SetText("");
    m->SetWantReturns(false);
    m->SetWantTabs(true);
    // Enter adds nothing to the text, while Tab arrives as a character and does not move the
    // focus.
    Run({T("a"), K(VK_RETURN), K(VK_TAB)});
    EXPECT_EQ(m->Text(), "a\t");
    // Lines: displayed lines, a last empty one not counted, Text as it is.
    TStrings* l = m->Lines();
    l->Clear();
    EXPECT_EQ(l->Count(), 0);
    // Added to an empty memo, each line brings its own break behind it, so the text ends in CR LF
    // although Count gives 2.
    l->Add("one");
    l->Add("two");
    EXPECT_EQ(m->Text(), "one\r\ntwo\r\n");
    EXPECT_EQ(l->Count(), 2);
    EXPECT_EQ(l->Strings(1), "two");
    // The insertion moves "two" from index 1 to 2, which is why Delete(2) below removes it.
    l->Insert(1, "mid");
    l->SetStrings(0, "ONE");
    EXPECT_EQ(m->Text(), "ONE\r\nmid\r\ntwo\r\n");
    l->Delete(2);
    EXPECT_EQ(m->Text(), "ONE\r\nmid\r\n");
    m->SetText("x\r\ny");
    // The break goes in front of "z" and none follows it, so the text still ends without one.
    l->Add("z");  // after a last line without a break
    EXPECT_EQ(m->Text(), "x\r\ny\r\nz");
    // A lone LF and a lone CR are each taken as a line break and stored as CR LF.
    l->SetText("a\nb\rc");
    EXPECT_EQ(m->Text(), "a\r\nb\r\nc");
    EXPECT_EQ(l->Text(), "a\r\nb\r\nc");
    EXPECT_EQ(l->Count(), 3);
    // An index past the last line gives an empty string.
    EXPECT_EQ(l->Strings(5), "");
}

// The wrapping depends on exact pixel widths, so the test measures the memo's own font and sizes
// the formatting rectangle from that, instead of relying on fixed numbers.
TEST_F(TEditFixture, WordWrapAndTheFormattingRectangle) {
    TMemo* m = Make<TMemo>();
    HWND h = m->Handle();
    HDC dc = CreateCompatibleDC(nullptr);
    // The widths are those of the font selected in the device context, so the memo's font has to
    // be selected before they are read.
    SelectObject(dc, m->Font()->Handle());
    int adv[256];
    GetCharWidth32(dc, 0, 255, adv);
    DeleteDC(dc);
    // Adds up the advance of each character. The cast to Byte keeps characters above 127 from
    // becoming negative indexes into the table.
    auto width = [&](const char* s) {
        int w = 0;
        for (; *s; ++s) w += adv[Byte(*s)];
        return w;
    };
    struct Case {
        const char* Name;
        const char* Text;
        int Width;
        std::vector<LRESULT> Starts;  // the lines' first characters
    };
    // In "xx xx xx" the words start at 0, 3 and 6, so a width one pixel short sends the word at 6
    // down. In "xx xx   xx" the width is used up by the first two words, yet the spaces at 5 to 7
    // stay on that line and the next one starts at 8.
    const Case cases[] = {
        {"everything fits", "xx xx xx", width("xx xx xx"), {0}},
        {"one pixel short: the last word goes down", "xx xx xx", width("xx xx xx") - 1, {0, 6}},
        {"the spaces after a word stay on its line", "xx xx   xx", width("xx xx"), {0, 8}},
        {"a word per line", "xx xx xx", width("xx"), {0, 3, 6}},
        {"a word longer than a line is cut", "xxxxx", width("xx"), {0, 2, 4}},
        {"hard breaks start lines", "xx\r\nxx xx", width("xx xx"), {0, 4}},
        {"an empty text has one line", "", width("xx"), {0}},
    };
    for (const Case& c : cases) {
        m->SetText(c.Text);
        // The wrapping width is right minus left, so both edges carry the same offset of 2 and the
        // lines get exactly c.Width pixels.
        RECT r{2, 2, 2 + c.Width, 80};
        // The rectangle is changed after the text is set, so text already in the memo has to be
        // wrapped anew for each row.
        SendMessage(h, EM_SETRECTNP, 0, LPARAM(reinterpret_cast<intptr_t>(&r)));
        RECT got{};
        SendMessage(h, EM_GETRECT, 0, LPARAM(reinterpret_cast<intptr_t>(&got)));
        EXPECT_EQ(got, r) << c.Name;
        std::vector<LRESULT> starts;
        LRESULT n = SendMessage(h, EM_GETLINECOUNT, 0, 0);
        // Collecting the start of every line checks the number of lines and the places of the
        // breaks in one comparison.
        for (LRESULT i = 0; i < n; ++i)
            starts.push_back(SendMessage(h, EM_LINEINDEX, WPARAM(i), 0));
        EXPECT_EQ(starts, c.Starts) << c.Name;
    }
    m->SetText("one two three");
    RECT r3{2, 2, 2 + width("one two"), 80};
    SendMessage(h, EM_SETRECTNP, 0, LPARAM(reinterpret_cast<intptr_t>(&r3)));
    // Lines follows the wrapped lines; the text keeps no soft breaks.
    EXPECT_EQ(m->Lines()->Count(), 2);
    // The space at the wrap belongs to the first line, so joining the two displayed lines gives
    // the original text with nothing lost.
    EXPECT_EQ(m->Lines()->Strings(0), "one two ");
    EXPECT_EQ(m->Lines()->Strings(1), "three");
    EXPECT_EQ(m->Lines()->Text(), "one two three");
    // Without word wrap there is one line; resizing gives the client rectangle back.
    m->SetWordWrap(false);
    // The handle is fetched again because changing word wrap may give the memo a new window, and
    // the old handle would then be stale.
    h = m->Handle();
    EXPECT_EQ(SendMessage(h, EM_GETLINECOUNT, 0, 0), 1);
    RECT r{};
    SendMessage(h, EM_GETRECT, 0, LPARAM(reinterpret_cast<intptr_t>(&r)));
    RECT client;
    GetClientRect(h, &client);
    // Without a rectangle of its own the memo formats in its client area, less one pixel at the
    // left and at the right.
    EXPECT_EQ(r, (RECT{client.Left + 1, client.Top, client.Right - 1, client.Bottom}));
}

TEST_F(TEditFixture, HorizontalScrollFollowsTheCaret) {
    TEdit* e = Make<TEdit>();
    // Narrow on purpose: the 25 characters typed below must not fit, or there would be nothing to
    // scroll.
    e->SetWidth(60);
    ShowFocused(e);
    HWND h = e->Handle();
    Run(T("the quick brown fox jumps"));
    // For a single-line edit this message gives the first visible character, not a line; for the
    // memo further down it gives a line.
    const LRESULT first = SendMessage(h, EM_GETFIRSTVISIBLELINE, 0, 0);
    EXPECT_GT(first, 0);  // the start scrolled out to the left
    RECT fr{};
    SendMessage(h, EM_GETRECT, 0, LPARAM(reinterpret_cast<intptr_t>(&fr)));
    // The position comes packed in client coordinates, x in the low word. It must lie inside the
    // formatting rectangle, left edge included and right edge excluded.
    LRESULT at = SendMessage(h, EM_POSFROMCHAR, WPARAM(e->SelStart()), 0);
    EXPECT_GE(GET_X_LPARAM(at), fr.Left);
    EXPECT_LT(GET_X_LPARAM(at), fr.Right);
    // The caret is where the character is.
    GUITHREADINFO gi;
    ASSERT_TRUE(GetGUIThreadInfo(0, &gi));
    EXPECT_EQ(gi.hwndCaret, h);
    // The caret rectangle is in client coordinates of the window that owns the caret, so it
    // compares directly with the character's x.
    EXPECT_EQ(gi.rcCaret.Left, GET_X_LPARAM(at));
    Run(K(VK_HOME));
    EXPECT_EQ(SendMessage(h, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    // A multi-line edit scrolls by lines to the caret.
    TMemo* m = Make<TMemo>(8, 60);
    // Too low for the lines typed below, so the memo has to scroll to keep the caret in view.
    m->SetHeight(40);
    ShowFocused(m);
    for (int i = 0; i < 8; ++i) Run({T("line"), K(VK_RETURN)});
    EXPECT_GT(SendMessage(m->Handle(), EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    Run(K(VK_HOME, {VK_CONTROL}));
    EXPECT_EQ(SendMessage(m->Handle(), EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    // Leaving takes the caret away.
    e->SetFocus();
    Application->ProcessMessages();
    ASSERT_TRUE(GetGUIThreadInfo(0, &gi));
    EXPECT_EQ(gi.hwndCaret, h);
    m->SetFocus();
    ASSERT_TRUE(GetGUIThreadInfo(0, &gi));
    // A thread has one caret, so the memo taking it over also shows that the edit has given it up.
    EXPECT_EQ(gi.hwndCaret, m->Handle());
}

TEST_F(TEditFixture, ClipboardAndUndo) {
    TEdit* e = Make<TEdit>();
    ShowFocused(e);
    struct Case {
        const char* Name;
        // Prepares a property or the clipboard for the row; left empty where the row needs
        // neither.
        std::function<void()> Set;
        const char* Text;
        int SelStart, SelLength;
        std::vector<TStep> Steps;
        const char* Expect;
        const char* Clip;  // the clipboard afterwards
    };
    const Case cases[] = {
        {"Ctrl+C copies", {}, "abcd", 1, 2, {K('C', {VK_CONTROL})}, "abcd", "bc"},
        {"Ctrl+Insert copies", {}, "abcd", 0, 1, {K(VK_INSERT, {VK_CONTROL})}, "abcd", "a"},
        {"Ctrl+X cuts", {}, "abcd", 1, 2, {K('X', {VK_CONTROL})}, "ad", "bc"},
        {"Shift+Delete cuts", {}, "abcd", 2, 2, {K(VK_DELETE, {VK_SHIFT})}, "ab", "cd"},
        {"Ctrl+V pastes over the selection",
         [] { PutClipboard("XY"); },
         "abcd",
         1,
         2,
         {K('V', {VK_CONTROL})},
         "aXYd",
         "XY"},
        {"Shift+Insert pastes",
         [] { PutClipboard("Z"); },
         "ab",
         2,
         0,
         {K(VK_INSERT, {VK_SHIFT})},
         "abZ",
         "Z"},
        {"a single line takes the first line of a paste",
         [] { PutClipboard("one\r\ntwo"); },
         "",
         0,
         0,
         {K('V', {VK_CONTROL})},
         "one",
         "one\r\ntwo"},
        {"copy of nothing leaves the clipboard",
         [] { PutClipboard("old"); },
         "abc",
         1,
         0,
         {K('C', {VK_CONTROL})},
         "abc",
         "old"},
        {"read-only: copy works",
         [&] { e->SetReadOnly(true); },
         "abc",
         0,
         2,
         {K('C', {VK_CONTROL})},
         "abc",
         "ab"},
        {"read-only: no cut",
         [&] {
             // The known content "old" shows that a refused cut leaves the clipboard alone as well
             // as the text.
             e->SetReadOnly(true);
             PutClipboard("old");
         },
         "abc",
         0,
         2,
         {K('X', {VK_CONTROL})},
         "abc",
         "old"},
        {"read-only: no paste",
         [&] {
             e->SetReadOnly(true);
             PutClipboard("Q");
         },
         "abc",
         0,
         2,
         {K('V', {VK_CONTROL})},
         "abc",
         "Q"},
        {"a password is not copied",
         [&] {
             // Both copy and cut are tried on the fully selected password. Neither may change the
             // clipboard, and the cut may not remove the text either.
             e->SetPasswordChar('*');
             PutClipboard("old");
         },
         "abc",
         0,
         3,
         {K('C', {VK_CONTROL}), K('X', {VK_CONTROL})},
         "abc",
         "old"},
    };
    for (const Case& c : cases) {
        // The read-only state, the password character and the clipboard outlive a row, so they are
        // reset before Set prepares the next one.
        e->SetReadOnly(false);
        e->SetPasswordChar(0);
        ResetClipboard();
        // An empty std::function throws when called, hence the test. Set runs before the text is
        // placed, which also shows that a read-only edit still takes text from the program.
        if (c.Set) c.Set();
        e->SetText(c.Text);
        e->SetSelStart(c.SelStart);
        e->SetSelLength(c.SelLength);
        Run(c.Steps);
        EXPECT_EQ(e->Text(), c.Expect) << c.Name;
        EXPECT_EQ(Clipboard(), c.Clip) << c.Name;
    }
    e->SetReadOnly(false);
    e->SetPasswordChar(0);
    // The messages themselves; WM_CLEAR does not touch the clipboard.
    PutClipboard("keep");
    e->SetText("12345");
    // Positions 1 to 3 hold "23", so clearing them leaves "145".
    SendMessage(e->Handle(), EM_SETSEL, 1, 3);
    SendMessage(e->Handle(), WM_CLEAR, 0, 0);
    EXPECT_EQ(e->Text(), "145");
    EXPECT_EQ(Clipboard(), "keep");
    // Undo: a run of typing is one step; undoing again redoes; a text set forgets it.
    e->SetText("ab");
    e->SetSelStart(2);
    // Setting the text leaves no undo step, so the typing that follows is the first one.
    EXPECT_FALSE(e->CanUndo());
    Run(T("cd"));
    EXPECT_TRUE(e->CanUndo());
    // One undo takes back both "c" and "d", because they were typed in one run.
    Run(K('Z', {VK_CONTROL}));
    EXPECT_EQ(e->Text(), "ab");
    // Undo swaps the text with its former state, so a second call brings "abcd" back.
    e->Undo();
    EXPECT_EQ(e->Text(), "abcd");
    Run({K(VK_BACK)});
    e->Undo();
    EXPECT_EQ(e->Text(), "abcd");
    e->ClearUndo();
    EXPECT_FALSE(e->CanUndo());
    // With the undo step forgotten, the call leaves the text as it is.
    e->Undo();
    EXPECT_EQ(e->Text(), "abcd");
}

TEST_F(TEditFixture, AKeyClearedInKeyDownLosesItsCharacter) {
    TEdit* e = Make<TEdit>();
    std::vector<std::string> log;
    // The handler gets the key by reference, and setting it to 0 swallows the key. It compares
    // virtual key codes, so 'Q' stands for the key whatever the shift state.
    e->OnKeyDown = [&](TObject*, Word& key, TShiftState) {
        if (key == 'Q' || key == VK_BACK || key == VK_DELETE) key = 0;
    };
    // This handler gets characters, not key codes, so the Z key arrives as 'z'. Logging comes
    // before the clearing so that the log shows which characters got this far.
    e->OnKeyPress = [&](TObject*, char& key) {
        log.push_back(std::string(1, key));
        if (key == 'z') key = 0;
    };
    ShowFocused(e);
    e->SetText("ab");
    e->SetSelStart(2);
    // Q and Backspace are stopped at key down and never reach the log. Delete is stopped too and
    // has no character anyway. Z is logged but then dropped in OnKeyPress, so only "w" and "e" are
    // added to "ab".
    Run({K('Q'), K('W'), K(VK_BACK), K(VK_DELETE), K('Z'), K('E')});
    EXPECT_EQ(e->Text(), "abwe");
    EXPECT_EQ(log, (std::vector<std::string>{"w", "z", "e"}));
    // The form's key preview clearing a key counts too.
    form->SetKeyPreview(true);
    // With key preview on, the form sees the key before the edit does. The edit's own handlers
    // stay attached, and T passes through both.
    form->OnKeyDown = [](TObject*, Word& key, TShiftState) {
        if (key == 'R') key = 0;
    };
    Run({K('R'), K('T')});
    EXPECT_EQ(e->Text(), "abwet");
}

TEST_F(TEditFixture, ChangeAndModified) {
    TEdit* e = Make<TEdit>();
    int changes = 0;
    e->OnChange = [&](TObject*) { ++changes; };
    e->SetText("start");  // before the window too; the window's creation is no change
    EXPECT_EQ(changes, 1);
    // Showing the form gives the edit its window, and moving the stored text into it must not
    // count as a second change.
    ShowFocused(e);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(e->Modified());
    Run(T("x"));
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(e->Modified());
    e->SetText("new");
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(e->Modified());  // a text set is not the user's change
    e->SetText("new");            // the same text: nothing
    EXPECT_EQ(changes, 3);
    // Set by hand because the text set before has cleared the flag; a flag already false could not
    // show that it survives.
    e->SetModified(true);
    e->RecreateWnd();  // the flag and the text survive a new window
    EXPECT_TRUE(e->Modified());
    EXPECT_EQ(e->Text(), "new");
    // A memo tells of Text set through the control.
    TMemo* m = Make<TMemo>(8, 60);
    int memoChanges = 0;
    m->OnChange = [&](TObject*) { ++memoChanges; };
    // The memo gets its window first, so the text set below goes through an existing window.
    m->HandleNeeded();
    m->SetText("a\r\nb");
    EXPECT_EQ(memoChanges, 1);
    // Adding a line edits the text once, so OnChange is expected once more and not once per step
    // inside.
    m->Lines()->Add("c");
    EXPECT_EQ(memoChanges, 2);
}

TEST_F(TEditFixture, MouseSelects) {
    TEdit* e = Make<TEdit>();
    e->SetText("alpha beta");
    ShowFocused(e);
    HWND h = e->Handle();
    // Turns a character position into a client x, so the clicks land on character edges whatever
    // the font.
    auto x = [&](int pos) { return GET_X_LPARAM(SendMessage(h, EM_POSFROMCHAR, WPARAM(pos), 0)); };
    const int y = 4;
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x(2), y));
    SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(x(2), y));
    EXPECT_EQ(e->SelStart(), 2);
    EXPECT_EQ(e->SelLength(), 0);
    // The press at 1 sets the anchor and the move to 4 extends from it, giving 4 - 1 = 3
    // characters. The release ends the drag, so later moves no longer select.
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x(1), y));
    SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x(4), y));
    SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(x(4), y));
    EXPECT_EQ(e->SelStart(), 1);
    EXPECT_EQ(e->SelLength(), 3);
    // With Shift held the press keeps the old anchor at 1 and moves only the other end, to 8:
    // length 7.
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(x(8), y));
    SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(x(8), y));
    EXPECT_EQ(e->SelStart(), 1);
    EXPECT_EQ(e->SelLength(), 7);
    // Position 7 is inside "beta", which starts at 6, so the whole word is selected and not only
    // the part after the click.
    SendMessage(h, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x(7), y));
    EXPECT_EQ(e->SelText(), "beta");
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(TEditFixture, EnterSelectsAllWithAutoSelect) {
    TEdit* a = Make<TEdit>();
    TEdit* b = Make<TEdit>(8, 40);
    a->SetText("first");
    b->SetText("second");
    ShowFocused(a);
    // AutoSelect is left at its default here, so gaining the focus selects all five characters.
    EXPECT_EQ(a->SelLength(), 5);
    b->SetAutoSelect(false);
    b->SetFocus();
    EXPECT_EQ(b->SelLength(), 0);
    // A single-line edit's height follows its font; a memo keeps its own.
    HDC dc = GetDC(nullptr);
    SelectObject(dc, a->Font()->Handle());
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    ReleaseDC(nullptr, dc);
    // The edit's height is the font's height plus 8 pixels. The font was selected into the
    // screen's device context above, so the metrics are those of the edit's own font.
    EXPECT_EQ(a->Height(), int(tm.tmHeight) + 8);
    // A new font: the window measures with it and the height follows.
    const LRESULT before = SendMessage(a->Handle(), EM_POSFROMCHAR, 5, 0);
    // Position 5 is the end of "first", so its x is the width of the whole text and has to grow
    // with the font.
    a->Font()->SetSize(a->Font()->Size() * 2);
    EXPECT_GT(GET_X_LPARAM(SendMessage(a->Handle(), EM_POSFROMCHAR, 5, 0)), GET_X_LPARAM(before));
    EXPECT_EQ(SendMessage(a->Handle(), WM_GETFONT, 0, 0),
              LRESULT(reinterpret_cast<intptr_t>(a->Font()->Handle())));
    EXPECT_GT(a->Height(), int(tm.tmHeight) + 8);
    TMemo* m = Make<TMemo>(8, 80);
    m->HandleNeeded();
    // The memo keeps its default height of 89 and does not follow the font.
    EXPECT_EQ(m->Height(), 89);
}

// A pixel of a control's client area, from its form's surface.
COLORREF PixelOf(TWinControl* form, TWinControl* c, POINT p) {
    // The pixels are read from the form's surface, which includes its child controls, so the
    // caller has to paint the window tree first.
    HBITMAP surface = WindowSurface(form->Handle());
    SIZE size = GetBitmapSize(surface);
    // The surface starts at the corner of the form's window, not of its client area. So the point
    // goes to screen coordinates first and the window's corner is subtracted after that.
    ClientToScreen(c->Handle(), &p);
    RECT wr;
    GetWindowRect(form->Handle(), &wr);
    uint32_t v =
        BitmapPixels(surface)[size_t(p.Y - wr.Top) * size_t(size.cx) + size_t(p.X - wr.Left)];
    // A surface pixel has red in bits 16 to 23 and blue in the lowest byte, while COLORREF has
    // them the other way round: 0x112233 becomes 0x332211.
    return RGB(BYTE(v >> 16), BYTE(v >> 8), BYTE(v));
}

TEST_F(TEditFixture, SelectionShowsWhileFocusedUnlessHideSelectionIsOff) {
    TEdit* a = Make<TEdit>(8, 8);
    TEdit* b = Make<TEdit>(8, 40);
    b->SetHideSelection(false);
    // AutoSelect is off because gaining the focus would otherwise select the whole text in place
    // of the two spaces chosen below.
    for (TEdit* e : {a, b}) {
        e->SetText("xx  xx");
        e->SetAutoSelect(false);
    }
    ShowFocused(a);
    auto highlighted = [&](TEdit* e) {
        // The whole control is marked for repainting first, so the pixel read is from the present
        // state and not from an earlier paint.
        InvalidateRect(e->Handle(), nullptr, true);
        PaintWindowTree(form->Handle());
        // The middle of the selected spaces.
        int x = (GET_X_LPARAM(SendMessage(e->Handle(), EM_POSFROMCHAR, 2, 0)) +
                 GET_X_LPARAM(SendMessage(e->Handle(), EM_POSFROMCHAR, 4, 0))) /
                2;
        // The point is in the middle of two selected spaces, where no glyph is drawn, so the pixel
        // is plain background and can be compared exactly.
        return PixelOf(form, e, {x, 3}) == GetSysColor(COLOR_HIGHLIGHT);
    };
    for (TEdit* e : {a, b}) {
        e->SetSelStart(2);
        e->SetSelLength(2);
    }
    EXPECT_TRUE(highlighted(a));
    EXPECT_TRUE(highlighted(b));  // not focused, shown all the same
    b->SetFocus();
    // The selection itself is not lost here; the edit only stops showing it, as HideSelection is
    // on.
    EXPECT_FALSE(highlighted(a));
    EXPECT_TRUE(highlighted(b));
    // A password edit shows and measures its character in place of the text.
    a->SetPasswordChar('*');
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, a->Font()->Handle());
    int star = 0;
    GetCharWidth32(dc, '*', '*', &star);
    DeleteDC(dc);
    // The distance from position 0 to 6 is six stars wide, so the positions are measured from the
    // password character, while Text still gives the real characters.
    EXPECT_EQ(GET_X_LPARAM(SendMessage(a->Handle(), EM_POSFROMCHAR, 6, 0)) -
                  GET_X_LPARAM(SendMessage(a->Handle(), EM_POSFROMCHAR, 0, 0)),
              6 * star);
    EXPECT_EQ(a->Text(), "xx  xx");
}

// The looks, for a person to review: an edit with a selection, a wrapped memo and a mask
// edit, written to artefacts/edit-controls.png beside the test run.
TEST_F(TEditFixture, Snapshot) {
    form->SetClientWidth(260);
    form->SetClientHeight(170);
    TEdit* e = Make<TEdit>(8, 8);
    e->SetWidth(240);
    e->SetText("Selected text in an edit");
    TMemo* m = Make<TMemo>(8, 40);
    m->SetWidth(240);
    m->SetHeight(70);
    m->SetText(
        "A memo wraps its words at the right edge of its formatting rectangle.\r\n"
        "\xCF\xF0\xE8\xE2\xE5\xF2");
    TMaskEdit* k = Make<TMaskEdit>(8, 120);
    k->SetWidth(120);
    k->SetEditMask("!\\(999\\)000-0000;1;_");
    // This fills the mask only up to the third digit after the bracket. EditText, checked at the
    // end, shows the dash and an underscore for each of the four open places.
    k->SetText("(495)123");
    ShowFocused(e);
    e->SetSelStart(0);
    // Nine characters take in "Selected" and the space at position 8. That space is the one whose
    // background colour is checked below.
    e->SetSelLength(9);
    InvalidateRect(form->Handle(), nullptr, true);
    // Each control has a window of its own and is marked for repainting separately from the form.
    for (TWinControl* c : std::initializer_list<TWinControl*>{e, m, k})
        InvalidateRect(c->Handle(), nullptr, true);
    PaintWindowTree(form->Handle());
    // The selection shows in the highlight colour; the rest of the edit in the window colour.
    const int space = (GET_X_LPARAM(SendMessage(e->Handle(), EM_POSFROMCHAR, 8, 0)) +
                       GET_X_LPARAM(SendMessage(e->Handle(), EM_POSFROMCHAR, 9, 0))) /
                      2;
    EXPECT_EQ(PixelOf(form, e, {space, 3}), GetSysColor(COLOR_HIGHLIGHT));
    // x 200 is beyond the selection but still inside the edit, which is 240 wide.
    EXPECT_EQ(PixelOf(form, e, {200, 3}), GetSysColor(COLOR_WINDOW));
    // The path is relative to the working directory, and a directory that already exists is no
    // error.
    std::filesystem::create_directories("artefacts");
    EXPECT_TRUE(SaveWindowToPng(form->Handle(), "artefacts/edit-controls.png"));
    EXPECT_EQ(k->EditText(), "(495)123-____");
}

}  // namespace
