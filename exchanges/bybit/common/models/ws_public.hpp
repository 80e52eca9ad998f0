#pragma once

// The messages of Bybit's public version-5 streams: the envelope and the
// order book, public trade, kline and funding-rate (tickers) records, with
// their conversions into the unified records.
// https://bybit-exchange.github.io/docs/v5/websocket/public/orderbook
// https://bybit-exchange.github.io/docs/v5/websocket/public/trade
// https://bybit-exchange.github.io/docs/v5/websocket/public/kline
// https://bybit-exchange.github.io/docs/v5/websocket/public/ticker

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/text_level.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_candle.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_funding_rate.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_public_trade.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_ticker.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::bybit::models {

template <typename T>
struct PublicWsResponse {
    std::string data_type; // "snapshot" or "delta" on order books
    std::uint64_t ts = 0;  // milliseconds
    std::string topic;
    T data{};
};

template <typename T>
constexpr auto json_record(vx_core::json::For<PublicWsResponse<T>>) {
    namespace json = vx_core::json;
    using R = PublicWsResponse<T>;
    return json::record("PublicWsResponse", json::field("type", &R::data_type), json::field("ts", &R::ts),
                        json::field("topic", &R::topic), json::field("data", &R::data));
}

// One price level: [price, size], both decimal texts, kept in the unified
// form so that the unified book takes the sides as they are.
using Level = vx_core::domain::exchanges::entities::market::Level;

struct OrderBook {
    std::uint64_t u = 0;
    std::string symbol;
    std::optional<std::uint64_t> seq;
    std::vector<Level> bids;
    std::vector<Level> asks;
};

constexpr auto json_record(vx_core::json::For<OrderBook>) {
    namespace json = vx_core::json;
    return json::record("OrderBook", json::field("u", &OrderBook::u), json::field("s", &OrderBook::symbol),
                        json::field("seq", &OrderBook::seq),
                        json::field("b", &OrderBook::bids).read_with<&kit::read_text_levels>(),
                        json::field("a", &OrderBook::asks).read_with<&kit::read_text_levels>());
}

struct Trade {
    std::uint64_t time = 0;
    std::string symbol;
    std::string side;
    double size = 0.0;
    double price = 0.0;
    std::optional<std::string> tick_direction;
    std::string id;
    bool block_trade = false;
};

constexpr auto json_record(vx_core::json::For<Trade>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    return json::record("Trade", json::field("T", &Trade::time), json::field("s", &Trade::symbol),
                        json::field("S", &Trade::side),
                        json::field("v", &Trade::size).read_with<&de::string_or_float::deserialize>(),
                        json::field("p", &Trade::price).read_with<&de::de_str<double>>(),
                        json::field("L", &Trade::tick_direction), json::field("i", &Trade::id),
                        json::field("BT", &Trade::block_trade));
}

struct Kline {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    vx_core::domain::exchanges::entities::market::Interval interval{};
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double volume = 0.0;
    std::string turnover;
    bool confirm = false;
    std::uint64_t timestamp = 0;
};

constexpr auto json_record(vx_core::json::For<Kline>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    constexpr auto text = &de::de_str<double>;
    return json::record("Kline", json::field("start", &Kline::start), json::field("end", &Kline::end),
                        json::field("interval", &Kline::interval), json::field("open", &Kline::open).read_with<text>(),
                        json::field("high", &Kline::high).read_with<text>(),
                        json::field("low", &Kline::low).read_with<text>(),
                        json::field("close", &Kline::close).read_with<text>(),
                        json::field("volume", &Kline::volume).read_with<text>(),
                        json::field("turnover", &Kline::turnover), json::field("confirm", &Kline::confirm),
                        json::field("timestamp", &Kline::timestamp));
}

// The funding view of a futures tickers message. A snapshot carries every
// field; a delta only what changed, so each may be absent.
struct FundingRate {
    std::string symbol;
    std::optional<double> mark_price;
    std::optional<double> index_price;
    std::optional<double> funding_rate;
    std::optional<std::uint64_t> next_funding_time;
};

// The funding fields last seen per symbol, filled into the deltas that leave
// them out: one stream may carry several symbols, and one symbol's values
// never land on another's record.
class FundingCarry {
public:
    // The record with what it leaves out taken from its symbol's last one;
    // none while no funding rate is known for the symbol.
    std::optional<FundingRate> merge(FundingRate update);

private:
    std::unordered_map<std::string, FundingRate> last_;
};

constexpr auto json_record(vx_core::json::For<FundingRate>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using F = FundingRate;
    return json::record(
        "FundingRate", json::field("symbol", &F::symbol),
        json::field("markPrice", &F::mark_price).read_with<&de::string_or_float_opt::deserialize>().or_default(),
        json::field("indexPrice", &F::index_price).read_with<&de::string_or_float_opt::deserialize>().or_default(),
        json::field("fundingRate", &F::funding_rate).read_with<&de::string_or_float_opt::deserialize>().or_default(),
        json::field("nextFundingTime", &F::next_funding_time)
            .read_with<&de::string_or_u64_opt::deserialize>()
            .or_default());
}

// The option ticker: every member is required, every number a decimal text.
// https://bybit-exchange.github.io/docs/v5/websocket/public/ticker
struct Ticker {
    std::string symbol;
    double bid_price = 0.0;
    double bid_size = 0.0;
    double bid_iv = 0.0;
    double ask_price = 0.0;
    double ask_size = 0.0;
    double ask_iv = 0.0;
    double last_price = 0.0;
    double high_price24h = 0.0;
    double low_price24h = 0.0;
    double mark_price = 0.0;
    double index_price = 0.0;
    double mark_price_iv = 0.0;
    double underlying_price = 0.0;
    double open_interest = 0.0;
    double turnover24h = 0.0;
    double volume24h = 0.0;
    double total_volume = 0.0;
    double total_turnover = 0.0;
    double delta = 0.0;
    double gamma = 0.0;
    double vega = 0.0;
    double theta = 0.0;
    double predicted_delivery_price = 0.0;
    double change24h = 0.0;
};

constexpr auto json_record(vx_core::json::For<Ticker>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    constexpr auto text = &de::de_str<double>;
    using T = Ticker;
    return json::record(
        "Ticker", json::field("symbol", &T::symbol), json::field("bidPrice", &T::bid_price).read_with<text>(),
        json::field("bidSize", &T::bid_size).read_with<text>(), json::field("bidIv", &T::bid_iv).read_with<text>(),
        json::field("askPrice", &T::ask_price).read_with<text>(),
        json::field("askSize", &T::ask_size).read_with<text>(), json::field("askIv", &T::ask_iv).read_with<text>(),
        json::field("lastPrice", &T::last_price).read_with<text>(),
        json::field("highPrice24h", &T::high_price24h).read_with<text>(),
        json::field("lowPrice24h", &T::low_price24h).read_with<text>(),
        json::field("markPrice", &T::mark_price).read_with<text>(),
        json::field("indexPrice", &T::index_price).read_with<text>(),
        json::field("markPriceIv", &T::mark_price_iv).read_with<text>(),
        json::field("underlyingPrice", &T::underlying_price).read_with<text>(),
        json::field("openInterest", &T::open_interest).read_with<text>(),
        json::field("turnover24h", &T::turnover24h).read_with<text>(),
        json::field("volume24h", &T::volume24h).read_with<text>(),
        json::field("totalVolume", &T::total_volume).read_with<text>(),
        json::field("totalTurnover", &T::total_turnover).read_with<text>(),
        json::field("delta", &T::delta).read_with<text>(), json::field("gamma", &T::gamma).read_with<text>(),
        json::field("vega", &T::vega).read_with<text>(), json::field("theta", &T::theta).read_with<text>(),
        json::field("predictedDeliveryPrice", &T::predicted_delivery_price).read_with<text>(),
        json::field("change24h", &T::change24h).read_with<text>());
}

using OrderBookMessage = PublicWsResponse<OrderBook>;
using TradeMessage = PublicWsResponse<std::vector<Trade>>;
using KlineMessage = PublicWsResponse<std::vector<Kline>>;
using FundingRateMessage = PublicWsResponse<FundingRate>;
using TickerMessage = PublicWsResponse<Ticker>;

namespace ent = vx_core::domain::exchanges::entities;
using vx_core::domain::exchanges::SymbolInfoMap;

// The unified pair of a listed symbol: the listed pair, or for BybitOption
// the base with the option's name as quote (" 5JAN24-45000-C", the date as
// the option parameters of a request give it). Fails with "invalid option
// info: {}" for an option listed without its option details.
std::expected<ent::CurrencyPair, vx_core::utils::Error> unified_pair(const ent::market::UnifiedSymbolInfo& info,
                                                                    ent::Exchange exchange);

// Fails with "cannot find symbol info for symbol: {}" or "invalid data type: {}".
// The book takes the message's sides: a message passed as an rvalue gives
// them up without a copy.
std::expected<ent::market::UnifiedOrderBook, vx_core::utils::Error> into_unified(OrderBookMessage message,
                                                                                ent::Exchange exchange,
                                                                                const SymbolInfoMap& symbols);
// Fails with "cannot find symbol info for symbol: {}" or "invalid side: {}".
std::expected<ent::market::UnifiedPublicTrade, vx_core::utils::Error> into_unified(const Trade& trade,
                                                                                  ent::Exchange exchange,
                                                                                  const SymbolInfoMap& symbols);
// The list in order; the first failing trade fails the whole list.
std::expected<std::vector<ent::market::UnifiedPublicTrade>, vx_core::utils::Error> into_unified(
    const std::vector<Trade>& trades, ent::Exchange exchange, const SymbolInfoMap& symbols);
// `symbol`: the Bybit symbol of the message (the topic's last piece). Fails
// with "{} not found in symbol info".
std::expected<ent::market::UnifiedCandle, vx_core::utils::Error> into_unified(const Kline& kline,
                                                                             const SymbolInfoMap& symbols,
                                                                             ent::Exchange exchange,
                                                                             const std::string& symbol);
// A record without "nextFundingTime" gets the epoch. Fails with "cannot find
// symbol info for symbol: {}", or "no funding rate for {}" without one.
std::expected<ent::market::UnifiedFundingRate, vx_core::utils::Error> into_unified(const FundingRate& rate,
                                                                                  ent::Exchange exchange,
                                                                                  const SymbolInfoMap& symbols);

// Fails with "cannot find symbol info for symbol: {}" or "invalid option info: {}".
std::expected<ent::market::UnifiedTicker, vx_core::utils::Error> into_unified(const TickerMessage& message,
                                                                             ent::Exchange exchange,
                                                                             const SymbolInfoMap& symbols);

std::string debug_string(const OrderBookMessage& message);

} // namespace vx_exchanges::bybit::models

