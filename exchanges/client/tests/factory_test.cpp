#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "binance/inverse/rest/client.hpp"
#include "binance/linear/rest/client.hpp"
#include "binance/option/rest/client.hpp"
#include "binance/option/ws/private/client.hpp"
#include "binance/option/ws/public/client.hpp"
#include "binance/spot/rest/client.hpp"
#include "binance/spotmargin/rest/client.hpp"
#include "bybit/copy_trade/rest/client.hpp"
#include "bybit/inverse/rest/client.hpp"
#include "bybit/linear/rest/client.hpp"
#include "bybit/option/rest/client.hpp"
#include "bybit/spot/rest/client.hpp"
#include "bybit/spotmargin/rest/client.hpp"
#include "client/client.hpp"
#include "gateio/inverse/rest/client.hpp"
#include "gateio/linear/rest/client.hpp"
#include "gateio/option/rest/client.hpp"
#include "gateio/spot/rest/client.hpp"
#include "gateio/spotmargin/rest/client.hpp"
#include "kit/testing/fake_exchange.hpp"
#include "kit/testing/run.hpp"
#include "kucoin/inverse/rest/client.hpp"
#include "kucoin/linear/rest/client.hpp"
#include "kucoin/spot/rest/client.hpp"
#include "kucoin/spotmargin/rest/client.hpp"
#include "kucoin/linear/ws/private/client.hpp"
#include "kucoin/spot/ws/private/client.hpp"
#include "kucoin/spot/ws/public/client.hpp"
#include "paradigm/future_spread_dashboard/ws/private/client.hpp"
#include "paradigm/future_spread_dashboard/ws/public/client.hpp"
#include "okx/inverse/rest/client.hpp"
#include "okx/linear/rest/client.hpp"
#include "okx/option/rest/client.hpp"
#include "okx/spot/rest/client.hpp"
#include "okx/spotmargin/rest/client.hpp"
#include "paradigm/future_spread_dashboard/rest/client.hpp"
#include "vx_core/cache/in_memory_cache.hpp"
#include "zoomex/inverse/rest/client.hpp"
#include "zoomex/linear/rest/client.hpp"

// The REST client factory over all 28 markets: the fake Bybit, Binance,
// Gate.io, OKX, KuCoin, Zoomex and Paradigm exchanges serve their rows.

