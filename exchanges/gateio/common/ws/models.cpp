#include "gateio/common/ws/models.hpp"

#include <chrono>
#include <cctype>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "gateio/common/api.hpp"
#include "gateio/common/contract.hpp"
#include "kit/contracts.hpp"
#include "kit/update_time.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::gateio::ws::models {

namespace {

namespace market = ent::market;
using vx_core::utils::time::UtcDateTime;

std::expected<const market::UnifiedSymbolInfo*, Error> lookup(const std::string& name, const SymbolInfoMap& symbols) {
    auto found = symbols.find(name);
    if (found == symbols.end())
        return std::unexpected(Error(fmt::format("cannot find symbol info for symbol: {}", name)));
    return &found->second;
}

std::expected<UtcDateTime, Error> time_of(std::uint64_t millis) {
    auto time = millis > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                    ? std::nullopt
                    : vx_core::utils::time::get_datetime_from_millis(static_cast<std::int64_t>(millis));
    if (!time)
        return std::unexpected(Error(fmt::format("invalid timestamp: {}", millis)));
    return *time;
}

std::expected<UtcDateTime, Error> time_of_seconds(std::uint64_t seconds) {
    if (seconds > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 1000))
        return std::unexpected(Error(fmt::format("invalid timestamp: {}", seconds)));
    return time_of(seconds * 1000);
}

UtcDateTime now() {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

std::expected<market::OrderBookDataType, Error> data_type(const std::string& event) {
    if (event == "all")
        return market::OrderBookDataType::Snapshot;
    if (event == "update")
        return market::OrderBookDataType::Delta;
    return std::unexpected(Error(fmt::format("invalid data type: {}", event)));
}

// The base quantity of `contracts` on a book level at `price`: USDT
// contracts are worth the quanto multiplier (1 without one), BTC contracts
// one quote unit each.
double level_quantity(const market::UnifiedSymbolInfo& info, Settlement settlement, double contracts, double price) {
    if (settlement == Settlement::Usdt)
        return contracts * info.quanto_multiplier.value_or(1.0);
    return price != 0.0 ? contracts / price : 0.0;
}

// What one contract holds as orders and positions are reported, as the REST
// client reports them (a BTC contract without a multiplier is one USD).
kit::ContractSize contract_size(const market::UnifiedSymbolInfo& info) {
    const auto m = info.quanto_multiplier;
    return kit::ContractSize{m && *m > 0 ? *m : 1.0, 1.0};
}

template <typename C>
std::expected<market::UnifiedCandle, Error> candle_of(const C& c, double volume, ent::Exchange exchange,
                                                      const SymbolInfoMap& symbols) {
    const std::string pair = gateio::get_symbol_from_subscription(c.name);
    auto found = symbols.find(pair);
    if (found == symbols.end())
        return std::unexpected(Error(fmt::format("{} not found in symbol info", pair)));
    auto interval = gateio::derive_candle_interval(c.name);
    if (!interval)
        return std::unexpected(std::move(interval.error()));
    auto start = time_of_seconds(c.start_seconds);
    if (!start)
        return std::unexpected(std::move(start.error()));
    market::UnifiedCandle out;
    out.start_time = *start;
    out.end_time = now();
    out.open = c.open;
    out.high = c.high;
    out.low = c.low;
    out.close = c.close;
    out.volume = volume;
    out.is_closed = false;
    out.symbol = found->second.symbol;
    out.exchange = exchange;
    out.interval = *interval;
    return out;
}

// The book of a push, its levels in the order sent (a level of quantity 0
// stays: it removes the price).
template <typename Message, typename LevelOf>
std::expected<market::UnifiedOrderBook, Error> book_of(const Message& message, ent::Exchange exchange,
                                                      const SymbolInfoMap& symbols, LevelOf level_of) {
    auto info = lookup(message.data.symbol, symbols);
    if (!info)
        return std::unexpected(std::move(info.error()));
    auto type = data_type(message.event);
    if (!type)
        return std::unexpected(std::move(type.error()));
    auto time = time_of(message.data.t);
    if (!time)
        return std::unexpected(std::move(time.error()));
    market::UnifiedOrderBook book;
    book.symbol = (*info)->symbol;
    book.data_type = *type;
    book.last_update_time = *time;
    book.last_update_id = message.data.last_update_id;
    for (const auto& level : message.data.bids)
        book.bids.push_back(level_of(**info, level));
    for (const auto& level : message.data.asks)
        book.asks.push_back(level_of(**info, level));
    book.exchange = exchange;
    return book;
}

// A spot order's quantities in the base coin and the average price of what
// traded (see into_unified(SpotOrder)).
struct SpotQuantities {
    bool quote_sized = false;
    double size = 0.0;
    double filled = 0.0;
    double remain = 0.0;
    double price = 0.0;
};

SpotQuantities spot_quantities(const SpotOrder& order, bool ended) {
    SpotQuantities q;
    q.quote_sized = order.order_type.kind() == ent::order::OrderType::Kind::Market &&
                    order.side == ent::order::OrderSide::Buy;
    const double total = order.filled_total.value_or(0.0);
    const double average = order.avg_deal_price.value_or(0.0);
    if (q.quote_sized) {
        // Pushes without "filled_amount" tell what was bought by its cost.
        q.filled = order.filled_amount ? *order.filled_amount : (average > 0.0 ? total / average : 0.0);
        q.size = ended ? q.filled : order.amount;
        q.remain = ended ? 0.0 : order.left;
    } else {
        // "left" moves with "amount" in the base coin; Gate.io's own example
        // push carries a "filled_amount" its amount cannot hold.
        q.size = order.amount;
        q.remain = order.left;
        q.filled = order.amount - order.left;
    }
    // Gate.io's own average first: a quotient of decimals read as doubles
    // would be off in its last place. Zero means nothing traded yet; any
    // other figure is taken as it is, so a senseless one is refused as such
    // rather than made up from the totals.
    if (average != 0.0)
        q.price = average;
    else if (q.filled > 0.0 && total > 0.0)
        q.price = total / q.filled;
    else
        q.price = order.price;
    return q;
}

std::expected<const market::UnifiedSymbolInfo*, Error> lookup_order(const std::string& name, ent::Exchange exchange,
                                                                     const SymbolInfoMap& symbols) {
    auto found = symbols.find(name);
    if (found == symbols.end())
        return std::unexpected(
            Error(fmt::format("Cannot find symbol info for {} in exchange {}", name, ent::to_string(exchange))));
    return &found->second;
}

} // namespace

