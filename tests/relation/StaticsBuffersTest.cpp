// The static dataset's record buffers: record numbers under filters, bookmarks, calculated
// fields, the temporary record and the value helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "StaticsTestSupport.h"

namespace {

// Ten rows N = 1..10; the filter keeps the even ones.
void FilterEven(TStaticSet& ds) {
    TSector* n = SectorOf(ds.FieldByName("N"));
    ds.DataList()->SetOnFilter([n](Pointer rec) { return n->GetBufInteger(rec) % 2 == 0; });
    ds.SetFiltered(true);
    ds.Refresh();
    ds.First();
}

TEST(StaticsRecNo, UnfilteredAndBothFilteredModes) {
    struct Case {
        const char* name;
        TStaticDataOptions options;
        bool filtered;
        std::vector<Integer> recNos;  // while walking from the first record
        Integer setTo, landsOn;       // SetRecNo(setTo) goes to N = landsOn
    };
    const Case cases[] = {
        {"unfiltered", {}, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 4, 4},
        {"filtered, raw positions", {}, true, {2, 4, 6, 8, 10}, 6, 6},
        {"filtered, counted", {sdoCalcRecNoOnFilter}, true, {1, 2, 3, 4, 5}, 2, 4},
        {"filtered, counted, past the end", {sdoCalcRecNoOnFilter}, true, {1, 2, 3, 4, 5}, 9, 10},
        // RecNo = round(5 / 10 * position), halves to even; SetRecNo(v) = round(10 * v / 5).
        {"filtered, estimated", {sdoNormNo}, true, {1, 2, 3, 4, 5}, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestStaticSet ds(nullptr);
        ds.SetOptions(c.options);
        FillRows(ds, 10);
        if (c.filtered) FilterEven(ds);
        std::vector<Integer> seen;
        for (ds.First(); !ds.Eof(); ds.Next()) seen.push_back(ds.RecNo());
        EXPECT_EQ(seen, c.recNos);
        // Walking back uses the remembered count from the nearer end.
        std::vector<Integer> back;
        for (ds.Last(); !ds.Bof(); ds.Prior()) back.insert(back.begin(), ds.RecNo());
        EXPECT_EQ(back, c.recNos);
        ds.SetRecNo(c.setTo);
        EXPECT_EQ(ds.FieldByName("N")->AsInteger(), c.landsOn);
        EXPECT_EQ(ds.RecordCount(), c.filtered ? 5 : 10);
    }
}

TEST(StaticsRecNo, SetRecNoAtTheEdges) {
    TTestStaticSet ds(nullptr);
    FillRows(ds, 5);
    for (auto [to, n] : {std::pair{5, 5}, {1, 1}, {100, 5}, {0, 1}, {-3, 1}}) {
        SCOPED_TRACE(to);
        ds.SetRecNo(to);
        EXPECT_EQ(ds.FieldByName("N")->AsInteger(), n);
        EXPECT_EQ(ds.RecNo(), n);
    }
    TTestStaticSet empty(nullptr);
    FillRows(empty, 0);
    empty.SetRecNo(3);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.RecNo(), 0);
}

TEST(StaticsRecNo, EstimateRoundsHalvesToEven) {
    TTestStaticSet ds(nullptr);
    ds.SetOptions({sdoUseCalcFields, sdoNormNo});
    FillRows(ds, 8);
    // Keep 3 of 8: positions 1, 4, 8 -> 3/8 * p = 0.375, 1.5, 3.
    TSector* n = SectorOf(ds.FieldByName("N"));
    ds.DataList()->SetOnFilter([n](Pointer rec) {
        Integer v = n->GetBufInteger(rec);
        return v == 1 || v == 4 || v == 8;
    });
    ds.Refresh();
    std::vector<Integer> seen;
    for (ds.First(); !ds.Eof(); ds.Next()) seen.push_back(ds.RecNo());
    EXPECT_EQ(seen, (std::vector<Integer>{0, 2, 3}));
}

TEST(StaticsRecNo, CountCacheFollowsEdits) {
    TTestStaticSet ds(nullptr);
    FillRows(ds, 3);
    EXPECT_EQ(ds.RecordCount(), 3);
    ds.AppendRecord({Variant(4), Variant("R4")});
    EXPECT_EQ(ds.RecordCount(), 4);
    ds.Delete();
    EXPECT_EQ(ds.RecordCount(), 3);
    ds.Close();
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_EQ(ds.GetRecordIndex(), -1);
}

// ---- bookmarks ----------------------------------------------------------------------------

TEST(StaticsBookmarks, StaleIndexIsCorrected) {
    TTestStaticSet ds(nullptr);
    FillRows(ds, 5);
    ds.MoveBy(3);
    TBookmarkStr bm = ds.Bookmark();
    ASSERT_EQ(bm.size(), sizeof(TStaticSet::TStaticBookmark));
    TStaticSet::TStaticBookmark b;
    std::memcpy(&b, bm.data(), sizeof b);
    EXPECT_EQ(b.Index, 3);
    // Two records inserted before it move it to index 5.
    ds.First();
    ds.InsertRecord({Variant(-1), Variant("a")});
    ds.InsertRecord({Variant(-2), Variant("b")});
    ds.Last();
    EXPECT_TRUE(ds.BookmarkValid(bm.data()));
    std::memcpy(&b, bm.data(), sizeof b);
    EXPECT_EQ(b.Index, 5);
    ds.SetBookmark(bm);
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 4);
}

