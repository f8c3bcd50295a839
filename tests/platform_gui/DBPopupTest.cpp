// The lookup list and its drop-down over a small dataset: rows, key value, choosing by mouse
// and keys, the mouse-up that closes the drop-down.
#include <gtest/gtest.h>

#include "GuiTestUtil.h"
#include "platform/gui/DBPopup.h"
#include "platform_db/DbTestUtil.h"

namespace {

// Puts a lookup list of four rows over a ten-record dataset and drives it through property
// setters, mouse messages and direct key calls. The list and the dataset share one position, so
// the tests compare the key value, the visible rows and the dataset's current record after a step.
// Deleting the form takes the list with it, and this happens before the base teardown; the dataset
// and the source are fixture members and outlive both. Choices are counted through OnClick,
// starting from zero in each test.
struct TLookupList : TGuiFixture {
    TArrayDataSet ds;
    TDataSource src{nullptr};
    TForm* form = nullptr;
    TPopupDataList* list = nullptr;
    int clicks = 0;

    void SetUp() override {
        TGuiFixture::SetUp();
        FillNumbered(ds, 10);  // ID 1..10, NAME "N<id>", AMOUNT id * 1.5
        src.SetDataSet(&ds);
        form = new TForm(Application);
        form->SetBounds(100, 100, 300, 200);
        list = new TPopupDataList(form);
        list->SetParent(form);
        list->SetRowCount(4);
        list->SetKeyField("ID");
        list->SetListField("NAME");
        list->SetListSource(&src);
        list->OnClick = [this](TObject*) { ++clicks; };
    }
    void TearDown() override {
        delete form;
        TGuiFixture::TearDown();
    }
    // Aims at the middle of a row, away from its edges: with an item height of 13, row 2 gives 2 *
    // 13 + 6 = 32.
    int RowY(int row) const { return row * list->ItemHeight() + list->ItemHeight() / 2; }
    // The left button counts as held for every message but its release, so a WM_MOUSEMOVE sent
    // from here reads as a drag.
    void Mouse(UINT msg, int y, int x = 10) {
        list->Perform(msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
    }
    // Goes by RecordCount(), the rows that hold a record, so 100 rows over ten records give ten
    // texts.
    std::vector<AnsiString> Rows() const {
        std::vector<AnsiString> r;
        for (int i = 0; i < list->RecordCount(); ++i) r.push_back(list->RowText(i));
        return r;
    }
};

TEST_F(TLookupList, RowsShowTheLookupRecords) {
    ASSERT_TRUE(list->ListActive());
    EXPECT_EQ(list->RowCount(), 4);
    EXPECT_EQ(list->Height(), 4 * list->ItemHeight() + 2);
    EXPECT_EQ(Rows(), (std::vector<AnsiString>{"N1", "N2", "N3", "N4"}));
    // No key has been set yet, so no row is the key's row, while SelectedItem() still gives the
    // text of the dataset's current record.
    EXPECT_EQ(list->KeyRow(), -1);
    EXPECT_EQ(list->SelectedItem(), "N1");
    // Rows follow RowCount at both edges.
    list->SetRowCount(0);
    // The row count is kept within 1 to 100: 0 becomes 1, and 101 below becomes 100.
    EXPECT_EQ(list->RowCount(), 1);
    EXPECT_EQ(Rows().size(), 1u);
    list->SetRowCount(101);
    EXPECT_EQ(list->RowCount(), 100);
    EXPECT_EQ(Rows().size(), 10u);
    // Several list fields: the index picks the text.
    list->SetListField("NAME;AMOUNT");
    list->SetListFieldIndex(1);
    list->SetKeyValue(Variant(4));
    // AMOUNT is the ID times 1.5, so key 4 shows 4 * 1.5 = 6.
    EXPECT_EQ(list->SelectedItem(), "6");
    EXPECT_EQ(list->ListFieldObject()->FieldName(), "AMOUNT");
    list->SetListFieldIndex(5);  // beyond the fields: the first
    EXPECT_EQ(list->ListFieldObject()->FieldName(), "NAME");
    // Without a list field the key is shown.
    list->SetListField("");
    EXPECT_EQ(list->RowText(0), "1");
    // An unknown field name throws and leaves the list inactive until a valid one is set; the key
    // field below behaves alike.
    EXPECT_THROW(list->SetListField("NOPE"), EDatabaseError);
    EXPECT_FALSE(list->ListActive());
    list->SetListField("NAME");
    EXPECT_THROW(list->SetKeyField("MISSING"), EDatabaseError);
    list->SetKeyField("ID");
    EXPECT_TRUE(list->ListActive());
}

// The cases run on one list without a reset, so their order counts: the missing key comes right
// after key 10, which makes landing on record 1 a real move.
TEST_F(TLookupList, KeyValuePositionsTheList) {
    struct {
        const char* name;
        Variant key;
        Integer current;  // the lookup dataset's record after it
        bool shown;
    } cases[] = {
        {"a key in the first rows", Variant(2), 2, true},
        {"a key further down", Variant(9), 9, true},
        {"the last key", Variant(10), 10, true},
        {"a missing key goes to the first record", Variant(99), 1, false},
        {"null", Null, 1, false},
        {"the first key", Variant(1), 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->SetKeyValue(c.key);
        EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), c.current);
        EXPECT_EQ(list->SelectedItem(), "N" + IntToStr(c.current));
        if (c.shown) {
            ASSERT_GE(list->KeyRow(), 0);
            EXPECT_EQ(list->RowText(list->KeyRow()), "N" + IntToStr(c.current));
            EXPECT_EQ(list->KeyRow(), list->RecordIndex());
        } else {
            EXPECT_EQ(list->KeyRow(), -1);
        }
    }
    EXPECT_EQ(clicks, 0);  // setting the key is no choice of the user's
}

TEST_F(TLookupList, MouseUpClosesTheDropDown) {
    // The editor's side of the drop-down: shown below it; a left release closes it, accepting
    // inside the client area.
    Variant accepted;
    int closes = 0;
    // The coordinates are relative to the list's client area, with Right and Bottom outside it.
    // The key is read before the list is hidden.
    list->OnMouseUp = [&](TObject*, TMouseButton b, TShiftState, int x, int y) {
        if (b != mbLeft) return;
        ++closes;
        TRect r = list->ClientRect();
        if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) accepted = list->KeyValue();
        list->Hide();
    };
    list->SetBounds(150, 300, 120, list->Height());
    list->Show();
    ASSERT_TRUE(IsWindowVisible(list->Handle()));
    // A click must not activate the drop-down's window, or the editor would lose the focus.
    EXPECT_EQ(list->Perform(WM_MOUSEACTIVATE, 0, 0), 3);  // MA_NOACTIVATE
    EXPECT_NE(GetWindowLong(list->Handle(), GWL_STYLE) & WS_POPUP, 0);
    EXPECT_NE(GetWindowLong(list->Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);

    Mouse(WM_LBUTTONDOWN, RowY(1));
    EXPECT_EQ(list->KeyValue(), Variant(2));
    Mouse(WM_MOUSEMOVE, RowY(3));  // dragging over the rows chooses along
    EXPECT_EQ(list->KeyValue(), Variant(4));
    EXPECT_EQ(closes, 0);
    // The release chooses too, going from row 3 back to row 2, and does so before OnMouseUp runs:
    // the handler already reads key 3.
    Mouse(WM_LBUTTONUP, RowY(2));
    EXPECT_EQ(list->KeyValue(), Variant(3));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(accepted, Variant(3));
    EXPECT_FALSE(list->Visible());
    // Press, drag and release each changed the key (2, 4, 3), so three is the least number of
    // notices.
    EXPECT_GE(clicks, 3);

    // Released below the list: the last row is chosen, the drop-down closes without accepting.
    accepted = Variant();
    list->Show();
    Mouse(WM_LBUTTONDOWN, RowY(0));
    Mouse(WM_LBUTTONUP, list->ClientHeight() + 30);
    EXPECT_EQ(closes, 2);
    EXPECT_TRUE(VarIsEmpty(accepted));
    EXPECT_EQ(list->KeyValue(), Variant(4));
    EXPECT_FALSE(list->Visible());
}

// Each case goes on from the key the one before left, so the order is fixed. A page is one row
// less than the four visible: 5 to 8 and back to 5.
TEST_F(TLookupList, KeysMoveTheChoice) {
    list->SetKeyValue(Variant(5));
    struct {
        const char* name;
        Word key;
        int key_after;
    } cases[] = {
        {"down", VK_DOWN, 6},          {"right", VK_RIGHT, 7},           {"up", VK_UP, 6},
        {"left", VK_LEFT, 5},          {"page down", VK_NEXT, 8},        {"page up", VK_PRIOR, 5},
        {"end", VK_END, 10},           {"down at the end", VK_DOWN, 10}, {"home", VK_HOME, 1},
        {"up at the start", VK_UP, 1}, {"another key", 'A', 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Word key = c.key;
        list->KeyDown(key, {});
        EXPECT_EQ(list->KeyValue(), Variant(c.key_after));
        EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), c.key_after);
        ASSERT_GE(list->KeyRow(), 0);
        EXPECT_EQ(list->RowText(list->KeyRow()), "N" + IntToStr(c.key_after));
    }
    // The loop ends on key 1, so a Down that still worked would give 2.
    list->SetReadOnly(true);
    Word key = VK_DOWN;
    list->KeyDown(key, {});
    EXPECT_EQ(list->KeyValue(), Variant(1));
}

