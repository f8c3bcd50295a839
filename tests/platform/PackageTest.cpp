#include <gtest/gtest.h>

#include <algorithm>

#include "package/Package.h"
#include "platform/gui/GuiUnits.h"

namespace {

TEST(Package, UnitsRanOnceInPackageOrder) {
    std::vector<std::string> ran = InitializedUnits();
    ASSERT_FALSE(ran.empty());
    // The platform's units come first (the run time, then the graphic platform), then the
    // library's in the package order.
    size_t first = 0;
    for (TUnitTable t : {PlatformUnits(), GuiPlatformUnits()})
        for (size_t k = 0; k < t.Count; ++k, ++first) {
            ASSERT_LT(first, ran.size());
            EXPECT_EQ(ran[first], t.Units[k].Name);
        }
    EXPECT_EQ(ran.front(), "System");
    const auto& order = PackageUnitOrder();
    size_t last = 0;
    for (size_t i = first; i < ran.size(); ++i) {
        auto it = std::find(order.begin(), order.end(), ran[i]);
        ASSERT_NE(it, order.end()) << ran[i];
        size_t pos = size_t(it - order.begin());
        if (i > first) {
            EXPECT_GT(pos, last) << ran[i] << " ran out of order";
        }
        last = pos;
    }
    Initialize();  // a second call does nothing
    EXPECT_EQ(InitializedUnits(), ran);
}

}  // namespace
