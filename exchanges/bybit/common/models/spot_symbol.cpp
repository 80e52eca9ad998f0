#include "bybit/common/models/spot_symbol.hpp"

#include "vx_core/utils/precision/precision.hpp"

namespace vx_exchanges::bybit::models {

namespace ent = vx_core::domain::exchanges::entities;

std::expected<ent::market::UnifiedSymbolInfo, vx_core::utils::Error> into_unified(const GetSpotSymbolData& data) {
    ent::market::UnifiedSymbolInfo info;
    info.symbol = ent::CurrencyPair(data.base_coin, data.quote_coin);
    info.quantity_precision =
        static_cast<std::uint8_t>(vx_core::utils::precision::get_decimal_place(data.lot_size_filter.base_precision));
    info.price_precision =
        static_cast<std::uint8_t>(vx_core::utils::precision::get_decimal_place(data.price_filter.tick_size));
    info.exchange = ent::Exchange::BybitSpot;
    info.tick_size = data.price_filter.tick_size;
    info.max_qty = data.lot_size_filter.max_order_qty;
    info.min_qty = data.lot_size_filter.min_order_qty;
    info.max_amount = data.lot_size_filter.max_order_amt;
    info.min_amount = data.lot_size_filter.min_order_amt;
    return info;
}

std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const GetSpotSymbolResult& result) {
    return symbol_map(result.list);
}

} // namespace vx_exchanges::bybit::models
