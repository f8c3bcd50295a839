// The button edit and the form's button edit: part geometry, the check box by keys and
// mouse, the up-down button on the test clock, stepping through masks, the drop-down
// protocol and its placement at the desktop's edges, part hints, paste, mask validation and
// the accept and reject notifications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/BtnEdit.h"
#include "data/ClipData.h"
#include "platform/os/MessageLoop.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform_gui/GuiFixture.h"

namespace {

using Styles = TEditorButtonStyles;

// The edit is made afresh for each test, 200 by 22 and without a style of its own, so a test that
// needs buttons or the check box sets the style first. Coordinates given to PressAt are client
// coordinates of this edit.
struct TButtonEditTest : TControlsFixture {
    TButtonEdit* edit = nullptr;
    void SetUp() override {
        TControlsFixture::SetUp();
        edit = Add<TButtonEdit>(form, "Edit1", 10, 10, 200, 22);
        // A fixed width lets the tests count in multiples of 17: one button takes 17 pixels, two
        // take 34 and three take 51.
        edit->SetButtonWidth(17);
        edit->HandleNeeded();
        Application->ProcessMessages();
    }
    // Moves the test clock on, then pumps the queue, so that the handlers of a timer that has
    // fallen due have run before the caller looks at the text. No real time is spent.
    static void Wait(DWORD ms) {
        AdvanceTestClock(ms);
        Application->ProcessMessages();
    }
    // Leaves the mouse button down, so that a test can let the clock run or move the pointer away
    // first. The caller has to finish with Up().
    void PressAt(int x, int y) {
        MoveTo(edit->ClientToScreen(TPoint{x, y}));
        Down();
    }
    // The queue is pumped so that the focus messages are dealt with before the next key or
    // selection change.
    void Focus() {
        edit->SetFocus();
        Application->ProcessMessages();
    }
};

// Parts are numbered 0 for the check box, 1 for the drop-down, 2 for the ellipsis and 3 for the
// up-down. Buttons are laid out leftwards from the right edge in that order, and one that is not
// in the style leaves no gap: the up-down starts at -51 beside two others, at -34 beside the
// ellipsis and at -17 alone.
TEST_F(TButtonEditTest, PartRectanglesFromTheRightEdge) {
    struct Case {
        const char* name;
        Styles styles;
        int part, left, right;  // offsets from the client width
    };
    const Case cases[] = {
        {"drop-down of three", {ebsPickList, ebsEllipsis, ebsUpDown}, 1, -17, 0},
        {"ellipsis of three", {ebsPickList, ebsEllipsis, ebsUpDown}, 2, -34, -17},
        {"up-down of three", {ebsPickList, ebsEllipsis, ebsUpDown}, 3, -51, -34},
        {"up-down alone", {ebsUpDown}, 3, -17, 0},
        {"ellipsis alone", {ebsEllipsis}, 2, -17, 0},
        {"up-down beside ellipsis", {ebsEllipsis, ebsUpDown}, 3, -34, -17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit->SetEditStyle(c.styles);
        const int cw = edit->ClientWidth();
        TRect r = edit->ButtonRect(c.part);
        EXPECT_EQ(r.Left, cw + c.left);
        EXPECT_EQ(r.Right, cw + c.right);
        EXPECT_EQ(r.Top, 0);
        EXPECT_EQ(r.Bottom, edit->ClientHeight());
        // The left edge belongs to the button and the right edge does not. With two buttons side
        // by side, the column where they meet therefore counts for the right-hand one only.
        EXPECT_TRUE(edit->OverButton({r.Left, 1}, c.part));
        EXPECT_FALSE(edit->OverButton({r.Right, 1}, c.part));
    }
    // The last case left a style without ebsCheck, yet part 0 still has its rectangle: 16 pixels
    // wide at the left edge, whatever the button width is.
    TRect check = edit->ButtonRect(0);
    EXPECT_EQ(check, (TRect{0, 0, 16, edit->ClientHeight()}));
}

// A width under the bound is raised to 7 and not refused, and 8, just over it, is kept as given.
TEST_F(TButtonEditTest, ButtonWidthHasALowerBound) {
    edit->SetButtonWidth(3);
    EXPECT_EQ(edit->ButtonWidth(), 7);
    edit->SetButtonWidth(8);
    EXPECT_EQ(edit->ButtonWidth(), 8);
}

// The check box takes 16 pixels on the left, and the two buttons take 2 * 17 = 34 on the right.
// The drop-down is not in the style, so no room is kept for it.
TEST_F(TButtonEditTest, TextRectangleLeavesRoomForTheParts) {
    edit->SetEditStyle({ebsCheck, ebsEllipsis, ebsUpDown});
    const TRect r = edit->EditRect();
    EXPECT_EQ(r.Left, 16);
    EXPECT_EQ(r.Right, edit->ClientWidth() - 34);
}

// In a writable edit a blank is ordinary text, so Space needs Ctrl to reach the check box. A
// read-only edit cannot take the blank, and there Space toggles by itself.
TEST_F(TButtonEditTest, CheckBoxBySpace) {
    struct Case {
        const char* name;
        bool readOnly;
        std::vector<Word> mods;
        TMultiCheckState want;
    };
    const Case cases[] = {
        {"writable without Ctrl types a blank", false, {}, mcsUnchecked},
        {"writable with Ctrl toggles", false, {VK_CONTROL}, mcsChecked},
        {"read-only toggles", true, {}, mcsChecked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit->SetEditStyle({ebsCheck});
        // All cases share one edit, so state and text are put back each time. Otherwise the box
        // checked by the second case would be unchecked by the third.
        edit->SetCheckState(mcsUnchecked);
        edit->SetText("");
        edit->SetReadOnly(c.readOnly);
        Focus();
        Press(VK_SPACE, c.mods);
        EXPECT_EQ(edit->GetCheckState(), c.want);
        // The wanted state also tells where the key went: if the box stayed unchecked the blank
        // must be in the text, and if it was toggled the text must be empty.
        EXPECT_EQ(edit->Text(), (c.want == mcsUnchecked ? " " : ""));
    }
}

TEST_F(TButtonEditTest, CheckBoxByMouse) {
    edit->SetEditStyle({ebsCheck});
    // The set names the states that clicks may go through. With three of them two clicks forwards
    // end on mcsBullet, so the step backwards to mcsChecked differs from a step forwards.
    edit->SetMultiCheckSet({mcsUnchecked, mcsChecked, mcsBullet});
    std::vector<TMultiCheckState> told;
    edit->OnSetCheckState = [&](TObject*, TMultiCheckState s) { told.push_back(s); };
    struct Step {
        const char* name;
        bool shift, right;
        TMultiCheckState want;
    };
    const Step steps[] = {
        {"click forwards", false, false, mcsChecked},
        {"click forwards again", false, false, mcsBullet},
        {"shift+click backwards", true, false, mcsChecked},
        {"right click to the lowest", false, true, mcsUnchecked},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // The point (5, 5) lies inside the check box, which covers the first 16 pixels of the
        // width.
        MoveTo(edit->ClientToScreen(TPoint{5, 5}));
        // Shift is held down around the whole click and let go afterwards; left down, it would
        // turn the later steps into shifted clicks too.
        if (s.shift) keybd_event(VK_SHIFT, 0, 0, 0);
        if (s.right) {
            // The events carry no position of their own and act where MoveTo has left the pointer.
            mouse_event(MOUSEEVENTF_RIGHTDOWN, 0, 0, 0, 0);
            mouse_event(MOUSEEVENTF_RIGHTUP, 0, 0, 0, 0);
            Application->ProcessMessages();
        } else {
            Down();
            Up();
        }
        if (s.shift) keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
        Application->ProcessMessages();
        EXPECT_EQ(edit->GetCheckState(), s.want);
    }
    // One call for each of the four steps, in order and with the new state, the right click
    // included.
    EXPECT_EQ(told,
              (std::vector<TMultiCheckState>{mcsChecked, mcsBullet, mcsChecked, mcsUnchecked}));
    EXPECT_EQ(edit->Text(), "");  // the clicks did not reach the text
}

// Holding the button changes nothing for the first 700 ms. The first step is seen 800 ms after the
// press, and then one more for each further 100 ms.
TEST_F(TButtonEditTest, UpDownRepeatsOnTheTestClock) {
    edit->SetEditStyle({ebsUpDown});
    edit->SetText("5");
    std::vector<bool> clicks;
    const TRect r = edit->ButtonRect(3);
    PressAt(r.Left + 3, 2);  // the upper half
    EXPECT_TRUE(edit->Upping());
    EXPECT_EQ(edit->PressedButton(), 3);
    struct Tick {
        DWORD ms;
        const char* want;
    };
    // The times are added up: the checks fall at 699, 700, 799, 800, 900 and 1000 ms after the
    // press. The pairs 699/700 and 799/800 stand on both sides of a limit, so a delay that is 1 ms
    // short shows up.
    const Tick ticks[] = {{699, "5"}, {1, "5"}, {99, "5"}, {1, "6"}, {100, "7"}, {100, "8"}};
    for (const Tick& t : ticks) {
        Wait(t.ms);
        EXPECT_EQ(edit->Text(), t.want) << "after +" << t.ms;
    }
    Up();
    EXPECT_EQ(edit->Text(), "9");  // the release steps once more
    EXPECT_EQ(edit->PressedButton(), 0);
    // Long enough for five more repeats at 100 ms each, had the timer gone on running.
    Wait(500);
    EXPECT_EQ(edit->Text(), "9");  // the timer stopped
}

// The handler is told the direction: true for the upper half of the button, false for the lower. A
// click gives one call, so two clicks must leave exactly two entries.
TEST_F(TButtonEditTest, UpDownLowerHalfAndTheEvent) {
    edit->SetEditStyle({ebsUpDown});
    std::vector<bool> got;
    edit->OnUpDownButtonClick = [&](TObject*, bool up) { got.push_back(up); };
    const TRect r = edit->ButtonRect(3);
    ClickAt(edit, r.Left + 3, r.Bottom - 2);
    ClickAt(edit, r.Left + 3, 1);
    EXPECT_EQ(got, (std::vector<bool>{false, true}));
}

// Moving off the button clears PressedButton at once. The 1000 ms that follow took the held button
// from 5 to 8 in the test above, but here neither they nor the release may change the text.
TEST_F(TButtonEditTest, UpDownLeavingThePressedButtonStopsTheRepeat) {
    edit->SetEditStyle({ebsUpDown});
    edit->SetText("5");
    const TRect r = edit->ButtonRect(3);
    PressAt(r.Left + 3, 2);
    MoveTo(edit->ClientToScreen(TPoint{2, 2}));
    EXPECT_EQ(edit->PressedButton(), 0);
    Wait(1000);
    Up();
    EXPECT_EQ(edit->Text(), "5");
}

// A step reads the selected characters as a number, adds or takes away 1 and writes the result
// back in the same width. Blanks count as 0, so "1_" is 10 and gives 11 or 09. At the ends the
// number wraps: 99 goes up to 00, and 00 goes down to 99. In "12.3_" the selection from 3 to 5
// reads as 30 and becomes 31, while the part before the point stays.
TEST_F(TButtonEditTest, StepsThroughMasks) {
    struct Case {
        const char* name;
        const char* mask;
        const char* editText;
        int selStart, selEnd;  // -1: nothing selected
        bool up;
        const char* want;  // the edit text after
    };
    const Case cases[] = {
        {"blank second digit counts as 0, up", "00;1;_", "1_", 0, 2, true, "11"},
        {"blank second digit counts as 0, down", "00;1;_", "1_", 0, 2, false, "09"},
        {"nothing selected steps the whole text", "00;1;_", "42", -1, -1, true, "43"},
        {"width kept over the top", "00;1;_", "99", 0, 2, true, "00"},
        {"minutes of a time", "00:00;1;_", "12:05", 3, 5, true, "12:06"},
        {"wraps within the width", "00;1;_", "00", 0, 2, false, "99"},
        // A partial selection reads the mask characters under the selection: the blank
        // at position 4 lies under a required digit and counts as 0.
        {"partial selection uses the mask under it", "99.00;1;_", "12.3_", 3, 5, true, "12.31"},
        {"plain text", "", "7", 0, 1, false, "6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit->SetEditStyle({ebsUpDown});
        edit->SetEditMask(c.mask);
        // Masked cases set and compare EditText, which shows the blanks, as in "1_". The case
        // without a mask goes through Text.
        if (*c.mask)
            edit->SetEditText(c.editText);
        else
            edit->SetText(c.editText);
        // With no handler set, the change in the text has to come from the edit itself.
        edit->OnUpDownButtonClick = nullptr;
        Focus();
        if (c.selStart >= 0)
            edit->SetSelection({c.selStart, c.selEnd});
        else
            edit->SetSelection({0, 0});
        const TRect r = edit->ButtonRect(3);
        ClickAt(edit, r.Left + 3, c.up ? 1 : r.Bottom - 2);
        EXPECT_EQ(*c.mask ? edit->EditText() : edit->Text(), c.want);
        // A step by the button counts as a change made by the user, just like typing.
        EXPECT_TRUE(edit->Modified());
        edit->SetEditMask("");
    }
}

// Each row gives the full state before the key and after it, so a key that does its work but also
// disturbs the text, the selection or the ellipsis count fails as well.
TEST_F(TButtonEditTest, KeysAsStateBeforeAndAfter) {
    struct Case {
        const char* name;
        Styles styles;
        const char* text;
        TSelection before;
        // Virtual key codes, in which a letter key has the code of its capital. 'X' without
        // VK_SHIFT would type a small letter.
        Word key;
        std::vector<Word> mods;
        const char* wantText;
        TSelection after;
        int wantEllipsis;
    };
    const Case cases[] = {
        {"Ctrl+A selects all", {}, "abcd", {1, 1}, 'A', {VK_CONTROL}, "abcd", {0, 4}, 0},
        {"Ctrl+Enter clicks the ellipsis",
         {ebsEllipsis},
         "ab",
         {2, 2},
         VK_RETURN,
         {VK_CONTROL},
         "ab",
         {2, 2},
         1},
        {"Enter keeps the text and selects it", {}, "ab", {1, 1}, VK_RETURN, {}, "ab", {0, 2}, 0},
        {"typed character replaces the selection",
         {},
         "ab",
         {0, 2},
         'X',
         {VK_SHIFT},
         "X",
         {1, 1},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int clicks = 0;
        // Set again in each case, because the handler counts into that case's own variable. Rows
        // without an ellipsis expect the count to stay 0.
        edit->OnEditButtonClick = [&](TObject*) { ++clicks; };
        edit->SetEditStyle(c.styles);
        edit->SetText(c.text);
        Focus();
        // The selection is set after focusing, so that nothing the focus change does to it can
        // spoil the starting state.
        edit->SetSelection(c.before);
        Press(c.key, c.mods);
        EXPECT_EQ(edit->Text(), c.wantText);
        EXPECT_EQ(edit->GetSelection(), c.after);
        EXPECT_EQ(clicks, c.wantEllipsis);
    }
}

// The press alone only marks the button, and the event waits for the release. Let go at x = 2, far
// from the button, the second press adds nothing and the count stays at 1.
TEST_F(TButtonEditTest, EllipsisClickOnlyWhenReleasedOverIt) {
    edit->SetEditStyle({ebsEllipsis});
    int clicks = 0;
    edit->OnEditButtonClick = [&](TObject*) { ++clicks; };
    const TRect r = edit->ButtonRect(2);
    ClickAt(edit, r.Left + 2, 3);
    EXPECT_EQ(clicks, 1);
    PressAt(r.Left + 2, 3);
    EXPECT_EQ(edit->PressedButton(), 2);
    MoveTo(edit->ClientToScreen(TPoint{2, 3}));
    Up();
    EXPECT_EQ(clicks, 1);
}

// A refused character is dropped by itself: the digits before and after it still go in, and there
// is one beep for the one refusal.
TEST_F(TButtonEditTest, RefusedCharactersBeep) {
    edit->OnValidateChar = [](char c) { return c >= '0' && c <= '9'; };
    Focus();
    // The beep count goes on from whatever came before, so the tests compare it with a value taken
    // at the start.
    const int beeps = MessageBeepCount();
    Press('1');
    Press('A', {VK_SHIFT});
    Press('2');
    EXPECT_EQ(edit->Text(), "12");
    EXPECT_EQ(MessageBeepCount(), beeps + 1);
}

TEST_F(TButtonEditTest, UpCaseOptionTurnsCyrillicToo) {
    edit->SetOptions(edit->Options() << eoUpCase);
    Focus();
    // WM_CHAR is sent straight to the window, since the letter is a single byte of an ANSI string
    // and no key stands for it here. The cast to Byte matters: where char is signed, a letter
    // above 127 would be sign-extended into a wrong WPARAM.
    SendMessage(edit->Handle(), WM_CHAR, WPARAM(Byte("я"_a[0])), 0);
    SendMessage(edit->Handle(), WM_CHAR, WPARAM('q'), 0);
    EXPECT_EQ(edit->Text(), "Я"_a + "Q");
}

// The first line is checked as a whole before it goes in: "1x" leaves the text empty, not "1", and
// beeps once. An empty first line is not a refusal, so it makes no beep.
TEST_F(TButtonEditTest, PasteTakesTheFirstLineAndChecksEveryCharacter) {
    struct Case {
        const char* name;
        const char* clip;
        const char* want;
        int beeps;
    };
    const Case cases[] = {
        {"two lines give the first", "12\r\n34", "12", 0},
        {"a refused character refuses the paste", "1x", "", 1},
        {"an empty first line pastes nothing", "\r\n5", "", 0},
    };
    edit->OnValidateChar = [](char c) { return c >= '0' && c <= '9'; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared each time, because a paste goes into the text that is there and the wanted value
        // is that of the paste alone.
        edit->SetText("");
        SaveClipText(c.clip);
        const int beeps = MessageBeepCount();
        SendMessage(edit->Handle(), WM_PASTE, 0, 0);
        EXPECT_EQ(edit->Text(), c.want);
        EXPECT_EQ(MessageBeepCount(), beeps + c.beeps);
    }
    // The clipboard outlives the edit, so the last pasted text is not left behind for the next
    // test.
    ClearClipBoard();
}

// Three situations for a text with missing digits: a visible edit throws and keeps the focus, a
// hidden one clears the text, and an edit without eoValidate does neither. The first part counts
// on eoValidate being among the default options.
TEST_F(TButtonEditTest, InvalidMaskOnExitKeepsTheFocus) {
    auto* other = Add<TButtonEdit>(form, "Edit2", 10, 50, 100, 22);
    edit->SetEditMask("00.00;1;_");
    Focus();
    Press('1');
    EXPECT_TRUE(edit->Modified());
    try {
        edit->ValidateEdit();
        // Reached only if ValidateEdit returns. The exception is caught by hand because its
        // message is compared too; it says that the value does not fit the mask and that Esc
        // undoes the changes.
        ADD_FAILURE() << "no error";
    } catch (const EDBEditError& e) {
        EXPECT_EQ(
            AnsiString(e.Message()),
            "Введенное значение не соответствует требуемой маске. Нажмите Esc для отмены изменений"_a);
    }
    EXPECT_TRUE(edit->Focused());
    // The failed check leaves the typed digit in place, so the user can go on from position 1 and
    // need not start again.
    EXPECT_EQ(edit->EditText(), "1_.__");
    EXPECT_EQ(edit->GetSelection().StartPos, 1);  // the first missing position
    (void)other;
    // Hidden, the wrong text is cleared instead.
    edit->SetEditStyle({});
    edit->SetOptions(DefaultEditOptions);
    TButtonEdit hidden(form);
    hidden.SetParent(form);
    hidden.SetVisible(false);
    hidden.SetEditMask("00;1;_");
    hidden.SetEditText("1_");
    // The text was put in by code and not typed, so the flag is set by hand.
    hidden.SetModified(true);
    EXPECT_NO_THROW(hidden.ValidateEdit());
    // Cleared means an empty mask: the blanks of both digits are still there in EditText.
    EXPECT_EQ(hidden.EditText(), "__");
    // Without eoValidate nothing is checked.
    edit->SetOptions({});
    // Nothing since the failed check has given this edit another mask or text, so only the missing
    // option can explain that it passes now.
    EXPECT_NO_THROW(edit->ValidateEdit());
}

// Enter accepts even when nothing was typed, while Esc and leaving the control speak up only after
// a change. Leaving a changed text counts as accepting it.
TEST_F(TButtonEditTest, AcceptAndRejectNotifications) {
    auto* other = Add<TButtonEdit>(form, "Edit2", 10, 50, 100, 22);
    std::vector<std::string> log;
    edit->OnAcceptText = [&](TObject*) { log.push_back("accept"); };
    edit->OnRejectText = [&](TObject*) { log.push_back("reject"); };
    struct Step {
        const char* name;
        Word key;  // 0: leave the control
        bool typeFirst;
        std::vector<std::string> want;
    };
    const Step steps[] = {
        {"Esc on an unchanged text", VK_ESCAPE, false, {}},
        {"Enter on an unchanged text", VK_RETURN, false, {"accept"}},
        {"leaving unchanged", 0, false, {}},
        {"Esc after typing", VK_ESCAPE, true, {"reject"}},
        {"leaving after typing", 0, true, {"accept"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        log.clear();
        Focus();
        // Each step starts as unchanged, whatever the one before did; typing 'Z' then sets the
        // flag in the way a user would.
        edit->SetModified(false);
        if (s.typeFirst) Press('Z', {VK_SHIFT});
        if (s.key) {
            Press(s.key);
        } else {
            other->SetFocus();
            Application->ProcessMessages();
        }
        EXPECT_EQ(log, s.want);
        // Accepting and rejecting both end the change. A flag left set would make the next
        // departure from the control notify once more.
        EXPECT_FALSE(edit->Modified());
    }
}

// The flag is set and both ways of ending the edit are taken, accepting with Enter and rejecting
// with Esc. In a stand-alone edit these notify, but once LinkToParent has made the edit an
// in-place one, neither handler may be called.
TEST_F(TButtonEditTest, InPlaceEditorRaisesNoNotifications) {
    auto* grid = new TButtonEdit(form);  // any windowed owner that is also the parent
    grid->SetParent(form);
    grid->SetBounds(0, 100, 300, 100);
    // The edit is owned by grid, and grid by the form, so the test deletes neither.
    auto* inplace = new TButtonEdit(grid);
    inplace->LinkToParent(grid);
    EXPECT_TRUE(inplace->IsInplaced());
    EXPECT_FALSE(inplace->Visible());
    int n = 0;
    inplace->OnAcceptText = [&](TObject*) { ++n; };
    inplace->OnRejectText = [&](TObject*) { ++n; };
    inplace->SetModified(true);
    inplace->ProcessText(true, VK_RETURN);
    inplace->ProcessText(false, VK_ESCAPE);
    EXPECT_EQ(n, 0);
}

// A text that is no number reads as 0 and does not throw, so 0 alone does not tell a real zero
// from bad text.
TEST_F(TButtonEditTest, ValueThroughLenientInteger) {
    edit->SetText("12");
    EXPECT_EQ(edit->GetValue(), 12);
    edit->SetText("abc");
    EXPECT_EQ(edit->GetValue(), 0);
    edit->SetValue(-7);
    EXPECT_EQ(edit->Text(), "-7");
}

// ---- the drop-down protocol with a popup of the test's own ----

struct TLogPopup : TCustomControl {
    ZV_COMPONENT(TLogPopup, TCustomControl)
    explicit TLogPopup(TComponent* AOwner) : TCustomControl(AOwner) { SetBounds(0, 0, 120, 80); }
    // Messages in the order of arrival: those of the drop-down protocol and also WM_KEYDOWN.
    std::vector<UINT> got;
    // A copy of the text sent with PM_SEARCHTEXT, so the test can read it after the sender's
    // buffer is gone.
    std::string searched;

protected:
    // The base fills in the parameters first, then both styles are replaced and not added to. This
    // drops any child style, so the window is top-level and may reach past the edges of the form.
    void CreateParams(TCreateParams& Params) override {
        TCustomControl::CreateParams(Params);
        Params.Style = WS_POPUP | WS_BORDER;
        Params.ExStyle = WS_EX_TOOLWINDOW;
    }
    bool HandleMessage(TMessage& Message) override {
        // The test for a range holds only while PM_SEARCHTEXT is the lowest and PM_CLOSED the
        // highest of the protocol's message numbers.
        if (Message.Msg >= PM_SEARCHTEXT && Message.Msg <= PM_CLOSED) {
            got.push_back(Message.Msg);
            if (Message.Msg == PM_SEARCHTEXT)
                searched = reinterpret_cast<const char*>(Message.LParam);
            // Protocol messages end here and the base never sees them. WM_KEYDOWN below is only
            // noted and then goes on to the base.
            return true;
        }
        if (Message.Msg == WM_KEYDOWN) got.push_back(WM_KEYDOWN);
        return TCustomControl::HandleMessage(Message);
    }
};

// Puts the logging popup in place of the edit's own list, so the tests see what the edit sends and
// decide through the value field what it gets back on closing.
struct TPopupEdit : TButtonEdit {
    ZV_COMPONENT(TPopupEdit, TButtonEdit)
    using TButtonEdit::TButtonEdit;
    // The cast holds because CreatePopupList below sets nothing but a TLogPopup.
    TLogPopup* Popup() { return static_cast<TLogPopup*>(PopupList()); }
    AnsiString value = "picked";

protected:
    void CreatePopupList() override { SetPopup(new TLogPopup(nullptr)); }
    // Names TCustomButtonEdit on purpose: what TButtonEdit does for its own list must not be run
    // on the logging popup.
    bool UpdatePopupList() override { return TCustomButtonEdit::UpdatePopupList(); }
    Variant GetPopupListValue() override { return Variant(value); }
};

TEST_F(TButtonEditTest, DropDownProtocolByMouseAndKeys) {
    auto* pe = Add<TPopupEdit>(form, "Edit3", 10, 60, 200, 22);
    pe->SetEditStyle({ebsPickList});
    pe->HandleNeeded();
    Application->ProcessMessages();
    std::vector<std::string> accepted;
    // Notes the text as it is during the call. That "picked" is found there shows that the popup's
    // value was already in the edit when the handler ran.
    pe->OnAcceptText = [&](TObject*) { accepted.push_back(std::string(pe->Text())); };
    const TRect r = pe->ButtonRect(1);
    ClickAt(pe, r.Left + 2, 3);
    ASSERT_TRUE(pe->Dropped());
    // The pointer is used again after the list is closed: closing hides the popup's window but
    // keeps the object.
    TLogPopup* popup = pe->Popup();
    EXPECT_TRUE(IsWindowVisible(popup->Handle()));
    EXPECT_EQ(popup->Width(), pe->Width());  // a list is as wide as the edit
    RECT wr{};
    GetWindowRect(popup->Handle(), &wr);
    // Left and Top of the edit are relative to the form, so the form, not the edit, turns them
    // into screen coordinates.
    TPoint below = form->ClientToScreen(TPoint{pe->Left(), pe->Top() + pe->Height()});
    EXPECT_EQ(wr.Left, below.X);
    EXPECT_EQ(wr.Top, below.Y);
    EXPECT_EQ(popup->got, (std::vector<UINT>{PM_SHOWN}));
    // The focus stays in the edit while the list is open, so keys arrive at the edit first and it
    // decides which ones to pass on.
    EXPECT_TRUE(pe->Focused());
    // Up and Down go to the popup only; typing goes to the edit and is searched.
    Press(VK_DOWN);
    Press('Q', {VK_SHIFT});
    EXPECT_EQ(pe->Text(), "Q");
    EXPECT_EQ(popup->searched, "Q");
    // Enter closes, accepting the popup's value.
    Press(VK_RETURN);
    EXPECT_FALSE(pe->Dropped());
    EXPECT_FALSE(IsWindowVisible(popup->Handle()));
    EXPECT_EQ(pe->Text(), "picked");
    EXPECT_EQ(popup->got.back(), PM_CLOSED);
    EXPECT_EQ(accepted, (std::vector<std::string>{"picked"}));
    // Alt+Down opens, Esc closes without taking the value.
    pe->SetText("kept");
    Press(VK_DOWN, {VK_MENU});
    EXPECT_TRUE(pe->Dropped());
    Press(VK_ESCAPE);
    EXPECT_FALSE(pe->Dropped());
    // The popup offered "picked" this time too, but Esc must not take it.
    EXPECT_EQ(pe->Text(), "kept");
    // A click on the drop-down button of an open list closes it.
    ClickAt(pe, r.Left + 2, 3);
    EXPECT_TRUE(pe->Dropped());
    // If the press closed the list and the same click then opened it again, Dropped would still be
    // true here.
    ClickAt(pe, r.Left + 2, 3);
    EXPECT_FALSE(pe->Dropped());
}

// Opens and closes by direct calls, without mouse or keys. CloseUp(true) takes the popup's value:
// without a handler it becomes the text, and with OnSetListValue set it is handed to the handler.
TEST_F(TButtonEditTest, CloseUpListHandlerTakesTheValue) {
    auto* pe = Add<TPopupEdit>(form, "Edit3", 10, 60, 200, 22);
    pe->SetEditStyle({ebsPickList});
    pe->SetText("before");
    pe->HandleNeeded();
    Application->ProcessMessages();
    pe->DropDown();
    ASSERT_TRUE(pe->Dropped());
    pe->CloseUp(true);
    EXPECT_EQ(pe->Text(), "picked");
    pe->value = "";
    // The prefix is added by the handler alone, so finding it at the end proves that the handler
    // was called.
    pe->OnSetListValue = [&](const AnsiString& v) { pe->value = "set:" + v; };
    pe->DropDown();
    pe->CloseUp(true);
    EXPECT_EQ(pe->value, "set:");
}

TEST_F(TButtonEditTest, DropDownOpensAboveWhenItDoesNotFitBelow) {
    auto* pe = Add<TPopupEdit>(form, "Edit3", 10, 60, 200, 22);
    pe->SetEditStyle({ebsPickList});
    pe->HandleNeeded();
    // From the form's top to the end of the screen there are 150 pixels. The edit ends at least 60
    // + 22 = 82 below that top, which leaves 68 at most, too little for the popup's height of 80.
    form->SetTop(Screen->Height() - 150);
    Application->ProcessMessages();
    pe->DropDown();
    ASSERT_TRUE(pe->Dropped());
    RECT wr{};
    GetWindowRect(pe->PopupList()->Handle(), &wr);
    TPoint top = form->ClientToScreen(TPoint{pe->Left(), pe->Top()});
    // The bottom of a window rectangle is the first row outside it, so equal values mean that the
    // popup touches the edit without covering it.
    EXPECT_EQ(wr.Bottom, top.Y);
    pe->CloseUp(false);
}

// PlaceDropDown works on plain numbers, so layouts with several monitors can be tried on any
// machine. Downwards, 668 + 100 = 768 still fits, while 722 + 100 = 822 does not and gives 700 -
// 100 = 600. To the right, an edit starting on the primary monitor is held at 1024 - 200 = 824
// even if the desktop goes on to 2048; one starting at 1900 is held at 2048 - 200 = 1848.
TEST(DropDownPlacement, AtEachDesktopEdge) {
    struct Case {
        const char* name;
        TRect edit;
        TPoint size;
        // The desktop spans all monitors and may begin at negative coordinates, so the left limit
        // is its own left edge and not 0: -500 stays, while -1300 becomes -1280.
        TRect desktop, primary;
        int screenHeight;
        TPoint want;
    };
    const TRect one{0, 0, 1024, 768};
    const Case cases[] = {
        {"in the middle opens below", {100, 100, 300, 122}, {200, 100}, one, one, 768, {100, 122}},
        {"at the bottom opens above", {100, 700, 300, 722}, {200, 100}, one, one, 768, {100, 600}},
        {"just fits at the bottom", {100, 646, 300, 668}, {200, 100}, one, one, 768, {100, 668}},
        {"at the right edge moves left",
         {900, 100, 1100, 122},
         {200, 100},
         one,
         one,
         768,
         {824, 122}},
        {"left of the desktop moves right",
         {-50, 100, 150, 122},
         {200, 100},
         one,
         one,
         768,
         {0, 122}},
        {"a monitor left of the primary keeps negative places",
         {-500, 100, -300, 122},
         {200, 100},
         {-1280, 0, 1024, 768},
         one,
         768,
         {-500, 122}},
        {"left of a left monitor stops at the desktop",
         {-1300, 100, -1100, 122},
         {200, 100},
         {-1280, 0, 1024, 768},
         one,
         768,
         {-1280, 122}},
        {"on the primary it does not cross onto a right monitor",
         {950, 100, 1150, 122},
         {200, 100},
         {0, 0, 2048, 768},
         one,
         768,
         {824, 122}},
        {"on a right monitor it stays within the desktop",
         {1900, 100, 2100, 122},
         {200, 100},
         {0, 0, 2048, 768},
         one,
         768,
         {1848, 122}},
        {"a monitor above keeps its place",
         {100, -300, 300, -278},
         {200, 100},
         {0, -768, 1024, 768},
         one,
         768,
         {100, -278}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaceDropDown(c.edit, c.size, c.desktop, c.primary, c.screenHeight), c.want);
    }
}

// ---- hints ----

TEST_F(TButtonEditTest, PartHintsAfterTheHintPoll) {
    edit->SetEditStyle({ebsCheck, ebsPickList, ebsEllipsis, ebsUpDown});
    auto* hints = new TStringList();
    hints->Add("check");
    hints->Add("drop");
    hints->Add("dots");
    hints->Add("spin");
    edit->SetEditHints(hints);
    // The list is gone before the first hint is shown, so the edit has to manage with what it took
    // over in SetEditHints.
    delete hints;
    struct Case {
        const char* name;
        int part;  // ButtonRect part under the pointer
        int wantPart;
    };
    const Case cases[] = {
        {"check box", 0, 1}, {"drop-down", 1, 2}, {"ellipsis", 2, 3}, {"up-down", 3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRect r = edit->ButtonRect(c.part);
        MoveTo(edit->ClientToScreen(TPoint{r.Left + 3, 3}));
        if (c.part == 0) Wait(99);  // not yet
        Wait(100);
        // Hint parts are numbered one higher than the parts of ButtonRect, which leaves 0 free to
        // mean that no part has a hint.
        EXPECT_EQ(edit->LastHintPart(), c.wantPart);
        EXPECT_TRUE(edit->HintWindow()->Shown());
    }
    // Over the text, without a hint of its own and with a short text: nothing.
    MoveTo(edit->ClientToScreen(TPoint{40, 3}));
    Wait(100);
    EXPECT_EQ(edit->LastHintPart(), 0);
    EXPECT_FALSE(edit->HintWindow()->Shown());
    // Away from the edit the hint goes.
    MoveTo(edit->ClientToScreen(TPoint{edit->ButtonRect(2).Left + 2, 3}));
    Wait(100);
    EXPECT_TRUE(edit->HintWindow()->Shown());
    MoveTo({5, 5});
    Wait(100);
    EXPECT_FALSE(edit->HintWindow()->Shown());
}

TEST_F(TButtonEditTest, LongHintTextIsCut) {
    edit->SetEditStyle({ebsEllipsis});
    auto* hints = new TStringList();
    // Hints are taken by position, check box and drop-down first, so two entries must come before
    // the one for the ellipsis even though those parts are not shown.
    hints->Add("");
    hints->Add("");
    hints->Add(AnsiString(1500, 'h'));
    edit->SetEditHints(hints);
    delete hints;
    MoveTo(edit->ClientToScreen(TPoint{edit->ButtonRect(2).Left + 2, 3}));
    Wait(100);
    ASSERT_TRUE(edit->HintWindow()->Shown());
    const AnsiString t = edit->HintWindow()->Caption();
    // The first 1024 characters are kept, and the line break and dots come on top of them, which
    // makes a caption of 1031.
    EXPECT_EQ(t, AnsiString(1024, 'h') + "\r\n. . .");
}

}  // namespace

namespace {

// The text has to come through twice: from before the handle is asked for into the first window,
// and from that window into the one made after RecreateWnd.
TEST_F(TButtonEditTest, TextSetBeforeTheWindowSurvivesIt) {
    auto* e = Add<TButtonEdit>(form, "Edit4", 10, 80, 100, 22);
    e->SetEditStyle({ebsUpDown});
    e->SetText("42");
    e->HandleNeeded();
    EXPECT_EQ(e->Text(), "42");
    EXPECT_EQ(e->GetValue(), 42);
    e->RecreateWnd();
    e->HandleNeeded();
    EXPECT_EQ(e->Text(), "42");
}

}  // namespace

#include "platform/gui/GdiLog.h"

namespace {

// Whether the last paint of the edit drew Text.
bool PaintedText(TWinControl* c, const AnsiString& Text, COLORREF* Color = nullptr) {
    // Emptied first, so that only what this repaint draws can match.
    ClearDrawLog();
    c->Repaint();
    Application->ProcessMessages();
    for (const TDrawRecord& r : DrawLogOf(TDrawKind::Text))
        if (r.Text == Text) {
            // The colour is that of the first record with this text; if none matches, the caller's
            // variable is left as it was.
            if (Color) *Color = r.Color;
            return true;
        }
    return false;
}

TEST_F(TButtonEditTest, DefaultTextOnlyWhileEmptyAndUnfocused) {
    auto* other = Add<TButtonEdit>(form, "Edit2", 10, 50, 100, 22);
    edit->SetDefaultText("type here");
    other->SetFocus();
    Application->ProcessMessages();
    COLORREF color = 0;
    EXPECT_TRUE(PaintedText(edit, "type here", &color));
    // The log holds real RGB values, so the system colour has to be converted before the two can
    // be compared.
    EXPECT_EQ(color, ColorToRGB(clBtnShadow));
    // Each condition is tried by itself: here the edit is still empty but has the focus, and below
    // it has lost the focus but holds a text.
    edit->SetFocus();
    Application->ProcessMessages();
    EXPECT_FALSE(PaintedText(edit, "type here"));
    other->SetFocus();
    edit->SetText("x");
    Application->ProcessMessages();
    EXPECT_FALSE(PaintedText(edit, "type here"));
}

}  // namespace

#include "platform/classes/TypInfo.h"

namespace {

// Properties are reached by name, with sets written as member names joined by commas. A value set
// this way still passes the lower bound: 3 comes back as 7.
TEST_F(TButtonEditTest, PublishedPropertiesByName) {
    EXPECT_EQ(VarToStr(GetPropValue(edit, "Options")), "eoValidate,eoSelectAll,eoSelectPart");
    EXPECT_EQ(VarToStr(GetPropValue(edit, "DropDownRows")), "7");
    SetPropValue(edit, "EditStyle", Variant(AnsiString("ebsEllipsis,ebsUpDown")));
    EXPECT_EQ(edit->EditStyle(), (TEditorButtonStyles{ebsEllipsis, ebsUpDown}));
    SetPropValue(edit, "ButtonWidth", Variant(3));
    EXPECT_EQ(edit->ButtonWidth(), 7);
    SetPropValue(edit, "DefaultText", Variant(AnsiString("hint")));
    EXPECT_EQ(edit->DefaultText(), "hint");
    SetPropValue(edit, "DropDownRows", Variant(12));
    EXPECT_EQ(edit->GetDropDownRows(), 12);
}

}  // namespace
