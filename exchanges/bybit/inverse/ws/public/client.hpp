#pragma once

// Bybit's inverse futures public stream ("/v5/public/inverse"): order books
// (1 level unless told, 500 for unified books), trades, klines and funding
// rates read from the tickers topics.
// https://bybit-exchange.github.io/docs/v5/websocket/public/orderbook

#include <string_view>

#include "bybit/common/ws/public_client.hpp"
#include "bybit/inverse/rest/client.hpp"

namespace vx_exchanges::bybit::inverse::ws::public_::client {

struct Market : bybit::ws::PublicMarketDefaults {
    using RestClient = rest::client::Client;
    static constexpr API api = API::InverseV5;
    static constexpr bybit::ws::ent::Exchange exchange = bybit::ws::ent::Exchange::BybitInverse;
    static constexpr std::string_view market_data_target = "vx_exchanges::bybit::inverse::ws::public::market_data";
    static constexpr std::string_view unified_target = "vx_exchanges::bybit::inverse::ws::public::unified_market_data";
    static constexpr std::string_view venue_depth = "1";
    static constexpr std::string_view unified_depth = "500";
    static constexpr bool funding_rates = true;
    static constexpr bool book_consumer_gone_line = false;
};

using Client = bybit::ws::PublicClient<Market>;

} // namespace vx_exchanges::bybit::inverse::ws::public_::client

extern template class vx_exchanges::bybit::ws::PublicClient<vx_exchanges::bybit::inverse::ws::public_::client::Market>;
