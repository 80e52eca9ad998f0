#include "bybit/option/ws/public/client.hpp"

#include "bybit/common/models/order_result.hpp"
#include "bybit/common/ws/public_client_impl.hpp"

namespace vx_exchanges::bybit::option::ws::public_::client {

std::string Market::book_symbol(const bybit::ws::ent::CurrencyPair& pair) {
    return pair.quote.empty() ? pair.base : pair.base + "-" + pair.quote;
}

bybit::ws::ent::CurrencyPair Market::instrument(const bybit::ws::ent::CurrencyPair& pair,
                                                const std::optional<bybit::ws::md::SubscriptionParams>& params) {
    std::optional<bybit::ws::ent::order::ExtraParams> extra;
    if (params)
        extra.emplace(params->begin(), params->end());
    return models::option_pair(pair, extra);
}

} // namespace vx_exchanges::bybit::option::ws::public_::client

template class vx_exchanges::bybit::ws::PublicClient<vx_exchanges::bybit::option::ws::public_::client::Market>;
