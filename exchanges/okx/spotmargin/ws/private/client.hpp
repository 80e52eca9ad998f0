#pragma once

// OKX's private stream for spot margin: the account's orders of
// instrument type "MARGIN" (no positions).
// https://www.okx.com/docs-v5/en/#order-book-trading-trade-ws-order-channel

#include <string_view>

#include "okx/spotmargin/rest/client.hpp"
#include "okx/common/ws/private_client.hpp"

namespace vx_exchanges::okx::spotmargin::ws::private_::client {

struct Market {
    using RestClient = okx::spotmargin::rest::client::Client;
    // Its REST market, whose stops say whether algo orders are followed.
    static const okx::rest::Market& rest_market() noexcept { return okx::spotmargin::rest::client::market(); }
    static constexpr API api = API::Spot;
    static constexpr okx::ws::ent::Exchange exchange = okx::ws::ent::Exchange::OkxSpotMargin;
    static constexpr okx::ws::ent::Exchange spelling = okx::ws::ent::Exchange::OkxSpot;
    static constexpr std::string_view inst_type = "MARGIN";
    static constexpr std::string_view target_root = "vx_exchanges::okx::spotmargin::ws::private::";
    static constexpr bool positions = false;
};

using Client = okx::ws::PrivateClient<Market>;

} // namespace vx_exchanges::okx::spotmargin::ws::private_::client

extern template class vx_exchanges::okx::ws::PrivateClient<vx_exchanges::okx::spotmargin::ws::private_::client::Market>;
