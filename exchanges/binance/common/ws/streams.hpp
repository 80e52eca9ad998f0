#pragma once

// What every Binance stream client shares: its construction (name, the
// market's REST client with the symbols, then the connection) and the
// reading of frames into the records of models.hpp.

#include <expected>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "binance/common/api.hpp"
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

namespace vx_exchanges::binance::ws {

namespace ent = vx_core::domain::exchanges::entities;
using vx_core::domain::exchanges::SymbolInfoMap;
using vx_core::domain::exchanges::common::WebsocketError;

// A combined payload names its stream in "stream"; a user-data event its
// kind in "e".
inline std::optional<std::string_view> stream_name(std::string_view text) {
    return kit::stream::string_member(text, "stream");
}
inline std::optional<std::string_view> event_kind(std::string_view text) {
    return kit::stream::string_member(text, "e");
}

using kit::stream::read_frame;

// A user-data event's own text: Binance's options documentation shows the
// account's events in the envelope of combined streams ({"stream": <listen
// key>, "data": event}) on some pages and bare on others; both read.
// https://developers.binance.com/docs/derivatives/options-trading/user-data-streams
inline std::string_view user_event_text(std::string_view text) {
    if (stream_name(text))
        if (auto data = kit::stream::object_member(text, "data"))
            return *data;
    return text;
}

// A listen-key stream's event read as R, bare or in its envelope.
template <typename R>
std::expected<R, std::string> read_user_frame(std::string_view text) {
    return read_frame<R>(user_event_text(text));
}

// A user-data event of the WebSocket API: {"subscriptionId": n, "event": {...}}.
// https://developers.binance.com/docs/binance-spot-api-docs/websocket-api/event-format
template <typename R>
struct WsApiEvent {
    std::optional<std::uint64_t> subscription_id;
    R event;
};

template <typename R>
constexpr auto json_record(vx_core::json::For<WsApiEvent<R>>) {
    namespace json = vx_core::json;
    return json::record("WsApiEvent", json::field("subscriptionId", &WsApiEvent<R>::subscription_id),
                        json::field("event", &WsApiEvent<R>::event));
}

// The event of a WebSocket API frame read as R, or the reader's error text.
template <typename R>
std::expected<R, std::string> read_event(std::string_view text) {
    auto wrapped = read_frame<WsApiEvent<R>>(text);
    if (!wrapped)
        return std::unexpected(std::move(wrapped.error()));
    return std::move(wrapped->event);
}
using kit::stream::Stream;

// The endpoint is shown without any listen key.
template <typename MB, typename RestClient>
using Connected = kit::stream::ConnectedWithRest<MB, RestClient>;

// The steps of every Binance stream client's construction: the name (given
// or "binance-<market>-websocket-<kind>"), the address (Demo refused before
// anything is asked; with ws_api the WebSocket API's), the market's REST
// client and its symbols (from the
// shared cache, or downloaded into it), then the connection.
template <typename MB, typename RestClient, typename K, typename V, typename MakeBuilder>
boost::asio::awaitable<std::expected<Connected<MB, RestClient>, WebsocketError>> connect(
    API api, Mode mode, vx_core::domain::exchanges::config::WebsocketConfigCached<K, V> config, std::string api_key,
    std::string api_secret, MakeBuilder make_builder, bool ws_api = false) {
    using vx_core::client::ws::exchange_client::ExchangeClient;
    Connected<MB, RestClient> out;
    out.client_id = config.client_name ? *config.client_name : get_api_name(api, mode);
    auto address = ws_api ? ws_api_url(config.environment)
                          : stream_url(api, config.environment,
                                       mode == Mode::WebsocketPrivate ? StreamRoute::Private : StreamRoute::Market);
    if (!address)
        co_return std::unexpected(WebsocketError(std::move(address.error())));
    out.endpoint = "wss://" + std::string(*address);

    vx_core::domain::exchanges::config::RestConfigCachedWithAPI<K, V> rest_config;
    rest_config.cache = std::move(config.cache);
    rest_config.api_key = std::move(api_key);
    rest_config.api_secret = std::move(api_secret);
    rest_config.environment = config.environment;
    auto rest = co_await RestClient::create(std::move(rest_config));
    if (!rest)
        co_return std::unexpected(WebsocketError(std::move(rest.error())));
    out.rest = std::shared_ptr<RestClient>(std::move(*rest));
    auto symbols = co_await out.rest->get_symbol_info(std::nullopt, std::nullopt);
    if (!symbols)
        co_return std::unexpected(WebsocketError(std::move(symbols.error())));
    out.symbols = std::move(*symbols);

    auto client = co_await ExchangeClient<MB>::create(config.subscription, config.heartbeat, config.reconnect,
                                                      make_builder(out.endpoint, out.rest), out.client_id);
    if (!client)
        co_return std::unexpected(WebsocketError::websocket_client(std::move(client.error())));
    out.stream = kit::stream::StreamClient<MB>::wrap(std::move(*client));
    co_return out;
}

} // namespace vx_exchanges::binance::ws
