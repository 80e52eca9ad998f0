#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include <boost/json/parse.hpp>

#include "gateio/inverse/rest/client.hpp"
#include "gateio/linear/rest/client.hpp"
#include "gateio/tests/fake_gateio_support.hpp"
#include "vx_core/log/capture.hpp"

// The USDT- and BTC-settled futures clients beyond the battery: the cache
// entry of each family, contracts, sizes on the wire, positions, refusals.

namespace {

using namespace gateio_test;
using LinearClient = vx_exchanges::gateio::linear::rest::client::Client;
using InverseClient = vx_exchanges::gateio::inverse::rest::client::Client;

ent::order::OrderRequest limit_buy(double quantity, double price) {
    ent::order::OrderRequest request;
    request.currency_pair = {"BTC", "USDT"};
    request.order_type = ent::order::OrderType::limit();
    request.side = ent::order::OrderSide::Buy;
    request.quantity = quantity;
    request.price = price;
    return request;
}

class GateIoFuturesTest : public GateIoClientTest {
protected:
    std::size_t requests_to(std::string_view path) { return sent_to(path).size(); }
};

// Both settlements (and the options) are served by one host: each market
// keeps its own entry, so neither reads the other's contracts.
TEST_F(GateIoFuturesTest, EachFamilyHasItsOwnCacheEntry) {
    auto linear = build<LinearClient>();
    auto inverse = build<InverseClient>();
    ASSERT_TRUE(linear && inverse);
    EXPECT_EQ(run(linear->base_url()), run(inverse->base_url()));
    EXPECT_EQ(requests_to("/api/v4/futures/usdt/contracts"), 1u);
    EXPECT_EQ(requests_to("/api/v4/futures/btc/contracts"), 1u);
    EXPECT_EQ(cache->entry_count(), 2u);
    auto linear_all = run(linear->unified_symbol_info(std::nullopt, std::nullopt));
    auto inverse_all = run(inverse->unified_symbol_info(std::nullopt, std::nullopt));
    ASSERT_TRUE(linear_all && inverse_all);
    EXPECT_TRUE(linear_all->contains("BTC_USDT"));
    EXPECT_FALSE(linear_all->contains("BTC_USD"));
    EXPECT_TRUE(inverse_all->contains("BTC_USD"));
    EXPECT_FALSE(inverse_all->contains("BTC_USDT"));
    // Later clients of each family read their own entry and ask nothing.
    fake_gateio().command({{"cmd", "clear_requests"}});
    auto again = build<InverseClient>();
    ASSERT_TRUE(again);
    EXPECT_TRUE(fake_gateio().requests().empty());
    auto cached = run(again->unified_symbol_info(std::nullopt, std::nullopt));
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(*cached, *inverse_all);
}

TEST_F(GateIoFuturesTest, ContractsAsSymbolInformation) {
    auto linear = build<LinearClient>();
    auto inverse = build<InverseClient>();
    ASSERT_TRUE(linear && inverse);
    auto btc = run(linear->unified_symbol_info(ent::CurrencyPair("BTC", "USDT"), std::nullopt));
    ASSERT_TRUE(btc.has_value()) << btc.error();
    const auto& usdt = btc->at("BTC_USDT");
    EXPECT_EQ(usdt.exchange, ent::Exchange::GateIoLinear);
    EXPECT_EQ(usdt.quantity_precision, 4);
    EXPECT_EQ(usdt.price_precision, 1);
    EXPECT_DOUBLE_EQ(usdt.tick_size, 0.5); // a BTC contract, whatever its price round
    EXPECT_DOUBLE_EQ(usdt.min_qty, 0.0001);
    EXPECT_DOUBLE_EQ(usdt.max_qty, 100);
    EXPECT_DOUBLE_EQ(usdt.min_amount, 1);
    EXPECT_DOUBLE_EQ(usdt.max_amount, 1000000);
    auto eth = run(linear->unified_symbol_info(ent::CurrencyPair("ETH", "USDT"), std::nullopt));
    ASSERT_TRUE(eth.has_value());
    EXPECT_DOUBLE_EQ(eth->at("ETH_USDT").tick_size, 0.05);
    auto usd = run(inverse->unified_symbol_info(ent::CurrencyPair("BTC", "USD"), std::nullopt));
    ASSERT_TRUE(usd.has_value()) << usd.error();
    const auto& coin = usd->at("BTC_USD");
    EXPECT_EQ(coin.exchange, ent::Exchange::GateIoInverse);
    EXPECT_EQ(coin.quanto_multiplier, 1.0); // a multiplier of 0 counts contracts one to one
    EXPECT_EQ(coin.quantity_precision, 0);
    EXPECT_DOUBLE_EQ(coin.max_qty, 1000000);
    EXPECT_FALSE(run(inverse->unified_symbol_info(ent::CurrencyPair("DOGE", "USD"), std::nullopt)).has_value());
}

// One order's state after the order stream was down, on both settlements,
// in the stream's sizes: contracts times the multiplier (USDT), contracts
// (BTC, whose contracts are worth their price in quote).
TEST_F(GateIoFuturesTest, OneOrderIsAskedAsTheOrderStreamWouldTellIt) {
    auto linear = build<LinearClient>();
    auto inverse = build<InverseClient>();
    ASSERT_TRUE(linear && inverse);
    ent::order::OrderRequest request = limit_buy(0.0003, 25000);
    {
        SCOPED_TRACE("USDT-settled");
        expect_order_states(*linear, request, {"BTC", "USDT"}, 0.0003);
    }
    fake_gateio().reset();
    route_gateio();
    SCOPED_TRACE("BTC-settled");
    request.currency_pair = {"BTC", "USD"};
    request.side = ent::order::OrderSide::Sell;
    request.quantity = 300; // 300 contracts of one USD
    expect_order_states(*inverse, request, {"BTC", "USD"}, 300.0);
}

// The contract list is asked page by page ("limit", "offset") until a short
// page: every contract of a list longer than one page is known.
TEST_F(GateIoFuturesTest, TheContractListIsFollowedPageByPage) {
    fake_gateio().command({{"cmd", "set_contract_count"}, {"settle", "usdt"}, {"count", 250}});
    auto linear = build<LinearClient>();
    ASSERT_TRUE(linear);
    const auto pages = sent_to("/api/v4/futures/usdt/contracts");
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].as_object().at("query").as_string(), "limit=100&offset=0");
    EXPECT_EQ(pages[1].as_object().at("query").as_string(), "limit=100&offset=100");
    EXPECT_EQ(pages[2].as_object().at("query").as_string(), "limit=100&offset=200");
    auto all = run(linear->unified_symbol_info(std::nullopt, std::nullopt));
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->size(), 250u);
    EXPECT_TRUE(all->contains("C0249_USDT")); // on the last page
    EXPECT_TRUE(all->contains("BTC_USDT"));
    // A list that is a whole number of pages ends with an empty page.
    fake_gateio().command({{"cmd", "set_contract_count"}, {"settle", "btc"}, {"count", 200}});
    auto inverse = build<InverseClient>();
    ASSERT_TRUE(inverse);
    EXPECT_EQ(sent_to("/api/v4/futures/btc/contracts").size(), 3u);
    auto coins = run(inverse->unified_symbol_info(std::nullopt, std::nullopt));
    ASSERT_TRUE(coins.has_value());
    EXPECT_EQ(coins->size(), 200u);
}

