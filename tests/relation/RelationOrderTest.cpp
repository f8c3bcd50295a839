// The relation's order, keyed and scanning search, ranges, views and filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "relation/Parsers.h"
#include "relation/Sectors.h"

namespace {

// One input record. A member left empty is not assigned by Add, so its sector is posted as null.
struct Row {
    std::optional<int> n;
    std::optional<std::string> s;  // UTF-8
};

// Six records, IDs 1..6; N may be null, S may be null. C is calculated: -N.
class OrderFixture : public ::testing::Test {
protected:
    // The sectors and the calculation handler are in place before Open. The rows are then appended
    // with no order set, so until a test sorts the list, the record at index i has ID i + 1.
    void SetUp() override {
        n = rel.AddSector("N", sdtInteger);
        s = rel.AddSector("S", sdtString, 20);
        c = rel.AddSector("C", sdtInteger | sdtCalculatedFlag);
        // A null N reads as 0 through GetAsInteger, so C is 0 for ID 4 and not null. That puts ID
        // 4 after the negative values when C is the key.
        rel.OnCalcSectors = [this](TRelation*) {
            ++calcs;
            c->SetAsInteger(-n->GetAsInteger());
        };
        rel.Open();
        const Row rows[] = {{2, "b"}, {1, "a"},         {2, "a"}, {std::nullopt, "c"},
                            {1, "Б"}, {3, std::nullopt}};
        for (const Row& r : rows) Add(r);
    }
    // Goes through Append and Post, as an ordinary edit would. The text is converted from UTF-8
    // first because the sector holds ANSI text, and the Cyrillic row depends on that.
    void Add(const Row& r) {
        rel.Append();
        if (r.n) n->SetAsInteger(*r.n);
        if (r.s) s->SetAsString(AnsiFromUtf8(*r.s));
        rel.Post();
    }
    // Walks the whole list by position and takes no account of a range or a filter, so it shows
    // where a sort has put the records outside the range too.
    std::vector<int> Ids() {
        std::vector<int> ids;
        for (Integer i = 0; i < rel.Count(); ++i) ids.push_back(rel.GetRecordID(rel.Get(i)));
        return ids;
    }
    // Both bounds are inclusive. For an empty range the last index is below the first, so the loop
    // does not run and the result is empty.
    std::vector<int> RangeIds() {
        std::vector<int> ids;
        for (Integer i = rel.GetFirstIndex(); i <= rel.GetLastIndex(); ++i)
            ids.push_back(rel.GetRecordID(rel.Get(i)));
        return ids;
    }
    // Needs a current record: RecordIndex must be a valid list position, not the past-the-end
    // index that a failed FindKey can leave.
    int CurrentId() { return rel.GetRecordID(rel.Get(rel.RecordIndex())); }

