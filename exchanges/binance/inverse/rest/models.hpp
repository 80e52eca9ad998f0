#pragma once

// The records of Binance's COIN-M futures REST interface: the exchange
// information (read under Binance's keys or the snake-case names the cache
// form uses), the replies of a new order, a cancel and one open order, the
// futures account, and the conversion of quantities between contracts and
// the coin. A COIN-M contract is worth contract_size USD, so `n` contracts
// at price `p` are n * contract_size / p of the coin.
// https://developers.binance.com/docs/derivatives/coin-margined-futures/market-data/Exchange-Information
// https://developers.binance.com/docs/derivatives/coin-margined-futures/trade

#include <cstdint>
#include <string>
#include <vector>

#include "binance/common/models/derivatives_account.hpp"
#include "binance/common/models/futures_symbol_info.hpp"
#include "binance/common/models/order.hpp"
#include "vx_core/json/raw.hpp"
#include "binance/common/models/position.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"

namespace vx_exchanges::binance::inverse::rest::models {

namespace ent = vx_core::domain::exchanges::entities;
using binance::models::RateLimits;
using SymbolFilters = binance::models::futures::InverseSymbolFilters;

struct SymbolData {
    std::string liquidation_fee;
    std::string market_take_bound;
    std::string symbol;
    std::string pair;
    std::string contract_type;
    std::uint64_t delivery_date = 0;
    std::uint64_t onboard_date = 0;
    std::string contract_status;
    std::uint64_t contract_size = 0;
    std::string quote_asset;
    std::string base_asset;
    std::string margin_asset;
    std::uint16_t price_precision = 0;
    std::uint16_t quantity_precision = 0;
    std::uint16_t base_asset_precision = 0;
    std::uint16_t quote_precision = 0;
    std::uint16_t equal_qty_precision = 0;
    std::string trigger_protect;
    std::string maint_margin_percent;
    std::string required_margin_percent;
    std::string underlying_type;
    std::vector<std::string> underlying_sub_type;
    std::vector<SymbolFilters> symbol_filters;
    std::vector<std::string> order_types;
    friend bool operator==(const SymbolData&, const SymbolData&) = default;
};

// GET /dapi/v1/exchangeInfo
struct SymbolInfoResult {
    std::string timezone;
    std::uint64_t server_time = 0;
    std::vector<RateLimits> rate_limits;
    // Objects of the filters section (EXCHANGE_MAX_NUM_ORDERS, ...), kept as they came.
    std::vector<vx_core::json::RawJson> exchange_filters;
    std::vector<SymbolData> symbols;
    friend bool operator==(const SymbolInfoResult&, const SymbolInfoResult&) = default;
};

constexpr auto json_record(vx_core::json::For<SymbolData>) {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    using T = SymbolData;
    return json::record(
        "SymbolData", f::named("liquidation_fee", "liquidationFee", &T::liquidation_fee),
        f::named("market_take_bound", "marketTakeBound", &T::market_take_bound), json::field("symbol", &T::symbol),
        json::field("pair", &T::pair), f::named("contract_type", "contractType", &T::contract_type),
        f::named("delivery_date", "deliveryDate", &T::delivery_date),
        f::named("onboard_date", "onboardDate", &T::onboard_date),
        f::named("contract_status", "contractStatus", &T::contract_status),
        f::named("contract_size", "contractSize", &T::contract_size),
        f::named("quote_asset", "quoteAsset", &T::quote_asset), f::named("base_asset", "baseAsset", &T::base_asset),
        f::named("margin_asset", "marginAsset", &T::margin_asset),
        f::named("price_precision", "pricePrecision", &T::price_precision),
        f::named("quantity_precision", "quantityPrecision", &T::quantity_precision),
        f::named("base_asset_precision", "baseAssetPrecision", &T::base_asset_precision),
        f::named("quote_precision", "quotePrecision", &T::quote_precision),
        f::named("equal_qty_precision", "equalQtyPrecision", &T::equal_qty_precision),
        f::named("trigger_protect", "triggerProtect", &T::trigger_protect),
        f::named("maint_margin_percent", "maintMarginPercent", &T::maint_margin_percent),
        f::named("required_margin_percent", "requiredMarginPercent", &T::required_margin_percent),
        f::named("underlying_type", "underlyingType", &T::underlying_type),
        f::named("underlying_sub_type", "underlyingSubType", &T::underlying_sub_type),
        f::named("symbol_filters", "filters", &T::symbol_filters),
        // The documented example gives them as "OrderType" (not read).
        f::named("order_types", "orderTypes", &T::order_types).or_default());
}

constexpr auto json_record(vx_core::json::For<SymbolInfoResult>) {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    using T = SymbolInfoResult;
    return json::record("SymbolInfoResult", json::field("timezone", &T::timezone),
                        f::named("server_time", "serverTime", &T::server_time),
                        f::named("rate_limits", "rateLimits", &T::rate_limits),
                        f::named("exchange_filters", "exchangeFilters", &T::exchange_filters),
                        json::field("symbols", &T::symbols));
}

// Every contract keyed by Binance's symbol: amounts are the quantity bounds
// (in contracts), and the contract size is the quanto multiplier.
std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const SymbolInfoResult& result);

