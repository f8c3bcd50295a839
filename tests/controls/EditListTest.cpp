// The edit list: the current row and its clamping, keys, incremental search (locating in
// check lists, filtering otherwise), in-place editing, insertion and deletion, check cells
// by mouse, sizing, and the list as the drop-down of a button edit.
#include <gtest/gtest.h>

#include "controls/BtnEdit.h"
#include "platform/classes/Filer.h"
#include "platform/classes/Streams.h"
#include "platform/gui/Forms.h"
#include "platform/gui/GdiLog.h"
#include "platform_gui/GuiFixture.h"

namespace {

// Drives the edit list on a live form by keys, mouse and messages and reads back its rows, current
// row and drawing. Source rows live in Items, while ViewItems holds the rows left by the search;
// ViewIndex counts in the view and ItemIndex in the source, so the two can differ under a filter.
// The first fixture uses the list alone, the second reaches it as the drop-down of a TButtonEdit,
// and a small form class with a published method serves the test of reading and writing form text.
// Keys go to the focused control, so Focus or Drop comes before typing.
struct TEditListTest : TControlsFixture {
    TEditList* list = nullptr;
    std::vector<Integer> changes;
    void SetUp() override {
        TControlsFixture::SetUp();
        list = Add<TEditList>(form, "List", 10, 10, 150, 100);
        // The window has to exist before tests measure its client area or send messages to its
        // handle.
        list->HandleNeeded();
        list->OnChangeItemIndex = [this](TObject*, Integer i) { changes.push_back(i); };
        Application->ProcessMessages();
    }
    void Fill(std::initializer_list<const char*> rows) {
        for (const char* r : rows) list->Items()->Add(r);
    }
    // A list exactly Rows rows high inside its frame.
    void RowsHigh(Integer Rows) {
        // Sets the client height, so the frame does not take part: three rows need exactly three
        // times ItemHeight.
        list->SetClientHeight(Rows * list->ItemHeight());
        Application->ProcessMessages();
    }
    // Joins the rows of the view, not of Items, with commas. An empty row shows as nothing between
    // two commas, as in "A,,B"; an empty view and a single empty row both give an empty string.
    AnsiString Rows() const {
        AnsiString s;
        for (Integer i = 0; i < list->ViewItems()->Count(); ++i)
            s += (i ? "," : "") + list->ViewItems()->Get(i);
        return s;
    }
    void Focus() {
        list->SetFocus();
        Application->ProcessMessages();
    }
};

TEST_F(TEditListTest, CreatedWithAnOwnedEmptyListAndAHiddenEditor) {
    EXPECT_TRUE(list->OwnsItems());
    EXPECT_EQ(list->Items()->Count(), 0);
    EXPECT_EQ(list->ViewIndex(), -1);
    EXPECT_TRUE(list->ReadOnly());
    EXPECT_TRUE(list->ShowHint());
    ASSERT_TRUE(list->Editor());
    EXPECT_FALSE(list->Editor()->Visible());
    EXPECT_EQ(list->MultiCheckSet(), DefaultMultiCheckSet);
    EXPECT_GE(list->ItemHeight(), 2 + 1);
    // At the least height the font takes ItemHeight - 2, so the text starts at h - (h - 2) - 1 =
    // 1.
    EXPECT_EQ(list->TextTop(), std::max(0, list->ItemHeight() - (list->ItemHeight() - 2) - 1));
}

TEST_F(TEditListTest, ItemHeightNeverBelowTheFontPlusTwo) {
    const Integer least = list->ItemHeight();
    // A request below the font's need is raised to the least height, not refused.
    list->SetItemHeight(1);
    EXPECT_EQ(list->ItemHeight(), least);
    list->SetItemHeight(least + 10);
    EXPECT_EQ(list->ItemHeight(), least + 10);
    // Extra height goes above the text: with 10 more the top is 10 + 2 - 1 = 11, and one pixel
    // stays free below.
    EXPECT_EQ(list->TextTop(), least + 10 - (least - 2) - 1);
}

TEST_F(TEditListTest, CurrentRowIsClampedAndReported) {
    // An empty view: any non-negative request gives 0 (no row) and reports it; -1 is quiet.
    list->SetViewIndex(5);
    EXPECT_EQ(list->ViewIndex(), 0);
    // In an empty view index 0 stands for no row, so code that wants to use the row has to ask
    // ViewIndexValid and not just test for -1.
    EXPECT_FALSE(list->ViewIndexValid());
    EXPECT_EQ(changes, std::vector<Integer>{0});
    list->SetViewIndex(-1);
    EXPECT_EQ(list->ViewIndex(), -1);
    EXPECT_EQ(changes.size(), 1u);

    Fill({"One", "Two", "Three"});
    struct Case {
        Integer ask, want;
    } cases[] = {{-7, 0}, {0, 0}, {2, 2}, {3, 2}, {100, 2}, {1, 1}};
    // With rows present a negative request goes to row 0, and 3 or 100 is cut to 2, the last of
    // the three rows.
    for (const auto& c : cases) {
        list->SetViewIndex(c.ask);
        EXPECT_EQ(list->ViewIndex(), c.want) << c.ask;
        // Equal here because no filter is active.
        EXPECT_EQ(list->ItemIndex(), c.want) << c.ask;
    }
    // Writing Text selects the row without regard to case; an unknown text the first row.
    list->SetText("three");
    EXPECT_EQ(list->ViewIndex(), 2);
    EXPECT_EQ(list->Text(), "Three");
    list->SetText("Nowhere");
    EXPECT_EQ(list->ViewIndex(), 0);
    // A row beyond the end has an empty rectangle.
    EXPECT_EQ(list->ItemRect(5), TRect{});
}

// Page keys move by the three visible rows, from 0 to 3 and from 5 to 2, and stop at the ends,
// from 8 at 9 and from 1 at 0. Home and End move the row with Ctrl and leave it alone without.
TEST_F(TEditListTest, KeysMoveTheCurrentRowAndScroll) {
    Fill({"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9"});
    RowsHigh(3);
    Focus();
    struct Case {
        Integer from;
        Word key;
        std::vector<Word> mods;
        Integer want;
    } cases[] = {
        {0, VK_DOWN, {}, 1},          {0, VK_UP, {}, 0},
        {9, VK_DOWN, {}, 9},          {4, VK_UP, {}, 3},
        {0, VK_NEXT, {}, 3},          {8, VK_NEXT, {}, 9},
        {5, VK_PRIOR, {}, 2},         {1, VK_PRIOR, {}, 0},
        {4, VK_END, {VK_CONTROL}, 9}, {4, VK_HOME, {VK_CONTROL}, 0},
        {4, VK_HOME, {}, 4},          {4, VK_END, {}, 4},
    };
    for (const auto& c : cases) {
        list->SetViewIndex(c.from);
        Press(c.key, c.mods);
        EXPECT_EQ(list->ViewIndex(), c.want) << c.from << " key " << c.key;
        // The current row stays among the fully visible ones.
        EXPECT_GE(list->ViewIndex(), list->ScrollIndex());
        // Three rows fit, so the last fully visible one is two below the first.
        EXPECT_LE(list->ViewIndex(), list->ScrollIndex() + 2);
    }
    list->SetViewIndex(9);
    // Row 9 becomes the lowest of three visible rows, which puts row 7 on top.
    EXPECT_EQ(list->ScrollIndex(), 7);
    list->SetViewIndex(0);
    EXPECT_EQ(list->ScrollIndex(), 0);
}

TEST_F(TEditListTest, CtrlArrowsReorderWithMoveList) {
    Fill({"A", "B", "C"});
    Focus();
    list->SetViewIndex(0);
    Press(VK_DOWN, {VK_CONTROL});
    EXPECT_EQ(Rows(), "A,B,C");  // without MoveList only the row moves
    EXPECT_EQ(list->ViewIndex(), 1);
    list->SetMoveList(true);
    list->SetViewIndex(0);
    struct Case {
        Word key;
        const char* rows;
        Integer current;
    } cases[] = {{VK_DOWN, "B,A,C", 1}, {VK_DOWN, "B,C,A", 2}, {VK_DOWN, "B,C,A", 2},
                 {VK_UP, "B,A,C", 1},   {VK_UP, "A,B,C", 0},   {VK_UP, "A,B,C", 0}};
    // The cases build on each other: every press starts from the order the last one left. At
    // either end the press changes nothing.
    for (const auto& c : cases) {
        Press(c.key, {VK_CONTROL});
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(list->ViewIndex(), c.current) << c.rows;
        // The moved row stays current, so its text is the same after each step.
        EXPECT_EQ(list->Text(), "A");
    }
}

// The typed text matches anywhere in a row and without regard to case, so "ab" finds Cabin, Abbot
// and Tab. Without check cells the other rows leave the view, and if the current row is among them
// the first remaining one takes over. With check cells the rows stay and the current row goes to
// the first match, Abbot for "ot"; without a match it stays on Delta.
TEST_F(TEditListTest, IncrementalSearchFiltersOrLocates) {
    struct Case {
        bool check;
        const char* typed;
        const char* rows;  // the view after typing
        const char* current;
    } cases[] = {
        {false, "ab", "Cabin,Abbot,Tab", "Cabin"},
        {false, "t", "Delta,Abbot,Tab,Otter", "Delta"},
        {false, "zz", "", ""},
        {true, "ab", "Delta,Cabin,Abbot,Tab,Otter", "Cabin"},
        {true, "ot", "Delta,Cabin,Abbot,Tab,Otter", "Abbot"},
        {true, "zz", "Delta,Cabin,Abbot,Tab,Otter", "Delta"},
    };
    for (const auto& c : cases) {
        list->SetEditStyle(c.check ? TEditorButtonStyles{ebsCheck} : TEditorButtonStyles{});
        list->LinkItems(nullptr, false);
        list->Items()->Clear();
        Fill({"Delta", "Cabin", "Abbot", "Tab", "Otter"});
        // Starts each case from Delta, which the expected current rows depend on.
        list->SetViewIndex(0);
        Focus();
        UiInput::Type(c.typed);
        EXPECT_EQ(Rows(), c.rows) << c.typed << " check " << c.check;
        EXPECT_EQ(list->Text(), c.current) << c.typed << " check " << c.check;
        EXPECT_EQ(list->SearchText(), c.typed);
    }
}

TEST_F(TEditListTest, BackspaceAndEscWidenTheFilter) {
    Fill({"Delta", "Cabin", "Abbot", "Tab"});
    list->SetViewIndex(3);  // Tab
    Focus();
    UiInput::Type("ab");
    EXPECT_EQ(Rows(), "Cabin,Abbot,Tab");
    EXPECT_EQ(list->Text(), "Tab");  // the current row survives the filter
    // Tab is row 2 of the filtered view but keeps its source index 3.
    EXPECT_EQ(list->ItemIndex(), 3);
    UiInput::Type("b");
    EXPECT_EQ(Rows(), "Abbot");
    EXPECT_EQ(list->Text(), "Abbot");  // filtered out: the first row
    Press(VK_BACK);
    EXPECT_EQ(list->SearchText(), "ab");
    EXPECT_EQ(Rows(), "Cabin,Abbot,Tab");
    // Widening the filter keeps the row that is current now; it does not go back to Tab, which was
    // current before the narrower search.
    EXPECT_EQ(list->Text(), "Abbot");
    Press(VK_ESCAPE);
    EXPECT_EQ(list->SearchText(), "");
    EXPECT_EQ(Rows(), "Delta,Cabin,Abbot,Tab");
    // With the filter gone, Abbot is still current and has source index 2.
    EXPECT_EQ(list->ItemIndex(), 2);
    // Moving keeps the filter.
    UiInput::Type("ab");
    Press(VK_DOWN);
    EXPECT_EQ(list->SearchText(), "ab");
    EXPECT_EQ(Rows(), "Cabin,Abbot,Tab");
}

TEST_F(TEditListTest, SpaceAndClicksCycleTheCheckState) {
    Fill({"A", "B"});
    list->SetEditStyle({ebsCheck});
    list->SetViewIndex(0);
    Focus();
    Press(VK_SPACE);
    EXPECT_EQ(list->CheckState(0), mcsChecked);
    Press(VK_SPACE);
    EXPECT_EQ(list->CheckState(0), mcsUnchecked);
    // The state is kept with the items themselves, so it can be read without the list control.
    EXPECT_EQ(GetObjCheckState(list->Items(), 0), mcsUnchecked);
    // Editable: Space alone does not toggle, Ctrl+Space does.
    list->SetReadOnly(false);
    Press(VK_SPACE);
    EXPECT_EQ(list->CheckState(0), mcsUnchecked);
    // The plain Space may have opened the in-place editor; it is put away so that Ctrl+Space
    // reaches the list.
    list->Editor()->SetVisible(false);
    list->HideEditor(false);
    Press(VK_SPACE, {VK_CONTROL});
    EXPECT_EQ(list->CheckState(0), mcsChecked);
    list->SetReadOnly(true);
    // A click in the check cell of row 1 cycles it; a click right of it only selects.
    const Integer h = list->ItemHeight();
    // The check cell is as wide as the row is high: h / 2 lies inside it and h + 10 to its right.
    // The height h + h / 2 is the middle of row 1.
    ClickAt(list, h / 2, h + h / 2);
    EXPECT_EQ(list->CheckState(1), mcsChecked);
    // The click in the check cell changed the state of row 1 without making that row current.
    EXPECT_EQ(list->ViewIndex(), 0);
    ClickAt(list, h + 10, h + h / 2);
    EXPECT_EQ(list->CheckState(1), mcsChecked);
    EXPECT_EQ(list->ViewIndex(), 1);
    // The events take over the storage, with source indexes.
    std::vector<std::pair<Integer, TMultiCheckState>> set;
    // Once the handler is set its answer counts: row 1 reads as mcsBullet although mcsChecked was
    // stored for it.
    list->OnGetCheckState = [](TObject*, TStrings*, Integer) { return mcsBullet; };
    list->OnSetCheckState = [&](TObject*, TStrings*, Integer i, TMultiCheckState s) {
        set.push_back({i, s});
    };
    EXPECT_EQ(list->CheckState(1), mcsBullet);
    ClickAt(list, h / 2, h / 2);
    // One click gives one report, so a handler may treat each call as a change.
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].first, 0);
}

