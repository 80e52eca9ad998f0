#pragma once

// The records both Zoomex markets read alike: the reply envelope, the
// leverage filter and the shape of a symbol record, the open-order list, the
// cancel acknowledgement and the per-coin wallet record (Zoomex OpenAPI v1:
// public/v1/symbols, private/v1/order/*, private/v1/asset/wallet/balance).
// The markets' own records (filters, order records) sit in their models.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "kit/blank_or.hpp"
#include "kit/json_fields.hpp"
#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/domain/exchanges/entities/order/order_type.hpp"
#include "vx_core/domain/exchanges/entities/order/time_in_force.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/order/trigger_by_type.hpp"
#include "vx_core/json/json.hpp"

namespace vx_exchanges::zoomex::models {

// Only ret_code and result are required; the error check has judged the code.
template <typename T>
struct Response {
    std::int64_t ret_code = 0;
    std::optional<std::string> ret_msg;
    T result{};
    std::optional<std::string> ext_code;
    std::optional<std::string> ext_info;
    std::optional<std::string> time_now;
    std::optional<std::uint16_t> rate_limit_status;
    std::optional<std::uint16_t> rate_limit;
    std::optional<std::uint64_t> rate_limit_reset_ms;
};

template <typename T>
constexpr auto json_record(vx_core::json::For<Response<T>>) {
    namespace json = vx_core::json;
    using R = Response<T>;
    return json::record("Response", json::field("ret_code", &R::ret_code), json::field("ret_msg", &R::ret_msg),
                        json::field("result", &R::result), json::field("ext_code", &R::ext_code),
                        json::field("ext_info", &R::ext_info), json::field("time_now", &R::time_now),
                        json::field("rate_limit_status", &R::rate_limit_status),
                        json::field("rate_limit", &R::rate_limit),
                        json::field("rate_limit_reset_ms", &R::rate_limit_reset_ms));
}

struct LeverageFilter {
    std::uint16_t min_leverage = 0;
    std::uint16_t max_leverage = 0;
    std::string leverage_step;
    friend bool operator==(const LeverageFilter&, const LeverageFilter&) = default;
};

constexpr auto json_record(vx_core::json::For<LeverageFilter>) {
    namespace json = vx_core::json;
    using F = LeverageFilter;
    return json::record("LeverageFilter", json::field("min_leverage", &F::min_leverage),
                        json::field("max_leverage", &F::max_leverage),
                        json::field("leverage_step", &F::leverage_step));
}

// One symbol of the catalogue; the markets differ in their price and
// lot-size filters only.
template <typename PriceFilter, typename LotSizeFilter>
struct SymbolInfo {
    std::string name;
    std::string status;
    std::string base_currency;
    std::string quote_currency;
    std::uint8_t price_scale = 0;
    std::string taker_fee;
    std::string maker_fee;
    std::uint16_t funding_interval = 0;
    LeverageFilter leverage_filter;
    PriceFilter price_filter;
    LotSizeFilter lot_size_filter;
    friend bool operator==(const SymbolInfo&, const SymbolInfo&) = default;
};

template <typename P, typename L>
constexpr auto json_record(vx_core::json::For<SymbolInfo<P, L>>) {
    namespace json = vx_core::json;
    using S = SymbolInfo<P, L>;
    return json::record("SymbolInfoResult", json::field("name", &S::name), json::field("status", &S::status),
                        json::field("base_currency", &S::base_currency),
                        json::field("quote_currency", &S::quote_currency), json::field("price_scale", &S::price_scale),
                        json::field("taker_fee", &S::taker_fee), json::field("maker_fee", &S::maker_fee),
                        json::field("funding_interval", &S::funding_interval),
                        json::field("leverage_filter", &S::leverage_filter),
                        json::field("price_filter", &S::price_filter),
                        json::field("lot_size_filter", &S::lot_size_filter));
}

// The open orders: no paging field.
template <typename Data>
struct GetOrderResult {
    std::vector<Data> data;
};

template <typename Data>
constexpr auto json_record(vx_core::json::For<GetOrderResult<Data>>) {
    return vx_core::json::record("GetOrderResult", vx_core::json::field("data", &GetOrderResult<Data>::data));
}

// The nine fields every order record of both markets begins with.
struct OrderHead {
    std::uint64_t user_id = 0;
    std::string order_id;
    std::string symbol;
    vx_core::domain::exchanges::entities::order::OrderSide side =
        vx_core::domain::exchanges::entities::order::OrderSide::Buy;
    vx_core::domain::exchanges::entities::order::OrderType order_type;
    double price = 0.0;
    double qty = 0.0;
    vx_core::domain::exchanges::entities::order::TimeInForce time_in_force =
        vx_core::domain::exchanges::entities::order::TimeInForce::GTC;
    std::string order_status; // the venue's word, unchanged
};

// An order record's table: the head's fields, then the record's own.
template <typename... Tail>
constexpr auto order_record(std::string_view name, Tail... tail) {
    namespace json = vx_core::json;
    using H = OrderHead;
    return json::record(name, kit::text_u64("user_id", &H::user_id), json::field("order_id", &H::order_id),
                        json::field("symbol", &H::symbol), json::field("side", &H::side),
                        json::field("order_type", &H::order_type), kit::text_number("price", &H::price),
                        kit::text_number("qty", &H::qty), json::field("time_in_force", &H::time_in_force),
                        json::field("order_status", &H::order_status), tail...);
}

// A price that may be blank, and a trigger kind that may be blank: both
// also absent when the key is missing.
template <typename T>
constexpr auto blank_number(std::string_view key, std::optional<double> T::*member) {
    namespace de = vx_core::utils::deserializer;
    return vx_core::json::field(key, member).template read_with<&de::string_or_float_opt::deserialize>().or_default();
}

using TriggerKind = vx_core::domain::exchanges::entities::order::TriggerByType;

template <typename T>
constexpr auto blank_trigger(std::string_view key, std::optional<TriggerKind> T::*member) {
    return vx_core::json::field(key, member).template read_with<&kit::blank_or<TriggerKind>>().or_default();
}

struct CancelOrderResult {
    std::string order_id;
    friend bool operator==(const CancelOrderResult&, const CancelOrderResult&) = default;
};

constexpr auto json_record(vx_core::json::For<CancelOrderResult>) {
    return vx_core::json::record("CancelOrderResult", vx_core::json::field("order_id", &CancelOrderResult::order_id));
}

// One coin of the wallet; every value a JSON number.
struct GetBalanceResult {
    double equity = 0.0;
    double available_balance = 0.0;
    double used_margin = 0.0;
    double order_margin = 0.0;
    double position_margin = 0.0;
    double occ_closing_fee = 0.0;
    double occ_funding_fee = 0.0;
    double wallet_balance = 0.0;
    double realised_pnl = 0.0;
    double unrealised_pnl = 0.0;
    double cum_realised_pnl = 0.0;
    double given_cash = 0.0;
    double service_cash = 0.0;
};

constexpr auto json_record(vx_core::json::For<GetBalanceResult>) {
    namespace json = vx_core::json;
    using B = GetBalanceResult;
    return json::record("GetBalanceResult", json::field("equity", &B::equity),
                        json::field("available_balance", &B::available_balance),
                        json::field("used_margin", &B::used_margin), json::field("order_margin", &B::order_margin),
                        json::field("position_margin", &B::position_margin),
                        json::field("occ_closing_fee", &B::occ_closing_fee),
                        json::field("occ_funding_fee", &B::occ_funding_fee),
                        json::field("wallet_balance", &B::wallet_balance),
                        json::field("realised_pnl", &B::realised_pnl),
                        json::field("unrealised_pnl", &B::unrealised_pnl),
                        json::field("cum_realised_pnl", &B::cum_realised_pnl),
                        json::field("given_cash", &B::given_cash), json::field("service_cash", &B::service_cash));
}

// Coin name to its record; a repeated coin keeps the later record.
using BalanceMap = std::unordered_map<std::string, GetBalanceResult>;

// One balance per coin, the wallet and available balances only.
std::vector<vx_core::domain::exchanges::entities::balance::UnifiedBalance> into_unified(
    const BalanceMap& coins, vx_core::domain::exchanges::entities::Exchange exchange);

} // namespace vx_exchanges::zoomex::models