TEST(StaticsBookmarks, DeletedAndReusedRecords) {
    TTestStaticSet ds(nullptr);
    FillRows(ds, 4);
    ds.Next();
    TBookmarkStr second = ds.Bookmark();
    ds.Next();
    TBookmarkStr third = ds.Bookmark();
    EXPECT_LT(ds.CompareBookmarks(second.data(), third.data()), 0);
    EXPECT_GT(ds.CompareBookmarks(third.data(), second.data()), 0);
    EXPECT_EQ(ds.CompareBookmarks(third.data(), third.data()), 0);
    EXPECT_EQ(ds.CompareBookmarks(nullptr, third.data()), -1);

    // The record of the second bookmark is deleted and freed: under the sanitizers any read
    // through the stale pointer would fail the test.
    ds.SetBookmark(second);
    ds.Delete();
    EXPECT_FALSE(ds.BookmarkValid(second.data()));
    EXPECT_EQ(ds.CompareBookmarks(second.data(), third.data()), -1);
    EXPECT_EQ(ds.CompareBookmarks(second.data(), nullptr), 0);  // both count as -1
    ds.SetBookmark(second);  // an invalid bookmark does not move the cursor
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 3);

    // A live record at the bookmark's address with another ID is another row.
    TStaticSet::TStaticBookmark b;
    std::memcpy(&b, third.data(), sizeof b);
    ++b.ID;
    EXPECT_FALSE(ds.BookmarkValid(&b));
    EXPECT_EQ(ds.CompareBookmarks(&b, third.data()), -1);
    EXPECT_FALSE(ds.BookmarkValid(nullptr));
    ds.Close();
    EXPECT_FALSE(ds.BookmarkValid(third.data()));
}

TEST(StaticsBookmarks, FilteredOutRecordIsNotValid) {
    TTestStaticSet ds(nullptr);
    FillRows(ds, 4);
    TBookmarkStr first = ds.Bookmark();
    FilterEven(ds);
    EXPECT_FALSE(ds.BookmarkValid(first.data()));
    EXPECT_TRUE(ds.BookmarkValid(ds.Bookmark().data()));
}

