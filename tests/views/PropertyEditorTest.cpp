// The property grid's in-place editor: what a row gives it, committing typed text by keys,
// the mouse and leaving the grid, pick lists and check lists through the edit list, check
// rows, the up-down button, the caret, and the editor following scrolls and sizing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/UiFixture.h"
#include "platform/gui/EditCtrls.h"
#include "platform/gui/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "views/Design.h"

namespace {

using namespace UiInput;

// A shown form with the grid (rows 20 pixels high, split at 100) and an edit beside it.
struct EditorGrid : TUiFixture {
    // Make replaces form, grid and other together. Tests that loop over cases delete the form at
    // the end of a pass, so treat all three pointers as stale until the next Make.
    TForm* form = nullptr;
    TObjectInspector* grid = nullptr;
    TEdit* other = nullptr;
    // Holds "set <row>" and "select <row>" in the order the grid raised them. Start empties it, so
    // a test sees only what follows its own setup.
    std::vector<std::string> log;
    // Messages of exceptions that reached the application's handler. Start does not clear this
    // list, so a looping test that expects errors has to empty it itself.
    std::vector<std::string> errors;

    // Rows are named r0, r1 and so on, with the values v0, v1 and so on. With 20-pixel rows and
    // the split at 100, an unscrolled click at (150, 30) hits the value of row 1 and one at (30,
    // 50) the name of row 2; the mouse tests rely on this.
    void Make(int Rows, TObjInspOptions Options = {}, int Height = 300) {
        form = NewForm(10, 10, 500, 500, true);
        grid = AddControl<TObjectInspector>(form, "Grid", 0, 0, 200, Height);
        grid->SetOptions(Options);
        other = AddControl<TEdit>(form, "Other", 300, 0, 80, 20);
        for (int i = 0; i < Rows; ++i) grid->AddProp("r" + IntToStr(i), "v" + IntToStr(i));
        grid->SetPropHeight(20);
        grid->SetSplitSize(100);
        grid->OnSetProperty = [this](TObject*, TProperty* p) { log.push_back("set " + p->Name()); };
        grid->OnSelectProperty = [this](TObject*, TProperty* p) {
            log.push_back("select " + p->Name());
        };
        // An exception thrown while a message is handled ends up here rather than in the test
        // body, so refused commits are checked through errors, not with a try block. The lambda
        // keeps this, which is why TearDown has to remove it.
        Application->OnException = [this](TObject*, const Exception& E) {
            errors.push_back(E.Message());
        };
    }
    // Selects Index with the focus in the editor and forgets the events so far.
    void Start(Integer Index) {
        // Set the row up before calling this, so that the editor takes the row's styles, mask and
        // value on selection. The order matters: window and layout first, then the row, then the
        // focus. The log is cleared last, after pending messages have run, so the selection made
        // here never shows up in a test's events.
        grid->HandleNeeded();
        grid->UpdateLayOut();
        grid->SetPropIndex(Index);
        grid->SetFocus();
        Application->ProcessMessages();
        log.clear();
    }
    // The handler refers to this fixture, so it is dropped before the base class tears down.
    // Application may already be null by then.
    void TearDown() override {
        if (Application) Application->OnException = nullptr;
        TUiFixture::TearDown();
    }
    // Asks the grid for its editor on every call instead of keeping a pointer, so it stays right
    // after a new Make.
    TCustomButtonEdit* E() const { return grid->Editor(); }
    // The index counts hidden rows too, as PropIndex does: hiding row 1 does not renumber row 3.
    TProperty* Row(Integer i) const { return grid->Properties()->Items(i); }
    // Joins the entries with commas, so one comparison such as "set r0,select r1" checks which
    // events came, how many and in what order. An empty string means that nothing was raised.
    std::string Log() const {
        std::string s;
        for (const std::string& l : log) s += (s.empty() ? "" : ",") + l;
        return s;
    }
};

// Three different things make the editor read-only, with different side effects. A locked row or a
// read-only grid strips the buttons down to the check box, while a read-only row keeps them. All
// three switch to the row's colour unless, as the last case shows for a read-only row,
// ioPersistEditorColor is set.
TEST_F(EditorGrid, RowConfiguresTheEditor) {
    struct TCase {
        const char* name;
        bool locked, rowReadOnly, gridReadOnly, persistColor;
        bool readOnly;     // the editor's
        bool editorColor;  // EditorColor (else the row's colour)
        bool buttons;      // the pick-list, ellipsis and up-down styles stay
    } cases[] = {
        {"editable row", false, false, false, false, false, true, true},
        {"locked row", true, false, false, false, true, false, false},
        {"grid read-only", false, false, true, false, true, false, false},
        {"read-only row", false, true, false, false, true, false, true},
        {"read-only row, persistent colour", false, true, false, true, true, true, true},
    };
    for (const TCase& c : cases) {
        Make(2, c.persistColor ? TObjInspOptions{ioPersistEditorColor} : TObjInspOptions{});
        grid->SetEditorColor(clYellow);
        grid->SetReadOnly(c.gridReadOnly);
        TProperty* r = Row(1);
        // The row's colour differs from the grid's EditorColor, so the colour check below tells
        // which of the two won.
        r->SetColor(clAqua);
        r->SetEditStyle({ebsCheck, ebsEllipsis, ebsUpDown});
        r->SetEditMask("00;0;_");
        r->SetPasswordChar('*');
        r->SetMaxTextLength(5);
        r->SetDropDownRows(3);
        r->SetValueStyle({fsBold});
        r->SetEditOptions({eoUpCase});
        r->SetReadOnly(c.rowReadOnly);
        if (c.locked) r->SetOptions({poLocked});
        Start(1);
        EXPECT_EQ(E()->ReadOnly(), c.readOnly) << c.name;
        EXPECT_EQ(E()->Color(), c.editorColor ? clYellow : clAqua) << c.name;
        // ebsCheck is in both sets: the check box survives even where the other buttons are taken
        // away.
        const TEditorButtonStyles all{ebsCheck, ebsEllipsis, ebsUpDown}, checkOnly{ebsCheck};
        EXPECT_EQ(E()->EditStyle(), c.buttons ? all : checkOnly) << c.name;
        EXPECT_EQ(E()->EditMask(), "00;0;_") << c.name;
        EXPECT_EQ(E()->PasswordChar(), '*') << c.name;
        EXPECT_EQ(E()->MaxLength(), 5) << c.name;
        EXPECT_EQ(E()->DropDownRows(), 3) << c.name;
        EXPECT_EQ(E()->Font()->Style(), TFontStyles{fsBold}) << c.name;
        // The row's options reach an editor the user may change.
        EXPECT_EQ(E()->Options().Contains(eoUpCase), !c.locked && !c.gridReadOnly) << c.name;
        delete form;
    }
}

// Each case replaces the whole text of row 0 and presses one key. A commit needs a real change:
// typing "v0" over "v0" raises nothing. Up on the first row has nowhere to go, so "x" stays in the
// editor uncommitted, whereas Down stores the text before it selects row 1.
TEST_F(EditorGrid, KeysCommitOrReload) {
    struct TCase {
        const char* name;
        const char* mask;  // of row 0 (value "12" then)
        bool readOnly;
        bool integer;  // poCheckType with ptInteger
        const char* typed;
        Word key;
        const char* value;  // row 0's stored value afterwards
        Integer index;
        const char* editor;  // the editor's text afterwards
        const char* events;
    } cases[] = {
        {"enter commits", "", false, false, "abc", VK_RETURN, "abc", 0, "abc", "set r0"},
        {"down commits, then selects", "", false, false, "abc", VK_DOWN, "abc", 1, "v1",
         "set r0,select r1"},
        {"esc without a mask commits", "", false, false, "abc", VK_ESCAPE, "abc", 0, "abc",
         "set r0"},
        {"esc with a mask reloads", "00;0;_", false, false, "34", VK_ESCAPE, "12", 0, "12", ""},
        {"enter with a mask commits", "00;0;_", false, false, "34", VK_RETURN, "34", 0, "34",
         "set r0"},
        {"the same text is no edit", "", false, false, "v0", VK_RETURN, "v0", 0, "v0", ""},
        {"read-only row takes nothing", "", true, false, "abc", VK_RETURN, "v0", 0, "v0", ""},
        {"letters refused by an integer row", "", false, true, "1a2", VK_RETURN, "12", 0, "12",
         "set r0"},
        {"up on the first row keeps the typing", "", false, false, "x", VK_UP, "v0", 0, "x", ""},
    };
    for (const TCase& c : cases) {
        Make(3);
        TProperty* r = Row(0);
        // The default "v0" does not fit a two-digit mask, so masked cases start from "12". That is
        // also the text Esc has to bring back.
        if (*c.mask) {
            r->SetEditMask(c.mask);
            r->SetValue("12");
        }
        r->SetReadOnly(c.readOnly);
        if (c.integer) {
            // The row still holds "v0" here; only typing is filtered. Of "1a2" the letter is
            // dropped as it is typed, leaving "12" for Enter to store.
            r->SetOptions({poCheckType});
            r->SetValueType(ptInteger);
        }
        Start(0);
        ASSERT_TRUE(E()->Focused()) << c.name;
        // Makes the typed text replace the old value instead of being inserted into it.
        E()->SelectAll();
        Type(c.typed);
        Press(c.key);
        EXPECT_EQ(r->StoredValue(), c.value) << c.name;
        EXPECT_EQ(grid->PropIndex(), c.index) << c.name;
        EXPECT_EQ(E()->Text(), c.editor) << c.name;
        EXPECT_EQ(Log(), c.events) << c.name;
        EXPECT_TRUE(errors.empty()) << c.name;
        delete form;
    }
}

TEST_F(EditorGrid, TextNotFittingTheMaskKeepsTheRow) {
    Make(3);
    Row(0)->SetEditMask("00;0;_");
    Row(0)->SetValue("12");
    Start(0);
    // The mask demands two digits, so a single one leaves the text incomplete and the commit that
    // Down starts must fail.
    Type("1");
    Press(VK_DOWN);
    // One key press gives exactly one error. The commit runs before the selection moves, so its
    // exception also stops the move and row 0 keeps "12".
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "Введенное значение не соответствует требуемой маске. Нажмите Esc для "
              "отмены изменений"_a);
    EXPECT_EQ(grid->PropIndex(), 0);
    EXPECT_EQ(Row(0)->StoredValue(), "12");
    EXPECT_TRUE(IsWindowVisible(E()->Handle()));
    EXPECT_TRUE(E()->Focused());
    // Esc abandons the typing; then the move goes through.
    Press(VK_ESCAPE);
    Press(VK_DOWN);
    EXPECT_EQ(grid->PropIndex(), 1);
    // There is no "set r0": Esc put "12" back, so the second Down found nothing to commit.
    EXPECT_EQ(Log(), "select r1");
}

