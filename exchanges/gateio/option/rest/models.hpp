#pragma once

// The records of Gate.io's options REST interface: a contract of the
// contract list, the order (one format for a new, cancelled or open order),
// a position, the order-book snapshot; and their unified forms. The
// cross-margin account is the spot one.
// https://www.gate.io/docs/developers/apiv4/en/#options

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "gateio/common/futures_models.hpp"
#include "kit/json_fields.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_symbol_info.hpp"
#include "vx_core/domain/exchanges/entities/order/time_in_force.hpp"
#include "vx_core/domain/exchanges/entities/order/unified_order.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::gateio::option::rest::models {

namespace ent = vx_core::domain::exchanges::entities;

// One element of GET /options/contracts. The keys Gate.io's documentation
// does not list (is_active, the best bid and ask, the mark price's bounds,
// the settlement fees, position_limit) are read when sent, and are 0 or
// blank when not.
// https://www.gate.io/docs/developers/apiv4/en/#list-all-the-contracts-with-specified-underlying-and-expiration-time
struct SymbolInfoResult {
    bool is_active = false;
    std::string mark_price_round;
    std::string settle_fee_rate;
    double bid1_size = 0;
    std::string taker_fee_rate;
    std::string price_limit_fee_rate;
    double order_price_round = 0;
    std::string tag;
    std::string ref_rebate_rate;
    std::string name;
    double strike_price = 0;
    double ask1_price = 0;
    std::string ref_discount_rate;
    double order_price_deviate = 0;
    double ask1_size = 0;
    std::string mark_price_down;
    std::uint64_t orderbook_id = 0;
    bool is_call = false;
    double last_price = 0;
    double mark_price = 0;
    std::string underlying;
    std::uint64_t create_time = 0;
    std::string settle_limit_fee_rate;
    std::uint64_t orders_limit = 0;
    std::string mark_price_up;
    std::uint64_t position_size = 0;
    std::uint64_t order_size_max = 0;
    std::uint64_t position_limit = 0;
    double multiplier = 0;
    std::uint64_t order_size_min = 0;
    std::uint64_t trade_size = 0;
    double underlying_price = 0;
    std::string maker_fee_rate;
    std::uint64_t expiration_time = 0; // epoch seconds
    std::uint64_t trade_id = 0;
    std::string bid1_price;
};

// Lenient numbers are written back as text, so the list the shared cache
// keeps reads back equal.
constexpr auto json_record(vx_core::json::For<SymbolInfoResult>) {
    namespace json = vx_core::json;
    using T = SymbolInfoResult;
    return json::record(
        "SymbolInfoResult", json::field("is_active", &T::is_active).or_default(),
        json::field("mark_price_round", &T::mark_price_round), json::field("settle_fee_rate", &T::settle_fee_rate).or_default(),
        json::field("bid1_size", &T::bid1_size).or_default(), json::field("taker_fee_rate", &T::taker_fee_rate),
        json::field("price_limit_fee_rate", &T::price_limit_fee_rate),
        kit::text_number("order_price_round", &T::order_price_round), json::field("tag", &T::tag),
        json::field("ref_rebate_rate", &T::ref_rebate_rate), json::field("name", &T::name),
        kit::text_number("strike_price", &T::strike_price), kit::text_number("ask1_price", &T::ask1_price).or_default(),
        json::field("ref_discount_rate", &T::ref_discount_rate),
        kit::text_number("order_price_deviate", &T::order_price_deviate), json::field("ask1_size", &T::ask1_size).or_default(),
        json::field("mark_price_down", &T::mark_price_down).or_default(), json::field("orderbook_id", &T::orderbook_id),
        json::field("is_call", &T::is_call), kit::text_number("last_price", &T::last_price),
        kit::text_number("mark_price", &T::mark_price), json::field("underlying", &T::underlying),
        json::field("create_time", &T::create_time), json::field("settle_limit_fee_rate", &T::settle_limit_fee_rate).or_default(),
        json::field("orders_limit", &T::orders_limit), json::field("mark_price_up", &T::mark_price_up).or_default(),
        json::field("position_size", &T::position_size), json::field("order_size_max", &T::order_size_max),
        json::field("position_limit", &T::position_limit).or_default(), kit::text_number("multiplier", &T::multiplier),
        json::field("order_size_min", &T::order_size_min), json::field("trade_size", &T::trade_size),
        kit::text_number("underlying_price", &T::underlying_price), json::field("maker_fee_rate", &T::maker_fee_rate),
        json::field("expiration_time", &T::expiration_time), json::field("trade_id", &T::trade_id),
        json::field("bid1_price", &T::bid1_price).or_default());
}

