/*
 * Checks that acquirers of one class share an instance that is destroyed with its last release,
 * and that a derived instance serves requests for its base. The counters in TCounted are static,
 * so each test sets them to zero before it acquires anything.
 */
#include "foundation/ZelSingleton.h"

#include <gtest/gtest.h>

namespace {
struct TCounted : TZelSingleton
{
    static inline int constructed = 0;
    static inline int destroyed = 0;
    TCounted() { ++constructed; }
    ~TCounted() override { ++destroyed; }
};

struct TDerived : TCounted
{
};

struct TUnrelated : TZelSingleton
{
};
}

TEST(ZelSingleton, AcquiringTwiceYieldsOneInstanceConstructedOnce)
{
    TCounted::constructed = TCounted::destroyed = 0;
    TCounted *a = ZelSingletonAcquire<TCounted>();
    TCounted *b = ZelSingletonAcquire<TCounted>();
    EXPECT_EQ(a, b);
    EXPECT_EQ(TCounted::constructed, 1);
    ZelSingletonRelease(a);
    EXPECT_EQ(TCounted::destroyed, 0);
    ZelSingletonRelease(b);
    EXPECT_EQ(TCounted::destroyed, 1);
    // The next acquisition starts afresh.
    TZelSingletonRef<TCounted> again;
    EXPECT_EQ(TCounted::constructed, 2);
    ZelSingletonRelease(nullptr);
}

TEST(ZelSingleton, AnInstanceOfADerivedClassAnswersForItsBase)
{
    TCounted::constructed = TCounted::destroyed = 0;
    {
        // The derived object has to come first: the request for TCounted then finds it and
        // constructs nothing, which keeps the count at 1. The counters also cover TDerived, whose
        // constructor runs TCounted's.
        TZelSingletonRef<TDerived> derived;
        TZelSingletonRef<TCounted> base;
        EXPECT_EQ(static_cast<TCounted *>(derived.get()), base.get());
        TZelSingletonRef<TUnrelated> other;
        EXPECT_NE(static_cast<TZelSingleton *>(other.get()), static_cast<TZelSingleton *>(base.get()));
        EXPECT_EQ(TCounted::constructed, 1);
    }
    EXPECT_EQ(TCounted::destroyed, 1);
}
