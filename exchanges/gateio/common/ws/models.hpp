#pragma once

// The messages of Gate.io's streams (spot, USDT- and BTC-settled futures)
// and their conversions into unified records. Every push comes in one
// envelope {"time", "time_ms", "channel", "event", "result"}; the records
// are its "result". Spot and spot margin share the spot records, the two
// futures settlements the futures records; a conversion takes the market
// it stamps on the unified record.
// https://www.gate.io/docs/developers/apiv4/ws/en/#server-response
// https://www.gate.io/docs/developers/futures/ws/en/#server-response

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "gateio/common/futures_models.hpp"
#include "gateio/common/order_words.hpp"
#include "kit/text_level.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_candle.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_public_trade.hpp"
#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/domain/exchanges/entities/order/order_type.hpp"
#include "vx_core/domain/exchanges/entities/order/time_in_force.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/error.hpp"
#include "vx_core/utils/type_traits.hpp"

namespace vx_exchanges::gateio::ws::models {

namespace ent = vx_core::domain::exchanges::entities;
using vx_core::domain::exchanges::SymbolInfoMap;
using vx_core::utils::Error;

// "time_ms" is absent from the options pushes: 0 then.
template <typename T>
struct Response {
    std::uint64_t time = 0;
    std::uint64_t time_ms = 0;
    std::string channel;
    std::string event; // "all" or "update" on order books, "update" elsewhere
    T data{};
};

template <typename T>
constexpr auto json_record(vx_core::json::For<Response<T>>) {
    namespace json = vx_core::json;
    using R = Response<T>;
    if constexpr (vx_core::utils::is_optional_v<T>) {
        // Private pushes may carry no records ("result": null).
        return json::record("Response", json::field("time", &R::time),
                            json::field("timeMs", &R::time_ms).alias("time_ms").or_default(),
                            json::field("channel", &R::channel), json::field("event", &R::event),
                            json::field("data", &R::data).alias("result").or_default());
    } else {
        return json::record("Response", json::field("time", &R::time),
                            json::field("timeMs", &R::time_ms).alias("time_ms").or_default(),
                            json::field("channel", &R::channel), json::field("event", &R::event),
                            json::field("data", &R::data).alias("result"));
    }
}

// --- spot public ---------------------------------------------------------------

// One spot price level: ["price", "amount"].
using Level = kit::TextLevel;

// https://www.gate.io/docs/developers/apiv4/ws/en/#changed-order-book-levels
struct OrderBook {
    std::vector<Level> asks;
    std::vector<Level> bids;
    std::uint64_t t = 0; // milliseconds
    std::uint64_t big_e = 0;
    std::string e;
    std::string symbol;
    std::uint64_t first_update_id = 0;
    std::uint64_t last_update_id = 0;
};

constexpr auto json_record(vx_core::json::For<OrderBook>) {
    namespace json = vx_core::json;
    using B = OrderBook;
    return json::record("OrderBook", json::field("a", &B::asks), json::field("b", &B::bids), json::field("t", &B::t),
                        json::field("E", &B::big_e), json::field("e", &B::e),
                        json::field("symbol", &B::symbol).alias("s"),
                        json::field("firstUpdateId", &B::first_update_id).alias("U"),
                        json::field("lastUpdateId", &B::last_update_id).alias("u"));
}

// https://www.gate.io/docs/developers/apiv4/ws/en/#public-trades-channel
struct Trade {
    std::uint64_t id = 0;
    std::uint64_t create_time = 0;
    double create_time_ms = 0.0; // a decimal text, possibly with a fraction
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    std::string currency_pair;
    double amount = 0.0;
    double price = 0.0;
};

constexpr auto json_record(vx_core::json::For<Trade>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    constexpr auto text = &de::de_str<double>;
    using T = Trade;
    return json::record("Trade", json::field("id", &T::id), json::field("createTime", &T::create_time).alias("create_time"),
                        json::field("createTimeMs", &T::create_time_ms).alias("create_time_ms").read_with<text>(),
                        json::field("side", &T::side), json::field("currencyPair", &T::currency_pair).alias("currency_pair"),
                        json::field("amount", &T::amount).read_with<text>(),
                        json::field("price", &T::price).read_with<text>());
}

// https://www.gate.io/docs/developers/apiv4/ws/en/#candlesticks-channel
struct Candle {
    std::uint64_t start_seconds = 0;
    double volume = 0.0;
    double close = 0.0;
    double high = 0.0;
    double low = 0.0;
    double open = 0.0;
    std::string name; // "1m_BTC_USDT"
    double base_amount = 0.0;
};

constexpr auto json_record(vx_core::json::For<Candle>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    constexpr auto text = &de::de_str<double>;
    using C = Candle;
    return json::record("Candle", json::field("timestampSeconds", &C::start_seconds).alias("t").read_with<&de::de_str<std::uint64_t>>(),
                        json::field("volume", &C::volume).alias("v").read_with<text>(),
                        json::field("closePrice", &C::close).alias("c").read_with<text>(),
                        json::field("highPrice", &C::high).alias("h").read_with<text>(),
                        json::field("lowPrice", &C::low).alias("l").read_with<text>(),
                        json::field("openPrice", &C::open).alias("o").read_with<text>(),
                        json::field("subscription", &C::name).alias("n"),
                        json::field("baseTradingAmount", &C::base_amount).alias("a").read_with<text>());
}

// --- futures public ------------------------------------------------------------

// One futures price level: {"p": "price", "s": size in contracts}.
struct FuturesLevel {
    double p = 0.0;
    double s = 0.0;
};

constexpr auto json_record(vx_core::json::For<FuturesLevel>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    // The size is a number, or text on a connection that asks for decimal sizes.
    return json::record("Level", json::field("p", &FuturesLevel::p).read_with<&de::de_str<double>>(),
                        json::field("s", &FuturesLevel::s).read_with<&de::string_or_float::deserialize>());
}

// https://www.gate.io/docs/developers/futures/ws/en/#order-book-update-notification
struct FuturesOrderBook {
    std::vector<FuturesLevel> asks;
    std::vector<FuturesLevel> bids;
    std::uint64_t t = 0;
    std::uint64_t first_update_id = 0;
    std::uint64_t last_update_id = 0;
    std::string symbol;
};

constexpr auto json_record(vx_core::json::For<FuturesOrderBook>) {
    namespace json = vx_core::json;
    using B = FuturesOrderBook;
    return json::record("OrderBook", json::field("a", &B::asks), json::field("b", &B::bids), json::field("t", &B::t),
                        json::field("firstUpdateId", &B::first_update_id).alias("U"),
                        json::field("lastUpdateId", &B::last_update_id).alias("u"),
                        json::field("symbol", &B::symbol).alias("s"));
}

// https://www.gate.io/docs/developers/futures/ws/en/#trades-notification
struct FuturesTrade {
    double size = 0.0; // negative for a sell
    std::uint64_t id = 0;
    std::uint64_t create_time = 0;
    std::uint64_t create_time_ms = 0;
    double price = 0.0;
    std::string contract;
};

constexpr auto json_record(vx_core::json::For<FuturesTrade>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using T = FuturesTrade;
    return json::record("Trade", json::field("size", &T::size).read_with<&de::string_or_float::deserialize>(),
                        json::field("id", &T::id),
                        json::field("createTime", &T::create_time).alias("create_time"),
                        json::field("createTimeMs", &T::create_time_ms).alias("create_time_ms"),
                        json::field("price", &T::price).read_with<&de::de_str<double>>(),
                        json::field("contract", &T::contract));
}

// https://www.gate.io/docs/developers/futures/ws/en/#candlesticks-notification
struct FuturesCandle {
    std::uint64_t start_seconds = 0;
    double volume = 0.0;
    double close = 0.0;
    double high = 0.0;
    double low = 0.0;
    double open = 0.0;
    std::string name;
};

constexpr auto json_record(vx_core::json::For<FuturesCandle>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    constexpr auto text = &de::de_str<double>;
    using C = FuturesCandle;
    return json::record("Candle", json::field("timestampSeconds", &C::start_seconds).alias("t"),
                        json::field("volume", &C::volume).alias("v").read_with<&de::string_or_float::deserialize>(),
                        json::field("closePrice", &C::close).alias("c").read_with<text>(),
                        json::field("highPrice", &C::high).alias("h").read_with<text>(),
                        json::field("lowPrice", &C::low).alias("l").read_with<text>(),
                        json::field("openPrice", &C::open).alias("o").read_with<text>(),
                        json::field("subscription", &C::name).alias("n"));
}

// What the funding-rate stream reads of a tickers push: the contract.
// https://www.gate.io/docs/developers/futures/ws/en/#tickers-notification
struct FuturesTicker {
    std::string contract;
};

constexpr auto json_record(vx_core::json::For<FuturesTicker>) {
    namespace json = vx_core::json;
    return json::record("Ticker", json::field("contract", &FuturesTicker::contract));
}

// --- private -------------------------------------------------------------------

// One spot order update of "spot.orders" (the fields the conversion reads).
// https://www.gate.io/docs/developers/apiv4/ws/en/#orders-channel
struct SpotOrder {
    std::uint64_t id = 0;
    std::string text;
    std::uint64_t create_time_ms = 0;
    std::uint64_t update_time_ms = 0;
    std::string event; // put, update, finish
    std::string currency_pair;
    ent::order::OrderType order_type = ent::order::OrderType::limit();
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    double amount = 0.0;
    double price = 0.0;
    ent::order::TimeInForce time_in_force = ent::order::TimeInForce::GTC;
    double left = 0.0; // in the amount's coin
    // What has traded so far: in the base coin ("filled_amount") and in the
    // quote coin ("filled_total"), and their average price; absent from
    // pushes older than these keys.
    std::optional<double> filled_amount;
    std::optional<double> filled_total;
    std::optional<double> avg_deal_price;
    // What the order has paid so far and in which coin ("" before a fill).
    double fee = 0.0;
    std::string fee_currency;
};

constexpr auto json_record(vx_core::json::For<SpotOrder>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    constexpr auto text = &de::de_str<double>;
    constexpr auto whole = &de::de_str<std::uint64_t>;
    constexpr auto opt = &de::string_or_float_opt::deserialize;
    using O = SpotOrder;
    return json::record("ExecutionReport", json::field("id", &O::id).read_with<whole>(), json::field("text", &O::text),
                        json::field("create_time_ms", &O::create_time_ms).read_with<whole>(),
                        json::field("update_time_ms", &O::update_time_ms).read_with<whole>(),
                        json::field("event", &O::event), json::field("currency_pair", &O::currency_pair),
                        json::field("order_type", &O::order_type).alias("type"), json::field("side", &O::side),
                        json::field("amount", &O::amount).read_with<text>(),
                        json::field("price", &O::price).read_with<text>(),
                        json::field("time_in_force", &O::time_in_force).read_with<gateio::models::TimeInForceName>(),
                        json::field("left", &O::left).read_with<text>(),
                        json::field("filled_amount", &O::filled_amount).read_with<opt>().or_default(),
                        json::field("filled_total", &O::filled_total).read_with<opt>().or_default(),
                        json::field("avg_deal_price", &O::avg_deal_price).read_with<opt>().or_default(),
                        json::field("fee", &O::fee).read_with<text>().or_default(),
                        json::field("fee_currency", &O::fee_currency).or_default());
}

// One futures order update of "futures.orders".
// https://www.gate.io/docs/developers/futures/ws/en/#orders-notification
struct FuturesOrder {
    std::string contract;
    std::uint64_t create_time_ms = 0;
    double fill_price = 0.0;
    std::string finish_as;
    std::uint64_t finish_time_ms = 0;
    std::uint64_t id = 0;
    bool is_reduce_only = false;
    double left = 0.0;
    double price = 0.0;
    double size = 0.0; // contracts, negative for a sell
    std::string status; // "open" or "finished"; "" where not sent
    std::string text;
    ent::order::TimeInForce time_in_force = ent::order::TimeInForce::GTC;
};

constexpr auto json_record(vx_core::json::For<FuturesOrder>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    // Sizes are text on a connection that asks for decimal sizes, prices
    // numbers: both are taken in either form.
    constexpr auto number = &de::string_or_float::deserialize;
    using O = FuturesOrder;
    return json::record("ExecutionReport", json::field("contract", &O::contract),
                        json::field("create_time_ms", &O::create_time_ms),
                        json::field("fill_price", &O::fill_price).read_with<number>(),
                        json::field("finish_as", &O::finish_as), json::field("finish_time_ms", &O::finish_time_ms),
                        json::field("id", &O::id), json::field("is_reduce_only", &O::is_reduce_only),
                        json::field("left", &O::left).read_with<number>(),
                        json::field("price", &O::price).read_with<number>(),
                        json::field("size", &O::size).read_with<number>(),
                        json::field("status", &O::status).or_default(), json::field("text", &O::text),
                        json::field("time_in_force", &O::time_in_force)
                            .alias("tif")
                            .read_with<gateio::models::TimeInForceName>());
}

// One position of "futures.positions": the nineteen keys Gate.io pushes, all
// required. Numbers may come as JSON numbers or as numeric text (sizes are
// text on a connection that asks for decimal sizes).
// https://www.gate.io/docs/developers/futures/ws/en/#positions-notification
struct FuturesPosition {
    std::string contract;
    double cross_leverage_limit = 0.0;
    double entry_price = 0.0;
    double history_pnl = 0.0;
    double history_point = 0.0;
    double last_close_pnl = 0.0;
    double leverage = 0.0;
    std::uint64_t leverage_max = 0;
    double liq_price = 0.0;
    double maintenance_rate = 0.0;
    double margin = 0.0;
    std::string mode; // single, dual_long, dual_short
    double realised_pnl = 0.0;
    double realised_point = 0.0;
    std::uint64_t risk_limit = 0;
    double size = 0.0; // contracts, negative for a short
    std::uint64_t time = 0;
    std::uint64_t time_ms = 0;
    std::string user;
};

constexpr auto json_record(vx_core::json::For<FuturesPosition>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    constexpr auto number = &de::string_or_float::deserialize;
    constexpr auto whole = &de::string_or_u64::deserialize;
    using P = FuturesPosition;
    return json::record(
        "Position", json::field("contract", &P::contract),
        json::field("cross_leverage_limit", &P::cross_leverage_limit).read_with<number>(),
        json::field("entry_price", &P::entry_price).read_with<number>(),
        json::field("history_pnl", &P::history_pnl).read_with<number>(),
        json::field("history_point", &P::history_point).read_with<number>(),
        json::field("last_close_pnl", &P::last_close_pnl).read_with<number>(),
        json::field("leverage", &P::leverage).read_with<number>(),
        json::field("leverage_max", &P::leverage_max).read_with<whole>(),
        json::field("liq_price", &P::liq_price).read_with<number>(),
        json::field("maintenance_rate", &P::maintenance_rate).read_with<number>(),
        json::field("margin", &P::margin).read_with<number>(), json::field("mode", &P::mode),
        json::field("realised_pnl", &P::realised_pnl).read_with<number>(),
        json::field("realised_point", &P::realised_point).read_with<number>(),
        json::field("risk_limit", &P::risk_limit).read_with<whole>(), json::field("size", &P::size).read_with<number>(),
        json::field("time", &P::time).read_with<whole>(), json::field("time_ms", &P::time_ms).read_with<whole>(),
        json::field("user", &P::user));
}

using SpotBookMessage = Response<OrderBook>;
using SpotTradeMessage = Response<Trade>;
using SpotCandleMessage = Response<Candle>;
using FuturesBookMessage = Response<FuturesOrderBook>;
using FuturesTradeMessage = Response<std::vector<FuturesTrade>>;
using FuturesCandleMessage = Response<std::vector<FuturesCandle>>;
using FuturesTickerMessage = Response<std::vector<FuturesTicker>>;
using SpotOrderMessage = Response<std::optional<std::vector<SpotOrder>>>;
using FuturesOrderMessage = Response<std::optional<std::vector<FuturesOrder>>>;
using FuturesPositionMessage = Response<std::optional<std::vector<FuturesPosition>>>;
using FuturesAutoOrderMessage = Response<std::optional<std::vector<gateio::models::PriceTriggeredOrder>>>;

// How a futures market turns contracts into quantities: USDT-settled sizes
// are contracts of the quanto multiplier (1 without one); BTC-settled
// contracts are worth one quote unit each, so a book level's size in the
// base asset is the contracts over the price. Orders and positions are
// reported as the REST client reports them: contracts times the multiplier.
enum class Settlement : std::uint8_t { Usdt, Btc };

// --- conversions ---------------------------------------------------------------

std::expected<ent::market::UnifiedOrderBook, Error> into_unified(const SpotBookMessage& message, ent::Exchange exchange,
                                                                const SymbolInfoMap& symbols);
std::expected<ent::market::UnifiedPublicTrade, Error> into_unified(const Trade& trade, ent::Exchange exchange,
                                                                  const SymbolInfoMap& symbols);
// The end time is the time of the conversion: Gate.io's candles run open.
std::expected<ent::market::UnifiedCandle, Error> into_unified(const Candle& candle, ent::Exchange exchange,
                                                             const SymbolInfoMap& symbols);

std::expected<ent::market::UnifiedOrderBook, Error> into_unified(const FuturesBookMessage& message,
                                                                ent::Exchange exchange, Settlement settlement,
                                                                const SymbolInfoMap& symbols);
// The quantity is the size's magnitude; the side carries its sign.
std::expected<ent::market::UnifiedPublicTrade, Error> into_unified(const FuturesTrade& trade, ent::Exchange exchange,
                                                                  const SymbolInfoMap& symbols);
std::expected<ent::market::UnifiedCandle, Error> into_unified(const FuturesCandle& candle, ent::Exchange exchange,
                                                             const SymbolInfoMap& symbols);

// What futures and options orders share: the update's type (see
// gateio::models::rests), side (the size's sign) and sizes (contracts times
// the multiplier); the status comes from gateio::models::finish_status; the
// caller adds symbol, times, price, market and reduce-only.
ent::market::UnifiedOrderUpdate contract_update(ent::order::TimeInForce tif, double price, double size, double left,
                                                double multiplier, std::uint64_t id, const std::string& text,
                                                ent::order::OrderStatus status);

// "finish" with nothing left is a fill; with something left, a cancel. A
// buy whose fee is in the pair's base coin carries it as base_fee: Gate.io
// takes it from the coins bought. Quantities are in the base coin: what a
// limit order or a market sell states ("amount", "left") is, and a market
// buy, which states its amount in the quote coin, is sized by what it
// bought ("filled_amount") once it ended, whatever quote it left unspent
// (a fill then); while it runs Gate.io's quote figures are all there is.
// The price is the average of what traded ("avg_deal_price", else
// filled_total / filled base), the order's price before anything traded.
std::expected<ent::market::UnifiedOrderUpdate, Error> into_unified(const SpotOrder& order, ent::Exchange exchange,
                                                                  const SymbolInfoMap& symbols);
std::expected<ent::market::UnifiedOrderUpdate, Error> into_unified(const FuturesOrder& order, ent::Exchange exchange,
                                                                  Settlement settlement, const SymbolInfoMap& symbols);
// A price-triggered order as a stop of the placed order's client order id
// (Gate.io keeps none on it): open is Untriggered; finished is Triggered
// when it succeeded (the order of its trade_id trades for it), Cancelled
// when cancelled or expired, Rejected when it failed at its trigger; a
// finished one the push does not say how (no finish_as) succeeded when it
// names a trade_id, else was cancelled. The quantity is the initial
// order's, its price the initial price (the trigger's for a market order);
// triggered, it is the plain market or limit order that trades.
std::expected<ent::market::UnifiedOrderUpdate, Error> trigger_update(const gateio::models::PriceTriggeredOrder& order,
                                                                     std::string client_order_id,
                                                                     ent::Exchange exchange,
                                                                     const SymbolInfoMap& symbols);
// USDT-settled: looked up in the market's symbols; the quantity is
// |size| x the multiplier, the value that times the entry price (USDT).
// BTC-settled: no lookup; the quantity is the signed size in contracts and
// the value in BTC, the contracts' USD over the entry price (Gate.io's
// value is "calculated in settlement currency"; it pushes none).
// The side follows the mode (see gateio::models::position_side).
std::expected<ent::position::UnifiedPosition, Error> into_unified(const FuturesPosition& position,
                                                                 ent::Exchange exchange, Settlement settlement,
                                                                 const SymbolInfoMap& symbols);

// The pair of a record as Gate.io writes it ("BTC_USDT"); for candles the
// subscription name ("1m_BTC_USDT") as the topics carry it.
inline const std::string& instrument(const OrderBook& b) { return b.symbol; }
inline const std::string& instrument(const Trade& t) { return t.currency_pair; }
inline const std::string& instrument(const Candle& c) { return c.name; }
inline const std::string& instrument(const FuturesOrderBook& b) { return b.symbol; }
inline const std::string& instrument(const FuturesTrade& t) { return t.contract; }
inline const std::string& instrument(const FuturesCandle& c) { return c.name; }
inline const std::string& instrument(const FuturesTicker& t) { return t.contract; }

} // namespace vx_exchanges::gateio::ws::models
