#pragma once

// The stream conformance battery's traits for a KuCoin market, against the
// fake KuCoin (one process per REST host, each also serving the streams its
// token replies name), with frames as KuCoin's streams send them
// (https://www.kucoin.com/docs/websocket/spot-trading/public-channels/level2-50-best-ask-bid-orders
// and the neighbouring pages). A market describes itself with a struct M:
//   exchange, spot (which fake), pair(), other_pair(), unknown_pair(),
//   book_prefix (the unified book's topic before the symbol), the record
//   hooks of its host, and the battery's capability flags.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "client/client.hpp"
#include "kit/testing/stream_conformance.hpp"
#include "kucoin/tests/fake_kucoin_support.hpp"
#include "vx_core/utils/float_text.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace kucoin_streams {

namespace ent = vx_core::domain::exchanges::entities;
using boost::json::array;
using boost::json::object;
using vx_exchanges::client::Client;
using vx_exchanges::kit::testing::Push;
using vx_exchanges::kit::testing::StreamOptions;

inline constexpr std::int64_t kTs = 1700000000000; // 2023-11-14T22:13:20Z
inline constexpr std::string_view kStreamPath = "/";

inline vx_core::utils::time::UtcDateTime at(std::int64_t millis) {
    return *vx_core::utils::time::get_datetime_from_millis(millis);
}

inline Push message(std::string topic, std::string subject, boost::json::value data,
                    std::optional<std::string> routed_as = std::nullopt) {
    object frame{{"type", "message"}, {"topic", topic}, {"subject", std::move(subject)}, {"data", std::move(data)}};
    return {std::string(kStreamPath), routed_as ? *routed_as : std::move(topic), std::move(frame)};
}

inline Push private_message(std::string topic, std::string subject, boost::json::value data, bool futures,
                            std::optional<std::string> routed_as = std::nullopt) {
    auto push = message(std::move(topic), std::move(subject), std::move(data), std::move(routed_as));
    push.message["channelType"] = "private";
    if (futures)
        push.message["userId"] = "5cd3f1a7b7ebc19ae9558591";
    return push;
}

template <typename M>
struct KucoinStreams : M {
    static constexpr ent::Exchange exchange = M::exchange;
    static constexpr bool login_at_construction = true;

    static vx_exchanges::kit::testing::FakeExchange& fake() {
        return M::spot ? kucoin_test::fake_spot() : kucoin_test::fake_futures();
    }
    static void route() { kucoin_test::route_kucoin(); }
    static std::string_view secret() { return kucoin_test::kSecret; }
    static std::string_view key() { return kucoin_test::kKey; }
    static ent::ExchangeCredentials credentials(std::string key, std::string secret, ent::Environment environment) {
        return ent::ExchangeCredentials::from_exchange_public(exchange, environment, std::move(key), std::move(secret),
                                                             std::string(kucoin_test::kPassphrase));
    }
    static std::string symbol(const ent::CurrencyPair& p) { return p.symbol_by_exchange(exchange); }
    static std::string book_topic(const ent::CurrencyPair& p) { return std::string(M::book_prefix) + symbol(p); }
    static std::string unknown_pair_refusal() { return "topic " + book_topic(M::unknown_pair()) + " is not found"; }
    static std::string login_refusal() { return "KC-API-KEY not exists"; }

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

    static Push book(const ent::CurrencyPair& p) {
        return message(book_topic(p), "level2", M::book_data(p.base == "BTC" ? "65000.5" : "2000.25"));
    }
    static void expect_book(const ent::market::UnifiedOrderBook& book, const ent::CurrencyPair& p) {
        EXPECT_EQ(book.symbol, p);
        EXPECT_EQ(book.data_type, ent::market::OrderBookDataType::Snapshot);
        EXPECT_FALSE(book.last_update_id);
        if constexpr (!M::spot) {
            EXPECT_EQ(book.last_update_time, at(kTs));
        }
        ASSERT_EQ(book.bids.size(), 1u);
        EXPECT_EQ(book.bids[0].price, 65000.5);
        EXPECT_EQ(book.bids[0].quantity, 1.25);
        ASSERT_EQ(book.asks.size(), 1u);
        EXPECT_EQ(book.asks[0].price, 65001.0);
        EXPECT_EQ(book.asks[0].quantity, 0.0);
        EXPECT_EQ(book.exchange, exchange);
    }

