#pragma once

// The listens of one source of engine data (a subscription's channel) that
// may complete at once from what is already buffered, on the caller's thread,
// without a task or a loop turn. A listen takes a buffered item itself only
// while no earlier listen of the source is still on its way through the
// engine, so the items still go to the listens in the order they were made;
// and only kStreak listens in a row do so, so that a reader that stays behind
// its stream still lets its event loop run other tasks.

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace zorvane::python {

class BufferedListens {
public:
    // Listens in a row that may complete at once.
    static constexpr std::uint32_t kStreak = 512;

    // A listen on its way through the engine, until its work is destroyed
    // (after it took its item, or gave up).
    class Hold {
    public:
        explicit Hold(std::shared_ptr<std::atomic<std::uint32_t>> in_flight) : in_flight_(std::move(in_flight)) {
            in_flight_->fetch_add(1, std::memory_order_relaxed);
        }
        Hold(Hold&&) noexcept = default;
        Hold& operator=(Hold&&) = delete;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() {
            if (in_flight_)
                in_flight_->fetch_sub(1, std::memory_order_release);
        }

    private:
        std::shared_ptr<std::atomic<std::uint32_t>> in_flight_;
    };

    // Lock held, as for the two below. Whether this listen may take a
    // buffered item now.
    bool may_take() const noexcept {
        return streak_ < kStreak && in_flight_->load(std::memory_order_acquire) == 0;
    }
    // The listen took its item at once.
    void took() noexcept { ++streak_; }
    // The listen goes through the engine (and its caller through a loop turn).
    Hold through_engine() {
        streak_ = 0;
        return Hold(in_flight_);
    }

private:
    std::shared_ptr<std::atomic<std::uint32_t>> in_flight_ = std::make_shared<std::atomic<std::uint32_t>>(0);
    std::uint32_t streak_ = 0; // touched with the interpreter lock held only
};

} // namespace zorvane::python
