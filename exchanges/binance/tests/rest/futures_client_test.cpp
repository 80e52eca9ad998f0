#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "binance/inverse/rest/client.hpp"
#include "binance/linear/rest/client.hpp"
#include "binance/tests/rest/fake_binance_support.hpp"
#include "vx_core/log/capture.hpp"

// The Binance futures clients against the fake exchange: what each call puts
// on the wire, the checks made before anything is sent, positions of both
// sides, balances, funding and the cache entries of each market.

namespace {

using namespace binance_test;
using ent::order::OrderSide;
using ent::order::OrderType;
using ent::position::PositionSide;
namespace linear_rest = vx_exchanges::binance::linear::rest::client;
namespace inverse_rest = vx_exchanges::binance::inverse::rest::client;
namespace inverse_models = vx_exchanges::binance::inverse::rest::models;

class FuturesClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake().reset();
        route_binance();
    }

    FakeExchange& fake() { return fake_binance(); }
    boost::json::array requests() { return fake().requests(); }
    void clear() { fake().command({{"cmd", "clear_requests"}}); }

    std::unique_ptr<linear_rest::Client> linear_client() {
        auto client = run(linear_rest::Client::create(config_for(cache)));
        EXPECT_TRUE(client.has_value()) << (client ? "" : client.error().to_string());
        return client ? std::move(*client) : nullptr;
    }

    std::unique_ptr<inverse_rest::Client> inverse_client() {
        auto client = run(inverse_rest::Client::create(config_for(cache)));
        EXPECT_TRUE(client.has_value()) << (client ? "" : client.error().to_string());
        return client ? std::move(*client) : nullptr;
    }

    std::map<std::string, std::string> sent_params(std::string_view path, bool signed_request = true) {
        return binance_test::sent_params(fake(), path, signed_request);
    }

    void set_positions(std::string_view market, boost::json::array positions) {
        fake().command({{"cmd", "set_positions"}, {"market", market}, {"positions", std::move(positions)}});
    }

    std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> cache =
        std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(64);
};

// A USD-M stop-market entry (it opens a position when it triggers), placed at today's price of 30,000.
ent::order::OrderRequest linear_stop_entry(ent::order::Direction direction, double trigger, OrderSide side,
                                           double quantity) {
    auto request = order("BTC", "USDT", OrderType::stop_market(direction, trigger), side, quantity, 30000);
    request.opens_position = true;
    return request;
}

// --- construction -----------------------------------------------------------------

TEST_F(FuturesClientTest, LinearBuildsFromOneUnsignedRequestAndCachesTheWrittenRecord) {
    auto first = linear_client();
    auto second = linear_client();
    ASSERT_TRUE(first && second);
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(path_of(sent[0]), "/fapi/v1/exchangeInfo");
    EXPECT_EQ(query_of(sent[0]), "");
    EXPECT_EQ(first->client_id(), "binance-linear_contract");
    EXPECT_EQ(run(first->base_url()), "testnet.binancefuture.com");
    const auto stored = cache->get("testnet.binancefuture.com_symbol_info").value();
    ASSERT_TRUE(stored.has_value());
    EXPECT_NE(stored->find(R"("symbol_filters":[{"filterType":"PRICE_FILTER","minPrice":"556.8")"), std::string::npos)
        << *stored;
    EXPECT_NE(stored->find(R"("multiplierDecimal":"4")"), std::string::npos);

    // The contract of the documented example: precisions from the minimums,
    // the market lot size's bounds, the minimum notional.
    auto info = run(second->unified_symbol_info(ent::CurrencyPair("BTC", "USDT"), std::nullopt));
    ASSERT_TRUE(info.has_value()) << info.error();
    const auto& btc = info->at("BTCUSDT");
    EXPECT_EQ(btc.price_precision, 1);
    EXPECT_EQ(btc.quantity_precision, 3);
    EXPECT_DOUBLE_EQ(btc.tick_size, 0.1);
    EXPECT_DOUBLE_EQ(btc.max_qty, 120);
    EXPECT_DOUBLE_EQ(btc.min_qty, 0.001);
    EXPECT_DOUBLE_EQ(btc.min_amount, 100);
    EXPECT_EQ(btc.max_amount, std::numeric_limits<double>::max());
    // A dated contract is listed, but no pair names it.
    auto all = run(second->unified_symbol_info(std::nullopt, std::nullopt));
    ASSERT_TRUE(all.has_value());
    EXPECT_TRUE(all->contains("BTCUSDT_250328"));
    auto unknown = run(second->unified_symbol_info(ent::CurrencyPair("NOPE", "USDT"), std::nullopt));
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(vx_core::domain::exchanges::rest_caller::to_string(unknown.error()), "An error occurred while calling the exchange's rest API: Unable to find "
                                           "symbol info for NOPEUSDT");
}

TEST_F(FuturesClientTest, AContractWithoutItsLotSizeFailsTheBuildButStaysCached) {
    fake().command({{"cmd", "script"},
                    {"path", "/fapi/v1/exchangeInfo"},
                    {"fault",
                     {{"raw", R"({"timezone":"UTC","serverTime":1,"futuresType":"U_MARGINED","rateLimits":[],)"
                              R"("exchangeFilters":[],"assets":[],"symbols":[["X","X","PERPETUAL",1,1,"TRADING",)"
                              R"("2.5000","5.0000","X","USDT","USDT",2,3,8,8,"COIN",[],0,"0.05","0.01","0.05",1,)"
                              R"([["PRICE_FILTER","0.1","100","0.1"]],[],[]]]})"},
                      {"status", 200}}}});
    auto client = run(linear_rest::Client::create(config_for(cache)));
    ASSERT_FALSE(client.has_value());
    EXPECT_EQ(client.error().to_string(), "Unable to find 'minQty' in SymbolFilters");
    const auto stored = cache->get("testnet.binancefuture.com_symbol_info").value();
    ASSERT_TRUE(stored.has_value());
    EXPECT_NE(stored->find(R"("pair":"X","contract_type":"PERPETUAL")"), std::string::npos) << *stored;
}

// --- orders -------------------------------------------------------------------------

