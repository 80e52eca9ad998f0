#include "binance/tests/ws/binance_streams.hpp"
#include "kit/testing/book_restart.hpp"

// The stream conformance battery for Binance's spot, cross-margin, USD-M and
// COIN-M streams, and what only Binance has: the futures listen keys
// (refused, renewed, never shown) and the local order book's
// resynchronisation. The spot and margin WebSocket API subscription has its
// own tests (ws_api_user_data_test.cpp).

#include <chrono>
#include <map>
#include <thread>

#include "binance/inverse/rest/client.hpp"
#include "binance/linear/rest/client.hpp"
#include "binance/linear/ws/private/client.hpp"
#include "binance/spot/rest/client.hpp"
#include "binance/spot/ws/private/client.hpp"
#include "vx_core/testing/wait_until.hpp"

namespace {

namespace ent = vx_core::domain::exchanges::entities;
using binance_streams::BinanceStreams;
using vx_exchanges::kit::testing::next;
using vx_exchanges::kit::testing::run;

struct Spot {
    static constexpr ent::Exchange exchange = ent::Exchange::BinanceSpot;
    static constexpr std::string_view fake_market = "spot";
    static constexpr bool futures = false;
    static constexpr bool routed = false;
    static ent::CurrencyPair pair() { return {"BTC", "USDT"}; }
    static ent::CurrencyPair other_pair() { return {"ETH", "USDT"}; }
    static ent::CurrencyPair unknown_pair() { return {"NOPE", "USDT"}; }
};

struct SpotMargin : Spot {
    static constexpr ent::Exchange exchange = ent::Exchange::BinanceSpotMargin;
    static constexpr std::string_view fake_market = "margin";
};

struct Linear : Spot {
    static constexpr ent::Exchange exchange = ent::Exchange::BinanceLinear;
    static constexpr std::string_view fake_market = "usdm";
    static constexpr bool futures = true;
    static constexpr bool routed = true;
};

struct Inverse : Linear {
    static constexpr ent::Exchange exchange = ent::Exchange::BinanceInverse;
    static constexpr std::string_view fake_market = "coinm";
    static constexpr bool routed = false;
    static ent::CurrencyPair pair() { return {"BTC", "USD"}; }
    static ent::CurrencyPair other_pair() { return {"ETH", "USD"}; }
    static ent::CurrencyPair unknown_pair() { return {"NOPE", "USD"}; }
};

using SpotStreams = BinanceStreams<Spot>;
using SpotMarginStreams = BinanceStreams<SpotMargin>;
using LinearStreams = BinanceStreams<Linear>;
using InverseStreams = BinanceStreams<Inverse>;

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(BinanceSpot, StreamConformance, SpotStreams);
INSTANTIATE_TYPED_TEST_SUITE_P(BinanceSpotMargin, StreamConformance, SpotMarginStreams);
INSTANTIATE_TYPED_TEST_SUITE_P(BinanceLinear, StreamConformance, LinearStreams);
INSTANTIATE_TYPED_TEST_SUITE_P(BinanceInverse, StreamConformance, InverseStreams);
} // namespace vx_exchanges::kit::testing

