#pragma once

// Applying one request to a strategy: the operation the request names, its
// result wrapped in the response of the same name under the request's id.
// The strategy task calls this for every request it takes.

#include "zorvane/strategy/strategy/strategy.hpp"
#include "zorvane/strategy/strategy/strategy_request.hpp"

namespace zorvane::strategy::strategy {

Task<StrategyResponse> answer(StatefulStrategy& strategy, StrategyRequest request);

} // namespace zorvane::strategy::strategy
