#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bybit/common/models/spot_symbol.hpp"
#include "bybit/spot/rest/client.hpp"
#include "bybit/spotmargin/rest/client.hpp"
#include "bybit/tests/rest/fake_bybit_support.hpp"
#include "vx_core/json/json.hpp"

#include <fmt/format.h>

// The spot and spot-margin clients against the fake exchange: the shared
// cache entry, the order bodies of each, replacement by cancel and create,
// and what spot does not serve.

namespace {

using namespace bybit_test;
using vx_exchanges::kit::testing::keys_ascending;
using vx_exchanges::kit::testing::matches;
using SpotClient = vx_exchanges::bybit::spot::rest::client::Client;
using MarginClient = vx_exchanges::bybit::spotmargin::rest::client::Client;
using vx_exchanges::bybit::spot::rest::client::SpotFamilyClient;
namespace order = ent::order;

using SpotClientTest = FakeBybitTest;

constexpr std::string_view kCacheKey = "bybit-spot_v5-rest_api-testnet.bybit.com_symbol_info";

template <typename C>
std::unique_ptr<C> make(vx_exchanges::bybit::v5::RestConfig config) {
    auto client = run(C::create(std::move(config)));
    EXPECT_TRUE(client.has_value()) << (client ? "" : client.error().debug_string());
    return client ? std::move(*client) : nullptr;
}

order::OrderRequest spot_order(order::OrderType type, double quantity, double price = 20000) {
    order::OrderRequest request;
    request.currency_pair = ent::CurrencyPair("BTC", "USDT");
    request.order_type = type;
    request.quantity = quantity;
    request.price = price;
    return request;
}

TEST_F(SpotClientTest, SpotAndSpotMarginShareOneInstrumentEntry) {
    auto spot = make<SpotClient>(config());
    ASSERT_TRUE(spot);
    auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(matches(sent[0], {"GET", "/v5/market/instruments-info", {{"category", "spot"}}, std::nullopt}));
    EXPECT_EQ(header_of(sent[0], "X-BAPI-RECV-WINDOW"), "5000");
    const auto stored = cache->get(std::string(kCacheKey)).value();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(vx_core::json::from_str<vx_exchanges::bybit::models::GetSpotSymbolResult>(*stored)->list.size(), 2u);

    auto margin = make<MarginClient>(config());
    ASSERT_TRUE(margin);
    EXPECT_EQ(requests().size(), 1u); // the margin client read the spot client's entry
    EXPECT_EQ(spot->client_id(), "bybit-spot_v5");
    EXPECT_EQ(margin->client_id(), "bybit-spot_v5");
    EXPECT_EQ(spot->exchange(), ent::Exchange::BybitSpot);
    EXPECT_EQ(margin->exchange(), ent::Exchange::BybitSpotMargin);
    EXPECT_EQ(margin->unified_symbols(), spot->unified_symbols());
    // Venue records are keyed by base and quote coin.
    EXPECT_TRUE(margin->symbol_records().contains("BTCUSDT"));
}

TEST_F(SpotClientTest, OrderBodies) {
    auto spot = make<SpotClient>(config());
    auto margin = make<MarginClient>(config());
    ASSERT_TRUE(spot && margin);
    struct Row {
        const char* name;
        const SpotFamilyClient* client;
        order::OrderRequest request;
        const char* body;
        bool accepted;
    };
    std::vector<Row> rows;
    auto limit = spot_order(order::OrderType::limit(), 0.0012345);
    limit.client_order_id = order::ClientOrderId("s-1");
    limit.reduce_only = true;
    rows.push_back({"limit, quantity cut, reduceOnly always false", spot.get(), limit,
                    R"({"category":"spot","orderLinkId":"s-1","orderType":"Limit","positionIdx":0,
                        "price":"20000","qty":"0.001234","reduceOnly":false,"side":"Buy","symbol":"BTCUSDT",
                        "timeInForce":"GTC"})",
                    true});
    auto market_buy = spot_order(order::OrderType::market(), 0.001, 30000);
    market_buy.post_only = true;
    rows.push_back({"a market buy sends its value, no time in force, no price", spot.get(), market_buy,
                    R"({"category":"spot","orderType":"Market","positionIdx":0,"qty":"30","reduceOnly":false,
                        "side":"Buy","symbol":"BTCUSDT"})",
                    true});
    auto maker = spot_order(order::OrderType::limit_maker(), 0.001);
    maker.post_only = true;
    rows.push_back({"a limit maker has a time in force but no price", spot.get(), maker,
                    R"({"category":"spot","orderType":"LimitMaker","positionIdx":0,"qty":"0.001",
                        "reduceOnly":false,"side":"Buy","symbol":"BTCUSDT","timeInForce":"PostOnly"})",
                    false});
    auto borrow = spot_order(order::OrderType::limit(), 0.001);
    borrow.extra_params = order::ExtraParams{{"auto_borrow", "false"}, {"mmp", "true"}, {"smpType", "None"}};
    rows.push_back({"spot: auto_borrow becomes isLeverage", spot.get(), borrow,
                    R"({"category":"spot","isLeverage":0,"mmp":true,"orderType":"Limit","positionIdx":0,
                        "price":"20000","qty":"0.001","reduceOnly":false,"side":"Buy","smpType":"None",
                        "symbol":"BTCUSDT","timeInForce":"GTC"})",
                    true});
    rows.push_back({"margin: every order is a margin order, auto_borrow is no Bybit field", margin.get(), borrow,
                    R"({"category":"spot","isLeverage":1,"mmp":true,"orderType":"Limit",
                        "positionIdx":0,"price":"20000","qty":"0.001","reduceOnly":false,"side":"Buy",
                        "smpType":"None","symbol":"BTCUSDT","timeInForce":"GTC"})",
                    true});
    auto no_leverage = spot_order(order::OrderType::limit(), 0.001);
    no_leverage.extra_params = order::ExtraParams{{"isLeverage", "0"}};
    rows.push_back({"margin: an extra isLeverage replaces the flag", margin.get(), no_leverage,
                    R"({"category":"spot","isLeverage":0,"orderType":"Limit","positionIdx":0,"price":"20000",
                        "qty":"0.001","reduceOnly":false,"side":"Buy","symbol":"BTCUSDT","timeInForce":"GTC"})",
                    true});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fake().reset();
        auto placed = run(row.client->place_order(row.request));
        const auto sent = requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(matches(sent[0], {"POST", "/v5/order/create", {}, parse(row.body)}));
        EXPECT_TRUE(keys_ascending(sent[0].as_object().at("body").as_string()));
        EXPECT_EQ(sent[0].as_object().at("signature_ok"), true);
        EXPECT_EQ(placed.has_value(), row.accepted) << (placed ? "" : placed.error().message());
        if (placed) {
            EXPECT_EQ(placed->exchange, row.client->exchange());
        }
    }
}

