// The static dataset: row enumerators that see the record being edited, value lists and
// fills, field aliases, provider support, the adapter and detached batches; and the
// services the grid and the views call of the set.
#include <gtest/gtest.h>

#include <vector>

#include "StaticsTestSupport.h"
#include "relation/StaticsEnum.h"

namespace {

using V = std::vector<Integer>;

// N 1..5 (AMOUNT = 10 * N) with the record statuses 1, 2, 4, 1, 4.
struct TRows {
    TTestStaticSet ds{nullptr};
    TRows() {
        AddField<TIntegerField>(ds, "N");
        AddField<TFloatField>(ds, "AMOUNT");
        ds.Open();
        for (Integer i = 1; i <= 5; ++i) ds.AppendRecord({Variant(i), Variant(10.0 * i)});
        // The values are single bits that NewRowsEnum matches against its mask: 1 unmodified, 2
        // inserted, 4 modified, with 8 for deleted left out on purpose. They are stamped on the
        // stored records after the appends, so the mix does not depend on the status an append
        // leaves.
        const Byte status[] = {1, 2, 4, 1, 4};
        for (Integer i = 0; i < 5; ++i)
            ds.DataList()->SetRecordStatus(ds.DataList()->RecordAt(i), status[i]);
        // The appends move the cursor, so the fixture goes back to N 1.
        ds.First();
    }
    Integer N() { return ds.FieldByName("N")->AsInteger(); }
    // Reads N straight from the record pointer through the sector, so the current record of the
    // set plays no part. A null enumerator gives an empty list. A caller may pass Get() of a
    // temporary ComPtr, because the temporary lives until the end of the full expression.
    V Rows(IEnumPointer* e) {
        V v;
        TSector* n = SectorOf(ds.FieldByName("N"));
        void* rec = nullptr;
        while (e && e->Next(rec)) v.push_back(n->GetBufInteger(rec));
        return v;
    }
    // A failed Locate is recorded but does not stop the test, since a fatal gtest assertion cannot
    // be used in a function that returns a value. The returned N is then that of whatever record
    // is current.
    Integer Goto(Integer n) {
        EXPECT_TRUE(ds.Locate("N", Variant(n), {}));
        return N();
    }
};

TEST(StaticsEnum, StatusMaskAndFilter) {
    struct Case {
        const char* name;
        Integer status;
        const char* filter;
        V rows;
    };
    // A row passes when its status shares a bit with the mask and the filter accepts it. Mask 6 is
    // 2 + 4, so it takes N 2, 3 and 5; mask 4 with N > 3 starts from 3 and 5 and keeps 5.
    const Case cases[] = {
        {"unmodified", 1, "", {1, 4}},
        {"inserted", 2, "", {2}},
        {"modified", 4, "", {3, 5}},
        {"inserted and modified", 6, "", {2, 3, 5}},
        {"all four bits", 15, "", {1, 2, 3, 4, 5}},
        {"modified, filtered", 4, "N > 3", {5}},
        {"no row passes", 2, "AMOUNT > 100", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRows r;
        ComPtr<IEnumPointer> e = r.ds.NewRowsEnum(c.status, c.filter);
        ASSERT_TRUE(e);
        EXPECT_EQ(r.Rows(e.Get()), c.rows);
        e->Reset();
        EXPECT_EQ(r.Rows(e.Get()), c.rows);  // once more after Reset
    }
    TRows r;
    // The malformed filter must fail while the enumerator is being created; nothing here calls
    // Next.
    EXPECT_ANY_THROW(r.ds.NewRowsEnum(1, "N >"));
}

TEST(StaticsEnum, TheEditedRecordIsOfferedOnce) {
    TRows r;
    // Editing N 3 (modified): its edited copy comes last, the stored version never.
    r.Goto(3);
    r.ds.Edit();
    r.ds.FieldByName("N")->SetAsInteger(33);
    // Mask 4 matches the stored rows 3 and 5. Row 3 is withheld because it is being edited, 5
    // comes from the store, and the edit buffer follows with its new N of 33.
    ComPtr<IEnumPointer> e = r.ds.NewRowsEnum(4, "");
    EXPECT_EQ(r.Rows(e.Get()), (V{5, 33}));
    e->Reset();
    EXPECT_EQ(r.Rows(e.Get()), (V{5, 33}));
    // The filter decides for the copy too.
    EXPECT_EQ(r.Rows(r.ds.NewRowsEnum(4, "N < 10").Get()), (V{5}));
    // A mask without modified rows gets no copy and keeps every stored row.
    EXPECT_EQ(r.Rows(r.ds.NewRowsEnum(3, "").Get()), (V{1, 2, 4}));
    // The aggregate sees the same rows as the enumerator: 50 from N 5 plus 30 from the edited
    // copy, whose AMOUNT was not touched.
    EXPECT_EQ(r.ds.ListValues({"AMOUNT"}, {agSum}, 4, ""), Variant(80.0));
    // With the edit dropped, the stored N 3 is offered again, and in its stored place rather than
    // last.
    r.ds.Cancel();
    EXPECT_EQ(r.Rows(r.ds.NewRowsEnum(4, "").Get()), (V{3, 5}));
}

TEST(StaticsEnum, ListValuesSeesTheRecordBeingInserted) {
    TRows r;
    EXPECT_EQ(r.ds.ListValues({"AMOUNT"}, {agSum}, 2, ""), Variant(20.0));
    // The new record stays unposted until the Cancel below, so whatever it adds to the sums comes
    // from the edit buffer.
    r.ds.Append();
    r.ds.FieldByName("N")->SetAsInteger(6);
    r.ds.FieldByName("AMOUNT")->SetAsFloat(7.5);
    // The stored inserted row N 2 gives 20 and the pending record 7.5.
    EXPECT_EQ(r.ds.ListValues({"AMOUNT"}, {agSum}, 2, ""), Variant(27.5));
    // Two aggregates come back as an array in argument order, where a single one is a plain value.
    // Index 1 is therefore the count: N 2 and the pending record.
    Variant both = r.ds.ListValues({"AMOUNT", "N"}, {agSum, agCount}, 2, "");
    ASSERT_TRUE(VarIsArray(both));
    EXPECT_EQ(VarArrayGet(both, {1}), Variant(2));
    // Not for the unmodified mask, nor after the cancel.
    EXPECT_EQ(r.ds.ListValues({"AMOUNT"}, {agSum}, 1, ""), Variant(50.0));
    r.ds.Cancel();
    EXPECT_EQ(r.ds.ListValues({"AMOUNT"}, {agSum}, 2, ""), Variant(20.0));
    // A null third argument on an open set still gives a result. The largest N is 5 because the 6
    // went with the cancel.
    EXPECT_EQ(r.ds.ListRows({"N"}, {agMax}, nullptr), Variant(5));
}

TEST(StaticsEnum, FillValuesResortsOnlyForKeys) {
    TRows r;
    // The index must be set before the fills, as it is what makes N a key and AMOUNT an ordinary
    // field.
    r.ds.SetIndexFieldNames("N");
    // Not a key: the values change, the order stays.
    EXPECT_EQ(r.ds.FillValues({"AMOUNT"}, {1.0}, 4, ""), 2);
    // The modified rows N 3 and N 5 now hold 1 instead of 30 and 50, so the total falls from 150
    // to 72.
    EXPECT_EQ(r.ds.ListValues({"AMOUNT"}, {agSum}, 15, ""), Variant(10.0 + 20 + 1 + 40 + 1));
    // A key: the set re-sorts.
    EXPECT_EQ(r.ds.FillValues({"N"}, {0}, 4, "N = 5"), 1);
    std::vector<Integer> seen;
    // The former N 5 now holds 0 and has to be met first; without the re-sort the walk would end
    // with it.
    for (r.ds.First(); !r.ds.Eof(); r.ds.Next()) seen.push_back(r.N());
    EXPECT_EQ(seen, (V{0, 1, 2, 3, 4}));
    EXPECT_EQ(r.ds.FillValues({"N"}, {9}, 8, ""), 0);  // no deleted rows
}

TEST(StaticsEnum, ClosedSetGivesNothing) {
    TTestStaticSet ds(nullptr);
    AddField<TIntegerField>(ds, "N");
    // All four calls are legal on a closed set and answer with an empty result instead of
    // throwing. Callers of NewRowsEnum must therefore check for null before calling Next.
    EXPECT_FALSE(ds.NewRowsEnum(15, ""));
    EXPECT_TRUE(VarIsNull(ds.ListValues({"N"}, {agSum}, 15, "")));
    EXPECT_TRUE(VarIsNull(ds.ListRows({"N"}, {agSum}, nullptr)));
    EXPECT_EQ(ds.FillValues({"N"}, {1}, 15, ""), 0);
}

TEST(StaticsEnum, FieldAliasesReachTheDataList) {
    TRows r;
    TStringList aliases;
    aliases.Add("NUM=N");
    r.ds.SetFieldAliases(&aliases);
    EXPECT_EQ(r.ds.FieldAliases()->Text(), aliases.Text());
    EXPECT_EQ(r.ds.DataList()->Aliases.Text(), aliases.Text());
    // An alias resolves to the very same field object, not to a second field.
    EXPECT_EQ(r.ds.FindField("NUM"), r.ds.FieldByName("N"));
    // Editing the returned list directly, without SetFieldAliases, must reach the data list as
    // well, so its count goes from 1 to 2.
    r.ds.FieldAliases()->Add("SUMMA=AMOUNT");
    EXPECT_EQ(r.ds.DataList()->Aliases.Count(), 2);
    // Null means no aliases: both lists are emptied, and FieldAliases() still returns a usable
    // list.
    r.ds.SetFieldAliases(nullptr);
    EXPECT_EQ(r.ds.FieldAliases()->Count(), 0);
    EXPECT_EQ(r.ds.DataList()->Aliases.Count(), 0);
}

// A query manager that records the transaction calls it gets.
class TRecordingManager : public TQueryManager {
public:
    explicit TRecordingManager(TComponent* AOwner = nullptr) : TQueryManager(AOwner) {}
    std::vector<std::string> Calls;
    // Backs InTransaction. StartTransaction raises it and either outcome of EndTransaction lowers
    // it, so PSInTransaction can be checked against a known state.
    bool Open = false;
    TDataSet* GetSource() override { return nullptr; }
    TParams* GetParams() override { return nullptr; }
    bool StartTransaction() override {
        Calls.push_back("start");
        Open = true;
        return true;
    }
    bool EndTransaction(bool Commit) override {
        Calls.push_back(Commit ? "commit" : "rollback");
        Open = false;
        return true;
    }
    bool InTransaction() override { return Open; }
    bool ProcessQueryResult(bool, const AnsiString&, const TErrorHandlerProc&) override {
        return false;
    }
    Integer GenerateKey(const AnsiString&) override { return 0; }
};

TEST(StaticsProvider, TransactionsAndParams) {
    TRows r;
    // Without a manager nothing happens.
    r.ds.PSStartTransaction();
    EXPECT_FALSE(r.ds.PSInTransaction());
    r.ds.PSEndTransaction(true);

    TRecordingManager m;
    r.ds.SetQueryManager(&m);
    // Assigning the same manager twice must leave it working as if assigned once; the exact call
    // list below would show a doubled call.
    r.ds.SetQueryManager(&m);
    r.ds.PSStartTransaction();
    EXPECT_TRUE(r.ds.PSInTransaction());
    // The argument is the commit flag, passed through to the manager, so false has to arrive as a
    // rollback.
    r.ds.PSEndTransaction(false);
    EXPECT_FALSE(r.ds.PSInTransaction());
    EXPECT_EQ(m.Calls, (std::vector<std::string>{"start", "rollback"}));

    TParams params(nullptr);
    params.CreateParam(ftInteger, "ID", ptInput)->SetValue(Variant(7));
    r.ds.PSSetParams(&params);
    ASSERT_EQ(r.ds.PSGetParams(), r.ds.StdParams());
    // Checked fatally, because the lines after it read the parameter by name.
    ASSERT_EQ(r.ds.StdParams()->Count(), 1);
    EXPECT_EQ(r.ds.StdParams()->ParamByName("ID")->Value(), Variant(7));
    params.ParamByName("ID")->SetValue(Variant(8));
    EXPECT_EQ(r.ds.StdParams()->ParamByName("ID")->Value(), Variant(7));  // a copy
    // The manager is a local declared after the rows and is destroyed before them, so the set lets
    // go of it first.
    r.ds.SetQueryManager(nullptr);
}

TEST(StaticsAdapter, RegisteredForTheClass) {
    TRows r;
    TDSUtil* u = DsUtil(TStaticSet::StaticClass());
    ASSERT_EQ(u, TSSUtil::Instance());
    // The lookup also accepts a descendant: the test class has no adapter of its own and gets the
    // one of TStaticSet.
    EXPECT_EQ(DsUtil(TTestStaticSet::StaticClass()), u);
    EXPECT_EQ(u->DSClass(), TStaticSet::StaticClass());
    r.ds.SetCachedUpdates(true);
    EXPECT_TRUE(CachedUpdates(&r.ds));
    // Record types and the status mask are two views of one setting, so the value is checked on
    // the set and read back through the adapter.
    u->SetUpdateRecordTypes(&r.ds, {rtInserted});
    EXPECT_EQ(r.ds.StatusMask(), usmInserted);
    EXPECT_EQ(u->GetUpdateRecordTypes(&r.ds), TUpdateRecordTypes{rtInserted});
    u->SetUpdateRecordTypes(&r.ds, {rtInserted, rtModified, rtUnmodified});
    u->SetIndexFields(&r.ds, "AMOUNT");
    EXPECT_EQ(r.ds.IndexFieldNames(), "AMOUNT");
}

TEST(StaticsAdapter, BatchesDetachAndRestore) {
    struct Case {
        const char* name;
        bool detach;
        bool freeManager;
    };
    const Case cases[] = {
        {"attached", false, false},
        {"detached", true, false},
        {"detached, manager freed meanwhile", true, true},
    };
    const TStaticDataOptions start{sdoUseCalcFields, sdoForceUpdates, sdoLookupAll};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRows r;
        // Allocated on the heap so that a case can free it while the batch is still open.
        auto* m = new TRecordingManager;
        r.ds.SetQueryManager(m);
        r.ds.SetCachedUpdates(true);
        r.ds.SetOptions(start);
        TDSUtil* u = DsUtil(r.ds.ClassType());
        Variant state = u->BeginBatch(&r.ds, c.detach);
        // The update bracket opens in both modes; detaching comes on top of it.
        EXPECT_EQ(r.ds.UpdateCount(), 1);
        if (!c.detach) {
            // An attached batch has nothing to restore. Its empty state still has to go to
            // EndBatch, which closes the bracket.
            EXPECT_TRUE(VarIsEmpty(state));
            EXPECT_EQ(r.ds.QueryManager(), m);
            u->EndBatch(&r.ds, state);
            EXPECT_EQ(r.ds.UpdateCount(), 0);
            r.ds.SetQueryManager(nullptr);
            delete m;
            continue;
        }
        ASSERT_TRUE(VarIsArray(state));
        // The bounds differ by 2, so the state holds three elements.
        EXPECT_EQ(VarArrayHighBound(state, 1) - VarArrayLowBound(state, 1), 2);
        EXPECT_FALSE(r.ds.CachedUpdates());
        EXPECT_EQ(r.ds.QueryManager(), nullptr);
        // Detaching removes sdoForceUpdates and adds sdoIgnoreInc; the other two options stay as
        // they were.
        EXPECT_EQ(r.ds.Options(),
                  (TStaticDataOptions{sdoUseCalcFields, sdoLookupAll, sdoIgnoreInc}));
        if (c.freeManager) {
            delete m;
            // The manager kept in the state no longer exists, so EndBatch reports it. The checks
            // after this branch require that the bracket, the cached updates and the options are
            // restored in spite of the exception.
            EXPECT_THROW(u->EndBatch(&r.ds, state), Exception);
            EXPECT_EQ(r.ds.QueryManager(), nullptr);
        } else {
            u->EndBatch(&r.ds, state);
            EXPECT_EQ(r.ds.QueryManager(), m);
        }
        EXPECT_EQ(r.ds.UpdateCount(), 0);
        EXPECT_TRUE(r.ds.CachedUpdates());
        EXPECT_EQ(r.ds.Options(), start);
        // The state of a batch is good once.
        if (!c.freeManager) {
            // The second call must fail without disturbing what the first one restored.
            EXPECT_THROW(u->EndBatch(&r.ds, state), Exception);
            EXPECT_EQ(r.ds.QueryManager(), m);
            r.ds.SetQueryManager(nullptr);
            delete m;
        }
    }
}

// What the grid, its dialogs and the views call of a static set, one line each.
TEST(StaticsServices, GridAndViewChecklist) {
    TTestStaticSet ds(nullptr);
    AddField<TIntegerField>(ds, "N");
    AddField<TStringField>(ds, "NAME", 20);
    // Options the grid adds.
    ds.SetOptions(ds.Options() + TStaticDataOptions{sdoSmallint, sdoCalcRecNoOnFilter});
    EXPECT_TRUE(ds.Options().Contains(sdoSmallint));
    // Makes the texts of NAME compare by their numbers; the expected order further down depends on
    // it.
    ds.SetNumberFields("NAME");
    EXPECT_EQ(ds.NumberFields(), "NAME");
    ds.SetFileName("rows.dat");
    EXPECT_EQ(ds.FileName(), "rows.dat");
    // IndexFieldNames, get and set, also while closed.
    ds.SetIndexFieldNames("NAME");
    EXPECT_EQ(ds.IndexFieldNames(), "NAME");
    ds.Open();
    for (const char* n : {"10", "9", "100"}) ds.AppendRecord({Variant(1), Variant(n)});
    EXPECT_NE(ds.FindField("name"), nullptr);
    EXPECT_EQ(ds.FindField("NONE"), nullptr);
    // The relation is written directly; CheckDataOrder re-sorts (number-aware texts).
    TDataList* list = ds.DataList();
    // The row is added through the relation's own cursor and Append, past the dataset, so the set
    // does not sort it in until CheckDataOrder is called.
    list->SetRecordIndex(0);
    list->Append();
    list->FindSector("NAME")->SetAsString("2");
    list->Post();
    ds.CheckDataOrder();
    std::vector<AnsiString> names;
    for (ds.First(); !ds.Eof(); ds.Next()) names.push_back(ds.FieldByName("NAME")->AsString());
    // A plain text order would be 10, 100, 2, 9.
    EXPECT_EQ(names, (std::vector<AnsiString>{"2", "9", "10", "100"}));
    // A bookmark of a relation index and its record positions the set there.
    Integer at = 2;
    // Relation indexes start at 0, so index 2 in the sorted order is "10".
    TStaticSet::TStaticBookmark b{at, list->GetRecordID(list->RecordAt(at)), list->RecordAt(at)};
    ds.GotoBookmark(&b);
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "10");
    // OnFilterRecord filters.
    ds.SetOnFilterRecord(
        [](TDataSet* d, bool& accept) { accept = d->FieldByName("NAME")->AsString().size() < 3; });
    ds.SetFiltered(true);
    // The texts "2", "9" and "10" are shorter than three characters; "100" is filtered out.
    EXPECT_EQ(ds.RecordCount(), 3);
    // The update status of the current record.
    EXPECT_EQ(ds.UpdateStatus(), usUnmodified);
    // Fields read any record through the temporary buffer.
    ds.InitTempBuffer(list->RecordAt(3), {});
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "100");
    ds.DoneTempBuffer({});
    // Reopen closes and opens again.
    ds.Reopen();
    EXPECT_TRUE(ds.Active());
    // The index fields survive the close and the open.
    EXPECT_EQ(ds.IndexFieldNames(), "NAME");
}

}  // namespace
