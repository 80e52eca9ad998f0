#pragma once

// A standard allocator over the per-thread block lists, for containers made
// and freed once per request on a lane (an HTTP message's header fields), so
// that they skip malloc as the coroutine frames around them do.

#include <cstddef>
#include <limits>
#include <new>

#include "vx_core/runtime/frame_pool.hpp"

namespace vx_core::runtime::frame_pool {

template <typename T>
struct Allocator {
    using value_type = T;

    Allocator() noexcept = default;
    template <typename U>
    Allocator(const Allocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(frame_pool::allocate(count * sizeof(T), alignof(T)));
    }
    void deallocate(T* pointer, std::size_t count) noexcept { frame_pool::deallocate(pointer, count * sizeof(T)); }

    template <typename U>
    friend bool operator==(const Allocator&, const Allocator<U>&) noexcept {
        return true;
    }
};

} // namespace vx_core::runtime::frame_pool
