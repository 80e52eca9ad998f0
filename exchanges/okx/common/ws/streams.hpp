#pragma once

// What every OKX stream client shares: the steps of its construction (name,
// address, connection, then the market's instruments through the market's
// REST client, which is dropped afterwards) and the routing of frames by
// the topic their "arg" names.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "kit/stream/stream_client.hpp"
#include "kit/stream/venue_client.hpp"
#include "okx/common/api.hpp"
#include "okx/common/rest.hpp"
#include "vx_core/client/ws/exchange_client.hpp"
#include "vx_core/domain/exchanges/common/websocket_error.hpp"
#include "vx_core/domain/exchanges/config/ws_config.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/sync/mpsc.hpp"

namespace vx_exchanges::okx::ws {

namespace ent = vx_core::domain::exchanges::entities;
using vx_core::domain::exchanges::SymbolInfoMap;
using vx_core::domain::exchanges::common::WebsocketError;

// What a venue stream operation yields.
using kit::stream::Stream;

using StreamSettings = vx_core::domain::exchanges::config::WebsocketConfigCached<std::string, std::string>;

// The name (given, else "okx-<market>-websocket-<kind>") and the address
// ("wss://" + host, port and path; Testnet refused before anything connects).
inline std::expected<std::pair<std::string, std::string>, WebsocketError> name_and_address(
    API api, Mode mode, const StreamSettings& settings) {
    auto host = base_url(api, settings.environment, mode);
    if (!host)
        return std::unexpected(WebsocketError(std::move(host.error())));
    return std::pair{settings.client_name ? *settings.client_name : get_api_name(api, mode),
                     "wss://" + std::string(*host)};
}

// Connects with the settings and wraps the connection for the streams.
template <typename MB>
boost::asio::awaitable<std::expected<std::shared_ptr<kit::stream::StreamClient<MB>>, WebsocketError>> open_link(
    const StreamSettings& settings, MB builder, std::string name) {
    using vx_core::client::ws::exchange_client::ExchangeClient;
    auto client = co_await ExchangeClient<MB>::create(settings.subscription, settings.heartbeat, settings.reconnect,
                                                      std::move(builder), std::move(name));
    if (!client)
        co_return std::unexpected(WebsocketError::websocket_client(std::move(client.error())));
    co_return kit::stream::StreamClient<MB>::wrap(std::move(*client));
}

// The market's instruments through its REST client (shared cache first),
// keyed by OKX's instrument id.
template <typename RestClient>
boost::asio::awaitable<std::expected<SymbolInfoMap, WebsocketError>> load_symbols(const StreamSettings& settings,
                                                                                  std::string api_key,
                                                                                  std::string api_secret,
                                                                                  std::string passphrase) {
    okx::rest::RestConfig config;
    config.cache = settings.cache;
    config.api_key = std::move(api_key);
    config.api_secret = std::move(api_secret);
    config.api_passphrase = std::move(passphrase);
    config.environment = settings.environment;
    auto rest = co_await RestClient::create(std::move(config));
    if (!rest)
        co_return std::unexpected(WebsocketError(std::move(rest.error())));
    co_return (*rest)->unified_symbols();
}

} // namespace vx_exchanges::okx::ws
