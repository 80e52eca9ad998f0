#pragma once

// KuCoin's spot-margin public stream: the spot host's books, trades and candles, as spot margin.
// https://www.kucoin.com/docs/websocket/basic-info/subscribe/introduction

#include <string>
#include <string_view>

#include "kucoin/spotmargin/rest/client.hpp"
#include "kucoin/common/ws/public_client.hpp"

namespace vx_exchanges::kucoin::spotmargin::ws::public_::client {

struct Market {
    using RestClient = rest::client::Client;
    using OrderBook = kucoin::ws::models::SpotOrderBook;
    using Trade = kucoin::ws::models::SpotTrade;
    static constexpr API api = API::Spot;
    static constexpr kucoin::ws::ent::Exchange exchange = kucoin::ws::ent::Exchange::KucoinSpotMargin;
    static constexpr std::string_view market_data_target = "vx_exchanges::kucoin::spotmargin::ws::public::market_data";
    static constexpr std::string_view unified_target = "vx_exchanges::kucoin::spotmargin::ws::public::unified_market_data";
    static constexpr std::string_view trade_prefix = "/market/match:";
    static constexpr std::string_view candle_prefix = "/market/candles:";
    static constexpr bool funding_rates = false;
    static std::string book_topic(std::string_view symbol, const std::optional<kucoin::ws::md::SubscriptionParams>& params);
};

using Client = kucoin::ws::PublicClient<Market>;
using Config = kucoin::ws::PublicConfig;

} // namespace vx_exchanges::kucoin::spotmargin::ws::public_::client

extern template class vx_exchanges::kucoin::ws::PublicClient<vx_exchanges::kucoin::spotmargin::ws::public_::client::Market>;
