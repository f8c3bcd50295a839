// The data-aware list view over a static dataset pumped from a real embedded Firebird
// database: rows and texts as the dataset changes, the focus following the current record
// and clicks moving the dataset (inserts and deletes elsewhere included), the bookmark
// selection walks, saving and restoring a selection, columns (alignment, automatic widths in
// the form text, AddAllFields), the field map, and a display text that fails.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/zvLog.h"
#include "platform/classes/Filer.h"
#include "platform/db/DBCommon.h"
#include "platform/gui/ListViewWnd.h"
#include "platform/gui/Menus.h"
#include "platform_gui/GuiFixture.h"
#include "relation/StaticsFbDb.h"
#include "relation/StaticsTestSupport.h"
#include "views/DBList.h"

namespace {

using namespace DBList;

// Builds a table of five records (IDs 1 to 5, names r1 to r5), loads it into a static set and
// shows it through a data source in a two-column report list. The tests drive one side, the
// dataset or the window, and check the other. Rows count from 0, so in the data as opened row N
// shows ID N + 1. SetUp prepares the data only: a test calls Make itself, after changing the query
// or the fields if the list has to find them that way. Counts and texts are asked from the window
// by message, so they show what the control itself reports.
struct TDBListViewTest : TControlsFixture {
    std::unique_ptr<TFbTestDb> fb;
    std::unique_ptr<TFbTestManager> qm;
    std::unique_ptr<TTestStaticSet> ss;
    std::unique_ptr<TDataSource> src;
    TDBListView* view = nullptr;

    void SetUp() override {
        TControlsFixture::SetUp();
        fb = std::make_unique<TFbTestDb>("dblist.fdb");
        fb->Db.ExecuteImmediate(
            "create table T (ID integer not null primary key, NAME varchar(20))");
        for (int i = 1; i <= 5; ++i)
            fb->Db.ExecuteImmediate("insert into T values (" + std::to_string(i) + ", 'r" +
                                    std::to_string(i) + "')");
        // The set is given its query manager before Open, because the script run there selects
        // from the database.
        qm = std::make_unique<TFbTestManager>(fb->Db);
        ss = std::make_unique<TTestStaticSet>(nullptr);
        ss->SetQueryManager(qm.get());
        Open("select ID, NAME from T order by ID");
        src = std::make_unique<TDataSource>(nullptr);
        src->SetDataSet(ss.get());
    }
    // Closes first, so a test can also switch to another select while the list is attached. The
    // select is wrapped as the set's [PumpData]{...} section.
    void Open(const std::string& sql) {
        ss->Close();
        ss->SQLScript()->SetText(("[PumpData]{" + sql + "}").c_str());
        ss->Open();
    }
    // The columns are bound by field name before the data source arrives. HandleNeeded then
    // creates the window, and the message pump lets anything posted meanwhile finish before a test
    // looks at it.
    void Make(bool Multi = false, int Height = 250) {
        view = Add<TDBListView>(form, "List1", 10, 10, 360, Height);
        view->SetViewStyle(vsReport);
        view->SetMultiSelect(Multi);
        view->SetHideSelection(false);
        TListColumn* c = view->Columns()->Add();
        c->SetFieldName("ID");
        c->SetCaption("Id");
        c = view->Columns()->Add();
        c->SetFieldName("NAME");
        c->SetCaption("Name");
        view->SetDataSource(src.get());
        view->HandleNeeded();
        Application->ProcessMessages();
    }
    // Goes against the order of creation: the list is deleted while its source and dataset still
    // exist, and the database goes after everything that uses it. A test that stopped before Make
    // leaves view null, which delete accepts.
    void TearDown() override {
        delete view;
        src.reset();
        ss.reset();
        qm.reset();
        fb.reset();
        TControlsFixture::TearDown();
    }
    int Count() const { return int(SendMessage(view->Handle(), LVM_GETITEMCOUNT, 0, 0)); }
    // LVM_GETITEMTEXT takes the row from WPARAM, so only the column and the buffer are filled in.
    // The buffer starts zeroed, so a row that supplies no text reads as "".
    std::string Text(int Row, int Col) const {
        char buf[64] = {};
        LVITEM it;
        it.iSubItem = Col;
        it.pszText = buf;
        it.cchTextMax = sizeof buf;
        SendMessage(view->Handle(), LVM_GETITEMTEXT, WPARAM(Row), LPARAM(&it));
        return buf;
    }
    // The selected rows, "0 2 4".
    std::string Selected() const {
        std::string s;
        for (int i = 0; i < Count(); ++i)
            if (view->RowSelected(i)) s += (s.empty() ? "" : " ") + std::to_string(i);
        return s;
    }
    // The ID of the dataset's current record, not of a list row; comparing it with Text(row, 0)
    // shows whether the two agree.
    int Id() const { return ss->FieldByName("ID")->AsInteger(); }
    // Left is an input of LVM_GETITEMRECT as well as a result: the zero in it asks for the bounds
    // of the whole item. The click lands 5 pixels in, at half the row's height. Mod is held down
    // around the click only, so it can't affect the next one.
    void ClickRow(int Row, Word Mod = 0) {
        RECT r{};
        SendMessage(view->Handle(), LVM_GETITEMRECT, WPARAM(Row), LPARAM(&r));
        if (Mod) UiInput::KeyDown(Mod);
        ClickAt(view, r.Left + 5, (r.Top + r.Bottom) / 2);
        if (Mod) UiInput::KeyUp(Mod);
    }
};

TEST_F(TDBListViewTest, RowsFollowTheDataset) {
    Make();
    EXPECT_EQ(Count(), 5);
    EXPECT_EQ(view->RowCount(), 5);
    EXPECT_EQ(Text(0, 0), "1");
    EXPECT_EQ(Text(0, 1), "r1");
    EXPECT_EQ(Text(4, 1), "r5");
    EXPECT_EQ(Text(5, 1), "");  // past the last row
    // An inserting dataset shows one row more; cancelling takes it back.
    ss->Last();
    ss->Insert();
    EXPECT_EQ(Count(), 6);
    ss->Cancel();
    EXPECT_EQ(Count(), 5);
    // An empty dataset still shows one (empty) row; an inactive one none.
    Open("select ID, NAME from T where ID < 0");
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Text(0, 1), "");
    // The row shown for an empty set is neither selected nor focused.
    EXPECT_EQ(view->RowState(), TRowStates());
    ss->Close();
    EXPECT_EQ(Count(), 0);
    // The column gives up its field while the set is closed and is bound again by name when it
    // reopens.
    EXPECT_EQ(view->Columns()->Items(1)->Field(), nullptr);
    ss->Open();
    EXPECT_EQ(view->Columns()->Items(1)->Field(), ss->FieldByName("NAME"));
}

