#include "binance/common/models/position.hpp"

#include <cmath>

#include <fmt/format.h>

#include "kit/text_params.hpp"
#include "kit/update_time.hpp"
#include "vx_core/domain/exchanges/initial_margin.hpp"

namespace vx_exchanges::binance::models {

std::expected<vx_core::domain::exchanges::entities::position::PositionSide, vx_core::utils::Error> position_side(
    double amount, EventPositionSide side) {
    using vx_core::domain::exchanges::entities::position::PositionSide;
    if (amount == 0)
        return PositionSide::Closed;
    switch (side) {
    case EventPositionSide::Long: return PositionSide::HedgeLong;
    case EventPositionSide::Short: return PositionSide::HedgeShort;
    case EventPositionSide::Both: break;
    }
    if (std::isnan(amount))
        return std::unexpected(vx_core::utils::Error("Unable to determine position side"));
    return amount > 0 ? PositionSide::OneWayLong : PositionSide::OneWayShort;
}

std::expected<vx_core::domain::exchanges::entities::position::UnifiedPosition, vx_core::utils::Error> into_unified(
    const PositionRisk& risk, vx_core::domain::exchanges::entities::Exchange exchange,
    const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    using vx_core::domain::exchanges::entities::position::PositionMargin;
    using vx_core::domain::exchanges::entities::position::PositionSide;
    using vx_core::utils::Error;
    const auto found = symbols.find(risk.symbol);
    if (found == symbols.end())
        return std::unexpected(Error(fmt::format("Symbol {} not found", risk.symbol)));
    const auto leverage = kit::parse_f64(risk.leverage);
    if (!leverage)
        return std::unexpected(Error(leverage.error()));
    const double amount = risk.position_amount;
    const auto side = position_side(amount, risk.position_side);
    if (!side)
        return std::unexpected(side.error());
    PositionMargin margin = PositionMargin::Cross;
    if (risk.margin_type == "isolated")
        margin = PositionMargin::Isolated;
    else if (risk.margin_type != "cross")
        return std::unexpected(Error(fmt::format("Unknown margin type: {}", risk.margin_type)));
    const double quantity = std::fabs(amount);
    vx_core::domain::exchanges::entities::position::UnifiedPosition position;
    position.symbol = found->second.symbol;
    position.quantity = quantity;
    position.value = quantity * risk.entry_price;
    position.entry_price = risk.entry_price;
    position.unrealized_pnl = risk.unrealized_profit;
    position.liquidation_price = risk.liquidation_price;
    position.position_side = *side;
    position.margin = margin;
    position.initial_margin =
        vx_core::domain::exchanges::calculate_initial_margin(quantity, risk.entry_price, *leverage);
    position.leverage = *leverage;
    position.exchange = exchange;
    position.updated_time = kit::update_time_of_millis(risk.update_time);
    return position;
}

} // namespace vx_exchanges::binance::models
