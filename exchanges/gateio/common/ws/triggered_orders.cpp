#include "gateio/common/ws/triggered_orders.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace vx_exchanges::gateio::ws {

namespace {

using Status = vx_core::domain::exchanges::entities::order::OrderStatus;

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
    const auto owner = placed_.owner_of(order.id, update.symbol);
    if (!owner.client_order_id && owner.placing) {
        // Pushed before the reply that may record it.
        Held& held = held_.make(order.id, [&](std::uint64_t, Held&& dropped) {
            for (auto& [record, step] : dropped.pushes)
                tell_trigger(record, std::move(step), "", out);
        });
        held.symbol = update.symbol;
        const auto same =
            std::ranges::find(held.pushes, update.status, [](const auto& push) { return push.second.status; });
        if (same != held.pushes.end())
            *same = {order, std::move(update)};
        else
            held.pushes.emplace_back(order, std::move(update));
        return out;
    }
    const std::string client = owner.client_order_id.value_or("");
    release_trigger(order.id, client, out);
    tell_trigger(order, std::move(update), client, out);
    return out;
}

void TriggeredOrders::tell_trigger(const gateio::models::PriceTriggeredOrder& order, Update update,
                                   const std::string& client, std::vector<Update>& out) {
    update.client_order_id = client;
    const bool placed_one = update.status == Status::Triggered && order.trade_id != 0;
    const bool waiting = update.status == Status::Untriggered;
    Link link{update.exchange_order_id, client};
    Symbol symbol = update.symbol;
    out.push_back(std::move(update));
    // A trigger order placed by none of ours: nothing to tie.
    if (client.empty())
        return;
    ours_[order.id] = Ours{std::move(symbol), waiting};
    if (placed_one) {
        if (Unclaimed* first = unclaimed_.find(order.trade_id)) {
            // The placed order was pushed first.
            Update told = std::move(first->update);
            unclaimed_.erase(order.trade_id);
            const bool over = ended(told.status);
            for (Update& step : as_stop(std::move(told), link))
                out.push_back(std::move(step));
            if (!over && !links_.contains(order.trade_id))
                links_[order.trade_id] = std::move(link);
        } else if (!links_.contains(order.trade_id)) {
            links_[order.trade_id] = std::move(link);
        }
    }
    if (!waiting)
        release_orders(out);
}

void TriggeredOrders::release_trigger(std::uint64_t id, const std::string& client, std::vector<Update>& out) {
    Held* held = held_.find(id);
    if (!held)
        return;
    Held taken = std::move(*held);
    held_.erase(id);
    for (auto& [record, step] : taken.pushes)
        tell_trigger(record, std::move(step), client, out);
}

bool TriggeredOrders::may_be_ours(const Symbol& symbol) {
    if (placed_.unsettled(symbol, heard_))
        return true;
    for (const std::uint64_t id : ours_.keys()) {
        const Ours* ours = ours_.find(id);
        if (ours && ours->waiting && ours->symbol == symbol)
            return true;
    }
    // Held trigger orders whose reply is in, its news not yet here.
    for (const std::uint64_t id : held_.keys()) {
        const Held* held = held_.find(id);
        if (held && held->symbol == symbol)
            return true;
    }
    return false;
}

void TriggeredOrders::release_orders(std::vector<Update>& out) {
    for (const std::uint64_t id : unclaimed_.keys()) {
        Unclaimed* held = unclaimed_.find(id);
        if (held && !held->told && !may_be_ours(held->update.symbol)) {
            held->told = true;
            out.push_back(held->update);
        }
    }
}

std::vector<TriggeredOrders::Update> TriggeredOrders::order_changed(Update update, Clock::time_point now) {
    const auto id = numeric_id(update.exchange_order_id);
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
    if (!update.client_order_id.empty())
        return {std::move(update)};
    // Not of a client of ours: perhaps the order a trigger order placed,
    // whose push came before the trigger order's.
    std::vector<Update> out;
    if (Unclaimed* known = unclaimed_.find(*id)) {
        known->update = update;
        if (known->told)
            out.push_back(std::move(update));
        return out;
    }
    const bool hold = may_be_ours(update.symbol);
    Unclaimed& entry = unclaimed_.make(*id, [&](std::uint64_t, Unclaimed&& dropped) {
        if (!dropped.told)
            out.push_back(std::move(dropped.update));
    });
    entry = Unclaimed{update, !hold, now + kOrderWait};
    if (!hold)
        out.push_back(std::move(update));
    return out;
}

std::vector<TriggeredOrders::Update> TriggeredOrders::placement_changed(const PlacementChange& change) {
    std::vector<Update> out;
    std::lock_guard lock(mutex_);
    heard_ = std::max(heard_, change.record);
    // A reply recorded before any push of the stop: it waits.
    if (change.id != 0 && !ours_.contains(change.id))
        ours_[change.id] = Ours{change.symbol, true};
    release_held(out);
    return out;
}

void TriggeredOrders::release_held(std::vector<Update>& out) {
    for (const std::uint64_t id : held_.keys()) {
        const Held* held = held_.find(id);
        if (!held)
            continue;
        const auto owner = placed_.owner_of(id, held->symbol);
        if (owner.client_order_id)
            release_trigger(id, *owner.client_order_id, out);
        else if (!owner.placing)
            release_trigger(id, "", out);
    }
    release_orders(out);
}

void TriggeredOrders::heard_until(std::uint64_t records) {
    std::lock_guard lock(mutex_);
    heard_ = std::max(heard_, records);
}

std::vector<TriggeredOrders::Update> TriggeredOrders::expire(Clock::time_point now) {
    std::vector<Update> out;
    std::lock_guard lock(mutex_);
    for (const std::uint64_t id : unclaimed_.keys()) {
        Unclaimed* held = unclaimed_.find(id);
        if (held && !held->told && held->until <= now) {
            held->told = true;
            out.push_back(held->update);
        }
    }
    // A placement of unknown outcome forgotten meanwhile claims nothing more.
    if (held_.size() != 0)
        release_held(out);
    return out;
}

std::optional<TriggeredOrders::Clock::time_point> TriggeredOrders::next_expiry() {
    std::optional<Clock::time_point> first;
    std::lock_guard lock(mutex_);
    for (const std::uint64_t id : unclaimed_.keys()) {
        const Unclaimed* held = unclaimed_.find(id);
        if (held && !held->told && (!first || held->until < *first))
            first = held->until;
    }
    if (held_.size() != 0) {
        if (const auto forgotten = placed_.next_forgotten(); forgotten && (!first || *forgotten < *first))
            first = forgotten;
    }
    return first;
}

} // namespace vx_exchanges::gateio::ws
