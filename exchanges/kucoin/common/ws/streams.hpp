#pragma once

// What every KuCoin stream client shares: its construction (name, a first
// token and address, the connection, then the market's symbols through the
// market's REST client) and the reading of frames into the records of
// models.hpp. The WebSocket client asks the builder for a fresh token on
// every connection; the first address is kept, its token masked, for
// base_url and the debug text.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "kit/stream/frame_topic.hpp"
#include "kit/stream/stream_client.hpp"
#include "kit/stream/venue_client.hpp"
#include "kucoin/common/rest.hpp"
#include "kucoin/common/ws/message_builder.hpp"
#include "vx_core/client/ws/exchange_client.hpp"
#include "vx_core/domain/exchanges/common/websocket_error.hpp"
#include "vx_core/domain/exchanges/config/ws_config.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/sync/mpsc.hpp"

namespace vx_exchanges::kucoin::ws {

namespace ent = vx_core::domain::exchanges::entities;
using vx_core::domain::exchanges::SymbolInfoMap;
using vx_core::domain::exchanges::common::WebsocketError;
using StreamClient = kit::stream::StreamClient<MessageBuilderKucoin>;

// KuCoin names a push's topic in its "topic" member.
inline std::optional<std::string_view> frame_topic(std::string_view text) {
    return kit::stream::string_member(text, "topic");
}

using kit::stream::read_frame;

using kit::stream::Stream;

// The credentials of a private stream; empty for the public ones.
struct Credentials {
    std::string api_key;
    std::string api_secret;
    std::string api_passphrase;
    std::string api_key_version;
};

// The endpoint is the first address, its token masked; the REST client is
// kept where the market reads over REST.
template <typename RestClient>
using Connected = kit::stream::ConnectedWithRest<MessageBuilderKucoin, RestClient>;

// Name (configured, else "kucoin-<family>-websocket-<kind>"), a first token,
// the connection (which fetches its own token on every attempt), then the
// market's REST client for the symbols (shared cache first). A failed token
// request ends construction with its text, the token never in it.
template <typename RestClient, typename K, typename V>
boost::asio::awaitable<std::expected<Connected<RestClient>, WebsocketError>> connect(
    API api, Mode kind, vx_core::domain::exchanges::config::WebsocketConfigCached<K, V> config,
    Credentials credentials) {
    using vx_core::client::ws::exchange_client::ExchangeClient;
    Connected<RestClient> out;
    out.client_id = config.client_name ? *config.client_name : get_api_name(api, kind);
    if (auto version = headers_builder::key_version(credentials.api_key_version); !version)
        co_return std::unexpected(WebsocketError(std::move(version.error())));
    MessageBuilderKucoin builder(credentials.api_key, credentials.api_secret, credentials.api_passphrase, api,
                                 config.environment, kind, credentials.api_key_version);
    auto first = co_await builder.build_endpoint();
    if (!first)
        co_return std::unexpected(WebsocketError(std::move(first.error())));
    out.endpoint = mask_token(*first);

    auto client = co_await ExchangeClient<MessageBuilderKucoin>::create(config.subscription, config.heartbeat,
                                                                        config.reconnect, builder, out.client_id);
    if (!client)
        co_return std::unexpected(WebsocketError::websocket_client(std::move(client.error())));
    out.stream = StreamClient::wrap(std::move(*client));

    rest::RestConfig rest_config;
    rest_config.cache = std::move(config.cache);
    rest_config.api_key = std::move(credentials.api_key);
    rest_config.api_secret = std::move(credentials.api_secret);
    rest_config.api_passphrase = std::move(credentials.api_passphrase);
    rest_config.api_key_version = std::move(credentials.api_key_version);
    rest_config.environment = config.environment;
    auto rest = co_await RestClient::create(std::move(rest_config));
    if (!rest)
        co_return std::unexpected(WebsocketError(std::move(rest.error())));
    auto symbols = co_await (*rest)->get_symbol_info(std::nullopt, std::nullopt);
    if (!symbols)
        co_return std::unexpected(WebsocketError(std::move(symbols.error())));
    out.symbols = std::move(*symbols);
    out.rest = std::shared_ptr<RestClient>(std::move(*rest));
    co_return out;
}

} // namespace vx_exchanges::kucoin::ws
