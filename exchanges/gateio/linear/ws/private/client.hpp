#pragma once

// Gate.io's USDT-settled futures private stream: orders and positions of
// every contract, and the wallet polled over REST.
// https://www.gate.io/docs/developers/futures/ws/en/#orders-api

#include <string_view>

#include "gateio/common/ws/private_client.hpp"
#include "gateio/linear/rest/client.hpp"

namespace vx_exchanges::gateio::linear::ws::private_::client {

namespace ent = vx_core::domain::exchanges::entities;

struct Market {
    using RestClient = gateio::linear::rest::client::Client;
    using OrderMessage = gateio::ws::models::FuturesOrderMessage;
    static constexpr API api = API::LinearContract;
    static constexpr gateio::ws::Family family = gateio::ws::Family::Futures;
    static constexpr ent::Exchange exchange = ent::Exchange::GateIoLinear;
    static constexpr std::string_view target_root = "vx_exchanges::gateio::linear::ws::private::";
    static constexpr bool positions = true;
    static constexpr bool wallet = true;
    static constexpr gateio::ws::models::Settlement settlement = gateio::ws::models::Settlement::Usdt;
    // "cross_balances" is the spot channel "spot.cross_balances" on this stream.
    static constexpr bool spot_cross_balances = true;
    static std::expected<ent::market::UnifiedOrderUpdate, vx_core::utils::Error> convert_order(
        const gateio::ws::models::FuturesOrder& order, const gateio::ws::SymbolInfoMap& symbols) {
        return gateio::ws::models::into_unified(order, exchange, settlement, symbols);
    }
};

using Client = gateio::ws::PrivateClient<Market>;
using Config = gateio::ws::PrivateConfig;

} // namespace vx_exchanges::gateio::linear::ws::private_::client

extern template class vx_exchanges::gateio::ws::PrivateClient<vx_exchanges::gateio::linear::ws::private_::client::Market>;
