#pragma once

// Binance's REST depth snapshot (GET /api/v3/depth and the futures
// equivalents): the last update id it contains and its levels, each a pair
// of decimal texts; and its conversion into a unified snapshot.
// https://developers.binance.com/docs/binance-spot-api-docs/rest-api/market-data-endpoints#order-book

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
    return json::record("OrderBookSnapshot", json::field("lastUpdateId", &T::last_update_id),
                        json::field("messageOutputTime", &T::message_output_time).alias("E").or_default(),
                        json::field("transactionTime", &T::transaction_time).alias("T").or_default(),
                        json::field("symbol", &T::symbol), json::field("pair", &T::pair),
                        json::field("bids", &T::bids), json::field("asks", &T::asks));
}

// A Snapshot of the pair found under the snapshot's symbol ("Symbol not
// found" otherwise, also without a symbol), stamped with the transaction
// time, every level kept in order as an Update.
std::expected<vx_core::domain::exchanges::entities::market::UnifiedOrderBook, vx_core::utils::Error> into_unified(
    const OrderBookSnapshot& snapshot, const vx_core::domain::exchanges::SymbolInfoMap& symbols,
    vx_core::domain::exchanges::entities::Exchange exchange);

} // namespace vx_exchanges::binance::models
