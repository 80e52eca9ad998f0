#pragma once

// What a strategy asks of its trader. A strategy holds its trader as a boxed
// StatefulTrader and cannot tell the simulated trader from the live one; where
// it needs the concrete type (to run the TraderPrimitive operations) it casts
// with dynamic_cast, the C++ counterpart of down-casting through `as_any`.

#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/domain/exchanges/entities/order/order_request.hpp"
#include "vx_core/domain/exchanges/rest_caller/order_response.hpp"
#include "vx_core/domain/exchanges/rest_caller/unified_rest_client.hpp"
#include "vx_core/sync/broadcast.hpp"
#include "zorvane/error.hpp"
#include "zorvane/statistics/performance.hpp"
#include "zorvane/trader/market/market_data.hpp"
#include "zorvane/trader/trade/closed_trade.hpp"
#include "zorvane/trader/trade/opened_trade.hpp"
#include "zorvane/trader/trade/position.hpp"
#include "zorvane/trader/trader_state.hpp"

namespace zorvane::trader {

// Capacity of each trader channel and of each subscriber's channel.
inline constexpr std::size_t kChannelCapacity = 65'535;

using OrderUpdateSender = vx_core::sync::broadcast::Sender<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate>;
using OrderUpdateReceiver =
    vx_core::sync::broadcast::Receiver<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate>;
using OpenedTradeSender = vx_core::sync::broadcast::Sender<trade::OpenedTrade>;
using OpenedTradeReceiver = vx_core::sync::broadcast::Receiver<trade::OpenedTrade>;
using ClosedTradeSender = vx_core::sync::broadcast::Sender<trade::ClosedTrade>;
using ClosedTradeReceiver = vx_core::sync::broadcast::Receiver<trade::ClosedTrade>;
using MarketUpdateSender = vx_core::sync::broadcast::Sender<market::MarketUpdate>;
using MarketUpdateReceiver = vx_core::sync::broadcast::Receiver<market::MarketUpdate>;
using SharedRestClient = std::shared_ptr<const vx_core::domain::exchanges::rest_caller::UnifiedRestClient>;

// A trader's four channels, made together.
struct TraderChannels {
    std::pair<OrderUpdateSender, OrderUpdateReceiver> order_update =
        vx_core::sync::broadcast::channel<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate>(
            kChannelCapacity);
    std::pair<OpenedTradeSender, OpenedTradeReceiver> opened_trade =
        vx_core::sync::broadcast::channel<trade::OpenedTrade>(kChannelCapacity);
    std::pair<ClosedTradeSender, ClosedTradeReceiver> closed_trade =
        vx_core::sync::broadcast::channel<trade::ClosedTrade>(kChannelCapacity);
    std::pair<MarketUpdateSender, MarketUpdateReceiver> market_update =
        vx_core::sync::broadcast::channel<market::MarketUpdate>(kChannelCapacity);
};

// A trader's own hold on its four channels: it keeps their sends from failing
// while nobody subscribes, and holds nothing, so what a trader publishes is
// held for its subscribers alone and the last of them to read an item takes
// it without a copy.
class OwnKeepers {
public:
    explicit OwnKeepers(TraderChannels& channels)
        : order_update_(std::move(channels.order_update.second)),
          opened_trade_(std::move(channels.opened_trade.second)),
          closed_trade_(std::move(channels.closed_trade.second)),
          market_update_(std::move(channels.market_update.second)) {}

private:
    vx_core::sync::broadcast::Keeper<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate> order_update_;
    vx_core::sync::broadcast::Keeper<trade::OpenedTrade> opened_trade_;
    vx_core::sync::broadcast::Keeper<trade::ClosedTrade> closed_trade_;
    vx_core::sync::broadcast::Keeper<market::MarketUpdate> market_update_;
};

class Trader {
public:
    virtual ~Trader() = default;

    virtual Task<Result<void>> update(market::MarketDataUpdate update) = 0;
    virtual Task<Result<vx_core::domain::exchanges::rest_caller::OrderResponse>> place_order(
        vx_core::domain::exchanges::entities::order::OrderRequest request) = 0;
    virtual Task<Result<vx_core::domain::exchanges::rest_caller::OrderResponse>> cancel_order(
        vx_core::domain::exchanges::entities::order::CancelOrderRequest request) = 0;
    virtual Task<Result<std::vector<vx_core::domain::exchanges::entities::balance::UnifiedBalance>>> get_wallet_balance(
        std::optional<std::vector<std::string>> coins,
        std::optional<vx_core::domain::exchanges::entities::order::ExtraParams> extra_params) const = 0;

    // Each call is an independent subscription: a new receiver that sees
    // every item the trader publishes from then on.
    virtual Task<Result<OrderUpdateReceiver>> subscribe_order_update() const = 0;
    virtual Task<Result<OpenedTradeReceiver>> subscribe_opened_trades() const = 0;
    virtual Task<Result<ClosedTradeReceiver>> subscribe_closed_trades() const = 0;
    virtual Task<Result<MarketUpdateReceiver>> subscribe_market_update() const = 0;

    virtual trade::Position position() const = 0;
    // Fails with "`performance` was called before `init`" on empty series.
    virtual Result<statistics::Performance> performance() const = 0;
};

class StatefulTrader : public Trader {
public:
    virtual std::string debug_string() const = 0;
    virtual const TraderState& state() const = 0;
    virtual TraderState& state_mut() = 0;

    // Cancels at the venue stop orders that the books have dropped (a flip
    // drops the closed entry's); each failure is logged, naming the order.
    // A simulated trader's stop orders live in its books alone.
    virtual Task<void> withdraw_stop_orders(
        std::vector<vx_core::domain::exchanges::entities::order::CancelOrderRequest> requests) {
        (void)requests;
        co_return;
    }
};

// The two operations a strategy runs on its concrete trader: one execution
// pass, and the handling of one order update (check, pool, publish, pass,
// clean-up). Never called through the boxed object.
template <typename T>
concept TraderPrimitive = requires(T& trader, std::optional<OrderUpdateSender> order_tx, OpenedTradeSender opened_tx,
                                   ClosedTradeSender closed_tx,
                                   vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate order_update,
                                   SharedRestClient rest) {
    { trader.handle_order_execution(order_tx, opened_tx, closed_tx) } -> std::same_as<Task<Result<void>>>;
    {
        trader.handle_order_update(order_tx, opened_tx, closed_tx, order_update, rest)
    } -> std::same_as<Task<Result<void>>>;
};

} // namespace zorvane::trader
