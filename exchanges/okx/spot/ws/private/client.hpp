#pragma once

// OKX's private stream for spot: the account's orders of instrument type
// "SPOT" and "MARGIN" (spot has no positions). In the margin account modes
// the spot client's orders trade "cross", and OKX types an order of a spot
// instrument traded in a margin mode "MARGIN"; both are heard, so that
// what the spot client places is heard in every mode.
// https://www.okx.com/docs-v5/en/#order-book-trading-trade-ws-order-channel

#include <string_view>

#include "okx/spot/rest/client.hpp"
#include "okx/common/ws/private_client.hpp"

namespace vx_exchanges::okx::spot::ws::private_::client {

struct Market {
    using RestClient = okx::spot::rest::client::Client;
    // Its REST market, whose stops say whether algo orders are followed.
    static const okx::rest::Market& rest_market() noexcept { return okx::spot::rest::client::market(); }
    static constexpr API api = API::Spot;
    static constexpr okx::ws::ent::Exchange exchange = okx::ws::ent::Exchange::OkxSpot;
    static constexpr okx::ws::ent::Exchange spelling = okx::ws::ent::Exchange::OkxSpot;
    static constexpr std::string_view inst_type = "SPOT";
    static constexpr std::string_view margin_inst_type = "MARGIN";
    static constexpr std::string_view target_root = "vx_exchanges::okx::spot::ws::private::";
    static constexpr bool positions = false;
};

using Client = okx::ws::PrivateClient<Market>;

} // namespace vx_exchanges::okx::spot::ws::private_::client

extern template class vx_exchanges::okx::ws::PrivateClient<vx_exchanges::okx::spot::ws::private_::client::Market>;
