/*
 * Drives a dataset through opening, editing, inserting, deleting and scrolling, and checks the
 * final state, the events and the row count. Most of this is a table in StateCases, run by one
 * loop: each case gets a fresh TLogged, its setup runs, the log is cleared, and the action is then
 * judged alone. The remaining tests look at what the table does not show: which row is current
 * after a change, how a post error is handled, a temporary state, and the position right after
 * opening.
 */
#include <functional>
#include <string>
#include <vector>

#include "DbTestUtil.h"

namespace {

// A dataset whose before/after hooks write into one log.
struct TLogged {
    TArrayDataSet ds;
    std::vector<std::string> log;
    TLogged(Integer rows) {
        // The dataset is filled before the hooks are set, so the filling leaves nothing in the
        // log.
        FillNumbered(ds, rows);
        // Builds one handler per event name. The handlers keep a pointer to this object, so a
        // TLogged must stay where it was built and not be copied.
        auto hook = [this](const char* name) {
            return [this, name](TDataSet*) { log.push_back(name); };
        };
        ds.BeforeOpen = hook("BeforeOpen");
        ds.AfterOpen = hook("AfterOpen");
        ds.BeforeClose = hook("BeforeClose");
        ds.AfterClose = hook("AfterClose");
        ds.BeforeInsert = hook("BeforeInsert");
        ds.AfterInsert = hook("AfterInsert");
        ds.BeforeEdit = hook("BeforeEdit");
        ds.AfterEdit = hook("AfterEdit");
        ds.BeforePost = hook("BeforePost");
        ds.AfterPost = hook("AfterPost");
        ds.BeforeCancel = hook("BeforeCancel");
        ds.AfterCancel = hook("AfterCancel");
        ds.BeforeDelete = hook("BeforeDelete");
        ds.AfterDelete = hook("AfterDelete");
        ds.BeforeScroll = hook("BeforeScroll");
        ds.AfterScroll = hook("AfterScroll");
        ds.OnNewRecord = hook("NewRecord");
    }
};

struct StateCase {
    const char* name;
    Integer rows;
    // Brings the dataset into the starting state; nullptr means that the filled, open dataset will
    // do.
    std::function<void(TDataSet&)> setup;
    std::function<void(TDataSet&)> action;
    TDataSetState state;
    // Names joined by commas in firing order. An empty string means that the action must fire
    // nothing at all.
    const char* events;
    // Compared just while the dataset is open, so the 0 of a closed case is not checked.
    Integer recordCount;
    const char* error;  // expected message, or nullptr
};

void SetName(TDataSet& ds, const char* v) {
    ds.FieldByName("NAME")->SetAsString(v);
}

// The table is built at the first call and lives until the program ends, so returning a reference
// is fine.
const std::vector<StateCase>& StateCases() {
    static const std::vector<StateCase> cases = {
        {"open", 3, [](TDataSet& d) { d.Close(); }, [](TDataSet& d) { d.Open(); }, dsBrowse,
         "BeforeOpen,AfterOpen", 3, nullptr},
        {"close", 3, nullptr, [](TDataSet& d) { d.Close(); }, dsInactive, "BeforeClose,AfterClose",
         0, nullptr},
        {"edit", 3, nullptr, [](TDataSet& d) { d.Edit(); }, dsEdit, "BeforeEdit,AfterEdit", 3,
         nullptr},
        {"edit twice is one edit", 3, [](TDataSet& d) { d.Edit(); }, [](TDataSet& d) { d.Edit(); },
         dsEdit, "", 3, nullptr},
        {"post edit", 3,
         [](TDataSet& d) {
             // The other half of the pair is the plain edit: posting and cancelling fire different
             // events but both end in browse with 3 rows.
             d.Edit();
             SetName(d, "x");
         },
         [](TDataSet& d) { d.Post(); }, dsBrowse, "BeforePost,AfterPost", 3, nullptr},
        {"cancel edit", 3, [](TDataSet& d) { d.Edit(); }, [](TDataSet& d) { d.Cancel(); }, dsBrowse,
         "BeforeCancel,AfterCancel", 3, nullptr},
        {"insert", 3, nullptr, [](TDataSet& d) { d.Insert(); }, dsInsert,
         "BeforeInsert,BeforeScroll,NewRecord,AfterInsert,AfterScroll", 3, nullptr},
        {"append", 3, nullptr, [](TDataSet& d) { d.Append(); }, dsInsert,
         "BeforeInsert,BeforeScroll,NewRecord,AfterInsert,AfterScroll", 3, nullptr},
        {"post insert", 3,
         [](TDataSet& d) {
             // The row counts once it is posted: 3 rows while inserting, 4 afterwards.
             d.Insert();
             SetName(d, "new");
         },
         [](TDataSet& d) { d.Post(); }, dsBrowse, "BeforePost,AfterPost", 4, nullptr},
        {"cancel insert", 3, [](TDataSet& d) { d.Insert(); }, [](TDataSet& d) { d.Cancel(); },
         dsBrowse, "BeforeCancel,AfterCancel", 3, nullptr},
        {"delete in insert cancels", 3, [](TDataSet& d) { d.Insert(); },
         [](TDataSet& d) { d.Delete(); }, dsBrowse, "BeforeCancel,AfterCancel", 3, nullptr},
        {"delete", 3, nullptr, [](TDataSet& d) { d.Delete(); }, dsBrowse,
         "BeforeDelete,BeforeScroll,AfterDelete,AfterScroll", 2, nullptr},
        {"delete the only row", 1, nullptr, [](TDataSet& d) { d.Delete(); }, dsBrowse,
         "BeforeDelete,BeforeScroll,AfterDelete,AfterScroll", 0, nullptr},
        {"edit on empty inserts", 0, nullptr, [](TDataSet& d) { d.Edit(); }, dsInsert,
         "BeforeInsert,BeforeScroll,NewRecord,AfterInsert,AfterScroll", 0, nullptr},
        {"scroll from edit posts", 3,
         [](TDataSet& d) {
             // Assigning a value makes the record modified, so moving on posts it. The next case
             // edits without a change, and there the same move cancels.
             d.Edit();
             SetName(d, "y");
         },
         [](TDataSet& d) { d.Next(); }, dsBrowse, "BeforePost,AfterPost,BeforeScroll,AfterScroll",
         3, nullptr},
        {"scroll from unmodified edit cancels", 3, [](TDataSet& d) { d.Edit(); },
         [](TDataSet& d) { d.Next(); }, dsBrowse,
         "BeforeCancel,AfterCancel,BeforeScroll,AfterScroll", 3, nullptr},
        {"insert record", 3, nullptr,
         [](TDataSet& d) {
             // The values are inserted and posted in one call. NewRecord and AfterInsert do not
             // fire, and AfterScroll comes last, after the post.
             d.InsertRecord({Variant(9), Variant("r")});
         },
         dsBrowse, "BeforeInsert,BeforeScroll,BeforePost,AfterPost,AfterScroll", 4, nullptr},
        {"append record", 3, nullptr, [](TDataSet& d) { d.AppendRecord({Variant(9)}); }, dsBrowse,
         "BeforeInsert,BeforeScroll,BeforePost,AfterPost,AfterScroll", 4, nullptr},
        {"append record missing a required value", 3,
         [](TDataSet& d) { d.FieldByName("NAME")->SetRequired(true); },
         [](TDataSet& d) { d.AppendRecord({Variant(9)}); }, dsBrowse,
         "BeforeInsert,BeforeScroll,BeforePost", 3, "Field 'NAME' must have a value"},
        {"post in browse", 3, nullptr, [](TDataSet& d) { d.Post(); }, dsBrowse, "", 3,
         "ds: Dataset not in edit or insert mode"},
        {"delete on empty", 0, nullptr, [](TDataSet& d) { d.Delete(); }, dsBrowse, "", 0,
         "ds: Cannot perform this operation on an empty dataset"},
        {"edit read-only", 3,
         [](TDataSet& d) { static_cast<TArrayDataSet&>(d).ReadOnlySet = true; },
         [](TDataSet& d) { d.Edit(); }, dsBrowse, "", 3, "ds: Cannot modify a read-only dataset"},
        {"next on closed", 3, [](TDataSet& d) { d.Close(); }, [](TDataSet& d) { d.Next(); },
         dsInactive, "", 0, "ds: Cannot perform this operation on a closed dataset"},
    };
    return cases;
}

TEST(DataSetState, TransitionsAndEvents) {
    for (const StateCase& c : StateCases()) {
        SCOPED_TRACE(c.name);
        TLogged t(c.rows);
        // Errors raised for the dataset begin with its name, as in "ds: Cannot ...", so it needs a
        // known one. The message about a required field has no such prefix.
        t.ds.SetName("ds");
        // Calling an empty std::function throws, hence the test.
        if (c.setup) c.setup(t.ds);
        // Drops what the setup fired, so that the expected events belong to the action alone.
        t.log.clear();
        if (c.error) {
            try {
                c.action(t.ds);
                ADD_FAILURE() << "no error";
            } catch (EDatabaseError& e) {
                EXPECT_EQ(e.Message(), c.error);
            }
        } else {
            c.action(t.ds);
        }
        // Also checked after an expected error. A failed AppendRecord, for example, has fired
        // BeforePost but must be back in browse with its 3 rows.
        EXPECT_EQ(t.ds.State(), c.state);
        EXPECT_EQ(Join(t.log), c.events);
        // A closed dataset has no rows to count.
        if (t.ds.Active()) {
            EXPECT_EQ(t.ds.RecordCount(), c.recordCount);
        }
    }
}

TEST(DataSetState, PostWritesTheRowAndDeleteRemovesIt) {
    TArrayDataSet ds;
    FillNumbered(ds, 3);
    ds.Next();
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("second");
    // The assignment alone marks the record as modified, before anything is written.
    EXPECT_TRUE(ds.Modified());
    ds.Post();
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "second");
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
    // Insert puts the row before the current one and makes it current.
    ds.Insert();
    ds.FieldByName("ID")->SetAsInteger(10);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 10);
    // The rows are now 1, 10, 2, 3, so the inserted one has number 2.
    EXPECT_EQ(ds.RecNo(), 2);
    // Deleting from the middle moves the cursor to the row that followed, which is ID 2 again.
    ds.Delete();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
    ds.Last();
    ds.Delete();
    // Deleting the last row leaves the cursor on the new last row.
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(ds.RecordCount(), 2);
}

