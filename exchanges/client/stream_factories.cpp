#include <utility>

#include <type_traits>

#include "binance/inverse/ws/private/client.hpp"
#include "binance/inverse/ws/public/client.hpp"
#include "binance/linear/ws/private/client.hpp"
#include "binance/linear/ws/public/client.hpp"
#include "binance/option/ws/private/client.hpp"
#include "binance/option/ws/public/client.hpp"
#include "binance/spot/ws/private/client.hpp"
#include "binance/spot/ws/public/client.hpp"
#include "binance/spotmargin/ws/private/client.hpp"
#include "binance/spotmargin/ws/public/client.hpp"
#include "bybit/inverse/ws/private/client.hpp"
#include "bybit/inverse/ws/public/client.hpp"
#include "bybit/linear/ws/private/client.hpp"
#include "bybit/linear/ws/public/client.hpp"
#include "bybit/option/ws/private/client.hpp"
#include "bybit/option/ws/public/client.hpp"
#include "bybit/spot/ws/private/client.hpp"
#include "bybit/spot/ws/public/client.hpp"
#include "bybit/spotmargin/ws/private/client.hpp"
#include "bybit/spotmargin/ws/public/client.hpp"
#include "client/client.hpp"
#include "okx/inverse/ws/private/client.hpp"
#include "okx/inverse/ws/public/client.hpp"
#include "okx/linear/ws/private/client.hpp"
#include "okx/linear/ws/public/client.hpp"
#include "okx/option/ws/private/client.hpp"
#include "okx/option/ws/public/client.hpp"
#include "okx/spot/ws/private/client.hpp"
#include "okx/spot/ws/public/client.hpp"
#include "okx/spotmargin/ws/private/client.hpp"
#include "okx/spotmargin/ws/public/client.hpp"
#include "gateio/inverse/ws/private/client.hpp"
#include "gateio/inverse/ws/public/client.hpp"
#include "gateio/linear/ws/private/client.hpp"
#include "gateio/linear/ws/public/client.hpp"
#include "gateio/option/ws/private/client.hpp"
#include "gateio/option/ws/public/client.hpp"
#include "gateio/spot/ws/private/client.hpp"
#include "gateio/spot/ws/public/client.hpp"
#include "gateio/spotmargin/ws/private/client.hpp"
#include "gateio/spotmargin/ws/public/client.hpp"
#include "kucoin/inverse/ws/private/client.hpp"
#include "kucoin/inverse/ws/public/client.hpp"
#include "kucoin/linear/ws/private/client.hpp"
#include "kucoin/linear/ws/public/client.hpp"
#include "kucoin/spot/ws/private/client.hpp"
#include "kucoin/spot/ws/public/client.hpp"
#include "kucoin/spotmargin/ws/private/client.hpp"
#include "kucoin/spotmargin/ws/public/client.hpp"
#include "paradigm/future_spread_dashboard/ws/private/client.hpp"
#include "paradigm/future_spread_dashboard/ws/public/client.hpp"
#include "zoomex/inverse/ws/private/client.hpp"
#include "zoomex/linear/ws/private/client.hpp"

// The stream factories: one table per factory, the rows of the connectors
// built, every other row refused with its fixed text until its connector
// exists.