TEST(StaticsBookmarks, FreedRecordsLeaveNoBuffer) {
    TTestStaticSet ds(nullptr);
    TDataSource src(nullptr);
    src.SetDataSet(&ds);
    TWindowLink grid(&src, 5);
    FillRows(ds, 5);
    Pointer third = ds.DataList()->RecordAt(2);
    // Freed behind the set's back, through the relation: every buffer that showed it forgets it.
    ds.DataList()->DeleteRecord(2);
    EXPECT_EQ(WindowValues(ds, grid), (std::vector<Integer>{1, 2, -1, 4, 5}));
    (void)third;
    ds.Refresh();
    EXPECT_EQ(WindowValues(ds, grid), (std::vector<Integer>{1, 2, 4, 5}));
    // DoneRecord: nothing without Remove for a listed record; removed and freed with both.
    Pointer rec = ds.DataList()->RecordAt(0);
    ds.DoneRecord(rec, true, false);
    EXPECT_EQ(ds.DataList()->Count(), 4);
    ds.DoneRecord(rec, true, true);
    EXPECT_EQ(ds.DataList()->Count(), 3);
    EXPECT_EQ(ListValues(ds), (std::vector<Integer>{2, 4, 5}));
    ds.Refresh();
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 2);
    TBookmarkStr bm = ds.Bookmark();
    // A reset of the list frees every record at once.
    ds.DataList()->Reset();
    EXPECT_EQ(WindowValues(ds, grid), (std::vector<Integer>{-1, -1, -1}));
    EXPECT_FALSE(ds.BookmarkValid(bm.data()));
    EXPECT_TRUE(ds.FieldByName("N")->IsNull());
    ds.Refresh();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_EQ(ds.RecordCount(), 0);
}

// ---- calculated fields --------------------------------------------------------------------

TEST(StaticsCalc, BufferAreaAndCalculatedSector) {
    TTestStaticSet ds(nullptr);
    AddField<TIntegerField>(ds, "N");
    AddField<TStringField>(ds, "NAME", 20);
    TField* twice = AddField<TIntegerField>(ds, "TWICE", 0, fkCalculated);
    Integer runs = 0;
    ds.OnCalcFields = [&](TDataSet* d) {
        ++runs;
        d->FieldByName("TWICE")->SetAsInteger(d->FieldByName("N")->AsInteger() * 2);
    };
    ds.Open();
    for (Integer i : {3, 1, 2}) ds.AppendRecord({Variant(i), Variant("x")});
    ds.First();
    EXPECT_EQ(twice->AsInteger(), 6);
    ds.Next();
    EXPECT_EQ(twice->AsInteger(), 2);
    // The calculated sector holds what the hook copied from the field.
    TSector* s = SectorOf(twice);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->IsCalculated());
    EXPECT_EQ(s->GetBufInteger(ds.DataList()->RecordAt(2)), 4);
    // Sorting by the calculated sector goes through the hook for every record.
    ds.DataList()->SetOrder("-TWICE");
    EXPECT_EQ(ListValues(ds), (std::vector<Integer>{3, 2, 1}));
    // Editing recomputes; suppressed, the calculation does not run.
    ds.Refresh();
    ds.First();
    ds.Edit();
    ds.FieldByName("N")->SetAsInteger(10);
    EXPECT_EQ(twice->AsInteger(), 20);
    ds.DisableEvents({evCalcFields});
    Integer before = runs;
    ds.FieldByName("N")->SetAsInteger(11);
    EXPECT_EQ(runs, before);
    EXPECT_EQ(twice->AsInteger(), 20);
    ds.EnableEvents({evCalcFields});
    ds.Cancel();
}

