#pragma once

// The records of Binance's USD-M futures REST interface: the exchange
// information (read under Binance's keys or the snake-case names the cache
// form uses), the replies of a new order, a cancel and one open order, and
// the futures account.
// https://developers.binance.com/docs/derivatives/usds-margined-futures/market-data/rest-api/Exchange-Information
// https://developers.binance.com/docs/derivatives/usds-margined-futures/trade/rest-api

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "binance/common/models/derivatives_account.hpp"
#include "binance/common/models/futures_symbol_info.hpp"
#include "binance/common/models/order.hpp"
#include "vx_core/json/raw.hpp"
#include "binance/common/models/algo_order.hpp"
#include "binance/common/models/order_state.hpp"
#include "kit/json_fields.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"

namespace vx_exchanges::binance::linear::rest::models {

namespace ent = vx_core::domain::exchanges::entities;
using binance::models::RateLimits;
using binance::models::futures::LinearSymbolFilters;
using SymbolFilters = LinearSymbolFilters;

struct AssetsData {
    std::string asset;
    bool margin_available = false;
    // null for an asset that is no margin in Multi-Assets mode.
    std::optional<std::string> auto_asset_exchange;
    friend bool operator==(const AssetsData&, const AssetsData&) = default;
};

struct SymbolData {
    std::string symbol;
    std::string pair;
    std::string contract_type;
    std::uint64_t delivery_date = 0;
    std::uint64_t onboard_date = 0;
    std::string status;
    std::string maint_margin_percent;
    std::string required_margin_percent;
    std::string base_asset;
    std::string quote_asset;
    std::string margin_asset;
    std::uint16_t price_precision = 0;
    std::uint16_t quantity_precision = 0;
    std::uint16_t base_asset_precision = 0;
    std::uint16_t quote_precision = 0;
    std::string underlying_type;
    std::vector<std::string> underlying_sub_type;
    std::uint64_t settle_plan = 0;
    std::string trigger_protect;
    std::string liquidation_fee;
    std::string market_take_bound;
    std::uint64_t max_move_order_limit = 0;
    std::vector<SymbolFilters> symbol_filters;
    std::vector<std::string> order_types;
    std::vector<std::string> time_in_force;
    friend bool operator==(const SymbolData&, const SymbolData&) = default;
};

// GET /fapi/v1/exchangeInfo
struct SymbolInfoResult {
    std::string timezone;
    std::uint64_t server_time = 0;
    std::string futures_type;
    std::vector<RateLimits> rate_limits;
    // Objects of the filters section (EXCHANGE_MAX_NUM_ORDERS, ...), kept as they came.
    std::vector<vx_core::json::RawJson> exchange_filters;
    std::vector<AssetsData> assets;
    std::vector<SymbolData> symbols;
    friend bool operator==(const SymbolInfoResult&, const SymbolInfoResult&) = default;
};

constexpr auto json_record(vx_core::json::For<AssetsData>) {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    using T = AssetsData;
    return json::record("AssetsData", json::field("asset", &T::asset),
                        f::named("margin_available", "marginAvailable", &T::margin_available),
                        f::named("auto_asset_exchange", "autoAssetExchange", &T::auto_asset_exchange));
}

constexpr auto json_record(vx_core::json::For<SymbolData>) {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    using T = SymbolData;
    return json::record(
        "SymbolData", json::field("symbol", &T::symbol), json::field("pair", &T::pair),
        f::named("contract_type", "contractType", &T::contract_type),
        f::named("delivery_date", "deliveryDate", &T::delivery_date),
        f::named("onboard_date", "onboardDate", &T::onboard_date), json::field("status", &T::status),
        f::named("maint_margin_percent", "maintMarginPercent", &T::maint_margin_percent),
        f::named("required_margin_percent", "requiredMarginPercent", &T::required_margin_percent),
        f::named("base_asset", "baseAsset", &T::base_asset), f::named("quote_asset", "quoteAsset", &T::quote_asset),
        f::named("margin_asset", "marginAsset", &T::margin_asset),
        f::named("price_precision", "pricePrecision", &T::price_precision),
        f::named("quantity_precision", "quantityPrecision", &T::quantity_precision),
        f::named("base_asset_precision", "baseAssetPrecision", &T::base_asset_precision),
        f::named("quote_precision", "quotePrecision", &T::quote_precision),
        f::named("underlying_type", "underlyingType", &T::underlying_type),
        f::named("underlying_sub_type", "underlyingSubType", &T::underlying_sub_type),
        f::named("settle_plan", "settlePlan", &T::settle_plan),
        f::named("trigger_protect", "triggerProtect", &T::trigger_protect),
        f::named("liquidation_fee", "liquidationFee", &T::liquidation_fee),
        f::named("market_take_bound", "marketTakeBound", &T::market_take_bound),
        // Not in the documented example, whose order types come as "OrderType" (not read).
        f::named("max_move_order_limit", "maxMoveOrderLimit", &T::max_move_order_limit).or_default(),
        f::named("symbol_filters", "filters", &T::symbol_filters),
        f::named("order_types", "orderTypes", &T::order_types).or_default(),
        f::named("time_in_force", "timeInForce", &T::time_in_force));
}

constexpr auto json_record(vx_core::json::For<SymbolInfoResult>) {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    using T = SymbolInfoResult;
    return json::record("SymbolInfoResult", json::field("timezone", &T::timezone),
                        f::named("server_time", "serverTime", &T::server_time),
                        f::named("futures_type", "futuresType", &T::futures_type).or_default(),
                        f::named("rate_limits", "rateLimits", &T::rate_limits),
                        f::named("exchange_filters", "exchangeFilters", &T::exchange_filters),
                        json::field("assets", &T::assets), json::field("symbols", &T::symbols));
}

// Every contract, whatever its status, keyed by Binance's symbol: no amount
// limit above, the minimum notional below (1 without one).
std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const SymbolInfoResult& result);

