#include <gtest/gtest.h>

#include <cstdlib>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "vx_core/log/capture.hpp"
#include "zoomex/tests/fake_zoomex_support.hpp"

// What the Zoomex clients put on the wire and read back, beyond the battery:
// the request table of both markets, the inverse market against the fake,
// the refusals, "Too many visits!", the cache entry and the secrets.

namespace {

using namespace zoomex_test;
using vx_exchanges::kit::testing::ExpectedRequest;
using vx_exchanges::kit::testing::matches;
namespace order = ent::order;
using Params = std::map<std::string, std::string>;

const std::vector<std::string> kSigning{"timestamp", "sign"};

// The signed query of the account besides the request's own parameters.
Params signed_query(Params own) {
    own.emplace("api_key", std::string(kKey));
    own.emplace("recv_window", "1500");
    return own;
}

// A signed POST: no query, and a body of the request's own members with
// the account's api_key and recv_window, the timestamp and the sign.
ExpectedRequest signed_post(std::string path, std::string_view own) {
    auto body = boost::json::parse(own);
    body.as_object()["api_key"] = kKey;
    body.as_object()["recv_window"] = 1500;
    return {"POST", std::move(path), {}, std::move(body), {}, kSigning};
}

// What every signed POST carries besides its members: the JSON content type,
// a numeric timestamp, a signature of 64 lower-case hex digits that the fake
// accepted over every member.
void expect_signed_body(const boost::json::value& recorded) {
    EXPECT_EQ(recorded.as_object().at("signature_ok"), true) << recorded;
    EXPECT_EQ(vx_exchanges::kit::testing::header_of(recorded, "Content-Type"), "application/json");
    const auto body = vx_exchanges::kit::testing::body_of(recorded);
    ASSERT_TRUE(body.is_object()) << recorded;
    EXPECT_TRUE(body.as_object().at("timestamp").is_number()) << body;
    const auto& sign = body.as_object().at("sign").as_string();
    EXPECT_EQ(sign.size(), 64u);
    EXPECT_EQ(std::string_view(sign).find_first_not_of("0123456789abcdef"), std::string_view::npos) << sign;
}

order::OrderRequest order_of(ent::CurrencyPair pair, order::OrderType type, double quantity, double price) {
    order::OrderRequest request;
    request.currency_pair = std::move(pair);
    request.order_type = type;
    request.quantity = quantity;
    request.price = price;
    return request;
}

class ZoomexClientTest : public FakeZoomexTest {};

struct PlacementRow {
    std::string name;
    order::OrderRequest request;
    boost::json::value body;
};

// The linear placement: every parameter, the signing ones included, in one
// signed JSON body in the types of Zoomex's table (qty and price numbers,
// position_idx an integer, the flags booleans); nothing in the query.
TEST_F(ZoomexClientTest, LinearPlacementRequestTable) {
    const auto with = [](auto change) {
        auto request = order_of({"BTC", "USDT"}, order::OrderType::limit(), 0.5, 30000);
        change(request);
        return request;
    };
    const std::string plain = R"("close_on_trigger":false,"order_type":"Limit","position_idx":0,"price":30000,)"
                              R"("qty":0.5,"reduce_only":false,"side":"Buy","symbol":"BTCUSDT",)";
    const auto body = [&plain](std::string_view time_in_force) {
        return "{" + plain + R"("time_in_force":")" + std::string(time_in_force) + "\"}";
    };
    struct Row {
        std::string name;
        order::OrderRequest request;
        std::string body;
    };
    std::vector<Row> rows{
        {"a plain limit order", with([](auto&) {}), body("GoodTillCancel")},
        {"post-only wins over the time in force", with([](auto& r) {
             r.post_only = true;
             r.time_in_force = order::TimeInForce::FOK;
         }),
         body("PostOnly")},
        {"IOC in Zoomex's word", with([](auto& r) { r.time_in_force = order::TimeInForce::IOC; }),
         body("ImmediateOrCancel")},
        {"a post-only time in force without the flag",
         with([](auto& r) { r.time_in_force = order::TimeInForce::PostOnly; }), body("PostOnly")},
        {"hedge-mode reduce-only sell on index 1, client id and extras", with([](auto& r) {
             r.side = order::OrderSide::Sell;
             r.hedge_mode = true;
             r.reduce_only = true;
             r.client_order_id = order::ClientOrderId("mine-1");
             r.extra_params = order::ExtraParams{{"take_profit", "35000.5"}, {"stop_loss", "25000"},
                                                 {"sl_trigger_by", "MarkPrice"}, {"position_idx", "2"},
                                                 {"reduce_only", "false"}};
         }),
         R"({"close_on_trigger":false,"order_link_id":"mine-1","order_type":"Limit",)"
         R"("position_idx":1,"price":30000,"qty":0.5,"reduce_only":true,"side":"Sell",)"
         R"("sl_trigger_by":"MarkPrice","stop_loss":25000,"symbol":"BTCUSDT","take_profit":35000.5,)"
         R"("time_in_force":"GoodTillCancel"})"},
        {"hedge-mode buy on index 1", with([](auto& r) { r.hedge_mode = true; }),
         R"({"close_on_trigger":false,"order_type":"Limit","position_idx":1,"price":30000,"qty":0.5,)"
         R"("reduce_only":false,"side":"Buy","symbol":"BTCUSDT","time_in_force":"GoodTillCancel"})"},
        {"a market order: IOC and no price, a whole quantity as an integer", with([](auto& r) {
             r.order_type = order::OrderType::market();
             r.quantity = 2;
         }),
         R"({"close_on_trigger":false,"order_type":"Market","position_idx":0,"qty":2,)"
         R"("reduce_only":false,"side":"Buy","symbol":"BTCUSDT","time_in_force":"ImmediateOrCancel"})"},
    };
    auto client = linear();
    ASSERT_TRUE(client);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        clear_requests();
        auto placed = run(client->unified_create_order(row.request));
        ASSERT_TRUE(placed.has_value()) << placed.error();
        const auto sent = sent_to("/private/v1/order/create/usdt");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(matches(sent[0], signed_post("/private/v1/order/create/usdt", row.body)));
        EXPECT_EQ(sent[0].as_object().at("query").as_string(), "");
        expect_signed_body(sent[0]);
        EXPECT_EQ(vx_exchanges::kit::testing::header_of(sent[0], "X-BAPI-SIGN-TYPE"), "2");
    }
}

