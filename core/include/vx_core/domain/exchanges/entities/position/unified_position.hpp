#pragma once

// One open position as the venue reports it.

#include <cstdint>
#include <optional>

#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_core::domain::exchanges::entities::position {

enum class PositionSide : std::uint8_t { Closed = 0, OneWayLong = 1, OneWayShort = 2, HedgeLong = 3, HedgeShort = 4 };

enum class PositionMargin : std::uint8_t { Cross = 0, Isolated = 1 };

struct UnifiedPosition {
    CurrencyPair symbol;
    double quantity = 0.0;
    double value = 0.0;
    double entry_price = 0.0;
    std::optional<double> cumulative_realized_pnl;
    double unrealized_pnl = 0.0;
    double liquidation_price = 0.0;
    PositionSide position_side = PositionSide::Closed;
    std::optional<PositionMargin> margin;
    double initial_margin = 0.0; // computed with calculate_initial_margin where the venue gives none
    double leverage = 0.0;
    Exchange exchange = Exchange::BinanceSpot;
    std::optional<utils::time::UtcDateTime> updated_time; // the venue's last change of it, where it says

    friend bool operator==(const UnifiedPosition&, const UnifiedPosition&) = default;
};

} // namespace vx_core::domain::exchanges::entities::position