TEST_F(FuturesClientTest, LinearOrderParametersOnTheWire) {
    auto client = linear_client();
    ASSERT_TRUE(client);
    auto post_only = order("BTC", "USDT", OrderType::limit(), OrderSide::Buy, 0.0059, 20000);
    post_only.post_only = true;
    post_only.client_order_id = ent::order::ClientOrderId{"bot-1"};
    auto hedge_close = order("BTC", "USDT", OrderType::market(), OrderSide::Sell, 0.01, 30000);
    hedge_close.hedge_mode = true;
    hedge_close.reduce_only = true;
    auto one_way_close = hedge_close;
    one_way_close.hedge_mode = false;
    auto hedge_open = order("BTC", "USDT", OrderType::market(), OrderSide::Sell, 0.01, 30000);
    hedge_open.hedge_mode = true;
    auto stop = order("BTC", "USDT", OrderType::stop_market(ent::order::Direction::Down, 25000), OrderSide::Sell,
                      0.01, 30000);
    auto stop_extras = stop;
    stop_extras.extra_params = ent::order::ExtraParams{{"closePosition", "false"}, {"workingType", "MARK_PRICE"},
                                                       {"leverage", "100"}};
    auto stop_limit = order("BTC", "USDT", OrderType::stop_limit(ent::order::Direction::Up, 31000), OrderSide::Buy,
                            0.0045, 31500);
    auto take_profit = order("BTC", "USDT", OrderType::stop_market(ent::order::Direction::Up, 35000), OrderSide::Sell,
                             0.01, 30000);
    take_profit.client_order_id = ent::order::ClientOrderId{"tp-1"};
    // A stop entry has no position to close: it carries its quantity, cut as a market order's.
    const auto stop_buy_entry = linear_stop_entry(ent::order::Direction::Up, 30500, OrderSide::Buy, 0.0109);
    const auto stop_sell_entry = linear_stop_entry(ent::order::Direction::Down, 29500, OrderSide::Sell, 0.01);
    auto hedge_stop_entry = stop_sell_entry;
    hedge_stop_entry.hedge_mode = true;
    struct Case {
        std::string name;
        ent::order::OrderRequest request;
        std::map<std::string, std::string> params;
        std::string path = "/fapi/v1/order";
    };
    const std::vector<Case> cases{
        {"market: cut to the lot size's decimals",
         order("BTC", "USDT", OrderType::market(), OrderSide::Buy, 0.0049, 30000),
         {{"newOrderRespType", "RESULT"}, {"positionSide", "BOTH"}, {"quantity", "0.004"}, {"side", "BUY"},
          {"symbol", "BTCUSDT"}, {"type", "MARKET"}}},
        {"post-only limit: GTX, the quantity as given", post_only,
         {{"newClientOrderId", "bot-1"}, {"newOrderRespType", "RESULT"}, {"positionSide", "BOTH"},
          {"price", "20000"}, {"quantity", "0.0059"},
          {"side", "BUY"}, {"symbol", "BTCUSDT"}, {"timeInForce", "GTX"}, {"type", "LIMIT"}}},
        {"hedge mode: a reduce-only sell closes the long side", hedge_close,
         {{"newOrderRespType", "RESULT"}, {"positionSide", "LONG"}, {"quantity", "0.01"}, {"side", "SELL"},
          {"symbol", "BTCUSDT"}, {"type", "MARKET"}}},
        {"hedge mode: a sell opens the short side", hedge_open,
         {{"newOrderRespType", "RESULT"}, {"positionSide", "SHORT"}, {"quantity", "0.01"}, {"side", "SELL"},
          {"symbol", "BTCUSDT"}, {"type", "MARKET"}}},
        {"one-way: reduce-only travels", one_way_close,
         {{"newOrderRespType", "RESULT"}, {"positionSide", "BOTH"}, {"quantity", "0.01"}, {"reduceOnly", "true"},
          {"side", "SELL"}, {"symbol", "BTCUSDT"}, {"type", "MARKET"}}},
        // Conditional orders go to the Algo Order API, with its parameter names.
        {"stop market closes the position", stop,
         {{"algoType", "CONDITIONAL"}, {"closePosition", "true"}, {"newOrderRespType", "RESULT"},
          {"positionSide", "BOTH"}, {"side", "SELL"}, {"symbol", "BTCUSDT"}, {"triggerPrice", "25000"},
          {"type", "STOP_MARKET"}},
         "/fapi/v1/algoOrder"},
        {"listed extras replace, others are dropped", stop_extras,
         {{"algoType", "CONDITIONAL"}, {"closePosition", "false"}, {"newOrderRespType", "RESULT"},
          {"positionSide", "BOTH"}, {"side", "SELL"}, {"symbol", "BTCUSDT"}, {"triggerPrice", "25000"},
          {"type", "STOP_MARKET"}, {"workingType", "MARK_PRICE"}},
         "/fapi/v1/algoOrder"},
        {"stop limit", stop_limit,
         {{"algoType", "CONDITIONAL"}, {"newOrderRespType", "RESULT"}, {"positionSide", "BOTH"}, {"price", "31500"},
          {"quantity", "0.0045"}, {"side", "BUY"}, {"symbol", "BTCUSDT"}, {"triggerPrice", "31000"},
          {"type", "STOP"}},
         "/fapi/v1/algoOrder"},
        {"a sell's trigger above the price is a take-profit; the client id is the algo's", take_profit,
         {{"algoType", "CONDITIONAL"}, {"clientAlgoId", "tp-1"}, {"closePosition", "true"},
          {"newOrderRespType", "RESULT"}, {"positionSide", "BOTH"}, {"side", "SELL"}, {"symbol", "BTCUSDT"},
          {"triggerPrice", "35000"}, {"type", "TAKE_PROFIT_MARKET"}},
         "/fapi/v1/algoOrder"},
        {"a stop buy entry above the price carries its cut quantity", stop_buy_entry,
         {{"algoType", "CONDITIONAL"}, {"newOrderRespType", "RESULT"}, {"positionSide", "BOTH"},
          {"quantity", "0.01"}, {"side", "BUY"}, {"symbol", "BTCUSDT"}, {"triggerPrice", "30500"},
          {"type", "STOP_MARKET"}},
         "/fapi/v1/algoOrder"},
        {"a stop sell entry below the price", stop_sell_entry,
         {{"algoType", "CONDITIONAL"}, {"newOrderRespType", "RESULT"}, {"positionSide", "BOTH"},
          {"quantity", "0.01"}, {"side", "SELL"}, {"symbol", "BTCUSDT"}, {"triggerPrice", "29500"},
          {"type", "STOP_MARKET"}},
         "/fapi/v1/algoOrder"},
        {"hedge mode: a stop sell entry opens the short side", hedge_stop_entry,
         {{"algoType", "CONDITIONAL"}, {"newOrderRespType", "RESULT"}, {"positionSide", "SHORT"},
          {"quantity", "0.01"}, {"side", "SELL"}, {"symbol", "BTCUSDT"}, {"triggerPrice", "29500"},
          {"type", "STOP_MARKET"}},
         "/fapi/v1/algoOrder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        fake().command({{"cmd", "set_hedge_mode"}, {"market", "usdm"}, {"value", c.request.hedge_mode}});
        // Whatever the fake makes of it, the request is what is checked here.
        (void)run(client->unified_create_order(c.request));
        EXPECT_EQ(sent_params(c.path), c.params);
        EXPECT_EQ(requests().size(), 1u);
    }
}

// Both futures markets refuse conditional types on the order endpoint
// (-4120): USD-M since 2025-12-09, COIN-M since its migration of 2026-06-30.
// A stop placed through the client lands in the Algo Order API, is listed
// with the open orders, and cancels there by either id; a cancel-all empties
// both books.
struct StopMarket {
    std::string prefix; // "/fapi", "/dapi"
    ent::CurrencyPair pair;
    std::string symbol;
    double stop_quantity;  // and the plain limit order's
    double limit_quantity; // the stop-limit order's
    bool cancels_all_algo_orders = true; // DELETE .../algoOpenOrders, else each by its id
};

template <typename Client>
void stop_orders_live_in_the_algo_order_api(FakeExchange& fake, Client& client, const StopMarket& m) {
    const auto clear = [&] { fake.command({{"cmd", "clear_requests"}}); };
    const auto algo_orders = [&] { return fake.command({{"cmd", "algo_orders"}}).at("orders").as_array(); };
    const auto sent = [&](std::string_view path) { return binance_test::sent_params(fake, path, true); };
    auto stop = order(m.pair.base, m.pair.quote, OrderType::stop_market(ent::order::Direction::Down, 25000),
                      OrderSide::Sell, m.stop_quantity, 30000);
    clear();
    auto placed = run(client.place_order(stop));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    std::size_t to_order_endpoint = 0;
    for (const auto& request : fake.requests())
        to_order_endpoint += path_of(request) == m.prefix + "/v1/order";
    EXPECT_EQ(to_order_endpoint, 0u) << "nothing goes to the order endpoint";
    EXPECT_EQ(sent(m.prefix + "/v1/algoOrder").at("triggerPrice"), "25000");
    EXPECT_EQ(placed->orig.status, "NEW");
    EXPECT_EQ(placed->symbol, m.symbol);
    EXPECT_EQ(placed->order_type, OrderType::stop_market(ent::order::Direction::Down, 25000));
    auto with_id = order(m.pair.base, m.pair.quote, OrderType::stop_limit(ent::order::Direction::Up, 31000),
                         OrderSide::Buy, m.limit_quantity, 31500);
    with_id.client_order_id = ent::order::ClientOrderId{"sl-7"};
    auto second = run(client.place_order(with_id));
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(second->client_order_id.value, "sl-7");
    auto limit = run(client.place_order(order(m.pair.base, m.pair.quote, OrderType::limit(), OrderSide::Buy,
                                              m.stop_quantity, 20000)));
    ASSERT_TRUE(limit.has_value()) << limit.error();
    EXPECT_EQ(algo_orders().size(), 2u);

    clear();
    auto open = run(client.get_open_orders(m.pair, std::nullopt));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 3u);
    EXPECT_EQ((*open)[0].exchange_order_id, limit->exchange_order_id);
    EXPECT_EQ((*open)[1].exchange_order_id, placed->exchange_order_id);
    EXPECT_EQ((*open)[2].order_type, OrderType::stop_limit(ent::order::Direction::Up, 31000));
    EXPECT_DOUBLE_EQ((*open)[2].quantity.value_or(0), m.limit_quantity);
    EXPECT_EQ(sent(m.prefix + "/v1/openAlgoOrders"), (std::map<std::string, std::string>{{"symbol", m.symbol}}));

    // Cancels. A stop's goes to the Algo Order API at once, by the algo id or the client's id.
    const auto requests_to = [&](std::string_view method, const std::string& path) {
        std::size_t count = 0;
        for (const auto& request : fake.requests())
            count += request.as_object().at("method").as_string() == method && path_of(request) == path;
        return count;
    };
    const auto rest_errors = [](vx_core::log::ScopedCapture& capture, vx_core::log::Level level) {
        std::size_t count = 0;
        for (const auto& record : capture->find("Response has an error"))
            count += record.level == level;
        return count;
    };
    ent::order::CancelOrderRequest cancel;
    cancel.currency_pair = m.pair;
    cancel.stop_order = true;
    for (const ent::order::OrderId& id : {ent::order::OrderId(placed->exchange_order_id),
                                          ent::order::OrderId(ent::order::ClientOrderId{"sl-7"})}) {
        SCOPED_TRACE(id.to_string());
        cancel.order_id = id;
        clear();
        vx_core::log::ScopedCapture capture;
        auto cancelled = run(client.cancel_order(cancel));
        ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
        EXPECT_EQ(cancelled->orig.status, "CANCELED");
        ASSERT_EQ(fake.requests().size(), 1u) << fake.requests();
        EXPECT_EQ(requests_to("DELETE", m.prefix + "/v1/algoOrder"), 1u);
        EXPECT_EQ(sent(m.prefix + "/v1/algoOrder"),
                  (std::map<std::string, std::string>{{id.is_client() ? "clientalgoid" : "algoid", id.to_string()}}));
        if (id.is_client())
            EXPECT_EQ(cancelled->client_order_id.value, "sl-7");
        else
            EXPECT_EQ(cancelled->exchange_order_id, placed->exchange_order_id);
        EXPECT_TRUE(capture->find("Response has an error").empty());
    }
    EXPECT_TRUE(algo_orders().empty());
    // An id not known as a stop's (a cancel by hand) is tried at the order
    // endpoint first: its -2011 is a refusal the client recovers from, logged
    // at debug level, and the cancel goes on at the Algo Order API.
    auto third = run(client.place_order(stop));
    ASSERT_TRUE(third.has_value()) << third.error();
    cancel.stop_order = false;
    cancel.order_id = ent::order::OrderId(third->exchange_order_id);
    clear();
    {
        vx_core::log::ScopedCapture capture;
        auto by_hand = run(client.cancel_order(cancel));
        ASSERT_TRUE(by_hand.has_value()) << by_hand.error();
        EXPECT_EQ(by_hand->exchange_order_id, third->exchange_order_id);
        EXPECT_EQ(requests_to("DELETE", m.prefix + "/v1/order"), 1u);
        EXPECT_EQ(requests_to("DELETE", m.prefix + "/v1/algoOrder"), 1u);
        EXPECT_EQ(rest_errors(capture, vx_core::log::Level::Debug), 1u);
        EXPECT_EQ(capture->find("Response has an error").size(), 1u);
    }
    EXPECT_TRUE(algo_orders().empty());
    // An id neither endpoint knows fails with the algo endpoint's refusal,
    // the one that is warned about.
    cancel.order_id = ent::order::OrderId(ent::order::ExchangeOrderId{"12345"});
    {
        vx_core::log::ScopedCapture capture;
        auto unknown = run(client.cancel_order(cancel));
        ASSERT_FALSE(unknown.has_value());
        EXPECT_NE(unknown.error().to_string().find("-2011"), std::string::npos) << unknown.error();
        EXPECT_EQ(rest_errors(capture, vx_core::log::Level::Debug), 1u);
        EXPECT_EQ(rest_errors(capture, vx_core::log::Level::Warn), 1u);
    }
    // A stop's cancel that the Algo Order API refuses fails with that refusal,
    // the order endpoint never asked.
    cancel.stop_order = true;
    clear();
    auto gone = run(client.cancel_order(cancel));
    ASSERT_FALSE(gone.has_value());
    EXPECT_NE(gone.error().to_string().find("-2011"), std::string::npos) << gone.error();
    EXPECT_EQ(requests_to("DELETE", m.prefix + "/v1/order"), 0u);
    EXPECT_EQ(requests_to("DELETE", m.prefix + "/v1/algoOrder"), 1u);

    // Cancel-all empties both books.
    auto again = run(client.place_order(stop));
    ASSERT_TRUE(again.has_value()) << again.error();
    clear();
    auto all = run(client.cancel_all_orders(ent::order::CancelAllOrdersRequest{m.pair, {}}));
    ASSERT_TRUE(all.has_value()) << all.error();
    if (m.cancels_all_algo_orders) {
        EXPECT_EQ(sent(m.prefix + "/v1/algoOpenOrders"), (std::map<std::string, std::string>{{"symbol", m.symbol}}));
    } else {
        EXPECT_EQ(sent(m.prefix + "/v1/openAlgoOrders"), (std::map<std::string, std::string>{{"symbol", m.symbol}}));
        EXPECT_EQ(sent(m.prefix + "/v1/algoOrder"),
                  (std::map<std::string, std::string>{{"algoid", again->exchange_order_id.value}}));
    }
    EXPECT_TRUE(algo_orders().empty());
    auto none = run(client.get_open_orders(std::nullopt, std::nullopt));
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

TEST_F(FuturesClientTest, LinearStopOrdersLiveInTheAlgoOrderApi) {
    auto client = linear_client();
    ASSERT_TRUE(client);
    stop_orders_live_in_the_algo_order_api(fake(), *client,
                                           {"/fapi", ent::CurrencyPair("BTC", "USDT"), "BTCUSDT", 0.01, 0.004});
}

TEST_F(FuturesClientTest, InverseStopOrdersLiveInTheAlgoOrderApi) {
    auto client = inverse_client();
    ASSERT_TRUE(client);
    stop_orders_live_in_the_algo_order_api(fake(), *client,
                                           {"/dapi", ent::CurrencyPair("BTC", "USD"), "BTCUSD_PERP", 3, 2, false});
}

// What a COIN-M exit's stop-loss and a stop-limit put on the wire: the Algo
// Order API's terms with the trigger, the contracts and the reduce-only flag;
// a trigger given as "stopPrice" among the extra parameters goes as the
// trigger, never as "stopPrice" (which the API refuses).
TEST_F(FuturesClientTest, InverseStopsCarryTheirTriggerToTheAlgoOrderApi) {
    auto client = inverse_client();
    ASSERT_TRUE(client);
    fake().command({{"cmd", "set_positions"},
                    {"market", "coinm"},
                    {"positions", boost::json::array{{{"symbol", "BTCUSD_PERP"}, {"positionSide", "BOTH"},
                                                      {"positionAmt", "3"}, {"entryPrice", "29900"}}}}});
    auto stop_loss = order("BTC", "USD", OrderType::stop_market(ent::order::Direction::Down, 29000), OrderSide::Sell,
                           3, 29900);
    stop_loss.reduce_only = true;
    stop_loss.client_order_id = ent::order::ClientOrderId{"e1-sl"};
    auto take = order("BTC", "USD", OrderType::stop_limit(ent::order::Direction::Up, 31000), OrderSide::Sell, 2,
                      31100);
    take.extra_params = ent::order::ExtraParams{{"stopPrice", "31050"}, {"workingType", "MARK_PRICE"}};
    const std::vector<std::pair<ent::order::OrderRequest, std::map<std::string, std::string>>> cases{
        {stop_loss,
         {{"algoType", "CONDITIONAL"}, {"clientAlgoId", "e1-sl"}, {"newOrderRespType", "RESULT"}, {"quantity", "3"},
          {"reduceOnly", "true"}, {"side", "SELL"}, {"symbol", "BTCUSD_PERP"}, {"triggerPrice", "29000"},
          {"type", "STOP_MARKET"}}},
        // A sell whose trigger lies above the price is a take-profit.
        {take,
         {{"algoType", "CONDITIONAL"}, {"newOrderRespType", "RESULT"}, {"price", "31100"}, {"quantity", "2"},
          {"side", "SELL"}, {"symbol", "BTCUSD_PERP"}, {"triggerPrice", "31050"}, {"type", "TAKE_PROFIT"},
          {"workingType", "MARK_PRICE"}}}};
    for (const auto& [request, params] : cases) {
        SCOPED_TRACE(params.at("type"));
        clear();
        auto placed = run(client->place_order(request));
        ASSERT_TRUE(placed.has_value()) << placed.error();
        EXPECT_EQ(sent_params("/dapi/v1/algoOrder"), params);
        EXPECT_EQ(requests().size(), 1u);
    }
    // Asked for by its id, the waiting stop is the conditional order, untriggered.
    const auto waiting = fake().command({{"cmd", "algo_orders"}}).at("orders").as_array();
    ASSERT_EQ(waiting.size(), 2u);
    auto state = run(client->order_state(ent::CurrencyPair("BTC", "USD"),
                                         ent::order::OrderId(ent::order::ClientOrderId{"e1-sl"})));
    ASSERT_TRUE(state.has_value()) << state.error();
    ASSERT_TRUE(state->has_value());
    EXPECT_EQ((*state)->status, ent::order::OrderStatus::Untriggered);
    EXPECT_EQ((*state)->order_type, OrderType::stop_market(ent::order::Direction::Down, 29000));
    EXPECT_DOUBLE_EQ((*state)->size, 3);
    EXPECT_EQ((*state)->exchange, ent::Exchange::BinanceInverse);
}

// RESULT is asked for unless the caller names the reply type: a market order
// reads as filled. Asked for ACK, the order reads as Binance accepted it, and
// a conditional order's acknowledgement (its ids) as the order sent.
TEST_F(FuturesClientTest, AnAcknowledgementReadsAsTheOrderAccepted) {
    auto client = linear_client();
    auto coin = inverse_client();
    ASSERT_TRUE(client && coin);
    const ent::order::ExtraParams ack{{"newOrderRespType", "ACK"}};
    auto market = order("BTC", "USDT", OrderType::market(), OrderSide::Buy, 0.01, 30000);
    auto filled = run(client->place_order(market));
    ASSERT_TRUE(filled.has_value()) << filled.error();
    EXPECT_EQ(filled->orig.status, "FILLED");
    market.extra_params = ack;
    auto accepted = run(client->place_order(market));
    ASSERT_TRUE(accepted.has_value()) << accepted.error();
    EXPECT_EQ(accepted->orig.status, "NEW");
    EXPECT_DOUBLE_EQ(accepted->quantity.value_or(0), 0.01);
    auto coin_market = order("BTC", "USD", OrderType::market(), OrderSide::Sell, 1, 0);
    coin_market.extra_params = ack;
    auto on_coin = run(coin->place_order(coin_market));
    ASSERT_TRUE(on_coin.has_value()) << on_coin.error();
    EXPECT_EQ(on_coin->orig.status, "NEW");

    auto stop = order("BTC", "USDT", OrderType::stop_limit(ent::order::Direction::Down, 25000), OrderSide::Sell,
                      0.005, 24900);
    stop.extra_params = ack;
    stop.client_order_id = ent::order::ClientOrderId{"sl-ack"};
    clear();
    auto waiting = run(client->place_order(stop));
    ASSERT_TRUE(waiting.has_value()) << waiting.error();
    EXPECT_EQ(sent_params("/fapi/v1/algoOrder").at("newOrderRespType"), "ACK");
    const auto algos = fake().command({{"cmd", "algo_orders"}}).at("orders").as_array();
    ASSERT_EQ(algos.size(), 1u);
    EXPECT_EQ(waiting->exchange_order_id.value, boost::json::serialize(algos[0].at("algoId")));
    EXPECT_EQ(waiting->client_order_id.value, "sl-ack");
    EXPECT_EQ(waiting->orig.status, "NEW");
    EXPECT_EQ(waiting->order_type, OrderType::stop_limit(ent::order::Direction::Down, 25000));
    EXPECT_EQ(waiting->side, OrderSide::Sell);
    EXPECT_DOUBLE_EQ(waiting->quantity.value_or(0), 0.005);
    EXPECT_DOUBLE_EQ(waiting->price.value_or(0), 24900);
}

// An exchange order id that is not a number never reaches Binance, which
// would answer -1100; the message names the id.
TEST_F(FuturesClientTest, OrderIdsThatAreNotNumbersAreRefusedLocally) {
    auto client = linear_client();
    ASSERT_TRUE(client);
    clear();
    for (const std::string id : {"abc", "", "12a", "-5", "123456789012345678901"}) {
        SCOPED_TRACE(id);
        ent::order::CancelOrderRequest cancel;
        cancel.currency_pair = ent::CurrencyPair("BTC", "USDT");
        cancel.order_id = ent::order::OrderId(ent::order::ExchangeOrderId{id});
        auto refused = run(client->cancel_order(cancel));
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().to_string(), fmt::format("Binance order ids are numbers, not {:?}", id));
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(FuturesClientTest, LinearOrdersTheFiltersRefuseAreNotSent) {
    auto client = linear_client();
    ASSERT_TRUE(client);
    clear();
    struct Case {
        std::string name;
        ent::order::OrderRequest request;
        std::string message;
    };
    const std::vector<Case> cases{
        {"unlisted pair", order("NOPE", "USDT", OrderType::limit(), OrderSide::Buy, 1, 1),
         R"(This currency pair is invalid: CurrencyPair { base: "NOPE", quote: "USDT" })"},
        {"inside the lot size, above the market lot size",
         order("BTC", "USDT", OrderType::limit(), OrderSide::Buy, 121, 30000),
         "The quantity is invalid: 121.0, quantity must be within: 0.001 and: 1000.0"},
        {"a market order's value with a price of 0", order("BTC", "USDT", OrderType::market(), OrderSide::Buy, 1, 0),
         "The order value is invalid: 0.0, order value must be greater than: 100.0"},
        // Worth 120 at today's 30,000, but only 96 where it trades.
        {"a stop entry's value at its trigger",
         linear_stop_entry(ent::order::Direction::Down, 24000, OrderSide::Sell, 0.004),
         "The order value is invalid: 96.0, order value must be greater than: 100.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto placed = run(client->place_order(c.request));
        ASSERT_FALSE(placed.has_value());
        EXPECT_EQ(placed.error().to_string(), c.message);
    }
    // Exactly the minimum notional passes, a stop entry's at its trigger (80 at today's 20,000).
    auto exact = run(client->place_order(order("BTC", "USDT", OrderType::limit(), OrderSide::Buy, 0.005, 20000)));
    ASSERT_TRUE(exact.has_value()) << exact.error();
    auto at_trigger = linear_stop_entry(ent::order::Direction::Down, 25000, OrderSide::Sell, 0.004);
    at_trigger.price = 20000;
    auto entered = run(client->place_order(at_trigger));
    ASSERT_TRUE(entered.has_value()) << entered.error();
    EXPECT_EQ(requests().size(), 2u);
}

TEST_F(FuturesClientTest, LinearCancelsOpenOrdersAndRefusesAmendments) {
    auto client = linear_client();
    ASSERT_TRUE(client);
    auto placed = run(client->place_order(order("BTC", "USDT", OrderType::limit(), OrderSide::Buy, 0.01, 20000)));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_EQ(placed->is_reduce_only, false);
    EXPECT_EQ(placed->orig.position_side, "BOTH");
    auto second = run(client->place_order(order("BTC", "USDT", OrderType::limit(), OrderSide::Sell, 0.01, 40000)));
    ASSERT_TRUE(second.has_value()) << second.error();

    auto open = run(client->get_open_orders(ent::CurrencyPair("BTC", "USDT"), std::nullopt));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 2u);
    EXPECT_EQ((*open)[0].exchange_order_id, placed->exchange_order_id);
    EXPECT_DOUBLE_EQ((*open)[0].quantity.value_or(0), 0.01);

    ent::order::CancelOrderRequest cancel;
    cancel.order_id = ent::order::OrderId(placed->client_order_id);
    cancel.currency_pair = ent::CurrencyPair("BTC", "USDT");
    clear();
    auto cancelled = run(client->unified_cancel_order(cancel));
    ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
    EXPECT_EQ(cancelled->exchange_order_id, placed->exchange_order_id);
    EXPECT_EQ(cancelled->orig.as_object().at("orig_qty"), "0.01");
    EXPECT_EQ(keys_of(requests()[0]),
              (std::vector<std::string>{"origClientOrderId", "symbol", "timestamp", "signature"}));

    clear();
    auto all = run(client->unified_cancel_all_orders(ent::order::CancelAllOrdersRequest{{"BTC", "USDT"}, {}}));
    ASSERT_TRUE(all.has_value()) << all.error();
    EXPECT_EQ(sent_params("/fapi/v1/allOpenOrders"), (std::map<std::string, std::string>{{"symbol", "BTCUSDT"}}));
    auto none = run(client->get_open_orders(std::nullopt, std::nullopt));
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());

    clear();
    auto replaced = run(client->unified_replace_order(ent::order::ReplaceOrderRequest{}));
    ASSERT_FALSE(replaced.has_value());
    EXPECT_EQ(vx_core::domain::exchanges::rest_caller::to_string(replaced.error()),
              "An error occurred while calling the exchange's rest API: BinanceLinear does not support replace_order");
    cancel.currency_pair.reset();
    auto no_symbol = run(client->cancel_order(cancel));
    ASSERT_FALSE(no_symbol.has_value());
    EXPECT_EQ(no_symbol.error().to_string(), "Symbol is required!");
    EXPECT_TRUE(requests().empty());
}

// Conditional orders come back under Binance's plain type names; their
// trigger is the stop price, in the direction the order waits for.
TEST_F(FuturesClientTest, ConditionalOrdersReadBackWithTheirTrigger) {
    auto client = linear_client();
    ASSERT_TRUE(client);
    auto stop = run(client->place_order(order("BTC", "USDT", OrderType::stop_market(ent::order::Direction::Down, 25000),
                                              OrderSide::Sell, 0.01, 30000)));
    ASSERT_TRUE(stop.has_value()) << stop.error();
    EXPECT_EQ(stop->order_type, OrderType::stop_market(ent::order::Direction::Down, 25000));
    auto stop_limit = order("BTC", "USDT", OrderType::stop_limit(ent::order::Direction::Up, 31000), OrderSide::Buy,
                            0.004, 31500);
    ASSERT_TRUE(run(client->place_order(stop_limit)).has_value());
    auto open = run(client->unified_get_open_orders(ent::CurrencyPair("BTC", "USDT"), std::nullopt));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 2u);
    EXPECT_EQ((*open)[1].order_type, OrderType::stop_limit(ent::order::Direction::Up, 31000));
    // The record written as orig reads back.
    auto created = run(client->unified_create_order(
        order("BTC", "USDT", OrderType::stop_market(ent::order::Direction::Down, 24000), OrderSide::Sell, 0.01, 30000)));
    ASSERT_TRUE(created.has_value()) << created.error();
    auto orig = vx_core::json::from_str<vx_exchanges::binance::linear::rest::models::CreateOrderResult>(
        boost::json::serialize(created->orig));
    ASSERT_TRUE(orig.has_value()) << orig.error();
    EXPECT_EQ(orig->order_type, OrderType::stop_market(ent::order::Direction::Down, 24000));
}

