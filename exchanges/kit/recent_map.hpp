#pragma once

// A map that keeps only the keys inserted last: past its capacity, a new key
// drops the oldest. For what a stream remembers per order (a triggered
// stop's link, an order's commissions so far), which must not grow with
// every order an account ever placed.

#include <algorithm>
#include <cstddef>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vx_exchanges::kit {

template <typename K, typename V, std::size_t Capacity>
class RecentMap {
public:
    static constexpr std::size_t kCapacity = Capacity;

    // The value under `key`, made when absent (which may drop the oldest key).
    V& operator[](const K& key) {
        return make(key, [](const K&, V&&) {});
    }

    // The same, handing each value it drops to `dropped(key, value)` first:
    // for what must not go unseen.
    template <typename Dropped>
    V& make(const K& key, Dropped&& dropped) {
        if (!items_.contains(key)) {
            order_.push_back(key);
            while (order_.size() > Capacity) {
                const K oldest = order_.front();
                order_.pop_front();
                if (auto found = items_.find(oldest); found != items_.end()) {
                    V value = std::move(found->second);
                    items_.erase(found);
                    dropped(oldest, std::move(value));
                }
            }
        }
        return items_[key];
    }

    V* find(const K& key) {
        const auto found = items_.find(key);
        return found == items_.end() ? nullptr : &found->second;
    }

    bool contains(const K& key) const { return items_.contains(key); }

    void erase(const K& key) {
        if (items_.erase(key) != 0)
            std::erase(order_, key);
    }

    std::size_t size() const noexcept { return items_.size(); }

    // The keys, oldest first (a copy: the map may change while they are gone through).
    std::vector<K> keys() const { return {order_.begin(), order_.end()}; }

private:
    std::unordered_map<K, V> items_;
    std::deque<K> order_; // oldest first
};

} // namespace vx_exchanges::kit
