#include "gateio/common/futures_models.hpp"

#include <cmath>
#include <utility>

#include <fmt/format.h>

namespace vx_exchanges::gateio::models {

namespace ent = vx_core::domain::exchanges::entities;

namespace {

vx_core::utils::Error missing_symbol(std::string_view contract, ent::Exchange exchange) {
    return vx_core::utils::Error(
        fmt::format("Cannot find symbol info for {} in exchange {}", contract, ent::to_string(exchange)));
}

} // namespace

std::expected<ent::order::UnifiedOrder<FuturesOrder>, vx_core::utils::Error> into_unified(
    FuturesOrder order, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    using TIF = ent::order::TimeInForce;
    const auto found = symbols.find(order.contract);
    if (found == symbols.end())
        return std::unexpected(missing_symbol(order.contract, exchange));
    if (order.size == 0)
        return std::unexpected(vx_core::utils::Error(
            fmt::format("Order {} of {} has size 0 and so no side", order.id, order.contract)));
    const double scale = std::pow(10.0, static_cast<double>(found->second.quantity_precision));
    ent::order::UnifiedOrder<FuturesOrder> unified;
    unified.exchange_order_id.value = std::to_string(order.id);
    unified.client_order_id.value = order.text;
    unified.symbol = found->second.symbol.symbol('_');
    unified.side = order.size > 0 ? ent::order::OrderSide::Buy : ent::order::OrderSide::Sell;
    unified.price = order.price;
    unified.quantity = (1.0 / scale) * std::abs(order.size);
    unified.time_in_force = order.tif;
    unified.order_type = order.tif == TIF::GTC || order.tif == TIF::PostOnly ? ent::order::OrderType::limit()
                                                                             : ent::order::OrderType::market();
    unified.is_reduce_only = order.is_reduce_only;
    unified.exchange = exchange;
    unified.orig = std::move(order);
    return unified;
}

std::expected<ent::position::UnifiedPosition, vx_core::utils::Error> into_unified(
    const FuturesPosition& position, ent::Exchange exchange,
    const std::unordered_map<std::string, ContractRecord>& contracts, Settlement settlement) {
    using Side = ent::position::PositionSide;
    const auto found = contracts.find(position.contract);
    if (found == contracts.end())
        return std::unexpected(missing_symbol(position.contract, exchange));
    double multiplier = found->second.quanto_multiplier;
    if (settlement == Settlement::Contracts && !(multiplier > 0))
        multiplier = 1.0;
    const auto split = position.contract.find('_');
    ent::position::UnifiedPosition unified;
    unified.symbol = ent::CurrencyPair(position.contract.substr(0, split),
                                       split == std::string::npos ? "" : position.contract.substr(split + 1));
    if (position.mode == "dual_long")
        unified.position_side = Side::HedgeLong;
    else if (position.mode == "dual_short")
        unified.position_side = Side::HedgeShort;
    else
        unified.position_side = position.size > 0 ? Side::OneWayLong : position.size < 0 ? Side::OneWayShort : Side::Closed;
    unified.quantity = std::abs(position.size * multiplier);
    unified.value = unified.quantity * position.entry_price;
    unified.entry_price = position.entry_price;
    unified.cumulative_realized_pnl = position.realised_pnl;
    unified.liquidation_price = position.liq_price;
    unified.initial_margin = position.margin;
    unified.leverage = position.leverage;
    unified.exchange = exchange;
    return unified;
}

} // namespace vx_exchanges::gateio::models
