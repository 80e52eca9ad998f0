#include <gtest/gtest.h>

#include <limits>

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
    coin.quantity = 60000; // no multiplier: divided by the price
    coin.post_only = true;
    coin.client_order_id.reset();
    ASSERT_TRUE(run(inverse->unified_create_order(coin)).has_value());

    const auto recorded = fake_gateio().requests();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_TRUE(vx_exchanges::kit::testing::matches(
        recorded[0], ExpectedRequest{"POST", "/api/v4/futures/usdt/orders", {},
                                     boost::json::parse(R"({"contract":"BTC_USDT","price":"0","reduce_only":false,
                                         "settle":"usdt","size":-123,"text":"t-futures-1","tif":"ioc"})")}));
    EXPECT_TRUE(vx_exchanges::kit::testing::matches(
        recorded[1], ExpectedRequest{"POST", "/api/v4/futures/btc/orders", {},
                                     boost::json::parse(R"({"contract":"BTC_USD","price":"25000","reduce_only":false,
                                         "settle":"btc","size":2,"tif":"poc"})")}));
    for (const auto& r : recorded)
        EXPECT_EQ(r.as_object().at("signature_ok"), true);

    // The market sell filled: one short position of 123 contracts.
    auto positions = run(linear->unified_get_open_positions(std::nullopt, std::nullopt));
    ASSERT_TRUE(positions.has_value()) << positions.error();
    ASSERT_EQ(positions->size(), 1u);
    EXPECT_EQ(positions->front().position_side, ent::position::PositionSide::OneWayShort);
    EXPECT_DOUBLE_EQ(positions->front().quantity, 0.0123);
    EXPECT_EQ(positions->front().symbol, ent::CurrencyPair("BTC", "USDT"));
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
    coin.quantity = 60000; // valued at the trigger: 2 contracts
    coin.reduce_only = false;
    coin.order_type = ent::order::OrderType::stop_market(ent::order::Direction::Up, 30000);
    ASSERT_TRUE(run(inverse->unified_create_order(coin)).has_value());

    const auto usdt = sent_to("/api/v4/futures/usdt/price_orders");
    ASSERT_EQ(usdt.size(), 2u);
    EXPECT_TRUE(vx_exchanges::kit::testing::matches(
        usdt[0], ExpectedRequest{"POST", "/api/v4/futures/usdt/price_orders", {},
                                 boost::json::parse(R"({"initial":{"contract":"BTC_USDT","price":"0",
                                     "reduce_only":true,"size":-123,"tif":"ioc"},
                                     "trigger":{"price":"26000","price_type":2,"rule":2,"strategy_type":0}})")}));
    EXPECT_TRUE(vx_exchanges::kit::testing::matches(
        usdt[1], ExpectedRequest{"POST", "/api/v4/futures/usdt/price_orders", {},
                                 boost::json::parse(R"({"initial":{"contract":"BTC_USDT","price":"31050.5",
                                     "size":123,"tif":"ioc"},
                                     "trigger":{"price":"31000","price_type":2,"rule":1,"strategy_type":0}})")}));
    const auto btc = sent_to("/api/v4/futures/btc/price_orders");
    ASSERT_EQ(btc.size(), 1u);
    EXPECT_EQ(vx_exchanges::kit::testing::body_of(btc[0]).at("initial").at("size"), -2);
    EXPECT_TRUE(sent_to("/api/v4/futures/usdt/orders").empty());

    bool body_logged = false;
    for (const auto& record : capture.sink().records())
        body_logged = body_logged || record.text.find("BODY : {\"initial\"") != std::string::npos;
    EXPECT_TRUE(body_logged);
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
    ASSERT_EQ(native->size(), 2u);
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

} // namespace
