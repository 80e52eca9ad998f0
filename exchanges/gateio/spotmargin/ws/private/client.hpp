#pragma once

// Gate.io's spot private stream read for spot margin: the account's
// orders ("spot.orders") under the margin market's name.
// https://www.gate.io/docs/developers/apiv4/ws/en/#orders-channel

#include <string_view>

#include "gateio/common/ws/private_client.hpp"
#include "gateio/spotmargin/rest/client.hpp"

namespace vx_exchanges::gateio::spotmargin::ws::private_::client {

namespace ent = vx_core::domain::exchanges::entities;

struct Market {
    using RestClient = gateio::spotmargin::rest::client::Client;
    using OrderMessage = gateio::ws::models::SpotOrderMessage;
    static constexpr API api = API::Spot;
    static constexpr gateio::ws::Family family = gateio::ws::Family::Spot;
    static constexpr ent::Exchange exchange = ent::Exchange::GateIoSpotMargin;
    static constexpr std::string_view target_root = "vx_exchanges::gateio::spotmargin::ws::private::";
    static constexpr bool positions = false;
    static constexpr bool wallet = false;
    static std::expected<ent::market::UnifiedOrderUpdate, vx_core::utils::Error> convert_order(
        const gateio::ws::models::SpotOrder& order, const gateio::ws::SymbolInfoMap& symbols) {
        return gateio::ws::models::into_unified(order, exchange, symbols);
    }
};

using Client = gateio::ws::PrivateClient<Market>;
using Config = gateio::ws::PrivateConfig;

} // namespace vx_exchanges::gateio::spotmargin::ws::private_::client

extern template class vx_exchanges::gateio::ws::PrivateClient<vx_exchanges::gateio::spotmargin::ws::private_::client::Market>;