// Any click in the grid outside the editor first commits the typing, then selects the row that was
// hit. Clicking the name of the current row therefore gives "set r0" without a select. Coordinates
// of the last case are relative to the editor, the others to the grid.
TEST_F(EditorGrid, MouseCommitsAndSelects) {
    struct TCase {
        const char* name;
        bool inEditor;  // the click goes to the editor (else to the grid)
        int x, y;
        const char* value;  // row 0's stored value afterwards
        Integer index;
        const char* events;
    } cases[] = {
        {"value of another row", false, 150, 30, "abc", 1, "set r0,select r1"},
        {"name of another row", false, 30, 50, "abc", 2, "set r0,select r2"},
        {"name of the current row", false, 30, 10, "abc", 0, "set r0"},
        // The editor places its caret: the row neither commits nor selects again.
        {"inside the editor", true, 10, 8, "v0", 0, ""},
    };
    for (const TCase& c : cases) {
        Make(3);
        Start(0);
        // Typing replaces "v0" without a SelectAll, because the editor's text is already selected
        // when the row is entered this way.
        Type("abc");
        ClickAt(c.inEditor ? static_cast<TControl*>(E()) : grid, c.x, c.y);
        EXPECT_EQ(Row(0)->StoredValue(), c.value) << c.name;
        EXPECT_EQ(grid->PropIndex(), c.index) << c.name;
        EXPECT_EQ(Log(), c.events) << c.name;
        EXPECT_TRUE(E()->Focused()) << c.name;
        // A click on the grid leaves the text fully selected, ready to be typed over; a click in
        // the text sets the caret and drops the selection.
        EXPECT_EQ(E()->AllSelected(), !c.inEditor) << c.name;
        delete form;
    }
}

