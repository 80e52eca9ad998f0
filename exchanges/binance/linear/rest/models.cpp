#include "binance/linear/rest/models.hpp"

#include <limits>


namespace vx_exchanges::binance::linear::rest::models {

std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const SymbolInfoResult& result) {
    namespace futures = binance::models::futures;
    vx_core::domain::exchanges::SymbolInfoMap out;
    out.reserve(result.symbols.size());
    for (const SymbolData& data : result.symbols) {
        const futures::FilterSummary filters = futures::summarize(data.symbol_filters);
        const futures::Amounts amounts{std::numeric_limits<double>::max(),
                                       filters.min_notional ? filters.min_notional->notional : 1.0, std::nullopt};
        auto info = futures::contract_info(filters, data.base_asset, data.quote_asset, ent::Exchange::BinanceLinear,
                                           amounts);
        if (!info)
            return std::unexpected(std::move(info.error()));
        out.insert_or_assign(data.symbol, std::move(*info));
    }
    return out;
}

} // namespace vx_exchanges::binance::linear::rest::models
