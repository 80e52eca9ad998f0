#pragma once

// OKX's linear swap public streams: order books, trades, candles and
// funding rates of USDT-margined swaps (BTC-USDT-SWAP); no tickers.
// https://www.okx.com/docs-v5/en/#order-book-trading-market-data-ws-order-book-channel

#include <string_view>

#include "okx/linear/rest/client.hpp"
#include "okx/common/ws/public_client.hpp"

namespace vx_exchanges::okx::linear::ws::public_::client {

struct Market {
    using RestClient = okx::linear::rest::client::Client;
    static constexpr API api = API::LinearContract;
    static constexpr okx::ws::ent::Exchange exchange = okx::ws::ent::Exchange::OkxLinear;
    static constexpr okx::ws::ent::Exchange spelling = okx::ws::ent::Exchange::OkxLinear;
    static constexpr std::string_view market_data_target = "vx_exchanges::okx::linear::ws::public::market_data";
    static constexpr std::string_view unified_target = "vx_exchanges::okx::linear::ws::public::unified_market_data";
    static constexpr bool funding_rates = true;
};

using Client = okx::ws::PublicClient<Market>;

} // namespace vx_exchanges::okx::linear::ws::public_::client

extern template class vx_exchanges::okx::ws::PublicClient<vx_exchanges::okx::linear::ws::public_::client::Market>;