TEST_F(EditorGrid, DoubleClickOnAnotherRowReachesTheEditor) {
    for (bool dblEdit : {false, true}) {
        Make(3, dblEdit ? TObjInspOptions{ioDblEdit} : TObjInspOptions{});
        Start(0);
        std::vector<std::string> clicked;
        // The handler holds a reference to the local vector, so the form is deleted before the
        // pass ends and the vector goes away.
        grid->OnEditButtonClick = [&](TObject*, TProperty* p) { clicked.push_back(p->Name()); };
        // The first click selects row 1 and moves the editor under the pointer; the second
        // lands in the editor, which completes the double click from the grid's click.
        DoubleClickAt(grid, 150, 30);
        EXPECT_EQ(grid->PropIndex(), 1);
        // Row 1 is selected either way. Only ioDblEdit turns the double click into an edit button
        // click, and it is reported once, for the new row.
        EXPECT_EQ(clicked, dblEdit ? std::vector<std::string>{"r1"} : std::vector<std::string>{})
            << dblEdit;
        delete form;
    }
}

TEST_F(EditorGrid, LeavingTheGridCommits) {
    // Without ioLeaveEdit the move to the other control stores "abc" at once. With the option the
    // value stays "v0" and the typing waits in the editor.
    for (bool leaveEdit : {false, true}) {
        Make(2, leaveEdit ? TObjInspOptions{ioLeaveEdit} : TObjInspOptions{});
        Start(0);
        Type("abc");
        other->SetFocus();
        Application->ProcessMessages();
        EXPECT_TRUE(other->Focused()) << leaveEdit;
        EXPECT_EQ(Row(0)->StoredValue(), leaveEdit ? "v0" : "abc") << leaveEdit;
        // Kept, the typing is committed by the next Enter.
        grid->SetFocus();
        Application->ProcessMessages();
        Press(VK_RETURN);
        EXPECT_EQ(Row(0)->StoredValue(), "abc") << leaveEdit;
        // Just one event in both passes: where leaving has already stored the text, the later
        // Enter sees no change and does not report it again.
        EXPECT_EQ(Log(), "set r0") << leaveEdit;
        delete form;
    }
}