// --- positions, balances, funding ----------------------------------------------------

TEST_F(FuturesClientTest, LinearPositionsOfBothSides) {
    auto client = linear_client();
    ASSERT_TRUE(client);
    fake().command({{"cmd", "set_hedge_mode"}, {"market", "usdm"}, {"value", true}});
    set_positions("usdm", {{{"symbol", "BTCUSDT"}, {"positionSide", "LONG"}, {"positionAmt", "0.5"},
                            {"entryPrice", "29000"}},
                           {{"symbol", "BTCUSDT"}, {"positionSide", "SHORT"}, {"positionAmt", "-0.2"},
                            {"entryPrice", "31000"}}});
    auto positions = run(client->unified_get_open_positions(ent::CurrencyPair("BTC", "USDT"), std::nullopt));
    ASSERT_TRUE(positions.has_value()) << positions.error();
    ASSERT_EQ(positions->size(), 2u);
    const auto& long_side = (*positions)[0];
    EXPECT_EQ(long_side.position_side, PositionSide::HedgeLong);
    EXPECT_EQ(long_side.symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_DOUBLE_EQ(long_side.quantity, 0.5);
    EXPECT_DOUBLE_EQ(long_side.entry_price, 29000);
    EXPECT_DOUBLE_EQ(long_side.value, 14500);
    EXPECT_DOUBLE_EQ(long_side.unrealized_pnl, 500);
    EXPECT_DOUBLE_EQ(long_side.leverage, 20);
    const auto& short_side = (*positions)[1];
    EXPECT_EQ(short_side.position_side, PositionSide::HedgeShort);
    EXPECT_DOUBLE_EQ(short_side.quantity, 0.2);
    EXPECT_EQ(sent_params("/fapi/v2/positionRisk"), (std::map<std::string, std::string>{{"symbol", "BTCUSDT"}}));

    // One-way: a market buy opens a long position; the other contracts are closed.
    fake().command({{"cmd", "set_hedge_mode"}, {"market", "usdm"}, {"value", false}});
    set_positions("usdm", {});
    ASSERT_TRUE(run(client->place_order(order("ETH", "USDT", OrderType::market(), OrderSide::Buy, 0.5, 2000))));
    auto all = run(client->get_open_positions(std::nullopt, std::nullopt));
    ASSERT_TRUE(all.has_value()) << all.error();
    ASSERT_EQ(all->size(), 3u);
    for (const auto& position : *all) {
        const bool eth = position.symbol == ent::CurrencyPair("ETH", "USDT");
        EXPECT_EQ(position.position_side, eth ? PositionSide::OneWayLong : PositionSide::Closed);
        EXPECT_DOUBLE_EQ(position.quantity, eth ? 0.5 : 0.0);
    }
}

TEST_F(FuturesClientTest, LinearBalancesAndFunding) {
    auto client = linear_client();
    ASSERT_TRUE(client);
    clear();
    vx_core::log::ScopedCapture capture(vx_core::log::LevelFilter::Info);
    auto balances = run(client->unified_get_wallet_balance(std::vector<std::string>{"BTC"}, std::nullopt));
    ASSERT_TRUE(balances.has_value()) << balances.error();
    ASSERT_EQ(balances->size(), 3u) << "every asset, the coin list is not a filter";
    EXPECT_EQ((*balances)[0].coin, "USDT");
    EXPECT_DOUBLE_EQ((*balances)[0].wallet_balance, 10000);
    EXPECT_EQ((*balances)[1].coin, "BTC");
    EXPECT_DOUBLE_EQ((*balances)[1].wallet_balance, 0.6);
    EXPECT_DOUBLE_EQ((*balances)[1].available_balance, 0.5);
    EXPECT_FALSE((*balances)[1].initial_margin.has_value());
    EXPECT_EQ((*balances)[1].exchange, ent::Exchange::BinanceLinear);
    EXPECT_TRUE(sent_params("/fapi/v2/account").empty());
    bool logged = false;
    for (const auto& record : capture.sink().records())
        logged = logged || record.text.starts_with("Raw response from [get_account_balance]: ");
    EXPECT_TRUE(logged) << "the account reply is logged at info level";

    auto funding = run(client->get_funding_rate(ent::CurrencyPair("BTC", "USDT")));
    ASSERT_TRUE(funding.has_value()) << funding.error();
    EXPECT_EQ(funding->symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(funding->exchange, ent::Exchange::BinanceLinear);
    EXPECT_DOUBLE_EQ(funding->funding_rate, 0.0001);
    EXPECT_DOUBLE_EQ(funding->mark_price.value_or(0), 30000);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(funding->next_funding_time.time_since_epoch()).count(),
              1700006400000);
    EXPECT_EQ(sent_params("/fapi/v1/premiumIndex", false),
              (std::map<std::string, std::string>{{"symbol", "BTCUSDT"}}));
}

// --- COIN-M ----------------------------------------------------------------------------

// USD-M and COIN-M share the testnet host; each market keeps its own entry.
TEST_F(FuturesClientTest, TheTwoFuturesMarketsKeepApartOnTheSharedTestnetHost) {
    auto usdm = linear_client();
    auto coinm = inverse_client();
    ASSERT_TRUE(usdm && coinm);
    EXPECT_EQ(requests().size(), 2u) << "each market downloads its own exchange information";
    const auto linear_entry = cache->get("testnet.binancefuture.com_symbol_info").value();
    const auto inverse_entry = cache->get("testnet.binancefuture.com_dapi_symbol_info").value();
    ASSERT_TRUE(linear_entry && inverse_entry);
    EXPECT_NE(linear_entry->find("\"futures_type\""), std::string::npos);
    EXPECT_NE(inverse_entry->find("\"contract_size\":100"), std::string::npos);
    // Built again in either order, nothing more is asked and each reads its own record.
    clear();
    auto coinm_again = inverse_client();
    auto usdm_again = linear_client();
    ASSERT_TRUE(coinm_again && usdm_again);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(coinm->client_id(), "binance-inverse_contract");
    // A USD pair's answer is keyed by the contract it names, which is what a
    // trader looks the pair up by (its symbol as the exchange spells it).
    const ent::CurrencyPair usd("BTC", "USD");
    auto info = run(coinm_again->unified_symbol_info(usd, std::nullopt));
    ASSERT_TRUE(info.has_value()) << info.error();
    ASSERT_EQ(info->size(), 1u);
    ASSERT_TRUE(info->contains(usd.symbol_by_exchange(ent::Exchange::BinanceInverse)));
    const auto& btc = info->at("BTCUSD_PERP");
    EXPECT_EQ(btc.symbol, usd);
    EXPECT_EQ(btc.exchange, ent::Exchange::BinanceInverse);
    EXPECT_EQ(btc.quanto_multiplier, std::optional<double>(100));
    EXPECT_DOUBLE_EQ(btc.max_qty, 60000);
    EXPECT_DOUBLE_EQ(btc.max_amount, 60000);
    EXPECT_DOUBLE_EQ(btc.min_amount, 1);
    EXPECT_EQ(btc.price_precision, 0);
    EXPECT_EQ(btc.quantity_precision, 0);
}

TEST_F(FuturesClientTest, ContractsAndCoinConvertBothWays) {
    struct Case {
        double contracts, contract_size, price, coin;
    };
    for (const Case& c : std::vector<Case>{{10, 100, 25000, 0.04}, {3, 10, 2000, 0.015}, {0, 100, 30000, 0}}) {
        SCOPED_TRACE(c.contracts);
        EXPECT_DOUBLE_EQ(inverse_models::coin_of_contracts(c.contracts, c.contract_size, c.price), c.coin);
        EXPECT_DOUBLE_EQ(inverse_models::contracts_of_coin(c.coin, c.contract_size, c.price), c.contracts);
    }
    EXPECT_TRUE(std::isnan(inverse_models::coin_of_contracts(1, 100, 0)));
    EXPECT_TRUE(std::isnan(inverse_models::contracts_of_coin(1, 0, 100)));
}

TEST_F(FuturesClientTest, InverseOrdersAreContractsOnTheWire) {
    auto client = inverse_client();
    ASSERT_TRUE(client);
    clear();
    vx_core::log::ScopedCapture capture(vx_core::log::LevelFilter::Info);
    auto closing = order("BTC", "USD", OrderType::limit(), OrderSide::Sell, 2, 31000);
    closing.reduce_only = true;
    closing.post_only = true;
    auto placed = run(client->place_order(closing));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_EQ(placed->symbol, "BTCUSD_PERP");
    EXPECT_EQ(placed->orig.pair, "BTCUSD");
    // One way: no position side (Binance's default, BOTH) and the reduce-only flag.
    EXPECT_EQ(sent_params("/dapi/v1/order"),
              (std::map<std::string, std::string>{{"newOrderRespType", "RESULT"}, {"price", "31000"},
                                                  {"quantity", "2"}, {"reduceOnly", "true"}, {"side", "SELL"},
                                                  {"symbol", "BTCUSD_PERP"}, {"timeInForce", "GTX"},
                                                  {"type", "LIMIT"}}));
    bool logged = false;
    for (const auto& record : capture.sink().records())
        logged = logged || record.text.starts_with(
                               R"(Create order for {"newOrderRespType": "RESULT", "price": "31000", "quantity": "2")");
    EXPECT_TRUE(logged);

    clear();
    const std::vector<std::pair<ent::order::OrderRequest, std::string>> refused{
        {order("BTC", "USD", OrderType::market(), OrderSide::Buy, 60001, 0),
         "The order cont value is invalid: 60001.0, order cont value must be within: 1.0, and: 1000000.0"},
        {order("BTC", "USD", OrderType::limit(), OrderSide::Buy, 0.5, 30000),
         "The order's 0.5 contracts are less than one step 1.0 of BTCUSD_PERP's LOT_SIZE filter"},
        {order("BTC", "USDT", OrderType::limit(), OrderSide::Buy, 1, 30000),
         R"(This currency pair is invalid: CurrencyPair { base: "BTC", quote: "USDT" })"}};
    for (const auto& [request, message] : refused) {
        auto result = run(client->place_order(request));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().to_string(), message);
    }
    EXPECT_TRUE(requests().empty());

    auto snapshot = run(client->unified_order_book_snapshot(ent::CurrencyPair("BTC", "USD"), std::nullopt));
    ASSERT_FALSE(snapshot.has_value());
    EXPECT_EQ(vx_core::domain::exchanges::rest_caller::to_string(snapshot.error()),
              "An error occurred while calling the exchange's rest API: BinanceInverse does not support "
              "get_order_book_snapshot");
    EXPECT_TRUE(requests().empty());
}

