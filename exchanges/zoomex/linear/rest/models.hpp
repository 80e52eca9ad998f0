#pragma once

// Zoomex's answer envelope and its symbol list, which the linear connector
// keeps in the shared symbol-info cache as the bare list.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "kit/json_fields.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/json/raw.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::zoomex::linear::rest::models {

template <typename T>
struct Response {
    std::int64_t ret_code = 0;
    std::string ret_msg;
    T result{};
    std::optional<vx_core::json::RawJson> ext_code;
    std::optional<vx_core::json::RawJson> ext_info;
    std::optional<vx_core::json::RawJson> time_now;
    std::optional<vx_core::json::RawJson> rate_limit_status;
    std::optional<vx_core::json::RawJson> rate_limit;
    std::optional<vx_core::json::RawJson> rate_limit_reset_ms;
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
    double min_leverage = 0.0;
    double max_leverage = 0.0;
    double leverage_step = 0.0;
    friend bool operator==(const LeverageFilter&, const LeverageFilter&) = default;
};

struct PriceFilter {
    double min_price = 0.0;
    double max_price = 0.0;
    double tick_size = 0.0;
    friend bool operator==(const PriceFilter&, const PriceFilter&) = default;
};

struct LotSizeFilter {
    double max_trading_quantity = 0.0;
    double min_trading_quantity = 0.0;
    double quantity_step = 0.0;
    double post_only_max_trading_qty = 0.0;
    friend bool operator==(const LotSizeFilter&, const LotSizeFilter&) = default;
};

struct SymbolInfoResult {
    std::string name;
    std::optional<std::string> status;
    std::string base_currency;
    std::string quote_currency;
    double price_scale = 0.0;
    double taker_fee = 0.0;
    double maker_fee = 0.0;
    std::uint64_t funding_interval = 0;
    LeverageFilter leverage_filter;
    PriceFilter price_filter;
    LotSizeFilter lot_size_filter;
    friend bool operator==(const SymbolInfoResult&, const SymbolInfoResult&) = default;
};

constexpr auto json_record(vx_core::json::For<LeverageFilter>) {
    namespace d = kit;
    return vx_core::json::record("LeverageFilter", d::text_number("min_leverage", &LeverageFilter::min_leverage),
                                 d::text_number("max_leverage", &LeverageFilter::max_leverage),
                                 d::text_number("leverage_step", &LeverageFilter::leverage_step));
}

constexpr auto json_record(vx_core::json::For<PriceFilter>) {
    namespace d = kit;
    return vx_core::json::record("PriceFilter", d::text_number("min_price", &PriceFilter::min_price),
                                 d::text_number("max_price", &PriceFilter::max_price),
                                 d::text_number("tick_size", &PriceFilter::tick_size));
}

constexpr auto json_record(vx_core::json::For<LotSizeFilter>) {
    namespace d = kit;
    using F = LotSizeFilter;
    return vx_core::json::record("LotSizeFilter", d::text_number("max_trading_quantity", &F::max_trading_quantity),
                                 d::text_number("min_trading_quantity", &F::min_trading_quantity),
                                 d::text_number("quantity_step", &F::quantity_step),
                                 d::text_number("post_only_max_trading_qty", &F::post_only_max_trading_qty));
}

constexpr auto json_record(vx_core::json::For<SymbolInfoResult>) {
    namespace json = vx_core::json;
    namespace d = kit;
    using S = SymbolInfoResult;
    return json::record(
        "SymbolInfoResult", json::field("name", &S::name), json::field("status", &S::status),
        json::field("base_currency", &S::base_currency), json::field("quote_currency", &S::quote_currency),
        d::text_number("price_scale", &S::price_scale), d::text_number("taker_fee", &S::taker_fee),
        d::text_number("maker_fee", &S::maker_fee),
        d::text_u64("funding_interval", &S::funding_interval),
        json::field("leverage_filter", &S::leverage_filter), json::field("price_filter", &S::price_filter),
        json::field("lot_size_filter", &S::lot_size_filter));
}

// One entry per name, the later record winning; quantities are unbounded
// here (the list gives no limits the connector uses). Never fails.
std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const std::vector<SymbolInfoResult>& list);

} // namespace vx_exchanges::zoomex::linear::rest::models
