#pragma once

// The records of Binance's options public streams: trades ("<underlying>@trade"),
// depth updates ("<symbol>@depth@<speed>ms") and tickers ("<symbol>@ticker"),
// each read under the exchange's short key or the field's own name, and their
// unified forms. An option contract's unified pair is its underlying and
// "<yymmdd>-<strike>-<C|P>", made from the symbol information, not the text.
// https://developers.binance.com/docs/derivatives/option/websocket-market-streams

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "binance/common/models/order_book.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_public_trade.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_ticker.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "binance/common/ws/models.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::binance::option::ws::public_::models {

namespace ent = vx_core::domain::exchanges::entities;
using binance::models::Level;
using vx_core::domain::exchanges::SymbolInfoMap;
using vx_core::utils::Error;

namespace detail {
using binance::ws::models::detail::both;
using binance::ws::models::detail::both_text;
} // namespace detail

// Binance's order ids may pass 64 bits.
__extension__ typedef unsigned __int128 OrderId128;

struct Trade {
    std::string event_type;
    std::uint64_t event_time = 0;
    std::uint64_t trade_time = 0;
    std::string symbol;
    std::uint64_t trade_id = 0;
    double price = 0;
    double quantity = 0;
    OrderId128 buyer_order_id = 0;
    OrderId128 sell_order_id = 0;
    std::int8_t direction = 1; // -1: the seller took the book
};

constexpr auto json_record(vx_core::json::For<Trade>) {
    using T = Trade;
    using detail::both;
    using detail::both_text;
    return vx_core::json::record("Trade", both("event_type", "e", &T::event_type),
                                 both("event_time", "E", &T::event_time), both("trade_time", "T", &T::trade_time),
                                 both("symbol", "s", &T::symbol), both_text("trade_id", "t", &T::trade_id),
                                 both_text("price", "p", &T::price), both_text("quantity", "q", &T::quantity),
                                 both_text("buyer_order_id", "b", &T::buyer_order_id),
                                 both_text("sell_order_id", "a", &T::sell_order_id),
                                 both_text("direction", "S", &T::direction));
}

// A depth update; the book task also makes one of event type "snapshot"
// from the REST snapshot.
struct OrderBook {
    std::string event_type;
    std::uint64_t trade_time = 0;
    std::string symbol;
    std::uint64_t final_update_id = 0;
    std::uint64_t last_stream_id = 0; // the previous update's final id
    std::vector<Level> bids;
    std::vector<Level> asks;

    // The snapshot's levels and transaction time, its last update id as
    // last_stream_id, final_update_id 0, under the update's symbol.
    static OrderBook from_snapshot(binance::models::OrderBookSnapshot snapshot, std::string symbol);
};

constexpr auto json_record(vx_core::json::For<OrderBook>) {
    using T = OrderBook;
    using detail::both;
    return vx_core::json::record("OrderBook", both("event_type", "e", &T::event_type),
                                 both("trade_time", "T", &T::trade_time).or_default(), both("symbol", "s", &T::symbol),
                                 both("final_update_id", "u", &T::final_update_id),
                                 both("last_stream_id", "pu", &T::last_stream_id), both("bids", "b", &T::bids),
                                 both("asks", "a", &T::asks));
}

struct Ticker {
    std::string event_type;
    std::uint64_t event_time = 0;
    std::string symbol;
    double open_price = 0;
    double high_price = 0;
    double low_price = 0;
    double latest_price = 0;
    double volume = 0;
    double trade_amount = 0;
    double price_change_percent = 0;
    double price_change = 0;
    double last_trade_volume = 0;
    std::uint64_t first_trade_id = 0;
    std::uint64_t last_trade_id = 0;
    std::uint64_t num_of_trades = 0;
    double best_buy_price = 0;
    double best_sell_price = 0;
    double best_buy_qty = 0;
    double best_sell_qty = 0;
    double buy_implied_vol = 0;
    double sell_implied_vol = 0;
    double delta = 0;
    double theta = 0;
    double gamma = 0;
    double vega = 0;
    double implied_vol = 0;
    double mark_price = 0;
    double buy_max_price = 0;
    double sell_min_price = 0;
    double estimated_strike_price = 0;
};

constexpr auto json_record(vx_core::json::For<Ticker>) {
    using T = Ticker;
    using detail::both;
    using detail::both_text;
    return vx_core::json::record(
        "Ticker", both("event_type", "e", &T::event_type), both("event_time", "E", &T::event_time),
        both("symbol", "s", &T::symbol), both_text("open_price", "o", &T::open_price),
        both_text("high_price", "h", &T::high_price), both_text("low_price", "l", &T::low_price),
        both_text("latest_price", "c", &T::latest_price), both_text("volume", "V", &T::volume),
        both_text("trade_amount", "A", &T::trade_amount).or_default(),
        both_text("price_change_percent", "P", &T::price_change_percent),
        both_text("price_change", "p", &T::price_change), both_text("last_trade_volume", "Q", &T::last_trade_volume),
        both_text("first_trade_id", "F", &T::first_trade_id), both_text("last_trade_id", "L", &T::last_trade_id),
        both("num_of_trades", "n", &T::num_of_trades),
        both_text("best_buy_price", "bo", &T::best_buy_price).or_default(),
        both_text("best_sell_price", "ao", &T::best_sell_price), both_text("best_buy_qty", "bq", &T::best_buy_qty),
        both_text("best_sell_qty", "aq", &T::best_sell_qty).or_default(),
        both_text("buy_implied_vol", "b", &T::buy_implied_vol),
        both_text("sell_implied_vol", "a", &T::sell_implied_vol), both_text("delta", "d", &T::delta),
        both_text("theta", "t", &T::theta), both_text("gamma", "g", &T::gamma), both_text("vega", "v", &T::vega),
        both_text("implied_vol", "vo", &T::implied_vol).or_default(), both_text("mark_price", "mp", &T::mark_price),
        both_text("buy_max_price", "hl", &T::buy_max_price),
        both_text("sell_min_price", "ll", &T::sell_min_price).or_default(),
        both_text("estimated_strike_price", "eep", &T::estimated_strike_price));
}

// The unified pair of a listed option: its underlying and
// "<yymmdd>-<strike>-<C|P>" (UTC date, shortest strike text); an entry
// without option details keeps its own pair.
ent::CurrencyPair contract_pair(const ent::market::UnifiedSymbolInfo& info);

// "Symbol not found" for a symbol the map lacks.
std::expected<ent::market::UnifiedPublicTrade, Error> into_unified(const Trade& trade, const SymbolInfoMap& symbols);
std::expected<ent::market::UnifiedOrderBook, Error> into_unified(const OrderBook& book, const SymbolInfoMap& symbols,
                                                                 ent::Exchange exchange);
std::expected<ent::market::UnifiedTicker, Error> into_unified(const Ticker& ticker, const SymbolInfoMap& symbols);

// The texts the stream tasks log a record by.
std::string describe(const Trade& trade);
std::string describe(const Ticker& ticker);

} // namespace vx_exchanges::binance::option::ws::public_::models
