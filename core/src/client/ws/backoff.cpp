#include "vx_core/client/ws/detail/backoff.hpp"

#include <algorithm>
#include <utility>

namespace vx_core::client::ws::detail {

namespace {

// Where doubling starts when the schedule is empty.
constexpr std::chrono::milliseconds kFirstDoublingWait{100};

} // namespace

Backoff::Backoff(std::vector<std::chrono::milliseconds> schedule, std::chrono::milliseconds cap, std::uint64_t seed)
    : schedule_(std::move(schedule)),
      cap_(std::max(cap, std::chrono::milliseconds(1))),
      ceiling_(schedule_.empty() ? kFirstDoublingWait : std::max(schedule_.back(), std::chrono::milliseconds(1))),
      random_(seed) {}

std::chrono::milliseconds Backoff::next() {
    if (position_ < schedule_.size())
        return schedule_[position_++];
    ceiling_ = std::min(cap_, ceiling_ * 2);
    const auto high = ceiling_.count();
    std::uniform_int_distribution<std::chrono::milliseconds::rep> draw(high / 2, high);
    return std::chrono::milliseconds(draw(random_));
}

} // namespace vx_core::client::ws::detail
