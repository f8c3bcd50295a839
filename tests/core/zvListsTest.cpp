/*
 * Checks the compare routines, the binary searches and sorts over pointer arrays, and the sorted
 * lists built on such routines. Small records with a key and a sequence number are generated or
 * written out, their addresses go into a pointer array or a list, and results are held against
 * hand-made tables or against the standard library's own search and sort. Compares look at the key
 * alone, so the sequence number or the address reveals which of several equal items was found,
 * kept or moved. The list tests share a fixture that installs the key compare before the first
 * addition.
 */
#include <algorithm>
#include <random>
#include <vector>

#include "core/zvCmp.h"
#include "core/zvLists.h"

namespace {

// Two records with the same key are equal to every key compare here; seq is what tells them apart,
// for example to see whether a sort kept the order of ties.
struct TRec {
    Integer key;
    Integer seq;
};

Integer CmpRecKey(const void* a, const void* b) {
    return CompareInteger(static_cast<const TRec*>(a)->key, static_cast<const TRec*>(b)->key);
}
// The same compare in the form that takes a leading object pointer. The pointer is ignored, which
// is why kByKey can be built with nullptr.
Integer CmpRecKeyObj(void*, const void* a, const void* b) {
    return CmpRecKey(a, b);
}
// Item against a key given as the address of an Integer.
Integer CmpRecToInt(const void* item, const void* key) {
    return CompareInteger(static_cast<const TRec*>(item)->key, *static_cast<const Integer*>(key));
}

const TRecordCompare kByKey(&CmpRecKeyObj, nullptr);

// Gives n records with keys from 0 to distinct - 1 and seq equal to the starting position.
// distinct must be at least 1, or the range of the distribution is invalid. The fixed seed makes a
// failure repeatable.
std::vector<TRec> MakeRecs(size_t n, Integer distinct, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<Integer> d(0, distinct - 1);
    std::vector<TRec> recs(n);
    for (size_t i = 0; i < n; ++i) recs[i] = {d(gen), Integer(i)};
    return recs;
}

// The pointers lead into the vector's own storage, so recs must outlive them and must not grow or
// be reordered while they are in use.
std::vector<Pointer> PointersTo(std::vector<TRec>& recs) {
    std::vector<Pointer> p;
    for (TRec& r : recs) p.push_back(&r);
    return p;
}

TEST(zvCmpTest, RawValueCompares) {
    struct Case {
        const char* name;
        // Computed while the table is being built; the loop below only compares the stored
        // results.
        Integer got;
        Integer expected;
    };
    const int32_t i1 = -5, i2 = 3;
    // As a signed 16-bit number 0xFFFF would be -1 and sort below 1, so these two show that the
    // compare is unsigned. The bytes 255 and 1 do the same for 8 bits.
    const uint16_t w1 = 0xFFFF, w2 = 1;
    const uint8_t b1 = 255, b2 = 1;
    // Two different representations of true, which must compare as equal, and one false.
    const WordBool t1 = 1, t2 = -1, f = 0;
    // The low 32 bits of both values are zero, so a compare cut to 32 bits would call them equal.
    const int64_t l1 = INT64_MIN, l2 = int64_t(1) << 40;
    const double d1 = -0.5, d2 = 1e300;
    // Equal values at different addresses: the result 0 has to come from the values.
    const int64_t c1 = 12345678, c2 = 12345678;
    const Case cases[] = {
        {"int signed", CmpPInt(&i1, &i2), -1},
        {"int desc", CmpPIntDesc(&i1, &i2), 1},
        {"int obj", CmpPIntObj(nullptr, &i2, &i1), 1},
        {"int desc obj", CmpPIntDescObj(nullptr, &i2, &i1), -1},
        {"int equal", CmpPInt(&i1, &i1), 0},
        {"word unsigned", CmpPWord(&w1, &w2), 1},
        {"word desc", CmpPWordDesc(&w1, &w2), -1},
        {"word obj", CmpPWordObj(nullptr, &w2, &w1), -1},
        {"word desc obj", CmpPWordDescObj(nullptr, &w2, &w1), 1},
        {"byte unsigned", CmpPByte(&b1, &b2), 1},
        {"byte desc", CmpPByteDesc(&b1, &b2), -1},
        {"byte obj", CmpPByteObj(nullptr, &b1, &b1), 0},
        {"byte desc obj", CmpPByteDescObj(nullptr, &b2, &b1), 1},
        {"word bools 1 and -1 equal", CmpPWordBoolObj(nullptr, &t1, &t2), 0},
        {"false before true", CmpPWordBoolObj(nullptr, &f, &t2), -1},
        {"word bool desc", CmpPWordBoolDescObj(nullptr, &f, &t1), 1},
        {"int64 full width", CmpPInt64Obj(nullptr, &l1, &l2), -1},
        {"int64 desc", CmpPInt64DescObj(nullptr, &l1, &l2), 1},
        {"double", CmpPDbl(&d1, &d2), -1},
        {"double desc", CmpPDblDesc(&d1, &d2), 1},
        {"double obj", CmpPDblObj(nullptr, &d2, &d1), 1},
        {"double desc obj", CmpPDblDescObj(nullptr, &d2, &d1), -1},
        {"currency equal", CmpPCur(&c1, &c2), 0},
        {"currency desc", CmpPCurDesc(&l1, &c1), 1},
        {"currency obj", CmpPCurObj(nullptr, &l1, &c1), -1},
        {"currency desc obj", CmpPCurDescObj(nullptr, &l1, &c1), 1},
        {"stub", CmpStub(&i1, &i2), 0},
        {"stub obj", CmpStubObj(nullptr, &i1, &i2), 0},
        {"integer", CompareInteger(MaxInt, -MaxInt), 1},
        {"int64", CompareInt64(-1, 0), -1},
        {"float", CompareFloat(1.5L, 1.25L), 1},
        {"boolean", CompareBoolean(false, true), -1},
        {"word bool values", CompareWordBool(-1, 7), 0},
        // 64-bit addresses: a compare of the low 32 bits would give the opposite answers.
        {"pointer high half",
         ComparePointer(reinterpret_cast<void*>(intptr_t(1) << 32), reinterpret_cast<void*>(1)), 1},
        {"pointer past 2^31",
         ComparePointer(reinterpret_cast<void*>(0x80000000LL),
                        reinterpret_cast<void*>(0x7FFFFFFFLL)),
         1},
        {"pointer equal", ComparePointer(&i1, &i1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

// Searches the keys 1, 3, 3, 5 through both search forms. R is inclusive, so L = 2, R = 1 is an
// empty range. On a miss the index is where the key would be inserted: key 4 gives 3, just before
// the 5.
TEST(ListFindTest, EdgeCases) {
    std::vector<TRec> recs = {{1, 0}, {3, 1}, {3, 2}, {5, 3}};
    std::vector<Pointer> list = PointersTo(recs);
    struct Case {
        const char* name;
        Integer L, R, key;
        bool found;
        Integer index;
    };
    const Case cases[] = {
        {"leftmost of a run", 0, 3, 3, true, 1},
        {"between", 0, 3, 4, false, 3},
        {"after all", 0, 3, 9, false, 4},
        {"before all", 0, 3, 0, false, 0},
        {"empty range", 2, 1, 3, false, 2},
        {"subrange starts inside the run", 2, 3, 3, true, 2},
        {"first item", 0, 3, 1, true, 0},
        {"last item", 0, 3, 5, true, 3},
        {"one-item range, equal", 3, 3, 5, true, 3},
        {"one-item range, after", 3, 3, 6, false, 4},
        {"one-item range, before", 0, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects -99, so a search that leaves the index unset is noticed.
        Integer index = -99, indexObj = -99;
        EXPECT_EQ(ListFind(list.data(), c.L, c.R, index, &CmpRecToInt, &c.key), c.found);
        EXPECT_EQ(index, c.index);
        // This form compares record with record, so the key is wrapped in a record; its seq plays
        // no part.
        TRec key{c.key, 0};
        EXPECT_EQ(ListFindObj(list.data(), c.L, c.R, indexObj, kByKey, &key), c.found);
        EXPECT_EQ(indexObj, c.index);
    }
}

// Seed 1 makes 38 records over 3 distinct keys, seed 20 makes 741 over 2, so runs of equal keys
// are long.
TEST(ListFindTest, LeftmostOverRunsMatchesLowerBound) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::vector<TRec> recs = MakeRecs(1 + seed * 37, Integer(seed % 5 + 2), seed);
        std::sort(recs.begin(), recs.end(),
                  [](const TRec& a, const TRec& b) { return a.key < b.key; });
        std::vector<Pointer> list = PointersTo(recs);
        // Goes from one below the smallest possible key to two above the largest, so misses before
        // and after all records are tried too.
        for (Integer key = -1; key <= Integer(seed % 5 + 3); ++key) {
            auto it = std::lower_bound(recs.begin(), recs.end(), key,
                                       [](const TRec& r, Integer k) { return r.key < k; });
            // The lower bound is the leftmost equal record when there is one and the insertion
            // point otherwise, which is what the search must report in both cases.
            Integer expected = Integer(it - recs.begin());
            bool found = it != recs.end() && it->key == key;
            Integer index = -1;
            ASSERT_EQ(ListFind(list.data(), 0, Integer(list.size()) - 1, index, &CmpRecToInt, &key),
                      found)
                << "seed " << seed << " key " << key;
            ASSERT_EQ(index, expected) << "seed " << seed << " key " << key;
        }
    }
}

// The sizes 17 to 20 lie around the limit of 18 items up to which ties must keep their order. One
// distinct key makes all items tie, while 1000 makes ties rarer.
TEST(ListQSortObjTest, SortsLikeStdSortAndKeepsSmallRunsStable) {
    for (size_t n : {0, 1, 2, 17, 18, 19, 20, 50, 257, 1000}) {
        for (Integer distinct : {1, 3, 1000}) {
            SCOPED_TRACE("n " + std::to_string(n) + " distinct " + std::to_string(distinct));
            std::vector<TRec> recs = MakeRecs(n, distinct, unsigned(n * 31 + distinct));
            std::vector<Pointer> list = PointersTo(recs);
            // With no items there is no valid last index, and data() of an empty vector may be
            // null.
            if (n) ListQSortObj(list.data(), 0, Integer(n) - 1, kByKey);
            // A copy is sorted, not recs itself: the list points into recs, and moving records
            // there would change what its pointers show.
            std::vector<TRec> expected = recs;
            std::stable_sort(expected.begin(), expected.end(),
                             [](const TRec& a, const TRec& b) { return a.key < b.key; });
            for (size_t i = 0; i < n; ++i) {
                const TRec* r = static_cast<const TRec*>(list[i]);
                ASSERT_EQ(r->key, expected[i].key) << i;
                // Up to 18 items only the insertion pass runs: equal keys keep their order.
                if (n <= 18) {
                    ASSERT_EQ(r->seq, expected[i].seq) << i;
                }
            }
        }
    }
}

// Runs the partitioning pass alone on strictly descending keys. With 18 items the array must come
// back untouched; with 19 at least one pointer must have moved.
TEST(ListQSortObjTest, PartitionPassStartsAtNineteenItems) {
    for (Integer n : {18, 19}) {
        SCOPED_TRACE(n);
        std::vector<TRec> recs;
        for (Integer i = 0; i < n; ++i) recs.push_back({n - i, i});
        std::vector<Pointer> list = PointersTo(recs), before = list;
        ListFQSortObj(list.data(), 0, n - 1, kByKey);
        EXPECT_EQ(list == before, n == 18);
    }
    // After the partitioning pass every item is within its run: items 18 apart are in order.
    std::vector<TRec> recs = MakeRecs(2000, 500, 7);
    std::vector<Pointer> list = PointersTo(recs);
    ListFQSortObj(list.data(), 0, Integer(list.size()) - 1, kByKey);
    // Written as a sum because the sizes are unsigned: size() - 18 would wrap round for a shorter
    // list. The inner loop samples every 97th partner to keep the number of pairs down.
    for (size_t i = 0; i + 18 < list.size(); ++i)
        for (size_t j = i + 18; j < list.size(); j += 97)
            ASSERT_LE(CmpRecKey(list[i], list[j]), 0) << i << " " << j;
}

// The compare answers -1, 0 or 1 at random whatever the items are, so no order can be expected,
// and a scan cannot count on a compare to stop it at either end. What must still hold is that the
// array contains the same pointers.
TEST(ListQSortObjTest, InconsistentCompareStaysInBounds) {
    std::mt19937 gen(3);
    auto coin = [&gen](const void*, const void*) { return Integer(gen() % 3) - 1; };
    std::vector<TRec> recs = MakeRecs(500, 10, 5);
    std::vector<Pointer> list = PointersTo(recs);
    ListQSortObj(list.data(), 0, Integer(list.size()) - 1, TRecordCompare::OfCallable(coin));
    // PointersTo gives the same addresses again because recs has not changed. Sorting both arrays
    // by address removes the order, so they are equal exactly when no pointer was lost, doubled or
    // replaced.
    std::vector<Pointer> sortedOut = list, original = PointersTo(recs);
    std::sort(sortedOut.begin(), sortedOut.end());
    std::sort(original.begin(), original.end());
    EXPECT_EQ(sortedOut, original);  // a permutation: nothing lost or doubled
}

class TSListTest : public ::testing::Test {
protected:
    // a and b tie on key 5, with c below them and d above; seq only numbers the records.
    TRec a{5, 1}, b{5, 2}, c{1, 3}, d{9, 4};
    TSList list{true};
    // Without a compare routine the list does not count as sorted, so this has to come before the
    // first addition.
    void SetUp() override { list.SetCompare(&CmpRecKey); }
    // Copies the pointers out, so a later change to the list does not alter a result already
    // taken.
    std::vector<Pointer> Items() const {
        return std::vector<Pointer>(list.List(), list.List() + list.Count());
    }
};

// Goes through the three rules on one list, each step starting from what the last one left. The
// first additions set no rule and so show that replacing is the default.
TEST_F(TSListTest, DuplicatesRules) {
    list.Add(&c);
    list.Add(&a);
    list.Add(&d);
    EXPECT_EQ(list.Add(&b), 1);  // replace: the equal item gives way
    EXPECT_EQ(Items(), (std::vector<Pointer>{&c, &b, &d}));
    EXPECT_EQ(list.Add(&b), 1);  // the same pointer again: unchanged
    EXPECT_EQ(Items(), (std::vector<Pointer>{&c, &b, &d}));

    list.SetDuplicates(TSList::dupKeep);
    EXPECT_EQ(list.Add(&a), 1);  // kept, before the equal one
    EXPECT_EQ(Items(), (std::vector<Pointer>{&c, &a, &b, &d}));

    list.SetDuplicates(TSList::dupFail);
    try {
        list.Add(&a);
        ADD_FAILURE() << "no error";
    } catch (const EListError& e) {
        // rfind with position 0 matches only at the very start, so this tests the prefix and
        // leaves the rest of the message open.
        EXPECT_EQ(e.Message().rfind("List does not allow duplicates ($0", 0), 0u) << e.Message();
    }
    // The refused item left the four earlier ones in place.
    EXPECT_EQ(list.Count(), 4);
}

// Additions at both ends of the list under each duplicates rule: the place, the order
// and the count afterwards.
TEST_F(TSListTest, AddAtBothEnds) {
    // first ties with c on key 1 and last ties with d on key 9; below and above fall outside all
    // keys present.
    TRec first{1, 7}, last{9, 8}, below{0, 9}, above{10, 10};
    struct Case {
        const char* name;
        Byte rule;
        TRec* item;
        Integer index;  // -1: raises
        std::vector<Pointer> after;
    };
    const Case cases[] = {
        {"replace the first", TSList::dupReplace, &first, 0, {&first, &a, &d}},
        {"replace the last", TSList::dupReplace, &last, 2, {&c, &a, &last}},
        {"keep before the first", TSList::dupKeep, &first, 0, {&first, &c, &a, &d}},
        {"keep before the last", TSList::dupKeep, &last, 2, {&c, &a, &last, &d}},
        {"below all", TSList::dupFail, &below, 0, {&below, &c, &a, &d}},
        {"above all", TSList::dupFail, &above, 3, {&c, &a, &d, &above}},
        {"refused at the first", TSList::dupFail, &first, -1, {&c, &a, &d}},
        {"refused at the last", TSList::dupFail, &last, -1, {&c, &a, &d}},
    };
    // One list serves every case, so each round clears it and builds c, a, d afresh. The rule
    // under test is set only after that, and affects just the one addition being checked.
    for (const Case& k : cases) {
        list.Clear();
        list.SetDuplicates(TSList::dupReplace);
        for (TRec* r : {&d, &c, &a}) list.Add(r);
        list.SetDuplicates(k.rule);
        if (k.index < 0) {
            EXPECT_THROW(list.Add(k.item), EListError) << k.name;
        } else {
            EXPECT_EQ(list.Add(k.item), k.index) << k.name;
        }
        // Checked after a refusal as well: the list must then still be c, a, d.
        EXPECT_EQ(Items(), k.after) << k.name;
        EXPECT_TRUE(list.Sorted()) << k.name;
    }
}

// Follows one list through being sorted by its own compare, by a foreign one, by its own again,
// and finally having none.
TEST_F(TSListTest, SortedStateFollowsTheCompareUsed) {
    list.Add(&d);
    list.Add(&c);
    list.Add(&a);
    EXPECT_EQ(Items(), (std::vector<Pointer>{&c, &a, &d}));
    // b was never added; the answer 1 is the place of a, which has the same key.
    EXPECT_EQ(list.IndexOf(&b), 1);  // sorted: any equal item
    // Swapping the arguments reverses the order. The items no longer follow the list's own
    // compare, so it must stop calling itself sorted.
    list.Sort([](const void* x, const void* y) { return CmpRecKey(y, x); });
    EXPECT_FALSE(list.Sorted());
    EXPECT_EQ(Items(), (std::vector<Pointer>{&d, &a, &c}));
    list.Add(&b);  // unsorted now: appended
    EXPECT_EQ(list.Items(3), &b);
    EXPECT_EQ(list.IndexOf(&b), 3);  // unsorted: that very pointer
    // a and b are both in the list with key 5; this rule lets them stand side by side once it is
    // sorted again.
    list.SetDuplicates(TSList::dupKeep);
    list.SetSorted(true);
    EXPECT_TRUE(list.Sorted());
    // c is the only item with key 1, so finding that key in slot 0 shows that the items were
    // really reordered and not just flagged as sorted.
    EXPECT_EQ(CmpRecKey(list.Items(0), &c), 0);
    list.Sort(nullptr);
    EXPECT_TRUE(list.Sorted());
    list.SetCompare(nullptr);  // no routine: nothing sorts, the list is not sorted
    EXPECT_FALSE(list.Sorted());
    // Left unset on purpose: only the result of Find is checked. It is false although a is still
    // in the list.
    Integer index;
    EXPECT_FALSE(list.Find(&a, index));
}

TEST_F(TSListTest, ScanRangeOrder) {
    TRec e{5, 5}, f{5, 6};
    list.SetDuplicates(TSList::dupKeep);
    for (TRec* r : {&c, &a, &b, &e, &f, &d}) list.Add(r);
    // c, then the run of key 5 in some order, then d.
    std::vector<Integer> tried;
    auto accept = [&](Pointer p) {
        tried.push_back(static_cast<TRec*>(p)->seq);
        // Accepts only c, which lies outside the run. The scan must therefore try all of the run
        // and return -1; reaching c would give 0 instead.
        return static_cast<TRec*>(p)->key == 1;
    };
    // The run takes positions 1 to 4, so starting at 2 leaves items to visit in both directions.
    // The expected order of positions is 2, 3, 4, 1.
    Integer start = 2;
    // Read from the list, since the order inside the run depends on how equal items were inserted.
    Integer startSeq = static_cast<TRec*>(list.Items(start))->seq;
    EXPECT_EQ(list.ScanRange(start, TItemFilter::OfCallable(accept)), -1);
    std::vector<Integer> expected = {startSeq};
    for (Integer i = start + 1; i <= 4; ++i)
        expected.push_back(static_cast<TRec*>(list.Items(i))->seq);
    for (Integer i = start - 1; i >= 1; --i)
        expected.push_back(static_cast<TRec*>(list.Items(i))->seq);
    EXPECT_EQ(tried, expected);  // the item, forwards over equals, then backwards; never c or d

    // From 3 the scan tries 3, 4, 2 and then 1, so the accepted item is the last one it reaches.
    auto second = [&](Pointer p) { return p == list.Items(1); };
    EXPECT_EQ(list.ScanRange(3, TItemFilter::OfCallable(second)), 1);
}

// Runs of equal items that reach the ends of the list: the forward scan reaches the last
// item and the backward scan the first, and neither passes them.
TEST_F(TSListTest, ScanRangeReachesBothEnds) {
    TRec e{5, 5}, f{5, 6};
    list.SetDuplicates(TSList::dupKeep);
    for (TRec* r : {&a, &b, &e, &f}) list.Add(r);  // one run of key 5, items 0 to 3
    struct Case {
        const char* name;
        Integer start;
        Integer wanted;  // the position of the one item the filter accepts; -1: none
        Integer found;
        Integer tried;  // how many items the filter saw
    } cases[] = {
        {"backward to the first item", 2, 0, 0, 4},
        {"forward to the last item", 1, 3, 3, 3},
        {"from the first item forward to the last", 0, 3, 3, 4},
        {"from the last item back to the first", 3, 0, 0, 4},
        {"none in the run", 2, -1, -1, 4},
    };
    for (const Case& c : cases) {
        Integer tried = 0;
        // No slot holds a null pointer, so a null target makes the filter refuse every item.
        Pointer want = c.wanted >= 0 ? list.Items(c.wanted) : nullptr;
        auto accept = [&](Pointer p) {
            ++tried;
            return p == want;
        };
        EXPECT_EQ(list.ScanRange(c.start, TItemFilter::OfCallable(accept)), c.found) << c.name;
        EXPECT_EQ(tried, c.tried) << c.name;
        EXPECT_EQ(list.Count(), 4) << c.name;
    }
}

TEST(TIntListTest, IntegersInSlots) {
    TIntList l(true);
    // Includes both ends of the Integer range. Compared as unsigned, the negative numbers would
    // come after MaxInt.
    for (Integer v : {5, -3, MaxInt, 0, -MaxInt - 1, 5}) l.Add(v);
    std::vector<Integer> got;
    for (Integer i = 0; i < l.Count(); ++i) got.push_back(l[i]);
    EXPECT_EQ(got, (std::vector<Integer>{-MaxInt - 1, -3, 0, 5, MaxInt}));  // signed order, 5 once
    EXPECT_EQ(l.IndexOf(0), 2);
    EXPECT_EQ(l.IndexOf(4), -1);
    // An unsorted list keeps the order of addition and lets a slot be overwritten by position. The
    // value -1 is stored like any other: looking it up gives its position 1, not the -1 that means
    // not found.
    TIntList u(false);
    u.Add(7);
    u.Add(-1);
    u.Put(0, 8);
    EXPECT_EQ(u.Get(0), 8);
    EXPECT_EQ(u.IndexOf(-1), 1);
}

TEST(TIntListTest, FromString) {
    struct Case {
        const char* name;
        const char* text;
        // Also checked when the call raises: the fields before the bad one stay in the list, so
        // "1,x,2" leaves just 1.
        std::vector<Integer> expected;
        bool raises;
    };
    const Case cases[] = {
        {"empty", "", {}, false},
        {"fields", "3,-2,30", {3, -2, 30}, false},
        {"hex and blanks", " $10,7", {16, 7}, false},
        {"bad field after good ones", "1,x,2", {1}, true},
        {"empty field", "1,,2", {1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unsorted, so the numbers stay in the order of the text: 3, -2, 30. The list is declared
        // outside the expected throw so that its contents can be examined afterwards.
        TIntList l(false);
        if (c.raises)
            EXPECT_THROW(l.FromString(c.text), EConvertError);
        else
            l.FromString(c.text);
        std::vector<Integer> got;
        for (Integer i = 0; i < l.Count(); ++i) got.push_back(l[i]);
        EXPECT_EQ(got, c.expected);
    }
}

}  // namespace