    TRelation rel;
    TSector* n = nullptr;
    TSector* s = nullptr;
    TSector* c = nullptr;
    int calcs = 0;
};

// Record IDs stand for the expected positions. With nulNone the null N of ID 4 sorts as 0, ahead
// of the 1s. With nulHigh it sorts above 3, and a descending key turns that round as well, so "-N"
// puts ID 4 first. Equal keys fall back to ascending ID even when the key descends: -N gives 1, 3
// and not 3, 1.
TEST_F(OrderFixture, SetOrderSortsAndNamesTheOrder) {
    struct Case {
        const char* name;
        const char* order;
        TNullOrder nulls;
        std::vector<int> ids;
        // The order as GetOrder spells it: "s" comes back as the sector's own name "S", and the
        // plus of "+N" is dropped.
        const char* getOrder;
    } cases[] = {
        {"int, ties by ID", "N", nulNone, {4, 2, 5, 1, 3, 6}, "N"},
        {"descending, ties by ID ascending", "-N", nulNone, {6, 1, 3, 2, 5, 4}, "-N"},
        {"int then text descending, Cyrillic after Latin",
         "N;-S",
         nulNone,
         {4, 5, 2, 1, 3, 6},
         "N;-S"},
        {"text alone is ascending again", "s", nulNone, {6, 2, 3, 1, 4, 5}, "S"},
        {"nulls first", "N", nulLow, {4, 2, 5, 1, 3, 6}, "N"},
        {"nulls last", "+N", nulHigh, {2, 5, 1, 3, 6, 4}, "N"},
        {"nulls last, descending puts them first", "-N", nulHigh, {4, 6, 1, 3, 2, 5}, "-N"},
        {"calculated key", "C", nulNone, {6, 1, 3, 2, 5, 4}, "C"},
        {"no keys: creation order", "", nulNone, {1, 2, 3, 4, 5, 6}, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The null order belongs to the sector and outlives SetOrder, so each case sets it anew,
        // and does so before the sort that has to use it.
        n->NullOrder = k.nulls;
        rel.SetOrder(k.order);
        EXPECT_EQ(Ids(), k.ids);
        EXPECT_EQ(rel.GetOrder(), k.getOrder);
    }
    EXPECT_THROW(rel.SetOrder("N;Missing"), Exception);
}

// SortRange rearranges the records inside the current range by another key while the relation
// keeps its declared order.
TEST_F(OrderFixture, SortRangeKeepsKeys) {
    rel.SetOrder("N");
    // Under N the list is 4, 2, 5, 1, 3, 6. The scope on 2 covers indexes 3 and 4, which hold IDs
    // 1 ("b") and 3 ("a").
    rel.SetScope({2});
    ASSERT_EQ(RangeIds(), (std::vector<int>{1, 3}));
    rel.SortRange("S");
    EXPECT_EQ(RangeIds(), (std::vector<int>{3, 1}));
    // Just the two records of the range have changed places. Those at indexes 0 to 2 and 5 are
    // where SetOrder left them.
    EXPECT_EQ(Ids(), (std::vector<int>{4, 2, 5, 3, 1, 6}));
    EXPECT_EQ(rel.GetOrder(), "N");
    // An unknown name throws, and the order in force before the call is still reported afterwards.
    EXPECT_THROW(rel.SortRange("Missing"), Exception);
    EXPECT_EQ(rel.GetOrder(), "N");
}

// Above 64 records a calculated key is computed once per record into the sort buffer; at 64
// the compares recompute it. Either way the order is the same and the calculation buffer
// is laid out as before.
TEST(RelationSortBuffer, CalculatedKeyAt64And65Records) {
    // One count on each side of the limit: 64 still recomputes during the compares, 65 is the
    // smallest list that fills the buffer.
    for (int count : {64, 65}) {
        SCOPED_TRACE(count);
        TRelation rel;
        TSector* n = rel.AddSector("N", sdtInteger);
        // A second calculated sector that is not a sort key. It shows that sorting by C leaves the
        // place and the value of its neighbour in the calculation buffer intact.
        TSector* other = rel.AddSector("O", sdtInteger | sdtCalculatedFlag);
        TSector* c = rel.AddSector("C", sdtInteger | sdtCalculatedFlag);
        int calcs = 0;
        bool otherNull = true;
        rel.OnCalcSectors = [&](TRelation*) {
            ++calcs;
            otherNull = otherNull && other->IsNull();
            other->SetAsInteger(1);
            // 101 is prime and n stays below it, so the keys are all different, and they are not
            // in creation order: n = 0, 1, 2, 3 gives 0, 37, 74, 10. The sort therefore has real
            // work to do, and the values can be checked with a strict compare.
            c->SetAsInteger((n->GetAsInteger() * 37) % 101);
        };
        rel.Open();
        // Taken after Open and before the sort, to be compared with the offsets once the sort is
        // over.
        Integer otherOfs = other->Offset, cOfs = c->Offset;
        for (int i = 0; i < count; ++i) rel.AppendRecord({i});
        // Appending may run the handler too, so the count starts from zero just before the sort.
        calcs = 0;
        rel.SetOrder("C");
        if (count > 64)
            EXPECT_EQ(calcs, count);
        else
            EXPECT_GT(calcs, count);
        int prev = -1;
        for (Integer i = 0; i < rel.Count(); ++i) {
            int v = c->GetBufInteger(rel.Get(i));
            // Strictly ascending, since no two records share a key. Starting from -1 lets the
            // smallest key, 0, pass.
            EXPECT_LT(prev, v);
            prev = v;
        }
        EXPECT_EQ(other->Offset, otherOfs);
        EXPECT_EQ(c->Offset, cOfs);
        // Makes a record current after the sort, so that the next read goes through the sectors'
        // normal calculation and not through the sort's buffer.
        rel.SetRecordIndex(0);
        EXPECT_EQ(other->GetAsInteger(), 1);
    }
}

// FindKey returns whether an equal record exists and moves the cursor either way: to the match, or
// to the place where the key would be inserted. For {2, "ab"} that is index 4, between (2,"a") at
// 3 and (2,"b") at 4. A key above the last record gives index 6, equal to Count, with status
// lsEof.
TEST_F(OrderFixture, FindKeyLeftmostAndInsertionPoint) {
    rel.SetOrder("N;S");  // IDs 4(N null = 0), 2(1,a), 5(1,Б), 3(2,a), 1(2,b), 6(3)
    struct Case {
        const char* name;
        // May hold fewer values than the order has keys. The missing keys are then not compared,
        // so {1} matches the whole run at indexes 1 and 2.
        std::vector<TVarRec> values;
        Integer flags;
        bool found;
        Integer index;
        TRelationStatus status;
    } cases[] = {
        {"first key only: leftmost of the run", {1}, sfWholeList, true, 1, lsCurrent},
        {"both keys", {2, "b"}, sfWholeList, true, 4, lsCurrent},
        {"absent, between: the next greater", {2, "ab"}, sfWholeList, false, 4, lsCurrent},
        {"below the first", {-1}, sfWholeList, false, 0, lsCurrent},
        {"the first record", {0}, sfWholeList, true, 0, lsCurrent},
        {"the last record", {3}, sfWholeList, true, 5, lsCurrent},
        {"past the end", {4}, sfWholeList, false, 6, lsEof},
        {"last of equal records", {1}, sfLastEqual, true, 2, lsCurrent},
        {"first of equal records", {2}, sfFirstEqual, true, 3, lsCurrent},
        {"refused value: the cursor stays", {"x"}, sfWholeList, false, 3, lsCurrent},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Every case starts from the same index, which is what the refused value must leave
        // untouched: "x" cannot become an integer, so no search takes place and the cursor stays
        // at 3.
        rel.SetRecordIndex(3);
        EXPECT_EQ(rel.FindKey(TVarRecs(k.values), k.flags), k.found);
        EXPECT_EQ(rel.RecordIndex(), k.index);
        EXPECT_EQ(rel.Status(), k.status);
        // The search must give up its key record on each way out: found, not found and refused.
        EXPECT_EQ(rel.TempBuffer, nullptr);
    }
    try {
        // More values than keys is an error and not a miss. The message gives both counts, here 3
        // values for 2 keys.
        rel.FindKey({1, "a", 3});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  AnsiFromUtf8("Неверное количество значений для поиска. Значений: 3. Ключей: 2"));
    }
    EXPECT_EQ(rel.TempBuffer, nullptr);
    // With no keys there is nothing to compare the value with, so the search reports false and
    // does not throw.
    rel.SetOrder("");
    EXPECT_FALSE(rel.FindKey({1}));
}

// Without sfWholeList a search sees just the records that pass the filter and lie in the range. It
// looks along the run of equal keys for one that passes.
TEST_F(OrderFixture, FindKeyHonoursFilterAndRange) {
    rel.SetOrder("N");  // 4, 2, 5, 1, 3, 6
    // Rejects the first record of the run of 1s (IDs 2, 5) and the last of the run of 2s (IDs 1,
    // 3). One record is left in each run, so for key 2 the first and the last passing record are
    // both ID 1.
    rel.SetOnFilter(
        [this](Pointer Rec) { return rel.GetRecordID(Rec) != 2 && rel.GetRecordID(Rec) != 3; });
    struct Case {
        const char* name;
        int key;
        Integer flags;
        bool found;
        int id;
    } cases[] = {
        {"first passing of the run", 1, 0, true, 5},
        {"whole list ignores the filter", 1, sfWholeList, true, 2},
        {"last passing", 2, sfLastEqual, true, 1},
        {"first passing", 2, sfFirstEqual, true, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(rel.FindKey({k.key}, k.flags), k.found);
        EXPECT_EQ(CurrentId(), k.id);
    }
    // Now both records with N = 1 are rejected, so equal keys exist in the list but the search has
    // to report false.
    rel.SetOnFilter(
        [this](Pointer Rec) { return rel.GetRecordID(Rec) != 2 && rel.GetRecordID(Rec) != 5; });
    EXPECT_FALSE(rel.FindKey({1}, 0));  // no equal record passes
    // The filter is removed so that the range alone decides the next two results.
    rel.SetOnFilter(nullptr);
    rel.SetScope({2});
    EXPECT_FALSE(rel.FindKey({1}, 0));  // outside the range
    EXPECT_TRUE(rel.FindKey({1}, sfWholeList));
}

// SetSectorValues and SetVarValues return how many values were assigned. The options decide what
// becomes of a bad value or a wrong count: a partial result, -1 or an exception.
TEST_F(OrderFixture, AssignedValuesAndTheirErrors) {
    std::vector<TSector*> list{n, s};
    rel.SetRecordIndex(0);
    // The values go into a record under edit, and the Cancel below drops them all, so the later
    // reads see the row as it was posted.
    rel.Edit();
    EXPECT_EQ(rel.SetSectorValues(&list, {7, "z"}, {}), 2);
    EXPECT_EQ(n->GetAsInteger(), 7);
    // Fewer values than sectors is accepted without aoLoError: one is assigned and S is left
    // alone.
    EXPECT_EQ(rel.SetSectorValues(&list, {8}, {}), 1);
    // With aoCheckData but without aoError, a value that does not convert gives -1 in place of an
    // exception. N keeps the 8 from the call before.
    EXPECT_EQ(rel.SetSectorValues(&list, {"x", "y"}, {aoCheckData}), -1);
    EXPECT_EQ(n->GetAsInteger(), 8);
    // With no sector list nothing is assigned and the result is 0, even though aoHiError is given
    // along with one value.
    EXPECT_EQ(rel.SetSectorValues(nullptr, {1}, {aoHiError}), 0);
    try {
        rel.SetSectorValues(&list, {"x"}, {aoCheckData, aoError});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), AnsiFromUtf8("Невозможно присвоить значение сектору \"N\""));
    }
    try {
        // One value for two sectors throws only because aoLoError is set. The {8} call above had
        // the same shortage without it.
        rel.SetSectorValues(&list, {1}, {aoLoError});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  AnsiFromUtf8("Неверное количество значений для поиска. Значений: 1. Ключей: 2"));
    }
    // The array starts at 1 and not at 0, so the values have to be matched to sectors by their
    // position from the lower bound, not by their raw index.
    Variant values = VarArrayCreate({1, 2}, varVariant);
    VarArrayPut(values, Variant(9), {1});
    VarArrayPut(values, Variant("q"), {2});
    EXPECT_EQ(rel.SetVarValues(&list, values, {aoCheckData, aoHiError, aoLoError}), 2);
    EXPECT_EQ(n->GetAsInteger(), 9);
    EXPECT_EQ(s->GetAsString(), "q");
    // A variant that is no array counts as a single value.
    EXPECT_EQ(rel.SetVarValues(&list, Variant(5), {}), 1);
    rel.Cancel();
    rel.SetRecordIndex(0);
    // Several names give a zero-based array, while the single name below gives the bare value.
    // Index 0 holds ID 1 in creation order, so N is 2 again after Cancel.
    Variant both = rel.GetSectorValues("N;S");
    EXPECT_EQ(VarArrayHighBound(both, 1), 1);
    EXPECT_EQ(VarArrayGet(both, {0}).AsInteger(), 2);
    EXPECT_EQ(rel.GetSectorValues("N").AsInteger(), 2);
}

