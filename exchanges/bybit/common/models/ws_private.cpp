#include "bybit/common/models/ws_private.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "bybit/common/models/spot_order_size.hpp"
#include "bybit/common/models/ws_public.hpp"
#include "kit/update_time.hpp"
#include "vx_core/domain/exchanges/initial_margin.hpp"
#include "vx_core/utils/time/clock.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::bybit::models {

namespace {

namespace ent = vx_core::domain::exchanges::entities;
using vx_core::utils::Error;

std::expected<const ent::market::UnifiedSymbolInfo*, Error> symbol_info(
    const std::string& symbol, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    auto found = symbols.find(symbol);
    if (found == symbols.end())
        return std::unexpected(
            Error(fmt::format("Cannot find symbol info for {} in exchange {}", symbol, ent::to_string(exchange))));
    return &found->second;
}

vx_core::utils::time::UtcDateTime time_or_now(std::optional<std::uint64_t> millis) {
    if (millis && *millis <= static_cast<std::uint64_t>(INT64_MAX)) {
        if (auto time = vx_core::utils::time::get_datetime_from_millis(static_cast<std::int64_t>(*millis)))
            return *time;
    }
    return *vx_core::utils::time::get_datetime_from_millis(
        static_cast<std::int64_t>(vx_core::utils::time::get_current_milliseconds()));
}

// What a spot order paid in its base coin so far: Bybit takes a buy's fee
// from the coins bought (docs' "Spot fee currency instruction"). The coin is
// told by cumFeeDetail, or by the older feeCurrency beside cumExecFee.
std::expected<std::optional<double>, Error> base_fee(const Order& order, const std::string& base) {
    if (order.cumulative_fee_detail) {
        const auto found = order.cumulative_fee_detail->find(base);
        if (found == order.cumulative_fee_detail->end())
            return std::nullopt;
        const auto fee = vx_core::utils::deserializer::parse_float_text(found->second);
        if (!fee)
            return std::unexpected(Error(fmt::format("cumFeeDetail.{}: {:?} is not a number", base, found->second)));
        return *fee;
    }
    if (order.fee_currency == base && order.cumulative_executed_fee)
        return *order.cumulative_executed_fee;
    return std::nullopt;
}

SpotOrderSize size_of(const Order& order) noexcept {
    return {order.side,
            order.order_type.kind(),
            order.market_unit,
            has_ended(order.order_status),
            order.quantity,
            order.cumulative_executed_quantity,
            order.average_price,
            order.base_price,
            order.last_price_on_created,
            order.price,
            order.trigger_price};
}

} // namespace

std::expected<ent::market::UnifiedOrderUpdate, Error> into_unified(
    const Order& order, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    auto info = symbol_info(order.symbol, exchange, symbols);
    if (!info)
        return std::unexpected(std::move(info.error()));
    // The average fill price once there is one; one that makes no sense
    // (NaN, negative) is kept, so that the push is refused, not booked at the
    // order's price.
    const double price =
        order.average_price && *order.average_price != 0.0 ? *order.average_price : order.price;
    const bool spot = exchange == ent::Exchange::BybitSpot || exchange == ent::Exchange::BybitSpotMargin;
    const double size = spot ? base_coin_size(size_of(order), (*info)->quantity_precision) : order.quantity;
    if (order.position_index > 2)
        return std::unexpected(Error(fmt::format("Invalid position index {}", order.position_index)));
    auto pair = unified_pair(**info, exchange);
    if (!pair)
        return std::unexpected(std::move(pair.error()));

    ent::market::UnifiedOrderUpdate out;
    out.symbol = std::move(*pair);
    out.order_type = order.order_type;
    out.side = order.side;
    out.time_in_force = order.order_type.kind() == ent::order::OrderType::Kind::BlockTradeLimit
                            ? ent::order::TimeInForce::PostOnly
                            : order.time_in_force;
    out.exchange_order_id = order.order_id;
    out.order_time = time_or_now(order.created_time);
    out.updated_time = time_or_now(order.updated_time);
    out.size = size;
    out.filled_size = order.cumulative_executed_quantity;
    out.remain_size = size - order.cumulative_executed_quantity;
    out.price = price;
    out.client_order_id = order.order_link_id;
    out.status = order.order_status;
    out.exchange = exchange;
    out.is_reduce_only = order.reduce_only;
    out.is_hedge_mode = order.position_index == 1 || order.position_index == 2;
    if (spot) {
        auto fee = base_fee(order, out.symbol.base);
        if (!fee)
            return std::unexpected(std::move(fee.error()));
        out.base_fee = *fee;
    }
    return out;
}

