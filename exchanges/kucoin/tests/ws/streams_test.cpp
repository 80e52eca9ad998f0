// KuCoin's stream clients against the fake KuCoin, beyond the battery: a
// fresh connection token on every connection, the token kept out of every
// address shown, log line and error, and the private pushes of orders placed
// through KuCoin's REST interface.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include <boost/json/parse.hpp>

#include "kucoin/linear/rest/client.hpp"
#include "kucoin/linear/ws/private/client.hpp"
#include "kucoin/spot/rest/client.hpp"
#include "kucoin/spot/ws/private/client.hpp"
#include "kucoin/spot/ws/public/client.hpp"
#include "kucoin/tests/ws/kucoin_streams.hpp"
#include "vx_core/domain/exchanges/rest_caller/order_state_query.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/testing/wait_until.hpp"

namespace {

namespace ent = vx_core::domain::exchanges::entities;
using vx_exchanges::kit::testing::FakeExchange;
using vx_exchanges::kit::testing::next;
using vx_exchanges::kit::testing::run;
namespace spot_private = vx_exchanges::kucoin::spot::ws::private_::client;
namespace spot_public = vx_exchanges::kucoin::spot::ws::public_::client;
namespace linear_private = vx_exchanges::kucoin::linear::ws::private_::client;

class KucoinStreamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto* fake : {&kucoin_test::fake_spot(), &kucoin_test::fake_futures()}) {
            fake->reset();
            fake->command({{"cmd", "set_accounts"}, {"accounts", kucoin_test::default_accounts()}});
        }
        kucoin_test::route_kucoin();
    }

    template <typename Config>
    Config config() {
        Config c;
        c.environment = ent::Environment::Mainnet;
        c.cache = cache;
        c.subscription.timeout = std::chrono::seconds(3);
        c.subscription.login_timeout = std::chrono::seconds(3);
        c.reconnect.retry_schedule = [] { return std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(20)); };
        c.reconnect.max_backoff = std::chrono::milliseconds(100);
        if constexpr (requires { c.api_passphrase; }) {
            c.api_key = std::string(kucoin_test::kKey);
            c.api_secret = std::string(kucoin_test::kSecret);
            c.api_passphrase = std::string(kucoin_test::kPassphrase);
        }
        return c;
    }

    static boost::json::object tokens(FakeExchange& fake) { return fake.command({{"cmd", "tokens"}}); }
    static std::vector<std::string> issued(FakeExchange& fake) {
        std::vector<std::string> out;
        const auto reply = tokens(fake);
        for (const auto& t : reply.at("tokens").as_array())
            out.emplace_back(t.as_object().at("token").as_string());
        return out;
    }
    static std::vector<std::string> connected_with(FakeExchange& fake) {
        std::vector<std::string> out;
        const auto reply = tokens(fake);
        for (const auto& c : reply.at("connections").as_array())
            out.emplace_back(c.as_object().at("token").as_string());
        return out;
    }
    static std::size_t holders(FakeExchange& fake, std::string_view topic) {
        const auto state = fake.command({{"cmd", "stream_state"}});
        std::size_t count = 0;
        for (const auto& session : state.at("sessions").as_array())
            for (const auto& t : session.as_object().at("topics").as_array())
                count += t.as_string() == topic ? 1 : 0;
        return count;
    }

    // An order of BTC against USDT.
    static ent::order::OrderRequest btc_order(ent::order::OrderType type, double quantity, double price,
                                              std::string client_id) {
        ent::order::OrderRequest request;
        request.currency_pair = ent::CurrencyPair("BTC", "USDT");
        request.order_type = type;
        request.quantity = quantity;
        request.price = price;
        request.client_order_id = ent::order::ClientOrderId(std::move(client_id));
        return request;
    }

    // A linear private stream's order listener, and a limit buy of 0.01 BTC
    // (10 lots) at 29000 placed over REST with `client_id`, seen created.
    struct RestingOrder {
        std::unique_ptr<linear_private::Client> stream;
        vx_core::sync::mpsc::Receiver<ent::market::UnifiedOrderUpdate> orders;
        std::unique_ptr<vx_exchanges::kucoin::linear::rest::client::Client> rest;
        ent::order::OrderRequest request;
        ent::market::UnifiedOrderUpdate created;
    };
    std::optional<RestingOrder> resting_linear_order(std::string client_id) {
        auto client = run(linear_private::Client::create(config<linear_private::Config>()));
        EXPECT_TRUE(client.has_value()) << (client ? "" : to_string(client.error()));
        if (!client)
            return std::nullopt;
        auto orders = run((*client)->listen_unified_orders({{}}));
        auto rest = run(vx_exchanges::kucoin::linear::rest::client::Client::create(kucoin_test::config_for(cache)));
        EXPECT_TRUE(orders.has_value() && rest.has_value());
        if (!orders || !rest)
            return std::nullopt;
        auto request = btc_order(ent::order::OrderType::limit(), 0.01, 29000, std::move(client_id));
        request.extra_params = ent::order::ExtraParams{{"leverage", "5"}};
        EXPECT_TRUE(run((*rest)->place_order(request)).has_value());
        auto created = next(*orders);
        EXPECT_TRUE(created);
        if (!created)
            return std::nullopt;
        EXPECT_EQ(created->status, ent::order::OrderStatus::Created);
        return RestingOrder{std::move(*client), std::move(*orders), std::move(*rest), std::move(request),
                            std::move(*created)};
    }

    std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> cache = kucoin_test::new_cache();
};

