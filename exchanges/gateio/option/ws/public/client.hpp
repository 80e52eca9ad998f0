#pragma once

// Gate.io's options public stream ("/v4/ws"): order books, public trades
// and contract tickers of option contracts, as Gate.io's records or as
// unified records. A request names an option by its underlying pair and
// the parameters "option_delivery_date" (epoch milliseconds),
// "option_price" and "option_type", as orders do. The order book starts
// from the REST book of each contract and goes on with the pushes newer
// than it; a gap in the update ids starts it again from a new REST book.
// Candles and funding rates are not served.
// https://www.gate.io/docs/developers/options/ws/en/

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "gateio/common/ws/streams.hpp"
#include "gateio/option/rest/client.hpp"
#include "gateio/option/ws/public/models.hpp"
#include "kit/stream/stream_tasks.hpp"
#include "vx_core/domain/exchanges/config/ws_config.hpp"
#include "vx_core/domain/exchanges/market_data/unified_market_data.hpp"

namespace vx_exchanges::gateio::option::ws::public_::client {

namespace md = vx_core::domain::exchanges::market_data;
namespace ent = vx_core::domain::exchanges::entities;
using gateio::ws::Stream;
using gateio::ws::WebsocketError;

inline constexpr std::string_view kMarketDataTarget = "vx_exchanges::gateio::option::ws::public::market_data";
inline constexpr std::string_view kUnifiedTarget = "vx_exchanges::gateio::option::ws::public::unified_market_data";
// How deep the REST book a contract's stream starts from is.
inline constexpr std::uint32_t kSnapshotDepth = 50;

using Config = vx_core::domain::exchanges::config::WebsocketConfigCached<std::string, std::string>;
using RestClient = gateio::option::rest::client::Client;

// The request's pair as the stream names the option: the underlying's base,
// and its quote with expiry, strike and kind ("USDT-20240329-60000-C"), so
// that the wire's "BTC_USDT-20240329-60000-C" is base "_" quote.
std::expected<ent::CurrencyPair, WebsocketError> option_pair(const ent::CurrencyPair& pair,
                                                              const std::optional<md::SubscriptionParams>& params);

// The REST book of a contract as a stream record: the update's channel,
// time, the book's levels, no first id and the book's id as the
// last one; "t" is the book's time in whole milliseconds (0 below zero).
models::BookMessage snapshot_message(const gateio::option::rest::models::OrderBookSnapshot& book,
                                     const models::BookMessage& update);

class Client final : public md::UnifiedMarketData {
public:
    static boost::asio::awaitable<std::expected<std::unique_ptr<Client>, WebsocketError>> create(Config config);

    boost::asio::awaitable<std::string> base_url() const override;
    std::string client_id() const override { return parts_.client_id; }
    ent::Exchange exchange() const override { return ent::Exchange::GateIoOption; }
    std::string debug_string() const override;

    // --- Gate.io's records (pairs already named as options) ---------------
    // The REST book of each contract first, then the newer pushes.
    boost::asio::awaitable<Stream<models::BookMessage>> order_book(std::vector<md::SymbolSubscription> subscriptions) const;
    boost::asio::awaitable<Stream<models::TradeMessage>> trade(std::vector<md::SymbolSubscription> subscriptions) const;
    boost::asio::awaitable<Stream<models::TickerMessage>> tickers(std::vector<md::SymbolSubscription> subscriptions) const;
    // Refused: "Candle not supported in this exchange: GateIoOption".
    boost::asio::awaitable<Stream<gateio::ws::models::FuturesCandleMessage>> candle(
        std::vector<md::CandleSubscription> subscriptions) const;
    boost::asio::awaitable<std::expected<void, WebsocketError>> send_order_book_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const;
    boost::asio::awaitable<std::expected<void, WebsocketError>> send_trade_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const;

    // --- unified records ------------------------------------------------------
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
    // Per contract: an entry without a pair is refused.
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedTicker>> unified_ticker(
        std::vector<md::SubscriptionEntry> subscriptions) const override;
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedFundingRate>> unified_funding_rate(
        std::vector<md::SubscriptionEntry> subscriptions) const override;

    const gateio::ws::SymbolInfoMap& symbol_info() const noexcept { return parts_.symbols; }

private:
    using Open = kit::stream::OpenStreams<gateio::ws::MessageBuilderGateIo>;

    Client(gateio::ws::Connected parts, std::shared_ptr<RestClient> rest)
        : parts_(std::move(parts)), rest_(std::move(rest)) {}

    gateio::ws::Connected parts_;
    std::shared_ptr<RestClient> rest_;
    std::shared_ptr<Open> open_books_ = std::make_shared<Open>();
    std::shared_ptr<Open> open_trades_ = std::make_shared<Open>();
};

} // namespace vx_exchanges::gateio::option::ws::public_::client
