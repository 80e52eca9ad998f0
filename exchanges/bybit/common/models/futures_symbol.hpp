#pragma once

// Bybit's linear and inverse contracts: the result of instruments-info with
// category linear or inverse. The same records are written into the shared
// symbol-info cache and read back from it, so writer and reader stay each
// other's inverse: numbers go out as text, which the lenient readers take.
// https://bybit-exchange.github.io/docs/v5/market/instrument

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "kit/json_fields.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::bybit::models {

struct GetLinearLeverageFilter {
    double min_leverage = 0.0;
    double max_leverage = 0.0;
    double leverage_step = 0.0;
    friend bool operator==(const GetLinearLeverageFilter&, const GetLinearLeverageFilter&) = default;
};

struct GetLinearPriceFilter {
    double min_price = 0.0;
    double max_price = 0.0;
    double tick_size = 0.0;
    friend bool operator==(const GetLinearPriceFilter&, const GetLinearPriceFilter&) = default;
};

// The maximum comes before the minimum, as Bybit lists them.
struct GetLinearLotSizeFilter {
    double max_order_qty = 0.0;
    double min_order_qty = 0.0;
    double qty_step = 0.0;
    double post_only_max_order_qty = 0.0;
    friend bool operator==(const GetLinearLotSizeFilter&, const GetLinearLotSizeFilter&) = default;
};

struct GetFuturesSymbolData {
    std::string symbol; // Bybit's own text, BTCUSDT
    std::string contract_type;
    std::string status;
    std::string base_coin;
    std::string quote_coin;
    std::uint64_t launch_time = 0;
    double delivery_time = 0.0;
    std::string delivery_fee_rate; // as sent, not a number
    double price_scale = 0.0;
    GetLinearLeverageFilter leverage_filter;
    GetLinearPriceFilter price_filter;
    GetLinearLotSizeFilter lot_size_filter;
    bool unified_margin_trade = false;
    std::uint64_t funding_interval = 0;
    std::string settle_coin;
    friend bool operator==(const GetFuturesSymbolData&, const GetFuturesSymbolData&) = default;
};

// One page, or every page joined (then with no cursor).
struct GetFuturesSymbolResult {
    std::string category;
    std::vector<GetFuturesSymbolData> list;
    std::optional<std::string> next_page_cursor;
    friend bool operator==(const GetFuturesSymbolResult&, const GetFuturesSymbolResult&) = default;
};

constexpr auto json_record(vx_core::json::For<GetLinearLeverageFilter>) {
    using F = GetLinearLeverageFilter;
    return vx_core::json::record("GetLinearLeverageFilter", kit::text_number("minLeverage", &F::min_leverage),
                                 kit::text_number("maxLeverage", &F::max_leverage),
                                 kit::text_number("leverageStep", &F::leverage_step));
}

constexpr auto json_record(vx_core::json::For<GetLinearPriceFilter>) {
    using F = GetLinearPriceFilter;
    return vx_core::json::record("GetLinearPriceFilter", kit::text_number("minPrice", &F::min_price),
                                 kit::text_number("maxPrice", &F::max_price),
                                 kit::text_number("tickSize", &F::tick_size));
}

constexpr auto json_record(vx_core::json::For<GetLinearLotSizeFilter>) {
    using F = GetLinearLotSizeFilter;
    return vx_core::json::record("GetLinearLotSizeFilter", kit::text_number("maxOrderQty", &F::max_order_qty),
                                 kit::text_number("minOrderQty", &F::min_order_qty),
                                 kit::text_number("qtyStep", &F::qty_step),
                                 // Deprecated for maxOrderQty: read when given.
                                 kit::text_number("postOnlyMaxOrderQty", &F::post_only_max_order_qty).or_default());
}

constexpr auto json_record(vx_core::json::For<GetFuturesSymbolData>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using D = GetFuturesSymbolData;
    return json::record(
        "GetFuturesSymbolData", json::field("symbol", &D::symbol), json::field("contractType", &D::contract_type),
        json::field("status", &D::status), json::field("baseCoin", &D::base_coin),
        json::field("quoteCoin", &D::quote_coin),
        kit::text_u64("launchTime", &D::launch_time),
        // Zoomex's instrument table has no deliveryTime, deliveryFeeRate or
        // unifiedMarginTrade: read when given.
        kit::text_number("deliveryTime", &D::delivery_time).or_default(),
        json::field("deliveryFeeRate", &D::delivery_fee_rate).or_default(),
        kit::text_number("priceScale", &D::price_scale), json::field("leverageFilter", &D::leverage_filter),
        json::field("priceFilter", &D::price_filter), json::field("lotSizeFilter", &D::lot_size_filter),
        json::field("unifiedMarginTrade", &D::unified_margin_trade).or_default(),
        json::field("fundingInterval", &D::funding_interval), json::field("settleCoin", &D::settle_coin));
}

constexpr auto json_record(vx_core::json::For<GetFuturesSymbolResult>) {
    namespace json = vx_core::json;
    return json::record("GetFuturesSymbolResult", json::field("category", &GetFuturesSymbolResult::category),
                        json::field("list", &GetFuturesSymbolResult::list),
                        json::field("nextPageCursor", &GetFuturesSymbolResult::next_page_cursor).skip_if_none());
}

// Bybit's symbol text to its unified rules, the market from the category
// (linear or inverse); fails with "Unknown category: {}" for any other,
// also on an empty list. A later record replaces an earlier one.
std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const GetFuturesSymbolResult& result);

// Each record of a symbol list through its into_unified, keyed by Bybit's
// symbol text; the first record that fails fails the whole list.
template <typename Data>
std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> symbol_map(
    const std::vector<Data>& list) {
    vx_core::domain::exchanges::SymbolInfoMap map;
    map.reserve(list.size());
    for (const Data& data : list) {
        auto info = into_unified(data);
        if (!info)
            return std::unexpected(std::move(info.error()));
        map.insert_or_assign(data.symbol, std::move(*info));
    }
    return map;
}

std::string debug_string(const GetLinearLeverageFilter& filter);
std::string debug_string(const GetLinearPriceFilter& filter);
std::string debug_string(const GetLinearLotSizeFilter& filter);
std::string debug_string(const GetFuturesSymbolData& data);

} // namespace vx_exchanges::bybit::models
