#include "client/client.hpp"

#include <utility>

#include "binance/inverse/rest/client.hpp"
#include "binance/linear/rest/client.hpp"
#include "binance/option/rest/client.hpp"
#include "binance/spot/rest/client.hpp"
#include "binance/spotmargin/rest/client.hpp"
#include "bybit/copy_trade/rest/client.hpp"
#include "bybit/inverse/rest/client.hpp"
#include "bybit/linear/rest/client.hpp"
#include "bybit/option/rest/client.hpp"
#include "bybit/spot/rest/client.hpp"
#include "bybit/spotmargin/rest/client.hpp"
#include "gateio/inverse/rest/client.hpp"
#include "gateio/linear/rest/client.hpp"
#include "gateio/option/rest/client.hpp"
#include "gateio/spot/rest/client.hpp"
#include "gateio/spotmargin/rest/client.hpp"
#include "kucoin/inverse/rest/client.hpp"
#include "kucoin/linear/rest/client.hpp"
#include "kucoin/spot/rest/client.hpp"
#include "kucoin/spotmargin/rest/client.hpp"
#include "okx/inverse/rest/client.hpp"
#include "okx/linear/rest/client.hpp"
#include "okx/option/rest/client.hpp"
#include "okx/spot/rest/client.hpp"
#include "okx/spotmargin/rest/client.hpp"
#include "paradigm/future_spread_dashboard/rest/client.hpp"
#include "vx_core/domain/exchanges/config/rest_config.hpp"
#include "zoomex/inverse/rest/client.hpp"
#include "zoomex/linear/rest/client.hpp"

