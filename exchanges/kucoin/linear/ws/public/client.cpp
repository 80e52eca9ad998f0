#include "kucoin/linear/ws/public/client.hpp"

#include "kucoin/common/ws/public_client_impl.hpp"

namespace vx_exchanges::kucoin::linear::ws::public_::client {

std::string Market::book_topic(std::string_view symbol, const std::optional<kucoin::ws::md::SubscriptionParams>& params) {
    return kucoin::ws::book_topic("/contractMarket/level2", "Depth5", symbol, params);
}

} // namespace vx_exchanges::kucoin::linear::ws::public_::client

template class vx_exchanges::kucoin::ws::PublicClient<vx_exchanges::kucoin::linear::ws::public_::client::Market>;
