#pragma once

// The checks both traders run before an order goes out, with their texts.

#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/utils/float_text.hpp"
#include "zorvane/error.hpp"
#include "zorvane/trader/trader_state.hpp"

namespace zorvane::trader::common {

// The last equity and the last available balance.
inline Result<std::pair<double, double>> equity_and_available(const TraderState& state) {
    if (state.equities.empty())
        return fail("No last equity found, maybe `place_order` was called before `init`?");
    if (state.available_balances.empty())
        return fail("No last available_balance found, maybe `place_order` was called before `init`?");
    return std::pair(state.equities.back().value, state.available_balances.back().value);
}

// A new entry must be covered by the equity, margin and fee together (the
// text names the margin alone).
inline Result<void> check_margin(std::string_view log_target, double margin, double fee, double equity) {
    if (margin + fee <= equity)
        return {};
    using vx_core::utils::display_float;
    VX_ERROR(log_target, "[FAILED_PLACE_ORDER] Not enough equity, margin for order is {} but only have {}",
             display_float(margin), display_float(equity));
    return fail(fmt::format("Not enough equity, margin for order is {} but only have {}", display_float(margin),
                            display_float(equity)));
}

inline std::unexpected<Error> pyramid_refusal(const std::string& id,
                                              vx_core::domain::exchanges::entities::order::OrderSide entry_side) {
    return fail(fmt::format("Corresponding '{}' order of '{}' has not been filled or currently executing, cannot "
                            "pyramid another entry order",
                            id, vx_core::domain::exchanges::entities::order::debug_string(entry_side)));
}

} // namespace zorvane::trader::common