TEST_F(GateIoFuturesTest, OrdersInContractsOnTheWire) {
    auto linear = build<LinearClient>();
    auto inverse = build<InverseClient>();
    ASSERT_TRUE(linear && inverse);
    fake_gateio().command({{"cmd", "clear_requests"}});
    ent::order::OrderRequest request;
    request.currency_pair = {"BTC", "USDT"};
    request.order_type = ent::order::OrderType::market();
    request.side = ent::order::OrderSide::Sell;
    request.quantity = 0.01239; // 123.9 contracts of 0.0001: 123 are sent
    request.price = 25000;
    request.client_order_id = ent::order::ClientOrderId("t-futures-1");
    auto sold = run(linear->unified_create_order(request));
    ASSERT_TRUE(sold.has_value()) << sold.error();
    EXPECT_EQ(sold->client_order_id.value, "t-futures-1");

    ent::order::OrderRequest coin = request;
    coin.currency_pair = {"BTC", "USD"};
    coin.order_type = ent::order::OrderType::limit();
    coin.side = ent::order::OrderSide::Buy;
    coin.quantity = 60000; // USD: a multiplier of 0 is one USD a contract, whatever the price
    coin.post_only = true;
    coin.client_order_id.reset();
    ASSERT_TRUE(run(inverse->unified_create_order(coin)).has_value());

    const auto recorded = fake_gateio().requests();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_TRUE(vx_exchanges::kit::testing::matches(
        recorded[0], ExpectedRequest{"POST", "/api/v4/futures/usdt/orders", {},
                                     boost::json::parse(R"({"contract":"BTC_USDT","price":"0","reduce_only":false,
                                         "size":"-123","text":"t-futures-1","tif":"ioc"})")}));
    EXPECT_TRUE(vx_exchanges::kit::testing::matches(
        recorded[1], ExpectedRequest{"POST", "/api/v4/futures/btc/orders", {},
                                     boost::json::parse(R"({"contract":"BTC_USD","price":"25000","reduce_only":false,
                                         "size":60000,"tif":"poc"})")}));
    for (const auto& r : recorded)
        EXPECT_EQ(r.as_object().at("signature_ok"), true);
    // USDT-settled requests ask for decimal sizes (sent as text above);
    // Gate.io knows no decimal sizes on BTC-settled contracts.
    const auto decimal_header = [](const boost::json::value& r) {
        const auto& headers = r.at("headers").as_object();
        const auto found = headers.find("X-Gate-Size-Decimal");
        return found == headers.end() ? std::string() : std::string(found->value().as_string());
    };
    EXPECT_EQ(decimal_header(recorded[0]), "1");
    EXPECT_EQ(decimal_header(recorded[1]), "");

    // The market sell filled: one short position of 123 contracts.
    auto positions = run(linear->unified_get_open_positions(std::nullopt, std::nullopt));
    ASSERT_TRUE(positions.has_value()) << positions.error();
    ASSERT_EQ(positions->size(), 1u);
    EXPECT_EQ(positions->front().position_side, ent::position::PositionSide::OneWayShort);
    EXPECT_DOUBLE_EQ(positions->front().quantity, 0.0123);
    EXPECT_EQ(positions->front().symbol, ent::CurrencyPair("BTC", "USDT"));
    // The fake stamps "update_time" (seconds) with its clock.
    ASSERT_TRUE(positions->front().updated_time.has_value());
    EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - *positions->front().updated_time),
              std::chrono::minutes(5));
    EXPECT_DOUBLE_EQ(positions->front().value, 369.0); // 0.0123 BTC at 30000, in USDT

    // BTC-settled: 300 one-USD contracts at 30000 are worth 0.01 BTC, the
    // settlement currency Gate.io states the value in.
    coin.order_type = ent::order::OrderType::market();
    coin.post_only = false;
    coin.quantity = 300;
    ASSERT_TRUE(run(inverse->unified_create_order(coin)).has_value());
    auto held = run(inverse->unified_get_open_positions(std::nullopt, std::nullopt));
    ASSERT_TRUE(held.has_value()) << held.error();
    ASSERT_EQ(held->size(), 1u);
    EXPECT_DOUBLE_EQ(held->front().quantity, 300.0);
    EXPECT_DOUBLE_EQ(held->front().value, 0.01);
}

// A cancellation's reduce-only flag is its reply's "reduce_only", absent
// where the reply has none; a placement keeps "is_reduce_only".
TEST_F(GateIoFuturesTest, ACancellationTakesReduceOnlyFromItsReply) {
    auto linear = build<LinearClient>();
    ASSERT_TRUE(linear);
    const ent::order::OrderRequest request = limit_buy(0.01, 20000);
    auto placed = run(linear->place_order(request));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_EQ(placed->is_reduce_only, false);
    ent::order::CancelOrderRequest cancel;
    cancel.order_id = placed->exchange_order_id;
    cancel.currency_pair = request.currency_pair;
    auto cancelled = run(linear->cancel_order(cancel));
    ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
    EXPECT_EQ(cancelled->is_reduce_only, std::nullopt); // the fake's reply, as Gate.io's, has no "reduce_only"

    const struct {
        const char* flags;
        std::optional<bool> expected;
    } cases[] = {
        {R"("reduce_only":true,"is_reduce_only":false,)", true},
        {R"("reduce_only":false,"is_reduce_only":true,)", false},
        {R"("is_reduce_only":true,)", std::nullopt},
    };
    const std::string path = "/api/v4/futures/usdt/orders/" + cancel.order_id.to_string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        const std::string reply = std::string(R"({"id":)") + cancel.order_id.to_string() +
                                  R"(,"user":1,"create_time":1700000000,"status":"finished","contract":"BTC_USDT",)"
                                  R"("size":100,"iceberg":0,"price":"20000","is_close":false,)" +
                                  c.flags + R"("is_liq":false,"tif":"gtc","left":100,"fill_price":"0","text":"api",)"
                                  R"("tkfr":"0.0005","mkfr":"-0.00025","refu":0})";
        fake_gateio().command({{"cmd", "script"}, {"path", path}, {"fault", boost::json::object{{"raw", reply}}}});
        auto replied = run(linear->cancel_order(cancel));
        ASSERT_TRUE(replied.has_value()) << replied.error();
        EXPECT_EQ(replied->is_reduce_only, c.expected);
    }
}

TEST_F(GateIoFuturesTest, RefusalsBeforeSending) {
    auto linear = build<LinearClient>();
    ASSERT_TRUE(linear);
    fake_gateio().command({{"cmd", "clear_requests"}});
    ent::order::OrderRequest request;
    request.currency_pair = {"BTC", "USDT"};
    request.order_type = ent::order::OrderType::limit();
    request.quantity = 0.00005; // below one contract
    request.price = 25000;
    auto small = run(linear->unified_create_order(request));
    ASSERT_FALSE(small.has_value());
    EXPECT_NE(vx_core::domain::exchanges::rest_caller::debug_string(small.error()).find("The quantity is invalid"),
              std::string::npos);
    request.quantity = 200; // two million contracts
    EXPECT_FALSE(run(linear->unified_create_order(request)).has_value());
    request.quantity = 0.01;
    request.order_type = ent::order::OrderType::stop_market(ent::order::Direction::Up, 26000);
    request.currency_pair = {"XRP", "USDT"};
    auto unlisted = run(linear->unified_create_order(request));
    ASSERT_FALSE(unlisted.has_value());
    EXPECT_NE(vx_core::domain::exchanges::rest_caller::debug_string(unlisted.error()).find("Quantity invalid: 0.01"),
              std::string::npos);
    // A stop below one contract would go out as size 0, which closes a whole position.
    request.currency_pair = {"BTC", "USDT"};
    request.quantity = 0.00005;
    EXPECT_FALSE(run(linear->unified_create_order(request)).has_value());
    EXPECT_FALSE(run(linear->unified_order_book_snapshot(request.currency_pair, std::nullopt)).has_value());
    EXPECT_TRUE(fake_gateio().requests().empty());
    EXPECT_EQ(linear->client_id(), "gateio-linear_contract");
    EXPECT_EQ(linear->debug_string().find(kSecret), std::string::npos);
}

// Gate.io's rule for a client order id: "t-", then 1 to 28 bytes of 0-9,
// A-Z, a-z, "_", "-", "."; any other is refused before sending, naming the
// id, and one that follows it comes back as given.
TEST_F(GateIoFuturesTest, ClientOrderIdsFollowGateIosRule) {
    auto linear = build<LinearClient>();
    ASSERT_TRUE(linear);
    const std::string longest = "t-" + std::string(28, 'a');
    const auto order_with = [](const std::string& id) {
        ent::order::OrderRequest request = limit_buy(0.001, 25000);
        request.client_order_id = ent::order::ClientOrderId(id);
        return request;
    };
    for (const std::string& refused : {std::string("abc"), std::string("t-"), "t-" + std::string(29, 'a'),
                                       std::string("t-a b"), std::string("T-abc"), std::string("t-ab\"c")}) {
        SCOPED_TRACE(refused);
        fake_gateio().command({{"cmd", "clear_requests"}});
        auto placed = run(linear->unified_create_order(order_with(refused)));
        ASSERT_FALSE(placed.has_value());
        const std::string text = vx_core::domain::exchanges::rest_caller::debug_string(placed.error());
        EXPECT_NE(text.find("client_order_id"), std::string::npos) << text;
        EXPECT_NE(text.find("prefixed with"), std::string::npos) << text;
        EXPECT_TRUE(fake_gateio().requests().empty());
    }
    for (const std::string& accepted : {longest, std::string("t-A_b-c.9")}) {
        SCOPED_TRACE(accepted);
        auto placed = run(linear->unified_create_order(order_with(accepted)));
        ASSERT_TRUE(placed.has_value()) << placed.error();
        EXPECT_EQ(placed->client_order_id.value, accepted);
    }
}

// A stop goes out as an initial order and its trigger; the trigger fires in
// the direction asked, and a reduce-only stop stays reduce-only.
TEST_F(GateIoFuturesTest, TriggerOrdersOnTheWire) {
    vx_core::log::ScopedCapture capture(vx_core::log::LevelFilter::Debug);
    auto linear = build<LinearClient>();
    auto inverse = build<InverseClient>();
    ASSERT_TRUE(linear && inverse);
    fake_gateio().command({{"cmd", "clear_requests"}});
    ent::order::OrderRequest stop_loss;
    stop_loss.currency_pair = {"BTC", "USDT"};
    stop_loss.order_type = ent::order::OrderType::stop_market(ent::order::Direction::Down, 26000);
    stop_loss.side = ent::order::OrderSide::Sell;
    stop_loss.quantity = 0.01239; // 123 contracts of 0.0001
    stop_loss.reduce_only = true;
    stop_loss.client_order_id = ent::order::ClientOrderId("t-stop-1");
    auto placed = run(linear->place_order(stop_loss));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_FALSE(placed->exchange_order_id.value.empty());
    EXPECT_EQ(placed->order_type, stop_loss.order_type);
    EXPECT_EQ(placed->side, ent::order::OrderSide::Sell);
    EXPECT_DOUBLE_EQ(placed->quantity.value_or(0), 0.0123);
    EXPECT_EQ(placed->is_reduce_only, true);

    auto breakout = stop_loss;
    breakout.order_type = ent::order::OrderType::stop_limit(ent::order::Direction::Up, 31000);
    breakout.side = ent::order::OrderSide::Buy;
    breakout.price = 31050.5;
    breakout.reduce_only = false;
    auto response = run(linear->unified_create_order(breakout));
    ASSERT_TRUE(response.has_value()) << response.error();
    EXPECT_EQ(response->exchange, ent::Exchange::GateIoLinear);

    auto coin = stop_loss;
    coin.currency_pair = {"BTC", "USD"};
    coin.quantity = 60000; // 60000 contracts of one USD, whatever the trigger
    coin.reduce_only = false;
    coin.order_type = ent::order::OrderType::stop_market(ent::order::Direction::Up, 30000);
    ASSERT_TRUE(run(inverse->unified_create_order(coin)).has_value());

    const auto usdt = sent_to("/api/v4/futures/usdt/price_orders");
    ASSERT_EQ(usdt.size(), 2u);
    EXPECT_TRUE(vx_exchanges::kit::testing::matches(
        usdt[0], ExpectedRequest{"POST", "/api/v4/futures/usdt/price_orders", {},
                                 boost::json::parse(R"({"initial":{"contract":"BTC_USDT","price":"0",
                                     "reduce_only":true,"size":"-123","tif":"ioc"},
                                     "trigger":{"price":"26000","price_type":2,"rule":2,"strategy_type":0}})")}));
    EXPECT_TRUE(vx_exchanges::kit::testing::matches(
        usdt[1], ExpectedRequest{"POST", "/api/v4/futures/usdt/price_orders", {},
                                 boost::json::parse(R"({"initial":{"contract":"BTC_USDT","price":"31050.5",
                                     "size":"123","tif":"ioc"},
                                     "trigger":{"price":"31000","price_type":2,"rule":1,"strategy_type":0}})")}));
    const auto btc = sent_to("/api/v4/futures/btc/price_orders");
    ASSERT_EQ(btc.size(), 1u);
    EXPECT_EQ(vx_exchanges::kit::testing::body_of(btc[0]).at("initial").at("size"), -60000);
    EXPECT_TRUE(sent_to("/api/v4/futures/usdt/orders").empty());

    bool body_logged = false;
    for (const auto& record : capture.sink().records())
        body_logged = body_logged || record.text.find("BODY : {\"initial\"") != std::string::npos;
    EXPECT_TRUE(body_logged);
}

// Gate.io keeps no client id on a trigger order: the client finds the one it
// placed under that id and cancels it as a trigger order; a plain order's
// cancel by its text goes to the plain orders as before.
TEST_F(GateIoFuturesTest, ATriggerOrderIsCancelledByTheClientIdItWasPlacedUnder) {
    auto linear = build<LinearClient>();
    ASSERT_TRUE(linear);
    ent::order::OrderRequest stop_loss;
    stop_loss.currency_pair = {"BTC", "USDT"};
    stop_loss.order_type = ent::order::OrderType::stop_market(ent::order::Direction::Down, 26000);
    stop_loss.side = ent::order::OrderSide::Sell;
    stop_loss.quantity = 0.01;
    stop_loss.client_order_id = ent::order::ClientOrderId("t-stop-cancel");
    auto placed = run(linear->place_order(stop_loss));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_EQ(placed->client_order_id.value, "t-stop-cancel");
    fake_gateio().command({{"cmd", "clear_requests"}});

    ent::order::CancelOrderRequest cancel;
    cancel.order_id = ent::order::ClientOrderId("t-stop-cancel");
    cancel.currency_pair = stop_loss.currency_pair;
    auto cancelled = run(linear->cancel_order(cancel));
    ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
    EXPECT_EQ(cancelled->exchange_order_id, placed->exchange_order_id);
    EXPECT_EQ(cancelled->orig.finish_as, std::optional<std::string>("cancelled"));
    const auto sent = sent_to("/api/v4/futures/usdt/price_orders/" + placed->exchange_order_id.value);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].as_object().at("method").as_string(), "DELETE");
    // Withdrawn: the id is no trigger order's any more, and Gate.io's refusal comes back.
    auto again = run(linear->cancel_order(cancel));
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(sent_to("/api/v4/futures/usdt/orders/t-stop-cancel").size(), 1u);
}

// Gate.io took the stop (or not) and answered HTTP 503: the trigger order is
// looked for among the contract's listed ones by what was sent, claimed for
// the client order id when exactly one matches, and asked by its id from
// then on; none when Gate.io holds none; an error when it cannot tell.
TEST_F(GateIoFuturesTest, AStopWhoseReplyWasLostIsFoundAtGateIoByWhatItSent) {
    using vx_core::domain::exchanges::common::ExchangeError;
    auto linear = build<LinearClient>();
    ASSERT_TRUE(linear);
    const vx_core::domain::exchanges::rest_caller::OrderStateQuery& query = *linear;
    const std::string path = "/api/v4/futures/usdt/price_orders";
    // On a contract of its own: what it leaves unclaimed is remembered by
    // the settlement's memory for the rest of this process.
    const ent::CurrencyPair pair{"YFI", "USDT"};
    const auto lose_next = [&](bool executed) {
        boost::json::object fault{{"method", "POST"}, {"status", 503}, {"label", "SERVER_ERROR"},
                                  {"message", "Internal server error"}};
        if (executed)
            fault["executed"] = true;
        fake_gateio().command({{"cmd", "script"}, {"path", path}, {"fault", fault}});
    };
    const auto stop = [&](std::string client, double trigger) {
        ent::order::OrderRequest request;
        request.currency_pair = pair;
        request.order_type = ent::order::OrderType::stop_market(ent::order::Direction::Down, trigger);
        request.side = ent::order::OrderSide::Sell;
        request.quantity = 0.01; // 10 contracts of 0.001
        request.reduce_only = true;
        request.client_order_id = ent::order::ClientOrderId(std::move(client));
        return request;
    };
    const auto place_lost = [&](const ent::order::OrderRequest& request, bool executed) {
        lose_next(executed);
        auto placed = run(linear->place_order(request));
        ASSERT_FALSE(placed.has_value());
        const auto* error = placed.error().downcast<ExchangeError>();
        ASSERT_NE(error, nullptr) << placed.error();
        EXPECT_TRUE(error->outcome_unknown());
    };
    const auto state = [&](const std::string& client) {
        return run(query.unified_order_state(pair, ent::order::ClientOrderId(client)));
    };
    const auto waiting = [] {
        std::vector<std::string> ids;
        const auto account = fake_gateio().command({{"cmd", "account_state"}});
        for (const auto& order : account.at("price_orders").as_array())
            ids.push_back(std::to_string(order.at("id").to_number<std::uint64_t>()));
        return ids;
    };
    const auto listings = [&] {
        std::vector<std::map<std::string, std::string>> asked;
        for (const auto& request : sent_to(path)) {
            if (request.at("method").as_string() != "GET")
                continue;
            std::map<std::string, std::string> params;
            for (const auto& [key, value] : request.at("params").as_object())
                params[std::string(key)] = std::string(value.as_string());
            asked.push_back(std::move(params));
        }
        return asked;
    };
    const std::map<std::string, std::string> open{{"contract", "YFI_USDT"}, {"status", "open"}};
    const std::map<std::string, std::string> finished{
        {"contract", "YFI_USDT"}, {"status", "finished"}, {"limit", "100"}};
    {
        SCOPED_TRACE("taken by Gate.io, waiting");
        place_lost(stop("t-lost-open", 7500), true);
        ASSERT_EQ(waiting().size(), 1u);
        const std::string id = waiting()[0];
        fake_gateio().command({{"cmd", "clear_requests"}});
        auto found = state("t-lost-open");
        ASSERT_TRUE(found.has_value()) << found.error();
        ASSERT_TRUE(*found);
        EXPECT_EQ((*found)->status, ent::order::OrderStatus::Untriggered);
        EXPECT_EQ((*found)->exchange_order_id, id);
        EXPECT_EQ((*found)->client_order_id, "t-lost-open");
        EXPECT_EQ(listings(), (std::vector<std::map<std::string, std::string>>{open}));
        // Claimed: asked by its id from then on, and withdrawn by the client order id.
        auto again = state("t-lost-open");
        ASSERT_TRUE(again.has_value() && *again);
        EXPECT_EQ(sent_to(path + "/" + id).size(), 1u);
        ent::order::CancelOrderRequest cancel;
        cancel.order_id = ent::order::ClientOrderId("t-lost-open");
        cancel.currency_pair = pair;
        ASSERT_TRUE(run(linear->cancel_order(cancel)).has_value());
        EXPECT_TRUE(waiting().empty());
    }
    {
        SCOPED_TRACE("taken by Gate.io and fired before anyone asked");
        place_lost(stop("t-lost-fired", 7500), true);
        fake_gateio().command({{"cmd", "set_mark_price"}, {"contract", "YFI_USDT"}, {"price", "7400"}});
        const std::string id = waiting()[0];
        fake_gateio().command({{"cmd", "trigger_price_order"}, {"id", std::stoull(id)}});
        fake_gateio().command({{"cmd", "clear_requests"}});
        auto found = state("t-lost-fired");
        ASSERT_TRUE(found.has_value()) << found.error();
        ASSERT_TRUE(*found);
        EXPECT_EQ((*found)->status, ent::order::OrderStatus::Filled);
        EXPECT_EQ((*found)->exchange_order_id, id) << "told as the stop";
        EXPECT_EQ((*found)->client_order_id, "t-lost-fired");
        EXPECT_DOUBLE_EQ((*found)->filled_size, 0.01);
        EXPECT_EQ((*found)->price, 7400.0);
        EXPECT_EQ(listings(), (std::vector<std::map<std::string, std::string>>{open, finished}));
    }
    {
        SCOPED_TRACE("not taken by Gate.io");
        place_lost(stop("t-lost-none", 7500), false);
        EXPECT_TRUE(waiting().empty());
        fake_gateio().command({{"cmd", "clear_requests"}});
        auto none = state("t-lost-none");
        ASSERT_TRUE(none.has_value()) << none.error();
        EXPECT_FALSE(*none);
        EXPECT_EQ(listings(), (std::vector<std::map<std::string, std::string>>{open, finished}));
    }
    {
        SCOPED_TRACE("an alike stop of another client order id is not it");
        auto other = run(linear->place_order(stop("t-alike-placed", 7300)));
        ASSERT_TRUE(other.has_value()) << other.error();
        place_lost(stop("t-alike-lost", 7300), true);
        auto found = state("t-alike-lost");
        ASSERT_TRUE(found.has_value()) << found.error();
        ASSERT_TRUE(*found);
        EXPECT_NE((*found)->exchange_order_id, other->exchange_order_id.value);
        EXPECT_EQ((*found)->client_order_id, "t-alike-lost");
    }
    {
        SCOPED_TRACE("two alike of unknown outcome cannot be told apart");
        place_lost(stop("t-twin-1", 7100), true);
        place_lost(stop("t-twin-2", 7100), true);
        auto twins = state("t-twin-1");
        ASSERT_FALSE(twins.has_value());
        EXPECT_NE(to_string(twins.error()).find("Cannot tell which"), std::string::npos) << twins.error();
    }
    {
        SCOPED_TRACE("the list cannot be had");
        place_lost(stop("t-lost-unlisted", 6900), true);
        fake_gateio().command({{"cmd", "script"},
                               {"path", path},
                               {"fault", {{"method", "GET"}, {"status", 502}, {"raw", "Bad Gateway"}}}});
        auto failed = state("t-lost-unlisted");
        EXPECT_FALSE(failed.has_value()) << "not none: Gate.io may hold it";
        auto later = state("t-lost-unlisted");
        ASSERT_TRUE(later.has_value()) << later.error();
        EXPECT_TRUE(*later) << "still asked for once the list comes back";
    }
}

// The funding state comes from the contract, asked afresh on every call;
// any failure is a Send error naming it.
TEST_F(GateIoFuturesTest, FundingRateAndNativeContracts) {
    using vx_core::domain::exchanges::common::ExchangeErrorKind;
    auto linear = build<LinearClient>();
    auto inverse = build<InverseClient>();
    ASSERT_TRUE(linear && inverse);
    fake_gateio().command({{"cmd", "clear_requests"}});
    auto rate = run(linear->get_fundingrate(ent::CurrencyPair("BTC", "USDT")));
    ASSERT_TRUE(rate.has_value()) << rate.error();
    EXPECT_EQ(rate->symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(rate->exchange, ent::Exchange::GateIoLinear);
    EXPECT_DOUBLE_EQ(rate->funding_rate, 0.0001);
    EXPECT_DOUBLE_EQ(rate->mark_price, 30000);
    EXPECT_DOUBLE_EQ(rate->index_price, 30000);
    // 2023-11-14 22:13:20 UTC
    EXPECT_EQ(rate->next_funding_time.time_since_epoch(), std::chrono::seconds(1700000000));
    const auto unified = vx_exchanges::gateio::fr_model::into_unified(*rate);
    ASSERT_TRUE(unified.has_value()) << unified.error();
    EXPECT_EQ(unified->mark_price, 30000);
    EXPECT_EQ(unified->next_funding_time, rate->next_funding_time);
    EXPECT_EQ(unified->exchange, ent::Exchange::GateIoLinear);
    auto broken = *rate;
    broken.funding_rate = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(vx_exchanges::gateio::fr_model::into_unified(broken).has_value());
    EXPECT_NE(vx_core::json::to_string(*rate).find(R"("funding_rate":0.0001)"), std::string::npos)
        << vx_core::json::to_string(*rate);
    ASSERT_EQ(sent_to("/api/v4/futures/usdt/contracts/BTC_USDT").size(), 1u);
    EXPECT_TRUE(vx_exchanges::kit::testing::matches(
        fake_gateio().requests().at(0),
        ExpectedRequest{"GET", "/api/v4/futures/usdt/contracts/BTC_USDT", {}, std::nullopt}));

    auto coin = run(inverse->get_fundingrate(ent::CurrencyPair("BTC", "USD")));
    ASSERT_TRUE(coin.has_value()) << coin.error();
    EXPECT_EQ(coin->exchange, ent::Exchange::GateIoInverse);
    EXPECT_EQ(sent_to("/api/v4/futures/btc/contracts/BTC_USD").size(), 1u);

    auto unknown = run(linear->get_fundingrate(ent::CurrencyPair("NOPE", "USDT")));
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().kind(), ExchangeErrorKind::Send);
    EXPECT_NE(unknown.error().message().find("CONTRACT_NOT_FOUND"), std::string::npos) << unknown.error().message();
    fake_gateio().command({{"cmd", "script"},
                           {"path", "/api/v4/futures/usdt/contracts/BTC_USDT"},
                           {"fault", {{"label", "INVALID_KEY"}, {"message", "Invalid key provided"}, {"status", 401}}},
                           {"times", 1}});
    auto refused = run(linear->get_fundingrate(ent::CurrencyPair("BTC", "USDT")));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), ExchangeErrorKind::Send);

    fake_gateio().command({{"cmd", "clear_requests"}});
    auto native = run(linear->get_native_symbol_info());
    ASSERT_TRUE(native.has_value()) << native.error();
    ASSERT_EQ(native->size(), 5u);
    EXPECT_EQ(native->at(0).name, "BTC_USDT");
    EXPECT_DOUBLE_EQ(native->at(0).funding_rate, 0.0001);
    EXPECT_EQ(sent_to("/api/v4/futures/usdt/contracts").size(), 1u);
}