namespace vx_exchanges::client {

namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace wsm = vx_core::client::ws::models;
namespace config = vx_core::domain::exchanges::config;
using vx_core::domain::exchanges::common::WebsocketError;

WebsocketError refusal(std::string_view text) { return WebsocketError(vx_core::utils::Error(std::string(text))); }

// The position factory refuses spot and spot-margin markets alike.
bool trades_spot(ent::Exchange exchange) noexcept {
    switch (exchange) {
    case ent::Exchange::BinanceSpotMargin:
    case ent::Exchange::BybitSpotMargin:
    case ent::Exchange::OkxSpotMargin:
    case ent::Exchange::GateIoSpotMargin:
    case ent::Exchange::KucoinSpotMargin: return true;
    default: return ent::is_spot(exchange);
    }
}

struct Settings {
    std::optional<std::string> client_name;
    wsm::SubscriptionOptions subscription;
    wsm::ReconnectOptions reconnect;
    std::optional<wsm::HeartbeatOptions> heartbeat;
    vx_core::cache::SharedCache cache;
};

template <typename Config>
void fill(Config& out, Settings settings, ent::Environment environment) {
    out.subscription = settings.subscription;
    out.heartbeat = settings.heartbeat;
    out.reconnect = std::move(settings.reconnect);
    out.cache = std::move(settings.cache);
    out.client_name = std::move(settings.client_name);
    out.environment = environment;
}

config::WebsocketConfigCachedWithAPI<std::string, std::string> private_config(const ent::ExchangeCredentials& credentials,
                                                                             Settings settings) {
    config::WebsocketConfigCachedWithAPI<std::string, std::string> out;
    fill(out, std::move(settings), credentials.environment());
    if (const auto* plain = credentials.api_credentials()) {
        out.api_key = plain->api_key;
        out.api_secret = plain->api_secret;
    }
    return out;
}

// OKX signs its logins with a passphrase as well.
config::WebsocketConfigCachedWithAPIPassphrase<std::string, std::string> okx_private_config(
    const ent::ExchangeCredentials& credentials, Settings settings) {
    config::WebsocketConfigCachedWithAPIPassphrase<std::string, std::string> out;
    fill(out, std::move(settings), credentials.environment());
    if (const auto* keys = credentials.api_credentials_with_passphrase()) {
        out.api_key = keys->api_key;
        out.api_secret = keys->api_secret;
        out.api_passphrase = keys->api_passphrase;
    }
    return out;
}

// A built client in the box asked for; the shared listeners hold one client
// under each listener kind it is.
template <typename Box, typename C>
Box boxed(std::unique_ptr<C> client, ent::Exchange exchange) {
    namespace lst = vx_core::domain::exchanges::listener;
    if constexpr (std::is_same_v<Box, Client::PrivateListeners>) {
        std::shared_ptr<C> shared(std::move(client));
        Client::PrivateListeners out;
        // A client of several connections counts their sessions itself.
        if constexpr (requires { shared->sessions(); })
            out.sessions.emplace(shared->sessions());
        else if constexpr (requires { shared->stream()->sessions(); })
            out.sessions.emplace(shared->stream()->sessions());
        out.orders = shared;
        if constexpr (std::is_convertible_v<C*, lst::UnifiedPositionListener*>) {
            if (trades_spot(exchange))
                out.no_positions = refusal(kSpotHasNoPositions);
            else
                out.positions = shared;
        } else {
            out.no_positions = refusal(trades_spot(exchange) ? kSpotHasNoPositions : kNoSupportYet);
        }
        if constexpr (std::is_convertible_v<C*, lst::UnifiedWalletListener*>)
            out.wallet = shared;
        else
            out.no_wallet = refusal(kNoSupportYet);
        return out;
    } else {
        (void)exchange;
        return Box(std::move(client));
    }
}

template <typename Box, typename C, typename Config>
boost::asio::awaitable<Client::StreamResult<Box>> build(Config config, ent::Exchange exchange = {}) {
    auto client = co_await C::create(std::move(config));
    if (!client)
        co_return std::unexpected(std::move(client.error()));
    co_return boxed<Box>(std::move(*client), exchange);
}

// A private client of the market, when it is the listener the box holds (a
// market without that stream is refused before anything connects).
template <typename Box, typename C>
boost::asio::awaitable<Client::StreamResult<Box>> build_listener(const ent::ExchangeCredentials& credentials,
                                                                 Settings settings) {
    if constexpr (std::is_convertible_v<C*, typename Box::element_type*>) {
        auto config = private_config(credentials, std::move(settings));
        auto built = co_await build<Box, C>(std::move(config), credentials.exchange());
        co_return built;
    } else {
        co_return std::unexpected(refusal(kNoSupportYet));
    }
}

template <typename Box, typename C>
boost::asio::awaitable<Client::StreamResult<Box>> build_okx_listener(const ent::ExchangeCredentials& credentials,
                                                                     Settings settings) {
    if constexpr (std::is_convertible_v<C*, typename Box::element_type*>) {
        auto config = okx_private_config(credentials, std::move(settings));
        auto built = co_await build<Box, C>(std::move(config), credentials.exchange());
        co_return built;
    } else {
        co_return std::unexpected(refusal(kNoSupportYet));
    }
}

// KuCoin's listeners sign their token requests with the passphrase too.
template <typename Box, typename C>
boost::asio::awaitable<Client::StreamResult<Box>> build_kucoin_listener(const ent::ExchangeCredentials& credentials,
                                                                        Settings settings) {
    if constexpr (std::is_convertible_v<C*, typename Box::element_type*>) {
        config::WebsocketConfigCachedWithAPIPassphrase<std::string, std::string> config;
        fill(config, std::move(settings), credentials.environment());
        if (const auto* keys = credentials.api_credentials_with_passphrase()) {
            config.api_key = keys->api_key;
            config.api_secret = keys->api_secret;
            config.api_passphrase = keys->api_passphrase;
            config.api_key_version = keys->api_key_version;
        }
        auto built = co_await build<Box, C>(std::move(config), credentials.exchange());
        co_return built;
    } else {
        co_return std::unexpected(refusal(kNoSupportYet));
    }
}

template <typename Box>
boost::asio::awaitable<Client::StreamResult<Box>> build_private(const ent::ExchangeCredentials& credentials,
                                                                Settings settings) {
    switch (credentials.exchange()) {
    case ent::Exchange::BybitLinear: {
        auto built = co_await build_listener<Box, bybit::linear::ws::private_::client::Client>(credentials,
                                                                                              std::move(settings));
        co_return built;
    }
    case ent::Exchange::BybitInverse: {
        auto built = co_await build_listener<Box, bybit::inverse::ws::private_::client::Client>(credentials,
                                                                                               std::move(settings));
        co_return built;
    }
    case ent::Exchange::BybitSpot: {
        auto built =
            co_await build_listener<Box, bybit::spot::ws::private_::client::Client>(credentials, std::move(settings));
        co_return built;
    }
    case ent::Exchange::BybitSpotMargin: {
        auto built = co_await build_listener<Box, bybit::spotmargin::ws::private_::client::Client>(
            credentials, std::move(settings));
        co_return built;
    }
    case ent::Exchange::BybitOption: {
        auto built =
            co_await build_listener<Box, bybit::option::ws::private_::client::Client>(credentials, std::move(settings));
        co_return built;
    }
    case ent::Exchange::OkxSpot: {
        auto built =
            co_await build_okx_listener<Box, okx::spot::ws::private_::client::Client>(credentials, std::move(settings));
        co_return built;
    }
    case ent::Exchange::OkxSpotMargin: {
        auto built = co_await build_okx_listener<Box, okx::spotmargin::ws::private_::client::Client>(
            credentials, std::move(settings));
        co_return built;
    }
    case ent::Exchange::OkxLinear: {
        auto built = co_await build_okx_listener<Box, okx::linear::ws::private_::client::Client>(credentials,
                                                                                                std::move(settings));
        co_return built;
    }
    case ent::Exchange::OkxInverse: {
        auto built = co_await build_okx_listener<Box, okx::inverse::ws::private_::client::Client>(credentials,
                                                                                                 std::move(settings));
        co_return built;
    }
    case ent::Exchange::OkxOption: {
        auto built = co_await build_okx_listener<Box, okx::option::ws::private_::client::Client>(credentials,
                                                                                                std::move(settings));
        co_return built;
    }
    case ent::Exchange::KucoinSpot: {
        auto built = co_await build_kucoin_listener<Box, kucoin::spot::ws::private_::client::Client>(
            credentials, std::move(settings));
        co_return built;
    }
    case ent::Exchange::KucoinSpotMargin: {
        auto built = co_await build_kucoin_listener<Box, kucoin::spotmargin::ws::private_::client::Client>(
            credentials, std::move(settings));
        co_return built;
    }
    case ent::Exchange::KucoinLinear: {
        auto built = co_await build_kucoin_listener<Box, kucoin::linear::ws::private_::client::Client>(
            credentials, std::move(settings));
        co_return built;
    }
    case ent::Exchange::KucoinInverse: {
        auto built = co_await build_kucoin_listener<Box, kucoin::inverse::ws::private_::client::Client>(
            credentials, std::move(settings));
        co_return built;
    }
    case ent::Exchange::ParadigmFutureSpreadDashboard: {
        auto built = co_await build_listener<Box, paradigm::future_spread_dashboard::ws::private_::client::Client>(
            credentials, std::move(settings));
        co_return built;
    }
    case ent::Exchange::GateIoSpot: {
        auto built =
            co_await build_listener<Box, gateio::spot::ws::private_::client::Client>(credentials, std::move(settings));
        co_return built;
    }
    case ent::Exchange::GateIoSpotMargin: {
        auto built = co_await build_listener<Box, gateio::spotmargin::ws::private_::client::Client>(
            credentials, std::move(settings));
        co_return built;
    }
    case ent::Exchange::GateIoLinear: {
        auto built =
            co_await build_listener<Box, gateio::linear::ws::private_::client::Client>(credentials, std::move(settings));
        co_return built;
    }
    case ent::Exchange::GateIoInverse: {
        auto built = co_await build_listener<Box, gateio::inverse::ws::private_::client::Client>(credentials,
                                                                                                std::move(settings));
        co_return built;
    }
    case ent::Exchange::GateIoOption: {
        auto built = co_await build_listener<Box, gateio::option::ws::private_::client::Client>(credentials,
                                                                                               std::move(settings));
        co_return built;
    }
    case ent::Exchange::BinanceSpot: {
        auto built =
            co_await build_listener<Box, binance::spot::ws::private_::client::Client>(credentials, std::move(settings));
        co_return built;
    }
    case ent::Exchange::ZoomexLinear: {
        auto built = co_await build_listener<Box, zoomex::linear::ws::private_::client::Client>(credentials,
                                                                                              std::move(settings));
        co_return built;
    }
    case ent::Exchange::ZoomexInverse: {
        auto built = co_await build_listener<Box, zoomex::inverse::ws::private_::client::Client>(credentials,
                                                                                               std::move(settings));
        co_return built;
    }
    case ent::Exchange::BinanceSpotMargin: {
        auto built = co_await build_listener<Box, binance::spotmargin::ws::private_::client::Client>(
            credentials, std::move(settings));
        co_return built;
    }
    case ent::Exchange::BinanceLinear: {
        auto built = co_await build_listener<Box, binance::linear::ws::private_::client::Client>(credentials,
                                                                                                std::move(settings));
        co_return built;
    }
    case ent::Exchange::BinanceInverse: {
        auto built = co_await build_listener<Box, binance::inverse::ws::private_::client::Client>(credentials,
                                                                                                 std::move(settings));
        co_return built;
    }
    case ent::Exchange::BinanceOption: {
        auto built = co_await build_listener<Box, binance::option::ws::private_::client::Client>(credentials,
                                                                                                std::move(settings));
        co_return built;
    }
    default: break;
    }
    co_return std::unexpected(refusal(kNoSupportYet));
}

template <typename C>
boost::asio::awaitable<Client::StreamResult<Client::MarketDataBox>> build_public(Settings settings,
                                                                                 ent::Environment environment) {
    config::WebsocketConfigCached<std::string, std::string> config;
    fill(config, std::move(settings), environment);
    auto built = co_await build<Client::MarketDataBox, C>(std::move(config));
    co_return built;
}

} // namespace

