#include <gtest/gtest.h>

#include <algorithm>

#include "package/Package.h"

namespace {

TEST(Package, UnitsRanOnceInPackageOrder) {
    std::vector<std::string> ran = InitializedUnits();
    ASSERT_FALSE(ran.empty());
    EXPECT_EQ(ran.front(), "System");  // the platform's units come first
    const auto& order = PackageUnitOrder();
    size_t last = 0;
    for (size_t i = 1; i < ran.size(); ++i) {
        auto it = std::find(order.begin(), order.end(), ran[i]);
        ASSERT_NE(it, order.end()) << ran[i];
        size_t pos = size_t(it - order.begin());
        if (i > 1) {
            EXPECT_GT(pos, last) << ran[i] << " ran out of order";
        }
        last = pos;
    }
    Initialize();  // a second call does nothing
    EXPECT_EQ(InitializedUnits(), ran);
}

}  // namespace