TEST_F(TEditListTest, TypingInAnEditableListOpensTheEditor) {
    Fill({"Alpha", "Beta"});
    list->SetReadOnly(false);
    list->SetViewIndex(1);
    Focus();
    // The typed character opens the editor and replaces the row's text: the editor holds "x" and
    // not "Betax".
    UiInput::Type("x");
    ASSERT_TRUE(list->Editing());
    EXPECT_TRUE(list->Editor()->Visible());
    EXPECT_EQ(list->Editor()->Text(), "x");
    // The editor lies exactly over the row being edited.
    EXPECT_EQ(list->Editor()->BoundsRect(), list->ItemRect(1));
    // Enter closes the editor and writes its text into the row.
    Press(VK_RETURN);
    EXPECT_FALSE(list->Editing());
    EXPECT_EQ(Rows(), "Alpha,x");
    // F2 opens with the row's text; Esc drops the change.
    Focus();
    Press(VK_F2);
    ASSERT_TRUE(list->Editing());
    EXPECT_EQ(list->Editor()->Text(), "x");
    UiInput::Type("yz");
    Press(VK_ESCAPE);
    EXPECT_FALSE(list->Editing());
    EXPECT_EQ(Rows(), "Alpha,x");
    // A read-only list never opens it.
    list->SetReadOnly(true);
    Focus();
    Press(VK_F2);
    EXPECT_FALSE(list->Editing());
}

