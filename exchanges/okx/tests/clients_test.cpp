#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kit/testing/request_table.hpp"
#include "okx/inverse/rest/client.hpp"
#include "okx/linear/rest/client.hpp"
#include "okx/option/rest/client.hpp"
#include "okx/spot/rest/client.hpp"
#include "okx/spotmargin/rest/client.hpp"
#include "okx/tests/fake_okx_support.hpp"
#include "vx_core/log/capture.hpp"

// The OKX REST clients against the fake OKX: what each market puts on the
// wire (compared as data), the contract sizing of swaps and options, option
// instrument ids, the environment every request carries, and the refusals.

namespace {

using namespace okx_test;
using vx_exchanges::kit::testing::matches;
namespace spot = vx_exchanges::okx::spot::rest::client;
namespace spotmargin = vx_exchanges::okx::spotmargin::rest::client;
namespace linear = vx_exchanges::okx::linear::rest::client;
namespace inverse = vx_exchanges::okx::inverse::rest::client;
namespace option = vx_exchanges::okx::option::rest::client;
using boost::json::value;
using vx_core::domain::exchanges::common::ExchangeErrorKind;

class OkxClients : public FakeOkxTest {
protected:
    // The one request the last call sent, past the account's configuration
    // that a spot client asks before its first order.
    value last_request() {
        std::vector<value> recorded;
        for (const value& request : requests())
            if (path_of(request) != "/api/v5/account/config")
                recorded.push_back(request);
        EXPECT_EQ(recorded.size(), 1u);
        return recorded.empty() ? value() : recorded.back();
    }
    // The JSON body of that request.
    boost::json::object sent_body() {
        const value request = last_request();
        if (!request.is_object())
            return {};
        return boost::json::parse(request.as_object().at("body").as_string()).as_object();
    }
};

ent::order::OrderRequest order(ent::CurrencyPair pair, ent::order::OrderType type, ent::order::OrderSide side,
                               double quantity, double price) {
    ent::order::OrderRequest request;
    request.currency_pair = std::move(pair);
    request.order_type = type;
    request.side = side;
    request.quantity = quantity;
    request.price = price;
    return request;
}

TEST_F(OkxClients, SpotOrderBodies) {
    auto client = make<spot::Client>();
    ASSERT_TRUE(client);
    struct Row {
        std::string name;
        ent::order::OrderRequest request;
        value body;
    };
    auto market_buy = order({"BTC", "USDT"}, ent::order::OrderType::market(), ent::order::OrderSide::Buy, 0.001, 30000);
    auto post_only = order({"BTC", "USDT"}, ent::order::OrderType::limit(), ent::order::OrderSide::Sell, 0.5, 31000);
    post_only.post_only = true;
    post_only.client_order_id = ent::order::ClientOrderId("abc123");
    post_only.extra_params = ent::order::ExtraParams{{"stopLossPrice", "32000"}, {"instId", "ETH-USDT"}};
    const std::vector<Row> rows{
        {"limit buy cut to the minimum's decimals",
         order({"BTC", "USDT"}, ent::order::OrderType::limit(), ent::order::OrderSide::Buy, 0.123456789, 30000.5),
         boost::json::parse(R"({"instId":"BTC-USDT","sz":"0.12345678","px":"30000.5","side":"buy","ordType":"limit",)"
                            R"("tdMode":"cash"})")},
        {"market buy sized in the base coin", market_buy,
         boost::json::parse(
             R"({"instId":"BTC-USDT","sz":"0.001","tgtCcy":"base_ccy","side":"buy","ordType":"market","tdMode":"cash"})")},
        {"post-only sell with its id and a stop loss", post_only,
         boost::json::parse(R"({"instId":"BTC-USDT","sz":"0.5","px":"31000","side":"sell","ordType":"post_only",)"
                            R"("tdMode":"cash","clOrdId":"abc123",)"
                            R"("attachAlgoOrds":[{"slTriggerPx":"32000","slOrdPx":"32000"}]})")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clear_requests();
        auto placed = run(client->unified_create_order(row.request));
        ASSERT_TRUE(placed.has_value()) << placed.error();
        EXPECT_TRUE(matches(last_request(), {"POST", "/api/v5/trade/order", {}, row.body}));
    }
}

TEST_F(OkxClients, SpotRefusesBeforeSending) {
    auto client = make<spot::Client>();
    ASSERT_TRUE(client);
    auto bad_id = order({"BTC", "USDT"}, ent::order::OrderType::limit(), ent::order::OrderSide::Buy, 0.01, 30000);
    bad_id.client_order_id = ent::order::ClientOrderId("not-allowed");
    const std::vector<std::pair<ent::order::OrderRequest, std::string>> rows{
        {order({"BTC", "XYZ"}, ent::order::OrderType::limit(), ent::order::OrderSide::Buy, 1, 1),
         "This currency pair is invalid"},
        {order({"BTC", "USDT"}, ent::order::OrderType::market(), ent::order::OrderSide::Buy, 0.00002, 30000),
         "in market order the quantity multiply market price must be more than 1.0"},
        {bad_id, "ClientOrderId can only exists"},
    };
    for (const auto& [request, text] : rows) {
        SCOPED_TRACE(text);
        auto refused = run(client->place_order(request));
        ASSERT_FALSE(refused.has_value());
        EXPECT_NE(refused.error().message().find(text), std::string::npos) << refused.error();
    }
    EXPECT_TRUE(requests().empty());
}

// A spot order trades as the account's mode takes it, asked once per
// client before its first order; the fake refuses any other mode, as OKX
// does (a cross spot order in Spot mode would be a margin order that
// borrows). Stops, OKX's algo orders, carry the same mode.
TEST_F(OkxClients, SpotOrdersTradeInTheAccountsMode) {
    const std::vector<std::pair<std::string, std::string>> rows{
        {"1", "cash"}, {"2", "cash"}, {"3", "cross"}, {"4", "cross"}};
    for (const auto& [level, mode] : rows) {
        SCOPED_TRACE("acctLv " + level);
        fake().command({{"cmd", "set_account_mode"}, {"acctLv", level}});
        auto client = make<spot::Client>();
        ASSERT_TRUE(client);
        auto limit = order({"BTC", "USDT"}, ent::order::OrderType::limit(), ent::order::OrderSide::Buy, 0.01, 29000);
        auto stop = order({"BTC", "USDT"}, ent::order::OrderType::stop_market(ent::order::Direction::Down, 28000),
                          ent::order::OrderSide::Sell, 0.01, 0);
        for (const auto& request : {limit, stop}) {
            auto placed = run(client->unified_create_order(request));
            ASSERT_TRUE(placed.has_value()) << placed.error();
        }
        auto recorded = requests();
        ASSERT_EQ(recorded.size(), 3u);
        EXPECT_TRUE(matches(recorded[0], {"GET", "/api/v5/account/config", {}, std::nullopt}));
        for (const std::size_t i : {1u, 2u}) {
            const auto body = vx_exchanges::kit::testing::body_of(recorded[i]);
            ASSERT_TRUE(body.is_object());
            EXPECT_EQ(body.at("tdMode"), value(mode)) << path_of(recorded[i]);
        }
        EXPECT_EQ(path_of(recorded[2]), "/api/v5/trade/order-algo");
    }
    // Margin keeps its own mode and asks nothing.
    auto margin = make<spotmargin::Client>();
    ASSERT_TRUE(margin);
    auto placed = run(margin->unified_create_order(
        order({"BTC", "USDT"}, ent::order::OrderType::limit(), ent::order::OrderSide::Buy, 0.01, 29000)));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_EQ(sent_body().at("tdMode"), value("cross"));
}

// Without the account's mode no spot order goes out: the refusal says so
// with OKX's words, and the next order asks again.
TEST_F(OkxClients, NoSpotOrderWithoutTheAccountsMode) {
    auto client = make<spot::Client>();
    ASSERT_TRUE(client);
    script("/api/v5/account/config", {{"code", 50011}, {"msg", "Too Many Requests"}, {"status", 429}});
    const auto request =
        order({"BTC", "USDT"}, ent::order::OrderType::limit(), ent::order::OrderSide::Buy, 0.01, 29000);
    auto refused = run(client->place_order(request));
    ASSERT_FALSE(refused.has_value());
    const std::string text = refused.error().message();
    EXPECT_NE(text.find("OKX did not tell the account's mode"), std::string::npos) << text;
    EXPECT_NE(text.find("Too Many Requests"), std::string::npos) << text;
    // The venue's error stays under it, for the caller's handling of a rate limit.
    const auto* venue = refused.error().downcast<vx_core::domain::exchanges::common::ExchangeError>();
    ASSERT_NE(venue, nullptr);
    EXPECT_EQ(venue->kind(), ExchangeErrorKind::RateLimit);
    auto recorded = requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(path_of(recorded[0]), "/api/v5/account/config");
    auto placed = run(client->unified_create_order(request));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_EQ(requests().size(), 3u);
}

TEST(OkxAccountModes, SpotTradeModeOfEachDocumentedMode) {
    using vx_exchanges::okx::rest::spot_trade_mode_of;
    const std::vector<std::pair<std::string, std::optional<std::string_view>>> rows{
        {"1", "cash"}, {"2", "cash"}, {"3", "cross"}, {"4", "cross"},
        {"0", std::nullopt}, {"5", std::nullopt}, {"", std::nullopt}, {"cash", std::nullopt}};
    for (const auto& [level, mode] : rows)
        EXPECT_EQ(spot_trade_mode_of(level), mode) << level;
}

// Margin orders name their margin coin and borrow; a market buy is sized in
// the quote coin.
TEST_F(OkxClients, SpotMarginOrderBodies) {
    auto client = make<spotmargin::Client>();
    ASSERT_TRUE(client);
    auto placed = run(client->unified_create_order(
        order({"BTC", "USDT"}, ent::order::OrderType::market(), ent::order::OrderSide::Buy, 0.001234, 30000)));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_EQ(placed->exchange, ent::Exchange::OkxSpotMargin);
    EXPECT_TRUE(matches(last_request(),
                        {"POST", "/api/v5/trade/order", {},
                         boost::json::parse(R"({"instId":"BTC-USDT","sz":"37.02","side":"buy","ordType":"market",)"
                                            R"("tdMode":"cross","ccy":"USDT","quickMgnType":"auto_borrow"})")}));
    clear_requests();
    auto sell = run(client->unified_create_order(
        order({"BTC", "USDT"}, ent::order::OrderType::limit(), ent::order::OrderSide::Sell, 0.01, 31000)));
    ASSERT_TRUE(sell.has_value()) << sell.error();
    EXPECT_TRUE(matches(last_request(),
                        {"POST", "/api/v5/trade/order", {},
                         boost::json::parse(R"({"instId":"BTC-USDT","sz":"0.01","px":"31000","side":"sell",)"
                                            R"("ordType":"limit","tdMode":"cross","ccy":"BTC",)"
                                            R"("quickMgnType":"auto_borrow"})")}));
}

// Spot and spot margin read one list: the second client asks for nothing.
TEST_F(OkxClients, SpotAndMarginShareTheirList) {
    ASSERT_TRUE(make<spot::Client>());
    ASSERT_TRUE(make<spotmargin::Client>());
    EXPECT_TRUE(requests().empty());
    ASSERT_TRUE(make<linear::Client>() != nullptr);
}

TEST_F(OkxClients, QueriesOfListsAndBalances) {
    auto client = make<spot::Client>();
    ASSERT_TRUE(client);
    auto open = run(client->unified_get_open_orders(ent::CurrencyPair("BTC", "USDT"),
                                                    ent::order::ExtraParams{{"limit", "50"}, {"instId", "X"},
                                                                            {"state", "live"}, {"other", "1"}}));
    ASSERT_TRUE(open.has_value()) << open.error();
    // By the instrument alone: OKX types a spot order traded cross "MARGIN".
    EXPECT_TRUE(matches(last_request(), {"GET",
                                         "/api/v5/trade/orders-pending",
                                         {{"instId", "BTC-USDT"}, {"limit", "50"}, {"state", "live"}},
                                         std::nullopt}));
    clear_requests();
    // Every pair's: under both types, the orders and the stops.
    auto every = run(client->unified_get_open_orders(std::nullopt, std::nullopt));
    ASSERT_TRUE(every.has_value()) << every.error();
    auto asked = requests();
    ASSERT_EQ(asked.size(), 4u);
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const bool algo = i >= 2;
        std::map<std::string, std::string> query{{"instType", i % 2 == 0 ? "SPOT" : "MARGIN"}};
        if (algo)
            query["ordType"] = "conditional";
        EXPECT_TRUE(matches(asked[i], {"GET", algo ? "/api/v5/trade/orders-algo-pending" : "/api/v5/trade/orders-pending",
                                       query, std::nullopt}));
    }
    clear_requests();
    auto balances = run(client->unified_get_wallet_balance(std::vector<std::string>{"BTC", "USDT"}, std::nullopt));
    ASSERT_TRUE(balances.has_value()) << balances.error();
    EXPECT_TRUE(matches(last_request(), {"GET", "/api/v5/account/balance", {{"ccy", "BTC,USDT"}}, std::nullopt}));
    ASSERT_EQ(balances->size(), 2u);
    EXPECT_EQ(balances->at(0).coin, "USDT");
    EXPECT_DOUBLE_EQ(balances->at(0).wallet_balance, 10000);
    EXPECT_DOUBLE_EQ(balances->at(0).available_balance, 9500);
    EXPECT_EQ(balances->at(0).exchange, ent::Exchange::OkxSpot);
    clear_requests();
    for (const char* limit : {"0", "101", "-1", "x"}) {
        SCOPED_TRACE(limit);
        auto refused = run(client->unified_get_open_orders(std::nullopt, ent::order::ExtraParams{{"limit", limit}}));
        EXPECT_FALSE(refused.has_value());
    }
    EXPECT_TRUE(requests().empty());
}

TEST(OkxContracts, CountedInDecimal) {
    using vx_exchanges::okx::rest::whole_contracts;
    EXPECT_EQ(whole_contracts(0.3, 0.1), 3);
    EXPECT_EQ(whole_contracts(1.2, 0.1), 12);
    EXPECT_EQ(whole_contracts(0.35, 0.1), 3);
    EXPECT_EQ(whole_contracts(0.057, 0.01), 5);
    EXPECT_EQ(whole_contracts(1250, 100), 12);
    EXPECT_EQ(whole_contracts(0.05, 0.1), 0);
    EXPECT_TRUE(std::isnan(whole_contracts(std::nan(""), 0.1)));
    EXPECT_TRUE(std::isnan(whole_contracts(1, 0)));
}

// Swaps are sized in contracts of the instrument's contract value.
TEST_F(OkxClients, SwapOrdersInContracts) {
    auto linear_client = make<linear::Client>();
    auto inverse_client = make<inverse::Client>();
    ASSERT_TRUE(linear_client && inverse_client);
    auto reduce = order({"ETH", "USDT"}, ent::order::OrderType::limit(), ent::order::OrderSide::Sell, 0.57, 2100);
    reduce.reduce_only = true;
    auto hedged = order({"BTC", "USD"}, ent::order::OrderType::market(), ent::order::OrderSide::Buy, 1250, 30000);
    hedged.hedge_mode = true;
    hedged.reduce_only = true;
    hedged.extra_params = ent::order::ExtraParams{{"ccy", "BTC"}, {"takeProfitPrice", "31000"}};

    auto placed = run(linear_client->unified_create_order(reduce));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_TRUE(matches(last_request(),
                        {"POST", "/api/v5/trade/order", {},
                         boost::json::parse(R"({"instId":"ETH-USDT-SWAP","sz":"5","px":"2100","side":"sell",)"
                                            R"("ordType":"limit","tdMode":"cross","reduceOnly":true})")}));
    clear_requests();
    auto inverse_placed = run(inverse_client->unified_create_order(hedged));
    ASSERT_TRUE(inverse_placed.has_value()) << inverse_placed.error();
    EXPECT_TRUE(matches(last_request(),
                        {"POST", "/api/v5/trade/order", {},
                         boost::json::parse(R"({"instId":"BTC-USD-SWAP","sz":"12","side":"buy","ordType":"market",)"
                                            R"("tdMode":"cross","posSide":"short","reduceOnly":"true","ccy":"BTC",)"
                                            R"("attachAlgoOrds":[{"tpTriggerPx":"31000","tpOrdPx":"31000"}]})")}));
    // The open orders count the 5 contracts in ETH, as the order was placed.
    auto open = run(linear_client->get_open_orders(ent::CurrencyPair("ETH", "USDT"), std::nullopt));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 1u);
    EXPECT_EQ(open->front().symbol, "ETH-USDT-SWAP");
    EXPECT_EQ(open->front().quantity.value_or(0), 0.5);
    EXPECT_EQ(open->front().is_reduce_only, true);