std::expected<ent::market::UnifiedOrderUpdate, Error> into_unified_update(
    const GetOrderData& data, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    const auto status = ent::order::order_status_from_name(data.order_status);
    if (!status)
        return std::unexpected(Error(fmt::format("Unknown order status {}", data.order_status)));
    if (data.position_idx > 2)
        return std::unexpected(Error(fmt::format("Invalid position index {}", data.position_idx)));
    Order order;
    order.order_id = data.order_id;
    order.order_link_id = data.order_link_id;
    order.symbol = data.symbol;
    order.price = data.price;
    order.quantity = data.qty;
    order.side = data.side;
    order.position_index = static_cast<std::uint8_t>(data.position_idx);
    order.order_status = *status;
    order.average_price = data.avg_price;
    order.cumulative_executed_quantity = data.cum_exec_qty.value_or(0.0);
    order.cumulative_executed_fee = data.cum_exec_fee;
    order.fee_currency = data.fee_currency;
    order.cumulative_fee_detail = data.cum_fee_detail;
    order.market_unit = data.market_unit;
    order.base_price = data.base_price;
    order.last_price_on_created = data.last_price_on_created;
    order.trigger_price = data.trigger_price;
    order.time_in_force = data.time_in_force;
    order.order_type = data.order_type;
    order.reduce_only = data.reduce_only;
    order.created_time = data.created_time;
    order.updated_time = data.updated_time;
    return into_unified(order, exchange, symbols);
}

std::expected<ent::position::UnifiedPosition, Error> into_unified(
    const Position& position, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    namespace pos = ent::position;
    auto info = symbol_info(position.symbol, exchange, symbols);
    if (!info)
        return std::unexpected(std::move(info.error()));
    auto pair = unified_pair(**info, exchange);
    if (!pair)
        return std::unexpected(std::move(pair.error()));
    pos::PositionSide side = pos::PositionSide::Closed;
    if (position.side.empty() || position.side == "None")
        side = pos::PositionSide::Closed;
    else if (position.position_index == 0 && (position.side == "Buy" || position.side == "Sell"))
        side = position.side == "Buy" ? pos::PositionSide::OneWayLong : pos::PositionSide::OneWayShort;
    else if ((position.position_index == 1 || position.position_index == 2) &&
             (position.side == "Buy" || position.side == "Sell"))
        side = position.side == "Buy" ? pos::PositionSide::HedgeLong : pos::PositionSide::HedgeShort;
    else
        return std::unexpected(Error(fmt::format("invalid position index: {}", position.position_index)));
    pos::PositionMargin margin = pos::PositionMargin::Cross;
    if (position.trade_mode == 1)
        margin = pos::PositionMargin::Isolated;
    else if (position.trade_mode != 0)
        return std::unexpected(Error(fmt::format("invalid trade mode: {}", position.trade_mode)));
    const double leverage = position.leverage.value_or(1.0);

    pos::UnifiedPosition out;
    out.symbol = std::move(*pair);
    out.quantity = position.size;
    out.value = position.position_value;
    out.entry_price = position.entry_price;
    out.cumulative_realized_pnl = position.cum_realised_pnl;
    out.unrealized_pnl = position.unrealised_pnl;
    out.liquidation_price = position.liquidation_price.value_or(0.0);
    out.position_side = side;
    out.margin = margin;
    out.initial_margin =
        vx_core::domain::exchanges::calculate_initial_margin(position.size, position.entry_price, leverage);
    out.leverage = leverage;
    out.exchange = exchange;
    out.updated_time = kit::update_time_of_millis(position.updated_time);
    return out;
}

} // namespace vx_exchanges::bybit::models
