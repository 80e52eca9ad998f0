#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include <boost/json/serialize.hpp>

#include "okx/option/ws/public/client.hpp"
#include "okx/spot/rest/client.hpp"
#include "okx/tests/ws/okx_streams.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/testing/wait_until.hpp"

// The OKX private listeners against the fake OKX: an order placed through
// the REST interface comes back on the spot order stream, and a spot order
// stream ends with its consumer and gives its subscription back.

namespace {

namespace ent = vx_core::domain::exchanges::entities;
using okx_test::run;

class OkxSpotListener : public ::testing::Test {
protected:
    void SetUp() override {
        okx_test::fake_okx().reset();
        okx_streams::route_streams();
    }

    vx_exchanges::kit::testing::StreamOptions options() const {
        vx_exchanges::kit::testing::StreamOptions o;
        o.subscription.timeout = std::chrono::seconds(3);
        o.subscription.login_timeout = std::chrono::seconds(3);
        o.cache = cache;
        return o;
    }
    auto listener() const {
        auto o = options();
        return run(okx_streams::Client::unified_order_listener(
            okx_streams::okx_credentials(ent::Exchange::OkxSpot, std::string(okx_test::kDemoKey),
                                         std::string(okx_test::kDemoSecret), ent::Environment::Demo),
            o.client_name, o.subscription, o.reconnect, o.heartbeat, o.cache));
    }
    std::size_t holders(std::string_view topic) {
        auto state = okx_test::fake_okx().command({{"cmd", "stream_state"}});
        std::size_t count = 0;
        for (const auto& session : state.at("sessions").as_array())
            for (const auto& t : session.as_object().at("topics").as_array())
                count += t.as_string() == topic ? 1 : 0;
        return count;
    }

