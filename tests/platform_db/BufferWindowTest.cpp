/*
 * Checks which rows a data link sees through its buffer window, and which of them is active, while
 * the dataset scrolls, is edited or has its buffer count changed. Each test fills an in-memory set
 * with numbered rows, joins a logging link to it through a data source and sets the link's
 * BufferCount. It then moves or edits the dataset directly and reads the result back through the
 * link. The order of setup matters for the expected numbers, since the window depends on where the
 * cursor stood before each move.
 */
#include <functional>
#include <string>
#include <vector>

#include "DbTestUtil.h"

namespace {

// One line of the scroll table. The steps are chained: each starts where the one before left the
// dataset, so the expected values hold only in table order.
struct WindowStep {
    const char* name;
    std::function<Integer(TDataSet&)> move;  // answers the distance moved
    // Smaller than the distance asked for when an end is in the way: MoveBy(-10) from record 4
    // answers -3.
    Integer moved;
    const char* heard;  // what the five-row link heard
    // Zero-based row in the window, so ids[linkActive] is the active record.
    Integer linkActive;
    std::vector<Integer> ids;  // the window, top to bottom
    bool bof, eof;
};

// Twelve rows seen through a link with BufferCount 5, one step after the other. Every
// move first asks the links to check browse mode ("check").
TEST(BufferWindow, FiveRowLinkWhileScrolling) {
    // Locals are destroyed in reverse order, so the links go before the source and the source
    // before the dataset.
    TArrayDataSet ds;
    FillNumbered(ds, 12);
    TDataSource src(nullptr);
    TLogLink grid;
    TLogLink single;
    src.SetDataSet(&ds);
    grid.SetDataSource(&src);
    grid.SetBufferCount(5);
    single.SetDataSource(&src);
    // The dataset buffers as many rows as its larger link asks for: grid wants 5, single has kept
    // its one row.
    ASSERT_EQ(ds.BufferCount(), 5);
    // n is captured by value because the returned function is called long after by() has returned.
    auto by = [](Integer n) { return [n](TDataSet& d) { return d.MoveBy(n); }; };
    // The number after "scrolled" is how far the window slid, not how far the cursor went. From
    // record 6 on the bottom row of 2..6, MoveBy(3) reaches record 9 and slides the window by 3 to
    // 5..9. MoveBy(-4) then reaches record 5, still inside, so the slide is 0 and just the active
    // row changes. A move that goes nowhere sends the check and no scroll event.
    const std::vector<WindowStep> steps = {
        {"first",
         [](TDataSet& d) {
             // First reports no distance, so the step answers 0 to fit the table.
             d.First();
             return 0;
         },
         0,
         "check,changed",
         0,
         {1, 2, 3, 4, 5},
         true,
         false},
        {"next inside", by(1), 1, "check,scrolled 0", 1, {1, 2, 3, 4, 5}, false, false},
        {"to the bottom row", by(3), 3, "check,scrolled 0", 4, {1, 2, 3, 4, 5}, false, false},
        {"past the bottom", by(1), 1, "check,scrolled 1", 4, {2, 3, 4, 5, 6}, false, false},
        {"three past", by(3), 3, "check,scrolled 3", 4, {5, 6, 7, 8, 9}, false, false},
        {"back inside", by(-4), -4, "check,scrolled 0", 0, {5, 6, 7, 8, 9}, false, false},
        {"above the top", by(-1), -1, "check,scrolled -1", 0, {4, 5, 6, 7, 8}, false, false},
        {"up to the first", by(-10), -3, "check,scrolled -3", 0, {1, 2, 3, 4, 5}, true, false},
        {"prior at bof", by(-1), 0, "check", 0, {1, 2, 3, 4, 5}, true, false},
        {"last",
         [](TDataSet& d) {
             // Last fills the window from the end: rows 8 to 12 with the active record on the
             // bottom row, and Eof is set at once.
             d.Last();
             return 0;
         },
         0,
         "check,changed",
         4,
         {8, 9, 10, 11, 12},
         false,
         true},
        {"next at eof", by(1), 0, "check", 4, {8, 9, 10, 11, 12}, false, true},
        {"two back", by(-2), -2, "check,scrolled 0", 2, {8, 9, 10, 11, 12}, false, false},
        {"to the end", by(100), 2, "check,scrolled 0", 4, {8, 9, 10, 11, 12}, false, true},
    };
    for (const WindowStep& s : steps) {
        SCOPED_TRACE(s.name);
        // Both logs are emptied so that the comparison below sees the events of this step alone,
        // not those of the setup or of earlier steps.
        grid.Log.clear();
        single.Log.clear();
        EXPECT_EQ(s.move(ds), s.moved);
        EXPECT_EQ(Join(grid.Log), s.heard);
        EXPECT_EQ(grid.ActiveRecord(), s.linkActive);
        EXPECT_EQ(grid.RecordCount(), 5);
        EXPECT_EQ(WindowIds(ds, grid), s.ids);
        EXPECT_EQ(ds.Bof(), s.bof);
        EXPECT_EQ(ds.Eof(), s.eof);
        // The one-row link always shows the active record as its row 0.
        EXPECT_EQ(single.ActiveRecord(), 0);
        EXPECT_EQ(single.RecordCount(), 1);
        // FirstRecord is the link's offset into the dataset's five buffers. The buffer it names
        // must hold the active row, so it has to follow the cursor even when the window itself
        // stays put.
        EXPECT_EQ(TArrayDataSet::Header(ds.Buffers(single.FirstRecord()))->Id,
                  ds.FieldByName("ID")->AsInteger());
        // Ties the table's own columns together: the id at the expected active row must be the
        // dataset's current ID.
        EXPECT_EQ(s.ids[size_t(s.linkActive)], ds.FieldByName("ID")->AsInteger());
    }
}

// With three rows and five buffers the link reports 3 rows, not 5. MoveBy(5) from record 1 can go
// only two rows, so it answers 2, stays on record 3 and sets Eof.
TEST(BufferWindow, FewerRowsThanBuffers) {
    TArrayDataSet ds;
    FillNumbered(ds, 3);
    TDataSource src(nullptr);
    TLogLink grid;
    src.SetDataSet(&ds);
    grid.SetDataSource(&src);
    grid.SetBufferCount(5);
    ds.First();
    EXPECT_EQ(grid.RecordCount(), 3);
    EXPECT_EQ(WindowIds(ds, grid), (std::vector<Integer>{1, 2, 3}));
    EXPECT_EQ(ds.MoveBy(5), 2);
    EXPECT_EQ(grid.ActiveRecord(), 2);
    EXPECT_TRUE(ds.Eof());
}

TEST(BufferWindow, BufferCountChangesKeepTheActiveRecord) {
    TArrayDataSet ds;
    FillNumbered(ds, 12);
    TDataSource src(nullptr);
    TLogLink grid;
    src.SetDataSet(&ds);
    grid.SetDataSource(&src);
    grid.SetBufferCount(5);
    ds.MoveBy(6);  // record 7, the bottom row: window 3..7
    ASSERT_EQ(WindowIds(ds, grid), (std::vector<Integer>{3, 4, 5, 6, 7}));
    // Shrinking must not lose the active record. Record 7 was on row 4 of 3..7; with two buffers
    // the window becomes 6..7 and the active row 1.
    grid.SetBufferCount(2);
    EXPECT_EQ(ds.BufferCount(), 2);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 7);
    EXPECT_EQ(WindowIds(ds, grid), (std::vector<Integer>{6, 7}));
    EXPECT_EQ(grid.ActiveRecord(), 1);
    grid.SetBufferCount(4);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 7);
    EXPECT_EQ(grid.RecordCount(), 4);
    // Which rows come in around record 7 is left open here; the window must have four rows and
    // record 7 must be the active one.
    std::vector<Integer> ids = WindowIds(ds, grid);
    EXPECT_EQ(ids[size_t(grid.ActiveRecord())], 7);
    // Detaching the link brings the dataset back to one buffer.
    grid.SetDataSource(nullptr);
    EXPECT_EQ(ds.BufferCount(), 1);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 7);
    // A link without a data source, or over one without a dataset, has its first record
    // active, and setting it changes nothing.
    EXPECT_EQ(grid.ActiveRecord(), 0);
    grid.SetActiveRecord(3);
    EXPECT_EQ(grid.ActiveRecord(), 0);
    TDataSource empty(nullptr);
    grid.SetDataSource(&empty);
    EXPECT_EQ(grid.ActiveRecord(), 0);
    // empty is declared after grid and is destroyed before it, so the link is detached first.
    grid.SetDataSource(nullptr);
}

