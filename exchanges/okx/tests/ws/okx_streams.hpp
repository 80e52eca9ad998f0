#pragma once

// The stream conformance battery's traits for an OKX market, against the
// fake OKX on its demo addresses (OKX has no testnet streams), with frames
// as OKX's streams send them
// (https://www.okx.com/docs-v5/en/#order-book-trading-market-data-ws-order-book-channel
// and the neighbouring pages). A market describes itself with a struct M:
//   exchange, inst_type ("SPOT", "MARGIN", "SWAP"), suffix (of its
//   instrument ids: "" or "-SWAP"), pair(), other_pair(), unknown_pair(),
//   and the battery's optional capability flags.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "client/client.hpp"
#include "client/testing/stream_factories.hpp"
#include "kit/testing/stream_conformance.hpp"
#include "okx/tests/fake_okx_support.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace okx_streams {

namespace ent = vx_core::domain::exchanges::entities;
using boost::json::array;
using boost::json::object;
using vx_exchanges::client::Client;
using vx_exchanges::kit::testing::Push;
using vx_exchanges::kit::testing::StreamOptions;

inline constexpr std::int64_t kTs = 1700000000000; // 2023-11-14T22:13:20Z
inline constexpr std::string_view kPublic = "/ws/v5/public";
inline constexpr std::string_view kBusiness = "/ws/v5/business";
inline constexpr std::string_view kPrivate = "/ws/v5/private";

inline vx_core::utils::time::UtcDateTime at(std::int64_t millis) {
    return *vx_core::utils::time::get_datetime_from_millis(millis);
}

inline void route_streams() {
    okx_test::fake_okx().route_hosts({"aws.okx.com", "www.okx.com", "wsaws.okx.com", "wspap.okx.com"});
}

inline ent::ExchangeCredentials okx_credentials(ent::Exchange exchange, std::string key, std::string secret,
                                                ent::Environment environment) {
    return ent::ExchangeCredentials::from_exchange_public(exchange, environment, std::move(key), std::move(secret),
                                                         std::string(okx_test::kDemoPassphrase));
}

template <typename M>
struct OkxStreams : M, vx_exchanges::client::testing::StreamFactories {
    static constexpr ent::Exchange exchange = M::exchange;
    static constexpr bool has_wallet = false;

    static vx_exchanges::kit::testing::FakeExchange& fake() { return okx_test::fake_okx(); }
    static void route() { route_streams(); }
    static ent::Environment environment() { return ent::Environment::Demo; }
    static ent::Environment refused_environment() { return ent::Environment::Testnet; }
    static std::string_view secret() { return okx_test::kDemoSecret; }
    static std::string_view key() { return okx_test::kDemoKey; }
    static ent::ExchangeCredentials credentials(std::string key, std::string secret, ent::Environment environment) {
        return okx_credentials(exchange, std::move(key), std::move(secret), environment);
    }
    static std::string inst_id(const ent::CurrencyPair& p) {
        if constexpr (requires { M::instrument(p); })
            return M::instrument(p);
        else
            return p.base + "-" + p.quote + std::string(M::suffix);
    }
    // The pair unified records carry.
    static ent::CurrencyPair unified(const ent::CurrencyPair& p) {
        if constexpr (requires { M::unified(p); })
            return M::unified(p);
        else
            return p;
    }
    static std::string unknown_pair_refusal() {
        if constexpr (requires { M::unknown_instrument(); })
            return "Wrong URL or channel:books5,instId:" + M::unknown_instrument() + " doesn't exist";
        else
            return "Wrong URL or channel:books5,instId:" + inst_id(M::unknown_pair()) + " doesn't exist";
    }
    static std::string login_refusal() { return "login refused: Invalid apiKey (code 60005)"; }
    static std::string demo_refusal() { return "Unknown: not implemented: Testnet is not supported on OKX"; }
    static std::string wallet_refusal() { return "Unknown: This exchange is has no support yet"; }
    static std::string position_refusal() { return "Unknown: Spot market does not support position listener"; }
    // OKX's book channels carry the depth in their name only.
    static std::pair<std::string, std::string> wire_neutral_param() { return {"speed", "100"}; }

    static Push push(std::string_view path, std::string channel, const ent::CurrencyPair& p, array data,
                     std::optional<std::string> action = std::nullopt) {
        object message{{"arg", object{{"channel", channel}, {"instId", inst_id(p)}}}, {"data", std::move(data)}};
        if (action)
            message["action"] = *action;
        return {std::string(path), channel + ":" + inst_id(p), std::move(message)};
    }