TEST_F(EditorGrid, RefusedCommitKeepsTheFocusInTheEditor) {
    const std::string maskError =
        "Введенное значение не соответствует требуемой маске. Нажмите Esc для отмены изменений"_a;
    struct TCase {
        const char* name;
        bool masked;  // a mask the typing leaves incomplete; else a handler refusing it
        const char* typed;
        std::string error;
    } cases[] = {
        {"the row's handler refuses", false, "bad", "refused"},
        {"the mask is not filled", true, "1", maskError},
    };
    for (const TCase& c : cases) {
        Make(2);
        if (c.masked) {
            Row(0)->SetEditMask("00;0;_");
            Row(0)->SetValue("12");
        }
        // Installed in both cases but only "bad" makes it throw; the masked case fails on its mask
        // instead. It comes after SetValue, so the setup does not pass through it.
        Row(0)->OnSetValue = [](TProperty*, AnsiString& Text) {
            if (Text == "bad") throw Exception("refused");
        };
        const AnsiString before = Row(0)->StoredValue();
        Start(0);
        E()->SelectAll();
        Type(c.typed);
        // Moving the focus starts the commit. When that throws, the focus has to return to the
        // editor so the user can correct the text.
        other->SetFocus();
        Application->ProcessMessages();
        // The form may try the move twice (its active control, then the window focus).
        ASSERT_FALSE(errors.empty()) << c.name;
        for (const std::string& e : errors) EXPECT_EQ(e, c.error) << c.name;
        EXPECT_TRUE(E()->Focused()) << c.name;
        EXPECT_EQ(Row(0)->StoredValue(), before) << c.name;
        // Start clears only the log, so messages left here would be compared with the next case's
        // error.
        errors.clear();
        delete form;
    }
}