// A take-profit or stop-loss that is not a number is refused before sending.
TEST_F(ZoomexClientTest, LinearPlacementRefusesTextForNumbers) {
    auto client = linear();
    ASSERT_TRUE(client);
    clear_requests();
    auto request = order_of({"BTC", "USDT"}, order::OrderType::limit(), 0.5, 30000);
    request.extra_params = order::ExtraParams{{"stop_loss", "25k"}};
    auto refused = run(client->place_order(request));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "stop_loss must be a number, got \"25k\"");
    EXPECT_TRUE(requests().empty());
}

// The whole answer stays as orig: amounts as plain text, the user id as
// digits, the position index a number.
TEST_F(ZoomexClientTest, LinearPlacementKeepsTheRecord) {
    auto client = linear();
    ASSERT_TRUE(client);
    auto request = order_of({"BTC", "USDT"}, order::OrderType::limit(), 0.5, 30000);
    request.client_order_id = order::ClientOrderId("mine-2");
    auto placed = run(client->place_order(request));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_EQ(placed->client_order_id.value, "mine-2");
    EXPECT_EQ(placed->symbol, "BTCUSDT");
    EXPECT_EQ(placed->is_reduce_only, false);
    auto response = run(client->unified_create_order(request));
    ASSERT_TRUE(response.has_value()) << response.error();
    const auto& orig = response->orig.as_object();
    EXPECT_EQ(orig.at("price"), "30000");
    EXPECT_EQ(orig.at("user_id"), "160861");
    EXPECT_EQ(orig.at("position_idx"), 0);
    EXPECT_EQ(orig.at("reduce_only"), false);
    EXPECT_EQ(orig.at("cumulative_executed_quantity"), "0");
}

