#pragma once

// The stream factories as a connector's conformance traits hand them to the
// battery (kit/testing/stream_conformance.hpp): a traits struct derives from
// StreamFactories.

#include <utility>

#include "client/client.hpp"
#include "kit/testing/stream_conformance.hpp"

namespace vx_exchanges::client::testing {

struct StreamFactories {
    using Credentials = vx_core::domain::exchanges::entities::ExchangeCredentials;
    using Options = kit::testing::StreamOptions;

    static auto market_data(Credentials credentials, Options o) {
        return Client::unified_market_data(std::move(credentials), o.client_name, o.subscription, o.reconnect,
                                           o.heartbeat, o.cache);
    }
    static auto order_listener(Credentials credentials, Options o) {
        return Client::unified_order_listener(std::move(credentials), o.client_name, o.subscription, o.reconnect,
                                              o.heartbeat, o.cache);
    }
    static auto position_listener(Credentials credentials, Options o) {
        return Client::unified_position_listener(std::move(credentials), o.client_name, o.subscription, o.reconnect,
                                                 o.heartbeat, o.cache);
    }
    static auto wallet_listener(Credentials credentials, Options o) {
        return Client::unified_wallet_listener(std::move(credentials), o.client_name, o.subscription, o.reconnect,
                                               o.heartbeat, o.cache);
    }
};

} // namespace vx_exchanges::client::testing