TEST_F(SpotClientTest, RefusedOrdersSendNothing) {
    auto spot = make<SpotClient>(config());
    auto margin = make<MarginClient>(config());
    ASSERT_TRUE(spot && margin);
    fake().command({{"cmd", "clear_requests"}});
    auto repay = spot_order(order::OrderType::limit(), 0.001);
    repay.extra_params = order::ExtraParams{{"auto_repay", "maybe"}};
    EXPECT_TRUE(run(spot->place_order(repay)).error().message().starts_with(
        "Unable to parse isLeverage value: \"maybe\", error: "));
    auto direction = spot_order(order::OrderType::limit(), 0.001);
    direction.extra_params = order::ExtraParams{{"triggerDirection", "3"}};
    EXPECT_EQ(run(spot->place_order(direction)).error().message(),
              "Unable to parse triggerDirection value: 3, error: \"value must be 1 or 2\"");
    EXPECT_EQ(run(spot->place_order(spot_order(order::OrderType::limit(), 72))).error().message(),
              "The quantity is invalid: 72.0, limit quantity must be within: 4.8e-5, and: 71.73956243 or market "
              "quantity must be within: 1.0, and: 2000000.0 ");
    auto priceless = spot_order(order::OrderType::market(), 0.01);
    priceless.side = order::OrderSide::Buy;
    for (const double price : {0.0, -1.0, std::nan("")}) {
        priceless.price = price;
        EXPECT_TRUE(run(spot->place_order(priceless)).error().message().starts_with(
            "A spot market buy of 0.01 BTC needs a price above 0"));
    }
    auto unknown = spot_order(order::OrderType::limit(), 0.001);
    unknown.currency_pair = ent::CurrencyPair("DOGE", "USDT");
    EXPECT_EQ(run(spot->place_order(unknown)).error().message(),
              "This currency pair is invalid: CurrencyPair { base: \"DOGE\", quote: \"USDT\" }");
    EXPECT_TRUE(requests().empty());
    // The margin client leaves auto_repay out: it is no Bybit field (the
    // order borrows by its isLeverage 1).
    ASSERT_TRUE(run(margin->place_order(repay)).has_value());
    EXPECT_FALSE(vx_exchanges::kit::testing::body_of(requests().at(0)).as_object().contains("auto_repay"));
    EXPECT_EQ(vx_exchanges::kit::testing::body_of(requests().at(0)).at("isLeverage"), 1);
}

