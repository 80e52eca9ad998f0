#include "kucoin/inverse/ws/public/client.hpp"

#include "kucoin/common/ws/public_client_impl.hpp"

namespace vx_exchanges::kucoin::inverse::ws::public_::client {

// Always one of the best-N books: five levels unless a "depth" is named.
std::string Market::book_topic(std::string_view symbol, const std::optional<kucoin::ws::md::SubscriptionParams>& params) {
    std::string depth = "5";
    if (params) {
        if (auto found = params->find("depth"); found != params->end())
            depth = found->second;
    }
    return "/contractMarket/level2Depth" + depth + ":" + std::string(symbol);
}

} // namespace vx_exchanges::kucoin::inverse::ws::public_::client

template class vx_exchanges::kucoin::ws::PublicClient<vx_exchanges::kucoin::inverse::ws::public_::client::Market>;