TEST(StaticsCalc, FieldValuesOfAnyRecord) {
    TTestStaticSet ds(nullptr);
    AddField<TIntegerField>(ds, "N");
    AddField<TStringField>(ds, "NAME", 20);
    AddField<TIntegerField>(ds, "NEG", 0, fkCalculated);
    ds.OnCalcFields = [](TDataSet* d) {
        d->FieldByName("NEG")->SetAsInteger(-d->FieldByName("N")->AsInteger());
    };
    ds.Open();
    for (Integer i = 1; i <= 3; ++i)
        ds.AppendRecord({Variant(i), Variant("R" + std::to_string(i))});
    ds.First();
    Pointer third = ds.DataList()->RecordAt(2);
    EXPECT_EQ(ds.BufFieldValue(third, ds.FieldByName("NAME")), Variant("R3"));
    Variant both = ds.BufFieldValues(third, "N;NEG");
    ASSERT_TRUE(VarIsArray(both));
    EXPECT_EQ(VarArrayGet(both, {0}), Variant(3));
    EXPECT_EQ(VarArrayGet(both, {1}), Variant(-3));
    // The cursor's record is untouched by the temporary reads.
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 1);
    EXPECT_EQ(ds.TempRecord(), nullptr);
    EXPECT_TRUE(VarIsNull(ds.GetFieldValues({})));
    Variant two = ds.GetFieldValues({ds.FieldByName("N"), ds.FieldByName("NAME")});
    EXPECT_EQ(VarArrayHighBound(two, 1), 1);
    EXPECT_EQ(VarArrayLowBound(two, 1), 0);

    // Nested temporary records come back in order.
    ds.InitTempBuffer(third, {});
    ds.InitTempBuffer(ds.DataList()->RecordAt(1), {});
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 2);
    ds.DoneTempBuffer({});
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 3);
    ds.DoneTempBuffer({});
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 1);
    ds.InitTempBuffer(third, {});
    ds.InitTempBuffer(third, {});
    ds.DoneTempBuffer({tfReset});
    EXPECT_EQ(ds.TempRecord(), nullptr);
    // A temporary record is written through the fields without an edit state.
    ds.InitTempBuffer(third, {});
    ds.FieldByName("NAME")->SetAsString("changed");
    ds.DoneTempBuffer({});
    EXPECT_EQ(SectorOf(ds.FieldByName("NAME"))->GetBufString(third), "changed");
}

TEST(StaticsCalc, PreviousValues) {
    TTestStaticSet ds(nullptr);
    ds.SetOptions({sdoUseCalcFields, sdoKeepPrevValue});
    FillRows(ds, 2);
    TField* n = ds.FieldByName("N");
    EXPECT_TRUE(VarIsNull(ds.PrevFieldValue(n)));
    ds.Edit();
    n->SetAsInteger(7);
    EXPECT_EQ(ds.PrevFieldValue(n), Variant(1));
    ds.Post();
    EXPECT_EQ(ds.PrevFieldValue(n), Variant(1));  // kept for the posted record
    ds.Next();
    EXPECT_TRUE(VarIsNull(ds.PrevFieldValue(n)));
    ds.Insert();
    EXPECT_TRUE(VarIsNull(ds.PrevFieldValue(n)));
    ds.Cancel();
    EXPECT_EQ(ds.GetDataID(), ds.DataList()->GetRecordID(ds.DataList()->RecordAt(1)));
    EXPECT_EQ(ds.UpdateStatus(), usUnmodified);
    ds.SetDataStatus(4);
    EXPECT_EQ(ds.UpdateStatus(), usModified);
    EXPECT_EQ(ds.GetDataStatus(), 4);
}

