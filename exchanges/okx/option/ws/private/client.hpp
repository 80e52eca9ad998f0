#pragma once

// OKX's private stream for options: the account's orders and positions of
// instrument type "OPTION" (sizes in contracts times the multiplier).
// https://www.okx.com/docs-v5/en/#order-book-trading-trade-ws-order-channel

#include <string_view>

#include "okx/common/ws/private_client.hpp"
#include "okx/option/rest/client.hpp"

namespace vx_exchanges::okx::option::ws::private_::client {

struct Market {
    using RestClient = okx::option::rest::client::Client;
    // Its REST market, whose stops say whether algo orders are followed.
    static const okx::rest::Market& rest_market() noexcept { return okx::option::rest::client::market(); }
    static constexpr API api = API::Option;
    static constexpr okx::ws::ent::Exchange exchange = okx::ws::ent::Exchange::OkxOption;
    static constexpr okx::ws::ent::Exchange spelling = okx::ws::ent::Exchange::OkxOption;
    static constexpr std::string_view inst_type = "OPTION";
    static constexpr std::string_view target_root = "vx_exchanges::okx::option::ws::private::";
    static constexpr bool positions = true;
};

using Client = okx::ws::PrivateClient<Market>;

} // namespace vx_exchanges::okx::option::ws::private_::client

extern template class vx_exchanges::okx::ws::PrivateClient<vx_exchanges::okx::option::ws::private_::client::Market>;
