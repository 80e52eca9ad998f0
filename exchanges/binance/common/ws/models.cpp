#include "binance/common/ws/models.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "binance/common/models/order_state.hpp"
#include "kit/stream/frame_topic.hpp"
#include "kit/text_params.hpp"
#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::binance::ws::models {

namespace {

using binance::models::time_of;

Error missing(std::string_view text, std::string_view symbol) {
    return Error(fmt::format(fmt::runtime(text), symbol));
}

template <typename T>
std::expected<ent::market::UnifiedPublicTrade, Error> trade_of(const T& trade, const SymbolInfoMap& symbols,
                                                               const Conversions& market) {
    const auto found = symbols.find(trade.symbol);
    if (found == symbols.end())
        return std::unexpected(missing(market.trade_missing, trade.symbol));
    auto at = time_of(trade.trade_time);
    if (!at)
        return std::unexpected(std::move(at.error()));
    ent::market::UnifiedPublicTrade out;
    out.id = std::to_string(trade.trade_id);
    out.price = trade.price;
    out.quantity = trade.quantity;
    out.side = trade.is_buyer_market_maker ? ent::order::OrderSide::Sell : ent::order::OrderSide::Buy;
    out.symbol = found->second.symbol;
    out.exchange = market.exchange;
    out.timestamp = *at;
    return out;
}

} // namespace

std::expected<ent::market::UnifiedPublicTrade, Error> into_unified(const Trade& trade, const SymbolInfoMap& symbols,
                                                                   const Conversions& market) {
    return trade_of(trade, symbols, market);
}

std::expected<ent::market::UnifiedPublicTrade, Error> into_unified(const FuturesTrade& trade,
                                                                   const SymbolInfoMap& symbols,
                                                                   const Conversions& market) {
    return trade_of(trade, symbols, market);
}

std::expected<ent::market::UnifiedCandle, Error> into_unified(const Candle& candle, const SymbolInfoMap& symbols,
                                                              const Conversions& market) {
    const auto& k = candle.data;
    const auto found = symbols.find(k.symbol);
    if (found == symbols.end())
        return std::unexpected(missing(market.candle_missing, k.symbol));
    auto start = time_of(k.kline_start_time);
    auto end = time_of(k.kline_close_time);
    if (!start || !end)
        return std::unexpected(start ? std::move(end.error()) : std::move(start.error()));
    auto interval = ent::market::interval_from_str(k.interval);
    if (!interval)
        return std::unexpected(std::move(interval.error()));
    ent::market::UnifiedCandle out;
    out.symbol = found->second.symbol;
    out.start_time = *start;
    out.end_time = *end;
    out.interval = *interval;
    out.open = k.open_price;
    out.high = k.high_price;
    out.low = k.low_price;
    out.close = k.close_price;
    out.volume = k.base_asset_volume;
    out.trade_count = k.number_of_trades;
    out.is_closed = k.is_kline_closed;
    out.exchange = market.exchange;
    return out;
}

std::expected<ent::market::UnifiedFundingRate, Error> into_unified(const MarkPrice& rate, const SymbolInfoMap& symbols,
                                                                   ent::Exchange exchange) {
    const auto found = symbols.find(rate.symbol);
    if (found == symbols.end())
        return std::unexpected(Error(fmt::format("cannot find symbol info for symbol: {}", rate.symbol)));
    if (!rate.funding_rate)
        return std::unexpected(Error(fmt::format("No funding rate for {}", rate.symbol)));
    auto next = time_of(rate.next_funding_time);
    if (!next)
        return std::unexpected(std::move(next.error()));
    ent::market::UnifiedFundingRate out;
    out.symbol = found->second.symbol;
    out.exchange = exchange;
    out.mark_price = rate.mark_price;
    out.index_price = rate.index_price;
    out.funding_rate = *rate.funding_rate;
    out.next_funding_time = *next;
    return out;
}

