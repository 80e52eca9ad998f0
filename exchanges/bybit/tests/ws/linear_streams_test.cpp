#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "bybit/tests/rest/fake_bybit_support.hpp"
#include "client/client.hpp"
#include "kit/testing/stream_conformance.hpp"
#include "vx_core/utils/time/date_time.hpp"

// The stream conformance battery for Bybit's linear market against the fake
// Bybit, with frames as Bybit's streams send them
// (https://bybit-exchange.github.io/docs/v5/websocket/public/orderbook and
// the neighbouring pages).

namespace {

namespace ent = vx_core::domain::exchanges::entities;
using boost::json::array;
using boost::json::object;
using vx_exchanges::client::Client;
using vx_exchanges::kit::testing::Push;
using vx_exchanges::kit::testing::StreamOptions;

constexpr std::int64_t kTs = 1700000000000; // 2023-11-14T22:13:20Z

vx_core::utils::time::UtcDateTime at(std::int64_t millis) {
    return *vx_core::utils::time::get_datetime_from_millis(millis);
}

struct LinearStreams {
    static constexpr ent::Exchange exchange = ent::Exchange::BybitLinear;

    static vx_exchanges::kit::testing::FakeExchange& fake() { return bybit_test::fake_bybit(); }
    static void route() {
        fake().route_hosts({"api.bybit.com", "api-testnet.bybit.com", "stream.bybit.com", "stream-testnet.bybit.com"});
    }
    static std::string_view secret() { return bybit_test::kSecret; }
    static std::string_view key() { return bybit_test::kKey; }
    static ent::ExchangeCredentials credentials(std::string key, std::string secret, ent::Environment environment) {
        return ent::ExchangeCredentials::from_exchange_public(exchange, environment, std::move(key), std::move(secret),
                                                             std::nullopt);
    }
    static ent::CurrencyPair pair() { return {"BTC", "USDT"}; }
    static ent::CurrencyPair other_pair() { return {"ETH", "USDT"}; }
    static ent::CurrencyPair unknown_pair() { return {"NOPE", "USDT"}; }
    static std::string unknown_pair_refusal() { return "error:handler not found,topic:orderbook.500.NOPEUSDT"; }
    static std::string login_refusal() { return "login refused: Invalid apikey"; }
    static std::string demo_refusal() { return "Unknown: not implemented: Demo environment is not supported on Bybit"; }

    static auto market_data(ent::ExchangeCredentials credentials, StreamOptions o) {
        return Client::unified_market_data(std::move(credentials), o.client_name, o.subscription, o.reconnect,
                                           o.heartbeat, o.cache);
    }
    static auto order_listener(ent::ExchangeCredentials credentials, StreamOptions o) {
        return Client::unified_order_listener(std::move(credentials), o.client_name, o.subscription, o.reconnect,
                                              o.heartbeat, o.cache);
    }
    static auto position_listener(ent::ExchangeCredentials credentials, StreamOptions o) {
        return Client::unified_position_listener(std::move(credentials), o.client_name, o.subscription, o.reconnect,
                                                 o.heartbeat, o.cache);
    }
    static auto wallet_listener(ent::ExchangeCredentials credentials, StreamOptions o) {
        return Client::unified_wallet_listener(std::move(credentials), o.client_name, o.subscription, o.reconnect,
                                               o.heartbeat, o.cache);
    }

    static Push public_push(std::string topic, std::string type, boost::json::value data) {
        object message{{"topic", topic}, {"type", std::move(type)}, {"ts", kTs}, {"cts", kTs - 5}, {"data", std::move(data)}};
        return {"/v5/public/linear", std::move(topic), std::move(message)};
    }
    static Push private_push(std::string topic, array data) {
        object message{{"id", "5923240c6880ab-c59f-420b-9adb-3639adc9dd90"}, {"topic", topic},
                       {"creationTime", kTs}, {"data", std::move(data)}};
        return {"/v5/private", std::move(topic), std::move(message)};
    }

    // The unified order book asks for depth 500 unless told otherwise.
    static Push book(const ent::CurrencyPair& p) {
        const std::string symbol = p.symbol();
        const std::string price = p.base == "BTC" ? "65000.5" : "2000.25";
        return public_push("orderbook.500." + symbol, "snapshot",
                           object{{"s", symbol}, {"b", array{array{price, "1.25"}}}, {"a", array{array{"65001", "0"}}},
                                  {"u", 7}, {"seq", 99}});
    }
    static void expect_book(const ent::market::UnifiedOrderBook& book, const ent::CurrencyPair& p) {
        EXPECT_EQ(book.symbol, p);
        EXPECT_EQ(book.data_type, ent::market::OrderBookDataType::Snapshot);
        EXPECT_EQ(book.last_update_id, 7u);
        EXPECT_EQ(book.last_update_time, at(kTs));
        ASSERT_EQ(book.bids.size(), 1u);
        EXPECT_EQ(book.bids[0].price, 65000.5);
        EXPECT_EQ(book.bids[0].quantity, 1.25);
        ASSERT_EQ(book.asks.size(), 1u);
        EXPECT_EQ(book.asks[0].quantity, 0.0); // a removed level stays a level of quantity 0
        EXPECT_EQ(book.exchange, exchange);
    }

