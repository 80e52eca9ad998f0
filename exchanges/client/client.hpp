#pragma once

// The REST client factory: one set of credentials and the shared
// symbol-info cache in, the REST connector of the credentials' exchange
// market out, behind the unified interface. The one place where a REST
// connector type is chosen; every caller holds only UnifiedRestClient.

#include <expected>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "vx_core/cache/cache.hpp"
#include "vx_core/client/ws/models.hpp"
#include "vx_core/domain/exchanges/common/websocket_error.hpp"
#include "vx_core/domain/exchanges/listener/unified_listeners.hpp"
#include "vx_core/domain/exchanges/market_data/unified_market_data.hpp"
#include "vx_core/domain/exchanges/entities/exchange_credentials.hpp"
#include "vx_core/domain/exchanges/rest_caller/unified_rest_client.hpp"
#include "vx_core/sync/watch.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::client {

// The refusal of a market whose connector does not exist yet.
inline constexpr std::string_view kNoSupportYet = "This exchange is has no support yet";
// The position-listener factory's refusal of spot and spot-margin markets.
inline constexpr std::string_view kSpotHasNoPositions = "Spot market does not support position listener";

class Client {
public:
    using Boxed = std::unique_ptr<vx_core::domain::exchanges::rest_caller::UnifiedRestClient>;

    // Lazy: calling it only captures the two arguments; the connector is
    // built when the result is awaited. The connector's construction error
    // comes back unchanged. The factory gives the connector its own
    // reference to the cache and keeps none after it completes.
    static boost::asio::awaitable<std::expected<Boxed, vx_core::utils::Error>> unified_rest_client(
        vx_core::domain::exchanges::entities::ExchangeCredentials credentials, vx_core::cache::SharedCache cache);

    // Whether unified_rest_client builds a connector for the market today.
    static bool serves(vx_core::domain::exchanges::entities::Exchange exchange) noexcept;

    // --- streams ---------------------------------------------------------------
    // The four stream factories take the same arguments; they are lazy like
    // the REST factory, give the connector its own reference to the cache,
    // and pass a connector's WebsocketError on unchanged. A market without a
    // connector is refused with Unknown around kNoSupportYet (the position
    // factory refuses spot markets with kSpotHasNoPositions), before anything
    // connects.
    using MarketDataBox = std::unique_ptr<vx_core::domain::exchanges::market_data::UnifiedMarketData>;
    using OrderListenerBox = std::unique_ptr<vx_core::domain::exchanges::listener::UnifiedOrderListener>;
    using PositionListenerBox = std::unique_ptr<vx_core::domain::exchanges::listener::UnifiedPositionListener>;
    using WalletListenerBox = std::unique_ptr<vx_core::domain::exchanges::listener::UnifiedWalletListener>;
    template <typename T>
    using StreamResult = std::expected<T, vx_core::domain::exchanges::common::WebsocketError>;

    // The public market-data connector; the credentials' key and secret are
    // not used.
    static boost::asio::awaitable<StreamResult<MarketDataBox>> unified_market_data(
        vx_core::domain::exchanges::entities::ExchangeCredentials credentials, std::optional<std::string> client_name,
        vx_core::client::ws::models::SubscriptionOptions subscription,
        vx_core::client::ws::models::ReconnectOptions reconnect,
        std::optional<vx_core::client::ws::models::HeartbeatOptions> heartbeat, vx_core::cache::SharedCache cache);
    static boost::asio::awaitable<StreamResult<OrderListenerBox>> unified_order_listener(
        vx_core::domain::exchanges::entities::ExchangeCredentials credentials, std::optional<std::string> client_name,
        vx_core::client::ws::models::SubscriptionOptions subscription,
        vx_core::client::ws::models::ReconnectOptions reconnect,
        std::optional<vx_core::client::ws::models::HeartbeatOptions> heartbeat, vx_core::cache::SharedCache cache);
    static boost::asio::awaitable<StreamResult<PositionListenerBox>> unified_position_listener(
        vx_core::domain::exchanges::entities::ExchangeCredentials credentials, std::optional<std::string> client_name,
        vx_core::client::ws::models::SubscriptionOptions subscription,
        vx_core::client::ws::models::ReconnectOptions reconnect,
        std::optional<vx_core::client::ws::models::HeartbeatOptions> heartbeat, vx_core::cache::SharedCache cache);
    static boost::asio::awaitable<StreamResult<WalletListenerBox>> unified_wallet_listener(
        vx_core::domain::exchanges::entities::ExchangeCredentials credentials, std::optional<std::string> client_name,
        vx_core::client::ws::models::SubscriptionOptions subscription,
        vx_core::client::ws::models::ReconnectOptions reconnect,
        std::optional<vx_core::client::ws::models::HeartbeatOptions> heartbeat, vx_core::cache::SharedCache cache);

    // One private connection of the account for every listener kind its
    // market has: the order listener, and the position and wallet listeners
    // where the market has those streams (else empty, with the refusal the
    // single factory would give). Same arguments and refusals as the order
    // listener factory.
    struct PrivateListeners {
        using element_type = vx_core::domain::exchanges::listener::UnifiedOrderListener;
        std::shared_ptr<vx_core::domain::exchanges::listener::UnifiedOrderListener> orders;
        std::shared_ptr<vx_core::domain::exchanges::listener::UnifiedPositionListener> positions;
        std::shared_ptr<vx_core::domain::exchanges::listener::UnifiedWalletListener> wallet;
        std::optional<vx_core::domain::exchanges::common::WebsocketError> no_positions;
        std::optional<vx_core::domain::exchanges::common::WebsocketError> no_wallet;
        // The connection's completed sessions (1, then one more after every
        // reconnection once its login and subscriptions are through), where
        // the market's client tells them; of a client that follows the
        // account's orders on two connections (OKX's private and business
        // streams), a reconnection of either counts.
        std::optional<vx_core::sync::watch::Receiver<std::uint64_t>> sessions;
    };
    static boost::asio::awaitable<StreamResult<PrivateListeners>> unified_private_listeners(
        vx_core::domain::exchanges::entities::ExchangeCredentials credentials, std::optional<std::string> client_name,
        vx_core::client::ws::models::SubscriptionOptions subscription,
        vx_core::client::ws::models::ReconnectOptions reconnect,
        std::optional<vx_core::client::ws::models::HeartbeatOptions> heartbeat, vx_core::cache::SharedCache cache);

    // Whether each stream factory builds a connector for the market today.
    enum class Stream : std::uint8_t { MarketData, OrderListener, PositionListener, WalletListener };
    static bool serves(Stream stream, vx_core::domain::exchanges::entities::Exchange exchange) noexcept;
};

} // namespace vx_exchanges::client
