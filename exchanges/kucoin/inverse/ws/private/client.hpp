#pragma once

// KuCoin's coin-margined futures private stream: the account's order changes and position changes.
// https://www.kucoin.com/docs/websocket/basic-info/subscribe/introduction

#include <string_view>

#include "kucoin/inverse/rest/client.hpp"
#include "kucoin/common/ws/private_client.hpp"

namespace vx_exchanges::kucoin::inverse::ws::private_::client {

struct Market {
    using RestClient = rest::client::Client;
    using OrderMessage = kucoin::ws::models::FuturesPrivateResponse<kucoin::ws::models::FuturesOrder>;
    static constexpr API api = API::InverseContract;
    static constexpr kucoin::ws::ent::Exchange exchange = kucoin::ws::ent::Exchange::KucoinInverse;
    static constexpr std::string_view orders_topic = kucoin::ws::kFuturesOrdersTopic;
    static constexpr std::string_view target_root = "vx_exchanges::kucoin::inverse::ws::private::";
    static constexpr bool positions = true;
    static constexpr bool wallet = false;
};

using Client = kucoin::ws::PrivateClient<Market>;
using Config = kucoin::ws::PrivateConfig;

} // namespace vx_exchanges::kucoin::inverse::ws::private_::client

extern template class vx_exchanges::kucoin::ws::PrivateClient<vx_exchanges::kucoin::inverse::ws::private_::client::Market>;