TEST_F(TEditListTest, InsertAndDeleteRows) {
    Fill({"A", "B", "C"});
    std::vector<std::string> deleted;
    // Records the index together with the text, so deleting B at index 2 gives "2B".
    list->OnDeleteItem = [&](TObject*, TStrings*, Integer i, const AnsiString& t) {
        deleted.push_back(std::to_string(i) + t);
    };
    list->SetViewIndex(1);
    Focus();
    // In a read-only list neither Insert nor Ctrl+Delete has any effect.
    Press(VK_INSERT);
    EXPECT_EQ(Rows(), "A,B,C");  // read-only
    Press(VK_DELETE, {VK_CONTROL});
    EXPECT_EQ(Rows(), "A,B,C");
    list->SetReadOnly(false);
    // The new empty row takes the place of the current one, which moves down, and the editor opens
    // on it at once.
    Press(VK_INSERT);
    EXPECT_EQ(Rows(), "A,,B,C");
    EXPECT_EQ(list->ViewIndex(), 1);
    ASSERT_TRUE(list->Editing());
    UiInput::Type("N");
    Press(VK_RETURN);
    EXPECT_EQ(Rows(), "A,N,B,C");
    Focus();
    // With Ctrl the row is added at the end: after four rows it gets index 4.
    Press(VK_INSERT, {VK_CONTROL});
    EXPECT_EQ(list->ViewIndex(), 4);
    // Esc drops the edit but not the row, so an empty row stays, seen as the last comma.
    Press(VK_ESCAPE);
    EXPECT_EQ(Rows(), "A,N,B,C,");
    Focus();
    list->SetViewIndex(2);
    Press(VK_DELETE);  // plain Delete does nothing
    EXPECT_EQ(Rows(), "A,N,B,C,");
    Press(VK_DELETE, {VK_CONTROL});
    EXPECT_EQ(Rows(), "A,N,C,");
    // After the deletion the row above becomes current, from 2 to 1.
    EXPECT_EQ(list->ViewIndex(), 1);
    EXPECT_EQ(deleted, std::vector<std::string>{"2B"});
    list->SetViewIndex(0);
    Press(VK_DELETE, {VK_CONTROL});
    EXPECT_EQ(Rows(), "N,C,");
    // The first row has none above it, so the index stays 0 and the next row moves up into it.
    EXPECT_EQ(list->ViewIndex(), 0);
}

