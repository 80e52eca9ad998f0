#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/json/parse.hpp>

#include "kit/testing/request_table.hpp"
#include "okx/linear/rest/client.hpp"
#include "okx/option/rest/client.hpp"
#include "okx/spot/rest/client.hpp"
#include "okx/spotmargin/rest/client.hpp"
#include "okx/tests/fake_okx_support.hpp"
#include "vx_core/log/capture.hpp"

// Stop orders are OKX's algo orders: placed on POST /api/v5/trade/order-algo
// as one-way stops, listed with the open orders, cancelled by either id on
// POST /api/v5/trade/cancel-algos, and told by the state query until and
// after they trigger. OKX takes them on spot, margin and swaps, not options.
// https://www.okx.com/docs-v5/en/#order-book-trading-algo-trading

namespace {

using namespace okx_test;
using vx_exchanges::kit::testing::matches;
namespace spot = vx_exchanges::okx::spot::rest::client;
namespace spotmargin = vx_exchanges::okx::spotmargin::rest::client;
namespace linear = vx_exchanges::okx::linear::rest::client;
namespace option = vx_exchanges::okx::option::rest::client;
using boost::json::value;
using ent::order::Direction;
using ent::order::OrderSide;
using ent::order::OrderType;
using OrderStatus = ent::order::OrderStatus;

class OkxAlgoOrders : public FakeOkxTest {};

ent::order::OrderRequest stop(ent::CurrencyPair pair, OrderType type, OrderSide side, double quantity, double price,
                              std::string client_id) {
    ent::order::OrderRequest request;
    request.currency_pair = std::move(pair);
    request.order_type = type;
    request.side = side;
    request.quantity = quantity;
    request.price = price;
    request.client_order_id = ent::order::ClientOrderId(std::move(client_id));
    return request;
}

// The body of each kind of stop, as OKX documents the one-way stop order.
TEST_F(OkxAlgoOrders, StopsGoToTheAlgoEndpointAsOneWayStops) {
    auto spot_client = make<spot::Client>();
    auto margin_client = make<spotmargin::Client>();
    auto linear_client = make<linear::Client>();
    ASSERT_TRUE(spot_client && margin_client && linear_client);
    struct Row {
        std::string name;
        const vx_core::domain::exchanges::rest_caller::UnifiedRestClient* client;
        ent::order::OrderRequest request;
        const char* body;
    };
    auto reduce = stop({"ETH", "USDT"}, OrderType::stop_market(Direction::Down, 1400), OrderSide::Sell, 0.5, 0,
                       "sl1");
    reduce.reduce_only = true;
    auto marked = stop({"ETH", "USDT"}, OrderType::stop_market(Direction::Down, 1400), OrderSide::Sell, 0.5, 0, "sl2");
    marked.extra_params = ent::order::ExtraParams{{"stopLossTriggerType", "mark"}};
    const std::vector<Row> rows{
        {"a long's stop loss: a sell triggered going down, at the market", linear_client.get(), reduce,
         R"({"instId":"ETH-USDT-SWAP","tdMode":"cross","side":"sell","sz":"5","reduceOnly":true,)"
         R"("ordType":"conditional","slTriggerPx":"1400","slOrdPx":"-1","algoClOrdId":"sl1"})"},
        {"the stop loss trigger type is the stop's own", linear_client.get(), marked,
         R"({"instId":"ETH-USDT-SWAP","tdMode":"cross","side":"sell","sz":"5","ordType":"conditional",)"
         R"("slTriggerPx":"1400","slOrdPx":"-1","slTriggerPxType":"mark","algoClOrdId":"sl2"})"},
        {"a buy stop limit going up is a stop loss at its price", spot_client.get(),
         stop({"BTC", "USDT"}, OrderType::stop_limit(Direction::Up, 31000), OrderSide::Buy, 0.01, 31050, "bl1"),
         R"({"instId":"BTC-USDT","tdMode":"cash","side":"buy","sz":"0.01","ordType":"conditional",)"
         R"("slTriggerPx":"31000","slOrdPx":"31050","algoClOrdId":"bl1"})"},
        {"a spot buy going down takes profit, sized in the base coin", spot_client.get(),
         stop({"BTC", "USDT"}, OrderType::stop_market(Direction::Down, 29000), OrderSide::Buy, 0.01, 0, "tp1"),
         R"({"instId":"BTC-USDT","tdMode":"cash","side":"buy","sz":"0.01","ordType":"conditional",)"
         R"("tpTriggerPx":"29000","tpOrdPx":"-1","tgtCcy":"base_ccy","algoClOrdId":"tp1"})"},
        {"a margin sell going up takes profit in its margin coin", margin_client.get(),
         stop({"ETH", "USDT"}, OrderType::stop_market(Direction::Up, 2100), OrderSide::Sell, 0.5, 0, "ms1"),
         R"({"instId":"ETH-USDT","tdMode":"cross","side":"sell","sz":"0.5","ccy":"ETH","ordType":"conditional",)"
         R"("tpTriggerPx":"2100","tpOrdPx":"-1","algoClOrdId":"ms1"})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clear_requests();
        auto placed = run(row.client->unified_create_order(row.request));
        ASSERT_TRUE(placed.has_value()) << placed.error();
        EXPECT_FALSE(placed->exchange_order_id.value.empty());
        EXPECT_EQ(placed->client_order_id.value, row.request.client_order_id->value);
        const auto sent = signed_requests_to("/api/v5/trade/order-algo");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(matches(sent[0], {"POST", "/api/v5/trade/order-algo", {}, boost::json::parse(row.body)}))
            << sent[0];
        EXPECT_TRUE(signed_requests_to("/api/v5/trade/order").empty());
    }
}

TEST_F(OkxAlgoOrders, StopsOkxCannotTakeAreRefusedBeforeSending) {
    auto option_client = make<option::Client>();
    auto linear_client = make<linear::Client>();
    ASSERT_TRUE(option_client && linear_client);
    auto option_stop = stop({"BTC", "USD"}, OrderType::stop_limit(Direction::Up, 0.02), OrderSide::Buy, 0.05, 0.03,
                            "op1");
    option_stop.extra_params = btc_call();
    auto protected_stop =
        stop({"ETH", "USDT"}, OrderType::stop_market(Direction::Down, 1400), OrderSide::Sell, 0.5, 0, "ps1");
    protected_stop.extra_params = ent::order::ExtraParams{{"takeProfitPrice", "1300"}};
    protected_stop.price = -1; // the take profit goes unchecked into the body
    const std::vector<std::pair<const vx_core::domain::exchanges::rest_caller::UnifiedRestClient*,
                                std::pair<ent::order::OrderRequest, std::string>>>
        rows{
            {option_client.get(), {option_stop, "OKX takes no stop orders on"}},
            {linear_client.get(), {protected_stop, "A stop order carries its own trigger"}},
            {linear_client.get(),
             {stop({"ETH", "USDT"}, OrderType::stop_market(Direction::Down, std::nan("")), OrderSide::Sell, 0.5, 0,
                   "nan1"),
              "Invalid `trigger_price` NaN: an order's trigger price must be a finite number"}},
            {linear_client.get(),
             {stop({"ETH", "USDT"}, OrderType::stop_limit(Direction::Down, 1400), OrderSide::Sell, 0.5, 0, "lim1"),
              "The stop limit price is invalid"}},
        };
    for (const auto& [client, row] : rows) {
        SCOPED_TRACE(row.second);
        auto refused = run(client->unified_create_order(row.first));
        ASSERT_FALSE(refused.has_value());
        using vx_core::domain::exchanges::rest_caller::debug_string;
        EXPECT_NE(debug_string(refused.error()).find(row.second), std::string::npos) << debug_string(refused.error());
    }
    EXPECT_TRUE(requests().empty());
}

// A stop is listed with the open orders, told by the state query, cancelled
// by either id, and once triggered told as the order it placed.
TEST_F(OkxAlgoOrders, AStopIsListedToldCancelledAndFollowed) {
    auto client = make<linear::Client>();
    ASSERT_TRUE(client);
    const ent::CurrencyPair pair("ETH", "USDT");
    auto first = run(client->unified_create_order(
        stop(pair, OrderType::stop_market(Direction::Down, 1400), OrderSide::Sell, 0.5, 0, "sl1")));
    auto second = run(client->unified_create_order(
        stop(pair, OrderType::stop_limit(Direction::Up, 1600), OrderSide::Buy, 0.3, 1610, "sl2")));
    auto third = run(client->unified_create_order(
        stop(pair, OrderType::stop_market(Direction::Up, 1700), OrderSide::Buy, 0.2, 0, "sl3")));
    ASSERT_TRUE(first && second && third);
    auto resting = limit_order(pair, 0.5, 1000);
    resting.client_order_id = ent::order::ClientOrderId("rest1");
    ASSERT_TRUE(run(client->unified_create_order(resting)).has_value());

    auto open = run(client->unified_get_open_orders(pair, std::nullopt));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 4u);
    using Listed = std::decay_t<decltype(open->front())>;
    const auto listed = [&](const std::string& id) -> const Listed* {
        for (const auto& order : *open)
            if (order.client_order_id.value == id)
                return &order;
        return nullptr;
    };
    ASSERT_TRUE(listed("rest1") && listed("sl1") && listed("sl2"));
    EXPECT_EQ(listed("sl1")->order_type, OrderType::stop_market(Direction::Down, 1400));
    EXPECT_EQ(listed("sl1")->exchange_order_id, first->exchange_order_id);
    EXPECT_EQ(listed("sl2")->order_type, OrderType::stop_limit(Direction::Up, 1600));
    EXPECT_EQ(listed("sl2")->price, 1610.0);
    EXPECT_EQ(listed("sl2")->quantity, 0.3); // 3 contracts of 0.1 ETH
    EXPECT_EQ(listed("sl2")->side, OrderSide::Buy);
    const auto pending = signed_requests_to("/api/v5/trade/orders-algo-pending");
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_TRUE(matches(pending[0], {"GET",
                                     "/api/v5/trade/orders-algo-pending",
                                     {{"ordType", "conditional"}, {"instId", "ETH-USDT-SWAP"}},
                                     std::nullopt}));

    const ent::order::OrderId sl1(ent::order::ClientOrderId("sl1"));
    auto untriggered = run(client->unified_order_state(pair, sl1));
    ASSERT_TRUE(untriggered.has_value()) << untriggered.error();
    ASSERT_TRUE(untriggered->has_value());
    EXPECT_EQ((*untriggered)->status, OrderStatus::Untriggered);
    EXPECT_EQ((*untriggered)->order_type, OrderType::stop_market(Direction::Down, 1400));
    EXPECT_DOUBLE_EQ((*untriggered)->size, 0.5);
    EXPECT_EQ((*untriggered)->exchange_order_id, first->exchange_order_id.value);

    // Cancelled by the client id, and by the exchange id. A stop's cancel goes
    // to cancel-algos at once; one not known as a stop's (a cancel by hand) is
    // tried at cancel-order first, whose "does not exist" is a refusal the
    // client recovers from, logged at debug level.
    struct Cancel {
        ent::order::OrderId id;
        bool stop_order;
    };
    for (const Cancel& row : {Cancel{ent::order::OrderId(ent::order::ClientOrderId("sl2")), true},
                              Cancel{ent::order::OrderId(third->exchange_order_id), false}}) {
        SCOPED_TRACE(row.id.to_string() + (row.stop_order ? ", a stop" : ", by hand"));
        clear_requests();
        ent::order::CancelOrderRequest cancel;
        cancel.order_id = row.id;
        cancel.currency_pair = pair;
        cancel.stop_order = row.stop_order;
        vx_core::log::ScopedCapture capture;
        auto cancelled = run(client->unified_cancel_order(cancel));
        ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
        EXPECT_EQ(requests().size(), row.stop_order ? 1u : 2u) << requests();
        EXPECT_EQ(signed_requests_to("/api/v5/trade/cancel-order").size(), row.stop_order ? 0u : 1u);
        const auto sent = signed_requests_to("/api/v5/trade/cancel-algos");
        ASSERT_EQ(sent.size(), 1u);
        const boost::json::object one{{"instId", "ETH-USDT-SWAP"},
                                      {row.id.is_client() ? "algoClOrdId" : "algoId", row.id.to_string()}};
        EXPECT_EQ(boost::json::parse(sent[0].as_object().at("body").as_string()), boost::json::value(boost::json::array{one}));
        const auto refusals = capture->find("Response has an error");
        EXPECT_EQ(refusals.size(), row.stop_order ? 0u : 1u);
        for (const auto& refusal : refusals)
            EXPECT_EQ(refusal.level, vx_core::log::Level::Debug) << refusal.text;
    }
    auto gone = run(client->unified_order_state(pair, ent::order::OrderId(ent::order::ClientOrderId("sl2"))));
    ASSERT_TRUE(gone.has_value() && gone->has_value());
    EXPECT_EQ((*gone)->status, OrderStatus::Cancelled);
    // A second cancel fails with cancel-algos' refusal, warned about, whether
    // or not it went to cancel-order first.
    for (const bool stop_order : {true, false}) {
        ent::order::CancelOrderRequest again;
        again.order_id = ent::order::OrderId(ent::order::ClientOrderId("sl2"));
        again.currency_pair = pair;
        again.stop_order = stop_order;
        vx_core::log::ScopedCapture capture;
        EXPECT_FALSE(run(client->unified_cancel_order(again)).has_value());
        std::size_t warned = 0;
        for (const auto& refusal : capture->find("Response has an error"))
            warned += refusal.level == vx_core::log::Level::Warn;
        EXPECT_EQ(warned, 1u);
    }

    // Triggered: its market order filled, told under the stop's ids.
    fake().command({{"cmd", "trigger_algo"}, {"algoClOrdId", "sl1"}});
    auto filled = run(client->unified_order_state(pair, sl1));
    ASSERT_TRUE(filled.has_value()) << filled.error();
    ASSERT_TRUE(filled->has_value());
    EXPECT_EQ((*filled)->status, OrderStatus::Filled);
    EXPECT_EQ((*filled)->client_order_id, "sl1");
    EXPECT_DOUBLE_EQ((*filled)->filled_size, 0.5);
    EXPECT_EQ((*filled)->side, OrderSide::Sell);
    auto left = run(client->unified_get_open_orders(pair, std::nullopt));
    ASSERT_TRUE(left.has_value());
    ASSERT_EQ(left->size(), 1u);
    EXPECT_EQ(left->front().client_order_id.value, "rest1");
}

} // namespace
