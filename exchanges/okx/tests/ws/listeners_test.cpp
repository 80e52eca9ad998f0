#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <boost/json/serialize.hpp>

#include "okx/inverse/rest/client.hpp"
#include "okx/inverse/ws/private/client.hpp"
#include "okx/linear/rest/client.hpp"
#include "okx/linear/ws/private/client.hpp"
#include "okx/option/ws/public/client.hpp"
#include "okx/spot/rest/client.hpp"
#include "okx/tests/ws/okx_streams.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/testing/wait_until.hpp"

// The OKX private listeners against the fake OKX: an order placed through
// the REST interface comes back on the spot order stream, a spot order
// stream ends with its consumer and gives its subscription back, an
// account trading both swap markets is heard by each market's listeners
// for its own swaps only, and a stop OKX ends without a fill is told from
// the algo orders channel of the business stream.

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
    // A market client's settings on the fake's demo addresses.
    template <typename Config>
    Config demo_config() const {
        Config config;
        const auto o = options();
        config.subscription = o.subscription;
        config.reconnect = o.reconnect;
        config.cache = cache;
        config.environment = ent::Environment::Demo;
        return config;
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
    // The listener logs in on the private stream and, for its algo orders,
    // on the business stream; the refused one is turned away at the first.
    ASSERT_EQ(signatures.size(), 3u);
    for (const std::string_view hidden :
         {std::string_view(okx_test::kDemoSecret), std::string_view(okx_test::kDemoPassphrase),
          std::string_view(passphrase), std::string_view(signatures[0]), std::string_view(signatures[1]),
          std::string_view(signatures[2])}) {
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
    EXPECT_EQ(holders("orders-algo:SPOT"), 1u);
    EXPECT_EQ(holders("orders-algo:MARGIN"), 1u);
    vx_core::log::ScopedCapture capture;
    { auto gone = std::move(*updates); }
    ASSERT_TRUE(vx_core::testing::wait_until([&] {
        return holders("orders:SPOT") == 0 && holders("orders:MARGIN") == 0 && holders("orders-algo:SPOT") == 0 &&
               holders("orders-algo:MARGIN") == 0;
    }));
    EXPECT_TRUE(capture.sink().contains("Unsubscribing from order changes topic"));
    EXPECT_TRUE(capture.sink().contains("Unsubscribing from algo order changes topic"));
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
    auto client = run(public_::Client::create(demo_config<vx_exchanges::okx::ws::PublicConfig>()));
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

namespace {

// The records of OKX's swap pushes (okx_streams' documented shapes).
struct SwapRecords {
    static constexpr ent::Exchange exchange = ent::Exchange::OkxLinear;
    static constexpr std::string_view inst_type = "SWAP";
    static constexpr std::string_view suffix = "-SWAP";
};

// One account trading linear and inverse swaps. OKX pushes a "SWAP"
// subscription without an instrument every swap of the account, linear
// and inverse alike, so each market's listeners keep their own.
class OkxSwapListeners : public OkxSpotListener {
protected:
    using Records = okx_streams::OkxStreams<SwapRecords>;

    auto listeners(ent::Exchange exchange) const {
        auto o = options();
        return run(okx_streams::Client::unified_private_listeners(
            okx_streams::okx_credentials(exchange, std::string(okx_test::kDemoKey), std::string(okx_test::kDemoSecret),
                                         ent::Environment::Demo),
            o.client_name, o.subscription, o.reconnect, o.heartbeat, o.cache));
    }
    template <typename Client>
    auto market_client() const {
        auto config = demo_config<vx_exchanges::okx::ws::PrivateConfig>();
        config.api_key = std::string(okx_test::kDemoKey);
        config.api_secret = std::string(okx_test::kDemoSecret);
        config.api_passphrase = std::string(okx_test::kDemoPassphrase);
        return run(Client::create(std::move(config)));
    }
    // A push of the records to every "SWAP" subscription of the channel, as
    // OKX sends it (its "arg" names the type and the account).
    void push(std::string_view channel, boost::json::array records) {
        const std::string topic = std::string(channel) + ":SWAP";
        okx_test::fake_okx().command(
            {{"cmd", "stream_push"},
             {"path", okx_streams::kPrivate},
             {"topic", topic},
             {"message", boost::json::object{{"arg", boost::json::object{{"channel", channel},
                                                                         {"instType", "SWAP"},
                                                                         {"uid", "44705892343619584"}}},
                                             {"data", std::move(records)}}}});
    }
    // A position of `contracts` in OKX's documented shape, margined in `ccy`.
    static boost::json::object position(const ent::CurrencyPair& pair, std::string contracts, std::string ccy) {
        auto record = Records::position(pair).message["data"].as_array()[0].as_object();
        record["pos"] = std::move(contracts);
        record["ccy"] = std::move(ccy);
        return record;
    }
};

// Orders placed through REST in turns, linear then inverse: each market's
// listener hears its own in order and none of the other's (which it would
// otherwise report under a pair that does not exist, USD/BTC or USDT/BTC).
TEST_F(OkxSwapListeners, EachHearsOnlyItsOwnMarketsOrders) {
    auto linear = listeners(ent::Exchange::OkxLinear);
    auto inverse = listeners(ent::Exchange::OkxInverse);
    ASSERT_TRUE(linear.has_value()) << to_string(linear.error());
    ASSERT_TRUE(inverse.has_value()) << to_string(inverse.error());
    auto linear_orders = run(linear->orders->listen_unified_orders({{}}));
    auto inverse_orders = run(inverse->orders->listen_unified_orders({{}}));
    ASSERT_TRUE(linear_orders.has_value()) << to_string(linear_orders.error());
    ASSERT_TRUE(inverse_orders.has_value()) << to_string(inverse_orders.error());
    ASSERT_EQ(holders("orders:SWAP"), 2u);

    auto linear_rest = run(vx_exchanges::okx::linear::rest::client::Client::create(
        okx_test::okx_config(cache, ent::Environment::Demo)));
    auto inverse_rest = run(vx_exchanges::okx::inverse::rest::client::Client::create(
        okx_test::okx_config(cache, ent::Environment::Demo)));
    ASSERT_TRUE(linear_rest.has_value()) << linear_rest.error().message();
    ASSERT_TRUE(inverse_rest.has_value()) << inverse_rest.error().message();
    for (const std::string id : {"lin1", "inv1", "lin2", "inv2"}) {
        const bool on_linear = id.starts_with("lin");
        // 2 contracts of 0.01 BTC; 3 contracts of 100 USD.
        auto request = on_linear ? okx_test::limit_order({"BTC", "USDT"}, 0.02, 29000)
                                 : okx_test::limit_order({"BTC", "USD"}, 300, 29000);
        request.client_order_id = ent::order::ClientOrderId(id);
        const vx_exchanges::okx::linear::rest::client::SwapFamilyClient& rest =
            on_linear ? static_cast<const vx_exchanges::okx::linear::rest::client::SwapFamilyClient&>(**linear_rest)
                      : **inverse_rest;
        auto placed = run(rest.place_order(request));
        ASSERT_TRUE(placed.has_value()) << id << ": " << placed.error().message();
    }

    struct Heard {
        vx_core::sync::mpsc::Receiver<ent::market::UnifiedOrderUpdate>& updates;
        std::vector<std::string> ids;
        ent::CurrencyPair pair;
        double size;
        ent::Exchange exchange;
    };
    for (auto& [updates, ids, pair, size, exchange] :
         {Heard{*linear_orders, {"lin1", "lin2"}, {"BTC", "USDT"}, 0.02, ent::Exchange::OkxLinear},
          Heard{*inverse_orders, {"inv1", "inv2"}, {"BTC", "USD"}, 300, ent::Exchange::OkxInverse}}) {
        SCOPED_TRACE(std::string(ent::debug_string(exchange)));
        for (const auto& id : ids) {
            auto update = vx_exchanges::kit::testing::next(updates);
            ASSERT_TRUE(update) << "no update of " << id;
            EXPECT_EQ(update->client_order_id, id);
            EXPECT_EQ(update->symbol, pair);
            EXPECT_EQ(update->exchange, exchange);
            EXPECT_EQ(update->size, size);
            EXPECT_EQ(update->status, ent::order::OrderStatus::Created);
        }
        EXPECT_FALSE(vx_exchanges::kit::testing::next(updates, std::chrono::milliseconds(100)))
            << "an order of the other market was heard";
    }
}

// OKX's snapshot of a "SWAP" positions subscription lists every swap
// position of the account in one push: each market's stream keeps its own
// part of it, and a push of the other market's alone reaches nobody.
TEST_F(OkxSwapListeners, EachHearsOnlyItsOwnMarketsPositions) {
    auto linear = listeners(ent::Exchange::OkxLinear);
    auto inverse = listeners(ent::Exchange::OkxInverse);
    ASSERT_TRUE(linear.has_value()) << to_string(linear.error());
    ASSERT_TRUE(inverse.has_value()) << to_string(inverse.error());
    auto linear_positions = run(linear->positions->listen_unified_positions());
    auto inverse_positions = run(inverse->positions->listen_unified_positions());
    ASSERT_TRUE(linear_positions.has_value()) << linear_positions.error().message();
    ASSERT_TRUE(inverse_positions.has_value()) << inverse_positions.error().message();
    ASSERT_EQ(holders("positions:SWAP"), 2u);

    const ent::CurrencyPair usdt("BTC", "USDT");
    const ent::CurrencyPair usd("BTC", "USD");
    push("positions", boost::json::array{position(usdt, "2", "USDT"), position(usd, "3", "BTC")});
    push("positions", boost::json::array{position(usd, "4", "BTC")});
    push("positions", boost::json::array{position(usdt, "5", "USDT")});

    struct Heard {
        vx_core::sync::mpsc::Receiver<std::vector<ent::position::UnifiedPosition>>& positions;
        ent::CurrencyPair pair;
        std::vector<double> quantities;
    };
    // 2 and 5 contracts of 0.01 BTC; 3 and 4 contracts of 100 USD.
    for (auto& [positions, pair, quantities] : {Heard{*linear_positions, usdt, {0.02, 0.05}},
                                                Heard{*inverse_positions, usd, {300, 400}}}) {
        SCOPED_TRACE(ent::to_string(pair));
        for (const double quantity : quantities) {
            auto pushed = vx_exchanges::kit::testing::next(positions);
            ASSERT_TRUE(pushed);
            ASSERT_EQ(pushed->size(), 1u);
            EXPECT_EQ(pushed->front().symbol, pair);
            EXPECT_DOUBLE_EQ(pushed->front().quantity, quantity);
        }
        EXPECT_FALSE(vx_exchanges::kit::testing::next(positions, std::chrono::milliseconds(100)))
            << "a position of the other market was heard";
    }
}

// OKX's own records too: of one push of orders of four swaps, USDT- and
// USDC-margined ones go to the linear client, coin-margined ones to the
// inverse one, each in the push's order.
TEST_F(OkxSwapListeners, TheirOkxRecordStreamsSplitAPushByMarket) {
    auto linear = market_client<vx_exchanges::okx::linear::ws::private_::client::Client>();
    auto inverse = market_client<vx_exchanges::okx::inverse::ws::private_::client::Client>();
    ASSERT_TRUE(linear.has_value()) << to_string(linear.error());
    ASSERT_TRUE(inverse.has_value()) << to_string(inverse.error());
    auto linear_orders = run((*linear)->listen_orders(std::nullopt));
    auto inverse_orders = run((*inverse)->listen_orders(std::nullopt));
    ASSERT_TRUE(linear_orders.has_value()) << to_string(linear_orders.error());
    ASSERT_TRUE(inverse_orders.has_value()) << to_string(inverse_orders.error());
    ASSERT_EQ(holders("orders:SWAP"), 2u);

    boost::json::array records;
    for (const ent::CurrencyPair& pair : {ent::CurrencyPair("BTC", "USDC"), ent::CurrencyPair("BTC", "USD"),
                                          ent::CurrencyPair("ETH", "USDT"), ent::CurrencyPair("ETH", "USD")})
        records.push_back(Records::order_record(pair));
    push("orders", std::move(records));

    const auto heard = [](auto& orders) {
        std::vector<std::string> ids;
        auto message = vx_exchanges::kit::testing::next(orders);
        if (message)
            for (const auto& order : message->data)
                ids.push_back(order.symbol);
        return ids;
    };
    EXPECT_EQ(heard(*linear_orders), (std::vector<std::string>{"BTC-USDC-SWAP", "ETH-USDT-SWAP"}));
    EXPECT_EQ(heard(*inverse_orders), (std::vector<std::string>{"BTC-USD-SWAP", "ETH-USD-SWAP"}));
}

} // namespace

namespace {

namespace linear_rest = vx_exchanges::okx::linear::rest::client;
using ent::order::Direction;
using ent::order::OrderStatus;
using ent::order::OrderType;

// Stops are OKX's algo orders, which only the business stream's
// "orders-algo" channel follows.
class OkxAlgoOrderListeners : public OkxSwapListeners {
protected:
    static ent::order::OrderRequest stop(std::string id, ent::order::OrderSide side, Direction direction,
                                         double trigger) {
        auto request = okx_test::limit_order({"BTC", "USDT"}, 0.01, 30000);
        request.order_type = OrderType::stop_market(direction, trigger);
        request.side = side;
        request.client_order_id = ent::order::ClientOrderId(std::move(id));
        return request;
    }
    // The updates the receiver holds within `wait`, in order.
    static std::vector<ent::market::UnifiedOrderUpdate> drain(
        vx_core::sync::mpsc::Receiver<ent::market::UnifiedOrderUpdate>& updates,
        std::chrono::milliseconds wait = std::chrono::milliseconds(300)) {
        std::vector<ent::market::UnifiedOrderUpdate> out;
        while (auto update = vx_exchanges::kit::testing::next(updates, wait))
            out.push_back(std::move(*update));
        return out;
    }
    static std::size_t sessions_on(std::string_view path) {
        auto state = okx_test::fake_okx().command({{"cmd", "stream_state"}});
        std::size_t count = 0;
        for (const auto& session : state.at("sessions").as_array())
            count += session.as_object().at("path").as_string() == path ? 1 : 0;
        return count;
    }
};

// Each stop placed is told waiting once (the venue's word that it holds
// it); a stop cancelled in OKX's app, one cancelled through the API and one
// whose order OKX cannot margin when it triggers (51008) are each told once,
// as cancelled or rejected, in contracts times their value; a stop that
// triggers and fills is told by the order it placed alone, under the stop's
// client id, with no triggered step from the algo orders channel.
TEST_F(OkxAlgoOrderListeners, AStopOkxEndsWithoutAFillIsToldAsCancelledOrRejected) {
    auto linear = listeners(ent::Exchange::OkxLinear);
    ASSERT_TRUE(linear.has_value()) << to_string(linear.error());
    auto updates = run(linear->orders->listen_unified_orders({{}}));
    ASSERT_TRUE(updates.has_value()) << to_string(updates.error());
    ASSERT_EQ(holders("orders:SWAP"), 1u);
    ASSERT_EQ(holders("orders-algo:SWAP"), 1u);

    auto rest = run(linear_rest::Client::create(okx_test::okx_config(cache, ent::Environment::Demo)));
    ASSERT_TRUE(rest.has_value()) << rest.error().message();
    for (const auto& request : {stop("inapp", ent::order::OrderSide::Buy, Direction::Up, 30500),
                                stop("byapi", ent::order::OrderSide::Sell, Direction::Down, 29500),
                                stop("nomargin", ent::order::OrderSide::Buy, Direction::Up, 30500),
                                stop("filled", ent::order::OrderSide::Buy, Direction::Up, 30500)}) {
        auto placed = run((*rest)->place_order(request));
        ASSERT_TRUE(placed.has_value()) << placed.error().message();
    }
    const OrderType up = OrderType::stop_market(Direction::Up, 30500);
    std::vector<std::tuple<std::string, OrderStatus, OrderType>> placed;
    for (const auto& update : drain(*updates))
        placed.emplace_back(update.client_order_id, update.status, update.order_type);
    EXPECT_EQ(placed, (std::vector<std::tuple<std::string, OrderStatus, OrderType>>{
                          {"inapp", OrderStatus::Untriggered, up},
                          {"byapi", OrderStatus::Untriggered, OrderType::stop_market(Direction::Down, 29500)},
                          {"nomargin", OrderStatus::Untriggered, up},
                          {"filled", OrderStatus::Untriggered, up}}));

    okx_test::fake_okx().command({{"cmd", "cancel_algo"}, {"algoClOrdId", "inapp"}});
    ent::order::CancelOrderRequest cancel;
    cancel.currency_pair = ent::CurrencyPair("BTC", "USDT");
    cancel.order_id = ent::order::OrderId(ent::order::ClientOrderId("byapi"));
    ASSERT_TRUE(run((*rest)->cancel_order(cancel)).has_value());
    okx_test::fake_okx().command({{"cmd", "fail_triggers"}, {"failCode", "51008"}, {"times", 1}});
    okx_test::fake_okx().command({{"cmd", "trigger_algo"}, {"algoClOrdId", "nomargin"}});
    okx_test::fake_okx().command({{"cmd", "trigger_algo"}, {"algoClOrdId", "filled"}});

    struct Told {
        std::string id;
        OrderStatus status;
        OrderType type;
    };
    const std::vector<Told> expected{{"inapp", OrderStatus::Cancelled, OrderType::stop_market(Direction::Up, 30500)},
                                     {"byapi", OrderStatus::Cancelled, OrderType::stop_market(Direction::Down, 29500)},
                                     {"nomargin", OrderStatus::Rejected, OrderType::stop_market(Direction::Up, 30500)},
                                     {"filled", OrderStatus::Created, OrderType::market()},
                                     {"filled", OrderStatus::Filled, OrderType::market()}};
    // Each once; the two connections' updates may interleave either way,
    // each connection's in order.
    const auto told = drain(*updates);
    ASSERT_EQ(told.size(), expected.size());
    std::size_t previous = 0;
    for (const Told& one : expected) {
        SCOPED_TRACE(one.id + " " + std::string(ent::order::debug_string(one.status)));
        const auto found = std::find_if(told.begin(), told.end(), [&](const auto& u) {
            return u.client_order_id == one.id && u.status == one.status;
        });
        ASSERT_NE(found, told.end());
        EXPECT_EQ(found->order_type, one.type);
        EXPECT_EQ(found->symbol, ent::CurrencyPair("BTC", "USDT"));
        EXPECT_EQ(found->exchange, ent::Exchange::OkxLinear);
        // 1 contract of 0.01 BTC.
        EXPECT_DOUBLE_EQ(found->size, 0.01);
        EXPECT_DOUBLE_EQ(found->filled_size, one.status == OrderStatus::Filled ? 0.01 : 0.0);
        const auto at = static_cast<std::size_t>(found - told.begin());
        if (one.id == "filled" && one.status == OrderStatus::Filled) {
            EXPECT_GT(at, previous) << "the fill came before the order's New";
        }
        previous = at;
    }
    // What the fake holds: nothing waiting; the one filled stop's position.
    const auto state = okx_test::fake_okx().command({{"cmd", "account_state"}});
    std::vector<std::string> algo_states;
    for (const auto& algo : state.at("algos").as_array())
        algo_states.emplace_back(algo.as_object().at("state").as_string());
    EXPECT_EQ(algo_states, (std::vector<std::string>{"canceled", "canceled", "order_failed", "effective"}));
    EXPECT_EQ(state.at("positions").as_object().at("BTC-USDT-SWAP").as_string(), "1");
}

// The listener's sessions count a reconnection of either connection, not
// the business stream's first one; options, which have no algo orders, open
// no business stream, and spot follows both of its instrument types there.
TEST_F(OkxAlgoOrderListeners, ItsSessionsCountAReconnectionOfEitherStream) {
    auto linear = listeners(ent::Exchange::OkxLinear);
    ASSERT_TRUE(linear.has_value()) << to_string(linear.error());
    ASSERT_TRUE(linear->sessions.has_value());
    auto sessions = *linear->sessions;
    auto updates = run(linear->orders->listen_unified_orders({{}}));
    ASSERT_TRUE(updates.has_value()) << to_string(updates.error());
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return *sessions.borrow() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(*sessions.borrow(), 1u) << "the business stream's first session counted as a reconnection";
    for (const auto& [path, count] : {std::pair{okx_streams::kBusiness, 2u}, std::pair{okx_streams::kPrivate, 3u}}) {
        SCOPED_TRACE(std::string(path));
        okx_test::fake_okx().command({{"cmd", "stream_drop"}, {"path", path}});
        ASSERT_TRUE(vx_core::testing::wait_until([&, count = count] { return *sessions.borrow() == count; }));
        EXPECT_EQ(holders("orders-algo:SWAP"), 1u);
        EXPECT_EQ(holders("orders:SWAP"), 1u);
    }
    // Still heard after both came back.
    auto rest = run(linear_rest::Client::create(okx_test::okx_config(cache, ent::Environment::Demo)));
    ASSERT_TRUE(rest.has_value()) << rest.error().message();
    ASSERT_TRUE(run((*rest)->place_order(stop("after", ent::order::OrderSide::Buy, Direction::Up, 30500))).has_value());
    auto waiting = vx_exchanges::kit::testing::next(*updates);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->client_order_id, "after");
    EXPECT_EQ(waiting->status, OrderStatus::Untriggered);
    okx_test::fake_okx().command({{"cmd", "cancel_algo"}, {"algoClOrdId", "after"}});
    auto cancelled = vx_exchanges::kit::testing::next(*updates);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->client_order_id, "after");
    EXPECT_EQ(cancelled->status, OrderStatus::Cancelled);

    const auto business_before = sessions_on(okx_streams::kBusiness);
    auto options = listeners(ent::Exchange::OkxOption);
    ASSERT_TRUE(options.has_value()) << to_string(options.error());
    auto option_updates = run(options->orders->listen_unified_orders({{}}));
    ASSERT_TRUE(option_updates.has_value()) << to_string(option_updates.error());
    EXPECT_EQ(sessions_on(okx_streams::kBusiness), business_before);

    auto spot = listener();
    ASSERT_TRUE(spot.has_value()) << to_string(spot.error());
    auto spot_updates = run((*spot)->listen_unified_orders({{}}));
    ASSERT_TRUE(spot_updates.has_value()) << to_string(spot_updates.error());
    EXPECT_EQ(holders("orders-algo:SPOT"), 1u);
    EXPECT_EQ(holders("orders-algo:MARGIN"), 1u);
}

} // namespace