namespace {

using binance_test::fake_binance;

class BinanceStreamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_binance().reset();
        binance_streams::route_streams();
    }

    vx_exchanges::kit::testing::StreamOptions options() const {
        vx_exchanges::kit::testing::StreamOptions o;
        o.subscription.timeout = std::chrono::seconds(3);
        o.subscription.login_timeout = std::chrono::seconds(3);
        o.reconnect.retry_schedule = [] {
            return std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(20));
        };
        o.reconnect.max_backoff = std::chrono::milliseconds(100);
        o.cache = cache;
        return o;
    }

    vx_exchanges::binance::ws::PrivateConfig private_config() const {
        vx_exchanges::binance::ws::PrivateConfig c;
        const auto o = options();
        c.subscription = o.subscription;
        c.reconnect = o.reconnect;
        c.cache = cache;
        c.environment = ent::Environment::Testnet;
        c.api_key = std::string(binance_test::kKey);
        c.api_secret = std::string(binance_test::kSecret);
        return c;
    }

    // The requests the fake took on a path, by method.
    std::size_t requests_to(std::string_view method, std::string_view path) {
        std::size_t count = 0;
        for (const auto& request : fake_binance().requests())
            count += request.as_object().at("method").as_string() == method &&
                     request.as_object().at("path").as_string() == path;
        return count;
    }

    // The next depth update of the fake's book; `levels` ("b", "a") replace its own.
    boost::json::object depth_push(std::string_view market, std::string_view symbol, std::string_view topic,
                                   bool gap = false, const boost::json::object& levels = {},
                                   std::string_view path = "/ws") {
        boost::json::object command{{"cmd", "depth_push"}, {"market", market}, {"symbol", symbol},
                                    {"topic", topic},      {"gap", gap},       {"path", path}};
        for (const auto& [key, value] : levels)
            command[key] = value;
        auto reply = fake_binance().command(command);
        EXPECT_EQ(reply.at("reached").as_int64(), 1);
        return reply;
    }

    template <typename Traits>
    auto listener() {
        return listener_on<Traits>(Traits::credentials(std::string(binance_test::kKey),
                                                       std::string(binance_test::kSecret), ent::Environment::Testnet));
    }
    template <typename Traits>
    auto listener_on(ent::ExchangeCredentials credentials) {
        return run(Traits::order_listener(std::move(credentials), options()));
    }

    // The book: the snapshot, the updates that continue it, and after a gap
    // a fresh snapshot that the following updates continue.
    template <typename Traits>
    void gap_resyncs(std::string_view market, std::string_view depth_path) {
        auto client = run(Traits::market_data(Traits::credentials("", "", ent::Environment::Testnet), options()));
        ASSERT_TRUE(client.has_value()) << to_string(client.error());
        const auto pair = Traits::pair();
        auto books = run((*client)->unified_order_book({{pair, std::nullopt}}));
        ASSERT_TRUE(books.has_value()) << to_string(books.error());
        const std::string symbol = Traits::symbol(pair);
        const std::string topic = binance_streams::lowered(symbol) + "@depth@100ms";
        using Type = ent::market::OrderBookDataType;

        // The first update makes the client take a snapshot that already holds it.
        auto first = depth_push(market, symbol, topic, false, {}, Traits::book_path());
        auto snapshot = next(*books);
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->data_type, Type::Snapshot);
        EXPECT_EQ(snapshot->last_update_id, static_cast<std::uint64_t>(first.at("u").as_int64()));
        for (int i = 0; i < 2; ++i) {
            depth_push(market, symbol, topic, false, {}, Traits::book_path());
            auto delta = next(*books);
            ASSERT_TRUE(delta);
            EXPECT_EQ(delta->data_type, Type::Delta);
            EXPECT_EQ(delta->symbol, pair);
        }
        EXPECT_EQ(requests_to("GET", depth_path), 1u);

        // A hole: the update is dropped and the next one brings a new snapshot.
        depth_push(market, symbol, topic, true, {}, Traits::book_path());
        auto after_gap = depth_push(market, symbol, topic, false, {}, Traits::book_path());
        auto fresh = next(*books);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->data_type, Type::Snapshot);
        EXPECT_EQ(fresh->last_update_id, static_cast<std::uint64_t>(after_gap.at("u").as_int64()));
        EXPECT_EQ(requests_to("GET", depth_path), 2u);
        depth_push(market, symbol, topic, false, {}, Traits::book_path());
        auto resumed = next(*books);
        ASSERT_TRUE(resumed);
        EXPECT_EQ(resumed->data_type, Type::Delta);
        EXPECT_FALSE(next(*books, std::chrono::milliseconds(50)));
    }

    // An update in step that carries a level making no sense, or one that
    // cannot be read, is never applied under the updates after it (a new
    // snapshot is taken at once for a senseless level; for an unreadable
    // one, when the next update shows the gap), and a warning names the
    // stream and why.
    template <typename Traits>
    void refused_update_resyncs(std::string_view market) {
        using boost::json::array;
        using Type = ent::market::OrderBookDataType;
        const auto pair = Traits::pair();
        const std::string symbol = Traits::symbol(pair);
        const std::string topic = binance_streams::lowered(symbol) + "@depth@100ms";
        struct Row {
            const char* what;
            boost::json::object levels;
            std::string warned;
        };
        const std::vector<Row> rows{
            {"NaN price beside a sane level",
             {{"b", array{array{"100.5", "2"}, array{"NaN", "1"}}}, {"a", array{array{"101.5", "0"}}}},
             "Refused an order book update of " + symbol},
            {"negative quantity", {{"a", array{array{"101.5", "-1"}}}}, "asks[0].size -1 is not a finite number"},
            {"infinite price", {{"b", array{array{"inf", "1"}}}}, "bids[0].price inf is not a finite number above 0"},
            {"zero price", {{"b", array{array{"0", "1"}}}}, "bids[0].price 0 is not a finite number above 0"},
            {"unreadable price", {{"b", array{array{"abc", "1"}}}}, "Unreadable record on channel " + topic},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            auto client = run(Traits::market_data(Traits::credentials("", "", ent::Environment::Testnet), options()));
            ASSERT_TRUE(client.has_value()) << to_string(client.error());
            auto books = run((*client)->unified_order_book({{pair, std::nullopt}}));
            ASSERT_TRUE(books.has_value()) << to_string(books.error());
            vx_core::log::ScopedCapture capture;
            depth_push(market, symbol, topic, false, {}, Traits::book_path());
            auto snapshot = next(*books);
            ASSERT_TRUE(snapshot);
            ASSERT_EQ(snapshot->data_type, Type::Snapshot);
            depth_push(market, symbol, topic, false, {}, Traits::book_path());
            auto in_step = next(*books);
            ASSERT_TRUE(in_step);
            ASSERT_EQ(in_step->data_type, Type::Delta);

            const auto bad = depth_push(market, symbol, topic, false, row.levels, Traits::book_path());
            vx_exchanges::kit::testing::expect_book_starts_again(
                *books, static_cast<std::uint64_t>(bad.at("u").as_int64()),
                [&] { depth_push(market, symbol, topic, false, {}, Traits::book_path()); });
            bool warned = false;
            for (const auto& record : capture->records())
                warned = warned || (record.level == vx_core::log::Level::Warn &&
                                    record.text.find(row.warned) != std::string::npos);
            EXPECT_TRUE(warned) << "no warning names " << row.warned;
        }
    }

    // A futures order partly filled, then ended with the rest unfilled:
    // cancelled by the client, or expired by the venue ("X" EXPIRED). The
    // fill's update tells what filled and at what price (its "L"); the end's
    // update, whose "L" is 0, tells the same total at the average "ap", so
    // that a trader can book the fill from either.
    template <typename Traits, typename Rest>
    void partly_filled_then_ended(std::string_view market, ent::CurrencyPair pair, double size, double part) {
        auto client = listener<Traits>();
        ASSERT_TRUE(client.has_value()) << to_string(client.error());
        auto orders = run((*client)->listen_unified_orders({{}}));
        ASSERT_TRUE(orders.has_value());
        auto rest = run(Rest::create(binance_test::config_for(cache)));
        ASSERT_TRUE(rest.has_value());
        for (const std::string end : {"cancelled", "expired"}) {
            SCOPED_TRACE(end);
            auto request = binance_test::order(pair.base, pair.quote, ent::order::OrderType::limit(),
                                               ent::order::OrderSide::Buy, size, 29900);
            request.client_order_id = ent::order::ClientOrderId{"part-" + end};
            ASSERT_TRUE(run((*rest)->unified_create_order(request)).has_value());
            auto created = next(*orders);
            ASSERT_TRUE(created);
            EXPECT_EQ(created->status, ent::order::OrderStatus::Created);

            fake_binance().command({{"cmd", "fill_order"},
                                    {"market", market},
                                    {"clientOrderId", "part-" + end},
                                    {"quantity", vx_exchanges::binance::rest::number_text(part)},
                                    {"price", "29850"}});
            auto filled = next(*orders);
            ASSERT_TRUE(filled);
            EXPECT_EQ(filled->status, ent::order::OrderStatus::PartiallyFilled);
            EXPECT_EQ(filled->filled_size, part);
            EXPECT_EQ(filled->price, 29850.0); // what it traded at, better than the limit

            if (end == "cancelled") {
                ent::order::CancelOrderRequest cancel;
                cancel.order_id = ent::order::ClientOrderId("part-" + end);
                cancel.currency_pair = pair;
                ASSERT_TRUE(run((*rest)->unified_cancel_order(cancel)).has_value());
            } else {
                fake_binance().command(
                    {{"cmd", "expire_order"}, {"market", market}, {"clientOrderId", "part-" + end}});
            }
            auto ended = next(*orders);
            ASSERT_TRUE(ended);
            EXPECT_EQ(ended->status, ent::order::OrderStatus::Cancelled);
            EXPECT_EQ(ended->client_order_id, "part-" + end);
            EXPECT_EQ(ended->size, size);
            EXPECT_EQ(ended->filled_size, part);
            EXPECT_NEAR(ended->remain_size, size - part, 1e-12);
            EXPECT_EQ(ended->price, 29850.0);
        }
    }

    // The futures markets' conditional orders live in the Algo Order API;
    // their ALGO_UPDATE events reach the order listener under the ids their
    // placement answered: waiting, triggered, then filled by their order in
    // the matching engine, whose own updates (under the id "ai" names) and the
    // FINISHED event both tell the fill under those ids, as a market order at
    // the price it traded. Either alone tells it; told twice, the trader keeps
    // it once. `quantity` is the market's unit (USD-M coins, COIN-M contracts).
    template <typename Streams, typename Rest>
    void stop_fills_reach_the_listener(bool order_updates, bool finished, int fills, double quantity) {
        auto client = listener<Streams>();
        ASSERT_TRUE(client.has_value()) << to_string(client.error());
        auto orders = run((*client)->listen_unified_orders({{}}));
        ASSERT_TRUE(orders.has_value());
        auto rest = run(Rest::create(binance_test::config_for(cache)));
        ASSERT_TRUE(rest.has_value());
        const auto pair = Streams::pair();
        const std::string id = std::string("stop-") + (finished ? "f" : "") + (order_updates ? "o" : "");
        auto stop = binance_test::order(pair.base, pair.quote,
                                        ent::order::OrderType::stop_market(ent::order::Direction::Down, 25000),
                                        ent::order::OrderSide::Sell, quantity, 30000);
        stop.client_order_id = ent::order::ClientOrderId{id};
        auto placed = run((*rest)->unified_create_order(stop));
        ASSERT_TRUE(placed.has_value()) << placed.error();
        const auto of_stop = [&]() -> std::optional<ent::market::UnifiedOrderUpdate> {
            for (int i = 0; i < 8; ++i) {
                auto update = next(*orders, std::chrono::milliseconds(500));
                if (!update)
                    return std::nullopt;
                if (update->client_order_id == id)
                    return update;
            }
            return std::nullopt;
        };
        auto waiting = of_stop();
        ASSERT_TRUE(waiting);
        EXPECT_EQ(waiting->status, ent::order::OrderStatus::Untriggered);
        EXPECT_EQ(waiting->exchange_order_id, placed->exchange_order_id.value);
        EXPECT_EQ(waiting->order_type, ent::order::OrderType::stop_market(ent::order::Direction::Down, 25000));
        EXPECT_EQ(waiting->exchange, Streams::exchange);
        EXPECT_EQ(waiting->symbol, pair);

        // A long for the stop to close, then the trigger.
        ASSERT_TRUE(run((*rest)->unified_create_order(binance_test::order(
                        pair.base, pair.quote, ent::order::OrderType::market(), ent::order::OrderSide::Buy, quantity,
                        30000)))
                        .has_value());
        fake_binance().command({{"cmd", "trigger_algo"},
                                {"clientAlgoId", id},
                                {"order_updates", order_updates},
                                {"finished", finished}});
        auto triggered = of_stop();
        ASSERT_TRUE(triggered);
        EXPECT_EQ(triggered->status, ent::order::OrderStatus::Triggered);
        EXPECT_EQ(triggered->order_type, ent::order::OrderType::market());
        for (int i = 0; i < fills; ++i) {
            SCOPED_TRACE(i);
            auto filled = of_stop();
            ASSERT_TRUE(filled);
            EXPECT_EQ(filled->status, ent::order::OrderStatus::Filled);
            EXPECT_EQ(filled->exchange_order_id, placed->exchange_order_id.value);
            EXPECT_EQ(filled->order_type, ent::order::OrderType::market());
            EXPECT_EQ(filled->filled_size, quantity);
            EXPECT_EQ(filled->size, quantity);
            EXPECT_EQ(filled->price, 30000.0); // the fake fills at the mark price
        }
        EXPECT_FALSE(of_stop());
    }

    // After Binance's "listenKeyExpired" nothing more comes on that
    // connection: the listener asks for a new key and connects again, and an
    // order filled after the expiry is heard there. The fake tells the event
    // in the market's documented shape (USD-M in the stream/data envelope).
    template <typename Streams, typename Rest>
    void an_expired_listen_key_is_replaced(std::string_view market, std::string_view key_path, double quantity,
                                           double price) {
        vx_core::log::ScopedCapture capture;
        auto client = listener<Streams>();
        ASSERT_TRUE(client.has_value()) << to_string(client.error());
        auto orders = run((*client)->listen_unified_orders({{}}));
        ASSERT_TRUE(orders.has_value());
        auto rest = run(Rest::create(binance_test::config_for(cache)));
        ASSERT_TRUE(rest.has_value());
        const auto pair = Streams::pair();
        auto resting = binance_test::order(pair.base, pair.quote, ent::order::OrderType::limit(),
                                           ent::order::OrderSide::Buy, quantity, price);
        resting.client_order_id = ent::order::ClientOrderId{"after-expiry"};
        ASSERT_TRUE(run((*rest)->unified_create_order(resting)).has_value());
        auto created = next(*orders);
        ASSERT_TRUE(created);
        EXPECT_EQ(created->status, ent::order::OrderStatus::Created);

        const auto keys_before = requests_to("POST", key_path);
        const auto connections = fake_binance().command({{"cmd", "stream_state"}}).at("connections").as_int64();
        const auto old_key = fake_binance().command({{"cmd", "listen_keys"}}).at("listen_keys").as_object();
        ASSERT_EQ(fake_binance().command({{"cmd", "expire_listen_key"}, {"market", market}}).at("expired").as_int64(),
                  1);
        ASSERT_TRUE(vx_core::testing::wait_until([&] {
            return fake_binance().command({{"cmd", "stream_state"}}).at("connections").as_int64() > connections;
        }));
        EXPECT_GT(requests_to("POST", key_path), keys_before);
        const auto new_key = fake_binance().command({{"cmd", "listen_keys"}}).at("listen_keys").as_object();
        ASSERT_EQ(new_key.size(), old_key.size());
        for (const auto& [key, _] : old_key)
            EXPECT_FALSE(new_key.contains(key)) << "the expired key is not used again";

        auto filled_state = fake_binance().command(
            {{"cmd", "fill_order"}, {"market", market}, {"clientOrderId", "after-expiry"}});
        EXPECT_EQ(filled_state.at("reached").as_int64(), 1);
        std::optional<ent::market::UnifiedOrderUpdate> filled;
        for (int i = 0; i < 4 && !(filled && filled->status == ent::order::OrderStatus::Filled); ++i)
            filled = next(*orders);
        ASSERT_TRUE(filled);
        EXPECT_EQ(filled->status, ent::order::OrderStatus::Filled);
        EXPECT_EQ(filled->client_order_id, "after-expiry");
        EXPECT_EQ(filled->filled_size, quantity);
        EXPECT_TRUE(capture.sink().contains("The venue ended the session; connecting again"));
        for (const auto& [key, _] : old_key)
            EXPECT_FALSE(capture.sink().contains(std::string(key))) << "no listen key in a log line";
        for (const auto& [key, _] : new_key)
            EXPECT_FALSE(capture.sink().contains(std::string(key))) << "no listen key in a log line";
    }

    std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> cache =
        std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(64);
};

