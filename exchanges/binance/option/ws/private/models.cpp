#include "binance/option/ws/private/models.hpp"

#include <cmath>

#include <fmt/format.h>

#include "binance/common/models/order_state.hpp"

#include "binance/option/ws/public/models.hpp"
#include "kit/stream/frame_topic.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::binance::option::ws::private_::models {

namespace {

using binance::models::time_of;

} // namespace

std::expected<ent::market::UnifiedOrderUpdate, Error> into_unified(const OrderChangesResp& event,
                                                                   const SymbolInfoMap& symbols) {
    if (event.payload.empty())
        return std::unexpected(Error("Order update without orders"));
    const auto& order = event.payload.front();
    const auto found = symbols.find(order.symbol);
    if (found == symbols.end())
        return std::unexpected(Error(fmt::format("Can not find symbol info for symbol {}", order.symbol)));
    auto created = time_of(order.created_time);
    if (!created)
        return std::unexpected(std::move(created.error()));
    auto updated = time_of(event.event_time);
    if (!updated)
        return std::unexpected(std::move(updated.error()));
    ent::market::UnifiedOrderUpdate out;
    out.symbol = public_::models::contract_pair(found->second);
    out.order_type = order.order_type;
    out.side = order.order_quantity < 0 ? ent::order::OrderSide::Sell : ent::order::OrderSide::Buy;
    out.time_in_force = order.time_in_force;
    out.exchange_order_id = order.order_id;
    out.order_time = *created;
    out.updated_time = *updated;
    out.size = std::fabs(order.order_quantity);
    out.filled_size = std::fabs(order.trade_qty);
    out.remain_size = out.size - out.filled_size;
    const double average = order.trade_qty != 0.0 ? std::fabs(order.trade_volume / order.trade_qty) : 0.0;
    const double last = order.trade_info && !order.trade_info->empty() ? order.trade_info->back().trade_price : 0.0;
    out.price = binance::models::fill_price(out.filled_size, last, average, order.order_price);
    out.client_order_id = order.client_order_id;
    out.status = order.order_status;
    out.exchange = ent::Exchange::BinanceOption;
    out.is_reduce_only = order.is_reduce_only;
    out.is_hedge_mode = true;
    return out;
}

bool AccountEvent::lists_positions() const {
    if (balance_position)
        return !balance_position->positions.empty();
    if (former)
        return !former->positions_info.empty();
    return false;
}

std::expected<AccountEvent, std::string> read_account_event(std::string_view text) {
    const auto event_of = [](auto record, auto AccountEvent::*slot) {
        AccountEvent out;
        out.event_type = record.event_type;
        out.event_time = record.event_time;
        out.*slot = std::move(record);
        return out;
    };
    const auto kind = kit::stream::string_member(text, "e");
    if (kind == std::optional<std::string_view>("BALANCE_POSITION_UPDATE")) {
        auto read = kit::stream::read_frame<BalancePositionUpdate>(text);
        if (!read)
            return std::unexpected(std::move(read.error()));
        return event_of(std::move(*read), &AccountEvent::balance_position);
    }
    if (kind != std::optional<std::string_view>("ACCOUNT_UPDATE"))
        return std::unexpected(fmt::format("not an account event: {}", kind ? *kind : std::string_view("no kind")));
    if (auto today = kit::stream::read_frame<AccountEquity>(text))
        return event_of(std::move(*today), &AccountEvent::equity);
    else if (auto former = kit::stream::read_frame<AccountUpdate>(text))
        return event_of(std::move(*former), &AccountEvent::former);
    else
        return std::unexpected(std::move(today.error()));
}

std::vector<OrderChangesResp> EachOrder::pass(const OrderChangesResp& event) const {
    if (event.payload.size() <= 1)
        return {event};
    std::vector<OrderChangesResp> out;
    out.reserve(event.payload.size());
    for (const auto& order : event.payload)
        out.push_back(OrderChangesResp{event.event_type, event.event_time, {order}});
    return out;
}

std::string describe(const OrderChangesResp& event) {
    if (event.payload.empty())
        return fmt::format("OrderChangesResp {{ event_time: {}, payload: [] }}", event.event_time);
    const auto& order = event.payload.front();
    return fmt::format("OrderChangesResp {{ event_time: {}, orders: {}, first: {} {} {} }}", event.event_time,
                       event.payload.size(), order.symbol, order.order_id,
                       ent::order::debug_string(order.order_status));
}

} // namespace vx_exchanges::binance::option::ws::private_::models
