// Scrolling calls the overridable hooks and tells the data links the same whether or not
// anybody is listening: a class that overrides DataEvent or the scroll hooks hears every
// call, assigned events fire once per step, and attached links hear every event.
#include <functional>
#include <string>
#include <vector>

#include "DbTestUtil.h"

namespace {

// Logs the data events and scroll hooks it is called with, in order.
class TOverridingSet : public TArrayDataSet {
public:
    using TArrayDataSet::TArrayDataSet;
    std::vector<std::string> Log;
    void DataEvent(TDataEvent Event, NativeInt Info) override {
        if (Event == deCheckBrowseMode) Log.push_back("check");
        if (Event == deDataSetScroll) Log.push_back("scroll " + std::to_string(Info));
        if (Event == deDataSetChange) Log.push_back("change");
        TArrayDataSet::DataEvent(Event, Info);
    }

protected:
    void DoBeforeScroll() override {
        Log.push_back("before");
        TArrayDataSet::DoBeforeScroll();
    }
    void DoAfterScroll() override {
        Log.push_back("after");
        TArrayDataSet::DoAfterScroll();
    }
};

struct MoveCase {
    const char* name;
    std::function<void(TDataSet&)> setup;
    std::function<void(TDataSet&)> move;
    const char* calls;   // what TOverridingSet logs during the move
    const char* events;  // the assigned BeforeScroll/AfterScroll of a plain set
    Integer id;          // the record then
};

const std::vector<MoveCase>& MoveCases() {
    static const std::vector<MoveCase> cases = {
        {"next", nullptr, [](TDataSet& d) { d.Next(); }, "check,before,scroll -1,after", "B,A", 2},
        {"three forward", nullptr, [](TDataSet& d) { d.MoveBy(3); }, "check,before,scroll -3,after",
         "B,A", 4},
        {"prior", [](TDataSet& d) { d.Last(); }, [](TDataSet& d) { d.Prior(); },
         "check,before,scroll 1,after", "B,A", 4},
        {"next onto the last", [](TDataSet& d) { d.MoveBy(3); }, [](TDataSet& d) { d.Next(); },
         "check,before,scroll -1,after", "B,A", 5},
        // Eof is known: the step stops after BeforeScroll.
        {"next at the end", [](TDataSet& d) { d.Last(); }, [](TDataSet& d) { d.Next(); },
         "check,before", "B", 5},
        {"prior at the start", [](TDataSet& d) { d.Prior(); }, [](TDataSet& d) { d.Prior(); },
         "check,before", "B", 1},
        {"past the end", nullptr, [](TDataSet& d) { d.MoveBy(10); }, "check,before,scroll -4,after",
         "B,A", 5},
        {"first", [](TDataSet& d) { d.MoveBy(2); }, [](TDataSet& d) { d.First(); },
         "check,before,change,after", "B,A", 1},
    };
    return cases;
}

TEST(ScrollCalls, OverridingClassHearsEveryCall) {
    for (const MoveCase& c : MoveCases()) {
        SCOPED_TRACE(c.name);
        TOverridingSet ds(nullptr);
        FillNumbered(ds, 5);
        if (c.setup) c.setup(ds);
        ds.Log.clear();
        c.move(ds);
        EXPECT_EQ(Join(ds.Log), c.calls);
        EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), c.id);
    }
}

TEST(ScrollCalls, AssignedEventsFireOnEveryStep) {
    for (const MoveCase& c : MoveCases()) {
        SCOPED_TRACE(c.name);
        TArrayDataSet ds(nullptr);
        FillNumbered(ds, 5);
        if (c.setup) c.setup(ds);
        std::vector<std::string> log;
        ds.BeforeScroll = [&](TDataSet*) { log.push_back("B"); };
        ds.AfterScroll = [&](TDataSet*) { log.push_back("A"); };
        c.move(ds);
        EXPECT_EQ(Join(log), c.events);
        EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), c.id);
    }
}

// A whole walk, with a plain set and an overriding one stepped in turn: each keeps its own
// answer to which hooks its class overrides.
TEST(ScrollCalls, WalkCountsEveryRowOfBothClasses) {
    TArrayDataSet plain(nullptr);
    TOverridingSet overriding(nullptr);
    FillNumbered(plain, 50);
    FillNumbered(overriding, 50);
    Integer before = 0, after = 0, rows = 0;
    plain.BeforeScroll = [&](TDataSet*) { ++before; };
    plain.AfterScroll = [&](TDataSet*) { ++after; };
    overriding.Log.clear();
    for (; !plain.Eof(); plain.Next(), overriding.Next()) {
        ++rows;
        EXPECT_EQ(plain.FieldByName("ID")->AsInteger(), overriding.FieldByName("ID")->AsInteger());
    }
    EXPECT_EQ(rows, 50);
    // 50 steps; the last one finds the end and still runs BeforeScroll and AfterScroll.
    EXPECT_EQ(before, 50);
    EXPECT_EQ(after, 50);
    Integer checks = 0, scrolls = 0;
    for (const std::string& s : overriding.Log) {
        checks += s == "check";
        scrolls += s.rfind("scroll", 0) == 0;
    }
    EXPECT_EQ(checks, 50);
    EXPECT_EQ(scrolls, 50);
    EXPECT_TRUE(overriding.Eof());
}

// A link attached (or attached by a handler during the walk) hears the browse check and
// the scroll of every step.
TEST(ScrollCalls, AttachedLinksHearEveryStep) {
    struct Case {
        const char* name;
        bool attachInHandler;
    };
    for (const Case c : {Case{"attached before", false}, Case{"attached by BeforeScroll", true}}) {
        SCOPED_TRACE(c.name);
        TArrayDataSet ds(nullptr);
        FillNumbered(ds, 4);
        TDataSource src(nullptr);
        TLogLink link;
        if (c.attachInHandler) {
            ds.BeforeScroll = [&](TDataSet*) {
                if (!src.DataSet()) src.SetDataSet(&ds);
            };
            link.SetDataSource(&src);
        } else {
            src.SetDataSet(&ds);
            link.SetDataSource(&src);
        }
        link.Log.clear();
        ds.Next();
        ds.Next();
        // Attached by the handler, the first step's browse check went before it.
        EXPECT_EQ(Join(link.Log), c.attachInHandler ? "active,scrolled 1,check,scrolled 1"
                                                    : "check,scrolled 1,check,scrolled 1");
        EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
    }
}

// Scrolling from an edit still posts or cancels it first.
TEST(ScrollCalls, EditIsPostedBeforeTheStep) {
    TOverridingSet ds(nullptr);
    FillNumbered(ds, 3);
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("changed");
    ds.Log.clear();
    ds.Next();
    EXPECT_EQ(ds.State(), dsBrowse);
    // The step's browse check, the post's own, the post's resync, then the step.
    EXPECT_EQ(Join(ds.Log), "check,check,change,before,scroll -1,after");
    ds.Prior();
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "changed");
}

}  // namespace
