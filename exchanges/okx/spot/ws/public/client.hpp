#pragma once

// OKX's spot public streams: order books, trades and candles of spot
// instruments (BTC-USDT); no tickers and no funding rates.
// https://www.okx.com/docs-v5/en/#order-book-trading-market-data-ws-order-book-channel

#include <string_view>

#include "okx/spot/rest/client.hpp"
#include "okx/common/ws/public_client.hpp"

namespace vx_exchanges::okx::spot::ws::public_::client {

struct Market {
    using RestClient = okx::spot::rest::client::Client;
    static constexpr API api = API::Spot;
    static constexpr okx::ws::ent::Exchange exchange = okx::ws::ent::Exchange::OkxSpot;
    static constexpr okx::ws::ent::Exchange spelling = okx::ws::ent::Exchange::OkxSpot;
    static constexpr std::string_view market_data_target = "vx_exchanges::okx::spot::ws::public::market_data";
    static constexpr std::string_view unified_target = "vx_exchanges::okx::spot::ws::public::unified_market_data";
    static constexpr bool funding_rates = false;
};

using Client = okx::ws::PublicClient<Market>;

} // namespace vx_exchanges::okx::spot::ws::public_::client

extern template class vx_exchanges::okx::ws::PublicClient<vx_exchanges::okx::spot::ws::public_::client::Market>;