    // A stop on an inverse swap is an algo order in contracts, as on a linear one:
    // 500 USD that fall through 29,000 sell 5 contracts at the market.
    clear_requests();
    auto stop = order({"BTC", "USD"}, ent::order::OrderType::stop_market(ent::order::Direction::Down, 29000),
                      ent::order::OrderSide::Sell, 500, 30000);
    stop.client_order_id = ent::order::ClientOrderId("stop1");
    auto stop_placed = run(inverse_client->unified_create_order(stop));
    ASSERT_TRUE(stop_placed.has_value()) << stop_placed.error();
    EXPECT_EQ(last_request().as_object().at("path").as_string(), "/api/v5/trade/order-algo");
    const boost::json::object algo = sent_body();
    EXPECT_EQ(algo.at("instId"), "BTC-USD-SWAP");
    EXPECT_EQ(algo.at("sz"), "5");
    EXPECT_EQ(algo.at("ordType"), "conditional");
    EXPECT_EQ(algo.at("slTriggerPx"), "29000");
    EXPECT_EQ(algo.at("slOrdPx"), "-1");
    EXPECT_EQ(algo.at("algoClOrdId"), "stop1");
}

// OKX lists every swap under "SWAP", linear and inverse alike: the open
// orders and algo orders of one account trading both swaps, and the
// instruments. Each swap client keeps its own market's, built from OKX's
// list or from the cache, so that the linear client neither lists a
// BTC-USD-SWAP order as USD/BTC nor places one.
TEST_F(OkxClients, SwapClientsListOnlyTheirOwnMarket) {
    auto linear_client = make<linear::Client>();
    auto inverse_client = make<inverse::Client>();
    ASSERT_TRUE(linear_client && inverse_client);
    using Type = ent::order::OrderType;
    const auto down = Type::stop_market(ent::order::Direction::Down, 29000);
    // Linear: 2 contracts of 0.01 BTC, a stop of 1; inverse: 3 contracts of
    // 100 USD, a stop of 5. In turns, so that the other market's come between.
    const std::vector<std::pair<const linear::SwapFamilyClient*, ent::order::OrderRequest>> placed{
        {linear_client.get(), order({"BTC", "USDT"}, Type::limit(), ent::order::OrderSide::Buy, 0.02, 29000)},
        {inverse_client.get(), order({"BTC", "USD"}, Type::limit(), ent::order::OrderSide::Buy, 300, 29000)},
        {linear_client.get(), order({"BTC", "USDT"}, down, ent::order::OrderSide::Sell, 0.01, 30000)},
        {inverse_client.get(), order({"BTC", "USD"}, down, ent::order::OrderSide::Sell, 500, 30000)},
    };
    for (const auto& [client, request] : placed) {
        auto sent = run(client->place_order(request));
        ASSERT_TRUE(sent.has_value()) << sent.error();
    }

    struct Row {
        std::string name;
        const linear::SwapFamilyClient* client;
        std::string instrument;
        std::vector<double> quantities; // the order's, then the stop's
        std::set<std::string> instruments;
        std::string quote;
        ent::CurrencyPair other;
    };
    const std::vector<Row> rows{
        {"linear", linear_client.get(), "BTC-USDT-SWAP", {0.02, 0.01},
         {"BTC-USDT-SWAP", "ETH-USDT-SWAP", "DOGE-USDT-SWAP", "ADA-USDT-SWAP", "YFI-USDT-SWAP"}, "USDT",
         {"BTC", "USD"}},
        {"inverse", inverse_client.get(), "BTC-USD-SWAP", {300, 500}, {"BTC-USD-SWAP", "ETH-USD-SWAP"}, "USD",
         {"BTC", "USDT"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto open = run(row.client->get_open_orders(std::nullopt, std::nullopt));
        ASSERT_TRUE(open.has_value()) << open.error();
        std::vector<std::string> instruments;
        std::vector<double> quantities;
        for (const auto& listed : *open) {
            instruments.push_back(listed.symbol.value_or(""));
            quantities.push_back(listed.quantity.value_or(0));
        }
        EXPECT_EQ(instruments, (std::vector<std::string>{row.instrument, row.instrument}));
        EXPECT_EQ(quantities, row.quantities);

        std::set<std::string> listed;
        for (const auto& [instrument, info] : row.client->unified_symbols()) {
            listed.insert(instrument);
            EXPECT_EQ(info.symbol.quote, row.quote) << instrument;
        }
        EXPECT_EQ(listed, row.instruments);
        std::set<std::string> records;
        for (const auto& [instrument, record] : row.client->symbol_records())
            records.insert(instrument);
        EXPECT_TRUE(std::includes(records.begin(), records.end(), listed.begin(), listed.end()));
        EXPECT_EQ(std::count_if(records.begin(), records.end(),
                                [&](const std::string& id) { return id.ends_with("-" + row.quote + "-SWAP"); }),
                  static_cast<std::ptrdiff_t>(records.size()))
            << "an instrument of the other market is held";

        clear_requests();
        auto other = run(row.client->place_order(
            order(row.other, Type::limit(), ent::order::OrderSide::Buy, row.quantities.front(), 29000)));
        ASSERT_FALSE(other.has_value());
        EXPECT_NE(other.error().message().find("This currency pair is invalid"), std::string::npos)
            << other.error();
        EXPECT_TRUE(requests().empty());
    }

    // The same from the lists the first clients cached, asking nothing.
    clear_requests();
    auto linear_cached = run(linear::Client::create(config()));
    auto inverse_cached = run(inverse::Client::create(config()));
    ASSERT_TRUE(linear_cached.has_value() && inverse_cached.has_value());
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ((*linear_cached)->unified_symbols().size(), rows[0].instruments.size());
    EXPECT_EQ((*inverse_cached)->unified_symbols().size(), rows[1].instruments.size());
    EXPECT_FALSE((*linear_cached)->symbol_records().contains("BTC-USD-SWAP"));
    EXPECT_FALSE((*inverse_cached)->symbol_records().contains("BTC-USDT-SWAP"));
}

// A take profit and a stop loss go attached to the order, as the one entry
// of "attachAlgoOrds" with every value text: the fake, as OKX since 2025,
// refuses them as top-level keys (54070). Spot sends its own; the swaps,
// linear and inverse, send them through the body they share. The order
// rests, and its open-order record carries them back.
TEST_F(OkxClients, TakeProfitAndStopLossGoAttached) {
    auto spot_client = make<spot::Client>();
    auto linear_client = make<linear::Client>();
    auto inverse_client = make<inverse::Client>();
    ASSERT_TRUE(spot_client && linear_client && inverse_client);
    const ent::order::ExtraParams protection{{"stopLossPrice", "28000"}, {"takeProfitPrice", "31000"}};
    ent::order::ExtraParams typed = protection;
    typed.emplace("stopLossTriggerType", "mark");
    typed.emplace("takeProfitTriggerType", "index");
    using Open = vx_exchanges::okx::rest::OpenOrders;
    struct Row {
        std::string name;
        const vx_core::domain::exchanges::rest_caller::UnifiedRestClient* client;
        std::function<vx_exchanges::okx::rest::Result<Open>(const ent::CurrencyPair&)> open;
        ent::order::OrderRequest request;
        std::string instrument;
        const char* attached;
    };
    const auto open_of = [](const auto& client) {
        return [&client](const ent::CurrencyPair& pair) { return run(client->get_open_orders(pair, std::nullopt)); };
    };
    const char* plain = R"([{"slTriggerPx":"28000","slOrdPx":"28000","tpTriggerPx":"31000","tpOrdPx":"31000"}])";
    const std::vector<Row> rows{
        {"spot", spot_client.get(), open_of(spot_client), limit_order({"BTC", "USDT"}, 0.01, 29500, protection),
         "BTC-USDT", plain},
        {"inverse swap, 500 USD in 5 contracts, with trigger types", inverse_client.get(), open_of(inverse_client),
         limit_order({"BTC", "USD"}, 500, 29500, typed), "BTC-USD-SWAP",
         R"([{"slTriggerPx":"28000","slOrdPx":"28000","tpTriggerPx":"31000","tpOrdPx":"31000",)"
         R"("slTriggerPxType":"mark","tpTriggerPxType":"index"}])"},
        {"linear swap", linear_client.get(), open_of(linear_client),
         limit_order({"BTC", "USDT"}, 0.01, 29500, protection), "BTC-USDT-SWAP", plain},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clear_requests();
        auto request = row.request;
        request.side = ent::order::OrderSide::Buy;
        auto placed = run(row.client->unified_create_order(request));
        ASSERT_TRUE(placed.has_value()) << placed.error();
        const boost::json::object body = sent_body();
        EXPECT_EQ(body.at("instId"), boost::json::value(row.instrument));
        EXPECT_EQ(body.at("attachAlgoOrds"), boost::json::parse(row.attached));
        for (const char* key : {"slTriggerPx", "slOrdPx", "tpTriggerPx", "tpOrdPx", "slTriggerPxType",
                                "tpTriggerPxType"})
            EXPECT_FALSE(body.contains(key)) << key;

        auto open = row.open(request.currency_pair);
        ASSERT_TRUE(open.has_value()) << open.error();
        ASSERT_EQ(open->size(), 1u);
        EXPECT_EQ(open->front().exchange_order_id, placed->exchange_order_id);
        const auto attached = vx_exchanges::okx::models::attached_tp_sl(open->front().orig);
        EXPECT_EQ(attached.sl_trigger_price, 28000.0);
        EXPECT_EQ(attached.sl_order_price, 28000.0);
        EXPECT_EQ(attached.tp_trigger_price, 31000.0);
        EXPECT_EQ(attached.tp_order_price, 31000.0);
        EXPECT_FALSE(attached.attach_algo_id.empty());
        ent::order::CancelOrderRequest cancel;
        cancel.order_id = ent::order::OrderId(placed->exchange_order_id);
        cancel.currency_pair = request.currency_pair;
        ASSERT_TRUE(run(row.client->unified_cancel_order(cancel)).has_value());
    }
}

TEST_F(OkxClients, SwapRefusals) {
    auto linear_client = make<linear::Client>();
    auto inverse_client = make<inverse::Client>();
    ASSERT_TRUE(linear_client && inverse_client);
    auto stop = order({"BTC", "USD"}, ent::order::OrderType::stop_market(ent::order::Direction::Up, 31000),
                      ent::order::OrderSide::Buy, 5'000'000, 30000);
    auto bad_sl = order({"ETH", "USDT"}, ent::order::OrderType::limit(), ent::order::OrderSide::Buy, 1, 2000);
    bad_sl.extra_params = ent::order::ExtraParams{{"stopLossPrice", "2000"}};
    // A buy's take profit below its price; a sell's stop loss below and take
    // profit above its price.
    auto low_tp = order({"BTC", "USD"}, ent::order::OrderType::limit(), ent::order::OrderSide::Buy, 500, 30000);
    low_tp.extra_params = ent::order::ExtraParams{{"takeProfitPrice", "29000"}, {"stopLossPrice", "28000"}};
    auto sell_sl = order({"ETH", "USDT"}, ent::order::OrderType::limit(), ent::order::OrderSide::Sell, 1, 2000);
    sell_sl.extra_params = ent::order::ExtraParams{{"stopLossPrice", "1900"}};
    auto sell_tp = sell_sl;
    sell_tp.extra_params = ent::order::ExtraParams{{"takeProfitPrice", "2100"}};
    struct Row {
        std::string name;
        const linear::SwapFamilyClient* client;
        ent::order::OrderRequest request;
        std::string text;
    };
    const std::vector<Row> rows{
        {"less than one linear contract", linear_client.get(),
         order({"ETH", "USDT"}, ent::order::OrderType::limit(), ent::order::OrderSide::Buy, 0.05, 2000),
         "The quantity is invalid: 0.05, one contract value is: 0.1, so quantity must be greater than: 0.1"},
        {"less than one inverse contract", inverse_client.get(),
         order({"BTC", "USD"}, ent::order::OrderType::limit(), ent::order::OrderSide::Buy, 50, 30000),
         "The quantity is invalid: 0.0, so quantity must be greater than: 1.0"},
        {"inverse stop beyond the market orders' limit", inverse_client.get(), stop,
         "The market order quantity(Cont) is invalid: 50000.0, market order quantity must smaller than 30000.0"},
        {"stop loss at the price", linear_client.get(), bad_sl, "The sl price is invalid: \"2000\""},
        {"an inverse buy's take profit below its price", inverse_client.get(), low_tp,
         "The tp price is invalid: \"29000\""},
        {"a sell's stop loss below its price", linear_client.get(), sell_sl, "The sl price is invalid: \"1900\""},
        {"a sell's take profit above its price", linear_client.get(), sell_tp, "The tp price is invalid: \"2100\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto refused = run(row.client->place_order(row.request));
        ASSERT_FALSE(refused.has_value());
        EXPECT_NE(refused.error().message().find(row.text), std::string::npos) << refused.error();
    }
    ent::order::ReplaceOrderRequest amend;
    amend.currency_pair = {"BTC", "USD"};
    auto no_amend = run(inverse_client->unified_replace_order(amend));
    ASSERT_FALSE(no_amend.has_value());
    EXPECT_NE(vx_core::domain::exchanges::rest_caller::debug_string(no_amend.error())
                  .find("OkxInverse does not support replace_order"),
              std::string::npos);
    EXPECT_TRUE(requests().empty());
}

// Amendment sends the new size in contracts; the fake's open order shows it.
TEST_F(OkxClients, LinearAmendment) {
    auto client = make<linear::Client>();
    ASSERT_TRUE(client);
    auto placed = run(client->unified_create_order(
        order({"ETH", "USDT"}, ent::order::OrderType::limit(), ent::order::OrderSide::Buy, 0.5, 1500)));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    clear_requests();
    ent::order::ReplaceOrderRequest amend;
    amend.currency_pair = {"ETH", "USDT"};
    amend.order_id = placed->exchange_order_id;
    amend.quantity = 1.2;
    amend.price = 1490;
    auto amended = run(client->unified_replace_order(amend));
    ASSERT_TRUE(amended.has_value()) << amended.error();
    EXPECT_EQ(amended->exchange_order_id, placed->exchange_order_id);
    EXPECT_TRUE(matches(last_request(), {"POST", "/api/v5/trade/amend-order", {},
                                         value{{"instId", "ETH-USDT-SWAP"},
                                               {"ordId", placed->exchange_order_id.value},
                                               {"newSz", "12"},
                                               {"newPx", "1490"}}}));
    auto open = run(client->get_open_orders(ent::CurrencyPair("ETH", "USDT"), std::nullopt));
    ASSERT_TRUE(open.has_value() && open->size() == 1u);
    EXPECT_EQ(open->front().quantity.value_or(0), 1.2);
    EXPECT_DOUBLE_EQ(open->front().price.value_or(0), 1490);
}

// Option ids from a pair and the option parameters, and back from the list.
TEST_F(OkxClients, OptionInstrumentIdsBothWays) {
    const ent::CurrencyPair pair("BTC", "USD");
    struct Row {
        ent::order::ExtraParams params;
        std::string id;
    };
    const std::vector<Row> rows{
        {btc_call(), "BTC-USD-240329-50000-C"},
        // Any time of the expiry day names the same option.
        {{{"option_delivery_date", "1711756799000"}, {"option_price", "50000"}, {"option_type", "C"}},
         "BTC-USD-240329-50000-C"},
        {{{"option_delivery_date", "1711699200000"}, {"option_price", "50000"}, {"option_type", "put"}},
         "BTC-USD-240329-50000-P"},
        {{{"option_delivery_date", "1711699200000"}, {"option_price", "50000"}, {"option_type", "x"}},
         "BTC-USD-240329-50000-P"},
        {{}, "BTC-USD---"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(option::option_instrument_id(pair, row.params), row.id);
    }

    auto client = make<option::Client>();
    ASSERT_TRUE(client);
    auto one = run(client->unified_symbol_info(pair, btc_call()));
    ASSERT_TRUE(one.has_value()) << one.error();
    ASSERT_EQ(one->size(), 1u);
    const auto& info = one->at("BTC-USD-240329-50000-C");
    EXPECT_EQ(info.symbol, pair);
    ASSERT_TRUE(info.option_info.has_value());
    EXPECT_DOUBLE_EQ(info.option_info->price, 50000);
    EXPECT_EQ(info.option_info->option_type, ent::market::OptionType::Call);
    EXPECT_EQ(info.option_info->settle_coin, "BTC");
    EXPECT_EQ(info.quantity_precision, 2);
    EXPECT_DOUBLE_EQ(info.min_qty, 0.01);
    EXPECT_DOUBLE_EQ(info.max_qty, 50);
    auto all = run(client->unified_symbol_info(std::nullopt, std::nullopt));
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->size(), 6u);
    EXPECT_TRUE(all->contains("ETH-USD-240329-3000-C"));
    auto missing = run(client->unified_symbol_info(pair, std::nullopt));
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(vx_core::domain::exchanges::rest_caller::debug_string(missing.error())
                  .find("Unable to find symbol info for BTC-USD---"),
              std::string::npos);
}

TEST_F(OkxClients, OptionOrdersAndAmendment) {
    auto client = make<option::Client>();
    ASSERT_TRUE(client);
    auto request = limit_order({"BTC", "USD"}, 0.057, 0.0125, btc_call());
    request.reduce_only = true;
    auto placed = run(client->unified_create_order(request));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_TRUE(matches(last_request(),
                        {"POST", "/api/v5/trade/order", {},
                         boost::json::parse(R"({"instId":"BTC-USD-240329-50000-C","sz":"5","px":"0.0125",)"
                                            R"("side":"buy","ordType":"limit","reduceOnly":true,"tdMode":"cross"})")}));
    clear_requests();
    ent::order::ReplaceOrderRequest amend;
    amend.currency_pair = {"BTC", "USD"};
    amend.order_id = placed->exchange_order_id;
    amend.quantity = 0.1;
    amend.price = 0.015;
    amend.extra_params = btc_call();
    auto amended = run(client->unified_replace_order(amend));
    ASSERT_TRUE(amended.has_value()) << amended.error();
    EXPECT_TRUE(matches(last_request(), {"POST", "/api/v5/trade/amend-order", {},
                                         value{{"instId", "BTC-USD-240329-50000-C"},
                                               {"ordId", placed->exchange_order_id.value},
                                               {"newSz", "10"},
                                               {"newPx", "0.015"}}}));
    ent::order::CancelOrderRequest cancel;
    cancel.order_id = ent::order::ClientOrderId("abc");
    cancel.currency_pair = ent::CurrencyPair("BTC", "USD");
    cancel.extra_params = btc_call();
    clear_requests();
    auto cancelled = run(client->unified_cancel_order(cancel));
    EXPECT_FALSE(cancelled.has_value()); // the fake holds no order "abc"
    EXPECT_TRUE(matches(last_request(), {"POST", "/api/v5/trade/cancel-order", {},
                                         value{{"instId", "BTC-USD-240329-50000-C"}, {"clOrdId", "abc"}}}));
}

// An order OKX refuses under HTTP 200 (code 1, the order's own code inside)
// fails on every market, the option market included.
TEST_F(OkxClients, RefusedOrderInA200ReplyFails) {
    auto spot_client = make<spot::Client>();
    auto option_client = make<option::Client>();
    ASSERT_TRUE(spot_client && option_client);
    const std::vector<std::pair<std::string, const vx_core::domain::exchanges::rest_caller::UnifiedRestClient*>>
        clients{{"spot", spot_client.get()}, {"option", option_client.get()}};
    for (const auto& [name, client] : clients) {
        SCOPED_TRACE(name);
        fake().command({{"cmd", "refuse_orders"}, {"sCode", "51008"}, {"sMsg", "Insufficient balance"}});
        auto request = name == "spot" ? limit_order({"BTC", "USDT"}, 0.01, 20000)
                                      : limit_order({"BTC", "USD"}, 0.05, 0.01, btc_call());
        auto refused = run(client->unified_create_order(request));
        ASSERT_FALSE(refused.has_value());
        ASSERT_NE(refused.error().exchange_error(), nullptr) << refused.error();
        // The order's own code and message, not only OKX's "All operations failed".
        EXPECT_EQ(refused.error().exchange_error()->code(), 51008);
        EXPECT_EQ(refused.error().exchange_error()->message(), "All operations failed: 51008 Insufficient balance");
        EXPECT_EQ(refused.error().exchange_error()->kind(), ExchangeErrorKind::InvalidOrder);
    }
    auto open = fake().command({{"cmd", "open_orders"}});
    EXPECT_TRUE(open.at("orders").as_array().empty());
}

// Options: a trade mode as OKX requires ("cross" unless the caller's
// "tradeMode" names another), sizes in contracts, and no market orders,
// which OKX does not take on options.
TEST_F(OkxClients, OptionOrdersAsOkxTakesThem) {
    auto client = make<option::Client>();
    ASSERT_TRUE(client);
    auto ioc = limit_order({"BTC", "USD"}, 0.057, 0.0125, btc_call());
    ioc.time_in_force = ent::order::TimeInForce::IOC;
    ioc.side = ent::order::OrderSide::Sell;
    auto isolated = limit_order({"BTC", "USD"}, 0.03, 0.0125, btc_call());
    isolated.extra_params->emplace("tradeMode", "isolated");
    const std::vector<std::pair<ent::order::OrderRequest, value>> rows{
        {ioc, boost::json::parse(R"({"instId":"BTC-USD-240329-50000-C","sz":"5","px":"0.0125","side":"sell",)"
                                 R"("ordType":"ioc","tdMode":"cross"})")},
        {isolated, boost::json::parse(R"({"instId":"BTC-USD-240329-50000-C","sz":"3","px":"0.0125","side":"buy",)"
                                      R"("ordType":"limit","tdMode":"isolated"})")},
    };
    for (const auto& [request, body] : rows) {
        SCOPED_TRACE(body.as_object().at("ordType").as_string().c_str());
        clear_requests();
        auto placed = run(client->unified_create_order(request));
        ASSERT_TRUE(placed.has_value()) << placed.error();
        EXPECT_TRUE(matches(last_request(), {"POST", "/api/v5/trade/order", {}, body}));
    }
    // The IOC order filled at once; nothing rests.
    EXPECT_EQ(fake().command({{"cmd", "open_orders"}}).at("orders").as_array().size(), 1u);
    clear_requests();
    auto market = order({"BTC", "USD"}, ent::order::OrderType::market(), ent::order::OrderSide::Buy, 0.05, 40);
    market.extra_params = btc_call();
    auto refused = run(client->place_order(market));
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().message().find("OKX takes no market orders on options"), std::string::npos)
        << refused.error();
    EXPECT_TRUE(requests().empty());
}

// OKX rests an "ordType" of "limit" as good-till-cancelled: the time in
// force goes as the order type itself.
TEST_F(OkxClients, TimeInForceGoesAsTheOrderType) {
    auto spot_client = make<spot::Client>();
    auto linear_client = make<linear::Client>();
    ASSERT_TRUE(spot_client && linear_client);
    using ent::order::TimeInForce;
    struct Row {
        TimeInForce tif;
        ent::order::OrderType type;
        std::string ord_type;
        bool priced;
    };
    const std::vector<Row> rows{
        {TimeInForce::IOC, ent::order::OrderType::limit(), "ioc", true},
        {TimeInForce::FOK, ent::order::OrderType::limit(), "fok", true},
        {TimeInForce::PostOnly, ent::order::OrderType::limit(), "post_only", true},
        {TimeInForce::GTC, ent::order::OrderType::limit(), "limit", true},
        {TimeInForce::GTC, ent::order::OrderType::limit_maker(), "post_only", true},
        {TimeInForce::IOC, ent::order::OrderType::market(), "market", false},
    };
    const std::vector<std::pair<const vx_core::domain::exchanges::rest_caller::UnifiedRestClient*, ent::CurrencyPair>>
        clients{{spot_client.get(), {"BTC", "USDT"}}, {linear_client.get(), {"ETH", "USDT"}}};
    for (const auto& [client, pair] : clients) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.ord_type + " " + pair.base + "/" + pair.quote);
            fake().reset();
            clear_requests();
            auto request = order(pair, row.type, ent::order::OrderSide::Sell, 0.5, 1500);
            request.time_in_force = row.tif;
            auto placed = run(client->unified_create_order(request));
            ASSERT_TRUE(placed.has_value()) << placed.error();
            const auto body = sent_body();
            EXPECT_EQ(body.at("ordType"), value(row.ord_type.c_str()));
            EXPECT_EQ(body.contains("px"), row.priced);
            // Only limit and post-only orders rest on the book.
            const bool rests = row.ord_type == "limit" || row.ord_type == "post_only";
            EXPECT_EQ(fake().command({{"cmd", "open_orders"}}).at("orders").as_array().size(), rests ? 1u : 0u);
        }
    }
}

