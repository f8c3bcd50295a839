/*
 * Tests the client dataset in two settings: as a table held in memory, and as a client fed by a
 * provider over an array dataset. The in-memory tests mostly start from MakeLocal, which leaves
 * the change log empty, so ChangeCount and Delta then show just what the test did. Rows flattens
 * the visible records into one string, so order and content are compared together. In the second
 * half TLocalTier wires source, provider, server and client; edits made in the client travel
 * through ApplyUpdates, and rows changed meanwhile at the source come back as errors.
 */
#include <functional>
#include <string>
#include <vector>

#include "ArrayDataSet.h"
#include "DbTestUtil.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Params.h"
#include "platform/db/Provider.h"
#include "platform/rtl/DateTime.h"

namespace {

// ID integer, NAME string(20); rows ID 1..n, NAME "N<id>".
void MakeLocal(TClientDataSet& cds, Integer n) {
    // The definitions must be there before CreateDataSet, which builds the table from them. Their
    // order also fixes the value positions in a delta row: ID is 0 and NAME is 1.
    cds.FieldDefs()->Add("ID", ftInteger);
    cds.FieldDefs()->Add("NAME", ftString, 20);
    cds.CreateDataSet();
    for (Integer i = 1; i <= n; ++i)
        cds.AppendRecord({Variant(i), Variant("N" + std::to_string(i))});
    // The appends above are logged as inserts. Merging makes them the base data, so ChangeCount
    // starts at 0 and CancelUpdates comes back to these rows, not to an empty table.
    cds.MergeChangeLog();
    cds.First();
}

// The rows top to bottom as "id:name".
std::string Rows(TClientDataSet& cds) {
    std::string r;
    // The walk below moves the cursor, so the place is remembered. Tests rely on this when they
    // check the current record right after calling Rows.
    TBookmarkStr at = cds.Bookmark();
    // Linked controls must not follow the walk. The call has to be paired with EnableControls at
    // the end, so nothing may return in between.
    cds.DisableControls();
    cds.First();
    while (!cds.Eof()) {
        // The separator goes before every row but the first. A null NAME adds no text after the
        // colon, which is why expected strings hold items such as "9:".
        if (!r.empty()) r += ' ';
        r += cds.FieldByName("ID")->AsString() + ":" + cds.FieldByName("NAME")->AsString();
        cds.Next();
    }
    // An empty or no longer valid bookmark is not used; the cursor then stays where the walk
    // ended.
    if (!at.empty() && cds.BookmarkValid(const_cast<char*>(at.data()))) cds.SetBookmark(at);
    cds.EnableControls();
    return r;
}

// A failed ASSERT_TRUE returns from this helper alone. The test is marked as failed, but the
// caller goes on with whatever record is current.
void Go(TClientDataSet& cds, Integer id) {
    ASSERT_TRUE(cds.Locate("ID", Variant(id), {})) << id;
}

// Goes to the row, edits it and posts at once, so one call makes one complete modification in the
// log.
void SetName(TClientDataSet& cds, Integer id, const char* name) {
    Go(cds, id);
    cds.Edit();
    cds.FieldByName("NAME")->SetAsString(name);
    cds.Post();
}

}  // namespace