std::expected<ent::market::UnifiedOrderUpdate, Error> into_unified(const OrderUpdate& report,
                                                                   const SymbolInfoMap& symbols, ent::Exchange exchange) {
    const auto found = symbols.find(report.symbol);
    if (found == symbols.end())
        return std::unexpected(Error(fmt::format("Can not find symbol info for symbol {}", report.symbol)));
    auto ordered = time_of(report.order_creation_time);
    auto updated = time_of(report.event_time);
    if (!ordered || !updated)
        return std::unexpected(ordered ? std::move(updated.error()) : std::move(ordered.error()));
    ent::market::UnifiedOrderUpdate out;
    out.symbol = found->second.symbol;
    out.exchange_order_id = std::to_string(report.order_id);
    out.order_time = *ordered;
    out.updated_time = *updated;
    out.size = report.order_quantity;
    out.filled_size = report.cumulative_filled_quantity;
    out.remain_size = report.order_quantity - report.cumulative_filled_quantity;
    // A fill's price is what it executed at ("L"); a MARKET order's "p" is 0,
    // so an update without a fill of its own falls back to the average (Z / z).
    const double filled = report.cumulative_filled_quantity;
    if (report.execution_type == "TRADE" && report.last_executed_price != 0.0)
        out.price = report.last_executed_price;
    else if (report.order_price != 0.0)
        out.price = report.order_price;
    else if (filled > 0.0)
        out.price = report.cumulative_quote_asset_transacted_quantity / filled;
    else
        out.price = report.last_executed_price;
    out.client_order_id = report.client_order_id;
    out.side = report.side;
    out.time_in_force = report.time_in_force;
    // "W" is there once the order has worked, "w" while it still does.
    const bool worked = report.is_the_order_on_the_book || report.working_time > 0 ||
                        report.execution_type == "TRADE" || filled > 0.0;
    const auto step = binance::models::spot_stop_step(
        binance::models::spot_trigger(report.order_type, report.side, report.stop_price), report.order_status, worked);
    out.order_type = step.type;
    out.status = step.status;
    out.exchange = exchange;
    if (!report.commission_amount.empty() && !kit::parse_f64(report.commission_amount))
        return std::unexpected(Error(fmt::format("n: {:?} is not a number", report.commission_amount)));
    if (report.side == ent::order::OrderSide::Buy) {
        const auto paid = report.order_commissions.find(out.symbol.base);
        if (paid != report.order_commissions.end())
            out.base_fee = paid->second;
    }
    return out;
}

std::vector<OrderUpdate> OrderCommissions::pass(const OrderUpdate& report) {
    std::lock_guard lock(mutex_);
    Paid& paid = orders_[report.order_id];
    const auto amount = kit::parse_f64(report.commission_amount);
    const bool trade = report.execution_type == "TRADE";
    if (trade && report.commission_asset && amount && paid.trades.insert(report.trade_id).second) {
        double fee = *amount;
        const double before = report.cumulative_filled_quantity - report.last_executed_quantity;
        const double missed = before - paid.counted;
        if (missed > 1e-12 * std::max(1.0, before) && report.last_executed_quantity > 0.0)
            fee += *amount * missed / report.last_executed_quantity;
        paid.by_asset[*report.commission_asset] += fee;
        paid.counted = std::max(paid.counted, report.cumulative_filled_quantity);
    }
    OrderUpdate out = report;
    out.order_commissions = paid.by_asset;
    return {std::move(out)};
}

std::expected<ent::market::UnifiedOrderUpdate, Error> into_unified(const OrderChangesResp& event,
                                                                   const SymbolInfoMap& symbols, ent::Exchange exchange) {
    const auto& o = event.payload;
    const auto found = symbols.find(o.symbol);
    if (found == symbols.end())
        return std::unexpected(Error(fmt::format("Can not find symbol info for symbol {}", o.symbol)));
    auto ordered = time_of(o.timestamp);
    auto updated = time_of(event.event_time);
    if (!ordered || !updated)
        return std::unexpected(ordered ? std::move(updated.error()) : std::move(ordered.error()));
    ent::market::UnifiedOrderUpdate out;
    out.symbol = found->second.symbol;
    out.exchange_order_id = std::to_string(o.exchange_order_id);
    out.order_time = *ordered;
    out.updated_time = *updated;
    out.size = o.original_quantity;
    out.filled_size = o.filled_size;
    out.remain_size = o.original_quantity - o.filled_size;
    out.price = binance::models::fill_price(o.filled_size, o.last_filled_price, o.avg_price, o.original_price);
    out.client_order_id = o.client_order_id;
    out.order_type = o.order_type;
    out.side = o.side;
    out.time_in_force = o.time_in_force;
    out.status = o.order_status;
    out.exchange = exchange;
    out.is_reduce_only = o.is_reduce_only;
    out.is_hedge_mode = o.position_side != binance::models::EventPositionSide::Both;
    return out;
}

