#include "gateio/common/placed_triggers.hpp"

#include <charconv>

namespace vx_exchanges::gateio {

void PlacedTriggers::placed(const PlacedTrigger& trigger) {
    const std::string& client = trigger.client_order_id.value;
    const std::string& text = trigger.exchange_order_id.value;
    std::uint64_t id = 0;
    const bool numbered = std::from_chars(text.data(), text.data() + text.size(), id).ptr == text.data() + text.size();
    std::lock_guard lock(mutex_);
    by_client_[client] = trigger;
    if (numbered && !text.empty())
        client_by_id_[id] = client;
}

std::optional<PlacedTrigger> PlacedTriggers::by_client(const std::string& client_order_id) {
    std::lock_guard lock(mutex_);
    if (const PlacedTrigger* found = by_client_.find(client_order_id))
        return *found;
    return std::nullopt;
}

std::optional<std::string> PlacedTriggers::client_of(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    if (const std::string* found = client_by_id_.find(id))
        return *found;
    return std::nullopt;
}

void PlacedTriggers::forget(const std::string& client_order_id) {
    std::lock_guard lock(mutex_);
    by_client_.erase(client_order_id);
}

PlacedTriggers& placed_triggers(gateio::models::Settlement settlement) {
    // Never freed: detached stream tasks may still ask after the statics go.
    static auto* quanto = new PlacedTriggers();
    static auto* contracts = new PlacedTriggers();
    return settlement == gateio::models::Settlement::Quanto ? *quanto : *contracts;
}

} // namespace vx_exchanges::gateio
