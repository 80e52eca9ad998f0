// Conversions between the engine's domain values and the model values. Enum
// values map by name, never by position: the domain numbers its exchanges,
// environments, statuses and intervals differently.

#include <array>

#include <fmt/format.h>

#include "models/models.hpp"

namespace zorvane::models {
namespace {

namespace entities = domain::entities;
using DomainExchange = entities::Exchange;

// Python Exchange i names this domain value.
constexpr std::array<DomainExchange, 17> kDomainExchanges = {
    DomainExchange::BinanceSpot,  DomainExchange::BinanceLinear, DomainExchange::BinanceInverse,
    DomainExchange::BybitSpot,    DomainExchange::BybitLinear,   DomainExchange::BybitInverse,
    DomainExchange::OkxSpot,      DomainExchange::OkxLinear,     DomainExchange::OkxInverse,
    DomainExchange::KucoinSpot,   DomainExchange::KucoinLinear,  DomainExchange::KucoinInverse,
    DomainExchange::GateIoSpot,   DomainExchange::GateIoLinear,  DomainExchange::GateIoInverse,
    DomainExchange::ZoomexLinear, DomainExchange::ZoomexInverse,
};

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

template <typename Debug>
std::string no_counterpart(const char* kind, const Debug& value) {
    return fmt::format("{} {} has no counterpart in zorvane.models", kind, value);
}

} // namespace

// ---- enums ----

domain::entities::Exchange to_domain(Exchange exchange) noexcept {
    return kDomainExchanges[static_cast<std::size_t>(exchange)];
}

domain::entities::Environment to_domain(Environment environment) noexcept {
    switch (environment) {
    case Environment::Testnet:
        return entities::Environment::Testnet;
    case Environment::Demo:
        return entities::Environment::Demo;
    case Environment::Mainnet:
        break;
    }
    return entities::Environment::Mainnet;
}

domain::entities::market::Interval to_domain(Interval interval) noexcept {
    // The domain has Tick first.
    return static_cast<entities::market::Interval>(static_cast<std::uint8_t>(interval) + 1);
}

domain::entities::order::OrderSide to_domain(OrderSide side) noexcept {
    return side == OrderSide::Buy ? entities::order::OrderSide::Buy : entities::order::OrderSide::Sell;
}

domain::entities::order::OrderType to_domain(OrderType type) noexcept {
    return type == OrderType::Market ? entities::order::OrderType::market() : entities::order::OrderType::limit();
}

domain::entities::order::TimeInForce to_domain(TimeInForce time_in_force) noexcept {
    switch (time_in_force) {
    case TimeInForce::GTC:
        return entities::order::TimeInForce::GTC;
    case TimeInForce::IOC:
        return entities::order::TimeInForce::IOC;
    case TimeInForce::FOK:
        return entities::order::TimeInForce::FOK;
    case TimeInForce::PostOnly:
        break;
    }
    return entities::order::TimeInForce::PostOnly;
}

domain::entities::order::Direction to_domain(Direction direction) noexcept {
    return direction == Direction::Up ? entities::order::Direction::Up : entities::order::Direction::Down;
}

Converted<Exchange> from_domain(domain::entities::Exchange exchange) {
    for (std::size_t i = 0; i < kDomainExchanges.size(); ++i) {
        if (kDomainExchanges[i] == exchange)
            return static_cast<Exchange>(i);
    }
    return std::unexpected(no_counterpart("Exchange", entities::debug_string(exchange)));
}

Converted<Interval> from_domain(domain::entities::market::Interval interval) {
    if (interval == entities::market::Interval::Tick)
        return std::unexpected(no_counterpart("Interval", entities::market::debug_string(interval)));
    return static_cast<Interval>(static_cast<std::uint8_t>(interval) - 1);
}

Converted<OrderType> from_domain(const domain::entities::order::OrderType& type) {
    using Kind = entities::order::OrderType::Kind;
    switch (type.kind()) {
    case Kind::Market:
    case Kind::StopMarket:
        return OrderType::Market;
    case Kind::Limit:
    case Kind::StopLimit:
    // A post-only limit order (Binance spot's LIMIT_MAKER); its time in force says so.
    case Kind::LimitMaker:
        return OrderType::Limit;
    case Kind::BlockTrade:
    case Kind::BlockTradeLimit:
        break;
    }
    return std::unexpected(no_counterpart("OrderType", entities::order::to_string(type.kind())));
}

OrderSide from_domain(domain::entities::order::OrderSide side) noexcept {
    return side == entities::order::OrderSide::Buy ? OrderSide::Buy : OrderSide::Sell;
}

Converted<OrderStatus> from_domain(domain::entities::order::OrderStatus status) {
    using Domain = entities::order::OrderStatus;
    switch (status) {
    case Domain::Created:
        return OrderStatus::Created;
    case Domain::PartiallyFilled:
        return OrderStatus::PartiallyFilled;
    case Domain::PartiallyFilledCancelled:
        return OrderStatus::PartiallyFilledCancelled;
    case Domain::Filled:
        return OrderStatus::Filled;
    case Domain::Cancelled:
        return OrderStatus::Cancelled;
    case Domain::Untriggered:
        return OrderStatus::Untriggered;
    case Domain::Triggered:
        return OrderStatus::Triggered;
    case Domain::Deactivated:
        return OrderStatus::Deactivated;
    case Domain::Active:
        return OrderStatus::Active;
    case Domain::Rejected:
        return OrderStatus::Rejected;
    case Domain::Updated:
        return OrderStatus::Updated;
    case Domain::CancelRejected:
        return OrderStatus::CancelRejected;
    case Domain::ReplaceRejected:
        return OrderStatus::ReplaceRejected;
    case Domain::UselessStatus:
        break;
    }
    return std::unexpected(no_counterpart("OrderStatus", entities::order::debug_string(status)));
}

Converted<TimeInForce> from_domain(domain::entities::order::TimeInForce time_in_force) {
    using Domain = entities::order::TimeInForce;
    switch (time_in_force) {
    case Domain::GTC:
        return TimeInForce::GTC;
    case Domain::IOC:
        return TimeInForce::IOC;
    case Domain::FOK:
        return TimeInForce::FOK;
    case Domain::PostOnly:
        return TimeInForce::PostOnly;
    case Domain::UNKNOWN:
        break;
    }
    return std::unexpected(no_counterpart("TimeInForce", entities::order::to_string(time_in_force)));
}

PositionSide from_domain(domain::entities::position::PositionSide side) noexcept {
    // The same five values in the same order.
    return static_cast<PositionSide>(static_cast<std::uint8_t>(side));
}

PositionMargin from_domain(domain::entities::position::PositionMargin margin) noexcept {
    return margin == entities::position::PositionMargin::Cross ? PositionMargin::Cross : PositionMargin::Isolated;
}

// ---- values ----

Timestamp to_timestamp(vx_core::utils::time::UtcDateTime time) noexcept {
    const std::int64_t count = time.time_since_epoch().count();
    std::int64_t secs = count / kNanosPerSecond;
    std::int64_t nanos = count % kNanosPerSecond;
    if (nanos < 0) {
        secs -= 1;
        nanos += kNanosPerSecond;
    }
    return Timestamp{secs, static_cast<std::uint32_t>(nanos)};
}

std::optional<vx_core::utils::time::UtcDateTime> to_domain(const Timestamp& time) noexcept {
    std::int64_t whole = 0;
    std::int64_t total = 0;
    std::int64_t secs = time.secs;
    std::int64_t nanos = time.nanos;
    if (secs < 0 && nanos != 0) {
        secs += 1;
        nanos -= kNanosPerSecond;
    }
    if (__builtin_mul_overflow(secs, kNanosPerSecond, &whole) || __builtin_add_overflow(whole, nanos, &total))
        return std::nullopt;
    return vx_core::utils::time::UtcDateTime(std::chrono::nanoseconds(total));
}

domain::entities::CurrencyPair to_domain(const Symbol& symbol) {
    return domain::entities::CurrencyPair(symbol.base, symbol.quote);
}

Symbol to_symbol(const domain::entities::CurrencyPair& pair) { return Symbol{pair.base, pair.quote}; }

// ---- records ----

Converted<Candle> Candle::from(domain::entities::market::UnifiedCandle candle) {
    auto exchange = from_domain(candle.exchange);
    if (!exchange)
        return std::unexpected(std::move(exchange.error()));
    auto interval = from_domain(candle.interval);
    if (!interval)
        return std::unexpected(std::move(interval.error()));
    return Candle{
        .start_time = to_timestamp(candle.start_time),
        .end_time = to_timestamp(candle.end_time),
        .open = candle.open,
        .high = candle.high,
        .low = candle.low,
        .close = candle.close,
        .volume = candle.volume,
        .trade_count = candle.trade_count,
        .is_closed = candle.is_closed,
        .symbol = Symbol{std::move(candle.symbol.base), std::move(candle.symbol.quote)},
        .exchange = *exchange,
        .interval = *interval,
    };
}

Converted<Trade> Trade::from(domain::entities::market::UnifiedPublicTrade trade) {
    auto exchange = from_domain(trade.exchange);
    if (!exchange)
        return std::unexpected(std::move(exchange.error()));
    std::optional<OrderType> order_type;
    if (trade.order_type) {
        auto converted = from_domain(*trade.order_type);
        if (!converted)
            return std::unexpected(std::move(converted.error()));
        order_type = *converted;
    }
    return Trade{
        .id = std::move(trade.id),
        .price = trade.price,
        .quantity = trade.quantity,
        .side = from_domain(trade.side),
        .order_type = order_type,
        .symbol = Symbol{std::move(trade.symbol.base), std::move(trade.symbol.quote)},
        .exchange = *exchange,
        .timestamp = to_timestamp(trade.timestamp),
    };
}

Converted<LocalOrderBookUpdate> LocalOrderBookUpdate::from(
    domain::entities::market::UnifiedLocalOrderBookUpdate update) {
    auto exchange = from_domain(update.exchange);
    if (!exchange)
        return std::unexpected(std::move(exchange.error()));
    auto levels = [](const std::vector<entities::market::LocalLevel>& side) {
        std::vector<Level> out;
        out.reserve(side.size());
        for (const auto& level : side)
            out.push_back(Level{level.price, level.quantity});
        return out;
    };
    return LocalOrderBookUpdate{
        .best_bid = update.best_bid,
        .bids = levels(update.bids),
        .best_ask = update.best_ask,
        .asks = levels(update.asks),
        .spread = update.spread,
        .depth = update.depth,
        .exchange = *exchange,
    };
}

Converted<OrderResponse> OrderResponse::from(domain::rest_caller::OrderResponse response) {
    auto exchange = from_domain(response.exchange);
    if (!exchange)
        return std::unexpected(std::move(exchange.error()));
    return OrderResponse{
        .exchange = *exchange,
        .exchange_order_id = std::move(response.exchange_order_id.value),
        .client_order_id = std::move(response.client_order_id.value),
    };
}

Converted<OrderUpdate> OrderUpdate::from(domain::entities::market::UnifiedOrderUpdate update) {
    auto order_type = from_domain(update.order_type);
    if (!order_type)
        return std::unexpected(std::move(order_type.error()));
    auto time_in_force = from_domain(update.time_in_force);
    if (!time_in_force)
        return std::unexpected(std::move(time_in_force.error()));
    auto status = from_domain(update.status);
    if (!status)
        return std::unexpected(std::move(status.error()));
    auto exchange = from_domain(update.exchange);
    if (!exchange)
        return std::unexpected(std::move(exchange.error()));
    return OrderUpdate{
        .symbol = Symbol{std::move(update.symbol.base), std::move(update.symbol.quote)},
        .order_type = *order_type,
        .side = from_domain(update.side),
        .time_in_force = *time_in_force,
        .exchange_order_id = std::move(update.exchange_order_id),
        .order_time = to_timestamp(update.order_time),
        .updated_time = to_timestamp(update.updated_time),
        .size = update.size,
        .filled_size = update.filled_size,
        .remain_size = update.remain_size,
        .price = update.price,
        .client_order_id = std::move(update.client_order_id),
        .status = *status,
        .exchange = *exchange,
        .is_reduce_only = update.is_reduce_only,
        .is_hedge_mode = update.is_hedge_mode,
    };
}

Converted<Order> Order::from(domain::rest_caller::UnifiedGetOrder order) {
    auto exchange = from_domain(order.exchange);
    if (!exchange)
        return std::unexpected(std::move(exchange.error()));
    std::optional<TimeInForce> time_in_force;
    if (order.time_in_force) {
        auto converted = from_domain(*order.time_in_force);
        if (!converted)
            return std::unexpected(std::move(converted.error()));
        time_in_force = *converted;
    }
    std::optional<OrderType> order_type;
    if (order.order_type) {
        auto converted = from_domain(*order.order_type);
        if (!converted)
            return std::unexpected(std::move(converted.error()));
        order_type = *converted;
    }
    std::optional<OrderSide> side;
    if (order.side)
        side = from_domain(*order.side);
    return Order{
        .exchange_order_id = std::move(order.exchange_order_id.value),
        .client_order_id = std::move(order.client_order_id.value),
        .symbol = std::move(order.symbol),
        .time_in_force = time_in_force,
        .side = side,
        .order_type = order_type,
        .exchange = *exchange,
        .price = order.price.value_or(0.0),
        .quantity = order.quantity.value_or(0.0),
        .is_reduce_only = order.is_reduce_only,
    };
}

Converted<ExchangePosition> ExchangePosition::from(domain::entities::position::UnifiedPosition position) {
    auto exchange = from_domain(position.exchange);
    if (!exchange)
        return std::unexpected(std::move(exchange.error()));
    std::optional<PositionMargin> margin;
    if (position.margin)
        margin = from_domain(*position.margin);
    return ExchangePosition{
        .symbol = Symbol{std::move(position.symbol.base), std::move(position.symbol.quote)},
        .quantity = position.quantity,
        .value = position.value,
        .entry_price = position.entry_price,
        .cumulative_realized_pnl = position.cumulative_realized_pnl,
        .unrealized_pnl = position.unrealized_pnl,
        .liquidation_price = position.liquidation_price,
        .position_side = from_domain(position.position_side),
        .margin = margin,
        .initial_margin = position.initial_margin,
        .leverage = position.leverage,
        .exchange = *exchange,
        .updated_time = position.updated_time ? std::optional(to_timestamp(*position.updated_time)) : std::nullopt,
    };
}

Converted<Balance> Balance::from(domain::entities::balance::UnifiedBalance balance) {
    auto exchange = from_domain(balance.exchange);
    if (!exchange)
        return std::unexpected(std::move(exchange.error()));
    return Balance{
        .exchange = *exchange,
        .coin = std::move(balance.coin),
        .wallet_balance = balance.wallet_balance,
        .available_balance = balance.available_balance,
        .initial_margin = balance.initial_margin,
        .margin_balance = balance.margin_balance,
        .maintenance_margin = balance.maintenance_margin,
    };
}

} // namespace zorvane::models
