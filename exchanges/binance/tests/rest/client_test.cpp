/*
 * Each test resets the fake exchange, builds a client over its own cache, makes a call, and then
 * checks both the result and the requests the fake recorded. Building the first client for an
 * environment sends an exchangeInfo request itself, so tests that count or index requests either
 * clear the record after construction or allow for that entry. A fault scripted for a path
 * replaces the fake's usual reply there for a set number of requests. Orders placed stay at the
 * fake, which is how later open-order and cancel calls in the same test find them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "binance/spot/rest/client.hpp"
#include "binance/spotmargin/rest/client.hpp"
#include "binance/tests/rest/fake_binance_support.hpp"
#include "vx_core/log/capture.hpp"

// The Binance spot and cross-margin clients against the fake exchange: what
// each call puts on the wire, the checks made before anything is sent, the
// construction from the shared cache, and the venue's errors.

namespace {

using namespace binance_test;
using vx_core::domain::exchanges::common::ExchangeErrorKind;
namespace spot_rest = vx_exchanges::binance::spot::rest::client;
namespace margin_rest = vx_exchanges::binance::spotmargin::rest::client;

// GoogleTest builds a new fixture object for each test, so the cache starts empty and the first
// client created has to fetch the exchange information. The fake is not a member: it is reached
// through fake_binance() and put back to a known state in SetUp.
class BinanceClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Several tests check exact request counts without calling clear(), so the record has to
        // start empty here.
        fake().reset();
        route_binance();
    }

    FakeExchange& fake() { return fake_binance(); }
    boost::json::array requests() { return fake().requests(); }
    // Drops the recorded requests only. Orders already placed and the cached exchange information
    // survive, so a test can place an order, clear, and then check just the requests of the cancel
    // that follows.
    void clear() { fake().command({{"cmd", "clear_requests"}}); }
    // The fault object describes the reply: a raw body, an HTTP status, a Binance code and
    // message, a delay or a connection reset. With the default of one, a fault serves a single
    // request, so loops script it again before each call.
    void script(std::string_view path, boost::json::object fault, int times = 1) {
        fake().command({{"cmd", "script"}, {"path", path}, {"fault", std::move(fault)}, {"times", times}});
    }

    // GoogleTest's ASSERT macros need a function returning void, so a failed creation is recorded
    // with EXPECT and nullptr is returned. Callers must assert the pointer before they use it, or
    // the test crashes instead of reporting the error.
    std::unique_ptr<spot_rest::Client> spot_client(ent::Environment environment = ent::Environment::Testnet) {
        auto client = run(spot_rest::Client::create(config_for(cache, environment)));
        EXPECT_TRUE(client.has_value()) << (client ? "" : client.error().to_string());
        return client ? std::move(*client) : nullptr;
    }
    // Same contract as spot_client: null after a recorded failure. It takes the default
    // environment of config_for, which is the test network, so it meets the same cache entry as a
    // default spot client.
    std::unique_ptr<margin_rest::Client> margin_client() {
        auto client = run(margin_rest::Client::create(config_for(cache)));
        EXPECT_TRUE(client.has_value()) << (client ? "" : client.error().to_string());
        return client ? std::move(*client) : nullptr;
    }

    // Goes into the config of each client, so a client built later in a test finds what an earlier
    // one stored. A test can also plant an entry here before building a client, to control what
    // construction reads.
    std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> cache =
        std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(64);
};

// --- construction -----------------------------------------------------------------

TEST_F(BinanceClientTest, SpotAndMarginShareOneExchangeInformationEntryPerEnvironment) {
    // The order matters for the count below: the spot client finds an empty cache, fetches and
    // stores the entry, and the margin client then builds from it without sending anything.
    auto first = spot_client();
    auto second = margin_client();
    ASSERT_TRUE(first && second);
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(path_of(sent[0]), "/api/v3/exchangeInfo");
    EXPECT_EQ(query_of(sent[0]), "") << "public: neither timestamp nor signature";
    // The API key header is sent even on this unsigned request; only the query lacks credentials.
    EXPECT_EQ(sent[0].as_object().at("headers").as_object().at("X-MBX-APIKEY").as_string(), kKey);
    // The cache key is the host followed by a fixed suffix. It varies with the environment but not
    // with the kind of client, which is what lets spot and margin share it.
    EXPECT_TRUE(cache->get("testnet.binance.vision_symbol_info").value().has_value());
    EXPECT_EQ(first->client_id(), "binance-spot");
    // Both clients report the same client id, so the id cannot tell them apart; exchange() can.
    EXPECT_EQ(second->client_id(), "binance-spot");
    EXPECT_EQ(second->exchange(), ent::Exchange::BinanceSpotMargin);
    EXPECT_EQ(run(second->base_url()), "testnet.binance.vision");

    // Another environment is another entry.
    auto mainnet = spot_client(ent::Environment::Mainnet);
    ASSERT_TRUE(mainnet);
    // The record was not cleared: one request from the first two clients plus one for mainnet,
    // whose host gives a cache key not yet filled.
    EXPECT_EQ(requests().size(), 2u);
}

TEST_F(BinanceClientTest, DemoAndUnreadableCacheEntriesFailBeforeAnythingIsSent) {
    auto demo = run(spot_rest::Client::create(config_for(cache, ent::Environment::Demo)));
    ASSERT_FALSE(demo.has_value());
    EXPECT_EQ(demo.error().to_string(), "not implemented: Demo environment is not supported on Binance");
    auto demo_margin = run(margin_rest::Client::create(config_for(cache, ent::Environment::Demo)));
    ASSERT_FALSE(demo_margin.has_value());

    // Valid JSON that lacks required fields. Construction takes a cached entry as it finds it, so
    // this one gets as far as decoding and fails there.
    ASSERT_TRUE(cache->insert("testnet.binance.vision_symbol_info", R"({"timezone":"UTC"})").has_value());
    auto broken = run(margin_rest::Client::create(config_for(cache)));
    ASSERT_FALSE(broken.has_value());
    // A find result of 0 means the text starts with this phrase; whatever follows it is not
    // pinned.
    EXPECT_EQ(broken.error().to_string().find("missing field `server_time`"), 0u) << broken.error();
    // The bad entry is neither removed nor fetched again, so creation keeps failing for this
    // environment until something replaces the entry.
    EXPECT_EQ(cache->get("testnet.binance.vision_symbol_info").value(), R"({"timezone":"UTC"})");
    EXPECT_TRUE(requests().empty());
}

TEST_F(BinanceClientTest, AnUnreadableExchangeInformationReplyFailsAsParsing) {
    // The body stops after a colon, so it is not JSON at all, unlike the planted entry in the
    // previous test, which parses but lacks fields.
    script("/api/v3/exchangeInfo", {{"raw", "{\"timezone\":"}});
    auto client = run(spot_rest::Client::create(config_for(cache)));
    ASSERT_FALSE(client.has_value());
    ASSERT_NE(client.error().downcast<vx_core::domain::exchanges::common::ExchangeError>(), nullptr) << client.error();
    EXPECT_EQ(client.error().to_string().find("Type: ParsingError Message: Unable to parse symbol info: Error("), 0u)
        << client.error();
}

// --- orders: the request table ------------------------------------------------------

TEST_F(BinanceClientTest, OrderParametersOnTheWire) {
    using ent::order::OrderSide;
    using ent::order::OrderType;
    auto client = spot_client();
    ASSERT_TRUE(client);
    // One row of the table: the request handed to the client and the parameters expected on the
    // wire. The name goes to SCOPED_TRACE, so a failure tells which row it came from.
    struct Case {
        std::string name;
        ent::order::OrderRequest request;
        std::map<std::string, std::string> query; // without timestamp and signature
    };
    auto with_extras = order("ETH", "USDT", OrderType::limit(), OrderSide::Sell, 0.05, 2100.5);
    with_extras.time_in_force = ent::order::TimeInForce::IOC;
    with_extras.client_order_id = ent::order::ClientOrderId{"bot-1"};
    // Three outcomes in one request. newOrderRespType is on the spot list and passes; STOPPRICE
    // does not, because names are matched with their case; sideEffectType belongs to margin orders
    // and is dropped on spot.
    with_extras.extra_params = ent::order::ExtraParams{{"newOrderRespType", "FULL"}, {"STOPPRICE", "1"},
                                                       {"sideEffectType", "MARGIN_BUY"}};
    // There are two ways to ask for post-only, the flag and the time in force. Both must end as
    // the same LIMIT_MAKER request with no timeInForce.
    auto post_only = order("ETH", "USDT", OrderType::limit(), OrderSide::Buy, 0.05, 1500);
    post_only.post_only = true;
    auto post_only_tif = order("ETH", "USDT", OrderType::limit(), OrderSide::Buy, 0.05, 1500);
    post_only_tif.time_in_force = ent::order::TimeInForce::PostOnly;
    // Quantities are cut, not rounded: 0.123456 BTC at five decimals is sent as 0.12345, where
    // rounding would give 0.12346. Side and trigger direction together choose the stop type: a
    // sell on the way down or a buy on the way up is a STOP_LOSS, and the two opposite pairs are a
    // TAKE_PROFIT. Stop-market rows carry no price or timeInForce; stop-limit rows carry both.
    // Market rows give a price of 2000 that is not sent.
    const std::vector<Case> cases{
        {"limit buy, quantity cut to the lot's decimals",
         order("BTC", "USDT", OrderType::limit(), OrderSide::Buy, 0.123456, 30000),
         {{"price", "30000"}, {"quantity", "0.12345"}, {"side", "BUY"}, {"symbol", "BTCUSDT"},
          {"timeInForce", "GTC"}, {"type", "LIMIT"}}},
        {"market buy: the base quantity",
         order("ETH", "USDT", OrderType::market(), OrderSide::Buy, 0.5, 2000),
         {{"quantity", "0.5"}, {"side", "BUY"}, {"symbol", "ETHUSDT"}, {"type", "MARKET"}}},
        {"market sell", order("ETH", "USDT", OrderType::market(), OrderSide::Sell, 0.5, 2000),
         {{"quantity", "0.5"}, {"side", "SELL"}, {"symbol", "ETHUSDT"}, {"type", "MARKET"}}},
        {"listed extra parameters pass, others do not", with_extras,
         {{"newClientOrderId", "bot-1"}, {"newOrderRespType", "FULL"}, {"price", "2100.5"}, {"quantity", "0.05"},
          {"side", "SELL"}, {"symbol", "ETHUSDT"}, {"timeInForce", "IOC"}, {"type", "LIMIT"}}},
        // Binance's own type names; every type but MARKET and LIMIT asks for the RESULT reply.
        {"post-only: LIMIT_MAKER without a time in force", post_only,
         {{"newOrderRespType", "RESULT"}, {"price", "1500"}, {"quantity", "0.05"}, {"side", "BUY"},
          {"symbol", "ETHUSDT"}, {"type", "LIMIT_MAKER"}}},
        {"PostOnly as the time in force is the same", post_only_tif,
         {{"newOrderRespType", "RESULT"}, {"price", "1500"}, {"quantity", "0.05"}, {"side", "BUY"},
          {"symbol", "ETHUSDT"}, {"type", "LIMIT_MAKER"}}},
        {"a sell stop below the price: STOP_LOSS",
         order("ETH", "USDT", OrderType::stop_market(ent::order::Direction::Down, 1900), OrderSide::Sell, 0.05, 2000),
         {{"newOrderRespType", "RESULT"}, {"quantity", "0.05"}, {"side", "SELL"}, {"stopPrice", "1900"},
          {"symbol", "ETHUSDT"}, {"type", "STOP_LOSS"}}},
        {"a sell stop above the price: TAKE_PROFIT",
         order("ETH", "USDT", OrderType::stop_market(ent::order::Direction::Up, 2100), OrderSide::Sell, 0.05, 2000),
         {{"newOrderRespType", "RESULT"}, {"quantity", "0.05"}, {"side", "SELL"}, {"stopPrice", "2100"},
          {"symbol", "ETHUSDT"}, {"type", "TAKE_PROFIT"}}},
        {"a buy stop-limit above the price: STOP_LOSS_LIMIT",
         order("ETH", "USDT", OrderType::stop_limit(ent::order::Direction::Up, 2100), OrderSide::Buy, 0.05, 2110),
         {{"newOrderRespType", "RESULT"}, {"price", "2110"}, {"quantity", "0.05"}, {"side", "BUY"},
          {"stopPrice", "2100"}, {"symbol", "ETHUSDT"}, {"timeInForce", "GTC"}, {"type", "STOP_LOSS_LIMIT"}}},
        {"a buy stop-limit below the price: TAKE_PROFIT_LIMIT",
         order("ETH", "USDT", OrderType::stop_limit(ent::order::Direction::Down, 1900), OrderSide::Buy, 0.05, 1890),
         {{"newOrderRespType", "RESULT"}, {"price", "1890"}, {"quantity", "0.05"}, {"side", "BUY"},
          {"stopPrice", "1900"}, {"symbol", "ETHUSDT"}, {"timeInForce", "GTC"}, {"type", "TAKE_PROFIT_LIMIT"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing for each row keeps the count of one below true; without it, the exchangeInfo
        // request and the earlier rows would be counted too.
        clear();
        auto placed = run(client->unified_create_order(c.request));
        // Fatal on purpose: the lines below index sent[0], which needs a request to have gone out.
        ASSERT_TRUE(placed.has_value()) << placed.error();
        const auto sent = requests();
        ASSERT_EQ(sent.size(), 1u);
        std::map<std::string, std::string> query = c.query;
        // These two values change from run to run, so they are copied from the request itself
        // before the comparison. That makes their comparison trivially true; whether the signature
        // is right is checked separately through signature_ok.
        query["timestamp"] = std::string(sent[0].as_object().at("params").as_object().at("timestamp").as_string());
        query["signature"] = std::string(sent[0].as_object().at("params").as_object().at("signature").as_string());
        EXPECT_TRUE(vx_exchanges::kit::testing::matches(sent[0], ExpectedRequest{"POST", "/api/v3/order", query, {}}));
        // The fake's own verdict, from recomputing the signature over what it received.
        EXPECT_EQ(sent[0].as_object().at("signature_ok"), true);
        const auto keys = keys_of(sent[0]);
        // The range stops one short of the end to leave out signature, which comes after the
        // sorted parameters. The timestamp is sorted in with the others.
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end() - 1)) << query_of(sent[0]);
        EXPECT_EQ(keys.back(), "signature");
    }
}

// A stop order placed on spot comes back, from the reply and from the open
// orders, with its trigger where the request put it.
TEST_F(BinanceClientTest, StopOrdersReadBackWithTheirTrigger) {
    using ent::order::OrderSide;
    using ent::order::OrderType;
    auto client = spot_client();
    ASSERT_TRUE(client);
    // Kept in a variable because results are compared with it as a whole: kind, direction and
    // trigger price must all survive the round trip.
    const auto stop = OrderType::stop_limit(ent::order::Direction::Down, 1900);
    auto placed = run(client->place_order(order("ETH", "USDT", stop, OrderSide::Sell, 0.05, 1890)));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    // The request carries no direction, only STOP_LOSS_LIMIT, SELL and a stopPrice of 1900.
    // Reading it back as Down takes the table above in reverse: a stop loss on a sell triggers on
    // the way down.
    EXPECT_EQ(placed->order_type, stop);
    // This listing has no request to borrow from, so the trigger has to come from the venue's
    // reply alone.
    auto open = run(client->unified_get_open_orders(ent::CurrencyPair("ETH", "USDT"), std::nullopt));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 1u);
    EXPECT_EQ((*open)[0].order_type, stop);
    // Nothing else goes out for the kinds Binance does not offer here.
    clear();
    auto block = run(client->place_order(order("ETH", "USDT", OrderType::block_trade(), OrderSide::Buy, 0.05, 1500)));
    ASSERT_FALSE(block.has_value());
    EXPECT_EQ(block.error().to_string(), "Binance offers no BlockTrade orders on spot and margin");
    auto post_stop = order("ETH", "USDT", stop, OrderSide::Sell, 0.05, 1890);
    // Post-only turns a limit order into LIMIT_MAKER, a type without a trigger, so it cannot be
    // combined with a stop. The client refuses the pair instead of dropping one half.
    post_stop.post_only = true;
    ASSERT_FALSE(run(client->place_order(post_stop)).has_value());
    // Covers both refusals above: they are decided in the client, not by the venue.
    EXPECT_TRUE(requests().empty());
}

// Asked for ACK in the extra parameters, Binance answers with the ids only:
// the order is placed, and reads as accepted with what the request said.
TEST_F(BinanceClientTest, AnAcknowledgementReadsAsTheOrderAccepted) {
    using ent::order::OrderSide;
    using ent::order::OrderType;
    auto client = spot_client();
    auto cross = margin_client();
    ASSERT_TRUE(client && cross);
    // For a stop order the client would ask for RESULT by itself, so this also checks that the
    // caller's choice wins over that default.
    const ent::order::ExtraParams ack{{"newOrderRespType", "ACK"}};
    // The price and time in force are what the placed order must read as. They cannot come from an
    // acknowledgement, which carries ids only, so the client has to take them from the request.
    struct Case {
        std::string name;
        ent::order::OrderRequest request;
        double price;
        ent::order::TimeInForce time_in_force;
    };
    // The only row with a client order id of its own; it is used again below for the unreadable
    // replies, there without the ACK parameter.
    auto limit = order("ETH", "USDT", OrderType::limit(), OrderSide::Buy, 0.05, 1500);
    limit.time_in_force = ent::order::TimeInForce::IOC;
    limit.client_order_id = ent::order::ClientOrderId{"ack-1"};
    const auto stop = OrderType::stop_limit(ent::order::Direction::Down, 1900);
    // The market row asks with a price of 2000 but expects 0: that price is never part of a market
    // order, so it must not appear in the result.
    const std::vector<Case> cases{
        {"limit: its price and time in force", limit, 1500, ent::order::TimeInForce::IOC},
        {"market: no price, GTC", order("ETH", "USDT", OrderType::market(), OrderSide::Sell, 0.05, 2000), 0,
         ent::order::TimeInForce::GTC},
        {"stop limit: the trigger sent", order("ETH", "USDT", stop, OrderSide::Sell, 0.05, 1890), 1890,
         ent::order::TimeInForce::GTC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows are const, so the ACK parameter is added to a copy.
        auto request = c.request;
        request.extra_params = ack;
        clear();
        auto placed = run(client->place_order(request));
        ASSERT_TRUE(placed.has_value()) << placed.error();
        EXPECT_EQ(sent_params(fake(), "/api/v3/order").at("newOrderRespType"), "ACK");
        EXPECT_FALSE(placed->exchange_order_id.value.empty());
        // The order id is a number in the venue's reply and text in the common fields; the two
        // must name the same order.
        EXPECT_EQ(placed->exchange_order_id.value, std::to_string(placed->orig.order_id));
        // Neither this status nor the executed quantity below is in an acknowledgement. The client
        // fills in the state of an order just accepted, so a caller cannot conclude from them that
        // nothing has been filled since.
        EXPECT_EQ(placed->orig.status, "NEW");
        EXPECT_EQ(placed->orig.executed_quantity, "0");
        EXPECT_EQ(placed->order_type, request.order_type);
        EXPECT_EQ(placed->side, request.side);
        EXPECT_DOUBLE_EQ(placed->quantity.value_or(0), 0.05);
        // The fallback of -1 separates a missing price from a price of 0. The market row therefore
        // demands a price that is present and zero.
        EXPECT_DOUBLE_EQ(placed->price.value_or(-1), c.price);
        EXPECT_EQ(placed->time_in_force, c.time_in_force);
        EXPECT_NE(placed->orig.transact_time, 0u); // from the reply
        // Without an id in the request the venue makes one up, and it is read from the reply. The
        // fake's generated ids start with "fake".
        if (request.client_order_id)
            EXPECT_EQ(placed->client_order_id.value, "ack-1");
        else
            EXPECT_TRUE(placed->client_order_id.value.starts_with("fake")) << placed->client_order_id.value;
    }
    // Cross margin's acknowledgement says whether the order is isolated.
    auto margin_order = order("ETH", "USDT", OrderType::limit(), OrderSide::Buy, 0.05, 1500);
    margin_order.extra_params = ack;
    auto on_margin = run(cross->place_order(margin_order));
    ASSERT_TRUE(on_margin.has_value()) << on_margin.error();
    EXPECT_EQ(on_margin->orig.status, "NEW");
    EXPECT_FALSE(on_margin->orig.is_isolated);
    EXPECT_DOUBLE_EQ(on_margin->price.value_or(-1), 1500);

    // A body that carries a status is no acknowledgement: it must read as it is.
    const std::vector<std::string> unreadable{
        R"({"symbol":"ETHUSDT","orderId":7,"orderListId":-1,"clientOrderId":"x","transactTime":1,"status":"NEW"})",
        R"({"orderListId":-1})", R"([])"};
    // The three bodies fail in different ways: ids with a status but without the rest of the
    // order's fields, an object without an order id, and an array where an object is expected.
    // Only a missing status with the ids present may take the acknowledgement path.
    for (const std::string& body : unreadable) {
        SCOPED_TRACE(body);
        // Status 200 takes the body past the error check and on to the parser. One fault is
        // scripted per iteration because each serves one request.
        script("/api/v3/order", {{"raw", body}, {"status", 200}});
        auto refused = run(client->place_order(limit));
        ASSERT_FALSE(refused.has_value());
        EXPECT_TRUE(refused.error().to_string().find("Unable to parse order: ") != std::string::npos)
            << refused.error();
    }
}

TEST_F(BinanceClientTest, MarginOrdersBorrowUnlessToldOtherwise) {
    using ent::order::OrderSide;
    using ent::order::OrderType;
    auto client = margin_client();
    ASSERT_TRUE(client);
    clear();
    auto sell = order("ETH", "USDT", OrderType::market(), OrderSide::Sell, 0.123456, 2000);
    // The margin list differs from the spot one: quoteOrderQty is on it and reduceOnly is not.
    sell.extra_params = ent::order::ExtraParams{{"quoteOrderQty", "100"}, {"reduceOnly", "true"}};
    auto placed = run(client->unified_create_order(sell));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_EQ(placed->exchange, ent::Exchange::BinanceSpotMargin);
    // The unified call returns the venue's order as a JSON object with the client's own field
    // names, hence is_isolated; place_order returns the typed structure instead.
    EXPECT_EQ(placed->orig.at("is_isolated"), false);
    auto own = order("ETH", "USDT", OrderType::limit(), OrderSide::Buy, 0.05, 1500);
    // Overrides the MARGIN_BUY that the client adds when the caller names no side effect, as the
    // first order shows.
    own.extra_params = ent::order::ExtraParams{{"sideEffectType", "NO_SIDE_EFFECT"}};
    ASSERT_TRUE(run(client->unified_create_order(own)).has_value());
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    const auto& first = sent[0].as_object().at("params").as_object();
    EXPECT_EQ(path_of(sent[0]), "/sapi/v1/margin/order");
    EXPECT_EQ(first.at("sideEffectType"), "MARGIN_BUY");
    // The documented FULL reply, a market order's default, gives two keys twice.
    EXPECT_EQ(first.at("newOrderRespType"), "RESULT");
    // ETH quantities go in steps of 0.0001, so 0.123456 is cut to 0.1234.
    EXPECT_EQ(first.at("quantity"), "0.1234");
    EXPECT_EQ(first.at("quoteOrderQty"), "100");
    EXPECT_FALSE(first.contains("reduceOnly"));
    EXPECT_EQ(sent[1].as_object().at("params").as_object().at("sideEffectType"), "NO_SIDE_EFFECT");
}

TEST_F(BinanceClientTest, OrdersTheFiltersRefuseAreNotSent) {
    using ent::order::OrderSide;
    using ent::order::OrderType;
    auto client = spot_client();
    ASSERT_TRUE(client);
    clear();
    // The message is the client's own text; the prefix that unified calls put before it is added
    // in the loop.
    struct Case {
        std::string name;
        ent::order::OrderRequest request;
        std::string message;
    };
    // Filters are checked one after another. BTC's lot size allows up to 9000, so 500 is stopped
    // by the market lot size of 120, and that even for a limit order. The notional is quantity
    // times the request's price: 0.001 x 1000 = 1, below the 5 required. A market order is
    // measured the same way, so its caller must supply a price although none is sent. NaN must be
    // refused as out of range and not slip through a comparison.
    const std::vector<Case> cases{
        {"unlisted pair", order("NOPE", "USDT", OrderType::limit(), OrderSide::Buy, 1, 1),
         R"(This currency pair is invalid: CurrencyPair { base: "NOPE", quote: "USDT" })"},
        // "All filters are optional": only the lot size, which gives the step, is needed.
        {"a symbol without filters", order("BNB", "USDT", OrderType::limit(), OrderSide::Buy, 1, 10),
         "BNBUSDT has no LOT_SIZE filter, which gives the quantity's step: the order is not sent"},
        {"below the lot size", order("BTC", "USDT", OrderType::limit(), OrderSide::Buy, 0.000001, 30000),
         "The quantity is invalid: 1e-6, quantity must be within: 1e-5, and: 9000.0"},
        {"above the market lot size", order("BTC", "USDT", OrderType::limit(), OrderSide::Buy, 500, 30000),
         "The quantity is invalid: 500.0, quantity must be within: 0.0, and: 120.0"},
        {"below the minimum notional", order("ETH", "USDT", OrderType::limit(), OrderSide::Buy, 0.001, 1000),
         "The order's notional 1.0 (quantity 0.001 x price 1000.0) is below the minimum notional 5.0 of ETHUSDT's "
         "NOTIONAL filter"},
        {"a market order without a price", order("ETH", "USDT", OrderType::market(), OrderSide::Buy, 1, 0),
         "The order's notional 0.0 (quantity 1.0 x price 0.0) is below the minimum notional 5.0 of ETHUSDT's "
         "NOTIONAL filter"},
        {"a NaN quantity", order("ETH", "USDT", OrderType::market(), OrderSide::Buy, std::nan(""), 2000),
         "The quantity is invalid: NaN, quantity must be within: 0.0001, and: 9000.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto refused = run(client->unified_create_order(c.request));
        ASSERT_FALSE(refused.has_value());
        // Unified calls wrap the client's error in this sentence; direct calls such as place_order
        // give the bare message.
        EXPECT_EQ(vx_core::domain::exchanges::rest_caller::to_string(refused.error()),
                  "An error occurred while calling the exchange's rest API: " + c.message);
    }
    // At the bounds themselves an order passes.
    EXPECT_TRUE(run(client->unified_create_order(order("ETH", "USDT", OrderType::limit(), OrderSide::Buy, 0.0025, 2000)))
                    .has_value());
    // The accepted order is 0.0025 x 2000 = 5.0, exactly the minimum, so the bound is inclusive. A
    // total of one since the clear also proves that none of the refused orders was sent.
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(BinanceClientTest, CancelsByEitherIdAndRefusesWhatSpotDoesNotOffer) {
    using ent::order::OrderSide;
    using ent::order::OrderType;
    auto client = spot_client();
    ASSERT_TRUE(client);
    auto resting = order("ETH", "USDT", OrderType::limit(), OrderSide::Buy, 0.05, 1500);
    resting.client_order_id = ent::order::ClientOrderId{"mine-1"};
    auto placed = run(client->unified_create_order(resting));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    // Only the record goes; the order stays at the fake and is what the cancel below acts on.
    clear();

    ent::order::CancelOrderRequest by_client;
    by_client.order_id = ent::order::ClientOrderId{"mine-1"};
    by_client.currency_pair = ent::CurrencyPair("ETH", "USDT");
    // Not passed on by a cancel, as the exact key list below shows.
    by_client.extra_params = ent::order::ExtraParams{{"newClientOrderId", "x"}};
    auto cancelled = run(client->unified_cancel_order(by_client));
    ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
    // Binance's cancel reply carries two ids: clientOrderId names the cancel and origClientOrderId
    // the order. The result must use the second, or callers could not match it to their order.
    EXPECT_EQ(cancelled->client_order_id.value, "mine-1") << "the order's own id, not the cancel's";
    EXPECT_EQ(cancelled->exchange_order_id, placed->exchange_order_id);
    EXPECT_EQ(cancelled->orig.at("status"), "CANCELED");
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(keys_of(sent[0]), (std::vector<std::string>{"origClientOrderId", "symbol", "timestamp", "signature"}));
    EXPECT_EQ(sent[0].as_object().at("method"), "DELETE");

    ent::order::CancelOrderRequest unknown;
    // An id the fake has given to no order, so the refusal comes from the venue with its own code.
    unknown.order_id = ent::order::ExchangeOrderId{"123456"};
    unknown.currency_pair = ent::CurrencyPair("ETH", "USDT");
    auto missing = run(client->unified_cancel_order(unknown));
    ASSERT_FALSE(missing.has_value());
    // Null would mean the failure did not come from the venue's reply; it is asserted before the
    // pointer is followed.
    ASSERT_NE(missing.error().exchange_error(), nullptr);
    EXPECT_EQ(missing.error().exchange_error()->code(), -2011);
    // An exchange id goes out as orderId, a client id as origClientOrderId; the variant held by
    // order_id decides which.
    EXPECT_EQ(keys_of(requests().back()), (std::vector<std::string>{"orderId", "symbol", "timestamp", "signature"}));

    clear();
    // The order id alone is not enough: Binance looks orders up within a symbol, and the client
    // checks for it before sending.
    unknown.currency_pair.reset();
    EXPECT_EQ(vx_core::domain::exchanges::rest_caller::to_string(run(client->unified_cancel_order(unknown)).error()),
              "An error occurred while calling the exchange's rest API: Symbol is required!");
    EXPECT_EQ(vx_core::domain::exchanges::rest_caller::to_string(
                  run(client->unified_replace_order(ent::order::ReplaceOrderRequest{})).error()),
              "An error occurred while calling the exchange's rest API: BinanceSpot does not support replace_order");
    EXPECT_EQ(vx_core::domain::exchanges::rest_caller::to_string(
                  run(client->unified_get_open_positions(std::nullopt, std::nullopt)).error()),
              "An error occurred while calling the exchange's rest API: Rest API does not support get open positions!");
    // Holds for all three refusals since the clear: the missing symbol, the replacement and the
    // positions.
    EXPECT_TRUE(requests().empty());
}

TEST_F(BinanceClientTest, CancelAllAndOpenOrders) {
    using ent::order::OrderSide;
    using ent::order::OrderType;
    auto client = margin_client();
    ASSERT_TRUE(client);
    // The prices 1500 and 1501 tell the two orders apart when the listing is read back.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(
            run(client->unified_create_order(order("ETH", "USDT", OrderType::limit(), OrderSide::Buy, 0.05, 1500 + i)))
                .has_value());
    // On spot a limit of 0 is refused by the client. Here it is ignored, so the call succeeds.
    auto open = run(client->unified_get_open_orders(std::nullopt, ent::order::ExtraParams{{"limit", "0"}}));
    ASSERT_TRUE(open.has_value()) << open.error() << " (cross margin passes no extra parameters)";
    ASSERT_EQ(open->size(), 2u);
    EXPECT_EQ((*open)[1].price, 1501);
    EXPECT_EQ((*open)[0].symbol, "ETHUSDT");
    // No symbol either, because no pair was given: the request asks for the open orders of every
    // symbol.
    EXPECT_EQ(keys_of(requests().back()), (std::vector<std::string>{"timestamp", "signature"}));

    ASSERT_TRUE(run(client->unified_cancel_all_orders(ent::order::CancelAllOrdersRequest{ent::CurrencyPair("ETH", "USDT"), {}}))
                    .has_value());
    EXPECT_EQ(path_of(requests().back()), "/sapi/v1/margin/openOrders");
    // Listing and cancelling use the same margin path, so only the method shows that this request
    // was the cancel.
    EXPECT_EQ(requests().back().as_object().at("method"), "DELETE");
    auto after = run(client->unified_get_open_orders(ent::CurrencyPair("ETH", "USDT"), std::nullopt));
    ASSERT_TRUE(after.has_value());
    EXPECT_TRUE(after->empty());
}

TEST_F(BinanceClientTest, SpotOpenOrderLimitsAreCheckedBeforeSending) {
    auto client = spot_client();
    ASSERT_TRUE(client);
    clear();
    // Besides the limit under test, each request has a listed parameter that must pass and an
    // upper-case LIMIT that must not.
    const auto with_limit = [](std::string value) {
        return ent::order::ExtraParams{{"limit", std::move(value)}, {"orderId", "5"}, {"LIMIT", "9"}};
    };
    // 0 and 1001 are the nearest values outside the accepted range; text that is no number gets a
    // different message. These are direct calls, so the messages have no unified prefix.
    EXPECT_EQ(run(client->get_open_orders(std::nullopt, with_limit("0"))).error().to_string(),
              "Invalid limit request params input, only 1 to 1000 are valid!");
    EXPECT_EQ(run(client->get_open_orders(std::nullopt, with_limit("1001"))).error().to_string(),
              "Invalid limit request params input, only 1 to 1000 are valid!");
    EXPECT_EQ(run(client->get_open_orders(std::nullopt, with_limit("abc"))).error().to_string(),
              "Unable to parse limit value: \"abc\", error: \"invalid digit found in string\"");
    EXPECT_TRUE(requests().empty());
    ASSERT_TRUE(run(client->get_open_orders(ent::CurrencyPair("ETH", "USDT"), with_limit("+5"))).has_value());
    const auto sent = requests();
    const auto& params = sent.back().as_object().at("params").as_object();
    // The limit is parsed only to check its range. The caller's text is then sent as written, so
    // "+5" passes as 5 and keeps its sign.
    EXPECT_EQ(params.at("limit"), "+5");
    EXPECT_EQ(params.at("orderId"), "5");
    EXPECT_FALSE(params.contains("LIMIT"));
}

// --- balances and the order book -------------------------------------------------------

TEST_F(BinanceClientTest, WalletBalanceOfEveryCoin) {
    auto client = spot_client();
    ASSERT_TRUE(client);
    clear();
    // Neither the coin list nor the extra parameter narrows the request; callers who want one coin
    // must pick it from the result.
    auto balances = run(client->unified_get_wallet_balance(std::vector<std::string>{"BTC"},
                                                           ent::order::ExtraParams{{"type", "x"}}));
    ASSERT_TRUE(balances.has_value()) << balances.error();
    ASSERT_EQ(balances->size(), 3u) << "every coin of the reply, whatever was asked";
    EXPECT_EQ((*balances)[1].coin, "BTC");
    // Total and usable amounts are separate figures: 0.6 BTC is held, of which 0.5 is available.
    EXPECT_DOUBLE_EQ((*balances)[1].wallet_balance, 0.6);
    EXPECT_EQ((*balances)[1].available_balance, 0.5);
    EXPECT_EQ(keys_of(requests().back()), (std::vector<std::string>{"timestamp", "signature"}));
    // The spot account, which the Spot Test Network serves; cross margin keeps the capital configuration.
    EXPECT_EQ(path_of(requests().back()), "/api/v3/account");
}

// The Spot Test Network serves only the /api endpoints; a reply that is no
// Binance error body fails with its HTTP status and text, never as a reply
// that cannot be parsed.
TEST_F(BinanceClientTest, ANonJsonFailureNamesItsStatusAndText) {
    auto spot = spot_client();
    auto margin = margin_client();
    ASSERT_TRUE(spot && margin);
    // From here on the fake answers paths outside /api with an HTML 404. The spot balance comes
    // from /api/v3/account and still works, while the margin balance is served under /sapi and
    // fails.
    fake_binance().command({{"cmd", "set_spot_test_network"}, {"value", true}});
    ASSERT_TRUE(run(spot->unified_get_wallet_balance(std::nullopt, std::nullopt)).has_value());
    auto refused = run(margin->unified_get_wallet_balance(std::nullopt, std::nullopt));
    ASSERT_FALSE(refused.has_value());
    const std::string text = vx_core::domain::exchanges::rest_caller::to_string(refused.error());
    EXPECT_NE(text.find("HTTP status 404: <html><body><h2>404 Not found</h2></body></html>"), std::string::npos)
        << text;
    // The status is judged before the body is parsed; the other way round, the HTML would hide the
    // real cause behind a parse error.
    EXPECT_EQ(text.find("Unable to parse"), std::string::npos) << text;
}

TEST_F(BinanceClientTest, OrderBookSnapshotLimits) {
    auto client = margin_client();
    ASSERT_TRUE(client);
    clear();
    auto book = run(client->unified_order_book_snapshot(ent::CurrencyPair("BTC", "USDT"), std::nullopt));
    ASSERT_TRUE(book.has_value()) << book.error();
    EXPECT_EQ(book->bids.size(), 20u);
    EXPECT_EQ(book->exchange, ent::Exchange::BinanceSpotMargin);
    EXPECT_TRUE(book->last_update_id.has_value());
    // The default limit is 20, which matches the bids counted above. The exact query also shows
    // that market data goes out without timestamp and signature.
    EXPECT_EQ(query_of(requests().back()), "limit=20&symbol=BTCUSDT");
    ASSERT_TRUE(run(client->unified_order_book_snapshot(ent::CurrencyPair("BTC", "USDT"),
                                                        ent::order::ExtraParams{{"limit", "5"}, {"symbol", "X"}}))
                    .has_value());
    // The caller's limit replaces the default, but the symbol still comes from the pair and cannot
    // be overridden.
    EXPECT_EQ(query_of(requests().back()), "limit=5&symbol=BTCUSDT");
    // Unlike the spot open orders, this limit is not checked in the client, so the text reaches
    // the venue and the error carries the venue's code.
    auto refused = run(client->unified_order_book_snapshot(ent::CurrencyPair("BTC", "USDT"),
                                                           ent::order::ExtraParams{{"limit", "abc"}}));
    ASSERT_FALSE(refused.has_value()) << "the venue refuses a limit that is not a number";
    EXPECT_EQ(refused.error().exchange_error()->code(), -1100);
}

// --- the venue's errors and the transport ------------------------------------------------

TEST_F(BinanceClientTest, ErrorRepliesBecomeTheirKinds) {
    using ent::order::OrderSide;
    using ent::order::OrderType;
    auto client = spot_client();
    ASSERT_TRUE(client);
    const auto limit_buy = order("ETH", "USDT", OrderType::limit(), OrderSide::Buy, 0.05, 1500);
    // The code is optional because a failure judged by its HTTP status alone carries none.
    struct Case {
        std::string name;
        boost::json::object fault;
        ExchangeErrorKind kind;
        std::string message;
        std::optional<std::int64_t> code;
    };
    // An HTTP status of 418, 429 or 503 decides the kind before the body is looked into: the
    // message is then the body as received, inside a phrase for the ban, and the code is empty
    // even where the body names one. The other rows are sorted by the code in the body. A filter
    // failure, -1013, has no kind of its own and stays Unknown, so callers must look at its code.
    const std::vector<Case> cases{
        {"request weight", {{"code", -1003}, {"msg", "Too much request weight used"}}, ExchangeErrorKind::RateLimit,
         "Too much request weight used", -1003},
        {"order rate", {{"code", -1015}, {"msg", "Too many new orders"}}, ExchangeErrorKind::RateLimit,
         "Too many new orders", -1003},
        {"banned", {{"status", 418}}, ExchangeErrorKind::RateLimit,
         R"(IP banned by Binance ({"code": -1003, "msg": "Way too much request weight used; IP banned until 1700000000000."}))",
         std::nullopt},
        {"too many", {{"status", 429}}, ExchangeErrorKind::RateLimit,
         R"({"code": -1003, "msg": "Too much request weight used; current limit is 6000 request weight per 1 MINUTE."})",
         std::nullopt},
        {"unavailable", {{"status", 503}, {"raw", "busy"}}, ExchangeErrorKind::ServiceUnavailable, "busy",
         std::nullopt},
        {"bad key", {{"code", -2015}, {"msg", "Invalid API-key, IP, or permissions for action."}},
         ExchangeErrorKind::Authentication, "Invalid API-key, IP, or permissions for action.", -2015},
        {"invalid order", {{"code", -1013}, {"msg", "Filter failure: LOT_SIZE"}}, ExchangeErrorKind::Unknown,
         "Filter failure: LOT_SIZE", -1013},
        {"bad parameter", {{"code", -1102}, {"msg", "Mandatory parameter"}}, ExchangeErrorKind::UnviableParameter,
         "Mandatory parameter", -1102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each fault covers one request, so the failure below also shows that the client does not
        // send the order again: a second attempt would get the fake's normal reply and succeed.
        script("/api/v3/order", c.fault);
        auto refused = run(client->place_order(limit_buy));
        ASSERT_FALSE(refused.has_value());
        const auto* error = refused.error().downcast<vx_core::domain::exchanges::common::ExchangeError>();
        ASSERT_NE(error, nullptr) << refused.error();
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(error->message(), c.message);
        EXPECT_EQ(error->code(), c.code);
    }
}

TEST_F(BinanceClientTest, UnreadableRepliesAndTheVenuesOwnChecks) {
    using ent::order::OrderSide;
    using ent::order::OrderType;
    auto client = spot_client();
    ASSERT_TRUE(client);
    const auto limit_buy = order("ETH", "USDT", OrderType::limit(), OrderSide::Buy, 0.05, 1500);
    script("/api/v3/order", {{"raw", "{\"symbol\":"}});
    auto malformed = run(client->place_order(limit_buy));
    ASSERT_FALSE(malformed.has_value());
    EXPECT_EQ(malformed.error().to_string().find("Type: ParsingError Message: Unable to parse order: Error("), 0u)
        << malformed.error();
    // The body of a cancel-all reply is not parsed, so a caller who needs to know what was
    // cancelled has to list the open orders afterwards.
    script("/api/v3/openOrders", {{"raw", "not json"}}, 1);
    EXPECT_TRUE(run(client->unified_cancel_all_orders(
                        ent::order::CancelAllOrdersRequest{ent::CurrencyPair("ETH", "USDT"), {}}))
                    .has_value())
        << "a reply that passed the error check is success, whatever it says";

    // The fake recomputes the signature: a client with another secret is refused.
    auto stranger = run(spot_rest::Client::create(config_for(cache, ent::Environment::Testnet, "test-key", "other")));
    // Construction reads the cached exchange information and signs nothing, so wrong credentials
    // show only at the first signed call.
    ASSERT_TRUE(stranger.has_value()) << "built from the cache";
    auto forged = run((*stranger)->place_order(limit_buy));
    ASSERT_FALSE(forged.has_value());
    // Binance's code for a signature that does not match the request.
    EXPECT_EQ(forged.error().downcast<vx_core::domain::exchanges::common::ExchangeError>()->code(), -1022);

    // A key the venue does not know.
    auto unknown = run(spot_rest::Client::create(config_for(cache, ent::Environment::Testnet, "nobody", "x")));
    ASSERT_TRUE(unknown.has_value());
    auto refused = run((*unknown)->place_order(limit_buy));
    ASSERT_FALSE(refused.has_value());
    // An unknown key is an authentication failure, the same kind that code -2015 gives in the
    // table above.
    EXPECT_EQ(refused.error().downcast<vx_core::domain::exchanges::common::ExchangeError>()->kind(),
              ExchangeErrorKind::Authentication);
}

TEST_F(BinanceClientTest, DelaysPastTheLimitAndResetsFail) {
    auto client = run(spot_rest::Client::create(config_for(cache), short_limits(std::chrono::milliseconds(150))));
    ASSERT_TRUE(client.has_value()) << client.error();
    // The scripted delay outlasts the 150 ms limit, so the client gives up before the fake
    // answers.
    script("/api/v3/account", {{"delay", 1.0}});
    auto slow = run((*client)->get_account_balance(std::nullopt, std::nullopt));
    ASSERT_FALSE(slow.has_value());
    EXPECT_EQ(slow.error().downcast<vx_core::domain::exchanges::common::ExchangeError>()->kind(), ExchangeErrorKind::Timeout);
    // The resets get a limit they cannot reach first on a loaded machine:
    // each one costs a new connection and its handshake.
    auto patient = run(spot_rest::Client::create(config_for(cache), short_limits(std::chrono::seconds(20))));
    ASSERT_TRUE(patient.has_value()) << patient.error();
    // Scripted five times so that a repeated attempt meets another reset and not a normal reply.
    // Broken connections must be reported as Send, to be told apart from the Timeout above.
    script("/api/v3/depth", {{"reset", true}}, 5);
    auto reset = run((*patient)->get_order_book_snapshot(ent::CurrencyPair("ETH", "USDT"), std::nullopt));
    ASSERT_FALSE(reset.has_value());
    EXPECT_EQ(reset.error().downcast<vx_core::domain::exchanges::common::ExchangeError>()->kind(), ExchangeErrorKind::Send);
}

// --- secrets ------------------------------------------------------------------------------

TEST_F(BinanceClientTest, ListenTokensAndSignaturesNeverReachALogLine) {
    // Set up before the client is built, so lines from its construction are captured too, and at
    // the lowest level, so that nothing is filtered out before the search.
    vx_core::log::ScopedCapture capture(vx_core::log::LevelFilter::Trace);
    auto client = spot_client();
    ASSERT_TRUE(client);
    auto key = run(client->create_listen_token(margin_rest::kListenTokenPath));
    ASSERT_TRUE(key.has_value()) << key.error();
    // An empty token would also spoil the search below, since an empty string is found in every
    // text.
    EXPECT_FALSE(key->empty());
    ASSERT_TRUE(run(client->get_account_balance(std::nullopt, std::nullopt)).has_value());

    const auto sent = requests();
    // Index 0 is the exchangeInfo request from construction, because the record is not cleared in
    // this test.
    EXPECT_EQ(path_of(sent[1]), "/sapi/v1/userListenToken");
    EXPECT_TRUE(sent[1].as_object().at("params").as_object().contains("signature")) << "a listen token is signed";
    // Everything that must stay out of the log: the token the venue returned, the API secret and,
    // added below, the signature of each signed request.
    std::vector<std::string> secrets{*key, std::string(kSecret)};
    for (const auto& request : sent) {
        const auto& params = request.as_object().at("params").as_object();
        // The exchangeInfo request is unsigned and has no such parameter.
        if (params.contains("signature"))
            secrets.emplace_back(params.at("signature").as_string());
    }
    // Two entries are there from the start, so more than two proves that signatures were
    // collected. Together with the check for records below, it keeps the search from passing
    // because it had nothing to look for or to look in.
    ASSERT_GT(secrets.size(), 2u);
    ASSERT_FALSE(capture.sink().records().empty());
    for (const auto& record : capture.sink().records()) {
        for (const std::string& secret : secrets)
            EXPECT_EQ(record.text.find(secret), std::string::npos) << record.text;
    }
    // The client's debug text is a second way into a log, for callers who print the client
    // themselves.
    EXPECT_EQ(client->debug_string().find(kSecret), std::string::npos);
}

} // namespace
