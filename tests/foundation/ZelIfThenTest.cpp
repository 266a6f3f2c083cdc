/*
 * Checks that both helpers return the second argument when the condition holds, otherwise the
 * third.
 */
#include "foundation/ZelIfThen.h"

#include <gtest/gtest.h>

TEST(ZelIfThen, ChoosesByCondition)
{
    int a = 1, b = 2;
    EXPECT_EQ(IfThenStr(true, "yes", "no"), QString("yes"));
    EXPECT_EQ(IfThenStr(false, "yes", "no"), QString("no"));
    EXPECT_EQ(IfThenPtr(true, &a, &b), &a);
    EXPECT_EQ(IfThenPtr(false, &a, &b), &b);
}