// A listen-key request the venue refuses fails that connection attempt with
// an error (never a bogus address); the next attempt, after the backoff,
// gets a key and connects.
TEST_F(BinanceStreamsTest, ListenKeyRefusedThenGrantedConnects) {
    vx_core::log::ScopedCapture capture;
    fake_binance().command({{"cmd", "script"},
                            {"path", "/fapi/v1/listenKey"},
                            {"fault",
                             {{"code", -1001},
                              {"status", 400},
                              {"msg", "Internal error; unable to process your request. Please try again."}}},
                            {"times", 1}});
    auto client = listener<LinearStreams>();
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    EXPECT_EQ(requests_to("POST", "/fapi/v1/listenKey"), 2u);
    EXPECT_TRUE(capture.sink().contains("Error while getting listen key: "));
    EXPECT_TRUE(capture.sink().contains("Internal error; unable to process your request."));
    EXPECT_FALSE(capture.sink().contains("wss://fstream.binancefuture.com/private/ws/Error")); // no address made of the error
    // The stream works on the key it finally got.
    auto orders = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value());
    fake_binance().command({{"cmd", "stream_push"},
                            {"path", LinearStreams::user_path()},
                            {"topic", "ORDER_TRADE_UPDATE"},
                            {"message", LinearStreams::order(Linear::pair()).message}});
    EXPECT_TRUE(next(*orders));
}