TEST_F(TDBListViewTest, FocusFollowsTheCurrentRecord) {
    struct Case {
        const char* name;
        std::function<void(TDataSet&)> move;
        int row;
    };
    // Each move starts where the one before it ended, so the order matters: rows 4, 0, 2, then 2 +
    // 10 stops at 4 and 4 - 10 stops at 0. Every case therefore really changes the row.
    const Case cases[] = {
        {"last", [](TDataSet& d) { d.Last(); }, 4},
        {"first", [](TDataSet& d) { d.First(); }, 0},
        {"by two", [](TDataSet& d) { d.MoveBy(2); }, 2},
        {"past the end", [](TDataSet& d) { d.MoveBy(10); }, 4},
        {"before the start", [](TDataSet& d) { d.MoveBy(-10); }, 0},
    };
    Make();
    int scrolled = 0;
    view->OnScrollData = [&](TObject*) { ++scrolled; };
    for (const Case& c : cases) {
        int was = scrolled;
        c.move(*ss);
        EXPECT_EQ(view->FocusedRow(), c.row) << c.name;
        EXPECT_EQ(Selected(), std::to_string(c.row)) << c.name;  // one selected row follows
        EXPECT_EQ(view->RowState(), TRowStates({rsSelected, rsFocused})) << c.name;
        // One call gives one notification however far it goes: MoveBy(2) adds 1, not 2.
        EXPECT_EQ(scrolled, was + 1) << c.name;
    }
}

TEST_F(TDBListViewTest, AMultiSelectionStaysWhenTheDatasetMoves) {
    Make(true);
    ClickRow(0);
    ClickRow(2, VK_CONTROL);
    ClickRow(4, VK_CONTROL);
    EXPECT_EQ(Selected(), "0 2 4");
    // The last row clicked, row 4, is the current record even though Ctrl only added it to the
    // selection.
    EXPECT_EQ(Id(), 5);
    ss->First();
    EXPECT_EQ(view->FocusedRow(), 0);
    EXPECT_EQ(Selected(), "0 2 4");
    ss->Next();
    EXPECT_EQ(view->FocusedRow(), 1);
    EXPECT_EQ(Selected(), "0 2 4");
    // With multiple selection the focus moves alone: row 1 is focused but not selected, where a
    // single-selection list would report both.
    EXPECT_EQ(view->RowState(), TRowStates({rsFocused}));
}