namespace vx_exchanges::client {

namespace {

namespace ent = vx_core::domain::exchanges::entities;
using Config = vx_core::domain::exchanges::config::RestConfigCachedWithAPI<std::string, std::string>;
using Result = std::expected<Client::Boxed, vx_core::utils::Error>;

// The plain configuration: no receive window and no client name, so every
// connector runs with its own defaults.
Config plain_config(const ent::ApiCredentials& credentials, vx_core::cache::SharedCache cache) {
    Config config;
    config.cache = std::move(cache);
    config.api_key = credentials.api_key;
    config.api_secret = credentials.api_secret;
    config.environment = credentials.environment;
    return config;
}

using PassphraseConfig =
    vx_core::domain::exchanges::config::RestConfigCachedWithAPIPassphrase<std::string, std::string>;

PassphraseConfig passphrase_config(const ent::ApiCredentialsWithPassphrase& credentials,
                                   vx_core::cache::SharedCache cache) {
    PassphraseConfig config;
    config.cache = std::move(cache);
    config.api_key = credentials.api_key;
    config.api_secret = credentials.api_secret;
    config.api_passphrase = credentials.api_passphrase;
    config.api_key_version = credentials.api_key_version;
    config.environment = credentials.environment;
    return config;
}

template <typename C, typename Config>
boost::asio::awaitable<Result> build(Config config) {
    auto client = co_await C::create(std::move(config));
    if (!client)
        co_return std::unexpected(std::move(client.error()));
    co_return Client::Boxed(std::move(*client));
}

} // namespace

bool Client::serves(ent::Exchange exchange) noexcept {
    switch (exchange) {
    case ent::Exchange::BinanceSpot:
    case ent::Exchange::BinanceSpotMargin:
    case ent::Exchange::BinanceLinear:
    case ent::Exchange::BinanceInverse:
    case ent::Exchange::BinanceOption:
    case ent::Exchange::BybitLinear:
    case ent::Exchange::BybitInverse:
    case ent::Exchange::BybitCopyTrade:
    case ent::Exchange::BybitSpot:
    case ent::Exchange::BybitSpotMargin:
    case ent::Exchange::BybitOption:
    case ent::Exchange::ZoomexLinear:
    case ent::Exchange::ZoomexInverse:
    case ent::Exchange::GateIoSpot:
    case ent::Exchange::GateIoSpotMargin:
    case ent::Exchange::GateIoLinear:
    case ent::Exchange::GateIoInverse:
    case ent::Exchange::GateIoOption:
    case ent::Exchange::OkxSpot:
    case ent::Exchange::OkxSpotMargin:
    case ent::Exchange::OkxLinear:
    case ent::Exchange::OkxInverse:
    case ent::Exchange::OkxOption:
    case ent::Exchange::KucoinSpot:
    case ent::Exchange::KucoinSpotMargin:
    case ent::Exchange::KucoinLinear:
    case ent::Exchange::KucoinInverse:
    case ent::Exchange::ParadigmFutureSpreadDashboard: return true;
    default: return false;
    }
}

boost::asio::awaitable<Result> Client::unified_rest_client(ent::ExchangeCredentials credentials,
                                                           vx_core::cache::SharedCache cache) {
    const ent::ApiCredentials* plain = credentials.api_credentials();
    const ent::ApiCredentialsWithPassphrase* with_passphrase = credentials.api_credentials_with_passphrase();
    switch (credentials.exchange()) {
    case ent::Exchange::BinanceSpot:
        co_return co_await build<binance::spot::rest::client::Client>(plain_config(*plain, std::move(cache)));
    case ent::Exchange::BinanceSpotMargin:
        co_return co_await build<binance::spotmargin::rest::client::Client>(plain_config(*plain, std::move(cache)));
    case ent::Exchange::BinanceLinear:
        co_return co_await build<binance::linear::rest::client::Client>(plain_config(*plain, std::move(cache)));
    case ent::Exchange::BinanceInverse:
        co_return co_await build<binance::inverse::rest::client::Client>(plain_config(*plain, std::move(cache)));
    case ent::Exchange::BinanceOption:
        co_return co_await build<binance::option::rest::client::Client>(plain_config(*plain, std::move(cache)));
    case ent::Exchange::BybitLinear:
        co_return co_await build<bybit::linear::rest::client::Client>(plain_config(*plain, std::move(cache)));
    case ent::Exchange::BybitInverse:
        co_return co_await build<bybit::inverse::rest::client::Client>(plain_config(*plain, std::move(cache)));
    case ent::Exchange::BybitCopyTrade:
        co_return co_await build<bybit::copy_trade::rest::client::Client>(plain_config(*plain, std::move(cache)));
    case ent::Exchange::BybitSpot:
        co_return co_await build<bybit::spot::rest::client::Client>(plain_config(*plain, std::move(cache)));
    case ent::Exchange::BybitSpotMargin:
        co_return co_await build<bybit::spotmargin::rest::client::Client>(plain_config(*plain, std::move(cache)));
    case ent::Exchange::BybitOption:
        co_return co_await build<bybit::option::rest::client::Client>(plain_config(*plain, std::move(cache)));
    case ent::Exchange::ZoomexLinear:
        co_return co_await build<zoomex::linear::rest::client::Client>(plain_config(*plain, std::move(cache)));
    case ent::Exchange::ZoomexInverse:
        co_return co_await build<zoomex::inverse::rest::client::Client>(plain_config(*plain, std::move(cache)));
    case ent::Exchange::GateIoSpot:
        co_return co_await build<gateio::spot::rest::client::Client>(plain_config(*plain, std::move(cache)));
    case ent::Exchange::GateIoSpotMargin:
        co_return co_await build<gateio::spotmargin::rest::client::Client>(plain_config(*plain, std::move(cache)));
    case ent::Exchange::GateIoLinear:
        co_return co_await build<gateio::linear::rest::client::Client>(plain_config(*plain, std::move(cache)));
    case ent::Exchange::GateIoInverse:
        co_return co_await build<gateio::inverse::rest::client::Client>(plain_config(*plain, std::move(cache)));
    case ent::Exchange::GateIoOption:
        co_return co_await build<gateio::option::rest::client::Client>(plain_config(*plain, std::move(cache)));
    case ent::Exchange::OkxSpot:
        co_return co_await build<okx::spot::rest::client::Client>(passphrase_config(*with_passphrase, std::move(cache)));
    case ent::Exchange::OkxSpotMargin:
        co_return co_await build<okx::spotmargin::rest::client::Client>(
            passphrase_config(*with_passphrase, std::move(cache)));
    case ent::Exchange::OkxLinear:
        co_return co_await build<okx::linear::rest::client::Client>(
            passphrase_config(*with_passphrase, std::move(cache)));
    case ent::Exchange::OkxInverse:
        co_return co_await build<okx::inverse::rest::client::Client>(
            passphrase_config(*with_passphrase, std::move(cache)));
    case ent::Exchange::OkxOption:
        co_return co_await build<okx::option::rest::client::Client>(
            passphrase_config(*with_passphrase, std::move(cache)));
    case ent::Exchange::ParadigmFutureSpreadDashboard:
        co_return co_await build<paradigm::future_spread_dashboard::rest::client::Client>(
            plain_config(*plain, std::move(cache)));
    case ent::Exchange::KucoinSpot:
        co_return co_await build<kucoin::spot::rest::client::Client>(
            passphrase_config(*with_passphrase, std::move(cache)));
    case ent::Exchange::KucoinSpotMargin:
        co_return co_await build<kucoin::spotmargin::rest::client::Client>(
            passphrase_config(*with_passphrase, std::move(cache)));
    case ent::Exchange::KucoinLinear:
        co_return co_await build<kucoin::linear::rest::client::Client>(
            passphrase_config(*with_passphrase, std::move(cache)));
    case ent::Exchange::KucoinInverse:
        co_return co_await build<kucoin::inverse::rest::client::Client>(
            passphrase_config(*with_passphrase, std::move(cache)));
    }
    co_return std::unexpected(vx_core::utils::Error(std::string(kNoSupportYet)));
}

} // namespace vx_exchanges::client
