#include "zorvane/trader/market/market_data.hpp"

#include <fmt/format.h>

#include "vx_core/utils/debug_text.hpp"

namespace zorvane::trader::market {

using vx_core::utils::debug_text;

MarketData MarketData::apply_update(const MarketDataUpdate& update) const {
    MarketData next = *this;
    next.apply(update);
    return next;
}

void MarketData::apply(const MarketDataUpdate& update) {
    if (const auto* c = std::get_if<MarketDataUpdate::Candle>(&update.value)) {
        candle = c->candle;
        last_price = c->candle.close;
        last_volume = c->candle.volume;
        current_time = c->candle.start_time;
        return;
    }
    const auto& trade = std::get<MarketDataUpdate::Trade>(update.value);
    last_price = trade.price;
    last_volume = trade.volume;
    current_time = trade.time;
}

std::string debug_string(const MarketDataUpdate& update) {
    if (const auto* c = std::get_if<MarketDataUpdate::Candle>(&update.value))
        return fmt::format("Candle {{ candle: {} }}", debug_text(c->candle));
    const auto& t = std::get<MarketDataUpdate::Trade>(update.value);
    return fmt::format("Trade {{ price: {}, volume: {}, time: {} }}", debug_text(t.price), debug_text(t.volume),
                       debug_text(t.time));
}

std::string debug_string(const MarketData& d) {
    return fmt::format("MarketData {{ candle: {}, last_price: {}, last_volume: {}, current_time: {} }}",
                       debug_text(d.candle), debug_text(d.last_price), debug_text(d.last_volume),
                       debug_text(d.current_time));
}

} // namespace zorvane::trader::market