TEST_F(TLookupList, TheListFollowsItsSource) {
    list->SetKeyValue(Variant(3));
    ds.Close();
    EXPECT_FALSE(list->ListActive());
    EXPECT_EQ(list->RecordCount(), 0);
    // With the dataset closed, asking for a row that is not there gives an empty text and no
    // error.
    EXPECT_EQ(list->RowText(0), "");
    Word key = VK_DOWN;
    list->KeyDown(key, {});  // nothing to move
    ds.Open();
    EXPECT_TRUE(list->ListActive());
    // The list fills itself again when the dataset opens; nothing is called on the list in
    // between.
    EXPECT_EQ(list->RecordCount(), 4);
    // Rows appended to the lookup dataset show up.
    ds.Last();
    ds.AppendRecord({Variant(11), Variant("N11"), Variant(16.5)});
    list->SetKeyValue(Variant(11));
    EXPECT_EQ(list->SelectedItem(), "N11");
    EXPECT_GE(list->KeyRow(), 0);
    // A freed source lets the list go.
    {
        // This source dies at the end of the block while the list still refers to it, so the list
        // has to drop the pointer by itself.
        TDataSource other(nullptr);
        other.SetDataSet(&ds);
        list->SetListSource(&other);
        EXPECT_TRUE(list->ListActive());
    }
    EXPECT_EQ(list->ListSource(), nullptr);
    EXPECT_FALSE(list->ListActive());
}

TEST_F(TLookupList, Snapshot) {
    list->SetKeyValue(Variant(2));
    list->SetBounds(0, 0, 120, list->Height());
    list->Show();
    std::string png = SnapshotWindow(list->Handle(), "lookup-popup.png");
    EXPECT_TRUE(PngHasSize(png, list->Width(), list->Height()));
}

}  // namespace
