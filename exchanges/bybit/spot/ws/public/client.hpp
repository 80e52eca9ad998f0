#pragma once

// Bybit's spot public stream ("/v5/public/spot"): order books (1 level
// unless told, 50 for unified books), trades and klines; spot has no
// funding rates and no unified tickers.
// https://bybit-exchange.github.io/docs/v5/websocket/public/orderbook

#include <string_view>

#include "bybit/common/ws/public_client.hpp"
#include "bybit/spot/rest/client.hpp"

namespace vx_exchanges::bybit::spot::ws::public_::client {

struct Market : bybit::ws::PublicMarketDefaults {
    using RestClient = rest::client::Client;
    static constexpr API api = API::SpotV5;
    static constexpr bybit::ws::ent::Exchange exchange = bybit::ws::ent::Exchange::BybitSpot;
    static constexpr std::string_view market_data_target = "vx_exchanges::bybit::spot::ws::public::market_data";
    static constexpr std::string_view unified_target = "vx_exchanges::bybit::spot::ws::public::unified_market_data";
    static constexpr std::string_view venue_depth = "1";
    static constexpr std::string_view unified_depth = "50";
};

using Client = bybit::ws::PublicClient<Market>;

} // namespace vx_exchanges::bybit::spot::ws::public_::client

extern template class vx_exchanges::bybit::ws::PublicClient<vx_exchanges::bybit::spot::ws::public_::client::Market>;
