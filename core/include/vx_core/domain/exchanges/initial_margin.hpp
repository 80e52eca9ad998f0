#pragma once

namespace vx_core::domain::exchanges {

// quantity x price / leverage, for venues whose positions report no initial
// margin; callers pass leverage 1 when the venue reports none.
constexpr double calculate_initial_margin(double quantity, double price, double leverage) noexcept {
    return (quantity * price) / leverage;
}

} // namespace vx_core::domain::exchanges