bool Client::serves(Stream stream, ent::Exchange exchange) noexcept {
    switch (exchange) {
    case ent::Exchange::BybitLinear:
    case ent::Exchange::BybitInverse:
    case ent::Exchange::BybitOption: return true;
    case ent::Exchange::BybitSpot: return stream != Stream::PositionListener;
    case ent::Exchange::BybitSpotMargin: return stream == Stream::MarketData || stream == Stream::OrderListener;
    case ent::Exchange::OkxSpot:
    case ent::Exchange::OkxSpotMargin: return stream == Stream::MarketData || stream == Stream::OrderListener;
    case ent::Exchange::OkxLinear:
    case ent::Exchange::OkxInverse:
    case ent::Exchange::OkxOption: return stream != Stream::WalletListener;
    case ent::Exchange::KucoinSpot: return stream != Stream::PositionListener;
    case ent::Exchange::KucoinSpotMargin: return stream == Stream::MarketData || stream == Stream::OrderListener;
    case ent::Exchange::KucoinLinear:
    case ent::Exchange::KucoinInverse: return stream != Stream::WalletListener;
    case ent::Exchange::ParadigmFutureSpreadDashboard: return stream != Stream::WalletListener;
    case ent::Exchange::GateIoSpot:
    case ent::Exchange::GateIoSpotMargin: return stream == Stream::MarketData || stream == Stream::OrderListener;
    case ent::Exchange::GateIoLinear: return true;
    case ent::Exchange::GateIoInverse: return stream != Stream::WalletListener;
    case ent::Exchange::BinanceSpot:
    case ent::Exchange::BinanceSpotMargin: return stream == Stream::MarketData || stream == Stream::OrderListener;
    case ent::Exchange::BinanceLinear:
    case ent::Exchange::BinanceInverse:
    case ent::Exchange::BinanceOption: return stream != Stream::WalletListener;
    case ent::Exchange::GateIoOption: return stream != Stream::WalletListener;
    // Zoomex's private channel only; its public streams are not built.
    case ent::Exchange::ZoomexLinear:
    case ent::Exchange::ZoomexInverse: return stream != Stream::MarketData;
    default: return false;
    }
}

