#pragma once

// The waits between reconnection attempts of one lost connection: the
// configured schedule first (quick retries for a short blip), then waits that
// double up to a cap, each drawn in [w/2, w] so that many clients that lost
// the same venue do not come back in step. The sequence never ends.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace vx_core::client::ws::detail {

class Backoff {
public:
    Backoff(std::vector<std::chrono::milliseconds> schedule, std::chrono::milliseconds cap, std::uint64_t seed);

    std::chrono::milliseconds next();

private:
    std::vector<std::chrono::milliseconds> schedule_;
    std::size_t position_ = 0;
    std::chrono::milliseconds cap_;
    std::chrono::milliseconds ceiling_; // the un-jittered wait of the doubling phase
    std::mt19937_64 random_;
};

} // namespace vx_core::client::ws::detail
