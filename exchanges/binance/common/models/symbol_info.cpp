#include "binance/common/models/symbol_info.hpp"

#include "binance/common/models/filter_codec.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "vx_core/utils/precision/precision.hpp"

namespace vx_exchanges::binance::models {

FilterSummary summarize(const std::vector<SymbolFilters>& filters) {
    FilterSummary out;
    for (const SymbolFilters& filter : filters) {
        if (const auto* price = std::get_if<PriceFilter>(&filter))
            out.price = price;
        else if (const auto* lot = std::get_if<LotSize>(&filter))
            out.lot_size = lot;
        else if (const auto* market_lot = std::get_if<MarketLotSize>(&filter))
            out.market_lot_size = market_lot;
        else if (const auto* notional = std::get_if<Notional>(&filter))
            out.notional = notional;
    }
    return out;
}

std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const SymbolInfoResult& result, ent::Exchange exchange) {
    using vx_core::utils::precision::get_decimal_place;
    vx_core::domain::exchanges::SymbolInfoMap out;
    out.reserve(result.symbols.size());
    for (const SymbolData& data : result.symbols) {
        const FilterSummary filters = summarize(data.symbol_filters);
        ent::market::UnifiedSymbolInfo info;
        info.symbol = ent::CurrencyPair(data.base_asset, data.quote_asset);
        // Without a filter, the asset's precision: Binance refuses more decimals than that.
        info.quantity_precision = filters.lot_size != nullptr
                                      ? static_cast<std::uint8_t>(get_decimal_place(filters.lot_size->min_qty))
                                      : static_cast<std::uint8_t>(data.base_asset_precision);
        info.price_precision = filters.price != nullptr
                                   ? static_cast<std::uint8_t>(get_decimal_place(filters.price->min_price))
                                   : static_cast<std::uint8_t>(data.quote_asset_precision);
        info.exchange = exchange;
        info.tick_size = filters.price != nullptr ? filters.price->tick_size : std::pow(10.0, -info.price_precision);
        const double smallest = std::pow(10.0, -info.quantity_precision);
        if (filters.market_lot_size != nullptr) {
            info.max_qty = filters.market_lot_size->max_qty;
            info.min_qty = filters.market_lot_size->min_qty;
        } else if (filters.lot_size != nullptr) {
            info.max_qty = filters.lot_size->max_qty;
            info.min_qty = filters.lot_size->min_qty;
        } else {
            info.max_qty = std::numeric_limits<double>::max();
            info.min_qty = smallest;
        }
        info.max_amount = filters.notional ? filters.notional->max_notional : std::numeric_limits<double>::max();
        info.min_amount = filters.notional ? filters.notional->min_notional : 1.0;
        out.insert_or_assign(data.symbol, std::move(info));
    }
    return out;
}

} // namespace vx_exchanges::binance::models

bool vx_core::json::Codec<vx_exchanges::binance::models::SymbolFilters>::read(
    Reader& r, vx_exchanges::binance::models::SymbolFilters& out) {
    return vx_exchanges::binance::models::TaggedFilterCodec<vx_exchanges::binance::models::SymbolFilters>::read(r, out);
}

void vx_core::json::Codec<vx_exchanges::binance::models::SymbolFilters>::write(
    Writer& w, const vx_exchanges::binance::models::SymbolFilters& value) {
    vx_exchanges::binance::models::TaggedFilterCodec<vx_exchanges::binance::models::SymbolFilters>::write(w, value);
}
