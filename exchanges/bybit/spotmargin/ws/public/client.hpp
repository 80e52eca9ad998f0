#pragma once

// Bybit's spot-margin market data: the spot public stream and the spot
// symbols, with records that name the spot-margin market.

#include <string_view>

#include "bybit/spot/ws/public/client.hpp"

namespace vx_exchanges::bybit::spotmargin::ws::public_::client {

struct Market : spot::ws::public_::client::Market {
    static constexpr bybit::ws::ent::Exchange exchange = bybit::ws::ent::Exchange::BybitSpotMargin;
    static constexpr std::string_view market_data_target = "vx_exchanges::bybit::spotmargin::ws::public::market_data";
    static constexpr std::string_view unified_target =
        "vx_exchanges::bybit::spotmargin::ws::public::unified_market_data";
};

using Client = bybit::ws::PublicClient<Market>;

} // namespace vx_exchanges::bybit::spotmargin::ws::public_::client

extern template class vx_exchanges::bybit::ws::PublicClient<vx_exchanges::bybit::spotmargin::ws::public_::client::Market>;