// Each case makes its change on "1:N1 2:N2 3:N3" and is checked in three ways: the log as it
// stands, the log merged, and the log cancelled. Merging and cancelling both empty the log, so the
// merge is done on a second dataset with the same change.
TEST(ClientDataSet, ChangeLog) {
    struct Case {
        const char* name;
        std::function<void(TClientDataSet&)> change;
        // Counts changed rows, not calls: several edits of one row make one entry.
        Integer changeCount;
        std::string rows;  // after the change
        // Expected kinds in log order; empty when the change must leave no entry.
        std::vector<TUpdateKind> delta;
    };
    const Case cases[] = {
        {"edit", [](TClientDataSet& c) { SetName(c, 2, "X"); }, 1, "1:N1 2:X 3:N3", {ukModify}},
        {"edit twice keeps one entry",
         [](TClientDataSet& c) {
             // Both posts hit row 2, so the second one updates the entry made by the first and the
             // count stays 1.
             SetName(c, 2, "X");
             SetName(c, 2, "Y");
         },
         1,
         "1:N1 2:Y 3:N3",
         {ukModify}},
        {"insert at the cursor",
         [](TClientDataSet& c) {
             // InsertRecord puts the row before the current one, so with the cursor on 2 the new
             // row 9 lands between 1 and 2.
             Go(c, 2);
             c.InsertRecord({Variant(9), Variant("I")});
         },
         1,
         "1:N1 9:I 2:N2 3:N3",
         {ukInsert}},
        {"append",
         [](TClientDataSet& c) {
             c.AppendRecord({Variant(9), Variant("A")});
         },
         1,
         "1:N1 2:N2 3:N3 9:A",
         {ukInsert}},
        {"delete the first",
         [](TClientDataSet& c) {
             Go(c, 1);
             c.Delete();
         },
         1,
         "2:N2 3:N3",
         {ukDelete}},
        {"delete the last",
         [](TClientDataSet& c) {
             Go(c, 3);
             c.Delete();
         },
         1,
         "1:N1 2:N2",
         {ukDelete}},
        {"insert then delete leaves nothing",
         [](TClientDataSet& c) {
             // The base never had row 9, so deleting it removes the insert entry instead of adding
             // a delete: the count goes from 1 back to 0.
             c.AppendRecord({Variant(9), Variant("A")});
             Go(c, 9);
             c.Delete();
         },
         0,
         "1:N1 2:N2 3:N3",
         {}},
        {"edit then delete is a delete",
         [](TClientDataSet& c) {
             // The delete takes the place of the earlier modify, so the row has one entry, not
             // two.
             SetName(c, 2, "X");
             Go(c, 2);
             c.Delete();
         },
         1,
         "1:N1 3:N3",
         {ukDelete}},
        {"edit of an inserted row stays an insert",
         [](TClientDataSet& c) {
             // Row 9 is still unknown to the base, so the edit changes the values of the insert
             // entry and adds no modify.
             c.AppendRecord({Variant(9), Variant("A")});
             SetName(c, 9, "B");
         },
         1,
         "1:N1 2:N2 3:N3 9:B",
         {ukInsert}},
        {"no logging",
         [](TClientDataSet& c) {
             // Without logging the edit and the delete change the rows directly. The count stays 0
             // and CancelUpdates has nothing to bring back.
             c.SetLogChanges(false);
             SetName(c, 2, "X");
             Go(c, 3);
             c.Delete();
         },
         0,
         "1:N1 2:X",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet cds;
        MakeLocal(cds, 3);
        c.change(cds);
        EXPECT_EQ(cds.ChangeCount(), c.changeCount);
        EXPECT_EQ(Rows(cds), c.rows);
        // The packet is read through a plain pointer, so the variant that holds it is kept alive
        // for as long as d is used.
        Variant held = cds.Delta();
        TPacket* d = PacketOf(held, pkDelta);
        std::vector<TUpdateKind> kinds;
        // No packet is accepted here and counts as an empty delta; a case that expects entries
        // then fails on the comparison.
        if (d)
            for (const TDeltaRow& r : d->Delta) kinds.push_back(r.Kind);
        EXPECT_EQ(kinds, c.delta);

        TClientDataSet again;  // the same change, then merged
        MakeLocal(again, 3);
        c.change(again);
        // Merging drops the log but must leave the visible rows as the change made them.
        again.MergeChangeLog();
        EXPECT_EQ(again.ChangeCount(), 0);
        EXPECT_EQ(Rows(again), c.rows);

        cds.CancelUpdates();
        EXPECT_EQ(cds.ChangeCount(), 0);
        // Cases with an empty log are skipped, because cancelling does not restore the base for
        // them: after "no logging" the rows remain "1:N1 2:X".
        if (c.changeCount) {
            EXPECT_EQ(Rows(cds), "1:N1 2:N2 3:N3");
        }
    }
}

TEST(ClientDataSet, EditingUnderAWindowOfBuffers) {
    // A control showing ten rows keeps ten buffers: the cursor must still follow the
    // active record, not the last one read into the window.
    TClientDataSet cds;
    MakeLocal(cds, 5);
    TDataSource source(nullptr);
    source.SetDataSet(&cds);
    TLogLink link;
    link.SetBufferCount(10);
    link.SetDataSource(&source);
    cds.First();
    cds.Next();  // row 2 active, rows 1..5 in the window
    // Insert places the new row before row 2. Its NAME is not set, so it shows as "9:".
    cds.Insert();
    cds.FieldByName("ID")->SetAsInteger(9);
    cds.Post();
    EXPECT_EQ(Rows(cds), "1:N1 9: 2:N2 3:N3 4:N4 5:N5");
    // The order is now 1, 9, 2, so it takes two steps from the first row to reach row 2.
    cds.First();
    cds.Next();
    cds.Next();  // row 2
    cds.Edit();
    cds.FieldByName("NAME")->SetAsString("X");
    cds.Post();
    // The cursor must still be on row 2 after the post. Once that row is gone it stands on the one
    // that followed, ID 3.
    cds.Delete();
    EXPECT_EQ(Rows(cds), "1:N1 9: 3:N3 4:N4 5:N5");
    EXPECT_EQ(cds.FieldByName("ID")->AsInteger(), 3);
    // One entry is the insert of 9, the other the delete of 2, which replaced the modify posted
    // just before.
    EXPECT_EQ(cds.ChangeCount(), 2);
    link.SetDataSource(nullptr);
}

TEST(ClientDataSet, DeltaValuesAndStatus) {
    TClientDataSet cds;
    MakeLocal(cds, 3);
    SetName(cds, 2, "X");
    EXPECT_EQ(cds.UpdateStatus(), usModified);
    // OldValue gives the value from before the logged change, while AsString gives the current
    // one.
    EXPECT_EQ(cds.FieldByName("NAME")->OldValue().AsString(), "N2");
    EXPECT_EQ(cds.FieldByName("NAME")->AsString(), "X");
    Variant held = cds.Delta();
    TPacket* d = PacketOf(held, pkDelta);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->Delta.size(), 1u);
    EXPECT_EQ(d->Delta[0].OldValues[1].AsString(), "N2");
    EXPECT_EQ(d->Delta[0].NewValues[1].AsString(), "X");
    // One flag per field in definition order: ID was not touched, NAME was.
    EXPECT_EQ(d->Delta[0].Changed, (std::vector<bool>{false, true}));
    Go(cds, 1);
    // The status belongs to the current record, so row 1 is unmodified although the log holds an
    // entry for row 2.
    EXPECT_EQ(cds.UpdateStatus(), usUnmodified);
    cds.AppendRecord({Variant(7), Null});
    EXPECT_EQ(cds.UpdateStatus(), usInserted);
    EXPECT_TRUE(cds.FieldByName("NAME")->IsNull());
}

