#pragma once

// Bybit's private stream for options: orders and positions of
// category "option" (a position without a category is not the market's),
// and the wallet; records name the option by base and date-strike-type.
// https://bybit-exchange.github.io/docs/v5/websocket/private/order

#include <string_view>

#include "bybit/common/ws/private_client.hpp"
#include "bybit/option/rest/client.hpp"

namespace vx_exchanges::bybit::option::ws::private_::client {

struct Market {
    using RestClient = bybit::option::rest::client::Client;
    static constexpr API api = API::OptionV5;
    static constexpr bybit::ws::ent::Exchange exchange = bybit::ws::ent::Exchange::BybitOption;
    static constexpr std::string_view category = "option";
    static constexpr std::string_view target_root = "vx_exchanges::bybit::option::ws::private::";
    static constexpr bool positions = true;
    static constexpr bool keeps_uncategorised_positions = false;
    static constexpr bool wallet = true;
};

using Client = bybit::ws::PrivateClient<Market>;

} // namespace vx_exchanges::bybit::option::ws::private_::client

extern template class vx_exchanges::bybit::ws::PrivateClient<vx_exchanges::bybit::option::ws::private_::client::Market>;
