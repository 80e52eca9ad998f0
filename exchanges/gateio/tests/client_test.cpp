#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <boost/json/parse.hpp>

#include "gateio/spot/rest/client.hpp"
#include "gateio/spotmargin/rest/client.hpp"
#include "gateio/tests/fake_gateio_support.hpp"

// What the Gate.io spot-family clients put on the wire and read back, beyond
// the battery: the request table, the cache entry of each market, the "t-"
// client order ids and the signature of every method.

namespace {

using namespace gateio_test;
using SpotClient = vx_exchanges::gateio::spot::rest::client::Client;
using MarginClient = vx_exchanges::gateio::spotmargin::rest::client::Client;
namespace order = ent::order;

class GateIoSpotClientTest : public GateIoClientTest {
protected:
    static order::OrderRequest limit_buy(double quantity, double price) {
        order::OrderRequest request;
        request.currency_pair = {"BTC", "USDT"};
        request.order_type = order::OrderType::limit();
        request.quantity = quantity;
        request.price = price;
        return request;
    }
};

// Spot and spot margin share a host but not a cache entry: each keeps its
// own records, stamped with its own market.
TEST_F(GateIoSpotClientTest, EachMarketHasItsOwnCacheEntry) {
    auto spot = build<SpotClient>();
    auto margin = build<MarginClient>();
    ASSERT_TRUE(spot && margin);
    EXPECT_EQ(sent_to("/api/v4/spot/currency_pairs").size(), 2u);
    EXPECT_EQ(cache->entry_count(), 2u);
    auto spot_info = run(spot->unified_symbol_info(ent::CurrencyPair("BTC", "USDT"), std::nullopt));
    auto margin_info = run(margin->unified_symbol_info(ent::CurrencyPair("BTC", "USDT"), std::nullopt));
    ASSERT_TRUE(spot_info && margin_info);
    EXPECT_EQ(spot_info->at("BTC_USDT").exchange, ent::Exchange::GateIoSpot);
    EXPECT_EQ(margin_info->at("BTC_USDT").exchange, ent::Exchange::GateIoSpotMargin);
    // A second spot client reads the spot entry and asks nothing.
    fake_gateio().command({{"cmd", "clear_requests"}});
    ASSERT_TRUE(build<SpotClient>());
    EXPECT_TRUE(fake_gateio().requests().empty());
}

TEST_F(GateIoSpotClientTest, SymbolInfoOfEveryPair) {
    auto client = build<SpotClient>();
    ASSERT_TRUE(client);
    auto all = run(client->unified_symbol_info(std::nullopt, std::nullopt));
    ASSERT_TRUE(all.has_value());
    const auto& btc = all->at("BTC_USDT");
    EXPECT_DOUBLE_EQ(btc.tick_size, 0.1);
    EXPECT_EQ(btc.quantity_precision, 4);
    EXPECT_DOUBLE_EQ(btc.min_qty, 0.0001);
    EXPECT_DOUBLE_EQ(btc.min_amount, 3);
    // DOGE_USDT states no min_base_amount.
    EXPECT_DOUBLE_EQ(all->at("DOGE_USDT").min_qty, 0.0);
    auto missing = run(client->unified_symbol_info(ent::CurrencyPair("ETH", "BTC"), std::nullopt));
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(vx_core::domain::exchanges::rest_caller::debug_string(missing.error()).find(
                  "Unable to find symbol info for ETH_BTC"),
              std::string::npos);
}

// The client order id keeps Gate.io's "t-" prefix through placing, listing
// and cancelling by it.
TEST_F(GateIoSpotClientTest, ClientOrderIdsKeepTheirPrefix) {
    auto client = build<SpotClient>();
    ASSERT_TRUE(client);
    auto request = limit_buy(0.01, 25000);
    request.client_order_id = order::ClientOrderId("t-abcd1234-1700000000000-XyZ");
    auto created = run(client->unified_create_order(request));
    ASSERT_TRUE(created.has_value()) << created.error();
    EXPECT_EQ(created->client_order_id.value, "t-abcd1234-1700000000000-XyZ");
    auto open = run(client->unified_get_open_orders(ent::CurrencyPair("BTC", "USDT"), std::nullopt));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 1u);
    EXPECT_EQ(open->front().client_order_id.value, "t-abcd1234-1700000000000-XyZ");
    order::CancelOrderRequest cancel;
    cancel.order_id = order::ClientOrderId("t-abcd1234-1700000000000-XyZ");
    cancel.currency_pair = ent::CurrencyPair("BTC", "USDT");
    auto cancelled = run(client->unified_cancel_order(cancel));
    ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
    EXPECT_EQ(cancelled->client_order_id.value, "t-abcd1234-1700000000000-XyZ");
    EXPECT_EQ(cancelled->exchange_order_id, created->exchange_order_id);
    const auto cancels = sent_to("/api/v4/spot/orders/t-abcd1234-1700000000000-XyZ");
    ASSERT_EQ(cancels.size(), 1u);
}