TEST_F(GateIoFuturesTest, DemoIsRefusedBeforeAnythingIsAsked) {
    auto refused = run(InverseClient::create(config_for(cache, ent::Environment::Demo)));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "not implemented: Demo environment is not supported on GateIO");
    EXPECT_TRUE(fake_gateio().requests().empty());
    EXPECT_EQ(cache->entry_count(), 0u);
}

// Gate.io's documented position (GET /futures/{settle}/positions, its size as
// text since sizes may be decimal): the sixteen keys are read, numbers as
// numbers or text; a missing or blank one fails the record.
// https://www.gate.io/docs/developers/apiv4/en/#list-all-positions-of-a-user
constexpr std::string_view kDocumentedPosition = R"({"user": 10000, "contract": "BTC_USDT", "size": "-9440",
    "leverage": "0", "risk_limit": "100", "leverage_max": "100", "maintenance_rate": "0.005", "value": "3568.62",
    "margin": "4.431548146258", "entry_price": "3779.55", "liq_price": "99999999", "mark_price": "3780.32",
    "unrealised_pnl": "-0.000507486844", "realised_pnl": "0.045543982432", "pnl_pnl": "0.045543982432",
    "pnl_fund": "0", "pnl_fee": "0", "history_pnl": "0", "last_close_pnl": "0", "realised_point": "0",
    "history_point": "0", "adl_ranking": 5, "pending_orders": 16,
    "close_order": {"id": 232323, "price": "3779", "is_liq": false}, "mode": "single", "update_time": 1684994406,
    "update_id": 1, "cross_leverage_limit": "0", "risk_limit_table": "BIG_HOT_COIN_50X_V2",
    "average_maintenance_rate": "0.005"})";