// Construction asks for one token, each connection for its own: after a
// dropped link the client reconnects with a token nobody used before, and
// the stream goes on.
TEST_F(KucoinStreamsTest, EveryConnectionFetchesAFreshToken) {
    auto& fake = kucoin_test::fake_spot();
    vx_core::log::ScopedCapture capture;
    auto client = run(spot_private::Client::create(config<spot_private::Config>()));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto orders = run((*client)->listen_orders());
    ASSERT_TRUE(orders.has_value());
    ASSERT_EQ(connected_with(fake).size(), 1u);
    for (int drop = 0; drop < 2; ++drop) {
        const auto before = connected_with(fake).size();
        fake.command({{"cmd", "stream_drop"}, {"path", "/"}});
        ASSERT_TRUE(vx_core::testing::wait_until([&] {
            return connected_with(fake).size() > before && holders(fake, "/spotMarket/tradeOrders") == 1;
        }));
    }
    const auto used = connected_with(fake);
    const auto all = issued(fake);
    ASSERT_EQ(used.size(), 3u);
    EXPECT_EQ(std::set<std::string>(used.begin(), used.end()).size(), used.size()); // never one token twice
    EXPECT_EQ(all.size(), used.size() + 1);                                         // and one for construction
    EXPECT_EQ(all.front().size(), used.front().size());
    EXPECT_NE(all.front(), used.front());
    auto push = kucoin_streams::SpotHost::order_push("BTC-USDT");
    fake.command({{"cmd", "stream_push"}, {"path", "/"}, {"topic", push.topic}, {"message", push.message}});
    auto order = next(*orders);
    ASSERT_TRUE(order);
    EXPECT_EQ(order->data.order_id, "5efab07953bdea00089e37");
    // None of the tokens reached the log.
    for (const auto& token : all)
        EXPECT_FALSE(capture.sink().contains(token)) << "token " << token << " was logged";
}

// The address a client shows (base_url, its debug text) carries the mask in
// place of the token.
TEST_F(KucoinStreamsTest, ShownAddressesMaskTheToken) {
    auto priv = run(spot_private::Client::create(config<spot_private::Config>()));
    auto pub = run(spot_public::Client::create(config<spot_public::Config>()));
    ASSERT_TRUE(priv && pub);
    const auto all = issued(kucoin_test::fake_spot());
    ASSERT_EQ(all.size(), 4u);
    for (const std::string& shown : {run((*priv)->base_url()), (*priv)->debug_string(), run((*pub)->base_url()),
                                    (*pub)->debug_string()}) {
        EXPECT_NE(shown.find("wss://ws-api-spot.kucoin.com/?token=***&connectId="), std::string::npos) << shown;
        for (const auto& token : all)
            EXPECT_EQ(shown.find(token), std::string::npos) << shown;
    }
    EXPECT_EQ((*priv)->client_id(), "kucoin-spot-websocket-private");
    EXPECT_EQ((*pub)->client_id(), "kucoin-spot-websocket-public");
}

