#include "kucoin/common/ws/models.hpp"

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>

#include <fmt/format.h>

#include "kit/contracts.hpp"
#include "kit/update_time.hpp"
#include "vx_core/json/detail/messages.hpp"
#include "vx_core/utils/time/clock.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::kucoin::ws::models {

namespace {

using vx_core::utils::Error;
using vx_core::utils::time::UtcDateTime;
namespace market = ent::market;
namespace order = ent::order;

UtcDateTime now() {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

// A count of nanoseconds since the epoch; every u64 below 2^63 has one.
Converted<UtcDateTime> from_nanos(std::uint64_t nanos, std::string_view what) {
    if (nanos > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::unexpected(Error(fmt::format("{} out of range: {}", what, nanos)));
    return UtcDateTime(std::chrono::nanoseconds(static_cast<std::int64_t>(nanos)));
}

Converted<UtcDateTime> from_millis(std::uint64_t millis, std::string_view what) {
    if (millis <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        if (auto time = vx_core::utils::time::get_datetime_from_millis(static_cast<std::int64_t>(millis)))
            return *time;
    return std::unexpected(Error(fmt::format("{} out of range: {}", what, millis)));
}

template <typename L>
std::vector<market::Level> levels(const std::vector<L>& side) {
    std::vector<market::Level> out;
    out.reserve(side.size());
    for (const auto& level : side)
        out.push_back(market::Level{level.price, level.size, market::LevelAction::Update});
    return out;
}

const market::UnifiedSymbolInfo* find(const SymbolInfoMap& symbols, std::string_view symbol) {
    auto found = symbols.find(std::string(symbol));
    return found == symbols.end() ? nullptr : &found->second;
}

template <typename B>
Converted<market::UnifiedOrderBook> book(const B& in, std::string_view symbol, const SymbolInfoMap& symbols,
                                         ent::Exchange exchange, UtcDateTime time) {
    const auto* info = find(symbols, symbol);
    if (!info)
        return std::unexpected(Error(fmt::format("{} not found in symbol info", symbol)));
    market::UnifiedOrderBook out;
    out.symbol = info->symbol;
    out.data_type = market::OrderBookDataType::Snapshot;
    out.last_update_time = time;
    out.exchange = exchange;
    out.bids = levels(in.bids);
    out.asks = levels(in.asks);
    return out;
}

template <typename T>
Converted<market::UnifiedPublicTrade> trade(const T& in, double quantity, std::uint64_t nanos,
                                            const SymbolInfoMap& symbols, ent::Exchange exchange) {
    const auto* info = find(symbols, in.symbol);
    if (!info)
        return std::unexpected(Error(fmt::format("cannot find symbol info for symbol: {}", in.symbol)));
    auto time = from_nanos(nanos, "trade time");
    if (!time)
        return std::unexpected(std::move(time.error()));
    market::UnifiedPublicTrade out;
    out.symbol = info->symbol;
    out.id = in.trade_id;
    out.price = in.price;
    out.quantity = quantity;
    out.side = in.side;
    out.timestamp = *time;
    out.exchange = exchange;
    return out;
}

Error missing_symbol(std::string_view symbol, ent::Exchange exchange) {
    return Error(fmt::format("Cannot find symbol info for {} in exchange {}", symbol, ent::to_string(exchange)));
}

// The outcome of a cancel: partly filled, or not filled at all.
order::OrderStatus cancel_outcome(double size, double filled) {
    if (size - filled != 0.0 && filled != 0.0 && size != filled)
        return order::OrderStatus::PartiallyFilledCancelled;
    return order::OrderStatus::Cancelled;
}

// The outcome of a match of an order that does not rest (a market order).
order::OrderStatus match_outcome(double size, double filled, double remain) {
    // Some still to match: the next match takes it on from the next price.
    if (filled > 0.0 && remain > 0.0)
        return order::OrderStatus::PartiallyFilled;
    if (size == filled || filled == 0.0 || size - filled == 0.0)
        return size - filled == 0.0 && remain == 0.0 ? order::OrderStatus::Filled : order::OrderStatus::Cancelled;
    return order::OrderStatus::PartiallyFilledCancelled;
}

order::OrderStatus status_of(OrderMsgType type, OrderStatusType status, bool limit_like, double size, double filled,
                             double remain) {
    using T = OrderMsgType;
    using S = OrderStatusType;
    if (type == T::Open && status == S::Open)
        return order::OrderStatus::Created;
    // A match that leaves part of the order on the book (a maker's, status
    // "open", or a limit order's as taker) is a partial fill; the one that
    // completes it is followed by "filled", which tells it.
    if (type == T::Match && (status == S::Open || (status == S::Match && limit_like)))
        return remain > 0.0 && filled > 0.0 ? order::OrderStatus::PartiallyFilled : order::OrderStatus::UselessStatus;
    if (type == T::Match && status == S::Match)
        return match_outcome(size, filled, remain);
    if (type == T::Filled && status == S::Done)
        return limit_like ? order::OrderStatus::Filled : order::OrderStatus::UselessStatus;
    if (type == T::Cancelled && status == S::Done)
        return cancel_outcome(size, filled);
    // An "update" changed the order's size (part of it cancelled, or
    // self-trade prevention): still open, it rests with its new size; done,
    // what was not filled is cancelled.
    if (type == T::Update && status == S::Open)
        return order::OrderStatus::Updated;
    if (type == T::Update && status == S::Done)
        return cancel_outcome(size, filled);
    return order::OrderStatus::UselessStatus;
}

OrderMsgType common(SpotMsgType type) { return static_cast<OrderMsgType>(type); }
OrderMsgType common(LinearMsgType type) { return static_cast<OrderMsgType>(type); }
OrderStatusType common(SpotStatusType status) { return static_cast<OrderStatusType>(status); }
OrderStatusType common(LinearStatusType status) {
    switch (status) {
    case LinearStatusType::Open: return OrderStatusType::Open;
    case LinearStatusType::Match: return OrderStatusType::Match;
    case LinearStatusType::Done: break;
    }
    return OrderStatusType::Done;
}

order::TimeInForce tif_of_liquidity(const std::optional<std::string>& liquidity) {
    if (liquidity && *liquidity == "maker")
        return order::TimeInForce::PostOnly;
    if (liquidity && *liquidity == "taker")
        return order::TimeInForce::IOC;
    return order::TimeInForce::GTC;
}

std::string opt(const std::optional<double>& value) {
    return value ? fmt::format("Some({})", *value) : std::string("None");
}

std::string opt(const std::optional<std::string>& value) {
    return value ? fmt::format("Some({:?})", *value) : std::string("None");
}

} // namespace

Converted<market::Interval> derive_candle_interval(std::string_view topic) {
    const auto at = topic.find('_');
    if (at == std::string_view::npos)
        return std::unexpected(Error("Invalid klines topic"));
    const auto name = topic.substr(at + 1);
    using I = market::Interval;
    static constexpr std::pair<std::string_view, I> kNames[] = {
        {"1min", I::OneMinute},   {"3min", I::ThreeMinute},   {"15min", I::FifteenMinute}, {"30min", I::ThirtyMinute},
        {"1hour", I::OneHour},    {"2hour", I::TwoHour},      {"4hour", I::FourHour},      {"6hour", I::SixHour},
        {"12hour", I::TwelveHour}, {"1day", I::OneDay},        {"1week", I::OneWeek}};
    for (const auto& [text, interval] : kNames)
        if (text == name)
            return interval;
    if (name == "8hour")
        return std::unexpected(Error("8hour candle interval not supported yet"));
    return std::unexpected(Error(fmt::format("Invalid kline topic: {}", topic)));
}

std::string_view topic_symbol(std::string_view topic) noexcept {
    const auto at = topic.rfind(':');
    return at == std::string_view::npos ? topic : topic.substr(at + 1);
}

Converted<market::UnifiedOrderBook> into_unified(const SpotOrderBook& in, std::string_view symbol,
                                                 const SymbolInfoMap& symbols, ent::Exchange exchange) {
    return book(in, symbol, symbols, exchange, now());
}

template <typename L>
Converted<market::UnifiedOrderBook> into_unified(const FuturesOrderBook<L>& in, std::string_view symbol,
                                                 const SymbolInfoMap& symbols, ent::Exchange exchange) {
    auto time = from_millis(in.timestamp, "order book time");
    if (!time)
        return std::unexpected(std::move(time.error()));
    return book(in, symbol, symbols, exchange, *time);
}

// The linear and inverse books are one type.
template Converted<market::UnifiedOrderBook> into_unified(const LinearOrderBook&, std::string_view,
                                                          const SymbolInfoMap&, ent::Exchange);

Converted<market::UnifiedPublicTrade> into_unified(const SpotTrade& in, const SymbolInfoMap& symbols,
                                                   ent::Exchange exchange) {
    return trade(in, in.size, in.time, symbols, exchange);
}

Converted<market::UnifiedPublicTrade> into_unified(const FuturesTrade& in, const SymbolInfoMap& symbols,
                                                   ent::Exchange exchange) {
    const auto quantity = in.match_size ? in.match_size : in.size;
    if (!quantity)
        return std::unexpected(Error(fmt::format("trade {} has no size", in.trade_id)));
    const auto nanos = in.ts ? in.ts : in.time;
    if (!nanos)
        return std::unexpected(Error(fmt::format("trade {} has no time", in.trade_id)));
    return trade(in, *quantity, *nanos, symbols, exchange);
}

Converted<market::UnifiedCandle> into_unified(const Candle& in, std::string_view symbol, const SymbolInfoMap& symbols,
                                              std::string_view topic, ent::Exchange exchange) {
    const auto* info = find(symbols, symbol);
    if (!info)
        return std::unexpected(Error(fmt::format("{} not found in symbol info", symbol)));
    auto interval = derive_candle_interval(topic);
    if (!interval)
        return std::unexpected(std::move(interval.error()));
    // KuCoin gives the candle's start in seconds.
    if (in.start > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 1000))
        return std::unexpected(Error(fmt::format("candle start out of range: {}", in.start)));
    auto start = from_millis(in.start * 1000, "candle start");
    if (!start)
        return std::unexpected(std::move(start.error()));
    market::UnifiedCandle out;
    out.start_time = *start;
    out.end_time = now();
    out.open = in.open;
    out.close = in.close;
    out.high = in.high;
    out.low = in.low;
    out.volume = in.volume;
    out.is_closed = false;
    out.symbol = info->symbol;
    out.interval = *interval;
    out.exchange = exchange;
    return out;
}

kit::ContractSize lot_size_of(const market::UnifiedSymbolInfo& contract, ent::Exchange exchange) {
    // A coin-margined market counts in contracts, as its orders are placed.
    if (exchange == ent::Exchange::KucoinInverse)
        return kit::ContractSize{};
    return kit::contract_size_of(contract);
}

double quantity_of_lots(double lots, const market::UnifiedSymbolInfo& contract, ent::Exchange exchange) {
    return lot_size_of(contract, exchange).quantity(lots);
}

Converted<market::UnifiedOrderUpdate> into_unified(const SpotOrder& in, ent::Exchange exchange,
                                                   const SymbolInfoMap& symbols) {
    const auto* info = find(symbols, in.symbol);
    if (!info)
        return std::unexpected(missing_symbol(in.symbol, exchange));
    const bool market_order = in.order_type.kind() == order::OrderType::Kind::Market;
    const double filled = in.filled_size.value_or(0.0);
    const double sized = in.size.value_or(0.0) > 0.0 ? *in.size : in.origin_size.value_or(0.0);
    double size = sized;
    double remain = in.remain_size.value_or(0.0);
    const bool in_funds = !(sized > 0.0) && market_order;
    if (in_funds) {
        // A market buy may be sized in funds ("funds" instead of "size"): what
        // it has bought, and while it runs the funds left at the match price.
        const bool running = in.order_status != SpotStatusType::Done && in.match_price.value_or(0.0) > 0.0;
        remain = running ? in.remain_funds.value_or(0.0) / *in.match_price : 0.0;
        size = filled + remain;
    }
    // Milliseconds as the order topic sends them; the V2 topic's pages also
    // show nanoseconds, which no millisecond count of this era reaches.
    constexpr std::uint64_t kNanosFrom = 1'000'000'000'000'000ULL;
    auto order_time = in.order_time >= kNanosFrom ? from_nanos(in.order_time, "order time")
                                                  : from_millis(in.order_time, "order time");
    if (!order_time)
        return std::unexpected(std::move(order_time.error()));
    auto updated = from_millis(in.timestamp / 1'000'000, "update time");
    if (!updated)
        return std::unexpected(std::move(updated.error()));
    market::UnifiedOrderUpdate out;
    out.symbol = info->symbol;
    out.order_type = in.order_type;
    out.side = in.side;
    out.time_in_force = market_order ? order::TimeInForce::IOC : order::TimeInForce::GTC;
    out.exchange_order_id = in.order_id;
    out.order_time = *order_time;
    out.updated_time = *updated;
    out.size = size;
    out.filled_size = filled;
    out.remain_size = remain;
    out.price = in.price ? *in.price : in.match_price.value_or(0.0);
    out.client_order_id = in.client_order_id.value_or(std::string());
    if (market_order && in.order_msg_type == SpotMsgType::Match) {
        // A market order's match is a part while some is left, and its end
        // when none is: the "filled" after it names no price to book.
        out.status = !(filled > 0.0)  ? order::OrderStatus::UselessStatus
                     : remain > 0.0 ? order::OrderStatus::PartiallyFilled
                                    : order::OrderStatus::Filled;
    } else {
        out.status = status_of(common(in.order_msg_type), common(in.order_status), !market_order, size, filled,
                               remain);
    }
    // Ended short of its funds, such an order's size is what it bought.
    if (in_funds && out.status == order::OrderStatus::Cancelled && filled > 0.0)
        out.status = order::OrderStatus::PartiallyFilledCancelled;
    out.exchange = exchange;
    return out;
}

Converted<market::UnifiedOrderUpdate> into_unified(const FuturesOrder& in, ent::Exchange exchange,
                                                   const SymbolInfoMap& symbols) {
    const auto* info = find(symbols, in.symbol);
    if (!info)
        return std::unexpected(missing_symbol(in.symbol, exchange));
    const double size = quantity_of_lots(in.size, *info, exchange);
    const double filled = quantity_of_lots(in.filled_size, *info, exchange);
    const double remain = quantity_of_lots(in.remain_size, *info, exchange);
    std::string kind = in.order_type.value_or(std::string());
    for (auto& c : kind)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool limit_like = kind == "limit" || (in.liquidity && *in.liquidity == "maker");
    auto order_time = from_nanos(in.order_time, "order time");
    if (!order_time)
        return std::unexpected(std::move(order_time.error()));
    auto updated = from_nanos(in.timestamp, "update time");
    if (!updated)
        return std::unexpected(std::move(updated.error()));
    market::UnifiedOrderUpdate out;
    out.symbol = info->symbol;
    out.order_type = limit_like ? order::OrderType::limit() : order::OrderType::market();
    out.side = in.side;
    out.time_in_force = tif_of_liquidity(in.liquidity);
    out.exchange_order_id = in.order_id;
    out.order_time = *order_time;
    out.updated_time = *updated;
    out.size = size;
    out.filled_size = filled;
    out.remain_size = remain;
    out.price = in.price ? *in.price : in.match_price.value_or(0.0);
    out.client_order_id = in.client_order_id.value_or(std::string());
    out.status = status_of(common(in.order_msg_type), common(in.order_status), limit_like, size, filled, remain);
    out.exchange = exchange;
    return out;
}

std::vector<ent::balance::UnifiedBalance> into_unified(const WalletInfo& in, ent::Exchange exchange) {
    ent::balance::UnifiedBalance out;
    out.coin = in.currency;
    out.wallet_balance = in.total.value_or(0.0);
    out.available_balance = in.available.value_or(0.0);
    out.initial_margin = in.hold;
    out.exchange = exchange;
    return {std::move(out)};
}

bool of_trade_account(const WalletInfo& wallet) noexcept {
    const std::string_view event = wallet.relation_event;
    const std::string_view account = event.substr(0, event.find('.'));
    return account != event && (account == "trade" || account == "trade_hf");
}

Converted<ent::position::UnifiedPosition> into_unified(const PositionData& in, ent::Exchange exchange,
                                                       const SymbolInfoMap& symbols) {
    const auto* info = find(symbols, in.symbol);
    if (!info)
        return std::unexpected(Error(fmt::format("Symbol {} not found", in.symbol)));
    using ent::position::PositionSide;
    ent::position::UnifiedPosition out;
    out.symbol = info->symbol;
    out.quantity = quantity_of_lots(in.current_qty, *info, exchange);
    out.value = in.current_cost;
    out.entry_price = in.avg_entry_price;
    out.unrealized_pnl = in.unrealised_pnl;
    out.liquidation_price = in.liquidation_price;
    out.initial_margin = in.pos_margin;
    out.leverage = in.leverage ? *in.leverage : in.real_leverage.value_or(0.0);
    out.margin = in.cross_mode ? ent::position::PositionMargin::Cross : ent::position::PositionMargin::Isolated;
    out.position_side = in.current_qty > 0   ? PositionSide::OneWayLong
                        : in.current_qty < 0 ? PositionSide::OneWayShort
                                             : PositionSide::Closed;
    out.exchange = exchange;
    // The push's own time: "openingTimestamp" is when the position opened.
    out.updated_time = kit::update_time_of_millis(in.current_timestamp);
    return out;
}

std::string debug_string(const SpotOrder& o) {
    return fmt::format("Order {{ symbol: {:?}, order_type: {}, side: {}, order_id: {:?}, order_time: {}, size: {}, "
                       "filled_size: {}, price: {}, funds: {}, match_price: {}, match_size: {}, client_order_id: {}, "
                       "remain_size: {}, order_msg_type: {}, order_status: {}, timestamp: {} }}",
                       o.symbol, order::debug_string(o.order_type), order::to_string(o.side), o.order_id, o.order_time,
                       opt(o.size), opt(o.filled_size), opt(o.price), opt(o.funds), opt(o.match_price),
                       opt(o.match_size), opt(o.client_order_id), opt(o.remain_size),
                       static_cast<int>(o.order_msg_type), static_cast<int>(o.order_status), o.timestamp);
}

std::string debug_string(const FuturesOrder& o) {
    return fmt::format("Order {{ order_id: {:?}, symbol: {:?}, order_msg_type: {}, order_status: {}, order_type: {}, "
                       "side: {}, price: {}, size: {}, remain_size: {}, filled_size: {}, client_order_id: {}, "
                       "order_time: {}, liquidity: {}, timestamp: {} }}",
                       o.order_id, o.symbol, static_cast<int>(o.order_msg_type), static_cast<int>(o.order_status),
                       opt(o.order_type), order::to_string(o.side), opt(o.price), o.size, o.remain_size, o.filled_size,
                       opt(o.client_order_id), o.order_time, opt(o.liquidity), o.timestamp);
}

std::string debug_string(const WalletInfo& w) {
    return fmt::format("WalletInfo {{ currency: {:?}, total: {}, available: {}, hold: {}, relation_event: {:?}, "
                       "timestamp: {} }}",
                       w.currency, opt(w.total), opt(w.available), opt(w.hold), w.relation_event, w.timestamp);
}

std::string debug_string(const PositionData& p) {
    return fmt::format("PositionData {{ symbol: {:?}, cross_mode: {}, real_leverage: {}, opening_timestamp: {}, "
                       "current_qty: {}, current_cost: {}, is_open: {}, mark_price: {}, pos_margin: {}, "
                       "unrealised_pnl: {}, avg_entry_price: {}, liquidation_price: {}, settle_currency: {:?}, "
                       "change_reason: {:?}, maintain_margin: {} }}",
                       p.symbol, p.cross_mode, p.real_leverage.value_or(0.0), p.opening_timestamp, p.current_qty, p.current_cost,
                       p.is_open, p.mark_price, p.pos_margin, p.unrealised_pnl, p.avg_entry_price, p.liquidation_price,
                       p.settle_currency, p.change_reason, opt(p.maintain_margin));
}

} // namespace vx_exchanges::kucoin::ws::models

namespace {

bool read_array(vx_core::json::Reader& r, std::string_view name, std::size_t count,
                const std::function<bool(std::size_t)>& element) {
    const int c = r.peek_ws();
    if (c != '[')
        return r.unexpected(c, name);
    if (!r.enter())
        return false;
    bool first = true;
    bool ok = true;
    for (std::size_t i = 0; i < count && ok; ++i) {
        bool more = false;
        if (!r.next_element(first, more))
            ok = false;
        else if (!more)
            ok = r.fail(vx_core::json::detail::invalid_length(i, fmt::format("{} with {} elements", name, count)));
        else
            ok = element(i);
    }
    return r.leave_array(ok);
}

} // namespace

bool vx_core::json::Codec<vx_exchanges::kucoin::ws::models::Candle>::read(Reader& r,
                                                                        vx_exchanges::kucoin::ws::models::Candle& out) {
    double* numbers[] = {&out.open, &out.close, &out.high, &out.low, &out.volume, &out.turnover};
    return read_array(r, "tuple struct Candle", 7, [&](std::size_t i) {
        if (i == 0)
            return vx_core::utils::deserializer::de_str<std::uint64_t>(r, out.start);
        return vx_core::utils::deserializer::de_str<double>(r, *numbers[i - 1]);
    });
}
