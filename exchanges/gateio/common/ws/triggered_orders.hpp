#pragma once

// What ties a Gate.io futures stop to the order it places once triggered.
// A price-triggered order's pushes ("futures.autoorders") name it by its id
// alone, and the order it places when triggered ("trade_id") is pushed on
// "futures.orders" under an id and a source text of its own. Both are told
// under the stop's ids (the client order id it was placed under, the
// trigger order's id), so that its fills reach whoever placed the stop: the
// trigger order's changes as they come, the placed order's once the trigger
// order names it, whichever of the two pushes comes first. Only the placed
// order's fills and its end are told: the trigger order's own pushes tell
// the steps before. Shared by the two streams of one listener; the oldest
// links go past a bound.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "gateio/common/futures_models.hpp"
#include "kit/recent_map.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"

namespace vx_exchanges::gateio::ws {

class TriggeredOrders {
public:
    using Update = vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate;

    // The updates to tell for a trigger order's push, `update` being its
    // conversion under the stop's ids.
    std::vector<Update> trigger_changed(const gateio::models::PriceTriggeredOrder& order, Update update);
    // The updates to tell for a futures order's push, `update` being its
    // conversion.
    std::vector<Update> order_changed(Update update);

    static constexpr std::size_t kKept = 4096;
    // Orders of no client of ours held until a trigger order may name them.
    static constexpr std::size_t kUnclaimedKept = 256;

private:
    struct Link {
        std::string exchange_order_id; // the trigger order's
        std::string client_order_id;
    };
    // `update` of a placed order as the stop it stands for; none for a step
    // that neither fills nor ends it.
    static std::vector<Update> as_stop(Update update, const Link& link);

    std::mutex mutex_;
    kit::RecentMap<std::uint64_t, Link, kKept> links_;         // by the placed order's id
    kit::RecentMap<std::uint64_t, Update, kUnclaimedKept> unclaimed_; // by order id, the latest push
};

} // namespace vx_exchanges::gateio::ws
