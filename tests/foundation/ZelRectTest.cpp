/*
 * Checks that a rectangle from 10 to 110 is 100 wide, while the QRect made from it ends at 109,
 * its last pixel.
 */
#include "foundation/ZelRect.h"

#include <gtest/gtest.h>

TEST(ZelRect, RightAndBottomAreExclusive)
{
    const TZelRect r{10, 20, 110, 70};
    EXPECT_EQ(r.Width(), 100);
    EXPECT_EQ(r.Height(), 50);
    const QRect q = r.ToQRect();
    EXPECT_EQ(q.width(), 100);
    EXPECT_EQ(q.right(), 109);
    EXPECT_EQ(q.bottom(), 69);
    EXPECT_EQ(TZelRect::FromQRect(q), r);
    EXPECT_TRUE((TZelRect{5, 5, 5, 9}).IsEmpty());
    TZelRect moved = r;
    moved.Offset(-10, 5);
    EXPECT_EQ(moved, (TZelRect{0, 25, 100, 75}));
}
