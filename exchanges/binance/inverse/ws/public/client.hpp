#pragma once

// Binance's COIN-M futures public streams: trades, klines, the local order book and funding
// rates from the mark-price stream.
// https://developers.binance.com/docs/derivatives/coin-margined-futures/websocket-market-streams

#include <string_view>

#include "binance/common/ws/public_client.hpp"
#include "binance/inverse/rest/client.hpp"

namespace vx_exchanges::binance::inverse::ws::public_::client {

struct Market {
    using RestClient = rest::client::Client;
    using TradeRecord = binance::ws::models::FuturesTrade;
    static constexpr API api = API::InverseContract;
    static constexpr binance::ws::ent::Exchange exchange = binance::ws::ent::Exchange::BinanceInverse;
    static constexpr bool funding_rates = true;
    static constexpr binance::ws::BookRule book_rule = binance::ws::BookRule::PreviousId;
    static constexpr std::string_view depth_path = "/dapi/v1/depth";
    static constexpr binance::ws::models::Conversions conversions{exchange, "Symbol not found",
                                                                  "Unable to find {} in symbol info"};
    static constexpr std::string_view market_data_target = "vx_exchanges::binance::inverse::ws::public::market_data";
    static constexpr std::string_view unified_target = "vx_exchanges::binance::inverse::ws::public::unified_market_data";
};

using Client = binance::ws::PublicClient<Market>;
using Config = binance::ws::PublicConfig;

} // namespace vx_exchanges::binance::inverse::ws::public_::client

extern template class vx_exchanges::binance::ws::PublicClient<vx_exchanges::binance::inverse::ws::public_::client::Market>;