// One order's state after the order stream was down, on both markets:
// Gate.io answers a text only while the order rests, so an ended order asked
// by its text is found among the pair's finished orders.
TEST_F(GateIoSpotClientTest, OneOrderIsAskedAsTheOrderStreamWouldTellIt) {
    auto spot = build<SpotClient>();
    auto margin = build<MarginClient>();
    ASSERT_TRUE(spot && margin);
    {
        SCOPED_TRACE("spot");
        expect_order_states(*spot, limit_buy(0.01, 25000), {"BTC", "USDT"}, 0.01);
    }
    // The asked pair and account travel with each question.
    const auto asked = sent_to("/api/v4/spot/orders/t-state-1");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front().as_object().at("query").as_string(), "account=unified&currency_pair=BTC_USDT");
    fake_gateio().reset();
    route_gateio();
    SCOPED_TRACE("spot margin");
    auto sell = limit_buy(0.02, 35000);
    sell.side = order::OrderSide::Sell;
    expect_order_states(*margin, sell, {"BTC", "USDT"}, 0.02);
}

// Gate.io takes a spot buy's fee from the coins bought ("fee" and
// "fee_currency", cumulative for the order) unless the account pays its fees
// in GT or points; a sell pays in the quote coin. The order's state carries
// what was taken from the coins bought as base_fee, on spot and spot margin.
TEST_F(GateIoSpotClientTest, ABuysFeeInTheBaseCoinIsCarried) {
    auto spot = build<SpotClient>();
    auto margin = build<MarginClient>();
    ASSERT_TRUE(spot && margin);
    const struct {
        const char* name;
        const char* deduction; // "" for none
        order::OrderSide side;
        bool on_margin;
        std::optional<double> base_fee;
    } cases[] = {
        {"buy", "", order::OrderSide::Buy, false, 0.01 * 0.002},
        {"margin buy", "", order::OrderSide::Buy, true, 0.01 * 0.002},
        {"buy paying in GT", "gt", order::OrderSide::Buy, false, 0.0},
        {"buy paying in points", "point", order::OrderSide::Buy, false, 0.0},
        {"sell", "", order::OrderSide::Sell, false, std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "t-fee-" + std::to_string(++n);
        boost::json::value by = *c.deduction == '\0' ? boost::json::value(nullptr) : boost::json::value(c.deduction);
        fake_gateio().command({{"cmd", "set_fee_deduction"}, {"key", std::string(kKey)}, {"by", by}});
        auto request = limit_buy(0.01, 25000);
        request.side = c.side;
        request.client_order_id = order::ClientOrderId(text);
        const vx_core::domain::exchanges::rest_caller::OrderStateQuery& query =
            c.on_margin ? static_cast<const vx_core::domain::exchanges::rest_caller::OrderStateQuery&>(*margin)
                        : static_cast<const vx_core::domain::exchanges::rest_caller::OrderStateQuery&>(*spot);
        auto placed = c.on_margin ? run(margin->unified_create_order(request)) : run(spot->unified_create_order(request));
        ASSERT_TRUE(placed.has_value()) << vx_core::domain::exchanges::rest_caller::debug_string(placed.error());
        auto resting = run(query.unified_order_state({"BTC", "USDT"}, order::ClientOrderId(text)));
        ASSERT_TRUE(resting.has_value() && resting->has_value());
        // Nothing is charged before a fill.
        EXPECT_EQ((*resting)->base_fee, c.side == order::OrderSide::Buy ? std::optional<double>(0.0) : std::nullopt);
        fake_gateio().command({{"cmd", "fill_order"}, {"text", text}});
        auto filled = run(query.unified_order_state({"BTC", "USDT"}, order::ClientOrderId(text)));
        ASSERT_TRUE(filled.has_value() && filled->has_value());
        EXPECT_EQ((*filled)->status, order::OrderStatus::Filled);
        EXPECT_DOUBLE_EQ((*filled)->filled_size, 0.01); // what the venue filled, fee or not
        ASSERT_EQ((*filled)->base_fee.has_value(), c.base_fee.has_value());
        if (c.base_fee) {
            EXPECT_NEAR(*(*filled)->base_fee, *c.base_fee, 1e-15);
        }
    }
}

// Gate.io's documented order (a filled buy of 0.001 BTC, its fee
// 0.00000022 BTC) as the reply of the one-order route.
// https://www.gate.io/docs/developers/apiv4/en/#get-a-single-order
TEST_F(GateIoSpotClientTest, TheDocumentedBuysFeeIsTakenFromTheCoinsBought) {
    auto spot = build<SpotClient>();
    ASSERT_TRUE(spot);
    const std::string documented = R"({"id": "1852454420", "text": "t-abc123", "amend_text": "-",
        "create_time": "1710488334", "update_time": "1710488334", "create_time_ms": 1710488334073,
        "update_time_ms": 1710488334074, "status": "closed", "currency_pair": "BTC_USDT", "type": "limit",
        "account": "unified", "side": "buy", "amount": "0.001", "price": "65000", "time_in_force": "gtc",
        "iceberg": "0", "left": "0", "filled_amount": "0.001", "fill_price": "63.4693", "filled_total": "63.4693",
        "avg_deal_price": "63469.3", "fee": "0.00000022", "fee_currency": "BTC", "point_fee": "0", "gt_fee": "0",
        "gt_maker_fee": "0", "gt_taker_fee": "0", "gt_discount": false, "rebated_fee": "0",
        "rebated_fee_currency": "USDT", "finish_as": "filled"})";
    fake_gateio().command({{"cmd", "script"},
                           {"path", "/api/v4/spot/orders/1852454420"},
                           {"fault", boost::json::object{{"raw", documented}}}});
    const vx_core::domain::exchanges::rest_caller::OrderStateQuery& query = *spot;
    auto state = run(query.unified_order_state({"BTC", "USDT"}, order::ExchangeOrderId("1852454420")));
    ASSERT_TRUE(state.has_value() && state->has_value());
    EXPECT_EQ((*state)->status, order::OrderStatus::Filled);
    EXPECT_DOUBLE_EQ((*state)->filled_size, 0.001);
    EXPECT_DOUBLE_EQ((*state)->price, 63469.3); // filled_total / filled_amount
    EXPECT_EQ((*state)->base_fee, 0.00000022);
}

