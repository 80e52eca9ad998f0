#include <gtest/gtest.h>

#include <map>
#include <set>

#include <boost/json/parse.hpp>

#include "kit/testing/fake_support.hpp"
#include "kucoin/inverse/rest/client.hpp"
#include "kucoin/linear/rest/client.hpp"
#include "kucoin/tests/fake_kucoin_support.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/utils/time/date_time.hpp"

// What the KuCoin futures clients put on the wire and read back, beyond the
// battery: order bodies of every kind, the checks before sending, each
// market's own contracts, open orders in the unit they were placed in, the
// account overview per coin, funding rates and the sandbox hosts.

namespace {

using namespace kucoin_test;
using LinearClient = vx_exchanges::kucoin::linear::rest::client::Client;
using InverseClient = vx_exchanges::kucoin::inverse::rest::client::Client;
using vx_exchanges::kit::testing::body_of;
using vx_exchanges::kit::testing::matches;
namespace order = ent::order;
namespace futures = vx_exchanges::kucoin::futures::models;
using vx_core::domain::exchanges::rest_caller::to_string;

class KucoinFuturesClientTest : public KucoinVenueTest {
protected:
    FakeExchange& fake() override { return fake_futures(); }

    // With the leverage KuCoin's futures orders need.
    static order::OrderRequest limit_buy(ent::CurrencyPair pair, double quantity, double price) {
        auto request = KucoinVenueTest::limit_buy(std::move(pair), quantity, price);
        request.extra_params = order::ExtraParams{{"leverage", "5"}};
        return request;
    }
};

TEST_F(KucoinFuturesClientTest, LinearOrderBodies) {
    auto client = build<LinearClient>();
    ASSERT_TRUE(client);
    struct Case {
        const char* name;
        order::OrderRequest request;
        boost::json::value body;
    };
    auto stop = limit_buy({"BTC", "USDT"}, 0.003, 30000);
    stop.order_type = order::OrderType::stop_market(order::Direction::Down, 25000);
    stop.side = order::OrderSide::Sell;
    stop.reduce_only = true;
    auto stop_limit = limit_buy({"ETH", "USDT"}, 0.1, 2000.5);
    stop_limit.order_type = order::OrderType::stop_limit(order::Direction::Up, 2100);
    stop_limit.extra_params = order::ExtraParams{
        {"leverage", "3"}, {"stopPriceType", "TP"}, {"stopPrice", "2101"}, {"closeOrder", "false"}, {"Leverage", "9"}};
    auto post_only = limit_buy({"BTC", "USDT"}, 0.01, 30000.5);
    post_only.post_only = true;
    post_only.extra_params = order::ExtraParams{};
    auto maker = limit_buy({"BTC", "USDT"}, 0.01, 30000.5);
    maker.time_in_force = order::TimeInForce::PostOnly;
    auto market = limit_buy({"BTC", "USDT"}, 0.01, 0);
    market.order_type = order::OrderType::market();
    market.time_in_force = order::TimeInForce::IOC;
    auto immediate = limit_buy({"BTC", "USDT"}, 0.01, 30000.5);
    immediate.time_in_force = order::TimeInForce::IOC;
    const std::vector<Case> cases{
        {"a limit buy: 0.01 BTC is 10 contracts", limit_buy({"BTC", "USDT"}, 0.01, 30000.5),
         boost::json::parse(R"({"symbol":"XBTUSDTM","clientOid":"c1","size":10,"price":"30000.5","side":"buy",
                                "type":"limit","timeInForce":"GTC","leverage":5})")},
        {"a reduce-only stop market", stop,
         boost::json::parse(R"({"symbol":"XBTUSDTM","clientOid":"c1","size":3,"stop":"down","stopPrice":"25000",
                                "stopPriceType":"MP","side":"sell","type":"market","reduceOnly":true,
                                "leverage":5})")},
        // KuCoin documents timeInForce and postOnly for limit orders only.
        {"a market order carries no time in force", market,
         boost::json::parse(R"({"symbol":"XBTUSDTM","clientOid":"c1","size":10,"side":"buy","type":"market",
                                "leverage":5})")},
        {"a stop limit whose extras replace the stop's own", stop_limit,
         boost::json::parse(R"({"symbol":"ETHUSDTM","clientOid":"c1","size":10,"price":"2000.5","stop":"up",
                                "stopPrice":"2101","stopPriceType":"TP","side":"buy","type":"limit",
                                "timeInForce":"GTC","leverage":3,"closeOrder":false})")},
        {"a post-only time in force is KuCoin's post-only flag", maker,
         boost::json::parse(R"({"symbol":"XBTUSDTM","clientOid":"c1","size":10,"price":"30000.5","side":"buy",
                                "type":"limit","postOnly":true,"leverage":5})")},
        {"IOC", immediate,
         boost::json::parse(R"({"symbol":"XBTUSDTM","clientOid":"c1","size":10,"price":"30000.5","side":"buy",
                                "type":"limit","timeInForce":"IOC","leverage":5})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().reset();
        auto placed = run(client->unified_create_order(c.request));
        ASSERT_TRUE(placed.has_value()) << placed.error();
        EXPECT_EQ(placed->exchange, ent::Exchange::KucoinLinear);
        EXPECT_EQ(placed->orig.as_object().size(), 1u);
        EXPECT_TRUE(placed->orig.as_object().contains("order_id"));
        const auto sent = signed_requests_to("/api/v1/orders");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(matches(sent[0], ExpectedRequest{"POST", "/api/v1/orders", {}, c.body}));
    }
    // Extras without a leverage send none; KuCoin then answers for itself.
    fake().reset();
    auto refused = run(client->unified_create_order(post_only));
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(to_string(refused.error()).find("leverage is required"), std::string::npos);
    EXPECT_TRUE(matches(signed_requests_to("/api/v1/orders").at(0),
                        ExpectedRequest{"POST", "/api/v1/orders", {},
                                        boost::json::parse(R"({"symbol":"XBTUSDTM","clientOid":"c1","size":10,
                                            "price":"30000.5","side":"buy","type":"limit","postOnly":true})")}));
}

TEST_F(KucoinFuturesClientTest, ChecksBeforeSending) {
    auto linear = build<LinearClient>();
    auto inverse = build<InverseClient>();
    ASSERT_TRUE(linear && inverse);
    clear_requests();
    const auto with = [](order::OrderRequest request, std::optional<order::ExtraParams> extras) {
        request.extra_params = std::move(extras);
        return request;
    };
    const auto btc = limit_buy({"BTC", "USDT"}, 0.01, 30000);
    struct Case {
        const char* name;
        const vx_exchanges::kucoin::rest::FuturesState* client;
        order::OrderRequest request;
        std::string message;
    };
    const std::vector<Case> cases{
        {"no extras", linear.get(), with(btc, std::nullopt), "Leverage must be specified "},
        {"stop", linear.get(), with(btc, order::ExtraParams{{"stop", "UP"}}),
         "Either down or up. Requires stopPrice and stopPriceType to be defined "},
        {"stop price type", linear.get(), with(btc, order::ExtraParams{{"stopPriceType", "tp"}}),
         "Either TP, IP or MP, Need to be defined if stop is specified."},
        {"force hold", linear.get(), with(btc, order::ExtraParams{{"forceHold", "True"}}),
         R"(Unable to parse forceHold value: "True", error: ParseBoolError)"},
        {"less than a contract", linear.get(), limit_buy({"BTC", "USDT"}, 0.0005, 30000),
         "The quantity is invalid: 0.0005, quantity must be greater: 0.001"},
        {"more contracts than KuCoin takes", linear.get(), limit_buy({"BTC", "USDT"}, 1500, 30000),
         "The quote amount is invalid: 1500000.0, quote amount must be greater: 1.0"},
        {"an inverse order below the lot", inverse.get(), limit_buy({"BTC", "USD"}, 0.5, 30000),
         "The CONT amount is invalid: 0.5, CONT amount must be greater: 1.0"},
        // KuCoin's size is a whole number of lots.
        {"a fraction of an inverse contract", inverse.get(), limit_buy({"BTC", "USD"}, 2.5, 30000),
         "size must be a whole number of contracts, got 2.5"},
        // And its leverage an integer.
        {"a fractional leverage", linear.get(), with(btc, order::ExtraParams{{"leverage", "2.5"}}),
         R"(leverage must be a positive whole number, got "2.5")"},
        {"a leverage in words", linear.get(), with(btc, order::ExtraParams{{"leverage", "five"}}),
         R"(leverage must be a positive whole number, got "five")"},
        {"no leverage at all", linear.get(), with(btc, order::ExtraParams{{"leverage", "0"}}),
         R"(leverage must be a positive whole number, got "0")"},
        {"a contract of the other market", inverse.get(), limit_buy({"BTC", "USDT"}, 1, 30000),
         R"(This currency pair is invalid: CurrencyPair { base: "BTC", quote: "USDT" })"},
        {"fill or kill, which KuCoin's futures do not take", linear.get(),
         [&] {
             auto request = btc;
             request.time_in_force = order::TimeInForce::FOK;
             return request;
         }(),
         "KuCoin futures take a time in force of GTC or IOC, the one given is FOK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto refused = run(c.client->place_order(c.request));
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message(), c.message);
    }
    EXPECT_EQ(to_string(run(inverse->unified_replace_order(order::ReplaceOrderRequest{})).error()),
              "An error occurred while calling the exchange's rest API: KucoinInverse does not support replace_order");
    EXPECT_EQ(to_string(run(inverse->unified_order_book_snapshot({"BTC", "USD"}, std::nullopt)).error()),
              "An error occurred while calling the exchange's rest API: KucoinInverse does not support "
              "get_order_book_snapshot");
    EXPECT_TRUE(requests().empty());
}

// Positions in lots, read in the market's unit: a USDT-margined lot is its
// multiplier of the coin, a coin-margined market counts contracts; each
// market lists its own contracts' positions, of the pair when one is given.
TEST_F(KucoinFuturesClientTest, PositionsInTheMarketsUnit) {
    auto linear = build<LinearClient>();
    auto inverse = build<InverseClient>();
    ASSERT_TRUE(linear && inverse);
    auto market = [](ent::CurrencyPair pair, double quantity, order::OrderSide side) {
        auto request = limit_buy(std::move(pair), quantity, 0);
        request.order_type = order::OrderType::market();
        request.side = side;
        request.client_order_id.reset();
        return request;
    };
    ASSERT_TRUE(run(linear->unified_create_order(market({"DOGE", "USDT"}, 700, order::OrderSide::Buy))));
    ASSERT_TRUE(run(linear->unified_create_order(market({"BTC", "USDT"}, 0.015, order::OrderSide::Sell))));
    ASSERT_TRUE(run(inverse->unified_create_order(market({"BTC", "USD"}, 20, order::OrderSide::Sell))));
    clear_requests();
    auto held = run(linear->unified_get_open_positions(std::nullopt, std::nullopt));
    ASSERT_TRUE(held.has_value()) << held.error();
    ASSERT_EQ(held->size(), 2u);
    std::map<std::string, double> quantities;
    for (const auto& position : *held) {
        EXPECT_EQ(position.exchange, ent::Exchange::KucoinLinear);
        quantities[ent::to_string(position.symbol)] = position.quantity;
    }
    EXPECT_EQ(quantities["DOGE/USDT"], 700.0);
    EXPECT_EQ(quantities["BTC/USDT"], -0.015);
    const auto sent = signed_requests_to("/api/v1/positions");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(matches(sent[0], ExpectedRequest{"GET", "/api/v1/positions", {}, std::nullopt}));

    auto btc = run(linear->unified_get_open_positions(ent::CurrencyPair("BTC", "USDT"), std::nullopt));
    ASSERT_TRUE(btc.has_value()) << btc.error();
    ASSERT_EQ(btc->size(), 1u);
    EXPECT_EQ(btc->front().position_side, ent::position::PositionSide::OneWayShort);
    EXPECT_EQ(btc->front().entry_price, 30000.0);

    auto coins = run(inverse->unified_get_open_positions(std::nullopt, std::nullopt));
    ASSERT_TRUE(coins.has_value()) << coins.error();
    ASSERT_EQ(coins->size(), 1u);
    EXPECT_EQ(coins->front().symbol, ent::CurrencyPair("BTC", "USD"));
    EXPECT_EQ(coins->front().quantity, -20.0);

    // A reply that is not a list of positions is KuCoin's fault, said so.
    script("/api/v1/positions", {{"raw", R"({"code":"200000","data":[{"symbol":"XBTUSDTM"}]})"}, {"status", 200}}, 1);
    auto unread = run(linear->get_open_positions(std::nullopt, std::nullopt));
    ASSERT_FALSE(unread.has_value());
    EXPECT_NE(unread.error().message().find("Unable to parse positions: "), std::string::npos)
        << unread.error().message();
}

// KuCoin lists both margins' contracts together; each market keeps its own,
// under its own cache entry.
TEST_F(KucoinFuturesClientTest, EachMarketKeepsItsOwnContracts) {
    auto linear = build<LinearClient>();
    auto inverse = build<InverseClient>();
    ASSERT_TRUE(linear && inverse);
    EXPECT_EQ(cache->entry_count(), 2u);
    EXPECT_EQ(signed_requests_to("/api/v1/contracts/active").size(), 2u);
    const auto linear_all = run(linear->unified_symbol_info(std::nullopt, std::nullopt));
    const auto inverse_all = run(inverse->unified_symbol_info(std::nullopt, std::nullopt));
    ASSERT_TRUE(linear_all && inverse_all);
    EXPECT_EQ(linear_all->size(), 4u);
    ASSERT_EQ(inverse_all->size(), 2u);
    const auto& xbtusdtm = linear_all->at("XBTUSDTM");
    EXPECT_EQ(xbtusdtm.symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_DOUBLE_EQ(xbtusdtm.min_qty, 0.001);
    EXPECT_EQ(xbtusdtm.quantity_precision, 3);
    EXPECT_EQ(xbtusdtm.price_precision, 1);
    EXPECT_EQ(xbtusdtm.max_qty, 1000.0) << "a million lots of 0.001 BTC";
    // A lot larger than one coin: the step and the bounds are whole lots.
    const auto& pepe = linear_all->at("PEPEUSDTM");
    EXPECT_EQ(pepe.min_qty, 1000.0);
    EXPECT_EQ(pepe.max_qty, 1e9);
    EXPECT_EQ(pepe.quantity_precision, 0);
    const auto& xbtusdm = inverse_all->at("XBTUSDM");
    EXPECT_EQ(xbtusdm.exchange, ent::Exchange::KucoinInverse);
    EXPECT_EQ(xbtusdm.quanto_multiplier, 1.0);
    EXPECT_DOUBLE_EQ(xbtusdm.min_qty, 1);
    auto missing = run(linear->get_symbol_info(ent::CurrencyPair("btc", "USDT"), std::nullopt));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "Unable to find symbol info for btcUSDT");
}

TEST_F(KucoinFuturesClientTest, OpenOrdersInThePlacementsUnitAndCancels) {
    auto linear = build<LinearClient>();
    ASSERT_TRUE(linear);
    auto request = limit_buy({"BTC", "USDT"}, 0.005, 25000);
    request.reduce_only = true;
    auto placed = run(linear->unified_create_order(request));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    clear_requests();
    auto open = run(linear->unified_get_open_orders(
        ent::CurrencyPair("BTC", "USDT"), order::ExtraParams{{"startAt", "1"}, {"limit", "5"}, {"Side", "buy"}}));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 1u);
    EXPECT_EQ(open->front().symbol, "XBTUSDTM");
    EXPECT_DOUBLE_EQ(open->front().quantity.value_or(0), 0.005);
    EXPECT_EQ(open->front().is_reduce_only, true);
    EXPECT_EQ(open->front().client_order_id.value, "c1");
    auto sent = signed_requests_to("/api/v1/orders");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(matches(sent[0], ExpectedRequest{"GET",
                                                 "/api/v1/orders",
                                                 {{"status", "active"},
                                                  {"symbol", "XBTUSDTM"},
                                                  {"startAt", "1"},
                                                  {"currentPage", "1"}},
                                                 std::nullopt}));

    order::CancelOrderRequest cancel;
    cancel.order_id = placed->exchange_order_id;
    clear_requests();
    auto cancelled = run(linear->unified_cancel_order(cancel));
    ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
    EXPECT_EQ(cancelled->orig, boost::json::parse(R"({"cancelled_order_ids":[")" + placed->exchange_order_id.value +
                                                  R"("]})"));
    EXPECT_EQ(signed_requests_to("/api/v1/orders/" + placed->exchange_order_id.value).size(), 1u);
    clear_requests();
    // KuCoin's current cancel-all (its DELETE /api/v1/orders is marked abandoned).
    ASSERT_TRUE(run(linear->unified_cancel_all_orders({{"BTC", "USDT"}, std::nullopt})).has_value());
    EXPECT_TRUE(signed_requests_to("/api/v1/orders").empty());
    sent = signed_requests_to("/api/v3/orders");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(matches(sent[0], ExpectedRequest{"DELETE", "/api/v3/orders", {{"symbol", "XBTUSDTM"}}, std::nullopt}));

