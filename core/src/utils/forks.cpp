#include "vx_core/utils/forks.hpp"

#include <pthread.h>

#include <atomic>

namespace vx_core::utils {

namespace {
std::atomic<std::uint64_t> g_forks{0};
} // namespace

std::uint64_t fork_generation() noexcept {
    // Registered before anything is drawn; the handler only bumps a counter,
    // which is all a forked child may safely do.
    static const bool registered = [] {
        return ::pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1, std::memory_order_relaxed); }) == 0;
    }();
    (void)registered;
    return g_forks.load(std::memory_order_relaxed);
}

} // namespace vx_core::utils
