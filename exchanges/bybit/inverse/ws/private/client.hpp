#pragma once

// Bybit's private stream for the inverse futures: orders and positions of
// category "inverse" (a position without a category is not the market's),
// and the wallet.
// https://bybit-exchange.github.io/docs/v5/websocket/private/position

#include <string_view>

#include "bybit/common/ws/private_client.hpp"
#include "bybit/inverse/rest/client.hpp"

namespace vx_exchanges::bybit::inverse::ws::private_::client {

struct Market {
    using RestClient = rest::client::Client;
    static constexpr API api = API::InverseV5;
    static constexpr bybit::ws::ent::Exchange exchange = bybit::ws::ent::Exchange::BybitInverse;
    static constexpr std::string_view category = "inverse";
    static constexpr std::string_view target_root = "vx_exchanges::bybit::inverse::ws::private::";
    static constexpr bool positions = true;
    static constexpr bool keeps_uncategorised_positions = false;
    static constexpr bool wallet = true;
};

using Client = bybit::ws::PrivateClient<Market>;

} // namespace vx_exchanges::bybit::inverse::ws::private_::client

extern template class vx_exchanges::bybit::ws::PrivateClient<vx_exchanges::bybit::inverse::ws::private_::client::Market>;