// POST /fapi/v1/order
struct CreateOrderResult {
    std::string client_order_id;
    std::string cum_qty;
    std::string cum_quote;
    std::string executed_qty;
    std::uint64_t order_id = 0;
    std::string avg_price;
    double orig_qty = 0;
    double price = 0;
    bool reduce_only = false;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    std::string position_side;
    std::string status;
    std::string stop_price;
    bool close_position = false;
    std::string symbol;
    ent::order::TimeInForce time_in_force = ent::order::TimeInForce::GTC;
    ent::order::OrderType order_type;
    std::string orig_type;
    std::uint64_t update_time = 0;
    std::string working_type;
    bool price_protect = false;
};

// DELETE /fapi/v1/order: the same without the average price.
struct CancelOrderResult {
    std::string client_order_id;
    std::string cum_qty;
    std::string cum_quote;
    std::string executed_qty;
    std::uint64_t order_id = 0;
    double orig_qty = 0;
    std::string orig_type;
    double price = 0;
    bool reduce_only = false;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    std::string position_side;
    std::string status;
    std::string stop_price;
    bool close_position = false;
    std::string symbol;
    ent::order::TimeInForce time_in_force = ent::order::TimeInForce::GTC;
    ent::order::OrderType order_type;
    std::uint64_t update_time = 0;
    std::string working_type;
    bool price_protect = false;
};

// One element of GET /fapi/v1/openOrders.
struct GetOrderResult {
    std::string avg_price;
    std::string client_order_id;
    std::string cum_quote;
    std::string executed_qty;
    std::uint64_t order_id = 0;
    double orig_qty = 0;
    std::string orig_type;
    double price = 0;
    bool reduce_only = false;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    std::string position_side;
    std::string status;
    std::string stop_price;
    bool close_position = false;
    std::string symbol;
    std::uint64_t time = 0;
    ent::order::TimeInForce time_in_force = ent::order::TimeInForce::GTC;
    ent::order::OrderType order_type;
    std::uint64_t update_time = 0;
    std::string working_type;
    bool price_protect = false;
};

