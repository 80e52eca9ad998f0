// Paradigm's future-spread streams against the fake Paradigm: the JSON-RPC
// frames, the key check on the stream address (and the key kept out of every
// text), books that start from their REST snapshot and drop what is not
// newer, and the account's order notifications.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "kit/testing/fake_support.hpp"
#include "paradigm/future_spread_dashboard/ws/message_builder.hpp"
#include "paradigm/future_spread_dashboard/ws/private/client.hpp"
#include "paradigm/future_spread_dashboard/ws/public/client.hpp"
#include "paradigm/tests/fake_paradigm_support.hpp"
#include "kit/testing/next.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/testing/wait_until.hpp"

namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace pws = vx_exchanges::paradigm::future_spread_dashboard::ws;
using boost::json::array;
using boost::json::object;
using vx_exchanges::kit::testing::next;
using vx_exchanges::kit::testing::run;
using pws::Acknowledgement;
using pws::Frame;

constexpr std::string_view kStreamPath = "/v1/fs";

// A key worth watching for in every text.
constexpr std::string_view kWatchedKey = "pk-live-5f1e";

TEST(ParadigmFramesTest, HeartbeatAndRequests) {
    const pws::MessageBuilderFutureSpreadDashboard builder("wss://h/v1/fs?api-key=k&cancel_on_disconnect=false");
    EXPECT_EQ(builder.build_heartbeat()->payload(), R"({"id":1,"jsonrpc":"2.0","method":"heartbeat"})");
    EXPECT_EQ((*builder.build_auth())->payload(), builder.build_heartbeat()->payload());
    vx_core::log::ScopedCapture capture;
    const pws::SubscriptionMessage orders{"orders.ALL.ALL.ALL", ent::CurrencyPair("BTC", "USD"), {{"a", "b"}}};
    const std::string id = std::to_string(pws::request_id(orders.topic, true));
    const std::string expected =
        R"({"id":)" + id + R"(,"jsonrpc":"2.0","method":"subscribe","params":{"channel":"orders.ALL.ALL.ALL"}})";
    EXPECT_EQ(builder.build_subscription(orders)->payload(), expected);
    EXPECT_TRUE(capture.sink().contains("[build_subscription] Websocket subscription message " + expected));
    EXPECT_NE(builder.build_unsubscription(orders)->payload().find(R"("method":"unsubscribe")"), std::string::npos);
    EXPECT_NE(pws::request_id(orders.topic, true), 1u);
    const pws::SubscriptionMessage odd{R"(a"b\c)", ent::CurrencyPair(), {}};
    EXPECT_NE(builder.build_subscription(odd)->payload().find(R"({"channel":"a\"b\\c"})"), std::string::npos);
    EXPECT_EQ(run(builder.build_endpoint()).value(), "wss://h/v1/fs?api-key=k&cancel_on_disconnect=false");

    using Kind = Acknowledgement::Kind;
    struct Case {
        std::string frame;
        Kind kind;
        std::string message;
    };
    const Case cases[] = {
        {R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{"channel":"orders.ALL.ALL.ALL"}})", Kind::Confirms, ""},
        {R"({"id":)" + id + R"(,"jsonrpc":"2.0","error":{"code":-32602,"message":"Invalid channel"}})", Kind::Refuses,
         "Invalid channel"},
        {R"({"id":1,"jsonrpc":"2.0","result":{}})", Kind::NotMine, ""},
        {R"({"jsonrpc":"2.0","method":"subscription","params":{"channel":"orders.ALL.ALL.ALL","data":{"id":)" + id +
             "}}}",
         Kind::NotMine, ""},
    };
    for (const auto& c : cases) {
        const auto answer = builder.match_subscription(orders, Frame::text(c.frame));
        EXPECT_EQ(answer.kind, c.kind) << c.frame;
        EXPECT_EQ(answer.message, c.message);
    }
    EXPECT_EQ(pws::shown_address(pws::stream_address("ws.test", "k")), "wss://ws.test/v1/fs");
    EXPECT_EQ(pws::stream_address("ws.test", "k+1"), "wss://ws.test/v1/fs?api-key=k+1&cancel_on_disconnect=false");
}

class ParadigmStreamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& fake = paradigm_test::fake_paradigm();
        fake.reset();
        fake.command({{"cmd", "set_accounts"},
                       {"accounts", {{std::string(paradigm_test::kKey), std::string(paradigm_test::kSecret)},
                                     {std::string(kWatchedKey), std::string(paradigm_test::kSecret)}}}});
        paradigm_test::route_paradigm();
    }

    pws::StreamConfig config(std::string_view key = paradigm_test::kKey,
                             ent::Environment environment = ent::Environment::Mainnet) {
        pws::StreamConfig c;
        c.environment = environment;
        c.cache = cache;
        c.api_key = std::string(key);
        c.api_secret = std::string(paradigm_test::kSecret);
        c.subscription.timeout = std::chrono::seconds(3);
        c.reconnect.retry_schedule = [] { return std::vector<std::chrono::milliseconds>(2, std::chrono::milliseconds(20)); };
        return c;
    }

    static void push(std::string channel, object data) {
        object message{{"jsonrpc", "2.0"}, {"method", "subscription"},
                       {"params", object{{"channel", channel}, {"data", std::move(data)}}}};
        auto reply = paradigm_test::fake_paradigm().command({{"cmd", "stream_push"},
                                                             {"path", std::string(kStreamPath)},
                                                             {"topic", channel},
                                                             {"message", std::move(message)}});
        EXPECT_GT(reply.at("reached").as_int64(), 0) << "nobody holds " << channel;
    }

    static object book(std::uint64_t seq, std::string bid) {
        return object{{"id", "b-" + std::to_string(seq)},
                      {"timestamp", 1700000000000000000ull + seq},
                      {"seq_id", seq},
                      {"bids", array{object{{"action", "UPDATE"}, {"amount_decimal", "2.5"}, {"price", bid}}}},
                      {"asks", array{}}};
    }

    std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> cache =
        vx_exchanges::kit::testing::new_cache();
};

// A strategy's book starts from its REST snapshot (in place of the first
// message); after it only messages newer than the last one passed on go
// through, the ones that are not newer are dropped with a warning.
TEST_F(ParadigmStreamsTest, BookStartsFromItsSnapshotAndDropsWhatIsNotNewer) {
    auto client = run(pws::public_::client::Client::create(config()));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    vx_core::log::ScopedCapture capture;
    auto books = run((*client)->unified_order_book(
        {{ent::CurrencyPair("BTC", "USD"), std::map<std::string, std::string>{{"strategy_name", std::string(paradigm_test::kBtcDec)}}}}));
    ASSERT_TRUE(books.has_value()) << to_string(books.error());
    const std::string channel = "order_book.s_btc_dec.L2";
    push(channel, book(5, "100"));
    auto snapshot = next(*books);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->last_update_id, 7u); // the fake's snapshot
    EXPECT_EQ(snapshot->exchange, ent::Exchange::ParadigmFutureSpreadDashboard);
    EXPECT_EQ(snapshot->symbol, ent::CurrencyPair("NOT", "REQUIRED"));
    const auto snapshot_requests = paradigm_test::fake_paradigm().requests();
    std::size_t asked = 0;
    for (const auto& r : snapshot_requests)
        asked += vx_exchanges::kit::testing::path_of(r) == "/v1/fs/strategies/s_btc_dec/order-book" ? 1 : 0;
    EXPECT_EQ(asked, 1u);
    for (std::uint64_t seq : {6u, 7u, 9u, 8u, 9u, 12u})
        push(channel, book(seq, std::to_string(100 + seq)));
    auto first = next(*books);
    auto second = next(*books);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->last_update_id, 9u);
    EXPECT_EQ(first->bids.at(0).price, 109.0);
    EXPECT_EQ(first->bids.at(0).quantity, 2.5);
    EXPECT_EQ(second->last_update_id, 12u);
    EXPECT_FALSE(next(*books, std::chrono::milliseconds(50)));
    EXPECT_TRUE(capture.sink().contains("Received order book with seq_id: 6 is less than previous seq_id: 7"));
    EXPECT_TRUE(capture.sink().contains("Received order book with seq_id: 8 is less than previous seq_id: 9"));
    // Dropping the stream gives the channel back.
    { auto gone = std::move(*books); }
    EXPECT_TRUE(vx_core::testing::wait_until([&] {
        const auto state = paradigm_test::fake_paradigm().command({{"cmd", "stream_state"}});
        for (const auto& s : state.at("sessions").as_array())
            if (!s.as_object().at("topics").as_array().empty())
                return false;
        return true;
    }));
}