TEST(BufferWindow, InsertAndDeleteInsideTheWindow) {
    TArrayDataSet ds;
    FillNumbered(ds, 6);
    TDataSource src(nullptr);
    TLogLink grid;
    src.SetDataSet(&ds);
    grid.SetDataSource(&src);
    grid.SetBufferCount(4);
    ds.First();
    // Lands on record 3, row 2 of the window 1..4.
    ds.MoveBy(2);
    ds.Insert();
    // The new record takes the active row; the rows below move down.
    EXPECT_EQ(grid.ActiveRecord(), 2);
    // Record 3 was on row 2 and is now on row 3, pushed down by the blank record.
    EXPECT_EQ(TArrayDataSet::Header(ds.Buffers(3))->Id, 3);
    ds.FieldByName("ID")->SetAsInteger(100);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 100);
    // Removes the row just posted; the record after it, 3, takes its place and the count returns
    // to 6.
    ds.Delete();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(ds.RecordCount(), 6);
}

}  // namespace

namespace {

// Edits seen through a five-row link over eight rows, each case from a fresh set. The
// window lists row ids (a new row gets id 9); activeId is the ID field of the active row.
TEST(BufferWindow, EditsInsideTheWindow) {
    struct Case {
        const char* name;
        std::function<void(TDataSet&)> op;
        std::vector<Integer> ids;
        Integer activeId;
        Integer rows;
    };
    auto setId = [](TDataSet& d, Integer id) { d.FieldByName("ID")->SetAsInteger(id); };
    const std::vector<Case> cases = {
        {"delete the top row",
         [](TDataSet& d) {
             d.First();
             // The rows below move up and record 6 is read in to fill the fifth row.
             d.Delete();
         },
         {2, 3, 4, 5, 6},
         2,
         7},
        {"delete the bottom row",
         [](TDataSet& d) {
             d.First();
             d.MoveBy(4);
             // Record 5 goes from the bottom row; record 6 takes that row and becomes active,
             // while rows 1 to 4 stay.
             d.Delete();
         },
         {1, 2, 3, 4, 6},
         6,
         7},
        {"delete the last record",
         [](TDataSet& d) {
             d.Last();
             // No row follows the last one, so the cursor falls back to record 7 and the window is
             // filled up from above with record 3.
             d.Delete();
         },
         {3, 4, 5, 6, 7},
         7,
         7},
        {"insert at the top",
         [&](TDataSet& d) {
             d.First();
             // The new record takes row 0 and pushes record 5 out at the bottom.
             d.Insert();
             setId(d, 100);
             d.Post();
         },
         {9, 1, 2, 3, 4},
         100,
         9},
        {"insert at the bottom row",
         [&](TDataSet& d) {
             d.First();
             d.MoveBy(4);
             // The new record takes the bottom row itself, so record 5 leaves the window and the
             // rows above do not move.
             d.Insert();
             setId(d, 100);
             d.Post();
         },
         {1, 2, 3, 4, 9},
         100,
         9},
        {"append",
         [&](TDataSet& d) {
             d.First();
             // Append goes to the end whatever the cursor position, so the window jumps from 1..5
             // to the last four old rows plus the new one.
             d.Append();
             setId(d, 100);
             d.Post();
         },
         {5, 6, 7, 8, 9},
         100,
         9},
        {"append then cancel",
         [](TDataSet& d) {
             d.First();
             d.Append();
             // Cancelling an append stays at the end, on record 8, and does not return to record
             // 1, where the cursor was before.
             d.Cancel();
         },
         {4, 5, 6, 7, 8},
         8,
         8},
        {"insert then cancel",
         [](TDataSet& d) {
             d.First();
             d.MoveBy(2);
             d.Insert();
             // Cancelling an insert returns to record 3, the row that the blank one had pushed
             // down.
             d.Cancel();
         },
         {1, 2, 3, 4, 5},
         3,
         8},
        {"edit keeps the window",
         [&](TDataSet& d) {
             d.First();
             d.MoveBy(3);
             d.Edit();
             // Changes the ID field but not the row id, so the window still lists 4 while the
             // active ID is 40.
             setId(d, 40);
             d.Post();
         },
         {1, 2, 3, 4, 5},
         40,
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TArrayDataSet ds;
        FillNumbered(ds, 8);
        TDataSource src(nullptr);
        TLogLink grid;
        src.SetDataSet(&ds);
        grid.SetDataSource(&src);
        grid.SetBufferCount(5);
        c.op(ds);
        EXPECT_EQ(WindowIds(ds, grid), c.ids);
        EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), c.activeId);
        // Compared by row id, not by the ID field, since the two differ for inserted and edited
        // rows.
        EXPECT_EQ(c.ids[size_t(grid.ActiveRecord())], TArrayDataSet::Header(ds.ActiveBuffer())->Id);
        EXPECT_EQ(ds.RecordCount(), c.rows);
    }
}

}  // namespace