namespace {

namespace ent = vx_core::domain::exchanges::entities;
using vx_exchanges::client::Client;
using vx_exchanges::kit::testing::FakeExchange;
using vx_exchanges::kit::testing::run;

FakeExchange& fake_bybit() {
    static FakeExchange fake("bybit");
    return fake;
}

FakeExchange& fake_binance() {
    static FakeExchange fake("binance");
    return fake;
}

FakeExchange& fake_gateio() {
    static FakeExchange fake("gateio");
    return fake;
}

FakeExchange& fake_kucoin_spot() {
    static FakeExchange fake("kucoin", {"--market", "spot"});
    return fake;
}

FakeExchange& fake_kucoin_futures() {
    static FakeExchange fake("kucoin", {"--market", "futures"});
    return fake;
}

FakeExchange& fake_zoomex() {
    static FakeExchange fake("zoomex");
    return fake;
}

FakeExchange& fake_paradigm() {
    static FakeExchange fake("paradigm");
    return fake;
}

FakeExchange& fake_okx() {
    static FakeExchange fake("okx");
    return fake;
}

class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_bybit().reset();
        fake_binance().reset();
        fake_gateio().reset();
        fake_okx().reset();
        for (FakeExchange* kucoin : {&fake_kucoin_spot(), &fake_kucoin_futures()}) {
            kucoin->reset();
            kucoin->command({{"cmd", "set_accounts"},
                             {"accounts", {{"test-key", {{"secret", "test-secret"}, {"passphrase", "passphrase"}}}}}});
        }
        fake_okx().command({{"cmd", "set_accounts"},
                            {"accounts",
                             {{"test-key", {{"secret", "test-secret"}, {"passphrase", "passphrase"}, {"demo", false}}}}}});
        fake_zoomex().reset();
        fake_paradigm().reset();
        const std::string overrides = "api-testnet.bybit.com=127.0.0.1:" + std::to_string(fake_bybit().port()) +
                                      ",openapi-testnet.zoomex.com=127.0.0.1:" + std::to_string(fake_zoomex().port()) +
                                      ",testnet.binance.vision=127.0.0.1:" + std::to_string(fake_binance().port()) +
                                      ",api-testnet.gateapi.io=127.0.0.1:" + std::to_string(fake_gateio().port()) +
                                      ",aws.okx.com=127.0.0.1:" + std::to_string(fake_okx().port()) +
                                      ",api.kucoin.com=127.0.0.1:" + std::to_string(fake_kucoin_spot().port()) +
                                      ",api-futures.kucoin.com=127.0.0.1:" + std::to_string(fake_kucoin_futures().port()) +
                                      ",api.fs.testnet.paradigm.co=127.0.0.1:" + std::to_string(fake_paradigm().port()) +
                                      ",ws.api.fs.testnet.paradigm.co=127.0.0.1:" + std::to_string(fake_paradigm().port()) +
                                      ",ws-api-spot.kucoin.com=127.0.0.1:" + std::to_string(fake_kucoin_spot().port()) +
                                      ",ws-api-futures.kucoin.com=127.0.0.1:" + std::to_string(fake_kucoin_futures().port()) +
                                      ",testnet.binancefuture.com=127.0.0.1:" + std::to_string(fake_binance().port()) +
                                      ",eapi.binance.com=127.0.0.1:" + std::to_string(fake_binance().port()) +
                                      ",fstream.binancefuture.com=127.0.0.1:" + std::to_string(fake_binance().port());
        ::setenv("ZORVANE_HOST_OVERRIDES", overrides.c_str(), 1);
        // Every peer's CA in one trust file.
        std::ifstream bybit_ca(fake_bybit().ca_file());
        std::ifstream binance_ca(fake_binance().ca_file());
        std::ifstream gateio_ca(fake_gateio().ca_file());
        std::ifstream okx_ca(fake_okx().ca_file());
        std::ifstream kucoin_ca(fake_kucoin_spot().ca_file());
        std::ifstream kucoin_futures_ca(fake_kucoin_futures().ca_file());
        std::ifstream zoomex_ca(fake_zoomex().ca_file());
        std::ifstream paradigm_ca(fake_paradigm().ca_file());
        std::stringstream pem;
        pem << bybit_ca.rdbuf() << binance_ca.rdbuf() << gateio_ca.rdbuf() << okx_ca.rdbuf() << kucoin_ca.rdbuf()
            << kucoin_futures_ca.rdbuf() << zoomex_ca.rdbuf() << paradigm_ca.rdbuf();
        std::ofstream(trust_file) << pem.str();
        ::setenv("SSL_CERT_FILE", trust_file.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove(trust_file, ignored);
    }

    // OKX has no test environment: the passphrase venues' rows are built for mainnet.
    static ent::Environment served_environment(ent::Exchange exchange) {
        return ent::needs_passphrase(exchange) ? ent::Environment::Mainnet : ent::Environment::Testnet;
    }

    static ent::ExchangeCredentials credentials(ent::Exchange exchange,
                                                ent::Environment environment = ent::Environment::Testnet) {
        // Paradigm hands out its secrets in Base64 (of "test-secret").
        const bool base64 = exchange == ent::Exchange::ParadigmFutureSpreadDashboard;
        return ent::ExchangeCredentials::from_exchange_public(exchange, environment, "test-key",
                                                             base64 ? "dGVzdC1zZWNyZXQ=" : "test-secret", "passphrase");
    }

    std::filesystem::path trust_file =
        std::filesystem::temp_directory_path() / ("vx-factory-trust-" + std::to_string(::getpid()) + ".pem");
    std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> cache =
        std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(64);
};

template <typename T>
bool is_a(const Client::Boxed& boxed) {
    return dynamic_cast<const T*>(boxed.get()) != nullptr;
}

