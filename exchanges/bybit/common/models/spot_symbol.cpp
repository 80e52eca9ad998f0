#include "bybit/common/models/spot_symbol.hpp"

#include <limits>

#include "vx_core/utils/precision/precision.hpp"

namespace vx_exchanges::bybit::models {

namespace ent = vx_core::domain::exchanges::entities;

namespace {

double bound_or_none(std::optional<double> given, std::optional<double> retired) noexcept {
    if (given)
        return *given;
    return retired.value_or(std::numeric_limits<double>::max());
}

} // namespace

double max_limit_qty(const GetSpotLotSizeFilter& lot, bool post_only) noexcept {
    // docs/v5/market/instrument: "For post-only and retail price improvement
    // (RPI) orders, the maximum limit order quantity is 5x maxLimitOrderQty".
    const double most = bound_or_none(lot.max_limit_order_qty, lot.max_order_qty);
    return post_only && lot.max_limit_order_qty ? 5 * most : most;
}

double max_market_qty(const GetSpotLotSizeFilter& lot) noexcept {
    return bound_or_none(lot.max_market_order_qty, lot.max_order_qty);
}

std::expected<ent::market::UnifiedSymbolInfo, vx_core::utils::Error> into_unified(const GetSpotSymbolData& data) {
    ent::market::UnifiedSymbolInfo info;
    info.symbol = ent::CurrencyPair(data.base_coin, data.quote_coin);
    info.quantity_precision =
        static_cast<std::uint8_t>(vx_core::utils::precision::get_decimal_place(data.lot_size_filter.base_precision));
    info.price_precision =
        static_cast<std::uint8_t>(vx_core::utils::precision::get_decimal_place(data.price_filter.tick_size));
    info.exchange = ent::Exchange::BybitSpot;
    info.tick_size = data.price_filter.tick_size;
    info.max_qty = max_limit_qty(data.lot_size_filter, false);
    info.min_qty = data.lot_size_filter.base_precision;
    info.max_amount = std::numeric_limits<double>::max();
    info.min_amount = data.lot_size_filter.min_order_amt;
    return info;
}

std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const GetSpotSymbolResult& result) {
    return symbol_map(result.list);
}

} // namespace vx_exchanges::bybit::models