// Refused before sending: an unlisted pair, a quantity outside the bounds.
TEST_F(ZoomexClientTest, LinearPlacementRefusals) {
    auto client = linear();
    ASSERT_TRUE(client);
    clear_requests();
    auto unlisted = run(client->place_order(order_of({"DOGE", "USDT"}, order::OrderType::limit(), 1, 1)));
    ASSERT_FALSE(unlisted.has_value());
    EXPECT_EQ(unlisted.error().message(),
              "This currency pair is invalid: CurrencyPair { base: \"DOGE\", quote: \"USDT\" }");
    auto small = run(client->place_order(order_of({"BTC", "USDT"}, order::OrderType::limit(), 0.0005, 1)));
    ASSERT_FALSE(small.has_value());
    EXPECT_EQ(small.error().message(), "The quantity is invalid: 0.0005, quantity must be within: 0.001, and: 100.0");
    EXPECT_TRUE(requests().empty());
}

TEST_F(ZoomexClientTest, InversePlacementSendsTheRequestAsItIs) {
    auto client = inverse();
    ASSERT_TRUE(client);
    auto request = order_of({"BTC", "USD"}, order::OrderType::market(), 2, 0);
    request.client_order_id = order::ClientOrderId("not-sent");
    request.reduce_only = true;
    request.extra_params = order::ExtraParams{{"close_on_trigger", "true"}, {"position_idx", "0"}, {"foo", "x"},
                                              {"reduce_only", "true"}, {"take_profit", "21000.5"}};
    auto placed = run(client->unified_create_order(request));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_EQ(placed->exchange, ent::Exchange::ZoomexInverse);
    const auto sent = sent_to("/private/v1/order/create/inverse");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(matches(sent[0], signed_post("/private/v1/order/create/inverse",
                                             R"({"close_on_trigger":false,"order_type":"Market","position_idx":0,)"
                                             R"("price":0,"qty":2,"reduce_only":true,"side":"Buy",)"
                                             R"("symbol":"BTCUSD","take_profit":21000.5,)"
                                             R"("time_in_force":"GoodTillCancel"})")));
    EXPECT_EQ(sent[0].as_object().at("query").as_string(), "");
    expect_signed_body(sent[0]);
}

// Refused before sending: inverse quantities are whole contracts, and the
// extra parameters must have the form of their JSON type.
TEST_F(ZoomexClientTest, InversePlacementRefusals) {
    auto client = inverse();
    ASSERT_TRUE(client);
    clear_requests();
    struct Case {
        std::string name;
        double quantity;
        order::ExtraParams extras;
        std::string text;
    };
    for (const Case& c : {Case{"a fraction of a contract", 1.5, {}, "qty must be a whole number of contracts, got 1.5"},
                          Case{"a flag in words", 10, {{"reduce_only", "yes"}},
                               "reduce_only must be true or false, got \"yes\""},
                          Case{"a position index in words", 10, {{"position_idx", "one"}},
                               "position_idx must be a number, got \"one\""}}) {
        SCOPED_TRACE(c.name);
        auto request = order_of({"BTC", "USD"}, order::OrderType::limit(), c.quantity, 20000);
        request.extra_params = c.extras;
        auto refused = run(client->place_order(request));
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message(), c.text);
    }
    EXPECT_TRUE(requests().empty());
}

// The inverse time in force in Zoomex's words, which its enumeration lists
// (no "GTC"): a resting order rests, an immediate one ends at once.
TEST_F(ZoomexClientTest, InverseTimeInForceInZoomexWords) {
    auto client = inverse();
    ASSERT_TRUE(client);
    struct Case {
        order::TimeInForce time_in_force;
        std::string sent;
        bool rests;
    };
    for (const Case& c : {Case{order::TimeInForce::GTC, "GoodTillCancel", true},
                          Case{order::TimeInForce::IOC, "ImmediateOrCancel", false},
                          Case{order::TimeInForce::FOK, "FillOrKill", false},
                          Case{order::TimeInForce::PostOnly, "PostOnly", true}}) {
        SCOPED_TRACE(c.sent);
        clear_requests();
        auto request = order_of({"BTC", "USD"}, order::OrderType::limit(), 10, 20000);
        request.time_in_force = c.time_in_force;
        auto placed = run(client->unified_create_order(request));
        ASSERT_TRUE(placed.has_value()) << placed.error();
        const auto sent = sent_to("/private/v1/order/create/inverse");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(vx_exchanges::kit::testing::body_of(sent[0]).as_object().at("time_in_force"), c.sent.c_str());
        auto state = run(client->order_state(ent::CurrencyPair("BTC", "USD"), placed->exchange_order_id));
        ASSERT_TRUE(state.has_value()) << state.error();
        ASSERT_TRUE(state->has_value());
        EXPECT_EQ((*state)->status, c.rests ? order::OrderStatus::Created : order::OrderStatus::Filled);
    }
}