    // books5: five levels a push, no action (a snapshot each time).
    static Push book(const ent::CurrencyPair& p) {
        const std::string price = p.base == "BTC" ? "65000.5" : "2000.25";
        return push(kPublic, "books5", p,
                    array{object{{"asks", array{array{"65001", "0", "0", "0"}}},
                                 {"bids", array{array{price, "1.25", "0", "3"}}},
                                 {"instId", inst_id(p)},
                                 {"ts", std::to_string(kTs)}}});
    }
    static void expect_book(const ent::market::UnifiedOrderBook& book, const ent::CurrencyPair& p) {
        EXPECT_EQ(book.symbol, unified(p));
        EXPECT_EQ(book.data_type, ent::market::OrderBookDataType::Snapshot);
        EXPECT_FALSE(book.last_update_id);
        EXPECT_EQ(book.last_update_time, at(kTs));
        ASSERT_EQ(book.bids.size(), 1u);
        EXPECT_EQ(book.bids[0].quantity, 1.25);
        ASSERT_EQ(book.asks.size(), 1u);
        EXPECT_EQ(book.asks[0].price, 65001.0);
        EXPECT_EQ(book.asks[0].quantity, 0.0); // a removed level stays a level of quantity 0
        EXPECT_EQ(book.exchange, exchange);
    }

    // Options trade per family ("option-trades").
    static Push trade(const ent::CurrencyPair& p) {
        if constexpr (requires { M::instrument(p); }) {
            const std::string family = p.base + "-" + p.quote;
            object message{{"arg", object{{"channel", "option-trades"}, {"instType", "OPTION"}, {"instFamily", family}}},
                           {"data", array{object{{"fillVol", "0.5"}, {"fwdPx", "65000"}, {"idxPx", "64990"},
                                                 {"instFamily", family}, {"instId", inst_id(p)}, {"markPx", "0.05"},
                                                 {"optType", "C"}, {"px", "64999.5"}, {"side", "sell"}, {"sz", "0.5"},
                                                 {"tradeId", "130639474"}, {"ts", std::to_string(kTs)}}}}};
            return {std::string(kPublic), "option-trades:" + family, std::move(message)};
        } else {
            return push(kPublic, "trades", p,
                        array{object{{"instId", inst_id(p)}, {"tradeId", "130639474"}, {"px", "64999.5"}, {"sz", "0.5"},
                                     {"side", "sell"}, {"ts", std::to_string(kTs)}, {"count", "3"}}});
        }
    }
    static void expect_trade(const ent::market::UnifiedPublicTrade& trade, const ent::CurrencyPair& p) {
        EXPECT_EQ(trade.symbol, unified(p));
        EXPECT_EQ(trade.exchange, exchange);
        EXPECT_EQ(trade.id, "130639474");
        EXPECT_EQ(trade.side, ent::order::OrderSide::Sell);
        EXPECT_EQ(trade.price, 64999.5);
        EXPECT_EQ(trade.quantity, 0.5);
        EXPECT_EQ(trade.timestamp, at(kTs));
    }

    // Candles come on the business address.
    static Push candle(const ent::CurrencyPair& p) {
        return push(kBusiness, "candle1m", p,
                    array{array{std::to_string(kTs), "100", "110.5", "99", "105", "12.9", "1312.5", "1312.5", "1"}});
    }
    static void expect_candle(const ent::market::UnifiedCandle& candle, const ent::CurrencyPair& p) {
        EXPECT_EQ(candle.symbol, p);
        EXPECT_EQ(candle.exchange, exchange);
        EXPECT_EQ(candle.start_time, at(kTs));
        EXPECT_EQ(candle.end_time, at(kTs + 59999));
        EXPECT_EQ(candle.high, 110.5);
        EXPECT_EQ(candle.close, 105.0);
        EXPECT_EQ(candle.volume, 1312.5);
        EXPECT_EQ(candle.trade_count, 12u);
        EXPECT_TRUE(candle.is_closed);
        EXPECT_EQ(candle.interval, ent::market::Interval::OneMinute);
    }

    static Push funding_rate(const ent::CurrencyPair& p) {
        return push(kPublic, "funding-rate", p,
                    array{object{{"instType", "SWAP"}, {"instId", inst_id(p)}, {"fundingRate", "0.0001"},
                                 {"fundingTime", "1700006400000"}, {"nextFundingRate", ""},
                                 {"nextFundingTime", "1700035200000"}, {"method", "current_period"}}});
    }
    static void expect_funding_rate(const ent::market::UnifiedFundingRate& rate, const ent::CurrencyPair& p) {
        EXPECT_EQ(rate.symbol, p);
        EXPECT_EQ(rate.funding_rate, 0.0001);
        EXPECT_EQ(rate.next_funding_time, at(1700035200000));
    }