// A spread trades at the difference of its legs' prices: a book level and
// an order at 0 or below are the venue's own numbers and arrive as they are.
TEST_F(ParadigmStreamsTest, SpreadPricesAtOrBelowZeroArrive) {
    auto public_client = run(pws::public_::client::Client::create(config()));
    ASSERT_TRUE(public_client.has_value()) << to_string(public_client.error());
    auto books = run((*public_client)->unified_order_book(
        {{ent::CurrencyPair("BTC", "USD"), std::map<std::string, std::string>{{"strategy_name", std::string(paradigm_test::kBtcDec)}}}}));
    ASSERT_TRUE(books.has_value()) << to_string(books.error());
    const std::string channel = "order_book.s_btc_dec.L2";
    push(channel, book(5, "100"));
    ASSERT_TRUE(next(*books)); // the snapshot
    push(channel, book(8, "-3.5"));
    push(channel, book(9, "0"));
    auto below = next(*books);
    auto zero = next(*books);
    ASSERT_TRUE(below && zero);
    EXPECT_EQ(below->bids.at(0).price, -3.5);
    EXPECT_EQ(zero->bids.at(0).price, 0.0);

    auto private_client = run(pws::private_::client::Client::create(config()));
    ASSERT_TRUE(private_client.has_value()) << to_string(private_client.error());
    auto orders = run((*private_client)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value());
    push("orders.ALL.ALL.ALL",
         object{{"id", "o-neg"}, {"strategy_id", "s_btc_dec"}, {"state", "OPEN"}, {"side", "SELL"}, {"type", "LIMIT"},
                {"time_in_force", "GOOD_TILL_CANCELED"}, {"created_at", 1700000000000000000ull}, {"venue", "DBT"},
                {"amount_decimal", "25"}, {"price", "-2.5"}, {"label", "bot-2"}, {"pending_fill_amount", 25},
                {"filled_amount", 0}, {"canceled_amount", 0}, {"pending_fill_amount_decimal", "25"},
                {"filled_amount_decimal", "0"}, {"canceled_amount_decimal", "0"}, {"account_name", "ACC-1"},
                {"post_only", false},
                {"events", array{object{{"datetime", 1700000001000000000ull}, {"state", "OPEN"}, {"reason", nullptr},
                                        {"description", "open"}}}}});
    auto update = next(*orders);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->exchange_order_id, "o-neg");
    EXPECT_EQ(update->price, -2.5);
}

// A strategy the catalogue does not name: an error line, and the venue's
// refusal of the channel reaches the caller.
TEST_F(ParadigmStreamsTest, UnknownStrategyIsRefused) {
    auto client = run(pws::public_::client::Client::create(config()));
    ASSERT_TRUE(client.has_value());
    vx_core::log::ScopedCapture capture;
    auto books = run((*client)->unified_order_book(
        {{ent::CurrencyPair("BTC", "USD"), std::map<std::string, std::string>{{"strategy_name", "NO-SUCH"}}}}));
    ASSERT_FALSE(books.has_value());
    EXPECT_NE(to_string(books.error()).find("Invalid channel: order_book..L2"), std::string::npos)
        << to_string(books.error());
    EXPECT_TRUE(capture.sink().contains("Unable to find strategy_id for strategy_name: NO-SUCH"));
    const auto topics = pws::public_::client::build_order_book_message(
        {{ent::CurrencyPair("BTC", "USD"),
          std::map<std::string, std::string>{{"strategy_name", std::string(paradigm_test::kBtcDec)}, {"level", "L1"}}},
         {ent::CurrencyPair("BTC", "USD"), std::nullopt}},
        {{"s_1", "DBT", std::string(paradigm_test::kBtcDec)}, {"s_2", "DBT", std::string(paradigm_test::kBtcDec)}});
    ASSERT_EQ(topics.size(), 2u);
    EXPECT_EQ(topics[0].topic, "order_book.s_1.L1"); // the first of two with the name
    EXPECT_EQ(topics[1].topic, "order_book..L2");
    EXPECT_TRUE(capture.sink().contains("Strategy name is required for order book subscription"));
    auto trades = run((*client)->unified_trade({}));
    ASSERT_FALSE(trades.has_value());
    EXPECT_NE(to_string(trades.error()).find("Unified trade is not supported in this exchange : ParadigmFutureSpreadDashboard"),
              std::string::npos);
}