std::string with(std::string_view text, std::string_view from, std::string_view to) {
    std::string out(text);
    out.replace(out.find(from), from.size(), to);
    return out;
}

TEST(GateIoFuturesPositionRecord, ReadsItsSixteenKeysAsNumbersOrText) {
    using Position = vx_exchanges::gateio::linear::rest::models::Position;
    auto read = vx_core::json::from_str<Position>(kDocumentedPosition);
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_EQ(read->contract, "BTC_USDT");
    EXPECT_EQ(read->size, -9440.0);
    EXPECT_EQ(read->entry_price, 3779.55);
    EXPECT_EQ(read->liq_price, 99999999.0);
    EXPECT_EQ(read->margin, 4.431548146258);
    EXPECT_EQ(read->realised_pnl, 0.045543982432);
    EXPECT_EQ(read->leverage_max, 100.0);
    EXPECT_EQ(read->maintenance_rate, 0.005);
    EXPECT_EQ(read->risk_limit, 100.0);
    EXPECT_EQ(read->mode, "single");
    EXPECT_EQ(read->user, 10000u);
    // The size as a JSON number, as Gate.io sends it without decimal sizes.
    auto number = vx_core::json::from_str<Position>(with(kDocumentedPosition, R"("size": "-9440")", R"("size": -12)"));
    ASSERT_TRUE(number);
    EXPECT_EQ(number->size, -12.0);
    auto missing = vx_core::json::from_str<Position>(with(kDocumentedPosition, R"("history_point": "0",)", ""));
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().to_string().find("history_point"), std::string::npos) << missing.error().to_string();
    EXPECT_FALSE(vx_core::json::from_str<Position>(with(kDocumentedPosition, R"("leverage": "0")", R"("leverage": "")")));
    EXPECT_FALSE(vx_core::json::from_str<Position>(with(kDocumentedPosition, R"("margin": "4.431548146258")", R"("margin": null)")));
}