// Binance holds every COIN-M order, plain or conditional, to the account's
// position mode: in hedge mode it must name LONG or SHORT (-4061 without)
// and must not send reduceOnly (-1106), one way it must not name either
// (-4061). A hedge order names the side it stands on, as USD-M's do; a
// one-way order is sent as before. Each rests on the fake, which refuses as
// Binance does.
TEST_F(FuturesClientTest, InverseOrdersNameTheirPositionSideInHedgeMode) {
    auto client = inverse_client();
    ASSERT_TRUE(client);
    const auto with = [](ent::order::OrderRequest request, bool hedge, bool reduce) {
        request.hedge_mode = hedge;
        request.reduce_only = reduce;
        return request;
    };
    const auto limit_buy = order("BTC", "USD", OrderType::limit(), OrderSide::Buy, 3, 20000);
    const auto limit_sell = order("BTC", "USD", OrderType::limit(), OrderSide::Sell, 2, 40000);
    const auto stop_sell = order("BTC", "USD", OrderType::stop_market(ent::order::Direction::Down, 25000),
                                 OrderSide::Sell, 5, 30000);
    const auto stop_buy = order("BTC", "USD", OrderType::stop_limit(ent::order::Direction::Up, 31000), OrderSide::Buy,
                                2, 31500);
    const std::map<std::string, std::string> limit_buy_params{
        {"newOrderRespType", "RESULT"}, {"price", "20000"}, {"quantity", "3"}, {"side", "BUY"},
        {"symbol", "BTCUSD_PERP"},      {"timeInForce", "GTC"}, {"type", "LIMIT"}};
    const std::map<std::string, std::string> limit_sell_params{
        {"newOrderRespType", "RESULT"}, {"price", "40000"}, {"quantity", "2"}, {"side", "SELL"},
        {"symbol", "BTCUSD_PERP"},      {"timeInForce", "GTC"}, {"type", "LIMIT"}};
    const std::map<std::string, std::string> stop_sell_params{
        {"algoType", "CONDITIONAL"}, {"newOrderRespType", "RESULT"}, {"quantity", "5"}, {"side", "SELL"},
        {"symbol", "BTCUSD_PERP"},   {"triggerPrice", "25000"},      {"type", "STOP_MARKET"}};
    const std::map<std::string, std::string> stop_buy_params{
        {"algoType", "CONDITIONAL"}, {"newOrderRespType", "RESULT"}, {"price", "31500"},
        {"quantity", "2"},           {"side", "BUY"},                {"symbol", "BTCUSD_PERP"},
        {"triggerPrice", "31000"},   {"type", "STOP"}};
    const auto plus = [](std::map<std::string, std::string> params, std::string key, std::string value) {
        params[std::move(key)] = std::move(value);
        return params;
    };
    struct Case {
        std::string name;
        ent::order::OrderRequest request;
        std::map<std::string, std::string> params;
        bool algo = false;
    };
    const std::vector<Case> cases{
        {"hedge: a buy opens the long side", with(limit_buy, true, false),
         plus(limit_buy_params, "positionSide", "LONG")},
        {"hedge: a reduce-only sell closes the long side", with(limit_sell, true, true),
         plus(limit_sell_params, "positionSide", "LONG")},
        {"hedge: a sell opens the short side", with(limit_sell, true, false),
         plus(limit_sell_params, "positionSide", "SHORT")},
        {"hedge: a reduce-only buy closes the short side", with(limit_buy, true, true),
         plus(limit_buy_params, "positionSide", "SHORT")},
        {"hedge: a reduce-only stop sell closes the long side", with(stop_sell, true, true),
         plus(stop_sell_params, "positionSide", "LONG"), true},
        {"hedge: a stop buy opens the long side", with(stop_buy, true, false),
         plus(stop_buy_params, "positionSide", "LONG"), true},
        {"one way: an opening buy as before", with(limit_buy, false, false), limit_buy_params},
        {"one way: reduce-only travels, Binance's default side", with(limit_sell, false, true),
         plus(limit_sell_params, "reduceOnly", "true")},
        {"one way: a reduce-only stop sell as before", with(stop_sell, false, true),
         plus(stop_sell_params, "reduceOnly", "true"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().reset();
        route_binance();
        fake().command({{"cmd", "set_hedge_mode"}, {"value", c.request.hedge_mode}});
        auto placed = run(client->place_order(c.request));
        ASSERT_TRUE(placed.has_value()) << placed.error();
        EXPECT_EQ(sent_params(c.algo ? "/dapi/v1/algoOrder" : "/dapi/v1/order"), c.params);
        // It rests, on the side it named (BOTH one way).
        const auto resting = c.algo ? fake().command({{"cmd", "algo_orders"}}).at("orders").as_array()
                                    : fake().command({{"cmd", "futures_orders"}}).at("orders").at("coinm").as_array();
        ASSERT_EQ(resting.size(), 1u);
        EXPECT_EQ(resting[0].at("positionSide").as_string(),
                  c.params.contains("positionSide") ? c.params.at("positionSide") : "BOTH");
        EXPECT_EQ(resting[0].at("reduceOnly").as_bool(), c.params.contains("reduceOnly"));
    }
}

// COIN-M counts in whole steps of the contract's lot size (LOT_SIZE, and for
// market orders MARKET_LOT_SIZE, as Binance documents the two filters): the
// count is cut down to the step before it is sent, never up, and less than
// one step is refused. Binance refuses any other count (-1111).
TEST_F(FuturesClientTest, InverseQuantitiesAreCutDownToTheirFiltersStep) {
    namespace futures = vx_exchanges::binance::models::futures;
    inverse_models::SymbolData data;
    data.symbol = "BTCUSD_PERP";
    futures::PriceFilter price;
    price.min_price = 0.1;
    price.max_price = 1000000;
    price.tick_size = 0.1;
    data.symbol_filters = {price, futures::LotSize{1, 1000000, 1}, futures::MarketLotSize{1, 60000, 5}};
    struct Case {
        std::string name;
        OrderType type;
        double quantity;
        std::optional<std::string> sent; // the quantity on the wire, or none (refused)
        std::string refusal = {};
    };
    const std::vector<Case> cases{
        {"a limit order's 2.7 contracts go as 2", OrderType::limit(), 2.7, "2"},
        {"a whole count goes as given", OrderType::limit(), 7, "7"},
        {"a stop-limit order takes the lot size's step", OrderType::stop_limit(ent::order::Direction::Down, 25000), 9.9,
         "9"},
        {"a market order takes the market lot size's step", OrderType::market(), 17.5, "15"},
        {"so does a stop-market order", OrderType::stop_market(ent::order::Direction::Down, 25000), 9.99, "5"},
        {"less than one step", OrderType::limit(), 0.99, std::nullopt,
         "The order's 0.99 contracts are less than one step 1.0 of BTCUSD_PERP's LOT_SIZE filter"},
        {"less than one market step", OrderType::market(), 4.5, std::nullopt,
         "The order's 4.5 contracts are less than one step 5.0 of BTCUSD_PERP's MARKET_LOT_SIZE filter"},
        {"not a number", OrderType::limit(), std::numeric_limits<double>::quiet_NaN(), std::nullopt,
         "The order cont value is invalid: NaN, order cont value must be within: 1.0, and: 1000000.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = order("BTC", "USD", c.type, OrderSide::Sell, c.quantity, 26000);
        auto params = inverse_rest::InverseMarket::order_params(request, data);
        if (c.sent) {
            ASSERT_TRUE(params.has_value()) << params.error();
            EXPECT_EQ(params->at("quantity"), *c.sent);
        } else {
            ASSERT_FALSE(params.has_value());
            EXPECT_EQ(params.error().to_string(), c.refusal);
        }
    }
    // Against the fake, which checks the step as Binance does: 2.7 contracts rest as 2.
    auto client = inverse_client();
    ASSERT_TRUE(client);
    auto placed = run(client->place_order(order("BTC", "USD", OrderType::limit(), OrderSide::Buy, 2.7, 20000)));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_DOUBLE_EQ(placed->quantity.value_or(0), 2);
}

TEST_F(FuturesClientTest, InverseOpenOrdersTheirFiltersAndUnknownContracts) {
    auto client = inverse_client();
    ASSERT_TRUE(client);
    auto placed = run(client->place_order(order("BTC", "USD", OrderType::limit(), OrderSide::Buy, 1, 20000.5)));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    clear();
    auto open = run(client->get_open_orders(ent::CurrencyPair("BTC", "USD"),
                                            ent::order::ExtraParams{{"limit", "500"}, {"startTime", "1"},
                                                                    {"pair", "X"}}));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 1u);
    EXPECT_DOUBLE_EQ(open->front().price.value_or(0), 20000.5) << "no average price yet: the order's price";
    EXPECT_EQ(keys_of(requests()[0]),
              (std::vector<std::string>{"limit", "startTime", "symbol", "timestamp", "signature"}));

    clear();
    for (const auto& [limit, message] : std::vector<std::pair<std::string, std::string>>{
             {"0", "Invalid limit request params input, only 1 to 1000 are valid!"},
             {"1001", "Invalid limit request params input, only 1 to 1000 are valid!"}}) {
        auto refused = run(client->get_open_orders(std::nullopt, ent::order::ExtraParams{{"limit", limit}}));
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().to_string(), message);
    }
    EXPECT_TRUE(requests().empty());

    // An order of a contract listed after the client was built fails the list.
    auto other = std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(8);
    const auto text = cache->get("testnet.binancefuture.com_dapi_symbol_info").value();
    ASSERT_TRUE(text.has_value());
    auto parsed = vx_core::json::from_str<inverse_models::SymbolInfoResult>(*text);
    ASSERT_TRUE(parsed.has_value());
    parsed->symbols.erase(parsed->symbols.begin());
    ASSERT_TRUE(other->insert("testnet.binancefuture.com_dapi_symbol_info", vx_core::json::to_string(*parsed)));
    auto stale = run(inverse_rest::Client::create(config_for(other)));
    ASSERT_TRUE(stale.has_value());
    auto failed = run((*stale)->get_open_orders(std::nullopt, std::nullopt));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().to_string(), "Cannot find symbol info for BTCUSD_PERP in exchange BinanceInverse");
}

