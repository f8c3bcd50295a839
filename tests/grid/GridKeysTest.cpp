// The grid's keyboard over a shown grid on a static set of five records: one table of
// (state before, key with its shift state, state after), the keys the in-place editor hands
// back to the grid, the numbered bookmarks by Ctrl+digits, and what the wheel and the scroll
// bar messages do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/GridEditor.h"
#include "grid/GridFixture.h"
#include "platform/os/MessageLoop.h"

namespace {

struct GridKeys : TGridFixture {
    std::vector<TGridNotifyFlag> notes;
    void SetUp() override {
        TGridFixture::SetUp();
        Open(5);
        Attach();
        grid->SetFocus();
        Pump();
        grid->OnNotify = [this](TCustomCoolGrid*, TGridNotifyFlag F) { notes.push_back(F); };
    }
    Integer N() { return ds->FieldByName("N")->AsInteger(); }
    // Goes to record N (1..5) and column Col, browsing.
    void Place(Integer Rec, Integer Col) {
        if (ds->State() != dsBrowse) ds->Cancel();
        ds->First();
        ds->MoveBy(Rec - 1);
        Pump();
        grid->MoveColRow(Col, grid->CurrentRow(), false);
        ASSERT_EQ(N(), Rec);
        ASSERT_EQ(grid->SelectedIndex(), Col);
        notes.clear();
    }
    bool Noted(TGridNotifyFlag F) {
        for (TGridNotifyFlag n : notes)
            if (n == F) return true;
        return false;
    }
};

struct KeyCase {
    const char* Name;
    Integer Rec, Col;  // before
    Word Key;
    std::vector<Word> Mods;
    Integer RecAfter, ColAfter;  // after; RecAfter 0: the appended record
    TDataSetState State;
    bool Editing;
    Integer Records;  // RecordCount after
};

TEST_F(GridKeys, KeyTable) {
    const KeyCase cases[] = {
        {"Down", 1, 0, VK_DOWN, {}, 2, 0, dsBrowse, false, 5},
        {"Up", 3, 1, VK_UP, {}, 2, 1, dsBrowse, false, 5},
        {"Up at the first record", 1, 0, VK_UP, {}, 1, 0, dsBrowse, false, 5},
        {"Down at the last record appends", 5, 1, VK_DOWN, {}, 0, 1, dsInsert, false, 5},
        {"Shift+Down at the last does not append",
         5,
         0,
         VK_DOWN,
         {VK_SHIFT},
         5,
         0,
         dsBrowse,
         false,
         5},
        {"Right", 1, 0, VK_RIGHT, {}, 1, 1, dsBrowse, false, 5},
        {"Right at the last column", 1, 2, VK_RIGHT, {}, 1, 2, dsBrowse, false, 5},
        {"Left", 2, 2, VK_LEFT, {}, 2, 1, dsBrowse, false, 5},
        {"Left at the first column", 2, 0, VK_LEFT, {}, 2, 0, dsBrowse, false, 5},
        {"End: the last column", 3, 0, VK_END, {}, 3, 2, dsBrowse, false, 5},
        {"Home: the first column", 3, 2, VK_HOME, {}, 3, 0, dsBrowse, false, 5},
        {"Ctrl+End: the last record", 2, 1, VK_END, {VK_CONTROL}, 5, 1, dsBrowse, false, 5},
        {"Ctrl+Home: the first record", 4, 1, VK_HOME, {VK_CONTROL}, 1, 1, dsBrowse, false, 5},
        {"Page Down stops at the last", 1, 0, VK_NEXT, {}, 5, 0, dsBrowse, false, 5},
        {"Page Up stops at the first", 5, 0, VK_PRIOR, {}, 1, 0, dsBrowse, false, 5},
        {"Tab", 2, 0, VK_TAB, {}, 2, 1, dsBrowse, false, 5},
        {"Tab at the last column: next row", 2, 2, VK_TAB, {}, 3, 0, dsBrowse, false, 5},
        {"Tab at the very end appends", 5, 2, VK_TAB, {}, 0, 0, dsInsert, false, 5},
        {"Shift+Tab at the first column: previous row",
         3,
         0,
         VK_TAB,
         {VK_SHIFT},
         2,
         2,
         dsBrowse,
         false,
         5},
        {"Enter opens the editor", 2, 1, VK_RETURN, {}, 2, 1, dsBrowse, true, 5},
        {"F2 opens the editor", 2, 2, VK_F2, {}, 2, 2, dsBrowse, true, 5},
        {"Insert", 3, 0, VK_INSERT, {}, 0, 0, dsInsert, false, 5},
        {"Ctrl+Insert on the last appends",
         5,
         0,
         VK_INSERT,
         {VK_CONTROL},
         0,
         0,
         dsInsert,
         false,
         5},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Place(c.Rec, c.Col);
        UiInput::Press(c.Key, c.Mods);
        if (c.RecAfter == 0)
            EXPECT_TRUE(ds->FieldByName("N")->IsNull());
        else
            EXPECT_EQ(N(), c.RecAfter);
        EXPECT_EQ(grid->SelectedIndex(), c.ColAfter);
        EXPECT_EQ(ds->State(), c.State);
        EXPECT_EQ(grid->EditorMode(), c.Editing);
        grid->HideEditor(false);
        if (ds->State() != dsBrowse) ds->Cancel();
        EXPECT_EQ(ds->RecordCount(), c.Records);
    }
}

TEST_F(GridKeys, ColumnEdgesAreNotified) {
    Place(2, 0);
    UiInput::Press(VK_LEFT);
    EXPECT_TRUE(Noted(nfAtLeftEnd));
    Place(2, 2);
    UiInput::Press(VK_RIGHT);
    EXPECT_TRUE(Noted(nfAtRightEnd));
    EXPECT_FALSE(Noted(nfAtLeftEnd));
}

TEST_F(GridKeys, UpOnTheEmptyAppendedRecordCancelsIt) {
    Place(5, 0);
    UiInput::Press(VK_DOWN);
    ASSERT_EQ(ds->State(), dsInsert);
    // A second Down on the empty record does nothing.
    UiInput::Press(VK_DOWN);
    EXPECT_EQ(ds->State(), dsInsert);
    UiInput::Press(VK_UP);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->RecordCount(), 5);
    EXPECT_EQ(N(), 5);
}

