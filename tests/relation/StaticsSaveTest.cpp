// The save list of a static dataset: the merge of a change with the entry already there,
// cancelling and its scopes, statuses and counts, nested editing, the post checks and the
// delta set's rows. No database: the changes stay in the save list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StaticsTestSupport.h"
#include "relation/StaticsSave.h"

namespace {

// Tests how a cached dataset turns edits, deletes and inserts into save-list entries, and how
// those entries are cancelled, counted and shown as delta rows. The helpers here change records
// through the cursor, while Rows and Entries turn the data list and the save list into short
// strings that the tests compare. Most cases start from rows filled before caching is turned on,
// so the save list holds just the test's own changes. The editing tests then cover nested edits,
// post checks and default values, and the last test walks the delta set.
void GoTo(TStaticSet& ds, Integer N) {
    ds.First();
    while (!ds.Eof() && ds.FieldByName("N")->AsInteger() != N) ds.Next();
    // A failed ASSERT leaves just this function, so the caller still runs on with the cursor at
    // the end; the message names the N that was not found.
    ASSERT_FALSE(ds.Eof()) << "no record " << N;
}

// Positions by N before editing, so a record hidden by a range, a filter or the update record
// types cannot be edited through here. The cursor moves as a side effect.
void EditName(TStaticSet& ds, Integer N, const char* Name) {
    GoTo(ds, N);
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString(Name);
    ds.Post();
}

void DeleteN(TStaticSet& ds, Integer N) {
    GoTo(ds, N);
    ds.Delete();
}

void InsertN(TStaticSet& ds, Integer N, const char* Name) {
    ds.Append();
    ds.FieldByName("N")->SetAsInteger(N);
    ds.FieldByName("NAME")->SetAsString(Name);
    ds.Post();
}

// "N=NAME/status" of every record of the data list, in list order.
std::string Rows(TStaticSet& ds) {
    std::string out;
    // Values are read through the sectors straight from the record buffers, so the cursor stays
    // where it is and an edit in progress is not disturbed.
    TSector* n = SectorOf(ds.FieldByName("N"));
    TSector* name = SectorOf(ds.FieldByName("NAME"));
    for (Integer i = 0; i < ds.DataList()->Count(); ++i) {
        Pointer r = ds.DataList()->RecordAt(i);
        if (!out.empty()) out += ";";
        // The mask keeps the low four bits, which hold the change status: 0x11 would print as 1.
        // The statuses seen in these tests are 1 unmodified, 2 inserted, 4 modified and 8 deleted.
        out += std::to_string(n->GetBufInteger(r)) + "=" + name->GetBufString(r) + "/" +
               std::to_string(ds.DataList()->GetRecordStatus(r) & 0x0F);
    }
    return out;
}

// "KeyID:status:N" of every entry; N from the Buffer record, else "-" + N of the Pocket.
std::string Entries(TStaticSet& ds) {
    std::string out;
    TSaveList* sl = ds.SaveList();
    TSector* n = SectorOf(ds.FieldByName("N"));
    for (Integer i = 0; i < sl->Count(); ++i) {
        Pointer e = sl->RecordAt(i);
        if (!out.empty()) out += ";";
        // An entry prints as its status, a colon and N: "4:2" is a modified record 2, "2:9" an
        // inserted record 9.
        out += std::to_string(sl->Status(e)) + ":";
        // A deleted record that is not left in the list has no Buffer, so N comes from the Pocket
        // with a minus sign: "8:-2". With sdoLeaveDeletedRecords the Buffer stays and the same
        // deletion prints "8:2".
        out += sl->Buffer(e) ? std::to_string(n->GetBufInteger(sl->Buffer(e)))
                             : "-" + std::to_string(n->GetBufInteger(sl->Pocket(e)));
    }
    return out;
}

// A set of three records, R1 to R3, with caching on; Leave also keeps deleted records in the data
// list.
struct TCachedSet {
    TTestStaticSet ds{nullptr};
    explicit TCachedSet(bool Leave = false) {
        if (Leave) {
            TStaticDataOptions o = ds.Options();
            o << sdoLeaveDeletedRecords;
            ds.SetOptions(o);
        }
        FillRows(ds, 3);
        // Must follow the filling: appends made with caching on would enter the save list as
        // inserts, and the tests expect to start with status 1 and no entries.
        ds.SetCachedUpdates(true);
    }
};

}  // namespace

