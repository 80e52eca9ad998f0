#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "binance/inverse/rest/client.hpp"
#include "binance/linear/rest/client.hpp"
#include "binance/option/rest/client.hpp"
#include "binance/spot/rest/client.hpp"
#include "binance/spotmargin/rest/client.hpp"
#include "binance/tests/rest/fake_binance_support.hpp"
#include "vx_core/domain/exchanges/rest_caller/order_state_query.hpp"

// The state of one order as every Binance market's REST client tells it to a
// trader whose order stream was down: open, filled, cancelled and unknown
// orders, by the client's id and by the exchange's, against the fake's order
// queries (GET of the order endpoint, signed).

namespace {

using namespace binance_test;
using ent::order::OrderSide;
using ent::order::OrderStatus;
using ent::order::OrderType;
using vx_core::domain::exchanges::rest_caller::OrderStateQuery;
using vx_core::domain::exchanges::rest_caller::UnifiedRestClient;

// One market: how to build its client, what a resting limit order of it is,
// and the pair its updates carry.
struct Market {
    std::string name;
    std::string fake_market; // the fake's word for it
    std::string order_path;
    ent::Exchange exchange;
    ent::CurrencyPair pair;  // as the market's stream gives it
    std::function<std::unique_ptr<UnifiedRestClient>(vx_core::cache::SharedCache)> make;
    std::function<ent::order::OrderRequest()> limit;
    double price = 0;
    double quantity = 0;
    bool hedge_mode = false;
};

template <typename Client>
std::unique_ptr<UnifiedRestClient> build(vx_core::cache::SharedCache cache) {
    auto built = run(Client::create(config_for(std::move(cache))));
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().to_string());
    return built ? std::unique_ptr<UnifiedRestClient>(std::move(*built)) : nullptr;
}

std::vector<Market> markets() {
    const auto limit = [](std::string base, std::string quote, double quantity, double price) {
        return [=] { return order(base, quote, OrderType::limit(), OrderSide::Buy, quantity, price); };
    };
    return {
        {"spot", "spot", "/api/v3/order", ent::Exchange::BinanceSpot, {"BTC", "USDT"},
         build<vx_exchanges::binance::spot::rest::client::Client>, limit("BTC", "USDT", 0.01, 29000), 29000, 0.01},
        {"margin", "margin", "/sapi/v1/margin/order", ent::Exchange::BinanceSpotMargin, {"BTC", "USDT"},
         build<vx_exchanges::binance::spotmargin::rest::client::Client>, limit("BTC", "USDT", 0.01, 29000), 29000,
         0.01},
        {"usdm", "usdm", "/fapi/v1/order", ent::Exchange::BinanceLinear, {"BTC", "USDT"},
         build<vx_exchanges::binance::linear::rest::client::Client>, limit("BTC", "USDT", 0.01, 29000), 29000, 0.01},
        {"coinm", "coinm", "/dapi/v1/order", ent::Exchange::BinanceInverse, {"BTC", "USD"},
         build<vx_exchanges::binance::inverse::rest::client::Client>, limit("BTC", "USD", 2, 29000), 29000, 2},
        {"option", "option", "/eapi/v1/order", ent::Exchange::BinanceOption, {"BTC", "240628-60000-C"},
         build<vx_exchanges::binance::option::rest::client::Client>,
         [] {
             auto request = order("BTC", "USDT", OrderType::limit(), OrderSide::Buy, 0.5, 1200);
             // 28 June 2024, 08:00 UTC.
             request.extra_params = ent::order::ExtraParams{
                 {"option_delivery_date", "1719561600000"}, {"option_price", "60000"}, {"option_type", "call"}};
             return request;
         },
         1200, 0.5, true},
    };
}

class OrderStateTest : public ::testing::TestWithParam<Market> {
protected:
    void SetUp() override {
        fake_binance().reset();
        route_binance();
    }

    // Places a resting limit order under the client id; its exchange id.
    std::string place(const UnifiedRestClient& client, const std::string& client_id) {
        auto request = GetParam().limit();
        request.client_order_id = ent::order::ClientOrderId{client_id};
        auto placed = run(client.unified_create_order(request));
        EXPECT_TRUE(placed.has_value()) << (placed ? "" : to_string(placed.error()));
        return placed ? placed->exchange_order_id.value : std::string();
    }