TEST_F(GridKeys, EnterTogglesTheEditorAndEscCancels) {
    Place(2, 1);
    UiInput::Press(VK_RETURN);
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->Editor()->Text(), "Row 2");
    EXPECT_EQ(GetFocus(), grid->Editor()->Handle());
    UiInput::Press(VK_RETURN);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(GetFocus(), grid->Handle());
    // Esc in the editor closes it without storing; Esc again cancels the record.
    UiInput::Type("X");
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(grid->Editor()->Text(), "X");
    UiInput::Press(VK_ESCAPE);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(ds->State(), dsEdit);
    UiInput::Press(VK_ESCAPE);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Row 2");
}

TEST_F(GridKeys, EditorHandsNavigationKeysToTheGrid) {
    Place(2, 1);
    UiInput::Press(VK_F2);
    ASSERT_TRUE(grid->EditorMode());
    TGridButtonEdit* e = grid->Editor();
    // The caret inside the text: Left moves the caret and stays in the editor.
    e->SetSelStart(3);
    e->SetSelLength(0);
    UiInput::Press(VK_LEFT);
    EXPECT_TRUE(grid->EditorMode());
    EXPECT_EQ(e->SelStart(), 2);
    EXPECT_EQ(grid->SelectedIndex(), 1);
    // At the left end Left goes to the grid: the previous cell.
    e->SetSelStart(0);
    e->SetSelLength(0);
    UiInput::Press(VK_LEFT);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(grid->SelectedIndex(), 0);
    // Down goes to the grid too.
    UiInput::Press(VK_F2);
    ASSERT_TRUE(grid->EditorMode());
    UiInput::Press(VK_DOWN);
    EXPECT_EQ(N(), 3);
    EXPECT_FALSE(grid->EditorMode());
}

TEST_F(GridKeys, CtrlZGoesToTheGridAndZIsTyped) {
    bool reverted = false;
    grid->OnKeyMission = [&](TObject*, TKeyMission M) {
        if (M == kmRevert) reverted = true;
        return true;
    };
    Place(3, 1);
    UiInput::Press(VK_F2);
    ASSERT_TRUE(grid->EditorMode());
    UiInput::Type("z");
    EXPECT_EQ(grid->Editor()->Text(), "z");
    EXPECT_FALSE(reverted);
    UiInput::Press('Z', {VK_CONTROL});
    EXPECT_TRUE(reverted);
    EXPECT_EQ(grid->Editor()->Text(), "z");
    grid->OnKeyMission = nullptr;
}

TEST_F(GridKeys, BackspaceStartsTheEditBeforeTheCharacterGoes) {
    Place(4, 1);
    UiInput::Press(VK_F2);
    ASSERT_EQ(ds->State(), dsBrowse);
    grid->Editor()->SetSelStart(5);
    grid->Editor()->SetSelLength(0);
    UiInput::Press(VK_BACK);
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(grid->Editor()->Text(), "Row ");
}

