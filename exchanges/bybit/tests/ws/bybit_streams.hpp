#pragma once

// The stream conformance battery's traits for a Bybit market, against the
// fake Bybit, with frames as Bybit's streams send them
// (https://bybit-exchange.github.io/docs/v5/websocket/public/orderbook and
// the neighbouring pages). A market describes itself with a struct M:
//   exchange, public_path, category, other_category (a market whose records
//   share the private stream), unified_depth, pair(), other_pair(),
//   unknown_pair(), book_symbol(pair) (the symbol in topics and records),
//   trade_symbol(pair) (the symbol in trade topics), and the battery's
//   optional capability flags and hooks.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bybit/tests/rest/fake_bybit_support.hpp"
#include "client/testing/stream_factories.hpp"
#include "kit/testing/stream_conformance.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace bybit_streams {

namespace ent = vx_core::domain::exchanges::entities;
using boost::json::array;
using boost::json::object;
using vx_exchanges::client::Client;
using vx_exchanges::kit::testing::Push;
using vx_exchanges::kit::testing::StreamOptions;

inline constexpr std::int64_t kTs = 1700000000000; // 2023-11-14T22:13:20Z

inline vx_core::utils::time::UtcDateTime at(std::int64_t millis) {
    return *vx_core::utils::time::get_datetime_from_millis(millis);
}

template <typename M>
struct BybitStreams : M, vx_exchanges::client::testing::StreamFactories {
    static constexpr ent::Exchange exchange = M::exchange;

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
    static std::string unknown_pair_refusal() {
        return "error:handler not found,topic:orderbook." + std::string(M::unified_depth) + "." +
               M::book_symbol(M::unknown_pair());
    }
    static std::string login_refusal() { return "login refused: Invalid apikey"; }
    static std::string demo_refusal() { return "Unknown: not implemented: Demo environment is not supported on Bybit"; }

    static Push public_push(std::string topic, std::string type, boost::json::value data) {
        object message{{"topic", topic}, {"type", std::move(type)}, {"ts", kTs}, {"cts", kTs - 5}, {"data", std::move(data)}};
        return {std::string(M::public_path), std::move(topic), std::move(message)};
    }
    static Push private_push(std::string topic, array data) {
        object message{{"id", "5923240c6880ab-c59f-420b-9adb-3639adc9dd90"}, {"topic", topic},
                       {"creationTime", kTs}, {"data", std::move(data)}};
        return {"/v5/private", std::move(topic), std::move(message)};
    }

    // The unified order book asks for the market's deepest book unless told otherwise.
    static Push book(const ent::CurrencyPair& p) {
        const std::string symbol = M::book_symbol(p);
        const std::string price = p.base == "BTC" ? "65000.5" : "2000.25";
        return public_push("orderbook." + std::string(M::unified_depth) + "." + symbol, "snapshot",
                           object{{"s", symbol}, {"b", array{array{price, "1.25"}}}, {"a", array{array{"65001", "0"}}},
                                  {"u", 7}, {"seq", 99}});
    }
    static void expect_book(const ent::market::UnifiedOrderBook& book, const ent::CurrencyPair& p) {
        EXPECT_EQ(book.symbol, BybitStreams::unified(p));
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
        return public_push("publicTrade." + M::trade_symbol(p), "snapshot",
                           array{object{{"T", kTs}, {"s", M::book_symbol(p)}, {"S", "Sell"}, {"v", "0.5"}, {"p", "64999.5"},
                                        {"L", "MinusTick"}, {"i", "20f43950-d8dd-5b31-9112-a178eb6023af"}, {"BT", false}}});
    }
    static void expect_trade(const ent::market::UnifiedPublicTrade& trade, const ent::CurrencyPair& p) {
        EXPECT_EQ(trade.symbol, BybitStreams::unified(p));
        EXPECT_EQ(trade.exchange, exchange);
        EXPECT_EQ(trade.id, "20f43950-d8dd-5b31-9112-a178eb6023af");
        EXPECT_EQ(trade.side, ent::order::OrderSide::Sell);
        EXPECT_EQ(trade.price, 64999.5);
        EXPECT_EQ(trade.quantity, 0.5);
        EXPECT_EQ(trade.timestamp, at(kTs));
    }

