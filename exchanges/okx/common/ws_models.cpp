#include "okx/common/ws_models.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "vx_core/utils/precision/precision.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::okx::ws_models {

namespace {

using vx_core::utils::Error;
namespace precision = vx_core::utils::precision;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::expected<const ent::market::UnifiedSymbolInfo*, Error> symbol_info(
    const std::string& instrument_id, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    const auto it = symbols.find(instrument_id);
    if (it == symbols.end())
        return std::unexpected(Error(fmt::format("Cannot find symbol info for {} in exchange {}", instrument_id,
                                                 ent::to_string(exchange))));
    return &it->second;
}

// A millisecond stamp as a date, or an error naming the field.
std::expected<vx_core::utils::time::UtcDateTime, Error> date_of(std::uint64_t millis, std::string_view field) {
    std::optional<vx_core::utils::time::UtcDateTime> date;
    if (millis <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        date = vx_core::utils::time::get_datetime_from_millis(static_cast<std::int64_t>(millis));
    if (!date)
        return std::unexpected(Error(fmt::format("{} is no date: {}", field, millis)));
    return *date;
}

} // namespace

std::expected<ent::market::UnifiedOrderUpdate, Error> into_unified(
    const Order& order, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    auto info = symbol_info(order.symbol, exchange, symbols);
    if (!info)
        return std::unexpected(std::move(info.error()));
    const double multiplier = (*info)->quanto_multiplier.value_or(1.0);
    const auto decimals = (*info)->quantity_precision;
    const auto cut = [decimals](double value) { return precision::round_with_precision(decimals, value); };
    const double price = order.price ? *order.price : order.fill_price ? *order.fill_price : order.average_price;
    const bool market_order = order.order_type == "market";
    const double q = order.quantity;
    const double f = order.accumulated_fill_quantity;

    ent::market::UnifiedOrderUpdate update;
    switch (exchange) {
    case ent::Exchange::OkxLinear:
    case ent::Exchange::OkxOption:
        update.size = cut(multiplier * q);
        update.filled_size = cut(multiplier * f);
        update.remain_size = cut(multiplier * (q - f));
        break;
    case ent::Exchange::OkxInverse:
        // Contracts of the quote coin, counted in the base coin at the order's price.
        if (price == 0.0)
            return std::unexpected(
                Error(fmt::format("Order {} of {} has no price to count its contracts at", order.order_id, order.symbol)));
        update.size = multiplier * q / price;
        update.filled_size = multiplier * f / price;
        update.remain_size = multiplier * (q - f) / price;
        break;
    default:
        if (exchange == ent::Exchange::OkxSpotMargin && order.side == ent::order::OrderSide::Buy && market_order &&
            price != 0.0) {
            // A margin market buy is sized in the quote coin.
            update.size = cut(q / price);
            update.filled_size = f;
            update.remain_size = cut(q / price - f);
        } else {
            update.size = q;
            update.filled_size = f;
            update.remain_size = cut(q - f);
        }
    }
    auto created = date_of(order.created_time, "cTime");
    if (!created)
        return std::unexpected(std::move(created.error()));
    auto updated = date_of(order.updated_time, "uTime");
    if (!updated)
        return std::unexpected(std::move(updated.error()));
    const std::string kind = lower(order.order_type);
    update.symbol = (*info)->symbol;
    update.order_type = market_order ? ent::order::OrderType::market() : ent::order::OrderType::limit();
    update.side = order.side;
    update.time_in_force = kind == "fok"         ? ent::order::TimeInForce::FOK
                           : kind == "ioc"       ? ent::order::TimeInForce::IOC
                           : kind == "post_only" ? ent::order::TimeInForce::PostOnly
                                                 : ent::order::TimeInForce::GTC;
    update.exchange_order_id = order.order_id;
    update.order_time = *created;
    update.updated_time = *updated;
    update.price = price;
    update.client_order_id = order.client_order_id;
    update.status = order.state;
    update.exchange = exchange;
    update.is_reduce_only = order.reduce_only;
    const std::string side = lower(order.position_side);
    update.is_hedge_mode = side == "long" || side == "short";
    return update;
}

std::expected<ent::position::UnifiedPosition, Error> into_unified(
    const Position& position, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    using ent::position::PositionSide;
    auto info = symbol_info(position.inst_id, exchange, symbols);
    if (!info)
        return std::unexpected(std::move(info.error()));
    PositionSide side = PositionSide::Closed;
    if (position.pos_side == "long")
        side = PositionSide::HedgeLong;
    else if (position.pos_side == "short")
        side = PositionSide::HedgeShort;
    else if (position.pos_side == "net")
        side = position.pos_qty < 0 ? PositionSide::OneWayShort : PositionSide::OneWayLong;
    else if (position.pos_qty != 0.0)
        return std::unexpected(Error(fmt::format("invalid position side: {}", position.pos_side)));
    std::optional<ent::position::PositionMargin> margin;
    if (position.mgn_mode == "isolated")
        margin = ent::position::PositionMargin::Isolated;
    else if (position.mgn_mode == "cross")
        margin = ent::position::PositionMargin::Cross;
    else
        return std::unexpected(Error(fmt::format("invalid trade mode: {}", position.mgn_mode)));
    ent::position::UnifiedPosition out;
    out.symbol = (*info)->symbol;
    out.quantity = position.pos_qty * (1.0 / std::pow(10.0, (*info)->quantity_precision));
    out.value = position.notional_usd;
    out.entry_price = position.avg_price;
    out.unrealized_pnl = position.upl;
    out.liquidation_price = position.liq_price;
    out.position_side = side;
    out.margin = margin;
    out.initial_margin = position.imr.value_or(0.0);
    out.leverage = position.lever;
    out.exchange = exchange;
    return out;
}

} // namespace vx_exchanges::okx::ws_models
