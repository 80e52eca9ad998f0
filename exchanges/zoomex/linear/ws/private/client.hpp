#pragma once

// Zoomex's private stream for its USDT perpetuals: orders and positions of category "linear" (a position without a category is kept), and the unified wallet.

#include <string_view>

#include "bybit/common/ws/private_client.hpp"
#include "zoomex/common/private_channel.hpp"
#include "zoomex/linear/rest/client.hpp"

namespace vx_exchanges::zoomex::linear::ws::private_::client {

struct Market : zoomex::PrivateChannel {
    using RestClient = rest::client::Client;
    static constexpr bybit::API api = bybit::API::LinearV5;
    static constexpr bybit::ws::ent::Exchange exchange = bybit::ws::ent::Exchange::ZoomexLinear;
    static constexpr std::string_view category = "linear";
    static constexpr std::string_view target_root = "vx_exchanges::zoomex::linear::ws::private::";
    static constexpr bool keeps_uncategorised_positions = true;
    static constexpr std::string_view stream_name = "zoomex-linear_contract-websocket-private";
};

using Client = bybit::ws::PrivateClient<Market>;

} // namespace vx_exchanges::zoomex::linear::ws::private_::client

extern template class vx_exchanges::bybit::ws::PrivateClient<vx_exchanges::zoomex::linear::ws::private_::client::Market>;
