#include "bybit/copy_trade/rest/models.hpp"

#include <limits>

#include "vx_core/utils/precision/precision.hpp"

namespace vx_exchanges::bybit::copy_trade::rest::models {

namespace ent = vx_core::domain::exchanges::entities;

std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const GetFuturesSymbolResult& result) {
    vx_core::domain::exchanges::SymbolInfoMap map;
    map.reserve(result.list.size());
    for (const GetFuturesSymbolData& data : result.list) {
        ent::market::UnifiedSymbolInfo info;
        info.symbol = ent::CurrencyPair(data.base_currency, data.quote_currency);
        info.tick_size = data.price_filter.tick_size;
        info.price_precision =
            static_cast<std::uint8_t>(vx_core::utils::precision::get_decimal_place(data.price_filter.tick_size));
        info.max_qty = data.lot_size_filter.max_order_qty;
        info.min_qty = data.lot_size_filter.min_order_qty;
        info.quantity_precision =
            static_cast<std::uint8_t>(vx_core::utils::precision::get_decimal_place(data.lot_size_filter.min_order_qty));
        info.max_amount = std::numeric_limits<double>::max();
        info.min_amount = 1.0;
        info.exchange = ent::Exchange::BybitLinear;
        map.insert_or_assign(data.symbol, std::move(info));
    }
    return map;
}

} // namespace vx_exchanges::bybit::copy_trade::rest::models
