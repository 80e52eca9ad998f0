#pragma once

// Bybit's spot instruments: the result of instruments-info with category
// spot, written into the shared symbol-info cache and read back from it.
// https://bybit-exchange.github.io/docs/v5/market/instrument

#include <expected>
#include <string>
#include <vector>

#include "bybit/common/models/futures_symbol.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_symbol_info.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::bybit::models {

struct GetSpotLotSizeFilter {
    double base_precision = 0.0;
    double quote_precision = 0.0;
    double min_order_qty = 0.0;
    double max_order_qty = 0.0;
    double min_order_amt = 0.0;
    double max_order_amt = 0.0;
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
    std::string innovation;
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

constexpr auto json_record(vx_core::json::For<GetSpotLotSizeFilter>) {
    using F = GetSpotLotSizeFilter;
    return vx_core::json::record("GetSpotLotSizeFilter", kit::text_number("basePrecision", &F::base_precision),
                                 kit::text_number("quotePrecision", &F::quote_precision),
                                 kit::text_number("minOrderQty", &F::min_order_qty),
                                 kit::text_number("maxOrderQty", &F::max_order_qty),
                                 kit::text_number("minOrderAmt", &F::min_order_amt),
                                 kit::text_number("maxOrderAmt", &F::max_order_amt));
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
                        json::field("innovation", &D::innovation), json::field("status", &D::status),
                        json::field("lotSizeFilter", &D::lot_size_filter),
                        json::field("priceFilter", &D::price_filter));
}

constexpr auto json_record(vx_core::json::For<GetSpotSymbolResult>) {
    namespace json = vx_core::json;
    return json::record("GetSpotSymbolResult", json::field("category", &GetSpotSymbolResult::category),
                        json::field("list", &GetSpotSymbolResult::list));
}

// Always BybitSpot, also for the spot-margin client; the category is not read.
std::expected<vx_core::domain::exchanges::entities::market::UnifiedSymbolInfo, vx_core::utils::Error> into_unified(
    const GetSpotSymbolData& data);
std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const GetSpotSymbolResult& result);

} // namespace vx_exchanges::bybit::models
