#pragma once

// Binance's order books in their two forms: the REST depth snapshot (GET
// /api/v3/depth and the futures equivalents), with the last update id it
// contains, and the depth-update event of the streams, with the range of
// update ids it covers; levels are pairs of decimal texts. A snapshot turns
// into an event-shaped record so that a local book can be seeded from it and
// fed the events through one path; both convert into unified books.
// https://developers.binance.com/docs/binance-spot-api-docs/rest-api/market-data-endpoints#order-book
// https://developers.binance.com/docs/binance-spot-api-docs/web-socket-streams#diff-depth-stream

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::binance::models {

// [price, quantity], both decimal texts.
struct Level {
    double price = 0;
    double quantity = 0;
};

// The levels as the domain's, in their order, each an Update.
std::vector<vx_core::domain::exchanges::entities::market::Level> unified_levels(const std::vector<Level>& levels);

struct OrderBookSnapshot {
    std::uint64_t last_update_id = 0;
    std::uint64_t message_output_time = 0;
    std::uint64_t transaction_time = 0;
    std::optional<std::string> symbol;
    std::optional<std::string> pair;
    std::vector<Level> bids;
    std::vector<Level> asks;
};

constexpr auto json_record(vx_core::json::For<Level>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    return json::record("Level", json::field("price", &Level::price).read_with<&de::de_str<double>>(),
                        json::field("quantity", &Level::quantity).read_with<&de::de_str<double>>());
}

constexpr auto json_record(vx_core::json::For<OrderBookSnapshot>) {
    namespace json = vx_core::json;
    using T = OrderBookSnapshot;
    return json::record("OrderBookSnapshot", json::field("lastUpdateId", &T::last_update_id).alias("u"),
                        json::field("messageOutputTime", &T::message_output_time).alias("E").or_default(),
                        json::field("transactionTime", &T::transaction_time).alias("T").or_default(),
                        json::field("symbol", &T::symbol), json::field("pair", &T::pair),
                        json::field("bids", &T::bids), json::field("asks", &T::asks));
}

// A depth-update event, read under its long names or the stream's short keys.
struct OrderBook {
    std::string event_type;
    std::uint64_t event_time = 0;
    std::uint64_t trade_time = 0;
    std::string symbol;
    std::optional<std::string> pair;
    std::uint64_t first_update_id = 0;
    std::uint64_t final_update_id = 0;
    std::uint64_t last_stream_id = 0;
    std::vector<Level> bids;
    std::vector<Level> asks;

    // The snapshot as a record of event type "snapshot": its levels, its
    // output and transaction times, and its last update id as last_stream_id;
    // the update-id range is 0 and the snapshot's own symbol is replaced.
    static OrderBook from_snapshot(OrderBookSnapshot snapshot, std::string symbol);
};

constexpr auto json_record(vx_core::json::For<OrderBook>) {
    namespace json = vx_core::json;
    using T = OrderBook;
    return json::record("OrderBook", json::field("event_type", &T::event_type).alias("e"),
                        json::field("event_time", &T::event_time).alias("E"),
                        json::field("trade_time", &T::trade_time).alias("T").or_default(),
                        json::field("symbol", &T::symbol).alias("s"), json::field("pair", &T::pair).alias("ps"),
                        json::field("first_update_id", &T::first_update_id).alias("U"),
                        json::field("final_update_id", &T::final_update_id).alias("u"),
                        json::field("last_stream_id", &T::last_stream_id).alias("pu").or_default(),
                        json::field("bids", &T::bids).alias("b"), json::field("asks", &T::asks).alias("a"));
}

// Snapshot for a record made from a snapshot, Delta for every stream event;
// spot books are stamped with the event time and the final update id, the
// other markets with the transaction time and the previous event's id.
// "Symbol not found" for a symbol the map lacks.
std::expected<vx_core::domain::exchanges::entities::market::UnifiedOrderBook, vx_core::utils::Error> into_unified(
    const OrderBook& book, const vx_core::domain::exchanges::SymbolInfoMap& symbols,
    vx_core::domain::exchanges::entities::Exchange exchange);

// A Snapshot of the pair found under the snapshot's symbol ("Symbol not
// found" otherwise, also without a symbol), stamped with the transaction
// time, every level kept in order as an Update.
std::expected<vx_core::domain::exchanges::entities::market::UnifiedOrderBook, vx_core::utils::Error> into_unified(
    const OrderBookSnapshot& snapshot, const vx_core::domain::exchanges::SymbolInfoMap& symbols,
    vx_core::domain::exchanges::entities::Exchange exchange);

} // namespace vx_exchanges::binance::models
