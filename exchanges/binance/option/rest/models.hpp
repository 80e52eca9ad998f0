#pragma once

// The records of Binance's options REST interface: the exchange information
// (option contracts, assets and symbols with their filters, read under
// Binance's keys or under the snake-case names of the cache form the writer
// gives), the replies of a new order, a cancel and one open order, one entry
// of the position reply, the options account (the same record as USD-M's)
// and the depth reply.
// https://developers.binance.com/docs/derivatives/option/market-data/Exchange-Information
// https://developers.binance.com/docs/derivatives/option/trade
// https://developers.binance.com/docs/derivatives/option/market-data/Order-Book

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "binance/common/models/derivatives_account.hpp"
#include "binance/common/models/futures_symbol_info.hpp"
#include "binance/common/models/order.hpp"
#include "binance/common/models/order_book.hpp"
#include "binance/common/models/position.hpp"
#include "kit/json_fields.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/domain/exchanges/unified.hpp"

namespace vx_exchanges::binance::option::rest::models {

namespace ent = vx_core::domain::exchanges::entities;
using binance::models::RateLimits;
// The options market's seven filter kinds are USD-M's, in the same order.
using SymbolFilters = binance::models::futures::LinearSymbolFilters;

struct ContractData {
    std::uint64_t id = 0;
    std::string base_asset;
    std::string quote_asset;
    std::string underlying;
    std::string settle_asset;
    friend bool operator==(const ContractData&, const ContractData&) = default;
};

struct AssetsData {
    std::uint64_t id = 0;
    std::string name;
    friend bool operator==(const AssetsData&, const AssetsData&) = default;
};

struct SymbolData {
    std::uint64_t contract_id = 0;
    std::uint64_t expiry_date = 0; // epoch milliseconds
    std::uint64_t id = 0;
    std::string symbol; // BTC-240628-60000-C
    std::string side;   // CALL or PUT
    double strike_price = 0;
    std::string underlying;
    std::uint64_t unit = 0;
    double maker_fee_rate = 0;
    double taker_fee_rate = 0;
    double min_qty = 0;
    std::string quote_asset;
    double max_qty = 0;
    double initial_margin = 0;
    double maintenance_margin = 0;
    double min_initial_margin = 0;
    double min_maintenance_margin = 0;
    std::uint64_t price_scale = 0;
    std::uint64_t quantity_scale = 0;
    std::vector<SymbolFilters> filters;
    friend bool operator==(const SymbolData&, const SymbolData&) = default;
};

// GET /eapi/v1/exchangeInfo
struct SymbolInfoResult {
    std::string timezone;
    std::uint64_t server_time = 0;
    std::vector<ContractData> option_contracts;
    std::vector<AssetsData> option_assets;
    std::vector<SymbolData> option_symbols;
    std::vector<RateLimits> rate_limits;
    friend bool operator==(const SymbolInfoResult&, const SymbolInfoResult&) = default;
};

constexpr auto json_record(vx_core::json::For<ContractData>) {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    using T = ContractData;
    // No ids in the documented examples.
    return json::record("ContractData", json::field("id", &T::id).or_default(),
                        f::named("base_asset", "baseAsset", &T::base_asset),
                        f::named("quote_asset", "quoteAsset", &T::quote_asset),
                        json::field("underlying", &T::underlying),
                        f::named("settle_asset", "settleAsset", &T::settle_asset));
}

constexpr auto json_record(vx_core::json::For<AssetsData>) {
    namespace json = vx_core::json;
    return json::record("AssetsData", json::field("id", &AssetsData::id).or_default(),
                        json::field("name", &AssetsData::name));
}

constexpr auto json_record(vx_core::json::For<SymbolData>) {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    using T = SymbolData;
    return json::record(
        // The current documentation's example gives neither ids nor fee rates.
        "SymbolData", f::named("contract_id", "contractId", &T::contract_id).or_default(),
        f::named("expiry_date", "expiryDate", &T::expiry_date), json::field("id", &T::id).or_default(),
        json::field("symbol", &T::symbol), json::field("side", &T::side),
        kit::text_number("strike_price", &T::strike_price).alias("strikePrice"),
        json::field("underlying", &T::underlying), json::field("unit", &T::unit),
        kit::text_number("maker_fee_rate", &T::maker_fee_rate).alias("makerFeeRate").or_default(),
        kit::text_number("taker_fee_rate", &T::taker_fee_rate).alias("takerFeeRate").or_default(),
        kit::text_number("min_qty", &T::min_qty).alias("minQty"), f::named("quote_asset", "quoteAsset", &T::quote_asset),
        kit::text_number("max_qty", &T::max_qty).alias("maxQty"),
        kit::text_number("initial_margin", &T::initial_margin).alias("initialMargin"),
        kit::text_number("maintenance_margin", &T::maintenance_margin).alias("maintenanceMargin"),
        kit::text_number("min_initial_margin", &T::min_initial_margin).alias("minInitialMargin"),
        kit::text_number("min_maintenance_margin", &T::min_maintenance_margin).alias("minMaintenanceMargin"),
        f::named("price_scale", "priceScale", &T::price_scale),
        f::named("quantity_scale", "quantityScale", &T::quantity_scale), json::field("filters", &T::filters));
}

constexpr auto json_record(vx_core::json::For<SymbolInfoResult>) {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    using T = SymbolInfoResult;
    return json::record("SymbolInfoResult", json::field("timezone", &T::timezone),
                        f::named("server_time", "serverTime", &T::server_time),
                        f::named("option_contracts", "optionContracts", &T::option_contracts),
                        f::named("option_assets", "optionAssets", &T::option_assets),
                        f::named("option_symbols", "optionSymbols", &T::option_symbols),
                        f::named("rate_limits", "rateLimits", &T::rate_limits));
}

// Every option symbol keyed by Binance's symbol text, the later of two with
// one symbol staying: the pair of the symbol's base and the quote asset;
// precisions from the price filter's minimum price and the lot size's
// minimum quantity, which with its maximum bounds quantities and amounts;
// the strike from the symbol text, CALL (any letter case) or else a put,
// settled in the quote asset, delivered at the expiry date. The first
// symbol that does not convert fails the whole map: "Failed to extract
// option info from symbol {}", "Unable to find 'minQty' in SymbolFilters",
// "Unable to find 'minPrice' in SymbolFilters", the strike's parse error,
// or "Expiry date of {} out of range: {}".
std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const SymbolInfoResult& result);

