#include "gateio/option/ws/private/models.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "gateio/common/contract_order.hpp"
#include "gateio/common/ws/models.hpp"
#include "kit/stream/venue_client.hpp"

namespace vx_exchanges::gateio::option::ws::private_::models {

std::expected<ent::CurrencyPair, Error> contract_pair(const std::string& contract) {
    return ent::CurrencyPair::construct(contract, {U'_'});
}

std::expected<ent::market::UnifiedOrderUpdate, Error> into_unified(const ExecutionReport& report,
                                                                  ent::Exchange exchange, const SymbolInfoMap& symbols) {
    const auto found = symbols.find(report.contract);
    if (found == symbols.end())
        return std::unexpected(gateio::models::missing_symbol(report.contract, exchange));
    const double m = found->second.quanto_multiplier.value_or(1.0);
    auto symbol = contract_pair(report.contract);
    if (!symbol)
        return std::unexpected(std::move(symbol.error()));
    if (report.size == 0.0)
        return std::unexpected(
            Error(fmt::format("Order {} of {} has size 0 and so no side", report.id, report.contract)));
    // Gate.io writes the creation time in seconds.
    if (report.create_time > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 1000))
        return std::unexpected(Error(fmt::format("invalid timestamp: {}", report.create_time)));
    auto created = kit::stream::time_of_millis(report.create_time * 1000);
    if (!created)
        return std::unexpected(std::move(created.error()));
    auto updated = kit::stream::time_of_millis(report.time_ms);
    if (!updated)
        return std::unexpected(std::move(updated.error()));
    const auto status = gateio::models::finish_status(report.finish_as, report.status, report.size, report.left);
    auto out = gateio::ws::models::contract_update(report.time_in_force, report.price, report.size, report.left, m,
                                                   report.id, report.text, status);
    out.symbol = std::move(*symbol);
    out.order_time = *created;
    out.updated_time = *updated;
    out.price = report.price;
    out.exchange = ent::Exchange::GateIoOption;
    out.is_reduce_only = report.is_reduce_only;
    return out;
}

std::expected<ent::position::UnifiedPosition, Error> into_unified(const Position& position, ent::Exchange exchange,
                                                                 const ContractMap& contracts) {
    const auto found = contracts.find(position.contract);
    if (found == contracts.end())
        return std::unexpected(gateio::models::missing_symbol(position.contract, exchange));
    auto symbol = contract_pair(position.contract);
    if (!symbol)
        return std::unexpected(std::move(symbol.error()));
    auto updated = kit::stream::time_of_millis(position.time_ms);
    if (!updated)
        return std::unexpected(std::move(updated.error()));
    using ent::position::PositionSide;
    ent::position::UnifiedPosition out;
    out.symbol = std::move(*symbol);
    out.quantity = std::fabs(position.size * found->second.multiplier);
    out.value = out.quantity * position.entry_price;
    out.entry_price = position.entry_price;
    out.cumulative_realized_pnl = position.realised_pnl;
    out.unrealized_pnl = 0.0;
    out.liquidation_price = 0.0;
    out.position_side = position.size > 0   ? PositionSide::OneWayLong
                        : position.size < 0 ? PositionSide::OneWayShort
                                            : PositionSide::Closed;
    out.initial_margin = 0.0;
    out.leverage = 1.0;
    out.exchange = ent::Exchange::GateIoOption;
    out.updated_time = *updated;
    return out;
}

} // namespace vx_exchanges::gateio::option::ws::private_::models
