/*
 * Keeps items in one raw block where the live ones fill size_ consecutive slots from head_,
 * wrapping past the end. Adding constructs an item in the slot after the last live one; removing
 * destroys the one at head_ and advances it, so a slot holds an object only while size_ counts it.
 * There is no locking here: the mpsc channel state guards its ring with the channel mutex.
 */
#pragma once

// FIFO ring buffer over raw storage: no allocation per item, and slots that
// were never used are never touched (a large fixed ring costs address space,
// not memory). Fixed rings assert on overflow; growable rings double.

#include <cassert>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace vx_core::sync::detail {

template <typename T>
class ring {
public:
    ring() = default;

    explicit ring(std::size_t capacity, bool growable = false)
        : data_(capacity > 0 ? std::allocator<T>().allocate(capacity) : nullptr),
          capacity_(capacity), growable_(growable) {}

    ring(ring&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0)),
          head_(std::exchange(other.head_, 0)), size_(std::exchange(other.size_, 0)),
          growable_(other.growable_) {}

    ring& operator=(ring&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            capacity_ = std::exchange(other.capacity_, 0);
            head_ = std::exchange(other.head_, 0);
            size_ = std::exchange(other.size_, 0);
            // Copied, not reset: a growable ring that was moved from is empty but usable, and its
            // next push allocates a new block.
            growable_ = other.growable_;
        }
        return *this;
    }

    ring(const ring&) = delete;
    ring& operator=(const ring&) = delete;

    ~ring() { release(); }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t capacity() const noexcept { return capacity_; }
    bool full() const noexcept { return size_ == capacity_; }

    T& operator[](std::size_t i) noexcept {
        assert(i < size_);
        return data_[wrap(head_ + i)];
    }

    T& front() noexcept { return (*this)[0]; }

    template <typename... Args>
    T& emplace_back(Args&&... args) {
        if (size_ == capacity_) {
            assert(growable_ && "fixed ring overflow");
            grow();
        }
        T* slot = data_ + wrap(head_ + size_);
        ::new (static_cast<void*>(slot)) T(std::forward<Args>(args)...);
        ++size_;
        return *slot;
    }

    void push_back(T&& value) { emplace_back(std::move(value)); }

    T pop_front() {
        assert(size_ > 0);
        T* slot = data_ + head_;
        T value(std::move(*slot));
        std::destroy_at(slot);
        head_ = wrap(head_ + 1);
        --size_;
        return value;
    }

    void drop_front() noexcept {
        assert(size_ > 0);
        std::destroy_at(data_ + head_);
        head_ = wrap(head_ + 1);
        --size_;
    }

    void clear() noexcept {
        while (size_ > 0) {
            drop_front();
        }
        head_ = 0;
    }

private:
    // One subtraction is enough because, in a ring with storage, head_ stays below capacity_ and
    // the offset never exceeds it: with capacity 16, head_ 14 and offset 3, 17 becomes slot 1.
    std::size_t wrap(std::size_t i) const noexcept { return i >= capacity_ ? i - capacity_ : i; }

    // Moves items in queue order, so the new block starts unwrapped: capacity 4 with head_ 3 holds
    // its items in slots 3, 0, 1, 2, and they land in 0 to 3 of a block of 8. References to items
    // are invalid afterwards.
    void grow() {
        const std::size_t new_capacity = capacity_ == 0 ? 16 : capacity_ * 2;
        T* fresh = std::allocator<T>().allocate(new_capacity);
        for (std::size_t i = 0; i < size_; ++i) {
            T* from = data_ + wrap(head_ + i);
            ::new (static_cast<void*>(fresh + i)) T(std::move(*from));
            std::destroy_at(from);
        }
        if (data_ != nullptr) {
            std::allocator<T>().deallocate(data_, capacity_);
        }
        data_ = fresh;
        capacity_ = new_capacity;
        head_ = 0;
    }

    void release() noexcept {
        // Must come before deallocate, which frees memory without running destructors; it also
        // zeroes size_ and head_.
        clear();
        if (data_ != nullptr) {
            std::allocator<T>().deallocate(data_, capacity_);
            data_ = nullptr;
        }
        capacity_ = 0;
    }

    T* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
    bool growable_ = false;
};

} // namespace vx_core::sync::detail