// The key is checked on the stream address, and never shown: not in
// base_url, the debug text, an error or the log.
TEST_F(ParadigmStreamsTest, TheKeyInTheAddressIsCheckedAndNeverShown) {
    vx_core::log::ScopedCapture capture;
    auto priv = run(pws::private_::client::Client::create(config(kWatchedKey)));
    auto pub = run(pws::public_::client::Client::create(config(kWatchedKey)));
    ASSERT_TRUE(priv.has_value()) << to_string(priv.error());
    ASSERT_TRUE(pub.has_value()) << to_string(pub.error());
    for (const std::string& shown :
         {run((*priv)->base_url()), (*priv)->debug_string(), run((*pub)->base_url()), (*pub)->debug_string()}) {
        EXPECT_NE(shown.find("wss://ws.api.fs.prod.paradigm.co/v1/fs"), std::string::npos) << shown;
        EXPECT_EQ(shown.find(kWatchedKey), std::string::npos) << shown;
    }
    EXPECT_EQ((*priv)->client_id(), "paradigm-future_spread_dashboard-websocket-private");
    EXPECT_EQ((*pub)->client_id(), "paradigm-future_spread_dashboard-websocket-public");
    auto orders = run((*priv)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value());
    // An unknown key: the venue refuses the connection.
    paradigm_test::fake_paradigm().command({{"cmd", "set_accounts"}, {"accounts", object{}}});
    auto refused = run(pws::private_::client::Client::create(config(kWatchedKey)));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(to_string(refused.error()).find(kWatchedKey), std::string::npos) << to_string(refused.error());
    EXPECT_FALSE(capture.sink().contains(kWatchedKey));
    auto demo = run(pws::private_::client::Client::create(config(kWatchedKey, ent::Environment::Demo)));
    ASSERT_FALSE(demo.has_value());
    EXPECT_NE(to_string(demo.error()).find("Demo environment is not supported on Paradigm"), std::string::npos);
}

// Each environment's streams dial the name Paradigm publishes for it (the
// fake is reached through no other) and show it without the key.
TEST_F(ParadigmStreamsTest, EachEnvironmentDialsItsPublishedStreamHost) {
    for (const auto& hosts : paradigm_test::kPublishedHosts) {
        const std::string shown = "wss://" + std::string(hosts.stream) + "/v1/fs";
        SCOPED_TRACE(shown);
        auto priv = run(pws::private_::client::Client::create(config(paradigm_test::kKey, hosts.environment)));
        ASSERT_TRUE(priv.has_value()) << to_string(priv.error());
        EXPECT_EQ(run((*priv)->base_url()), shown);
        auto orders = run((*priv)->listen_unified_orders({{}}));
        ASSERT_TRUE(orders.has_value()) << to_string(orders.error());
        auto pub = run(pws::public_::client::Client::create(config(paradigm_test::kKey, hosts.environment)));
        ASSERT_TRUE(pub.has_value()) << to_string(pub.error());
        EXPECT_EQ(run((*pub)->base_url()), shown);
    }
}