TEST_F(FactoryTest, EveryMarketHasARow) {
    for (const ent::Exchange exchange : ent::all_exchanges()) {
        SCOPED_TRACE(std::string(ent::debug_string(exchange)));
        auto built = run(Client::unified_rest_client(credentials(exchange, served_environment(exchange)), cache));
        if (!Client::serves(exchange)) {
            ASSERT_FALSE(built.has_value());
            EXPECT_EQ(built.error().message(), "This exchange is has no support yet");
            continue;
        }
        ASSERT_TRUE(built.has_value()) << built.error();
        EXPECT_EQ((*built)->exchange(), exchange);
        switch (exchange) {
        case ent::Exchange::BinanceSpot:
            EXPECT_TRUE(is_a<vx_exchanges::binance::spot::rest::client::Client>(*built));
            break;
        case ent::Exchange::BinanceSpotMargin:
            EXPECT_TRUE(is_a<vx_exchanges::binance::spotmargin::rest::client::Client>(*built));
            break;
        case ent::Exchange::BinanceLinear:
            EXPECT_TRUE(is_a<vx_exchanges::binance::linear::rest::client::Client>(*built));
            break;
        case ent::Exchange::BinanceInverse:
            EXPECT_TRUE(is_a<vx_exchanges::binance::inverse::rest::client::Client>(*built));
            break;
        case ent::Exchange::BinanceOption:
            EXPECT_TRUE(is_a<vx_exchanges::binance::option::rest::client::Client>(*built));
            EXPECT_EQ((*built)->client_id(), "binance-option");
            break;
        case ent::Exchange::BybitLinear: EXPECT_TRUE(is_a<vx_exchanges::bybit::linear::rest::client::Client>(*built)); break;
        case ent::Exchange::BybitInverse:
            EXPECT_TRUE(is_a<vx_exchanges::bybit::inverse::rest::client::Client>(*built));
            break;
        case ent::Exchange::BybitCopyTrade:
            EXPECT_TRUE(is_a<vx_exchanges::bybit::copy_trade::rest::client::Client>(*built));
            break;
        case ent::Exchange::BybitSpot:
            EXPECT_TRUE(is_a<vx_exchanges::bybit::spot::rest::client::Client>(*built));
            break;
        case ent::Exchange::BybitSpotMargin:
            EXPECT_TRUE(is_a<vx_exchanges::bybit::spotmargin::rest::client::Client>(*built));
            break;
        case ent::Exchange::BybitOption:
            EXPECT_TRUE(is_a<vx_exchanges::bybit::option::rest::client::Client>(*built));
            break;
        case ent::Exchange::ZoomexLinear:
            EXPECT_TRUE(is_a<vx_exchanges::zoomex::linear::rest::client::Client>(*built));
            break;
        case ent::Exchange::ZoomexInverse:
            EXPECT_TRUE(is_a<vx_exchanges::zoomex::inverse::rest::client::Client>(*built));
            break;
        case ent::Exchange::ParadigmFutureSpreadDashboard:
            EXPECT_TRUE(is_a<vx_exchanges::paradigm::future_spread_dashboard::rest::client::Client>(*built));
            break;
        case ent::Exchange::GateIoSpot:
            EXPECT_TRUE(is_a<vx_exchanges::gateio::spot::rest::client::Client>(*built));
            break;
        case ent::Exchange::GateIoSpotMargin:
            EXPECT_TRUE(is_a<vx_exchanges::gateio::spotmargin::rest::client::Client>(*built));
            break;
        case ent::Exchange::GateIoLinear:
            EXPECT_TRUE(is_a<vx_exchanges::gateio::linear::rest::client::Client>(*built));
            break;
        case ent::Exchange::GateIoInverse:
            EXPECT_TRUE(is_a<vx_exchanges::gateio::inverse::rest::client::Client>(*built));
            break;
        case ent::Exchange::GateIoOption:
            EXPECT_TRUE(is_a<vx_exchanges::gateio::option::rest::client::Client>(*built));
            break;
        case ent::Exchange::OkxSpot: EXPECT_TRUE(is_a<vx_exchanges::okx::spot::rest::client::Client>(*built)); break;
        case ent::Exchange::OkxSpotMargin:
            EXPECT_TRUE(is_a<vx_exchanges::okx::spotmargin::rest::client::Client>(*built));
            break;
        case ent::Exchange::OkxLinear:
            EXPECT_TRUE(is_a<vx_exchanges::okx::linear::rest::client::Client>(*built));
            break;
        case ent::Exchange::OkxInverse:
            EXPECT_TRUE(is_a<vx_exchanges::okx::inverse::rest::client::Client>(*built));
            break;
        case ent::Exchange::OkxOption:
            EXPECT_TRUE(is_a<vx_exchanges::okx::option::rest::client::Client>(*built));
            break;
        case ent::Exchange::KucoinSpot:
            EXPECT_TRUE(is_a<vx_exchanges::kucoin::spot::rest::client::Client>(*built));
            break;
        case ent::Exchange::KucoinSpotMargin:
            EXPECT_TRUE(is_a<vx_exchanges::kucoin::spotmargin::rest::client::Client>(*built));
            break;
        case ent::Exchange::KucoinLinear:
            EXPECT_TRUE(is_a<vx_exchanges::kucoin::linear::rest::client::Client>(*built));
            break;
        case ent::Exchange::KucoinInverse:
            EXPECT_TRUE(is_a<vx_exchanges::kucoin::inverse::rest::client::Client>(*built));
            break;
        default: ADD_FAILURE() << "served without a type check";
        }
    }
    // Connectors keep no reference to the cache once built.
    EXPECT_EQ(cache.use_count(), 1);
}