TEST_F(GateIoSpotClientTest, RequestsOnTheWire) {
    auto margin = build<MarginClient>();
    ASSERT_TRUE(margin);
    fake_gateio().command({{"cmd", "clear_requests"}});

    auto request = limit_buy(0.123456, 30000.5);
    request.extra_params = order::ExtraParams{{"iceberg", "0.01"}, {"auto_repay", "false"}, {"leverage", "3"}};
    auto created = run(margin->unified_create_order(request));
    ASSERT_TRUE(created.has_value()) << created.error();
    const auto id = created->exchange_order_id.value;
    EXPECT_EQ(created->orig.as_object().at("order_type"), "Limit");
    EXPECT_EQ(created->orig.as_object().at("amount"), "0.1234");

    order::ReplaceOrderRequest amend;
    amend.order_id = created->exchange_order_id;
    amend.currency_pair = request.currency_pair;
    amend.price = 30001;
    ASSERT_TRUE(run(margin->unified_replace_order(amend)).has_value());

    ASSERT_TRUE(run(margin->unified_get_open_orders(request.currency_pair,
                                                    order::ExtraParams{{"limit", "50"}, {"status", "finished"}}))
                    .has_value());
    ASSERT_TRUE(run(margin->unified_order_book_snapshot(request.currency_pair, order::ExtraParams{{"limit", "5"}}))
                    .has_value());
    order::CancelAllOrdersRequest all;
    all.currency_pair = request.currency_pair;
    all.extra_params = order::ExtraParams{{"side", "buy"}, {"limit", "5"}};
    ASSERT_TRUE(run(margin->unified_cancel_all_orders(all)).has_value());
    auto balances = run(margin->unified_get_wallet_balance(std::vector<std::string>{"BTC"}, std::nullopt));
    ASSERT_TRUE(balances.has_value()) << balances.error();
    EXPECT_EQ(balances->size(), 2u);

    const std::vector<ExpectedRequest> rows{
        {"POST", "/api/v4/spot/orders", {},
         boost::json::parse(R"({"account":"unified","amount":"0.1234","auto_borrow":true,"auto_repay":true,
             "currency_pair":"BTC_USDT","iceberg":"0.01","price":"30000.5","side":"buy","time_in_force":"gtc",
             "type":"limit"})")},
        {"PATCH", "/api/v4/spot/orders/" + id, {{"account", "unified"}, {"currency_pair", "BTC_USDT"}},
         boost::json::parse(R"({"price":"30001"})")},
        {"GET", "/api/v4/spot/orders",
         {{"account", "unified"}, {"currency_pair", "BTC_USDT"}, {"limit", "50"}, {"status", "open"}},
         std::nullopt},
        {"GET", "/api/v4/spot/order_book", {{"currency_pair", "BTC_USDT"}, {"limit", "100"}, {"with_id", "true"}},
         std::nullopt},
        {"DELETE", "/api/v4/spot/orders",
         {{"account", "unified"}, {"currency_pair", "BTC_USDT"}, {"side", "buy"}}, std::nullopt},
        {"GET", "/api/v4/unified/accounts", {}, std::nullopt},
    };
    const auto recorded = fake_gateio().requests();
    ASSERT_EQ(recorded.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].method + " " + rows[i].path);
        EXPECT_TRUE(vx_exchanges::kit::testing::matches(recorded[i], rows[i]));
        // Query and body alike are covered by the signature the fake checked.
        EXPECT_EQ(recorded[i].as_object().at("signature_ok"), true);
    }
}

