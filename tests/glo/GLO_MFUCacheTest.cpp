#include "glo/GLO_MFUCache.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Cache = glo::MFUCache_t<int, std::unique_ptr<std::string>>;

std::unique_ptr<std::string> Value(const std::string& text) { return std::make_unique<std::string>(text); }

// Looks the key up and, on a miss, offers it as the caller of a cache does.
bool Use(Cache& cache, int key, std::vector<int>* evicted = nullptr)
{
    if (cache.Find(key) != cache.end())
        return true;
    auto value = Value(std::to_string(key));
    return cache.Insert(key, std::move(value), [&](int victim, std::unique_ptr<std::string>&) {
                    if (evicted != nullptr)
                        evicted->push_back(victim);
                }).second;
}

TEST(MFUCache, EveryLookupCountsHitOrMissAndCountsOutliveEviction)
{
    Cache cache(1);
    EXPECT_EQ(cache.UseCount(7), 0u);
    EXPECT_TRUE(cache.Find(7) == cache.end());
    EXPECT_EQ(cache.UseCount(7), 1u);
    ASSERT_TRUE(cache.Insert(7, Value("seven")).second);
    EXPECT_EQ(*cache.Find(7)->second, "seven");
    EXPECT_EQ(cache.UseCount(7), 2u);

    // 8 (count 1) is below 7's count 2: refused, and the value stays with the caller.
    auto eight = Value("eight");
    EXPECT_TRUE(cache.Find(8) == cache.end());
    const auto refused = cache.Insert(8, std::move(eight));
    EXPECT_FALSE(refused.second);
    EXPECT_TRUE(refused.first == cache.end());
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(*eight, "eight");

    // Seen once more, 8 reaches 7's count and takes its place; 7 keeps its count.
    EXPECT_TRUE(cache.Find(8) == cache.end());
    EXPECT_TRUE(cache.Insert(8, std::move(eight)).second);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.Find(7) == cache.end());
    EXPECT_EQ(cache.UseCount(7), 3u);
}

TEST(MFUCache, AKeyCachedAlreadyIsNotTakenAgain)
{
    Cache cache(2);
    ASSERT_TRUE(cache.Insert(1, Value("one")).second);
    auto other = Value("other");
    const auto again = cache.Insert(1, std::move(other));
    EXPECT_FALSE(again.second);
    EXPECT_EQ(*again.first->second, "one");
    EXPECT_NE(other, nullptr);
}

// A full cache of keys used once: a new key used once is admitted, the victim being the key
// that has had count 1 longest; once every key has count 2, a new one is refused.
TEST(MFUCache, TheVictimIsTheOldestOfTheLowestCount)
{
    Cache cache(60);
    std::vector<int> evicted;
    for (int key = 0; key < 60; ++key)
        ASSERT_TRUE(Use(cache, key, &evicted));
    EXPECT_TRUE(evicted.empty());
    EXPECT_TRUE(Use(cache, 60, &evicted));
    EXPECT_EQ(evicted, std::vector<int>{0});
    EXPECT_TRUE(Use(cache, 61, &evicted));
    EXPECT_EQ(evicted, (std::vector<int>{0, 1}));

    // A hit moves a key to the front of its new count's queue: 2 is now the youngest of count 2.
    Cache counted(3);
    evicted.clear();
    for (int key : {1, 2, 3, 2, 1, 3})
        Use(counted, key, &evicted);
    EXPECT_FALSE(Use(counted, 4, &evicted)); // count 1 against 2
    EXPECT_TRUE(Use(counted, 4, &evicted));  // count 2: takes the oldest of count 2
    EXPECT_EQ(evicted, std::vector<int>{2});
}

TEST(MFUCache, AFailingEvictionLeavesTheCacheAsItWas)
{
    Cache cache(1);
    ASSERT_TRUE(Use(cache, 1));
    EXPECT_TRUE(cache.Find(2) == cache.end());
    auto two = Value("two");
    EXPECT_THROW(cache.Insert(2, std::move(two),
                              [](int, std::unique_ptr<std::string>&) { throw std::runtime_error("write-back"); }),
                 std::runtime_error);
    EXPECT_NE(two, nullptr);
    ASSERT_TRUE(cache.Find(1) != cache.end());
    EXPECT_EQ(cache.size(), 1u);
    // The queues still agree with the counts: 1 (count 2 now) can be evicted later.
    EXPECT_TRUE(cache.Find(2) == cache.end());
    EXPECT_TRUE(cache.Find(2) == cache.end());
    std::vector<int> evicted;
    EXPECT_TRUE(cache.Insert(2, std::move(two), [&](int victim, std::unique_ptr<std::string>&) {
                         evicted.push_back(victim);
                     }).second);
    EXPECT_EQ(evicted, std::vector<int>{1});
}

} // namespace