// The pair is the underlying's ("Invalid symbol: {}" without a "_"); every
// contract settles in USDT; quantities are contracts x multiplier. An expiry
// beyond the date range fails the conversion.
std::expected<ent::market::UnifiedSymbolInfo, vx_core::utils::Error> into_unified(const SymbolInfoResult& contract);

// An options order as placing, cancelling and listing give it. The size is
// signed contracts: above 0 buys, below 0 sells.
// https://www.gate.io/docs/developers/apiv4/en/#create-an-options-order
struct OptionOrder {
    std::uint64_t id = 0;
    double create_time = 0; // epoch seconds, with a fraction
    std::optional<double> finish_time;
    std::optional<std::string> finish_as;
    std::string order_status;
    std::string contract;
    double size = 0;
    std::uint64_t iceberg = 0;
    double price = 0;
    bool is_close = false;
    bool is_liq = false;
    bool is_reduce_only = false;
    ent::order::TimeInForce tif = ent::order::TimeInForce::GTC;
    std::int64_t left = 0;
    double fill_price = 0;
    std::string text;
};

using CreateOrderResult = OptionOrder;
using CancelOrderResult = OptionOrder;
using GetOrderResult = OptionOrder;
// Options orders cannot be amended: the type of the refusal's result only.
using ReplaceOrderResult = gateio::models::FuturesOrder;

constexpr auto json_record(vx_core::json::For<OptionOrder>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using T = OptionOrder;
    return json::record(
        "OptionOrder", json::field("id", &T::id), json::field("create_time", &T::create_time),
        json::field("finish_time", &T::finish_time).read_with<&de::string_or_float_opt::deserialize>().or_default(),
        json::field("finish_as", &T::finish_as), json::field("order_status", &T::order_status).alias("status"),
        json::field("contract", &T::contract), json::field("size", &T::size), json::field("iceberg", &T::iceberg),
        kit::text_number("price", &T::price), json::field("is_close", &T::is_close),
        json::field("is_liq", &T::is_liq), json::field("is_reduce_only", &T::is_reduce_only).or_default(),
        json::field("tif", &T::tif).read_with<gateio::models::TimeInForceName>(), json::field("left", &T::left),
        kit::text_number("fill_price", &T::fill_price), json::field("text", &T::text));
}

// Found under its contract in the market's unified map ("Cannot find symbol
// info for {} in exchange {}"); the quantity is |size| scaled by the
// contract's quantity precision; a size of 0 has no side and is refused;
// orders that rest (gateio::models::rests) are Limit, the others Market.
std::expected<ent::order::UnifiedOrder<OptionOrder>, vx_core::utils::Error> into_unified(
    OptionOrder order, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols);

// The options account: its user id, which names the options account
// channels, and the balance of an account in classic mode.
// https://www.gate.io/docs/developers/apiv4/en/#listoptionsaccount-responses
struct OptionsAccount {
    std::uint64_t user = 0;
    std::string currency;
    double total = 0;
    double equity = 0;
    double init_margin = 0;
    double maint_margin = 0;
    double order_margin = 0;
    double available = 0;
};