    static Push trade(const ent::CurrencyPair& p) {
        return public_push("publicTrade." + p.symbol(), "snapshot",
                           array{object{{"T", kTs}, {"s", p.symbol()}, {"S", "Sell"}, {"v", "0.5"}, {"p", "64999.5"},
                                        {"L", "MinusTick"}, {"i", "20f43950-d8dd-5b31-9112-a178eb6023af"}, {"BT", false}}});
    }
    static void expect_trade(const ent::market::UnifiedPublicTrade& trade, const ent::CurrencyPair& p) {
        EXPECT_EQ(trade.symbol, p);
        EXPECT_EQ(trade.id, "20f43950-d8dd-5b31-9112-a178eb6023af");
        EXPECT_EQ(trade.side, ent::order::OrderSide::Sell);
        EXPECT_EQ(trade.price, 64999.5);
        EXPECT_EQ(trade.quantity, 0.5);
        EXPECT_EQ(trade.timestamp, at(kTs));
    }

    // "1m" is Bybit's "1".
    static Push candle(const ent::CurrencyPair& p) {
        return public_push("kline.1." + p.symbol(), "snapshot",
                           array{object{{"start", kTs}, {"end", kTs + 59999}, {"interval", "1"}, {"open", "100"},
                                        {"high", "110.5"}, {"low", "99"}, {"close", "105"}, {"volume", "12.5"},
                                        {"turnover", "1312.5"}, {"confirm", true}, {"timestamp", kTs + 59999}}});
    }
    static void expect_candle(const ent::market::UnifiedCandle& candle, const ent::CurrencyPair& p) {
        EXPECT_EQ(candle.symbol, p);
        EXPECT_EQ(candle.start_time, at(kTs));
        EXPECT_EQ(candle.end_time, at(kTs + 59999));
        EXPECT_EQ(candle.high, 110.5);
        EXPECT_EQ(candle.close, 105.0);
        EXPECT_EQ(candle.volume, 12.5);
        EXPECT_TRUE(candle.is_closed);
        EXPECT_EQ(candle.interval, ent::market::Interval::OneMinute);
    }

    static Push funding_rate(const ent::CurrencyPair& p) {
        return public_push("tickers." + p.symbol(), "snapshot",
                           object{{"symbol", p.symbol()}, {"lastPrice", "65000"}, {"markPrice", "65000.1"},
                                  {"indexPrice", "64990"}, {"fundingRate", "0.0001"},
                                  {"nextFundingTime", "1700006400000"}, {"openInterest", "1000"}});
    }
    static void expect_funding_rate(const ent::market::UnifiedFundingRate& rate, const ent::CurrencyPair& p) {
        EXPECT_EQ(rate.symbol, p);
        EXPECT_EQ(rate.funding_rate, 0.0001);
        EXPECT_EQ(rate.mark_price, 65000.1);
        EXPECT_EQ(rate.index_price, 64990.0);
        EXPECT_EQ(rate.next_funding_time, at(1700006400000));
    }