    static Push trade(const ent::CurrencyPair& p) {
        return message(std::string(M::trade_prefix) + symbol(p), "match", M::trade_data(symbol(p)));
    }
    static void expect_trade(const ent::market::UnifiedPublicTrade& trade, const ent::CurrencyPair& p) {
        EXPECT_EQ(trade.symbol, p);
        EXPECT_EQ(trade.exchange, exchange);
        EXPECT_EQ(trade.id, "5c24c5da03aa673885cd67aa");
        EXPECT_EQ(trade.side, ent::order::OrderSide::Sell);
        EXPECT_EQ(trade.price, 64999.5);
        EXPECT_EQ(trade.quantity, 0.5);
        // Nanoseconds, every digit kept.
        EXPECT_EQ(trade.timestamp.time_since_epoch().count(), kTs * 1'000'000 + 123'456);
        EXPECT_FALSE(trade.order_type);
    }

    // "1m" is KuCoin's "1min"; the start comes in seconds.
    static Push candle(const ent::CurrencyPair& p) {
        return message(std::string(M::candle_prefix) + symbol(p) + "_1min", "trade.candles.update",
                       object{{"symbol", symbol(p)},
                              {"candles", array{std::to_string(kTs / 1000), "100", "105", "110.5", "99", "12.5",
                                                "1312.5"}},
                              {"time", kTs * 1'000'000 + 59'999'000'000}});
    }
    static void expect_candle(const ent::market::UnifiedCandle& candle, const ent::CurrencyPair& p) {
        EXPECT_EQ(candle.symbol, p);
        EXPECT_EQ(candle.exchange, exchange);
        EXPECT_EQ(candle.start_time, at(kTs));
        EXPECT_EQ(candle.open, 100.0);
        EXPECT_EQ(candle.close, 105.0);
        EXPECT_EQ(candle.high, 110.5);
        EXPECT_EQ(candle.low, 99.0);
        EXPECT_EQ(candle.volume, 12.5);
        EXPECT_FALSE(candle.is_closed);
        EXPECT_EQ(candle.interval, ent::market::Interval::OneMinute);
    }

    // A push of the contract's instrument topic has the funding rate read
    // over REST (the fake's contract: 0.0001, mark 30000, index 29999.5).
    static Push funding_rate(const ent::CurrencyPair& p) {
        return message("/contract/instrument:" + symbol(p), "funding.rate",
                       object{{"granularity", 60000}, {"fundingRate", -0.002966}, {"timestamp", kTs}});
    }
    static void expect_funding_rate(const ent::market::UnifiedFundingRate& rate, const ent::CurrencyPair& p) {
        EXPECT_EQ(rate.symbol, p);
        EXPECT_EQ(rate.funding_rate, 0.0001);
        EXPECT_EQ(rate.mark_price, 30000.0);
        EXPECT_EQ(rate.index_price, 29999.5);
    }

    static Push order(const ent::CurrencyPair& p) { return M::order_push(symbol(p)); }
    static void expect_order(const ent::market::UnifiedOrderUpdate& update, const ent::CurrencyPair& p) {
        EXPECT_EQ(update.symbol, p);
        EXPECT_EQ(update.exchange, exchange);
        EXPECT_EQ(update.exchange_order_id, "5efab07953bdea00089e37");
        EXPECT_EQ(update.client_order_id, "bot-1-entry");
        EXPECT_NEAR(update.size, 0.01, 1e-12);
        EXPECT_NEAR(update.filled_size, 0.006, 1e-12);
        EXPECT_NEAR(update.remain_size, 0.004, 1e-12);
        EXPECT_EQ(update.price, 65000.0);
        EXPECT_EQ(update.status, M::order_status);
        EXPECT_EQ(update.order_type, ent::order::OrderType::limit());
        EXPECT_FALSE(update.is_hedge_mode);
    }

    // Orders whose numbers make no sense, in the market's own push: each is
    // refused whole.
    static std::vector<Push> senseless_orders(const ent::CurrencyPair& p) {
        const auto spoiled = [&](const char* key, const char* value) {
            auto push = order(p);
            push.message["data"].as_object()[key] = value;
            return push;
        };
        return {spoiled("price", "NaN"), spoiled("filledSize", "1000000"), spoiled("price", "-65000"),
                spoiled("size", "inf"), spoiled("filledSize", "-0.5")};
    }
    // Book messages with a level the book cannot take, written as the
    // market's levels are (spot: two texts; futures: a text price, a number size).
    static std::vector<Push> senseless_books(const ent::CurrencyPair& p) {
        const auto spoiled = [&](const char* price, double size) {
            auto push = book(p);
            boost::json::value amount = M::spot ? boost::json::value(vx_core::utils::display_float(size))
                                                : boost::json::value(size);
            auto& bids = push.message["data"].as_object()["bids"].as_array();
            bids.push_back(array{price, std::move(amount)});
            return push;
        };
        return {spoiled("NaN", 1), spoiled("inf", 1), spoiled("abc", 1), spoiled("0", 1), spoiled("64000", -2)};
    }
    // A book message without its bids.
    static std::pair<Push, std::string> unreadable_book(const ent::CurrencyPair& p) {
        auto push = book(p);
        push.message["data"].as_object().erase("bids");
        return {std::move(push), "missing field `bids`"};
    }

    static Push position(const ent::CurrencyPair& p) {
        object data{{"realisedGrossPnl", 0.0}, {"crossMode", false}, {"liquidationPrice", 59000.0},
                    {"posLoss", 0.0}, {"avgEntryPrice", 65000.0}, {"unrealisedPnl", 1.0}, {"markPrice", 65100.0},
                    {"posMargin", 65.0}, {"autoDeposit", false}, {"riskLimit", 100000}, {"unrealisedCost", 650.0},
                    {"posComm", 0.0}, {"posMaint", 3.5}, {"posCost", 650.0}, {"maintMarginReq", 0.005},
                    {"bankruptPrice", 58500.0}, {"realisedCost", 0.0}, {"markValue", 651.0}, {"posInit", 65.0},
                    {"realisedPnl", -0.5}, {"maintMargin", 3.5}, {"realLeverage", 10.0},
                    {"changeReason", "positionChange"}, {"currentCost", 650.0}, {"openingTimestamp", kTs - 60'000},
                    {"currentQty", 10}, {"delevPercentage", 0.52}, {"currentComm", 0.0},
                    {"realisedGrossCost", 0.0}, {"isOpen", true}, {"posCross", 0.0}, {"currentTimestamp", kTs},
                    {"unrealisedRoePcnt", 0.0}, {"unrealisedPnlPcnt", 0.0}, {"settleCurrency", "USDT"},
                    {"symbol", symbol(p)}};
        return private_message("/contract/position:" + symbol(p), "position.change", std::move(data), true,
                               "/contract/positionAll");
    }
    static void expect_positions(const std::vector<ent::position::UnifiedPosition>& positions,
                                 const ent::CurrencyPair& p) {
        ASSERT_EQ(positions.size(), 1u);
        EXPECT_EQ(positions[0].symbol, p);
        EXPECT_EQ(positions[0].position_side, ent::position::PositionSide::OneWayLong);
        EXPECT_NEAR(positions[0].quantity, M::position_quantity, 1e-12); // 10 lots
        EXPECT_EQ(positions[0].liquidation_price, 59000.0);
        EXPECT_EQ(positions[0].leverage, 10.0);
        EXPECT_EQ(positions[0].initial_margin, 65.0);
        EXPECT_EQ(positions[0].margin, ent::position::PositionMargin::Isolated);
        EXPECT_EQ(positions[0].exchange, exchange);
        EXPECT_EQ(positions[0].updated_time, at(kTs)); // "currentTimestamp", the opening a minute before
    }

    static Push wallet() {
        return private_message("/account/balance", "account.balance",
                               object{{"total", "10000"}, {"available", "9500"}, {"availableChange", "-500"},
                                      {"currency", "USDT"}, {"hold", "500"}, {"holdChange", "500"},
                                      {"relationEvent", "trade.hold"}, {"relationEventId", "5c21e80303aa677bd09d7dff"},
                                      {"time", std::to_string(kTs)}},
                               false);
    }
    static void expect_wallet(const std::vector<ent::balance::UnifiedBalance>& balances) {
        ASSERT_EQ(balances.size(), 1u);
        EXPECT_EQ(balances[0].coin, "USDT");
        EXPECT_EQ(balances[0].wallet_balance, 10000.0);
        EXPECT_EQ(balances[0].available_balance, 9500.0);
        EXPECT_EQ(balances[0].initial_margin, 500.0);
    }

    // KuCoin's topics carry the depth, not the update speed.
    static std::pair<std::string, std::string> wire_neutral_param() { return {"speed", "100ms"}; }
};

// What the spot host's markets share.
struct SpotHost {
    static constexpr bool spot = true;
    static constexpr bool has_funding_rates = false;
    static constexpr bool has_positions = false;
    static constexpr std::string_view book_prefix = "/spotMarket/level2Depth50:";
    static constexpr std::string_view trade_prefix = "/market/match:";
    static constexpr std::string_view candle_prefix = "/market/candles:";
    static constexpr auto order_status = ent::order::OrderStatus::PartiallyFilledCancelled;
    static ent::CurrencyPair pair() { return {"BTC", "USDT"}; }
    static ent::CurrencyPair other_pair() { return {"ETH", "USDT"}; }
    static ent::CurrencyPair unknown_pair() { return {"DOGE", "USDT"}; }
    static std::string position_refusal() { return "Unknown: Spot market does not support position listener"; }

    static boost::json::value book_data(std::string bid) {
        return object{{"asks", array{array{"65001", "0"}}}, {"bids", array{array{bid, "1.25"}}}, {"timestamp", kTs}};
    }
    static boost::json::value trade_data(const std::string& symbol) {
        return object{{"sequence", "1545896669145"}, {"type", "match"}, {"symbol", symbol}, {"side", "sell"},
                      {"price", "64999.5"}, {"size", "0.5"}, {"tradeId", "5c24c5da03aa673885cd67aa"},
                      {"takerOrderId", "5c24c5d903aa6772d55b371e"}, {"makerOrderId", "5c2187d003aa677bd09d5c93"},
                      {"time", std::to_string(kTs * 1'000'000 + 123'456)}};
    }
    // A limit order cancelled after a partial fill.
    static Push order_push(const std::string& symbol) {
        return private_message("/spotMarket/tradeOrders", "orderChange",
                               object{{"symbol", symbol}, {"orderType", "limit"}, {"side", "buy"},
                                      {"orderId", "5efab07953bdea00089e37"}, {"type", "canceled"},
                                      {"orderTime", kTs}, {"size", "0.01"}, {"filledSize", "0.006"},
                                      {"price", "65000"}, {"clientOid", "bot-1-entry"}, {"remainSize", "0.004"},
                                      {"status", "done"}, {"ts", kTs * 1'000'000 + 1'000'000'000}},
                               false);
    }
};

struct FuturesHost {
    static constexpr bool spot = false;
    // What a position of 10 lots is (coin-margined: 10 contracts).
    static constexpr double position_quantity = 10.0;
    static constexpr bool has_wallet = false;
    static constexpr std::string_view book_prefix = "/contractMarket/level2Depth5:";
    static constexpr std::string_view trade_prefix = "/contractMarket/execution:";
    static constexpr std::string_view candle_prefix = "/contractMarket/limitCandle:";
    static std::string wallet_refusal() { return "Unknown: This exchange is has no support yet"; }

    // As KuCoin documents the match push: the size a number, the price
    // text, the time "ts" in nanoseconds, no user ids.
    static boost::json::value trade_data(const std::string& symbol) {
        return object{{"symbol", symbol},
                      {"sequence", 1794100537695},
                      {"side", "sell"},
                      {"size", 0.5},
                      {"price", "64999.5"},
                      {"takerOrderId", "247822202957807616"},
                      {"makerOrderId", "247822167163555840"},
                      {"tradeId", "5c24c5da03aa673885cd67aa"},
                      {"ts", kTs * 1'000'000 + 123'456}};
    }
    // Levels as KuCoin's book pushes write them: a text price, a number size.
    static boost::json::value book_data(const std::string& bid) {
        return object{{"asks", array{array{"65001", 0}}},
                      {"bids", array{array{bid, 1.25}}},
                      {"ts", kTs},
                      {"sequence", 1592},
                      {"timestamp", kTs}};
    }
};

} // namespace kucoin_streams
