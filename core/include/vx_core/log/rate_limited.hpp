#pragma once

// A log record that a peer can make us repeat without end (an unrecognised
// message, a bad bar): the first is written, later ones are counted and one
// is written again only when `every` has passed since the last one written,
// saying how many were left out meanwhile. Safe to share between threads.
//
//   vx_core::log::RateLimited unknown(Level::Warn, kTarget);
//   unknown.log([&] { return fmt::format("Received unrecognized message: {}", text); });
//   ...
//   unknown.flush("unrecognized messages");   // the count still held back, if any

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "vx_core/log/log.hpp"

namespace vx_core::log {

class RateLimited {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::seconds kDefaultEvery{5};

    RateLimited(Level level, std::string_view target, Clock::duration every = kDefaultEvery)
        : level_(level), target_(target), every_(every) {}

    RateLimited(const RateLimited&) = delete;
    RateLimited& operator=(const RateLimited&) = delete;

    // Writes the text `make()` gives, or counts it. `make` is called only for
    // a record that is written. Returns whether it was written.
    template <typename Make>
    bool log(Make&& make, Clock::time_point now = Clock::now()) {
        if (runtime::rehearsing()) // nor counted: what a rehearsal meets did not happen
            return false;
        std::uint64_t left_out = 0;
        {
            std::lock_guard lock(mutex_);
            if (written_any_ && now - last_written_ < every_) {
                ++left_out_;
                return false;
            }
            written_any_ = true;
            last_written_ = now;
            left_out = left_out_;
            left_out_ = 0;
        }
        if (!enabled(level_, target_))
            return true;
        std::string text = make();
        if (left_out != 0)
            text += suffix(left_out);
        detail::emit(level_, target_, nullptr, 0, text);
        return true;
    }

    // Writes "{what}: {n} more left out" for the records held back since the
    // last one written, if any, and starts afresh.
    void flush(std::string_view what);

    // Records counted and not written since the last written one.
    std::uint64_t left_out() const;

private:
    static std::string suffix(std::uint64_t left_out);

    Level level_;
    std::string_view target_;
    Clock::duration every_;
    mutable std::mutex mutex_;
    bool written_any_ = false;
    Clock::time_point last_written_{};
    std::uint64_t left_out_ = 0;
};

} // namespace vx_core::log