    // An inverse order reads back in contracts.
    auto inverse = build<InverseClient>();
    ASSERT_TRUE(inverse);
    auto contracts = limit_buy({"BTC", "USD"}, 7, 25000);
    contracts.client_order_id = order::ClientOrderId("c2");
    ASSERT_TRUE(run(inverse->unified_create_order(contracts)).has_value());
    auto inverse_open = run(inverse->unified_get_open_orders(ent::CurrencyPair("BTC", "USD"), std::nullopt));
    ASSERT_TRUE(inverse_open.has_value()) << inverse_open.error();
    ASSERT_EQ(inverse_open->size(), 1u);
    EXPECT_DOUBLE_EQ(inverse_open->front().quantity.value_or(0), 7);
}

// KuCoin answers 50 open orders a page unless asked for more, numbered by
// currentPage out of totalPage: every page is asked for, in turn.
TEST_F(KucoinFuturesClientTest, OpenOrdersAreEveryPage) {
    auto linear = build<LinearClient>();
    auto inverse = build<InverseClient>();
    ASSERT_TRUE(linear && inverse);
    struct Case {
        const char* name;
        const vx_exchanges::kucoin::rest::FuturesState* client;
        ent::CurrencyPair pair;
        double quantity;
        std::optional<ent::CurrencyPair> listed;
        std::optional<order::ExtraParams> params;
        std::map<std::string, std::string> query; // every page's, but its number
        std::vector<std::string> pages;
    };
    const std::vector<Case> cases{
        {"linear, 58 of the pair", linear.get(), {"BTC", "USDT"}, 0.002, ent::CurrencyPair("BTC", "USDT"),
         std::nullopt, {{"status", "active"}, {"symbol", "XBTUSDTM"}}, {"1", "2"}},
        {"inverse, 58 of the market", inverse.get(), {"BTC", "USD"}, 3, std::nullopt, std::nullopt,
         {{"status", "active"}}, {"1", "2"}},
        {"inverse, pages of 20", inverse.get(), {"BTC", "USD"}, 3, std::nullopt,
         order::ExtraParams{{"pageSize", "20"}}, {{"status", "active"}, {"pageSize", "20"}}, {"1", "2", "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().command({{"cmd", "reset"}});
        for (int i = 0; i < 58; ++i) {
            auto request = limit_buy(c.pair, c.quantity, 20000 + i);
            request.client_order_id = order::ClientOrderId("page-" + std::to_string(i));
            ASSERT_TRUE(run(c.client->place_order(request)).has_value()) << i;
        }
        clear_requests();
        auto open = run(c.client->get_open_orders(c.listed, c.params));
        ASSERT_TRUE(open.has_value()) << open.error();
        ASSERT_EQ(open->size(), 58u);
        std::set<std::string> ids;
        for (const auto& o : *open) {
            ids.insert(o.client_order_id.value);
            EXPECT_DOUBLE_EQ(o.quantity.value_or(0), c.quantity);
        }
        EXPECT_EQ(ids.size(), 58u);
        const auto sent = signed_requests_to("/api/v1/orders");
        ASSERT_EQ(sent.size(), c.pages.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            SCOPED_TRACE(i);
            auto query = c.query;
            query["currentPage"] = c.pages[i];
            EXPECT_TRUE(matches(sent[i], ExpectedRequest{"GET", "/api/v1/orders", query, std::nullopt}));
        }
    }
}

TEST_F(KucoinFuturesClientTest, CancelsByClientOrderIdOnItsContract) {
    auto linear = build<LinearClient>();
    ASSERT_TRUE(linear);
    auto request = limit_buy({"BTC", "USDT"}, 0.005, 25000);
    request.client_order_id = order::ClientOrderId("by-client-1");
    ASSERT_TRUE(run(linear->unified_create_order(request)).has_value());

    order::CancelOrderRequest cancel;
    cancel.order_id = order::ClientOrderId("by-client-1");
    auto unnamed = run(linear->unified_cancel_order(cancel));
    ASSERT_FALSE(unnamed.has_value());
    EXPECT_NE(to_string(unnamed.error()).find("Symbol is required!"), std::string::npos);

    cancel.currency_pair = ent::CurrencyPair("BTC", "USDT");
    clear_requests();
    auto cancelled = run(linear->unified_cancel_order(cancel));
    ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
    EXPECT_EQ(cancelled->client_order_id.value, "by-client-1");
    EXPECT_EQ(cancelled->exchange, ent::Exchange::KucoinLinear);
    const auto sent = signed_requests_to("/api/v1/orders/client-order/by-client-1");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(matches(sent[0], ExpectedRequest{"DELETE", "/api/v1/orders/client-order/by-client-1",
                                                 {{"symbol", "XBTUSDTM"}}, std::nullopt}));
    auto open = run(linear->unified_get_open_orders(ent::CurrencyPair("BTC", "USDT"), std::nullopt));
    ASSERT_TRUE(open.has_value()) << open.error();
    EXPECT_TRUE(open->empty());
}

TEST_F(KucoinFuturesClientTest, AccountOverviewPerCoin) {
    auto client = build<InverseClient>();
    ASSERT_TRUE(client);
    clear_requests();
    // The engine's BTC is KuCoin's XBT, asked by KuCoin's name (KuCoin knows
    // no BTC account there) and told by the engine's, either name asked.
    auto three =
        run(client->unified_get_wallet_balance(std::vector<std::string>{"USDT", "BTC", "XBT"}, std::nullopt));
    ASSERT_TRUE(three.has_value()) << three.error();
    ASSERT_EQ(three->size(), 3u);
    EXPECT_EQ((*three)[0].coin, "USDT");
    EXPECT_DOUBLE_EQ((*three)[0].wallet_balance, 10000);
    EXPECT_EQ((*three)[0].margin_balance, 10000);
    EXPECT_DOUBLE_EQ((*three)[0].available_balance, 9800.5);
    EXPECT_EQ((*three)[0].exchange, ent::Exchange::KucoinInverse);
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ((*three)[i].coin, "BTC");
        EXPECT_DOUBLE_EQ((*three)[i].wallet_balance, 0.5);
        EXPECT_DOUBLE_EQ((*three)[i].available_balance, 0.4);
    }
    // "currency" is the endpoint's one parameter.
    const auto sent = signed_requests_to("/api/v1/account-overview");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(matches(sent[0], ExpectedRequest{"GET", "/api/v1/account-overview", {{"currency", "USDT"}}, std::nullopt}));
    EXPECT_TRUE(matches(sent[1], ExpectedRequest{"GET", "/api/v1/account-overview", {{"currency", "XBT"}}, std::nullopt}));
    EXPECT_TRUE(matches(sent[2], ExpectedRequest{"GET", "/api/v1/account-overview", {{"currency", "XBT"}}, std::nullopt}));
    script("/api/v1/account-overview",
           {{"raw", R"({"code":"200000","data":{"accountEquity":1,"currency":"XBT","unrealisedPNL":0,)"
                    R"("marginBalance":"1.5","positionMargin":0,"orderMargin":0,"frozenFunds":0,"availableBalance":1}})"}});
    auto unread = run(client->unified_get_wallet_balance(std::nullopt, std::nullopt));
    ASSERT_FALSE(unread.has_value());
    EXPECT_NE(to_string(unread.error()).find("Unable to parse balance: "), std::string::npos);
}

// Without coins each market asks for its own settlement currencies: KuCoin
// answers its XBT account when none is named, which is not the USDT-margined
// market's.
TEST_F(KucoinFuturesClientTest, BalanceWithoutCoinsIsTheMarketsSettlementAccount) {
    auto linear = build<LinearClient>();
    auto inverse = build<InverseClient>();
    ASSERT_TRUE(linear && inverse);
    struct Case {
        std::string name;
        const vx_exchanges::kucoin::rest::FuturesState* client;
        std::vector<std::string> coins;
        std::vector<std::string> told;
        std::vector<double> available;
    };
    for (const Case& c : {Case{"linear: USDT", linear.get(), {"USDT"}, {"USDT"}, {9800.5}},
                          Case{"inverse: the coins its contracts settle in", inverse.get(), {"ETH", "XBT"},
                               {"ETH", "BTC"}, {1.5, 0.4}}}) {
        SCOPED_TRACE(c.name);
        clear_requests();
        auto balances = run(c.client->get_account_balance(std::nullopt, std::nullopt));
        ASSERT_TRUE(balances.has_value()) << balances.error();
        const auto sent = signed_requests_to("/api/v1/account-overview");
        ASSERT_EQ(sent.size(), c.coins.size());
        ASSERT_EQ(balances->size(), c.coins.size());
        for (std::size_t i = 0; i < c.coins.size(); ++i) {
            EXPECT_TRUE(matches(sent[i], ExpectedRequest{"GET", "/api/v1/account-overview", {{"currency", c.coins[i]}},
                                                         std::nullopt}));
            EXPECT_EQ((*balances)[i].coin, c.told[i]);
            EXPECT_DOUBLE_EQ((*balances)[i].available_balance, c.available[i]);
        }
    }
}

TEST_F(KucoinFuturesClientTest, SnapshotAndFundingRate) {
    auto client = build<LinearClient>();
    ASSERT_TRUE(client);
    clear_requests();
    auto book = run(client->unified_order_book_snapshot({"BTC", "USDT"}, order::ExtraParams{{"depth", "20"}}));
    ASSERT_TRUE(book.has_value()) << book.error();
    EXPECT_EQ(book->last_update_id, 100u);
    ASSERT_EQ(book->bids.size(), 5u);
    EXPECT_DOUBLE_EQ(book->bids.front().quantity, 10);
    EXPECT_TRUE(matches(signed_requests_to("/api/v1/level2/snapshot").at(0),
                        ExpectedRequest{"GET", "/api/v1/level2/snapshot", {{"symbol", "XBTUSDTM"}}, std::nullopt}));

    clear_requests();
    const auto before = std::chrono::system_clock::now();
    auto rate = run(client->get_fundingrate({"BTC", "USDT"}));
    ASSERT_TRUE(rate.has_value()) << rate.error().message();
    EXPECT_EQ(signed_requests_to("/api/v1/contracts/XBTUSDTM").size(), 1u);
    EXPECT_DOUBLE_EQ(rate->funding_rate, 0.0001);
    EXPECT_DOUBLE_EQ(rate->mark_price, 30000);
    EXPECT_DOUBLE_EQ(rate->index_price, 29999.5);
    EXPECT_EQ(rate->exchange, ent::Exchange::KucoinLinear);
    // Half an hour from now, on the hour.
    const auto next = rate->next_funding_time;
    EXPECT_EQ(next.time_since_epoch() % std::chrono::hours(1), std::chrono::nanoseconds(0));
    EXPECT_LE(std::chrono::abs(next - (before + std::chrono::minutes(30))), std::chrono::minutes(31));
    auto unified = futures::into_unified(*rate);
    ASSERT_TRUE(unified.has_value());
    EXPECT_EQ(unified->mark_price, 30000);

    // A failed request keeps its cause in the text.
    script("/api/v1/contracts/XBTUSDTM", {{"code", "400100"}, {"msg", "Parameter Error"}});
    auto failed = run(client->get_fundingrate({"BTC", "USDT"}));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind(), vx_core::domain::exchanges::common::ExchangeErrorKind::Send);
    EXPECT_NE(failed.error().message().find("Parameter Error"), std::string::npos);
}

