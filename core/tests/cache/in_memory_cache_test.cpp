#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "vx_core/cache/in_memory_cache.hpp"

namespace {

using vx_core::cache::Cache;
using vx_core::cache::InMemoryCache;
using vx_core::cache::SharedCache;

std::optional<std::string> get(const Cache<std::string, std::string>& cache, const std::string& key) {
    const auto value = cache.get(key);
    EXPECT_TRUE(value.has_value());
    return *value;
}

TEST(InMemoryCache, GetInsertReplace) {
    const SharedCache cache = std::make_shared<InMemoryCache<std::string, std::string>>(1000);
    EXPECT_EQ(get(*cache, "https://api.bybit.com_symbol_info"), std::nullopt);
    ASSERT_TRUE(cache->insert("https://api.bybit.com_symbol_info", "{}"));
    EXPECT_EQ(get(*cache, "https://api.bybit.com_symbol_info"), "{}");
    ASSERT_TRUE(cache->insert("https://api.bybit.com_symbol_info", R"({"BTCUSDT":{}})"));
    EXPECT_EQ(get(*cache, "https://api.bybit.com_symbol_info"), R"({"BTCUSDT":{}})");
    EXPECT_EQ(get(*cache, "https://api-testnet.bybit.com_symbol_info"), std::nullopt);
}

TEST(InMemoryCache, StaysWithinCapacity) {
    for (const std::size_t capacity : {1u, 7u, 100u, 1000u}) {
        SCOPED_TRACE(capacity);
        InMemoryCache<std::string, std::string> cache(capacity);
        for (std::size_t i = 0; i < capacity * 10; ++i) {
            const std::string key = "key-" + std::to_string(i);
            ASSERT_TRUE(cache.insert(key, std::to_string(i)));
            EXPECT_EQ(get(cache, key), std::to_string(i)); // the key just inserted is present
        }
        EXPECT_LE(cache.entry_count(), capacity);
        EXPECT_GE(cache.entry_count(), capacity / 2);
    }
}

TEST(InMemoryCache, EntriesReadAgainOutliveUnreadOnes) {
    InMemoryCache<std::string, std::string> cache(1); // one shard, one slot: eviction order is visible
    ASSERT_EQ(cache.shard_count(), 1u);
    InMemoryCache<std::string, std::string> small(4);
    ASSERT_EQ(small.shard_count(), 1u);
    for (const char* key : {"a", "b", "c", "d"})
        ASSERT_TRUE(small.insert(key, key));
    EXPECT_EQ(get(small, "a"), "a"); // read: kept for another round
    ASSERT_TRUE(small.insert("e", "e"));
    EXPECT_EQ(get(small, "a"), "a");
    EXPECT_EQ(get(small, "b"), std::nullopt); // the oldest unread entry went first
    EXPECT_EQ(get(small, "e"), "e");
}

TEST(InMemoryCache, ConcurrentReadersAndWriters) {
    auto cache = std::make_shared<InMemoryCache<std::string, std::string>>(64);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([cache, t, &mismatches] {
            for (int i = 0; i < 5000; ++i) {
                const std::string key = "k" + std::to_string((i * 7 + t) % 200);
                if (i % 3 == 0) {
                    (void)cache->insert(key, "v" + key);
                } else if (const auto value = cache->get(key); value && *value && **value != "v" + key) {
                    ++mismatches;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_LE(cache->entry_count(), 64u);
}

} // namespace
