#include "vx_core/client/ws/messages.hpp"

#include "vx_core/utils/debug_text.hpp"

namespace vx_core::client::ws::messages {

std::string debug_string(const SubscriptionMessage& subscription) {
    std::string params = "{";
    bool first = true;
    for (const auto& [key, value] : subscription.params) {
        if (!first)
            params += ", ";
        first = false;
        params += utils::debug_text(key) + ": " + utils::debug_text(value);
    }
    params += "}";
    return fmt::format("SubscriptionMessage {{ topic: {}, currency_pair: {}, params: {} }}",
                       utils::debug_text(subscription.topic), debug_string(subscription.currency_pair), params);
}

} // namespace vx_core::client::ws::messages

std::size_t std::hash<vx_core::client::ws::messages::SubscriptionMessage>::operator()(
    const vx_core::client::ws::messages::SubscriptionMessage& s) const noexcept {
    auto mix = [](std::size_t seed, std::size_t value) {
        return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
    };
    std::size_t h = std::hash<std::string>{}(s.topic);
    h = mix(h, std::hash<vx_core::domain::exchanges::entities::CurrencyPair>{}(s.currency_pair));
    for (const auto& [key, value] : s.params) {
        h = mix(h, std::hash<std::string>{}(key));
        h = mix(h, std::hash<std::string>{}(value));
    }
    return h;
}