TEST_F(SpotClientTest, ReplaceCancelsThenPlaces) {
    auto margin = make<MarginClient>(config());
    ASSERT_TRUE(margin);
    auto resting = run(margin->place_order(spot_order(order::OrderType::limit(), 0.001)));
    ASSERT_TRUE(resting.has_value()) << resting.error();

    order::ReplaceOrderRequest replace;
    replace.order_id = resting->exchange_order_id;
    replace.currency_pair = ent::CurrencyPair("BTC", "USDT");
    replace.quantity = 0.002;
    replace.price = 21000;
    fake().command({{"cmd", "clear_requests"}});
    EXPECT_EQ(run(margin->replace_order(replace)).error().message(), "new_client_order_id is required!");
    ASSERT_EQ(requests().size(), 1u); // the cancel went out; the old order is gone
    EXPECT_EQ(path_of(requests()[0]), "/v5/order/cancel");

    auto second = run(margin->place_order(spot_order(order::OrderType::limit(), 0.001)));
    ASSERT_TRUE(second.has_value());
    replace.order_id = second->exchange_order_id;
    replace.extra_params = order::ExtraParams{{"new_client_order_id", "n-1"}, {"order_type", "MARKET"}};
    fake().command({{"cmd", "clear_requests"}});
    auto replaced = run(margin->unified_replace_order(replace));
    ASSERT_TRUE(replaced.has_value()) << replaced.error();
    EXPECT_EQ(replaced->client_order_id.value, "n-1");
    EXPECT_EQ(replaced->exchange, ent::Exchange::BybitSpotMargin);
    EXPECT_EQ(replaced->orig.as_object().size(), 2u);
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(matches(sent[0], {"POST", "/v5/order/cancel", {},
                                  parse(fmt::format(R"({{"category":"spot","orderId":"{}","symbol":"BTCUSDT"}})",
                                                    second->exchange_order_id.value))}));
    EXPECT_TRUE(matches(sent[1], {"POST", "/v5/order/create", {},
                                  parse(R"({"category":"spot","isLeverage":1,
                                            "orderLinkId":"n-1","orderType":"Market",
                                            "positionIdx":0,"qty":"42","reduceOnly":false,"side":"Buy",
                                            "symbol":"BTCUSDT"})")}));
}

TEST_F(SpotClientTest, QueriesAndWhatSpotDoesNotServe) {
    auto margin = make<MarginClient>(config());
    ASSERT_TRUE(margin);
    fake().command({{"cmd", "add_orders"}, {"category", "spot"}, {"symbol", "BTCUSDT"}, {"count", 20}});
    fake().command({{"cmd", "clear_requests"}});
    // One page, even a full one.
    auto open = run(margin->unified_get_open_orders(std::nullopt, std::nullopt));
    ASSERT_TRUE(open.has_value()) << open.error();
    EXPECT_EQ(open->size(), 20u);
    EXPECT_EQ(open->front().exchange, ent::Exchange::BybitSpot);
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_TRUE(matches(requests()[0], {"GET", "/v5/order/realtime", {{"category", "spot"}}, std::nullopt}));

    auto balance = run(margin->unified_get_wallet_balance(std::vector<std::string>{"BTC"},
                                                          order::ExtraParams{{"account_type", "UNIFIED"}}));
    ASSERT_TRUE(balance.has_value()) << balance.error();
    ASSERT_EQ(balance->size(), 1u);
    EXPECT_EQ(balance->front().exchange, ent::Exchange::BybitSpotMargin);

    fake().command({{"cmd", "clear_requests"}});
    EXPECT_EQ(run(margin->unified_get_open_positions(std::nullopt, std::nullopt)).error().exchange()->message(),
              "Rest API does not support get open positions!");
    EXPECT_EQ(run(margin->unified_order_book_snapshot(ent::CurrencyPair("BTC", "USDT"), std::nullopt))
                  .error()
                  .exchange()
                  ->message(),
              "BybitSpotMargin does not support get_order_book_snapshot");
    order::CancelOrderRequest cancel;
    cancel.order_id = order::ClientOrderId("x");
    cancel.currency_pair = ent::CurrencyPair("BTC", "USDT");
    cancel.extra_params = order::ExtraParams{{"orderFilter", "Order"}, {"other", "y"}};
    EXPECT_FALSE(run(margin->cancel_order(cancel)).has_value()); // the fake has no such order
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_TRUE(matches(requests()[0], {"POST", "/v5/order/cancel", {},
                                        parse(R"({"category":"spot","orderFilter":"Order","orderLinkId":"x",
                                                  "symbol":"BTCUSDT"})")}));
}

} // namespace
