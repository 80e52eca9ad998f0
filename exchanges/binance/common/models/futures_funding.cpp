#include "binance/common/models/futures_funding.hpp"

#include <fmt/format.h>

#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::binance::models::futures {

std::expected<vx_core::domain::exchanges::entities::market::UnifiedFundingRate, vx_core::utils::Error> into_unified(
    const PremiumIndex& index, vx_core::domain::exchanges::entities::Exchange exchange,
    const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    const auto found = symbols.find(index.symbol);
    if (found == symbols.end())
        return std::unexpected(vx_core::utils::Error(fmt::format("Symbol {} not found", index.symbol)));
    if (!index.last_funding_rate)
        return std::unexpected(vx_core::utils::Error(fmt::format("No funding rate for {}", index.symbol)));
    vx_core::domain::exchanges::entities::market::UnifiedFundingRate rate;
    rate.symbol = found->second.symbol;
    rate.exchange = exchange;
    rate.mark_price = index.mark_price;
    rate.index_price = index.index_price;
    rate.funding_rate = *index.last_funding_rate;
    const auto next = vx_core::utils::time::get_datetime_from_millis(static_cast<std::int64_t>(index.next_funding_time));
    if (!next)
        return std::unexpected(vx_core::utils::Error(fmt::format("Invalid funding time: {}", index.next_funding_time)));
    rate.next_funding_time = *next;
    return rate;
}

} // namespace vx_exchanges::binance::models::futures
