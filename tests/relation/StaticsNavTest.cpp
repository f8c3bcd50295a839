// The static dataset: order, locate and key searches, SetKey/GotoKey, ranges, the master
// link, the filter, views, positioning and trimming.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "StaticsTestSupport.h"

namespace {

// N, NAME (case-sensitive texts), GRP: five people in three groups.
struct TPeople {
    // Records in append order have N 1 to 5 and groups 3, 1, 2, 1, 2. Ordered by "GRP;N" they read
    // 2, 4, 3, 5, 1, the sequence many tests below expect.
    TTestStaticSet ds{nullptr};
    TPeople() {
        AddField<TIntegerField>(ds, "N");
        AddField<TStringField>(ds, "NAME", 20);
        AddField<TIntegerField>(ds, "GRP");
        // Case sensitivity is set before the open, so names that differ in case, such as the third
        // and fourth, stay apart unless a search asks otherwise.
        ds.SetOptions({sdoUseCalcFields, sdoCaseSensitive});
        ds.Open();
        const char* names[] = {"Иванов"_z, "иванова"_z, "Петров"_z, "ПЕТРОВА"_z, "Сидоров"_z};
        const Integer groups[] = {3, 1, 2, 1, 2};
        for (Integer i = 0; i < 5; ++i)
            ds.AppendRecord({Variant(i + 1), Variant(AnsiString(names[i])), Variant(groups[i])});
        ds.First();
    }
    Integer N() { return ds.FieldByName("N")->AsInteger(); }
    // The N values of the visible records, walking the set.
    std::vector<Integer> Walk() {
        // Goes through First and Next, so filter, range and order all apply. It moves the cursor
        // and leaves it on the last visible record at Eof; a test that needs a position must set
        // it again.
        std::vector<Integer> v;
        for (ds.First(); !ds.Eof(); ds.Next()) v.push_back(N());
        return v;
    }
};

using V = std::vector<Integer>;
using Opts = TLocateOptions;

// Each case starts on the last record, so a hit has to come from a search of the whole set and a
// miss is seen by N still being 5. Where two names fit, as with the prefix "иван" for N 1 and 2,
// the first in list order wins.
TEST(StaticsLocate, OptionsWithCyrillicKeys) {
    struct Case {
        const char* name;
        const char* key;
        Opts options;
        // 0 can stand for a miss because N starts at 1.
        Integer found;  // N, 0 when none
    };
    const Case cases[] = {
        {"exact", "Петров", {}, 3},
        {"exact needs the case", "петров", {}, 0},
        {"case-insensitive", "петров", {::loCaseInsensitive}, 3},
        {"upper word exact", "ПЕТРОВА", {}, 4},
        {"upper word without case", "петрова", {::loCaseInsensitive}, 4},
        {"partial", "Петр", {::loPartialKey}, 3},
        {"partial needs the case", "петр", {::loPartialKey}, 0},
        {"partial without case", "ПЕТР", {::loPartialKey, ::loCaseInsensitive}, 3},
        {"partial without case, lower first", "иван", {::loPartialKey, ::loCaseInsensitive}, 1},
        {"prefix is not a whole key", "Пет", {}, 0},
        {"longer than any value", "Сидорова", {::loPartialKey, ::loCaseInsensitive}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPeople p;
        p.ds.Last();
        // The table holds UTF-8 literals while the fields hold ANSI text, so the key is converted
        // before the comparison.
        bool found = p.ds.Locate("NAME", Variant(AnsiString(AnsiFromUtf8(c.key))), c.options);
        EXPECT_EQ(found, c.found != 0);
        EXPECT_EQ(p.N(), c.found ? c.found : 5);  // a miss leaves the cursor
    }
}

// Covers three searches that differ in what they do to the cursor: LocateNext moves it, while
// LocateIndex and Lookup only report.
TEST(StaticsLocate, NextIndexAndLookup) {
    TPeople p;
    Variant key(AnsiString("петр"_z));
    Opts ci{::loPartialKey, ::loCaseInsensitive};
    // At the beginning the search starts with the first record itself.
    p.ds.First();
    EXPECT_TRUE(p.ds.LocateNext("NAME", Variant(AnsiString("иван"_z)), ci));
    EXPECT_EQ(p.N(), 1);
    // The same call now starts after the current record and so reaches N 2 instead of finding N 1
    // again.
    EXPECT_TRUE(p.ds.LocateNext("NAME", Variant(AnsiString("иван"_z)), ci));
    EXPECT_EQ(p.N(), 2);
    EXPECT_TRUE(p.ds.LocateNext("NAME", key, ci));
    EXPECT_EQ(p.N(), 3);
    EXPECT_TRUE(p.ds.LocateNext("NAME", key, ci));
    EXPECT_EQ(p.N(), 4);
    // No third name begins with this prefix; the failed search stays on N 4.
    EXPECT_FALSE(p.ds.LocateNext("NAME", key, ci));
    EXPECT_EQ(p.N(), 4);

    // The option set becomes a bit mask; both options together give 3.
    Integer flags = TStaticSet::GetLocateOptions(ci);
    EXPECT_EQ(flags, 3);
    // Indexes count from 0, so N 3 is at index 2. In the four-argument form the third argument is
    // an index to leave out: leaving out 2 gives 3, and leaving out 3 gives 2. "Сидоров" occurs
    // only at index 4, so leaving that out gives -1.
    EXPECT_EQ(p.ds.LocateIndex("NAME", key, flags), 2);
    EXPECT_EQ(p.ds.LocateIndex("NAME", key, 2, flags), 3);  // the second match
    EXPECT_EQ(p.ds.LocateIndex("NAME", key, 3, flags), 2);  // Skip is not the first
    EXPECT_EQ(p.ds.LocateIndex("NAME", Variant(AnsiString("Сидоров"_z)), 4, 0), -1);
    EXPECT_EQ(p.N(), 4);  // LocateIndex never moves

    // A record hidden by the filter is found by Lookup only under sdoLookupAll.
    p.ds.SetFilter("N <> 3");
    // The filter hides N 3, so the first lookup is null, while N 5 is still visible and found.
    p.ds.SetFiltered(true);
    EXPECT_TRUE(VarIsNull(p.ds.Lookup("N", Variant(3), "NAME")));
    EXPECT_EQ(p.ds.Lookup("N", Variant(5), "NAME"), Variant(AnsiString("Сидоров"_z)));
    // Added to the present options, since SetOptions replaces the whole set and would otherwise
    // drop the case sensitivity.
    p.ds.SetOptions(p.ds.Options() + TStaticDataOptions{sdoLookupAll});
    EXPECT_EQ(p.ds.Lookup("N", Variant(3), "NAME"), Variant(AnsiString("Петров"_z)));
    // Several result names give an array in the order of the names: element 1 is GRP, which is 2
    // for this record.
    Variant both = p.ds.Lookup("N", Variant(3), "NAME;GRP");
    ASSERT_TRUE(VarIsArray(both));
    EXPECT_EQ(VarArrayGet(both, {1}), Variant(2));
}

// LocateEx is tried with flags 0 and with loForward on the same key, to tell a search from the
// start from one that goes on from the cursor.
TEST(StaticsLocate, LocateExUsesTheOrderAndAdvLocate) {
    TPeople p;
    p.ds.SetIndexFieldNames("GRP;N");
    EXPECT_EQ(p.Walk(), (V{2, 4, 3, 5, 1}));
    // No flags on the leading order names: a key search.
    EXPECT_TRUE(p.ds.LocateEx("GRP", Variant(2), 0));
    // Group 2 holds N 3 and 5 in this order; the key search stops on the first of them, and a
    // missing group 7 leaves the cursor there.
    EXPECT_EQ(p.N(), 3);
    EXPECT_FALSE(p.ds.LocateEx("GRP", Variant(7), 0));
    EXPECT_EQ(p.N(), 3);
    // Forward from the current record.
    EXPECT_TRUE(p.ds.LocateEx("GRP", Variant(2), loForward));
    // The current record N 3 also matches but is passed over; the next match is N 5.
    EXPECT_EQ(p.N(), 5);
    EXPECT_TRUE(p.ds.AdvLocate("NAME", Variant(AnsiString("сидоров"_z)), {::loCaseInsensitive}));
    EXPECT_EQ(p.N(), 5);
}

// The Find methods work with the filter text even though Filtered is off, so the walk still shows
// five records while FindFirst and FindNext stop only on group 2, at N 3 and 5.
TEST(StaticsFind, FindRecordUsesTheFilterTextWhenNotFiltered) {
    TPeople p;
    p.ds.SetFilter("GRP = 2");
    EXPECT_EQ(p.Walk(), (V{1, 2, 3, 4, 5}));
    EXPECT_TRUE(p.ds.FindFirst());
    EXPECT_TRUE(p.ds.Found());
    EXPECT_EQ(p.N(), 3);
    EXPECT_TRUE(p.ds.FindNext());
    EXPECT_EQ(p.N(), 5);
    // A failed search clears Found and keeps the cursor, which lets FindPrior go back from N 5 to
    // 3.
    EXPECT_FALSE(p.ds.FindNext());
    EXPECT_FALSE(p.ds.Found());
    EXPECT_EQ(p.N(), 5);
    EXPECT_TRUE(p.ds.FindPrior());
    EXPECT_EQ(p.N(), 3);
    EXPECT_TRUE(p.ds.FindLast());
    EXPECT_EQ(p.N(), 5);
}

// Uses the "GRP;N" order, whose list indexes are 0 to 4 for N 2, 4, 3, 5, 1. The index values
// expected below count in this order, not in append order.
TEST(StaticsKeys, KeySearches) {
    TPeople p;
    p.ds.SetIndexFieldNames("GRP;N");
    // Stops the test on a wrong size, as the next line reads element 0.
    ASSERT_EQ(p.ds.IndexFields().size(), 2u);
    EXPECT_EQ(p.ds.IndexFields()[0]->FieldName(), "GRP");
    EXPECT_EQ(p.ds.IndexFieldNames(), "GRP;N");
    // IsIndexFields ignores both case and the order of the names; CanUseIndex wants the names to
    // lead the order, so "N" alone fails.
    EXPECT_TRUE(p.ds.IsIndexFields("n;grp"));
    EXPECT_FALSE(p.ds.IsIndexFields("GRP;NAME"));
    EXPECT_TRUE(p.ds.CanUseIndex("GRP;N", "GRP"));
    EXPECT_FALSE(p.ds.CanUseIndex("GRP;N", "N"));
    // An unknown name raises and keeps the order in force.
    EXPECT_ANY_THROW(p.ds.SetIndexFieldNames("GRP;NOSUCH"));
    EXPECT_EQ(p.ds.IndexFieldNames(), "GRP;N");
    EXPECT_EQ(p.ds.IndexFields().size(), 2u);

    // FindKeyIndex reports -1 for a missing key, whereas FindKey returns false but still moves.
    // Key (2, 4) falls between (2, 3) and (2, 5), so the set lands on N 5; key 9 lies past the
    // end, so it lands on the last record, N 1.
    struct Case {
        const char* name;
        std::vector<TVarRec> keys;
        bool found;
        Integer n;      // where FindKey leaves the set
        Integer index;  // FindKeyIndex
    };
    const Case cases[] = {
        {"first of a group", {1}, true, 2, 0},
        {"both keys", {2, 5}, true, 5, 3},
        {"missing, nearest after", {2, 4}, false, 5, -1},
        {"past every key: the last record", {9}, false, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last record in this order is N 1, which the check after FindKeyIndex uses to prove
        // that the cursor did not move.
        p.ds.Last();
        EXPECT_EQ(p.ds.FindKeyIndex(TVarRecs(c.keys)), c.index);
        EXPECT_EQ(p.N(), 1);
        EXPECT_EQ(p.ds.FindKey(TVarRecs(c.keys)), c.found);
        EXPECT_EQ(p.N(), c.n);
    }
    EXPECT_TRUE(p.ds.FindKeyVar(VarArrayOf({Variant(1), Variant(4)})));
    EXPECT_EQ(p.N(), 4);

    Pointer rec = nullptr;
    // NAME is not part of the order, yet the answer is still the place in the ordered list: N 5 is
    // at index 3. The record pointer comes back with it.
    EXPECT_EQ(p.ds.SearchBuffer("NAME", {AnsiString("Сидоров"_z)}, rec), 3);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(p.ds.BufFieldValue(rec, p.ds.FieldByName("N")), Variant(5));
    // The key fields are now set apart from the order: the search is by N, while N 1 keeps its
    // place at index 4 under "GRP;N".
    p.ds.SetKeyFieldNames("N");
    EXPECT_EQ(p.ds.FindKeyBuffer({1}, rec), 4);
    // A miss also clears the record pointer left by the earlier hit.
    EXPECT_EQ(p.ds.FindKeyBuffer({8}, rec), -1);
    EXPECT_EQ(rec, nullptr);
    // Evaluates an expression without installing it as the filter; only N 5 satisfies both parts.
    EXPECT_EQ(p.ds.FindFilterIndex("GRP = 2 and N > 3", 0), 3);
    EXPECT_TRUE(p.ds.Search("NAME", {AnsiString("иванова"_z)}));
    EXPECT_EQ(p.N(), 2);
}

// In dsSetKey, field writes go to a key buffer instead of the current record. GotoKey and
// GotoNearest then search with that buffer and return the set to dsBrowse, whether or not the key
// exists.
TEST(StaticsKeys, SetKeyGotoKeyAndNearest) {
    TPeople p;
    p.ds.SetIndexFieldNames("GRP;N");
    p.ds.Last();
    p.ds.SetKey();
    EXPECT_EQ(p.ds.State(), dsSetKey);
    p.ds.FieldByName("GRP")->SetAsInteger(2);
    p.ds.FieldByName("N")->SetAsInteger(5);
    EXPECT_TRUE(p.ds.GotoKey());
    EXPECT_EQ(p.ds.State(), dsBrowse);
    EXPECT_EQ(p.N(), 5);

    // A miss leaves the cursor; GotoNearest goes to the next key.
    p.ds.SetKey();
    p.ds.FieldByName("GRP")->SetAsInteger(2);
    p.ds.FieldByName("N")->SetAsInteger(4);
    EXPECT_FALSE(p.ds.GotoKey());
    EXPECT_EQ(p.N(), 5);
    // Starts from the first record so that the move is visible: the cursor is already on N 5,
    // which is also where the nearest search must end.
    p.ds.First();
    p.ds.SetKey();
    p.ds.FieldByName("GRP")->SetAsInteger(2);
    p.ds.FieldByName("N")->SetAsInteger(4);
    p.ds.GotoNearest();
    EXPECT_EQ(p.ds.State(), dsBrowse);
    EXPECT_EQ(p.N(), 5);
    // The key writes never reached a row.
    EXPECT_EQ(p.Walk(), (V{2, 4, 3, 5, 1}));
    // Closing in dsSetKey frees the key buffer and the state hold.
    p.ds.SetKey();
    p.ds.Close();
    // Closing must also release the hold on the controls that SetKey took.
    EXPECT_FALSE(p.ds.ControlsDisabled());
}

// Bounds are inclusive and may name fewer fields than the order has, in which case they take in
// whole groups. From (1, 4) to (2, 3) leaves N 4 and 3. A range that matches nothing, such as 5 to
// 7, still counts as ranged.
TEST(StaticsRanges, ValuesBuffersAndCancel) {
    struct Case {
        const char* name;
        std::vector<TVarRec> start, end;
        V rows;
    };
    const Case cases[] = {
        {"one group", {2}, {2}, {3, 5}},       {"two groups", {1}, {2}, {2, 4, 3, 5}},
        {"both keys", {1, 4}, {2, 3}, {4, 3}}, {"empty", {5}, {7}, {}},
        {"last group", {3}, {3}, {1}},
    };
    // Each case has a set of its own, so a range left over from one case cannot affect the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPeople p;
        p.ds.SetIndexFieldNames("GRP;N");
        p.ds.SetRange(TVarRecs(c.start), TVarRecs(c.end));
        EXPECT_TRUE(p.ds.IsRanged());
        EXPECT_EQ(p.Walk(), c.rows);
        EXPECT_EQ(p.ds.RecordCount(), Integer(c.rows.size()));
        p.ds.CancelRange();
        EXPECT_FALSE(p.ds.IsRanged());
        EXPECT_EQ(p.Walk().size(), 5u);
    }
    TPeople p;
    p.ds.SetIndexFieldNames("GRP;N");
    // SetScope with one key bounds both ends by it and returns the number of records inside.
    EXPECT_EQ(p.ds.SetScope({1}), 2);
    EXPECT_EQ(p.Walk(), (V{2, 4}));
    // Through the range buffers.
    p.ds.SetRangeStart();
    EXPECT_EQ(p.ds.State(), dsSetKey);
    p.ds.FieldByName("GRP")->SetAsInteger(2);
    p.ds.SetRangeEnd();
    // Every index field is a key of the boundary: a null N would end before (3, 1).
    p.ds.FieldByName("GRP")->SetAsInteger(3);
    p.ds.FieldByName("N")->SetAsInteger(9);
    p.ds.ApplyRange();
    EXPECT_EQ(p.ds.State(), dsBrowse);
    EXPECT_EQ(p.Walk(), (V{3, 5, 1}));
    // Without an order, or sorted, SetRange does nothing.
    TPeople q;
    q.ds.SetRange({1}, {1});
    // The call is ignored silently, so a caller has to look at IsRanged to know whether a range
    // took effect.
    EXPECT_FALSE(q.ds.IsRanged());
    q.ds.SetIndexFieldNames("GRP");
    q.ds.SetSorted(true);
    q.ds.SetRange({1}, {1});
    EXPECT_FALSE(q.ds.IsRanged());
    // Sorting by the compare event keeps the index names, though no order by fields is in force.
    EXPECT_EQ(q.ds.IndexFieldNames(), "GRP");
}

// The compare event and an order by fields are alternatives: while Sorted is on, the event decides
// and IndexFields is empty.
TEST(StaticsOrder, SortedByCompareEventAndSortRange) {
    TPeople p;
    TSector* n = SectorOf(p.ds.FieldByName("N"));
    // Subtracting a from b gives a positive result when b is larger, which puts larger N first.
    // The casts are needed because GetBufInteger takes a non-const pointer.
    p.ds.OnCompareRecords = [n](TStaticSet*, const void* a, const void* b, Integer& res) {
        res = n->GetBufInteger(const_cast<void*>(b)) - n->GetBufInteger(const_cast<void*>(a));
        return true;
    };
    p.ds.Next();
    p.ds.SetSorted(true);
    EXPECT_EQ(p.Walk(), (V{5, 4, 3, 2, 1}));
    EXPECT_TRUE(p.ds.IndexFields().empty());
    p.ds.SetSorted(false);
    p.ds.SetIndexFieldNames("GRP;N");
    // Groups 2 and 3 hold N 3, 5 and 1. SortRange then reorders just these by N, giving 1, 3, 5.
    p.ds.SetRange({2}, {3});
    p.ds.SortRange("N");
    EXPECT_EQ(p.Walk(), (V{1, 3, 5}));
}

// A posted record moves to its place in the order and stays the current one.
TEST(StaticsOrder, PostedRecordKeepsItsPlace) {
    // Order is the full list of N values expected after the post. With Insert it has six values,
    // otherwise five with the old 3 replaced.
    struct TCase {
        const char* Name;
        bool Insert;  // insert a new record instead of editing the one with N = 3
        Integer NewN;
        V Order;
        bool Descending;  // ordered by the compare event instead of IndexFieldNames
    };
    const TCase cases[] = {
        {"edit to the end", false, 10, {1, 2, 4, 5, 10}, false},
        {"edit to the front", false, 0, {0, 1, 2, 4, 5}, false},
        {"edit in place", false, 3, {1, 2, 3, 4, 5}, false},
        {"edit between", false, 6, {1, 2, 4, 5, 6}, false},
        {"insert at the end", true, 6, {1, 2, 3, 4, 5, 6}, false},
        {"insert in the middle", true, -1, {-1, 1, 2, 3, 4, 5}, false},
        {"sorted edit to the front", false, 9, {9, 5, 4, 2, 1}, true},
        {"sorted insert at the end", true, 0, {5, 4, 3, 2, 1, 0}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPeople p;
        TSector* n = SectorOf(p.ds.FieldByName("N"));
        if (c.Descending) {
            // Gives descending N, so a new 9 must move to the front and a new 0 to the end.
            p.ds.OnCompareRecords = [n](TStaticSet*, const void* a, const void* b, Integer& res) {
                res =
                    n->GetBufInteger(const_cast<void*>(b)) - n->GetBufInteger(const_cast<void*>(a));
                return true;
            };
            p.ds.SetSorted(true);
        } else {
            p.ds.SetIndexFieldNames("N");
        }
        // The walk to N 3 ends in every case, as both orders contain it. An insert starts here
        // too, so its record begins in the middle and has to be moved.
        p.ds.First();
        while (p.N() != 3) p.ds.Next();
        if (c.Insert)
            p.ds.Insert();
        else
            p.ds.Edit();
        p.ds.FieldByName("N")->SetAsInteger(c.NewN);
        p.ds.FieldByName("NAME")->SetAsString("X");
        p.ds.Post();
        EXPECT_EQ(p.N(), c.NewN);
        // The name "X" belongs to the written record alone, so this shows that the cursor followed
        // the record and not just its old position.
        EXPECT_EQ(p.ds.FieldByName("NAME")->AsString(), "X");
        // The cursor's neighbours are those of the new place.
        const auto at = std::find(c.Order.begin(), c.Order.end(), c.NewN) - c.Order.begin();
        // Takes the expected neighbour from the list. For a new N of 10 the place is index 4 of
        // five, so Next must reach Eof; for 0 it is index 0 and Next gives N 1.
        p.ds.Next();
        if (at + 1 < Integer(c.Order.size()))
            EXPECT_EQ(p.N(), c.Order[at + 1]);
        else
            EXPECT_TRUE(p.ds.Eof());
        EXPECT_EQ(p.Walk(), c.Order);
        // The data list itself holds the order.
        V list;
        // Reads the records straight from the list, without the dataset's cursor or buffers.
        for (Integer i = 0; i < p.ds.DataList()->Count(); ++i)
            list.push_back(n->GetBufInteger(p.ds.DataList()->RecordAt(i)));
        EXPECT_EQ(list, c.Order);
    }
}

// The master rows have G 1, 2, 2, 3, and the detail is linked through the first field of its
// "GRP;N" order. Moving the master changes the detail's range; the repeated 2 is there to check
// that an equal key leaves it as it was.
TEST(StaticsMaster, DetailFollowsMasterAndCircularLinks) {
    TTestStaticSet master(nullptr);
    AddField<TIntegerField>(master, "G");
    master.Open();
    for (Integer g : {1, 2, 2, 3}) master.AppendRecord({Variant(g)});
    master.First();
    // Declared before the detail set, so it is destroyed after the set linked to it.
    TDataSource ms(nullptr);
    ms.SetDataSet(&master);

    TPeople p;
    p.ds.SetIndexFieldNames("GRP;N");
    p.ds.SetOptions(p.ds.Options() + TStaticDataOptions{sdoCheckMaster});
    p.ds.SetMasterFields("G");
    p.ds.SetMasterSource(&ms);
    EXPECT_EQ(p.Walk(), (V{2, 4}));
    master.Next();
    EXPECT_EQ(p.Walk(), (V{3, 5}));
    // The range's bounds and span, by what they hold (a freed bound's address may come back
    // for the next one).
    TSector* grp = SectorOf(p.ds.FieldByName("GRP"));
    // Gives the GRP of both bounds, then the first and last list index. For G 2 this is 2, 2, 2,
    // 3, as group 2 takes indexes 2 and 3 of the order.
    auto range = [&] {
        TDataList* l = p.ds.DataList();
        return V{grp->GetBufInteger(l->RangeStartRecord()), grp->GetBufInteger(l->RangeEndRecord()),
                 l->GetFirstIndex(), l->GetLastIndex()};
    };
    EXPECT_EQ(range(), (V{2, 2, 2, 3}));
    // The same key: the range stays what it was.
    master.Next();
    EXPECT_EQ(range(), (V{2, 2, 2, 3}));
    EXPECT_EQ(p.Walk(), (V{3, 5}));
    master.Next();
    EXPECT_EQ(range(), (V{3, 3, 4, 4}));
    EXPECT_EQ(p.Walk(), (V{1}));
    // A new detail record takes the master's values.
    p.ds.Append();
    // The master stands on G 3, and GRP is the field linked to it. Cancel drops the new row, so
    // the checks after it see the old records.
    EXPECT_EQ(p.ds.FieldByName("GRP")->AsInteger(), 3);
    p.ds.Cancel();

    // The master leading back to the detail is refused; the link is unchanged.
    TDataSource ds(nullptr);
    ds.SetDataSet(&p.ds);
    // The detail already follows master, so linking master to the detail would close a circle. The
    // second attempt is the shortest circle, a set that follows itself.
    EXPECT_THROW(master.SetMasterSource(&ds), EDatabaseError);
    EXPECT_EQ(master.MasterSource(), nullptr);
    EXPECT_THROW(p.ds.SetMasterSource(&ds), EDatabaseError);
    EXPECT_EQ(p.ds.MasterSource(), &ms);
    // A detail opened while linked starts in the master's range.
    p.ds.Close();
    p.ds.Open();
    // These rows go away with the next close, since the set has no source to read them from. What
    // is tested after the reopen is that the range exists even over no records.
    for (Integer n : {1, 2, 3}) p.ds.AppendRecord({Variant(n), Variant("x"), Variant(n)});
    p.ds.Close();
    p.ds.Open();
    EXPECT_TRUE(p.ds.IsRanged());
    EXPECT_TRUE(p.Walk().empty());
    // Closing the master cancels the range.
    master.Close();
    EXPECT_FALSE(p.ds.IsRanged());
    p.ds.SetMasterSource(nullptr);
}

// Here the link is made while the detail is still closed, so the range has to be set up by Open
// itself, before any row exists.
TEST(StaticsMaster, DetailOpenedAfterLinking) {
    TTestStaticSet master(nullptr);
    AddField<TIntegerField>(master, "G");
    master.Open();
    for (Integer g : {2, 1}) master.AppendRecord({Variant(g)});
    master.First();
    TDataSource ms(nullptr);
    ms.SetDataSet(&master);
    TTestStaticSet detail(nullptr);
    AddField<TIntegerField>(detail, "GRP");
    AddField<TIntegerField>(detail, "N");
    detail.SetIndexFieldNames("GRP;N");
    detail.SetMasterFields("G");
    detail.SetMasterSource(&ms);
    detail.Open();
    EXPECT_TRUE(detail.IsRanged());
    // One master field bounds only the first of the two order fields, hence a count of 1 at each
    // end.
    EXPECT_EQ(detail.DataList()->StartCount, 1);
    EXPECT_EQ(detail.DataList()->EndCount, 1);
    for (Integer g : {1, 2, 2}) detail.AppendRecord({Variant(g), Variant(g)});
    // The appended rows are brought into order and the range recomputed before the count is read
    // directly from the data list.
    detail.CheckDataOrder();
    detail.DataList()->CheckRange();
    EXPECT_EQ(detail.DataList()->GetRecordCount(), 2);  // the rows of G 2
    master.Next();
    // The master is now on G 1, which has a single detail row.
    EXPECT_EQ(detail.RecordCount(), 1);
    detail.SetMasterSource(nullptr);
}

// When both a text and a handler are set, a record must pass both: "N > 1" leaves 2 to 5, and the
// handler then drops 2 and 4 of group 1. The static mode has to show the same rows.
TEST(StaticsFilter, TextHandlerAndStaticMode) {
    struct Case {
        const char* name;
        const char* text;
        bool handler;  // GRP <> 1
        bool statics;
        V rows;
    };
    const Case cases[] = {
        {"text", "GRP = 2 or N = 1", false, false, {1, 3, 5}},
        {"handler", "", true, false, {1, 3, 5}},
        {"both", "N > 1", true, false, {3, 5}},
        {"both, static", "N > 1", true, true, {3, 5}},
        {"Cyrillic text", "NAME = 'Петров' or NAME like 'Сид%'", false, false, {3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPeople p;
        if (c.statics) p.ds.SetOptions(p.ds.Options() + TStaticDataOptions{sdoStaticFilter});
        p.ds.SetFilter(AnsiFromUtf8(c.text));
        // Counts the handler's calls, so that the right rows cannot come from a handler that was
        // not asked.
        Integer calls = 0;
        if (c.handler)
            p.ds.SetOnFilterRecord([&calls](TDataSet* d, bool& accept) {
                ++calls;
                // In dsFilter the fields read the record under test, not the current one, which is
                // why the handler can simply use FieldByName.
                EXPECT_EQ(d->State(), dsFilter);
                accept = d->FieldByName("GRP")->AsInteger() != 1;
            });
        EXPECT_EQ(p.Walk().size(), 5u);  // not Filtered yet
        p.ds.SetFiltered(true);
        EXPECT_EQ(p.Walk(), c.rows);
        EXPECT_EQ(p.ds.RecordCount(), Integer(c.rows.size()));
        if (c.handler) {
            EXPECT_GT(calls, 0);
        }
        p.ds.SetFiltered(false);
        EXPECT_EQ(p.Walk().size(), 5u);
    }
    // A text that does not compile raises and leaves the filter in force.
    TPeople p;
    p.ds.SetFilter("N > 3");
    p.ds.SetFiltered(true);
    // The new text is refused as a whole: both the stored text and the rows shown remain those of
    // "N > 3".
    EXPECT_ANY_THROW(p.ds.SetFilter("N > > 3"));
    EXPECT_EQ(p.ds.Filter(), "N > 3");
    EXPECT_EQ(p.Walk(), (V{4, 5}));
}

// PushView saves filter, order, range and position together. The test changes all of them and
// expects one PopView to bring them back.
TEST(StaticsViews, PushPopAndReset) {
    TPeople p;
    EXPECT_EQ(p.ds.GetPushCount(), 0);
    p.ds.SetFilter("N > 1");
    p.ds.SetFiltered(true);
    // The filter hides N 1, so the set stands on N 2 and Next leads to N 3, the position to be
    // restored later.
    p.ds.Next();
    ASSERT_EQ(p.N(), 3);
    p.ds.PushView();
    EXPECT_EQ(p.ds.GetPushCount(), 1);
    p.ds.SetFiltered(false);
    p.ds.SetFilter("GRP = 1");
    p.ds.SetFiltered(true);
    p.ds.SetIndexFieldNames("N");
    // Within the pushed view, filter, order and range work together: group 1 holds N 2 and 4, and
    // the range keeps 4.
    p.ds.SetRange({4}, {4});
    EXPECT_EQ(p.Walk(), (V{4}));
    p.ds.PopView();
    EXPECT_EQ(p.ds.GetPushCount(), 0);
    EXPECT_EQ(p.ds.Filter(), "N > 1");
    EXPECT_TRUE(p.ds.Filtered());
    EXPECT_FALSE(p.ds.IsRanged());
    EXPECT_EQ(p.ds.DataList()->GetOrder(), "");
    EXPECT_EQ(p.N(), 3);  // the data list's cursor of the pushed view
    EXPECT_EQ(p.Walk(), (V{2, 3, 4, 5}));
    p.ds.PopView();  // nothing to pop
    EXPECT_EQ(p.Walk(), (V{2, 3, 4, 5}));

    // ResetView with vlFilter shows all records again.
    p.ds.ResetView({vlFilter});
    EXPECT_FALSE(p.ds.Filtered());
    EXPECT_EQ(p.ds.Filter(), "");
    EXPECT_EQ(p.Walk().size(), 5u);
    p.ds.SetIndexFieldNames("GRP");
    p.ds.SetRange({2}, {2});
    // Resetting order and range brings back the append order, 1 to 5.
    p.ds.ResetView({vlOrder, vlRange});
    EXPECT_FALSE(p.ds.IsRanged());
    EXPECT_EQ(p.ds.IndexFieldNames(), "");
    EXPECT_EQ(p.Walk(), (V{1, 2, 3, 4, 5}));
}

// A data link that counts what it hears.
class TCountLink : public TDataLink {
public:
    Integer Events = 0;
    std::vector<TDataEvent> Seen;

protected:
    void DataEvent(TDataEvent Event, NativeInt Info) override {
        // Records the event before passing it on, so the base class still does its normal work.
        ++Events;
        Seen.push_back(Event);
        TDataLink::DataEvent(Event, Info);
    }
};

// Holds back events while the view is locked, in the middle of an edit. The edit must survive both
// the lock and the unlock, with the value written in between.
TEST(StaticsViews, ViewLockHoldsDataEvents) {
    TPeople p;
    TDataSource src(nullptr);
    src.SetDataSet(&p.ds);
    TCountLink link;
    link.SetDataSource(&src);
    p.ds.Edit();
    p.ds.FieldByName("N")->SetAsInteger(11);
    ASSERT_TRUE(p.ds.Modified());
    // Edit and the first write have already sent events; they are cleared so that the zero
    // expected below counts only what happens under the lock.
    link.Events = 0;
    link.Seen.clear();
    p.ds.SetViewLock(true);
    // A second lock needs no second unlock: the single SetViewLock(false) below ends it.
    p.ds.SetViewLock(true);
    EXPECT_TRUE(p.ds.ViewLocked());
    EXPECT_EQ(p.ds.State(), dsEdit);
    p.ds.FieldByName("N")->SetAsInteger(12);
    EXPECT_EQ(link.Events, 0);
    p.ds.SetViewLock(false);
    EXPECT_EQ(p.ds.State(), dsEdit);
    EXPECT_TRUE(p.ds.Modified());
    ASSERT_FALSE(link.Seen.empty());
    // The unlock ends with a scroll event, which tells linked controls to read the set again after
    // the events they missed.
    EXPECT_EQ(link.Seen.back(), deDataSetScroll);
    p.ds.Post();
    EXPECT_EQ(p.N(), 12);
}

// NextRow keeps its place in the caller's string, which is empty before the first row. Deleting
// the current record in the loop must neither skip the following one nor repeat any: after N 3 is
// deleted, the next visit is N 4.
TEST(StaticsPositioning, NextRowVisitsEachVisibleRecordOnce) {
    struct Case {
        const char* name;
        Integer deleteN;  // the record the loop body deletes, 0 none
        V visited;
        V left;
    };
    const Case cases[] = {
        {"plain", 0, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
        {"delete in the middle", 3, {1, 2, 3, 4, 5}, {1, 2, 4, 5}},
        {"delete the first", 1, {1, 2, 3, 4, 5}, {2, 3, 4, 5}},
        {"delete the last", 5, {1, 2, 3, 4, 5}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPeople p;
        AnsiString cursor;
        V visited;
        Integer guard = 0;
        // The guard ends a loop that does not advance after a delete, so the test fails instead of
        // hanging.
        while (p.ds.NextRow(cursor) && ++guard < 20) {
            visited.push_back(p.N());
            if (p.N() == c.deleteN) p.ds.Delete();
        }
        EXPECT_EQ(visited, c.visited);
        EXPECT_EQ(p.Walk(), c.left);
    }
    // Only visible records; a closed set answers False.
    TPeople p;
    p.ds.SetFilter("GRP <> 1");
    p.ds.SetFiltered(true);
    // A new loop needs an empty string, as the old one remembers where the last loop ended.
    AnsiString cursor;
    V visited;
    while (p.ds.NextRow(cursor)) visited.push_back(p.N());
    EXPECT_EQ(visited, (V{1, 3, 5}));
    p.ds.Close();
    EXPECT_FALSE(p.ds.NextRow(cursor));
}

TEST(StaticsPositioning, NearBookmarkAndSynchronize) {
    TPeople p;
    p.ds.Next();
    p.ds.Next();
    // Taken on N 3 at index 2.
    TBookmarkStr mark = p.ds.Bookmark();
    p.ds.Delete();  // N 3 goes: its bookmark is stale, index 2 now holds N 4
    p.ds.First();
    p.ds.GotoNearBookmark(mark);
    EXPECT_EQ(p.N(), 4);
    // Hides the record that now has the bookmark's index, so the search has to go on to N 5.
    p.ds.SetFilter("N <> 4");
    p.ds.SetFiltered(true);
    p.ds.First();
    p.ds.GotoNearBookmark(mark);
    EXPECT_EQ(p.N(), 5);  // the first visible record from that index
    // Moves only the data list's own cursor, to N 2. Synchronize then brings the dataset to that
    // record.
    p.ds.DataList()->SetRecordIndex(1);
    p.ds.Synchronize();
    EXPECT_EQ(p.N(), 2);
    EXPECT_TRUE(p.ds.ResyncToBookmark(p.ds.Bookmark()));
    // Unlike GotoNearBookmark, this does not settle for a neighbour: the bookmark of the deleted
    // record gives false.
    EXPECT_FALSE(p.ds.ResyncToBookmark(mark));
}

// Each block uses a new set, as these calls remove records for good.
TEST(StaticsTrim, ClearClearHideResetAndIds) {
    {
        TPeople p;
        p.ds.SetFilter("GRP = 2");
        p.ds.SetFiltered(true);
        p.ds.Last();
        // Removes the records the filter hides and keeps the visible ones, so with the filter off
        // only group 2 is left, in the list as well.
        p.ds.ClearHide();
        p.ds.SetFiltered(false);
        EXPECT_EQ(p.Walk(), (V{3, 5}));
        EXPECT_EQ(p.ds.DataList()->Count(), 2);
    }
    {
        TPeople p;
        p.ds.SetIndexFieldNames("GRP;N");
        p.ds.SetRange({1}, {1});
        p.ds.Last();
        // A range counts as hiding too: the records outside group 1 are gone even after the range
        // is cancelled.
        p.ds.ClearHide();
        EXPECT_EQ(p.Walk(), (V{2, 4}));
        p.ds.CancelRange();
        EXPECT_EQ(p.Walk(), (V{2, 4}));
    }
    {
        TPeople p;
        p.ds.Clear();
        EXPECT_TRUE(p.ds.IsEmpty());
        EXPECT_EQ(p.ds.RecordCount(), 0);
        // The set stays open with its fields after Clear. A single value fills only the first
        // field.
        p.ds.AppendRecord({Variant(7)});
        EXPECT_EQ(p.Walk(), (V{7}));
    }
    {
        TPeople p;
        p.ds.SetIndexFieldNames("N");
        p.ds.Reset();
        EXPECT_TRUE(p.ds.IsEmpty());
        // Reset empties the set but leaves its three fields, so rows can be appended at once.
        EXPECT_EQ(p.ds.FieldCount(), 3);
        p.ds.AppendRecord({Variant(9), Variant("x"), Variant(1)});
        EXPECT_EQ(p.Walk(), (V{9}));
    }
    {
        TPeople p;
        p.ds.Last();
        p.ds.Delete();
        p.ds.AppendRecord({Variant(6)});
        // Refused while the delete and the append are still marked as changes; clearing the
        // modified flag makes the call possible.
        EXPECT_THROW(p.ds.ResetRecordsId(), Exception);
        p.ds.SetDataModified(false);
        p.ds.ResetRecordsId();
        p.ds.Last();
        // Six records were appended in all but five remain, so after renumbering the last one has
        // ID 5.
        EXPECT_EQ(p.ds.GetDataID(), 5);
    }
}

// Order and filter belong to the set and not to its rows, so they must apply to rows appended
// after the reopen. Of the new rows, N 8 and 7 are in group 1 and come out as 7, 8, while N 6 is
// hidden.
TEST(StaticsTrim, ReopenKeepsTheOrderAndFilter) {
    TPeople p;
    p.ds.SetIndexFieldNames("GRP;N");
    p.ds.SetFilter("GRP = 1");
    p.ds.SetFiltered(true);
    p.ds.Reopen();
    EXPECT_TRUE(p.ds.Active());
    EXPECT_TRUE(p.ds.IsEmpty());  // the rows of a set without a source go with the close
    p.ds.AppendRecord({Variant(8), Variant("a"), Variant(1)});
    p.ds.AppendRecord({Variant(7), Variant("b"), Variant(1)});
    p.ds.AppendRecord({Variant(6), Variant("c"), Variant(2)});
    p.ds.CheckDataOrder();
    EXPECT_EQ(p.Walk(), (V{7, 8}));
    EXPECT_EQ(p.ds.IndexFieldNames(), "GRP;N");
}

// Searches on a closed set give their normal "not found" answer, false, -1 or null; only SetKey
// raises, as it needs an open set to enter its state.
TEST(StaticsNavClosed, SearchesOnAClosedSetFindNothing) {
    TTestStaticSet ds(nullptr);
    AddField<TIntegerField>(ds, "N");
    // Any address but null will do: the check further down shows that a failed SearchBuffer clears
    // the pointer.
    Pointer rec = &ds;
    EXPECT_FALSE(ds.Locate("N", Variant(1), {}));
    EXPECT_FALSE(ds.LocateEx("N", Variant(1), 0));
    EXPECT_EQ(ds.LocateIndex("N", Variant(1), 0), -1);
    EXPECT_TRUE(VarIsNull(ds.Lookup("N", Variant(1), "N")));
    EXPECT_FALSE(ds.FindKey({1}));
    EXPECT_EQ(ds.FindKeyIndex({1}), -1);
    EXPECT_EQ(ds.SearchBuffer("N", {1}, rec), -1);
    EXPECT_EQ(rec, nullptr);
    EXPECT_EQ(ds.FindFilterIndex("N = 1", 0), -1);
    EXPECT_FALSE(ds.FindFirst());
    EXPECT_FALSE(ds.GotoKey());
    EXPECT_EQ(ds.GetPushCount(), 0);
    EXPECT_THROW(ds.SetKey(), EDatabaseError);
    // Properties are kept while closed and take effect at open.
    ds.SetFilter("N = 1");
    ds.SetFiltered(true);
    ds.ResetView({vlFilter});
    EXPECT_FALSE(ds.Filtered());
    EXPECT_EQ(ds.Filter(), "");
    ds.SetIndexFieldNames("N");
    ds.SetFilter("N > 1");
    ds.SetFiltered(true);
    ds.Open();
    for (Integer n : {3, 1, 2}) ds.AppendRecord({Variant(n)});
    // The rows arrive as 3, 1, 2. The order and filter given while the set was closed turn this
    // into 2, 3.
    ds.CheckDataOrder();
    std::vector<Integer> seen;
    for (ds.First(); !ds.Eof(); ds.Next()) seen.push_back(ds.FieldByName("N")->AsInteger());
    EXPECT_EQ(seen, (V{2, 3}));
}

}  // namespace

namespace {
// A step of a sequence on the five people and what the set shows after it.
struct TSeqStep {
    const char* Name;
    // Works on the state the earlier steps left, so the steps cannot be reordered or run alone.
    std::function<void(TPeople&)> Do;
    V Walk;
    // The RecordCount expected after the step, with filter and range applied.
    Integer Count;
    bool Ranged;
};
}  // namespace

// The range, the record count and the filter marks after every step of a sequence: a new
// order recomputes the range, and cancelling a range or a filter resets what was counted.
TEST(StaticsNav, StateAfterEachStep) {
    // The order "GRP;-N" of the third step stays in force to the end, so the full sequence from
    // there on is 4, 2, 5, 3, 1, and the later lists are cut from it.
    const TSeqStep steps[] = {
        {"order by group and number",
         [](TPeople& p) { p.ds.SetIndexFieldNames("GRP;N"); },
         {2, 4, 3, 5, 1},
         5,
         false},
        {"range on group 2",
         [](TPeople& p) { p.ds.SetRange({Variant(2)}, {Variant(2)}); },
         {3, 5},
         2,
         true},
        {"numbers descending: the range follows",
         [](TPeople& p) { p.ds.SetIndexFieldNames("GRP;-N"); },
         {5, 3},
         2,
         true},
        {"filter out 5",
         [](TPeople& p) {
             p.ds.SetFilter("N <> 5");
             p.ds.SetFiltered(true);
         },
         {3},
         1,
         true},
        {"range cancelled: the filter stays",
         [](TPeople& p) { p.ds.CancelRange(); },
         {4, 2, 3, 1},
         4,
         false},
        {"filter off", [](TPeople& p) { p.ds.SetFiltered(false); }, {4, 2, 5, 3, 1}, 5, false},
        {"range on groups 1 to 2",
         [](TPeople& p) { p.ds.SetRange({Variant(1)}, {Variant(2)}); },
         {4, 2, 5, 3},
         4,
         true},
        {"filter again", [](TPeople& p) { p.ds.SetFiltered(true); }, {4, 2, 3}, 3, true},
        {"a filtered record edited to pass",
         [](TPeople& p) {
             // The filter in force hides N 5, so it is switched off before Locate. The new filter
             // lets N 5 pass and hides N 4 instead; with the range on groups 1 to 2 still set, 2,
             // 5, 3 remain.
             p.ds.SetFiltered(false);
             // A failed ASSERT returns only from this lambda; the loop over the steps goes on.
             ASSERT_TRUE(p.ds.Locate("N", Variant(5), {}));
             p.ds.Edit();
             p.ds.FieldByName("NAME")->SetAsString("x");
             p.ds.Post();
             p.ds.SetFilter("N <> 4");
             p.ds.SetFiltered(true);
         },
         {2, 5, 3},
         3,
         true},
        {"range cancelled again", [](TPeople& p) { p.ds.CancelRange(); }, {2, 5, 3, 1}, 4, false},
    };
    // One set is shared by all steps, so that marks or counts left over from an earlier step would
    // show up in a later one.
    TPeople p;
    for (const TSeqStep& s : steps) {
        SCOPED_TRACE(s.Name);
        s.Do(p);
        EXPECT_EQ(p.ds.IsRanged(), s.Ranged);
        // Read before Walk, so the count has to be right straight after the step, without a pass
        // over the records first.
        EXPECT_EQ(p.ds.RecordCount(), s.Count);
        EXPECT_EQ(p.Walk(), s.Walk);
        // Both ends of what is shown.
        if (!s.Walk.empty()) {
            p.ds.First();
            EXPECT_EQ(p.N(), s.Walk.front());
            p.ds.Last();
            EXPECT_EQ(p.N(), s.Walk.back());
            // Going past the last visible record sets Eof but keeps that record current, even when
            // hidden records follow it in the list.
            p.ds.Next();
            EXPECT_TRUE(p.ds.Eof());
            EXPECT_EQ(p.N(), s.Walk.back());
        }
    }
}
