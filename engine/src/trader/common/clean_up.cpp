#include "zorvane/trader/common/clean_up.hpp"

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "vx_core/log/log.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "zorvane/trader/common/order_pool.hpp"
#include "zorvane/utils/together.hpp"

namespace zorvane::trader::common {

namespace {

using vx_core::domain::exchanges::entities::order::CancelOrderRequest;
using vx_core::domain::exchanges::entities::order::ClientOrderId;
using vx_core::domain::exchanges::entities::order::OrderRequest;

CancelOrderRequest cancel_request(const OrderRequest& order, const ClientOrderId& client_order_id) {
    CancelOrderRequest request;
    request.order_id = client_order_id;
    request.currency_pair = order.currency_pair;
    request.stop_order = order.order_type.is_stop();
    return request;
}

Task<void> cancel_one(SharedRestClient rest, CancelOrderRequest request) {
    const std::string order = request.order_id.to_string();
    auto response = co_await rest->unified_cancel_order(std::move(request));
    if (response)
        VX_INFO(kLogTarget, "[CANCELLED_ORDER] Cancelled exit order: {}", debug_string(*response));
    else
        VX_ERROR(kLogTarget, "Failed to cancel order {}: {}", order, to_string(response.error()));
}

std::vector<std::string> completed_ids(const TraderState& state) {
    std::vector<std::string> ids;
    for (const auto& [id, order] : state.order_pool)
        if (order.is(strategy::OrderState::Kind::CloseFilled))
            ids.push_back(id);
    return ids;
}

void log_removed(const std::string& id) {
    VX_WARN(kLogTarget, "[COMPLETE_TRADE] Removed order {} and its corresponding stop orders from the order pool",
            vx_core::utils::debug_text(id));
}

} // namespace

Result<std::vector<CancelOrderRequest>> withdraw_completed_order(TraderState& state, const std::string& id) {
    const strategy::OrderState* found = state.order_pool.find(id);
    if (found == nullptr)
        return std::vector<CancelOrderRequest>();
    const strategy::OrderState order = *found;

    std::set<std::string> filled_by; // client order ids of the exits that produced fills
    for (const auto& trade : order.closed_trades)
        filled_by.insert(trade.client_order_id.value);

    state.order_metadata.erase_if([&](const ClientOrderId&, const OrderMetadataEntry& entry) { return entry.first == id; });
    state.order_pool.erase(id);
    std::erase_if(state.opened_trades, [&](const trade::OpenedTrade& t) {
        return std::find(order.opened_trades.begin(), order.opened_trades.end(), t) != order.opened_trades.end();
    });

    std::vector<CancelOrderRequest> cancels;
    for (const strategy::Order& exit : order.exit_orders) {
        if (!exit.params.client_order_id)
            return fail("exit order must have client_order_id");
        if (!filled_by.contains(exit.params.client_order_id->value) && !exit.cancel_sent)
            cancels.push_back(cancel_request(exit.params, *exit.params.client_order_id));
    }

    for (auto it = state.stop_orders.begin(); it != state.stop_orders.end();) {
        auto& list = it->second;
        for (const auto& [client_order_id, request] : list) {
            if (!request.extra_params)
                return fail("OrderRequest must have extra_params");
            const auto param = request.extra_params->find("id");
            if (param == request.extra_params->end())
                return fail("OrderRequest must have 'id' in their extra_params");
            if (param->second == id && !filled_by.contains(client_order_id.value))
                cancels.push_back(cancel_request(request, client_order_id));
        }
        std::erase_if(list, [&](const StopOrder& stop) { return stop.second.extra_params->at("id") == id; });
        it = list.empty() ? state.stop_orders.erase(it) : std::next(it);
    }

    if (state.current_entry_order && state.current_entry_order->id == id)
        state.current_entry_order.reset();
    return cancels;
}

Task<void> cancel_at_venue(const SharedRestClient& rest, std::vector<CancelOrderRequest> requests) {
    std::vector<Task<void>> cancels;
    cancels.reserve(requests.size());
    for (CancelOrderRequest& request : requests)
        cancels.push_back(cancel_one(rest, std::move(request)));
    co_await utils::together(std::move(cancels));
}

Task<Result<void>> remove_completed_from_order_pool(TraderState& state, SharedRestClient rest) {
    // Every finished order's cancels go out together.
    std::vector<CancelOrderRequest> all;
    std::vector<std::string> removed;
    Result<void> outcome;
    for (const std::string& id : completed_ids(state)) {
        auto cancels = withdraw_completed_order(state, id);
        if (!cancels) {
            outcome = std::unexpected(std::move(cancels.error()));
            break;
        }
        std::move(cancels->begin(), cancels->end(), std::back_inserter(all));
        removed.push_back(id);
    }
    if (rest)
        co_await cancel_at_venue(rest, std::move(all));
    for (const std::string& id : removed)
        log_removed(id);
    co_return outcome;
}

Result<void> remove_completed_from_order_pool_unsent(TraderState& state) {
    if (state.order_pool.empty())
        return {};
    for (const std::string& id : completed_ids(state)) {
        auto cancels = withdraw_completed_order(state, id);
        if (!cancels)
            return std::unexpected(std::move(cancels.error()));
        log_removed(id);
    }
    return {};
}

} // namespace zorvane::trader::common
