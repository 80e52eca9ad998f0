#pragma once

// Bybit's private stream for spot margin: the account's orders of
// category "spot" (Bybit serves spot and spot-margin orders alike, margin or
// not), read with the spot symbols; no position or wallet stream.
// https://bybit-exchange.github.io/docs/v5/websocket/private/order

#include <string_view>

#include "bybit/common/ws/private_client.hpp"
#include "bybit/spot/rest/client.hpp"

namespace vx_exchanges::bybit::spotmargin::ws::private_::client {

struct Market {
    using RestClient = bybit::spot::rest::client::Client;
    static constexpr API api = API::SpotV5;
    static constexpr bybit::ws::ent::Exchange exchange = bybit::ws::ent::Exchange::BybitSpotMargin;
    static constexpr std::string_view category = "spot";
    static constexpr std::string_view target_root = "vx_exchanges::bybit::spotmargin::ws::private::";
    static constexpr bool positions = false;
    static constexpr bool keeps_uncategorised_positions = false;
    static constexpr bool wallet = false;
};

using Client = bybit::ws::PrivateClient<Market>;

} // namespace vx_exchanges::bybit::spotmargin::ws::private_::client

extern template class vx_exchanges::bybit::ws::PrivateClient<vx_exchanges::bybit::spotmargin::ws::private_::client::Market>;
