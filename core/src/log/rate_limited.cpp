/*
 * Reports how many similar log messages were held back, as a suffix for a message or as a closing
 * line from flush.
 */
#include "vx_core/log/rate_limited.hpp"

#include <fmt/format.h>

namespace vx_core::log {

std::string RateLimited::suffix(std::uint64_t left_out) {
    return fmt::format(" ({} more like this left out since the last one written)", left_out);
}

void RateLimited::flush(std::string_view what) {
    std::uint64_t left_out = 0;
    {
        std::lock_guard lock(mutex_);
        left_out = left_out_;
        left_out_ = 0;
        written_any_ = false;
    }
    // Runs after the lock is released; the count is already reset even if the level is disabled.
    if (left_out != 0 && enabled(level_, target_))
        detail::emit(level_, target_, nullptr, 0, fmt::format("{}: {} more left out", what, left_out));
}

std::uint64_t RateLimited::left_out() const {
    std::lock_guard lock(mutex_);
    return left_out_;
}

} // namespace vx_core::log
