#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_core::domain::exchanges::entities::market {

struct UnifiedCandle {
    utils::time::UtcDateTime start_time{};
    utils::time::UtcDateTime end_time{};
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double volume = 0.0;
    std::optional<std::uint64_t> trade_count; // when the venue reports it
    bool is_closed = false;                   // false while the candle still runs
    CurrencyPair symbol;
    Exchange exchange = Exchange::BinanceSpot;
    Interval interval = Interval::OneMinute;

    friend bool operator==(const UnifiedCandle&, const UnifiedCandle&) = default;
};

std::string debug_string(const UnifiedCandle& candle);

} // namespace vx_core::domain::exchanges::entities::market
