/*
 * Tests the cache base class and its registry without a database, using caches of plain integers.
 * A cache loads from its own list of values, and caches and registry write to one shared log, so a
 * test can compare the exact order of status, load and after-load calls. The log is global and has
 * to be cleared before the calls that are to be compared.
 */
#include "data/ZelOrvaPersistent.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <stdexcept>

namespace {

QStringList g_log;

// A cache of integers; Load appends its configured values.
class TIntCache : public TZelOrvaPersistent
{
public:
    using TZelOrvaPersistent::TZelOrvaPersistent;
    // The items must be freed here: once the base destructor runs, a virtual call no longer
    // reaches this class's FreeItem.
    ~TIntCache() override { Clear(); }
    // NewItem and FreeItem are a pair: each item is an int on the heap, held by the base class as
    // an untyped pointer.
    void NewItem(void *&item) override { item = new int(0); }
    void FreeItem(void *&item) override
    {
        delete static_cast<int *>(item);
        item = nullptr;
        ++freed;
    }
    // Both ints exist already, so the value is copied and not the pointer. Copying the pointer
    // would leave two caches freeing one int.
    void CopyItem(void *&dest, void *const &source) override { *static_cast<int *>(dest) = *static_cast<int *>(source); }
    void Load() override
    {
        // The entry is written before anything is read, so a load that fails later still shows in
        // the log.
        g_log << QStringLiteral("load ") + GetCaption();
        for (int v : values)
            *static_cast<int *>(AddItem()) = v;
        // The exception comes after the values were added, which leaves a filled cache behind a
        // failed load.
        if (fail)
            throw std::runtime_error("broken cache");
    }
    QString GetCaption() const override { return caption; }
    // The copy gets the class and the caption. The items are not copied here but reach it through
    // CopyItem, and values and fail keep their defaults.
    TZelOrvaPersistent *CreateSame(QObject *owner) const override
    {
        auto *copy = new TIntCache(owner);
        copy->caption = caption;
        return copy;
    }
    int Value(int index) const { return *static_cast<int *>(GetItem(index)); }

    QString caption = QStringLiteral("ints");
    QList<int> values;
    bool fail = false;
    inline static int freed = 0;
};

// Differs from its base in the class it creates. Without its own CreateSame, Assign would turn it
// into a TIntCache.
class TOtherCache : public TIntCache
{
public:
    using TIntCache::TIntCache;
    TZelOrvaPersistent *CreateSame(QObject *owner) const override { return new TOtherCache(owner); }
};

class TRecordingRegistry : public TZelOrvaBase
{
public:
    void ShowLoadStatus(TZelOrvaPersistent *cache) override { g_log << QStringLiteral("status ") + cache->GetCaption(); }
    void AfterLoad() override { g_log << QStringLiteral("after"); }
};

} // namespace

TEST(ZelOrvaBase, FindByClassGivesTheFirstRegisteredOrNull)
{
    TZelOrvaBase registry;
    EXPECT_EQ(registry.FindByClass<TIntCache>(), nullptr);
    auto *first = registry.RegisterClass<TIntCache>();
    auto *other = registry.RegisterClass<TOtherCache>();
    auto *second = registry.RegisterClass<TIntCache>();
    EXPECT_EQ(registry.FindByClass<TIntCache>(), first);
    EXPECT_EQ(registry.FindByClass<TOtherCache>(), other);
    // A base class matches too, so asking for the common base gives the first cache of the
    // registry.
    EXPECT_EQ(registry.FindByClass<TZelOrvaPersistent>(), first);
    EXPECT_EQ(registry.CacheCount(), 3);
    EXPECT_EQ(registry.GetCache(2), second);
    // Indexes outside 0 to 2 give null here, whereas GetItem of a cache throws.
    EXPECT_EQ(registry.GetCache(-1), nullptr);
    EXPECT_EQ(registry.GetCache(3), nullptr);
}

TEST(ZelOrvaBase, LoadAllReloadsInOrderWithStatusThenAfterLoad)
{
    TRecordingRegistry registry;
    auto *a = registry.RegisterClass<TIntCache>();
    a->caption = QStringLiteral("A");
    a->values = {1, 2};
    auto *b = registry.RegisterClass<TIntCache>();
    b->caption = QStringLiteral("B");
    b->values = {3};
    g_log.clear();
    registry.LoadAll();
    registry.LoadAll(); // a reload starts from empty
    EXPECT_EQ(g_log, (QStringList{QStringLiteral("status A"), QStringLiteral("load A"), QStringLiteral("status B"),
                                  QStringLiteral("load B"), QStringLiteral("after"), QStringLiteral("status A"),
                                  QStringLiteral("load A"), QStringLiteral("status B"), QStringLiteral("load B"),
                                  QStringLiteral("after")}));
    // Two loads of {1, 2} leave two items and not four, because the second load clears the cache
    // first.
    EXPECT_EQ(a->Count(), 2);
    EXPECT_EQ(b->Value(0), 3);
}

