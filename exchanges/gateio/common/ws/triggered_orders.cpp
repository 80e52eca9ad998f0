#include "gateio/common/ws/triggered_orders.hpp"

#include <charconv>
#include <optional>
#include <utility>

namespace vx_exchanges::gateio::ws {

namespace {

using Status = vx_core::domain::exchanges::entities::order::OrderStatus;

std::optional<std::uint64_t> id_of(const std::string& text) {
    std::uint64_t id = 0;
    const char* end = text.data() + text.size();
    if (text.empty() || std::from_chars(text.data(), end, id).ptr != end)
        return std::nullopt;
    return id;
}

bool ended(Status status) { return status != Status::Created && status != Status::PartiallyFilled; }

} // namespace

std::vector<TriggeredOrders::Update> TriggeredOrders::as_stop(Update update, const Link& link) {
    if (update.filled_size <= 0.0 && !ended(update.status))
        return {};
    update.exchange_order_id = link.exchange_order_id;
    update.client_order_id = link.client_order_id;
    return {std::move(update)};
}

std::vector<TriggeredOrders::Update> TriggeredOrders::trigger_changed(const gateio::models::PriceTriggeredOrder& order,
                                                                      Update update) {
    std::vector<Update> out;
    std::lock_guard lock(mutex_);
    const bool placed_one = update.status == Status::Triggered && order.trade_id != 0;
    Link link{update.exchange_order_id, update.client_order_id};
    out.push_back(std::move(update));
    // A trigger order placed by none of ours: nothing to tie.
    if (!placed_one || link.client_order_id.empty())
        return out;
    if (Update* first = unclaimed_.find(order.trade_id)) {
        // The placed order was pushed first.
        Update told = std::move(*first);
        unclaimed_.erase(order.trade_id);
        const bool over = ended(told.status);
        for (Update& step : as_stop(std::move(told), link))
            out.push_back(std::move(step));
        if (over)
            return out;
    }
    if (!links_.contains(order.trade_id))
        links_[order.trade_id] = std::move(link);
    return out;
}

std::vector<TriggeredOrders::Update> TriggeredOrders::order_changed(Update update) {
    const auto id = id_of(update.exchange_order_id);
    if (!id)
        return {std::move(update)};
    std::lock_guard lock(mutex_);
    if (const Link* link = links_.find(*id)) {
        const bool over = ended(update.status);
        auto told = as_stop(std::move(update), *link);
        if (over)
            links_.erase(*id);
        return told;
    }
    // Not of a client of ours: perhaps the order a trigger order placed,
    // whose push came before the trigger order's.
    if (update.client_order_id.empty())
        unclaimed_[*id] = update;
    return {std::move(update)};
}

} // namespace vx_exchanges::gateio::ws
