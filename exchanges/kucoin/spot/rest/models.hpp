#pragma once

// The records of KuCoin's spot REST replies, shared by the spot and the
// spot-margin clients, and their unified forms. Every field reads under its
// snake_case name and KuCoin's camelCase key; records are written back with
// the snake_case names.
// https://www.kucoin.com/docs/rest/spot-trading/market-data/get-symbols-list
// https://www.kucoin.com/docs-new/api-3470188 (high-frequency Add Order)
// https://www.kucoin.com/docs-new/api-3470178 (high-frequency Get Open Orders)
// https://www.kucoin.com/docs/rest/account/basic-info/get-account-list-spot-margin-trade_hf
// https://www.kucoin.com/docs/rest/spot-trading/market-data/get-full-order-book-aggregated-

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kucoin/common/envelope.hpp"
#include "kucoin/common/level.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_symbol_info.hpp"
#include "vx_core/domain/exchanges/entities/order/order_request.hpp"
#include "vx_core/domain/exchanges/entities/order/unified_order.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"

namespace vx_exchanges::kucoin::spot::rest::models {

namespace ent = vx_core::domain::exchanges::entities;
using kucoin::models::Resp;
using kucoin::models::Response;
using Level = kucoin::models::TextLevel;

// One symbol of GET /api/v2/symbols.
struct SymbolInfoResult {
    std::string symbol;
    std::string name;
    std::string base_currency;
    std::string quote_currency;
    std::string market;
    double base_min_size = 0;
    double quote_min_size = 0;
    double base_max_size = 0;
    double quote_max_size = 0;
    double base_increment = 0;
    double quote_increment = 0;
    double price_increment = 0;
    std::string fee_currency;
    bool enable_trading = false;
    bool is_margin_enabled = false;
    std::string price_limit_rate;
    std::optional<std::string> min_funds;
};

constexpr auto json_record(vx_core::json::For<SymbolInfoResult>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using T = SymbolInfoResult;
    const auto number = [](std::string_view key, double T::*member) {
        return json::field(key, member).read_with<&de::string_or_float::deserialize>();
    };
    return json::record(
        "SymbolInfoResult", json::field("symbol", &T::symbol), json::field("name", &T::name),
        json::field("base_currency", &T::base_currency).alias("baseCurrency"),
        json::field("quote_currency", &T::quote_currency).alias("quoteCurrency"), json::field("market", &T::market),
        number("base_min_size", &T::base_min_size).alias("baseMinSize"),
        number("quote_min_size", &T::quote_min_size).alias("quoteMinSize"),
        number("base_max_size", &T::base_max_size).alias("baseMaxSize"),
        number("quote_max_size", &T::quote_max_size).alias("quoteMaxSize"),
        number("base_increment", &T::base_increment).alias("baseIncrement"),
        number("quote_increment", &T::quote_increment).alias("quoteIncrement"),
        number("price_increment", &T::price_increment).alias("priceIncrement"),
        json::field("fee_currency", &T::fee_currency).alias("feeCurrency"),
        json::field("enable_trading", &T::enable_trading).alias("enableTrading"),
        json::field("is_margin_enabled", &T::is_margin_enabled).alias("isMarginEnabled"),
        json::field("price_limit_rate", &T::price_limit_rate).alias("priceLimitRate"),
        json::field("min_funds", &T::min_funds).alias("minFunds"));
}

// The data of a placement reply (POST /api/v1/hf/orders, /api/v3/hf/margin/order):
// the order's ids; the two optional members belong to margin borrowing.
// https://www.kucoin.com/docs-new/api-3470188
// https://www.kucoin.com/docs-new/api-3470204
struct CreateOrderResult {
    std::string order_id;
    std::optional<std::string> client_oid;
    std::optional<double> borrow_size;
    std::optional<std::string> loan_apply_id;
};

constexpr auto json_record(vx_core::json::For<CreateOrderResult>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using T = CreateOrderResult;
    return json::record("CreateOrderResult", json::field("order_id", &T::order_id).alias("orderId"),
                        json::field("client_oid", &T::client_oid).alias("clientOid"),
                        json::field("borrow_size", &T::borrow_size)
                            .alias("borrowSize")
                            .read_with<&de::string_or_float_opt::deserialize>()
                            .write_with<&de::string_or_float_opt::serialize>()
                            .or_default(),
                        json::field("loan_apply_id", &T::loan_apply_id).alias("loanApplyId"));
}

// The data of a cancel: by exchange order id KuCoin names that id, by
// client order id that one; the other stays empty.
// https://www.kucoin.com/docs-new/api-3470174
// https://www.kucoin.com/docs-new/api-3470184
struct CancelOrderResult {
    std::string order_id;
    std::string client_order_id;
};

constexpr auto json_record(vx_core::json::For<CancelOrderResult>) {
    namespace json = vx_core::json;
    using T = CancelOrderResult;
    return json::record("CancelOrderResult",
                        json::field("order_id", &T::order_id).alias("orderId").or_default(),
                        json::field("client_order_id", &T::client_order_id).alias("clientOid").or_default());
}

// One order of the high-frequency order family (one order by either id,
// the active orders), spot and margin alike.
// https://www.kucoin.com/docs-new/api-3470181
// https://www.kucoin.com/docs-new/api-3470178
struct GetOrderResult {
    std::string id;
    std::string symbol;
    std::optional<std::string> op_type;
    ent::order::OrderType order_type;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    double price = 0;
    double size = 0;
    std::string funds;
    std::string deal_funds;
    std::string deal_size;
    std::optional<std::string> remain_size;
    std::optional<std::string> cancelled_size;
    std::string fee;
    std::string fee_currency;
    std::optional<std::string> stp; // KuCoin writes null when none
    ent::order::TimeInForce time_in_force = ent::order::TimeInForce::GTC;
    bool post_only = false;
    bool hidden = false;
    bool iceberg = false;
    std::string visible_size;
    std::int64_t cancel_after = 0;
    std::optional<std::string> channel;
    std::optional<std::string> client_order_id;
    std::optional<std::string> remark;
    std::optional<std::string> tags;
    bool active = false;       // false once done: filled or cancelled
    bool in_order_book = false;
    bool cancel_exist = false;
    std::uint64_t created_at = 0;
    std::optional<std::uint64_t> last_updated_at;
    std::string trade_type;
};

constexpr auto json_record(vx_core::json::For<GetOrderResult>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using T = GetOrderResult;
    return json::record(
        "GetOrderResult", json::field("id", &T::id), json::field("symbol", &T::symbol),
        json::field("op_type", &T::op_type).alias("opType"), json::field("order_type", &T::order_type).alias("type"),
        json::field("side", &T::side),
        json::field("price", &T::price).read_with<&de::string_or_float::deserialize>(),
        json::field("size", &T::size).read_with<&de::string_or_float::deserialize>(),
        json::field("funds", &T::funds), json::field("deal_funds", &T::deal_funds).alias("dealFunds"),
        json::field("deal_size", &T::deal_size).alias("dealSize"),
        json::field("remain_size", &T::remain_size).alias("remainSize"),
        json::field("cancelled_size", &T::cancelled_size).alias("cancelledSize"), json::field("fee", &T::fee),
        json::field("fee_currency", &T::fee_currency).alias("feeCurrency"), json::field("stp", &T::stp),
        json::field("time_in_force", &T::time_in_force).alias("timeInForce"),
        json::field("post_only", &T::post_only).alias("postOnly"), json::field("hidden", &T::hidden),
        json::field("iceberg", &T::iceberg), json::field("visible_size", &T::visible_size).alias("visibleSize"),
        json::field("cancel_after", &T::cancel_after).alias("cancelAfter"), json::field("channel", &T::channel),
        json::field("client_order_id", &T::client_order_id).alias("clientOid"), json::field("remark", &T::remark),
        json::field("tags", &T::tags), json::field("active", &T::active),
        json::field("in_order_book", &T::in_order_book).alias("inOrderBook"),
        json::field("cancel_exist", &T::cancel_exist).alias("cancelExist"),
        json::field("created_at", &T::created_at).alias("createdAt"),
        json::field("last_updated_at", &T::last_updated_at).alias("lastUpdatedAt"),
        json::field("trade_type", &T::trade_type).alias("tradeType"));
}

// One spot stop order, as "Get Stop Order By ClientOid" lists it: waiting
// ("NEW") or triggered ("TRIGGERED"); "stop" is "loss" (triggers at or below
// stopPrice) or "entry" (at or above). Amounts are KuCoin's texts, null
// where they do not apply (a market buy's size, a market order's price).
// KuCoin's official docs repository Kucoin/kucoin-universal-sdk, "Get Stop Order By ClientOid"
struct StopOrderRecord {
    std::string id;
    std::string symbol;
    std::string status;
    ent::order::OrderType order_type;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    std::optional<std::string> price;
    std::optional<std::string> size;
    std::optional<std::string> funds;
    std::optional<std::string> client_order_id;
    std::uint64_t created_at = 0;
    std::optional<std::string> stop;
    std::optional<std::string> stop_price;
};

constexpr auto json_record(vx_core::json::For<StopOrderRecord>) {
    namespace json = vx_core::json;
    using T = StopOrderRecord;
    return json::record("StopOrderRecord", json::field("id", &T::id), json::field("symbol", &T::symbol),
                        json::field("status", &T::status), json::field("order_type", &T::order_type).alias("type"),
                        json::field("side", &T::side), json::field("price", &T::price), json::field("size", &T::size),
                        json::field("funds", &T::funds),
                        json::field("client_order_id", &T::client_order_id).alias("clientOid"),
                        json::field("created_at", &T::created_at).alias("createdAt"), json::field("stop", &T::stop),
                        json::field("stop_price", &T::stop_price).alias("stopPrice"));
}

// The symbols with active orders (GET /api/v1/hf/orders/active/symbols,
// /api/v3/hf/margin/order/active/symbols).
// https://www.kucoin.com/docs-new/api-3470177
struct ActiveSymbols {
    std::vector<std::string> symbols;
};

constexpr auto json_record(vx_core::json::For<ActiveSymbols>) {
    return vx_core::json::record("ActiveSymbols", vx_core::json::field("symbols", &ActiveSymbols::symbols));
}

// One account of GET /api/v1/accounts.
struct GetBalanceResult {
    std::string id;
    std::string currency;
    std::string account_type;
    double balance = 0;
    double available = 0;
    double holds = 0;
};

constexpr auto json_record(vx_core::json::For<GetBalanceResult>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using T = GetBalanceResult;
    return json::record("GetBalanceResult", json::field("id", &T::id), json::field("currency", &T::currency),
                        json::field("account_type", &T::account_type).alias("type"),
                        json::field("balance", &T::balance).read_with<&de::string_or_float::deserialize>(),
                        json::field("available", &T::available).read_with<&de::string_or_float::deserialize>(),
                        json::field("holds", &T::holds).read_with<&de::string_or_float::deserialize>());
}

// The data of GET /api/v3/market/orderbook/level2.
struct OrderBookSnapshot {
    std::uint64_t sequence = 0;
    std::uint64_t time = 0;
    std::vector<Level> bids;
    std::vector<Level> asks;
};

constexpr auto json_record(vx_core::json::For<OrderBookSnapshot>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using T = OrderBookSnapshot;
    return json::record("OrderBookSnapshot",
                        json::field("sequence", &T::sequence).read_with<&de::string_or_u64::deserialize>(),
                        json::field("time", &T::time), json::field("bids", &T::bids), json::field("asks", &T::asks));
}

// --- unified forms -----------------------------------------------------------

// Quantity precision from the base increment, price precision and tick from
// the price increment, sizes and funds as KuCoin bounds them.
ent::market::UnifiedSymbolInfo into_unified(const SymbolInfoResult& symbol, ent::Exchange exchange);

// Ids from KuCoin, the rest from the request: symbol "BTC/USDT", the
// request's quantity and price.
ent::order::UnifiedOrder<CreateOrderResult> into_unified(const CreateOrderResult& placed,
                                                        const ent::order::OrderRequest& request,
                                                        ent::Exchange exchange);

// KuCoin's symbol as it wrote it ("BTC-USDT"), quantity the order's size.
std::vector<ent::order::UnifiedOrder<GetOrderResult>> into_unified(std::vector<GetOrderResult> orders,
                                                                  ent::Exchange exchange);

// Every account entry, whatever its type.
std::vector<ent::balance::UnifiedBalance> into_unified(const std::vector<GetBalanceResult>& accounts,
                                                       ent::Exchange exchange);

} // namespace vx_exchanges::kucoin::spot::rest::models