// A key refused on every attempt fails the construction with the venue's
// text once the reconnect schedule is spent.
TEST_F(BinanceStreamsTest, ListenKeyRefusedForGoodFailsTheConstruction) {
    fake_binance().command({{"cmd", "script"},
                            {"path", "/fapi/v1/listenKey"},
                            {"fault", {{"code", -2015}, {"status", 401}}},
                            {"times", -1}});
    auto client = listener<LinearStreams>();
    ASSERT_FALSE(client.has_value());
    EXPECT_NE(to_string(client.error()).find("Invalid API-key, IP, or permissions for action."), std::string::npos)
        << to_string(client.error());
    EXPECT_EQ(requests_to("POST", "/fapi/v1/listenKey"), 4u); // the first attempt and three retries
}

// The keep-alive renews the key while the client lives and ends with it.
TEST_F(BinanceStreamsTest, KeepAliveEndsWhenTheClientIsDropped) {
    vx_core::log::ScopedCapture capture;
    using Client = vx_exchanges::binance::linear::ws::private_::client::Client;
    auto client = run(Client::create(private_config(), std::chrono::milliseconds(30)));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    // The connection's request, then renewals.
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return requests_to("POST", "/fapi/v1/listenKey") >= 3; }));
    EXPECT_FALSE(capture.sink().contains("Listen-key keep-alive ended"));
    client->reset();
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return capture.sink().contains("Listen-key keep-alive ended"); }));
    const auto after = requests_to("POST", "/fapi/v1/listenKey");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(requests_to("POST", "/fapi/v1/listenKey"), after);
}