// POST /eapi/v1/order. Its orig in an order response keeps its keys in byte
// order, and so does the cancel's.
struct CreateOrderResult {
    static constexpr bool orig_keys_sorted = true;
    std::uint64_t order_id = 0;
    std::string symbol;
    double price = 0;
    double quantity = 0;
    std::string executed_qty;
    std::string fee;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    ent::order::OrderType order_type;
    ent::order::TimeInForce time_in_force = ent::order::TimeInForce::GTC;
    bool reduce_only = false;
    bool post_only = false;
    std::uint64_t create_time = 0;
    std::uint64_t update_time = 0;
    std::string status;
    std::string avg_price;
    std::string client_order_id;
    std::uint64_t price_scale = 0;
    std::uint64_t quantity_scale = 0;
    std::string option_side;
    std::string quote_asset;
    bool mmp = false;
};

// DELETE /eapi/v1/order: the new order's fields and "source", which the
// tables read and write after the client order id.
struct CancelOrderResult : CreateOrderResult {
    std::string source;
};

// One element of GET /eapi/v1/openOrders: the cancel's fields under their own name.
struct GetOrderResult : CancelOrderResult {};

namespace detail {
// The fields both order records share, up to the client order id; then the
// cancel's "source"; then the scales, sides, asset and the MMP flag.
template <typename T>
constexpr auto order_head() {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    return std::make_tuple(
        f::named("order_id", "orderId", &T::order_id), json::field("symbol", &T::symbol), f::price(&T::price),
        kit::text_number("quantity", &T::quantity), f::named("executed_qty", "executedQty", &T::executed_qty),
        // Binance dropped "fee" and "postOnly" from these replies on 2026-01-19; older ones have both.
        json::field("fee", &T::fee).or_default(), json::field("side", &T::side),
        f::named("order_type", "type", &T::order_type), f::named("time_in_force", "timeInForce", &T::time_in_force),
        f::named("reduce_only", "reduceOnly", &T::reduce_only),
        f::named("post_only", "postOnly", &T::post_only).or_default(),
        // The cancel and ACK replies have "createDate" in its place (not
        // read); the ACK reply has no update time.
        f::named("create_time", "createTime", &T::create_time).or_default(),
        f::named("update_time", "updateTime", &T::update_time).or_default(), json::field("status", &T::status),
        f::named("avg_price", "avgPrice", &T::avg_price),
        f::named("client_order_id", "clientOrderId", &T::client_order_id));
}
template <typename T>
constexpr auto order_tail() {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    return std::make_tuple(f::named("price_scale", "priceScale", &T::price_scale),
                           f::named("quantity_scale", "quantityScale", &T::quantity_scale),
                           f::named("option_side", "optionSide", &T::option_side),
                           f::named("quote_asset", "quoteAsset", &T::quote_asset), json::field("mmp", &T::mmp));
}
template <typename T>
constexpr auto order_record(std::string_view name) {
    namespace json = vx_core::json;
    if constexpr (std::is_same_v<T, GetOrderResult>) {
        // The open-orders example has no source, the one-order query's has.
        return std::apply([&](auto... fields) { return json::record(name, fields...); },
                          std::tuple_cat(order_head<T>(),
                                         std::make_tuple(json::field("source", &T::source).or_default()),
                                         order_tail<T>()));
    } else if constexpr (requires { &T::source; }) {
        return std::apply([&](auto... fields) { return json::record(name, fields...); },
                          std::tuple_cat(order_head<T>(), std::make_tuple(json::field("source", &T::source)),
                                         order_tail<T>()));
    } else {
        return std::apply([&](auto... fields) { return json::record(name, fields...); },
                          std::tuple_cat(order_head<T>(), order_tail<T>()));
    }
}
} // namespace detail

