#pragma once

// The position-level commands both strategies share: entry (flipping an
// opposite position first), exit (take profit and stop loss), close, close all
// and cancel. A strategy order is known by the id of its entry.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zorvane/strategy/common/orders.hpp"
#include "zorvane/utils/log_err.hpp"

namespace zorvane::strategy::common {

// Where the backtest and the live strategy run these commands differently.
struct CommandRules {
    // Which pending stop orders an entry's reversal drops.
    enum class ReversalStops : std::uint8_t {
        // Those registered to the open entry.
        OfOpenEntry,
        // All but those whose request names a client order id registered to
        // another strategy order.
        AllButOtherOrders,
    };

    ReversalStops reversal_stops = ReversalStops::OfOpenEntry;
    // Failure text when an order in a state that holds opened trades has none.
    std::string_view opened_trades_empty;
    // Failure text for a partly closed order without closed trades; empty
    // text: such an order counts as nothing closed yet.
    std::string_view closed_trades_empty;
    // Where entry's wrapped failures and close_all's skipped failures are logged.
    std::string_view failure_log_target;
};

inline constexpr CommandRules kBacktestRules{CommandRules::ReversalStops::OfOpenEntry,
                                             "Opened trade must be populated before closing trade", "", kLogTarget};
inline constexpr CommandRules kLiveRules{CommandRules::ReversalStops::AllButOtherOrders, "Opened trades empty",
                                         "Closed trades empty", utils::kLogErrTarget};

Task<Result<OrderResponse>> entry(StatefulStrategy& strategy, OrderParams params,
                                  CommandRules rules = kBacktestRules);
Task<Result<void>> exit(StatefulStrategy& strategy, std::string id, OrderSize size, std::optional<double> tp,
                        std::optional<double> sl, CommandRules rules = kBacktestRules);
Task<Result<void>> close(StatefulStrategy& strategy, std::string id, OrderSize size,
                         CommandRules rules = kBacktestRules);
// Every strategy order whose entry is (partly) filled and not exiting, in pool order.
Task<Result<void>> close_all(StatefulStrategy& strategy, CommandRules rules = kBacktestRules);
Task<Result<OrderResponse>> cancel(StatefulStrategy& strategy, std::string id);

} // namespace zorvane::strategy::common