// A stream endpoint that refuses every connection: construction fails, and
// neither its error nor the log shows a token.
TEST_F(KucoinStreamsTest, AFailedConnectionShowsNoToken) {
    auto& fake = kucoin_test::fake_spot();
    fake.command({{"cmd", "script"}, {"path", "/"}, {"fault", {{"status", 503}, {"raw", "unavailable"}}}, {"times", -1}});
    vx_core::log::ScopedCapture capture;
    auto client = run(spot_private::Client::create(config<spot_private::Config>()));
    ASSERT_FALSE(client.has_value());
    const auto text = to_string(client.error());
    const auto all = issued(fake);
    ASSERT_GE(all.size(), 2u); // construction's and the attempts'
    for (const auto& token : all) {
        EXPECT_EQ(text.find(token), std::string::npos) << text;
        EXPECT_FALSE(capture.sink().contains(token)) << "token " << token << " was logged";
    }
}

// A limit order placed through KuCoin's REST interface comes back on the
// private stream as an open order and its balance change.
TEST_F(KucoinStreamsTest, SpotOrderPlacedOverRestIsPushed) {
    auto client = run(spot_private::Client::create(config<spot_private::Config>()));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto orders = run((*client)->listen_unified_orders({{}}));
    auto wallet = run((*client)->unified_wallet());
    ASSERT_TRUE(orders && wallet);
    auto rest = run(vx_exchanges::kucoin::spot::rest::client::Client::create(kucoin_test::config_for(cache)));
    ASSERT_TRUE(rest.has_value());
    const auto request = btc_order(ent::order::OrderType::limit(), 0.01, 25000, "stream-c1");
    auto placed = run((*rest)->place_order(request));
    ASSERT_TRUE(placed.has_value()) << placed.error().message();
    auto update = next(*orders);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->client_order_id, "stream-c1");
    EXPECT_EQ(update->exchange_order_id, placed->exchange_order_id.value);
    EXPECT_EQ(update->status, ent::order::OrderStatus::Created);
    EXPECT_EQ(update->symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(update->size, 0.01);
    EXPECT_EQ(update->price, 25000.0);
    auto balances = next(*wallet);
    ASSERT_TRUE(balances);
    ASSERT_EQ(balances->size(), 1u);
    EXPECT_EQ((*balances)[0].coin, "USDT");
    EXPECT_EQ((*balances)[0].initial_margin, 500.0);
}

// "/account/balance" pushes the changes of every account: only the trade
// account's (what the REST balance reads) reach the wallet listener, not a
// deposit to the main account nor a margin account's hold.
TEST_F(KucoinStreamsTest, TheWalletTellsTheTradeAccountAlone) {
    auto client = run(spot_private::Client::create(config<spot_private::Config>()));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto wallet = run((*client)->unified_wallet());
    ASSERT_TRUE(wallet.has_value());
    auto& fake = kucoin_test::fake_spot();
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return holders(fake, "/account/balance") == 1; }));
    // kucoin-universal-sdk spec/ws/openapi-spot-private.json, /account/balance, its relationEvent
    // set to each account KuCoin's Relation Event table names.
    const auto push = [](std::string_view event, std::string_view currency, std::string_view total) {
        return boost::json::parse(
            R"({"topic":"/account/balance","type":"message","subject":"account.balance","id":"354689988084000",)"
            R"("userId":"633559791e1cbc0001f319bc","channelType":"private","data":{"accountId":"548674591753",)"
            R"("currency":")" + std::string(currency) + R"(","total":")" + std::string(total) +
            R"(","available":")" + std::string(total) + R"(","hold":"0","availableChange":"1.5","holdChange":"0",)"
            R"("relationContext":{"symbol":"BTC-USDT","orderId":"6721d0632db25b0007071fdc"},"relationEvent":")" +
            std::string(event) + R"(","relationEventId":"354689988084000","time":"1730269283892"}})");
    };
    struct Case {
        const char* event;
        const char* currency;
        const char* total;
    };
    const std::vector<Case> pushes{
        {"main.deposit", "BTC", "1.5"},          {"main.transfer", "BTC", "1.5"},
        {"margin.hold", "USDT", "7"},            {"marginV2.setted", "USDT", "7"},
        {"isolated_BTC-USDT.transfer", "USDT", "7"}, {"other", "USDT", "7"},
        {"trade_hf.setted", "KCS", "88"},        {"trade.hold", "USDT", "21.133773386762"},
    };
    for (const Case& c : pushes) {
        SCOPED_TRACE(c.event);
        const auto reached = fake.command({{"cmd", "stream_push"},
                                           {"path", "/"},
                                           {"topic", "/account/balance"},
                                           {"message", push(c.event, c.currency, c.total)}});
        EXPECT_EQ(reached.at("reached"), 1);
    }
    auto first = next(*wallet);
    auto second = next(*wallet);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->size(), 1u);
    ASSERT_EQ(second->size(), 1u);
    EXPECT_EQ((*first)[0].coin, "KCS");
    EXPECT_EQ((*first)[0].wallet_balance, 88.0);
    EXPECT_EQ((*second)[0].coin, "USDT");
    EXPECT_EQ((*second)[0].wallet_balance, 21.133773386762);
}