TEST_F(EditorGrid, CheckRowsByKeysAndMouse) {
    struct TCase {
        const char* name;
        TPropOptions options;
        TObjInspOptions gridOptions;
        TMultiCheckState state;
        const char* events;
    } cases[] = {
        {"toggles", {}, {}, mcsChecked, ""},
        {"raises OnSetProperty with the option", {}, {ioSetPropOnCheck}, mcsChecked, "set r0"},
        {"locked row stays", {poLocked}, {ioSetPropOnCheck}, mcsUnchecked, ""},
    };
    // Runs the whole table once with keys and once with the mouse, as both must give the same
    // state and the same events.
    for (bool byMouse : {false, true})
        for (const TCase& c : cases) {
            const std::string name = std::string(c.name) + (byMouse ? " (mouse)" : " (keys)");
            Make(2, c.gridOptions);
            Row(0)->SetEditStyle({ebsCheck});
            Row(0)->SetOptions(c.options);
            Start(0);
            // Ctrl+Space is the keyboard's way to toggle. The click lands on the check box, 8
            // pixels from the editor's left edge and half way down.
            if (byMouse)
                ClickAt(E(), 8, E()->ClientHeight() / 2);
            else
                Press(VK_SPACE, {VK_CONTROL});
            // One toggle: the editor's own, never again by the grid under it.
            EXPECT_EQ(Row(0)->StoredCheckState(), c.state) << name;
            EXPECT_EQ(E()->GetCheckState(), c.state) << name;
            EXPECT_EQ(Log(), c.events) << name;
            delete form;
        }
}

// The right button clears the state instead of toggling it: a row at mcsBullet ends at
// mcsUnchecked, and the result is stored in the row, not just shown in the editor.
TEST_F(EditorGrid, RightClickInTheEditorsCheckBoxResets) {
    Make(2);
    Row(0)->SetEditStyle({ebsCheck});
    Row(0)->SetMultiCheckSet({mcsUnchecked, mcsChecked, mcsBullet});
    Row(0)->SetCheckState(mcsBullet);
    Start(0);
    ClickAt(E(), 8, E()->ClientHeight() / 2, mbRight);
    EXPECT_EQ(Row(0)->StoredCheckState(), mcsUnchecked);
}

// The list opens on the row's value "b", so one Down reaches "c". Enter stores the current item
// and Esc drops the choice. Enter without moving picks "b" again, which equals the stored value
// and raises no event.
TEST_F(EditorGrid, PickListThroughTheEditList) {
    struct TCase {
        const char* name;
        std::vector<Word> keys;  // after Alt+Down
        const char* value;
        const char* events;
    } cases[] = {
        {"down and enter take the next item", {VK_DOWN, VK_RETURN}, "c", "set r0"},
        {"esc keeps the value", {VK_DOWN, VK_ESCAPE}, "b", ""},
        {"enter on the current item is no edit", {VK_RETURN}, "b", ""},
    };
    for (const TCase& c : cases) {
        Make(2);
        TProperty* r = Row(0);
        for (const char* s : {"a", "b", "c"}) r->PickList()->Add(s);
        r->SetEditStyle({ebsPickList});
        r->SetValue("b");
        Start(0);
        // Alt is needed: Down alone would select the next row, as KeysCommitOrReload shows.
        Press(VK_DOWN, {VK_MENU});
        ASSERT_TRUE(E()->Dropped()) << c.name;
        for (Word k : c.keys) Press(k);
        EXPECT_FALSE(E()->Dropped()) << c.name;
        EXPECT_EQ(r->StoredValue(), c.value) << c.name;
        EXPECT_EQ(E()->Text(), c.value) << c.name;
        EXPECT_EQ(Log(), c.events) << c.name;
        delete form;
    }
}

TEST_F(EditorGrid, EditedDropDownListBecomesThePickList) {
    Make(2);
    TProperty* r = Row(0);
    for (const char* s : {"a", "b"}) r->PickList()->Add(s);
    // ebsEditList is what lets the user change the items themselves inside the open list, not just
    // choose one.
    r->SetEditStyle({ebsPickList, ebsEditList});
    r->SetValue("b");
    Start(0);
    Press(VK_DOWN, {VK_MENU});
    ASSERT_TRUE(E()->Dropped());
    Press(VK_F2);  // edit the current item, "b", in the list
    Type("z");
    // The first Enter only ends the editing of the item and leaves the list open; it takes a
    // second one to close it.
    Press(VK_RETURN);
    Press(VK_RETURN);  // close the list taking its current item
    EXPECT_FALSE(E()->Dropped());
    // The edited text replaces "b" in the row's own pick list, so the count stays at 2. The new
    // item also becomes the value, with a single event for both changes.
    ASSERT_EQ(r->PickList()->Count(), 2);
    EXPECT_EQ(r->PickList()->Get(1), "z");
    EXPECT_EQ(r->StoredValue(), "z");
    EXPECT_EQ(Log(), "set r0");
}