// A released client's key is still renewed while a stream it opened is
// read (the exchange trader keeps only the stream), and no longer after.
TEST_F(BinanceStreamsTest, KeepAliveRenewsWhileAStreamOfTheReleasedClientIsRead) {
    vx_core::log::ScopedCapture capture;
    using Client = vx_exchanges::binance::linear::ws::private_::client::Client;
    auto client = run(Client::create(private_config(), std::chrono::milliseconds(30)));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto opened = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(opened.has_value());
    std::optional orders{std::move(*opened)};
    client->reset();
    const auto released = requests_to("POST", "/fapi/v1/listenKey");
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return requests_to("POST", "/fapi/v1/listenKey") >= released + 3; }));
    EXPECT_FALSE(capture.sink().contains("Listen-key keep-alive ended"));

    orders.reset();
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return capture.sink().contains("Listen-key keep-alive ended"); }));
    const auto after = requests_to("POST", "/fapi/v1/listenKey");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(requests_to("POST", "/fapi/v1/listenKey"), after);
}

// The listen key stands only in the stream address: no log line, debug text,
// base address or error text shows it, through a reconnection too.
TEST_F(BinanceStreamsTest, ListenKeyNeverReachesALogLineOrDebugText) {
    vx_core::log::ScopedCapture capture;
    using Client = vx_exchanges::binance::linear::ws::private_::client::Client;
    auto client = run(Client::create(private_config(), std::chrono::milliseconds(40)));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    const std::string key = binance_streams::listen_key_of("usdm");
    ASSERT_FALSE(key.empty());
    auto orders = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value());
    const auto before = fake_binance().command({{"cmd", "stream_state"}}).at("connections").as_int64();
    fake_binance().command({{"cmd", "stream_drop"}, {"path", LinearStreams::user_path()}});
    ASSERT_TRUE(vx_core::testing::wait_until([&] {
        return fake_binance().command({{"cmd", "stream_state"}}).at("connections").as_int64() > before;
    }));
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return requests_to("POST", "/fapi/v1/listenKey") >= 3; }));
    EXPECT_FALSE(capture.sink().contains(key));
    EXPECT_TRUE(capture.sink().contains("connecting to wss://fstream.binancefuture.com/private/ws/<listen key>"));
    EXPECT_EQ((*client)->debug_string().find(key), std::string::npos);
    EXPECT_EQ(run((*client)->base_url()), "wss://fstream.binancefuture.com/private/ws");
    EXPECT_EQ(vx_exchanges::binance::ws::mask_listen_key("wss://fstream.binancefuture.com/private/ws/" + key),
              "wss://fstream.binancefuture.com/private/ws/<listen key>");
}