    std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> cache =
        std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(64);
};

// In every account mode the spot listener hears what the spot client
// places, and the state query and the open orders find it: in the margin
// modes a spot order trades "cross" and OKX types it "MARGIN".
TEST_F(OkxSpotListener, AnOrderPlacedThroughRestComesBackInEveryAccountMode) {
    for (const std::string level : {"1", "2", "3", "4"}) {
        for (const bool one_pair : {false, true}) {
            SCOPED_TRACE("acctLv " + level + (one_pair ? ", BTC/USDT" : ", every pair"));
            okx_test::fake_okx().reset();
            okx_test::fake_okx().command({{"cmd", "set_account_mode"}, {"acctLv", level}});
            auto client = listener();
            ASSERT_TRUE(client.has_value()) << to_string(client.error());
            vx_core::domain::exchanges::listener::ListenEntry entry;
            if (one_pair)
                entry.symbol = ent::CurrencyPair("BTC", "USDT");
            auto updates = run((*client)->listen_unified_orders({entry}));
            ASSERT_TRUE(updates.has_value()) << to_string(updates.error());

            auto rest = run(vx_exchanges::okx::spot::rest::client::Client::create(
                okx_test::okx_config(cache, ent::Environment::Demo)));
            ASSERT_TRUE(rest.has_value()) << rest.error().message();
            auto request = okx_test::limit_order({"BTC", "USDT"}, 0.01, 29000);
            request.client_order_id = ent::order::ClientOrderId("m" + level);
            auto placed = run((*rest)->place_order(request));
            ASSERT_TRUE(placed.has_value()) << placed.error().message();

            auto update = vx_exchanges::kit::testing::next(*updates);
            ASSERT_TRUE(update);
            EXPECT_EQ(update->symbol, ent::CurrencyPair("BTC", "USDT"));
            EXPECT_EQ(update->exchange, ent::Exchange::OkxSpot);
            EXPECT_EQ(update->status, ent::order::OrderStatus::Created);
            EXPECT_EQ(update->size, 0.01);

            auto state = run((*rest)->order_state(ent::CurrencyPair("BTC", "USDT"),
                                                  ent::order::OrderId(ent::order::ClientOrderId("m" + level))));
            ASSERT_TRUE(state.has_value()) << state.error().message();
            ASSERT_TRUE(state->has_value());
            EXPECT_EQ((*state)->status, ent::order::OrderStatus::Created);
            for (const auto& pair : {std::optional<ent::CurrencyPair>(), std::optional<ent::CurrencyPair>({"BTC", "USDT"})}) {
                auto open = run((*rest)->get_open_orders(pair, std::nullopt));
                ASSERT_TRUE(open.has_value()) << open.error().message();
                ASSERT_EQ(open->size(), 1u);
                EXPECT_EQ(open->front().client_order_id.value, "m" + level);
            }
        }
    }
}

// Neither the secret, the passphrase nor a login signature reaches a log
// line or an error text, whether OKX takes the login or refuses it.
TEST_F(OkxSpotListener, NoSecretInLogsOrErrors) {
    vx_core::log::ScopedCapture capture(vx_core::log::LevelFilter::Trace);
    auto client = listener();
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto updates = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(updates.has_value());
    const std::string passphrase = "refused-passphrase-3c9";
    auto o = options();
    auto refused = run(okx_streams::Client::unified_order_listener(
        ent::ExchangeCredentials::from_exchange_public(ent::Exchange::OkxSpot, ent::Environment::Demo,
                                                       std::string(okx_test::kDemoKey), std::string(okx_test::kDemoSecret),
                                                       passphrase),
        o.client_name, o.subscription, o.reconnect, o.heartbeat, o.cache));
    ASSERT_TRUE(refused.has_value());
    auto failed = run((*refused)->listen_unified_orders({{}}));
    ASSERT_FALSE(failed.has_value());
    const std::string text = to_string(failed.error());
    EXPECT_NE(text.find("Wrong passphrase"), std::string::npos) << text;
    // Every login frame that went out, with its signature.
    std::vector<std::string> signatures;
    const auto state = okx_test::fake_okx().command({{"cmd", "stream_state"}});
    for (const auto& frame : state.at("received").as_array()) {
        auto value = boost::json::parse(frame.as_object().at("text").as_string());
        if (value.is_object() && value.as_object().contains("op") && value.as_object().at("op") == "login")
            signatures.emplace_back(value.at("args").at(0).at("sign").as_string());
    }
    ASSERT_EQ(signatures.size(), 2u);
    for (const std::string_view hidden :
         {std::string_view(okx_test::kDemoSecret), std::string_view(okx_test::kDemoPassphrase),
          std::string_view(passphrase), std::string_view(signatures[0]), std::string_view(signatures[1])}) {
        SCOPED_TRACE(hidden);
        EXPECT_FALSE(capture.sink().contains(hidden));
        EXPECT_EQ(text.find(hidden), std::string::npos);
        EXPECT_EQ((*client)->debug_string().find(hidden), std::string::npos);
    }
}

TEST_F(OkxSpotListener, EndsWithItsConsumerAndUnsubscribes) {
    auto client = listener();
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto updates = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(updates.has_value());
    EXPECT_EQ(holders("orders:SPOT"), 1u);
    EXPECT_EQ(holders("orders:MARGIN"), 1u);
    vx_core::log::ScopedCapture capture;
    { auto gone = std::move(*updates); }
    ASSERT_TRUE(vx_core::testing::wait_until(
        [&] { return holders("orders:SPOT") == 0 && holders("orders:MARGIN") == 0; }));
    EXPECT_TRUE(capture.sink().contains("Unsubscribing from order changes topic"));
    // The unsubscription went out with OKX's request for that argument.
    const auto state = okx_test::fake_okx().command({{"cmd", "stream_state"}});
    bool unsubscribed = false;
    for (const auto& frame : state.at("received").as_array()) {
        const std::string text(frame.as_object().at("text").as_string());
        unsubscribed |= text.find(R"("op":"unsubscribe")") != std::string::npos &&
                        text.find(R"("channel":"orders")") != std::string::npos &&
                        text.find(R"("instType":"SPOT")") != std::string::npos;
    }
    EXPECT_TRUE(unsubscribed);
    // A later push reaches no task: nothing forwards or warns any more.
    vx_core::log::ScopedCapture later;
    auto rest = run(vx_exchanges::okx::spot::rest::client::Client::create(
        okx_test::okx_config(cache, ent::Environment::Demo)));
    ASSERT_TRUE(rest.has_value());
    ASSERT_TRUE(run((*rest)->place_order(okx_test::limit_order({"BTC", "USDT"}, 0.01, 29000))).has_value());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(later.sink().contains("Failed to forward order changes"));
}

} // namespace

namespace {

// OKX lists no option candles: the option client's raw candle stream is
// refused with its own words and subscribes nothing.
TEST_F(OkxSpotListener, OptionCandlesAreRefused) {
    namespace public_ = vx_exchanges::okx::option::ws::public_::client;
    vx_exchanges::okx::ws::PublicConfig config;
    const auto o = options();
    config.subscription = o.subscription;
    config.reconnect = o.reconnect;
    config.cache = cache;
    config.environment = ent::Environment::Demo;
    auto client = run(public_::Client::create(config));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    vx_core::domain::exchanges::market_data::CandleSubscription candles;
    candles.symbol = ent::CurrencyPair("BTC", "USD");
    candles.interval = "1m";
    auto refused = run((*client)->candle({candles}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(to_string(refused.error()), "Unknown: Candle not supported in this exchange: OkxOption");
    EXPECT_TRUE(run((*client)->send_candle_subscriptions({candles})).has_value());
    auto state = okx_test::fake_okx().command({{"cmd", "stream_state"}});
    for (const auto& frame : state.at("received").as_array())
        EXPECT_EQ(boost::json::serialize(frame).find("candle"), std::string::npos);
}

} // namespace