std::expected<FuturesOrderEvent, std::string> read_futures_order_event(std::string_view text) {
    FuturesOrderEvent event;
    if (kit::stream::string_member(text, "e") == std::optional<std::string_view>("ALGO_UPDATE")) {
        auto algo = kit::stream::read_frame<AlgoUpdate>(text);
        if (!algo)
            return std::unexpected(std::move(algo.error()));
        event.algo = std::move(*algo);
        return event;
    }
    auto order = kit::stream::read_frame<OrderChangesResp>(text);
    if (!order)
        return std::unexpected(std::move(order.error()));
    event.order = std::move(*order);
    return event;
}

std::string describe(const FuturesOrderEvent& event) {
    if (event.algo) {
        const auto& o = event.algo->payload;
        return fmt::format("{} algo order {} {} at {}", o.symbol, o.algo_id, o.algo_status, event.algo->event_time);
    }
    if (event.order) {
        const auto& o = event.order->payload;
        return fmt::format("{} order {} {} at {}", o.symbol, o.exchange_order_id, ent::order::debug_string(o.order_status),
                           event.order->event_time);
    }
    return "no order";
}

std::vector<FuturesOrderEvent> TriggeredAlgoOrders::pass(const FuturesOrderEvent& event) {
    std::lock_guard lock(mutex_);
    if (event.algo) {
        const auto& o = event.algo->payload;
        std::uint64_t actual = 0;
        const auto* end = o.actual_order_id.data() + o.actual_order_id.size();
        if (!o.actual_order_id.empty() &&
            std::from_chars(o.actual_order_id.data(), end, actual).ptr == end &&
            !links_.contains(actual))
            links_[actual] = Link{o.algo_id, o.client_algo_id, o.order_type == "STOP" || o.order_type == "TAKE_PROFIT"};
        return {event};
    }
    if (!event.order)
        return {event};
    const std::uint64_t id = event.order->payload.exchange_order_id;
    const Link* found = links_.find(id);
    if (found == nullptr)
        return {event};
    using Status = ent::order::OrderStatus;
    const Status status = event.order->payload.order_status;
    const bool ended = status != Status::Created && status != Status::PartiallyFilled;
    if (event.order->payload.filled_size <= 0.0 && !ended)
        return {};
    FuturesOrderEvent told = event;
    auto& o = told.order->payload;
    o.exchange_order_id = found->algo_id;
    o.client_order_id = found->client_algo_id;
    o.order_type = found->limit ? ent::order::OrderType::limit() : ent::order::OrderType::market();
    if (ended)
        links_.erase(id);
    return {std::move(told)};
}

std::expected<ent::market::UnifiedOrderUpdate, Error> into_unified(const AlgoUpdate& event,
                                                                   const SymbolInfoMap& symbols, ent::Exchange exchange) {
    const auto& o = event.payload;
    const auto found = symbols.find(o.symbol);
    if (found == symbols.end())
        return std::unexpected(Error(fmt::format("Can not find symbol info for symbol {}", o.symbol)));
    auto state = binance::models::algo_state_of(o);
    state.executed = o.executed_quantity;
    state.average_price = o.average_price;
    state.created = event.transaction_time;
    state.updated = event.event_time;
    return binance::models::algo_update(state, found->second.symbol, exchange);
}

std::expected<ent::market::UnifiedOrderUpdate, Error> into_unified(const FuturesOrderEvent& event,
                                                                   const SymbolInfoMap& symbols, ent::Exchange exchange) {
    if (event.algo)
        return into_unified(*event.algo, symbols, exchange);
    if (event.order)
        return into_unified(*event.order, symbols, exchange);
    return std::unexpected(Error("An order event without an order"));
}

} // namespace vx_exchanges::binance::ws::models