// Binance's COIN-M cancel reply has had neither "avgPrice" nor "cumBase" since
// 2026-07-15 (the fake answers so): the cancel is read, by either id, and a
// second cancel of the same order is Binance's -2011, not a parse failure.
TEST_F(FuturesClientTest, InverseCancelsReadTheReplyBinanceDocumentsToday) {
    auto client = inverse_client();
    ASSERT_TRUE(client);
    auto resting = order("BTC", "USD", OrderType::limit(), OrderSide::Buy, 3, 20000);
    resting.client_order_id = ent::order::ClientOrderId{"c-1"};
    auto first = run(client->place_order(resting));
    ASSERT_TRUE(first.has_value()) << first.error();
    auto second = run(client->place_order(order("BTC", "USD", OrderType::limit(), OrderSide::Sell, 2, 40000)));
    ASSERT_TRUE(second.has_value()) << second.error();

    ent::order::CancelOrderRequest cancel;
    cancel.currency_pair = ent::CurrencyPair("BTC", "USD");
    cancel.order_id = ent::order::OrderId(ent::order::ClientOrderId{"c-1"});
    auto by_client = run(client->unified_cancel_order(cancel));
    ASSERT_TRUE(by_client.has_value()) << by_client.error();
    EXPECT_EQ(by_client->exchange_order_id, first->exchange_order_id);
    EXPECT_EQ(by_client->orig.as_object().at("status"), "CANCELED");
    EXPECT_EQ(by_client->orig.as_object().at("average_price"), "");
    cancel.order_id = ent::order::OrderId(second->exchange_order_id);
    auto by_id = run(client->cancel_order(cancel));
    ASSERT_TRUE(by_id.has_value()) << by_id.error();
    EXPECT_EQ(by_id->orig.symbol, "BTCUSD_PERP");
    EXPECT_DOUBLE_EQ(by_id->quantity.value_or(0), 2);
    auto again = run(client->cancel_order(cancel));
    ASSERT_FALSE(again.has_value());
    EXPECT_NE(again.error().to_string().find("-2011"), std::string::npos) << again.error();
}