// Each case applies its operations in order to a fresh set, compares both lists, then cancels
// everything. At most one record changes per case, so the save list ends with one entry or none.
TEST(StaticsSaveList, MergeTable) {
    enum TOp { Edit2X, Edit2Y, Edit2Back, Delete2, Insert9, Edit9, Delete9 };
    struct {
        const char* Name;
        bool Leave;
        std::vector<TOp> Ops;
        // An empty string means that the changes cancelled out, as in an edit back to R2 or an
        // insert followed by a delete.
        const char* Entries;
        const char* Rows;
        Integer Restores;  // OnDataRestore calls with status 2
    } cases[] = {
        {"edit", false, {Edit2X}, "4:2", "1=R1/1;2=X/4;3=R3/1", 0},
        {"edit then edit again", false, {Edit2X, Edit2Y}, "4:2", "1=R1/1;2=Y/4;3=R3/1", 0},
        {"edit then edit back", false, {Edit2X, Edit2Back}, "", "1=R1/1;2=R2/1;3=R3/1", 0},
        {"edit to the same values", false, {Edit2Back}, "", "1=R1/1;2=R2/1;3=R3/1", 0},
        {"delete", false, {Delete2}, "8:-2", "1=R1/1;3=R3/1", 0},
        {"edit then delete", false, {Edit2X, Delete2}, "8:-2", "1=R1/1;3=R3/1", 0},
        {"edit then delete, left", true, {Edit2X, Delete2}, "8:2", "1=R1/1;2=X/8;3=R3/1", 0},
        {"delete left, then edit", true, {Delete2, Edit2X}, "4:2", "1=R1/1;2=X/4;3=R3/1", 0},
        {"insert", false, {Insert9}, "2:9", "1=R1/1;2=R2/1;3=R3/1;9=R9/2", 0},
        {"insert then edit", false, {Insert9, Edit9}, "2:9", "1=R1/1;2=R2/1;3=R3/1;9=E9/2", 0},
        {"insert then delete", false, {Insert9, Delete9}, "", "1=R1/1;2=R2/1;3=R3/1", 1},
        {"insert then delete, left", true, {Insert9, Delete9}, "", "1=R1/1;2=R2/1;3=R3/1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCachedSet s(c.Leave);
        TStaticSet& ds = s.ds;
        // Left deleted records are shown, so that they can be edited.
        if (c.Leave) ds.SetUpdateRecordTypes({rtModified, rtInserted, rtDeleted, rtUnmodified});
        Integer restores = 0;
        // Counts just the restores reported with status 2, the inserted one; the expected 1 comes
        // from deleting a record that was itself inserted.
        ds.OnDataRestore = [&](TStaticSet*, Integer st, Pointer) { restores += st == 2; };
        // The switch is the whole loop body, so each break ends the switch and the loop goes on
        // with the next operation.
        for (TOp op : c.Ops) switch (op) {
                case Edit2X:
                    EditName(ds, 2, "X");
                    break;
                case Edit2Y:
                    EditName(ds, 2, "Y");
                    break;
                case Edit2Back:
                    EditName(ds, 2, "R2");
                    break;
                case Delete2:
                    DeleteN(ds, 2);
                    break;
                case Insert9:
                    InsertN(ds, 9, "R9");
                    break;
                case Edit9:
                    EditName(ds, 9, "E9");
                    break;
                case Delete9:
                    DeleteN(ds, 9);
                    break;
            }
        EXPECT_EQ(Entries(ds), c.Entries);
        EXPECT_EQ(Rows(ds), c.Rows);
        EXPECT_EQ(restores, c.Restores);
        // Compares the first character with the terminator: changes must be pending exactly when
        // the expected entry string is not empty.
        EXPECT_EQ(ds.UpdatesPending(), *c.Entries != 0);
        // The pocket keeps the record as it was before the first change.
        if (std::string(c.Entries) == "4:2" || std::string(c.Entries).rfind("8:", 0) == 0) {
            // Entry 0 is the only one in these cases. After the edits to X and then Y its Pocket
            // still reads R2, not X.
            Pointer e = ds.SaveList()->RecordAt(0);
            EXPECT_EQ(SectorOf(ds.FieldByName("NAME"))->GetBufString(ds.SaveList()->Pocket(e)),
                      "R2");
        }
        // Cancelling every change gives back the rows as they were, in their places.
        ds.CancelUpdates();
        EXPECT_EQ(Entries(ds), "");
        EXPECT_EQ(Rows(ds), "1=R1/1;2=R2/1;3=R3/1");
        EXPECT_EQ(ds.RecordCount(), 3);
    }
}

// With caching off an edit leaves the status at 1 and a deletion simply drops the record, yet the
// set still reports itself as modified.
TEST(StaticsSaveList, WithoutCachedUpdatesNothingIsRecorded) {
    TTestStaticSet ds(nullptr);
    FillRows(ds, 2);
    EditName(ds, 1, "X");
    DeleteN(ds, 2);
    EXPECT_EQ(ds.SaveList()->Count(), 0);
    EXPECT_EQ(Rows(ds), "1=X/1");
    EXPECT_TRUE(ds.GetIsModified());
}

// All four records are edited, then one scope is cancelled; the records outside the scope must
// keep both their new names and their entries.
TEST(StaticsSaveList, CancelScopes) {
    struct {
        const char* Name;
        TRecordScope Scope;
        Integer Restored;
        const char* Rows;
    } cases[] = {
        {"all", rsAll, 4, "1=R1/1;2=R2/1;3=R3/1;4=R4/1"},
        {"range 2..3", rsRange, 2, "1=A/4;2=R2/1;3=R3/1;4=D/4"},
        {"view: range 2..3 without 3", rsView, 1, "1=A/4;2=R2/1;3=C/4;4=D/4"},
        {"current (record 3)", rsCurrent, 1, "1=A/4;2=B/4;3=R3/1;4=D/4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTestStaticSet ds(nullptr);
        FillRows(ds, 4);
        ds.SetCachedUpdates(true);
        const char* names[] = {"A", "B", "C", "D"};
        for (Integer n = 1; n <= 4; ++n) EditName(ds, n, names[n - 1]);
        if (c.Scope == rsRange || c.Scope == rsView) {
            ds.DataList()->SetOrder("N");
            // Both ends belong to the range, so rsRange restores records 2 and 3.
            ds.DataList()->SetRange({Variant(2)}, {Variant(3)});
            // The filter narrows the view but not the range: rsView restores record 2 alone, and
            // record 3 keeps the name C although it lies inside the range.
            if (c.Scope == rsView) ds.DataList()->SetFilter("N <> 3");
        }
        // Record 2 is visible under both the range and the filter, so the search can succeed;
        // rsCurrent needs the cursor on the very record it is to restore.
        GoTo(ds, c.Scope == rsCurrent ? 3 : 2);
        EXPECT_EQ(ds.CancelUpdates(c.Scope), c.Restored);
        // The limits are lifted before comparing, so that Rows lists all four records and not just
        // the visible ones.
        ds.DataList()->ResetRange();
        ds.DataList()->SetFilter("");
        EXPECT_EQ(Rows(ds), c.Rows);
        EXPECT_EQ(ds.SaveList()->Count(), 4 - c.Restored);
        // The set counts as modified as long as an entry is left: two of four restored leaves two,
        // while rsAll leaves none.
        EXPECT_EQ(ds.GetIsModified(), c.Restored < 4);
    }
}

// An inserted record has no earlier state to return to, so reverting it takes the record out of
// the list.
TEST(StaticsSaveList, RevertRecordOfAnInsertRemovesIt) {
    TCachedSet s;
    TStaticSet& ds = s.ds;
    InsertN(ds, 9, "R9");
    GoTo(ds, 9);
    std::vector<std::string> events;
    ds.AfterDelete = [&](TDataSet*) { events.push_back("after delete"); };
    ds.AfterOperation = [&](TDataSet*, TRecordOperation op) {
        if (op == roRevert) events.push_back("revert");
    };
    EXPECT_TRUE(ds.RevertRecord());
    EXPECT_EQ(Rows(ds), "1=R1/1;2=R2/1;3=R3/1");
    // The order matters: the removal is reported through AfterDelete first, and the revert
    // operation follows.
    EXPECT_EQ(events, (std::vector<std::string>{"after delete", "revert"}));
    // Nothing left to revert on an unmodified record.
    GoTo(ds, 1);
    EXPECT_FALSE(ds.RevertRecord());
}

TEST(StaticsSaveList, StatusesAndCounts) {
    TTestStaticSet ds(nullptr);
    FillRows(ds, 5);
    ds.SetCachedUpdates(true);
    EditName(ds, 1, "X");
    EditName(ds, 2, "Y");
    DeleteN(ds, 3);
    InsertN(ds, 9, "R9");
    // A mask of -1 has all its bits set and so counts the two edits, the deletion and the insert.
    EXPECT_EQ(ds.ChangeCount(-1), 4);
    EXPECT_EQ(ds.ChangeCount(usmModified), 2);
    // Status bits combine: one inserted entry plus one deleted entry.
    EXPECT_EQ(ds.ChangeCount(usmInserted | usmDeleted), 2);
    // Bit 1: the records without an entry (5 in the list, 4 entries).
    EXPECT_EQ(ds.ChangeCount(usmUnmodified), 1);
    EXPECT_EQ(ds.ChangeCount(usmUnmodified | usmModified), 3);
    EXPECT_EQ(ds.ChangeCount(0), 0);

    // Changing a status by hand: record 4 gets an entry, record 1 loses its own.
    GoTo(ds, 4);
    ds.SetUpdateStatus(usModified);
    EXPECT_EQ(ds.UpdateStatus(), usModified);
    GoTo(ds, 1);
    ds.SetUpdateStatus(usUnmodified);
    EXPECT_EQ(ds.UpdateStatus(), usUnmodified);
    // The entry for record 4 was made last but stands before that of record 9, so the list does
    // not follow the order in which entries were created.
    EXPECT_EQ(Entries(ds), "4:2;8:-3;4:4;2:9");
    EXPECT_FALSE(ds.GetRecordSkiped());

    // The low nibble only: the fetched bit stays.
    Pointer r = ds.DataList()->RecordAt(0);
    ds.DataList()->SetRecordStatus(r, 0x11);
    ds.SetUpdateStatus(r, usmDeleted);
    // 0x11 keeps its high part 0x10 and swaps the low 1 for 8, which gives 0x18.
    EXPECT_EQ(ds.DataList()->GetRecordStatus(r), 0x18);
}

// The cache value is the former value of the current record, so it depends on the cursor; a record
// without an entry yields null.
TEST(StaticsSaveList, CacheValueIsThePocket) {
    TCachedSet s;
    TStaticSet& ds = s.ds;
    EditName(ds, 2, "X");
    GoTo(ds, 2);
    EXPECT_EQ(VarToStr(GetCacheValue(ds.FieldByName("NAME"))), "R2");
    GoTo(ds, 1);
    EXPECT_TRUE(VarIsNull(GetCacheValue(ds.FieldByName("NAME"))));
}

TEST(StaticsSaveList, FreedRecordsLeaveTheSaveList) {
    TCachedSet s;
    TStaticSet& ds = s.ds;
    EditName(ds, 2, "X");
    ASSERT_EQ(ds.SaveList()->Count(), 1);
    // A record freed outside the cache path takes its entry along: no dangling Buffer.
    ds.DoneRecord(ds.DataList()->RecordAt(1), true, true);
    EXPECT_EQ(ds.SaveList()->Count(), 0);
    // Closing frees the save list with its pockets (the leak check sees it).
    EditName(ds, 1, "Y");
    ds.Close();
    EXPECT_EQ(ds.SaveList(), nullptr);
}

TEST(StaticsSaveList, MovedEntriesOwnTheirPockets) {
    TCachedSet s;
    TStaticSet& ds = s.ds;
    EditName(ds, 1, "X");
    EditName(ds, 2, "Y");
    TSaveList* sl = ds.SaveList();
    Pointer a = sl->RecordAt(0), b = sl->RecordAt(1);
    // Moves the first entry over the second, whose Pocket then reads R1 instead of R2. The two
    // Pockets must be different records, or releasing both entries would free one record twice.
    sl->MoveRecord(a, b, true);
    EXPECT_NE(sl->Pocket(a), sl->Pocket(b));
    EXPECT_EQ(SectorOf(ds.FieldByName("NAME"))->GetBufString(sl->Pocket(b)), "R1");
}

// NeedEdit and NeedPost work as a counted pair: after two NeedEdit calls the first NeedPost leaves
// the set in dsEdit, and the second one posts.
TEST(StaticsEditing, NestedNeedEditPostsOnceAtTheLast) {
    TCachedSet s;
    TStaticSet& ds = s.ds;
    GoTo(ds, 1);
    Integer posts = 0;
    ds.AfterPost = [&](TDataSet*) { ++posts; };
    ds.NeedEdit();
    ds.NeedEdit();
    ds.FieldByName("NAME")->SetAsString("Z");
    ds.NeedPost();
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(posts, 0);
    ds.NeedPost();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(Rows(ds), "1=Z/4;2=R2/1;3=R3/1");
}

TEST(StaticsEditing, NestedPostFailureIsNotSwallowed) {
    TCachedSet s;
    TStaticSet& ds = s.ds;
    ds.FieldByName("NAME")->SetCustomConstraint("NAME <> 'bad'");
    ds.FieldByName("NAME")->SetConstraintErrorMessage("Недопустимое имя {*}"_a);
    Integer depth = 0;
    ds.BeforePost = [&](TDataSet* d) {
        // The nested Post fires BeforePost again; the counter lets that second call return at once
        // instead of recursing without end.
        if (depth++ > 0) return;
        d->FieldByName("NAME")->SetAsString("bad");
        d->Post();  // fails its check
        // This value meets the constraint, so a post that judged just the final value could
        // succeed; the failure of the nested post must still reach the outer caller.
        d->FieldByName("NAME")->SetAsString("good");
    };
    GoTo(ds, 1);
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("X");
    EXPECT_THROW(ds.Post(), EDatabaseError);
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(ds.SaveList()->Count(), 0);
    // The failed post leaves the set in dsEdit, so the edit has to be cancelled before the rows
    // are back to their old values.
    ds.Cancel();
    EXPECT_EQ(Rows(ds), "1=R1/1;2=R2/1;3=R3/1");
}

TEST(StaticsEditing, RequiredAndConstraintChecks) {
    struct {
        const char* Name;
        Integer N;            // 0: left null
        const char* Text;     // nullptr: left null
        const char* Message;  // "" = posts
    } cases[] = {
        {"all good", 5, "ok", ""},
        {"required name missing", 5, nullptr, "Поле 'Название' должно иметь значение"},
        {"field constraint, lower edge", 0, "ok", "Номер должен быть больше нуля"},
        {"field constraint, upper edge", 100, "ok", "Номер должен быть больше нуля"},
        {"field constraint just inside", 99, "ok", ""},
        {"set constraint with a label", 7, "seven", "Имя Название записи 7 запрещено"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCachedSet s;
        TStaticSet& ds = s.ds;
        TField* n = ds.FieldByName("N");
        TField* name = ds.FieldByName("NAME");
        name->SetRequired(true);
        name->SetDisplayLabel("Название"_a);
        // Both bounds are exclusive: 99 posts and 100 is refused.
        n->SetCustomConstraint("N > 0 AND N < 100");
        n->SetConstraintErrorMessage("Номер должен быть больше нуля"_a);
        TCheckConstraint* cc = ds.Constraints()->Add();
        cc->SetCustomConstraint("NOT (N = 7 AND NAME = 'seven')");
        // The name in braces is replaced by that field's display label, not by its value, so the
        // message reads "Имя Название записи 7 запрещено".
        cc->SetErrorMessage("Имя {NAME} записи 7 запрещено"_a);
        ds.Append();
        // A case with 0 leaves N null instead of storing a zero, and the field constraint must
        // refuse the null as well.
        if (c.N) n->SetAsInteger(c.N);
        if (c.Text) name->SetAsString(c.Text);
        if (*c.Message == 0) {
            EXPECT_NO_THROW(ds.Post());
            EXPECT_EQ(ds.SaveList()->Count(), 1);
        } else {
            try {
                ds.Post();
                // Reached just when Post did not throw; it records the failure without leaving the
                // test.
                ADD_FAILURE() << "posted";
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(Utf8Of(e.Message()), c.Message);
            }
            EXPECT_EQ(ds.State(), dsInsert);
            EXPECT_EQ(ds.SaveList()->Count(), 0);
            // A refused post stays in dsInsert with the new record pending; cancelling drops it,
            // so the list is back at 3 records, against 4 after a successful post.
            ds.Cancel();
        }
        // The Required flag is back after the post, whatever its outcome.
        EXPECT_TRUE(name->Required());
        EXPECT_EQ(name->DesignInfo() & 2, 0);
        EXPECT_EQ(ds.DataList()->Count(), *c.Message == 0 ? 4 : 3);
    }
}

TEST(StaticsEditing, DefaultExpressionOnInsert) {
    TCachedSet s;
    TStaticSet& ds = s.ds;
    // Defaults are expressions, hence the inner quotes around the text; 42 is evaluated as a
    // number.
    ds.FieldByName("NAME")->SetDefaultExpression("'new one'");
    ds.FieldByName("N")->SetDefaultExpression("42");
    ds.Append();
    ds.Post();
    EXPECT_EQ(Rows(ds), "1=R1/1;2=R2/1;3=R3/1;42=new one/2");
    // Not on edit, and not over a value.
    ds.FieldByName("N")->SetDefaultExpression("");
    // Clears the name of an existing record: the default must not fill it in again. The status
    // stays 2, since editing an uncommitted insert keeps it an insert.
    EditName(ds, 42, "");
    ds.Append();
    ds.FieldByName("N")->SetAsInteger(8);
    ds.FieldByName("NAME")->SetAsString("mine");
    ds.Post();
    EXPECT_EQ(Rows(ds), "1=R1/1;2=R2/1;3=R3/1;42=/2;8=mine/2");
}

// Each save-list entry becomes one delta row with the new values as its fields and the former ones
// as OldValue. A deletion has no new value and an insert no old one.
TEST(StaticsDelta, RowsPerStatus) {
    TTestStaticSet ds(nullptr);
    FillRows(ds, 3);
    ds.SetCachedUpdates(true);
    EXPECT_EQ(TStaticSet(nullptr).DeltaSet(false), nullptr);  // closed
    EditName(ds, 1, "X");
    DeleteN(ds, 2);
    InsertN(ds, 9, "R9");
    TStaticDeltaSet* d = ds.DeltaSet(false);
    ASSERT_NE(d, nullptr);
    d->First();
    struct {
        TUpdateStatus Status;
        const char* New;  // "" null
        const char* Old;
    } expected[] = {{usModified, "X", "R1"}, {usDeleted, "", "R2"}, {usInserted, "R9", ""}};
    EXPECT_EQ(d->RecordCount(), 3);
    for (const auto& e : expected) {
        ASSERT_FALSE(d->Eof());
        EXPECT_EQ(d->UpdateStatus(), e.Status);
        TField* f = d->FieldByName("NAME");
        EXPECT_EQ(f->AsString(), e.New);
        // VarToStr turns a null into an empty string, which is how the missing old value of the
        // insert matches.
        EXPECT_EQ(VarToStr(f->OldValue()), e.Old);
        d->Next();
    }
    EXPECT_TRUE(d->Eof());
    // Next past the last record keeps the cursor on it.
    d->Next();
    EXPECT_EQ(d->FieldByName("NAME")->AsString(), "R9");

    // The pair being edited.
    GoTo(ds, 3);
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("E3");
    // While a record is being edited, passing true limits the delta set to that one pair, even
    // though three other changes are pending.
    d = ds.DeltaSet(true);
    d->First();
    EXPECT_EQ(d->RecordCount(), 1);
    EXPECT_EQ(d->FieldByName("NAME")->AsString(), "E3");
    EXPECT_EQ(VarToStr(d->FieldByName("NAME")->OldValue()), "R3");
    ds.Cancel();
    d = ds.DeltaSet(true);
    // With no edit in progress the same call covers the whole save list again; the cancelled edit
    // of record 3 added no entry, so the count is 3.
    EXPECT_EQ(d->RecordCount(), 3);
}