TEST_F(TDBListViewTest, ClickingARowMovesToItsRecord) {
    Make();
    // After each change of the dataset, a click on the first and the last row lands on the
    // record that row shows.
    struct Case {
        const char* name;
        std::function<void(TDataSet&)> change;
        int rows;
    };
    // The changes build on each other: 5 rows, 4 once ID 1 is gone, 5 with ID 9 at the end, 6 with
    // ID 7 in front. From the second case on, a row's ID can't be worked out as row + 1.
    const Case cases[] = {
        {"as opened", [](TDataSet&) {}, 5},
        {"first deleted",
         [](TDataSet& d) {
             d.First();
             d.Delete();
         },
         4},
        {"one appended",
         [](TDataSet& d) {
             d.Append();
             d.FieldByName("ID")->SetAsInteger(9);
             d.FieldByName("NAME")->SetAsString("r9");
             d.Post();
         },
         5},
        {"one inserted at the front",
         [](TDataSet& d) {
             d.First();
             d.Insert();
             d.FieldByName("ID")->SetAsInteger(7);
             d.FieldByName("NAME")->SetAsString("r7");
             d.Post();
         },
         6},
    };
    for (const Case& c : cases) {
        c.change(*ss);
        // Stops the test on a wrong count, since the clicks below would aim at rows that aren't
        // there.
        ASSERT_EQ(Count(), c.rows) << c.name;
        // Last, first, middle: with 6 rows that is 5, 0 and 3, so each click has to move the
        // dataset.
        for (int row : {c.rows - 1, 0, c.rows / 2}) {
            ClickRow(row);
            EXPECT_EQ(std::to_string(Id()), Text(row, 0)) << c.name << " row " << row;
            EXPECT_EQ(view->FocusedRow(), row) << c.name;
            EXPECT_EQ(view->SyncRow(), row) << c.name;
        }
    }
}

TEST_F(TDBListViewTest, UpdateSelectionWalksTheSelectedRecords) {
    struct Case {
        const char* name;
        std::function<TSelectionResult(int id)> answer;
        int count;
        const char* visited;
        const char* left;  // selected rows afterwards
    };
    // The callback sees IDs while the selection lists rows, so IDs 1 3 5 are rows 0 2 4. An error
    // deselects its row and isn't counted: failing on ID 3 gives 2 and leaves "0 4". An abort ends
    // the walk, but its record is counted and all rows stay selected.
    const Case cases[] = {
        {"all ok", [](int) { return srOk; }, 3, "1 3 5", "0 2 4"},
        {"all errors", [](int) { return srError; }, 0, "1 3 5", ""},
        {"error on 3", [](int id) { return id == 3 ? srError : srOk; }, 2, "1 3 5", "0 4"},
        {"abort at first", [](int) { return srAbort; }, 1, "1", "0 2 4"},
    };
    Make(true);
    for (const Case& c : cases) {
        // The plain click drops whatever the previous case left selected. Ctrl toggles, so without
        // it rows 2 and 4 could be switched off instead of on.
        ClickRow(0);
        ClickRow(2, VK_CONTROL);
        ClickRow(4, VK_CONTROL);
        std::string visited;
        int n = view->UpdateSelection(
            [&](TBookmark bm, void* data) {
                EXPECT_EQ(data, this);
                // This callback goes to the record itself; the one given to LookupSelection reads
                // the current record directly.
                ss->GotoBookmark(bm);
                visited += (visited.empty() ? "" : " ") + std::to_string(Id());
                return c.answer(Id());
            },
            this);
        EXPECT_EQ(n, c.count) << c.name;
        EXPECT_EQ(visited, c.visited) << c.name;
        EXPECT_EQ(Selected(), c.left) << c.name;
        // The update bracket and the disabled controls must be released after every answer, an
        // abort included.
        EXPECT_EQ(view->UpdateCount(), 0) << c.name;
        EXPECT_FALSE(ss->ControlsDisabled()) << c.name;
    }
    // Without a callback the result is 0, although the last case left three rows selected.
    EXPECT_EQ(view->UpdateSelection(nullptr, nullptr), 0);
}