    // The summaries of a family; the stream keeps the option asked for.
    static Push ticker(const ent::CurrencyPair& p) {
        const std::string family = p.base + "-" + p.quote;
        const auto summary = [&](std::string id, std::string delta) {
            return object{{"instId", std::move(id)}, {"instType", "OPTION"}, {"uly", family}, {"vega", "0.5"},
                          {"theta", "-0.25"}, {"gamma", "1.5"}, {"delta", std::move(delta)}, {"gammaBS", "1"},
                          {"thetaBS", "1"}, {"vegaBS", "1"}, {"deltaBS", "1"}, {"ts", std::to_string(kTs)},
                          {"fwdPx", "65000"}, {"realVol", ""}, {"markVol", "0.6"}, {"bidVol", "0.55"},
                          {"askVol", nullptr}, {"lever", "10"}, {"volLv", "0.5"}};
        };
        object message{{"arg", object{{"channel", "opt-summary"}, {"instFamily", family}}},
                       {"data", array{summary(family + "-240329-50000-P", "-0.4"), summary(inst_id(p), "0.6")}}};
        return {std::string(kPublic), "opt-summary:" + family, std::move(message)};
    }
    static void expect_ticker(const ent::market::UnifiedTicker& ticker, const ent::CurrencyPair& p) {
        EXPECT_EQ(ticker.symbol, unified(p));
        EXPECT_EQ(ticker.exchange, exchange);
        EXPECT_EQ(ticker.delta, 0.6);
        EXPECT_EQ(ticker.theta, -0.25);
        EXPECT_EQ(ticker.mark_iv, 0.6);
        EXPECT_EQ(ticker.bid_iv, 0.55);
        EXPECT_EQ(ticker.ask_iv, 0.0); // none given
        EXPECT_EQ(ticker.timestamp, at(kTs));
    }

    static object order_record(const ent::CurrencyPair& p) {
        return object{{"accFillSz", "0.006"},  {"amendResult", ""},     {"avgPx", "64990"},
                      {"cTime", std::to_string(kTs)}, {"category", "normal"}, {"ccy", ""},
                      {"clOrdId", "bot1entry"},  {"code", "0"},          {"execType", "T"},
                      {"fee", "-0.01"},         {"feeCcy", "USDT"},     {"fillFee", "-0.01"},
                      {"fillFeeCcy", "USDT"},   {"fillNotionalUsd", ""}, {"fillPx", "64990"},
                      {"fillSz", "0.006"},      {"fillTime", std::to_string(kTs + 1000)},
                      {"instId", inst_id(p)},   {"instType", std::string(M::inst_type)},
                      {"lever", "1"},           {"msg", ""},            {"notionalUsd", "650"},
                      {"ordId", "612345678901234567"}, {"ordType", "limit"}, {"pnl", "0"},
                      {"posSide", "net"},       {"px", "65000"},        {"rebate", "0"},
                      {"rebateCcy", "USDT"},    {"reduceOnly", "false"}, {"reqId", ""},
                      {"side", "buy"},          {"slOrdPx", ""},        {"slTriggerPx", ""},
                      {"slTriggerPxType", ""},  {"source", ""},         {"state", "partially_filled"},
                      {"sz", "0.01"},           {"tag", ""},            {"tdMode", "cash"},
                      {"tgtCcy", ""},           {"tpOrdPx", ""},        {"tpTriggerPx", ""},
                      {"tpTriggerPxType", ""},  {"tradeId", "242589207"}, {"quickMgnType", ""},
                      {"uTime", std::to_string(kTs + 1000)}};
    }
    // The account's orders of the market's instrument type; OKX adds "uid".
    static Push order(const ent::CurrencyPair& p) {
        const std::string type(M::inst_type);
        object message{{"arg", object{{"channel", "orders"}, {"instType", type}, {"uid", "44705892343619584"}}},
                       {"data", array{order_record(p)}}};
        return {std::string(kPrivate), "orders:" + type, std::move(message)};
    }
    // Options carry the option's own pair, the other markets the pair asked for.
    static ent::CurrencyPair pushed_pair(const ent::CurrencyPair& p) {
        return exchange == ent::Exchange::OkxOption ? unified(p) : p;
    }
    static void expect_order(const ent::market::UnifiedOrderUpdate& update, const ent::CurrencyPair& p) {
        EXPECT_EQ(update.symbol, pushed_pair(p));
        EXPECT_EQ(update.exchange, exchange);
        EXPECT_EQ(update.exchange_order_id, "612345678901234567");
        EXPECT_EQ(update.client_order_id, "bot1entry");
        EXPECT_EQ(update.status, ent::order::OrderStatus::PartiallyFilled);
        EXPECT_EQ(update.order_time, at(kTs));
    }

