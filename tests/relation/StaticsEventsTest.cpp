// The static dataset's events: operation codes and their order, suppression counters, the
// data-changed and data-scrolled notifications and the update bracket.
#include <gtest/gtest.h>

#include <string>

#include "StaticsTestSupport.h"

namespace {

// Indexed by the numeric value of TRecordOperation, so the order must follow the enumeration:
// Cancel is 0, Post 7, Fetch 17 and Init 18. A new operation needs its name at its own position.
const char* const kOpNames[] = {"Cancel",  "Open",          "Close",  "Insert", "Edit",
                                "Delete",  "Range",         "Post",   "Scroll", "Pump",
                                "Apply",   "CancelUpdates", "Update", "Filter", "Order",
                                "Refresh", "Revert",        "Fetch",  "Init"};

// Records "<op" / ">op" for the operation events and "scrolled <N>" / "changed".
struct TEventLog {
    std::vector<std::string> Items;
    // Takes over four handlers of the set. The scroll handler reads N, so the set needs a field of
    // that name; an unfilled N is logged as 0.
    void Attach(TStaticSet& ds) {
        ds.BeforeOperation = [this](TDataSet*, TRecordOperation op) {
            Items.push_back(std::string("<") + kOpNames[op]);
        };
        ds.AfterOperation = [this](TDataSet*, TRecordOperation op) {
            Items.push_back(std::string(">") + kOpNames[op]);
        };
        ds.OnDataScrolled = [this](TDataSet* d) {
            Items.push_back("scrolled " + std::to_string(d->FieldByName("N")->AsInteger()));
        };
        ds.OnDataChanged = [this](TDataSet*) { Items.push_back("changed"); };
    }
    // Joins the entries with commas and empties the log, so each expectation covers what happened
    // since the previous Take. No events give an empty string.
    std::string Take() {
        std::string r;
        for (const std::string& s : Items) r += (r.empty() ? "" : ",") + s;
        Items.clear();
        return r;
    }
};

// Fixes the numbers themselves, because the name table above is indexed by them.
TEST(StaticsEvents, OperationCodes) {
    EXPECT_EQ(Integer(roCancel), 0);
    EXPECT_EQ(Integer(roPost), 7);
    EXPECT_EQ(Integer(roFetch), 17);
    EXPECT_EQ(Integer(roInit), 18);
    EXPECT_EQ(Integer(evValidate), 8);
}

TEST(StaticsEvents, OrderOfOperations) {
    TTestStaticSet ds(nullptr);
    AddField<TIntegerField>(ds, "N");
    AddField<TStringField>(ds, "NAME", 20);
    TEventLog log;
    log.Attach(ds);
    ds.Open();
    // Without a query source nothing is pumped or fetched; an empty set scrolls to no record.
    EXPECT_EQ(log.Take(), "<Open,>Init,>Open");
    ds.AppendRecord({Variant(1), Variant("a")});
    ds.AppendRecord({Variant(2), Variant("b")});
    log.Take();
    ds.Close();
    EXPECT_EQ(log.Take(), "<Close,>Close");
    ds.Open();
    EXPECT_EQ(log.Take(), "<Open,>Init,>Open");
    ds.AppendRecord({Variant(1), Variant("a")});
    ds.AppendRecord({Variant(2), Variant("b")});
    // Puts the set on N 1, from which the first step moves to 2.
    ds.First();
    log.Take();

    struct Step {
        const char* name;
        std::function<void()> run;
        const char* heard;
    };
    // The steps share one set and each starts where the one before left it, so their order
    // matters. The insert lands before N 2, giving 1, 3, 2; the first delete removes 3 and arrives
    // at 2, the second removes 2 and falls back to 1. Posting the insert brings no scroll notice,
    // as the new record was already announced as "scrolled 0".
    const Step steps[] = {
        {"next", [&] { ds.Next(); }, "<Scroll,scrolled 2,>Scroll"},
        {"next at the end", [&] { ds.Next(); }, "<Scroll,>Scroll"},
        {"edit", [&] { ds.Edit(); }, "<Edit,>Edit"},
        {"post keeps the record",
         [&] {
             ds.FieldByName("NAME")->SetAsString("c");
             ds.Post();
         },
         "<Post,<Update,>Update,changed,>Post"},
        // The new record is a record of its own for the scroll notice.
        {"insert", [&] { ds.Insert(); }, "<Insert,<Scroll,>Insert,scrolled 0,>Scroll"},
        {"post of the insert",
         [&] {
             ds.FieldByName("N")->SetAsInteger(3);
             ds.Post();
         },
         "<Post,<Update,>Update,changed,>Post"},
        {"cancel",
         [&] {
             ds.Edit();
             ds.Cancel();
         },
         "<Edit,>Edit,<Cancel,>Cancel"},
        {"delete", [&] { ds.Delete(); },
         "<Delete,<Scroll,<Update,>Update,changed,>Delete,scrolled 2,>Scroll"},
        {"delete while editing cancels first",
         [&] {
             ds.Edit();
             // Throws away the events of the Edit, so the step hears just what Delete causes,
             // beginning with the implied Cancel.
             log.Take();
             ds.Delete();
         },
         "<Cancel,>Cancel,<Delete,<Scroll,<Update,>Update,changed,>Delete,scrolled 1,>Scroll"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.run();
        EXPECT_EQ(log.Take(), s.heard);
    }
}

TEST(StaticsEvents, PostHandlerRunsWithoutAutoCalc) {
    TTestStaticSet ds(nullptr);
    FillRows(ds, 1);
    // Starts as true so that the test fails if the handler is never called for roPost.
    bool autoCalc = true;
    ds.BeforeOperation = [&](TDataSet* d, TRecordOperation op) {
        if (op == roPost) autoCalc = d->AutoCalcFields();
    };
    ds.Edit();
    ds.Post();
    EXPECT_FALSE(autoCalc);
    EXPECT_TRUE(ds.AutoCalcFields());
}

TEST(StaticsEvents, SuppressionCounters) {
    TTestStaticSet ds(nullptr);
    FillRows(ds, 3);
    TEventLog log;
    log.Attach(ds);
    // Two disables need two enables; an enable at zero stays at zero.
    ds.DisableEvents({evDataChanged, evDataChanged});
    ds.EnableEvents({evDataChanged});
    ds.DoOnDataChanged();
    EXPECT_EQ(log.Take(), "");
    ds.EnableEvents({evDataChanged});
    // The counter is already 0 here. If it went below, a later disable would merely bring it back
    // to 0 and suppress nothing.
    ds.EnableEvents({evDataChanged});
    EXPECT_EQ(ds.EventCounter(evDataChanged), 0);
    ds.DoOnDataChanged();
    EXPECT_EQ(log.Take(), "changed");

    // Deep nesting does not wrap: 300 disables still suppress after 299 enables.
    for (int i = 0; i < 300; ++i) ds.DisableEvents({evBeforeOperation});
    EXPECT_EQ(ds.EventCounter(evBeforeOperation), 300);
    for (int i = 0; i < 299; ++i) ds.EnableEvents({evBeforeOperation});
    ds.Next();
    // The counter still stands at 1, so just the before event is missing; the other events have
    // counters of their own.
    EXPECT_EQ(log.Take(), "scrolled 2,>Scroll");
    ds.EnableEvents({evBeforeOperation});
    ds.Next();
    EXPECT_EQ(log.Take(), "<Scroll,scrolled 3,>Scroll");

    // A record reached while scrolling is suppressed is remembered, not reported later.
    ds.DisableEvents({evDataScrolled, evAfterOperation});
    // Goes from N 3 to N 1 unheard. Neither the Refresh nor the MoveBy after the enable may bring
    // out a late "scrolled 1".
    ds.First();
    ds.EnableEvents({evDataScrolled, evAfterOperation});
    ds.Refresh();
    ds.MoveBy(0);
    EXPECT_EQ(log.Take(), "<Scroll,<Scroll");
}

TEST(StaticsEvents, DataChangedKeepsTheRelationCursor) {
    TTestStaticSet ds(nullptr);
    FillRows(ds, 3);
    ds.Next();
    ds.OnDataChanged = [](TDataSet* d) {
        // Moves the relation cursor away and then throws, so the cursor has to be put back on the
        // exception path too. It stood at index 1 after the Next.
        static_cast<TStaticSet*>(d)->DataList()->SetRecordIndex(0);
        throw Exception("handler failed");
    };
    EXPECT_THROW(ds.DoOnDataChanged(), Exception);
    EXPECT_EQ(ds.DataList()->RecordIndex(), 1);
}

TEST(StaticsEvents, NewRecordEventSuppressed) {
    TTestStaticSet ds(nullptr);
    FillRows(ds, 1);
    Integer calls = 0;
    ds.OnNewRecord = [&](TDataSet*) { ++calls; };
    ds.Append();
    ds.Cancel();
    // Just the first Append reaches the handler; the second runs with the event suppressed, which
    // leaves the count at 1.
    ds.DisableEvents({evNewRecord});
    ds.Append();
    ds.Cancel();
    EXPECT_EQ(calls, 1);
}

// ---- the update bracket ---------------------------------------------------------------------

TEST(StaticsUpdate, KeepsTheCurrentRow) {
    TTestStaticSet ds(nullptr);
    TDataSource src(nullptr);
    src.SetDataSet(&ds);
    TWindowLink grid(&src, 5);
    ds.SetOptions({sdoUseCalcFields, sdoCalcRecNoOnFilter});
    FillRows(ds, 20);
    ds.MoveBy(9);   // N = 10 at the bottom row of 6..10
    ds.MoveBy(-3);  // N = 7 at row 1
    ASSERT_EQ(grid.ActiveRecord(), 1);
    TEventLog log;
    log.Attach(ds);
    ds.BeginUpdate();
    // The option is taken away for the length of the bracket and comes back with the outermost
    // EndUpdate.
    EXPECT_FALSE(ds.Options().Contains(sdoCalcRecNoOnFilter));
    ds.BeginUpdate();
    ds.Last();
    ds.First();
    // Closes the inner level. The two moves are heard as operations, but the position is not
    // restored and the held notices stay back.
    ds.EndUpdate();
    EXPECT_EQ(log.Take(), "<Scroll,>Scroll,<Scroll,>Scroll");  // scrolled and changed held back
    ds.EndUpdate();
    EXPECT_TRUE(ds.Options().Contains(sdoCalcRecNoOnFilter));
    // The outer EndUpdate returns to N 7 and to its row in the window, so the grid shows 6 to 10
    // again although Last and First moved it.
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 7);
    EXPECT_EQ(grid.ActiveRecord(), 1);
    EXPECT_EQ(WindowValues(ds, grid), (std::vector<Integer>{6, 7, 8, 9, 10}));
    // One change notice at the end; the record is the one scrolled to before, so no scroll.
    std::string heard = log.Take();
    // The last 7 characters are the length of "changed", so the notice has to be the final event.
    EXPECT_EQ(heard.substr(heard.size() - 7), "changed");
    EXPECT_EQ(heard.find("scrolled"), std::string::npos);
    EXPECT_FALSE(ds.ControlsDisabled());

    // The row below the centre is restored from above.
    ds.MoveBy(3);  // N = 10, row 4
    ds.BeginUpdate();
    // Moves the window to the top of the set. Row 4 lies below the middle row 2 of the five, so
    // the restore must bring N 10 back to the bottom with 6 to 9 above it.
    ds.First();
    ds.EndUpdate();
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 10);
    EXPECT_EQ(grid.ActiveRecord(), 4);
}

TEST(StaticsUpdate, LostRecordReportsWhereTheSetStands) {
    TTestStaticSet ds(nullptr);
    FillRows(ds, 5);
    ds.MoveBy(2);
    TEventLog log;
    log.Attach(ds);
    ds.BeginUpdate();
    // Removes N 3, the record the bracket would return to. The set stays on its successor N 4.
    ds.Delete();
    ds.EndUpdate();
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 4);
    std::string heard = log.Take();
    // The current record differs from the one before the bracket, so a scroll notice is due here,
    // and it comes after the change notice.
    EXPECT_NE(heard.find("changed,scrolled 4"), std::string::npos) << heard;
    // Both suppression counters and the update count must be back at zero even though the record
    // was not found again.
    EXPECT_EQ(ds.EventCounter(evDataChanged), 0);
    EXPECT_EQ(ds.EventCounter(evDataScrolled), 0);
    EXPECT_EQ(ds.UpdateCount(), 0);
    ds.EndUpdate();  // unbalanced: nothing
    EXPECT_FALSE(ds.ControlsDisabled());
}

}  // namespace
