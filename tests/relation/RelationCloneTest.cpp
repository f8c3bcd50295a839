// Relation clones: sharing the source's records, an own order, the source's growth and
// deletes, and closing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "relation/Sectors.h"

namespace {

// A source with N = 3, 1, 2 (IDs 1, 2, 3), ordered by N.
class CloneFixture : public ::testing::Test {
protected:
    // The order is set after the records are added, so IDs follow the insertion order 3, 1, 2
    // while the list reads 1, 2, 3. The tests rely on that difference: sorting by ID has to give
    // 3, 1, 2 back.
    void SetUp() override {
        src.AddSector("N", sdtInteger);
        src.AddSector("S", sdtString, 10);
        src.Open();
        for (int v : {3, 1, 2}) Add(src, v);
        src.SetOrder("N");
    }
    // Writes N alone and leaves S unset. Under an active order the new record takes its sorted
    // place, so callers that expect it at the end must pass an N above those already there.
    static void Add(TRelation& r, int v) {
        r.Append();
        r.SectorByName("N")->SetAsInteger(v);
        r.Post();
    }
    // N of every list record, walked through the relation's own cursor.
    static std::vector<int> Values(TRelation& r) {
        std::vector<int> out;
        TSector* n = r.SectorByName("N");
        for (Integer i = 0; i < r.Count(); ++i) {
            // The sector reads the record TempBuffer points to, so the walk needs no
            // SetRecordIndex and leaves the cursor position alone for tests that check it later.
            r.TempBuffer = r.Get(i);
            out.push_back(n->GetAsInteger());
        }
        // With TempBuffer left set, later reads would keep returning this last record instead of
        // the cursor's, even after the record has been deleted.
        r.TempBuffer = nullptr;
        return out;
    }
    TRelation src;
};

TEST_F(CloneFixture, OrderDecidesSharingOrAnOwnSortedList) {
    struct Case {
        const char* name;
        const char* order;
        // Whether the clone must hold its own list after SetOrder; it is false just when the order
        // text equals the source's "N".
        bool own;
        std::vector<int> clone;
    };
    const Case cases[] = {
        {"same order shares", "N", false, {1, 2, 3}},
        {"other order sorts own copy", "-N", true, {3, 2, 1}},
        {"no order sorts own copy by ID", "", true, {3, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clone per pass, destroyed at the end of it, so each case starts from the clone's
        // initial keyless state while src is reused unchanged.
        TRelation clone;
        clone.CloneFrom(&src);
        // A new clone has no keys, unlike its source: it starts with an own copy.
        EXPECT_TRUE(clone.OwnIndex());
        clone.SetOrder(c.order);
        EXPECT_EQ(clone.OwnIndex(), c.own);
        EXPECT_EQ(Values(clone), c.clone);
        EXPECT_EQ(Values(src), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(src.GetOrder(), "N");
        // Back to the source's order: the own copy goes and the list is shared again.
        clone.SetOrder("N");
        EXPECT_FALSE(clone.OwnIndex());
        EXPECT_EQ(clone.Get(0), src.Get(0));
    }
}

TEST_F(CloneFixture, SharingCloneFollowsTheSourceGrowth) {
    TRelation clone;
    clone.CloneFrom(&src);
    clone.SetOrder("N");
    ASSERT_FALSE(clone.OwnIndex());
    // Enough records to move the source's item array several times.
    for (int v = 10; v < 1010; ++v) Add(src, v);
    // Fatal on a mismatch, because front(), back() and the index Count() - 1 below need a list
    // that is not empty and equally long on both sides.
    ASSERT_EQ(clone.Count(), src.Count());
    std::vector<int> values = Values(clone);
    EXPECT_EQ(values.front(), 1);
    EXPECT_EQ(values.back(), 1009);
    EXPECT_EQ(clone.Get(clone.Count() - 1), src.Get(src.Count() - 1));
}

TEST_F(CloneFixture, SourceDeleteReachesEveryClone) {
    struct Case {
        const char* name;
        Integer deleteAt;  // source list index (order N: 1, 2, 3)
        std::vector<int> shared;
        std::vector<int> own;  // order -N
    };
    const Case cases[] = {
        {"first record", 0, {2, 3}, {3, 2}},
        {"last record", 2, {1, 2}, {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The delete changes the source for good, so each case builds its own instead of using the
        // fixture's src.
        TRelation s;
        s.AddSector("N", sdtInteger);
        s.Open();
        for (int v : {3, 1, 2}) Add(s, v);
        s.SetOrder("N");
        // Declared after s, so both clones are destroyed before the source they refer to.
        TRelation shared, own;
        shared.CloneFrom(&s);
        shared.SetOrder("N");
        ASSERT_FALSE(shared.OwnIndex());
        own.CloneFrom(&s);
        own.SetOrder("-N");
        ASSERT_TRUE(own.OwnIndex());
        // Puts the cursor on index 2, the last of three. After the delete just two records remain,
        // so the cursor has to be pulled back to stay below Count().
        own.SetRecordIndex(own.Count() - 1);
        // The index counts in the source's list, not the clone's: deleting index 0 removes N = 1,
        // which stands at index 2 in the list ordered by -N. The clone therefore has to find the
        // record itself, not reuse the position.
        s.DeleteRecord(c.deleteAt);
        EXPECT_EQ(Values(shared), c.shared);
        EXPECT_EQ(Values(own), c.own);
        EXPECT_EQ(own.Count(), 2);
        EXPECT_LT(own.RecordIndex(), own.Count());
        // The remaining records are the source's, not copies.
        for (Integer i = 0; i < own.Count(); ++i) EXPECT_GE(s.IndexOf(own.Get(i)), 0);
    }
}

TEST_F(CloneFixture, CloneOfACloneRefersToTheOwnerAndClosesWithIt) {
    auto first = std::make_unique<TRelation>();
    auto second = std::make_unique<TRelation>();
    first->CloneFrom(&src);
    // Cloning from a clone attaches to the relation that owns the records, so first gains no
    // clones of its own and src counts both.
    second->CloneFrom(first.get());
    EXPECT_EQ(first->CloneSource, &src);
    EXPECT_EQ(second->CloneSource, &src);
    EXPECT_EQ(src.CloneCount(), 2);
    EXPECT_EQ(first->CloneCount(), 0);
    // The source counts itself as one reference and each clone adds one: 1 + 2 = 3. After Close it
    // is back to 1.
    EXPECT_EQ(src.RefCount, 3);
    // Closing the owner also closes and detaches the clones, while both clone objects still exist
    // and can be queried below.
    src.Close();
    for (TRelation* c : {first.get(), second.get()}) {
        EXPECT_FALSE(c->Active());
        EXPECT_EQ(c->CloneSource, nullptr);
        EXPECT_EQ(c->Count(), 0);
    }
    EXPECT_EQ(src.CloneCount(), 0);
    EXPECT_EQ(src.RefCount, 1);
}

TEST_F(CloneFixture, ClosingACloneKeepsTheSourceRecords) {
    struct Case {
        const char* name;
        const char* order;
    };
    const Case cases[] = {{"sharing", "N"}, {"own list", "-N"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TRelation clone;
            clone.CloneFrom(&src);
            clone.SetOrder(c.order);
            EXPECT_EQ(src.CloneCount(), 1);
            // Destroyed here, open.
        }
        EXPECT_EQ(src.CloneCount(), 0);
        EXPECT_EQ(src.RefCount, 1);
        EXPECT_EQ(Values(src), (std::vector<int>{1, 2, 3}));
    }
}

TEST_F(CloneFixture, CloneFromNilMakesAnOrdinaryRelation) {
    TRelation clone;
    clone.CloneFrom(&src);
    ASSERT_EQ(clone.Count(), 3);
    // A null source detaches the clone and drops the shared records from its list, but leaves the
    // relation open, so Add can follow without another Open.
    clone.CloneFrom(nullptr);
    EXPECT_EQ(clone.CloneSource, nullptr);
    EXPECT_EQ(src.CloneCount(), 0);
    EXPECT_TRUE(clone.Active());
    EXPECT_EQ(clone.Count(), 0);
    // Its sectors stay: it takes records of its own.
    Add(clone, 7);
    EXPECT_EQ(Values(clone), (std::vector<int>{7}));
    EXPECT_EQ(src.Count(), 3);
}

TEST(RelationClone, CloneOfAnUnorderedSourceShares) {
    TRelation src, clone;
    src.AddSector("N", sdtInteger);
    src.Open();
    src.Append();
    src.Post();
    // Neither relation has keys here, so their orders already agree and the clone shares at once,
    // without the SetOrder call that a clone of an ordered source needs.
    clone.CloneFrom(&src);
    EXPECT_FALSE(clone.OwnIndex());
    EXPECT_EQ(clone.Get(0), src.Get(0));
}

TEST(RelationClone, AClosedSourceIsRefused) {
    TRelation src, clone;
    src.AddSector("N", sdtInteger);
    // The refusal must come before anything is linked: afterwards the source counts no clone and
    // the clone has no source.
    EXPECT_THROW(clone.CloneFrom(&src), Exception);
    EXPECT_EQ(src.CloneCount(), 0);
    EXPECT_EQ(clone.CloneSource, nullptr);
}

TEST(RelationClone, SourceDestroyedFirstClosesTheClone) {
    auto src = std::make_unique<TRelation>();
    src->AddSector("N", sdtInteger);
    src->Open();
    src->Append();
    src->Post();
    TRelation clone;
    clone.CloneFrom(src.get());
    // Makes sure the clone did show the record, so that the zero count at the end is the result of
    // destroying the source.
    ASSERT_EQ(clone.Count(), 1);
    src.reset();
    EXPECT_FALSE(clone.Active());
    EXPECT_EQ(clone.CloneSource, nullptr);
    EXPECT_EQ(clone.Count(), 0);
}

}  // namespace

// ---- row enumerators and ListRows -------------------------------------------------------

#include "relation/RowsEnum.h"

namespace {

// Five records N = 1..5 with record status bytes 1, 4, 5, 2, 4; the relation's filter keeps
// N <> 3; the range is trimmed by RangeFirst / RangeTail per case.
class RowsEnumFixture : public ::testing::Test {
protected:
    void SetUp() override {
        n = rel.AddSector("N", sdtInteger);
        rel.Open();
        const Byte status[] = {1, 4, 5, 2, 4};
        for (int v = 1; v <= 5; ++v) {
            rel.Append();
            n->SetAsInteger(v);
            rel.Post();
            // No order is set, so record v stands at list index v - 1. The filter comes last and
            // does not shift such indexes: Get counts hidden records too.
            rel.SetRecordStatus(rel.Get(v - 1), status[v - 1]);
        }
        rel.SetFilter("N <> 3");
    }
    std::vector<int> Walk(IEnumPointer* e) {
        std::vector<int> out;
        void* rec = nullptr;
        while (e->Next(rec)) {
            rel.TempBuffer = rec;
            out.push_back(n->GetAsInteger());
        }
        rel.TempBuffer = nullptr;
        return out;
    }
    TRelation rel;
    TSector* n = nullptr;
};

TEST_F(RowsEnumFixture, StatusMaskSpanSkipAndFilter) {
    struct Case {
        const char* name;
        // The low four bits select records having any of those status bits; 0 and 0xF both mean no
        // selection. Bit 0x10 walks the whole list, past the relation's filter and range. Example:
        // 3 matches the status bytes 1, 5 and 2, that is N = 1, 3, 4, and the relation's filter
        // then drops 3.
        Integer status;
        Integer skipIndex;  // -1: none
        const char* filter;
        // How many list records are cut off at the start and at the end. With 1 and 1, N = 1 and 5
        // go, and the filter takes 3, leaving 2 and 4.
        Integer rangeFirst, rangeTail;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"range, relation filter", 0, -1, "", 0, 0, {1, 2, 4, 5}},
        {"all four mask bits: no mask", 0xF, -1, "", 0, 0, {1, 2, 4, 5}},
        {"whole list ignores filter and range", 0x1F, -1, "", 1, 1, {1, 2, 3, 4, 5}},
        {"status bit 2", 4, -1, "", 0, 0, {2, 5}},
        {"status bit 2, whole list", 0x14, -1, "", 0, 0, {2, 3, 5}},
        {"status bits 0 or 1", 3, -1, "", 0, 0, {1, 4}},
        {"range trims both ends", 0, -1, "", 1, 1, {2, 4}},
        {"skip first record", 0x10, 0, "", 0, 0, {2, 3, 4, 5}},
        {"skip last record", 0x10, 4, "", 0, 0, {1, 2, 3, 4}},
        {"own filter on top", 0x10, -1, "N >= 2 and N <= 4", 0, 0, {2, 3, 4}},
        {"own filter and relation filter", 0, -1, "N >= 2", 0, 0, {2, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both bounds are assigned on every pass, before the enumerator is made, so no case
        // inherits the trimming of the one before.
        rel.RangeFirst = c.rangeFirst;
        rel.RangeTail = c.rangeTail;
        ComPtr<IEnumPointer> e =
            rel.NewRowsEnum(c.status, c.skipIndex < 0 ? nullptr : rel.Get(c.skipIndex), c.filter);
        EXPECT_EQ(Walk(e.Get()), c.rows);
        // Reset walks the same rows again.
        e->Reset();
        EXPECT_EQ(Walk(e.Get()), c.rows);
    }
}

TEST_F(RowsEnumFixture, ListRowsVisitsThroughTempBufferAndRestoresIt) {
    // Index 2 is N = 3, which the relation's filter hides. The walk never visits it, so finding it
    // in TempBuffer afterwards proves that it was restored and not just left by the last row.
    Pointer before = rel.Get(2);
    rel.TempBuffer = before;
    int sum = 0;
    // Without an enumerator ListRows walks the filtered rows and returns their number: N = 1, 2,
    // 4, 5 gives 4 rows and a sum of 12.
    EXPECT_EQ(rel.ListRows([&] { sum += n->GetAsInteger(); }, nullptr), 4);
    EXPECT_EQ(sum, 12);
    EXPECT_EQ(rel.TempBuffer, before);
    // A raising visitor still gets the buffer put back.
    int seen = 0;
    ComPtr<IEnumPointer> all = rel.NewRowsEnum(0x10, nullptr, "");
    EXPECT_THROW(rel.ListRows(
                     [&] {
                         if (++seen == 2) throw Exception("stop");
                     },
                     all.Get()),
                 Exception);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(rel.TempBuffer, before);
    rel.TempBuffer = nullptr;
}

TEST_F(RowsEnumFixture, ABadFilterTextRaises) {
    // The text is parsed when the enumerator is created, so the error comes from NewRowsEnum and
    // not from the first Next.
    EXPECT_THROW(rel.NewRowsEnum(0, nullptr, "N >"), Exception);
}

}  // namespace

// ---- value lists and fills over rows ----------------------------------------------------

namespace {

// A = 4, 1, null, 7; B = "x", "", null, "y"; record status 1, 4, 4, 1.
struct ValuesRelation {
    // Kept apart from the gtest fixture so that a test can build a new relation for each case.
    ValuesRelation() {
        a = rel.AddSector("A", sdtInteger);
        b = rel.AddSector("B", sdtString, 10);
        rel.Open();
        struct R {
            std::optional<int> a;
            std::optional<const char*> b;
            Byte status;
        };
        const R rows[] = {{4, "x", 1}, {1, "", 4}, {std::nullopt, std::nullopt, 4}, {7, "y", 1}};
        for (const R& r : rows) {
            rel.Append();
            if (r.a) a->SetAsInteger(*r.a);
            // Tests whether the optional holds a value, not whether the text is empty: "" is
            // written and counts as set, while nullopt leaves the sector null.
            if (r.b) b->SetAsString(*r.b);
            rel.Post();
            rel.SetRecordStatus(rel.Get(rel.Count() - 1), r.status);
        }
    }
    TRelation rel;
    TSector* a = nullptr;
    TSector* b = nullptr;
};
class ValuesFixture : public ::testing::Test, public ValuesRelation {};

// Renders a ListValues result: scalars as text, arrays as "[v|v]", Null as "null".
std::string Render(const Variant& v) {
    // Array elements go through this same function, so a null inside an array also becomes "null"
    // and stays distinct from an empty text.
    if (VarIsNull(v)) return "null";
    if (VarIsArray(v)) {
        std::string out = "[";
        for (Integer i = VarArrayLowBound(v, 1); i <= VarArrayHighBound(v, 1); ++i) {
            if (i > VarArrayLowBound(v, 1)) out += "|";
            out += Render(VarArrayGet(v, {i}));
        }
        return out + "]";
    }
    return VarToStr(v);
}

TEST_F(ValuesFixture, ListValuesAggregatesTheVisitedRows) {
    struct Case {
        const char* name;
        // Names pair with aggrs by position, and a name beyond the last aggregation yields its
        // texts joined by commas. One name gives a scalar, several an array, none gives Null.
        std::vector<AnsiString> names;
        std::vector<TAggregation> aggrs;
        // The mask picks rows by status bit: 4 visits rows 2 and 3, so the sum is 1 + 0 = 1 and
        // the count 2, the null row included. Mask 1 visits rows 1 and 4, where the minimum of 4
        // and 7 is 4.
        Integer status;  // -1: ListRows' own walk
        const char* result;
    };
    const Case cases[] = {
        {"no names", {}, {}, -1, "null"},
        {"sum, null as 0", {"A"}, {agSum}, -1, "12"},
        {"sum and the texts past the aggregations", {"A", "B"}, {agSum}, -1, "[12|x,,y]"},
        {"min and max", {"A", "A"}, {agMin, agMax}, -1, "[0|7]"},
        {"average and count", {"A", "A"}, {agAvg, agCount}, -1, "[3|4]"},
        {"status bit 2 rows only", {"A", "B"}, {agSum, agCount}, 4, "[1|2]"},
        {"min of the first row alone", {"A"}, {agMin}, 1, "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IEnumPointer> e;
        // For -1 the pointer stays empty, and ListValues then gets null and walks the rows itself.
        if (c.status >= 0) e = rel.NewRowsEnum(c.status, nullptr, "");
        EXPECT_EQ(Render(rel.ListValues(c.names, c.aggrs, e.Get())), c.result);
    }
}

TEST(RelationValues, FillValuesAssignsAndClearsOnEveryRow) {
    struct Case {
        const char* name;
        Integer status;
        Integer rows;
        std::vector<std::string> a, b;  // per list record; "null" for a null value
    };
    const Case cases[] = {
        {"every row", -1, 4, {"9", "9", "9", "9"}, {"null", "null", "null", "null"}},
        {"status bit 0 rows", 1, 2, {"9", "1", "null", "9"}, {"null", "", "null", "null"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValuesRelation v;
        TRelation& rel = v.rel;
        ComPtr<IEnumPointer> e;
        if (c.status >= 0) e = rel.NewRowsEnum(c.status, nullptr, "");
        // There are two names but one value: A is set to 9, and B, having no value, is cleared.
        // The result is the number of rows visited, so mask 1 gives 2 and leaves rows 2 and 3 as
        // they were.
        EXPECT_EQ(rel.FillValues({"A", "B"}, {9}, e.Get()), c.rows);
        for (Integer i = 0; i < rel.Count(); ++i) {
            rel.TempBuffer = rel.Get(i);
            // Null is checked before the text is read, because row 2 keeps "" in B and must not be
            // confused with a cleared value.
            EXPECT_EQ(v.a->IsNull() ? std::string("null") : std::string(v.a->GetAsString()),
                      c.a[size_t(i)])
                << i;
            EXPECT_EQ(v.b->IsNull() ? std::string("null") : std::string(v.b->GetAsString()),
                      c.b[size_t(i)])
                << i;
        }
        rel.TempBuffer = nullptr;
    }
}

TEST_F(ValuesFixture, UnknownNamesRaiseBeforeAnyRow) {
    EXPECT_THROW(rel.ListValues({"A", "Z"}, {agSum}, nullptr), Exception);
    // The unknown name comes first here and last in the call above, so its position must not
    // matter. A in the first record still being 4 shows that the 2 meant for it was not written.
    EXPECT_THROW(rel.FillValues({"Z", "A"}, {1, 2}, nullptr), Exception);
    rel.TempBuffer = rel.Get(0);
    EXPECT_EQ(a->GetAsInteger(), 4);
    rel.TempBuffer = nullptr;
}

}  // namespace

namespace {

TEST_F(CloneFixture, ACloneRefusesToAddOrDeleteRecords) {
    struct Case {
        const char* name;
        const char* order;
    };
    const Case cases[] = {{"sharing", "N"}, {"own list", "-N"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRelation clone;
        clone.CloneFrom(&src);
        clone.SetOrder(c.order);
        // Taken anew on each pass, because the edit at the end of the first one leaves a 100 in
        // the source.
        std::vector<int> before = Values(src);
        EXPECT_THROW(clone.DeleteRecord(0), Exception);
        EXPECT_THROW(clone.DeleteRecord(clone.Count() - 1), Exception);
        EXPECT_THROW(clone.InsertRecord(src.Get(0), 0), Exception);
        EXPECT_EQ(clone.Count(), 3);
        EXPECT_EQ(src.Count(), 3);
        EXPECT_EQ(Values(src), before);
        // Values are still edited through the clone, in the shared records.
        clone.SetRecordIndex(0);
        // The pointer is kept before the edit, since N is the sort key and Post may move the
        // record away from index 0.
        Pointer rec = clone.Get(0);
        clone.Edit();
        clone.SectorByName("N")->SetAsInteger(100);
        clone.Post();
        EXPECT_EQ(src.Count(), 3);
        src.TempBuffer = rec;
        EXPECT_EQ(src.SectorByName("N")->GetAsInteger(), 100);
        src.TempBuffer = nullptr;
    }
}

}  // namespace

namespace {

TEST_F(CloneFixture, ReorderingASharingCloneLeavesTheSourceOrder) {
    struct Case {
        const char* name;
        // Each action changes the list order directly, without SetOrder. The clone has to take its
        // own copy of the list first, or the source's list would be rearranged as well.
        std::function<void(TRelation&)> reorder;
        std::vector<int> clone;
    };
    const Case cases[] = {
        {"SortRange", [](TRelation& r) { r.SortRange("N"); }, {1, 2, 3}},
        {"Exchange first and last", [](TRelation& r) { r.Exchange(0, 2); }, {3, 2, 1}},
        {"QuickSort by the keys",
         [](TRelation& r) { r.QuickSort(0, r.Count() - 1, TRecordCompare()); },
         {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRelation clone;
        clone.CloneFrom(&src);
        clone.SetOrder("N");
        ASSERT_FALSE(clone.OwnIndex());
        c.reorder(clone);
        // Expected even where the sequence ends up as before: SortRange and QuickSort both leave
        // 1, 2, 3, yet the clone no longer shares the list.
        EXPECT_TRUE(clone.OwnIndex());
        EXPECT_EQ(Values(clone), c.clone);
        EXPECT_EQ(Values(src), (std::vector<int>{1, 2, 3}));
    }
}

}  // namespace