// RevertRecord undoes the entry of the current row alone. The log starts with two entries, the
// modify of 2 and the insert of 9, and goes to 1 and then to 0.
TEST(ClientDataSet, RevertRecord) {
    TClientDataSet cds;
    MakeLocal(cds, 3);
    SetName(cds, 2, "X");
    cds.AppendRecord({Variant(9), Variant("A")});
    Go(cds, 2);
    cds.RevertRecord();
    EXPECT_EQ(cds.FieldByName("NAME")->AsString(), "N2");
    EXPECT_EQ(cds.ChangeCount(), 1);
    Go(cds, 9);
    // An inserted row has no earlier values to return to, so reverting it removes the row.
    cds.RevertRecord();
    EXPECT_EQ(Rows(cds), "1:N1 2:N2 3:N3");
    EXPECT_EQ(cds.ChangeCount(), 0);
}

TEST(ClientDataSet, IndexFieldNames) {
    TClientDataSet cds;
    cds.FieldDefs()->Add("ID", ftInteger);
    cds.FieldDefs()->Add("NAME", ftString, 20);
    cds.CreateDataSet();
    cds.AppendRecord({Variant(1), Variant("b")});
    cds.AppendRecord({Variant(2), Null});
    cds.AppendRecord({Variant(3), Variant("a")});
    cds.AppendRecord({Variant(4), Variant("b")});
    cds.SetIndexFieldNames("NAME");
    // Null first, equal keys in arrival order.
    EXPECT_EQ(Rows(cds), "2: 3:a 1:b 4:b");
    // The key "aa" sorts after "a" and before "b", so the appended row shows up in the middle, not
    // at the end.
    cds.AppendRecord({Variant(5), Variant("aa")});
    EXPECT_EQ(Rows(cds), "2: 3:a 5:aa 1:b 4:b");
    EXPECT_EQ(cds.FieldByName("ID")->AsInteger(), 5);  // the cursor follows the posted row
    // A changed key moves the row when it is posted: from null to "z" takes row 2 from first to
    // last.
    SetName(cds, 2, "z");
    EXPECT_EQ(Rows(cds), "3:a 5:aa 1:b 4:b 2:z");
    // Clearing the index brings back arrival order, with the values edited under the index kept.
    cds.SetIndexFieldNames("");
    EXPECT_EQ(Rows(cds), "1:b 2:z 3:a 4:b 5:aa");
    // An unknown field raises and must not be stored, so the names are still empty afterwards.
    EXPECT_THROW(cds.SetIndexFieldNames("NOPE"), EDatabaseError);
    EXPECT_EQ(cds.IndexFieldNames(), "");
}

