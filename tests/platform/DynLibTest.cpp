/*
 * Loads a plugin library, calls one of its exports and frees it, then checks that a missing file,
 * an empty name and a null module are answered with null or false.
 */
#include <gtest/gtest.h>

#include "platform/os/DynLib.h"

namespace {

TEST(DynLib, LoadsCallsAndFrees) {
    HMODULE m = LoadLibrary(ZV_TEST_PLUGIN);
    ASSERT_NE(m, nullptr) << DynLibError();
    // The cast must repeat the export's signature, since GetProcAddress carries no type.
    auto twice = reinterpret_cast<int32_t (*)(int32_t)>(GetProcAddress(m, "zv_test_twice"));
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice(21), 42);
    EXPECT_EQ(GetProcAddress(m, "zv_no_such_export"), nullptr);
    EXPECT_NE(DynLibError(), "");
    EXPECT_TRUE(FreeLibrary(m));
}

TEST(DynLib, FailuresAnswerNil) {
    TTempDir dir;
    EXPECT_EQ(LoadLibrary(dir.File("missing.so").c_str()), nullptr);
    EXPECT_NE(DynLibError(), "");
    EXPECT_EQ(LoadLibrary(""), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "x"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
}

}  // namespace