constexpr auto json_record(vx_core::json::For<CreateOrderResult>) {
    return detail::order_record<CreateOrderResult>("CreateOrderResult");
}
constexpr auto json_record(vx_core::json::For<CancelOrderResult>) {
    return detail::order_record<CancelOrderResult>("CancelOrderResult");
}
constexpr auto json_record(vx_core::json::For<GetOrderResult>) {
    return detail::order_record<GetOrderResult>("GetOrderResult");
}

// One element of GET /eapi/v1/position. Its numbers are decimal texts.
// The documentation's two examples differ: the older gives "reducibleQty",
// "ror" and "positionCost" but no "time", the current one the other way
// round; each is read without the keys it lacks.
// https://developers.binance.com/docs/derivatives/options-trading/trade/Option-Position-Information
struct PositionRisk {
    double entry_price = 0;
    std::string symbol;
    binance::models::EventPositionSide position_side = binance::models::EventPositionSide::Both;
    double quantity = 0; // signed
    double reducible_qty = 0;
    double mark_value = 0;
    double ror = 0;
    double unrealized_profit = 0;
    double mark_price = 0;
    double strike_price = 0;
    std::optional<double> position_cost;
    std::uint64_t expiry_date = 0;
    std::uint64_t price_scale = 0;
    std::uint64_t quantity_scale = 0;
    std::string option_side;
    std::string quote_asset;
    std::uint64_t time = 0;
};

constexpr auto json_record(vx_core::json::For<PositionRisk>) {
    namespace json = vx_core::json;
    namespace d = binance::models::detail;
    using T = PositionRisk;
    return json::record(
        "PositionRisk", d::float_text("entryPrice", &T::entry_price), json::field("symbol", &T::symbol),
        json::field("positionSide", &T::position_side).alias("side"), d::float_text("quantity", &T::quantity),
        d::float_text("reducibleQty", &T::reducible_qty).or_default(), d::float_text("markValue", &T::mark_value),
        d::float_text("ror", &T::ror).or_default(),
        d::float_text("unrealizedProfit", &T::unrealized_profit).alias("unrealizedPNL"),
        d::float_text("markPrice", &T::mark_price), d::float_text("strikePrice", &T::strike_price),
        d::optional_float("positionCost", &T::position_cost), json::field("expiryDate", &T::expiry_date),
        json::field("priceScale", &T::price_scale), json::field("quantityScale", &T::quantity_scale),
        json::field("optionSide", &T::option_side), json::field("quoteAsset", &T::quote_asset),
        json::field("time", &T::time).or_default());
}

