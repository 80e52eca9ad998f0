#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "zoomex/tests/fake_zoomex_support.hpp"

// What the Zoomex clients put on the wire and read back against the fake
// Zoomex (V3), beyond the battery: both markets' placements, the open-order
// list with its upper-case keys, an ended order's state, the unified wallet,
// instrument pages, the refusals, the venue's error replies and the secrets.

namespace {

using namespace zoomex_test;
using vx_core::domain::exchanges::common::ExchangeErrorKind;
using vx_exchanges::kit::testing::body_of;
using vx_exchanges::kit::testing::header_of;
namespace order = ent::order;

constexpr std::string_view kP = "/cloud/trade/v3";

std::string path(std::string_view tail) { return std::string(kP) + std::string(tail); }

order::OrderRequest order_of(ent::CurrencyPair pair, order::OrderType type, double quantity, double price,
                             std::string link = {}) {
    order::OrderRequest request;
    request.currency_pair = std::move(pair);
    request.order_type = type;
    request.quantity = quantity;
    request.price = price;
    if (!link.empty())
        request.client_order_id = order::ClientOrderId(std::move(link));
    return request;
}

class ZoomexClientTest : public FakeZoomexTest {
protected:
    // The last signed request to `tail`: signed as Zoomex documents it, with
    // the sign type of its documented requests.
    boost::json::value last_to(std::string_view tail) {
        const auto sent = signed_requests_to(path(tail));
        EXPECT_FALSE(sent.empty()) << tail;
        if (sent.empty())
            return {};
        EXPECT_EQ(header_of(sent.back(), "X-BAPI-SIGN-TYPE"), "2");
        EXPECT_EQ(header_of(sent.back(), "X-BAPI-RECV-WINDOW"), "1500");
        return sent.back();
    }
};

// Both markets send Zoomex's string types: qty and price as texts, the
// inverse quantity in whole contracts.
TEST_F(ZoomexClientTest, PlacementsInZoomexTypes) {
    struct Row {
        std::string name;
        bool inverse;
        order::OrderRequest request;
        std::string body;
    };
    const std::vector<Row> rows{
        {"linear limit, cut down to the qtyStep", false,
         order_of({"BTC", "USDT"}, order::OrderType::limit(), 0.0025, 25000, "lin-1"),
         R"({"category":"linear","symbol":"BTCUSDT","side":"Buy","orderType":"Limit","qty":"0.002",
             "price":"25000","timeInForce":"GTC","orderLinkId":"lin-1","positionIdx":0,"reduceOnly":false})"},
        {"linear market", false, order_of({"BTC", "USDT"}, order::OrderType::market(), 0.001, 0),
         R"({"category":"linear","symbol":"BTCUSDT","side":"Buy","orderType":"Market","qty":"0.001",
             "timeInForce":"IOC","positionIdx":0,"reduceOnly":false})"},
        // minOrderQty 1, qtyStep 0.1: the step is the step, not the minimum's decimals.
        {"linear, a minimum that is not the step", false,
         order_of({"SOL", "USDT"}, order::OrderType::limit(), 10.5, 150, "lin-2"),
         R"({"category":"linear","symbol":"SOLUSDT","side":"Buy","orderType":"Limit","qty":"10.5",
             "price":"150","timeInForce":"GTC","orderLinkId":"lin-2","positionIdx":0,"reduceOnly":false})"},
        {"linear, cut down within the step", false, order_of({"SOL", "USDT"}, order::OrderType::market(), 10.56, 0),
         R"({"category":"linear","symbol":"SOLUSDT","side":"Buy","orderType":"Market","qty":"10.5",
             "timeInForce":"IOC","positionIdx":0,"reduceOnly":false})"},
        {"inverse contracts", true, order_of({"BTC", "USD"}, order::OrderType::limit(), 100, 25000.5, "inv-1"),
         R"({"category":"inverse","symbol":"BTCUSD","side":"Buy","orderType":"Limit","qty":"100",
             "price":"25000.5","timeInForce":"GTC","orderLinkId":"inv-1","positionIdx":0,"reduceOnly":false})"},
        {"inverse, a fraction of a contract cut down", true,
         order_of({"BTC", "USD"}, order::OrderType::limit(), 10.5, 25000, "inv-2"),
         R"({"category":"inverse","symbol":"BTCUSD","side":"Buy","orderType":"Limit","qty":"10",
             "price":"25000","timeInForce":"GTC","orderLinkId":"inv-2","positionIdx":0,"reduceOnly":false})"},
    };
    auto linear_client = linear();
    auto inverse_client = inverse();
    ASSERT_TRUE(linear_client && inverse_client);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto placed = row.inverse ? run(inverse_client->place_order(row.request))
                                  : run(linear_client->place_order(row.request));
        ASSERT_TRUE(placed.has_value()) << placed.error().to_string();
        const auto body = body_of(last_to("/order/create"));
        ASSERT_TRUE(body.is_object());
        const boost::json::value expected = boost::json::parse(row.body);
        for (const auto& [key, value] : expected.as_object())
            EXPECT_EQ(body.as_object().at(key), value) << key;
        EXPECT_FALSE(placed->exchange_order_id.to_string().empty());
    }
}

