#pragma once

// What every Bybit stream client shares: its construction (name, address,
// connection, then the market's symbols through the market's REST client)
// and the reading of frames into the records of models/ws_*.hpp.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "bybit/common/api.hpp"
#include "kit/stream/frame_topic.hpp"
#include "kit/stream/stream_client.hpp"
#include "kit/stream/venue_client.hpp"
#include "vx_core/client/ws/exchange_client.hpp"
#include "vx_core/domain/exchanges/common/websocket_error.hpp"
#include "vx_core/domain/exchanges/config/rest_config.hpp"
#include "vx_core/domain/exchanges/config/ws_config.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/sync/mpsc.hpp"

namespace vx_exchanges::bybit::ws {

namespace ent = vx_core::domain::exchanges::entities;
using vx_core::domain::exchanges::SymbolInfoMap;
using vx_core::domain::exchanges::common::WebsocketError;

// Bybit names a frame's topic in its "topic" member.
inline std::optional<std::string_view> frame_topic(std::string_view text) {
    return kit::stream::string_member(text, "topic");
}

using kit::stream::read_frame;
// What a venue stream operation yields.
using kit::stream::Stream;

using kit::stream::Connected;

// The steps of every Bybit stream client's construction: the name (given or
// `default_name`), the address ("wss://" + `address`; an environment without
// one refused before anything connects), the connection, then the market's
// REST client for the symbols (from the shared cache, or downloaded into it)
// which is dropped afterwards.
template <typename MB, typename RestClient, typename K, typename V, typename MakeBuilder>
boost::asio::awaitable<std::expected<Connected<MB>, WebsocketError>> connect_at(
    std::string default_name, std::expected<std::string, vx_core::utils::Error> address,
    vx_core::domain::exchanges::config::WebsocketConfigCached<K, V> config, std::string api_key,
    std::string api_secret, MakeBuilder make_builder) {
    using vx_core::client::ws::exchange_client::ExchangeClient;
    Connected<MB> out;
    out.client_id = config.client_name ? *config.client_name : std::move(default_name);
    if (!address)
        co_return std::unexpected(WebsocketError(std::move(address.error())));
    out.endpoint = "wss://" + *address;

    auto client = co_await ExchangeClient<MB>::create(config.subscription, config.heartbeat, config.reconnect,
                                                      make_builder(out.endpoint), out.client_id);
    if (!client)
        co_return std::unexpected(WebsocketError::websocket_client(std::move(client.error())));
    out.stream = kit::stream::StreamClient<MB>::wrap(std::move(*client));

    vx_core::domain::exchanges::config::RestConfigCachedWithAPI<K, V> rest_config;
    rest_config.cache = std::move(config.cache);
    rest_config.api_key = std::move(api_key);
    rest_config.api_secret = std::move(api_secret);
    rest_config.environment = config.environment;
    auto rest = co_await RestClient::create(std::move(rest_config));
    if (!rest)
        co_return std::unexpected(WebsocketError(std::move(rest.error())));
    auto symbols = co_await (*rest)->get_symbol_info(std::nullopt, std::nullopt);
    if (!symbols)
        co_return std::unexpected(WebsocketError(std::move(symbols.error())));
    out.symbols = std::move(*symbols);
    co_return out;
}

// Bybit's own streams: named "bybit-<family>-websocket-<kind>", on Bybit's
// host of the environment (Demo refused).
template <typename MB, typename RestClient, typename K, typename V, typename MakeBuilder>
boost::asio::awaitable<std::expected<Connected<MB>, WebsocketError>> connect(
    API api, Mode mode, vx_core::domain::exchanges::config::WebsocketConfigCached<K, V> config, std::string api_key,
    std::string api_secret, MakeBuilder make_builder) {
    std::expected<std::string, vx_core::utils::Error> address;
    if (auto host = base_url(api, config.environment, mode))
        address = std::string(*host);
    else
        address = std::unexpected(std::move(host.error()));
    return connect_at<MB, RestClient>(get_api_name(api, mode), std::move(address), std::move(config),
                                      std::move(api_key), std::move(api_secret), std::move(make_builder));
}

} // namespace vx_exchanges::bybit::ws