// Place, list, cancel on the inverse market; the list has no reduce-only flag.
TEST_F(ZoomexClientTest, InverseRoundTrip) {
    auto client = inverse();
    ASSERT_TRUE(client);
    auto placed = run(client->unified_create_order(order_of({"BTC", "USD"}, order::OrderType::limit(), 100, 20000)));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    auto open = run(client->get_open_orders(ent::CurrencyPair("BTC", "USD"), std::nullopt));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 1u);
    EXPECT_EQ(open->front().exchange_order_id, placed->exchange_order_id);
    EXPECT_EQ(open->front().is_reduce_only, std::nullopt);
    EXPECT_EQ(open->front().orig.leaves_value, "0");
    order::CancelOrderRequest cancel;
    cancel.order_id = placed->exchange_order_id;
    cancel.currency_pair = ent::CurrencyPair("BTC", "USD");
    auto cancelled = run(client->unified_cancel_order(cancel));
    ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
    EXPECT_EQ(cancelled->exchange_order_id, placed->exchange_order_id);
    EXPECT_TRUE(cancelled->client_order_id.value.empty());
    EXPECT_EQ(boost::json::serialize(cancelled->orig), R"({"order_id":")" + placed->exchange_order_id.value + "\"}");
    const auto sent = sent_to("/private/v1/order/cancel/inverse");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(matches(sent[0], signed_post("/private/v1/order/cancel/inverse",
                                             R"({"symbol":"BTCUSD","order_id":")" + placed->exchange_order_id.value +
                                                 "\"}")));
    expect_signed_body(sent[0]);
}

// Cancellation by client id, open-order filters and the wallet on both markets.
TEST_F(ZoomexClientTest, QueryRequestTable) {
    auto lin = linear();
    auto inv = inverse();
    ASSERT_TRUE(lin && inv);
    clear_requests();
    order::CancelOrderRequest by_client;
    by_client.order_id = order::ClientOrderId("mine-9");
    by_client.currency_pair = ent::CurrencyPair("BTC", "USDT");
    EXPECT_FALSE(run(lin->cancel_order(by_client)).has_value()); // the fake knows no such order
    const order::ExtraParams filters{{"limit", "50"},         {"page", "2"}, {"order_status", "New"},
                                     {"symbol", "ETHUSDT"},   {"foo", "x"},  {"Limit", "9"}};
    ASSERT_TRUE(run(lin->get_open_orders(ent::CurrencyPair("BTC", "USDT"), filters)).has_value());
    ASSERT_TRUE(run(inv->get_open_orders(std::nullopt, std::nullopt)).has_value());
    auto balances = run(lin->unified_get_wallet_balance(std::vector<std::string>{"BTC"}, std::nullopt));
    ASSERT_TRUE(balances.has_value()) << balances.error();

    const std::vector<ExpectedRequest> expected{
        signed_post("/private/v1/order/cancel/usdt", R"({"symbol":"BTCUSDT","order_link_id":"mine-9"})"),
        {"GET", "/private/v1/order/list/usdt",
         signed_query({{"symbol", "BTCUSDT"}, {"limit", "50"}, {"page", "2"}, {"order_status", "New"}}), std::nullopt,
         kSigning},
        // Zoomex lists every status unless told which: open orders ask for the open ones.
        {"GET", "/private/v1/order/list/inverse", signed_query({{"order_status", "Created,New,PartiallyFilled"}}),
         std::nullopt, kSigning},
        {"GET", "/private/v1/asset/wallet/balance", signed_query({}), std::nullopt, kSigning},
    };
    const auto sent = requests();
    ASSERT_EQ(sent.size(), expected.size());
    expect_signed_body(sent[0]);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(matches(sent[i], expected[i])) << i;
        EXPECT_EQ(sent[i].as_object().at("signature_ok"), true) << i;
        if (i == 0)
            continue;
        // "sign" is the last pair of a GET, after the sorted others.
        const std::string query(sent[i].as_object().at("query").as_string());
        EXPECT_NE(query.rfind("&sign="), std::string::npos) << query;
        EXPECT_EQ(query.find('&', query.rfind("&sign=") + 1), std::string::npos) << query;
    }
    ASSERT_EQ(balances->size(), 2u); // every coin, whatever was asked for
    for (const auto& balance : *balances) {
        EXPECT_EQ(balance.exchange, ent::Exchange::ZoomexLinear);
        EXPECT_EQ(balance.initial_margin, std::nullopt);
        if (balance.coin == "USDT") {
            EXPECT_EQ(balance.wallet_balance, 10000);
            EXPECT_EQ(balance.available_balance, 9500);
        }
    }
}

