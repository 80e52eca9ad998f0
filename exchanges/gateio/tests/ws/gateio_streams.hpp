#pragma once

// The stream conformance battery's traits for a Gate.io market, against the
// fake Gate.io, with frames as Gate.io's streams send them
// (https://www.gate.io/docs/developers/apiv4/ws/en/ and
// https://www.gate.io/docs/developers/futures/ws/en/). A market describes
// itself with a struct M: exchange, path, channel prefix, environment,
// pair(), other_pair(), unknown_pair() and the battery's capability flags;
// the spot and futures frames are chosen by M::futures.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/client.hpp"
#include "gateio/tests/fake_gateio_support.hpp"
#include "kit/testing/stream_conformance.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace gateio_streams {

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

inline void route_streams() {
    gateio_test::fake_gateio().route_hosts({"api.gateio.ws", "fx-api.gateio.ws", "api-testnet.gateapi.io", "ws-testnet.gate.com",
                                            "fx-ws.gateio.ws", "fx-ws-testnet.gateio.ws", "op-ws.gateio.live",
                                            "op-ws-testnet.gateio.live"});
}

inline std::string venue(const ent::CurrencyPair& p) { return p.base + "_" + p.quote; }

// How many of the fake's sessions hold the topic now.
inline std::size_t holders(std::string_view topic) {
    auto state = gateio_test::fake_gateio().command({{"cmd", "stream_state"}});
    std::size_t count = 0;
    for (const auto& session : state.at("sessions").as_array())
        for (const auto& t : session.at("topics").as_array())
            count += t.as_string() == topic ? 1 : 0;
    return count;
}

// The subscribe frames of `channel` were logged, without their auth block:
// no key block, signature or secret in any captured line.
inline void expect_logged_without_auth(vx_core::log::ScopedCapture& capture, std::string_view channel) {
    EXPECT_TRUE(capture.sink().contains("\"channel\":\"" + std::string(channel) + "\""));
    EXPECT_FALSE(capture.sink().contains(R"("auth")"));
    EXPECT_FALSE(capture.sink().contains("SIGN"));
    EXPECT_FALSE(capture.sink().contains(gateio_test::kSecret));
    const std::regex signature("[0-9a-f]{128}");
    for (const auto& record : capture.sink().records())
        EXPECT_FALSE(std::regex_search(record.text, signature)) << record.text;
}

// Every frame the fake received, as text.
inline std::vector<std::string> received_texts() {
    std::vector<std::string> out;
    auto state = gateio_test::fake_gateio().command({{"cmd", "stream_state"}});
    for (const auto& r : state.at("received").as_array())
        out.emplace_back(r.at("text").as_string());
    return out;
}

template <typename M>
struct GateIoStreams : M {
    static constexpr ent::Exchange exchange = M::exchange;

    static vx_exchanges::kit::testing::FakeExchange& fake() { return gateio_test::fake_gateio(); }
    static void route() { route_streams(); }
    static std::string_view secret() { return gateio_test::kSecret; }
    static std::string_view key() { return gateio_test::kKey; }
    static ent::ExchangeCredentials credentials(std::string key, std::string secret, ent::Environment environment) {
        return ent::ExchangeCredentials::from_exchange_public(exchange, environment, std::move(key), std::move(secret),
                                                             std::nullopt);
    }
    static std::string unknown_pair_refusal() {
        return (M::futures ? "unknown contract " : "unknown currency pair ") + venue(M::unknown_pair());
    }
    static std::string login_refusal() { return "invalid key"; }
    static std::string demo_refusal() { return "Unknown: not implemented: Demo environment is not supported on GateIO"; }
    static std::string position_refusal() { return "Unknown: Spot market does not support position listener"; }
    static std::string wallet_refusal() { return "Unknown: This exchange is has no support yet"; }
    // The book's depth is not on Gate.io's wire.
    static std::pair<std::string, std::string> wire_neutral_param() { return {"depth", "20"}; }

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

    static std::string channel(std::string_view kind) { return std::string(M::prefix) + "." + std::string(kind); }
    static Push push(std::string topic, std::string kind, std::string event, boost::json::value result) {
        object message{{"time", kTs / 1000}, {"time_ms", kTs}, {"channel", channel(kind)}, {"event", std::move(event)},
                       {"result", std::move(result)}};
        return {std::string(M::path), std::move(topic), std::move(message)};
    }

