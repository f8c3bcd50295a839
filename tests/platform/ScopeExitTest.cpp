#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/rtl/ScopeExit.h"

namespace {

// The guard's action runs once however the scope is left; which exception reaches the
// caller when the body, the action or both raise.
TEST(ScopeExit, RunsOnceAndKeepsTheFirstError) {
    struct Case {
        const char* name;
        bool bodyRaises, actionRaises;
        const char* reaches;  // the message that reaches the caller, "" for none
    };
    const Case cases[] = {
        {"normal exit", false, false, ""},
        {"body raises", true, false, "body"},
        {"action raises on a normal exit", false, true, "action"},
        {"both raise: the body's error wins", true, true, "body"},
    };
    for (const Case& c : cases) {
        int runs = 0;
        std::string reached;
        try {
            TScopeExit guard([&] {
                ++runs;
                if (c.actionRaises) throw std::runtime_error("action");
            });
            if (c.bodyRaises) throw std::runtime_error("body");
        } catch (const std::runtime_error& e) {
            reached = e.what();
        }
        EXPECT_EQ(runs, 1) << c.name;
        EXPECT_EQ(reached, c.reaches) << c.name;
    }
}

}  // namespace