constexpr auto json_record(vx_core::json::For<OptionsAccount>) {
    using T = OptionsAccount;
    return vx_core::json::record(
        "OptionsAccount", kit::text_u64("user", &T::user), vx_core::json::field("currency", &T::currency),
        kit::text_number("total", &T::total), kit::text_number("equity", &T::equity),
        kit::text_number("init_margin", &T::init_margin), kit::text_number("maint_margin", &T::maint_margin),
        kit::text_number("order_margin", &T::order_margin), kit::text_number("available", &T::available));
}

// The account's one currency: wallet = total, available = available, the
// margin of positions and orders as the initial margin, the equity as the
// margin balance.
ent::balance::UnifiedBalance into_unified(const OptionsAccount& account);

// The pending close order of a position.
struct PositionCloseOrder {
    std::uint64_t id = 0;
    double price = 0;
    bool is_liq = false;
};

constexpr auto json_record(vx_core::json::For<PositionCloseOrder>) {
    namespace json = vx_core::json;
    using T = PositionCloseOrder;
    return json::record("PositionCloseOrder", json::field("id", &T::id), kit::text_number("price", &T::price),
                        json::field("is_liq", &T::is_liq));
}

// One element of GET /options/positions.
// https://www.gate.io/docs/developers/apiv4/en/#list-user-s-positions-of-specified-underlying
struct Position {
    std::string contract;
    std::string underlying;
    double entry_price = 0;
    double mark_iv = 0;
    double mark_price = 0;
    double underlying_price = 0;
    std::uint64_t pending_orders = 0;
    double realised_pnl = 0;
    double unrealised_pnl = 0;
    double gamma = 0;
    double delta = 0;
    double vega = 0;
    double theta = 0;
    double size = 0;
    std::uint64_t user = 0;
    std::optional<PositionCloseOrder> close_order;
};

constexpr auto json_record(vx_core::json::For<Position>) {
    namespace json = vx_core::json;
    using T = Position;
    return json::record(
        "Position", json::field("contract", &T::contract), json::field("underlying", &T::underlying),
        kit::text_number("entry_price", &T::entry_price), kit::text_number("mark_iv", &T::mark_iv),
        kit::text_number("mark_price", &T::mark_price), kit::text_number("underlying_price", &T::underlying_price),
        json::field("pending_orders", &T::pending_orders), kit::text_number("realised_pnl", &T::realised_pnl),
        kit::text_number("unrealised_pnl", &T::unrealised_pnl), kit::text_number("gamma", &T::gamma),
        kit::text_number("delta", &T::delta), kit::text_number("vega", &T::vega), kit::text_number("theta", &T::theta),
        json::field("size", &T::size), json::field("user", &T::user), json::field("close_order", &T::close_order));
}

// The contract found in the client's own records ("Cannot find symbol info
// for {} in exchange {}"); the symbol is the contract name split at its
// first "_" (BTC and USDT-20240628-60000-C); the quantity |size| x the
// multiplier; the liquidation price the close order's, else 0.
std::expected<ent::position::UnifiedPosition, vx_core::utils::Error> into_unified(
    const Position& position, ent::Exchange exchange,
    const std::unordered_map<std::string, SymbolInfoResult>& contracts);

// One level of an options order book: the price as text, the size in contracts.
struct Level {
    double p = 0;
    std::uint64_t s = 0;
};

constexpr auto json_record(vx_core::json::For<Level>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    return json::record("Level", json::field("p", &Level::p).read_with<&de::de_str<double>>(),
                        json::field("s", &Level::s));
}

// GET /options/order_book, which the options streams read.
struct OrderBookSnapshot {
    std::vector<Level> asks;
    std::vector<Level> bids;
    std::uint64_t id = 0;
    double current = 0;
    double update = 0;
};

constexpr auto json_record(vx_core::json::For<OrderBookSnapshot>) {
    namespace json = vx_core::json;
    using T = OrderBookSnapshot;
    return json::record("OrderBookSnapshot", json::field("asks", &T::asks), json::field("bids", &T::bids),
                        json::field("id", &T::id), json::field("current", &T::current),
                        json::field("update", &T::update));
}

} // namespace vx_exchanges::gateio::option::rest::models
