/*
 * Checks a pointer list and its object-owning descendant through what can be observed from
 * outside: the sequence of notifications, the order of items, the text of index errors and the
 * number of live objects. The plain list tests store small integers cast to pointers, so nothing
 * there may dereference an item. The ownership tests use real objects and a shared counter
 * instead. Two tests are tables of small functions; the notification table runs each function on a
 * fresh list, while the error table reuses one list that must survive every failure unchanged.
 */
#include <string>
#include <vector>

#include "platform/classes/Lists.h"

namespace {

// A list that records every notification as "<action><item number>".
class TLogList : public TList {
public:
    std::vector<std::string> log;
    // Clear has to run here: once this destructor ends, log is gone and a virtual call from the
    // base destructor no longer reaches this Notify.
    ~TLogList() override { Clear(); }

protected:
    void Notify(Pointer Ptr, TListNotification Action) override {
        // Indexed by the enumerator's value, so the notification kinds must keep the order added,
        // extracted, deleted, starting at 0.
        static const char* names[] = {"+", "x", "-"};
        log.push_back(names[Action] + std::to_string(reinterpret_cast<intptr_t>(Ptr)));
    }
};

Pointer P(intptr_t n) {
    return reinterpret_cast<Pointer>(n);
}

TEST(TListTest, NotifyOrder) {
    struct Case {
        const char* name;
        void (*run)(TLogList& l);
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"add skips nil",
         [](TLogList& l) {
             l.Add(P(1));
             l.Add(nullptr);
             l.Add(P(2));
         },
         {"+1", "+2"}},
        {"insert",
         [](TLogList& l) {
             l.Add(P(1));
             l.Insert(0, P(2));
         },
         {"+1", "+2"}},
        {"delete",
         [](TLogList& l) {
             l.Add(P(1));
             l.Add(P(2));
             // The notification carries the item, not its index: deleting index 0 logs "-1"
             // because P(1) was stored there.
             l.Delete(0);
         },
         {"+1", "+2", "-1"}},
        {"remove absent",
         [](TLogList& l) {
             l.Add(P(1));
             EXPECT_EQ(l.Remove(P(5)), -1);
         },
         {"+1"}},
        {"extract",
         [](TLogList& l) {
             l.Add(P(1));
             l.Add(P(2));
             EXPECT_EQ(l.Extract(P(1)), P(1));
         },
         {"+1", "+2", "x1"}},
        {"extract absent",
         [](TLogList& l) {
             l.Add(P(1));
             EXPECT_EQ(l.Extract(P(3)), nullptr);
         },
         {"+1"}},
        {"put old then new",
         [](TLogList& l) {
             l.Add(P(1));
             l.Put(0, P(2));
         },
         {"+1", "-1", "+2"}},
        {"put same",
         [](TLogList& l) {
             l.Add(P(1));
             // Storing the pointer that is already in the slot is no change, so neither a delete
             // nor an add is reported.
             l.Put(0, P(1));
         },
         {"+1"}},
        {"clear last first",
         [](TLogList& l) {
             l.Add(P(1));
             l.Add(P(2));
             l.Add(P(3));
             l.Clear();
         },
         {"+1", "+2", "+3", "-3", "-2", "-1"}},
        {"shrink count",
         [](TLogList& l) {
             l.Add(P(1));
             l.Add(P(2));
             l.SetCount(1);
         },
         {"+1", "+2", "-2"}},
        {"grow count adds nils",
         [](TLogList& l) {
             l.Add(P(1));
             l.SetCount(3);
             EXPECT_EQ(l.Get(2), nullptr);
         },
         {"+1"}},
        {"move and exchange are silent",
         [](TLogList& l) {
             l.Add(P(1));
             l.Add(P(2));
             l.Add(P(3));
             l.Move(0, 2);
             l.Exchange(0, 1);
         },
         {"+1", "+2", "+3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is compared while the list is still alive, so the deletions logged by its
        // destructor do not enter the result.
        TLogList l;
        c.run(l);
        EXPECT_EQ(l.log, c.expected);
    }
}

TEST(TListTest, MoveExchangePackKeepItems) {
    TList l;
    for (intptr_t i = 1; i <= 4; ++i) l.Add(P(i));
    l.Move(0, 3);      // 2 3 4 1
    l.Exchange(0, 1);  // 3 2 4 1
    l.Add(nullptr);
    // The list is now 3 nil 2 4 1 nil. Pack must drop both nils, the inner and the last, and keep
    // the others in order.
    l.Insert(1, nullptr);
    l.Pack();
    std::vector<Pointer> got(l.List(), l.List() + l.Count());
    EXPECT_EQ(got, (std::vector<Pointer>{P(3), P(2), P(4), P(1)}));
    l.Sort([](Pointer a, Pointer b) {
        // The difference serves as the comparison result; it fits an int because the items are 1
        // to 4.
        return int(reinterpret_cast<intptr_t>(a) - reinterpret_cast<intptr_t>(b));
    });
    got.assign(l.List(), l.List() + l.Count());
    EXPECT_EQ(got, (std::vector<Pointer>{P(1), P(2), P(3), P(4)}));
}

TEST(TListTest, IndexErrorsCarryTheIndex) {
    TList l;
    l.Add(P(1));
    struct Case {
        const char* name;
        void (*run)(TList& l);
        const char* message;
    };
    // The list holds one item, so index 1 is already out of range for Get, Put and the target of
    // Move. Insert is tried at 2, beyond the append position 1.
    const Case cases[] = {
        {"get", [](TList& l) { l.Get(1); }, "List index out of bounds (1)"},
        {"get negative", [](TList& l) { l.Get(-1); }, "List index out of bounds (-1)"},
        {"insert past end", [](TList& l) { l.Insert(2, nullptr); }, "List index out of bounds (2)"},
        {"delete", [](TList& l) { l.Delete(5); }, "List index out of bounds (5)"},
        {"put", [](TList& l) { l.Put(1, nullptr); }, "List index out of bounds (1)"},
        {"count", [](TList& l) { l.SetCount(-1); }, "List count out of bounds (-1)"},
        {"capacity below count", [](TList& l) { l.SetCapacity(0); },
         "List capacity out of bounds (0)"},
        {"move target", [](TList& l) { l.Move(0, 1); }, "List index out of bounds (1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.run(l);
            ADD_FAILURE() << "no error";
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        // A refused call must leave the list as it was; the next case also relies on the count
        // still being 1.
        EXPECT_EQ(l.Count(), 1);
    }
}

TEST(TListTest, CapacityGrowsAndRawArrayFollows) {
    TList l;
    for (intptr_t i = 1; i <= 100; ++i) l.Add(P(i));
    // The growth step is left open: any capacity that holds the 100 items will do.
    EXPECT_GE(l.Capacity(), 100);
    EXPECT_EQ(l.List()[99], P(100));
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
    // Clear gives up the storage too, not just the items.
    EXPECT_EQ(l.Capacity(), 0);
}

class TCounted : public TObject {
public:
    explicit TCounted(int& alive) : alive_(alive) { ++alive_; }
    ~TCounted() override { --alive_; }

private:
    // Refers to the test's counter, which must therefore outlive the object.
    int& alive_;
};

TEST(TObjectListTest, OwnsWhatItDeletesNotWhatItExtracts) {
    int alive = 0;
    auto* kept = new TCounted(alive);
    {
        TObjectList l;
        l.Add(new TCounted(alive));
        l.Add(kept);
        l.Add(new TCounted(alive));
        EXPECT_EQ(alive, 3);
        l.Delete(0);
        EXPECT_EQ(alive, 2);
        EXPECT_EQ(l.Extract(kept), kept);
        EXPECT_EQ(alive, 2);
        // The new object is built first, raising the count to 3; Put then frees the old one, which
        // brings it back to 2.
        l.Put(0, new TCounted(alive));  // the replaced object goes
        EXPECT_EQ(alive, 2);
    }
    EXPECT_EQ(alive, 1);  // the list freed its last object; the extracted one is ours
    delete kept;

    // With false the list does not own its items. It has to be so here, since c lives on the stack
    // and must not be deleted.
    TObjectList borrowed(false);
    TCounted c(alive);
    borrowed.Add(&c);
    borrowed.Clear();
    EXPECT_EQ(alive, 1);
}

TEST(TObjectListTest, FindInstanceOf) {
    TObjectList l;
    l.Add(new TObject);
    l.Add(new TList);
    l.Add(new TObjectList);
    // By default a descendant matches as well, and the search starts at index 0. With true just
    // the exact class counts, so from index 2 the TObjectList is passed over and the answer is -1;
    // with false the same start finds it at 2.
    EXPECT_EQ(l.FindInstanceOf(TList::StaticClass()), 1);
    EXPECT_EQ(l.FindInstanceOf(TList::StaticClass(), true, 2), -1);
    EXPECT_EQ(l.FindInstanceOf(TList::StaticClass(), false, 2), 2);
    EXPECT_EQ(l.FindInstanceOf(TObjectList::StaticClass()), 2);
}

}  // namespace
