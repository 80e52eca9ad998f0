#pragma once

// The simulated trader of Backtest and Paper runs. It keeps the same books as
// the live trader (order pool, register, balances, trades) and fills orders
// itself against the market data it is given: market orders at once, limit
// orders when a later candle (or a trade) reaches their price, stop orders
// when their trigger is reached. No order leaves the process; the only
// contact with an exchange is one symbol-information request at creation.

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vx_core/cache/cache.hpp"
#include "vx_core/domain/exchanges/entities/exchange_credentials.hpp"
#include "zorvane/error.hpp"
#include "zorvane/strategy/backtest_strategy/backtest_strategy_params.hpp"
#include "zorvane/strategy/live_strategy/live_strategy_params.hpp"
#include "zorvane/trader/trader.hpp"
#include "zorvane/trader/trader_state.hpp"

namespace zorvane::trader::local_trader {

inline constexpr std::string_view kLogTarget = "zorvane::trader::local_trader";

// A run's parameters: the backtest ones carry a slippage, the live ones do not.
using LocalTraderParams =
    std::variant<strategy::backtest_strategy::BacktestStrategyParams, strategy::live_strategy::LiveStrategyParams>;

// Builds the unified REST client of an exchange from (public) credentials and
// a symbol-information cache: the connector front's `unified_rest_client`.
using RestClientFactory = std::function<Task<Result<SharedRestClient>>(
    vx_core::domain::exchanges::entities::ExchangeCredentials, vx_core::cache::SharedCache)>;

class LocalTrader final : public StatefulTrader {
public:
    // Asks the exchange's REST client (public credentials, a fresh cache of 100
    // entries) for the symbol information of the run's pair; fails with
    // "Failed to find symbol info for '{}'" when the exchange has none.
    static Task<Result<LocalTrader>> create(LocalTraderParams params, RestClientFactory rest_client_factory);

    // A trader with the given symbol information and no exchange contact.
    LocalTrader(const LocalTraderParams& params,
                vx_core::domain::exchanges::entities::market::UnifiedSymbolInfo symbol_info);

    LocalTrader(LocalTrader&&) noexcept = default;
    LocalTrader& operator=(LocalTrader&&) noexcept = default;

    // Trader
    Task<Result<void>> update(market::MarketDataUpdate update) override;
    // The same, done on the calling thread before it returns (update never
    // waits): for a backtest's replay, which calls it once per candle.
    Result<void> update_now(const market::MarketDataUpdate& update);
    Task<Result<vx_core::domain::exchanges::rest_caller::OrderResponse>> place_order(
        vx_core::domain::exchanges::entities::order::OrderRequest request) override;
    Task<Result<vx_core::domain::exchanges::rest_caller::OrderResponse>> cancel_order(
        vx_core::domain::exchanges::entities::order::CancelOrderRequest request) override;
    Task<Result<std::vector<vx_core::domain::exchanges::entities::balance::UnifiedBalance>>> get_wallet_balance(
        std::optional<std::vector<std::string>> coins,
        std::optional<vx_core::domain::exchanges::entities::order::ExtraParams> extra_params) const override;
    Task<Result<OrderUpdateReceiver>> subscribe_order_update() const override;
    Task<Result<OpenedTradeReceiver>> subscribe_opened_trades() const override;
    Task<Result<ClosedTradeReceiver>> subscribe_closed_trades() const override;
    Task<Result<MarketUpdateReceiver>> subscribe_market_update() const override;
    trade::Position position() const override;
    Result<statistics::Performance> performance() const override;

    // StatefulTrader
    std::string debug_string() const override;
    const TraderState& state() const override { return state_; }
    TraderState& state_mut() override { return state_; }

    // TraderPrimitive. The order-update sender must be given; the REST client
    // is always absent for this trader.
    Task<Result<void>> handle_order_update(std::optional<OrderUpdateSender> order_update_tx,
                                           OpenedTradeSender opened_trade_tx, ClosedTradeSender closed_trade_tx,
                                           vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate update,
                                           SharedRestClient rest);
    Task<Result<void>> handle_order_execution(std::optional<OrderUpdateSender> order_update_tx,
                                              OpenedTradeSender opened_trade_tx, ClosedTradeSender closed_trade_tx);

    // The trader's own channel ends, for new handles (a strategy hands them to
    // handle_order_update).
    const OrderUpdateSender& order_update_tx() const noexcept { return order_update_tx_; }
    const OpenedTradeSender& opened_trade_tx() const noexcept { return opened_trade_tx_; }
    const ClosedTradeSender& closed_trade_tx() const noexcept { return closed_trade_tx_; }
    const MarketUpdateSender& market_update_tx() const noexcept { return market_update_tx_; }

private:
    LocalTrader(TraderChannels channels, const LocalTraderParams& params,
                vx_core::domain::exchanges::entities::market::UnifiedSymbolInfo symbol_info);

    // The synchronous cores of update, handle_order_update and the execution pass.
    Result<void> apply_market_update(const market::MarketDataUpdate& update);
    Result<void> apply_order_update(OrderUpdateSender& order_update_tx, OpenedTradeSender& opened_trade_tx,
                                    ClosedTradeSender& closed_trade_tx,
                                    vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate update);
    Result<void> execute(OrderUpdateSender& order_update_tx, OpenedTradeSender& opened_trade_tx,
                         ClosedTradeSender& closed_trade_tx);
    Result<void> withdraw_completed();

    OrderUpdateSender order_update_tx_;
    OpenedTradeSender opened_trade_tx_;
    ClosedTradeSender closed_trade_tx_;
    MarketUpdateSender market_update_tx_;
    OwnKeepers own_; // keeps the channels open, holds nothing
    TraderState state_;
};

static_assert(TraderPrimitive<LocalTrader>);

} // namespace zorvane::trader::local_trader