std::expected<market::UnifiedOrderBook, Error> into_unified(const SpotBookMessage& message, ent::Exchange exchange,
                                                           const SymbolInfoMap& symbols) {
    return book_of(message, exchange, symbols, [](const market::UnifiedSymbolInfo&, const Level& level) {
        return market::Level{level.price, level.size, market::LevelAction::Update};
    });
}

std::expected<market::UnifiedPublicTrade, Error> into_unified(const Trade& trade, ent::Exchange exchange,
                                                             const SymbolInfoMap& symbols) {
    auto info = lookup(trade.currency_pair, symbols);
    if (!info)
        return std::unexpected(std::move(info.error()));
    if (!std::isfinite(trade.create_time_ms) || trade.create_time_ms < 0)
        return std::unexpected(Error(fmt::format("invalid timestamp: {}", trade.create_time_ms)));
    auto time = time_of(static_cast<std::uint64_t>(trade.create_time_ms));
    if (!time)
        return std::unexpected(std::move(time.error()));
    market::UnifiedPublicTrade out;
    out.id = std::to_string(trade.id);
    out.price = trade.price;
    out.quantity = trade.amount;
    out.side = trade.side;
    out.symbol = (*info)->symbol;
    out.exchange = exchange;
    out.timestamp = *time;
    return out;
}

std::expected<market::UnifiedCandle, Error> into_unified(const Candle& candle, ent::Exchange exchange,
                                                        const SymbolInfoMap& symbols) {
    return candle_of(candle, candle.volume, exchange, symbols);
}

std::expected<market::UnifiedOrderBook, Error> into_unified(const FuturesBookMessage& message, ent::Exchange exchange,
                                                           Settlement settlement, const SymbolInfoMap& symbols) {
    return book_of(message, exchange, symbols, [settlement](const market::UnifiedSymbolInfo& info, const FuturesLevel& l) {
        return market::Level{l.p, level_quantity(info, settlement, l.s, l.p), market::LevelAction::Update};
    });
}

std::expected<market::UnifiedPublicTrade, Error> into_unified(const FuturesTrade& trade, ent::Exchange exchange,
                                                             const SymbolInfoMap& symbols) {
    auto info = lookup(trade.contract, symbols);
    if (!info)
        return std::unexpected(std::move(info.error()));
    auto time = time_of(trade.create_time_ms);
    if (!time)
        return std::unexpected(std::move(time.error()));
    market::UnifiedPublicTrade out;
    out.id = std::to_string(trade.id);
    out.price = trade.price;
    out.quantity = std::fabs(trade.size);
    out.side = trade.size < 0 ? ent::order::OrderSide::Sell : ent::order::OrderSide::Buy;
    out.symbol = (*info)->symbol;
    out.exchange = exchange;
    out.timestamp = *time;
    return out;
}

