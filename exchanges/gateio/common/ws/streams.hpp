#pragma once

// What every Gate.io stream client shares: its construction (name, address,
// connection, then the market's REST client for the symbols) and the
// reading of frames into the records of models.hpp, routed by channel and
// instrument.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "gateio/common/api.hpp"
#include "gateio/common/ws/message_builder.hpp"
#include "gateio/common/ws/models.hpp"
#include "kit/stream/frame_topic.hpp"
#include "kit/stream/stream_client.hpp"
#include "kit/stream/venue_client.hpp"
#include "vx_core/client/ws/detail/client_core.hpp"
#include "vx_core/client/ws/detail/transport.hpp"
#include "vx_core/client/ws/exchange_client.hpp"
#include "vx_core/domain/exchanges/common/websocket_error.hpp"
#include "vx_core/domain/exchanges/config/rest_config.hpp"
#include "vx_core/domain/exchanges/config/ws_config.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/sync/mpsc.hpp"

namespace vx_exchanges::gateio::ws {

namespace ent = vx_core::domain::exchanges::entities;
using vx_core::domain::exchanges::SymbolInfoMap;
using vx_core::domain::exchanges::common::WebsocketError;

using kit::stream::read_frame;

// The topic of a public push: its channel and the instrument of its first
// record (Gate.io pushes one instrument per frame).
template <typename M>
std::optional<std::string> public_topic(const M& message) {
    using models::instrument; // and, by argument lookup, the records' own (options)
    using Data = std::remove_cvref_t<decltype(message.data)>;
    if constexpr (requires { message.data.front(); typename Data::value_type; }) {
        if (message.data.empty())
            return std::nullopt;
        return message.channel + "." + instrument(message.data.front());
    } else {
        return message.channel + "." + instrument(message.data);
    }
}

// The topic of a private push: its channel.
template <typename M>
std::optional<std::string> private_topic(const M& message) {
    return message.channel;
}

// What a venue stream operation yields.
template <typename T>
using Stream = std::expected<vx_core::sync::mpsc::Receiver<T>, WebsocketError>;

using Connected = kit::stream::Connected<MessageBuilderGateIo>;

// The steps of every Gate.io stream client's construction: the name (given
// or "gateio-<family>-websocket-<kind>"), the address ("wss://" + host +
// path; environments without one refused before anything connects), the
// connection, then the market's REST client for the symbols (from the
// shared cache, or downloaded into it). The REST client is handed back for
// the streams that keep asking it (funding rates, the polled wallet). The
// USDT-settled streams ask for decimal sizes (X-Gate-Size-Decimal: 1). With
// a log target, the address is logged there once ("Connecting to {}")
// before the first attempt.
template <typename RestClient, typename K, typename V, typename MakeBuilder>
boost::asio::awaitable<std::expected<std::pair<Connected, std::shared_ptr<RestClient>>, WebsocketError>> connect(
    API api, Mode mode, vx_core::domain::exchanges::config::WebsocketConfigCached<K, V> config, std::string api_key,
    std::string api_secret, MakeBuilder make_builder, std::string_view log_target = {}) {
    using vx_core::client::ws::exchange_client::ExchangeClient;
    Connected out;
    out.client_id = config.client_name ? *config.client_name : get_api_name(api, mode);
    auto address = base_url(api, config.environment, mode);
    if (!address)
        co_return std::unexpected(WebsocketError(std::move(address.error())));
    out.endpoint = "wss://" + std::string(*address);
    if (!log_target.empty())
        VX_INFO(log_target, "Connecting to {}", out.endpoint);

    // The USDT-settled streams ask for decimal sizes, as the REST client
    // does: without it Gate.io cuts fractions of a contract to whole ones.
    std::shared_ptr<vx_core::client::ws::detail::Connector> connector;
    if (api == API::LinearContract) {
        vx_core::client::ws::detail::ConnectionLimits limits;
        limits.upgrade_headers = {{"X-Gate-Size-Decimal", "1"}};
        connector = vx_core::client::ws::detail::make_tls_connector(std::move(limits));
    }
    vx_core::client::ws::detail::CoreSettings settings{out.client_id, config.subscription, config.heartbeat,
                                                       config.reconnect, std::move(connector)};
    auto client = co_await ExchangeClient<MessageBuilderGateIo>::create_with(std::move(settings),
                                                                             make_builder(out.endpoint));
    if (!client)
        co_return std::unexpected(WebsocketError::websocket_client(std::move(client.error())));
    out.stream = kit::stream::StreamClient<MessageBuilderGateIo>::wrap(std::move(*client));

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
    co_return std::make_pair(std::move(out), std::shared_ptr<RestClient>(std::move(*rest)));
}

} // namespace vx_exchanges::gateio::ws