TEST_F(TDBListViewTest, LookupSelectionShowsEachRecordInTurn) {
    Make(true);
    ClickRow(1);
    ClickRow(2, VK_CONTROL);
    ClickRow(3, VK_CONTROL);
    // Moves the current record away from the selected rows, so that restoring it afterwards can be
    // told from staying on the last one visited.
    ss->First();
    std::string seen;
    int n = view->LookupSelection(
        [&](TBookmark bm, void*) {
            EXPECT_NE(bm, nullptr);
            seen += (seen.empty() ? "" : " ") + std::to_string(Id());
            // ID 3 is row 2: it isn't counted and loses its selection, which leaves rows 1 and 3.
            return Id() == 3 ? srError : srOk;
        },
        nullptr);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(seen, "2 3 4");
    EXPECT_EQ(Selected(), "1 3");
    EXPECT_EQ(Id(), 1);  // the active record is restored
}

TEST_F(TDBListViewTest, ASavedSelectionComesBack) {
    Make(true);
    ClickRow(1);
    ClickRow(3, VK_CONTROL);
    EXPECT_EQ(Id(), 4);
    // True also clears the rows once they are saved.
    view->SaveSelection(true);
    EXPECT_EQ(view->SavedCount(), 2);
    EXPECT_EQ(Selected(), "");
    ss->First();
    // Adds the saved rows 1 and 3 to what is selected by now and empties the saved list, without
    // moving the current record.
    view->RestoreSelection();
    EXPECT_EQ(view->SavedCount(), 0);
    EXPECT_EQ(Selected(), "0 1 3");  // the focused first row keeps its own selection
    EXPECT_EQ(Id(), 1);
    // A list with a bookmark of a deleted record is freed whole (the leak checker watches).
    view->SaveSelection(false);
    ss->Last();
    // The test doesn't free this bookmark: that is left to FreeBookmarkList, which runs after the
    // record has been deleted.
    view->AddBookmark(ss->GetBookmark());
    ss->Delete();
    view->FreeBookmarkList();
    EXPECT_EQ(view->SavedCount(), 0);
    view->SaveSelection(false);  // left for the view's destructor
}

// Keeps the text of every message logged while it is attached.
struct TCaptureLog : TCustomLog {
    std::string text;
    int count = 0;
    bool LogRec(TLogMessage* Msg) override {
        // Copies by the given length rather than relying on a terminator.
        text.append(Msg->Text, size_t(Msg->TextLen));
        text += "\n";
        ++count;
        return true;
    }
};

TEST_F(TDBListViewTest, AFailingDisplayTextIsLoggedOnceAndLeavesTheItemEmpty) {
    Make();
    ASSERT_NE(AppLog, nullptr) << "the process log is not running";
    auto* capture = new TCaptureLog();
    // The test's own reference keeps the object alive after RemoveILog, so its count and text can
    // still be read; Release at the end gives it up.
    capture->AddRef();
    AppLog->AddILog(capture);
    ss->FieldByName("NAME")->OnGetText = [](TField*, AnsiString&, bool) {
        throw Exception("broken");
    };
    EXPECT_EQ(Text(1, 1), "");
    EXPECT_EQ(Text(1, 0), "2");
    EXPECT_NO_THROW({
        view->Repaint();
        PaintWindowTree(form->Handle());
    });
    EXPECT_EQ(Text(1, 1), "");
    EXPECT_EQ(Id(), 1);  // the current record stays
    AppLog->RemoveILog(capture);
    // The repeated reads of the cell and the repaint all ask for the failing text, yet only one
    // message may come out.
    EXPECT_EQ(capture->count, 1) << capture->text;
    EXPECT_NE(capture->text.find("broken"), std::string::npos) << capture->text;
    capture->Release();
}

TEST_F(TDBListViewTest, ImagesComeFromTheHandler) {
    Make();
    LVITEM it;
    it.mask = LVIF_IMAGE;
    it.iItem = 2;
    SendMessage(view->Handle(), LVM_GETITEM, 0, LPARAM(&it));
    EXPECT_EQ(it.iImage, 0);
    // The handler runs with the requested row's record current: row 2 has ID 3, so the index is
    // 30.
    view->OnGetImageIndex = [&](TObject*, int& index) { index = Id() * 10; };
    SendMessage(view->Handle(), LVM_GETITEM, 0, LPARAM(&it));
    EXPECT_EQ(it.iImage, 30);
    EXPECT_EQ(Id(), 1);  // the record drawn is put back
}

