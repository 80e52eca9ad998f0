#pragma once

// The position-level commands both strategies share: entry (flipping an
// opposite position first), exit (take profit and stop loss), close, close all
// and cancel. A strategy order is known by the id of its entry.

#include <optional>
#include <string>

#include "zorvane/strategy/common/orders.hpp"

namespace zorvane::strategy::common {

Task<Result<OrderResponse>> entry(StatefulStrategy& strategy, OrderParams params);
Task<Result<void>> exit(StatefulStrategy& strategy, std::string id, OrderSize size, std::optional<double> tp,
                        std::optional<double> sl);
Task<Result<void>> close(StatefulStrategy& strategy, std::string id, OrderSize size);
// Every strategy order whose entry is (partly) filled and not exiting, in pool order.
Task<Result<void>> close_all(StatefulStrategy& strategy);
Task<Result<OrderResponse>> cancel(StatefulStrategy& strategy, std::string id);

} // namespace zorvane::strategy::common