// LocateRecord scans S, which is not the leading key, so the key order does not help it. It
// returns an index, or -1 if nothing matches. The texts by index are c, a, Б, a, b and null.
TEST_F(OrderFixture, LocateOptions) {
    rel.SetOrder("N;S");  // 4, 2, 5, 3, 1, 6
    struct Case {
        const char* name;
        const char* key;  // UTF-8
        Integer options;
        // The record current before the search. loForward and loBackward start next to it and
        // leave it out: forward from 1 finds the "a" at 3, and backward from 3 finds the one at 1.
        // With loFromEdge the scan starts at the first or last record whatever is current.
        Integer from;
        Integer index;
    } cases[] = {
        {"exact", "a", 0, 0, 1},
        {"case differs", "A", 0, 0, -1},
        {"without case", "A", loCaseless, 0, 1},
        {"Cyrillic without case", "б", loCaseless, 0, 2},
        {"partial without case", "Б", loCaseless | loPartial, 0, 2},
        {"forward after the current", "a", loForward, 1, 3},
        {"forward from the first", "a", loForward | loFromEdge, 3, 1},
        {"backward before the current", "a", loBackward, 3, 1},
        {"backward from the last", "a", loBackward | loFromEdge, 0, 3},
        {"forward past the last match", "a", loForward, 3, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rel.SetRecordIndex(k.from);
        EXPECT_EQ(rel.LocateRecord("S", Variant(AnsiFromUtf8(k.key)), k.options), k.index);
        EXPECT_EQ(rel.TempBuffer, nullptr);
    }
    // Several names take their values from an array in the same order. Locate also makes the
    // record found the current one.
    EXPECT_TRUE(rel.Locate("N;S", VarArrayOf({Variant(2), Variant("b")}), 0));
    EXPECT_EQ(CurrentId(), 1);
    EXPECT_THROW(rel.LocateRecord("N;S", Variant(2), 0), Exception);  // fewer values than names
    EXPECT_EQ(rel.TempBuffer, nullptr);
}

// A partial key may match anywhere in the text, not just at its start: "строка" is found at the
// end of the first text, and "BC" inside "abcd" when case is ignored.
TEST(RelationLocate, PartialKeysOnLongAndFixedTexts) {
    TRelation rel;
    TSector* l = rel.AddSector("L", sdtLongString, 100);
    // "abcd" fills this sector to its full size of 4, so the partial search also runs on a text
    // with no room left after it.
    TSector* f = rel.AddSector("F", sdtString, 4);
    rel.Open();
    rel.AppendRecord({"Первая строка"_a, "abcd"});
    rel.Append();
    rel.Post();  // both null
    rel.AppendRecord({"вторая СТРОКА"_a, "xyz"});
    struct Case {
        const char* name;
        const char* names;
        const char* key;  // UTF-8
        Integer options;
        Integer index;
    } cases[] = {
        {"long text, partial, case kept", "L", "строка", loPartial, 0},
        {"long text, partial, without case", "L", "СТРОКА", loPartial | loCaseless, 0},
        {"long text, partial, case differs", "L", "СТРОКА", loPartial, 2},
        {"long text, partial, from the second", "L", "строк", loPartial | loCaseless | loForward,
         2},
        {"empty key matches a null value", "L", "", loPartial | loForward, 1},
        {"fixed text", "F", "BC", loPartial | loCaseless, 0},
        {"fixed text, absent", "F", "q", loPartial | loCaseless, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Searches with loForward leave out the current record, so from index 0 "строк" is found
        // at 2, although the record at 0 contains it too.
        rel.SetRecordIndex(0);
        EXPECT_EQ(rel.LocateRecord(k.names, Variant(AnsiFromUtf8(k.key)), k.options), k.index);
    }
    (void)l;
    (void)f;
}

// FindData returns the index and hands the record back through its last argument, which becomes
// null when nothing is found. By N the list is 4, 2, 5, 1, 3, 6.
TEST_F(OrderFixture, FindDataMatchesKeysAndNulls) {
    rel.SetOrder("N");
    Pointer rec = nullptr;
    EXPECT_EQ(rel.FindData("N", {2}, 0, rec), 3);
    EXPECT_EQ(rel.GetRecordID(rec), 1);
    // A null N reads as 0: it matches 0 unless nulls must match exactly.
    EXPECT_EQ(rel.FindData("N", {0}, 0, rec), 0);
    // The same value 0 found ID 4 in the previous call. With loNullExact a null equals just a
    // null, and no record holds a real 0.
    EXPECT_EQ(rel.FindData("N", {0}, loNullExact, rec), -1);
    EXPECT_EQ(rec, nullptr);
    EXPECT_TRUE(rel.Search("S", {"c"}));
    EXPECT_EQ(CurrentId(), 4);
    // Returns the position in the current order, not the ID: ID 5 stands at index 2.
    EXPECT_EQ(rel.FindIDBuffer(5, rec), 2);
    EXPECT_EQ(rel.FindIDBuffer(99, rec), -1);
    EXPECT_EQ(rel.FindFilter("N = 3", 0), 5);
    // An empty expression rejects nothing, so the first record is the answer.
    EXPECT_EQ(rel.FindFilter("", 0), 0);
    EXPECT_EQ(rel.FindFilter("N = 9", 0), -1);
    std::vector<TSector*> keys{n};
    // The key can also be a record buffer. It is written with SetBufInteger, which needs no
    // current record or edit state, and it must be given back with DoneTempRecord once the
    // searches are done.
    Pointer key = rel.InitTempRecord();
    n->SetBufInteger(key, 1);
    EXPECT_EQ(rel.FindData(&keys, key, 0, rec), 1);
    EXPECT_EQ(rel.FindData(nullptr, key, 0, rec), -1);
    rel.DoneTempRecord(key);
}

// A filter runs in the middle of a search, so a filter that starts a search of its own must be
// refused: both would use the one TempBuffer.
TEST_F(OrderFixture, SearchesAreNotReentrant) {
    rel.SetOrder("N");
    bool inner = false;
    rel.SetOnFilter([&](Pointer) {
        if (!inner) {
            // Set before the nested call, so that the filter does not start another search if that
            // call runs it again.
            inner = true;
            rel.FindKey({1});
        }
        return true;
    });
    // Setting the filter may already have run it and used up the flag. Clearing it here makes sure
    // the nested call happens inside the search below.
    inner = false;
    EXPECT_THROW(rel.FindKey({2}, 0), EInvalidOperation);
    inner = true;
    // The exception passed out through the outer search, which still had to clear its buffer. The
    // next search works as usual, so the guard was released too.
    EXPECT_EQ(rel.TempBuffer, nullptr);
    EXPECT_TRUE(rel.FindKey({2}, 0));
    EXPECT_EQ(CurrentId(), 1);
}

// A scope is a range with the same start and end values. A bound may give fewer values than there
// are keys and then covers the whole run: {1} to {2} takes in IDs 2, 5, 3 and 1. An empty bound
// leaves that side open.
TEST_F(OrderFixture, RangesAndScopes) {
    rel.SetOrder("N;S");  // 4, 2, 5, 3, 1, 6
    struct Case {
        const char* name;
        std::vector<TVarRec> start, end;
        bool scope;
        std::vector<int> ids;
    } cases[] = {
        {"scope on the first key", {2}, {}, true, {3, 1}},
        {"scope on both keys", {1, "a"}, {}, true, {2}},
        {"scope at the first record", {0}, {}, true, {4}},
        {"scope at the last record", {3}, {}, true, {6}},
        {"scope on nothing", {7}, {}, true, {}},
        {"range", {1}, {2}, false, {2, 5, 3, 1}},
        {"open start", {}, {1}, false, {4, 2, 5}},
        {"open end", {2, "b"}, {}, false, {1, 6}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.scope)
            EXPECT_EQ(rel.SetScope(TVarRecs(k.start)), Integer(k.ids.size()));
        else
            rel.SetRange(TVarRecs(k.start), TVarRecs(k.end));
        EXPECT_EQ(RangeIds(), k.ids);
        // A scope that matches nothing is still a range: the status is lsEmpty, yet IsRanged stays
        // true. Otherwise the cursor is put on the first record of the range.
        EXPECT_EQ(rel.Status(), k.ids.empty() ? lsEmpty : lsBof);
        if (!k.ids.empty()) {
            EXPECT_EQ(rel.RecordIndex(), rel.GetFirstIndex());
        }
        EXPECT_TRUE(rel.IsRanged());
    }
    rel.SetScope({2});
    // The scope covers indexes 3 and 4. The checks take both of its ends and the neighbour on
    // either side, at 2 and 5.
    EXPECT_TRUE(rel.BufInRange(rel.Get(3)));
    EXPECT_TRUE(rel.BufInRange(rel.Get(4)));
    EXPECT_FALSE(rel.BufInRange(rel.Get(2)));
    EXPECT_FALSE(rel.BufInRange(rel.Get(5)));
    // A value that the key refuses throws and leaves no range at all. The scope on 2 set above is
    // gone as well, and the six records count again.
    EXPECT_THROW(rel.SetRange({"x"}, {}), Exception);
    EXPECT_FALSE(rel.IsRanged());
    EXPECT_EQ(rel.GetRecordCount(), 6);
    rel.SetScope({2});
    rel.SetOrder("N");  // fewer keys: the range goes
    EXPECT_FALSE(rel.IsRanged());
    rel.SetScope({2});
    rel.SetOrder("N;S");  // more keys: found again
    // The same key value now covers the records in N;S order, so ID 3 ("a") comes before ID 1
    // ("b").
    EXPECT_EQ(RangeIds(), (std::vector<int>{3, 1}));
}

// PushView stores parts of the relation's state on a stack, and PopView puts back the latest
// entry, or returns false when the stack is empty.
TEST_F(OrderFixture, ViewsSaveAndRestore) {
    rel.SetOrder("N;S");
    rel.SetScope({1});
    // Kept so that its address can be compared after PopView: the saved view has to bring back the
    // very same start record, not a new one with equal values.
    Pointer firstStart = rel.RangeStartRecord();
    rel.PushView({vlRange});
    rel.ResetRange();  // the saved range records stay
    rel.SetScope({2});
    EXPECT_EQ(RangeIds(), (std::vector<int>{3, 1}));
    // Changes the order while the view is on the stack. The view was pushed with vlRange alone,
    // but PopView brings back N;S as well, because the range bounds have meaning only under the
    // keys they were made for.
    rel.SetOrder("-N");
    EXPECT_TRUE(rel.PopView());
    EXPECT_EQ(rel.GetOrder(), "N;S");
    EXPECT_EQ(rel.RangeStartRecord(), firstStart);
    EXPECT_EQ(RangeIds(), (std::vector<int>{2, 5}));
    EXPECT_FALSE(rel.PopView());

    // Filters saved and restored; the index restored is a valid one.
    rel.ResetRange();
    rel.SetFilter("N > 1");
    // The last record, so the index saved with the view lies past the end once the list has shrunk
    // to two.
    rel.SetRecordIndex(5);
    rel.PushView({vlFilter, vlStatusFilter});
    rel.SetFilter("");
    while (rel.Count() > 2) rel.DeleteRecord(rel.Count() - 1);
    EXPECT_TRUE(rel.PopView());
    EXPECT_EQ(rel.GetFilter(), "N > 1");
    // The saved index 5 no longer exists with two records left, so it is cut to the last index, 1.
    EXPECT_EQ(rel.RecordIndex(), 1);

    // The pair pushes and pops one view between them, so the depth is back at 0.
    rel.SaveRange();
    rel.RestoreRange();
    EXPECT_EQ(rel.ViewDepth(), 0);
}

// The stack has a fixed limit. A push beyond it throws and changes nothing, so the views already
// saved can still be popped.
TEST(RelationViews, DepthIsBounded) {
    TRelation rel;
    rel.AddSector("N", sdtInteger);
    rel.Open();
    rel.SetOrder("N");
    rel.SetScope({1});
    for (Integer i = 0; i < kMaxViewDepth; ++i) rel.PushView({vlRange, vlFilter});
    EXPECT_EQ(rel.ViewDepth(), kMaxViewDepth);
    EXPECT_THROW(rel.PushView({vlOrder}), EInvalidOperation);
    EXPECT_EQ(rel.ViewDepth(), kMaxViewDepth);
    // Leaves some views on the stack on purpose, so that Close meets saved range records as well
    // as the current range.
    for (Integer i = 0; i < 10; ++i) EXPECT_TRUE(rel.PopView());
    // The remaining views hold the range records: closing frees them once.
    rel.Close();
    rel.Open();
    // The views themselves survive Close and Open, but their range records do not, so popping one
    // succeeds and sets no range.
    EXPECT_TRUE(rel.PopView());
    EXPECT_FALSE(rel.IsRanged());
}

// A record counts when the expression and the status mask both let it through. An empty expression
// or a zero mask switches that part off.
TEST_F(OrderFixture, FilterExpressionStatusAndCache) {
    struct Case {
        const char* name;
        const char* filter;
        Byte status;
        Integer count;
    } cases[] = {
        {"comparison", "N = 2", 0, 2},    {"a number other than 1 rejects", "N", 0, 2},
        {"text sector", "S = 'a'", 0, 2}, {"no filter", "", 0, 6},
        {"status mask", "", 1, 6},        {"status mask sharing no bit", "", 4, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rel.SetFilter(k.filter);
        rel.SetStatusFilter(k.status);
        EXPECT_EQ(rel.GetRecordCount(), k.count);
        // The relation counts as filtered when either part is set, even if the mask lets all six
        // records through.
        EXPECT_EQ(rel.GetFiltered(), *k.filter || k.status);
    }
    rel.SetStatusFilter(0);
    // An expression that names an unknown sector is refused, and the filter stays empty as it was
    // before the call.
    EXPECT_THROW(rel.SetFilter("Missing = 1"), Exception);
    EXPECT_EQ(rel.GetFilter(), "");

    // The check puts back the TempBuffer it replaced.
    rel.SetFilter("N = 2");
    // Any record of the list will do as a marker here. It is set back to null below, since the
    // searches expect to find TempBuffer unused.
    Pointer other = rel.Get(1);
    rel.TempBuffer = other;
    EXPECT_TRUE(rel.CheckRecord(rel.Get(0)));
    EXPECT_EQ(rel.TempBuffer, other);
    rel.TempBuffer = nullptr;

    // The static cache keeps a result until the next update.
    rel.SetStaticFilter(true);
    EXPECT_TRUE(rel.FilterCacheValid());
    EXPECT_EQ(rel.GetRecordCount(), 2);
    // ID 1 is one of the two records that pass. Changing its N from 2 to 5 makes the cached answer
    // differ from what the expression would give now.
    rel.SetRecordIndex(0);
    rel.Edit();
    n->SetAsInteger(5);
    rel.Post();
    // The record is still reported as passing, because the answer comes from the cache.
    // UpdateFilter below computes it afresh, and then ID 3 alone is left with N = 2.
    EXPECT_FALSE(rel.CheckRecord(rel.Get(0)) == false);
    EXPECT_EQ(rel.GetRecordCount(), 2);
    rel.UpdateFilter();
    EXPECT_EQ(rel.GetRecordCount(), 1);

    // Under the notification lock a change is pending; a restored view runs it once.
    rel.PushView({vlFilter});
    // Each lock needs its unlock. The filter is changed in between, so its notification is held
    // back until UnlockListOperation.
    rel.LockListOperation();
    rel.SetFilter("N = 3");
    EXPECT_EQ(rel.GetRecordCount(), 1);
    rel.UnlockListOperation();
    EXPECT_TRUE(rel.PopView());
    // By now either filter passes one record, ID 3 for N = 2 and ID 6 for N = 3, so the text of
    // the expression tells which of them is in force.
    EXPECT_EQ(rel.GetFilter(), "N = 2");
    EXPECT_EQ(rel.GetRecordCount(), 1);
    rel.SetStaticFilter(false);
    EXPECT_FALSE(rel.FilterCacheValid());
}

// The cases build on each other: it is the same record, ID 4, that goes to the end, back to the
// front and then into the run of 2s. There it lands at index 4, behind IDs 1 and 3, because equal
// keys are ordered by ID.
TEST_F(OrderFixture, AjustCurrentRecordMovesTheEditedRecord) {
    rel.SetOrder("N");  // 4, 2, 5, 1, 3, 6
    struct Case {
        const char* name;
        Integer from;
        int value;
        std::vector<int> ids;
        Integer to;
    } cases[] = {
        {"to the end", 0, 9, {2, 5, 1, 3, 6, 4}, 5},
        {"to the front", 5, -1, {4, 2, 5, 1, 3, 6}, 0},
        {"into a run of equal keys, by ID", 0, 2, {2, 5, 1, 3, 4, 6}, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rel.SetRecordIndex(k.from);
        // Writes straight into the list's record without Edit and Post, so nothing has moved it
        // yet and the list is out of order until AjustCurrentRecord runs.
        n->SetBufInteger(rel.Get(k.from), k.value);
        std::vector<TListOperation> ops;
        // Collects what the relation reports while the record moves. The move must stay silent,
        // and the cursor must follow the record to its new index.
        rel.OnListOperation = [&](TRelation*, Pointer, Integer, TListOperation Op) {
            ops.push_back(Op);
        };
        // An empty compare means the relation's own order is used.
        rel.AjustCurrentRecord(TRecordCompare());
        // The handler refers to ops, which ends with this pass of the loop, so it must be detached
        // first.
        rel.OnListOperation = nullptr;
        EXPECT_TRUE(ops.empty());
        EXPECT_EQ(Ids(), k.ids);
        EXPECT_EQ(rel.RecordIndex(), k.to);
    }
}

// CheckOut takes a record out of the list without destroying it, so the same pointer can be put
// back. The index is passed by reference and returns the position actually used.
TEST_F(OrderFixture, CheckInAndOut) {
    Pointer rec = rel.Get(2);
    Integer index = 2;
    rel.CheckOut(index, rec);
    EXPECT_EQ(rel.Count(), 5);
    EXPECT_EQ(rel.IndexOf(rec), -1);
    index = 1;
    rel.CheckIn(index, rec);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(rel.Get(1), rec);
    index = 7;
    rel.CheckIn(index, rec);  // already in: found, not added
    EXPECT_EQ(index, 1);
    EXPECT_EQ(rel.Count(), 6);
    // A negative index makes CheckOut look the record up by its pointer. It is found at 1, and the
    // index says so.
    index = -1;
    rel.CheckOut(index, rec);
    EXPECT_EQ(index, 1);
    // With a negative index CheckIn adds the record at the end: five records remain after the
    // CheckOut, so it gets index 5.
    index = -2;
    rel.CheckIn(index, rec);
    EXPECT_EQ(index, 5);
}

}  // namespace

namespace {
// The sort's compiled key compare agrees with the sectors' own compare: after SetOrder every
// neighbour pair is in CompareRecords order, for each key type, direction and null order.
TEST(RelationSortOracle, SortedByTheSectorCompare) {
    struct Case {
        const char* order;
        TNullOrder nulls;
    } cases[] = {{"I;D", nulNone},    {"-I;S", nulHigh}, {"D;-I", nulLow}, {"-D;S", nulHigh},
                 {"S;-L", nulNone},   {"-S;I", nulLow},  {"L;I", nulHigh}, {"-B;I", nulNone},
                 {"K;-D", nulNone},   {"-K;I", nulHigh}, {"K;S", nulLow},  {"S;-I", nulNone},
                 {"-S;I;D", nulNone}, {"S;B", nulNone}};
    TRelation rel;
    TSector* i = rel.AddSector("I", sdtInteger);
    TSector* d = rel.AddSector("D", sdtFloat);
    TSector* s = rel.AddSector("S", sdtString, 6);
    TSector* l = rel.AddSector("L", sdtInt64);
    // An integer stored in 2 bytes. The values below go up to 299, so both bytes take part in the
    // compare.
    TSector* b = rel.AddSector("B", sdtInteger, 2);
    TSector* kc = rel.AddSector("K", sdtInteger | sdtCalculatedFlag);
    rel.OnCalcSectors = [&](TRelation*) {
        if (!i->IsNull())
            kc->SetAsInteger(i->GetAsInteger() * 3 % 17);
        else
            kc->Clear();
    };
    rel.Open();
    // A fixed seed gives the same records on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    for (int k = 0; k < 500; ++k) {
        rel.Append();
        // About one value in five is left null. The small ranges here and below make many keys
        // equal, so the second and third keys and the ID have to decide.
        if (rng() % 5) i->SetAsInteger(Integer(rng() % 40) - 20);
        if (rng() % 5) d->SetAsFloat(double(rng() % 30) / 4 - 3);
        if (rng() % 5) s->SetAsString(AnsiString(1 + rng() % 3, char('a' + rng() % 3)));
        // The shift puts the value above the low 32 bits. A compare that looked at those alone
        // would take all seven values for equal.
        if (rng() % 5) l->SetAsInt64(Int64(rng() % 7) << 40);
        b->SetAsInteger(Integer(rng() % 300));
        rel.Post();
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.order);
        for (TSector* x : {i, d, s, l, b, kc}) x->NullOrder = k.nulls;
        rel.SetOrder(k.order);
        // The compare must be strictly below zero: records with equal keys still differ by ID, so
        // no two neighbours may compare as equal.
        for (Integer r = 1; r < rel.Count(); ++r)
            ASSERT_LT(rel.CompareRecords(rel.Get(r - 1), rel.Get(r)), 0) << r;
    }
}
}  // namespace

// A sort leaves records already in the order as they stand and sorts every other list: lists
// in order but for the first or the last record, reversed, of equal keys, and ranges whose
// records next to them are out of place (which a range sort must not move).
TEST(RelationSortOracle, ListsInOrderAndOneRecordOut) {
    TRelation rel;
    TSector* i = rel.AddSector("I", sdtInteger);
    rel.Open();
    auto fill = [&](std::vector<Integer> keys) {
        // Empties the relation first, so that it holds just the records of the new list.
        rel.Clear();
        for (Integer k : keys) {
            rel.Append();
            i->SetAsInteger(k);
            rel.Post();
        }
    };
    // Reads the keys in list order by moving the cursor over the records, so the current record is
    // the last one afterwards.
    auto keys = [&] {
        std::vector<Integer> ks;
        for (Integer r = 0; r < rel.Count(); ++r) {
            rel.SetRecordIndex(r);
            ks.push_back(i->GetAsInteger());
        }
        return ks;
    };
    // Both bounds are inclusive. Equal keys must still compare below zero through their IDs, and a
    // single record counts as in order.
    auto inOrder = [&](Integer L, Integer R) {
        for (Integer r = L + 1; r <= R; ++r)
            if (rel.CompareRecords(rel.Get(r - 1), rel.Get(r)) >= 0) return false;
        return true;
    };
    const std::vector<std::vector<Integer>> lists = {{1, 2, 3, 4, 5, 6},
                                                     {9, 2, 3, 4, 5, 6},
                                                     {1, 2, 3, 4, 5, 0},
                                                     {6, 5, 4, 3, 2, 1},
                                                     {7, 7, 7, 7},
                                                     {1, 3, 2},
                                                     {5},
                                                     {2, 1}};
    for (const auto& list : lists) {
        SCOPED_TRACE(testing::PrintToString(list));
        fill(list);
        rel.SetOrder("I");
        EXPECT_TRUE(inOrder(0, rel.Count() - 1));
        std::vector<Integer> sorted = list;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(keys(), sorted);
        rel.SetOrder("I");  // the second sort by the same keys
        EXPECT_EQ(keys(), sorted);
    }
    // Ranges inside a list whose ends lie out of place: only the range is sorted.
    fill({1, 2, 3, 4, 5, 6});
    rel.SetOrder("I");
    // Puts the largest key first and the smallest last. Each sort below then covers a part whose
    // outside neighbours are wrong for it, and these must not be drawn in.
    rel.Exchange(0, 5);  // 6 2 3 4 5 1
    rel.QuickSort(1, 4, TRecordCompare());
    EXPECT_EQ(keys(), (std::vector<Integer>{6, 2, 3, 4, 5, 1}));
    // The 6 at index 0 is now inside the bounds and moves to index 4, while the 1 at index 5 lies
    // outside and stays.
    rel.QuickSort(0, 4, TRecordCompare());
    EXPECT_EQ(keys(), (std::vector<Integer>{2, 3, 4, 5, 6, 1}));
    // Here the 2 at index 0 is outside, so the 1 can come no further forward than index 1.
    rel.QuickSort(1, 5, TRecordCompare());
    EXPECT_EQ(keys(), (std::vector<Integer>{2, 1, 3, 4, 5, 6}));
    rel.QuickSort(0, 5, TRecordCompare());
    EXPECT_EQ(keys(), (std::vector<Integer>{1, 2, 3, 4, 5, 6}));
}

// AND, OR and NOT over every pair of null, 0 and 1: a null reads as 0 in a comparison and
// only IS NULL tells it apart; the filter passes exactly the pairs the table gives.
TEST(RelationFilterLogic, TruthTablesWithNulls) {
    TRelation rel;
    TSector* a = rel.AddSector("A", sdtInteger);
    TSector* b = rel.AddSector("B", sdtInteger);
    rel.Open();
    const std::optional<int> values[] = {std::nullopt, 0, 1};
    // Nine records, one for each pair, in an order that the check below relies on to work out the
    // pair from the index.
    for (const auto& x : values)
        for (const auto& y : values) {
            rel.Append();
            if (x) a->SetAsInteger(*x);
            if (y) b->SetAsInteger(*y);
            rel.Post();
        }
    using V = std::optional<int>;
    // Mirrors how a comparison reads a null. The predicates that test for null look at the
    // optional itself.
    auto num = [](V v) { return v ? *v : 0; };
    struct Case {
        const char* filter;
        std::function<bool(V, V)> passes;
    } cases[] = {
        {"A = 1 and B = 1", [&](V x, V y) { return num(x) == 1 && num(y) == 1; }},
        {"A = 1 or B = 1", [&](V x, V y) { return num(x) == 1 || num(y) == 1; }},
        {"not (A = 1)", [&](V x, V) { return num(x) != 1; }},
        {"not (A = 1) and not (B = 1)", [&](V x, V y) { return num(x) != 1 && num(y) != 1; }},
        {"not (A = 1 or B = 1)", [&](V x, V y) { return !(num(x) == 1 || num(y) == 1); }},
        {"A = 0", [&](V x, V) { return num(x) == 0; }},
        {"A is null", [](V x, V) { return !x; }},
        {"A is not null", [](V x, V) { return bool(x); }},
        {"A is null and B is null", [](V x, V y) { return !x && !y; }},
        {"A is null or B is null", [](V x, V y) { return !x || !y; }},
        {"A is null or B = 1", [&](V x, V y) { return !x || num(y) == 1; }},
        {"A = 0 and B is not null", [&](V x, V y) { return num(x) == 0 && bool(y); }},
        {"not (A is null) and B = 0", [&](V x, V y) { return bool(x) && num(y) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        rel.SetFilter(c.filter);
        Integer expected = 0;
        for (Integer i = 0; i < rel.Count(); ++i) {
            // Undoes the nested loops that made the records: index 5 gives values[1] = 0 for A and
            // values[2] = 1 for B. This holds because no order is set and the records stay as
            // created.
            const V x = values[i / 3], y = values[i % 3];
            const bool want = c.passes(x, y);
            expected += want;
            EXPECT_EQ(rel.CheckRecordAt(i), want) << "A=" << (x ? std::to_string(*x) : "null")
                                                  << " B=" << (y ? std::to_string(*y) : "null");
        }
        // The per-record answers and the total come through different calls, so they are checked
        // against each other too.
        EXPECT_EQ(rel.GetRecordCount(), expected);
    }
}

namespace {
// Keys 1, 1, 2, 2, 2 (IDs 1..5): a run inside the list and a run that ends it.
struct RunsFixture {
    TRelation rel;
    TSector* k = nullptr;
    RunsFixture() {
        k = rel.AddSector("K", sdtInteger);
        rel.Open();
        // Already ascending, so after SetOrder the record at index i still has ID i + 1.
        for (int v : {1, 1, 2, 2, 2}) rel.AppendRecord({v});
        rel.SetOrder("K");
    }
};
}  // namespace

// Both ends of each run of equal keys, under a filter and a range, and the range's own ends.
TEST(RelationRuns, FindKeyAtBothEndsOfARun) {
    struct Case {
        const char* name;
        std::vector<int> range;     // {start, end}; empty for none
        std::vector<int> filtered;  // IDs that do not pass
        int key;
        Integer flags;
        bool found;
        int id;  // the current record when found
    } cases[] = {
        {"last of the run that ends the list", {}, {}, 2, sfLastEqual, true, 5},
        {"last of the run that ends the list, whole",
         {},
         {},
         2,
         sfLastEqual | sfWholeList,
         true,
         5},
        {"last of an inner run", {}, {}, 1, sfLastEqual, true, 2},
        {"first of the run that ends the list", {}, {}, 2, sfFirstEqual, true, 3},
        {"first of the first run", {}, {}, 1, sfFirstEqual, true, 1},
        {"leftmost", {}, {}, 2, 0, true, 3},
        {"last passing when the last record does not", {}, {5}, 2, sfLastEqual, true, 4},
        {"first passing when the first record does not", {}, {1}, 1, sfFirstEqual, true, 2},
        {"leftmost passing", {}, {3}, 2, 0, true, 4},
        {"none of the run passes", {}, {3, 4, 5}, 2, sfLastEqual, false, 0},
        {"last of the run inside the range", {1, 1}, {}, 1, sfLastEqual, true, 2},
        {"run outside the range", {1, 1}, {}, 2, sfLastEqual, false, 0},
        {"run outside the range, whole list", {1, 1}, {}, 2, sfLastEqual | sfWholeList, true, 5},
        {"range of the last run: its last", {2, 2}, {}, 2, sfLastEqual, true, 5},
        {"range of the last run: its first", {2, 2}, {}, 2, sfFirstEqual, true, 3},
        {"range of both runs: last of the first", {1, 2}, {}, 1, sfLastEqual, true, 2},
        {"range and filter: last passing", {2, 2}, {5}, 2, sfLastEqual, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new relation for each case, so that no range or filter is left over from the one
        // before.
        RunsFixture f;
        TRelation& rel = f.rel;
        if (!c.range.empty()) rel.SetRange({c.range[0]}, {c.range[1]});
        if (!c.filtered.empty()) {
            // The filter outlives this block, so the lambda takes its own copy of the list.
            std::vector<int> out = c.filtered;
            rel.SetOnFilter([&rel, out](Pointer Rec) {
                return std::find(out.begin(), out.end(), rel.GetRecordID(Rec)) == out.end();
            });
        }
        EXPECT_EQ(rel.FindKey({c.key}, c.flags), c.found);
        if (c.found) {
            EXPECT_EQ(rel.GetRecordID(rel.Get(rel.RecordIndex())), c.id);
            EXPECT_EQ(f.k->GetAsInteger(), c.key);
        }
    }
}

// Runs of equal keys have to be taken whole at both bounds. The 1s are at indexes 0 and 1, the 2s
// at 2 to 4.
TEST(RelationRuns, RangeEndsOnRunsOfEqualKeys) {
    struct Case {
        const char* name;
        std::vector<TVarRec> start, end;
        Integer first, last;  // indexes; last < first when empty
    } cases[] = {
        {"first run", {1}, {1}, 0, 1},
        {"last run: ends at the last record", {2}, {2}, 2, 4},
        {"both runs", {1}, {2}, 0, 4},
        {"open start up to the first run", {}, {1}, 0, 1},
        {"open end from the last run", {2}, {}, 2, 4},
        {"below every key", {0}, {0}, 0, -1},
        {"above every key", {3}, {3}, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunsFixture f;
        f.rel.SetRange(TVarRecs(c.start), TVarRecs(c.end));
        // The number of records expected, with both ends included: 2 to 4 gives 3. The empty
        // cases, 0 to -1 and 5 to 4, give 0, and for them the length is compared but not the
        // position.
        Integer n = c.last - c.first + 1;
        EXPECT_EQ(f.rel.GetLastIndex() - f.rel.GetFirstIndex() + 1, n < 0 ? 0 : n);
        if (n > 0) {
            EXPECT_EQ(f.rel.GetFirstIndex(), c.first);
            EXPECT_EQ(f.rel.GetLastIndex(), c.last);
        }
        // Walking the range visits exactly its records, to its last one.
        Integer seen = 0;
        // First, Next and Eof must respect the range: going on to the end of the list would count
        // 5 for the first run, where 2 are expected.
        for (f.rel.First(); !f.rel.Eof(); f.rel.Next()) ++seen;
        EXPECT_EQ(seen, n < 0 ? 0 : n);
    }
}
