#pragma once

// Merging the trades of one strategy order into one: total quantity,
// quantity-weighted average price, the earliest trade's identity.

#include <optional>
#include <vector>

#include "zorvane/error.hpp"
#include "zorvane/trader/trade/closed_trade.hpp"
#include "zorvane/trader/trade/opened_trade.hpp"

namespace zorvane::trader::trade {

// None for an empty list; fails with "Failed condensing opened trades: ..."
// when the sides differ.
Result<std::optional<OpenedTrade>> condense_opened_trades(std::vector<OpenedTrade> trades);

// None for an empty list; fails with "Failed condensing closed trades: ..."
// when side, entry price or entry time differ.
Result<std::optional<ClosedTrade>> condense_closed_trades(std::vector<ClosedTrade> trades);

} // namespace zorvane::trader::trade

namespace zorvane::trader::trade {

// What the books need of condensed opened trades, without copying them: the
// same figures condense_opened_trades gives (same summation order).
struct OpenedSummary {
    double quantity = 0.0;
    double entry_price = 0.0;
    vx_core::utils::time::UtcDateTime entry_time{}; // the earliest trade's
    vx_core::domain::exchanges::entities::order::OrderSide side =
        vx_core::domain::exchanges::entities::order::OrderSide::Buy;
};

Result<std::optional<OpenedSummary>> summarize_opened_trades(const std::vector<OpenedTrade>& trades);

// The total closed quantity, as condense_closed_trades sums it; fails as it does.
Result<std::optional<double>> closed_quantity(const std::vector<ClosedTrade>& trades);

} // namespace zorvane::trader::trade