// Orders placed over REST reach the account's order listener.
TEST_F(BinanceStreamsTest, OrdersPlacedOverRestReachTheListeners) {
    auto spot_listener = listener<SpotStreams>();
    auto linear_listener = listener<LinearStreams>();
    ASSERT_TRUE(spot_listener && linear_listener);
    auto spot_orders = run((*spot_listener)->listen_unified_orders({{}}));
    auto linear_orders = run((*linear_listener)->listen_unified_orders({{}}));
    ASSERT_TRUE(spot_orders && linear_orders);

    auto spot_rest = run(vx_exchanges::binance::spot::rest::client::Client::create(binance_test::config_for(cache)));
    ASSERT_TRUE(spot_rest.has_value());
    auto placed = run((*spot_rest)->unified_create_order(
        binance_test::order("ETH", "USDT", ent::order::OrderType::limit(), ent::order::OrderSide::Buy, 0.05, 2000)));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    auto update = next(*spot_orders);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->exchange, ent::Exchange::BinanceSpot);
    EXPECT_EQ(update->symbol, ent::CurrencyPair("ETH", "USDT"));
    EXPECT_EQ(update->status, ent::order::OrderStatus::Created);
    EXPECT_EQ(update->size, 0.05);
    EXPECT_EQ(update->price, 2000.0);
    EXPECT_FALSE(next(*linear_orders, std::chrono::milliseconds(100))); // another market's account

    auto linear_rest =
        run(vx_exchanges::binance::linear::rest::client::Client::create(binance_test::config_for(cache)));
    ASSERT_TRUE(linear_rest.has_value());
    auto bought = run((*linear_rest)->unified_create_order(
        binance_test::order("BTC", "USDT", ent::order::OrderType::market(), ent::order::OrderSide::Buy, 0.01, 30000)));
    ASSERT_TRUE(bought.has_value()) << bought.error();
    auto filled = next(*linear_orders);
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->exchange, ent::Exchange::BinanceLinear);
    EXPECT_EQ(filled->status, ent::order::OrderStatus::Filled);
    EXPECT_EQ(filled->filled_size, 0.01);
    EXPECT_FALSE(filled->is_hedge_mode);
    EXPECT_FALSE(next(*spot_orders, std::chrono::milliseconds(100)));
}

// The venue refuses the account's listen key on reconnection (the user-data
// stream's login): each refusal is an attempt that failed, retried with the
// backoff, and the stream goes on once the venue grants a key again.
TEST_F(BinanceStreamsTest, ListenKeyRefusedOnReconnectionIsRetriedUntilGranted) {
    vx_core::log::ScopedCapture capture;
    auto client = listener<LinearStreams>();
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto orders = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value());
    const auto keys_before = requests_to("POST", "/fapi/v1/listenKey");
    fake_binance().command({{"cmd", "stream_refuse_login"},
                            {"times", 3},
                            {"ret_msg", "Invalid API-key, IP, or permissions for action."}});
    const auto before = fake_binance().command({{"cmd", "stream_state"}}).at("connections").as_int64();
    fake_binance().command({{"cmd", "stream_drop"}, {"path", LinearStreams::user_path()}});
    ASSERT_TRUE(vx_core::testing::wait_until([&] {
        return fake_binance().command({{"cmd", "stream_state"}}).at("connections").as_int64() > before;
    }));
    // Three refused keys, then the one granted.
    EXPECT_EQ(requests_to("POST", "/fapi/v1/listenKey"), keys_before + 4);
    EXPECT_TRUE(capture.sink().contains("Invalid API-key, IP, or permissions for action."));
    fake_binance().command({{"cmd", "stream_push"},
                            {"path", LinearStreams::user_path()},
                            {"topic", "ORDER_TRADE_UPDATE"},
                            {"message", LinearStreams::order(Linear::pair()).message}});
    auto update = next(*orders);
    ASSERT_TRUE(update);
    LinearStreams::expect_order(*update, Linear::pair());
}

