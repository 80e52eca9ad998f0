#pragma once

// The price-triggered orders this process placed on Gate.io futures, by the
// client order id the caller gave them and by Gate.io's id. Gate.io keeps no
// client text on a trigger order (the initial order's "text" is its source),
// so only this memory ties one back to the stop it is: a cancel by the
// client order id finds the trigger order here, and the private stream,
// whose pushes name the trigger order by its id alone, tells its changes
// under that client order id. One memory per settlement, shared by the
// market's REST and stream clients; the most recent orders only.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "gateio/common/futures_models.hpp"
#include "kit/recent_map.hpp"

namespace vx_exchanges::gateio {

using PlacedTrigger = vx_core::domain::exchanges::entities::order::UnifiedOrder<gateio::models::FuturesOrder>;

class PlacedTriggers {
public:
    static constexpr std::size_t kKept = 4096;

    // A trigger order placed under `trigger.client_order_id` (not empty).
    void placed(const PlacedTrigger& trigger);
    std::optional<PlacedTrigger> by_client(const std::string& client_order_id);
    // The client order id of a trigger order, by Gate.io's id.
    std::optional<std::string> client_of(std::uint64_t id);
    void forget(const std::string& client_order_id);

private:
    std::mutex mutex_;
    kit::RecentMap<std::string, PlacedTrigger, kKept> by_client_;
    kit::RecentMap<std::uint64_t, std::string, kKept> client_by_id_;
};

// The memory of the futures of a settlement.
PlacedTriggers& placed_triggers(gateio::models::Settlement settlement);

} // namespace vx_exchanges::gateio