TEST_F(FuturesClientTest, InversePositionsOfBothSidesInContractsAndCoin) {
    auto client = inverse_client();
    ASSERT_TRUE(client);
    fake().command({{"cmd", "set_hedge_mode"}, {"market", "coinm"}, {"value", true}});
    set_positions("coinm", {{{"symbol", "BTCUSD_PERP"}, {"positionSide", "LONG"}, {"positionAmt", "10"},
                             {"entryPrice", "25000"}},
                            {{"symbol", "BTCUSD_PERP"}, {"positionSide", "SHORT"}, {"positionAmt", "-4"},
                             {"entryPrice", "32000"}}});
    clear();
    auto positions = run(client->unified_get_open_positions(ent::CurrencyPair("BTC", "USD"),
                                                            ent::order::ExtraParams{{"margin_asset", "BTC"}}));
    ASSERT_TRUE(positions.has_value()) << positions.error();
    EXPECT_EQ(sent_params("/dapi/v1/positionRisk"),
              (std::map<std::string, std::string>{{"marginAsset", "BTC"}, {"pair", "BTCUSD"}}));
    ASSERT_EQ(positions->size(), 4u) << "both sides of the perpetual and of the quarterly contract";
    const auto& long_side = (*positions)[0];
    EXPECT_EQ(long_side.position_side, PositionSide::HedgeLong);
    EXPECT_EQ(long_side.symbol, ent::CurrencyPair("BTC", "USD"));
    EXPECT_DOUBLE_EQ(long_side.quantity, 10) << "contracts";
    EXPECT_DOUBLE_EQ(long_side.value, 0.04) << "10 contracts of 100 USD at 25000, in BTC";
    EXPECT_DOUBLE_EQ(long_side.initial_margin, 0.002);
    const auto& short_side = (*positions)[1];
    EXPECT_EQ(short_side.position_side, PositionSide::HedgeShort);
    EXPECT_DOUBLE_EQ(short_side.quantity, 4);
    EXPECT_DOUBLE_EQ(short_side.value, 0.0125);
    EXPECT_EQ((*positions)[2].position_side, PositionSide::Closed);

    // A pair alone does not narrow the request.
    clear();
    ASSERT_TRUE(run(client->get_open_positions(ent::CurrencyPair("BTC", "USD"), std::nullopt)).has_value());
    EXPECT_TRUE(sent_params("/dapi/v1/positionRisk").empty());
}

