// MulDiv: the product through 64 bits, rounded half away from zero, -1 when it cannot answer.
#include <gtest/gtest.h>

#include "platform/gui/Gdi.h"

namespace {

TEST(MulDivTest, RoundsAndRefuses) {
    struct Row {
        int number, numerator, denominator, result;
    } rows[] = {
        {10, 96, 72, 13},       {8, 96, 72, 11},
        {-10, 96, 72, -13},     {144, -11, 96, -17},
        {3, 1, 2, 2},           {-3, 1, 2, -2},
        {3, -1, -2, 2},         {0, 5, 7, 0},
        {1, 1, 0, -1},          {0x7FFFFFFF, 2, 2, 0x7FFFFFFF},
        {0x7FFFFFFF, 2, 1, -1}, {-0x7FFFFFFF, 3, 2, -1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MulDiv(r.number, r.numerator, r.denominator), r.result)
            << r.number << " * " << r.numerator << " / " << r.denominator;
}

}  // namespace