    // --- public -------------------------------------------------------------
    static Push book(const ent::CurrencyPair& p) {
        const std::string topic = channel("order_book_update") + "." + venue(p);
        if constexpr (M::futures) {
            return push(topic, "order_book_update", "update",
                        object{{"t", kTs}, {"s", venue(p)}, {"U", 5}, {"u", 7},
                               {"b", array{object{{"p", "65000.5"}, {"s", M::book_size}}}},
                               {"a", array{object{{"p", "65001"}, {"s", 0}}}}});
        } else {
            return push(topic, "order_book_update", "update",
                        object{{"t", kTs}, {"e", "depthUpdate"}, {"E", kTs / 1000}, {"s", venue(p)}, {"U", 5}, {"u", 7},
                               {"b", array{array{"65000.5", "1.25"}}}, {"a", array{array{"65001", "0"}}}});
        }
    }
    static void expect_book(const ent::market::UnifiedOrderBook& book, const ent::CurrencyPair& p) {
        EXPECT_EQ(book.symbol, p);
        EXPECT_EQ(book.data_type, ent::market::OrderBookDataType::Delta);
        EXPECT_EQ(book.last_update_id, 7u);
        EXPECT_EQ(book.last_update_time, at(kTs));
        ASSERT_EQ(book.bids.size(), 1u);
        EXPECT_EQ(book.bids[0].price, 65000.5);
        EXPECT_DOUBLE_EQ(book.bids[0].quantity, M::book_quantity);
        ASSERT_EQ(book.asks.size(), 1u);
        EXPECT_EQ(book.asks[0].quantity, 0.0); // a removed level stays a level of quantity 0
        EXPECT_EQ(book.exchange, exchange);
    }

    // Book messages with a level the book cannot take (not the options
    // market's: its book starts from the REST book).
    static std::vector<Push> senseless_books(const ent::CurrencyPair& p)
        requires(M::prefix != std::string_view("options"))
    {
        // Futures sizes are numbers of contracts, spot sizes text.
        const auto spoiled = [&](const char* price, double size) {
            auto push = book(p);
            auto& bids = push.message["result"].as_object()["b"].as_array();
            if constexpr (M::futures)
                bids.push_back(object{{"p", price}, {"s", size}});
            else
                bids.push_back(array{price, std::to_string(size)});
            return push;
        };
        return {spoiled("NaN", 1), spoiled("inf", 1), spoiled("0", 1), spoiled("64000", -2)};
    }
    // A book message without its bids.
    static std::pair<Push, std::string> unreadable_book(const ent::CurrencyPair& p)
        requires(M::prefix != std::string_view("options"))
    {
        auto push = book(p);
        push.message["result"].as_object().erase("b");
        return {std::move(push), "missing field `b`"};
    }

    static Push trade(const ent::CurrencyPair& p) {
        const std::string topic = channel("trades") + "." + venue(p);
        if constexpr (M::futures) {
            return push(topic, "trades", "update",
                        array{object{{"size", -108}, {"id", 27753479}, {"create_time", kTs / 1000},
                                     {"create_time_ms", kTs}, {"price", "64999.5"}, {"contract", venue(p)}}});
        } else {
            return push(topic, "trades", "update",
                        object{{"id", 27753479}, {"create_time", kTs / 1000},
                               {"create_time_ms", std::to_string(kTs) + ".4578"}, {"side", "sell"},
                               {"currency_pair", venue(p)}, {"amount", "108"}, {"price", "64999.5"}});
        }
    }
    static void expect_trade(const ent::market::UnifiedPublicTrade& trade, const ent::CurrencyPair& p) {
        EXPECT_EQ(trade.symbol, p);
        EXPECT_EQ(trade.exchange, exchange);
        EXPECT_EQ(trade.id, "27753479");
        EXPECT_EQ(trade.side, ent::order::OrderSide::Sell);
        EXPECT_EQ(trade.price, 64999.5);
        EXPECT_EQ(trade.quantity, 108.0);
        EXPECT_EQ(trade.timestamp, at(kTs));
    }