// The spot client trades the account that holds the coins: in Gate.io's
// unified modes the unified account, in classic mode (whose unified
// balances Gate.io documents as not valid) the spot account, Gate.io's
// default. The mode is asked once, whatever is asked after it; spot margin,
// which borrows, names the unified account and never asks.
TEST_F(GateIoSpotClientTest, TheAccountsModeChoosesTheSpotAccount) {
    const struct {
        const char* mode;
        const char* account;
        const char* balances;
        std::size_t coins;
    } cases[] = {{"classic", "spot", "/api/v4/spot/accounts", 2},
                 {"multi_currency", "unified", "/api/v4/unified/accounts", 2},
                 {"single_currency", "unified", "/api/v4/unified/accounts", 2},
                 {"portfolio", "unified", "/api/v4/unified/accounts", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        fake_gateio().reset();
        route_gateio();
        fake_gateio().command({{"cmd", "set_unified_mode"}, {"key", std::string(kKey)}, {"mode", c.mode}});
        auto spot = build<SpotClient>();
        ASSERT_TRUE(spot);
        fake_gateio().command({{"cmd", "clear_requests"}});

        auto balances = run(spot->unified_get_wallet_balance(std::nullopt, std::nullopt));
        ASSERT_TRUE(balances.has_value()) << balances.error();
        ASSERT_EQ(balances->size(), c.coins);
        for (const auto& coin : *balances) {
            if (coin.coin == "BTC") {
                EXPECT_DOUBLE_EQ(coin.wallet_balance, 0.6); // 0.5 free, 0.1 held
                EXPECT_DOUBLE_EQ(coin.available_balance, 0.5);
            }
        }
        auto request = limit_buy(0.01, 25000);
        request.client_order_id = order::ClientOrderId("t-mode-1");
        auto created = run(spot->unified_create_order(request));
        ASSERT_TRUE(created.has_value()) << created.error();
        ASSERT_TRUE(run(spot->unified_get_open_orders(request.currency_pair, std::nullopt)).has_value());
        order::CancelOrderRequest cancel;
        cancel.order_id = created->exchange_order_id;
        cancel.currency_pair = request.currency_pair;
        ASSERT_TRUE(run(spot->unified_cancel_order(cancel)).has_value());

        EXPECT_EQ(sent_to("/api/v4/unified/unified_mode").size(), 1u);
        EXPECT_EQ(sent_to(c.balances).size(), 1u);
        const auto placed = sent_to("/api/v4/spot/orders");
        ASSERT_EQ(placed.size(), 2u); // the order and the open orders
        EXPECT_EQ(vx_exchanges::kit::testing::body_of(placed[0]).at("account"), c.account);
        EXPECT_NE(placed[1].as_object().at("query").as_string().find(std::string("account=") + c.account),
                  std::string::npos);
        const auto cancels = sent_to("/api/v4/spot/orders/" + created->exchange_order_id.value);
        ASSERT_EQ(cancels.size(), 1u);
        EXPECT_NE(cancels[0].as_object().at("query").as_string().find(std::string("account=") + c.account),
                  std::string::npos);
    }
    // Spot margin in a classic account: the unified account, no mode asked.
    auto margin = build<MarginClient>();
    ASSERT_TRUE(margin);
    fake_gateio().command({{"cmd", "set_unified_mode"}, {"key", std::string(kKey)}, {"mode", "classic"}});
    fake_gateio().command({{"cmd", "clear_requests"}});
    ASSERT_TRUE(run(margin->unified_get_wallet_balance(std::nullopt, std::nullopt)).has_value());
    EXPECT_TRUE(sent_to("/api/v4/unified/unified_mode").empty());
    EXPECT_EQ(sent_to("/api/v4/unified/accounts").size(), 1u);
}

// A market buy spends quantity x price of the quote coin, immediate or
// cancel unless fill or kill is asked (Gate.io takes no other for market
// orders); what it bought comes back in the base coin, at the price it
// traded at (the fake's book middle, 30000), whatever quote it could not
// spend on whole steps of BTC. A market sell sells the base.
TEST_F(GateIoSpotClientTest, MarketOrdersAreSentAndReadAsGateIoDocumentsThem) {
    auto spot = build<SpotClient>();
    ASSERT_TRUE(spot);
    const struct {
        const char* name;
        order::OrderSide side;
        double quantity;
        double price;
        order::TimeInForce tif;
        const char* amount;
        const char* sent_tif;
        double bought;
    } cases[] = {
        {"buy", order::OrderSide::Buy, 0.01, 30000, order::TimeInForce::GTC, "300", "ioc", 0.01},
        {"buy at a stale price", order::OrderSide::Buy, 0.0101, 29999.9, order::TimeInForce::IOC, "302.99899", "ioc",
         0.01},
        {"fill or kill", order::OrderSide::Buy, 0.02, 30000, order::TimeInForce::FOK, "600", "fok", 0.02},
        {"sell", order::OrderSide::Sell, 0.05, 30000, order::TimeInForce::GTC, "0.05", "ioc", 0.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_gateio().command({{"cmd", "clear_requests"}});
        auto request = limit_buy(c.quantity, c.price);
        request.order_type = order::OrderType::market();
        request.side = c.side;
        request.time_in_force = c.tif;
        auto created = run(spot->unified_create_order(request));
        ASSERT_TRUE(created.has_value()) << created.error();
        const auto posts = sent_to("/api/v4/spot/orders");
        ASSERT_EQ(posts.size(), 1u);
        const ExpectedRequest row{
            "POST", "/api/v4/spot/orders", {},
            boost::json::object{{"account", "unified"}, {"amount", c.amount}, {"currency_pair", "BTC_USDT"},
                                {"side", c.side == order::OrderSide::Buy ? "buy" : "sell"},
                                {"time_in_force", c.sent_tif}, {"type", "market"}}};
        EXPECT_TRUE(vx_exchanges::kit::testing::matches(posts.front(), row));
        // The order as a live run reads it after its stream was down.
        const vx_core::domain::exchanges::rest_caller::OrderStateQuery& query = *spot;
        auto state = run(query.unified_order_state({"BTC", "USDT"}, created->exchange_order_id));
        ASSERT_TRUE(state.has_value() && state->has_value());
        EXPECT_EQ((*state)->status, order::OrderStatus::Filled);
        EXPECT_DOUBLE_EQ((*state)->filled_size, c.bought);
        EXPECT_DOUBLE_EQ((*state)->size, c.bought);
        EXPECT_DOUBLE_EQ((*state)->price, 30000.0);
    }
    // A market buy without a price cannot say what it spends.
    fake_gateio().command({{"cmd", "clear_requests"}});
    auto unpriced = limit_buy(0.01, 0);
    unpriced.order_type = order::OrderType::market();
    auto refused = run(spot->unified_create_order(unpriced));
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(vx_core::domain::exchanges::rest_caller::debug_string(refused.error()).find("The price is invalid: 0"),
              std::string::npos)
        << vx_core::domain::exchanges::rest_caller::debug_string(refused.error());
    EXPECT_TRUE(fake_gateio().requests().empty());
    // More than the account holds is Gate.io's refusal (10000 USDT).
    auto too_much = limit_buy(0.5, 30000);
    too_much.order_type = order::OrderType::market();
    auto poor = run(spot->unified_create_order(too_much));
    ASSERT_FALSE(poor.has_value());
    EXPECT_NE(vx_core::domain::exchanges::rest_caller::debug_string(poor.error()).find("BALANCE_NOT_ENOUGH"),
              std::string::npos);
}

TEST_F(GateIoSpotClientTest, ChecksBeforeSendingAndUnreadableReplies) {
    auto spot = build<SpotClient>();
    ASSERT_TRUE(spot);
    fake_gateio().command({{"cmd", "clear_requests"}});
    auto unknown = limit_buy(1, 1);
    unknown.currency_pair = {"btc", "usdt"};
    EXPECT_FALSE(run(spot->unified_create_order(unknown)).has_value());
    EXPECT_FALSE(run(spot->unified_get_open_orders(std::nullopt, std::nullopt)).has_value());
    order::CancelOrderRequest no_pair;
    no_pair.order_id = order::ExchangeOrderId("1");
    auto refused = run(spot->unified_cancel_order(no_pair));
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(vx_core::domain::exchanges::rest_caller::debug_string(refused.error()).find("Symbol is required!"),
              std::string::npos);
    EXPECT_FALSE(run(spot->unified_get_open_positions(std::nullopt, std::nullopt)).has_value());
    EXPECT_TRUE(fake_gateio().requests().empty());

    fake_gateio().command(
        {{"cmd", "script"}, {"path", "/api/v4/spot/orders"}, {"fault", {{"raw", R"({"id":"1"})"}}}, {"times", 1}});
    auto unreadable = run(spot->unified_create_order(limit_buy(0.01, 25000)));
    ASSERT_FALSE(unreadable.has_value());
    ASSERT_NE(unreadable.error().exchange_error(), nullptr);
    EXPECT_EQ(unreadable.error().exchange_error()->kind(),
              vx_core::domain::exchanges::common::ExchangeErrorKind::ParsingError);
}

} // namespace