TEST_F(TEditListTest, InsertWithoutACurrentRowStartsTheList) {
    list->SetReadOnly(false);
    Focus();
    // With no current row Insert has no place to go by; it makes the first row and selects it.
    ASSERT_EQ(list->ViewIndex(), -1);
    Press(VK_INSERT);
    EXPECT_EQ(list->Items()->Count(), 1);
    EXPECT_EQ(list->ViewIndex(), 0);
    EXPECT_TRUE(list->Editing());
    UiInput::Type("First");
    Press(VK_RETURN);
    EXPECT_EQ(Rows(), "First");
}

TEST_F(TEditListTest, InsertingGrowsAListUpToMaxRows) {
    Fill({"A", "B", "C"});
    RowsHigh(3);
    const Integer h = list->ItemHeight();
    struct Case {
        Integer maxRows, wantRows;
    } cases[] = {{7, 4}, {3, 3}, {0, 3}};
    for (const auto& c : cases) {
        // Put back to three rows for each case, as the case before may have made the list higher.
        RowsHigh(3);
        list->SetMaxRows(c.maxRows);
        // What the outer height has beyond the client area, needed to state the height of a list
        // that did not grow.
        const Integer outer = list->Height() - list->ClientHeight();
        // Asks for room for one more row. A limit of 7 lets three rows become four; a limit of 3
        // is already reached, and 0 allows no growth.
        list->CheckHeight(1);
        EXPECT_EQ(list->Height(), c.wantRows == 3 ? 3 * h + outer : c.wantRows * h + 2)
            << c.maxRows;
    }
}

TEST_F(TEditListTest, ItemsWidthTakesTheWidestRowUpToTheCap) {
    Fill({"i", "a much longer row of text", "mid"});
    // The cap is large enough not to cut, so this is the width the rows really need.
    const Integer plain = list->ItemsWidth(10000);
    EXPECT_GT(plain, 4);
    EXPECT_EQ(list->ItemsWidth(20), 20);
    list->SetEditStyle({ebsCheck});
    // The check cell is a square as high as a row and is added to the text width.
    EXPECT_EQ(list->ItemsWidth(10000), plain + list->ItemHeight());
    // A cap of 0 does not mean a width of 0; half the screen is then the upper bound.
    EXPECT_LE(list->ItemsWidth(0), Screen->Width() / 2);
    // The hint shows only rows wider than the client area.
    EXPECT_EQ(list->HintTextAt({5, 1}), "");
    list->SetWidth(30);
    // The point lies one pixel into row 1, whose text no longer fits after the list was narrowed
    // to 30.
    EXPECT_EQ(list->HintTextAt({5, list->ItemHeight() + 1}), "a much longer row of text");
}