// POST /dapi/v1/order
struct CreateOrderResult {
    std::string client_order_id;
    std::string cum_qty;
    std::string cum_base;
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
    std::string pair;
    ent::order::TimeInForce time_in_force = ent::order::TimeInForce::GTC;
    ent::order::OrderType order_type;
    std::string orig_type;
    std::uint64_t update_time = 0;
    std::string working_type;
    bool price_protect = false;
};

// DELETE /dapi/v1/order
struct CancelOrderResult {
    std::string average_price;
    std::string client_order_id;
    std::string cum_qty;
    std::string cum_base;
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
    std::string pair;
    ent::order::TimeInForce time_in_force = ent::order::TimeInForce::GTC;
    ent::order::OrderType order_type;
    std::uint64_t update_time = 0;
    std::string working_type;
    bool price_protect = false;
};

// One element of GET /dapi/v1/openOrders.
struct GetOrderResult {
    double avg_price = 0;
    std::string client_order_id;
    std::string cum_base;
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
    std::string pair;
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
        // Not in the reply since 2026-07-15 (nor in USD-M's): read where they come.
        f::named("cum_qty", "cumQty", &T::cum_qty), f::named("cum_base", "cumBase", &T::cum_base).or_default(),
        f::named("executed_qty", "executedQty", &T::executed_qty), f::named("order_id", "orderId", &T::order_id),
        f::named("avg_price", "avgPrice", &T::avg_price).or_default(), f::orig_qty(&T::orig_qty), f::price(&T::price),
        f::named("reduce_only", "reduceOnly", &T::reduce_only), json::field("side", &T::side),
        f::named("position_side", "positionSide", &T::position_side), json::field("status", &T::status),
        f::named("stop_price", "stopPrice", &T::stop_price),
        f::named("close_position", "closePosition", &T::close_position), json::field("symbol", &T::symbol),
        json::field("pair", &T::pair), f::futures_time_in_force(&T::time_in_force),
        f::futures_order_type(&T::order_type), f::named("orig_type", "origType", &T::orig_type),
        f::named("update_time", "updateTime", &T::update_time),
        f::named("working_type", "workingType", &T::working_type),
        f::named("price_protect", "priceProtect", &T::price_protect));
}

constexpr auto json_record(vx_core::json::For<CancelOrderResult>) {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    using T = CancelOrderResult;
    return json::record(
        // Binance's cancel reply has carried neither "avgPrice" nor "cumBase" since
        // 2026-07-15; older replies have both.
        "CancelOrderResult", f::named("average_price", "avgPrice", &T::average_price).or_default(),
        f::named("client_order_id", "clientOrderId", &T::client_order_id), f::named("cum_qty", "cumQty", &T::cum_qty),
        f::named("cum_base", "cumBase", &T::cum_base).or_default(),
        f::named("executed_qty", "executedQty", &T::executed_qty),
        f::named("order_id", "orderId", &T::order_id), f::orig_qty(&T::orig_qty),
        f::named("orig_type", "origType", &T::orig_type), f::price(&T::price),
        f::named("reduce_only", "reduceOnly", &T::reduce_only), json::field("side", &T::side),
        f::named("position_side", "positionSide", &T::position_side), json::field("status", &T::status),
        f::named("stop_price", "stopPrice", &T::stop_price),
        f::named("close_position", "closePosition", &T::close_position), json::field("symbol", &T::symbol),
        json::field("pair", &T::pair), f::futures_time_in_force(&T::time_in_force),
        f::futures_order_type(&T::order_type), f::named("update_time", "updateTime", &T::update_time),
        f::named("working_type", "workingType", &T::working_type),
        f::named("price_protect", "priceProtect", &T::price_protect));
}

constexpr auto json_record(vx_core::json::For<GetOrderResult>) {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    using T = GetOrderResult;
    return json::record(
        "GetOrderResult", kit::text_number("avg_price", &T::avg_price).alias("avgPrice"),
        f::named("client_order_id", "clientOrderId", &T::client_order_id),
        f::named("cum_base", "cumBase", &T::cum_base), f::named("executed_qty", "executedQty", &T::executed_qty),
        f::named("order_id", "orderId", &T::order_id), f::orig_qty(&T::orig_qty),
        f::named("orig_type", "origType", &T::orig_type), f::price(&T::price),
        f::named("reduce_only", "reduceOnly", &T::reduce_only), json::field("side", &T::side),
        f::named("position_side", "positionSide", &T::position_side), json::field("status", &T::status),
        f::named("stop_price", "stopPrice", &T::stop_price),
        f::named("close_position", "closePosition", &T::close_position), json::field("symbol", &T::symbol),
        // The open-orders example gives no pair, the one-order query's does.
        json::field("pair", &T::pair).or_default(), json::field("time", &T::time),
        f::futures_time_in_force(&T::time_in_force), f::futures_order_type(&T::order_type),
        f::named("update_time", "updateTime", &T::update_time),
        f::named("working_type", "workingType", &T::working_type),
        f::named("price_protect", "priceProtect", &T::price_protect));
}