// The key's version goes out as its owner gives it; KuCoin refuses a key
// sent under another version (400004), and a version it has no keys of is
// refused before anything is sent.
TEST_F(KucoinFuturesClientTest, SendsTheKeyVersionOfTheCredentials) {
    boost::json::object accounts = default_accounts();
    accounts[std::string(kKey)].as_object()["key_version"] = "3";
    fake().command({{"cmd", "set_accounts"}, {"accounts", accounts}});
    // The fake keeps its accounts across tests: the next ones find the default.
    struct Restore {
        FakeExchange& fake;
        ~Restore() { fake.command({{"cmd", "set_accounts"}, {"accounts", default_accounts()}}); }
    } restore{fake()};
    auto with = [&](std::string version) {
        auto config = config_for(new_cache());
        config.api_key_version = std::move(version);
        return run(LinearClient::create(std::move(config)));
    };
    auto three = with("3");
    ASSERT_TRUE(three.has_value()) << three.error().debug_string();
    auto balance = run((*three)->unified_get_wallet_balance(std::nullopt, std::nullopt));
    ASSERT_TRUE(balance.has_value()) << balance.error();
    const auto sent = signed_requests_to("/api/v1/account-overview");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().as_object().at("headers").as_object().at("KC-API-KEY-VERSION").as_string(), "3");
    // The contracts' request carries the key too, under the default version 2.
    auto two = with("");
    ASSERT_FALSE(two.has_value());
    EXPECT_NE(two.error().debug_string().find("400004"), std::string::npos) << two.error().debug_string();
    clear_requests();
    auto unknown = with("v3");
    ASSERT_FALSE(unknown.has_value());
    EXPECT_NE(unknown.error().debug_string().find("api_key_version must be"), std::string::npos)
        << unknown.error().debug_string();
    EXPECT_TRUE(signed_requests_to("/api/v1/contracts/active").empty());
}