TEST_F(ZoomexClientTest, PlacementRefusalsSendNothing) {
    auto linear_client = linear();
    auto inverse_client = inverse();
    ASSERT_TRUE(linear_client && inverse_client);
    clear_requests();
    const auto below = run(inverse_client->place_order(order_of({"BTC", "USD"}, order::OrderType::limit(), 0.5, 25000)));
    ASSERT_FALSE(below.has_value());
    EXPECT_EQ(below.error().to_string(), "The quantity is invalid: 0.5, quantity must be within: 1.0, and: 1000000.0");
    EXPECT_FALSE(run(linear_client->place_order(order_of({"SOL", "USDT"}, order::OrderType::limit(), 0.95, 150))));
    EXPECT_FALSE(run(linear_client->place_order(order_of({"BTC", "USDT"}, order::OrderType::limit(), 0.0001, 25000))));
    EXPECT_FALSE(run(linear_client->place_order(order_of({"DOGE", "USDT"}, order::OrderType::limit(), 1, 1))));
    EXPECT_TRUE(requests().empty()) << boost::json::serialize(requests());
}

// The real-time list names its keys with an upper-case first letter; an
// ended order is still found there by its id.
TEST_F(ZoomexClientTest, OpenOrdersAndAnEndedOrdersState) {
    auto client = linear();
    ASSERT_TRUE(client);
    auto placed = run(client->place_order(order_of({"BTC", "USDT"}, order::OrderType::limit(), 0.002, 25000, "st-1")));
    ASSERT_TRUE(placed.has_value()) << placed.error().to_string();
    auto open = run(client->get_open_orders(ent::CurrencyPair("BTC", "USDT"), std::nullopt));
    ASSERT_TRUE(open.has_value()) << open.error().to_string();
    ASSERT_EQ(open->size(), 1u);
    EXPECT_EQ((*open)[0].exchange_order_id, placed->exchange_order_id);
    EXPECT_EQ((*open)[0].quantity, 0.002);
    EXPECT_EQ((*open)[0].price, 25000.0);
    const auto query = last_to("/order/realtime").as_object().at("query").as_string();
    EXPECT_NE(std::string_view(query).find("category=linear"), std::string_view::npos) << query;

    order::CancelOrderRequest cancel;
    cancel.order_id = placed->exchange_order_id;
    cancel.currency_pair = ent::CurrencyPair("BTC", "USDT");
    ASSERT_TRUE(run(client->cancel_order(cancel)).has_value());
    const auto state = run(client->order_state({"BTC", "USDT"}, order::ClientOrderId("st-1")));
    ASSERT_TRUE(state.has_value()) << state.error().to_string();
    ASSERT_TRUE(state->has_value());
    EXPECT_EQ((*state)->status, order::OrderStatus::Cancelled);
    EXPECT_EQ((*state)->exchange, ent::Exchange::ZoomexLinear);
    const auto none = run(client->order_state({"BTC", "USDT"}, order::ClientOrderId("never-placed")));
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
}