TEST_F(TDBListViewTest, ColumnsInTheControl) {
    Make();
    // Reads the format and width back from the window, not from the column object.
    auto fmt = [&](int i) {
        LVCOLUMN c;
        c.mask = LVCF_FMT | LVCF_WIDTH;
        SendMessage(view->Handle(), LVM_GETCOLUMN, WPARAM(i), LPARAM(&c));
        return std::pair{c.fmt, c.cx};
    };
    view->Columns()->Items(0)->SetAlignment(taRightJustify);
    view->Columns()->Items(1)->SetAlignment(taRightJustify);
    EXPECT_EQ(fmt(0).first, LVCFMT_LEFT);  // the first column ignores it
    EXPECT_EQ(fmt(1).first, LVCFMT_RIGHT);
    view->Columns()->Items(1)->SetWidth(80);
    EXPECT_EQ(fmt(1).second, 80);
    EXPECT_EQ(view->Columns()->Items(1)->Width(), 80);
    // A new column goes into the control at its index; a freed one leaves it.
    TListColumn* extra = view->Columns()->Add();
    extra->SetCaption("X");
    // A column that was given no width gets 50.
    EXPECT_EQ(fmt(2).second, 50);
    delete extra;
    LVCOLUMN c;
    c.mask = LVCF_WIDTH;
    // LVM_GETCOLUMN returns 0 for an index without a column, which shows that the freed one has
    // left the control.
    EXPECT_EQ(SendMessage(view->Handle(), LVM_GETCOLUMN, 2, LPARAM(&c)), 0);
    // Automatic width: the widest text of the column.
    view->Columns()->Items(1)->SetWidth(kAutoSizeWidth);
    // The column keeps the special value, while the control holds a real width in pixels. The
    // bound of 80 below shows that the width set earlier was replaced.
    EXPECT_EQ(view->Columns()->Items(1)->StoredWidth(), kAutoSizeWidth);
    EXPECT_GT(fmt(1).second, view->StringWidth("r5"));
    EXPECT_LT(fmt(1).second, 80);
    // A click on a header names its column.
    TListColumn* clicked = nullptr;
    view->OnColumnClick = [&](TObject*, TListColumn* col) { clicked = col; };
    // Just right of the first column's edge, so inside the second header: with a width of 50 the
    // click is at x = 55.
    ClickAt(view, fmt(0).second + 5, 5);
    EXPECT_EQ(clicked, view->Columns()->Items(1));
}

TEST_F(TDBListViewTest, AnAutomaticWidthIsWrittenAsWidthType) {
    // The text is read back by class name, so the list's class must be registered before
    // TextToComponent can create it.
    RegisterClass(TDBListView::StaticClass());
    Make();
    view->Columns()->Items(1)->SetWidth(kHeaderSizeWidth);
    // The source isn't owned by the form, so it is taken off before the form is written.
    view->SetDataSource(nullptr);
    AnsiString text = ComponentToText(form);
    EXPECT_NE(text.find("WidthType = (-2)"), AnsiString::npos) << text;
    // Looks for a second WidthType after the first: the column with a plain width must not write
    // one.
    EXPECT_EQ(text.find("WidthType", text.find("WidthType") + 1), AnsiString::npos) << text;
    std::unique_ptr<TForm> copy(new TForm(nullptr));
    TextToComponent(text, copy.get());
    auto* l = dynamic_cast<TDBListView*>(copy->FindComponent("List1"));
    ASSERT_TRUE(l);
    ASSERT_EQ(l->Columns()->Count(), 2);
    EXPECT_EQ(l->Columns()->Items(1)->StoredWidth(), kHeaderSizeWidth);
    EXPECT_EQ(l->Columns()->Items(0)->StoredWidth(), 50);
    EXPECT_EQ(l->Columns()->Items(1)->FieldName(), "NAME");
    EXPECT_EQ(l->ViewStyle(), vsReport);
}

TEST_F(TDBListViewTest, AddAllFieldsMakesAColumnPerVisibleField) {
    Open("select ID, NAME, NAME as WIDE from T order by ID");
    ss->FieldByName("ID")->SetVisible(false);
    ss->FieldByName("WIDE")->SetDisplayWidth(1000);
    ss->FieldByName("NAME")->SetDisplayLabel(std::string(60, 'W').c_str());
    Make();
    // Replaces the two columns Make added: ID is hidden, which leaves NAME and WIDE.
    view->AddAllFields();
    ASSERT_EQ(view->Columns()->Count(), 2);
    EXPECT_EQ(view->Columns()->Items(0)->FieldName(), "NAME");
    EXPECT_EQ(view->Columns()->Items(1)->FieldName(), "WIDE");
    // The wide field is cut to the client width; the long caption needs more than that.
    EXPECT_EQ(view->Columns()->Items(1)->StoredWidth(), view->ClientWidth());
    EXPECT_EQ(view->Columns()->Items(0)->StoredWidth(),
              view->StringWidth(std::string(60, 'W').c_str()) + 5);
    EXPECT_GT(view->Columns()->Items(0)->StoredWidth(), view->ClientWidth());
    EXPECT_EQ(Text(2, 1), "r3");
}

