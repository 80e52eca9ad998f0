#include "bybit/common/models/position.hpp"

#include <fmt/format.h>

#include "kit/update_time.hpp"
#include "vx_core/domain/exchanges/initial_margin.hpp"

namespace vx_exchanges::bybit::models {

namespace pos = vx_core::domain::exchanges::entities::position;

std::expected<pos::UnifiedPosition, vx_core::utils::Error> into_unified(
    const PositionInfo& position, vx_core::domain::exchanges::entities::Exchange exchange,
    const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    const auto invalid_index = [&] {
        return std::unexpected(
            vx_core::utils::Error(fmt::format("invalid position index: {}", position.position_index)));
    };
    pos::PositionSide side = pos::PositionSide::Closed;
    if (position.side.empty() || position.side == "None") {
        side = pos::PositionSide::Closed;
    } else if (position.side != "Buy" && position.side != "Sell") {
        return invalid_index();
    } else if (position.position_index == 0) {
        side = position.side == "Buy" ? pos::PositionSide::OneWayLong : pos::PositionSide::OneWayShort;
    } else if (position.position_index <= 2) {
        side = position.side == "Buy" ? pos::PositionSide::HedgeLong : pos::PositionSide::HedgeShort;
    } else {
        return invalid_index();
    }

    pos::PositionMargin margin = pos::PositionMargin::Cross;
    if (position.trade_mode == 0)
        margin = pos::PositionMargin::Cross;
    else if (position.trade_mode == 1)
        margin = pos::PositionMargin::Isolated;
    else
        return std::unexpected(vx_core::utils::Error(fmt::format("invalid trade mode: {}", position.trade_mode)));

    const double leverage = position.leverage.value_or(1.0);
    const double entry_price = position.average_entry_price.value_or(0.0);

    const auto info = symbols.find(position.symbol);
    if (info == symbols.end())
        return std::unexpected(
            vx_core::utils::Error(fmt::format("cannot find symbol info for symbol: {}", position.symbol)));

    pos::UnifiedPosition out;
    out.symbol = info->second.symbol;
    out.quantity = position.size;
    out.value = position.position_value.value_or(0.0);
    out.entry_price = entry_price;
    out.cumulative_realized_pnl = position.cum_realised_pnl;
    out.unrealized_pnl = position.unrealised_pnl.value_or(0.0);
    out.liquidation_price = position.liquidation_price.value_or(0.0);
    out.position_side = side;
    out.margin = margin;
    out.initial_margin = vx_core::domain::exchanges::calculate_initial_margin(position.size, entry_price, leverage);
    out.leverage = leverage;
    out.exchange = exchange;
    out.updated_time = updated_time(position);
    return out;
}

std::optional<vx_core::utils::time::UtcDateTime> updated_time(const PositionInfo& position) {
    return position.updated_time ? kit::update_time_of_millis(*position.updated_time) : std::nullopt;
}

} // namespace vx_exchanges::bybit::models
