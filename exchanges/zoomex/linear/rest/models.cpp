#include "zoomex/linear/rest/models.hpp"

#include <limits>

#include "vx_core/utils/precision/precision.hpp"

namespace vx_exchanges::zoomex::linear::rest::models {

namespace ent = vx_core::domain::exchanges::entities;

std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const std::vector<SymbolInfoResult>& list) {
    vx_core::domain::exchanges::SymbolInfoMap map;
    map.reserve(list.size());
    for (const SymbolInfoResult& record : list) {
        ent::market::UnifiedSymbolInfo info;
        info.symbol = ent::CurrencyPair(record.base_currency, record.quote_currency);
        info.tick_size = record.price_filter.tick_size;
        info.price_precision =
            static_cast<std::uint8_t>(vx_core::utils::precision::get_decimal_place(record.price_filter.tick_size));
        info.quantity_precision = static_cast<std::uint8_t>(
            vx_core::utils::precision::get_decimal_place(record.lot_size_filter.min_trading_quantity));
        info.max_qty = std::numeric_limits<double>::max();
        info.min_qty = 0.0;
        info.max_amount = std::numeric_limits<double>::max();
        info.min_amount = 1.0;
        info.exchange = ent::Exchange::ZoomexLinear;
        map.insert_or_assign(record.name, std::move(info));
    }
    return map;
}

} // namespace vx_exchanges::zoomex::linear::rest::models
