#include "binance/common/models/futures_symbol_info.hpp"

#include "binance/common/models/filter_codec.hpp"
#include "vx_core/utils/precision/precision.hpp"

namespace vx_exchanges::binance::models::futures {

double max_qty_of(const FilterSummary& filters) noexcept {
    return filters.market_lot_size ? filters.market_lot_size->max_qty : filters.lot_size->max_qty;
}

double min_qty_of(const FilterSummary& filters) noexcept {
    return filters.market_lot_size ? filters.market_lot_size->min_qty : filters.lot_size->min_qty;
}

std::expected<ent::market::UnifiedSymbolInfo, vx_core::utils::Error> contract_info(
    const FilterSummary& filters, std::string base_asset, std::string quote_asset, ent::Exchange exchange,
    const Amounts& amounts) {
    using vx_core::utils::precision::get_decimal_place;
    if (filters.lot_size == nullptr)
        return std::unexpected(vx_core::utils::Error("Unable to find 'minQty' in SymbolFilters"));
    if (filters.price == nullptr)
        return std::unexpected(vx_core::utils::Error("Unable to find 'minPrice' in SymbolFilters"));
    ent::market::UnifiedSymbolInfo info;
    info.symbol = ent::CurrencyPair(std::move(base_asset), std::move(quote_asset));
    info.quantity_precision = static_cast<std::uint8_t>(get_decimal_place(filters.lot_size->min_qty));
    info.price_precision = static_cast<std::uint8_t>(get_decimal_place(filters.price->min_price));
    info.exchange = exchange;
    info.tick_size = filters.price->tick_size;
    info.max_qty = max_qty_of(filters);
    info.min_qty = min_qty_of(filters);
    info.max_amount = amounts.max_amount;
    info.min_amount = amounts.min_amount;
    info.quanto_multiplier = amounts.quanto_multiplier;
    return info;
}

} // namespace vx_exchanges::binance::models::futures

namespace {
namespace futures = vx_exchanges::binance::models::futures;
using LinearCodec = vx_exchanges::binance::models::TaggedFilterCodec<futures::LinearSymbolFilters>;
using InverseCodec = vx_exchanges::binance::models::TaggedFilterCodec<futures::InverseSymbolFilters>;
} // namespace

bool vx_core::json::Codec<futures::LinearSymbolFilters>::read(Reader& r, futures::LinearSymbolFilters& out) {
    return LinearCodec::read(r, out);
}
void vx_core::json::Codec<futures::LinearSymbolFilters>::write(Writer& w, const futures::LinearSymbolFilters& value) {
    LinearCodec::write(w, value);
}
bool vx_core::json::Codec<futures::InverseSymbolFilters>::read(Reader& r, futures::InverseSymbolFilters& out) {
    return InverseCodec::read(r, out);
}
void vx_core::json::Codec<futures::InverseSymbolFilters>::write(Writer& w,
                                                                const futures::InverseSymbolFilters& value) {
    InverseCodec::write(w, value);
}
