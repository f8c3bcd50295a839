// The data server's statement seam and the fixture that fails the k-th statement.
#include <thread>
#include <vector>

#include "common/FailStatement.h"
#include "platform/db/StatementFault.h"

namespace {

// Runs count statements through the seam; answers the 1-based numbers of those that raised.
std::vector<int> RunStatements(int count) {
    // Only EStatementFault is caught, so another exception type would leave the function and fail
    // the test. The numbers come from the loop, not from the fixture's own count, which makes the
    // two independent checks on each other.
    std::vector<int> raised;
    for (int i = 1; i <= count; ++i) {
        try {
            CheckStatementFault("select " + std::to_string(i) + " from rdb$database");
        } catch (EStatementFault&) {
            raised.push_back(i);
        }
    }
    return raised;
}

// For the row with k 3 and 5 statements, calls 1 and 2 pass, call 3 raises and calls 4 and 5 pass:
// raised is {3}, Calls() is 5 and FailedSql() is "select 3 from rdb$database".
TEST(StatementFault, TheKthCallFailsOnce) {
    struct Case {
        const char* name;
        int k;
        int statements;
        std::vector<int> raised;
    } cases[] = {
        {"first call", 1, 3, {1}},
        {"call k-1 passes, call k fails, later calls pass", 3, 5, {3}},
        {"last call", 4, 4, {4}},
        {"k beyond the calls made", 5, 4, {}},
        {"k 0 only counts", 0, 4, {}},
    };
    for (const Case& c : cases) {
        {
            // The inner block ends the fixture's life before the second run below, which has to
            // find the seam disarmed.
            TFailStatement fail(c.k);
            EXPECT_EQ(RunStatements(c.statements), c.raised) << c.name;
            EXPECT_EQ(fail.Calls(), c.statements) << c.name;
            EXPECT_EQ(fail.Fired(), !c.raised.empty()) << c.name;
            EXPECT_EQ(
                fail.FailedSql(),
                c.raised.empty() ? "" : "select " + std::to_string(c.k) + " from rdb$database")
                << c.name;
        }
        // Disarmed with the fixture: nothing raises any more.
        EXPECT_TRUE(RunStatements(c.statements).empty()) << c.name;
    }
}

TEST(StatementFault, RaiseFunctionAndOneFixtureAtATime) {
    {
        TFailStatement fail(2,
                            [](const AnsiString& sql) { throw EConvertError("engine: " + sql); });
        // This is call 1 of the fixture's k of 2, so it passes and "b" is the one that raises,
        // with the exception type of the given function.
        CheckStatementFault("a");
        EXPECT_THROW(CheckStatementFault("b"), EConvertError);
        EXPECT_THROW(TFailStatement second(1), std::logic_error);
        // The refused second fixture leaves the first armed and counting.
        CheckStatementFault("c");
        // The calls are "a", "b" and "c": the one that raised counts too.
        EXPECT_EQ(fail.Calls(), 3);
        EXPECT_EQ(fail.FailedSql(), "b");
    }
    TFailStatement again(1);  // the first one is gone: a new one may live, counting from 0
    EXPECT_EQ(again.Calls(), 0);
    EXPECT_THROW(CheckStatementFault("x"), EStatementFault);
}

TEST(StatementFault, CallsFromSeveralThreadsFailExactlyOne) {
    // The threads make 4 * 200 = 800 calls. As 517 is more than one thread's 200, the failing call
    // is reached only if all threads share one count.
    constexpr int kThreads = 4, kEach = 200, kFail = 517;
    TFailStatement fail(kFail);
    std::atomic<int> raised{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&raised] {
            for (int i = 0; i < kEach; ++i) {
                try {
                    CheckStatementFault("update T set a = 1");
                } catch (EStatementFault&) {
                    ++raised;
                }
            }
        });
    // The joins come before the totals are read and before the fixture and the counter, which the
    // threads use, go out of scope.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(raised.load(), 1);
    EXPECT_EQ(fail.Calls(), kThreads * kEach);
}

TEST(StatementFault, HookSetDirectlyAndRemoved) {
    int seen = 0;
    SetStatementFaultHook([&seen](const AnsiString&) { ++seen; });
    CheckStatementFault("a");
    CheckStatementFault("b");
    // An empty function removes the hook. The hook holds a reference to the local counter, so it
    // must be gone before the test returns.
    SetStatementFaultHook(TStatementFaultHook());
    CheckStatementFault("c");
    EXPECT_EQ(seen, 2);
}

}  // namespace
