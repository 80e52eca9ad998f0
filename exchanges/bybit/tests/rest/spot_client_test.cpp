#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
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

order::OrderRequest spot_order(order::OrderType type, double quantity, double price = 20000) {
    order::OrderRequest request;
    request.currency_pair = ent::CurrencyPair("BTC", "USDT");
    request.order_type = type;
    request.quantity = quantity;
    request.price = price;
    return request;
}

order::OrderRequest spot_stop(order::OrderType type, order::OrderSide side, double quantity, double price = 30000) {
    auto request = spot_order(type, quantity, price);
    request.side = side;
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
    // Bybit checks the value (minOrderAmt), no longer minOrderQty (0.000011).
    auto small_sell = spot_order(order::OrderType::limit(), 0.00001, 600000);
    small_sell.side = order::OrderSide::Sell;
    rows.push_back({"a sell below the retired minOrderQty, worth 6 USDT", spot.get(), small_sell,
                    R"({"category":"spot","orderType":"Limit","positionIdx":0,"price":"600000","qty":"0.00001",
                        "reduceOnly":false,"side":"Sell","symbol":"BTCUSDT","timeInForce":"GTC"})",
                    true});
    auto big_maker = spot_order(order::OrderType::limit(), 100);
    big_maker.post_only = true;
    rows.push_back({"post-only above maxLimitOrderQty 83, within five times it", spot.get(), big_maker,
                    R"({"category":"spot","orderType":"Limit","positionIdx":0,"price":"20000","qty":"100",
                        "reduceOnly":false,"side":"Buy","symbol":"BTCUSDT","timeInForce":"PostOnly"})",
                    true});
    auto market_sell = spot_order(order::OrderType::market(), 0.0001, 0);
    market_sell.side = order::OrderSide::Sell;
    rows.push_back({"a market sell's value is Bybit's to judge (3 USDT at its price)", spot.get(), market_sell,
                    R"({"category":"spot","orderType":"Market","positionIdx":0,"qty":"0.0001","reduceOnly":false,
                        "side":"Sell","symbol":"BTCUSDT"})",
                    false});
    auto ether = spot_order(order::OrderType::limit(), 0.012345, 2000);
    ether.currency_pair = ent::CurrencyPair("ETH", "USDT");
    rows.push_back({"an instrument without the retired fields, cut to basePrecision", spot.get(), ether,
                    R"({"category":"spot","orderType":"Limit","positionIdx":0,"price":"2000","qty":"0.01234",
                        "reduceOnly":false,"side":"Buy","symbol":"ETHUSDT","timeInForce":"GTC"})",
                    true});
    // Bybit's spot conditional orders: Market or Limit under orderFilter
    // StopOrder with a triggerPrice, no triggerDirection (linear and inverse
    // only); a conditional market buy goes by value too, at its trigger.
    rows.push_back({"a stop market sell", spot.get(),
                    spot_stop(order::OrderType::stop_market(order::Direction::Down, 29500), order::OrderSide::Sell,
                              0.0012345),
                    R"({"category":"spot","orderFilter":"StopOrder","orderType":"Market","positionIdx":0,
                        "qty":"0.001234","reduceOnly":false,"side":"Sell","symbol":"BTCUSDT","triggerPrice":"29500"})",
                    true});
    rows.push_back({"a stop market buy sends its value at the trigger price", spot.get(),
                    spot_stop(order::OrderType::stop_market(order::Direction::Up, 30500.5), order::OrderSide::Buy,
                              0.01),
                    R"({"category":"spot","orderFilter":"StopOrder","orderType":"Market","positionIdx":0,
                        "qty":"305.005","reduceOnly":false,"side":"Buy","symbol":"BTCUSDT",
                        "triggerPrice":"30500.5"})",
                    true});
    auto stop_limit = spot_stop(order::OrderType::stop_limit(order::Direction::Down, 29500), order::OrderSide::Sell,
                                0.001, 29400);
    stop_limit.client_order_id = order::ClientOrderId("sl-1");
    rows.push_back({"a stop limit sends its price and time in force", spot.get(), stop_limit,
                    R"({"category":"spot","orderFilter":"StopOrder","orderLinkId":"sl-1","orderType":"Limit",
                        "positionIdx":0,"price":"29400","qty":"0.001","reduceOnly":false,"side":"Sell",
                        "symbol":"BTCUSDT","timeInForce":"GTC","triggerPrice":"29500"})",
                    true});
    rows.push_back({"margin: a stop market sell borrows as every margin order", margin.get(),
                    spot_stop(order::OrderType::stop_market(order::Direction::Down, 29500), order::OrderSide::Sell,
                              0.001),
                    R"({"category":"spot","isLeverage":1,"orderFilter":"StopOrder","orderType":"Market",
                        "positionIdx":0,"qty":"0.001","reduceOnly":false,"side":"Sell","symbol":"BTCUSDT",
                        "triggerPrice":"29500"})",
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
    // What Bybit checks today (its documented BTCUSDT: minOrderAmt 5,
    // maxLimitOrderQty 83, maxMarketOrderQty 41.5, basePrecision 0.000001).
    const auto with_side = [](order::OrderRequest request, order::OrderSide side, bool post_only = false) {
        request.side = side;
        request.post_only = post_only;
        return request;
    };
    struct Refusal {
        const char* name;
        order::OrderRequest request;
        const char* message;
    };
    const std::vector<Refusal> refusals{
        {"a limit above maxLimitOrderQty", spot_order(order::OrderType::limit(), 84),
         "The quantity is invalid: 84.0, a limit order of BTCUSDT takes at most 83.0 BTC"},
        {"a post-only limit above five times it",
         with_side(spot_order(order::OrderType::limit(), 416), order::OrderSide::Sell, true),
         "The quantity is invalid: 416.0, a limit order of BTCUSDT takes at most 415.0 BTC"},
        {"a market sell above maxMarketOrderQty",
         with_side(spot_order(order::OrderType::market(), 42), order::OrderSide::Sell),
         "The quantity is invalid: 42.0, a market order of BTCUSDT takes at most 41.5 BTC"},
        {"a market buy above maxMarketOrderQty, in the base",
         with_side(spot_order(order::OrderType::market(), 42, 30000), order::OrderSide::Buy),
         "The quantity is invalid: 42.0, a market order of BTCUSDT takes at most 41.5 BTC"},
        {"a limit worth less than minOrderAmt", spot_order(order::OrderType::limit(), 0.0002),
         "The order value is invalid: 4.0 USDT, an order of BTCUSDT must be worth at least 5.0 USDT (minOrderAmt)"},
        {"a market buy worth less than minOrderAmt",
         with_side(spot_order(order::OrderType::market(), 0.0001, 30000), order::OrderSide::Buy),
         "The order value is invalid: 3.0 USDT, an order of BTCUSDT must be worth at least 5.0 USDT (minOrderAmt)"},
        {"below one step of the base", spot_order(order::OrderType::limit(), 0.0000004, 1e9),
         "The quantity is invalid: 4e-7, it is below the step 1e-6 BTC of BTCUSDT"},
        {"no quantity", spot_order(order::OrderType::limit(), 0),
         "The quantity is invalid: 0.0, it must be a finite number above 0"},
        {"not a number", spot_order(order::OrderType::limit(), std::nan("")),
         "The quantity is invalid: NaN, it must be a finite number above 0"},
        // A stop's trigger price, before anything else of it.
        {"a stop without a trigger price",
         spot_stop(order::OrderType::stop_market(order::Direction::Down, 0), order::OrderSide::Sell, 0.001),
         "The trigger price is invalid: 0.0, it must be a finite number above 0"},
        {"a stop market buy with a negative trigger price",
         spot_stop(order::OrderType::stop_market(order::Direction::Up, -30500), order::OrderSide::Buy, 0.01),
         "The trigger price is invalid: -30500.0, it must be a finite number above 0"},
        {"a stop limit whose trigger price is not a number",
         spot_stop(order::OrderType::stop_limit(order::Direction::Down, std::nan("")), order::OrderSide::Sell, 0.001,
                   29400),
         "The trigger price is invalid: NaN, it must be a finite number above 0"},
        {"a stop whose trigger price is infinite, on a pair Bybit does not list",
         [] {
             auto request = spot_stop(order::OrderType::stop_market(order::Direction::Up, HUGE_VAL),
                                      order::OrderSide::Buy, 0.01);
             request.currency_pair = ent::CurrencyPair("DOGE", "USDT");
             return request;
         }(),
         "The trigger price is invalid: inf, it must be a finite number above 0"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        auto refused = run(spot->place_order(refusal.request));
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message(), refusal.message);
    }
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