TEST_F(BinanceStreamsTest, LinearExpiredListenKeyIsReplacedAndTheStreamGoesOn) {
    an_expired_listen_key_is_replaced<LinearStreams, vx_exchanges::binance::linear::rest::client::Client>(
        "usdm", "/fapi/v1/listenKey", 0.01, 29000);
}

TEST_F(BinanceStreamsTest, InverseExpiredListenKeyIsReplacedAndTheStreamGoesOn) {
    an_expired_listen_key_is_replaced<InverseStreams, vx_exchanges::binance::inverse::rest::client::Client>(
        "coinm", "/dapi/v1/listenKey", 2, 29000);
}

// Refused for longer than the refusal limit, the listen key ends the order
// stream with Binance's text instead of the stream asking for ever.
TEST_F(BinanceStreamsTest, ListenKeyRefusedForGoodOnReconnectionEndsTheStream) {
    using Client = vx_exchanges::binance::linear::ws::private_::client::Client;
    auto settings = private_config();
    settings.reconnect.refusal_limit = std::chrono::milliseconds(200);
    auto client = run(Client::create(std::move(settings)));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto orders = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value());
    fake_binance().command({{"cmd", "stream_refuse_login"},
                            {"times", nullptr},
                            {"ret_msg", "Invalid API-key, IP, or permissions for action."}});
    fake_binance().command({{"cmd", "stream_drop"}, {"path", LinearStreams::user_path()}});
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return orders->failure().has_value(); }));
    EXPECT_NE(orders->failure()->find("Invalid API-key, IP, or permissions for action."), std::string::npos)
        << *orders->failure();
    EXPECT_FALSE(next(*orders, std::chrono::milliseconds(50)));
}

using LinearRest = vx_exchanges::binance::linear::rest::client::Client;
using InverseRest = vx_exchanges::binance::inverse::rest::client::Client;

TEST_F(BinanceStreamsTest, ConditionalOrdersReachTheListenerThroughAlgoUpdates) {
    stop_fills_reach_the_listener<LinearStreams, LinearRest>(true, true, 2, 0.01);
}

TEST_F(BinanceStreamsTest, AStopsFillIsToldByItsFinishedEventAlone) {
    stop_fills_reach_the_listener<LinearStreams, LinearRest>(false, true, 1, 0.01);
}

TEST_F(BinanceStreamsTest, AStopsFillIsToldByItsOrderInTheMatchingEngineAlone) {
    stop_fills_reach_the_listener<LinearStreams, LinearRest>(true, false, 1, 0.01);
}

// COIN-M's conditional orders, in the Algo Order API since 2026-06-30, are
// told by the same events on its user-data stream.
TEST_F(BinanceStreamsTest, InverseConditionalOrdersReachTheListenerThroughAlgoUpdates) {
    stop_fills_reach_the_listener<InverseStreams, InverseRest>(true, true, 2, 3);
}

TEST_F(BinanceStreamsTest, InverseStopsFillIsToldByEitherEventAlone) {
    stop_fills_reach_the_listener<InverseStreams, InverseRest>(false, true, 1, 3);
    stop_fills_reach_the_listener<InverseStreams, InverseRest>(true, false, 1, 3);
}

