/*
 * Feeds rows through aggregates held by a list and compares what each aggregate, and the list as a
 * whole, reports. The test owns one Variant, and the aggregates keep a pointer to it, so Feed must
 * store a row there before it tells the list to handle it. Results are compared by type first and
 * then by value. The later tests change the kind of a live aggregate, use aggregates that have no
 * list, and move or free items while a list holds them.
 */
#include "core/zvUtilsAggr.h"

namespace {

// An aggregate over a value the test sets before each row, as a field aggregate reads its field.
class TTestAggr : public TAggrValue {
public:
    // Only the pointer is kept, so the Variant must stay alive for as long as rows are handled.
    // The owner may be null.
    TTestAggr(TAggrList* owner, const Variant* source, TAggregation kind)
        : TAggrValue(owner), source_(source) {
        SetAggr(kind);
    }
    // Keeps the line number that HandleValue returns, for KindIsKept to check.
    void Handle() override { lastLine = HandleValue(*source_); }
    Integer lastLine = -2;

private:
    const Variant* source_;
};

// The list's aggregates must point at this same `current`, or they would miss the rows. With no
// rows HandleRow is not called, and RowCount stays 0.
void Feed(TAggrList& list, Variant& current, const std::vector<Variant>& rows) {
    for (const Variant& v : rows) {
        current = v;
        list.HandleRow();
    }
}

// The strict type check tells a count of 3 from a sum of 3.0. A failed ASSERT leaves only this
// function; the calling test goes on.
void ExpectSame(const Variant& got, const Variant& want) {
    ASSERT_EQ(got.VType(), want.VType());
    if (!want.IsNull()) {
        EXPECT_TRUE(VarSameValue(got, want));
    }
}

TEST(Aggregates, EachKindOverRows) {
    struct Case {
        const char* name;
        TAggregation kind;
        std::vector<Variant> rows;
        // The type matters as well as the value: avg of 2, 4, Null is (2 + 4) / 2 = 3.0, while
        // count gives the integer 3 for 1, Null, "x" because it includes null rows.
        Variant result;
    } cases[] = {
        {"avg skips a null", agAvg, {2, 4, Null}, 3.0},
        {"avg of nulls only", agAvg, {Null, Null}, Null},
        {"avg without rows", agAvg, {}, Null},
        {"sum", agSum, {1.5, Null, 2, "3"}, 6.5},
        {"sum without rows", agSum, {}, 0.0},
        {"min", agMin, {5, 3, 7}, 3.0},
        {"min of one negative row", agMin, {-4}, -4.0},
        {"min skips a null", agMin, {5, Null, 7}, 5.0},
        {"min after a leading null", agMin, {Null, 5, 7}, 5.0},
        {"min without values", agMin, {Null}, Null},
        {"max", agMax, {5, 3, 7}, 7.0},
        {"max of negatives", agMax, {-5, -3, -7}, -3.0},
        {"max skips a null", agMax, {-5, Null}, -5.0},
        {"max after a leading null", agMax, {Null, -5, -7}, -5.0},
        {"empty value skipped like a null", agMax, {Variant(), -2}, -2.0},
        {"count", agCount, {1, Null, "x"}, 3},
        {"count without rows", agCount, {}, 0},
        {"ulist sorted without duplicates", agUList, {"b", "a", "b"}, "a,b"},
        {"list in row order", agList, {"b", "a", "b"}, "b,a,b"},
        {"list skips nulls, keeps empty texts", agList, {"x", Null, ""}, "x,"},
        {"list quotes as comma text", agList, {"a b", "c", "d,e"}, "\"a b\",c,\"d,e\""},
        {"list of numbers in the locale", agList, {1, 2.5}, "1,\"2,5\""},
        {"list without rows", agList, {}, ""},
        {"mul stays at its reset value", agMul, {2, 3}, 0.0},
        {"none", agNone, {1, 2}, Null},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAggrList list;
        Variant current;
        // The list owns the item, so it is not deleted here. `current` is destroyed before `list`,
        // so an aggregate must not read its source while being freed.
        auto* item = new TTestAggr(&list, &current, c.kind);
        Feed(list, current, c.rows);
        EXPECT_EQ(list.RowCount(), Integer(c.rows.size()));
        ExpectSame(item->GetValue(), c.result);
        // With a single item the list gives that item's value itself, not an array of one.
        ExpectSame(list.GetValue(), c.result);
        // A reset list starts again from nothing.
        list.Reset();
        // Reset keeps the items and drops their totals: the sum case gives 6.5 again, not 13.
        Feed(list, current, c.rows);
        ExpectSame(item->GetValue(), c.result);
    }
}

TEST(Aggregates, KindIsKept) {
    TAggrList list;
    Variant current;
    auto* u = new TTestAggr(&list, &current, agUList);
    // A unique list is stored as agList with sorted Values, so agUList does not read back.
    EXPECT_EQ(u->Aggregation(), agList);
    EXPECT_TRUE(u->Values()->Sorted());
    // A later plain list keeps every row again.
    u->SetAggr(agList);
    Feed(list, current, {"b", "b"});
    EXPECT_EQ(u->GetValue().AsString(), "b,b");
    EXPECT_EQ(u->lastLine, 1);
    u->SetAggr(agCount);
    EXPECT_EQ(u->Aggregation(), agCount);
    // Both rows were handled while the kind was still a list; switching to agCount does not start
    // the count over.
    EXPECT_EQ(u->GetValue().AsInteger(), 2);
}

// There is no list to pass rows on, so Handle is called directly. Average and count depend on the
// owner and give Null without one; a sum keeps its own total.
TEST(Aggregates, WithoutOwner) {
    Variant current = 4;
    TTestAggr avg(nullptr, &current, agAvg);
    TTestAggr count(nullptr, &current, agCount);
    TTestAggr sum(nullptr, &current, agSum);
    avg.Handle();
    count.Handle();
    sum.Handle();
    EXPECT_TRUE(avg.GetValue().IsNull());
    EXPECT_TRUE(count.GetValue().IsNull());
    EXPECT_DOUBLE_EQ(sum.GetValue().AsDouble(), 4.0);
}

TEST(AggrList, ValuesAndMembership) {
    TAggrList list;
    EXPECT_TRUE(list.GetValue().IsNull());
    Variant current;
    auto* sum = new TTestAggr(&list, &current, agSum);
    auto* count = new TTestAggr(&list, &current, agCount);
    Feed(list, current, {1, 2});
    // Two items give a zero-based array in the order they were added: the sum 1 + 2 = 3.0, then
    // the count 2.
    Variant v = list.GetValue();
    ASSERT_TRUE(VarIsArray(v));
    EXPECT_EQ(VarArrayLowBound(v, 1), 0);
    EXPECT_EQ(VarArrayHighBound(v, 1), 1);
    EXPECT_DOUBLE_EQ(VarArrayGet(v, {0}).AsDouble(), 3.0);
    EXPECT_EQ(VarArrayGet(v, {1}).AsInteger(), 2);
    EXPECT_EQ(list.GetItem(1), count);

    // An item moved to another list leaves the first without being freed.
    TAggrList other;
    count->SetOwner(&other);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(other.Count(), 1);
    // The count drops from 2 to 0 because the new list has handled no rows.
    EXPECT_EQ(count->GetValue().AsInteger(), 0);
    // One item is left here, so the value is a plain 3.0 again.
    ExpectSame(list.GetValue(), 3.0);
    // Freeing an item takes it out of its list.
    delete sum;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.GetValue().IsNull());
    // The lists free what they still hold (checked by the leak sanitizer).
    new TTestAggr(&list, &current, agMin);
}

}  // namespace
