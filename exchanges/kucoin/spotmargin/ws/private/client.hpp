#pragma once

// KuCoin's spot-margin private stream: the account's order changes on the spot host, as spot margin.
// https://www.kucoin.com/docs/websocket/basic-info/subscribe/introduction

#include <string_view>

#include "kucoin/spotmargin/rest/client.hpp"
#include "kucoin/common/ws/private_client.hpp"

namespace vx_exchanges::kucoin::spotmargin::ws::private_::client {

struct Market {
    using RestClient = rest::client::Client;
    using OrderMessage = kucoin::ws::models::SpotPrivateResponse<kucoin::ws::models::SpotOrder>;
    static constexpr API api = API::Spot;
    static constexpr kucoin::ws::ent::Exchange exchange = kucoin::ws::ent::Exchange::KucoinSpotMargin;
    static constexpr std::string_view orders_topic = kucoin::ws::kSpotOrdersTopic;
    static constexpr std::string_view target_root = "vx_exchanges::kucoin::spotmargin::ws::private::";
    static constexpr bool positions = false;
    static constexpr bool wallet = false;
};

using Client = kucoin::ws::PrivateClient<Market>;
using Config = kucoin::ws::PrivateConfig;

} // namespace vx_exchanges::kucoin::spotmargin::ws::private_::client

extern template class vx_exchanges::kucoin::ws::PrivateClient<vx_exchanges::kucoin::spotmargin::ws::private_::client::Market>;