std::expected<market::UnifiedCandle, Error> into_unified(const FuturesCandle& candle, ent::Exchange exchange,
                                                        const SymbolInfoMap& symbols) {
    return candle_of(candle, candle.volume, exchange, symbols);
}

std::expected<market::UnifiedOrderUpdate, Error> into_unified(const SpotOrder& order, ent::Exchange exchange,
                                                             const SymbolInfoMap& symbols) {
    auto info = lookup_order(order.currency_pair, exchange, symbols);
    if (!info)
        return std::unexpected(std::move(info.error()));
    using ent::order::OrderStatus;
    std::string event = order.event;
    for (auto& ch : event)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (event != "put" && event != "update" && event != "finish")
        return std::unexpected(Error(fmt::format("unknown order event: {}", order.event)));
    const SpotQuantities q = spot_quantities(order, event == "finish");
    OrderStatus status = OrderStatus::Created;
    if (event == "update")
        status = q.remain == 0.0 ? OrderStatus::Filled : OrderStatus::PartiallyFilled;
    else if (event == "finish")
        status = q.remain == 0.0 && (q.filled > 0.0 || !q.quote_sized) ? OrderStatus::Filled : OrderStatus::Cancelled;
    auto created = time_of(order.create_time_ms);
    if (!created)
        return std::unexpected(std::move(created.error()));
    auto updated = time_of(order.update_time_ms);
    if (!updated)
        return std::unexpected(std::move(updated.error()));
    market::UnifiedOrderUpdate out;
    out.symbol = (*info)->symbol;
    out.order_type = gateio::models::rests(order.time_in_force, order.price) ? ent::order::OrderType::limit()
                                                                            : ent::order::OrderType::market();
    out.side = order.side;
    out.time_in_force = order.time_in_force;
    out.exchange_order_id = std::to_string(order.id);
    out.order_time = *created;
    out.updated_time = *updated;
    out.size = q.size;
    out.filled_size = q.filled;
    out.remain_size = q.remain;
    out.price = q.price;
    out.client_order_id = gateio::models::client_order_id_of(order.text);
    out.status = status;
    out.exchange = exchange;
    if (order.side == ent::order::OrderSide::Buy && order.fee_currency == out.symbol.base)
        out.base_fee = order.fee;
    return out;
}

market::UnifiedOrderUpdate contract_update(ent::order::TimeInForce tif, double price, double size, double left,
                                           double multiplier, std::uint64_t id, const std::string& text,
                                           ent::order::OrderStatus status) {
    market::UnifiedOrderUpdate out;
    out.order_type = gateio::models::rests(tif, price) ? ent::order::OrderType::limit() : ent::order::OrderType::market();
    out.side = size > 0 ? ent::order::OrderSide::Buy : ent::order::OrderSide::Sell;
    out.time_in_force = tif;
    out.exchange_order_id = std::to_string(id);
    // Counted on decimal texts: 3 contracts of 0.1 are 0.3.
    const kit::ContractSize contract{multiplier, 1.0};
    out.size = contract.quantity(std::fabs(size));
    out.filled_size = contract.quantity(kit::decimal_difference(std::fabs(size), std::fabs(left)));
    out.remain_size = contract.quantity(std::fabs(left));
    out.client_order_id = gateio::models::client_order_id_of(text);
    out.status = status;
    out.is_hedge_mode = false;
    return out;
}

std::expected<market::UnifiedOrderUpdate, Error> into_unified(const FuturesOrder& order, ent::Exchange exchange,
                                                             Settlement settlement, const SymbolInfoMap& symbols) {
    auto info = lookup_order(order.contract, exchange, symbols);
    if (!info)
        return std::unexpected(std::move(info.error()));
    if (order.size == 0.0)
        return std::unexpected(
            Error("not implemented: order side can't be determine if is a close order where size is 0"));
    const auto status = gateio::models::finish_status(order.finish_as, order.status, order.size, order.left);
    auto created = time_of(order.create_time_ms);
    if (!created)
        return std::unexpected(std::move(created.error()));
    auto updated = time_of(order.finish_time_ms);
    if (!updated)
        return std::unexpected(std::move(updated.error()));
    const double price = settlement == Settlement::Usdt && order.price == 0.0 ? order.fill_price : order.price;
    const double m = contract_size(**info).value;
    market::UnifiedOrderUpdate out =
        contract_update(order.time_in_force, order.price, order.size, order.left, m, order.id, order.text, status);
    out.symbol = (*info)->symbol;
    out.order_time = *created;
    out.updated_time = *updated;
    out.price = price;
    out.exchange = exchange;
    out.is_reduce_only = order.is_reduce_only;
    return out;
}

