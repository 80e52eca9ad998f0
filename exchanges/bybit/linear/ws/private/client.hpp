#pragma once

// Bybit's private stream for the linear futures: orders and positions of
// category "linear" (a position without a category is kept), and the
// wallet.
// https://bybit-exchange.github.io/docs/v5/websocket/private/order

#include <string_view>

#include "bybit/common/ws/private_client.hpp"
#include "bybit/linear/rest/client.hpp"

namespace vx_exchanges::bybit::linear::ws::private_::client {

struct Market {
    using RestClient = rest::client::Client;
    static constexpr API api = API::LinearV5;
    static constexpr bybit::ws::ent::Exchange exchange = bybit::ws::ent::Exchange::BybitLinear;
    static constexpr std::string_view category = "linear";
    static constexpr std::string_view target_root = "vx_exchanges::bybit::linear::ws::private::";
    static constexpr bool positions = true;
    static constexpr bool keeps_uncategorised_positions = true;
    static constexpr bool wallet = true;
};

using Client = bybit::ws::PrivateClient<Market>;
using Config = bybit::ws::PrivateConfig;

} // namespace vx_exchanges::bybit::linear::ws::private_::client

extern template class vx_exchanges::bybit::ws::PrivateClient<vx_exchanges::bybit::linear::ws::private_::client::Market>;