TEST_F(TEditListTest, WheelAndScrollBarMoveTheFirstRow) {
    for (int i = 0; i < 10; ++i) list->Items()->Add("row" + std::to_string(i));
    RowsHigh(4);
    struct Case {
        UINT code;
        Integer from, want;
    } cases[] = {{SB_LINEDOWN, 0, 1}, {SB_LINEUP, 0, 0}, {SB_PAGEDOWN, 0, 4},
                 {SB_PAGEDOWN, 5, 6}, {SB_BOTTOM, 0, 6}, {SB_TOP, 5, 0}};
    // With ten rows and four visible the first row can be 6 at most. A page is four rows, so from
    // 0 it gives 4, while from 5 it stops at 6.
    for (const auto& c : cases) {
        list->SetScrollIndex(c.from);
        SendMessage(list->Handle(), WM_VSCROLL, c.code, 0);
        EXPECT_EQ(list->ScrollIndex(), c.want) << c.code << " from " << c.from;
    }
    list->SetScrollIndex(2);
    // The wheel distance sits in the high word of wParam; one notch away from the user scrolls up
    // one row.
    SendMessage(list->Handle(), WM_MOUSEWHEEL, WPARAM(WHEEL_DELTA) << 16, 0);
    EXPECT_EQ(list->ScrollIndex(), 1);
    // The cast to Word cuts the negative distance to 16 bits before the shift, so its sign does
    // not spill into higher bits.
    SendMessage(list->Handle(), WM_MOUSEWHEEL, WPARAM(Word(-WHEEL_DELTA)) << 16, 0);
    EXPECT_EQ(list->ScrollIndex(), 2);
}

TEST_F(TEditListTest, PaintsVisibleRowsWithTheCurrentOneHighlighted) {
    Fill({"r0", "r1", "r2", "r3", "r4", "r5"});
    RowsHigh(3);
    list->SetViewIndex(4);  // scrolls rows 2..4 into view
    // Rows 2, 3 and 4 are visible, so row 4 is the third one drawn.
    ASSERT_EQ(list->ScrollIndex(), 2);
    struct Case {
        bool focused;
        TColor fore, back;
    } cases[] = {{true, clHighlightText, clHighlight}, {false, clBtnText, clBtnFace}};
    for (const auto& c : cases) {
        // Sets the focus flag directly, which tests both colourings without moving the real focus.
        list->SetHasFocus(c.focused);
        // Empties the log so that the records below come from this repaint alone.
        ClearDrawLog();
        list->Repaint();
        const auto texts = UiDrawLog::Of(TDrawKind::Text, list->Handle());
        std::vector<std::string> drawn;
        for (const auto& t : texts) drawn.push_back(t.Text);
        // Rows from the first visible one; the one cut by the bottom edge is drawn as well.
        ASSERT_GE(drawn.size(), 3u);
        EXPECT_EQ(drawn[0], "r2");
        EXPECT_EQ(drawn[2], "r4");
        const TDrawRecord* cur = UiDrawLog::FindText(texts, "r4");
        ASSERT_TRUE(cur);
        EXPECT_EQ(cur->Color, ColorToRGB(c.fore));
        EXPECT_EQ(cur->Color2, ColorToRGB(c.back));
        // The position counts from the first visible row: r4 is two rows below r2.
        EXPECT_EQ(cur->Points[0].Y, 2 * list->ItemHeight() + list->TextTop());
        const TDrawRecord* other = UiDrawLog::FindText(texts, "r3");
        ASSERT_TRUE(other);
        // A row that is not current keeps the list's own background, with or without focus.
        EXPECT_EQ(other->Color2, ColorToRGB(list->Color()));
    }
    // A check list starts the text right of the check cell.
    list->SetEditStyle({ebsCheck});
    ClearDrawLog();
    list->Repaint();
    const auto texts = UiDrawLog::Of(TDrawKind::Text, list->Handle());
    const TDrawRecord* r2 = UiDrawLog::FindText(texts, "r2");
    ASSERT_TRUE(r2);
    // The check cell takes ItemHeight, and the text begins two pixels after it.
    EXPECT_EQ(r2->Points[0].X, list->ItemHeight() + 1 + 1);
}

TEST_F(TEditListTest, CtrlDragReordersAndTrackMouseFollows) {
    Fill({"A", "B", "C", "D"});
    list->SetMoveList(true);
    const Integer h = list->ItemHeight();
    // Ctrl has to be down during the whole drag, as it is what turns the drag into a move of the
    // row.
    UiInput::KeyDown(VK_CONTROL);
    // From the middle of row 0 to the middle of row 2: A is taken out and ends at index 2, giving
    // B,C,A,D.
    UiInput::Drag(list, {20, h / 2}, {20, 2 * h + h / 2});
    UiInput::KeyUp(VK_CONTROL);
    EXPECT_EQ(Rows(), "B,C,A,D");
    EXPECT_EQ(list->ViewIndex(), 2);
    // No drag is in progress once the button is up.
    EXPECT_EQ(list->DragIndex(), -1);
    // A plain drag only moves the current row.
    UiInput::Drag(list, {20, h / 2}, {20, 3 * h + h / 2});
    EXPECT_EQ(Rows(), "B,C,A,D");
    EXPECT_EQ(list->ViewIndex(), 3);
    // Without a button the row under the mouse becomes current only with TrackMouse.
    UiInput::MoveTo(list->ClientToScreen({20, h / 2}));
    EXPECT_EQ(list->ViewIndex(), 3);
    list->SetTrackMouse(true);
    // MoveTo takes screen coordinates, so the point in the list is converted first; Drag takes
    // points of the list itself.
    UiInput::MoveTo(list->ClientToScreen({20, h + h / 2}));
    EXPECT_EQ(list->ViewIndex(), 1);
}