std::expected<market::UnifiedOrderUpdate, Error> trigger_update(const gateio::models::PriceTriggeredOrder& order,
                                                               std::string client_order_id, ent::Exchange exchange,
                                                               const SymbolInfoMap& symbols) {
    using ent::order::OrderStatus;
    const auto& initial = order.initial;
    auto info = lookup_order(initial.contract, exchange, symbols);
    if (!info)
        return std::unexpected(std::move(info.error()));
    if (initial.size == 0.0)
        return std::unexpected(Error(fmt::format("Price-triggered order {} closes a position (size 0): it has no side",
                                                 order.id)));
    if (!std::isfinite(order.trigger.price) || order.trigger.price <= 0.0 || !std::isfinite(initial.price) ||
        initial.price < 0.0)
        return std::unexpected(Error(fmt::format("Price-triggered order {} has no sensible price", order.id)));
    OrderStatus status = OrderStatus::Untriggered;
    const std::string& end = order.finish_as;
    if (order.status == "finished") {
        if (end == "succeeded" || (end.empty() && order.trade_id != 0))
            status = OrderStatus::Triggered;
        else if (end == "failed")
            status = OrderStatus::Rejected;
        else
            status = OrderStatus::Cancelled; // cancelled, expired, or a word Gate.io adds later
    } else if (order.status == "invalid") {
        status = OrderStatus::Cancelled;
    }
    const auto seconds = [](double s) -> std::uint64_t {
        return std::isfinite(s) && s > 0.0 ? static_cast<std::uint64_t>(std::llround(s * 1000.0)) : 0;
    };
    auto created = time_of(seconds(order.create_time));
    if (!created)
        return std::unexpected(std::move(created.error()));
    auto updated = time_of(seconds(order.finish_time.value_or(order.create_time)));
    if (!updated)
        return std::unexpected(std::move(updated.error()));
    const auto direction = order.trigger.rule == 2 ? ent::order::Direction::Down : ent::order::Direction::Up;
    const bool limit = initial.price > 0.0;
    market::UnifiedOrderUpdate out = contract_update(initial.tif, initial.price, initial.size, initial.size,
                                                     contract_size(**info).value, order.id, std::string(), status);
    // Once triggered, what trades is a plain market or limit order.
    if (status == OrderStatus::Triggered)
        out.order_type = limit ? ent::order::OrderType::limit() : ent::order::OrderType::market();
    else
        out.order_type = limit ? ent::order::OrderType::stop_limit(direction, order.trigger.price)
                               : ent::order::OrderType::stop_market(direction, order.trigger.price);
    out.client_order_id = std::move(client_order_id);
    out.symbol = (*info)->symbol;
    out.order_time = *created;
    out.updated_time = *updated;
    out.price = limit ? initial.price : order.trigger.price;
    out.exchange = exchange;
    out.is_reduce_only = initial.reduce_only || initial.is_reduce_only;
    return out;
}

std::expected<ent::position::UnifiedPosition, Error> into_unified(const FuturesPosition& position,
                                                                 ent::Exchange exchange, Settlement settlement,
                                                                 const SymbolInfoMap& symbols) {
    using ent::position::PositionSide;
    const market::UnifiedSymbolInfo* info = nullptr;
    if (settlement == Settlement::Usdt) {
        auto found = lookup_order(position.contract, exchange, symbols);
        if (!found)
            return std::unexpected(std::move(found.error()));
        info = *found;
    }
    const PositionSide side = gateio::models::position_side(position.mode, position.size);
    const auto split = position.contract.find('_');
    if (split == std::string::npos)
        return std::unexpected(Error(fmt::format("unable to find quote in symbol: {}", position.contract)));
    ent::position::UnifiedPosition out;
    out.symbol = ent::CurrencyPair(position.contract.substr(0, split), position.contract.substr(split + 1));
    // Gate.io pushes no value: it is the settlement currency's at the entry
    // price, as the REST client reads it where Gate.io states none.
    if (info != nullptr) {
        out.quantity = contract_size(*info).quantity(std::fabs(position.size));
        out.value = gateio::models::settlement_value(gateio::models::Settlement::Quanto, out.quantity,
                                                     position.entry_price);
    } else {
        out.quantity = position.size;
        out.value = gateio::models::settlement_value(gateio::models::Settlement::Contracts,
                                                     std::fabs(position.size), position.entry_price);
    }
    out.entry_price = position.entry_price;
    out.cumulative_realized_pnl = position.realised_pnl;
    out.unrealized_pnl = 0.0;
    out.liquidation_price = position.liq_price;
    out.position_side = side;
    out.initial_margin = position.margin;
    out.leverage = position.leverage;
    out.exchange = exchange;
    out.updated_time = kit::update_time_of_millis(position.time_ms);
    return out;
}

} // namespace vx_exchanges::gateio::ws::models