// The id filters of the open-order list go under the names Zoomex reads.
TEST_F(ZoomexClientTest, OpenOrdersFilterByIdUnderZoomexNames) {
    auto lin = linear();
    ASSERT_TRUE(lin);
    auto first = order_of({"BTC", "USDT"}, order::OrderType::limit(), 0.01, 20000);
    first.client_order_id = order::ClientOrderId("filter-1");
    auto second = first;
    second.client_order_id = order::ClientOrderId("filter-2");
    auto placed = run(lin->unified_create_order(first));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    ASSERT_TRUE(run(lin->unified_create_order(second)).has_value());
    struct Case {
        std::string key;
        std::string value;
        std::string sent_as;
    };
    for (const Case& c : {Case{"orderLinkId", "filter-2", "order_link_id"},
                          Case{"orderId", placed->exchange_order_id.value, "order_id"}}) {
        SCOPED_TRACE(c.key);
        clear_requests();
        auto open = run(lin->get_open_orders(ent::CurrencyPair("BTC", "USDT"), order::ExtraParams{{c.key, c.value}}));
        ASSERT_TRUE(open.has_value()) << open.error();
        ASSERT_EQ(open->size(), 1u);
        EXPECT_EQ(c.key == "orderId" ? open->front().exchange_order_id.value : open->front().client_order_id.value,
                  c.value);
        EXPECT_TRUE(matches(sent_to("/private/v1/order/list/usdt").at(0),
                            {"GET", "/private/v1/order/list/usdt",
                             signed_query({{"symbol", "BTCUSDT"},
                                           {c.sent_as, c.value},
                                           {"order_status", "Created,New,PartiallyFilled"}}),
                             std::nullopt, kSigning}));
    }
}

// What Zoomex does not offer refuses at once with its text and sends nothing.
TEST_F(ZoomexClientTest, RefusalsSendNothing) {
    auto lin = linear();
    auto inv = inverse();
    ASSERT_TRUE(lin && inv);
    clear_requests();
    order::CancelOrderRequest no_pair;
    struct Case {
        std::string name;
        std::expected<void, vx_core::domain::exchanges::rest_caller::UnifiedRestClientError> result;
        std::string text;
    };
    const auto drop = [](auto result) {
        return result ? std::expected<void, vx_core::domain::exchanges::rest_caller::UnifiedRestClientError>()
                      : std::unexpected(result.error());
    };
    const std::string prefix = "An error occurred while calling the exchange's rest API: ";
    const std::vector<Case> cases{
        {"cancel without a pair", drop(run(lin->unified_cancel_order(no_pair))), prefix + "Symbol is required!"},
        {"inverse cancel without a pair", drop(run(inv->unified_cancel_order(no_pair))),
         prefix + "Symbol is required!"},
        {"replace", drop(run(inv->unified_replace_order({}))), prefix + "ZoomexInverse does not support replace_order"},
        {"cancel all", drop(run(lin->unified_cancel_all_orders({}))),
         prefix + "ZoomexLinear does not support cancel_all_orders"},
        {"positions", drop(run(lin->unified_get_open_positions(std::nullopt, std::nullopt))),
         prefix + "zoomex_linear API does not support get open positions yet!"},
        {"order book", drop(run(inv->unified_order_book_snapshot(ent::CurrencyPair("BTC", "USD"), std::nullopt))),
         prefix + "ZoomexInverse does not support get_order_book_snapshot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.result.has_value());
        EXPECT_EQ(vx_core::domain::exchanges::rest_caller::to_string(c.result.error()), c.text);
    }
    EXPECT_TRUE(requests().empty());
}

// The inverse market has no symbol conversion: the list is fetched and read,
// then refused with its text.
TEST_F(ZoomexClientTest, InverseSymbolInformationIsNotOfferedYet) {
    auto client = inverse();
    ASSERT_TRUE(client);
    auto info = run(client->unified_symbol_info(std::nullopt, std::nullopt));
    ASSERT_FALSE(info.has_value());
    EXPECT_EQ(vx_core::domain::exchanges::rest_caller::to_string(info.error()), "An error occurred while calling the exchange's rest API: not yet implemented");
    const auto sent = sent_to("/public/v1/symbols");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].as_object().at("query").as_string(), "");
}

