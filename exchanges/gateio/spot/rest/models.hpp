#pragma once

// The records of Gate.io's spot REST interface, which the spot and the
// spot-margin clients both read: a currency pair, the order (one format for
// a new, amended, cancelled or open order), the order-book snapshot and the
// cross-margin account; and their unified forms.
// https://www.gate.io/docs/developers/apiv4/en/#spot

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gateio/common/order_words.hpp"
#include "kit/json_fields.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_symbol_info.hpp"
#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/domain/exchanges/entities/order/order_type.hpp"
#include "vx_core/domain/exchanges/entities/order/time_in_force.hpp"
#include "vx_core/domain/exchanges/entities/order/unified_order.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::gateio::spot::rest::models {

namespace ent = vx_core::domain::exchanges::entities;

// One element of GET /spot/currency_pairs.
// https://www.gate.io/docs/developers/apiv4/en/#list-all-currency-pairs-supported
struct SymbolInfoResult {
    std::string id;
    std::string base;
    std::string quote;
    std::string fee;
    std::optional<double> min_base_amount;
    std::optional<double> min_quote_amount;
    std::uint32_t amount_precision = 0;
    std::uint32_t precision = 0;
    std::string trade_status;
    std::uint64_t sell_start = 0;
    std::uint64_t buy_start = 0;
};

constexpr auto json_record(vx_core::json::For<SymbolInfoResult>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using T = SymbolInfoResult;
    return json::record(
        "SymbolInfoResult", json::field("id", &T::id), json::field("base", &T::base),
        // "fee" is deprecated ("Trading fee rate(deprecated)"): absent is "".
        json::field("quote", &T::quote), json::field("fee", &T::fee).or_default(),
        json::field("min_base_amount", &T::min_base_amount).read_with<&de::string_or_float_opt::deserialize>().or_default(),
        json::field("min_quote_amount", &T::min_quote_amount).read_with<&de::string_or_float_opt::deserialize>().or_default(),
        json::field("amount_precision", &T::amount_precision), json::field("precision", &T::precision),
        json::field("trade_status", &T::trade_status), json::field("sell_start", &T::sell_start),
        json::field("buy_start", &T::buy_start));
}

// The market's own Exchange value; everything else is Gate.io's.
ent::market::UnifiedSymbolInfo into_unified(const SymbolInfoResult& pair, ent::Exchange exchange);

// An order as POST, PATCH and DELETE /spot/orders[/{id}] and GET /spot/orders
// give it. Written (as an order response's orig) under the field names, the
// amount and the price as plain decimal texts.
// https://www.gate.io/docs/developers/apiv4/en/#create-an-order
struct OrderRecord {
    std::string id;
    std::string text;
    std::string create_time;
    std::string update_time;
    std::uint64_t create_time_ms = 0;
    std::uint64_t update_time_ms = 0;
    std::string currency_pair;
    std::string status;
    ent::order::OrderType order_type;
    std::string account;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    std::string iceberg;
    double amount = 0;
    double price = 0;
    ent::order::TimeInForce time_in_force = ent::order::TimeInForce::GTC;
    std::string left;
    std::optional<std::string> filled_amount; // base coin traded
    std::string filled_total;                 // quote coin traded
    std::optional<std::string> avg_deal_price;
    std::string fee;
    std::string fee_currency;
    std::string point_fee;
    std::string gt_fee;
    bool gt_discount = false;
    std::string rebated_fee;
    std::string rebated_fee_currency;
};

using CreateOrderResult = OrderRecord;
using CancelOrderResult = OrderRecord;
using GetOrderResult = OrderRecord;

constexpr auto json_record(vx_core::json::For<OrderRecord>) {
    namespace json = vx_core::json;
    using T = OrderRecord;
    return json::record(
        "OrderRecord", json::field("id", &T::id), json::field("text", &T::text),
        json::field("create_time", &T::create_time), json::field("update_time", &T::update_time),
        json::field("create_time_ms", &T::create_time_ms), json::field("update_time_ms", &T::update_time_ms),
        json::field("currency_pair", &T::currency_pair), json::field("status", &T::status),
        json::field("order_type", &T::order_type).alias("type"), json::field("account", &T::account),
        json::field("side", &T::side), json::field("iceberg", &T::iceberg), kit::text_number("amount", &T::amount),
        kit::text_number("price", &T::price),
        json::field("time_in_force", &T::time_in_force).read_with<gateio::models::TimeInForceName>(),
        json::field("left", &T::left), json::field("filled_amount", &T::filled_amount),
        json::field("filled_total", &T::filled_total),
        json::field("avg_deal_price", &T::avg_deal_price), json::field("fee", &T::fee),
        json::field("fee_currency", &T::fee_currency), json::field("point_fee", &T::point_fee),
        json::field("gt_fee", &T::gt_fee), json::field("gt_discount", &T::gt_discount),
        json::field("rebated_fee", &T::rebated_fee), json::field("rebated_fee_currency", &T::rebated_fee_currency));
}

// The record found under its currency_pair in the market's unified map
// ("Cannot find symbol info for {} in exchange {}" otherwise). A market buy
// states its amount in the quote currency: once it ended its quantity is
// what it bought ("filled_amount"), before that Gate.io's amount; its price
// is the average it traded at. The unified order type is Limit for an order that rests
// (gateio::models::rests), else Market.
std::expected<ent::order::UnifiedOrder<OrderRecord>, vx_core::utils::Error> into_unified(
    OrderRecord record, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols);

