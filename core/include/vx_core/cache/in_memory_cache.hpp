#pragma once

// A bounded in-memory cache, sharded so that concurrent callers rarely meet.
// Each shard sits behind its own read-write lock: get takes the read lock and
// only marks the entry as read; insert takes the write lock. A full shard
// evicts with the second-chance rule: entries not read since they were stored
// go first, entries read again get another round. Every entry weighs 1.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vx_core/cache/cache.hpp"

namespace vx_core::cache {

template <typename Key, typename Val>
class InMemoryCache final : public Cache<Key, Val> {
public:
    // The capacity is spread over the shards; the cache never holds more
    // entries than that in total (a capacity of 0 is taken as 1).
    explicit InMemoryCache(std::size_t capacity) {
        capacity = std::max<std::size_t>(capacity, 1);
        // Small caches get few shards, so each shard still holds a useful number of entries.
        const std::size_t shards = std::clamp<std::size_t>(std::bit_floor(std::max<std::size_t>(capacity / 8, 1)),
                                                           1, kMaxShards);
        shards_ = std::vector<Shard>(shards);
        for (std::size_t i = 0; i < shards; ++i)
            shards_[i].capacity = capacity / shards + (i < capacity % shards ? 1 : 0);
        shard_bits_ = static_cast<unsigned>(std::countr_zero(shards));
    }

    std::expected<void, utils::Error> insert(Key key, Val value) const override {
        Shard& shard = shard_for(key);
        std::unique_lock lock(shard.mutex);
        if (auto it = shard.entries.find(key); it != shard.entries.end()) {
            it->second->value = std::move(value);
            return {};
        }
        while (shard.entries.size() >= shard.capacity)
            evict_one(shard);
        shard.order.push_back(key);
        shard.entries.emplace(std::move(key), std::make_unique<Entry>(std::move(value)));
        return {};
    }

    std::expected<std::optional<Val>, utils::Error> get(const Key& key) const override {
        const Shard& shard = shard_for(key);
        std::shared_lock lock(shard.mutex);
        const auto it = shard.entries.find(key);
        if (it == shard.entries.end())
            return std::optional<Val>();
        it->second->referenced.store(true, std::memory_order_relaxed);
        return std::optional<Val>(it->second->value);
    }

    // Entries held right now, over all shards.
    std::size_t entry_count() const {
        std::size_t total = 0;
        for (const Shard& shard : shards_) {
            std::shared_lock lock(shard.mutex);
            total += shard.entries.size();
        }
        return total;
    }

    std::size_t shard_count() const noexcept { return shards_.size(); }

private:
    static constexpr std::size_t kMaxShards = 16;

    struct Entry {
        explicit Entry(Val v) : value(std::move(v)) {}
        Val value;
        std::atomic<bool> referenced{false};
    };

    struct Shard {
        mutable std::shared_mutex mutex;
        std::unordered_map<Key, std::unique_ptr<Entry>> entries;
        std::deque<Key> order; // insertion order, the eviction clock
        std::size_t capacity = 1;
    };

    Shard& shard_for(const Key& key) const {
        if (shards_.size() == 1)
            return shards_[0];
        // The map's buckets use the low bits of the same hash; pick the shard from the high ones.
        const std::uint64_t h = static_cast<std::uint64_t>(std::hash<Key>{}(key)) * 0x9E3779B97F4A7C15ULL;
        return shards_[static_cast<std::size_t>(h >> (64 - shard_bits_))];
    }

    // Called with the shard's write lock held and the shard not empty.
    static void evict_one(Shard& shard) {
        for (;;) {
            Key candidate = std::move(shard.order.front());
            shard.order.pop_front();
            const auto it = shard.entries.find(candidate);
            if (it == shard.entries.end())
                continue;
            if (it->second->referenced.exchange(false, std::memory_order_relaxed)) {
                shard.order.push_back(std::move(candidate));
                continue;
            }
            shard.entries.erase(it);
            return;
        }
    }

    mutable std::vector<Shard> shards_;
    unsigned shard_bits_ = 0;
};

} // namespace vx_core::cache