boost::asio::awaitable<Client::StreamResult<Client::MarketDataBox>> Client::unified_market_data(
    ent::ExchangeCredentials credentials, std::optional<std::string> client_name, wsm::SubscriptionOptions subscription,
    wsm::ReconnectOptions reconnect, std::optional<wsm::HeartbeatOptions> heartbeat, vx_core::cache::SharedCache cache) {
    Settings settings{std::move(client_name), subscription, std::move(reconnect), heartbeat, std::move(cache)};
    switch (credentials.exchange()) {
    case ent::Exchange::BybitLinear: {
        auto built = co_await build_public<bybit::linear::ws::public_::client::Client>(std::move(settings),
                                                                                       credentials.environment());
        co_return built;
    }
    case ent::Exchange::BybitInverse: {
        auto built = co_await build_public<bybit::inverse::ws::public_::client::Client>(std::move(settings),
                                                                                        credentials.environment());
        co_return built;
    }
    case ent::Exchange::BybitSpot: {
        auto built = co_await build_public<bybit::spot::ws::public_::client::Client>(std::move(settings),
                                                                                     credentials.environment());
        co_return built;
    }
    case ent::Exchange::BybitSpotMargin: {
        auto built = co_await build_public<bybit::spotmargin::ws::public_::client::Client>(std::move(settings),
                                                                                           credentials.environment());
        co_return built;
    }
    case ent::Exchange::BybitOption: {
        auto built = co_await build_public<bybit::option::ws::public_::client::Client>(std::move(settings),
                                                                                       credentials.environment());
        co_return built;
    }
    case ent::Exchange::OkxSpot: {
        auto built = co_await build_public<okx::spot::ws::public_::client::Client>(std::move(settings),
                                                                                   credentials.environment());
        co_return built;
    }
    case ent::Exchange::OkxSpotMargin: {
        auto built = co_await build_public<okx::spotmargin::ws::public_::client::Client>(std::move(settings),
                                                                                         credentials.environment());
        co_return built;
    }
    case ent::Exchange::OkxLinear: {
        auto built = co_await build_public<okx::linear::ws::public_::client::Client>(std::move(settings),
                                                                                     credentials.environment());
        co_return built;
    }
    case ent::Exchange::OkxInverse: {
        auto built = co_await build_public<okx::inverse::ws::public_::client::Client>(std::move(settings),
                                                                                      credentials.environment());
        co_return built;
    }
    case ent::Exchange::OkxOption: {
        auto built = co_await build_public<okx::option::ws::public_::client::Client>(std::move(settings),
                                                                                     credentials.environment());
        co_return built;
    }
    case ent::Exchange::KucoinSpot: {
        auto built = co_await build_public<kucoin::spot::ws::public_::client::Client>(std::move(settings),
                                                                                      credentials.environment());
        co_return built;
    }
    case ent::Exchange::KucoinSpotMargin: {
        auto built = co_await build_public<kucoin::spotmargin::ws::public_::client::Client>(std::move(settings),
                                                                                            credentials.environment());
        co_return built;
    }
    case ent::Exchange::KucoinLinear: {
        auto built = co_await build_public<kucoin::linear::ws::public_::client::Client>(std::move(settings),
                                                                                        credentials.environment());
        co_return built;
    }
    case ent::Exchange::KucoinInverse: {
        auto built = co_await build_public<kucoin::inverse::ws::public_::client::Client>(std::move(settings),
                                                                                         credentials.environment());
        co_return built;
    }
    case ent::Exchange::ParadigmFutureSpreadDashboard: {
        // Paradigm's stream address carries the account's key.
        auto config = private_config(credentials, std::move(settings));
        auto built = co_await build<Client::MarketDataBox, paradigm::future_spread_dashboard::ws::public_::client::Client>(
            std::move(config));
        co_return built;
    }
    case ent::Exchange::GateIoSpot: {
        auto built = co_await build_public<gateio::spot::ws::public_::client::Client>(std::move(settings),
                                                                                      credentials.environment());
        co_return built;
    }
    case ent::Exchange::GateIoSpotMargin: {
        auto built = co_await build_public<gateio::spotmargin::ws::public_::client::Client>(std::move(settings),
                                                                                            credentials.environment());
        co_return built;
    }
    case ent::Exchange::GateIoLinear: {
        auto built = co_await build_public<gateio::linear::ws::public_::client::Client>(std::move(settings),
                                                                                        credentials.environment());
        co_return built;
    }
    case ent::Exchange::GateIoInverse: {
        auto built = co_await build_public<gateio::inverse::ws::public_::client::Client>(std::move(settings),
                                                                                         credentials.environment());
        co_return built;
    }
    case ent::Exchange::BinanceSpot: {
        auto built = co_await build_public<binance::spot::ws::public_::client::Client>(std::move(settings),
                                                                                       credentials.environment());
        co_return built;
    }
    case ent::Exchange::BinanceSpotMargin: {
        auto built = co_await build_public<binance::spotmargin::ws::public_::client::Client>(
            std::move(settings), credentials.environment());
        co_return built;
    }
    case ent::Exchange::BinanceLinear: {
        auto built = co_await build_public<binance::linear::ws::public_::client::Client>(std::move(settings),
                                                                                         credentials.environment());
        co_return built;
    }
    case ent::Exchange::BinanceInverse: {
        auto built = co_await build_public<binance::inverse::ws::public_::client::Client>(std::move(settings),
                                                                                          credentials.environment());
        co_return built;
    }
    case ent::Exchange::BinanceOption: {
        auto built = co_await build_public<binance::option::ws::public_::client::Client>(std::move(settings),
                                                                                         credentials.environment());
        co_return built;
    }
    case ent::Exchange::GateIoOption: {
        auto built = co_await build_public<gateio::option::ws::public_::client::Client>(std::move(settings),
                                                                                        credentials.environment());
        co_return built;
    }
    // Refused for good: no public stream connector of these markets
    // (Zoomex's own market data is not offered).
    case ent::Exchange::BybitCopyTrade:
    case ent::Exchange::ZoomexLinear:
    case ent::Exchange::ZoomexInverse:
    // Each connector's issue fills its row.
    default: break;
    }
    co_return std::unexpected(refusal(kNoSupportYet));
}

