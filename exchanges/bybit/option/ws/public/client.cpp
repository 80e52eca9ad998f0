#include "bybit/option/ws/public/client.hpp"

#include <algorithm>

#include "bybit/common/models/order_result.hpp"
#include "bybit/common/ws/public_client_impl.hpp"

namespace vx_exchanges::bybit::option::ws::public_::client {

std::string Market::book_symbol(const bybit::ws::ent::CurrencyPair& pair) {
    std::string symbol = pair.quote.empty() ? pair.base : pair.base + "-" + pair.quote;
    // The unified date pads a day below 10 with a blank ( 5JAN24); Bybit's
    // symbols do not (BTC-5JAN24-45000-C).
    std::erase(symbol, ' ');
    return symbol;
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
