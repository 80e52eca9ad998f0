#include "zorvane/trader/common/valuation.hpp"

#include <fmt/format.h>

#include "vx_core/domain/exchanges/entities/market/inverse_unit.hpp"

namespace zorvane::trader::common {

namespace entities = vx_core::domain::exchanges::entities;
using entities::order::OrderSide;

Result<Valuation> Valuation::of_market(const entities::market::UnifiedSymbolInfo& info) {
    if (!entities::is_inverse(info.exchange))
        return linear();
    const auto unit = entities::market::inverse_unit_value(info);
    if (!unit)
        return fail(fmt::format("Cannot keep the books of {} on {} in its margin coin: its symbol information gives "
                                "no contract size",
                                to_string(info.symbol), info.exchange));
    return inverse(*unit);
}

double Valuation::notional(double quantity, double price) const noexcept {
    return is_inverse() ? quantity * unit_ / price : quantity * price;
}

double Valuation::fee(double rate, double quantity, double price) const noexcept {
    return is_inverse() ? rate * notional(quantity, price) : rate * price * quantity;
}

double Valuation::pnl(OrderSide side, double quantity, double entry, double exit) const noexcept {
    const double gain = is_inverse() ? quantity * unit_ * (1.0 / entry - 1.0 / exit) : quantity * (exit - entry);
    return side == OrderSide::Buy ? gain : -gain;
}

double Valuation::entry_price(const std::vector<trade::OpenedTrade>& trades, double condensed) const noexcept {
    if (!is_inverse() || trades.size() == 1)
        return condensed;
    double quantity = 0.0;
    double reciprocal = 0.0;
    for (const trade::OpenedTrade& trade : trades) {
        quantity += trade.quantity;
        reciprocal += trade.quantity / trade.entry_price;
    }
    return quantity > 0.0 ? quantity / reciprocal : 0.0;
}

double Valuation::quantity_worth(double value, double price) const noexcept {
    return is_inverse() ? value * price / unit_ : value / price;
}

double Valuation::quantity_of_quote(double quote, double price) const noexcept {
    return is_inverse() ? quote / unit_ : quote / price;
}

} // namespace zorvane::trader::common