boost::asio::awaitable<Client::StreamResult<Client::OrderListenerBox>> Client::unified_order_listener(
    ent::ExchangeCredentials credentials, std::optional<std::string> client_name, wsm::SubscriptionOptions subscription,
    wsm::ReconnectOptions reconnect, std::optional<wsm::HeartbeatOptions> heartbeat, vx_core::cache::SharedCache cache) {
    // Named locals: g++ 12 mishandles temporaries inside co_await expressions.
    Settings settings{std::move(client_name), subscription, std::move(reconnect), heartbeat, std::move(cache)};
    auto built = co_await build_private<OrderListenerBox>(credentials, std::move(settings));
    co_return built;
}

boost::asio::awaitable<Client::StreamResult<Client::PositionListenerBox>> Client::unified_position_listener(
    ent::ExchangeCredentials credentials, std::optional<std::string> client_name, wsm::SubscriptionOptions subscription,
    wsm::ReconnectOptions reconnect, std::optional<wsm::HeartbeatOptions> heartbeat, vx_core::cache::SharedCache cache) {
    if (trades_spot(credentials.exchange()))
        co_return std::unexpected(refusal(kSpotHasNoPositions));
    // Named locals: g++ 12 mishandles temporaries inside co_await expressions.
    Settings settings{std::move(client_name), subscription, std::move(reconnect), heartbeat, std::move(cache)};
    auto built = co_await build_private<PositionListenerBox>(credentials, std::move(settings));
    co_return built;
}

