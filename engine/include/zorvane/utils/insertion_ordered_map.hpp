#pragma once

// A map that iterates in insertion order. The trader's books (order pool,
// order register) are walked when orders execute, when positions are summed
// and when finished orders are withdrawn; walking them in the order the orders
// arrived keeps every run of the same inputs identical, which a hash map's
// bucket order would not.
//
// Lookups go through a hash index; erasing is linear in the size, which suits
// books of a few hundred live entries at most. Assigning to an existing key
// keeps its place. With a transparent hash and equality, lookups take any key
// form those accept (an order id's text, without a copy into a key).

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zorvane::utils {

template <typename K, typename V, typename Hash = std::hash<K>, typename Equal = std::equal_to<K>>
class InsertionOrderedMap {
    static constexpr bool kTransparent =
        requires { typename Hash::is_transparent; } && requires { typename Equal::is_transparent; };

    template <typename Self, typename Q>
    static auto find_in(Self& self, const Q& key) noexcept -> decltype(&self.entries_[0].second) {
        const auto it = self.index_.find(key);
        return it == self.index_.end() ? nullptr : &self.entries_[it->second].second;
    }

public:
    using value_type = std::pair<K, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    InsertionOrderedMap() = default;

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }

    iterator begin() noexcept { return entries_.begin(); }
    iterator end() noexcept { return entries_.end(); }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }

    V* find(const K& key) noexcept { return find_in(*this, key); }
    const V* find(const K& key) const noexcept { return find_in(*this, key); }
    bool contains(const K& key) const noexcept { return index_.contains(key); }
    template <typename Q>
        requires kTransparent && (!std::same_as<Q, K>)
    V* find(const Q& key) noexcept {
        return find_in(*this, key);
    }
    template <typename Q>
        requires kTransparent && (!std::same_as<Q, K>)
    const V* find(const Q& key) const noexcept {
        return find_in(*this, key);
    }
    template <typename Q>
        requires kTransparent && (!std::same_as<Q, K>)
    bool contains(const Q& key) const noexcept {
        return index_.contains(key);
    }

    // Inserts at the end, or replaces the value in place when the key exists.
    V& insert_or_assign(K key, V value) {
        if (V* existing = find(key)) {
            *existing = std::move(value);
            return *existing;
        }
        index_.emplace(key, entries_.size());
        entries_.emplace_back(std::move(key), std::move(value));
        return entries_.back().second;
    }

    bool erase(const K& key) {
        const auto it = index_.find(key);
        if (it == index_.end())
            return false;
        const std::size_t position = it->second;
        index_.erase(it);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
        for (auto& [_, slot] : index_)
            if (slot > position)
                --slot;
        return true;
    }

    // Removes every entry the predicate (key, value) holds for; returns how many.
    template <typename Pred>
    std::size_t erase_if(Pred pred) {
        const auto first = std::remove_if(entries_.begin(), entries_.end(),
                                          [&](const value_type& entry) { return pred(entry.first, entry.second); });
        const std::size_t removed = static_cast<std::size_t>(entries_.end() - first);
        if (removed == 0)
            return 0;
        entries_.erase(first, entries_.end());
        reindex();
        return removed;
    }

    void clear() noexcept {
        entries_.clear();
        index_.clear();
    }

    // Equal when both hold the same entries in the same order.
    friend bool operator==(const InsertionOrderedMap& a, const InsertionOrderedMap& b) {
        return a.entries_ == b.entries_;
    }

private:
    void reindex() {
        index_.clear();
        for (std::size_t i = 0; i < entries_.size(); ++i)
            index_.emplace(entries_[i].first, i);
    }

    std::vector<value_type> entries_;
    std::unordered_map<K, std::size_t, Hash, Equal> index_;
};

} // namespace zorvane::utils