// "Too many visits!" is a rate limit carrying the time to the venue's reset;
// any other refusal is Unknown with Zoomex's message and code.
TEST_F(ZoomexClientTest, TooManyVisitsIsARateLimit) {
    using vx_core::domain::exchanges::common::ExchangeErrorKind;
    auto client = linear();
    ASSERT_TRUE(client);
    script("/private/v1/asset/wallet/balance",
           {{"ret_code", 10006}, {"ret_msg", "Too many visits!"}, {"reset_in_ms", 2000}});
    auto limited = run(client->get_account_balance(std::nullopt, std::nullopt));
    ASSERT_FALSE(limited.has_value());
    const auto* error = limited.error().downcast<vx_core::domain::exchanges::common::ExchangeError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), ExchangeErrorKind::RateLimit);
    ASSERT_TRUE(error->error_type().retry_after.has_value());
    EXPECT_GT(*error->error_type().retry_after, std::chrono::milliseconds(1000));
    EXPECT_LE(*error->error_type().retry_after, std::chrono::milliseconds(2000));
    EXPECT_EQ(error->code(), 10006);
    EXPECT_EQ(error->message(), "Too many visits!");

    script("/private/v1/asset/wallet/balance", {{"ret_code", 10006}, {"ret_msg", "too many visits!"}});
    auto other = run(client->get_account_balance(std::nullopt, std::nullopt));
    ASSERT_FALSE(other.has_value());
    const auto* unknown = other.error().downcast<vx_core::domain::exchanges::common::ExchangeError>();
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->kind(), ExchangeErrorKind::Unknown);
    EXPECT_EQ(unknown->message(), "too many visits!");
    EXPECT_EQ(unknown->code(), 10006);
}

// A reply with code 0 that does not read is the one parsing error of every
// Zoomex operation; the symbol list is cached as a bare array.
TEST_F(ZoomexClientTest, UnreadableRepliesAndTheCacheEntry) {
    auto client = linear();
    ASSERT_TRUE(client);
    const auto stored = cache->get("openapi.zoomex.com_symbol_info").value();
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->starts_with(R"([{"name":"BTCUSDT","status":"Trading","base_currency":"BTC")")) << *stored;
    EXPECT_NE(stored->find(R"("tick_size":"0.5")"), std::string::npos);
    EXPECT_NE(stored->find(R"("quantity_step":0.001)"), std::string::npos);
    EXPECT_EQ(stored->find("qty_step"), std::string::npos);

    script("/private/v1/order/list/usdt", {{"status", 200}, {"raw", R"({"ret_code":0,"ret_msg":"OK","rate_limit_status":1,"rate_limit":100,"rate_limit_reset_ms":0,"result":null})"}});
    auto unreadable = run(client->get_open_orders(std::nullopt, std::nullopt));
    ASSERT_FALSE(unreadable.has_value());
    const auto* parsing = unreadable.error().downcast<vx_core::domain::exchanges::common::ExchangeError>();
    ASSERT_NE(parsing, nullptr);
    EXPECT_EQ(parsing->kind(), vx_core::domain::exchanges::common::ExchangeErrorKind::ParsingError);
    EXPECT_TRUE(parsing->message().starts_with("Unable to parse order: Error(")) << parsing->message();
    script("/private/v1/order/list/usdt", {{"status", 200}, {"raw", "<html>busy</html>"}});
    auto html = run(client->get_open_orders(std::nullopt, std::nullopt));
    ASSERT_FALSE(html.has_value());
    const auto* page = html.error().downcast<vx_core::domain::exchanges::common::ExchangeError>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->message().starts_with("Unable to parse response.content: ")) << page->message();
    EXPECT_TRUE(page->message().ends_with("\n<html>busy</html>")) << page->message();
}