// The value is the checked items joined with commas: "b" checks one item, and checking "c" as well
// makes it "b,c". Each check is stored while the list is still open.
TEST_F(EditorGrid, CheckListNamesTheCheckedItems) {
    Make(2);
    TProperty* r = Row(0);
    for (const char* s : {"a", "b", "c"}) r->PickList()->Add(s);
    r->SetEditStyle({ebsPickList, ebsCheckList});
    r->SetValue("b");
    Start(0);
    Press(VK_DOWN, {VK_MENU});
    ASSERT_TRUE(E()->Dropped());
    // Dropping down checks the items the value names.
    EXPECT_EQ(GetObjCheckState(E()->PickList(), 0), mcsUnchecked);
    EXPECT_EQ(GetObjCheckState(E()->PickList(), 1), mcsChecked);
    auto* list = dynamic_cast<TCustomEditList*>(E()->PopupList());
    ASSERT_NE(list, nullptr);
    // Goes straight to "c", so the Space that follows acts on that item and not on "b", which is
    // already checked.
    list->SetItemIndex(2);
    Press(VK_SPACE);
    EXPECT_EQ(r->StoredValue(), "b,c");
    EXPECT_EQ(Log(), "set r0");  // a list check always reports
    // Unlike in a plain pick list, Esc undoes nothing here: the check was stored when it was made,
    // and closing the list leaves it alone.
    Press(VK_ESCAPE);
    EXPECT_EQ(r->StoredValue(), "b,c");
    // The space checked the item; it was not typed into the text, so Enter stores nothing new.
    EXPECT_EQ(E()->Text(), "b,c");
    Press(VK_RETURN);
    EXPECT_EQ(r->StoredValue(), "b,c");
}

// From "5" the upper half gives "6" and the lower "4", stored at once and reported as a set. A
// handler on the row takes over completely: the value stays "5" and the grid raises no event.
TEST_F(EditorGrid, UpDownButtonStepsTheValue) {
    struct TCase {
        const char* name;
        bool upper;    // the upper half of the button
        bool handler;  // the row handles the click itself
        const char* value;
        const char* events;
        const char* handled;
    } cases[] = {
        {"up", true, false, "6", "set r0", ""},
        {"down", false, false, "4", "set r0", ""},
        {"the row's handler instead", true, true, "5", "", "up"},
    };
    for (const TCase& c : cases) {
        Make(2);
        TProperty* r = Row(0);
        r->SetEditStyle({ebsUpDown});
        r->SetValue("5");
        std::string handled;
        if (c.handler)
            r->OnUpDownButtonClick = [&](TObject*, bool Upping) { handled = Upping ? "up" : "dn"; };
        Start(0);
        // Index 3 is the up-down button; the ellipsis test uses 2 for its own button.
        const TRect b = E()->ButtonRect(3);
        ClickAt(E(), b.Left + 2, c.upper ? 1 : b.Bottom - 2);
        EXPECT_EQ(r->StoredValue(), c.value) << c.name;
        EXPECT_EQ(E()->Text(), c.value) << c.name;
        // The step is already stored, so it must not be left in the editor looking like typing
        // still to be committed.
        EXPECT_FALSE(E()->Modified()) << c.name;
        EXPECT_EQ(Log(), c.events) << c.name;
        EXPECT_EQ(handled, c.handled) << c.name;
        delete form;
    }
}

TEST_F(EditorGrid, CaretHiddenOnReadOnlyRows) {
    Make(3);
    // Only the middle row is read-only, so walking down takes the caret from shown to hidden and
    // back. The last step proves that hiding it is undone on the next editable row.
    Row(1)->SetReadOnly(true);
    Start(0);
    auto blinking = [] {
        GUITHREADINFO info;
        GetGUIThreadInfo(0, &info);
        return (info.flags & GUI_CARETBLINKING) != 0;
    };
    EXPECT_TRUE(blinking());
    Press(VK_DOWN);
    ASSERT_EQ(grid->PropIndex(), 1);
    EXPECT_FALSE(blinking());
    Press(VK_DOWN);
    ASSERT_EQ(grid->PropIndex(), 2);
    EXPECT_TRUE(blinking());
}

