#pragma once

// The stream conformance battery's traits for a Binance market, against the
// fake Binance, with frames as Binance's streams send them
// (https://developers.binance.com/docs/binance-spot-api-docs/web-socket-streams,
// .../user-data-stream and the futures pages). A market describes itself
// with a struct M: exchange, fake_market (the fake's word for it), futures,
// pair(), other_pair(), unknown_pair().

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "binance/tests/rest/fake_binance_support.hpp"
#include "client/testing/stream_factories.hpp"
#include "kit/testing/stream_conformance.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace binance_streams {

namespace ent = vx_core::domain::exchanges::entities;
using boost::json::array;
using boost::json::object;
using vx_exchanges::client::Client;
using vx_exchanges::kit::testing::Push;
using vx_exchanges::kit::testing::StreamOptions;

inline constexpr std::int64_t kTs = 1700000000000; // 2023-11-14T22:13:20Z
inline constexpr std::uint64_t kFirstUpdateId = 1027024; // the fake's book sequence before any update

inline vx_core::utils::time::UtcDateTime at(std::int64_t millis) {
    return *vx_core::utils::time::get_datetime_from_millis(millis);
}

inline std::string lowered(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

inline void route_streams() {
    binance_test::fake_binance().route_hosts(
        {"api.binance.com", "testnet.binance.vision", "fapi.binance.com", "dapi.binance.com",
         "testnet.binancefuture.com", "eapi.binance.com", "fstream.binancefuture.com", "dstream.binancefuture.com",
         "fstream.binance.com", "dstream.binance.com", "nbstream.binance.com", "ws-api.binance.com",
         "ws-api.testnet.binance.vision"});
}

// The requests the fake took on a path, by method.
inline std::size_t requests_to(std::string_view method, std::string_view path) {
    std::size_t count = 0;
    for (const auto& request : binance_test::fake_binance().requests())
        count += request.as_object().at("method").as_string() == method &&
                 request.as_object().at("path").as_string() == path;
    return count;
}

// The listen key the fake handed out for the market (the path of its user-data stream).
inline std::string listen_key_of(std::string_view market) {
    auto keys = binance_test::fake_binance().command({{"cmd", "listen_keys"}});
    for (const auto& [key, owner] : keys.at("listen_keys").as_object())
        if (owner.as_string() == market)
            return std::string(key);
    return {};
}

// Places `request` through a fresh REST client of the market (Rest: the
// market's client type): whether Binance took it.
template <typename Rest>
bool placed(vx_core::cache::SharedCache cache, ent::order::OrderRequest request) {
    auto rest = vx_exchanges::kit::testing::run(Rest::create(binance_test::config_for(std::move(cache))));
    if (!rest) {
        ADD_FAILURE() << "the REST client could not be built";
        return false;
    }
    auto order = vx_exchanges::kit::testing::run((*rest)->unified_create_order(std::move(request)));
    if (!order) {
        ADD_FAILURE() << order.error();
        return false;
    }
    return true;
}

template <typename M>
struct BinanceStreams : M, vx_exchanges::client::testing::StreamFactories {
    static constexpr ent::Exchange exchange = M::exchange;
    static constexpr bool has_wallet = false;
    static constexpr bool has_positions = M::futures;
    static constexpr bool has_funding_rates = M::futures;
    static constexpr bool login_at_construction = true;
    static constexpr bool account_events_unasked = true;

    static vx_exchanges::kit::testing::FakeExchange& fake() { return binance_test::fake_binance(); }
    static void route() { route_streams(); }
    static std::string_view secret() { return binance_test::kSecret; }
    static std::string_view key() { return binance_test::kKey; }
    static ent::ExchangeCredentials credentials(std::string key, std::string secret, ent::Environment environment) {
        return ent::ExchangeCredentials::from_exchange_public(exchange, environment, std::move(key), std::move(secret),
                                                             std::nullopt);
    }
    static std::string symbol(const ent::CurrencyPair& p) { return p.symbol_by_exchange(exchange); }
    static std::string unknown_pair_refusal() {
        return "symbol " + symbol(M::unknown_pair()) + " is not listed on " + std::string(ent::to_string(exchange));
    }
    static std::string login_refusal() { return "Invalid API-key, IP, or permissions for action."; }
    static std::string demo_refusal() { return "Unknown: not implemented: Demo environment is not supported on Binance"; }
    static std::string position_refusal() { return "Unknown: Spot market does not support position listener"; }
    static std::string wallet_refusal() { return "Unknown: This exchange is has no support yet"; }

    // USD-M and options split their streams by kind (M::routed): the books on
    // "/public/ws", the other market data on "/market/ws", the account's
    // events on "/private/ws/<listen key>"; the other markets take all on "/ws".
    static std::string book_path() { return M::routed ? "/public/ws" : "/ws"; }
    static Push public_push(std::string topic, object event) {
        std::string path = !M::routed                               ? "/ws"
                           : topic.find("@depth") != std::string::npos ? "/public/ws"
                                                                       : "/market/ws";
        return {std::move(path), std::move(topic), std::move(event)};
    }

    // A depth update far past the fake's snapshot: the unified book's first
    // record is the snapshot the update made the client ask for, and the
    // update itself is dropped (the snapshot is older than it).
    static Push book(const ent::CurrencyPair& p) {
        object event{{"e", "depthUpdate"}, {"E", kTs}, {"s", symbol(p)}, {"U", kFirstUpdateId + 100},
                     {"u", kFirstUpdateId + 105}, {"b", array{array{"1", "1"}}}, {"a", array{}}};
        if (M::futures) {
            event["T"] = kTs;
            event["pu"] = kFirstUpdateId + 99;
        }
        return public_push(lowered(symbol(p)) + "@depth@100ms", std::move(event));
    }
    static void expect_book(const ent::market::UnifiedOrderBook& book, const ent::CurrencyPair& p) {
        EXPECT_EQ(book.symbol, p);
        EXPECT_EQ(book.data_type, ent::market::OrderBookDataType::Snapshot);
        EXPECT_EQ(book.last_update_id, kFirstUpdateId);
        EXPECT_EQ(book.exchange, exchange);
        ASSERT_FALSE(book.bids.empty());
        ASSERT_FALSE(book.asks.empty());
        EXPECT_LT(book.bids[0].price, book.asks[0].price);
    }

    // Depth updates right after the fake's snapshot, each with a level that
    // makes no sense: in step, so the book task reads their levels (an
    // update past the snapshot, as book() is, is dropped unread).
    static std::vector<Push> senseless_books(const ent::CurrencyPair& p) {
        const auto spoiled = [&](array level) {
            object event{{"e", "depthUpdate"}, {"E", kTs}, {"s", symbol(p)}, {"U", kFirstUpdateId + 1},
                         {"u", kFirstUpdateId + 1}, {"b", array{array{"64000.5", "1"}, std::move(level)}},
                         {"a", array{array{"64001.5", "0"}}}};
            if (M::futures) {
                event["T"] = kTs;
                event["pu"] = kFirstUpdateId;
            }
            return public_push(lowered(symbol(p)) + "@depth@100ms", std::move(event));
        };
        return {spoiled(array{"NaN", "1"}), spoiled(array{"inf", "1"}), spoiled(array{"0", "1"}),
                spoiled(array{"64000", "-2"})};
    }

    // A depth update without its bids.
    static std::pair<Push, std::string> unreadable_book(const ent::CurrencyPair& p) {
        auto push = book(p);
        push.message.erase("b");
        return {std::move(push), "missing field `bids`"};
    }

    static Push trade(const ent::CurrencyPair& p) {
        object event{{"e", "trade"}, {"E", kTs + 5}, {"s", symbol(p)}, {"t", 12345}, {"p", "64999.5"},
                     {"q", "0.5"}, {"T", kTs}, {"m", true}};
        if (M::futures) {
            event["X"] = "MARKET";
        } else {
            event["b"] = 88;
            event["a"] = 50;
            event["M"] = true;
        }
        return public_push(lowered(symbol(p)) + "@trade", std::move(event));
    }
    static void expect_trade(const ent::market::UnifiedPublicTrade& trade, const ent::CurrencyPair& p) {
        EXPECT_EQ(trade.symbol, p);
        EXPECT_EQ(trade.exchange, exchange);
        EXPECT_EQ(trade.id, "12345");
        EXPECT_EQ(trade.side, ent::order::OrderSide::Sell); // the buyer made the market
        EXPECT_EQ(trade.price, 64999.5);
        EXPECT_EQ(trade.quantity, 0.5);
        EXPECT_EQ(trade.timestamp, at(kTs)); // the trade time, not the event time
        EXPECT_FALSE(trade.order_type);
    }

    static Push candle(const ent::CurrencyPair& p) {
        object k{{"t", kTs},   {"T", kTs + 59999}, {"s", symbol(p)}, {"i", "1m"},     {"f", 100},
                 {"L", 200},   {"o", "100"},       {"c", "105"},     {"h", "110.5"},  {"l", "99"},
                 {"v", "12.5"}, {"n", 101},        {"x", true},      {"q", "1312.5"}, {"V", "6"},
                 {"Q", "630"}, {"B", "0"}};
        return public_push(lowered(symbol(p)) + "@kline_1m",
                           object{{"e", "kline"}, {"E", kTs + 60000}, {"s", symbol(p)}, {"k", std::move(k)}});
    }
    static void expect_candle(const ent::market::UnifiedCandle& candle, const ent::CurrencyPair& p) {
        EXPECT_EQ(candle.symbol, p);
        EXPECT_EQ(candle.exchange, exchange);
        EXPECT_EQ(candle.start_time, at(kTs));
        EXPECT_EQ(candle.end_time, at(kTs + 59999));
        EXPECT_EQ(candle.high, 110.5);
        EXPECT_EQ(candle.close, 105.0);
        EXPECT_EQ(candle.volume, 12.5);
        EXPECT_EQ(candle.trade_count, 101u);
        EXPECT_TRUE(candle.is_closed);
        EXPECT_EQ(candle.interval, ent::market::Interval::OneMinute);
    }

    static Push funding_rate(const ent::CurrencyPair& p) {
        return public_push(lowered(symbol(p)) + "@markPrice@1s",
                           object{{"e", "markPriceUpdate"}, {"E", kTs}, {"s", symbol(p)}, {"p", "65000.1"},
                                  {"i", "64990"}, {"P", "65001"}, {"r", "0.0001"}, {"T", 1700006400000}});
    }
    static void expect_funding_rate(const ent::market::UnifiedFundingRate& rate, const ent::CurrencyPair& p) {
        EXPECT_EQ(rate.symbol, p);
        EXPECT_EQ(rate.exchange, exchange);
        EXPECT_EQ(rate.funding_rate, 0.0001);
        EXPECT_EQ(rate.mark_price, 65000.1);
        EXPECT_EQ(rate.index_price, 64990.0);
        EXPECT_EQ(rate.next_funding_time, at(1700006400000));
    }

    // Spot and cross margin take the account's events from the WebSocket API.
    static std::string user_path() {
        if constexpr (M::futures)
            return (M::routed ? "/private/ws/" : "/ws/") + listen_key_of(M::fake_market);
        else
            return "/ws-api/v3";
    }

    static Push order(const ent::CurrencyPair& p) {
        if constexpr (M::futures) {
            object o{{"s", symbol(p)}, {"c", "bot-1-entry"}, {"S", "BUY"}, {"o", "LIMIT"}, {"f", "GTC"},
                     {"q", "0.01"}, {"p", "65000"}, {"ap", "64990"}, {"sp", "0"}, {"x", "TRADE"},
                     {"X", "PARTIALLY_FILLED"}, {"i", 8886774}, {"l", "0.006"}, {"z", "0.006"}, {"L", "64990"},
                     {"T", kTs}, {"t", 1}, {"R", false}, {"ps", "LONG"}, {"rp", "0"}};
            return {user_path(), "ORDER_TRADE_UPDATE",
                    object{{"e", "ORDER_TRADE_UPDATE"}, {"E", kTs + 1000}, {"T", kTs + 999}, {"o", std::move(o)}}};
        } else {
            object report{{"e", "executionReport"}, {"E", kTs + 1000}, {"s", symbol(p)}, {"c", "bot-1-entry"},
                          {"S", "BUY"}, {"o", "LIMIT"}, {"f", "GTC"}, {"q", "0.01"}, {"p", "65000"},
                          {"P", "0"}, {"F", "0"}, {"g", -1}, {"C", "other-id"}, {"x", "TRADE"},
                          {"X", "PARTIALLY_FILLED"}, {"r", "NONE"}, {"i", 8886774}, {"l", "0.006"},
                          {"z", "0.006"}, {"L", "64990"}, {"n", "0"}, {"N", nullptr}, {"T", kTs + 999},
                          {"t", 1}, {"I", 3}, {"w", true}, {"m", false}, {"M", true}, {"O", kTs},
                          {"Z", "389.94"}, {"Y", "389.94"}, {"Q", "0"}, {"W", kTs}, {"V", "EXPIRE_MAKER"}};
            return {user_path(), "executionReport", std::move(report)};
        }
    }
    static void expect_order(const ent::market::UnifiedOrderUpdate& update, const ent::CurrencyPair& p) {
        EXPECT_EQ(update.symbol, p);
        EXPECT_EQ(update.exchange, exchange);
        EXPECT_EQ(update.exchange_order_id, "8886774");
        EXPECT_EQ(update.client_order_id, "bot-1-entry");
        EXPECT_EQ(update.status, ent::order::OrderStatus::PartiallyFilled);
        // What the last fill traded at ("L"), not the order's limit.
        EXPECT_EQ(update.price, 64990.0);
        EXPECT_EQ(update.size, 0.01);
        EXPECT_EQ(update.filled_size, 0.006);
        EXPECT_NEAR(update.remain_size, 0.004, 1e-12);
        EXPECT_EQ(update.order_time, at(kTs));
        EXPECT_EQ(update.updated_time, at(kTs + 1000));
        EXPECT_EQ(update.is_hedge_mode, M::futures);
    }

    // Order pushes whose numbers make no sense, each a field of the order
    // above spoiled: a NaN or negative price, an infinite quantity, a fill
    // beyond the order's quantity or below zero.
    static std::vector<Push> senseless_orders(const ent::CurrencyPair& p) {
        const auto spoiled = [&](const char* key, const char* value) {
            auto push = order(p);
            if constexpr (M::futures)
                push.message["o"].as_object()[key] = value;
            else
                push.message[key] = value;
            return push;
        };
        // A partly filled order carries its last fill's price "L".
        return {spoiled("L", "NaN"), spoiled("z", "1000000"), spoiled("L", "-64990"), spoiled("q", "inf"),
                spoiled("z", "-0.5")};
    }

    // An account update: the client reads the positions over REST.
    static Push position(const ent::CurrencyPair& p) {
        boost::json::array held{object{{"symbol", symbol(p)}, {"positionSide", "BOTH"}, {"positionAmt", "3"},
                                       {"entryPrice", "30000"}}};
        fake().command({{"cmd", "set_positions"}, {"market", M::fake_market}, {"positions", std::move(held)}});
        object account{{"m", "ORDER"}, {"B", array{}},
                       {"P", array{object{{"s", symbol(p)}, {"pa", "3"}, {"ep", "30000"}, {"ps", "BOTH"}}}}};
        return {user_path(), "ACCOUNT_UPDATE",
                object{{"e", "ACCOUNT_UPDATE"}, {"E", kTs}, {"T", kTs}, {"a", std::move(account)}}};
    }
    static void expect_positions(const std::vector<ent::position::UnifiedPosition>& positions,
                                 const ent::CurrencyPair& p) {
        bool found = false;
        for (const auto& position : positions) {
            EXPECT_EQ(position.exchange, exchange);
            if (position.symbol == p && position.quantity != 0.0) {
                found = true;
                EXPECT_EQ(position.quantity, 3.0);
                EXPECT_EQ(position.entry_price, 30000.0);
                // The fake stamps a held position's "updateTime" with its clock.
                ASSERT_TRUE(position.updated_time.has_value());
                EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - *position.updated_time),
                          std::chrono::minutes(5));
            }
        }
        EXPECT_TRUE(found) << "no open position of " << ent::to_string(p);
    }

    // The depth does not reach Binance's stream names.
    static std::pair<std::string, std::string> wire_neutral_param() { return {"depth", "20"}; }
};

} // namespace binance_streams
