#pragma once

// What a stream connector's constructor takes: the generic stream client's
// settings, the shared cache of slow-changing venue data (the connectors
// read their symbol lists through it), an optional client name, the
// environment and, for private streams, the credentials. The debug texts
// never show the secret or the passphrase.

#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "vx_core/cache/cache.hpp"
#include "vx_core/client/ws/models.hpp"
#include "vx_core/domain/exchanges/entities/environment.hpp"
#include "vx_core/utils/debug_text.hpp"

namespace vx_core::domain::exchanges::config {

template <typename K, typename V>
struct WebsocketConfigCached {
    client::ws::models::SubscriptionOptions subscription;
    std::optional<client::ws::models::HeartbeatOptions> heartbeat; // none: no heartbeat task
    client::ws::models::ReconnectOptions reconnect;
    std::shared_ptr<const cache::Cache<K, V>> cache;
    std::optional<std::string> client_name;
    entities::Environment environment = entities::Environment::Mainnet;
};

template <typename K, typename V>
struct WebsocketConfigCachedWithAPI : WebsocketConfigCached<K, V> {
    std::string api_key;
    std::string api_secret;
};

template <typename K, typename V>
struct WebsocketConfigCachedWithAPIPassphrase : WebsocketConfigCachedWithAPI<K, V> {
    std::string api_passphrase;
    // KuCoin's key version; empty: the venue's default.
    std::string api_key_version;
};

template <typename K, typename V>
std::string debug_string(const WebsocketConfigCachedWithAPI<K, V>& config) {
    return fmt::format("WebsocketConfigCachedWithAPI {{ client_name: {}, environment: {}, api_key: \"***\", "
                       "api_secret: \"***\" }}",
                       utils::debug_text(config.client_name), entities::debug_string(config.environment));
}

} // namespace vx_core::domain::exchanges::config