// A futures market order fills at once: its order changes and the position
// it opens come back on the private stream, the contracts turned into BTC.
TEST_F(KucoinStreamsTest, FuturesMarketOrderPushesItsFillAndPosition) {
    auto client = run(linear_private::Client::create(config<linear_private::Config>()));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto orders = run((*client)->listen_unified_orders({{}}));
    auto positions = run((*client)->unified_positions());
    ASSERT_TRUE(orders && positions);
    auto rest = run(vx_exchanges::kucoin::linear::rest::client::Client::create(kucoin_test::config_for(cache)));
    ASSERT_TRUE(rest.has_value());
    ent::order::OrderRequest request;
    request.currency_pair = ent::CurrencyPair("BTC", "USDT");
    request.order_type = ent::order::OrderType::market();
    request.quantity = 0.01; // 10 contracts of 0.001 BTC
    request.client_order_id = ent::order::ClientOrderId("stream-m1");
    request.extra_params = ent::order::ExtraParams{{"leverage", "5"}};
    auto placed = run((*rest)->place_order(request));
    ASSERT_TRUE(placed.has_value()) << placed.error().message();
    auto matched = next(*orders);
    auto filled = next(*orders);
    ASSERT_TRUE(matched && filled);
    EXPECT_EQ(matched->client_order_id, "stream-m1");
    EXPECT_EQ(filled->status, ent::order::OrderStatus::UselessStatus); // "filled" of a taker order
    EXPECT_EQ(matched->status, ent::order::OrderStatus::Filled);       // its match filled it whole
    EXPECT_NEAR(matched->size, 0.01, 1e-12);
    EXPECT_EQ(matched->time_in_force, ent::order::TimeInForce::IOC);
    auto position = next(*positions);
    ASSERT_TRUE(position);
    ASSERT_EQ(position->size(), 1u);
    EXPECT_EQ((*position)[0].symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_NEAR((*position)[0].quantity, 0.01, 1e-12); // 10 lots of 0.001 BTC
    EXPECT_EQ((*position)[0].position_side, ent::position::PositionSide::OneWayLong);
}

// KuCoin's examples show the account-wide order topics' pushes under the
// contract's own topic, and the spot ones under the V2 topic: both are
// this stream's orders.
TEST_F(KucoinStreamsTest, OrderPushesUnderTheDocumentedTopicSpellings) {
    struct Case {
        const char* name;
        bool futures;
        std::string subscribed;
        std::string message;
        std::string order_id;
    };
    const Case cases[] = {
        // kucoin-universal-sdk spec/ws/openapi-futures-private.json, /contractMarket/tradeOrders
        {"futures, the contract's topic", true, "/contractMarket/tradeOrders",
         R"({"topic":"/contractMarket/tradeOrders:XBTUSDTM","type":"message","subject":"symbolOrderChange",)"
         R"("userId":"633559791e1cbc0001f319bc","channelType":"private","data":{"symbol":"XBTUSDTM","side":"buy",)"
         R"("canceledSize":"0","orderId":"247899236673269761","liquidity":"maker","marginMode":"ISOLATED",)"
         R"("type":"open","orderTime":1731916985768138917,"size":"1","filledSize":"0","price":"91670",)"
         R"("remainSize":"1","status":"open","ts":1731916985789000000}})",
         "247899236673269761"},
        // kucoin-universal-sdk spec/ws/openapi-spot-private.json, /spotMarket/tradeOrders
        {"spot, the V2 topic", false, "/spotMarket/tradeOrders",
         R"({"topic":"/spotMarket/tradeOrdersV2","type":"message","subject":"orderChange",)"
         R"("userId":"633559791e1cbc0001f319bc","channelType":"private","data":{"canceledSize":"0",)"
         R"("clientOid":"5c52e11203aa677f33e493fb","filledSize":"0","orderId":"6720ecd9ec71f4000747731a",)"
         R"("orderTime":1730211033305,"orderType":"limit","originSize":"0.00001","price":"50000",)"
         R"("remainSize":"0.00001","side":"buy","size":"0.00001","status":"open","symbol":"BTC-USDT",)"
         R"("ts":1730211033335000000,"type":"open"}})",
         "6720ecd9ec71f4000747731a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& fake = c.futures ? kucoin_test::fake_futures() : kucoin_test::fake_spot();
        std::unique_ptr<vx_core::domain::exchanges::listener::UnifiedOrderListener> client;
        if (c.futures) {
            auto made = run(linear_private::Client::create(config<linear_private::Config>()));
            ASSERT_TRUE(made.has_value()) << to_string(made.error());
            client = std::move(*made);
        } else {
            auto made = run(spot_private::Client::create(config<spot_private::Config>()));
            ASSERT_TRUE(made.has_value()) << to_string(made.error());
            client = std::move(*made);
        }
        auto orders = run(client->listen_unified_orders({{}}));
        ASSERT_TRUE(orders.has_value());
        ASSERT_TRUE(vx_core::testing::wait_until([&] { return holders(fake, c.subscribed) == 1; }));
        const auto reached = fake.command({{"cmd", "stream_push"},
                                           {"path", "/"},
                                           {"topic", c.subscribed},
                                           {"message", boost::json::parse(c.message)}});
        EXPECT_EQ(reached.at("reached"), 1);
        auto order = next(*orders);
        ASSERT_TRUE(order);
        EXPECT_EQ(order->exchange_order_id, c.order_id);
        EXPECT_EQ(order->status, ent::order::OrderStatus::Created);
    }
}

// An order filled while the private stream was down: the stream never tells
// it, and KuCoin's REST interface, asked after the reconnection as the
// exchange trader asks, tells it filled.
TEST_F(KucoinStreamsTest, AFillDuringAnOutageIsToldByRestAfterTheReconnection) {
    auto& fake = kucoin_test::fake_futures();
    auto resting = resting_linear_order("outage-1");
    ASSERT_TRUE(resting);
    auto& [client, orders, rest, request, created] = *resting;

    const auto before = connected_with(fake).size();
    fake.command({{"cmd", "stream_outage"}, {"path", "/"}, {"seconds", 0.3}});
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return holders(fake, "/contractMarket/tradeOrders") == 0; }));
    const auto filled = fake.command({{"cmd", "fill_order"}, {"clientOid", "outage-1"}});
    EXPECT_EQ(filled.at("pushed").as_int64(), 0);
    ASSERT_TRUE(vx_core::testing::wait_until([&] {
        return connected_with(fake).size() > before && holders(fake, "/contractMarket/tradeOrders") == 1;
    }));
    EXPECT_FALSE(next(orders, std::chrono::milliseconds(50))) << "the stream cannot tell a fill it missed";

    const auto* query = dynamic_cast<const vx_core::domain::exchanges::rest_caller::OrderStateQuery*>(rest.get());
    ASSERT_NE(query, nullptr);
    auto state = run(query->unified_order_state(request.currency_pair, ent::order::ClientOrderId("outage-1")));
    ASSERT_TRUE(state.has_value());
    ASSERT_TRUE(*state);
    EXPECT_EQ((*state)->status, ent::order::OrderStatus::Filled);
    EXPECT_NEAR((*state)->filled_size, 0.01, 1e-12);
    EXPECT_EQ((*state)->exchange_order_id, created.exchange_order_id);
    EXPECT_EQ((*state)->price, 29000.0);
}