TEST_F(TDBListViewTest, TheFieldMap) {
    Make();
    TListDataLink* link = view->DataLink();
    EXPECT_TRUE(link->AddMapping("NAME"));
    EXPECT_EQ(link->GetMappedIndex(0), ss->FieldByName("NAME")->Index());
    EXPECT_EQ(link->Fields(0), ss->FieldByName("NAME"));
    // The map holds one entry, so -1 and 1 lie just outside it on either side.
    for (int outside : {-1, 1}) {
        EXPECT_EQ(link->GetMappedIndex(outside), -1);
        EXPECT_EQ(link->Fields(outside), nullptr);
    }
    EXPECT_THROW(link->AddMapping("NOPE"), EDatabaseError);
    // The refused name left no entry behind.
    EXPECT_EQ(link->FieldCount(), 1);
    link->ClearMapping();
    EXPECT_EQ(link->GetMappedIndex(0), -1);
}

TEST_F(TDBListViewTest, UpdateBracketsAndOwners) {
    Make();
    view->EndUpdate();  // unbalanced: stays at zero
    EXPECT_EQ(view->UpdateCount(), 0);
    view->BeginUpdate();
    view->BeginUpdate();
    ss->Last();
    EXPECT_EQ(view->FocusedRow(), 0);  // busy: nothing moves yet
    view->EndUpdate();
    // One of the two brackets is still open; only the outer EndUpdate brings the focus to row 4.
    EXPECT_EQ(view->FocusedRow(), 0);
    view->EndUpdate();
    EXPECT_EQ(view->FocusedRow(), 4);
    EXPECT_THROW(TIconOptions(nullptr), EInvalidOperation);
    EXPECT_FALSE(view->CustomSort());
    EXPECT_FALSE(view->AlphaSort());
}

TEST_F(TDBListViewTest, ChangingTheViewStyleKeepsTheRows) {
    Make();
    ss->MoveBy(3);
    // Counts the rows that fit in the list's height, not the five that exist.
    EXPECT_GT(view->VisibleRowCount(), 5);
    view->SetViewStyle(vsIcon);
    EXPECT_EQ(view->VisibleRowCount(), 0);
    EXPECT_EQ(Count(), 5);
    // Options that re-create the window bring the rows and the focus back.
    view->SetReadOnly(true);
    EXPECT_EQ(Count(), 5);
    EXPECT_EQ(view->FocusedRow(), 3);
    view->IconOptions()->SetArrangement(iaLeft);
    EXPECT_EQ(GetWindowLong(view->Handle(), GWL_STYLE) & LVS_ALIGNLEFT, LONG(LVS_ALIGNLEFT));
    EXPECT_EQ(Count(), 5);
    EXPECT_EQ(view->Columns()->Count(), 2);
}

}  // namespace
namespace {
TEST_F(TDBListViewTest, RightClickOpensThePopupMenu) {
    Make();
    auto* menu = new TPopupMenu(form);
    auto* item = new TMenuItem(menu);
    item->SetCaption("x");
    menu->Items()->Add(item);
    view->SetPopupMenu(menu);
    // Cancels the menu as soon as it is tracked, so the test doesn't wait for a user's choice.
    SetMenuScript([](TMenuTracker& t) { t.Cancel(); });
    // Only the difference is checked, so menus tracked earlier don't matter.
    int tracked = TrackedMenuCount();
    RECT r{};
    SendMessage(view->Handle(), LVM_GETITEMRECT, 2, LPARAM(&r));
    UiInput::ClickAt(view, r.Left + 5, (r.Top + r.Bottom) / 2, mbRight);
    EXPECT_EQ(TrackedMenuCount(), tracked + 1);
    EXPECT_EQ(Id(), 3);  // the row under the click became current
    // Removes the script so that it doesn't act on menus opened by later tests.
    SetMenuScript(nullptr);
}
}  // namespace
