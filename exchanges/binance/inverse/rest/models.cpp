#include "binance/inverse/rest/models.hpp"

#include <limits>

namespace vx_exchanges::binance::inverse::rest::models {

std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const SymbolInfoResult& result) {
    namespace futures = binance::models::futures;
    vx_core::domain::exchanges::SymbolInfoMap out;
    out.reserve(result.symbols.size());
    for (const SymbolData& data : result.symbols) {
        const futures::FilterSummary filters = futures::summarize(data.symbol_filters);
        futures::Amounts amounts{0, 0, static_cast<double>(data.contract_size)};
        if (filters.lot_size != nullptr) {
            amounts.max_amount = futures::max_qty_of(filters);
            amounts.min_amount = futures::min_qty_of(filters);
        }
        auto info = futures::contract_info(filters, data.base_asset, data.quote_asset, ent::Exchange::BinanceInverse,
                                           amounts);
        if (!info)
            return std::unexpected(std::move(info.error()));
        out.insert_or_assign(data.symbol, std::move(*info));
    }
    return out;
}

double coin_of_contracts(double contracts, double contract_size, double price) noexcept {
    if (price == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return contracts * contract_size / price;
}

double contracts_of_coin(double coin, double contract_size, double price) noexcept {
    if (contract_size == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return coin * price / contract_size;
}

std::expected<ent::position::UnifiedPosition, vx_core::utils::Error> into_unified(
    const binance::models::PositionRisk& risk, const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    auto position = binance::models::into_unified(risk, ent::Exchange::BinanceInverse, symbols);
    if (!position)
        return position;
    // Found by the conversion above.
    const double contract_size = symbols.at(risk.symbol).quanto_multiplier.value_or(1.0);
    position->value =
        position->quantity == 0 ? 0.0 : coin_of_contracts(position->quantity, contract_size, position->entry_price);
    position->initial_margin = position->leverage > 0 ? position->value / position->leverage : 0.0;
    return position;
}

} // namespace vx_exchanges::binance::inverse::rest::models