    // Orders whose numbers make no sense: each is refused whole.
    static std::vector<Push> senseless_orders(const ent::CurrencyPair& p) {
        const auto spoiled = [&](const char* key, const char* value) {
            auto push = order(p);
            push.message["data"].as_array()[0].as_object()[key] = value;
            return push;
        };
        return {spoiled("px", "NaN"), spoiled("accFillSz", "1000000"), spoiled("px", "-65000"),
                spoiled("sz", "inf"), spoiled("accFillSz", "-0.5")};
    }
    // Book messages with a level the book cannot take.
    static std::vector<Push> senseless_books(const ent::CurrencyPair& p) {
        const auto spoiled = [&](array level) {
            auto push = book(p);
            auto& data = push.message["data"].as_array()[0].as_object();
            data["bids"] = array{array{"65000.5", "1.25", "0", "3"}, std::move(level)};
            return push;
        };
        return {spoiled(array{"NaN", "1", "0", "1"}), spoiled(array{"inf", "1", "0", "1"}),
                spoiled(array{"0", "1", "0", "1"}), spoiled(array{"64000", "-2", "0", "1"}),
                spoiled(array{"64000", "nan", "0", "1"})};
    }
    // (No unreadable_book: the battery looks for the fake's topic name,
    // "books5:BTC-USDT", in the warning, which names the client's topic,
    // "books5|instId=BTC-USDT".)

    // As OKX documents the channel: "availPos" only for options (and
    // margin), "liqPx" and a seller's "lever" never for options.
    static Push position(const ent::CurrencyPair& p) {
        const bool option = exchange == ent::Exchange::OkxOption;
        object record{{"adl", "1"}, {"availPos", option ? "2" : ""}, {"avgPx", "65000"}, {"baseBorrowed", ""},
                      {"baseInterest", ""}, {"bizRefId", ""}, {"bizRefType", ""}, {"cTime", std::to_string(kTs)},
                      {"ccy", "USDT"}, {"closeOrderAlgo", array{}}, {"deltaBS", ""}, {"deltaPA", ""},
                      {"gammaBS", ""}, {"gammaPA", ""}, {"idxPx", "65010"}, {"imr", ""}, {"instId", inst_id(p)},
                      {"instType", std::string(M::inst_type)}, {"interest", ""}, {"last", "65100"},
                      {"lever", option ? "" : "10"}, {"liab", ""}, {"liabCcy", ""}, {"liqPx", option ? "" : "59000"},
                      {"margin", ""}, {"markPx", "65100"}, {"mgnMode", "cross"},
                      {"mgnRatio", ""}, {"mmr", "3.5"}, {"notionalUsd", "1302"}, {"optVal", ""},
                      {"pTime", std::to_string(kTs)}, {"pendingCloseOrdLiabVal", ""}, {"pos", "2"}, {"posCcy", ""},
                      {"posId", "307173036051017730"}, {"posSide", "net"}, {"quoteBorrowed", ""},
                      {"quoteInterest", ""}, {"spotInUseAmt", ""}, {"spotInUseCcy", ""}, {"thetaBS", ""},
                      {"thetaPA", ""}, {"tradeId", "109844"}, {"uTime", std::to_string(kTs)}, {"upl", "2"},
                      {"uplRatio", "0.01"}, {"uplRatioLastPx", "0.01"}, {"usdPx", ""}, {"vegaBS", ""},
                      {"vegaPA", ""}};
        const std::string type(M::inst_type);
        object message{{"arg", object{{"channel", "positions"}, {"instType", type}, {"uid", "44705892343619584"}}},
                       {"data", array{std::move(record)}}};
        return {std::string(kPrivate), "positions:" + type, std::move(message)};
    }
    static void expect_positions(const std::vector<ent::position::UnifiedPosition>& positions,
                                 const ent::CurrencyPair& p) {
        ASSERT_EQ(positions.size(), 1u);
        EXPECT_EQ(positions[0].symbol, pushed_pair(p));
        EXPECT_EQ(positions[0].updated_time, at(kTs)); // "uTime"
        if (exchange == ent::Exchange::OkxOption) {
            // Two contracts of 0.01; no leverage given counts 1, so the
            // margin is quantity x entry price.
            EXPECT_DOUBLE_EQ(positions[0].quantity, 0.02);
            EXPECT_EQ(positions[0].liquidation_price, 0.0);
            EXPECT_EQ(positions[0].leverage, 1.0);
            EXPECT_DOUBLE_EQ(positions[0].initial_margin, 0.02 * 65000);
        } else {
            EXPECT_EQ(positions[0].liquidation_price, 59000.0);
            EXPECT_EQ(positions[0].leverage, 10.0);
        }
    }
};

} // namespace okx_streams
