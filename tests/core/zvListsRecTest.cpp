#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "core/zvCmp.h"
#include "core/zvLists.h"
#include "platform/classes/Components.h"
#include "platform/rtl/Locale.h"

namespace {

struct TRow {
    Integer a = 0;
    AnsiString b;
    Integer uses = 1;
};

// Owns the rows: a row goes when its last use is released. Field 0 is an integer, field 1
// a text; a filter text "b" accepts the rows whose field 1 is b.
class TRowHandler : public TInterfacedObject, public IRowHandler {
public:
    ZV_IUNKNOWN_IMPL
    bool shareable = true;
    std::set<TRow*> live;
    Integer copies = 0;

    ~TRowHandler() override {
        for (TRow* r : live) delete r;
    }
    bool GetInterface(const TIID& iid, void** obj) override {
        if (iid == IRowHandler::IID() || iid == IUnknown::IID()) {
            *obj = static_cast<IRowHandler*>(this);
            AddRefImpl();
            return true;
        }
        return TInterfacedObject::GetInterface(iid, obj);
    }
    static TRow* R(Pointer p) { return static_cast<TRow*>(p); }
    Integer CompareField(Pointer r1, Pointer r2, Integer field) override {
        return field == 0 ? CompareInteger(R(r1)->a, R(r2)->a) : AnsiCompareStr(R(r1)->b, R(r2)->b);
    }
    void SetFieldValue(Pointer rec, Integer field, const Variant& v) override {
        if (field == 0)
            R(rec)->a = v.AsInteger();
        else
            R(rec)->b = v.AsString();
    }
    Integer UseRecord(Pointer rec) override {
        if (!shareable) return 0;
        return ++Checked(rec)->uses;
    }
    void DoneRecord(Pointer rec) override {
        if (--Checked(rec)->uses == 0) {
            live.erase(R(rec));
            delete R(rec);
        }
    }
    Pointer InitRecord(Integer) override { return *live.insert(new TRow).first; }
    Integer RecordKind(Pointer) override { return 0; }
    void CopyRecord(Pointer src, Pointer dst, Integer) override {
        R(dst)->a = R(src)->a;
        R(dst)->b = R(src)->b;
        ++copies;
    }
    void CreateFilter(const AnsiString& text, ComPtr<IRowFilter>& filter) override;
    Integer FieldCount() override { return 2; }

    TRow* New(Integer a, const AnsiString& b) {
        TRow* r = static_cast<TRow*>(InitRecord(0));
        r->a = a;
        r->b = b;
        return r;
    }

private:
    TRow* Checked(Pointer rec) {
        EXPECT_TRUE(live.count(R(rec))) << "a record that is gone";
        return R(rec);
    }
};

class TTextFilter : public TInterfacedObject, public IRowFilter {
public:
    ZV_IUNKNOWN_IMPL
    explicit TTextFilter(AnsiString t) : text(std::move(t)) {}
    bool GetInterface(const TIID& iid, void** obj) override {
        if (iid == IRowFilter::IID() || iid == IUnknown::IID()) {
            *obj = static_cast<IRowFilter*>(this);
            AddRefImpl();
            return true;
        }
        return TInterfacedObject::GetInterface(iid, obj);
    }
    bool Accept(Pointer rec) override { return static_cast<TRow*>(rec)->b == text; }
    AnsiString text;
};

void TRowHandler::CreateFilter(const AnsiString& text, ComPtr<IRowFilter>& filter) {
    filter = new TTextFilter(text);
}

class TRecListTest : public ::testing::Test {
protected:
    TRowHandler* handler = new TRowHandler;
    ComPtr<IRowHandler> keep{handler};

