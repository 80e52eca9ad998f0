#include "paradigm/future_spread_dashboard/ws/streams.hpp"

#include "vx_core/client/ws/exchange_client.hpp"

namespace vx_exchanges::paradigm::future_spread_dashboard::ws {

boost::asio::awaitable<std::expected<Connection, WebsocketError>> connect(const StreamConfig& config, Mode kind) {
    using vx_core::client::ws::exchange_client::ExchangeClient;
    Connection out;
    out.client_id = config.client_name ? *config.client_name : get_api_name(API::FutureSpreadDashboard, kind);
    auto host = base_url(API::FutureSpreadDashboard, config.environment, kind);
    if (!host)
        co_return std::unexpected(WebsocketError(std::move(host.error())));
    const std::string address = stream_address(*host, config.api_key);
    out.endpoint = shown_address(address);
    MessageBuilderFutureSpreadDashboard builder(address);
    auto client = co_await ExchangeClient<MessageBuilderFutureSpreadDashboard>::create(
        config.subscription, config.heartbeat, config.reconnect, std::move(builder), out.client_id);
    if (!client)
        co_return std::unexpected(WebsocketError::websocket_client(std::move(client.error())));
    out.stream = StreamClient::wrap(std::move(*client));
    co_return out;
}

} // namespace vx_exchanges::paradigm::future_spread_dashboard::ws