    static Push candle(const ent::CurrencyPair& p) {
        const std::string topic = channel("candlesticks") + ".1m_" + venue(p);
        if constexpr (M::futures) {
            return push(topic, "candlesticks", "update",
                        array{object{{"t", kTs / 1000}, {"v", 27525555}, {"c", "105"}, {"h", "110.5"}, {"l", "99"},
                                     {"o", "100"}, {"n", "1m_" + venue(p)}}});
        } else {
            return push(topic, "candlesticks", "update",
                        object{{"t", std::to_string(kTs / 1000)}, {"v", "27525555"}, {"c", "105"}, {"h", "110.5"},
                               {"l", "99"}, {"o", "100"}, {"n", "1m_" + venue(p)}, {"a", "3.8283"}});
        }
    }
    static void expect_candle(const ent::market::UnifiedCandle& candle, const ent::CurrencyPair& p) {
        EXPECT_EQ(candle.symbol, p);
        EXPECT_EQ(candle.exchange, exchange);
        EXPECT_EQ(candle.start_time, at(kTs));
        EXPECT_GT(candle.end_time, candle.start_time); // the candle runs open: its end is the reading's time
        EXPECT_EQ(candle.open, 100.0);
        EXPECT_EQ(candle.high, 110.5);
        EXPECT_EQ(candle.low, 99.0);
        EXPECT_EQ(candle.close, 105.0);
        EXPECT_EQ(candle.volume, 27525555.0);
        EXPECT_FALSE(candle.is_closed);
        EXPECT_EQ(candle.interval, ent::market::Interval::OneMinute);
    }

    // A tickers push asks the REST interface for the contract's funding state.
    static Push funding_rate(const ent::CurrencyPair& p) {
        return push(channel("tickers") + "." + venue(p), "tickers", "update",
                    array{object{{"contract", venue(p)}, {"last", "65000"}, {"funding_rate", "0.0001"}}});
    }
    static void expect_funding_rate(const ent::market::UnifiedFundingRate& rate, const ent::CurrencyPair& p) {
        EXPECT_EQ(rate.symbol, p);
        EXPECT_EQ(rate.exchange, exchange);
        EXPECT_EQ(rate.funding_rate, 0.0001);
        EXPECT_EQ(rate.next_funding_time, at(1700000000000));
    }

    // --- private ------------------------------------------------------------
    static Push order(const ent::CurrencyPair& p) {
        if constexpr (M::futures) {
            // The account's every contract: Gate.io's futures channels are
            // followed per contract, "!all" standing for all of them.
            return push(channel("orders") + ".!all", "orders", "update",
                        array{object{{"contract", venue(p)}, {"create_time", kTs / 1000}, {"create_time_ms", kTs},
                                     {"fill_price", 0}, {"finish_as", "_new"}, {"finish_time", kTs / 1000},
                                     {"finish_time_ms", kTs + 5}, {"iceberg", 0}, {"id", 93496}, {"is_close", false},
                                     {"is_liq", false}, {"is_reduce_only", false}, {"left", -40}, {"mkfr", -0.00025},
                                     {"price", 65000.5}, {"refr", 0}, {"refu", 0}, {"size", -100}, {"status", "open"},
                                     {"text", "t-my-order"}, {"tif", "gtc"}, {"tkfr", 0.0005}, {"user", "110xxxxx"}}});
        } else {
            return push(channel("orders"), "orders", "update",
                        array{object{{"id", "93496"}, {"user", 10001}, {"text", "t-my-order"},
                                     {"create_time", std::to_string(kTs / 1000)},
                                     {"create_time_ms", std::to_string(kTs)},
                                     {"update_time", std::to_string(kTs / 1000)},
                                     {"update_time_ms", std::to_string(kTs + 5)}, {"event", "update"},
                                     {"currency_pair", venue(p)}, {"type", "limit"}, {"account", "spot"},
                                     {"side", "sell"}, {"amount", "100"}, {"price", "65000.5"},
                                     {"time_in_force", "gtc"}, {"left", "40"}, {"filled_total", "3900030"},
                                     {"avg_deal_price", "65000.5"}, {"fee", "0"}, {"fee_currency", "USDT"},
                                     {"point_fee", "0"}, {"gt_fee", "0"}, {"gt_discount", false},
                                     {"rebated_fee", "0"}, {"rebated_fee_currency", "BTC"}}});
        }
    }
    // Orders whose numbers make no sense, in Gate.io's push shape: each is
    // refused whole (not the options market's: it pushes its own records).
    static std::vector<Push> senseless_orders(const ent::CurrencyPair& p)
        requires(M::prefix != std::string_view("options"))
    {
        const auto spoiled = [&](const char* key, boost::json::value value) {
            auto push = order(p);
            push.message["result"].as_array()[0].as_object()[key] = std::move(value);
            return push;
        };
        if constexpr (M::futures) {
            // More left than the order's size: a negative fill.
            return {spoiled("price", "NaN"), spoiled("price", -65000.5), spoiled("left", -140),
                    spoiled("size", "inf")};
        } else {
            // A spot update's price is what traded (avg_deal_price). Less
            // than nothing left: 160 filled of an order of 100.
            return {spoiled("avg_deal_price", "NaN"), spoiled("avg_deal_price", "-65000.5"), spoiled("left", "-60"),
                    spoiled("amount", "inf")};
        }
    }
    static void expect_order(const ent::market::UnifiedOrderUpdate& update, const ent::CurrencyPair& p) {
        EXPECT_EQ(update.symbol, p);
        EXPECT_EQ(update.exchange, exchange);
        EXPECT_EQ(update.exchange_order_id, "93496");
        EXPECT_EQ(update.client_order_id, "t-my-order");
        EXPECT_EQ(update.side, ent::order::OrderSide::Sell);
        EXPECT_EQ(update.order_type, ent::order::OrderType::limit());
        EXPECT_EQ(update.time_in_force, ent::order::TimeInForce::GTC);
        EXPECT_EQ(update.price, 65000.5);
        EXPECT_DOUBLE_EQ(update.size, 100 * M::order_multiplier);
        EXPECT_DOUBLE_EQ(update.filled_size, 60 * M::order_multiplier);
        EXPECT_DOUBLE_EQ(update.remain_size, 40 * M::order_multiplier);
        EXPECT_EQ(update.status, M::futures ? ent::order::OrderStatus::Created : ent::order::OrderStatus::PartiallyFilled);
        EXPECT_EQ(update.order_time, at(kTs));
        EXPECT_EQ(update.updated_time, at(kTs + 5));
    }