TEST(ClientDataSet, BookmarksLocateFilter) {
    TClientDataSet cds;
    MakeLocal(cds, 5);
    Go(cds, 4);
    TBookmark b = cds.GetBookmark();
    cds.First();
    cds.GotoBookmark(b);
    EXPECT_EQ(cds.FieldByName("ID")->AsInteger(), 4);
    EXPECT_EQ(cds.RecNo(), 4);
    // A bookmark does not slide to a neighbour when its row is deleted: it becomes invalid, and
    // going to it raises.
    cds.Delete();
    EXPECT_FALSE(cds.BookmarkValid(b));
    EXPECT_THROW(cds.GotoBookmark(b), EDatabaseError);
    cds.FreeBookmark(b);
    // Locate compares case exactly unless told otherwise, so "n2" does not find "N2" without the
    // option.
    EXPECT_FALSE(cds.Locate("NAME", Variant("n2"), {}));
    EXPECT_TRUE(cds.Locate("NAME", Variant("n2"), {loCaseInsensitive}));
    EXPECT_EQ(cds.FieldByName("ID")->AsInteger(), 2);

    // Accepts odd IDs. Row 4 was deleted above, so 1, 2, 3 and 5 are left and the filter lets 1, 3
    // and 5 through.
    cds.SetOnFilterRecord(
        [](TDataSet* ds, bool& accept) { accept = ds->FieldByName("ID")->AsInteger() % 2 == 1; });
    cds.SetFiltered(true);
    EXPECT_EQ(Rows(cds), "1:N1 3:N3 5:N5");
    // RecordCount follows the filter: 3 rows while it is on, 4 once it is off.
    EXPECT_EQ(cds.RecordCount(), 3);
    cds.SetFiltered(false);
    EXPECT_EQ(cds.RecordCount(), 4);
}

// With neither fields nor a data source, opening fails and the dataset must stay closed, not half
// open.
TEST(ClientDataSet, OpenWithoutDataRaises) {
    TClientDataSet cds;
    EXPECT_THROW(cds.Open(), EDatabaseError);
    EXPECT_FALSE(cds.Active());
    cds.SetProviderName("P");
    EXPECT_THROW(cds.Open(), EDatabaseError);  // no application server
}

// Each value goes through a field and back, and also into the delta, so both ways of storing it
// must keep it exactly.
TEST(ClientDataSet, ValuesRoundTrip) {
    struct Case {
        TFieldType type;
        Integer size;
        Variant value;
    };
    // The values sit at awkward spots: -32768 is the lowest 16-bit number and 2147483647 the
    // highest 32-bit one. The Cyrillic text has five letters for a size of 5 but takes ten bytes
    // in UTF-8. The memo passes its length, 8, because a zero byte in the middle would end a plain
    // C string.
    const Case cases[] = {
        {ftString, 5, Variant(AnsiFromUtf8("абвгд"))},
        {ftSmallint, 0, Variant(short(-32768))},
        {ftInteger, 0, Variant(int(2147483647))},
        {ftLargeint, 0, Variant(static_cast<long long>(-9223372036854775807LL))},
        {ftFloat, 0, Variant(1.25)},
        {ftBCD, 4, Variant::OfCurrencyRaw(-9223372036854775807LL)},
        {ftBoolean, 0, Variant(true)},
        {ftDate, 0, Variant::OfDate(EncodeDate(1, 1, 1))},
        {ftDate, 0, Variant::OfDate(EncodeDate(9999, 12, 31))},
        {ftDateTime, 0, Variant::OfDate(EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 999))},
        {ftTime, 0, Variant::OfDate(EncodeTime(0, 0, 0, 1))},
        {ftMemo, 0, Variant(AnsiString("line\0two", 8))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FieldTypeNames[c.type]);
        TClientDataSet cds;
        cds.FieldDefs()->Add("V", c.type, c.size);
        cds.CreateDataSet();
        cds.AppendRecord({c.value});
        EXPECT_TRUE(VarSameValue(cds.FieldByName("V")->AsVariant(), c.value))
            << VarToStr(cds.FieldByName("V")->AsVariant());
        // Nothing was merged here, so the append itself is the one delta entry.
        Variant held = cds.Delta();
        TPacket* d = PacketOf(held, pkDelta);
        ASSERT_TRUE(d);
        EXPECT_TRUE(VarSameValue(d->Delta[0].NewValues[0], c.value));
    }
}

