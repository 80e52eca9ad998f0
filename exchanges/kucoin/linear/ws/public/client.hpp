#pragma once

// KuCoin's USDT-margined futures public stream: the best 5 levels unless a "depth" is named, trades, candles and funding rates.
// https://www.kucoin.com/docs/websocket/basic-info/subscribe/introduction

#include <string>
#include <string_view>

#include "kucoin/linear/rest/client.hpp"
#include "kucoin/common/ws/public_client.hpp"

namespace vx_exchanges::kucoin::linear::ws::public_::client {

struct Market {
    using RestClient = rest::client::Client;
    using OrderBook = kucoin::ws::models::LinearOrderBook;
    using Trade = kucoin::ws::models::FuturesTrade;
    static constexpr API api = API::LinearContract;
    static constexpr kucoin::ws::ent::Exchange exchange = kucoin::ws::ent::Exchange::KucoinLinear;
    static constexpr std::string_view market_data_target = "vx_exchanges::kucoin::linear::ws::public::market_data";
    static constexpr std::string_view unified_target = "vx_exchanges::kucoin::linear::ws::public::unified_market_data";
    static constexpr std::string_view trade_prefix = "/contractMarket/execution:";
    static constexpr std::string_view candle_prefix = "/contractMarket/limitCandle:";
    static constexpr bool funding_rates = true;
    static std::string book_topic(std::string_view symbol, const std::optional<kucoin::ws::md::SubscriptionParams>& params);
};

using Client = kucoin::ws::PublicClient<Market>;
using Config = kucoin::ws::PublicConfig;

} // namespace vx_exchanges::kucoin::linear::ws::public_::client

extern template class vx_exchanges::kucoin::ws::PublicClient<vx_exchanges::kucoin::linear::ws::public_::client::Market>;