    static Push position(const ent::CurrencyPair& p) {
        return push(channel("positions") + ".!all", "positions", "update",
                    array{object{{"contract", venue(p)}, {"cross_leverage_limit", 0}, {"entry_price", 65000.5},
                                 {"history_pnl", -0.000108}, {"history_point", 0}, {"last_close_pnl", -0.00005},
                                 {"leverage", 10}, {"leverage_max", 100}, {"liq_price", 59000.0},
                                 {"maintenance_rate", 0.005}, {"margin", 650.005}, {"mode", "single"},
                                 {"realised_pnl", -0.25}, {"realised_point", 0}, {"risk_limit", 100},
                                 {"size", -300}, {"time", kTs / 1000}, {"time_ms", kTs}, {"user", "110xxxxxxx"}}});
    }
    static void expect_positions(const std::vector<ent::position::UnifiedPosition>& positions,
                                 const ent::CurrencyPair& p) {
        ASSERT_EQ(positions.size(), 1u);
        const auto& position = positions[0];
        EXPECT_EQ(position.symbol, p);
        EXPECT_EQ(position.exchange, exchange);
        EXPECT_EQ(position.position_side, ent::position::PositionSide::OneWayShort);
        // BTC-settled positions are the signed size in contracts, worth in
        // BTC their USD over the price; USDT-settled ones are in the base
        // coin, worth that times the price in USDT.
        const double quantity = M::signed_positions ? -300.0 : 300 * M::position_multiplier;
        EXPECT_DOUBLE_EQ(position.quantity, quantity);
        EXPECT_DOUBLE_EQ(position.value, M::signed_positions ? 300 / 65000.5 : quantity * 65000.5);
        EXPECT_EQ(position.entry_price, 65000.5);
        EXPECT_EQ(position.leverage, 10.0);
        EXPECT_EQ(position.liquidation_price, 59000.0);
        EXPECT_EQ(position.initial_margin, 650.005);
        EXPECT_EQ(position.cumulative_realized_pnl, -0.25);
        EXPECT_EQ(position.updated_time, at(kTs)); // "time_ms"
    }

    // The polled wallet: the fake's cross-margin account.
    static void expect_wallet(const std::vector<ent::balance::UnifiedBalance>& balances) {
        ASSERT_FALSE(balances.empty());
        bool usdt = false;
        for (const auto& balance : balances) {
            EXPECT_EQ(balance.exchange, exchange);
            if (balance.coin == "USDT") {
                usdt = true;
                EXPECT_EQ(balance.available_balance, 10000.0);
            }
        }
        EXPECT_TRUE(usdt);
    }
};

} // namespace gateio_streams