// ---- a client over a provider over a local dataset ------------------------------------------

namespace {

// A whole client and server chain in one object. Members are destroyed in reverse order, so the
// client goes first, then the server, the provider and the source; keep the declarations in this
// order so that no member outlives what it points to.
struct TLocalTier {
    TArrayDataSet source;
    TDataSetProvider provider;
    ComPtr<IAppServer> server;
    TClientDataSet cds;
    // Fills the source with the given number of rows. The packet argument is how many records one
    // fetch brings; -1 brings them all at once.
    explicit TLocalTier(Integer rows, Integer packet) {
        source.AddColumn("ID", ftInteger);
        source.AddColumn("NAME", ftString, 20);
        source.Open();
        for (Integer i = 1; i <= rows; ++i)
            source.AppendRecord({Variant(i), Variant("N" + std::to_string(i))});
        source.Close();
        provider.SetDataSet(&source);
        server = ComPtr<IAppServer>(new TLocalAppServer(&provider));
        cds.SetAppServer(server);
        // The server wraps a single provider, so this name selects nothing; another test passes
        // "x".
        cds.SetProviderName("any");
        cds.SetPacketRecords(packet);
    }
    // The source must be open when this is called. Unlike Rows, it leaves the cursor at the end.
    std::string SourceRows() {
        std::string r;
        source.First();
        while (!source.Eof()) {
            if (!r.empty()) r += ' ';
            r +=
                source.FieldByName("ID")->AsString() + ":" + source.FieldByName("NAME")->AsString();
            source.Next();
        }
        return r;
    }
};

}  // namespace

TEST(LocalAppServer, PacketsOnDemand) {
    struct Case {
        // The record count right after Open is the size of the first packet: the smaller of rows
        // and packet, or all rows for -1.
        Integer rows, packet, afterOpen;
        bool allAfterOpen;
    };
    // With 4 rows and packets of 2, the first packet leaves more to come. With 2 rows the first
    // packet is full as well, yet the client must already know that it has everything, without
    // asking for an empty packet.
    const Case cases[] = {
        {5, 2, 2, false}, {4, 2, 2, false}, {3, 2, 2, false}, {2, 2, 2, true},
        {1, 2, 1, true},  {0, 2, 0, true},  {5, -1, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, packet " + std::to_string(c.packet));
        TLocalTier t(c.rows, c.packet);
        t.cds.Open();
        EXPECT_EQ(t.cds.RecordCount(), c.afterOpen);
        EXPECT_EQ(t.cds.AllFetched(), c.allAfterOpen);
        // The client defined no fields of its own, so the size must have come across with the
        // data.
        EXPECT_EQ(t.cds.FieldByName("NAME")->Size(), 20);
        Integer seen = 0;
        // Moving past the loaded rows fetches the next packet. For 5 rows in packets of 2 the IDs
        // must still run from 1 to 5 with no gap or repeat at the joins.
        while (!t.cds.Eof()) {
            ++seen;
            EXPECT_EQ(t.cds.FieldByName("ID")->AsInteger(), seen);
            t.cds.Next();
        }
        EXPECT_EQ(seen, c.rows);
        EXPECT_TRUE(t.cds.AllFetched());
        t.cds.Close();
        t.cds.Open();  // a new open starts over
        EXPECT_EQ(t.cds.RecordCount(), c.afterOpen);
    }
}

TEST(LocalAppServer, ApplyUpdatesAndReconcile) {
    TLocalTier t(4, -1);
    t.cds.Open();
    SetName(t.cds, 2, "X");
    Go(t.cds, 3);
    t.cds.Delete();
    t.cds.AppendRecord({Variant(9), Variant("A")});
    SetName(t.cds, 4, "Y");
    // Someone else changes row 4 at the source: that row no longer matches.
    t.source.Open();
    ASSERT_TRUE(t.source.Locate("ID", Variant(4), {}));
    t.source.Edit();
    t.source.FieldByName("NAME")->SetAsString("OTHER");
    t.source.Post();

    std::vector<std::string> seen;
    // The handler captures this by reference, so the second apply can answer differently without a
    // new handler.
    TReconcileAction answer = raSkip;
    t.cds.OnReconcileError = [&](TClientDataSet* ds, EReconcileError& E, TUpdateKind kind,
                                 TReconcileAction& action) {
        // The dataset passed in stands on the failed row, so its ID can be read. The kind is
        // written as a number, 0 for the modify of row 4.
        seen.push_back(E.Message() + "/" + std::to_string(kind) + "/" +
                       ds->FieldByName("ID")->AsString());
        action = answer;
    };
    // With -1 errors do not stop the apply, and the result is the number of failed rows. The
    // changes to 2, 3 and 9 go through; row 4 fails.
    EXPECT_EQ(t.cds.ApplyUpdates(-1), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{std::string(SRecordChanged) + "/0/4"}));
    EXPECT_EQ(t.SourceRows(), "1:N1 2:X 4:OTHER 9:A");
    EXPECT_EQ(t.cds.ChangeCount(), 1);  // the failed row stays, skipped

    answer = raCancel;
    // The skipped change is sent again and fails again, since the source still holds OTHER where
    // the client expects N4. Cancelling then drops the edit, and the client shows N4, the value it
    // fetched, not OTHER.
    EXPECT_EQ(t.cds.ApplyUpdates(-1), 1);
    EXPECT_EQ(t.cds.ChangeCount(), 0);
    EXPECT_EQ(Rows(t.cds), "1:N1 2:X 4:N4 9:A");
}