// Zoomex answers 20 open orders a page unless told and names the next by
// nextPageCursor (docs/v3/order/open-order.mdx): every page is read.
TEST_F(ZoomexClientTest, OpenOrdersFollowEveryPage) {
    auto linear_client = linear();
    auto inverse_client = inverse();
    ASSERT_TRUE(linear_client && inverse_client);
    fake().command({{"cmd", "add_orders"}, {"category", "inverse"}, {"symbol", "BTCUSD"}, {"count", 28}});
    fake().command({{"cmd", "add_orders"}, {"category", "linear"}, {"symbol", "BTCUSDT"}, {"count", 45}});
    clear_requests();
    auto inverse_orders = run(inverse_client->get_open_orders(ent::CurrencyPair("BTC", "USD"), std::nullopt));
    ASSERT_TRUE(inverse_orders.has_value()) << inverse_orders.error().to_string();
    EXPECT_EQ(inverse_orders->size(), 28u);
    EXPECT_EQ(signed_requests_to(path("/order/realtime")).size(), 2u);
    auto linear_orders = run(linear_client->get_open_orders(std::nullopt, std::nullopt));
    ASSERT_TRUE(linear_orders.has_value()) << linear_orders.error().to_string();
    EXPECT_EQ(linear_orders->size(), 45u);
    EXPECT_EQ(signed_requests_to(path("/order/realtime")).size(), 5u);
}