// The platform's search reads records through the calculation buffer: lookups and Locate
// work over the set's buffers.
TEST(StaticsCalc, LocateAndLookupFields) {
    TTestStaticSet names(nullptr);
    FillRows(names, 4);
    TTestStaticSet ds(nullptr);
    AddField<TIntegerField>(ds, "REF");
    TField* look = AddField<TStringField>(ds, "REFNAME", 20, fkLookup);
    look->SetLookupDataSet(&names);
    look->SetKeyFields("REF");
    look->SetLookupKeyFields("N");
    look->SetLookupResultField("NAME");
    ds.Open();
    ds.AppendRecord({Variant(3)});
    ds.AppendRecord({Variant(9)});
    ds.First();
    EXPECT_EQ(look->AsString(), "R3");
    ds.Next();
    EXPECT_TRUE(look->IsNull());
    EXPECT_EQ(names.FieldByName("N")->AsInteger(), 1);  // the lookup leaves the cursor

    EXPECT_TRUE(names.Locate("NAME", Variant("r2"), TLocateOptions{::loCaseInsensitive}));
    EXPECT_EQ(names.FieldByName("N")->AsInteger(), 2);
    EXPECT_FALSE(names.Locate("NAME", Variant("R7"), TLocateOptions{}));
    EXPECT_EQ(names.FieldByName("N")->AsInteger(), 2);
    EXPECT_EQ(names.Lookup("N", Variant(4), "NAME"), Variant("R4"));
}

}  // namespace

// Field reads in each state see the record of that state: the browsed one, the one being
// filtered, the edited and the inserted values, nulls, and nothing in an empty set.
TEST(StaticsFieldReads, EachStateReadsItsRecord) {
    TTestStaticSet ds(nullptr);
    AddField<TIntegerField>(ds, "N");
    AddField<TStringField>(ds, "NAME", 20);
    AddField<TFloatField>(ds, "V");
    ds.Open();
    for (Integer i = 1; i <= 6; ++i)
        ds.AppendRecord({Variant(i), Variant("R" + std::to_string(i))});
    TField* n = ds.FieldByName("N");
    TField* name = ds.FieldByName("NAME");
    TField* v = ds.FieldByName("V");
    // Browsing: every record's own values; V was never set.
    std::vector<Integer> seen;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        seen.push_back(n->AsInteger());
        EXPECT_EQ(name->AsString(), "R" + std::to_string(n->AsInteger()));
        EXPECT_TRUE(v->IsNull());
    }
    EXPECT_EQ(seen, (std::vector<Integer>{1, 2, 3, 4, 5, 6}));
    // Filtering: the handler reads the record being tested, not the current one.
    std::vector<Integer> tested;
    ds.SetOnFilterRecord([&](TDataSet*, bool& Accept) {
        tested.push_back(n->AsInteger());
        Accept =
            n->AsInteger() % 3 == 0 && name->AsString() == "R" + std::to_string(n->AsInteger());
    });
    ds.SetFiltered(true);
    seen.clear();
    tested.clear();
    for (ds.First(); !ds.Eof(); ds.Next()) seen.push_back(n->AsInteger());
    EXPECT_EQ(seen, (std::vector<Integer>{3, 6}));
    EXPECT_EQ(tested, (std::vector<Integer>{1, 2, 3, 4, 5, 6}));
    ds.SetFiltered(false);
    ds.SetOnFilterRecord(nullptr);
    // Editing: the new values before and after the post; a value set to null reads null.
    ds.First();
    ds.Edit();
    n->SetAsInteger(10);
    v->SetAsFloat(2.5);
    EXPECT_EQ(n->AsInteger(), 10);
    EXPECT_EQ(v->AsFloat(), 2.5);
    ds.Post();
    EXPECT_EQ(n->AsInteger(), 10);
    EXPECT_EQ(v->AsFloat(), 2.5);
    ds.Edit();
    v->Clear();
    ds.Post();
    EXPECT_TRUE(v->IsNull());
    EXPECT_EQ(v->AsFloat(), 0);
    // Inserting: the new record reads empty, then its own values.
    ds.Insert();
    EXPECT_TRUE(n->IsNull());
    n->SetAsInteger(7);
    EXPECT_EQ(n->AsInteger(), 7);
    ds.Cancel();
    EXPECT_EQ(n->AsInteger(), 10);
    // An empty set has nothing to read.
    TTestStaticSet empty(nullptr);
    FillRows(empty, 0);
    EXPECT_TRUE(empty.FieldByName("N")->IsNull());
    EXPECT_EQ(empty.FieldByName("NAME")->AsString(), "");
}