// "single" takes the side from the size's sign (0 is a one-way long of
// nothing), the dual modes name theirs, a mode Gate.io adds is one-way by
// the sign; the lookup of the contract comes first.
TEST(GateIoFuturesPositionRecord, ConvertsByModeAndMultiplier) {
    using Side = ent::position::PositionSide;
    namespace models = vx_exchanges::gateio::models;
    std::unordered_map<std::string, models::ContractRecord> contracts;
    contracts["BTC_USDT"].quanto_multiplier = 0.0001;
    struct Case {
        const char* mode;
        double size;
        std::optional<Side> side;
    };
    const Case cases[] = {{"single", 12, Side::OneWayLong},   {"single", -12, Side::OneWayShort},
                          {"single", 0, Side::OneWayLong},    {"dual_long", 12, Side::HedgeLong},
                          {"dual_short", -12, Side::HedgeShort}, {"portfolio", 12, Side::OneWayLong},
                          {"SINGLE", -12, Side::OneWayShort}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.size));
        auto position = *vx_core::json::from_str<models::FuturesPosition>(kDocumentedPosition);
        position.mode = c.mode;
        position.size = c.size;
        auto unified = models::into_unified(position, ent::Exchange::GateIoLinear, contracts, models::Settlement::Quanto);
        ASSERT_EQ(unified.has_value(), c.side.has_value());
        if (!unified) {
            EXPECT_EQ(unified.error().message(), std::string("Unknown position mode: ") + c.mode);
            continue;
        }
        EXPECT_EQ(unified->position_side, *c.side);
        EXPECT_DOUBLE_EQ(unified->quantity, std::abs(c.size) * 0.0001);
        EXPECT_EQ(unified->value, 3568.62); // Gate.io's own, in USDT
        EXPECT_EQ(unified->liquidation_price, 99999999.0);
        EXPECT_EQ(unified->initial_margin, 4.431548146258);
        EXPECT_EQ(unified->cumulative_realized_pnl, 0.045543982432);
        EXPECT_EQ(unified->symbol, ent::CurrencyPair("BTC", "USDT"));
    }
    auto unknown = *vx_core::json::from_str<models::FuturesPosition>(kDocumentedPosition);
    unknown.contract = "NOPE_USDT";
    unknown.mode = "portfolio";
    auto refused = models::into_unified(unknown, ent::Exchange::GateIoLinear, contracts, models::Settlement::Quanto);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Cannot find symbol info for NOPE_USDT in exchange gate_io_linear");
}

