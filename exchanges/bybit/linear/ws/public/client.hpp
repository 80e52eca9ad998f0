#pragma once

// Bybit's linear futures public stream ("/v5/public/linear"): order books
// (50 levels unless told, 500 for unified books), trades, klines and
// funding rates read from the tickers topics.
// https://bybit-exchange.github.io/docs/v5/websocket/public/orderbook

#include <string_view>

#include "bybit/common/ws/public_client.hpp"
#include "bybit/linear/rest/client.hpp"

namespace vx_exchanges::bybit::linear::ws::public_::client {

struct Market : bybit::ws::PublicMarketDefaults {
    using RestClient = rest::client::Client;
    static constexpr API api = API::LinearV5;
    static constexpr bybit::ws::ent::Exchange exchange = bybit::ws::ent::Exchange::BybitLinear;
    static constexpr std::string_view market_data_target = "vx_exchanges::bybit::linear::ws::public::market_data";
    static constexpr std::string_view unified_target = "vx_exchanges::bybit::linear::ws::public::unified_market_data";
    static constexpr std::string_view venue_depth = "50";
    static constexpr std::string_view unified_depth = "500";
    static constexpr bool funding_rates = true;
};

using Client = bybit::ws::PublicClient<Market>;
using Config = bybit::ws::PublicConfig;

} // namespace vx_exchanges::bybit::linear::ws::public_::client

extern template class vx_exchanges::bybit::ws::PublicClient<vx_exchanges::bybit::linear::ws::public_::client::Market>;
