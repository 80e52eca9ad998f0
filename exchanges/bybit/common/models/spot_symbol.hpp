#pragma once

// Bybit's spot instruments: the result of instruments-info with category
// spot, written into the shared symbol-info cache and read back from it.
// https://bybit-exchange.github.io/docs/v5/market/instrument

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bybit/common/models/futures_symbol.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_symbol_info.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::bybit::models {

// Bybit no longer checks minOrderQty, maxOrderQty and maxOrderAmt (deprecated,
// 2025-10): an order is held to minOrderAmt in value and to maxLimitOrderQty
// or maxMarketOrderQty (new then) in quantity. The retired fields may be left
// out; an instrument listed before the new maxima reads without them.
struct GetSpotLotSizeFilter {
    double base_precision = 0.0;
    double quote_precision = 0.0;
    std::optional<double> min_order_qty;
    std::optional<double> max_order_qty;
    double min_order_amt = 0.0;
    std::optional<double> max_order_amt;
    std::optional<double> max_limit_order_qty;
    std::optional<double> max_market_order_qty;
    friend bool operator==(const GetSpotLotSizeFilter&, const GetSpotLotSizeFilter&) = default;
};

struct GetSpotPriceFilter {
    double tick_size = 0.0;
    friend bool operator==(const GetSpotPriceFilter&, const GetSpotPriceFilter&) = default;
};

struct GetSpotSymbolData {
    std::string symbol;
    std::string base_coin;
    std::string quote_coin;
    std::string innovation; // deprecated (always "0"), may be left out
    std::string status;
    GetSpotLotSizeFilter lot_size_filter;
    GetSpotPriceFilter price_filter;
    friend bool operator==(const GetSpotSymbolData&, const GetSpotSymbolData&) = default;
};

struct GetSpotSymbolResult {
    std::string category;
    std::vector<GetSpotSymbolData> list;
    friend bool operator==(const GetSpotSymbolResult&, const GetSpotSymbolResult&) = default;
};

namespace detail {
// A number as text that may be absent or blank; none is written as null.
template <typename T>
constexpr auto optional_text_number(std::string_view key, std::optional<double> T::*member) {
    namespace de = vx_core::utils::deserializer;
    return vx_core::json::field(key, member)
        .template read_with<&de::string_or_float_opt::deserialize>()
        .template write_with<vx_core::json::PlainFloatText>()
        .or_default();
}
} // namespace detail

constexpr auto json_record(vx_core::json::For<GetSpotLotSizeFilter>) {
    using F = GetSpotLotSizeFilter;
    using detail::optional_text_number;
    return vx_core::json::record("GetSpotLotSizeFilter", kit::text_number("basePrecision", &F::base_precision),
                                 kit::text_number("quotePrecision", &F::quote_precision),
                                 optional_text_number("minOrderQty", &F::min_order_qty),
                                 optional_text_number("maxOrderQty", &F::max_order_qty),
                                 kit::text_number("minOrderAmt", &F::min_order_amt),
                                 optional_text_number("maxOrderAmt", &F::max_order_amt),
                                 optional_text_number("maxLimitOrderQty", &F::max_limit_order_qty),
                                 optional_text_number("maxMarketOrderQty", &F::max_market_order_qty));
}

constexpr auto json_record(vx_core::json::For<GetSpotPriceFilter>) {
    return vx_core::json::record("GetSpotPriceFilter",
                                 kit::text_number("tickSize", &GetSpotPriceFilter::tick_size));
}

constexpr auto json_record(vx_core::json::For<GetSpotSymbolData>) {
    namespace json = vx_core::json;
    using D = GetSpotSymbolData;
    return json::record("GetSpotSymbolData", json::field("symbol", &D::symbol),
                        json::field("baseCoin", &D::base_coin), json::field("quoteCoin", &D::quote_coin),
                        json::field("innovation", &D::innovation).or_default(), json::field("status", &D::status),
                        json::field("lotSizeFilter", &D::lot_size_filter),
                        json::field("priceFilter", &D::price_filter));
}

constexpr auto json_record(vx_core::json::For<GetSpotSymbolResult>) {
    namespace json = vx_core::json;
    return json::record("GetSpotSymbolResult", json::field("category", &GetSpotSymbolResult::category),
                        json::field("list", &GetSpotSymbolResult::list));
}

// The largest base quantity Bybit takes in one limit order (a post-only one:
// five times that) or one market order: maxLimitOrderQty or
// maxMarketOrderQty, else the retired maxOrderQty, else no bound (the
// largest double, as the other markets state it).
double max_limit_qty(const GetSpotLotSizeFilter& lot, bool post_only) noexcept;
double max_market_qty(const GetSpotLotSizeFilter& lot) noexcept;

// Always BybitSpot, also for the spot-margin client; the category is not read.
// min_qty is one step of the base coin (basePrecision: Bybit checks no
// minimum quantity, only minOrderAmt), max_qty the limit orders' maximum and
// max_amount the largest double (maxOrderAmt is no longer checked).
std::expected<vx_core::domain::exchanges::entities::market::UnifiedSymbolInfo, vx_core::utils::Error> into_unified(
    const GetSpotSymbolData& data);
std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const GetSpotSymbolResult& result);

} // namespace vx_exchanges::bybit::models
