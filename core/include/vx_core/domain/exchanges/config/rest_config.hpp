#pragma once

// What a REST connector's constructor takes: the credentials, the
// environment and the shared cache of slow-changing venue data. Absent
// receive window and client name leave each connector its own defaults.
// The debug text shows the key but never the secret or the passphrase.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "vx_core/cache/cache.hpp"
#include "vx_core/domain/exchanges/entities/environment.hpp"
#include "vx_core/utils/debug_text.hpp"

namespace vx_core::domain::exchanges::config {

template <typename K, typename V>
struct RestConfigCachedWithAPI {
    std::optional<std::uint64_t> recv_window; // milliseconds
    std::shared_ptr<const cache::Cache<K, V>> cache;
    std::string api_key;
    std::string api_secret;
    std::optional<std::string> client_name;
    entities::Environment environment = entities::Environment::Mainnet;
};

template <typename K, typename V>
struct RestConfigCachedWithAPIPassphrase {
    std::optional<std::uint64_t> recv_window;
    std::shared_ptr<const cache::Cache<K, V>> cache;
    std::string api_key;
    std::string api_secret;
    std::string api_passphrase;
    std::optional<std::string> client_name;
    entities::Environment environment = entities::Environment::Mainnet;
    // KuCoin's key version; empty: the venue's default.
    std::string api_key_version;
};

template <typename K, typename V>
std::string debug_string(const RestConfigCachedWithAPI<K, V>& config) {
    return fmt::format("RestConfigCachedWithAPI {{ recv_window: {}, cache: Cache, api_key: \"***\", api_secret: \"***\", "
                       "client_name: {}, environment: {} }}",
                       utils::debug_text(config.recv_window),
                       utils::debug_text(config.client_name), entities::debug_string(config.environment));
}

template <typename K, typename V>
std::string debug_string(const RestConfigCachedWithAPIPassphrase<K, V>& config) {
    return fmt::format("RestConfigCachedWithAPIPassphrase {{ recv_window: {}, cache: Cache, api_key: \"***\", "
                       "api_secret: \"***\", api_passphrase: \"***\", client_name: {}, environment: {} }}",
                       utils::debug_text(config.recv_window),
                       utils::debug_text(config.client_name), entities::debug_string(config.environment));
}

} // namespace vx_core::domain::exchanges::config