// GET /dapi/v1/account: one balance per asset; the rest is read and dropped.
struct AssetData {
    std::string asset;
    double wallet_balance = 0;
    std::string unrealized_profit;
    std::string margin_balance;
    std::string maint_margin;
    std::string initial_margin;
    std::string position_initial_margin;
    std::string open_order_initial_margin;
    std::string cross_wallet_balance;
    std::string cross_un_pnl;
    double available_balance = 0;
    std::string max_withdraw_amount;
};

struct PositionData {
    std::string symbol;
    std::string initial_margin;
    std::string maint_margin;
    std::string unrealized_profit;
    std::string position_initial_margin;
    std::string open_order_initial_margin;
    std::string leverage;
    bool isolated = false;
    std::string entry_price;
    std::string max_quantity;
    std::string position_side;
    std::string position_amt;
    std::uint64_t update_time = 0;
};

struct GetBalanceResult {
    std::uint16_t fee_tier = 0;
    bool can_trade = false;
    bool can_deposit = false;
    bool can_withdraw = false;
    std::uint64_t update_time = 0;
    std::vector<AssetData> assets;
    std::vector<PositionData> positions;
};

constexpr auto json_record(vx_core::json::For<AssetData>) {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    using T = AssetData;
    return json::record(
        "AssetData", json::field("asset", &T::asset),
        kit::text_number("wallet_balance", &T::wallet_balance).alias("walletBalance"),
        f::named("unrealized_profit", "unrealizedProfit", &T::unrealized_profit),
        f::named("margin_balance", "marginBalance", &T::margin_balance),
        f::named("maint_margin", "maintMargin", &T::maint_margin),
        f::named("initial_margin", "initialMargin", &T::initial_margin),
        f::named("position_initial_margin", "positionInitialMargin", &T::position_initial_margin),
        f::named("open_order_initial_margin", "openOrderInitialMargin", &T::open_order_initial_margin),
        f::named("cross_wallet_balance", "crossWalletBalance", &T::cross_wallet_balance),
        f::named("cross_un_pnl", "crossUnPnl", &T::cross_un_pnl),
        kit::text_number("available_balance", &T::available_balance).alias("availableBalance"),
        f::named("max_withdraw_amount", "maxWithdrawAmount", &T::max_withdraw_amount));
}

constexpr auto json_record(vx_core::json::For<PositionData>) {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    using T = PositionData;
    return json::record(
        "PositionData", json::field("symbol", &T::symbol), f::named("initial_margin", "initialMargin", &T::initial_margin),
        f::named("maint_margin", "maintMargin", &T::maint_margin),
        f::named("unrealized_profit", "unrealizedProfit", &T::unrealized_profit),
        f::named("position_initial_margin", "positionInitialMargin", &T::position_initial_margin),
        f::named("open_order_initial_margin", "openOrderInitialMargin", &T::open_order_initial_margin),
        json::field("leverage", &T::leverage), json::field("isolated", &T::isolated),
        f::named("entry_price", "entryPrice", &T::entry_price), f::named("max_quantity", "maxQty", &T::max_quantity),
        f::named("position_side", "positionSide", &T::position_side),
        f::named("position_amt", "positionAmt", &T::position_amt),
        f::named("update_time", "updateTime", &T::update_time));
}

constexpr auto json_record(vx_core::json::For<GetBalanceResult>) {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    using T = GetBalanceResult;
    return json::record("GetBalanceResult", f::named("fee_tier", "feeTier", &T::fee_tier),
                        f::named("can_trade", "canTrade", &T::can_trade),
                        f::named("can_deposit", "canDeposit", &T::can_deposit),
                        f::named("can_withdraw", "canWithdraw", &T::can_withdraw),
                        f::named("update_time", "updateTime", &T::update_time), json::field("assets", &T::assets),
                        json::field("positions", &T::positions));
}

// Contracts and the coin they are worth at a price; NaN for a price of 0.
double coin_of_contracts(double contracts, double contract_size, double price) noexcept;
double contracts_of_coin(double coin, double contract_size, double price) noexcept;

// The position of a position-risk record. Quantities stay in contracts;
// the value (and the initial margin it needs at the record's leverage) is in
// the margin coin: the contracts' worth at the entry price.
std::expected<ent::position::UnifiedPosition, vx_core::utils::Error> into_unified(
    const binance::models::PositionRisk& risk, const vx_core::domain::exchanges::SymbolInfoMap& symbols);

} // namespace vx_exchanges::binance::inverse::rest::models
