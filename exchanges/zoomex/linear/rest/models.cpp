#include "zoomex/linear/rest/models.hpp"

#include <cmath>
#include <limits>

#include "vx_core/utils/precision/precision.hpp"

namespace vx_exchanges::zoomex::linear::rest::models {

namespace ent = vx_core::domain::exchanges::entities;

namespace {

// A value without decimal places (not finite) counts as none.
std::uint8_t places_of(double value) {
    if (!std::isfinite(value))
        return 0;
    return static_cast<std::uint8_t>(vx_core::utils::precision::get_decimal_place(value));
}

} // namespace

vx_core::domain::exchanges::SymbolInfoMap into_unified(const std::vector<SymbolInfoResult>& list) {
    vx_core::domain::exchanges::SymbolInfoMap map;
    map.reserve(list.size());
    for (const SymbolInfoResult& record : list) {
        ent::market::UnifiedSymbolInfo info;
        info.symbol = ent::CurrencyPair(record.base_currency, record.quote_currency);
        info.tick_size = record.price_filter.tick_size;
        info.price_precision = places_of(record.price_filter.tick_size);
        info.quantity_precision = places_of(record.lot_size_filter.min_trading_quantity);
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
