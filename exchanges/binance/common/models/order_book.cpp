#include "binance/common/models/order_book.hpp"

#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::binance::models {

std::vector<vx_core::domain::exchanges::entities::market::Level> unified_levels(const std::vector<Level>& levels) {
    std::vector<vx_core::domain::exchanges::entities::market::Level> out;
    out.reserve(levels.size());
    for (const Level& level : levels)
        out.push_back({level.price, level.quantity, vx_core::domain::exchanges::entities::market::LevelAction::Update});
    return out;
}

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

OrderBook OrderBook::from_snapshot(OrderBookSnapshot snapshot, std::string symbol) {
    OrderBook book;
    book.event_type = "snapshot";
    book.event_time = snapshot.message_output_time;
    book.trade_time = snapshot.transaction_time;
    book.symbol = std::move(symbol);
    book.pair = std::move(snapshot.pair);
    book.last_stream_id = snapshot.last_update_id;
    book.bids = std::move(snapshot.bids);
    book.asks = std::move(snapshot.asks);
    return book;
}

std::expected<vx_core::domain::exchanges::entities::market::UnifiedOrderBook, vx_core::utils::Error> into_unified(
    const OrderBook& book, const vx_core::domain::exchanges::SymbolInfoMap& symbols,
    vx_core::domain::exchanges::entities::Exchange exchange) {
    using vx_core::domain::exchanges::entities::Exchange;
    using vx_core::domain::exchanges::entities::market::OrderBookDataType;
    const auto found = symbols.find(book.symbol);
    if (found == symbols.end())
        return std::unexpected(vx_core::utils::Error("Symbol not found"));
    const bool spot = exchange == Exchange::BinanceSpot;
    vx_core::domain::exchanges::entities::market::UnifiedOrderBook out;
    out.symbol = found->second.symbol;
    out.data_type = book.event_type == "snapshot" ? OrderBookDataType::Snapshot : OrderBookDataType::Delta;
    out.last_update_time = vx_core::utils::time::get_datetime_from_millis(
                               static_cast<std::int64_t>(spot ? book.event_time : book.trade_time))
                               .value_or(vx_core::utils::time::UtcDateTime{});
    out.last_update_id = spot ? book.final_update_id : book.last_stream_id;
    out.bids = unified_levels(book.bids);
    out.asks = unified_levels(book.asks);
    out.exchange = exchange;
    return out;
}

} // namespace vx_exchanges::binance::models