// The BTC-settled balance is the futures account of its settlement (what
// Gate.io documents for it); the USDT-settled one stays the cross-margin
// account on the spot host.
TEST_F(GateIoFuturesTest, TheBtcSettledWalletIsItsFuturesAccount) {
    auto linear = build<LinearClient>();
    auto inverse = build<InverseClient>();
    ASSERT_TRUE(linear && inverse);
    auto btc = run(inverse->unified_get_wallet_balance(std::nullopt, std::nullopt));
    ASSERT_TRUE(btc.has_value()) << btc.error();
    ASSERT_EQ(btc->size(), 1u);
    EXPECT_EQ(btc->front().coin, "BTC");
    EXPECT_EQ(btc->front().wallet_balance, 1.5);
    EXPECT_EQ(btc->front().available_balance, 1.5);
    EXPECT_EQ(btc->front().initial_margin, 0.0);
    EXPECT_EQ(btc->front().exchange, ent::Exchange::GateIoInverse);
    EXPECT_EQ(sent_to("/api/v4/futures/btc/accounts").size(), 1u);
    EXPECT_TRUE(sent_to("/api/v4/unified/accounts").empty());
    // Whatever the account's mode: Gate.io's unified account has no
    // BTC-settled futures, so classic or not the wallet is the same.
    fake_gateio().command({{"cmd", "set_unified_mode"}, {"key", std::string(kKey)}, {"mode", "classic"}});
    auto classic = run(inverse->unified_get_wallet_balance(std::nullopt, std::nullopt));
    ASSERT_TRUE(classic.has_value()) << classic.error();
    ASSERT_EQ(classic->size(), 1u);
    EXPECT_EQ(classic->front(), btc->front());
    EXPECT_EQ(sent_to("/api/v4/futures/btc/accounts").size(), 2u);
    fake_gateio().command({{"cmd", "set_unified_mode"}, {"key", std::string(kKey)}, {"mode", "multi_currency"}});
    auto usdt = run(linear->unified_get_wallet_balance(std::nullopt, std::nullopt));
    ASSERT_TRUE(usdt.has_value()) << usdt.error();
    EXPECT_EQ(sent_to("/api/v4/unified/unified_mode").size(), 1u);
    EXPECT_EQ(sent_to("/api/v4/unified/accounts").size(), 1u);
    EXPECT_TRUE(sent_to("/api/v4/futures/usdt/accounts").empty());

    // The futures account is the one the user id comes from.
    auto account = run(inverse->get_futures_account());
    ASSERT_TRUE(account.has_value()) << account.error();
    EXPECT_GT(account->user, 0u);
    EXPECT_EQ(account->currency, "BTC");
    EXPECT_EQ(account->history.dnw, 1.5);
    // The cross-margin shape is not a futures account: it names no user.
    auto cross = vx_core::json::from_str<vx_exchanges::gateio::inverse::rest::models::BalanceResultResponse>(
        R"({"user_id":1,"locked":false,"balances":{},"total":"0","borrowed":"0","interest":"0","risk":"0"})");
    ASSERT_FALSE(cross);
    EXPECT_NE(cross.error().to_string().find("user"), std::string::npos);
}