TEST_F(FactoryTest, TheConstructorsErrorComesBackUnchanged) {
    auto demo = run(Client::unified_rest_client(credentials(ent::Exchange::BybitLinear, ent::Environment::Demo), cache));
    ASSERT_FALSE(demo.has_value());
    EXPECT_EQ(demo.error().message(), "not implemented: Demo environment is not supported on Bybit");
    auto binance_demo =
        run(Client::unified_rest_client(credentials(ent::Exchange::BinanceSpotMargin, ent::Environment::Demo), cache));
    ASSERT_FALSE(binance_demo.has_value());
    EXPECT_EQ(binance_demo.error().message(), "not implemented: Demo environment is not supported on Binance");
    EXPECT_TRUE(fake_binance().requests().empty());
    auto gateio_demo =
        run(Client::unified_rest_client(credentials(ent::Exchange::GateIoSpot, ent::Environment::Demo), cache));
    ASSERT_FALSE(gateio_demo.has_value());
    EXPECT_EQ(gateio_demo.error().message(), "not implemented: Demo environment is not supported on GateIO");
    EXPECT_TRUE(fake_gateio().requests().empty());
    EXPECT_EQ(cache.use_count(), 1);
    EXPECT_TRUE(fake_bybit().requests().empty());
}

// The KuCoin rows send the passphrase only as its signature, under the
// same secret, with the key version KuCoin's v2 keys need.
TEST_F(FactoryTest, KucoinRowsSignThePassphrase) {
    auto built =
        run(Client::unified_rest_client(credentials(ent::Exchange::KucoinSpotMargin, ent::Environment::Mainnet), cache));
    ASSERT_TRUE(built.has_value()) << built.error();
    const auto sent = fake_kucoin_spot().requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].as_object().at("signature_ok"), true);
    const auto& headers = sent[0].as_object().at("headers").as_object();
    EXPECT_EQ(headers.at("KC-API-KEY-VERSION"), "2");
    EXPECT_NE(headers.at("KC-API-PASSPHRASE"), "passphrase");
    EXPECT_EQ(headers.at("KC-API-PASSPHRASE").as_string().size(), 44u);
}

// The OKX rows sign with the passphrase and are refused Testnet, which OKX lacks.
TEST_F(FactoryTest, OkxRowsSignWithThePassphrase) {
    auto built = run(Client::unified_rest_client(credentials(ent::Exchange::OkxLinear, ent::Environment::Mainnet), cache));
    ASSERT_TRUE(built.has_value()) << built.error();
    const auto sent = fake_okx().requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].as_object().at("signature_ok"), true);
    EXPECT_EQ(sent[0].as_object().at("headers").as_object().at("OK-ACCESS-PASSPHRASE"), "passphrase");
    auto testnet = run(Client::unified_rest_client(credentials(ent::Exchange::OkxSpot), cache));
    ASSERT_FALSE(testnet.has_value());
    EXPECT_EQ(testnet.error().message(), "not implemented: Testnet is not supported on OKX");
}

TEST_F(FactoryTest, NothingHappensUntilAwaited) {
    {
        auto pending = Client::unified_rest_client(credentials(ent::Exchange::BybitLinear), cache);
        EXPECT_EQ(cache.use_count(), 2); // held by the pending call only
    }
    EXPECT_EQ(cache.use_count(), 1);
    EXPECT_TRUE(fake_bybit().requests().empty());
    EXPECT_EQ(cache->entry_count(), 0u);
}

TEST_F(FactoryTest, TheSecondClientReadsWhatTheFirstStored) {
    auto first = run(Client::unified_rest_client(credentials(ent::Exchange::BybitLinear), cache));
    auto second = run(Client::unified_rest_client(credentials(ent::Exchange::BybitLinear), cache));
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_NE(first->get(), second->get());
    EXPECT_EQ(fake_bybit().requests().size(), 1u);
    auto info = run((*second)->unified_symbol_info(ent::CurrencyPair("BTC", "USDT"), std::nullopt));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->at("BTCUSDT").exchange, ent::Exchange::BybitLinear);
}

