#pragma once

// The follower operations behind POST and DELETE "/followers", and the
// forwarding of each follower's events.

#include <string>

#include "registry.hpp"
#include "vx_core/sync/broadcast.hpp"
#include "zorvane/server/copy_trade_update.hpp"
#include "zorvane/strategy/live_strategy/live_strategy_params.hpp"

namespace zorvane::server::detail {

inline constexpr std::string_view kCreateTarget = "zorvane::server::routes::follower::create";

struct CreateFollowerRequest {
    std::string secret_id;
    std::string copy_trade_id;
    Params parameters;
};

// Reads the body by the API's rules: every key required, exact types, the
// exchange one of the follower exchange names. The error names the first key
// that fails.
Result<CreateFollowerRequest> parse_create_follower_request(std::string_view body);

// What an operation answers: a status and either plain text or an error
// message sent as {"message": ...}.
struct Answer {
    unsigned status = 200;
    std::string text;
    bool error = false;
};

Task<Answer> create_follower(vx_core::sync::broadcast::Sender<CopyTradeUpdate> copy_trade_update_tx,
                             SharedRegistry registry, strategy::live_strategy::LiveStrategyParams owner_params,
                             User user, CreateFollowerRequest request);

Task<Answer> delete_follower(SharedRegistry registry, User user);

} // namespace zorvane::server::detail