// USD-M's streams take each kind on a path of its own since 2026 (the "/ws"
// address retired), in production (fstream.binance.com) and on the test
// network (fstream.binancefuture.com) alike: the books on "/public/ws", the
// other market data on "/market/ws", the account's events on
// "/private/ws/<listen key>". A stream asked for on the wrong path would
// never come.
TEST_F(BinanceStreamsTest, LinearStreamsTakeEachKindOnItsOwnPath) {
    for (const auto environment : {ent::Environment::Mainnet, ent::Environment::Testnet}) {
        SCOPED_TRACE(std::string(ent::to_string(environment)));
        fake_binance().reset();
        binance_streams::route_streams();
        const auto credentials = LinearStreams::credentials(std::string(binance_test::kKey),
                                                        std::string(binance_test::kSecret), environment);
        auto client = run(LinearStreams::market_data(credentials, options()));
        ASSERT_TRUE(client.has_value()) << to_string(client.error());
        const auto pair = LinearStreams::pair();
        const std::string symbol = LinearStreams::symbol(pair);
        auto books = run((*client)->unified_order_book({{pair, std::nullopt}}));
        ASSERT_TRUE(books.has_value()) << to_string(books.error());
        auto candles = run((*client)->unified_candle(
            {vx_core::domain::exchanges::market_data::CandleSubscription{pair, "1m", std::nullopt}}));
        ASSERT_TRUE(candles.has_value()) << to_string(candles.error());

        depth_push("usdm", symbol, binance_streams::lowered(symbol) + "@depth@100ms", false, {}, "/public/ws");
        auto book = next(*books);
        ASSERT_TRUE(book);
        EXPECT_EQ(book->symbol, pair);
        auto candle = LinearStreams::candle(pair);
        EXPECT_EQ(fake_binance()
                      .command({{"cmd", "stream_push"}, {"path", "/market/ws"}, {"topic", candle.topic},
                                {"message", candle.message}})
                      .at("reached")
                      .as_int64(),
                  1);
        auto read = next(*candles);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->symbol, pair);

        auto orders = listener_on<LinearStreams>(credentials);
        ASSERT_TRUE(orders.has_value()) << to_string(orders.error());
        auto updates = run((*orders)->listen_unified_orders({{}}));
        ASSERT_TRUE(updates.has_value());
        const std::string key = binance_streams::listen_key_of("usdm");
        ASSERT_FALSE(key.empty());
        std::map<std::string, std::vector<std::string>> topics_by_path;
        const auto state = fake_binance().command({{"cmd", "stream_state"}});
        for (const auto& session : state.at("sessions").as_array()) {
            auto& topics = topics_by_path[std::string(session.at("path").as_string())];
            for (const auto& topic : session.at("topics").as_array())
                topics.emplace_back(topic.as_string());
        }
        EXPECT_FALSE(topics_by_path.contains("/ws"));
        EXPECT_TRUE(topics_by_path.contains("/private/ws/" + key));
        EXPECT_EQ(topics_by_path["/public/ws"], std::vector<std::string>{binance_streams::lowered(symbol) + "@depth@100ms"});
        EXPECT_EQ(topics_by_path["/market/ws"], std::vector<std::string>{candle.topic});
        EXPECT_EQ(run((*client)->base_url()), environment == ent::Environment::Mainnet
                                                  ? "wss://fstream.binance.com/market/ws"
                                                  : "wss://fstream.binancefuture.com/market/ws");
    }
}

TEST_F(BinanceStreamsTest, LinearOrderPartlyFilledThenEndedTellsItsFill) {
    partly_filled_then_ended<LinearStreams, vx_exchanges::binance::linear::rest::client::Client>(
        "usdm", Linear::pair(), 0.01, 0.004);
}

// COIN-M counts in contracts.
TEST_F(BinanceStreamsTest, InverseOrderPartlyFilledThenEndedTellsItsFill) {
    partly_filled_then_ended<InverseStreams, vx_exchanges::binance::inverse::rest::client::Client>(
        "coinm", Inverse::pair(), 3, 1);
}

TEST_F(BinanceStreamsTest, SpotBookGapResyncs) { gap_resyncs<SpotStreams>("spot", "/api/v3/depth"); }

TEST_F(BinanceStreamsTest, LinearBookGapResyncs) { gap_resyncs<LinearStreams>("usdm", "/fapi/v1/depth"); }

TEST_F(BinanceStreamsTest, SpotBookUpdateRefusedForItsLevelsResyncs) { refused_update_resyncs<SpotStreams>("spot"); }

TEST_F(BinanceStreamsTest, LinearBookUpdateRefusedForItsLevelsResyncs) {
    refused_update_resyncs<LinearStreams>("usdm");
}

// Two symbols on one book stream keep their own sequences: one symbol's
// updates are never the other's gap.
TEST_F(BinanceStreamsTest, SymbolsOfOneBookStreamKeepTheirOwnSequences) {
    auto client = run(SpotStreams::market_data(SpotStreams::credentials("", "", ent::Environment::Testnet), options()));
    ASSERT_TRUE(client.has_value());
    const ent::CurrencyPair btc("BTC", "USDT");
    const ent::CurrencyPair eth("ETH", "USDT");
    auto books = run((*client)->unified_order_book({{btc, std::nullopt}, {eth, std::nullopt}}));
    ASSERT_TRUE(books.has_value());
    depth_push("spot", "BTCUSDT", "btcusdt@depth@100ms");
    ASSERT_TRUE(next(*books)); // BTC snapshot
    depth_push("spot", "ETHUSDT", "ethusdt@depth@100ms");
    ASSERT_TRUE(next(*books)); // ETH snapshot
    depth_push("spot", "BTCUSDT", "btcusdt@depth@100ms");
    depth_push("spot", "ETHUSDT", "ethusdt@depth@100ms");
    auto a = next(*books);
    auto b = next(*books);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->data_type, ent::market::OrderBookDataType::Delta);
    EXPECT_EQ(b->data_type, ent::market::OrderBookDataType::Delta);
    EXPECT_EQ(a->symbol, btc);
    EXPECT_EQ(b->symbol, eth);
    EXPECT_EQ(requests_to("GET", "/api/v3/depth"), 2u);
}

} // namespace