    static object order_record(const ent::CurrencyPair& p, std::string category) {
        return object{{"category", std::move(category)}, {"symbol", p.symbol()}, {"orderId", "5cf98b1d"},
                      {"orderLinkId", "bot-1-entry"}, {"blockTradeId", ""}, {"price", "65000"}, {"qty", "0.01"},
                      {"side", "Buy"}, {"positionIdx", 0}, {"orderStatus", "PartiallyFilled"}, {"cancelType", "UNKNOWN"},
                      {"rejectReason", "EC_NoError"}, {"avgPrice", "64990"}, {"leavesQty", "0.004"},
                      {"leavesValue", "260"}, {"cumExecQty", "0.006"}, {"cumExecValue", "389.94"},
                      {"cumExecFee", "0.21"}, {"timeInForce", "GTC"}, {"orderType", "Limit"}, {"stopOrderType", ""},
                      {"orderIv", ""}, {"triggerPrice", ""}, {"takeProfit", ""}, {"stopLoss", ""},
                      {"tpTriggerBy", ""}, {"slTriggerBy", ""}, {"triggerDirection", 0}, {"triggerBy", ""},
                      {"lastPriceOnCreated", "65000"}, {"reduceOnly", false}, {"closeOnTrigger", false},
                      {"smpType", "None"}, {"smpGroup", 0}, {"smpOrderId", ""}, {"createdTime", "1700000000000"},
                      {"updatedTime", "1700000001000"}};
    }
    // A spot order in the same message is not the linear market's.
    static Push order(const ent::CurrencyPair& p) {
        return private_push("order", array{order_record(p, "spot"), order_record(p, "linear")});
    }
    static void expect_order(const ent::market::UnifiedOrderUpdate& update, const ent::CurrencyPair& p) {
        EXPECT_EQ(update.symbol, p);
        EXPECT_EQ(update.exchange_order_id, "5cf98b1d");
        EXPECT_EQ(update.client_order_id, "bot-1-entry");
        EXPECT_EQ(update.status, ent::order::OrderStatus::PartiallyFilled);
        EXPECT_EQ(update.price, 64990.0); // the average price once there is one
        EXPECT_EQ(update.size, 0.01);
        EXPECT_EQ(update.filled_size, 0.006);
        EXPECT_NEAR(update.remain_size, 0.004, 1e-12);
        EXPECT_EQ(update.order_time, at(kTs));
        EXPECT_EQ(update.updated_time, at(kTs + 1000));
        EXPECT_FALSE(update.is_hedge_mode);
    }

    static Push position(const ent::CurrencyPair& p) {
        return private_push(
            "position",
            array{object{{"positionIdx", 0}, {"tradeMode", 0}, {"riskId", 1}, {"riskLimitValue", "2000000"},
                         {"symbol", p.symbol()}, {"side", "Buy"}, {"size", "0.01"}, {"entryPrice", "65000"},
                         {"markPrice", "65100"}, {"leverage", "10"}, {"positionValue", "650"},
                         {"positionBalance", "65"}, {"autoAddMargin", 0}, {"positionIM", "65"}, {"positionMM", "3.5"},
                         {"takeProfit", "0"}, {"stopLoss", "0"}, {"trailingStop", "0"}, {"unrealisedPnl", "1"},
                         {"cumRealisedPnl", "-0.5"}, {"createdTime", "1700000000000"},
                         {"updatedTime", "1700000001000"}, {"tpslMode", "Full"}, {"liqPrice", "59000"},
                         {"bustPrice", ""}, {"category", "linear"}, {"positionStatus", "Normal"}}});
    }
    static void expect_positions(const std::vector<ent::position::UnifiedPosition>& positions,
                                 const ent::CurrencyPair& p) {
        ASSERT_EQ(positions.size(), 1u);
        EXPECT_EQ(positions[0].symbol, p);
        EXPECT_EQ(positions[0].position_side, ent::position::PositionSide::OneWayLong);
        EXPECT_EQ(positions[0].quantity, 0.01);
        EXPECT_EQ(positions[0].liquidation_price, 59000.0);
        EXPECT_EQ(positions[0].leverage, 10.0);
        EXPECT_NEAR(positions[0].initial_margin, 65.0, 1e-9);
    }

    static object coin(std::string name, std::string wallet) {
        return object{{"coin", std::move(name)},  {"equity", wallet},        {"usdValue", wallet},
                      {"walletBalance", wallet}, {"borrowAmount", "0"},  {"availableToBorrow", ""},
                      {"availableToWithdraw", wallet}, {"accruedInterest", "0"}, {"totalOrderIM", "0"},
                      {"totalPositionIM", "0"}, {"totalPositionMM", "0"}, {"unrealisedPnl", "0"},
                      {"cumRealisedPnl", "0"}, {"bonus", "0"}};
    }
    static Push wallet() {
        return private_push("wallet",
                            array{object{{"accountType", "UNIFIED"}, {"accountIMRate", "0"}, {"accountMMRate", "0"},
                                         {"totalEquity", "10100"}, {"totalWalletBalance", "10100"},
                                         {"totalMarginBalance", "10100"}, {"totalAvailableBalance", "9600"},
                                         {"totalPerpUPL", "0"}, {"totalInitialMargin", "500"},
                                         {"totalMaintenanceMargin", "25"},
                                         {"coin", array{coin("USDT", "10000"), coin("BTC", "0.5")}}}});
    }
    static void expect_wallet(const std::vector<ent::balance::UnifiedBalance>& balances) {
        ASSERT_EQ(balances.size(), 2u);
        EXPECT_EQ(balances[0].coin, "USDT");
        EXPECT_EQ(balances[0].wallet_balance, 10000.0);
        EXPECT_EQ(balances[1].coin, "BTC");
        EXPECT_EQ(balances[1].wallet_balance, 0.5);
    }
};

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(BybitLinear, StreamConformance, LinearStreams);
} // namespace vx_exchanges::kit::testing