// The USDT-settled wallet follows the account's mode: the unified balances
// in Gate.io's unified modes (and any mode it adds), the futures account in
// classic mode, where the unified balances are not valid.
TEST_F(GateIoFuturesTest, TheUsdtSettledWalletFollowsTheAccountMode) {
    auto linear = build<LinearClient>();
    ASSERT_TRUE(linear);
    struct Case {
        const char* mode;
        bool classic;
    };
    for (const Case& c : {Case{"classic", true}, Case{"single_currency", false}, Case{"multi_currency", false},
                          Case{"portfolio", false}, Case{"a_mode_yet_to_come", false}}) {
        SCOPED_TRACE(c.mode);
        fake_gateio().command({{"cmd", "set_unified_mode"}, {"key", std::string(kKey)}, {"mode", c.mode}});
        fake_gateio().command({{"cmd", "clear_requests"}});
        auto wallet = run(linear->unified_get_wallet_balance(std::nullopt, std::nullopt));
        ASSERT_TRUE(wallet.has_value()) << wallet.error();
        EXPECT_EQ(sent_to("/api/v4/unified/unified_mode").size(), 1u);
        EXPECT_EQ(sent_to("/api/v4/futures/usdt/accounts").size(), c.classic ? 1u : 0u);
        EXPECT_EQ(sent_to("/api/v4/unified/accounts").size(), c.classic ? 0u : 1u);
        ASSERT_EQ(wallet->size(), c.classic ? 1u : 2u);
        const auto usdt = std::find_if(wallet->begin(), wallet->end(), [](const auto& b) { return b.coin == "USDT"; });
        ASSERT_NE(usdt, wallet->end());
        EXPECT_EQ(usdt->wallet_balance, 10000.0);
        EXPECT_EQ(usdt->exchange, ent::Exchange::GateIoLinear);
    }
}

// A quantity of whole contracts goes out whole, though its division in
// doubles falls just short (0.0003 / 0.0001 is 2.9999999999999996).
TEST_F(GateIoFuturesTest, WholeContractsAreNotCutShortByTheDivision) {
    auto linear = build<LinearClient>();
    ASSERT_TRUE(linear);
    for (const auto& [quantity, contracts] : {std::pair{0.0003, "3"}, std::pair{0.0007, "7"}, std::pair{0.00035, "3"}}) {
        SCOPED_TRACE(quantity);
        fake_gateio().command({{"cmd", "clear_requests"}});
        ent::order::OrderRequest request;
        request.currency_pair = {"BTC", "USDT"};
        request.order_type = ent::order::OrderType::limit();
        request.time_in_force = ent::order::TimeInForce::GTC;
        request.side = ent::order::OrderSide::Buy;
        request.quantity = quantity;
        request.price = 25000;
        ASSERT_TRUE(run(linear->unified_create_order(request)).has_value());
        const auto sent = sent_to("/api/v4/futures/usdt/orders");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(boost::json::parse(sent[0].at("body").as_string()).at("size"), contracts);
    }
}

} // namespace