// KuCoin's stream login is the token request of each connection: a key it
// refuses there on a reconnection is retried with the reconnect waits, and
// once it takes the key again the stream goes on.
TEST_F(KucoinStreamsTest, ARefusedTokenOnAReconnectionIsRetried) {
    auto& fake = kucoin_test::fake_spot();
    auto client = run(spot_private::Client::create(config<spot_private::Config>()));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto orders = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value());
    const auto before = connected_with(fake).size();
    const auto tokens_before = issued(fake).size();
    fake.command({{"cmd", "stream_refuse_login"}, {"times", 2}, {"ret_msg", "KC-API-KEY not exists"}});
    fake.command({{"cmd", "stream_drop"}, {"path", "/"}});
    ASSERT_TRUE(vx_core::testing::wait_until([&] {
        return connected_with(fake).size() > before && holders(fake, "/spotMarket/tradeOrders") == 1;
    }));
    // The refused requests got no token; the one let in did.
    EXPECT_EQ(issued(fake).size(), tokens_before + 1);
    auto push = kucoin_streams::SpotHost::order_push("BTC-USDT");
    fake.command({{"cmd", "stream_push"}, {"path", "/"}, {"topic", push.topic}, {"message", push.message}});
    EXPECT_TRUE(next(*orders));
}