    void TearDown() override {
        // Every list is gone by now: no record may be left but those the test holds.
        EXPECT_TRUE(handler->live.empty()) << handler->live.size() << " records left";
    }
    // Adds rows (a, b); the list takes one use and the test's own use is dropped.
    void AddRows(TRecList& l, const std::vector<std::pair<Integer, const char*>>& rows) {
        for (auto& [a, b] : rows) {
            TRow* r = handler->New(a, b);
            l.Add(r);
            handler->DoneRecord(r);
        }
    }
    // The records of an index in order, checked against the key order and for uniqueness.
    static std::vector<TRow*> Rows(TRecIndex* idx) {
        std::vector<TRow*> r;
        for (Integer i = 0; i < idx->Count(); ++i) r.push_back(static_cast<TRow*>(idx->Records(i)));
        if (idx->Ordered()) {
            for (size_t i = 1; i < r.size(); ++i)
                EXPECT_LT(idx->CompareRecords(r[i - 1], r[i]), 0) << i;
        }
        std::set<TRow*> unique(r.begin(), r.end());
        EXPECT_EQ(unique.size(), r.size());
        return r;
    }
    static std::vector<Integer> Keys(TRecIndex* idx) {
        std::vector<Integer> k;
        for (TRow* r : Rows(idx)) k.push_back(r->a);
        return k;
    }
};

TEST_F(TRecListTest, OrderedFindKeyIsLeftmost) {
    TRecList l(keep.Get());
    EXPECT_FALSE(l.FindKey({5}));  // an unordered index is not searched
    l.SetKey({0});
    AddRows(l, {{5, "x"}, {3, "y"}, {5, "z"}, {1, "w"}, {5, "v"}});
    EXPECT_EQ(Keys(l.Index()), (std::vector<Integer>{1, 3, 5, 5, 5}));
    struct Case {
        const char* name;
        std::vector<Variant> values;
        bool found;
        Integer current;
    };
    const Case cases[] = {
        {"leftmost of a run", {5}, true, 2}, {"between", {4}, false, 2},
        {"after all", {9}, false, 5},        {"first", {1}, true, 0},
        {"no values", {}, false, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        l.SetCurrentIndex(-2);
        EXPECT_EQ(l.FindKey(c.values), c.found);
        EXPECT_EQ(l.CurrentIndex(), c.current);
    }
    TRow* again = static_cast<TRow*>(l.Get(0));
    EXPECT_EQ(l.Add(again), -1);  // already there: nothing added, no use taken
    EXPECT_EQ(again->uses, 1);
}

TEST_F(TRecListTest, AddressTieBreakIsFullWidth) {
    TRecIndexList* list = new TRecIndexList;
    auto* idx = new TRecIndex(keep.Get(), list);  // no key: every record ties on data
    idx->UseIndex();
    auto at = [](uintptr_t a) { return reinterpret_cast<const void*>(a); };
    const uintptr_t base = 0x1000;
    const uintptr_t far = base + (uintptr_t(1) << 32);  // the difference is 0 in 32 bits
    EXPECT_EQ(idx->CompareRecords(at(base), at(far)), -1);
    EXPECT_EQ(idx->CompareRecords(at(far), at(base)), 1);
    EXPECT_EQ(idx->CompareRecords(at(base), at(base + 0x80000000u)),
              -1);  // would overflow an Integer
    EXPECT_EQ(idx->CompareRecords(at(far), at(far)), 0);
    idx->UnUseIndex();  // frees the index and the list
}

TEST_F(TRecListTest, IndexesOfOneListStayInStep) {
    TRecList byA(keep.Get());
    byA.SetKey({0});
    AddRows(byA, {{3, "c"}, {1, "a"}, {2, "b"}});
    std::unique_ptr<TRecList> byB(byA.CloneList({}));
    EXPECT_EQ(byB->Index(), byA.Index());
    EXPECT_EQ(byA.Index()->UseCount(), 2);
    byB->SetKey({1});  // shared, so a second index of the same records
    ASSERT_NE(byB->Index(), byA.Index());
    EXPECT_EQ(byA.Index()->IndexList(), byB->Index()->IndexList());
    EXPECT_EQ(byA.Index()->UseCount(), 1);

    TRow* d = handler->New(0, "d");
    byA.Add(d);
    handler->DoneRecord(d);
    EXPECT_EQ(Keys(byA.Index()), (std::vector<Integer>{0, 1, 2, 3}));
    EXPECT_EQ(Keys(byB->Index()), (std::vector<Integer>{1, 2, 3, 0}));  // a b c d

    d->b = "0";  // change a key value of the second index, then re-place it
    byB->SetCurrentIndex(byB->Index()->IndexOf(d));
    EXPECT_EQ(byB->UpdateRecord(), 0);
    EXPECT_EQ(Keys(byB->Index()), (std::vector<Integer>{0, 1, 2, 3}));
    d->a = 9;
    byA.SetCurrentIndex(byA.Index()->IndexOf(d));
    EXPECT_EQ(byA.UpdateRecord(), 3);
    EXPECT_EQ(Keys(byA.Index()), (std::vector<Integer>{1, 2, 3, 9}));
    Rows(byB->Index());

    byB->SetCurrentIndex(1);  // "a"
    byB->Delete();            // leaves both indexes, released once
    EXPECT_EQ(Keys(byA.Index()), (std::vector<Integer>{2, 3, 9}));
    EXPECT_EQ(byB->Index()->Count(), 3);
    EXPECT_EQ(handler->live.size(), 3u);
    byB.reset();  // the second index goes without releasing what the first still holds
    EXPECT_EQ(handler->live.size(), 3u);
    EXPECT_EQ(Keys(byA.Index()), (std::vector<Integer>{2, 3, 9}));
}

// A record added through either index of a shared list lands at its place in both,
// including the first and the last place, and is held once: deleting it through the other
// index releases it.
TEST_F(TRecListTest, AddThroughEitherIndex) {
    struct Case {
        const char* name;
        bool throughSecond;
        Integer a;
        const char* b;
        Integer posByA, posByB;
        std::vector<Integer> byA, byB;  // field a of the records in each index's order
    } cases[] = {
        {"second index, first place in both", true, 0, "a", 0, 0, {0, 10, 20, 30}, {0, 10, 20, 30}},
        {"second index, last place in both",
         true,
         90,
         "z",
         3,
         3,
         {10, 20, 30, 90},
         {10, 20, 30, 90}},
        {"second index, first by b, last by a",
         true,
         90,
         "a",
         3,
         0,
         {10, 20, 30, 90},
         {90, 10, 20, 30}},
        {"second index, last by b, first by a",
         true,
         0,
         "z",
         0,
         3,
         {0, 10, 20, 30},
         {10, 20, 30, 0}},
        {"first index, inside both", false, 15, "bb", 1, 1, {10, 15, 20, 30}, {10, 15, 20, 30}},
        {"first index, last by b, first by a",
         false,
         0,
         "z",
         0,
         3,
         {0, 10, 20, 30},
         {10, 20, 30, 0}},
    };
    for (const Case& c : cases) {
        {
            TRecList byA(keep.Get());
            byA.SetKey({0});
            AddRows(byA, {{30, "d"}, {10, "b"}, {20, "c"}});
            std::unique_ptr<TRecList> byB(byA.CloneList({}));
            byB->SetKey({1});
            TRow* r = handler->New(c.a, c.b);
            TRecList& through = c.throughSecond ? *byB : byA;
            const Integer pos = through.Add(r);
            handler->DoneRecord(r);
            EXPECT_EQ(pos, c.throughSecond ? c.posByB : c.posByA) << c.name;
            EXPECT_EQ(byA.Index()->IndexOf(r), c.posByA) << c.name;
            EXPECT_EQ(byB->Index()->IndexOf(r), c.posByB) << c.name;
            EXPECT_EQ(Keys(byA.Index()), c.byA) << c.name;
            EXPECT_EQ(Keys(byB->Index()), c.byB) << c.name;
            EXPECT_EQ(handler->live.size(), 4u) << c.name;
            EXPECT_EQ(through.Add(r), -1) << c.name;  // there already: no second use
            // Deleting through the other index takes it out of both and releases it.
            TRecList& other = c.throughSecond ? byA : *byB;
            other.SetCurrentIndex(other.Index()->IndexOf(r));
            other.Delete();
            EXPECT_EQ(handler->live.size(), 3u) << c.name;
            EXPECT_EQ(byA.Index()->Count(), 3) << c.name;
            EXPECT_EQ(byB->Index()->Count(), 3) << c.name;
        }
        EXPECT_TRUE(handler->live.empty()) << c.name;
    }
}

// The operations that fill or re-place records in an index quietly (not passing them on
// to the other indexes) end with the index passing additions on again.
TEST_F(TRecListTest, QuietOperationsEndLoud) {
    struct Case {
        const char* name;
        bool laterThroughSecond;  // the index that was quiet, through which the next add goes
        std::function<void(TRecList& byA, TRecList& byB)> op;
    } cases[] = {
        {"second index built by the key switch", true, [](TRecList&, TRecList&) {}},
        {"second index after taking an add of the first", true,
         [this](TRecList& byA, TRecList&) {
             TRow* r = handler->New(15, "bb");
             byA.Add(r);
             handler->DoneRecord(r);
         }},
        {"first index after an add of the second", false,
         [this](TRecList&, TRecList& byB) {
             TRow* r = handler->New(15, "bb");
             byB.Add(r);
             handler->DoneRecord(r);
         }},
        {"first index after re-placing a record", false,
         [](TRecList& byA, TRecList&) {
             byA.SetCurrentIndex(0);
             static_cast<TRow*>(byA.Current())->a = 99;
             byA.UpdateRecord();
         }},
        {"second index after re-placing a record", true,
         [](TRecList&, TRecList& byB) {
             byB.SetCurrentIndex(0);
             static_cast<TRow*>(byB.Current())->b = "zz";
             byB.UpdateRecord();
         }},
    };
    for (const Case& c : cases) {
        {
            TRecList byA(keep.Get());
            byA.SetKey({0});
            AddRows(byA, {{30, "d"}, {10, "b"}, {20, "c"}});
            std::unique_ptr<TRecList> byB(byA.CloneList({}));
            byB->SetKey({1});
            c.op(byA, *byB);
            const Integer before = byA.Index()->Count();
            TRow* r = handler->New(5, "a");
            (c.laterThroughSecond ? *byB : byA).Add(r);
            handler->DoneRecord(r);
            EXPECT_EQ(byA.Index()->Count(), before + 1) << c.name;
            EXPECT_EQ(byB->Index()->Count(), before + 1) << c.name;
            EXPECT_EQ(byA.Index()->IndexOf(r), 0) << c.name;
            EXPECT_EQ(byB->Index()->IndexOf(r), 0) << c.name;
            Rows(byA.Index());
            Rows(byB->Index());
        }
        EXPECT_TRUE(handler->live.empty()) << c.name;
    }
}

TEST_F(TRecListTest, SwitchToIndexReusesOrReKeys) {
    TRecList l(keep.Get());
    AddRows(l, {{2, "a"}, {1, "b"}});
    TRecIndex* first = l.Index();
    l.SetKey({1});
    EXPECT_EQ(l.Index(), first);  // a single use: the index itself is re-keyed
    EXPECT_EQ(Keys(l.Index()), (std::vector<Integer>{2, 1}));
    std::unique_ptr<TRecList> other(l.CloneList({}));
    other->SetKey({0});
    TRecIndex* second = other->Index();
    std::unique_ptr<TRecList> third(l.CloneList({}));
    third->SetKey({0});
    EXPECT_EQ(third->Index(), second);  // the list's index with that key is found
    EXPECT_EQ(second->UseCount(), 2);
}

TEST_F(TRecListTest, ScopeRangeAndFilters) {
    TRecList l(keep.Get());
    l.SetKey({0, 1});
    AddRows(l, {{5, "x"}, {3, "y"}, {5, "z"}, {1, "w"}, {5, "x"}, {7, "x"}});
    struct Case {
        const char* name;
        std::vector<Variant> scope;
        Integer first, last, count;
    };
    const Case cases[] = {
        {"one key field", {5}, 2, 4, 3},
        {"two key fields", {5, "x"}, 2, 3, 2},
        {"nothing equal: empty at the insertion point", {4}, 2, 1, 0},
        {"past the end", {8}, 6, 5, 0},
        {"no values: the whole list", {}, 0, 5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(l.SetScope(c.scope), c.count);
        EXPECT_EQ(l.FirstIndex(), c.first);
        EXPECT_EQ(l.LastIndex(), c.last);
    }
    l.SetScope({5});
    l.SetFilter("x");
    EXPECT_TRUE(l.Filtered());
    EXPECT_EQ(l.RecordCount(), 2);
    auto notFive = [](Pointer p) { return static_cast<TRow*>(p)->a != 5; };
    l.OnFilter = TItemFilter::OfCallable(notFive);
    EXPECT_EQ(l.RecordCount(), 0);
    l.OnFilter = nullptr;

    // FindData: a linear scan by any fields.
    Pointer rec = nullptr;
    EXPECT_EQ(l.FindData({1}, {"x"}, rec, {}), 2);
    EXPECT_EQ(static_cast<TRow*>(rec)->a, 5);
    EXPECT_EQ(l.FindData({1}, {"w"}, {soRange}), -1);
    EXPECT_EQ(l.FindData({1}, {"w"}, {}), 0);
    l.SetCurrentIndex(2);
    EXPECT_EQ(l.FindData({1}, {"x"}, {soNext}), 3);
    EXPECT_EQ(l.FindData({1}, {"z"}, {soFilter}), -1);  // filtered out
    EXPECT_EQ(l.FindData({1, 0}, {"x"}, rec, {}), -1);  // lengths differ
    EXPECT_EQ(rec, nullptr);
    EXPECT_EQ(l.FindData({0, 1, 0}, {1, "w", 1}, {}), -1);  // more values than fields

    // Clones: a copy of the filtered range, and a view sharing the range.
    std::unique_ptr<TRecList> copy(l.CloneList({cloCopy, cloRange, cloFilter}));
    EXPECT_EQ(copy->GetCount(), 2);
    EXPECT_NE(copy->Get(0), l.Get(2));
    EXPECT_EQ(static_cast<TRow*>(copy->Get(1))->b, "x");
    EXPECT_EQ(handler->copies, 2);
    std::unique_ptr<TRecList> view(l.CloneList({cloRange, cloFilter}));
    EXPECT_EQ(view->Index(), l.Index());
    EXPECT_EQ(view->RecordCount(), 2);
    EXPECT_EQ(view->FirstIndex(), 2);
    EXPECT_EQ(view->ScopeCount(), 1);
}

TEST_F(TRecListTest, AppendRecordAndCloneCopy) {
    TRecList l(keep.Get());
    l.SetKey({0});
    AddRows(l, {{1, "a"}, {5, "e"}});
    EXPECT_EQ(l.AppendRecord({3, "c", "ignored third value"}), 1);
    EXPECT_EQ(l.CurrentIndex(), 1);
    EXPECT_EQ(static_cast<TRow*>(l.Current())->b, "c");
    l.SetCurrentIndex(7);
    EXPECT_EQ(l.Current(), nullptr);

    TRow* shared = static_cast<TRow*>(l.Get(0));
    EXPECT_EQ(l.CloneCopy(shared), shared);  // shareable: one more use
    EXPECT_EQ(shared->uses, 2);
    handler->DoneRecord(shared);
    handler->shareable = false;
    Pointer copy = l.CloneCopy(shared);
    EXPECT_NE(copy, shared);
    EXPECT_EQ(static_cast<TRow*>(copy)->a, 1);
    handler->DoneRecord(copy);
}

}  // namespace
