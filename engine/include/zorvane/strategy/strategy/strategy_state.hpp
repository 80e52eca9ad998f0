#pragma once

#include <string>

#include "zorvane/strategy/order_size.hpp"

namespace zorvane::strategy::strategy {

struct StrategyState {
    OrderSize order_size; // the run's default order size

    friend bool operator==(const StrategyState&, const StrategyState&) = default;
};

std::string debug_string(const StrategyState& state);

} // namespace zorvane::strategy::strategy