// A margin order always borrows automatically: "auto_repay" and
// "auto_borrow" leave "quickMgnType" as it is; the other keys pass.
TEST_F(OkxClients, SpotMarginIgnoresTheBorrowingParameters) {
    auto client = make<spotmargin::Client>();
    ASSERT_TRUE(client);
    auto request = order({"BTC", "USDT"}, ent::order::OrderType::limit(), ent::order::OrderSide::Buy, 0.01, 30000);
    request.extra_params = ent::order::ExtraParams{{"auto_repay", "manual"}, {"auto_borrow", "auto_repay"},
                                                   {"ccy", "USDC"}};
    auto placed = run(client->unified_create_order(request));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_TRUE(matches(last_request(),
                        {"POST", "/api/v5/trade/order", {},
                         boost::json::parse(R"({"instId":"BTC-USDT","sz":"0.01","px":"30000","side":"buy",)"
                                            R"("ordType":"limit","tdMode":"cross","ccy":"USDC",)"
                                            R"("quickMgnType":"auto_borrow"})")}));
    // Plain spot still passes them on.
    auto spot_client = make<spot::Client>();
    ASSERT_TRUE(spot_client);
    request.extra_params = ent::order::ExtraParams{{"auto_repay", "manual"}};
    auto spot_placed = run(spot_client->unified_create_order(request));
    ASSERT_TRUE(spot_placed.has_value()) << spot_placed.error();
    EXPECT_EQ(sent_body().at("quickMgnType"), value("manual"));
}