    // "1m" is Bybit's "1".
    static Push candle(const ent::CurrencyPair& p) {
        return public_push("kline.1." + M::book_symbol(p), "snapshot",
                           array{object{{"start", kTs}, {"end", kTs + 59999}, {"interval", "1"}, {"open", "100"},
                                        {"high", "110.5"}, {"low", "99"}, {"close", "105"}, {"volume", "12.5"},
                                        {"turnover", "1312.5"}, {"confirm", true}, {"timestamp", kTs + 59999}}});
    }
    static void expect_candle(const ent::market::UnifiedCandle& candle, const ent::CurrencyPair& p) {
        EXPECT_EQ(candle.symbol, p);
        EXPECT_EQ(candle.exchange, exchange);
        EXPECT_EQ(candle.start_time, at(kTs));
        EXPECT_EQ(candle.end_time, at(kTs + 59999));
        EXPECT_EQ(candle.high, 110.5);
        EXPECT_EQ(candle.close, 105.0);
        EXPECT_EQ(candle.volume, 12.5);
        EXPECT_TRUE(candle.is_closed);
        EXPECT_EQ(candle.interval, ent::market::Interval::OneMinute);
    }

    static Push funding_rate(const ent::CurrencyPair& p) {
        return public_push("tickers." + M::book_symbol(p), "snapshot",
                           object{{"symbol", M::book_symbol(p)}, {"lastPrice", "65000"}, {"markPrice", "65000.1"},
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
        return object{{"category", std::move(category)}, {"symbol", M::book_symbol(p)}, {"orderId", "5cf98b1d"},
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
    // An order of another market in the same message is not this market's.
    static Push order(const ent::CurrencyPair& p) {
        return private_push("order", array{order_record(p, std::string(M::other_category)),
                                           order_record(p, std::string(M::category))});
    }
    static void expect_order(const ent::market::UnifiedOrderUpdate& update, const ent::CurrencyPair& p) {
        EXPECT_EQ(update.symbol, BybitStreams::unified(p));
        EXPECT_EQ(update.exchange, exchange);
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

    // Orders whose numbers make no sense: each is refused whole.
    static std::vector<Push> senseless_orders(const ent::CurrencyPair& p) {
        const auto spoiled = [&](const char* key, const char* value) {
            auto record = order_record(p, std::string(M::category));
            record[key] = value;
            return private_push("order", array{std::move(record)});
        };
        return {spoiled("avgPrice", "NaN"), spoiled("cumExecQty", "1000000"), spoiled("avgPrice", "-64990"),
                spoiled("qty", "inf"), spoiled("cumExecQty", "-0.5")};
    }
    // Book messages with a level the book cannot take.
    static std::vector<Push> senseless_books(const ent::CurrencyPair& p) {
        const auto spoiled = [&](array level) {
            auto push = book(p);
            push.message["data"].as_object()["b"] = array{array{"65000.5", "1.25"}, std::move(level)};
            return push;
        };
        return {spoiled(array{"NaN", "1"}), spoiled(array{"inf", "1"}), spoiled(array{"abc", "1"}),
                spoiled(array{"0", "1"}), spoiled(array{"64000", "-2"}), spoiled(array{"64000", "nan"})};
    }

    // A book message without its bids.
    static std::pair<Push, std::string> unreadable_book(const ent::CurrencyPair& p) {
        auto push = book(p);
        push.message["data"].as_object().erase("b");
        return {std::move(push), "missing field `b`"};
    }

    // A position of another market in the same message is not this market's.
    static Push position(const ent::CurrencyPair& p) {
        auto other = position_record(p);
        other["category"] = std::string(M::other_category);
        auto push = private_push("position", array{std::move(other), position_record(p)});
        return push;
    }
    static object position_record(const ent::CurrencyPair& p) {
        return object{{"positionIdx", 0}, {"tradeMode", 0}, {"riskId", 1}, {"riskLimitValue", "2000000"},
                         {"symbol", M::book_symbol(p)}, {"side", "Buy"}, {"size", "0.01"}, {"entryPrice", "65000"},
                         {"markPrice", "65100"}, {"leverage", "10"}, {"positionValue", "650"},
                         {"positionBalance", "65"}, {"autoAddMargin", 0}, {"positionIM", "65"}, {"positionMM", "3.5"},
                         {"takeProfit", "0"}, {"stopLoss", "0"}, {"trailingStop", "0"}, {"unrealisedPnl", "1"},
                         {"cumRealisedPnl", "-0.5"}, {"createdTime", "1700000000000"},
                         {"updatedTime", "1700000001000"}, {"tpslMode", "Full"}, {"liqPrice", "59000"},
                         {"bustPrice", ""}, {"category", std::string(M::category)}, {"positionStatus", "Normal"}};
    }
    static void expect_positions(const std::vector<ent::position::UnifiedPosition>& positions,
                                 const ent::CurrencyPair& p) {
        ASSERT_EQ(positions.size(), 1u);
        EXPECT_EQ(positions[0].symbol, BybitStreams::unified(p));
        EXPECT_EQ(positions[0].position_side, ent::position::PositionSide::OneWayLong);
        EXPECT_EQ(positions[0].quantity, 0.01);
        EXPECT_EQ(positions[0].liquidation_price, 59000.0);
        EXPECT_EQ(positions[0].leverage, 10.0);
        EXPECT_NEAR(positions[0].initial_margin, 65.0, 1e-9);
        EXPECT_EQ(positions[0].updated_time, at(1700000001000)); // "updatedTime"
    }

    // An option ticker (https://bybit-exchange.github.io/docs/v5/websocket/public/ticker).
    static Push ticker(const ent::CurrencyPair& p) {
        object data{{"symbol", M::book_symbol(p)}};
        const char* keys[] = {"bidPrice",    "bidSize",       "bidIv",       "askPrice",     "askSize",
                              "askIv",       "lastPrice",     "highPrice24h", "lowPrice24h", "markPrice",
                              "indexPrice",  "markPriceIv",   "underlyingPrice", "openInterest", "turnover24h",
                              "volume24h",   "totalVolume",   "totalTurnover", "delta",       "gamma",
                              "vega",        "theta",         "predictedDeliveryPrice", "change24h"};
        int i = 1;
        for (const char* key : keys)
            data[key] = std::to_string(i++) + ".5";
        return public_push("tickers." + M::book_symbol(p), "snapshot", std::move(data));
    }
    static void expect_ticker(const ent::market::UnifiedTicker& ticker, const ent::CurrencyPair& p) {
        EXPECT_EQ(ticker.symbol, BybitStreams::unified(p));
        EXPECT_EQ(ticker.exchange, exchange);
        EXPECT_EQ(ticker.timestamp, at(kTs));
        EXPECT_EQ(ticker.bid_iv, 3.5);
        EXPECT_EQ(ticker.ask_iv, 6.5);
        EXPECT_EQ(ticker.mark_iv, 12.5);
        EXPECT_EQ(ticker.delta, 19.5);
        EXPECT_EQ(ticker.theta, 22.5);
        EXPECT_EQ(ticker.best_bid_price, 1.5);
        EXPECT_EQ(ticker.last_price, 7.5);
    }

    // Bybit's topics carry the depth, not the update speed.
    static std::pair<std::string, std::string> wire_neutral_param() { return {"speed", "100ms"}; }

    static ent::CurrencyPair unified(const ent::CurrencyPair& p) {
        if constexpr (requires { M::unified(p); })
            return M::unified(p);
        else
            return p;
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

} // namespace bybit_streams