    std::optional<ent::market::UnifiedOrderUpdate> state(const UnifiedRestClient& client, ent::order::OrderId id) {
        // As the trader finds it: beside the unified interface.
        const auto* query = dynamic_cast<const OrderStateQuery*>(&client);
        EXPECT_NE(query, nullptr);
        if (query == nullptr)
            return std::nullopt;
        auto answer = run(query->unified_order_state(GetParam().pair, std::move(id)));
        EXPECT_TRUE(answer.has_value()) << (answer ? "" : to_string(answer.error()));
        return answer ? *answer : std::nullopt;
    }

    void expect_order(const ent::market::UnifiedOrderUpdate& update, const std::string& client_id,
                      const std::string& exchange_id) {
        const Market& m = GetParam();
        EXPECT_EQ(update.symbol, m.pair);
        EXPECT_EQ(update.exchange, m.exchange);
        EXPECT_EQ(update.client_order_id, client_id);
        EXPECT_EQ(update.exchange_order_id, exchange_id);
        EXPECT_EQ(update.side, OrderSide::Buy);
        EXPECT_EQ(update.order_type.kind(), OrderType::Kind::Limit);
        EXPECT_EQ(update.size, m.quantity);
        EXPECT_EQ(update.price, m.price);
        EXPECT_EQ(update.is_hedge_mode, m.hedge_mode);
        EXPECT_GT(update.order_time.time_since_epoch().count(), 0);
    }

    std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> cache =
        std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(64);
};