// Every request says its environment: "0" on mainnet, "1" on demo; the
// fake refuses a demo key that does not ask for simulated trading.
TEST_F(OkxClients, EnvironmentReachesEveryRequest) {
    for (const ent::Environment environment : {ent::Environment::Mainnet, ent::Environment::Demo}) {
        SCOPED_TRACE(std::string(ent::to_string(environment)));
        fake().reset();
        auto client = run(linear::Client::create(config(environment)));
        ASSERT_TRUE(client.has_value()) << client.error();
        auto placed = run((*client)->unified_create_order(limit_order({"ETH", "USDT"}, 0.5, 1500)));
        ASSERT_TRUE(placed.has_value()) << placed.error();
        ent::order::CancelOrderRequest cancel;
        cancel.order_id = placed->exchange_order_id;
        cancel.currency_pair = ent::CurrencyPair("ETH", "USDT");
        ASSERT_TRUE(run((*client)->unified_cancel_order(cancel)).has_value());
        const std::string expected = environment == ent::Environment::Demo ? "1" : "0";
        auto recorded = requests();
        ASSERT_EQ(recorded.size(), 3u);
        for (const auto& request : recorded) {
            EXPECT_EQ(header_of(request, "x-simulated-trading"), expected) << path_of(request);
            EXPECT_EQ(request.as_object().at("signature_ok"), true);
        }
    }
}