// A rate limit reaches the caller with the wait until Bybit's reset header,
// as on the other markets; other codes stay Unknown with Bybit's code.
TEST_F(SpotClientTest, RateLimitCarriesTheWaitUntilTheReset) {
    auto spot = make<SpotClient>(config());
    auto margin = make<MarginClient>(config());
    ASSERT_TRUE(spot && margin);
    using vx_core::domain::exchanges::common::ExchangeErrorKind;
    for (const SpotFamilyClient* client : {static_cast<const SpotFamilyClient*>(spot.get()),
                                           static_cast<const SpotFamilyClient*>(margin.get())}) {
        SCOPED_TRACE(ent::to_string(client->exchange()));
        script("/v5/order/create", {{"retCode", 10006}, {"retMsg", "Too many visits!"}, {"limit_reset_in_ms", 2000}});
        auto limited = run(client->unified_create_order(spot_order(order::OrderType::limit(), 0.001)));
        ASSERT_FALSE(limited.has_value());
        const auto* error = limited.error().exchange_error();
        ASSERT_NE(error, nullptr) << limited.error();
        EXPECT_EQ(error->kind(), ExchangeErrorKind::RateLimit) << *error;
        EXPECT_EQ(error->code(), 10006);
        EXPECT_EQ(error->message(), "Too many visits!");
        ASSERT_TRUE(error->error_type().retry_after.has_value());
        EXPECT_GT(*error->error_type().retry_after, std::chrono::milliseconds(1000));
        EXPECT_LE(*error->error_type().retry_after, std::chrono::milliseconds(2000));

        script("/v5/order/create", {{"retCode", 170131}, {"retMsg", "Insufficient balance."}});
        auto refused = run(client->unified_create_order(spot_order(order::OrderType::limit(), 0.001)));
        ASSERT_FALSE(refused.has_value());
        ASSERT_NE(refused.error().exchange_error(), nullptr);
        EXPECT_EQ(refused.error().exchange_error()->kind(), ExchangeErrorKind::Unknown);
        EXPECT_EQ(refused.error().exchange_error()->code(), 170131);
    }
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

// A stop waits among Bybit's spot conditional orders. Asked for by its
// client order id it is found among the plain orders where the list holds
// every kind, else under orderFilter StopOrder (before the history), and told
// waiting, a market buy in the base coin it was placed for.
TEST_F(SpotClientTest, AStopIsAskedForAmongTheConditionalOrders) {
    auto spot = make<SpotClient>(config());
    ASSERT_TRUE(spot);
    auto buy = spot_stop(order::OrderType::stop_market(order::Direction::Up, 30500), order::OrderSide::Buy, 0.01);
    buy.client_order_id = order::ClientOrderId("st-buy");
    ASSERT_TRUE(run(spot->place_order(buy)).has_value());
    const ent::CurrencyPair pair("BTC", "USDT");
    const std::map<std::string, std::string> by_link{{"category", "spot"}, {"symbol", "BTCUSDT"},
                                                     {"orderLinkId", "st-buy"}};
    auto stops = by_link;
    stops["orderFilter"] = "StopOrder";
    struct Ask {
        const char* name;
        bool orders_only; // the list without orderFilter holds the plain orders only
        std::vector<std::map<std::string, std::string>> queries;
    };
    const std::vector<Ask> asks{{"a list of every kind", false, {by_link}},
                                {"a list of plain orders only", true, {by_link, stops}}};
    for (const Ask& ask : asks) {
        SCOPED_TRACE(ask.name);
        fake().command({{"cmd", "clear_requests"}});
        if (ask.orders_only)
            script("/v5/order/realtime", {{"orders_only", true}});
        auto found = run(spot->order_state(pair, order::ClientOrderId("st-buy")));
        ASSERT_TRUE(found.has_value()) << found.error().message();
        ASSERT_TRUE(found->has_value());
        EXPECT_EQ((*found)->status, order::OrderStatus::Untriggered);
        EXPECT_EQ((*found)->client_order_id, "st-buy");
        EXPECT_EQ((*found)->size, 0.01); // 305 USDT at its trigger
        EXPECT_EQ((*found)->filled_size, 0.0);
        const auto sent = requests();
        ASSERT_EQ(sent.size(), ask.queries.size());
        for (std::size_t i = 0; i < sent.size(); ++i)
            EXPECT_TRUE(matches(sent[i], {"GET", "/v5/order/realtime", ask.queries[i], std::nullopt}));
    }
    // Held nowhere: the plain orders, the conditional ones, the history.
    fake().command({{"cmd", "clear_requests"}});
    auto none = run(spot->order_state(pair, order::ClientOrderId("st-never")));
    ASSERT_TRUE(none.has_value()) << none.error().message();
    EXPECT_FALSE(none->has_value());
    std::vector<std::string> paths;
    std::vector<std::string> filters;
    for (const auto& sent : requests()) {
        paths.push_back(path_of(sent));
        const auto& params = sent.as_object().at("params").as_object();
        filters.push_back(params.contains("orderFilter") ? std::string(params.at("orderFilter").as_string()) : "");
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/v5/order/realtime", "/v5/order/realtime", "/v5/order/history"}));
    EXPECT_EQ(filters, (std::vector<std::string>{"", "StopOrder", ""}));
}

// Bybit cancels a spot order among the plain ones unless orderFilter names
// the conditional ones: a stop the engine placed is cancelled there at once;
// an order not known as either is tried among the plain ones, then there.
TEST_F(SpotClientTest, AStopIsCancelledAmongTheConditionalOrders) {
    auto spot = make<SpotClient>(config());
    ASSERT_TRUE(spot);
    const auto place = [&](const std::string& id, bool stop) {
        auto request = stop ? spot_stop(order::OrderType::stop_market(order::Direction::Down, 29500),
                                        order::OrderSide::Sell, 0.001)
                            : spot_order(order::OrderType::limit(), 0.001);
        request.client_order_id = order::ClientOrderId(id);
        ASSERT_TRUE(run(spot->place_order(request)).has_value());
    };
    struct Cancel {
        const char* name;
        std::string id;
        bool placed_stop;
        bool told_stop; // CancelOrderRequest::stop_order
        std::vector<std::string> filters; // of each cancel sent, "" for none
        std::optional<std::int64_t> refused;
    };
    const std::vector<Cancel> cancels{
        {"a stop told as one", "c-stop", true, true, {"StopOrder"}, std::nullopt},
        {"a stop not told as one", "c-untold", true, false, {"", "StopOrder"}, std::nullopt},
        {"a plain order", "c-plain", false, false, {""}, std::nullopt},
        {"a plain order told as a stop", "c-mistold", false, true, {"StopOrder", ""}, std::nullopt},
        {"an order Bybit does not hold", "c-none", false, false, {"", "StopOrder"}, 170213},
    };
    for (const Cancel& row : cancels) {
        SCOPED_TRACE(row.name);
        if (row.id != "c-none")
            place(row.id, row.placed_stop);
        fake().command({{"cmd", "clear_requests"}});
        order::CancelOrderRequest cancel;
        cancel.order_id = order::ClientOrderId(row.id);
        cancel.currency_pair = ent::CurrencyPair("BTC", "USDT");
        cancel.stop_order = row.told_stop;
        auto cancelled = run(spot->cancel_order(cancel));
        if (row.refused) {
            ASSERT_FALSE(cancelled.has_value());
            const auto* refusal = cancelled.error().downcast<vx_core::domain::exchanges::common::ExchangeError>();
            ASSERT_NE(refusal, nullptr) << cancelled.error().message();
            EXPECT_EQ(refusal->code(), *row.refused);
        } else {
            EXPECT_TRUE(cancelled.has_value()) << cancelled.error().message();
        }
        std::vector<std::string> filters;
        for (const auto& sent : requests()) {
            EXPECT_EQ(path_of(sent), "/v5/order/cancel");
            const auto body = vx_exchanges::kit::testing::body_of(sent).as_object();
            EXPECT_EQ(body.at("orderLinkId"), row.id.c_str());
            filters.push_back(body.contains("orderFilter") ? std::string(body.at("orderFilter").as_string()) : "");
        }
        EXPECT_EQ(filters, row.filters);
    }
    // Every order placed is gone.
    EXPECT_TRUE(fake().command({{"cmd", "open_orders"}}).at("orders").as_array().empty());
}

// A market buy still being filled is listed by Bybit with its qty in the
// quote coin (marketUnit quoteCoin, the buy's default): the open orders tell
// it in the base coin, as its pushes do; one placed in the base coin and a
// limit order are told as listed.
TEST_F(SpotClientTest, OpenOrdersTellAMarketBuyInTheBaseCoin) {
    auto spot = make<SpotClient>(config());
    ASSERT_TRUE(spot);
    fake().command({{"cmd", "add_orders"}, {"category", "spot"}, {"symbol", "BTCUSDT"}, {"orderType", "Market"},
                    {"qty", "300"}, {"orderLinkId", "mb-quote"}});
    fake().command({{"cmd", "add_orders"}, {"category", "spot"}, {"symbol", "BTCUSDT"}, {"orderType", "Market"},
                    {"qty", "0.002"}, {"marketUnit", "baseCoin"}, {"orderLinkId", "mb-base"}});
    fake().command({{"cmd", "add_orders"}, {"category", "spot"}, {"symbol", "BTCUSDT"}, {"orderLinkId", "limit"}});
    auto open = run(spot->unified_get_open_orders(ent::CurrencyPair("BTC", "USDT"), std::nullopt));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 3u);
    std::map<std::string, double> quantities;
    for (const auto& order : *open)
        quantities[order.client_order_id.value] = order.quantity.value_or(-1);
    // 300 USDT at the last price when it was placed (basePrice 30000).
    EXPECT_EQ(quantities, (std::map<std::string, double>{{"mb-quote", 0.01}, {"mb-base", 0.002}, {"limit", 0.001}}));
}

TEST_F(SpotClientTest, QueriesAndWhatSpotDoesNotServe) {
    auto spot = make<SpotClient>(config());
    auto margin = make<MarginClient>(config());
    ASSERT_TRUE(spot && margin);
    fake().command({{"cmd", "add_orders"}, {"category", "spot"}, {"symbol", "BTCUSDT"}, {"count", 28}});
    // Bybit answers 20 a page by default: every page is followed.
    for (const SpotFamilyClient* client : {static_cast<const SpotFamilyClient*>(spot.get()),
                                           static_cast<const SpotFamilyClient*>(margin.get())}) {
        SCOPED_TRACE(ent::to_string(client->exchange()));
        fake().command({{"cmd", "clear_requests"}});
        auto open = run(client->unified_get_open_orders(std::nullopt, std::nullopt));
        ASSERT_TRUE(open.has_value()) << open.error();
        EXPECT_EQ(open->size(), 28u);
        EXPECT_EQ(open->front().exchange, ent::Exchange::BybitSpot);
        ASSERT_EQ(requests().size(), 2u);
        EXPECT_TRUE(matches(requests()[0], {"GET", "/v5/order/realtime", {{"category", "spot"}}, std::nullopt}));
        EXPECT_TRUE(matches(requests()[1], {"GET", "/v5/order/realtime", {{"category", "spot"}}, std::nullopt,
                                            {"cursor"}}));
    }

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
