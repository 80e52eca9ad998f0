#pragma once

// A map that keeps only the keys inserted last: past its capacity, a new key
// drops the oldest. For what a stream remembers per order (a triggered
// stop's link, an order's commissions so far), which must not grow with
// every order an account ever placed.

#include <algorithm>
#include <cstddef>
#include <deque>
#include <unordered_map>

namespace vx_exchanges::kit {

template <typename K, typename V, std::size_t Capacity>
class RecentMap {
public:
    static constexpr std::size_t kCapacity = Capacity;

    // The value under `key`, made when absent (which may drop the oldest key).
    V& operator[](const K& key) {
        if (!items_.contains(key)) {
            order_.push_back(key);
            while (order_.size() > Capacity) {
                items_.erase(order_.front());
                order_.pop_front();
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

private:
    std::unordered_map<K, V> items_;
    std::deque<K> order_; // oldest first
};

} // namespace vx_exchanges::kit