namespace {

// Gate.io's USDT-settled contracts may trade fractions of a contract
// (enable_decimal, 2026-02-02), their order sizes then decimal text. The
// list is read whatever its sizes; the step is the minimum order size on
// such a contract, one contract elsewhere.
TEST(GateIoContractRecord, DecimalSizesAndTheirStep) {
    namespace models = vx_exchanges::gateio::models;
    const std::string listed = R"({"name":"ETH_USDT","type":"direct","quanto_multiplier":"0.01",
        "ref_discount_rate":"0","order_price_deviate":"0.5","maintenance_rate":"0.005","mark_type":"index",
        "last_price":"2000","mark_price":"2000","index_price":"2000","funding_rate_indicative":"0.0001",
        "mark_price_round":"0.01","funding_offset":0,"in_delisting":false,"risk_limit_base":"1000000",
        "interest_rate":"0.0003","order_price_round":"0.05","order_size_min":MIN,"ref_rebate_rate":"0.2",
        "funding_interval":28800,"risk_limit_step":"1000000","leverage_min":"1","leverage_max":"100",
        "risk_limit_max":"8000000","maker_fee_rate":"-0.00025","taker_fee_rate":"0.00075","funding_rate":"0.0001",
        "order_size_max":"1000000.5","funding_next_apply":1700000000,"short_users":1,"config_change_time":1,
        "trade_size":"12.5","position_size":"3.25","long_users":1,"funding_impact_value":"60000","orders_limit":50,
        "trade_id":1,"orderbook_id":1,"enable_bonus":true,"enable_credit":true DECIMAL})";
    const struct {
        const char* min;
        const char* decimal;
        double step;
        double min_qty;
        int places;
    } cases[] = {
        {R"("0.1")", R"(,"enable_decimal":true)", 0.1, 0.001, 3},
        {R"("0.25")", R"(,"enable_decimal":true)", 0.25, 0.0025, 4},
        {R"("1")", R"(,"enable_decimal":true)", 1, 0.01, 2},
        {R"("1")", R"(,"enable_decimal":false)", 1, 0.01, 2},
        {"1", "", 1, 0.01, 2}, // a list from before the field
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.min) + c.decimal);
        std::string text = listed;
        text.replace(text.find("MIN"), 3, c.min);
        text.replace(text.find(" DECIMAL"), 8, c.decimal);
        auto contract = vx_core::json::from_str<models::ContractRecord>(text);
        ASSERT_TRUE(contract) << contract.error().to_string();
        EXPECT_EQ(contract->order_size_max, 1000000.5);
        EXPECT_EQ(contract->position_size, 3.25);
        EXPECT_DOUBLE_EQ(models::size_step(*contract), c.step);
        auto info = models::into_unified(*contract, ent::Exchange::GateIoLinear, models::Settlement::Quanto);
        ASSERT_TRUE(info) << info.error();
        EXPECT_DOUBLE_EQ(info->min_qty, c.min_qty);
        EXPECT_EQ(info->quantity_precision, c.places);
    }
}

// A contract that trades tenths of a contract: orders go out in tenths as
// text, with X-Gate-Size-Decimal: 1, and Gate.io's decimal answers (orders,
// positions) read back whole; a whole contract still goes out whole.
TEST_F(GateIoFuturesTest, FractionsOfAContractTradeAndRead) {
    fake_gateio().command({{"cmd", "set_decimal_contract"}, {"contract", "ETH_USDT"}, {"size_min", "0.1"}});
    auto linear = build<LinearClient>();
    ASSERT_TRUE(linear);
    auto info = run(linear->unified_symbol_info(ent::CurrencyPair("ETH", "USDT"), std::nullopt));
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_DOUBLE_EQ(info->at("ETH_USDT").min_qty, 0.001);
    const struct {
        double quantity; // ETH, contracts of 0.01
        const char* size;
    } cases[] = {{0.005, "0.5"}, {0.0123, "1.2"}, {0.03, "3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quantity);
        fake_gateio().command({{"cmd", "clear_requests"}});
        ent::order::OrderRequest request = limit_buy(c.quantity, 2000);
        request.currency_pair = {"ETH", "USDT"};
        auto placed = run(linear->unified_create_order(request));
        ASSERT_TRUE(placed.has_value()) << vx_core::domain::exchanges::rest_caller::debug_string(placed.error());
        const auto sent = sent_to("/api/v4/futures/usdt/orders");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(vx_exchanges::kit::testing::body_of(sent[0]).at("size"), c.size);
        EXPECT_EQ(sent[0].at("headers").at("X-Gate-Size-Decimal"), "1");
    }
    auto open = run(linear->unified_get_open_orders(ent::CurrencyPair("ETH", "USDT"), std::nullopt));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 3u);
    EXPECT_DOUBLE_EQ(open->at(0).quantity.value_or(0), 0.005);
    EXPECT_DOUBLE_EQ(open->at(1).quantity.value_or(0), 0.012);

    // An amendment sends its size as an order does.
    ent::order::ReplaceOrderRequest amend;
    amend.currency_pair = {"ETH", "USDT"};
    amend.order_id = ent::order::ExchangeOrderId(open->at(1).exchange_order_id.value);
    amend.quantity = 0.007;
    amend.price = 1990;
    fake_gateio().command({{"cmd", "clear_requests"}});
    auto amended = run(linear->unified_replace_order(amend));
    ASSERT_TRUE(amended.has_value()) << vx_core::domain::exchanges::rest_caller::debug_string(amended.error());
    const auto puts = sent_to("/api/v4/futures/usdt/orders/" + amend.order_id.to_string());
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(vx_exchanges::kit::testing::body_of(puts[0]).at("size"), "0.7");
    EXPECT_EQ(amended->exchange_order_id.value, amend.order_id.to_string());

    // Filled, the half contract is a position of half a contract.
    fake_gateio().command({{"cmd", "fill_order"}, {"text", open->at(0).exchange_order_id.value}});
    auto positions = run(linear->unified_get_open_positions(std::nullopt, std::nullopt));
    ASSERT_TRUE(positions.has_value()) << positions.error();
    ASSERT_EQ(positions->size(), 1u);
    EXPECT_DOUBLE_EQ(positions->front().quantity, 0.005);

    // Less than a step is refused before sending; a whole contract stays whole.
    fake_gateio().command({{"cmd", "clear_requests"}});
    ent::order::OrderRequest tiny = limit_buy(0.0005, 2000);
    tiny.currency_pair = {"ETH", "USDT"};
    EXPECT_FALSE(run(linear->unified_create_order(tiny)).has_value());
    EXPECT_FALSE(run(linear->unified_create_order(limit_buy(0.00005, 25000))).has_value());
    EXPECT_TRUE(sent_to("/api/v4/futures/usdt/orders").empty());
}

} // namespace