// ---- the list under a button edit ----

struct TPickListTest : TControlsFixture {
    TButtonEdit* edit = nullptr;
    void SetUp() override {
        TControlsFixture::SetUp();
        edit = Add<TButtonEdit>(form, "Edit", 10, 10, 120, 22);
        edit->HandleNeeded();
        Application->ProcessMessages();
    }
    // Gives null when the edit has no popup or the popup is not an edit list, so tests check the
    // pointer or Dropped first.
    TPopupEditList* Popup() { return dynamic_cast<TPopupEditList*>(edit->PopupList()); }
    // Alt+Down is the key that opens the list. Whether it opened is left to the test, since an
    // empty list may refuse.
    void Drop() {
        edit->SetFocus();
        Application->ProcessMessages();
        Press(VK_DOWN, {VK_MENU});
    }
};

TEST_F(TPickListTest, PickListDropsAndTakesTheChosenRow) {
    TStringList items;
    for (const char* s : {"Red", "Green", "Blue"}) items.Add(s);
    edit->SetPickList(&items);
    edit->SetEditStyle({ebsPickList});
    // In lower case on purpose: the matching row Green is found all the same and becomes current.
    edit->SetText("green");
    Drop();
    ASSERT_TRUE(edit->Dropped());
    TPopupEditList* list = Popup();
    ASSERT_TRUE(list);
    // The popup shows the very list the edit holds, not a copy, so changes made in one are seen in
    // the other.
    EXPECT_EQ(list->Items(), edit->PickList());
    EXPECT_EQ(list->ViewIndex(), 1);
    EXPECT_TRUE(list->HasFocus());
    EXPECT_EQ(list->ClientHeight(), 3 * list->ItemHeight());
    EXPECT_GE(list->Width(), edit->Width());
    EXPECT_TRUE(GetWindowLong(list->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    // The answer is 0 while no row is being edited; during editing it is the handle of the
    // in-place editor.
    EXPECT_EQ(SendMessage(list->Handle(), PM_KEYTARGET, 0, 0), 0);
    Press(VK_DOWN);
    EXPECT_EQ(list->ViewIndex(), 2);
    Press(VK_RETURN);
    EXPECT_FALSE(edit->Dropped());
    EXPECT_EQ(edit->Text(), "Blue");
    // Esc leaves the text.
    Drop();
    Press(VK_UP);
    Press(VK_ESCAPE);
    EXPECT_FALSE(edit->Dropped());
    EXPECT_EQ(edit->Text(), "Blue");
    // A click on a row takes it.
    Drop();
    // The pointer from the first opening is used again, so the popup must stay the same object
    // when it closes and reopens.
    ClickAt(list, 10, list->ItemHeight() / 2);
    EXPECT_FALSE(edit->Dropped());
    EXPECT_EQ(edit->Text(), "Red");
}

TEST_F(TPickListTest, TypingFiltersTheDropDownByTheEditText) {
    TStringList items;
    for (const char* s : {"Moscow", "Omsk", "Tomsk", "Kazan"}) items.Add(s);
    edit->SetPickList(&items);
    edit->SetEditStyle({ebsPickList});
    Drop();
    ASSERT_TRUE(edit->Dropped());
    TPopupEditList* list = Popup();
    // With the old text selected, typing replaces it and the filter sees "oms" alone.
    edit->SelectAll();
    UiInput::Type("oms");
    // The characters go into the edit, and the list filters by the edit's text: Omsk and Tomsk
    // contain it in any case.
    EXPECT_EQ(edit->Text(), "oms");
    EXPECT_EQ(list->ViewItems()->Count(), 2);
    EXPECT_EQ(list->ViewItems()->Get(0), "Omsk");
    // The first row was current (its object matches the edit's Tag 0); filtered out, the
    // first row of the filter takes its place.
    EXPECT_EQ(list->Text(), "Omsk");
    // Moves within the filtered rows, from Omsk to Tomsk.
    Press(VK_DOWN);
    Press(VK_RETURN);
    EXPECT_EQ(edit->Text(), "Tomsk");
}

TEST_F(TPickListTest, EmptyReadOnlyListDoesNotOpen) {
    edit->SetEditStyle({ebsPickList});
    Drop();
    EXPECT_FALSE(edit->Dropped());
    // With ebsEditList the list is editable, so it opens even when it has no rows.
    edit->SetEditStyle({ebsPickList, ebsEditList});
    Drop();
    EXPECT_TRUE(edit->Dropped());
}

TEST_F(TPickListTest, CheckListSpaceTogglesTheCurrentRow) {
    TStringList items;
    for (const char* s : {"One", "Two"}) items.Add(s);
    edit->SetPickList(&items);
    edit->SetEditStyle({ebsPickList, ebsCheckList});
    edit->SetReadOnly(true);
    Drop();
    ASSERT_TRUE(edit->Dropped());
    TPopupEditList* list = Popup();
    // The edit's ebsCheckList becomes ebsCheck on the popup list.
    EXPECT_TRUE(list->EditStyle().Contains(ebsCheck));
    Press(VK_DOWN);
    Press(VK_SPACE);
    // The state belongs to the source list, so it is read by ItemIndex and not by the index in the
    // view.
    EXPECT_EQ(GetObjCheckState(edit->PickList(), list->ItemIndex()), mcsChecked);
    // Space switches a row without closing the list, so several can be switched in one opening.
    EXPECT_TRUE(edit->Dropped());
}

// The Space that switches a line goes to the list only: an editable text gets no blank.
TEST_F(TPickListTest, CheckListSpaceTypesNothingIntoTheText) {
    TStringList items;
    for (const char* s : {"One", "Two"}) items.Add(s);
    edit->SetPickList(&items);
    edit->SetEditStyle({ebsPickList, ebsCheckList});
    edit->SetText("One");
    Drop();
    ASSERT_TRUE(edit->Dropped());
    Press(VK_SPACE);
    Press(VK_DOWN);
    Press(VK_SPACE);
    EXPECT_EQ(GetObjCheckState(edit->PickList(), 1), mcsChecked);
    EXPECT_EQ(edit->Text(), "One");
}

TEST_F(TPickListTest, EditableDropDownEditsInPlaceThroughTheKeyTarget) {
    TStringList items;
    for (const char* s : {"One", "Two"}) items.Add(s);
    edit->SetPickList(&items);
    edit->SetEditStyle({ebsPickList, ebsEditList});
    std::vector<std::string> modified;
    // With this handler set, storing the new text is the handler's task, hence the Put.
    edit->OnModifyListItem = [&](TObject*, TStrings* List, Integer i, const AnsiString& t) {
        modified.push_back(std::to_string(i) + t);
        List->Put(i, t);
    };
    Drop();
    ASSERT_TRUE(edit->Dropped());
    TPopupEditList* list = Popup();
    EXPECT_FALSE(list->ReadOnly());
    // Two presses reach row 1 whether the list opened with no current row or on row 0, as the last
    // row stops further moves.
    Press(VK_DOWN);
    Press(VK_DOWN);
    ASSERT_EQ(list->ViewIndex(), 1);
    Press(VK_F2);
    ASSERT_TRUE(list->Editing());
    // While a row is being edited the popup names its editor as the window that should get the
    // keys.
    EXPECT_EQ(SendMessage(list->Handle(), PM_KEYTARGET, 0, 0),
              LRESULT(reinterpret_cast<intptr_t>(list->Editor()->Handle())));
    EXPECT_TRUE(edit->Dropped());  // the focus went into the popup
    UiInput::Type("Three");
    Press(VK_RETURN);
    EXPECT_FALSE(list->Editing());
    EXPECT_EQ(modified, std::vector<std::string>{"1Three"});
    EXPECT_EQ(edit->PickList()->Get(1), "Three");
    EXPECT_EQ(SendMessage(list->Handle(), PM_KEYTARGET, 0, 0), 0);
}

// ---- the list's in-place editor as the list publishes it ----

TEST_F(TEditListTest, InPlaceEditorDropsItsOwnListThroughTheListsEvents) {
    // Runs once for each answer of the close handler: true means that it dealt with the choice
    // itself, false leaves it to the editor.
    for (bool handlerTakesIt : {false, true}) {
        // The first pass changes a row, so the rows are made afresh.
        list->Items()->Clear();
        Fill({"a", "b"});
        list->SetReadOnly(false);
        list->SetEditStyle({ebsPickList});
        TStringList choices;
        for (const char* c : {"x", "y"}) choices.Add(c);
        list->SetPickList(&choices);
        // The list hands its pick list on to the in-place editor, where the rows appear joined by
        // line ends.
        EXPECT_EQ(list->Editor()->PickList()->Text(), "x\r\ny\r\n");
        std::vector<std::string> events;
        list->SetOnDropDownList(
            [&](TObject*, TStrings* L) { events.push_back("drop " + std::to_string(L->Count())); });
        list->SetOnCloseUpList([&](TObject*, TStrings*, Integer Index) {
            events.push_back("close " + std::to_string(Index));
            return handlerTakesIt;
        });
        ASSERT_TRUE(list->OnDropDownList());
        list->SetViewIndex(0);
        Focus();
        Press(VK_F2);
        ASSERT_TRUE(list->Editing());
        // The row editor has the focus now, so Alt+Down opens the editor's own list.
        Press(VK_DOWN, {VK_MENU});
        ASSERT_TRUE(list->Editor()->Dropped());
        Press(VK_DOWN);
        Press(VK_RETURN);  // closes the editor's list
        EXPECT_FALSE(list->Editor()->Dropped());
        Press(VK_RETURN);  // accepts the edited row
        EXPECT_FALSE(list->Editing());
        EXPECT_EQ(events, (std::vector<std::string>{"drop 2", "close 1"})) << handlerTakesIt;
        // With false the chosen "y" goes into the editor and Enter writes it to row 0. With true
        // the editor's text is left alone, so Enter writes back the same "a".
        EXPECT_EQ(Rows(), handlerTakesIt ? "a,b" : "y,b") << handlerTakesIt;
    }
}

TEST_F(TEditListTest, OnItemGivesTheTextShownAndSearched) {
    Fill({"1", "2", "12"});
    // The function supplies the text for display, while the stored rows stay "1", "2" and "12".
    list->SetOnItem([](TStrings* L, Integer I) { return "n" + L->Get(I); });
    ASSERT_TRUE(list->OnItem());
    EXPECT_EQ(Rows(), "n1,n2,n12");
    list->SetViewIndex(1);
    EXPECT_EQ(list->Text(), "n2");
    Focus();
    UiInput::Type("n1");  // filters by the shown text
    EXPECT_EQ(Rows(), "n1,n12");
    list->SetOnItem(nullptr);
    // Drops the filter, after which the rows are shown with their stored text again.
    list->ResetSearch(true);
    EXPECT_EQ(Rows(), "1,2,12");
}

// A form whose published method an edit list's forwarded event is bound to by name.
class TListForm : public TForm {
public:
    ZV_COMPONENT(TListForm, TForm)
    ZV_PUBLISHED_METHODS()
    explicit TListForm(TComponent* AOwner) : TForm(AOwner) {}
    std::vector<Integer> Dropped;
    // The parameters have to match those of the drop-down event, as the method is bound to it by
    // name.
    void ListDropDown(TObject*, TStrings* List) { Dropped.push_back(List->Count()); }
};

const TMethodTable& TListForm::StaticMethodTable() {
    // Built on the first call and linked to TForm's table. The name given here is the one the form
    // text uses after OnDropDownList.
    static const TMethodTable t{&TForm::StaticMethodTable(),
                                {PublishedMethod<&TListForm::ListDropDown>("ListDropDown")}};
    return t;
}

TEST_F(TEditListTest, PublishedPropertiesAndEditorEventsInAFormText) {
    // The reader makes the child object from the class name in the text, so the class must be
    // registered first. The form itself is passed in ready made.
    RegisterClass(TEditList::StaticClass());
    const AnsiString text =
        "object F: TListForm\n"
        "  object L: TEditList\n"
        "    Items.Strings = 'a'#13#10'b'#13#10\n"
        "    ItemIndex = 1\n"
        "    ReadOnly = False\n"
        "    MoveList = True\n"
        "    MultiCheckSet = [mcsUnchecked,mcsBullet]\n"
        "    EditStyle = [ebsCheck]\n"
        "    PickList.Strings = 'x'#13#10\n"
        "    OnDropDownList = ListDropDown\n"
        "  end\n"
        "end\n";
    std::unique_ptr<TListForm> f(new TListForm(nullptr));
    {
        TMemoryStream m;
        m.WriteBuffer(text.data(), Integer(text.size()));
        // Writing leaves the position at the end, so it is set back for the reader to start at the
        // first byte.
        m.SetPosition(0);
        TReader r(m);
        r.ReadRootComponent(f.get());
    }
    auto* l = dynamic_cast<TEditList*>(f->FindComponent("L"));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Items()->Text(), "a\r\nb\r\n");
    EXPECT_EQ(l->ItemIndex(), 1);
    EXPECT_FALSE(l->ReadOnly());
    EXPECT_TRUE(l->MoveList());
    EXPECT_EQ(l->MultiCheckSet(), (TMultiCheckSet{mcsUnchecked, mcsBullet}));
    // The set given to the list reaches its editor as well.
    EXPECT_EQ(l->Editor()->MultiCheckSet(), (TMultiCheckSet{mcsUnchecked, mcsBullet}));
    EXPECT_EQ(l->EditStyle(), TEditorButtonStyles{ebsCheck});
    EXPECT_EQ(l->Editor()->PickList()->Text(), "x\r\n");
    // The event is the editor's own.
    ASSERT_TRUE(l->Editor()->OnDropDownList);
    // Called by hand to show that the name was bound to the form's method, which notes the one row
    // of the pick list.
    l->Editor()->OnDropDownList(l->Editor(), l->Editor()->PickList());
    EXPECT_EQ(f->Dropped, std::vector<Integer>{1});
    // Written back: the same properties and the method's name.
    TMemoryStream out;
    TWriter w(out);
    w.WriteRootComponent(f.get());
    // Built with an explicit size, as the stream's memory need not end in a zero.
    const std::string written(static_cast<const char*>(out.Memory()), size_t(out.Size()));
    for (const char* line :
         {"Items.Strings = 'a'#13#10'b'#13#10", "ItemIndex = 1", "ReadOnly = False",
          "PickList.Strings = 'x'#13#10", "OnDropDownList = ListDropDown"})
        EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
    // An event without a handler is not written.
    EXPECT_EQ(written.find("OnCloseUpList"), std::string::npos) << written;
    // Undoes the registration above, so that other tests find the class list as it was.
    UnRegisterClass(TEditList::StaticClass());
}

}  // namespace
