/*
 * Checks that RoundHalfEven sends ties to the even neighbour on both sides of zero: 1.5 and 2.5
 * both give 2.
 */
#include "foundation/ZelMath.h"

#include <gtest/gtest.h>

TEST(ZelMath, RoundHalfEvenTable)
{
    struct Case
    {
        double value;
        int expected;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
                 {2.4999, 2}, {2.5001, 3}, {5.18, 5}, {-7.6, -8}};
    for (const Case &c : cases)
        EXPECT_EQ(RoundHalfEven(c.value), c.expected) << c.value;
}
