#include "following.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>
#include <fmt/format.h>

#include "vx_core/log/log.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/sync/mpsc.hpp"
#include "zorvane/runtime/request.hpp"
#include "zorvane/strategy/common/orders.hpp"

namespace zorvane::server::detail {

namespace asio = boost::asio;
namespace sync = vx_core::sync;
using strategy::strategy::StrategyRequest;
using vx_core::domain::exchanges::entities::order::Direction;
using vx_core::domain::exchanges::entities::order::OrderSide;

namespace {

constexpr std::string_view kTarget = "zorvane::server";

bool replayed(const StrategyRequest& request) {
    return std::visit(
        [](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            return std::is_same_v<V, StrategyRequest::Update> || std::is_same_v<V, StrategyRequest::Entry> ||
                   std::is_same_v<V, StrategyRequest::Exit> || std::is_same_v<V, StrategyRequest::Order> ||
                   std::is_same_v<V, StrategyRequest::Cancel> || std::is_same_v<V, StrategyRequest::Close> ||
                   std::is_same_v<V, StrategyRequest::CloseAll>;
        },
        request.value);
}

strategy::OrderParams inverse_order(strategy::OrderParams params) {
    const auto leader_side = params.side;
    params.side = strategy::common::inverse_order_side(params.side);
    const auto limit = params.limit;
    const auto stop = params.stop;
    if (limit && !stop) {
        params.limit.reset();
        params.stop = strategy::StopParams{*limit, leader_side == OrderSide::Buy ? Direction::Up : Direction::Down};
    } else if (!limit && stop) {
        params.limit = stop->trigger_price;
        params.stop.reset();
    } else if (limit && stop) {
        params.limit = stop->trigger_price;
        params.stop = strategy::StopParams{*limit, vx_core::domain::exchanges::entities::order::opposite(stop->trigger_direction)};
    }
    return params;
}

std::string plain_number(double value) { return fmt::format("{}", value); }

// Followers whose drawdown reached their stop loss leave the registry; their
// orders and positions stay on the exchange.
Task<void> stop_losses(const SharedRegistry& registry) {
    std::vector<Follower> removed;
    {
        auto guard = co_await registry->lock.lock();
        for (auto entry = registry->followers.begin(); entry != registry->followers.end();) {
            const double current = drawdown(entry->second);
            const double limit = entry->second.params.copy_stop_loss;
            if (current >= limit) {
                VX_INFO(kTarget, "[FOLLOWING_THREAD] Stopped follower {} due to drawdown({}) hitting stop loss({})",
                        debug_string(entry->second.user), plain_number(current), plain_number(limit));
                removed.push_back(std::move(entry->second));
                entry = registry->followers.erase(entry);
            } else {
                ++entry;
            }
        }
    }
}

// Holds the lock's guard, the registry and its completion sender until the
// follower has answered.
Task<void> replay_one(Follower* follower, StrategyRequest copy, std::shared_ptr<AsyncLock::Guard> /*guard*/,
                      SharedRegistry /*registry*/, sync::mpsc::UnboundedSender<std::monostate> /*done*/) {
    VX_INFO(kTarget, "[COPY_TRADE {}] Processing strategy request", log_name(follower->copy_trade_id, follower->user));
    auto response = co_await runtime::handle_strategy_request(std::move(copy), *follower->strategy);
    VX_INFO(kTarget, "[COPY_TRADE {}] Completed strategy request: {}", log_name(follower->copy_trade_id, follower->user),
            strategy::strategy::debug_string(response));
}

} // namespace

StrategyRequest follower_copy(const StrategyRequest& request, bool inverse) {
    StrategyRequest copy = request;
    if (!inverse)
        return copy;
    if (auto* entry = std::get_if<StrategyRequest::Entry>(&copy.value))
        entry->params = inverse_order(std::move(entry->params));
    else if (auto* order = std::get_if<StrategyRequest::Order>(&copy.value))
        order->params = inverse_order(std::move(order->params));
    else if (auto* exit = std::get_if<StrategyRequest::Exit>(&copy.value))
        std::swap(exit->tp, exit->sl);
    return copy;
}

Task<void> process_strategy_request(StrategyRequest request, SharedRegistry registry) {
    if (!replayed(request))
        co_return;
    if (std::holds_alternative<StrategyRequest::Update>(request.value))
        co_await stop_losses(registry);

    // The lock is held until every follower has finished this request, also
    // when the loop is dropped half way: each replay holds the guard and the
    // registry until it ends.
    auto guard = std::make_shared<AsyncLock::Guard>(co_await registry->lock.lock());
    auto [done_tx, done_rx] = sync::mpsc::unbounded_channel<std::monostate>();
    for (auto& [key, follower] : registry->followers) {
        auto copy = follower_copy(request, follower.params.inverse);
        asio::co_spawn(asio::make_strand(vx_core::runtime::executor()),
                       replay_one(&follower, std::move(copy), guard, registry, done_tx), asio::detached);
    }
    {
        auto drop = std::move(done_tx);
    }
    guard.reset();
    // Ends when the last replay has dropped its sender.
    while (co_await done_rx.recv()) {
    }
}

Task<Result<void>> following_loop(sync::broadcast::Receiver<StrategyRequest> requests, SharedRegistry registry) {
    for (;;) {
        auto request = co_await requests.recv();
        if (!request) {
            if (request.error().is_lagged()) {
                VX_WARN(kTarget, "[FOLLOWING_THREAD] Strategy request channel is lagging behind {} requests",
                        request.error().missed);
                continue;
            }
            co_return fail("[FOLLOWING_THREAD] The channel for strategy request has been closed");
        }
        co_await process_strategy_request(std::move(*request), registry);
    }
}

} // namespace zorvane::server::detail