TEST_F(GridKeys, TypingOpensTheEditorWithTheCharacter) {
    Place(2, 1);
    UiInput::Type("Q");
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->Editor()->Text(), "Q");
    EXPECT_TRUE(grid->Editor()->Modified());
    UiInput::Press(VK_RETURN);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Q");
    EXPECT_EQ(ds->State(), dsEdit);
}

TEST_F(GridKeys, NumberedBookmarksByCtrlDigits) {
    // Ctrl+Shift+1 places bookmark 0; Ctrl+Shift+0 places bookmark 9.
    Place(2, 0);
    UiInput::Press('1', {VK_CONTROL, VK_SHIFT});
    Place(4, 0);
    UiInput::Press('0', {VK_CONTROL, VK_SHIFT});
    Place(5, 0);
    UiInput::Press('1', {VK_CONTROL});
    EXPECT_EQ(N(), 2);
    UiInput::Press('0', {VK_CONTROL});
    EXPECT_EQ(N(), 4);
    EXPECT_TRUE(grid->FindBookmarkIndex(0));
    EXPECT_TRUE(grid->FindBookmarkIndex(9));
    EXPECT_FALSE(grid->FindBookmarkIndex(1));
}

TEST_F(GridKeys, PlainMovesClearTheSelectionShiftMovesKeepIt) {
    Place(1, 0);
    UiInput::Press('A', {VK_CONTROL});
    EXPECT_EQ(grid->SelectionCount(), 5);
    UiInput::Press(VK_DOWN, {VK_SHIFT});
    EXPECT_EQ(grid->SelectionCount(), 5);
    EXPECT_TRUE(grid->ExtendSelection() == false);  // cleared by the key's release
    UiInput::Press(VK_DOWN);
    EXPECT_EQ(grid->SelectionCount(), 0);
}

TEST_F(GridKeys, WheelAndScrollBarMoveTheRecord) {
    Place(3, 0);
    // Towards the user: the record below the buffered rows (clamped to the last).
    SendMessage(grid->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    EXPECT_EQ(N(), 5);
    // Away: the record above the first shown row (clamped to the first).
    SendMessage(grid->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_EQ(N(), 1);
    Place(3, 0);
    SendMessage(grid->Handle(), WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(N(), 1);
    EXPECT_TRUE(Noted(nfScrolled));
    SendMessage(grid->Handle(), WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(N(), 5);
}

// With a column's filter list dropped down, keys and the wheel go to the list: Esc only
// closes it, and the grid's record stays.
struct GridFilterKeys : TGridFixture {
    void SetUp() override {
        TGridFixture::SetUp();
        Open(5);
        grid->SetOptions(grid->GetOptions() << goAutoFilter);
        Attach();
        grid->SetFocus();
        Pump();
    }
};

TEST_F(GridFilterKeys, KeysAndWheelGoToTheOpenFilterList) {
    ds->MoveBy(2);
    Pump();
    grid->DropDownFilter(0);
    ASSERT_TRUE(grid->FilterListVisible());
    SendMessage(grid->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    SendMessage(grid->Handle(), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(ds->FieldByName("N")->AsInteger(), 3);
    EXPECT_TRUE(grid->FilterListVisible());
    SendMessage(grid->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(grid->FilterListVisible());
    EXPECT_EQ(ds->RecordCount(), 5);
    EXPECT_EQ(ds->State(), dsBrowse);
    // Closed, the wheel scrolls the grid again.
    SendMessage(grid->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    EXPECT_EQ(ds->FieldByName("N")->AsInteger(), 5);
}

// Forty records: the scroll bar has room for a thumb.
struct GridScrollBar : TGridFixture {
    void SetUp() override {
        TGridFixture::SetUp();
        Open(40);
        Attach();
    }
};

TEST_F(GridScrollBar, ThumbPositionMovesToTheTrackedRecord) {
    // Track position 1 and below go first; one at or past the count goes last.
    for (auto [track, rec] : std::vector<std::pair<int, Integer>>{
             {0, 1}, {1, 1}, {2, 2}, {17, 17}, {39, 39}, {40, 40}}) {
        SCOPED_TRACE(track);
        ds->MoveBy(5);
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
        si.nMin = 0;
        si.nMax = 41;
        si.nPage = 1;
        si.nPos = track;
        SetScrollInfo(grid->Handle(), SB_VERT, &si, false);
        SendMessage(grid->Handle(), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, track), 0);
        EXPECT_EQ(ds->FieldByName("N")->AsInteger(), rec);
    }
}

}  // namespace