// [price, size], both decimal texts.
struct Level {
    double price = 0;
    double quantity = 0;
};

constexpr auto json_record(vx_core::json::For<Level>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    return json::record("Level", json::field("price", &Level::price).read_with<&de::de_str<double>>(),
                        json::field("quantity", &Level::quantity).read_with<&de::de_str<double>>());
}

// GET /spot/order_book with with_id=true.
// https://www.gate.io/docs/developers/apiv4/en/#retrieve-order-book
struct OrderBookSnapshot {
    std::uint64_t id = 0;
    std::uint64_t current = 0;
    std::uint64_t update = 0;
    std::vector<Level> asks;
    std::vector<Level> bids;
};

constexpr auto json_record(vx_core::json::For<OrderBookSnapshot>) {
    namespace json = vx_core::json;
    using T = OrderBookSnapshot;
    return json::record("OrderBookSnapshot", json::field("id", &T::id), json::field("current", &T::current),
                        json::field("update", &T::update), json::field("asks", &T::asks),
                        json::field("bids", &T::bids));
}

// A Snapshot of the pair asked for, stamped with the conversion time and
// the book's id, every level kept in order as an Update.
ent::market::UnifiedOrderBook into_unified(const OrderBookSnapshot& snapshot, ent::Exchange exchange,
                                           ent::CurrencyPair pair);

// One currency of the unified (cross-margin) account.
struct BalanceInfoResult {
    double available = 0;
    double freeze = 0;
    double borrowed = 0;
    double equity = 0;
};

constexpr auto json_record(vx_core::json::For<BalanceInfoResult>) {
    using T = BalanceInfoResult;
    return vx_core::json::record("BalanceInfoResult", kit::text_number("available", &T::available),
                                 kit::text_number("freeze", &T::freeze), kit::text_number("borrowed", &T::borrowed),
                                 kit::text_number("equity", &T::equity));
}

// One currency of GET /spot/accounts: the spot account, where a classic
// account's coins are ("locked": "Locked amount, used in trading").
// https://www.gate.io/docs/developers/apiv4/en/#list-spot-trading-accounts
struct SpotAccountResult {
    std::string currency;
    double available = 0;
    double locked = 0;
};

constexpr auto json_record(vx_core::json::For<SpotAccountResult>) {
    using T = SpotAccountResult;
    return vx_core::json::record("SpotAccountResult", vx_core::json::field("currency", &T::currency),
                                 kit::text_number("available", &T::available), kit::text_number("locked", &T::locked));
}

// Every currency: wallet = available + locked, available = available.
std::vector<ent::balance::UnifiedBalance> into_unified(const std::vector<SpotAccountResult>& account,
                                                       ent::Exchange exchange);

// GET /unified/unified_mode: the account's mode ("classic",
// "single_currency", "multi_currency", "portfolio"); its settings are not read.
// https://www.gate.io/docs/developers/apiv4/en/#query-mode-of-the-unified-account
struct UnifiedModeSet {
    std::string mode;
};

constexpr auto json_record(vx_core::json::For<UnifiedModeSet>) {
    return vx_core::json::record("UnifiedModeSet", vx_core::json::field("mode", &UnifiedModeSet::mode));
}

// GET /unified/accounts: Gate.io's cross-margin account, now its unified
// account (/margin/cross/accounts, of the same shape, was removed on
// 2025-04-01). "interest" and "risk" are the old account's only; "total" is
// documented as deprecated, to be removed.
// https://www.gate.io/docs/developers/apiv4/en/#get-unified-account-information
struct BalanceResultResponse {
    bool account_is_locked = false;
    std::map<std::string, BalanceInfoResult> balances;
    double total_value = 0;
    double borrowed_value = 0;
    double interest_value = 0;
    double risk_rate = 0;
    double total_initial_margin = 0;
    double total_margin_balance = 0;
    double total_maintenance_margin = 0;
    double total_initial_margin_rate = 0;
    double total_maintenance_margin_rate = 0;
    double total_available_margin = 0;
};

constexpr auto json_record(vx_core::json::For<BalanceResultResponse>) {
    namespace json = vx_core::json;
    using T = BalanceResultResponse;
    return json::record(
        "BalanceResultResponse", json::field("account_is_locked", &T::account_is_locked).alias("locked"),
        json::field("balances", &T::balances),
        kit::text_number("total_value", &T::total_value).alias("total").or_default(),
        kit::text_number("borrowed_value", &T::borrowed_value).alias("borrowed"),
        kit::text_number("interest_value", &T::interest_value).alias("interest").or_default(),
        kit::text_number("risk_rate", &T::risk_rate).alias("risk").or_default(),
        kit::text_number("total_initial_margin", &T::total_initial_margin),
        kit::text_number("total_margin_balance", &T::total_margin_balance),
        kit::text_number("total_maintenance_margin", &T::total_maintenance_margin),
        kit::text_number("total_initial_margin_rate", &T::total_initial_margin_rate),
        kit::text_number("total_maintenance_margin_rate", &T::total_maintenance_margin_rate),
        kit::text_number("total_available_margin", &T::total_available_margin));
}

// Every currency of the account: wallet = available + freeze.
std::vector<ent::balance::UnifiedBalance> into_unified(const BalanceResultResponse& account, ent::Exchange exchange);

} // namespace vx_exchanges::gateio::spot::rest::models
