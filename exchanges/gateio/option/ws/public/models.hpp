#pragma once

// The records of Gate.io's options public stream and their unified forms:
// order-book updates, public trades and contract tickers. Unified records
// name an option as a pair whose quote carries expiry, strike and kind:
// BTC / USDT-20240329-60000-C for the contract BTC_USDT-20240329-60000-C.
// https://www.gate.io/docs/developers/options/ws/en/

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "gateio/common/ws/models.hpp"
#include "gateio/option/rest/models.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_ticker.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"

namespace vx_exchanges::gateio::option::ws::public_::models {

namespace ent = vx_core::domain::exchanges::entities;
using vx_core::domain::exchanges::SymbolInfoMap;
using vx_core::utils::Error;

// One price level: {"p": "price", "s": contracts}, as the REST book has it.
using Level = gateio::option::rest::models::Level;

// https://www.gate.io/docs/developers/options/ws/en/#order-book-update-notification
struct OrderBook {
    std::vector<Level> a;
    std::vector<Level> b;
    std::uint64_t t = 0; // milliseconds
    std::uint64_t first_update_id = 0;
    std::uint64_t last_update_id = 0;
    std::string symbol;
};

constexpr auto json_record(vx_core::json::For<OrderBook>) {
    namespace json = vx_core::json;
    using B = OrderBook;
    return json::record("OrderBook", json::field("a", &B::a), json::field("b", &B::b), json::field("t", &B::t),
                        json::field("firstUpdateId", &B::first_update_id).alias("U"),
                        json::field("lastUpdateId", &B::last_update_id).alias("u"),
                        json::field("symbol", &B::symbol).alias("s"));
}

// https://www.gate.io/docs/developers/options/ws/en/#public-contract-trades-notification
struct Trade {
    double size = 0.0; // negative for a sell
    std::uint64_t id = 0;
    std::uint64_t create_time = 0;
    std::uint64_t create_time_ms = 0;
    double price = 0.0;
    std::string contract;
    std::string underlying;
};

constexpr auto json_record(vx_core::json::For<Trade>) {
    namespace json = vx_core::json;
    using T = Trade;
    return json::record("Trade", json::field("size", &T::size), json::field("id", &T::id),
                        json::field("createTime", &T::create_time).alias("create_time"),
                        json::field("createTimeMs", &T::create_time_ms).alias("create_time_ms"),
                        json::field("price", &T::price), json::field("contract", &T::contract),
                        json::field("underlying", &T::underlying));
}

// https://www.gate.io/docs/developers/options/ws/en/#contract-tickers-notification
struct Ticker {
    std::string name;
    double last_price = 0.0;
    double mark_price = 0.0;
    std::optional<double> index_price;
    std::uint64_t position_size = 0;
    std::int64_t bid1_size = 0;
    std::int64_t ask1_size = 0;
    double bid1_price = 0.0;
    double ask1_price = 0.0;
    double vega = 0.0;
    double theta = 0.0;
    std::optional<double> rho;
    double gamma = 0.0;
    double delta = 0.0;
    double mark_iv = 0.0;
    double bid_iv = 0.0;
    double ask_iv = 0.0;
    double leverage = 0.0;
};

constexpr auto json_record(vx_core::json::For<Ticker>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    constexpr auto text = &de::de_str<double>;
    constexpr auto optional = &de::string_or_float_opt::deserialize;
    using T = Ticker;
    return json::record(
        "Ticker", json::field("name", &T::name), json::field("last_price", &T::last_price).read_with<text>(),
        json::field("mark_price", &T::mark_price).read_with<text>(),
        json::field("index_price", &T::index_price).read_with<optional>(),
        json::field("position_size", &T::position_size), json::field("bid1_size", &T::bid1_size),
        json::field("ask1_size", &T::ask1_size), json::field("bid1_price", &T::bid1_price).read_with<text>(),
        json::field("ask1_price", &T::ask1_price).read_with<text>(), json::field("vega", &T::vega).read_with<text>(),
        json::field("theta", &T::theta).read_with<text>(), json::field("rho", &T::rho).read_with<optional>(),
        json::field("gamma", &T::gamma).read_with<text>(), json::field("delta", &T::delta).read_with<text>(),
        json::field("mark_iv", &T::mark_iv).read_with<text>(), json::field("bid_iv", &T::bid_iv).read_with<text>(),
        json::field("ask_iv", &T::ask_iv).read_with<text>(), json::field("leverage", &T::leverage).read_with<text>());
}

using BookMessage = gateio::ws::models::Response<OrderBook>;
using TradeMessage = gateio::ws::models::Response<std::vector<Trade>>;
using TickerMessage = gateio::ws::models::Response<Ticker>;

// The unified pair of a contract from its symbol information: the base, and
// the quote followed by expiry (YYYYMMDD, UTC), strike and C or P; the
// plain pair for an entry without option details. Unknown contracts:
// "cannot find symbol info for symbol: <contract>".
std::expected<ent::CurrencyPair, Error> option_symbol(const std::string& contract, const SymbolInfoMap& symbols);

// "all" is a snapshot, "update" a delta; any other event is refused.
std::expected<ent::market::UnifiedOrderBook, Error> into_unified(const BookMessage& message,
                                                                const SymbolInfoMap& symbols);
// The quantity keeps the size's sign; a negative size is a sell.
std::expected<ent::market::UnifiedPublicTrade, Error> into_unified(const Trade& trade, const SymbolInfoMap& symbols);
// The greeks and implied volatilities; stamped with the push's time.
std::expected<ent::market::UnifiedTicker, Error> into_unified(const TickerMessage& message,
                                                             const SymbolInfoMap& symbols);

inline const std::string& instrument(const OrderBook& b) { return b.symbol; }
inline const std::string& instrument(const Trade& t) { return t.contract; }
inline const std::string& instrument(const Ticker& t) { return t.name; }

} // namespace vx_exchanges::gateio::option::ws::public_::models
