#pragma once

// Paradigm's future-spread public stream: the order books of strategies,
// named by their catalogue names ("strategy_name", and "level", "L2" unless
// given). Each stream starts a strategy's book from a REST snapshot and then
// passes on only messages newer than what it passed on last. Trades,
// candles, tickers and funding rates are refused.
// https://docs.paradigm.co/docs/fs-ws-api

#include <expected>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "kit/stream/stream_tasks.hpp"
#include "paradigm/common/models/stream.hpp"
#include "paradigm/future_spread_dashboard/rest/client.hpp"
#include "paradigm/future_spread_dashboard/ws/streams.hpp"
#include "vx_core/domain/exchanges/market_data/unified_market_data.hpp"

namespace vx_exchanges::paradigm::future_spread_dashboard::ws::public_::client {

namespace md = vx_core::domain::exchanges::market_data;
namespace ent = vx_core::domain::exchanges::entities;

inline constexpr std::string_view kMarketDataTarget =
    "vx_exchanges::paradigm::future_spread_dashboard::ws::public::market_data";
inline constexpr std::string_view kUnifiedTarget =
    "vx_exchanges::paradigm::future_spread_dashboard::ws::public::unified_market_data";

using Config = StreamConfig;
using BookMessage = models::WsResponse<models::OrderBook>;

// One subscription per request: "order_book." + the strategy's id + "." +
// level. A request without a known strategy name is logged and still
// subscribed (with an empty id), as the venue then refuses it.
std::vector<kit::stream::SubscriptionMessage> build_order_book_message(
    const std::vector<md::SymbolSubscription>& requests, const std::vector<models::StrategiesResult>& catalogue);

class Client final : public md::UnifiedMarketData {
public:
    // The connection, then the REST client (same credentials) and its
    // strategy catalogue. Demo is refused before anything connects.
    static boost::asio::awaitable<std::expected<std::unique_ptr<Client>, WebsocketError>> create(Config config);

    boost::asio::awaitable<std::string> base_url() const override;
    std::string client_id() const override { return parts_.client_id; }
    ent::Exchange exchange() const override { return ent::Exchange::ParadigmFutureSpreadDashboard; }
    std::string debug_string() const override;

    // Paradigm's book messages, each strategy starting from its snapshot.
    boost::asio::awaitable<std::expected<vx_core::sync::mpsc::Receiver<BookMessage>, WebsocketError>> order_book(
        std::vector<md::SymbolSubscription> requests) const;
    boost::asio::awaitable<std::expected<void, WebsocketError>> send_order_book_subscriptions(
        std::vector<md::SymbolSubscription> requests) const;

    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedOrderBook>> unified_order_book(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    md::MarketDataResult<void> unified_send_order_book_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedPublicTrade>> unified_trade(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    md::MarketDataResult<void> unified_send_trade_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedCandle>> unified_candle(
        std::vector<md::CandleSubscription> subscriptions) const override;
    md::MarketDataResult<void> unified_send_candle_subscriptions(
        std::vector<md::CandleSubscription> subscriptions) const override;
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedTicker>> unified_ticker(
        std::vector<md::SubscriptionEntry> subscriptions) const override;
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedFundingRate>> unified_funding_rate(
        std::vector<md::SubscriptionEntry> subscriptions) const override;

    const std::shared_ptr<StreamClient>& stream() const noexcept { return parts_.stream; }

private:
    using Open = kit::stream::OpenStreams<MessageBuilderFutureSpreadDashboard>;

    Client(Connection parts, std::shared_ptr<rest::client::Client> rest, models::Strategies catalogue)
        : parts_(std::move(parts)), rest_(std::move(rest)), catalogue_(std::move(catalogue)) {}

    Connection parts_;
    std::shared_ptr<rest::client::Client> rest_;
    models::Strategies catalogue_;
    std::shared_ptr<Open> open_books_ = std::make_shared<Open>();
};

} // namespace vx_exchanges::paradigm::future_spread_dashboard::ws::public_::client