TEST_F(EditorGrid, EditorFollowsScrollsAndSizing) {
    // Thirty rows of 20 pixels need 600, far more than the grid's height of 204, so the scroll
    // steps really move the rows.
    Make(30, {}, 204);
    Start(3);
    // Asks the grid afresh for the expected bounds at every step, so the check also holds while
    // the row is scrolled out of view. IsWindowVisible looks at the visible style of the window
    // and its parents, not at whether it is clipped.
    auto atRow = [&](const char* step) {
        const TRect want = grid->GetEditBounds();
        EXPECT_EQ(E()->BoundsRect(), want) << step;
        EXPECT_EQ(want.Left, grid->SplitSize()) << step;
        EXPECT_TRUE(IsWindowVisible(E()->Handle())) << step;
    };
    atRow("selected");
    struct TStep {
        const char* name;
        std::function<void()> act;
    } steps[] = {
        {"a line down", [&] { SendMessage(grid->Handle(), WM_VSCROLL, SB_LINEDOWN, 0); }},
        {"the wheel", [&] { SendMessage(grid->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0); }},
        {"to the bottom", [&] { SendMessage(grid->Handle(), WM_VSCROLL, SB_BOTTOM, 0); }},
        {"back to the top", [&] { SendMessage(grid->Handle(), WM_VSCROLL, SB_TOP, 0); }},
        {"split moved", [&] { grid->SetSplitSize(120); }},
        {"grid wider", [&] { grid->SetWidth(260); }},
        {"taller rows", [&] { grid->SetPropHeight(24); }},
        {"a row above hidden", [&] { Row(1)->SetVisible(false); }},
        {"next row by key", [&] { Press(VK_DOWN); }},
    };
    // The steps build on each other on one grid: the split of 120 and the row height of 24 set
    // midway still apply in the checks after the loop.
    for (const TStep& s : steps) {
        s.act();
        Application->ProcessMessages();
        atRow(s.name);
    }
    // Scrolling, sizing and hiding row 1 leave row 3 selected; only the final Down moves on, to 4.
    EXPECT_EQ(grid->PropIndex(), 4);
    EXPECT_EQ(E()->Width(), grid->ClientWidth() - 120);
    // The editor is one pixel lower than its row.
    EXPECT_EQ(E()->Height(), 24 - 1);
}

TEST_F(EditorGrid, EditorHiddenWithoutViewableRows) {
    Make(2);
    Start(0);
    Row(0)->SetVisible(false);
    Row(1)->SetVisible(false);
    Application->ProcessMessages();
    EXPECT_FALSE(E()->Visible());
    EXPECT_FALSE(IsWindowVisible(E()->Handle()));
    // Showing a row again is enough to bring the editor back. The selection goes to row 1, the
    // only viewable one, and the editor loads its text without a call to SetPropIndex.
    Row(1)->SetVisible(true);
    Application->ProcessMessages();
    EXPECT_TRUE(IsWindowVisible(E()->Handle()));
    EXPECT_EQ(grid->PropIndex(), 1);
    EXPECT_EQ(E()->Text(), "v1");
}

TEST_F(EditorGrid, DoubleBufferedPaintCopiesTheEditorIn) {
    Make(2);
    Start(0);
    // Drops what was drawn during the setup, so that only blits made by the Repaint below are
    // searched.
    ClearDrawLog();
    grid->Repaint();
    const TRect r = grid->GetEditBounds();
    bool copied = false;
    // One blit to the grid's window covering exactly the editor's bounds is enough; other blits
    // may be in the log as well.
    for (const TDrawRecord& d : UiDrawLog::Of(TDrawKind::Blit, grid->Handle()))
        if (TRect(d.Rect) == r) copied = true;
    EXPECT_TRUE(copied);
}