TEST_F(FuturesClientTest, InverseBalancesAndFunding) {
    auto client = inverse_client();
    ASSERT_TRUE(client);
    auto balances = run(client->unified_get_wallet_balance(std::nullopt, std::nullopt));
    ASSERT_TRUE(balances.has_value()) << balances.error();
    ASSERT_EQ(balances->size(), 2u);
    EXPECT_EQ((*balances)[0].coin, "BTC");
    EXPECT_DOUBLE_EQ((*balances)[0].wallet_balance, 0.6);
    EXPECT_DOUBLE_EQ((*balances)[0].available_balance, 0.5);
    EXPECT_EQ((*balances)[1].exchange, ent::Exchange::BinanceInverse);

    clear();
    auto funding = run(client->get_funding_rate(ent::CurrencyPair("ETH", "USD")));
    ASSERT_TRUE(funding.has_value()) << funding.error();
    EXPECT_EQ(funding->symbol, ent::CurrencyPair("ETH", "USD"));
    EXPECT_DOUBLE_EQ(funding->funding_rate, 0.0001);
    EXPECT_DOUBLE_EQ(funding->index_price.value_or(0), 1999);
    EXPECT_EQ(sent_params("/dapi/v1/premiumIndex", false),
              (std::map<std::string, std::string>{{"symbol", "ETHUSD_PERP"}}));
}

} // namespace