// A linear order or position list must name a symbol, a base coin or a
// settle coin (docs/v3/order/open-order.mdx, docs/v3/position/position.mdx):
// without a symbol the linear lists are asked for USDT, Zoomex's settle coin;
// the inverse lists by their category alone.
TEST_F(ZoomexClientTest, ListsWithoutASymbol) {
    auto linear_client = linear();
    auto inverse_client = inverse();
    ASSERT_TRUE(linear_client && inverse_client);
    ASSERT_TRUE(run(linear_client->place_order(order_of({"ETH", "USDT"}, order::OrderType::limit(), 0.05, 2000, "a")))
                    .has_value());
    ASSERT_TRUE(
        run(linear_client->place_order(order_of({"BTC", "USDT"}, order::OrderType::market(), 0.002, 0))).has_value());
    ASSERT_TRUE(
        run(inverse_client->place_order(order_of({"BTC", "USD"}, order::OrderType::market(), 100, 0))).has_value());
    clear_requests();

    const auto orders = run(linear_client->get_open_orders(std::nullopt, std::nullopt));
    ASSERT_TRUE(orders.has_value()) << orders.error().to_string();
    ASSERT_EQ(orders->size(), 1u);
    EXPECT_EQ((*orders)[0].client_order_id.value, "a");
    EXPECT_EQ(last_to("/order/realtime").as_object().at("query").as_string(), "category=linear&settleCoin=USDT");

    const auto positions = run(linear_client->get_open_positions(std::nullopt, std::nullopt));
    ASSERT_TRUE(positions.has_value()) << positions.error().to_string();
    ASSERT_EQ(positions->size(), 1u);
    EXPECT_EQ((*positions)[0].symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ((*positions)[0].quantity, 0.002);
    EXPECT_EQ((*positions)[0].exchange, ent::Exchange::ZoomexLinear);
    EXPECT_EQ(last_to("/position/list").as_object().at("query").as_string(), "category=linear&settleCoin=USDT");

    const auto inverse_positions = run(inverse_client->get_open_positions(std::nullopt, std::nullopt));
    ASSERT_TRUE(inverse_positions.has_value()) << inverse_positions.error().to_string();
    ASSERT_EQ(inverse_positions->size(), 1u);
    EXPECT_EQ((*inverse_positions)[0].quantity, 100.0); // contracts of one USD
    EXPECT_EQ(last_to("/position/list").as_object().at("query").as_string(), "category=inverse");
    ASSERT_TRUE(run(inverse_client->get_open_orders(std::nullopt, std::nullopt)).has_value());
    EXPECT_EQ(last_to("/order/realtime").as_object().at("query").as_string(), "category=inverse");
}

// Since the unified-account upgrade the balance is the UNIFIED account's.
TEST_F(ZoomexClientTest, TheWalletIsTheUnifiedAccount) {
    auto client = inverse();
    ASSERT_TRUE(client);
    const auto balances = run(client->get_account_balance(std::nullopt, std::nullopt));
    ASSERT_TRUE(balances.has_value()) << balances.error().to_string();
    const auto query = last_to("/account/wallet-balance").as_object().at("query").as_string();
    EXPECT_EQ(query, "accountType=UNIFIED");
    bool usdt = false;
    for (const auto& balance : *balances) {
        EXPECT_EQ(balance.exchange, ent::Exchange::ZoomexInverse);
        if (balance.coin == "USDT") {
            usdt = true;
            EXPECT_EQ(balance.wallet_balance, 10000.0);
        }
    }
    EXPECT_TRUE(usdt);
}

// Both markets read every page of their instruments and answer symbol
// information from them, the inverse market included.
TEST_F(ZoomexClientTest, InstrumentPagesAndSymbolInformation) {
    script(path("/market/instruments-info"), {{"page_size", 1}}, 4);
    auto client = inverse();
    ASSERT_TRUE(client);
    const auto pages = signed_requests_to(path("/market/instruments-info"));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(std::string_view(pages[1].as_object().at("query").as_string()).find("cursor="), std::string_view::npos);
    const auto info = run(client->get_symbol_info(ent::CurrencyPair("ETH", "USD"), std::nullopt));
    ASSERT_TRUE(info.has_value()) << info.error().to_string();
    const auto& eth = info->at("ETHUSD");
    EXPECT_EQ(eth.tick_size, 0.05);
    EXPECT_EQ(eth.min_qty, 1.0);
    EXPECT_EQ(eth.exchange, ent::Exchange::ZoomexInverse);
    // The joined pages are what the next client reads from the cache.
    EXPECT_TRUE(cache->get(std::string("zoomex-inverse_contract_openapi.zoomex.com_symbol_info")).has_value());
}

TEST_F(ZoomexClientTest, RefusalsSendNothing) {
    auto client = linear();
    ASSERT_TRUE(client);
    clear_requests();
    order::ReplaceOrderRequest replace;
    replace.currency_pair = ent::CurrencyPair("BTC", "USDT");
    const auto replaced = run(client->replace_order(replace));
    ASSERT_FALSE(replaced.has_value());
    EXPECT_EQ(replaced.error().to_string(), "ZoomexLinear does not support replace_order");
    const auto all = run(client->cancel_all_orders(order::CancelAllOrdersRequest{ent::CurrencyPair("BTC", "USDT"), {}}));
    ASSERT_FALSE(all.has_value());
    EXPECT_EQ(all.error().to_string(), "ZoomexLinear does not support cancel_all_orders");
    EXPECT_FALSE(run(client->get_order_book_snapshot(ent::CurrencyPair("BTC", "USDT"), std::nullopt)).has_value());
    EXPECT_TRUE(requests().empty()) << boost::json::serialize(requests());
}

// The venue's code and message reach the caller; a plain-text error page is
// reported by its status and text, not as unreadable JSON; "Too many
// visits!" waits until the reset the header names.
TEST_F(ZoomexClientTest, ErrorReplies) {
    auto client = linear();
    ASSERT_TRUE(client);
    const auto request = order_of({"BTC", "USDT"}, order::OrderType::limit(), 0.002, 25000);
    script(path("/order/create"), {{"retCode", 110007}, {"retMsg", "Available balance is insufficient"}});
    auto refused = run(client->place_order(request));
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().to_string().find("Available balance is insufficient"), std::string::npos);
    EXPECT_NE(refused.error().to_string().find("110007"), std::string::npos);

    script(path("/order/create"), {{"status", 404}, {"raw", "404 page not found"}});
    auto missing = run(client->place_order(request));
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().to_string().find("HTTP 404: 404 page not found"), std::string::npos)
        << missing.error().to_string();
    EXPECT_EQ(missing.error().to_string().find("parse"), std::string::npos) << missing.error().to_string();
}

TEST_F(ZoomexClientTest, DemoIsRefusedBeforeSending) {
    auto config = config_for(cache, ent::Environment::Demo);
    const auto made = run(LinearClient::create(std::move(config)));
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().to_string(), "not implemented: Demo environment is not supported on Zoomex");
    EXPECT_TRUE(requests().empty());
}

// Neither the secret nor a signature shows in what a client tells of itself.
TEST_F(ZoomexClientTest, NoSecretInTheDebugText) {
    auto client = inverse();
    ASSERT_TRUE(client);
    ASSERT_TRUE(run(client->get_account_balance(std::nullopt, std::nullopt)).has_value());
    const std::string text = client->debug_string();
    EXPECT_EQ(text.find(kSecret), std::string::npos) << text;
    const auto sign = header_of(last_to("/account/wallet-balance"), "X-BAPI-SIGN");
    ASSERT_EQ(sign.size(), 64u);
    EXPECT_EQ(text.find(sign), std::string::npos) << text;
    EXPECT_EQ(client->client_id(), "zoomex-inverse_contract");
}

} // namespace