// The row's own handler comes first and the grid's is the fallback, except that a locked row goes
// to the grid even when it has a handler. In the text, a double click counts as the button only
// with ioDblEdit.
TEST_F(EditorGrid, EllipsisGoesToTheRowOrElseTheGrid) {
    struct TCase {
        const char* name;
        bool rowHandler;
        bool locked;
        TObjInspOptions options;
        bool doubleClick;  // a double click in the text instead of the button
        const char* heard;
    } cases[] = {
        {"the row's handler", true, false, {}, false, "row"},
        {"the grid's without one", false, false, {}, false, "grid r0"},
        // A locked row's editor has no button: a double click stands in for it.
        {"the grid's for a locked row", true, true, {ioDblEdit}, true, "grid r0"},
        {"a double click with the option", true, false, {ioDblEdit}, true, "row"},
        {"a double click without it", true, false, {}, true, ""},
    };
    for (const TCase& c : cases) {
        Make(2, c.options);
        TProperty* r = Row(0);
        r->SetEditStyle({ebsEllipsis});
        if (c.locked) r->SetOptions({poLocked});
        std::string heard;
        // Stays -1 unless the row's handler runs, which is why it is checked only when that
        // handler was heard.
        Integer depth = -1;
        if (c.rowHandler)
            r->OnEditButtonClick = [&](TObject*) {
                heard += "row";
                depth = grid->UserEditDepth();
            };
        // Both handlers append to heard, so calling both for one click would show up as a longer
        // string.
        grid->OnEditButtonClick = [&](TObject*, TProperty* p) { heard += "grid " + p->Name(); };
        Start(0);
        if (c.doubleClick) {
            // This point lies in the text, away from the button, so only the double click can
            // raise the event.
            DoubleClickAt(E(), 5, 5);
        } else {
            const TRect b = E()->ButtonRect(2);
            ClickAt(E(), b.Left + 2, b.Top + 2);
        }
        EXPECT_EQ(heard, c.heard) << c.name;
        if (heard == "row") {
            EXPECT_EQ(depth, 1) << c.name;  // a user edit
        }
        delete form;
    }
}

TEST_F(EditorGrid, TypingIsReportedToTheRowNotLoading) {
    Make(2);
    int editing = 0;
    // Set on row 1, which is not selected yet, so that loading its text on arrival would be
    // counted if it were reported.
    Row(1)->OnEditing = [&](TObject*) { ++editing; };
    Start(0);
    Press(VK_DOWN);  // loads row 1's text into the editor
    EXPECT_EQ(editing, 0);
    Type("ab");
    // One report for each character typed.
    EXPECT_EQ(editing, 2);
}

TEST_F(EditorGrid, FontReachesTheEditorAndSizesItsButtons) {
    Make(2);
    Start(0);
    // On Windows a negative font height gives the character height without the internal leading.
    // At 24 the text no longer fits the 20-pixel rows set by Make, so the rows have to grow, and
    // the button width and editor height follow them.
    grid->Font()->SetHeight(-24);
    Application->ProcessMessages();
    EXPECT_EQ(E()->Font()->Height(), -24);
    EXPECT_GT(grid->PropHeight(), 20);
    EXPECT_EQ(E()->ButtonWidth(), grid->PropHeight());
    EXPECT_EQ(E()->Height(), grid->PropHeight() - 1);
}

// Finds the hint window among the components the grid owns, or returns null if there is none.
THintWindow* GridHint(TObjectInspector* Grid) {
    for (Integer i = 0; i < Grid->ComponentCount(); ++i)
        if (auto* h = As<THintWindow>(Grid->Components(i))) return h;
    return nullptr;
}

TEST_F(EditorGrid, NoHintWhileTheDropDownIsOpen) {
    for (bool dropped : {false, true}) {
        Make(0);
        TProperty* r = grid->AddProp("pick", "a");
        r->PickList()->Add("a");
        r->PickList()->Add("b");
        r->SetEditStyle({ebsPickList});
        // Eighty letters cannot fit the 100-pixel name column, so this name is cut off and calls
        // for a hint. It is row 1, at y 20 to 39, which is where the pointer goes below.
        grid->AddProp(std::string(80, 'n'), "v");
        grid->SetPropHeight(20);
        Start(0);
        if (dropped) Press(VK_DOWN, {VK_MENU});
        ASSERT_EQ(E()->Dropped(), dropped);
        SetActiveWindow(form->Handle());
        MoveTo(grid->ClientToScreen(TPoint{10, 30}));  // over the wide name
        AdvanceTestClock(100);
        Application->ProcessMessages();
        // The hint window exists in both passes; an open list only keeps it from being shown.
        ASSERT_NE(GridHint(grid), nullptr);
        EXPECT_EQ(GridHint(grid)->Shown(), !dropped) << dropped;
        delete form;
    }
}

}  // namespace
