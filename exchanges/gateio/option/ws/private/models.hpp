#pragma once

// The records of Gate.io's options private stream ("options.orders",
// "options.positions") and their unified forms. Pushes come in an envelope
// of their own: {"time", "channel", "event", "error", "result"}, without the
// "time_ms" of the spot and futures envelopes; "result" (or "data") may be
// null. Unified records name an option as a pair whose quote carries
// expiry, strike and kind: BTC / USDT-20300628-60000-C.
// https://www.gate.io/docs/developers/options/ws/en/#orders-channel
// https://www.gate.io/docs/developers/options/ws/en/#positions-channel

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "gateio/option/rest/models.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/domain/exchanges/entities/order/time_in_force.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::gateio::option::ws::private_::models {

namespace ent = vx_core::domain::exchanges::entities;
using vx_core::domain::exchanges::SymbolInfoMap;
using vx_core::utils::Error;

// The option contracts as the REST client lists them, by name: what the
// position conversion reads (the multiplier).
using ContractMap = std::unordered_map<std::string, gateio::option::rest::models::SymbolInfoResult>;

template <typename T>
struct Response {
    std::uint64_t time = 0;
    std::string channel;
    std::string event;
    std::optional<std::string> error;
    std::optional<std::vector<T>> data;
};

template <typename T>
constexpr auto json_record(vx_core::json::For<Response<T>>) {
    namespace json = vx_core::json;
    using R = Response<T>;
    return json::record("Response", json::field("time", &R::time), json::field("channel", &R::channel),
                        json::field("event", &R::event), json::field("error", &R::error),
                        json::field("data", &R::data).alias("result"));
}

// One order update. Gate.io writes "create_time" in seconds and "time_ms"
// in milliseconds; prices come as numbers or as text.
struct ExecutionReport {
    std::string contract;
    std::uint64_t create_time = 0; // seconds
    double fill_price = 0.0;
    std::string finish_as;
    std::uint64_t id = 0;
    bool is_reduce_only = false;
    double left = 0.0; // contracts not yet filled, signed like size
    double price = 0.0;
    double size = 0.0; // contracts: above 0 buys, below 0 sells
    std::string status;
    std::string text;
    ent::order::TimeInForce time_in_force = ent::order::TimeInForce::GTC;
    std::uint64_t time_ms = 0;
};

constexpr auto json_record(vx_core::json::For<ExecutionReport>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    constexpr auto lenient = &de::string_or_float::deserialize;
    using O = ExecutionReport;
    return json::record("ExecutionReport", json::field("contract", &O::contract),
                        json::field("create_time", &O::create_time),
                        json::field("fill_price", &O::fill_price).read_with<lenient>().or_default(),
                        json::field("finish_as", &O::finish_as), json::field("id", &O::id),
                        json::field("is_reduce_only", &O::is_reduce_only), json::field("left", &O::left),
                        json::field("price", &O::price).read_with<lenient>(), json::field("size", &O::size),
                        json::field("status", &O::status).or_default(), json::field("text", &O::text),
                        json::field("time_in_force", &O::time_in_force)
                            .alias("tif")
                            .read_with<gateio::models::TimeInForceName>(),
                        json::field("time_ms", &O::time_ms));
}

// One position update.
struct Position {
    std::string contract;
    double entry_price = 0.0;
    double realised_pnl = 0.0;
    double size = 0.0; // contracts: above 0 long, below 0 short
    std::uint64_t time_ms = 0;
};

constexpr auto json_record(vx_core::json::For<Position>) {
    namespace json = vx_core::json;
    using P = Position;
    return json::record("Position", json::field("contract", &P::contract), json::field("entry_price", &P::entry_price),
                        json::field("realised_pnl", &P::realised_pnl), json::field("size", &P::size),
                        json::field("time_ms", &P::time_ms));
}

using OrderMessage = Response<ExecutionReport>;
using PositionMessage = Response<Position>;

// The contract read as a pair at its first "_": BTC_USDT-20300628-60000-C is
// BTC / USDT-20300628-60000-C.
std::expected<ent::CurrencyPair, Error> contract_pair(const std::string& contract);

// Found under its contract in the unified map (quantities are contracts x
// its quanto multiplier, 1 without one); a size of 0 has no side and is
// refused; the type is Limit for an order that rests (gateio::models::rests);
// "finish_as" and "status" give the status (gateio::models::finish_status).
std::expected<ent::market::UnifiedOrderUpdate, Error> into_unified(const ExecutionReport& report,
                                                                  ent::Exchange exchange, const SymbolInfoMap& symbols);
// Found under its contract in the contract list; the quantity is |size| x
// the contract's multiplier; a position of size 0 is Closed.
std::expected<ent::position::UnifiedPosition, Error> into_unified(const Position& position, ent::Exchange exchange,
                                                                 const ContractMap& contracts);

// The contract a record names, as the account topics carry it.
inline const std::string& instrument(const ExecutionReport& r) { return r.contract; }
inline const std::string& instrument(const Position& p) { return p.contract; }

} // namespace vx_exchanges::gateio::option::ws::private_::models