TEST(ZelOrvaBase, AFailingCacheStopsTheLoadingThereAndKeepsWhatItRead)
{
    TRecordingRegistry registry;
    auto *a = registry.RegisterClass<TIntCache>();
    a->caption = QStringLiteral("A");
    a->values = {7};
    a->fail = true;
    auto *b = registry.RegisterClass<TIntCache>();
    b->caption = QStringLiteral("B");
    b->values = {3};
    g_log.clear();
    EXPECT_THROW(registry.LoadAll(), std::runtime_error);
    // Neither cache B nor AfterLoad is reached: the exception leaves LoadAll at cache A.
    EXPECT_EQ(g_log, (QStringList{QStringLiteral("status A"), QStringLiteral("load A")}));
    // The 7 was added before the exception and stays, as nothing is rolled back.
    EXPECT_EQ(a->Count(), 1);
    EXPECT_EQ(b->Count(), 0);
}

TEST(ZelOrvaBase, FreeingACacheTakesItOutOfItsRegistry)
{
    TRecordingRegistry registry;
    auto *a = registry.RegisterClass<TIntCache>();
    auto *b = registry.RegisterClass<TIntCache>();
    b->caption = QStringLiteral("B");
    // A cache can be deleted directly, and the registry has to drop it at that moment. LoadAll
    // would otherwise call through a freed pointer.
    delete a;
    EXPECT_EQ(registry.CacheCount(), 1);
    g_log.clear();
    registry.LoadAll();
    EXPECT_EQ(g_log, (QStringList{QStringLiteral("status B"), QStringLiteral("load B"), QStringLiteral("after")}));
}

TEST(ZelOrvaPersistent, ItemsRangeRulesAndReloadWithoutARegistry)
{
    TIntCache cache(nullptr);
    cache.values = {4, 5, 6};
    g_log.clear();
    cache.Reload();
    EXPECT_EQ(g_log, QStringList{QStringLiteral("load ints")}); // no status without a registry
    EXPECT_EQ(cache.Count(), 3);
    EXPECT_THROW(cache.GetItem(3), std::out_of_range);
    // The counter is shared by all caches of this class, so it is set to zero right before the
    // deletions it has to count.
    TIntCache::freed = 0;
    // DeleteItem ignores -1 and 3, the indexes just outside the range, unlike GetItem, which
    // throws for 3.
    cache.DeleteItem(-1);
    cache.DeleteItem(3);
    EXPECT_EQ(cache.Count(), 3);
    cache.DeleteItem(1);
    // The items were 4, 5, 6. With index 1 gone, the 6 moves down to its place.
    EXPECT_EQ(cache.Value(1), 6);
    cache.Clear();
    // DeleteItem(1) freed one item and Clear the other two. The two ignored calls freed nothing.
    EXPECT_EQ(TIntCache::freed, 3);
    EXPECT_EQ(cache.Count(), 0);
}

TEST(ZelOrvaBase, AssignCopiesClassesOrderAndItems)
{
    TZelOrvaBase source;
    auto *a = source.RegisterClass<TOtherCache>();
    a->values = {1, 2};
    a->caption = QStringLiteral("A");
    auto *b = source.RegisterClass<TIntCache>();
    b->values = {9};
    source.LoadAll();
    TZelOrvaBase target;
    // The target has a cache of its own beforehand. Assign replaces it, which gives 2 caches below
    // and not 3.
    target.RegisterClass<TIntCache>();
    target.Assign(source);
    ASSERT_EQ(target.CacheCount(), 2);
    auto *copyA = dynamic_cast<TOtherCache *>(target.GetCache(0));
    ASSERT_NE(copyA, nullptr);
    EXPECT_EQ(copyA->GetOwner(), &target);
    EXPECT_EQ(copyA->Count(), 2);
    EXPECT_EQ(copyA->Value(1), 2);
    EXPECT_EQ(static_cast<TIntCache *>(target.GetCache(1))->Value(0), 9);
    // The two classes are checked in both directions, so a copy that made each cache a TOtherCache
    // fails too.
    EXPECT_EQ(dynamic_cast<TOtherCache *>(target.GetCache(1)), nullptr);
}
