#include "gateio/common/sent_trigger.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vx_exchanges::gateio {

namespace {

// Gate.io writes back the decimals it was sent; only their reading may differ.
bool same_number(double a, double b) {
    return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
}

bool made_by(const SentTrigger& sent, const gateio::models::PriceTriggeredOrder& listed) {
    const auto& initial = listed.initial;
    return initial.contract == sent.contract && same_number(initial.size, sent.size) &&
           same_number(initial.price, sent.price) &&
           (initial.reduce_only || initial.is_reduce_only) == sent.reduce_only &&
           !(initial.close || initial.is_close) && same_number(listed.trigger.price, sent.trigger_price) &&
           listed.trigger.rule == sent.rule && listed.create_time >= sent.sent_at - kClockAllowanceSeconds;
}

} // namespace

TriggerMatch match_sent(const SentTrigger& sent, std::span<const gateio::models::PriceTriggeredOrder> listed,
                        const std::function<bool(std::uint64_t)>& taken) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (!made_by(sent, listed[i]) || taken(listed[i].id))
            continue;
        if (found)
            return TriggerMatch{TriggerMatch::Kind::Several, 0};
        found = i;
    }
    if (!found)
        return TriggerMatch{};
    return TriggerMatch{TriggerMatch::Kind::One, *found};
}

} // namespace vx_exchanges::gateio
