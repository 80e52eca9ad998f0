#include "kucoin/common/ws/public_client.hpp"

#include <fmt/format.h>

namespace vx_exchanges::kucoin::ws {

kit::stream::SubscriptionMessage topic_message(std::string topic, const ent::CurrencyPair& pair,
                                               const std::optional<md::SubscriptionParams>& params) {
    return {std::move(topic), pair, params.value_or(md::SubscriptionParams{})};
}

std::string book_topic(std::string_view prefix, std::string_view default_depth, std::string_view symbol,
                       const std::optional<md::SubscriptionParams>& params) {
    if (params) {
        if (auto depth = params->find("depth"); depth != params->end())
            return fmt::format("{}Depth{}:{}", prefix, depth->second, symbol);
    }
    return fmt::format("{}{}:{}", prefix, default_depth, symbol);
}

} // namespace vx_exchanges::kucoin::ws