// A trader without keys (the simulated one) passes empty credentials.
TEST_F(FactoryTest, KeylessCredentialsBuildAPublicClient) {
    const auto keyless = ent::ExchangeCredentials::from_exchange_public(ent::Exchange::BybitInverse,
                                                                       ent::Environment::Testnet, std::nullopt,
                                                                       std::nullopt, std::nullopt);
    auto built = run(Client::unified_rest_client(keyless, cache));
    ASSERT_TRUE(built.has_value()) << built.error();
    const auto sent = fake_bybit().requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].as_object().at("signature_ok"), true);
}

// The stream factories over all 28 markets: every row without a connector
// answers its fixed text at once, connects nothing and keeps no reference to
// the cache. (The Bybit rows are built by the stream battery.)
TEST_F(FactoryTest, EveryStreamFactoryRowWithoutAConnectorAnswersItsText) {
    using Stream = Client::Stream;
    vx_core::client::ws::models::SubscriptionOptions subscription;
    for (const ent::Exchange exchange : ent::all_exchanges()) {
        SCOPED_TRACE(std::string(ent::debug_string(exchange)));
        const auto spot = ent::is_spot(exchange) || exchange == ent::Exchange::BinanceSpotMargin ||
                          exchange == ent::Exchange::BybitSpotMargin || exchange == ent::Exchange::OkxSpotMargin ||
                          exchange == ent::Exchange::GateIoSpotMargin || exchange == ent::Exchange::KucoinSpotMargin;
        if (!Client::serves(Stream::MarketData, exchange)) {
            auto built = run(Client::unified_market_data(credentials(exchange), std::nullopt, subscription, {},
                                                         std::nullopt, cache));
            ASSERT_FALSE(built.has_value());
            EXPECT_EQ(to_string(built.error()), "Unknown: This exchange is has no support yet");
        }
        if (!Client::serves(Stream::OrderListener, exchange)) {
            auto built = run(Client::unified_order_listener(credentials(exchange), std::nullopt, subscription, {},
                                                            std::nullopt, cache));
            ASSERT_FALSE(built.has_value());
            EXPECT_EQ(to_string(built.error()), "Unknown: This exchange is has no support yet");
        }
        if (spot || !Client::serves(Stream::PositionListener, exchange)) {
            auto built = run(Client::unified_position_listener(credentials(exchange), std::nullopt, subscription, {},
                                                               std::nullopt, cache));
            ASSERT_FALSE(built.has_value());
            EXPECT_EQ(to_string(built.error()), spot ? "Unknown: Spot market does not support position listener"
                                                     : "Unknown: This exchange is has no support yet");
        }
        if (!Client::serves(Stream::WalletListener, exchange)) {
            auto built = run(Client::unified_wallet_listener(credentials(exchange), std::nullopt, subscription, {},
                                                             std::nullopt, cache));
            ASSERT_FALSE(built.has_value());
            EXPECT_EQ(to_string(built.error()), "Unknown: This exchange is has no support yet");
        }
    }
    EXPECT_TRUE(Client::serves(Stream::MarketData, ent::Exchange::BybitLinear));
    EXPECT_EQ(cache.use_count(), 1);
    EXPECT_TRUE(fake_bybit().requests().empty());
}

