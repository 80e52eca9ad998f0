#pragma once

// Polls a condition instead of sleeping a fixed time, so a test waits only as
// long as the server or client needs.

#include <chrono>
#include <thread>

namespace vx_core::testing {

// True as soon as predicate() holds; false if it still does not after timeout.
template <class Predicate>
bool wait_until(Predicate&& predicate, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return static_cast<bool>(predicate());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace vx_core::testing