// A required field is cleared to make Post fail, and the handler's answer decides what follows:
// the original error, an EAbort, or another attempt.
TEST(DataSetState, PostErrorEventFailsAbortsOrRetries) {
    struct Case {
        const char* name;
        TDataAction action;
        // True when Post must end in an exception; aborts then tells whether it is an EAbort or
        // the database error itself.
        bool raises;
        bool aborts;
    };
    const Case cases[] = {
        {"fail re-raises", daFail, true, false},
        {"abort is silent", daAbort, true, true},
        {"retry runs again", daRetry, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TArrayDataSet ds;
        FillNumbered(ds, 3);
        ds.FieldByName("ID")->SetRequired(true);
        Integer calls = 0;
        ds.OnPostError = [&](TDataSet* d, EDatabaseError& e, TDataAction& a) {
            ++calls;
            EXPECT_EQ(e.Message(), "Field 'ID' must have a value");
            a = c.action;
            // A retry has to remove the cause first; without a value in ID the next attempt would
            // fail in the same way.
            if (c.action == daRetry) d->FieldByName("ID")->SetAsInteger(7);
        };
        ds.Edit();
        ds.FieldByName("ID")->Clear();
        try {
            ds.Post();
            // Reached when Post returned normally, which is right for the retry case alone.
            EXPECT_FALSE(c.raises);
        } catch (EAbort&) {
            EXPECT_TRUE(c.aborts);
        } catch (EDatabaseError&) {
            EXPECT_TRUE(c.raises && !c.aborts);
        }
        // One call in each case: the second attempt of a retry succeeds and does not come back
        // here.
        EXPECT_EQ(calls, 1);
        // A failed post leaves the dataset in edit, so the record can still be corrected or
        // cancelled.
        EXPECT_EQ(ds.State(), c.raises ? dsEdit : dsBrowse);
        // The required check comes before the row is written, so failed attempts do not count and
        // a retry writes once.
        EXPECT_EQ(ds.InternalPostCount, c.raises ? 0 : 1);
    }
}

TEST(DataSetState, TempStateHoldsEventsAndRestores) {
    TArrayDataSet ds;
    FillNumbered(ds, 2);
    TDataSource src(nullptr);
    TLogLink link;
    src.SetDataSet(&ds);
    link.SetDataSource(&src);
    link.Log.clear();
    // Returns the state to hand back to RestoreState. The two calls belong together, because the
    // controls stay disabled until the second one.
    TDataSetState saved = ds.SetTempState(dsCalcFields);
    EXPECT_EQ(ds.State(), dsCalcFields);
    EXPECT_TRUE(ds.ControlsDisabled());
    ds.RestoreState(saved);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_FALSE(ds.ControlsDisabled());
    // Unlike an EnableControls after DisableControls, this pair gives the link no "changed"
    // afterwards.
    EXPECT_TRUE(link.Log.empty());
    EXPECT_EQ(src.State(), dsBrowse);
}

}  // namespace

namespace {

TEST(DataSetState, OpenShowsTheFirstRecord) {
    TArrayDataSet ds;
    ds.AddColumn("ID", ftInteger);
    // The rows are stored directly while the dataset is closed, so it is Open that puts the cursor
    // on the first one, not an earlier append or move.
    for (Integer i = 1; i <= 3; ++i) {
        TArrayRecord rec;
        rec.Reset(1);
        // Copies the number's four bytes as they lie in memory, so Integer has to be four bytes
        // wide here.
        rec.Bytes[0] = std::string(reinterpret_cast<const char*>(&i), 4);
        ds.AddRowRaw(rec);
    }
    ds.Open();
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    EXPECT_FALSE(ds.IsEmpty());
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
    ds.Close();
    // Emptied while closed, so the next open starts with no rows.
    ds.Rows.clear();
    ds.Open();
    // With no rows the cursor is at the beginning and at the end at once, and reading a field
    // gives null and does not raise.
    EXPECT_TRUE(ds.Bof());
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.FieldByName("ID")->IsNull());
}

}  // namespace