TEST(LocalAppServer, MaxErrorsStopsTheApply) {
    // Rows 1 and 2 were changed behind the client, 3 was not. The apply stops once more
    // than MaxErrors rows failed; rows it did not try stay in the log.
    struct Case {
        Integer maxErrors, errors;
        std::string source;
        Integer changeCount;
    };
    // With a limit of 1, rows 1 and 2 both fail, 2 is more than 1, and row 3 is not tried. With a
    // limit of 2 the same two errors are allowed, so "c" reaches the source and leaves the log,
    // taking the count from 3 to 2.
    const Case cases[] = {
        {0, 1, "1:Z 2:Z 3:N3", 3},
        {1, 2, "1:Z 2:Z 3:N3", 3},
        {2, 2, "1:Z 2:Z 3:c", 2},
        {-1, 2, "1:Z 2:Z 3:c", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxErrors);
        TLocalTier t(3, -1);
        t.cds.Open();
        SetName(t.cds, 1, "a");
        SetName(t.cds, 2, "b");
        SetName(t.cds, 3, "c");
        t.source.Open();
        // Row 3 is left alone, so it must succeed whenever the apply gets that far.
        for (Integer id : {1, 2}) {
            ASSERT_TRUE(t.source.Locate("ID", Variant(id), {}));
            t.source.Edit();
            t.source.FieldByName("NAME")->SetAsString("Z");
            t.source.Post();
        }
        EXPECT_EQ(t.cds.ApplyUpdates(c.maxErrors), c.errors);
        EXPECT_EQ(t.SourceRows(), c.source);
        EXPECT_EQ(t.cds.ChangeCount(), c.changeCount);
    }
}

TEST(LocalAppServer, ErrorsCrossAsOleExceptions) {
    TLocalTier t(1, -1);
    try {
        // The error arises behind the server interface and must reach the client as an
        // EOleException that still carries the message text.
        t.cds.Execute();
        FAIL() << "no error";
    } catch (const EOleException& e) {
        EXPECT_NE(e.Message().find("not supported"), AnsiString::npos) << e.Message();
    }
    // This server is built straight on a dataset, with no provider given. The ComPtr is declared
    // before the client, so it still holds the server when c2 is destroyed.
    TLocalAppServer* own = new TLocalAppServer(&t.source);
    ComPtr<IAppServer> keep(own);
    TClientDataSet c2;
    c2.SetAppServer(keep);
    c2.SetProviderName("x");
    c2.Open();
    EXPECT_EQ(c2.RecordCount(), 1);
}
