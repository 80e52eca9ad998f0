#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bybit/option/rest/client.hpp"
#include "bybit/tests/rest/fake_bybit_support.hpp"

// The option client against the fake exchange: the option symbol both ways,
// the order bodies, amendment, cancellation, paging and positions.

namespace {

using namespace bybit_test;
using OptionClient = vx_exchanges::bybit::option::rest::client::Client;
using vx_exchanges::bybit::option::rest::client::option_symbol;
using vx_exchanges::kit::testing::keys_ascending;
using vx_exchanges::kit::testing::matches;
namespace order = ent::order;

using OptionClientTest = FakeBybitTest;

constexpr std::string_view kOption = "BTC-29DEC23-40000-C";

order::ExtraParams call_params() {
    return {{"option_delivery_date", "1703836800000"}, {"option_price", "40000"}, {"option_type", "call"}};
}

order::OrderRequest option_order(order::OrderType type, double quantity, const char* link_id) {
    order::OrderRequest request;
    request.currency_pair = ent::CurrencyPair("BTC", "USDT");
    request.order_type = type;
    request.quantity = quantity;
    request.price = 100;
    request.client_order_id = order::ClientOrderId(link_id);
    request.extra_params = call_params();
    return request;
}

TEST(OptionSymbol, FromAPairAndTheOptionParameters) {
    const ent::CurrencyPair usdt("BTC", "USDT");
    EXPECT_EQ(option_symbol(usdt, call_params()), kOption);
    // The quote plays no part.
    EXPECT_EQ(option_symbol(ent::CurrencyPair("BTC", "USD"), call_params()), kOption);
    for (const char* put : {"PUT", "put", "p", "x"}) {
        auto params = call_params();
        params["option_type"] = put;
        EXPECT_EQ(option_symbol(usdt, params), "BTC-29DEC23-40000-P") << put;
    }
    for (const char* call : {"CALL", "Call", "c"}) {
        auto params = call_params();
        params["option_type"] = call;
        EXPECT_EQ(option_symbol(usdt, params), kOption) << call;
    }
    EXPECT_EQ(option_symbol(usdt, std::nullopt), "BTC---");
}

TEST_F(OptionClientTest, TheVenueSymbolReadsBackAsTheOption) {
    auto client = make<OptionClient>(config());
    ASSERT_TRUE(client);
    EXPECT_EQ(client->client_id(), "bybit-option_v5");
    EXPECT_EQ(header_of(requests().at(0), "X-BAPI-RECV-WINDOW"), "15000");
    EXPECT_TRUE(matches(requests().at(0),
                        {"GET", "/v5/market/instruments-info", {{"category", "option"}}, std::nullopt}));
    auto found = run(client->unified_symbol_info(ent::CurrencyPair("BTC", "USDT"), call_params()));
    ASSERT_TRUE(found.has_value()) << found.error();
    const auto& info = found->at(std::string(kOption));
    EXPECT_EQ(info.symbol, ent::CurrencyPair("BTC", "USD"));
    ASSERT_TRUE(info.option_info.has_value());
    EXPECT_EQ(info.option_info->price, 40000.0);
    EXPECT_EQ(info.option_info->option_type, ent::market::OptionType::Call);
    EXPECT_EQ(info.exchange, ent::Exchange::BybitOption);
    EXPECT_EQ(run(client->get_symbol_info(ent::CurrencyPair("BTC", "USDT"), std::nullopt)).error().message(),
              "Unable to find symbol info for BTC---");
}

TEST_F(OptionClientTest, OrderBodies) {
    auto client = make<OptionClient>(config());
    ASSERT_TRUE(client);
    struct Row {
        const char* name;
        order::OrderRequest request;
        const char* body;
    };
    std::vector<Row> rows;
    rows.push_back({"limit, quantity cut down to the step",
                    option_order(order::OrderType::limit(), 0.125, "o-1"),
                    R"({"category":"option","orderLinkId":"o-1","orderType":"Limit","positionIdx":0,
                        "price":"100","qty":"0.12","reduceOnly":false,"side":"Buy","symbol":"BTC-29DEC23-40000-C",
                        "timeInForce":"GTC"})"});
    auto market = option_order(order::OrderType::market(), 1, "o-2");
    market.time_in_force = order::TimeInForce::FOK;
    market.post_only = true;
    market.hedge_mode = true;
    market.side = order::OrderSide::Sell;
    market.extra_params->insert({{"closeOnTrigger", "true"}, {"triggerDirection", "2"}, {"mmp", "false"}});
    rows.push_back({"market: IOC, no price; hedge sell; extras", market,
                    R"({"category":"option","closeOnTrigger":"true","mmp":false,
                        "orderLinkId":"o-2","orderType":"Market","positionIdx":2,"qty":"1","reduceOnly":false,
                        "side":"Sell","symbol":"BTC-29DEC23-40000-C","timeInForce":"IOC","triggerDirection":2})"});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fake().reset();
        auto placed = run(client->place_order(row.request));
        const auto sent = requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(matches(sent[0], {"POST", "/v5/order/create", {}, parse(row.body)}));
        EXPECT_TRUE(keys_ascending(sent[0].as_object().at("body").as_string()));
        ASSERT_TRUE(placed.has_value()) << placed.error();
        EXPECT_EQ(placed->symbol, kOption);
    }

