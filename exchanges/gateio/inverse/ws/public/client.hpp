#pragma once

// Gate.io's BTC-settled futures public stream ("/v4/ws/btc"): order books
// (contracts over the price without a multiplier), trades, candles and
// funding rates.
// https://www.gate.io/docs/developers/futures/ws/en/

#include <string_view>

#include "gateio/common/ws/public_client.hpp"
#include "gateio/inverse/rest/client.hpp"

namespace vx_exchanges::gateio::inverse::ws::public_::client {

namespace ent = vx_core::domain::exchanges::entities;

struct Market {
    using RestClient = gateio::inverse::rest::client::Client;
    using BookMessage = gateio::ws::models::FuturesBookMessage;
    using TradeMessage = gateio::ws::models::FuturesTradeMessage;
    using CandleMessage = gateio::ws::models::FuturesCandleMessage;
    static constexpr API api = API::InverseContract;
    static constexpr gateio::ws::Family family = gateio::ws::Family::Futures;
    static constexpr ent::Exchange exchange = ent::Exchange::GateIoInverse;
    static constexpr bool funding_rates = true;
    static constexpr std::string_view client_target = "vx_exchanges::gateio::inverse::ws::public::client";
    static constexpr std::string_view market_data_target = "vx_exchanges::gateio::inverse::ws::public::market_data";
    static constexpr std::string_view unified_target = "vx_exchanges::gateio::inverse::ws::public::unified_market_data";
    static std::expected<ent::market::UnifiedOrderBook, vx_core::utils::Error> convert(
        const BookMessage& message, const gateio::ws::SymbolInfoMap& symbols) {
        return gateio::ws::models::into_unified(message, exchange, gateio::ws::models::Settlement::Btc, symbols);
    }
};

using Client = gateio::ws::PublicClient<Market>;
using Config = gateio::ws::PublicConfig;

} // namespace vx_exchanges::gateio::inverse::ws::public_::client

extern template class vx_exchanges::gateio::ws::PublicClient<vx_exchanges::gateio::inverse::ws::public_::client::Market>;