namespace {

// An open order of a time in force Binance added later (RPI, retail price
// improvement, an order that only makes; or any word after it) is read, and
// does not make the list unreadable.
TEST(FuturesOrderRecords, AnOpenOrdersListWithTimesInForceAddedLaterReads) {
    namespace linear_models = vx_exchanges::binance::linear::rest::models;
    const std::string order = R"({"avgPrice":"0","clientOrderId":"c","cumQuote":"0","executedQty":"0",)"
                              R"("orderId":ID,"origQty":"0.01","origType":"LIMIT","price":"29000","reduceOnly":false,)"
                              R"("side":"BUY","positionSide":"BOTH","status":"NEW","stopPrice":"0",)"
                              R"("closePosition":false,"symbol":"BTCUSDT","time":1,"timeInForce":"TIF",)"
                              R"("type":"LIMIT","updateTime":1,"workingType":"CONTRACT_PRICE","priceProtect":false})";
    const auto with = [&](const std::string& id, const std::string& tif) {
        std::string text = order;
        text.replace(text.find("ID"), 2, id);
        text.replace(text.find("TIF"), 3, tif);
        return text;
    };
    auto read = vx_core::json::from_str<std::vector<linear_models::GetOrderResult>>(
        "[" + with("1", "RPI") + "," + with("2", "A_LATER_WORD") + "," + with("3", "GTD") + "]");
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    ASSERT_EQ(read->size(), 3u);
    EXPECT_EQ((*read)[0].time_in_force, ent::order::TimeInForce::PostOnly);
    EXPECT_EQ((*read)[1].time_in_force, ent::order::TimeInForce::UNKNOWN);
    EXPECT_EQ((*read)[2].time_in_force, ent::order::TimeInForce::GTC);
}

} // namespace

namespace {

// A filter kind the reader does not know (Binance adds and drops kinds) is
// kept as it came, on both futures markets, and the list reads; the cache
// form gives it back unchanged.
TEST(FuturesOrderRecords, AFilterKindAddedLaterIsKeptAndTheListReads) {
    namespace futures = vx_exchanges::binance::models::futures;
    const std::string text = R"([{"filterType":"PRICE_FILTER","minPrice":"0.1","maxPrice":"100000","tickSize":"0.1"},)"
                             R"({"filterType":"MAX_NUM_ORDER_AMENDS","limit":10}])";
    const auto check = [&]<typename V>(std::type_identity<V>) {
        auto read = vx_core::json::from_str<std::vector<V>>(text);
        ASSERT_TRUE(read.has_value()) << read.error().to_string();
        ASSERT_EQ(read->size(), 2u);
        const auto* other = std::get_if<futures::OtherFilter>(&(*read)[1]);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->filter_type, "MAX_NUM_ORDER_AMENDS");
        auto again = vx_core::json::from_str<std::vector<V>>(vx_core::json::to_string(*read));
        ASSERT_TRUE(again.has_value()) << again.error().to_string();
        EXPECT_EQ(*again, *read);
        EXPECT_NE(futures::summarize(*read).price, nullptr);
    };
    check(std::type_identity<futures::LinearSymbolFilters>{});
    check(std::type_identity<futures::InverseSymbolFilters>{});
}

} // namespace
