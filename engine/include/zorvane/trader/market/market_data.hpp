#pragma once

// The market as a trader last saw it, the pieces of market data that move it,
// and the market update a trader publishes after each of them.

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "vx_core/domain/exchanges/entities/market/unified_candle.hpp"
#include "vx_core/utils/time/date_time.hpp"
#include "zorvane/statistics/value_with_time.hpp"

namespace zorvane::trader::market {

// One piece of market data: a closed candle of the run's symbol, or one trade.
struct MarketDataUpdate {
    struct Candle {
        vx_core::domain::exchanges::entities::market::UnifiedCandle candle;
        friend bool operator==(const Candle&, const Candle&) = default;
    };
    struct Trade {
        double price = 0.0;
        double volume = 0.0;
        vx_core::utils::time::UtcDateTime time{};
        friend bool operator==(const Trade&, const Trade&) = default;
    };

    std::variant<Candle, Trade> value;

    static MarketDataUpdate candle(vx_core::domain::exchanges::entities::market::UnifiedCandle c) {
        return MarketDataUpdate{Candle{std::move(c)}};
    }
    static MarketDataUpdate trade(double price, double volume, vx_core::utils::time::UtcDateTime time) {
        return MarketDataUpdate{Trade{price, volume, time}};
    }

    friend bool operator==(const MarketDataUpdate&, const MarketDataUpdate&) = default;
};

struct MarketData {
    std::optional<vx_core::domain::exchanges::entities::market::UnifiedCandle> candle; // kept when trades follow
    double last_price = 0.0;
    double last_volume = 0.0;
    vx_core::utils::time::UtcDateTime current_time{}; // the simulation clock; the Unix epoch until the first update

    // The market after `update`: a candle sets the clock to its start time and
    // the price to its close; a trade moves price, volume and clock and keeps
    // the last candle.
    MarketData apply_update(const MarketDataUpdate& update) const;
    // The same, in place (the hot path of a replay).
    void apply(const MarketDataUpdate& update);

    friend bool operator==(const MarketData&, const MarketData&) = default;
};

// Equity first, then available balance, both stamped with the market clock.
using MarketUpdate = std::pair<statistics::ValueWithTime<double>, statistics::ValueWithTime<double>>;

// Candle { candle: UnifiedCandle { .. } } / Trade { price: 1.0, volume: 2.0, time: .. }
std::string debug_string(const MarketDataUpdate& update);
// MarketData { candle: Some(..), last_price: .., last_volume: .., current_time: .. }
std::string debug_string(const MarketData& data);

} // namespace zorvane::trader::market
