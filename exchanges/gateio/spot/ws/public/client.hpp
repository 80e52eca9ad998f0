#pragma once

// Gate.io's spot public stream ("/ws/v4/"): order books, trades and candles;
// no funding rates, no tickers.
// https://www.gate.io/docs/developers/apiv4/ws/en/

#include <string_view>

#include "gateio/common/ws/public_client.hpp"
#include "gateio/spot/rest/client.hpp"

namespace vx_exchanges::gateio::spot::ws::public_::client {

namespace ent = vx_core::domain::exchanges::entities;

struct Market {
    using RestClient = gateio::spot::rest::client::Client;
    using BookMessage = gateio::ws::models::SpotBookMessage;
    using TradeMessage = gateio::ws::models::SpotTradeMessage;
    using CandleMessage = gateio::ws::models::SpotCandleMessage;
    static constexpr API api = API::Spot;
    static constexpr gateio::ws::Family family = gateio::ws::Family::Spot;
    static constexpr ent::Exchange exchange = ent::Exchange::GateIoSpot;
    static constexpr bool funding_rates = false;
    static constexpr std::string_view client_target = "vx_exchanges::gateio::spot::ws::public::client";
    static constexpr std::string_view market_data_target = "vx_exchanges::gateio::spot::ws::public::market_data";
    static constexpr std::string_view unified_target = "vx_exchanges::gateio::spot::ws::public::unified_market_data";
    static std::expected<ent::market::UnifiedOrderBook, vx_core::utils::Error> convert(
        const BookMessage& message, const gateio::ws::SymbolInfoMap& symbols) {
        return gateio::ws::models::into_unified(message, exchange, symbols);
    }
};

using Client = gateio::ws::PublicClient<Market>;
using Config = gateio::ws::PublicConfig;

} // namespace vx_exchanges::gateio::spot::ws::public_::client

extern template class vx_exchanges::gateio::ws::PublicClient<vx_exchanges::gateio::spot::ws::public_::client::Market>;
