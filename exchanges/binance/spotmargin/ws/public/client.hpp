#pragma once

// Binance's cross-margin public streams: the spot market's trades, klines and local order
// book, written as cross-margin records.
// https://developers.binance.com/docs/binance-spot-api-docs/web-socket-streams

#include <string_view>

#include "binance/common/ws/public_client.hpp"
#include "binance/spotmargin/rest/client.hpp"

namespace vx_exchanges::binance::spotmargin::ws::public_::client {

struct Market {
    using RestClient = rest::client::Client;
    using TradeRecord = binance::ws::models::Trade;
    static constexpr API api = API::Spot;
    static constexpr binance::ws::ent::Exchange exchange = binance::ws::ent::Exchange::BinanceSpotMargin;
    static constexpr bool funding_rates = false;
    static constexpr binance::ws::BookRule book_rule = binance::ws::BookRule::NextId;
    static constexpr std::string_view depth_path = "/api/v3/depth";
    static constexpr binance::ws::models::Conversions conversions{exchange, "symbol {} not found in symbol info map",
                                                                  "Could not find symbol info for {}"};
    static constexpr std::string_view market_data_target = "vx_exchanges::binance::spotmargin::ws::public::market_data";
    static constexpr std::string_view unified_target = "vx_exchanges::binance::spotmargin::ws::public::unified_market_data";
};

using Client = binance::ws::PublicClient<Market>;
using Config = binance::ws::PublicConfig;

} // namespace vx_exchanges::binance::spotmargin::ws::public_::client

extern template class vx_exchanges::binance::ws::PublicClient<vx_exchanges::binance::spotmargin::ws::public_::client::Market>;
