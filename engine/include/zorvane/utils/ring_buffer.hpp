#pragma once

// The bounded history of the last values (the candles of one interval): a
// ring over storage reserved once, so a push never moves the kept values.
// A capacity of 0 means no bound: every push appends.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "vx_core/utils/debug_text.hpp"

namespace zorvane::utils::ring_buffer {

namespace detail {
inline std::atomic<std::uint64_t> next_serial{1};
} // namespace detail

template <typename T>
class RingBuffer {
public:
    explicit RingBuffer(std::size_t capacity) : capacity_(capacity) { storage_.reserve(capacity); }

    // A copy is another ring: it gets its own serial (see `serial`).
    RingBuffer(const RingBuffer& other)
        : storage_(other.storage_), capacity_(other.capacity_), head_(other.head_), pushed_(other.pushed_) {}
    RingBuffer& operator=(const RingBuffer& other) {
        if (this != &other) {
            storage_ = other.storage_;
            capacity_ = other.capacity_;
            head_ = other.head_;
            pushed_ = other.pushed_;
            serial_ = detail::next_serial.fetch_add(1, std::memory_order_relaxed);
        }
        return *this;
    }
    RingBuffer(RingBuffer&&) noexcept = default;
    RingBuffer& operator=(RingBuffer&&) noexcept = default;

    // Drops the oldest value when the ring is full, then appends.
    void push(T value) {
        ++pushed_;
        if (capacity_ == 0 || storage_.size() < capacity_) {
            storage_.push_back(std::move(value));
            return;
        }
        storage_[head_] = std::move(value);
        head_ = head_ + 1 == capacity_ ? 0 : head_ + 1;
    }

    std::size_t size() const noexcept { return storage_.size(); }
    bool empty() const noexcept { return storage_.empty(); }
    std::size_t capacity() const noexcept { return capacity_; }

    // For readers that follow a ring from call to call (the Python history
    // cache): while `serial` stays the same the ring changed only by
    // `pushed() - earlier pushed()` pushes, so the values new since then are
    // the last that many (at most `size()`).
    std::uint64_t serial() const noexcept { return serial_; }
    std::uint64_t pushed() const noexcept { return pushed_; }

    // i = 0 is the oldest value.
    const T& operator[](std::size_t i) const noexcept { return storage_[physical(i)]; }
    const T& front() const noexcept { return (*this)[0]; }
    const T& back() const noexcept { return (*this)[size() - 1]; }

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        reference operator*() const noexcept { return (*ring_)[index_]; }
        pointer operator->() const noexcept { return &(*ring_)[index_]; }
        reference operator[](difference_type n) const noexcept {
            return (*ring_)[static_cast<std::size_t>(static_cast<difference_type>(index_) + n)];
        }
        const_iterator& operator++() noexcept { ++index_; return *this; }
        const_iterator operator++(int) noexcept { auto old = *this; ++index_; return old; }
        const_iterator& operator--() noexcept { --index_; return *this; }
        const_iterator operator--(int) noexcept { auto old = *this; --index_; return old; }
        const_iterator& operator+=(difference_type n) noexcept {
            index_ = static_cast<std::size_t>(static_cast<difference_type>(index_) + n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) noexcept { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) noexcept { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) noexcept { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) noexcept { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) noexcept {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept { return a.index_ == b.index_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) noexcept { return a.index_ <=> b.index_; }

    private:
        friend class RingBuffer;
        const_iterator(const RingBuffer* ring, std::size_t index) : ring_(ring), index_(index) {}
        const RingBuffer* ring_ = nullptr;
        std::size_t index_ = 0;
    };

    // Oldest first.
    const_iterator begin() const noexcept { return const_iterator(this, 0); }
    const_iterator end() const noexcept { return const_iterator(this, size()); }

    // Takes the values out, oldest first; the ring is left empty.
    std::vector<T> take() {
        std::vector<T> out;
        out.reserve(storage_.size());
        for (std::size_t i = 0; i < storage_.size(); ++i)
            out.push_back(std::move(storage_[physical(i)]));
        storage_.clear();
        head_ = 0;
        serial_ = detail::next_serial.fetch_add(1, std::memory_order_relaxed);
        return out;
    }

    // Copies of the values, oldest first.
    std::vector<T> to_vector() const { return std::vector<T>(begin(), end()); }

private:
    std::size_t physical(std::size_t i) const noexcept {
        const std::size_t p = head_ + i;
        return p < storage_.size() ? p : p - storage_.size();
    }

    std::vector<T> storage_;
    std::size_t capacity_;
    // Position of the oldest value once the ring has wrapped; 0 before.
    std::size_t head_ = 0;
    std::uint64_t pushed_ = 0;
    std::uint64_t serial_ = detail::next_serial.fetch_add(1, std::memory_order_relaxed);
};

// RingBuffer { buffer: [1, 2], capacity: 3 }
template <typename T>
std::string debug_string(const RingBuffer<T>& ring) {
    std::string values = "[";
    bool first = true;
    for (const T& value : ring) {
        if (!first)
            values += ", ";
        first = false;
        values += vx_core::utils::debug_text(value);
    }
    values += "]";
    return fmt::format("RingBuffer {{ buffer: {}, capacity: {} }}", values, ring.capacity());
}

} // namespace zorvane::utils::ring_buffer