// A resting order's fill in parts: each maker match that leaves some of it
// on the book is a partial fill with its filled size, in the base asset.
TEST_F(KucoinStreamsTest, AMakersPartialFillsAreToldAsTheyCome) {
    auto& fake = kucoin_test::fake_futures();
    auto resting = resting_linear_order("parts-1");
    ASSERT_TRUE(resting);
    auto& orders = resting->orders;

    fake.command({{"cmd", "fill_order"}, {"clientOid", "parts-1"}, {"size", 4}});
    auto first = next(orders);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, ent::order::OrderStatus::PartiallyFilled);
    EXPECT_NEAR(first->filled_size, 0.004, 1e-12);
    EXPECT_NEAR(first->remain_size, 0.006, 1e-12);
    EXPECT_NEAR(first->size, 0.01, 1e-12);
    fake.command({{"cmd", "fill_order"}, {"clientOid", "parts-1"}, {"size", 3}});
    auto second = next(orders);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, ent::order::OrderStatus::PartiallyFilled);
    EXPECT_NEAR(second->filled_size, 0.007, 1e-12);
    // The match that completes it is told by its "filled".
    fake.command({{"cmd", "fill_order"}, {"clientOid", "parts-1"}});
    auto last_match = next(orders);
    auto filled = next(orders);
    ASSERT_TRUE(last_match && filled);
    EXPECT_EQ(last_match->status, ent::order::OrderStatus::UselessStatus);
    EXPECT_EQ(filled->status, ent::order::OrderStatus::Filled);
    EXPECT_NEAR(filled->filled_size, 0.01, 1e-12);
}

// KuCoin: "the client side needs to send ping messages every pingInterval
// time". The client pings at the interval of the token reply, not at its
// own heartbeat option's pace.
TEST_F(KucoinStreamsTest, PingsAtTheTokenRepliesInterval) {
    auto& fake = kucoin_test::fake_futures();
    fake.command({{"cmd", "set_ping_interval"}, {"ms", 250}});
    auto settings = config<linear_private::Config>();
    settings.heartbeat = vx_core::client::ws::models::HeartbeatOptions{}; // 20 s of its own
    auto client = run(linear_private::Client::create(settings));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto orders = run((*client)->listen_orders());
    ASSERT_TRUE(orders.has_value());
    const auto pings = [&] { return fake.command({{"cmd", "pings"}}).at("pings").as_array(); };
    // The login's ping and the first heartbeat go at once; then one every 250 ms.
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return pings().size() >= 7; }, std::chrono::seconds(5)));
    const auto seen = pings();
    const double first = seen.at(1).as_object().at("at").to_number<double>();
    const double last = seen.back().as_object().at("at").to_number<double>();
    const double per_ping = (last - first) / static_cast<double>(seen.size() - 2);
    EXPECT_GT(per_ping, 0.15);
    EXPECT_LT(per_ping, 0.5);
}

} // namespace