constexpr auto json_record(vx_core::json::For<CreateOrderResult>) {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    using T = CreateOrderResult;
    return json::record(
        "CreateOrderResult", f::named("client_order_id", "clientOrderId", &T::client_order_id),
        // The reply Binance documents today has neither "cumQuote" nor "avgPrice"; older ones have both.
        f::named("cum_qty", "cumQty", &T::cum_qty), f::named("cum_quote", "cumQuote", &T::cum_quote).or_default(),
        f::named("executed_qty", "executedQty", &T::executed_qty), f::named("order_id", "orderId", &T::order_id),
        f::named("avg_price", "avgPrice", &T::avg_price).or_default(), f::orig_qty(&T::orig_qty), f::price(&T::price),
        f::named("reduce_only", "reduceOnly", &T::reduce_only), json::field("side", &T::side),
        f::named("position_side", "positionSide", &T::position_side), json::field("status", &T::status),
        f::named("stop_price", "stopPrice", &T::stop_price),
        f::named("close_position", "closePosition", &T::close_position), json::field("symbol", &T::symbol),
        f::futures_time_in_force(&T::time_in_force), f::futures_order_type(&T::order_type),
        f::named("orig_type", "origType", &T::orig_type), f::named("update_time", "updateTime", &T::update_time),
        f::named("working_type", "workingType", &T::working_type),
        f::named("price_protect", "priceProtect", &T::price_protect));
}

constexpr auto json_record(vx_core::json::For<CancelOrderResult>) {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    using T = CancelOrderResult;
    return json::record(
        "CancelOrderResult", f::named("client_order_id", "clientOrderId", &T::client_order_id),
        // The cancel reply Binance documents today has no "cumQuote"; older ones have it.
        f::named("cum_qty", "cumQty", &T::cum_qty), f::named("cum_quote", "cumQuote", &T::cum_quote).or_default(),
        f::named("executed_qty", "executedQty", &T::executed_qty), f::named("order_id", "orderId", &T::order_id),
        f::orig_qty(&T::orig_qty), f::named("orig_type", "origType", &T::orig_type), f::price(&T::price),
        f::named("reduce_only", "reduceOnly", &T::reduce_only), json::field("side", &T::side),
        f::named("position_side", "positionSide", &T::position_side), json::field("status", &T::status),
        f::named("stop_price", "stopPrice", &T::stop_price),
        f::named("close_position", "closePosition", &T::close_position), json::field("symbol", &T::symbol),
        f::futures_time_in_force(&T::time_in_force), f::futures_order_type(&T::order_type),
        f::named("update_time", "updateTime", &T::update_time),
        f::named("working_type", "workingType", &T::working_type),
        f::named("price_protect", "priceProtect", &T::price_protect));
}

constexpr auto json_record(vx_core::json::For<GetOrderResult>) {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    using T = GetOrderResult;
    return json::record(
        "GetOrderResult", f::named("avg_price", "avgPrice", &T::avg_price),
        f::named("client_order_id", "clientOrderId", &T::client_order_id),
        f::named("cum_quote", "cumQuote", &T::cum_quote), f::named("executed_qty", "executedQty", &T::executed_qty),
        f::named("order_id", "orderId", &T::order_id), f::orig_qty(&T::orig_qty),
        f::named("orig_type", "origType", &T::orig_type), f::price(&T::price),
        f::named("reduce_only", "reduceOnly", &T::reduce_only), json::field("side", &T::side),
        f::named("position_side", "positionSide", &T::position_side), json::field("status", &T::status),
        f::named("stop_price", "stopPrice", &T::stop_price),
        f::named("close_position", "closePosition", &T::close_position), json::field("symbol", &T::symbol),
        json::field("time", &T::time), f::futures_time_in_force(&T::time_in_force),
        f::futures_order_type(&T::order_type), f::named("update_time", "updateTime", &T::update_time),
        f::named("working_type", "workingType", &T::working_type),
        f::named("price_protect", "priceProtect", &T::price_protect));
}

// USD-M keeps its stop and take-profit orders in the Algo Order API.
using binance::models::AlgoCancel;
using binance::models::AlgoOrder;

// GET /fapi/v2/account: one balance per asset; the rest is read and dropped.
using binance::models::derivatives::AssetData;
using binance::models::derivatives::GetBalanceResult;
using binance::models::derivatives::PositionData;

} // namespace vx_exchanges::binance::linear::rest::models