boost::asio::awaitable<Client::StreamResult<Client::WalletListenerBox>> Client::unified_wallet_listener(
    ent::ExchangeCredentials credentials, std::optional<std::string> client_name, wsm::SubscriptionOptions subscription,
    wsm::ReconnectOptions reconnect, std::optional<wsm::HeartbeatOptions> heartbeat, vx_core::cache::SharedCache cache) {
    // Named locals: g++ 12 mishandles temporaries inside co_await expressions.
    Settings settings{std::move(client_name), subscription, std::move(reconnect), heartbeat, std::move(cache)};
    auto built = co_await build_private<WalletListenerBox>(credentials, std::move(settings));
    co_return built;
}

boost::asio::awaitable<Client::StreamResult<Client::PrivateListeners>> Client::unified_private_listeners(
    ent::ExchangeCredentials credentials, std::optional<std::string> client_name, wsm::SubscriptionOptions subscription,
    wsm::ReconnectOptions reconnect, std::optional<wsm::HeartbeatOptions> heartbeat, vx_core::cache::SharedCache cache) {
    // Named locals: g++ 12 mishandles temporaries inside co_await expressions.
    Settings settings{std::move(client_name), subscription, std::move(reconnect), heartbeat, std::move(cache)};
    auto built = co_await build_private<PrivateListeners>(credentials, std::move(settings));
    co_return built;
}

} // namespace vx_exchanges::client
