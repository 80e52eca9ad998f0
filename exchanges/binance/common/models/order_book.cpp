#include "binance/common/models/order_book.hpp"

#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::binance::models {

namespace {

std::vector<vx_core::domain::exchanges::entities::market::Level> unified_levels(const std::vector<Level>& levels) {
    std::vector<vx_core::domain::exchanges::entities::market::Level> out;
    out.reserve(levels.size());
    for (const Level& level : levels)
        out.push_back({level.price, level.quantity, vx_core::domain::exchanges::entities::market::LevelAction::Update});
    return out;
}

} // namespace

std::expected<vx_core::domain::exchanges::entities::market::UnifiedOrderBook, vx_core::utils::Error> into_unified(
    const OrderBookSnapshot& snapshot, const vx_core::domain::exchanges::SymbolInfoMap& symbols,
    vx_core::domain::exchanges::entities::Exchange exchange) {
    const auto found = snapshot.symbol ? symbols.find(*snapshot.symbol) : symbols.end();
    if (found == symbols.end())
        return std::unexpected(vx_core::utils::Error("Symbol not found"));
    vx_core::domain::exchanges::entities::market::UnifiedOrderBook book;
    book.symbol = found->second.symbol;
    book.data_type = vx_core::domain::exchanges::entities::market::OrderBookDataType::Snapshot;
    // Venue times are far inside the representable range.
    book.last_update_time =
        vx_core::utils::time::get_datetime_from_millis(static_cast<std::int64_t>(snapshot.transaction_time))
            .value_or(vx_core::utils::time::UtcDateTime{});
    book.last_update_id = snapshot.last_update_id;
    book.bids = unified_levels(snapshot.bids);
    book.asks = unified_levels(snapshot.asks);
    book.exchange = exchange;
    return book;
}

} // namespace vx_exchanges::binance::models