// The account's order notifications become unified order updates; the
// position stream ends at once.
TEST_F(ParadigmStreamsTest, OrderNotificationsBecomeUpdates) {
    auto client = run(pws::private_::client::Client::create(config()));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto orders = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value());
    object event{{"id", "o-1"},
                 {"strategy_id", "s_btc_dec"},
                 {"state", "OPEN"},
                 {"side", "BUY"},
                 {"type", "LIMIT"},
                 {"time_in_force", "GOOD_TILL_CANCELED"},
                 {"created_at", 1700000000000000000ull},
                 {"venue", "DBT"},
                 {"amount_decimal", "25"},
                 {"price", 101.5},
                 {"label", "bot-1"},
                 {"pending_fill_amount", 15},
                 {"filled_amount", 10},
                 {"canceled_amount", 0},
                 {"pending_fill_amount_decimal", "15"},
                 {"filled_amount_decimal", "10"},
                 {"canceled_amount_decimal", "0"},
                 {"account_name", "ACC-1"},
                 {"post_only", false},
                 {"events", array{object{{"datetime", 1700000001000000000ull},
                                         {"state", "PARTIALLY_FILLED"},
                                         {"reason", nullptr},
                                         {"description", "partially filled"}}}}};
    push("orders.ALL.ALL.ALL", event);
    auto update = next(*orders);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->exchange_order_id, "o-1");
    EXPECT_EQ(update->client_order_id, "bot-1");
    EXPECT_EQ(update->size, 25.0);
    EXPECT_EQ(update->filled_size, 10.0);
    EXPECT_EQ(update->remain_size, 15.0);
    EXPECT_EQ(update->price, 101.5);
    EXPECT_EQ(update->status, ent::order::OrderStatus::PartiallyFilled);
    EXPECT_EQ(update->exchange, ent::Exchange::ParadigmFutureSpreadDashboard);
    // An event that does not read is passed over; the stream goes on.
    event["state"] = "Open";
    push("orders.ALL.ALL.ALL", event);
    event["state"] = "CLOSED";
    event["id"] = "o-2";
    push("orders.ALL.ALL.ALL", event);
    auto later = next(*orders);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->exchange_order_id, "o-2");
    auto positions = run((*client)->listen_unified_positions());
    ASSERT_TRUE(positions.has_value());
    EXPECT_FALSE(next(*positions, std::chrono::milliseconds(200)));
}

// Order notifications whose numbers make no sense (the stream's battery does
// not run for Paradigm, whose streams name strategies, not pairs): each is
// refused whole with a warning, and the sane one after them arrives.
TEST_F(ParadigmStreamsTest, SenselessOrderNotificationsChangeNothing) {
    auto client = run(pws::private_::client::Client::create(config()));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto orders = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value());
    const auto notification = [](std::string id) {
        return object{{"id", std::move(id)}, {"strategy_id", "s_btc_dec"}, {"state", "OPEN"}, {"side", "BUY"},
                      {"type", "LIMIT"}, {"time_in_force", "GOOD_TILL_CANCELED"},
                      {"created_at", 1700000000000000000ull}, {"venue", "DBT"}, {"amount_decimal", "25"},
                      {"price", "101.5"}, {"label", "bot-1"}, {"pending_fill_amount", 15}, {"filled_amount", 10},
                      {"canceled_amount", 0}, {"pending_fill_amount_decimal", "15"}, {"filled_amount_decimal", "10"},
                      {"canceled_amount_decimal", "0"}, {"account_name", "ACC-1"}, {"post_only", false},
                      {"events", array{object{{"datetime", 1700000001000000000ull}, {"state", "PARTIALLY_FILLED"},
                                              {"reason", nullptr}, {"description", "partially filled"}}}}};
    };
    vx_core::log::ScopedCapture capture;
    for (const auto& [key, value] : {std::pair<const char*, const char*>{"price", "NaN"},
                                     {"filled_amount_decimal", "1000"},
                                     {"amount_decimal", "-25"},
                                     {"price", "inf"}}) {
        auto bad = notification("o-bad");
        bad[key] = value;
        push("orders.ALL.ALL.ALL", bad);
    }
    push("orders.ALL.ALL.ALL", notification("o-ok"));
    auto update = next(*orders);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->exchange_order_id, "o-ok");
    EXPECT_EQ(update->filled_size, 10.0);
    bool warned = false;
    for (const auto& record : capture.sink().records())
        warned = warned || (record.level == vx_core::log::Level::Warn && record.text.find("o-bad") != std::string::npos);
    EXPECT_TRUE(warned) << "no warning names the refused order";
}

} // namespace
