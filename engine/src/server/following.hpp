#pragma once

// The following loop: every leader request that moves orders or feeds market
// data is replayed on every follower.

#include "registry.hpp"
#include "vx_core/sync/broadcast.hpp"
#include "zorvane/strategy/strategy/strategy_request.hpp"

namespace zorvane::server::detail {

// The follower's copy of a leader request: exact, or for an inverse follower
// with the side flipped and the limit and stop prices exchanged (entries and
// orders) or take-profit and stop-loss exchanged (exits).
strategy::strategy::StrategyRequest follower_copy(const strategy::strategy::StrategyRequest& request, bool inverse);

// Stop-loss check for an update, then the replay on every follower.
Task<void> process_strategy_request(strategy::strategy::StrategyRequest request, SharedRegistry registry);

// Completes only with "[FOLLOWING_THREAD] The channel for strategy request has
// been closed".
Task<Result<void>> following_loop(vx_core::sync::broadcast::Receiver<strategy::strategy::StrategyRequest> requests,
                                  SharedRegistry registry);

} // namespace zorvane::server::detail
