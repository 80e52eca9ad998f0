#pragma once

// Zoomex's private stream for its inverse perpetuals: orders and positions of category "inverse", sizes in contracts (USD), and the unified wallet.

#include <string_view>

#include "bybit/common/ws/private_client.hpp"
#include "zoomex/common/private_channel.hpp"
#include "zoomex/inverse/rest/client.hpp"

namespace vx_exchanges::zoomex::inverse::ws::private_::client {

struct Market : zoomex::PrivateChannel {
    using RestClient = rest::client::Client;
    static constexpr bybit::API api = bybit::API::InverseV5;
    static constexpr bybit::ws::ent::Exchange exchange = bybit::ws::ent::Exchange::ZoomexInverse;
    static constexpr std::string_view category = "inverse";
    static constexpr std::string_view target_root = "vx_exchanges::zoomex::inverse::ws::private::";
    static constexpr bool keeps_uncategorised_positions = false;
    static constexpr std::string_view stream_name = "zoomex-inverse_contract-websocket-private";
};

using Client = bybit::ws::PrivateClient<Market>;

} // namespace vx_exchanges::zoomex::inverse::ws::private_::client

extern template class vx_exchanges::bybit::ws::PrivateClient<vx_exchanges::zoomex::inverse::ws::private_::client::Market>;