TEST_F(OkxClients, TestnetIsRefusedBeforeAnythingIsSent) {
    auto refused = run(spot::Client::create(config(ent::Environment::Testnet)));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "not implemented: Testnet is not supported on OKX");
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(cache->entry_count(), 0u);
}

// Neither the secret nor the passphrase nor a signature shows in any log
// line or error, a refused login included.
TEST_F(OkxClients, NoSecretInLogsOrErrors) {
    vx_core::log::ScopedCapture capture(vx_core::log::LevelFilter::Trace);
    auto client = make<option::Client>();
    ASSERT_TRUE(client);
    std::vector<std::string> texts{client->debug_string()};
    auto placed = run(client->unified_create_order(limit_order({"BTC", "USD"}, 0.05, 0.01, btc_call())));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    script("/api/v5/trade/order", {{"code", 50105}, {"msg", "passphrase incorrect"}, {"status", 401}});
    auto refused = run(client->unified_create_order(limit_order({"BTC", "USD"}, 0.05, 0.01, btc_call())));
    ASSERT_FALSE(refused.has_value());
    texts.push_back(vx_core::domain::exchanges::rest_caller::debug_string(refused.error()));
    for (const auto& record : capture.sink().records())
        texts.push_back(record.text);
    std::vector<std::string> secrets{std::string(kSecret), std::string(kPassphrase)};
    for (const auto& request : requests())
        secrets.push_back(header_of(request, "OK-ACCESS-SIGN"));
    for (const std::string& secret : secrets)
        for (const std::string& text : texts)
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

TEST_F(OkxClients, UnservedOperations) {
    auto client = make<spot::Client>();
    auto option_client = make<option::Client>();
    ASSERT_TRUE(client && option_client);
    using vx_core::domain::exchanges::rest_caller::debug_string;
    auto positions = run(client->unified_get_open_positions(std::nullopt, std::nullopt));
    ASSERT_FALSE(positions.has_value());
    EXPECT_NE(debug_string(positions.error()).find("Rest API does not support get open positions!"),
              std::string::npos);
    auto option_positions = run(option_client->unified_get_open_positions(std::nullopt, std::nullopt));
    ASSERT_FALSE(option_positions.has_value());
    EXPECT_NE(debug_string(option_positions.error()).find("okx_option API does not support get open positions yet!"),
              std::string::npos);
    ent::order::CancelAllOrdersRequest all;
    all.currency_pair = {"BTC", "USDT"};
    EXPECT_FALSE(run(client->unified_cancel_all_orders(all)).has_value());
    EXPECT_FALSE(run(client->unified_order_book_snapshot({"BTC", "USDT"}, std::nullopt)).has_value());
    EXPECT_FALSE(run(client->unified_replace_order(ent::order::ReplaceOrderRequest{})).has_value());
    EXPECT_TRUE(requests().empty());
}

} // namespace