// A quota refusal keeps KuCoin's words: its message and code, and the wait
// until the quota resets that its header announces.
TEST_F(KucoinFuturesClientTest, RateLimitKeepsTheMessageAndTheAnnouncedWait) {
    using vx_core::domain::exchanges::common::ExchangeError;
    using vx_core::domain::exchanges::common::ExchangeErrorKind;
    auto client = build<LinearClient>();
    ASSERT_TRUE(client);
    struct Case {
        const char* name;
        boost::json::object fault;
        std::optional<std::chrono::nanoseconds> wait;
    };
    const Case cases[] = {
        {"the announced reset", {{"status", 429}, {"code", "429000"}, {"msg", "Too Many Requests"}, {"reset_ms", 1500}},
         std::chrono::milliseconds(1500)},
        {"a reset that does not read", {{"status", 429}, {"code", "429000"}, {"msg", "Too Many Requests"},
                                        {"reset_ms", "soon"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script("/api/v1/account-overview", c.fault);
        auto limited = run(client->unified_get_wallet_balance(std::nullopt, std::nullopt));
        ASSERT_FALSE(limited.has_value());
        const auto* error = limited.error().exchange_error();
        ASSERT_NE(error, nullptr) << to_string(limited.error());
        EXPECT_EQ(error->kind(), ExchangeErrorKind::RateLimit);
        EXPECT_EQ(error->message(), "Too Many Requests");
        EXPECT_EQ(error->code(), 429000);
        EXPECT_EQ(error->error_type().retry_after, c.wait);
    }
    // A 429 without KuCoin's body is still a rate limit.
    script("/api/v1/account-overview", {{"status", 429}, {"raw", "busy"}});
    auto bare = run(client->unified_get_wallet_balance(std::nullopt, std::nullopt));
    ASSERT_FALSE(bare.has_value());
    const auto* error = bare.error().exchange_error();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), ExchangeErrorKind::RateLimit);
}

TEST(KucoinFundingRate, NextFundingOnTheNearestHour) {
    futures::SymbolInfoResult contract;
    contract.funding_fee_rate = 0.0001;
    contract.mark_price = 4900.5;
    contract.index_price = 4899.9;
    const std::int64_t day = 1704067200; // 2024-01-01T00:00:00Z
    struct Case {
        std::int64_t now_seconds;
        std::uint64_t countdown_ms;
        const char* expected;
    };
    for (const Case& c : {Case{day + 7 * 3600 + 59 * 60 + 58, 1500, "2024-01-01T08:00:00Z"},
                          Case{day + 10 * 3600 + 10 * 60, 1'800'000, "2024-01-01T11:00:00Z"},
                          Case{day + 9 * 3600 + 59 * 60 + 59, 1'800'000, "2024-01-01T10:00:00Z"},
                          Case{day + 10 * 3600, 1'800'000, "2024-01-01T11:00:00Z"},
                          Case{day + 10 * 3600 + 20 * 60, 0, "2024-01-01T10:00:00Z"}}) {
        SCOPED_TRACE(c.expected);
        contract.next_funding_rate_time = c.countdown_ms;
        auto rate = futures::funding_rate_of(contract, {"BTC", "USDT"}, ent::Exchange::KucoinLinear,
                                             static_cast<std::uint64_t>(c.now_seconds), "test");
        ASSERT_TRUE(rate.has_value());
        EXPECT_EQ(vx_core::utils::time::to_rfc3339(rate->next_funding_time), c.expected);
    }
    vx_core::log::ScopedCapture capture(vx_core::log::LevelFilter::Trace);
    contract.funding_fee_rate.reset();
    auto no_rate = futures::funding_rate_of(contract, {"BTC", "USDT"}, ent::Exchange::KucoinLinear, day, "test");
    ASSERT_FALSE(no_rate.has_value());
    EXPECT_EQ(no_rate.error().message(), "Could not get funding time from the rest client");
    EXPECT_EQ(capture.sink().records().size(), 1u);
    contract.funding_fee_rate = std::numeric_limits<double>::infinity();
    contract.next_funding_rate_time = 0;
    auto infinite = futures::funding_rate_of(contract, {"BTC", "USDT"}, ent::Exchange::KucoinLinear, day, "test");
    ASSERT_TRUE(infinite.has_value());
    EXPECT_FALSE(futures::into_unified(*infinite).has_value());
}

TEST_F(KucoinFuturesClientTest, TestnetAndDemoReachTheSandbox) {
    const std::string futures_fake = "127.0.0.1:" + std::to_string(fake_futures().port());
    const std::string overrides =
        "api.kucoin.com=127.0.0.1:1,api-futures.kucoin.com=127.0.0.1:1,api-sandbox-futures.kucoin.com=" + futures_fake;
    ::setenv("ZORVANE_HOST_OVERRIDES", overrides.c_str(), 1);
    for (const ent::Environment environment : {ent::Environment::Testnet, ent::Environment::Demo}) {
        SCOPED_TRACE(std::string(ent::to_string(environment)));
        auto client = build<InverseClient>(environment);
        ASSERT_TRUE(client);
        EXPECT_EQ(run(client->base_url()), "api-sandbox-futures.kucoin.com");
        fake().command({{"cmd", "reset"}});
        auto placed = run(client->unified_create_order(limit_buy({"BTC", "USD"}, 3, 25000)));
        ASSERT_TRUE(placed.has_value()) << placed.error();
        EXPECT_EQ(signed_requests_to("/api/v1/orders").size(), 1u);
    }
}

} // namespace