    fake().command({{"cmd", "clear_requests"}});
    auto unnamed = option_order(order::OrderType::limit(), 1, "o-3");
    unnamed.extra_params.reset();
    EXPECT_EQ(run(client->place_order(unnamed)).error().message(),
              "This currency pair is invalid: CurrencyPair { base: \"BTC\", quote: \"--\" }");
    EXPECT_EQ(run(client->place_order(option_order(order::OrderType::limit(), 0.00001, "o-4"))).error().message(),
              "The quantity is invalid: 1e-5, quantity must be within: 0.01, and: 500.0");
    auto bad_flag = option_order(order::OrderType::limit(), 1, "o-5");
    (*bad_flag.extra_params)["closeOnTrigger"] = "True";
    EXPECT_TRUE(run(client->place_order(bad_flag)).error().message().starts_with(
        "Unable to parse closeOnTrigger value: \"True\", error: "));
    EXPECT_TRUE(requests().empty());
}

TEST_F(OptionClientTest, AmendCancelAndCancelAll) {
    auto client = make<OptionClient>(config());
    ASSERT_TRUE(client);
    ASSERT_TRUE(run(client->place_order(option_order(order::OrderType::limit(), 1, "o-1"))).has_value());
    order::ReplaceOrderRequest amend;
    amend.order_id = order::ClientOrderId("o-1");
    amend.currency_pair = ent::CurrencyPair("BTC", "USDT");
    amend.quantity = 2.005;
    amend.price = 105;
    amend.extra_params = call_params();
    (*amend.extra_params)["baseCoin"] = "BTC";
    (*amend.extra_params)["ignored"] = "x";
    fake().command({{"cmd", "clear_requests"}});
    auto amended = run(client->unified_replace_order(amend));
    ASSERT_TRUE(amended.has_value()) << amended.error();
    EXPECT_TRUE(matches(requests().at(0), {"POST", "/v5/order/amend", {},
                                           parse(R"({"baseCoin":"BTC","category":"option","orderLinkId":"o-1",
                                                     "price":"105","qty":"2","symbol":"BTC-29DEC23-40000-C"})")}));

    order::CancelOrderRequest cancel;
    cancel.order_id = order::ClientOrderId("o-1");
    EXPECT_EQ(run(client->cancel_order(cancel)).error().message(), "Symbol is required!");
    cancel.currency_pair = ent::CurrencyPair("BTC", "USDT");
    cancel.extra_params = call_params();
    fake().command({{"cmd", "clear_requests"}});
    ASSERT_TRUE(run(client->cancel_order(cancel)).has_value());
    EXPECT_TRUE(matches(requests().at(0), {"POST", "/v5/order/cancel", {},
                                           parse(R"({"category":"option","orderLinkId":"o-1",
                                                     "symbol":"BTC-29DEC23-40000-C"})")}));

    order::CancelAllOrdersRequest all;
    all.currency_pair = ent::CurrencyPair("BTC", "USDT");
    fake().command({{"cmd", "clear_requests"}});
    ASSERT_TRUE(run(client->cancel_all_orders(all)).has_value());
    EXPECT_TRUE(matches(requests().at(0), {"POST", "/v5/order/cancel-all", {},
                                           parse(R"({"category":"option","symbol":"BTC---"})")}));
}

// The paging of the linear client holds for options too: it ends on a short
// page, an empty cursor, a repeated cursor, and at the page cap.
TEST_F(OptionClientTest, OpenOrderPagingEndsWhateverTheVenueSays) {
    auto client = make<OptionClient>(config());
    ASSERT_TRUE(client);
    struct Row {
        const char* name;
        int add;
        boost::json::object fault;
        std::optional<order::ExtraParams> params;
        std::size_t requests;
        std::size_t orders;
    };
    using vx_exchanges::bybit::v5::kMaxOpenOrderPages;
    const std::vector<Row> rows{
        {"45 orders in pages of 20", 45, {}, order::ExtraParams{{"limit", "20"}}, 3, 45},
        {"40 orders: the third page is empty", 40, {}, order::ExtraParams{{"limit", "20"}}, 3, 40},
        {"an empty cursor ends a full page", 0, {{"full_page_no_cursor", true}}, std::nullopt, 1, 20},
        {"a repeated cursor ends it", 0, {{"cursor_loop", true}}, order::ExtraParams{{"limit", "5"}}, 2, 10},
        {"endless full pages stop at the cap", 0, {{"endless", true}}, order::ExtraParams{{"limit", "1"}},
         kMaxOpenOrderPages, kMaxOpenOrderPages},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fake().reset();
        if (row.add > 0)
            fake().command(
                {{"cmd", "add_orders"}, {"category", "option"}, {"symbol", std::string(kOption)}, {"count", row.add}});
        if (!row.fault.empty())
            script("/v5/order/realtime", row.fault, -1);
        auto orders = run(client->get_open_orders(std::nullopt, row.params));
        ASSERT_TRUE(orders.has_value()) << orders.error();
        EXPECT_EQ(orders->size(), row.orders);
        EXPECT_EQ(requests().size(), row.requests);
        EXPECT_EQ(path_of(requests().at(0)), "/v5/order/realtime");
    }
}

TEST_F(OptionClientTest, PositionsAndRefusals) {
    auto client = make<OptionClient>(config());
    ASSERT_TRUE(client);
    ASSERT_TRUE(run(client->place_order(option_order(order::OrderType::market(), 2, "m-1"))).has_value());
    fake().command({{"cmd", "clear_requests"}});
    auto positions = run(client->unified_get_open_positions(ent::CurrencyPair("BTC", "USDT"), call_params()));
    ASSERT_TRUE(positions.has_value()) << positions.error();
    ASSERT_EQ(positions->size(), 1u);
    EXPECT_EQ(positions->front().symbol, ent::CurrencyPair("BTC", "USD"));
    EXPECT_EQ(positions->front().quantity, 2.0);
    EXPECT_EQ(positions->front().exchange, ent::Exchange::BybitOption);
    EXPECT_TRUE(matches(requests().at(0), {"GET", "/v5/position/list",
                                           {{"category", "option"}, {"symbol", std::string(kOption)}},
                                           std::nullopt}));
    EXPECT_EQ(run(client->unified_order_book_snapshot(ent::CurrencyPair("BTC", "USDT"), std::nullopt))
                  .error()
                  .exchange()
                  ->message(),
              "BybitOption does not support get_order_book_snapshot");
}

} // namespace