// The KuCoin and Paradigm stream rows build their markets' clients, with the
// account's passphrase (KuCoin's token request) or key (Paradigm's address).
TEST_F(FactoryTest, KucoinAndParadigmStreamRowsBuildTheirClients) {
    vx_core::client::ws::models::SubscriptionOptions subscription;
    subscription.timeout = std::chrono::seconds(3);
    const auto kucoin = [&](ent::Exchange exchange) { return credentials(exchange, ent::Environment::Mainnet); };
    auto spot_data = run(Client::unified_market_data(kucoin(ent::Exchange::KucoinSpot), std::nullopt, subscription, {},
                                                     std::nullopt, cache));
    ASSERT_TRUE(spot_data.has_value()) << to_string(spot_data.error());
    EXPECT_NE(dynamic_cast<const vx_exchanges::kucoin::spot::ws::public_::client::Client*>(spot_data->get()), nullptr);
    auto spot_orders = run(Client::unified_order_listener(kucoin(ent::Exchange::KucoinSpot), std::nullopt,
                                                          subscription, {}, std::nullopt, cache));
    ASSERT_TRUE(spot_orders.has_value()) << to_string(spot_orders.error());
    EXPECT_NE(dynamic_cast<const vx_exchanges::kucoin::spot::ws::private_::client::Client*>(spot_orders->get()),
              nullptr);
    auto linear_positions = run(Client::unified_position_listener(kucoin(ent::Exchange::KucoinLinear), std::nullopt,
                                                                  subscription, {}, std::nullopt, cache));
    ASSERT_TRUE(linear_positions.has_value()) << to_string(linear_positions.error());
    EXPECT_NE(
        dynamic_cast<const vx_exchanges::kucoin::linear::ws::private_::client::Client*>(linear_positions->get()),
        nullptr);
    const auto signed_bullets = fake_kucoin_spot().requests();
    ASSERT_FALSE(signed_bullets.empty());

    const auto paradigm = credentials(ent::Exchange::ParadigmFutureSpreadDashboard);
    auto books = run(Client::unified_market_data(paradigm, std::nullopt, subscription, {}, std::nullopt, cache));
    ASSERT_TRUE(books.has_value()) << to_string(books.error());
    EXPECT_NE(dynamic_cast<const vx_exchanges::paradigm::future_spread_dashboard::ws::public_::client::Client*>(
                  books->get()),
              nullptr);
    auto orders = run(Client::unified_order_listener(paradigm, std::nullopt, subscription, {}, std::nullopt, cache));
    auto positions =
        run(Client::unified_position_listener(paradigm, std::nullopt, subscription, {}, std::nullopt, cache));
    ASSERT_TRUE(orders && positions);
    EXPECT_EQ((*orders)->client_id(), "paradigm-future_spread_dashboard-websocket-private");
    auto wallet = run(Client::unified_wallet_listener(paradigm, std::nullopt, subscription, {}, std::nullopt, cache));
    ASSERT_FALSE(wallet.has_value());
    EXPECT_EQ(to_string(wallet.error()), "Unknown: This exchange is has no support yet");
}

// The Binance options stream rows build the options clients: market data,
// and one user-data client for orders and positions; no wallet stream. On
// Testnet they reach Binance's test network (fstream.binancefuture.com, split
// by kind), the REST client testnet.binancefuture.com.
TEST_F(FactoryTest, BinanceOptionStreamRowsBuildTheirClients) {
    vx_core::client::ws::models::SubscriptionOptions subscription;
    subscription.timeout = std::chrono::seconds(3);
    const auto options = credentials(ent::Exchange::BinanceOption);
    auto data = run(Client::unified_market_data(options, std::nullopt, subscription, {}, std::nullopt, cache));
    ASSERT_TRUE(data.has_value()) << to_string(data.error());
    const auto* market = dynamic_cast<const vx_exchanges::binance::option::ws::public_::client::Client*>(data->get());
    ASSERT_NE(market, nullptr);
    EXPECT_EQ((*data)->client_id(), "binance-option-websocket-public");
    EXPECT_EQ(run(market->base_url()), "wss://fstream.binancefuture.com/market/ws");
    auto orders = run(Client::unified_order_listener(options, std::nullopt, subscription, {}, std::nullopt, cache));
    ASSERT_TRUE(orders.has_value()) << to_string(orders.error());
    const auto* user = dynamic_cast<const vx_exchanges::binance::option::ws::private_::client::Client*>(orders->get());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ((*orders)->client_id(), "binance-option-websocket-private");
    EXPECT_EQ(run(user->base_url()), "wss://fstream.binancefuture.com/private/ws");
    auto rest = run(Client::unified_rest_client(options, cache));
    ASSERT_TRUE(rest.has_value()) << rest.error();
    EXPECT_EQ(run((*rest)->base_url()), "testnet.binancefuture.com");
    auto positions =
        run(Client::unified_position_listener(options, std::nullopt, subscription, {}, std::nullopt, cache));
    ASSERT_TRUE(positions.has_value()) << to_string(positions.error());
    EXPECT_NE(dynamic_cast<const vx_exchanges::binance::option::ws::private_::client::Client*>(positions->get()),
              nullptr);
    auto wallet = run(Client::unified_wallet_listener(options, std::nullopt, subscription, {}, std::nullopt, cache));
    ASSERT_FALSE(wallet.has_value());
    EXPECT_EQ(to_string(wallet.error()), "Unknown: This exchange is has no support yet");
    EXPECT_TRUE(Client::serves(Client::Stream::MarketData, ent::Exchange::BinanceOption));
    EXPECT_FALSE(Client::serves(Client::Stream::WalletListener, ent::Exchange::BinanceOption));
}

} // namespace