TEST_P(OrderStateTest, OpenFilledCancelledAndUnknownOrders) {
    const Market& m = GetParam();
    auto client = m.make(cache);
    ASSERT_TRUE(client);
    const std::string open = place(*client, "state-open");
    const std::string filled = place(*client, "state-filled");
    const std::string cancelled = place(*client, "state-cancelled");
    ASSERT_FALSE(open.empty() || filled.empty() || cancelled.empty());
    fake_binance().command({{"cmd", "fill_order"}, {"market", m.fake_market}, {"clientOrderId", "state-filled"}});
    ent::order::CancelOrderRequest cancel;
    cancel.currency_pair = m.limit().currency_pair;
    cancel.order_id = ent::order::OrderId(ent::order::ClientOrderId{"state-cancelled"});
    cancel.extra_params = m.limit().extra_params;
    ASSERT_TRUE(run(client->unified_cancel_order(cancel)).has_value());
    fake_binance().command({{"cmd", "clear_requests"}});

    struct Case {
        std::string name;
        ent::order::OrderId id;
        std::string client_id;
        std::string exchange_id;
        OrderStatus status;
        double filled;
        std::optional<double> base_fee = std::nullopt;
    };
    // The fake charges 0.1 % in the asset received: a spot or margin buy pays in the base.
    const bool spot_family = m.fake_market == "spot" || m.fake_market == "margin";
    const std::optional<double> filled_fee = spot_family ? std::optional<double>(m.quantity * 0.001) : std::nullopt;
    const std::vector<Case> cases{
        {"open, by the client's id", ent::order::ClientOrderId{"state-open"}, "state-open", open,
         OrderStatus::Created, 0.0},
        {"open, by the exchange's id", ent::order::ExchangeOrderId{open}, "state-open", open, OrderStatus::Created,
         0.0},
        {"filled while nobody listened", ent::order::ClientOrderId{"state-filled"}, "state-filled", filled,
         OrderStatus::Filled, m.quantity, filled_fee},
        {"cancelled", ent::order::ExchangeOrderId{cancelled}, "state-cancelled", cancelled, OrderStatus::Cancelled,
         0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto update = state(*client, c.id);
        ASSERT_TRUE(update.has_value());
        expect_order(*update, c.client_id, c.exchange_id);
        EXPECT_EQ(update->status, c.status);
        EXPECT_EQ(update->filled_size, c.filled);
        EXPECT_EQ(update->remain_size, m.quantity - c.filled);
        ASSERT_EQ(update->base_fee.has_value(), c.base_fee.has_value());
        if (c.base_fee) {
            EXPECT_NEAR(*update->base_fee, *c.base_fee, 1e-15);
        }
    }
    // What the queries put on the wire: GET of the order endpoint, signed;
    // for the filled spot or margin buy, GET of its trades by its order id.
    const auto all_sent = fake_binance().requests();
    const std::string trades_path = m.fake_market == "spot" ? "/api/v3/myTrades" : "/sapi/v1/margin/myTrades";
    std::vector<std::string> trade_queries;
    std::vector<boost::json::value> sent;
    for (const auto& request : all_sent) {
        EXPECT_EQ(request.as_object().at("method"), "GET");
        EXPECT_EQ(request.as_object().at("signature_ok"), true);
        if (path_of(request) == trades_path) {
            trade_queries.push_back(query_of(request));
        } else {
            EXPECT_EQ(path_of(request), m.order_path);
            sent.push_back(request);
        }
    }
    ASSERT_EQ(sent.size(), cases.size());
    ASSERT_EQ(trade_queries.size(), spot_family ? 1u : 0u);
    if (spot_family) {
        EXPECT_NE(trade_queries[0].find("symbol=BTCUSDT"), std::string::npos) << trade_queries[0];
        EXPECT_NE(trade_queries[0].find("orderId=" + filled), std::string::npos) << trade_queries[0];
    }
    const std::string client_key = m.fake_market == "option" ? "clientOrderId" : "origClientOrderId";
    EXPECT_NE(query_of(sent[0]).find(client_key + "=state-open"), std::string::npos) << query_of(sent[0]);
    EXPECT_NE(query_of(sent[1]).find("orderId=" + open), std::string::npos) << query_of(sent[1]);

    // Binance does not know it: none, not an error.
    EXPECT_FALSE(state(*client, ent::order::ClientOrderId{"never-placed"}).has_value());
    // An exchange id that is no number is refused before anything is sent.
    fake_binance().command({{"cmd", "clear_requests"}});
    const auto* query = dynamic_cast<const OrderStateQuery*>(client.get());
    ASSERT_NE(query, nullptr);
    auto refused = run(query->unified_order_state(m.pair, ent::order::ExchangeOrderId{"abc"}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(to_string(refused.error()).find("Binance order ids are numbers, not \"abc\""), std::string::npos)
        << to_string(refused.error());
    EXPECT_TRUE(fake_binance().requests().empty());
}

// A limit that traded better than its price: the answer tells what it
// traded at (the record's average price), not the limit.
TEST_P(OrderStateTest, AFilledOrderTellsWhatItTradedAt) {
    const Market& m = GetParam();
    if (m.fake_market == "spot" || m.fake_market == "margin")
        GTEST_SKIP() << "spot and margin order records carry no average price";
    auto client = m.make(cache);
    ASSERT_TRUE(client);
    ASSERT_FALSE(place(*client, "state-better").empty());
    const double better = m.price - 50;
    fake_binance().command({{"cmd", "fill_order"},
                            {"market", m.fake_market},
                            {"clientOrderId", "state-better"},
                            {"price", std::to_string(static_cast<int>(better))}});
    auto update = state(*client, ent::order::ClientOrderId{"state-better"});
    ASSERT_TRUE(update.has_value());
    EXPECT_EQ(update->status, OrderStatus::Filled);
    EXPECT_EQ(update->filled_size, m.quantity);
    EXPECT_EQ(update->price, better);
}

// A spot or margin sell receives the quote asset and pays its fee in it: no
// base fee, and its trades are not asked for. A trade list that cannot be had
// fails the answer rather than tell a buy without its fee.
TEST_P(OrderStateTest, OnlyABuysFeeIsAskedOfItsTrades) {
    const Market& m = GetParam();
    if (m.fake_market != "spot" && m.fake_market != "margin")
        GTEST_SKIP() << "only spot and margin fees are taken from the coins traded";
    auto client = m.make(cache);
    ASSERT_TRUE(client);
    auto sell = m.limit();
    sell.side = OrderSide::Sell;
    sell.price = 31000;
    sell.client_order_id = ent::order::ClientOrderId{"state-sold"};
    ASSERT_TRUE(run(client->unified_create_order(sell)).has_value());
    ASSERT_FALSE(place(*client, "state-bought").empty());
    for (const char* id : {"state-sold", "state-bought"})
        fake_binance().command({{"cmd", "fill_order"}, {"market", m.fake_market}, {"clientOrderId", id}});
    fake_binance().command({{"cmd", "clear_requests"}});

    auto sold = state(*client, ent::order::ClientOrderId{"state-sold"});
    ASSERT_TRUE(sold.has_value());
    EXPECT_EQ(sold->status, OrderStatus::Filled);
    EXPECT_EQ(sold->base_fee, std::nullopt);
    EXPECT_EQ(fake_binance().requests().size(), 1u);

    const std::string trades_path = m.fake_market == "spot" ? "/api/v3/myTrades" : "/sapi/v1/margin/myTrades";
    fake_binance().command({{"cmd", "script"},
                            {"path", trades_path},
                            {"fault", {{"code", -1003}, {"msg", "Too many requests."}}},
                            {"times", 1}});
    const auto* query = dynamic_cast<const OrderStateQuery*>(client.get());
    ASSERT_NE(query, nullptr);
    auto refused = run(query->unified_order_state(m.pair, ent::order::ClientOrderId{"state-bought"}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(to_string(refused.error()).find("Too many requests."), std::string::npos) << to_string(refused.error());
}

INSTANTIATE_TEST_SUITE_P(Binance, OrderStateTest, ::testing::ValuesIn(markets()),
                         [](const ::testing::TestParamInfo<Market>& param) { return param.param.name; });

// USD-M conditional orders live in the Algo Order API: one the order
// endpoint does not know is asked for there, and once triggered its order in
// the matching engine tells what it filled.
TEST(LinearAlgoOrderState, WaitingTriggeredAndCancelledConditionalOrders) {
    fake_binance().reset();
    route_binance();
    auto client = build<vx_exchanges::binance::linear::rest::client::Client>(
        std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(64));
    ASSERT_TRUE(client);
    const auto* query = dynamic_cast<const OrderStateQuery*>(client.get());
    ASSERT_NE(query, nullptr);
    auto place_stop = [&](std::string client_id) {
        auto stop = order("BTC", "USDT", OrderType::stop_market(ent::order::Direction::Down, 25000), OrderSide::Sell,
                          0.01, 30000);
        stop.client_order_id = ent::order::ClientOrderId{std::move(client_id)};
        auto placed = run(client->unified_create_order(stop));
        EXPECT_TRUE(placed.has_value()) << (placed ? "" : to_string(placed.error()));
        return placed ? placed->exchange_order_id.value : std::string();
    };
    const ent::CurrencyPair pair("BTC", "USDT");
    const std::string waiting = place_stop("stop-waiting");
    const std::string triggered = place_stop("stop-triggered");
    const std::string cancelled = place_stop("stop-cancelled");
    // An open long for the triggered stop to close.
    ASSERT_TRUE(run(client->unified_create_order(order("BTC", "USDT", OrderType::market(), OrderSide::Buy, 0.01,
                                                       30000)))
                    .has_value());
    fake_binance().command({{"cmd", "trigger_algo"}, {"clientAlgoId", "stop-triggered"}});
    ent::order::CancelOrderRequest cancel;
    cancel.currency_pair = pair;
    cancel.order_id = ent::order::OrderId(ent::order::ClientOrderId{"stop-cancelled"});
    ASSERT_TRUE(run(client->unified_cancel_order(cancel)).has_value());

    auto stop = run(query->unified_order_state(pair, ent::order::ClientOrderId{"stop-waiting"}));
    ASSERT_TRUE(stop.has_value() && stop->has_value()) << (stop ? "unknown" : to_string(stop.error()));
    EXPECT_EQ((*stop)->status, OrderStatus::Untriggered);
    EXPECT_EQ((*stop)->exchange_order_id, waiting);
    EXPECT_EQ((*stop)->client_order_id, "stop-waiting");
    EXPECT_EQ((*stop)->order_type, OrderType::stop_market(ent::order::Direction::Down, 25000));
    EXPECT_EQ((*stop)->filled_size, 0.0);

    auto fired = run(query->unified_order_state(pair, ent::order::ExchangeOrderId{triggered}));
    ASSERT_TRUE(fired.has_value() && fired->has_value()) << (fired ? "unknown" : to_string(fired.error()));
    EXPECT_EQ((*fired)->status, OrderStatus::Filled);
    EXPECT_EQ((*fired)->client_order_id, "stop-triggered");
    // It closed the position: the filled quantity is its size, at the mark price.
    EXPECT_EQ((*fired)->size, 0.01);
    EXPECT_EQ((*fired)->filled_size, 0.01);
    EXPECT_EQ((*fired)->price, 30000.0);

    auto gone = run(query->unified_order_state(pair, ent::order::ClientOrderId{"stop-cancelled"}));
    ASSERT_TRUE(gone.has_value() && gone->has_value()) << (gone ? "unknown" : to_string(gone.error()));
    EXPECT_EQ((*gone)->status, OrderStatus::Cancelled);
    EXPECT_EQ((*gone)->exchange_order_id, cancelled);

    auto unknown = run(query->unified_order_state(pair, ent::order::ClientOrderId{"never-placed"}));
    ASSERT_TRUE(unknown.has_value()) << to_string(unknown.error());
    EXPECT_FALSE(unknown->has_value());
}

} // namespace