// The position of the option found under the record's symbol ("Symbol {}
// not found"): its pair; the side from the record's side and quantity; the
// quantity |positionCost| (|quantity| where the record has no cost), worth
// that times the entry price, which is also
// its initial margin at the leverage 1; cross margin, no liquidation price.
std::expected<ent::position::UnifiedPosition, vx_core::utils::Error> into_unified(
    const PositionRisk& risk, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols);

// One asset of the options account: its balance ("marginBalance") and what
// is free of it ("available"). The margins and the long positions' profit
// come with the margin account only.
struct OptionAsset {
    std::string asset;
    double wallet_balance = 0;
    double equity = 0;
    double available_balance = 0;
    std::optional<double> locked;
    std::optional<double> initial_margin;
    std::optional<double> maint_margin;
    double unrealized_pnl = 0;
};

// GET /eapi/v1/marginAccount (the same shape as the older GET
// /eapi/v1/account): the assets under "asset"; the greeks, the risk level
// and the trading flags are not read.
// https://developers.binance.com/docs/derivatives/options-trading/account
struct GetBalanceResult {
    std::vector<OptionAsset> assets;
    std::uint64_t time = 0;
};

struct OptionalNumber {
    static bool read(vx_core::json::Reader& r, std::optional<double>& out) {
        return vx_core::utils::deserializer::string_or_float_opt::deserialize(r, out);
    }
    static void write(vx_core::json::Writer& w, const std::optional<double>& value) {
        vx_core::utils::deserializer::string_or_float_opt::serialize(w, value);
    }
};

constexpr auto json_record(vx_core::json::For<OptionAsset>) {
    namespace json = vx_core::json;
    using T = OptionAsset;
    // Blank reads as absent.
    constexpr auto optional_number = [](std::string_view key, std::optional<double> T::*member) {
        return json::field(key, member).template with<OptionalNumber>().or_default();
    };
    return json::record("OptionAsset", json::field("asset", &T::asset),
                        kit::text_number("marginBalance", &T::wallet_balance),
                        kit::text_number("equity", &T::equity).or_default(),
                        kit::text_number("available", &T::available_balance),
                        optional_number("locked", &T::locked), optional_number("initialMargin", &T::initial_margin),
                        optional_number("maintMargin", &T::maint_margin),
                        kit::text_number("unrealizedPNL", &T::unrealized_pnl).or_default());
}

constexpr auto json_record(vx_core::json::For<GetBalanceResult>) {
    namespace json = vx_core::json;
    using T = GetBalanceResult;
    return json::record("GetBalanceResult", json::field("asset", &T::assets), json::field("time", &T::time).or_default());
}

// GET /eapi/v1/depth: the book's levels, its last update id and
// transaction time (0 when absent), under the long keys or "u" and "T".
struct OrderBookSnapshot {
    std::uint64_t last_update_id = 0;
    std::uint64_t transaction_time = 0;
    std::vector<binance::models::Level> bids;
    std::vector<binance::models::Level> asks;
};

constexpr auto json_record(vx_core::json::For<OrderBookSnapshot>) {
    namespace json = vx_core::json;
    using T = OrderBookSnapshot;
    return json::record("OrderBookSnapshot", json::field("lastUpdateId", &T::last_update_id).alias("u").or_default(),
                        json::field("transactionTime", &T::transaction_time).alias("T").or_default(),
                        json::field("bids", &T::bids), json::field("asks", &T::asks));
}

// Its levels become the domain's through binance::models::unified_levels.

} // namespace vx_exchanges::binance::option::rest::models
