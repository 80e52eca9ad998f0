#pragma once

// Bybit's option instruments: the result of instruments-info with category
// option, written into the shared symbol-info cache and read back from it.
// The strike comes from the symbol (BTC-29DEC23-40000-C).
// https://bybit-exchange.github.io/docs/v5/market/instrument

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "bybit/common/models/futures_symbol.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_symbol_info.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::bybit::models {

struct GetOptionPriceFilter {
    double min_price = 0.0;
    double max_price = 0.0;
    double tick_size = 0.0;
    friend bool operator==(const GetOptionPriceFilter&, const GetOptionPriceFilter&) = default;
};

struct GetOptionLotSizeFilter {
    double max_order_qty = 0.0;
    double min_order_qty = 0.0;
    double qty_step = 0.0;
    friend bool operator==(const GetOptionLotSizeFilter&, const GetOptionLotSizeFilter&) = default;
};

struct GetOptionSymbolData {
    std::string symbol;
    std::string options_type;
    std::string status;
    std::string base_coin;
    std::string quote_coin;
    std::uint64_t launch_time = 0;
    double delivery_time = 0.0; // epoch milliseconds
    std::string delivery_fee_rate;
    GetOptionPriceFilter price_filter;
    GetOptionLotSizeFilter lot_size_filter;
    std::string settle_coin;
    friend bool operator==(const GetOptionSymbolData&, const GetOptionSymbolData&) = default;
};

// One page, or every page joined (then with no cursor).
struct GetOptionSymbolResult {
    std::string category;
    std::vector<GetOptionSymbolData> list;
    std::optional<std::string> next_page_cursor;
    friend bool operator==(const GetOptionSymbolResult&, const GetOptionSymbolResult&) = default;
};

constexpr auto json_record(vx_core::json::For<GetOptionPriceFilter>) {
    using F = GetOptionPriceFilter;
    return vx_core::json::record("GetOptionPriceFilter", kit::text_number("minPrice", &F::min_price),
                                 kit::text_number("maxPrice", &F::max_price),
                                 kit::text_number("tickSize", &F::tick_size));
}

constexpr auto json_record(vx_core::json::For<GetOptionLotSizeFilter>) {
    using F = GetOptionLotSizeFilter;
    return vx_core::json::record("GetOptionLotSizeFilter", kit::text_number("maxOrderQty", &F::max_order_qty),
                                 kit::text_number("minOrderQty", &F::min_order_qty),
                                 kit::text_number("qtyStep", &F::qty_step));
}

constexpr auto json_record(vx_core::json::For<GetOptionSymbolData>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using D = GetOptionSymbolData;
    return json::record(
        "GetOptionSymbolData", json::field("symbol", &D::symbol), json::field("optionsType", &D::options_type),
        json::field("status", &D::status), json::field("baseCoin", &D::base_coin),
        json::field("quoteCoin", &D::quote_coin),
        kit::text_u64("launchTime", &D::launch_time),
        kit::text_number("deliveryTime", &D::delivery_time), json::field("deliveryFeeRate", &D::delivery_fee_rate),
        json::field("priceFilter", &D::price_filter), json::field("lotSizeFilter", &D::lot_size_filter),
        json::field("settleCoin", &D::settle_coin));
}

constexpr auto json_record(vx_core::json::For<GetOptionSymbolResult>) {
    namespace json = vx_core::json;
    return json::record("GetOptionSymbolResult", json::field("category", &GetOptionSymbolResult::category),
                        json::field("list", &GetOptionSymbolResult::list),
                        json::field("nextPageCursor", &GetOptionSymbolResult::next_page_cursor).skip_if_none());
}

// Fails with "Failed to extract option info from symbol {}" for a symbol of
// fewer than four dash-separated parts, with the float parser's text for a
// strike that is not a number, and for a delivery time a UTC date-time
// cannot hold.
std::expected<vx_core::domain::exchanges::entities::market::UnifiedSymbolInfo, vx_core::utils::Error> into_unified(
    const GetOptionSymbolData& data);
std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const GetOptionSymbolResult& result);

} // namespace vx_exchanges::bybit::models
