#pragma once

// Where Asio's coroutine frames, posted functions and cancellation handlers
// get their memory: per-thread lists of freed blocks, one list per 64-byte
// size class up to 4 KiB, so that a freed block is handed out again for the
// next of its size on that thread in a few instructions.
//
// Asio's own per-thread cache keeps a few blocks of each kind, takes the
// first one large enough, and never keeps one over 1,020 bytes; a block it
// cannot serve sends a kept one back to malloc. An order's coroutine frames
// run from a few hundred bytes to 3 KB, and about a third of the blocks on
// its path went to malloc and back that way.
//
// The build includes this header ahead of everything in every translation
// unit (the specialisations below must be seen before Asio's frames are), so
// no source needs to include it for that.

#include <cstddef>

#include <boost/asio/detail/thread_info_base.hpp>

namespace vx_core::runtime::frame_pool {

inline constexpr std::size_t kGrain = 64;
// Larger blocks come from malloc and go back to it each time.
inline constexpr std::size_t kLargest = 4096;
// A thread keeps at most this many freed blocks of each class (a block
// freed beyond that goes back to malloc): at most ~2 MiB a thread, and only
// the classes its own work frees.
inline constexpr std::size_t kKeptPerClass = 16;

// A block of at least `size` bytes aligned to `align`. Throws std::bad_alloc.
void* allocate(std::size_t size, std::size_t align);
// `size` as it was allocated with. Any thread may free a block of another's.
void deallocate(void* pointer, std::size_t size) noexcept;

// False where freed blocks are not kept (under AddressSanitizer, so that it
// sees every block's use after its end).
bool pooling() noexcept;

// The calling thread's counts.
struct Counts {
    std::size_t fresh = 0;  // blocks taken from malloc
    std::size_t reused = 0; // blocks handed out again from the lists
    std::size_t kept = 0;   // bytes of freed blocks held now
};
Counts counts() noexcept;

} // namespace vx_core::runtime::frame_pool

namespace boost::asio::detail {

#define VX_CORE_FRAME_POOL_PURPOSE(Purpose)                                                                        \
    template <>                                                                                                     \
    inline void* thread_info_base::allocate<thread_info_base::Purpose>(Purpose, thread_info_base*, std::size_t size, \
                                                                       std::size_t align) {                         \
        return vx_core::runtime::frame_pool::allocate(size, align);                                                 \
    }                                                                                                               \
    template <>                                                                                                     \
    inline void thread_info_base::deallocate<thread_info_base::Purpose>(Purpose, thread_info_base*, void* pointer,   \
                                                                        std::size_t size) {                         \
        vx_core::runtime::frame_pool::deallocate(pointer, size);                                                    \
    }

VX_CORE_FRAME_POOL_PURPOSE(awaitable_frame_tag)
VX_CORE_FRAME_POOL_PURPOSE(executor_function_tag)
VX_CORE_FRAME_POOL_PURPOSE(cancellation_signal_tag)

#undef VX_CORE_FRAME_POOL_PURPOSE

} // namespace boost::asio::detail
