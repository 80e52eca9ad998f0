#pragma once

// The market-data client of Bybit's linear futures: order books, public
// trades, klines and funding rates (tickers) of "/v5/public/linear", as
// Bybit's records (the venue streams) or as unified records. Each stream
// forwards only its own topics; a topic shared by several streams of one
// client is subscribed once and unsubscribed when its last stream goes.
// https://bybit-exchange.github.io/docs/v5/websocket/public/orderbook

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "bybit/common/models/ws_public.hpp"
#include "bybit/linear/ws/public/message_builder.hpp"
#include "bybit/common/ws/streams.hpp"
#include "kit/stream/stream_tasks.hpp"
#include "vx_core/domain/exchanges/common/websocket_error.hpp"
#include "vx_core/domain/exchanges/config/ws_config.hpp"
#include "vx_core/domain/exchanges/market_data/unified_market_data.hpp"

namespace vx_exchanges::bybit::linear::ws::public_::client {

namespace ent = vx_core::domain::exchanges::entities;
namespace md = vx_core::domain::exchanges::market_data;
using message_builder::MessageBuilderBybitLinearPublic;
using vx_core::domain::exchanges::common::WebsocketError;
using Config = vx_core::domain::exchanges::config::WebsocketConfigCached<std::string, std::string>;

template <typename T>
using Stream = std::expected<vx_core::sync::mpsc::Receiver<T>, WebsocketError>;

inline constexpr std::string_view kMarketDataTarget = "vx_exchanges::bybit::linear::ws::public::market_data";
inline constexpr std::string_view kUnifiedTarget = "vx_exchanges::bybit::linear::ws::public::unified_market_data";
// The depth a unified order book asks for when the caller names none.
inline constexpr std::string_view kUnifiedDepth = "500";

class Client final : public md::UnifiedMarketData {
public:
    // Connects, then reads the linear symbols through the linear REST client
    // (shared cache first). Demo is refused before anything connects.
    static boost::asio::awaitable<std::expected<std::unique_ptr<Client>, WebsocketError>> create(Config config);

    boost::asio::awaitable<std::string> base_url() const override;
    std::string client_id() const override { return parts_.client_id; }
    ent::Exchange exchange() const override { return ent::Exchange::BybitLinear; }
    std::string debug_string() const override;

    // --- Bybit's records ------------------------------------------------------
    // "orderbook.<depth>.<symbol>", depth from the "depth" parameter (50).
    boost::asio::awaitable<Stream<models::OrderBookMessage>> order_book(
        std::vector<md::SymbolSubscription> subscriptions) const;
    boost::asio::awaitable<Stream<models::TradeMessage>> trade(std::vector<md::SymbolSubscription> subscriptions) const;
    // "kline.<interval>.<symbol>" with the interval text as given.
    boost::asio::awaitable<Stream<models::KlineMessage>> candle(std::vector<md::CandleSubscription> subscriptions) const;
    boost::asio::awaitable<Stream<models::FundingRateMessage>> tickers(
        std::vector<md::SymbolSubscription> subscriptions) const;
    // More topics for the latest open stream of the kind.
    boost::asio::awaitable<std::expected<void, WebsocketError>> send_order_book_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const;
    boost::asio::awaitable<std::expected<void, WebsocketError>> send_trade_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const;
    boost::asio::awaitable<std::expected<void, WebsocketError>> send_candle_subscriptions(
        std::vector<md::CandleSubscription> subscriptions) const;

    // --- unified records ------------------------------------------------------
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedOrderBook>> unified_order_book(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    md::MarketDataResult<void> unified_send_order_book_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedPublicTrade>> unified_trade(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    md::MarketDataResult<void> unified_send_trade_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    // The interval's display text ("1m") becomes Bybit's ("1").
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedCandle>> unified_candle(
        std::vector<md::CandleSubscription> subscriptions) const override;
    md::MarketDataResult<void> unified_send_candle_subscriptions(
        std::vector<md::CandleSubscription> subscriptions) const override;
    // Always "Unified ticker is not supported in this exchange : BybitLinear".
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedTicker>> unified_ticker(
        std::vector<md::SubscriptionEntry> subscriptions) const override;
    // An update without "nextFundingTime" carries the last one seen.
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedFundingRate>> unified_funding_rate(
        std::vector<md::SubscriptionEntry> subscriptions) const override;

    const vx_core::domain::exchanges::SymbolInfoMap& symbol_info() const noexcept { return parts_.symbols; }
    const std::shared_ptr<kit::stream::StreamClient<MessageBuilderBybitLinearPublic>>& stream() const noexcept {
        return parts_.stream;
    }

private:
    using Open = kit::stream::OpenStreams<MessageBuilderBybitLinearPublic>;

    explicit Client(bybit::ws::Connected<MessageBuilderBybitLinearPublic> parts) : parts_(std::move(parts)) {}

    // Name, address, connection and symbols.
    bybit::ws::Connected<MessageBuilderBybitLinearPublic> parts_;
    // The open streams per kind, for the send_ operations.
    std::shared_ptr<Open> open_books_ = std::make_shared<Open>();
    std::shared_ptr<Open> open_trades_ = std::make_shared<Open>();
    std::shared_ptr<Open> open_candles_ = std::make_shared<Open>();
};

// The order-book subscription messages of the requests, in their order.
std::vector<kit::stream::SubscriptionMessage> build_order_book_message(
    const std::vector<md::SymbolSubscription>& subscriptions);

} // namespace vx_exchanges::bybit::linear::ws::public_::client