// Construction: defaults, Demo refused, the second client reads the cache.
TEST_F(ZoomexClientTest, Construction) {
    auto first = linear();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->client_id(), "zoomex-linear_contract");
    EXPECT_EQ(first->recv_window(), 1500u);
    EXPECT_EQ(run(first->base_url()), "openapi.zoomex.com");
    clear_requests();
    auto second = linear();
    ASSERT_TRUE(second);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(second->unified_symbols(), first->unified_symbols());
    EXPECT_EQ(second->symbol_records(), first->symbol_records());

    auto demo = run(LinearClient::create(config_for(new_cache(), ent::Environment::Demo)));
    ASSERT_FALSE(demo.has_value());
    EXPECT_EQ(demo.error().message(), "not implemented: Demo environment is not supported on Zoomex");
    EXPECT_FALSE(InverseClient::make(ent::Environment::Demo, std::nullopt, std::nullopt, std::nullopt, std::nullopt)
                     .has_value());
    EXPECT_TRUE(requests().empty());

    auto inv = inverse();
    ASSERT_TRUE(inv);
    EXPECT_EQ(inv->client_id(), "zoomex-inverse_contract");
    EXPECT_EQ(inv->core().recv_window(), 1500u);
}

// Without a key and secret the inverse client takes the settings' values,
// whose defaults are placeholders; nothing of either reaches a text.
TEST_F(ZoomexClientTest, InversePlaceholderCredentialsComeFromSettings) {
    const auto key_setting = std::string(vx_exchanges::zoomex::inverse::rest::client::kApiKeySetting);
    const auto secret_setting = std::string(vx_exchanges::zoomex::inverse::rest::client::kApiSecretSetting);
    ::unsetenv(key_setting.c_str());
    ::unsetenv(secret_setting.c_str());
    auto defaults = InverseClient::make(ent::Environment::Mainnet, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(defaults.has_value());
    // The placeholder key holds spaces: it goes out encoded and the venue refuses it.
    auto refused = run((*defaults)->get_account_balance(std::nullopt, std::nullopt));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(requests().back().as_object().at("params").as_object().at("api_key"), "FUEPPKR CKA JJV");

    ::setenv(key_setting.c_str(), std::string(kKey).c_str(), 1);
    ::setenv(secret_setting.c_str(), std::string(kSecret).c_str(), 1);
    auto configured =
        InverseClient::make(ent::Environment::Mainnet, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    ::unsetenv(key_setting.c_str());
    ::unsetenv(secret_setting.c_str());
    ASSERT_TRUE(configured.has_value());
    auto balances = run((*configured)->get_account_balance(std::nullopt, std::nullopt));
    ASSERT_TRUE(balances.has_value()) << balances.error();
    EXPECT_EQ(requests().back().as_object().at("signature_ok"), true);
    EXPECT_EQ((*configured)->debug_string().find(kKey), std::string::npos);
    EXPECT_EQ((*defaults)->debug_string().find("KDQHOAI"), std::string::npos);
}

// The inverse market's session, failures included, shows no secret,
// signature, key or signed address.
TEST_F(ZoomexClientTest, InverseSessionShowsNoSecret) {
    vx_core::log::ScopedCapture capture(vx_core::log::LevelFilter::Trace);
    auto client = inverse();
    ASSERT_TRUE(client);
    std::vector<std::string> texts{client->debug_string()};
    ASSERT_TRUE(run(client->unified_create_order(order_of({"BTC", "USD"}, order::OrderType::limit(), 1, 20000))));
    script("/private/v1/order/create/inverse", {{"ret_code", 10004}, {"ret_msg", "error sign!"}});
    auto refused = run(client->unified_create_order(order_of({"BTC", "USD"}, order::OrderType::limit(), 1, 20000)));
    ASSERT_FALSE(refused.has_value());
    texts.push_back(vx_core::domain::exchanges::rest_caller::debug_string(refused.error()));
    for (const auto& record : capture.sink().records())
        texts.push_back(record.text);
    std::vector<std::string> secrets{std::string(kSecret), std::string(kKey)};
    // A POST signs its body, a GET its query.
    for (const auto& request : requests()) {
        const auto body = vx_exchanges::kit::testing::body_of(request);
        const auto& signed_part = body.is_object() ? body.as_object() : request.as_object().at("params").as_object();
        secrets.emplace_back(signed_part.at("sign").as_string());
    }
    ASSERT_GT(secrets.size(), 2u);
    for (const auto& secret : secrets)
        for (const auto& text : texts)
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

} // namespace
